// Random directions, mesh measures, triangle-mesh access, per-particle times
// and scene collections of the sub-operator module.
#include "suboperators/module/SubOperators_GlobalFunctions.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "host/base/Assert.h"
#include "host/base/RandGenerator.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"

namespace SubOperators {

// Serves the sub-operators with stateless helpers: channel class lookup, random directions, mesh
// measures, conversion of scene objects to triangle meshes, per-particle times and walks over the
// scene. Results go back by value or into lists the caller owns, and the collectors add to those
// lists without clearing them. Mesh sums are built from the per-face functions, which count a face
// flagged FACE_WORK as zero. The event and system collectors find their way through interfaces
// requested from each node's particle flow object.
Class_ID ChannelClassOfType(int type) {
    static constexpr ULONG kHostClassWords[] = {
        kBoolChannelClassWord,   kIntChannelClassWord,  kFloatChannelClassWord,  kPTVChannelClassWord,
        kPoint3ChannelClassWord, kQuatChannelClassWord, kMatrix3ChannelClassWord};
    // Codes start at 1 and the table at 0, so type 1 reads entry 0 and type 7 the last. Codes
    // outside 1 to 9 end in the zero class id.
    if (type >= 1 && type <= 7) return ParticleChannelClassID(kHostClassWords[type - 1]);
    if (type == 8) return ParticleChannelPair::kClassID;
    if (type == 9) return ParticleChannelComplex::kClassID;
    return Class_ID(0, 0);
}

namespace {

constexpr const char* kSource = "SubOperators_GlobalFunctions";

// The caller passes its own line number so that a report points at the measure that was asked, and
// returns zero or false when the check fails.
bool CheckFace(const Mesh& mesh, int face, int line) {
    return HostCheck(face >= 0 && face < mesh.getNumFaces(), kSource, line, "face index");
}

// The face's three corner positions.
void FaceCorners(const Mesh& mesh, int face, Point3& a, Point3& b, Point3& c) {
    const Face& f = mesh.faces[size_t(face)];
    a = mesh.verts[f.v[0]];
    b = mesh.verts[f.v[1]];
    c = mesh.verts[f.v[2]];
}

Object* PFObjectOf(INode* node) {
    if (!node || !node->GetObjectRef()) return nullptr;
    return GetPFObject(node->GetObjectRef());
}

// Gives null when the node, its object, the interface or the cast is missing, so callers need a
// single test.
template <class I>
I* PFInterfaceOf(INode* node, Interface_ID id) {
    Object* object = PFObjectOf(node);
    return object ? dynamic_cast<I*>(object->GetInterface(id)) : nullptr;
}

template <class I>
I* Part(IObject* object, Interface_ID id) {
    return object ? dynamic_cast<I*>(object->GetInterface(id)) : nullptr;
}

// Compares node pointers one by one; CollectEvents relies on it to end on looping event graphs.
bool Contains(const Tab<INode*>& list, INode* node) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == node) return true;
    return false;
}

void Append(Tab<INode*>& list, INode* node) { list.Append(1, &node); }

}  // namespace

// ---- random directions ----

Point3 RandomUnitVector(RandGenerator* rand) {
    // The angle covers a full turn and z is uniform from -1 to 1. Bands of equal height on a
    // sphere have equal area, so the directions are evenly spread without crowding at the poles.
    // For z = 0.6 the ring radius r is 0.8.
    const float a = rand->Rand01() * 6.2831855f;
    const float z = rand->Rand11();
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Point3(r * std::cos(a), r * std::sin(a), z);
}

// Tilts v by a random angle of up to maxAngle radians and keeps its length. For v = (0,0,2) and u
// = (0.6,0,0.8), removing the part along v leaves e = (0.6,0,0), so w = (2,0,0). A tilt of 60
// degrees then gives about (1.73,0,1), again of length 2.
Point3 DivergeVector(const Point3& v, RandGenerator* rand, float maxAngle) {
    const float lengthSquared = DotProd(v, v);
    // A zero vector has no direction to tilt, and returning here also avoids dividing by its
    // squared length. No random numbers are drawn in this case.
    if (lengthSquared <= 0.0f || maxAngle <= 0.0f) return v;
    Point3 e;
    // A direction parallel to v leaves nothing perpendicular to normalize, so another one is
    // drawn.
    do {
        const Point3 u = RandomUnitVector(rand);
        e = u - (DotProd(v, u) / lengthSquared) * v;
    } while (DotProd(e, e) <= 0.0f);
    const Point3 w = std::sqrt(lengthSquared) * (e / std::sqrt(DotProd(e, e)));
    // The angle itself is uniform, so directions gather more densely near v than they would with
    // an even spread over the cap. The sine can stay non-negative because w already points to a
    // random side.
    const float c = std::cos(rand->Rand01() * maxAngle);
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    return c * v + s * w;
}

// ---- mesh measures ----

bool IsWorkFace(const Mesh& mesh, int face) {
    if (!CheckFace(mesh, face, __LINE__)) return false;
    return (mesh.faces[size_t(face)].flags & FACE_WORK) != 0;
}

// The volume is signed by the winding of the face as seen from p. With p at the origin and corners
// (1,0,0), (0,1,0), (0,0,1) it is 1/6; swapping two corners gives -1/6.
float GetTetraVolume(const Mesh& mesh, int face, const Point3& p) {
    if (!CheckFace(mesh, face, __LINE__) || (mesh.faces[size_t(face)].flags & FACE_WORK)) return 0.0f;
    Point3 a, b, c;
    FaceCorners(mesh, face, a, b, c);
    a -= p, b -= p, c -= p;
    return DotProd(a, CrossProd(b, c)) / 6.0f;
}

float GetFaceArea(const Mesh& mesh, int face) {
    if (!CheckFace(mesh, face, __LINE__) || (mesh.faces[size_t(face)].flags & FACE_WORK)) return 0.0f;
    Point3 a, b, c;
    FaceCorners(mesh, face, a, b, c);
    // The cross product's length is the area of the parallelogram on the two edges; the triangle
    // is half of it.
    return 0.5f * Length(CrossProd(b - a, c - a));
}

float GetScaledFaceArea(const Mesh& mesh, int face, const Point3& s) {
    if (!CheckFace(mesh, face, __LINE__) || (mesh.faces[size_t(face)].flags & FACE_WORK)) return 0.0f;
    Point3 a, b, c;
    FaceCorners(mesh, face, a, b, c);
    // The edges are scaled before measuring because the area factor depends on how the face is
    // oriented. Edges (1,0,0) and (0,1,0) with scale (2,3,1) become (2,0,0) and (0,3,0), giving
    // area 3 instead of 0.5.
    const Point3 e1 = (b - a) * s;
    const Point3 e2 = (c - a) * s;
    return 0.5f * Length(CrossProd(e1, e2));
}

float GetMeshArea(const Mesh& mesh) {
    // Summing in double keeps small faces from being lost against a large running total.
    double sum = 0.0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) sum += GetFaceArea(mesh, f);
    return float(sum);
}

float GetScaledMeshArea(const Mesh& mesh, const Point3& s) {
    double sum = 0.0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) sum += GetScaledFaceArea(mesh, f, s);
    return float(sum);
}

float GetMeshVolume(const Mesh& mesh) {
    // A closed solid needs at least four vertices and four faces, as a tetrahedron has; anything
    // smaller counts as empty.
    if (mesh.getNumVerts() <= 3 || mesh.getNumFaces() <= 3) return 0.0f;
    Point3 centroid(0.0f, 0.0f, 0.0f);
    for (const Point3& v : mesh.verts) centroid += v;
    centroid /= float(mesh.getNumVerts());
    // Signed tetrahedra from one common point add up to the enclosed volume of a closed mesh,
    // since the parts outside it cancel. Measuring from the centroid keeps the terms small for a
    // mesh far from the origin, and the final absolute value makes inward winding give the same
    // answer.
    double sum = 0.0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) sum += GetTetraVolume(mesh, f, centroid);
    return float(std::fabs(sum));
}

float GetScaledMeshVolume(const Mesh& mesh, const Point3& s) { return s.y * s.x * s.z * GetMeshVolume(mesh); }

// Expects a valid face, a corner from 0 to 2 and render normals already built. An explicitly
// specified normal wins over smoothing; a face without smoothing groups is shaded flat with its
// own normal.
Point3 GetFaceCornerRenderNormal(Mesh& mesh, int face, int corner) {
    const Face& f = mesh.faces[size_t(face)];
    const DWORD groups = f.smGroup;
    const RVertex& rv = mesh.getRVert(int(f.v[corner]));
    if (rv.rFlags & SPECIFIED_NORMAL) return rv.rn.getNormal();
    const int count = rv.NormalCount();
    if (count == 0 || groups == 0) return mesh.getFaceNormal(face);
    // A single normal is kept in rn itself; ern is consulted only when the vertex has several.
    if (count == 1) return rv.rn.getNormal();
    // The last normal whose smoothing groups meet the face's; the face normal
    // when none does (normals built for this mesh always have one).
    Point3 normal = mesh.getFaceNormal(face);
    for (int i = 0; i < count && i < int(rv.ern.size()); ++i)
        if (rv.ern[size_t(i)].getSmGroup() & groups) normal = rv.ern[size_t(i)].getNormal();
    return normal;
}

// One edge vector leaves the corner and the other arrives at it, so the result is the turn between
// consecutive edges, pi minus the interior angle. A right-angled corner gives pi/2 and a corner of
// an equilateral triangle 2*pi/3.
float GetFaceCornerAngle(const Mesh& mesh, int face, int corner) {
    const Face& f = mesh.faces[size_t(face)];
    const Point3& v = mesh.verts[f.v[corner]];
    const Point3 d1 = mesh.verts[f.v[(corner + 1) % 3]] - v;
    const Point3 d2 = v - mesh.verts[f.v[(corner + 2) % 3]];
    const float l1 = Length(d1), l2 = Length(d2);
    // An edge of zero length has no direction, and normalizing it would divide by zero.
    if (l1 == 0.0f || l2 == 0.0f) return 0.0f;
    // Rounding can push the product slightly past 1, where acos would return NaN.
    const float x = std::clamp(DotProd(d1 / l1, d2 / l2), -1.0f, 1.0f);
    return std::acos(x);
}

// Entries with the same index in the two lists belong together: a face and the corner at which it
// uses the vertex. Entries already in the lists are kept, and they count towards the returned
// answer.
bool GetVertexFaces(const Mesh& mesh, int vertex, Tab<int>& faces, Tab<int>& corners) {
    if (vertex < 0 || vertex >= mesh.getNumVerts()) return false;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (int c = 0; c < 3; ++c) {
            if (int(mesh.faces[size_t(f)].v[c]) != vertex) continue;
            // A degenerate face may name the vertex at two corners; it is listed once, with the
            // first of them.
            if (faces.Find(f) < 0) {
                faces.Append(1, &f);
                corners.Append(1, &c);
            }
        }
    }
    return faces.Count() > 0;
}

// ---- scene objects ----

bool CanConvertToTriObject(Object* object) {
    if (!object) return false;
    Object* pf = GetPFObject(object);
    if (pf && pf->GetInterface(PFSYSTEM_INTERFACE)) return false;
    if (object->SuperClassID() != GEOMOBJECT_CLASS_ID) return false;
    if (object->IsSubClassOf(triObjectClassID)) return true;
    return object->CanConvertToType(triObjectClassID) != 0;
}

// When mustDelete comes back true, the mesh was created by the conversion and the caller has to
// delete it. Otherwise it belongs to the evaluated node and must be left alone.
TriObject* GetTriObjectFromNode(INode* node, TimeValue t, bool& mustDelete) {
    mustDelete = false;
    if (!node) return nullptr;
    Object* object = node->EvalWorldState(t, TRUE).obj;
    if (!object) return nullptr;
    Object* pf = GetPFObject(object);
    if (pf && pf->GetInterface(PFSYSTEM_INTERFACE)) return nullptr;
    if (object->SuperClassID() != GEOMOBJECT_CLASS_ID) return nullptr;
    if (object->IsSubClassOf(triObjectClassID)) return dynamic_cast<TriObject*>(object);
    if (!object->CanConvertToType(triObjectClassID)) return nullptr;
    Object* converted = object->ConvertToType(t, triObjectClassID);
    auto* tri = dynamic_cast<TriObject*>(converted);
    // A conversion may hand back the very object it was given, and that one is not ours to delete.
    if (converted && converted != object) {
        if (!tri) {
            converted->DeleteThis();  // not a mesh after all: nothing to hand out
            return nullptr;
        }
        mustDelete = true;
    }
    return tri;
}

void MarkViewportRenderNodesPickable(INode* node, bool flag) {
    CorvaneShared::MarkNodesPickable(node, flag, [](Object* object) {
        return object->GetInterface(PFVIEWPORT_INTERFACE) != nullptr ||
               object->GetInterface(PFRENDER_INTERFACE) != nullptr;
    });
}

// ---- per-particle times ----

int LifespanSyncTime(const PreciseTimeValue& age, const PreciseTimeValue& lifespan, int ticksPerFrame) {
    const float l = float(lifespan.Tick()) + lifespan.Fraction();
    PreciseTimeValue ratio;
    if (l != 0.0f) ratio = age / l;
    const float share = float(ratio.Tick()) + ratio.Fraction();
    const float ticks = float(ticksPerFrame) * (share * 100.0f);
    // The product can exceed the int range for long ages: go through 64 bits
    // and hold the result at the ends of the range.
    if (std::isnan(ticks)) return 0;
    // A float cannot represent 2147483647 exactly, so the test uses 2 to the power 31, the first
    // value that no longer fits.
    if (ticks >= 2147483648.0f) return INT_MAX;
    if (ticks <= -2147483648.0f) return INT_MIN;
    return int(static_cast<long long>(ticks));
}

// Finds the channels the chosen type needs before touching times, so a missing channel returns
// false with the list as it was. The loop then writes one tick value per particle.
bool GetSyncTimes(int type, IObject* container, IChannelContainer* channels, INode* actionNode, int n, Tab<int>& times,
                  IParticleChannelBoolR* filter, IParticleChannelPTVR* supplied) {
    auto* time = Part<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME));
    if (!time) return false;
    if (type == kSyncTimeDataInput && !supplied) return false;
    IParticleChannelPTVR* birth = nullptr;
    if (type == kSyncParticleAge || type == kSyncParticleLifespan) {
        birth = Part<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_BIRTHTIME));
        if (!birth) return false;
    }
    IParticleChannelPTVR* eventStart = nullptr;
    if (type == kSyncEventDuration) {
        if (!channels) return false;
        bool initialize = false;
        eventStart = dynamic_cast<IParticleChannelPTVR*>(channels->EnsureInterface(
            ParticleReadID(PARTICLECHANNEL_EVENTSTART), ParticleChannelClassID(kPTVChannelClassWord), true,
            ParticleReadID(PARTICLECHANNEL_EVENTSTART), ParticleWriteID(PARTICLECHANNEL_EVENTSTART), false, actionNode,
            nullptr, &initialize));
        if (!eventStart) return false;
        // A channel that needs initializing gets the current time as event start for the new
        // particles, so their duration starts at zero. Particles that are not new keep the value
        // they carry.
        if (initialize) {
            auto* isNew = Part<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
            auto* write = Part<IParticleChannelPTVW>(container, ParticleWriteID(PARTICLECHANNEL_EVENTSTART));
            if (!isNew || !write) return false;
            if (!isNew->IsAllOld())
                for (int i = 0; i < n; ++i)
                    if (isNew->IsNew(i)) write->SetValue(i, time->GetValue(i));
        }
    }
    IParticleChannelPTVR* lifespan = nullptr;
    IParticleChannelPTVR* death = nullptr;
    if (type == kSyncParticleLifespan) {
        lifespan = Part<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_LIFESPAN));
        // Death time is only a substitute: without a lifespan channel the span is worked out as
        // death minus birth.
        if (!lifespan) death = Part<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_DEATHTIME));
        if (!lifespan && !death) return false;
    }
    // The count is read back because a resize that fell short would let the loop write past the
    // end.
    if (n < 0 || !times.SetCount(n) || times.Count() != n) return false;
    // Without a core interface 160 is assumed, which is 30 frames per second at 4800 ticks per
    // second.
    const int ticksPerFrame = GetCOREInterface() ? GetCOREInterface()->GetTicksPerFrame() : 160;
    for (int i = 0; i < n; ++i) {
        // A particle that is filtered out gets no value here, so the caller must not rely on its
        // entry.
        if (filter && !filter->GetValue(i)) continue;
        int value = 0;
        switch (type) {
            case kSyncAbsoluteTime:
                value = time->GetValue(i).Tick();
                break;
            case kSyncParticleAge:
                value = (time->GetValue(i) - birth->GetValue(i)).Tick();
                break;
            case kSyncEventDuration:
                value = (time->GetValue(i) - eventStart->GetValue(i)).Tick();
                break;
            case kSyncParticleLifespan: {
                const PreciseTimeValue span =
                    lifespan ? lifespan->GetValue(i) : death->GetValue(i) - birth->GetValue(i);
                value = LifespanSyncTime(time->GetValue(i) - birth->GetValue(i), span, ticksPerFrame);
                break;
            }
            case kSyncTimeDataInput:
                value = supplied->GetValue(i).Tick();
                break;
            default:
                value = 0;
                break;
        }
        times[i] = value;
    }
    return true;
}

// ---- scene collections ----

IPFSystem* PFSystemFromNode(INode* node) { return PFInterfaceOf<IPFSystem>(node, PFSYSTEM_INTERFACE); }

IPFGroupSelection* GroupSelectionFromNode(INode* node) {
    return PFInterfaceOf<IPFGroupSelection>(node, PFGROUPSELECTION_INTERFACE);
}

// Walks depth first along the tests that lead to further events. A null next event ends a branch,
// and so does a node without an action list.
void CollectEvents(INode* event, Tab<INode*>& list) {
    if (!event || Contains(list, event)) return;
    auto* actions = PFInterfaceOf<IPFActionList>(event, PFACTIONLIST_INTERFACE);
    if (!actions) return;
    // The event is listed before its tests are followed; otherwise a loop such as A to B and back
    // to A would recurse forever.
    Append(list, event);
    for (int i = 0; i < actions->NumActions(); ++i) {
        INode* action = actions->GetAction(i);
        if (auto* test = PFInterfaceOf<IPFTest>(action, PFTEST_INTERFACE))
            CollectEvents(test->GetNextActionList(action), list);
    }
}

void CollectSystemEvents(INode* system, Tab<INode*>& list) {
    auto* initial = PFInterfaceOf<IPFInitialEvents>(system, PFINITIALEVENTS_INTERFACE);
    if (!initial) return;
    // All starting events share one list, so an event reached from two of them appears once.
    for (int i = 0; i < initial->NumInitialActionLists(); ++i) CollectEvents(initial->GetInitialActionList(i), list);
}

// Searches the whole subtree below node, and goes on to the children whether or not the node
// itself matched. Groups of other particle systems are left out.
void CollectParticleGroups(INode* node, Tab<INode*>& list, INode* system) {
    if (!node) return;
    if (node->GetObjectRef()) {
        Object* object = GetPFObject(node->GetObjectRef());
        if (!object) {
            HostAssert(kSource, 533);
        } else if (auto* group = dynamic_cast<IParticleGroup*>(object->GetInterface(PARTICLEGROUP_INTERFACE))) {
            if (group->GetParticleSystem() == system) Append(list, node);
        }
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectParticleGroups(node->GetChildNode(i), list, system);
}

// Nested groups are opened and their heads left out. Ordinary members are listed without
// descending into their own children.
void CollectGroupMemberNodes(INode* head, Tab<INode*>& list) {
    if (!head) return;
    for (int i = 0; i < head->NumberOfChildren(); ++i) {
        INode* child = head->GetChildNode(i);
        if (!child) continue;
        if (child->IsGroupHead())
            CollectGroupMemberNodes(child, list);
        else
            Append(list, child);
    }
}

// Group heads below the start are listed but not opened. If A has a child head G with member M,
// starting at A gives A and G.
void CollectChildNodes(INode* node, Tab<INode*>& list) {
    if (!node) return;
    Append(list, node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        INode* child = node->GetChildNode(i);
        if (child && child->IsGroupHead())
            Append(list, child);
        else
            CollectChildNodes(child, list);
    }
}

// Here heads are opened but not listed, at every depth: the same A, G and M give A and M.
void CollectChildAndMemberNodes(INode* node, Tab<INode*>& list) {
    if (!node) return;
    if (!node->IsGroupHead()) Append(list, node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectChildAndMemberNodes(node->GetChildNode(i), list);
}

}  // namespace SubOperators
