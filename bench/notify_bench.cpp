// Cost of the reference system's notification against the practical limit:
// the same receivers called directly in a plain loop.
//
// Fan-out: one target with N dependents. Relay: every dependent is reached
// through a relaying block, as owners are reached through parameter blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/object/ReferenceTarget.h"

namespace {

class Receiver : public ReferenceTarget {
public:
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return ref; }
    void SetReference(int, RefTargetHandle t) override { ref = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage) override {
        ++*reinterpret_cast<long*>(part);
        return REF_SUCCEED;
    }
    RefTargetHandle ref = nullptr;
};

class Relay : public Receiver {
public:
    bool RelaysNotifications() override { return true; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
};

void BM_NotifyFanOut(benchmark::State& state) {
    const int n = int(state.range(0));
    auto* source = new Receiver;
    source->KeepAlive();  // deleted at the end, when released
    std::vector<Receiver*> receivers;
    for (int i = 0; i < n; ++i) {
        receivers.push_back(new Receiver);
        receivers.back()->ReplaceReference(0, source);
    }
    long count = 0;
    for (auto _ : state) source->NotifyDependents(FOREVER, PartID(&count), REFMSG_CHANGE, NOTIFY_ALL, FALSE);
    benchmark::DoNotOptimize(count);
    for (Receiver* r : receivers) delete r;
    source->ReleaseKeepAlive();
}

void BM_NotifyThroughRelays(benchmark::State& state) {
    const int n = int(state.range(0));
    auto* source = new Receiver;
    source->KeepAlive();
    std::vector<Receiver*> objects;
    for (int i = 0; i < n; ++i) {
        auto* block = new Relay;
        block->ReplaceReference(0, source);
        auto* owner = new Receiver;
        owner->ReplaceReference(0, block);
        objects.push_back(owner);
    }
    long count = 0;
    for (auto _ : state) source->NotifyDependents(FOREVER, PartID(&count), REFMSG_CHANGE, NOTIFY_ALL, FALSE);
    benchmark::DoNotOptimize(count);
    for (Receiver* o : objects) delete o;  // drops its block, which drops the source
    source->ReleaseKeepAlive();
}

void BM_PlainLoopLimit(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Receiver*> receivers;
    for (int i = 0; i < n; ++i) receivers.push_back(new Receiver);
    long count = 0;
    for (auto _ : state) {
        for (Receiver* r : receivers) {
            PartID part = PartID(&count);
            r->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_CHANGE);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(count);
    for (Receiver* r : receivers) delete r;
}

}  // namespace

BENCHMARK(BM_NotifyFanOut)->Arg(4)->Arg(64);
BENCHMARK(BM_NotifyThroughRelays)->Arg(4)->Arg(64);
BENCHMARK(BM_PlainLoopLimit)->Arg(4)->Arg(64);
