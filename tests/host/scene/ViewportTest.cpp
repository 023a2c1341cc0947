// Graphics windows: projection with clip flags, recorded and rasterised
// drawing, mesh wireframes that honour edge visibility, hit testing, text and
// PNG output.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Viewport.h"

TEST(GraphicsWindow, ProjectsPointsWithClipFlags) {
    GraphicsWindow gw(200, 100);
    struct Case {
        Point3 p;
        IPoint3 expected;
        DWORD clip;
    };
    // Orthographic, 2 pixels per unit, camera at the origin looking down -z.
    gw.setView(Matrix3(), 0.0f, 2.0f);
    const Case ortho[] = {
        {Point3(0, 0, -5), IPoint3(100, 50, 5), 0},
        {Point3(10, 20, -1), IPoint3(120, 10, 1), 0},
        {Point3(60, 0, -1), IPoint3(220, 50, 1), CLIP_OUTSIDE},
    };
    for (const Case& c : ortho) {
        IPoint3 out;
        EXPECT_EQ(gw.hTransPoint(&c.p, &out), c.clip);
        EXPECT_EQ(out, c.expected);
    }
    // The object transform applies before the view.
    gw.setTransform(TransMatrix(Point3(10, 0, 0)));
    IPoint3 moved;
    Point3 origin(0, 0, -1);
    gw.hTransPoint(&origin, &moved);
    EXPECT_EQ(moved.x, 120);
    // Perspective: a point behind the camera is flagged.
    gw.setTransform(Matrix3());
    gw.setView(Matrix3(), 1.5707964f);
    Point3 behind(0, 0, 1), ahead(0.5f, 0, -1);
    IPoint3 out;
    EXPECT_EQ(gw.hTransPoint(&behind, &out) & CLIP_BEHIND, CLIP_BEHIND);
    EXPECT_EQ(gw.hTransPoint(&ahead, &out), 0u);
    EXPECT_EQ(out.x, 150);  // 90 degrees across: x = depth would reach the edge, half of it lands halfway
}

TEST(GraphicsWindow, MeshWireframeHonoursEdgeVisibilityAndHitTests) {
    GraphicsWindow gw(100, 100);
    gw.setView(Matrix3(), 0.0f, 10.0f);
    gw.setColor(CLEAR_COLOR, 0, 0, 0);
    gw.clearScreen();
    gw.ClearRecords();
    gw.setColor(LINE_COLOR, 1, 0, 0);
    // A 2 x 2 plane of one quad (two faces); its diagonal is hidden.
    Mesh plane;
    BuildPlaneMesh(plane, 2.0f, 2.0f);
    gw.setTransform(TransMatrix(Point3(0, 0, -1)));
    plane.render(&gw, nullptr, nullptr, 0);
    EXPECT_EQ(gw.Records().size(), 4u);  // four outline edges, no diagonal
    // The top edge y = 1 lies on row 40, from x = 40 to 60.
    EXPECT_EQ(gw.PixelAt(50, 40), RGB(255, 0, 0));
    EXPECT_EQ(gw.PixelAt(50, 50), RGB(0, 0, 0));  // centre: the hidden diagonal passes here
    EXPECT_EQ(gw.PixelAt(30, 40), RGB(0, 0, 0));

    struct Case {
        IPoint2 at;
        bool hit;
    };
    const Case cases[] = {
        {IPoint2(50, 41), true}, {IPoint2(50, 50), false}, {IPoint2(5, 5), false}, {IPoint2(62, 55), true}};
    for (const Case& c : cases) {
        HitRegion hr;
        MakeHitRegion(hr, POINT_RGN, TRUE, 4, &c.at);
        EXPECT_EQ(plane.select(&gw, nullptr, &hr, TRUE) != 0, c.hit) << c.at.x << "," << c.at.y;
    }
    EXPECT_EQ(gw.Records().size(), 4u);  // hit testing draws nothing

    // A capped 20-sided cylinder shows 60 edges: two rims and the verticals.
    Mesh cylinder;
    BuildCylinderMesh(cylinder, 1.0f, 2.0f, 20, 1, true);
    gw.ClearRecords();
    cylinder.render(&gw, nullptr, nullptr, 0);
    EXPECT_EQ(gw.Records().size(), 60u);
}

TEST(GraphicsWindow, TextAndPicture) {
    GraphicsWindow gw(64, 32);
    gw.setColor(TEXT_COLOR, 1, 1, 1);
    IPoint3 at(2, 20, 0);
    gw.hText(&at, "42.5");
    ASSERT_EQ(gw.Records().back().kind, GWRecord::Text);
    EXPECT_EQ(gw.Records().back().text, "42.5");
    IPoint2 small, large;
    gw.getTextExtents("1", &small);
    gw.getTextExtents("1234567", &large);
    EXPECT_GT(small.x, 0);
    EXPECT_GT(small.y, 0);
    EXPECT_GT(large.x, small.x);

    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("zava_viewport_test_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(gw.WritePNG(file.string()));
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::filesystem::remove(file);
    EXPECT_FALSE(gw.WritePNG("/nonexistent-folder/picture.png"));
}

TEST(ViewExp, SnapsOntoTheConstructionPlaneOrByScript) {
    ViewExp vpt(200, 100);
    IPoint2 in(110, 40), out;
    Point3 p = vpt.SnapPoint(in, out);
    EXPECT_EQ(out, in);
    EXPECT_EQ(p, Point3(10, 10, 0));
    vpt.snapScript = [](const IPoint2&) { return Point3(1, 2, 3); };
    EXPECT_EQ(vpt.SnapPoint(in, out), Point3(1, 2, 3));
    Matrix3 plane;
    vpt.TrackImplicitGrid(in, &plane);
    vpt.CommitImplicitGrid(in, 0, &plane);
    vpt.ReleaseImplicitGrid();
    EXPECT_EQ(vpt.implicitGridTracks + vpt.implicitGridCommits + vpt.implicitGridReleases, 3);
}
