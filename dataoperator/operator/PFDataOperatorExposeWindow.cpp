// The Expose Parameters window: the modeless tool window in which a person
// makes, inspects, changes, reorders and removes the exposure entries of
// one Data Operator. A tree lists the operator's active sub-operators with
// their exposable parameters, a list the entries; the settings below apply
// to the entry to add or update. The window only collects input and shows
// results: every change goes through the operator's exposure edits.
//
// The frame (window class "Corvane Data Operator Expose Parameters
// Dialog") holds the child dialog 402; both keep the operator in their user
// data and hand their messages to PFDataOperator::ExposeDlgProc. The
// operator keeps both handles (expose windows 0 and 1) and destroys the
// window with its item windows, when its rollouts close outside an exposure
// edit, and in its destructor.
#include <cstdio>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/ExposureRules.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Resources.h"
#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr const char* kExposeWindowClass = "Corvane Data Operator Expose Parameters Dialog";
constexpr int kExposeDialog = 402;
// The tree's picture of a parameter (and of a sub-operator whose class has
// none) and its mask; a class's own picture comes from its descriptor.
constexpr int kParameterPicture = 414;
constexpr int kParameterPictureMask = 413;
constexpr int kClassDepotPicture = 428;  // Execute: HBITMAP* picture, HBITMAP* mask

// The child dialog's controls.
enum ExposeControl : int {
    kTree = 1359,
    kEntries = 1427,
    kRadioParameter = 1373,
    kRadioGroupBox = 1378,
    kRadioSpacer = 1379,
    kRadioText = 1377,
    kLabelCaption = 1444,
    kLabelEdit = 1354,
    kMaxWidth = 1380,
    kWidthCaption = 1355,
    kWidthEdit = 1356,
    kWidthSpin = 1357,
    kOffsetCaption = 1360,
    kOffsetEdit = 1361,
    kOffsetSpin = 1362,
    kHeightCaption = 1364,
    kHeightEdit = 1365,
    kHeightSpin = 1366,
    kBySwitch = 1363,
    kAsCheckBox = 1368,
    kRangeCaption = 1372,
    kRangeList = 1434,
    kMinCaption = 1369,
    kMinEdit = 1370,
    kMinSpin = 1371,
    kMaxCaption = 1374,
    kMaxEdit = 1375,
    kMaxSpin = 1376,
    kAdd = 1101,
    kInsert = 1102,
    kQuery = 1283,
    kUpdate = 1282,
    kRemove = 1112,
    kRemoveAll = 1114,
    kMoveUp = 1113,
    kMoveDown = 1115,
    kStatus = 1358,
    kClose = 1445,
};
// The order matches ExposeEntryType: EntryType returns a position in this array as the type, and
// SetEntryType checks the button at the type's position. Reordering one without the other would
// make "Text" create a group box, for example.
constexpr int kRadios[4] = {kRadioParameter, kRadioGroupBox, kRadioSpacer, kRadioText};
// These number the radio choices and are stored as the default entry kind at Close. They are a
// separate numbering from the kExpose kinds kept in the entries, which QueryExposedParameter
// translates into them.
enum ExposeEntryType : int { kTypeParameter = 0, kTypeGroupBox = 1, kTypeSpacer = 2, kTypeText = 3 };

// Adds the child and visible styles that the items share, so the callers pass just what differs.
// Position and size are in dialog units, not pixels.
DialogItemTemplate ExposeItem(const char* cls, const char* text, int id, DWORD style, short x, short y, short cx,
                              short cy) {
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy};
}

// Builds the template on the first call and keeps it in static storage. The resource table below
// stores its address during static initialization, so the object has to exist by then and stay at
// the same place afterwards.
const DialogTemplate& ExposeDialogTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d;
        // The style has no WS_VISIBLE: OpenExposeDialog sizes and fills the child first and shows
        // it at the end.
        d.style = WS_CHILD | DS_SETFONT;
        // The same 222 by 290 units are repeated in OpenExposeDialog, where they are mapped to
        // pixels to size the window. Change both together, or controls get cut off or leave a gap.
        d.cx = 222;
        d.cy = 290;
        auto& i = d.items;
        i.push_back(
            ExposeItem(WC_TREEVIEW, "", kTree,
                       WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 4,
                       4, 124, 150));
        // LBS_NOTIFY makes the list report selection changes, which set m_selectedEntry. There is
        // no sorting style on purpose of use: a row's place in the list is taken directly as the
        // index of the entry.
        i.push_back(
            ExposeItem(WC_LISTBOX, "", kEntries, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 132, 4, 86, 150));
        // WS_GROUP starts the radio group. The three buttons that follow have no WS_GROUP, so they
        // belong to the same group and checking one of the four clears the others.
        i.push_back(ExposeItem(WC_BUTTON, "Parameter", kRadioParameter, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4,
                               158, 50, 10));
        i.push_back(ExposeItem(WC_BUTTON, "Group Box", kRadioGroupBox, BS_AUTORADIOBUTTON, 56, 158, 50, 10));
        i.push_back(ExposeItem(WC_BUTTON, "Vertical Offset", kRadioSpacer, BS_AUTORADIOBUTTON, 108, 158, 64, 10));
        i.push_back(ExposeItem(WC_BUTTON, "Text", kRadioText, BS_AUTORADIOBUTTON, 176, 158, 40, 10));
        i.push_back(ExposeItem(WC_STATIC, "Label:", kLabelCaption, 0, 4, 174, 24, 8));
        i.push_back(ExposeItem(WC_EDIT, "", kLabelEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 30, 172, 96, 12));
        i.push_back(ExposeItem(WC_BUTTON, "Max. Width", kMaxWidth, WS_TABSTOP | BS_AUTOCHECKBOX, 132, 173, 60, 10));
        i.push_back(ExposeItem(WC_STATIC, "Width %", kWidthCaption, 0, 4, 189, 40, 8));
        // An edit field and its spinner are two controls with their own ids. They work as a pair
        // after SetupIntSpinner or SetupFloatSpinner has linked them in OpenExposeDialog.
        i.push_back(ExposeItem(CUSTEDITWINDOWCLASS, "", kWidthEdit, WS_TABSTOP, 46, 187, 30, 12));
        i.push_back(ExposeItem(SPINNERWINDOWCLASS, "", kWidthSpin, 0, 77, 187, 7, 12));
        i.push_back(ExposeItem(WC_STATIC, "Horizontal Offset %", kOffsetCaption, 0, 92, 189, 70, 8));
        i.push_back(ExposeItem(CUSTEDITWINDOWCLASS, "", kOffsetEdit, WS_TABSTOP, 164, 187, 30, 12));
        i.push_back(ExposeItem(SPINNERWINDOWCLASS, "", kOffsetSpin, 0, 195, 187, 7, 12));
        i.push_back(ExposeItem(WC_STATIC, "Extra Height:", kHeightCaption, 0, 4, 203, 44, 8));
        i.push_back(ExposeItem(CUSTEDITWINDOWCLASS, "", kHeightEdit, WS_TABSTOP, 50, 201, 30, 12));
        i.push_back(ExposeItem(SPINNERWINDOWCLASS, "", kHeightSpin, 0, 81, 201, 7, 12));
        i.push_back(
            ExposeItem(WC_BUTTON, "Enable By Switch", kBySwitch, WS_TABSTOP | BS_AUTOCHECKBOX, 104, 202, 80, 10));
        i.push_back(
            ExposeItem(WC_BUTTON, "Show As Check Box", kAsCheckBox, WS_TABSTOP | BS_AUTOCHECKBOX, 104, 215, 90, 10));
        i.push_back(ExposeItem(WC_STATIC, "Range:", kRangeCaption, 0, 4, 217, 24, 8));
        // Wide enough for "From Parameter".
        i.push_back(ExposeItem(WC_COMBOBOX, "", kRangeList, WS_TABSTOP | CBS_DROPDOWNLIST, 30, 215, 70, 40));
        i.push_back(ExposeItem(WC_STATIC, "Min:", kMinCaption, 0, 4, 232, 16, 8));
        i.push_back(ExposeItem(CUSTEDITWINDOWCLASS, "", kMinEdit, WS_TABSTOP, 22, 230, 44, 12));
        i.push_back(ExposeItem(SPINNERWINDOWCLASS, "", kMinSpin, 0, 67, 230, 7, 12));
        i.push_back(ExposeItem(WC_STATIC, "Max:", kMaxCaption, 0, 82, 232, 16, 8));
        i.push_back(ExposeItem(CUSTEDITWINDOWCLASS, "", kMaxEdit, WS_TABSTOP, 100, 230, 44, 12));
        i.push_back(ExposeItem(SPINNERWINDOWCLASS, "", kMaxSpin, 0, 145, 230, 7, 12));
        // Two rows of buttons, each wide enough for its text.
        const std::pair<int, const char*> buttons[] = {
            {kAdd, "Add"}, {kInsert, "Insert"}, {kQuery, "Query"}, {kUpdate, "Update"}, {kRemove, "Remove"}};
        // A step of 43 with a width of 41 leaves 2 units between buttons: they start at 4, 47, 90,
        // 133 and 176, and the last ends at 217, inside the width of 222.
        for (int k = 0; k < 5; ++k)
            i.push_back(ExposeItem(WC_BUTTON, buttons[k].second, buttons[k].first, WS_TABSTOP | BS_PUSHBUTTON,
                                   short(4 + 43 * k), 246, 41, 14));
        i.push_back(ExposeItem(WC_BUTTON, "Remove All", kRemoveAll, WS_TABSTOP | BS_PUSHBUTTON, 4, 262, 50, 14));
        i.push_back(ExposeItem(WC_BUTTON, "Move Up", kMoveUp, WS_TABSTOP | BS_PUSHBUTTON, 58, 262, 50, 14));
        i.push_back(ExposeItem(WC_BUTTON, "Move Down", kMoveDown, WS_TABSTOP | BS_PUSHBUTTON, 112, 262, 50, 14));
        i.push_back(ExposeItem(WC_BUTTON, "Close", kClose, WS_TABSTOP | BS_PUSHBUTTON, 168, 262, 50, 14));
        i.push_back(ExposeItem(WC_STATIC, "", kStatus, 0, 4, 280, 214, 8));
        return d;
    }();
    return t;
}

// Maps dialog id 402 to the template, so that CreateDialogParam can find it through the module's
// resources once the object below is constructed.
const ResourceEntry kExposeWindowEntries[] = {
    {RT_DIALOG, kExposeDialog, &ExposeDialogTemplate(), 1},
};
const ModuleResources kExposeWindowResources(kExposeWindowEntries, std::size(kExposeWindowEntries));

// Gives null before the user data is set and again after WM_DESTROY has cleared it, so both window
// procedures must cope with having no operator.
PFDataOperator* OperatorOfWindow(HWND hwnd) {
    return reinterpret_cast<PFDataOperator*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// Messages sent while CreateWindowEx is still running arrive before OpenExposeDialog stores the
// operator, so they take the default path. So do those that follow the frame's WM_DESTROY, which
// sets the user data back to 0.
LRESULT ExposeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (PFDataOperator* op = OperatorOfWindow(hwnd)) return op->ExposeDlgProc(hwnd, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

INT_PTR ExposeChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // CreateDialogParam passes the operator as lParam of this message. It is stored before the
    // lookup below, so WM_INITDIALOG itself already reaches the operator; earlier messages are
    // answered with FALSE.
    if (msg == WM_INITDIALOG) SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
    PFDataOperator* op = OperatorOfWindow(hwnd);
    return op ? op->ExposeDlgProc(hwnd, msg, wParam, lParam) : FALSE;
}

// Remembers a successful registration. RegisterExposeWindowClass still checks that the class
// exists, because this flag survives a reset of the window layer.
bool g_exposeClassRegistered = false;

// The tree's image list: image 0 the parameter picture, then the depot
// picture of each sub-operator class the operator offers, recorded with its
// class id. The tree keeps the list; the one it had before is destroyed.
std::vector<std::pair<Class_ID, int>> SetTreeImages(HWND tree, ICVNDataOperator& op) {
    std::vector<std::pair<Class_ID, int>> classImages;
    // Holds 16 by 16 pictures with a mask for transparency, with room for 8 at first and growing
    // by 32. If creation fails the tree keeps the list it had and no class gets a picture of its
    // own.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 32);
    if (!images) return classImages;
    HBITMAP picture = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kParameterPicture));
    HBITMAP mask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kParameterPictureMask));
    // This has to be the first addition, because FillExposeList uses image 0 for parameter rows
    // and for classes without a recorded picture.
    ImageList_Add(images, picture, mask);
    // ImageList_Add copies the bitmaps into the list, so the two loaded here can be deleted at
    // once. The bitmaps obtained from the descriptors below are not deleted, since they stay the
    // descriptors' property.
    for (HBITMAP b : {picture, mask})
        if (b) DeleteObject(b);
    for (int i = 0; i < op.NumSubOperatorClasses(); ++i) {
        ClassDesc* cd = op.SubOperatorClass(i);
        HBITMAP image = nullptr, imageMask = nullptr;  // the descriptor's own
        // A class is skipped when it has no descriptor, does not answer 1, or lacks the picture or
        // the mask. Its rows then fall back to image 0.
        if (!cd ||
            cd->Execute(kClassDepotPicture, reinterpret_cast<ULONG_PTR>(&image),
                        reinterpret_cast<ULONG_PTR>(&imageMask)) != 1 ||
            !image || !imageMask)
            continue;
        // The index comes from the list and not from i, because skipped classes take no place. If
        // class 0 has no picture, class 1 gets image 1. A result of -1 means the addition failed
        // and is not recorded.
        const int added = ImageList_Add(images, image, imageMask);
        if (added >= 0) classImages.emplace_back(cd->ClassID(), added);
    }
    // Setting a list returns the one it replaces. The tree control does not free its normal image
    // list, so without this each refill would leave one behind.
    if (HIMAGELIST old = TreeView_SetImageList(tree, images, TVSIL_NORMAL)) ImageList_Destroy(old);
    return classImages;
}

// Takes the list away from the tree before destroying it, so the control is not left with a dead
// handle. It runs in the dialog's WM_DESTROY, when the tree, a child of the dialog, can still be
// found.
void DestroyTreeImages(HWND dialog) {
    if (HWND tree = GetDlgItem(dialog, kTree))
        if (HIMAGELIST old = TreeView_SetImageList(tree, nullptr, TVSIL_NORMAL)) ImageList_Destroy(old);
}

void EnableExposeControl(HWND dlg, int id, bool on) {
    if (HWND c = GetDlgItem(dlg, id)) EnableWindow(c, on ? TRUE : FALSE);
}
// Caption, edit field and spinner are switched together so that a setting looks and acts as one
// control.
void EnableSpinner(HWND dlg, int caption, int edit, int spin, bool on) {
    EnableExposeControl(dlg, caption, on);
    EnableExposeControl(dlg, edit, on);
    EnableExposeControl(dlg, spin, on);
}
bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
// "Enable By Switch" counts only while it is enabled: a box left checked
// while a layout entry is being made asks for no master.
bool SwitchFlag(HWND dlg) { return Checked(dlg, kBySwitch) && IsWindowEnabled(GetDlgItem(dlg, kBySwitch)); }
void CheckExposeControl(HWND dlg, int id, bool on) { CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Reads the spinner through its interface, which must be released after each use. The fallback is
// returned when the control or its interface is not there.
int SpinnerInt(HWND dlg, int spin, int fallback) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin));
    if (!s) return fallback;
    const int v = s->GetIVal();
    ReleaseISpinner(s);
    return v;
}
float SpinnerFloat(HWND dlg, int spin, float fallback) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin));
    if (!s) return fallback;
    const float v = s->GetFVal();
    ReleaseISpinner(s);
    return v;
}
// FALSE sets the value without notifying the dialog, so showing an entry's settings does not look
// like input from the person. The overload for float below does the same; the type of the argument
// picks between them, so range limits have to be passed as float.
void SetSpinner(HWND dlg, int spin, int value) {
    if (ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin))) {
        s->SetValue(value, FALSE);
        ReleaseISpinner(s);
    }
}
void SetSpinner(HWND dlg, int spin, float value) {
    if (ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin))) {
        s->SetValue(value, FALSE);
        ReleaseISpinner(s);
    }
}

// Returns the position of the checked radio button, which equals its ExposeEntryType. With none
// checked the answer is 0, a parameter.
int EntryType(HWND dlg) {
    for (int k = 0; k < 4; ++k)
        if (Checked(dlg, kRadios[k])) return k;
    return 0;
}
// Sets each of the four buttons itself, because checking one from code does not clear the rest of
// the group as a click would.
void SetEntryType(HWND dlg, int type) {
    for (int k = 0; k < 4; ++k) CheckExposeControl(dlg, kRadios[k], k == type);
}

// The range list needs a parameter that can have a range; the Min and Max fields need that and the
// "Custom" choice as well, since they matter for no other choice.
void SetRangeControls(HWND dlg, bool range, bool custom) {
    EnableExposeControl(dlg, kRangeCaption, range);
    EnableExposeControl(dlg, kRangeList, range);
    EnableSpinner(dlg, kMinCaption, kMinEdit, kMinSpin, range && custom);
    EnableSpinner(dlg, kMaxCaption, kMaxEdit, kMaxSpin, range && custom);
}

// Gives the position in the list: 0 "None", 1 "From Parameter", 2 "Custom". No selection is
// reported as a negative number and counts as 0.
int RangeType(HWND dlg) {
    const LRESULT sel = SendDlgItemMessage(dlg, kRangeList, CB_GETCURSEL, 0, 0);
    return sel < 0 ? 0 : int(sel);
}

// The buffer takes 127 characters and the terminator, so a longer label is cut there.
std::string LabelText(HWND dlg) {
    char text[128] = {};
    GetDlgItemText(dlg, kLabelEdit, text, sizeof text);
    return text;
}

void Status(HWND dlg, const std::string& text) { SetDlgItemText(dlg, kStatus, text.c_str()); }

// The pattern must hold exactly one %s and no other conversion. The value is passed as an
// argument, so a percent sign in a label is shown as typed. Text beyond 511 characters is cut.
std::string Format(const char* pattern, const std::string& value) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// The name of an item's exposable parameter by its block and parameter ids
// (empty when the item no longer offers it).
std::string ExposedParamName(ReferenceTarget* sub, int code) {
    ICVNDataExposure* x = sub ? GetDataExposureInterface(sub) : nullptr;
    for (int j = 0; x && j < x->NumExposedParams(); ++j) {
        BlockID block = 0;
        ParamID id = -1;
        const char* name = x->GetExposedParam(j, block, id);
        // The block id goes into the bits above the low byte and the parameter id into the low
        // byte: block 1 with parameter 5 gives 261. ExposeTreeRows builds its codes the same way,
        // and the two must stay alike for a row's code to be found here.
        if (name && ((int(block) << 8) | (int(id) & 0xff)) == code) return name;
    }
    return {};
}

// What the status line calls an entry: its label, or, without one, the
// parameter and its item as the tree names them ("Max X" of "Spread"), or
// the kind of layout entry.
std::string EntryWords(const std::string& label, const std::string& param, const std::string& item, int type) {
    // A label of blanks shows as none: the words name the parameter then too.
    if (label.find_first_not_of(" \t") != std::string::npos) return label;
    // With no label, "Max X" and "Spread" give "Max X" of "Spread", quotes included. Without an
    // item name the part after the parameter is left out.
    if (!param.empty()) return "\"" + param + "\"" + (item.empty() ? "" : " of \"" + item + "\"");
    static const char* const kinds[4] = {"Parameter", "Group Box", "Vertical Offset", "Text"};
    // A layout entry has no parameter to name, so type 2 without a label reads "(Vertical Offset,
    // no label)". A type outside 0 to 3 is worded as a parameter, which keeps the lookup inside
    // the table.
    return std::string("(") + kinds[type >= 0 && type < 4 ? type : 0] + ", no label)";
}

// The settings a tree selection of this kind allows (0: no parameter, or a
// sub-operator's own row).
void ApplyTreeKind(HWND hwnd, int kind) {
    const bool asCheck = Checked(hwnd, kAsCheckBox);
    // Node and string lists take the full width and leave no choice. Lists, nodes and strings may
    // be either, and so may a check box parameter while "Show As Check Box" is off. The other
    // kinds get the box cleared and disabled.
    const bool forced = kind == kExposeNodeList || kind == kExposeStringList;
    const bool may =
        kind == kExposeList || kind == kExposeNode || kind == kExposeString || (kind == kExposeCheckBox && !asCheck);
    if (forced) CheckExposeControl(hwnd, kMaxWidth, true);
    if (!forced && !may) CheckExposeControl(hwnd, kMaxWidth, false);
    EnableExposeControl(hwnd, kMaxWidth, may);
    const bool full = Checked(hwnd, kMaxWidth);
    EnableSpinner(hwnd, kWidthCaption, kWidthEdit, kWidthSpin, !full);
    EnableSpinner(hwnd, kOffsetCaption, kOffsetEdit, kOffsetSpin, !full);
    EnableExposeControl(hwnd, kBySwitch, kind != 0);
    EnableExposeControl(hwnd, kAsCheckBox, kind == kExposeCheckBox);
    // Relies on the spinner kinds being numbered without a gap from kExposeInt to kExposeAngle.
    // QueryExposedParameter makes the same test.
    SetRangeControls(hwnd, kind >= kExposeInt && kind <= kExposeAngle, RangeType(hwnd) == 2);
    // A parameter row permits just the "Parameter" type; with kind 0 the three layout types become
    // available and "Text" is preselected. The two enabling steps below are each other's opposite.
    SetEntryType(hwnd, kind != 0 ? kTypeParameter : kTypeText);
    EnableExposeControl(hwnd, kRadioParameter, kind != 0);
    for (int id : {kRadioGroupBox, kRadioSpacer, kRadioText}) EnableExposeControl(hwnd, id, kind == 0);
    // Undoes what choosing "Vertical Offset" did: that type renames this caption and disables the
    // label field.
    SetDlgItemText(hwnd, kHeightCaption, "Extra Height:");
    EnableExposeControl(hwnd, kLabelCaption, true);
    EnableExposeControl(hwnd, kLabelEdit, true);
    EnableExposeControl(hwnd, kAdd, true);
    EnableExposeControl(hwnd, kInsert, true);
}

// Enables "Add" while the rollout has room for more.
void AddAllowed(HWND dlg, PFDataOperator* op) { EnableExposeControl(dlg, kAdd, op->GetExposureRolloutHeight() < 770); }

// The window class, once per module (again after the window layer was reset).
bool RegisterExposeWindowClass() {
    if (g_exposeClassRegistered) {
        WNDCLASSEX existing;
        // The flag alone is not enough: when the class is gone although it was registered once,
        // the code goes on and registers it again.
        if (GetClassInfoEx(ModuleHandle(), kExposeWindowClass, &existing)) return true;
    }
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ExposeWindowProc;
    wc.hInstance = ModuleHandle();
    wc.hIcon = LoadIcon(ModuleHandle(), MAKEINTRESOURCE(402));
    wc.hIconSm = LoadIcon(ModuleHandle(), MAKEINTRESOURCE(401));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = ColorMan()->GetBrush(COLOR_BACKGROUND_ID);
    wc.lpszClassName = kExposeWindowClass;
    // The flag is taken from the result, so a failed registration is tried again at the next
    // opening.
    g_exposeClassRegistered = RegisterClassEx(&wc) != 0;
    return g_exposeClassRegistered;
}

}  // namespace

// Opens the window, or brings an existing one forward and refills its tree. A null item lists the
// whole graph; otherwise the tree shows that item alone. Creation goes frame, handle 0, child
// dialog, handle 1, because ExposeDlgProc tells the two windows apart by these handles.
void PFDataOperator::OpenExposeDialog(ReferenceTarget* item) {
    // The control block supplies the starting values of the settings and receives them again at
    // Close, so without it there is no window to open.
    if (!m_control) return;
    RegisterExposeWindowClass();
    HWND frame = GetExposeWindow(0), dialog = GetExposeWindow(1);
    // An open window is reused, so the settings the person has made stay as they are and just the
    // tree is filled anew for the item asked for.
    if (frame && IsWindow(frame) && dialog) {
        if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
        FillExposeList(dialog, item);
        BringWindowToTop(frame);
        return;
    }
    Interface* ip = GetCOREInterface();
    frame =
        CreateWindowEx(0, kExposeWindowClass, "Expose Parameters", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                       0, 0, 300, 300, ip ? ip->GetMAXHWnd() : nullptr, nullptr, ModuleHandle(), nullptr);
    if (!frame) return;
    // The operator and handle 0 are set before the child is created. The child's first messages
    // arrive inside CreateDialogParam, when handle 1 is still null, and ExposeDlgProc recognizes
    // it then by its not being the frame.
    SetWindowLongPtr(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetExposeWindow(0, frame);
    dialog = CreateDialogParam(ModuleHandle(), MAKEINTRESOURCE(kExposeDialog), frame, ExposeChildProc,
                               reinterpret_cast<LPARAM>(this));
    if (!dialog) {
        // Destroying the frame sends it WM_DESTROY, whose handler clears the stored handles, so no
        // extra clean-up is needed here.
        DestroyWindow(frame);
        return;
    }
    SetExposeWindow(1, dialog);
    MoveWindow(dialog, 0, 0, 0, 0, FALSE);
    RECT client{};
    // The dialog's size from its template, the frame around it at the cursor.
    RECT tmpl{0, 0, 222, 290};
    // Converts dialog units to pixels for the font of this dialog, so the size fits the controls
    // whatever the font is.
    MapDialogRect(dialog, &tmpl);
    MoveWindow(dialog, 0, 0, tmpl.right, tmpl.bottom, FALSE);
    GetClientRect(dialog, &client);
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // Puts the frame up and to the left of the cursor: with the cursor at 500, 400 it starts at
    // 420, 322. The extra 8 and 25 pixels make room for borders and caption; the call after it
    // then brings the frame onto the monitor.
    MoveWindow(frame, cursor.x - 80, cursor.y - 78, client.right + 8, client.bottom + 25, FALSE);
    ui::ClampToMonitor(frame);

    // The controls from the operator's defaults.
    EnableExposeControl(dialog, kRadioParameter, false);
    const int stored = m_control->GetInt(kCtl_ExposeEntryKind);
    // No tree row is selected yet, so "Parameter" cannot be the starting type: a stored 0, or a
    // value outside the range, becomes "Text", while 1 and 2 are kept.
    SetEntryType(dialog, stored <= 0 || stored > 3 ? kTypeText : stored);
    const int type = EntryType(dialog);
    // The limits are part of the rules for input: width 20 to 95, offset 0 to 50, extra height -50
    // to 200. Full width, 100, is outside the spinner's range and is asked for through Max. Width
    // instead.
    SetupIntSpinner(dialog, kWidthSpin, kWidthEdit, 20, 95, m_control->GetInt(kCtl_DefaultWidth));
    SetupIntSpinner(dialog, kOffsetSpin, kOffsetEdit, 0, 50, m_control->GetInt(kCtl_DefaultOffset));
    SetupIntSpinner(dialog, kHeightSpin, kHeightEdit, -50, 200, m_control->GetInt(kCtl_DefaultHeight));
    EnableExposeControl(dialog, kLabelCaption, type != kTypeSpacer);
    EnableExposeControl(dialog, kLabelEdit, type != kTypeSpacer);
    EnableExposeControl(dialog, kMaxWidth, false);
    SetDlgItemText(dialog, kHeightCaption, type == kTypeSpacer ? "Height:" : "Extra Height:");
    EnableSpinner(dialog, kWidthCaption, kWidthEdit, kWidthSpin, type == kTypeText);
    EnableSpinner(dialog, kOffsetCaption, kOffsetEdit, kOffsetSpin, type == kTypeText);
    // The stored choice is shown although the box is disabled further down. SwitchFlag ignores it
    // until a parameter row enables the box.
    CheckExposeControl(dialog, kBySwitch, m_control->GetInt(kCtl_DisableByDependency) != 0);
    CheckExposeControl(dialog, kMaxWidth, m_control->GetInt(kCtl_ExposeMaxWidth) != 0);
    CheckExposeControl(dialog, kAsCheckBox, true);
    FillExposeList(dialog, item);
    if (HFONT font = ip ? ip->GetAppHFont() : nullptr)
        for (int id : {kTree, kEntries}) SendDlgItemMessage(dialog, id, WM_SETFONT, WPARAM(font), FALSE);
    UpdateExposedListUI(dialog);
    SetupFloatSpinner(dialog, kMinSpin, kMinEdit, -1e9f, 1e9f, m_control->GetFloat(kCtl_DefaultRangeMin), 0.1f);
    SetupFloatSpinner(dialog, kMaxSpin, kMaxEdit, -1e9f, 1e9f, m_control->GetFloat(kCtl_DefaultRangeMax), 0.1f);
    // The order fixes the stored range type, as the position in the list is the value. Code in
    // this file compares it with 2 for "Custom", so a new choice belongs at the end.
    for (const char* text : {"None", "From Parameter", "Custom"})
        SendDlgItemMessage(dialog, kRangeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessage(dialog, kRangeList, CB_SETCURSEL, WPARAM(m_control->GetInt(kCtl_DefaultRangeType)), 0);
    // With no parameter selected the options that belong to parameters start disabled. Selecting a
    // row enables the ones it allows through ApplyTreeKind.
    EnableExposeControl(dialog, kBySwitch, false);
    EnableExposeControl(dialog, kAsCheckBox, false);
    SetRangeControls(dialog, false, false);
    Status(dialog, Format("Select parameter to expose in %s", GetDisplayName()));
    ShowWindow(frame, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, kLabelEdit));
    // Registers the frame with the host so that it takes part in dialog message handling, such as
    // the Tab key. The frame's WM_DESTROY takes the registration back.
    if (ip) ip->RegisterDlgWnd(frame);
}

// Builds the rows as data without touching the tree control, so RefillExposeWindow can compare
// them with what is shown. A sub-operator's row, number 0, comes directly before its parameters;
// FillExposeList depends on this order to find the parent.
std::vector<PFDataOperator::ExposeTreeRow> PFDataOperator::ExposeTreeRows(ReferenceTarget* item) {
    std::vector<ExposeTreeRow> rows;
    if (!m_parameters || !IsExposureBlockConsistent(m_parameters)) return rows;
    // The active sub-operators with something to expose (only the given one when there is one).
    std::vector<int> positions;
    for (int i = 0; i < NumSubOperators(); ++i) {
        ReferenceTarget* sub = GetSubOperator(i);
        if (item && sub != item) continue;
        IPDViewItem* view = GetPDViewItemInterface(sub);
        ICVNDataExposure* x = GetDataExposureInterface(sub);
        // The position in the operator is kept, not the pointer, because the tree index is made
        // from it.
        if (view && view->IsActive() && x && x->NumExposedParams() > 0) positions.push_back(i);
        // The given item has been found, so the search can stop, whether or not the item had
        // something to show.
        if (item) break;
    }
    auto name = [&](int i) {
        IPDViewItem* view = GetPDViewItemInterface(GetSubOperator(i));
        return view ? std::string(view->GetScriptName().data()) : std::string();
    };
    // Sorts by name with repeated swaps of neighbours. The test is a strict greater-than, so items
    // with equal names keep their order in the operator and the sorting ends.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t k = 1; k < positions.size(); ++k)
            if (name(positions[k - 1]) > name(positions[k])) {
                std::swap(positions[k - 1], positions[k]);
                swapped = true;
            }
    }
    for (int position : positions) {
        ReferenceTarget* sub = GetSubOperator(position);
        ICVNDataExposure* x = GetDataExposureInterface(sub);
        ExposeTreeRow root;
        root.sub = sub;
        // The life token lets later code tell whether the sub-operator still exists before it uses
        // the plain pointer in the row.
        root.life = sub->GetLifeToken();
        // The sub-operator's position fills the bits above the low byte; the low byte is 0 for its
        // own row and the parameter's number, from 1, otherwise. Position 2 gives 512, and its
        // third parameter 515.
        root.treeIndex = position << 8;
        root.text = name(position);
        rows.push_back(root);
        for (int j = 0; j < x->NumExposedParams(); ++j) {
            BlockID block = 0;
            ParamID id = -1;
            const char* param = x->GetExposedParam(j, block, id);
            ExposeTreeRow row = root;
            row.number = j + 1;
            // Identifies the parameter by what it is, while number and treeIndex give its present
            // place and can change. The selection is found again by this code.
            row.code = (int(block) << 8) | (int(id) & 0xff);
            row.treeIndex = (position << 8) | (j + 1);
            row.text = param ? param : "";
            // An exposed parameter is shown with its label, so "Max X" exposed as "Size" reads
            // "[Max X -> Size]". When it is exposed more than once, the first entry supplies the
            // label. The row text is then no longer the plain name, which ExposedParamName looks
            // up instead.
            for (int e = 0; e < m_parameters->Count(kExpKind); ++e)
                if (m_parameters->GetReferenceTarget(kExpSource, 0, e) == sub &&
                    m_parameters->GetInt(kExpCode, 0, e) == row.code) {
                    char with[300];
                    std::snprintf(with, sizeof with, "[%s -> %s]", row.text.c_str(),
                                  m_parameters->GetStr(kExpLabel, 0, e));
                    row.text = with;
                    break;
                }
            rows.push_back(row);
        }
    }
    return rows;
}

// Rebuilds the tree and m_exposeTree together. Pointers from SelectedExposeRow and earlier tree
// handles are no longer valid after this call.
void PFDataOperator::FillExposeList(HWND dialog, ReferenceTarget* item) {
    if (!dialog || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    // The item is remembered so that a later refill shows the same choice, and its life token so
    // that the refill can tell when it has gone.
    m_exposeItem = item;
    m_exposeItemLife = item ? item->GetLifeToken() : ObjectLifeToken();
    HWND tree = GetDlgItem(dialog, kTree);
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    m_exposeTree = ExposeTreeRows(item);
    const std::vector<std::pair<Class_ID, int>> classImages = SetTreeImages(tree, *this);
    HTREEITEM first = nullptr, root = nullptr;
    // The loop takes the rows by reference because the handle of the new tree item is written into
    // them; SelectedExposeRow finds the row by that handle.
    for (ExposeTreeRow& row : m_exposeTree) {
        int image = 0;
        if (row.number == 0)
            for (const auto& [cid, index] : classImages)
                if (cid == row.sub->ClassID()) image = index;
        // A tree item can be expanded only once it has children, so a sub-operator is expanded
        // when the next one begins. The last one has no successor and is expanded after the loop.
        if (row.number == 0 && root) SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
        TVINSERTSTRUCT ins{};
        ins.hParent = row.number == 0 ? TVI_ROOT : root;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.iImage = ins.item.iSelectedImage = image;
        ins.item.pszText = const_cast<char*>(row.text.c_str());
        ins.item.lParam = LPARAM(row.treeIndex);
        row.handle = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
        if (row.number == 0) root = row.handle;
        if (!first) first = row.handle;
    }
    if (root) SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    // Expanding can scroll the tree, so the first row is brought back into view at the end.
    if (first) SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(first));
    SendMessage(tree, TVM_SETBKCOLOR, 0, LPARAM(RGB(225, 225, 225)));
    SendMessage(tree, TVM_SETTEXTCOLOR, 0, LPARAM(RGB(0, 0, 0)));
}

// Returns a pointer into m_exposeTree, valid until the tree is filled again. Null means that
// nothing is selected or that the selected handle belongs to no recorded row.
const PFDataOperator::ExposeTreeRow* PFDataOperator::SelectedExposeRow(HWND dialog) {
    auto item = reinterpret_cast<HTREEITEM>(SendDlgItemMessage(dialog, kTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return nullptr;
    for (const ExposeTreeRow& row : m_exposeTree)
        if (row.handle == item) return &row;
    return nullptr;
}

// Turns the selected row into a tree index that is right now, since the graph may have changed
// after the tree was filled. True with index 0 and no selection stands for a layout entry; false
// leaves a reason in why for the status line.
bool PFDataOperator::ResolveExposeSelection(HWND dialog, int& treeIndex, std::string& why) {
    treeIndex = 0;
    auto item = reinterpret_cast<HTREEITEM>(SendDlgItemMessage(dialog, kTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return true;  // nothing selected: a layout entry
    const ExposeTreeRow* row = SelectedExposeRow(dialog);
    if (!row) {
        why = "the list changed; select the parameter again";
        return false;
    }
    // The item's own row text is its name as the tree shows it.
    std::string name = row->text;
    for (const ExposeTreeRow& r : m_exposeTree)
        if (r.sub == row->sub && r.number == 0) name = r.text;
    int position = -1;
    // The token is checked before the pointer is compared: memory of a deleted sub-operator can be
    // used again, and a new object at that address would otherwise pass for the old one.
    if (row->life.Alive())
        for (int i = 0; i < NumSubOperators() && position < 0; ++i)
            if (GetSubOperator(i) == row->sub) position = i;
    if (position < 0) {
        why = "\"" + name + "\" is no longer in the graph";
        return false;
    }
    if (row->number == 0) {
        // The low byte stays 0, which means no parameter, so selecting a sub-operator's own row
        // leads to a layout entry too.
        treeIndex = position << 8;
        return true;
    }
    // The parameter by what it is: a change of the item's settings may have
    // moved it in the item's list, or taken it away.
    if (ICVNDataExposure* x = GetDataExposureInterface(row->sub))
        for (int j = 0; j < x->NumExposedParams(); ++j) {
            BlockID block = 0;
            ParamID id = -1;
            if (x->GetExposedParam(j, block, id) && ((int(block) << 8) | (int(id) & 0xff)) == row->code) {
                treeIndex = (position << 8) | (j + 1);
                return true;
            }
        }
    why = "\"" + name + "\" no longer offers it";
    return false;
}

// Brings the window up to date after a change. It returns without touching the controls when the
// rows are the same, unless always is set; otherwise it fills the tree again and restores the
// selection, or explains its loss.
void PFDataOperator::RefillExposeWindow(bool always) {
    HWND dialog = GetExposeWindow(1);
    // The flag keeps a refill from starting inside another one, which would replace the rows the
    // outer call is still working with.
    if (!dialog || m_exposeRefilling || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    // A window opened for one item lists it alone while it is in the graph;
    // once it has gone, a window opened now would be the whole graph's.
    if (m_exposeItem && (!m_exposeItemLife.Alive() || !HasSubOperator(m_exposeItem))) {
        m_exposeItem = nullptr;
        m_exposeItemLife = ObjectLifeToken();
    }
    const std::vector<ExposeTreeRow> rows = ExposeTreeRows(m_exposeItem);
    // Compares the number of rows first, so the loop below can index both lists with the same i.
    bool same = !always && rows.size() == m_exposeTree.size();
    for (size_t i = 0; same && i < rows.size(); ++i) same = rows[i].SameRow(m_exposeTree[i]);
    if (same) return;
    // What is needed of the selected row is copied out here, because FillExposeList replaces
    // m_exposeTree and this pointer with it.
    const ExposeTreeRow* selected = SelectedExposeRow(dialog);
    const bool hadSelection = selected != nullptr;
    ReferenceTarget* sub = selected ? selected->sub : nullptr;
    const int number = selected ? selected->number : 0, code = selected ? selected->code : 0;
    std::string name = selected ? selected->text : std::string();
    // For a parameter the item's name is taken from its own row, so the message below names the
    // sub-operator that the person knows from the tree.
    for (const ExposeTreeRow& r : m_exposeTree)
        if (selected && r.sub == sub && r.number == 0) name = r.text;
    // While this is set the WM_NOTIFY handler ignores selection changes. Otherwise deleting and
    // selecting rows here would run ApplyTreeKind and change settings the person has made.
    m_exposeRefilling = true;
    FillExposeList(dialog, m_exposeItem);
    HTREEITEM again = nullptr;
    // A parameter is matched by its code and not its number: if it moved from third to second
    // place it is still found. A sub-operator's own row has no code to compare and is matched by
    // number 0.
    for (const ExposeTreeRow& r : m_exposeTree)
        if (hadSelection && r.sub == sub && (number == 0 ? r.number == 0 : r.number != 0 && r.code == code))
            again = r.handle;
    // The same parameter of the same item, selected as it was: the settings
    // below the tree already show it.
    if (again) SendDlgItemMessage(dialog, kTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(again));
    // Cleared after the selection is restored, so that the notification for it is still ignored.
    m_exposeRefilling = false;
    if (hadSelection && !again) {
        // What was selected is gone: the settings go back to those of no
        // parameter, and the status line says why.
        ApplyTreeKind(dialog, 0);
        char text[400];
        std::snprintf(text, sizeof text, "\"%s\" is no longer listed. Select parameter to expose in %s", name.c_str(),
                      GetDisplayName().c_str());
        Status(dialog, text);
    }
    UpdateExposedListUI(dialog);
}

// Fills the list from the parameter block in the order of the entries, restores the selection and
// sets the buttons that depend on it. Call it after a change to the entries, since the old row
// numbers may no longer fit.
void PFDataOperator::UpdateExposedListUI(HWND dialog) {
    if (!dialog || !m_parameters || !IsExposureBlockConsistent(m_parameters)) return;
    HWND list = GetDlgItem(dialog, kEntries);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    const int count = m_parameters->Count(kExpKind);
    for (int i = 0; i < count; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_parameters->GetStr(kExpLabel, 0, i)));
    // When entries were removed, the selected index can lie past the end. With 3 entries left,
    // index 3 becomes -1, no selection, while index 2 is kept.
    if (m_selectedEntry >= count) m_selectedEntry = -1;
    if (m_selectedEntry != -1) SendMessage(list, LB_SETCURSEL, WPARAM(m_selectedEntry), 0);
    const bool selected = m_selectedEntry >= 0;
    EnableExposeControl(dialog, kRemoveAll, count > 0);
    for (int id : {kRemove, kInsert, kQuery, kUpdate}) EnableExposeControl(dialog, id, selected);
    EnableExposeControl(dialog, kMoveUp, m_selectedEntry > 0);
    // The last entry cannot move down and, above, the first cannot move up. With a single entry
    // both buttons are disabled.
    EnableExposeControl(dialog, kMoveDown, selected && m_selectedEntry < count - 1);
}

// Shows a stored entry in the settings so that it can be changed and written back with Update. It
// returns false and changes nothing for an index outside the list or an inconsistent block.
bool PFDataOperator::QueryExposedParameter(int index, HWND dialog) {
    if (index < 0 || !m_parameters || !IsExposureBlockConsistent(m_parameters) ||
        index >= m_parameters->Count(kExpKind))
        return false;
    m_selectedEntry = index;
    IParamBlock2* p = m_parameters;
    SetDlgItemText(dialog, kLabelEdit, p->GetStr(kExpLabel, 0, index));
    const int kind = p->GetInt(kExpKind, 0, index);
    const int width = p->GetInt(kExpWidth, 0, index);
    // The stored height contains the control's basic height, while the field shows just the extra.
    // The switch takes off the part for the kind: a check box stored at 26 shows 10. A spacer has
    // no basic height and shows its value as it is.
    int extra = p->GetInt(kExpHeight, 0, index);
    bool forced = false, allowed = false;
    int type = kTypeParameter;
    switch (kind) {
        case kExposeSpacer:
            type = kTypeSpacer, forced = true;
            break;
        case kExposeGroupBox:
            type = kTypeGroupBox, forced = true, extra -= 16;
            break;
        case kExposeLabel:
            type = kTypeText, extra -= 16;
            break;
        case kExposeCheckBox:
            extra -= 16;
            break;
        case kExposeList:
        case kExposeNode:
        case kExposeString:
            // These kinds need two heights, as the wide form is taller. Stored at 60, an entry
            // wider than kNarrowWidthLimit shows 10 and a narrow one 35.
            allowed = true, extra -= width > kNarrowWidthLimit ? 50 : 25;
            break;
        case kExposeNodeList:
        case kExposeStringList:
            forced = true, extra -= 93;
            break;
        default:
            extra -= 20;
            break;
    }
    SetEntryType(dialog, type);
    // The type of an existing entry cannot be changed, so the radio buttons are disabled together.
    // Add and Insert are disabled too, because the settings now describe an entry that exists;
    // selecting a tree row enables them again.
    for (int id : kRadios) EnableExposeControl(dialog, id, false);
    EnableExposeControl(dialog, kAdd, false);
    EnableExposeControl(dialog, kInsert, false);
    EnableExposeControl(dialog, kLabelCaption, type != kTypeSpacer);
    EnableExposeControl(dialog, kLabelEdit, type != kTypeSpacer);
    SetDlgItemText(dialog, kHeightCaption, type == kTypeSpacer ? "Height:" : "Extra Height:");
    CheckExposeControl(dialog, kMaxWidth, forced || (allowed && width > kNarrowWidthLimit));
    EnableExposeControl(dialog, kMaxWidth, allowed);
    // Width and offset have no effect on an entry that fills the width, so their fields are
    // disabled and the offset shows 0.
    const bool full = forced || width > kNarrowWidthLimit;
    // A wide entry that may also be narrow shows 50, so there is a usable width when the person
    // clears Max. Width. While the box is checked, readWidth gives 100 and this number is not
    // used.
    SetSpinner(dialog, kWidthSpin, allowed && full ? 50 : forced ? 100 : width);
    SetSpinner(dialog, kOffsetSpin, full ? 0 : p->GetInt(kExpOffset, 0, index));
    EnableSpinner(dialog, kWidthCaption, kWidthEdit, kWidthSpin, !full);
    EnableSpinner(dialog, kOffsetCaption, kOffsetEdit, kOffsetSpin, !full);
    SetSpinner(dialog, kHeightSpin, extra);
    // The box reflects whether the entry has a master at present. It is enabled just for kinds
    // numbered above kExposeLabel, which leaves out the layout kinds.
    CheckExposeControl(dialog, kBySwitch, p->GetReferenceTarget(kExpMaster, 0, index) != nullptr);
    EnableExposeControl(dialog, kBySwitch, kind > kExposeLabel);
    CheckExposeControl(dialog, kAsCheckBox, kind == kExposeCheckBox);
    // Shown for information: UpdateExposedParameter takes no such argument, so this choice is made
    // when the entry is added.
    EnableExposeControl(dialog, kAsCheckBox, false);
    const bool spinner = kind >= kExposeInt && kind <= kExposeAngle;
    const int range = p->GetInt(kExpRangeType, 0, index);
    SendDlgItemMessage(dialog, kRangeList, CB_SETCURSEL, WPARAM(range), 0);
    SetSpinner(dialog, kMinSpin, p->GetFloat(kExpRangeMin, 0, index));
    SetSpinner(dialog, kMaxSpin, p->GetFloat(kExpRangeMax, 0, index));
    SetRangeControls(dialog, spinner, range == 2);
    return true;
}

// Serves both windows. The frame's branch handles closing and destruction and passes the rest to
// DefWindowProc; the dialog's branch follows the dialog convention, TRUE for a handled message and
// FALSE otherwise.
LRESULT PFDataOperator::ExposeDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND frame = GetExposeWindow(0), dialog = GetExposeWindow(1);
    // The second condition covers the times when handle 1 is null although the child exists:
    // during its creation, and after the frame's WM_DESTROY has cleared both handles. Windows
    // destroys the child after the frame gets that message, so the child's own clean-up still has
    // to find its way here.
    const bool isDialog = hwnd == dialog || (dialog == nullptr && hwnd != frame);
    if (!isDialog) {
        // The frame: its system close ends the window without saving.
        if (msg == WM_CLOSE) {
            DestroyWindow(hwnd);
            return 0;
        }
        if (msg == WM_DESTROY) {
            if (Interface* ip = GetCOREInterface()) ip->UnRegisterDlgWnd(hwnd);
            // From here on the window procedure finds no operator and uses the default handling
            // for the remaining messages.
            SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
            if (GetExposeWindow(0) == hwnd) SetExposeWindow(0, nullptr);
            SetExposeWindow(1, nullptr);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_DESTROY:
            // The image list is freed while the tree still exists. The rows go too, since their
            // handles end with the tree, and the item is forgotten so that no refill refers to it.
            DestroyTreeImages(hwnd);
            m_exposeTree.clear();
            m_exposeItem = nullptr;
            m_exposeItemLife = ObjectLifeToken();
            SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
            if (GetExposeWindow(1) == hwnd) SetExposeWindow(1, nullptr);
            return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // Other notifications, and those of other controls, are left to the default handling.
            if (!header || header->idFrom != UINT_PTR(kTree) || header->code != TVN_SELCHANGED) return FALSE;
            // A refill putting the same parameter back changes no setting.
            if (m_exposeRefilling) return TRUE;
            int tree = 0;
            std::string why;
            // A row that can no longer be resolved is treated as no parameter, so its settings are
            // not offered. The reason is not shown here; Add and Insert report it when pressed.
            ApplyTreeKind(hwnd, ResolveExposeSelection(hwnd, tree, why) ? GetExposedParamSlotType(tree) : 0);
            return TRUE;
        }
        case WM_COMMAND:
            break;
        default:
            return FALSE;
    }
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Read once for the whole command. An automatic radio button has changed its state before it
    // sends its click, so for the radio cases this is already the new type.
    const int type = EntryType(hwnd);
    // A spacer shows no text of its own and its label field is disabled, so it gets the fixed
    // label and not what was left in the field.
    auto readLabel = [&] { return type == kTypeSpacer ? std::string(kSpacerLabel) : LabelText(hwnd); };
    // Gives 100 for Max. Width and for a group box, whatever the spinner holds.
    auto readWidth = [&] {
        const int width = SpinnerInt(hwnd, kWidthSpin, 50);
        return Checked(hwnd, kMaxWidth) || type == kTypeGroupBox ? 100 : width;
    };
    switch (id) {
        case kLabelEdit:
            // Turns off the host's keyboard shortcuts while the person types a label, so that
            // letters reach the field. They must come back when the focus leaves, or the shortcuts
            // would stay off.
            if (code == EN_SETFOCUS) GetCOREInterface()->DisableAccelerators();
            if (code == EN_KILLFOCUS) GetCOREInterface()->EnableAccelerators();
            return TRUE;
        case kAdd:
        case kInsert: {
            const std::string label = readLabel();
            const int width = readWidth();
            // The selected parameter and its item as the tree names them,
            // for words about an entry without a label.
            auto named = [&] {
                std::string param, item;
                if (const ExposeTreeRow* row = SelectedExposeRow(hwnd); row && row->number > 0) {
                    for (const ExposeTreeRow& r : m_exposeTree)
                        if (r.sub == row->sub && r.number == 0) item = r.text;
                    // The item is asked for the plain name, as the row text may read "[Max X ->
                    // Size]". That text is the fallback when the item has gone or no longer offers
                    // the parameter.
                    if (row->life.Alive()) param = ExposedParamName(row->sub, row->code);
                    if (param.empty()) param = row->text;
                }
                return EntryWords(label, param, item, type);
            };
            // The selected tree item's own sub-operator and parameter, at its
            // place in the list now; one that left the graph is refused.
            int tree = 0;
            std::string why;
            if (!ResolveExposeSelection(hwnd, tree, why)) {
                // The reason is joined on after formatting and does not pass through the pattern.
                Status(hwnd, Format("Cannot add parameter %s", named()) + ": " + why);
                AddAllowed(hwnd, this);
                return TRUE;
            }
            bool done = false;
            // Asks whether the entry is allowed before making it; when it is not, done stays false
            // and the status line reports the failure.
            if (CanExposeParameter(tree, label.c_str(), width, Checked(hwnd, kAsCheckBox))) {
                // Insert with entry 2 selected passes 2. Add passes -1, and so does Insert when no
                // entry is selected, so it then acts like Add.
                const int at = id == kAdd || m_selectedEntry < 0 ? -1 : m_selectedEntry;
                done = ExposeParameter(tree, label.c_str(), width, SpinnerInt(hwnd, kOffsetSpin, 0),
                                       SpinnerInt(hwnd, kHeightSpin, 40), SwitchFlag(hwnd), at, RangeType(hwnd),
                                       SpinnerFloat(hwnd, kMinSpin, 0.0f), SpinnerFloat(hwnd, kMaxSpin, 0.0f),
                                       Checked(hwnd, kAsCheckBox));
            }
            Status(hwnd, Format(done ? "Parameter %s added successfully" : "Cannot add parameter %s", named()));
            AddAllowed(hwnd, this);
            return TRUE;
        }
        case kUpdate: {
            const std::string label = readLabel();
            const int width = readWidth();
            if (m_selectedEntry < 0) {
                Status(hwnd, Format("Select exposed parameter to update in %s", GetDisplayName()));
            } else {
                // Copied before the update, so the message below is about the entry that was
                // updated even if the selection changes meanwhile.
                const int index = m_selectedEntry;
                bool done = false;
                if (CanChangeEntryWidth(index, width))
                    done =
                        UpdateExposedParameter(index, label.c_str(), width, SpinnerInt(hwnd, kOffsetSpin, 0),
                                               SpinnerInt(hwnd, kHeightSpin, 40), SwitchFlag(hwnd), RangeType(hwnd),
                                               SpinnerFloat(hwnd, kMinSpin, 0.0f), SpinnerFloat(hwnd, kMaxSpin, 0.0f));
                // Without a label, the entry's own parameter and item.
                std::string param, item;
                // The count is read again after the update, so that a changed list does not lead
                // to reading past its end. A layout entry has no source, and EntryWords then names
                // its type.
                if (m_parameters && index < m_parameters->Count(kExpKind))
                    if (ReferenceTarget* source = m_parameters->GetReferenceTarget(kExpSource, 0, index)) {
                        param = ExposedParamName(source, m_parameters->GetInt(kExpCode, 0, index));
                        if (IPDViewItem* view = GetPDViewItemInterface(source)) item = view->GetScriptName().data();
                    }
                Status(hwnd, Format(done ? "Parameter %s updated successfully" : "Cannot update parameter %s",
                                    EntryWords(label, param, item, type)));
            }
            AddAllowed(hwnd, this);
            return TRUE;
        }
        case kQuery:
            if (m_selectedEntry >= 0) QueryExposedParameter(m_selectedEntry, hwnd);
            return TRUE;
        case kRemove:
            if (m_selectedEntry >= 0) RemoveExposedParameter(m_selectedEntry);
            return TRUE;
        case kRemoveAll:
            RemoveAllExposedParameters();
            return TRUE;
        case kMoveUp:
        case kMoveDown:
            if (m_selectedEntry >= 0) MoveExposedParameter(m_selectedEntry, id == kMoveUp);
            return TRUE;
        case kEntries:
            if (code == LBN_SELCHANGE) {
                const LRESULT sel = SendDlgItemMessage(hwnd, kEntries, LB_GETCURSEL, 0, 0);
                // A negative result means that no row is selected and is kept as -1, the value
                // used for it throughout.
                m_selectedEntry = sel < 0 ? -1 : int(sel);
                const int count = m_parameters ? m_parameters->Count(kExpKind) : 0;
                for (int c : {kRemove, kInsert, kQuery, kUpdate}) EnableExposeControl(hwnd, c, m_selectedEntry >= 0);
                EnableExposeControl(hwnd, kMoveUp, m_selectedEntry > 0);
                EnableExposeControl(hwnd, kMoveDown, m_selectedEntry >= 0 && m_selectedEntry < count - 1);
            }
            return TRUE;
        case kRadioParameter:
        case kRadioGroupBox:
        case kRadioSpacer:
        case kRadioText: {
            EnableExposeControl(hwnd, kLabelCaption, type != kTypeSpacer);
            EnableExposeControl(hwnd, kLabelEdit, type != kTypeSpacer);
            SetDlgItemText(hwnd, kHeightCaption, type == kTypeSpacer ? "Height:" : "Extra Height:");
            // For "Parameter" the remaining settings stay as ApplyTreeKind left them, since they
            // depend on the kind of parameter and not on this button.
            if (type == kTypeParameter) return TRUE;
            EnableExposeControl(hwnd, kMaxWidth, false);
            // Group boxes and spacers take the full width, so the box is checked for them; text
            // has a width of its own and gets it cleared. Falling through to the next case then
            // sets the width and offset fields from this new state.
            CheckExposeControl(hwnd, kMaxWidth, type != kTypeText);
            EnableExposeControl(hwnd, kBySwitch, false);
            EnableExposeControl(hwnd, kAsCheckBox, false);
            SetRangeControls(hwnd, false, false);
            [[fallthrough]];
        }
        case kMaxWidth: {
            const bool full = Checked(hwnd, kMaxWidth);
            EnableSpinner(hwnd, kWidthCaption, kWidthEdit, kWidthSpin, !full);
            EnableSpinner(hwnd, kOffsetCaption, kOffsetEdit, kOffsetSpin, !full);
            return TRUE;
        }
        case kAsCheckBox: {
            const bool on = Checked(hwnd, kAsCheckBox);
            // A parameter shown as a check box cannot have the full width. Turning the option on
            // therefore clears Max. Width as well, and makes the width and offset fields available
            // again.
            EnableExposeControl(hwnd, kMaxWidth, !on);
            if (on && Checked(hwnd, kMaxWidth)) {
                CheckExposeControl(hwnd, kMaxWidth, false);
                EnableSpinner(hwnd, kWidthCaption, kWidthEdit, kWidthSpin, true);
                EnableSpinner(hwnd, kOffsetCaption, kOffsetEdit, kOffsetSpin, true);
            }
            return TRUE;
        }
        case kRangeList:
            if (code == CBN_SELCHANGE) {
                const bool custom = RangeType(hwnd) == 2;
                EnableSpinner(hwnd, kMinCaption, kMinEdit, kMinSpin, custom);
                EnableSpinner(hwnd, kMaxCaption, kMaxEdit, kMaxSpin, custom);
            }
            return TRUE;
        case kClose: {
            // The person's settings become the defaults of the next opening.
            HoldSuspendGuard quiet;
            m_control->SetValue(kCtl_ExposeEntryKind, 0, type);
            m_control->SetValue(kCtl_DefaultWidth, 0, SpinnerInt(hwnd, kWidthSpin, 50));
            m_control->SetValue(kCtl_DefaultOffset, 0, SpinnerInt(hwnd, kOffsetSpin, 0));
            m_control->SetValue(kCtl_DefaultHeight, 0, SpinnerInt(hwnd, kHeightSpin, 0));
            // Stores the box as it looks, even when disabled. SwitchFlag would store 0 whenever a
            // layout entry happened to be selected at closing.
            m_control->SetValue(kCtl_DisableByDependency, 0, Checked(hwnd, kBySwitch) ? 1 : 0);
            m_control->SetValue(kCtl_ExposeAsCheckBox, 0, Checked(hwnd, kAsCheckBox) ? 1 : 0);
            m_control->SetValue(kCtl_ExposeMaxWidth, 0, Checked(hwnd, kMaxWidth) ? 1 : 0);
            m_control->SetValue(kCtl_DefaultRangeMin, 0, SpinnerFloat(hwnd, kMinSpin, 0.0f));
            m_control->SetValue(kCtl_DefaultRangeMax, 0, SpinnerFloat(hwnd, kMaxSpin, 100.0f));
            m_control->SetValue(kCtl_DefaultRangeType, 0, RangeType(hwnd));
            // This comes last because the values above are read from controls that are destroyed
            // with the frame. After it hwnd is no longer valid, so the case returns at once.
            if (HWND f = GetExposeWindow(0)) DestroyWindow(f);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace RADudeda
