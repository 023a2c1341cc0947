// The Complex channel's amount operations against the same operations
// written by hand on its three host sub-channels (the practical limit: the
// composite adds one forwarding call per sub-channel and per operation), and
// the mesh volume over a sphere of many faces.
#include <benchmark/benchmark.h>

#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace {

// Each channel benchmark comes as a pair, one on the composite and one on three separate channels,
// given the same count and the same input from the two helpers here. Inputs are built before the
// timed loop, and each pass sets the count again before the operation, so that call is part of
// both times. The mesh benchmark stands alone and reuses one sphere.
BitArray EveryOther(int n) {
    BitArray bits(n);
    for (int i = 0; i < n; i += 2) bits.Set(i);
    return bits;
}

// Entries 0, 3, 6 and so on are 2 and the others 1, so 10000 entries add up to 13334.
Tab<int> Twos(int n) {
    Tab<int> table;
    table.SetCount(n);
    for (int i = 0; i < n; ++i) table[i] = (i % 3 == 0) ? 2 : 1;
    return table;
}

void ComplexDeleteAndRefill(benchmark::State& state) {
    const int n = int(state.range(0));
    SubOperators::ParticleChannelComplex channel;
    const BitArray bits = EveryOther(n);
    for (auto _ : state) {
        // Delete changes the channel, so the count is restored to n, which the bit array was sized
        // for.
        channel.SetCount(n);
        channel.Delete(bits);
        benchmark::DoNotOptimize(channel.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void HandDeleteAndRefill(benchmark::State& state) {
    const int n = int(state.range(0));
    ParticleChannelPoint3 v;
    ParticleChannelInt i;
    ParticleChannelPTV t;
    const BitArray bits = EveryOther(n);
    for (auto _ : state) {
        // All three channels share one bit array, as the parts of a composite must stay equal in
        // length.
        v.SetCount(n), i.SetCount(n), t.SetCount(n);
        v.Delete(bits), i.Delete(bits), t.Delete(bits);
        benchmark::DoNotOptimize(v.Count());
    }
    // Items are n particles, not three times n, which keeps the rate comparable with the
    // composite's.
    state.SetItemsProcessed(state.iterations() * n);
}

void ComplexSpawn(benchmark::State& state) {
    const int n = int(state.range(0));
    SubOperators::ParticleChannelComplex channel;
    const Tab<int> table = Twos(n);
    for (auto _ : state) {
        channel.SetCount(n);
        channel.Spawn(table);
        benchmark::DoNotOptimize(channel.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void HandSpawn(benchmark::State& state) {
    const int n = int(state.range(0));
    ParticleChannelPoint3 v;
    ParticleChannelInt i;
    ParticleChannelPTV t;
    const Tab<int> table = Twos(n);
    for (auto _ : state) {
        v.SetCount(n), i.SetCount(n), t.SetCount(n);
        v.Spawn(table), i.Spawn(table), t.Spawn(table);
        benchmark::DoNotOptimize(v.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void MeshVolume(benchmark::State& state) {
    Mesh sphere;
    BuildSphereMesh(sphere, 1.0f, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(SubOperators::GetMeshVolume(sphere));
    // The rate is in faces, taken from the built mesh because the argument is not itself a face
    // count.
    state.SetItemsProcessed(state.iterations() * sphere.getNumFaces());
}

}  // namespace

BENCHMARK(ComplexDeleteAndRefill)->Arg(10000)->Arg(1000000);
BENCHMARK(HandDeleteAndRefill)->Arg(10000)->Arg(1000000);
BENCHMARK(ComplexSpawn)->Arg(10000)->Arg(1000000);
BENCHMARK(HandSpawn)->Arg(10000)->Arg(1000000);
BENCHMARK(MeshVolume)->Arg(32)->Arg(256);
