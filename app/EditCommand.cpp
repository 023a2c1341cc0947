// "zavahost edit [SCENE.zvs] [--operator NAME] [--plugins DIR]
// [--save-to FILE.zvs] [--screenshot FILE.png]": the Data View of a Data
// Operator in a real window. Without a scene the demo scene is built. The
// session (EditSession) runs on the SDL2 backend until its main window
// closes; without a display it refuses, except with --screenshot, which then
// paints headless. --screenshot writes the Data View frame as the screen
// shows it once it is painted, and ends.
#include <chrono>
#include <thread>

#include "app/EditMainWindow.h"
#include "app/DemoScene.h"
#include "app/EditSession.h"
#include "app/HostCommand.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace {

constexpr const char* kEditUsage =
    "usage: zavahost edit [SCENE.zvs] [--operator NAME] [--plugins DIR] [--save-to FILE.zvs] [--screenshot FILE.png]\n";

// How long the screenshot waits for the X server to show what was painted.
constexpr int kScreenRounds = 150;
constexpr auto kRoundPause = std::chrono::milliseconds(20);

// Whether the screen shows the window's painted surface at a few points
// (corners and centre of the client area).
bool ScreenShowsSurface(HWND window) {
    RECT client;
    if (!GetClientRect(window, &client) || client.right < 4 || client.bottom < 4) return false;
    const POINT samples[] = {{2, 2},
                             {client.right - 3, 2},
                             {client.right / 2, client.bottom / 2},
                             {2, client.bottom - 3},
                             {client.right - 3, client.bottom - 3}};
    for (POINT p : samples)
        if (ui::ScreenPixel(window, p.x, p.y) != ui::WindowPixel(window, p.x, p.y)) return false;
    return true;
}

int TakeScreenshot(EditSession& session, const std::string& path, std::ostream& out, std::ostream& err) {
    HWND target = session.CurrentDataView();
    const bool dataView = target != nullptr;
    if (!target) target = session.MainWindow() ? session.MainWindow()->hwnd() : nullptr;
    // Painted whole, then (on a real display) shown by the X server.
    bool shown = false;
    for (int round = 0; round < kScreenRounds && !shown; ++round) {
        if (!session.Step()) break;
        ui::PaintAll();
        if (!session.UsesSdl()) {
            shown = true;
        } else {
            std::this_thread::sleep_for(kRoundPause);
            shown = round >= 5 && target && IsWindow(target) && ScreenShowsSurface(target);
        }
    }
    if (!target || !IsWindow(target)) {
        err << "zavahost edit: the window to capture was closed\n";
        return 1;
    }
    if (!shown) err << "zavahost edit: warning: the screen did not show the painted window in time\n";
    if (std::string why; !ui::WriteScreenPng(target, path, &why)) {
        err << "zavahost edit: could not write \"" << path << "\": " << why << "\n";
        return 1;
    }
    const std::string what = dataView ? "the Data View" : "the main window (the scene holds no Data Operator)";
    if (session.FellBackToHeadless())
        out << "no display: wrote the painted surface of " << what << " (headless) to " << path << "\n";
    else
        out << "wrote " << what << " as the screen shows it to " << path << "\n";
    return 0;
}

}  // namespace

int RunEditCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    EditOptions options;
    options.backend = EditOptions::Backend::Sdl;
    std::string screenshot;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--operator" && hasValue)
            options.operatorName = args[++i];
        else if (a == "--plugins" && hasValue)
            options.plugins = args[++i];
        else if (a == "--save-to" && hasValue)
            options.saveTo = args[++i];
        else if (a == "--screenshot" && hasValue)
            screenshot = args[++i];
        else if (options.scene.empty() && !a.starts_with("--"))
            options.scene = a;
        else {
            err << "zavahost edit: bad argument \"" << a << "\"\n" << kEditUsage;
            return 2;
        }
    }
    options.headlessWithoutDisplay = !screenshot.empty();

    // Run as a program without a screen, nobody answers a message box (a
    // damaged scene's "Can not create block"): its text goes to standard
    // error and its default button answers. Tests install their own
    // responders, which come first; the switch ends with the command.
    struct DefaultAnswers {
        DefaultAnswers() { ui::AnswerMessageBoxesWithDefaults(true); }
        ~DefaultAnswers() { ui::AnswerMessageBoxesWithDefaults(false); }
    } defaultAnswers;
    EditSession session;
    std::string error;
    if (int status = session.Open(options, error); status != kEditOpened) {
        err << "zavahost edit: " << error << "\n";
        return status;
    }
    // The parts the scene lost, as every command that opens a scene prints them.
    PrintSceneLosses("edit", session.LoadReport(), err);
    int status = 0;
    if (!screenshot.empty()) {
        status = TakeScreenshot(session, screenshot, out, err);
    } else {
        session.Run();
    }
    session.Close();
    return status;
}
