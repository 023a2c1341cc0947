// The tree view and list view driven by injected clicks and messages, keyboard
// accelerators, icons drawn with their alpha, and a multi-line edit holding a
// text of megabytes. A screenshot of a window with both common controls goes
// to the build folder (ui-common-controls.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "tests/support/TestFolder.h"

namespace {

// One WM_NOTIFY copied out by value, because the structure behind lParam belongs to the sender and
// need not outlive the message. For codes RecordingDialog does not decode, such as NM_DBLCLK,
// itemParam and action stay 0.
struct Notice {
    UINT code;
    int id;
    LPARAM itemParam; // tree: itemNew.lParam; list: item index
    UINT action;
};
// Globals, because the dialog procedure is given no pointer to the running test. A test clears
// gNotices again before a step whose notifications it counts.
std::vector<Notice> gNotices;
std::vector<WPARAM> gCommands;

// Records what the two controls tell their parent. The TRUE it answers to TVN_SELCHANGING does not
// stop the selection: the tree test goes on to find the new item selected.
INT_PTR RecordingDialog(HWND, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND) {
        gCommands.push_back(wParam);
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        // The tree and list structures both begin with an NMHDR, so the code is read through that
        // first and decides which larger structure the pointer may be cast to.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        Notice n{hdr->code, int(hdr->idFrom), 0, 0};
        if (hdr->code == TVN_SELCHANGED || hdr->code == TVN_SELCHANGING || hdr->code == TVN_ITEMEXPANDED) {
            auto* tv = reinterpret_cast<NMTREEVIEW*>(lParam);
            n.itemParam = tv->itemNew.lParam;
            n.action = tv->action;
        } else if (hdr->code == TVN_DELETEITEM) {
            // For a deletion the item's value travels in itemOld, not in itemNew as in the branch
            // above.
            n.itemParam = reinterpret_cast<NMTREEVIEW*>(lParam)->itemOld.lParam;
        } else if (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_BEGINDRAG) {
            // uNewState goes into action, so a test can look for LVIS_SELECTED there. For
            // LVN_BEGINDRAG the index in itemParam is the part that is checked.
            auto* lv = reinterpret_cast<NMLISTVIEW*>(lParam);
            n.itemParam = lv->iItem;
            n.action = lv->uNewState;
        }
        gNotices.push_back(n);
        return TRUE;
    }
    return FALSE;
}

// Searches backwards, so of several notices with the same code the newest wins. With no match it
// returns zeros, which look like item 0 or value 0; the checks therefore expect nonzero values or
// use Count.
Notice Last(UINT code)
{
    for (auto it = gNotices.rbegin(); it != gNotices.rend(); ++it)
        if (it->code == code)
            return *it;
    return Notice{0, 0, 0, 0};
}

int Count(UINT code)
{
    int n = 0;
    for (const Notice& x : gNotices)
        n += x.code == code;
    return n;
}

constexpr int kTree = 1375, kList = 1376;

// Builds a modeless dialog: the call returns at once with the window shown, and the test drives
// the controls itself and destroys the dialog at its end.
HWND ControlsDialog()
{
    DialogTemplate t;
    t.caption = "Common Controls";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.cx = 260;
    t.cy = 130;
    // TVS_HASBUTTONS together with TVS_LINESATROOT gives root items an expand button too; the
    // first test closes "Beta" by clicking that button.
    t.items.push_back({WC_TREEVIEW, "", kTree,
                       WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                           TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP,
                       0, 3, 4, 120, 120});
    // LVS_SINGLESEL is what makes a click on a second item deselect the first, and LVS_LIST gives
    // the column layout that the painting test measures.
    t.items.push_back({WC_LISTVIEW, "", kList,
                       WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                           LVS_ALIGNLEFT,
                       WS_EX_CLIENTEDGE, 130, 4, 125, 60});
    return CreateDialogIndirectParam(nullptr, &t, nullptr, RecordingDialog, 0);
}

// Inserts an item with the same picture for its normal and selected state, so selecting it does
// not change the image. Picture 0 is the default and matches the first bitmap added to the image
// list.
HTREEITEM Insert(HWND tree, HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param, int image = 0)
{
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The cast is needed because the same structure also serves to read text back, where pszText
    // is an output buffer. An insertion just reads it.
    ins.item.pszText = const_cast<char*>(text);
    ins.item.lParam = param;
    ins.item.iImage = ins.item.iSelectedImage = image;
    return TreeView_InsertItem(tree, &ins);
}

// Gives the marker "<refused>" when the control rejects the handle, so a stale handle can be told
// from an item with an empty text. The buffer holds 63 characters and the terminator.
std::string TextOf(HWND tree, HTREEITEM item)
{
    char buffer[64] = "";
    TVITEM it;
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    return TreeView_GetItem(tree, &it) ? std::string(buffer) : std::string("<refused>");
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The caller owns the returned bitmap. It is made from the screen DC because a fresh memory DC
// holds a monochrome bitmap, and it is deselected before the DC goes so that another DC can select
// it.
HBITMAP SolidBitmap(int w, int h, COLORREF c)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, b);
    HBRUSH brush = CreateSolidBrush(c);
    RECT all{0, 0, w, h};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return b;
}

class CommonControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNotices.clear();
        gCommands.clear();
    }
    // Runs also when an ASSERT has left the test early and its closing DestroyWindow was skipped.
    void TearDown() override { ui::ResetForTests(); }
};

TEST_F(CommonControls, TreeOrdersItemsSelectsExpandsAndNotifiesItsParent)
{
    HWND dlg = ControlsDialog();
    HWND tree = GetDlgItem(dlg, kTree);
    ASSERT_NE(tree, nullptr);
    // The root order grows as Alpha, then Alpha Beta, then Gamma Alpha Beta. The last root item
    // passes a null parent, which counts as the root just as TVI_ROOT does.
    HTREEITEM a = Insert(tree, TVI_ROOT, TVI_FIRST, "Alpha", 1);
    HTREEITEM b = Insert(tree, TVI_ROOT, TVI_LAST, "Beta", 0);
    HTREEITEM b1 = Insert(tree, b, TVI_LAST, "Beta one", 2);
    HTREEITEM b2 = Insert(tree, b, TVI_LAST, "Beta two", 3);
    HTREEITEM c = Insert(tree, nullptr, TVI_FIRST, "Gamma", 4);
    ASSERT_TRUE(a && b && b1 && b2 && c);
    EXPECT_EQ(TreeView_GetCount(tree), 5u);

    // TVI_FIRST puts an item in front, TVI_LAST behind.
    std::vector<std::string> roots;
    for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i))
        roots.push_back(TextOf(tree, i));
    EXPECT_EQ(roots, (std::vector<std::string>{"Gamma", "Alpha", "Beta"}));
    EXPECT_EQ(TreeView_GetParent(tree, b2), b);

    // Children of a closed item have no row until it is expanded.
    RECT r;
    EXPECT_FALSE(TreeView_GetItemRect(tree, b1, &r, TRUE));
    EXPECT_TRUE(TreeView_Expand(tree, b, TVE_EXPAND));
    EXPECT_EQ(Count(TVN_ITEMEXPANDED), 1);
    ASSERT_TRUE(TreeView_GetItemRect(tree, b1, &r, TRUE));

    // Selection by message: changing, then changed, with the new item's value.
    gNotices.clear();
    // "Beta one" was inserted with the value 2, which the TVN_SELCHANGED notice must carry.
    EXPECT_TRUE(TreeView_SelectItem(tree, b1));
    ASSERT_EQ(gNotices.size(), 2u);
    EXPECT_EQ(gNotices[0].code, TVN_SELCHANGING);
    EXPECT_EQ(gNotices[1].code, TVN_SELCHANGED);
    EXPECT_EQ(gNotices[1].itemParam, 2);
    EXPECT_EQ(gNotices[1].id, kTree);
    EXPECT_EQ(TreeView_GetSelection(tree), b1);

    // A click on a label selects by mouse; a double click reports NM_DBLCLK.
    gNotices.clear();
    ASSERT_TRUE(TreeView_GetItemRect(tree, a, &r, TRUE));
    ui::Click(tree, Centre(r));
    EXPECT_EQ(TreeView_GetSelection(tree), a);
    EXPECT_EQ(Last(TVN_SELCHANGED).action, TVC_BYMOUSE);
    EXPECT_EQ(Last(TVN_SELCHANGED).itemParam, 1);
    // "Beta" is still open here, so its second child has a row to click. The double click also has
    // to move the selection, not just report itself.
    ASSERT_TRUE(TreeView_GetItemRect(tree, b2, &r, TRUE));
    ui::DoubleClick(tree, Centre(r));
    EXPECT_EQ(TreeView_GetSelection(tree), b2);
    EXPECT_EQ(Count(NM_DBLCLK), 1);

    // The button of an open item closes it; the selection below moves up to it.
    RECT row;
    ASSERT_TRUE(TreeView_GetItemRect(tree, b, &row, FALSE));
    // A root item's button stands in the first indent column, so half the indent hits its middle.
    // The height comes from the whole row (FALSE) rather than from the label.
    int indent = int(SendMessage(tree, TVM_GETINDENT, 0, 0));
    ui::Click(tree, POINT{indent / 2, (row.top + row.bottom) / 2});
    EXPECT_FALSE(TreeView_GetItemRect(tree, b1, &r, TRUE));
    EXPECT_EQ(TreeView_GetSelection(tree), b);

    // Deleting everything reports every item; old handles are refused.
    gNotices.clear();
    EXPECT_TRUE(TreeView_DeleteAllItems(tree));
    // The five include both children of "Beta", although that item is closed and they have no
    // rows.
    EXPECT_EQ(Count(TVN_DELETEITEM), 5);
    EXPECT_EQ(TreeView_GetCount(tree), 0u);
    EXPECT_EQ(TextOf(tree, b1), "<refused>");
    EXPECT_FALSE(TreeView_SelectItem(tree, a));
    EXPECT_EQ(TreeView_GetSelection(tree), nullptr);
    DestroyWindow(dlg);
}

TEST_F(CommonControls, TreeAndListPaintTheirColoursAndImagesAndScroll)
{
    HWND dlg = ControlsDialog();
    HWND tree = GetDlgItem(dlg, kTree), list = GetDlgItem(dlg, kList);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 32);
    HBITMAP red = SolidBitmap(16, 16, RGB(220, 0, 0));
    // The first picture gets index 0. The image list keeps its own copy, so the bitmap can be
    // deleted straight away.
    EXPECT_EQ(ImageList_Add(images, red, nullptr), 0);
    DeleteObject(red);
    TreeView_SetImageList(tree, images, TVSIL_NORMAL);
    // The call returns the colour set before; -1 means that none was set and the system colour was
    // in use.
    EXPECT_EQ(TreeView_SetBkColor(tree, RGB(225, 225, 225)), COLORREF(-1));
    TreeView_SetTextColor(tree, RGB(0, 0, 0));
    std::vector<HTREEITEM> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(Insert(tree, TVI_ROOT, TVI_LAST, ("Channel " + std::to_string(i)).c_str(), i + 1));

    RECT client, r;
    GetClientRect(tree, &client);
    ASSERT_TRUE(TreeView_GetItemRect(tree, items[0], &r, TRUE));
    ui::PaintAll();
    // The image comes first in the text rectangle; the background fills the rest.
    EXPECT_EQ(ui::WindowPixel(tree, r.left + 8, (r.top + r.bottom) / 2), RGB(220, 0, 0));
    // Forty rows fill the window, so this corner lies to the right of a short label and must show
    // the tree's own background.
    EXPECT_EQ(ui::WindowPixel(tree, client.right - 3, client.bottom - 3), RGB(225, 225, 225));

    // Forty rows do not fit: a scroll bar appears and EnsureVisible scrolls.
    EXPECT_TRUE(GetWindowLongPtr(tree, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(TreeView_GetFirstVisible(tree), items[0]);
    EXPECT_TRUE(TreeView_EnsureVisible(tree, items[39]));
    EXPECT_NE(TreeView_GetFirstVisible(tree), items[0]);
    ASSERT_TRUE(TreeView_GetItemRect(tree, items[39], &r, FALSE));
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, client.bottom);

    // The list view in list mode: columns fill from the top, then to the right.
    ListView_SetImageList(list, images, LVSIL_SMALL);
    ListView_SetBkColor(list, RGB(225, 225, 225));
    ListView_SetTextBkColor(list, RGB(225, 225, 225));
    // Item 5 is the longest by far, so the automatic column width asked for afterwards depends on
    // it. The width is set after the loop because it is measured from the items present.
    for (int i = 0; i < 12; ++i) {
        LVITEM it;
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = i;
        std::string text = i == 5 ? "A much longer operator name" : "Op " + std::to_string(i);
        it.pszText = text.data();
        ListView_InsertItem(list, &it);
    }
    EXPECT_TRUE(ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE));
    // The automatic width holds the longest text whole.
    RECT first, label, bounds;
    ASSERT_TRUE(ListView_GetItemRect(list, 0, &first, LVIR_BOUNDS));
    ASSERT_TRUE(ListView_GetItemRect(list, 5, &label, LVIR_LABEL));
    ASSERT_TRUE(ListView_GetItemRect(list, 5, &bounds, LVIR_BOUNDS));
    // Measures the 27 characters of item 5 in the stock GUI font, independently of the list view,
    // as the least width its label may have.
    HDC measure = GetDC(list);
    HGDIOBJ oldFont = SelectObject(measure, GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent;
    GetTextExtentPoint32(measure, "A much longer operator name", 27, &extent);
    SelectObject(measure, oldFont);
    ReleaseDC(list, measure);
    EXPECT_GE(label.right - label.left, extent.cx);
    EXPECT_LE(label.right, bounds.right);
    RECT lc;
    GetClientRect(list, &lc);
    // Whole rows in a column; the division drops a partly visible one. With a client height of 100
    // and rows of 17 this gives 5, and item 5 would then start the second column.
    int rows = int(lc.bottom) / int(first.bottom - first.top);
    // These two guards keep the next step meaningful: there must be a row at all, and the twelve
    // items must spill over, so that the item with index rows exists.
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, 12);
    ASSERT_TRUE(ListView_GetItemRect(list, rows, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, first.left + ListView_GetColumnWidth(list, 0));
    ui::PaintAll();
    // Ten pixels from the left is inside the 16-pixel picture of the first item.
    EXPECT_EQ(ui::WindowPixel(list, 10, (first.top + first.bottom) / 2), RGB(220, 0, 0));
    EXPECT_EQ(ui::WindowPixel(list, lc.right - 2, lc.bottom - 2), RGB(225, 225, 225));

    // Selects an item in both controls, so the screenshot shows the selections as well. The
    // rectangle is taken again because the tree has scrolled since the first rows were measured.
    ASSERT_TRUE(TreeView_GetItemRect(tree, items[39], &r, TRUE));
    ui::Click(tree, Centre(r));
    ASSERT_TRUE(ListView_GetItemRect(list, 1, &r, LVIR_LABEL));
    ui::Click(list, Centre(r));
    EXPECT_TRUE(ui::WriteWindowPng(dlg, TestFolder::InProcess("ui-common-controls.png")));
    DestroyWindow(dlg);
    ImageList_Destroy(images);
}

TEST_F(CommonControls, ListViewSelectsByClickAndBeginsADragOnlyPastTheThreshold)
{
    HWND dlg = ControlsDialog();
    HWND list = GetDlgItem(dlg, kList);
    for (int i = 0; i < 4; ++i) {
        LVITEM it;
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        std::string text = "Class " + std::to_string(i);
        it.pszText = text.data();
        it.lParam = 100 + i;
        EXPECT_EQ(ListView_InsertItem(list, &it), i);
    }
    RECT r;
    ASSERT_TRUE(ListView_GetItemRect(list, 2, &r, LVIR_LABEL));
    ui::Click(list, Centre(r));
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
    EXPECT_EQ(ListView_GetSelectionMark(list), 2);
    EXPECT_EQ(Last(LVN_ITEMCHANGED).itemParam, 2);
    EXPECT_TRUE(Last(LVN_ITEMCHANGED).action & LVIS_SELECTED);

    // Single selection: clicking another item deselects the first.
    ASSERT_TRUE(ListView_GetItemRect(list, 3, &r, LVIR_LABEL));
    // The same point in two systems: p in client coordinates for ui::Click, screen for
    // ui::MouseEvent. The drag below must use the second.
    POINT p = Centre(r), screen = p;
    ClientToScreen(list, &screen);
    gNotices.clear();
    // The press alone must already move the selection; the button stays down for the drag that
    // follows.
    ui::MouseEvent(WM_LBUTTONDOWN, screen, MK_LBUTTON);
    EXPECT_EQ(ListView_GetSelectedCount(list), 1u);
    EXPECT_EQ(ListView_GetItemState(list, 3, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(ListView_GetItemState(list, 2, LVIS_SELECTED), 0u);

    // Within the drag distance nothing starts; beyond it LVN_BEGINDRAG names the item.
    int dx = GetSystemMetrics(SM_CXDRAG);
    ui::MouseEvent(WM_MOUSEMOVE, POINT{screen.x + dx, screen.y}, MK_LBUTTON);
    EXPECT_EQ(Count(LVN_BEGINDRAG), 0);
    // The list holds the mouse while press and drag cannot yet be told apart, and gives it up once
    // the drag is reported, leaving the parent free to capture it.
    EXPECT_EQ(GetCapture(), list);
    ui::MouseEvent(WM_MOUSEMOVE, POINT{screen.x + dx + 1, screen.y}, MK_LBUTTON);
    ASSERT_EQ(Count(LVN_BEGINDRAG), 1);
    EXPECT_EQ(Last(LVN_BEGINDRAG).itemParam, 3);
    EXPECT_EQ(Last(LVN_BEGINDRAG).id, kList);
    EXPECT_EQ(GetCapture(), nullptr);
    ui::MouseEvent(WM_LBUTTONUP, POINT{screen.x + 30, screen.y}, 0);
    EXPECT_EQ(Count(LVN_BEGINDRAG), 1);

    // A press released in place is a click, not a drag.
    ui::Click(list, p);
    // Still 1, since the notices were not cleared after the drag above.
    EXPECT_EQ(Count(LVN_BEGINDRAG), 1);

    LVITEM got;
    got.mask = LVIF_PARAM;
    got.iItem = 3;
    ASSERT_TRUE(ListView_GetItem(list, &got));
    EXPECT_EQ(got.lParam, 103);
    EXPECT_TRUE(ListView_DeleteAllItems(list));
    EXPECT_EQ(ListView_GetItemCount(list), 0);
    // With no items left the mark goes back to -1 and does not stay on the deleted item 3.
    EXPECT_EQ(ListView_GetSelectionMark(list), -1);
    got.iItem = 0;
    EXPECT_FALSE(ListView_GetItem(list, &got));
    DestroyWindow(dlg);
}

TEST_F(CommonControls, AcceleratorsTranslateMatchingKeysIntoCommands)
{
    // Two kinds of entry: FVIRTKEY ones match key-down messages by key code and by the exact state
    // of the modifiers, the plain '?' matches a WM_CHAR. The array is static, so it stays valid
    // however long the registered resource refers to it.
    static const ACCEL kTable[] = {
        {FVIRTKEY | FCONTROL, 'D', 501},
        {FVIRTKEY, VK_DELETE, 502},
        {0, '?', 503},
    };
    static int anchor;
    HINSTANCE module = ModuleHandleOf(&anchor);
    ASSERT_TRUE(RegisterResource(module, ResourceEntry{RT_ACCELERATOR, 40, kTable, 3}));
    HACCEL table = LoadAccelerators(module, MAKEINTRESOURCE(40));
    ASSERT_NE(table, nullptr);
    // A null buffer asks for the number of entries and copies nothing.
    EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), 3);
    EXPECT_EQ(LoadAccelerators(module, MAKEINTRESOURCE(41)), nullptr);

    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 80;
    t.cy = 40;
    HWND dlg = CreateDialogIndirectParam(nullptr, &t, nullptr, RecordingDialog, 0);
    // The message is filled in by hand and says nothing of Control. That state comes from the
    // keyboard, which is why ui::KeyDown and ui::KeyUp surround the calls.
    MSG msg;
    msg.hwnd = dlg;
    msg.message = WM_KEYDOWN;
    msg.wParam = 'D';
    // Without Control the entry does not match; with it the command arrives.
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 0);
    ui::KeyDown(VK_CONTROL);
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 1);
    msg.wParam = VK_DELETE;
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 0) << "Control held: the plain entry must not match";
    ui::KeyUp(VK_CONTROL);
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 1);
    msg.message = WM_CHAR;
    msg.wParam = '?';
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 1);
    msg.wParam = 'D';
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 0) << "a key entry does not match characters";
    // The high word 1 marks a command that came from an accelerator; a menu sends 0 there. The
    // calls that answered 0 left nothing in this list.
    EXPECT_EQ(gCommands, (std::vector<WPARAM>{MAKEWPARAM(501, 1), MAKEWPARAM(502, 1), MAKEWPARAM(503, 1)}));

    // A disabled window eats the key without a command; a destroyed table is refused.
    EnableWindow(dlg, FALSE);
    msg.wParam = '?';
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 1);
    EXPECT_EQ(gCommands.size(), 3u);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    // Enabled again, so that the 0 below comes from the destroyed table and not from the state of
    // the window.
    EnableWindow(dlg, TRUE);
    EXPECT_EQ(TranslateAccelerator(dlg, table, &msg), 0);
    DestroyWindow(dlg);
}

TEST_F(CommonControls, IconsAreDrawnWithTheirAlpha)
{
    static int anchor;
    HICON icon = LoadIcon(ModuleHandleOf(&anchor), MAKEINTRESOURCE(8));
    ASSERT_NE(icon, nullptr);
    HBITMAP canvas = SolidBitmap(40, 40, RGB(255, 255, 255));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, canvas);
    // Drawn at 2,2 the picture covers 2 to 17 both ways, so canvas pixel 6,6 is picture pixel 4,4,
    // and 14,6 is picture pixel 12,4.
    ASSERT_TRUE(DrawIcon(dc, 2, 2, icon));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255)) << "a clear pixel leaves the background";
    EXPECT_EQ(GetPixel(dc, 6, 6), RGB(255, 0, 0));
    // A blue pixel of about half alpha over white: red and green drop from 255 to about 127, blue
    // stays 255. The tolerance of 1 allows for rounding either way.
    COLORREF half = GetPixel(dc, 14, 6);
    EXPECT_NEAR(GetRValue(half), 127, 1);
    EXPECT_NEAR(GetGValue(half), 127, 1);
    EXPECT_EQ(GetBValue(half), 255);
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255)) << "nothing beyond the 16 x 16 picture";
    // Scaled to 32 x 32, every source pixel covers two by two.
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    // At double size, canvas pixel 10,30 comes from picture pixel 5,15.
    EXPECT_EQ(GetPixel(dc, 10, 30), RGB(255, 0, 0));
    // The system's application icon has a picture; an unknown icon has none.
    EXPECT_TRUE(DrawIcon(dc, 4, 4, LoadIcon(nullptr, IDI_APPLICATION)));
    EXPECT_EQ(LoadIcon(ModuleHandleOf(&anchor), MAKEINTRESOURCE(9)), nullptr);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    // A bitmap cannot be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    DeleteObject(canvas);
}

TEST_F(CommonControls, MultiLineEditHoldsMegabytesAndScrollsByLines)
{
    HWND top = CreateWindowEx(0, WC_DIALOG, "Text", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 240, 160, nullptr,
                              nullptr, nullptr, nullptr);
    HWND edit = CreateWindowEx(0, WC_EDIT, "",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                   ES_WANTRETURN,
                               0, 0, 220, 120, top, reinterpret_cast<HMENU>(1001), nullptr, nullptr);
    std::string text;
    text.reserve(1400000);
    // A row is its number plus 11 other characters, line end included, which comes to 1,588,890
    // characters in all.
    for (int i = 0; i < 100000; ++i)
        text += "  " + std::to_string(i) + "    row\r\n";
    ASSERT_TRUE(SetWindowText(edit, text.c_str()));
    EXPECT_EQ(GetWindowTextLength(edit), int(text.size()));
    // The text ends with a line break, so an empty line follows the 100000 rows.
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 100001);
    char line[64];
    // EM_GETLINE takes the buffer's capacity from its first two bytes and adds no terminator, so
    // the string below is cut at the returned length.
    WORD cap = sizeof line;
    std::memcpy(line, &cap, sizeof cap);
    LRESULT n = SendMessage(edit, EM_GETLINE, 99999, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(std::string(line, size_t(n)), "  99999    row");
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 2, 0), LRESULT(text.find("  2 ")));

    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    // The range runs over line indexes from 0, so its top is one less than the line count.
    EXPECT_EQ(si.nMax, 100000);
    int page = int(si.nPage);
    ASSERT_GT(page, 1);
    SendMessage(edit, WM_VSCROLL, SB_BOTTOM, 0);
    // At the bottom the last page is full. With a page of 8 lines the first one shown would be
    // 99993.
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 100001 - page);
    // Back to the top first, because EM_LINESCROLL moves by a distance and not to a line.
    SendMessage(edit, WM_VSCROLL, SB_TOP, 0);
    SendMessage(edit, EM_LINESCROLL, 0, 10);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 10);

    // Typing at the end scrolls the caret's line into view.
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
    ui::TypeText("end");
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 100001 - page);
    EXPECT_EQ(GetWindowTextLength(edit), int(text.size()) + 3);
    // Painting draws the shown lines only, so a full repaint stays quick.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DestroyWindow(top);
}

} // namespace
