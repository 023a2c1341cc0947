// The Data Operator's "Control" rollout: its dialog templates (400 for the
// Data Operator and Data Test, 406 with the icon group for the icon
// variants, 418, 419 and 422 for the preset variants) and the password
// dialog 101, laid out in dialog units and registered as module resources;
// the rollout procedure that turns its buttons into operator messages; the
// enabling and labelling of its controls (UpdateRolloutUI); the activity
// master (pick, attach, detach), the operator's select-by-name callback and
// the Data View lock button.
//
// The lock stores only a digest of the password (SetDataViewPassword), and
// every prompt types into a fresh PasswordEntry that is wiped afterwards; a
// new password is asked twice, and unlocking checks the digest.
//
// Buttons send 80816 to 80822 and 80841; the lock and master check buttons
// show pictures 408/407 and 533/532. Pick, attach and detach of the activity
// master are each one undo step with RefreshUIRest records, and message 71834
// (the master's node deleted) detaches. The select-by-name callback serves a
// "By List" pick for the exposed slot the exposure code named (SetPickSlot).
#include <cstring>
#include <iterator>

#include "core/CVNMessages.h"
#include "core/ICVNDataExposure.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/DataViewPassword.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"

namespace RADudeda {

namespace {

// ---- texts ----

enum RolloutString : int {
    // String ids resolve through GetStringOrEmpty against the StringResource entries of
    // kRolloutResources, so a new id here needs an entry there as well.
    IDS_LOCK_DATA_VIEW = 153,
    IDS_SELECT_OBJECT = 210,
    IDS_INVALID_PASSWORD = 211,
    IDS_SIZE_LABEL = 272,
    IDS_SELECT_BUTTON = 276,
    IDS_PARAMETER_CHANGE = 277,
    IDS_DIAMETER_LABEL = 278,
    IDS_HEIGHT_LABEL = 279,
    IDS_UNDEFINED_LABEL = 280,
    IDS_WIDTH_LABEL = 281,
    IDS_LENGTH_LABEL = 282,
    IDS_SELECT_MASTER_TOOLTIP = 466,
    IDS_SELECT_ACTIVITY_MASTER = 469,
    IDS_SELECT_MASTER_TITLE = 471,
    IDS_PASSWORDS_DIFFER = 3910,
    IDS_PASSWORD_EMPTY = 3911,
};

// ---- control ids ----

enum ControlId : int {
    // These ids tie three places together: the templates that create the controls, the click
    // switch in DlgProc and the enabling code in UpdateRolloutUI. Labels have ids too, because
    // UpdateRolloutUI greys or renames them.
    kPasswordEdit = 1000,
    kExposeParameters = 1082,
    kLoadPreset = 1084,
    kIconTypeLabel = 1103,
    kIconTypeList = 1111,
    kColorCoordinated = 1135,
    kEditDataFlow = 1281,
    kUpdate = 1282,
    kActiveButton = 1283,
    kInactiveButton = 1284,
    kLockButton = 1285,
    kTimeOnLabel = 1286,
    kTimeOnEdit = 1287,
    kTimeOnSpinner = 1288,
    kTimeOffLabel = 1289,
    kTimeOffEdit = 1290,
    kTimeOffSpinner = 1291,
    kMasterButton = 1301,
    kAutoUpdate = 1348,
    kActiveAlways = 1319,
    kActiveInInterval = 1321,
    kAnimatable = 1007,
    kSavePreset = 1605,
    kActivityGroup = 1700,
    kIconGroup = 1701,
    kPasswordLabel = 1702,
};
// The three icon rows: label, edit, spinner.
constexpr int kIconRows[3][3] = {{1292, 1293, 1294}, {1295, 1296, 1297}, {1298, 1299, 1300}};

// Arrives as a WM_COMMAND id, sent by RefreshControlRollout, so it must not equal the id of a
// control on the rollout.
constexpr int kCommandRefresh = kRolloutCommandLayout;  // 100
constexpr int kPasswordDialog = 101;
// Each picture comes as a bitmap and its mask. ButtonImages picks its cache slot by the bitmap id
// alone.
constexpr int kLockBitmap = 408, kLockMask = 407, kMasterBitmap = 533, kMasterMask = 532;

// ---- templates ----

DialogItemTemplate Ctl(const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    // WS_CHILD and WS_VISIBLE are added here, so callers pass just the styles that differ from
    // control to control.
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy};
}

// The caller's height must cover the last group plus a margin of 4 units. With the activity group
// at 74 and 80 high that gives 74 + 80 + 4 = 158; an icon group of 84 added at 158 gives 158 + 84
// + 4 = 246.
DialogTemplate Rollout(short cy) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 108;
    t.cy = cy;
    return t;
}

// The editing rows of the full "Control" rollouts (not the presets').
void AddEditingRows(DialogTemplate& t) {
    // These rows end at 56 + 14 = 70, which is why the full templates start the activity group at
    // 74. A further row means moving both groups and raising the template heights.
    t.items.push_back(Ctl(WC_BUTTON, "Edit Data Flow...", kEditDataFlow, WS_TABSTOP | BS_PUSHBUTTON, 4, 4, 80, 14));
    t.items.push_back(Ctl(CUSTBUTTONWINDOWCLASS, "", kLockButton, WS_TABSTOP, 88, 3, 16, 16));
    t.items.push_back(Ctl(WC_BUTTON, "Auto Update", kAutoUpdate, WS_TABSTOP | BS_AUTOCHECKBOX, 6, 24, 54, 10));
    t.items.push_back(Ctl(WC_BUTTON, "Update", kUpdate, WS_TABSTOP | BS_PUSHBUTTON, 62, 22, 42, 14));
    t.items.push_back(
        Ctl(WC_BUTTON, "Expose Parameters...", kExposeParameters, WS_TABSTOP | BS_PUSHBUTTON, 4, 40, 100, 14));
    t.items.push_back(Ctl(WC_BUTTON, "Save Preset", kSavePreset, WS_TABSTOP | BS_PUSHBUTTON, 4, 56, 49, 14));
    t.items.push_back(Ctl(WC_BUTTON, "Load Preset", kLoadPreset, WS_TABSTOP | BS_PUSHBUTTON, 55, 56, 49, 14));
}

// The "Operator Activity:" group from y.
void AddActivityGroup(DialogTemplate& t, short y) {
    // The box is 80 high and its lowest row, Time Off, ends at y + 78. All positions inside are
    // relative to y, so the same group serves both the full and the preset layouts.
    t.items.push_back(Ctl(WC_BUTTON, "Operator Activity:", kActivityGroup, BS_GROUPBOX, 2, y, 104, 80));
    // WS_GROUP starts a radio group here. The next two radio buttons lack it and so belong to the
    // same group, which lets Windows clear the other two when one is checked. Their order and this
    // flag must stay together.
    t.items.push_back(Ctl(WC_BUTTON, "Active Always", kActiveAlways, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 8,
                          short(y + 12), 90, 10));
    t.items.push_back(
        Ctl(WC_BUTTON, "Active In Interval", kActiveInInterval, BS_AUTORADIOBUTTON, 8, short(y + 24), 90, 10));
    t.items.push_back(Ctl(WC_BUTTON, "Animatable", kAnimatable, BS_AUTORADIOBUTTON, 8, short(y + 37), 52, 10));
    // The two "Active" buttons share a spot: the bound one while animatable, a dead one otherwise.
    t.items.push_back(Ctl(CUSTBUTTONWINDOWCLASS, "Active", kActiveButton, WS_TABSTOP, 60, short(y + 35), 28, 13));
    t.items.push_back(Ctl(CUSTBUTTONWINDOWCLASS, "Active", kInactiveButton, 0, 60, short(y + 35), 28, 13));
    t.items.push_back(Ctl(CUSTBUTTONWINDOWCLASS, "", kMasterButton, WS_TABSTOP, 89, short(y + 34), 15, 15));
    t.items.push_back(Ctl(WC_STATIC, "Time On:", kTimeOnLabel, SS_RIGHT, 4, short(y + 54), 36, 8));
    t.items.push_back(Ctl(CUSTEDITWINDOWCLASS, "", kTimeOnEdit, WS_TABSTOP, 42, short(y + 52), 44, 12));
    t.items.push_back(Ctl(SPINNERWINDOWCLASS, "", kTimeOnSpinner, 0, 87, short(y + 52), 8, 12));
    t.items.push_back(Ctl(WC_STATIC, "Time Off:", kTimeOffLabel, SS_RIGHT, 4, short(y + 68), 36, 8));
    t.items.push_back(Ctl(CUSTEDITWINDOWCLASS, "", kTimeOffEdit, WS_TABSTOP, 42, short(y + 66), 44, 12));
    t.items.push_back(Ctl(SPINNERWINDOWCLASS, "", kTimeOffSpinner, 0, 87, short(y + 66), 8, 12));
}

// The "Operator Icon:" group from y; the preset templates name the rows by number.
void AddIconGroup(DialogTemplate& t, short y, bool numbered) {
    t.items.push_back(Ctl(WC_BUTTON, "Operator Icon:", kIconGroup, BS_GROUPBOX, 2, y, 104, 84));
    // The height of 120 on the list below includes the part that drops down; the closed box is
    // only as high as its font requires.
    t.items.push_back(Ctl(WC_STATIC, "Type:", kIconTypeLabel, SS_RIGHT, 4, short(y + 14), 36, 8));
    t.items.push_back(
        Ctl(WC_COMBOBOX, "", kIconTypeList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 42, short(y + 12), 58, 120));
    // The texts chosen here are just the initial ones: for a shape that IconRowsFor knows,
    // UpdateRolloutUI replaces them.
    const char* numberedLabels[3] = {"Parameter 1:", "Parameter 2:", "Parameter 3:"};
    const char* labels[3] = {"Width:", "Length:", "Height:"};
    for (int r = 0; r < 3; ++r) {
        // Rows are 14 units apart. In the full icon template, with y = 158, they start at 186, 200
        // and 214, and the check box below follows at 228. Labels sit 2 units lower than their
        // edits to line up with the text.
        const short ry = short(y + 28 + 14 * r);
        t.items.push_back(
            Ctl(WC_STATIC, numbered ? numberedLabels[r] : labels[r], kIconRows[r][0], SS_RIGHT, 2, short(ry + 2), 44, 8));
        t.items.push_back(Ctl(CUSTEDITWINDOWCLASS, "", kIconRows[r][1], WS_TABSTOP, 48, ry, 40, 12));
        t.items.push_back(Ctl(SPINNERWINDOWCLASS, "", kIconRows[r][2], 0, 89, ry, 8, 12));
    }
    t.items.push_back(Ctl(WC_BUTTON, "Color Coordinated", kColorCoordinated, WS_TABSTOP | BS_AUTOCHECKBOX, 8,
                          short(y + 70), 90, 10));
}

const DialogTemplate& ControlTemplate() {
    // Built on the first call and kept for the life of the module. The resource table stores this
    // object's address, so it must be static, and being local to the function it is ready whenever
    // the table's initialisation asks for it.
    static const DialogTemplate t = [] {
        DialogTemplate d = Rollout(158);
        AddEditingRows(d);
        AddActivityGroup(d, 74);
        return d;
    }();
    return t;
}

const DialogTemplate& ControlIconTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = Rollout(246);
        AddEditingRows(d);
        AddActivityGroup(d, 74);
        AddIconGroup(d, 158, false);
        return d;
    }();
    return t;
}

const DialogTemplate& PresetActivityTemplate() {
    static const DialogTemplate t = [] {
        // Without editing rows the group starts at 2, so the height is 2 + 80 + 4 = 86.
        DialogTemplate d = Rollout(86);
        AddActivityGroup(d, 2);
        return d;
    }();
    return t;
}

const DialogTemplate& PresetActivityIconTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = Rollout(174);
        AddActivityGroup(d, 2);
        // The icon group starts where the activity-only layout ends, at 86, and the height becomes
        // 86 + 84 + 4 = 174.
        AddIconGroup(d, 86, true);
        return d;
    }();
    return t;
}

const DialogTemplate& PresetIconTemplate() {
    static const DialogTemplate t = [] {
        // 2 + 84 + 4 = 90, the icon group standing alone.
        DialogTemplate d = Rollout(90);
        AddIconGroup(d, 2, true);
        return d;
    }();
    return t;
}

const DialogTemplate& PasswordTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.caption = "Enter Password";
        // Unlike the rollouts this is a window of its own, so it takes WS_POPUP with a caption in
        // place of the WS_CHILD style that Rollout sets.
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        d.cx = 160;
        d.cy = 46;
        d.items.push_back(Ctl(WC_STATIC, "Password:", kPasswordLabel, 0, 6, 9, 40, 8));
        d.items.push_back(Ctl(WC_EDIT, "", kPasswordEdit, WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL, 48, 7,
                              106, 12));
        // The default button style makes Enter act as OK. Escape and the close box arrive as
        // IDCANCEL, the id of the button below.
        d.items.push_back(Ctl(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 48, 26, 50, 14));
        d.items.push_back(Ctl(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 104, 26, 50, 14));
        return d;
    }();
    return t;
}

// Filling this table calls the template functions, which builds the dialogs at that moment. It
// must stay above kControlRolloutResources, because objects in one source file are initialised in
// the order they are written.
const ResourceEntry kRolloutResources[] = {
    {RT_DIALOG, kPasswordDialog, &PasswordTemplate(), 1},
    {RT_DIALOG, 400, &ControlTemplate(), 1},
    {RT_DIALOG, 406, &ControlIconTemplate(), 1},
    {RT_DIALOG, 418, &PresetActivityTemplate(), 1},
    {RT_DIALOG, 419, &PresetActivityIconTemplate(), 1},
    {RT_DIALOG, 422, &PresetIconTemplate(), 1},
    StringResource(IDS_LOCK_DATA_VIEW, "Lock Data View"),
    StringResource(IDS_SELECT_OBJECT, "Select Object"),
    StringResource(IDS_INVALID_PASSWORD, "Invalid password."),
    StringResource(IDS_SIZE_LABEL, "Size:"),
    StringResource(IDS_SELECT_BUTTON, "Select"),
    StringResource(IDS_PARAMETER_CHANGE, "Parameter Change"),
    StringResource(IDS_DIAMETER_LABEL, "Diameter:"),
    StringResource(IDS_HEIGHT_LABEL, "Height:"),
    StringResource(IDS_UNDEFINED_LABEL, "Undefined:"),
    StringResource(IDS_WIDTH_LABEL, "Width:"),
    StringResource(IDS_LENGTH_LABEL, "Length:"),
    StringResource(IDS_SELECT_MASTER_TOOLTIP, "Select Activity Master Data Operator"),
    StringResource(IDS_SELECT_ACTIVITY_MASTER, "Select Activity Master"),
    StringResource(IDS_SELECT_MASTER_TITLE, "Select Master Data Operator"),
    StringResource(IDS_PASSWORDS_DIFFER, "The two passwords differ. The Data View stays unlocked."),
    StringResource(IDS_PASSWORD_EMPTY, "An empty password cannot lock the Data View."),
};
const ModuleResources kControlRolloutResources(kRolloutResources, std::size(kRolloutResources));

// ---- pictures ----

// The lock's and the master button's images (out, in, and both disabled),
// made once per module; made again when a reset of the window layer freed them.
HIMAGELIST ButtonImages(int bitmap, int mask) {
    // Slot 0 is the lock's and slot 1 takes every other bitmap id, so a third picture would need a
    // slot of its own or it would be given the master button's images.
    static HIMAGELIST lists[2] = {nullptr, nullptr};
    HIMAGELIST& list = lists[bitmap == kLockBitmap ? 0 : 1];
    // A cached handle is reused only while it still reports images; a list that is empty or no
    // longer valid is built again below.
    if (list && ImageList_GetImageCount(list) > 0) return list;
    // ImageList_Add cuts the bitmap into pieces 16 pixels wide, so four button states need a strip
    // 64 pixels wide.
    list = ImageList_Create(16, 16, ILC_MASK, 4, 0);
    HBITMAP image = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(bitmap));
    HBITMAP maskBitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(mask));
    if (list && image) ImageList_Add(list, image, maskBitmap);
    // ImageList_Add copies the pixels, so the loaded bitmaps still belong to this function and are
    // deleted whether or not they were added.
    for (HBITMAP b : {image, maskBitmap})
        if (b) DeleteObject(b);
    return list;
}

// Gives a custom button its toggle behaviour and its pictures. The indices 0 to 3 follow the order
// of the image strip: out, in, disabled out, disabled in. The interface obtained here must be
// released again, and if none is obtained the call does nothing.
void SetupCheckButton(HWND dialog, int id, int bitmap, int mask, const char* tooltip) {
    ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
    if (!button) return;
    button->SetType(CBT_CHECK);
    button->SetImage(ButtonImages(bitmap, mask), 0, 1, 2, 3, 16, 16);
    if (tooltip) button->SetTooltip(TRUE, tooltip);
    ReleaseICustButton(button);
}

// ---- enabling ----

bool IsSpinner(HWND control) {
    // The window class name decides, so no list of spinner ids has to be kept in step with the
    // templates.
    char cls[32] = {};
    GetClassName(control, cls, sizeof cls);
    return std::strcmp(cls, SPINNERWINDOWCLASS) == 0;
}

void EnableControl(HWND dialog, int id, bool on) {
    // A control that the current template lacks is skipped silently. To enable or grey an edit
    // with a spinner, pass the spinner's id, not the edit's. Should the spinner interface be
    // unavailable, the window itself is enabled as for other controls.
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    if (IsSpinner(control)) {
        // A spinner takes its edit with it.
        if (ISpinnerControl* spinner = GetISpinner(control)) {
            spinner->Enable(on ? TRUE : FALSE);
            ReleaseISpinner(spinner);
            return;
        }
    }
    EnableWindow(control, on ? TRUE : FALSE);
}

void ShowControl(HWND dialog, int id, bool on) {
    if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

// A null tooltip leaves the present one in place: the lock button keeps the text set at start-up,
// while the master button gets a new one at each refresh.
void CheckButton(HWND dialog, int id, bool on, const char* tooltip = nullptr) {
    ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
    if (!button) return;
    button->SetCheck(on ? TRUE : FALSE);
    if (tooltip) button->SetTooltip(TRUE, tooltip);
    ReleaseICustButton(button);
}

// The three icon rows of an icon shape: label string and whether enabled;
// an unknown shape leaves the labels and enables every row.
struct IconRow {
    int label;
    bool enabled;
};
// Returns false for an unknown shape without touching rows, so the caller may read them only after
// true. Type 2, for example, gives "Diameter:" enabled and two greyed rows labelled "Undefined:".
bool IconRowsFor(int iconType, IconRow (&rows)[3]) {
    const IconRow undefined{IDS_UNDEFINED_LABEL, false};
    switch (iconType) {
        case 1:  // Box
            rows[0] = {IDS_WIDTH_LABEL, true}, rows[1] = {IDS_LENGTH_LABEL, true}, rows[2] = {IDS_HEIGHT_LABEL, true};
            return true;
        case 2:   // Circle
        case 11:  // Sphere
            rows[0] = {IDS_DIAMETER_LABEL, true}, rows[1] = undefined, rows[2] = undefined;
            return true;
        case 8:  // Plane
        case 9:  // Point
            rows[0] = {IDS_SIZE_LABEL, true}, rows[1] = undefined, rows[2] = undefined;
            return true;
        case 10:  // Rectangle
            rows[0] = {IDS_WIDTH_LABEL, true}, rows[1] = {IDS_LENGTH_LABEL, true}, rows[2] = undefined;
            return true;
        // Height stays in the third row, as it does for Box, so for these shapes it is the middle
        // row that goes unused.
        case 0:  // Arrow, Cone, Cylinder, Half Cylinder, Open Cone, Open Cylinder
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            rows[0] = {IDS_DIAMETER_LABEL, true}, rows[1] = undefined, rows[2] = {IDS_HEIGHT_LABEL, true};
            return true;
        default:
            return false;
    }
}

// ---- the password prompt ----

INT_PTR PasswordDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. Windows sends some messages before that
    // one, hence the null checks below.
    auto* entry = reinterpret_cast<PasswordEntry*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            entry = reinterpret_cast<PasswordEntry*>(lParam);
            SetWindowLongPtr(dialog, DWLP_USER, lParam);
            // AskPassword clears the entry first, so the field starts empty.
            SetDlgItemText(dialog, kPasswordEdit, entry ? entry->Buffer() : "");
            // Centred on the owner.
            RECT owner, self;
            HWND parent = GetWindow(dialog, GW_OWNER);
            if (parent && GetWindowRect(parent, &owner) && GetWindowRect(dialog, &self)) {
                // With an owner spanning 0 to 1000 and a dialog 200 wide, the left edge becomes (0
                // + 1000 - 200) / 2 = 400. If there is no owner or a rectangle cannot be read, the
                // dialog stays where Windows put it.
                const int w = self.right - self.left, h = self.bottom - self.top;
                MoveWindow(dialog, (owner.left + owner.right - w) / 2, (owner.top + owner.bottom - h) / 2, w, h, FALSE);
                ui::ClampToMonitor(dialog);
            }
            SetFocus(GetDlgItem(dialog, kPasswordEdit));
            // FALSE tells the dialog manager that the focus has already been set; TRUE would let
            // it choose the control itself.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                const bool ok = LOWORD(wParam) == IDOK;
                // The text must be read before the field is blanked below. GetDlgItemText writes
                // at most Capacity() characters including the terminator, so a longer text is cut.
                // On Cancel the entry stays as AskPassword cleared it.
                if (ok && entry)
                    GetDlgItemText(dialog, kPasswordEdit, entry->Buffer(), int(entry->Capacity()));
                SetDlgItemText(dialog, kPasswordEdit, "");  // the control keeps no copy
                EndDialog(dialog, ok ? 1 : 0);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Asks for a password into a new, empty entry; false on Cancel.
bool AskPassword(PasswordEntry& entry) {
    // The dialog is modal, so handing it the address of the caller's entry is sound: the call
    // returns only once the dialog has ended. A dialog that cannot be created returns something
    // other than 1 and so counts as Cancel.
    entry.Clear();
    HWND owner = GetCOREInterface()->GetMAXHWnd();
    return DialogBoxParam(ModuleHandle(), MAKEINTRESOURCE(kPasswordDialog), owner, PasswordDlgProc,
                          reinterpret_cast<LPARAM>(&entry)) == 1;
}

void ShowLockMessage(int text) {
    MessageBox(GetCOREInterface()->GetMAXHWnd(), GetStringOrEmpty(text), GetStringOrEmpty(IDS_LOCK_DATA_VIEW), MB_OK);
}

// ---- the undo record that refreshes the rollout ----

class RefreshUIRest : public RestoreObj {
public:
    // An undo step holds two of these, one put first with onUndo true and one put last with onUndo
    // false. Undo runs the records backwards and redo runs them forwards, so in both directions
    // the refresh comes after the parameters have changed and the rollout shows the final values.
    RefreshUIRest(PFDataOperator* op, bool onUndo) : m_op(op), m_life(op->GetLifeToken()), m_onUndo(onUndo) {}
    void Restore(int) override {
        if (m_onUndo) Refresh();
    }
    void Redo() override {
        if (!m_onUndo) Refresh();
    }
    int Size() override { return 40; }
    TSTR Description() override { return TSTR("RefreshUIRest"); }

private:
    void Refresh() {
        // The undo stack can outlive the operator and m_op does not keep it alive, so the life
        // token is asked before the pointer is used.
        if (m_life.Alive()) m_op->RefreshControlRollout();
    }
    PFDataOperator* m_op;
    ObjectLifeToken m_life;
    bool m_onUndo;
};

}  // namespace

// AskPassword is private to this source file; this gives other code the same prompt.
bool AskDataViewPassword(PasswordEntry& entry) { return AskPassword(entry); }

// ---- the rollout procedure ----

INT_PTR PFDataOperatorDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
    // Controls are described wholly by the parameter block, so without one no message is handled.
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    if (!pb) return FALSE;
    // The procedure holds no operator pointer. Messages go to whatever depends on the block, with
    // the map's address as part id, so the receiver can tell which rollout sent them.
    auto send = [&](RefMessage message) { pb->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), message); };
    switch (msg) {
        case WM_INITDIALOG:
            // Presets have no lock button, and their buttons are left without these pictures.
            if (!pb->GetInt(kCtl_IsPreset)) {
                SetupCheckButton(hWnd, kLockButton, kLockBitmap, kLockMask, GetStringOrEmpty(IDS_LOCK_DATA_VIEW));
                SetupCheckButton(hWnd, kMasterButton, kMasterBitmap, kMasterMask, nullptr);
            }
            send(kMsgDataOperatorRolloutBase);  // 80815: the operator refreshes the rollout
            return FALSE;
        case WM_DESTROY:
            send(kMsgDataOperatorRolloutBase + 9);  // 80824
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Tested before the notification code, since this command comes from the operator and
            // not from a click.
            if (id == kCommandRefresh) {
                UpdateRolloutUI(hWnd, pb);
                return FALSE;
            }
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            // Clicks are only passed on; the work is done by whoever receives the message. The
            // offsets are therefore a contract with the receiver and must change on both sides
            // together. Other clicked controls, such as the radio buttons, fall through to
            // default.
            switch (id) {
                case kEditDataFlow: send(kMsgDataOperatorRolloutBase + 1); break;      // 80816
                case kExposeParameters: send(kMsgDataOperatorRolloutBase + 2); break;  // 80817
                case kUpdate: send(kMsgDataOperatorRolloutBase + 4); break;            // 80819
                case kLockButton: send(kMsgDataOperatorRolloutBase + 5); break;        // 80820
                case kSavePreset: send(kMsgDataOperatorRolloutBase + 6); break;        // 80821
                case kLoadPreset: send(kMsgDataOperatorRolloutBase + 7); break;        // 80822
                case kMasterButton: send(kMsgDataOperatorRolloutBase + 26); break;     // 80841
                default: break;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

PFDataOperatorDlgProc& TheDataOperatorDlgProc() {
    // DlgProc works from its arguments alone, so one shared instance can serve several open
    // rollouts. Callers get a reference to a static and do not own it.
    static PFDataOperatorDlgProc proc;
    return proc;
}

// Derives the look of the whole rollout from the block and writes nothing back, so it can be run
// again at any time. The activity and icon sections run only when the template carries those
// groups: always for the full rollouts, and as exposed for the presets.
void UpdateRolloutUI(HWND hWnd, IParamBlock2* pb) {
    if (!hWnd || !pb) return;
    const bool preset = pb->GetInt(kCtl_IsPreset) != 0;
    const bool icon = pb->GetInt(kCtl_IsIcon) != 0;
    if (!preset || pb->GetInt(kCtl_ExposeActivity)) {
        const int type = pb->GetInt(kCtl_ActivityType);
        INode* master = pb->GetINode(kCtl_ActivityMaster);
        // Type 1 is the interval mode, type 2 the animatable one. The two time edits are missing
        // from this list because their spinners enable or grey them.
        for (int id : {kTimeOnLabel, kTimeOnSpinner, kTimeOffLabel, kTimeOffSpinner}) EnableControl(hWnd, id, type == 1);
        // For type 2 without a master the bound button is shown and usable. With a master it stays
        // visible but greyed, as its track is the master's. For other types the dead twin takes
        // its place.
        EnableControl(hWnd, kActiveButton, type == 2 && !master);
        ShowControl(hWnd, kActiveButton, type == 2);
        EnableControl(hWnd, kInactiveButton, false);
        ShowControl(hWnd, kInactiveButton, type != 2);
        EnableControl(hWnd, kMasterButton, type == 2);
        // The check mark follows the block and not the button's own toggling, so a refresh after a
        // pick that chose nothing shows the button out again.
        CheckButton(hWnd, kMasterButton, master != nullptr,
                    master ? master->GetName() : GetStringOrEmpty(IDS_SELECT_MASTER_TOOLTIP));
    }
    if (icon && (!preset || pb->GetInt(kCtl_ExposeIcon))) {
        // Left uninitialised on purpose of the test below: the rows are read only when known is
        // true, and the || stops before reading them otherwise.
        IconRow rows[3];
        const bool known = IconRowsFor(pb->GetInt(kCtl_IconType), rows);
        for (int r = 0; r < 3; ++r) {
            if (known) SetDlgItemText(hWnd, kIconRows[r][0], GetStringOrEmpty(rows[r].label));
            const bool on = !known || rows[r].enabled;
            EnableControl(hWnd, kIconRows[r][0], on);
            EnableControl(hWnd, kIconRows[r][2], on);
        }
    }
    // What follows concerns the editing rows, which presets do not have.
    if (preset) return;
    const bool locked = pb->GetInt(kCtl_DataViewLocked) != 0;
    CheckButton(hWnd, kLockButton, locked);
    // The lock button itself is not in this list, since it is also the way to unlock.
    for (int id : {kEditDataFlow, kAutoUpdate, kExposeParameters, kLoadPreset}) EnableControl(hWnd, id, !locked);
    // Update needs both conditions: with Auto Update on or the view locked, the button is greyed.
    EnableControl(hWnd, kUpdate, !pb->GetInt(kCtl_AutoUpdate) && !locked);
    bool hasItems = false;
    // The list can hold empty entries, so its count alone does not prove that there is an operator
    // to save. The loop stops at the first one found.
    for (int i = 0; i < pb->Count(kCtl_SubOperators) && !hasItems; ++i)
        hasItems = pb->GetReferenceTarget(kCtl_SubOperators, 0, i) != nullptr;
    EnableControl(hWnd, kSavePreset, hasItems);
}

// ---- the operator's side ----

void PFDataOperator::RefreshControlRollout() { Refresh(kCommandRefresh); }

// Works as a toggle: with a master set, the call detaches it and returns that result. Otherwise it
// runs the name dialog, in which filter limits the list and proc notes the choice. True then means
// that the dialog was run, not that a node was picked.
bool PFDataOperator::PickActivityMaster() {
    if (!m_control) return false;
    if (m_control->GetINode(kCtl_ActivityMaster)) return DetachActivityMaster();
    m_pickedMaster = nullptr;
    // Must be set before the dialog opens, because dialogTitle, filter and proc read it to tell
    // this pick from an exposure pick. It is cleared afterwards so that the next exposure pick is
    // not mistaken for a master pick.
    m_pickingMaster = true;
    Interface* ip = GetCOREInterface();
    // This marking and the one after the dialog form a pair; leaving out the second would keep the
    // nodes marked once the pick is over.
    MarkOperatorNodesPickable(ip->GetRootNode(), true);
    ip->DoHitByNameDialog(this);
    MarkOperatorNodesPickable(ip->GetRootNode(), false);
    m_pickingMaster = false;
    // The member is emptied before attaching, so no node pointer stays behind in the operator.
    INode* picked = m_pickedMaster;
    m_pickedMaster = nullptr;
    if (picked) AttachActivityMaster(picked);
    return true;
}

// Returns false, with nothing changed and no undo step begun, if the node's object yields no
// parameter block 0. Whether the node is a suitable master is not checked here: in a pick, filter
// has already done that, and other callers must see to it themselves.
bool PFDataOperator::AttachActivityMaster(INode* node) {
    if (!node || !m_control) return false;
    Object* object = GetPFObject(node->GetObjectRef());
    IParamBlock2* masterControl = object ? object->GetParamBlock(0) : nullptr;
    if (!masterControl) return false;
    // If a hold is already open, the changes join it and its opener decides whether to accept;
    // Begin and Accept here run as a pair or not at all.
    const bool begun = !theHold.Holding();
    if (begun) theHold.Begin();
    theHold.Put(new RefreshUIRest(this, true));
    // Sharing needs a track to share, so a master that has none gets a default on/off controller
    // first. This is part of the same undo step.
    if (!masterControl->GetController(kCtl_AnimatableActive))
        masterControl->SetController(kCtl_AnimatableActive, 0, NewDefaultBoolController());
    // Both operators now switch on one track: the master's.
    m_control->SetController(kCtl_AnimatableActive, 0, masterControl->GetController(kCtl_AnimatableActive), FALSE);
    // The node is stored as well as the track, since the rollout, ShareMasterActivityTrack and the
    // detach all find the master through it.
    m_control->SetValue(kCtl_ActivityMaster, 0, static_cast<ReferenceTarget*>(node));
    theHold.Put(new RefreshUIRest(this, false));
    if (begun) theHold.Accept(GetStringOrEmpty(IDS_SELECT_ACTIVITY_MASTER));
    return true;
}

// Restores the sharing when the two operators hold different tracks. A missing link anywhere from
// the master node to its controller leaves track null and ends the call without a change, and an
// equal track is not set again. No undo step is opened here.
void PFDataOperator::ShareMasterActivityTrack() {
    INode* master = m_control ? m_control->GetINode(kCtl_ActivityMaster) : nullptr;
    Object* object = master ? GetPFObject(master->GetObjectRef()) : nullptr;
    IParamBlock2* masterControl = object ? object->GetParamBlock(0) : nullptr;
    Control* track = masterControl ? masterControl->GetController(kCtl_AnimatableActive) : nullptr;
    if (track && m_control->GetController(kCtl_AnimatableActive) != track)
        m_control->SetController(kCtl_AnimatableActive, 0, track, FALSE);
}

// Returns false and changes nothing when there is no master or its object has no parameter block
// 0.
bool PFDataOperator::DetachActivityMaster() {
    if (!m_control) return false;
    INode* master = m_control->GetINode(kCtl_ActivityMaster);
    Object* object = master ? GetPFObject(master->GetObjectRef()) : nullptr;
    if (!object || !object->GetParamBlock(0)) return false;
    const bool begun = !theHold.Holding();
    if (begun) theHold.Begin();
    theHold.Put(new RefreshUIRest(this, true));
    // The cast gives the null its pointer type, so that the overload for references is called.
    m_control->SetValue(kCtl_ActivityMaster, 0, static_cast<ReferenceTarget*>(nullptr));
    // A track of its own with the same keys: the operator keeps its activity.
    TakeOwnController(m_control, kCtl_AnimatableActive);
    // Put last so that on redo it runs after the node and the track have changed.
    theHold.Put(new RefreshUIRest(this, false));
    if (begun) theHold.Accept(GetStringOrEmpty(IDS_SELECT_ACTIVITY_MASTER));
    return true;
}

// The lock flag decides the direction: unlocked asks for a new password twice, locked asks once
// for the present one. Cancelling a prompt leaves everything as it was, and after a cancelled
// first prompt the second does not appear.
void PFDataOperator::ToggleDataViewLock() {
    if (!m_control) return;
    if (!m_control->GetInt(kCtl_DataViewLocked)) {
        PasswordEntry first, second;
        if (!AskPassword(first) || !AskPassword(second)) return;
        // Comes before the comparison, because two empty entries would compare equal and pass.
        if (!first.Buffer()[0]) {
            ShowLockMessage(IDS_PASSWORD_EMPTY);
            return;
        }
        // The comparison is exact, so "Abc" and "abc" count as different.
        if (std::strcmp(first.Buffer(), second.Buffer()) != 0) {
            ShowLockMessage(IDS_PASSWORDS_DIFFER);
            return;
        }
        theHold.Begin();
        // The flag is set only once the digest is stored; a locked view without a matching digest
        // could not be unlocked through the prompt. On failure the hold is cancelled and the view
        // stays unlocked.
        const bool stored = SetDataViewPassword(first.Buffer());
        if (stored) m_control->SetValue(kCtl_DataViewLocked, 0, 1);
        if (stored)
            theHold.Accept(GetStringOrEmpty(IDS_PARAMETER_CHANGE));
        else
            theHold.Cancel();
        return;
    }
    PasswordEntry entry;
    if (!AskPassword(entry)) return;
    // A wrong password ends the call with the view still locked; another try takes another click.
    if (!CheckDataViewPassword(entry.Buffer())) {
        ShowLockMessage(IDS_INVALID_PASSWORD);
        return;
    }
    theHold.Begin();
    // Unlocking resets just the flag; the stored digest is not touched here.
    m_control->SetValue(kCtl_DataViewLocked, 0, 0);
    theHold.Accept(GetStringOrEmpty(IDS_PARAMETER_CHANGE));
}

// ---- the select-by-name callback ----

const char* PFDataOperator::dialogTitle() {
    // One callback object serves two dialogs, and m_pickingMaster tells which of them is open.
    return GetStringOrEmpty(m_pickingMaster ? IDS_SELECT_MASTER_TITLE : IDS_SELECT_OBJECT);
}

const char* PFDataOperator::buttonText() { return GetStringOrEmpty(IDS_SELECT_BUTTON); }

// A nonzero result lists the node. In a master pick the same validator class that judges the
// master parameter decides, told through owner which operator is asking.
int PFDataOperator::filter(INode* node) {
    if (m_pickingMaster) {
        PFActivityControlMasterValidatorClass validator;
        validator.owner = this;
        PB2Value value;
        value.r = node;
        return validator.Validate(value);
    }
    if (!node) return TRUE;
    // With no exposure set, no node is accepted and the list stays empty.
    return m_pickExposure && m_pickExposure->IsAcceptableNode(node) ? TRUE : FALSE;
}

void PFDataOperator::proc(INodeTab& nodes) {
    if (m_pickingMaster) {
        // Only the first node counts, and it is merely noted: PickActivityMaster attaches it after
        // the dialog has closed and the marks are removed.
        if (nodes.Count() > 0) m_pickedMaster = nodes[0];
        return;
    }
    // An empty selection ends here, so no empty undo step is made and nodes.Addr(0) below points
    // at a real element.
    if (!m_parameters || nodes.Count() == 0) return;
    const int slot = m_pickSlot;
    if (slot != 123 && slot != 124) return;  // only the node-list slots append
    IParamMap2* map = m_parameters->GetMap();
    theHold.Begin();
    if (map) map->Invalidate();
    // Adds to the nodes already in the slot and does not replace them: three picked nodes make the
    // list three entries longer, as one undo step.
    m_parameters->Append(ParamID(slot), nodes.Count(), nodes.Addr(0));
    theHold.Accept(GetStringOrEmpty(IDS_PARAMETER_CHANGE));
    RefreshUI(102, map);  // the exposed lists show the appended nodes
}

}  // namespace RADudeda
