// The worker threads change no result: every per-particle loop that splits a
// container over threads must give, bit for bit, what one thread gives. Each
// test runs the same work with thread limits of 1, 2 and 4 and compares the
// bytes: the Function's kernels over every operation code (aggregates by
// group included), the integrator, the neighbour queries of every Particles
// Type, the launch demo scene, the geometry scenes, the flock and mutual
// scenes (neighbour queries in a running system), and a scene whose graph
// holds every Icon and Object Type, Pipe, Switch and the input readers, at
// particle counts just below, just above and well above the parallel grain
// (odd ones included, so ranges never line up with anything). A limit of 1
// must not start a single thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <thread>
#include <type_traits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/parallel/ProcessThreads.h"
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "core/ICVNDataExposure.h"
#include "core/IPDViewItem.h"
#include "host/object/Control.h"
#include "host/base/ParallelFor.h"
#include "host/math/Matrix3.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleIntegrator.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "suboperators/function/FunctionKernels.h"
#include "suboperators/particles/PFSubopParticles.h"
#include "suboperators/particles/ParticlesEvaluation.h"
#include "tests/support/MemoryStreams.h"

namespace {

namespace FK = SubOperators::FunctionKernels;
using Bytes = std::vector<std::uint8_t>;

constexpr int kLimits[] = {1, 2, 4};
const size_t kCounts[] = {zava::kParallelGrain - 1, zava::kParallelGrain + 1, 100001};

// Restores the limit from the environment when a test ends.
struct LimitScope {
    explicit LimitScope(int threads) { zava::SetThreadLimit(threads); }
    ~LimitScope() { zava::SetThreadLimit(0); }
};

template <class T>
void Append(Bytes& out, std::span<const T> values) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(values.data());
    out.insert(out.end(), p, p + values.size() * sizeof(T));
}

// Operand values that reach every branch of the guarded operations: zero,
// negatives, values past 1, large magnitudes, NaN and infinities.
float RealAt(size_t i) {
    static const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -3.5f, 1e30f, -1e-30f,
                                    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    if (i % 17 < std::size(special)) return special[i % 17];
    return float(int(i % 2001) - 1000) * 0.0137f;
}
int32_t IntAt(size_t i) {
    static const int32_t special[] = {0, 1, -1, INT32_MIN, INT32_MAX, 7, -7};
    if (i % 13 < std::size(special)) return special[i % 13];
    return int32_t(i * 2654435761u);
}

// One run of every kernel family over every code, written to one byte string.
struct KernelInputs {
    explicit KernelInputs(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            reals.push_back(RealAt(i));
            reals2.push_back(RealAt(i * 7 + 3));
            ints.push_back(IntAt(i));
            ints2.push_back(IntAt(i * 5 + 1));
            bools.push_back(char(i % 3 == 0));
            pass.push_back(i % 5 != 2);
            vectors.push_back(Point3(RealAt(i), RealAt(i + 1), RealAt(i + 2)));
            vectors2.push_back(Point3(RealAt(i * 3), 1.5f, RealAt(i + 5)));
            quats.push_back(Quat(0.1f * float(i % 9), 0.2f, -0.3f, 0.9f));
            Matrix3 m(1);
            m.SetTrans(vectors.back());
            m.PreScale(Point3(1.0f + float(i % 4), 1.0f, 0.5f));
            matrices.push_back(m);
            times.push_back(PreciseTimeValue(int(i % 5000) - 2500, 0.25f));
            groups.push_back(int32_t(i % 7) - 3);
        }
    }
    std::vector<float> reals, reals2;
    std::vector<int32_t> ints, ints2;
    std::vector<char> bools;
    std::vector<bool> pass;
    std::vector<Point3> vectors, vectors2;
    std::vector<Quat> quats;
    std::vector<Matrix3> matrices;
    std::vector<PreciseTimeValue> times;
    std::vector<int32_t> groups;  // Group IDs of the aggregates
};

template <class T>
FK::Operand<T> Per(const std::vector<T>& v) {
    return FK::Operand<T>::PerParticle(std::span<const T>(v));
}

// The kernel runs in order, each with the byte offset where its values start
// in the result, so a difference can be told by its family and code.
struct KernelRun {
    std::string name;
    size_t offset = 0;
};

Bytes RunKernels(const KernelInputs& in, bool filtered, std::vector<KernelRun>* runs = nullptr) {
    const size_t n = in.reals.size();
    std::unique_ptr<bool[]> passes(new bool[n]);
    for (size_t i = 0; i < n; ++i) passes[i] = in.pass[i];
    const FK::Filter filter{filtered ? passes.get() : nullptr};
    std::unique_ptr<bool[]> boolX(new bool[n]), boolY(new bool[n]);
    for (size_t i = 0; i < n; ++i) boolX[i] = in.bools[i] != 0, boolY[i] = in.bools[(i * 7) % n] != 0;
    const FK::Operand<bool> bx{boolX.get(), 1}, by{boolY.get(), 1};
    const float two = 2.0f;
    const auto f = FK::Operand<float>::Global(two);
    Bytes out;
    int code = 0;
    int family = 0;
    auto result = [&]<class T>(std::type_identity<T>, auto&& run) {
        if (runs) runs->push_back({"family " + std::to_string(family++) + ", code " + std::to_string(code), out.size()});
        // Not a vector: a vector of bool has no bool array to span.
        std::unique_ptr<T[]> values(new T[n]());
        FK::Result<T> r{std::span<T>(values.get(), n)};
        if (run(r)) Append(out, std::span<const T>(values.get(), n));
        out.push_back(std::uint8_t(r.global));
    };
    for (code = 0; code < 63; ++code) {
        family = 0;
        result(std::type_identity<float>{}, [&](auto& r) { return FK::SingleReal(code, Per(in.reals), f, filter, r); });
        result(std::type_identity<int32_t>{},
               [&](auto& r) { return FK::SingleIntToInt(code, Per(in.ints), Per(in.ints2), filter, r); });
        result(std::type_identity<float>{},
               [&](auto& r) { return FK::SingleIntToReal(code, Per(in.ints), Per(in.ints2), filter, r); });
        result(std::type_identity<Point3>{},
               [&](auto& r) { return FK::SingleVector(code, Per(in.vectors), Per(in.reals2), filter, r); });
        result(std::type_identity<float>{}, [&](auto& r) {
            return FK::PairNumToReal(code, Per(in.reals), f, Per(in.reals2), Per(in.reals), Per(in.reals2), filter, r);
        });
        result(std::type_identity<int32_t>{}, [&](auto& r) {
            return FK::PairIntToInt(code, Per(in.ints), Per(in.ints2), Per(in.ints2), Per(in.ints), filter, r);
        });
        result(std::type_identity<bool>{}, [&](auto& r) { return FK::PairBool(code, bx, by, filter, r); });
        result(std::type_identity<Point3>{}, [&](auto& r) {
            return FK::VectorVector(code, Per(in.vectors), Per(in.reals), Per(in.vectors2), f, filter, r);
        });
        result(std::type_identity<float>{}, [&](auto& r) {
            return FK::VectorVectorToReal(code, Per(in.vectors), f, Per(in.vectors2), Per(in.reals2), filter, r);
        });
        result(std::type_identity<Point3>{}, [&](auto& r) {
            return FK::VectorNumber(code, Per(in.vectors), f, Per(in.reals2), Per(in.reals), filter, r);
        });
        result(std::type_identity<Point3>{}, [&](auto& r) {
            return FK::VectorMatrix(code, Per(in.vectors), Per(in.reals), Per(in.matrices), filter, r);
        });
        result(std::type_identity<Quat>{}, [&](auto& r) {
            return FK::QuatQuat(code, Per(in.quats), Per(in.reals), Per(in.quats), f, filter, r);
        });
        result(std::type_identity<Quat>{}, [&](auto& r) {
            return FK::QuatNumber(code, Per(in.quats), f, Per(in.reals2), Per(in.reals), filter, r);
        });
        result(std::type_identity<Matrix3>{}, [&](auto& r) {
            return FK::MatrixMatrix(code, Per(in.matrices), Per(in.reals), Per(in.matrices), filter, r);
        });
        result(std::type_identity<PreciseTimeValue>{}, [&](auto& r) {
            return FK::PairTime(code, Per(in.times), Per(in.reals), Per(in.times), f, filter, r);
        });
        // Aggregates by group: the sums stay in particle order, each
        // particle then takes its group's value.
        result(std::type_identity<float>{}, [&](auto& r) {
            return FK::AggregateReal(code, Per(in.reals2), f, filter, in.groups.data(), r);
        });
        result(std::type_identity<Point3>{}, [&](auto& r) {
            return FK::AggregateVector(code, Per(in.vectors2), f, filter, in.groups.data(), r);
        });
    }
    // The post factor over a per-particle result and a per-particle factor.
    result(std::type_identity<float>{}, [&](auto& r) {
        FK::SingleReal(26, Per(in.reals), f, filter, r);
        FK::ApplyPostFactor(r, Per(in.reals2), filter);
        return true;
    });
    result(std::type_identity<Quat>{}, [&](auto& r) {
        FK::SingleQuat(Per(in.quats), Per(in.reals), filter, r);
        FK::ApplyPostFactor(r, Per(in.reals2), filter);
        return true;
    });
    return out;
}

TEST(Parallel, FunctionKernelsOfEveryCodeMatchOneThread) {
    // One odd count a little above the grain: every code of every family is
    // split into a few ranges (the other tests cover the counts around it).
    for (size_t n : {size_t(zava::kParallelGrain) + 7}) {
        const KernelInputs in(n);
        for (bool filtered : {false, true}) {
            Bytes serial;
            std::vector<KernelRun> runs;
            for (int threads : kLimits) {
                LimitScope limit(threads);
                const Bytes bytes = RunKernels(in, filtered, threads == 1 ? &runs : nullptr);
                if (threads == 1) {
                    serial = bytes;
                    ASSERT_GT(serial.size(), n * 100) << "the kernels wrote too little to compare";
                    continue;
                }
                ASSERT_EQ(bytes.size(), serial.size());
                const auto differ = std::mismatch(bytes.begin(), bytes.end(), serial.begin());
                if (differ.first == bytes.end()) continue;
                const size_t at = size_t(differ.first - bytes.begin());
                std::string where;
                for (const KernelRun& run : runs)
                    if (run.offset <= at) where = run.name + ", byte " + std::to_string(at - run.offset);
                ADD_FAILURE() << n << " particles, filter " << filtered << ", " << threads << " threads: " << where;
            }
        }
    }
}

template <class W>
W* Ensure(IChannelContainer* cc, ULONG channel, ULONG classWord) {
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(channel), ParticleWriteID(channel), true, nullptr,
                                               nullptr, nullptr));
}

Bytes ContainerBytes(IObject* container) {
    MemorySave save;
    EXPECT_EQ(static_cast<ParticleContainer*>(container)->Save(&save), IO_OK);
    return save.Bytes();
}

// Positions, speeds, accelerations, orientations and spins per particle, at
// per-particle times when `ownTimes`, integrated to one time.
Bytes Integrate(size_t n, bool ownTimes) {
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(int(n));
    auto* cc = static_cast<IChannelContainer*>(container);
    auto* time = Ensure<IParticleChannelPTVW>(cc, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    auto position = Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord)
                        ->GetWritableValues();
    auto speed =
        Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)->GetWritableValues();
    auto accel = Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_ACCELERATION, kPoint3ChannelClassWord)
                     ->GetWritableValues();
    auto orientation =
        Ensure<IParticleChannelQuatW>(cc, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord)->GetWritableValues();
    auto spin =
        Ensure<IParticleChannelAngAxisW>(cc, PARTICLECHANNEL_SPIN, kAngAxisChannelClassWord)->GetWritableValues();
    for (size_t i = 0; i < n; ++i) {
        position[i] = Point3(RealAt(i + 20), RealAt(i + 21), 0.25f);
        speed[i] = Point3(0.001f * float(i % 7), -0.002f, RealAt(i) * 1e-3f);
        accel[i] = Point3(0.0f, 0.0f, -1e-5f * float(i % 3));
        orientation[i] = Quat(0.0f, 0.0f, 0.0f, 1.0f);
        spin[i] = AngAxis(Point3(0.0f, 0.0f, 1.0f), 1e-3f * float(i % 11));
    }
    if (ownTimes) {
        auto t = time->GetWritableValues();
        for (size_t i = 0; i < n; ++i) t[i] = PreciseTimeValue(int(i % 160), 0.5f);
    } else {
        time->SetValue(PreciseTimeValue(0));
    }
    EXPECT_TRUE(ParticleIntegrator().Proceed(container, PreciseTimeValue(480)));
    Bytes bytes = ContainerBytes(container);
    container->ReleaseIObject();
    return bytes;
}

TEST(Parallel, IntegratorMatchesOneThread) {
    for (size_t n : kCounts)
        for (bool ownTimes : {false, true}) {
            Bytes serial;
            for (int threads : kLimits) {
                LimitScope limit(threads);
                const Bytes bytes = Integrate(n, ownTimes);
                if (threads == 1)
                    serial = bytes;
                else
                    ASSERT_TRUE(bytes == serial) << n << " particles, own times " << ownTimes << ", " << threads;
            }
        }
}

// A container's channels one by one, each named by its class and read
// interface, so a difference says which channel it is in.
std::vector<std::pair<std::string, Bytes>> ChannelBytes(IObject* object) {
    std::vector<std::pair<std::string, Bytes>> channels;
    auto* container = static_cast<ParticleContainer*>(object);
    for (int c = 0; c < container->NumChannels(); ++c) {
        IObject* channel = container->GetChannel(c);
        auto* part = static_cast<IParticleChannel*>(channel->GetInterface(PARTICLECHANNEL_INTERFACE));
        MemorySave save;
        EXPECT_EQ(part->Save(&save), IO_OK);
        char name[64];
        std::snprintf(name, sizeof(name), "channel %d, class (%08lx,%08lx)", c, static_cast<unsigned long>(part->GetClassID().PartA()),
                      static_cast<unsigned long>(part->GetClassID().PartB()));
        channels.emplace_back(name, save.Bytes());
    }
    return channels;
}

// A demo scene, built once and saved, so that every run starts from the
// same file: the handles its outputs drew when it was built are part of
// their channels' ids, and a scene built again draws new ones.
using SceneBuilder = INode* (*)(int frames, int perFrame, std::string& error);
std::string SavedScene(SceneBuilder build, const char* name, int frames, int perFrame) {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost((std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string(), error)) << error;
    GetCOREInterface()->ResetScene();
    EXPECT_NE(build(frames, perFrame, error), nullptr) << error;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("parallel_" + std::string(name) + "_" + std::to_string(getpid()) + ".zvs"))
                                 .string();
    EXPECT_EQ(SaveSceneFile(path), IO_OK);
    GetCOREInterface()->ResetScene();
    return path;
}

using EventChannels = std::vector<std::vector<std::pair<std::string, Bytes>>>;

// Every channel of every event the same as in the one-thread run.
void ExpectSameChannels(const EventChannels& events, const EventChannels& serial, int threads) {
    ASSERT_EQ(events.size(), serial.size());
    for (size_t e = 0; e < events.size(); ++e) {
        ASSERT_EQ(events[e].size(), serial[e].size());
        for (size_t c = 0; c < events[e].size(); ++c)
            EXPECT_TRUE(events[e][c] == serial[e][c])
                << "event " << e << ", " << events[e][c].first << ", " << threads << " threads";
    }
}

// Every event's channels after the saved scene ran `frames` frames.
// The system is the scene's first one, or the one named `system`.
EventChannels RunSavedScene(const std::string& path, int frames, const char* system = nullptr) {
    EventChannels events;
    EXPECT_EQ(LoadSceneFile(path), IO_OK);
    INode* node = system ? GetCOREInterface()->GetINodeByName(system) : FindParticleSystemNode();
    EXPECT_NE(node, nullptr);
    if (!node) return events;
    RunDemoFrames(node, frames, nullptr);
    if (auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef())) {
        ParticleSystemEngine& engine = system->Engine();
        for (int e = 0; e < engine.NumEvents(); ++e) events.push_back(ChannelBytes(engine.GetEvent(e)->GetContainer()));
    }
    GetCOREInterface()->ResetScene();
    return events;
}

TEST(Parallel, LaunchDemoSceneMatchesOneThread) {
    // Birth emits over the first half of the frames: 5 x 8009 particles, so
    // the first event passes the grain by far, with an odd count.
    const std::string path = SavedScene(BuildDemoScene, "launch", 10, 8009);
    EventChannels serial;
    for (int threads : kLimits) {
        LimitScope limit(threads);
        auto events = RunSavedScene(path, 10);
        ASSERT_GE(events.size(), 2u);
        if (threads == 1) {
            serial = events;
            ASSERT_GT(serial[0].size(), 4u);
            continue;
        }
        ExpectSameChannels(events, serial, threads);
    }
    std::filesystem::remove(path);
}

// ---- neighbour queries ----

// A cloud that makes the octree's choices matter: half the particles on an
// integer lattice (many neighbours at one distance, so closest searches
// choose among ties), half scattered over the same box, and every 97th one
// on top of another (nodes that cannot be divided).
// A value in [0, 1) that looks random, the same on every run.
float Scatter(size_t i, unsigned salt) {
    std::uint32_t x = std::uint32_t(i) * 2654435761u ^ (salt * 0x9e3779b9u);
    x ^= x >> 15;
    x *= 0x2c1b3c6du;
    x ^= x >> 12;
    return float(x >> 8) / float(1u << 24);
}

struct NeighbourCloud {
    explicit NeighbourCloud(int n) {
        positions.SetCount(n);
        speeds.SetCount(n);
        weights.SetCount(n);
        data.SetCount(n);
        ids.SetCount(n);
        auto p = positions.GetWritableValues();
        auto v = speeds.GetWritableValues();
        auto w = weights.GetWritableValues();
        auto d = data.GetWritableValues();
        auto id = ids.GetWritableValues();
        const int side = int(std::cbrt(double(n))) + 1;
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            if (i % 2 == 0) {
                const int c = i / 2;
                p[k] = Point3(float(c % side), float((c / side) % side), float(c / (side * side)));
            } else {
                p[k] = Point3(Scatter(k, 1) * float(side), Scatter(k, 2) * float(side), Scatter(k, 3) * float(side));
            }
            if (i % 97 == 96) p[k] = p[k - 7];
            v[k] = Point3(Scatter(k, 4) - 0.5f, 0.25f, Scatter(k, 5) - 0.5f);
            w[k] = 0.25f + float(i % 7) * 0.5f;
            d[k] = Scatter(k, 6) * 3.0f - 1.0f;
            id[k] = ParticleID{i, 1000 + i};
        }
        filter.assign(size_t(n), true);
        for (size_t k = 3; k < filter.size(); k += 11) filter[k] = false;
    }
    ParticleChannelPoint3 positions, speeds;
    ParticleChannelFloat weights, data;
    ParticleChannelID ids;
    std::vector<char> filter;
};

struct NeighbourCase {
    int type;
    bool approximate, core, weight, vision;
};

// One Particles computation over the own particles, its output as bytes.
Bytes Neighbours(NeighbourCloud& cloud, const NeighbourCase& c, float radius) {
    namespace SO = SubOperators;
    const int n = cloud.positions.Count();
    SO::ParticlesSettings settings;
    settings.type = c.type;
    settings.approximate = c.approximate;
    settings.useCore = c.core;
    settings.useWeight = c.weight;
    settings.visionInForce = c.vision;
    settings.outerRadius = radius;
    settings.coreRadius = radius * 0.4f;
    settings.fieldOfVision = 2.5f;
    SO::ParticlesInputs inputs;
    inputs.count = n;
    // The bools of a char vector: a vector of bool has no array to span.
    inputs.filter = std::span<const bool>(reinterpret_cast<const bool*>(cloud.filter.data()), cloud.filter.size());
    inputs.positions = &cloud.positions;
    if (c.vision) inputs.axis = SO::ValueReader<Point3>::From(&cloud.speeds);
    SO::NeighbourSource own;
    own.count = n;
    own.positions = &cloud.positions;
    if (c.weight) own.weights = SO::ValueReader<float>::From(&cloud.weights);
    own.speeds = SO::ValueReader<Point3>::From(&cloud.speeds);
    own.realData = SO::ValueReader<float>::From(&cloud.data);
    own.ids = &cloud.ids;
    own.own = true;
    inputs.sources.push_back(own);
    std::vector<float> reals(size_t(n), -7.0f);
    std::vector<int> ints(size_t(n), -7);
    std::vector<Point3> vectors(size_t(n), Point3(-7.0f, -7.0f, -7.0f));
    EXPECT_TRUE(SO::EvaluateParticles(settings, inputs, SO::ParticlesOutput{reals, ints, vectors}));
    Bytes out;
    Append(out, std::span<const float>(reals));
    Append(out, std::span<const int>(ints));
    Append(out, std::span<const Point3>(vectors));
    return out;
}

TEST(Parallel, NeighbourQueriesMatchOneThread) {
    // Every Type once around the queries' grain, with the options that change how
    // the octree is asked (approximate closest, vision cone) or how a sum is
    // taken (core radius, weights).
    const NeighbourCase all[] = {
        {SubOperators::kParticlesClosestDistance, true, false, false, true},
        {SubOperators::kParticlesClosestIndex, false, false, false, true},
        {SubOperators::kParticlesClosestPosition, true, false, false, false},
        {SubOperators::kParticlesNeighbourCount, false, true, true, true},
        {SubOperators::kParticlesDensity, false, true, false, false},
        {SubOperators::kParticlesDensityGradient, false, false, true, false},
        {SubOperators::kParticlesPrevalentSpeed, false, true, false, true},
        {SubOperators::kParticlesPrevalentData, false, false, true, false},
    };
    // At 10^5 the exact closest search, where each lattice particle has six
    // neighbours at the same distance (1 and 4 threads: the serial run is
    // the slow part).
    const NeighbourCase large[] = {{SubOperators::kParticlesClosestIndex, false, false, false, false}};
    const int someLimits[] = {1, 4};
    struct Run {
        int count;
        float radius;
        std::span<const NeighbourCase> cases;
        std::span<const int> limits;
    };
    const int grain = int(SubOperators::kNeighbourQueryGrain);
    for (const Run& run : {Run{grain - 1, 1.2f, all, kLimits}, Run{grain + 3, 1.2f, all, kLimits},
                           Run{100001, 1.05f, large, someLimits}}) {
        NeighbourCloud cloud(run.count);
        for (const NeighbourCase& c : run.cases) {
            Bytes serial;
            for (int threads : run.limits) {
                LimitScope limit(threads);
                const Bytes bytes = Neighbours(cloud, c, run.radius);
                if (threads == 1)
                    serial = bytes;
                else
                    EXPECT_TRUE(bytes == serial) << run.count << " particles, type " << c.type << ", approximate "
                                                 << c.approximate << ", core " << c.core << ", weight " << c.weight
                                                 << ", vision " << c.vision << ", " << threads << " threads";
            }
        }
    }
}

// ---- Geometry ----

// A demo scene of that name, built once and saved (as the launch scene is).
std::string SavedNamedScene(const char* name, int frames, int perFrame) {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost((std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string(), error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* scene = FindDemoScene(name);
    EXPECT_NE(scene, nullptr) << name;
    if (scene) {
        EXPECT_NE(scene->build(frames, perFrame, error), nullptr) << error;
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("parallel_" + std::string(name) + "_" + std::to_string(getpid()) + ".zvs"))
                                 .string();
    EXPECT_EQ(SaveSceneFile(path), IO_OK);
    GetCOREInterface()->ResetScene();
    return path;
}

TEST(Parallel, GeometrySceneMatchesOneThread) {
    // "geometry": every particle asks the object tree whether it is inside
    // the sphere or the box (Inside Objects) each frame. "surface": each new
    // particle draws a random surface point (in particle order, on one
    // thread), takes its position there (Point Position, over the threads)
    // and the material's colour. Births of 8193 a frame pass the grain on the
    // second frame with an odd count; 50021 a frame reach 10^5 on the second.
    struct Run {
        const char* scene;
        int frames, perFrame;
    };
    for (const Run& run : {Run{"geometry", 6, 8193}, Run{"geometry", 4, 50021}, Run{"surface", 4, 50021}}) {
        const std::string path = SavedNamedScene(run.scene, run.frames, run.perFrame);
        std::vector<std::vector<std::pair<std::string, Bytes>>> serial;
        for (int threads : kLimits) {
            LimitScope limit(threads);
            auto events = RunSavedScene(path, run.frames);
            ASSERT_GE(events.size(), 1u) << run.scene;
            if (threads == 1) {
                serial = events;
                ASSERT_GT(serial[0].size(), 2u) << run.scene;
                continue;
            }
            ASSERT_EQ(events.size(), serial.size()) << run.scene;
            for (size_t e = 0; e < events.size(); ++e) {
                ASSERT_EQ(events[e].size(), serial[e].size()) << run.scene;
                for (size_t c = 0; c < events[e].size(); ++c)
                    EXPECT_TRUE(events[e][c] == serial[e][c]) << run.scene << " " << run.perFrame << " a frame, event "
                                                              << e << ", " << events[e][c].first << ", " << threads
                                                              << " threads";
            }
        }
        std::filesystem::remove(path);
    }
}

// ---- Neighbour scenes ----

// What one system holds after a run: every event's channels and the
// particles of all its events.
struct SystemRun {
    EventChannels events;
    int particles = 0;
};

// Each named system after the saved scene ran `frames` frames (the first
// system's run brings the others along through their proxies; each is then
// asked for the last frame too).
std::vector<SystemRun> RunSavedSystems(const std::string& path, int frames, const std::vector<const char*>& names) {
    std::vector<SystemRun> systems;
    EXPECT_EQ(LoadSceneFile(path), IO_OK);
    INode* first = GetCOREInterface()->GetINodeByName(names.front());
    EXPECT_NE(first, nullptr) << names.front();
    if (first) RunDemoFrames(first, frames, nullptr);
    for (const char* name : names) {
        INode* node = GetCOREInterface()->GetINodeByName(name);
        auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
        EXPECT_NE(system, nullptr) << name;
        if (!system) continue;
        node->EvalWorldState(frames * GetCOREInterface()->GetTicksPerFrame());
        SystemRun run;
        for (int e = 0; e < system->Engine().NumEvents(); ++e) {
            ParticleContainer* container = system->Engine().GetEvent(e)->GetContainer();
            run.events.push_back(ChannelBytes(container));
            run.particles += container->Count();
        }
        systems.push_back(run);
    }
    GetCOREInterface()->ResetScene();
    return systems;
}

// The scenes of the Particles sub-operator, sized so that their queries and
// loops run over the threads: "flock" (Prevalent Speed through a Function,
// and a Data Test counting neighbours, over the own particles; all born in
// the first step, so the first step's queries and loops see them all) and
// "mutual" (each system's closest distance to the other system's proxy
// particles into an Output New). The count is odd and above the loops' grain,
// which lies far above the queries' grain. One frame (one step) and the
// limits 1 and 4 only (the ranges are the same pieces whatever the limit;
// four threads take them in any order) keep the run short: these queries are
// the slowest work of the suite's sanitizer build.
TEST(Parallel, FlockAndMutualScenesMatchOneThread) {
    static_assert(zava::kParallelGrain > SubOperators::kNeighbourQueryGrain);
    const int particles = int(zava::kParallelGrain) + 27;
    constexpr int kFrames = 1;
    struct Run {
        const char* scene;
        std::vector<const char*> systems;
    };
    for (const Run& run : {Run{"flock", {"Flock System"}}, Run{"mutual", {"A", "B"}}}) {
        const std::string path = SavedNamedScene(run.scene, kFrames, particles);
        std::vector<SystemRun> serial;
        for (int threads : {1, 4}) {
            LimitScope limit(threads);
            const std::vector<SystemRun> systems = RunSavedSystems(path, kFrames, run.systems);
            ASSERT_EQ(systems.size(), run.systems.size()) << run.scene;
            if (threads == 1) {
                serial = systems;
                // Each system holds the size asked for: births were not cut short.
                for (size_t s = 0; s < systems.size(); ++s)
                    EXPECT_EQ(systems[s].particles, particles) << run.scene << ", " << run.systems[s];
                continue;
            }
            for (size_t s = 0; s < systems.size(); ++s) {
                SCOPED_TRACE(std::string(run.scene) + ", " + run.systems[s]);
                EXPECT_EQ(systems[s].particles, serial[s].particles);
                ExpectSameChannels(systems[s].events, serial[s].events, threads);
            }
        }
        std::filesystem::remove(path);
    }
}

TEST(Parallel, ALimitOfOneStartsNoThread) {
    // In a child process, which starts with one thread whatever this process
    // has started before.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        zava::SetThreadLimit(1);
        const int before = ThreadsOfThisProcess();
        std::vector<float> values(1000000, 1.0f);
        const pid_t self = getpid();
        bool sameThread = true;
        zava::ParallelFor(values.size(), 1, [&](size_t begin, size_t end) {
            sameThread = sameThread && gettid() == self;
            for (size_t i = begin; i < end; ++i) values[i] *= 2.0f;
        });
        const bool doubled = values.front() == 2.0f && values.back() == 2.0f;
        // The ThreadSanitizer runtime keeps a thread of its own in the child.
#if defined(ZAVA_TSAN_BUILD)
        const int alone = 2;
#else
        const int alone = 1;
#endif
        _exit(before != alone ? 1 : ThreadsOfThisProcess() != alone ? 2 : !sameThread ? 3 : !doubled ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const char* const failures[] = {"", "the child did not start alone", "a limit of 1 started a thread",
                                    "a limit of 1 ran a range on another thread", "the loop left values undone"};
    EXPECT_EQ(WEXITSTATUS(status), 0) << failures[std::min(WEXITSTATUS(status), 4)];
    // And a limit above 1 does use other threads for a large loop.
    LimitScope limit(4);
    std::vector<char> seen(size_t(zava::kParallelGrain) * 64, 0);
    const pid_t self = getpid();
    std::atomic<bool> other{false};
    zava::ParallelFor(seen.size(), [&](size_t begin, size_t end) {
        if (gettid() != self) other = true;
        for (size_t i = begin; i < end; ++i) seen[i] = 1;
        // Long enough for a worker to wake and take a range.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(seen.size()));
    EXPECT_TRUE(other.load()) << "4 threads allowed, but every range ran on the calling thread";
}

TEST(Parallel, LoopsInsideLoopsAndLoopsOfManyLengthsVisitEveryIndexOnce) {
    // The pool remembers which thread ran which range for a few loop lengths
    // and replays it; a loop started inside another loop's range, or one of a
    // length it has not kept, goes without. Either way every index of every
    // loop must be visited exactly once.
    LimitScope limit(4);
    const size_t grain = zava::kParallelGrain;
    const size_t lengths[] = {grain * 3 + 1, grain * 5, grain * 2 + 7, grain * 9 - 3, grain * 4, grain * 6 + 11};
    for (int round = 0; round < 3; ++round)
        for (size_t n : lengths) {
            std::vector<std::atomic<int>> outer(n);
            const size_t innerLength = grain * 2 + 5;
            std::vector<std::atomic<int>> inner(innerLength);
            std::atomic<int> innerLoops{0};
            zava::ParallelFor(n, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) outer[i].fetch_add(1, std::memory_order_relaxed);
                if (begin == 0 || end == n) {
                    innerLoops.fetch_add(1);
                    zava::ParallelFor(innerLength, [&](size_t b, size_t e) {
                        for (size_t i = b; i < e; ++i) inner[i].fetch_add(1, std::memory_order_relaxed);
                    });
                }
            });
            ASSERT_EQ(innerLoops.load(), 2) << "length " << n;
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(outer[i].load(), 1) << "length " << n << " index " << i;
            for (size_t i = 0; i < innerLength; ++i) ASSERT_EQ(inner[i].load(), 2) << "inner index " << i;
        }
}

}  // namespace

// ---- placement, routing and input items in a running graph ----
//
// The launch scene with one more action in Event 1: a Data Icon whose graph
// holds an Icon item of every Type and an Object item of every Type (under
// each transform sampling), Input Standard, Input Custom and Input Proxy
// readers, a Pipe and a Switch, each stored through its own Output New, so
// every value they give a particle ends up in a channel of the container.
// The icon and the two objects move, turn and grow over the frames; the
// proxy system is a second system of the scene.
namespace everyitem {

using namespace demo;
constexpr Class_ID kObjectID(0x43ca070d, 0x21083d00);
constexpr Class_ID kIconID(0x43ca0711, 0x21083d00);
constexpr Class_ID kSwitchID(0x43ca070e, 0x21083d00);
constexpr Class_ID kPipeID(0x43ca0717, 0x21083d00);
constexpr Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr Class_ID kInputProxyID(0x43ca0703, 0x21083d00);
constexpr Class_ID kValueID(0x43ca070a, 0x21083d00);
constexpr Class_ID kConvertID(0x43ca0708, 0x21083d00);
// Parameter ids and codes of those items.
constexpr ParamID kIconTypeParam = 0, kIconTimeSource = 1, kIconStatic = 2, kIconSubframe = 3, kIconSubframeSizes = 4;
constexpr int kIconTypes = 18;
constexpr ParamID kObjectTypeParam = 0, kObjectStatic = 2, kObjectSubframe = 3, kObjectUseI3 = 7;
constexpr int kObjectTypes = 10;
constexpr ParamID kPipeDataType = 0, kPipeValveType = 1, kPipeVectorValve = 17;
constexpr int kVectorCode = 8, kIntegerCode = 2, kVectorValve = 7;
constexpr ParamID kSwitchType = 0, kSwitchNames = 1, kSwitchActive = 2;
constexpr ParamID kValueType = 0, kValueInteger = 6;
constexpr ParamID kConvertType = 0, kConvertVectorPair = 13;
constexpr ParamID kProxyUseI2 = 0, kProxyDataType = 2, kProxyIDType = 3, kProxyTimeType = 4;
constexpr ParamID kOutputNewType = 0;
constexpr ParamID kCustomUseI2 = 4;
constexpr ParamID kDataIconShape = 3, kDataIconSize1 = 4;

// The scene objects the graph reads, made before the graph.
INode* gObjects[2] = {};
INode* gLeader = nullptr;

PLUGIN_INTERFACE_CALLS int OutputTypeOf(ReferenceTarget* item) {
    IPDViewItem* view = ItemOf(item);
    return view ? view->GetOutputType().Type() : 0;
}

// Moves, turns and scales a node over frames 0..10 (keys at 0 and 1600).
void Animate(INode* node, const Point3& from, const Point3& to, float turns, float growth) {
    AnimateOnGuard animate;
    node->SetNodeTM(0, TransMatrix(from));
    Matrix3 end = ScaleMatrix(Point3(1.0f + growth, 1.0f, 1.0f - 0.5f * growth)) * RotateZMatrix(turns);
    end.SetTrans(to);
    node->SetNodeTM(1600, end);
}

PLUGIN_INTERFACE_CALLS INode* MakeEveryItem(ReferenceTarget* birthHeight, std::string& error) {
    INode* action = nullptr;
    {
        HoldSuspendGuard guard;
        GraphBuilder g(kDataIconID, "Data Icon", error);
        if (!g.Ok()) return nullptr;
        if (IParamBlock2* control = g.Operator()->GetParamBlockByID(0)) {
            control->SetValue(kDataIconShape, 0, 11);  // a sphere, which has an inside
            control->SetValue(kDataIconSize1, 0, 3.0f);
        }
        int stored = 0;
        auto store = [&](ReferenceTarget* value, ReferenceTarget* filter = nullptr) {
            ReferenceTarget* out = g.Add(kOutputNewID, "Output New", ("Store " + std::to_string(stored++)).c_str());
            g.Set(out, kOutputNewType, OutputTypeOf(value));
            g.Wire(out, 0, value);
            g.Filter(out, filter);
            return out;
        };
        // The inputs: each read rule (index order or any order, a channel
        // or a computed value) once.
        struct Read {
            int dataType;
            ParamID sub;
            int subValue;
        };
        ReferenceTarget* speedMagnitude = nullptr;
        for (const Read& r : {Read{0, 1, 0}, Read{0, 1, 2}, Read{1, 2, 5}, Read{1, 2, 2}, Read{2, 3, 0},
                              Read{3, 4, 7}, Read{3, 4, 0}, Read{4, 5, 13}, Read{5, 6, 15}, Read{10, 12, 0},
                              Read{10, 12, 2}, Read{14, 0, 0}, Read{18, 0, 0}}) {
            ReferenceTarget* in = g.Add(kInputStandardID, "Input Standard");
            g.Set(in, 0, r.dataType);
            if (r.sub) g.Set(in, r.sub, r.subValue);
            ReferenceTarget* out = store(in);
            if (r.dataType == 3 && r.subValue == 7) speedMagnitude = out;
        }
        ReferenceTarget* position = g.Input(kInputPosition, "Position");
        ReferenceTarget* speed = g.Input(kInputSpeed, "Speed");
        // The birth heights are all 0 (Birth emits from a point): a custom
        // channel of speed magnitudes, stored above, is read too, as it is
        // and through a lookup of each particle by its birth index.
        ReferenceTarget* born = g.Add(kInputStandardID, "Input Standard");
        g.Set(born, 0, 0);  // ID, born index
        const std::pair<ReferenceTarget*, bool> readers[] = {
            {birthHeight, false}, {speedMagnitude, false}, {speedMagnitude, true}};
        for (const auto& [creator, byIndex] : readers) {
            ReferenceTarget* custom = g.Add(kInputCustomID, "Input Custom");
            g.LinkDataChannel(custom, creator);
            if (byIndex) {
                g.Set(custom, kCustomUseI2, 1);
                g.Wire(custom, 1, born);
            }
            store(custom);
        }

        // Icon: every Type at the particles' own times, then the Types that
        // read transforms per tick again with subframe placement.
        ReferenceTarget *inside = nullptr, *local = nullptr;
        auto icon = [&](int type, bool subframe) {
            ReferenceTarget* item = g.Add(kIconID, "Icon");
            g.Set(item, kIconTypeParam, type);
            g.Set(item, kIconTimeSource, 0);
            g.Set(item, kIconSubframe, int(subframe));
            g.Set(item, kIconSubframeSizes, int(subframe));
            if (type >= 12 && type <= 14) g.Wire(item, 1, position);  // the points
            store(item);
            return item;
        };
        for (int type = 0; type < kIconTypes; ++type) {
            ReferenceTarget* item = icon(type, false);
            if (type == 3) inside = item;
            if (type == 4) local = item;
        }
        for (int type : {1, 4, 5, 7, 9, 10, 14}) icon(type, true);
        ReferenceTarget* still = g.Add(kIconID, "Icon");
        g.Set(still, kIconTypeParam, 5);
        g.Set(still, kIconStatic, 1);
        store(still);

        // Pipe: an object index 0, 1 or 2 by the smallest component of the
        // speed (x or y while a particle rises, z once it falls; 2 is past
        // the two objects), and a vector routed from per-particle streams.
        ReferenceTarget* index = g.Add(kPipeID, "Pipe");
        g.Set(index, kPipeDataType, kIntegerCode);
        g.Set(index, kPipeValveType, kVectorValve);
        g.Set(index, kPipeVectorValve, 2);
        g.Wire(index, 0, speed);
        for (int k = 0; k < 3; ++k) {
            ReferenceTarget* value = g.Add(kValueID, "Value");
            g.Set(value, kValueType, 1);  // an integer
            g.Set(value, kValueInteger, k);
            g.Wire(index, k + 1, value);
        }
        store(index);
        ReferenceTarget* routed = g.Add(kPipeID, "Pipe");
        g.Set(routed, kPipeDataType, kVectorCode);
        g.Set(routed, kPipeValveType, kVectorValve);
        g.Wire(routed, 0, position);
        g.Wire(routed, 1, speed);
        g.Wire(routed, 2, position);
        g.Wire(routed, 3, local);
        g.Filter(routed, inside);
        store(routed);

        // Switch: the second of two vectors, under the inside filter, whose
        // relayed input brings a filter of its own.
        ReferenceTarget* relay = g.Add(kSwitchID, "Switch");
        g.Set(relay, kSwitchType, kVectorCode);
        for (const char* name : {"first", "second"}) relay->GetParamBlock(0)->Append(kSwitchNames, 1, &name);
        g.Set(relay, kSwitchActive, 1);
        g.Wire(relay, 0, position);
        g.Wire(relay, 1, routed);
        g.Filter(relay, inside);
        store(relay);

        // Object: every Type, reading the particles' own times, the object
        // index from the Pipe; the points from the positions and that index.
        ReferenceTarget* select = g.Add(kSelectObjectID, "Select Object");
        PickNodes(select, {gObjects[0], gObjects[1]});
        ReferenceTarget* pair = g.Add(kConvertID, "Convert");
        g.Set(pair, kConvertType, 13);
        g.Set(pair, kConvertVectorPair, 1);  // the index as it is
        g.Wire(pair, 0, position);
        g.Wire(pair, 1, index);
        auto object = [&](int type, bool isStatic, bool subframe) {
            ReferenceTarget* item = g.Add(kObjectID, "Object");
            g.Set(item, kObjectTypeParam, type);
            g.Set(item, kObjectStatic, int(isStatic));
            g.Set(item, kObjectSubframe, int(subframe));
            g.Wire(item, 0, select);
            if (type == 8 || type == 9) {
                g.Wire(item, 3, pair);
            } else if (type != 0) {
                g.Set(item, kObjectUseI3, 1);
                g.Wire(item, 2, index);
            }
            store(item);
        };
        for (int type = 0; type < kObjectTypes; ++type) object(type, false, false);
        for (int type : {0, 1, 2, 5, 6, 8, 9}) object(type, false, true);
        for (int type : {0, 1, 2, 8}) object(type, true, false);

        // Input Proxy: the proxy system's positions by own index, its IDs in
        // index order and its event times under the inside filter.
        ReferenceTarget* proxies = g.Add(kSelectObjectID, "Select Object");
        g.Set(proxies, 0, 2);  // particle systems
        g.Set(proxies, 4, 1);  // as independent systems
        {
            Tab<INode*> picked;
            picked.Append(1, &gLeader);
            if (auto* exposure = static_cast<ICVNDataExposure*>(proxies->GetInterface(CVNDATAEXPOSURE_INTERFACE)))
                exposure->SetNodeList(picked);
        }
        struct Proxy {
            int dataType;
            ParamID sub;
            int subValue;
            bool filtered;
        };
        for (const Proxy& p : {Proxy{2, 0, 0, false}, Proxy{2, 0, 0, true}, Proxy{0, kProxyIDType, 2, true},
                               Proxy{0, kProxyIDType, 0, true}, Proxy{1, kProxyTimeType, 5, false}}) {
            ReferenceTarget* proxy = g.Add(kInputProxyID, "Input Proxy");
            g.Set(proxy, kProxyDataType, p.dataType);
            if (p.sub) g.Set(proxy, p.sub, p.subValue);
            g.Set(proxy, kProxyUseI2, 0);
            g.Wire(proxy, 0, proxies);
            if (p.filtered) g.Filter(proxy, inside);
            store(proxy);
        }
        action = g.Finish("Every Item");
    }
    if (action) Animate(action, Point3(0, 0, 1), Point3(2, -1, 3), 0.7f, 0.5f);
    return action;
}

// A second system: one event whose particles are all born at frame 0 at its
// node (the proxy of the graph above).
INode* MakeLeader(int count) {
    Interface* ip = GetCOREInterface();
    auto* system = new PFSystemObject;
    INode* node = ip->CreateObjectNode(system, "Leader");
    system->SetSystemNode(node);
    node->SetNodeTM(0, TransMatrix(Point3(3, 4, 5)));
    auto* list = new PFActionListObject;
    INode* listNode = ip->CreateObjectNode(list, "Leader Event");
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = count;
    birth.emitStart = 0;
    birth.emitStop = 160;
    system->AddEvent(listNode, birth, "Leader Group");
    return node;
}

INode* BuildEveryItemScene(int frames, int perFrame, std::string& error) {
    Interface* ip = GetCOREInterface();
    gObjects[0] = ip->CreateObjectNode(nullptr, "Mover");
    gObjects[1] = ip->CreateObjectNode(nullptr, "Turner");
    Animate(gObjects[0], Point3(-2, 0, 0), Point3(4, 1, 2), 0.0f, 0.0f);
    Animate(gObjects[1], Point3(1, 1, 1), Point3(1, 1, 1), 2.0f, 1.0f);
    gLeader = MakeLeader(perFrame * 2 + 1);
    return BuildLaunchSceneWith(frames, perFrame, error, MakeEveryItem);
}

}  // namespace everyitem

TEST(Parallel, EveryPlacementRoutingAndInputItemMatchesOneThread) {
    // Birth emits over the first two frames, 9001 particles a frame: Event 1
    // is below the grain after the first frame and above it from the second.
    constexpr int kFrames = 4, kPerFrame = 9001;
    const std::string path = SavedScene(everyitem::BuildEveryItemScene, "items", kFrames, kPerFrame);
    EventChannels serial;
    for (int threads : kLimits) {
        LimitScope limit(threads);
        auto events = RunSavedScene(path, kFrames, "Demo System");
        ASSERT_GE(events.size(), 1u);
        if (threads == 1) {
            serial = events;
            // The standard channels and one custom channel per stored item.
            ASSERT_GT(serial[0].size(), 70u);
            continue;
        }
        ExpectSameChannels(events, serial, threads);
    }
    std::filesystem::remove(path);
}
