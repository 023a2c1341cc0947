// Keyboard accelerator tables: creation from entries or a module resource,
// copying, destruction and the translation of key messages into commands.
// Handles are checked against the live tables, so a destroyed table is
// refused rather than read.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/Menu.h"
#include "host/ui/WindowImpl.h"

// Keeps key-to-command entries in heap tables and matches key messages against them. Created
// tables are recorded in one process-wide set, and the calls that copy, destroy or translate look
// a handle up there before following it. Loading finds a module's resource and hands its entries
// to the same creation path, which copies them. A match is sent at once to the given window as
// WM_COMMAND.
struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace {

std::unordered_set<HACCEL>& Tables()
{
    static std::unordered_set<HACCEL> tables;
    return tables;
}

bool Live(HACCEL table) { return table && Tables().count(table); }

} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0 || count > 32767)
        return nullptr;
    auto* table = new HACCEL__;
    table->entries.assign(entries, entries + count);
    Tables().insert(table);
    return table;
}

HACCEL LoadAccelerators(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* res = FindModuleResource(instance, RT_ACCELERATOR, int(reinterpret_cast<uintptr_t>(name)));
    // The size is passed on as the number of entries, so it has the same ceiling of 32767 as a
    // direct creation.
    if (!res || !res->data || res->size == 0 || res->size > 32767) {
        SetLastError(1814); // resource name not found
        return nullptr;
    }
    return CreateAcceleratorTable(static_cast<const ACCEL*>(res->data), int(res->size));
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    if (!Live(table))
        return FALSE;
    Tables().erase(table);
    delete table;
    return TRUE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count)
{
    if (!Live(table))
        return 0;
    int n = int(table->entries.size());
    if (!out)
        return n;
    // With 5 entries, a count of 8 copies 5 and a count of -1 copies none.
    int copied = std::clamp(count, 0, n);
    std::copy(table->entries.begin(), table->entries.begin() + copied, out);
    return copied;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg)
{
    if (!Live(table) || !msg || !IsWindow(hwnd))
        return 0;
    bool keyMessage = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool charMessage = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyMessage && !charMessage)
        return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
    for (const ACCEL& a : table->entries) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        if (virt != keyMessage || a.key != WORD(msg->wParam))
            continue;
        // Shift and control must match exactly for virtual-key entries: Ctrl+Shift+S does not fire
        // an entry flagged with FCONTROL alone. Character entries skip this test, as the character
        // already reflects those keys.
        if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control))
            continue;
        if (((a.fVirt & FALT) != 0) != alt)
            continue;
        if (!IsWindowEnabled(hwnd))
            return 1; // eaten, as the platform does for a disabled window
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
