// Dialogs from templates driven by injected clicks and keys: layout in dialog
// units, every control kind with its notifications, modal loops through
// responders (dialog boxes, message boxes, popup menus, colour and file
// dialogs), the loud failure without a responder, and a screenshot of a sample
// dialog in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "tests/support/TestFolder.h"

namespace {

// The ids count up from 100, so kRadio1 is 103 and kRadio2 is 104. Keep those two adjacent and in
// this order, because CheckRadioButton takes them as the ends of a range. Starting at 100 also
// keeps clear of IDOK and IDCANCEL.
enum Id {
    kStatic = 100, kGroup, kCheck, kRadio1, kRadio2, kEdit, kDialogList, kCombo, kSpinEdit, kSpin, kCustButton, kSwatch
};

// One notification as SampleProc saw it. The meaning of code depends on the message: the high word
// of wParam for WM_COMMAND, the message number itself for a spinner, and the message number plus
// the high word for a swatch.
struct DialogNote {
    int id;
    int code;
    bool operator==(const DialogNote& o) const { return id == o.id && code == o.code; }
};
// Global because SampleProc is a plain function with no test object to write to. Notes pile up in
// order of arrival until SetUp or a test clears them.
std::vector<DialogNote> gNotes;

// Builds the template that the tests share. Positions and sizes are in dialog units, and the order
// of the items is also the tab order, so moving a line can change what the focus checks expect.
DialogTemplate SampleTemplate()
{
    DialogTemplate t;
    t.caption = "Sample Dialog";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    t.x = 10;
    t.y = 10;
    t.cx = 220;
    t.cy = 170;
    // Adds WS_VISIBLE to every item, so the calls below pass only the styles that set a control
    // apart.
    auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy,
                   DWORD ex = 0) { t.items.push_back({cls, text, id, style | WS_VISIBLE, ex, x, y, cx, cy}); };
    add(WC_STATIC, "Name:", kStatic, SS_LEFT, 7, 9, 30, 8);
    add(WC_EDIT, "", kEdit, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 40, 7, 80, 12);
    add(WC_BUTTON, "Options", kGroup, BS_GROUPBOX, 7, 24, 110, 50);
    add(WC_BUTTON, "Enabled", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 14, 36, 60, 10);
    // WS_GROUP here opens the radio group. Second has no WS_GROUP and so belongs to it, and the
    // list box, which has one, ends it.
    add(WC_BUTTON, "First", kRadio1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 48, 45, 10);
    add(WC_BUTTON, "Second", kRadio2, BS_AUTORADIOBUTTON, 62, 48, 45, 10);
    add(WC_LISTBOX, "", kDialogList, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_BORDER | WS_GROUP, 125, 7, 88, 50);
    // In a Win32 template the height of a drop-down combo includes its opened list, which is why
    // 60 units are given to a one-line field.
    add(WC_COMBOBOX, "", kCombo, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 125, 62, 88, 60);
    add(CUSTEDITWINDOWCLASS, "", kSpinEdit, WS_TABSTOP, 7, 82, 40, 10);
    add(SPINNERWINDOWCLASS, "", kSpin, 0, 48, 82, 7, 10);
    add(CUSTBUTTONWINDOWCLASS, "Pick", kCustButton, WS_TABSTOP, 60, 82, 50, 12);
    add(COLORSWATCHWINDOWCLASS, "", kSwatch, 0, 125, 82, 30, 12);
    // The default push button is the one that Enter presses from the plain edit; the modal test
    // ends its dialog that way.
    add(WC_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 150, 50, 14);
    add(WC_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 150, 50, 14);
    return t;
}

// Fills the controls at start-up and afterwards records notifications in gNotes. It ends the
// dialog with the button's id on OK or Cancel, and that id becomes the result of a modal call.
INT_PTR SampleProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        for (const char* s : {"Alpha", "Beta", "Gamma"})
            SendDlgItemMessage(dlg, kDialogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // The tests address these rows by index: 2 is Vector and 3, the last, is Matrix.
        for (const char* s : {"Integer", "Real", "Vector", "Matrix"})
            SendDlgItemMessage(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(dlg, kCombo, CB_SETCURSEL, 0, 0);
        // Limits 0 to 100 with a start value of 5; the spinner checks build on these numbers.
        SetupIntSpinner(dlg, kSpin, kSpinEdit, 0, 100, 5);
        GetICustButton(GetDlgItem(dlg, kCustButton))->SetType(CBT_CHECK);
        GetIColorSwatch(GetDlgItem(dlg, kSwatch), RGB(200, 40, 40), "Swatch Colour");
        CheckRadioButton(dlg, kRadio1, kRadio2, kRadio1);
        // TRUE from WM_INITDIALOG leaves the initial focus to the dialog code, which picks the
        // first tab stop. In this template that is kEdit.
        return TRUE;
    }
    case WM_COMMAND:
        // Recorded before EndDialog, so the click that closes the dialog is noted too.
        gNotes.push_back({LOWORD(wParam), HIWORD(wParam)});
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    case CC_SPINNER_CHANGE:
        gNotes.push_back({LOWORD(wParam), int(CC_SPINNER_CHANGE)});
        return TRUE;
    case CC_COLOR_CHANGE:
        // The high word is added to keep two kinds of change apart: changes made while the colour
        // dialog is open arrive as CC_COLOR_CHANGE + 1, the final colour as CC_COLOR_CHANGE + 0.
        gNotes.push_back({LOWORD(wParam), int(CC_COLOR_CHANGE) + HIWORD(wParam)});
        return TRUE;
    default:
        return FALSE;
    }
    (void)lParam;
}

// Middle of a control in its own client coordinates, the form ui::Click is given here. A client
// rectangle starts at 0,0, so halving right and bottom is enough.
POINT Center(HWND control)
{
    RECT r;
    GetClientRect(control, &r);
    return POINT{r.right / 2, r.bottom / 2};
}

// True if at least one such note exists, whatever its position or count. A check that must prove a
// fresh notification has to clear gNotes first.
bool Has(int id, int code)
{
    for (const DialogNote& n : gNotes)
        if (n.id == id && n.code == code)
            return true;
    return false;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { gNotes.clear(); }
    // Google Test runs TearDown even when an ASSERT has left the test early, so the reset is not
    // skipped by a failure.
    void TearDown() override { ui::ResetForTests(); }
    // Each test gets a new fixture object and therefore its own copy of the template.
    DialogTemplate tmpl = SampleTemplate();
};

TEST_F(Dialogs, TemplateIsLaidOutInDialogUnitsOfTheDialogFont)
{
    HWND dlg = CreateDialogIndirectParam(nullptr, &tmpl, nullptr, SampleProc, 0);
    ASSERT_NE(dlg, nullptr);
    // The low word is the average character width, the high word the height. A horizontal dialog
    // unit is a quarter of the first, a vertical one an eighth of the second.
    LONG bu = GetDialogBaseUnits();
    int bx = LOWORD(bu), by = HIWORD(bu);
    // Ranges rather than exact values; the later checks compute from the units actually reported.
    EXPECT_GE(bx, 5);
    EXPECT_LE(bx, 8);
    EXPECT_GE(by, 12);
    EXPECT_LE(by, 15);
    RECT client;
    GetClientRect(dlg, &client);
    // With a base width of 6, for example, 220 units give 220 * 6 / 4 = 330 pixels. MulDiv rounds
    // to nearest, so plain integer division would not always agree.
    EXPECT_EQ(client.right, MulDiv(220, bx, 4));
    EXPECT_EQ(client.bottom, MulDiv(170, by, 8));
    // A control's window rectangle, in dialog client coordinates.
    HWND edit = GetDlgItem(dlg, kEdit);
    RECT r;
    GetWindowRect(edit, &r);
    // GetWindowRect answers in screen coordinates. The screen position of the dialog's client
    // origin is subtracted to compare with template positions.
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    EXPECT_EQ(r.left - o.x, MulDiv(40, bx, 4));
    EXPECT_EQ(r.top - o.y, MulDiv(7, by, 8));
    EXPECT_EQ(r.right - r.left, MulDiv(80, bx, 4));
    EXPECT_EQ(r.bottom - r.top, MulDiv(12, by, 8));
    // The same edit as edges instead of a size: right is 40 + 80 = 120 and bottom is 7 + 12 = 19.
    RECT dlu{40, 7, 120, 19};
    MapDialogRect(dlg, &dlu);
    EXPECT_EQ(dlu.left, r.left - o.x);
    // Top and height are rounded separately, the mapped bottom only once, and both must meet. With
    // a base height of 13, 7 units give 11 and 12 give 20, which makes 31; 19 units give 30.875,
    // also 31.
    EXPECT_EQ(dlu.bottom, r.bottom - o.y);
    // WM_INITDIALOG put the focus on the first tab stop.
    EXPECT_EQ(GetFocus(), edit);
}

// Works through one modeless dialog from top to bottom. The steps build on each other, since
// focus, selections and notes carry over from one block to the next.
TEST_F(Dialogs, ClicksAndKeysDriveEveryControlKind)
{
    HWND dlg = CreateDialogIndirectParam(nullptr, &tmpl, nullptr, SampleProc, 0);
    ASSERT_NE(dlg, nullptr);
    auto item = [&](int id) { return GetDlgItem(dlg, id); };

    // Edit: typing, backspace, notifications.
    ui::Click(item(kEdit), Center(item(kEdit)));
    // The bytes C3 A4 are one character in UTF-8. Backspace must remove only the x after it and
    // leave both bytes in place.
    ui::TypeText("Zav\xC3\xA4x");
    ui::KeyPress(VK_BACK);
    char buf[64];
    GetDlgItemText(dlg, kEdit, buf, sizeof buf);
    EXPECT_STREQ(buf, "Zav\xC3\xA4");
    EXPECT_TRUE(Has(kEdit, EN_CHANGE));

    // Check box and radio group.
    ui::Click(item(kCheck), POINT{4, 4});
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
    EXPECT_TRUE(Has(kCheck, BN_CLICKED));
    EXPECT_EQ(ui::FirstCheckedInGroup(dlg, kRadio1), kRadio1);
    ui::Click(item(kRadio2), POINT{4, 4});
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), BST_UNCHECKED);
    EXPECT_EQ(ui::FirstCheckedInGroup(dlg, kRadio1), kRadio2);
    // The group box and the static let clicks through; they never notify.
    ui::Click(item(kGroup), POINT{2, 40});
    EXPECT_FALSE(Has(kGroup, BN_CLICKED));

    // List box: click the second row, then the down arrow.
    int rowHeight = int(SendDlgItemMessage(dlg, kDialogList, LB_GETITEMHEIGHT, 0, 0));
    // One and a half row heights down is the middle of row 1. The click also gives the list the
    // focus, which the arrow key below depends on.
    ui::Click(item(kDialogList), POINT{10, rowHeight + rowHeight / 2});
    EXPECT_EQ(SendDlgItemMessage(dlg, kDialogList, LB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Has(kDialogList, LBN_SELCHANGE));
    ui::KeyPress(VK_DOWN);
    EXPECT_EQ(SendDlgItemMessage(dlg, kDialogList, LB_GETCURSEL, 0, 0), 2);

    // Combo: the drop-down opens as a popup below the field; a click on a row chooses it.
    HWND combo = item(kCombo);
    ui::Click(combo, Center(combo));
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    RECT field;
    GetWindowRect(combo, &field);
    int comboRow = int(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
    // The list lies outside the combo's own window, so the click is given in screen coordinates.
    // Two and a half rows below the field is the middle of row 2, Vector.
    ui::MouseEvent(WM_LBUTTONDOWN, POINT{field.left + 10, field.bottom + 2 * comboRow + comboRow / 2}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{field.left + 10, field.bottom + 2 * comboRow + comboRow / 2}, 0);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetWindowTextString(combo), "Vector");
    EXPECT_TRUE(Has(kCombo, CBN_SELCHANGE));
    // The list is closed by now, and the arrow still moves the selection from 2 to 3.
    ui::KeyPress(VK_DOWN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);

    // Spinner: a click on the upper arrow steps up; a typed value is clamped to the limits.
    ISpinnerControl* spin = GetISpinner(item(kSpin));
    ui::Click(item(kSpin), POINT{2, 1});
    EXPECT_EQ(spin->GetIVal(), 6);
    EXPECT_EQ(GetWindowTextString(item(kSpinEdit)), "6");
    // The arrow click has already left a CC_SPINNER_CHANGE note. Clearing makes the check below
    // prove that the typed value sent its own.
    gNotes.clear();
    ui::Click(item(kSpinEdit), POINT{2, 2});
    // Selects the whole text so that typing replaces the 6 instead of adding to it.
    SendMessage(item(kSpinEdit), EM_SETSEL, 0, -1);
    ui::TypeText("250");
    ui::KeyPress(VK_RETURN); // stays in the custom edit: the dialog does not end
    EXPECT_EQ(spin->GetIVal(), 100);
    EXPECT_EQ(GetWindowTextString(item(kSpinEdit)), "100");
    EXPECT_TRUE(Has(kSpin, int(CC_SPINNER_CHANGE)));
    EXPECT_FALSE(Has(IDOK, BN_CLICKED));
    spin->SetValue(500, FALSE); // values set by code are shown as they are
    EXPECT_EQ(spin->GetIVal(), 500);
    spin->Disable();
    EXPECT_FALSE(IsWindowEnabled(item(kSpinEdit))); // disabling a spinner disables its edit

    // Custom check button.
    ICustButton* cb = GetICustButton(item(kCustButton));
    // The button toggles because SampleProc made it a CBT_CHECK button.
    ui::Click(item(kCustButton), Center(item(kCustButton)));
    EXPECT_TRUE(cb->IsChecked());
    EXPECT_TRUE(Has(kCustButton, BN_CLICKED));

    // Tab moves through the tab stops; Escape sends IDCANCEL to the dialog.
    SetFocus(item(kCheck));
    ui::KeyPress(VK_TAB);
    EXPECT_EQ(GetFocus(), item(kRadio1));
    // Kept for last, because SampleProc ends the dialog on IDCANCEL.
    ui::KeyPress(VK_ESCAPE);
    EXPECT_TRUE(Has(IDCANCEL, BN_CLICKED));
}

TEST_F(Dialogs, ModalDialogRunsThroughItsResponderAndDisablesOtherWindows)
{
    HWND owner = CreateWindowEx(0, "ZavaHostMain", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                                nullptr, nullptr);
    // Covers 400 to 500 across and 0 to 100 down, so the click at 450,50 in the responder would
    // land in it if it were enabled.
    HWND other = CreateWindowEx(0, "ZavaHostMain", "Other", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    bool othersDisabled = false;
    // Runs inside the DialogBoxIndirectParam call, while the dialog is up. The locals it captures
    // by reference must outlive that call.
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        EXPECT_EQ(r.caption, "Sample Dialog");
        // Must be sampled here: both windows are enabled again once the modal call returns.
        othersDisabled = !IsWindowEnabled(owner) && !IsWindowEnabled(other);
        ui::Click(GetDlgItem(r.dialog, kCheck), POINT{4, 4});
        ui::MouseEvent(WM_LBUTTONDOWN, POINT{450, 50}, MK_LBUTTON); // input to a disabled window is dropped
        SetFocus(GetDlgItem(r.dialog, kEdit));
        ui::KeyPress(VK_RETURN); // the default push button
    });
    INT_PTR result = DialogBoxIndirectParam(nullptr, &tmpl, owner, SampleProc, 0);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(othersDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_TRUE(Has(kCheck, BN_CLICKED));
    EXPECT_EQ(GetActiveWindow(), owner);

    // A resource template found by id through the module's resources.
    ui::RegisterDialogTemplate(reinterpret_cast<HINSTANCE>(0x2000), 405, tmpl);
    int seenId = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        seenId = r.templateId;
        ui::Click(GetDlgItem(r.dialog, IDCANCEL), POINT{5, 5});
    });
    EXPECT_EQ(DialogBoxParam(reinterpret_cast<HINSTANCE>(0x2000), MAKEINTRESOURCE(405), owner, SampleProc, 0), IDCANCEL);
    EXPECT_EQ(seenId, 405);
    // No template has id 999, so the call reports -1, which cannot be mistaken for the id of a
    // button.
    EXPECT_EQ(DialogBoxParam(reinterpret_cast<HINSTANCE>(0x2000), MAKEINTRESOURCE(999), owner, SampleProc, 0), -1);
}

TEST_F(Dialogs, MessageBoxesAreAnsweredByTheResponderWithOneOfTheirButtons)
{
    std::vector<ui::MessageBoxRequest> seen;
    int answer = IDYES;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        seen.push_back(r);
        return answer;
    });
    EXPECT_EQ(MessageBox(nullptr, "Save preferences?", "Data View", MB_YESNO | MB_ICONQUESTION), IDYES);
    answer = IDOK; // not a button of a yes/no box: counts as No
    EXPECT_EQ(MessageBox(nullptr, "Again?", "Data View", MB_YESNO), IDNO);
    // An OK box has a single button, so even a Retry answer comes back as IDOK.
    answer = IDRETRY;
    EXPECT_EQ(MessageBox(nullptr, "Can not create block", nullptr, MB_OK | MB_ICONERROR), IDOK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "Save preferences?");
    EXPECT_EQ(seen[0].caption, "Data View");
    EXPECT_EQ(seen[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    // The third box was given a null caption, which is shown as Error.
    EXPECT_EQ(seen[2].caption, "Error");
}

// Responders a caller installed before the host's main window exists answer
// the boxes that window owns: making the window keeps them.
TEST_F(Dialogs, MakingTheMainWindowKeepsInstalledResponders)
{
    int boxes = 0, dialogs = 0;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest&) {
        ++boxes;
        return IDNO;
    });
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++dialogs;
        // 7 is no button id, so getting it back shows that the value given to EndDialog is what
        // the modal call returns.
        EndDialog(r.dialog, 7);
    });
    HWND main = ui::HostMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(MessageBox(main, "Keep?", "Host", MB_YESNO), IDNO);
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &tmpl, main, SampleProc, 0), 7);
    DestroyWindow(main);
    HWND again = ui::HostMainWindow(); // made anew after it was destroyed
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(MessageBox(again, "Still?", "Host", MB_YESNO), IDNO);
    // One box before the window was destroyed and one after, both answered by the responder
    // installed at the start.
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(Dialogs, ModalCallsWithoutAResponderFailLoudly)
{
    // In this style Google Test starts the test program anew for each death test and runs this
    // test up to that statement, so the menu and window made below exist in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MessageBox(nullptr, "Lost", "Caption", MB_OK), "no responder");
    EXPECT_DEATH(DialogBoxIndirectParam(nullptr, &tmpl, nullptr, SampleProc, 0), "no responder");
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 1, "One");
    HWND w = CreateWindowEx(0, "ZavaHostMain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DEATH(TrackPopupMenu(m, TPM_RIGHTBUTTON, 0, 0, 0, w, nullptr), "no responder");
    // A replaced failure handler lets the call return its cancel value.
    std::string what;
    // Replaces the handler that ended the process in the checks above, so the next call returns
    // and can be examined.
    ui::SetMissingResponderHandler([&](const std::string& s) { what = s; });
    EXPECT_EQ(MessageBox(nullptr, "Lost", "Caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_NE(what.find("Lost"), std::string::npos);
}

TEST_F(Dialogs, PopupMenusAndMenuBarsDeliverCommandsToTheOwner)
{
    // Static because a member function of a local class cannot use the automatic variables around
    // it. It therefore outlives the test body and is cleared at the start for repeated runs.
    static std::vector<std::string> events;
    events.clear();
    struct Owner {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_COMMAND)
                events.push_back("command " + std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
            if (m == WM_INITMENUPOPUP) {
                events.push_back("initpopup");
                // Runs before the menu's items are reported to the responder, so Paste Instanced,
                // added grey, can already be chosen.
                EnableMenuItem(reinterpret_cast<HMENU>(w), 533, MF_BYCOMMAND | MF_ENABLED); // enabled on demand
            }
            if (m == WM_INITMENU)
                events.push_back("initmenu");
            return DefWindowProc(h, m, w, l);
        }
    };
    WNDCLASSEX wc;
    wc.lpfnWndProc = Owner::Proc;
    wc.lpszClassName = "MenuOwner";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND owner = CreateWindowEx(0, "MenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                nullptr);
    HMENU popup = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 100, "Scalar");
    AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "New");
    AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(popup, MF_STRING | MF_GRAYED, 532, "Paste");
    AppendMenu(popup, MF_STRING | MF_GRAYED, 533, "Paste Instanced");
    AppendMenu(popup, MF_STRING | MF_CHECKED, 401, "Show");
    // One answer per TrackPopupMenu call, in order: a grey item, an item that the owner enables,
    // and an item in the submenu. Another call would need another entry.
    std::vector<UINT> choices{532, 533, 100};
    size_t call = 0;
    ui::PopupMenuRequest last;
    ui::SetMenuResponder([&](const ui::PopupMenuRequest& r) {
        last = r;
        return choices[call++];
    });
    EXPECT_FALSE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 50, 60, 0, owner, nullptr)); // grey: not chosen
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 50, 60, 0, owner, nullptr));
    // TPM_RETURNCMD hands the id back as the result and sends no WM_COMMAND, so this call adds
    // only an initpopup event.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 50, 60, 0, owner, nullptr), 100);
    ASSERT_EQ(last.items.size(), 5u);
    EXPECT_EQ(last.items[0].text, "New");
    EXPECT_EQ(last.items[0].submenu.at(0).id, 100u);
    EXPECT_TRUE(last.items[1].separator);
    EXPECT_TRUE(last.items[2].grayed);
    EXPECT_FALSE(last.items[3].grayed); // enabled by the owner in WM_INITMENUPOPUP
    EXPECT_TRUE(last.items[4].checked);
    EXPECT_EQ(last.screen, (POINT{50, 60}));
    // Three calls give three initpopup entries but only one command: the first choice was grey and
    // the third was returned to the caller.
    std::vector<std::string> expected{"initpopup", "initpopup", "command 533/0", "initpopup"};
    EXPECT_EQ(events, expected);
    DestroyMenu(popup);

    // A menu bar from a menu resource.
    static const MenuTemplate bar{{{"&Edit", 0, MF_POPUP, {{"Copy", 122, MF_STRING, {}}, {"Paste", 532, MF_GRAYED, {}}}}}};
    static const ResourceEntry entry{RT_MENU, 9, &bar, 1};
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x3000);
    ASSERT_TRUE(RegisterResource(module, entry));
    HMENU loaded = LoadMenu(module, MAKEINTRESOURCE(9));
    ASSERT_NE(loaded, nullptr);
    SetMenu(owner, loaded);
    events.clear();
    EXPECT_TRUE(ui::ChooseMenuCommand(owner, 122));
    EXPECT_FALSE(ui::ChooseMenuCommand(owner, 532));
    EXPECT_EQ(events.at(0), "initmenu");
    // The owner hears of the menu opening before the command arrives, which gives it the chance to
    // update the items first.
    EXPECT_EQ(events.at(2), "command 122/0");
    // Takes the entry out again, so the made-up module handle does not keep its menu after this
    // test.
    UnregisterModuleResources(module);
}

TEST_F(Dialogs, ColourSwatchAndFileDialogsUseTheirResponders)
{
    HWND dlg = CreateDialogIndirectParam(nullptr, &tmpl, nullptr, SampleProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND swatch = GetDlgItem(dlg, kSwatch);
    bool ok = true;
    ui::SetColorResponder([&](const ui::ColorDialogRequest& r) -> std::optional<COLORREF> {
        EXPECT_EQ(r.title, "Swatch Colour");
        // The first run starts from the colour set in SampleProc, the second from the one the
        // first run accepted.
        EXPECT_EQ(r.initial, ok ? RGB(200, 40, 40) : RGB(1, 2, 3));
        // Each call reports a colour while the dialog is still open, as a user trying out colours
        // would. They reach SampleProc as separate notes.
        r.change(RGB(0, 255, 0));
        r.change(RGB(0, 0, 255));
        if (!ok)
            return std::nullopt;
        return RGB(1, 2, 3);
    });
    ui::Click(swatch, POINT{3, 3});
    EXPECT_EQ(GetIColorSwatch(swatch)->GetColor(), RGB(1, 2, 3));
    int changes = 0;
    // Counts only the notes for changes made with the dialog open, one for each call of r.change;
    // the final colour has a different code.
    for (const DialogNote& n : gNotes)
        changes += n.id == kSwatch && n.code == int(CC_COLOR_CHANGE) + 1;
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Has(kSwatch, int(CC_COLOR_CHANGE))); // the final colour
    ok = false;
    ui::Click(swatch, POINT{3, 3});
    EXPECT_EQ(GetIColorSwatch(swatch)->GetColor(), RGB(1, 2, 3)); // Cancel restored it

    ui::SetFileResponder([](const ui::FileDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.filter, "Zava Cache(*.pfc)|*.pfc");
        EXPECT_FALSE(r.save);
        // Given without an extension on purpose: lpstrDefExt must add .pfc to the result.
        return std::string("/tmp/cache/frame0001");
    });
    char file[260] = "";
    OPENFILENAME ofn;
    // Name and pattern are separated by null characters, and the literal's own terminator supplies
    // the second null that ends the list. The responder sees the same pair joined with a bar.
    ofn.lpstrFilter = "Zava Cache(*.pfc)\0*.pfc\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "pfc";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(file, "/tmp/cache/frame0001.pfc");
    // nFileOffset points behind the last slash: /tmp/cache/ is 11 characters long, so the name
    // starts at index 11.
    EXPECT_STREQ(file + ofn.nFileOffset, "frame0001.pfc");
    // The full path needs 24 characters and a terminator, far more than these 8 bytes, so the call
    // must fail.
    char small[8] = "";
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    EXPECT_FALSE(GetOpenFileName(&ofn)); // never written past the buffer
}

// Sets the state through calls instead of injected input, then writes the picture and checks two
// pixels, so the test does more than produce a file to look at.
TEST_F(Dialogs, SampleDialogScreenshot)
{
    HWND dlg = CreateDialogIndirectParam(nullptr, &tmpl, nullptr, SampleProc, 0);
    ASSERT_NE(dlg, nullptr);
    SetDlgItemText(dlg, kEdit, "Data Operator");
    CheckDlgButton(dlg, kCheck, BST_CHECKED);
    SendDlgItemMessage(dlg, kDialogList, LB_SETCURSEL, 1, 0);
    GetICustButton(GetDlgItem(dlg, kCustButton))->SetCheck(TRUE);
    std::string path = TestFolder::InProcess("ui-sample-dialog.png");
    ASSERT_TRUE(ui::WriteWindowPng(dlg, path));
    // The swatch shows its colour and the checked custom button its highlight.
    EXPECT_EQ(ui::WindowPixel(GetDlgItem(dlg, kSwatch), 8, 6), RGB(200, 40, 40));
    EXPECT_EQ(ui::WindowPixel(GetDlgItem(dlg, kCustButton), 5, 5), RGB(255, 222, 0));
}

} // namespace
