// The SDL2 backend on a real X server: a dialog becomes an SDL window, a
// synthetic SDL mouse click on its check box reaches the check box through the
// message layer and changes its state, and the window is written to PNG.
// An error the X server reports for a request of the program (a request on a
// window destroyed meanwhile) is logged and the program goes on: Xlib's
// default answer would end it, as it ended the editor while a message box
// was answered. Without a display the shared starter brings up Xvfb; the
// tests skip only when no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/base/Log.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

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
    if (!ui::WriteWindowPng(dlg, TestFolder::InProcess("ui-sdl-dialog.png")))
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

// A request on a window that was destroyed, on a connection of its own (the
// handler is the process's, as SDL's wake-up connection meets it): Xlib's
// functions are looked up by name, so that no X11 header meets the layer's
// own names.
// Xlib's default handler ends the process with 1.
enum XErrorOutcome { kSurvived = 0, kNoConnection = 2, kNotLogged = 3, kNoXlib = 4, kXDisplayMissing = 77 };

int RunXErrorScenario()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend())
        return kXDisplayMissing;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return kNoXlib;
    using OpenDisplay = void* (*)(const char*);
    using RootOf = unsigned long (*)(void*);
    using CreateWindow = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                           unsigned long, unsigned long);
    using OnWindow = int (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using CloseDisplay = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    auto rootOf = reinterpret_cast<RootOf>(dlsym(xlib, "XDefaultRootWindow"));
    auto createWindow = reinterpret_cast<CreateWindow>(dlsym(xlib, "XCreateSimpleWindow"));
    auto destroyWindow = reinterpret_cast<OnWindow>(dlsym(xlib, "XDestroyWindow"));
    auto mapWindow = reinterpret_cast<OnWindow>(dlsym(xlib, "XMapWindow"));
    auto sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    if (!openDisplay || !rootOf || !createWindow || !destroyWindow || !mapWindow || !sync || !closeDisplay)
        return kNoXlib;
    void* display = openDisplay(nullptr);
    if (!display)
        return kNoConnection;
    const size_t logged = GetHostLog().Entries().size();
    const unsigned long window = createWindow(display, rootOf(display), 0, 0, 10, 10, 0, 0, 0);
    destroyWindow(display, window);
    mapWindow(display, window); // BadWindow: the window is gone
    sync(display, 0);           // the error arrives here; Xlib's default handler would end the process
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    bool named = false;
    const auto& entries = GetHostLog().Entries();
    for (size_t i = logged; i < entries.size(); ++i)
        named = named || (entries[i].title == "X server" && entries[i].text.find(id) != std::string::npos);
    closeDisplay(display);
    ui::UseHeadlessBackend();
    return named ? kSurvived : kNotLogged;
}

TEST(SdlBackend, AnXErrorIsLoggedAndTheProgramGoesOn)
{
    TestXServer x;
    if (!x.Start())
        GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RunXErrorScenario());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    int code = WEXITSTATUS(status);
    if (code == kXDisplayMissing)
        GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kSurvived) << "1: the X error ended the process, 2: no connection, 3: the error was not logged, "
                                  "4: Xlib's functions not found";
}

} // namespace
