// The module action tables and the host keyboard (ModuleActions.h).
#include "host/scene/ModuleActions.h"

#include <set>
#include <vector>

#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/GlobalUtility.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

namespace {

// Connects the action tables of module classes to the host's keyboard. Gathering walks the class
// directory, registers the tables of each new descriptor and loads their default shortcuts; a
// key-down then becomes a shortcut with the same modifier bits and goes to the action manager.
// Gathering and release share one ModuleTables: asked prevents a descriptor from being queried
// twice, and tables holds the registered tables, which are owned here until release.
struct ModuleTables {
    std::set<ClassDesc*> asked;
    std::vector<ActionTable*> tables;
};

ModuleTables& Gathered() {
    static ModuleTables gathered;
    return gathered;
}

// Must give the same bits as RunActionShortcut, or a loaded shortcut would not match the key
// pressed. Shift with Alt gives 1 | 4 = 5.
int ModifierBits(BYTE fVirt) {
    return ((fVirt & FSHIFT) ? 1 : 0) | ((fVirt & FCONTROL) ? 2 : 0) | ((fVirt & FALT) ? 4 : 0);
}

}  // namespace

int LoadDefaultShortcuts(ActionTable* table) {
    if (!table || table->GetAccelResourceId() <= 0) return 0;
    HACCEL accel = LoadAccelerators(table->GetHInstance(), MAKEINTRESOURCE(table->GetAccelResourceId()));
    if (!accel) return 0;
    // The first call, with a null buffer, returns only the number of entries; the second copies
    // them, after which the accelerator table can go.
    std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTable(accel, nullptr, 0)));
    CopyAcceleratorTable(accel, entries.data(), static_cast<int>(entries.size()));
    DestroyAcceleratorTable(accel);
    int set = 0;
    for (const ACCEL& e : entries) {
        // Without FVIRTKEY the key field is a character code, which cannot be compared with the
        // virtual keys that RunActionShortcut passes.
        if (!(e.fVirt & FVIRTKEY) || !table->GetAction(e.cmd)) continue;
        table->SetShortcut(e.cmd, ActionShortcut{e.key, ModifierBits(e.fVirt)});
        ++set;
    }
    return set;
}

int GatherModuleActionTables() {
    ModuleTables& gathered = Gathered();
    IActionManager* manager = GetCOREInterface()->GetActionManager();
    int registered = 0;
    ClassDirectory& directory = GetClassDirectory();
    for (int l = 0; l < directory.Count(); ++l) {
        SubClassList& list = directory[l];
        for (int i = 0; i < list.Count(); ++i) {
            ClassDesc* cd = list[i].CD();
            if (!cd || !gathered.asked.insert(cd).second) continue;
            for (int t = 0; t < cd->NumActionTables(); ++t) {
                ActionTable* table = cd->GetActionTable(t);
                if (!table) continue;
                if (!manager->RegisterActionTable(table)) {
                    GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Action tables",
                                          "The action table 0x%08x of \"%s\" is refused: its id is taken.",
                                          unsigned(table->GetId()), cd->ClassName());
                    delete table;
                    continue;
                }
                LoadDefaultShortcuts(table);
                gathered.tables.push_back(table);
                ++registered;
            }
        }
    }
    return registered;
}

void ReleaseModuleActionTables() {
    ModuleTables& gathered = Gathered();
    IActionManager* manager = GetCOREInterface()->GetActionManager();
    // Unregister before deleting, so the manager is not left with a pointer to a freed table.
    for (ActionTable* table : gathered.tables) {
        manager->UnregisterActionTable(table);
        delete table;
    }
    gathered.tables.clear();
    gathered.asked.clear();
}

int NumModuleActionTables() { return static_cast<int>(Gathered().tables.size()); }

int StartModuleServices() {
    GatherModuleActionTables();
    return StartGlobalUtilities();
}

void StopModuleServices() {
    // Utilities stop while the tables still exist, the reverse of the starting order.
    StopGlobalUtilities();
    ReleaseModuleActionTables();
}

bool RunActionShortcut(int virtualKey) {
    Interface* ip = GetCOREInterface();
    if (!ip->GetAcceleratorsEnabled()) return false;
    // GetKeyState returns a negative value while the key is down.
    int modifiers = (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                    (GetKeyState(VK_MENU) < 0 ? 4 : 0);
    return ip->GetActionManager()->ExecuteShortcut(ActionShortcut{virtualKey, modifiers}) != FALSE;
}

void InstallHostKeyboard() {
    ui::SetKeyTranslator([](UINT, int virtualKey) { return RunActionShortcut(virtualKey); });
}
