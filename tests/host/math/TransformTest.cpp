// Matrix3 and Quat conventions: row vectors (p * M, A * B applies A first),
// the rotation sense, the arithmetic of rotations, Euler round trips and the
// affine decomposition.
#include "host/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float kHalfPi = 1.5707964f;

::testing::AssertionResult Near(const Point3& a, const Point3& b, float eps = 1e-5f) {
    if (a.Equals(b, eps)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}
::testing::AssertionResult SameRotation(const Quat& a, const Quat& b, float eps = 1e-5f) {
    if (a.Equals(b, eps) || a.Equals(-b, eps)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
}  // namespace

TEST(Matrix3Test, RotateThenPreScaleThenTranslate) {
    Matrix3 m;
    m.SetRotate(QFromAngAxis(kHalfPi, Point3::ZAxis));
    m.PreScale(Point3(2, 3, 4), FALSE);  // scale applies before the rotation
    m.SetTrans(Point3(10, 0, 0));
    // (1, 1, 1) -> scaled (2, 3, 4) -> rotated (-3, 2, 4) -> translated.
    EXPECT_TRUE(Near(Point3(1, 1, 1) * m, Point3(7, 2, 4)));
    EXPECT_TRUE(Near(m * Point3(1, 1, 1), Point3(7, 2, 4)));                  // matrix on the left: same transform
    EXPECT_TRUE(Near(m.VectorTransform(Point3(1, 1, 1)), Point3(-3, 2, 4)));  // no translation

    Matrix3 inv = Inverse(m);
    EXPECT_TRUE(Near(Point3(7, 2, 4) * inv, Point3(1, 1, 1)));
    EXPECT_TRUE((m * inv).Equals(Matrix3(), 1e-5f));
}

TEST(Matrix3Test, CompositionAppliesLeftFirst) {
    Matrix3 t = TransMatrix(Point3(1, 0, 0));
    Matrix3 r = RotateZMatrix(kHalfPi);
    EXPECT_TRUE(Near(Point3(0, 0, 0) * (t * r), Point3(0, 1, 0)));  // move, then turn
    EXPECT_TRUE(Near(Point3(0, 0, 0) * (r * t), Point3(1, 0, 0)));  // turn, then move
    EXPECT_TRUE(Near(Point3(2, 0, 0) * (r * t), (Point3(2, 0, 0) * r) * t));
}

TEST(Matrix3Test, SingularInverseIsDefined) {
    Matrix3 flat = ScaleMatrix(Point3(2, 0, 4));
    Matrix3 inv = Inverse(flat);
    EXPECT_TRUE(Near(Point3(1, 1, 1) * inv, Point3(0.5f, 0.0f, 0.25f)));
}

TEST(Matrix3Test, ToleranceComparisonIsStrictBelowOneMillionth) {
    Matrix3 a;
    a.SetTrans(Point3(0.5f, 0, 0));
    struct Case {
        float delta;
        bool equal;
    } cases[] = {{0.0f, true}, {5e-7f, true}, {9e-7f, true}, {2e-6f, false}, {1e-5f, false}};
    for (const Case& c : cases) {
        for (int row = 0; row < 4; ++row) {
            Matrix3 b = a;
            Point3 p = b.GetRow(row);
            p.z += c.delta;
            b.SetRow(row, p);
            EXPECT_EQ(a.Equals(b), c.equal) << "delta " << c.delta << " row " << row;
        }
    }
}

TEST(QuatTest, RotationSenseAndProductOrderMatchMatrices) {
    Quat z90 = QFromAngAxis(kHalfPi, Point3::ZAxis);
    EXPECT_TRUE(Near(RotateVector(Point3(1, 0, 0), z90), Point3(0, 1, 0)));
    Matrix3 m;
    z90.MakeMatrix(m);
    EXPECT_TRUE(Near(Point3(1, 0, 0) * m, Point3(0, 1, 0)));
    EXPECT_TRUE(m.Equals(RotateZMatrix(kHalfPi), 1e-6f));

    Quat x90 = QFromAngAxis(kHalfPi, Point3::XAxis);
    Matrix3 mx, mz, mxz;
    x90.MakeMatrix(mx);
    z90.MakeMatrix(mz);
    (x90 * z90).MakeMatrix(mxz);
    EXPECT_TRUE(mxz.Equals(mx * mz, 1e-6f));  // a * b applies a first, like matrices
    EXPECT_TRUE(Near(RotateVector(Point3(0, 1, 0), x90 * z90), Point3(0, 0, 1) * mz));

    Matrix3 id;
    Quat().MakeMatrix(id);
    EXPECT_EQ(id, Matrix3());
    Quat(0, 0, 0, 0).MakeMatrix(id);  // the zero quaternion gives the identity rotation
    EXPECT_EQ(id, Matrix3());
    Matrix3 scaled;
    Quat(0, 0, 2.0f * std::sqrt(0.5f), 2.0f * std::sqrt(0.5f)).MakeMatrix(scaled);  // normalised first
    EXPECT_TRUE(scaled.Equals(m, 1e-6f));
    EXPECT_TRUE(SameRotation(Quat(m), z90));
}

TEST(QuatTest, ConjugateSandwichRotatesAndStoresComponentsAsGiven) {
    // The "Rotate By" shape: (conj(q) * p) * q with p = Quat(v, 0) rotates v by q.
    Quat q = QFromAngAxis(kHalfPi, Point3::ZAxis);
    Quat p(Point3(2, 0, 0), 0.0f);
    EXPECT_EQ(p, Quat(2, 0, 0, 0));  // unnormalised
    Quat r = (q.Conjugate() * p) * q;
    EXPECT_TRUE(Near(r.Vector(), Point3(0, 2, 0)));
    Quat same = (Quat().Conjugate() * p) * Quat();
    EXPECT_FLOAT_EQ(same.Vector().Length(), 2.0f);
}

TEST(QuatTest, ArithmeticOfRotations) {
    Quat a = QFromAngAxis(0.7f, Point3(1, 2, 3));
    Quat b = QFromAngAxis(-1.1f, Point3(0, 1, -1));
    EXPECT_TRUE(SameRotation(a - a, Quat()));  // a still object spins by nothing
    EXPECT_TRUE(SameRotation(b + (a - b), a));
    EXPECT_EQ(a + b, a * b);
    Quat z90 = QFromAngAxis(kHalfPi, Point3::ZAxis);
    EXPECT_TRUE(SameRotation(z90 / 2.0f, QFromAngAxis(kHalfPi / 2, Point3::ZAxis)));
    EXPECT_TRUE(SameRotation(z90 * 2.0f, QFromAngAxis(2 * kHalfPi, Point3::ZAxis)));
    EXPECT_EQ(z90 / 0.0f, Quat());
    EXPECT_EQ(z90 * 1.0f, z90);
    EXPECT_TRUE(SameRotation(a * Inverse(a), Quat()));
    EXPECT_NE(z90, -z90);  // equality is exact, component by component
}

TEST(QuatTest, SlerpEndsAndMidpoint) {
    Quat a = QFromAngAxis(0.2f, Point3::XAxis);
    Quat b = QFromAngAxis(1.4f, Point3::XAxis);
    EXPECT_EQ(Slerp(a, b, 0.0f), a);
    EXPECT_EQ(Slerp(a, b, 1.0f), b);
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.5f), QFromAngAxis(0.8f, Point3::XAxis)));
    // The shorter arc, also when b is given with the opposite sign.
    EXPECT_TRUE(SameRotation(Slerp(a, -b, 0.5f), QFromAngAxis(0.8f, Point3::XAxis)));
}

TEST(QuatTest, AngAxisConversions) {
    float angle;
    Point3 axis;
    AngAxisFromQ(QFromAngAxis(1.0f, Point3(0, 0, -2)), &angle, axis);
    EXPECT_NEAR(angle, 1.0f, 1e-6f);
    EXPECT_TRUE(Near(axis, Point3(0, 0, -1)));
    AngAxisFromQ(-QFromAngAxis(1.0f, Point3(0, 0, -2)), &angle, axis);  // -q is the same rotation
    EXPECT_NEAR(angle, 1.0f, 1e-6f);
    AngAxisFromQ(Quat(), &angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Point3(0, 0, 1));
    EXPECT_EQ(QFromAngAxis(1.0f, Point3(0, 0, 0)), Quat());
    EXPECT_TRUE(SameRotation(Quat(AngAxis(Point3(0, 1, 0), 0.5f)), QFromAngAxis(0.5f, Point3::YAxis)));
}

TEST(EulerTest, RoundTripsForBothOrders) {
    const float sets[][3] = {{0.1f, 0.2f, 0.3f}, {-1.2f, 0.7f, 2.5f}, {3.0f, -1.5f, -3.0f}, {0, 0, 0}};
    for (int order : {EULERTYPE_XYZ, EULERTYPE_ZYX}) {
        for (const auto& in : sets) {
            Quat q;
            EulerToQuat(in, q, order);
            float out[3];
            QuatToEuler(q, out, order, true);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], in[i], 2e-5f) << "order " << order << " i " << i;
        }
    }
    // XYZ applies X first: (1,0,0) is kept by X, then Z turns it to (0,1,0).
    float xz[3] = {kHalfPi, 0, kHalfPi};
    Quat q;
    EulerToQuat(xz, q, EULERTYPE_XYZ);
    EXPECT_TRUE(Near(RotateVector(Point3(1, 0, 0), q), Point3(0, 1, 0)));
    EulerToQuat(xz, q, EULERTYPE_ZYX);  // Z first: (1,0,0)->(0,1,0)->(0,0,1)
    EXPECT_TRUE(Near(RotateVector(Point3(1, 0, 0), q), Point3(0, 0, 1)));
}

TEST(EulerTest, RollPitchYawArrangementsRoundTrip) {
    // Vector -> Quat as (-z, y, -x) in ZYX; Quat -> Vector as (a1, -a2, a3) of
    // GetEuler; Matrix -> Vector as (pitch, yaw, -roll) of GetYawPitchRoll.
    const Point3 vs[] = {Point3(0.3f, -0.4f, 1.1f), Point3(-2.0f, 1.2f, 0.5f), Point3(0, 0, 0)};
    for (const Point3& v : vs) {
        float e[3] = {-v.z, v.y, -v.x};
        Quat q;
        EulerToQuat(e, q, EULERTYPE_ZYX);
        float a[3];
        q.GetEuler(a);
        EXPECT_TRUE(Near(Point3(a[0], -a[1], a[2]), v));
        Matrix3 m;
        q.MakeMatrix(m);
        float yaw, pitch, roll;
        GetYawPitchRoll(m, &yaw, &pitch, &roll);
        EXPECT_TRUE(Near(Point3(pitch, yaw, -roll), v));
        Quat back;
        back.SetEuler(a[0], a[1], a[2]);
        EXPECT_TRUE(SameRotation(back, q));
    }
}

TEST(DecompAffineTest, ReconstructsAndCarriesMirrorInSign) {
    struct Case {
        Quat rotation;
        Point3 scale;
        Point3 trans;
        float sign;
    } cases[] = {
        {QFromAngAxis(0.6f, Point3(1, 1, 0)), Point3(2, 3, 0.5f), Point3(1, -2, 3), 1.0f},
        {Quat(), Point3(1, 1, 1), Point3(0, 0, 0), 1.0f},
        {QFromAngAxis(2.0f, Point3(0, 0, 1)), Point3(-1, 1, 1), Point3(4, 0, 0), -1.0f},  // mirrored
        {QFromAngAxis(-1.0f, Point3(1, 2, 3)), Point3(-2, -2, -2), Point3(0, 1, 0), -1.0f},
        {QFromAngAxis(0.3f, Point3(0, 1, 0)), Point3(1, 0, 2), Point3(0, 0, 0), 1.0f},  // flattened
    };
    for (const Case& c : cases) {
        Matrix3 m;
        m.SetRotate(c.rotation);
        m.PreScale(c.scale, FALSE);
        m.SetTrans(c.trans);
        AffineParts ap;
        decomp_affine(m, &ap);
        EXPECT_EQ(ap.f, c.sign);
        EXPECT_GE(ap.k.x, 0.0f);
        EXPECT_GE(ap.k.y, 0.0f);
        EXPECT_GE(ap.k.z, 0.0f);
        EXPECT_EQ(ap.t, c.trans);
        EXPECT_TRUE(ComposeAffine(ap).Equals(m, 1e-5f));

        // The reconstruction written out: Inverse(U) K U Q F T.
        Matrix3 U, Q, F = ScaleMatrix(Point3(ap.f, ap.f, ap.f)), T = TransMatrix(ap.t);
        ap.u.MakeMatrix(U, false);
        ap.q.MakeMatrix(Q, false);
        EXPECT_TRUE((Inverse(U) * ScaleMatrix(ap.k) * U * Q * F * T).Equals(m, 1e-5f));
    }
    // Positive scale without shear: the rotation and the factors come straight back.
    Matrix3 m;
    Quat r = QFromAngAxis(0.9f, Point3(0, 1, 1));
    m.SetRotate(r);
    m.PreScale(Point3(3, 3, 3), FALSE);
    AffineParts ap;
    decomp_affine(m, &ap);
    EXPECT_TRUE(SameRotation(ap.q, r));
    EXPECT_TRUE(Near(ap.k, Point3(3, 3, 3)));
}

// The stretch keeps the order of the axes it acts along: a diagonal stretch
// comes back with u = identity and k in axis order, also after a rotation or
// a mirror, and a stretch along slightly rotated axes gives that rotation.
TEST(DecompAffineTest, StretchAxesKeepTheirOrder) {
    struct Case {
        Quat rotation;
        Point3 scale;
        float sign;
    } cases[] = {
        {Quat(), Point3(2, 3, 4), 1.0f},
        {Quat(), Point3(4, 3, 2), 1.0f},
        {Quat(), Point3(3, 4, 2), 1.0f},
        {QFromAngAxis(0.7f, Point3(1, 2, 3)), Point3(2, 3, 4), 1.0f},
        {QFromAngAxis(2.5f, Point3(0, 0, 1)), Point3(5, 1, 3), 1.0f},
        {Quat(), Point3(-2, 3, 4), -1.0f},
    };
    for (const Case& c : cases) {
        Matrix3 m;
        m.SetRotate(c.rotation);
        m.PreScale(c.scale, FALSE);  // the stretch applies along the axes, then the rotation
        AffineParts ap;
        decomp_affine(m, &ap);
        Point3 k(std::fabs(c.scale.x), std::fabs(c.scale.y), std::fabs(c.scale.z));
        EXPECT_TRUE(Near(ap.k, k));
        EXPECT_TRUE(SameRotation(ap.u, Quat()));
        EXPECT_EQ(ap.f, c.sign);
        if (c.sign > 0) {
            EXPECT_TRUE(SameRotation(ap.q, c.rotation));
        }
        EXPECT_TRUE(ComposeAffine(ap).Equals(m, 1e-5f));
    }
    // Stretch (2, 3, 4) along axes turned 0.3 rad about (1, 1, 0): M = Inverse(U) K U.
    Quat turn = QFromAngAxis(0.3f, Point3(1, 1, 0));
    Matrix3 U;
    turn.MakeMatrix(U, false);
    Matrix3 m = Inverse(U) * ScaleMatrix(Point3(2, 3, 4)) * U;
    AffineParts ap;
    decomp_affine(m, &ap);
    EXPECT_TRUE(Near(ap.k, Point3(2, 3, 4)));
    EXPECT_TRUE(SameRotation(ap.u, turn));
    EXPECT_TRUE(SameRotation(ap.q, Quat()));
}
