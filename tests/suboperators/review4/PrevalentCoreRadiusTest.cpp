// The core radius of the prevalent averages when the outer radius varies per
// particle (socket R2 per particle, or an animated Outer_Radius): the octree
// path drops a core radius only below 1 x 0.001, as the pairwise path keeps
// it, so both give the same average. Two particles 1 apart, the second
// moving at (1, 0, 0); the first's prevalent speed with core radius 0.5 and
// outer radius 2 is f(((1 - 0.5) / (2 - 0.5))^2) along x, f the falloff.
#include <gtest/gtest.h>

#include "host/object/Control.h"
#include "tests/suboperators/particles/NeighboursTestSupport.h"

namespace review4_core {

using namespace NeighboursTest;

float Falloff(float x) { return x >= 1.0f ? 0.0f : ((17.0f - 4.0f * x) * x - 22.0f) * x / 9.0f + 1.0f; }

using PrevalentCoreRadius = NeighboursFixture;

TEST_F(PrevalentCoreRadius, KeptOnBothPathsWhenTheOuterRadiusVaries) {
    const float t = (1.0f - 0.5f) / (2.0f - 0.5f);
    const float expected = Falloff(t * t);  // 0.751105
    ASSERT_NEAR(expected, 0.751105f, 1e-6f);
    Cloud pair({Point3(0, 0, 0), Point3(1, 0, 0)}, {Point3(0, 0, 0), Point3(1, 0, 0)});
    enum Radius { kConstant, kPerParticle, kAnimated };
    for (Radius radius : {kConstant, kPerParticle, kAnimated}) {
        for (int type : {kParticlesPrevalentSpeed, kParticlesPrevalentData}) {
            auto* item = New();
            Set(item, kParticlesType, type);
            Set(item, kParticlesUseCoreRadius, 1);
            Set(item, kParticlesCoreRadius, 0.5f);
            if (type == kParticlesPrevalentData) {
                // The custom data is the speed's x: the same average, the
                // particle itself (at distance 0, weight 1 + f(0)) included.
                auto* custom = Creator(3);
                PutCustom<float>(pair, custom, kFloatChannelClassWord, {0.0f, 1.0f});
                ASSERT_TRUE(Link(item, kLinkPrevalent, custom));
            }
            if (radius == kConstant) {
                Set(item, kParticlesOuterRadius, 2.0f);
            } else if (radius == kPerParticle) {
                Set(item, kParticlesUseR2, 1);
                Wire(item, 1, Reals({2.0f, 2.5f}));
            } else {
                // 2 at the particles' time (tick 320), 3 later.
                HoldSuspendGuard guard;
                AnimateOnGuard animate;
                item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 320, 2.0f);
                item->GetParamBlock(0)->SetValue(kParticlesOuterRadius, 3200, 3.0f);
            }
            for (bool octree : {true, false}) {
                SCOPED_TRACE(testing::Message() << "radius case " << int(radius) << ", type " << type
                                                << (octree ? ", octree" : ", pairwise"));
                if (type == kParticlesPrevalentSpeed) {
                    const std::vector<Point3> speed = RunVectors(item, pair, octree, 2);
                    ASSERT_EQ(speed.size(), 2u);
                    EXPECT_NEAR(speed[0].x, expected, 1e-6f);
                } else {
                    // Weights 1 + f(0) = 2 for itself (value 0) and f(t^2)
                    // for the other (value 1); their sum exceeds 1: divided.
                    const std::vector<float> data = RunReals(item, pair, octree, 2);
                    ASSERT_EQ(data.size(), 2u);
                    EXPECT_NEAR(data[0], expected / (2.0f + expected), 1e-6f);
                }
            }
        }
    }
}

}  // namespace review4_core
