// The editing session behind "zavahost edit" (see EditSession.h).
#include "app/EditSession.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "app/HostCommand.h"
#include "core/CVNMessages.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/FPInterface.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/base/IdleQueue.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/object/SceneEdits.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/ModuleActions.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Backend.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace {

// The operator's own request to open its Data View, the message its "Edit
// Data Flow..." button sends through the operator's control block.
constexpr RefMessage kOpenDataViewRequest = kMsgDataOperatorRolloutBase + 1;
constexpr char kDataViewClassName[] = "Particle Data View Dialog";
// The "getName" function of the items' "DataViewItem" script interface.
constexpr FunctionID kItemGetName = 3;
// The title's name of the scene built without a file.
constexpr char kDemoSceneName[] = "demo scene";
// The demo scene is built with the demo command's defaults.
constexpr int kDemoFrames = 100, kDemoParticlesPerFrame = 1000;
// Where the main window sits; the first Data View opens beside it.
constexpr RECT kMainWindowRect{0, 0, 300, 520};
// The viewport window: below the main window and the first Data View.
constexpr RECT kViewportWindowRect{0, 680, 640, 1020};
// A Data View that opens at the pointer puts its corner this far up and left
// of it; each further open view opens a step lower and to the right.
constexpr POINT kDataViewPointer{40, 10};
constexpr int kDataViewCascade = 24;
// How much of a window's title bar must lie on the screen for a person to
// drag it: a window left with less comes back onto the screen.
constexpr int kTitleBarReach = 24;
// The least height the viewport is given below the windows above it.
constexpr int kViewportMinHeight = 240;
// How long the loop sleeps at most while the host waits for an idle task's
// condition, and at most at all (no source of work is known to come
// unannounced, but a missed one then costs a second, never more).
constexpr int kIdleTaskPollMs = 10;
constexpr int kLongestWaitMs = 1000;

bool IsDataOperator(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    return object && object->GetInterface(CVNDATAOPERATOR_INTERFACE);
}

// An action whose class comes from a loaded module: the module's rollouts
// edit it (Data Operators and Tests, Data Icons, the caches, Display Data),
// where the host's own operators have none of that kind.
bool HasModuleRollout(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    if (!object || !object->GetInterface(PFACTION_INTERFACE)) return false;
    ClassDesc* cd = GetClassDirectory().FindClass(object->SuperClassID(), object->ClassID());
    HINSTANCE module = cd ? cd->HInstance() : nullptr;
    return module && GetDllDir().FindByHandle(module);
}

// The monitor that holds a rectangle's top-left corner (the nearest one).
RECT MonitorOf(const RECT& r) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{r.left, r.top}, MONITOR_DEFAULTTONEAREST), &info)) return r;
    return info.rcMonitor;
}

// A window's rectangle moved, and shrunk where it is larger, so that it lies
// wholly on the monitor that holds its top-left corner: a screen lower or
// narrower than the layout above must still show it all.
RECT OnItsMonitor(RECT r) {
    const RECT m = MonitorOf(r);
    const LONG w = std::min(r.right - r.left, m.right - m.left), h = std::min(r.bottom - r.top, m.bottom - m.top);
    const LONG left = std::clamp(r.left, m.left, m.right - w), top = std::clamp(r.top, m.top, m.bottom - h);
    return RECT{left, top, left + w, top + h};
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool DisplayNamed() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The selected sub-operators of a Data Operator node, in its list's order,
// each once.
PLUGIN_INTERFACE_CALLS std::vector<ReferenceTarget*> SelectedItems(INode* node) {
    std::vector<ReferenceTarget*> items;
    Object* object = node ? node->GetObjectRef() : nullptr;
    auto* op = object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
    for (int i = 0; op && i < op->NumSelectedSubOperators(); ++i) {
        ReferenceTarget* item = op->GetSelectedSubOperator(i);
        if (item && op->HasSubOperator(item) && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    return items;
}

// "\"NAME\" of NODE": the item's name through its script interface, as its
// box shows it: a default name ("Switch ") without the trailing space it
// keeps for a number.
PLUGIN_INTERFACE_CALLS std::string ItemText(ReferenceTarget* item, INode* node) {
    auto* script = static_cast<FPInterface*>(item->GetInterface(PDVIEWITEM_INTERFACE));
    FPValue result;
    std::string text = script && script->Invoke(kItemGetName, result) == FPS_OK ? result.AsString() : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return (text.empty() ? std::string("a sub-operator") : "\"" + text + "\"") + " of " + node->GetName();
}

}  // namespace

EditSession::EditSession() = default;

EditSession::~EditSession() { Close(); }

int EditSession::Open(const EditOptions& options, std::string& error) {
    Close();
    error.clear();
    RegisterHostClasses();
    if (!PrepareDemoHost(options.plugins, error)) {
        StopModuleServices();
        return kEditFailed;
    }
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    std::string name;
    m_loadReport = SceneLoadReport();
    SceneLoadReport& loadReport = m_loadReport;
    if (options.scene.empty()) {
        if (!BuildDemoScene(kDemoFrames, kDemoParticlesPerFrame, error)) {
            StopModuleServices();
            return kEditFailed;
        }
        m_savePath = options.saveTo.empty() ? std::string("demo.zvs") : options.saveTo;
        m_name = kDemoSceneName;
        m_holdsSaveFile = false;
        // What the command built is where the person starts from.
        ip->SetSceneModified(false);
    } else {
        if (LoadSceneFile(options.scene, &loadReport) != IO_OK) {
            error = SceneRefusalText(options.scene, loadReport);
            StopModuleServices();
            return kEditFailed;
        }
        m_savePath = options.saveTo.empty() ? options.scene : options.saveTo;
        m_name = std::filesystem::path(options.scene).filename().string();
        std::error_code ec;
        m_holdsSaveFile = options.saveTo.empty() || std::filesystem::equivalent(options.scene, options.saveTo, ec);
    }

    const std::vector<INode*> operators = DataOperators();
    INode* first = operators.empty() ? nullptr : operators.front();
    if (!options.operatorName.empty()) {
        first = nullptr;
        for (INode* node : operators)
            if (!first && options.operatorName == node->GetName()) first = node;
        if (!first) {
            error = "no Data Operator is named \"" + options.operatorName + "\"; the scene's Data Operators are:";
            for (INode* node : operators) error += "\n  " + CommandPanel::EntryText(node);
            if (operators.empty()) error += " none";
            StopModuleServices();
            return kEditBadArguments;
        }
    }

    if (options.backend == EditOptions::Backend::Sdl) {
        // SDL would otherwise turn Ctrl+C in the terminal into a quit event
        // that nothing here reads.
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
        // Only the X display: no other video driver is tried.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        m_sdl = DisplayNamed() && ui::UseSdlBackend();
        if (!m_sdl) {
            if (!options.headlessWithoutDisplay) {
                error = "no display; run it under an X display, for example with xvfb-run -a";
                StopModuleServices();
                return kEditFailed;
            }
            m_fellBack = true;
        }
    }

    EditActions actions;
    actions.save = [this] { Save(); };
    actions.saveAs = [this] { SaveAs(); };
    actions.undo = [this] { Undo(); };
    actions.redo = [this] { Redo(); };
    actions.wireParameters = [this] { WireParameters(); };
    actions.close = [this] { RequestClose(); };
    actions.openEntry = [this](int index) {
        const std::vector<INode*> nodes = ListedOperators();
        if (index < 0 || index >= int(nodes.size())) return;
        INode* node = nodes[size_t(index)];
        // Only a Data Operator has a Data View; the others' rollouts are
        // in the command panel.
        if (IsDataOperator(node))
            OpenDataView(node);
        else
            Say(std::string(node->GetName()) + " has no Data View; its rollout is in the command panel");
    };
    actions.selectEntry = [this](int index) {
        const std::vector<INode*> nodes = ListedOperators();
        if (index >= 0 && index < int(nodes.size())) GetCOREInterface()->EditObject(nodes[size_t(index)]);
    };
    m_window = std::make_unique<EditMainWindow>(std::move(actions));
    // On a screen too low for the main window and the command panel above
    // the viewport, both are shortened so that the viewport's title bar
    // stays clear of them.
    RECT mainRect = OnItsMonitor(kMainWindowRect);
    const RECT screen = MonitorOf(mainRect);
    const LONG viewportHeight = kViewportWindowRect.bottom - kViewportWindowRect.top;
    const LONG topBand = std::max<LONG>(screen.bottom - screen.top - viewportHeight, kViewportMinHeight);
    mainRect.bottom = std::min(mainRect.bottom, mainRect.top + topBand);
    if (!m_window->Create(mainRect)) {
        error = "the main window could not be made";
        m_window.reset();
        if (m_sdl) ui::UseHeadlessBackend();
        m_sdl = false;
        StopModuleServices();
        return kEditFailed;
    }
    ui::SetHostMainWindow(m_window->hwnd());
    m_open = true;
    // The command panel stands to the right of the main window; the chosen
    // operator's rollouts show there.
    const POINT panelAt{mainRect.right, mainRect.top};
    HWND panel = ip->OpenCommandPanel(false, &panelAt);
    RECT panelRect{mainRect.right, 0, mainRect.right, 0};
    if (panel) {
        GetWindowRect(panel, &panelRect);
        if (panelRect.bottom > screen.top + topBand) {
            panelRect.bottom = std::max(panelRect.top + kViewportMinHeight, screen.top + topBand);
            MoveWindow(panel, panelRect.left, panelRect.top, panelRect.right - panelRect.left,
                       panelRect.bottom - panelRect.top, TRUE);
        }
    }
    ui::SetKeyTranslator([this](UINT, int virtualKey) { return OnKey(virtualKey); });

    // The viewport window; what it probes of the classes is no edit.
    m_viewport = std::make_unique<EditViewportWindow>();
    if (!m_viewport->Create(OnItsMonitor(kViewportWindowRect), m_window->hwnd())) m_viewport.reset();

    const std::vector<INode*> listed = ListedOperators();
    m_entries = CommandPanel::EntryTexts(listed);
    m_window->SetEntries(m_entries);
    if (first) {
        ip->EditObject(first);
        OpenDataView(first);
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i] == first) m_window->SelectEntry(int(i));
        // The session starts clean: opening the view is not the person's edit.
        theHold.ClearHistory();
        ip->SetSceneModified(false);
        m_summary = Summary();
        m_window->SetStatus(m_summary);
    } else {
        m_window->SetStatus("The scene holds no Data Operator: there is no Data View to open.");
    }
    PlaceViewport();
    if (!loadReport.problems.empty()) {
        // A save would keep what the load lost: the scene counts as changed,
        // and the person is told once what was lost.
        ip->SetSceneModified(true);
        Refresh();
        std::string text = "The scene loaded with parts lost; saving it keeps the loss:";
        for (const std::string& problem : loadReport.problems) text += "\n" + problem;
        MessageBox(m_window->hwnd(), text.c_str(), ("zavahost - " + m_name).c_str(), MB_OK | MB_ICONWARNING);
    }
    // What the opening logged is the load's business (its report above).
    m_logSeen = GetHostLog().Logged();
    Refresh();
    return kEditOpened;
}

bool EditSession::Step() {
    if (!m_open) return false;
    if (m_sdl)
        ui::ProcessSdlEvents();
    else
        ui::PumpMessages();
    RunIdleTasks();
    if (!m_window || !m_window->IsAlive()) return false;
    NoteActiveDataView();
    PlaceWiringDialogs();
    Refresh();
    // What the catching up invalidated is painted now, not after the next
    // event: the loop may sleep until then.
    ui::PaintAll();
    return true;
}

void EditSession::WaitForWork() {
    // Idle tasks wait for a condition that no event announces: they are
    // asked again soon. Otherwise the loop sleeps until an event comes.
    const int wait = PendingIdleTasks() > 0 ? kIdleTaskPollMs : kLongestWaitMs;
    if (m_sdl)
        ui::WaitForSdlEvent(wait);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, kIdleTaskPollMs)));
}

int EditSession::Run() {
    m_rounds = 0;
    while (Step()) {
        ++m_rounds;
        WaitForWork();
    }
    return m_rounds;
}

void EditSession::Close() {
    if (!m_open) return;
    m_open = false;
    InstallHostKeyboard();
    // An unfinished creation is aborted with the viewport.
    if (m_viewport) m_viewport->Destroy();
    m_viewport.reset();
    GetCOREInterface()->CloseCommandPanel();
    if (m_window) m_window->Destroy();
    m_window.reset();
    ui::PumpMessages();
    if (m_sdl) ui::UseHeadlessBackend();
    m_sdl = false;
    StopModuleServices();
}

void EditSession::ShowLoggedRefusal() {
    // A value refused where it was typed (outside its range, or one a
    // shared or wired value cannot carry), stored otherwise than typed, or
    // an edit that cut wires is logged without a dialog: the status line
    // says so, its reason first. The warnings and errors logged since the
    // last pass are shown together, oldest first, each once (a drag
    // refused at every step says it once); the line grows to show them
    // whole.
    const HostLog& log = GetHostLog();
    const unsigned long long made = log.Logged() - m_logSeen;
    m_logSeen = log.Logged();
    const auto& entries = log.Entries();
    const size_t fresh = size_t(std::min<unsigned long long>(made, entries.size()));
    std::vector<std::string> said;
    for (size_t k = fresh; k > 0; --k) {
        const LogRecord& r = entries[entries.size() - k];
        if ((r.type & (SYSLOG_WARN | SYSLOG_ERROR)) == 0 || r.dialogShown) continue;
        const std::string line = r.title.empty() ? r.text : r.title + ": " + r.text;
        if (std::find(said.begin(), said.end(), line) == said.end()) said.push_back(line);
    }
    constexpr size_t kMostShown = 3;
    if (said.size() > kMostShown) said.erase(said.begin(), said.end() - kMostShown);
    if (!said.empty()) {
        std::string text;
        for (const std::string& line : said) text += (text.empty() ? "" : "\n") + line;
        Say(text);
    }
}

void EditSession::Say(const std::string& text) {
    if (!m_window) return;
    m_window->SetStatus(text);
    m_said = text;
    m_saidMoves = theHold.HistoryMoves();
    m_saidEdits = SceneEditCount();
    m_wiringDialog = nullptr;
}

void EditSession::GiveWayToLaterActions() {
    if (m_said.empty() || !m_window) return;
    if (m_window->Status() != m_said) {
        m_said.clear();  // other words took its place
        return;
    }
    // Words of an action stay until the next accepted change, undo or redo
    // (the move count sees it even once the history is full of alike
    // steps; the edit count sees a change the history does not hold, a
    // rename); "Wiring ..." also goes with its dialog and when the items it
    // names read otherwise (a value in a name changed).
    const bool moved = theHold.HistoryMoves() != m_saidMoves || SceneEditCount() != m_saidEdits;
    const bool stale = m_wiringDialog && WiringWords(m_wiringDialog) != m_said;
    if (!moved && !stale) return;
    m_said.clear();
    m_wiringDialog = nullptr;
    m_window->SetStatus(Summary());
}

void EditSession::Refresh() {
    if (!m_window || !m_window->IsAlive()) return;
    // The list follows the scene: operators made, deleted, undone or renamed.
    const std::vector<std::string> entries = CommandPanel::EntryTexts(ListedOperators());
    if (entries != m_entries) {
        const int selected = m_window->SelectedEntry();
        const std::string chosen = selected >= 0 && size_t(selected) < m_entries.size() ? m_entries[size_t(selected)] : "";
        m_entries = entries;
        m_window->SetEntries(m_entries);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i] == chosen) m_window->SelectEntry(int(i));
    }
    if (m_viewport) m_viewport->Refresh();
    if (!m_entries.empty()) {
        const std::string summary = Summary();
        if (summary != m_summary) {
            m_summary = summary;
            m_window->SetStatus(m_summary);
        }
    }
    ShowLoggedRefusal();
    GiveWayToLaterActions();
    const bool modified = GetCOREInterface()->IsSceneModified() != FALSE;
    // A scene that is not the save file's says where it will be saved, not
    // that the file is open.
    std::string title = "zavahost - " + m_name;
    if (!m_holdsSaveFile) title += " (to " + std::filesystem::path(m_savePath).filename().string() + ")";
    if (modified) title += "*";
    m_window->Show(title, theHold.LastUndoLabel(), theHold.NumUndoSteps() > 0, theHold.NextRedoLabel(),
                   theHold.NumRedoSteps() > 0);
}

std::string EditSession::Summary() const {
    const std::vector<INode*> operators = DataOperators();
    std::string text = std::to_string(operators.size()) + (operators.size() == 1 ? " Data Operator" : " Data Operators");
    INode* edited = GetCOREInterface()->GetEditedNode();
    if (edited && HasModuleRollout(edited)) text += std::string("; editing ") + edited->GetName();
    return text;
}

std::vector<INode*> EditSession::ListedOperators() const {
    std::vector<INode*> found;
    for (INode* node : GetCOREInterface()->AllNodes())
        if (HasModuleRollout(node)) found.push_back(node);
    return found;
}

std::vector<INode*> EditSession::DataOperators() const {
    std::vector<INode*> found;
    for (INode* node : GetCOREInterface()->AllNodes())
        if (IsDataOperator(node)) found.push_back(node);
    return found;
}

bool EditSession::OpenDataView(INode* node) {
    if (!m_open || !IsDataOperator(node)) return false;
    Object* object = node->GetObjectRef();
    IParamBlock2* control = object->GetParamBlock(0);
    if (!control) return false;
    // A view opened for the first time opens at the pointer, which is over
    // the main window's list when the person chose it there: it is pointed
    // beside the main window and the command panel for the opening instead.
    const bool wasOpen = DataViewWindow(node) != nullptr;
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    const RECT beside = DataViewSpot();
    SetCursorPos(beside.left + kDataViewPointer.x, beside.top + kDataViewPointer.y);
    control->NotifyDependents(FOREVER, PART_NONE, kOpenDataViewRequest);
    SetCursorPos(pointer.x, pointer.y);
    m_currentHandle = node->GetHandle();
    HWND frame = DataViewWindow(node);
    if (frame) NoteDataView(node);
    // Where it was left, unless that lies over the main window (a scene
    // saved with another layout): then beside it, never over it. Opened
    // beside it, it is moved in from the screen's right and lower edges as
    // far as that keeps it clear of the main window and the panel; where
    // the space beside them is too narrow for it, it cascades from the main
    // window's corner instead, and it lies wholly on its screen. One that
    // comes back where the person left it stays there, unless its title
    // bar would be out of reach.
    RECT at{};
    if (frame && !wasOpen && m_window && GetWindowRect(frame, &at)) {
        RECT main{};
        GetWindowRect(m_window->hwnd(), &main);
        const LONG width = at.right - at.left, height = at.bottom - at.top;
        RECT place = at;
        if (Overlap(at, main) || (at.left == beside.left && at.top == beside.top)) {
            const RECT screen = MonitorOf(beside);
            LONG left = beside.left, top = beside.top;
            if (left + width > screen.right) left = std::max(BesideLeft(), screen.right - width);
            if (left + width > screen.right) {
                const LONG step = (beside.top - main.top) + kDataViewCascade;
                left = main.left + step;
                top = main.top + step;
            }
            if (top + height > screen.bottom) top = std::max(screen.top, screen.bottom - height);
            place = OnItsMonitor(RECT{left, top, left + width, top + height});
        } else {
            const RECT screen = MonitorOf(at);
            const bool reachable = at.top >= screen.top && at.top + kTitleBarReach <= screen.bottom &&
                                   at.left + kTitleBarReach <= screen.right && at.right - kTitleBarReach >= screen.left;
            if (!reachable) place = OnItsMonitor(at);
        }
        if (place.left != at.left || place.top != at.top || place.right - place.left != width ||
            place.bottom - place.top != height)
            SetWindowPos(frame, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (frame) Say(std::string("Data View of ") + node->GetName());
    return frame != nullptr;
}

HWND EditSession::DataViewWindow(INode* node) const {
    if (!node) return nullptr;
    HWND tops[256];
    const int count = ui::TopLevelWindows(tops, 256);
    for (int i = 0; i < count && i < 256; ++i) {
        char className[64] = {};
        GetClassName(tops[i], className, int(sizeof className));
        if (std::string(className) == kDataViewClassName && GetWindowTextString(tops[i]) == node->GetName())
            return tops[i];
    }
    return nullptr;
}

LONG EditSession::BesideLeft() const {
    RECT main{kMainWindowRect};
    if (m_window) GetWindowRect(m_window->hwnd(), &main);
    LONG left = main.right;
    if (HWND panel = GetCOREInterface()->GetCommandPanel() ? GetCOREInterface()->GetCommandPanel()->GetHWnd() : nullptr;
        panel && IsWindowVisible(panel)) {
        RECT r{};
        GetWindowRect(panel, &r);
        left = std::max(left, r.right);
    }
    return left;
}

RECT EditSession::DataViewSpot() const {
    RECT main{kMainWindowRect};
    if (m_window) GetWindowRect(m_window->hwnd(), &main);
    const LONG left = BesideLeft();
    // Each view already open moves the next one a step, so that their title
    // bars do not lie on each other.
    int open = 0;
    for (INode* node : DataOperators())
        if (DataViewWindow(node)) ++open;
    const LONG step = LONG(kDataViewCascade) * (open % 8);
    return RECT{left + step, main.top + step, left + step, main.top + step};
}

// The viewport lies below the main window and the command panel, and clear
// of the first Data View where the screen is too low to hold it below that:
// every title bar stays in reach.
void EditSession::PlaceViewport() {
    if (!m_viewport || !m_viewport->IsAlive() || !m_window) return;
    RECT main{}, panel{0, 0, 0, 0}, view{0, 0, 0, 0};
    GetWindowRect(m_window->hwnd(), &main);
    if (HWND p = GetCOREInterface()->GetCommandPanel() ? GetCOREInterface()->GetCommandPanel()->GetHWnd() : nullptr)
        GetWindowRect(p, &panel);
    if (HWND frame = CurrentDataView()) GetWindowRect(frame, &view);
    const RECT r = OnItsMonitor(kViewportWindowRect);
    const RECT screen = MonitorOf(r);
    const LONG height = r.bottom - r.top;
    // Below the main window, and below the panel where it stands above.
    LONG top = main.bottom, right = r.right;
    if (panel.left < r.right && r.left < panel.right) top = std::max(top, panel.bottom);
    // Below the Data View too where the screen has room for it, else only
    // as wide as reaches the Data View's left edge.
    if (Overlap(RECT{r.left, top, right, top + height}, view)) {
        if (view.bottom + kViewportMinHeight <= screen.bottom)
            top = view.bottom;
        else
            right = std::max<LONG>(view.left, r.left + kViewportMinHeight);
    }
    top = std::clamp<LONG>(top, screen.top, screen.bottom - kViewportMinHeight);
    const LONG bottom = std::min<LONG>(screen.bottom, top + height);
    MoveWindow(m_viewport->hwnd(), r.left, top, right - r.left, bottom - top, TRUE);
}

INode* EditSession::CurrentOperator() const {
    return m_currentHandle ? GetCOREInterface()->GetINodeByHandle(m_currentHandle) : nullptr;
}

HWND EditSession::CurrentDataView() const { return DataViewWindow(CurrentOperator()); }

// A creation being dragged in the viewport holds its undo step open: an
// edit from the keyboard or the menus first aborts it.
void EditSession::EndViewportDrag() {
    if (m_viewport && m_viewport->IsDragging()) m_viewport->StopCreating();
}

bool EditSession::Undo() {
    EndViewportDrag();
    const std::string label = theHold.LastUndoLabel();
    if (!theHold.Undo()) return false;
    Say("Undone: " + label);
    Refresh();
    return true;
}

bool EditSession::Redo() {
    EndViewportDrag();
    const std::string label = theHold.NextRedoLabel();
    if (!theHold.Redo()) return false;
    Say("Redone: " + label);
    Refresh();
    return true;
}

bool EditSession::Save() {
    EndViewportDrag();
    if (!m_open) return false;
    return SaveTo(m_savePath, m_holdsSaveFile);
}

bool EditSession::SaveAs() {
    EndViewportDrag();
    if (!m_open) return false;
    // The dialog starts in the folder of the file the scene saves to, with
    // its name; a name without an extension is given ".zvs". No to the
    // question whether to replace a file there brings the dialog back on
    // that name, so that another can be chosen.
    std::string start = m_savePath;
    for (;;) {
        const std::filesystem::path current(start);
        const std::string folder =
            current.has_parent_path() ? current.parent_path().string() : std::string(".");
        char file[4096] = {};
        const std::string name = current.filename().string();
        name.copy(file, sizeof file - 1);
        OPENFILENAME ofn;
        ofn.hwndOwner = m_window ? m_window->hwnd() : nullptr;
        ofn.lpstrFilter = "Scene files (*.zvs)\0*.zvs\0All files (*)\0*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.lpstrTitle = "Save Scene As";
        ofn.lpstrDefExt = "zvs";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (!GetSaveFileName(&ofn)) {
            Say("Save As cancelled: nothing was saved.");
            Refresh();
            return false;
        }
        const std::string chosen = file;
        // The scene's own file chosen again is saved as Save saves it; any
        // other file that is there is the question's, whatever the dialog
        // asked.
        std::error_code error;
        const bool same =
            m_holdsSaveFile && (chosen == m_savePath || std::filesystem::equivalent(chosen, m_savePath, error));
        // What is no file (a folder, a named pipe, a device) is refused by
        // the save with its kind, before any question of replacing it.
        if (!same && DoesFileExist(chosen.c_str()) && KindOfNonFile(chosen).empty()) {
            if (!AskToReplace(chosen)) {
                Say("Not saved: \"" + chosen + "\" was kept.");
                start = chosen;
                continue;
            }
            return SaveTo(chosen, true);
        }
        return SaveTo(chosen, same);
    }
}

bool EditSession::AskToReplace(const std::string& path) {
    const std::string question =
        "\"" + path + "\" already exists and was not opened here. Replace it with the scene being edited?";
    return MessageBox(m_window ? m_window->hwnd() : nullptr, question.c_str(), "zavahost",
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool EditSession::SaveTo(const std::string& path, bool holdsFile) {
    // The file there holds another scene, or one the person did not open
    // here: it is replaced only when they say so.
    // What is no file there (a folder, a named pipe, a device) is not asked
    // about: the save refuses it with its kind.
    if (!holdsFile && DoesFileExist(path.c_str()) && KindOfNonFile(path).empty()) {
        if (!AskToReplace(path)) {
            Say("Not saved: \"" + path + "\" was kept.");
            Refresh();
            return false;
        }
    }
    if (std::string why; SaveSceneFile(path, &why) != IO_OK) {
        const std::string text = "The scene could not be saved to \"" + path + "\": " + why + ".";
        Say(text);
        MessageBox(m_window ? m_window->hwnd() : nullptr, text.c_str(), "zavahost", MB_OK | MB_ICONERROR);
        Refresh();
        return false;
    }
    // The scene is now the file's: later saves replace it without asking.
    m_savePath = path;
    m_holdsSaveFile = true;
    m_name = std::filesystem::path(m_savePath).filename().string();
    Say("Saved " + m_savePath);
    Refresh();
    return true;
}

void EditSession::Delete() {
    EndViewportDrag();
    if (m_open) GetCOREInterface()->InvokeDeleteCommand();
}

void EditSession::RequestClose() {
    if (!m_window || !m_window->IsAlive()) return;
    if (GetCOREInterface()->IsSceneModified()) {
        const std::string question = "Save the changes to " + m_name + " before closing?";
        const int answer = MessageBox(m_window->hwnd(), question.c_str(), "zavahost", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer != IDYES && answer != IDNO) return;
        if (answer == IDYES && !Save()) return;
    }
    m_window->Destroy();
}

bool EditSession::OnKey(int virtualKey) {
    if (!m_open || !GetCOREInterface()->GetAcceleratorsEnabled()) return false;
    if (RunActionShortcut(virtualKey)) return true;
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    if (control && !shift && !alt) {
        switch (virtualKey) {
            case 'Z':
                Undo();
                return true;
            case 'Y':
                Redo();
                return true;
            case 'S':
                Save();
                return true;
            case 'W':
                WireParameters();
                return true;
            default:
                return false;
        }
    }
    if (virtualKey == VK_DELETE && !control && !shift && !alt) {
        Delete();
        return true;
    }
    return false;
}

void EditSession::NoteDataView(INode* node) {
    if (!node) return;
    const ULONG handle = node->GetHandle();
    m_viewOrder.erase(std::remove(m_viewOrder.begin(), m_viewOrder.end(), handle), m_viewOrder.end());
    m_viewOrder.insert(m_viewOrder.begin(), handle);
}

void EditSession::NoteActiveDataView() {
    // The window that holds the keyboard (a press in a Data View's graph
    // gives the graph the keyboard), else the active one.
    HWND focus = GetFocus();
    for (HWND top : {focus ? GetAncestorTopLevel(focus) : nullptr, GetActiveWindow()}) {
        if (!top) continue;
        char className[64] = {};
        GetClassName(top, className, int(sizeof className));
        if (std::string(className) != kDataViewClassName) continue;
        for (INode* node : DataOperators())
            if (DataViewWindow(node) == top) {
                NoteDataView(node);
                return;
            }
    }
}

std::vector<INode*> EditSession::DataViewsByFocus() const {
    std::vector<INode*> views;
    for (ULONG handle : m_viewOrder) {
        INode* node = GetCOREInterface()->GetINodeByHandle(handle);
        if (node && IsDataOperator(node) && DataViewWindow(node)) views.push_back(node);
    }
    return views;
}

bool EditSession::WireParameters() {
    EndViewportDrag();
    if (!m_open) return false;
    NoteActiveDataView();
    auto say = [this](const std::string& text) {
        Refresh();
        Say(text);
    };
    const std::vector<INode*> views = DataViewsByFocus();
    if (views.empty()) {
        say("Wire Parameters: no Data View is open; select a sub-operator in one first.");
        return false;
    }
    const std::vector<ReferenceTarget*> first = SelectedItems(views.front());
    if (first.empty()) {
        say(std::string("Wire Parameters: no sub-operator is selected in the Data View of ") +
            views.front()->GetName() + ".");
        return false;
    }
    // A: the first selected in the Data View that has (or last had) the
    // focus; B: the second selected there, else the first selected in the
    // Data View that had the focus before it, else A itself (the dialog then
    // shows the parameter on both sides).
    ReferenceTarget* a = first[0];
    ReferenceTarget* b = first.size() > 1 ? first[1] : nullptr;
    INode* bNode = views.front();
    for (size_t v = 1; v < views.size() && !b; ++v) {
        const std::vector<ReferenceTarget*> other = SelectedItems(views[v]);
        if (!other.empty()) b = other[0], bNode = views[v];
    }
    if (!b) b = a;
    auto* wires = dynamic_cast<IParamWireMgr*>(GetCOREInterface(PARAMWIRE_MGR_INTERFACE));
    // The call the Data Operator's own wiring command makes: parameter 2
    // of each sub-operator's first block; a block with fewer parameters (an
    // Icon's or a Switch's one) opens on its first. The dialog then starts
    // each side on the field its rollout shows.
    auto firstSub = [](IParamBlock2* block) { return block && block->NumSubs() > 0 && block->NumSubs() <= 2 ? 0 : 2; };
    IParamBlock2* blockA = a->GetParamBlock(0);
    IParamBlock2* blockB = b->GetParamBlock(0);
    if (!wires || !wires->EditParams(blockA, firstSub(blockA), blockB, firstSub(blockB))) {
        say("Wire Parameters: " + ItemText(a, views.front()) + (b != a ? " or " + ItemText(b, bNode) : std::string()) +
            " has no parameter the wiring dialog can show.");
        return false;
    }
    // The dialog opened (or brought forward) for the two.
    HWND dialog = nullptr;
    for (HWND open : OpenParamWireDialogs()) {
        ParamWireDialogSides sides;
        if (GetParamWireDialogSides(open, &sides) && sides.blockA == a->GetParamBlock(0) &&
            sides.blockB == b->GetParamBlock(0))
            dialog = open;
    }
    m_wiringNodeA = views.front()->GetHandle();
    m_wiringNodeB = bNode->GetHandle();
    PlaceWiringDialogs();
    Refresh();
    const std::string words = dialog ? WiringWords(dialog) : std::string();
    Say(words.empty() ? "Wiring " + ItemText(a, views.front()) +
                            (b != a ? " and " + ItemText(b, bNode) : std::string(" with itself"))
                      : words);
    m_wiringDialog = words.empty() ? nullptr : dialog;
    return true;
}

std::string EditSession::WiringWords(HWND dialog) const {
    ParamWireDialogSides sides;
    if (!dialog || !IsWindow(dialog) || !GetParamWireDialogSides(dialog, &sides) || !sides.blockA || !sides.blockB)
        return std::string();
    auto* a = dynamic_cast<ReferenceTarget*>(sides.blockA->GetOwner());
    auto* b = dynamic_cast<ReferenceTarget*>(sides.blockB->GetOwner());
    INode* nodeA = GetCOREInterface()->GetINodeByHandle(m_wiringNodeA);
    INode* nodeB = GetCOREInterface()->GetINodeByHandle(m_wiringNodeB);
    if (!a || !b || !nodeA || !nodeB) return std::string();
    return "Wiring " + ItemText(a, nodeA) + (b != a ? " and " + ItemText(b, nodeB) : std::string(" with itself"));
}

void EditSession::PlaceWiringDialogs() {
    if (!m_window || !m_window->IsAlive()) return;
    std::vector<HWND> open = OpenParamWireDialogs();
    std::erase_if(m_placedWiringDialogs,
                  [&](HWND h) { return std::find(open.begin(), open.end(), h) == open.end(); });
    RECT main{}, status{};
    GetWindowRect(m_window->hwnd(), &main);
    GetWindowRect(m_window->StatusLine(), &status);
    for (HWND dialog : open) {
        if (std::find(m_placedWiringDialogs.begin(), m_placedWiringDialogs.end(), dialog) !=
            m_placedWiringDialogs.end())
            continue;
        m_placedWiringDialogs.push_back(dialog);
        RECT d{};
        GetWindowRect(dialog, &d);
        // Opened over the main window (centred on it), it would hide the
        // status line that tells what the dialog's own edits did: it goes
        // below the main window, else above the status line, on the screen.
        if (!Overlap(d, main)) continue;
        const LONG w = d.right - d.left, h = d.bottom - d.top;
        const RECT screen = MonitorOf(main);
        LONG left = std::clamp<LONG>(main.left, screen.left, std::max(screen.left, screen.right - w)), top = main.bottom;
        if (top + h > screen.bottom) {
            // A status line below the screen's edge (the window hangs off
            // it) is covered by nothing: the dialog stays on the screen.
            top = std::min(status.top, screen.bottom) - h;
            if (top < screen.top) continue;  // no room clear of it: left where it opened
        }
        SetWindowPos(dialog, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
