// The value texts shown in item names and data displays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/ValueText.h"
#include "host/scene/Interface.h"

using namespace CorvaneShared;

namespace {

TEST(ValueText, FloatTexts) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2.5f, 0, "3"},
        {-2.5f, 0, "-3"},
        {0.1f, 3, "0.1"},
        {10.0f, 3, "10"},
        {-0.004f, 2, "-0"},
        {1.5f, 3, "1.5"},
        {2.0f, 3, "2"},
        {0.0f, 2, "0"},
        {1.25f, 1, "1.2"},
        {7.0f, -4, "7"},
        {120.0f, 1, "120"},
        {1e20f, 0, "100000002004087734272"},  // past the int range, not through an int
        {-3e9f, -1, "-3000000000"},           // likewise below it
        {inf, 0, "inf"},
        {-inf, 2, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FloatToText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals << " decimals";
    // Decimals beyond what the buffer holds are cut; the text stays bounded.
    const char* many = FloatToText(3.4e38f, 1000);
    EXPECT_LT(std::strlen(many), kFloatTextSize);
    EXPECT_EQ(std::string(many).substr(0, 4), "3399");
    EXPECT_STREQ(FloatToText(0.5f, 1000), "0.5");
    // Not a number is written as such, never converted to an int.
    std::string nan = FloatToText(std::nanf(""), 0);
    EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;
}

TEST(ValueText, CompositeTexts) {
    const float v[3] = {1.0f, 0.5f, -0.25f};
    EXPECT_STREQ(Point3ToText(v, 2), "[1, 0.5, -0.25]");
    const float q[4] = {0.0f, 0.0f, 0.7071068f, 0.7071068f};
    EXPECT_STREQ(QuatToText(q, 3), "[0, 0, 0.707, 0.707]");
    const float axis[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_STREQ(AngleAxisToText(axis, 90.0f, 1), "[0, 0, 1] 90");
    const float w[3] = {1.0f, -2.5f, 0.0f};
    Interface* ip = GetCOREInterface();
    int precision = ip->GetSpinnerPrecision();
    ip->SetSpinnerPrecision(2);
    EXPECT_STREQ(WorldPoint3ToText(w), "[1.00, -2.50, 0.00]");
    ip->SetSpinnerPrecision(precision);
}

TEST(ValueText, TimeTextsFollowTheSceneFrameRate) {
    Interface* ip = GetCOREInterface();
    int tpf = ip->GetTicksPerFrame();
    ip->SetTicksPerFrame(160);
    EXPECT_STREQ(TimeToText(2400), "15");
    EXPECT_STREQ(TimeToText(80), "0.5");
    EXPECT_STREQ(TimeToText(-160), "-1");
    ip->SetTicksPerFrame(tpf);
}

}  // namespace
