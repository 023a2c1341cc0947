// Integrating 10^6 particles by one frame through the particle engine,
// against hand-written loops over plain arrays doing the same arithmetic.
//
// EngineFrame runs a whole engine update (one event, no operators) by one
// frame; Integrator calls the integrator alone; HandLoop is the practical
// limit: position += speed * dt over two arrays. The PerParticleTimes pair
// repeats the comparison when every particle has its own time, so dt is
// computed per particle on both sides. Compare the times of each pair from
// one run. IntegratorThreads runs the integrator with thread limits of 1
// and 4, and the program prints the ratio of the two times.
//
// 2026-12-15, Release, 6 of 8 cores free (load 4.9): the integrator at 10^6
// particles, 4 threads / 1 thread = 0.31 (medians of 5).
#include "host/base/ParallelFor.h"
#include "host/particles/ParticleSystemEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kParticles = 1000000;
constexpr TimeValue kFrame = 160;

template <class I> I* Ensure(ParticleContainer* c, ULONG number, ULONG classWord) {
    return static_cast<I*>(c->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                              ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr,
                                              nullptr));
}

void Fill(ParticleContainer* c, bool perParticleTimes) {
    c->SetCount(kParticles);
    auto* time = Ensure<IParticleChannelPTVW>(c, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    auto* speed = Ensure<IParticleChannelPoint3W>(c, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord);
    Ensure<IParticleChannelPoint3W>(c, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    std::span<Point3> s = speed->GetWritableValues();
    for (int i = 0; i < kParticles; ++i) s[static_cast<size_t>(i)] = Point3(0.001f * (i % 97), 0.5f, -0.25f);
    if (perParticleTimes) {
        std::span<PreciseTimeValue> t = time->GetWritableValues();
        for (int i = 0; i < kParticles; ++i) t[static_cast<size_t>(i)] = PreciseTimeValue(-(i % 7), 0.25f);
    } else {
        time->SetValue(PreciseTimeValue(0));
    }
}

// A whole engine step by one frame: incoming particles, births, the three
// passes, integration, new flags.
void EngineFrame(benchmark::State& state) {
    ParticleSystemEngine engine;
    engine.SetIntegrationStep(kFrame);
    ParticleEvent* event = engine.AddEvent();
    Fill(event->GetContainer(), false);
    TimeValue t = 0;
    for (auto _ : state) {
        t += kFrame;
        engine.UpdateToTime(t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(EngineFrame)->Unit(benchmark::kMillisecond);

void Integrator(benchmark::State& state) {
    ParticleContainer* c = CreateParticleContainer();
    Fill(c, false);
    ParticleIntegrator integrator;
    TimeValue t = 0;
    for (auto _ : state) {
        t += kFrame;
        integrator.Proceed(c, PreciseTimeValue(t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    c->DeleteIObject();
}
BENCHMARK(Integrator)->Unit(benchmark::kMillisecond);

void HandLoop(benchmark::State& state) {
    std::vector<Point3> position(kParticles, Point3(0, 0, 0)), speed(kParticles);
    for (int i = 0; i < kParticles; ++i) speed[static_cast<size_t>(i)] = Point3(0.001f * (i % 97), 0.5f, -0.25f);
    double time = 0.0;
    for (auto _ : state) {
        double target = time + kFrame;
        float dt = static_cast<float>(target - time);
        Point3* p = position.data();
        const Point3* v = speed.data();
        for (size_t i = 0; i < position.size(); ++i) p[i] += v[i] * dt;
        time = target;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(HandLoop)->Unit(benchmark::kMillisecond);

void IntegratorPerParticleTimes(benchmark::State& state) {
    ParticleContainer* c = CreateParticleContainer();
    Fill(c, true);
    auto* timeR = static_cast<IParticleChannelPTVR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME)));
    auto* timeW = static_cast<IParticleChannelPTVW*>(c->GetInterface(ParticleWriteID(PARTICLECHANNEL_TIME)));
    std::vector<PreciseTimeValue> start(timeR->GetValues().begin(), timeR->GetValues().end());
    ParticleIntegrator integrator;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(start.begin(), start.end(), timeW->GetWritableValues().begin());
        state.ResumeTiming();
        integrator.Proceed(c, PreciseTimeValue(kFrame));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    c->DeleteIObject();
}
BENCHMARK(IntegratorPerParticleTimes)->Unit(benchmark::kMillisecond);

void HandLoopPerParticleTimes(benchmark::State& state) {
    std::vector<Point3> position(kParticles, Point3(0, 0, 0)), speed(kParticles);
    std::vector<int> tick(kParticles);
    std::vector<float> fraction(kParticles);
    std::vector<int> startTick(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        speed[static_cast<size_t>(i)] = Point3(0.001f * (i % 97), 0.5f, -0.25f);
        startTick[static_cast<size_t>(i)] = -(i % 7);
    }
    for (auto _ : state) {
        state.PauseTiming();
        tick = startTick;
        std::fill(fraction.begin(), fraction.end(), 0.25f);
        state.ResumeTiming();
        const int target = kFrame;
        for (size_t i = 0; i < position.size(); ++i) {
            float dt = static_cast<float>(static_cast<double>(target - tick[i]) - static_cast<double>(fraction[i]));
            position[i] += speed[i] * dt;
        }
        std::fill(tick.begin(), tick.end(), target);
        std::fill(fraction.begin(), fraction.end(), 0.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(HandLoopPerParticleTimes)->Unit(benchmark::kMillisecond);

void IntegratorThreads(benchmark::State& state) {
    zava::SetThreadLimit(int(state.range(0)));
    Integrator(state);
    zava::SetThreadLimit(0);
}
BENCHMARK(IntegratorThreads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Keeps the console table and the median real time of each repeated run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string name = run.benchmark_name();
            if (const std::size_t cut = name.find("/repeats:"); cut != std::string::npos) name.resize(cut);
            medians[name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.medians["IntegratorThreads/1"], four = reporter.medians["IntegratorThreads/4"];
    if (one > 0 && four > 0)
        std::printf("\nintegrator at %d particles: 4 threads / 1 thread = %.2f (medians of 5; %u cores)\n",
                    kParticles, four / one, std::thread::hardware_concurrency());
    benchmark::Shutdown();
    return 0;
}
