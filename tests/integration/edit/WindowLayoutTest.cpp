// The editor's windows as a person first meets them, driven headless by
// injected mouse messages: on the usual screen and on smaller ones every
// window's title bar lies clear of the others, so each can be pressed and
// dragged whatever comes to the front; a Data View opened from the main
// window's list opens beside the main window, never over it, and one
// closed and opened again comes back where it was; where nothing can
// iconify a window, the viewport's minimise box leaves it taking its keys,
// and no close or minimise box leaves a window the person cannot get back.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"

namespace edit_test {

namespace {

// The title bar of a top-level window with a thick frame: inside the 4-px
// border, 20 px high.
RECT TitleBar(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return RECT{r.left + 4, r.top + 4, r.right - 4, r.top + 24};
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The darkest colour channel drawn in a caption button (0 the close box,
// counting from the right, 2 the minimise box of a window with all three):
// the dark glyph of a box that acts, or the grey one of a box that does
// nothing.
int DarkestInCaptionButton(HWND window, int slot) {
    ui::PaintAll();
    const RECT bar = TitleBar(window);
    int darkest = 255;
    for (int y = bar.top + 2; y < bar.bottom - 2; ++y)
        for (int x = bar.right - 20 * (slot + 1); x < bar.right - 20 * slot - 2; ++x) {
            POINT p{x, y};
            ScreenToClient(window, &p);
            const COLORREF c = ui::WindowPixel(window, p.x, p.y);
            darkest = std::min({darkest, int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))});
        }
    return darkest;
}

// The middle of a list entry, in the list's client coordinates.
POINT ListEntry(HWND list, int index) {
    RECT r{};
    SendMessage(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

using EditWindows = EditSessionTest;

TEST_F(EditWindows, EveryTitleBarLiesClearOfTheOtherWindowsOnTheFirstLayout) {
    for (RECT screen : {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1600, 1000}, RECT{0, 0, 1280, 800}}) {
        SCOPED_TRACE(Text(screen));
        ui::SetMonitorRect(screen);
        Open();
        ASSERT_NE(session.ViewportWindow(), nullptr);
        const std::vector<std::pair<const char*, HWND>> windows{
            {"main window", session.MainWindow()->hwnd()},
            {"command panel", GetCOREInterface()->GetCommandPanel()->GetHWnd()},
            {"Data View", session.CurrentDataView()},
            {"viewport", session.ViewportWindow()->hwnd()}};
        for (const auto& [name, hwnd] : windows) {
            ASSERT_NE(hwnd, nullptr) << name;
            RECT r{};
            GetWindowRect(hwnd, &r);
            EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
                        r.bottom <= screen.bottom)
                << name << " at " << Text(r);
            for (const auto& [other, otherHwnd] : windows) {
                RECT o{};
                GetWindowRect(otherHwnd, &o);
                if (otherHwnd == hwnd) continue;
                EXPECT_FALSE(Overlap(TitleBar(hwnd), o)) << "the title bar of the " << name << " (" << Text(r)
                                                         << ") lies under the " << other << " (" << Text(o) << ")";
            }
        }
        session.Close();
    }
}

TEST_F(EditWindows, ADataViewFromTheListOpensBesideTheMainWindowAndComesBackWhereItWas) {
    const RECT screen{0, 0, 1280, 800};
    ui::SetMonitorRect(screen);
    Open();
    HWND list = session.MainWindow()->OperatorList();
    RECT main{};
    GetWindowRect(session.MainWindow()->hwnd(), &main);
    // Gravity's view opens for the first time, from a double click on its entry.
    ui::DoubleClick(list, ListEntry(list, 1));
    Steps();
    HWND gravity = session.DataViewWindow(NodeNamed("Gravity"));
    ASSERT_NE(gravity, nullptr);
    RECT at{};
    GetWindowRect(gravity, &at);
    EXPECT_FALSE(Overlap(at, main)) << "Gravity's Data View at " << Text(at) << " over the main window " << Text(main);
    EXPECT_GE(at.left, main.right);
    EXPECT_TRUE(at.right <= screen.right && at.bottom <= screen.bottom) << "on the screen: " << Text(at);

    // Moved by its title bar, closed by its close box and opened again from
    // the list: where it was left.
    const RECT bar = TitleBar(gravity);
    Drag(POINT{bar.left + 80, bar.top + 10}, POINT{bar.left + 130, bar.top + 70});
    RECT moved{};
    GetWindowRect(gravity, &moved);
    ASSERT_EQ(moved.left, at.left + 50);
    const RECT movedBar = TitleBar(gravity);
    Click(POINT{movedBar.right - 10, movedBar.top + 10});
    Steps();
    ASSERT_EQ(session.DataViewWindow(NodeNamed("Gravity")), nullptr) << "closed by its close box";
    ui::DoubleClick(list, ListEntry(list, 1));
    Steps();
    gravity = session.DataViewWindow(NodeNamed("Gravity"));
    ASSERT_NE(gravity, nullptr);
    GetWindowRect(gravity, &at);
    // Where it was left, moved back wholly onto the screen where the drag
    // took it past an edge.
    RECT expected = moved;
    const LONG over = std::max<LONG>(0, moved.right - screen.right);
    expected.left -= over;
    expected.right -= over;
    EXPECT_EQ(Text(at), Text(expected));
}

// No window manager (as under xvfb-run): nothing can iconify a window. A
// click on the viewport's minimise box leaves it shown, and its keys (1 to
// 4 choose the view, Right steps a frame) still reach it, as do clicks.
TEST_F(EditWindows, WhereNothingCanIconifyTheViewportsMinimiseBoxLeavesItTakingItsKeys) {
    ui::SetIconifyAvailable(false);
    Open();
    EditViewportWindow* view = session.ViewportWindow();
    ASSERT_NE(view, nullptr);
    HWND viewport = view->hwnd();
    RECT r{};
    GetWindowRect(viewport, &r);
    // A click in the picture makes it the active window; then its minimise
    // box (the third caption button from the right).
    Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Steps();
    const RECT bar = TitleBar(viewport);
    Click(POINT{bar.right - 2 * 20 - 10, bar.top + 10});
    Steps();
    EXPECT_FALSE(IsIconic(viewport));
    EXPECT_TRUE(IsWindowVisible(viewport));
    Key('2');
    EXPECT_EQ(view->View(), SceneViewKind::Front);
    const TimeValue t = GetCOREInterface()->GetTime();
    Key(VK_RIGHT);
    EXPECT_EQ(GetCOREInterface()->GetTime(), t + GetCOREInterface()->GetTicksPerFrame());
    // The main window's list takes the keys; a click on the viewport's
    // title bar brings them back.
    HWND list = session.MainWindow()->OperatorList();
    ui::Click(list, ListEntry(list, 0));
    Steps();
    ASSERT_NE(GetActiveWindow(), viewport);
    Click(POINT{bar.left + 60, bar.top + 10});
    Key('4');
    EXPECT_EQ(view->View(), SceneViewKind::Perspective);
}

// No window manager: no close or minimise box of the editor's windows
// leaves a window out of reach. The viewport lives as long as the session:
// its close box, like its minimise box, is drawn grey and does nothing
// (nor does a close request), so it stays shown and takes its keys. The
// Data View's and the command panel's close boxes close them, and the main
// window's list brings them back. The main window's minimise box does
// nothing either. Where something can iconify, the viewport's close box
// minimises it.
TEST_F(EditWindows, WhereNothingCanIconifyNoCloseOrMinimiseBoxLosesAWindow) {
    ui::SetIconifyAvailable(false);
    Open();
    EditViewportWindow* view = session.ViewportWindow();
    ASSERT_NE(view, nullptr);
    HWND viewport = view->hwnd();
    RECT r{};
    GetWindowRect(viewport, &r);
    Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Steps();
    // Dark glyphs are drawn with 0x20, grey ones with 0xA0 over the caption.
    EXPECT_GE(DarkestInCaptionButton(viewport, 0), 0x80) << "the close box is drawn grey";
    EXPECT_GE(DarkestInCaptionButton(viewport, 2), 0x80) << "the minimise box is drawn grey";
    EXPECT_LT(DarkestInCaptionButton(viewport, 1), 0x80) << "the maximise box acts";
    EXPECT_TRUE(ui::WriteWindowPng(viewport, BuildPath("edit-viewport-grey-close-box.png")));
    const RECT bar = TitleBar(viewport);
    Click(POINT{bar.right - 10, bar.top + 10});
    Steps();
    EXPECT_FALSE(IsIconic(viewport));
    EXPECT_TRUE(IsWindowVisible(viewport));
    SendMessage(viewport, WM_CLOSE, 0, 0);
    Steps();
    EXPECT_FALSE(IsIconic(viewport)) << "a close request";
    EXPECT_TRUE(IsWindowVisible(viewport));
    Key('2');
    EXPECT_EQ(view->View(), SceneViewKind::Front) << "its keys still reach it";

    HWND main = session.MainWindow()->hwnd();
    const RECT mainBar = TitleBar(main);
    Click(POINT{mainBar.right - 2 * 20 - 10, mainBar.top + 10});
    Steps();
    EXPECT_FALSE(IsIconic(main));
    EXPECT_TRUE(IsWindowVisible(main));

    HWND list = session.MainWindow()->OperatorList();
    HWND frame = session.CurrentDataView();
    ASSERT_NE(frame, nullptr);
    const RECT frameBar = TitleBar(frame);
    Click(POINT{frameBar.right - 10, frameBar.top + 10});
    Steps();
    EXPECT_EQ(session.DataViewWindow(NodeNamed("Launch")), nullptr) << "closed by its close box";
    ui::DoubleClick(list, ListEntry(list, 0));
    Steps();
    EXPECT_NE(session.DataViewWindow(NodeNamed("Launch")), nullptr) << "opened again from the list";

    CommandPanel* panel = GetCOREInterface()->GetCommandPanel();
    ASSERT_TRUE(panel->IsOpen());
    const RECT panelBar = TitleBar(panel->GetHWnd());
    Click(POINT{panelBar.right - 10, panelBar.top + 10});
    Steps();
    EXPECT_FALSE(panel->IsOpen()) << "closed by its close box";
    ui::Click(list, ListEntry(list, 1));
    Steps();
    EXPECT_TRUE(panel->IsOpen()) << "opened again by choosing an operator";
    EXPECT_EQ(GetCOREInterface()->GetEditedNode(), NodeNamed("Gravity"));

    // Where something can iconify, the viewport's close box minimises it,
    // drawn as a box that acts.
    ui::SetIconifyAvailable(true);
    Click(POINT{bar.left + 60, bar.top + 10});  // active again: its frame is drawn anew
    ASSERT_EQ(GetActiveWindow(), viewport);
    EXPECT_LT(DarkestInCaptionButton(viewport, 0), 0x80);
    Click(POINT{bar.right - 10, bar.top + 10});
    Steps();
    EXPECT_TRUE(IsIconic(viewport));
    EXPECT_TRUE(IsWindow(viewport)) << "minimised, not destroyed";
}

// Closed with their close boxes, the command panel comes back where it
// stood when another operator is chosen in the list, and the Data Views
// opened after lie wholly on the screen, beside the main window and the
// panel where they fit, else (the smallest screen) cascaded from the main
// window's corner, below its title bar.
TEST_F(EditWindows, AReopenedPanelAndTheDataViewsOpenedAfterLieOnTheScreen) {
    for (RECT screen : {RECT{0, 0, 1600, 1000}, RECT{0, 0, 1280, 800}, RECT{0, 0, 1024, 768}}) {
        SCOPED_TRACE(Text(screen));
        ui::SetMonitorRect(screen);
        ui::SetIconifyAvailable(false);
        Open();
        auto onScreen = [&](HWND window) {
            RECT r{};
            GetWindowRect(window, &r);
            return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom;
        };
        CommandPanel* panel = GetCOREInterface()->GetCommandPanel();
        ASSERT_TRUE(panel->IsOpen());
        RECT stood{};
        GetWindowRect(panel->GetHWnd(), &stood);
        const RECT panelBar = TitleBar(panel->GetHWnd());
        Click(POINT{panelBar.right - 10, panelBar.top + 10});
        Steps();
        ASSERT_FALSE(panel->IsOpen()) << "closed by its close box";
        HWND frame = session.CurrentDataView();
        ASSERT_NE(frame, nullptr);
        const RECT frameBar = TitleBar(frame);
        Click(POINT{frameBar.right - 10, frameBar.top + 10});
        Steps();
        ASSERT_EQ(session.CurrentDataView(), nullptr) << "closed by its close box";

        // Another operator chosen: the panel comes back where it stood.
        HWND list = session.MainWindow()->OperatorList();
        const std::vector<INode*> listed = session.ListedOperators();
        ui::Click(list, ListEntry(list, 1));
        Steps();
        ASSERT_TRUE(panel->IsOpen()) << "opened again by choosing an operator";
        RECT back{};
        GetWindowRect(panel->GetHWnd(), &back);
        EXPECT_EQ(Text(back), Text(stood));
        EXPECT_TRUE(onScreen(panel->GetHWnd())) << Text(back);

        // Every Data Operator's view opened from the list: each wholly on the
        // screen, and none over the main window's title bar.
        HWND main = session.MainWindow()->hwnd();
        int opened = 0;
        for (size_t i = 0; i < listed.size(); ++i) {
            // The main window raised by its title bar first: a view cascaded
            // from its corner may cover its list.
            const RECT mainBar = TitleBar(main);
            Click(POINT{mainBar.left + 60, mainBar.top + 10});
            ui::DoubleClick(list, ListEntry(list, int(i)));
            Steps();
            HWND view = session.DataViewWindow(listed[i]);
            if (!view) continue;
            ++opened;
            RECT r{};
            GetWindowRect(view, &r);
            EXPECT_TRUE(onScreen(view)) << listed[i]->GetName() << "'s Data View at " << Text(r);
            EXPECT_FALSE(Overlap(TitleBar(main), r)) << listed[i]->GetName() << "'s Data View at " << Text(r);
        }
        EXPECT_GE(opened, 3);
        session.Close();
    }
}

}  // namespace edit_test
