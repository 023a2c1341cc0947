// Costs of the host's per-particle building blocks, each against a plain loop
// doing the same arithmetic in the same run: transforming points by a Matrix3,
// drawing from RandGenerator (with its scripted-mode check), and counting bits.
#include "host/base/BitArray.h"
#include "host/base/RandGenerator.h"
#include "host/math/Math.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int kCount = 4096;

// Each coordinate is a multiple of 1/8 no larger than 2047.5, so the float values are exact and
// every run starts from the same points.
std::vector<Point3> Points() {
    std::vector<Point3> pts(kCount);
    for (int i = 0; i < kCount; ++i) pts[std::size_t(i)] = Point3(i * 0.5f, i * 0.25f, -i * 0.125f);
    return pts;
}

void BM_PointTransform(benchmark::State& state) {
    std::vector<Point3> pts = Points(), out(kCount);
    Matrix3 m;
    m.SetRotate(QFromAngAxis(0.3f, Point3(1, 2, 3)));
    m.PreScale(Point3(2, 3, 4), FALSE);
    m.SetTrans(Point3(1, 2, 3));
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[std::size_t(i)] = pts[std::size_t(i)] * m;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PointTransform);

void BM_PointTransformPlainLoop(benchmark::State& state) {
    std::vector<Point3> pts = Points(), out(kCount);
    // Three rows of three factors, then the translation in a[9] to a[11]; a point is multiplied as
    // a row vector. For i = 2 the point is (1, 0.5, -0.25) and x becomes 0.9 - 0.05 - 0.05 + 1 =
    // 1.8. The factors are not those of the Matrix3 above, so only the times compare, not the
    // results.
    float a[12] = {0.9f, 0.1f, 0.2f, -0.1f, 0.8f, 0.3f, 0.2f, -0.3f, 0.7f, 1, 2, 3};
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const Point3& p = pts[std::size_t(i)];
            out[std::size_t(i)] =
                Point3(p.x * a[0] + p.y * a[3] + p.z * a[6] + a[9], p.x * a[1] + p.y * a[4] + p.z * a[7] + a[10],
                       p.x * a[2] + p.y * a[5] + p.z * a[8] + a[11]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PointTransformPlainLoop);

void BM_Rand01(benchmark::State& state) {
    // Made once outside the timed loop, so seeding is not measured and the draws run on from one
    // iteration to the next.
    RandGenerator g(7);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kCount; ++i) sum += g.Rand01();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Rand01);

// The same PCG step without the draw counter and script check.
void BM_Rand01PlainLoop(benchmark::State& state) {
    std::uint64_t s = 0x853c49e6748fea9bULL;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kCount; ++i) {
            // The output is made from the state before the step, so it need not wait for the
            // multiplication.
            std::uint64_t old = s;
            s = old * 6364136223846793005ULL + 1442695040888963407ULL;
            std::uint32_t x = std::uint32_t(((old >> 18u) ^ old) >> 27u);
            std::uint32_t rot = std::uint32_t(old >> 59u);
            // Rotates x right by rot, 0 to 31. At rot 0 the left shift would be 32, which is
            // undefined for 32 bits; the mask makes it 0. The last shift leaves 31 bits.
            std::uint32_t r = ((x >> rot) | (x << ((32 - rot) & 31))) >> 1;
            // Keeps the top 24 of the 31 bits, which a float holds exactly, so the largest draw is
            // 16777215 / 16777216, below 1.
            sum += float(r >> 7) * (1.0f / 16777216.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Rand01PlainLoop);

void BM_BitArrayNumberSet(benchmark::State& state) {
    BitArray b(100000);
    // Sets bits 0, 3, ... 99999, which is 33334 of them.
    for (int i = 0; i < 100000; i += 3) b.Set(i);
    for (auto _ : state) benchmark::DoNotOptimize(b.NumberSet());
    // Counts the bits scanned, not the bits set.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BitArrayNumberSet);
}  // namespace
