// Viewport pictures of whole scenes: which nodes show, how the named views
// frame them, particles through their display operator, and the recording
// switch. Expected pixels come from the window's own projection.
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "host/particles/PFDisplayOperators.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"

namespace {

// Draws small scenes into off-screen windows and checks them by counting pixels of a colour or by
// reading the pixel where a world point projects. Each node gets a wire colour of its own where a
// test must tell nodes apart. The tests go either through DrawSceneView, which frames a named view
// itself, or through DrawSceneContents and Display, which use the view already set on the window.
// Projections follow the window's current view, so points are looked up after the view is set and
// before it changes.
class SceneViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        ip->SetHideByCategoryFlags(0);
    }
    void TearDown() override {
        // The category test ends with helpers hidden. Clearing the flags here and in SetUp keeps
        // that from reaching another test.
        ip->SetHideByCategoryFlags(0);
        ip->ResetScene();
    }

    INode* BoxNode(const Point3& at, COLORREF color, float half = 10.0f) {
        TriObject* tri = CreateNewTriObject();
        // The box stands on its base, so the node's position is the centre of the bottom face.
        // With half = 10 it spans -10..10 in x and y and 0..20 in z.
        BuildBoxMesh(tri->mesh, Point3(-half, -half, 0), Point3(half, half, 2 * half));
        INode* node = ip->CreateObjectNode(tri, "box");
        node->SetNodeTM(0, TransMatrix(at));
        node->SetWireColor(color);
        return node;
    }
    // Pixels of the window showing `color`.
    static int CountColor(GraphicsWindow* gw, COLORREF color) {
        // Each matching pixel adds 1, since the comparison is a bool. The match is exact, so a
        // blended shade of the colour would not count.
        int n = 0;
        for (int y = 0; y < gw->getWinSizeY(); ++y)
            for (int x = 0; x < gw->getWinSizeX(); ++x) n += gw->PixelAt(x, y) == color;
        return n;
    }
    static COLORREF PixelOf(GraphicsWindow* gw, const Point3& world) {
        IPoint3 p;
        gw->wTransPoint(&world, &p);
        return gw->PixelAt(p.x, p.y);
    }

    Interface* ip = nullptr;
};

TEST_F(SceneViewTest, HiddenNodesAndCategoriesDrawNothing) {
    const COLORREF shown = RGB(250, 20, 20), hidden = RGB(20, 250, 20), helper = RGB(20, 20, 250);
    BoxNode(Point3(0, 0, 0), shown);
    BoxNode(Point3(40, 0, 0), hidden)->Hide(TRUE);
    auto* dummy = new DummyObject();
    dummy->box = Box3(Point3(-5, -5, -5), Point3(5, 5, 5));
    INode* dummyNode = ip->CreateObjectNode(dummy, "dummy");
    dummyNode->SetNodeTM(0, TransMatrix(Point3(-40, 0, 0)));
    dummyNode->SetWireColor(helper);

    ViewExp view(200, 150);
    DrawSceneView(&view, SceneViewKind::Top, 0);
    EXPECT_GT(CountColor(view.getGW(), shown), 0);
    EXPECT_EQ(CountColor(view.getGW(), hidden), 0);
    EXPECT_GT(CountColor(view.getGW(), helper), 0);
    // The box's left edge is drawn, its inside is not.
    EXPECT_EQ(PixelOf(view.getGW(), Point3(-10, 3, 20)), shown);
    // x = -4 lies between the edges at -10 and 10. The check rules out only the box's colour and
    // assumes nothing about what else the view paints there.
    EXPECT_NE(PixelOf(view.getGW(), Point3(-4, 3, 20)), shown);

    ip->SetHideByCategoryFlags(HIDE_HELPERS);
    // The same window is drawn again, so the zero count below also requires the earlier picture,
    // with the dummy in it, to have been cleared.
    DrawSceneView(&view, SceneViewKind::Top, 0);
    EXPECT_GT(CountColor(view.getGW(), shown), 0);
    EXPECT_EQ(CountColor(view.getGW(), helper), 0);
}

TEST_F(SceneViewTest, NodeBehindThePerspectiveCameraDrawsNothing) {
    const COLORREF ahead = RGB(250, 20, 20), behind = RGB(20, 250, 20);
    // This box spans z = -60..-40 and the other 60..80. Both sit on the camera's axis, so a point
    // behind that was merely divided by its negative depth would land mirrored inside the picture
    // and be counted.
    BoxNode(Point3(0, 0, -60), ahead);
    BoxNode(Point3(0, 0, 60), behind);
    ViewExp view(200, 150);
    // A camera at the origin looking down -z.
    view.getGW()->setView(Matrix3(), 45.0f * 3.14159265f / 180.0f);
    // DrawSceneContents keeps the camera set above. A named view would place its own and frame
    // both boxes.
    DrawSceneContents(&view, 0, "test");
    EXPECT_GT(CountColor(view.getGW(), ahead), 0);
    EXPECT_EQ(CountColor(view.getGW(), behind), 0);
}

TEST_F(SceneViewTest, EveryViewFramesEveryVisibleNode) {
    const COLORREF color = RGB(250, 120, 20);
    const Point3 places[] = {Point3(-80, 30, 0), Point3(60, -50, 25), Point3(10, 90, -40)};
    for (const Point3& at : places) BoxNode(at, color, 8.0f);
    BoxNode(Point3(5000, 0, 0), RGB(1, 2, 3))->Hide(TRUE);  // far away, hidden: not framed
    for (SceneViewKind kind :
         {SceneViewKind::Top, SceneViewKind::Front, SceneViewKind::Left, SceneViewKind::Perspective}) {
        SCOPED_TRACE(SceneViewName(kind));
        ViewExp view(320, 200);
        // This call sets the view that the projections below rely on. The window is wider than it
        // is high, so the framing has to fit the shorter side too.
        DrawSceneView(&view, kind, 0);
        GraphicsWindow* gw = view.getGW();
        for (const Point3& at : places)
            for (int corner = 0; corner < 8; ++corner) {
                // Rebuilds the world box BoxNode made with half = 8: for the node at (60, -50, 25)
                // it runs from (52, -58, 25) to (68, -42, 41).
                const Box3 box(at + Point3(-8, -8, 0), at + Point3(8, 8, 16));
                const Point3 p = box[corner];
                IPoint3 out;
                // A result of 0 is read as a point inside the picture. Three nodes with eight
                // corners each give 24 such checks per view.
                EXPECT_EQ(gw->wTransPoint(&p, &out), 0u) << corner;
            }
        EXPECT_GT(CountColor(gw, color), 0);
    }
    // An empty scene frames the 100-unit box at the origin.
    ip->ResetScene();
    const Box3 empty = VisibleSceneBox(0, nullptr);
    EXPECT_EQ(empty.pmin, Point3(-50, -50, -50));
    EXPECT_EQ(empty.pmax, Point3(50, 50, 50));
}

TEST_F(SceneViewTest, ViewNamesParse) {
    SceneViewKind kind;
    for (const char* name : {"top", "front", "left", "perspective"}) {
        // This has to be a fatal check: kind has no value until a parse succeeds, and the next
        // line reads it.
        ASSERT_TRUE(ParseSceneViewName(name, kind)) << name;
        EXPECT_STREQ(SceneViewName(kind), name);
    }
    // Names match by exact case, and an empty name is refused.
    EXPECT_FALSE(ParseSceneViewName("Top", kind));
    EXPECT_FALSE(ParseSceneViewName("", kind));
}

// Places the particles of an event's container at the given points.
void PlaceParticles(IObject* container, std::span<const Point3> at) {
    auto* position =
        static_cast<IParticleChannelPoint3W*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_POSITION)));
    // A fatal check leaves only this helper, not the test that called it, so the test goes on and
    // reports its own mismatches as well.
    ASSERT_NE(position, nullptr);
    std::span<Point3> values = position->GetWritableValues();
    // The loop below indexes both spans by the same counter, so a container with fewer particles
    // than points would be written past its end.
    ASSERT_EQ(values.size(), at.size());
    for (size_t i = 0; i < at.size(); ++i) values[i] = at[i];
}

TEST_F(SceneViewTest, ParticlesShowThroughTheirEventsDisplayOperator) {
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    auto* display = static_cast<PFOperatorDisplay*>(GetPFDisplayOperatorDesc()->Create(FALSE));
    auto* shownList = new PFActionListObject;
    auto* plainList = new PFActionListObject;
    INode* shownNode = ip->CreateObjectNode(shownList, "Shown");
    INode* plainNode = ip->CreateObjectNode(plainList, "Plain");
    // Only this list receives the display operator. The other event has particles but nothing to
    // draw them with, and its points must stay free of the operator's colour.
    shownList->AppendAction(ip->CreateObjectNode(display, "Display"));
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 3;
    ParticleEvent* shown = system->AddEvent(shownNode, birth, "Group Shown");
    ParticleEvent* plain = system->AddEvent(plainNode, birth, "Group Plain");
    // Evaluating at time 40 brings the three particles of each event into being, so it must come
    // before PlaceParticles. Display and the box query use the same time, so they are expected to
    // see the positions written here.
    systemNode->EvalWorldState(40);
    const Point3 shownAt[] = {Point3(-20, 0, 0), Point3(0, 15, 0), Point3(25, -10, 0)};
    const Point3 plainAt[] = {Point3(-20, 15, 0), Point3(10, 0, 0), Point3(25, 10, 0)};
    PlaceParticles(shown->GetContainer(), shownAt);
    PlaceParticles(plain->GetContainer(), plainAt);

    ViewExp view(200, 200);
    GraphicsWindow* gw = view.getGW();
    // With no perspective and 3 pixels per unit, the farthest point at x = 25 lies 75 pixels from
    // the centre, inside the 100 pixels on either side.
    gw->setView(TransMatrix(Point3(0, 0, -100)), 0.0f, 3.0f);
    // A stale object transform must not move the particles.
    gw->setTransform(TransMatrix(Point3(7, 7, 0)));
    // Dropping earlier records leaves only what Display draws for the marker count below.
    gw->ClearRecords();
    system->Display(40, systemNode, &view, 0);
    // The expected colour comes from the operator, not from the system's node.
    const DWORD wire = display->GetWireColor();
    for (const Point3& p : shownAt) EXPECT_EQ(PixelOf(gw, p), wire);
    for (const Point3& p : plainAt) EXPECT_NE(PixelOf(gw, p), wire);
    int markers = 0;
    // One marker per shown particle makes 3. Six would mean that the plain event was drawn too.
    for (const GWRecord& r : gw->Records()) markers += r.kind == GWRecord::Marker;
    EXPECT_EQ(markers, 3);

    // The system's box holds the shown particles only.
    Box3 box;
    // The corners are gathered per axis from different particles: x = -20 from the first, y = 15
    // from the second, x = 25 and y = -10 from the third. The markers' size adds no margin.
    system->GetWorldBoundBox(40, systemNode, &view, box);
    EXPECT_EQ(box.pmin, Point3(-20, -10, 0));
    EXPECT_EQ(box.pmax, Point3(25, 15, 0));
}

TEST_F(SceneViewTest, RecordingOffKeepsThePixelsAndRecordsNothing) {
    BoxNode(Point3(0, 0, 0), RGB(250, 20, 20));
    auto* dummy = new DummyObject();
    ip->CreateObjectNode(dummy, "dummy")->SetWireColor(RGB(20, 20, 250));
    ViewExp on(160, 120), off(160, 120);
    off.getGW()->SetRecording(false);
    // Clearing after the switch removes anything recorded before it, so a record found later was
    // made while recording was off.
    off.getGW()->ClearRecords();
    const Point3 points[] = {Point3(1, 2, 3), Point3(-7, 4, 0), Point3(30, -30, 5)};
    for (ViewExp* view : {&on, &off}) {
        DrawSceneView(view, SceneViewKind::Perspective, 0);
        GraphicsWindow* gw = view->getGW();
        // Drawing the scene may leave a node's transform on the window. The identity makes the
        // markers land at the world points themselves.
        gw->setTransform(Matrix3());
        gw->setColor(LINE_COLOR, 1.0f, 1.0f, 0.0f);
        for (const Point3& p : points) gw->marker(&p, POINT_MRKR);
        // Drawing on after direct pixels keeps both.
        gw->marker(&points[0], HOLLOW_BOX_MRKR);
    }
    // Shows that these calls do produce records, without which the empty list on the other window
    // would prove nothing.
    EXPECT_FALSE(on.getGW()->Records().empty());
    EXPECT_TRUE(off.getGW()->Records().empty());
    // The stride is the length of one row in bytes, so multiplying by the 120 rows compares the
    // whole picture.
    const size_t bytes = static_cast<size_t>(on.getGW()->Stride()) * 120;
    EXPECT_EQ(std::memcmp(on.getGW()->Pixels(), off.getGW()->Pixels(), bytes), 0);
    IPoint3 p;
    on.getGW()->wTransPoint(&points[1], &p);
    // Equal pictures could both be blank, so one marker is looked up as well. It was drawn before
    // the hollow box, so finding it also shows that later drawing kept it. The line colour 1, 1, 0
    // reads back as 255, 255, 0.
    EXPECT_EQ(on.getGW()->PixelAt(p.x, p.y), RGB(255, 255, 0));
}

}  // namespace
