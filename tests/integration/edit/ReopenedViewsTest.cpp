// A scene saved on a large screen, reopened by the editor on smaller ones.
// The demo scene is saved headless on a 1600x1000 screen with the Launch
// and Gravity Data Views both left at (570,48), 751 pixels wide (one over
// the other, as two views moved to one place). The editor then opens that
// file on X servers of 1024x768 and 1280x800 pixels without a window
// manager, and a person's mouse (XTest) works the windows: Launch's view
// opens wholly on the screen with its toolbar in sight; Gravity's, opened
// with a double click on its entry in the main window's list, lies wholly
// on the screen too and neither view covers the other whole; and each
// view's close box, clicked on the screen, closes it. Each row runs in a
// forked child (the X client libraries SDL loads must not disturb the leak
// checker) and writes the checks that failed to a pipe, one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestOnWindow.h"

namespace edit_test {

namespace {

// Where the person left both views on the large screen, and how wide.
constexpr int kLeftAtX = 570, kLeftAtY = 48, kLeftWidth = 751;

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool Within(const RECT& r, const RECT& screen) {
    return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom;
}

bool CoversWhole(const RECT& a, const RECT& b) {
    return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
}

RECT WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// The close box of a top-level window with a thick frame: the rightmost
// caption button, inside the 4-px border on the 20-px title bar.
POINT CloseBox(HWND window) {
    const RECT r = WindowRect(window);
    return POINT{r.right - 4 - 10, r.top + 4 + 10};
}

HWND ChildOfClass(HWND parent, const std::string& className) {
    for (HWND child : DescendantWindows(parent))
        if (WindowClassName(child) == className && IsWindowVisible(child)) return child;
    return nullptr;
}

struct Screen {
    const char* size;  // as Xvfb takes it
    RECT rect;
};

std::string g_scene;  // the saved scene the rows reopen
Screen g_screen;
int g_report = -1;

int ReopenRow() {
    std::vector<std::string> failed;
    auto check = [&](bool ok, const std::string& what) {
        if (ok) return;
        failed.push_back(std::string(g_screen.size) + ": " + what + "\n");
        if (write(g_report, failed.back().data(), failed.back().size()) < 0) std::fputs(failed.back().c_str(), stderr);
    };
    EditOptions options;
    options.plugins = PluginFolder();
    options.scene = g_scene;
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) {
        check(false, "the saved scene did not open: " + error);
        return 1;
    }
    if (!session.UsesSdl()) return 77;
    XTestInput x;
    if (!x.Ready()) return 78;
    RealSteps(session, 10);
    auto stepUntil = [&](auto seen) {
        for (int i = 0; i < 150 && !seen(); ++i) RealSteps(session, 1);
        return seen();
    };
    const auto pass = [&] { RealSteps(session, 1); };
    INode *launch = nullptr, *gravity = nullptr;
    for (INode* node : session.DataOperators()) {
        if (std::string(node->GetName()) == "Launch") launch = node;
        if (std::string(node->GetName()) == "Gravity") gravity = node;
    }
    HWND first = session.DataViewWindow(launch);
    check(first != nullptr, "Launch's Data View opens with the scene");
    if (!first) return 1;
    const RECT firstAt = WindowRect(first);
    check(Within(firstAt, g_screen.rect), "Launch's Data View lies wholly on the screen: " + Text(firstAt));
    HWND toolbar = ChildOfClass(first, CUSTTOOLBARWINDOWCLASS);
    check(toolbar && Within(WindowRect(toolbar), g_screen.rect),
          "Launch's toolbar lies on the screen: " + (toolbar ? Text(WindowRect(toolbar)) : std::string("none")));

    // Gravity's view, opened with a double click on its entry in the list.
    HWND list = session.MainWindow()->OperatorList();
    const std::vector<INode*> listed = session.ListedOperators();
    int index = -1;
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == gravity) index = int(i);
    RECT entry{};
    SendMessage(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&entry));
    POINT at{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ClientToScreen(list, &at);
    // On a small screen Launch's view, moved wholly onto it, lies over the
    // main window and may cover the entry: the person first brings the main
    // window forward with a click on its label, clear of the view.
    if (!XShowsWindowAt(x, list, at)) {
        HWND label = GetDlgItem(session.MainWindow()->hwnd(), EditMainWindow::kListLabel);
        const RECT l = WindowRect(label);
        ClickOnWindow(x, label, POINT{l.left + 4, (l.top + l.bottom) / 2}, pass);
        RealSteps(session, 3);
    }
    check(AwaitWindowShown(x, list, at, pass), "the main window, clicked, shows Gravity's entry in front");
    x.Click(at.x, at.y);
    x.Click(at.x, at.y);
    HWND second = nullptr;
    stepUntil([&] { return (second = session.DataViewWindow(gravity)) != nullptr; });
    check(index >= 0 && second != nullptr, "a double click on Gravity's entry opens its Data View");
    if (second) {
        RealSteps(session, 5);
        const RECT secondAt = WindowRect(second), firstNow = WindowRect(first);
        check(Within(secondAt, g_screen.rect), "Gravity's Data View lies wholly on the screen: " + Text(secondAt));
        check(!CoversWhole(secondAt, firstNow) && !CoversWhole(firstNow, secondAt),
              "neither view covers the other whole: Launch " + Text(firstNow) + ", Gravity " + Text(secondAt));
        // Its close box, clicked on the screen, closes it.
        const POINT close = CloseBox(second);
        ClickOnWindow(x, second, close, pass);
        check(stepUntil([&] { return session.DataViewWindow(gravity) == nullptr; }),
              "a click on the close box of Gravity's Data View closes it");
    }
    const POINT close = CloseBox(first);
    ClickOnWindow(x, first, close, pass);
    check(stepUntil([&] { return session.DataViewWindow(launch) == nullptr; }),
          "a click on the close box of Launch's Data View closes it");
    session.Close();
    return failed.empty() ? 0 : 1;
}

}  // namespace

using ReopenedViews = EditSessionTest;

TEST_F(ReopenedViews, ViewsLeftOnALargeScreenOpenWhollyOnSmallerOnesAndUncovered) {
    // Saved headless on the large screen, both views left at one place as
    // a person's drag on their title bars leaves them.
    ui::SetMonitorRect(RECT{0, 0, 1600, 1000});
    EditOptions options = DemoOptions();
    options.saveTo = BuildPath("views-left-on-a-large-screen.zvs");
    Open(options);
    for (const char* name : {"Launch", "Gravity"}) {
        SCOPED_TRACE(name);
        INode* node = NodeNamed(name);
        ASSERT_NE(node, nullptr);
        if (!session.DataViewWindow(node)) session.OpenDataView(node);
        HWND view = session.DataViewWindow(node);
        ASSERT_NE(view, nullptr);
        RECT r = WindowRect(view);
        ASSERT_EQ(r.right - r.left, kLeftWidth) << "a new view is as wide as the stored one";
        Drag(POINT{r.left + 80, r.top + 12}, POINT{kLeftAtX + 80, kLeftAtY + 12});
        r = WindowRect(view);
        ASSERT_EQ(Text(r), Text(RECT{kLeftAtX, kLeftAtY, kLeftAtX + kLeftWidth, r.bottom}));
    }
    ASSERT_TRUE(session.Save());
    session.Close();
    g_scene = options.saveTo;

    for (const Screen& screen : {Screen{"1024x768x24", RECT{0, 0, 1024, 768}}, Screen{"1280x800x24", RECT{0, 0, 1280, 800}}}) {
        SCOPED_TRACE(screen.size);
        TestXServer server;
        if (!server.StartOwn(screen.size)) GTEST_SKIP() << "no X server could be started";
        g_screen = screen;
        ForkedSession run;
        ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, ReopenRow));
        ASSERT_TRUE(run.exited) << "the session crashed; checks failed before: " << run.report;
        const int code = run.code;
        if (code == 77) GTEST_SKIP() << "SDL could not open the display";
        ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
        EXPECT_EQ(run.report, "") << "checks that failed:\n" << run.report;
        EXPECT_EQ(code, 0);
    }
}

}  // namespace edit_test
