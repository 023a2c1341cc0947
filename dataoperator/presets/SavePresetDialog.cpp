// Dialog 420, its procedure and the icon-file chooser (see the header).
#include "dataoperator/presets/SavePresetDialog.h"

#include <iterator>
#include <vector>

#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/presets/PresetSave.h"
#include "host/base/Resources.h"
#include "host/scene/Interface.h"
#include "dataoperator/presets/PresetDialogItems.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// Builds the preset save dialog from an in-memory template and moves its values to and from the
// process-wide state of ThePresetDialogState. The template and the chooser titles go into a
// resource table that is set up at start-up; ShowSavePresetDialog then sets the context and runs
// the dialog modally. On opening, the procedure fills the controls from the state; Browse, OK and
// Cancel write them back through Store. Enabling follows the ticks in the controls, not the stored
// state, so the ticks have to be set first.
constexpr auto Ctl = PresetDialogItem;

enum SaveDialogString : int {
    IDS_ACTIVE_ICON_TITLE = 195,
    IDS_INACTIVE_ICON_TITLE = 196,
    IDS_DEPOT_ICON_TITLE = 197,
};

enum ControlId : int {
    kName = 1083,
    kDescription = 1084,
    kCategory = 1085,
    kActivePath = 1086,
    kInactivePath = 1087,
    kDepotPath = 1088,
    kSuffixBox = 1365,
    kActiveBrowse = 1366,
    kInactiveBrowse = 1367,
    kDepotBrowse = 1368,
    kSuffix = 1369,
    kDataPreset = 1370,
    kOperatorTest = 1371,
    kActiveLabel = 1372,
    kInactiveLabel = 1373,
    kDepotLabel = 1374,
    kCategoryGroup = 1376,
    kExposeActivity = 1377,
    kExposeIcon = 1378,
    // Choice i uses id 1720 + i, so 1720 to 1731 are taken and must stay free of other controls.
    kPictureBase = 1720,  // the pictures beside the radios, one per choice 0 .. 11
};
// The icon radios of choices 0 to 13.
constexpr int kIconRadios[14] = {1320, 1322, 1323, 1324, 1325, 1326, 1327, 1328, 1329, 1330, 1331, 1332, 1333, 1334};
// The pictures shown beside choices 0 to 11.
constexpr int kRadioPictures[12] = {534, 540, 541, 535, 543, 544, 545, 546, 547, 548, 549, 550};

// Built once on first use and kept in a function-local static, because the resource table holds
// its address. The order of the items is also the tab order and decides which radios belong
// together.
const DialogTemplate& SavePresetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = PresetDialogFrame("Save Data Operator Preset", 300, 262);
        d.items.push_back(Ctl(WC_STATIC, "Preset/Operator Name:", -1, 0, 6, 6, 140, 8));
        d.items.push_back(Ctl(WC_EDIT, "", kName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 6, 16, 130, 12));
        d.items.push_back(
            Ctl(WC_BUTTON, "Depot Name Suffix:", kSuffixBox, WS_TABSTOP | BS_AUTOCHECKBOX, 142, 6, 78, 10));
        d.items.push_back(Ctl(WC_EDIT, "", kSuffix, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 142, 16, 72, 12));
        // WS_GROUP starts the kind pair. The next radio lacks it and so joins this group, which
        // makes ticking one clear the other.
        d.items.push_back(
            Ctl(WC_BUTTON, "Data Preset", kDataPreset, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 222, 6, 72, 10));
        d.items.push_back(Ctl(WC_BUTTON, "Operator/Test", kOperatorTest, BS_AUTORADIOBUTTON, 222, 18, 72, 10));
        d.items.push_back(Ctl(WC_BUTTON, "Category:", kCategoryGroup, BS_GROUPBOX, 6, 32, 288, 26));
        d.items.push_back(Ctl(WC_EDIT, "", kCategory, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 12, 42, 276, 12));
        d.items.push_back(Ctl(WC_STATIC, "Preset/Operator Description:", -1, 0, 6, 62, 200, 8));
        d.items.push_back(Ctl(WC_EDIT, "", kDescription,
                              WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 6,
                              72, 288, 40));
        d.items.push_back(Ctl(WC_STATIC, "Expose Control Parameters:", -1, 0, 6, 118, 100, 8));
        d.items.push_back(Ctl(WC_BUTTON, "Activity", kExposeActivity, WS_TABSTOP | BS_AUTOCHECKBOX, 110, 117, 50, 10));
        d.items.push_back(Ctl(WC_BUTTON, "Icon", kExposeIcon, WS_TABSTOP | BS_AUTOCHECKBOX, 164, 117, 40, 10));
        // Twelve picture choices in two rows, then the custom and loaded ones.
        for (int i = 0; i < 12; ++i) {
            // Six to a row, 48 units apart, with rows 22 apart: i = 7 gives x = 54 and y = 156,
            // its radio at y = 160 and its picture at x = 68.
            const short x = short(6 + (i % 6) * 48), y = short(134 + (i / 6) * 22);
            // Only the first radio carries WS_GROUP, which cuts the icon choices off from the kind
            // pair. Choices 12 and 13 below have no WS_GROUP either, so all fourteen exclude one
            // another.
            d.items.push_back(Ctl(WC_BUTTON, "", kIconRadios[i],
                                  WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), x, short(y + 4), 12, 10));
            // Created empty; WM_INITDIALOG gives it its bitmap.
            d.items.push_back(Ctl(WC_STATIC, "", kPictureBase + i, SS_BITMAP, short(x + 14), y, 16, 16));
        }
        d.items.push_back(
            Ctl(WC_BUTTON, "Custom Icons", kIconRadios[12], WS_TABSTOP | BS_AUTORADIOBUTTON, 6, 180, 70, 10));
        d.items.push_back(
            Ctl(WC_BUTTON, "From Loaded Preset", kIconRadios[13], WS_TABSTOP | BS_AUTORADIOBUTTON, 150, 180, 90, 10));
        const struct {
            const char* label;
            int labelId, edit, browse;
        } rows[3] = {{"Active:", kActiveLabel, kActivePath, kActiveBrowse},
                     {"Inactive:", kInactiveLabel, kInactivePath, kInactiveBrowse},
                     {"Depot:", kDepotLabel, kDepotPath, kDepotBrowse}};
        // The rows lie at y = 194, 209 and 224; the last one ends at 236, just above the buttons
        // at 242.
        for (int r = 0; r < 3; ++r) {
            const short y = short(194 + r * 15);
            d.items.push_back(Ctl(WC_STATIC, rows[r].label, rows[r].labelId, SS_RIGHT, 6, short(y + 2), 36, 8));
            d.items.push_back(Ctl(WC_EDIT, "", rows[r].edit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 46, y, 224, 12));
            d.items.push_back(Ctl(WC_BUTTON, "...", rows[r].browse, WS_TABSTOP | BS_PUSHBUTTON, 274, y, 20, 12));
        }
        d.items.push_back(Ctl(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 186, 242, 50, 14));
        d.items.push_back(Ctl(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 244, 242, 50, 14));
        return d;
    }();
    return t;
}

const ResourceEntry kResources[] = {
    {RT_DIALOG, kSavePresetDialog, &SavePresetTemplate(), 1},
    StringResource(IDS_ACTIVE_ICON_TITLE, "Select Image For Active Icon 22x22"),
    StringResource(IDS_INACTIVE_ICON_TITLE, "Select Image For Inactive Icon 22x22"),
    StringResource(IDS_DEPOT_ICON_TITLE, "Select Image For Depot Icon 16x16"),
};
// Takes the table by pointer and count, so it has to stay below kResources: objects of one source
// file are initialised from top to bottom.
const ModuleResources kSaveDialogResources(kResources, std::size(kResources));

// The pictures beside the radios while the dialog is open.
std::vector<HBITMAP>& RadioPictures() {
    // Filled in WM_INITDIALOG and emptied in WM_DESTROY. The list is shared by the whole process,
    // so it serves one open dialog at a time.
    static std::vector<HBITMAP> pictures;
    return pictures;
}

// The limit counts bytes: with 78, a text of 80 bytes loses its last two, while a shorter or empty
// one comes back whole.
std::string TextOf(HWND dialog, int id, std::size_t limit) {
    std::string text = GetWindowTextString(GetDlgItem(dialog, id));
    return text.substr(0, limit);
}

void Enable(HWND dialog, int id, bool on) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, on ? TRUE : FALSE);
}

// A data preset uses the category, an operator or test the suffix. The suffix text needs its box
// ticked as well, so that box calls this too.
void EnableKind(HWND dialog) {
    const bool data = IsDlgButtonChecked(dialog, kDataPreset) == BST_CHECKED;
    Enable(dialog, kCategoryGroup, data);
    Enable(dialog, kCategory, data);
    Enable(dialog, kSuffixBox, !data);
    Enable(dialog, kSuffix, !data && IsDlgButtonChecked(dialog, kSuffixBox) == BST_CHECKED);
}

// The three file rows, nine controls in all, are usable only while choice 12 is ticked.
void EnableCustom(HWND dialog) {
    const bool custom = IsDlgButtonChecked(dialog, kIconRadios[kIconChoiceCustom]) == BST_CHECKED;
    for (int id : {kActiveLabel, kInactiveLabel, kDepotLabel, kActivePath, kInactivePath, kDepotPath, kActiveBrowse,
                   kInactiveBrowse, kDepotBrowse})
        Enable(dialog, id, custom);
}

// Stores every field; kind and icon choice from the first ticked radio of their groups.
void Store(HWND dialog) {
    PresetDialogState& state = ThePresetDialogState();
    state.name = TextOf(dialog, kName, PresetDialogState::kTextLimit);
    state.useSuffix = IsDlgButtonChecked(dialog, kSuffixBox) == BST_CHECKED;
    state.suffix = TextOf(dialog, kSuffix, PresetDialogState::kTextLimit);
    state.category = TextOf(dialog, kCategory, PresetDialogState::kTextLimit);
    state.description = TextOf(dialog, kDescription, PresetDialogState::kDescriptionLimit);
    // With neither radio ticked, the kind keeps its earlier value; the icon choice below behaves
    // the same way.
    if (IsDlgButtonChecked(dialog, kDataPreset) == BST_CHECKED)
        state.kind = 0;
    else if (IsDlgButtonChecked(dialog, kOperatorTest) == BST_CHECKED)
        state.kind = 1;
    state.exposeActivity = IsDlgButtonChecked(dialog, kExposeActivity) == BST_CHECKED;
    state.exposeIcon = IsDlgButtonChecked(dialog, kExposeIcon) == BST_CHECKED;
    for (int i = 0; i < 14; ++i)
        if (IsDlgButtonChecked(dialog, kIconRadios[i]) == BST_CHECKED) {
            // The stored value is the position in kIconRadios, not the control id: a tick on 1322
            // gives choice 1.
            state.iconChoice = i;
            break;
        }
    state.activePath = TextOf(dialog, kActivePath, PresetDialogState::kPathLimit);
    state.inactivePath = TextOf(dialog, kInactivePath, PresetDialogState::kPathLimit);
    state.depotPath = TextOf(dialog, kDepotPath, PresetDialogState::kPathLimit);
}

// Carries the caller's context to WM_INITDIALOG, since the dialog is started with a zero
// parameter.
SavePresetDialogContext g_context;

}  // namespace

INT_PTR SavePresetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const PresetDialogState& state = ThePresetDialogState();
            SetDlgItemText(dialog, kName, state.name.c_str());
            CheckDlgButton(dialog, kSuffixBox, state.useSuffix ? BST_CHECKED : BST_UNCHECKED);
            SetDlgItemText(dialog, kSuffix, state.suffix.c_str());
            SetDlgItemText(dialog, kCategory, state.category.c_str());
            SetDlgItemText(dialog, kDescription, state.description.c_str());
            // The two ids are adjacent, so the range covers just this pair. A kind other than 1
            // shows as a data preset.
            CheckRadioButton(dialog, kDataPreset, kOperatorTest, state.kind == 1 ? kOperatorTest : kDataPreset);
            CheckDlgButton(dialog, kExposeActivity, state.exposeActivity ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, kExposeIcon, state.exposeIcon ? BST_CHECKED : BST_UNCHECKED);
            // Disabling leaves the tick alone, and Store reads it regardless, so exposeIcon
            // survives a visit with an operator that has no icon.
            Enable(dialog, kExposeIcon, g_context.hasIcon);
            Enable(dialog, kIconRadios[kIconChoiceLoaded], g_context.hasPresetIcons);
            // Sets each radio explicitly, because CheckDlgButton does not clear the others of a
            // group.
            for (int i = 0; i < 14; ++i)
                CheckDlgButton(dialog, kIconRadios[i], i == state.iconChoice ? BST_CHECKED : BST_UNCHECKED);
            SetDlgItemText(dialog, kActivePath, state.activePath.c_str());
            SetDlgItemText(dialog, kInactivePath, state.inactivePath.c_str());
            SetDlgItemText(dialog, kDepotPath, state.depotPath.c_str());
            for (int i = 0; i < 12; ++i) {
                HBITMAP picture = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(kRadioPictures[i]));
                // A bitmap that cannot be loaded leaves its place blank, and the choice can still
                // be picked.
                if (!picture) continue;
                // The static control does not take ownership of a bitmap sent to it, so the handle
                // is kept for deletion in WM_DESTROY.
                RadioPictures().push_back(picture);
                SendDlgItemMessage(dialog, kPictureBase + i, STM_SETIMAGE, IMAGE_BITMAP,
                                   reinterpret_cast<LPARAM>(picture));
            }
            // Both read the ticks set above. Setting a tick from code sends no WM_COMMAND, so they
            // have to be called here by hand.
            EnableKind(dialog);
            EnableCustom(dialog);
            SetFocus(GetDlgItem(dialog, kName));
            // FALSE tells the dialog manager that the focus has been set here; TRUE would let it
            // move the focus to its own choice.
            return FALSE;
        }
        case WM_DESTROY:
            for (HBITMAP picture : RadioPictures()) DeleteObject(picture);
            // Drops the deleted handles, so that the next opening starts with an empty list and
            // does not delete them again.
            RadioPictures().clear();
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            switch (id) {
                case kDataPreset:
                case kOperatorTest:
                case kSuffixBox:
                    // Automatic buttons change their tick before they notify, so the new state is
                    // already readable here.
                    EnableKind(dialog);
                    return TRUE;
                case kActiveBrowse:
                case kInactiveBrowse:
                case kDepotBrowse: {
                    // The chooser starts from the stored path, and all three boxes are refilled
                    // from the state afterwards. Without this store, paths typed by hand would be
                    // lost.
                    Store(dialog);
                    const IconFileKind which = id == kActiveBrowse     ? IconFileKind::Active
                                               : id == kInactiveBrowse ? IconFileKind::Inactive
                                                                       : IconFileKind::Depot;
                    if (ChooseIconBitmapFile(dialog, which)) {
                        const PresetDialogState& state = ThePresetDialogState();
                        SetDlgItemText(dialog, kActivePath, state.activePath.c_str());
                        SetDlgItemText(dialog, kInactivePath, state.inactivePath.c_str());
                        SetDlgItemText(dialog, kDepotPath, state.depotPath.c_str());
                    }
                    return TRUE;
                }
                case IDOK:
                case IDCANCEL:
                    // Cancel stores as well, so the typed values are back at the next opening;
                    // only the result differs.
                    Store(dialog);
                    EndDialog(dialog, id == IDOK ? 1 : 0);
                    return TRUE;
                default:
                    // The radio ids have a gap after 1320, so they are looked up in the table.
                    // Every icon radio counts, since leaving choice 12 has to disable the file
                    // rows.
                    for (int radio : kIconRadios)
                        if (id == radio) {
                            EnableCustom(dialog);
                            return TRUE;
                        }
                    break;
            }
            break;
        }
    }
    return FALSE;
}

// Blocks until the dialog closes and passes on the value given to EndDialog: 1 for OK, 0 for
// Cancel.
INT_PTR ShowSavePresetDialog(HWND owner, const SavePresetDialogContext& context) {
    g_context = context;
    return DialogBoxParam(ModuleHandle(), MAKEINTRESOURCE(kSavePresetDialog), owner, SavePresetDlgProc, 0);
}

bool ChooseIconBitmapFile(HWND owner, IconFileKind which) {
    PresetDialogState& state = ThePresetDialogState();
    // A reference into the shared state: the result is written straight to the chosen path, and a
    // cancelled chooser leaves it as it was.
    std::string& path = which == IconFileKind::Active     ? state.activePath
                        : which == IconFileKind::Inactive ? state.inactivePath
                                                          : state.depotPath;
    const int title = which == IconFileKind::Active     ? IDS_ACTIVE_ICON_TITLE
                      : which == IconFileKind::Inactive ? IDS_INACTIVE_ICON_TITLE
                                                        : IDS_DEPOT_ICON_TITLE;
    char file[260] = {};
    // std::string::copy adds no terminator. The zeroed buffer and the byte held back supply it.
    path.copy(file, sizeof file - 1);
    // Pairs of label and pattern, closed by an empty string: the second zero is the literal's own
    // terminator.
    static const char kFilter[] = "BMP Image File (*.bmp)\0*.bmp\0";
    const char* images = GetCOREInterface()->GetDir(APP_IMAGE_DIR);
    OPENFILENAME ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // Without an image folder, null leaves the starting folder to the file dialog.
    ofn.lpstrInitialDir = images && *images ? images : nullptr;
    ofn.lpstrTitle = GetStringOrEmpty(title);
    ofn.lpstrDefExt = "bmp";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileName(&ofn)) return false;
    // Held to the same limit that Store applies to the path boxes.
    path = std::string(file).substr(0, PresetDialogState::kPathLimit);
    return true;
}

}  // namespace RADudeda
