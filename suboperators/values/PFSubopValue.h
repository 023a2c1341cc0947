// The Scalar sub-operator (class PFSubopValue): one value of a scalar type for
// every particle of a container, and the pieces the value sub-operators share.
//
// The value is a parameter, optionally animated, plus a random variation per
// particle; world and angle values may be speeds, spin rates or accelerations
// given per frame or second (converted to the host's per-tick units), and a
// real or time value may be time-related: multiplied by, or raised to, the
// time a particle has left until the end of the step. Animated parameters are
// read at each particle's sync time when "Sync_Type" asks for it. Four E
// sockets let Parameter sub-operators drive the value, the variation, the sync
// type and the seed by sharing their controllers; no particle data is read
// from them.
//
// The evaluation writes one whole channel per container: the choice of type,
// option and sampling is made once, then one loop over the particles fills
// the channel's span. Variation draws come from the container's own generator
// (the base's), one draw per varied particle in index order, so a seed gives
// the same values for the same sequence of evaluations.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/CVNSimpleSubOperator.h"
#include "host/base/Interval.h"
#include "host/params/IParamBlock2.h"
#include "host/params/WiredWords.h"
#include "host/particles/PreciseTimeValue.h"
#include "host/ui/Dialog.h"
#include "suboperators/module/PFSubopBase.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

class ClassDesc2;
class IChannelContainer;
class IParticleChannelBoolR;
class IParticleChannelPTVR;
class RandGenerator;

namespace SubOperators {

// ---- texts of the value sub-operators (ids of the module's string table) ----

enum ValueStringID : int {
    // The sync-type names every "Sync_Type" list shows.
    IDS_SYNC_PARTICLE_LIFESPAN = 233,
    IDS_SYNC_ABSOLUTE_TIME = 234,
    IDS_SYNC_PARTICLE_AGE = 235,
    IDS_SYNC_EVENT_DURATION = 236,
    IDS_SYNC_TIME_DATA_INPUT = 1020,
    // This module's texts of the value sub-operators: 6100 to 6399.
    IDS_NEW_RANDOM_SEED = 6100,
    IDS_EXPOSE_VALUE,
    IDS_EXPOSE_VARIATION,
    IDS_EXPOSE_SYNC_BY_TYPE,
    IDS_EXPOSE_RANDOM_SEED,
    IDS_UNITS_FRAME,
    IDS_UNITS_SECOND,
    IDS_UNITS_TICK,
    IDS_PARAMETER_CHANGE,
    IDS_SCALAR_DEFAULT_NAME = 6110,
    IDS_SCALAR_ANGLE,
    IDS_SCALAR_BOOLEAN,
    IDS_SCALAR_FLOAT,
    IDS_SCALAR_INTEGER,
    IDS_SCALAR_PERCENT,
    IDS_SCALAR_TIME,
    IDS_SCALAR_WORLD_UNIT,
    IDS_V_OUTPUT_TYPE = 6120,
    IDS_V_ANGLE_VALUE,
    IDS_V_ANGLE_VARIATION,
    IDS_V_BOOLEAN_VALUE,
    IDS_V_FLOAT_VALUE,
    IDS_V_FLOAT_VARIATION,
    IDS_V_INTEGER_VALUE,
    IDS_V_INTEGER_VARIATION,
    IDS_V_PERCENT_VALUE,
    IDS_V_PERCENT_VARIATION,
    IDS_V_TIME_VALUE,
    IDS_V_TIME_VARIATION,
    IDS_V_WORLD_VALUE,
    IDS_V_WORLD_VARIATION,
    IDS_V_USE_AS_SPEED,
    IDS_V_TIME_ADDITION,
    IDS_V_TIME_MULTIPLICATION,
    IDS_V_UNITS_PER_TYPE,
    IDS_V_SYNC_TYPE,
    IDS_V_RANDOM_SEED,
    IDS_V_USE_E1,
    IDS_V_USE_E2,
    IDS_V_USE_E3,
    IDS_V_USE_E4,
    IDS_V_USE_AS_ACCELERATION,
};

// ---- shared by the value sub-operators ----

// Names of the choices of every "Sync_Type" parameter, indexed by the value
// itself: "Absolute Time", "Particle Age", "Particle Lifespan", "Event
// Duration"; null for any other choice or without a block.
const char* GetSyncTypeChoiceName(IParamBlock2* block, int choice);
constexpr int kSyncTypeChoices = 4;
// How many of them the exposure offers: none while the sync type comes from
// its E socket (syncSocketUse set) or from the time data input, and none
// without a block.
int SyncTypeChoiceCount(IParamBlock2* block, ParamID syncType, ParamID syncSocketUse);

// One parameter a value sub-operator exposes to its data operator: the text
// id of its name and the parameter.
struct ExposedParam {
    int name;
    ParamID id;
};
// Entry i of an exposure list: the name's text, and the parameter in `id`;
// null for an i outside the list.
const char* ExposedParamAt(std::span<const ExposedParam> exposed, int i, ParamID& id);

// The factor that turns a speed (or, squared, an acceleration) given per
// tick, frame or second into units per tick: 1, 1 / ticks per frame, 1/4800.
float TimeUnitFactor(int unitsPerType, bool acceleration);

// One controller link of an E socket: the driven own parameter follows the
// upstream Parameter sub-operator's parameter.
struct ControllerLink {
    ParamID upstream;
    ParamID own;
};
// Gives each own parameter the very controller of its upstream parameter (a
// default float controller is made upstream, keeping its value, where there
// is none) and tells the controller's dependents. The links are shared whole
// or not at all: an upstream parameter that refuses a controller (an integer
// a float cannot hold, refused with words) shares none, changes nothing, and
// the answer is false. An upstream block without the parameter is skipped.
bool ShareControllers(IParamBlock2* own, IParamBlock2* upstream, std::span<const ControllerLink> links);
// What an E socket's SetInputNode does once the base has set the socket from
// `before` to `source`: shares the links with the source's block (the one of
// id 0, or with `blockById` false its first), or, unwired, with the source an
// instance still wires, or else gives the own parameters controllers of their
// own. A share the source refuses puts the socket back as it was.
void ShareSocket(CVNSimpleSubOperator& item, int socket, ReferenceTarget* source, ReferenceTarget* before,
                 std::span<const ControllerLink> links, bool blockById = true);
// Gives each own parameter that has a controller one of its own, so that it
// follows nothing any more: a copy that keeps its animation, or, for a wire
// (a Parameter used as a modifier), a plain controller holding the value it
// showed, which the user can set again.
void CopyControllers(IParamBlock2* own, std::span<const ControllerLink> links);

// A parameter read at particle times: read again only when a time leaves the
// interval over which the last value holds.
class SampledParam {
public:
    SampledParam(IParamBlock2* block, ParamID id) : m_block(block), m_id(id) {}
    float Float(TimeValue t) {
        Refresh(t);
        return m_float;
    }
    int Int(TimeValue t) {
        Refresh(t);
        return m_int;
    }

private:
    void Refresh(TimeValue t);
    IParamBlock2* m_block;
    ParamID m_id;
    Interval m_valid = NEVER;
    float m_float = 0.0f;
    int m_int = 0;
};

// The common start of a value evaluation: the container's interfaces and
// count, the used sockets, the filter, the time data input, the random
// generator and the step's end.
struct ValueFrame {
    IChannelContainer* channels = nullptr;
    int count = 0;
    // Null for no filter (also for a global true one). Per particle otherwise.
    IParticleChannelBoolR* filter = nullptr;
    IParticleChannelPTVR* timeData = nullptr;
    RandGenerator* random = nullptr;
    PreciseTimeValue end;
    TimeValue t = 0;  // the whole tick of the step's end

    bool Passes(int i) const;
};
enum class FrameOutcome {
    Failure,  // false, nothing stored
    NoData,   // valid, no output, true
    Ready,
};
// timeSocket: the socket of the time data input, read when syncType is Time
// Data Input. randomFirst: whether a missing generator is found before a
// missing time data input.
class PFSubopValueBase;
FrameOutcome OpenValueFrame(PFSubopValueBase& item, IObject* container, ICVNGlobalData* globals, int syncType,
                            int timeSocket, bool randomFirst, ValueFrame& frame);

// A new host particle channel of the class, sized to count, with its typed
// write interface; null (nothing left behind) when any step fails.
template <class Write>
struct NewChannel {
    IObject* channel = nullptr;
    Write* write = nullptr;
};
IObject* CreateSizedChannel(ULONG classWord, ULONG writeWord, int count, BaseInterface*& write);
template <class Write>
NewChannel<Write> MakeOutputChannel(ULONG classWord, ULONG writeWord, int count) {
    BaseInterface* write = nullptr;
    IObject* channel = CreateSizedChannel(classWord, writeWord, count, write);
    return {channel, static_cast<Write*>(write)};
}

// An integer in 0..n for n up to 2^32 - 2, drawn the way Rand0X draws.
int DrawIntUpTo(RandGenerator& random, std::int64_t n);

// Sets the parameter's rollout and Data View maps to show the item's layout
// (WM_COMMAND 100) and forwards the common messages of every value
// sub-operator: 78815 refreshes the opening map, 78816 draws a new seed.
RefResult HandleValueRolloutMessages(CVNSimpleSubOperator& item, PartID& part, RefMessage message, bool& handled);

// A parameter that decides the item's input sockets changed: inside an undo
// hold (the user's change) the wires that no longer fit go, the operator
// hears that the input types changed and the validity is found again.
void InputTypesChanged(CVNSimpleSubOperator& item, bool holding);
// The sync type changed: it changes the inputs unless the sync comes from
// the sync input socket (`syncFromInput`); the validity is found again.
void SyncTypeChanged(CVNSimpleSubOperator& item, bool holding, bool syncFromInput);

// A seed from `draw`, drawn again while it gives 0.
int DrawNonZeroSeed(const std::function<int()>& draw);
// Draws a new seed for the item in one undo step; seed 0 (outside every
// "Random_Seed" range) is never given: it is drawn again.
int NewNonZeroRand(CVNSimpleSubOperator& item);

// Texts of dynamic names: numbers at the spinner precision, world units as
// the host formats them, times as the host writes them. Values are read at
// the host's current time; an animated value is followed by "A".
std::string RealText(float value);
std::string WorldText(float value);
std::string TimeText(TimeValue value);
TimeValue CurrentTime();
inline constexpr const char* kAnimatedMark = "A";
inline constexpr const char* kVariationSeparator = " \xC2\xB1 ";  // a blank, the plus-minus sign, a blank
inline constexpr float kDegreesPerRadian = 57.295776f;

// The common base of the value sub-operators (Scalar, Vector, Random,
// Parameter): the seed of their draws is their "Random_Seed" parameter, a new
// seed is never 0, and their choices are the sync types.
class PFSubopValueBase : public PFSubopBase {
public:
    PFSubopValueBase(const SubopIcons& icons, ParamID seedParam) : PFSubopBase(icons), m_seedParam(seedParam) {}

    int NewRand() override { return NewNonZeroRand(*this); }
    bool SupportRand() override { return true; }
    int GetRand() override;
    void SetRand(int seed) override;
    const char* GetChoiceName(int i) override { return GetSyncTypeChoiceName(m_pblock, i); }

    bool Init(IObject* container, Object* particleSystem, INode* systemNode) override;
    bool Release(IObject* container) override;
    // The container's random stream. A seed changed since the stream started
    // (by the user, a script, a wire or Undo) restarts it from the new seed,
    // as a new initialisation would.
    RandGenerator* RandomStream(IObject* container);
    // When the seed follows a wire, the person is told whom it follows (and
    // true is answered): a new seed cannot be set on it.
    bool TellSeedFollowsWire() { return m_pblock && TellFollowsWire(m_pblock, m_seedParam); }

private:
    ParamID m_seedParam;
    std::map<IObject*, int> m_streamSeeds;  // the seed each container's stream started from
};

// ---- the Scalar ----

constexpr Class_ID kPFSubopValueClassID(0x43ca070a, 0x21083d00);

enum PFSubopValueParam : ParamID {
    kValueOutputType = 0,
    kValueAngleValue = 1,
    kValueAngleVariation = 2,
    kValueBooleanValue = 3,
    kValueFloatValue = 4,
    kValueFloatVariation = 5,
    kValueIntegerValue = 6,
    kValueIntegerVariation = 7,
    kValuePercentValue = 8,
    kValuePercentVariation = 9,
    kValueTimeValue = 10,
    kValueTimeVariation = 11,
    kValueWorldValue = 12,
    kValueWorldVariation = 13,
    kValueUseAsSpeed = 14,
    kValueTimeRelatedAddition = 15,
    kValueTimeRelatedMultiplication = 16,
    kValueUnitsPerType = 17,
    kValueSyncType = 18,
    kValueRandomSeed = 19,
    kValueUseE1 = 20,
    kValueUseE2 = 21,
    kValueUseE3 = 22,
    kValueUseE4 = 23,
    kValueUseAsAcceleration = 24,
};

enum PFSubopValueOutputType : int {
    kScalarBoolean = 0,
    kScalarInteger = 1,
    kScalarFloat = 2,
    kScalarTime = 3,
    kScalarWorld = 4,
    kScalarPercent = 5,
    kScalarAngle = 6,
};

// The value and variation parameters of an output type; the variation is -1
// for Boolean. False for an unknown type.
bool ScalarValueParams(int outputType, ParamID& value, ParamID& variation);

class PFSubopValue : public PFSubopValueBase {
public:
    explicit PFSubopValue(BOOL loading = FALSE);

    // ---- host object ----
    Class_ID ClassID() override { return kPFSubopValueClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& timeDependent) override;
    const char* GetDefaultName() override;
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 4; }
    void SetInputNode(int i, ReferenceTarget* source) override;
    CVNRawDataType GetInputType(int i) override;

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumChoices() override;

private:
    bool IsNumeric();
};

ClassDesc2* GetPFSubopValueDesc();

}  // namespace SubOperators
