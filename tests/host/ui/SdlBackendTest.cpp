// The SDL2 backend on a real X server: a dialog becomes an SDL window, a
// synthetic SDL mouse click on its check box reaches the check box through the
// message layer and changes its state, and the window is written to PNG.
// Without a display the shared starter brings up Xvfb; the test skips only
// when no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/XServer.h"

namespace {

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// The SDL session runs in a child process: the X client libraries that SDL
// loads and unloads keep memory the leak checker cannot attribute, and a
// misbehaving display must not take the test program down. The child answers
// with its exit code.
enum Outcome { kChecked = 0, kNoWindow = 1, kNotChecked = 2, kNoPng = 3, kWasChecked = 4, kNoDisplay = 77 };

int RunScenario()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kNoDisplay;
    DialogTemplate t;
    t.caption = "SDL Dialog";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.x = 20;
    t.y = 20;
    t.cx = 160;
    t.cy = 60;
    t.items.push_back({WC_BUTTON, "Check me", 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 10, 80, 10});
    t.items.push_back({WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 100, 40, 50, 14});
    HWND dlg = CreateDialogIndirectParam(nullptr, &t, nullptr, Proc, 0);
    if (!dlg)
        return kNoWindow;
    for (int i = 0; i < 10; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Uint32 id = ui::SdlWindowId(dlg);
    if (id == 0)
        return kNoWindow;
    HWND check = GetDlgItem(dlg, 10);
    if (SendMessage(check, BM_GETCHECK, 0, 0) != BST_UNCHECKED)
        return kWasChecked;
    RECT win, box;
    GetWindowRect(dlg, &win);
    GetWindowRect(check, &box);
    int x0 = box.left - win.left + 5, y0 = (box.top + box.bottom) / 2 - win.top;
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x0;
        e.button.y = y0;
        SDL_PushEvent(&e);
    }
    ui::ProcessSdlEvents();
    if (SendMessage(check, BM_GETCHECK, 0, 0) != BST_CHECKED)
        return kNotChecked;
    if (!ui::WriteWindowPng(dlg, std::string(ZAVA_BUILD_DIR) + "/ui-sdl-dialog.png"))
        return kNoPng;
    DestroyWindow(dlg);
    ui::UseHeadlessBackend();
    return kChecked;
}

TEST(SdlBackend, SyntheticClickChecksTheCheckBoxAndTheWindowIsWrittenToPng)
{
    TestXServer x;
    if (!x.Start())
        GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RunScenario()); // no exit handlers in the child: the parent reports
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    int code = WEXITSTATUS(status);
    if (code == kNoDisplay)
        GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kChecked) << "1: no SDL window, 2: the click did not check the box, 3: no PNG, 4: checked before";
}

} // namespace
