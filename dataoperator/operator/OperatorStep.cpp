// The integration step of a data operator: activity clipping, link repair,
// output selection and ordering, channel preparation and the runs of equal
// execution order. See OperatorStep.h for the road as a whole.
#include "dataoperator/operator/OperatorStep.h"

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "host/base/PerfCounter.h"
#include "host/object/ReferenceTarget.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace RADudeda {

// ---- state ----

void OperatorStepState::Init(IObject* container, Object* system, INode* systemNode) {
    // Plain assignment, so a second Init for the same container replaces what was recorded. The
    // phase is not touched: PhaseOf answers normal until a phase notification arrives.
    // groupEntryCreator is kept once per operator, not per container, so an Init for any container
    // clears it.
    systems_[container] = system;
    systemNodes_[container] = systemNode;
    groupEntryCreator = nullptr;
}

// Erasing an absent key does nothing, so releasing a container that was never initialised is
// harmless. The profile totals are kept by tick, not by container, and survive.
void OperatorStepState::Release(IObject* container) {
    systems_.erase(container);
    systemNodes_.erase(container);
    phases_.erase(container);
}

Object* OperatorStepState::FindSystem(IObject* container) const {
    auto found = systems_.find(container);
    return found == systems_.end() ? nullptr : found->second;
}

INode* OperatorStepState::FindSystemNode(IObject* container) const {
    auto found = systemNodes_.find(container);
    return found == systemNodes_.end() ? nullptr : found->second;
}

// The fallback has to be spelled out: kPhasePre is 0, so a look-up through operator[] would record
// an unknown container as being in the pre phase.
int OperatorStepState::PhaseOf(IObject* container) const {
    auto found = phases_.find(container);
    return found == phases_.end() ? kPhaseNormal : found->second;
}

// Only the tick of the step's end matters for profiling. The first pass over a tick finds no
// entry, zeroes the three totals and stores false. Passes that enter the same tick before
// LeavePostPhase find false and add to the same totals; after it the entry is true again, so
// evaluating the frame anew starts from zero instead of doubling the figures.
void OperatorStepState::EnterPrePhase(IObject* container, PreciseTimeValue, PreciseTimeValue end) {
    if (useProfileTools) {
        TimeValue tick = end.Tick();
        auto pending = resetPending_.find(tick);
        bool reset = pending == resetPending_.end() || pending->second;
        resetPending_[tick] = false;
        if (reset) preTimes_[tick] = normalTimes_[tick] = postTimes_[tick] = 0.0f;
    }
    phases_[container] = kPhasePre;
}

// Stores normal instead of erasing the entry, so HasRecordedPhase stays true until Release.
void OperatorStepState::LeavePrePhase(IObject* container) { phases_[container] = kPhaseNormal; }

void OperatorStepState::EnterPostPhase(IObject* container) { phases_[container] = kPhasePost; }

void OperatorStepState::LeavePostPhase(IObject* container, PreciseTimeValue time) {
    phases_[container] = kPhaseNormal;
    if (useProfileTools) resetPending_[time.Tick()] = true;
}

// A tick without an entry starts from 0, because the map value-initialises what operator[]
// inserts.
void OperatorStepState::AddCalcTime(int phase, TimeValue tick, float seconds) {
    auto& times = phase == kPhasePre ? preTimes_ : phase == kPhasePost ? postTimes_ : normalTimes_;
    times[tick] += seconds;
}

namespace {

float TimeAt(const std::map<TimeValue, float>& times, TimeValue tick) {
    auto found = times.find(tick);
    return found == times.end() ? 0.0f : found->second;
}

// Both bounds are included: with entries at ticks 0, 160 and 320, the interval 160 to 320 adds the
// last two. Reversed bounds give 0.
float SumBetween(const std::map<TimeValue, float>& times, TimeValue from, TimeValue to) {
    float sum = 0.0f;
    if (from > to) return sum;
    for (auto it = times.lower_bound(from); it != times.end() && it->first <= to; ++it) sum += it->second;
    return sum;
}

}  // namespace

float OperatorStepState::GetPreCalcTime(TimeValue tick) const {
    return useProfileTools ? TimeAt(preTimes_, tick) : 0.0f;
}
float OperatorStepState::GetNormalCalcTime(TimeValue tick) const {
    return useProfileTools ? TimeAt(normalTimes_, tick) : 0.0f;
}
float OperatorStepState::GetPostCalcTime(TimeValue tick) const {
    return useProfileTools ? TimeAt(postTimes_, tick) : 0.0f;
}
float OperatorStepState::GetCalcTime(TimeValue tick) const {
    return GetPreCalcTime(tick) + GetNormalCalcTime(tick) + GetPostCalcTime(tick);
}
float OperatorStepState::GetCalcTimeForInterval(TimeValue from, TimeValue to) const {
    if (!useProfileTools) return 0.0f;
    return SumBetween(preTimes_, from, to) + SumBetween(normalTimes_, from, to) + SumBetween(postTimes_, from, to);
}

// ---- activity ----

bool ClipToInterval(PreciseTimeValue& start, PreciseTimeValue& end, TimeValue on, TimeValue off) {
    // A step from 0 to 320 with on = 160 and off = 240 becomes 160 to 240. A step that only
    // touches a bound, such as one starting exactly at off, still counts as active and shrinks to
    // zero length.
    PreciseTimeValue onTime(on, 0.0f);
    PreciseTimeValue offTime(off, 0.0f);
    if (start > offTime || end < onTime) return false;
    if (start < onTime) start = onTime;
    if (end > offTime) end = offTime;
    // Catches an interval whose on lies after its off: with on = 300 and off = 100, a step from 0
    // to 400 passes the first test and ends up with start 300 and end 100, so nothing is active.
    return !(start > end);
}

// Compares the switch at the two end ticks only. If they agree, the step is kept whole or dropped
// whole and no tick between them is asked; if they differ, a bisection finds a change between
// them.
bool ClipToSwitch(PreciseTimeValue& start, PreciseTimeValue& end, const std::function<bool(TimeValue)>& activeAt) {
    // 64-bit bounds: (lo + hi) of two ticks near the range's ends would
    // overflow a 32-bit sum and search the wrong half.
    int64_t lo = start.Tick();
    int64_t hi = end.Tick();
    if (lo > hi) return false;
    bool activeAtStart = activeAt(static_cast<TimeValue>(lo));
    bool activeAtEnd = activeAt(static_cast<TimeValue>(hi));
    if (activeAtStart == activeAtEnd) return activeAtStart;
    // Throughout the loop lo has the start's state and hi the other one, and mid lies strictly
    // between them, so the gap shrinks until they are neighbours. With lo = 0, hi = 8 and a switch
    // that turns on at tick 5, mid is 4 (lo = 4), then 6 (hi = 6), then 5 (hi = 5).
    while (hi - lo > 1) {
        int64_t mid = (lo + hi) >> 1;
        if (activeAt(static_cast<TimeValue>(mid)) == activeAtStart)
            lo = mid;
        else
            hi = mid;
    }
    // The ticks are neighbours by now, so this is lo plus half a tick: 4.5 when the loop ended on
    // 4 and 5.
    PreciseTimeValue switchPoint = PreciseTimeValue(static_cast<int>(lo), 0.0f) +
                                   PreciseTimeValue(static_cast<float>(static_cast<double>(hi - lo) * 0.5));
    // A switch that was on at the start cuts off the tail of the step; one that came on during the
    // step cuts off its head.
    if (activeAtStart)
        end = switchPoint;
    else
        start = switchPoint;
    // The search works on whole ticks, so a start with a fraction can lie past the switch point.
    // Nothing of the step is left then.
    return !(start > end);
}

// ---- sub-operators per container ----

namespace {

template <class I>
I* InterfaceOf(ReferenceTarget* target, Interface_ID id) {
    return target ? static_cast<I*>(target->GetInterface(id)) : nullptr;
}

template <class I>
I* InterfaceOf(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

}  // namespace

// The sub-operators go first and the state records the container afterwards, so for a new
// container FindSystem still answers null while they initialise. An entry that is null or lacks
// the sub-operator interface is passed over and does not make the call fail.
bool InitSubOperators(IOperatorStepContext& context, OperatorStepState& state, IObject* container, Object* system,
                      INode* systemNode) {
    int n = context.NumSubOperators();
    for (int i = 0; i < n; ++i)
        if (auto* sub = InterfaceOf<ICVNSubOperator>(context.GetSubOperator(i), CVNSUBOPERATOR_INTERFACE))
            sub->Init(container, system, systemNode);
    state.Init(container, system, systemNode);
    return true;
}

// The state forgets the container last, so its system, node and phase can still be looked up while
// the sub-operators let go of their data.
bool ReleaseSubOperators(IOperatorStepContext& context, OperatorStepState& state, IObject* container) {
    int n = context.NumSubOperators();
    for (int i = 0; i < n; ++i)
        if (auto* sub = InterfaceOf<ICVNSubOperator>(context.GetSubOperator(i), CVNSUBOPERATOR_INTERFACE))
            sub->Release(container);
    state.Release(container);
    return true;
}

// ---- the operator step ----

bool ProceedOperatorStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                         PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, INode* actionNode) {
    // Read once, so that all repeats run in the same phase.
    int phase = state.PhaseOf(container);
    // Without the control block one pass is still made, so that EvaluateOperatorStep reports the
    // failure. A repeat count of 0 or less makes no pass and answers true.
    int repeats = context.HasControlBlock() ? context.GetRepeats(timeEnd.Tick()) : 1;

    LARGE_INTEGER frequency{}, before{};
    // A positive frequency is required because it divides the counter difference below; if either
    // query fails, the step runs untimed.
    bool timing = state.useProfileTools && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 &&
                  QueryPerformanceCounter(&before);

    bool ok = true;
    // The start is copied for each pass but the end is shared. With the activity interval ending
    // at 240, a step from 0 to 320 has its end moved to 240 by the first pass, and the second pass
    // runs from 0 again but with end 240.
    for (int r = 0; r < repeats && ok; ++r) {
        PreciseTimeValue start = timeStart;
        ok = EvaluateOperatorStep(context, state, container, start, timeEnd, actionNode, phase);
    }

    if (timing) {
        LARGE_INTEGER after{};
        QueryPerformanceCounter(&after);
        // One figure for all the passes together, recorded for a failed step as well. Dividing as
        // doubles keeps the fractions of a second that an integer division would drop.
        float seconds = static_cast<float>(static_cast<double>(after.QuadPart - before.QuadPart) /
                                           static_cast<double>(frequency.QuadPart));
        state.AddCalcTime(phase, timeEnd.Tick(), seconds);
    }
    return ok;
}

namespace {

// Lends the state's step lists to one step, emptied, or, to a step that
// starts while they are lent, lists of its own.
class StepLists {
public:
    // Whether the lists are lent is settled here once and kept in lent_, because the flag in the
    // state changes right after. Clearing a vector keeps its capacity, which is what saves the
    // allocations.
    explicit StepLists(OperatorStepState& state) : state_(state), lent_(!state.stepListsInUse) {
        if (lent_) {
            state_.stepListsInUse = true;
            state_.selectedOutputs.clear();
            state_.mapChannels.clear();
        }
    }
    // Only the borrower gives the lists back. If a nested step reset the flag too, a further
    // nested step would clear the lists the outer one is still iterating over.
    ~StepLists() {
        if (lent_) state_.stepListsInUse = false;
    }
    // A copy would hand the same loan back a second time when destroyed.
    StepLists(const StepLists&) = delete;
    StepLists& operator=(const StepLists&) = delete;

    std::vector<SelectedOutput>& Selected() { return lent_ ? state_.selectedOutputs : ownSelected_; }
    std::vector<int>& MapChannels() { return lent_ ? state_.mapChannels : ownMapChannels_; }

private:
    OperatorStepState& state_;
    bool lent_;
    std::vector<SelectedOutput> ownSelected_;
    std::vector<int> ownMapChannels_;
};

// Whether the container's particles are new in their event, read once per
// evaluation.
struct NewParticles {
    // Borrowed from the container. It must be set before ForEachNew is called, which happens only
    // for DefaultScope::NewOnly.
    const IParticleChannelNewR* flags = nullptr;
    bool allNew = false;
    bool allOld = false;

    // The indices run over the flag array. A callback that writes into another array has to check
    // them against that array's length, as SetDefault and TimeInEventDefaults do.
    template <class Fn>
    void ForEachNew(Fn fn) const {
        std::span<const bool> isNew = flags->GetValues();
        for (size_t i = 0; i < isNew.size(); ++i)
            if (isNew[i]) fn(static_cast<int>(i));
    }
};

// How a standard channel gets its default: the whole channel at once when it
// is new or all its particles are, otherwise each new particle.
enum class DefaultScope { None, Whole, NewOnly };

// The order of the tests matters. An absent channel has no values for old particles either, so it
// is filled whole even when all particles are old. For an existing channel with initialise set and
// 2 of 10 particles flagged new, neither allNew nor allOld holds and the answer is NewOnly: two
// values are written and eight kept.
DefaultScope ScopeFor(bool absent, bool initialise, const NewParticles& news) {
    if (absent) return DefaultScope::Whole;
    if (!initialise) return DefaultScope::None;
    if (news.allNew) return DefaultScope::Whole;
    if (news.allOld) return DefaultScope::None;
    return DefaultScope::NewOnly;
}

// With scope None nothing is written and the channel keeps its values.
template <class T>
void SetDefault(IParticleChannelValueW<T>* write, DefaultScope scope, const NewParticles& news, const T& value) {
    if (scope == DefaultScope::Whole) {
        write->SetValue(value);
    } else if (scope == DefaultScope::NewOnly) {
        std::span<T> values = write->GetWritableValues();
        news.ForEachNew([&](int i) {
            if (static_cast<size_t>(i) < values.size()) values[static_cast<size_t>(i)] = value;
        });
    }
}

// The standard channel rows of the preparation, in order.
enum class RowDefault { Value, TimeInEvent, MaterialIndex };

// One standard channel: the mask may hold several bits, and any one of them asks for the row. The
// class word has to fit the value type that PrepareChannels passes, since Value casts to it
// unchecked.
struct ChannelRow {
    int mask;
    ULONG channel;
    ULONG classWord;
    bool transferable;
};

// Makes the requested channels exist and gives them defaults, for one evaluation. It owns nothing
// and keeps a reference to the caller's NewParticles, so it must not outlive that evaluation. Its
// public methods answer true for a channel nobody asked for, which lets PrepareChannels chain
// them; false ends the step.
class ChannelPreparation {
public:
    ChannelPreparation(IObject* container, IChannelContainer* channels, INode* actionNode, const NewParticles& news,
                       const IParticleChannelPTVR* particleTimes)
        : container_(container),
          channels_(channels),
          actionNode_(actionNode),
          news_(news),
          particleTimes_(particleTimes) {}

    template <class T>
    bool Value(const ChannelRow& row, int mask, const T& value, RowDefault kind = RowDefault::Value) {
        if (!(mask & row.mask)) return true;
        // Must be asked before EnsureInterface: a channel created there would no longer look
        // absent, and its old particles would get no default.
        bool absent = container_->GetInterface(ParticleReadID(row.channel)) == nullptr;
        bool initialise = false;
        auto* write = static_cast<IParticleChannelValueW<T>*>(channels_->EnsureInterface(
            ParticleWriteID(row.channel), ParticleChannelClassID(row.classWord), true, ParticleReadID(row.channel),
            ParticleWriteID(row.channel), row.transferable, actionNode_, nullptr, &initialise));
        if (!write) return false;
        if (kind == RowDefault::MaterialIndex) {
            // New particles always get material 0, whether or not the
            // container asked for it.
            initialise = true;
        }
        DefaultScope scope = ScopeFor(absent, initialise, news_);
        // Decided at compile time, because TimeInEventDefaults accepts only a PreciseTimeValue
        // writer and the call would not compile for the other value types.
        if constexpr (std::is_same_v<T, PreciseTimeValue>) {
            if (kind == RowDefault::TimeInEvent) {
                TimeInEventDefaults(write, scope);
                return true;
            }
        }
        SetDefault(write, scope, news_, value);
        return true;
    }

    bool Mapping(int mask, const std::vector<int>& mapChannels) {
        if (!(mask & 0x2)) return true;
        bool absent = container_->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)) == nullptr;
        bool initialise = false;
        auto* write = static_cast<IParticleChannelMappingW*>(channels_->EnsureInterface(
            ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelClassID(kMapChannelClassWord), true,
            ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING), true, actionNode_,
            nullptr, &initialise));
        // Fetched after EnsureInterface, so that a mapping channel created just above is found as
        // well.
        auto* read =
            static_cast<IParticleChannelMappingR*>(container_->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
        if (!write || !read) return false;
        DefaultScope scope = ScopeFor(absent, initialise, news_);
        const Point3 origin(0.0f, 0.0f, 0.0f);
        // The list may name a channel twice when two outputs write the same one; the second round
        // only repeats the same defaults.
        for (int c : mapChannels) {
            // One unsigned comparison for the range -2 to 100: -2 becomes 0 and 100 becomes 102,
            // while 101 becomes 103 and -3 wraps to a huge number, so both are skipped. A channel
            // outside the range does not fail the step.
            if (static_cast<unsigned>(c + 2) > 102u) continue;
            if (!read->GetMapSupport(c)) write->SetMapSupport(c, true);
            IParticleChannelMapW* map = write->GetMapChannel(c);
            if (!map) continue;
            // Done for every scope, None included; only the UV vertices depend on which particles
            // are new.
            map->SetFaces(nullptr);
            if (scope == DefaultScope::Whole)
                map->SetUVVert(origin);
            else if (scope == DefaultScope::NewOnly)
                news_.ForEachNew([&](int i) { map->SetUVVert(i, origin); });
        }
        return true;
    }

    // Prepares the entry of the operator's selection key in the container's keyed group channel: a
    // bool channel for the selection and a time channel beside it. An existing entry is reused,
    // otherwise one is added under the key. Unlike the rows in Value, a group channel that cannot
    // be had does not fail the step, but an entry without its two writable channels does.
    bool GroupSelection(int mask, int key, OperatorStepState& state) {
        if (!(mask & 0x800)) return true;
        auto* group = static_cast<IParticleChannelKeyedGroup*>(channels_->EnsureInterface(
            kKeyedGroupChannelInterfaceID, kKeyedGroupChannelClassID, true, kKeyedGroupChannelInterfaceID,
            kKeyedGroupChannelInterfaceID, true, actionNode_, nullptr, nullptr));
        if (!group) return true;
        IObject* selected = nullptr;
        IObject* switchTimes = nullptr;
        int index = group->FindEntry(key, &selected);
        bool created = false;
        if (index >= 0) {
            switchTimes = group->GetTimeChannel(index);
        } else {
            // Remembered beyond this step: when the same action node finds the entry again, it
            // gives defaults to new particles.
            state.groupEntryCreator = actionNode_;
            index = group->AddEntry();
            if (group->IsValidIndex(index)) group->SetKey(index, key);
            selected = group->GetBoolChannel(index);
            switchTimes = group->GetTimeChannel(index);
            created = true;
        }
        auto* selectedW = InterfaceOf<IParticleChannelBoolW>(selected, ParticleWriteID(kBoolChannelWord));
        auto* timesW = InterfaceOf<IParticleChannelPTVW>(switchTimes, ParticleWriteID(kPTVChannelWord));
        if (!selectedW || !timesW) return false;
        // A fresh entry is filled whole. An entry this action node created gets defaults for new
        // particles only, or whole if all are new. An entry created under another action node is
        // left as it is, so selections already made there are kept.
        DefaultScope scope = DefaultScope::None;
        if (created)
            scope = DefaultScope::Whole;
        else if (state.groupEntryCreator == actionNode_)
            scope = ScopeFor(false, true, news_);
        SetDefault(selectedW, scope, news_, false);
        SetDefault(timesW, scope, news_, PreciseTimeValue::NegativeInfinity());
        return true;
    }

private:
    // The default here is each particle's own current time, not a constant. A global time channel
    // holds one value for all particles and is copied as one; otherwise the times are copied
    // particle by particle, up to the shorter of the two arrays.
    void TimeInEventDefaults(IParticleChannelValueW<PreciseTimeValue>* write, DefaultScope scope) {
        if (scope == DefaultScope::Whole) {
            if (particleTimes_->IsGlobal()) {
                write->SetValue(particleTimes_->GetValue());
            } else {
                std::span<const PreciseTimeValue> times = particleTimes_->GetValues();
                std::span<PreciseTimeValue> out = write->GetWritableValues();
                size_t n = std::min(times.size(), out.size());
                std::copy_n(times.begin(), n, out.begin());
            }
        } else if (scope == DefaultScope::NewOnly) {
            std::span<PreciseTimeValue> out = write->GetWritableValues();
            news_.ForEachNew([&](int i) {
                if (static_cast<size_t>(i) < out.size()) out[static_cast<size_t>(i)] = particleTimes_->GetValue(i);
            });
        }
    }

    IObject* container_;
    IChannelContainer* channels_;
    INode* actionNode_;
    const NewParticles& news_;
    const IParticleChannelPTVR* particleTimes_;
};

// The masks of the rows build on each other: bit 0x1 asks for acceleration, speed and position,
// 0x2000 for speed and position, 0x10 for position alone. A new output bit that relies on another
// channel has to be added to that channel's row too.
constexpr ChannelRow kAccelRow{0x1, PARTICLECHANNEL_ACCELERATION, kPoint3ChannelClassWord, true};
constexpr ChannelRow kSpeedRow{0x2000 | 0x1, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, true};
constexpr ChannelRow kPositionRow{0x10 | 0x2000 | 0x1, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, true};
constexpr ChannelRow kSpinRow{0x4000, PARTICLECHANNEL_SPIN, kAngAxisChannelClassWord, true};
// Spin brings orientation along in the same way: 0x4000 prepares both, 0x20 orientation only.
constexpr ChannelRow kRotationRow{0x20 | 0x4000, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord, true};
constexpr ChannelRow kScaleRow{0x40, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord, true};
// Time In Event is not transferable: it starts again in every event.
constexpr ChannelRow kTimeInEventRow{0x8000, PARTICLECHANNEL_EVENTSTART, kPTVChannelClassWord, false};
constexpr ChannelRow kDeathRow{0x10000, PARTICLECHANNEL_DEATHTIME, kPTVChannelClassWord, true};
constexpr ChannelRow kLifespanRow{0x20000, PARTICLECHANNEL_LIFESPAN, kPTVChannelClassWord, true};
constexpr ChannelRow kMassRow{0x4, PARTICLECHANNEL_MASS, kFloatChannelClassWord, true};
constexpr ChannelRow kScriptIntRow{0x80, PARTICLECHANNEL_SCRIPTINTEGER, kIntChannelClassWord, true};
constexpr ChannelRow kScriptFloatRow{0x100, PARTICLECHANNEL_SCRIPTFLOAT, kFloatChannelClassWord, true};
constexpr ChannelRow kScriptVectorRow{0x200, PARTICLECHANNEL_SCRIPTVECTOR, kPoint3ChannelClassWord, true};
constexpr ChannelRow kScriptMatrixRow{0x400, PARTICLECHANNEL_SCRIPTMATRIX, kMatrix3ChannelClassWord, true};
constexpr ChannelRow kMaterialRow{0x8, PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord, true};
constexpr ChannelRow kSelectionRow{0x1000, PARTICLECHANNEL_SELECTION, kBoolChannelClassWord, true};

bool PrepareChannels(ChannelPreparation& prep, int mask, const std::vector<int>& mapChannels, int selectionKey,
                     OperatorStepState& state) {
    const Point3 origin(0.0f, 0.0f, 0.0f);
    Matrix3 identity;
    identity.IdentityMatrix();
    const PreciseTimeValue never = PreciseTimeValue::PositiveInfinity();
    // Runs left to right and stops at the first failure; channels prepared before it stay in the
    // container. The type of each default selects the writer, so 0, 0.0f and false are not
    // interchangeable here: 0 in the mass row would cast a float channel to an int writer. The
    // value given for Time In Event only sets the type and is not written.
    return prep.Value(kAccelRow, mask, origin) && prep.Value(kSpeedRow, mask, origin) &&
           prep.Value(kPositionRow, mask, origin) &&
           prep.Value(kSpinRow, mask, AngAxis(Point3(0.0f, 0.0f, 1.0f), 0.0f)) &&
           prep.Value(kRotationRow, mask, Quat(0.0f, 0.0f, 0.0f, 1.0f)) &&
           prep.Value(kScaleRow, mask, Point3(1.0f, 1.0f, 1.0f)) &&
           prep.Value(kTimeInEventRow, mask, PreciseTimeValue(), RowDefault::TimeInEvent) &&
           prep.Value(kDeathRow, mask, never) && prep.Value(kLifespanRow, mask, never) &&
           prep.Value(kMassRow, mask, 1.0f) && prep.Value(kScriptIntRow, mask, 0) &&
           prep.Value(kScriptFloatRow, mask, 0.0f) && prep.Value(kScriptVectorRow, mask, origin) &&
           prep.Value(kScriptMatrixRow, mask, identity) && prep.Mapping(mask, mapChannels) &&
           prep.Value(kMaterialRow, mask, 0, RowDefault::MaterialIndex) && prep.Value(kSelectionRow, mask, false) &&
           prep.GroupSelection(mask, selectionKey, state);
}

// Link repair of one sub-operator: a link whose Output New changed its handle
// takes the new one; a link whose Output New is gone from the scene moves to
// the Output New that owns its stored handle. The map is built on the first
// invalid link of the evaluation only.
void RepairLinks(ICVNDataExposure* exposure, bool& mapBuilt) {
    int links = exposure->NumDataChannelLinks();
    for (int k = 0; k < links; ++k) {
        int handle = 0;
        // The call also fills in handle for an invalid link, which the look-up below needs.
        if (exposure->IsDataChannelLinkValid(k, handle)) continue;
        auto& map = DataHandleMap();
        if (!mapBuilt) {
            // The map is shared by the whole module and may still hold pointers from an earlier
            // walk, so it is emptied before the scene is collected. The caller keeps mapBuilt for
            // the evaluation, so one walk serves all its sub-operators.
            map.clear();
            CollectSceneDataHandles(GetCOREInterface()->GetRootNode());
            mapBuilt = true;
        }
        if (map.count(handle)) {
            exposure->UpdateDataChannelLink(k, nullptr);
            continue;
        }
        // Reached when the reported handle is not in the scene. If the stored one is not there
        // either, the link stays as it is and is tried again at the next evaluation.
        auto stored = map.find(exposure->GetLinkedDataHandle(k));
        if (stored != map.end()) exposure->UpdateDataChannelLink(k, stored->second);
    }
}

}  // namespace

bool EvaluateOperatorStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                          PreciseTimeValue& start, PreciseTimeValue& end, INode* actionNode, int phase) {
    // A missing control block is a failure; the early exits for an inactive step or an empty
    // container answer true.
    if (!context.HasControlBlock()) return false;
    state.actionNode = actionNode;

    int activityType = context.GetActivityType();
    TimeValue on = 0, off = 0;
    if (activityType == kActiveInInterval) {
        on = context.GetTimeOn();
        off = context.GetTimeOff();
        // Tests the bounds without changing them, before anything is asked of the container. The
        // clipping itself waits until atCurrentFrame has been taken.
        if (start > PreciseTimeValue(off, 0.0f) || end < PreciseTimeValue(on, 0.0f)) return true;
    } else if (activityType == kActiveAnimatable) {
        if (!context.IsActiveAt(end.Tick()) && !context.IsActiveAt(start.Tick())) return true;
    }

    auto* amount = InterfaceOf<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!amount) return false;
    if (amount->Count() <= 0) return true;

    // Taken before clipping: a step whose end was moved by the activity is
    // still the step that ends at the current frame.
    bool atCurrentFrame = context.GetCurrentTime() == end.Tick() && std::fabs(end.Fraction()) < 0.01f;

    if (activityType == kActiveInInterval) {
        if (!ClipToInterval(start, end, on, off)) return true;
    } else if (activityType == kActiveAnimatable) {
        if (!ClipToSwitch(start, end, [&](TimeValue t) { return context.IsActiveAt(t); })) return true;
    }
    state.stepStart = start;
    state.stepEnd = end;

    StepLists lists(state);
    std::vector<SelectedOutput>& selected = lists.Selected();
    std::vector<int>& mapChannels = lists.MapChannels();
    int mask = 0;
    bool mapBuilt = false;
    int entries = context.NumSubOperators();
    for (int j = 0; j < entries; ++j) {
        ReferenceTarget* entry = context.GetSubOperator(j);
        if (!entry) continue;
        // Comes before the tests on phase and activity, so the links of entries that sit out this
        // step are repaired too. No output computes until the loop is done, so each one computes
        // with the whole list repaired.
        if (auto* exposure = InterfaceOf<ICVNDataExposure>(entry, CVNDATAEXPOSURE_INTERFACE))
            RepairLinks(exposure, mapBuilt);

        auto* output = InterfaceOf<ICVNDataOutput>(entry, CVNDATAOUTPUT_INTERFACE);
        auto* sub = InterfaceOf<ICVNSubOperator>(entry, CVNSUBOPERATOR_INTERFACE);
        auto* item = InterfaceOf<IPDViewItem>(entry, PDVIEWITEM_INTERFACE);
        if (!output || !sub || !item) continue;
        if (output->GetProceedType() != phase) continue;
        // An output that does not depend on history runs only in the step that ends at the current
        // frame; steps on the way there skip it.
        if (!(output->IsHistoryDependent() || atCurrentFrame)) continue;
        if (!item->IsActive()) continue;

        SelectedOutput chosen{output, sub, output->GetExecutionOrder(), output->GetPriorityOrder()};
        // Insert before the first output of a later execution order, or of
        // the same execution order and a later priority; equal pairs keep
        // list order.
        auto at = selected.begin();
        for (; at != selected.end(); ++at)
            if (chosen.executionOrder < at->executionOrder ||
                (chosen.executionOrder == at->executionOrder && chosen.priorityOrder < at->priorityOrder))
                break;
        // With (1, 5) and (2, 0) in the list as execution and priority order, (1, 3) goes to the
        // front, and a second (1, 5) goes between the two.
        selected.insert(at, chosen);

        int outputMask = 0;
        // The value that means no map channel was named. It lies outside the range Mapping
        // accepts, so it cannot hide a usable channel.
        int mapChannel = -1000;
        output->GetChannelMask(outputMask, mapChannel);
        mask |= outputMask;
        if (mapChannel != -1000) mapChannels.push_back(mapChannel);
    }
    if (selected.empty()) return true;

    auto* channels = InterfaceOf<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    auto* newFlags = InterfaceOf<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
    auto* particleTimes = InterfaceOf<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME));
    BaseInterface* birthTimes = container->GetInterface(ParticleReadID(PARTICLECHANNEL_BIRTHTIME));
    // All four are required even when the mask is 0 and no channel has to be prepared.
    if (!channels || !newFlags || !particleTimes || !birthTimes) return false;

    if (mask != 0) {
        NewParticles news{newFlags, newFlags->IsAllNew(), newFlags->IsAllOld()};
        ChannelPreparation prep(container, channels, actionNode, news, particleTimes);
        // A failure here returns before any output has computed or written.
        if (!PrepareChannels(prep, mask, mapChannels, context.GetSelectionKey(), state)) return false;
    }

    // The flag is set only if it was clear, and cleared below only by the step that set it. A
    // nested step or a caller that already ignores these changes therefore keeps its setting.
    bool switchedIgnore = !IsIgnoringRefNodeChange();
    if (switchedIgnore) SetIgnoreRefNodeChange();
    ICVNGlobalData* globals = context.GetGlobalData();
    // Relies on the list being sorted by execution order, so equal orders are neighbours: orders
    // 0, 0, 1 give the runs 0 to 2 and 2 to 3. A later run reads what the earlier ones wrote.
    // Nested steps fill lists of their own, so the indices stay valid while the sub-operators
    // compute.
    for (size_t first = 0; first < selected.size();) {
        size_t last = first + 1;
        while (last < selected.size() && selected[last].executionOrder == selected[first].executionOrder) ++last;
        for (size_t i = first; i < last; ++i) selected[i].subOperator->ReleaseData(container);
        for (size_t i = first; i < last; ++i) selected[i].subOperator->GetData(container, globals);
        for (size_t i = first; i < last; ++i) selected[i].output->WriteData(container, globals);
        first = last;
    }
    if (switchedIgnore) ClearIgnoreRefNodeChange();
    return true;
}

// ---- the data-handle map ----

std::map<int, ReferenceTarget*>& DataHandleMap() {
    // Created at the first call and shared by all data operators of the module. The pointers are
    // not owned.
    static std::map<int, ReferenceTarget*> map;
    return map;
}

namespace {

ICVNDataOperator* DataOperatorOfNode(INode* node) {
    Object* object = GetPFObject(node->GetObjectRef());
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

ICVNDataOperator* DataOperatorOf(ReferenceTarget* target) {
    return InterfaceOf<ICVNDataOperator>(target, CVNDATAOPERATOR_INTERFACE);
}

void CollectHandles(ICVNDataOperator* op) {
    auto& map = DataHandleMap();
    int n = op->NumSubOperators();
    for (int i = 0; i < n; ++i) {
        ReferenceTarget* sub = op->GetSubOperator(i);
        auto* exposure = InterfaceOf<ICVNDataExposure>(sub, CVNDATAEXPOSURE_INTERFACE);
        if (!exposure) continue;
        int handle = exposure->GetDataHandle();
        // Handle 0 stands for none. emplace leaves an existing key alone, so the order of
        // collection decides which of two equal handles is linked to.
        if (handle != 0) map.emplace(handle, sub);
    }
}

void RelinkHandles(ICVNDataOperator* op) {
    auto& map = DataHandleMap();
    int n = op->NumSubOperators();
    for (int i = 0; i < n; ++i) {
        auto* exposure = InterfaceOf<ICVNDataExposure>(op->GetSubOperator(i), CVNDATAEXPOSURE_INTERFACE);
        if (!exposure) continue;
        int links = exposure->NumDataChannelLinks();
        for (int k = 0; k < links; ++k) {
            int handle = exposure->GetLinkedDataHandle(k);
            if (handle == 0) continue;
            auto found = map.find(handle);
            // A handle the map does not know leaves its link untouched.
            if (found != map.end()) exposure->SetDataChannelLink(k, found->second);
        }
    }
}

// Visits a node before its children, and accepts a null node, so a missing root simply visits
// nothing. The callback is passed by value at each level, so state it kept inside itself would not
// be shared across the tree.
template <class Fn>
void WalkNodes(INode* node, Fn fn) {
    if (!node) return;
    fn(node);
    int children = node->NumberOfChildren();
    for (int i = 0; i < children; ++i) WalkNodes(node->GetChildNode(i), fn);
}

}  // namespace

void CollectSceneDataHandles(INode* node) {
    WalkNodes(node, [](INode* n) {
        if (ICVNDataOperator* op = DataOperatorOfNode(n)) CollectHandles(op);
    });
}

void CollectOperatorDataHandles(ReferenceTarget* dataOperator) {
    if (ICVNDataOperator* op = DataOperatorOf(dataOperator)) CollectHandles(op);
}

void RelinkSceneDataChannels(INode* node) {
    WalkNodes(node, [](INode* n) {
        if (ICVNDataOperator* op = DataOperatorOfNode(n)) RelinkHandles(op);
    });
}

void RelinkOperatorDataChannels(ReferenceTarget* dataOperator) {
    if (ICVNDataOperator* op = DataOperatorOf(dataOperator)) RelinkHandles(op);
}

// Both collections must be finished before any linking, since scene links may point into the
// loaded operator and its links into the scene. The scene goes first, so when both hold handle 12,
// links to 12 go to the scene's entry. The separate calls cover an operator that no scene node
// leads to; for one already in the scene they add no new keys.
void RebuildDataHandleMap(ReferenceTarget* dataOperator) {
    DataHandleMap().clear();
    INode* root = GetCOREInterface()->GetRootNode();
    CollectSceneDataHandles(root);
    CollectOperatorDataHandles(dataOperator);
    RelinkSceneDataChannels(root);
    RelinkOperatorDataChannels(dataOperator);
}

}  // namespace RADudeda
