// The core interface: the host application as plug-ins reach it through
// GetCOREInterface(). It owns the scene (root node, node lookup by handle and
// by name), scene time (current time, ticks per frame, frame rate, animation
// range, time-change callbacks), the host's settings and directories, and the
// services plug-ins call (log and status line, notifications, action manager,
// select-by-name dialog, name maker, macro recorder, colour manager,
// delete-command users, accelerators). There is one instance, created on
// first use; tests reset it with ResetScene().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/Base.h"
#include "host/object/SceneEdits.h"
#include "host/scene/HostServices.h"
#include "host/ui/WinDefs.h"

class INode;
class Object;
class ReferenceTarget;
class BaseInterface;
class CommandPanel;
typedef Tab<INode*> INodeTab;

class ReferenceMaker;

// Maps the handles nodes had in a merged file to the handles they got in the
// scene. Sent as the part of REFMSG_NODE_HANDLE_CHANGED (no target).
class IMergeManager {
public:
    virtual ~IMergeManager() = default;
    // The new handle of a merged node; the old handle itself when it was not remapped.
    virtual ULONG GetNewHandle(ULONG oldHandle) = 0;
};

class MergeHandleMap : public IMergeManager {
public:
    void Add(ULONG oldHandle, ULONG newHandle) { m_map[oldHandle] = newHandle; }
    ULONG GetNewHandle(ULONG oldHandle) override {
        auto it = m_map.find(oldHandle);
        return it == m_map.end() ? oldHandle : it->second;
    }

private:
    std::map<ULONG, ULONG> m_map;
};

// Tells obj and everything it references (each once) that node handles were
// remapped: NotifyRefChanged with no target, REFMSG_NODE_HANDLE_CHANGED and
// the merge manager as part. The host has no merge of its own; this is how a
// merge would announce itself.
void SendNodeHandlesChanged(ReferenceMaker* obj, IMergeManager* manager);

class TimeChangeCallback {
public:
    virtual ~TimeChangeCallback() = default;
    virtual void TimeChanged(TimeValue t) = 0;
};

// Users of the host's Delete command (a window that deletes its own selection).
class EventUser {
public:
    virtual ~EventUser() = default;
    virtual void Notify() = 0;
};

// What the select-by-name dialog asks of its caller.
class HitByNameDlgCallback {
public:
    virtual ~HitByNameDlgCallback() = default;
    virtual const char* dialogTitle() { return ""; }
    virtual const char* buttonText() { return ""; }
    virtual BOOL singleSelect() { return FALSE; }
    virtual BOOL useFilter() { return TRUE; }
    virtual int filter(INode* node) {
        (void)node;
        return TRUE;
    }
    virtual BOOL useProc() { return TRUE; }
    virtual void proc(INodeTab& nodeTab) { (void)nodeTab; }
    virtual BOOL doCustomHilite() { return FALSE; }
    virtual BOOL doHilite(INode* node) {
        (void)node;
        return FALSE;
    }
    virtual BOOL showHiddenAndFrozen() { return FALSE; }
};

// What the dialog shows, handed to the responder that stands in for the user.
struct HitByNameRequest {
    std::string title;
    std::string buttonText;
    bool singleSelect = false;
    std::vector<INode*> offered;  // the nodes listed, in depth-first scene order
};
// Chooses nodes among request.offered (into chosen); answers false for Cancel.
using HitByNameResponder = std::function<bool(const HitByNameRequest& request, std::vector<INode*>& chosen)>;

// Host directories by kind.
constexpr int APP_IMAGE_DIR = 7;
constexpr int APP_PLUGCFG_DIR = 9;
constexpr int APP_MAXROOT_DIR = 20;

// Hide-by-category flags: a node whose object falls in a hidden category is
// treated as hidden (INode::IsHidden with these flags, the select-by-name
// dialog). Geometry means geometric objects that are not particle systems.
constexpr DWORD HIDE_OBJECTS = 0x01;
constexpr DWORD HIDE_HELPERS = 0x10;
constexpr DWORD HIDE_PARTICLES = 0x80;

// Counts of the expensive host calls, so that tests can check that a value
// is fetched once.
struct SceneCallCounters {
    long nodeTM = 0;          // INode::GetNodeTM
    long objectTM = 0;        // INode::GetObjectTM (and its variants)
    long evalWorldState = 0;  // INode::EvalWorldState / Object::Eval through a node
    long convertToType = 0;   // Object::ConvertToType
    long loadMapFiles = 0;    // Texmap::LoadMapFiles
    void Reset() { *this = SceneCallCounters(); }
};
SceneCallCounters& GetSceneCallCounters();

class Interface {
public:
    Interface();
    virtual ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // --- time -----------------------------------------------------------------
    TimeValue GetTime() const { return m_time; }
    // Moves the current time; with notify, time-change callbacks and the
    // NOTIFY_TIME_CHANGED broadcast run when the time actually changed.
    void SetTime(TimeValue t, BOOL notify = TRUE);
    int GetTicksPerFrame() const { return m_ticksPerFrame; }
    // Setting the frame rate keeps TIME_TICKSPERSEC fixed: ticks per frame
    // follow (4800 / rate); SetTicksPerFrame sets both the other way round.
    int GetFrameRate() const { return m_frameRate; }
    void SetFrameRate(int rate);
    void SetTicksPerFrame(int ticks);
    Interval GetAnimRange() const { return m_animRange; }
    void SetAnimRange(Interval range) { m_animRange = range; }
    BOOL IsAnimPlaying() const { return m_animPlaying; }
    void SetAnimPlaying(bool playing) { m_animPlaying = playing; }
    BOOL GetRealTimePlayback() const { return m_realTime; }
    void SetRealTimePlayback(bool realTime) { m_realTime = realTime; }
    void RegisterTimeChangeCallback(TimeChangeCallback* cb);
    void UnRegisterTimeChangeCallback(TimeChangeCallback* cb);
    int NumTimeChangeCallbacks() const { return static_cast<int>(m_timeCallbacks.size()); }

    // Time and units as text, in this host's fixed display formats: frames
    // (up to three decimals for a fraction of a frame), generic units with
    // the spinner precision.
    std::string TimeToString(TimeValue t) const;
    std::string FormatUniverseValue(float value) const;
    int GetSpinnerPrecision() const { return m_spinnerPrecision; }
    void SetSpinnerPrecision(int digits) { m_spinnerPrecision = digits; }

    // --- animate mode (forwarded to the controllers' switch) -------------------
    BOOL IsAnimateOn() const;
    void SetAnimateButtonState(BOOL on);

    // --- scene ------------------------------------------------------------------
    INode* GetRootNode();
    INode* GetINodeByHandle(ULONG handle);
    INode* GetINodeByName(const char* name);
    // A new node under the root (or under parent) referencing obj.
    INode* CreateObjectNode(Object* obj, const char* name = nullptr, INode* parent = nullptr);
    // Deletes the node and its descendants from the scene.
    void DeleteNode(INode* node, bool keepChildren = false);
    // Every node below the root, depth first, children in order.
    std::vector<INode*> AllNodes();
    // Reset and new scene: broadcast their pre-code, drop every node, put the
    // time back to 0 and broadcast their post-code. The undo stack is left as
    // it is and nothing is held while the scene is torn down.
    void ResetScene();
    void NewScene();
    // Modified: a node made or deleted, or any parameter, table or
    // controller edit since the scene was last clean (saved, loaded, reset).
    BOOL IsSceneModified() const { return m_modified || SceneEditCount() != m_editsWhenClean; }
    void SetSceneModified(bool modified) {
        m_modified = modified;
        if (!modified) m_editsWhenClean = SceneEditCount();
    }

    // Replaces the scene with a loaded tree (root first, then every node of
    // it). Nodes keep their handles; a handle met twice gets a new one.
    void InstallScene(INode* root, const std::vector<INode*>& nodes);

    // Node handles: unique, never reused while the interface lives.
    ULONG AllocateNodeHandle();
    void ReserveNodeHandle(ULONG handle);  // a loaded node keeps its handle
    void RegisterNode(INode* node);
    void UnRegisterNode(INode* node);

    // --- settings and directories ----------------------------------------------
    const char* GetDir(int which);
    void SetDir(int which, const std::string& path);
    BOOL GetQuietMode() const;
    void SetQuietMode(BOOL quiet);
    BOOL IsNetServer() const { return m_serverMode; }
    void SetNetServer(bool server) { m_serverMode = server; }
    DWORD GetHideByCategoryFlags() const { return m_hideByCategory; }
    void SetHideByCategoryFlags(DWORD flags) { m_hideByCategory = flags; }
    // Whether the node is hidden by itself or by the category of its object.
    BOOL IsNodeHiddenInScene(INode* node) const;

    // --- log and status line ------------------------------------------------------
    HostLog* Log();
    void PushPrompt(const char* text);
    // Shows text on the status line for durationMs (recorded headless).
    void DisplayTempPrompt(const char* text, int durationMs = 1000);
    void FlushUndoBuffer();

    // --- rendering --------------------------------------------------------------------
    // Renders frame t: broadcasts NOTIFY_PRE_RENDER, tells every node's object
    // (RenderBegin), runs `work`, then RenderEnd and NOTIFY_POST_RENDER.
    void RenderFrame(TimeValue t, const std::function<void()>& work = nullptr);

    // --- windows and fonts ---------------------------------------------------------------
    // Owner of modal dialogs and message boxes.
    HWND GetMAXHWnd() const;
    // Modeless tool windows registered with the main window while they live.
    void RegisterDlgWnd(HWND hWnd);
    int UnRegisterDlgWnd(HWND hWnd);
    bool IsDlgWndRegistered(HWND hWnd) const;
    // The application and user-interface fonts (stock fonts of the window layer).
    HFONT GetAppHFont() const;
    HFONT GetUIFont() const { return GetAppHFont(); }

    // --- command panel (host/scene/CommandPanel.h) ----------------------------------
    // Shows the command panel (with the scene's action nodes above the
    // rollouts when asked), at a screen point or at the monitor's right edge.
    HWND OpenCommandPanel(bool withNodeList = false, const POINT* where = nullptr);
    // Ends the editing and closes the panel.
    void CloseCommandPanel();
    // The panel (made on first use, closed until opened).
    CommandPanel* GetCommandPanel();
    // Ends the editing of the object being edited (EndEditParams with the
    // next object), then begins node's object's (BeginEditParams with the
    // previous one), in the command panel. Null only ends.
    void EditObject(INode* node);
    INode* GetEditedNode() const;

    // --- the scene file --------------------------------------------------------------
    // The path of the scene file last loaded or saved; empty after reset or new.
    const std::string& GetCurFilePath() const { return m_curFilePath; }
    void SetCurFilePath(const std::string& path) { m_curFilePath = path; }

    // --- progress (the window of host/ui/Progress.h, owned by the main window) ----------
    // A second start while one runs answers FALSE and changes nothing.
    BOOL ProgressStart(const std::string& title, bool cancelable);
    // Moves the bar and shows text (kept when empty); FALSE once the user cancelled.
    BOOL ProgressUpdate(int percent, const std::string& text = std::string());
    BOOL GetCancel() const;
    void SetCancel(bool cancel);
    void ProgressEnd();

    // --- accelerators, delete users ------------------------------------------------
    void DisableAccelerators() { m_accelerators = false; }
    void EnableAccelerators() { m_accelerators = true; }
    BOOL GetAcceleratorsEnabled() const { return m_accelerators; }
    void RegisterDeleteUser(EventUser* user);
    void UnRegisterDeleteUser(EventUser* user);
    int NumDeleteUsers() const { return static_cast<int>(m_deleteUsers.size()); }
    // The user invoked Delete: every registered user hears of it.
    void InvokeDeleteCommand();

    // --- services ----------------------------------------------------------------------
    IActionManager* GetActionManager() { return &m_actions; }
    NameMaker* NewNameMaker(BOOL initFromScene = TRUE);
    IColorManager* GetColorManager() { return ColorMan(); }
    COLORREF GetUIColor(int which) const;
    MacroRecorder* GetMacroRecorder();
    // Host commands by number. A plug-in (or the host itself) gives a number
    // its effect with SetHostCommand (an empty function removes it);
    // ExecuteMAXCommand runs it and answers TRUE, or logs the unknown number
    // and answers FALSE. Commands run on the calling thread: a worker hands
    // its call to RunWhenParticleFlowNotificationResumes instead.
    void SetHostCommand(int id, std::function<void()> command);
    BOOL ExecuteMAXCommand(int id);

    // The select-by-name dialog. Lists the scene's nodes (not the root) that
    // are exposed to it, leaving out hidden and frozen ones unless the
    // callback shows them and those its filter refuses; the responder answers
    // for the user. With useProc the chosen nodes go to proc, otherwise they
    // become the selection. FALSE on Cancel and when no responder is set (an
    // assertion: a test forgot to install one).
    BOOL DoHitByNameDialog(HitByNameDlgCallback* callback);
    void SetHitByNameResponder(HitByNameResponder responder) { m_hitByName = std::move(responder); }

    // Additional core interfaces found by id.
    BaseInterface* GetCOREInterfaceByID(Interface_ID id);
    void RegisterCOREInterface(Interface_ID id, BaseInterface* fpi);
    void UnRegisterCOREInterface(Interface_ID id);

    // Selection.
    void SelectNode(INode* node, BOOL clearSelection = TRUE);
    void ClearSelection();
    int GetSelNodeCount();
    INode* GetSelNode(int i);

private:
    void DestroyScene();

    TimeValue m_time = 0;
    int m_ticksPerFrame = 160;
    int m_frameRate = 30;
    Interval m_animRange{0, 100 * 160};
    bool m_animPlaying = false;
    bool m_realTime = true;
    int m_spinnerPrecision = 3;
    std::vector<TimeChangeCallback*> m_timeCallbacks;

    INode* m_root = nullptr;
    ULONG m_nextHandle = 1;
    std::map<ULONG, INode*> m_nodesByHandle;
    bool m_modified = false;
    // Set while DestroyScene deletes every node: nothing outside is left to unwire.
    bool m_destroyingScene = false;
    std::uint64_t m_editsWhenClean = SceneEditCount();

    std::map<int, std::string> m_dirs;
    bool m_serverMode = false;
    DWORD m_hideByCategory = 0;
    bool m_accelerators = true;
    std::vector<EventUser*> m_deleteUsers;
    std::vector<HWND> m_dlgWnds;
    IActionManager m_actions;
    HitByNameResponder m_hitByName;
    std::map<Interface_ID, BaseInterface*> m_coreInterfaces;
    std::map<int, std::function<void()>> m_hostCommands;
    std::unique_ptr<CommandPanel> m_panel;
    std::string m_curFilePath;
};

// The interface through which objects are edited and created; the same object.
class IObjParam : public Interface {};
class IObjCreate : public IObjParam {};

Interface* GetCOREInterface();
// What parameter maps show for a target: a node's name, else its class name
// ("None" for null). Installed as the maps' name function with the scene.
std::string SceneObjectName(ReferenceTarget* target);
// The additional core interface registered under id, or null.
BaseInterface* GetCOREInterface(Interface_ID id);
