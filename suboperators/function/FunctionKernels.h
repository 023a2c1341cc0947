// The arithmetic of the Function sub-operator, apart from any host object.
//
// A Function combines one or two operands per particle through one numbered
// operation. Each kernel here takes whole channels as strided views (stride 0
// for a global value, so a parameter value and a global channel look alike),
// an optional filter, and writes into a result that is either one global
// value or one value per particle that passes the filter. The operation is
// chosen once, by a switch on the function code outside the particle loop;
// every case runs its own tight loop.
//
// Integer arithmetic never runs into undefined behaviour: sums, differences,
// products and absolute values wrap as 32-bit two's complement, INT_MIN / -1
// wraps to INT_MIN with remainder 0, and real-to-integer conversions saturate
// (NaN gives 0). Guarded operations (logarithms, roots, inverses, division by
// zero) give 0, the zero vector or the identity quaternion instead of failing.
//
// A kernel returns false for a function code outside its list: the caller
// then gives the container no data rather than a channel of defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "host/math/Quat.h"
#include "host/particles/PreciseTimeValue.h"

namespace SubOperators::FunctionKernels {

// A read view of one operand or factor: stride 1 reads value i at data[i],
// stride 0 reads the single global value for every i.
template <class T>
struct Operand {
    const T* data = nullptr;
    size_t stride = 0;

    // The view keeps a pointer: the value must outlive it (no temporaries).
    static Operand Global(const T& value) { return Operand{&value, 0}; }
    static Operand Global(const T&&) = delete;
    static Operand PerParticle(std::span<const T> values) { return Operand{values.data(), 1}; }
    bool IsGlobal() const { return stride == 0; }
    // Written as a loop-invariant choice rather than a multiplication, so that
    // the compiler can unswitch a particle loop into contiguous versions.
    const T& operator[](size_t i) const { return stride != 0 ? data[i] : data[0]; }
};

// The particles an operation visits: null passes every particle.
struct Filter {
    const bool* pass = nullptr;
    bool Passes(size_t i) const { return pass == nullptr || pass[i]; }
};

// Where a kernel writes: either one global value for every particle, or the
// values of the particles that pass the filter (the others keep what the
// caller put there, the channel's initial values).
template <class T>
struct Result {
    std::span<T> values;
    bool global = false;
    T globalValue{};

    void SetGlobal(const T& v) {
        global = true;
        globalValue = v;
    }
    size_t Count() const { return values.size(); }
    // The value particle i reads.
    const T& At(size_t i) const { return global ? globalValue : values[i]; }
};

// ---- scalar arithmetic ----
int32_t WrapAdd(int32_t a, int32_t b);
int32_t WrapSub(int32_t a, int32_t b);
int32_t WrapMul(int32_t a, int32_t b);
int32_t WrapAbs(int32_t a);
// Truncating division; y = 0 gives 0, INT_MIN / -1 wraps to INT_MIN.
int32_t IntDiv(int32_t x, int32_t y);
// Remainder with the sign of x; y = 0 and INT_MIN % -1 give 0.
int32_t IntRem(int32_t x, int32_t y);
// Truncation toward zero, saturated to the int range; NaN gives 0.
int32_t SaturateToInt(double v);
// b raised to the integer n by repeated squaring in single precision
// (n < 0 gives 1 / b^|n|; n = INT_MIN is handled as an unsigned magnitude).
float PowInt(float b, int32_t n);
// A quaternion raised to a real power: p = 1 gives q, p = 0 the identity,
// a zero vector part gives q, else the rotation about the same axis by p
// times its angle (w is taken as non-negative).
Quat QuatPower(const Quat& q, float p);

// ---- single operand ----
// Integer X with an Integer result (0 Absolute, 14 Cube, 26 Identity,
// 50 Square, 58 Sign). f is the integer pre-factor (the offset for Identity).
bool SingleIntToInt(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, Result<int32_t>& out);
// Integer X with a Real result (8, 9, 12, 13, 15, 16, 17, 28, 36, 37, 49, 51,
// 53, 59, 60, 62).
bool SingleIntToReal(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, Result<float>& out);
// Real X (the same codes and 0, 14, 26, 50, 58, all Real results).
bool SingleReal(int code, Operand<float> x, Operand<float> f, Filter filter, Result<float>& out);
// Boolean X: 40 NOT.
bool SingleBool(int code, Operand<bool> x, Filter filter, Result<bool>& out);
// Time X: 26 Identity (X times f).
bool SingleTime(int code, Operand<PreciseTimeValue> x, Operand<float> f, Filter filter,
                Result<PreciseTimeValue>& out);
// Vector X with a Vector result: 26 Identity, 39 Normalize (no factor), 58 Sign.
bool SingleVector(int code, Operand<Point3> x, Operand<float> f, Filter filter, Result<Point3>& out);
// Vector X, 29 Length: f times the length.
bool SingleVectorLength(Operand<Point3> x, Operand<float> f, Filter filter, Result<float>& out);
// Quaternion X: the inverse of QuatPower(X, f); Matrix X: the inverse.
void SingleQuat(Operand<Quat> x, Operand<float> f, Filter filter, Result<Quat>& out);
void SingleMatrix(Operand<Matrix3> x, Filter filter, Result<Matrix3>& out);
// 45 Reverse ID Indexing: particle j gets the ID of the last particle whose X
// equals j's ID, else -1. Neither the filter nor a factor applies.
void ReverseIdIndexing(std::span<const int32_t> x, std::span<const int32_t> ids, Result<int32_t>& out);

// ---- two operands ----
bool PairBool(int code, Operand<bool> x, Operand<bool> y, Filter filter, Result<bool>& out);
// Integer X and Integer Y with an Integer result (2, 20, 21, 31, 33, 35, 52).
bool PairIntToInt(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<int32_t> y, Operand<int32_t> f2,
                  Filter filter, Result<int32_t>& out);
// The Real results of the four Integer/Real pairs. Factors have the type of
// their operand; t is the mix factor of 27 Interpolation.
bool PairNumToReal(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<int32_t> y, Operand<int32_t> f2,
                   Operand<float> t, Filter filter, Result<float>& out);
bool PairNumToReal(int code, Operand<int32_t> x, Operand<int32_t> f1, Operand<float> y, Operand<float> f2,
                   Operand<float> t, Filter filter, Result<float>& out);
bool PairNumToReal(int code, Operand<float> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2,
                   Operand<float> t, Filter filter, Result<float>& out);
bool PairNumToReal(int code, Operand<float> x, Operand<float> f1, Operand<float> y, Operand<float> f2,
                   Operand<float> t, Filter filter, Result<float>& out);
// Time X and Time Y: 2, 27 (t = f1), 52.
bool PairTime(int code, Operand<PreciseTimeValue> x, Operand<float> f1, Operand<PreciseTimeValue> y,
              Operand<float> f2, Filter filter, Result<PreciseTimeValue>& out);

// Vector X with a number Y (20 Division, 22 Elongate, 35 Multiplication);
// a Time Y (read as ticks) has no Elongate.
bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2,
                  Filter filter, Result<Point3>& out);
bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<float> y, Operand<float> f2, Filter filter,
                  Result<Point3>& out);
bool VectorNumber(int code, Operand<Point3> x, Operand<float> f1, Operand<PreciseTimeValue> y, Operand<float> f2,
                  Filter filter, Result<Point3>& out);
// Vector X with Vector Y, Vector results (2, 6, 18, 27, 38, 48, 52, 55).
bool VectorVector(int code, Operand<Point3> x, Operand<float> f1, Operand<Point3> y, Operand<float> f2, Filter filter,
                  Result<Point3>& out);
// Vector X with Vector Y, Real results (5 Angle, 19 Distance, 47 Scalar Product).
bool VectorVectorToReal(int code, Operand<Point3> x, Operand<float> f1, Operand<Point3> y, Operand<float> f2,
                        Filter filter, Result<float>& out);
// Vector X rotated by QuatPower(Y, f2), keeping the length of f1 X.
void VectorQuat(Operand<Point3> x, Operand<float> f1, Operand<Quat> y, Operand<float> f2, Filter filter,
                Result<Point3>& out);
// Vector X transformed by Matrix Y: 10 Complete Transform, 56 Vector Transform.
bool VectorMatrix(int code, Operand<Point3> x, Operand<float> f1, Operand<Matrix3> y, Filter filter,
                  Result<Point3>& out);

// Quaternion X with Quaternion Y: 2 Addition, 52 Subtraction (each raised to
// its factor first), 27 Interpolation (Slerp from Y at t = 0 to X at t = 1).
bool QuatQuat(int code, Operand<Quat> x, Operand<float> f1, Operand<Quat> y, Operand<float> f2, Filter filter,
              Result<Quat>& out);
// Quaternion X with a number Y, y = Y times f2 as one real (Integer products
// wrap, a Time is read as ticks): 35 QuatPower(X, f1 y), 20 QuatPower(X, f1 / y)
// (the identity for y = 0).
bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<int32_t> y, Operand<int32_t> f2, Filter filter,
                Result<Quat>& out);
bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<float> y, Operand<float> f2, Filter filter,
                Result<Quat>& out);
bool QuatNumber(int code, Operand<Quat> x, Operand<float> f1, Operand<PreciseTimeValue> y, Operand<float> f2,
                Filter filter, Result<Quat>& out);
// Matrix X with Matrix Y: 11 Composition X * Y; 27 Interpolation with t = f1,
// the affine parts blended (rotations normalised and brought into the same
// hemisphere first, so q and -q never cancel; the sign of the nearer matrix
// kept, so t = 0 gives Y and t = 1 gives X also for mirroring matrices).
bool MatrixMatrix(int code, Operand<Matrix3> x, Operand<float> f1, Operand<Matrix3> y, Filter filter,
                  Result<Matrix3>& out);
Matrix3 InterpolateAffine(const Matrix3& x, const Matrix3& y, float t);

// ---- post factor ----
// The result times the post factor p (one value per particle, or the global
// value): integer products wrap, times and vectors scale, quaternions are
// raised to the power p. Rejected particles are left alone.
void ApplyPostFactor(Result<int32_t>& r, Operand<int32_t> p, Filter filter);
void ApplyPostFactor(Result<float>& r, Operand<float> p, Filter filter);
void ApplyPostFactor(Result<PreciseTimeValue>& r, Operand<float> p, Filter filter);
void ApplyPostFactor(Result<Point3>& r, Operand<float> p, Filter filter);
void ApplyPostFactor(Result<Quat>& r, Operand<float> p, Filter filter);

// ---- "All Particles" aggregates ----
// Without groups (null) the result covers the particles that pass the filter
// and is written as one global value; with groups (one Group ID per particle)
// every particle that passes the filter receives the result of its own group
// and the rejected ones keep their initial values. A global operand takes the
// shortcut of one global value only when there is neither a filter nor a
// group restriction, so a result never depends on whether equal values
// happened to arrive as a global channel.
// Boolean X: 4 AND, 42 OR.
bool AggregateBool(int code, Operand<bool> x, Filter filter, const int32_t* groups, Result<bool>& out);
// Boolean X: 23 False Count, 54 True Count.
bool AggregateCount(int code, Operand<bool> x, Filter filter, const int32_t* groups, Result<int32_t>& out);
// Integer X: 32 Maximum, 34 Minimum, 61 Sum (wrapping).
bool AggregateInt(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, const int32_t* groups,
                  Result<int32_t>& out);
// Integer X: 7 Average (summed in 64 bits), 25 Geometric Mean.
bool AggregateIntToReal(int code, Operand<int32_t> x, Operand<int32_t> f, Filter filter, const int32_t* groups,
                        Result<float>& out);
// Real X: 7, 25, 32, 34, 61.
bool AggregateReal(int code, Operand<float> x, Operand<float> f, Filter filter, const int32_t* groups,
                   Result<float>& out);
// Time X: 7, 32, 34.
bool AggregateTime(int code, Operand<PreciseTimeValue> x, Operand<float> f, Filter filter, const int32_t* groups,
                   Result<PreciseTimeValue>& out);
// Vector X: 7 Average.
bool AggregateVector(int code, Operand<Point3> x, Operand<float> f, Filter filter, const int32_t* groups,
                     Result<Point3>& out);

}  // namespace SubOperators::FunctionKernels
