// Select Object: the sub-operator through which a graph names scene objects
// or particle systems. It computes no particle data; it holds a selection and
// hands it, as a node list, to every sub-operator whose first socket (O1,
// type Object) is wired to it.
//
// Two ways to hold a selection: node mode keeps node references (one Object
// or the Objects list); system-handle mode (Type "Zava Systems" without
// "Independent Zava System") keeps node handles with the nodes' names, so a
// system that holds this item's own operator can be named without closing a
// reference loop. A handle whose node is gone stays stored; the node list
// skips it and its name reads "<deleted>" once the names are refreshed.
#pragma once

#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "suboperators/module/PFSubopBase.h"

class IMergeManager;

namespace SubOperators {

constexpr Class_ID kPFSubopPickObjectClassID(0x43ca0712, 0x21083d00);

enum PickObjectParam : ParamID {
    kPickType = 0,
    kPickSingleOrMultiple = 1,
    kPickObject = 2,
    kPickObjects = 3,
    kPickIndependentSystem = 4,
    kPickSystemHandle = 5,
    kPickSystemHandles = 6,
    kPickSystemName = 7,
    kPickSystemNames = 8,
};

// The rollout's requests to the item (sent through the block).
constexpr RefMessage kMsgPickPrepareValidator = kMsgSubOperatorRolloutBase + 1;  // 1187, 1188
constexpr RefMessage kMsgPickByList = kMsgSubOperatorRolloutBase + 2;            // 1301
constexpr RefMessage kMsgPickSystem = kMsgSubOperatorRolloutBase + 3;            // 1190
constexpr RefMessage kMsgPickAddSystemsByList = kMsgSubOperatorRolloutBase + 4;  // 1302
constexpr RefMessage kMsgPickRemoveSystem = kMsgSubOperatorRolloutBase + 5;      // 1192, part: the row

class PFSubopPickObject : public PFSubopBase, public HitByNameDlgCallback {
public:
    PFSubopPickObject();
    // The shared validator forgets an owner that goes away.
    ~PFSubopPickObject() override;

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopPickObjectClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    // Produces no data: the selection travels through GetNodeList.
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& animated) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Object; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetInputType(int) override { return CVNRawDataType::Undef; }
    bool CanFlip() override { return true; }

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    void ClearExternalLinks() override;
    // The validator's verdict on the node; a group member is judged as its
    // outermost closed group head.
    bool IsAcceptableNode(INode* node) override;
    // Replaces `nodes` with the selection (see the source for the rules).
    bool GetNodeList(Tab<INode*>& nodes, TimeValue t) override;
    bool SetNodeList(Tab<INode*>& nodes) override;
    bool PickNodesByName() override;
    bool RemoveListedSystem(int index) override;
    bool IsSystemListMode() override;

    // ---- select-by-name ----
    const char* dialogTitle() override;
    const char* buttonText() override;
    BOOL singleSelect() override;
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override;
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodeTab) override;
    BOOL doCustomHilite() override { return FALSE; }
    BOOL showHiddenAndFrozen() override { return FALSE; }

    // The stored names of the systems held by handle, from the scene: "None"
    // for the single system when it is gone, "<deleted>" for a list entry.
    // Nothing is recorded for undo.
    void UpdateSystemNames();
    // Maps the stored handles through a merge's handle map, then refreshes the names.
    void RemapSystemHandles(IMergeManager* map);
    // Removes entry `row` of the system handles and names; false when the
    // lists differ in length or the row is outside them.
    bool DeleteSystemEntry(int row);

private:
    bool SystemHandleMode(TimeValue t = 0);
    bool Multiple(TimeValue t = 0);
    // The validator made ready for the rollout's pick and the select-by-name filter.
    void PrepareValidator();
    void OpenSelectByName();
};

ClassDesc2* GetPFSubopPickObjectDesc();

// The rollout's enabling, showing and captions (command 100).
void UpdatePickObjectControls(HWND dialog, IParamBlock2* block);

}  // namespace SubOperators
