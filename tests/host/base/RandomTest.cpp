// The host generator: reproducible per seed, copyable mid-stream, ranges that
// callers may index with, and the scripted mode tests use to pin draw order.
#include "host/base/RandGenerator.h"

#include <gtest/gtest.h>

TEST(RandGeneratorTest, SeedReproducesAndCopyContinues) {
    RandGenerator a(12345), b(12345), c(12346);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int va = a.rand();
        EXPECT_EQ(va, b.rand());
        differs |= va != c.rand();
    }
    EXPECT_TRUE(differs);

    RandGenerator copy = a;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(copy.Rand01(), a.Rand01());
    a.srand(12345);
    b.srand(12345);
    EXPECT_EQ(a.rand(), b.rand());
}

TEST(RandGeneratorTest, RestoredStateDrawsTheSameSequence) {
    RandGenerator a(2024);
    for (int i = 0; i < 37; ++i) a.rand();
    RandGenerator::State saved = a.GetState();
    RandGenerator b(7);  // another seed: only the restored state may decide its draws
    b.SetState(saved);
    EXPECT_EQ(b.GetState(), saved);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b.rand(), a.rand());
    // The draw count is not part of the state.
    EXPECT_EQ(b.DrawCount(), 50u);
}

TEST(RandGeneratorTest, RangesAndLowBits) {
    RandGenerator g(7);
    int lowBitOnes = 0;
    int hits[4] = {};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        int r = g.rand();
        ASSERT_GE(r, 0);
        lowBitOnes += r & 1;
        float f = g.Rand01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float s = g.Rand11();
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
        float h = g.Rand55();
        ASSERT_GE(h, -0.5f);
        ASSERT_LT(h, 0.5f);
        int x = g.Rand0X(3);
        ASSERT_GE(x, 0);
        ASSERT_LE(x, 3);
        ++hits[x];
        int sign = g.RandSign();
        ASSERT_TRUE(sign == 1 || sign == -1);
    }
    EXPECT_NEAR(lowBitOnes, n / 2, n / 20);
    for (int h : hits) EXPECT_NEAR(h, n / 4, n / 20);  // both ends of 0..n are reached
    EXPECT_EQ(g.Rand0X(0), 0);
    EXPECT_EQ(g.Rand0X(-5), 0);
}

TEST(RandGeneratorTest, ScriptedModeAnswersSequenceAndCountsDraws) {
    RandGenerator g(1);
    RandGenerator plain(1);
    g.Script({5, RandGenerator::RawForRand01(0.75), RandGenerator::RAND_MAX_VALUE, -1});
    EXPECT_EQ(g.rand(), 5);
    EXPECT_EQ(g.Rand01(), 0.75f);
    EXPECT_LT(g.Rand01(), 1.0f);  // the largest raw value stays below 1
    EXPECT_GE(g.rand(), 0);       // a scripted value is masked into range
    EXPECT_EQ(g.ScriptRemaining(), 0u);
    EXPECT_EQ(g.rand(), plain.rand());  // then its own stream
    EXPECT_EQ(g.DrawCount(), 5u);
    g.Rand0X(10);
    g.RandSign();
    g.Rand11();
    EXPECT_EQ(g.DrawCount(), 8u);  // every kind of draw takes exactly one value
}
