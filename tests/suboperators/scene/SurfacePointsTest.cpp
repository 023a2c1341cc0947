// Geometry's surface-location Types beyond the material ones: Point Mapping
// of the alpha and vertex-colour channels, the order in which Random Surface
// Point draws its numbers from the container's generator (scripted), and the
// speeds of a surface whose modifier's result is valid for one tick only, so
// that the meshes at t - dt and at t are two different fetches that must both
// stay alive.
#include "core/CompoundIndex.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using SurfacePoints = GeometryFixture;

bool PointsClose(const Point3& a, const Point3& b, float eps = 1e-5f) { return (a - b).Length() < eps; }


int Raw(double f) { return RandGenerator::RawForRand01(f); }

}  // namespace

TEST_F(SurfacePoints, PointMappingReadsAlphaAndVertexColourChannels) {
    Mesh mesh = UnitTriangle();
    // Channel -2 (alpha) and channel 0 (vertex colours), corner k at k x base.
    const struct {
        int channel;
        Point3 base;
    } channels[] = {{-2, Point3(0.5f, 0.5f, 0.5f)}, {0, Point3(0.25f, 0.5f, 1.0f)}};
    for (const auto& c : channels) {
        mesh.setMapSupport(c.channel, true);
        mesh.setNumMapVerts(c.channel, 3);
        for (int k = 0; k < 3; ++k) mesh.mapVerts(c.channel)[k] = c.base * float(k);
        mesh.mapFaces(c.channel)[0].setTVerts(0, 1, 2);
    }
    AddMesh(mesh);
    ::Particles particles(1);
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({0}, {Point3(0.5f, 0.25f, 0)}); });
    Set(kGeomType, kGeomPointMapping);
    for (const auto& c : channels) {
        Set(kGeomMapChannel, c.channel);
        // 0.5 of corner 1 and 0.25 of corner 2: base x (0.5 + 0.5).
        EXPECT_TRUE(PointsClose(PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 1)[0], c.base * 1.0f))
            << c.channel;
    }
}

TEST_F(SurfacePoints, RandomSurfacePointDrawsObjectFaceThenTwoWeights) {
    Mesh quad;
    BuildPlaneMesh(quad, 1.0f, 1.0f, 1, 1);  // two faces
    ASSERT_EQ(quad.getNumFaces(), 2);
    AddMesh(quad);
    Set(kGeomType, kGeomRandomSurfacePoint);
    ::Particles particles(2);
    auto run = [&](std::vector<int> script, std::uint64_t& draws) {
        Sub(item)->Init(particles, nullptr, nullptr);
        Sub(item)->ReleaseData(particles);
        RandGenerator* generator = item->Generator(particles);
        EXPECT_NE(generator, nullptr);
        if (!generator) return PairRead{};
        generator->Script(std::move(script));
        generator->ResetDrawCount();
        const PairRead got = ReadPair(Sub(item)->GetData(particles, &globals), 2);
        draws = generator->DrawCount();
        return got;
    };
    // One object: the first number still picks it (0.9 of one object is 0);
    // then the face (0.6 of two: face 1), then the weights, folded back into
    // the face when they sum above 1.
    std::uint64_t draws = 0;
    PairRead got = run({Raw(0.9), Raw(0.6), Raw(0.7), Raw(0.6), Raw(0.1), Raw(0.2), Raw(0.25), Raw(0.5)}, draws);
    ASSERT_EQ(got.ints.size(), 2u);
    EXPECT_EQ(draws, 8u);
    EXPECT_EQ(got.ints[0], CompoundIndexFromFaceObjectIndex(1, 0));
    EXPECT_TRUE(PointsClose(got.vectors[0], Point3(0.3f, 0.4f, 0)));
    EXPECT_EQ(got.ints[1], CompoundIndexFromFaceObjectIndex(0, 0));
    EXPECT_TRUE(PointsClose(got.vectors[1], Point3(0.25f, 0.5f, 0)));

    // A second object without faces: the particle that picks it gets nothing
    // and draws nothing more, so the next particle's numbers are its own.
    AddMesh(Mesh(), Matrix3(), "empty");
    got = run({Raw(0.75), Raw(0.1), Raw(0.6), Raw(0.2), Raw(0.3)}, draws);
    EXPECT_EQ(draws, 5u);
    EXPECT_EQ(got.ints[0], 0);  // the channel's initial value
    EXPECT_EQ(got.vectors[0], Point3(0, 0, 0));
    EXPECT_EQ(got.ints[1], CompoundIndexFromFaceObjectIndex(1, 0));
    EXPECT_TRUE(PointsClose(got.vectors[1], Point3(0.2f, 0.3f, 0)));
}

TEST_F(SurfacePoints, SpeedsOfASurfaceValidForOneTick) {
    // A triangle under a followed modifier moving it by t along x, its result
    // valid for one tick: t - dt and t are two fetches of the mesh cache.
    TriObject* tri = CreateNewTriObject();
    tri->mesh = UnitTriangle();
    IDerivedObject* derived = CreateDerivedObject(tri);
    auto* modifier = new GeometryFixtures::ChosenModifier(Class_ID(0x21d07ae1, 0x48d30bec), Point3(1, 0, 0));
    modifier->SetValidityWidth(1);
    derived->AddModifier(modifier);
    lister->nodes.push_back(GetCOREInterface()->CreateObjectNode(derived, "moving"));
    globals.start = PreciseTimeValue(0);
    globals.end = PreciseTimeValue(160);
    Set(kGeomAnimatedSurface, 1);
    Set(kGeomTimeSource, 1);
    ::Particles particles(2);
    Feed(3, CVNRawDataType::Pair, [] {
        return PairChannel({0, 0}, {Point3(0.2f, 0.3f, 0), Point3(0.5f, 0.5f, 0)});
    });
    Set(kGeomType, kGeomPointSpeed);
    for (const Point3& v : PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2))
        EXPECT_TRUE(PointsClose(v, Point3(1, 0, 0))) << v.x;
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({2, 1}); });
    Set(kGeomType, kGeomVertexSpeed);
    for (const Point3& v : PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 2))
        EXPECT_TRUE(PointsClose(v, Point3(1, 0, 0))) << v.x;
    EXPECT_GE(modifier->applications, 2);
}
