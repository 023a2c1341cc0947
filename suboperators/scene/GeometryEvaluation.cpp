// Geometry's computation for one container: gather the inputs and the
// reference objects, build the caches and the object tree the Type needs,
// walk the particles (or compute once when every per-particle input the
// property reads is global) and write the output channel.
//
// Each property is one body: given a particle index and its tick it fills
// one value and says whether to write it, to skip the particle, or to stop
// the walk (particles after a stop keep the channel's initial zero). The
// walk and the writers are shared; the choice of property is made once.
//
// Above the parallel grain a property whose body only reads (no draw, no
// material sample) walks its particles over the worker threads, with the
// same values one thread gives: first every transform, mesh and mesh tree
// the particles will ask for is fetched (at most 16 ticks, else the walk
// stays on one thread), so during the walk the caches and trees are only
// read.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CompoundIndex.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/ParallelFor.h"
#include "host/base/RandGenerator.h"
#include "host/math/AffineParts.h"
#include "host/math/Box3.h"
#include "host/math/Ray.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ChannelStorage.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/PreciseTimeValue.h"
#include "host/scene/INode.h"
#include "host/scene/Materials.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/scene/PFObjectMaterialShadeContext.h"
#include "suboperators/scene/GeometryKernels.h"
#include "suboperators/scene/PFSubopGeometry.h"
#include "suboperators/scene/PFSubopGeometryBSCacheTree.h"
#include "suboperators/scene/PFSubopGeometryCaches.h"
#include "suboperators/scene/PFSubopObject.h"

namespace SubOperators {
namespace {

constexpr const char* kSourceName = "PFSubopGeometry";

// ---- what a property reads ----

struct Frame {
    int count = 0;
    const bool* mask = nullptr;  // null: every particle
    int objects = 0;
    TimeValue tStart = 0, tEnd = 0;
    int mapChannel = 1;  // Map_Channel_Index at tick 0
    bool useSubMaterial = false;  // Use_Sub-Material at tick 0
    int subMaterial = 0;          // Sub-Material_Index - 1 at tick 0
    float gradientDelta = 0.0f;   // Gradient_Delta at the step's end
    std::vector<INode*> nodes;    // the reference objects, by object index
    ChannelSpan<PreciseTimeValue> times;  // the time source (T2 or the particles' own)
    bool hasTimes = false;
    ChannelSpan<int> indices;  // I3
    bool hasIndices = false;
    ChannelSpan<Point3> positions;
    bool hasPositions = false;
    ChannelSpan<Point3> speeds;
    bool hasSpeeds = false;
    ChannelSpan<Point3> masks;  // V5 as an RGB or UVW mask
    bool hasMasks = false;
    ChannelSpan<PreciseTimeValue> ownTimes;  // the container's Time channel (collisions)
    bool hasOwnTimes = false;
    ChannelSpan<int> p4Index;
    ChannelSpan<Point3> p4Pair;
    bool hasP4 = false;
    ChannelSpan<float> deltas;  // R6: the gradient delta per particle
    bool hasDeltas = false;

    std::vector<std::unique_ptr<TMCache>> tmCaches;
    std::vector<std::unique_ptr<MeshCache>> meshCaches;
    Tab<TMCache*> tms;
    Tab<MeshCache*> meshes;
    std::unique_ptr<BSCacheTree> tree;
    RandGenerator* random = nullptr;
    // The per-particle loop runs over the worker threads: every cache it
    // reads was filled beforehand (PrepareThreads).
    bool threads = false;

    TimeValue Tick(int i) const { return hasTimes ? times(i).Tick() : tEnd; }
    bool InRange(int k) const { return k >= 0 && k < objects; }
    bool TimesGlobal() const { return !hasTimes || times.global; }
    bool IndicesGlobal() const { return !hasIndices || indices.global; }
    Matrix3 TM(int k, TimeValue t) const {
        Matrix3 tm;
        if (tms.Count() > k && tms[k]) tms[k]->GetTM(t, tm);
        return tm;
    }
    Matrix3 InverseTM(int k, TimeValue t) const {
        Matrix3 inverse;
        if (tms.Count() > k && tms[k]) tms[k]->GetInverseTM(t, inverse);
        return inverse;
    }
    // The object's mesh at t (null when none); whether it is in world space.
    bool MeshAt(int k, TimeValue t, Mesh*& mesh) const {
        mesh = nullptr;
        if (meshes.Count() <= k || !meshes[k]) return false;
        return meshes[k]->GetMesh(t, mesh);
    }
};

enum class Step { kWrite, kSkip, kStop };

// ---- writers ----

template <class V>
struct ValueOut {
    using Value = V;
    IParticleChannelValueW<V>* write = nullptr;
    std::span<V> values;
    bool Ready() const { return write != nullptr; }
    bool Open(int n) {
        values = write->GetWritableValues();
        return int(values.size()) >= n;
    }
    void Global(const V& v) { write->SetValue(v); }
    void At(int i, const V& v) { values[size_t(i)] = v; }
    // Particles [from, to) back to a fresh channel's value.
    void Reset(int from, int to) { std::fill(values.begin() + from, values.begin() + to, ChannelDefault<V>::Value()); }
};

struct PairValue {
    int index = -1;
    Point3 vector;
};
struct PairOut {
    using Value = PairValue;
    IParticleChannelIntW* ints = nullptr;
    IParticleChannelPoint3W* vectors = nullptr;
    std::span<int> intValues;
    std::span<Point3> vectorValues;
    bool Ready() const { return ints && vectors; }
    bool Open(int n) {
        intValues = ints->GetWritableValues();
        vectorValues = vectors->GetWritableValues();
        return int(intValues.size()) >= n && int(vectorValues.size()) >= n;
    }
    void Global(const PairValue& v) {
        ints->SetValue(v.index);
        vectors->SetValue(v.vector);
    }
    void At(int i, const PairValue& v) {
        intValues[size_t(i)] = v.index;
        vectorValues[size_t(i)] = v.vector;
    }
    void Reset(int from, int to) {
        std::fill(intValues.begin() + from, intValues.begin() + to, ChannelDefault<int>::Value());
        std::fill(vectorValues.begin() + from, vectorValues.begin() + to, ChannelDefault<Point3>::Value());
    }
};

struct ComplexValue {
    int index = -1;
    Point3 vector;
    PreciseTimeValue time;
};
struct ComplexOut {
    using Value = ComplexValue;
    IParticleChannelIntW* ints = nullptr;
    IParticleChannelPoint3W* vectors = nullptr;
    IParticleChannelPTVW* times = nullptr;
    std::span<int> intValues;
    std::span<Point3> vectorValues;
    std::span<PreciseTimeValue> timeValues;
    bool Ready() const { return ints && vectors && times; }
    bool Open(int n) {
        intValues = ints->GetWritableValues();
        vectorValues = vectors->GetWritableValues();
        timeValues = times->GetWritableValues();
        return int(intValues.size()) >= n && int(vectorValues.size()) >= n && int(timeValues.size()) >= n;
    }
    void Global(const ComplexValue& v) {
        ints->SetValue(v.index);
        vectors->SetValue(v.vector);
        times->SetValue(v.time);
    }
    void At(int i, const ComplexValue& v) {
        intValues[size_t(i)] = v.index;
        vectorValues[size_t(i)] = v.vector;
        timeValues[size_t(i)] = v.time;
    }
    void Reset(int from, int to) {
        std::fill(intValues.begin() + from, intValues.begin() + to, ChannelDefault<int>::Value());
        std::fill(vectorValues.begin() + from, vectorValues.begin() + to, ChannelDefault<Point3>::Value());
        std::fill(timeValues.begin() + from, timeValues.begin() + to, ChannelDefault<PreciseTimeValue>::Value());
    }
};

template <class V>
ValueOut<V> ValueWriter(IObject* output, ULONG word) {
    ValueOut<V> out;
    out.write = output ? dynamic_cast<IParticleChannelValueW<V>*>(output->GetInterface(ParticleWriteID(word))) : nullptr;
    return out;
}
PairOut PairWriter(IObject* output) {
    PairOut out;
    if (auto* pair = ChannelPart<IParticleChannelPairW>(output, ParticleWriteID(kPairChannelWord))) {
        out.ints = pair->GetIntChannel();
        out.vectors = pair->GetPoint3Channel();
    }
    return out;
}
ComplexOut ComplexWriter(IObject* output) {
    ComplexOut out;
    if (auto* complex = ChannelPart<IParticleChannelComplexW>(output, ParticleWriteID(kComplexChannelWord))) {
        out.ints = complex->GetIntChannel();
        out.vectors = complex->GetPoint3Channel();
        out.times = complex->GetTimeChannel();
    }
    return out;
}

// The walk over the worker threads. Each range runs its own copy of the
// body, so what a body holds by value (a memo of the last mesh) is the
// range's own, and what it holds by reference is only read. A stop ends the
// walk as on one thread: the particles after the first stop keep the
// channel's initial value, whatever a later range wrote there meanwhile.
template <class Out, class Body>
void WalkOverThreads(const Frame& f, Out& out, const Body& body) {
    std::atomic<int> stop{f.count};
    zava::ParallelFor(size_t(f.count), [&](size_t begin, size_t end) {
        if (int(begin) > stop.load(std::memory_order_relaxed)) return;
        std::remove_cvref_t<Body> own = body;
        typename Out::Value value{};
        for (int i = int(begin); i < int(end); ++i) {
            if (f.mask && !f.mask[i]) continue;
            const Step step = own(i, f.Tick(i), value);
            if (step == Step::kStop) {
                int seen = stop.load(std::memory_order_relaxed);
                while (i < seen && !stop.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                }
                return;
            }
            if (step == Step::kWrite) out.At(i, value);
        }
    });
    const int first = stop.load();
    if (first < f.count) out.Reset(first + 1, f.count);
}

// The walk: once with the global values (written as the channel's global
// value, the filter not consulted), or per particle in index order (over the
// worker threads when the Frame allows it, with the same values).
template <class Out, class Body>
void Walk(const Frame& f, bool single, Out& out, Body&& body) {
    if (!out.Ready()) return;
    typename Out::Value value{};
    if (single) {
        if (body(0, f.Tick(0), value) == Step::kWrite) out.Global(value);
        return;
    }
    if (!out.Open(f.count)) return;
    if (f.threads) {
        WalkOverThreads(f, out, body);
        return;
    }
    for (int i = 0; i < f.count; ++i) {
        if (f.mask && !f.mask[i]) continue;
        const Step step = body(i, f.Tick(i), value);
        if (step == Step::kStop) return;
        if (step == Step::kWrite) out.At(i, value);
    }
}

// ---- the object filter ----

// A node whose object yields a triangle mesh: a geometric object that is or
// converts to one, or a derived object whose top modifier is one whose
// result is followed by its own validity, or whose world state at tick 0
// converts. The tick-0 rule keeps an object listed whose state later stops
// being a mesh; its null meshes then give no values.
bool IsReferenceObject(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    if (!object || object->IsParticleSystem()) return false;
    if (object->SuperClassID() == GEOMOBJECT_CLASS_ID) return CanConvertToTriObject(object);
    if (object->SuperClassID() != GEN_DERIVOB_CLASS_ID) return false;
    auto* derived = dynamic_cast<IDerivedObject*>(object);
    if (!derived || derived->NumModifiers() < 1) return false;
    if (Modifier* top = derived->GetModifier(0); top && IsFollowedModifier(top->ClassID())) return true;
    return CanConvertToTriObject(node->EvalWorldState(0).obj);
}

// ---- caches by Type ----

struct CacheNeeds {
    bool tm = false, mesh = false, normals = false, tree = false;
};
CacheNeeds NeedsOf(int type) {
    CacheNeeds n;
    switch (type) {
        case 0: case 1: case 2: case 3: case 4: case 8: case 28:
            n.tm = n.mesh = n.tree = true;
            break;
        case 36: case 16:
            n.tm = n.mesh = n.normals = n.tree = true;
            break;
        case 14: case 18: case 19: case 20: case 21: case 22: case 23: case 31:
            n.tm = n.mesh = n.normals = true;
            break;
        case 15: case 17:
            n.tm = true;
            break;
        case 27:
            n.mesh = true;
            break;
        default:
            n.tm = n.mesh = type >= 0 && type < kGeomTypeCount;
            break;
    }
    return n;
}

struct CacheSettings {
    bool staticObjects = false;
    bool staticSurface = true;
    bool subframePlacement = false;
    bool subframeGeometry = false;
    TimeValue tStart = 0, tEnd = 0;
    BSTreeCacheOptions options;
};

void BuildCaches(Frame& f, const std::vector<INode*>& nodes, const CacheNeeds& needs, const CacheSettings& s) {
    for (INode* node : nodes) {
        TMCache* tm = nullptr;
        if (needs.tm) {
            if (s.staticObjects)
                f.tmCaches.push_back(TMCache::Static(node));
            else if (s.subframePlacement)
                f.tmCaches.push_back(TMCache::AtTime(node, s.tEnd));
            else
                f.tmCaches.push_back(TMCache::OverRange(node, s.tStart, s.tEnd + 1));
            tm = f.tmCaches.back().get();
        }
        f.tms.Append(1, &tm);
        MeshCache* mesh = nullptr;
        if (needs.mesh) {
            if (s.staticSurface)
                f.meshCaches.push_back(MeshCache::Static(node, needs.normals));
            else if (s.subframeGeometry)
                f.meshCaches.push_back(MeshCache::AtTime(node, s.tEnd, needs.normals));
            else
                f.meshCaches.push_back(MeshCache::OverRange(node, s.tStart, s.tEnd + 1, needs.normals));
            mesh = f.meshCaches.back().get();
            if (s.staticSurface && needs.tm && s.staticObjects) {
                Matrix3 at0;
                tm->GetTM(0, at0);
                mesh->TransformToWorld(at0);
            }
        }
        f.meshes.Append(1, &mesh);
    }
    if (!needs.tree) return;
    if (s.staticObjects && s.staticSurface)
        f.tree = BSCacheTree::Static(f.meshes, f.tms, s.options);
    else if (s.subframeGeometry && !s.staticSurface)
        f.tree = BSCacheTree::AtTime(f.meshes, f.tms, s.tEnd, s.staticSurface, s.staticObjects, s.options);
    else
        f.tree = BSCacheTree::OverRange(f.meshes, f.tms, s.tStart, s.tEnd + 1, s.staticSurface, s.staticObjects,
                                        s.options);
}

void ClearCaches(Frame& f) {
    f.tree.reset();
    for (auto& m : f.meshCaches) m->Clear();
    for (auto& t : f.tmCaches) t->Clear();
    f.meshCaches.clear();
    f.tmCaches.clear();
    f.meshes.ZeroCount();
    f.tms.ZeroCount();
}

// The step of Point Speed and Vertex Speed: a third of the step, at least a tick.
TimeValue SpeedStep(const Frame& f) { return std::max<TimeValue>(1, (f.tEnd + 1 - f.tStart) / 3); }

// ---- threads ----

// The Types whose per-particle body only reads: the caches, the trees, the
// meshes and the inputs. Not the random points (their draws stay in particle
// order), the material samples (a material shades through one context and
// prepares its maps as it goes), the mapping gradient (a mesh without map
// values ends its loop with a global value) or the vertex normal (the mesh's
// faces around a vertex are gathered on demand).
bool ReadsOnly(int type) {
    switch (type) {
        case kGeomRandomSurfacePoint: case kGeomRandomVolumePoint:
        case kGeomPointColor: case kGeomPointColor3D: case kGeomPointColorGradient:
        case kGeomPointColorGradient3D: case kGeomPointSelfIllumination: case kGeomPointOpacity:
        case kGeomPointMappingGradient: case kGeomVertexNormal:
            return false;
        default:
            return type >= 0 && type < kGeomTypeCount;
    }
}

// Distinct ticks a loop over threads may read at: every cache keeps that
// many without pushing one out (its list of other times holds 32, and a
// transform cache also lists a copy of each slot it fills).
constexpr size_t kThreadTicks = 16;

// Whether the Type's loop over particles may run over the worker threads,
// having filled everything it will read: each object's transform, mesh
// (with the box and normals the Type reads) and mesh tree at every tick a
// particle asks for (and a third of the step before, for the speeds). A
// small container, a thread limit of 1, too many ticks, or a mesh cache that
// follows a modifier (it keeps two meshes and swaps them as the ticks
// alternate) keep the loop on the calling thread, exactly as before.
bool PrepareThreads(int type, Frame& f) {
    if (!ReadsOnly(type) || size_t(f.count) < zava::kParallelGrain || zava::ThreadLimit() < 2) return false;
    std::vector<TimeValue> ticks;
    auto add = [&ticks](TimeValue t) {
        if (std::find(ticks.begin(), ticks.end(), t) == ticks.end()) ticks.push_back(t);
        return ticks.size() <= kThreadTicks;
    };
    if (f.TimesGlobal()) {
        add(f.Tick(0));
    } else {
        TimeValue last = f.times(0).Tick();
        add(last);
        for (int i = 0; i < f.count; ++i) {
            if (f.mask && !f.mask[i]) continue;
            const TimeValue t = f.times(i).Tick();
            if (t == last) continue;
            last = t;
            if (!add(t)) return false;
        }
    }
    if (type == kGeomPointSpeed || type == kGeomVertexSpeed) {
        const TimeValue dt = SpeedStep(f);
        for (size_t k = 0, n = ticks.size(); k < n; ++k)
            if (!add(ticks[k] - dt)) return false;
    }
    for (const auto& meshes : f.meshCaches)
        if (meshes->IsModifierMode() && ticks.size() > 1) return false;
    const bool normals = type == kGeomPointNormal || type == kGeomClosestPointByNormal;
    for (TimeValue t : ticks) {
        for (int k = 0; k < f.objects; ++k) {
            if (f.tms.Count() > k && f.tms[k]) f.TM(k, t);
            Mesh* mesh = nullptr;
            f.MeshAt(k, t, mesh);
            if (mesh) {
                mesh->getBoundingBox();
                if (normals && mesh->getNumFaces() > 0) mesh->getFaceNormal(0);
                if (normals && mesh->getNumVerts() > 0) mesh->getRVert(0);
            }
            const BSTree* tree = nullptr;
            if (f.tree) f.tree->GetObjectBSTree(k, t, tree);
        }
    }
    return true;
}

// ---- the properties ----

void CheckObjectIndex(const Frame& f, int object) {
    if (!f.InRange(object)) HostAssert(kSourceName, 1101);
}

// Object i's mesh tree at t and the point in that tree's space.
bool TreeSpace(Frame& f, int k, const Point3& p, TimeValue t, const BSTree*& meshTree, Point3& local, bool& world) {
    meshTree = nullptr;
    world = f.tree->GetObjectBSTree(k, t, meshTree);
    if (!meshTree) return false;
    local = world ? p : p * f.InverseTM(k, t);
    return true;
}

void ClosestObjects(Frame& f, IObject* output, bool single, bool byVertex) {
    ValueOut<int> out = ValueWriter<int>(output, kIntChannelWord);
    if (!out.Ready() || !f.hasPositions) return;
    if (f.objects == 1) {
        // One object is the closest wherever the particle is.
        out.Global(0);
        return;
    }
    Walk(f, single, out, [&](int i, TimeValue t, int& v) {
        v = byVertex ? f.tree->ClosestObjectByVertex(f.positions(i), t)
                     : f.tree->ClosestObjectBySurface(f.positions(i), t);
        // -1 says that no object has a surface (or vertex) then: an answer,
        // written as it is, not a broken invariant.
        if (v != -1 && !f.InRange(v)) HostAssert(kSourceName, 1102);
        return Step::kWrite;
    });
}

// The corners and corner normals of a face in world space.
bool WorldFace(Frame& f, int k, int face, TimeValue t, NormalSearchFace& out) {
    Mesh* mesh = nullptr;
    const bool world = f.MeshAt(k, t, mesh);
    if (!mesh || face < 0 || face >= mesh->getNumFaces()) return false;
    const Face& fc = mesh->faces[size_t(face)];
    const Matrix3 tm = world ? Matrix3() : f.TM(k, t);
    for (int c = 0; c < 3; ++c) {
        out.corner[c] = mesh->verts[fc.v[c]];
        out.normal[c] = GetFaceCornerRenderNormal(*mesh, face, c);
        if (!world) {
            out.corner[c] = out.corner[c] * tm;
            out.normal[c] = VectorTransform(tm, out.normal[c]);
        }
    }
    return true;
}

void ClosestPoints(Frame& f, IObject* output, bool single, bool byNormal) {
    PairOut out = PairWriter(output);
    if (!out.Ready() || !f.hasPositions) return;
    Walk(f, single, out, [&](int i, TimeValue t, PairValue& v) {
        const Point3 p = f.positions(i);
        int object = 0, face = -1;
        float u = 0.0f, w = 0.0f, distance = 0.0f;
        if (!f.hasIndices) {
            ObjectSurfaceHit hit;
            // No object with a face: nothing is found, so nothing is written.
            if (!f.tree->ClosestPointBySurface(p, t, hit)) return Step::kSkip;
            CheckObjectIndex(f, hit.object);
            if (hit.face < 0) HostAssert(kSourceName, 1103);
            object = hit.object, face = hit.face, u = hit.pair.x, w = hit.pair.y, distance = hit.distance;
        } else {
            object = f.indices(i);
            if (!f.InRange(object)) return Step::kStop;
            const BSTree* meshTree = nullptr;
            Point3 local;
            bool world = false;
            if (!TreeSpace(f, object, p, t, meshTree, local, world)) return Step::kStop;
            BSTreeSurfaceHit hit;
            if (!meshTree->ClosestPoint(local, kNoDistanceLimit, hit)) return Step::kSkip;
            face = hit.face, u = hit.pair.x, w = hit.pair.y, distance = hit.distance;
        }
        if (byNormal) {
            NormalSearchFace corners;
            if (!WorldFace(f, object, face, t, corners)) {
                HostAssert(kSourceName, 1104);
                return Step::kStop;
            }
            float nu = u, nv = w, size = distance;
            if (ClosestPointByNormal(corners, p, nu, nv, size)) u = nu, w = nv;
        }
        v.index = CompoundIndexFromFaceObjectIndex(face, object);
        v.vector = Point3(u, w, 0.0f);
        return Step::kWrite;
    });
}

void ClosestDistances(Frame& f, IObject* output, bool single) {
    ValueOut<float> out = ValueWriter<float>(output, kFloatChannelWord);
    if (!out.Ready() || !f.hasPositions) return;
    Walk(f, single, out, [&](int i, TimeValue t, float& v) {
        const Point3 p = f.positions(i);
        if (!f.hasIndices) {
            ObjectSurfaceHit hit;
            if (!f.tree->ClosestPointBySurface(p, t, hit)) return Step::kSkip;
            CheckObjectIndex(f, hit.object);
            // The object tree answers the world distance to the world point.
            v = hit.distance;
            return Step::kWrite;
        }
        const int object = f.indices(i);
        if (!f.InRange(object)) return Step::kSkip;
        const BSTree* meshTree = nullptr;
        Point3 local;
        bool world = false;
        if (!TreeSpace(f, object, p, t, meshTree, local, world)) return Step::kSkip;
        BSTreeSurfaceHit hit;
        if (!meshTree->ClosestPoint(local, kNoDistanceLimit, hit)) return Step::kSkip;
        v = world ? hit.distance : (p - hit.point * f.TM(object, t)).Length();
        return Step::kWrite;
    });
}

void ClosestVertices(Frame& f, IObject* output, bool single) {
    ValueOut<int> out = ValueWriter<int>(output, kIntChannelWord);
    if (!out.Ready() || !f.hasPositions) return;
    Walk(f, single, out, [&](int i, TimeValue t, int& v) {
        const Point3 p = f.positions(i);
        if (!f.hasIndices) {
            ObjectVertexHit hit;
            f.tree->ClosestVertex(p, t, hit);  // -1 and -1 when nothing is found
            if (hit.object >= 0) {
                CheckObjectIndex(f, hit.object);
                if (hit.vertex < 0) HostAssert(kSourceName, 1105);
            }
            v = CompoundIndexFromFaceObjectIndex(hit.vertex, hit.object);
            return Step::kWrite;
        }
        const int object = f.indices(i);
        if (!f.InRange(object)) return Step::kStop;
        const BSTree* meshTree = nullptr;
        Point3 local;
        bool world = false;
        if (!TreeSpace(f, object, p, t, meshTree, local, world)) return Step::kStop;
        BSTreeVertexHit hit;
        if (!meshTree->ClosestVertex(local, kNoDistanceLimit, hit)) return Step::kSkip;
        v = CompoundIndexFromFaceObjectIndex(hit.vertex, object);
        return Step::kWrite;
    });
}

void Collisions(Frame& f, IObject* output, bool single) {
    ComplexOut out = ComplexWriter(output);
    if (!out.Ready() || !f.hasPositions || !f.hasSpeeds || !f.hasOwnTimes) return;
    Walk(f, single, out, [&](int i, TimeValue t, ComplexValue& v) {
        int first = 0, last = f.objects - 1;
        if (f.hasIndices) {
            first = last = f.indices(i);
            if (!f.InRange(first)) return Step::kSkip;
        }
        const Point3 position = f.positions(i), speed = f.speeds(i);
        bool found = false;
        int bestObject = -1, bestFace = -1;
        float bestDistance = 0.0f;
        Point3 bestPoint;
        for (int k = first; k <= last; ++k) {
            Mesh* mesh = nullptr;
            const bool world = f.MeshAt(k, t, mesh);
            if (!mesh) continue;
            Point3 direction = speed, origin = position;
            Matrix3 tm;
            if (!world) {
                const Matrix3 inverse = f.InverseTM(k, t);
                direction = VectorTransform(inverse, speed);
                origin = position * inverse;
                tm = f.TM(k, t);
            }
            const float length = direction.Length();
            if (length <= 0.0f) continue;
            Ray ray;
            ray.p = origin;
            ray.dir = direction / length;
            float at = 0.0f;
            Point3 normal, bary;
            DWORD face = 0;
            if (!mesh->IntersectRay(ray, at, normal, face, bary)) continue;
            if (int(face) >= mesh->getNumFaces()) {
                HostAssert(kSourceName, 1106);
                continue;
            }
            const Face& fc = mesh->faces[face];
            Point3 hit = mesh->verts[fc.v[0]] * bary.x + mesh->verts[fc.v[1]] * bary.y + mesh->verts[fc.v[2]] * bary.z;
            if (!world) hit = hit * tm;
            const float distance = world ? at : (position - hit).Length();
            if (!found || distance < bestDistance) {
                found = true;
                bestObject = k, bestFace = int(face), bestDistance = distance, bestPoint = hit;
            }
        }
        if (!found) {
            v.index = -1;
            v.vector = Point3(0.0f, 0.0f, 0.0f);
            v.time = PreciseTimeValue(0);
            return Step::kWrite;
        }
        // The offset is a world distance over the world speed, so a scaled
        // object's time agrees with its world hit point.
        v.time = f.ownTimes(i) + PreciseTimeValue(bestDistance / speed.Length());
        v.index = CompoundIndexFromFaceObjectIndex(bestFace, bestObject);
        v.vector = bestPoint;
        return Step::kWrite;
    });
}

// Types 6 and 7: the face a P4 location names.
template <class V, class Value>
void FaceProperty(Frame& f, ValueOut<V>& out, bool single, Value&& value) {
    if (!out.Ready() || !f.hasP4) return;
    Walk(f, single, out, [&](int i, TimeValue t, V& v) {
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(f.p4Index(i), face, object);
        if (!f.InRange(object) || face < 0) return Step::kStop;
        Mesh* mesh = nullptr;
        const bool world = f.MeshAt(object, t, mesh);
        // A listed object whose state is no mesh at t gives no value.
        if (!mesh) return Step::kSkip;
        if (face >= mesh->getNumFaces()) return Step::kStop;
        value(*mesh, world, object, face, t, v);
        return Step::kWrite;
    });
}

// Types 9 to 13: a measure of object I3 (or object 0).
template <class V, class Value>
void ObjectMeasure(Frame& f, ValueOut<V>& out, bool single, Value&& value) {
    if (!out.Ready()) return;
    // A measure depends only on the object and the tick, and costs the whole
    // mesh: each (object, tick) is measured once in the call. Each range of
    // a walk over threads keeps its own list (the walk copies the body), and
    // the measure of a pair is the same whoever computes it.
    struct Measured {
        int object;
        TimeValue t;
        bool has;  // false: no mesh there, no value
        V v;
    };
    std::vector<Measured> measured;
    Walk(f, single, out, [&f, &value, measured](int i, TimeValue t, V& v) mutable {
        const int object = f.hasIndices ? f.indices(i) : 0;
        if (!f.InRange(object)) return Step::kSkip;
        for (const Measured& m : measured)
            if (m.object == object && m.t == t) {
                if (!m.has) return Step::kSkip;
                v = m.v;
                return Step::kWrite;
            }
        Mesh* mesh = nullptr;
        const bool world = f.MeshAt(object, t, mesh);
        if (mesh) value(*mesh, world, object, t, v);
        measured.push_back(Measured{object, t, mesh != nullptr, mesh ? v : V{}});
        return mesh ? Step::kWrite : Step::kSkip;
    });
}

Point3 ScaleAt(Frame& f, int object, TimeValue t) {
    AffineParts parts;
    decomp_affine(f.TM(object, t), &parts);
    return parts.k;
}


// ---- surface locations and vertices (Types 21 to 35 that need no material) ----

// The location's object, face and mesh at t; false (no value) for a bad
// location, a missing mesh or a face at or beyond the face count.
struct LocatedFace {
    int object = -1, face = -1;
    Mesh* mesh = nullptr;
    bool world = false;
};
bool LocateFace(Frame& f, int compound, TimeValue t, LocatedFace& at) {
    FaceObjectIndexFromCompoundIndex(compound, at.face, at.object);
    if (!f.InRange(at.object) || at.face < 0) return false;
    at.world = f.MeshAt(at.object, t, at.mesh);
    return at.mesh && at.face < at.mesh->getNumFaces();
}

// The mesh (and, on demand, the transform) of the object and tick asked for
// last: consecutive particles on one object at one tick, the common case,
// fetch them once instead of once each. Only the latest fetch is kept, which
// the caches keep alive.
struct MeshAtTick {
    int object = -1;
    TimeValue t = 0;
    Mesh* mesh = nullptr;
    bool world = false;
    bool hasTM = false;
    Matrix3 tm;

    bool Locate(const Frame& f, int compound, TimeValue tick, LocatedFace& at) {
        FaceObjectIndexFromCompoundIndex(compound, at.face, at.object);
        if (!f.InRange(at.object) || at.face < 0) return false;
        if (at.object != object || tick != t || object < 0) {
            object = at.object;
            t = tick;
            hasTM = false;
            world = f.MeshAt(object, t, mesh);
        }
        at.mesh = mesh;
        at.world = world;
        return mesh && at.face < mesh->getNumFaces();
    }
    const Matrix3& TM(const Frame& f) {
        if (!hasTM) tm = f.TM(object, t), hasTM = true;
        return tm;
    }
};
bool LocateVertex(Frame& f, int compound, TimeValue t, LocatedFace& at) {
    FaceObjectIndexFromCompoundIndex(compound, at.face, at.object);
    if (!f.InRange(at.object) || at.face < 0) return false;
    at.world = f.MeshAt(at.object, t, at.mesh);
    return at.mesh && at.face < at.mesh->getNumVerts();
}

// The point of a location on a face in the mesh's space: the corners
// interpolated by the pair, moved along the face's unit normal by its third
// value.
Point3 PointOnFace(const Mesh& m, int face, const Point3& pair) {
    const Face& fc = m.faces[size_t(face)];
    Point3 v = m.verts[fc.v[0]] * (1.0f - pair.x - pair.y) + m.verts[fc.v[1]] * pair.x + m.verts[fc.v[2]] * pair.y;
    if (pair.z != 0.0f) v += m.FaceNormal(face, true) * pair.z;
    return v;
}

// Point Position for particles [begin, end), written straight into the
// output. The property places particles every step, over whole containers,
// so its loop keeps what the walk would look up per particle in locals: the
// input arrays, and the mesh's faces and corners for the run of particles on
// one object at one tick (fetched again, with the transform, only when the
// object or the tick changes). The loop is made for each mix of filter,
// per-particle times and strided (global) inputs, so the common case (no
// filter, one tick, per-particle locations) carries no test it does not
// need; the point is PointOnFace's arithmetic in every one of them.
template <bool kMask, bool kTimes, bool kStrided>
void PointPositionsOf(const Frame& f, Point3* out, size_t begin, size_t end) {
    const bool* mask = f.mask;
    const int* compounds = f.p4Index.data;
    const Point3* pairs = f.p4Pair.data;
    const size_t compoundStride = kStrided ? f.p4Index.stride : 1;
    const size_t pairStride = kStrided ? f.p4Pair.stride : 1;
    const int objects = f.objects;
    const TimeValue one = f.Tick(0);  // every particle's tick when the times are global
    int object = -1;
    TimeValue tick = one;
    Mesh* mesh = nullptr;
    const Face* faces = nullptr;
    const Point3* verts = nullptr;
    int faceCount = 0;
    bool world = false, hasTM = false;
    Matrix3 tm;
    for (size_t i = begin; i < end; ++i) {
        if (kMask && !mask[i]) continue;
        int face = -1, k = -1;
        FaceObjectIndexFromCompoundIndex(compounds[i * compoundStride], face, k);
        if (face < 0 || k < 0 || k >= objects) continue;
        const TimeValue t = kTimes ? f.times(int(i)).Tick() : one;
        if (k != object || t != tick) {
            object = k, tick = t, hasTM = false;
            world = f.MeshAt(object, tick, mesh);
            faces = mesh ? mesh->faces.data() : nullptr;
            verts = mesh ? mesh->verts.data() : nullptr;
            faceCount = mesh ? mesh->getNumFaces() : 0;
        }
        // No mesh then, or a face beyond it: no value.
        if (face >= faceCount) continue;
        const Point3 pair = pairs[i * pairStride];
        const Face& fc = faces[face];
        Point3 v = verts[fc.v[0]] * (1.0f - pair.x - pair.y) + verts[fc.v[1]] * pair.x + verts[fc.v[2]] * pair.y;
        if (pair.z != 0.0f) [[unlikely]]
            v += mesh->FaceNormal(face, true) * pair.z;
        if (!world) {
            if (!hasTM) tm = f.TM(object, tick), hasTM = true;
            v = v * tm;
        }
        out[i] = v;
    }
}

void PointPositions(const Frame& f, Point3* out, size_t begin, size_t end) {
    const bool strided = f.p4Index.stride != 1 || f.p4Pair.stride != 1;
    const bool times = f.hasTimes && !f.times.global;
    using Loop = void (*)(const Frame&, Point3*, size_t, size_t);
    static constexpr Loop kLoops[8] = {
        PointPositionsOf<false, false, false>, PointPositionsOf<false, false, true>,
        PointPositionsOf<false, true, false>,  PointPositionsOf<false, true, true>,
        PointPositionsOf<true, false, false>,  PointPositionsOf<true, false, true>,
        PointPositionsOf<true, true, false>,   PointPositionsOf<true, true, true>};
    kLoops[(f.mask ? 4 : 0) + (times ? 2 : 0) + (strided ? 1 : 0)](f, out, begin, end);
}

void SurfaceProperty(int type, Frame& f, IObject* output) {
    if (!f.hasP4) return;
    const bool single = f.p4Index.global && f.p4Pair.global && f.TimesGlobal();
    if (type == kGeomPointMaterialIndex) {
        ValueOut<int> out = ValueWriter<int>(output, kIntChannelWord);
        Walk(f, f.p4Index.global && f.TimesGlobal(), out, [&](int i, TimeValue t, int& v) {
            LocatedFace at;
            if (!LocateFace(f, f.p4Index(i), t, at)) return Step::kSkip;
            v = int(at.mesh->getFaceMtlIndex(at.face));
            return Step::kWrite;
        });
        return;
    }
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    MeshAtTick last;
    if (type == kGeomPointNormal) {
        Walk(f, single, out, [&f, last = MeshAtTick()](int i, TimeValue t, Point3& v) mutable {
            LocatedFace at;
            if (!last.Locate(f, f.p4Index(i), t, at)) return Step::kSkip;
            const Point3 pair = f.p4Pair(i);
            v = GetFaceCornerRenderNormal(*at.mesh, at.face, 0) * (1.0f - pair.x - pair.y) +
                GetFaceCornerRenderNormal(*at.mesh, at.face, 1) * pair.x +
                GetFaceCornerRenderNormal(*at.mesh, at.face, 2) * pair.y;
            if (!at.world) v = VectorTransform(last.TM(f), v);
            return Step::kWrite;
        });
        return;
    }
    if (!single) {
        if (!out.Ready() || !out.Open(f.count)) return;
        Point3* points = out.values.data();
        if (f.threads)
            zava::ParallelFor(size_t(f.count), [&](size_t begin, size_t end) { PointPositions(f, points, begin, end); });
        else
            PointPositions(f, points, 0, size_t(f.count));
        return;
    }
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        LocatedFace at;
        if (!last.Locate(f, f.p4Index(i), t, at)) return Step::kSkip;
        v = PointOnFace(*at.mesh, at.face, f.p4Pair(i));
        if (!at.world) v = v * last.TM(f);
        return Step::kWrite;
    });
}

// The faces around every vertex of a mesh, each with the corner on the
// vertex: the lists GetVertexFaces gives, for all vertices in one pass over
// the faces and in the same order (faces in index order, a face once, with
// its first corner on the vertex).
class VertexFaceLists {
public:
    struct Corner {
        int face, corner;
    };
    explicit VertexFaceLists(const Mesh& mesh) {
        const int verts = mesh.getNumVerts(), faces = mesh.getNumFaces();
        std::vector<int> counts(size_t(verts) + 1, 0);
        auto each = [&](auto&& take) {
            for (int f = 0; f < faces; ++f) {
                const Face& fc = mesh.faces[size_t(f)];
                for (int c = 0; c < 3; ++c) {
                    const int v = int(fc.v[c]);
                    if (v < 0 || v >= verts) continue;
                    // A face naming the vertex at an earlier corner is listed once.
                    bool earlier = false;
                    for (int k = 0; k < c; ++k) earlier = earlier || int(fc.v[k]) == v;
                    if (!earlier) take(v, f, c);
                }
            }
        };
        each([&](int v, int, int) { ++counts[size_t(v) + 1]; });
        for (int v = 0; v < verts; ++v) counts[size_t(v) + 1] += counts[size_t(v)];
        start_ = counts;
        corners_.resize(size_t(counts[size_t(verts)]));
        each([&](int v, int f, int c) { corners_[size_t(counts[size_t(v)]++)] = Corner{f, c}; });
    }
    // Empty for a vertex outside the mesh or used by no face.
    std::span<const Corner> Of(int vertex) const {
        if (vertex < 0 || size_t(vertex) + 1 >= start_.size()) return {};
        return std::span<const Corner>(corners_).subspan(size_t(start_[size_t(vertex)]),
                                                         size_t(start_[size_t(vertex) + 1] - start_[size_t(vertex)]));
    }

private:
    std::vector<int> start_;
    std::vector<Corner> corners_;
};

void VertexProperty(int type, Frame& f, IObject* output) {
    if (!f.hasIndices) return;
    const bool single = f.indices.global && f.TimesGlobal();
    if (type == kGeomVertexSelection) {
        ValueOut<bool> out = ValueWriter<bool>(output, kBoolChannelWord);
        Walk(f, single, out, [&](int i, TimeValue t, bool& v) {
            LocatedFace at;
            if (!LocateVertex(f, f.indices(i), t, at)) return Step::kSkip;
            v = at.face < at.mesh->vertSel.GetSize() && at.mesh->vertSel[at.face];
            return Step::kWrite;
        });
        return;
    }
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    // Vertex Normal: the faces around each vertex of a mesh, gathered once
    // per object and tick in the call (a mesh of an object may differ from
    // tick to tick) instead of a scan of every face per particle.
    std::vector<std::pair<std::pair<int, TimeValue>, VertexFaceLists>> lists;
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        LocatedFace at;
        if (!LocateVertex(f, f.indices(i), t, at)) return Step::kSkip;
        const int vertex = at.face;
        if (type == kGeomVertexPosition) {
            v = at.mesh->verts[size_t(vertex)];
            if (!at.world) v = v * f.TM(at.object, t);
            return Step::kWrite;
        }
        const std::pair<int, TimeValue> key(at.object, t);
        const VertexFaceLists* around = nullptr;
        for (const auto& [k, l] : lists)
            if (k == key) around = &l;
        if (!around) {
            lists.emplace_back(key, VertexFaceLists(*at.mesh));
            around = &lists.back().second;
        }
        // The face normals around the vertex, each weighed by the angle the
        // vertex's corner makes.
        const std::span<const VertexFaceLists::Corner> corners = around->Of(vertex);
        if (corners.empty()) return Step::kSkip;
        float total = 0.0f;
        for (const auto& c : corners) total += GetFaceCornerAngle(*at.mesh, c.face, c.corner);
        v = Point3(0.0f, 0.0f, 0.0f);
        if (total > 0.0f)
            for (const auto& c : corners)
                v += at.mesh->getFaceNormal(c.face) * (GetFaceCornerAngle(*at.mesh, c.face, c.corner) / total);
        if (!at.world) v = VectorTransform(f.TM(at.object, t), v);
        return Step::kWrite;
    });
}



// The point of a location on a face, in world space at t.
Point3 LocationPoint(Frame& f, const Mesh& mesh, bool world, int object, int face, const Point3& pair, TimeValue t) {
    const Face& fc = mesh.faces[size_t(face)];
    const Point3 p = mesh.verts[fc.v[0]] * (1.0f - pair.x - pair.y) + mesh.verts[fc.v[1]] * pair.x +
                     mesh.verts[fc.v[2]] * pair.y;
    return world ? p : p * f.TM(object, t);
}

// Types 19, 25 and 26: mapping, soft selection and speed at a surface location.
void SurfaceData(int type, Frame& f, IObject* output) {
    if (!f.hasP4) return;
    const bool single = f.p4Index.global && f.p4Pair.global && f.TimesGlobal();
    if (type == kGeomPointSoftSelection) {
        ValueOut<float> out = ValueWriter<float>(output, kFloatChannelWord);
        Walk(f, single, out, [&](int i, TimeValue t, float& v) {
            int face = -1, object = -1;
            FaceObjectIndexFromCompoundIndex(f.p4Index(i), face, object);
            if (!f.InRange(object) || face < 0) return Step::kSkip;
            Mesh* mesh = nullptr;
            f.MeshAt(object, t, mesh);
            // No weights, or a face beyond the mesh, ends the walk.
            const float* weights = mesh && mesh->vDataSupport(0) ? mesh->vertexFloat(0) : nullptr;
            if (!weights || face >= mesh->getNumFaces()) return Step::kStop;
            const Face& fc = mesh->faces[size_t(face)];
            const Point3 pair = f.p4Pair(i);
            v = weights[fc.v[0]] * (1.0f - pair.x - pair.y) + weights[fc.v[1]] * pair.x + weights[fc.v[2]] * pair.y;
            return Step::kWrite;
        });
        return;
    }
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (type == kGeomPointMapping) {
        Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
            LocatedFace at;
            if (!LocateFace(f, f.p4Index(i), t, at)) return Step::kSkip;
            const Mesh& m = *at.mesh;
            const int channel = f.mapChannel;
            if (!Mesh::IsValidMapChannel(channel) || !m.mapSupport(channel) || !m.mapFaces(channel) ||
                m.getNumMapVerts(channel) <= 0)
                return Step::kSkip;
            const TVFace& tf = m.mapFaces(channel)[at.face];
            const int count = m.getNumMapVerts(channel);
            for (int k = 0; k < 3; ++k)
                if (int(tf.t[k]) >= count) return Step::kSkip;
            const UVVert* tv = m.mapVerts(channel);
            const Point3 pair = f.p4Pair(i);
            v = tv[tf.t[0]] * (1.0f - pair.x - pair.y) + tv[tf.t[1]] * pair.x + tv[tf.t[2]] * pair.y;
            return Step::kWrite;
        });
        return;
    }
    // Point Speed: the location's point at t - dt and at t.
    const TimeValue dt = SpeedStep(f);
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(f.p4Index(i), face, object);
        if (!f.InRange(object) || face < 0) return Step::kSkip;
        Mesh *before = nullptr, *now = nullptr;
        const bool worldBefore = f.MeshAt(object, t - dt, before);
        const bool worldNow = f.MeshAt(object, t, now);
        if (!before || !now || face >= before->getNumFaces() || before->getNumFaces() != now->getNumFaces() ||
            before->getNumVerts() != now->getNumVerts())
            return Step::kStop;
        const Point3 pair = f.p4Pair(i);
        const Point3 p0 = LocationPoint(f, *before, worldBefore, object, face, pair, t - dt);
        const Point3 p1 = LocationPoint(f, *now, worldNow, object, face, pair, t);
        v = (p1 - p0) / float(dt);
        return Step::kWrite;
    });
}

// Types 29, 30, 32 and 35: per-vertex colours, illumination, alpha and speed.
void VertexData(int type, Frame& f, IObject* output) {
    if (!f.hasIndices) return;
    const bool single = f.indices.global && f.TimesGlobal();
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    const TimeValue dt = SpeedStep(f);
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        int vertex = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(f.indices(i), vertex, object);
        if (!f.InRange(object) || vertex < 0) return Step::kSkip;
        Mesh* mesh = nullptr;
        const bool world = f.MeshAt(object, t, mesh);
        if (type == kGeomVertexSpeed) {
            Mesh* before = nullptr;
            const bool worldBefore = f.MeshAt(object, t - dt, before);
            if (!mesh || !before || vertex >= mesh->getNumVerts() || vertex >= before->getNumVerts())
                return Step::kStop;
            Point3 p1 = mesh->verts[size_t(vertex)], p0 = before->verts[size_t(vertex)];
            if (!world) p1 = p1 * f.TM(object, t);
            if (!worldBefore) p0 = p0 * f.TM(object, t - dt);
            v = (p1 - p0) / float(dt);
            return Step::kWrite;
        }
        if (type == kGeomVertexColor) {
            if (!mesh || !mesh->mapSupport(0) || vertex >= mesh->getNumMapVerts(0)) return Step::kSkip;
            v = mesh->mapVerts(0)[vertex];
            return Step::kWrite;
        }
        // Illumination (-1) and alpha (-2): a vertex beyond the mesh or a
        // missing channel ends the walk; one beyond the channel's map
        // vertices gives that particle no value.
        const int channel = type == kGeomVertexIllum ? -1 : -2;
        if (!mesh || vertex >= mesh->getNumVerts() || !mesh->mapSupport(channel) || mesh->getNumMapVerts(channel) <= 0)
            return Step::kStop;
        if (vertex >= mesh->getNumMapVerts(channel)) return Step::kSkip;
        v = mesh->mapVerts(channel)[vertex];
        return Step::kWrite;
    });
}


// Type 20: the gradient over the face of the mapping coordinates, combined
// with the UVW mask. Every particle that passes gets a value, (0, 0, 0) when
// a check fails; a mesh whose channel is supported but empty (or a mesh
// without faces or vertices) sets the global value (0, 0, 0) and ends.
void MappingGradient(Frame& f, IObject* output) {
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (!out.Ready() || !f.hasP4) return;
    const Point3 zero(0.0f, 0.0f, 0.0f);
    const int channel = f.mapChannel;
    enum Result { kValue, kZero, kEmpty };
    // Per particle the corners stay as the mesh holds them; once for all
    // (single) they are carried to world space.
    auto gradient = [&](int i, TimeValue t, bool toWorld, Point3& v) {
        LocatedFace at;
        if (!LocateFace(f, f.p4Index(i), t, at)) return kZero;
        const Mesh& m = *at.mesh;
        if (!Mesh::IsValidMapChannel(channel) || !m.mapSupport(channel)) return kZero;
        if (!m.mapFaces(channel) || m.getNumMapVerts(channel) <= 0 || m.getNumFaces() == 0 || m.getNumVerts() == 0)
            return kEmpty;
        const TVFace& tf = m.mapFaces(channel)[at.face];
        for (int k = 0; k < 3; ++k)
            if (int(tf.t[k]) >= m.getNumMapVerts(channel)) return kZero;
        const Face& fc = m.faces[size_t(at.face)];
        Point3 c[3] = {m.verts[fc.v[0]], m.verts[fc.v[1]], m.verts[fc.v[2]]};
        if (toWorld && !at.world) {
            const Matrix3 tm = f.TM(at.object, t);
            for (Point3& p : c) p = p * tm;
        }
        const Point3 e1 = c[1] - c[0], e2 = c[2] - c[0];
        const float b = e2 % e2, cc = e1 % e1, d = e1 % e2, det = b * cc - d * d;
        if (det == 0.0f) return kZero;
        const UVVert* tv = m.mapVerts(channel);
        const Point3 d1 = tv[tf.t[1]] - tv[tf.t[0]], d2 = tv[tf.t[2]] - tv[tf.t[0]];
        const Point3 mask = f.hasMasks ? f.masks(i) : Point3(1.0f, 1.0f, 1.0f);
        float a1 = 0.0f, a2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            a1 += mask[k] * (d1[k] * b - d2[k] * d) / det;
            a2 += mask[k] * (d2[k] * cc - d1[k] * d) / det;
        }
        v = e1 * a1 + e2 * a2;
        return kValue;
    };
    const bool single = f.p4Index.global && (!f.hasMasks || f.masks.global) && f.TimesGlobal();
    Point3 v;
    if (single) {
        const Result r = gradient(0, f.Tick(0), true, v);
        if (r == kValue) out.Global(v);
        else if (r == kEmpty) out.Global(zero);
        return;
    }
    if (!out.Open(f.count)) return;
    for (int i = 0; i < f.count; ++i) {
        if (f.mask && !f.mask[i]) continue;
        const Result r = gradient(i, f.Tick(i), false, v);
        if (r == kEmpty) {
            out.Global(zero);
            return;
        }
        out.At(i, r == kValue ? v : zero);
    }
}

// Type 27: always per particle, in particle order, drawing from the
// container's generator. An object without a mesh or a face gives the
// particle nothing and draws nothing more for it; a face draw of exactly 1
// (not reachable with this generator) would be held to the last face.
void RandomSurfacePoints(Frame& f, IObject* output) {
    PairOut out = PairWriter(output);
    RandGenerator& random = *f.random;
    Walk(f, false, out, [&](int i, TimeValue t, PairValue& v) {
        const int object = f.hasIndices ? f.indices(i) : int(random.Rand01() * float(f.objects));
        if (!f.InRange(object)) return Step::kSkip;
        Mesh* mesh = nullptr;
        f.MeshAt(object, t, mesh);
        if (!mesh || mesh->getNumFaces() == 0) return Step::kSkip;
        const int face = std::min(int(random.Rand01() * float(mesh->getNumFaces())), mesh->getNumFaces() - 1);
        float r1 = random.Rand01(), r2 = random.Rand01();
        if (r1 + r2 > 1.0f) r1 = 1.0f - r1, r2 = 1.0f - r2;
        v.index = CompoundIndexFromFaceObjectIndex(face, object);
        v.vector = Point3(r1, r2, 0.0f);
        return Step::kWrite;
    });
}

// Type 28: a point inside object I3 (or any object, -1), from the object tree.
void RandomVolumePoints(Frame& f, IObject* output) {
    PairOut out = PairWriter(output);
    Walk(f, false, out, [&](int i, TimeValue t, PairValue& v) {
        const int object = f.hasIndices ? f.indices(i) : -1;
        if (object < -1 || object >= f.objects) return Step::kSkip;
        Point3 point;
        const int found = f.tree->RandomVolumePoint(point, f.random, t, object, 100);
        if (found < 0) return Step::kSkip;
        v.index = found;
        v.vector = point;
        return Step::kWrite;
    });
}

// ---- material properties (Types 14 to 18 and 23) ----

// The material a sample reads: the node's material, or the sub-material of a
// multi/sub-object one. `faceMaterial` is the face's material index for the
// Types that sample a face, -1 for those that sample a free point (these take
// the hidden Sub-Material_Index - 1 even with Use_Sub-Material off). Null
// when the choice fails.
Mtl* ChooseMaterial(const Frame& f, INode* node, int faceMaterial) {
    Mtl* material = node ? node->GetMtl() : nullptr;
    if (!material) return nullptr;
    const bool multi = material->ClassID() == MULTI_MATERIAL_CLASS_ID;
    const int subs = multi ? material->NumSubMtls() : 0;
    if (f.useSubMaterial && (!multi || f.subMaterial < 0 || f.subMaterial >= subs)) return nullptr;
    if (!multi) return material;
    if (subs <= 0) return nullptr;
    int index = f.subMaterial;
    if (!f.useSubMaterial && faceMaterial >= 0) index = faceMaterial % subs;
    if (index < 0 || index >= subs) return nullptr;
    return material->GetSubMtl(index);
}

// What one material property keeps for its whole computation: one shade
// context set anew for every sample, and the maps prepared so far.
struct MaterialSampler {
    PFObjectMaterialShadeContext sc;
    Tab<PreparedMap> prepared;

    // A sample of the chosen material at a face point (with the located
    // face's node, mesh and transforms) or at a world point.
    void AtFace(Frame& f, const LocatedFace& at, float b0, float b1, TimeValue t) {
        sc.SetFacePoint(f.nodes[size_t(at.object)], at.mesh, f.TM(at.object, t), f.InverseTM(at.object, t), at.face,
                        b0, b1, t, at.world);
    }
    void AtPoint(Frame& f, int object, const Point3& world, TimeValue t) {
        const Matrix3 inverse = f.InverseTM(object, t);
        sc.SetPoint(f.nodes[size_t(object)], f.TM(object, t), inverse, world * inverse, t, false);
    }
    Color Shade(Mtl* material) {
        sc.ResetOutput();
        material->Shade(sc);
        return sc.out.c;
    }
};

Point3 ToPoint(const Color& c) { return Point3(c.r, c.g, c.b); }

// Types 14, 18 and 23: the colour, self-illumination or opacity of the
// material at a surface location. Type 14 and the other two skip a particle
// for every failure.
void MaterialAtLocation(int type, Frame& f, IObject* output) {
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (!f.hasP4) return;
    const bool single = f.p4Index.global && f.p4Pair.global && f.TimesGlobal();
    MaterialSampler sampler;
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        LocatedFace at;
        if (!LocateFace(f, f.p4Index(i), t, at)) return Step::kSkip;
        Mtl* material = ChooseMaterial(f, f.nodes[size_t(at.object)], int(at.mesh->getFaceMtlIndex(at.face)));
        if (!material) return Step::kSkip;
        PrepareMaterialMaps(sampler.prepared, material, t);
        const Point3 pair = f.p4Pair(i);
        sampler.AtFace(f, at, pair.x, pair.y, t);
        if (type == kGeomPointSelfIllumination) {
            sampler.sc.ResetOutput();
            Color c = material->EvalColorStdChannel(sampler.sc, ID_SI);
            c.ClampMinMax();
            v = ToPoint(c);
        } else if (type == kGeomPointOpacity) {
            sampler.Shade(material);
            const Color& tr = sampler.sc.out.t;
            v = Point3(1.0f - tr.r, 1.0f - tr.g, 1.0f - tr.b);
        } else {
            v = ToPoint(sampler.Shade(material));
        }
        return Step::kWrite;
    });
}

// Type 15: the colour of object I3's (or object 0's) material at the
// particle's position; a failed material choice ends the computation.
void MaterialAtPosition(Frame& f, IObject* output) {
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (!f.hasPositions) return;
    const bool single = f.positions.global && f.IndicesGlobal() && f.TimesGlobal();
    MaterialSampler sampler;
    Walk(f, single, out, [&](int i, TimeValue t, Point3& v) {
        const int object = f.hasIndices ? f.indices(i) : 0;
        if (!f.InRange(object)) return Step::kSkip;
        Mtl* material = ChooseMaterial(f, f.nodes[size_t(object)], -1);
        if (!material) return Step::kStop;
        PrepareMaterialMaps(sampler.prepared, material, t);
        sampler.AtPoint(f, object, f.positions(i), t);
        v = ToPoint(sampler.Shade(material));
        return Step::kWrite;
    });
}

// A colour folded to one number by the RGB mask.
float Masked(const Color& c, const Point3& mask) { return mask.x * c.r + mask.y * c.g + mask.z * c.b; }

// Type 16: the colour's gradient along the face under the location, from
// forward and backward differences over two edges scaled to the delta. Always
// per particle; a failed material choice ends the computation.
void ColorGradient(Frame& f, IObject* output) {
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (!f.hasP4) return;
    MaterialSampler sampler;
    const Point3 zero(0.0f, 0.0f, 0.0f);
    Walk(f, false, out, [&](int i, TimeValue t, Point3& v) {
        LocatedFace at;
        if (!LocateFace(f, f.p4Index(i), t, at)) return Step::kSkip;
        const float d = f.hasDeltas ? f.deltas(i) : f.gradientDelta;
        const Face& fc = at.mesh->faces[size_t(at.face)];
        Point3 c[3] = {at.mesh->verts[fc.v[0]], at.mesh->verts[fc.v[1]], at.mesh->verts[fc.v[2]]};
        if (!at.world) {
            const Matrix3 tm = f.TM(at.object, t);
            for (Point3& p : c) p = p * tm;
        }
        Point3 e1 = c[1] - c[0], e2 = c[2] - c[0];
        const float l1 = e1.Length(), l2 = e2.Length();
        // A zero-length edge (coincident corners with different indices) has
        // no direction to differentiate along: like det = 0.
        if (l1 == 0.0f || l2 == 0.0f) {
            v = zero;
            return Step::kWrite;
        }
        const float s1 = d / l1, s2 = d / l2;
        e1 *= s1;
        e2 *= s2;
        const float a11 = e1 % e1, a22 = e2 % e2, a12 = e1 % e2, det = a11 * a22 - a12 * a12;
        if (det == 0.0f || !std::isfinite(det)) {
            v = zero;
            return Step::kWrite;
        }
        Mtl* material = ChooseMaterial(f, f.nodes[size_t(at.object)], int(at.mesh->getFaceMtlIndex(at.face)));
        if (!material) return Step::kStop;
        PrepareMaterialMaps(sampler.prepared, material, t);
        const Point3 pair = f.p4Pair(i);
        const float shifts[5][2] = {{0, 0}, {s1, 0}, {0, s2}, {-s1, 0}, {0, -s2}};
        Color s[5];
        for (int k = 0; k < 5; ++k) {
            sampler.AtFace(f, at, pair.x + shifts[k][0], pair.y + shifts[k][1], t);
            s[k] = sampler.Shade(material);
        }
        const Point3 mask = f.hasMasks ? f.masks(i) : Point3(1.0f, 1.0f, 1.0f);
        const Point3 d1 = ToPoint(s[1]) - ToPoint(s[0]), d2 = ToPoint(s[2]) - ToPoint(s[0]);
        const Point3 d3 = ToPoint(s[3]) - ToPoint(s[0]), d4 = ToPoint(s[4]) - ToPoint(s[0]);
        float a = 0, b = 0, a2 = 0, b2 = 0;
        for (int k = 0; k < 3; ++k) {
            a += mask[k] * (d1[k] * a22 - d2[k] * a12) / det;
            b += mask[k] * (d2[k] * a11 - d1[k] * a12) / det;
            a2 += mask[k] * (d3[k] * a22 - d4[k] * a12) / det;
            b2 += mask[k] * (d4[k] * a11 - d3[k] * a12) / det;
        }
        const Point3 forward = e1 * a + e2 * b;
        const Point3 backward = -(e1 * a2 + e2 * b2);
        v = (forward + backward) * 0.5f;
        return Step::kWrite;
    });
}

// Type 17: the gradient of the masked colour at the particle's position from
// the eight corners of a cube of side delta, the four differences per axis
// summed (not averaged). Always per particle; a failed choice skips.
void ColorGradient3D(Frame& f, IObject* output) {
    ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
    if (!f.hasPositions) return;
    MaterialSampler sampler;
    Walk(f, false, out, [&](int i, TimeValue t, Point3& v) {
        const int object = f.hasIndices ? f.indices(i) : 0;
        if (!f.InRange(object)) return Step::kSkip;
        const float h = 0.5f * (f.hasDeltas ? f.deltas(i) : f.gradientDelta);
        if (h == 0.0f) {
            v = Point3(0.0f, 0.0f, 0.0f);
            return Step::kWrite;
        }
        Mtl* material = ChooseMaterial(f, f.nodes[size_t(object)], -1);
        if (!material) return Step::kSkip;
        PrepareMaterialMaps(sampler.prepared, material, t);
        const Point3 mask = f.hasMasks ? f.masks(i) : Point3(1.0f, 1.0f, 1.0f);
        const Point3 p = f.positions(i);
        Point3 g(0.0f, 0.0f, 0.0f);
        // Corners in the order (+,+,+), (+,+,-), (+,-,+), ... (-,-,-).
        for (int k = 0; k < 8; ++k) {
            const Point3 sign((k & 4) ? -1.0f : 1.0f, (k & 2) ? -1.0f : 1.0f, (k & 1) ? -1.0f : 1.0f);
            sampler.AtPoint(f, object, p + sign * h, t);
            const float s = Masked(sampler.Shade(material), mask);
            g += sign * s;
        }
        v = g * (0.5f / h);
        return Step::kWrite;
    });
}

void ComputeProperty(int type, Frame& f, IObject* output) {
    if (NeedsOf(type).tree && !f.tree) return;
    const bool positionsGlobal = f.hasPositions && f.positions.global;
    const bool commonGlobal = f.TimesGlobal() && f.IndicesGlobal();
    switch (type) {
        case kGeomClosestObjectBySurface:
        case kGeomClosestObjectByVertex:
            ClosestObjects(f, output, positionsGlobal && f.TimesGlobal(), type == kGeomClosestObjectByVertex);
            break;
        case kGeomClosestPointBySurface:
        case kGeomClosestPointByNormal:
            ClosestPoints(f, output, positionsGlobal && commonGlobal, type == kGeomClosestPointByNormal);
            break;
        case kGeomClosestPointDistance:
            ClosestDistances(f, output, positionsGlobal && commonGlobal);
            break;
        case kGeomClosestVertex:
            ClosestVertices(f, output, positionsGlobal && commonGlobal);
            break;
        case kGeomCollisionPoint:
            Collisions(f, output,
                       positionsGlobal && f.hasSpeeds && f.speeds.global && commonGlobal && f.hasOwnTimes &&
                           f.ownTimes.global);
            break;
        case kGeomFaceArea: {
            ValueOut<float> out = ValueWriter<float>(output, kFloatChannelWord);
            const bool single = f.hasP4 && f.p4Index.global && f.TimesGlobal();
            FaceProperty(f, out, single, [&](Mesh& mesh, bool world, int object, int face, TimeValue t, float& v) {
                const Face& fc = mesh.faces[size_t(face)];
                Point3 c[3];
                const Matrix3 tm = world ? Matrix3() : f.TM(object, t);
                for (int k = 0; k < 3; ++k) c[k] = world ? mesh.verts[fc.v[k]] : mesh.verts[fc.v[k]] * tm;
                v = ((c[1] - c[0]) ^ (c[2] - c[0])).Length() * 0.5f;
            });
            break;
        }
        case kGeomFaceSelection: {
            ValueOut<bool> out = ValueWriter<bool>(output, kBoolChannelWord);
            const bool single = f.hasP4 && f.p4Index.global && f.TimesGlobal();
            FaceProperty(f, out, single, [](Mesh& mesh, bool, int, int face, TimeValue, bool& v) {
                v = face < mesh.faceSel.GetSize() && mesh.faceSel[face];
            });
            break;
        }
        case kGeomInsideObjects: {
            ValueOut<bool> out = ValueWriter<bool>(output, kBoolChannelWord);
            if (!f.hasPositions) break;
            Walk(f, positionsGlobal && commonGlobal, out, [&](int i, TimeValue t, bool& v) {
                if (!f.hasIndices) {
                    int object = -1;
                    v = f.tree->IsInsideAnyObject(f.positions(i), t, object);
                    return Step::kWrite;
                }
                const int object = f.indices(i);
                if (!f.InRange(object)) return Step::kSkip;
                v = f.tree->IsInsideObject(f.positions(i), t, object);
                return Step::kWrite;
            });
            break;
        }
        case kGeomNumberOfFaces:
        case kGeomNumberOfVertices: {
            ValueOut<int> out = ValueWriter<int>(output, kIntChannelWord);
            const bool faces = type == kGeomNumberOfFaces;
            ObjectMeasure(f, out, commonGlobal, [&](Mesh& mesh, bool, int, TimeValue, int& v) {
                v = faces ? mesh.getNumFaces() : mesh.getNumVerts();
            });
            break;
        }
        case kGeomObjectSize: {
            ValueOut<Point3> out = ValueWriter<Point3>(output, kPoint3ChannelWord);
            ObjectMeasure(f, out, commonGlobal, [&](Mesh& mesh, bool world, int object, TimeValue t, Point3& v) {
                const Matrix3 tm = f.TM(object, t);
                const Box3 box = mesh.getBoundingBox(world ? nullptr : &tm);
                v = mesh.getNumVerts() > 0 ? box.pmax - box.pmin : Point3(0.0f, 0.0f, 0.0f);
            });
            break;
        }
        case kGeomObjectSurface:
        case kGeomObjectVolume: {
            ValueOut<float> out = ValueWriter<float>(output, kFloatChannelWord);
            const bool area = type == kGeomObjectSurface;
            ObjectMeasure(f, out, commonGlobal, [&](Mesh& mesh, bool world, int object, TimeValue t, float& v) {
                if (world)
                    v = area ? GetMeshArea(mesh) : GetMeshVolume(mesh);
                else
                    v = area ? GetScaledMeshArea(mesh, ScaleAt(f, object, t))
                             : GetScaledMeshVolume(mesh, ScaleAt(f, object, t));
            });
            break;
        }
        case kGeomPointMaterialIndex:
        case kGeomPointNormal:
        case kGeomPointPosition:
            SurfaceProperty(type, f, output);
            break;
        case kGeomVertexNormal:
        case kGeomVertexPosition:
        case kGeomVertexSelection:
            VertexProperty(type, f, output);
            break;
        case kGeomPointMapping:
        case kGeomPointSoftSelection:
        case kGeomPointSpeed:
            SurfaceData(type, f, output);
            break;
        case kGeomPointMappingGradient:
            MappingGradient(f, output);
            break;
        case kGeomVertexColor:
        case kGeomVertexIllum:
        case kGeomVertexOpacity:
        case kGeomVertexSpeed:
            VertexData(type, f, output);
            break;
        case kGeomRandomSurfacePoint:
            RandomSurfacePoints(f, output);
            break;
        case kGeomRandomVolumePoint:
            RandomVolumePoints(f, output);
            break;
        case kGeomPointColor:
        case kGeomPointSelfIllumination:
        case kGeomPointOpacity:
            MaterialAtLocation(type, f, output);
            break;
        case kGeomPointColor3D:
            MaterialAtPosition(f, output);
            break;
        case kGeomPointColorGradient:
            ColorGradient(f, output);
            break;
        case kGeomPointColorGradient3D:
            ColorGradient3D(f, output);
            break;
        default:
            // A Type outside the list writes nothing.
            break;
    }
}

}  // namespace

bool PFSubopGeometry::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (outputData(container)) HostAssert(kSourceName, 1001);
    if (validData(container)) HostAssert(kSourceName, 1002);
    if (!container || !m_pblock || !globals) return false;
    auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!channels || !amount) return false;
    const int count = amount->Count();
    if (count <= 0) return false;

    IObject* output = nullptr;
    auto noOutput = [&] {
        if (output) output->DeleteIObject();
        _outputData(container) = nullptr;
        _validData(container) = true;
        return true;
    };

    // The filter: a global true one counts as none, a global false one (or a
    // wired filter without data) leaves nothing to compute.
    Frame f;
    f.count = count;
    IObject* filterData = GetFilterData(container, globals);
    auto* filter = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    if (filter) {
        if (filter->IsGlobal()) {
            if (!filter->GetValue()) return noOutput();
        } else {
            std::span<const bool> pass = filter->GetValues();
            if (int(pass.size()) < count) return noOutput();
            f.mask = pass.data();
        }
    } else if (GetFilterNode() || filterData) {
        return noOutput();
    }

    f.random = m_randLinker.GetRandGenerator(container);
    if (!f.random) return false;

    // The output channel of the Type's output type; a Type outside the list
    // has none and writes nothing.
    const int type = m_pblock->GetInt(kGeomType, 0);
    const CVNRawDataType outputType = GetOutputType();
    if (outputType != CVNRawDataType::Undef) {
        output = CreateParticleChannel(ChannelClassOfType(outputType.Type()));
        if (!output) return noOutput();
        auto* size = ChannelPart<IParticleChannelAmountW>(output, PARTICLECHANNELAMOUNTW_INTERFACE);
        if (!size || !size->SetCount(count)) return noOutput();
    }

    // Inputs: the node list on O1, the data of every other socket in use.
    const TimeValue tEnd = globals->GetTimeEnd().Tick();
    const TimeValue tStart = globals->GetTimeStart().Tick();
    f.tEnd = tEnd;
    f.tStart = tStart;
    f.mapChannel = m_pblock->GetInt(kGeomMapChannel, 0);
    f.useSubMaterial = m_pblock->GetInt(kGeomUseSubMaterial, 0) != 0;
    f.subMaterial = m_pblock->GetInt(kGeomSubMaterialIndex, 0) - 1;
    f.gradientDelta = m_pblock->GetFloat(kGeomGradientDelta, tEnd);
    const int inputs = NumInputs();
    Tab<INode*> listed;
    if (ICVNDataExposure* o1 = GetDataExposureInterface(GetInputNode(0))) {
        o1->GetNodeList(listed, tEnd);
        o1->UpdateShowData(tEnd);
    }
    IObject* data[6] = {};
    for (int socket = 1; socket < std::min(inputs, 6); ++socket) {
        if (GetInputType(socket) == CVNRawDataType::Undef) continue;
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(socket));
        data[socket] = source ? source->GetData(container, globals) : nullptr;
        if (!data[socket]) return noOutput();
    }

    // The reference objects: expanded, then only those that yield a mesh.
    std::vector<INode*> nodes = ExpandReferenceNodes(listed, m_pblock->GetInt(kGeomSeparateMembers, 0) != 0,
                                                     m_pblock->GetInt(kGeomSeparateChildren, 0) != 0);
    std::erase_if(nodes, [](INode* node) { return !IsReferenceObject(node); });
    if (nodes.empty()) return noOutput();
    f.objects = int(nodes.size());
    f.nodes = nodes;

    // Input interfaces; a socket with data but without its interface gives no output.
    if (data[1]) {
        if (!f.times.Bind(ChannelPart<IParticleChannelPTVR>(data[1], ParticleReadID(kPTVChannelWord)), count))
            return noOutput();
        f.hasTimes = true;
    } else if (m_pblock->GetInt(kGeomTimeSource, 0) == 0) {
        if (!f.times.Bind(ChannelPart<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME)), count))
            return noOutput();
        f.hasTimes = true;
    }
    if (data[2]) {
        if (!f.indices.Bind(ChannelPart<IParticleChannelIntR>(data[2], ParticleReadID(kIntChannelWord)), count))
            return noOutput();
        f.hasIndices = true;
    }
    if (data[3] && GetInputType(3) == CVNRawDataType::Pair) {
        auto* pair = ChannelPart<IParticleChannelPairR>(data[3], ParticleReadID(kPairChannelWord));
        if (!pair) return noOutput();
        // A Pair without both sub-channels is a missing channel of the property.
        f.hasP4 = f.p4Index.Bind(pair->GetIntChannel(), count) && f.p4Pair.Bind(pair->GetPoint3Channel(), count);
    }
    IParticleChannelPoint3R* v4 = nullptr;
    if (data[3] && GetInputType(3) == CVNRawDataType::Vector) {
        v4 = ChannelPart<IParticleChannelPoint3R>(data[3], ParticleReadID(kPoint3ChannelWord));
        if (!v4) return noOutput();
    }
    IParticleChannelPoint3R* v5 = nullptr;
    if (data[4]) {
        v5 = ChannelPart<IParticleChannelPoint3R>(data[4], ParticleReadID(kPoint3ChannelWord));
        if (!v5) return noOutput();
    }
    if (data[5]) {
        if (!f.deltas.Bind(ChannelPart<IParticleChannelFloatR>(data[5], ParticleReadID(kFloatChannelWord)), count))
            return noOutput();
        f.hasDeltas = true;
    }

    // Position and speed: the inputs when wired, else the particles' own.
    f.hasPositions =
        f.positions.Bind(v4 ? v4 : ChannelPart<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION)),
                         count);
    const bool speedIsMask =
        type == kGeomPointColorGradient || type == kGeomPointColorGradient3D || type == kGeomPointMappingGradient;
    IParticleChannelPoint3R* speeds =
        v5 && !speedIsMask ? v5 : ChannelPart<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_SPEED));
    f.hasSpeeds = f.speeds.Bind(speeds, count);
    if (v5 && speedIsMask) f.hasMasks = f.masks.Bind(v5, count);
    if (type == kGeomCollisionPoint)
        f.hasOwnTimes =
            f.ownTimes.Bind(ChannelPart<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME)), count);

    // Caches and the object tree; the safe-mode warning may show one dialog per item.
    CacheSettings settings;
    settings.staticObjects = m_pblock->GetInt(kGeomStatic, 0) != 0;
    settings.staticSurface = m_pblock->GetInt(kGeomAnimatedSurface, 0) == 0;
    settings.subframePlacement = m_pblock->GetInt(kGeomSubframePlacement, 0) != 0;
    settings.subframeGeometry = m_pblock->GetInt(kGeomSubframeGeometry, 0) != 0;
    settings.tStart = tStart;
    settings.tEnd = tEnd;
    settings.options.safeMode = m_pblock->GetInt(kGeomSafeMode, 0) != 0;
    settings.options.allowDialog = &m_allowSafeModeDialog;
    BuildCaches(f, nodes, NeedsOf(type), settings);
    f.threads = PrepareThreads(type, f);

    if (output) ComputeProperty(type, f, output);

    ClearCaches(f);
    _outputData(container) = output;
    _validData(container) = true;
    UpdateShowData(tEnd);
    return true;
}

}  // namespace SubOperators
