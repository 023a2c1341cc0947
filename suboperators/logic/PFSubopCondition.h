// Condition: the sub-operator that turns a scalar per-particle value into a
// Boolean by comparing it with A and, optionally, with B.
//
// The scalar is an integer, a float, a time, a world-unit distance, a
// percentage or an angle (`Type`). A and B are the sub-operator's own
// animatable parameters or come from sockets 1 and 2; socket 3 carries
// per-particle sync times or links the `Sync_Type` controller with a
// Parameter sub-operator. Animated parameters are sampled at each particle's
// sync time (age, lifespan share, event duration or supplied times).
//
// The Condition is also the converter that the core inserts on a wire from an
// Integer, Real or Time output to a Boolean socket.
#pragma once

#include "suboperators/module/PFSubopBase.h"

class ClassDesc2;

namespace SubOperators {

constexpr Class_ID kPFSubopConditionClassID(0x43ca0710, 0x21083d00);

class PFSubopCondition : public PFSubopBase {
public:
    enum ParamIDs : ParamID {
        kType = 0,
        kConditionTypeReal = 1,
        kUseInputAsA = 2,
        kIntegerA = 3,
        kFloatA = 4,
        kTimeA = 5,
        kWorldA = 6,
        kPercentA = 7,
        kAngleA = 8,
        kUseSecondCondition = 9,
        kUseInputAsB = 10,
        kIntegerB = 11,
        kFloatB = 12,
        kTimeB = 13,
        kWorldB = 14,
        kPercentB = 15,
        kAngleB = 16,
        kUseAsSpeedOrSpinRate = 17,
        kUnitsPerType = 18,
        kAngleAsOrientation = 19,
        kSyncType = 20,
        kUseE4 = 21,
        kConditionTypeInt = 22,
        kUseAsAcceleration = 23,
    };
    enum Types { kInteger = 0, kFloat = 1, kTime = 2, kWorldUnit = 3, kPercent = 4, kAngle = 5 };

    explicit PFSubopCondition(bool loading = false);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopConditionClassID; }
    RefTargetHandle Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    using CVNSimpleSubOperator::GetInterface;
    ClassDesc* GetClassDesc() override;

    // ---- Data View item ----
    bool GetDynamicName(CStr& name, bool& animated) override;
    const char* GetDefaultName() override { return "Condition "; }
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Bool; }
    bool SetOutputType(CVNRawDataType) override { return false; }
    int NumInputs() override;
    int MaxInputs() override { return 4; }
    CVNRawDataType GetInputType(int socket) override;
    bool SetInputType(int socket, CVNRawDataType type) override;
    void SetInputNode(int socket, ReferenceTarget* source) override;
    bool CanFlip() override { return true; }

    // ---- exposure on the data operator's rollout ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;
    const char* GetChoiceName(int i) override;

    // ---- evaluation ----
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // The settings that decide sockets and tests, read at time 0.
    struct Settings {
        int type = kFloat;
        int test = 1;
        bool secondInForce = false;
        bool aFromSocket = false;
        bool bFromSocket = false;
        bool useE4 = false;
        int syncType = 0;
    };
    bool ReadSettings(Settings& settings);

private:
    void Refresh();
};

ClassDesc2* GetPFSubopConditionDesc();

}  // namespace SubOperators
