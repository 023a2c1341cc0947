// Menus: menu bars and popup menus with items (id, text, grey and check
// states, separators, submenus). TrackPopupMenu is a modal loop: the owner
// gets WM_INITMENUPOPUP, then the responder (or, with SDL, the user) picks an
// item, and the owner receives WM_COMMAND with the id in the low word and 0 in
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

namespace ui {

// The items of a menu as a responder sees them.
std::vector<MenuItemDescription> DescribeMenu(HMENU menu);
// Chooses a command from a window's menu bar as a user would: WM_INITMENU,
// WM_INITMENUPOPUP for the popup that holds the item, then WM_COMMAND. False
// when the id is missing or grey.
bool ChooseMenuCommand(HWND hwnd, UINT id);

} // namespace ui
