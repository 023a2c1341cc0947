// Quaternion arithmetic, conversions to and from matrices, angle-axis pairs
// and Euler angles, and interpolation. Conventions are in Quat.h.
#include "host/math/Quat.h"

#include "host/base/Assert.h"
#include "host/math/Matrix3.h"

#include <algorithm>
#include <cmath>

namespace {
// Hamilton product a b (apply b, then a).
Quat Hamilton(const Quat& a, const Quat& b) {
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

struct UnitQuatD {
    double x, y, z, w;
};

// q normalised in double; the zero quaternion becomes the identity.
UnitQuatD UnitOf(const Quat& q) {
    // Squaring in double keeps large float components from overflowing: 1e30 squared is 1e60, far
    // beyond the float range. The finite test catches NaN or infinite components, which also give
    // the identity.
    double n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (n == 0.0 || !std::isfinite(n)) return {0, 0, 0, 1};
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Row-convention rotation matrix of a unit quaternion.
void RotationRows(const UnitQuatD& q, double m[3][3]) {
    double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // For +90 degrees about Z, z = w = 0.7071, so zz = wz = 0.5 and the first row is (0, 1, 0),
    // the image of the X axis.
    m[0][0] = 1 - 2 * (yy + zz), m[0][1] = 2 * (xy + wz), m[0][2] = 2 * (xz - wy);
    m[1][0] = 2 * (xy - wz), m[1][1] = 1 - 2 * (xx + zz), m[1][2] = 2 * (yz + wx);
    m[2][0] = 2 * (xz + wy), m[2][1] = 2 * (yz - wx), m[2][2] = 1 - 2 * (xx + yy);
}

// The quaternion (w >= 0) of an orthonormal, right-handed row matrix.
Quat FromRotationRows(const double m[3][3]) {
    // Each branch divides by s, four times the component it finds first. The trace or the largest
    // diagonal entry picks a component well away from zero, which keeps the division accurate. A
    // half turn about X has diagonal (1, -1, -1) and trace -1, so s = 4, x = 1 and w = 0.
    double trace = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s, x = (m[1][2] - m[2][1]) / s, y = (m[2][0] - m[0][2]) / s, z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        x = 0.25 * s, w = (m[1][2] - m[2][1]) / s, y = (m[1][0] + m[0][1]) / s, z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] >= m[2][2]) {
        double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        y = 0.25 * s, w = (m[2][0] - m[0][2]) / s, x = (m[0][1] + m[1][0]) / s, z = (m[2][1] + m[1][2]) / s;
    } else {
        double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        z = 0.25 * s, w = (m[0][1] - m[1][0]) / s, x = (m[2][0] + m[0][2]) / s, y = (m[2][1] + m[1][2]) / s;
    }
    // Renormalising removes rounding error, and the negative divisor flips the whole quaternion to
    // reach w >= 0 without changing the rotation.
    double n = std::sqrt(x * x + y * y + z * z + w * w);
    if (w < 0.0) n = -n;
    return Quat(x / n, y / n, z / n, w / n);
}

double Clamp1(double v) { return std::clamp(v, -1.0, 1.0); }
}  // namespace

Quat::Quat(const AngAxis& aa) { *this = QFromAngAxis(aa.angle, aa.axis); }

Quat::Quat(const Matrix3& mat) {
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        // Dividing each row by its own length removes uneven scale too; a zero row is replaced by
        // the identity row to avoid dividing by zero.
        Point3 row = mat.GetRow(i);
        double len = std::sqrt(double(row.x) * row.x + double(row.y) * row.y + double(row.z) * row.z);
        for (int c = 0; c < 3; ++c) m[i][c] = len > 0.0 ? row[c] / len : (i == c ? 1.0 : 0.0);
    }
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Negating a 3x3 matrix flips the sign of its determinant, which gives FromRotationRows the
    // right-handed matrix it needs.
    if (det < 0.0)
        for (auto& row : m)
            for (double& v : row) v = -v;
    *this = FromRotationRows(m);
}

float Quat::Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

Quat& Quat::Normalize() {
    UnitQuatD u = UnitOf(*this);
    x = float(u.x), y = float(u.y), z = float(u.z), w = float(u.w);
    return *this;
}

Quat Quat::Inverse() const {
    float n = LengthSquared();
    // Dividing by the squared length inverts the length as well: (0, 0, 0, 2) gives (0, 0, 0,
    // 0.5). A zero or overflowing squared length gives the identity.
    if (n == 0.0f || !std::isfinite(n)) return Quat();
    return Quat(-x / n, -y / n, -z / n, w / n);
}

// Hamilton applies its second argument first, so the operands are swapped to make this rotation
// come before b.
Quat Quat::operator*(const Quat& b) const { return Hamilton(b, *this); }

Quat Quat::operator-(const Quat& b) const { return b.Inverse() * *this; }

Quat Quat::operator*(float s) const { return QuatPowerOf(*this, s); }

Quat Quat::operator/(float s) const {
    if (s == 0.0f) return Quat();
    return QuatPowerOf(*this, 1.0f / s);
}

bool Quat::Equals(const Quat& q, float epsilon) const {
    return std::fabs(x - q.x) <= epsilon && std::fabs(y - q.y) <= epsilon && std::fabs(z - q.z) <= epsilon &&
           std::fabs(w - q.w) <= epsilon;
}

void Quat::MakeMatrix(Matrix3& mat, bool keepTranslation) const {
    double m[3][3];
    RotationRows(UnitOf(*this), m);
    Point3 trans = keepTranslation ? mat.GetTrans() : Point3();
    for (int i = 0; i < 3; ++i) mat.SetRow(i, Point3(m[i][0], m[i][1], m[i][2]));
    mat.SetTrans(trans);
}

// GetEuler and SetEuler both reverse and negate the ZYX angles, so a change to one mapping needs
// the same change in the other.
void Quat::GetEuler(float* angles) const {
    float e[3];
    QuatToEuler(*this, e, EULERTYPE_ZYX, true);
    angles[0] = -e[2];
    angles[1] = -e[1];
    angles[2] = -e[0];
}

void Quat::SetEuler(float ax, float ay, float az) {
    float e[3] = {-az, -ay, -ax};
    EulerToQuat(e, *this, EULERTYPE_ZYX);
}

Point3 RotateVector(const Point3& v, const Quat& q) {
    double m[3][3];
    RotationRows(UnitOf(q), m);
    return Point3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

Quat QuatPowerOf(const Quat& q, float power) {
    if (power == 1.0f) return q;
    double n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    if (n == 0.0 || !std::isfinite(n)) return Quat();
    double ux = q.x / n, uy = q.y / n, uz = q.z / n, uw = q.w / n;
    double vlen = std::sqrt(ux * ux + uy * uy + uz * uz);
    double half = std::atan2(vlen, uw);   // half the rotation angle, in [0, pi]
    double ax = 0.0, ay = 0.0, az = 1.0;  // a full turn has no axis of its own: use Z
    if (vlen > 0.0) ax = ux / vlen, ay = uy / vlen, az = uz / vlen;
    // A quarter turn about Z has half = pi/4; power 2 makes it pi/2 and the result (0, 0, 1, 0), a
    // half turn. The length is raised to the same power, so a non-unit q stays non-unit.
    double scaledHalf = half * power;
    double len = std::pow(n, double(power));
    double s = std::sin(scaledHalf) * len;
    return Quat(ax * s, ay * s, az * s, std::cos(scaledHalf) * len);
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    // The ends return the inputs untouched, so t = 1 gives b itself even when the arc below runs
    // to -b.
    if (t == 0.0f) return a;
    if (t == 1.0f) return b;
    double ax = a.x, ay = a.y, az = a.z, aw = a.w;
    double bx = b.x, by = b.y, bz = b.z, bw = b.w;
    double cosTheta = ax * bx + ay * by + az * bz + aw * bw;
    if (cosTheta < 0.0) {  // the shorter arc: b and -b are the same rotation
        cosTheta = -cosTheta;
        bx = -bx, by = -by, bz = -bz, bw = -bw;
    }
    double wa, wb;
    // Nearly equal inputs have a sine close to zero, so a straight blend avoids the division; the
    // arc is then under about 0.0142 radians and the two methods agree closely. Inputs should be
    // unit length, since nothing here normalises them.
    if (cosTheta > 0.9999) {
        wa = 1.0 - t, wb = t;
    } else {
        double theta = std::acos(Clamp1(cosTheta));
        double sinTheta = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    return Quat(ax * wa + bx * wb, ay * wa + by * wb, az * wa + bz * wb, aw * wa + bw * wb);
}

AngAxis::AngAxis(const Quat& q) { AngAxisFromQ(q, &angle, axis); }

Quat QFromAngAxis(float angle, const Point3& axis) {
    double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    if (len == 0.0 || !std::isfinite(len)) return Quat();
    // Dividing the sine by the axis length normalises the axis in the same step: 90 degrees about
    // (0, 0, 2) gives s = 0.3536 and z = 0.7071.
    double s = std::sin(angle * 0.5) / len;
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5));
}

void AngAxisFromQ(const Quat& q, float* angle, Point3& axis) {
    UnitQuatD u = UnitOf(q);
    // Choosing w >= 0 keeps the angle within [0, pi]: (0, 0, 0.7071, -0.7071) comes back as 90
    // degrees about -Z, not 270 about Z.
    if (u.w < 0.0) u = {-u.x, -u.y, -u.z, -u.w};
    double vlen = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    if (angle) *angle = float(2.0 * std::atan2(vlen, u.w));
    axis = vlen > 0.0 ? Point3(u.x / vlen, u.y / vlen, u.z / vlen) : Point3(0.0f, 0.0f, 1.0f);
}

namespace {
// Both conversions use this check, so when HostAssert returns they fall back to the same order and
// still undo each other.
int CheckedOrder(int order) {
    if (order == EULERTYPE_XYZ || order == EULERTYPE_ZYX) return order;
    HostAssert(__FILE__, __LINE__, "unsupported Euler order");
    return EULERTYPE_XYZ;
}
}  // namespace

void EulerToQuat(const float* angles, Quat& q, int order) {
    Quat qx = QFromAngAxis(angles[0], Point3::XAxis);
    Quat qy = QFromAngAxis(angles[1], Point3::YAxis);
    Quat qz = QFromAngAxis(angles[2], Point3::ZAxis);
    q = CheckedOrder(order) == EULERTYPE_ZYX ? qz * qy * qx : qx * qy * qz;
}

void QuatToEuler(const Quat& q, float* angles, int order, bool /*flag*/) {
    double m[3][3];
    RotationRows(UnitOf(q), m);
    // Poles: the middle rotation is +-90 degrees and only one combination of
    // the outer two is defined; the angle about Z is then 0.
    constexpr double kPole = 0.9999999;
    double ax, ay, az;
    if (CheckedOrder(order) == EULERTYPE_ZYX) {
        // m = Rz Ry Rx in the row convention.
        double s = Clamp1(m[2][0]);
        ay = std::asin(s);
        // Away from the poles the third row is (sin y, -cos y sin x, cos y cos x), and the
        // positive cos y cancels in atan2. The limit leaves out about 0.026 degrees around each
        // pole, where cos y is too small for that.
        if (std::fabs(s) < kPole) {
            ax = std::atan2(-m[2][1], m[2][2]);
            az = std::atan2(-m[1][0], m[0][0]);
        } else {
            ax = std::atan2(m[1][2], m[1][1]);
            az = 0.0;
        }
    } else {
        // m = Rx Ry Rz in the row convention.
        double s = Clamp1(-m[0][2]);
        ay = std::asin(s);
        if (std::fabs(s) < kPole) {
            ax = std::atan2(m[1][2], m[2][2]);
            az = std::atan2(m[0][1], m[0][0]);
        } else {
            ax = std::atan2(-m[2][1], m[1][1]);
            az = 0.0;
        }
    }
    angles[0] = float(ax);
    angles[1] = float(ay);
    angles[2] = float(az);
}
