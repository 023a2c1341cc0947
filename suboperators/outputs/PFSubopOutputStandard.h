// Output Standard: writes the data arriving on its first input into one
// regular particle property (a time, position, speed, acceleration, rotation,
// spin, scale, script channel, the transform, material index, mapping or
// vertex colour, the system or group selection, mass or visibility).
//
// Data_Type chooses the property and one sub-type parameter per Data_Type the
// conversion. Before a run the data operator creates the channels named by
// GetChannelMask; the write step then ensures its target channel and writes
// one value per passing particle, or one global value when nothing varies.
// The choice of conversion is made once per write, outside the particle loop.
#pragma once

#include "suboperators/outputs/PFSubopOutputBase.h"

namespace SubOperators {

// Data_Type codes.
enum OutputStandardDataType : int {
    kOSTime = 0,
    kOSPosition,
    kOSSpeed,
    kOSRotation,
    kOSSpin,
    kOSScale,
    kOSScript,
    kOSTM,
    kOSMaterialIndex,
    kOSMapping,
    kOSVertexColor,
    kOSSelectedBySystem,
    kOSSelectedByGroup,
    kOSAccel,
    kOSMass,
    kOSVisibility,
};

// Parameter ids of the "Parameters" block.
enum OutputStandardParam : ParamID {
    kOSParamDataType = 0,
    kOSParamTimeType = 1,
    kOSParamPositionType = 2,
    kOSParamSpeedType = 3,
    kOSParamRotationType = 4,
    kOSParamSpinType = 5,
    kOSParamScaleType = 6,
    kOSParamScriptType = 7,
    kOSParamTMType = 8,
    kOSParamMappingType = 9,
    kOSParamMapChannel = 10,
    kOSParamUnused = 11,
    kOSParamProceedType = 12,
    kOSParamHistory = 13,
    kOSParamExecutionOrder = 14,
    kOSParamPriorityOrder = 15,
    kOSParamUseT2 = 16,
    kOSParamUseE2 = 17,
    kOSParamAccelerationType = 18,
    kOSParamVisibilityType = 19,
    kOSParamViewportRenderOperator = 20,
};

// Channel mask bits answered by GetChannelMask.
enum OutputChannelMask : int {
    kMaskAcceleration = 0x1,
    kMaskMapping = 0x2,
    kMaskMass = 0x4,
    kMaskMaterialIndex = 0x8,
    kMaskPosition = 0x10,
    kMaskOrientation = 0x20,
    kMaskScale = 0x40,
    kMaskScriptInteger = 0x80,
    kMaskScriptFloat = 0x100,
    kMaskScriptVector = 0x200,
    kMaskScriptMatrix = 0x400,
    kMaskGroupSelection = 0x800,
    kMaskSelection = 0x1000,
    kMaskSpeed = 0x2000,
    kMaskSpin = 0x4000,
    kMaskEventStart = 0x8000,
    kMaskDeathTime = 0x10000,
    kMaskLifespan = 0x20000,
};

class PFSubopOutputStandard : public PFSubopOutputBase {
public:
    PFSubopOutputStandard();

    // ---- host ----
    void GetClassName(TSTR& s) override { s = "OutputStandard"; }
    Class_ID ClassID() override { return kOutputStandardClassID; }
    ClassDesc* GetClassDesc() override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // ---- IPDViewItem ----
    const char* GetDefaultName() override;
    int NumInputs() override;
    int MaxInputs() override { return 2; }
    CVNRawDataType GetInputType(int i) override;
    bool GetDynamicName(CStr& name, bool& animated) override;
    using IPDViewItem::GetDynamicName;
    // The E2 socket of Mapping drives Map_Channel through the wired item's
    // controller (see the source file).
    void SetInputNode(int i, ReferenceTarget* source) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;

    // ---- ICVNDataOutput ----
    bool WriteData(IObject* container, ICVNGlobalData* globals) override;
    bool GetChannelMask(int& mask, int& mapChannel) override;

    // Opens the host's select-by-name dialog offering the display and render
    // operators and stores the one chosen in Viewport_Render_Operator, in one
    // undo step.
    void PickViewportRenderOperator();
    // Shows the type of input 0 on the rollout and the Data View panels.
    void UpdateInputTypeLabel();

protected:
    bool CanCalculate(IObject* container) override;
    void PullExtraInputs(IObject* container, ICVNGlobalData* globals) override;

private:
    // What the operator and the evaluation ask at every step, worked out
    // from the block once per revision of it.
    struct StepAnswers {
        CVNRawDataType inputTypes[2] = {CVNRawDataType::Undef, CVNRawDataType::Undef};
        bool hasMask = false;
        int mask = 0;
        // Whether the mask names a map channel, and which.
        bool setsMapChannel = false;
        int mapChannel = 0;
        int dataType = -1;
        bool needsSecondInput = false;
        // The data type's "as" setting and its value (-1: none).
        ParamID subTypeParam = -1;
        int subType = 0;
    };
    const StepAnswers& Answers();
    CVNRawDataType ReadInputType(int i);
    bool ReadChannelMask(int& mask, int& mapChannel);
    BlockRevisionCache<StepAnswers> m_answers;
};

ClassDesc2* GetPFSubopOutputStandardDesc();

}  // namespace SubOperators
