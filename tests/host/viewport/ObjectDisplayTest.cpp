// Scene objects in a viewport: wireframes in the node's colours, hit tests on
// the drawn edges and world boxes through the object transform. Expected
// pixels come from the window's own projection.
#include <gtest/gtest.h>

#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"

namespace {

constexpr COLORREF kWire = RGB(200, 30, 40);
constexpr COLORREF kBackground = RGB(0, 0, 0);

class ObjectDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        // Top view: looking down -z, 2 pixels per unit, world origin at the centre.
        gw()->setView(TransMatrix(Point3(0, 0, -100)), 0.0f, 2.0f);
        Clear();
    }
    void TearDown() override { ip->ResetScene(); }

    GraphicsWindow* gw() { return view.getGW(); }
    void Clear() {
        gw()->setColor(CLEAR_COLOR, 0, 0, 0);
        gw()->clearScreen();
    }
    IPoint3 Project(const Point3& world) {
        IPoint3 out;
        gw()->wTransPoint(&world, &out);
        return out;
    }
    COLORREF PixelOf(const Point3& world) {
        const IPoint3 p = Project(world);
        return gw()->PixelAt(p.x, p.y);
    }
    INode* Place(Object* obj, const Point3& at) {
        INode* node = ip->CreateObjectNode(obj, "n");
        node->SetNodeTM(0, TransMatrix(at));
        node->SetWireColor(kWire);
        return node;
    }
    static TriObject* Box() {
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(-10, -10, 0), Point3(10, 10, 5));
        return tri;
    }

    Interface* ip = nullptr;
    ViewExp view{200, 200};
};

TEST_F(ObjectDisplayTest, MeshDrawsEdgesInTheNodesColours) {
    INode* node = Place(Box(), Point3(20, 0, 0));
    struct Case {
        const char* state;
        bool selected, frozen;
        COLORREF expected;
    };
    const Case cases[] = {
        {"plain", false, false, kWire},
        {"selected", true, false, ip->GetUIColor(COLOR_SELECTION)},
        {"frozen", false, true, ip->GetUIColor(COLOR_FREEZE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (c.selected)
            ip->SelectNode(node);
        else
            ip->ClearSelection();
        node->Freeze(c.frozen);
        Clear();
        node->GetObjectRef()->Display(0, node, &view, 0);
        // The box moved by (20, 0, 0): its left edge lies at x = 10, y in -10..10.
        EXPECT_EQ(PixelOf(Point3(10, 3, 5)), c.expected);
        EXPECT_EQ(PixelOf(Point3(25, -10, 5)), c.expected);
        // Inside the outline stays background.
        EXPECT_EQ(PixelOf(Point3(17, 4, 5)), kBackground);
        // The untransformed place of the box stays empty.
        EXPECT_EQ(PixelOf(Point3(-10, 3, 5)), kBackground);
    }
}

TEST_F(ObjectDisplayTest, HitTestFindsEdgesOnly) {
    INode* node = Place(Box(), Point3(20, 0, 0));
    const IPoint3 edge = Project(Point3(10, 3, 0));
    IPoint2 on(edge.x, edge.y), near(edge.x + 2, edge.y), off(edge.x + 10, edge.y);
    Object* obj = node->GetObjectRef();
    EXPECT_TRUE(obj->HitTest(0, node, POINT_RGN, TRUE, 0, &on, &view));
    EXPECT_TRUE(obj->HitTest(0, node, POINT_RGN, TRUE, 0, &near, &view));
    EXPECT_FALSE(obj->HitTest(0, node, POINT_RGN, TRUE, 0, &off, &view));
    // Hit testing leaves the picture alone.
    EXPECT_EQ(gw()->PixelAt(edge.x, edge.y), kBackground);
}

TEST_F(ObjectDisplayTest, WorldBoxesFollowTheObjectTransform) {
    Box3 box;
    INode* tri = Place(Box(), Point3(20, 0, 0));
    tri->GetObjectRef()->GetWorldBoundBox(0, tri, &view, box);
    EXPECT_EQ(box.pmin, Point3(10, -10, 0));
    EXPECT_EQ(box.pmax, Point3(30, 10, 5));

    // A derived object over a procedural base shows the base's mesh.
    auto* geom = new SimpleGeomObject([](TimeValue, Mesh& m, Interval&) {
        BuildBoxMesh(m, Point3(0, 0, 0), Point3(4, 4, 4));
    });
    INode* derived = Place(CreateDerivedObject(geom), Point3(0, 30, 0));
    derived->GetObjectRef()->GetWorldBoundBox(0, derived, &view, box);
    EXPECT_EQ(box.pmin, Point3(0, 30, 0));
    EXPECT_EQ(box.pmax, Point3(4, 34, 4));
    derived->GetObjectRef()->Display(0, derived, &view, 0);
    EXPECT_EQ(PixelOf(Point3(0, 32, 4)), kWire);

    // A procedural object alone converts for the picture and frees the copy
    // (the leak checker holds the freeing).
    auto* alone = new SimpleGeomObject([](TimeValue, Mesh& m, Interval&) {
        BuildBoxMesh(m, Point3(0, 0, 0), Point3(4, 4, 4));
    });
    INode* procedural = Place(alone, Point3(-30, 0, 0));
    Clear();
    alone->Display(0, procedural, &view, 0);
    EXPECT_EQ(PixelOf(Point3(-30, 2, 4)), kWire);
    const IPoint3 edge = Project(Point3(-30, 2, 4));
    IPoint2 at(edge.x, edge.y);
    EXPECT_TRUE(alone->HitTest(0, procedural, POINT_RGN, TRUE, 0, &at, &view));
}

TEST_F(ObjectDisplayTest, DummyDrawsItsBoxOrAnAxisCross) {
    auto* boxed = new DummyObject();
    boxed->box = Box3(Point3(-5, -5, -5), Point3(5, 5, 5));
    INode* a = Place(boxed, Point3(-40, 0, 0));
    auto* empty = new DummyObject();
    INode* b = Place(empty, Point3(40, 0, 0));
    boxed->Display(0, a, &view, 0);
    empty->Display(0, b, &view, 0);
    EXPECT_EQ(PixelOf(Point3(-45, 2, 5)), kWire);  // left edge of the box
    EXPECT_EQ(PixelOf(Point3(-42, -2, 0)), kBackground);
    EXPECT_EQ(PixelOf(Point3(40, 0, 0)), kWire);  // the cross's centre
    EXPECT_EQ(PixelOf(Point3(42, 0, 0)), kWire);  // its x arm
    EXPECT_EQ(PixelOf(Point3(42, 2, 0)), kBackground);
    Box3 box;
    empty->GetWorldBoundBox(0, b, &view, box);
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_TRUE(box.Contains(Point3(40, 0, 0)));
    const IPoint3 edge = Project(Point3(-45, 2, 5));
    IPoint2 on(edge.x, edge.y), off(edge.x + 10, edge.y);
    EXPECT_TRUE(boxed->HitTest(0, a, POINT_RGN, TRUE, 0, &on, &view));
    EXPECT_FALSE(boxed->HitTest(0, a, POINT_RGN, TRUE, 0, &off, &view));
}

}  // namespace
