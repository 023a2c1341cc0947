// The Parameter sub-operator (class PFSubopParameter): one exposable value of
// a chosen kind (angle, float, integer, percent, time, world unit, animation
// sync type or uniqueness seed) and no particle data.
//
// Other sub-operators wire it into their E sockets and then share the very
// controller of its value parameter (ids 1 to 6, 9, 10 are fixed for that),
// so its value, or its animation, drives theirs; a Data Operator may expose
// it on its own rollout. As a modifier it follows another Parameter wired
// into its one socket through a host parameter wire whose expression adds an
// offset or multiplies by a factor: the wire is rebuilt whenever the source,
// the kind, the mode or the number changes, and always reads the source's
// own value parameter.
#pragma once

#include <string>

#include "suboperators/values/PFSubopValue.h"

class ParamWireControl;

namespace SubOperators {

constexpr Class_ID kPFSubopParameterClassID(0x43ca0715, 0x21083d00);

enum PFSubopParameterParam : ParamID {
    kParamType = 0,
    kParamAngleValue = 1,
    kParamFloatValue = 2,
    kParamIntegerValue = 3,
    kParamPercentValue = 4,
    kParamTimeValue = 5,
    kParamWorldValue = 6,
    kParamSyncType = 9,
    kParamRandomSeed = 10,
    kParamUseAsModifier = 11,
    kParamModifierType = 12,
    kParamAngleOffset = 13,
    kParamFloatOffset = 14,
    kParamIntegerOffset = 15,
    kParamPercentOffset = 16,
    kParamTimeOffset = 17,
    kParamWorldOffset = 18,
    kParamRealFactor = 19,
    kParamIntegerFactor = 20,
};

enum PFSubopParameterKind : int {
    kKindInteger = 0,
    kKindFloat = 1,
    kKindTime = 2,
    kKindWorld = 3,
    kKindPercent = 4,
    kKindAngle = 5,
    kKindSync = 6,
    kKindSeed = 7,
};

// The value parameter of a kind; -1 for an unknown kind.
ParamID ParameterValueParam(int kind);
// The number written into a wire expression: the shortest text that reads
// back as the same float, always with '.' (never the process locale's
// separator).
std::string WireNumberText(float value);

class PFSubopParameter : public PFSubopValueBase {
public:
    explicit PFSubopParameter(BOOL loading = FALSE);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopParameterClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    // A Parameter has no particle data.
    bool CalculateData(IObject*, ICVNGlobalData*) override { return true; }

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    CVNRawDataType GetOutputType() override;
    int NumInputs() override { return ModifierMode() ? 1 : 0; }
    int MaxInputs() override { return 1; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override { return m_pblock ? 1 : 0; }
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override { return kSyncTypeChoices; }

    // Makes the value parameter of the kind follow the wired source's own
    // value through a parameter wire (modifier mode), or removes the
    // modifier's wire (otherwise). Wires made elsewhere (the wiring dialog)
    // stay, but for one on the value the modifier takes over, which is cut
    // with words. `formerSource`: the item the socket read until now.
    void UpdateModifierWire(ReferenceTarget* formerSource = nullptr);
    // Whether `wire` is the modifier's own: it reads the value of the item
    // in the socket (or of `formerSource`) through a modifier expression.
    bool IsModifierWire(ParamWireControl* wire, ReferenceTarget* formerSource = nullptr);
    // The expression of the modifier wire for the source's value parameter.
    std::string ModifierExpression(const char* sourceValueName);
    // Whether the modifier wire can carry its result with `id` (its type,
    // an integer offset or factor, the time's real factor) set to `value`
    // (true where the wire would not change): a result an integer wire (or
    // a wire following this value) cannot carry exactly refuses the set with
    // words before anything changes.
    bool ModifierTakes(ParamID id, const PB2Value& value);

private:
    // "Use_As_Modifier" set and the kind is not Animation Sync.
    bool ModifierMode();
    // After a change of the kind: no wire stays on a value the rollout no
    // longer shows (FollowShownFields).
    void FollowShownValue();
};

ClassDesc2* GetPFSubopParameterDesc();

}  // namespace SubOperators
