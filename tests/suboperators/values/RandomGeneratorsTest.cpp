// The distribution and noise generators of the Random sub-operator, alone:
// the shape of each distribution over many draws, the fixed results and draw
// counts of degenerate parameters, the noise lattice, range and continuity,
// turbulence octaves, reseeding, and the per-container table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "suboperators/values/SubOperators_RandomGenerators.h"

using namespace SubOperators;

namespace {

// Holds either measured or expected statistics, so a case can write its expected pair as {mean,
// sd}.
struct Moments {
    double mean = 0.0, sd = 0.0;
};

// Takes two passes, because the squared deviations need the finished mean. The spread is the
// sample standard deviation, divided by n - 1, so the list needs at least two values: one value
// gives 0/0, and an empty list already gives 0/0 for the mean.
Moments MomentsOf(const std::vector<double>& values) {
    Moments m;
    for (double v : values) m.mean += v;
    m.mean /= double(values.size());
    for (double v : values) m.sd += (v - m.mean) * (v - m.mean);
    m.sd = std::sqrt(m.sd / double(values.size() - 1));
    return m;
}

// The square root of 40000 is 200, so the standard error of a mean is 1/200 of the distribution's
// spread.
constexpr int kDraws = 40000;

// Weibull of scale L = p3 / p1^(1/p2) and shape k = p2.
Moments WeibullMoments(double rate, double shape, double scale) {
    // For rate 0.5, shape 2 and scale 3 this is 3 / sqrt(0.5), about 4.243.
    double lambda = scale / std::pow(rate, 1.0 / shape);
    // The mean is lambda * G(1 + 1/k) and the variance lambda^2 * (G(1 + 2/k) - G(1 + 1/k)^2).
    // With shape 2, g1 is about 0.886 and g2 is 1, which gives a mean near 3.76 and a spread near
    // 1.97.
    double g1 = std::tgamma(1.0 + 1.0 / shape), g2 = std::tgamma(1.0 + 2.0 / shape);
    return {lambda * g1, lambda * std::sqrt(g2 - g1 * g1)};
}

}  // namespace

// Compares the sample mean and spread of each distribution with the closed formulas for its
// parameters. The seeds are fixed, so a run gives the same samples each time and the tolerances
// cannot fail by chance from one run to the next.
TEST(RandomDistributions, MeanAndSpreadOverManyDraws) {
    struct Case {
        const char* name;
        std::function<double()> draw;
        Moments expected;
    };
    PFExpRandGenerator exp(11);
    exp.p1 = 2.0f;
    PFGausRandGenerator gauss(12);
    // The second parameter is the variance, not the spread: 4 here is expected as a standard
    // deviation of 2.
    gauss.p1 = 3.0f, gauss.p2 = 4.0f;
    PFWeibullRandGenerator weibull(13);
    weibull.p1 = 0.5f, weibull.p2 = 2.0f, weibull.p3 = 3.0f;
    PFTriangRandGenerator triangle(14);
    // Minimum 0, maximum 4 and peak 1 give the mean (0 + 4 + 1) / 3 = 5/3 and the variance (0 + 16
    // + 1 - 0 - 0 - 4) / 18 = 13/18. The order is minimum, maximum, peak, so the peak comes last.
    triangle.p1 = 0.0f, triangle.p2 = 4.0f, triangle.p3 = 1.0f;
    PFTriangRandGenerator clampedPeak(15);  // peak 5 is clamped to the maximum 1: density 2x on [0, 1]
    clampedPeak.p1 = 0.0f, clampedPeak.p2 = 1.0f, clampedPeak.p3 = 5.0f;
    PFUniformRealRandGenerator uniform(16);
    uniform.p1 = 2.0f, uniform.p2 = 5.0f;
    PFUniformIntRandGenerator integers(17);
    // Both ends are included, so 3, 4 and 5 are equally likely: mean 4, variance (1 + 0 + 1) / 3 =
    // 2/3.
    integers.p1 = 3, integers.p2 = 5;

    // The lambdas capture the generators by reference, so successive calls advance one stream; a
    // captured copy would tie the draws to the copy's state instead. An exponential has a spread
    // equal to its mean, hence {2, 2}, and a uniform real has its width divided by sqrt(12).
    const Case cases[] = {
        {"exponential", [&] { return exp.Generate(); }, {2.0, 2.0}},
        {"gaussian", [&] { return gauss.Generate(); }, {3.0, 2.0}},
        {"weibull", [&] { return weibull.Generate(); }, WeibullMoments(0.5, 2.0, 3.0)},
        {"triangular", [&] { return triangle.Generate(); }, {5.0 / 3.0, std::sqrt(13.0 / 18.0)}},
        {"triangular, clamped peak", [&] { return clampedPeak.Generate(); }, {2.0 / 3.0, std::sqrt(1.0 / 18.0)}},
        {"uniform real", [&] { return uniform.Generate(); }, {3.5, 3.0 / std::sqrt(12.0)}},
        {"uniform integer", [&] { return integers.Generate(); }, {4.0, std::sqrt(2.0 / 3.0)}},
    };
    for (const Case& c : cases) {
        std::vector<double> values(kDraws);
        for (double& v : values) v = c.draw();
        Moments m = MomentsOf(values);
        // Allows five standard errors, which is 5 / 200 = 0.025 of the expected spread. The limit
        // scales with the spread, so wide and narrow distributions are held to the same
        // strictness.
        EXPECT_NEAR(m.mean, c.expected.mean, 5.0 * c.expected.sd / std::sqrt(double(kDraws))) << c.name;
        EXPECT_NEAR(m.sd, c.expected.sd, 0.03 * c.expected.sd) << c.name;
    }
}

// Comparing whole sets fails both on a missing end and on a value outside the range. With three
// equally likely values, 300 draws leave practically no chance of missing one.
TEST(RandomDistributions, UniformIntegersCoverBothEndsAndNothingElse) {
    PFUniformIntRandGenerator g(5);
    g.p1 = 3, g.p2 = 5;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) seen.insert(g.Generate());
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));

    // The widest span stays within the int range on both sides.
    g.p1 = std::numeric_limits<int>::min(), g.p2 = std::numeric_limits<int>::max();
    // The width of this range is 4294967295, too large for an int. Seeing both signs shows that
    // the draws reach both halves of it and are not confined to one side by a wrapped width.
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        int v = g.Generate();
        negative = negative || v < 0;
        positive = positive || v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

// Pins two things for parameters that leave no usable distribution: the exact value returned and
// how far the stream moves. The draw count matters because an extra draw would shift the later
// values of the same stream. The values are compared exactly, since they come straight from the
// parameters or are 0.
TEST(RandomDistributions, DegenerateParametersGiveFixedResultsWithTheirDrawCounts) {
    struct Case {
        const char* name;
        std::function<float(RandGenerator*&)> draw;  // hands out the generator's stream
        float expected;
        int draws;  // -1: at least two (one polar pair)
    };
    // Each case builds its own generator; the lambda keeps it alive in a holder.
    std::vector<std::unique_ptr<PFRandomBase>> holders;
    // Takes ownership but returns the concrete type, so the case can set the parameters. The
    // holder list has to outlive the loop below, because the stream pointers handed out refer into
    // these generators.
    auto make = [&holders](auto* g) {
        holders.emplace_back(g);
        return g;
    };
    const Case cases[] = {
        {"exponential, mean 0",
         [&](RandGenerator*& s) {
             auto* g = make(new PFExpRandGenerator(1));
             // The stream is handed out through s before the draw, and its counter is read only
             // after Generate() has returned, so the count includes this call.
             g->p1 = 0.0f, s = &g->Generator();
             return g->Generate();
         },
         0.0f, 0},
        {"exponential, negative mean",
         [&](RandGenerator*& s) {
             auto* g = make(new PFExpRandGenerator(1));
             g->p1 = -1.0f, s = &g->Generator();
             return g->Generate();
         },
         0.0f, 0},
        {"gaussian, negative variance",
         [&](RandGenerator*& s) {
             auto* g = make(new PFGausRandGenerator(1));
             // A negative variance has no square root, so the mean comes back without touching the
             // stream.
             g->p1 = 7.0f, g->p2 = -1.0f, s = &g->Generator();
             return g->Generate();
         },
         7.0f, 0},
        {"gaussian, variance 0",
         [&](RandGenerator*& s) {
             auto* g = make(new PFGausRandGenerator(1));
             // Unlike a negative variance, zero still consumes a polar pair: the deviation
             // vanishes and the result is exactly the mean, but the stream has moved on.
             g->p1 = 7.0f, g->p2 = 0.0f, s = &g->Generator();
             return g->Generate();
         },
         7.0f, -1},
        {"weibull, rate 0",
         [&](RandGenerator*& s) {
             auto* g = make(new PFWeibullRandGenerator(1));
             // Rate 0 would make the scale p3 / p1^(1/p2) a division by zero; the answer is 0
             // without a draw. The other two parameters keep their defaults.
             g->p1 = 0.0f, s = &g->Generator();
             return g->Generate();
         },
         0.0f, 0},
        {"weibull, shape 0",
         [&](RandGenerator*& s) {
             auto* g = make(new PFWeibullRandGenerator(1));
             // Here the exponent 1/p2 would be the division by zero.
             g->p2 = 0.0f, s = &g->Generator();
             return g->Generate();
         },
         0.0f, 0},
        {"triangular, maximum below minimum",
         [&](RandGenerator*& s) {
             auto* g = make(new PFTriangRandGenerator(1));
             // The reversed range gives its minimum, 2, even though the peak 1.5 lies between the
             // two ends.
             g->p1 = 2.0f, g->p2 = 1.0f, g->p3 = 1.5f, s = &g->Generator();
             return g->Generate();
         },
         2.0f, 0},
        {"uniform real, minimum above maximum",
         [&](RandGenerator*& s) {
             auto* g = make(new PFUniformRealRandGenerator(1));
             // The ends are not swapped: the result is p1 = 4, not a value between 1 and 4.
             g->p1 = 4.0f, g->p2 = 1.0f, s = &g->Generator();
             return g->Generate();
         },
         4.0f, 0},
        {"uniform integer, maximum below minimum",
         [&](RandGenerator*& s) {
             auto* g = make(new PFUniformIntRandGenerator(1));
             g->p1 = 3, g->p2 = 2, s = &g->Generator();
             return float(g->Generate());
         },
         3.0f, 0},
        {"uniform integer, equal ends",
         [&](RandGenerator*& s) {
             auto* g = make(new PFUniformIntRandGenerator(1));
             // Only one result is possible, so it is returned without a draw. Both equal and
             // reversed ends therefore leave the stream where it was.
             g->p1 = 3, g->p2 = 3, s = &g->Generator();
             return float(g->Generate());
         },
         3.0f, 0},
    };
    for (const Case& c : cases) {
        // Starting from null lets the assertion below catch a case that forgot to hand out its
        // stream, before the pointer is used.
        RandGenerator* stream = nullptr;
        float value = c.draw(stream);
        ASSERT_NE(stream, nullptr);
        // Construction draws nothing from a distribution's stream.
        EXPECT_EQ(value, c.expected) << c.name;
        // The polar method rejects points outside the unit circle and tries again, so only a lower
        // limit is known for it; the other cases have an exact count.
        if (c.draws >= 0)
            EXPECT_EQ(stream->DrawCount(), std::uint64_t(c.draws)) << c.name;
        else
            EXPECT_GE(stream->DrawCount(), 2u) << c.name;
    }
}

// The draw count per value must stay at three whatever the result, so that the stream position
// after n values is 3n. With the peak moved to -1, the density falls from the minimum to the
// maximum.
TEST(RandomDistributions, TriangularDrawsThreeTimesAndRespectsItsBounds) {
    PFTriangRandGenerator g(21);
    g.p1 = -1.0f, g.p2 = 3.0f, g.p3 = -5.0f;  // peak below the minimum: clamped to it
    for (int i = 0; i < 1000; ++i) {
        // The counter runs on over the generator's life, so the draws of one call are a difference
        // of two readings.
        std::uint64_t before = g.Generator().DrawCount();
        float v = g.Generate();
        EXPECT_EQ(g.Generator().DrawCount() - before, 3u);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 3.0f);
    }
}

// Checks length limits per sample and the statistics over the whole run. The two sphere generators
// take a radius, the box takes a half width per axis, and the Gaussian vector takes one variance
// for its three axes.
TEST(RandomDistributions, VectorDistributionsKeepTheirNormsAndSpreads) {
    const int n = 20000;
    PFRandSphSurfaceVectorGenerator surface(31);
    surface.p1 = 2.0f;
    PFRandSphVolumeVectorGenerator volume(32);
    volume.p1 = 2.0f;
    PFUniformVectorRandGenerator box(33);
    box.p1 = 1.0f, box.p2 = 2.0f, box.p3 = 3.0f;
    PFGausRandVectorGenerator gauss(34);
    gauss.p1 = 4.0f;

    // The sums start from a default Point3, which must be zero for the centring checks to mean
    // anything.
    Point3 surfaceSum, volumeSum;
    int inner = 0;
    std::vector<double> boxAxes[3], gaussAxes[3];
    for (int i = 0; i < n; ++i) {
        Point3 s = surface.Generate();
        ASSERT_NEAR(s.Length(), 2.0f, 1e-5f);
        surfaceSum += s;
        Point3 v = volume.Generate();
        ASSERT_LE(v.Length(), 2.0f + 1e-5f);
        volumeSum += v;
        // Volume grows with the cube of the radius, so half the radius 2 should hold (1/2)^3 =
        // 0.125 of the points, about 2500 of 20000. Points crowded towards the centre, as from a
        // radius drawn uniformly, would give about one half.
        if (v.Length() < 1.0f) ++inner;
        Point3 b = box.Generate();
        ASSERT_LE(std::fabs(b.x), 1.0f);
        ASSERT_LE(std::fabs(b.y), 2.0f);
        ASSERT_LE(std::fabs(b.z), 3.0f);
        // A polar pair yields two normal values and a vector needs three, so one pair is not
        // enough. A rejected attempt costs two more draws, which keeps the count even.
        std::uint64_t before = gauss.Generator().DrawCount();
        Point3 g = gauss.Generate();
        // Two accepted polar pairs: at least four draws, always pairs.
        std::uint64_t draws = gauss.Generator().DrawCount() - before;
        ASSERT_GE(draws, 4u);
        ASSERT_EQ(draws % 2, 0u);
        for (int k = 0; k < 3; ++k) {
            boxAxes[k].push_back(b[k]);
            gaussAxes[k].push_back(g[k]);
        }
    }
    // Uniform directions and a uniform volume: centred, and one eighth of the
    // points within half the radius.
    EXPECT_LT((surfaceSum / float(n)).Length(), 0.05f);
    EXPECT_LT((volumeSum / float(n)).Length(), 0.05f);
    EXPECT_NEAR(double(inner) / n, 0.125, 0.01);
    for (int k = 0; k < 3; ++k) {
        // A uniform value on [-a, a] has the spread a / sqrt(3). The half widths are k + 1, so the
        // expected spreads are about 0.577, 1.155 and 1.732, each with a tolerance of 3% of its
        // half width.
        EXPECT_NEAR(MomentsOf(boxAxes[k]).sd, (k + 1) / std::sqrt(3.0), 0.03 * (k + 1)) << "box axis " << k;
        Moments gm = MomentsOf(gaussAxes[k]);
        EXPECT_NEAR(gm.mean, 0.0, 0.05) << "gaussian axis " << k;
        // Variance 4 means a spread of 2, and 0.06 is 3% of it.
        EXPECT_NEAR(gm.sd, 2.0, 0.06) << "gaussian axis " << k;
    }
}

TEST(RandomDistributions, SeedsGiveFixedSequencesAndRestartOnlyWhenChanged) {
    // The sequences for fixed seeds: a change of the host stream or of the
    // order of draws shows here first.
    PFUniformRealRandGenerator uniform(1);
    PFGausRandGenerator gauss(12345);
    gauss.p1 = 0.0f, gauss.p2 = 1.0f;
    PFUniformIntRandGenerator integers(7);
    integers.p1 = 1, integers.p2 = 10;
    std::vector<float> u, g;
    std::vector<int> k;
    // The three generators take turns, which does not disturb the sequences because each draws
    // from its own stream.
    for (int i = 0; i < 4; ++i) {
        u.push_back(uniform.Generate());
        g.push_back(gauss.Generate());
        k.push_back(integers.Generate());
    }
    const std::vector<float> expectedU = {0.148227692f, 0.625536382f, 0.504244506f, 0.0409373045f};
    const std::vector<float> expectedG = {0.00940059591f, 2.53941369f, 0.483232945f, -0.365027517f};
    const std::vector<int> expectedK = {5, 1, 4, 9};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(u[std::size_t(i)], expectedU[std::size_t(i)]) << i;
        EXPECT_FLOAT_EQ(g[std::size_t(i)], expectedG[std::size_t(i)]) << i;
        EXPECT_EQ(k[std::size_t(i)], expectedK[std::size_t(i)]) << i;
    }
    // The noise tables of a fixed seed.
    PFNoise3DGenerator noise(42);
    // Both points lie off the lattice on purpose: at whole coordinates the noise is 0 for any seed
    // and would say nothing about the tables.
    EXPECT_FLOAT_EQ(noise.Noise(Point3(0.5f, 0.25f, 0.125f)), 0.221253335f);
    EXPECT_FLOAT_EQ(noise.Noise(Point3(-3.3f, 7.1f, 2.2f)), -0.781958878f);

    // The same seed again keeps the stream running; a new one restarts it
    // exactly as a new generator with that seed.
    EXPECT_FALSE(uniform.SetSeed(1));
    // Four values have been drawn, so this is the fifth. Had the stream restarted, it would equal
    // the first one.
    EXPECT_NE(uniform.Generate(), expectedU[0]);
    EXPECT_TRUE(uniform.SetSeed(99));
    PFUniformRealRandGenerator fresh(99);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(uniform.Generate(), fresh.Generate());
}

// ---- noise ----

namespace {

// The largest value each noise can reach: half the diagonal of a unit cell
// of N dimensions (unit gradients) times the output scale.
constexpr float kNoise1DBound = 0.5f * 3.8987f;
// 0.8660254 is sqrt(3) / 2, half the diagonal of a unit cube, so the limit is about 2.2945. In
// four dimensions the half diagonal is sqrt(4) / 2 = 1.
constexpr float kNoise3DBound = 0.8660254f * 2.649498f;
constexpr float kNoise4DBound = 1.0f * 2.649498f;

// The three draws stand in one argument list, whose evaluation order C++ leaves open, so the
// points may differ between compilers. The tests that use this compare generators at the same
// point or check limits, and do not rely on stored values.
Point3 RandomPoint(RandGenerator& r, float extent) {
    return Point3(r.Rand11() * extent, r.Rand11() * extent, r.Rand11() * extent);
}

}  // namespace

// A gradient noise is a blend of products of gradients with the offsets from the cell corners. On
// a lattice point the offset from that corner is zero and the other corners have no weight, so the
// result is exactly 0 whatever the seed.
TEST(NoiseGenerators, VanishOnLatticePoints) {
    PFNoise1DGenerator n1(5);
    PFNoise3DGenerator n3(5);
    PFNoise4DGenerator n4(5);
    EXPECT_EQ(n1.Noise(0.0f), 0.0f);
    // This lies beyond the internal offset of 10000: the shifted coordinate is -17, so negative
    // whole cells are covered too.
    EXPECT_EQ(n1.Noise(-10017.0f), 0.0f);
    for (Point3 p : {Point3(0, 0, 0), Point3(3, -7, 12), Point3(-20000, 5, 1)}) {
        EXPECT_EQ(n3.Noise(p), 0.0f) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(n4.Noise(p, 0.0f), 0.0f);
        EXPECT_EQ(n4.Noise(p, 57.0f * 4.0f), 0.0f);  // w is measured in steps of 57
    }
    // Off the lattice the noise is not flat.
    EXPECT_NE(n3.Noise(Point3(0.3f, 0.6f, 0.2f)), 0.0f);
}

TEST(NoiseGenerators, StayInRangeAndSpreadOverIt) {
    PFNoise1DGenerator n1(8);
    PFNoise3DGenerator n3(8);
    PFNoise4DGenerator n4(8);
    RandGenerator r(77);
    std::vector<double> v1, v3, v4;
    for (int i = 0; i < 20000; ++i) {
        Point3 p = RandomPoint(r, 60.0f);
        // 500 is about 8.8 lattice steps of 57, so w passes through several cells as the point
        // does.
        float w = r.Rand11() * 500.0f;
        v1.push_back(n1.Noise(p.x));
        v3.push_back(n3.Noise(p));
        v4.push_back(n4.Noise(p, w));
        ASSERT_LE(std::fabs(v1.back()), kNoise1DBound);
        ASSERT_LE(std::fabs(v3.back()), kNoise3DBound);
        ASSERT_LE(std::fabs(v4.back()), kNoise4DBound);
    }
    for (const auto* values : {&v1, &v3, &v4}) {
        Moments m = MomentsOf(*values);
        EXPECT_NEAR(m.mean, 0.0, 0.05);
        // The limits and the mean would also accept a noise that is 0 everywhere; the lower limit
        // on the spread rules that out.
        EXPECT_GT(m.sd, 0.15);
    }
}

TEST(NoiseGenerators, AreContinuousAcrossCellsAndAroundTheOffset) {
    PFNoise1DGenerator n1(9);
    PFNoise3DGenerator n3(9);
    PFNoise4DGenerator n4(9);
    // A gradient noise changes by at most a few units per unit step; a jump
    // at a cell boundary (or where the offset coordinate crosses 0, at
    // -10000) would be far larger than that over a step of 1/1000.
    const float step = 1.0f / 1024.0f;
    // The allowed change per step is 12 / 1024, about 0.0117.
    const float slope = 12.0f;
    RandGenerator r(3);
    std::vector<Point3> points;
    for (int i = 0; i < 2000; ++i) points.push_back(RandomPoint(r, 40.0f));
    // The quarter steps are exact in binary, so the loop hits -10000 and its end -9997 exactly, 25
    // points in all. Near 10000 neighbouring floats are 1/1024 apart, so the test step is still
    // just representable there.
    for (float x = -10003.0f; x <= -9997.0f; x += 0.25f) points.push_back(Point3(x, x + 0.5f, -x));
    // These start half a step below a whole x, so adding the step moves them from k - 1/2048 to k
    // + 1/2048, across the cell boundary.
    for (int k = -3; k <= 3; ++k) points.push_back(Point3(float(k) - step / 2, 0.5f, 0.25f));
    for (const Point3& p : points) {
        for (int axis = 0; axis < 3; ++axis) {
            Point3 q = p;
            q[axis] += step;
            ASSERT_LE(std::fabs(n3.Noise(q) - n3.Noise(p)), slope * step) << p.x << " " << p.y << " " << p.z;
            ASSERT_LE(std::fabs(n4.Noise(q, 3.0f) - n4.Noise(p, 3.0f)), slope * step);
        }
        ASSERT_LE(std::fabs(n1.Noise(p.x + step) - n1.Noise(p.x)), slope * step);
        // One lattice step in w is 57 units, so w moves by 57 / 1024 to cover the same fraction of
        // a cell as the other axes.
        ASSERT_LE(std::fabs(n4.Noise(p, 10.0f + 57.0f * step) - n4.Noise(p, 10.0f)), slope * step);
    }
}

TEST(NoiseGenerators, FarCoordinatesStayOnTheLattice) {
    // The lattice repeats every 512 cells, so a far coordinate that lies on a
    // lattice plane gives the value of the near coordinate in the same cell
    // of the repeat. A 32-bit cell index overflows there and answers garbage.
    PFNoise3DGenerator n3(12);
    // The shift is done in double, because floats near 3.0e9 are 256 apart and would round away
    // most of the 10000. The three far values are multiples of 512, so each shifted one leaves
    // 10000 mod 512 = 272, and near is 272 - 10000 = -9728.
    for (double far : {3.0e9, -3.0e9, 7.0e12}) {
        double shifted = far + 10000.0;
        double near = shifted - 512.0 * std::floor(shifted / 512.0) - 10000.0;
        float a = n3.Noise(Point3(float(far), 0.3f, 0.7f));
        float b = n3.Noise(Point3(float(near), 0.3f, 0.7f));
        EXPECT_EQ(a, b) << far;
        // y and z lie off the lattice, so the value is not 0 even though x is on a plane. Without
        // this, two zeros would pass as a match.
        EXPECT_NE(a, 0.0f);
    }
    // A period of 0 (frequency 10^6), many octaves and unbounded inputs stay
    // finite and in range.
    PFTurbulenceGenerator turbulence(12);
    turbulence.SetPeriod(0.0f);
    // Ten iterations reach the octave factor 512, which multiplies the already huge frequency.
    turbulence.SetIterations(10.0f);
    for (float x : {4000.25f, -4000.75f, 1.0e30f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        float t = turbulence.Turbulence(Point3(x, 0.5f, x));
        EXPECT_TRUE(std::isfinite(t)) << x;
        // The turbulence is twice a weighted average of absolute noise values, so it cannot exceed
        // twice the limit of a single one.
        EXPECT_LE(std::fabs(t), 2.0f * kNoise3DBound) << x;
    }
}

// The frequency is 1 / period, with a fixed large value in place of a division by a zero period.
// Both generators share seed 14 and so the same tables; with period 0.5 and amplitude 3, the
// scaled noise at p must be 3 times the base noise at 2p.
TEST(NoiseGenerators, PeriodScalesTheCoordinatesAndAmplitudeTheValues) {
    PFNoise3DGenerator base(14), scaled(14);
    scaled.SetPeriod(2.0f);
    EXPECT_EQ(scaled.Frequency(), 0.5f);
    scaled.SetPeriod(0.5f);
    EXPECT_EQ(scaled.Frequency(), 2.0f);
    scaled.SetPeriod(0.0f);
    EXPECT_EQ(scaled.Frequency(), 1000000.0f);

    scaled.SetPeriod(0.5f);
    scaled.SetAmplitude(3.0f);
    RandGenerator r(4);
    for (int i = 0; i < 50; ++i) {
        Point3 p = RandomPoint(r, 10.0f);
        EXPECT_FLOAT_EQ(scaled.Noise(p), 3.0f * base.Noise(2.0f * p));
    }
}

TEST(NoiseGenerators, TurbulenceSumsItsOctaves) {
    struct Case {
        float iterations, factor;
    };
    // The factor is 2^(iterations - 1), held between 1 and 512: 3 gives 4, while 12 would give
    // 2048 and is cut to 512. A fraction below one and not-a-number both fall to 1.
    const Case factors[] = {{0.3f, 1.0f}, {1.0f, 1.0f},    {2.0f, 2.0f},
                            {3.0f, 4.0f}, {12.0f, 512.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Case& c : factors) EXPECT_EQ(OctaveFactorOf(c.iterations), c.factor) << c.iterations;

    PFTurbulenceGenerator t(17);
    PFTurbulence4DGenerator t4(17);
    PFNoise3DGenerator n(17);  // the same seed gives the same tables
    PFNoise4DGenerator n4(17);
    RandGenerator r(6);
    bool negativeFractal = false;
    for (int i = 0; i < 200; ++i) {
        Point3 p = RandomPoint(r, 20.0f);
        float w = r.Rand11() * 100.0f;
        t.SetIterations(1.0f);
        // A single octave has the weight 1 and the total 1, so only the final doubling remains.
        EXPECT_FLOAT_EQ(t.Turbulence(p), 2.0f * std::fabs(n.Noise(p)));
        // One iteration still sums two octaves in the fractal sum: 2 and 1.
        float fractal = t.FractalSum(p);
        // The octaves keep their signs here, and the weights 1/2 and 1 are divided out by their
        // sum 1.5.
        EXPECT_FLOAT_EQ(fractal, (n.Noise(2.0f * p) / 2.0f + n.Noise(p)) / 1.5f);
        // Remembers whether a negative sum turned up, which is what tells this sum apart from the
        // turbulence of absolute values.
        negativeFractal = negativeFractal || fractal < 0.0f;

        t.SetIterations(3.0f);
        // Three iterations give the frequencies 4, 2 and 1 with the weights 1/4, 1/2 and 1, whose
        // total is the 1.75 below.
        float sum = std::fabs(n.Noise(4.0f * p)) / 4.0f + std::fabs(n.Noise(2.0f * p)) / 2.0f + std::fabs(n.Noise(p));
        float turbulence = t.Turbulence(p);
        EXPECT_FLOAT_EQ(turbulence, 2.0f * sum / 1.75f);
        EXPECT_GE(turbulence, 0.0f);

        // The 4D turbulence scales the point only, never the time.
        t4.SetIterations(2.0f);
        EXPECT_FLOAT_EQ(t4.Turbulence(p, w),
                        2.0f * (std::fabs(n4.Noise(2.0f * p, w)) / 2.0f + std::fabs(n4.Noise(p, w))) / 1.5f);
    }
    EXPECT_TRUE(negativeFractal);
}

TEST(NoiseGenerators, VectorGeneratorsAreThreeComponentsWithOffsetSeeds) {
    PFNoise3DVecGenerator a(40), b(40);
    // The component seeds are 40, 40 + 101 = 141 and 40 + 217 = 257. Changing either offset would
    // change the y or z noise for existing seeds.
    PFNoise3DGenerator x(40), y(141), z(257);
    PFTurbulenceVecGenerator tv(40);
    PFTurbulenceGenerator tx(40), ty(141), tz(257);
    tv.SetIterations(3.0f), tx.SetIterations(3.0f), ty.SetIterations(3.0f), tz.SetIterations(3.0f);
    tv.SetPeriod(4.0f), tx.SetPeriod(4.0f), ty.SetPeriod(4.0f), tz.SetPeriod(4.0f);
    RandGenerator r(8);
    for (int i = 0; i < 50; ++i) {
        Point3 p = RandomPoint(r, 20.0f);
        Point3 v = a.Noise(p);
        EXPECT_EQ(v, b.Noise(p));
        EXPECT_EQ(v, Point3(x.Noise(p), y.Noise(p), z.Noise(p)));
        EXPECT_NE(v.x, v.y);
        // Despite its name, the vector turbulence matches the signed fractal sum of each
        // component, so its components can be negative.
        EXPECT_EQ(tv.Turbulence(p), Point3(tx.FractalSum(p), ty.FractalSum(p), tz.FractalSum(p)));
    }
}

// Exercises seed changes through the base class for seven generator types. The point lies off the
// lattice, since on it the values of two seeds would both be 0 and the final inequality would
// fail.
TEST(NoiseGenerators, ANewSeedRebuildsTheTablesAsANewGeneratorWould) {
    const Point3 p(1.3f, -2.7f, 0.45f);
    struct Case {
        int type;
        std::function<float(PFRandomBase&)> value;
    };
    // Each cast has to match the type code beside it, because static_cast does not check. The
    // vector cases read z or y, whose seeds are derived from the given one, so they show that a
    // new seed reaches the later components.
    const Case cases[] = {
        {kNoise1DGenerator, [&](PFRandomBase& g) { return static_cast<PFNoise1DGenerator&>(g).Noise(p.x); }},
        {kNoise3DGenerator, [&](PFRandomBase& g) { return static_cast<PFNoise3DGenerator&>(g).Noise(p); }},
        {kNoise4DGenerator, [&](PFRandomBase& g) { return static_cast<PFNoise4DGenerator&>(g).Noise(p, 30.0f); }},
        {kTurbulenceGenerator, [&](PFRandomBase& g) { return static_cast<PFTurbulenceGenerator&>(g).Turbulence(p); }},
        {kTurbulence4DGenerator,
         [&](PFRandomBase& g) { return static_cast<PFTurbulence4DGenerator&>(g).Turbulence(p, 30.0f); }},
        {kNoise3DVecGenerator, [&](PFRandomBase& g) { return static_cast<PFNoise3DVecGenerator&>(g).Noise(p).z; }},
        {kTurbulence4DVecGenerator,
         [&](PFRandomBase& g) { return static_cast<PFTurbulence4DVecGenerator&>(g).Turbulence(p, 30.0f).y; }},
    };
    for (const Case& c : cases) {
        auto reseeded = CreateRandomGenerator(c.type, 100);
        auto fresh = CreateRandomGenerator(c.type, 200);
        auto original = CreateRandomGenerator(c.type, 100);
        ASSERT_TRUE(reseeded && fresh && original) << c.type;
        float before = c.value(*reseeded);
        EXPECT_FALSE(reseeded->SetSeed(100)) << c.type;
        EXPECT_EQ(c.value(*reseeded), before) << c.type;
        EXPECT_TRUE(reseeded->SetSeed(200)) << c.type;
        EXPECT_EQ(c.value(*reseeded), c.value(*fresh)) << c.type;
        // Guards the previous check: if two seeds happened to give the same value, a reseed that
        // did nothing would pass it.
        EXPECT_NE(c.value(*reseeded), c.value(*original)) << c.type;
    }
}

// ---- the per-container table ----

TEST(RandomGenLinker, KeepsOneStreamPerContainer) {
    // These addresses are made up and no object lives there. They serve only as distinct keys, so
    // the table calls made here must not dereference them.
    auto* c1 = reinterpret_cast<IObject*>(0x1000);
    auto* c2 = reinterpret_cast<IObject*>(0x2000);
    PFRandomGenLinker table(kUniformRealRandGenerator);
    ASSERT_TRUE(table.InitContainer(c1, 5));
    ASSERT_TRUE(table.InitContainer(c2, 5));
    EXPECT_EQ(table.Count(), 2);
    auto* g1 = static_cast<PFUniformRealRandGenerator*>(table.GetGenerator(c1));
    auto* g2 = static_cast<PFUniformRealRandGenerator*>(table.GetGenerator(c2));
    ASSERT_TRUE(g1 && g2 && g1 != g2);
    EXPECT_EQ(g1->Generate(), g2->Generate());  // same seed, separate streams

    // The same seed again changes nothing: the stream runs on.
    float next = PFUniformRealRandGenerator(5).Generate();
    ASSERT_TRUE(table.InitContainer(c1, 5));
    EXPECT_EQ(table.GetGenerator(c1), g1);
    // The stored value is the first one of seed 5, which g1 has already given out, so getting it
    // again would mean the stream had restarted.
    EXPECT_NE(g1->Generate(), next);
    // A new seed restarts that container's stream only.
    ASSERT_TRUE(table.InitContainer(c1, 6));
    PFUniformRealRandGenerator six(6);
    // The old pointer is used again after the reseed, so a new seed must restart the generator in
    // place and not replace it with another object.
    EXPECT_EQ(g1->Generate(), six.Generate());
    PFUniformRealRandGenerator five(5);
    // Skips the value that g2 gave out in the first comparison, so the next line compares the
    // second values of seed 5.
    five.Generate();
    EXPECT_EQ(g2->Generate(), five.Generate());

    table.RemoveContainer(reinterpret_cast<IObject*>(0x3000));  // none: nothing happens
    EXPECT_EQ(table.Count(), 2);
    table.RemoveContainer(c1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetGenerator(c1), nullptr);
    EXPECT_EQ(table.GetGenerator(c2), g2);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
}

// The constructor takes any type code; the refusal comes from InitContainer, which must then leave
// no empty entry behind.
TEST(RandomGenLinker, RefusesUnknownTypeCodes) {
    for (int type : {-1, 20, 1000}) {
        PFRandomGenLinker table(type);
        EXPECT_FALSE(table.InitContainer(reinterpret_cast<IObject*>(0x10), 1)) << type;
        EXPECT_EQ(table.Count(), 0);
    }
    // The valid codes run without gaps from 0 to kNumGeneratorTypes - 1, and each generator must
    // report the code and seed it was created with.
    for (int type = 0; type < kNumGeneratorTypes; ++type) {
        auto g = CreateRandomGenerator(type, 3);
        ASSERT_TRUE(g) << type;
        EXPECT_EQ(g->Type(), type);
        EXPECT_EQ(g->Seed(), 3);
    }
}

TEST(RandomGenLinker, ReinitialisingWithANewSeedRebuildsTheNoiseTables) {
    // A container initialised again with another seed must give the noise of
    // that seed, also when the evaluation's own reseed then finds the seed
    // already stored.
    auto* c = reinterpret_cast<IObject*>(0x1000);
    PFRandomGenLinker table(kNoise3DGenerator);
    ASSERT_TRUE(table.InitContainer(c, 5));
    ASSERT_TRUE(table.InitContainer(c, 9));
    auto* g = static_cast<PFNoise3DGenerator*>(table.GetGenerator(c));
    // The seed 9 is already stored, so this call has nothing to rebuild. If the second
    // InitContainer had only stored the number, the tables of seed 5 would remain.
    g->SetSeed(9);
    PFNoise3DGenerator expected(9);
    // Compares the tables directly, and then the noise built on them at two points off the
    // lattice.
    EXPECT_EQ(g->Permutation(), expected.Permutation());
    for (Point3 p : {Point3(0.5f, 0.25f, 0.125f), Point3(-3.3f, 7.1f, 2.2f)}) EXPECT_EQ(g->Noise(p), expected.Noise(p));
}
