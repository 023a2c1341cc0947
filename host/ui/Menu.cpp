// Menu objects, menu bars and the popup-menu modal loop.
#include "host/ui/Menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "host/base/Resources.h"
#include "host/ui/Gdi.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// Menus are heap objects whose addresses serve as handles, and a shared set of live handles lets
// lookups reject a dead one before dereferencing it. Item calls share one search, by position or
// by command id down through the submenus, and then edit or report on the item found. Tracking
// first sends the owner initialisation messages, so its handlers can adjust the items, then takes
// a choice from a responder or the popup windows and turns it into WM_COMMAND. Those messages can
// run code that destroys menus or windows, so handles are tested again afterwards.
struct MenuItem {
    UINT id = 0;
    UINT flags = 0;
    std::string text;
    // Null marks an ordinary item. Otherwise the parent owns this menu: destroying the parent
    // destroys it too.
    HMENU submenu = nullptr;
};

} // namespace

struct HMENU__ {
    bool popup = false;
    std::vector<MenuItem> items;
};

namespace {

std::unordered_set<HMENU>& Menus()
{
    // Allocated on first use and never freed, so the set stays usable while other static objects
    // are destroyed at exit.
    static auto* menus = new std::unordered_set<HMENU>;
    return *menus;
}

// Compares the address only, so a destroyed handle is refused without being read.
bool Live(HMENU m) { return m && Menus().count(m); }

HMENU NewMenu(bool popup)
{
    HMENU m = new HMENU__;
    m->popup = popup;
    Menus().insert(m);
    return m;
}

// Finds an item by command id (searching submenus) or by position.
MenuItem* Find(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr)
{
    if (!Live(menu))
        return nullptr;
    // A position counts in this menu alone; only the id search below descends into submenus.
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size())
            return nullptr;
        if (owner)
            *owner = menu;
        if (index)
            *index = item;
        // The pointer goes into the vector, so it is good only until items are inserted or erased.
        return &menu->items[item];
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& it = menu->items[i];
        // Submenu items and separators are no commands. Without this test a search for id 0 would
        // stop at a separator stored with id 0.
        if (!it.submenu && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner)
                *owner = menu;
            if (index)
                *index = i;
            return &it;
        }
        // The search is depth first, so with duplicate ids the first in menu order wins, and owner
        // and index then describe the nested menu.
        if (it.submenu)
            if (MenuItem* found = Find(it.submenu, item, flags, owner, index))
                return found;
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR idOrSubmenu, const char* text)
{
    MenuItem it;
    // MF_BYPOSITION says how a call addresses an item, not what the item is, so it is not stored.
    it.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP)
        it.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    else
        it.id = UINT(idOrSubmenu);
    // With MF_BITMAP the argument is not a string, so it must not be read as one.
    if (text && !(flags & MF_SEPARATOR) && !(flags & MF_BITMAP))
        it.text = text;
    return it;
}

HMENU Build(const std::vector<MenuTemplateItem>& items, bool popup)
{
    HMENU m = NewMenu(popup);
    for (const MenuTemplateItem& t : items) {
        // A nonempty popup list makes a submenu whatever the flags say. The nested Build runs as
        // an argument, so AppendMenu gets a handle that is already live.
        if (!t.popup.empty())
            AppendMenu(m, MF_POPUP | (t.flags & ~MF_POPUP), reinterpret_cast<UINT_PTR>(Build(t.popup, true)),
                       t.text.c_str());
        else
            AppendMenu(m, t.flags, t.id, t.text.c_str());
    }
    return m;
}

// Menus keep no link to their parent, so this searches down from the root. It answers null when
// the target is the root itself or is not in the tree; ordinary items end the recursion because
// null is not live.
HMENU ParentOf(HMENU root, HMENU target)
{
    if (!Live(root))
        return nullptr;
    for (MenuItem& it : root->items) {
        if (it.submenu == target)
            return root;
        if (HMENU p = ParentOf(it.submenu, target))
            return p;
    }
    return nullptr;
}

} // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu)
{
    if (!Live(menu))
        return FALSE;
    // A submenu attached to two items is freed once: the second call finds it no longer live and
    // returns.
    for (MenuItem& it : menu->items)
        if (it.submenu)
            DestroyMenu(it.submenu);
    Menus().erase(menu);
    delete menu;
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return Live(menu); }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, const char* text)
{
    if (!Live(menu) || ((flags & MF_POPUP) && !Live(reinterpret_cast<HMENU>(idOrSubmenu))))
        return FALSE;
    menu->items.push_back(MakeItem(flags, idOrSubmenu, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const char* text)
{
    if (!Live(menu) || ((flags & MF_POPUP) && !Live(reinterpret_cast<HMENU>(idOrSubmenu))))
        return FALSE;
    size_t index = menu->items.size();
    // A position past the end appends: 9 in a menu of 3 items becomes 3.
    if (flags & MF_BYPOSITION)
        index = std::min<size_t>(position, menu->items.size());
    else {
        HMENU owner = nullptr;
        size_t at = 0;
        // Only an item directly in this menu sets the place. An id that is missing or sits in a
        // submenu leaves the new item at the end.
        if (Find(menu, position, 0, &owner, &at) && owner == menu)
            index = at;
    }
    menu->items.insert(menu->items.begin() + long(index), MakeItem(flags, idOrSubmenu, text));
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    size_t index = 0;
    if (!Find(menu, position, flags, &owner, &index))
        return FALSE;
    // Only the item goes. A submenu it carried stays live, and the caller is now responsible for
    // it.
    owner->items.erase(owner->items.begin() + long(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    size_t index = 0;
    MenuItem* it = Find(menu, position, flags, &owner, &index);
    if (!it)
        return FALSE;
    // This must come before the erase, which would leave the item pointer dangling.
    if (it->submenu)
        DestroyMenu(it->submenu);
    owner->items.erase(owner->items.begin() + long(index));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, const char* text)
{
    MenuItem* it = Find(menu, position, flags);
    if (!it)
        return FALSE;
    *it = MakeItem(flags, idOrSubmenu, text);
    return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return UINT(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags naming neither of them enable the item.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return DWORD(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return UINT(-1);
    UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
    if (it->submenu)
        state |= UINT(it->submenu->items.size()) << 8;
    return state;
}

int GetMenuItemCount(HMENU menu) { return Live(menu) ? int(menu->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position)
{
    if (!Live(menu) || position < 0 || size_t(position) >= menu->items.size())
        return UINT(-1);
    const MenuItem& it = menu->items[size_t(position)];
    return it.submenu ? UINT(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!Live(menu) || position < 0 || size_t(position) >= menu->items.size())
        return nullptr;
    return menu->items[size_t(position)].submenu;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int maxCount, UINT flags)
{
    MenuItem* it = Find(menu, item, flags);
    if (!it)
        return 0;
    if (!buffer || maxCount <= 0)
        return int(it->text.size());
    // One byte is kept for the terminator: "Save As" with maxCount 5 copies "Save" and answers 4.
    size_t n = std::min<size_t>(it->text.size(), size_t(maxCount) - 1);
    std::memcpy(buffer, it->text.data(), n);
    buffer[n] = 0;
    return int(n);
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    // Only a window without a parent can carry a bar. A null menu is accepted and removes the bar.
    if (!IsWindow(hwnd) || hwnd->parent || (menu && !Live(menu)))
        return FALSE;
    bool hadBar = hwnd->menu != nullptr;
    hwnd->menu = menu;
    hwnd->frameDirty = true;
    // The client area changes height only when a bar appears or goes, so swapping one bar for
    // another sends no WM_SIZE.
    if (hadBar != (menu != nullptr)) {
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return TRUE;
}

HMENU GetMenu(HWND hwnd) { return IsWindow(hwnd) && !hwnd->parent ? hwnd->menu : nullptr; }

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    hwnd->frameDirty = true;
    return TRUE;
}

HMENU LoadMenu(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* e = FindModuleResource(instance, RT_MENU, int(reinterpret_cast<uintptr_t>(name)));
    if (!e || !e->data)
        return nullptr;
    return Build(static_cast<const MenuTemplate*>(e->data)->items, false);
}

namespace {

// The modal choice from a popup menu: the responder when one stands in,
// else the menu as windows on an interactive backend (or with interactive
// fallbacks), else a loud failure. Only an enabled command of this menu counts.
UINT ChooseFromPopup(HMENU menu, UINT flags, POINT at, HWND owner)
{
    ui::PopupMenuRequest req;
    req.owner = owner;
    req.screen = at;
    req.flags = flags;
    req.items = ui::DescribeMenu(menu);
    UINT chosen = 0;
    const ui::MenuResponder& responder = ui::CurrentMenuResponder();
    if (responder)
        chosen = responder(req);
    else if (UseRealModalWindows())
        chosen = RunPopupMenuWindow(menu, flags, at, owner);
    else
        MissingResponder("popup menu");
    if (chosen) {
        // The choice is checked against the menu as it is now, since the menu may have changed or
        // died while the user or responder was choosing. An unknown or grey id counts as no
        // choice.
        MenuItem* it = Live(menu) ? Find(menu, chosen, 0) : nullptr;
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED)))
            chosen = 0;
    }
    return chosen;
}

// The titles of a menu bar in screen coordinates, laid out as PaintMenuBar draws them.
std::vector<RECT> MenuBarTitles(HWND hwnd)
{
    std::vector<RECT> out;
    if (!Live(hwnd->menu))
        return out;
    FrameMetrics m = Metrics(hwnd);
    RECT win;
    GetWindowRect(hwnd, &win);
    RECT bar{win.left + m.border, win.top + m.border + m.captionHeight, win.right - m.border,
             win.top + m.border + m.captionHeight + m.menuHeight};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // This start and the advance below must match PaintMenuBar, or clicks would land on the wrong
    // title.
    int x = bar.left + 6;
    for (const MenuItem& it : hwnd->menu->items) {
        std::string text;
        for (char c : it.text)
            if (c != '&')
                text += c;
        SIZE sz{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &sz);
        // Neighbouring titles touch without gap or overlap. With the bar at 0 and a text 30 wide,
        // x is 6 and the title spans 0 to 44; the next x is 50, so its title starts at 44.
        out.push_back(RECT{x - 6, bar.top, x + sz.cx + 8, bar.bottom});
        x += sz.cx + 14;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

} // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (!Live(menu) || !IsWindow(owner))
        return FALSE;
    if (!(flags & TPM_NONOTIFY)) {
        SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        // The handler may have destroyed the menu or the owner.
        if (!Live(menu) || !IsWindow(owner))
            return FALSE;
    }
    UINT chosen = ChooseFromPopup(menu, flags, POINT{x, y}, owner);
    // The caller gets the command id itself, and no WM_COMMAND is sent.
    if (flags & TPM_RETURNCMD)
        return BOOL(chosen);
    if (chosen && IsWindow(owner))
        SendMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen ? TRUE : FALSE;
}

namespace ui {

std::vector<MenuItemDescription> DescribeMenu(HMENU menu)
{
    std::vector<MenuItemDescription> out;
    if (!Live(menu))
        return out;
    for (const MenuItem& it : menu->items) {
        MenuItemDescription d;
        d.id = it.id;
        d.text = it.text;
        d.grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        d.checked = (it.flags & MF_CHECKED) != 0;
        d.separator = (it.flags & MF_SEPARATOR) != 0;
        // Nested items are copied too, so the description does not depend on the menu staying
        // alive.
        if (it.submenu)
            d.submenu = DescribeMenu(it.submenu);
        out.push_back(std::move(d));
    }
    return out;
}

bool ChooseMenuCommand(HWND hwnd, UINT id)
{
    if (!IsWindow(hwnd) || !hwnd->menu)
        return false;
    HMENU bar = hwnd->menu;
    // Sent before the search, so items the handler adds can be found.
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    HMENU owner = nullptr;
    size_t index = 0;
    MenuItem* it = Find(bar, id, 0, &owner, &index);
    if (!it || !IsWindow(hwnd))
        return false;
    // Every popup on the way to the item is initialised, outermost first.
    std::vector<HMENU> chain;
    // Climbs from the popup holding the item up to the bar, putting each parent in front. For an
    // item in Recent inside File the chain becomes File, Recent; for an item on the bar itself it
    // stays empty.
    for (HMENU m = owner; m && m != bar; m = ParentOf(bar, m))
        chain.insert(chain.begin(), m);
    for (HMENU m : chain) {
        HMENU parent = ParentOf(bar, m);
        int pos = 0;
        for (size_t i = 0; parent && i < parent->items.size(); ++i)
            if (parent->items[i].submenu == m)
                pos = int(i);
        SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m), pos);
        if (!IsWindow(hwnd))
            return false;
    }
    // Searched again because the handlers may have rebuilt the items, and the grey state they
    // leave is the one that counts.
    it = Find(bar, id, 0);
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED)))
        return false;
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

bool TrackMenuBar(HWND hwnd, POINT screen)
{
    if (!IsWindow(hwnd) || hwnd->parent || !Live(hwnd->menu))
        return false;
    std::vector<RECT> titles = MenuBarTitles(hwnd);
    // The title count stands for no title hit.
    size_t index = titles.size();
    for (size_t i = 0; i < titles.size(); ++i)
        if (screen.x >= titles[i].left && screen.x < titles[i].right && screen.y >= titles[i].top &&
            screen.y < titles[i].bottom)
            index = i;
    if (index == titles.size())
        return false;
    HMENU bar = hwnd->menu;
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    // The titles were measured before WM_INITMENU, so the handler may have left fewer items than
    // the index needs.
    if (!IsWindow(hwnd) || !Live(bar) || index >= bar->items.size())
        return false;
    // A copy, because later handlers may change the bar's items and a reference could dangle.
    MenuItem title = bar->items[index];
    if (!title.submenu) {
        // A command on the bar itself.
        if (title.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))
            return false;
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(title.id, 0), 0);
        return true;
    }
    if (title.flags & (MF_GRAYED | MF_DISABLED))
        return false;
    HMENU popup = title.submenu;
    SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), LPARAM(index));
    if (!IsWindow(hwnd) || !Live(popup))
        return false;
    UINT chosen = ChooseFromPopup(popup, TPM_LEFTALIGN | TPM_TOPALIGN, POINT{titles[index].left, titles[index].bottom}, hwnd);
    if (chosen && IsWindow(hwnd))
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0;
}

} // namespace ui

namespace ui::detail {

void PaintMenuBar(HWND hwnd, HDC dc, const RECT& bar)
{
    if (!Live(hwnd->menu))
        return;
    SetBkMode(dc, TRANSPARENT);
    int x = bar.left + 6;
    for (const MenuItem& it : hwnd->menu->items) {
        std::string text;
        for (char c : it.text)
            if (c != '&')
                text += c;
        SetTextColor(dc, (it.flags & (MF_GRAYED | MF_DISABLED)) ? 0x6D6D6D : 0x000000);
        // The rectangle runs to the end of the bar, so the text is placed by x alone and not cut
        // at its own title.
        RECT r{x, bar.top, bar.right, bar.bottom};
        DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SIZE sz;
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &sz);
        x += sz.cx + 14;
    }
}

void ResetMenus()
{
    // Walks a copy, since erasing would invalidate iterators of the set. Each menu is deleted
    // without recursion because submenus are in the set themselves.
    for (HMENU m : std::vector<HMENU>(Menus().begin(), Menus().end()))
        if (Live(m)) {
            Menus().erase(m);
            delete m;
        }
}

} // namespace ui::detail
