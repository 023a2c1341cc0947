// Notes: a Data View box that carries a free text and computes nothing.
//
// It has no sockets and no output; its one parameter is the text, edited in
// its rollout. The text is its own parameter, apart from the comment that any
// Data View item may carry, and it is saved, loaded and cloned with the block.
#pragma once

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopNotesClassID(0x43ca0714, 0x21083d00);

class PFSubopNotes : public PFSubopBase {
public:
    enum ParamIDs : ParamID { kComments = 0 };

    explicit PFSubopNotes(bool loading = false);

    Class_ID ClassID() override { return kPFSubopNotesClassID; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using CVNSimpleSubOperator::GetInterface;
    ClassDesc* GetClassDesc() override;

    const char* GetDefaultName() override { return "Notes "; }
    bool HasOutput() override { return false; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Undef; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetInputType(int) override { return CVNRawDataType::Undef; }
    bool CanFlip() override { return false; }

    // Computes nothing and caches nothing.
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    const char* GetText();
    void SetText(const char* text);
};

ClassDesc2* GetPFSubopNotesDesc();

}  // namespace SubOperators
