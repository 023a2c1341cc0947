// A parameter map on a real dialog of the window layer (headless backend):
// the module's template becomes the rollout, and user actions on its
// standard controls set the block's values.
#include "TestBlocks.h"
#include "host/params/DialogParamMapPanel.h"
#include "host/params/ParamWire.h"
#include "host/ui/Dialog.h"

#include <gtest/gtest.h>

namespace {

HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5e57)); }

DialogItemTemplate Item(const char* cls, int id, DWORD style, short y, const char* text = "") {
    DialogItemTemplate it;
    it.className = cls;
    it.text = text;
    it.id = id;
    it.style = WS_CHILD | WS_VISIBLE | style;
    it.x = 4;
    it.y = y;
    it.cx = 80;
    it.cy = 10;
    return it;
}

class DialogMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        RegisterTestClasses();
        oldFactory = SetParamMapPanelFactory(nullptr);
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 100;
        t.cy = 120;
        t.items = {Item(WC_BUTTON, 1319, BS_AUTORADIOBUTTON | WS_GROUP, 2, "ID"),
                   Item(WC_BUTTON, 1321, BS_AUTORADIOBUTTON, 14, "Time"),
                   Item(WC_BUTTON, 1007, BS_AUTORADIOBUTTON, 26, "Position"),
                   Item(WC_BUTTON, 1020, BS_AUTORADIOBUTTON, 38, "Speed"),
                   Item(WC_COMBOBOX, 1252, CBS_DROPDOWNLIST | WS_GROUP, 50, "placeholder"),
                   Item(WC_EDIT, 1095, ES_AUTOHSCROLL | WS_GROUP, 64),
                   Item(WC_BUTTON, 1347, BS_AUTOCHECKBOX | WS_GROUP, 78, "Adjusted")};
        t.items[4].cy = 60;
        ui::RegisterDialogTemplate(TestModule(), 342, t);
        owner = new TestOwner(TheTestOwnerDesc());
        owner->KeepAlive();
        pb = owner->blocks[0];
    }
    void TearDown() override {
        theHold.Reset();
        SetParamMapPanelFactory(oldFactory);
        owner->ReleaseKeepAlive();
        ui::ResetForTests();
    }
    ParamMapPanelFactory oldFactory;
    TestOwner* owner = nullptr;
    IParamBlock2* pb = nullptr;
};

TEST_F(DialogMapTest, TemplateControlsFollowTheBlockAndSetIt) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, TestModule(), 342, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    HWND dlg = map->GetHWnd();
    ASSERT_NE(dlg, nullptr);

    EXPECT_EQ(IsDlgButtonChecked(dlg, 1321), static_cast<UINT>(BST_CHECKED));  // value 2: second in the block's list
    EXPECT_EQ(SendDlgItemMessage(dlg, 1252, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessage(dlg, 1252, CB_GETCURSEL, 0, 0), 2);
    char text[32] = {};
    GetDlgItemText(dlg, 1095, text, sizeof text);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1347), static_cast<UINT>(BST_CHECKED));

    // The user clicks the fourth radio button: the block's list gives it value 0.
    SendDlgItemMessage(dlg, 1020, BM_CLICK, 0, 0);
    EXPECT_EQ(pb->GetInt(kRadio), 0);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    SendDlgItemMessage(dlg, 1347, BM_CLICK, 0, 0);
    EXPECT_EQ(pb->GetInt(kBool), 0);
    // Picking the first list item stores its code.
    SendDlgItemMessage(dlg, 1252, CB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1252, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1252)));
    EXPECT_EQ(pb->GetInt(kList), 6);
    // Typed text is taken when the field is left, clamped to the range.
    SetDlgItemText(dlg, 1095, "12.5");
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 1.5f);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1095, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1095)));
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 10.0f);

    // Undo shows the former value in the dialog.
    ASSERT_TRUE(theHold.Undo());
    GetDlgItemText(dlg, 1095, text, sizeof text);
    EXPECT_STREQ(text, "1.5");
    pb->SetValue(kRadio, 0, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1007), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1020), static_cast<UINT>(BST_UNCHECKED));

    DestroyCPParamMap2(map);
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(DialogMapTest, NoTemplateGivesAMapWithoutWindow) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, TestModule(), 999, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetHWnd(), nullptr);
    pb->SetValue(kFloat, 0, 2.0f);  // nothing to show, nothing breaks
    map->Invalidate();
    DestroyCPParamMap2(map);
}

}  // namespace
