// The editing session behind "zavahost edit" (see EditSession.h).
#include "app/EditSession.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/DemoScene.h"
#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "app/HostCommand.h"
#include "core/CVNMessages.h"
#include "core/ICVNDataOperator.h"
#include "host/base/IdleQueue.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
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
// The demo scene is built with the demo command's defaults.
constexpr int kDemoFrames = 100, kDemoParticlesPerFrame = 1000;
// Where the main window sits; the first Data View opens beside it.
constexpr RECT kMainWindowRect{0, 0, 300, 520};
// The viewport window: below the main window and the first Data View.
constexpr RECT kViewportWindowRect{0, 680, 640, 1020};

bool IsDataOperator(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    return object && object->GetInterface(CVNDATAOPERATOR_INTERFACE);
}

std::string ClassNameOf(INode* node) {
    TSTR name;
    if (Object* object = node ? node->GetObjectRef() : nullptr) object->GetClassName(name);
    return name.data() ? name.data() : "";
}

std::string EntryText(INode* node) { return std::string(node->GetName()) + " (" + ClassNameOf(node) + ")"; }

// A window's rectangle moved, and shrunk where it is larger, so that it lies
// wholly on the monitor that holds its top-left corner (the nearest one):
// a screen lower or narrower than the layout above must still show it all.
RECT OnItsMonitor(RECT r) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{r.left, r.top}, MONITOR_DEFAULTTONEAREST), &info)) return r;
    const RECT& m = info.rcMonitor;
    const LONG w = std::min(r.right - r.left, m.right - m.left), h = std::min(r.bottom - r.top, m.bottom - m.top);
    const LONG left = std::clamp(r.left, m.left, m.right - w), top = std::clamp(r.top, m.top, m.bottom - h);
    return RECT{left, top, left + w, top + h};
}

bool DisplayNamed() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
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
        // What the command built is where the person starts from.
        ip->SetSceneModified(false);
    } else {
        if (LoadSceneFile(options.scene, &loadReport) != IO_OK) {
            error = SceneRefusalText(options.scene, loadReport);
            StopModuleServices();
            return kEditFailed;
        }
        m_savePath = options.saveTo.empty() ? options.scene : options.saveTo;
    }
    m_name = std::filesystem::path(m_savePath).filename().string();

    const std::vector<INode*> operators = DataOperators();
    INode* first = operators.empty() ? nullptr : operators.front();
    if (!options.operatorName.empty()) {
        first = nullptr;
        for (INode* node : operators)
            if (!first && options.operatorName == node->GetName()) first = node;
        if (!first) {
            error = "no Data Operator is named \"" + options.operatorName + "\"; the scene's Data Operators are:";
            for (INode* node : operators) error += "\n  " + EntryText(node);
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
    actions.undo = [this] { Undo(); };
    actions.redo = [this] { Redo(); };
    actions.close = [this] { RequestClose(); };
    actions.openEntry = [this](int index) {
        const std::vector<INode*> nodes = DataOperators();
        if (index >= 0 && index < int(nodes.size())) OpenDataView(nodes[size_t(index)]);
    };
    actions.selectEntry = [this](int index) {
        const std::vector<INode*> nodes = DataOperators();
        if (index >= 0 && index < int(nodes.size())) GetCOREInterface()->EditObject(nodes[size_t(index)]);
    };
    m_window = std::make_unique<EditMainWindow>(std::move(actions));
    const RECT mainRect = OnItsMonitor(kMainWindowRect);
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
    if (panel) GetWindowRect(panel, &panelRect);
    ui::SetKeyTranslator([this](UINT, int virtualKey) { return OnKey(virtualKey); });

    // The viewport window; what it probes of the classes is no edit.
    m_viewport = std::make_unique<EditViewportWindow>();
    if (!m_viewport->Create(OnItsMonitor(kViewportWindowRect), m_window->hwnd())) m_viewport.reset();

    m_entries.clear();
    for (INode* node : operators) m_entries.push_back(EntryText(node));
    m_window->SetEntries(m_entries);
    if (first) {
        // The first Data View opens at the pointer: beside the main window.
        SetCursorPos(panelRect.right + 40, mainRect.top + 40);
        ip->EditObject(first);
        OpenDataView(first);
        for (size_t i = 0; i < operators.size(); ++i)
            if (operators[i] == first) m_window->SelectEntry(int(i));
        // The session starts clean: opening the view is not the person's edit.
        theHold.ClearHistory();
        ip->SetSceneModified(false);
        m_summary = Summary();
        m_window->SetStatus(m_summary);
    } else {
        m_window->SetStatus("The scene holds no Data Operator: there is no Data View to open.");
    }
    if (!loadReport.problems.empty()) {
        // A save would keep what the load lost: the scene counts as changed,
        // and the person is told once what was lost.
        ip->SetSceneModified(true);
        Refresh();
        std::string text = "The scene loaded with parts lost; saving it keeps the loss:";
        for (const std::string& problem : loadReport.problems) text += "\n" + problem;
        MessageBox(m_window->hwnd(), text.c_str(), ("zavahost - " + m_name).c_str(), MB_OK | MB_ICONWARNING);
    }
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
    Refresh();
    return true;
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

void EditSession::Refresh() {
    if (!m_window || !m_window->IsAlive()) return;
    // The list follows the scene: operators made, deleted, undone or renamed.
    std::vector<std::string> entries;
    for (INode* node : DataOperators()) entries.push_back(EntryText(node));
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
    const bool modified = GetCOREInterface()->IsSceneModified() != FALSE;
    m_window->Show("zavahost - " + m_name + (modified ? "*" : ""), theHold.LastUndoLabel(),
                   theHold.NumUndoSteps() > 0, theHold.NextRedoLabel(), theHold.NumRedoSteps() > 0);
}

std::string EditSession::Summary() const {
    const std::vector<INode*> operators = DataOperators();
    std::string text = std::to_string(operators.size()) + (operators.size() == 1 ? " Data Operator" : " Data Operators");
    INode* edited = GetCOREInterface()->GetEditedNode();
    if (edited && IsDataOperator(edited)) text += std::string("; editing ") + edited->GetName();
    return text;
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
    control->NotifyDependents(FOREVER, PART_NONE, kOpenDataViewRequest);
    m_currentHandle = node->GetHandle();
    HWND frame = DataViewWindow(node);
    if (frame && m_window) m_window->SetStatus(std::string("Data View of ") + node->GetName());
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
    if (m_window) m_window->SetStatus("Undone: " + label);
    Refresh();
    return true;
}

bool EditSession::Redo() {
    EndViewportDrag();
    const std::string label = theHold.NextRedoLabel();
    if (!theHold.Redo()) return false;
    if (m_window) m_window->SetStatus("Redone: " + label);
    Refresh();
    return true;
}

bool EditSession::Save() {
    EndViewportDrag();
    if (!m_open) return false;
    if (std::string why; SaveSceneFile(m_savePath, &why) != IO_OK) {
        const std::string text = "The scene could not be saved to \"" + m_savePath + "\": " + why + ".";
        if (m_window) m_window->SetStatus(text);
        MessageBox(m_window ? m_window->hwnd() : nullptr, text.c_str(), "zavahost", MB_OK | MB_ICONERROR);
        Refresh();
        return false;
    }
    if (m_window) m_window->SetStatus("Saved " + m_savePath);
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
