// The Data Test step: reset the private Test channel, evaluate, and read the
// verdicts back into pass bits, test times and one integrator call. See
// DataTestStep.h.
#include "dataoperator/operator/DataTestStep.h"

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/PerfCounter.h"
#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"

#include <span>

namespace RADudeda {

namespace {

// Adds the wall time of the step to the profile on every way out.
class StepTimer {
public:
    // Holds timeEnd by reference, not by value: the destructor thus files the time under the step
    // end as the evaluation left it. Both state and timeEnd have to outlive the timer.
    StepTimer(OperatorStepState& state, IObject* container, const PreciseTimeValue& timeEnd)
        : state_(state), container_(container), timeEnd_(timeEnd) {
        // The chain stops at the first failure, so timing_ is true only with a start count and a
        // frequency above zero, which the division in the destructor relies on. With profiling off
        // the clock is not touched.
        timing_ = state.useProfileTools && QueryPerformanceFrequency(&frequency_) && frequency_.QuadPart > 0 &&
                  QueryPerformanceCounter(&before_);
    }
    ~StepTimer() {
        if (!timing_) return;
        LARGE_INTEGER after{};
        QueryPerformanceCounter(&after);
        // The counts are subtracted as integers before the conversion, which keeps small
        // differences exact. 25000 counts at 10000000 per second give 0.0025 seconds.
        float seconds = static_cast<float>(static_cast<double>(after.QuadPart - before_.QuadPart) /
                                           static_cast<double>(frequency_.QuadPart));
        state_.AddCalcTime(state_.PhaseOf(container_), timeEnd_.Tick(), seconds);
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    OperatorStepState& state_;
    IObject* container_;
    const PreciseTimeValue& timeEnd_;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER before_{};
    bool timing_ = false;
};

template <class I>
I* Part(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

}  // namespace

// Works in three stages: reset the verdicts through the channel's write side, evaluate the
// operator once per repeat, then fetch the channel's read side and translate the verdicts. The
// stages share timeEnd, so the verdicts are judged against the value the last evaluation left in
// it.
bool ProceedTestStep(IOperatorStepContext& context, OperatorStepState& state, IObject* container,
                     PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, INode* actionNode,
                     IPFIntegrator* integrator, BitArray& testResult, Tab<float>& testTime) {
    auto* channels = Part<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    if (!channels) return false;
    StepTimer timer(state, container, timeEnd);

    // Has to be read here, because testTime is resized further down and its count then no longer
    // tells what the caller asked for.
    const bool testing = testTime.Count() > 0;
    ICVNGlobalData* globals = context.GetGlobalData();
    Object* owner = context.GetPrivateChannelOwner();
    Interface_ID readID = globals ? globals->GetPrivateChannelReadID() : Interface_ID();
    Interface_ID writeID = globals ? globals->GetPrivateChannelWriteID() : Interface_ID();

    if (testing) {
        // A channel of another class under the Test channel's ids is refused
        // by the container: the step fails instead of writing through it.
        auto* write = static_cast<IParticleChannelTestW*>(channels->EnsureInterface(
            writeID, kTestChannelClassID, true, readID, writeID, false, actionNode, owner, nullptr));
        if (!write) return false;
        IParticleChannelBoolW* passes = write->GetBoolChannel();
        IParticleChannelPTVW* exits = write->GetTimeChannel();
        if (!passes || !exits) return false;
        // Both resets set one value for the whole channel. If no item writes a flag, the channel
        // stays uniformly false and the short way out below applies.
        passes->SetValue(false);
        exits->SetValue(timeStart);
    }

    // The count is taken once, at the step end as it stands before any evaluation. A count of zero
    // or less skips the evaluation, and a test then finds only the reset verdicts.
    int repeats = context.HasControlBlock() ? context.GetRepeats(timeEnd.Tick()) : 1;
    for (int r = 0; r < repeats; ++r) {
        // Every repeat starts from a fresh copy, so timeStart stays the origin from which the test
        // times below are measured.
        PreciseTimeValue start = timeStart;
        if (!EvaluateOperatorStep(context, state, container, start, timeEnd, actionNode, kPhaseNormal)) return false;
    }
    if (!testing) return true;

    auto* amount = Part<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    auto* particleTimes = Part<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME));
    if (!amount || !particleTimes) return false;
    // Counted after the evaluation, so the results are sized for the particles present now.
    const int n = amount->Count();
    if (n == 0) return true;
    IObject* testChannel = channels->GetPrivateInterface(readID, owner, actionNode);
    auto* read = Part<IParticleChannelTestR>(testChannel, readID);
    if (!read) return false;
    IParticleChannelBoolR* passes = read->GetBoolChannel();
    IParticleChannelPTVR* exits = read->GetTimeChannel();
    if (!passes || !exits) return false;

    testResult.SetSize(n);
    testResult.ClearAll();
    int before = testTime.Count();
    testTime.SetCount(n);
    // Only the added entries are zeroed. With one entry on entry and four particles, entries 1 to
    // 3 become 0 and entry 0 keeps the caller's value unless particle 0 passes.
    for (int i = before; i < n; ++i) testTime[i] = 0.0f;
    if (passes->IsGlobal() && !passes->GetValue()) return true;

    BitArray moved(n);
    moved.ClearAll();
    std::span<const bool> flags = passes->GetValues();
    // Bounded by both counts, so a particle without a flag of its own does not pass.
    for (int i = 0; i < n && static_cast<size_t>(i) < flags.size(); ++i) {
        if (!flags[static_cast<size_t>(i)]) continue;
        PreciseTimeValue exit = exits->GetValue(i);
        if (exit > timeEnd) continue;
        testResult.Set(i);
        // Test times are ticks from the step's start and never negative: with a start of 160, an
        // exit at 200 gives 40 and an exit at 100 gives 0.
        testTime[i] = exit < timeStart ? 0.0f : (exit - timeStart).AsFloatTicks();
        if (exit > particleTimes->GetValue(i)) moved.Set(i);
    }

    if (integrator && moved.AnyBitSet()) {
        // The integrator gets absolute times, rebuilt from the clamped test times: 160 + 40 gives
        // 200 again. Particles outside moved hold a default time, which the mask marks as not
        // meant.
        Tab<PreciseTimeValue> times;
        times.SetCount(n);
        for (int i = 0; i < n; ++i)
            times[i] = moved[i] ? timeStart + PreciseTimeValue(testTime[i]) : PreciseTimeValue();
        integrator->Proceed(container, times, moved);
    }
    return true;
}

}  // namespace RADudeda
