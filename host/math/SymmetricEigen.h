// Eigen decomposition of a symmetric 3x3 matrix by cyclic Jacobi rotations, in
// double precision. Used by the affine decomposition and the pseudo-inverse of
// singular matrices; pure computation with no host dependencies.
#pragma once

struct Mat3d {
    double a[3][3];
};

// Finds V (orthonormal, columns are eigenvectors, determinant +1) and the
// eigenvalues so that s = V diag(values) V^T. Values are sorted descending.
void SymmetricEigen(const Mat3d& s, Mat3d& v, double values[3]);
