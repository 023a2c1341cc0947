// Matrix3: an affine transform stored as four rows of Point3. Points are row
// vectors: p * M = p.x * row0 + p.y * row1 + p.z * row2 + row3, so row 3 is
// the translation. A * B applies A first, then B. `M * p` with the matrix on
// the left is the same transform as `p * M` (translation included).
//
// There are no identity flags: every operation computes fully, and the flag
// functions exist only so callers that clear or copy flags compile (no-ops).
#pragma once

#include "host/math/Point3.h"

class Quat;

// Identity-flag bits; kept for callers, never read (see above).
constexpr unsigned POS_IDENT = 1;
constexpr unsigned ROT_IDENT = 2;
constexpr unsigned SCL_IDENT = 4;
constexpr unsigned MAT_IDENT = POS_IDENT | ROT_IDENT | SCL_IDENT;

class Matrix3 {
public:
    // Identity.
    constexpr Matrix3() : m{Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 0)} {}
    // Identity when `init` is true, all zero otherwise.
    constexpr explicit Matrix3(bool init) : Matrix3() {
        if (!init) m[0] = m[1] = m[2] = Point3();
    }
    constexpr Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3) : m{r0, r1, r2, r3} {}

    Point3& operator[](int i) { return m[Row(i)]; }
    const Point3& operator[](int i) const { return m[Row(i)]; }
    Point3 GetRow(int i) const { return m[Row(i)]; }
    void SetRow(int i, const Point3& p) { m[Row(i)] = p; }
    Point3 GetColumn3(int c) const { return Point3(m[0][c], m[1][c], m[2][c]); }
    Point3 GetTrans() const { return m[3]; }
    void SetTrans(const Point3& p) { m[3] = p; }
    void NoTrans() { m[3] = Point3(); }
    // Rows 0..2 made unit length (scale removed; a zero row stays zero).
    void NoScale();

    Matrix3& IdentityMatrix() { return *this = Matrix3(); }
    Matrix3& Zero() { return *this = Matrix3(false); }
    bool IsIdentity() const { return *this == Matrix3(); }

    // Identity flags are not kept (see the file comment).
    void ClearIdentFlag(unsigned) {}
    void SetIdentFlags(unsigned) {}
    unsigned GetIdentFlags() const { return 0; }
    void ValidateFlags() {}

    // The 3x3 part becomes the rotation of q (normalised first; a zero q gives
    // the identity rotation) and the translation row becomes zero.
    void SetRotate(const Quat& q);
    void SetRotateX(float angle);
    void SetRotateY(float angle);
    void SetRotateZ(float angle);
    void SetScale(const Point3& s);
    void SetTranslate(const Point3& p) { IdentityMatrix().SetTrans(p); }

    // Pre-operations apply before this transform (M = X * M); post-operations
    // after it (M = M * X).
    // Scales rows 0..2; the translation row is never changed by a pre-scale,
    // whatever `trans` says.
    void PreScale(const Point3& s, bool trans = true);
    void PreTranslate(const Point3& p);
    void PreRotateX(float angle);
    void PreRotateY(float angle);
    void PreRotateZ(float angle);
    void PreRotate(const Quat& q);
    // Post-scale; the translation row is scaled too when `trans` is true.
    void Scale(const Point3& s, bool trans = false);
    void Translate(const Point3& p) { m[3] += p; }
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    void Rotate(const Quat& q);

    // Inverse in place; a singular matrix gets its pseudo-inverse (defined,
    // never NaN from a zero scale).
    void Invert();
    float Determinant() const;
    // True for a mirroring transform (negative determinant).
    bool Parity() const { return Determinant() < 0.0f; }

    Point3 PointTransform(const Point3& p) const {
        return Point3(p.x * m[0].x + p.y * m[1].x + p.z * m[2].x + m[3].x,
                      p.x * m[0].y + p.y * m[1].y + p.z * m[2].y + m[3].y,
                      p.x * m[0].z + p.y * m[1].z + p.z * m[2].z + m[3].z);
    }
    Point3 VectorTransform(const Point3& v) const {
        return Point3(v.x * m[0].x + v.y * m[1].x + v.z * m[2].x, v.x * m[0].y + v.y * m[1].y + v.z * m[2].y,
                      v.x * m[0].z + v.y * m[1].z + v.z * m[2].z);
    }

    Matrix3 operator*(const Matrix3& b) const;
    Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }
    Matrix3 operator+(const Matrix3& b) const;
    Matrix3 operator-(const Matrix3& b) const;

    // Exact comparison of all twelve components.
    bool operator==(const Matrix3& b) const;
    bool operator!=(const Matrix3& b) const { return !(*this == b); }
    // Equal when every one of the twelve components differs by less than
    // epsilon in absolute value (strictly less).
    bool Equals(const Matrix3& b, float epsilon = 1e-6f) const;

private:
    static constexpr int Row(int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); }

    Point3 m[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& m) { return m.PointTransform(p); }
inline Point3 operator*(const Matrix3& m, const Point3& p) { return m.PointTransform(p); }
inline Point3 VectorTransform(const Matrix3& m, const Point3& v) { return m.VectorTransform(v); }
inline Point3 VectorTransform(const Point3& v, const Matrix3& m) { return m.VectorTransform(v); }

Matrix3 Inverse(const Matrix3& m);
Matrix3 ScaleMatrix(const Point3& s);
Matrix3 TransMatrix(const Point3& p);
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);

// Yaw, pitch and roll of the rotation of m, arranged so that the caller's
// (pitch, yaw, -roll) equals the vector v of the roll-pitch-yaw Euler form
// EulerToQuat((-v.z, v.y, -v.x), ZYX): pitch = -e[2], yaw = e[1], roll = e[0]
// with e = QuatToEuler(rotation of m, ZYX).
void GetYawPitchRoll(const Matrix3& m, float* yaw, float* pitch, float* roll);
