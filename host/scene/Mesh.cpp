// Triangle mesh storage and its pure algorithms: normals, render normals with
// smoothing groups, bounding boxes, degenerate-face removal, ray intersection
// and the edge/face adjacency lists. Nothing here touches the scene; meshes
// are plain values that objects own and copy.
#include "host/scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Comes to 100 + 2 = 102 slots, one per channel from -2 to 99. The constructor and FreeAll both
// size maps_ to this, and Append walks two meshes slot by slot on the strength of it.
constexpr int kMapSlots = MAX_MESHMAPS + NUM_HIDDENMAPS;

// Shifts a channel number to an index: -2 gives 0, 0 gives 2 and 99 gives 101. It does no range
// check, so callers test IsValidMapChannel, directly or through mapSupport, before indexing with
// the result.
int SlotOf(int channel) { return channel + NUM_HIDDENMAPS; }

}  // namespace

Mesh::Mesh() : maps_(kMapSlots), vertexData_(kNumVertexDataChannels), vertexDataSupported_(kNumVertexDataChannels) {}

// Memberwise copies duplicate the arrays along with the built flags, so a copy of a mesh with
// valid normals can use them without a rebuild.
Mesh::Mesh(const Mesh& other) = default;
Mesh& Mesh::operator=(const Mesh& other) = default;
Mesh::~Mesh() = default;

// Lowers the flags and leaves the old arrays in place; the next getter that finds its flag false
// rebuilds them. User-given normals are input rather than derived data, so they survive this.
void Mesh::InvalidateDerived() {
    boxBuilt_ = false;
    normalsBuilt_ = false;
    renderNormalsBuilt_ = false;
}

void Mesh::InvalidateGeomCache() { InvalidateDerived(); }
void Mesh::InvalidateTopologyCache() { InvalidateDerived(); }

void Mesh::FreeAll() {
    verts.clear();
    faces.clear();
    vertSel.SetSize(0);
    faceSel.SetSize(0);
    edgeSel.SetSize(0);
    // Fresh MeshMap entries drop the support flags as well as the data, while the slot count stays
    // at kMapSlots so that channel indexing keeps working.
    maps_.assign(kMapSlots, MeshMap());
    vertexData_.assign(kNumVertexDataChannels, std::vector<float>());
    vertexDataSupported_.assign(kNumVertexDataChannels, false);
    specifiedNormals_.clear();
    hasSpecifiedNormal_.clear();
    faceNormals_.clear();
    vertexNormals_.clear();
    renderVerts_.clear();
    InvalidateDerived();
}

// A negative count is refused before anything changes. Faces are not touched, so after shrinking
// they may hold indices past the end; the normal builders and IntersectRay skip such faces, and
// RemoveDegenerateFaces drops them.
bool Mesh::setNumVerts(int count, bool keep, bool synchSel) {
    if (count < 0) return false;
    if (!keep) verts.clear();
    verts.resize(static_cast<size_t>(count), Point3(0, 0, 0));
    // Supported float channels must stay as long as verts, because callers index the raw pointer
    // from vertexFloat by vertex number.
    for (size_t ch = 0; ch < vertexData_.size(); ++ch)
        if (vertexDataSupported_[ch]) vertexData_[ch].resize(static_cast<size_t>(count), 0.0f);
    // An empty array means no normal was ever specified, and it is left empty so that ordinary
    // meshes pay nothing for the feature.
    if (!specifiedNormals_.empty()) {
        specifiedNormals_.resize(static_cast<size_t>(count));
        hasSpecifiedNormal_.resize(static_cast<size_t>(count), false);
    }
    if (synchSel) vertSel.SetSize(count, keep ? 1 : 0);
    InvalidateDerived();
    return true;
}

bool Mesh::setNumFaces(int count, bool keep, bool synchSel) {
    if (count < 0) return false;
    if (!keep) faces.clear();
    faces.resize(static_cast<size_t>(count));
    // Keeps the rule of one map face per mesh face. Code that resizes the public faces array
    // directly bypasses this step.
    ResizeMapFaces();
    if (synchSel) {
        faceSel.SetSize(count, keep ? 1 : 0);
        // Edge e of face f has bit f * 3 + e, hence three bits for each face.
        edgeSel.SetSize(count * 3, keep ? 1 : 0);
    }
    InvalidateDerived();
    return true;
}

void Mesh::ResizeMapFaces() {
    for (auto& map : maps_)
        if (map.supported) map.tf.resize(faces.size());
}

void Mesh::setVert(int i, const Point3& p) {
    verts[static_cast<size_t>(i)] = p;
    InvalidateDerived();
}

// --- map channels -------------------------------------------------------------

bool Mesh::mapSupport(int channel) const {
    // The range test has to come first: short-circuiting keeps an invalid channel from ever being
    // used as an index.
    return IsValidMapChannel(channel) && maps_[static_cast<size_t>(SlotOf(channel))].supported;
}

void Mesh::setMapSupport(int channel, bool support) {
    if (!IsValidMapChannel(channel)) return;
    MeshMap& map = maps_[static_cast<size_t>(SlotOf(channel))];
    // Asking for the current state is a no-op, which lets setNumMapVerts request support on each
    // call without wiping the channel's existing vertices and faces.
    if (support == map.supported) return;
    map = MeshMap();
    map.supported = support;
    if (support) map.tf.resize(faces.size());
}

// Unlike mapVerts and mapFaces, this returns a valid pointer for an unsupported channel too, so
// callers have to look at the supported flag themselves. Null means the channel number is out of
// range.
MeshMap* Mesh::Map(int channel) {
    if (!IsValidMapChannel(channel)) return nullptr;
    return &maps_[static_cast<size_t>(SlotOf(channel))];
}

int Mesh::getNumMapVerts(int channel) const {
    if (!mapSupport(channel)) return 0;
    return static_cast<int>(maps_[static_cast<size_t>(SlotOf(channel))].tv.size());
}

// Switches support on if needed, even for a count of 0. Growing or shrinking leaves the map faces'
// indices as they are, and it may reallocate, so pointers obtained earlier from mapVerts must be
// fetched again.
void Mesh::setNumMapVerts(int channel, int count, bool keep) {
    if (!IsValidMapChannel(channel) || count < 0) return;
    setMapSupport(channel, true);
    MeshMap& map = maps_[static_cast<size_t>(SlotOf(channel))];
    if (!keep) map.tv.clear();
    map.tv.resize(static_cast<size_t>(count), UVVert(0, 0, 0));
}

// Null signals an unsupported or invalid channel. The pointer refers to the vector's own storage
// and lasts until that channel is resized or freed.
UVVert* Mesh::mapVerts(int channel) {
    if (!mapSupport(channel)) return nullptr;
    return maps_[static_cast<size_t>(SlotOf(channel))].tv.data();
}

const UVVert* Mesh::mapVerts(int channel) const {
    if (!mapSupport(channel)) return nullptr;
    return maps_[static_cast<size_t>(SlotOf(channel))].tv.data();
}

TVFace* Mesh::mapFaces(int channel) {
    if (!mapSupport(channel)) return nullptr;
    return maps_[static_cast<size_t>(SlotOf(channel))].tf.data();
}

const TVFace* Mesh::mapFaces(int channel) const {
    if (!mapSupport(channel)) return nullptr;
    return maps_[static_cast<size_t>(SlotOf(channel))].tf.data();
}

bool Mesh::setNumTVerts(int count, bool keep) {
    if (count < 0) return false;
    setNumMapVerts(1, count, keep);
    return true;
}

bool Mesh::setNumVertCol(int count, bool keep) {
    if (count < 0) return false;
    setNumMapVerts(0, count, keep);
    return true;
}

// --- vertex data ----------------------------------------------------------------

bool Mesh::vDataSupport(int channel) const {
    return channel >= 0 && channel < kNumVertexDataChannels && vertexDataSupported_[static_cast<size_t>(channel)];
}

void Mesh::setVDataSupport(int channel, bool support) {
    if (channel < 0 || channel >= kNumVertexDataChannels) return;
    auto& data = vertexData_[static_cast<size_t>(channel)];
    vertexDataSupported_[static_cast<size_t>(channel)] = support;
    // Enabling a channel that is already on keeps its values and only matches the length to verts;
    // new entries start at 0. Disabling discards the values.
    if (support)
        data.resize(verts.size(), 0.0f);
    else
        data.clear();
}

float* Mesh::vertexFloat(int channel) {
    return vDataSupport(channel) ? vertexData_[static_cast<size_t>(channel)].data() : nullptr;
}

const float* Mesh::vertexFloat(int channel) const {
    return vDataSupport(channel) ? vertexData_[static_cast<size_t>(channel)].data() : nullptr;
}

// --- normals ------------------------------------------------------------------

Point3 Mesh::FaceNormal(int f, bool normalize) const {
    const Face& face = faces[static_cast<size_t>(f)];
    const Point3& v0 = verts[face.v[0]];
    Point3 n = (verts[face.v[1]] - v0) ^ (verts[face.v[2]] - v0);
    return normalize ? Normalize(n) : n;
}

void Mesh::buildNormals() {
    const size_t nv = verts.size();
    faceNormals_.assign(faces.size(), Point3(0, 0, 0));
    vertexNormals_.assign(nv, Point3(0, 0, 0));
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        // A face with an out-of-range index keeps a zero normal and adds nothing to the vertices,
        // but its slot remains so that faceNormals_ stays indexed by face number.
        if (face.v[0] >= nv || face.v[1] >= nv || face.v[2] >= nv) continue;
        const Point3 unit = FaceNormal(static_cast<int>(f), true);
        faceNormals_[f] = unit;
        // Weighted by the corner angle, so that how a side is split into
        // triangles does not tilt the vertex normal.
        for (int c = 0; c < 3; ++c) {
            const Point3& p = verts[face.v[c]];
            const Point3 a = Normalize(verts[face.v[(c + 1) % 3]] - p);
            const Point3 b = Normalize(verts[face.v[(c + 2) % 3]] - p);
            // Rounding can push the dot product of two unit vectors slightly past 1, where acos
            // returns NaN and would spoil the whole vertex sum. As an example of the weighting, a
            // square's corner cut by the diagonal contributes 45 + 45 degrees, the same as an
            // uncut 90.
            const float angle = std::acos(std::clamp(DotProd(a, b), -1.0f, 1.0f));
            vertexNormals_[face.v[c]] += unit * angle;
        }
    }
    for (auto& n : vertexNormals_) n = Normalize(n);
    normalsBuilt_ = true;
}

// The reference points into the cached array, so its value is replaced by the next rebuild. The
// face index is not range-checked.
const Point3& Mesh::getFaceNormal(int f) {
    if (!normalsBuilt_) buildNormals();
    return faceNormals_[static_cast<size_t>(f)];
}

void Mesh::setFaceNormal(int f, const Point3& n) {
    // Building first matters: otherwise the next getter would find the flag false, rebuild, and
    // overwrite the value set here. The override lasts until derived data is next invalidated. In
    // the render normals it shows just where GetFaceCornerNormal falls back to the face normal.
    if (!normalsBuilt_) buildNormals();
    faceNormals_[static_cast<size_t>(f)] = n;
}

const Point3& Mesh::getNormal(int v) {
    if (!normalsBuilt_) buildNormals();
    return vertexNormals_[static_cast<size_t>(v)];
}

void Mesh::SetSpecifiedNormal(int v, const Point3& n) {
    if (v < 0 || v >= getNumVerts()) return;
    // The two arrays are allocated on first use, and brought back to the vertex count if verts has
    // grown since, for example through Append.
    if (specifiedNormals_.size() != verts.size()) {
        specifiedNormals_.resize(verts.size());
        hasSpecifiedNormal_.resize(verts.size(), false);
    }
    specifiedNormals_[static_cast<size_t>(v)] = Normalize(n);
    hasSpecifiedNormal_[static_cast<size_t>(v)] = true;
    // The plain face and vertex normals do not depend on specified normals, so just the render
    // normals go stale.
    renderNormalsBuilt_ = false;
}

void Mesh::ClearSpecifiedNormals() {
    specifiedNormals_.clear();
    hasSpecifiedNormal_.clear();
    renderNormalsBuilt_ = false;
}

void Mesh::buildRenderNormals() {
    // The loop below computes its own normals, but GetFaceCornerNormal later falls back on
    // faceNormals_, which must therefore be filled by the time the render flag is set.
    if (!normalsBuilt_) buildNormals();
    const size_t nv = verts.size();
    renderVerts_.assign(nv, RVertex());
    // Gather per vertex the normals by smoothing group. Faces are visited in
    // order; a face whose groups meet an existing normal's mask joins it, so
    // groups connected through a shared face merge into one normal.
    std::vector<std::vector<RNormal>> perVertex(nv);
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        if (face.v[0] >= nv || face.v[1] >= nv || face.v[2] >= nv) continue;
        // Left unnormalised on purpose of the sum: larger faces weigh more in a smoothed normal.
        // This differs from buildNormals, which weighs by corner angle.
        Point3 n = FaceNormal(static_cast<int>(f));
        for (int c = 0; c < 3; ++c) {
            auto& list = perVertex[face.v[c]];
            // A mask of 0 meets no other mask, so this entry is never merged and the face keeps
            // its own normal at the vertex.
            if (face.smGroup == 0) {
                list.push_back(RNormal{n, 0});
                continue;
            }
            // Every normal whose mask meets the face's groups is joined into the
            // first of them: a face can bridge groups that were apart so far.
            int target = -1;
            for (size_t i = 0; i < list.size();) {
                if (!(list[i].smGroup & face.smGroup)) {
                    ++i;
                    continue;
                }
                if (target < 0) {
                    target = static_cast<int>(i);
                    list[i].normal += n;
                    list[i].smGroup |= face.smGroup;
                    ++i;
                } else {
                    // Example: faces with groups 1 and 2 have left two entries, then a face with
                    // mask 3 arrives. Entry 0 takes its normal and becomes mask 3; entry 1 also
                    // meets the face, so it is added to entry 0 and erased. The erased index lies
                    // after target, so target stays valid, and i is not advanced because the next
                    // entry has moved into its place.
                    list[static_cast<size_t>(target)].normal += list[i].normal;
                    list[static_cast<size_t>(target)].smGroup |= list[i].smGroup;
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            if (target < 0) list.push_back(RNormal{n, face.smGroup});
        }
    }
    for (size_t v = 0; v < nv; ++v) {
        RVertex& rv = renderVerts_[v];
        // The size test covers meshes with no specified normals and vertices added after the array
        // was last sized.
        if (v < hasSpecifiedNormal_.size() && hasSpecifiedNormal_[v]) {
            // The low bits hold a count of 1, so NormalCount and GetNormal lead readers to rn just
            // as for a fully smoothed vertex.
            rv.rFlags = SPECIFIED_NORMAL | 1u;
            rv.rn.normal = specifiedNormals_[v];
            rv.rn.smGroup = 0;
            continue;
        }
        auto& list = perVertex[v];
        for (auto& rn : list) rn.normal = Normalize(rn.normal);
        // The count shares rFlags with other bits and has 8 bits of its own, so it is capped at
        // 255; 256 would otherwise spill over and read as 0.
        const DWORD count = static_cast<DWORD>(std::min<size_t>(list.size(), NORCT_MASK));
        rv.rFlags = count;
        if (count == 1)
            rv.rn = list[0];
        else if (count > 1)
            rv.ern.assign(list.begin(), list.begin() + count);
    }
    renderNormalsBuilt_ = true;
}

RVertex& Mesh::getRVert(int v) {
    if (!renderNormalsBuilt_) buildRenderNormals();
    return renderVerts_[static_cast<size_t>(v)];
}

// A const mesh cannot build on demand, so buildRenderNormals must have run since the last change;
// renderNormalsBuilt tells whether it has.
const RVertex& Mesh::getRVert(int v) const { return renderVerts_[static_cast<size_t>(v)]; }

Point3 Mesh::GetFaceCornerNormal(int f, int corner) {
    if (!renderNormalsBuilt_) buildRenderNormals();
    const Face& face = faces[static_cast<size_t>(f)];
    const RVertex& rv = renderVerts_[face.v[corner]];
    const int count = rv.NormalCount();
    // Tested before the smoothing group, so a specified normal wins even on an unsmoothed face.
    if (rv.rFlags & SPECIFIED_NORMAL) return rv.rn.normal;
    if (face.smGroup == 0 || count == 0) return faceNormals_[static_cast<size_t>(f)];
    // No mask test is needed: a smoothed face has contributed to its corner's list, so a single
    // entry must be the one it joined.
    if (count == 1) return rv.rn.normal;
    for (int i = 0; i < count; ++i)
        if (rv.ern[static_cast<size_t>(i)].smGroup & face.smGroup) return rv.ern[static_cast<size_t>(i)].normal;
    // Reached when the entry for this face's groups was cut off by the 255 limit.
    return faceNormals_[static_cast<size_t>(f)];
}

// --- bounding box ---------------------------------------------------------------

void Mesh::buildBoundingBox() {
    box_.Init();
    for (const Point3& p : verts) box_ += p;
    boxBuilt_ = true;
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) {
    // The transformed box is computed afresh and never cached. Running each vertex through tm
    // gives a tighter box under rotation than transforming the corners of the cached one.
    if (tm) {
        Box3 box;
        box.Init();
        for (const Point3& p : verts) box += p * (*tm);
        return box;
    }
    if (!boxBuilt_) buildBoundingBox();
    return box_;
}

// --- editing ------------------------------------------------------------------

bool Mesh::RemoveDegenerateFaces() {
    const DWORD nv = static_cast<DWORD>(verts.size());
    std::vector<size_t> keep;
    keep.reserve(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const DWORD* v = faces[f].v;
        // The range tests catch indices left over after verts shrank. Three distinct but collinear
        // points are not counted as degenerate, since positions are not examined.
        const bool bad = v[0] >= nv || v[1] >= nv || v[2] >= nv || v[0] == v[1] || v[1] == v[2] || v[0] == v[2];
        if (!bad) keep.push_back(f);
    }
    if (keep.size() == faces.size()) return false;
    auto compact = [&keep](auto& array) {
        // Copying in place works because keep is ascending, so keep[i] >= i and no source is
        // overwritten before it is read. With faces 1 and 3 of five removed, keep is {0, 2, 4} and
        // the copies run 0 to 0, 2 to 1, 4 to 2.
        for (size_t i = 0; i < keep.size(); ++i) array[i] = array[keep[i]];
        array.resize(keep.size());
    };
    compact(faces);
    // Map faces pair with mesh faces by position, so each supported channel must be compacted with
    // the same list or its coordinates would shift to the wrong faces.
    for (auto& map : maps_)
        if (map.supported) compact(map.tf);
    BitArray oldSel = faceSel;
    faceSel.SetSize(static_cast<int>(keep.size()));
    BitArray oldEdgeSel = edgeSel;
    edgeSel.SetSize(static_cast<int>(keep.size() * 3));
    for (size_t i = 0; i < keep.size(); ++i) {
        const int from = static_cast<int>(keep[i]);
        // The selection may be shorter than the face array when it was resized with synchSel off,
        // hence the bound check. Edge bits move in threes: if face 2 becomes face 1, bits 6 to 8
        // go to 3 to 5.
        if (from < oldSel.GetSize() && oldSel[from]) faceSel.Set(static_cast<int>(i));
        for (int e = 0; e < 3; ++e)
            if (from * 3 + e < oldEdgeSel.GetSize() && oldEdgeSel[from * 3 + e])
                edgeSel.Set(static_cast<int>(i * 3) + e);
    }
    InvalidateDerived();
    return true;
}

void Mesh::Transform(const Matrix3& tm) {
    for (Point3& p : verts) p = p * tm;
    InvalidateDerived();
}

// The other mesh must not be this one, since its arrays are read while these grow. Indices are
// rebased: appended to 4 vertices, a face (0, 1, 2) becomes (4, 5, 6).
void Mesh::Append(const Mesh& other) {
    const DWORD vOffset = static_cast<DWORD>(verts.size());
    const size_t fOffset = faces.size();
    verts.insert(verts.end(), other.verts.begin(), other.verts.end());
    for (const Face& f : other.faces) {
        Face copy = f;
        for (DWORD& v : copy.v) v += vOffset;
        faces.push_back(copy);
    }
    for (int slot = 0; slot < kMapSlots; ++slot) {
        MeshMap& mine = maps_[static_cast<size_t>(slot)];
        const MeshMap& theirs = other.maps_[static_cast<size_t>(slot)];
        if (!mine.supported) continue;
        // Done even if the other mesh lacks the channel, so that the appended faces still have map
        // faces, with all indices 0. Channels that just the other mesh supports are not taken
        // over.
        mine.tf.resize(faces.size());
        if (!theirs.supported) continue;
        // Map vertices are counted per channel, so their offset is separate from vOffset and must
        // be read before the insert.
        const DWORD tOffset = static_cast<DWORD>(mine.tv.size());
        mine.tv.insert(mine.tv.end(), theirs.tv.begin(), theirs.tv.end());
        for (size_t f = 0; f < theirs.tf.size(); ++f) {
            TVFace copy = theirs.tf[f];
            for (DWORD& t : copy.t) t += tOffset;
            mine.tf[fOffset + f] = copy;
        }
    }
    vertSel.SetSize(getNumVerts(), 1);
    faceSel.SetSize(getNumFaces(), 1);
    edgeSel.SetSize(getNumFaces() * 3, 1);
    InvalidateDerived();
}

// --- ray intersection -------------------------------------------------------------

bool Mesh::IntersectRay(const Ray& ray, float& at, Point3& normal) const {
    DWORD face = 0;
    Point3 bary;
    return IntersectRay(ray, at, normal, face, bary);
}

// The distance is measured in multiples of ray.dir, so it is a length only when the direction is a
// unit vector. On a miss no output is written, and the caller's values stay as they were.
bool Mesh::IntersectRay(const Ray& ray, float& at, Point3& normal, DWORD& face, Point3& bary) const {
    // Moller-Trumbore in double precision, both face sides, nearest hit at t >= 0.
    const size_t nv = verts.size();
    bool found = false;
    double best = 0.0;
    const double dx = ray.dir.x, dy = ray.dir.y, dz = ray.dir.z;
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& fc = faces[f];
        if (fc.v[0] >= nv || fc.v[1] >= nv || fc.v[2] >= nv) continue;
        const Point3& a = verts[fc.v[0]];
        const Point3& b = verts[fc.v[1]];
        const Point3& c = verts[fc.v[2]];
        const double e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
        const double e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
        const double px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
        const double det = e1x * px + e1y * py + e1z * pz;
        // The determinant nears zero when the ray runs parallel to the face or the face has no
        // area, and dividing by it would be meaningless. Taking the absolute value is what admits
        // hits from both sides.
        if (std::fabs(det) < 1e-20) continue;
        const double inv = 1.0 / det;
        const double sx = ray.p.x - a.x, sy = ray.p.y - a.y, sz = ray.p.z - a.z;
        const double u = (sx * px + sy * py + sz * pz) * inv;
        if (u < 0.0 || u > 1.0) continue;
        const double qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
        const double v = (dx * qx + dy * qy + dz * qz) * inv;
        if (v < 0.0 || u + v > 1.0) continue;
        const double t = (e2x * qx + e2y * qy + e2z * qz) * inv;
        if (t < 0.0) continue;
        // The strict comparison means that on a tie, such as a hit on a shared edge, the face with
        // the lower index is kept.
        if (!found || t < best) {
            found = true;
            best = t;
            face = static_cast<DWORD>(f);
            // Weights for corners 0, 1 and 2, adding up to 1: u = 0.25 and v = 0.25 give (0.5,
            // 0.25, 0.25). Multiplying the corners by them gives the hit point, and the same
            // weights interpolate map vertices.
            bary = Point3(static_cast<float>(1.0 - u - v), static_cast<float>(u), static_cast<float>(v));
        }
    }
    if (!found) return false;
    at = static_cast<float>(best);
    // Follows the face's winding and is not turned towards the ray, so a hit from behind returns a
    // normal pointing away from the origin.
    normal = FaceNormal(static_cast<int>(face), true);
    return true;
}

// --- adjacency --------------------------------------------------------------------

AdjEdgeList::AdjEdgeList(const Mesh& mesh) {
    nverts = mesh.getNumVerts();
    const DWORD nv = static_cast<DWORD>(nverts);
    vlist.resize(static_cast<size_t>(nverts));
    faceEdge.assign(mesh.faces.size() * 3, UNDEFINED);
    // In a closed mesh two faces share each edge, so 12 triangles have 18 edges. This is just
    // reserved capacity; open meshes may exceed it.
    edges.reserve(mesh.faces.size() * 3 / 2 + 1);
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const Face& face = mesh.faces[f];
        for (int e = 0; e < 3; ++e) {
            const DWORD a = face.v[e];
            const DWORD b = face.v[(e + 1) % 3];
            // The faceEdge entry stays UNDEFINED for such an edge, which AdjFaceList and other
            // readers must test before indexing edges.
            if (a >= nv || b >= nv || a == b) continue;
            // Join the first record on this vertex pair that still has room for
            // a second face; otherwise open a new one (non-manifold edges).
            DWORD found = UNDEFINED;
            // Searching one endpoint is enough, because a record is listed at both. With faces 0,
            // 1 and 2 on one edge, 0 opens a record, 1 fills it and 2 opens a second. The f[0]
            // test stops a face that runs along the same pair twice from becoming its own
            // neighbour.
            for (DWORD idx : vlist[a]) {
                const MEdge& edge = edges[idx];
                if (((edge.v[0] == a && edge.v[1] == b) || (edge.v[0] == b && edge.v[1] == a)) &&
                    edge.f[1] == UNDEFINED && edge.f[0] != static_cast<DWORD>(f)) {
                    found = idx;
                    break;
                }
            }
            if (found == UNDEFINED) {
                MEdge edge;
                edge.v[0] = a;
                edge.v[1] = b;
                edge.f[0] = static_cast<DWORD>(f);
                found = static_cast<DWORD>(edges.size());
                edges.push_back(edge);
                vlist[a].push_back(found);
                vlist[b].push_back(found);
            } else {
                edges[found].f[1] = static_cast<DWORD>(f);
            }
            faceEdge[f * 3 + static_cast<size_t>(e)] = found;
        }
    }
}

DWORD AdjEdgeList::FindEdge(DWORD v0, DWORD v1) const {
    // Only v0 indexes vlist and needs the check; an out-of-range v1 simply matches no record.
    // Vertex order does not matter.
    if (v0 >= static_cast<DWORD>(nverts)) return UNDEFINED;
    for (DWORD idx : vlist[v0]) {
        const MEdge& edge = edges[idx];
        if ((edge.v[0] == v0 && edge.v[1] == v1) || (edge.v[0] == v1 && edge.v[1] == v0)) return idx;
    }
    return UNDEFINED;
}

AdjFaceList::AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges) {
    list.resize(mesh.faces.size());
    // The edge list should come from the same mesh. If it covers fewer faces, the rest keep
    // UNDEFINED neighbours instead of reading past faceEdge.
    const size_t recorded = edges.faceEdge.size() / 3;
    for (size_t f = 0; f < mesh.faces.size() && f < recorded; ++f) {
        for (int e = 0; e < 3; ++e) {
            const DWORD idx = edges.FaceEdge(static_cast<DWORD>(f), e);
            if (idx == UNDEFINED) continue;
            // On a border edge the record's second face is UNDEFINED, and OtherFace passes that on
            // as no neighbour.
            list[f].f[e] = edges.edges[idx].OtherFace(static_cast<DWORD>(f));
        }
    }
}
