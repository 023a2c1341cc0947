// The common controls: the tree view and the list view.
//
// Tree view: items with text, image, selected image and a caller's value,
// nested under parents, shown as rows with indentation, connecting lines and
// expand buttons; one selected item; the parent hears of clicks, double
// clicks, selection changes, expansion and deletion through WM_NOTIFY with
// the platform's codes and structures. Handles of deleted items are refused,
// never followed.
//
// List view: a flat list of items with text, image and a caller's value.
// List mode lays the items out in columns from the top; every other mode is
// drawn as a list too. The parent hears of selection changes and of the start
// of a drag (LVN_BEGINDRAG): a left press on an item followed by a move of
// more than the drag distance (SM_CXDRAG/SM_CYDRAG) with the button held.
//
// Both controls paint with their background and text colours, their font
// (WM_SETFONT) and their image lists; colours set to CLR_DEFAULT go back to
// the system colours.
#pragma once

#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

#define WC_TREEVIEW "SysTreeView32"
#define WC_LISTVIEW "SysListView32"

// ---- Tree view ----
inline constexpr DWORD TVS_HASBUTTONS = 0x1;
inline constexpr DWORD TVS_HASLINES = 0x2;
inline constexpr DWORD TVS_LINESATROOT = 0x4;
inline constexpr DWORD TVS_EDITLABELS = 0x8;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x10;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x20;

// These pseudo-handles stand where a real item handle could, so a receiver must compare against
// them before following the pointer. Going through intptr_t sign-extends the value: with 64-bit
// pointers -0x10000 becomes 0xFFFFFFFFFFFF0000. They are macros because reinterpret_cast is not
// allowed in a constant expression.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
// This and the next two are positions among siblings and belong in hInsertAfter, while TVI_ROOT
// takes the place of a parent.
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0xFFFD)))

// Mask bits that say which TVITEM fields take part in a call. They combine with OR; a field whose
// bit is clear is to be ignored, whatever it holds.
inline constexpr UINT TVIF_TEXT = 0x1;
inline constexpr UINT TVIF_IMAGE = 0x2;
inline constexpr UINT TVIF_PARAM = 0x4;
inline constexpr UINT TVIF_STATE = 0x8;
inline constexpr UINT TVIF_HANDLE = 0x10;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x20;
inline constexpr UINT TVIF_CHILDREN = 0x40;
// State bits for TVITEM::state. When setting, stateMask names the bits to change, so state 0 with
// stateMask TVIS_BOLD takes bold off and leaves the selection alone.
inline constexpr UINT TVIS_SELECTED = 0x2;
inline constexpr UINT TVIS_BOLD = 0x10;
inline constexpr UINT TVIS_EXPANDED = 0x20;

// Used in both directions: the sender fills it to insert or set an item, and the control fills it
// to answer a get. The default mask of 0 selects no field, so a caller has to set the mask as well
// as the values.
struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    // Not const because a get writes through it. For a get with TVIF_TEXT the caller supplies the
    // buffer here and its size in cchTextMax; leaving these at null and 0 gives the text nowhere
    // to go.
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};
typedef TVITEM TV_ITEM;
typedef TVITEM* LPTVITEM;
struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};
typedef TVINSERTSTRUCT TV_INSERTSTRUCT;
// The caller fills pt, in client coordinates; flags and hItem carry the answer back.
struct TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};
// Sent as the lParam of WM_NOTIFY. hdr has to stay the first member: the parent receives an NMHDR
// pointer, reads the code from it, and then casts the same pointer to this type.
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;

// The offsets are the platform's message numbers, gaps included, so they must not be renumbered.
// TVM_GETITEMHEIGHT, for example, is 0x1100 + 28 = 0x111C.
inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_INSERTITEM = TV_FIRST + 0;
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
inline constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
inline constexpr UINT TVM_GETITEM = TV_FIRST + 12;
inline constexpr UINT TVM_SETITEM = TV_FIRST + 13;
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
inline constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
inline constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
inline constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;
inline constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
inline constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
inline constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;

inline constexpr UINT TVE_COLLAPSE = 0x1;
inline constexpr UINT TVE_EXPAND = 0x2;
// Equals TVE_COLLAPSE | TVE_EXPAND, so a test of one bit also matches a toggle. Compare the whole
// code to tell the three apart.
inline constexpr UINT TVE_TOGGLE = 0x3;
inline constexpr UINT TVGN_ROOT = 0x0;
inline constexpr UINT TVGN_NEXT = 0x1;
inline constexpr UINT TVGN_PREVIOUS = 0x2;
inline constexpr UINT TVGN_PARENT = 0x3;
inline constexpr UINT TVGN_CHILD = 0x4;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x5;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x6;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x7;
inline constexpr UINT TVGN_DROPHILITE = 0x8;
inline constexpr UINT TVGN_CARET = 0x9;
inline constexpr UINT TVSIL_NORMAL = 0;
inline constexpr UINT TVSIL_STATE = 2;
inline constexpr UINT TVC_UNKNOWN = 0x0;
inline constexpr UINT TVC_BYMOUSE = 0x1;
inline constexpr UINT TVC_BYKEYBOARD = 0x2;
inline constexpr UINT TVHT_NOWHERE = 0x1;
inline constexpr UINT TVHT_ONITEMICON = 0x2;
inline constexpr UINT TVHT_ONITEMLABEL = 0x4;
// A combination: icon 0x2, label 0x4 and the platform's state icon bit 0x40. Test it with a
// bitwise AND, not equality; indentation, button and the space to the right lie outside it.
inline constexpr UINT TVHT_ONITEM = 0x46;
inline constexpr UINT TVHT_ONITEMINDENT = 0x8;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x10;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x20;

// Notification codes count down from a negative base held as unsigned. UINT(-400) is 0xFFFFFE70
// and TVN_SELCHANGED is 0xFFFFFE6E; the wraparound is well defined, but a code has to be compared
// as UINT.
inline constexpr UINT TVN_FIRST = UINT(-400);
inline constexpr UINT TVN_SELCHANGING = TVN_FIRST - 1;
inline constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;
inline constexpr UINT TVN_ITEMEXPANDING = TVN_FIRST - 5;
inline constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 6;
inline constexpr UINT TVN_BEGINDRAG = TVN_FIRST - 7;
inline constexpr UINT TVN_DELETEITEM = TVN_FIRST - 9;

// The wrappers below pack their arguments into the two message parameters and cast the reply back.
// SendMessage returns after the message is handled, so the structure may live on the caller's
// stack. The cast to LPARAM drops const, so the compiler no longer guards the caller's data.
inline HTREEITEM TreeView_InsertItem(HWND tree, const TVINSERTSTRUCT* insert)
{
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
}
inline BOOL TreeView_DeleteItem(HWND tree, HTREEITEM item)
{
    return BOOL(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// Passing the root pseudo-handle in place of an item asks for the whole tree to be emptied.
inline BOOL TreeView_DeleteAllItems(HWND tree) { return TreeView_DeleteItem(tree, TVI_ROOT); }
inline BOOL TreeView_Expand(HWND tree, HTREEITEM item, UINT code)
{
    return BOOL(SendMessage(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}
// The tree is walked through this one message: code names the relation and item the starting
// point. A null reply means there is no such item, which is how a loop over siblings ends.
inline HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_GetRoot(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); }
inline HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_CHILD); }
// When deleting while walking, fetch the next sibling first; once the item is gone its handle no
// longer leads anywhere.
inline HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_NEXT); }
inline HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_PARENT); }
// The caret and the first visible row belong to the tree as a whole, not to an item, hence the
// null handle.
inline HTREEITEM TreeView_GetSelection(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_CARET); }
inline HTREEITEM TreeView_GetFirstVisible(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_FIRSTVISIBLE); }
// code chooses what the item becomes: TVGN_CARET makes it the selection, TVGN_DROPHILITE the drop
// target highlight, TVGN_FIRSTVISIBLE the top row.
inline BOOL TreeView_Select(HWND tree, HTREEITEM item, UINT code)
{
    return BOOL(SendMessage(tree, TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_SelectItem(HWND tree, HTREEITEM item) { return TreeView_Select(tree, item, TVGN_CARET); }
// Set mask and hItem before the call, and check the result before reading the other fields.
inline BOOL TreeView_GetItem(HWND tree, TVITEM* item)
{
    return BOOL(SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_SetItem(HWND tree, const TVITEM* item)
{
    return BOOL(SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
inline UINT TreeView_GetCount(HWND tree) { return UINT(SendMessage(tree, TVM_GETCOUNT, 0, 0)); }
inline HIMAGELIST TreeView_SetImageList(HWND tree, HIMAGELIST list, UINT which)
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
}
inline HIMAGELIST TreeView_GetImageList(HWND tree, UINT which)
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_GETIMAGELIST, which, 0));
}
inline BOOL TreeView_EnsureVisible(HWND tree, HTREEITEM item)
{
    return BOOL(SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}
// Replies with the previous colour, unlike ListView_SetBkColor, which reports success.
inline COLORREF TreeView_SetBkColor(HWND tree, COLORREF color)
{
    return COLORREF(SendMessage(tree, TVM_SETBKCOLOR, 0, LPARAM(color)));
}
inline COLORREF TreeView_SetTextColor(HWND tree, COLORREF color)
{
    return COLORREF(SendMessage(tree, TVM_SETTEXTCOLOR, 0, LPARAM(color)));
}
inline COLORREF TreeView_GetBkColor(HWND tree) { return COLORREF(SendMessage(tree, TVM_GETBKCOLOR, 0, 0)); }
inline COLORREF TreeView_GetTextColor(HWND tree) { return COLORREF(SendMessage(tree, TVM_GETTEXTCOLOR, 0, 0)); }
// With textOnly the rectangle covers the image and the text, else the whole row.
inline BOOL TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, BOOL textOnly)
{
    // The check must come first, because the rectangle is also the input: the next statement
    // stores the handle in its opening bytes. With 8-byte handles and 4-byte coordinates that
    // overwrites both left and top.
    if (!rect)
        return FALSE;
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    // On FALSE the rectangle may still hold the handle's bits, so its coordinates mean nothing
    // then.
    return BOOL(SendMessage(tree, TVM_GETITEMRECT, WPARAM(textOnly), reinterpret_cast<LPARAM>(rect)));
}
// The same handle is also reported in info->hItem. Check info->flags against TVHT_ONITEM to tell a
// hit on the icon or label from one on the button or indentation.
inline HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info)
{
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

// ---- List view ----
inline constexpr DWORD LVS_ICON = 0x0;
inline constexpr DWORD LVS_REPORT = 0x1;
inline constexpr DWORD LVS_SMALLICON = 0x2;
inline constexpr DWORD LVS_LIST = 0x3;
// The view type is a two-bit number, not a set of flags: LVS_LIST (3) has the bits of both
// LVS_REPORT and LVS_SMALLICON, and LVS_ICON is 0. Mask the style with this and compare for
// equality.
inline constexpr DWORD LVS_TYPEMASK = 0x3;
inline constexpr DWORD LVS_SINGLESEL = 0x4;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
inline constexpr DWORD LVS_SORTASCENDING = 0x10;
inline constexpr DWORD LVS_NOLABELWRAP = 0x80;
inline constexpr DWORD LVS_AUTOARRANGE = 0x100;
inline constexpr DWORD LVS_ALIGNTOP = 0x0;
inline constexpr DWORD LVS_ALIGNLEFT = 0x800;
inline constexpr DWORD LVS_NOSCROLL = 0x2000;

inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_IMAGE = 0x2;
inline constexpr UINT LVIF_PARAM = 0x4;
inline constexpr UINT LVIF_STATE = 0x8;
inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;
inline constexpr UINT LVNI_ALL = 0x0;
inline constexpr UINT LVNI_FOCUSED = 0x1;
inline constexpr UINT LVNI_SELECTED = 0x2;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr UINT LVHT_NOWHERE = 0x1;
inline constexpr UINT LVHT_ONITEMICON = 0x2;
inline constexpr UINT LVHT_ONITEMLABEL = 0x4;
inline constexpr UINT LVHT_ONITEM = 0x6;

// Items are named by their zero-based index, not by a lasting handle. Inserting or deleting an
// earlier item shifts the index, so lParam is the place for a value that identifies the item.
struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};
typedef LVITEM LV_ITEM;
struct LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    // -1 means no item, since 0 is the first one.
    int iItem = -1;
    int iSubItem = 0;
};
// As with NMTREEVIEW, hdr must stay first for the cast from NMHDR. An item has just become
// selected when LVIS_SELECTED is set in uNewState and clear in uOldState.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

// The highest offset below, 67, gives 0x1043, which stays clear of the tree messages that start at
// 0x1100.
inline constexpr UINT LVM_FIRST = 0x1000;
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_GETITEM = LVM_FIRST + 5;
inline constexpr UINT LVM_SETITEM = LVM_FIRST + 6;
inline constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;

// Wraps as TVN_FIRST does: LVN_BEGINDRAG is UINT(-109), or 0xFFFFFF93.
inline constexpr UINT LVN_FIRST = UINT(-100);
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
inline constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
inline constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
inline constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
inline constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;
inline constexpr UINT LVN_BEGINRDRAG = LVN_FIRST - 11;

// Returns the new item's index, or -1 on failure. 0 is a success, so the result must not be tested
// as a truth value.
inline int ListView_InsertItem(HWND list, const LVITEM* item)
{
    return int(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// Later items move down by one. To delete several, go from the highest index to the lowest: after
// deleting 2, the former item 5 is at 4.
inline BOOL ListView_DeleteItem(HWND list, int i) { return BOOL(SendMessage(list, LVM_DELETEITEM, WPARAM(i), 0)); }
inline BOOL ListView_DeleteAllItems(HWND list) { return BOOL(SendMessage(list, LVM_DELETEALLITEMS, 0, 0)); }
inline int ListView_GetItemCount(HWND list) { return int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); }
inline BOOL ListView_GetItem(HWND list, LVITEM* item)
{
    return BOOL(SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// The search starts after start, so -1 includes item 0, and a reply of -1 ends it. With items 1
// and 4 selected, passing -1, then 1, then 4 with LVNI_SELECTED yields 1, 4 and -1.
inline int ListView_GetNextItem(HWND list, int start, UINT flags)
{
    return int(SendMessage(list, LVM_GETNEXTITEM, WPARAM(start), LPARAM(flags)));
}
inline HIMAGELIST ListView_SetImageList(HWND list, HIMAGELIST images, int which)
{
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(list, LVM_SETIMAGELIST, WPARAM(which), reinterpret_cast<LPARAM>(images)));
}
inline BOOL ListView_SetColumnWidth(HWND list, int column, int width)
{
    // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) arrives as 0xFFFF and the
    // receiver must read that word as signed to recover it. Widths above 32767 do not survive the
    // trip.
    return BOOL(SendMessage(list, LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(width, 0)));
}
inline int ListView_GetColumnWidth(HWND list, int column)
{
    return int(SendMessage(list, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
}
inline BOOL ListView_SetBkColor(HWND list, COLORREF c) { return BOOL(SendMessage(list, LVM_SETBKCOLOR, 0, LPARAM(c))); }
inline BOOL ListView_SetTextColor(HWND list, COLORREF c) { return BOOL(SendMessage(list, LVM_SETTEXTCOLOR, 0, LPARAM(c))); }
inline BOOL ListView_SetTextBkColor(HWND list, COLORREF c)
{
    return BOOL(SendMessage(list, LVM_SETTEXTBKCOLOR, 0, LPARAM(c)));
}
// Changes the bits in mask to their values in state. State 0 with mask LVIS_SELECTED deselects the
// item and keeps its focus. The index goes in the message's WPARAM, so iItem in the local
// structure is left at 0.
inline void ListView_SetItemState(HWND list, int i, UINT state, UINT mask)
{
    LVITEM item;
    item.state = state;
    item.stateMask = mask;
    SendMessage(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&item));
}
inline UINT ListView_GetItemState(HWND list, int i, UINT mask)
{
    return UINT(SendMessage(list, LVM_GETITEMSTATE, WPARAM(i), LPARAM(mask)));
}
inline int ListView_GetSelectionMark(HWND list) { return int(SendMessage(list, LVM_GETSELECTIONMARK, 0, 0)); }
inline int ListView_SetSelectionMark(HWND list, int i)
{
    // The index goes in LPARAM here, while the other calls by index use WPARAM. The reply is the
    // previous mark.
    return int(SendMessage(list, LVM_SETSELECTIONMARK, 0, LPARAM(i)));
}
inline UINT ListView_GetSelectedCount(HWND list) { return UINT(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0)); }
// rect->left carries the portion code (LVIR_BOUNDS 0, LVIR_ICON 1, LVIR_LABEL 2).
inline BOOL ListView_GetItemRect(HWND list, int i, RECT* rect, int code)
{
    if (!rect)
        return FALSE;
    // Rewritten for each call, since a successful reply replaces it with the real left edge. After
    // a failure it may still hold the code.
    rect->left = code;
    return BOOL(SendMessage(list, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(rect)));
}
// Returns the item's index or -1 for none; test for >= 0, as 0 is a hit on the first item.
inline int ListView_HitTest(HWND list, LVHITTESTINFO* info)
{
    return int(SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
// With partialOk nonzero, an item that is already partly in view is good enough and needs no
// scrolling.
inline BOOL ListView_EnsureVisible(HWND list, int i, BOOL partialOk)
{
    return BOOL(SendMessage(list, LVM_ENSUREVISIBLE, WPARAM(i), LPARAM(partialOk)));
}
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
