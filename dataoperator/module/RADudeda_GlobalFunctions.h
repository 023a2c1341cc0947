// Small free functions of the data-operator module that its classes share:
// the module handle, the string loader over the module's string table, the
// interface getters and text copies, and the scene walks and helpers the
// operator, its rollouts and the editor use (finding particle systems,
// un-hiding operator nodes around a pick, the activity-master validator, the
// free-position finder of the Data View).
#pragma once

#include "common/GroupNodes.h"
#include "common/PluginCommon.h"
#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/base/WinTypes.h"
#include "host/params/ParamTypes.h"
#include "host/params/ParamTypes.h"

class ICVNDataOperator;
class INode;
class Object;
class ReferenceMaker;
class ReferenceMaker;

namespace RADudeda {

// The helpers both plug-ins carry (module handle, string loader, interface
// getters, group heads), in this module's own copy.
using CorvaneShared::GetDataCreatorInterface;
using CorvaneShared::GetDataExposureInterface;
using CorvaneShared::GetOutermostClosedGroupHead;
using CorvaneShared::GetParticleGroupInterface;
using CorvaneShared::GetPDViewItemInterface;
using CorvaneShared::GetString;
using CorvaneShared::GetSubOperatorInterface;
using CorvaneShared::MarkGroupSelectionNodesPickable;

inline HINSTANCE ModuleHandle() { return CorvaneShared::PluginModuleHandle(); }

// GetString, or "" where a missing text must still format.
const char* GetStringOrEmpty(int id);

// The object's particle-engine object asked for ICVNDataOperator; null for null.
ICVNDataOperator* GetDataOperatorInterface(Object* object);
CStr CopyString(const CStr& text);

// ---- scene walks (a node before its children, children in index order) ----

// Appends every node of the subtree whose object answers the particle-system
// interface.
void CollectParticleSystemNodes(INode* node, Tab<INode*>& out);
// The particle system node of the particle group on the node with this
// handle; null when the node, its object or the interface is missing.
INode* GetSystemNodeByHandle(ULONG handle);
// The user property left on operator nodes that were hidden when they were
// made pickable.
constexpr const char* kWasHiddenProperty = "CorvaneWasHidden";
// For the operator nodes of the subtree that have no 3D icon: flag true
// un-hides the hidden ones (remembering it in kWasHiddenProperty), flag false
// hides again every node that carries the property set; then the node is
// exposed to (or hidden from) the select-by-name dialog.
void MarkOperatorNodesPickable(INode* node, bool flag);

// Accepts as activity master only a node whose Data Operator exposes its
// activity (preset setting) and is switched by an animatable switch, and that
// would close no dependency loop with the owner. Without owner it refuses
// every node.
class PFActivityControlMasterValidatorClass : public PBValidator {
public:
    BOOL Validate(PB2Value& v) override;
    ReferenceMaker* owner = nullptr;
};

// Finds a free place for a new item in the Data View: the user sets the
// origin, adds the rectangles of the existing items and asks once. The
// occupied area is kept as a staircase of bottom-right corners, ordered by y
// from largest to smallest and by x from smallest to largest.
class FreeLocationFinder {
public:
    struct Corner {
        int x, y;
        bool operator==(const Corner&) const = default;
    };
    void SetOrigin(int x, int y) { originX = x, originY = y; }
    void AddItemRect(int left, int top, int right, int bottom);
    void FindLocation(int& x, int& y) const;
    const Tab<Corner>& Staircase() const { return staircase; }

private:
    int originX = 0, originY = 0;
    int minX = 0, minY = 0;
    Tab<Corner> staircase;
};

}  // namespace RADudeda
