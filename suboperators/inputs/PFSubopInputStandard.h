// Input Standard: the sub-operator that reads one regular particle property
// (ID, a time, position, speed, rotation, ..., visibility) of the particles
// the running data operator processes and offers it on its output socket.
//
// Its "Parameters" block chooses the property (`Data_Type`) and the sub-type
// of each property; the output type follows that choice. Socket E1 (Mapping
// with `Use_E1`) shares the map channel controller of the wired Parameter
// item; socket 2 carries the direction of the Shape Extent. The computation
// itself is InputStandardEvaluation; this class binds it to the blocks, the
// sockets and the core's per-container store.
#pragma once

#include "core/SettingsSnapshot.h"
#include "suboperators/module/PFSubopBase.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "suboperators/inputs/InputStandardEvaluation.h"

namespace SubOperators {

constexpr Class_ID kPFSubopInputStandardClassID(0x43ca0701, 0x21083d00);

// Parameter ids of the "Parameters" block.
enum InputStandardParam : ParamID {
    kStdDataType = 0,
    kStdParticleIDType = 1,
    kStdTimeType = 2,
    kStdPositionType = 3,
    kStdSpeedType = 4,
    kStdRotationType = 5,
    kStdSpinType = 6,
    kStdScaleType = 7,
    kStdSizeType = 8,
    kStdAdjustedByScale = 9,
    kStdShapeType = 10,
    kStdScriptType = 11,
    kStdTMType = 12,
    kStdMappingType = 13,
    kStdMapChannel = 14,
    kStdGroupSelectionOperator = 15,
    kStdGroupType = 16,
    kStdUseE1 = 17,
    kStdAccelerationType = 18,
    kStdVisibilityType = 19,
    kStdViewportRenderOperator = 20,
};

class PFSubopInputStandard : public PFSubopBase, public HitByNameDlgCallback {
public:
    PFSubopInputStandard();

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopInputStandardClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    // A new block (loading, undo of a replacement) drops the settings read.
    void SetReference(int i, RefTargetHandle target) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    // The channel that shows a container's channel is made again each step
    // from a kept one; kept, it lets go of the container's values, so that
    // writes into the container never copy them on its account.
    bool KeepsSpareOutputs() const override { return true; }
    void PrepareSpareOutput(IObject* channel) override { DropChannelValues(channel); }

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& animated) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 2; }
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

    // ---- select-by-name ----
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
    void PickViewportRenderOperator();
    void UpdateOutputTypeLabel();
    // The block values the computation reads (at time 0).
    InputStandardSettings ReadSettings();
    InputStandardSettings ReadSettingsFromBlock();
    SettingsSnapshot<InputStandardSettings> m_settingsSnapshot;

    // 0: picking the group-selection operator, 1: the viewport or render
    // operator. Starts in group-selection mode, the mode of the one node
    // parameter that can be exposed.
    int m_pickMode = 0;
};

ClassDesc2* GetPFSubopInputStandardDesc();

// The output type of a choice of property and sub-type.
CVNRawDataType InputStandardOutputType(const InputStandardSettings& settings);

// The box label of a choice (the texts of the module's string table); false
// when a sub-type code has no text, leaving `label` as it was.
bool InputStandardLabel(const InputStandardSettings& settings, CStr& label);

}  // namespace SubOperators
