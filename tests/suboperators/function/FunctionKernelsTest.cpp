// The Function's per-channel arithmetic: tables of function codes over global
// and per-particle operands, the guarded edge values, the integer cases that
// would be undefined behaviour if computed naively (run under UBSan), the
// filter (rejected particles keep their initial values, a global result
// covers them), and codes outside a kernel's list (refused, so the caller
// gives no data).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <cmath>
#include <vector>

#include "suboperators/function/FunctionKernels.h"

using namespace SubOperators::FunctionKernels;

namespace {

// Wraps a vector as an operand with one value per particle. The span only refers to the vector, so
// the vector must outlive the operand and must not be resized while it is in use. It cannot serve
// bool, because std::vector<bool> has no array of bool to point at; the Boolean tests build
// Operand<bool> from plain arrays instead.
template <class T>
Operand<T> Per(const std::vector<T>& v) {
    return Operand<T>::PerParticle(std::span<const T>(v.data(), v.size()));
}

// A result over n particles, every value preset to `init`.
template <class T>
struct Out {
    // A plain array rather than a vector, so that Out<bool> also has real contiguous bool elements
    // for the span. The unique_ptr owns the values that r.values merely views.
    std::unique_ptr<T[]> storage;
    // What the kernels write to. Its global flag starts out false, and several tests below rely on
    // that to see whether a call marked the result as global.
    Result<T> r;
    // new T[n] leaves int and float elements uninitialised, so the fill is what makes the preset
    // value reliable. A test that passes a recognisable init can then tell an untouched element
    // from a written one.
    explicit Out(size_t n, T init = T{}) : storage(new T[n]) {
        std::fill(storage.get(), storage.get() + n, init);
        r.values = std::span<T>(storage.get(), n);
    }
    // The stored per-particle values (not the global one).
    std::vector<T> Values() const { return std::vector<T>(r.values.begin(), r.values.end()); }
};

// Pi as a float, so that it matches the kernels' float results without a conversion from double.
const float kPi = 3.1415927f;

}  // namespace

// Pins down the integer helpers at the ends of the int range. The kernel tables further down
// expect the same wrapped and truncated values, for example -589934592 for the cube of 2000.
TEST(FunctionScalarArithmetic, WrapsAndSaturatesWithoutUndefinedBehaviour) {
    // The magnitude of INT_MIN is one more than INT_MAX, so it has no positive int and wraps back
    // to itself.
    EXPECT_EQ(WrapAbs(INT_MIN), INT_MIN);
    EXPECT_EQ(WrapAdd(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(WrapSub(INT_MIN, 1), INT_MAX);
    // 2000 cubed is 8000000000; taking away twice 2^32 (8589934592) leaves -589934592. The inner
    // product, 4000000, still fits.
    EXPECT_EQ(WrapMul(2000, WrapMul(2000, 2000)), -589934592);
    // 65536 squared is exactly 2^32, so the low 32 bits are all zero.
    EXPECT_EQ(WrapMul(65536, 65536), 0);
    // The true quotient 2^31 does not fit in an int, and the built-in operators are undefined for
    // this pair, so both helpers need a case of their own for it.
    EXPECT_EQ(IntDiv(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(IntRem(INT_MIN, -1), 0);
    // Quotients truncate toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2
    // + -1, and 7 = -3 * -2 + 1.
    EXPECT_EQ(IntDiv(7, -2), -3);
    EXPECT_EQ(IntDiv(-7, 2), -3);
    EXPECT_EQ(IntRem(-7, 2), -1);
    EXPECT_EQ(IntRem(7, -2), 1);
    // A zero divisor gives 0 for the quotient and for the remainder alike.
    EXPECT_EQ(IntDiv(5, 0), 0);
    EXPECT_EQ(IntRem(5, 0), 0);
    // Values out of range clamp to the nearer limit, NaN becomes 0, and the fraction is cut toward
    // zero, so -7.9 gives -7 and not -8.
    EXPECT_EQ(SaturateToInt(3.0e10), INT_MAX);
    EXPECT_EQ(SaturateToInt(-3.0e10), INT_MIN);
    EXPECT_EQ(SaturateToInt(std::nan("")), 0);
    EXPECT_EQ(SaturateToInt(-7.9), -7);
    // Exponent magnitude of INT_MIN taken as unsigned: 2^-huge underflows to 0,
    // 1^INT_MIN stays 1.
    EXPECT_EQ(PowInt(2.0f, INT_MIN), 0.0f);
    EXPECT_EQ(PowInt(1.0f, INT_MIN), 1.0f);
    // A negative exponent gives the reciprocal of the positive power: 1 / (10 * 10) = 0.01.
    EXPECT_FLOAT_EQ(PowInt(10.0f, -2), 0.01f);
    EXPECT_FLOAT_EQ(PowInt(2.0f, 10), 1024.0f);
}

// The power multiplies the rotation angle. A unit quaternion holds the sine and cosine of half its
// angle, so q90, with 0.7071 in z and w, is 90 degrees about Z.
TEST(FunctionScalarArithmetic, QuatPowerScalesTheRotationAngle) {
    const Quat q90(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    // Twice 90 degrees is 180, whose half angle of 90 gives z = 1 and w = 0.
    const Quat q180 = QuatPower(q90, 2.0f);
    EXPECT_NEAR(q180.z, 1.0f, 1e-6f);
    EXPECT_NEAR(q180.w, 0.0f, 1e-6f);
    // Half of 90 degrees is 45, and 0.38268343 and 0.92387956 are the sine and cosine of 22.5
    // degrees.
    const Quat q45 = QuatPower(q90, 0.5f);
    EXPECT_NEAR(q45.z, 0.38268343f, 1e-6f);
    EXPECT_NEAR(q45.w, 0.92387956f, 1e-6f);
    // This quaternion is not of unit length. Exponent 1 must hand it back exactly, without
    // normalising it, and exponent 0 must give the exact identity.
    const Quat odd(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(QuatPower(odd, 1.0f), odd);
    EXPECT_EQ(QuatPower(odd, 0.0f), Quat(0, 0, 0, 1));
    // With a zero vector part there is no axis to rotate about, so the input comes back unchanged,
    // sign of w included.
    EXPECT_EQ(QuatPower(Quat(0, 0, 0, -1), 3.0f), Quat(0, 0, 0, -1));
}

// Single Integer X, per particle and global, against expected values.
TEST(FunctionSingleOperand, IntegerCodesTable) {
    struct IntCase {
        int code;
        int32_t x;
        int32_t expected;
    };
    // Rows are code, x and expected result. Code 50 squares, 14 cubes, 0 takes the absolute value
    // and 58 the sign; the first three wrap on overflow just as the scalar helpers do.
    const IntCase intCases[] = {
        {0, INT_MIN, INT_MIN}, {0, -5, 5}, {50, 65536, 0}, {14, 2000, -589934592},
        {58, -7, -1},          {58, 0, 0}, {58, 9, 1},     {26, 5, 8},  // Identity adds the offset 3
    };
    for (const auto& c : intCases) {
        // For code 26 the second operand is added to x (5 + 3 = 8). The other codes multiply by
        // it, so 1 leaves their x as it is.
        const int32_t f = c.code == 26 ? 3 : 1;
        // Both operand forms must give the same values. The flag differs: with only global
        // operands the kernel stores a single value and marks the result global, while one
        // per-particle operand makes it per particle.
        for (bool global : {true, false}) {
            std::vector<int32_t> xs(3, c.x);
            Out<int32_t> o(3);
            const Operand<int32_t> x = global ? Operand<int32_t>::Global(xs[0]) : Per(xs);
            ASSERT_TRUE(SingleIntToInt(c.code, x, Operand<int32_t>::Global(f), {}, o.r));
            EXPECT_EQ(o.r.global, global);
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(o.r.At(i), c.expected) << "code " << c.code << " x " << c.x;
        }
    }

    struct RealCase {
        int code;
        int32_t x;
        float expected;
    };
    // Many rows sit on the edge of a function's domain. Codes 9, 17 and 37 (logarithms) and 28
    // (reciprocal) give 0 where the mathematics has no finite value, and code 51 gives 0 for the
    // root of a negative. Codes 59 and 60 clamp x to -1..1 first, so 5 gives pi/2 and -2 gives pi.
    // Code 15 keeps the sign of a cube root: -8 gives -2.
    const RealCase realCases[] = {
        {9, 8, 3.0f},        {9, 0, 0.0f},        {9, -3, 0.0f},          {37, 0, 0.0f},
        {17, 0, 0.0f},       {17, 100, 2.0f},     {59, 5, 1.5707964f},    {59, -7, -1.5707964f},
        {60, -2, kPi},       {13, 0, 0.0f},       {28, 0, 0.0f},          {28, 4, 0.25f},
        {51, -4, 0.0f},      {51, 9, 3.0f},       {15, -8, -2.0f},        {15, 27, 3.0f},
        {16, -2, 0.01f},     {8, -1, 0.5f},       {8, INT_MIN, 0.0f},     {12, 0, 1.0f},
        {36, 0, 1.0f},       {49, 0, 0.0f},       {53, 0, 0.0f},          {62, 1, 0.78539819f},
    };
    for (const auto& c : realCases) {
        std::vector<int32_t> xs(2, c.x);
        // Two particles are used and the second one is checked, so a loop that stopped after the
        // first would leave the preset 0 behind.
        Out<float> o(2);
        const int32_t one = 1;
        ASSERT_TRUE(SingleIntToReal(c.code, Per(xs), Operand<int32_t>::Global(one), {}, o.r));
        EXPECT_FLOAT_EQ(o.r.At(1), c.expected) << "code " << c.code << " x " << c.x;
    }
}

// The same codes on real input, now with factors other than 1 to show where the factor enters.
TEST(FunctionSingleOperand, RealCodesTable) {
    struct Case {
        int code;
        float x;
        float f;
        float expected;
    };
    // The factor is applied before the function: code 50 gives (3 * 2)^2 = 36 and not 3^2 * 2 =
    // 18, code 0 gives |-2 * 1.5| = 3, and code 60 gives the arc cosine of 0.5 * 2, which is 0.
    // Code 26 again adds: 5 + 0.25.
    const Case cases[] = {
        {16, 0.5f, 1.0f, 3.1622777f}, {16, -1.5f, 1.0f, 0.031622775f}, {15, -8.0f, 1.0f, -2.0f},
        {15, 27.0f, 1.0f, 3.0f},      {58, -3.5f, 1.0f, -1.0f},        {58, 0.0f, 1.0f, 0.0f},
        {58, 2.0f, 1.0f, 1.0f},       {0, -2.0f, 1.5f, 3.0f},          {14, 2.0f, 1.0f, 8.0f},
        {50, 3.0f, 2.0f, 36.0f},      {26, 5.0f, 0.25f, 5.25f},        {13, 0.0f, 1.0f, 0.0f},
        {28, 0.0f, 1.0f, 0.0f},       {51, -4.0f, 1.0f, 0.0f},         {37, -1.0f, 1.0f, 0.0f},
        {9, 8.0f, 1.0f, 3.0f},        {59, 3.0f, 1.0f, 1.5707964f},    {60, 0.5f, 2.0f, 0.0f},
        {8, 3.0f, 1.0f, 8.0f},
    };
    for (const auto& c : cases) {
        // The factor per particle, the operand global: still one pass.
        std::vector<float> fs(2, c.f);
        Out<float> o(2);
        ASSERT_TRUE(SingleReal(c.code, Operand<float>::Global(c.x), Per(fs), {}, o.r));
        // A per-particle factor is enough to make the result per particle, even though x itself is
        // global.
        EXPECT_FALSE(o.r.global);
        EXPECT_FLOAT_EQ(o.r.values[0], c.expected) << "code " << c.code << " x " << c.x;
    }
}

// Each kernel accepts only the codes that yield its own result type, and returns false for the
// others. Callers must check the return value, since a refused call produces no result.
TEST(FunctionSingleOperand, CodesOutsideTheListAreRefused) {
    const int32_t i1 = 1;
    const float r1 = 1.0f;
    Out<int32_t> oi(2);
    Out<float> of(2);
    Out<bool> ob(2);
    // Code 8 on an integer belongs to SingleIntToReal and code 14 to SingleIntToInt, so each is
    // refused by the other kernel.
    EXPECT_FALSE(SingleIntToInt(8, Operand<int32_t>::Global(i1), Operand<int32_t>::Global(i1), {}, oi.r));
    EXPECT_FALSE(SingleIntToReal(14, Operand<int32_t>::Global(i1), Operand<int32_t>::Global(i1), {}, of.r));
    EXPECT_FALSE(SingleReal(45, Operand<float>::Global(r1), Operand<float>::Global(r1), {}, of.r));
    EXPECT_FALSE(SingleReal(63, Operand<float>::Global(r1), Operand<float>::Global(r1), {}, of.r));
    EXPECT_FALSE(SingleReal(-1, Operand<float>::Global(r1), Operand<float>::Global(r1), {}, of.r));
    const bool t = true;
    EXPECT_FALSE(SingleBool(3, Operand<bool>::Global(t), {}, ob.r));
    // A refusal must not leave the result marked as global, or a reader would take globalValue for
    // an answer.
    EXPECT_FALSE(oi.r.global || of.r.global || ob.r.global);
}

// First a per-particle result, where the filter decides which elements are written, then a global
// one, where there is only a single value for all particles to share.
TEST(FunctionSingleOperand, FilterKeepsRejectedParticlesUnlessTheResultIsGlobal) {
    const bool pass[] = {true, false, true};
    std::vector<float> xs = {1.0f, 2.0f, 3.0f};
    const float two = 2.0f;
    Out<float> o(3, -99.0f);
    // Particles 0 and 2 pass and get (1 * 2)^2 = 4 and (3 * 2)^2 = 36. Particle 1 is rejected and
    // keeps its preset -99.
    ASSERT_TRUE(SingleReal(50, Per(xs), Operand<float>::Global(two), Filter{pass}, o.r));
    EXPECT_EQ(o.Values(), (std::vector<float>{4.0f, -99.0f, 36.0f}));

    const float x = 3.0f;
    Out<float> g(3, -99.0f);
    // Both operands are global, so the one value (3 * 2)^2 = 36 is computed despite the filter,
    // and At(1) reads it although particle 1 is rejected.
    ASSERT_TRUE(SingleReal(50, Operand<float>::Global(x), Operand<float>::Global(two), Filter{pass}, g.r));
    ASSERT_TRUE(g.r.global);
    EXPECT_EQ(g.r.At(1), 36.0f);
}

// One or two calls for each remaining operand type, mainly to show what the factor means for that
// type.
TEST(FunctionSingleOperand, BoolTimeVectorQuatMatrix) {
    const bool bs[] = {true, false};
    Out<bool> ob(2);
    // Code 40 is the logical not. The operand is built from the array directly, with 1 as the step
    // from one particle to the next.
    ASSERT_TRUE(SingleBool(40, Operand<bool>{bs, 1}, {}, ob.r));
    EXPECT_FALSE(ob.r.At(0));
    EXPECT_TRUE(ob.r.At(1));

    const PreciseTimeValue t(100);
    const float half = 0.5f;
    Out<PreciseTimeValue> ot(1);
    // For time values code 26 multiplies by the factor, 100 * 0.5 = 50, whereas for integers and
    // reals it adds.
    ASSERT_TRUE(SingleTime(26, Operand<PreciseTimeValue>::Global(t), Operand<float>::Global(half), {}, ot.r));
    EXPECT_TRUE(ot.r.At(0) == 50.0);

    const Point3 v(2.0f, 0.0f, -0.5f);
    const float minusOne = -1.0f, three = 3.0f, minusTwo = -2.0f;
    Out<Point3> ov(1);
    // The sign is taken per component after scaling by -1: (-2, -0, 0.5) gives (-1, 0, 1), so a
    // negative zero counts as zero.
    ASSERT_TRUE(SingleVector(58, Operand<Point3>::Global(v), Operand<float>::Global(minusOne), {}, ov.r));
    EXPECT_EQ(ov.r.At(0), Point3(-1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(SingleVector(39, Operand<Point3>::Global(v), Operand<float>::Global(three), {}, ov.r));
    // Code 39 normalises, so the factor 3 does not show in the length.
    EXPECT_NEAR(FLength(ov.r.At(0)), 1.0f, 1e-6f);
    ASSERT_TRUE(SingleVector(26, Operand<Point3>::Global(v), Operand<float>::Global(three), {}, ov.r));
    // The same result object is reused; each accepted call overwrites the value left by the one
    // before.
    EXPECT_EQ(ov.r.At(0), Point3(6.0f, 0.0f, -1.5f));
    EXPECT_FALSE(SingleVector(29, Operand<Point3>::Global(v), Operand<float>::Global(three), {}, ov.r));
    Out<float> ol(1);
    const Point3 v345(3.0f, 4.0f, 0.0f);
    // The factor multiplies the length after it has been taken: 5 * -2 = -10. Scaling the vector
    // first would lose the sign and give 10.
    ASSERT_TRUE(SingleVectorLength(Operand<Point3>::Global(v345), Operand<float>::Global(minusTwo), {}, ol.r));
    EXPECT_FLOAT_EQ(ol.r.At(0), -10.0f);

    const Quat q90(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    Out<Quat> oq(1);
    const float two = 2.0f;
    // SingleQuat has no code parameter. It raises the quaternion to the power of the factor and
    // inverts the outcome, here giving -180 degrees about Z.
    SingleQuat(Operand<Quat>::Global(q90), Operand<float>::Global(two), {}, oq.r);
    EXPECT_TRUE(oq.r.At(0).Equals(Inverse(QuatPower(q90, 2.0f)), 1e-6f));

    Matrix3 m(true);
    m.SetTrans(Point3(1.0f, 2.0f, 3.0f));
    Out<Matrix3> om(1);
    // SingleMatrix gives the inverse. The matrix is a pure translation, so its inverse is the
    // negated translation.
    SingleMatrix(Operand<Matrix3>::Global(m), {}, om.r);
    EXPECT_EQ(om.r.At(0).GetTrans(), Point3(-1.0f, -2.0f, -3.0f));
}

TEST(FunctionSingleOperand, ReverseIdIndexing) {
    // X = (2, 0, 2) on IDs (0, 1, 2): ID 0 is nobody's X... ID 2 was named by
    // particles 0 and 2, the last one wins; a negative X is ignored.
    const std::vector<int32_t> x = {2, 0, 2, -5};
    const std::vector<int32_t> ids = {0, 1, 2, 3};
    // For each ID the result holds the particle whose X names that ID, or -1 if there is none.
    // Particle 1 has X 0, so ID 0 gets 1; particles 0 and 2 both have X 2, so ID 2 gets 2. The
    // preset 77 shows that unnamed entries are really overwritten with -1.
    Out<int32_t> o(4, 77);
    ReverseIdIndexing(x, ids, o.r);
    EXPECT_EQ(o.Values(), (std::vector<int32_t>{1, -1, 2, -1}));
}

// Integer pairs with integer results. Each operand is multiplied by its own factor before the two
// are combined.
TEST(FunctionTwoOperands, IntegerPairTable) {
    struct Case {
        int code;
        int32_t x, f1, y, f2, expected;
    };
    // Rows are code, x, f1, y, f2 and result. A zero f2 makes the divisor 3 * 0 = 0, so codes 20
    // and 21 return 0, and code 33 compares -3 * 2 = -6 with 1 and keeps the smaller. Codes 2, 35
    // and 52 (sum, product, difference) wrap on overflow.
    const Case cases[] = {
        {2, INT_MAX, 1, 1, 1, INT_MIN}, {20, 7, 1, -2, 1, -3},     {20, -7, 1, 2, 1, -3},
        {21, -7, 1, 2, 1, -1},          {21, 7, 1, -2, 1, 1},      {20, 5, 1, 3, 0, 0},
        {21, 5, 1, 3, 0, 0},            {20, INT_MIN, 1, -1, 1, INT_MIN}, {21, INT_MIN, 1, -1, 1, 0},
        {31, 4, 1, 4, 1, 4},            {33, -3, 2, 1, 1, -6},     {35, 65536, 1, 65536, 1, 0},
        {52, INT_MIN, 1, 1, 1, INT_MAX},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> ys = {c.y, c.y};
        Out<int32_t> o(2);
        ASSERT_TRUE(PairIntToInt(c.code, Operand<int32_t>::Global(c.x), Operand<int32_t>::Global(c.f1), Per(ys),
                                 Operand<int32_t>::Global(c.f2), {}, o.r));
        EXPECT_EQ(o.r.At(1), c.expected) << "code " << c.code << " " << c.x << " " << c.y;
    }
    const int32_t one = 1;
    Out<int32_t> o(1);
    // The average of two integers can be fractional, so code 6 belongs to PairNumToReal, which
    // gives 3.5 for 3 and 4 below.
    EXPECT_FALSE(PairIntToInt(6, Operand<int32_t>::Global(one), Operand<int32_t>::Global(one),
                              Operand<int32_t>::Global(one), Operand<int32_t>::Global(one), {}, o.r));
}

// Covers PairNumToReal for integer and real operands in several combinations. The operand types
// matter as well as the values, because a power treats a negative base differently for an integer
// and a real exponent.
TEST(FunctionTwoOperands, RealResultsOfTheFourNumberPairs) {
    // The weight of the first operand in code 27, the interpolation: 4 * 0.25 + 8 * 0.75 = 7. The
    // other codes are passed it too.
    const float t = 0.25f;
    const Operand<float> mix = Operand<float>::Global(t);
    // The three helpers take integer-integer, real-real and real-integer operands, all with
    // factors of 1. Each call uses a fresh result, so nothing carries over from one check to the
    // next.
    auto ii = [&](int code, int32_t x, int32_t y) {
        const int32_t one = 1;
        Out<float> o(1);
        EXPECT_TRUE(PairNumToReal(code, Operand<int32_t>::Global(x), Operand<int32_t>::Global(one),
                                  Operand<int32_t>::Global(y), Operand<int32_t>::Global(one), mix, {}, o.r));
        return o.r.At(0);
    };
    auto rr = [&](int code, float x, float y) {
        const float one = 1.0f;
        Out<float> o(1);
        EXPECT_TRUE(PairNumToReal(code, Operand<float>::Global(x), Operand<float>::Global(one),
                                  Operand<float>::Global(y), Operand<float>::Global(one), mix, {}, o.r));
        return o.r.At(0);
    };
    auto ri = [&](int code, float x, int32_t y) {
        const float one = 1.0f;
        const int32_t ione = 1;
        Out<float> o(1);
        EXPECT_TRUE(PairNumToReal(code, Operand<float>::Global(x), Operand<float>::Global(one),
                                  Operand<int32_t>::Global(y), Operand<int32_t>::Global(ione), mix, {}, o.r));
        return o.r.At(0);
    };
    // Power by pair.
    EXPECT_FLOAT_EQ(ii(43, -2, 3), -8.0f);
    EXPECT_FLOAT_EQ(ii(43, -2, 2), 4.0f);
    EXPECT_FLOAT_EQ(ii(43, 2, -1), 0.5f);
    // A zero base with a zero exponent gives 0 here, while any other base in this list gives 1 for
    // exponent 0, as 5 does on the next line.
    EXPECT_FLOAT_EQ(ii(43, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(ii(43, 5, 0), 1.0f);
    // INT_MIN is a negative power of two, so a float holds it exactly.
    EXPECT_FLOAT_EQ(ii(43, INT_MIN, 1), -2147483648.0f);
    // With a real exponent the magnitude of the base is used, so (-2)^3 gives 8. With an integer
    // exponent, on the next line, the sign is kept and the result is -8.
    EXPECT_FLOAT_EQ(rr(43, -2.0f, 3.0f), 8.0f);
    EXPECT_FLOAT_EQ(ri(43, -2.0f, 3), -8.0f);
    EXPECT_FLOAT_EQ(ri(43, 2.0f, -2), 0.25f);
    EXPECT_FLOAT_EQ(ri(43, 2.0f, INT_MIN), 0.0f);
    // Logarithm, geometric mean, average, interpolation.
    EXPECT_FLOAT_EQ(ii(30, 8, 2), 3.0f);
    // The logarithm of the base 1 is 0 and would be a divisor, so the result is 0. A negative
    // argument, on the next line, gives 0 as well.
    EXPECT_FLOAT_EQ(ii(30, 8, 1), 0.0f);
    EXPECT_FLOAT_EQ(rr(30, -8.0f, 2.0f), 0.0f);
    // The root is taken of the magnitude of the product: sqrt(|-4 * 1|) = 2.
    EXPECT_FLOAT_EQ(ii(24, -4, 1), 2.0f);
    EXPECT_FLOAT_EQ(ii(6, 3, 4), 3.5f);
    EXPECT_FLOAT_EQ(ii(27, 4, 8), 7.0f);
    EXPECT_FLOAT_EQ(rr(27, 4.0f, 8.0f), 7.0f);
    // Real remainder, division by zero, max/min with NaN.
    EXPECT_FLOAT_EQ(rr(21, 7.5f, 2.0f), 1.5f);
    // The quotient -3.75 truncates to -3, and -7.5 + 3 * 2 = -1.5, so the sign follows the
    // dividend as it does for integers.
    EXPECT_FLOAT_EQ(rr(21, -7.5f, 2.0f), -1.5f);
    EXPECT_FLOAT_EQ(rr(21, 1.0e20f, 3.0f), 1.0e20f - 2147483647.0f * 3.0f);  // saturated quotient, no UB
    EXPECT_FLOAT_EQ(rr(20, 1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(rr(31, 2.0f, 2.0f), 2.0f);
    // The order of the operands matters with NaN. Both results are what "x > y ? x : y" gives: any
    // comparison with NaN is false, so the second operand is returned, whether it is the NaN or
    // the 1.
    EXPECT_TRUE(std::isnan(rr(31, 1.0f, NAN)));
    EXPECT_FLOAT_EQ(rr(31, NAN, 1.0f), 1.0f);

    // Mixed factors: Integer X 3 with factor 2 plus Real Y 0.5 with factor 4.
    const int32_t x = 3, f1 = 2;
    const float y = 0.5f, f2 = 4.0f;
    Out<float> o(1);
    // Each factor has the type of its own operand: 3 * 2 + 0.5 * 4 = 8. The sum is real because
    // one side is, so code 2 is accepted here although two integers are refused it below.
    ASSERT_TRUE(PairNumToReal(2, Operand<int32_t>::Global(x), Operand<int32_t>::Global(f1), Operand<float>::Global(y),
                              Operand<float>::Global(f2), mix, {}, o.r));
    EXPECT_FLOAT_EQ(o.r.At(0), 8.0f);
    // An integer pair refuses the codes whose results are Integer.
    const int32_t one = 1;
    EXPECT_FALSE(PairNumToReal(2, Operand<int32_t>::Global(one), Operand<int32_t>::Global(one),
                               Operand<int32_t>::Global(one), Operand<int32_t>::Global(one), mix, {}, o.r));
}

TEST(FunctionTwoOperands, BooleanAndTimePairs) {
    const bool xs[] = {true, false, true};
    const bool t = true;
    Out<bool> o(3);
    // Code 3 is the logical and; with a global true as second operand the first one passes through
    // unchanged.
    ASSERT_TRUE(PairBool(3, Operand<bool>{xs, 1}, Operand<bool>::Global(t), {}, o.r));
    EXPECT_EQ(o.Values(), (std::vector<bool>{true, false, true}));
    ASSERT_TRUE(PairBool(57, Operand<bool>::Global(t), Operand<bool>::Global(t), {}, o.r));
    EXPECT_FALSE(o.r.At(0));

    const PreciseTimeValue a(100), b(30);
    const float two = 2.0f, one = 1.0f;
    Out<PreciseTimeValue> ot(1);
    // Each time is scaled by its own factor before the sum: 100 * 2 + 30 * 1 = 230.
    ASSERT_TRUE(PairTime(2, Operand<PreciseTimeValue>::Global(a), Operand<float>::Global(two),
                         Operand<PreciseTimeValue>::Global(b), Operand<float>::Global(one), {}, ot.r));
    EXPECT_TRUE(ot.r.At(0) == 230.0);
    const float quarter = 0.25f;
    // For interpolation the first factor is the weight and the second is not read: 100 * 0.25 + 30
    // * 0.75 = 47.5. Had the 2 scaled the second time, the result would be 70.
    ASSERT_TRUE(PairTime(27, Operand<PreciseTimeValue>::Global(a), Operand<float>::Global(quarter),
                         Operand<PreciseTimeValue>::Global(b), Operand<float>::Global(two), {}, ot.r));
    EXPECT_TRUE(ot.r.At(0) == 47.5);
    // A product of two times is not in the list of PairTime, so code 35 is refused.
    EXPECT_FALSE(PairTime(35, Operand<PreciseTimeValue>::Global(a), Operand<float>::Global(one),
                          Operand<PreciseTimeValue>::Global(b), Operand<float>::Global(one), {}, ot.r));
}

// The number may be an integer, a real or a time, and its factor has a matching type: an integer
// for the integer operand, a float for the time. Which codes are accepted depends on the type of
// the number too.
TEST(FunctionTwoOperands, VectorWithNumber) {
    const Point3 x(1.0f, 0.0f, 0.0f);
    const float one = 1.0f;
    const int32_t y3 = 3, two = 2, minusTwo = -2, zero = 0;
    Out<Point3> o(1);
    // The number is multiplied by its factor first, 3 * 2 = 6. Since x has length 1, that 6 shows
    // directly as the length, and a factor of -2 flips the direction.
    ASSERT_TRUE(VectorNumber(22, Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<int32_t>::Global(y3),
                             Operand<int32_t>::Global(two), {}, o.r));
    EXPECT_EQ(o.r.At(0), Point3(6.0f, 0.0f, 0.0f));
    ASSERT_TRUE(VectorNumber(22, Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<int32_t>::Global(y3),
                             Operand<int32_t>::Global(minusTwo), {}, o.r));
    EXPECT_EQ(o.r.At(0), Point3(-6.0f, 0.0f, 0.0f));
    // The divisor is 3 * 0 = 0, which gives the zero vector instead of infinities or NaN.
    ASSERT_TRUE(VectorNumber(20, Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<int32_t>::Global(y3),
                             Operand<int32_t>::Global(zero), {}, o.r));
    EXPECT_EQ(o.r.At(0), Point3::Origin);

    const PreciseTimeValue ticks(160);
    const float half = 0.5f;
    // The time counts by its ticks: 160 * 0.5 = 80.
    ASSERT_TRUE(VectorNumber(35, Operand<Point3>::Global(x), Operand<float>::Global(one),
                             Operand<PreciseTimeValue>::Global(ticks), Operand<float>::Global(half), {}, o.r));
    EXPECT_EQ(o.r.At(0), Point3(80.0f, 0.0f, 0.0f));
    // Code 22 is accepted with an integer above but refused with a time.
    EXPECT_FALSE(VectorNumber(22, Operand<Point3>::Global(x), Operand<float>::Global(one),
                              Operand<PreciseTimeValue>::Global(ticks), Operand<float>::Global(half), {}, o.r));
}

TEST(FunctionTwoOperands, VectorWithVectorTable) {
    struct Case {
        int code;
        Point3 x;
        float f1;
        Point3 y;
        float f2;
        Point3 expected;
    };
    const Point3 e(0, 0, 0);
    // Code 18 reflects x at the plane whose normal is y. The normal is normalised first, so its
    // length 5 has no effect: (1, -1, 0) becomes (1, 1, 0). Code 38 removes from y its part along
    // x, (1, 1, 0) - (1, 0, 0) = (0, 1, 0); a zero x has no direction, so the scaled y is left
    // whole.
    const Case cases[] = {
        {2, {1, 2, 3}, 2.0f, {1, 1, 1}, 1.0f, {3, 5, 7}},
        {6, {2, 0, 0}, 1.0f, {0, 2, 0}, 1.0f, {1, 1, 0}},
        {18, {1, -1, 0}, 1.0f, {0, 5, 0}, 3.0f, {1, 1, 0}},   // f2 not read
        {18, {1, -1, 0}, 1.0f, e, 1.0f, {1, -1, 0}},          // zero normal
        {27, {4, 0, 0}, 0.25f, {0, 4, 0}, 9.0f, {1, 3, 0}},   // t = f1, f2 not read
        {38, {1, 0, 0}, 1.0f, {1, 1, 0}, 1.0f, {0, 1, 0}},
        {38, e, 1.0f, {1, 1, 0}, 2.0f, {2, 2, 0}},
        {48, {1, 2, 3}, 1.0f, {4, 5, 6}, 1.0f, {4, 10, 18}},
        {52, {1, 2, 3}, 1.0f, {4, 5, 6}, 1.0f, {-3, -3, -3}},
        {55, {1, 0, 0}, 1.0f, {0, 1, 0}, 1.0f, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<Point3> xs = {c.x, c.x};
        Out<Point3> o(2);
        ASSERT_TRUE(VectorVector(c.code, Per(xs), Operand<float>::Global(c.f1), Operand<Point3>::Global(c.y),
                                 Operand<float>::Global(c.f2), {}, o.r));
        EXPECT_EQ(o.r.At(1), c.expected) << "code " << c.code;
    }

    struct RealCase {
        int code;
        Point3 x, y;
        float expected;
    };
    // Code 5 is the angle between the vectors, in radians and independent of their lengths, and 0
    // when one of them is zero. Code 19 is the distance, here sqrt(3 * 3 + 4 * 4) = 5, and code 47
    // the dot product, 4 + 10 + 18 = 32.
    const RealCase realCases[] = {
        {5, {1, 0, 0}, {0, 2, 0}, 1.5707964f}, {5, {1, 0, 0}, {2, 0, 0}, 0.0f},
        {5, {1, 0, 0}, {-3, 0, 0}, kPi},       {5, e, {1, 1, 1}, 0.0f},
        {5, {0.1f, 0.2f, 0.3f}, {0.3f, 0.6f, 0.9f}, 0.0f},  // rounding past 1 must not give NaN
        {19, {1, 0, 0}, {4, 4, 0}, 5.0f},      {47, {1, 2, 3}, {4, 5, 6}, 32.0f},
    };
    const float one = 1.0f;
    for (const auto& c : realCases) {
        Out<float> o(1);
        ASSERT_TRUE(VectorVectorToReal(c.code, Operand<Point3>::Global(c.x), Operand<float>::Global(one),
                                       Operand<Point3>::Global(c.y), Operand<float>::Global(one), {}, o.r));
        // An absolute tolerance is needed because some expected values are 0, where a comparison
        // in units of the last place would allow almost no error.
        EXPECT_NEAR(o.r.At(0), c.expected, 1e-6f) << "code " << c.code;
    }
    Out<Point3> o(1);
    // Dividing a vector by a vector is not offered, so code 20 is refused here although
    // VectorNumber accepts it.
    EXPECT_FALSE(VectorVector(20, Operand<Point3>::Global(e), Operand<float>::Global(one), Operand<Point3>::Global(e),
                              Operand<float>::Global(one), {}, o.r));
}

TEST(FunctionTwoOperands, VectorWithVectorAtFactorOneMatchesTheGeneralLoopBitForBit) {
    // Two per-particle vectors with constant factors take a loop compiled for
    // the factor; at factor 1 it leaves the multiply out. Its results must be
    // those of the loop that reads the factors per particle, also for -0,
    // infinities, subnormals, huge values and quiet NaNs.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The pairs are chosen for their sums and products: inf with -inf produces a NaN, 3e38 + 3e38
    // overflows, and the signed zeros reveal an added or dropped operation that changes only the
    // sign.
    const std::vector<Point3> xs = {{1, 2, 3}, {-0.0f, 0.0f, -0.0f}, {inf, -inf, 1}, {tiny, -tiny, 3e38f},
                                    {nan, 1, 2}, {0.1f, 0.2f, 0.3f}};
    const std::vector<Point3> ys = {{4, 5, 6}, {-0.0f, -0.0f, 0.0f}, {1, inf, -inf}, {tiny, tiny, 3e38f},
                                    {1, nan, 2}, {0.3f, 0.2f, 0.1f}};
    const float one = 1.0f;
    // These are the eight codes the table above shows VectorVector accepting. A new code with a
    // fast loop of its own belongs in this list too.
    for (int code : {2, 6, 18, 27, 38, 48, 52, 55})
        for (float f2 : {1.0f, 160.0f}) {
            Out<Point3> fast(xs.size()), general(xs.size());
            // Global factors select the loop under test. The second call passes the same numbers
            // once per particle, which forces the general loop.
            ASSERT_TRUE(VectorVector(code, Per(xs), Operand<float>::Global(one), Per(ys), Operand<float>::Global(f2),
                                     {}, fast.r));
            const std::vector<float> ones(xs.size(), 1.0f), f2s(xs.size(), f2);
            ASSERT_TRUE(VectorVector(code, Per(xs), Per(ones), Per(ys), Per(f2s), {}, general.r));
            // Bytes are compared rather than values, because NaN is not equal to itself and -0
            // equals 0; a value comparison would reject the one and miss the other.
            for (size_t i = 0; i < xs.size(); ++i)
                EXPECT_EQ(std::memcmp(&fast.r.At(i), &general.r.At(i), sizeof(Point3)), 0)
                    << "code " << code << " f2 " << f2 << " particle " << i;
        }
}

TEST(FunctionTwoOperands, ComponentWiseVectorSumsMatchTheGeneralLoopAtEveryLengthAndWhenWrittenInPlace) {
    // Sums, differences, means and products of two per-particle vectors with
    // constant factors run over the components as one flat array, four at a
    // time, then the rest one by one. Every count must give the per-vector
    // loop's bits: counts whose 3n components leave 0-3 for the tail, one
    // count above the parallel grain, and a result written over its first
    // operand (which must not take the flat path's order of reads).
    auto vectorAt = [](size_t i, float k) {
        return Point3(float(i % 101) * k - 7.5f, float(i % 37) * 0.25f + k, 1e-3f * float(i % 13) - k);
    };
    // The component counts are 3, 6, 9, 12, 15, 21, 33 and 120000, which leave 3, 2, 1, 0, 3, 1, 1
    // and 0 after groups of four.
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{11}, size_t{40000}})
        for (int code : {2, 6, 48, 52})
            for (auto [f1, f2] : {std::pair{1.0f, 1.0f}, std::pair{1.0f, 160.0f}, std::pair{-0.5f, 3.0f}}) {
                std::vector<Point3> xs(n), ys(n);
                for (size_t i = 0; i < n; ++i) xs[i] = vectorAt(i, 1.0f), ys[i] = vectorAt(i * 7 + 3, 0.01f);
                Out<Point3> fast(n), general(n);
                // Constant factors and separate storage for the result: the case the flat loop is
                // meant for.
                ASSERT_TRUE(VectorVector(code, Per(xs), Operand<float>::Global(f1), Per(ys),
                                         Operand<float>::Global(f2), {}, fast.r));
                const std::vector<float> f1s(n, f1), f2s(n, f2);
                ASSERT_TRUE(VectorVector(code, Per(xs), Per(f1s), Per(ys), Per(f2s), {}, general.r));
                // ASSERT rather than EXPECT, so the first mismatch ends the test instead of
                // repeating the message through the remaining combinations.
                ASSERT_EQ(std::memcmp(fast.r.values.data(), general.r.values.data(), n * sizeof(Point3)), 0)
                    << "code " << code << " n " << n << " factors " << f1 << ", " << f2;
                // In place: the result replaces the first operand.
                std::vector<Point3> inPlace = xs;
                // A bare Result is used because Out would allocate storage of its own, and here
                // the values have to be the operand's own elements.
                Result<Point3> over;
                over.values = std::span<Point3>(inPlace);
                ASSERT_TRUE(VectorVector(code, Per(inPlace), Operand<float>::Global(f1), Per(ys),
                                         Operand<float>::Global(f2), {}, over));
                ASSERT_EQ(std::memcmp(inPlace.data(), general.r.values.data(), n * sizeof(Point3)), 0)
                    << "in place, code " << code << " n " << n;
            }
}

// The first factor scales the vector and the second one scales the rotation angle, so only the
// first can change the length.
TEST(FunctionTwoOperands, VectorRotatedByQuaternionKeepsItsLength) {
    const Point3 x(2.0f, 0.0f, 0.0f);
    const Quat q90(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    const float one = 1.0f, two = 2.0f;
    Out<Point3> o(1);
    // A quarter turn about Z takes +X to +Y: (2, 0, 0) becomes (0, 2, 0).
    VectorQuat(Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<Quat>::Global(q90),
               Operand<float>::Global(one), {}, o.r);
    EXPECT_TRUE(o.r.At(0).Equals(Point3(0.0f, 2.0f, 0.0f), 1e-5f)) << o.r.At(0).x << " " << o.r.At(0).y;
    // A second factor of 2 doubles the turn to 180 degrees and gives (-2, 0, 0), still of length
    // 2.
    VectorQuat(Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<Quat>::Global(q90),
               Operand<float>::Global(two), {}, o.r);
    EXPECT_TRUE(o.r.At(0).Equals(Point3(-2.0f, 0.0f, 0.0f), 1e-5f));
    // A default Quat is the identity. No power of it turns anything, which leaves just the first
    // factor: 2 * 2 = 4.
    const Quat id;
    VectorQuat(Operand<Point3>::Global(x), Operand<float>::Global(two), Operand<Quat>::Global(id),
               Operand<float>::Global(two), {}, o.r);
    EXPECT_TRUE(o.r.At(0).Equals(Point3(4.0f, 0.0f, 0.0f), 1e-6f));
}

TEST(FunctionTwoOperands, VectorMatrixQuaternionAndMatrixPairs) {
    Matrix3 m(true);
    m.SetTrans(Point3(10.0f, 0.0f, 0.0f));
    const Point3 x(1.0f, 2.0f, 3.0f);
    const float one = 1.0f;
    Out<Point3> ov(1);
    // Code 10 transforms x as a point, so the translation is added: 1 + 10 = 11. Code 56, below,
    // leaves the translation out, and x comes back unchanged.
    ASSERT_TRUE(VectorMatrix(10, Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<Matrix3>::Global(m),
                             {}, ov.r));
    EXPECT_EQ(ov.r.At(0), Point3(11.0f, 2.0f, 3.0f));
    ASSERT_TRUE(VectorMatrix(56, Operand<Point3>::Global(x), Operand<float>::Global(one), Operand<Matrix3>::Global(m),
                             {}, ov.r));
    EXPECT_EQ(ov.r.At(0), x);

    const Quat q90(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    const float two = 2.0f, zero = 0.0f, three = 3.0f;
    Out<Quat> oq(1);
    // The number acts as an exponent: code 35 raises the quaternion to 1 * 2 = 2, which is 180
    // degrees, and code 20 divides the exponent by 2, which gives 45 degrees.
    ASSERT_TRUE(QuatNumber(35, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<float>::Global(two),
                           Operand<float>::Global(one), {}, oq.r));
    EXPECT_TRUE(oq.r.At(0).Equals(Quat(0.0f, 0.0f, 1.0f, 0.0f), 1e-6f));
    ASSERT_TRUE(QuatNumber(20, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<float>::Global(two),
                           Operand<float>::Global(one), {}, oq.r));
    EXPECT_TRUE(oq.r.At(0).Equals(Quat(0.0f, 0.0f, 0.38268343f, 0.92387956f), 1e-6f));
    // Integer Y 3 with a zero second factor divides by zero: the identity.
    const int32_t i3 = 3, i0 = 0;
    ASSERT_TRUE(QuatNumber(20, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<int32_t>::Global(i3),
                           Operand<int32_t>::Global(i0), {}, oq.r));
    EXPECT_EQ(oq.r.At(0), Quat(0, 0, 0, 1));
    // The first factor enters the exponent: f1 = 2, y = 3 gives X^6.
    ASSERT_TRUE(QuatNumber(35, Operand<Quat>::Global(q90), Operand<float>::Global(two), Operand<float>::Global(three),
                           Operand<float>::Global(one), {}, oq.r));
    EXPECT_TRUE(oq.r.At(0).Equals(QuatPower(q90, 6.0f), 1e-6f));
    const PreciseTimeValue twoTicks(2);
    // A time works as an exponent through its ticks, so 2 ticks double the angle.
    ASSERT_TRUE(QuatNumber(35, Operand<Quat>::Global(q90), Operand<float>::Global(one),
                           Operand<PreciseTimeValue>::Global(twoTicks), Operand<float>::Global(one), {}, oq.r));
    EXPECT_TRUE(oq.r.At(0).Equals(QuatPower(q90, 2.0f), 1e-6f));
    EXPECT_FALSE(QuatNumber(2, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<float>::Global(zero),
                            Operand<float>::Global(one), {}, oq.r));

    const Quat id;
    // The first factor is the weight of X: 0 gives Y and 1 gives X, both exactly. The second
    // factor, 3, has no influence.
    ASSERT_TRUE(QuatQuat(27, Operand<Quat>::Global(q90), Operand<float>::Global(zero), Operand<Quat>::Global(id),
                         Operand<float>::Global(three), {}, oq.r));
    EXPECT_EQ(oq.r.At(0), id);
    ASSERT_TRUE(QuatQuat(27, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<Quat>::Global(id),
                         Operand<float>::Global(three), {}, oq.r));
    EXPECT_EQ(oq.r.At(0), q90);
    ASSERT_TRUE(QuatQuat(2, Operand<Quat>::Global(q90), Operand<float>::Global(one), Operand<Quat>::Global(q90),
                         Operand<float>::Global(one), {}, oq.r));
    EXPECT_EQ(oq.r.At(0), q90 + q90);

    Matrix3 a(true), b(true);
    a.SetTrans(Point3(1.0f, 0.0f, 0.0f));
    b.SetTrans(Point3(0.0f, 2.0f, 0.0f));
    Out<Matrix3> om(1);
    // The product of two translations adds them up: (1, 0, 0) and (0, 2, 0) give (1, 2, 0). The
    // factor of 2 leaves no trace in the result.
    ASSERT_TRUE(MatrixMatrix(11, Operand<Matrix3>::Global(a), Operand<float>::Global(two), Operand<Matrix3>::Global(b),
                             {}, om.r));
    EXPECT_EQ(om.r.At(0).GetTrans(), Point3(1.0f, 2.0f, 0.0f));
    EXPECT_FALSE(MatrixMatrix(2, Operand<Matrix3>::Global(a), Operand<float>::Global(one), Operand<Matrix3>::Global(b),
                              {}, om.r));
}

// In InterpolateAffine t is the weight of the first matrix, so t = 1 gives the first argument and
// t = 0 the second.
TEST(FunctionTwoOperands, MatrixInterpolation) {
    // Translation halfway between the identity and a shift by (10, 0, 0).
    Matrix3 id(true), shift(true);
    shift.SetTrans(Point3(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(InterpolateAffine(id, shift, 0.5f).GetTrans().Equals(Point3(5.0f, 0.0f, 0.0f), 1e-5f));

    // The ends reproduce Y and X, a mirrored matrix included.
    Matrix3 rot(true);
    Quat(0.0f, 0.0f, 0.70710677f, 0.70710677f).MakeMatrix(rot, false);
    // Three negative scales make the determinant negative, so no rotation alone can represent this
    // matrix; the decomposition has to carry the mirroring, and the unequal scale, through to the
    // result.
    const Matrix3 mirrored = rot * ScaleMatrix(Point3(-1.0f, -2.0f, -1.0f));
    EXPECT_TRUE(InterpolateAffine(mirrored, shift, 0.0f).Equals(shift, 1e-5f));
    EXPECT_TRUE(InterpolateAffine(mirrored, shift, 1.0f).Equals(mirrored, 1e-5f));

    // 170 and 190 degrees about Z decompose into rotations of opposite
    // hemispheres; halfway between them is the half turn, not the identity.
    Matrix3 r170(true), r190(true), r180(true);
    // The half angles are 85 and 95 degrees, so the two w values have opposite signs. A blend that
    // flipped one quaternion, or a decomposition that mixed up the signs, would show up as a wrong
    // half-way matrix.
    QFromAngAxis(170.0f * kPi / 180.0f, Point3(0, 0, 1)).MakeMatrix(r170, false);
    QFromAngAxis(190.0f * kPi / 180.0f, Point3(0, 0, 1)).MakeMatrix(r190, false);
    QFromAngAxis(kPi, Point3(0, 0, 1)).MakeMatrix(r180, false);
    EXPECT_TRUE(InterpolateAffine(r170, r190, 0.5f).Equals(r180, 1e-4f));

    // Interpolating a rotation with itself gives it back at every t.
    for (float t : {0.25f, 0.5f, 0.75f}) EXPECT_TRUE(InterpolateAffine(rot, rot, t).Equals(rot, 1e-5f)) << t;
    // Halfway between the identity and a quarter turn is an eighth turn.
    const Matrix3 half = InterpolateAffine(rot, id, 0.5f);
    Matrix3 eighth(true);
    Quat(0.0f, 0.0f, 0.38268343f, 0.92387956f).MakeMatrix(eighth, false);
    EXPECT_TRUE(half.Equals(eighth, 1e-5f));
}

// The post factor works on a finished result in place, so a second call acts on what the first one
// left.
TEST(FunctionPostFactor, ScalesResultsByType) {
    // Integer Square times an integer post factor 3, per particle with a filter.
    const bool pass[] = {true, false};
    Out<int32_t> oi(2, 5);
    const int32_t three = 3;
    // The preset 5 serves as the result to scale: particle 0 passes and becomes 15, and particle 1
    // keeps its 5.
    ApplyPostFactor(oi.r, Operand<int32_t>::Global(three), Filter{pass});
    EXPECT_EQ(oi.Values(), (std::vector<int32_t>{15, 5}));
    // A global result with a global factor stays global.
    Out<float> of(2);
    of.r.SetGlobal(4.0f);
    const float half = 0.5f;
    // Both sides are global, so just the single value changes: 4 * 0.5 = 2.
    ApplyPostFactor(of.r, Operand<float>::Global(half), {});
    EXPECT_TRUE(of.r.global);
    EXPECT_EQ(of.r.At(1), 2.0f);
    // A per-particle factor (animated, sampled at sync times) spreads it.
    const std::vector<float> perParticle = {1.0f, 3.0f};
    // This continues from the 2 left by the previous call: 2 * 1 and 2 * 3 are written per
    // particle and the global flag is cleared. Without clearing it, At would go on returning the
    // global value.
    ApplyPostFactor(of.r, Per(perParticle), {});
    EXPECT_FALSE(of.r.global);
    EXPECT_EQ(of.Values(), (std::vector<float>{2.0f, 6.0f}));
    // Post factor 0.5 on a quaternion gives the half rotation.
    Out<Quat> oq(1);
    oq.r.SetGlobal(Quat(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    // For a quaternion the factor scales the angle instead of the components: 90 degrees become
    // 45.
    ApplyPostFactor(oq.r, Operand<float>::Global(half), {});
    EXPECT_TRUE(oq.r.At(0).Equals(Quat(0.0f, 0.0f, 0.38268343f, 0.92387956f), 1e-6f));
}

// With a group array each particle receives the aggregate of its own group; with a null pointer
// there is one global value over the whole container.
TEST(FunctionAggregates, GroupsAndWholeContainer) {
    const std::vector<int32_t> groups = {1, 2, 1, 2, 3};
    const std::vector<int32_t> xs = {1, 2, 3, 4, 5};
    const int32_t one = 1;
    {
        Out<int32_t> o(5);
        // Code 61 sums: group 1 holds 1 + 3 = 4, group 2 holds 2 + 4 = 6 and group 3 just 5. Code
        // 32, next, is the maximum over the same groups.
        ASSERT_TRUE(AggregateInt(61, Per(xs), Operand<int32_t>::Global(one), {}, groups.data(), o.r));
        EXPECT_EQ(o.Values(), (std::vector<int32_t>{4, 6, 4, 6, 5}));
        ASSERT_TRUE(AggregateInt(32, Per(xs), Operand<int32_t>::Global(one), {}, groups.data(), o.r));
        EXPECT_EQ(o.Values(), (std::vector<int32_t>{3, 4, 3, 4, 5}));
        // This call comes last on this result because a null group pointer sets the global flag.
        // The minimum over all five values is 1.
        ASSERT_TRUE(AggregateInt(34, Per(xs), Operand<int32_t>::Global(one), {}, nullptr, o.r));
        EXPECT_TRUE(o.r.global);
        EXPECT_EQ(o.r.globalValue, 1);
    }
    {
        Out<float> o(5);
        ASSERT_TRUE(AggregateIntToReal(7, Per(xs), Operand<int32_t>::Global(one), {}, groups.data(), o.r));
        EXPECT_EQ(o.Values(), (std::vector<float>{2.0f, 3.0f, 2.0f, 3.0f, 5.0f}));
    }
    // Booleans in groups 7, 7, -1: negative IDs are ordinary groups.
    const bool bs[] = {true, true, false};
    const int32_t bg[] = {7, 7, -1};
    Out<int32_t> oc(3);
    // Code 23 counts the false values: none in group 7 and one in group -1.
    ASSERT_TRUE(AggregateCount(23, Operand<bool>{bs, 1}, {}, bg, oc.r));
    EXPECT_EQ(oc.Values(), (std::vector<int32_t>{0, 0, 1}));
    Out<bool> oa(3);
    // Code 4 is true when all values of the group are true.
    ASSERT_TRUE(AggregateBool(4, Operand<bool>{bs, 1}, {}, bg, oa.r));
    EXPECT_EQ(oa.Values(), (std::vector<bool>{true, true, false}));
}

TEST(FunctionAggregates, MeansAndWideSums) {
    // Geometric mean of a whole list. The root is taken of the magnitude of the product and the
    // product's sign is put back: -2 and 8 give -sqrt(16) = -4, while -2 and -8 give +4. A single
    // zero makes the result 0.
    auto gm = [](std::vector<float> v) {
        const float one = 1.0f;
        Out<float> o(v.size());
        EXPECT_TRUE(AggregateReal(25, Per(v), Operand<float>::Global(one), {}, nullptr, o.r));
        return o.r.At(0);
    };
    EXPECT_FLOAT_EQ(gm({-2, -8}), 4.0f);
    EXPECT_FLOAT_EQ(gm({-2, 8}), -4.0f);
    EXPECT_FLOAT_EQ(gm({2, 0, 5}), 0.0f);
    EXPECT_FLOAT_EQ(gm({2, 3}), 2.4494898f);

    const int32_t one = 1;
    const std::vector<int32_t> small = {1, 2};
    Out<float> o(2);
    // The average of integers is real, 3 / 2 = 1.5, with no integer division on the way.
    ASSERT_TRUE(AggregateIntToReal(7, Per(small), Operand<int32_t>::Global(one), {}, nullptr, o.r));
    EXPECT_FLOAT_EQ(o.r.At(0), 1.5f);
    // The average of large integers is summed in 64 bits, not wrapped.
    const std::vector<int32_t> big = {INT_MAX, INT_MAX, INT_MAX};
    Out<float> ob(3);
    ASSERT_TRUE(AggregateIntToReal(7, Per(big), Operand<int32_t>::Global(one), {}, nullptr, ob.r));
    EXPECT_FLOAT_EQ(ob.r.At(0), 2147483647.0f);

    // Real maximum: a NaN does not stick.
    const std::vector<float> withNan = {1.0f, NAN, 0.5f};
    const float fone = 1.0f;
    Out<float> om(3);
    // With the running maximum as the first operand of the pairwise rule, 1 meets NaN and becomes
    // NaN, then NaN meets 0.5 and becomes 0.5. The 1 before the NaN is therefore lost.
    ASSERT_TRUE(AggregateReal(32, Per(withNan), Operand<float>::Global(fone), {}, nullptr, om.r));
    EXPECT_FLOAT_EQ(om.r.At(0), 0.5f);
    // Code 4 is a Boolean aggregate, so the real kernel refuses it.
    EXPECT_FALSE(AggregateReal(4, Per(withNan), Operand<float>::Global(fone), {}, nullptr, om.r));
}

// With nothing to aggregate the kernels still write a global value, which these checks read
// through At. The value depends on the code and on the type.
TEST(FunctionAggregates, FilterRejectingEveryParticleGivesTheEmptyValues) {
    const bool none[] = {false, false};
    const Filter filter{none};
    const std::vector<int32_t> xi = {4, 5};
    const std::vector<float> xr = {4.0f, 5.0f};
    const std::vector<PreciseTimeValue> xt = {PreciseTimeValue(4), PreciseTimeValue(5)};
    const std::vector<Point3> xv = {Point3(1, 1, 1), Point3(2, 2, 2)};
    const bool bs[] = {false, true};
    const int32_t one = 1;
    const float fone = 1.0f;

    Out<bool> ob(2);
    // Over no values "all" is true and "any" (code 42) is false, the starting values of the two
    // operations.
    AggregateBool(4, Operand<bool>{bs, 1}, filter, nullptr, ob.r);
    EXPECT_TRUE(ob.r.At(0));
    AggregateBool(42, Operand<bool>{bs, 1}, filter, nullptr, ob.r);
    EXPECT_FALSE(ob.r.At(0));
    Out<int32_t> oi(2);
    AggregateCount(54, Operand<bool>{bs, 1}, filter, nullptr, oi.r);
    EXPECT_EQ(oi.r.At(0), 0);
    // Integer maximum and minimum return the value they start from, INT_MIN and INT_MAX, so a
    // caller can receive these limits as a result.
    AggregateInt(32, Per(xi), Operand<int32_t>::Global(one), filter, nullptr, oi.r);
    EXPECT_EQ(oi.r.At(0), INT_MIN);
    AggregateInt(34, Per(xi), Operand<int32_t>::Global(one), filter, nullptr, oi.r);
    EXPECT_EQ(oi.r.At(0), INT_MAX);
    AggregateInt(61, Per(xi), Operand<int32_t>::Global(one), filter, nullptr, oi.r);
    EXPECT_EQ(oi.r.At(0), 0);
    Out<float> of(2);
    // Unlike the integer kernel, the real one gives 0 for maximum and minimum too, and not a limit
    // of the type.
    for (int code : {7, 25, 32, 34, 61}) {
        // Cleared for each code, so that the flag set by the previous call does not carry over
        // into this one.
        of.r.global = false;
        AggregateReal(code, Per(xr), Operand<float>::Global(fone), filter, nullptr, of.r);
        EXPECT_EQ(of.r.At(0), 0.0f) << code;
    }
    Out<PreciseTimeValue> ot(2);
    AggregateTime(7, Per(xt), Operand<float>::Global(fone), filter, nullptr, ot.r);
    EXPECT_TRUE(ot.r.At(0) == 0.0);
    // Time maximum and minimum follow the integer convention, with the int limits stored as time
    // values.
    AggregateTime(32, Per(xt), Operand<float>::Global(fone), filter, nullptr, ot.r);
    EXPECT_TRUE(ot.r.At(0) == double(INT_MIN));
    AggregateTime(34, Per(xt), Operand<float>::Global(fone), filter, nullptr, ot.r);
    EXPECT_TRUE(ot.r.At(0) == double(INT_MAX));
    Out<Point3> ov(2);
    AggregateVector(7, Per(xv), Operand<float>::Global(fone), filter, nullptr, ov.r);
    EXPECT_EQ(ov.r.At(0), Point3::Origin);
}

// A global operand gives the same aggregate as the same values per particle,
// once a filter or a group restriction is in play.
TEST(FunctionAggregates, GlobalOperandHonoursFilterAndGroups) {
    bool pass[10] = {true, false, true, false, true, false, true, false, false, false};
    const int32_t three = 3, one = 1;
    const std::vector<int32_t> perParticle(10, 3);
    Out<int32_t> g(10), p(10);
    // Four particles pass (0, 2, 4 and 6), so the sum is 4 * 3 = 12. Multiplying by the full count
    // of 10 would ignore the filter and give 30.
    ASSERT_TRUE(AggregateInt(61, Operand<int32_t>::Global(three), Operand<int32_t>::Global(one), Filter{pass}, nullptr,
                             g.r));
    ASSERT_TRUE(AggregateInt(61, Per(perParticle), Operand<int32_t>::Global(one), Filter{pass}, nullptr, p.r));
    EXPECT_EQ(g.r.At(0), 12);
    EXPECT_EQ(p.r.At(0), 12);
    // Without a filter the global shortcut is n times X.
    Out<int32_t> all(10);
    ASSERT_TRUE(AggregateInt(61, Operand<int32_t>::Global(three), Operand<int32_t>::Global(one), {}, nullptr, all.r));
    EXPECT_EQ(all.r.At(0), 30);

    const bool t = true;
    Out<int32_t> count(10);
    ASSERT_TRUE(AggregateCount(54, Operand<bool>::Global(t), Filter{pass}, nullptr, count.r));
    EXPECT_EQ(count.r.At(0), 4);
    const int32_t grp[10] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
    Out<int32_t> grouped(10, -7);
    // Passing members are 0 and 2 in group 0 and 4 and 6 in group 1, so those four particles
    // receive 2. No member of group 2 passes, and rejected particles keep -7 even when their group
    // has a count.
    ASSERT_TRUE(AggregateCount(54, Operand<bool>::Global(t), Filter{pass}, grp, grouped.r));
    EXPECT_EQ(grouped.Values(), (std::vector<int32_t>{2, -7, 2, -7, 2, -7, 2, -7, -7, -7}));
}
