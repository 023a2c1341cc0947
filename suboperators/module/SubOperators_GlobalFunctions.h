// Helpers every class of the sub-operator module uses:
// - the module's string loader, interface getters, value texts and group
//   helpers (shared with the data-operator module through common/);
// - random directions and mesh measures, pure functions of their arguments
//   whose exact numbers the sub-operators rely on;
// - per-particle times by synchronisation type, and collections of scene
//   nodes (events of a system, particle groups, group members, children).
#pragma once

#include "common/GroupNodes.h"
#include "common/PluginCommon.h"
#include "core/ValueText.h"
#include "host/base/ClassID.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/math/Point3.h"

class ClassDesc2;
class IChannelContainer;
class INode;
class IObject;
class IParticleChannelBoolR;
class IParticleChannelPTVR;
class IPFGroupSelection;
class IPFSystem;
class Mesh;
class Object;
class PreciseTimeValue;
class RandGenerator;
class TriObject;

namespace SubOperators {

using CorvaneShared::FloatToText;
using CorvaneShared::GetDataCreatorInterface;
using CorvaneShared::GetDataExposureInterface;
using CorvaneShared::GetOutermostClosedGroupHead;
using CorvaneShared::GetParticleGroupInterface;
using CorvaneShared::GetPDViewItemInterface;
using CorvaneShared::GetString;
using CorvaneShared::GetSubOperatorInterface;
using CorvaneShared::IsAnimatedController;
using CorvaneShared::MarkGroupSelectionNodesPickable;
using CorvaneShared::PluginModuleHandle;
using CorvaneShared::TimeToText;

// ---- channel classes ----

// The particle channel class that holds values of a data type: 1 to 7 the
// host's Boolean to matrix channels, 8 and 9 this module's Pair and Complex
// channels; a zero id for any other type.
Class_ID ChannelClassOfType(int type);

// ---- random directions (the number and order of draws are fixed) ----

// A unit vector uniformly distributed on the sphere: angle = Rand01 * 2pi,
// then z = Rand11; two draws.
Point3 RandomUnitVector(RandGenerator* rand);
// A vector of v's length whose angle from v is uniform in [0, maxAngle]; v
// itself, without a draw, for a zero v or a maxAngle <= 0.
Point3 DivergeVector(const Point3& v, RandGenerator* rand, float maxAngle);

// ---- mesh measures ----
// Faces carrying the work flag (0x20) count as empty. The face functions
// report a bad face index to the assertion routine and answer 0 for it.

bool IsWorkFace(const Mesh& mesh, int face);
// Signed volume of the tetrahedron of the face and p.
float GetTetraVolume(const Mesh& mesh, int face, const Point3& p);
float GetFaceArea(const Mesh& mesh, int face);
// The face's area after scaling the mesh by s per axis.
float GetScaledFaceArea(const Mesh& mesh, int face, const Point3& s);
float GetMeshArea(const Mesh& mesh);
float GetScaledMeshArea(const Mesh& mesh, const Point3& s);
// Enclosed volume (tetrahedra to the centroid); 0 for 3 vertices or faces or fewer.
float GetMeshVolume(const Mesh& mesh);
float GetScaledMeshVolume(const Mesh& mesh, const Point3& s);
// The render normal of a face corner; the mesh's face and render normals
// must be built.
Point3 GetFaceCornerRenderNormal(Mesh& mesh, int face, int corner);
// The turning angle between the incoming and outgoing edge at the corner
// (pi minus the interior angle), radians.
float GetFaceCornerAngle(const Mesh& mesh, int face, int corner);
// Appends every face using the vertex not yet listed, with its first corner
// on the vertex; false for a bad vertex, else whether the list is non-empty.
bool GetVertexFaces(const Mesh& mesh, int vertex, Tab<int>& faces, Tab<int>& corners);

// ---- scene objects ----

bool CanConvertToTriObject(Object* object);
// The node's triangle-mesh object at t, or null; mustDelete tells whether the
// caller owns (and deletes) the answer.
TriObject* GetTriObjectFromNode(INode* node, TimeValue t, bool& mustDelete);
// As MarkGroupSelectionNodesPickable, for display and render operators.
void MarkViewportRenderNodesPickable(INode* node, bool flag);

// ---- per-particle times ----

enum SyncType {
    kSyncAbsoluteTime = 0,
    kSyncParticleAge = 1,
    kSyncParticleLifespan = 2,  // percent-frames: 100 % of the lifespan = 100 frames
    kSyncEventDuration = 3,
    kSyncTimeDataInput = 4,
};

// The lifespan share of an age as percent-frames in ticks:
// trunc(ticksPerFrame * ((age / lifespan) * 100)) in single precision, 0 for
// a zero lifespan; results beyond the int range are held at its ends.
int LifespanSyncTime(const PreciseTimeValue& age, const PreciseTimeValue& lifespan, int ticksPerFrame);

// One time per particle in times[0..n-1] (entries whose filter value is
// false are not written). False when a channel the type needs is missing or
// the table cannot be sized. Type 3 creates the event-start channel when the
// container lacks it.
bool GetSyncTimes(int type, IObject* container, IChannelContainer* channels, INode* actionNode, int n, Tab<int>& times,
                  IParticleChannelBoolR* filter, IParticleChannelPTVR* supplied);

// ---- scene collections (lists are appended to, never cleared) ----

IPFSystem* PFSystemFromNode(INode* node);
IPFGroupSelection* GroupSelectionFromNode(INode* node);
// The event and every event reachable from it through tests, once each.
void CollectEvents(INode* event, Tab<INode*>& list);
void CollectSystemEvents(INode* system, Tab<INode*>& list);
// The node and its descendants that are particle groups of the system.
void CollectParticleGroups(INode* node, Tab<INode*>& list, INode* system);
// A group's members; nested groups contribute their members, not their heads.
void CollectGroupMemberNodes(INode* head, Tab<INode*>& list);
// The node and its descendants; groups stay closed (their heads are listed).
void CollectChildNodes(INode* node, Tab<INode*>& list);
// The node and its descendants, entering groups and leaving their heads out.
void CollectChildAndMemberNodes(INode* node, Tab<INode*>& list);

}  // namespace SubOperators
