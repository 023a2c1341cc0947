// The viewport window of the editing session: Create > Data Icon and a drag
// make a Data Icon whose size is the drag's length on the construction
// plane, the main window lists it, Ctrl+Z takes it back; views, frames and
// selection by clicking; and the same on a real X display with synthetic SDL
// events, writing the picture dataop-icon-created.png.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Viewport.h"
#include "host/ui/Backend.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"

namespace edit_test {

namespace {

constexpr ParamID kIconParameter1 = 4;

// The menu command of a Create entry, or 0.
UINT CreateCommand(EditViewportWindow* view, const std::string& text) {
    const std::vector<std::string> texts = view->CreateMenuTexts();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return EditViewportWindow::kCreateFirst + UINT(i);
    return 0;
}

// The length on the construction plane between two picture points.
float PlaneDistance(EditViewportWindow* view, IPoint2 a, IPoint2 b) {
    Point3 pa, pb;
    if (!view->Viewport()->MapScreenToPlane(a, pa) || !view->Viewport()->MapScreenToPlane(b, pb)) return -1.0f;
    return Length(pb - pa);
}

float IconSize(INode* node) {
    IParamBlock2* control = node && node->GetObjectRef() ? node->GetObjectRef()->GetParamBlockByID(0) : nullptr;
    return control ? control->GetFloat(kIconParameter1, 0) : -1.0f;
}

}  // namespace

using Viewport = EditSessionTest;

TEST_F(Viewport, ADragCreatesADataIconThatTheListShowsAndCtrlZTakesBack) {
    Open();
    EditViewportWindow* view = session.ViewportWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(IsWindowVisible(view->hwnd()));
    // The public helper classes that create by mouse: the preset entry too, whose
    // chooser opens only when a person picks it, not while the menu is built.
    EXPECT_EQ(view->CreateMenuTexts(), (std::vector<std::string>{"Data Icon", "Test Icon", "Data Preset"}));
    const std::vector<std::string> before = ListEntries(session.MainWindow()->OperatorList());
    const int steps = theHold.NumUndoSteps();

    const UINT command = CreateCommand(view, "Data Icon");
    ASSERT_NE(command, 0u);
    SendMessage(view->hwnd(), WM_COMMAND, command, 0);
    EXPECT_TRUE(view->IsCreating());
    const IPoint2 from(200, 150), to(240, 150);
    POINT a{from.x, from.y}, b{to.x, to.y};
    ClientToScreen(view->hwnd(), &a);
    ClientToScreen(view->hwnd(), &b);
    const float expected = PlaneDistance(view, from, to);
    ASSERT_GT(expected, 0.1f);
    Drag(a, b);
    Steps();

    INode* node = NodeNamed("Data Icon 001");
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(IconSize(node), expected, 1e-4f * expected) << "the dragged distance on the plane";
    EXPECT_TRUE(node->Selected());
    std::vector<std::string> after = before;
    after.push_back("Data Icon 001 (Data Icon)");
    EXPECT_EQ(ListEntries(session.MainWindow()->OperatorList()), after);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Create");
    EXPECT_NE(session.MainWindow()->Title().find('*'), std::string::npos) << "the scene is modified";
    EXPECT_TRUE(view->IsCreating()) << "the next icon can be dragged at once";

    // Ctrl+Z takes the icon out of the scene and the list; Ctrl+Y brings it
    // back as it was.
    const float size = IconSize(node);
    const Matrix3 placed = node->GetNodeTM(0);
    Control('Z');
    Steps();
    EXPECT_EQ(NodeNamed("Data Icon 001"), nullptr);
    EXPECT_EQ(ListEntries(session.MainWindow()->OperatorList()), before);
    Control('Y');
    Steps();
    ASSERT_EQ(NodeNamed("Data Icon 001"), node);
    EXPECT_EQ(IconSize(node), size);
    EXPECT_EQ(node->GetNodeTM(0), placed);
    EXPECT_EQ(ListEntries(session.MainWindow()->OperatorList()), after);

    // Ctrl+S saves it as any edit.
    std::filesystem::remove(DemoOptions().saveTo);
    Control('S');
    Steps();
    EXPECT_TRUE(std::filesystem::exists(DemoOptions().saveTo));
    EXPECT_EQ(session.MainWindow()->Title().find('*'), std::string::npos) << "saved";

    // Its Data View opens as any other's.
    EXPECT_TRUE(session.OpenDataView(node));
    Steps();
    EXPECT_NE(session.DataViewWindow(node), nullptr);
}

TEST_F(Viewport, EscapeAndRightClickAbortAndShortClicksMakeNothing) {
    Open();
    EditViewportWindow* view = session.ViewportWindow();
    ASSERT_NE(view, nullptr);
    const size_t nodes = GetCOREInterface()->AllNodes().size();
    const int steps = theHold.NumUndoSteps();
    auto screen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(view->hwnd(), &p);
        return p;
    };
    SendMessage(view->hwnd(), WM_COMMAND, CreateCommand(view, "Test Icon"), 0);
    ASSERT_TRUE(view->IsCreating());
    // A click that does not move makes nothing and the mode stays.
    Click(screen(100, 100));
    Steps();
    EXPECT_EQ(GetCOREInterface()->AllNodes().size(), nodes);
    EXPECT_TRUE(view->IsCreating());
    // Escape in the middle of a drag.
    ui::MouseEvent(WM_LBUTTONDOWN, screen(100, 100), MK_LBUTTON);
    ui::MouseEvent(WM_MOUSEMOVE, screen(150, 120), MK_LBUTTON);
    EXPECT_NE(view->Status().find("drag length"), std::string::npos) << view->Status();
    EXPECT_EQ(GetCOREInterface()->AllNodes().size(), nodes + 1) << "the node shows while it is dragged";
    Key(VK_ESCAPE);
    ui::MouseEvent(WM_LBUTTONUP, screen(150, 120));
    Steps();
    EXPECT_FALSE(view->IsCreating());
    EXPECT_EQ(GetCOREInterface()->AllNodes().size(), nodes);
    // Ctrl+Z in the middle of a drag aborts the creation and undoes nothing else.
    SendMessage(view->hwnd(), WM_COMMAND, CreateCommand(view, "Test Icon"), 0);
    ui::MouseEvent(WM_LBUTTONDOWN, screen(100, 100), MK_LBUTTON);
    ui::MouseEvent(WM_MOUSEMOVE, screen(150, 120), MK_LBUTTON);
    ASSERT_EQ(GetCOREInterface()->AllNodes().size(), nodes + 1);
    Control('Z');
    ui::MouseEvent(WM_LBUTTONUP, screen(150, 120));
    Steps();
    EXPECT_EQ(GetCOREInterface()->AllNodes().size(), nodes);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_EQ(theHold.GetBeginDepth(), 0);
    // A right click leaves the mode.
    SendMessage(view->hwnd(), WM_COMMAND, CreateCommand(view, "Data Icon"), 0);
    RightClick(screen(100, 100));
    EXPECT_FALSE(view->IsCreating());
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_EQ(theHold.GetBeginDepth(), 0);
}

TEST_F(Viewport, KeysChooseViewsAndFramesAndAClickSelects) {
    Open();
    EditViewportWindow* view = session.ViewportWindow();
    ASSERT_NE(view, nullptr);
    auto screen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(view->hwnd(), &p);
        return p;
    };
    // Make an icon to click on.
    SendMessage(view->hwnd(), WM_COMMAND, CreateCommand(view, "Data Icon"), 0);
    Drag(screen(200, 150), screen(260, 150));
    Steps();
    INode* icon = NodeNamed("Data Icon 001");
    ASSERT_NE(icon, nullptr);
    Key(VK_ESCAPE);
    Click(screen(20, 20));  // empty space
    Steps();
    EXPECT_FALSE(icon->Selected());
    // The icon's rim: the middle of the Rectangle's right side, where the
    // picture shows it now.
    const float size = IconSize(icon);
    const Point3 rim = icon->GetNodeTM(0).GetTrans() + Point3(size / 2, 0, 0);
    IPoint3 pixel;
    view->Viewport()->getGW()->wTransPoint(&rim, &pixel);
    Click(screen(pixel.x, pixel.y));
    Steps();
    EXPECT_TRUE(icon->Selected());

    const SceneViewKind views[4] = {SceneViewKind::Top, SceneViewKind::Front, SceneViewKind::Left,
                                    SceneViewKind::Perspective};
    for (int k = 4; k >= 1; --k) {
        Key('0' + k);
        EXPECT_EQ(view->View(), views[k - 1]);
    }
    const TimeValue t = GetCOREInterface()->GetTime();
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_LEFT);
    EXPECT_EQ(GetCOREInterface()->GetTime(), t + GetCOREInterface()->GetTicksPerFrame());
    Steps();
    EXPECT_NE(view->Status().find("frame 1"), std::string::npos) << view->Status();
}

namespace {

enum ViewportOutcome : int {
    kViewportOk = 0,
    kViewportNoSession = 1,
    kViewportNoWindow = 2,
    kViewportNothingMade = 3,
    kViewportWrongSize = 4,
    kViewportNotUndone = 5,
    kViewportNoPng = 6,
    kViewportNoDisplay = 77
};

int ViewportSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kViewportNoSession;
    if (!session.UsesSdl()) return kViewportNoDisplay;
    RealSteps(session, 10);
    EditViewportWindow* view = session.ViewportWindow();
    if (!view || !ui::SdlWindowId(view->hwnd())) return kViewportNoWindow;
    SendMessage(view->hwnd(), WM_COMMAND, CreateCommand(view, "Data Icon"), 0);

    // SDL gives points relative to the window's outer rectangle.
    RECT outer;
    GetWindowRect(view->hwnd(), &outer);
    const IPoint2 from(220, 160), to(280, 160);
    POINT a{from.x, from.y}, b{to.x, to.y};
    ClientToScreen(view->hwnd(), &a);
    ClientToScreen(view->hwnd(), &b);
    const float expected = PlaneDistance(view, from, to);
    std::thread hand([&] {
        const HWND w = view->hwnd();
        PushRealMouse(w, SDL_MOUSEMOTION, a.x - outer.left, a.y - outer.top, false);
        PushRealMouse(w, SDL_MOUSEBUTTONDOWN, a.x - outer.left, a.y - outer.top, true);
        for (int i = 1; i <= 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            PushRealMouse(w, SDL_MOUSEMOTION, a.x + (b.x - a.x) * i / 6 - outer.left, a.y - outer.top, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        PushRealMouse(w, SDL_MOUSEBUTTONUP, b.x - outer.left, b.y - outer.top, false);
    });
    RealSteps(session, 30);
    hand.join();
    RealSteps(session, 5);
    INode* node = GetCOREInterface()->GetINodeByName("Data Icon 001");
    if (!node) return kViewportNothingMade;
    if (std::fabs(IconSize(node) - expected) > 1e-3f * expected) return kViewportWrongSize;
    RealSteps(session, 3);
    ui::PaintAll();
    if (!ui::WriteScreenPng(view->hwnd(), BuildPath("dataop-icon-created.png"))) return kViewportNoPng;
    PushControlKey(SDLK_z);
    RealSteps(session, 5);
    if (GetCOREInterface()->GetINodeByName("Data Icon 001")) return kViewportNotUndone;
    session.Close();
    return kViewportOk;
}

}  // namespace

TEST(ViewportRealWindow, ADragWithSdlEventsCreatesADataIcon) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(ViewportSession, code)) << "the SDL session crashed";
    if (code == kViewportNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kViewportOk) << "1: the session did not open, 2: no SDL viewport window, 3: the drag made nothing, "
                                    "4: the icon's size is not the drag's length, 5: Ctrl+Z left the icon, 6: no PNG";
}

}  // namespace edit_test
