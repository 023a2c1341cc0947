// Cache Disk's rollout (dialog 423), laid out in code, and its dialog
// procedure. The parameter map fills and handles every control bound to a
// parameter (lists, spinners, check boxes, the file-save button, the node
// list and its Remove button); the procedure turns the six command buttons
// into check-style buttons highlighted in the colour manager's check-button
// colour, sends each button's request to the operator as a reference message
// through the block, and on command 100 (UpdateControls) enables the controls
// that apply and shows the trimmed base name on the file button.
#include <iterator>
#include <string>

#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "host/base/Resources.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr DWORD kDropDown = CBS_DROPDOWNLIST | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP;

// Adds the child and visible styles that every control of the dialog needs, so the callers pass
// just the styles of their own kind. Positions and sizes are in dialog units.
DialogItemTemplate Item(const char* className, int id, DWORD style, const char* text, short x, short y, short cx,
                        short cy) {
    DialogItemTemplate item;
    item.className = className;
    item.id = id;
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.text = text;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    return item;
}

DialogItemTemplate Label(int id, const char* text, short x, short y, short cx) {
    return Item(WC_STATIC, id, SS_RIGHT, text, x, y, cx, 8);
}
DialogItemTemplate Group(int id, const char* text, short y, short cy) {
    return Item(WC_BUTTON, id, BS_GROUPBOX, text, 2, y, 104, cy);
}
DialogItemTemplate Button(int id, const char* text, short x, short y, short cx) {
    return Item(CUSTBUTTONWINDOWCLASS, id, 0, text, x, y, cx, 12);
}
DialogItemTemplate Check(int id, const char* text, short x, short y, short cx) {
    return Item(WC_BUTTON, id, BS_AUTOCHECKBOX | WS_TABSTOP, text, x, y, cx, 10);
}
// Edit and Spin take the same x for one field: the edit box is 36 units wide and Spin adds those
// 36 itself. With x = 54 the edit box spans 54 to 90 and the spinner 90 to 97.
DialogItemTemplate Edit(int id, short x, short y) { return Item(CUSTEDITWINDOWCLASS, id, WS_TABSTOP, "", x, y, 36, 10); }
DialogItemTemplate Spin(int id, short x, short y) { return Item(SPINNERWINDOWCLASS, id, 0, "", x + 36, y, 7, 10); }

// Dialog 423: 108 x 384 dialog units, from top to bottom.
const DialogTemplate& RolloutTemplate() {
    // Built by the lambda at the first call and kept until the module goes. kDialogs takes the
    // template's address while the globals are being set up, so a function-local static is used:
    // it is complete when first asked for, and its address stays good afterwards.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 108;
        t.cy = 384;
        t.items = {
            Label(1051, "Use At:", 4, 6, 34),
            Item(WC_COMBOBOX, 1110, kDropDown, "", 40, 4, 64, 60),
            Label(1053, "Range:", 4, 21, 34),
            Item(WC_COMBOBOX, 1170, kDropDown, "", 40, 19, 64, 60),
            Label(1377, "Start Time:", 4, 35, 48),
            Edit(1232, 54, 34),
            Spin(1165, 54, 34),
            Label(1378, "End Time:", 4, 48, 48),
            Edit(1239, 54, 47),
            Spin(1240, 54, 47),
            Label(1054, "Sampling:", 4, 63, 34),
            Item(WC_COMBOBOX, 1171, kDropDown, "", 40, 61, 64, 60),
            Label(1379, "N:", 4, 77, 48),
            Edit(1245, 54, 76),
            Spin(1246, 54, 76),
            Check(1167, "Cache Test Results", 6, 90, 98),
            Group(1266, "Cache Files:", 102, 28),
            Button(1049, "Select File", 8, 113, 92),
            Group(1233, "Update And Reset:", 132, 94),
            Label(1055, "Range:", 4, 144, 34),
            Item(WC_COMBOBOX, 1380, kDropDown, "", 40, 142, 62, 60),
            Label(1381, "Start Time:", 4, 158, 48),
            Edit(1383, 54, 157),
            Spin(1384, 54, 157),
            Label(1382, "End Time:", 4, 171, 48),
            Edit(1385, 54, 170),
            Spin(1386, 54, 170),
            Check(1179, "Update Viewports", 6, 184, 96),
            Button(1046, "Update", 8, 196, 44),
            Button(1045, "Clear", 56, 196, 44),
            Button(1387, "Update All", 8, 210, 44),
            Button(1388, "Clear All", 56, 210, 44),
            Group(1265, "Exclude Data From Cache:", 228, 46),
            Check(1024, "Shape", 8, 238, 44),
            Check(1027, "Scale", 56, 238, 44),
            Check(1026, "Mapping", 8, 250, 44),
            Check(1028, "Script Data", 56, 250, 48),
            Check(1025, "Material ID", 8, 262, 46),
            Check(1022, "Rotation", 56, 262, 44),
            Check(1390, "Use Post-Cache Operators", 4, 278, 100),
            Group(1394, "Post-Cache Operators:", 290, 58),
            Item(WC_LISTBOX, 1391, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER, "", 8, 300, 92, 30),
            Button(1392, "Add By List", 8, 332, 44),
            Button(1393, "Remove", 56, 332, 44),
            Label(1250, "Memory Limit (K):", 4, 353, 58),
            Edit(1251, 62, 352),
            Item(SPINNERWINDOWCLASS, 1252, 0, "", 98, 352, 7, 10),
            Button(1398, "Clear Memory", 8, 367, 52),
            Button(1399, "Clear All", 64, 367, 36),
        };
        return t;
    }();
    return tmpl;
}

const ResourceEntry kDialogs[] = {{RT_DIALOG, kCacheDiskDialog, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

void Enable(HWND dialog, int id, bool enable) {
    // A control missing from the dialog is passed over, so the id lists further down need no check
    // of their own.
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

// The command buttons and the message each sends.
struct CommandButton {
    int id;
    int message;
};
// A click on one of these runs the whole sequence in DlgProc: Update and Clear off, message sent,
// button released, Update and Clear back on. Add By List (1392) is not in the table because its
// message is sent without that sequence. A new command button needs a row here and an item in
// RolloutTemplate.
constexpr CommandButton kCommandButtons[] = {
    {1045, kMsgCacheDiskClear},    {1046, kMsgCacheDiskUpdate},      {1387, kMsgCacheDiskUpdateAll},
    {1388, kMsgCacheDiskClearAll}, {1398, kMsgCacheDiskClearMemory}, {1399, kMsgCacheDiskClearMemoryAll},
};

void Send(IParamMap2* map, IParamBlock2* block, int message) {
    // The map's address travels in the PartID argument, so for these messages that argument is a
    // pointer and not a set of change flags. Without a block nothing is sent.
    if (block) block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), message, NOTIFY_ALL, TRUE);
}

}  // namespace

INT_PTR PFOperatorCacheDiskDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                            LPARAM) {
    // Without a map there is no block either; Send and UpdateControls both accept that and do
    // nothing, so the cases below need no test for it.
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    switch (msg) {
        case WM_INITDIALOG:
            // These four become check buttons, which stay pressed after a click until
            // SetCheck(FALSE) releases them. The two memory buttons (1398 and 1399) keep the type
            // they were created with.
            for (int id : {1046, 1387, 1045, 1388}) {
                if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, id))) {
                    button->SetType(CBT_CHECK);
                    button->SetHighlightColor(ColorMan()->GetColor(COLOR_CHECK_BUTTON_HIGHLIGHT));
                    ReleaseICustButton(button);
                }
            }
            Send(map, block, kMsgCacheDiskRolloutOpen);
            return TRUE;
        case WM_DESTROY:
            Send(map, block, kMsgCacheDiskRolloutClose);
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kCacheDiskUpdateCommand) {
                UpdateControls(hWnd, block);
                return TRUE;
            }
            if (id == 1392) {
                Send(map, block, kMsgCacheDiskAddByList);
                return TRUE;
            }
            for (const CommandButton& command : kCommandButtons) {
                if (command.id != id) continue;
                HWND update = GetDlgItem(hWnd, 1046), clear = GetDlgItem(hWnd, 1045);
                // The states are noted before both buttons are switched off, and just a button
                // that was enabled is switched on again. A second command that arrives while the
                // first is still being handled finds both disabled and leaves them so; the first
                // one enables them when it is done.
                const bool updateOn = update && IsWindowEnabled(update);
                const bool clearOn = clear && IsWindowEnabled(clear);
                Enable(hWnd, 1046, false);
                Enable(hWnd, 1045, false);
                Send(map, block, command.message);
                // A check button does not come up by itself: it stays pressed while the command
                // runs and is released here, once the message has been handled.
                if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, id))) {
                    button->SetCheck(FALSE);
                    ReleaseICustButton(button);
                }
                if (updateOn) Enable(hWnd, 1046, true);
                if (clearOn) Enable(hWnd, 1045, true);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

// The states are worked out from the block alone, read at time 0, and nothing is written back, so
// the call can be repeated at any moment without side effects on the parameters.
void PFOperatorCacheDiskDlgProc::UpdateControls(HWND hWnd, IParamBlock2* block) {
    if (!hWnd || !block) return;
    const bool custom = block->GetInt(kCD_RangeType, 0) == kDiskRangeCustom;
    for (int id : {1377, 1378, 1165, 1240, 1232, 1239}) Enable(hWnd, id, custom);
    const bool nth = block->GetInt(kCD_SamplingType, 0) == kDiskSampleNthFrame;
    for (int id : {1379, 1246, 1245}) Enable(hWnd, id, nth);
    const bool updateCustom = block->GetInt(kCD_UpdateRangeType, 0) == kDiskRangeCustom;
    for (int id : {1381, 1382, 1384, 1386, 1383, 1385}) Enable(hWnd, id, updateCustom);
    const bool post = block->GetInt(kCD_UsePostCacheOperators, 0) != 0;
    for (int id : {1394, 1391, 1392}) Enable(hWnd, id, post);
    // Remove needs a filled list as well as the check box: with post-cache operators on and no
    // nodes listed, the list and Add By List are enabled and this button is not.
    Enable(hWnd, 1393, post && block->Count(kCD_PostCacheOperators) > 0);

    // The file button: the trimmed base name, the whole name as its tooltip.
    const char* raw = block->GetStr(kCD_WriteToFile, 0);
    // A null name becomes an empty one, since a std::string cannot be built from null.
    const std::string name = raw ? raw : "";
    std::string base = name;
    // The folder is cut off first, so that a dot in a folder name is not taken for the start of an
    // extension: v1.2\smoke gives smoke, where a search of the whole name would leave v1. After
    // that the last dot ends the name, so smoke.a.pfc is smoke.a before the trim.
    if (const std::size_t sep = base.find_last_of("\\/"); sep != std::string::npos) base = base.substr(sep + 1);
    if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    base = TrimCacheBaseName(base);
    if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, 1049))) {
        button->SetText(base.empty() ? "Select File" : base.c_str());
        button->SetTooltip(!name.empty(), name.c_str());
        ReleaseICustButton(button);
    }
}

}  // namespace RADudeda
