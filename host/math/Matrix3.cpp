// Matrix3 operations in the row-vector convention (p * M, A * B applies A first).
#include "host/math/Matrix3.h"

#include "host/math/Quat.h"
#include "host/math/SymmetricEigen.h"

#include <cmath>

// Composes, edits and inverts affine transforms held as three axis rows and a translation row. The
// product sends the axis rows through b as directions and the translation row as a point, so only
// the latter picks up b's translation. The Pre and post rotations build a rotation matrix and
// multiply it on the left or right, while scales and translations edit rows directly. Inversion
// uses cofactors, or an eigen decomposition when the 3x3 part is nearly singular.
Matrix3 Matrix3::operator*(const Matrix3& b) const {
    Matrix3 r(false);
    for (int i = 0; i < 3; ++i) r.m[i] = b.VectorTransform(m[i]);
    r.m[3] = b.PointTransform(m[3]);
    return r;
}

Matrix3 Matrix3::operator+(const Matrix3& b) const {
    return Matrix3(m[0] + b.m[0], m[1] + b.m[1], m[2] + b.m[2], m[3] + b.m[3]);
}

Matrix3 Matrix3::operator-(const Matrix3& b) const {
    return Matrix3(m[0] - b.m[0], m[1] - b.m[1], m[2] - b.m[2], m[3] - b.m[3]);
}

bool Matrix3::operator==(const Matrix3& b) const {
    return m[0] == b.m[0] && m[1] == b.m[1] && m[2] == b.m[2] && m[3] == b.m[3];
}

// The negated less-than also rejects NaN differences, and an epsilon of 0 makes even identical
// matrices unequal.
bool Matrix3::Equals(const Matrix3& b, float epsilon) const {
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(m[i][c] - b.m[i][c]) < epsilon)) return false;
    return true;
}

// Only lengths change: skewed rows stay skewed and a mirroring matrix stays mirroring.
void Matrix3::NoScale() {
    for (int i = 0; i < 3; ++i) m[i] = m[i].Normalize();
}

void Matrix3::SetRotate(const Quat& q) { q.MakeMatrix(*this, false); }

void Matrix3::SetRotateX(float angle) { *this = RotateXMatrix(angle); }
void Matrix3::SetRotateY(float angle) { *this = RotateYMatrix(angle); }
void Matrix3::SetRotateZ(float angle) { *this = RotateZMatrix(angle); }
void Matrix3::SetScale(const Point3& s) { *this = ScaleMatrix(s); }

void Matrix3::PreScale(const Point3& s, bool /*trans*/) {
    // A scale on the left multiplies whole rows, since row i is the image of axis i.
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
}

// The offset p is given in the space before this transform, so it passes through the axes and is
// added to the old translation.
void Matrix3::PreTranslate(const Point3& p) { m[3] = PointTransform(p); }

// The translation row is unchanged here, because the left factor has none; the post-rotations
// below turn it as well.
void Matrix3::PreRotateX(float angle) { *this = RotateXMatrix(angle) * *this; }
void Matrix3::PreRotateY(float angle) { *this = RotateYMatrix(angle) * *this; }
void Matrix3::PreRotateZ(float angle) { *this = RotateZMatrix(angle) * *this; }
void Matrix3::PreRotate(const Quat& q) {
    Matrix3 r;
    q.MakeMatrix(r);
    *this = r * *this;
}

void Matrix3::Scale(const Point3& s, bool trans) {
    // A scale on the right multiplies columns, hence the component-wise product on each row.
    for (int i = 0; i < (trans ? 4 : 3); ++i) m[i] *= s;
}

void Matrix3::RotateX(float angle) { *this = *this * RotateXMatrix(angle); }
void Matrix3::RotateY(float angle) { *this = *this * RotateYMatrix(angle); }
void Matrix3::RotateZ(float angle) { *this = *this * RotateZMatrix(angle); }
void Matrix3::Rotate(const Quat& q) {
    Matrix3 r;
    q.MakeMatrix(r);
    *this = *this * r;
}

// The triple product of the rows is the signed volume scale: rows scaled by 2, 3 and 4 give 24,
// and mirroring one axis gives -24.
float Matrix3::Determinant() const { return DotProd(m[0], m[1] ^ m[2]); }

void Matrix3::Invert() {
    // Cofactors in double: the inverse of a well-conditioned float matrix then
    // rounds once.
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    double scale = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scale = std::fmax(scale, std::fabs(a[i][j]));
    double inv[3][3];
    // The determinant grows with the cube of the entries, so the limit does too. A uniform scale
    // of 0.001 has determinant 1e-9 against a limit of 1e-21 and is inverted normally.
    if (scale > 0.0 && std::fabs(det) > 1e-12 * scale * scale * scale) {
        double r = 1.0 / det;
        inv[0][0] = c00 * r;
        // Cofactors go in transposed: the one for row 0, column 1 lands in row 1, column 0.
        inv[1][0] = c01 * r;
        inv[2][0] = c02 * r;
        inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * r;
        inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * r;
        inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * r;
        inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * r;
        inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * r;
        inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * r;
    } else {
        // Singular (a zero scale, for instance): the pseudo-inverse
        // A+ = A^T (A A^T)+, which inverts the directions that survive and
        // maps the collapsed ones to zero.
        Mat3d aat{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) aat.a[i][j] += a[i][k] * a[j][k];
        Mat3d v;
        double lambda[3];
        SymmetricEigen(aat, v, lambda);
        // The eigenvalues are squared stretches, largest first, so 1e-12 here drops directions
        // stretched less than about 1e-6 of the largest.
        double tol = lambda[0] * 1e-12;
        double pinvAat[3][3] = {};
        for (int e = 0; e < 3; ++e) {
            if (lambda[e] <= tol || lambda[e] <= 0.0) continue;
            // Adds the outer product of eigenvector e, a column of v, divided by its eigenvalue.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) pinvAat[i][j] += v.a[i][e] * v.a[j][e] / lambda[e];
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = 0.0;
                // Indexing a[k][i] reads A transposed. For a scale of (2, 3, 0), the first entry
                // is 2 * 1/4 = 1/2, the second 3 * 1/9 = 1/3, and the third stays 0.
                for (int k = 0; k < 3; ++k) sum += a[k][i] * pinvAat[k][j];
                inv[i][j] = sum;
            }
    }
    Matrix3 r(false);
    for (int i = 0; i < 3; ++i) r.m[i] = Point3(inv[i][0], inv[i][1], inv[i][2]);
    // From q = p * A + t follows p = q * A^-1 - t * A^-1, so the new translation is the old one
    // sent through the inverse and negated. It must be read from m before *this is overwritten.
    r.m[3] = -r.VectorTransform(m[3]);
    *this = r;
}

Matrix3 Inverse(const Matrix3& m) {
    Matrix3 r = m;
    r.Invert();
    return r;
}

Matrix3 ScaleMatrix(const Point3& s) {
    return Matrix3(Point3(s.x, 0.0f, 0.0f), Point3(0.0f, s.y, 0.0f), Point3(0.0f, 0.0f, s.z), Point3());
}

Matrix3 TransMatrix(const Point3& p) {
    Matrix3 r;
    r.SetTrans(p);
    return r;
}

// Counter-clockwise rotations looking down the axis towards the origin, in
// the row convention (row i is the image of axis i).
Matrix3 RotateXMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, c, s), Point3(0.0f, -s, c), Point3());
}

Matrix3 RotateYMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    // The minus sign sits in row 0 here, unlike X and Z: a quarter turn takes z to x and x to -z.
    return Matrix3(Point3(c, 0.0f, -s), Point3(0.0f, 1.0f, 0.0f), Point3(s, 0.0f, c), Point3());
}

Matrix3 RotateZMatrix(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix3(Point3(c, s, 0.0f), Point3(-s, c, 0.0f), Point3(0.0f, 0.0f, 1.0f), Point3());
}

void GetYawPitchRoll(const Matrix3& m, float* yaw, float* pitch, float* roll) {
    float e[3];
    QuatToEuler(Quat(m), e, EULERTYPE_ZYX, true);
    // Each output pointer may be null on its own, and that angle is then skipped.
    if (pitch) *pitch = -e[2];
    if (yaw) *yaw = e[1];
    if (roll) *roll = e[0];
}
