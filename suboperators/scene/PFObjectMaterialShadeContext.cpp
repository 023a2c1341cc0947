// The material shade context of Geometry and the preparation of a material
// tree's texture maps; see the header for the spaces and the map window.
#include "suboperators/scene/PFObjectMaterialShadeContext.h"

#include "host/scene/Mesh.h"

namespace SubOperators {

namespace {

// World to the context's camera space and back: a turn about X.
Point3 WorldToCamera(const Point3& p) { return Point3(p.x, p.z, -p.y); }
// Exact inverse of the turn above: world (1, 2, 3) becomes camera (1, 3, -2), and this brings it
// back to (1, 2, 3). The two must change together, or PointFrom and VectorFrom stop undoing
// PointTo and VectorTo.
Point3 CameraToWorld(const Point3& p) { return Point3(p.x, -p.z, p.y); }

// A map stays prepared for 20 ticks either side of the time it was loaded at.
constexpr TimeValue kPreparedHalfWindow = 20;

}  // namespace

// Gives the inherited public fields neutral values. The light count of 0 agrees with Light, which
// has no light to return. The sample itself is filled in later by SetFacePoint or SetPoint.
PFObjectMaterialShadeContext::PFObjectMaterialShadeContext() {
    mode = 0;
    doMaps = TRUE;
    filterMaps = TRUE;
    shadow = FALSE;
    backFace = FALSE;
    mtlNum = 0;
    ambientLight = Color(1, 1, 1);
    nLights = 0;
    rayLevel = 0;
    globContext = nullptr;
    atmosSkipLight = nullptr;
    out.flags = 0;
    out.gbufId = 0;
    out.nElements = 0;
}

// The reset shared by both set-ups, so one context can be moved from sample to sample. It leaves
// the mesh, face and weights to its callers, and it keeps the view, which only SetView changes.
void PFObjectMaterialShadeContext::Clear(INode* node, const Matrix3& objToWorld, const Matrix3& worldToObj,
                                         TimeValue t, bool worldMesh) {
    // The emptied box is the mark that makes ObjectBox compute again. Without this, a reused
    // context would answer with the box of the previous object or matrix.
    m_objectBox.Init();
    m_node = node;
    m_objToWorld = objToWorld;
    m_worldToObj = worldToObj;
    m_worldMesh = worldMesh;
    m_time = t;
    mtlNum = 0;
    m_normal = Point3(0, 0, 1);
    m_gNormal = Point3(0, 0, 1);
    m_worldPoint = Point3(0, 0, 0);
    m_objectPoint = Point3(0, 0, 0);
}

// The first corner gets the remaining weight 1 - b0 - b1: with b0 = 0.25 and b1 = 0.5 the three
// corners weigh 0.25, 0.25 and 0.5.
void PFObjectMaterialShadeContext::SetFacePoint(INode* node, Mesh* mesh, const Matrix3& objToWorld,
                                                const Matrix3& worldToObj, int face, float b0, float b1, TimeValue t,
                                                bool worldMesh) {
    Clear(node, objToWorld, worldToObj, t, worldMesh);
    // A mesh without faces has no point to describe: it counts as no mesh.
    m_mesh = mesh && mesh->getNumFaces() > 0 ? mesh : nullptr;
    m_face = face;
    m_pair = Point2(b0, b1);
    // Without a node or a usable mesh the point stays at the origin and both normals at +Z, as
    // Clear left them.
    if (!node || !m_mesh) return;
    // An out-of-range face falls back to face 0, which must exist because a mesh without faces was
    // turned into null above.
    if (m_face < 0 || m_face >= m_mesh->getNumFaces()) m_face = 0;
    mtlNum = m_mesh->getFaceMtlIndex(m_face);

    const Face& fc = m_mesh->faces[size_t(m_face)];
    const Point3& c0 = m_mesh->verts[fc.v[0]];
    const Point3 p = c0 + (m_mesh->verts[fc.v[1]] - c0) * b0 + (m_mesh->verts[fc.v[2]] - c0) * b1;
    // The mesh supplies the point in one space only; the other is derived with the matching
    // matrix, so P and PObj describe the same place.
    if (worldMesh) {
        m_worldPoint = p;
        m_objectPoint = p * worldToObj;
    } else {
        m_objectPoint = p;
        m_worldPoint = p * objToWorld;
    }
    // Blends the three vertex normals with the same weights as the position, so the result is the
    // smoothed normal, not the face's flat one. The blend of unit vectors is shorter than one
    // where they differ, hence the Normalize.
    const Point3 n = Normalize(m_mesh->getNormal(int(fc.v[0])) * (1.0f - b0 - b1) +
                               m_mesh->getNormal(int(fc.v[1])) * b0 + m_mesh->getNormal(int(fc.v[2])) * b1);
    m_gNormal = worldMesh ? n : VectorTransform(objToWorld, n);
    m_normal = WorldToCamera(m_gNormal);
}

// With no mesh attached, the normals stay at +Z, the material index stays 0, and UVW answers with
// the point itself.
void PFObjectMaterialShadeContext::SetPoint(INode* node, const Matrix3& objToWorld, const Matrix3& worldToObj,
                                            const Point3& point, TimeValue t, bool worldMesh) {
    Clear(node, objToWorld, worldToObj, t, worldMesh);
    // Drops the mesh of an earlier SetFacePoint; otherwise UVW and PObjRelBox would still read
    // that mesh.
    m_mesh = nullptr;
    m_face = 0;
    m_pair = Point2(0, 0);
    if (!node) return;
    if (worldMesh) {
        m_worldPoint = point;
        m_objectPoint = point * worldToObj;
    } else {
        m_objectPoint = point;
        m_worldPoint = point * objToWorld;
    }
}

BaseInterface* PFObjectMaterialShadeContext::GetInterface(Interface_ID id) {
    (void)id;
    return nullptr;
}

LightDesc* PFObjectMaterialShadeContext::Light(int n) {
    (void)n;
    return nullptr;
}

// A changed normal is ignored, so Normal and OrigNormal keep giving the same vector however a map
// tries to bend it.
void PFObjectMaterialShadeContext::SetNormal(Point3 n) { (void)n; }

Point3 PFObjectMaterialShadeContext::RefractVector(float ior) {
    (void)ior;
    return Point3(-1, 0, 0);
}

void PFObjectMaterialShadeContext::SetIOR(float ior) { (void)ior; }

// Leaves both arguments as the caller passed them, unlike the DP without arguments, which returns
// (1, 1, 1).
void PFObjectMaterialShadeContext::DP(Point3& dpdx, Point3& dpdy) { (void)dpdx, (void)dpdy; }

Box3 PFObjectMaterialShadeContext::ObjectBox() {
    if (!m_mesh) return Box3();
    if (!m_worldMesh) return m_mesh->getBoundingBox();
    // A world mesh's box in object coordinates is worked out once per set-up.
    if (m_objectBox.IsEmpty()) m_objectBox = m_mesh->getBoundingBox(&m_worldToObj);
    return m_objectBox;
}

// Gives the position as a fraction of the mesh's bounding box on each axis: for a box from 10 to
// 30, a point at 15 gives (15 - 10) / 20 = 0.25. Point and box are both in the mesh's own space,
// so no matrix is needed.
Point3 PFObjectMaterialShadeContext::PObjRelBox() {
    const Point3 p = MeshSpacePoint();
    if (!m_mesh) return p;
    const Box3 box = m_mesh->getBoundingBox();
    Point3 rel;
    for (int k = 0; k < 3; ++k) {
        float extent = box.pmax[k] - box.pmin[k];
        // A flat mesh has no extent on one axis; dividing by 1 instead gives 0 for a point in its
        // plane.
        if (extent == 0.0f) extent = 1.0f;
        rel[k] = (p[k] - box.pmin[k]) / extent;
    }
    return rel;
}

void PFObjectMaterialShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    uv = Point2(0, 0);
    duv = Point2(0, 0);
}

// Mapping coordinates are interpolated from the channel when it covers this face. In each other
// case the relative box position stands in, so a map still varies over the object.
Point3 PFObjectMaterialShadeContext::UVW(int channel) {
    if (!m_mesh || !Mesh::IsValidMapChannel(channel)) return PObjRelBox();
    MeshMap* map = m_mesh->Map(channel);
    if (!map || !map->supported || map->tf.empty() || map->tv.empty()) return PObjRelBox();
    // A channel with fewer map faces than the mesh, or a map face pointing
    // past the channel's vertices, has no coordinates for this point.
    if (size_t(m_face) >= map->tf.size()) return PObjRelBox();
    // The size_t cast in the check above also turns a negative face into a huge number, so the
    // index used here is within the channel.
    const TVFace& tf = map->tf[size_t(m_face)];
    for (int k = 0; k < 3; ++k)
        if (size_t(tf.t[k]) >= map->tv.size()) return PObjRelBox();
    return map->tv[tf.t[0]] * (1.0f - m_pair.x - m_pair.y) + map->tv[tf.t[1]] * m_pair.x +
           map->tv[tf.t[2]] * m_pair.y;
}

Point3 PFObjectMaterialShadeContext::DUVW(int channel) {
    (void)channel;
    return Point3(0, 0, 0);
}

void PFObjectMaterialShadeContext::DPdUVW(Point3 dP[3], int channel) {
    (void)channel;
    dP[0] = dP[1] = dP[2] = Point3(0, 0, 0);
}

// Zero means that no basis vectors were written to dP.
int PFObjectMaterialShadeContext::BumpBasisVectors(Point3 dP[2], int axis, int channel) {
    (void)dP, (void)axis, (void)channel;
    return 0;
}

Point3 PFObjectMaterialShadeContext::UVWNormal(int channel) {
    (void)channel;
    return Point3(0, 0, 1);
}

void PFObjectMaterialShadeContext::GetBGColor(Color& bgcol, Color& transp, BOOL fogBG) {
    (void)bgcol, (void)transp, (void)fogBG;
}

// The context's "own" coordinates in these conversions are object coordinates.
Point3 PFObjectMaterialShadeContext::PointTo(const Point3& p, int sys) {
    switch (sys) {
        case REF_WORLD:
            return m_node ? p * m_objToWorld : p;
        case REF_CAMERA:
            return WorldToCamera(m_node ? p * m_objToWorld : p);
        default:
            return p;
    }
}

// Runs PointTo backwards: for camera space the turn is undone first and the world-to-object matrix
// follows. Swapping these would turn about the object's axis instead of the world's.
Point3 PFObjectMaterialShadeContext::PointFrom(const Point3& p, int sys) {
    switch (sys) {
        case REF_CAMERA: {
            const Point3 w = CameraToWorld(p);
            return m_node ? w * m_worldToObj : w;
        }
        case REF_WORLD:
            return m_node ? p * m_worldToObj : p;
        default:
            return p;
    }
}

// Same cases as PointTo, but VectorTransform leaves out the translation, so moving a node does not
// change a direction.
Point3 PFObjectMaterialShadeContext::VectorTo(const Point3& p, int sys) {
    switch (sys) {
        case REF_WORLD:
            return m_node ? VectorTransform(m_objToWorld, p) : p;
        case REF_CAMERA:
            return WorldToCamera(m_node ? VectorTransform(m_objToWorld, p) : p);
        default:
            return p;
    }
}

Point3 PFObjectMaterialShadeContext::VectorFrom(const Point3& p, int sys) {
    switch (sys) {
        case REF_CAMERA: {
            const Point3 w = CameraToWorld(p);
            return m_node ? VectorTransform(m_worldToObj, w) : w;
        }
        case REF_WORLD:
            return m_node ? VectorTransform(m_worldToObj, p) : p;
        default:
            return p;
    }
}

AColor PFObjectMaterialShadeContext::EvalGlobalEnvironMap(Point3 dir) {
    (void)dir;
    return AColor(0, 0, 0, 0);
}

// Each lookup misses and PutCache stores nothing, so maps are evaluated anew at each point and no
// value from one sample can reach the next.
BOOL PFObjectMaterialShadeContext::GetCache(Texmap* map, AColor& c) {
    (void)map, (void)c;
    return FALSE;
}
BOOL PFObjectMaterialShadeContext::GetCache(Texmap* map, float& f) {
    (void)map, (void)f;
    return FALSE;
}
BOOL PFObjectMaterialShadeContext::GetCache(Texmap* map, Point3& p) {
    (void)map, (void)p;
    return FALSE;
}
void PFObjectMaterialShadeContext::PutCache(Texmap* map, const AColor& c) { (void)map, (void)c; }
void PFObjectMaterialShadeContext::PutCache(Texmap* map, const float f) { (void)map, (void)f; }
void PFObjectMaterialShadeContext::PutCache(Texmap* map, const Point3& p) { (void)map, (void)p; }
void PFObjectMaterialShadeContext::TossCache(Texmap* map) { (void)map; }

INT_PTR PFObjectMaterialShadeContext::Execute(int cmd, ULONG_PTR a1, ULONG_PTR a2, ULONG_PTR a3) {
    (void)cmd, (void)a1, (void)a2, (void)a3;
    return 0;
}

// Entries are matched by map pointer, so a map shared by several sub-materials is loaded once. The
// list holds bare pointers and must not outlive the maps.
void PrepareMaterialMaps(Tab<PreparedMap>& prepared, Mtl* material, TimeValue t) {
    if (!material) return;
    for (int i = 0; i < material->NumSubTexmaps(); ++i) {
        Texmap* map = material->GetSubTexmap(i);
        if (!map) continue;
        bool listed = false;
        for (int k = 0; k < prepared.Count(); ++k) {
            if (prepared[k].map != map) continue;
            listed = true;
            // A stale entry gets a new window instead of a second entry: loaded at 100 it covers
            // 80 to 120, and a call at 130 moves it to 110 to 150 and loads again.
            if (!prepared[k].valid.InInterval(t)) {
                prepared[k].valid.Set(t - kPreparedHalfWindow, t + kPreparedHalfWindow);
                map->LoadMapFiles(t);
            }
            break;
        }
        if (!listed) {
            const PreparedMap entry{Interval(t - kPreparedHalfWindow, t + kPreparedHalfWindow), map};
            prepared.Append(1, &entry);
            map->LoadMapFiles(t);
        }
    }
    // The recursion passes the same list on, which is what extends the once-per-window rule over
    // the whole tree.
    for (int j = 0; j < material->NumSubMtls(); ++j)
        if (Mtl* sub = material->GetSubMtl(j)) PrepareMaterialMaps(prepared, sub, t);
}

}  // namespace SubOperators
