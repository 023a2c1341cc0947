// Cost of reading parameter values against the practical limit: the same
// values read from a plain array in the same run.
//
// Plain: a float parameter without controller. Keyed: the same parameter
// behind a keyframe controller, read at a time between keys. Table: every
// entry of an int table read by index, as the copy buffer's lists are.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/params/IParamBlock2.h"

namespace {

ParamBlockDesc2 gDesc(0, "Bench", 0, nullptr, 0,                                               //
                      0, "Value", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.5f, p_end,         //
                      1, "List", TYPE_INT_TAB, 2048, P_VARIABLE_SIZE, 0, p_default, 3, p_end,  //
                      p_end);

void BM_PlainArrayFloat(benchmark::State& state) {
    std::vector<float> values(1, 1.5f);
    for (auto _ : state) {
        float v = values[0];
        benchmark::DoNotOptimize(v);
    }
}

void BM_BlockFloat(benchmark::State& state) {
    IParamBlock2* pb = CreateParameterBlock2(&gDesc, nullptr);
    for (auto _ : state) {
        float v = pb->GetFloat(0, 0);
        benchmark::DoNotOptimize(v);
    }
    pb->DeleteThis();
}

void BM_BlockFloatKeyed(benchmark::State& state) {
    IParamBlock2* pb = CreateParameterBlock2(&gDesc, nullptr);
    {
        AnimateOnGuard animate;
        pb->SetValue(0, 4800, 5.0f);
        pb->SetValue(0, 9600, 2.0f);
    }
    for (auto _ : state) {
        Interval valid = FOREVER;
        float v = 0.0f;
        pb->GetValue(0, 7200, v, valid);
        benchmark::DoNotOptimize(v);
    }
    pb->DeleteThis();
}

void BM_PlainArrayTable(benchmark::State& state) {
    std::vector<int> values(2048, 3);
    for (auto _ : state) {
        long sum = 0;
        for (int v : values) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}

void BM_BlockTable(benchmark::State& state) {
    IParamBlock2* pb = CreateParameterBlock2(&gDesc, nullptr);
    for (auto _ : state) {
        long sum = 0;
        for (int k = 0, n = pb->Count(1); k < n; ++k) sum += pb->GetInt(1, 0, k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2048);
    pb->DeleteThis();
}

}  // namespace

BENCHMARK(BM_PlainArrayFloat);
BENCHMARK(BM_BlockFloat);
BENCHMARK(BM_BlockFloatKeyed);
BENCHMARK(BM_PlainArrayTable);
BENCHMARK(BM_BlockTable);
