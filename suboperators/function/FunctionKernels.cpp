// The Function's operations over whole channels. Every public kernel
// switches on its function code once and hands one lambda per code to Fill,
// which either computes a single global value (all inputs global) or runs
// one loop over the particles, so the code is never tested inside a loop.
#include "suboperators/function/FunctionKernels.h"

#include "host/base/ParallelFor.h"
#include "host/math/AffineParts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>

namespace SubOperators::FunctionKernels {

namespace {

// One global value when every input is global, else one pass over the
// particles that pass the filter; each particle's value depends on its own
// operands only, so large containers split the pass over the worker threads.
template <class T, class G>
void Fill(Result<T>& out, Filter filter, bool global, G&& valueAt) {
    // With all inputs global the value is computed once, at index 0, and the filter is not
    // consulted: there is nothing per particle to skip.
    if (global) {
        out.SetGlobal(valueAt(size_t{0}));
        return;
    }
    // This path writes out.values only and leaves out.global as it was, so a caller must hand in a
    // result that is already marked per-particle.
    T* dst = out.values.data();
    if (filter.pass == nullptr) {
        zava::ParallelFor(out.values.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) dst[i] = valueAt(i);
        });
    } else {
        // Particles that fail the filter are not written, so they keep whatever out.values held
        // before. The pass array needs at least as many entries as out.values, because i runs over
        // the whole container.
        const bool* pass = filter.pass;
        zava::ParallelFor(out.values.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                if (pass[i]) dst[i] = valueAt(i);
        });
    }
}

// Callers pass only the operands their formula reads. An operand that is left out cannot force the
// per-particle loop, which is why several kernels test fewer operands than they receive.
template <class... Ops>
bool AllGlobal(const Ops&... ops) {
    return (ops.IsGlobal() && ...);
}

constexpr float kThird = 0.33333334f;  // 1/3 rounded to single precision

// Zero, negative numbers and NaN all fail x > 0 and give 0 instead of an infinity or NaN. An input
// of 8 gives ln 8 / ln 2, about 3.
float GuardedLog2(float x) { return x > 0.0f ? std::log(x) / std::log(2.0f) : 0.0f; }
// The test is on the tangent, not on x. An angle of 0 gives exactly 0, but the float nearest pi
// has a tangent of about 8.7e-8 in size, so its result is about 1.1e7 in size and not 0.
float GuardedCot(float x) {
    const float t = std::tan(x);
    return t == 0.0f ? 0.0f : 1.0f / t;
}
// std::pow returns NaN for a negative base with a fractional exponent, so the sign is taken out
// first and put back afterwards: -8 becomes -pow(8, 1/3), about -2. NaN fails both tests and gives
// 0.
float CubicRoot(float x) {
    if (x > 0.0f) return std::pow(x, kThird);
    if (x < 0.0f) return -std::pow(-x, kThird);
    return 0.0f;
}
float GuardedSqrt(float x) { return x > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(x))) : 0.0f; }
// Keeps arguments of asin and acos inside their domain when rounding or a large factor pushes them
// past 1. NaN fails both comparisons and passes through unchanged.
float Clamp1(float x) { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); }

// The two overloads let NumToReal be written once for Integer and Real operands. An Integer beyond
// 2^24 may be rounded here: 16777217 becomes 16777216.
float ToReal(int32_t v) { return static_cast<float>(v); }
float ToReal(float v) { return v; }

// x' = X * f in the operand's own arithmetic.
int32_t Scale(int32_t x, int32_t f) { return WrapMul(x, f); }
float Scale(float x, float f) { return x * f; }

// The scaled second operand of a Vector or Quaternion X as one real number.
float ScaledNumber(int32_t y, int32_t f) { return static_cast<float>(WrapMul(y, f)); }
float ScaledNumber(float y, float f) { return y * f; }
// The multiplication is done in the time type and only the product is narrowed to float.
float ScaledNumber(const PreciseTimeValue& y, float f) { return static_cast<float>(y * f); }

}  // namespace

// ---- scalar arithmetic ----

int32_t WrapAdd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, while unsigned arithmetic works modulo 2^32. Going
    // through uint32_t makes INT32_MAX + 1 come out as INT32_MIN on every build.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// INT32_MIN has no positive counterpart and comes back as itself, still negative. Code that needs
// a true magnitude must test for that case, as PowerOf does.
int32_t WrapAbs(int32_t a) { return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a; }

// The quotient is truncated toward zero, so -7 / 2 gives -3. A zero divisor yields 0 by rule,
// where the plain operator would be undefined.
int32_t IntDiv(int32_t x, int32_t y) {
    if (y == 0) return 0;
    if (y == -1) return WrapSub(0, x);  // INT_MIN / -1 wraps to INT_MIN
    return x / y;
}

// The remainder takes the sign of x, so -7 and 3 give -1, in step with the truncation in IntDiv. A
// divisor of -1 divides everything exactly, and answering 0 early also avoids INT32_MIN % -1,
// which is undefined.
int32_t IntRem(int32_t x, int32_t y) {
    if (y == 0 || y == -1) return 0;
    return x % y;
}

// NaN has to be tested first: it fails both range comparisons and would reach the cast, which is
// undefined for it. The bounds are the first values whose truncation leaves the int range, so
// 2147483647.9 still gives INT32_MAX through the cast, and -2147483648.5 gives INT32_MIN.
int32_t SaturateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Raises by repeated squaring, with one step per bit of the exponent. For 2 to the 5th, k = 5
// makes r = 2, k = 2 leaves r alone while b is 4, and k = 1 multiplies by b = 16 to give 32. An
// exponent of 0 gives 1, even for a base of 0.
float PowInt(float b, int32_t n) {
    float r = 1.0f;
    // The magnitude is formed in unsigned arithmetic so that INT32_MIN becomes 2^31 without
    // overflow.
    uint32_t k = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    for (;;) {
        if (k & 1u) r *= b;
        // Leaving before the last squaring keeps b from overflowing to a value that is not needed.
        if (k < 2u) break;
        k /= 2u;
        b *= b;
    }
    // The reciprocal is taken once at the end, so a negative exponent whose positive power
    // overflows to infinity gives 0.
    return n < 0 ? 1.0f / r : r;
}

// Scales the angle of a rotation by p while keeping its axis. The length of the vector part is the
// sine of the half angle a, and the result is rebuilt from the half angle a * p. A quarter turn
// about z, (0, 0, 0.707, 0.707), with p = 2 has a = pi/4 and k = 1 / 0.707, which gives (0, 0, 1,
// 0), a half turn.
Quat QuatPower(const Quat& q, float p) {
    // A power of 1 returns q bit for bit, so the default factor adds no rounding and does not
    // renormalise.
    if (p == 1.0f) return q;
    if (p == 0.0f) return Quat(0.0f, 0.0f, 0.0f, 1.0f);
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Without a vector part there is no axis to turn about, and the division by sd below would be
    // 0 / 0.
    if (s == 0.0f) return q;
    // Rounding can leave the length slightly above 1, and asin would then return NaN.
    const double sd = std::min(static_cast<double>(s), 1.0);
    const double a = std::asin(sd);
    const double k = std::sin(a * p) / sd;
    return Quat(static_cast<float>(q.x * k), static_cast<float>(q.y * k), static_cast<float>(q.z * k),
                static_cast<float>(std::cos(a * p)));
}

// ---- single operand ----

bool SingleIntToInt(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, Result<int32_t>& out) {
    // An unknown code returns false before Fill runs, so out stays untouched and the return value
    // tells whether the code has a meaning for this operand type. The other kernels that return
    // bool keep the same contract.
    const bool g = AllGlobal(x, f);
    auto n = [&](size_t i) { return WrapMul(x[i], f[i]); };
    switch (code) {
        case 0: Fill(out, filter, g, [&](size_t i) { return WrapAbs(n(i)); }); return true;
        // The product wraps at each step: 1291 cubed is 2151685171, which does not fit and comes
        // out as -2143282125.
        case 14: Fill(out, filter, g, [&](size_t i) { const int32_t v = n(i); return WrapMul(WrapMul(v, v), v); }); return true;
        // This code adds f instead of multiplying by it, so n is not used. For a single Integer or
        // Real the factor input carries an offset, and its neutral value is therefore 0, not 1.
        case 26: Fill(out, filter, g, [&](size_t i) { return WrapAdd(x[i], f[i]); }); return true;
        case 50: Fill(out, filter, g, [&](size_t i) { const int32_t v = n(i); return WrapMul(v, v); }); return true;
        // The two comparisons give 1 or 0 each, so -5 yields 0 - 1 = -1 and zero yields 0.
        case 58: Fill(out, filter, g, [&](size_t i) { const int32_t v = n(i); return int32_t((v > 0) - (v < 0)); }); return true;
        default: return false;
    }
}

bool SingleIntToReal(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, Result<float>& out) {
    const bool g = AllGlobal(x, f);
    auto n = [&](size_t i) { return WrapMul(x[i], f[i]); };
    // The product is formed in wrapping integer arithmetic first and only then converted, so a
    // product outside the int range wraps before the function sees it.
    auto r = [&](size_t i) { return static_cast<float>(n(i)); };
    switch (code) {
        // Whole exponents go through PowInt: -1 gives 0.5 by the final reciprocal, and 128
        // overflows single precision to infinity.
        case 8: Fill(out, filter, g, [&](size_t i) { return PowInt(2.0f, n(i)); }); return true;
        case 9: Fill(out, filter, g, [&](size_t i) { return GuardedLog2(r(i)); }); return true;
        case 12: Fill(out, filter, g, [&](size_t i) { return std::cos(r(i)); }); return true;
        case 13: Fill(out, filter, g, [&](size_t i) { return GuardedCot(r(i)); }); return true;
        case 15: Fill(out, filter, g, [&](size_t i) { return CubicRoot(r(i)); }); return true;
        case 16: Fill(out, filter, g, [&](size_t i) { return PowInt(10.0f, n(i)); }); return true;
        case 17: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v > 0.0f ? std::log10(v) : 0.0f; }); return true;
        // The test is on the scaled value, so a factor of 0 gives 0 just as an operand of 0 does.
        case 28: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v != 0.0f ? 1.0f / v : 0.0f; }); return true;
        case 36: Fill(out, filter, g, [&](size_t i) { return std::exp(r(i)); }); return true;
        case 37: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v > 0.0f ? std::log(v) : 0.0f; }); return true;
        case 49: Fill(out, filter, g, [&](size_t i) { return std::sin(r(i)); }); return true;
        case 51: Fill(out, filter, g, [&](size_t i) { return GuardedSqrt(r(i)); }); return true;
        case 53: Fill(out, filter, g, [&](size_t i) { return std::tan(r(i)); }); return true;
        case 59: Fill(out, filter, g, [&](size_t i) { return std::asin(Clamp1(r(i))); }); return true;
        case 60: Fill(out, filter, g, [&](size_t i) { return std::acos(Clamp1(r(i))); }); return true;
        case 62: Fill(out, filter, g, [&](size_t i) { return std::atan(r(i)); }); return true;
        default: return false;
    }
}

bool SingleReal(int code, Operand<float> x, Operand<float> f, Filter filter, Result<float>& out) {
    const bool g = AllGlobal(x, f);
    auto r = [&](size_t i) { return x[i] * f[i]; };
    switch (code) {
        case 0: Fill(out, filter, g, [&](size_t i) { return std::fabs(r(i)); }); return true;
        case 8: Fill(out, filter, g, [&](size_t i) { return std::pow(2.0f, r(i)); }); return true;
        case 9: Fill(out, filter, g, [&](size_t i) { return GuardedLog2(r(i)); }); return true;
        case 12: Fill(out, filter, g, [&](size_t i) { return std::cos(r(i)); }); return true;
        case 13: Fill(out, filter, g, [&](size_t i) { return GuardedCot(r(i)); }); return true;
        case 14: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v * v * v; }); return true;
        case 15: Fill(out, filter, g, [&](size_t i) { return CubicRoot(r(i)); }); return true;
        case 16: Fill(out, filter, g, [&](size_t i) { return std::pow(10.0f, r(i)); }); return true;
        case 17: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v > 0.0f ? std::log10(v) : 0.0f; }); return true;
        // As in SingleIntToInt, f is an offset here and is added to x.
        case 26: Fill(out, filter, g, [&](size_t i) { return x[i] + f[i]; }); return true;
        case 28: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v != 0.0f ? 1.0f / v : 0.0f; }); return true;
        case 36: Fill(out, filter, g, [&](size_t i) { return std::exp(r(i)); }); return true;
        case 37: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v > 0.0f ? std::log(v) : 0.0f; }); return true;
        case 49: Fill(out, filter, g, [&](size_t i) { return std::sin(r(i)); }); return true;
        case 50: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v * v; }); return true;
        case 51: Fill(out, filter, g, [&](size_t i) { return GuardedSqrt(r(i)); }); return true;
        case 53: Fill(out, filter, g, [&](size_t i) { return std::tan(r(i)); }); return true;
        // NaN fails both comparisons and counts as 0, as do both signed zeros.
        case 58: Fill(out, filter, g, [&](size_t i) { const float v = r(i); return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }); return true;
        case 59: Fill(out, filter, g, [&](size_t i) { return std::asin(Clamp1(r(i))); }); return true;
        case 60: Fill(out, filter, g, [&](size_t i) { return std::acos(Clamp1(r(i))); }); return true;
        case 62: Fill(out, filter, g, [&](size_t i) { return std::atan(r(i)); }); return true;
        default: return false;
    }
}

bool SingleBool(int code, Operand<bool> x, Filter filter, Result<bool>& out) {
    if (code != 40) return false;
    Fill(out, filter, x.IsGlobal(), [&](size_t i) { return !x[i]; });
    return true;
}

bool SingleTime(int code, Operand<PreciseTimeValue> x, Operand<float> f, Filter filter,
                Result<PreciseTimeValue>& out) {
    // Unlike the Integer and Real kernels, the same code 26 multiplies a Time by its factor
    // instead of adding an offset.
    if (code != 26) return false;
    Fill(out, filter, AllGlobal(x, f), [&](size_t i) { return x[i] * f[i]; });
    return true;
}

bool SingleVector(int code, Operand<Point3> x, Operand<float> f, Filter filter, Result<Point3>& out) {
    const bool g = AllGlobal(x, f);
    switch (code) {
        case 26: Fill(out, filter, g, [&](size_t i) { return x[i] * f[i]; }); return true;
        // Only x decides whether the result is global, because the factor is not read: scaling
        // would not change a direction except by its sign. Testing f as well would make an
        // animated per-particle factor force a needless loop.
        case 39: Fill(out, filter, x.IsGlobal(), [&](size_t i) { return FNormalize(x[i]); }); return true;
        case 58:
            Fill(out, filter, g, [&](size_t i) {
                const Point3 v = x[i] * f[i];
                // The sign is taken for each component on its own, so (-2, 0, 5) becomes (-1, 0,
                // 1).
                auto s = [](float c) { return c > 0.0f ? 1.0f : (c < 0.0f ? -1.0f : 0.0f); };
                return Point3(s(v.x), s(v.y), s(v.z));
            });
            return true;
        default: return false;
    }
}

bool SingleVectorLength(Operand<Point3> x, Operand<float> f, Filter filter, Result<float>& out) {
    // The factor multiplies the length, not the vector, so a negative factor gives a negative
    // result: a length of 5 with f = -2 gives -10, where scaling the vector first would give 10.
    Fill(out, filter, AllGlobal(x, f), [&](size_t i) { return f[i] * FLength(x[i]); });
    return true;
}

void SingleQuat(Operand<Quat> x, Operand<float> f, Filter filter, Result<Quat>& out) {
    // The factor scales the rotation angle through QuatPower before the rotation is reversed. It
    // does not multiply the four components.
    Fill(out, filter, AllGlobal(x, f), [&](size_t i) { return Inverse(QuatPower(x[i], f[i])); });
}

void SingleMatrix(Operand<Matrix3> x, Filter filter, Result<Matrix3>& out) {
    Fill(out, filter, x.IsGlobal(), [&](size_t i) { return Inverse(x[i]); });
}

// Turns a "particle i refers to ID x[i]" channel around: each particle receives the ID of the
// particle that refers to it. With ids {10, 11, 12} and x {12, 10, -1} the table is 12 -> 10 and
// 10 -> 11, and the result is {11, -1, 10}. When several particles refer to the same ID, the last
// one in particle order wins, since it overwrites the entry.
void ReverseIdIndexing(std::span<const int32_t> x, std::span<const int32_t> ids, Result<int32_t>& out) {
    std::map<int32_t, int32_t> idOfValue;
    // The three arrays may differ in length, and only the part they share is read.
    const size_t n = std::min({x.size(), ids.size(), out.values.size()});
    for (size_t i = 0; i < n; ++i)
        if (x[i] >= 0) idOfValue[x[i]] = ids[i];
    out.global = false;
    // This must come before the lookup loop, which writes only where a match exists. It covers the
    // whole array, so entries beyond n are also -1.
    std::fill(out.values.begin(), out.values.end(), -1);
    for (size_t j = 0; j < n; ++j) {
        const auto it = idOfValue.find(ids[j]);
        if (it != idOfValue.end()) out.values[j] = it->second;
    }
}

// ---- two operands ----

bool PairBool(int code, Operand<bool> x, Operand<bool> y, Filter filter, Result<bool>& out) {
    const bool g = AllGlobal(x, y);
    switch (code) {
        case 3: Fill(out, filter, g, [&](size_t i) { return x[i] && y[i]; }); return true;
        case 41: Fill(out, filter, g, [&](size_t i) { return x[i] || y[i]; }); return true;
        // Inequality of two bools is the exclusive or.
        case 57: Fill(out, filter, g, [&](size_t i) { return x[i] != y[i]; }); return true;
        default: return false;
    }
}

bool PairIntToInt(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<int32_t> y, Operand<int32_t> f2,
                  Filter filter, Result<int32_t>& out) {
    const bool g = AllGlobal(x, f1, y, f2);
    auto xs = [&](size_t i) { return WrapMul(x[i], f1[i]); };
    // Both operands are scaled with wrapping before the operation, so the zero tests inside IntDiv
    // and IntRem see the scaled divisor: a second factor of 0 gives 0 even when y itself is not
    // zero.
    auto ys = [&](size_t i) { return WrapMul(y[i], f2[i]); };
    switch (code) {
        case 2: Fill(out, filter, g, [&](size_t i) { return WrapAdd(xs(i), ys(i)); }); return true;
        case 20: Fill(out, filter, g, [&](size_t i) { return IntDiv(xs(i), ys(i)); }); return true;
        case 21: Fill(out, filter, g, [&](size_t i) { return IntRem(xs(i), ys(i)); }); return true;
        case 31: Fill(out, filter, g, [&](size_t i) { const int32_t a = xs(i), b = ys(i); return a > b ? a : b; }); return true;
        case 33: Fill(out, filter, g, [&](size_t i) { const int32_t a = xs(i), b = ys(i); return a < b ? a : b; }); return true;
        case 35: Fill(out, filter, g, [&](size_t i) { return WrapMul(xs(i), ys(i)); }); return true;
        case 52: Fill(out, filter, g, [&](size_t i) { return WrapSub(xs(i), ys(i)); }); return true;
        default: return false;
    }
}

namespace {

// Power of the scaled operands after the two zero tests, by pair.
float PowerOf(int32_t x, int32_t y) {
    // WrapAbs leaves INT32_MIN negative, so its magnitude 2^31 is written out as a float.
    // Otherwise the base would be negative and the sign would be applied twice for odd exponents.
    const float v = std::pow(static_cast<float>(WrapAbs(x) == INT32_MIN ? 2147483648.0f : float(WrapAbs(x))),
                             static_cast<float>(y));
    // The sign of x returns only for odd exponents: -2 to the 3rd is -8, to the 2nd is 4. In two's
    // complement y & 1 also gives the right parity for negative y, so -2 to the -3rd is -0.125.
    return (x < 0 && (y & 1)) ? -v : v;
}
float PowerOf(float x, int32_t y) {
    const float v = PowInt(std::fabs(x), y);
    return (x < 0.0f && (y & 1)) ? -v : v;
}
float PowerOf(int32_t x, float y) {
    // With a Real exponent there is no odd or even, so the sign of x is dropped here and in the
    // Real overload: x = -4 and y = 0.5 give 2 and not NaN.
    return std::pow(WrapAbs(x) == INT32_MIN ? 2147483648.0f : static_cast<float>(WrapAbs(x)), y);
}
float PowerOf(float x, float y) { return std::pow(std::fabs(x), y); }

float RemainderOf(float x, float y) {
    const float q = x / y;
    // The truncated quotient saturates instead of overflowing the int range.
    return x - static_cast<float>(SaturateToInt(q)) * y;
}

// Holds the numeric pair operations for all four Integer and Real combinations. Each operand is
// scaled in its own type before conversion, so Integers wrap and Reals do not. For two Integers
// only the codes whose result is Real are accepted here; sums, products and the like belong to
// PairIntToInt.
template <class XT, class YT>
bool NumToReal(int code, Operand<XT> x, Operand<XT> f1, Operand<YT> y, Operand<YT> f2, Operand<float> t,
               Filter filter, Result<float>& out) {
    constexpr bool kIntPair = std::is_same_v<XT, int32_t> && std::is_same_v<YT, int32_t>;
    const bool g = AllGlobal(x, f1, y, f2);
    auto xs = [&](size_t i) { return Scale(x[i], f1[i]); };
    auto ys = [&](size_t i) { return Scale(y[i], f2[i]); };
    auto xr = [&](size_t i) { return ToReal(xs(i)); };
    auto yr = [&](size_t i) { return ToReal(ys(i)); };
    switch (code) {
        // Interpolation reads the raw operands and t and ignores f1 and f2, so those do not take
        // part in the global test either. The weight t belongs to x: t = 0.25, x = 8 and y = 4
        // give 0.75 * 4 + 0.25 * 8 = 5.
        case 27:
            Fill(out, filter, AllGlobal(x, y, t), [&](size_t i) {
                const float m = t[i];
                return (1.0f - m) * ToReal(y[i]) + m * ToReal(x[i]);
            });
            return true;
        case 6:
            if constexpr (kIntPair)  // the sum in 64 bits: the average of two integers never wraps
                Fill(out, filter, g, [&](size_t i) {
                    // Only the sum is widened; xs and ys were each wrapped to 32 bits by Scale
                    // already. Two operands of INT32_MAX average to 2147483648 as a float, where a
                    // 32-bit sum would wrap to -2 and give -1.
                    return static_cast<float>((static_cast<double>(static_cast<int64_t>(xs(i)) + ys(i))) * 0.5);
                });
            else
                Fill(out, filter, g, [&](size_t i) { return (xr(i) + yr(i)) * 0.5f; });
            return true;
        case 24:
            if constexpr (kIntPair)
                Fill(out, filter, g, [&](size_t i) {
                    return GuardedSqrt(std::fabs(static_cast<float>(WrapMul(xs(i), ys(i)))));
                });
            else
                Fill(out, filter, g, [&](size_t i) {
                    // The absolute value keeps the root real for operands of opposite sign: -4 and
                    // 9 give 6. Since p cannot be negative, no guard is needed, and a NaN passes
                    // through to the result.
                    const float p = std::fabs(xr(i) * yr(i));
                    return static_cast<float>(std::sqrt(static_cast<double>(p)));
                });
            return true;
        case 30:
            Fill(out, filter, g, [&](size_t i) {
                const float a = xr(i), b = yr(i);
                // The condition is written as a negated "both positive" so that NaN takes this
                // exit as well. The result is the logarithm of x to the base y, for example 3 for
                // 8 and 2.
                if (!(a > 0.0f && b > 0.0f)) return 0.0f;
                const float l = std::log(b);
                // A base of 1 has logarithm 0 and would divide by zero.
                return l == 0.0f ? 0.0f : std::log(a) / l;
            });
            return true;
        case 43:
            Fill(out, filter, g, [&](size_t i) {
                const XT a = xs(i);
                const YT b = ys(i);
                // The order of the two zero tests matters: a zero base wins, so 0 to the power 0
                // is 0, and 0 to a negative power is 0 and not infinity. Any other base to the
                // power 0 is 1. The comparisons stay in the operand types, which also select the
                // matching PowerOf overload.
                if (a == XT(0)) return 0.0f;
                if (b == YT(0)) return 1.0f;
                return PowerOf(a, b);
            });
            return true;
        default:
            break;
    }
    if constexpr (kIntPair) return false;  // the other codes give Integer results
    switch (code) {
        case 2: Fill(out, filter, g, [&](size_t i) { return xr(i) + yr(i); }); return true;
        case 20: Fill(out, filter, g, [&](size_t i) { const float b = yr(i); return b == 0.0f ? 0.0f : xr(i) / b; }); return true;
        case 21: Fill(out, filter, g, [&](size_t i) { const float b = yr(i); return b == 0.0f ? 0.0f : RemainderOf(xr(i), b); }); return true;
        case 31: Fill(out, filter, g, [&](size_t i) { const float a = xr(i), b = yr(i); return a > b ? a : b; }); return true;
        case 33: Fill(out, filter, g, [&](size_t i) { const float a = xr(i), b = yr(i); return a < b ? a : b; }); return true;
        case 35: Fill(out, filter, g, [&](size_t i) { return xr(i) * yr(i); }); return true;
        case 52: Fill(out, filter, g, [&](size_t i) { return xr(i) - yr(i); }); return true;
        default: return false;
    }
}

}  // namespace

// The four overloads only fix the operand types for NumToReal, whose template stays private to
// this file. A new numeric operation is added there and reaches them all.
bool PairNumToReal(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<int32_t> y, Operand<int32_t> f2,
                   Operand<float> t, Filter filter, Result<float>& out) {
    return NumToReal(code, x, f1, y, f2, t, filter, out);
}
bool PairNumToReal(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<float> y, Operand<float> f2,
                   Operand<float> t, Filter filter, Result<float>& out) {
    return NumToReal(code, x, f1, y, f2, t, filter, out);
}
bool PairNumToReal(int code, Operand<float> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2,
                   Operand<float> t, Filter filter, Result<float>& out) {
    return NumToReal(code, x, f1, y, f2, t, filter, out);
}
bool PairNumToReal(int code, Operand<float> x, Operand<float> f1, Operand<float> y, Operand<float> f2,
                   Operand<float> t, Filter filter, Result<float>& out) {
    return NumToReal(code, x, f1, y, f2, t, filter, out);
}

bool PairTime(int code, Operand<PreciseTimeValue> x, Operand<float> f1, Operand<PreciseTimeValue> y,
              Operand<float> f2, Filter filter, Result<PreciseTimeValue>& out) {
    switch (code) {
        case 2: Fill(out, filter, AllGlobal(x, f1, y, f2), [&](size_t i) { return x[i] * f1[i] + y[i] * f2[i]; }); return true;
        case 52: Fill(out, filter, AllGlobal(x, f1, y, f2), [&](size_t i) { return x[i] * f1[i] - y[i] * f2[i]; }); return true;
        // Here f1 is the mix weight of x and not a scale, and f2 is not read, so it is left out of
        // the global test. With f1 = 0.25 the result is a quarter of x plus three quarters of y.
        case 27:
            Fill(out, filter, AllGlobal(x, f1, y), [&](size_t i) { return x[i] * f1[i] + y[i] * (1.0f - f1[i]); });
            return true;
        default: return false;
    }
}

namespace {

template <class YT, class FT>
bool VectorByNumber(int code, bool allowElongate, Operand<Point3> x, Operand<float> f1, Operand<YT> y,
                    Operand<FT> f2, Filter filter, Result<Point3>& out) {
    const bool g = AllGlobal(x, f1, y, f2);
    auto ys = [&](size_t i) { return ScaledNumber(y[i], f2[i]); };
    switch (code) {
        case 35: Fill(out, filter, g, [&](size_t i) { return x[i] * f1[i] * ys(i); }); return true;
        case 20:
            Fill(out, filter, g, [&](size_t i) {
                const float d = ys(i);
                // A zero scaled divisor gives the zero vector, the vector form of the rule that
                // division by zero yields 0.
                return d == 0.0f ? Point3::Origin : (x[i] * f1[i]) / d;
            });
            return true;
        case 22:
            if (!allowElongate) return false;
            Fill(out, filter, g, [&](size_t i) {
                const Point3 v = x[i] * f1[i];
                const float l = FLength(v);
                // Gives v the length ys(i) while keeping its direction: (3, 4, 0) with 10 has l =
                // 5 and is multiplied by 2 to (6, 8, 0). A negative number reverses the direction,
                // and a zero vector stays zero because it has no direction to keep.
                return l == 0.0f ? Point3::Origin : v * (ys(i) / l);
            });
            return true;
        default: return false;
    }
}

}  // namespace

bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2,
                  Filter filter, Result<Point3>& out) {
    return VectorByNumber(code, true, x, f1, y, f2, filter, out);
}
bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<float> y, Operand<float> f2, Filter filter,
                  Result<Point3>& out) {
    return VectorByNumber(code, true, x, f1, y, f2, filter, out);
}
bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<PreciseTimeValue> y, Operand<float> f2,
                  Filter filter, Result<Point3>& out) {
    // The false flag makes code 22 report failure when Y is a Time, while Integer and Real accept
    // it.
    return VectorByNumber(code, false, x, f1, y, f2, filter, out);
}

// Views for a loop whose operands' shapes are known when it is compiled: a
// per-particle array read at i, or one value read once.
template <class T>
struct Contiguous {
    // The view borrows the channel's memory and does not own it, so the operand's array must
    // outlive the loop.
    const T* data;
    const T& operator[](size_t i) const { return data[i]; }
};
template <class T>
struct Constant {
    T value;
    const T& operator[](size_t) const { return value; }
};
// A factor of 1 known when the loop is compiled: v * 1 is v, so the compiler
// leaves the multiply out and a plain sum (the usual "a + b x step" graph)
// costs what the hand-written sum costs. The only inputs where v * 1 and v
// differ are signalling NaNs, which no arithmetic produces; the sums and
// differences quiet them either way.
struct UnitFactor {
    float operator[](size_t) const { return 1.0f; }
};

// Sums, differences, means and products of two per-particle vectors with
// constant factors act on each component alone, so they run over the
// channels as flat arrays of 3n numbers: the same operations on the same
// numbers in the same order (no contraction into fused multiply-adds), but
// the compiler fills its vector registers with runs of components instead
// of handling one 12-byte vector at a time. A result that shares memory
// with an operand goes the per-vector way: written four numbers at a time,
// a result lying a few numbers past its operand would overwrite numbers the
// loop has still to read.
static_assert(sizeof(Point3) == 3 * sizeof(float) && std::is_standard_layout_v<Point3>);
// op must be generic, because it is called with vector registers and with single floats, and it
// must treat every component alike. An operation that mixes x, y and z cannot go through here.
template <class F1, class F2, class Op>
void FillComponents(Result<Point3>& out, const Point3* x, F1 f1, const Point3* y, F2 f2, Op op) {
    float* dst = reinterpret_cast<float*>(out.values.data());
    const float* a = reinterpret_cast<const float*>(x);
    const float* b = reinterpret_cast<const float*>(y);
    zava::ParallelFor(out.values.size(), [dst, a, b, f1, f2, op](size_t begin, size_t end) {
        // Four components at a time in the compiler's portable vector type
        // (one SSE register on x86-64, whatever the optimisation level),
        // then the rest one by one; each lane does what the scalar line does.
        // The pointers are copied out of the closure first: the stores
        // (byte copies, which may alias anything) would otherwise make the
        // compiler read them again from the closure at every step.
        using Four = float __attribute__((vector_size(16)));
        float* const to = dst;
        const float* const first = a;
        const float* const second = b;
        // Reading the factors at index 0 is right only because both are constant. A per-particle
        // factor would need one value for every three components.
        const float s1 = f1[0], s2 = f2[0];
        const Four v1 = {s1, s1, s1, s1}, v2 = {s2, s2, s2, s2};
        size_t k = 3 * begin;
        const size_t last = 3 * end;
        // Three particles make 9 floats: two steps of four cover 0 to 7 and the scalar loop below
        // handles the last one. Steps do not line up with particles, which is harmless because
        // components are independent.
        for (; k + 4 <= last; k += 4) {
            Four p, q;
            // A worker's range can start at any particle, so the addresses need not be 16-byte
            // aligned. memcpy loads them without requiring alignment.
            std::memcpy(&p, first + k, sizeof p);
            std::memcpy(&q, second + k, sizeof q);
            const Four r = op(p * v1, q * v2);
            std::memcpy(to + k, &r, sizeof r);
        }
        for (; k < last; ++k) to[k] = op(first[k] * s1, second[k] * s2);
    });
}
static bool Overlaps(const Point3* from, size_t n, std::span<Point3> values) {
    const auto* p = reinterpret_cast<const char*>(from);
    const auto* v = reinterpret_cast<const char*>(values.data());
    // Compares half-open byte ranges: arrays that merely touch do not overlap, while an operand
    // that is itself the result array does and takes the per-vector way.
    return p < v + values.size_bytes() && v < p + n * sizeof(Point3);
}

// g: every operand is global; gxy: x, f1 and y are (for the operations that
// do not read f2).
template <class X, class F1, class Y, class F2>
bool VectorVectorOf(int code, bool g, bool gxy, X x, F1 f1, Y y, F2 f2, Filter filter, Result<Point3>& out) {
    if constexpr (std::is_same_v<X, Contiguous<Point3>> && std::is_same_v<Y, Contiguous<Point3>>) {
        const size_t n = out.values.size();
        // The flat loop writes every component, so it cannot be used with a filter, which must
        // leave rejected particles alone.
        if (filter.pass == nullptr && !Overlaps(x.data, n, out.values) && !Overlaps(y.data, n, out.values)) {
            switch (code) {
                case 2: FillComponents(out, x.data, f1, y.data, f2, [](auto a, auto b) { return a + b; }); return true;
                case 6: FillComponents(out, x.data, f1, y.data, f2, [](auto a, auto b) { return (a + b) * 0.5f; }); return true;
                case 48: FillComponents(out, x.data, f1, y.data, f2, [](auto a, auto b) { return a * b; }); return true;
                case 52: FillComponents(out, x.data, f1, y.data, f2, [](auto a, auto b) { return a - b; }); return true;
                // Codes that combine components, or do not use both factors, fall through to the
                // per-vector switch below.
                default: break;
            }
        }
    }
    auto xs = [&](size_t i) { return x[i] * f1[i]; };
    auto ys = [&](size_t i) { return y[i] * f2[i]; };
    switch (code) {
        case 2: Fill(out, filter, g, [&](size_t i) { return xs(i) + ys(i); }); return true;
        case 6: Fill(out, filter, g, [&](size_t i) { return (xs(i) + ys(i)) * 0.5f; }); return true;
        case 18:
            // Mirrors v at the plane whose normal is y, which is read unscaled. The normal need
            // not have unit length since k divides by its squared length: v = (1, -1, 0) and
            // normal (0, 2, 0) give l = 4, k = -1 and the result (1, 1, 0).
            Fill(out, filter, gxy, [&](size_t i) {
                const Point3 v = xs(i);
                const Point3& nrm = y[i];
                const float l = LengthSquared(nrm);
                // A zero normal defines no plane, so v is returned as it is, and the division by l
                // is avoided.
                if (l == 0.0f) return v;
                const float k = 2.0f * (nrm.x * v.x + nrm.y * v.y + nrm.z * v.z) / l;
                return v - nrm * k;
            });
            return true;
        case 27:
            // As with Time, f1 is the mix weight of x and f2 plays no part, hence the gxy test.
            Fill(out, filter, gxy, [&](size_t i) { return x[i] * f1[i] + y[i] * (1.0f - f1[i]); });
            return true;
        case 38:
            Fill(out, filter, g, [&](size_t i) {
                const Point3 a = xs(i), b = ys(i);
                const float l = a % a;
                // Removes from b its part along a, leaving what is perpendicular to a. With a =
                // (2, 0, 0) and b = (3, 4, 0) the ratio is 6 / 4 = 1.5 and the result is (0, 4,
                // 0). A zero a has no direction to remove, so b stays whole.
                return l == 0.0f ? b : b - a * ((a % b) / l);
            });
            return true;
        case 48: Fill(out, filter, g, [&](size_t i) { return xs(i) * ys(i); }); return true;
        case 52: Fill(out, filter, g, [&](size_t i) { return xs(i) - ys(i); }); return true;
        case 55: Fill(out, filter, g, [&](size_t i) { return xs(i) ^ ys(i); }); return true;
        default: return false;
    }
}

bool VectorVector(int code, Operand<Point3> x, Operand<float> f1, Operand<Point3> y, Operand<float> f2, Filter filter,
                  Result<Point3>& out) {
    const bool g = AllGlobal(x, f1, y, f2), gxy = AllGlobal(x, f1, y);
    // The usual shape, two per-particle vectors with constant factors, runs
    // as a plain loop over two arrays; the arithmetic is the same.
    if (!x.IsGlobal() && !y.IsGlobal() && f1.IsGlobal() && f2.IsGlobal()) {
        const Contiguous<Point3> xs{x.data}, ys{y.data};
        // The first factor is tested alone further down, but a second factor of 1 beside another
        // first factor takes the general constant version. The values are the same in all three;
        // only the multiplications that are compiled in differ.
        if (f1[0] == 1.0f && f2[0] == 1.0f)
            return VectorVectorOf(code, g, gxy, xs, UnitFactor{}, ys, UnitFactor{}, filter, out);
        if (f1[0] == 1.0f)
            return VectorVectorOf(code, g, gxy, xs, UnitFactor{}, ys, Constant<float>{f2[0]}, filter, out);
        return VectorVectorOf(code, g, gxy, xs, Constant<float>{f1[0]}, ys, Constant<float>{f2[0]}, filter, out);
    }
    // Global operands or per-particle factors come here with the Operand type itself, which skips
    // the flat path at compile time and uses Fill.
    return VectorVectorOf(code, g, gxy, x, f1, y, f2, filter, out);
}

bool VectorVectorToReal(int code, Operand<Point3> x, Operand<float> f1, Operand<Point3> y, Operand<float> f2,
                        Filter filter, Result<float>& out) {
    const bool g = AllGlobal(x, f1, y, f2);
    auto xs = [&](size_t i) { return x[i] * f1[i]; };
    auto ys = [&](size_t i) { return y[i] * f2[i]; };
    switch (code) {
        case 5:
            Fill(out, filter, g, [&](size_t i) {
                const Point3 a = xs(i), b = ys(i);
                // A zero vector makes no angle and cannot be normalised, so the answer is 0.
                if (a == Point3::Origin || b == Point3::Origin) return 0.0f;
                // The dot product of two unit vectors can round to slightly more than 1, for which
                // acos would return NaN, hence the clamp. The angle is in radians from 0 to pi;
                // (1, 0, 0) and (0, 3, 0) give pi/2.
                return std::acos(Clamp1(FNormalize(a) % FNormalize(b)));
            });
            return true;
        case 19: Fill(out, filter, g, [&](size_t i) { return FLength(xs(i) - ys(i)); }); return true;
        case 47: Fill(out, filter, g, [&](size_t i) { return xs(i) % ys(i); }); return true;
        default: return false;
    }
}

void VectorQuat(Operand<Point3> x, Operand<float> f1, Operand<Quat> y, Operand<float> f2, Filter filter,
                Result<Point3>& out) {
    Fill(out, filter, AllGlobal(x, f1, y, f2), [&](size_t i) {
        const Point3 v = x[i] * f1[i];
        const float l = FLength(v);
        // f2 scales the angle of the rotation: 0.5 turns the vector half as far, and 0 leaves its
        // direction as it was.
        const Quat q = QuatPower(y[i], f2[i]);
        // The pure quaternion of the unit direction, so that the rotated
        // vector, scaled by l, keeps the length of v.
        const Quat p(FNormalize(v), 0.0f);
        const Quat r = (q.Conjugate() * p) * q;
        return Point3(r.x * l, r.y * l, r.z * l);
    });
}

bool VectorMatrix(int code, Operand<Point3> x, Operand<float> f1, Operand<Matrix3> y, Filter filter,
                  Result<Point3>& out) {
    const bool g = AllGlobal(x, f1, y);
    switch (code) {
        // PointTransform includes the matrix's translation, while VectorTransform below applies
        // only its 3x3 part. A position therefore needs the first, a direction or velocity the
        // second.
        case 10: Fill(out, filter, g, [&](size_t i) { return y[i].PointTransform(x[i] * f1[i]); }); return true;
        case 56: Fill(out, filter, g, [&](size_t i) { return y[i].VectorTransform(x[i] * f1[i]); }); return true;
        default: return false;
    }
}

bool QuatQuat(int code, Operand<Quat> x, Operand<float> f1, Operand<Quat> y, Operand<float> f2, Filter filter,
              Result<Quat>& out) {
    const bool g = AllGlobal(x, f1, y, f2);
    switch (code) {
        case 2: Fill(out, filter, g, [&](size_t i) { return QuatPower(x[i], f1[i]) + QuatPower(y[i], f2[i]); }); return true;
        case 52: Fill(out, filter, g, [&](size_t i) { return QuatPower(x[i], f1[i]) - QuatPower(y[i], f2[i]); }); return true;
        // The arguments run from y to x so that f1 = 1 gives x and f1 = 0 gives y, the same sense
        // as the other interpolations. f2 is not read.
        case 27: Fill(out, filter, AllGlobal(x, f1, y), [&](size_t i) { return Slerp(y[i], x[i], f1[i]); }); return true;
        default: return false;
    }
}

namespace {

template <class YT, class FT>
bool QuatByNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<YT> y, Operand<FT> f2, Filter filter,
                  Result<Quat>& out) {
    const bool g = AllGlobal(x, f1, y, f2);
    auto ys = [&](size_t i) { return ScaledNumber(y[i], f2[i]); };
    switch (code) {
        // Multiplying a rotation by a number scales its angle, so both factors merge into one
        // exponent and QuatPower runs once.
        case 35: Fill(out, filter, g, [&](size_t i) { return QuatPower(x[i], f1[i] * ys(i)); }); return true;
        case 20:
            Fill(out, filter, g, [&](size_t i) {
                const float d = ys(i);
                // A zero divisor gives the identity rotation. Otherwise f1 = 1 and d = 2 turn a 90
                // degree rotation into 45 degrees.
                return d == 0.0f ? Quat(0.0f, 0.0f, 0.0f, 1.0f) : QuatPower(x[i], f1[i] / d);
            });
            return true;
        default: return false;
    }
}

// Multiplies a finished result in place, so it must run after the kernel that filled it and
// exactly once. The lambda decides what "multiply" means for the type.
template <class T, class P, class G>
void Rescale(Result<T>& r, Operand<P> p, Filter filter, G scale) {
    if (r.global && p.IsGlobal()) {
        r.globalValue = scale(r.globalValue, p[0]);
        return;
    }
    if (r.global) {  // a per-particle factor turns a global result into values
        // The global value must be spread before the flag is cleared and the loop starts, since
        // the loop reads values. All entries are filled, so particles that fail the filter hold
        // the unscaled value. r.values must therefore have its full size even while the result is
        // global.
        std::fill(r.values.begin(), r.values.end(), r.globalValue);
        r.global = false;
    }
    T* values = r.values.data();
    zava::ParallelFor(r.values.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (filter.Passes(i)) values[i] = scale(values[i], p[i]);
    });
}

}  // namespace

bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2, Filter filter,
                Result<Quat>& out) {
    return QuatByNumber(code, x, f1, y, f2, filter, out);
}
bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<float> y, Operand<float> f2, Filter filter,
                Result<Quat>& out) {
    return QuatByNumber(code, x, f1, y, f2, filter, out);
}
bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<PreciseTimeValue> y, Operand<float> f2,
                Filter filter, Result<Quat>& out) {
    return QuatByNumber(code, x, f1, y, f2, filter, out);
}

// An Integer result is scaled with wrapping by an Integer factor; the Real, Time, Vector and
// Quaternion overloads take a Real one.
void ApplyPostFactor(Result<int32_t>& r, Operand<int32_t> p, Filter filter) {
    Rescale(r, p, filter, [](int32_t v, int32_t f) { return WrapMul(v, f); });
}
void ApplyPostFactor(Result<float>& r, Operand<float> p, Filter filter) {
    Rescale(r, p, filter, [](float v, float f) { return v * f; });
}
void ApplyPostFactor(Result<PreciseTimeValue>& r, Operand<float> p, Filter filter) {
    Rescale(r, p, filter, [](const PreciseTimeValue& v, float f) { return v * f; });
}
void ApplyPostFactor(Result<Point3>& r, Operand<float> p, Filter filter) {
    Rescale(r, p, filter, [](const Point3& v, float f) { return v * f; });
}
void ApplyPostFactor(Result<Quat>& r, Operand<float> p, Filter filter) {
    // For a rotation the factor is a power, so it scales the angle and keeps the quaternion a
    // rotation.
    Rescale(r, p, filter, [](const Quat& v, float f) { return QuatPower(v, f); });
}

// Blends two transforms part by part and rebuilds a matrix, since mixing matrix entries directly
// would distort rotations on the way. t = 1 stands for x and t = 0 for y, as in the other
// interpolations.
Matrix3 InterpolateAffine(const Matrix3& x, const Matrix3& y, float t) {
    AffineParts a, b;
    decomp_affine(x, &a);
    decomp_affine(y, &b);
    auto aligned = [](Quat q, const Quat& ref) {
        q.Normalize();
        // q and -q describe the same rotation. A negative dot product means the two lie on
        // opposite sides, and flipping one makes the blend take the short way round instead of
        // passing near zero.
        if (q.x * ref.x + q.y * ref.y + q.z * ref.z + q.w * ref.w < 0.0f) q = -q;
        return q;
    };
    // The quaternions of a serve as references, so they are normalised before those of b are
    // aligned to them.
    a.q.Normalize();
    a.u.Normalize();
    b.q = aligned(b.q, a.q);
    b.u = aligned(b.u, a.u);
    const float s = 1.0f - t;
    const Point3 rt = a.t * t + b.t * s;
    const Quat rq = a.q * t + b.q * s;
    const Quat ru = a.u * t + b.u * s;
    const Point3 rk = a.k * t + b.k * s;
    Matrix3 tm(true);
    tm.SetTrans(rt);
    Matrix3 qm, um;
    rq.MakeMatrix(qm, false);
    ru.MakeMatrix(um, false);
    const Matrix3 km = ScaleMatrix(rk);
    // This factor is taken whole from the nearer side. Blending 1 and -1 would give 0 at the
    // midpoint and flatten the result.
    const float f = t >= 0.5f ? a.f : b.f;
    const Matrix3 fm = ScaleMatrix(Point3(f, f, f));
    // With the row-vector convention of this matrix type the leftmost factor acts first. The
    // stretch is applied along axes turned by um, then come the rotation and the uniform factor,
    // and the translation stands last so that nothing before it scales or turns it.
    return Inverse(um) * km * um * qm * fm * tm;
}

bool MatrixMatrix(int code, Operand<Matrix3> x, Operand<float> f1, Operand<Matrix3> y, Filter filter,
                  Result<Matrix3>& out) {
    switch (code) {
        // The product does not use f1, so f1 is left out of the global test. Order matters: x acts
        // before y. In the interpolation below f1 is the mix weight.
        case 11: Fill(out, filter, AllGlobal(x, y), [&](size_t i) { return x[i] * y[i]; }); return true;
        case 27:
            Fill(out, filter, AllGlobal(x, f1, y), [&](size_t i) { return InterpolateAffine(x[i], y[i], f1[i]); });
            return true;
        default: return false;
    }
}

// ---- aggregates ----

namespace {

// An accumulator: Fold(v) takes one value (the first on an empty state),
// Finish() gives the result, Empty() the whole-container result when no
// particle passed the filter.
struct AndAcc {
    // The starting value true is neutral for "and", so the first value needs no special case. The
    // same holds for false in OrAcc.
    bool v = true;
    void Fold(bool b) { v = v && b; }
    bool Finish() const { return v; }
    static bool Empty() { return true; }
};
struct OrAcc {
    bool v = false;
    void Fold(bool b) { v = v || b; }
    bool Finish() const { return v; }
    static bool Empty() { return false; }
};
template <bool kCounted>
struct CountAcc {
    int32_t n = 0;
    void Fold(bool b) {
        // The template argument picks whether true or false values are counted, so one accumulator
        // serves both codes.
        if (b == kCounted) n = WrapAdd(n, 1);
    }
    int32_t Finish() const { return n; }
    static int32_t Empty() { return 0; }
};
struct IntMaxAcc {
    // The smallest int is neutral for a maximum, so no "has a value" flag is needed, and an empty
    // container reports it unchanged.
    int32_t v = INT32_MIN;
    void Fold(int32_t b) { v = b > v ? b : v; }
    int32_t Finish() const { return v; }
    static int32_t Empty() { return INT32_MIN; }
};
struct IntMinAcc {
    int32_t v = INT32_MAX;
    void Fold(int32_t b) { v = b < v ? b : v; }
    int32_t Finish() const { return v; }
    static int32_t Empty() { return INT32_MAX; }
};
struct IntSumAcc {
    int32_t v = 0;
    void Fold(int32_t b) { v = WrapAdd(v, b); }
    int32_t Finish() const { return v; }
    static int32_t Empty() { return 0; }
};
struct IntAverageAcc {
    // A 64-bit sum of 32-bit values cannot overflow with fewer than 2^32 particles. Finish divides
    // by n and relies on Aggregate calling it only after at least one Fold.
    int64_t sum = 0;
    int64_t n = 0;
    void Fold(int32_t b) { sum += b, ++n; }
    float Finish() const { return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n)); }
    static float Empty() { return 0.0f; }
};
struct RealAverageAcc {
    double sum = 0.0;
    int64_t n = 0;
    void Fold(float b) { sum += b, ++n; }
    float Finish() const { return static_cast<float>(sum / static_cast<double>(n)); }
    static float Empty() { return 0.0f; }
};
// Sums logarithms instead of multiplying, so a long product cannot overflow, and tracks the sign
// apart. Values -2 and 8 give sign -1 and a log sum of ln 16 over n = 2, so the result is about
// -4.
struct GeometricMeanAcc {
    double logSum = 0.0;
    int64_t n = 0;
    int sign = 1;
    void Fold(float b) {
        // One zero makes the whole product zero. The sign stays 0 from then on, and the rest of
        // the values are skipped.
        if (b == 0.0f) sign = 0;
        if (sign == 0) return;
        if (b < 0.0f) sign = -sign, b = -b;
        logSum += std::log(b);
        ++n;
    }
    float Finish() const {
        if (sign == 0 || n == 0) return 0.0f;
        return static_cast<float>(sign * std::exp(logSum / static_cast<double>(n)));
    }
    static float Empty() { return 0.0f; }
};
// Real maximum and minimum. Over the whole container a value replaces the
// current one unless the current one is greater (smaller), so a NaN never
// sticks: the next value replaces it. Within a group a value replaces the
// stored one only when it is greater (smaller), so a NaN after the group's
// first value is passed over.
struct RealMaxAcc {
    float v = 0.0f;
    // Real extremes need this flag because 0 is not neutral: without it, the maximum of -3 and -5
    // would come out as 0.
    bool has = false;
    void Fold(float b) {
        if (!has || !(v > b)) v = b;
        has = true;
    }
    void FoldInGroup(float b) {
        if (!has || b > v) v = b;
        has = true;
    }
    float Finish() const { return v; }
    static float Empty() { return 0.0f; }
};
struct RealMinAcc {
    float v = 0.0f;
    bool has = false;
    void Fold(float b) {
        if (!has || !(v < b)) v = b;
        has = true;
    }
    void FoldInGroup(float b) {
        if (!has || b < v) v = b;
        has = true;
    }
    float Finish() const { return v; }
    static float Empty() { return 0.0f; }
};
struct RealSumAcc {
    float v = 0.0f;
    void Fold(float b) { v += b; }
    float Finish() const { return v; }
    static float Empty() { return 0.0f; }
};
struct TimeAverageAcc {
    PreciseTimeValue sum;
    int64_t n = 0;
    void Fold(const PreciseTimeValue& b) { sum += b, ++n; }
    PreciseTimeValue Finish() const { return sum / static_cast<float>(n); }
    static PreciseTimeValue Empty() { return PreciseTimeValue(0); }
};
struct TimeMaxAcc {
    PreciseTimeValue v = PreciseTimeValue(INT32_MIN);
    void Fold(const PreciseTimeValue& b) {
        if (!(b < v)) v = b;
    }
    PreciseTimeValue Finish() const { return v; }
    static PreciseTimeValue Empty() { return PreciseTimeValue(INT32_MIN); }
};
struct TimeMinAcc {
    PreciseTimeValue v = PreciseTimeValue(INT32_MAX);
    void Fold(const PreciseTimeValue& b) {
        if (!(b > v)) v = b;
    }
    PreciseTimeValue Finish() const { return v; }
    static PreciseTimeValue Empty() { return PreciseTimeValue(INT32_MAX); }
};
struct VectorAverageAcc {
    // Components are summed in double precision so that small values are not lost beside a large
    // running sum. They are narrowed once, after the division.
    double x = 0.0, y = 0.0, z = 0.0;
    int64_t n = 0;
    void Fold(const Point3& b) { x += b.x, y += b.y, z += b.z, ++n; }
    Point3 Finish() const {
        const double d = static_cast<double>(n);
        return Point3(static_cast<float>(x / d), static_cast<float>(y / d), static_cast<float>(z / d));
    }
    static Point3 Empty() { return Point3::Origin; }
};

// One pass over the container (one global value) or two passes over the
// groups (the value of each particle's group).
template <class Acc, class T, class V>
void Aggregate(Result<T>& out, Filter filter, const int32_t* groups, V valueAt) {
    const size_t n = out.values.size();
    if (groups == nullptr) {
        Acc acc;
        // Tells an empty selection from a real one, so that the averages do not divide 0 by 0 in
        // Finish and Empty() answers instead.
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            if (!filter.Passes(i)) continue;
            acc.Fold(valueAt(i));
            any = true;
        }
        out.SetGlobal(any ? acc.Finish() : Acc::Empty());
        return;
    }
    std::map<int32_t, Acc> table;
    for (size_t i = 0; i < n; ++i) {
        if (!filter.Passes(i)) continue;
        // Indexing creates the accumulator on a group's first passing particle, so every entry has
        // folded at least one value and Finish is valid without an Empty() case.
        Acc& acc = table[groups[i]];
        // The check is made at compile time and succeeds for the accumulators that define
        // FoldInGroup, here the Real maximum and minimum.
        if constexpr (requires { acc.FoldInGroup(valueAt(i)); })
            acc.FoldInGroup(valueAt(i));  // a group has its own rule
        else
            acc.Fold(valueAt(i));
    }
    std::map<int32_t, T> finished;
    // Each group is finished once and not once per particle. For a sum with groups {5, 7, 5} and
    // values {1, 4, 2} the table is 5 -> 3 and 7 -> 4, and the particles receive {3, 4, 3}.
    for (const auto& [group, acc] : table) finished.emplace(group, acc.Finish());
    // The sums are taken in particle order above; handing each particle its
    // group's value reads the finished table only.
    out.global = false;
    T* values = out.values.data();
    zava::ParallelFor(n, [&](size_t begin, size_t end) {
        // The lookup succeeds because the same filter chose the particles in the first pass. It
        // uses find and not operator[], which could insert into the map and is not fit for several
        // threads at once. Rejected particles keep their old values.
        for (size_t i = begin; i < end; ++i)
            if (filter.Passes(i)) values[i] = finished.find(groups[i])->second;
    });
}

// The shortcut of a global operand: allowed only when every particle counts.
template <class... Ops>
bool Shortcut(Filter filter, const int32_t* groups, const Ops&... ops) {
    // A filter might let no particle through or change the count, and groups have counts of their
    // own, so in both cases the values must be folded one by one.
    return filter.pass == nullptr && groups == nullptr && AllGlobal(ops...);
}

}  // namespace

bool AggregateBool(int code, Operand<bool> x, Filter filter, const int32_t* groups, Result<bool>& out) {
    if (code != 4 && code != 42) return false;
    if (Shortcut(filter, groups, x)) {
        // "And" and "or" over equal values both give that value, so one read is enough for either
        // code.
        out.SetGlobal(x[0]);
        return true;
    }
    auto v = [&](size_t i) { return x[i]; };
    if (code == 4)
        Aggregate<AndAcc>(out, filter, groups, v);
    else
        Aggregate<OrAcc>(out, filter, groups, v);
    return true;
}

bool AggregateCount(int code, Operand<bool> x, Filter filter, const int32_t* groups, Result<int32_t>& out) {
    if (code != 23 && code != 54) return false;
    const bool counted = code == 54;
    if (Shortcut(filter, groups, x)) {
        // With one shared value either all particles match the counted state or none do.
        out.SetGlobal(x[0] == counted ? static_cast<int32_t>(out.values.size()) : 0);
        return true;
    }
    auto v = [&](size_t i) { return x[i]; };
    if (counted)
        Aggregate<CountAcc<true>>(out, filter, groups, v);
    else
        Aggregate<CountAcc<false>>(out, filter, groups, v);
    return true;
}

bool AggregateInt(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, const int32_t* groups,
                  Result<int32_t>& out) {
    auto v = [&](size_t i) { return WrapMul(x[i], f[i]); };
    const bool shortcut = Shortcut(filter, groups, x, f);
    switch (code) {
        case 32:
            if (shortcut) out.SetGlobal(v(0));
            else Aggregate<IntMaxAcc>(out, filter, groups, v);
            return true;
        case 34:
            if (shortcut) out.SetGlobal(v(0));
            else Aggregate<IntMinAcc>(out, filter, groups, v);
            return true;
        case 61:
            // Multiplying modulo 2^32 gives exactly what repeated wrapping addition would, so the
            // shortcut and the loop agree even on overflow.
            if (shortcut) out.SetGlobal(WrapMul(static_cast<int32_t>(static_cast<uint32_t>(out.values.size())), v(0)));
            else Aggregate<IntSumAcc>(out, filter, groups, v);
            return true;
        default: return false;
    }
}

bool AggregateIntToReal(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, const int32_t* groups,
                        Result<float>& out) {
    auto v = [&](size_t i) { return WrapMul(x[i], f[i]); };
    const bool shortcut = Shortcut(filter, groups, x, f);
    switch (code) {
        case 7:
            if (shortcut) out.SetGlobal(static_cast<float>(v(0)));
            else Aggregate<IntAverageAcc>(out, filter, groups, v);
            return true;
        case 25:
            if (shortcut) out.SetGlobal(static_cast<float>(v(0)));
            else Aggregate<GeometricMeanAcc>(out, filter, groups, [&](size_t i) { return static_cast<float>(v(i)); });
            return true;
        default: return false;
    }
}

bool AggregateReal(int code, Operand<float> x, Operand<float> f, Filter filter, const int32_t* groups,
                   Result<float>& out) {
    auto v = [&](size_t i) { return x[i] * f[i]; };
    const bool shortcut = Shortcut(filter, groups, x, f);
    // These codes return the shared value itself, with no rounding from summing. The sum, code 61,
    // is handled separately below because it depends on the number of particles.
    if (shortcut && (code == 7 || code == 25 || code == 32 || code == 34)) {
        out.SetGlobal(v(0));
        return true;
    }
    switch (code) {
        case 7: Aggregate<RealAverageAcc>(out, filter, groups, v); return true;
        case 25: Aggregate<GeometricMeanAcc>(out, filter, groups, v); return true;
        case 32: Aggregate<RealMaxAcc>(out, filter, groups, v); return true;
        case 34: Aggregate<RealMinAcc>(out, filter, groups, v); return true;
        case 61:
            // One multiplication replaces the running single-precision sum, so for large
            // containers the last digits may differ from adding the values one at a time.
            if (shortcut) out.SetGlobal(static_cast<float>(out.values.size()) * v(0));
            else Aggregate<RealSumAcc>(out, filter, groups, v);
            return true;
        default: return false;
    }
}

bool AggregateTime(int code, Operand<PreciseTimeValue> x, Operand<float> f, Filter filter, const int32_t* groups,
                   Result<PreciseTimeValue>& out) {
    auto v = [&](size_t i) { return x[i] * f[i]; };
    // The codes are checked up front because the last branch below takes everything that is
    // neither 7 nor 32 as the minimum. A new Time code must be added here and given its own
    // branch.
    if (code != 7 && code != 32 && code != 34) return false;
    if (Shortcut(filter, groups, x, f)) {
        out.SetGlobal(v(0));
        return true;
    }
    if (code == 7) Aggregate<TimeAverageAcc>(out, filter, groups, v);
    else if (code == 32) Aggregate<TimeMaxAcc>(out, filter, groups, v);
    else Aggregate<TimeMinAcc>(out, filter, groups, v);
    return true;
}

bool AggregateVector(int code, Operand<Point3> x, Operand<float> f, Filter filter, const int32_t* groups,
                     Result<Point3>& out) {
    // The average is the only Vector aggregate here, and the factor is applied to each vector
    // before it is summed.
    if (code != 7) return false;
    auto v = [&](size_t i) { return x[i] * f[i]; };
    if (Shortcut(filter, groups, x, f)) out.SetGlobal(v(0));
    else Aggregate<VectorAverageAcc>(out, filter, groups, v);
    return true;
}

}  // namespace SubOperators::FunctionKernels
