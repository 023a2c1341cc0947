// The Function's arithmetic at the edges found wrong: the two-operand integer
// average of large values, and the real maximum and minimum of a group that
// holds a NaN.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "suboperators/function/FunctionKernels.h"

using namespace SubOperators::FunctionKernels;

namespace {

// A result over n particles, every value preset to `init`.
template <class V>
struct Out {
    std::unique_ptr<V[]> storage;
    Result<V> r;
    explicit Out(size_t n, V init = V{}) : storage(new V[n]) {
        std::fill(storage.get(), storage.get() + n, init);
        r.values = std::span<V>(storage.get(), n);
    }
};

TEST(TwoOperandIntegerAverage, NeverWraps) {
    struct Case {
        int32_t x, y;
        float average;
    } cases[] = {
        {INT_MAX, 1, 1073741824.0f},
        {2000000000, 2000000000, 2.0e9f},
        {INT_MIN, INT_MIN, -2147483648.0f},
        {INT_MAX, INT_MIN, -0.5f},
        {3, 4, 3.5f},
    };
    const int32_t one = 1;
    const float mix = 0.5f;
    for (const Case& c : cases) {
        Out<float> o(1);
        ASSERT_TRUE(PairNumToReal(6, Operand<int32_t>::Global(c.x), Operand<int32_t>::Global(one),
                                  Operand<int32_t>::Global(c.y), Operand<int32_t>::Global(one),
                                  Operand<float>::Global(mix), {}, o.r));
        EXPECT_FLOAT_EQ(o.r.At(0), c.average) << c.x << " " << c.y;
    }
    // Per particle too.
    const std::vector<int32_t> xs = {INT_MAX, -2000000000}, ys = {INT_MAX, -2000000000};
    Out<float> o(2);
    ASSERT_TRUE(PairNumToReal(6, Operand<int32_t>::PerParticle(xs), Operand<int32_t>::Global(one),
                              Operand<int32_t>::PerParticle(ys), Operand<int32_t>::Global(one),
                              Operand<float>::Global(mix), {}, o.r));
    EXPECT_FLOAT_EQ(o.r.At(0), 2147483647.0f);
    EXPECT_FLOAT_EQ(o.r.At(1), -2.0e9f);
}

// Within a group a value replaces the stored maximum (minimum) only when it is
// greater (smaller): a NaN after the first value is passed over. Over the whole
// container a NaN replaces the value and the next value replaces the NaN.
TEST(GroupedRealMaxMin, NaNDoesNotReplaceTheGroupsValue) {
    const float one = 1.0f;
    struct Case {
        int code;
        std::vector<float> values;
        float grouped;
        float whole;
    } cases[] = {
        {32, {1.0f, NAN, 0.5f}, 1.0f, 0.5f},
        {34, {0.25f, NAN, 0.5f}, 0.25f, 0.5f},
        {32, {0.5f, 2.0f, 1.0f}, 2.0f, 2.0f},
        {34, {0.5f, -2.0f, 1.0f}, -2.0f, -2.0f},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> groups(c.values.size(), 9);
        Out<float> grouped(c.values.size());
        ASSERT_TRUE(AggregateReal(c.code, Operand<float>::PerParticle(c.values), Operand<float>::Global(one), {},
                                  groups.data(), grouped.r));
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_FLOAT_EQ(grouped.r.At(i), c.grouped) << c.code << " " << i;
        Out<float> whole(c.values.size());
        ASSERT_TRUE(AggregateReal(c.code, Operand<float>::PerParticle(c.values), Operand<float>::Global(one), {},
                                  nullptr, whole.r));
        EXPECT_FLOAT_EQ(whole.r.At(0), c.whole) << c.code;
    }
    // A NaN as the group's first value stays until a value compares greater:
    // none does, so the group keeps it; the other group is unaffected.
    const std::vector<float> values = {NAN, 3.0f, 1.0f, 4.0f};
    const std::vector<int32_t> groups = {1, 1, 2, 2};
    Out<float> o(4);
    ASSERT_TRUE(AggregateReal(32, Operand<float>::PerParticle(values), Operand<float>::Global(one), {}, groups.data(),
                              o.r));
    EXPECT_TRUE(std::isnan(o.r.At(0)));
    EXPECT_TRUE(std::isnan(o.r.At(1)));
    EXPECT_FLOAT_EQ(o.r.At(2), 4.0f);
}

}  // namespace
