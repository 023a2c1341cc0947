// Geometry's surface-location and vertex Types that need no material: Point
// Position (with the offset along the normal), Point Normal, Point Material
// Index, Vertex Position, Normal and Selection, and the random surface and
// volume points (never past the face's far edge, inside the volume, nothing
// for an object without faces).
#include "core/CompoundIndex.h"
#include "host/object/Control.h"
#include "host/particles/PreciseTimeValue.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using GeometryPoints = GeometryFixture;


bool Close(const Point3& a, const Point3& b, float eps = 1e-5f) { return (a - b).Length() < eps; }

}  // namespace

TEST_F(GeometryPoints, PositionNormalAndMaterialIndexOfASurfaceLocation) {
    AddMesh(UnitTriangle(7), TransMatrix(Point3(1, 2, 3)));
    ::Particles particles(3);
    const int face0 = CompoundIndexFromFaceObjectIndex(0, 0);
    Feed(3, CVNRawDataType::Pair, [face0] {
        return PairChannel({face0, face0, CompoundIndexFromFaceObjectIndex(0, 1)},
                           {Point3(0, 0, 2), Point3(0.5f, 0.25f, 0), Point3(0.2f, 0.2f, 0)});
    });
    Set(kGeomType, kGeomPointPosition);
    const std::vector<Point3> points = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(points[0], Point3(1, 2, 5)));  // the first corner, 2 along the normal
    EXPECT_TRUE(Close(points[1], Point3(1.5f, 2.25f, 3)));
    EXPECT_EQ(points[2], Point3(0, 0, 0));  // object 1 of 1: no value
    Set(kGeomType, kGeomPointNormal);
    const std::vector<Point3> normals = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(normals[1], Point3(0, 0, 1)));
    Set(kGeomType, kGeomPointMaterialIndex);
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 3), (std::vector<int>{7, 7, 0}));
}

// Point Position over a filter, at the particles' own ticks, on a moving
// object and a still one, with locations that give no value between the
// others; and one location for every particle (a global input). Each value
// is the corners interpolated by the pair (plus the offset along the face's
// unit normal) carried by the object's transform at the particle's tick.
TEST_F(GeometryPoints, PositionAtEachParticlesTickUnderAFilter) {
    const Matrix3 still = TransMatrix(Point3(1, 2, 3));
    AddMesh(UnitTriangle(), still);
    INode* moving = AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(4, 0, 0)));
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        moving->SetNodeTM(480, TransMatrix(Point3(4, 8, 0)));
    }
    const Mesh box = BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1));
    const int n = 16;
    ::Particles particles(n);
    std::vector<PreciseTimeValue> times;
    std::vector<int> compounds;
    std::vector<Point3> pairs;
    std::vector<bool> pass;
    for (int i = 0; i < n; ++i) {
        times.push_back(PreciseTimeValue(160 + 10 * i));
        const int kind = i % 4;
        compounds.push_back(kind == 0   ? CompoundIndexFromFaceObjectIndex(0, 0)
                            : kind == 1 ? CompoundIndexFromFaceObjectIndex(i % 12, 1)
                            : kind == 2 ? CompoundIndexFromFaceObjectIndex(12, 1)  // beyond the box's faces
                                        : (i == 3 ? -1 : CompoundIndexFromFaceObjectIndex(0, 2)));  // no object 2
        pairs.push_back(Point3(0.25f, 0.5f, i % 8 == 1 ? 0.5f : 0.0f));
        pass.push_back(i % 5 != 4);
    }
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
    Feed(3, CVNRawDataType::Pair, [&] { return PairChannel(compounds, pairs); });
    {
        HoldSuspendGuard guard;
        auto* filter = owned(new TestSubOp(0));
        filter->outputType = CVNRawDataType::Bool;
        filter->make = [pass](IObject*) { return MakeBools(pass); };
        item->SetFilterNode(filter);
    }
    Set(kGeomType, kGeomPointPosition);
    Set(kGeomTimeSource, 0);
    auto expected = [&](int i, int compound, const Point3& pair) {
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(compound, face, object);
        if (!pass[size_t(i)] || object < 0 || object > 1 || face < 0) return Point3(0, 0, 0);
        const Mesh& mesh = object == 0 ? UnitTriangle() : box;
        if (face >= mesh.getNumFaces()) return Point3(0, 0, 0);
        const Face& fc = mesh.faces[size_t(face)];
        Point3 p = mesh.verts[fc.v[0]] * (1.0f - pair.x - pair.y) + mesh.verts[fc.v[1]] * pair.x +
                   mesh.verts[fc.v[2]] * pair.y + mesh.FaceNormal(face, true) * pair.z;
        return p * (object == 0 ? still : moving->GetObjTMAfterWSM(times[size_t(i)].Tick()));
    };
    const std::vector<Point3> points = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, n);
    ASSERT_EQ(int(points.size()), n);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(Close(points[size_t(i)], expected(i, compounds[size_t(i)], pairs[size_t(i)])))
            << i << ": " << points[size_t(i)].x << " " << points[size_t(i)].y << " " << points[size_t(i)].z;
    // The box did move over the particles' ticks.
    EXPECT_GT((moving->GetObjTMAfterWSM(310).GetTrans() - moving->GetObjTMAfterWSM(160).GetTrans()).Length(), 1.0f);

    // One location for all: each particle still at its own tick.
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({CompoundIndexFromFaceObjectIndex(2, 1)}, {Point3(0.5f, 0.5f, 0)}); });
    const std::vector<Point3> global = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, n);
    ASSERT_EQ(int(global.size()), n);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(Close(global[size_t(i)], expected(i, CompoundIndexFromFaceObjectIndex(2, 1), Point3(0.5f, 0.5f, 0))))
            << i;
}

TEST_F(GeometryPoints, VertexPositionNormalAndSelection) {
    Mesh grid;
    BuildPlaneMesh(grid, 2.0f, 2.0f, 2, 2);  // 3 x 3 vertices, the middle one is 4
    grid.vertSel.SetSize(grid.getNumVerts());
    grid.vertSel.Set(4);
    Matrix3 tm = RotateXMatrix(1.5707963f);
    tm.SetTrans(Point3(0, 0, 5));
    AddMesh(grid, tm);
    ::Particles particles(3);
    Feed(2, CVNRawDataType::Int, [] {
        return IntChannel({CompoundIndexFromFaceObjectIndex(4, 0), CompoundIndexFromFaceObjectIndex(0, 0),
                           CompoundIndexFromFaceObjectIndex(9, 0)});
    });
    Set(kGeomType, kGeomVertexPosition);
    const std::vector<Point3> points = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(points[0], grid.verts[4] * tm));
    EXPECT_TRUE(Close(points[1], grid.verts[0] * tm));
    EXPECT_EQ(points[2], Point3(0, 0, 0));  // vertex 9 of 9: no value
    Set(kGeomType, kGeomVertexSelection);
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, 3), (std::vector<bool>{true, false, false}));
    // The middle vertex of a flat grid: the plane's unit normal, turned with the object.
    Set(kGeomType, kGeomVertexNormal);
    const std::vector<Point3> normals = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    const Point3 faceNormal = VectorTransform(tm, grid.FaceNormal(0, true));
    EXPECT_TRUE(Close(normals[0], faceNormal, 1e-4f)) << normals[0].x << " " << normals[0].y << " " << normals[0].z;
}

TEST_F(GeometryPoints, RandomSurfacePointsStayOnTheirFaces) {
    AddMesh(SphereMesh(1.0f, 1));
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(4, 0, 0)));
    const int n = 200;
    ::Particles particles(n);
    Set(kGeomType, kGeomRandomSurfacePoint);
    const PairRead got = ReadPair(Evaluate(particles), n);
    ASSERT_EQ(int(got.ints.size()), n);
    int perObject[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(got.ints[size_t(i)], face, object);
        ASSERT_TRUE(object == 0 || object == 1) << i;
        ++perObject[object];
        EXPECT_LT(face, object == 0 ? 80 : 12) << i;
        const Point3 pair = got.vectors[size_t(i)];
        EXPECT_GE(pair.x, 0.0f);
        EXPECT_GE(pair.y, 0.0f);
        EXPECT_LE(pair.x + pair.y, 1.0f) << i;
        EXPECT_EQ(pair.z, 0.0f);
    }
    EXPECT_GT(perObject[0], 50);
    EXPECT_GT(perObject[1], 50);

    // An object without faces gives its particles nothing.
    lister->nodes.clear();
    AddMesh(Mesh());
    const PairRead empty = ReadPair(Evaluate(particles), n);
    EXPECT_EQ(empty.ints, std::vector<int>(size_t(n), 0));
    EXPECT_EQ(empty.vectors, std::vector<Point3>(size_t(n), Point3(0, 0, 0)));
}

TEST_F(GeometryPoints, RandomVolumePointsLieInsideTheObject) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(5, 0, 0)));
    AddMesh(SphereMesh(2.0f, 2), TransMatrix(Point3(-5, 0, 0)));
    const int n = 60;
    ::Particles particles(n);
    Set(kGeomType, kGeomRandomVolumePoint);
    Set(kGeomUseI3, 1);
    std::vector<int> objects;
    for (int i = 0; i < n; ++i) objects.push_back(i % 3 - 1);  // -1: any object
    Feed(2, CVNRawDataType::Int, [objects] { return IntChannel(objects); });
    const PairRead got = ReadPair(Evaluate(particles), n);
    ASSERT_EQ(int(got.ints.size()), n);
    for (int i = 0; i < n; ++i) {
        const int object = got.ints[size_t(i)];
        if (objects[size_t(i)] >= 0) {
            EXPECT_EQ(object, objects[size_t(i)]) << i;
        }
        const Point3 p = got.vectors[size_t(i)];
        if (object == 0) {
            EXPECT_TRUE(std::abs(p.x - 5) <= 1 && std::abs(p.y) <= 1 && std::abs(p.z) <= 1) << i;
        } else {
            EXPECT_LE((p - Point3(-5, 0, 0)).Length(), 2.0f) << i;
        }
    }
}

TEST_F(GeometryPoints, MappingSoftSelectionAndVertexData) {
    Mesh mesh = UnitTriangle(7);
    for (int channel : {1, -1}) {
        mesh.setMapSupport(channel, true);
        mesh.setNumMapVerts(channel, 3);
        const float scale = channel == 1 ? 1.0f : 10.0f;
        for (int k = 0; k < 3; ++k) mesh.mapVerts(channel)[k] = Point3(float(k), 2.0f * float(k), 1.0f) * scale;
        mesh.mapFaces(channel)[0].setTVerts(0, 1, 2);
    }
    mesh.setMapSupport(0, true);
    mesh.setNumMapVerts(0, 2);  // colours for vertices 0 and 1 only
    mesh.mapVerts(0)[1] = Point3(0.25f, 0.5f, 0.75f);
    mesh.setVDataSupport(0, true);
    const float weights[3] = {1.0f, 0.5f, 0.0f};
    for (int k = 0; k < 3; ++k) mesh.vertexFloat(0)[k] = weights[k];
    AddMesh(mesh);
    ::Particles particles(2);
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({0, 0}, {Point3(0.5f, 0.25f, 0), Point3(0, 0, 0)}); });
    Set(kGeomType, kGeomPointMapping);
    std::vector<Point3> uvw = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_TRUE(Close(uvw[0], Point3(1.0f, 2.0f, 1.0f)));  // 0.5 x t1 + 0.25 x t2 + 0.25 x t0
    Set(kGeomMapChannel, -1);
    uvw = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_TRUE(Close(uvw[0], Point3(10.0f, 20.0f, 10.0f)));
    Set(kGeomMapChannel, 2);  // not supported: no value
    EXPECT_EQ(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2)[0], Point3(0, 0, 0));
    Set(kGeomType, kGeomPointSoftSelection);
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, 2), (std::vector<float>{0.5f, 1.0f}));

    // Vertex colour past the colour vertices: no value; illumination past the
    // mesh's vertices: the walk ends there.
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({1, 2, 5, 0}); });
    ::Particles four(4);
    Set(kGeomType, kGeomVertexColor);
    EXPECT_EQ(PerParticle<Point3>(Evaluate(four), kPoint3ChannelWord, 4),
              (std::vector<Point3>{Point3(0.25f, 0.5f, 0.75f), Point3(), Point3(), Point3(0, 0, 0)}));
    Set(kGeomType, kGeomVertexIllum);
    EXPECT_EQ(PerParticle<Point3>(Evaluate(four), kPoint3ChannelWord, 4),
              (std::vector<Point3>{Point3(10, 20, 10), Point3(20, 40, 10), Point3(), Point3()}));
}

TEST_F(GeometryPoints, SpeedsUseAThirdOfTheStep) {
    // A box sliding along x by 1e-5 t^2: between t - dt and t it moves
    // 1e-5 (2 t - dt) dt, so the speed at 160 tells dt (53 for a step 0 to 160).
    auto* sliding = new SimpleGeomObject([](TimeValue t, Mesh& mesh, Interval& valid) {
        const float x = 1e-5f * float(t) * float(t);
        BuildBoxMesh(mesh, Point3(x, 0, 0), Point3(x + 1, 1, 1));
        valid.SetInstant(t);
    });
    lister->nodes.push_back(GetCOREInterface()->CreateObjectNode(sliding, "sliding"));
    globals.start = PreciseTimeValue(0);
    globals.end = PreciseTimeValue(160);
    Set(kGeomAnimatedSurface, 1);
    ::Particles particles(1);
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({0}); });
    Set(kGeomType, kGeomVertexSpeed);
    const float expected = 1e-5f * float(2 * 160 - 53);
    EXPECT_NEAR(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 1)[0].x, expected, 1e-6f);
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({0}, {Point3(0.3f, 0.3f, 0)}); });
    Set(kGeomType, kGeomPointSpeed);
    EXPECT_NEAR(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 1)[0].x, expected, 1e-6f);
}

TEST_F(GeometryPoints, MappingGradientFollowsTheUvwMask) {
    // Mapping u = x, v = y on the upward triangle; a degenerate second face.
    Mesh mesh = UnitTriangle(7);
    mesh.setNumVerts(4, true);
    mesh.setVert(3, Point3(2, 0, 0));
    mesh.setNumFaces(2, true);
    GeometryFixtures::SetFace(mesh, 1, 0, 1, 3);  // three points on a line
    mesh.setMapSupport(1, true);
    mesh.setNumMapVerts(1, 4);
    for (int k = 0; k < 4; ++k) mesh.mapVerts(1)[k] = Point3(mesh.verts[size_t(k)].x, mesh.verts[size_t(k)].y, 0);
    mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
    mesh.mapFaces(1)[1].setTVerts(0, 1, 3);
    AddMesh(mesh, ScaleMatrix(Point3(2, 2, 2)));
    ::Particles particles(3);
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({0, 1, 0}, {Point3(), Point3(), Point3()}); });
    Set(kGeomType, kGeomPointMappingGradient);
    // Per particle, in the mesh's own coordinates: (1, 1, 0); a degenerate face (0, 0, 0).
    std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(got[0], Point3(1, 1, 0)));
    EXPECT_EQ(got[1], Point3(0, 0, 0));
    // The mask keeps u only.
    Set(kGeomUseV5, 1);
    Feed(4, CVNRawDataType::Vector, [] {
        return ValueChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord,
                                    {Point3(1, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)});
    });
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(got[0], Point3(1, 0, 0)));
    EXPECT_TRUE(Close(got[2], Point3(0, 1, 0)));
    // Once for all (a global location), in world space: the scale of 2 halves the gradient's
    // coefficients and doubles the edges.
    Set(kGeomUseV5, 0);
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({0}, {Point3()}); });
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(got[2], Point3(0.5f, 0.5f, 0)));
}
