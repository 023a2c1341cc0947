// The object bounding-sphere tree: pairing, containment and candidate
// collections, and the multi-object queries against a brute force over every
// object's faces in world space, on the tree and outside its ticks.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "host/base/Assert.h"
#include "host/base/RandGenerator.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/scene/PFSubopGeometryBSCacheTree.h"
#include "tests/suboperators/scene/NearestPoints.h"
#include "tests/support/GeometryFixtures.h"

using namespace SubOperators;
using namespace GeometryFixtures;

namespace {

// Scene objects with static transform and mesh caches.
class SphereTreeObjects : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the cache objects still exist here.
    // Their meshes are cleared while the nodes they came from are still in the scene; the
    // unique_ptrs delete the caches after the reset.
    void TearDown() override {
        for (auto& m : meshCaches) m->Clear();
        GetCOREInterface()->ResetScene();
    }

    // Wraps the mesh in a scene object and returns its index. The node transform is set before
    // AddNode, so the node already stands in place when the static caches are made from it.
    int Add(const Mesh& mesh, const Matrix3& tm) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = mesh;
        INode* node = GetCOREInterface()->CreateObjectNode(tri, "object");
        node->SetNodeTM(0, tm);
        return AddNode(node);
    }
    // Keeps the five containers parallel: index i names the same object in nodes, caches and tabs,
    // and is the object number the queries answer with. The tabs take raw pointers to the caches,
    // which stay valid when the vectors grow, because growth moves the unique_ptrs and not the
    // caches they own.
    int AddNode(INode* node) {
        nodes.push_back(node);
        meshCaches.push_back(MeshCache::Static(node, false));
        tmCaches.push_back(TMCache::Static(node));
        MeshCache* m = meshCaches.back().get();
        TMCache* t = tmCaches.back().get();
        meshes.Append(1, &m);
        transforms.Append(1, &t);
        return meshes.Count() - 1;
    }
    // Object space, valid for the window of tick 0.
    std::unique_ptr<BSCacheTree> TreeAtZero() { return BSCacheTree::AtTime(meshes, transforms, 0, false, false, {}); }
    // World space (moves the static meshes there).
    std::unique_ptr<BSCacheTree> StaticTree() { return BSCacheTree::Static(meshes, transforms, {}); }

    // The nearest world distance to object i's surface, and to its vertices.
    float SurfaceDistance(int i, const Point3& p, bool vertices = false) {
        // The result of GetMesh tells whether the cached mesh is already in world space, as it is
        // after StaticTree(). The identity is used then; applying the node transform again would
        // move the object twice.
        Mesh* mesh = nullptr;
        const bool world = meshes[i]->GetMesh(0, mesh);
        const Matrix3 tm = world ? Matrix3() : nodes[size_t(i)]->GetObjectTM(0);
        // Stays at 1e30 for a mesh with nothing to measure, so such an object loses to one with a
        // real distance.
        float best = 1e30f;
        if (vertices) {
            for (const Point3& v : mesh->verts) best = std::min(best, (p - v * tm).Length());
            return best;
        }
        // The corners are transformed before measuring, which gives the distance in world units
        // under a scaling transform too.
        for (const Face& f : mesh->faces) {
            const Point3 q = NearestOnTriangle(p, mesh->verts[f.v[0]] * tm, mesh->verts[f.v[1]] * tm,
                                               mesh->verts[f.v[2]] * tm);
            best = std::min(best, (p - q).Length());
        }
        return best;
    }
    // Returns the index of the nearest object and its distance. With no mesh anywhere it returns
    // -1 and leaves distance unwritten.
    int BruteClosest(const Point3& p, bool vertices, float& distance) {
        int best = -1;
        for (int i = 0; i < meshes.Count(); ++i) {
            Mesh* mesh = nullptr;
            meshes[i]->GetMesh(0, mesh);
            if (!mesh) continue;
            const float d = SurfaceDistance(i, p, vertices);
            // The test of best comes first, so distance is not read before the first object has
            // set it. The strict comparison keeps the lower index on a tie.
            if (best < 0 || d < distance) best = i, distance = d;
        }
        return best;
    }

    std::vector<INode*> nodes;
    std::vector<std::unique_ptr<MeshCache>> meshCaches;
    std::vector<std::unique_ptr<TMCache>> tmCaches;
    // Not owning: these point into meshCaches and transforms into tmCaches. The builders take the
    // tabs, so their order decides the object numbers.
    Tab<MeshCache*> meshes;
    Tab<TMCache*> transforms;
};

Mesh Sphere(int level = 1) {
    Mesh mesh;
    BuildGeodesicSphere(mesh, 1.0f, level);
    return mesh;
}
// Half edge 1 about the origin, so a cube moved to x = 5 has its faces at x = 4 and x = 6. The
// distances expected below follow from this.
Mesh Cube() {
    Mesh mesh;
    BuildBoxMesh(mesh, Point3(-1, -1, -1), Point3(1, 1, 1));
    return mesh;
}

TEST(SphereTreeObjectsPairing, CostOfNestingAndOfMerging) {
    struct Case {
        BSphere a, b;
        float cost;
    };
    // Spheres are centre, radius, squared radius. Apart: 1 + 3 + 1 = 5. In the last case the small
    // sphere reaches 2 + 1 = 3, just the large radius; counted as nested it would cost 3, as
    // merged it costs 3 + 2 + 1 = 6.
    const Case cases[] = {
        {{{0, 0, 0}, 5, 25}, {{1, 0, 0}, 1, 1}, 5.0f},  // nested: the larger radius
        {{{1, 0, 0}, 1, 1}, {{0, 0, 0}, 5, 25}, 5.0f},  // either way round
        {{{0, 0, 0}, 1, 1}, {{3, 0, 0}, 1, 1}, 5.0f},   // apart: the merged diameter
        {{{0, 0, 0}, 3, 9}, {{2, 0, 0}, 1, 1}, 6.0f},   // touching inside counts as apart
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PairingCost(c.a, c.b), c.cost);
    // A nesting pair of larger radius R beats a pair of merged radius M
    // while R < 2M: here 5 < 2 x 2.6.
    EXPECT_LT(PairingCost(cases[0].a, cases[0].b), PairingCost({{0, 0, 0}, 1, 1}, {{3.2f, 0, 0}, 1, 1}));

    // Nearest and farthest distance to the ball: 5 - 2 = 3 and 5 + 2 = 7.
    const DistanceBounds outside = SphereDistanceBounds(Point3(5, 0, 0), {{0, 0, 0}, 2, 4});
    EXPECT_FLOAT_EQ(outside.lower, 3.0f);
    EXPECT_FLOAT_EQ(outside.upper, 7.0f);
    // From inside, 1 - 2 would be negative, so the lower bound stops at 0; the upper one is 1 + 2
    // = 3.
    const DistanceBounds inside = SphereDistanceBounds(Point3(1, 0, 0), {{0, 0, 0}, 2, 4});
    EXPECT_FLOAT_EQ(inside.lower, 0.0f);
    EXPECT_FLOAT_EQ(inside.upper, 3.0f);
}

TEST_F(SphereTreeObjects, OneObjectHasNoRootAndNeedsNoQueryForTheClosestObject) {
    Add(Cube(), TransMatrix(Point3(5, 0, 0)));
    auto tree = TreeAtZero();
    EXPECT_FALSE(tree->HasRoot());
    EXPECT_EQ(tree->ClosestObjectBySurface(Point3(100, 0, 0), 0), 0);
    EXPECT_EQ(tree->ClosestObjectByVertex(Point3(100, 0, 0), 0), 0);
    // Read before the point query below, so that just the two closest-object calls can have
    // counted. With a single object its index is the answer, whatever the distance.
    EXPECT_EQ(tree->MeshQueries(), 0);
    ObjectSurfaceHit hit;
    ASSERT_TRUE(tree->ClosestPointBySurface(Point3(8, 0.5f, 0), 0, hit));
    EXPECT_EQ(hit.object, 0);
    EXPECT_FLOAT_EQ(hit.distance, 2.0f);
    EXPECT_TRUE(hit.point.Equals(Point3(6, 0.5f, 0), 1e-5f));
    int inside = -1;
    EXPECT_TRUE(tree->IsInsideAnyObject(Point3(5.5f, 0, 0), 0, inside));
    EXPECT_EQ(inside, 0);
}

TEST_F(SphereTreeObjects, ThreeObjectsPairTheCheaperAndCarryTheRest) {
    // Pairing 0 with 1 costs about 3 + 2 = 5, against about 99 for 1 with 2 and 102 for 0 with 2.
    // The third sphere is left over and becomes the root's right child unpaired.
    for (float x : {0.0f, 3.0f, 100.0f}) Add(Sphere(), TransMatrix(Point3(x, 0, 0)));
    auto tree = StaticTree();
    ASSERT_TRUE(tree->HasRoot());
    std::vector<int> left, right;
    tree->RootChildren(left, right);
    EXPECT_EQ(left, (std::vector<int>{0, 1}));
    EXPECT_EQ(right, (std::vector<int>{2}));
}

TEST_F(SphereTreeObjects, ContainingLeavesLeaveOutTheSphereSurface) {
    // One face whose leaf sphere is exactly its diameter sphere: centre
    // (1, 0, 0) and (11, 0, 0), radius 1.
    Mesh face;
    face.setNumVerts(3);
    face.setVert(0, Point3(0, 0, 0));
    face.setVert(1, Point3(2, 0, 0));
    // Only 0.5 from (1, 0, 0), so the sphere over the first two corners holds this one without
    // growing.
    face.setVert(2, Point3(1, 0.5f, 0));
    face.setNumFaces(1);
    SetFace(face, 0, 0, 1, 2);
    Add(face, Matrix3());
    Add(face, TransMatrix(Point3(10, 0, 0)));
    auto tree = StaticTree();
    std::vector<int> found;
    // Exactly 1 from the first centre, thus on the surface, which does not count as contained.
    tree->CollectContaining(Point3(2, 0, 0), found);
    EXPECT_TRUE(found.empty());
    tree->CollectContaining(Point3(1.5f, 0, 0), found);
    EXPECT_EQ(found, std::vector<int>{0});
    // The same vector is passed again and ends as {1}, not {0, 1}: the call replaces the list
    // instead of adding to it.
    tree->CollectContaining(Point3(11, 0.5f, 0), found);
    EXPECT_EQ(found, std::vector<int>{1});
}

TEST_F(SphereTreeObjects, ClosestOverObjectsEqualsBruteForceOnAndOffTheTree) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> box(-10.0f, 10.0f), scale(0.5f, 2.0f);
    for (int i = 0; i < 24; ++i) {
        // Uniform scale about the object's own centre, with the translation set afterwards so that
        // it is not scaled.
        Matrix3 tm = ScaleMatrix(Point3(1, 1, 1) * scale(rng));
        tm.SetTrans(Point3(box(rng), box(rng), box(rng)));
        Add(i % 3 ? Sphere() : Cube(), tm);
    }
    auto tree = TreeAtZero();
    ASSERT_TRUE(tree->HasRoot());
    for (int i = 0; i < 150; ++i) {
        // Points reach 13 while the centres stop at 10, so some queries come from outside the
        // whole group.
        const Point3 p(box(rng) * 1.3f, box(rng) * 1.3f, box(rng) * 1.3f);
        // The brute force reads tick 0. Meshes and transforms are static, so its answer is the
        // reference for both ticks below.
        float surface = 0.0f, vertex = 0.0f;
        const int bySurface = BruteClosest(p, false, surface);
        const int byVertex = BruteClosest(p, true, vertex);
        // Tick 10 lies on the tree, 5000 outside it: the same answers.
        for (TimeValue t : {10, 5000}) {
            ObjectSurfaceHit hit;
            ASSERT_TRUE(tree->ClosestPointBySurface(p, t, hit));
            EXPECT_EQ(hit.object, bySurface) << t;
            EXPECT_NEAR(hit.distance, surface, 1e-3f) << t;
            // Ties the point to the distance: both must be in world space, or a scaled or moved
            // object would break this.
            EXPECT_NEAR((hit.point - p).Length(), hit.distance, 1e-4f);
            EXPECT_EQ(tree->ClosestObjectBySurface(p, t), bySurface);
            ObjectVertexHit v;
            ASSERT_TRUE(tree->ClosestVertex(p, t, v));
            EXPECT_EQ(v.object, byVertex) << t;
            EXPECT_NEAR(v.distance, vertex, 1e-3f) << t;
            EXPECT_EQ(tree->ClosestObjectByVertex(p, t), byVertex);
        }
    }
    // The spheres spare most mesh queries: four queries over 24 objects at
    // two ticks per point would be 28800 by brute force.
    EXPECT_LT(tree->MeshQueries(), 150L * 2 * 4 * 24 / 3);

    // The world-space tree (its leaf spheres hold the meshes, so they also
    // limit the mesh queries): the same answers.
    auto world = StaticTree();
    // Building this tree moved the shared meshes into world space. SurfaceDistance notices through
    // GetMesh and drops the node transform, so the brute force below still measures the same
    // scene.
    ASSERT_TRUE(world->IsWorldSpace());
    for (int i = 0; i < 100; ++i) {
        const Point3 p(box(rng) * 1.3f, box(rng) * 1.3f, box(rng) * 1.3f);
        float surface = 0.0f, vertex = 0.0f;
        const int bySurface = BruteClosest(p, false, surface);
        const int byVertex = BruteClosest(p, true, vertex);
        ObjectSurfaceHit hit;
        ASSERT_TRUE(world->ClosestPointBySurface(p, 0, hit));
        EXPECT_EQ(hit.object, bySurface);
        EXPECT_NEAR(hit.distance, surface, 1e-3f);
        ObjectVertexHit v;
        ASSERT_TRUE(world->ClosestVertex(p, 0, v));
        EXPECT_EQ(v.object, byVertex);
        EXPECT_NEAR(v.distance, vertex, 1e-3f);
    }
}

TEST_F(SphereTreeObjects, ALargeNearObjectWithAFarCentreIsFound) {
    Add(Sphere(), TransMatrix(Point3(0, 0, 3)));
    Mesh grid;
    BuildGrid(grid, 400.0f, 8);
    // The grid's centre is 190 away in x, yet its plane passes 0.5 from the query point. The
    // sphere's centre is 2.5 away and its surface at least 1.5, so a choice by centre distance
    // would wrongly give object 0.
    Add(grid, TransMatrix(Point3(190, 0, 0)));
    auto tree = TreeAtZero();
    for (TimeValue t : {5, 1000}) {
        ObjectSurfaceHit hit;
        ASSERT_TRUE(tree->ClosestPointBySurface(Point3(0, 0, 0.5f), t, hit));
        EXPECT_EQ(hit.object, 1) << t;
        EXPECT_NEAR(hit.distance, 0.5f, 1e-5f) << t;
    }
}

TEST_F(SphereTreeObjects, ScaledObjectsCompeteInWorldUnits) {
    Add(Cube(), ScaleMatrix(Point3(10, 10, 10)));   // surface at x = 10
    Add(Cube(), TransMatrix(Point3(15, 0, 0)));     // surface at x = 14
    auto tree = TreeAtZero();
    // In object space the large cube looks nearer: 12.5 / 10 - 1 = 0.25 against 1.5 for the other.
    // In world units it is 2.5 against 1.5, so object 1 has to win.
    const Point3 p(12.5f, 0, 0);
    ObjectSurfaceHit hit;
    ASSERT_TRUE(tree->ClosestPointBySurface(p, 0, hit));
    EXPECT_EQ(hit.object, 1);
    EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
    EXPECT_TRUE(hit.point.Equals(Point3(14, 0, 0), 1e-5f));
    ObjectVertexHit vertex;
    ASSERT_TRUE(tree->ClosestVertex(p, 0, vertex));
    EXPECT_EQ(vertex.object, 1);
    // The nearest corners are (14, ±1, ±1): 1.5 along x and 1 along both other axes. The large
    // cube's corners are over 14 away.
    EXPECT_NEAR(vertex.distance, std::sqrt(1.5f * 1.5f + 2.0f), 1e-5f);
}

TEST_F(SphereTreeObjects, InsideACubeAndATorus) {
    Add(Cube(), Matrix3());
    Mesh torus;
    BuildTorus(torus, 3.0f, 1.0f, 32, 16);
    Add(torus, TransMatrix(Point3(10, 0, 0)));
    auto tree = TreeAtZero();
    struct Case {
        Point3 p;
        int object;  // -1: in none
    };
    // The tube's centre line has radius 3 about (10, 0, 0) and the tube radius 1. A sphere that
    // holds the torus also holds its hole, being convex, so (10, 0, 0) must be turned down by the
    // mesh and not by the spheres.
    const Case cases[] = {
        {{0, 0, 0}, 0},       {{0.9f, -0.5f, 0.3f}, 0}, {{1.5f, 0, 0}, -1},
        {{13, 0, 0}, 1},      {{10, -3, 0.5f}, 1},      {{10, 0, 0}, -1},  // the torus's hole
        {{14.5f, 0, 0}, -1},  {{5, 5, 5}, -1},
    };
    for (TimeValue t : {0, 900}) {
        for (const Case& c : cases) {
            // A start value no case expects, which shows that the call itself writes -1 when the
            // point is in no object.
            int object = -7;
            EXPECT_EQ(tree->IsInsideAnyObject(c.p, t, object), c.object >= 0) << c.p.x << "," << c.p.y;
            EXPECT_EQ(object, c.object) << c.p.x << "," << c.p.y;
            for (int i = 0; i < 2; ++i) EXPECT_EQ(tree->IsInsideObject(c.p, t, i), c.object == i);
        }
    }
    // The point is inside object 0, so these fail because of the index alone: 2 is one past the
    // end and -1 does not mean "any object" here.
    EXPECT_FALSE(tree->IsInsideObject(Point3(0, 0, 0), 0, 2));
    EXPECT_FALSE(tree->IsInsideObject(Point3(0, 0, 0), 0, -1));
}

TEST_F(SphereTreeObjects, RandomVolumePoints) {
    Add(Cube(), TransMatrix(Point3(0, 5, 0)));
    Mesh flat;
    BuildGrid(flat, 2.0f, 2);
    Add(flat, Matrix3());
    auto tree = TreeAtZero();
    RandGenerator rand(3);
    // A marker: the three refused calls (no generator, object -2, object 2) must leave the point
    // as it was.
    Point3 point(-99, -99, -99);
    EXPECT_EQ(tree->RandomVolumePoint(point, nullptr, 0, 0, 100), -1);
    EXPECT_EQ(tree->RandomVolumePoint(point, &rand, 0, -2, 100), -1);
    EXPECT_EQ(tree->RandomVolumePoint(point, &rand, 0, 2, 100), -1);
    EXPECT_EQ(point, Point3(-99, -99, -99));
    EXPECT_EQ(tree->RandomVolumePoint(point, &rand, 0, 1, 50), -1);  // flat: nothing inside
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(tree->RandomVolumePoint(point, &rand, 0, 0, 100), 0);
        EXPECT_TRUE(Box3(Point3(-1, 4, -1), Point3(1, 6, 1)).Contains(point));
        // Here -1 leaves the choice of object open. The flat grid has no inside, so -1 is an
        // accepted result, but object 1 is not.
        const int any = tree->RandomVolumePoint(point, &rand, 0, -1, 100);
        EXPECT_TRUE(any == 0 || any == -1);
        if (any == 0) {
            EXPECT_TRUE(tree->IsInsideObject(point, 0, 0));
        }
    }
}

TEST_F(SphereTreeObjects, ObjectsWithoutAMeshTakeNoPart) {
    // Helpers stand before and after the cube, so its index is 1. An answer counted over the
    // objects with a mesh would be 0.
    AddNode(GetCOREInterface()->CreateObjectNode(new DummyObject, "helper"));
    Add(Cube(), TransMatrix(Point3(4, 0, 0)));
    AddNode(GetCOREInterface()->CreateObjectNode(new DummyObject, "helper"));
    // Reset before the builds, so the count at the end covers both builds and the queries: a
    // missing mesh is ordinary input and raises no assertion.
    ResetAssertions();
    std::vector<std::unique_ptr<BSCacheTree>> trees;
    trees.push_back(TreeAtZero());
    trees.push_back(StaticTree());  // moves the meshes into world space
    // Both trees exist before either is queried, so the first one, built in object space, now
    // meets meshes already moved to world space. Applying the transform again would put the cube
    // at x = 8, and (4, 0, 0) would no longer be inside.
    for (const auto& tree : trees) {
        EXPECT_EQ(tree->ClosestObjectBySurface(Point3(0, 0, 0), 0), 1);
        EXPECT_EQ(tree->ClosestObjectByVertex(Point3(0, 0, 0), 700), 1);
        int object = -1;
        EXPECT_TRUE(tree->IsInsideAnyObject(Point3(4, 0, 0), 0, object));
        EXPECT_EQ(object, 1);
        Point3 point;
        RandGenerator rand(1);
        EXPECT_EQ(tree->RandomVolumePoint(point, &rand, 0, 0, 10), -1);
        const BSTree* meshTree = nullptr;
        EXPECT_FALSE(tree->GetObjectBSTree(0, 0, meshTree));
        EXPECT_EQ(meshTree, nullptr);
        // Index 3 equals the object count and is refused like an object without a mesh.
        EXPECT_FALSE(tree->GetObjectBSTree(3, 0, meshTree));
        BSphere sphere;
        EXPECT_FALSE(tree->LeafSphere(0, sphere));
    }
    EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(SphereTreeObjects, ObjectsWithoutFacesAtTheQueriedTickBoundNothing) {
    // Object 0: vertices about the origin and no face; object 1: a box
    // about the origin at every tick but 5, where its mesh has no face;
    // object 2: a cube whose surface lies 9 from the origin.
    Mesh points;
    points.setNumVerts(3);
    points.setVert(0, Point3(-0.5f, 0, 0));
    points.setVert(1, Point3(0.5f, 0, 0));
    points.setVert(2, Point3(0, 0.5f, 0));
    Add(points, Matrix3());
    // Tick 5 drops the faces but keeps the box's vertices, giving a mesh that has points and no
    // surface. The instant validity stops one tick's mesh from standing for another's.
    auto* flicker = new SimpleGeomObject([](TimeValue t, Mesh& mesh, Interval& valid) {
        BuildBoxMesh(mesh, Point3(-2, -2, -2), Point3(2, 2, 2));
        if (t == 5) mesh.setNumFaces(0);
        valid.SetInstant(t);
    });
    // Registered by hand, because AddNode would make a static mesh cache and the change at tick 5
    // needs one over a range. The appends must come between the two Add calls and fill the same
    // five containers to keep index 1.
    INode* node = GetCOREInterface()->CreateObjectNode(flicker, "flicker");
    nodes.push_back(node);
    meshCaches.push_back(MeshCache::OverRange(node, 0, 30, false));
    tmCaches.push_back(TMCache::Static(node));
    MeshCache* m = meshCaches.back().get();
    TMCache* tc = tmCaches.back().get();
    meshes.Append(1, &m);
    transforms.Append(1, &tc);
    Add(Cube(), TransMatrix(Point3(10, 0, 0)));

    auto tree = TreeAtZero();
    const Point3 origin(0, 0, 0);
    ObjectSurfaceHit hit;
    // Object 0's vertices lie 0.5 from the origin and the box's corners about 3.46. An upper bound
    // taken from either would rule out the cube, whose surface is 9 away.
    ASSERT_TRUE(tree->ClosestPointBySurface(origin, 5, hit));
    EXPECT_EQ(hit.object, 2);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-5f);
    EXPECT_EQ(tree->ClosestObjectBySurface(origin, 5), 2);
    ObjectVertexHit vertex;
    ASSERT_TRUE(tree->ClosestVertex(origin, 5, vertex));
    EXPECT_EQ(vertex.object, 2);
    // Nearest cube corner (9, ±1, ±1). The nearer vertices of objects 0 and 1 belong to no face at
    // this tick and do not count, though BruteClosest would count them.
    EXPECT_NEAR(vertex.distance, std::sqrt(81.0f + 2.0f), 1e-4f);
    // At tick 6 the box has its faces again and is the nearest.
    ASSERT_TRUE(tree->ClosestPointBySurface(origin, 6, hit));
    EXPECT_EQ(hit.object, 1);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-5f);
}

TEST_F(SphereTreeObjects, NoSurfaceAnywhereFindsNothing) {
    AddNode(GetCOREInterface()->CreateObjectNode(new DummyObject, "helper"));
    // Queried before the second helper is added, which covers the case of a lone object apart from
    // that of several.
    auto single = TreeAtZero();
    ObjectSurfaceHit hit;
    ObjectVertexHit vertex;
    EXPECT_FALSE(single->ClosestPointBySurface(Point3(1, 2, 3), 0, hit));
    EXPECT_FALSE(single->ClosestVertex(Point3(1, 2, 3), 0, vertex));
    AddNode(GetCOREInterface()->CreateObjectNode(new DummyObject, "helper"));
    for (TimeValue t : {0, 900}) {  // on the tree and outside its ticks
        auto tree = TreeAtZero();
        EXPECT_FALSE(tree->ClosestPointBySurface(Point3(1, 2, 3), t, hit));
        EXPECT_FALSE(tree->ClosestVertex(Point3(1, 2, 3), t, vertex));
        // With two objects neither of which has a mesh the answer is -1, unlike the single cube
        // above, whose index is given without a query.
        EXPECT_EQ(tree->ClosestObjectBySurface(Point3(1, 2, 3), t), -1);
        EXPECT_EQ(tree->ClosestObjectByVertex(Point3(1, 2, 3), t), -1);
    }
}

TEST_F(SphereTreeObjects, NegativeTicksHaveAWindow) {
    Add(Cube(), Matrix3());
    Add(Cube(), TransMatrix(Point3(5, 0, 0)));
    ResetAssertions();
    auto tree = BSCacheTree::AtTime(meshes, transforms, -50, false, false, {});
    EXPECT_EQ(AssertionCount(), 0);
    // The window reaches 20 ticks to both sides of the requested one, below zero too.
    EXPECT_EQ(tree->RangeStart(), -70);
    EXPECT_EQ(tree->RangeEnd(), -30);
    // 0.5 from the second cube's face at x = 6, 5.5 from the first cube's at x = 1.
    EXPECT_EQ(tree->ClosestObjectBySurface(Point3(6.5f, 0, 0), -50), 1);
    // The ends are given in reverse, 40 before 30, and come out ordered.
    auto range = BSCacheTree::OverRange(meshes, transforms, 40, 30, false, false, {});
    EXPECT_EQ(range->RangeStart(), 30);
    EXPECT_EQ(range->RangeEnd(), 40);
    EXPECT_EQ(range->ClosestObjectBySurface(Point3(-1.5f, 0, 0), 35), 0);
}

}  // namespace
