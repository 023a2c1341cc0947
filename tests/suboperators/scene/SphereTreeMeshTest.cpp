// The mesh bounding-sphere tree: sphere routines, builds and the two
// nearest queries against an independent brute force over every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/math/Matrix3.h"
#include "suboperators/scene/SubOperators_BSTree.h"
#include "tests/suboperators/scene/NearestPoints.h"
#include "tests/support/GeometryFixtures.h"

using namespace SubOperators;
using namespace GeometryFixtures;

namespace {

constexpr float kTol = 1e-4f;

void ExpectPoint(const Point3& a, const Point3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// ---- spheres ----

TEST(SphereTreeSpheres, MinimalSphereOfThreePoints) {
    // p2 lies within the diameter sphere of p0-p1: that sphere stands.
    BSphere s = MinBSphere3(Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, 0.5f, 0));
    ExpectPoint(s.centre, Point3(1, 0, 0));
    EXPECT_FLOAT_EQ(s.squaredRadius, 1.0f);
    // No diameter sphere holds its third point: of the two equal largest
    // candidates the later (p1-p2) is grown by p0.
    s = MinBSphere3(Point3(0, 0, 0), Point3(2, 0, 0), Point3(1, 1.8f, 0));
    ExpectPoint(s.centre, Point3(1.1914215f, 0.7148529f, 0));
    EXPECT_NEAR(s.squaredRadius, 1.9304999f, kTol);
}

TEST(SphereTreeSpheres, MergeNestedBothWaysAndApart) {
    BSphere big{Point3(0, 0, 0), 3, 9}, small{Point3(1, 0, 0), 1, 1};
    for (const BSphere& m : {MergeBSpheres(big, small), MergeBSpheres(small, big)}) {
        ExpectPoint(m.centre, big.centre);
        EXPECT_FLOAT_EQ(m.radius, 3.0f);
    }
    EXPECT_TRUE(big.ContainsSphere(small));
    EXPECT_FALSE(small.ContainsSphere(big));
    // Apart: the sphere touching both from outside.
    const BSphere a{Point3(0, 0, 0), 1, 1}, b{Point3(4, 0, 0), 2, 4};
    const BSphere m = MergeBSpheres(a, b);
    ExpectPoint(m.centre, Point3(2.5f, 0, 0));
    EXPECT_FLOAT_EQ(m.radius, 3.5f);
    EXPECT_FLOAT_EQ(m.squaredRadius, 12.25f);
}

TEST(SphereTreeSpheres, EncloseGrowsTowardsThePoint) {
    BSphere s{Point3(0, 0, 0), 1, 1};
    s.Enclose(Point3(0.5f, 0.5f, 0));  // inside: unchanged
    EXPECT_EQ(s.centre, Point3(0, 0, 0));
    EXPECT_FLOAT_EQ(s.squaredRadius, 1.0f);
    s.Enclose(Point3(3, 0, 0));  // keeps (-1, 0, 0) on the surface
    ExpectPoint(s.centre, Point3(1, 0, 0));
    EXPECT_FLOAT_EQ(s.squaredRadius, 4.0f);
    EXPECT_FLOAT_EQ(s.radius, 1.0f);  // the radius field is the caller's to set
}

TEST(SphereTreeSpheres, SphereOfZeroToSevenPoints) {
    // Points 0, 1, ..., n - 1 along x: every candidate rule ends on the
    // diameter sphere of the two ends.
    for (int n = 0; n <= 7; ++n) {
        std::vector<Point3> points;
        for (int i = 0; i < n; ++i) points.push_back(Point3(float(i), 0, 0));
        const BSphere s = BSphereOfPoints(points.data(), n);
        const float half = n > 0 ? float(n - 1) * 0.5f : 0.0f;
        ExpectPoint(s.centre, Point3(half, 0, 0));
        EXPECT_NEAR(s.radius, half, kTol) << n << " points";
        EXPECT_NEAR(s.squaredRadius, half * half, kTol) << n << " points";
        // Through a transform: moved and scaled with the points.
        Matrix3 tm = ScaleMatrix(Point3(2, 2, 2));
        tm.SetTrans(Point3(0, 5, 0));
        const BSphere t = BSphereOfPointsTM(points.data(), n, tm);
        if (n > 0) ExpectPoint(t.centre, Point3(2 * half, 5, 0));
        EXPECT_NEAR(t.radius, 2 * half, kTol);
    }
}

// ---- builds ----

Mesh MeshOf(std::vector<Point3> verts, std::vector<std::array<int, 3>> faces) {
    Mesh mesh;
    mesh.setNumVerts(int(verts.size()));
    for (size_t i = 0; i < verts.size(); ++i) mesh.setVert(int(i), verts[i]);
    mesh.setNumFaces(int(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) SetFace(mesh, int(f), faces[f][0], faces[f][1], faces[f][2]);
    return mesh;
}

// Every face in exactly one leaf, every inner node with two children, each
// node's sphere holding its children's, 2n - 1 nodes.
void ExpectWholeTree(const BSTree& tree, int faces) {
    ASSERT_EQ(tree.NodeCount(), 2 * faces - 1);
    std::multiset<int> seen;
    std::vector<int> stack{tree.RootIndex()};
    while (!stack.empty()) {
        const BSTreeNode& node = tree.Node(stack.back());
        stack.pop_back();
        if (node.IsLeaf()) {
            seen.insert(node.face);
            for (const Point3& c : tree.Leaf(node.face).corner)
                EXPECT_LE((c - node.sphere.centre).Length(), node.sphere.radius * 1.0001f + 1e-5f);
            continue;
        }
        for (int child : {node.left, node.right}) {
            const BSphere& s = tree.Node(child).sphere;
            EXPECT_LE((s.centre - node.sphere.centre).Length() + s.radius, node.sphere.radius * 1.0001f + 1e-4f);
            stack.push_back(child);
        }
    }
    ASSERT_EQ(int(seen.size()), faces);
    for (int f = 0; f < faces; ++f) EXPECT_EQ(seen.count(f), 1u) << "face " << f;
}

TEST(SphereTreeBuild, OneFaceIsALeafRoot) {
    const Mesh mesh = MeshOf({{0, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}}, {{0, 1, 2}});
    auto tree = BuildBSTree(&mesh, false);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->NodeCount(), 1);
    EXPECT_TRUE(tree->Root().IsLeaf());
    EXPECT_FLOAT_EQ(tree->Root().sphere.radius, 1.0f);
    EXPECT_FALSE(BuildBSTree(static_cast<const Mesh*>(nullptr), false));
    Mesh empty;
    EXPECT_FALSE(BuildBSTree(&empty, false));
}

TEST(SphereTreeBuild, TwoFacesOnAnEdgeMergeOrNest) {
    // Not nested: the root is the merged sphere of the two leaf spheres.
    Mesh vee = MeshOf({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}}, {{0, 1, 2}, {1, 0, 3}});
    auto tree = BuildBSTree(&vee, false);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->NodeCount(), 3);
    EXPECT_EQ(tree->Root().left, 0);
    EXPECT_EQ(tree->Root().right, 1);
    ExpectPoint(tree->Node(0).sphere.centre, Point3(0.6075651f, 0.4050434f, 0));
    ExpectPoint(tree->Root().sphere.centre, Point3(0.5f, 0, 0));
    EXPECT_NEAR(tree->Root().sphere.radius, 1.1492852f, kTol);
    // Nested either way round: the larger leaf sphere is the root's.
    const std::vector<Point3> verts = {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.25f, 0}, {4, 0, 0}};
    for (bool bigFirst : {false, true}) {
        Mesh mesh = bigFirst ? MeshOf(verts, {{3, 0, 1}, {0, 1, 2}}) : MeshOf(verts, {{0, 1, 2}, {3, 0, 1}});
        tree = BuildBSTree(&mesh, false);
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->NodeCount(), 3);
        ExpectPoint(tree->Root().sphere.centre, Point3(2, 0, 0));
        EXPECT_FLOAT_EQ(tree->Root().sphere.radius, 2.0f) << bigFirst;
    }
}

TEST(SphereTreeBuild, DisconnectedTrianglesPairInFinishingOrder) {
    Mesh mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    auto tree = BuildBSTree(&mesh, false);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->NodeCount(), 3);
    EXPECT_EQ(tree->RootIndex(), 2);
    EXPECT_EQ(tree->Root().left, 1);  // the second triangle
    EXPECT_EQ(tree->Root().right, 0);
}

TEST(SphereTreeBuild, EveryMeshGivesAWholeTree) {
    Mesh box, sphere, torus, grid;
    BuildBoxMesh(box, Point3(-1, -1, -1), Point3(1, 1, 1));
    BuildGeodesicSphere(sphere, 2.0f, 2);
    BuildTorus(torus, 3.0f, 1.0f, 16, 8);
    BuildGrid(grid, 10.0f, 6);
    for (Mesh* mesh : {&box, &sphere, &torus, &grid}) {
        for (bool safe : {false, true}) {
            auto tree = BuildBSTree(mesh, safe);
            ASSERT_TRUE(tree);
            ExpectWholeTree(*tree, mesh->getNumFaces());
        }
    }
}

TEST(SphereTreeBuild, NonManifoldInputBuildsWithAtMostOneWarning) {
    Mesh fan, bowTie;
    BuildThreeFacesOnOneEdge(fan);
    BuildBowTie(bowTie);
    for (Mesh* mesh : {&fan, &bowTie}) {
        for (bool safe : {false, true}) {
            GetHostLog().Clear();
            auto tree = BuildBSTree(mesh, safe);
            ASSERT_TRUE(tree);
            ExpectWholeTree(*tree, mesh->getNumFaces());
            EXPECT_LE(GetHostLog().Entries().size(), 1u);
        }
    }
    // A face naming a vertex that is not there: no tree, an assertion.
    Mesh broken = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}});
    ResetAssertions();
    EXPECT_FALSE(BuildBSTree(&broken, true));
    EXPECT_EQ(AssertionCount(), 1);
}

TEST(SphereTreeBuild, OneSidedAdjacencyGrowsTheListAndWarnsOnce) {
    // Face 1 names face 2 but not face 0, which names it: merging 0 with 1
    // brings one neighbour more than a one-to-one adjacency leaves room for.
    Mesh mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                       {{0, 1, 2}, {1, 3, 2}, {1, 4, 3}});
    const std::vector<std::vector<int>> lists = {{1}, {2}, {1}};
    for (bool safe : {false, true}) {
        GetHostLog().Clear();
        BSTreeBuildReport report;
        auto tree = BuildBSTree(mesh, lists, safe, /*warningDialog=*/true, &report);
        ASSERT_TRUE(tree);
        ExpectWholeTree(*tree, 3);
        EXPECT_EQ(report.overflows, safe ? 0 : 1);
        const auto& entries = GetHostLog().Entries();
        ASSERT_EQ(entries.size(), safe ? 0u : 1u);
        if (!safe) {
            EXPECT_EQ(entries[0].type, SYSLOG_WARN);
            EXPECT_TRUE(entries[0].dialogFlag);
            EXPECT_EQ(entries[0].title, "Corvane Warning");
            EXPECT_EQ(entries[0].text, "'Geometry Safe Mode' should be turnend on");
        }
    }
}

// ---- queries ----

struct Brute {
    float rank = 1e30f, vertexDistance = 1e30f;
};
Brute BruteForce(const Mesh& mesh, const Point3& p) {
    Brute b;
    for (const Face& f : mesh.faces)
        b.rank = std::min(b.rank, Rank(p, mesh.verts[f.v[0]], mesh.verts[f.v[1]], mesh.verts[f.v[2]]));
    for (const Point3& v : mesh.verts) b.vertexDistance = std::min(b.vertexDistance, (p - v).Length());
    return b;
}

TEST(SphereTreeQueries, NearestSurfaceAndVertexEqualBruteForce) {
    Mesh box, sphere, torus, grid;
    BuildBoxMesh(box, Point3(-1, -1, -1), Point3(1, 1, 1));
    BuildGeodesicSphere(sphere, 1.0f, 3);
    BuildTorus(torus, 0.7f, 0.3f, 24, 12);
    BuildGrid(grid, 2.0f, 10);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (Mesh* mesh : {&box, &sphere, &torus, &grid}) {
        auto tree = BuildBSTree(mesh, false);
        ASSERT_TRUE(tree);
        // Near (within 10 % of the size), far (three sizes out) and inside.
        for (float spread : {1.1f, 3.0f, 0.5f}) {
            for (int i = 0; i < 60; ++i) {
                const Point3 p = Point3(unit(rng), unit(rng), unit(rng)) * spread;
                const Brute brute = BruteForce(*mesh, p);
                BSTreeSurfaceHit hit;
                ASSERT_TRUE(tree->ClosestPoint(p, kNoDistanceLimit, hit));
                const Face& f = mesh->faces[size_t(hit.face)];
                const Point3 &c0 = mesh->verts[f.v[0]], &c1 = mesh->verts[f.v[1]], &c2 = mesh->verts[f.v[2]];
                float trueDistance = 0.0f;
                // The face found ranks with the best (ties aside), and the
                // distance answered is the true one to its point.
                EXPECT_NEAR(Rank(p, c0, c1, c2, &trueDistance), brute.rank, 1e-4f);
                EXPECT_NEAR(hit.rank, brute.rank, 1e-4f);
                EXPECT_NEAR(hit.distance, trueDistance, 1e-4f);
                ExpectPoint(hit.point, c0 + (c1 - c0) * hit.pair.x + (c2 - c0) * hit.pair.y);

                BSTreeVertexHit vertex;
                ASSERT_TRUE(tree->ClosestVertex(p, kNoDistanceLimit, vertex));
                EXPECT_NEAR(vertex.distance, brute.vertexDistance, 1e-5f);
                EXPECT_NEAR((p - mesh->verts[size_t(vertex.vertex)]).Length(), brute.vertexDistance, 1e-5f);
                EXPECT_GE(mesh->faces[size_t(vertex.face)].GetVertIndex(DWORD(vertex.vertex)), 0);

                // Below the nearest distance nothing is found.
                const float below = std::min(trueDistance, brute.vertexDistance) * 0.5f;
                if (below > 0) {
                    EXPECT_FALSE(tree->ClosestPoint(p, below, hit));
                    EXPECT_FALSE(tree->ClosestVertex(p, below, vertex));
                }
            }
        }
    }
}

TEST(SphereTreeQueries, PointsOnTheFaceEdgesAndCorners) {
    const Point3 c0(0, 0, 0), c1(1, 0, 0), c2(0, 1, 0);
    struct Case {
        Point3 p;
        Point2 pair;
        float rank;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 0}, {0.25f, 0.25f}, 0.0f},                        // on the face
        {{0.25f, 0.25f, 2}, {0.25f, 0.25f}, 2.0f},                        // above it
        {{1, -0.5f, 1}, {1, 0}, std::sqrt(1.25f) + 0.005f},               // c1 along edge c0-c1
        {{2, -1, 0}, {1, 0}, std::sqrt(2.0f) * 1.01f},                    // corner c1
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f}, 0.5f},                         // above edge c1-c2
        {{-1, 0.5f, 0}, {0, 0.5f}, 1.01f},                                // beside edge c0-c2
    };
    for (const Case& c : cases) {
        FaceHit hit;
        ASSERT_TRUE(ClosestPointOnFace(c.p, c0, c1, c2, kNoDistanceLimit, hit)) << c.p.x;
        EXPECT_NEAR(hit.pair.x, c.pair.x, kTol) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_NEAR(hit.pair.y, c.pair.y, kTol) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_NEAR(hit.rank, c.rank, kTol) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_FALSE(ClosestPointOnFace(c.p, c0, c1, c2, c.rank, hit));  // the limit is strict
    }
}

TEST(SphereTreeQueries, EqualDistancesKeepTheFirstChildSearched) {
    // Two parallel triangles, p midway: the root's left child is the second
    // triangle (paired in finishing order) and is searched first.
    Mesh mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}, {3, 4, 5}});
    auto tree = BuildBSTree(&mesh, false);
    ASSERT_TRUE(tree);
    BSTreeSurfaceHit hit;
    ASSERT_TRUE(tree->ClosestPoint(Point3(0.2f, 0.2f, 1), kNoDistanceLimit, hit));
    EXPECT_EQ(hit.face, 1);
    EXPECT_FLOAT_EQ(hit.distance, 1.0f);
}

TEST(SphereTreeQueries, ChainsAsDeepAsTheMeshNeedNoRecursion) {
    // A large face whose sphere holds many small ones, each naming it as its
    // neighbour: every merge nests one more small face, so the tree is a
    // chain about as deep as there are faces.
    const int small = 2000;
    Mesh mesh;
    mesh.setNumVerts(3 + 3 * small);
    mesh.setVert(0, Point3(-100, -100, 0));
    mesh.setVert(1, Point3(100, -100, 0));
    mesh.setVert(2, Point3(0, 100, 0));
    mesh.setNumFaces(1 + small);
    SetFace(mesh, 0, 0, 1, 2);
    std::vector<std::vector<int>> lists(size_t(1 + small));
    for (int i = 0; i < small; ++i) {
        const Point3 at(float(i % 60) - 30.0f, float(i / 60) - 30.0f, 1.0f);
        mesh.setVert(3 + 3 * i, at);
        mesh.setVert(4 + 3 * i, at + Point3(0.5f, 0, 0));
        mesh.setVert(5 + 3 * i, at + Point3(0, 0.5f, 0));
        SetFace(mesh, 1 + i, 3 + 3 * i, 4 + 3 * i, 5 + 3 * i);
        lists[0].push_back(1 + i);
        lists[size_t(1 + i)].push_back(0);
    }
    auto tree = BuildBSTree(mesh, lists, false);
    ASSERT_TRUE(tree);
    ExpectWholeTree(*tree, 1 + small);
    EXPECT_GE(tree->Stats().maxDepth, small - 1);
    for (const Point3& p : {Point3(12.1f, 7.2f, 3), Point3(-29.7f, -29.9f, 1.2f), Point3(0, 150, -4)}) {
        const Brute brute = BruteForce(mesh, p);
        BSTreeSurfaceHit hit;
        ASSERT_TRUE(tree->ClosestPoint(p, kNoDistanceLimit, hit));
        EXPECT_NEAR(hit.rank, brute.rank, 1e-4f);
        BSTreeVertexHit vertex;
        ASSERT_TRUE(tree->ClosestVertex(p, kNoDistanceLimit, vertex));
        EXPECT_NEAR(vertex.distance, brute.vertexDistance, 1e-5f);
    }
}

}  // namespace
