// Geometry's material Types: Point Color, Point Color 3D, the two colour
// gradients, Point Self-Illumination and Point Opacity, with probe materials
// whose colour encodes what the shade context handed them (the world point,
// the mapping coordinates, the sub-material that shaded), the choice of the
// sub-material, and what each failure leaves.
#include <cmath>

#include "core/CompoundIndex.h"
#include "host/scene/Materials.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using SurfaceMaterials = GeometryFixture;

bool Close(const Point3& a, const Point3& b, float eps = 1e-4f) { return (a - b).Length() < eps; }

// The unit triangle with UVW channel 1 (corner k at (k, 0, 0)).
Mesh Triangle(int matID = 0) {
    Mesh mesh = UnitTriangle(matID);
    mesh.setNumMapVerts(1, 3);
    for (int k = 0; k < 3; ++k) mesh.mapVerts(1)[k] = Point3(float(k), 0, 0);
    mesh.mapFaces(1)[0].setTVerts(0, 1, 2);
    return mesh;
}

// A standard material showing a probe map's colour.
StdMat* Probe(ProbeTexmap::ColorFunction fn) {
    auto* material = new StdMat;
    material->SetSubTexmap(0, new ProbeTexmap(std::move(fn)));
    return material;
}
StdMat* WorldPointProbe() {
    return Probe([](ShadeContext& sc) {
        const Point3 p = sc.P();
        return AColor(p.x, p.y, p.z);
    });
}
StdMat* Flat(const Color& c) {
    auto* material = new StdMat;
    material->SetDiffuse(c);
    return material;
}
// Three slots coloured (1, 0, 0), (0, 1, 0), (0, 0, 1).
MultiMtl* ThreeSlots() {
    auto* multi = new MultiMtl(3);
    for (int k = 0; k < 3; ++k) multi->SetSubMtl(k, Flat(Color(k == 0, k == 1, k == 2)));
    return multi;
}

}  // namespace

TEST_F(SurfaceMaterials, PointColorReadsTheMaterialAtTheLocation) {
    INode* node = AddMesh(Triangle(), TransMatrix(Point3(10, 0, 0)));
    node->SetMtl(WorldPointProbe());
    const int face0 = CompoundIndexFromFaceObjectIndex(0, 0);
    Feed(3, CVNRawDataType::Pair, [face0] {
        return PairChannel({face0, face0, CompoundIndexFromFaceObjectIndex(1, 0), CompoundIndexFromFaceObjectIndex(0, 1)},
                           {Point3(0.25f, 0.5f, 0), Point3(0, 0, 0), Point3(0.2f, 0.2f, 0), Point3(0.2f, 0.2f, 0)});
    });
    ::Particles particles(4);
    Set(kGeomType, kGeomPointColor);
    const std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 4);
    EXPECT_TRUE(Close(got[0], Point3(10.25f, 0.5f, 0)));
    EXPECT_TRUE(Close(got[1], Point3(10, 0, 0)));
    EXPECT_EQ(got[2], Point3(0, 0, 0));  // face 1 of 1: no value
    EXPECT_EQ(got[3], Point3(0, 0, 0));  // object 1 of 1: no value

    // The mapping coordinates of channel 1 reach the map; a global location
    // gives a global value.
    node->SetMtl(Probe([](ShadeContext& sc) {
        const Point3 uvw = sc.UVW(1);
        return AColor(uvw.x, uvw.y, uvw.z);
    }));
    Feed(3, CVNRawDataType::Pair, [face0] { return PairChannel({face0}, {Point3(0.25f, 0.5f, 0)}); });
    IObject* global = Evaluate(particles);
    EXPECT_TRUE(IsGlobal(global, kPoint3ChannelWord));
    EXPECT_TRUE(Close(PerParticle<Point3>(global, kPoint3ChannelWord, 1)[0], Point3(1.25f, 0, 0)));
}

TEST_F(SurfaceMaterials, SubMaterialChoice) {
    // Face material id 7 of three slots: slot 1 without Use_Sub-Material.
    INode* node = AddMesh(Triangle(7));
    node->SetMtl(ThreeSlots());
    const int face0 = CompoundIndexFromFaceObjectIndex(0, 0);
    Feed(3, CVNRawDataType::Pair, [face0] { return PairChannel({face0}, {Point3(0.2f, 0.2f, 0)}); });
    ::Particles particles(1);
    ::Particles positions(1);
    positions.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(0.1f, 0.1f, 0)});
    struct Case {
        int type;
        bool useSub;
        int subIndex;
        Point3 expected;
    };
    // The face Types follow the face's id; the point Types take the hidden
    // Sub-Material_Index - 1; Use_Sub-Material picks that slot for all.
    const Case cases[] = {
        {kGeomPointColor, false, 3, Point3(0, 1, 0)},
        {kGeomPointColor, true, 3, Point3(0, 0, 1)},
        {kGeomPointOpacity, false, 1, Point3(1, 1, 1)},
        {kGeomPointColor3D, false, 3, Point3(0, 0, 1)},
        {kGeomPointColor3D, false, 1, Point3(1, 0, 0)},
        {kGeomPointColor3D, true, 2, Point3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        Set(kGeomType, c.type);
        Set(kGeomUseSubMaterial, c.useSub);
        Set(kGeomSubMaterialIndex, c.subIndex);
        IObject* out = Evaluate(c.type == kGeomPointColor3D ? positions : particles);
        EXPECT_TRUE(Close(PerParticle<Point3>(out, kPoint3ChannelWord, 1)[0], c.expected))
            << c.type << " " << c.useSub << " " << c.subIndex;
    }
    // Self-illumination of slot 1 (id 7 of 3), clamped to [0, 1].
    auto* multi = ThreeSlots();
    auto* lit = new StdMat;
    lit->SetSelfIllumColor(Color(2.0f, 0.5f, -1.0f));
    multi->SetSubMtl(1, lit);
    node->SetMtl(multi);
    Set(kGeomType, kGeomPointSelfIllumination);
    Set(kGeomUseSubMaterial, 0);
    EXPECT_TRUE(Close(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 1)[0], Point3(1, 0.5f, 0)));
    // Opacity 0.25 of slot 1.
    lit->SetOpacity(0.25f);
    Set(kGeomType, kGeomPointOpacity);
    EXPECT_TRUE(
        Close(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 1)[0], Point3(0.25f, 0.25f, 0.25f)));
}

TEST_F(SurfaceMaterials, FailuresSkipOrEndByType) {
    // Object 0's colour is the world point, object 1 has no material, object
    // 2 a multi-material with only empty slots.
    AddMesh(Triangle())->SetMtl(WorldPointProbe());
    AddMesh(Triangle(), TransMatrix(Point3(5, 0, 0)));
    AddMesh(Triangle(), TransMatrix(Point3(10, 0, 0)))->SetMtl(new MultiMtl(2));
    const std::vector<int> objects = {0, 1, 0, 2, 0, 3};
    std::vector<int> locations;
    for (int k : objects) locations.push_back(CompoundIndexFromFaceObjectIndex(0, k));
    Feed(3, CVNRawDataType::Pair, [locations] {
        return PairChannel(locations, std::vector<Point3>(locations.size(), Point3(0.2f, 0.2f, 0)));
    });
    ::Particles particles(6);
    std::vector<Point3> positions;
    for (int k = 0; k < 6; ++k) positions.push_back(Point3(0.1f, 0.1f, 0));
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    const Point3 onFace(0.2f, 0.2f, 0), atPosition(0.1f, 0.1f, 0), none(0, 0, 0);
    const Point3 opaque(1, 1, 1), cube(4, 4, 4), tangent(1, 1, 0);
    struct Case {
        int type;
        bool i3;
        std::vector<Point3> expected;
    };
    // Point Color and Opacity skip the particle; Point Color 3D ends at the
    // first failed material choice; Gradient 3D skips; Gradient ends. Object
    // 3 of 3 is always only skipped.
    const Case cases[] = {
        {kGeomPointColor, false, {onFace, none, onFace, none, onFace, none}},
        {kGeomPointOpacity, false, {opaque, none, opaque, none, opaque, none}},
        {kGeomPointColor3D, true, {atPosition, none, none, none, none, none}},
        {kGeomPointColorGradient3D, true, {cube, none, cube, none, cube, none}},
        {kGeomPointColorGradient, false, {tangent, none, none, none, none, none}},
    };
    for (const Case& c : cases) {
        Set(kGeomType, c.type);
        Set(kGeomUseI3, c.i3);
        if (c.i3)
            Feed(2, CVNRawDataType::Int, [objects] { return IntChannel(objects); });
        else
            item->SetInputNode(2, nullptr);
        const std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 6);
        ASSERT_EQ(got.size(), 6u);
        for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(Close(got[i], c.expected[i])) << c.type << " particle " << i;
    }
    // A material that is not a multi-material with Use_Sub-Material on fails,
    // and so does an empty slot of one.
    Set(kGeomType, kGeomPointColor);
    Set(kGeomUseI3, 0);
    Set(kGeomUseSubMaterial, 1);
    const std::vector<Point3> refused = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 6);
    EXPECT_EQ(refused, std::vector<Point3>(6, none));
}

TEST_F(SurfaceMaterials, ColorGradientAlongTheFace) {
    // Red grows by 1 per world unit along x: the tangent gradient is (1, 0, 0)
    // with the full mask, (0, 0, 0) with a mask that ignores red.
    AddMesh(Triangle(), TransMatrix(Point3(3, 0, 0)))->SetMtl(Probe([](ShadeContext& sc) {
        return AColor(sc.P().x, 0, 0);
    }));
    const int face0 = CompoundIndexFromFaceObjectIndex(0, 0);
    // The second location lies on the far edge: its samples leave the face.
    Feed(3, CVNRawDataType::Pair, [face0] {
        return PairChannel({face0, face0}, {Point3(0.25f, 0.25f, 0), Point3(0.5f, 0.5f, 0)});
    });
    ::Particles particles(2);
    Set(kGeomType, kGeomPointColorGradient);
    std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_TRUE(Close(got[0], Point3(1, 0, 0)));
    EXPECT_TRUE(Close(got[1], Point3(1, 0, 0)));
    Set(kGeomUseV5, 1);
    Feed(4, CVNRawDataType::Vector, [] { return ValueChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3(0, 1, 1)}); });
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_TRUE(Close(got[0], Point3(0, 0, 0)));
    Set(kGeomUseV5, 0);
    item->SetInputNode(4, nullptr);
    // Gradient_Delta 0: (0, 0, 0) for every valid location.
    {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(kGeomGradientDelta, 0, 0.0f);
    }
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_EQ(got, std::vector<Point3>(2, Point3(0, 0, 0)));
}

TEST_F(SurfaceMaterials, ZeroLengthEdgeGivesAZeroGradient) {
    // Corners 0 and 1 coincide with different indices: the face survives
    // degenerate-face removal, and its edge e1 has no length to divide by.
    Mesh mesh = Triangle();
    mesh.setVert(1, Point3(0, 0, 0));
    AddMesh(mesh)->SetMtl(Probe([](ShadeContext& sc) { return AColor(sc.P().x, sc.P().y, 0); }));
    Feed(3, CVNRawDataType::Pair, [] {
        return PairChannel({CompoundIndexFromFaceObjectIndex(0, 0), CompoundIndexFromFaceObjectIndex(0, 0)},
                           {Point3(0.2f, 0.2f, 0), Point3(0.3f, 0.3f, 0)});
    });
    ::Particles particles(2);
    Set(kGeomType, kGeomPointColorGradient);
    const std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    for (const Point3& g : got) {
        EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z));
        EXPECT_EQ(g, Point3(0, 0, 0));
    }
}

TEST_F(SurfaceMaterials, ColorGradient3DSumsTheCubesDifferences) {
    AddMesh(Triangle(), TransMatrix(Point3(2, 0, 0)))->SetMtl(Probe([](ShadeContext& sc) {
        return AColor(sc.P().x, 0.5f, 0.5f);
    }));
    ::Particles particles(2);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(1, 2, 3), Point3(-4, 0, 1)});
    Set(kGeomType, kGeomPointColorGradient3D);
    // A colour growing by 1 per unit along world x, mask (1, 0, 0): (4, 0, 0),
    // the four differences summed rather than averaged.
    Set(kGeomUseV5, 1);
    Feed(4, CVNRawDataType::Vector, [] { return ValueChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3(1, 0, 0)}); });
    std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    for (const Point3& g : got) EXPECT_TRUE(Close(g, Point3(4, 0, 0), 1e-3f)) << g.x;
    // The constant components alone: (0, 0, 0).
    Feed(4, CVNRawDataType::Vector, [] { return ValueChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3(0, 1, 1)}); });
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    for (const Point3& g : got) EXPECT_TRUE(Close(g, Point3(0, 0, 0), 1e-3f));
    // R6 replaces the delta per particle; 0 gives (0, 0, 0).
    Set(kGeomUseR6, 1);
    Feed(5, CVNRawDataType::Real, [] { return ValueChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {0.5f, 0.0f}); });
    Feed(4, CVNRawDataType::Vector, [] { return ValueChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3(1, 0, 0)}); });
    got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2);
    EXPECT_TRUE(Close(got[0], Point3(4, 0, 0), 1e-3f));
    EXPECT_EQ(got[1], Point3(0, 0, 0));
}

TEST_F(SurfaceMaterials, PointColor3DAtThePositionAndMapsPreparedOncePerWindow) {
    auto* probe = WorldPointProbe();
    AddMesh(Triangle(), ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(5, 0, 0)))->SetMtl(probe);
    ::Particles particles(3);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(1, 2, 3), Point3(-1, 0, 0), Point3(0, 0, 7)});
    Set(kGeomType, kGeomPointColor3D);
    GetSceneCallCounters().Reset();
    const std::vector<Point3> got = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    EXPECT_TRUE(Close(got[0], Point3(1, 2, 3)));
    EXPECT_TRUE(Close(got[1], Point3(-1, 0, 0)));
    EXPECT_TRUE(Close(got[2], Point3(0, 0, 7)));
    // Three particles at the step's end: the map loads once.
    EXPECT_EQ(GetSceneCallCounters().loadMapFiles, 1);
}
