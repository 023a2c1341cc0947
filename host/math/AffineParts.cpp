// Polar decomposition through the eigen decomposition of A A^T.
//
// Row convention: A = S R with S = sqrt(A A^T). With A A^T = V diag(l) V^T,
// k = sqrt(l) and the rows of W = V^T R are (row i of V^T A) / k_i; rows of a
// collapsed direction (k_i = 0) are completed by cross products so that W,
// and with it R = V W, stays orthonormal.
#include "host/math/AffineParts.h"

#include "host/math/SymmetricEigen.h"

#include <cmath>

namespace {
struct V3 {
    double x, y, z;
};
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(const V3& a) { return std::sqrt(Dot(a, a)); }
V3 Scaled(const V3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Any unit vector orthogonal to a unit vector a.
V3 AnyOrthogonal(const V3& a) {
    V3 axis = std::fabs(a.x) < 0.6 ? V3{1, 0, 0} : (std::fabs(a.y) < 0.6 ? V3{0, 1, 0} : V3{0, 0, 1});
    V3 c = Cross(a, axis);
    return Scaled(c, 1.0 / Len(c));
}

Matrix3 RowsToMatrix(const double r[3][3]) {
    return Matrix3(Point3(r[0][0], r[0][1], r[0][2]), Point3(r[1][0], r[1][1], r[1][2]),
                   Point3(r[2][0], r[2][1], r[2][2]), Point3());
}
}  // namespace

void decomp_affine(const Matrix3& m, AffineParts* parts) {
    if (!parts) return;
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m.GetRow(i)[j];

    Mat3d aat{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c) aat.a[i][j] += a[i][c] * a[j][c];
    Mat3d v;
    double lambda[3];
    SymmetricEigen(aat, v, lambda);
    double k[3];
    for (int i = 0; i < 3; ++i) k[i] = std::sqrt(lambda[i] > 0.0 ? lambda[i] : 0.0);

    // Rows of W = V^T R.
    double tol = (k[0] > 0.0 ? k[0] : 1.0) * 1e-6;
    V3 w[3];
    bool have[3];
    for (int i = 0; i < 3; ++i) {
        V3 row{0, 0, 0};  // row i of V^T A
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int r = 0; r < 3; ++r) s += v.a[r][i] * a[r][c];
            (&row.x)[c] = s;
        }
        have[i] = k[i] > tol && Len(row) > 0.0;
        if (have[i]) w[i] = Scaled(row, 1.0 / Len(row));
    }
    // Complete collapsed directions (k sorted, so they are the last rows).
    if (!have[0]) w[0] = {1, 0, 0}, have[0] = true;
    if (!have[1]) {
        w[1] = AnyOrthogonal(w[0]);
    } else {  // re-orthogonalise against rounding
        w[1] = Scaled(
            V3{w[1].x - Dot(w[1], w[0]) * w[0].x, w[1].y - Dot(w[1], w[0]) * w[0].y, w[1].z - Dot(w[1], w[0]) * w[0].z},
            1.0);
        w[1] = Scaled(w[1], 1.0 / Len(w[1]));
    }
    V3 third = Cross(w[0], w[1]);
    if (have[2]) {
        // Keep the sign of the measured row: it carries the mirroring.
        w[2] = Dot(third, w[2]) < 0.0 ? Scaled(third, -1.0) : third;
    } else {
        w[2] = third;
    }

    // R = V W.
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            r[i][c] = v.a[i][0] * (&w[0].x)[c] + v.a[i][1] * (&w[1].x)[c] + v.a[i][2] * (&w[2].x)[c];
    double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                 r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    parts->f = det < 0.0 ? -1.0f : 1.0f;
    if (det < 0.0)
        for (auto& row : r)
            for (double& x : row) x = -x;

    // U = V^T: its rows are the eigenvectors (V has determinant +1). The
    // eigenvectors come sorted by factor, but the stretch S = U^-1 K U does not
    // depend on their order or sign: of the orderings and signs that keep U a
    // rotation, take the one nearest the identity (largest trace), so that a
    // stretch along the axes gives u = identity and k in axis order, and
    // interpolating two decompositions does not pass through a swap of axes.
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    int bestOrder = 0, bestSigns = 0;
    double bestTrace = -1e300;
    for (int o = 0; o < 6; ++o) {
        const int* order = kOrders[o];
        // The determinant of the reordered rows before signs: +1 for an even
        // permutation, -1 for an odd one.
        double permSign = (o == 1 || o == 2 || o == 5) ? -1.0 : 1.0;
        for (int signs = 0; signs < 8; ++signs) {
            double s[3] = {signs & 1 ? -1.0 : 1.0, signs & 2 ? -1.0 : 1.0, signs & 4 ? -1.0 : 1.0};
            if (permSign * s[0] * s[1] * s[2] < 0.0) continue;
            double trace = 0.0;
            for (int i = 0; i < 3; ++i) trace += s[i] * v.a[i][order[i]];  // row i of U' is s_i * column order[i] of V
            if (trace > bestTrace + 1e-12) bestTrace = trace, bestOrder = o, bestSigns = signs;
        }
    }
    double u[3][3];
    double kOrdered[3];
    for (int i = 0; i < 3; ++i) {
        int column = kOrders[bestOrder][i];
        double sign = bestSigns & (1 << i) ? -1.0 : 1.0;
        for (int c = 0; c < 3; ++c) u[i][c] = sign * v.a[c][column];
        kOrdered[i] = k[column];
    }

    parts->t = m.GetTrans();
    parts->q = Quat(RowsToMatrix(r));
    parts->u = Quat(RowsToMatrix(u));
    parts->k = Point3(kOrdered[0], kOrdered[1], kOrdered[2]);
}

Matrix3 ComposeAffine(const AffineParts& parts) {
    Matrix3 u, q;
    parts.u.MakeMatrix(u);
    parts.q.MakeMatrix(q);
    Matrix3 result = Inverse(u) * ScaleMatrix(parts.k) * u * q * ScaleMatrix(Point3(parts.f, parts.f, parts.f));
    result.SetTrans(parts.t);
    return result;
}
