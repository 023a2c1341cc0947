// "zavahost panel SCENE.zvs [--node NAME] [--frame F] [--png FILE]
// [--plugins DIR]": an object's rollouts in the host's command panel. It
// loads the modules and the scene, moves to frame F (0 by default), brings
// every particle system there as a viewport picture would, and edits the
// named action node's object in the command panel; without --node the panel
// lists the scene's action nodes above the rollouts (named as the editor's
// list names them) and selecting one edits it; one without rollouts says so
// there. With --png the panel is painted headless, written to the file, and
// the command ends; otherwise real windows open on the X display until the
// panel is closed, and the loop sleeps while nothing happens.
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "app/StatusLine.h"
#include "host/base/IdleQueue.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/object/SceneEdits.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneView.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

// How long the loop sleeps at most while idle tasks wait for their
// condition, and at most at all.
constexpr int kIdleTaskPollMs = 10;
constexpr int kLongestWaitMs = 1000;

constexpr const char* kPanelUsage =
    "usage: zavahost panel SCENE.zvs [--node NAME] [--frame F] [--png FILE] [--plugins DIR]\n";

// A frame the scene's time can be set to: within kMaxSceneFrames of frame 0
// (the most frames the other commands take), so that its ticks are a time
// (a larger one overflowed them) and the particle systems are not stepped
// for hours.
bool ParseFrame(const std::string& text, int& frame) {
    const char* end = text.data() + text.size();
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || parsed < -kMaxSceneFrames || parsed > kMaxSceneFrames) return false;
    frame = parsed;
    return true;
}

bool DisplayNamed() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// A value the panel refused or stored otherwise than typed, or an edit that
// cut wires, is logged without a dialog: its words go to a status line along
// the panel's bottom, grown to show them whole, and to the error stream. The
// next change the undo history takes gives the line back to nothing. The
// panel has no Undo: its words promise none (NoUndoOffered).
class PanelWords {
public:
    PanelWords(CommandPanel* panel, std::ostream& err) : panel_(panel), err_(err), seen_(GetHostLog().Logged()) {}
    void Catch() {
        const HostLog& log = GetHostLog();
        const size_t fresh = size_t(std::min<unsigned long long>(log.Logged() - seen_, log.Entries().size()));
        seen_ = log.Logged();
        std::string said;
        for (size_t k = fresh; k > 0; --k) {
            const LogRecord& r = log.Entries()[log.Entries().size() - k];
            if ((r.type & (SYSLOG_WARN | SYSLOG_ERROR)) == 0 || r.dialogShown) continue;
            const std::string line = r.title.empty() ? r.text : r.title + ": " + r.text;
            if (said.find(line) != std::string::npos) continue;
            err_ << line << "\n";
            said += (said.empty() ? "" : "\n") + line;
        }
        // The history's move count sees every accepted change, undo and
        // redo, also once the history is full of alike steps; the scene's
        // edit count a change the history does not hold.
        if (!said.empty()) {
            Show(said);
            moves_ = theHold.HistoryMoves();
            edits_ = SceneEditCount();
        } else if (shown_ && (theHold.HistoryMoves() != moves_ || SceneEditCount() != edits_)) {
            Show("");
        }
    }

private:
    void Show(const std::string& text) {
        HWND window = panel_ ? panel_->GetHWnd() : nullptr;
        if (!window) return;
        if (!status_ || !IsWindow(status_)) status_ = CreateStatusLine(window, kStatusLineId);
        if (!status_) return;
        SetWindowText(status_, text.c_str());
        RECT c{};
        GetClientRect(window, &c);
        panel_->SetFooter(status_, text.empty() ? 0 : StatusLineHeight(status_, int(c.right - c.left), 22));
        ShowWindow(status_, text.empty() ? SW_HIDE : SW_SHOW);
        shown_ = !text.empty();
    }

    static constexpr int kStatusLineId = 1499;
    CommandPanel* panel_;
    std::ostream& err_;
    unsigned long long seen_;
    HWND status_ = nullptr;
    bool shown_ = false;
    unsigned long long moves_ = 0;
    std::uint64_t edits_ = 0;
};

// The panel has no Undo: while it runs, words about a change (wires it cut)
// do not promise that Undo brings anything back. The program's setting
// before comes back when the command ends.
class NoUndoOffered {
public:
    NoUndoOffered() : before_(theHold.UndoOffered()) { theHold.SetUndoOffered(false); }
    ~NoUndoOffered() { theHold.SetUndoOffered(before_); }
    NoUndoOffered(const NoUndoOffered&) = delete;
    NoUndoOffered& operator=(const NoUndoOffered&) = delete;

private:
    bool before_;
};

std::string ActionNodeList(const std::vector<INode*>& nodes) {
    std::string list;
    for (INode* node : nodes) list += "\n  " + std::string(node->GetName());
    return nodes.empty() ? " none" : list;
}

}  // namespace

int RunPanelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string scene, nodeName, png, plugins;
    int frame = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        if (a == "--node" && hasValue) {
            nodeName = args[++i];
        } else if (a == "--frame" && hasValue) {
            if (!ParseFrame(args[++i], frame)) {
                err << "zavahost panel: the frame \"" << args[i] << "\" is not a whole number from " << -kMaxSceneFrames
                    << " to " << kMaxSceneFrames << "\n"
                    << kPanelUsage;
                return 2;
            }
        } else if (a == "--png" && hasValue) {
            png = args[++i];
        } else if (a == "--plugins" && hasValue) {
            plugins = args[++i];
        } else if (scene.empty() && !a.starts_with("--")) {
            scene = a;
        } else {
            err << "zavahost panel: bad argument \"" << a << "\"\n" << kPanelUsage;
            return 2;
        }
    }
    if (scene.empty()) {
        err << "zavahost panel: no scene file given\n" << kPanelUsage;
        return 2;
    }
    const bool sdl = png.empty();
    if (sdl && !DisplayNamed()) {
        err << "zavahost panel: no display; run it under an X display, for example with xvfb-run -a\n";
        return 1;
    }

    const NoUndoOffered noUndo;
    if (!LoadCommandScene("panel", plugins, scene, err)) return 1;
    Interface* ip = GetCOREInterface();
    // At the frame as the viewport drawing has it: every particle system
    // brought there, so rollouts that read particles show that frame's.
    if (!FrameWithinTickBound("panel", frame, err)) return 1;
    ip->SetTime(frame * ip->GetTicksPerFrame());
    BringParticleSystemsToTime(ip->GetTime());
    const std::vector<INode*> actions = CommandPanel::ActionNodes(ip);
    INode* node = nullptr;
    if (!nodeName.empty()) {
        for (INode* n : actions)
            if (nodeName == n->GetName()) node = n;
        if (!node) {
            err << "zavahost panel: no action node is named \"" << nodeName
                << "\"; the scene's action nodes are:" << ActionNodeList(actions) << "\n";
            ip->ResetScene();
            return 1;
        }
    }

    if (sdl) {
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (!ui::UseSdlBackend()) {
            err << "zavahost panel: no display; run it under an X display, for example with xvfb-run -a\n";
            ip->ResetScene();
            return 1;
        }
    }
    HWND panel = ip->OpenCommandPanel(node == nullptr);
    if (!panel) {
        err << "zavahost panel: the command panel could not be made\n";
        ip->ResetScene();
        if (sdl) ui::UseHeadlessBackend();
        return 1;
    }
    if (node) ip->EditObject(node);

    int status = 0;
    if (!sdl) {
        // The picture holds every rollout whole, however tall.
        ip->GetCommandPanel()->FitToContent();
        ui::PaintAll();
        if (std::string why; ui::WriteWindowPng(panel, png, &why)) {
            out << "wrote the command panel" << (node ? " editing " + nodeName : std::string(" with the action nodes"))
                << " at frame " << frame << " to " << png << "\n";
        } else {
            err << "zavahost panel: could not write \"" << png << "\": " << why << "\n";
            status = 1;
        }
    } else {
        // The editor's loop: events, idle tasks, painting, then sleep until
        // the next event (or, while idle tasks wait for their condition, a
        // short while), so an idle panel costs next to nothing.
        PanelWords words(ip->GetCommandPanel(), err);
        while (ip->GetCommandPanel()->IsOpen() && ui::ProcessSdlEvents()) {
            RunIdleTasks();
            words.Catch();
            ui::PaintAll();
            if (!ip->GetCommandPanel()->IsOpen()) break;
            ui::WaitForSdlEvent(PendingIdleTasks() > 0 ? kIdleTaskPollMs : kLongestWaitMs);
        }
    }
    ip->CloseCommandPanel();
    ip->ResetScene();
    if (sdl) ui::UseHeadlessBackend();
    return status;
}
