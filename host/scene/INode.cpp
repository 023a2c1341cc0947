// Scene nodes and their transform controller. A node's world transform is
// its controller's value times its parent's world transform; every controller
// read narrows the caller's validity interval, so a caller that starts from
// FOREVER learns exactly how long the transform it got stays true.
#include "host/scene/INode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/RemapDir.h"
#include "host/scene/Interface.h"
#include "host/scene/Materials.h"

namespace {

// Node chunks.
constexpr USHORT kNameChunk = 0x0010;
constexpr USHORT kHandleChunk = 0x0020;
constexpr USHORT kFlagsChunk = 0x0030;
constexpr USHORT kWireChunk = 0x0040;
constexpr USHORT kOffsetChunk = 0x0050;
constexpr USHORT kUserPropChunk = 0x0060;
constexpr USHORT kChildrenChunk = 0x0070;
// Read by NodeTransformControl, not by the node itself. Save does not write it; the scale is kept
// in its own sub-controller.
constexpr USHORT kScaleChunk = 0x0080;

// The bits are stored in files, so their values must stay. Exposure is stored inverted: a node is
// exposed when the bit is missing, so flags of 0 load as a visible, exposed, ungrouped node.
constexpr DWORD kFlagHidden = 0x1, kFlagFrozen = 0x2, kFlagGroupHead = 0x4, kFlagGroupMember = 0x8,
                kFlagHeadOpen = 0x10, kFlagMemberOpen = 0x20, kFlagNotExposed = 0x40, kFlagRoot = 0x80;

// Closes the chunk even when the write failed, so that chunks stay paired. A write that stored
// fewer bytes than asked counts as an error.
IOResult WriteBytes(ISave* isave, USHORT id, const void* data, ULONG size) {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult res = isave->Write(data, size, &written);
    isave->EndChunk();
    return res == IO_OK && written == size ? IO_OK : IO_ERROR;
}

// The length is checked before anything is read, so a chunk of another size leaves the target
// variable untouched.
bool ReadExact(ILoad* iload, void* data, ULONG size) {
    if (iload->CurChunkLength() != size) return false;
    ULONG nread = 0;
    return iload->Read(data, size, &nread) == IO_OK && nread == size;
}

}  // namespace

// --- NodeTransformControl -------------------------------------------------------------

namespace {

// What a sub-controller can be asked for; anything else is left alone, since
// GetValue would write a value of its own type through the pointer.
bool IsFloat(Control* c) { return c && c->SuperClassID() == CTRL_FLOAT_CLASS_ID; }
bool IsRotation(Control* c) { return c && c->SuperClassID() == CTRL_ROTATION_CLASS_ID; }
bool IsScale(Control* c) { return c && c->SuperClassID() == CTRL_SCALE_CLASS_ID; }

// Call it only after IsFloat has agreed: GetValue writes through an untyped pointer, and v has
// room for one float only.
float FloatAt(Control* c, TimeValue t, Interval& valid) {
    float v = 0.0f;
    c->GetValue(t, &v, valid);
    return v;
}

}  // namespace

// Fixes the meaning of the five slots: 0 to 2 are the x, y and z position, 3 is the rotation and 4
// the scale. GetValue, SetValue, Clone and Load rely on these numbers.
NodeTransformControl::NodeTransformControl() {
    for (int i = 0; i < 3; ++i) ReplaceReference(i, NewDefaultFloatController());
    ReplaceReference(3, new KeyframeRotationControl);
    ReplaceReference(4, new KeyframeScaleControl);
}

Class_ID NodeTransformControl::ClassID() { return NODE_TRANSFORM_CLASS_ID; }
SClass_ID NodeTransformControl::SuperClassID() { return CTRL_MATRIX3_CLASS_ID; }

RefTargetHandle NodeTransformControl::GetReference(int i) { return i >= 0 && i < 5 ? m_sub[i] : nullptr; }

void NodeTransformControl::SetReference(int i, RefTargetHandle target) {
    // A target that is not a controller is stored as null. The type checks then treat the slot as
    // empty, and that part of the transform takes its default.
    if (i >= 0 && i < 5) m_sub[i] = dynamic_cast<Control*>(target);
}

BOOL NodeTransformControl::IsAnimated() {
    for (Control* c : m_sub)
        if (c && c->IsAnimated()) return TRUE;
    return FALSE;
}

// Reads slot 3 either as a full rotation or, from a float controller, as an angle about the z
// axis. Any other controller, or none, contributes no turn and does not narrow the interval.
Matrix3 NodeTransformControl::RotationAt(TimeValue t, Interval& valid) {
    Matrix3 turn;
    if (IsRotation(m_sub[3])) {
        Quat q;
        m_sub[3]->GetValue(t, &q, valid);
        q.MakeMatrix(turn);
    } else if (IsFloat(m_sub[3])) {
        turn = RotateZMatrix(FloatAt(m_sub[3], t, valid));
    }
    return turn;
}

// Builds the matrix from its parts: the rotation gives the first three rows, the scale stretches
// them and the position fills the fourth. Each sub-controller that is read narrows the interval,
// so the result holds only while all of them hold.
void NodeTransformControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
    if (!val) return;
    Point3 position(0, 0, 0);
    for (int i = 0; i < 3; ++i)
        if (IsFloat(m_sub[i])) position[i] = FloatAt(m_sub[i], t, valid);
    Matrix3 tm = RotationAt(t, valid);
    // Stays at one when slot 4 is empty or of another type, so a missing scale does not flatten
    // the node to nothing.
    Point3 scale(1, 1, 1);
    if (IsScale(m_sub[4])) {
        m_sub[4]->GetValue(t, &scale, valid);
    } else if (IsFloat(m_sub[4])) {
        const float s = FloatAt(m_sub[4], t, valid);
        scale = Point3(s, s, s);
    }
    // Scales whole rows, which stretches the node along its own axes before the turn. With a
    // quarter turn the first row is (0,1,0), and an x factor of 2 makes it (0,2,0). SetValue
    // measures its factors along the same rows.
    for (int r = 0; r < 3; ++r) tm.SetRow(r, tm.GetRow(r) * scale[r]);
    // Comes after the scaling, which covers rows 0 to 2 only, so the position is not stretched by
    // the node's own scale.
    tm.SetRow(3, position);
    Matrix3* out = static_cast<Matrix3*>(val);
    // The matrix passed in is taken as the parent's: the own transform comes first, the parent's
    // after it.
    if (method == CTRL_RELATIVE)
        *out = tm * (*out);
    else
        *out = tm;
}

// Takes a matrix apart into what GetValue puts together: position, a turn with square axes, and a
// factor per axis. Shear has no slot and is lost. A part whose slot has no fitting controller is
// skipped.
void NodeTransformControl::SetValue(TimeValue t, void* val, int commit, GetSetMethod method) {
    (void)commit;
    if (!val) return;
    Matrix3 tm = *static_cast<Matrix3*>(val);
    if (method == CTRL_RELATIVE) {
        Interval ignored = FOREVER;
        Matrix3 current;
        GetValue(t, &current, ignored);
        // A relative value is applied on top of the current one at time t, and the product is then
        // stored like an absolute one.
        tm = current * tm;
    }
    const Point3 pos = tm.GetRow(3);
    for (int i = 0; i < 3; ++i)
        if (IsFloat(m_sub[i])) {
            float v = pos[i];
            m_sub[i]->SetValue(t, &v);
        }

    // The rotation: the x axis, the y axis made square to it, and z from the
    // two (so it never mirrors). A zero or collinear axis leaves the current
    // rotation, along whose axes the factors are then measured.
    const Point3 r0 = tm.GetRow(0), r1 = tm.GetRow(1), r2 = tm.GetRow(2);
    Matrix3 turn;
    bool found = false;
    const float lx = Length(r0);
    if (lx > 0.0f && std::isfinite(lx)) {
        const Point3 x = r0 / lx;
        // Takes from the y row what lies along x. With rows (2,0,0) and (2,3,0) the rest is
        // (0,3,0), so y becomes (0,1,0) and its factor is later 3.
        const Point3 yRest = r1 - x * DotProd(r1, x);
        const float ly = Length(yRest);
        // The limit is relative to the row's own length, so a very small but well-formed node
        // still gets its rotation. A zero row fails too, since 0 is not greater than 0.
        if (ly > 1e-6f * Length(r1) && std::isfinite(ly)) {
            const Point3 y = yRest / ly;
            turn.SetRow(0, x);
            turn.SetRow(1, y);
            // As z comes from x and y, a mirrored matrix shows up as a negative factor: for rows
            // (1,0,0), (0,1,0), (0,0,-1) the turn is plain and the z factor is -1.
            turn.SetRow(2, CrossProd(x, y));
            found = true;
        }
    }
    if (!found) {
        Interval ignored = FOREVER;
        turn = RotationAt(t, ignored);
    }
    // Written only when the axes were found. A node scaled to zero thus keeps its stored rotation,
    // which is still there when the scale grows again.
    if (found && IsRotation(m_sub[3])) {
        Quat q(turn);
        m_sub[3]->SetValue(t, &q);
    } else if (found && IsFloat(m_sub[3])) {
        // A float controller holds only the turn about z, read from the direction of the x axis:
        // (0,1,0) gives atan2(1,0), a quarter turn.
        float angle = std::atan2(turn.GetRow(0).y, turn.GetRow(0).x);
        m_sub[3]->SetValue(t, &angle);
    }
    // Dot products rather than lengths, so that the sign of a mirrored axis survives.
    Point3 scale(DotProd(r0, turn.GetRow(0)), DotProd(r1, turn.GetRow(1)), DotProd(r2, turn.GetRow(2)));
    if (IsScale(m_sub[4])) {
        m_sub[4]->SetValue(t, &scale);
    } else if (IsFloat(m_sub[4])) {
        // One float can hold only one factor, so the three are averaged: 1, 2 and 3 are stored as
        // 2 on each axis.
        float uniform = (scale.x + scale.y + scale.z) / 3.0f;
        m_sub[4]->SetValue(t, &uniform);
    }
}

RefResult NodeTransformControl::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                                 RefMessage message) {
    (void)changeInt, (void)hTarget, (void)partID, (void)message;
    return REF_SUCCEED;
}

ReferenceTarget* NodeTransformControl::Clone(RemapDir& remap) {
    NodeTransformControl* copy = new NodeTransformControl();
    // Replaces the default controllers that the constructor made. Going through the remap lets
    // parts that were already cloned in the same pass be shared.
    for (int i = 0; i < 5; ++i) copy->ReplaceReference(i, remap.CloneRef(m_sub[i]));
    BaseClone(this, copy, remap);
    return copy;
}

// The parts live in the sub-controllers, saved as references.
IOResult NodeTransformControl::Save(ISave* isave) { return isave ? IO_OK : IO_ERROR; }

IOResult NodeTransformControl::Load(ILoad* iload) {
    if (!iload) return IO_ERROR;
    IOResult res;
    bool ok = true;
    while ((res = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kScaleChunk) {
            // An older file's constant scale. The loader sets the references
            // after this, so a file that also names a scale controller wins.
            float s[3];
            // A value that is infinite or not a number fails the load here, before it can reach
            // the scale controller and spoil each matrix built from it.
            ok = ReadExact(iload, s, sizeof s) && std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]);
            if (ok && IsScale(m_sub[4])) {
                Point3 scale(s[0], s[1], s[2]);
                HoldSuspendGuard quiet;
                m_sub[4]->SetValue(0, &scale);
            }
        }
        // The chunk is closed before the loop is left, also after a failed read, so that the
        // loader's open chunks stay paired.
        if (iload->CloseChunk() != IO_OK) ok = false;
        if (!ok) break;
    }
    // The loop also ends at the plain end of the chunks, so the last result decides whether it
    // stopped there or on an error.
    return ok && res != IO_ERROR ? IO_OK : IO_ERROR;
}

// --- INodeExposure ----------------------------------------------------------------------

BOOL INodeExposure::IsExposed(int ui) const {
    (void)ui;
    return m_node->m_exposed ? TRUE : FALSE;
}

void INodeExposure::SetExposed(bool state, int ui) {
    (void)ui;
    m_node->m_exposed = state;
}

// --- INode --------------------------------------------------------------------------------

INode::INode() {
    ReplaceReference(0, new NodeTransformControl());
    // Mtls writes to entry 0 without a check, so the list must have its one entry from the start.
    m_viewportMtls.resize(1);
}

INode::~INode() {
    // Children still attached at this point (a node deleted outside the scene)
    // go with it.
    std::vector<INode*> children;
    // The list is emptied before any child is deleted, so nothing that runs during the deletions
    // can find or change a half-walked child list.
    children.swap(m_children);
    for (INode* child : children) {
        child->m_parent = nullptr;
        GetCOREInterface()->UnRegisterNode(child);
        // Read before DeleteMe, since afterwards the child may be gone. A child that the scene
        // keeps survives DeleteMe and goes when LeaveScene releases it.
        const bool kept = child->InScene();
        child->DeleteMe();  // deletes it now unless the scene keeps it
        if (kept) child->LeaveScene();
    }
    // Lets go of the controller, object and material only after the children are done.
    DeleteAllRefsFromMe();
}

Class_ID INode::ClassID() { return NODE_CLASS_ID; }
SClass_ID INode::SuperClassID() { return BASENODE_CLASS_ID; }

// The flag pairs each KeepAlive with one ReleaseKeepAlive, so calling this or LeaveScene twice
// does not upset the count.
void INode::EnterScene() {
    if (m_inScene) return;
    m_inScene = true;
    KeepAlive();
}

void INode::LeaveScene() {
    if (!m_inScene) return;
    // Cleared before the release, because the members may no longer exist after it.
    m_inScene = false;
    ReleaseKeepAlive();  // may delete this node: nothing may follow
}

void INode::MakeRoot() {
    m_isRoot = true;
    m_name = "Scene Root";
}

void INode::SetName(const char* name) {
    m_name = name ? name : "";
    NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
}

INode* INode::GetChildNode(int i) const {
    return i >= 0 && i < NumberOfChildren() ? m_children[static_cast<size_t>(i)] : nullptr;
}

// Only relinks the two nodes. It sends no message, leaves the local transform alone, so the node's
// world place changes with its parent, and does not look for cycles; AttachChild takes care of
// these.
void INode::AddChildInternal(INode* child) {
    if (!child || child == this) return;
    // Removed from the old parent first, so that a node stands in one child list at a time.
    if (child->m_parent) child->m_parent->RemoveChildInternal(child);
    child->m_parent = this;
    m_children.push_back(child);
}

void INode::RemoveChildInternal(INode* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    m_children.erase(it);
    child->m_parent = nullptr;
}

// Relinks the child and, with keepTM, keeps its place in the world at the current time. A null
// child, the node itself, a root or an ancestor is quietly refused.
void INode::AttachChild(INode* child, int keepTM) {
    if (!child || child == this || child->m_isRoot) return;
    // A node cannot become a child of its own descendant.
    for (INode* p = this; p; p = p->m_parent)
        if (p == child) return;
    const TimeValue t = GetCOREInterface()->GetTime();
    Matrix3 world;
    // Has to be read before the relinking, while the old parent still counts; SetNodeTM then works
    // out the local transform under the new one.
    if (keepTM) world = child->GetNodeTM(t);
    AddChildInternal(child);
    if (keepTM) child->SetNodeTM(t, world);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Detaching means moving under the scene's root, not being without a parent. With keepTM the world
// place is kept for time t; the root cannot be detached.
void INode::Detach(TimeValue t, int keepTM) {
    if (m_isRoot) return;
    Matrix3 world;
    if (keepTM) world = GetNodeTM(t);
    GetCOREInterface()->GetRootNode()->AddChildInternal(this);
    if (keepTM) SetNodeTM(t, world);
}

void INode::Hide(BOOL onOff) {
    // Compares against onOff != 0, as a BOOL may hold any non-zero number. An unchanged state
    // returns early and sends no message.
    if (m_hidden == (onOff != 0)) return;
    m_hidden = onOff != 0;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

BOOL INode::IsHidden(DWORD hflags, BOOL forRenderer) const {
    (void)forRenderer;
    // Hidden either by its own flag or because the caller's flags hide the category that its
    // object belongs to.
    return m_hidden || (hflags & CategoryFlag()) != 0;
}

DWORD INode::CategoryFlag() const {
    // Looks at the base object, so that what is stacked on top of it does not change the category.
    // A node without an object has no category and is hidden only by its own flag.
    Object* base = m_object ? m_object->FindBaseObject() : nullptr;
    if (!base) return 0;
    // Asked before the super class, so that a particle system counts as particles whatever its
    // super class is.
    if (base->IsParticleSystem()) return HIDE_PARTICLES;
    switch (base->SuperClassID()) {
        case GEOMOBJECT_CLASS_ID:
            return HIDE_OBJECTS;
        case HELPER_CLASS_ID:
            return HIDE_HELPERS;
        default:
            return 0;
    }
}

int INode::Selected() {
    Interface* ip = GetCOREInterface();
    for (int i = 0; i < ip->GetSelNodeCount(); ++i)
        if (ip->GetSelNode(i) == this) return 1;
    return 0;
}

void INode::SetObjectRef(Object* obj) { ReplaceReference(1, obj); }

void INode::SetMtl(Mtl* mtl) { ReplaceReference(2, mtl); }

RefTargetHandle INode::GetReference(int i) {
    switch (i) {
        case 0:
            return m_tm;
        case 1:
            return m_object;
        case 2:
            return m_mtl;
        default:
            return nullptr;
    }
}

// A target of the wrong type is stored as null. The slots are 0 for the transform controller, 1
// for the object and 2 for the material, the same as in GetReference.
void INode::SetReference(int i, RefTargetHandle target) {
    switch (i) {
        case 0:
            m_tm = dynamic_cast<NodeTransformControl*>(target);
            break;
        case 1:
            m_object = dynamic_cast<Object*>(target);
            break;
        case 2:
            m_mtl = dynamic_cast<Mtl*>(target);
            break;
        default:
            break;
    }
}

// Answers questions that travel up from the things the node refers to: which node holds them, by
// name or handle. REF_STOP ends the search at the first node that answers.
RefResult INode::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    (void)changeInt, (void)hTarget;
    switch (message) {
        case REFMSG_GET_NODE_NAME:
            // For this message partID carries the address of the caller's string, not a set of
            // parts; for the handle message it is the address of a ULONG.
            if (partID) *reinterpret_cast<TSTR*>(partID) = m_name.c_str();
            return REF_STOP;
        case REFMSG_GET_NODE_HANDLE:
            if (partID) *reinterpret_cast<ULONG*>(partID) = m_handle;
            return REF_STOP;
        default:
            return REF_SUCCEED;
    }
}

BaseInterface* INode::GetInterface(Interface_ID id) {
    if (id == NODE_EXPOSURE_INTERFACE) return &m_exposure;
    return ReferenceTarget::GetInterface(id);
}

// Returns a reference to the node's own state, which the next call on the same node overwrites.
// Copy it to compare two times. Without an object the state is empty and valid forever.
const ObjectState& INode::EvalWorldState(TimeValue time, BOOL evalHidden) {
    (void)evalHidden;  // hidden nodes are evaluated like any other
    ++GetSceneCallCounters().evalWorldState;
    m_worldState = m_object ? m_object->Eval(time) : ObjectState(nullptr, FOREVER);
    return m_worldState;
}

Matrix3 INode::GetLocalTM(TimeValue t, Interval* valid) {
    Matrix3 tm;
    // Collected in a separate interval, because the caller may pass null; the caller's interval is
    // then cut down to it, never widened.
    Interval iv = FOREVER;
    if (m_tm) m_tm->GetValue(t, &tm, iv);
    if (valid) *valid &= iv;
    return tm;
}

namespace {
// The world transform without counting: the counters count calls from
// outside, not the walk up the parents.
Matrix3 WorldTM(INode* node, TimeValue t, Interval* valid) {
    // The root adds no transform of its own. Stopping before it also spares the last product.
    if (!node || node->IsRootNode()) return Matrix3();
    Matrix3 local = node->GetLocalTM(t, valid);
    INode* parent = node->GetParentNode();
    if (!parent || parent->IsRootNode()) return local;
    // The own transform comes first, then each parent's in turn: a node at x = 10 under a parent
    // at x = 5 stands at x = 15. The same interval goes up the walk, so it ends as the part common
    // to all levels.
    return local * WorldTM(parent, t, valid);
}
}  // namespace

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
    ++GetSceneCallCounters().nodeTM;
    return WorldTM(this, t, valid);
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) {
    ++GetSceneCallCounters().objectTM;
    // The object offset lies before the node's transform: it moves the geometry relative to the
    // node, and neither children nor GetNodeTM see it.
    return m_objectOffset * WorldTM(this, t, valid);
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
    if (m_isRoot || !m_tm) return;
    Matrix3 local = tm;
    if (m_parent && !m_parent->m_isRoot) {
        // Undoes the parent's transform to find the local one: for a wanted x of 15 under a parent
        // at x = 5, the stored local x is 10. The parent is taken at the same time t.
        Matrix3 parentInv = Inverse(WorldTM(m_parent, t, nullptr));
        local = tm * parentInv;
    }
    m_tm->SetValue(t, &local);
}

int INode::NumMtls() { return 1; }

// Refreshed on each call from the material's diffuse colour or, without a material, from the wire
// colour. The pointer leads to the node's own storage, so colours read earlier through it change
// as well.
Material* INode::Mtls() {
    Material& m = m_viewportMtls[0];
    if (m_mtl) {
        const Color d = m_mtl->GetDiffuse();
        m.Kd = Point3(d.r, d.g, d.b);
    } else {
        // Maps a byte of 0 to 255 onto 0 to 1: 255 gives 1.0 and 51 gives 0.2.
        m.Kd =
            Point3(GetRValue(m_wireColor) / 255.0f, GetGValue(m_wireColor) / 255.0f, GetBValue(m_wireColor) / 255.0f);
    }
    return m_viewportMtls.data();
}

// --- user properties -------------------------------------------------------------------------

void INode::SetUserPropString(const char* key, const char* value) {
    // A null key is ignored and a null value is stored as empty text. A known key keeps its place,
    // so the order of the buffer and of the saved chunks is that of first setting.
    if (!key) return;
    for (auto& kv : m_userProps)
        if (kv.first == key) {
            kv.second = value ? value : "";
            return;
        }
    m_userProps.emplace_back(key, value ? value : "");
}

// The typed getters all read through this one. When the key is missing, the caller's value stays
// as it was.
BOOL INode::GetUserPropString(const char* key, TSTR& value) const {
    if (!key) return FALSE;
    for (const auto& kv : m_userProps)
        if (kv.first == key) {
            value = kv.second.c_str();
            return TRUE;
        }
    return FALSE;
}

void INode::SetUserPropInt(const char* key, int value) { SetUserPropString(key, std::to_string(value).c_str()); }

BOOL INode::GetUserPropInt(const char* key, int& value) const {
    TSTR text;
    if (!GetUserPropString(key, text)) return FALSE;
    char* end = nullptr;
    long v = std::strtol(text.data(), &end, 10);
    // No number at the start means FALSE, with value left alone. Text after a number is ignored:
    // "12 cm" gives 12, "cm" fails.
    if (end == text.data()) return FALSE;
    value = static_cast<int>(v);
    return TRUE;
}

void INode::SetUserPropFloat(const char* key, float value) {
    char buf[64];
    // Nine significant digits are enough for any float to read back as the same value.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    SetUserPropString(key, buf);
}

BOOL INode::GetUserPropFloat(const char* key, float& value) const {
    TSTR text;
    if (!GetUserPropString(key, text)) return FALSE;
    char* end = nullptr;
    float v = std::strtof(text.data(), &end);
    if (end == text.data()) return FALSE;
    value = v;
    return TRUE;
}

void INode::SetUserPropBool(const char* key, BOOL value) { SetUserPropString(key, value ? "true" : "false"); }

BOOL INode::GetUserPropBool(const char* key, BOOL& value) const {
    TSTR text;
    if (!GetUserPropString(key, text)) return FALSE;
    std::string s(text.data());
    // Only these exact spellings count, in lower case. Other text, such as "True" or "yes",
    // answers FALSE and leaves value alone, so the return value must be checked.
    if (s == "true" || s == "1") {
        value = TRUE;
        return TRUE;
    }
    if (s == "false" || s == "0") {
        value = FALSE;
        return TRUE;
    }
    return FALSE;
}

BOOL INode::UserPropExists(const char* key) const {
    TSTR unused;
    return GetUserPropString(key, unused);
}

void INode::GetUserPropBuffer(TSTR& buffer) const {
    std::string text;
    // One line per property, such as "mass = 5" with a carriage return and line feed, in stored
    // order.
    for (const auto& kv : m_userProps) text += kv.first + " = " + kv.second + "\r\n";
    buffer = text.c_str();
}

// --- save and load ------------------------------------------------------------------------------

IOResult INode::Save(ISave* isave) {
    // An error is remembered but does not stop the writing, so the remaining chunks still follow
    // and each one is closed.
    IOResult res = IO_OK;
    isave->BeginChunk(kNameChunk);
    if (isave->WriteCString(m_name.c_str()) != IO_OK) res = IO_ERROR;
    isave->EndChunk();
    ULONG handle = m_handle;
    if (WriteBytes(isave, kHandleChunk, &handle, sizeof handle) != IO_OK) res = IO_ERROR;
    DWORD flags = (m_hidden ? kFlagHidden : 0) | (m_frozen ? kFlagFrozen : 0) | (m_groupHead ? kFlagGroupHead : 0) |
                  (m_groupMember ? kFlagGroupMember : 0) | (m_groupHeadOpen ? kFlagHeadOpen : 0) |
                  (m_groupMemberOpen ? kFlagMemberOpen : 0) | (m_exposed ? 0 : kFlagNotExposed) |
                  (m_isRoot ? kFlagRoot : 0);
    if (WriteBytes(isave, kFlagsChunk, &flags, sizeof flags) != IO_OK) res = IO_ERROR;
    if (WriteBytes(isave, kWireChunk, &m_wireColor, sizeof m_wireColor) != IO_OK) res = IO_ERROR;
    float offset[12];
    // Stored row by row as twelve floats: row 2, column 1 lands at index 7. Load reads them back
    // with the same r * 3 step.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) offset[r * 3 + c] = m_objectOffset.GetRow(r)[c];
    if (WriteBytes(isave, kOffsetChunk, offset, sizeof offset) != IO_OK) res = IO_ERROR;
    for (const auto& kv : m_userProps) {
        isave->BeginChunk(kUserPropChunk);
        // Key and value are split by a zero byte, which neither can contain, as both came in as C
        // strings. Any other separator could also occur in the text.
        std::string entry = kv.first + '\0' + kv.second;
        ULONG written = 0;
        if (isave->Write(entry.data(), static_cast<ULONG>(entry.size()), &written) != IO_OK) res = IO_ERROR;
        isave->EndChunk();
    }
    // Children by object index; every child is saved in the same stream.
    std::vector<std::int32_t> ids;
    for (INode* child : m_children) ids.push_back(isave->GetRefID(child));
    if (!ids.empty() &&
        WriteBytes(isave, kChildrenChunk, ids.data(), static_cast<ULONG>(ids.size() * sizeof(std::int32_t))) != IO_OK)
        res = IO_ERROR;
    return res;
}

IOResult INode::Load(ILoad* iload) {
    IOResult res;
    IOResult result = IO_OK;
    // Chunks may come in any order. A bad one marks the result as failed, but reading goes on, so
    // the node can be partly filled when this returns an error.
    while ((res = iload->OpenChunk()) == IO_OK) {
        const ULONG length = iload->CurChunkLength();
        switch (iload->CurChunkID()) {
            case kNameChunk: {
                char* text = nullptr;
                if (iload->ReadCStringChunk(&text) == IO_OK && text)
                    m_name = text;
                else
                    result = IO_ERROR;
                break;
            }
            case kHandleChunk: {
                ULONG handle = 0;
                if (ReadExact(iload, &handle, sizeof handle))
                    m_handle = handle;
                else
                    result = IO_ERROR;
                break;
            }
            case kFlagsChunk: {
                DWORD flags = 0;
                // All flags come from one word, so a failed read leaves each of them as it was.
                if (!ReadExact(iload, &flags, sizeof flags)) {
                    result = IO_ERROR;
                    break;
                }
                m_hidden = flags & kFlagHidden;
                m_frozen = flags & kFlagFrozen;
                m_groupHead = flags & kFlagGroupHead;
                m_groupMember = flags & kFlagGroupMember;
                m_groupHeadOpen = flags & kFlagHeadOpen;
                m_groupMemberOpen = flags & kFlagMemberOpen;
                m_exposed = !(flags & kFlagNotExposed);
                m_isRoot = flags & kFlagRoot;
                break;
            }
            case kWireChunk:
                if (!ReadExact(iload, &m_wireColor, sizeof m_wireColor)) result = IO_ERROR;
                break;
            case kOffsetChunk: {
                float offset[12];
                if (!ReadExact(iload, offset, sizeof offset)) {
                    result = IO_ERROR;
                    break;
                }
                for (int r = 0; r < 4; ++r)
                    m_objectOffset.SetRow(r, Point3(offset[r * 3], offset[r * 3 + 1], offset[r * 3 + 2]));
                break;
            }
            case kUserPropChunk: {
                // Bounded by the chunk: a user property is a short text.
                if (length > (1u << 20)) {
                    result = IO_ERROR;
                    break;
                }
                std::string entry(length, '\0');
                ULONG nread = 0;
                if (iload->Read(entry.data(), length, &nread) != IO_OK || nread != length) {
                    result = IO_ERROR;
                    break;
                }
                // The first zero byte ends the key. An entry without one cannot be split and
                // fails; one that ends right after it has an empty value.
                const size_t zero = entry.find('\0');
                if (zero == std::string::npos) {
                    result = IO_ERROR;
                    break;
                }
                // Goes through the setter, so a key that occurs twice in the file ends up once,
                // with the later value.
                SetUserPropString(entry.substr(0, zero).c_str(), entry.substr(zero + 1).c_str());
                break;
            }
            case kChildrenChunk: {
                // The length must be a whole number of 4-byte ids, so 10 bytes are refused; the 64
                // MiB limit guards the allocation below.
                if (length % sizeof(std::int32_t) != 0 || length > (64u << 20)) {
                    result = IO_ERROR;
                    break;
                }
                std::vector<std::int32_t> ids(length / sizeof(std::int32_t));
                ULONG nread = 0;
                if (iload->Read(ids.data(), length, &nread) != IO_OK || nread != length) {
                    result = IO_ERROR;
                    break;
                }
                // Only the indices are kept here. No child is attached in Load, as the nodes they
                // stand for may not have been read yet.
                m_loadedChildIds.assign(ids.begin(), ids.end());
                break;
            }
            default:
                break;
        }
        // Reached after each case, failed ones included, because the breaks leave only the switch.
        // An unknown chunk is thus passed over.
        iload->CloseChunk();
    }
    if (res == IO_ERROR) return IO_ERROR;
    return result;
}

// --- groups -------------------------------------------------------------------------------------

INode* FindOutermostClosedGroupHead(INode* node) {
    // Walks up to the root and overwrites the find on the way, so the last closed head, the
    // outermost, remains. An open head is passed over without ending the walk: a closed group
    // inside an open one inside a closed one gives the topmost. Null means the node is in no
    // closed group.
    INode* found = nullptr;
    for (INode* n = node; n && !n->IsRootNode(); n = n->GetParentNode())
        if (n->IsGroupHead() && !n->IsOpenGroupHead()) found = n;
    return found;
}

// Makes a dummy node as the head and hangs the members under it. Null members and the root are
// passed over, and an empty list still gives a head.
INode* GroupNodes(const std::vector<INode*>& members, const char* name, bool open) {
    Interface* ip = GetCOREInterface();
    INode* head = ip->CreateObjectNode(new DummyObject(), name);
    head->SetGroupHead(TRUE);
    head->SetGroupHeadOpen(open);
    for (INode* member : members) {
        if (!member || member->IsRootNode()) continue;
        // The 1 keeps each member where it stands in the world, whatever the transform of the new
        // head.
        head->AttachChild(member, 1);
        // Only the member flags are set. A member that is itself a group head remains one, which
        // is how groups nest.
        member->SetGroupMember(TRUE);
        member->SetGroupMemberOpen(open);
    }
    return head;
}
