// Ids, intervals, tables, bit arrays and colour values: the behaviours callers
// rely on beyond plain storage.
#include "host/base/Base.h"

#include <gtest/gtest.h>

#include <map>

// Pins the edge behaviour of the host's basic value types: ordering of ids, empty and unbounded
// intervals, clipping and bad indexes in tables and bit arrays, byte order of colours, and
// sorting. A bad index does not stop the program but adds to a shared assertion count. Tests that
// provoke one therefore reset the count before they compare it, and again at the end so that later
// tests start from zero.
TEST(ClassIds, CompareOnBothWordsAndKeyMaps) {
    // First words are shared between an interface and a channel class.
    Interface_ID scaleRead(0x74f93b0b, 0x1eb34500), quatChannel(0x74f93b0b, 0x1eb34100);
    EXPECT_NE(scaleRead, quatChannel);
    std::map<Class_ID, int> m;
    m[Class_ID(1, 2)] = 1;
    m[Class_ID(1, 3)] = 2;
    m[Class_ID(0, 9)] = 3;
    EXPECT_EQ(m.size(), 3u);
    // The first word decides the order: (0, 9) comes before (1, 2) although its second word is
    // larger.
    EXPECT_EQ(m.begin()->first, Class_ID(0, 9));
    EXPECT_EQ(Class_ID(), kNoClassID);
    EXPECT_EQ(sizeof(PartID), sizeof(void*));
}

TEST(IntervalTest, IntersectionInstantAndBounds) {
    Interval a(0, 100);
    EXPECT_TRUE(a.InInterval(0));
    EXPECT_TRUE(a.InInterval(100));
    EXPECT_FALSE(a.InInterval(101));
    EXPECT_FALSE(a.InInterval(-1));

    // Narrowing keeps the larger start and the smaller end: [-50, 60] first, then [10, 60].
    Interval v = FOREVER;
    v &= Interval(-50, 60);  // negative times are legal
    v &= Interval(10, 200);
    EXPECT_EQ(v, Interval(10, 60));

    Interval disjoint = a & Interval(101, 200);
    EXPECT_TRUE(disjoint.Empty());
    // An empty interval has to reject even the lowest time, which FOREVER accepts below.
    EXPECT_FALSE(disjoint.InInterval(TIME_NegInfinity));
    EXPECT_TRUE((FOREVER & NEVER).Empty());
    EXPECT_TRUE(NEVER.Empty());
    EXPECT_FALSE(NEVER.InInterval(0));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));

    Interval instant;
    // Both ends are inclusive, so an instant with equal ends still contains exactly one time and
    // is not empty.
    instant.SetInstant(-480);
    EXPECT_FALSE(instant.Empty());
    EXPECT_TRUE(instant.InInterval(-480));
    EXPECT_FALSE(instant.InInterval(-479));
    EXPECT_EQ(TIME_NegInfinity, TimeValue(0x80000000u));
    EXPECT_EQ(TIME_PosInfinity, 0x7fffffff);
}

TEST(TabTest, EditsKeepOrderAndOutOfRangeAsserts) {
    Tab<int> t;
    int abc[] = {1, 2, 3};
    EXPECT_EQ(t.Append(3, abc), 0);
    int x[] = {9, 8};
    EXPECT_EQ(t.Insert(1, 2, x), 1);  // 1 9 8 2 3
    // Only 2 and 3 are left from index 3 on, so two elements go; the answer is the new count, not
    // the number removed.
    EXPECT_EQ(t.Delete(3, 10), 3);    // delete runs past the end: clipped
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[1], 9);
    EXPECT_EQ(t[2], 8);
    EXPECT_EQ(t.Delete(5, 1), 3);  // start past the end: nothing

    ResetAssertions();
    t[3] = 77;  // goes to scratch, not past the array
    EXPECT_EQ(AssertionCount(), 1);
    EXPECT_EQ(t.Count(), 3);
    // The 77 written to scratch above must not show here: a bad read gives 0 and counts as a
    // second assertion.
    EXPECT_EQ(t[-1], 0);
    EXPECT_EQ(AssertionCount(), 2);

    t.ZeroCount();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.SetCount(4));
    EXPECT_EQ(t[3], 0);  // new elements are value-initialised
    EXPECT_FALSE(t.SetCount(-1));
    ResetAssertions();
}

TEST(BitArrayTest, SizeComplementAndCounts) {
    BitArray b(70);
    b.Set(0);
    b.Set(69);
    EXPECT_EQ(b.NumberSet(), 2);
    BitArray c = ~b;
    EXPECT_EQ(c.NumberSet(), 68);  // bits past the size stay clear
    EXPECT_FALSE(c[0]);
    EXPECT_TRUE(c[68]);

    b.SetSize(130, 1);  // keep old bits, new bits clear
    EXPECT_TRUE(b[69]);
    EXPECT_FALSE(b[129]);
    EXPECT_EQ(b.NumberSet(), 2);
    b.SetSize(65, 1);  // shrinking drops bits past the new size
    // Bit 69 lies outside the 65 bits kept and bit 0 stays, which leaves one.
    EXPECT_EQ(b.NumberSet(), 1);
    b.SetSize(65);  // without save everything is cleared
    EXPECT_EQ(b.NumberSet(), 0);
    b.SetAll();
    EXPECT_EQ(b.NumberSet(), 65);

    ResetAssertions();
    // With 65 bits, index 65 is the first bad one. The bad read answers false, the bad write
    // changes nothing, and each adds one assertion.
    EXPECT_FALSE(b[65]);
    b.Set(-1);
    EXPECT_EQ(AssertionCount(), 2);
    EXPECT_EQ(b.NumberSet(), 65);
    ResetAssertions();
}

TEST(ColorRefTest, RedIsLowByte) {
    EXPECT_EQ(RGB(255, 0, 0), 0x0000FFu);
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), 0x332211u);
    COLORREF c = 0xE1E1E1;
    EXPECT_EQ(GetRValue(c), 0xE1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(PerfCounterTest, MonotonicWithFixedFrequency) {
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GT(f.QuadPart, 0);
    // Equality is allowed because two readings in a row may fall into the same tick.
    EXPECT_GE(b.QuadPart, a.QuadPart);
    EXPECT_EQ(HostPerformanceFrequency(), f.QuadPart);
}

TEST(TabTest, SortWithCallerComparisonKeepsNonTrivialElements) {
    Tab<CStr> names;
    CStr in[] = {CStr("Speed"), CStr("age"), CStr("Birth")};
    names.Append(3, in);
    // The comparison receives pointers to the elements, as with qsort. It has to ignore case: by
    // plain byte value "Birth" and "Speed" would both come before "age".
    names.Sort([](const void* a, const void* b) {
        return static_cast<const CStr*>(a)->HostCompare(*static_cast<const CStr*>(b));
    });
    EXPECT_EQ(names[0], "age");
    EXPECT_EQ(names[1], "Birth");
    EXPECT_EQ(names[2], "Speed");
}
