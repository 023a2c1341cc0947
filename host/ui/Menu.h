// Menus: menu bars and popup menus with items (id, text, grey and check
// states, separators, submenus). TrackPopupMenu is a modal loop: the owner
// gets WM_INITMENUPOPUP, then the responder (or, without one, the user on the
// popup menu windows) picks an item, and the owner receives WM_COMMAND with the id in the low word and 0 in
// the high word (or the id is returned with TPM_RETURNCMD). Grey items cannot
// be chosen. Menu templates are registered as module resources (RT_MENU).
#pragma once

#include <string>
#include <vector>

#include "host/ui/Modal.h"
#include "host/ui/WinDefs.h"

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const char* text);
// Answers the previous state (MF_GRAYED/MF_CHECKED bits), or (UINT)-1 when the item is missing.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// Loads a menu registered for the module (RT_MENU resource holding a MenuTemplate).
HMENU LoadMenu(HINSTANCE instance, const char* name);

// A menu resource: items with nested popups.
struct MenuTemplateItem {
    std::string text; // empty with MF_SEPARATOR
    UINT id = 0;
    UINT flags = MF_STRING;
    std::vector<MenuTemplateItem> popup; // a submenu when not empty (MF_POPUP implied)
};
struct MenuTemplate {
    std::vector<MenuTemplateItem> items;
};

// ---- Keyboard accelerators ----
// A table maps keys to commands: TranslateAccelerator turns a key message that
// matches an entry into WM_COMMAND(cmd, 1) for the window and answers nonzero.
// Virtual-key entries (FVIRTKEY) match WM_KEYDOWN/WM_SYSKEYDOWN with exactly
// the Shift, Control and Alt states the entry names; character entries match
// WM_CHAR/WM_SYSCHAR. A module's RT_ACCELERATOR resource holds an ACCEL array
// (size = entry count); LoadAccelerators copies it into a new table.
struct HACCEL__;
typedef HACCEL__* HACCEL;
inline constexpr BYTE FVIRTKEY = 0x1;
inline constexpr BYTE FNOINVERT = 0x2;
inline constexpr BYTE FSHIFT = 0x4;
inline constexpr BYTE FCONTROL = 0x8;
inline constexpr BYTE FALT = 0x10;
struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries; with a null buffer answers the entry count.
int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count);
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

namespace ui {

// The items of a menu as a responder sees them.
std::vector<MenuItemDescription> DescribeMenu(HMENU menu);
// A left press on a menu-bar title (screen point): WM_INITMENU, then
// WM_INITMENUPOPUP for that title's popup (lParam its position), then the
// popup is tracked under the title and its command sent as WM_COMMAND(id, 0).
// False when the point is on no title or nothing was chosen.
bool TrackMenuBar(HWND hwnd, POINT screen);
// The popup menu windows (what TrackPopupMenu shows without a responder): the
// menu a level shows, the screen rectangle of its item at a position (false
// when scrolled out of view), and the levels open now, outermost first.
HMENU PopupMenuOf(HWND popup);
bool PopupMenuItemRect(HWND popup, int index, RECT* screen);
std::vector<HWND> OpenPopupMenus();
// Chooses a command from a window's menu bar as a user would: WM_INITMENU,
// WM_INITMENUPOPUP for the popup that holds the item, then WM_COMMAND. False
// when the id is missing or grey.
bool ChooseMenuCommand(HWND hwnd, UINT id);

} // namespace ui
