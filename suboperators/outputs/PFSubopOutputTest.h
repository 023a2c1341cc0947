// Output Test: the output through which a graph decides a Data Test. It
// writes a pass flag (its Boolean input, negated for "False To Satisfy Test")
// and an exit time (T2 on its second input, or the step's start) for every
// particle into the Data Test's private Test channel, which the Data Test
// creates and resets before the run and reads after it.
#pragma once

#include "suboperators/outputs/PFSubopOutputBase.h"

namespace SubOperators {

enum OutputTestParam : ParamID {
    kOTParamType = 0,
    kOTParamUseT2 = 1,
    kOTParamProceedType = 2,
    kOTParamHistory = 3,
    kOTParamExecutionOrder = 4,
    kOTParamPriorityOrder = 5,
};

class PFSubopOutputTest : public PFSubopOutputBase {
public:
    PFSubopOutputTest();

    void GetClassName(TSTR& s) override { s = "OutputTest"; }
    Class_ID ClassID() override { return kOutputTestClassID; }
    ClassDesc* GetClassDesc() override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    const char* GetDefaultName() override;
    int NumInputs() override;
    int MaxInputs() override { return 2; }
    CVNRawDataType GetInputType(int i) override;

    // A Data Test evaluates only the Normal phase, and every step.
    int GetProceedType() override { return 1; }
    bool IsHistoryDependent() override { return true; }
    bool WriteData(IObject* container, ICVNGlobalData* globals) override;

protected:
    void PullExtraInputs(IObject* container, ICVNGlobalData* globals) override;
};

ClassDesc2* GetPFSubopOutputTestDesc();

}  // namespace SubOperators
