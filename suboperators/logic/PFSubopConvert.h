// Convert: the sub-operator that turns a value of one data type into a value
// of another.
//
// The conversion is chosen by the "Parameters" block's `Type` (29 codes, see
// ConvertConversions.h); most conversions have options of their own in the
// same block. Some take several inputs and build a compound value (three
// reals into a vector, vectors into a matrix, a vector and indices into a
// Pair). Convert is also the Data View's automatic converter: when a wire
// joins sockets of different types, the core creates a Convert and lets it
// choose its code through SetInputType and SetOutputType.
#pragma once

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopConvertClassID(0x43ca0708, 0x21083d00);

class PFSubopConvert : public PFSubopBase {
public:
    // "Parameters" ids.
    enum ParamIDs : ParamID {
        kType = 0,
        kBooleanConversion = 1,
        kIntegerTimeConversion = 2,
        kMatrixVectorConversion = 3,
        kQuaternionRealConversion = 4,
        kQuaternionVectorConversion = 5,
        kRealIntegerConversion = 6,
        kRealTimeConversion = 7,
        kRealVectorConversion = 8,
        kVectorQuaternionConversion = 10,
        kVectorRealConversion = 11,
        kPairIntegerConversion = 12,
        kVectorPairConversion = 13,
        kNegativeUpTowardZero = 14,
        kUseI3AsObjectIndex = 15,
    };

    explicit PFSubopConvert(bool loading = false);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopConvertClassID; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using CVNSimpleSubOperator::GetInterface;
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    ClassDesc* GetClassDesc() override;

    // ---- Data View item ----
    bool GetDynamicName(CStr& name, bool& extra) override;
    const char* GetDefaultName() override { return "Convert "; }
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    bool SetOutputType(CVNRawDataType type) override;
    int NumInputs() override;
    int MaxInputs() override { return 4; }
    CVNRawDataType GetInputType(int socket) override;
    bool SetInputType(int socket, CVNRawDataType type) override;
    bool CanFlip() override { return true; }

    // ---- evaluation ----
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // The current code; -1 without a block.
    int Code();

private:
    bool ThirdSocketUsed();
    void RefreshRollouts();
};

ClassDesc2* GetPFSubopConvertDesc();

}  // namespace SubOperators
