// Geometry's closest-object, closest-point, distance and closest-vertex
// Types (0 to 4 and 36) against a brute force over every face and vertex of
// the objects' world meshes at each particle's tick: static objects, a moving
// object with a static surface, and animated surfaces (the wave modifier and
// modifiers followed by their own validity), with and without I3.
#include <map>
#include <random>

#include "core/CompoundIndex.h"
#include "host/scene/WaveModifier.h"
#include "suboperators/scene/GeometryKernels.h"
#include "tests/suboperators/scene/GeometryTestSupport.h"

using namespace SubOperators;
using namespace GeometryTest;
using namespace GeometryFixtures;

namespace {

// Judges the item's answers against an exhaustive search over the same scene. A test builds its
// scene first, since an object's index below is its position in lister->nodes. ExpectBruteForce
// then calls MakeParticles, evaluates the item for the Types it covers and checks the results with
// BruteAt, PointOf and VertexOf at the positions and ticks MakeParticles left behind.
struct GeometryClosest : GeometryFixture {
    // A scaled sphere and a rotated cube. Where objects are compared in their
    // own space (anything but static objects with static surfaces), the
    // nearest point is the nearest in that space, which is the world's only
    // under a uniform scale: the sphere is stretched along x only when the
    // scene is static.
    void StaticScene(bool stretched = false) {
        Matrix3 sphere = ScaleMatrix(stretched ? Point3(1.5f, 1.0f, 1.0f) : Point3(1.5f, 1.5f, 1.5f));
        sphere.SetTrans(Point3(3, 0, 0));
        AddMesh(SphereMesh(1.0f, 1), sphere, "sphere");
        Matrix3 cube = RotateZMatrix(0.5f);
        cube.SetTrans(Point3(-3, 1, 0.5f));
        AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), cube, "cube");
    }
    INode* MovingBox() {
        INode* node = AddMesh(BoxMesh(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f)), Matrix3(), "moving");
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        node->SetNodeTM(0, TransMatrix(Point3(0, -3, 0)));
        node->SetNodeTM(480, TransMatrix(Point3(0, 3, 2)));
        return node;
    }
    // Hangs a plane under a derived object that carries the modifier, so EvalWorldState gives the
    // surface as deformed at the tick asked for. The node is added to lister->nodes here because
    // it does not go through AddMesh; without that the brute force would not see it.
    INode* Modified(Modifier* modifier, const Matrix3& tm, const char* name) {
        TriObject* tri = CreateNewTriObject();
        BuildPlaneMesh(tri->mesh, 3.0f, 3.0f, 6, 6);
        IDerivedObject* derived = CreateDerivedObject(tri);
        derived->AddModifier(modifier);
        INode* node = GetCOREInterface()->CreateObjectNode(derived, name);
        node->SetNodeTM(0, tm);
        lister->nodes.push_back(node);
        return node;
    }

    // The world faces of every listed object at t (kept per tick).
    const std::vector<WorldTriangle>& FacesAt(TimeValue t) {
        // Several lookups ask for the same tick, such as BruteAt and PointOf for one particle, so
        // a tick is evaluated once. The returned reference stays good while other ticks are added,
        // as std::map does not move its entries.
        auto known = faceMemo.find(t);
        if (known != faceMemo.end()) return known->second;
        std::vector<WorldTriangle>& faces = faceMemo[t];
        for (size_t k = 0; k < lister->nodes.size(); ++k) {
            INode* node = lister->nodes[k];
            // An object that does not evaluate to a TriObject contributes no faces, but k still
            // counts it, so the indices of the objects after it do not shift.
            auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(t).obj);
            if (tri) AppendWorldFaces(tri->mesh, node->GetObjectTM(t), int(k), faces);
        }
        return faces;
    }
    std::vector<std::pair<int, Point3>> VertsAt(TimeValue t) {
        std::vector<std::pair<int, Point3>> verts;
        for (size_t k = 0; k < lister->nodes.size(); ++k) {
            INode* node = lister->nodes[k];
            auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(t).obj);
            if (!tri) continue;
            const Matrix3 tm = node->GetObjectTM(t);
            for (const Point3& v : tri->mesh.verts) verts.push_back({int(k), v * tm});
        }
        return verts;
    }

    // Random particles at their own ticks inside the step, with I3 drawn
    // from the objects when asked for.
    void MakeParticles(::Particles& particles, int n, bool withI3) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
        std::uniform_int_distribution<int> tick(globals.start.Tick(), globals.end.Tick());
        // The list must hold at least one node: the upper bound is its size minus one, so two
        // objects give indices 0 and 1.
        std::uniform_int_distribution<int> object(0, int(lister->nodes.size()) - 1);
        positions.clear(), ticks.clear(), objects.clear();
        // The memo is keyed by tick alone and knows nothing of the scene, so faces kept from an
        // earlier run must go before new ones are asked for.
        faceMemo.clear();
        std::vector<PreciseTimeValue> times;
        for (int i = 0; i < n; ++i) {
            positions.push_back(Point3(coordinate(random), coordinate(random), coordinate(random) * 0.6f));
            ticks.push_back(tick(random));
            times.push_back(PreciseTimeValue(ticks.back()));
            // Drawn even without I3, so that the random sequence, and with it every position and
            // tick, is the same in both runs of a test.
            objects.push_back(object(random));
        }
        particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
        particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
        Set(kGeomTimeSource, 0);
        Set(kGeomUseI3, withI3);
        if (withI3) {
            // The feed owns a copy, because the member list is cleared and refilled by the next
            // call while the wire may still be in place.
            const std::vector<int> chosen = objects;
            Feed(2, CVNRawDataType::Int, [chosen] { return IntChannel(chosen); });
        }
    }

    // The nearest face and the nearest vertex are kept apart since they can belong to different
    // objects: above the middle of a big side the surface is close while its corners are far. With
    // no candidate the indices stay -1 and the distances 1e30.
    struct Brute {
        int surfaceObject = -1, vertexObject = -1;
        float surface = 1e30f, vertex = 1e30f;
    };
    Brute BruteAt(int i, int onlyObject) {
        Brute b;
        const Point3 p = positions[size_t(i)];
        for (const WorldTriangle& f : FacesAt(ticks[size_t(i)])) {
            if (onlyObject >= 0 && f.object != onlyObject) continue;
            const float d = (p - NearestOnTriangle(p, f.c[0], f.c[1], f.c[2])).Length();
            if (d < b.surface) b.surface = d, b.surfaceObject = f.object;
        }
        for (const auto& [object, v] : VertsAt(ticks[size_t(i)])) {
            if (onlyObject >= 0 && object != onlyObject) continue;
            const float d = (p - v).Length();
            if (d < b.vertex) b.vertex = d, b.vertexObject = object;
        }
        return b;
    }
    // The world point of a surface location at t.
    Point3 PointOf(int compound, const Point3& pair, TimeValue t) {
        // The pair holds the weights of corners 1 and 2, and corner 0 takes the rest: (0.25, 0.5)
        // means 0.25 of corner 0, 0.25 of corner 1 and 0.5 of corner 2.
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(compound, face, object);
        for (const WorldTriangle& f : FacesAt(t))
            if (f.object == object && f.face == face)
                return f.c[0] * (1 - pair.x - pair.y) + f.c[1] * pair.x + f.c[2] * pair.y;
        ADD_FAILURE() << "no face " << face << " of object " << object;
        return Point3(1e9f, 1e9f, 1e9f);
    }
    // Same packing as for faces, with a vertex index in the face's place. The index must name a
    // listed TriObject and one of its vertices, as it is used directly for the lookup.
    Point3 VertexOf(int compound, TimeValue t) {
        int vertex = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(compound, vertex, object);
        INode* node = lister->nodes[size_t(object)];
        auto* tri = dynamic_cast<TriObject*>(node->EvalWorldState(t).obj);
        return tri->mesh.verts[size_t(vertex)] * node->GetObjectTM(t);
    }

    // Every Type of 0 to 4 (and 36 against 2's distance) equals the brute force.
    void ExpectBruteForce(const char* scene, bool withI3, int n = 24) {
        ::Particles particles(n);
        MakeParticles(particles, n, withI3);
        auto tolerance = [](float d) { return 2e-4f * (1.0f + d); };

        // Types 0 and 1 name the object themselves, so they are checked only without I3.
        for (int type : {0, 1}) {
            if (withI3) continue;
            Set(kGeomType, type);
            const std::vector<int> got = PerParticle<int>(Evaluate(particles), kIntChannelWord, n);
            ASSERT_EQ(int(got.size()), n) << scene;
            for (int i = 0; i < n; ++i) {
                const Brute b = BruteAt(i, -1);
                // Near-ties aside, the brute force's object is the answer.
                const int want = type == 0 ? b.surfaceObject : b.vertexObject;
                if (got[size_t(i)] != want) {
                    // Another object is accepted if it is practically as near. Searching it alone
                    // gives its distance: 2.0003 against a best of 2.0 is a gap of 0.0003, within
                    // 2e-4 * 3 = 0.0006.
                    const Brute other = BruteAt(i, got[size_t(i)]);
                    const float gap = type == 0 ? other.surface - b.surface : other.vertex - b.vertex;
                    EXPECT_LT(gap, tolerance(b.surface)) << scene << " type " << type << " particle " << i;
                }
            }
        }
        // Type 2 must match the nearest distance from both sides. Type 36 goes by the normals, so
        // its point may be farther away than the nearest one but cannot be nearer; only the lower
        // bound is tested.
        for (int type : {2, 36}) {
            Set(kGeomType, type);
            const PairRead got = ReadPair(Evaluate(particles), n);
            ASSERT_EQ(int(got.ints.size()), n) << scene;
            for (int i = 0; i < n; ++i) {
                const Brute b = BruteAt(i, withI3 ? objects[size_t(i)] : -1);
                // The location is turned back into a world point and judged by distance, since a
                // nearest point on a shared edge can rightly be given on either face.
                const Point3 q = PointOf(got.ints[size_t(i)], got.vectors[size_t(i)], ticks[size_t(i)]);
                const float d = (positions[size_t(i)] - q).Length();
                if (type == 2)
                    EXPECT_NEAR(d, b.surface, tolerance(b.surface)) << scene << " particle " << i;
                else
                    EXPECT_GE(d, b.surface - tolerance(b.surface)) << scene << " particle " << i;
                if (withI3) {
                    // With I3 a matching distance is not enough: an overlapping object could
                    // supply it, so the object index itself must be the one fed in.
                    int face = -1, object = -1;
                    FaceObjectIndexFromCompoundIndex(got.ints[size_t(i)], face, object);
                    EXPECT_EQ(object, objects[size_t(i)]);
                }
            }
        }
        Set(kGeomType, 3);
        const std::vector<float> distances = PerParticle<float>(Evaluate(particles), kFloatChannelWord, n);
        ASSERT_EQ(int(distances.size()), n);
        for (int i = 0; i < n; ++i) {
            const Brute b = BruteAt(i, withI3 ? objects[size_t(i)] : -1);
            EXPECT_NEAR(distances[size_t(i)], b.surface, tolerance(b.surface)) << scene << " particle " << i;
        }
        Set(kGeomType, 4);
        const std::vector<int> vertices = PerParticle<int>(Evaluate(particles), kIntChannelWord, n);
        ASSERT_EQ(int(vertices.size()), n);
        for (int i = 0; i < n; ++i) {
            const Brute b = BruteAt(i, withI3 ? objects[size_t(i)] : -1);
            const float d = (positions[size_t(i)] - VertexOf(vertices[size_t(i)], ticks[size_t(i)])).Length();
            EXPECT_NEAR(d, b.vertex, tolerance(b.vertex)) << scene << " particle " << i;
        }
    }

    std::vector<Point3> positions;
    std::vector<int> ticks;
    std::vector<int> objects;
    std::map<TimeValue, std::vector<WorldTriangle>> faceMemo;
};

// The two top-modifier ids whose results the caches follow by validity.
const Class_ID kFollowedIds[] = {Class_ID(0x21d07ae1, 0x48d30bec), Class_ID(0x270f1fe3, 0x03b14999)};

}  // namespace

TEST_F(GeometryClosest, StaticObjectsEqualBruteForce) {
    StaticScene(true);
    Set(kGeomStatic, 1);
    for (bool withI3 : {false, true}) ExpectBruteForce("static", withI3);
}

TEST_F(GeometryClosest, AMovingObjectWithAStaticSurfaceEqualsBruteForce) {
    StaticScene();
    MovingBox();
    for (bool withI3 : {false, true}) ExpectBruteForce("moving", withI3);
    Set(kGeomSubframePlacement, 1);
    ExpectBruteForce("moving, subframe placement", false);
}

TEST_F(GeometryClosest, AnimatedSurfacesEqualBruteForce) {
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(-3, 1, 0.5f)), "cube");
    Modified(new WaveModifier(0.6f, 2.0f, 400.0f), TransMatrix(Point3(0, 3, -1)), "wave");
    auto* followed = new ChosenModifier(kFollowedIds[0], Point3(0.002f, 0, 0));
    followed->SetValidityWidth(1);
    Modified(followed, TransMatrix(Point3(0, -3, 1)), "followed A");
    auto* other = new ChosenModifier(kFollowedIds[1], Point3(0, 0.002f, 0));
    other->SetValidityWidth(1);
    Modified(other, RotateXMatrix(0.4f), "followed B");
    Set(kGeomAnimatedSurface, 1);
    // A short step: the object tree samples every object at each of its ticks.
    globals.start = PreciseTimeValue(280);
    // Half the usual particles: each brings its own tick, and the brute force evaluates every
    // object again for each new tick.
    for (bool withI3 : {false, true}) ExpectBruteForce("animated", withI3, 12);
    Set(kGeomSubframeGeometry, 1);
    ExpectBruteForce("animated, subframe geometry", false, 12);
}

TEST_F(GeometryClosest, ByNormalEqualsBySurfaceWhereCornerNormalsAreTheFaceNormal) {
    // Flat sides: every corner's render normal is its face's normal.
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(0, 0, 0)));
    // This box spans x from 4 to 6, leaving a gap from 1 to 4. The point at x = 2.2 is 1.2 from
    // the first box and 1.8 from this one, so it belongs to the first.
    AddMesh(BoxMesh(Point3(-1, -1, -1), Point3(1, 1, 1)), TransMatrix(Point3(5, 0, 0)));
    // Above the interiors of the sides.
    const std::vector<Point3> points = {{0.2f, 0.3f, 2.5f}, {-0.4f, 0.1f, -1.7f}, {5.3f, 2.0f, 0.2f},
                                        {2.2f, -0.5f, 0.6f}, {6.9f, 0.4f, -0.3f}, {0.1f, -3.0f, 0.05f}};
    const int n = int(points.size());
    ::Particles particles(n);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, points);
    Set(kGeomType, kGeomClosestPointBySurface);
    const PairRead bySurface = ReadPair(Evaluate(particles), n);
    Set(kGeomType, kGeomClosestPointByNormal);
    const PairRead byNormal = ReadPair(Evaluate(particles), n);
    ASSERT_EQ(int(byNormal.ints.size()), n);
    for (int i = 0; i < n; ++i) {
        // The indices can be compared exactly because every point projects off both diagonals of
        // its side: only one triangle holds the foot of the perpendicular.
        EXPECT_EQ(byNormal.ints[size_t(i)], bySurface.ints[size_t(i)]) << i;
        EXPECT_NEAR(byNormal.vectors[size_t(i)].x, bySurface.vectors[size_t(i)].x, 1e-6f) << i;
        EXPECT_NEAR(byNormal.vectors[size_t(i)].y, bySurface.vectors[size_t(i)].y, 1e-6f) << i;
        EXPECT_EQ(byNormal.vectors[size_t(i)].z, 0.0f);
    }
}

TEST_F(GeometryClosest, ByNormalFindsThePointWhoseSmoothedNormalAimsAtTheParticle) {
    // One face, corner normals fanning out: the walk's pair gives a point
    // whose interpolated normal line passes through the particle.
    NormalSearchFace face;
    face.corner[0] = Point3(0, 0, 0), face.corner[1] = Point3(2, 0, 0), face.corner[2] = Point3(0, 2, 0);
    face.normal[0] = Point3(-0.3f, -0.3f, 1).Normalize();
    face.normal[1] = Point3(0.4f, -0.2f, 1).Normalize();
    face.normal[2] = Point3(-0.1f, 0.5f, 1).Normalize();
    const Point3 x(0.7f, 0.6f, 1.5f);
    // The walk starts from the foot of x on the face: u = 0.7 / 2, v = 0.6 / 2, and size is the
    // height 1.5. The answer comes back in the same variables.
    float u = 0.35f, v = 0.3f, size = 1.5f;
    ASSERT_TRUE(ClosestPointByNormal(face, x, u, v, size));
    const Point3 p = face.corner[0] * (1 - u - v) + face.corner[1] * u + face.corner[2] * v;
    const Point3 n = face.normal[0] * (1 - u - v) + face.normal[1] * u + face.normal[2] * v;
    // What remains of x - p after its part along n is taken away, so zero means the normal's line
    // passes through x. A blend of unit normals can be shorter than 1, hence the division by n %
    // n.
    const Point3 off = (x - p) - n * (((x - p) % n) / (n % n));
    // A limit relative to the starting size, 0.0015 * 1.5 = 0.00225. The number is written out
    // because size now holds the found distance.
    EXPECT_LT(off.Length(), 0.0015f * 1.5f);
    EXPECT_NEAR(size, (x - p).Length(), 1e-5f);
    // A zero normal fails.
    NormalSearchFace flat = face;
    for (Point3& nn : flat.normal) nn = Point3(0, 0, 0);
    u = 0.2f, v = 0.2f;
    EXPECT_FALSE(ClosestPointByNormal(flat, x, u, v, size));
}
