// Quat: a quaternion (x, y, z, w), identity (0, 0, 0, 1).
//
// Conventions, used alike by the matrix routines, the conversions and the
// affine decomposition:
// - The rotation by angle a about a unit axis n is (n sin(a/2), cos(a/2)); it
//   turns counter-clockwise when looking down the axis towards the origin
//   (rotating (1, 0, 0) by +90 degrees about Z gives (0, 1, 0)).
// - a * b applies a first, then b, like Matrix3: MakeMatrix(a * b) equals
//   MakeMatrix(a) * MakeMatrix(b). In Hamilton's notation a * b is b a.
// - + composes (a + b = a * b); a - b is the rotation from b to a, so that
//   b + (a - b) = a and q - q is the identity; q * s and q / s scale the
//   rotation angle (q * 2 turns twice as far); q / 0 is the identity.
// - Quat(Point3 v, w) stores the four components as given, unnormalised.
// - == is exact equality of the four components (q and -q differ).
// - MakeMatrix and SetRotate normalise first; the zero quaternion gives the
//   identity rotation.
#pragma once

#include "host/math/Point3.h"

#include <type_traits>

class Matrix3;
class AngAxis;

class Quat {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quat() = default;
    template <class X_, class Y_, class Z_, class W_>
    requires std::is_arithmetic_v<X_> && std::is_arithmetic_v<Y_> && std::is_arithmetic_v<Z_> &&
        std::is_arithmetic_v<W_>
    constexpr Quat(X_ X, Y_ Y, Z_ Z, W_ W) : x(float(X)), y(float(Y)), z(float(Z)), w(float(W)) {}
    constexpr Quat(const Point3& v, float W) : x(v.x), y(v.y), z(v.z), w(W) {}
    explicit Quat(const AngAxis& aa);
    // The rotation of m (scale removed; a mirrored matrix gives the rotation
    // left after removing the mirror, as decomp_affine does).
    explicit Quat(const Matrix3& m);

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    Point3 Vector() const { return Point3(x, y, z); }

    Quat& Identity() {
        x = y = z = 0.0f, w = 1.0f;
        return *this;
    }
    bool IsIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    float Length() const;
    float LengthSquared() const { return x * x + y * y + z * z + w * w; }
    // Unit length; the zero quaternion becomes the identity.
    Quat& Normalize();
    Quat Conjugate() const { return Quat(-x, -y, -z, w); }
    // The inverse rotation: conjugate divided by the squared length.
    Quat Inverse() const;

    // The rotation matrix (normalised first). With keepTranslation the
    // matrix's translation row stays, otherwise it becomes zero.
    void MakeMatrix(Matrix3& mat, bool keepTranslation = false) const;
    // Roll, pitch and yaw: a = (-e[2], -e[1], -e[0]) with e = QuatToEuler(q, ZYX),
    // so that (a[0], -a[1], a[2]) is the v of EulerToQuat((-v.z, v.y, -v.x), ZYX).
    void GetEuler(float* angles) const;
    void SetEuler(float ax, float ay, float az);

    Quat operator-() const { return Quat(-x, -y, -z, -w); }
    Quat operator*(const Quat& b) const;
    Quat& operator*=(const Quat& b) { return *this = *this * b; }
    Quat operator+(const Quat& b) const { return *this * b; }
    Quat& operator+=(const Quat& b) { return *this = *this * b; }
    Quat operator-(const Quat& b) const;
    Quat& operator-=(const Quat& b) { return *this = *this - b; }
    Quat operator*(float s) const;
    Quat operator/(float s) const;
    Quat& operator/=(float s) { return *this = *this / s; }

    constexpr bool operator==(const Quat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quat& q) const { return !(*this == q); }
    // Equal within an absolute tolerance on every component (q and -q still differ).
    bool Equals(const Quat& q, float epsilon = 1e-6f) const;
};

inline constexpr Quat IdentQuat() { return Quat(); }
inline Quat operator*(float s, const Quat& q) { return q * s; }
inline Quat Inverse(const Quat& q) { return q.Inverse(); }
inline Quat Conjugate(const Quat& q) { return q.Conjugate(); }
inline float QDot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Rotates v by q (q normalised first).
Point3 RotateVector(const Point3& v, const Quat& q);
// q raised to a real power: the same axis, the angle times `power`.
Quat QuatPowerOf(const Quat& q, float power);

// Spherical interpolation: a at t = 0, b at t = 1 (exactly), along the shorter
// arc in between.
Quat Slerp(const Quat& a, const Quat& b, float t);

class AngAxis {
public:
    Point3 axis = Point3(0.0f, 0.0f, 1.0f);
    float angle = 0.0f;  // radians

    constexpr AngAxis() = default;
    constexpr AngAxis(const Point3& ax, float an) : axis(ax), angle(an) {}
    constexpr AngAxis(float ax, float ay, float az, float an) : axis(ax, ay, az), angle(an) {}
    explicit AngAxis(const Quat& q);
    AngAxis& Set(const Point3& ax, float an) {
        axis = ax, angle = an;
        return *this;
    }
};

// The rotation by `angle` (radians) about `axis` (normalised here; a zero axis
// gives the identity).
Quat QFromAngAxis(float angle, const Point3& axis);
// The angle in [0, pi] and the unit axis of q's rotation (q normalised first;
// q and -q give the same answer). The identity gives angle 0 about (0, 0, 1).
void AngAxisFromQ(const Quat& q, float* angle, Point3& axis);

// Euler orders: the sequence in which the rotations about the axes apply.
// angles[0] is always the angle about X, angles[1] about Y, angles[2] about Z;
// the order only decides which applies first. XYZ: X first, then Y, then Z.
// ZYX: Z first, then Y, then X.
constexpr int EULERTYPE_XYZ = 0;
constexpr int EULERTYPE_XZY = 1;
constexpr int EULERTYPE_YZX = 2;
constexpr int EULERTYPE_YXZ = 3;
constexpr int EULERTYPE_ZXY = 4;
constexpr int EULERTYPE_ZYX = 5;

void EulerToQuat(const float* angles, Quat& q, int order = EULERTYPE_XYZ);
// The inverse of EulerToQuat for the same order: the middle rotation's angle
// comes back in [-pi/2, pi/2], the others in [-pi, pi]. At the poles the angle
// about Z is 0. Orders other than XYZ and ZYX are reported through the
// assertion routine and treated as XYZ. `flag` has no effect (callers pass true).
void QuatToEuler(const Quat& q, float* angles, int order = EULERTYPE_XYZ, bool flag = true);
