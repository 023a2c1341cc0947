// Geometry's collision, face, inside and object-measure Types (5 to 13) on
// small meshes with known answers, and the evaluation frame: the global
// shortcut, where an out-of-range object stops the walk and where it skips a
// particle, the object list (groups, derived objects, helpers), the host
// fetches per tick, the subframe settings, and the inputs that leave no
// output.
#include "core/CompoundIndex.h"
#include "host/particles/PreciseTimeValue.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

using namespace SubOperators;
using namespace GeometryTest;

namespace {

using GeometryCollision = GeometryFixture;
using GeometryFaces = GeometryFixture;
using GeometryMeasures = GeometryFixture;
using GeometryFrame = GeometryFixture;

// A complex channel read back per particle.
struct ComplexRead {
    // Holds the hit face and object packed into one compound index. -1 means the search ran and
    // found no hit, while 0 is also what a particle that was never written reads as.
    std::vector<int> ints;
    std::vector<Point3> points;
    // Hit times in ticks, converted from the time channel's values to float so that tests can
    // compare them with a tolerance.
    std::vector<float> times;
};
// Finds the complex read part of the channel and takes the int, point and time of each particle
// from its three subchannels, so entry i of all three vectors belongs to particle i. When the part
// isn't found the vectors stay empty, so a caller has to check a size before indexing.
ComplexRead ReadComplex(IObject* channel, int count) {
    ComplexRead r;
    auto* c = ChannelPart<IParticleChannelComplexR>(channel, ParticleReadID(kComplexChannelWord));
    if (!c) return r;
    for (int i = 0; i < count; ++i) {
        r.ints.push_back(c->GetIntChannel()->GetValue(i));
        r.points.push_back(c->GetPoint3Channel()->GetValue(i));
        r.times.push_back(float(c->GetTimeChannel()->GetValue(i)));
    }
    return r;
}


// The tolerance is an absolute distance in scene units, not relative to the size of the points,
// and a distance equal to eps already fails.
bool CloseTo(const Point3& a, const Point3& b, float eps = 1e-4f) { return (a - b).Length() < eps; }

}  // namespace

// ---- Type 5 ----

TEST_F(GeometryCollision, HitMissZeroSpeedTiesAndScale) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));  // the same box again: a tie
    // The matrices apply from left to right, so the box is scaled before it is moved: y runs from
    // -2 to 2, then from 8 to 12. In the opposite order the offset would be scaled too and the box
    // would span 18 to 22.
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(0, 10, 0)));
    Set(kGeomType, kGeomCollisionPoint);
    // Hit, moving away, zero speed, the scaled box from below.
    const std::vector<Point3> positions = {{-5, 0, 0}, {-5, 0, 0}, {-5, 0, 0}, {0, 5, 0.5f}};
    // Speeds are in units per tick. Particle 0 has 4 units to go from x = -5 to the face at x =
    // -1, which takes 8 ticks at 0.5.
    const std::vector<Point3> speeds = {{0.5f, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0.25f, 0}};
    ::Particles particles(4);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    particles.Put<Point3>(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, speeds);
    // The four particles start at different ticks because the reported time is absolute: particle
    // 0 hits at 100 + 8 = 108 and particle 3 at 130 + 12 = 142. A shared start tick would hide a
    // mix-up between particles.
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord,
                                    {PreciseTimeValue(100), PreciseTimeValue(110), PreciseTimeValue(120),
                                     PreciseTimeValue(130)});
    const ComplexRead got = ReadComplex(Evaluate(particles), 4);
    ASSERT_EQ(got.ints.size(), 4u);
    // The tie between boxes 0 and 1 goes to the lower index.
    int face = -1, object = -1;
    FaceObjectIndexFromCompoundIndex(got.ints[0], face, object);
    EXPECT_EQ(object, 0);
    EXPECT_GE(face, 0);
    EXPECT_TRUE(CloseTo(got.points[0], Point3(-1, 0, 0)));
    EXPECT_NEAR(got.times[0], 100.0f + 4.0f / 0.5f, 1e-3f);
    // Moving away and standing still both count as a miss, which is written as index -1 with a
    // zero point and a zero time.
    for (int i : {1, 2}) {
        EXPECT_EQ(got.ints[size_t(i)], -1) << i;
        EXPECT_EQ(got.points[size_t(i)], Point3(0, 0, 0)) << i;
        EXPECT_EQ(got.times[size_t(i)], 0.0f) << i;
    }
    // The scaled box (object space differs from world space) is hit at its
    // world face y = 8: a world distance of 3 over a world speed of 0.25.
    FaceObjectIndexFromCompoundIndex(got.ints[3], face, object);
    EXPECT_EQ(object, 2);
    EXPECT_TRUE(CloseTo(got.points[3], Point3(0, 8, 0.5f))) << got.points[3].y;
    EXPECT_NEAR(got.times[3], 130.0f + 3.0f / 0.25f, 1e-2f);

    // I3 limits the search to one object; an index outside the list skips the particle.
    Set(kGeomUseI3, 1);
    // Particle 0 now asks for box 1, the one that lost the tie above, so a result of object 1
    // shows that the limit is obeyed. Particle 1 names object 3 of 3, particle 2 still has zero
    // speed, and particle 3 names the scaled box it was already hitting.
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({1, 3, 0, 2}); });
    const ComplexRead limited = ReadComplex(Evaluate(particles), 4);
    FaceObjectIndexFromCompoundIndex(limited.ints[0], face, object);
    EXPECT_EQ(object, 1);
    EXPECT_EQ(limited.ints[1], 0);  // skipped: the channel's initial value
    // A search that ran without a hit writes -1, which sets it apart from the skipped particle's
    // 0.
    EXPECT_EQ(limited.ints[2], -1);
    FaceObjectIndexFromCompoundIndex(limited.ints[3], face, object);
    EXPECT_EQ(object, 2);
}

// ---- Types 6 and 7 ----

TEST_F(GeometryFaces, AreaOfARightTriangleAndSelectedFaces) {
    AddMesh(UnitTriangle());
    Mesh box = BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1));
    box.faceSel.SetSize(box.getNumFaces());
    // Only face 4 is selected; its neighbour face 3 is queried as well, to show that the selection
    // is looked up by face and not by object.
    box.faceSel.Set(4);
    AddMesh(box, ScaleMatrix(Point3(2, 2, 2)));
    ::Particles particles(3);
    Set(kGeomType, kGeomFaceArea);
    // A single pair serves all three particles, so the area comes back as one global value. The
    // three pairs fed further down give one value per particle instead.
    Feed(3, CVNRawDataType::Pair, [] { return PairChannel({CompoundIndexFromFaceObjectIndex(0, 0)}, {Point3(0.2f, 0.2f, 0)}); });
    IObject* area = Evaluate(particles);
    EXPECT_TRUE(IsGlobal(area, kFloatChannelWord));
    EXPECT_FLOAT_EQ(PerParticle<float>(area, kFloatChannelWord, 1)[0], 0.5f);
    // Faces of the box scaled by 2: each half of a side of 2 x 2.
    Feed(3, CVNRawDataType::Pair, [] {
        return PairChannel({CompoundIndexFromFaceObjectIndex(3, 1), CompoundIndexFromFaceObjectIndex(4, 1),
                            CompoundIndexFromFaceObjectIndex(0, 0)},
                           {Point3(), Point3(), Point3()});
    });
    // Areas are measured in world space: half of a unit side is 0.5, and the scale of 2 multiplies
    // it by 4 to give 2. The unscaled triangle keeps its 0.5.
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, 3), (std::vector<float>{2.0f, 2.0f, 0.5f}));
    Set(kGeomType, kGeomFaceSelection);
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, 3), (std::vector<bool>{false, true, false}));
}

// ---- Type 8 ----

TEST_F(GeometryMeasures, InsideACubeAndASphere) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    AddMesh(SphereMesh(1.0f, 2), TransMatrix(Point3(4, 0, 0)));
    // The second point is about 1.37 from the box's centre, so a bounding sphere of radius 1 would
    // wrongly reject it. The fifth is offset from the sphere's centre by (0.8, 0.6, 0), which has
    // length 1 and lies right at the radius, where the faceted sphere counts it as outside. The
    // last point falls in the gap between the objects.
    const std::vector<Point3> positions = {{0, 0, 0}, {0.9f, -0.9f, 0.5f}, {1.2f, 0, 0}, {4.5f, 0.2f, 0},
                                           {4.8f, 0.6f, 0}, {2.5f, 0, 0}};
    ::Particles particles(int(positions.size()));
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    Set(kGeomType, kGeomInsideObjects);
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, 6),
              (std::vector<bool>{true, true, false, true, false, false}));
    // Neither object moves, so the static setting has to give the same answers as the run before
    // it.
    Set(kGeomStatic, 1);
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, 6),
              (std::vector<bool>{true, true, false, true, false, false}));
    // Asked of one object only.
    Set(kGeomUseI3, 1);
    // Being inside some object is no longer enough. Particle 0 sits in the box but asks about the
    // sphere, and particle 3 sits in the sphere but asks about the box, so both turn false. Only
    // particle 1 asks about the object that contains it.
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({1, 0, 0, 0, 1, 1}); });
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, 6),
              (std::vector<bool>{false, true, false, false, false, false}));
}

// ---- Types 9 to 13 ----

TEST_F(GeometryMeasures, UnitCubeAndAScaledOne) {
    // The offset of 7 must have no effect on counts, size, surface or volume.
    AddMesh(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), TransMatrix(Point3(7, 0, 0)));
    AddMesh(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)), ScaleMatrix(Point3(2, 3, 4)));
    ::Particles particles(2);
    struct Row {
        int type;
        // Used by each row except the object size, which is a vector and is compared through the
        // two Point3 fields below. The fields a row doesn't use are left at zero.
        float unit, scaled;  // faces, vertices, areas and volumes
        Point3 unitSize, scaledSize;
    };
    // The second box has a different scale on each axis, so no single factor turns the unit
    // results into the scaled ones. Its sides are 2 x 3, 2 x 4 and 3 x 4, each present twice,
    // giving a surface of 2 * (6 + 8 + 12) = 52, and its volume is 2 * 3 * 4 = 24. Face and vertex
    // counts don't depend on the scale.
    const Row rows[] = {
        {kGeomNumberOfFaces, 12, 12, {}, {}},
        {kGeomNumberOfVertices, 8, 8, {}, {}},
        {kGeomObjectSize, 0, 0, {1, 1, 1}, {2, 3, 4}},
        {kGeomObjectSurface, 6, 2 * (6 + 8 + 12), {}, {}},
        {kGeomObjectVolume, 1, 24, {}, {}},
    };
    for (bool isStatic : {false, true}) {
        Set(kGeomStatic, isStatic);
        for (const Row& r : rows) {
            Set(kGeomType, r.type);
            // The previous row left this switched on, so it has to be cleared before the global
            // case is evaluated again.
            Set(kGeomUseI3, 0);
            // Without I3: object 0, one global value.
            IObject* first = Evaluate(particles);
            ASSERT_NE(first, nullptr);
            // The channel type to read follows from the Type's number: the size is picked out
            // first, what remains up to kGeomNumberOfVertices is read as int, and the rest as
            // float. A row added to the table has to fit this order, or it is read through the
            // wrong channel word.
            if (r.type == kGeomObjectSize)
                EXPECT_TRUE(CloseTo(PerParticle<Point3>(first, kPoint3ChannelWord, 1)[0], r.unitSize));
            else if (r.type <= kGeomNumberOfVertices)
                EXPECT_EQ(PerParticle<int>(first, kIntChannelWord, 1)[0], int(r.unit));
            else
                EXPECT_NEAR(PerParticle<float>(first, kFloatChannelWord, 1)[0], r.unit, 1e-4f);
            Feed(2, CVNRawDataType::Int, [] { return IntChannel({0, 1}); });
            Set(kGeomUseI3, 1);
            IObject* both = Evaluate(particles);
            if (r.type == kGeomObjectSize) {
                const std::vector<Point3> sizes = PerParticle<Point3>(both, kPoint3ChannelWord, 2);
                EXPECT_TRUE(CloseTo(sizes[0], r.unitSize));
                EXPECT_TRUE(CloseTo(sizes[1], r.scaledSize)) << isStatic;
            } else if (r.type <= kGeomNumberOfVertices) {
                EXPECT_EQ(PerParticle<int>(both, kIntChannelWord, 2), (std::vector<int>{int(r.unit), int(r.scaled)}));
            } else {
                const std::vector<float> values = PerParticle<float>(both, kFloatChannelWord, 2);
                EXPECT_NEAR(values[0], r.unit, 1e-4f) << r.type;
                // The looser tolerance allows for larger float errors on values such as 52 and 24.
                EXPECT_NEAR(values[1], r.scaled, 1e-3f) << r.type << " static " << isStatic;
            }
        }
    }
}

// ---- the frame ----

TEST_F(GeometryFrame, GlobalInputsWriteOneValueAlsoForFilteredParticles) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(5, 0, 0)));
    ::Particles particles(4);
    // One position for the whole container, which makes it a global input. Together with the
    // filter below, this checks that the filter does not keep the shared result from being
    // written.
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(4, 0, 0)});
    {
        HoldSuspendGuard guard;
        auto* filter = owned(new TestSubOp(0));
        filter->outputType = CVNRawDataType::Bool;
        filter->make = [](IObject*) { return MakeBools({true, false, true, false}); };
        item->SetFilterNode(filter);
    }
    // With all inputs global, each of these Types has to return a channel with a single value;
    // only the value type differs, so the channel word is chosen to match.
    for (int type : {0, 1, 3, 4, 8}) {
        Set(kGeomType, type);
        IObject* out = Evaluate(particles);
        ASSERT_NE(out, nullptr) << type;
        const ULONG word = type == 3 ? kFloatChannelWord : type == 8 ? kBoolChannelWord : kIntChannelWord;
        EXPECT_TRUE(IsGlobal(out, word)) << type;
    }
    Set(kGeomType, kGeomClosestObjectBySurface);
    // The point (4, 0, 0) lies on the near face of box 1 and 3 units from box 0, so object 1 is
    // the answer. Particles 1 and 3 read it too, although the filter rejects them, because there
    // is only one value to read.
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 4), (std::vector<int>(4, 1)));
    Set(kGeomType, kGeomClosestPointDistance);
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, 4), (std::vector<float>(4, 0.0f)));
    // Per-particle positions: the filter holds.
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(4, 0, 0), Point3(8, 0, 0), Point3(8, 0, 0), Point3(8, 0, 0)});
    // At (8, 0, 0) the nearest surface is box 1's far face at x = 6, a distance of 2. Particle 2
    // passes the filter and gets it, while particles 1 and 3 stand at the same place and keep the
    // initial 0.
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, 4),
              (std::vector<float>{0.0f, 0.0f, 2.0f, 0.0f}));
}

// Particle 1 carries the bad index and the particles after it carry good ones, so particle 3 tells
// the two behaviours apart: it has a value if the bad particle was merely skipped and none if the
// walk ended there.
TEST_F(GeometryFrame, AnObjectIndexOutsideTheListStopsOrSkips) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(5, 0, 0)));
    const int n = 4;
    ::Particles particles(n);
    // Particles 2 and 3 lie inside object 1.
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(0, 0, 3), Point3(0, 0, 3), Point3(5, 0, 0.5f), Point3(5, 0, 0.5f)});
    // Needed by the collision Type. Particles 2 and 3 start inside box 1 and move down, so they
    // meet its face at z = -1 and have a hit to report.
    particles.Put<Point3>(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, {Point3(0, 0, -1)});
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, {PreciseTimeValue(0)});
    Set(kGeomUseI3, 1);
    // Particle 1 names object 2 of 2.
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({0, 2, 1, 1}); });
    struct Row {
        int type;
        // True when a bad object index ends the walk, so that later particles get nothing; false
        // when only the particle with that index is left out.
        bool stops;
    };
    for (const Row& r : {Row{2, true}, Row{36, true}, Row{4, true}, Row{3, false}, Row{5, false}, Row{8, false},
                         Row{9, false}, Row{10, false}, Row{11, false}, Row{12, false}, Row{13, false}}) {
        Set(kGeomType, r.type);
        IObject* out = Evaluate(particles);
        ASSERT_NE(out, nullptr) << r.type;
        // Whether particle 3 (after the bad index) got a value: object 1's
        // answers are never the initial zero here.
        bool written = false, skippedWritten = false;
        // The cases are the numeric ids of the output types: 8 pair, 3 float, 2 int, 1 bool, 5
        // vector, 9 complex. Each one reads the channel through its own helper and reduces it to
        // the same two flags.
        switch (GeometryOutputType(r.type).Type()) {
            case 8: {
                const PairRead p = ReadPair(out, n);
                written = p.ints[3] != 0, skippedWritten = p.ints[1] != 0 || p.vectors[1] != Point3(0, 0, 0);
                break;
            }
            case 3: {
                const std::vector<float> v = PerParticle<float>(out, kFloatChannelWord, n);
                written = v[3] != 0.0f, skippedWritten = v[1] != 0.0f;
                break;
            }
            case 2: {
                const std::vector<int> v = PerParticle<int>(out, kIntChannelWord, n);
                written = v[3] != 0, skippedWritten = v[1] != 0;
                break;
            }
            case 1: {
                const std::vector<bool> v = PerParticle<bool>(out, kBoolChannelWord, n);
                written = v[3], skippedWritten = v[1];
                break;
            }
            case 5: {
                const std::vector<Point3> v = PerParticle<Point3>(out, kPoint3ChannelWord, n);
                written = v[3] != Point3(0, 0, 0), skippedWritten = v[1] != Point3(0, 0, 0);
                break;
            }
            case 9: {
                const ComplexRead c = ReadComplex(out, n);
                written = c.ints[3] != 0, skippedWritten = c.ints[1] != 0;
                break;
            }
            default:
                ADD_FAILURE() << r.type;
        }
        EXPECT_FALSE(skippedWritten) << r.type;
        // Particle 1 must stay unwritten in both kinds of row; only the outcome for particle 3
        // depends on the Type.
        EXPECT_EQ(written, !r.stops) << r.type;
    }
    // From P4: the face Types stop at the bad object.
    Feed(3, CVNRawDataType::Pair, [] {
        return PairChannel({CompoundIndexFromFaceObjectIndex(0, 0), CompoundIndexFromFaceObjectIndex(0, 2),
                            CompoundIndexFromFaceObjectIndex(1, 1), CompoundIndexFromFaceObjectIndex(1, 1)},
                           {Point3(), Point3(), Point3(), Point3()});
    });
    Set(kGeomType, kGeomFaceArea);
    // Particle 0 gets half of a 2 x 2 side, which is 2. Particles 2 and 3 name a valid face of box
    // 1 and would also read 2 if the walk had gone on.
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, n), (std::vector<float>{2.0f, 0, 0, 0}));
    // Face 1 of both boxes is selected: the walk stops before particles 2 and 3.
    for (INode* node : lister->nodes) {
        auto* tri = dynamic_cast<TriObject*>(node->GetObjectRef());
        ASSERT_NE(tri, nullptr);
        tri->mesh.faceSel.SetSize(tri->mesh.getNumFaces());
        tri->mesh.faceSel.Set(1);
        // Particle 0 asks for face 0, so that face is selected too. Its true result shows that the
        // walk did run before it stopped at particle 1.
        tri->mesh.faceSel.Set(0);
    }
    Set(kGeomType, kGeomFaceSelection);
    EXPECT_EQ(PerParticle<bool>(Evaluate(particles), kBoolChannelWord, n), (std::vector<bool>{true, false, false, false}));
}

TEST_F(GeometryFrame, TheObjectList) {
    // A closed group of three members: one object (its head is no mesh)
    // unless members are separated.
    INode* sphere = AddMesh(SphereMesh(1.0f, 1), TransMatrix(Point3(0, 0, 0)), "member sphere");
    INode* boxA = AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(4, 0, 0)), "member A");
    INode* boxB = AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(8, 0, 0)), "member B");
    INode* head = nullptr;
    {
        HoldSuspendGuard guard;
        head = GroupNodes({sphere, boxA, boxB}, "Group", false);
    }
    // AddMesh has already put the three members in the list, so it is replaced here by the group
    // head alone.
    lister->nodes = {head};
    ::Particles particles(3);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(0, 0, 2), Point3(4, 0, 2), Point3(8.5f, 0, 2)});
    Set(kGeomType, kGeomNumberOfFaces);
    auto* probed = static_cast<ProbedGeometry*>(item);
    EXPECT_EQ(Evaluate(particles), nullptr);
    // Having no object to measure is a completed evaluation: the output is null but the container
    // still counts as valid.
    EXPECT_TRUE(probed->Valid(particles));
    Set(kGeomSeparateMembers, 1);
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 1)[0], 80);  // the first member
    Set(kGeomType, kGeomClosestObjectBySurface);
    // Each particle is 1 unit above a different member, so the result also shows that separated
    // members are numbered in the order they were grouped.
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 3), (std::vector<int>{0, 1, 2}));

    // A helper leaves the list; a derived object whose tick-0 state is a mesh
    // stays (object 1), and gives no value where its state is no mesh: a
    // particle asking it at tick 180 counts its box's 8 vertices, one asking
    // at the step's end gets none. Were it dropped, object 1 would be out of
    // the list and the particle at 180 would get no value either.
    auto* shrinking = new SimpleGeomObject([](TimeValue t, Mesh& mesh, Interval& valid) {
        if (t < 200) BuildBoxMesh(mesh, Point3(0, 0, 0), Point3(1, 1, 1));
        // The state is valid for a single tick only, which makes the host rebuild it at other
        // ticks. A longer interval could let the box built for tick 180 be reused at 320.
        valid.SetInstant(t);
    });
    IDerivedObject* derived = CreateDerivedObject(shrinking);
    derived->AddModifier(new GeometryFixtures::ChosenModifier(Class_ID(0x1234, 0x5678), Point3(0, 0, 0)));
    INode* vanishing = GetCOREInterface()->CreateObjectNode(derived, "vanishing");
    INode* helper = GetCOREInterface()->CreateObjectNode(new DummyObject, "helper");
    // The helper comes first on purpose. Once it is dropped the indices close up, so box A becomes
    // object 0 and the derived object becomes object 1.
    lister->nodes = {helper, boxA, vanishing};
    Set(kGeomSeparateMembers, 0);
    Set(kGeomAnimatedSurface, 1);  // sampled at each particle's time
    Set(kGeomTimeSource, 0);
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord,
                                    {PreciseTimeValue(320), PreciseTimeValue(180), PreciseTimeValue(320)});
    Set(kGeomType, kGeomNumberOfVertices);
    Set(kGeomUseI3, 1);
    // Particle 0 asks box A at 320 and gets 8. Particles 1 and 2 ask the same derived object, at
    // 180 and 320, so only the tick explains why one gets 8 and the other 0.
    Feed(2, CVNRawDataType::Int, [] { return IntChannel({0, 1, 1}); });
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 3), (std::vector<int>{8, 8, 0}));
}

// Counts the host calls made while evaluating two containers of different sizes whose particles
// share the same ticks. The cost may depend on the number of objects and distinct ticks, but not
// on the number of particles.
TEST_F(GeometryFrame, EachTransformAndMeshIsFetchedOncePerTick) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    AddMesh(SphereMesh(1.0f, 1), TransMatrix(Point3(4, 0, 0)));
    Set(kGeomType, kGeomClosestPointDistance);
    Set(kGeomAnimatedSurface, 1);
    Set(kGeomTimeSource, 0);
    globals.start = PreciseTimeValue(300);
    auto calls = [&](int n) {
        ::Particles particles(n);
        std::vector<Point3> positions;
        std::vector<PreciseTimeValue> times;
        for (int i = 0; i < n; ++i) {
            positions.push_back(Point3(float(i % 7) - 3.0f, 1.5f, 0.5f));
            // Particles cycle through ticks 300, 310 and 320, so both 6 and 60 particles cover
            // exactly these three.
            times.push_back(PreciseTimeValue(300 + (i % 3) * 10));
        }
        particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
        particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
        SceneCallCounters& counters = GetSceneCallCounters();
        // Reset right before the evaluation, so that calls made while building the scene or an
        // earlier container are not counted.
        counters.Reset();
        EXPECT_NE(Evaluate(particles), nullptr);
        return std::make_pair(counters.evalWorldState, counters.objectTM);
    };
    // Three times as many particles at the same three ticks: the same fetches.
    const auto few = calls(6), many = calls(60);
    // Without this check the comparison below would also pass if the counters never moved.
    EXPECT_GT(few.first, 0);
    EXPECT_EQ(few, many);
}

// Runs the four combinations of the two subframe switches over particles with their own ticks and
// a moving object. The distances must not change, because the switches decide what is kept between
// ticks and not what is computed.
TEST_F(GeometryFrame, SubframeSettingsChooseCachingOnly) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    INode* moving = AddMesh(SphereMesh(1.0f, 1), TransMatrix(Point3(4, 0, 0)));
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        moving->SetNodeTM(480, TransMatrix(Point3(4, 4, 0)));
    }
    const int n = 8;
    ::Particles particles(n);
    std::vector<Point3> positions;
    std::vector<PreciseTimeValue> times;
    for (int i = 0; i < n; ++i) {
        positions.push_back(Point3(float(i) - 2.0f, 2.0f, 0.3f));
        // Ticks run from 160 to 300 in steps of 20 while the sphere is on its way from y = 0 to y
        // = 4, so a transform kept from the wrong tick would shift the distances.
        times.push_back(PreciseTimeValue(160 + 20 * i));
    }
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
    Set(kGeomTimeSource, 0);
    Set(kGeomType, kGeomClosestPointDistance);
    for (bool animated : {false, true}) {
        Set(kGeomAnimatedSurface, animated);
        // Collected anew for each animated setting, so results are compared only within one
        // sampling mode.
        std::vector<float> first;
        for (int bits = 0; bits < 4; ++bits) {
            // Bit 0 drives placement and bit 1 geometry, so 0 to 3 covers off/off, on/off, off/on
            // and on/on. The run with both off is the reference, and the others must match it
            // exactly, without a tolerance.
            Set(kGeomSubframePlacement, bits & 1);
            Set(kGeomSubframeGeometry, (bits >> 1) & 1);
            const std::vector<float> got = PerParticle<float>(Evaluate(particles), kFloatChannelWord, n);
            if (bits == 0)
                first = got;
            else
                EXPECT_EQ(got, first) << animated << " " << bits;
        }
    }
}

// Goes through the ways an evaluation can end without a channel. An unknown Type, an empty object
// list and a removed input node leave the container valid; a container without a random generator
// is not marked valid.
TEST_F(GeometryFrame, InputsThatLeaveNoOutput) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    ::Particles particles(2);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(0, 0, 3)});
    auto* probed = static_cast<ProbedGeometry*>(item);
    // A Type outside the list (as a damaged file may hold): no output type, no value.
    {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(kGeomType, 0, 40);
    }
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Undef);
    EXPECT_EQ(Evaluate(particles), nullptr);
    EXPECT_TRUE(probed->Valid(particles));
    // The objects gone, or the O1 item gone: valid without output.
    Set(kGeomType, kGeomClosestPointDistance);
    // Shows that the item works again once its Type is valid, so the null after clearing the list
    // comes from the missing objects and not from the earlier bad Type.
    EXPECT_NE(Evaluate(particles), nullptr);
    lister->nodes.clear();
    EXPECT_EQ(Evaluate(particles), nullptr);
    EXPECT_TRUE(probed->Valid(particles));
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, nullptr);
    }
    EXPECT_EQ(Evaluate(particles), nullptr);
    EXPECT_TRUE(probed->Valid(particles));
    // A wired socket without data.
    lister->nodes = {};
    {
        HoldSuspendGuard guard;
        item->SetInputNode(0, lister);
    }
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)));
    Set(kGeomUseI3, 1);
    // The input node exists but its callback returns no channel, unlike the removed node above.
    Feed(2, CVNRawDataType::Int, [] { return nullptr; });
    EXPECT_EQ(Evaluate(particles), nullptr);
    // Without the container's random generator nothing is stored.
    Set(kGeomUseI3, 0);
    ::Particles fresh(2);
    Sub(item)->ReleaseData(fresh);
    // GetData is called directly instead of through the Evaluate helper, and the data is released
    // first so that no stored result can answer the call.
    EXPECT_EQ(Sub(item)->GetData(fresh, &globals), nullptr);
    EXPECT_FALSE(probed->Valid(fresh));
}

// Uses two objects instead of one, so the search goes through the whole list without finding a
// face or vertex to compare.
TEST_F(GeometryFrame, ObjectsWithoutFacesGiveNoClosestPoint) {
    // Empty meshes: nothing is found, and nothing is written (the pair and
    // the distance keep the channel's zeros instead of an unset answer).
    AddMesh(Mesh());
    AddMesh(Mesh(), TransMatrix(Point3(3, 0, 0)));
    ::Particles particles(2);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, {Point3(1, 1, 1), Point3(2, 2, 2)});
    for (int type : {kGeomClosestPointBySurface, kGeomClosestPointByNormal}) {
        Set(kGeomType, type);
        const PairRead p = ReadPair(Evaluate(particles), 2);
        EXPECT_EQ(p.ints, (std::vector<int>{0, 0})) << type;
        EXPECT_EQ(p.vectors, (std::vector<Point3>{Point3(0, 0, 0), Point3(0, 0, 0)})) << type;
    }
    Set(kGeomType, kGeomClosestPointDistance);
    EXPECT_EQ(PerParticle<float>(Evaluate(particles), kFloatChannelWord, 2), (std::vector<float>{0, 0}));
    Set(kGeomType, kGeomClosestVertex);
    // The index Types do write an answer when nothing is found: -1, which can't be confused with
    // vertex 0 or object 0.
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 2), (std::vector<int>{-1, -1}));
    Set(kGeomType, kGeomClosestObjectBySurface);
    EXPECT_EQ(PerParticle<int>(Evaluate(particles), kIntChannelWord, 2), (std::vector<int>{-1, -1}));
}
