// Scene nodes. A node places an object in the world: it has a name, a handle
// that is unique and stable (kept across save and load), a parent and ordered
// children, group membership, display state (hidden, frozen, wire colour),
// user properties, a material and a transform.
//
// References: 0 the transform controller, 1 the object, 2 the material.
// Children are owned by their parent (not references), so that a node picked
// by one of its own descendants' objects never closes a reference loop.
//
// Transforms: GetNodeTM(t, &valid) is the node's pivot in world space (its
// own transform times its parent's); GetObjectTM adds the object offset. Both
// narrow `valid` by the validity of every controller they read, and both are
// counted (GetSceneCallCounters) so tests can check a value is fetched once.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"
#include "host/object/BaseInterface.h"
#include "host/object/Control.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/Materials.h"
#include "host/scene/Object.h"
#include "host/scene/TransformControls.h"

constexpr SClass_ID BASENODE_CLASS_ID = 0x0001;
constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
constexpr Class_ID NODE_CLASS_ID(0x7a617604, 0x1);
constexpr Class_ID NODE_TRANSFORM_CLASS_ID(0x7a617604, 0x2);

class Mtl;
class Material;
class INode;
typedef Tab<INode*> INodeTab;

// The transform controller of a node: position from three float controllers
// (x, y, z; references 0-2), rotation from reference 3 and scale from
// reference 4. Any rotation controller (a Quat) serves as the rotation; a
// float controller there (nodes of older files) turns about z by its value in
// radians. Any scale controller (a Point3 of factors along the local axes)
// serves as the scale; a float controller there scales uniformly. A slot that
// is empty, or holds a controller of another value type, contributes nothing
// (no move, no turn, unit scale) and is never asked for a value it could not
// write. GetValue writes a Matrix3: scale, then rotation, then the position,
// and narrows the validity by every sub-controller it reads.
// SetValue takes a Matrix3 apart: the translation row, a proper rotation (the
// x axis, then the y axis made square to it) and the factors along those axes
// (z negative for a mirroring matrix); a matrix with a zero or collinear axis
// keeps the current rotation. Each part goes to its controller, which keys it
// in animate mode. Older files stored a constant scale in chunk 0x0080; it is
// read into the scale controller.
class NodeTransformControl : public Control {
public:
    NodeTransformControl();
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override;
    void GetClassName(TSTR& s) override { s = "Position/Rotation/Scale"; }

    void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
    void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;

    Control* PositionController(int axis) { return axis >= 0 && axis < 3 ? m_sub[axis] : nullptr; }
    Control* RotationController() { return m_sub[3]; }
    Control* ScaleController() { return m_sub[4]; }

    int NumRefs() override { return 5; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumSubs() override { return 5; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    BOOL IsAnimated() override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    // The rotation part alone (identity without a usable controller).
    Matrix3 RotationAt(TimeValue t, Interval& valid);

    Control* m_sub[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The node interface through which callers expose a node to the
// select-by-name dialog (or hide it from it).
constexpr Interface_ID NODE_EXPOSURE_INTERFACE(0x1b00412c, 0x6ebf48f2);

class INodeExposure : public BaseInterface {
public:
    explicit INodeExposure(INode* node) : m_node(node) {}
    Interface_ID GetID() override { return NODE_EXPOSURE_INTERFACE; }
    // Operations in this order: the first asks, the second sets.
    virtual BOOL IsExposed(int ui) const;
    virtual void SetExposed(bool state, int ui);
    // A one-byte state that callers clear around SetExposed and put back.
    BYTE m_updating = 1;

private:
    INode* m_node;
};

class INode : public ReferenceTarget {
public:
    INode();
    ~INode() override;

    Class_ID ClassID() override;
    SClass_ID SuperClassID() override;
    void GetClassName(TSTR& s) override { s = "Node"; }

    // --- identity -----------------------------------------------------------
    const char* GetName() const { return m_name.c_str(); }
    // Renames and tells the dependents (REFMSG_NODE_NAMECHANGE).
    void SetName(const char* name);
    ULONG GetHandle() const { return m_handle; }
    BOOL IsRootNode() const { return m_isRoot; }

    // --- hierarchy ------------------------------------------------------------
    INode* GetParentNode() const { return m_parent; }
    int NumberOfChildren() const { return static_cast<int>(m_children.size()); }
    INode* GetChildNode(int i) const;
    // Moves child under this node (last child); keepTM keeps its world transform.
    void AttachChild(INode* child, int keepTM = 1);
    // Moves this node under the root.
    void Detach(TimeValue t, int keepTM = 1);

    // --- groups ---------------------------------------------------------------
    BOOL IsGroupMember() const { return m_groupMember; }
    BOOL IsGroupHead() const { return m_groupHead; }
    BOOL IsOpenGroupMember() const { return m_groupMember && m_groupMemberOpen; }
    BOOL IsOpenGroupHead() const { return m_groupHead && m_groupHeadOpen; }
    void SetGroupMember(BOOL b) { m_groupMember = b; }
    void SetGroupHead(BOOL b) { m_groupHead = b; }
    void SetGroupMemberOpen(BOOL b) { m_groupMemberOpen = b; }
    void SetGroupHeadOpen(BOOL b) { m_groupHeadOpen = b; }

    // --- display state -----------------------------------------------------------
    void Hide(BOOL onOff);
    // Hidden by the user, or (with hflags, hide-by-category flags) by the
    // category of the node's object.
    BOOL IsHidden(DWORD hflags = 0, BOOL forRenderer = FALSE) const;
    // The hide-by-category flag of the node's object (HIDE_OBJECTS,
    // HIDE_HELPERS, HIDE_PARTICLES), 0 for none.
    DWORD CategoryFlag() const;
    BOOL IsNodeHidden(BOOL forRenderer = FALSE) const { return IsHidden(0, forRenderer); }
    void Freeze(BOOL onOff) { m_frozen = onOff != 0; }
    BOOL IsFrozen() const { return m_frozen; }
    int Selected();
    DWORD GetWireColor() const { return m_wireColor; }
    void SetWireColor(DWORD color) { m_wireColor = color; }
    // Whether the select-by-name dialog lists the node (INodeExposure).
    bool IsExposedToDialog() const { return m_exposed; }
    void SetExposedToDialog(bool exposed) { m_exposed = exposed; }

    // --- object and evaluation ------------------------------------------------------
    Object* GetObjectRef() const { return m_object; }
    void SetObjectRef(Object* obj);
    // The object's state at t (its modifier stack applied). Counted.
    const ObjectState& EvalWorldState(TimeValue time, BOOL evalHidden = TRUE);

    // --- transforms ------------------------------------------------------------------
    Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
    // Sets the node's world transform at t through its controller (keys in
    // animate mode): position, rotation and scale are kept.
    void SetNodeTM(TimeValue t, const Matrix3& tm);
    Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
    Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
    Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
    // The node's own transform relative to its parent.
    Matrix3 GetLocalTM(TimeValue t, Interval* valid = nullptr);
    NodeTransformControl* GetTMController() const { return m_tm; }
    // The object offset (object relative to pivot), constant in time.
    void SetObjectOffsetTM(const Matrix3& offset) { m_objectOffset = offset; }
    const Matrix3& GetObjectOffsetTM() const { return m_objectOffset; }

    // --- materials -------------------------------------------------------------------
    Mtl* GetMtl() const { return m_mtl; }
    void SetMtl(Mtl* mtl);
    // Viewport materials: one made from the wire colour when there is no
    // material, and the material's viewport colours otherwise.
    int NumMtls();
    Material* Mtls();

    // --- user properties ---------------------------------------------------------------
    void SetUserPropString(const char* key, const char* value);
    BOOL GetUserPropString(const char* key, TSTR& value) const;
    void SetUserPropInt(const char* key, int value);
    BOOL GetUserPropInt(const char* key, int& value) const;
    void SetUserPropFloat(const char* key, float value);
    BOOL GetUserPropFloat(const char* key, float& value) const;
    void SetUserPropBool(const char* key, BOOL value);
    BOOL GetUserPropBool(const char* key, BOOL& value) const;
    BOOL UserPropExists(const char* key) const;
    // All properties as "key = value" lines.
    void GetUserPropBuffer(TSTR& buffer) const;

    // --- interfaces, references, files ------------------------------------------------
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;
    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // Host side: the scene builds and tears down the tree through these.
    void MakeRoot();
    void SetHandle(ULONG handle) { m_handle = handle; }
    // A node in the scene is kept alive by the scene, not by its dependents:
    // a reference to it that goes away must not delete it. Leaving the scene
    // deletes the node when nothing else keeps it.
    void EnterScene();
    void LeaveScene();
    bool InScene() const { return m_inScene; }
    void AddChildInternal(INode* child);
    void RemoveChildInternal(INode* child);
    // The children indices recorded by Load; resolved by the scene loader.
    const std::vector<int>& LoadedChildIds() const { return m_loadedChildIds; }
    void ClearLoadedChildIds() { m_loadedChildIds.clear(); }

private:
    friend class INodeExposure;
    std::string m_name;
    ULONG m_handle = 0;
    bool m_isRoot = false;
    bool m_inScene = false;
    INode* m_parent = nullptr;
    std::vector<INode*> m_children;
    bool m_groupMember = false, m_groupHead = false, m_groupMemberOpen = false, m_groupHeadOpen = false;
    bool m_hidden = false, m_frozen = false, m_exposed = true;
    DWORD m_wireColor = 0x00808080;
    NodeTransformControl* m_tm = nullptr;
    Object* m_object = nullptr;
    Mtl* m_mtl = nullptr;
    Matrix3 m_objectOffset;
    ObjectState m_worldState;
    std::vector<std::pair<std::string, std::string>> m_userProps;
    INodeExposure m_exposure{this};
    std::vector<Material> m_viewportMtls;
    std::vector<int> m_loadedChildIds;
};

// The outermost closed group head above a node (the node itself when it is
// one), or null when the node is in no closed group.
INode* FindOutermostClosedGroupHead(INode* node);
// Makes a group head (a dummy helper under the root) whose members are the
// given nodes; open or closed.
INode* GroupNodes(const std::vector<INode*>& members, const char* name, bool open = false);
