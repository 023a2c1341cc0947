// A typical small graph evaluated by a real Data Operator against the
// hand-written loop that does the same arithmetic, in one run: position +=
// speed x step, built as Input Standard (Position) and Input Standard (Speed)
// into a Function (vector addition with the step as the second operand's
// factor) into Output Standard (Position), and run through the operator's
// Proceed on containers of 10^4, 10^5 and 10^6 particles. The loop works on
// two std::vector<Point3>. After the run the ratio of the graph's time to the
// loop's time is printed for every size: what the graph costs over the
// practical limit. A third loop writes its result to a second array, as the
// graph must (see HandLoopToNewArray), and its ratios are printed beside.
//
// The operator and its items come from the plug-in modules of the build
// (loaded from its plug-in folder as the host loads them) and are edited
// through the operator's editing interface, as a scene built in code is; the
// program keeps freed memory as zavahost does (HostMemory.h).
//
// The chain of eight Functions with 4 threads over 1 (ChainThreads),
// 2026-12-15, Release, 8 cores of which the benchmark had 6 (taskset, the
// other two busy, load 5-6), two runs: at 10^4 particles (below the grain)
// 0.98 and 1.00; at 10^6 0.21 and 0.09 (3.3 ms against 15.4 and 35.7 ms: the
// one-thread figure still varies from run to run). Before freed large blocks
// were kept for reuse, one thread took 72-530 ms at 10^6, the kernel
// zeroing fresh huge pages at every step.
//
// At 10^4 particles (below the grain) the graph once took 2.2-2.5 times the
// loop to a new array: the loop below the grain was inlined into the
// Function's kernel switch, where the per-particle function lost its own
// inlining and was called once per particle (29 instructions a particle
// under callgrind against 14 at 10^5). Every loop now runs through one
// out-of-line copy (ParallelFor.h): 15 a particle at 10^4. That still took
// 1.4-1.7 times the loop to a new array; the sum now runs over the
// components as one flat array, four at a time (FunctionKernels.cpp). In a
// RelWithDebInfo build (-O2), where the hand loops stay one 12-byte vector
// at a time, the graph took 0.58-0.95 of the loop to a new array over five
// runs (2026-12-16); in the Release build of scripts/bench.sh (-O3), which
// vectorises the hand loops too, 0.75-1.28 over eight, the step's fixed
// cost of about a microsecond being most of what remains.
//
// Above the grain the ranges of consecutive loops go to the threads that ran
// them before (ParallelFor.cpp), so the chain's Functions read the last
// result from their own core's cache: with the faster sum, 4 threads over 1
// went from 0.40-0.51 to 0.22-0.38 (2026-12-16, 8 cores, load 1-3; 0.42 once,
// started at load 7 right after a CI build). The
// end of the output gives the thread limit and the load average of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "app/HostMemory.h"
#include "host/base/ParallelFor.h"
#include "host/math/Point3.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"

namespace {

constexpr SClass_ID kSubOperatorSuper = 0x200;
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kFunctionID(0x43ca0709, 0x21083d00);
// One integration step of one frame, in ticks; speeds are in units per tick.
constexpr float kStep = 160.0f;

bool LoadModules(std::string& error) {
    RegisterParamClasses();
    RegisterControllerClasses();
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    GetDllDir().LoadDllsFromDir(DefaultPluginFolder());
    for (auto [super, id, what] : {std::tuple{SClass_ID(0x50), kDataOperatorID, "Data Operator"},
                                   std::tuple{kSubOperatorSuper, kFunctionID, "Function"},
                                   std::tuple{kSubOperatorSuper, kOutputStandardID, "Output Standard"}}) {
        if (!GetClassDirectory().FindClass(super, id)) {
            error = std::string("the class \"") + what + "\" is not in " + DefaultPluginFolder().string();
            return false;
        }
    }
    return true;
}

ReferenceTarget* Make(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(kSubOperatorSuper, id)));
}
IPDViewItem* ItemOf(ReferenceTarget* t) { return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)); }

// The operator with the graph position += speed x step.
Object* MakeGraphOperator() {
    HoldSuspendGuard guard;
    auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
    auto* op = static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ReferenceTarget* position = Make(kInputStandardID);
    position->GetParamBlock(0)->SetValue(0, 0, 2);  // Position
    position->GetParamBlock(0)->SetValue(3, 0, 0);  // as a vector
    ReferenceTarget* speed = Make(kInputStandardID);
    speed->GetParamBlock(0)->SetValue(0, 0, 3);  // Speed
    speed->GetParamBlock(0)->SetValue(4, 0, 0);  // as a vector
    // A new Function adds two vectors; the second one is scaled by the step.
    ReferenceTarget* add = Make(kFunctionID);
    add->GetParamBlock(0)->SetValue(10, 0, kStep);
    ReferenceTarget* out = Make(kOutputStandardID);
    out->GetParamBlock(0)->SetValue(0, 0, 1);  // Position
    out->GetParamBlock(0)->SetValue(2, 0, 0);  // as a vector
    for (ReferenceTarget* item : {position, speed, add, out}) op->AddSubOperator(item);
    ItemOf(add)->SetInputNode(0, position);
    ItemOf(add)->SetInputNode(1, speed);
    ItemOf(out)->SetInputNode(0, add);
    return object;
}

// The operator with a chain of `links` Functions in a row, each adding the
// speed vector (scaled by the step) to what the one before gave, into Output
// Standard (Position): what one more sub-operator in a chain costs.
Object* MakeChainOperator(int links) {
    HoldSuspendGuard guard;
    auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
    auto* op = static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ReferenceTarget* position = Make(kInputStandardID);
    position->GetParamBlock(0)->SetValue(0, 0, 2);  // Position
    position->GetParamBlock(0)->SetValue(3, 0, 0);  // as a vector
    ReferenceTarget* speed = Make(kInputStandardID);
    speed->GetParamBlock(0)->SetValue(0, 0, 3);  // Speed
    speed->GetParamBlock(0)->SetValue(4, 0, 0);  // as a vector
    op->AddSubOperator(position);
    op->AddSubOperator(speed);
    ReferenceTarget* previous = position;
    for (int i = 0; i < links; ++i) {
        ReferenceTarget* add = Make(kFunctionID);
        add->GetParamBlock(0)->SetValue(10, 0, kStep);
        op->AddSubOperator(add);
        ItemOf(add)->SetInputNode(0, previous);
        ItemOf(add)->SetInputNode(1, speed);
        previous = add;
    }
    ReferenceTarget* out = Make(kOutputStandardID);
    out->GetParamBlock(0)->SetValue(0, 0, 1);  // Position
    out->GetParamBlock(0)->SetValue(2, 0, 0);  // as a vector
    op->AddSubOperator(out);
    ItemOf(out)->SetInputNode(0, previous);
    return object;
}

Point3 StartPosition(int i) { return Point3(float(i % 101), float(i % 37) * 0.5f, float(i % 13)); }
Point3 StartSpeed(int i) { return Point3(0.001f * float(i % 7), -0.002f * float(i % 5), 0.0005f * float(i % 11)); }

template <class W>
W* Ensure(IChannelContainer* cc, ULONG channel, ULONG classWord) {
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(channel), ParticleWriteID(channel), true, nullptr,
                                               nullptr, nullptr));
}

// A container of old particles with the engine's channels and the two
// vectors the graph reads.
ParticleContainer* MakeContainer(int n) {
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(n);
    auto* cc = static_cast<IChannelContainer*>(container);
    Ensure<IParticleChannelNewW>(cc, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetAllOld();
    Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_TIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
    Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
    auto position =
        Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord)->GetWritableValues();
    auto speed =
        Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)->GetWritableValues();
    for (int i = 0; i < n; ++i) {
        position[std::size_t(i)] = StartPosition(i);
        speed[std::size_t(i)] = StartSpeed(i);
    }
    return container;
}

// Runs the operator's step over a container of state.range(0) particles;
// `links` is the number of speed x step additions the graph makes, checked
// once before the timing starts.
void RunOperator(benchmark::State& state, Object* (*make)(int), int links) {
    std::string error;
    if (!LoadModules(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int n = int(state.range(0));
    Object* object = make(links);
    INode* actionNode = GetCOREInterface()->CreateObjectNode(object, "Graph");
    auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
    auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE));
    ParticleContainer* container = MakeContainer(n);
    Tab<Object*> actions;
    Tab<INode*> nodes;
    actions.SetCount(1);
    actions[0] = object;
    nodes.SetCount(1);
    nodes[0] = actionNode;
    action->Init(container, nullptr, nullptr, actions, nodes);

    // One check that the graph does the arithmetic the loop does.
    PreciseTimeValue end(kStep);
    if (!op->Proceed(container, PreciseTimeValue(0), end, nullptr, nullptr, actionNode, nullptr)) {
        state.SkipWithError("the operator's step failed");
    } else {
        auto* read =
            static_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        const int probe = n / 2;
        const Point3 expected = StartPosition(probe) + StartSpeed(probe) * (kStep * float(links));
        if (!read || Length(read->GetValue(probe) - expected) > 1e-3f)
            state.SkipWithError("the graph did not compute position + speed x step");
    }
    for (auto _ : state) {
        end = PreciseTimeValue(kStep);
        benchmark::DoNotOptimize(
            op->Proceed(container, PreciseTimeValue(0), end, nullptr, nullptr, actionNode, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    action->Release(container);
    container->ReleaseIObject();
    GetCOREInterface()->ResetScene();
}

void Graph(benchmark::State& state) {
    RunOperator(
        state, [](int) { return MakeGraphOperator(); }, 1);
}
void Chain(benchmark::State& state) { RunOperator(state, MakeChainOperator, int(state.range(1))); }
// The chain with the thread limit of state.range(2): what the worker
// threads give over one thread, for a count above the parallel grain and one
// below it (which must run inline, at one thread's cost).
void ChainThreads(benchmark::State& state) {
    zava::SetThreadLimit(int(state.range(2)));
    RunOperator(state, MakeChainOperator, int(state.range(1)));
    zava::SetThreadLimit(0);
}

void HandLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Point3> position(static_cast<std::size_t>(n)), speed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        position[std::size_t(i)] = StartPosition(i);
        speed[std::size_t(i)] = StartSpeed(i);
    }
    const float step = kStep;
    for (auto _ : state) {
        for (std::size_t i = 0; i < position.size(); ++i) position[i] = position[i] + speed[i] * step;
        benchmark::DoNotOptimize(position.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
// The same arithmetic written to a second array, the two arrays swapping
// roles every step. The graph cannot update position in place: every output
// of an execution order reads its data before any of them writes, so the
// Function's result is a new array that the output then hands to the
// container. Writing a fresh array costs reading its cache lines in first,
// and three arrays instead of two compete for the cache; this loop shows
// what that alone costs next to the in-place loop, on the same machine in
// the same run.
void HandLoopToNewArray(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Point3> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n)),
        speed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        a[std::size_t(i)] = StartPosition(i);
        speed[std::size_t(i)] = StartSpeed(i);
    }
    const float step = kStep;
    Point3* from = a.data();
    Point3* to = b.data();
    for (auto _ : state) {
        for (std::size_t i = 0; i < speed.size(); ++i) to[i] = from[i] + speed[i] * step;
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
        std::swap(from, to);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Each size runs the graph and the two hand loops back to back, five times,
// and the ratios are taken of the medians: on a shared machine the memory
// bandwidth drifts, and a pair measured minutes apart compares two
// different machines. Ten particles show the step's fixed cost (what the
// graph costs whatever the count); the chains show what one more Function
// costs per particle.
constexpr int kSizes[] = {10, 1000, 10000, 100000, 1000000};
constexpr int kChainSizes[] = {10000, 1000000};
constexpr int kChainLinks[] = {1, 2, 4, 8};
constexpr int kThreadSizes[] = {10000, 1000000};
constexpr int kThreadCounts[] = {1, 4};

void RegisterPairs() {
    for (int n : kSizes) {
        benchmark::RegisterBenchmark("Graph", Graph)->Arg(n)->Unit(benchmark::kMicrosecond)->Repetitions(5);
        benchmark::RegisterBenchmark("HandLoop", HandLoop)->Arg(n)->Unit(benchmark::kMicrosecond)->Repetitions(5);
        benchmark::RegisterBenchmark("HandLoopToNewArray", HandLoopToNewArray)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5);
    }
    for (int n : kChainSizes)
        for (int links : kChainLinks)
            benchmark::RegisterBenchmark("Chain", Chain)
                ->Args({n, links})
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(5);
    for (int n : kThreadSizes)
        for (int threads : kThreadCounts)
            benchmark::RegisterBenchmark("ChainThreads", ChainThreads)
                ->Args({n, 8, threads})
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->Repetitions(5);
}

// Keeps the console table and remembers each run's median time per
// iteration by its name without the repetition suffix ("Graph/10000",
// "Chain/10000/4"), so the ratios can be printed from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string name = run.benchmark_name();
            const std::size_t repeats = name.find("/repeats:");
            if (repeats != std::string::npos) name.resize(repeats);
            times[name] = run.GetAdjustedRealTime();
        }
    }
    // The median in microseconds, or 0 when the run is missing.
    double Time(const std::string& name) const {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;
};

// The system's load averages ("1.23 1.10 0.98"), or "not available": on a
// shared machine the figures mean little without them.
std::string LoadAverage() {
    std::string text = "not available";
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        double one = 0, five = 0, fifteen = 0;
        if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f", one, five, fifteen);
            text = buffer;
        }
        std::fclose(file);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The graph runs under the host program's memory policy, as in zavahost.
    KeepFreedMemoryForReuse();
    const std::string loadBefore = LoadAverage();
    RegisterPairs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first column is the measure of the graph; the others show the
    // part of it that any result written to its own array pays.
    std::printf(
        "\nparticles   graph / hand-written loop   (graph / loop to a new array,"
        " loop to a new array / loop)   medians of 5\n");
    for (int n : kSizes) {
        const std::string size = std::to_string(n);
        const double graph = reporter.Time("Graph/" + size), loop = reporter.Time("HandLoop/" + size),
                     copy = reporter.Time("HandLoopToNewArray/" + size);
        if (graph <= 0 || loop <= 0) continue;
        std::printf("%9s   %.2f", size.c_str(), graph / loop);
        if (copy > 0) std::printf("                       (%.2f, %.2f)", graph / copy, copy / loop);
        std::printf("\n");
    }
    const double fixed = reporter.Time("Graph/10");
    if (fixed > 0) std::printf("\nfixed cost of a step (the graph at 10 particles): %.2f us\n", fixed);
    for (int n : kChainSizes) {
        const std::string size = std::to_string(n);
        const double first = reporter.Time("Chain/" + size + "/1"), last = reporter.Time("Chain/" + size + "/8");
        if (first <= 0 || last <= 0) continue;
        std::printf("chain at %7s particles:", size.c_str());
        for (int links : kChainLinks)
            std::printf("  %d: %.1f us", links, reporter.Time("Chain/" + size + "/" + std::to_string(links)));
        // From one Function to eight: seven more, each over n particles.
        std::printf("   one more Function: %.2f ns per particle\n", (last - first) * 1000.0 / (7.0 * n));
    }
    for (int n : kThreadSizes) {
        const std::string prefix = "ChainThreads/" + std::to_string(n) + "/8/";
        const double one = reporter.Time(prefix + "1"), four = reporter.Time(prefix + "4");
        if (one <= 0 || four <= 0) continue;
        std::printf("chain of 8 at %7d particles: 4 threads / 1 thread = %.2f  (%.1f us, %.1f us; %d cores)\n", n,
                    four / one, four, one, int(std::thread::hardware_concurrency()));
    }
    // What the figures above ran under: the graph, the chains and the
    // loops use the thread limit below (ChainThreads sets its own).
    const char* threads = std::getenv("ZAVA_THREADS");
    std::printf("\nthread limit %d (ZAVA_THREADS %s), %d cores; load average (1, 5, 15 min) %s before, %s after\n",
                zava::ThreadLimit(), threads ? threads : "unset", int(std::thread::hardware_concurrency()),
                loadBefore.c_str(), LoadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}
