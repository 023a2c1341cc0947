// The Function's whole-channel kernels against hand-written loops doing the
// same arithmetic in the same run: Vector Addition of two per-particle
// operands with real pre-factors, and Square of per-particle reals, over
// 10^6 particles, without and with a filter.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "suboperators/FunctionKernels.h"

using namespace SubOperators::FunctionKernels;

namespace {
constexpr size_t kCount = 1000000;

std::vector<Point3> Points(float s) {
    std::vector<Point3> pts(kCount);
    for (size_t i = 0; i < kCount; ++i) pts[i] = Point3(float(i) * s, float(i) * 0.25f, -float(i) * 0.125f);
    return pts;
}

std::unique_ptr<bool[]> EveryOther() {
    std::unique_ptr<bool[]> pass(new bool[kCount]);
    for (size_t i = 0; i < kCount; ++i) pass[i] = (i % 2) == 0;
    return pass;
}

void BM_VectorAddKernel(benchmark::State& state) {
    const std::vector<Point3> x = Points(0.5f), y = Points(2.0f);
    std::vector<Point3> out(kCount);
    const float f1 = 1.5f, f2 = -0.75f;
    const std::unique_ptr<bool[]> passAll = EveryOther();
    const bool* pass = state.range(0) ? passAll.get() : nullptr;
    for (auto _ : state) {
        Result<Point3> r;
        r.values = out;
        VectorVector(2, Operand<Point3>::PerParticle(x), Operand<float>::Global(f1), Operand<Point3>::PerParticle(y),
                     Operand<float>::Global(f2), Filter{pass}, r);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_VectorAddHandLoop(benchmark::State& state) {
    const std::vector<Point3> x = Points(0.5f), y = Points(2.0f);
    std::vector<Point3> out(kCount);
    const float f1 = 1.5f, f2 = -0.75f;
    const std::unique_ptr<bool[]> pass = EveryOther();
    const bool filtered = state.range(0) != 0;
    for (auto _ : state) {
        if (filtered) {
            for (size_t i = 0; i < kCount; ++i)
                if (pass[i]) out[i] = x[i] * f1 + y[i] * f2;
        } else {
            for (size_t i = 0; i < kCount; ++i) out[i] = x[i] * f1 + y[i] * f2;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_RealSquareKernel(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i) x[i] = float(i) * 0.001f;
    const float f = 2.0f;
    for (auto _ : state) {
        Result<float> r;
        r.values = out;
        SingleReal(50, Operand<float>::PerParticle(x), Operand<float>::Global(f), {}, r);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_RealSquareHandLoop(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i) x[i] = float(i) * 0.001f;
    const float f = 2.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            const float v = x[i] * f;
            out[i] = v * v;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

}  // namespace

BENCHMARK(BM_VectorAddKernel)->Arg(0)->Arg(1);
BENCHMARK(BM_VectorAddHandLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_RealSquareKernel);
BENCHMARK(BM_RealSquareHandLoop);
