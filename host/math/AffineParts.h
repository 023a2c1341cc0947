// Affine decomposition of a transform into translation t, rotation q, stretch
// rotation u, stretch factors k and sign f, such that (row convention, applied
// left to right)
//
//     M = Inverse(U) * ScaleMatrix(k) * U * Q * F * T
//
// with U and Q the matrices of u and q, F = f times the identity and T the
// translation by t. It is a polar decomposition: the 3x3 part is S R with S
// symmetric positive semi-definite (the stretch, S = U^-1 K U) and R
// orthogonal. The factors k are never negative: a mirroring transform gives
// f = -1 and the rotation q of -R. The stretch axes are ordered and signed so
// that U is the rotation nearest the identity: a stretch along the axes gives
// u = identity and k in axis order (diag(2,3,4) gives k = (2,3,4)).
#pragma once

#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "host/math/Quat.h"

struct AffineParts {
    Point3 t;        // translation
    Quat q;          // essential rotation
    Quat u;          // stretch rotation
    Point3 k;        // stretch factors, >= 0
    float f = 1.0f;  // sign of the determinant: +1 or -1
};

void decomp_affine(const Matrix3& m, AffineParts* parts);
// The transform that decomp_affine took apart.
Matrix3 ComposeAffine(const AffineParts& parts);
