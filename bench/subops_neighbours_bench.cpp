// Neighbour searches over particle clouds: the particle octree against the
// k-d tree of the nanoflann library (header-only, from Debian's
// libnanoflann-dev) and against a brute-force scan, in one run and on one
// thread.
//
// Clouds: uniform and clustered (Gaussian blobs) clouds of 10^5 and 10^6
// particles in the unit cube, and 10^5 particles sitting at 100 points. The
// search radius gives about 10 neighbours: the median distance to the 11th
// nearest particle over a sample (for the cloud at 100 points, the radius of
// the uniform cloud of its size, so every particle finds its site's 999).
//
// Measured per cloud, as CPU time of this thread (the machine may be shared):
//   radius:  octree build + one FindInRadius per particle (itself excluded,
//            one table reused) against the k-d tree's index build + one
//            unsorted radius search per particle;
//   closest: octree build + one FindClosestExact per particle against the
//            k-d tree's build + a two-nearest search per particle (the first
//            being the particle itself);
//   brute:   the scan over every particle, timed on 1000 queries, against
//            the octree's time per particle from the two lines above.
// Each pair is timed three times, interleaved, and the smallest time of
// each side is taken. The ratios are printed with the load average.
//
// Results are cross-checked on a sample of 1000 particles (radius sets and
// closest distances against the scan, and the k-d tree's answers against
// the scan); any difference aborts the program. The approximate closest
// search is timed too, with its worst and mean distance over the exact one.
// A number as first argument leaves out the clouds larger than it.
//
// Then the Particles sub-operator's whole computation (its data request:
// frame, output channel, tree, queries, the core's check for all-equal
// values), best of three runs interleaved with the other side, on uniform clouds with about 10 neighbours:
//   Number Of Neighbors at 10^5 and 10^6 against a hand-written loop that
//   builds the k-d tree over the positions and counts each particle's
//   neighbours into an Int channel (target <= 3);
//   Closest Particle Distance at 10^5 against the k-d tree's build plus a
//   two-nearest search per particle (target <= 3);
//   the pairwise path at 10^4 against the octree path (octree >= 20 times
//   faster);
//   Density Gradient (eight queries per particle) printed beside.
// The item's answers are checked against a scan on a sample of particles.
// A second argument "item" runs the sub-operator part alone.
//
// Last, the threads: the item's Number Of Neighbors and Closest Particle
// Distance over 10^5 uniform particles with a thread limit of 4 against a
// limit of 1, in wall time (best of three, interleaved), and the ratio of
// the two (target <= 0.35 on a machine with 4 free cores: the load average
// is printed beside it). A second argument "threads" runs this part alone.
// 2026-12-15, Release, 6 of 8 cores free (load 3.0): Number Of Neighbors
// 0.31 (0.312 s on one thread, 0.098 s on four), Closest Distance 0.32
// (0.276 s, 0.089 s).
//
// Accepted floor: the octree keeps splitting down to one particle, so at
// 10^5 particles it stays 2.9-4.8 times the k-d tree (2.5 was hoped for).
// nanoflann is used by this benchmark only; scripts/setup.sh installs it, and
// without it the comparison says it is not available.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchGlobals.h"
#include "bench/BenchRunInfo.h"
#include "core/CVNChannelInterfaces.h"
#include "host/base/ParallelFor.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "suboperators/particles/PFSubopParticles.h"
#include "suboperators/particles/ParticleOctree.h"

#if __has_include(<nanoflann.hpp>)
#include <nanoflann.hpp>
#define NEIGHBOURS_BENCH_HAS_KDTREE 1
#else
#define NEIGHBOURS_BENCH_HAS_KDTREE 0
#endif

namespace {

using SubOperators::OctreeEntry;
using SubOperators::OctreeSource;
using SubOperators::ParticleOctree;

using bench_run_info::LoadAverage;
using bench_run_info::ThreadSeconds;

[[noreturn]] void Mismatch(const char* what, const std::string& cloud, int particle) {
    std::fprintf(stderr, "MISMATCH (%s) on %s at particle %d\n", what, cloud.c_str(), particle);
    std::abort();
}

// ---- clouds ----

struct Cloud {
    std::string name;
    ParticleChannelPoint3 positions;
    float radius = 0.0f;
    std::span<const Point3> Points() const { return positions.GetValues(); }
    int Count() const { return positions.Count(); }
    OctreeSource Source() { return {positions.Count(), &positions, nullptr}; }
};

void Fill(Cloud& cloud, const std::vector<Point3>& points) {
    cloud.positions.SetCount(int(points.size()));
    std::copy(points.begin(), points.end(), cloud.positions.GetWritableValues().begin());
}

std::vector<Point3> Uniform(int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Point3> points(static_cast<size_t>(n));
    for (Point3& p : points) p = Point3(unit(rng), unit(rng), unit(rng));
    return points;
}

// 200 blobs of normal spread 0.02 at random centres.
std::vector<Point3> Clustered(int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> spread(0.0f, 0.02f);
    std::vector<Point3> centres(200);
    for (Point3& c : centres) c = Point3(unit(rng), unit(rng), unit(rng));
    std::vector<Point3> points(static_cast<size_t>(n));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = centres[i % centres.size()] + Point3(spread(rng), spread(rng), spread(rng));
    return points;
}

std::vector<Point3> AtHundredPoints(int n, std::mt19937& rng) {
    const std::vector<Point3> sites = Uniform(100, rng);
    std::vector<Point3> points(static_cast<size_t>(n));
    for (size_t i = 0; i < points.size(); ++i) points[i] = sites[i % sites.size()];
    return points;
}

// The median over a sample of the distance to the 11th nearest particle
// (the particle itself being the first).
float RadiusForTenNeighbours(std::span<const Point3> points, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, int(points.size()) - 1);
    std::vector<float> kth;
    std::vector<float> d2(points.size());
    for (int s = 0; s < 101; ++s) {
        const Point3 at = points[size_t(pick(rng))];
        for (size_t i = 0; i < points.size(); ++i) d2[i] = (points[i] - at).LengthSquared();
        std::nth_element(d2.begin(), d2.begin() + 10, d2.end());
        kth.push_back(std::sqrt(d2[10]));
    }
    std::nth_element(kth.begin(), kth.begin() + 50, kth.end());
    // Nudged off the sampled particle's distance, so no particle lies
    // exactly on the sphere.
    return kth[50] * 1.001f;
}

// ---- the k-d tree ----

#if NEIGHBOURS_BENCH_HAS_KDTREE
struct KdPoints {
    std::span<const Point3> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return points[i][int(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};
using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, KdPoints>, KdPoints, 3,
                                                   unsigned>;
#endif

// ---- timed runs ----

struct Timing {
    double seconds = 1e30;
    long found = 0;  // neighbours found, for a sanity line
    void Keep(double s, long f) {
        seconds = std::min(seconds, s);
        found = f;
    }
};

Timing OctreeRadius(Cloud& cloud) {
    const double start = ThreadSeconds();
    ParticleOctree tree(cloud.Source());
    std::vector<OctreeEntry> table;
    long found = 0;
    const std::span<const Point3> points = cloud.Points();
    for (int i = 0; i < cloud.Count(); ++i) {
        tree.SetExcluded(0, i);
        tree.SetSphere(points[size_t(i)], cloud.radius);
        table.clear();
        tree.FindInRadius(table);
        found += long(table.size());
    }
    Timing t;
    t.Keep(ThreadSeconds() - start, found);
    return t;
}

Timing OctreeClosest(Cloud& cloud, bool approximate) {
    const double start = ThreadSeconds();
    ParticleOctree tree(cloud.Source());
    tree.SetApproximate(approximate);
    long found = 0;
    const std::span<const Point3> points = cloud.Points();
    OctreeEntry entry;
    for (int i = 0; i < cloud.Count(); ++i) {
        tree.SetExcluded(0, i);
        tree.SetSphere(points[size_t(i)], cloud.radius);
        found += tree.FindClosest(entry);
    }
    Timing t;
    t.Keep(ThreadSeconds() - start, found);
    return t;
}

#if NEIGHBOURS_BENCH_HAS_KDTREE
Timing KdRadius(const Cloud& cloud) {
    const double start = ThreadSeconds();
    const KdPoints data{cloud.Points()};
    KdTree index(3, data, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::vector<std::pair<unsigned, float>> matches;
    const nanoflann::SearchParams unsorted(32, 0.0f, false);
    const float r2 = cloud.radius * cloud.radius;
    long found = 0;
    for (const Point3& p : data.points) {
        index.radiusSearch(&p.x, r2, matches, unsorted);
        found += long(matches.size()) - 1;  // itself
    }
    Timing t;
    t.Keep(ThreadSeconds() - start, found);
    return t;
}

Timing KdClosest(const Cloud& cloud) {
    const double start = ThreadSeconds();
    const KdPoints data{cloud.Points()};
    KdTree index(3, data, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    unsigned indices[2];
    float d2[2];
    long found = 0;
    for (const Point3& p : data.points) found += long(index.knnSearch(&p.x, 2, indices, d2)) - 1;
    Timing t;
    t.Keep(ThreadSeconds() - start, found);
    return t;
}
#endif

// Per query: every particle within the radius, and the closest one.
double BruteRadiusPerQuery(const Cloud& cloud, const std::vector<int>& sample) {
    const std::span<const Point3> points = cloud.Points();
    const float r2 = cloud.radius * cloud.radius;
    std::vector<int> table;
    long found = 0;
    const double start = ThreadSeconds();
    for (int q : sample) {
        table.clear();
        const Point3 at = points[size_t(q)];
        for (int i = 0; i < int(points.size()); ++i)
            if (i != q && (points[size_t(i)] - at).LengthSquared() < r2) table.push_back(i);
        found += long(table.size());
    }
    const double seconds = ThreadSeconds() - start;
    if (found < 0) std::printf("?");  // keeps the loop
    return seconds / double(sample.size());
}

double BruteClosestPerQuery(const Cloud& cloud, const std::vector<int>& sample) {
    const std::span<const Point3> points = cloud.Points();
    long sum = 0;
    const double start = ThreadSeconds();
    for (int q : sample) {
        const Point3 at = points[size_t(q)];
        float best = cloud.radius * cloud.radius;
        int closest = -1;
        for (int i = 0; i < int(points.size()); ++i) {
            const float d2 = (points[size_t(i)] - at).LengthSquared();
            if (i != q && d2 < best) best = d2, closest = i;
        }
        sum += closest;
    }
    const double seconds = ThreadSeconds() - start;
    if (sum == -2) std::printf("?");  // keeps the loop
    return seconds / double(sample.size());
}

// ---- cross-checks ----

struct ApproxQuality {
    double worst = 1.0, sum = 0.0;
    int count = 0;
};

ApproxQuality CrossCheck(Cloud& cloud, const std::vector<int>& sample) {
    const std::span<const Point3> points = cloud.Points();
    const float r2 = cloud.radius * cloud.radius;
    ParticleOctree tree(cloud.Source());
#if NEIGHBOURS_BENCH_HAS_KDTREE
    const KdPoints data{points};
    KdTree index(3, data, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::vector<std::pair<unsigned, float>> matches;
#endif
    std::vector<OctreeEntry> table;
    std::vector<int> brute, got;
    ApproxQuality quality;
    for (int q : sample) {
        const Point3 at = points[size_t(q)];
        brute.clear();
        float closest2 = r2;
        int closest = -1;
        for (int i = 0; i < int(points.size()); ++i) {
            if (i == q) continue;
            const float d2 = (points[size_t(i)] - at).LengthSquared();
            if (d2 < r2) brute.push_back(i);
            if (d2 < closest2) closest2 = d2, closest = i;
        }
        tree.SetExcluded(0, q);
        tree.SetSphere(at, cloud.radius);
        table.clear();
        if (tree.FindInRadius(table) != !brute.empty()) Mismatch("octree radius answer", cloud.name, q);
        got.clear();
        for (const OctreeEntry& e : table) got.push_back(e.particle);
        std::sort(got.begin(), got.end());
        if (got != brute) Mismatch("octree radius set", cloud.name, q);

        OctreeEntry exact;
        tree.SetApproximate(false);
        if (tree.FindClosest(exact) != (closest >= 0)) Mismatch("octree closest answer", cloud.name, q);
        if (closest >= 0 && (*exact.position - at).LengthSquared() != closest2)
            Mismatch("octree closest distance", cloud.name, q);
        OctreeEntry approx;
        tree.SetApproximate(true);
        if (tree.FindClosest(approx) != (closest >= 0)) Mismatch("octree approximate answer", cloud.name, q);
        if (closest >= 0) {
            const float a2 = (*approx.position - at).LengthSquared();
            if (!(a2 < r2) || approx.particle == q) Mismatch("approximate closest outside the sphere", cloud.name, q);
            if (closest2 > 0.0f) {
                const double ratio = std::sqrt(double(a2) / double(closest2));
                quality.worst = std::max(quality.worst, ratio);
                quality.sum += ratio;
                ++quality.count;
            } else if (a2 != 0.0f) {
                Mismatch("approximate closest beyond a coincident particle", cloud.name, q);
            }
        }

#if NEIGHBOURS_BENCH_HAS_KDTREE
        index.radiusSearch(&at.x, r2, matches, nanoflann::SearchParams(32, 0.0f, false));
        got.clear();
        for (const auto& m : matches)
            if (int(m.first) != q) got.push_back(int(m.first));
        std::sort(got.begin(), got.end());
        if (got != brute) Mismatch("k-d tree radius set", cloud.name, q);
        unsigned indices[2];
        float d2[2];
        const size_t n = index.knnSearch(&at.x, 2, indices, d2);
        float kdBest = 3.4e38f;
        for (size_t k = 0; k < n; ++k)
            if (int(indices[k]) != q) kdBest = std::min(kdBest, d2[k]);
        // The library sums the squares in its own way: equal up to rounding.
        if (closest >= 0 && std::abs(kdBest - closest2) > 1e-5f * closest2) Mismatch("k-d tree closest distance", cloud.name, q);
#endif
    }
    return quality;
}

// ---- one cloud ----

void Measure(Cloud& cloud, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, cloud.Count() - 1);
    std::vector<int> sample(1000);
    for (int& q : sample) q = pick(rng);
    const ApproxQuality quality = CrossCheck(cloud, sample);

    Timing octRadius, octClosest, octApprox;
#if NEIGHBOURS_BENCH_HAS_KDTREE
    Timing kdRadius, kdClosest;
#endif
    for (int round = 0; round < 3; ++round) {
        const Timing a = OctreeRadius(cloud);
        octRadius.Keep(a.seconds, a.found);
        const Timing b = OctreeClosest(cloud, false);
        octClosest.Keep(b.seconds, b.found);
        const Timing c = OctreeClosest(cloud, true);
        octApprox.Keep(c.seconds, c.found);
#if NEIGHBOURS_BENCH_HAS_KDTREE
        const Timing d = KdRadius(cloud);
        kdRadius.Keep(d.seconds, d.found);
        const Timing e = KdClosest(cloud);
        kdClosest.Keep(e.seconds, e.found);
#endif
    }
    const double bruteRadius = BruteRadiusPerQuery(cloud, sample);
    const double bruteClosest = BruteClosestPerQuery(cloud, sample);
    const double n = double(cloud.Count());

    std::printf("\n%s: %d particles, radius %.5f, %.1f neighbours per particle   (load %s)\n", cloud.name.c_str(),
                cloud.Count(), double(cloud.radius), double(octRadius.found) / n, LoadAverage().c_str());
    std::printf("  octree radius   %8.3f s   closest %8.3f s   approximate %8.3f s\n", octRadius.seconds,
                octClosest.seconds, octApprox.seconds);
#if NEIGHBOURS_BENCH_HAS_KDTREE
    if (kdRadius.found != octRadius.found) Mismatch("neighbour totals of octree and k-d tree", cloud.name, -1);
    std::printf("  k-d tree radius %8.3f s   closest %8.3f s\n", kdRadius.seconds, kdClosest.seconds);
    std::printf("  octree / k-d tree:  radius %.2f (target <= 2.5)   closest %.2f (target <= 3)\n",
                octRadius.seconds / kdRadius.seconds, octClosest.seconds / kdClosest.seconds);
#else
    std::printf("  k-d tree: not available (libnanoflann-dev is not installed; scripts/setup.sh installs it)\n");
#endif
    const double target = cloud.Count() >= 1000000 ? 100.0 : 20.0;
    std::printf("  brute force / octree per query:  radius %.1f   closest %.1f (target >= %.0f)\n",
                bruteRadius / (octRadius.seconds / n), bruteClosest / (octClosest.seconds / n), target);
    if (quality.count > 0)
        std::printf("  approximate / exact closest distance on the sample: worst %.4f, mean %.4f\n", quality.worst,
                    quality.sum / quality.count);
}

// ---- the whole sub-operator ----

using BenchGlobals = bench_globals::StepGlobals;

// A container holding the cloud's positions and the IDs and times the item needs.
ParticleContainer* ContainerOf(const Cloud& cloud) {
    ParticleContainer* c = CreateParticleContainer();
    const int n = cloud.Count();
    c->SetCount(n);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto ensure = [&](ULONG number, ULONG classWord) {
        return cc->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                   ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr);
    };
    auto* positions = dynamic_cast<IParticleChannelValueW<Point3>*>(ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord));
    std::span<Point3> p = positions->GetWritableValues();
    std::copy(cloud.Points().begin(), cloud.Points().end(), p.begin());
    auto* ids = dynamic_cast<IParticleChannelValueW<ParticleID>*>(ensure(PARTICLECHANNEL_ID, kIDChannelClassWord));
    std::span<ParticleID> id = ids->GetWritableValues();
    for (int i = 0; i < n; ++i) id[size_t(i)] = ParticleID{i, i};
    auto* times = dynamic_cast<IParticleChannelValueW<PreciseTimeValue>*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord));
    times->SetValue(PreciseTimeValue(160));
    return c;
}

struct ItemRun {
    double seconds = 0.0;
    IObject* output = nullptr;  // held by the item until its next run
};

ItemRun RunItem(SubOperators::PFSubopParticles* item, ParticleContainer* container, BenchGlobals& globals) {
    item->ReleaseData(container);
    const double start = ThreadSeconds();
    IObject* out = item->GetData(container, &globals);
    ItemRun run;
    run.seconds = ThreadSeconds() - start;
    run.output = out;
    if (!out) {
        std::fprintf(stderr, "the Particles item gave no data\n");
        std::abort();
    }
    return run;
}

// The smallest time of `rounds` more runs (the output of the last is held).
double BestItemSeconds(SubOperators::PFSubopParticles* item, ParticleContainer* container, BenchGlobals& globals,
                       double first, int rounds) {
    double best = first;
    for (int r = 0; r < rounds; ++r) best = std::min(best, RunItem(item, container, globals).seconds);
    return best;
}

template <class T>
T OutputAt(IObject* out, ULONG word, int i) {
    auto* read = ChannelPart<IParticleChannelValueR<T>>(out, ParticleReadID(word));
    return read->IsGlobal() ? read->GetValue() : read->GetValue(i);
}

#if NEIGHBOURS_BENCH_HAS_KDTREE
// The hand-written loop: the k-d tree over the positions, each particle's
// neighbours counted into an Int channel.
double KdCountIntoChannel(const Cloud& cloud) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kIntChannelClassWord));
    const double start = ThreadSeconds();
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(cloud.Count());
    std::span<int> counts = ChannelPart<IParticleChannelValueW<int>>(channel, ParticleWriteID(kIntChannelWord))->GetWritableValues();
    const KdPoints data{cloud.Points()};
    KdTree index(3, data, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::vector<std::pair<unsigned, float>> matches;
    const nanoflann::SearchParams unsorted(32, 0.0f, false);
    const float r2 = cloud.radius * cloud.radius;
    for (size_t i = 0; i < data.points.size(); ++i) {
        index.radiusSearch(&data.points[i].x, r2, matches, unsorted);
        counts[i] = int(matches.size()) - 1;  // itself
    }
    const double seconds = ThreadSeconds() - start;
    channel->DeleteIObject();
    return seconds;
}
#endif

// A Particles item over a uniform cloud with about ten neighbours per
// particle, and the container it reads.
struct ItemOnCloud {
    ItemOnCloud(int n, std::mt19937& rng) {
        cloud.name = "uniform " + std::to_string(n);
        Fill(cloud, Uniform(n, rng));
        cloud.radius = RadiusForTenNeighbours(cloud.Points(), rng);
        container = ContainerOf(cloud);
        item = new SubOperators::PFSubopParticles;
        Set(SubOperators::kParticlesOuterRadius, cloud.radius);
    }
    ~ItemOnCloud() {
        item->ReleaseData(container);
        container->ReleaseIObject();
        HoldSuspendGuard guard;
        item->DeleteAllRefsFromMe();
        item->DeleteThis();
    }
    ItemOnCloud(const ItemOnCloud&) = delete;
    ItemOnCloud& operator=(const ItemOnCloud&) = delete;
    template <class V>
    void Set(ParamID id, V value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }

    Cloud cloud;
    ParticleContainer* container = nullptr;
    BenchGlobals globals;
    SubOperators::PFSubopParticles* item = nullptr;
};

void MeasureItem(int n, std::mt19937& rng) {
    using namespace SubOperators;
    ItemOnCloud run(n, rng);
    Cloud& cloud = run.cloud;
    ParticleContainer* container = run.container;
    BenchGlobals& globals = run.globals;
    PFSubopParticles* item = run.item;
    auto set = [&](ParamID id, auto value) { run.Set(id, value); };
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<int> sample(200);
    for (int& q : sample) q = pick(rng);
    const std::span<const Point3> points = cloud.Points();
    const float r2 = cloud.radius * cloud.radius;
    std::printf("\nParticles sub-operator, %s, radius %.5f   (load %s)\n", cloud.name.c_str(), double(cloud.radius),
                LoadAverage().c_str());

    // Number Of Neighbors, octree path, checked against the scan.
    set(kParticlesType, int(kParticlesNeighbourCount));
    const ItemRun count = RunItem(item, container, globals);
    std::vector<int> sampleCounts;
    for (int q : sample) sampleCounts.push_back(OutputAt<int>(count.output, kIntChannelWord, q));
    for (int q : sample) {
        int expected = 0;
        for (int i = 0; i < n; ++i)
            if (i != q && (points[size_t(i)] - points[size_t(q)]).LengthSquared() < r2) ++expected;
        if (OutputAt<int>(count.output, kIntChannelWord, q) != expected) Mismatch("item neighbour count", cloud.name, q);
    }
    // Best of three, the sides interleaved (the machine may be shared).
    double itemCount = count.seconds;
#if NEIGHBOURS_BENCH_HAS_KDTREE
    double kdCount = KdCountIntoChannel(cloud);
    for (int r = 0; r < 2; ++r) {
        itemCount = BestItemSeconds(item, container, globals, itemCount, 1);
        kdCount = std::min(kdCount, KdCountIntoChannel(cloud));
    }
    std::printf("  Number Of Neighbors   item %8.3f s   k-d tree loop %8.3f s   ratio %.2f (target <= 3)\n",
                itemCount, kdCount, itemCount / kdCount);
#else
    itemCount = BestItemSeconds(item, container, globals, itemCount, 2);
    std::printf("  Number Of Neighbors   item %8.3f s   (k-d tree not available)\n", itemCount);
#endif

    if (n <= 100000) {
        // Closest Particle Distance, checked against the scan.
        set(kParticlesType, int(kParticlesClosestDistance));
        const ItemRun closest = RunItem(item, container, globals);
        for (int q : sample) {
            float best = r2;
            for (int i = 0; i < n; ++i)
                if (i != q) best = std::min(best, (points[size_t(i)] - points[size_t(q)]).LengthSquared());
            const float expected = best < r2 ? std::sqrt(best) : cloud.radius;
            if (std::fabs(OutputAt<float>(closest.output, kFloatChannelWord, q) - expected) > 1e-5f * cloud.radius)
                Mismatch("item closest distance", cloud.name, q);
        }
        double itemClosest = closest.seconds;
#if NEIGHBOURS_BENCH_HAS_KDTREE
        double kdClosest = KdClosest(cloud).seconds;
        for (int r = 0; r < 2; ++r) {
            itemClosest = BestItemSeconds(item, container, globals, itemClosest, 1);
            kdClosest = std::min(kdClosest, KdClosest(cloud).seconds);
        }
        std::printf("  Closest Distance      item %8.3f s   k-d tree 2-NN %8.3f s   ratio %.2f (target <= 3)\n",
                    itemClosest, kdClosest, itemClosest / kdClosest);
#else
        std::printf("  Closest Distance      item %8.3f s\n", itemClosest);
#endif
        set(kParticlesType, int(kParticlesDensityGradient));
        const ItemRun gradient = RunItem(item, container, globals);
        const double itemGradient = BestItemSeconds(item, container, globals, gradient.seconds, 2);
        std::printf("  Density Gradient      item %8.3f s   (eight queries per particle; %.1f x the count)\n",
                    itemGradient, itemGradient / itemCount);
    }

    if (n <= 10000) {
        // The pairwise path against the octree path.
        set(kParticlesType, int(kParticlesNeighbourCount));
        set(kParticlesSearchOptimization, 0);
        const ItemRun pairwise = RunItem(item, container, globals);
        for (size_t k = 0; k < sample.size(); ++k)
            if (OutputAt<int>(pairwise.output, kIntChannelWord, sample[k]) != sampleCounts[k])
                Mismatch("pairwise count", cloud.name, sample[k]);
        const double itemPairwise = BestItemSeconds(item, container, globals, pairwise.seconds, 2);
        std::printf("  pairwise path         item %8.3f s   octree path %8.3f s   octree %.1f times faster (target >= 20)\n",
                    itemPairwise, itemCount, itemPairwise / itemCount);
        set(kParticlesSearchOptimization, 1);
    }
}

// The item's wall time with thread limits of 4 and 1 over a uniform cloud.
void MeasureThreads(int n, std::mt19937& rng) {
    using namespace SubOperators;
    ItemOnCloud run(n, rng);
    auto wall = [&](int threads) {
        zava::SetThreadLimit(threads);
        run.item->ReleaseData(run.container);
        const auto start = std::chrono::steady_clock::now();
        if (!run.item->GetData(run.container, &run.globals)) {
            std::fprintf(stderr, "the Particles item gave no data\n");
            std::abort();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::printf("\nParticles sub-operator on threads, %s, radius %.5f   (load %s, %u cores)\n", run.cloud.name.c_str(),
                double(run.cloud.radius), LoadAverage().c_str(), std::thread::hardware_concurrency());
    struct Row {
        const char* name;
        int type;
    };
    for (const Row& row : {Row{"Number Of Neighbors", kParticlesNeighbourCount},
                           Row{"Closest Distance", kParticlesClosestDistance}}) {
        run.Set(kParticlesType, row.type);
        double one = 1e30, four = 1e30;
        for (int r = 0; r < 3; ++r) {
            one = std::min(one, wall(1));
            four = std::min(four, wall(4));
        }
        std::printf("  %-20s 1 thread %8.4f s   4 threads %8.4f s   ratio %.2f (target <= 0.35)   load %s\n", row.name,
                    one, four, four / one, LoadAverage().c_str());
    }
    zava::SetThreadLimit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An optional first argument limits the cloud sizes (10^5 for a quick look).
    const long largest = argc > 1 ? std::atol(argv[1]) : 0;
    std::printf("particle neighbour searches, one thread, CPU times (best of 3) but for the thread ratios   load at start %s\n",
                LoadAverage().c_str());
    std::mt19937 rng(20261215);
    // One thread but for the thread ratios: the CPU time of the calling
    // thread is then the whole work.
    zava::SetThreadLimit(1);
    float uniformRadius1e5 = 0.0f;
    const bool itemOnly = argc > 2 && std::string(argv[2]) == "item";
    const bool threadsOnly = argc > 2 && std::string(argv[2]) == "threads";
    for (int n : {100000, 1000000}) {
        if (itemOnly || threadsOnly) break;
        if (largest > 0 && n > largest) break;
        for (int kind = 0; kind < 2; ++kind) {
            Cloud cloud;
            cloud.name = std::string(kind == 0 ? "uniform" : "clustered") + " " + std::to_string(n);
            Fill(cloud, kind == 0 ? Uniform(n, rng) : Clustered(n, rng));
            cloud.radius = RadiusForTenNeighbours(cloud.Points(), rng);
            if (kind == 0 && n == 100000) uniformRadius1e5 = cloud.radius;
            Measure(cloud, rng);
        }
        if (n == 100000) {
            Cloud cloud;
            cloud.name = "100000 at 100 points";
            Fill(cloud, AtHundredPoints(n, rng));
            cloud.radius = uniformRadius1e5;
            Measure(cloud, rng);
        }
    }
    for (int n : {10000, 100000, 1000000}) {
        if (threadsOnly || (largest > 0 && n > largest)) break;
        MeasureItem(n, rng);
    }
    MeasureThreads(100000, rng);
    std::printf("\nload at end %s\n", LoadAverage().c_str());
    return 0;
}
