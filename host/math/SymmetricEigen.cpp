// Cyclic Jacobi sweeps: converges quadratically; 3x3 needs a handful of sweeps.
#include "host/math/SymmetricEigen.h"

#include <cmath>
#include <utility>

// Diagonalises a copy of s by rotating it in one coordinate plane after another and applies the
// same rotations to v, which starts as the identity. The columns of v thus become eigenvectors
// while the diagonal turns into the eigenvalues, and both are then sorted together. s must be
// symmetric, since the angles are worked out from its upper triangle. A diagonal input needs no
// rotation.
void SymmetricEigen(const Mat3d& s, Mat3d& v, double values[3]) {
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = s.a[i][j];
            v.a[i][j] = i == j ? 1.0 : 0.0;
        }
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        double diag = std::fabs(a[0][0]) + std::fabs(a[1][1]) + std::fabs(a[2][2]);
        if (off <= 1e-300 || off <= diag * 1e-17) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // Taking the smaller root for the tangent keeps the turn within 45 degrees, which
                // helps the sweeps converge. With a[p][p] = a[q][q] = 2 and a[p][q] = 1, theta is
                // 0, t is 1 and the diagonal becomes 1 and 3.
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0);
                double sn = t * c;
                for (int k = 0; k < 3; ++k) {  // a = J^T a J
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - sn * akq;
                    a[k][q] = sn * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - sn * aqk;
                    a[q][k] = sn * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    double vkp = v.a[k][p], vkq = v.a[k][q];
                    v.a[k][p] = c * vkp - sn * vkq;
                    v.a[k][q] = sn * vkp + c * vkq;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[i][i];
    // Sort descending, moving eigenvector columns along.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2 - i; ++j)
            if (values[j] < values[j + 1]) {
                std::swap(values[j], values[j + 1]);
                for (int k = 0; k < 3; ++k) std::swap(v.a[k][j], v.a[k][j + 1]);
            }
    double det = v.a[0][0] * (v.a[1][1] * v.a[2][2] - v.a[1][2] * v.a[2][1]) -
                 v.a[0][1] * (v.a[1][0] * v.a[2][2] - v.a[1][2] * v.a[2][0]) +
                 v.a[0][2] * (v.a[1][0] * v.a[2][1] - v.a[1][1] * v.a[2][0]);
    // Negating one column leaves it an eigenvector and turns a reflection into a rotation.
    if (det < 0)
        for (int k = 0; k < 3; ++k) v.a[k][2] = -v.a[k][2];
}
