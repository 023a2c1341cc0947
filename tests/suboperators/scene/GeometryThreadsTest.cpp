// Geometry's loops over the worker threads give, byte for byte, what one
// thread gives: every Type whose per-particle body only reads, over a
// container just past the parallel grain, at thread limits 1, 2 and 8. The
// particles ask at five ticks of a moving object (so each tick's transform,
// mesh and tree must be there before the loop), some locations and indices
// are bad (no value for that particle), and one object index past the list
// ends the closest-point walks in the middle of a range: the particles after
// it must keep the channel's initial value however the ranges fell.
#include <cstdint>
#include <vector>

#include "core/CompoundIndex.h"
#include "host/base/ParallelFor.h"
#include "host/object/Control.h"
#include "host/particles/PreciseTimeValue.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"
#include "tests/support/MemoryStreams.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using GeometryThreads = GeometryFixture;

// The output channel as its stored bytes (values, global flag and count).
std::vector<std::uint8_t> StoredBytes(IObject* channel) {
    auto* part = channel ? static_cast<IParticleChannel*>(channel->GetInterface(PARTICLECHANNEL_INTERFACE)) : nullptr;
    if (!part) return {};
    MemorySave save;
    EXPECT_EQ(part->Save(&save), IO_OK);
    return save.Bytes();
}

// Restores the limit from the environment at the end of the scope.
struct ThreadLimitScope {
    explicit ThreadLimitScope(int threads) { zava::SetThreadLimit(threads); }
    ~ThreadLimitScope() { zava::SetThreadLimit(0); }
};

}  // namespace

TEST_F(GeometryThreads, EveryReadingTypeMatchesOneThread) {
    // The sphere carries soft-selection weights.
    Mesh sphere = SphereMesh(1.0f, 0);
    sphere.setVDataSupport(0, true);
    for (int v = 0; v < sphere.getNumVerts(); ++v) sphere.vertexFloat(0)[v] = float(v) / float(sphere.getNumVerts());
    const Mesh box = BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1));
    AddMesh(sphere);
    INode* moving = AddMesh(box, TransMatrix(Point3(3, 0, 0)));
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        moving->SetNodeTM(480, TransMatrix(Point3(3, 2, 0)));
    }
    const int n = int(zava::kParallelGrain) + 5;
    const int stopAt = n / 2 + 1;  // an object index past the list
    ::Particles particles(n);
    std::vector<Point3> positions, speeds, masks;
    std::vector<PreciseTimeValue> times;
    std::vector<int> locations, vertices, objects;
    std::vector<Point3> pairs;
    std::vector<float> deltas;
    for (int i = 0; i < n; ++i) {
        const float a = float(i % 101) / 101.0f, b = float(i % 37) / 37.0f;
        positions.push_back(Point3(-2.0f + 7.0f * a, -2.0f + 4.0f * b, 1.5f - 3.0f * float(i % 7) / 7.0f));
        speeds.push_back(Point3(1.0f - 2.0f * b, 0.5f - a, 0.25f));
        masks.push_back(Point3(1.0f, float(i % 3), 0.5f));
        times.push_back(PreciseTimeValue(160 + 40 * (i % 5)));
        const int object = i % 2;
        const int faces = object == 0 ? sphere.getNumFaces() : box.getNumFaces();
        const int verts = object == 0 ? sphere.getNumVerts() : box.getNumVerts();
        // In the second half, every 1001st location names a face past the
        // mesh and every 997th vertex one past its vertices: no value there,
        // or the end of the walk.
        const bool late = i > n / 2;
        locations.push_back(CompoundIndexFromFaceObjectIndex(late && i % 1001 == 5 ? faces : i % faces, object));
        vertices.push_back(CompoundIndexFromFaceObjectIndex(late && i % 997 == 3 ? verts : i % verts, object));
        objects.push_back(i == stopAt ? 2 : i % 2);
        pairs.push_back(Point3(0.5f * a, 0.5f * b, i % 9 == 0 ? 0.25f : 0.0f));
        deltas.push_back(0.01f + 0.1f * a);
    }
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    particles.Put<Point3>(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, speeds);
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
    Set(kGeomTimeSource, 0);

    // Each Type once; with I3 where it changes the path (one object's mesh
    // tree instead of the object tree, the walk's stop, the object measures
    // kept per object and tick within the call).
    struct Case {
        int type, useI3;
    };
    const Case cases[] = {{kGeomClosestPointBySurface, 0},
                          {kGeomClosestPointDistance, 1},   {kGeomClosestVertex, 0},
                          {kGeomCollisionPoint, 0},         {kGeomFaceArea, 0},
                          {kGeomFaceSelection, 0},          {kGeomInsideObjects, 0},
                          {kGeomInsideObjects, 1},          {kGeomObjectSize, 1},
                          {kGeomObjectSurface, 1},          {kGeomPointMapping, 0},
                          {kGeomPointMaterialIndex, 0},     {kGeomPointNormal, 0},
                          {kGeomPointPosition, 0},          {kGeomPointSoftSelection, 0},
                          {kGeomPointSpeed, 0},             {kGeomVertexColor, 0},
                          {kGeomVertexPosition, 0},         {kGeomVertexSelection, 0},
                          {kGeomVertexSpeed, 0},            {kGeomClosestPointByNormal, 1},
                          {kGeomClosestObjectBySurface, 0}, {kGeomClosestObjectByVertex, 0},
                          {kGeomNumberOfFaces, 1},
                          {kGeomNumberOfVertices, 1},       {kGeomObjectVolume, 1},
                          {kGeomObjectSize, 0},             {kGeomVertexIllum, 0},
                          {kGeomVertexOpacity, 0}};
    for (const Case& c : cases) {
        const int type = c.type, useI3 = c.useI3;
        {
            Set(kGeomType, type);
            Set(kGeomUseI3, useI3);
            Set(kGeomUseV5, 1);
            Set(kGeomUseR6, 1);
            const bool vertexType = type >= kGeomVertexColor && type <= kGeomVertexSpeed;
            ASSERT_EQ(item->GetInputType(2) != CVNRawDataType::Undef, useI3 || vertexType) << type;
            if (item->GetInputType(2) != CVNRawDataType::Undef)
                Feed(2, CVNRawDataType::Int, [&] { return IntChannel(vertexType ? vertices : objects); });
            if (item->GetInputType(3) == CVNRawDataType::Pair)
                Feed(3, CVNRawDataType::Pair, [&] { return PairChannel(locations, pairs); });
            if (item->GetInputType(4) == CVNRawDataType::Vector)
                Feed(4, CVNRawDataType::Vector,
                     [&] { return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, masks); });
            if (item->GetInputType(5) == CVNRawDataType::Real)
                Feed(5, CVNRawDataType::Real,
                     [&] { return MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, deltas); });
            std::vector<std::uint8_t> serial;
            for (int threads : {1, 2, 8}) {
                ThreadLimitScope limit(threads);
                const std::vector<std::uint8_t> bytes = StoredBytes(Evaluate(particles));
                if (threads == 1) {
                    serial = bytes;
                    EXPECT_FALSE(serial.empty()) << "type " << type << ", I3 " << useI3;
                } else {
                    EXPECT_TRUE(bytes == serial) << "type " << type << ", I3 " << useI3 << ", " << threads << " threads";
                }
            }
        }
    }
}
