// Small services of the core interface that stand on their own: broadcast
// notifications, the action manager with its contexts and tables, the name
// maker, the macro recorder and the colour manager. Each keeps plain records
// that tests can read; none of them knows about nodes or windows.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Matrix3.h"
#include "host/ui/WinDefs.h"

class ReferenceTarget;

// --- broadcast notifications ---------------------------------------------------

// Codes broadcast by the host's own operations. The pre-codes are sent before
// the operation changes anything.
constexpr int NOTIFY_SYSTEM_PRE_RESET = 5;
constexpr int NOTIFY_SYSTEM_POST_RESET = 6;
constexpr int NOTIFY_SYSTEM_PRE_NEW = 7;
constexpr int NOTIFY_SYSTEM_POST_NEW = 8;
constexpr int NOTIFY_FILE_PRE_OPEN = 9;
constexpr int NOTIFY_FILE_POST_OPEN = 10;
constexpr int NOTIFY_FILE_PRE_SAVE = 11;
constexpr int NOTIFY_FILE_POST_SAVE = 12;
constexpr int NOTIFY_PRE_RENDER = 20;
constexpr int NOTIFY_POST_RENDER = 21;
constexpr int NOTIFY_TIME_CHANGED = 0x100;  // this host's own: the current time moved
// A node is about to be deleted (callParam: the INode*), while it and its
// object still exist: sent for every node a deletion takes, the scene's reset
// included, whatever references its object has or lacks.
constexpr int NOTIFY_SCENE_PRE_DELETED_NODE = 0x46;
// The host is about to end: sent once, before the static objects of any loaded
// module end, so that what a module holds of other modules' objects can be
// let go while their classes still exist.
constexpr int NOTIFY_SYSTEM_SHUTDOWN = 0x101;

struct NotifyInfo {
    int intcode = 0;
    void* callParam = nullptr;
};
typedef void (*NOTIFYPROC)(void* param, NotifyInfo* info);

// Registers proc for a code; the same (proc, param, code) registers once.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
// Unregisters proc with param from every code.
int UnRegisterNotification(NOTIFYPROC proc, void* param);
// Calls every registration of the code in registration order. A callback may
// unregister itself or others during the broadcast; those not yet called then
// are skipped.
void BroadcastNotification(int code, void* callParam = nullptr);
int NotificationRegistrationCount(int code);

// Broadcasts NOTIFY_SYSTEM_SHUTDOWN the first time it is called; later calls
// do nothing. zavahost calls it before it leaves main.
void SendShutdownNotification();
bool ShutdownNotificationSent();
// Makes a process that ends through exit() send the shutdown notification
// before the static objects of the modules loaded so far end. The module
// loader calls it after every module it loads.
void SendShutdownNotificationAtExit();

// --- action manager --------------------------------------------------------------

typedef DWORD ActionTableId;
typedef DWORD ActionContextId;

// One command of a table: its id and the string-table ids of its texts.
struct ActionDescription {
    int mCmdID = 0;
    int mDescriptionResourceID = 0;
    int mShortNameResourceID = 0;
    int mCategoryResourceID = 0;
};

class ActionCallback {
public:
    virtual ~ActionCallback() = default;
    // Carries out command id; answers TRUE when it handled it.
    virtual BOOL ExecuteAction(int id) = 0;
};

// A keyboard shortcut of an action: a virtual key with modifier bits.
struct ActionShortcut {
    int key = 0;
    int modifiers = 0;  // 1 shift, 2 control, 4 alt
    bool operator<(const ActionShortcut& o) const { return key != o.key ? key < o.key : modifiers < o.modifiers; }
};

class ActionTable {
public:
    // accelResourceId names the module's accelerator table that gives the
    // default shortcuts; the user interface layer fills them with SetShortcut.
    ActionTable(ActionTableId id, ActionContextId contextId, const std::string& name, int accelResourceId, int numIds,
                const ActionDescription* ops, HINSTANCE hInst);
    virtual ~ActionTable() = default;

    ActionTableId GetId() const { return m_id; }
    ActionContextId GetContextId() const { return m_contextId; }
    const std::string& GetName() const { return m_name; }
    int GetAccelResourceId() const { return m_accelResourceId; }
    HINSTANCE GetHInstance() const { return m_hInst; }
    int Count() const { return static_cast<int>(m_actions.size()); }
    const ActionDescription& operator[](int i) const { return m_actions[static_cast<size_t>(i)]; }
    // The description of a command id, or null.
    const ActionDescription* GetAction(int cmdId) const;
    // The texts the action manager shows for a command (its description,
    // short name and category), read from the table's module string table by
    // the ids of its description. FALSE with an empty text for a command the
    // table does not have or a string the module lacks.
    virtual BOOL GetDescriptionText(int cmdId, TSTR& text);
    virtual BOOL GetButtonText(int cmdId, TSTR& text);
    virtual BOOL GetCategoryText(int cmdId, TSTR& text);

    void SetShortcut(int cmdId, ActionShortcut key);
    // The command bound to the shortcut, or 0.
    int CommandForShortcut(ActionShortcut key) const;

private:
    ActionTableId m_id;
    ActionContextId m_contextId;
    std::string m_name;
    int m_accelResourceId;
    HINSTANCE m_hInst;
    std::vector<ActionDescription> m_actions;
    std::map<ActionShortcut, int> m_shortcuts;
};

class IActionManager {
public:
    // A context groups tables; registering the same id twice keeps the first.
    BOOL RegisterActionContext(ActionContextId id, const char* name);
    BOOL ActionContextRegistered(ActionContextId id) const;
    const char* GetActionContextName(ActionContextId id) const;
    // The manager keeps the table (it is not deleted here); a second table with
    // the same id is refused.
    BOOL RegisterActionTable(ActionTable* table);
    // Forgets a registered table (and its activation); the caller keeps it.
    BOOL UnregisterActionTable(ActionTable* table);
    ActionTable* FindTable(ActionTableId id) const;
    int NumActionTables() const { return static_cast<int>(m_tables.size()); }

    // While a table is active its shortcuts and commands go to the callback.
    BOOL ActivateActionTable(ActionCallback* callback, ActionTableId id);
    BOOL DeactivateActionTable(ActionCallback* callback, ActionTableId id);
    ActionCallback* GetActiveCallback(ActionTableId id) const;
    // Runs a command of a table through its active callback; FALSE when the
    // table is not active, unknown, or the callback did not handle it.
    BOOL ExecuteAction(ActionTableId id, int cmdId);
    // A key press: the first active table binding the shortcut runs it.
    BOOL ExecuteShortcut(ActionShortcut key);

    void Clear();

private:
    std::map<ActionContextId, std::string> m_contexts;
    std::vector<ActionTable*> m_tables;
    std::vector<std::pair<ActionTableId, ActionCallback*>> m_active;
};

// --- name maker -------------------------------------------------------------------

// Makes names unique among those it was given: a taken name gets the smallest
// free three-digit suffix ("Group" -> "Group001"), after any digits it already
// ended with were removed. A name not yet taken stays as it is.
class NameMaker {
public:
    virtual ~NameMaker() = default;
    void AddName(const std::string& name) { m_names.insert(name); }
    void AddName(const TSTR& name) { m_names.insert(std::string(name.data())); }
    bool NameExists(const std::string& name) const { return m_names.count(name) != 0; }
    // Makes name unique and records it.
    void MakeUniqueName(std::string& name);
    void MakeUniqueName(TSTR& name);

private:
    std::set<std::string> m_names;
};

// --- macro recorder ---------------------------------------------------------------

// Type codes of SetProperty values.
constexpr int mr_float = 1;
constexpr int mr_bool = 3;
constexpr int mr_matrix3 = 12;

// A value of a recorded property; the type code says which field is meant.
struct MacroValue {
    float f = 0.0f;
    bool b = false;
    Matrix3 m;
    static MacroValue Float(float v) {
        MacroValue value;
        value.f = v;
        return value;
    }
    static MacroValue Bool(bool v) {
        MacroValue value;
        value.b = v;
        return value;
    }
    static MacroValue Matrix(const Matrix3& v) {
        MacroValue value;
        value.m = v;
        return value;
    }
};

// The script text of a value: a float with a decimal point ("10.0", "0.01"),
// "true" or "false", a matrix as its four rows
// ("(matrix3 [1.0,0.0,0.0] [0.0,1.0,0.0] [0.0,0.0,1.0] [10.0,20.0,0.0])");
// empty for another type code.
std::string MacroValueText(int typeCode, const MacroValue& value);
// The script name of a scene object: "$" and the name of the node that holds
// it, quoted ("$'Data Icon 001'") when the name is not one plain word; empty
// when no node holds it.
std::string MacroTargetName(ReferenceTarget* target);

// The script recorder. Property assignments "target.property = value" wait
// as a pending recording until EmitScript writes them, in the order they
// were first set, or Cancel drops them; setting a property that is pending
// for the same target replaces its value in place. Headless it records every
// emitted line; tests read them.
class MacroRecorder {
public:
    BOOL Enabled() const { return m_enabled && m_suspend == 0; }
    void Enable() { m_enabled = true; }
    void Disable() { m_enabled = false; }
    void Suspend() { ++m_suspend; }
    void Resume() {
        if (m_suspend > 0) --m_suspend;
    }
    // Adds (or replaces) a pending assignment. Nothing is recorded while the
    // recorder is suspended or disabled, for a target no node holds or for a
    // type code it does not write.
    void SetProperty(ReferenceTarget* target, const char* property, int typeCode, const MacroValue& value);
    int NumPending() const { return static_cast<int>(m_pending.size()); }
    // Drops every pending assignment.
    void Cancel() { m_pending.clear(); }
    // Writes the pending assignments to the script, in order, and forgets them.
    void EmitScript();
    // Writes one line of script text.
    void ScriptString(const char* text);
    const std::vector<std::string>& Lines() const { return m_lines; }
    void ClearLines() { m_lines.clear(); }

private:
    struct Pending {
        std::string target, property, value;
    };
    bool m_enabled = true;
    int m_suspend = 0;
    std::vector<Pending> m_pending;
    std::vector<std::string> m_lines;
};

MacroRecorder* GetMacroRecorder();

// --- colour manager ---------------------------------------------------------------

// Colours of the user interface by id. The values are this host's fixed choice;
// tests read them from here rather than repeating them.
constexpr int COLOR_BACKGROUND_ID = 15;     // button face / window background
constexpr int COLOR_TOOLBAR_HIGHLIGHT = 4;  // toolbar button highlight
constexpr int COLOR_CHECK_BUTTON_HIGHLIGHT = 38;
constexpr int COLOR_DISPLAY_DATA_TEXT = 0x035350E4;
constexpr int COLOR_SELECTION = 0;  // GetUIColor
constexpr int COLOR_FREEZE = 2;     // GetUIColor
constexpr int COLOR_VIEWPORT_BACKGROUND = 0x7A560001;  // behind a viewport picture
constexpr int COLOR_VIEWPORT_GRID = 0x7A560002;        // the viewport's ground grid

class IColorManager {
public:
    // The colour held under id; mid grey for an id without one.
    COLORREF GetColor(int id) const;
    void SetColor(int id, COLORREF color);
    // A solid brush of the colour held under id, made once and owned by the
    // manager (a changed colour gets a new brush).
    HBRUSH GetBrush(int id);

private:
    std::map<int, COLORREF> m_overrides;
    std::map<int, std::pair<COLORREF, HBRUSH>> m_brushes;
};

IColorManager* ColorMan();
