// Notifications, action manager, name maker, macro recorder and colour
// manager of the core interface. The notification list is walked by index
// over a snapshot so that callbacks may (un)register during a broadcast.
#include "host/scene/HostServices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "host/base/Resources.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

// --- notifications -------------------------------------------------------------

namespace {

// One callback together with the pair of param and code that it was registered under. The three
// values form its identity: registering and unregistering compare all of them, so one proc may
// stand in the list several times with different params or codes.
struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;
    bool live;
};

// The lists outlive every static object: the shutdown notification is sent
// from an at-exit handler, after statics made later than it have ended.
std::vector<Registration>& Registrations() {
    static auto* list = new std::vector<Registration>;
    return *list;
}

// A registration id per entry, so that a broadcast can tell whether an entry
// of its snapshot is still registered.
std::vector<unsigned long>& RegistrationSerials() {
    // Runs parallel to the registrations: entry i here belongs to entry i there. Each insertion or
    // removal must touch both lists at the same index, or a broadcast would pair a callback with
    // another entry's serial.
    static auto* serials = new std::vector<unsigned long>;
    return *serials;
}

// Grows by one per new entry, so an entry that is removed and registered again gets a new serial
// and does not pass for the old one.
unsigned long g_nextSerial = 1;
bool g_shutdownSent = false;

void SendShutdownAtExit() { SendShutdownNotification(); }

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    if (!proc) return FALSE;
    auto& list = Registrations();
    // A repeated registration answers TRUE but adds nothing and keeps its first place in the
    // calling order. One unregistration therefore undoes any number of identical registrations.
    for (const Registration& r : list)
        if (r.proc == proc && r.param == param && r.code == code) return TRUE;
    list.push_back({proc, param, code, true});
    RegistrationSerials().push_back(g_nextSerial++);
    return TRUE;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    auto& list = Registrations();
    auto& serials = RegistrationSerials();
    // Stops at the first match, since registration admits no duplicates of the same three values.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].proc == proc && list[i].param == param && list[i].code == code) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            serials.erase(serials.begin() + static_cast<std::ptrdiff_t>(i));
            return TRUE;
        }
    return FALSE;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param) {
    auto& list = Registrations();
    auto& serials = RegistrationSerials();
    int removed = 0;
    // The index advances only when nothing was erased: an erase moves the next entry into slot i,
    // and a step here would skip it.
    for (size_t i = 0; i < list.size();) {
        if (list[i].proc == proc && list[i].param == param) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            serials.erase(serials.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        } else {
            ++i;
        }
    }
    return removed > 0 ? TRUE : FALSE;
}

// Copies the matching entries with their serials, then calls each one whose serial is still
// listed. An entry added by a callback is not in the copy and first hears the next broadcast.
void BroadcastNotification(int code, void* callParam) {
    std::vector<std::pair<unsigned long, Registration>> snapshot;
    {
        auto& list = Registrations();
        auto& serials = RegistrationSerials();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].code == code) snapshot.push_back({serials[i], list[i]});
    }
    for (auto& [serial, reg] : snapshot) {
        // Looked up again for each entry, because the callback before it may have changed the
        // list. With A, B and C in the snapshot, A unregistering B leads to calls of A and C only.
        const auto& serials = RegistrationSerials();
        if (std::find(serials.begin(), serials.end(), serial) == serials.end()) continue;
        // Made anew for each callback, so a callback that writes to its info does not alter what
        // the next one receives.
        NotifyInfo info;
        info.intcode = code;
        info.callParam = callParam;
        reg.proc(reg.param, &info);
    }
}

void SendShutdownNotification() {
    if (g_shutdownSent) return;
    // Set before the broadcast, so that a callback that calls this function again returns at once
    // instead of starting a second round.
    g_shutdownSent = true;
    BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
}

bool ShutdownNotificationSent() { return g_shutdownSent; }

void SendShutdownNotificationAtExit() {
    // Handlers run in the reverse order of their registration, and a module's
    // static objects are registered for destruction while it loads: a new
    // registration after every load runs before the statics of every module
    // loaded so far. The sender itself sends once.
    Registrations();
    RegistrationSerials();
    // Each call adds one more handler. The last one added runs first and sends; the earlier ones
    // then find the flag set and do nothing.
    std::atexit(SendShutdownAtExit);
}

int NotificationRegistrationCount(int code) {
    int n = 0;
    for (const Registration& r : Registrations())
        if (r.code == code) ++n;
    return n;
}

// --- action manager ---------------------------------------------------------------

ActionTable::ActionTable(ActionTableId id, ActionContextId contextId, const std::string& name, int accelResourceId,
                         int numIds, const ActionDescription* ops, HINSTANCE hInst)
    : m_id(id), m_contextId(contextId), m_name(name), m_accelResourceId(accelResourceId), m_hInst(hInst) {
    // The descriptions are copied, so the caller's array need not outlive the constructor. A null
    // array or a count of zero or less gives a table without commands.
    if (ops && numIds > 0) m_actions.assign(ops, ops + numIds);
}

// The pointer leads into the table's own list, which is filled only in the constructor, so it
// holds as long as the table does. With a repeated id the first description wins.
const ActionDescription* ActionTable::GetAction(int cmdId) const {
    for (const ActionDescription& d : m_actions)
        if (d.mCmdID == cmdId) return &d;
    return nullptr;
}

namespace {

// Shared by the three text getters, which differ only in the description field that holds the
// string id; the field comes in as a pointer to member. The text is overwritten on failure too, so
// no old text is left in it.
BOOL ModuleText(HINSTANCE module, const ActionDescription* action, int ActionDescription::*field, TSTR& text) {
    const char* found = action ? FindResourceString(module, static_cast<UINT>(action->*field)) : nullptr;
    text = found ? found : "";
    return found ? TRUE : FALSE;
}

}  // namespace

BOOL ActionTable::GetDescriptionText(int cmdId, TSTR& text) {
    return ModuleText(m_hInst, GetAction(cmdId), &ActionDescription::mDescriptionResourceID, text);
}

BOOL ActionTable::GetButtonText(int cmdId, TSTR& text) {
    return ModuleText(m_hInst, GetAction(cmdId), &ActionDescription::mShortNameResourceID, text);
}

BOOL ActionTable::GetCategoryText(int cmdId, TSTR& text) {
    return ModuleText(m_hInst, GetAction(cmdId), &ActionDescription::mCategoryResourceID, text);
}

// A shortcut leads to one command, and setting it again replaces that command. A command may have
// several shortcuts, as nothing removes its earlier ones.
void ActionTable::SetShortcut(int cmdId, ActionShortcut key) { m_shortcuts[key] = cmdId; }

// Since 0 means "not bound", a command whose id is 0 cannot be reached through a shortcut.
int ActionTable::CommandForShortcut(ActionShortcut key) const {
    auto it = m_shortcuts.find(key);
    return it == m_shortcuts.end() ? 0 : it->second;
}

BOOL IActionManager::RegisterActionContext(ActionContextId id, const char* name) {
    if (m_contexts.count(id)) return FALSE;
    m_contexts[id] = name ? name : "";
    return TRUE;
}

BOOL IActionManager::ActionContextRegistered(ActionContextId id) const { return m_contexts.count(id) ? TRUE : FALSE; }

// Null tells an unknown context from one registered without a name, which gives an empty string.
// The pointer leads into the stored string and ends with Clear.
const char* IActionManager::GetActionContextName(ActionContextId id) const {
    auto it = m_contexts.find(id);
    return it == m_contexts.end() ? nullptr : it->second.c_str();
}

BOOL IActionManager::RegisterActionTable(ActionTable* table) {
    // Ids must stay unique, because activation and execution find a table by its id alone.
    if (!table || FindTable(table->GetId())) return FALSE;
    m_tables.push_back(table);
    return TRUE;
}

BOOL IActionManager::UnregisterActionTable(ActionTable* table) {
    auto it = std::find(m_tables.begin(), m_tables.end(), table);
    if (!table || it == m_tables.end()) return FALSE;
    m_tables.erase(it);
    // The activation goes with the table, so a table registered later under the same id does not
    // inherit the old callback. The id is read from the table, which must therefore still exist at
    // this call.
    std::erase_if(m_active, [table](const auto& entry) { return entry.first == table->GetId(); });
    return TRUE;
}

ActionTable* IActionManager::FindTable(ActionTableId id) const {
    for (ActionTable* t : m_tables)
        if (t->GetId() == id) return t;
    return nullptr;
}

// A table has one active callback at a time. Activating it again swaps the callback in place, so
// the table keeps its rank in the order in which ExecuteShortcut asks the tables.
BOOL IActionManager::ActivateActionTable(ActionCallback* callback, ActionTableId id) {
    if (!callback || !FindTable(id)) return FALSE;
    for (auto& entry : m_active)
        if (entry.first == id) {
            entry.second = callback;
            return TRUE;
        }
    m_active.push_back({id, callback});
    return TRUE;
}

BOOL IActionManager::DeactivateActionTable(ActionCallback* callback, ActionTableId id) {
    // A null callback matches whichever one is active. A non-null one must be the active one, so a
    // former owner cannot switch off the callback that replaced its own.
    for (size_t i = 0; i < m_active.size(); ++i)
        if (m_active[i].first == id && (callback == nullptr || m_active[i].second == callback)) {
            m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
            return TRUE;
        }
    return FALSE;
}

ActionCallback* IActionManager::GetActiveCallback(ActionTableId id) const {
    for (const auto& entry : m_active)
        if (entry.first == id) return entry.second;
    return nullptr;
}

BOOL IActionManager::ExecuteAction(ActionTableId id, int cmdId) {
    ActionTable* table = FindTable(id);
    ActionCallback* cb = GetActiveCallback(id);
    // The callback is asked only for commands that the table lists; an id outside the table fails
    // here without reaching it.
    if (!table || !cb || !table->GetAction(cmdId)) return FALSE;
    return cb->ExecuteAction(cmdId) ? TRUE : FALSE;
}

BOOL IActionManager::ExecuteShortcut(ActionShortcut key) {
    for (const auto& entry : std::vector<std::pair<ActionTableId, ActionCallback*>>(m_active)) {
        ActionTable* table = FindTable(entry.first);
        if (!table) continue;
        const int cmd = table->CommandForShortcut(key);
        // The first binding decides. If its callback declines the command, that FALSE is the
        // answer, and later tables with the same shortcut are not tried.
        if (cmd != 0) return ExecuteAction(entry.first, cmd);
    }
    return FALSE;
}

// Drops only the manager's own records: the tables and callbacks are held as plain pointers and
// are not deleted.
void IActionManager::Clear() {
    m_active.clear();
    m_tables.clear();
    m_contexts.clear();
}

// --- name maker -------------------------------------------------------------------

void NameMaker::MakeUniqueName(std::string& name) {
    if (!NameExists(name)) {
        m_names.insert(name);
        return;
    }
    // Trailing digits go first, so that a copy of "Box001" becomes "Box002" and not "Box001001". A
    // name made of digits alone leaves an empty base and becomes a bare number such as "001".
    std::string base = name;
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    // Ends because the set of names is finite. Three digits are the least width, not a limit:
    // after "Box999" comes "Box1000".
    for (int n = 1;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%03d", n);
        std::string candidate = base + suffix;
        if (!NameExists(candidate)) {
            name = candidate;
            m_names.insert(name);
            return;
        }
    }
}

// Works on a std::string copy and writes it back, so both overloads share one numbering and one
// set of names.
void NameMaker::MakeUniqueName(TSTR& name) {
    std::string s(name.data());
    MakeUniqueName(s);
    name = s.c_str();
}

// --- macro recorder ----------------------------------------------------------------

namespace {

// The shortest text that reads back as the float, with a decimal point.
std::string FloatText(float v) {
    if (v == 0.0f) v = 0.0f;  // no "-0.0"
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    std::string s(text, result.ptr);
    // to_chars writes 10 as "10", which gets ".0" here. Text with a point or an exponent, such as
    // "0.01" or "1e+20", stays as it is, and the "n" does the same for "inf" and "nan".
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Decides about the quotes in MacroTargetName: "Box_01" is plain, while "Data Icon" with its space
// and "2nd" with its leading digit are not.
bool PlainWord(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

std::string MacroValueText(int typeCode, const MacroValue& value) {
    switch (typeCode) {
        case mr_float:
            return FloatText(value.f);
        case mr_bool:
            return value.b ? "true" : "false";
        case mr_matrix3: {
            std::string text = "(matrix3";
            // The fourth row is the translation; the three before it are the axes.
            for (int r = 0; r < 4; ++r) {
                const Point3 row = value.m.GetRow(r);
                text += " [" + FloatText(row.x) + "," + FloatText(row.y) + "," + FloatText(row.z) + "]";
            }
            return text + ")";
        }
        default:
            return std::string();
    }
}

std::string MacroTargetName(ReferenceTarget* target) {
    if (!target) return std::string();
    // A search through all nodes for the one whose object is the target. When several nodes share
    // the object, the first in the list gives the name.
    for (INode* node : GetCOREInterface()->AllNodes())
        if (node->GetObjectRef() == target) {
            const std::string name = node->GetName();
            return PlainWord(name) ? "$" + name : "$'" + name + "'";
        }
    return std::string();
}

void MacroRecorder::SetProperty(ReferenceTarget* target, const char* property, int typeCode, const MacroValue& value) {
    if (!Enabled() || !property) return;
    std::string targetName = MacroTargetName(target), text = MacroValueText(typeCode, value);
    // An empty text stands for "cannot be written", for the target as for the value, and drops the
    // whole assignment.
    if (targetName.empty() || text.empty()) return;
    // Pending entries are matched by the written target name, not by the object. A node renamed
    // between two calls thus gets a second entry beside the first.
    for (Pending& pending : m_pending)
        if (pending.target == targetName && pending.property == property) {
            pending.value = std::move(text);
            return;
        }
    m_pending.push_back({std::move(targetName), property, std::move(text)});
}

void MacroRecorder::EmitScript() {
    if (Enabled())
        for (const Pending& pending : m_pending) m_lines.push_back(pending.target + "." + pending.property + " = " + pending.value);
    // Cleared even when the recorder is disabled or suspended: the assignments are then dropped,
    // not kept for a later EmitScript.
    m_pending.clear();
}

void MacroRecorder::ScriptString(const char* text) {
    if (Enabled() && text) m_lines.push_back(text);
}

MacroRecorder* GetMacroRecorder() {
    static MacroRecorder recorder;
    return &recorder;
}

// --- colour manager -----------------------------------------------------------------

COLORREF IColorManager::GetColor(int id) const {
    // A colour set with SetColor goes before the built-in one, also for ids that the switch does
    // not know.
    auto it = m_overrides.find(id);
    if (it != m_overrides.end()) return it->second;
    switch (id) {
        case COLOR_BACKGROUND_ID:
            return RGB(197, 197, 197);
        case COLOR_TOOLBAR_HIGHLIGHT:
            return RGB(255, 214, 96);
        case COLOR_VIEWPORT_BACKGROUND:
            return RGB(48, 52, 58);
        case COLOR_VIEWPORT_GRID:
            return RGB(78, 82, 88);
        case COLOR_CHECK_BUTTON_HIGHLIGHT:
            return RGB(255, 180, 60);
        case COLOR_DISPLAY_DATA_TEXT:
            return RGB(255, 255, 255);
        default:
            return RGB(128, 128, 128);
    }
}

void IColorManager::SetColor(int id, COLORREF color) { m_overrides[id] = color; }

// Keeps one brush per id with the colour it was made of, and compares that colour with the current
// one on each call. SetColor does not touch the brush, so a handle given out earlier ends only
// when GetBrush next runs for that id.
HBRUSH IColorManager::GetBrush(int id) {
    const COLORREF color = GetColor(id);
    auto it = m_brushes.find(id);
    if (it != m_brushes.end()) {
        // A reset of the window layer frees every GDI object, this brush too.
        const bool live = GetObjectType(it->second.second) == OBJ_BRUSH;
        if (live && it->second.first == color) return it->second.second;
        // Only a handle that is still a brush is deleted; one already freed with the window layer
        // is merely forgotten.
        if (live) DeleteObject(it->second.second);
        m_brushes.erase(it);
    }
    HBRUSH brush = CreateSolidBrush(color);
    m_brushes[id] = {color, brush};
    return brush;
}

IColorManager* ColorMan() {
    static IColorManager manager;
    return &manager;
}
