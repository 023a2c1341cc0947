// The editor's windows as a person first meets them, driven headless by
// injected mouse messages: on the usual screen and on smaller ones every
// window's title bar lies clear of the others, so each can be pressed and
// dragged whatever comes to the front; a Data View opened from the main
// window's list opens beside the main window, never over it, and one
// closed and opened again comes back where it was; where nothing can
// iconify a window, the viewport's minimise box leaves it taking its keys.
#include <string>
#include <utility>
#include <vector>

#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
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
    EXPECT_EQ(Text(at), Text(moved));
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

}  // namespace edit_test
