// The closest-point-by-normal walk (see the header).
#include "suboperators/scene/GeometryKernels.h"

namespace SubOperators {

// Looks on a triangle for the barycentric u, v at which x lies along the interpolated normal. Each
// step projects x onto the current normal, then solves for u, v with that multiple held fixed and
// clamps them into the triangle. The caller supplies starting values in u, v and size; using up
// the steps also returns true, with the last pair.
bool ClosestPointByNormal(const NormalSearchFace& face, const Point3& x, float& u, float& v, float& size) {
    const Point3& p0 = face.corner[0];
    const Point3& n0 = face.normal[0];
    const Point3 e1 = face.corner[1] - p0, e2 = face.corner[2] - p0;
    const Point3 d1 = face.normal[1] - n0, d2 = face.normal[2] - n0;
    const Point3 r0 = x - p0;
    // Must be read before the end, where size is overwritten with the found distance.
    const float tolerance = 0.001f * size;
    const float squaredTolerance = tolerance * tolerance;
    for (int step = 0; step < 20; ++step) {
        const float w = 1.0f - u - v;
        const Point3 p = p0 * w + face.corner[1] * u + face.corner[2] * v;
        const Point3 n = n0 * w + face.normal[1] * u + face.normal[2] * v;
        const float nn = n % n;
        if (nn == 0.0f) return false;
        const Point3 toX = x - p;
        const float m = (n % toX) / nn;
        const Point3 residual = toX - n * m;
        if (squaredTolerance > residual % residual) break;
        // With m fixed, p + n * m = x is linear in u and v, with a1 and a2 as columns; the normal
        // equations below solve it by least squares.
        const Point3 a1 = e1 + d1 * m, a2 = e2 + d2 * m;
        const Point3 r = r0 - n0 * m;
        const float a = a2 % a2, b = a1 % a1, c = a1 % a2;
        const float g = a * b - c * c;
        if (g == 0.0f) return false;
        float nu = ((r % a1) * a - (r % a2) * c) / g;
        float nv = ((r % a2) * b - (r % a1) * c) / g;
        if (nu >= 0.0f && nv >= 0.0f && nu + nv <= 1.0f) {
            u = nu, v = nv;
            continue;
        }
        if (nu < 0.0f) {
            u = 0.0f;
            v = nv < 0.0f ? 0.0f : (nv > 1.0f ? 1.0f : nv);
        } else if (nv < 0.0f) {
            v = 0.0f;
            u = nu > 1.0f ? 1.0f : nu;
        } else {
            // Takes half the excess over 1 from each: 0.9, 0.5 gives h = 0.2 and so 0.7, 0.3; 0.1,
            // 1.5 gives h = 0.3 and lands on the corner 0, 1.
            const float h = (nu + nv - 1.0f) * 0.5f;
            if (nu < h) {
                u = 0.0f, v = 1.0f;
            } else if (nv < h) {
                u = 1.0f, v = 0.0f;
            } else {
                u = nu - h, v = nv - h;
            }
        }
    }
    // Computed afresh because the last step may have moved u, v after p was taken.
    const Point3 at = p0 * (1.0f - u - v) + face.corner[1] * u + face.corner[2] * v;
    size = (x - at).Length();
    return true;
}

}  // namespace SubOperators
