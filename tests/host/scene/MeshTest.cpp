// Mesh storage and algorithms on small hand-built meshes and on the primitive
// builders: normals and render normals with smoothing groups, map channels,
// adjacency on closed, open and non-manifold meshes, ray intersection and
// bounding boxes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"

namespace {

void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Triangles given as vertex triples over the given points.
Mesh MakeMesh(std::vector<Point3> points, std::vector<std::array<DWORD, 3>> tris, std::vector<DWORD> groups = {}) {
    Mesh mesh;
    mesh.setNumVerts(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) mesh.verts[i] = points[i];
    mesh.setNumFaces(static_cast<int>(tris.size()));
    for (size_t f = 0; f < tris.size(); ++f) {
        mesh.faces[f].setVerts(tris[f][0], tris[f][1], tris[f][2]);
        mesh.faces[f].setSmGroup(f < groups.size() ? groups[f] : 1);
    }
    return mesh;
}

Mesh UnitCube() {
    Mesh mesh;
    BuildBoxMesh(mesh, Point3(0, 0, 0), Point3(1, 1, 1));
    return mesh;
}

}  // namespace

TEST(MeshFace, FlagsKeepEdgeVisibilityMaterialAndOtherBits) {
    Face face;
    face.flags = 0x40;  // an unrelated bit set by a caller stays as given
    face.setEdgeVisFlags(1, 0, 1);
    face.setMatID(0xABCD);
    EXPECT_EQ(face.flags, 0xABCD0000u | 0x40u | EDGE_A | EDGE_C);
    EXPECT_EQ(face.getMatID(), 0xABCD);
    face.setMatID(3);
    EXPECT_EQ(face.flags, 0x00030000u | 0x40u | EDGE_A | EDGE_C);
    EXPECT_TRUE(face.getEdgeVis(0));
    EXPECT_FALSE(face.getEdgeVis(1));
}

TEST(MeshNormals, CubeFaceAndVertexNormalsPointOutward) {
    Mesh cube = UnitCube();
    cube.buildNormals();
    const Point3 centre(0.5f, 0.5f, 0.5f);
    for (int f = 0; f < cube.getNumFaces(); ++f) {
        const Face& face = cube.faces[f];
        const Point3 mid = (cube.verts[face.v[0]] + cube.verts[face.v[1]] + cube.verts[face.v[2]]) / 3.0f;
        EXPECT_GT(DotProd(cube.getFaceNormal(f), mid - centre), 0.0f) << "face " << f;
        EXPECT_NEAR(cube.getFaceNormal(f).Length(), 1.0f, 1e-6f);
        // The unnormalised normal is twice the triangle's area long.
        EXPECT_NEAR(cube.FaceNormal(f).Length(), 1.0f, 1e-6f);
    }
    const float s = 1.0f / std::sqrt(3.0f);
    ExpectNear(cube.getNormal(7), Point3(s, s, s));
    ExpectNear(cube.getNormal(0), Point3(-s, -s, -s));
}

TEST(MeshNormals, RenderNormalsFollowSmoothingGroups) {
    // A box corner touches three sides with three different groups: three normals.
    Mesh cube = UnitCube();
    cube.buildRenderNormals();
    const RVertex& corner = cube.getRVert(7);
    ASSERT_EQ(corner.rFlags & NORCT_MASK, 3u);
    std::set<DWORD> masks;
    for (int i = 0; i < 3; ++i) {
        masks.insert(corner.GetNormal(i).getSmGroup());
        EXPECT_NEAR(corner.GetNormal(i).getNormal().Length(), 1.0f, 1e-6f);
    }
    EXPECT_EQ(masks, (std::set<DWORD>{1u << 1, 1u << 3, 1u << 4}));
    // The corner normal of a top face is straight up, of a +x face along x.
    for (int f = 0; f < cube.getNumFaces(); ++f) {
        const int c = cube.faces[f].GetVertIndex(7);
        if (c < 0) continue;
        ExpectNear(cube.GetFaceCornerNormal(f, c), cube.getFaceNormal(f));
    }

    struct Case {
        const char* name;
        std::vector<DWORD> groups;  // of the three faces around vertex 0
        DWORD expectedCount;
    };
    // A fan of three faces around vertex 0, each in its own plane.
    const std::vector<Point3> fan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.2f}, {-1, 0.1f, 0.5f}};
    const std::vector<std::array<DWORD, 3>> tris = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
    const Case cases[] = {
        {"one shared group", {1, 1, 1}, 1},
        {"three separate groups", {1, 2, 4}, 3},
        {"a face bridging two groups joins them", {1, 2, 3}, 1},
        {"faces without a group get one normal each", {0, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        Mesh mesh = MakeMesh(fan, tris, c.groups);
        mesh.buildRenderNormals();
        EXPECT_EQ(mesh.getRVert(0).rFlags & NORCT_MASK, c.expectedCount) << c.name;
        EXPECT_EQ(mesh.getRVert(0).rFlags & SPECIFIED_NORMAL, 0u) << c.name;
    }

    Mesh mesh = MakeMesh(fan, tris, {1, 2, 4});
    mesh.SetSpecifiedNormal(0, Point3(0, 0, 2));
    mesh.buildRenderNormals();
    EXPECT_EQ(mesh.getRVert(0).rFlags, SPECIFIED_NORMAL | 1u);
    ExpectNear(mesh.getRVert(0).rn.getNormal(), Point3(0, 0, 1));
    ExpectNear(mesh.GetFaceCornerNormal(1, 0), Point3(0, 0, 1));
}

TEST(MeshMaps, ChannelsRangeFromMinusTwoToNinetyNine) {
    Mesh mesh = UnitCube();
    for (int ch : {-3, 100, 1000, -100}) {
        mesh.setMapSupport(ch, true);
        mesh.setNumMapVerts(ch, 4);
        EXPECT_FALSE(mesh.mapSupport(ch)) << ch;
        EXPECT_EQ(mesh.mapVerts(ch), nullptr) << ch;
        EXPECT_EQ(mesh.mapFaces(ch), nullptr) << ch;
        EXPECT_EQ(mesh.getNumMapVerts(ch), 0) << ch;
    }
    for (int ch : {-2, -1, 0, 99}) {
        EXPECT_FALSE(mesh.mapSupport(ch)) << ch;
        mesh.setNumMapVerts(ch, 3);
        ASSERT_TRUE(mesh.mapSupport(ch)) << ch;
        mesh.mapVerts(ch)[2] = Point3(static_cast<float>(ch), 0, 0);
        mesh.mapFaces(ch)[11].setTVerts(0, 1, 2);
    }
    // Channel 1 comes from the box builder; channel 0 is the vertex colours.
    EXPECT_EQ(mesh.getNumTVerts(), 8);
    EXPECT_EQ(mesh.getNumVertCol(), 3);
    EXPECT_EQ(mesh.vertCol()[2].x, 0.0f);
    EXPECT_EQ(mesh.mapVerts(99)[2].x, 99.0f);
    // Map faces follow the face count.
    mesh.setNumFaces(14, true);
    EXPECT_EQ(mesh.mapFaces(-2)[11].t[2], 2u);
    EXPECT_EQ(mesh.Map(-2)->tf.size(), 14u);
    mesh.setMapSupport(99, false);
    EXPECT_EQ(mesh.mapVerts(99), nullptr);

    // Soft selection weights live in vertex data channel 0 and follow the vertex count.
    EXPECT_FALSE(mesh.vDataSupport(0));
    mesh.setVDataSupport(0, true);
    mesh.vertexFloat(0)[7] = 0.25f;
    mesh.setNumVerts(9, true);
    EXPECT_EQ(mesh.vertexFloat(0)[7], 0.25f);
    EXPECT_EQ(mesh.vertexFloat(0)[8], 0.0f);
    EXPECT_EQ(mesh.vertexFloat(5), nullptr);
}

TEST(MeshAdjacency, ClosedPrimitivesHaveThreeNeighboursPerFace) {
    struct Case {
        const char* name;
        Mesh mesh;
    };
    std::vector<Case> cases;
    cases.push_back({"box", UnitCube()});
    Mesh sphere, cylinder;
    BuildSphereMesh(sphere, 2.0f, 12);
    BuildCylinderMesh(cylinder, 1.0f, 3.0f, 20, 2, true);
    cases.push_back({"sphere", sphere});
    cases.push_back({"cylinder", cylinder});
    for (Case& c : cases) {
        AdjEdgeList edges(c.mesh);
        AdjFaceList adj(c.mesh, edges);
        // Euler characteristic of a closed genus-0 surface.
        EXPECT_EQ(c.mesh.getNumVerts() - static_cast<int>(edges.edges.size()) + c.mesh.getNumFaces(), 2) << c.name;
        for (int f = 0; f < c.mesh.getNumFaces(); ++f)
            for (int e = 0; e < 3; ++e) {
                const DWORD g = adj[f].f[e];
                ASSERT_NE(g, UNDEFINED) << c.name << " face " << f;
                // Symmetric: the face across sees this face across one of its edges.
                const AdjFace& back = adj[static_cast<int>(g)];
                EXPECT_TRUE(back.f[0] == DWORD(f) || back.f[1] == DWORD(f) || back.f[2] == DWORD(f)) << c.name;
            }
    }
    // The box has 12 quad edges plus 6 diagonals; the diagonal of face 0 leads to face 1.
    Mesh cube = UnitCube();
    AdjEdgeList edges(cube);
    EXPECT_EQ(edges.edges.size(), 18u);
    EXPECT_EQ(AdjFaceList(cube, edges)[0].f[2], 1u);
    EXPECT_NE(edges.FindEdge(0, 2), UNDEFINED);
    EXPECT_EQ(edges.FindEdge(0, 7), UNDEFINED);
}

TEST(MeshAdjacency, OpenAndNonManifoldMeshesAreRepresented) {
    // Two triangles sharing edge 1-2.
    Mesh pair = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    AdjEdgeList pairEdges(pair);
    AdjFaceList pairAdj(pair, pairEdges);
    EXPECT_EQ(pairEdges.edges.size(), 5u);
    EXPECT_EQ(static_cast<int>(pairAdj[0].f[0]), -1);  // 0-1 is a border: read as an int it is negative
    EXPECT_EQ(pairAdj[0].f[1], 1u);
    EXPECT_EQ(pairAdj[1].f[0], 0u);

    // Three faces on edge 0-1 (a fin), and a bow-tie touching the fin at vertex 0.
    Mesh fin = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {-1, -1, -1}, {-1, 1, -1}},
                        {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {0, 5, 6}, {1, 1, 2}});
    AdjEdgeList finEdges(fin);
    AdjFaceList finAdj(fin, finEdges);
    int recordsOnEdge01 = 0;
    for (const MEdge& e : finEdges.edges) {
        if ((e.v[0] == 0 && e.v[1] == 1) || (e.v[0] == 1 && e.v[1] == 0)) ++recordsOnEdge01;
        EXPECT_NE(e.f[0], UNDEFINED);
    }
    EXPECT_EQ(recordsOnEdge01, 2);  // two faces share one record, the third opens another
    EXPECT_EQ(finAdj[0].f[0], 1u);
    EXPECT_EQ(finAdj[1].f[0], 0u);
    EXPECT_EQ(finAdj[2].f[0], UNDEFINED);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(finAdj[3].f[e], UNDEFINED);  // the bow-tie shares no edge
    EXPECT_EQ(finEdges.FaceEdge(4, 0), UNDEFINED);                     // a degenerate edge has no record
}

TEST(MeshIntersectRay, UnitCubeHitsAndMisses) {
    const Mesh cube = UnitCube();
    struct Case {
        const char* name;
        Ray ray;
        bool hit;
        float distance;
        Point3 normal;
    };
    const Case cases[] = {
        {"from above", {Point3(0.25f, 0.5f, 5), Point3(0, 0, -1)}, true, 4.0f, Point3(0, 0, 1)},
        {"from -x", {Point3(-2, 0.3f, 0.6f), Point3(1, 0, 0)}, true, 2.0f, Point3(-1, 0, 0)},
        {"from inside hits the far side", {Point3(0.5f, 0.5f, 0.5f), Point3(0, 1, 0)}, true, 0.5f, Point3(0, 1, 0)},
        {"pointing away", {Point3(0.5f, 0.5f, 5), Point3(0, 0, 1)}, false, 0, Point3()},
        {"passing beside", {Point3(2, 2, 5), Point3(0, 0, -1)}, false, 0, Point3()},
    };
    for (const Case& c : cases) {
        float at = -1;
        Point3 normal, bary;
        DWORD face = UNDEFINED;
        ASSERT_EQ(cube.IntersectRay(c.ray, at, normal, face, bary), c.hit) << c.name;
        if (!c.hit) continue;
        EXPECT_NEAR(at, c.distance, 1e-5f) << c.name;
        ExpectNear(normal, c.normal);
        ASSERT_LT(face, DWORD(cube.getNumFaces()));
        const Face& f = cube.faces[face];
        // The hit point is the barycentric combination of the face's corners.
        const Point3 hit = cube.verts[f.v[0]] * bary.x + cube.verts[f.v[1]] * bary.y + cube.verts[f.v[2]] * bary.z;
        ExpectNear(hit, c.ray.p + c.ray.dir * c.distance);
        EXPECT_NEAR(bary.x + bary.y + bary.z, 1.0f, 1e-6f);
    }
}

TEST(MeshBounds, BoxesDegenerateFacesAndTransforms) {
    Mesh empty;
    EXPECT_TRUE(empty.getBoundingBox().IsEmpty());

    Mesh cube = UnitCube();
    Box3 box = cube.getBoundingBox();
    ExpectNear(box.pmin, Point3(0, 0, 0));
    ExpectNear(box.pmax, Point3(1, 1, 1));
    Matrix3 tm = TransMatrix(Point3(10, 0, -1));
    box = cube.getBoundingBox(&tm);
    ExpectNear(box.pmin, Point3(10, 0, -1));
    ExpectNear(box.pmax, Point3(11, 1, 0));
    // A vertex moved through the setter is seen by the next box.
    cube.setVert(7, Point3(2, 1, 1));
    EXPECT_EQ(cube.getBoundingBox().pmax.x, 2.0f);

    // Degenerate faces (repeated or out-of-range indices) go; map faces stay aligned.
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}, {0, 1, 2}, {0, 1, 9}, {2, 1, 0}});
    mesh.setNumMapVerts(1, 3);
    for (int f = 0; f < 4; ++f) mesh.mapFaces(1)[f].setTVerts(DWORD(f), 0, 0);
    mesh.faceSel.Set(3);
    EXPECT_TRUE(mesh.RemoveDegenerateFaces());
    ASSERT_EQ(mesh.getNumFaces(), 2);
    EXPECT_EQ(mesh.faces[1].v[0], 2u);
    EXPECT_EQ(mesh.mapFaces(1)[0].t[0], 1u);
    EXPECT_EQ(mesh.mapFaces(1)[1].t[0], 3u);
    EXPECT_TRUE(mesh.faceSel[1]);
    EXPECT_FALSE(mesh.faceSel[0]);
    EXPECT_FALSE(mesh.RemoveDegenerateFaces());
}

TEST(MeshPrimitives, ShapesAndVisibleEdges) {
    Mesh sphere;
    BuildSphereMesh(sphere, 2.0f, 16);
    for (const Point3& p : sphere.verts) EXPECT_NEAR(p.Length(), 2.0f, 1e-5f);
    Mesh plane;
    BuildPlaneMesh(plane, 4.0f, 2.0f, 2, 3);
    EXPECT_EQ(plane.getNumVerts(), 12);
    EXPECT_EQ(plane.getNumFaces(), 12);
    plane.buildNormals();
    for (int f = 0; f < plane.getNumFaces(); ++f) ExpectNear(plane.getFaceNormal(f), Point3(0, 0, 1));
    ExpectNear(plane.getBoundingBox().pmax, Point3(1, 2, 0));

    // A capped 20-sided cylinder shows two rims and 20 verticals; diagonals and
    // cap spokes are hidden.
    Mesh cylinder;
    BuildCylinderMesh(cylinder, 1.0f, 2.0f, 20, 1, true);
    std::set<std::pair<DWORD, DWORD>> visible;
    for (const Face& f : cylinder.faces)
        for (int e = 0; e < 3; ++e)
            if (f.getEdgeVis(e)) {
                DWORD a = f.v[e], b = f.v[(e + 1) % 3];
                visible.insert({std::min(a, b), std::max(a, b)});
            }
    EXPECT_EQ(visible.size(), 60u);
}
