// The icon builders: counts, vertex positions, face records and, above all,
// what a person sees of each shape: the distinct visible segments of the
// wireframe (zero-length edges left out), compared with the figure each shape
// is meant to draw, built here from its description with exact trigonometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataoperator/icons/IconMeshes.h"

namespace {

using namespace RADudeda;

constexpr double kPi = 3.14159265358979323846;

struct Segment {
    Point3 a, b;
};

// The distinct visible segments of a mesh with a length above eps.
std::vector<Segment> VisibleSegments(const Mesh& mesh, float eps) {
    std::vector<Segment> out;
    auto same = [eps](const Point3& p, const Point3& q) { return Length(p - q) <= eps; };
    for (const Face& f : mesh.faces)
        for (int e = 0; e < 3; ++e) {
            if (!f.getEdgeVis(e)) continue;
            const Point3 a = mesh.verts[f.v[e]], b = mesh.verts[f.v[(e + 1) % 3]];
            if (same(a, b)) continue;
            bool known = false;
            for (const Segment& s : out)
                if ((same(s.a, a) && same(s.b, b)) || (same(s.a, b) && same(s.b, a))) known = true;
            if (!known) out.push_back({a, b});
        }
    return out;
}

// Every expected segment is drawn and nothing else is.
void ExpectSameSegments(const std::vector<Segment>& drawn, const std::vector<Segment>& expected, float eps,
                        const std::string& what) {
    auto same = [eps](const Point3& p, const Point3& q) { return Length(p - q) <= eps; };
    auto find = [&](const std::vector<Segment>& in, const Segment& s) {
        for (const Segment& t : in)
            if ((same(s.a, t.a) && same(s.b, t.b)) || (same(s.a, t.b) && same(s.b, t.a))) return true;
        return false;
    };
    EXPECT_EQ(drawn.size(), expected.size()) << what;
    for (const Segment& s : expected)
        EXPECT_TRUE(find(drawn, s)) << what << ": missing " << s.a.x << "," << s.a.y << "," << s.a.z << " - " << s.b.x
                                    << "," << s.b.y << "," << s.b.z;
    for (const Segment& s : drawn)
        EXPECT_TRUE(find(expected, s)) << what << ": extra " << s.a.x << "," << s.a.y << "," << s.a.z << " - "
                                       << s.b.x << "," << s.b.y << "," << s.b.z;
}

// A point at angle 18 k on a circle of the given diameter, centred at (cx, 0, z).
Point3 OnCircle(double diameter, int k, double z, double cx = 0) {
    const double a = 18.0 * k * kPi / 180.0;
    return Point3(float(cx + diameter / 2 * std::cos(a)), float(diameter / 2 * std::sin(a)), float(z));
}

void AddCircle(std::vector<Segment>& s, double diameter, double z, double cx = 0) {
    for (int k = 0; k < 20; ++k) s.push_back({OnCircle(diameter, k, z, cx), OnCircle(diameter, k + 1, z, cx)});
}

// A great circle through the poles in the plane of the angle 18 k.
void AddMeridianCircle(std::vector<Segment>& s, double diameter, int k) {
    const double a = 18.0 * k * kPi / 180.0;
    auto at = [&](int m) {  // polar angle 18 m, m = 0..20 around
        const double t = 18.0 * m * kPi / 180.0, r = diameter / 2;
        return Point3(float(r * std::sin(t) * std::cos(a)), float(r * std::sin(t) * std::sin(a)),
                      float(r * std::cos(t)));
    };
    for (int m = 0; m < 20; ++m) s.push_back({at(m), at(m + 1)});
}

constexpr float P1 = 10.0f, P2 = 6.0f, P3 = 20.0f;

struct ShapeCase {
    int code;
    const char* name;
    int verts, faces;
    std::vector<Segment> (*expected)();
};

std::vector<Segment> ArrowFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, 0);
    for (int k = 0; k < 20; k += 5) s.push_back({Point3(0, 0, 0), OnCircle(P1, k, 0)});
    const Point3 tip(0, 0, P3);
    s.push_back({Point3(0, 0, 0), tip});
    const float w = 0.348561f * P1, zb = P3 - 1.26f * P1;
    for (const Point3& p : {Point3(w, 0, zb), Point3(-w, 0, zb), Point3(0, w, zb), Point3(0, -w, zb)})
        s.push_back({tip, p});
    return s;
}

std::vector<Segment> BoxFigure() {
    std::vector<Segment> s;
    const float x = P1 / 2, y = P2 / 2;
    const Point3 c[4] = {Point3(-x, -y, 0), Point3(x, -y, 0), Point3(x, y, 0), Point3(-x, y, 0)};
    for (int i = 0; i < 4; ++i) {
        const Point3 up(0, 0, P3);
        s.push_back({c[i], c[(i + 1) % 4]});
        s.push_back({c[i] + up, c[(i + 1) % 4] + up});
        s.push_back({c[i], c[i] + up});
    }
    return s;
}

std::vector<Segment> CircleFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, 0);
    return s;
}

std::vector<Segment> ConeFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, 0);
    for (int k = 0; k < 20; k += 5) s.push_back({OnCircle(P1, k, 0), Point3(0, 0, P3)});
    return s;
}

std::vector<Segment> CylinderFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, -P3 / 2);
    AddCircle(s, P1, P3 / 2);
    for (int k = 0; k < 20; k += 5) s.push_back({OnCircle(P1, k, -P3 / 2), OnCircle(P1, k, P3 / 2)});
    return s;
}

std::vector<Segment> HalfCylinderFigure() {
    std::vector<Segment> s;
    const double d = 0.998872 * P1;
    AddCircle(s, d, 0);
    for (int k = 0; k < 20; k += 5) s.push_back({OnCircle(d, k, 0), OnCircle(d, k, -P3)});
    return s;
}

std::vector<Segment> OpenConeFigure() {
    std::vector<Segment> s;
    const double axis = -0.00437 * P1;
    AddCircle(s, P1 / 2, -P3 / 2, axis);
    for (int k = 0; k < 20; k += 5) {
        const Point3 middle = OnCircle(P1 / 2, k, -P3 / 2, axis);
        s.push_back({middle, OnCircle(P1, k, -P3, axis)});
        s.push_back({Point3(float(axis), 0, 0), middle});  // the front's apex
        s.push_back({Point3(0, 0, 0), middle});            // the back's apex
    }
    return s;
}

std::vector<Segment> OpenCylinderFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, 0);
    for (int k = 0; k < 20; k += 5) {  // each line in two halves meeting at the circle
        s.push_back({OnCircle(P1, k, -P3 / 2), OnCircle(P1, k, 0)});
        s.push_back({OnCircle(P1, k, 0), OnCircle(P1, k, P3 / 2)});
    }
    return s;
}

std::vector<Segment> PlaneFigure() {
    std::vector<Segment> s;
    const float a = P1 / 12, e = P1 / 4;
    const float cuts[4] = {-e, -a, a, e};
    for (float c : {-a, a})
        for (int i = 0; i < 3; ++i) {  // each line in three pieces, cut where it crosses the others
            s.push_back({Point3(c, cuts[i], 0), Point3(c, cuts[i + 1], 0)});
            s.push_back({Point3(cuts[i], c, 0), Point3(cuts[i + 1], c, 0)});
        }
    return s;
}

std::vector<Segment> PointFigure() {
    return {{Point3(-P1 / 2, 0, 0), Point3(P1 / 2, 0, 0)},
            {Point3(0, -P1 / 2, 0), Point3(0, P1 / 2, 0)},
            {Point3(0, 0, -P1 / 2), Point3(0, 0, P1 / 2)}};
}

std::vector<Segment> RectangleFigure() {
    const float x = P1 / 2, y = P2 / 2;
    const Point3 c[4] = {Point3(-x, -y, 0), Point3(x, -y, 0), Point3(x, y, 0), Point3(-x, y, 0)};
    return {{c[0], c[1]}, {c[1], c[2]}, {c[2], c[3]}, {c[3], c[0]}};
}

std::vector<Segment> SphereFigure() {
    std::vector<Segment> s;
    AddCircle(s, P1, 0);         // the equator
    AddMeridianCircle(s, P1, 0);  // the XZ plane
    AddMeridianCircle(s, P1, 5);  // the YZ plane
    return s;
}

std::vector<Segment> SquareFigure() {
    const float x = P1 / 2;
    const Point3 c[4] = {Point3(-x, -x, 0), Point3(x, -x, 0), Point3(x, x, 0), Point3(-x, x, 0)};
    return {{c[0], c[1]}, {c[1], c[2]}, {c[2], c[3]}, {c[3], c[0]}};
}

const std::vector<ShapeCase>& Shapes() {
    static const std::vector<ShapeCase> shapes = {
        {kIconArrow, "Arrow", 62, 108, ArrowFigure},
        {kIconBox, "Box", 8, 12, BoxFigure},
        {kIconCircle, "Circle", 42, 80, CircleFigure},
        {kIconCone, "Cone", 84, 160, ConeFigure},
        {kIconCylinder, "Cylinder", 84, 160, CylinderFigure},
        {kIconHalfCylinder, "Half Cylinder", 50, 48, HalfCylinderFigure},
        {kIconOpenCone, "Open Cone", 68, 96, OpenConeFigure},
        {kIconOpenCylinder, "Open Cylinder", 72, 88, OpenCylinderFigure},
        {kIconPlane, "Plane", 24, 24, PlaneFigure},
        {kIconPoint, "Point", 24, 36, PointFigure},
        {kIconRectangle, "Rectangle", 8, 4, RectangleFigure},
        {kIconSphere, "Sphere", 196, 224, SphereFigure},
        {-7, "square", 4, 2, SquareFigure},
    };
    return shapes;
}

TEST(IconShapes, EachShapeDrawsItsFigure) {
    for (const ShapeCase& shape : Shapes()) {
        Mesh mesh;
        BuildIconMesh(mesh, shape.code, P1, P2, P3);
        EXPECT_EQ(mesh.getNumVerts(), shape.verts) << shape.name;
        EXPECT_EQ(mesh.getNumFaces(), shape.faces) << shape.name;
        for (const Face& f : mesh.faces)
            for (DWORD v : f.v) ASSERT_LT(v, DWORD(mesh.getNumVerts())) << shape.name;
        ExpectSameSegments(VisibleSegments(mesh, 1e-4f), shape.expected(), 2e-4f, shape.name);
    }
}

TEST(IconShapes, ABuildReplacesWhatTheMeshHeld) {
    Mesh mesh;
    BuildSphereIconMesh(mesh, 5.0f);
    mesh.setMapSupport(1, true);
    BuildRectangleIconMesh(mesh, 4.0f, 2.0f);
    EXPECT_EQ(mesh.getNumVerts(), 8);
    EXPECT_EQ(mesh.getNumFaces(), 4);
    EXPECT_EQ(mesh.vertSel.GetSize(), 8) << "the selection arrays follow the counts";
    EXPECT_EQ(mesh.faceSel.GetSize(), 4);
}

// The faces and corners as written, for the shapes whose records are given
// one by one.
TEST(IconShapes, FaceRecordsAsWritten) {
    Mesh rect;
    BuildRectangleIconMesh(rect, 10.0f, 10.0f);
    const int rectFaces[4][4] = {{2, 0, 3, 0x5}, {1, 3, 0, 0x5}, {4, 6, 7, 0x3}, {7, 5, 4, 0x3}};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(rect.faces[f].v[0], DWORD(rectFaces[f][0])) << f;
        EXPECT_EQ(rect.faces[f].v[1], DWORD(rectFaces[f][1])) << f;
        EXPECT_EQ(rect.faces[f].v[2], DWORD(rectFaces[f][2])) << f;
        EXPECT_EQ(rect.faces[f].flags, DWORD(rectFaces[f][3])) << f;
        EXPECT_EQ(rect.faces[f].smGroup, 1u);
    }
    EXPECT_EQ(rect.verts[0], Point3(-5, -5, 0));
    EXPECT_EQ(rect.verts[3], Point3(5, 5, 0));
    EXPECT_EQ(rect.verts[6], rect.verts[2]);

    Mesh square;
    BuildSquareIconMesh(square);
    EXPECT_EQ(square.verts[1], Point3(0.5f, -0.5f, 0));
    for (const Face& f : square.faces) {
        EXPECT_EQ(f.flags, 0x10043u) << "material 1, edges A and B, bit 6";
        EXPECT_EQ(f.smGroup, 2u);
    }

    Mesh box;
    BuildBoxIconMesh(box, 10, 6, 20);
    EXPECT_EQ(box.faces[6].flags, 0x30043u);
    EXPECT_EQ(box.faces[6].smGroup, 16u);
    EXPECT_EQ(box.faces[11].v[0], 4u);
    EXPECT_EQ(box.verts[7], Point3(5, 3, 20));

    // The Cone's back carries flags of its own: the slant line at 0 degrees only.
    Mesh cone;
    BuildConeIconMesh(cone, 10, 20);
    EXPECT_EQ(cone.faces[80].flags, 0x10004u);
    EXPECT_EQ(cone.faces[100].flags, 0x20006u);
    EXPECT_EQ(cone.faces[102].flags, 0x20004u);
    EXPECT_EQ(cone.faces[139].flags, 0x20005u);
    EXPECT_EQ(cone.faces[80].v[0], 42u + 2) << "(m(L(1)), m(b), m(L(0)))";
    EXPECT_EQ(cone.faces[80].v[1], 42u);

    // The Sphere: material 1, smoothing group 1, the back a reversed copy.
    Mesh sphere;
    BuildSphereIconMesh(sphere, 10);
    for (const Face& f : sphere.faces) {
        EXPECT_EQ(f.getMatID(), 1);
        EXPECT_EQ(f.smGroup, 1u);
    }
    EXPECT_EQ(sphere.faces[112].v[0], sphere.faces[0].v[1] + 98);
    EXPECT_EQ(sphere.faces[112].v[1], sphere.faces[0].v[0] + 98);

    // The Open Cone's back clears bit 6 and has its own apex.
    Mesh open;
    BuildOpenConeIconMesh(open, 10, 20);
    for (int f = 0; f < 48; ++f) EXPECT_EQ(open.faces[48 + f].flags & 0x40u, 0u);
    EXPECT_TRUE(open.faces[0].flags & 0x40u);
    EXPECT_EQ(open.verts[33], Point3(-0.0437f, 0, 0));
    EXPECT_EQ(open.verts[67], Point3(0, 0, 0));
}

// Sizes are multiplied in double and rounded once; the unit values are the
// tables' (six decimals) and match the examples within one unit of the sixth
// decimal.
TEST(IconShapes, PositionsFromTheUnitTables) {
    const float p1 = 111.37f;  // a size for which single-precision products round differently
    auto product = [p1](double unit) { return static_cast<float>(static_cast<double>(p1) * unit); };

    Mesh circle;
    BuildCircleIconMesh(circle, p1);
    EXPECT_EQ(circle.verts[2].x, product(0.475528)) << "R(1): row 1 of the ring table";
    EXPECT_EQ(circle.verts[2].y, product(0.154509));
    EXPECT_EQ(circle.verts[5].x, product(0.154508)) << "row 4 is not row 1 mirrored";
    EXPECT_NE(product(0.475528), p1 * 0.475528f) << "the case shows the rounding";

    Mesh arrow;
    BuildArrowIconMesh(arrow, p1, 50.0f);
    const float w = product(0.348561);
    EXPECT_NE(w, p1 * 0.348561f);
    EXPECT_EQ(arrow.verts[51], Point3(0, -w, static_cast<float>(50.0 - 1.26 * double(p1))));
    EXPECT_EQ(arrow.verts[58], Point3(w, 0, static_cast<float>(50.0 - 1.26 * double(p1))));
    EXPECT_LT(arrow.verts[51].z, 0.0f) << "a head longer than the shaft reaches below the ground, unclamped";

    Mesh half;
    BuildHalfCylinderIconMesh(half, 1.0f, 2.0f);
    EXPECT_EQ(half.verts[1], Point3(0.499436f, 0, 0));
    EXPECT_EQ(half.verts[2], Point3(0.474992f, -0.154334f, 0)) << "clockwise";
    EXPECT_EQ(half.verts[23], Point3(-0.499436f, 0, -2.0f)) << "Q(10, -P3)";

    // Examples of the Open Cone's and the Sphere's unit values (P1 = 1).
    constexpr float kOneUnit = 1.5e-6f;  // one unit of the sixth decimal and the float rounding
    Mesh open;
    BuildOpenConeIconMesh(open, 1.0f, 1.0f);
    EXPECT_NEAR(open.verts[1].x, 0.49563f, kOneUnit);
    EXPECT_NEAR(open.verts[2].x, 0.471159f, kOneUnit);
    EXPECT_NEAR(open.verts[13].x, 0.24563f, kOneUnit);
    EXPECT_NEAR(open.verts[14].x, 0.233394f, kOneUnit);
    Mesh sphere;
    BuildSphereIconMesh(sphere, 1.0f);
    const Point3 ring1k1 = sphere.verts[7];  // ring 1 keeps 5, 10, 11, 15, 16, 0, 1, 4
    EXPECT_NEAR(ring1k1.x, 0.146946f, kOneUnit);
    EXPECT_NEAR(ring1k1.y, 0.047746f, kOneUnit);
    EXPECT_NEAR(ring1k1.z, 0.475528f, kOneUnit);
    EXPECT_NEAR(sphere.verts[1].y, 0.154509f, kOneUnit) << "ring 1's radius at 90 degrees";
    EXPECT_EQ(sphere.verts[0], Point3(0, 0, 0.5f));
    EXPECT_EQ(sphere.verts[97], Point3(0, 0, -0.5f));
    // Scaled in single precision.
    Mesh scaled;
    BuildSphereIconMesh(scaled, p1);
    for (int v = 0; v < 98; ++v) ASSERT_EQ(scaled.verts[v], sphere.verts[v] * p1) << v;
}

// Codes outside the list draw the square of side P1, whatever the code.
TEST(IconShapes, CodesOutsideTheListDrawTheSquare) {
    for (int code : {-1, -100, 12, 1000, int(0x80000000u)}) {
        Mesh mesh;
        BuildIconMesh(mesh, code, 6.0f, 99.0f, 99.0f);
        ASSERT_EQ(mesh.getNumVerts(), 4) << code;
        EXPECT_EQ(mesh.getNumFaces(), 2) << code;
        EXPECT_EQ(mesh.verts[0], Point3(-3, -3, 0)) << code;
        EXPECT_EQ(mesh.verts[3], Point3(3, 3, 0)) << code;
        const Box3 box = mesh.getBoundingBox();
        EXPECT_EQ(box.pmax - box.pmin, Point3(6, 6, 0)) << code;
    }
}

// Zero and negative sizes keep every count and never make a NaN; with P1 = 0
// the rings collapse onto the axis (every shape but the Box and the
// Rectangle, whose y extent is P2, lies on the z axis then).
TEST(IconShapes, ZeroAndNegativeSizesBuildValidMeshes) {
    for (const ShapeCase& shape : Shapes())
        for (float size : {0.0f, -4.0f}) {
            Mesh mesh;
            BuildIconMesh(mesh, shape.code, size, size == 0.0f ? P2 : size, size == 0.0f ? P3 : size);
            EXPECT_EQ(mesh.getNumVerts(), shape.verts) << shape.name << " " << size;
            EXPECT_EQ(mesh.getNumFaces(), shape.faces) << shape.name << " " << size;
            const bool onAxis = size == 0.0f && shape.code != kIconBox && shape.code != kIconRectangle;
            for (const Point3& v : mesh.verts) {
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << shape.name;
                if (onAxis) {
                    EXPECT_TRUE(v.x == 0 && v.y == 0) << shape.name;
                }
            }
            EXPECT_FALSE(mesh.getBoundingBox().IsEmpty()) << shape.name;
        }
}

TEST(IconShapes, SizesEachShapeReads) {
    for (int code : {int(kIconCircle), int(kIconPlane), int(kIconPoint), int(kIconSphere), -3}) {
        const IconSizesUsed used = IconShapeSizes(code);
        EXPECT_TRUE(used.p1 && !used.p2 && !used.p3) << code;
    }
    EXPECT_TRUE(IconShapeSizes(kIconBox).p2 && IconShapeSizes(kIconBox).p3);
    EXPECT_TRUE(IconShapeSizes(kIconRectangle).p2 && !IconShapeSizes(kIconRectangle).p3);
    for (int code : {int(kIconArrow), int(kIconCone), int(kIconCylinder), int(kIconHalfCylinder), int(kIconOpenCone),
                     int(kIconOpenCylinder)})
        EXPECT_TRUE(IconShapeSizes(code).p3 && !IconShapeSizes(code).p2) << code;
}

}  // namespace
