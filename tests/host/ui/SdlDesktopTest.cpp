// Real windows on an X server through the SDL2 backend: a right click opens
// the popup menu window and synthetic SDL clicks and keys choose from it, the
// colour dialog is worked with SDL events and captured from the screen, and
// SetCursor reaches SDL's cursor. The modal loops run SDL's own event loop;
// the owner's WM_ENTERIDLE is where the test acts, as a person would while the
// loop waits. Each session runs in a child process (see SdlBackendTest.cpp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

namespace {

enum DesktopOutcome {
    kOk = 0,
    kNoWindow = 1,
    kWrongCommands = 2,
    kWrongColours = 3,
    kScreenDiffers = 4,
    kNoPng = 5,
    kCursorUnchanged = 6,
    kNoDisplay = 77
};

std::function<void(HWND)> gIdle;
std::vector<UINT> gDesktopCommands;
HMENU gMenu = nullptr;
int gIdleCount = 0;

void PushMouse(Uint32 window, Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = window;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// A click at a screen point inside a top-level window, as SDL reports it.
void PushClick(HWND top, POINT screen, Uint8 button = SDL_BUTTON_LEFT)
{
    RECT w;
    GetWindowRect(top, &w);
    Uint32 id = ui::SdlWindowId(top);
    int x = screen.x - w.left, y = screen.y - w.top;
    PushMouse(id, SDL_MOUSEMOTION, 0, x, y);
    PushMouse(id, SDL_MOUSEBUTTONDOWN, button, x, y);
    PushMouse(id, SDL_MOUSEBUTTONUP, button, x, y);
}

void PushKey(SDL_Keycode key)
{
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ClientToScreen(h, &p);
        TrackPopupMenu(gMenu, TPM_RIGHTBUTTON, p.x, p.y, 0, h, nullptr);
        return 0;
    }
    case WM_COMMAND:
        gDesktopCommands.push_back(LOWORD(w));
        return 0;
    case WM_ENTERIDLE:
        // A loop that never ends is a failure, not a hang: give up with Escape.
        if (++gIdleCount > 300)
            PushKey(SDLK_ESCAPE);
        else if (gIdle)
            gIdle(reinterpret_cast<HWND>(l));
        return 0;
    default:
        return DefWindowProc(h, m, w, l);
    }
}

void Pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HWND MakeOwner()
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "ScreenOwner";
    RegisterClassEx(&wc);
    HWND owner = CreateWindowEx(0, "ScreenOwner", "Owner", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    Pump(10);
    return owner && ui::SdlWindowId(owner) ? owner : nullptr;
}

int MenuSession()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kNoDisplay;
    HWND owner = MakeOwner();
    if (!owner)
        return kNoWindow;
    gMenu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 301, "Scalar");
    AppendMenu(sub, MF_STRING, 302, "Vector");
    AppendMenu(gMenu, MF_STRING, 101, "Cut");
    AppendMenu(gMenu, MF_STRING, 102, "Copy");
    AppendMenu(gMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "New");
    auto rightClick = [&] {
        gIdleCount = 0;
        Uint32 id = ui::SdlWindowId(owner);
        PushMouse(id, SDL_MOUSEMOTION, 0, 100, 100);
        PushMouse(id, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100);
        PushMouse(id, SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 100, 100);
        Pump(3);
    };
    auto item = [](HWND level, int i) {
        RECT r{};
        ui::PopupMenuItemRect(level, i, &r);
        return Centre(r);
    };
    // 1: the second item, clicked.
    bool acted = false;
    gIdle = [&](HWND level) {
        if (!acted && ui::SdlWindowId(level)) {
            acted = true;
            PushClick(level, item(level, 1));
        }
    };
    rightClick();
    // 2: Escape cancels.
    acted = false;
    gIdle = [&](HWND) {
        if (!acted) {
            acted = true;
            PushKey(SDLK_ESCAPE);
        }
    };
    rightClick();
    // 3: resting on "New" opens its submenu; its first item is clicked.
    int step = 0;
    gIdle = [&](HWND level) {
        std::vector<HWND> open = ui::OpenPopupMenus();
        if (step == 0) {
            step = 1;
            RECT w;
            GetWindowRect(level, &w);
            POINT p = item(level, 2);
            PushMouse(ui::SdlWindowId(level), SDL_MOUSEMOTION, 0, p.x - w.left, p.y - w.top);
        } else if (step == 1 && open.size() == 2 && ui::SdlWindowId(open[1])) {
            step = 2;
            PushClick(open[1], item(open[1], 0));
        }
    };
    rightClick();
    bool closed = ui::OpenPopupMenus().empty();
    DestroyWindow(owner);
    DestroyMenu(gMenu);
    ui::UseHeadlessBackend();
    return closed && gDesktopCommands == std::vector<UINT>{102, 301} ? kOk : kWrongCommands;
}

int ColourSession()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kNoDisplay;
    HWND owner = MakeOwner();
    if (!owner)
        return kNoWindow;
    int outcome = kOk;
    int step = 0;
    gIdle = [&](HWND dlg) {
        if (!ui::SdlWindowId(dlg))
            return;
        if (step == 0) {
            step = 1;
            HWND red = GetDlgItem(dlg, 1002);
            SetFocus(red);
            SetWindowText(red, "200");
            PushKey(SDLK_RETURN);
        } else if (step == 1) {
            step = 2;
            if (!ui::WriteScreenPng(dlg, TestFolder::InProcess("ui-sdl-screen.png")))
                outcome = kNoPng;
            RECT patch, ok, d;
            GetWindowRect(GetDlgItem(dlg, 1000), &patch);
            GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
            POINT origin{0, 0};
            ClientToScreen(dlg, &origin);
            GetClientRect(dlg, &d);
            std::vector<POINT> samples{{Centre(patch).x - origin.x, Centre(patch).y - origin.y},
                                       {ok.left + 3 - origin.x, Centre(ok).y - origin.y},
                                       {2, 2},
                                       {d.right - 3, d.bottom - 3}};
            for (POINT s : samples)
                if (ui::ScreenPixel(dlg, s.x, s.y) != ui::WindowPixel(dlg, s.x, s.y) && outcome == kOk)
                    outcome = kScreenDiffers;
            if (ui::ScreenPixel(dlg, samples[0].x, samples[0].y) != RGB(200, 20, 30) && outcome == kOk)
                outcome = kScreenDiffers; // the swatch shows the new colour on the screen
            RECT cancel;
            GetWindowRect(GetDlgItem(dlg, IDCANCEL), &cancel);
            PushClick(dlg, Centre(cancel));
        }
    };
    gIdleCount = 0;
    std::vector<COLORREF> changes;
    std::optional<COLORREF> r =
        ui::RunColorDialog(owner, "Colour", RGB(10, 20, 30), [&](COLORREF c) { changes.push_back(c); });
    if (outcome == kOk && (r || changes != std::vector<COLORREF>{RGB(200, 20, 30), RGB(10, 20, 30)}))
        outcome = kWrongColours;
    // A hidden window has no picture on the screen.
    ShowWindow(owner, SW_HIDE);
    if (outcome == kOk && (ui::WriteScreenPng(owner, TestFolder::InProcess("ui-sdl-hidden.png")) ||
                           access((TestFolder::InProcess("ui-sdl-hidden.png")).c_str(), F_OK) == 0))
        outcome = kNoPng;
    DestroyWindow(owner);
    ui::UseHeadlessBackend();
    return outcome;
}

int CursorSession()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kNoDisplay;
    HWND owner = MakeOwner();
    if (!owner)
        return kNoWindow;
    static int anchor;
    HINSTANCE self = ModuleHandleOf(&anchor);
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    SDL_Cursor* hand = SDL_GetCursor();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SDL_Cursor* arrow = SDL_GetCursor();
    SetCursor(LoadCursor(self, MAKEINTRESOURCE(20)));
    SDL_Cursor* picture = SDL_GetCursor();
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    SDL_Cursor* handAgain = SDL_GetCursor();
    SetCursor(LoadCursor(self, MAKEINTRESOURCE(22))); // no readable picture: the arrow
    SDL_Cursor* broken = SDL_GetCursor();
    bool ok = hand && arrow && picture && hand != arrow && picture != hand && picture != arrow && handAgain == hand &&
              broken == arrow;
    DestroyWindow(owner);
    ui::UseHeadlessBackend();
    return ok ? kOk : kCursorUnchanged;
}

// A window that reaches past the screen's right edge: its capture holds what
// the screen shows of it (the rest black), and reading it never ends the
// program (the server refuses to read beyond the screen).
int OffScreenCaptureSession()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kNoDisplay;
    HWND owner = MakeOwner();
    if (!owner)
        return kNoWindow;
    const RECT screen = ui::MonitorRects().front();
    MoveWindow(owner, screen.right - 150, 60, 400, 300, TRUE);
    int outcome = kScreenDiffers;
    for (int i = 0; i < 100 && outcome != kOk; ++i) {
        Pump(1);
        ui::PaintAll();
        if (ui::ScreenPixel(owner, 3, 3) == ui::WindowPixel(owner, 3, 3) &&
            ui::ScreenPixel(owner, 140, 150) == ui::WindowPixel(owner, 140, 150))
            outcome = kOk;
    }
    if (outcome == kOk && !ui::WriteScreenPng(owner, TestFolder::InProcess("ui-sdl-offscreen.png")))
        outcome = kNoPng;
    DestroyWindow(owner);
    ui::UseHeadlessBackend();
    return outcome;
}

// One X server for the suite: starting Xvfb is the slow part of each session.
// It is the suite's own: its menus take the pointer and the keyboard focus,
// which another program's windows on a shared display would take from them.
class DesktopOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new TestXServer;
        available = server->StartOwn();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void RunInChild(int (*session)());
    static TestXServer* server;
    static bool available;
};
TestXServer* DesktopOnScreen::server = nullptr;
bool DesktopOnScreen::available = false;

void DesktopOnScreen::RunInChild(int (*session)())
{
    if (!available)
        GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(session());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    int code = WEXITSTATUS(status);
    if (code == kNoDisplay)
        GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kOk) << "1: no SDL window, 2: wrong commands, 3: wrong colours, 4: the screen differs from the "
                            "surface, 5: capture, 6: the cursor did not follow";
}

TEST_F(DesktopOnScreen, RightClickMenuWindowChoosesByClickCancelsByEscapeAndOpensSubmenus)
{
    RunInChild(MenuSession);
}

TEST_F(DesktopOnScreen, ColourDialogReportsAChangeCancelRestoresAndTheScreenMatchesTheSurface)
{
    RunInChild(ColourSession);
}

TEST_F(DesktopOnScreen, SdlCursorFollowsSetCursor) { RunInChild(CursorSession); }

TEST_F(DesktopOnScreen, AWindowPastTheScreensEdgeIsCapturedAsFarAsTheScreenShowsIt)
{
    RunInChild(OffScreenCaptureSession);
}

} // namespace
