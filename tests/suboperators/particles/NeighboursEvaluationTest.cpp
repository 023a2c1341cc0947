// The Particles computation on the own particles, on the octree path and on
// the pairwise path: the closest particle, the neighbour count with core
// radius and weights, the density, its gradient, the prevalent speed and
// custom data, the filter, the vision cone, animated radii, the two mends
// (a core radius equal to the outer radius, a negative outer radius) and a
// property test that both paths agree on random clouds.
#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "host/object/Control.h"
#include "tests/suboperators/particles/NeighboursTestSupport.h"

using namespace NeighboursTest;

namespace {

using Neighbours = NeighboursFixture;
constexpr bool kPaths[] = {true, false};  // octree, pairwise

const char* PathName(bool octree) { return octree ? "octree" : "pairwise"; }

}  // namespace

TEST_F(Neighbours, ClosestParticleAndCountOfThreeInALine) {
    Cloud cloud({Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 0, 0)});
    auto* item = New();
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        Set(item, kParticlesType, kParticlesClosestDistance);
        EXPECT_EQ(RunReals(item, cloud, octree, 3), (std::vector<float>{3, 2, 2}));
        Set(item, kParticlesType, kParticlesClosestPosition);
        EXPECT_EQ(RunVectors(item, cloud, octree, 3),
                  (std::vector<Point3>{Point3(3, 0, 0), Point3(5, 0, 0), Point3(3, 0, 0)}));
        Set(item, kParticlesType, kParticlesClosestIndex);
        EXPECT_EQ(RunInts(item, cloud, octree, 3), (std::vector<int>{101, 102, 101}));
        Set(item, kParticlesType, kParticlesNeighbourCount);
        EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Int);
        EXPECT_EQ(RunInts(item, cloud, octree, 3), (std::vector<int>{2, 2, 2}));
    }
}

TEST_F(Neighbours, ALoneParticleFindsNothing) {
    Cloud cloud({Point3(4, 5, 6)});
    auto* item = New();
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        Set(item, kParticlesType, kParticlesClosestDistance);
        EXPECT_EQ(RunReals(item, cloud, octree, 1), (std::vector<float>{10}));
        Set(item, kParticlesType, kParticlesClosestIndex);
        EXPECT_EQ(RunInts(item, cloud, octree, 1), (std::vector<int>{-1}));
        Set(item, kParticlesType, kParticlesClosestPosition);
        EXPECT_EQ(RunVectors(item, cloud, octree, 1), (std::vector<Point3>{Point3(0, 0, 0)}));
        Set(item, kParticlesType, kParticlesNeighbourCount);
        EXPECT_EQ(RunInts(item, cloud, octree, 1), (std::vector<int>{0}));
        Set(item, kParticlesType, kParticlesDensity);
        EXPECT_EQ(RunReals(item, cloud, octree, 1), (std::vector<float>{0}));
    }
}

TEST_F(Neighbours, ParticlesExactlyTheRadiusApartAreNeighboursOnlyPairwise) {
    Cloud cloud({Point3(0, 0, 0), Point3(10, 0, 0)});
    auto* item = New();
    struct Row {
        bool octree;
        int count, index0;
    };
    for (const Row& r : {Row{true, 0, -1}, Row{false, 1, 101}}) {
        SCOPED_TRACE(PathName(r.octree));
        Set(item, kParticlesType, kParticlesNeighbourCount);
        EXPECT_EQ(RunInts(item, cloud, r.octree, 2), (std::vector<int>{r.count, r.count}));
        Set(item, kParticlesType, kParticlesClosestIndex);
        EXPECT_EQ(RunInts(item, cloud, r.octree, 2)[0], r.index0);
        Set(item, kParticlesType, kParticlesClosestDistance);
        EXPECT_EQ(RunReals(item, cloud, r.octree, 2), (std::vector<float>{10, 10}));
    }
}

TEST_F(Neighbours, PairwiseTieGoesToTheFirstCandidate) {
    Cloud cloud({Point3(0, 0, 0), Point3(1, 0, 0), Point3(-1, 0, 0)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesClosestIndex);
    EXPECT_EQ(RunInts(item, cloud, false, 3)[0], 101);
    // The octree reports one of the two.
    const int octree = RunInts(item, cloud, true, 3)[0];
    EXPECT_TRUE(octree == 101 || octree == 102) << octree;
}

TEST_F(Neighbours, CoreRadiusAndWeightsMakeTheCountReal) {
    Cloud cloud({Point3(0, 0, 0), Point3(1, 0, 0), Point3(6, 0, 0), Point3(-2, 0, 50)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesNeighbourCount);
    Set(item, kParticlesUseCoreRadius, 1);
    Set(item, kParticlesCoreRadius, 2.0f);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        // 1 inside the core, ((6 - 2) / 8)^2 outside.
        EXPECT_FLOAT_EQ(RunReals(item, cloud, octree, 4)[0], 1.25f);
    }
    // A neighbour exactly at the core radius adds 0.
    Cloud atCore({Point3(0, 0, 0), Point3(2, 0, 0)});
    for (bool octree : kPaths) EXPECT_EQ(RunReals(item, atCore, octree, 2)[0], 0.0f) << PathName(octree);

    // Weights 0.5 and 2 on the two neighbours.
    Set(item, kParticlesUseCoreRadius, 0);
    Set(item, kParticlesUseWeight, 1);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);
    auto* weight = Creator(3);
    ASSERT_TRUE(Link(item, kLinkWeight, weight));
    PutCustom<float>(cloud, weight, kFloatChannelClassWord, {1.0f, 0.5f, 2.0f, 7.0f});
    for (bool octree : kPaths) EXPECT_FLOAT_EQ(RunReals(item, cloud, octree, 4)[0], 2.5f) << PathName(octree);
}

TEST_F(Neighbours, DensityOfTwoParticles) {
    Cloud cloud({Point3(0, 0, 0), Point3(1, 0, 0)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesDensity);
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        EXPECT_EQ(RunReals(item, cloud, octree, 2), (std::vector<float>{4.774649e-4f, 4.774649e-4f}));
        Set(item, kParticlesUseCoreRadius, 1);
        EXPECT_EQ(RunReals(item, cloud, octree, 2), (std::vector<float>{9.644789e-4f, 9.644789e-4f}));
        Set(item, kParticlesUseCoreRadius, 0);
    }
    // An outer radius of 0 computes with 0.001: (1 + 1) / (4/3 pi 0.001^3).
    Cloud close({Point3(0, 0, 0), Point3(0.0005f, 0, 0)});
    Set(item, kParticlesOuterRadius, 0.0f);
    const float volume = ((0.001f * std::bit_cast<float>(0x40860A90u)) * 0.001f) * 0.001f;
    const float expected = float(2.0 / double(volume));
    for (bool octree : kPaths) EXPECT_EQ(RunReals(item, close, octree, 2)[0], expected) << PathName(octree);
}

TEST_F(Neighbours, DensityGradientPointsToTheDenserSide) {
    auto* item = New();
    Set(item, kParticlesType, kParticlesDensityGradient);
    Set(item, kParticlesOuterRadius, 3.0f);
    Cloud apart({Point3(0, 0, 0), Point3(1, 0, 0)});
    Cloud near({Point3(0, 0, 0), Point3(0.2f, 0, 0)});
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        EXPECT_EQ(RunVectors(item, apart, octree, 2), (std::vector<Point3>{Point3(1, 0, 0), Point3(-1, 0, 0)}));
        // Within R of all eight corners, the farther corners weigh more (the
        // corners' rounding leaves a trace across the axis).
        const std::vector<Point3> flipped = RunVectors(item, near, octree, 2);
        ASSERT_EQ(flipped.size(), 2u);
        EXPECT_LT((flipped[0] - Point3(-1, 0, 0)).Length(), 1e-5f);
        EXPECT_LT((flipped[1] - Point3(1, 0, 0)).Length(), 1e-5f);
    }
}

TEST_F(Neighbours, PrevalentSpeedAndCustomData) {
    const Point3 v(1, 2, 3);
    Cloud cloud({Point3(0, 0, 0), Point3(5, 0, 0)}, {Point3(0, 0, 0), v});
    auto* item = New();
    Set(item, kParticlesType, kParticlesPrevalentSpeed);
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        Set(item, kParticlesUseCoreRadius, 0);
        EXPECT_EQ(RunVectors(item, cloud, octree, 2)[0], v);
        // A core of 0: W = f(0.25) = 0.5 is not divided.
        Set(item, kParticlesUseCoreRadius, 1);
        EXPECT_EQ(RunVectors(item, cloud, octree, 2)[0], v * 0.5f);
    }
    // A lone particle's custom data average is its own value, core or not.
    Cloud lone({Point3(1, 1, 1)}, {Point3(0, 0, 0)});
    auto* data = Creator(3);
    PutCustom<float>(lone, data, kFloatChannelClassWord, {7.0f});
    Set(item, kParticlesType, kParticlesPrevalentData);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);
    ASSERT_TRUE(Link(item, kLinkPrevalent, data));
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Real);
    for (bool octree : kPaths) {
        for (int core : {0, 1}) {
            Set(item, kParticlesUseCoreRadius, core);
            EXPECT_EQ(RunReals(item, lone, octree, 1), (std::vector<float>{7.0f})) << PathName(octree) << core;
        }
    }
    // An outer radius of 0 gives the zero result.
    Set(item, kParticlesOuterRadius, 0.0f);
    EXPECT_EQ(RunReals(item, lone, true, 1), (std::vector<float>{0.0f}));
}

TEST_F(Neighbours, DoubleFilteringDecidesWhetherFilteredParticlesAreNeighbours) {
    Cloud cloud({Point3(0, 0, 0), Point3(1, 0, 0), Point3(5, 0, 0)});
    auto* item = New();
    WireFilter(item, Filter({true, false, true}));
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        Set(item, kParticlesDoubleFiltering, 1);
        std::vector<float> d = RunReals(item, cloud, octree, 3);
        EXPECT_EQ(d[0], 5.0f);
        EXPECT_EQ(d[1], 0.0f);  // not evaluated: the channel's initial value
        Set(item, kParticlesDoubleFiltering, 0);
        EXPECT_EQ(RunReals(item, cloud, octree, 3)[0], 1.0f);
    }
}

TEST_F(Neighbours, VisionConeNarrowsTheNeighbours) {
    // Particle 1 lies behind particle 0, which moves along +x.
    auto* item = New();
    Set(item, kParticlesType, kParticlesNeighbourCount);
    Cloud moving({Point3(0, 0, 0), Point3(-1, 0, 0)}, {Point3(1, 0, 0), Point3(1, 0, 0)});
    Cloud still({Point3(0, 0, 0), Point3(-1, 0, 0)});
    Cloud atRest({Point3(0, 0, 0), Point3(-1, 0, 0)}, {Point3(0, 0, 0), Point3(0, 0, 0)});
    const float kDegree = 3.1415927f / 180.0f;
    for (bool octree : kPaths) {
        SCOPED_TRACE(PathName(octree));
        Set(item, kParticlesFieldOfVision, 360.0f * kDegree);
        EXPECT_EQ(RunInts(item, moving, octree, 2), (std::vector<int>{1, 1}));
        Set(item, kParticlesFieldOfVision, 359.9f * kDegree);
        EXPECT_EQ(RunInts(item, moving, octree, 2), (std::vector<int>{0, 1}));
        // Without a Speed channel there is no axis: no cone.
        EXPECT_EQ(RunInts(item, still, octree, 2), (std::vector<int>{1, 1}));
        // A particle at rest has no direction to narrow.
        Set(item, kParticlesFieldOfVision, 20.0f * kDegree);
        EXPECT_EQ(RunInts(item, atRest, octree, 2), (std::vector<int>{1, 1}));
    }
}

TEST_F(Neighbours, AnimatedOuterRadiusIsReadAtEachParticlesTime) {
    Cloud cloud({Point3(0, 0, 0), Point3(5, 0, 0), Point3(50, 0, 0)});
    cloud.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord,
                                {PreciseTimeValue(0), PreciseTimeValue(3200), PreciseTimeValue(3200)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesNeighbourCount);
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 0, 1.0f);
        item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 3200, 10.0f);
    }
    // Radius 1 at tick 0 finds nothing; radius 10 at tick 3200 finds particle 0.
    for (bool octree : kPaths) EXPECT_EQ(RunInts(item, cloud, octree, 3), (std::vector<int>{0, 1, 0})) << octree;

    // An animated core radius alone is read at time 0: 2, not 5.
    auto* core = New();
    Set(core, kParticlesType, kParticlesNeighbourCount);
    Set(core, kParticlesUseCoreRadius, 1);
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        core->GetParamBlock(0)->SetValue(kParticlesCoreRadius, 0, 2.0f);
        core->GetParamBlock(0)->SetValue(kParticlesCoreRadius, 3200, 6.0f);
    }
    Cloud pair({Point3(0, 0, 0), Point3(4, 0, 0)});
    pair.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord,
                               {PreciseTimeValue(3200), PreciseTimeValue(3200)});
    for (bool octree : kPaths)
        EXPECT_FLOAT_EQ(RunReals(core, pair, octree, 2)[0], 0.0625f) << octree;  // ((4 - 2) / 8)^2
}

TEST_F(Neighbours, SocketsReplaceTheRadiiAndThePosition) {
    Cloud cloud({Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 0, 0)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesNeighbourCount);
    Set(item, kParticlesUseR2, 1);
    Wire(item, 1, Reals({2.5f, 1.0f, 2.5f}));
    for (bool octree : kPaths) EXPECT_EQ(RunInts(item, cloud, octree, 3), (std::vector<int>{0, 0, 1})) << octree;
    // V6 moves the searching positions (and the own neighbours with them).
    Set(item, kParticlesUseR2, 0);
    Set(item, kParticlesUseV6, 1);
    Set(item, kParticlesOuterRadius, 1.5f);
    Wire(item, 5, Vectors({Point3(0, 0, 0), Point3(1, 0, 0), Point3(20, 0, 0)}));
    for (bool octree : kPaths) EXPECT_EQ(RunInts(item, cloud, octree, 3), (std::vector<int>{1, 1, 0})) << octree;
}

TEST_F(Neighbours, CoreRadiusEqualToTheOuterOneAddsNothingAtTheEdge) {
    // Before the mend: t = 0 / 0 on the pairwise path, a NaN count.
    Cloud cloud({Point3(0, 0, 0), Point3(10, 0, 0)});
    auto* item = New();
    Set(item, kParticlesType, kParticlesNeighbourCount);
    Set(item, kParticlesUseCoreRadius, 1);
    Set(item, kParticlesCoreRadius, 10.0f);
    EXPECT_EQ(RunReals(item, cloud, false, 2), (std::vector<float>{0.0f, 0.0f}));
    Set(item, kParticlesType, kParticlesDensity);
    const std::vector<float> density = RunReals(item, cloud, false, 2);
    EXPECT_FALSE(std::isnan(density[0]));
}

TEST_F(Neighbours, NegativeOuterRadiusCountsAsZero) {
    Cloud cloud({Point3(0, 0, 0), Point3(0.0005f, 0, 0)});
    auto* item = New();
    Set(item, kParticlesUseR2, 1);
    Wire(item, 1, Reals({-5.0f}));
    Set(item, kParticlesType, kParticlesDensity);
    // Density computes with 0.001, as for R = 0 (not with a negative volume).
    const float volume = ((0.001f * std::bit_cast<float>(0x40860A90u)) * 0.001f) * 0.001f;
    for (bool octree : kPaths) EXPECT_EQ(RunReals(item, cloud, octree, 2)[0], float(2.0 / double(volume))) << octree;
    // The closest Types report 0 when nothing is found.
    Set(item, kParticlesType, kParticlesClosestDistance);
    EXPECT_EQ(RunReals(item, cloud, true, 2), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(Neighbours, ATypeOutsideTheListHasNoOutput) {
    Cloud cloud({Point3(0, 0, 0), Point3(1, 0, 0)});
    auto* item = New();
    Set(item, kParticlesType, 12);
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);
    EXPECT_EQ(Run(item, cloud, true), nullptr);
}

// On random clouds with radii away from any pair's distance, the two paths
// agree for every Type (sums up to rounding).
TEST_F(Neighbours, OctreeAndPairwiseAgreeOnRandomClouds) {
    std::mt19937 rng(67);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f);
    const int n = 300;
    std::vector<Point3> positions, speeds;
    std::vector<float> weights, data;
    for (int i = 0; i < n; ++i) {
        positions.push_back(Point3(unit(rng), unit(rng), unit(rng)));
        speeds.push_back(Point3(unit(rng) - 5, unit(rng) - 5, unit(rng) - 5));
        weights.push_back(unit(rng) * 0.1f);
        data.push_back(unit(rng));
    }
    // A radius no pair's distance (nor a gradient corner's) comes near.
    float radius = 1.7f;
    auto clearOfTies = [&](float r) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && std::fabs((positions[size_t(i)] - positions[size_t(j)]).Length() - r) < 1e-4f) return false;
        return true;
    };
    while (!clearOfTies(radius)) radius += 0.0137f;
    Cloud cloud(positions, speeds);
    auto* weight = Creator(3);
    auto* custom = Creator(3);
    PutCustom<float>(cloud, weight, kFloatChannelClassWord, weights);
    PutCustom<float>(cloud, custom, kFloatChannelClassWord, data);
    auto* item = New();
    Set(item, kParticlesOuterRadius, radius);
    ASSERT_TRUE(Link(item, kLinkWeight, weight));
    ASSERT_TRUE(Link(item, kLinkPrevalent, custom));
    for (int type = 0; type <= 7; ++type) {
        for (int variant : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " variant " << variant);
            Set(item, kParticlesType, type);
            Set(item, kParticlesUseCoreRadius, variant);
            Set(item, kParticlesCoreRadius, 0.6f);
            Set(item, kParticlesUseWeight, variant);
            const CVNRawDataType out = item->GetOutputType();
            if (out == CVNRawDataType::Int) {
                EXPECT_EQ(RunInts(item, cloud, true, n), RunInts(item, cloud, false, n));
            } else if (out == CVNRawDataType::Real) {
                const std::vector<float> a = RunReals(item, cloud, true, n), b = RunReals(item, cloud, false, n);
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_NEAR(a[i], b[i], 1e-5f * std::max(1.0f, std::fabs(b[i]))) << i;
            } else {
                const std::vector<Point3> a = RunVectors(item, cloud, true, n), b = RunVectors(item, cloud, false, n);
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_NEAR((a[i] - b[i]).Length(), 0.0f, 1e-4f * std::max(1.0f, b[i].Length())) << i;
            }
        }
    }
}

// The two paths agree on the prevalent averages when the radii, the field
// of vision or the cone's axis come per particle from the sockets, and when
// the outer radius is animated; a core radius of 0.6 is in force throughout
// (with an outer radius that varies per particle, only a core below
// 1 x 0.001 is dropped, on both paths alike).
TEST_F(Neighbours, OctreeAndPairwiseAgreeWithPerParticleInputs) {
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = 200;
    std::vector<Point3> positions, speeds, axes;
    std::vector<float> data, cores, fields;
    for (int i = 0; i < n; ++i) {
        positions.push_back(Point3(10 * unit(rng), 10 * unit(rng), 10 * unit(rng)));
        speeds.push_back(Point3(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f));
        axes.push_back(Point3(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f));
        data.push_back(10 * unit(rng));
        cores.push_back(1.2f * unit(rng));
        fields.push_back(1.0f + 5.0f * unit(rng));
    }
    // Radii no pair's distance comes near, per particle.
    auto clearOfTies = [&](int i, float r) {
        for (int j = 0; j < n; ++j)
            if (i != j && std::fabs((positions[size_t(i)] - positions[size_t(j)]).Length() - r) < 1e-4f) return false;
        return true;
    };
    auto clear = [&](float r) {
        for (int i = 0; i < n; ++i)
            if (!clearOfTies(i, r)) return false;
        return true;
    };
    float radius = 1.9f;
    while (!clear(radius)) radius += 0.0137f;
    std::vector<float> radii;
    for (int i = 0; i < n; ++i) {
        float r = 1.5f + unit(rng);
        while (!clearOfTies(i, r)) r += 0.0137f;
        radii.push_back(r);
    }
    Cloud cloud(positions, speeds);
    auto* custom = Creator(3);
    PutCustom<float>(cloud, custom, kFloatChannelClassWord, data);

    enum Input { kR2, kR3, kR4, kV5, kAnimatedRadius };
    const struct {
        const char* what;
        Input input;
    } cases[] = {{"R2 per particle", kR2},
                 {"R3 per particle", kR3},
                 {"R4 per particle", kR4},
                 {"V5 per particle", kV5},
                 {"animated outer radius", kAnimatedRadius}};
    for (const auto& c : cases) {
        for (int type : {kParticlesPrevalentSpeed, kParticlesPrevalentData}) {
            SCOPED_TRACE(testing::Message() << c.what << ", type " << type);
            auto* item = New();
            Set(item, kParticlesType, type);
            Set(item, kParticlesOuterRadius, radius);
            Set(item, kParticlesUseCoreRadius, 1);
            Set(item, kParticlesCoreRadius, 0.6f);
            ASSERT_TRUE(Link(item, kLinkPrevalent, custom));
            switch (c.input) {
                case kR2:
                    Set(item, kParticlesUseR2, 1);
                    Wire(item, 1, Reals(radii));
                    break;
                case kR3:
                    Set(item, kParticlesUseR3, 1);
                    Wire(item, 2, Reals(cores));
                    break;
                case kR4:
                    Set(item, kParticlesUseR4, 1);
                    Wire(item, 3, Reals(fields));
                    break;
                case kV5:
                    Set(item, kParticlesFieldOfVision, 2.5f);
                    Set(item, kParticlesFOVDirectionType, 1);
                    Wire(item, 4, Vectors(axes));
                    break;
                case kAnimatedRadius: {
                    // The particles' time is tick 320: the radius there is
                    // moved off any pair's distance.
                    float end = 2.0f * radius;
                    for (;;) {
                        HoldSuspendGuard guard;
                        AnimateOnGuard animate;
                        item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 0, radius);
                        item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 3200, end);
                        if (clear(item->GetParamBlock(0)->GetFloat(kParticlesOuterRadius, 320))) break;
                        end += 0.0137f;
                    }
                    ASSERT_GT(item->GetParamBlock(0)->GetFloat(kParticlesOuterRadius, 320), radius);
                    break;
                }
            }
            const std::vector<Point3> a = type == kParticlesPrevalentSpeed ? RunVectors(item, cloud, true, n)
                                                                            : std::vector<Point3>();
            const std::vector<Point3> b = type == kParticlesPrevalentSpeed ? RunVectors(item, cloud, false, n)
                                                                            : std::vector<Point3>();
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                ASSERT_NEAR((a[i] - b[i]).Length(), 0.0f, 1e-4f * std::max(1.0f, b[i].Length())) << i;
            if (type == kParticlesPrevalentData) {
                const std::vector<float> x = RunReals(item, cloud, true, n), y = RunReals(item, cloud, false, n);
                ASSERT_EQ(x.size(), y.size());
                for (size_t i = 0; i < x.size(); ++i)
                    ASSERT_NEAR(x[i], y[i], 1e-5f * std::max(1.0f, std::fabs(y[i]))) << i;
            } else {
                ASSERT_EQ(a.size(), b.size());
                ASSERT_EQ(a.size(), size_t(n));
            }
        }
    }
}

// A large container is asked in a spatial order: every particle still gets
// its own value (checked on a sample against a scan).
TEST_F(Neighbours, LargeContainersGetEveryParticlesOwnValue) {
    std::mt19937 rng(6767);
    std::uniform_real_distribution<float> unit(0.0f, 40.0f);
    const int n = 5000;
    std::vector<Point3> positions;
    for (int i = 0; i < n; ++i) positions.push_back(Point3(unit(rng), unit(rng), unit(rng)));
    Cloud cloud(positions);
    auto* item = New();
    Set(item, kParticlesOuterRadius, 2.5f);
    const std::vector<float> distances = RunReals(item, cloud, true, n);
    ASSERT_EQ(int(distances.size()), n);
    for (int q = 0; q < n; q += 97) {
        float best = 2.5f * 2.5f;
        for (int i = 0; i < n; ++i)
            if (i != q) best = std::min(best, (positions[size_t(i)] - positions[size_t(q)]).LengthSquared());
        EXPECT_FLOAT_EQ(distances[size_t(q)], best < 6.25f ? std::sqrt(best) : 2.5f) << q;
    }
}

// The approximate closest search answers a particle inside the sphere; on
// the octree path only (the pairwise scan is always exact).
TEST_F(Neighbours, ApproximateClosestSearchAnswersAParticleInsideTheSphere) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f);
    std::vector<Point3> positions;
    for (int i = 0; i < 200; ++i) positions.push_back(Point3(unit(rng), unit(rng), unit(rng)));
    Cloud cloud(positions);
    auto* item = New();
    Set(item, kParticlesOuterRadius, 1.5f);
    const std::vector<float> exact = RunReals(item, cloud, true, 200);
    Set(item, kParticlesApproximateClosest, 1);
    const std::vector<float> approximate = RunReals(item, cloud, true, 200);
    EXPECT_EQ(RunReals(item, cloud, false, 200), exact);
    for (size_t i = 0; i < exact.size(); ++i) {
        EXPECT_GE(approximate[i], exact[i]) << i;
        EXPECT_LE(approximate[i], 1.5f) << i;
        EXPECT_EQ(approximate[i] == 1.5f, exact[i] == 1.5f) << i;  // found exactly when the exact search finds
    }
}
