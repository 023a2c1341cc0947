// Geometry's material shade context: its fixed render-free answers, a face
// point on a world mesh and on an object mesh, the object box and the point
// relative to it, mapping coordinates with their box fallback, the four
// space conversions, and the preparation of a material tree's maps.
#include <gtest/gtest.h>

#include <cmath>

#include "host/math/Matrix3.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Materials.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "suboperators/scene/PFObjectMaterialShadeContext.h"
#include "tests/support/GeometryFixtures.h"

using namespace SubOperators;

namespace {

bool Near(const Point3& a, const Point3& b, float eps = 1e-5f) { return (a - b).Length() < eps; }

// One face (0,0,0), (2,0,0), (0,4,0) lying in z = 1 with two extra vertices
// making the box 2 x 4 x 0 (flat in z). Channel 1 gives corner k the UVW
// (k, 10 k, 0); channel 3 gives (0.5, 0.5, 0.5) everywhere.
Mesh FlatTriangle() {
    Mesh mesh;
    mesh.setNumVerts(3);
    mesh.setVert(0, Point3(0, 0, 1));
    mesh.setVert(1, Point3(2, 0, 1));
    mesh.setVert(2, Point3(0, 4, 1));
    mesh.setNumFaces(1);
    GeometryFixtures::SetFace(mesh, 0, 0, 1, 2);
    mesh.faces[0].setMatID(5);
    mesh.setNumMapVerts(1, 3);
    for (int k = 0; k < 3; ++k) mesh.mapVerts(1)[k] = Point3(float(k), 10.0f * float(k), 0);
    mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
    mesh.setNumMapVerts(3, 1);
    mesh.mapVerts(3)[0] = Point3(0.5f, 0.5f, 0.5f);
    mesh.mapFaces(3)[0].setTVerts(0, 0, 0);
    mesh.InvalidateTopologyCache();
    mesh.buildNormals();
    return mesh;
}

struct SurfaceShadeContext : ::testing::Test {
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        TriObject* tri = CreateNewTriObject();
        tri->mesh = FlatTriangle();
        node = GetCOREInterface()->CreateObjectNode(tri, "triangle");
        tm = TransMatrix(Point3(10, 0, 0));
        inverse = Inverse(tm);
        mesh = FlatTriangle();
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    INode* node = nullptr;
    Matrix3 tm, inverse;
    Mesh mesh;
};

}  // namespace

TEST_F(SurfaceShadeContext, FixedAnswers) {
    PFObjectMaterialShadeContext sc;
    sc.SetFacePoint(node, &mesh, tm, inverse, 0, 0.25f, 0.5f, 77, false);
    Point3 dpdx(7, 7, 7), dpdy(8, 8, 8);
    sc.DP(dpdx, dpdy);
    Color bg(0.3f, 0.3f, 0.3f), transparency(0.4f, 0.4f, 0.4f);
    sc.GetBGColor(bg, transparency);
    Point2 uv(5, 5), duv(5, 5);
    sc.ScreenUV(uv, duv);
    Point3 dP[3] = {Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1)};
    sc.DPdUVW(dP, 1);
    AColor cached;
    float mono = 0;
    Point3 vector;
    sc.SetNormal(Point3(1, 0, 0));  // ignored
    sc.SetIOR(2.0f);                // ignored
    sc.SetGBufferID(9);
    struct Row {
        const char* query;
        Point3 got, expected;
    };
    const Row rows[] = {
        {"BarycentricCoords", sc.BarycentricCoords(), Point3(0, 0, 0)},
        {"ReflectVector", sc.ReflectVector(), Point3(1, 0, 0)},
        {"RefractVector", sc.RefractVector(1.5f), Point3(-1, 0, 0)},
        {"CamPos", sc.CamPos(), Point3(0, -1000000.0f, 0)},
        {"DP", sc.DP(), Point3(1, 1, 1)},
        {"DPObj", sc.DPObj(), Point3(1, 1, 1)},
        {"DPObjRelBox", sc.DPObjRelBox(), Point3(1, 1, 1)},
        {"DUVW", sc.DUVW(1), Point3(0, 0, 0)},
        {"UVWNormal", sc.UVWNormal(1), Point3(0, 0, 1)},
        {"V", sc.V(), Point3(0, 1, 0)},
        {"OrigView", sc.OrigView(), Point3(0, 1, 0)},
        {"OrigNormal", sc.OrigNormal(), sc.Normal()},
        {"DP(dpdx) untouched", dpdx, Point3(7, 7, 7)},
        {"DP(dpdy) untouched", dpdy, Point3(8, 8, 8)},
        {"GetBGColor untouched", Point3(bg.r, transparency.r, 0), Point3(0.3f, 0.4f, 0)},
        {"ScreenUV", Point3(uv.x, uv.y, duv.x + duv.y), Point3(0, 0, 0)},
        {"DPdUVW", dP[0] + dP[1] + dP[2], Point3(0, 0, 0)},
        {"ScreenCoord", Point3(float(sc.ScreenCoord().x), float(sc.ScreenCoord().y), 0), Point3(0, 0, 0)},
        {"SurfacePtScreen", Point3(sc.SurfacePtScreen().x, sc.SurfacePtScreen().y, 0), Point3(0, 0, 0)},
    };
    for (const Row& row : rows) EXPECT_TRUE(Near(row.got, row.expected)) << row.query;
    const AColor env = sc.EvalGlobalEnvironMap(Point3(0, 0, 1));
    EXPECT_EQ(env, AColor(0, 0, 0, 0));
    struct Number {
        const char* query;
        double got, expected;
    };
    const Number numbers[] = {
        {"ClassID", double(sc.ClassID() == Class_ID(0, 0)), 1},
        {"GetInterface", double(sc.GetInterface(Interface_ID(1, 2)) == nullptr), 1},
        {"InMtlEditor", double(sc.InMtlEditor()), 0},
        {"Antialias", double(sc.Antialias()), 0},
        {"ProjType", double(sc.ProjType()), 0},
        {"Light", double(sc.Light(0) == nullptr), 1},
        {"CurTime", double(sc.CurTime()), 77},
        {"NodeID", double(sc.NodeID()), -1},
        {"Node", double(sc.Node() == node), 1},
        {"GetEvalObject", double(sc.GetEvalObject() == nullptr), 1},
        {"FaceNumber", double(sc.FaceNumber()), 0},
        {"Curve", double(sc.Curve()), 0},
        {"GetIOR", double(sc.GetIOR()), 1},
        {"BumpBasisVectors", double(sc.BumpBasisVectors(dP, 0, 1)), 0},
        {"IsSuperSampleOn", double(sc.IsSuperSampleOn()), 0},
        {"IsTextureSuperSampleOn", double(sc.IsTextureSuperSampleOn()), 0},
        {"GetNSuperSample", double(sc.GetNSuperSample()), 0},
        {"GetSampleSizeScale", double(sc.GetSampleSizeScale()), 1},
        {"RayDiam", double(sc.RayDiam()), std::sqrt(3.0)},
        {"RayConeAngle", double(sc.RayConeAngle()), 0},
        {"CamNearRange", double(sc.CamNearRange()), 0},
        {"CamFarRange", double(sc.CamFarRange()), 0},
        {"DebugFile", double(sc.DebugFile() == nullptr), 1},
        {"GetCache colour", double(sc.GetCache(nullptr, cached)), 0},
        {"GetCache float", double(sc.GetCache(nullptr, mono)), 0},
        {"GetCache vector", double(sc.GetCache(nullptr, vector)), 0},
        {"Execute", double(sc.Execute(1, 2, 3, 4)), 0},
        {"NRenderElements", double(sc.NRenderElements()), 0},
        {"GetRenderElement", double(sc.GetRenderElement(0) == nullptr), 1},
        {"SetGBufferID", double(sc.out.gbufId), 9},
        {"mtlNum (the face's material)", double(sc.mtlNum), 5},
        {"ambient light", double(sc.ambientLight.r + sc.ambientLight.g + sc.ambientLight.b), 3},
        {"doMaps", double(sc.doMaps), 1},
        {"filterMaps", double(sc.filterMaps), 1},
        {"shadow", double(sc.shadow), 0},
        {"backFace", double(sc.backFace), 0},
        {"nLights", double(sc.nLights), 0},
    };
    for (const Number& n : numbers) EXPECT_NEAR(n.got, n.expected, 1e-6) << n.query;
    sc.SetView(Point3(0, 0, -3));
    EXPECT_TRUE(Near(sc.V(), Point3(0, 0, -1)));
    // Caching calls change nothing.
    sc.PutCache(nullptr, AColor(1, 1, 1));
    sc.TossCache(nullptr);
    EXPECT_FALSE(sc.GetCache(nullptr, cached));
}

TEST_F(SurfaceShadeContext, FacePointOnObjectAndWorldMeshes) {
    PFObjectMaterialShadeContext sc;
    // Object mesh: the point comes out in object space and is carried to world.
    sc.SetFacePoint(node, &mesh, tm, inverse, 0, 0.25f, 0.5f, 10, false);
    EXPECT_TRUE(Near(sc.PObj(), Point3(0.5f, 2.0f, 1.0f)));
    EXPECT_TRUE(Near(sc.P(), Point3(10.5f, 2.0f, 1.0f)));
    EXPECT_TRUE(Near(sc.GNormal(), Point3(0, 0, 1)));
    EXPECT_TRUE(Near(sc.Normal(), Point3(0, 1, 0)));  // camera space: (x, z, -y)
    EXPECT_EQ(sc.FaceNumber(), 0);
    EXPECT_EQ(sc.mtlNum, 5);

    // An object turned a quarter about X: the object normal +z is world -y,
    // camera (0, 0, 1).
    const Matrix3 turned = RotateXMatrix(-1.5707963f) * TransMatrix(Point3(0, 0, 3));
    sc.SetFacePoint(node, &mesh, turned, Inverse(turned), 0, 0.25f, 0.5f, 10, false);
    const Point3 g = sc.GNormal();
    EXPECT_TRUE(Near(sc.Normal(), Point3(g.x, g.z, -g.y)));
    EXPECT_TRUE(Near(g, VectorTransform(turned, Point3(0, 0, 1))));
    EXPECT_TRUE(Near(sc.P(), Point3(0.5f, 2.0f, 1.0f) * turned));

    // World mesh: the mesh's point is the world point, the object point is
    // carried back; the object box is the mesh's box in object space, kept.
    Mesh world = mesh;
    world.Transform(tm);
    world.buildNormals();
    sc.SetFacePoint(node, &world, tm, inverse, 0, 0.25f, 0.5f, 10, true);
    EXPECT_TRUE(Near(sc.P(), Point3(10.5f, 2.0f, 1.0f)));
    EXPECT_TRUE(Near(sc.PObj(), Point3(0.5f, 2.0f, 1.0f)));
    EXPECT_TRUE(Near(sc.GNormal(), Point3(0, 0, 1)));
    Box3 box = sc.ObjectBox();
    EXPECT_TRUE(Near(box.pmin, Point3(0, 0, 1)));
    EXPECT_TRUE(Near(box.pmax, Point3(2, 4, 1)));
    // Relative box point: the world point against the world mesh's box; the
    // flat z axis counts with an extent of 1 (p - min).
    EXPECT_TRUE(Near(sc.PObjRelBox(), Point3(0.25f, 0.5f, 0.0f)));

    // Object mesh: the mesh's own box, and the object point against it.
    sc.SetFacePoint(node, &mesh, tm, inverse, 0, 0.5f, 0.0f, 10, false);
    box = sc.ObjectBox();
    EXPECT_TRUE(Near(box.pmax, Point3(2, 4, 1)));
    EXPECT_TRUE(Near(sc.PObjRelBox(), Point3(0.5f, 0.0f, 0.0f)));

    // A face beyond the mesh becomes face 0; no node or no mesh (or a mesh
    // without faces) leaves the origin, the Z axis and material 0.
    sc.SetFacePoint(node, &mesh, tm, inverse, 4, 0.0f, 0.0f, 10, false);
    EXPECT_EQ(sc.FaceNumber(), 0);
    EXPECT_TRUE(Near(sc.P(), Point3(10, 0, 1)));
    Mesh empty;
    for (Mesh* m : {static_cast<Mesh*>(nullptr), &empty}) {
        sc.SetFacePoint(node, m, tm, inverse, 3, 0.25f, 0.5f, 10, false);
        EXPECT_TRUE(Near(sc.P(), Point3(0, 0, 0)));
        EXPECT_TRUE(Near(sc.GNormal(), Point3(0, 0, 1)));
        EXPECT_EQ(sc.mtlNum, 0);
        EXPECT_TRUE(sc.ObjectBox().IsEmpty());
        EXPECT_TRUE(Near(sc.UVW(1), Point3(0, 0, 0)));  // the relative box point: p itself
    }
    sc.SetFacePoint(nullptr, &mesh, tm, inverse, 0, 0.25f, 0.5f, 10, false);
    EXPECT_TRUE(Near(sc.P(), Point3(0, 0, 0)));
    EXPECT_EQ(sc.mtlNum, 0);
}

TEST_F(SurfaceShadeContext, UvwByChannelWithTheBoxFallback) {
    PFObjectMaterialShadeContext sc;
    sc.SetFacePoint(node, &mesh, tm, inverse, 0, 0.25f, 0.5f, 10, false);
    // Channel 1: 0.25 of corner 1 (1, 10) and 0.5 of corner 2 (2, 20).
    EXPECT_TRUE(Near(sc.UVW(1), Point3(1.25f, 12.5f, 0)));
    EXPECT_TRUE(Near(sc.UVW(3), Point3(0.5f, 0.5f, 0.5f)));
    const Point3 rel = sc.PObjRelBox();
    EXPECT_TRUE(Near(rel, Point3(0.25f, 0.5f, 0.0f)));
    // An unsupported channel, an invalid one, and a mesh without texture faces.
    EXPECT_TRUE(Near(sc.UVW(2), rel));
    EXPECT_TRUE(Near(sc.UVW(500), rel));
    Mesh bare = mesh;
    bare.setMapSupport(1, false);
    sc.SetFacePoint(node, &bare, tm, inverse, 0, 0.25f, 0.5f, 10, false);
    EXPECT_TRUE(Near(sc.UVW(1), rel));
    // A channel whose map face points past its vertices answers the box point.
    Mesh broken = mesh;
    broken.mapFaces(3)[0].setTVerts(0, 0, 4);
    sc.SetFacePoint(node, &broken, tm, inverse, 0, 0.25f, 0.5f, 10, false);
    EXPECT_TRUE(Near(sc.UVW(3), rel));
}

TEST_F(SurfaceShadeContext, SpaceConversionsWithAndWithoutNode) {
    PFObjectMaterialShadeContext sc;
    const Matrix3 scaled = ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(1, 2, 3));
    sc.SetPoint(node, scaled, Inverse(scaled), Point3(1, 1, 1), 5, false);
    EXPECT_TRUE(Near(sc.PObj(), Point3(1, 1, 1)));
    EXPECT_TRUE(Near(sc.P(), Point3(3, 4, 5)));
    EXPECT_EQ(sc.CurTime(), 5);
    const Point3 p(1, 2, 3);
    struct Case {
        const char* what;
        Point3 got, expected;
    };
    const Case withNode[] = {
        {"PointTo world", sc.PointTo(p, REF_WORLD), Point3(3, 6, 9)},
        {"PointTo camera", sc.PointTo(p, REF_CAMERA), Point3(3, 9, -6)},
        {"PointTo object", sc.PointTo(p, REF_OBJECT), p},
        {"PointFrom world", sc.PointFrom(Point3(3, 6, 9), REF_WORLD), p},
        {"PointFrom camera", sc.PointFrom(Point3(3, 9, -6), REF_CAMERA), p},
        {"PointFrom object", sc.PointFrom(p, REF_OBJECT), p},
        {"VectorTo world", sc.VectorTo(p, REF_WORLD), Point3(2, 4, 6)},
        {"VectorTo camera", sc.VectorTo(p, REF_CAMERA), Point3(2, 6, -4)},
        {"VectorFrom world", sc.VectorFrom(Point3(2, 4, 6), REF_WORLD), p},
        {"VectorFrom camera", sc.VectorFrom(Point3(2, 6, -4), REF_CAMERA), p},
        {"VectorFrom object", sc.VectorFrom(p, REF_OBJECT), p},
    };
    for (const Case& c : withNode) EXPECT_TRUE(Near(c.got, c.expected, 1e-4f)) << c.what;
    // Without a node the spaces are off, but camera space still turns about X.
    sc.SetPoint(nullptr, scaled, Inverse(scaled), Point3(1, 1, 1), 5, false);
    EXPECT_TRUE(Near(sc.P(), Point3(0, 0, 0)));
    const Case withoutNode[] = {
        {"PointTo world", sc.PointTo(p, REF_WORLD), p},
        {"PointTo camera", sc.PointTo(p, REF_CAMERA), Point3(1, 3, -2)},
        {"PointFrom camera", sc.PointFrom(Point3(1, 3, -2), REF_CAMERA), p},
        {"VectorTo camera", sc.VectorTo(p, REF_CAMERA), Point3(1, 3, -2)},
        {"VectorFrom world", sc.VectorFrom(p, REF_WORLD), p},
    };
    for (const Case& c : withoutNode) EXPECT_TRUE(Near(c.got, c.expected, 1e-4f)) << c.what;
    // A free point given in world coordinates.
    sc.SetPoint(node, scaled, Inverse(scaled), Point3(3, 4, 5), 5, true);
    EXPECT_TRUE(Near(sc.PObj(), Point3(1, 1, 1), 1e-4f));
    EXPECT_TRUE(Near(sc.PObjRelBox(), Point3(3, 4, 5)));  // no mesh: p unchanged
}

TEST_F(SurfaceShadeContext, PrepareMaterialMapsLoadsEachMapOncePerWindow) {
    auto* mapA = new ProbeTexmap([](ShadeContext&) { return AColor(1, 0, 0); });
    auto* mapB = new ProbeTexmap([](ShadeContext&) { return AColor(0, 1, 0); });
    auto* first = new StdMat;
    first->SetSubTexmap(0, mapA);
    auto* second = new StdMat;
    second->SetSubTexmap(0, mapB);
    auto* bare = new StdMat;  // no map: nothing to load
    auto* multi = new MultiMtl(5);
    multi->SetSubMtl(0, first);
    multi->SetSubMtl(2, second);
    multi->SetSubMtl(3, bare);
    multi->SetSubMtl(4, first);  // the same map again through another slot
    node->SetMtl(multi);
    struct Case {
        TimeValue first, second;
        long loads;
    };
    // Two maps each loaded at the first time; within 20 ticks nothing more,
    // beyond it each once more.
    const Case cases[] = {{100, 115, 2}, {100, 120, 2}, {100, 121, 4}, {100, 79, 4}};
    for (const Case& c : cases) {
        Tab<PreparedMap> prepared;
        GetSceneCallCounters().Reset();
        PrepareMaterialMaps(prepared, multi, c.first);
        EXPECT_EQ(GetSceneCallCounters().loadMapFiles, 2);
        EXPECT_EQ(prepared.Count(), 2);
        PrepareMaterialMaps(prepared, multi, c.second);
        EXPECT_EQ(GetSceneCallCounters().loadMapFiles, c.loads) << c.first << " then " << c.second;
        EXPECT_EQ(prepared.Count(), 2);
    }
    // A fresh list prepares again; no material does nothing.
    Tab<PreparedMap> fresh;
    GetSceneCallCounters().Reset();
    PrepareMaterialMaps(fresh, nullptr, 100);
    PrepareMaterialMaps(fresh, second, 100);
    EXPECT_EQ(GetSceneCallCounters().loadMapFiles, 1);
}
