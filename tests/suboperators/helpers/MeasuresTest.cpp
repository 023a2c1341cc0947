// Random directions and mesh measures of the module's shared helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "host/base/Assert.h"
#include "host/base/RandGenerator.h"
#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

using namespace SubOperators;

namespace {

constexpr float kPi = 3.14159265f;

TEST(RandomDirections, DrawOrderAndEdgeCases) {
    RandGenerator rand;
    // Rand01 = 0.25 gives the angle, then Rand11 = 0 (a Rand01 of 0.5) the height.
    rand.Script({RandGenerator::RawForRand01(0.25), RandGenerator::RawForRand01(0.5)});
    rand.ResetDrawCount();
    Point3 u = RandomUnitVector(&rand);
    EXPECT_EQ(rand.DrawCount(), 2u);
    EXPECT_NEAR(u.x, 0.0f, 1e-6f);
    EXPECT_NEAR(u.y, 1.0f, 1e-6f);
    EXPECT_NEAR(u.z, 0.0f, 1e-6f);

    // No angle, or no vector: the vector itself and no draw.
    rand.ResetDrawCount();
    EXPECT_EQ(DivergeVector(Point3(1, 2, 3), &rand, 0.0f), Point3(1, 2, 3));
    EXPECT_EQ(DivergeVector(Point3(0, 0, 0), &rand, 1.0f), Point3(0, 0, 0));
    EXPECT_EQ(rand.DrawCount(), 0u);

    // Otherwise the length is kept and the angle stays within the cone.
    const Point3 v(0, 0, 2);
    for (int i = 0; i < 200; ++i) {
        Point3 d = DivergeVector(v, &rand, 0.3f);
        EXPECT_NEAR(Length(d), 2.0f, 1e-4f);
        EXPECT_LE(std::acos(std::clamp(DotProd(d, v) / 4.0f, -1.0f, 1.0f)), 0.3f + 1e-3f);
    }
}

Mesh Tetrahedron() {
    Mesh m;
    m.setNumVerts(4);
    m.setVert(0, 0, 0, 0);
    m.setVert(1, 1, 0, 0);
    m.setVert(2, 0, 1, 0);
    m.setVert(3, 0, 0, 1);
    m.setNumFaces(4);
    m.faces[0].setVerts(0, 2, 1);
    m.faces[1].setVerts(0, 1, 3);
    m.faces[2].setVerts(0, 3, 2);
    m.faces[3].setVerts(1, 2, 3);
    return m;
}

TEST(MeshMeasures, AreasAndVolumes) {
    Mesh cube;
    BuildBoxMesh(cube, Point3(0, 0, 0), Point3(1, 1, 1));
    ASSERT_EQ(cube.getNumVerts(), 8);
    ASSERT_EQ(cube.getNumFaces(), 12);
    EXPECT_NEAR(GetMeshVolume(cube), 1.0f, 1e-6f);
    EXPECT_NEAR(GetMeshArea(cube), 6.0f, 1e-6f);
    EXPECT_NEAR(GetScaledMeshVolume(cube, Point3(2, 3, 4)), 24.0f, 1e-5f);
    EXPECT_NEAR(GetScaledMeshArea(cube, Point3(2, 1, 1)), 10.0f, 1e-5f);

    Mesh tetra = Tetrahedron();
    EXPECT_NEAR(GetMeshVolume(tetra), 1.0f / 6.0f, 1e-7f);
    EXPECT_NEAR(GetFaceArea(tetra, 3), std::sqrt(3.0f) / 2.0f, 1e-6f);
    EXPECT_NEAR(GetMeshArea(tetra), 1.5f + std::sqrt(3.0f) / 2.0f, 1e-6f);

    // Three faces or three vertices are no closed body.
    Mesh three = tetra;
    three.faces.pop_back();
    EXPECT_EQ(GetMeshVolume(three), 0.0f);

    // A work face counts as empty.
    tetra.faces[3].flags |= FACE_WORK;
    EXPECT_TRUE(IsWorkFace(tetra, 3));
    EXPECT_EQ(GetFaceArea(tetra, 3), 0.0f);
    EXPECT_EQ(GetTetraVolume(tetra, 3, Point3(0, 0, 0)), 0.0f);
    EXPECT_NEAR(GetMeshArea(tetra), 1.5f, 1e-6f);

    // A bad face index is reported and measures nothing.
    ResetAssertions();
    EXPECT_EQ(GetFaceArea(tetra, 4), 0.0f);
    EXPECT_EQ(GetScaledFaceArea(tetra, -1, Point3(1, 1, 1)), 0.0f);
    EXPECT_EQ(AssertionCount(), 2);
    EXPECT_EQ(LastAssertion().file, "SubOperators_GlobalFunctions");
}

TEST(MeshMeasures, CornersAndVertexFaces) {
    Mesh tetra = Tetrahedron();
    // Face 1 (0, 1, 3) has a right angle at vertex 0: turning angle pi/2.
    EXPECT_NEAR(GetFaceCornerAngle(tetra, 1, 0), kPi / 2, 1e-6f);
    // An equilateral face turns by 2pi/3 at every corner.
    EXPECT_NEAR(GetFaceCornerAngle(tetra, 3, 1), 2 * kPi / 3, 1e-6f);

    Tab<int> faces, corners;
    EXPECT_TRUE(GetVertexFaces(tetra, 3, faces, corners));
    ASSERT_EQ(faces.Count(), 3);
    EXPECT_EQ(faces[0], 1);
    EXPECT_EQ(corners[0], 2);
    EXPECT_EQ(faces[2], 3);
    EXPECT_EQ(corners[2], 2);
    // A second call appends nothing and still answers true.
    EXPECT_TRUE(GetVertexFaces(tetra, 3, faces, corners));
    EXPECT_EQ(faces.Count(), 3);
    EXPECT_EQ(corners.Count(), 3);
    EXPECT_FALSE(GetVertexFaces(tetra, 4, faces, corners));

    // Render normals: an unsmoothed face gives its face normal, a smoothed
    // one the vertex normal of its group.
    Mesh cube;
    BuildBoxMesh(cube, Point3(0, 0, 0), Point3(1, 1, 1));
    for (Face& f : cube.faces) f.setSmGroup(0);
    cube.faces[0].setSmGroup(1);
    cube.faces[1].setSmGroup(1);
    cube.buildNormals();
    cube.buildRenderNormals();
    EXPECT_EQ(GetFaceCornerRenderNormal(cube, 4, 0), cube.getFaceNormal(4));
    EXPECT_NEAR(Length(GetFaceCornerRenderNormal(cube, 0, 0)), 1.0f, 1e-5f);
    cube.SetSpecifiedNormal(int(cube.faces[0].v[0]), Point3(0, 1, 0));
    cube.buildRenderNormals();
    EXPECT_EQ(GetFaceCornerRenderNormal(cube, 0, 0), Point3(0, 1, 0));
}

}  // namespace
