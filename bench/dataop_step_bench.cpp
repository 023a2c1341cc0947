// The data operator's integration step over 10^5 particles with one trivial
// output (mass = mass * 0.5 + 1 over the channel's span) against a hand loop
// doing the same arithmetic on a plain array. The difference is what the step
// itself costs: activity checks, selection and ordering, channel preparation
// and the release/get/write run. Compare the two times from one run.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataOutput.h"
#include "dataoperator/operator/OperatorStep.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"

namespace {

using namespace RADudeda;

constexpr int kParticles = 100000;

// The descriptor is a function-local static, so it is built once, on the first call, and the same
// object is handed out by reference from then on.
ParamBlockDesc2& InputsDesc() {
    static ParamBlockDesc2 desc(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
    return desc;
}

// The smallest output that still does real work: it has no inputs, its CalculateData only reports
// success, and the arithmetic sits in WriteData.
class MassOutput : public CVNSimpleSubOperator, public ICVNDataOutput {
public:
    MassOutput() {
        HoldSuspendGuard guard;
        ReplaceReference(1, CreateParameterBlock2(&InputsDesc(), this));
    }
    using CVNSimpleSubOperator::GetInterface;
    // The class has two bases, so the output interface must be returned through a static_cast that
    // adjusts the pointer to the ICVNDataOutput part. Other ids go on to CVNSimpleSubOperator.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATAOUTPUT_INTERFACE) return static_cast<ICVNDataOutput*>(this);
        return CVNSimpleSubOperator::GetInterface(id);
    }
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    ClassDesc* GetClassDesc() override { return nullptr; }
    const char* GetDefaultName() override { return "Mass"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    bool IsInstanced() override { return false; }
    bool CalculateData(IObject*, ICVNGlobalData*) override { return true; }

    int GetProceedType() override { return kPhaseNormal; }
    // True fits the arithmetic: WriteData computes the new mass from the mass already in the
    // channel.
    bool IsHistoryDependent() override { return true; }
    int GetExecutionOrder() override { return 1; }
    bool SetExecutionOrder(int) override { return true; }
    bool ChangesAmount() override { return false; }
    int GetPriorityOrder() override { return 1; }
    bool SetPriorityOrder(int) override { return true; }
    bool GetChannelMask(int& mask, int&) override {
        mask = 0x4;
        return true;
    }
    bool WriteData(IObject* container, ICVNGlobalData*) override {
        auto* mass =
            static_cast<IParticleChannelFloatW*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_MASS)));
        // Without a mass channel there is nothing to write to, so the output reports failure
        // instead of dereferencing null.
        if (!mass) return false;
        // Writes in place through the reference. Repeated passes approach 2 (6 gives 4, then 3,
        // then 2.5), so values neither overflow nor shrink towards zero, however many iterations
        // run.
        for (float& m : mass->GetWritableValues()) m = m * 0.5f + 1.0f;
        return true;
    }
};

// Answers the step's questions with constants, describing one sub-operator that is active at all
// times and runs once.
class BenchContext : public IOperatorStepContext {
public:
    bool HasControlBlock() override { return true; }
    int GetActivityType() override { return kActiveAlways; }
    TimeValue GetTimeOn() override { return 0; }
    TimeValue GetTimeOff() override { return 0; }
    bool IsActiveAt(TimeValue) override { return true; }
    int GetRepeats(TimeValue) override { return 1; }
    int GetSelectionKey() override { return 0; }
    int NumSubOperators() override { return 1; }
    // The index can be ignored because NumSubOperators reports just one.
    ReferenceTarget* GetSubOperator(int) override { return output; }
    TimeValue GetCurrentTime() override { return 0; }
    ICVNGlobalData* GetGlobalData() override { return nullptr; }
    Object* GetPrivateChannelOwner() override { return nullptr; }
    // Not owned: the benchmark sets it before the first step and deletes the output itself.
    ReferenceTarget* output = nullptr;
};

// The cast is unchecked, so W must be the write interface that belongs to classWord.
template <class W>
W* Ensure(IChannelContainer* cc, ULONG channel, ULONG classWord) {
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(channel), ParticleWriteID(channel), true, nullptr,
                                               nullptr, nullptr));
}

void OperatorStep(benchmark::State& state) {
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    auto* cc = static_cast<IChannelContainer*>(container);
    // The channels are created and filled before the timed loop, so their setup is not part of the
    // measurement.
    Ensure<IParticleChannelNewW>(cc, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetAllOld();
    Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_TIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
    Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
    auto mass = Ensure<IParticleChannelFloatW>(cc, PARTICLECHANNEL_MASS, kFloatChannelClassWord)->GetWritableValues();
    // Start values cycle through 0 to 6, the same as in HandLoop.
    for (int i = 0; i < kParticles; ++i) mass[std::size_t(i)] = float(i % 7);

    auto* output = new MassOutput;
    BenchContext context;
    context.output = output;
    // Declared outside the loop, so one state serves all iterations.
    OperatorStepState stepState;
    for (auto _ : state) {
        // Made anew in each iteration, so every step is asked to run from 0 to 160. The masses are
        // not reset and carry over.
        PreciseTimeValue end(160);
        benchmark::DoNotOptimize(ProceedOperatorStep(context, stepState, container, PreciseTimeValue(0), end, nullptr));
    }
    // Stays in force to the end of the function, covering both the deletion of the output and the
    // release of the container.
    HoldSuspendGuard guard;
    output->DeleteMe();
    container->ReleaseIObject();
}
BENCHMARK(OperatorStep)->Unit(benchmark::kMicrosecond);

// The baseline: same count, start values and arithmetic as OperatorStep, but on a plain vector
// with no container or channels.
void HandLoop(benchmark::State& state) {
    std::vector<float> mass(kParticles);
    for (int i = 0; i < kParticles; ++i) mass[std::size_t(i)] = float(i % 7);
    for (auto _ : state) {
        for (float& m : mass) m = m * 0.5f + 1.0f;
        benchmark::DoNotOptimize(mass.data());
    }
}
BENCHMARK(HandLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
