// The core's per-particle loops on 10^6 particles against hand-written loops
// over plain arrays: the collapse check of a uniform float output (the worst
// case, every value compared), and the default filter combination of two
// per-particle Boolean filters. Compare the times of each pair from one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSimpleSubOperator.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"

namespace {

constexpr int kParticles = 1000000;

// The count is set before the values are fetched, so the span covers all the particles. The caller
// owns the channel and must release it.
IObject* MakeFloats(float value) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kFloatChannelClassWord));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(kParticles);
    auto values = ChannelPart<IParticleChannelFloatW>(channel, ParticleWriteID(kFloatChannelWord))->GetWritableValues();
    std::fill(values.begin(), values.end(), value);
    return channel;
}

// True and false in runs of `period` particles: with 3, particles 0 to 2 are true, 3 to 5 false, 6
// to 8 true. `period` must not be 0. The caller releases the channel.
IObject* MakeAlternatingBools(int period) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(kParticles);
    auto values = ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord))->GetWritableValues();
    for (int i = 0; i < kParticles; ++i) values[std::size_t(i)] = (i / period) % 2 == 0;
    return channel;
}

void CollapseCheck(benchmark::State& state) {
    IObject* channel = MakeFloats(1.5f);
    auto* write = ChannelPart<IParticleChannelFloatW>(channel, ParticleWriteID(kFloatChannelWord));
    for (auto _ : state) {
        state.PauseTiming();
        // A collapse leaves one global value, so without this write later rounds would have no
        // values to compare. Writing the same 1.5 keeps the channel uniform, so that no difference
        // ends the check early. The clock is stopped because the expansion is not what is
        // measured.
        write->SetValue(0, 1.5f);  // per particle again (expands the global value)
        state.ResumeTiming();
        benchmark::DoNotOptimize(CollapseUniformChannel(channel, CVNRawDataType::Real));
    }
    channel->ReleaseIObject();
}
BENCHMARK(CollapseCheck)->Unit(benchmark::kMillisecond);

void CollapseHandLoop(benchmark::State& state) {
    std::vector<float> values(kParticles, 1.5f);
    for (auto _ : state) {
        bool equal = true;
        // The loop would stop at the first difference; as all values are equal it makes all
        // 999,999 comparisons, the same worst case as CollapseCheck.
        for (int i = 1; i < kParticles && equal; ++i) equal = values[std::size_t(i)] == values[0];
        benchmark::DoNotOptimize(equal);
    }
}
BENCHMARK(CollapseHandLoop)->Unit(benchmark::kMillisecond);

// A source item whose output is a stored Boolean channel and whose filter is
// another: the filter combination of a user reads the filters of its inputs.
ParamBlockDesc2& InputsDesc() {
    // Built on the first call and shared by all BenchItem objects. Parameter 0 is the filter, 1
    // and 2 are the inputs.
    static ParamBlockDesc2* desc = [] {
        auto* d = new ParamBlockDesc2(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
        for (int i = 1; i <= 2; ++i) d->AddParam(ParamID(i), "Input", TYPE_REFTARG, 0, 0, p_end);
        return d;
    }();
    return *desc;
}

// Plays both parts in FilterCombination. With `filter` set it is a source that hands out that
// channel at no cost per particle; with `filter` null it is the user, and the base class's
// CalculateFilter, the code being timed, combines the filters of its inputs.
class BenchItem : public CVNSimpleSubOperator {
public:
    explicit BenchItem(int inputs) : inputs(inputs) {
        HoldSuspendGuard guard;
        ReplaceReference(1, CreateParameterBlock2(&InputsDesc(), this));
    }
    ClassDesc* GetClassDesc() override { return nullptr; }
    const char* GetDefaultName() override { return "Bench"; }
    int NumInputs() override { return inputs; }
    int MaxInputs() override { return 2; }
    bool IsInstanced() override { return false; }
    // Reports success without making any data, since only filters are measured.
    bool CalculateData(IObject*, ICVNGlobalData*) override { return true; }
    bool CalculateFilter(IObject* container, ICVNGlobalData* globals) override {
        if (filter) {
            // This reference goes with the pointer stored for the container; the one from
            // MakeAlternatingBools stays with FilterCombination, so the channel outlives each
            // release of the stored result.
            filter->AcquireIObject();
            _filterData(container) = filter;
            _validFilter(container) = true;
            return true;
        }
        return CVNSimpleSubOperator::CalculateFilter(container, globals);
    }
    // 0 for the sources, 2 for the user.
    int inputs;
    // Set from outside and not released by this class: FilterCombination gives the reference back.
    IObject* filter = nullptr;
};

void FilterCombination(benchmark::State& state) {
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    auto* a = new BenchItem(0);
    auto* b = new BenchItem(0);
    // Periods 3 and 5 give a pattern that repeats every 30 particles, with both filters true for 8
    // of them (0-2, 12-14, 20 and 24), so the combined result is mixed.
    a->filter = MakeAlternatingBools(3);
    b->filter = MakeAlternatingBools(5);
    auto* user = new BenchItem(2);
    user->SetInputNode(0, a);
    user->SetInputNode(1, b);
    for (auto _ : state) {
        // Drops the result of the round before; otherwise GetFilterData could answer with the
        // stored filter instead of combining again.
        user->ReleaseData(container);
        benchmark::DoNotOptimize(user->GetFilterData(container, nullptr));
    }
    // The last round's result is dropped while the container it belongs to still exists.
    user->ReleaseData(container);
    a->filter->ReleaseIObject();
    b->filter->ReleaseIObject();
    HoldSuspendGuard guard;
    user->DeleteMe();
    container->ReleaseIObject();
}
BENCHMARK(FilterCombination)->Unit(benchmark::kMillisecond);

void FilterHandLoop(benchmark::State& state) {
    // One char per value, as vector<bool> would pack the values into bits and time the unpacking
    // too.
    std::vector<char> a(kParticles), b(kParticles), out(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        // The same patterns as MakeAlternatingBools(3) and (5), so both sides of the pair combine
        // equal data.
        a[std::size_t(i)] = (i / 3) % 2 == 0;
        b[std::size_t(i)] = (i / 5) % 2 == 0;
    }
    for (auto _ : state) {
        for (int i = 0; i < kParticles; ++i) out[std::size_t(i)] = a[std::size_t(i)] && b[std::size_t(i)];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(FilterHandLoop)->Unit(benchmark::kMillisecond);

}  // namespace
