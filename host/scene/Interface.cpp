// The core interface instance: scene time, the node registry, settings and
// the dialog and command services. The scene's nodes are owned by the root
// node's tree; the registry only maps handles to them.
#include "host/scene/Interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamWire.h"
#include "host/scene/CommandPanel.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "host/scene/INode.h"
#include "host/scene/SceneClasses.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

// Null until the first GetCOREInterface() call creates the instance; the scene code in this file
// reaches the same object through that function.
Interface* g_core = nullptr;

// An empty variable counts as unset. With XDG_CONFIG_HOME=/cfg the result is
// /cfg/zavahost/plugcfg; with only HOME=/home/u it is /home/u/.config/zavahost/plugcfg; with
// neither, the path starts at the working directory.
std::string DefaultPlugCfgDir() {
    // The plug-in configuration folder lives under the user's XDG config
    // directory unless zavahost is told otherwise.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return (base / "zavahost" / "plugcfg").string();
}

// Appends each child before that child's own children and never the starting node itself. A root
// with children A and C, where A has a child B, gives A, B, C.
void CollectDepthFirst(INode* node, std::vector<INode*>& out) {
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        INode* child = node->GetChildNode(i);
        out.push_back(child);
        CollectDepthFirst(child, out);
    }
}

// A node pick of a parameter map: the parameter's prompt goes to the status
// line and the select-by-name dialog, in single selection, offers the nodes
// the parameter's validator accepts. Each candidate is judged on a scratch
// copy of the value, so a replacement the validator makes while filtering
// goes nowhere; the chosen node meets the validator again when it is set.
class NodePickByName : public HitByNameDlgCallback {
public:
    explicit NodePickByName(const ParamMapNodePickRequest& request) : m_request(request) {}
    const char* dialogTitle() override { return m_request.prompt.c_str(); }
    const char* buttonText() override { return "Pick"; }
    BOOL singleSelect() override { return TRUE; }
    int filter(INode* node) override {
        // Without a parameter definition or a validator each node is accepted. Past the test
        // below, def is known to be non-null, which the Validate call relies on.
        PBValidator* validator = m_request.def ? m_request.def->validator : nullptr;
        if (!validator) return TRUE;
        PB2Value scratch;
        scratch.r = node;
        ReferenceMaker* owner = m_request.block ? m_request.block->GetOwner() : nullptr;
        return validator->Validate(scratch, owner, m_request.def->ID, m_request.tabIndex) ? TRUE : FALSE;
    }
    // An empty list leaves chosen null, so PickNodeByName returns null both for a cancelled dialog
    // and for one closed with nothing picked.
    void proc(INodeTab& nodes) override { chosen = nodes.Count() > 0 ? nodes[0] : nullptr; }

    INode* chosen = nullptr;

private:
    // Held by reference, so the request must outlive this object; PickNodeByName keeps both within
    // one call.
    const ParamMapNodePickRequest& m_request;
};

ReferenceTarget* PickNodeByName(const ParamMapNodePickRequest& request) {
    Interface* ip = GetCOREInterface();
    ip->PushPrompt(request.prompt.c_str());
    NodePickByName pick(request);
    if (!ip->DoHitByNameDialog(&pick)) return nullptr;
    return pick.chosen;
}

}  // namespace

// A node is shown by its own name, another target by its class name, and a null target as "None".
std::string SceneObjectName(ReferenceTarget* target) {
    if (!target) return "None";
    if (auto* node = dynamic_cast<INode*>(target)) return node->GetName();
    TSTR name;
    target->GetClassName(name);
    return name.data();
}

SceneCallCounters& GetSceneCallCounters() {
    static SceneCallCounters counters;
    return counters;
}

// g_core is set only once the constructor has returned, so nothing that runs inside
// RegisterSceneClasses() or the constructor may call this function: it would still find null and
// start building a second instance.
Interface* GetCOREInterface() {
    if (!g_core) {
        RegisterSceneClasses();
        g_core = new IObjCreate();
    }
    return g_core;
}

BaseInterface* GetCOREInterface(Interface_ID id) { return GetCOREInterface()->GetCOREInterfaceByID(id); }

// The host's own additional core interfaces are there from the start; a
// plug-in may register others (or replace these) later. Parameter maps show
// nodes in their pick buttons and lists by name and pick nodes through the
// select-by-name dialog (unless a name function or a picker was installed
// before the scene existed).
Interface::Interface() {
    ui::SetSpinnerTicksPerFrame(m_ticksPerFrame);
    RegisterCOREInterface(PARAMWIRE_MGR_INTERFACE, GetParamWireMgr());
    // The setter hands back the previous function, so passing null is the way to read what is
    // installed. That call also takes it out, which is why the next line must always put something
    // back: the earlier function, or SceneObjectName. The picker below is handled the same way.
    ParamMapNameFunc installed = SetParamMapNameFunc(nullptr);
    SetParamMapNameFunc(installed ? std::move(installed) : ParamMapNameFunc(SceneObjectName));
    ParamMapNodePicker picker = SetParamMapNodePicker(nullptr);
    SetParamMapNodePicker(picker ? std::move(picker) : ParamMapNodePicker(PickNodeByName));
    // 166: what the host does after a depot creation was abandoned (a
    // "Data Preset" entry cancelled); the substitute has nothing to redo.
    SetHostCommand(166, [] {});
}

Interface::~Interface() {
    // The modules may be gone by now: the edited object is not called.
    if (m_panel) m_panel->Abandon();
    // DestroyScene calls EditObject(nullptr) on the panel, so Abandon has to come before it.
    DestroyScene();
}

// --- time ------------------------------------------------------------------------

void Interface::SetTime(TimeValue t, BOOL notify) {
    // Setting the current time again does nothing, even with notify on. After a silent change to
    // t, a second call with the same t therefore tells nobody.
    if (t == m_time) return;
    m_time = t;
    if (!notify) return;
    UpdateParamMapsTime(t);
    // A callback may unregister itself while it runs.
    std::vector<TimeChangeCallback*> callbacks = m_timeCallbacks;
    // Walking a copy keeps the loop valid while callbacks register or unregister, and the search
    // skips one that an earlier callback has removed. A callback added during the loop first hears
    // the next change.
    for (TimeChangeCallback* cb : callbacks)
        if (std::find(m_timeCallbacks.begin(), m_timeCallbacks.end(), cb) != m_timeCallbacks.end()) cb->TimeChanged(t);
    BroadcastNotification(NOTIFY_TIME_CHANGED, &m_time);
}

// Only rates that divide a second into whole ticks are taken; others leave the settings as they
// were. If a second has 4800 ticks, 30 gives 160 ticks per frame, while 7 is refused because 5
// ticks remain. Testing for zero first also protects the modulo.
void Interface::SetFrameRate(int rate) {
    if (rate <= 0 || TIME_TICKSPERSEC % rate != 0) return;
    m_frameRate = rate;
    m_ticksPerFrame = TIME_TICKSPERSEC / rate;
    ui::SetSpinnerTicksPerFrame(m_ticksPerFrame);  // time spinners count these frames
}

// The inverse of SetFrameRate, under the same divisibility rule, so that rate times ticks per
// frame always equals one second whichever setter was used.
void Interface::SetTicksPerFrame(int ticks) {
    if (ticks <= 0 || TIME_TICKSPERSEC % ticks != 0) return;
    m_ticksPerFrame = ticks;
    m_frameRate = TIME_TICKSPERSEC / ticks;
    ui::SetSpinnerTicksPerFrame(m_ticksPerFrame);  // time spinners count these frames
}

// Null and repeated registrations are ignored, so a callback is called once per change and a
// single unregister removes it.
void Interface::RegisterTimeChangeCallback(TimeChangeCallback* cb) {
    if (cb && std::find(m_timeCallbacks.begin(), m_timeCallbacks.end(), cb) == m_timeCallbacks.end())
        m_timeCallbacks.push_back(cb);
}

void Interface::UnRegisterTimeChangeCallback(TimeChangeCallback* cb) {
    m_timeCallbacks.erase(std::remove(m_timeCallbacks.begin(), m_timeCallbacks.end(), cb), m_timeCallbacks.end());
}

// Writes the time in frames with at most three decimals. At 160 ticks per frame, 320 gives "2",
// 200 gives "1.250" and then "1.25", and 1 gives "0.006".
std::string Interface::TimeToString(TimeValue t) const {
    const long long tpf = m_ticksPerFrame;
    if (t % tpf == 0) return std::to_string(static_cast<long long>(t) / tpf);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(t) / static_cast<double>(tpf));
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point ends the stripping of zeros, so whole-number zeros survive: "10.000" becomes "10."
    // and then "10".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string Interface::FormatUniverseValue(float value) const {
    char buf[64];
    // The clamp also keeps the text inside the buffer: the largest float has 39 digits before the
    // point, so sign, point, nine decimals and the terminator make 51 characters. Unlike in
    // TimeToString, trailing zeros stay.
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(m_spinnerPrecision, 0, 9), static_cast<double>(value));
    return buf;
}

BOOL Interface::IsAnimateOn() const { return Animating(); }

void Interface::SetAnimateButtonState(BOOL on) {
    if (on)
        AnimateOn();
    else
        AnimateOff();
}

// --- scene -------------------------------------------------------------------------

INode* Interface::GetRootNode() {
    // The root is made on first use and again after DestroyScene has cleared it. Undo recording is
    // suspended so that this creation cannot become a step the user could undo.
    if (!m_root) {
        HoldSuspendGuard noUndo;
        m_root = new INode();
        m_root->MakeRoot();
        m_root->SetHandle(AllocateNodeHandle());
        RegisterNode(m_root);
    }
    return m_root;
}

ULONG Interface::AllocateNodeHandle() { return m_nextHandle++; }

// Keeps later allocations above a handle that came from elsewhere. With the counter at 5,
// reserving 12 moves it to 13; reserving 3 changes nothing.
void Interface::ReserveNodeHandle(ULONG handle) {
    if (handle >= m_nextHandle) m_nextHandle = handle + 1;
}

// The node must already have its final handle, since the map is keyed by it and an existing entry
// is overwritten. EnterScene then makes the scene, not the node's dependents, keep it alive.
void Interface::RegisterNode(INode* node) {
    if (!node) return;
    m_nodesByHandle[node->GetHandle()] = node;
    node->EnterScene();
}

void Interface::UnRegisterNode(INode* node) {
    if (!node) return;
    auto it = m_nodesByHandle.find(node->GetHandle());
    // The entry is erased only if it still points to this node; another node may have been
    // registered under the same handle since. LeaveScene is not called here and stays with the
    // caller.
    if (it != m_nodesByHandle.end() && it->second == node) m_nodesByHandle.erase(it);
}

INode* Interface::GetINodeByHandle(ULONG handle) {
    // Makes sure the root exists and is registered, so its handle resolves even before anything
    // else has touched the scene.
    GetRootNode();
    auto it = m_nodesByHandle.find(handle);
    return it == m_nodesByHandle.end() ? nullptr : it->second;
}

// Returns the first match in depth-first order when names repeat. The root is not searched,
// because AllNodes leaves it out.
INode* Interface::GetINodeByName(const char* name) {
    if (!name) return nullptr;
    for (INode* node : AllNodes())
        if (std::string(node->GetName()) == name) return node;
    return nullptr;
}

std::vector<INode*> Interface::AllNodes() {
    std::vector<INode*> out;
    CollectDepthFirst(GetRootNode(), out);
    return out;
}

INode* Interface::CreateObjectNode(Object* obj, const char* name, INode* parent) {
    INode* node = new INode();
    // The handle comes before RegisterNode, which files the node under it. A null parent below
    // means the root.
    node->SetHandle(AllocateNodeHandle());
    RegisterNode(node);
    (parent ? parent : GetRootNode())->AddChildInternal(node);
    if (name) node->SetName(name);
    if (obj) node->SetObjectRef(obj);
    m_modified = true;
    return node;
}

void Interface::DeleteNode(INode* node, bool keepChildren) {
    if (!node || node == m_root) return;
    if (m_panel) m_panel->NodeDeleting(node);
    INode* parent = node->GetParentNode();
    // Each pass takes the last child out of this node, either by moving it to the parent or root
    // or through the recursive call, which unlinks it from its parent. That is what ends the loop.
    while (node->NumberOfChildren() > 0) {
        INode* child = node->GetChildNode(node->NumberOfChildren() - 1);
        if (keepChildren) {
            node->RemoveChildInternal(child);
            (parent ? parent : GetRootNode())->AddChildInternal(child);
        } else {
            DeleteNode(child, false);
        }
    }
    // A wire elsewhere that reads a value of the object would read a value
    // nothing can change any more: it becomes a plain value. Not while the
    // whole scene goes.
    if (!m_destroyingScene) DisconnectWiresOfGoneObject(node);
    // Whoever holds the node or its object without a reference (a particle
    // system whose reference was refused) lets go of it now.
    BroadcastNotification(NOTIFY_SCENE_PRE_DELETED_NODE, node);
    // The node stays linked and registered until the broadcast above is over, so listeners can
    // still look it up. From here on it can no longer be found through the tree or the registry.
    if (parent) parent->RemoveChildInternal(node);
    UnRegisterNode(node);
    node->DeleteMe();
    // This comes last because leaving the scene may delete the node at once. While DeleteMe runs
    // the node still counts as in the scene, so a reference dropped there cannot delete it early;
    // after this line it must not be touched.
    node->LeaveScene();
    m_modified = true;
}

// Replacing the scene ends its history: the undo and redo steps name objects
// of the scene that goes, so they are dropped first, while that scene is whole.
void Interface::DestroyScene() {
    if (m_panel) m_panel->EditObject(nullptr);
    theHold.ClearHistory();
    if (!m_root) return;
    HoldSuspendGuard noUndo;
    // m_root stays set while the children go, so a GetRootNode() call from a listener gets the old
    // root instead of creating a new one. It is cleared before the root itself is deleted, since
    // DeleteNode refuses the root and cannot be used for it.
    INode* root = m_root;
    m_destroyingScene = true;
    while (root->NumberOfChildren() > 0) DeleteNode(root->GetChildNode(root->NumberOfChildren() - 1), false);
    m_destroyingScene = false;
    UnRegisterNode(root);
    m_root = nullptr;
    root->DeleteMe();
    root->LeaveScene();
    m_nodesByHandle.clear();
}

void Interface::ResetScene() {
    if (m_panel) {
        m_panel->EditObject(nullptr);  // no rollout outlives its object
        m_panel->ForgetPlace();
    }
    BroadcastNotification(NOTIFY_SYSTEM_PRE_RESET);
    DestroyScene();
    m_time = 0;
    m_curFilePath.clear();
    // Must follow DestroyScene, because each deleted node marks the scene as modified.
    SetSceneModified(false);
    // Recreates the root before the final broadcast, so its listeners meet an empty but usable
    // scene.
    GetRootNode();
    BroadcastNotification(NOTIFY_SYSTEM_POST_RESET);
}

// Takes over a tree whose nodes are already linked. Only nodes in the list are registered and
// enter the scene, so the list has to include the root if it is to be found by handle.
void Interface::InstallScene(INode* root, const std::vector<INode*>& nodes) {
    DestroyScene();
    m_nodesByHandle.clear();
    m_root = root;
    for (INode* node : nodes) {
        const ULONG handle = node->GetHandle();
        // The first node with a handle keeps it; a zero or repeated one is replaced. With handles
        // 5, 5, 6 and the counter at 1, the first reserves 5, the second receives 6, and the
        // third, now clashing, receives 7.
        if (handle == 0 || m_nodesByHandle.count(handle)) node->SetHandle(AllocateNodeHandle());
        ReserveNodeHandle(node->GetHandle());
        RegisterNode(node);
    }
    SetSceneModified(false);
}

// Runs the same steps as ResetScene with its own pair of notifications, but does not make the
// panel forget its place.
void Interface::NewScene() {
    if (m_panel) m_panel->EditObject(nullptr);  // no rollout outlives its object
    BroadcastNotification(NOTIFY_SYSTEM_PRE_NEW);
    DestroyScene();
    m_time = 0;
    m_curFilePath.clear();
    SetSceneModified(false);
    GetRootNode();
    BroadcastNotification(NOTIFY_SYSTEM_POST_NEW);
}

// --- settings ------------------------------------------------------------------------

const char* Interface::GetDir(int which) {
    auto it = m_dirs.find(which);
    // Only the plug-in configuration folder has a default. It is stored on first request, so later
    // changes to the environment have no effect, and a path given to SetDir beforehand wins.
    if (it == m_dirs.end() && which == APP_PLUGCFG_DIR) it = m_dirs.emplace(which, DefaultPlugCfgDir()).first;
    return it == m_dirs.end() ? "" : it->second.c_str();
}

void Interface::SetDir(int which, const std::string& path) { m_dirs[which] = path; }

// Server mode keeps the host quiet even after SetQuietMode(FALSE).
BOOL Interface::GetQuietMode() const { return IsHostQuietMode() || m_serverMode; }

void Interface::SetQuietMode(BOOL quiet) { SetHostQuietMode(quiet != 0); }

HostLog* Interface::Log() { return &GetHostLog(); }

void Interface::PushPrompt(const char* text) { ShowTempStatus(text ? text : "", 0); }

void Interface::DisplayTempPrompt(const char* text, int durationMs) { ShowTempStatus(text ? text : "", durationMs); }

void Interface::FlushUndoBuffer() { theHold.ClearHistory(); }

void Interface::RegisterDeleteUser(EventUser* user) {
    if (user && std::find(m_deleteUsers.begin(), m_deleteUsers.end(), user) == m_deleteUsers.end())
        m_deleteUsers.push_back(user);
}

void Interface::UnRegisterDeleteUser(EventUser* user) {
    m_deleteUsers.erase(std::remove(m_deleteUsers.begin(), m_deleteUsers.end(), user), m_deleteUsers.end());
}

// Works on a copy and checks each user again, as SetTime does, since a notified user may
// unregister itself or others.
void Interface::InvokeDeleteCommand() {
    std::vector<EventUser*> users = m_deleteUsers;
    for (EventUser* u : users)
        if (std::find(m_deleteUsers.begin(), m_deleteUsers.end(), u) != m_deleteUsers.end()) u->Notify();
}

// The caller receives a newly allocated maker and has to release it. The root's name is not among
// those added.
NameMaker* Interface::NewNameMaker(BOOL initFromScene) {
    NameMaker* maker = new NameMaker();
    if (initFromScene)
        for (INode* node : AllNodes()) maker->AddName(std::string(node->GetName()));
    return maker;
}

COLORREF Interface::GetUIColor(int which) const {
    switch (which) {
        case COLOR_SELECTION:
            return RGB(255, 255, 255);
        case COLOR_FREEZE:
            return RGB(136, 136, 136);
        default:
            return ColorMan()->GetColor(which);
    }
}

MacroRecorder* Interface::GetMacroRecorder() { return ::GetMacroRecorder(); }

// An empty function removes the command, after which ExecuteMAXCommand logs a warning for that id
// and returns FALSE.
void Interface::SetHostCommand(int id, std::function<void()> command) {
    if (command)
        m_hostCommands[id] = std::move(command);
    else
        m_hostCommands.erase(id);
}

BOOL Interface::ExecuteMAXCommand(int id) {
    auto it = m_hostCommands.find(id);
    if (it == m_hostCommands.end()) {
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Host Command", "host command %d is not known", id);
        return FALSE;
    }
    std::function<void()> command = it->second;  // the command may replace itself
    command();
    return TRUE;
}

BaseInterface* Interface::GetCOREInterfaceByID(Interface_ID id) {
    auto it = m_coreInterfaces.find(id);
    return it == m_coreInterfaces.end() ? nullptr : it->second;
}

// The map keeps the bare pointer and deletes nothing on replacement or removal, so the interface
// object must live as long as it is registered.
void Interface::RegisterCOREInterface(Interface_ID id, BaseInterface* fpi) { m_coreInterfaces[id] = fpi; }

void Interface::UnRegisterCOREInterface(Interface_ID id) { m_coreInterfaces.erase(id); }

// --- rendering and windows ---------------------------------------------------------------

void Interface::RenderFrame(TimeValue t, const std::function<void()>& work) {
    BroadcastNotification(NOTIFY_PRE_RENDER, &t);
    std::vector<INode*> nodes = AllNodes();
    for (INode* node : nodes)
        if (Object* obj = node->GetObjectRef()) obj->RenderBegin(t, 0);
    if (work) work();
    // The nodes are gathered afresh because the work may have deleted some; pointers from the
    // first list could be dangling by now.
    for (INode* node : AllNodes())
        if (Object* obj = node->GetObjectRef()) obj->RenderEnd(t);
    BroadcastNotification(NOTIFY_POST_RENDER, &t);
}

HWND Interface::GetMAXHWnd() const { return ui::HostMainWindow(); }

HWND Interface::OpenCommandPanel(bool withNodeList, const POINT* where) {
    return GetCommandPanel()->Open(withNodeList, where);
}

void Interface::CloseCommandPanel() {
    if (m_panel) m_panel->Close();
}

CommandPanel* Interface::GetCommandPanel() {
    if (!m_panel) m_panel = std::make_unique<CommandPanel>(this);
    return m_panel.get();
}

void Interface::EditObject(INode* node) {
    // Clearing the edited object needs no panel, so none is created just for that.
    if (!node && !m_panel) return;
    GetCommandPanel()->EditObject(node);
}

INode* Interface::GetEditedNode() const { return m_panel ? m_panel->EditedNode() : nullptr; }

BOOL Interface::ProgressStart(const std::string& title, bool cancelable) {
    return ui::ProgressStart(GetMAXHWnd(), title, cancelable);
}

BOOL Interface::ProgressUpdate(int percent, const std::string& text) { return ui::ProgressUpdate(percent, text); }

BOOL Interface::GetCancel() const { return ui::ProgressCancelled(); }

void Interface::SetCancel(bool cancel) { ui::SetProgressCancelled(cancel); }

void Interface::ProgressEnd() { ui::ProgressEnd(); }

void Interface::RegisterDlgWnd(HWND hWnd) {
    if (hWnd && !IsDlgWndRegistered(hWnd)) m_dlgWnds.push_back(hWnd);
}

int Interface::UnRegisterDlgWnd(HWND hWnd) {
    auto it = std::find(m_dlgWnds.begin(), m_dlgWnds.end(), hWnd);
    if (it == m_dlgWnds.end()) return FALSE;
    m_dlgWnds.erase(it);
    return TRUE;
}

bool Interface::IsDlgWndRegistered(HWND hWnd) const {
    return std::find(m_dlgWnds.begin(), m_dlgWnds.end(), hWnd) != m_dlgWnds.end();
}

HFONT Interface::GetAppHFont() const { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void SendNodeHandlesChanged(ReferenceMaker* obj, IMergeManager* manager) {
    if (!obj) return;
    struct Proc : SaveEnumProc {
        std::vector<ReferenceMaker*> found;
        void proc(ReferenceMaker* m) override { found.push_back(m); }
        int terminate(ReferenceMaker*) override { return 0; }
    } proc;
    obj->SaveEnum(proc);
    // Notifying starts only after the enumeration is complete, so a receiver that changes its
    // references cannot disturb the walk. The manager pointer travels in the part ID, and a
    // receiver must cast it back.
    for (ReferenceMaker* m : proc.found) {
        PartID part = reinterpret_cast<PartID>(manager);
        m->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_NODE_HANDLE_CHANGED);
    }
}

// --- selection ----------------------------------------------------------------------------

namespace {
// The selection holds handles rather than pointers, so deleting a node needs no clean-up here: its
// handle simply stops resolving and the readers below skip it.
std::vector<ULONG>& Selection() {
    static std::vector<ULONG> handles;
    return handles;
}
}  // namespace

void Interface::SelectNode(INode* node, BOOL clearSelection) {
    if (clearSelection) Selection().clear();
    if (node && std::find(Selection().begin(), Selection().end(), node->GetHandle()) == Selection().end())
        Selection().push_back(node->GetHandle());
}

void Interface::ClearSelection() { Selection().clear(); }

int Interface::GetSelNodeCount() {
    int n = 0;
    for (ULONG h : Selection())
        if (GetINodeByHandle(h)) ++n;
    return n;
}

// The index counts only handles that still resolve, matching GetSelNodeCount. With 4, 7 and 9
// selected and 7 deleted, index 1 gives node 9; an index out of range gives null.
INode* Interface::GetSelNode(int i) {
    int n = 0;
    for (ULONG h : Selection())
        if (INode* node = GetINodeByHandle(h)) {
            if (n == i) return node;
            ++n;
        }
    return nullptr;
}

// --- select by name -------------------------------------------------------------------------

BOOL Interface::IsNodeHiddenInScene(INode* node) const {
    return node && node->IsHidden(m_hideByCategory) ? TRUE : FALSE;
}

BOOL Interface::DoHitByNameDialog(HitByNameDlgCallback* callback) {
    if (!callback) return FALSE;
    HitByNameRequest request;
    request.title = callback->dialogTitle() ? callback->dialogTitle() : "";
    request.buttonText = callback->buttonText() ? callback->buttonText() : "";
    request.singleSelect = callback->singleSelect() != 0;
    const bool showHiddenFrozen = callback->showHiddenAndFrozen() != 0;
    const bool useFilter = callback->useFilter() != 0;
    // The callback's filter runs last, so it is asked only about nodes that are exposed and,
    // unless the callback wants them, neither hidden nor frozen.
    for (INode* node : AllNodes()) {
        if (!node->IsExposedToDialog()) continue;
        if (!showHiddenFrozen && (IsNodeHiddenInScene(node) || node->IsFrozen())) continue;
        if (useFilter && !callback->filter(node)) continue;
        request.offered.push_back(node);
    }
    std::vector<INode*> chosen;
    // An installed responder takes precedence over the real dialog, even where windows are
    // available.
    if (!m_hitByName && ui::RealModalWindowsAvailable()) {
        // The window layer's list dialog, offering the same nodes in the same order.
        std::vector<std::string> names;
        for (INode* node : request.offered) names.push_back(node->GetName() ? node->GetName() : "");
        std::optional<std::vector<int>> picked =
            ui::RunSelectByNameDialog(GetMAXHWnd(), request.title, request.buttonText, request.singleSelect, names);
        // No value means the dialog was cancelled: neither the callback nor the selection is
        // touched. An empty list counts as an answer and goes on, so proc may receive an empty
        // table.
        if (!picked) return FALSE;
        for (int i : *picked) chosen.push_back(request.offered[size_t(i)]);
    } else if (!m_hitByName) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Select By Name",
                              "the select-by-name dialog was opened with no responder installed");
        HOST_ASSERT_FAILED();
        return FALSE;
    } else if (!m_hitByName(request, chosen)) {
        return FALSE;
    }
    // Only offered nodes can be chosen, and one at most in single selection.
    INodeTab tab;
    for (INode* node : chosen) {
        if (std::find(request.offered.begin(), request.offered.end(), node) == request.offered.end()) continue;
        tab.Append(1, &node);
        // Stops after the first accepted node, not the first returned one: if a responder returns
        // X, A, B and X was not offered, A is taken.
        if (request.singleSelect) break;
    }
    if (callback->useProc()) {
        callback->proc(tab);
    } else {
        // Without a proc the picked nodes replace the scene selection, so accepting an empty
        // choice clears it.
        ClearSelection();
        for (int i = 0; i < tab.Count(); ++i) SelectNode(tab[i], FALSE);
    }
    return TRUE;
}
