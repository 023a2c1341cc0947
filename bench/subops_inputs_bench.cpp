// Input Standard and Input Proxy against hand-written loops doing the same
// work: reading the speed magnitude and the position of every particle of a
// container (for Input Proxy: of the proxy container, by own index) into a
// new channel.
// The ratio of the two times in one run is the cost of the sub-operator's
// generality (value-function choice, output creation, filter handling).
#include <benchmark/benchmark.h>

#include <vector>

#include "host/particles/ParticleContainer.h"
#include "suboperators/inputs/InputProxyEvaluation.h"
#include "suboperators/inputs/InputStandardEvaluation.h"

using namespace SubOperators;

namespace {

// A container of n particles with per-particle positions and speeds.
ParticleContainer* MakeContainer(int n) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(n);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    for (ULONG channel : {PARTICLECHANNEL_POSITION, PARTICLECHANNEL_SPEED}) {
        auto* write = static_cast<IParticleChannelPoint3W*>(
            cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(kPoint3ChannelClassWord), true,
                                ParticleReadID(channel), ParticleWriteID(channel), true, nullptr, nullptr, nullptr));
        std::span<Point3> values = write->GetWritableValues();
        for (int i = 0; i < n; ++i) values[size_t(i)] = Point3(float(i), float(i % 7), 1.0f);
    }
    return c;
}

void InputStandardRead(benchmark::State& state, int dataType, int subType) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    InputStandardSettings s;
    s.dataType = dataType;
    s.speedType = subType;
    s.positionType = subType;
    for (auto _ : state) {
        IObject* out = EvaluateInputStandard(s, c, n, nullptr, ParticleFilter(), nullptr);
        benchmark::DoNotOptimize(out);
        out->ReleaseIObject();
    }
    c->ReleaseIObject();
    state.SetItemsProcessed(state.iterations() * n);
}

// The same as a plain loop: a new float channel filled with the lengths.
void HandSpeedMagnitude(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    for (auto _ : state) {
        auto* speed = static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED)));
        IObject* out = CreateParticleChannel(ParticleChannelClassID(kFloatChannelClassWord));
        static_cast<IParticleChannelAmountW*>(out->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))->SetCount(n);
        auto* write = static_cast<IParticleChannelFloatW*>(out->GetInterface(ParticleWriteID(kFloatChannelWord)));
        std::span<const Point3> in = speed->GetValues();
        std::span<float> target = write->GetWritableValues();
        for (int i = 0; i < n; ++i) target[size_t(i)] = Length(in[size_t(i)]);
        benchmark::DoNotOptimize(out);
        out->ReleaseIObject();
    }
    c->ReleaseIObject();
    state.SetItemsProcessed(state.iterations() * n);
}

void HandPositionCopy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    for (auto _ : state) {
        auto* position =
            static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        IObject* out = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
        static_cast<IParticleChannelAmountW*>(out->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))->SetCount(n);
        auto* write = static_cast<IParticleChannelPoint3W*>(out->GetInterface(ParticleWriteID(kPoint3ChannelWord)));
        std::span<const Point3> in = position->GetValues();
        std::span<Point3> target = write->GetWritableValues();
        std::copy(in.begin(), in.end(), target.begin());
        benchmark::DoNotOptimize(out);
        out->ReleaseIObject();
    }
    c->ReleaseIObject();
    state.SetItemsProcessed(state.iterations() * n);
}

// Input Proxy, Position Vector by own index: the proxy lookup's pairing and
// reader over one proxy container of as many particles as the own one.
void ProxyPositionVector(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* proxy = MakeContainer(n);
    InputProxySettings s;
    s.property.dataType = kStdPosition;
    ProxyFrame frame;
    frame.count = n;
    frame.entries = {ProxyEntry{proxy, n, 0}};
    for (auto _ : state) {
        IObject* out = EvaluateInputProxy(s, frame, nullptr);
        benchmark::DoNotOptimize(out);
        out->ReleaseIObject();
    }
    proxy->ReleaseIObject();
    state.SetItemsProcessed(state.iterations() * n);
}

void SpeedMagnitude(benchmark::State& state) { InputStandardRead(state, kStdSpeed, kSubMagnitude); }
void PositionVector(benchmark::State& state) { InputStandardRead(state, kStdPosition, kSubVector); }

}  // namespace

BENCHMARK(SpeedMagnitude)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(HandSpeedMagnitude)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(PositionVector)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(HandPositionCopy)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(ProxyPositionVector)->Arg(10000)->Arg(100000)->Arg(1000000);
