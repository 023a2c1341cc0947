// The host's creation driver with a scripted viewport and a test class whose
// callback answers from a script: the object made at the start, its node at
// the first point, the node following the creation matrix on the
// construction plane, the abort that leaves nothing, the finish that selects,
// and the one undo step "Create".
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/scene/CreateMouse.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/Viewport.h"

namespace {

struct ProcCall {
    int msg, point;
    IPoint2 m;
};

// Places the object at the snapped point of every call and answers what the
// test says.
class ScriptedCreation : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override {
        (void)flags;
        calls.push_back({msg, point, m});
        if (msg == MOUSE_POINT || msg == MOUSE_MOVE) mat.SetTrans(vpt->SnapPoint(m, m));
        return answer ? answer(msg, point) : CREATE_CONTINUE;
    }
    std::vector<ProcCall> calls;
    std::function<int(int msg, int point)> answer;
};

ScriptedCreation g_scripted;
int g_alive = 0;

class CreatableThing : public HelperObject {
public:
    CreatableThing() { ++g_alive; }
    ~CreatableThing() override { --g_alive; }
    Class_ID ClassID() override { return Class_ID(0x7e57c0de, 1); }
    void GetClassName(TSTR& s) override { s = "Thing"; }
    const char* GetObjectName() override { return "Thing"; }
    CreateMouseCallBack* GetCreateMouseCallBack() override { return withCallback ? &g_scripted : nullptr; }
    static inline bool withCallback = true;
};

class ThingDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new CreatableThing; }
    const TCHAR* ClassName() override { return "Thing"; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e57c0de, 1); }
    const TCHAR* Category() override { return "Test"; }
};
ThingDesc g_thingDesc;

void ExpectNearPoint(const Point3& a, const Point3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

void ExpectNearMatrix(const Matrix3& a, const Matrix3& b, const char* what) {
    for (int r = 0; r < 4; ++r) ExpectNearPoint(a.GetRow(r), b.GetRow(r), what);
}

class CreateByMouse : public ::testing::Test {
protected:
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        g_scripted.calls.clear();
        g_scripted.answer = nullptr;
        CreatableThing::withCallback = true;
        // One unit per pixel on a plane lifted to z = 5 and turned a quarter round z.
        vpt.snapScript = [](const IPoint2& p) { return Point3(float(p.x), float(p.y), 0.0f); };
        plane = RotateZMatrix(1.5707964f) * TransMatrix(Point3(0, 0, 5));
        vpt.SetConstructionTM(plane);
    }
    void TearDown() override {
        GetCOREInterface()->ClearSelection();
        GetCOREInterface()->ResetScene();
        EXPECT_EQ(g_alive, 0) << "every object made was deleted";
    }
    static CreationMouseEvent Event(int msg, int x, int y) { return CreationMouseEvent{msg, IPoint2(x, y), 0}; }
    ViewExp vpt{200, 200};
    Matrix3 plane;
};

TEST_F(CreateByMouse, MakesTheNodeAtTheFirstPointMovesItAndSelectsItWhenFinished) {
    g_scripted.answer = [](int msg, int point) { return msg == MOUSE_POINT && point == 1 ? CREATE_STOP : CREATE_CONTINUE; };
    const int steps = theHold.NumUndoSteps();
    ObjectCreation creation(&g_thingDesc, &vpt);
    ASSERT_TRUE(creation.Valid());
    EXPECT_EQ(g_alive, 1) << "the object is made at the start";
    EXPECT_EQ(creation.Feed(Event(MOUSE_FREEMOVE, 3, 4)), CREATE_CONTINUE);
    EXPECT_EQ(creation.GetNode(), nullptr) << "no node before the first point";
    EXPECT_EQ(creation.Feed(Event(MOUSE_MOVE, 3, 5)), CREATE_CONTINUE) << "a move without a point is a free move";

    EXPECT_EQ(creation.Feed(Event(MOUSE_POINT, 10, 20)), CREATE_CONTINUE);
    INode* node = creation.GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetObjectRef(), creation.GetObject());
    EXPECT_STREQ(node->GetName(), "Thing001");
    ExpectNearMatrix(node->GetNodeTM(0), TransMatrix(Point3(10, 20, 0)) * plane, "the creation matrix, then the plane");
    ExpectNearPoint(node->GetNodeTM(0).GetTrans(), Point3(-20, 10, 5), "placed");

    EXPECT_EQ(creation.Feed(Event(MOUSE_MOVE, 30, 20)), CREATE_CONTINUE);
    ExpectNearPoint(node->GetNodeTM(0).GetTrans(), Point3(-20, 30, 5), "the node follows every call");
    EXPECT_FALSE(node->Selected());
    EXPECT_EQ(creation.Feed(Event(MOUSE_POINT, 30, 20)), CREATE_STOP);
    EXPECT_TRUE(node->Selected());
    EXPECT_EQ(creation.Feed(Event(MOUSE_MOVE, 0, 0)), CREATE_STOP) << "nothing runs after the end";

    const std::vector<std::pair<int, int>> expected = {{MOUSE_FREEMOVE, 0}, {MOUSE_FREEMOVE, 0}, {MOUSE_POINT, 0},
                                                        {MOUSE_MOVE, 1},     {MOUSE_POINT, 1}};
    ASSERT_EQ(g_scripted.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_scripted.calls[i].msg, expected[i].first) << i;
        EXPECT_EQ(g_scripted.calls[i].point, expected[i].second) << i;
    }

    // One undo step takes the node out; redo brings it back where it was.
    ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Create");
    const ULONG handle = node->GetHandle();
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(GetCOREInterface()->GetINodeByHandle(handle), nullptr);
    EXPECT_EQ(GetCOREInterface()->GetINodeByName("Thing001"), nullptr);
    EXPECT_EQ(g_alive, 1) << "kept for redo";
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(GetCOREInterface()->GetINodeByName("Thing001"), node);
    EXPECT_EQ(node->GetParentNode(), GetCOREInterface()->GetRootNode());
    ExpectNearPoint(node->GetNodeTM(0).GetTrans(), Point3(-20, 30, 5), "redone");
    // An undone creation dropped from the history goes with its object.
    ASSERT_TRUE(theHold.Undo());
    theHold.ClearHistory();
    EXPECT_EQ(g_alive, 0);
}

TEST_F(CreateByMouse, AnAbortDeletesNodeAndObjectAndLeavesNoStep) {
    struct Case {
        const char* what;
        std::vector<CreationMouseEvent> events;
        std::function<int(int, int)> answer;
    } cases[] = {
        {"the callback aborts at the release",
         {Event(MOUSE_POINT, 5, 5), Event(MOUSE_MOVE, 6, 5), Event(MOUSE_POINT, 6, 5)},
         [](int msg, int point) { return msg == MOUSE_POINT && point == 1 ? CREATE_ABORT : CREATE_CONTINUE; }},
        {"an abort message", {Event(MOUSE_POINT, 5, 5), Event(MOUSE_MOVE, 9, 5), Event(MOUSE_ABORT, 9, 5)}, nullptr},
        {"the events end first", {Event(MOUSE_POINT, 5, 5), Event(MOUSE_MOVE, 9, 5)}, nullptr},
        {"an abort before the first point", {Event(MOUSE_FREEMOVE, 5, 5), Event(MOUSE_ABORT, 5, 5)}, nullptr},
    };
    for (const Case& c : cases) {
        g_scripted.answer = c.answer;
        const int steps = theHold.NumUndoSteps();
        const size_t nodes = GetCOREInterface()->AllNodes().size();
        EXPECT_EQ(CreateObjectByMouse(&g_thingDesc, &vpt, c.events), nullptr) << c.what;
        EXPECT_EQ(g_alive, 0) << c.what;
        EXPECT_EQ(GetCOREInterface()->AllNodes().size(), nodes) << c.what;
        EXPECT_EQ(theHold.NumUndoSteps(), steps) << c.what;
        EXPECT_EQ(theHold.GetBeginDepth(), 0) << c.what;
    }
    // The abort message reached the callback.
    ASSERT_FALSE(g_scripted.calls.empty());
    EXPECT_EQ(g_scripted.calls.back().msg, MOUSE_ABORT);
}

TEST_F(CreateByMouse, AClassWithoutCallbackIsNotCreated) {
    CreatableThing::withCallback = false;
    ObjectCreation creation(&g_thingDesc, &vpt);
    EXPECT_FALSE(creation.Valid());
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(CreateObjectByMouse(&g_thingDesc, &vpt, {Event(MOUSE_POINT, 1, 1), Event(MOUSE_POINT, 9, 9)}), nullptr);
    EXPECT_EQ(CreateObjectByMouse(nullptr, &vpt, {}), nullptr);
}

TEST_F(CreateByMouse, TheCallbacksDefaults) {
    ScriptedCreation callback;
    EXPECT_EQ(callback.override(7), 7);
    EXPECT_TRUE(callback.StartNewCreation());
    EXPECT_FALSE(callback.TolerateOrthoMode());
}

// The snapping that follows the picture: the pixel's ray meets the
// construction plane.
TEST_F(CreateByMouse, SnappingThroughTheViewMeetsTheConstructionPlane) {
    ViewExp view(200, 100);
    view.SetSnapThroughView(true);
    GraphicsWindow* gw = view.getGW();
    // Top view, 2 pixels a unit, centred on (10, 0).
    gw->setView(Inverse(TransMatrix(Point3(10, 0, 50))), 0.0f, 2.0f);
    IPoint2 p(120, 30), out;
    EXPECT_EQ(view.SnapPoint(p, out), Point3(20, 10, 0));
    // On a plane lifted to z = 4 the answer is in the plane's space.
    view.SetConstructionTM(TransMatrix(Point3(0, 0, 4)));
    EXPECT_EQ(view.SnapPoint(p, out), Point3(20, 10, 0));
    // Seen from the side, the ground is met nowhere.
    Point3 on;
    gw->setView(Inverse(Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, -50, 0))), 0.0f, 2.0f);
    view.SetConstructionTM(Matrix3());
    EXPECT_FALSE(view.MapScreenToPlane(p, on));
    // A perspective view looking down: the centre pixel meets the ground below the eye.
    gw->setView(Inverse(TransMatrix(Point3(3, 4, 20))), 1.0f);
    IPoint2 centre(100, 50);
    ASSERT_TRUE(view.MapScreenToPlane(centre, on));
    EXPECT_NEAR(on.x, 3.0f, 1e-4f);
    EXPECT_NEAR(on.y, 4.0f, 1e-4f);
    EXPECT_NEAR(on.z, 0.0f, 1e-4f);
}

}  // namespace
