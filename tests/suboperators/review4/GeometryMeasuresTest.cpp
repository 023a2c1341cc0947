// Geometry answers that must not change while the whole-mesh work moves out
// of the per-particle loop. Vertex Normal weighs each face around a vertex by
// the corner angle its rule names (pi minus the face's interior angle there):
// on a bent mesh, where the weighting shows, and for a vertex no face uses
// (no value). Object Size, Surface and Volume with I3 per particle keep each
// object's measure at each tick apart: a box whose node doubles its scale
// between two ticks the particles ask at.
#include <cmath>
#include <vector>

#include "core/CompoundIndex.h"
#include "host/object/Control.h"
#include "host/particles/PreciseTimeValue.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

namespace review4_geometry {

using namespace SubOperators;
using namespace GeometryTest;

using GeometryMeasures = GeometryFixture;

TEST_F(GeometryMeasures, VertexNormalWeighsFacesByTheCornerAngleOnABentMesh) {
    // Vertex 0 at the origin is a corner of two faces: (0, 1, 2) in the
    // plane z = 0, normal +z, interior angle 90 degrees; (0, 1, 3) in the
    // plane y = 0, normal -y, interior angle 45 degrees. Vertex 4 belongs to
    // no face.
    Mesh bent;
    bent.setNumVerts(5);
    bent.setVert(0, Point3(0, 0, 0));
    bent.setVert(1, Point3(1, 0, 0));
    bent.setVert(2, Point3(0, 1, 0));
    bent.setVert(3, Point3(1, 0, 1));
    bent.setVert(4, Point3(5, 5, 5));
    bent.setNumFaces(2);
    GeometryFixtures::SetFace(bent, 0, 0, 1, 2);
    GeometryFixtures::SetFace(bent, 1, 0, 1, 3);
    bent.InvalidateTopologyCache();
    AddMesh(bent);
    const float pi = 3.14159265f;
    const float wA = pi - pi / 2, wB = pi - pi / 4;
    const Point3 expected = (Point3(0, 0, 1) * wA + Point3(0, -1, 0) * wB) / (wA + wB);  // (0, -0.6, 0.4)

    ::Particles particles(3);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(0, 0, 0), Point3(0, 0, 0), Point3(0, 0, 0)});
    Set(kGeomType, kGeomVertexNormal);
    Feed(2, CVNRawDataType::Int, [] {
        return IntChannel({CompoundIndexFromFaceObjectIndex(0, 0), CompoundIndexFromFaceObjectIndex(4, 0),
                           CompoundIndexFromFaceObjectIndex(0, 0)});
    });
    const std::vector<Point3> normals = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, 3);
    ASSERT_EQ(normals.size(), 3u);
    for (int i : {0, 2}) {
        EXPECT_NEAR(normals[size_t(i)].x, expected.x, 1e-5f) << i;
        EXPECT_NEAR(normals[size_t(i)].y, expected.y, 1e-5f) << i;
        EXPECT_NEAR(normals[size_t(i)].z, expected.z, 1e-5f) << i;
    }
    // The unused vertex gets no value: the channel keeps its initial zero.
    EXPECT_EQ(normals[1], Point3(0, 0, 0));
}

TEST_F(GeometryMeasures, ObjectMeasuresPerParticleKeepObjectsAndTicksApart) {
    // Object 0: a 2 x 2 x 2 box; object 1: a 1 x 1 x 1 box at scale 1 at tick
    // 160 and scale 2 at tick 320.
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    INode* growing = AddMesh(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)));
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        growing->SetNodeTM(160, Matrix3());
        growing->SetNodeTM(320, ScaleMatrix(Point3(2, 2, 2)));
    }
    Set(kGeomTimeSource, 0);
    Set(kGeomUseI3, 1);
    const int n = 8;
    ::Particles particles(n);
    std::vector<PreciseTimeValue> times;
    std::vector<int> objects;
    for (int i = 0; i < n; ++i) {
        times.push_back(PreciseTimeValue(i % 4 < 2 ? 160 : 320));
        objects.push_back(i % 2);
    }
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, std::vector<Point3>(size_t(n)));
    Feed(2, CVNRawDataType::Int, [objects] { return IntChannel(objects); });
    auto expect = [&](int i, float box, float small, float big) {
        if (objects[size_t(i)] == 0) return box;
        return times[size_t(i)].Tick() == 160 ? small : big;
    };
    Set(kGeomType, kGeomObjectVolume);
    const std::vector<float> volumes = PerParticle<float>(Evaluate(particles), kFloatChannelWord, n);
    Set(kGeomType, kGeomObjectSurface);
    const std::vector<float> surfaces = PerParticle<float>(Evaluate(particles), kFloatChannelWord, n);
    Set(kGeomType, kGeomObjectSize);
    const std::vector<Point3> sizes = PerParticle<Point3>(Evaluate(particles), kPoint3ChannelWord, n);
    ASSERT_EQ(volumes.size(), size_t(n));
    ASSERT_EQ(surfaces.size(), size_t(n));
    ASSERT_EQ(sizes.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(volumes[size_t(i)], expect(i, 8.0f, 1.0f, 8.0f), 1e-4f);
        EXPECT_NEAR(surfaces[size_t(i)], expect(i, 24.0f, 6.0f, 24.0f), 1e-4f);
        EXPECT_NEAR(sizes[size_t(i)].x, expect(i, 2.0f, 1.0f, 2.0f), 1e-5f);
    }
}

}  // namespace review4_geometry
