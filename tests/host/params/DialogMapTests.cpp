// A parameter map on a real dialog of the window layer (headless backend):
// the module's template becomes the rollout, and user actions on its
// standard controls set the block's values.
#include "TestBlocks.h"
#include "host/params/DialogParamMapPanel.h"
#include "host/params/ParamWire.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"

#include <gtest/gtest.h>

namespace {

// A made-up handle, not a loaded module. It only pairs the templates registered below with the
// maps that ask for them, so both calls must pass the same value.
HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5e57)); }

// Each control gets the same left edge and an 80 by 10 box, so a test that needs another size or
// column patches the item by index afterwards.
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
        // The setter hands back the factory it replaces; keeping it lets TearDown restore what
        // other tests rely on.
        oldFactory = SetParamMapPanelFactory(nullptr);
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 100;
        t.cy = 120;
        // WS_GROUP on the first radio button and on the combo box bounds the radio group: checking
        // one of the four clears the other three. Inserting a control or moving the flag changes
        // which buttons exclude each other.
        t.items = {Item(WC_BUTTON, 1319, BS_AUTORADIOBUTTON | WS_GROUP, 2, "ID"),
                   Item(WC_BUTTON, 1321, BS_AUTORADIOBUTTON, 14, "Time"),
                   Item(WC_BUTTON, 1007, BS_AUTORADIOBUTTON, 26, "Position"),
                   Item(WC_BUTTON, 1020, BS_AUTORADIOBUTTON, 38, "Speed"),
                   Item(WC_COMBOBOX, 1252, CBS_DROPDOWNLIST | WS_GROUP, 50, "placeholder"),
                   Item(WC_EDIT, 1095, ES_AUTOHSCROLL | WS_GROUP, 64),
                   Item(WC_BUTTON, 1347, BS_AUTOCHECKBOX | WS_GROUP, 78, "Adjusted")};
        // Index 4 is the combo box, whose height includes its drop-down list, so 10 units would
        // leave no room for entries. Reordering the items means changing this index.
        t.items[4].cy = 60;
        ui::RegisterDialogTemplate(TestModule(), 342, t);
        owner = new TestOwner(TheTestOwnerDesc());
        // Holds the owner until TearDown; otherwise the reference system could delete it, and its
        // blocks, when a last reference goes.
        owner->KeepAlive();
        pb = owner->blocks[0];
    }
    void TearDown() override {
        // Undo records are dropped first, while the owner and block they concern still exist.
        theHold.Reset();
        SetParamMapPanelFactory(oldFactory);
        owner->ReleaseKeepAlive();
        ui::ResetForTests();
    }
    ParamMapPanelFactory oldFactory;
    TestOwner* owner = nullptr;
    // Borrowed from the owner, so it must not be used after ReleaseKeepAlive.
    IParamBlock2* pb = nullptr;
};

TEST_F(DialogMapTest, TemplateControlsFollowTheBlockAndSetIt) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, TestModule(), 342, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    HWND dlg = map->GetHWnd();
    ASSERT_NE(dlg, nullptr);

    EXPECT_EQ(IsDlgButtonChecked(dlg, 1321), static_cast<UINT>(BST_CHECKED));  // value 2: second in the block's list
    EXPECT_EQ(SendDlgItemMessage(dlg, 1252, CB_GETCOUNT, 0, 0), 3);
    // The block starts at 7, the third code in its list, hence index 2.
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
    // CB_SETCURSEL sends no notification to the parent, so the test sends the CBN_SELCHANGE a real
    // pick would cause.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1252, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1252)));
    EXPECT_EQ(pb->GetInt(kList), 6);
    // Typed text is taken when the field is left, clamped to the range.
    SetDlgItemText(dlg, 1095, "12.5");
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 1.5f);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1095, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1095)));
    // 12.5 exceeds the upper limit of 10. SetValue itself does not clamp, so the limit is applied
    // on the dialog's side.
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 10.0f);

    // Undo shows the former value in the dialog.
    ASSERT_TRUE(theHold.Undo());
    // Only the newest step, the float edit, is undone, so the field goes from 10 back to 1.5.
    GetDlgItemText(dlg, 1095, text, sizeof text);
    EXPECT_STREQ(text, "1.5");
    // Set directly on the block, not through the dialog: value 1 belongs to the third button, so
    // the check must move there from the fourth.
    pb->SetValue(kRadio, 0, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1007), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1020), static_cast<UINT>(BST_UNCHECKED));

    DestroyCPParamMap2(map);
    EXPECT_FALSE(IsWindow(dlg));
}

// The host's custom controls: a spinner with its edit, a custom button as a
// check button, a colour swatch; and a map made inside a rollup window.
TEST_F(DialogMapTest, CustomControlsAndRollupPanels) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 100;
    t.cy = 60;
    t.items = {Item(CUSTEDITWINDOWCLASS, 1095, 0, 2), Item(SPINNERWINDOWCLASS, 1096, 0, 2),
               Item(CUSTBUTTONWINDOWCLASS, 1347, 0, 14, "E"), Item(COLORSWATCHWINDOWCLASS, 3036, 0, 26)};
    // The edit spans 4 to 84, so 86 puts the spinner just right of it.
    t.items[1].x = 86;
    t.items[1].cx = 8;
    ui::RegisterDialogTemplate(TestModule(), 343, t);

    DialogTemplate host;
    host.style = WS_POPUP | DS_SETFONT;
    host.cx = 120;
    host.cy = 200;
    host.items = {Item(ROLLUPWINDOWCLASS, 1005, 0, 0)};
    host.items[0].cx = 120;
    host.items[0].cy = 200;
    HWND frame = CreateDialogIndirectParam(TestModule(), &host, nullptr, nullptr, 0);
    ASSERT_NE(frame, nullptr);
    IRollupWindow* rollup = GetIRollup(GetDlgItem(frame, 1005));
    ASSERT_NE(rollup, nullptr);

    IParamMap2* map = CreateRParamMap2(pb, rollup, TestModule(), 343, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    // Must stop the test on failure, because the checks below index panel 0.
    ASSERT_EQ(rollup->GetNumPanels(), 1);
    EXPECT_EQ(rollup->GetPanelTitle(0), "Parameters");
    HWND dlg = map->GetHWnd();
    ASSERT_EQ(rollup->GetPanelDlg(0), dlg);

    ISpinnerControl* spin = GetISpinner(GetDlgItem(dlg, 1096));
    ICustButton* button = GetICustButton(GetDlgItem(dlg, 1347));
    IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(dlg, 3036));
    ASSERT_TRUE(spin && button && swatch);
    EXPECT_FLOAT_EQ(spin->GetFVal(), 1.5f);
    EXPECT_FLOAT_EQ(spin->GetMax(), 10.0f);
    EXPECT_EQ(button->GetType(), CBT_CHECK);
    EXPECT_TRUE(button->IsChecked());
    EXPECT_EQ(swatch->GetColor(), RGB(255, 0, 0));

    spin->SetValue(4.0f, TRUE);  // as the user's drag reports it
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 4.0f);
    button->SetCheck(FALSE);
    // SetCheck alone reports nothing to the dialog, so the click message is sent by hand.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1347, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1347)));
    EXPECT_EQ(pb->GetInt(kBool), 0);
    swatch->SetColor(RGB(0, 0, 255), TRUE);
    // Channels of 0 to 255 become 0 to 1, so blue 255 is stored as 1.
    EXPECT_EQ(pb->GetColor(kColor), Color(0, 0, 1));
    pb->SetValue(kFloat, 0, 7.0f);
    EXPECT_FLOAT_EQ(spin->GetFVal(), 7.0f);
    // Disabling the spinner disables its edit.
    map->Enable(kFloat, FALSE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1095)));
    // The control interfaces are released while their windows still exist, before the map is
    // destroyed.
    ReleaseISpinner(spin);
    ReleaseICustButton(button);
    ReleaseIColorSwatch(swatch);

    // Destroying the map must remove its panel, but the rollup and frame belong to the test and
    // are released after it.
    DestroyRParamMap2(map);
    EXPECT_EQ(rollup->GetNumPanels(), 0);
    ReleaseIRollup(rollup);
    DestroyWindow(frame);
}

// No template is registered under 999. Creation still returns a map, which must accept changes and
// redraws without a window and still has to be destroyed.
TEST_F(DialogMapTest, NoTemplateGivesAMapWithoutWindow) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, TestModule(), 999, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetHWnd(), nullptr);
    pb->SetValue(kFloat, 0, 2.0f);  // nothing to show, nothing breaks
    map->Invalidate();
    DestroyCPParamMap2(map);
}

}  // namespace
