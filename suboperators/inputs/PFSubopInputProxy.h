// Input Proxy: the sub-operator that gives each particle the running data
// operator processes one regular property (ID, a time, position, speed, ...,
// mass) of a particle of another particle system: a proxy system named by
// the item on socket O1 (as a rule a Select Object).
//
// Which proxy particle an own particle reads comes from the indexing
// parameters: the own particle's index in the first proxy particle group, a
// particle position from socket I2, a group index from socket I3 ("system
// index": one index per qualifying particle group of all proxy systems), or a
// compound index from I3 (group and position in one number). The property
// choices are Input Standard's without "New In Event" and "Visibility"; its
// settings, output types and most labels are therefore computed through Input
// Standard's, with the data type codes translated. The proxy lookup and the
// readers are InputProxyEvaluation; this class binds them to the blocks, the
// sockets and the core's per-container store.
#pragma once

#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/InputProxyEvaluation.h"
#include "suboperators/module/PFSubopBase.h"

namespace SubOperators {

constexpr Class_ID kPFSubopInputProxyClassID(0x43ca0703, 0x21083d00);

// Parameter ids of the "Parameters" block: the two indexing parameters, then
// Input Standard's ids shifted by two (Acceleration_Type is 20).
enum InputProxyParam : ParamID {
    kProxyUseI2 = 0,
    kProxyI3Usage = 1,
    kProxyDataType = 2,
    kProxyParticleIDType = 3,
    kProxyTimeType = 4,
    kProxyPositionType = 5,
    kProxySpeedType = 6,
    kProxyRotationType = 7,
    kProxySpinType = 8,
    kProxyScaleType = 9,
    kProxySizeType = 10,
    kProxyAdjustedByScale = 11,
    kProxyShapeType = 12,
    kProxyScriptType = 13,
    kProxyTMType = 14,
    kProxyMappingType = 15,
    kProxyMapChannel = 16,
    kProxyGroupSelectionOperator = 17,
    kProxyGroupType = 18,
    kProxyUseE4 = 19,
    kProxyAccelerationType = 20,
};

class PFSubopInputProxy : public PFSubopBase, public HitByNameDlgCallback {
public:
    PFSubopInputProxy();

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopInputProxyClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& animated) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 5; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;
    bool CanFlip() override { return true; }

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    void ClearExternalLinks() override;
    bool IsAcceptableNode(INode* node) override;
    bool GetNodeList(Tab<INode*>& nodes, TimeValue t) override;
    bool SetNodeList(Tab<INode*>& nodes) override;

    // ---- select-by-name: the group-selection operator ----
    const char* dialogTitle() override;
    const char* buttonText() override;
    BOOL singleSelect() override { return TRUE; }
    BOOL useFilter() override { return TRUE; }
    int filter(INode* node) override;
    BOOL useProc() override { return TRUE; }
    void proc(INodeTab& nodeTab) override;
    BOOL doCustomHilite() override { return FALSE; }
    BOOL showHiddenAndFrozen() override { return FALSE; }

    void PickGroupSelectionOperator();
    void UpdateOutputTypeLabel();
    // The block values the computation reads (at time 0).
    InputProxySettings ReadSettings();
};

ClassDesc2* GetPFSubopInputProxyDesc();

// The output type of a choice of property and sub-type.
CVNRawDataType InputProxyOutputType(const InputProxySettings& settings);

// The box label of a choice; false when a sub-type code has no text, leaving
// `label` as it was (Size still gets its scale suffix then).
bool InputProxyLabel(const InputProxySettings& settings, CStr& label);

}  // namespace SubOperators
