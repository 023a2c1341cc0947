// A drop-down list's dropped list as a person meets it: at least as wide as
// its widest item, wholly on the screen wherever the field stands (below the
// field, above it where only there it fits), and scrolling over items its
// height cannot show, by the keys, the wheel and its scroll bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

constexpr int kListId = 300;
constexpr int kItems = 30;
const char* const kLongItem = "A choice far wider than the closed field shows";

std::string ComboItem(int i) { return i == 7 ? kLongItem : "Item " + std::to_string(i); }

INT_PTR PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A dialog holding one narrow drop-down list whose template height holds a
// few rows only.
HWND ComboDialog()
{
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 80;
    t.cy = 20;
    t.items.push_back({WC_COMBOBOX, "", kListId, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 0, 2, 2, 70, 80});
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, PlainProc, 0);
    HWND combo = GetDlgItem(dialog, kListId);
    for (int i = 0; i < kItems; ++i) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ComboItem(i).c_str()));
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    return dialog;
}

HWND DroppedList()
{
    HWND found = nullptr;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassName(w, name, int(sizeof name));
        if (IsWindowVisible(w) && std::string(name) == "ComboLBox")
            found = w;
    }
    return found;
}

int TextWidth(HWND combo, const std::string& text)
{
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(combo, WM_GETFONT, 0, 0)));
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    return size.cx;
}

// The screen point in the middle of a row of the dropped list.
POINT RowPoint(HWND list, int row, int rowHeight)
{
    RECT client;
    GetClientRect(list, &client);
    POINT p{client.right / 2, row * rowHeight + rowHeight / 2};
    ClientToScreen(list, &p);
    return p;
}

class ComboList : public ::testing::Test {
protected:
    void SetUp() override { ui::SetMonitorRect(RECT{0, 0, 800, 600}); }
    void TearDown() override { ui::ResetForTests(); }
};

TEST_F(ComboList, DropsAsWideAsItsWidestItemWhollyOnTheScreen)
{
    const RECT screen{0, 0, 800, 600};
    struct Place {
        const char* name;
        POINT at;   // where the dialog stands
        bool above; // the list opens above the field
    };
    const Place places[] = {
        {"top left", {0, 0}, false},
        {"at the right edge", {800 - 150, 100}, false},
        {"at the bottom", {100, 600 - 40}, true},
        {"at the bottom right corner", {800 - 150, 600 - 40}, true},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        HWND dialog = ComboDialog();
        SetWindowPos(dialog, nullptr, place.at.x, place.at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        HWND combo = GetDlgItem(dialog, kListId);
        RECT field;
        GetWindowRect(combo, &field);
        ASSERT_GT(TextWidth(combo, kLongItem) + 4, field.right - field.left) << "the field alone would show it";

        ui::Click(combo, POINT{4, 4});
        HWND list = DroppedList();
        ASSERT_NE(list, nullptr);
        RECT placed, client;
        GetWindowRect(list, &placed);
        GetClientRect(list, &client);
        EXPECT_GE(placed.left, screen.left);
        EXPECT_GE(placed.top, screen.top);
        EXPECT_LE(placed.right, screen.right);
        EXPECT_LE(placed.bottom, screen.bottom);
        EXPECT_GE(placed.right - placed.left, field.right - field.left);
        // The items are drawn 2 pixels in from either side.
        EXPECT_GE(client.right, TextWidth(combo, kLongItem) + 4);
        if (place.above)
            EXPECT_EQ(placed.bottom, field.top);
        else
            EXPECT_EQ(placed.top, field.bottom);
        ui::KeyPress(VK_ESCAPE);
        EXPECT_EQ(DroppedList(), nullptr);
        DestroyWindow(dialog);
    }
}

TEST_F(ComboList, ScrollsOverTheItemsItsHeightCannotShow)
{
    HWND dialog = ComboDialog();
    HWND combo = GetDlgItem(dialog, kListId);
    const int rowHeight = int(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));

    // The keys: End goes to the last item, which the list scrolls to; Return
    // chooses it.
    ui::Click(combo, POINT{4, 4});
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    RECT client;
    GetClientRect(list, &client);
    const int rows = client.bottom / rowHeight;
    ASSERT_LT(rows, kItems);
    EXPECT_EQ(client.bottom % rowHeight, 0) << "whole rows";
    SCROLLINFO bar{};
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nMax, kItems - 1);
    EXPECT_EQ(int(bar.nPage), rows);
    EXPECT_EQ(bar.nPos, 0);
    ui::KeyPress(VK_END);
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nPos, kItems - rows);
    ui::KeyPress(VK_RETURN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), kItems - 1);
    EXPECT_EQ(GetWindowTextString(combo), ComboItem(kItems - 1));

    // Opened again, the chosen last item is on a row it shows; Home and the
    // arrows move back to the top.
    ui::Click(combo, POINT{4, 4});
    list = DroppedList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nPos, kItems - rows);
    ui::KeyPress(VK_HOME);
    ui::KeyPress(VK_DOWN);
    ui::KeyPress(VK_RETURN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);

    // The wheel: three rows a notch; a click then chooses the item on the
    // row it shows.
    ui::Click(combo, POINT{4, 4});
    list = DroppedList();
    ASSERT_NE(list, nullptr);
    ui::MouseWheel(RowPoint(list, 0, rowHeight), -2 * WHEEL_DELTA);
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nPos, 6);
    POINT row2 = RowPoint(list, 2, rowHeight);
    ui::MouseEvent(WM_LBUTTONDOWN, row2, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, row2, 0);
    EXPECT_EQ(DroppedList(), nullptr);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 8);

    // The scroll bar: a click on its lower arrow scrolls a row and keeps the
    // list open.
    ui::Click(combo, POINT{4, 4});
    list = DroppedList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    const int before = bar.nPos;
    RECT placed;
    GetWindowRect(list, &placed);
    POINT arrow{placed.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, placed.bottom - 1 - 4};
    ui::MouseEvent(WM_LBUTTONDOWN, arrow, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, arrow, 0);
    EXPECT_EQ(DroppedList(), list);
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
    EXPECT_EQ(bar.nPos, before + 1);
    ui::KeyPress(VK_ESCAPE);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 8);
    DestroyWindow(dialog);
}

} // namespace
