// Cache Selective's rollout (dialog 403), laid out in code, and its dialog
// procedure. The parameter map fills and handles every control bound to a
// parameter (lists, spinners, check boxes, the post-cache node list and its
// Remove button); the procedure tells the operator when the rollout opens
// and closes (so it recounts its memory and follows the time slider), fills
// the two memory labels on commands 101 and 102, relays Update, Clear and
// Add By List to the operator, and on command 100 enables the controls that
// apply to the chosen range and sampling types.
#include <cstdio>
#include <iterator>
#include <vector>

#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/base/Resources.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// Describes the rollout as a table of controls built once in memory, hands that table over as a
// dialog resource, and answers the messages the finished dialog receives. The control ids tie the
// two halves together: DlgProc and UpdateControls look controls up by the same numbers that
// RolloutTemplate gives them, so an id changed in one place must change in the other. Parameter
// values are read from the block that belongs to the map, and requests to the operator leave as
// notifications sent through that block. DlgProc itself keeps no state between calls.
constexpr DWORD kDropDown = CBS_DROPDOWNLIST | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kLabel = SS_RIGHT;

// Adds the child and visible bits to each control's style, so callers pass only what sets a
// control apart. Positions and sizes are in dialog units, not pixels.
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

// A right-aligned label, an edit field and its spinner on one row.
void SpinnerRow(std::vector<DialogItemTemplate>& items, int label, const char* text, int edit, int spinner, short y) {
    // The label is 8 units high in a row of 10, so it starts one unit lower to sit in the middle.
    items.push_back(Item(WC_STATIC, label, kLabel, text, 4, short(y + 1), 46, 8));
    items.push_back(Item(CUSTEDITWINDOWCLASS, edit, WS_TABSTOP, "", 54, y, 38, 10));
    items.push_back(Item(SPINNERWINDOWCLASS, spinner, 0, "", 92, y, 7, 10));
}

// Dialog 403: 108 x 386 dialog units, the controls from top to bottom.
const DialogTemplate& RolloutTemplate() {
    // The lambda runs on the first call only, and the static object then lives until the program
    // ends, so the address taken for kDialogs stays valid.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 108;
        t.cy = 386;
        std::vector<DialogItemTemplate>& items = t.items;
        items.push_back(Item(WC_STATIC, 1051, kLabel, "Use At:", 4, 5, 34, 8));
        // For a drop-down list the height includes the opened list: 60 units here are not the
        // height of the closed box, and so the next row can start at 17.
        items.push_back(Item(WC_COMBOBOX, 1110, kDropDown, "", 40, 3, 64, 60));
        items.push_back(Item(WC_STATIC, 1053, kLabel, "Range:", 4, 19, 34, 8));
        items.push_back(Item(WC_COMBOBOX, 1170, kDropDown, "", 40, 17, 64, 40));
        SpinnerRow(items, 1377, "Start Time:", 1232, 1165, 31);
        SpinnerRow(items, 1378, "End Time:", 1239, 1240, 43);
        items.push_back(Item(WC_STATIC, 1054, kLabel, "Sampling:", 4, 58, 34, 8));
        items.push_back(Item(WC_COMBOBOX, 1171, kDropDown, "", 40, 56, 64, 50));
        SpinnerRow(items, 1379, "N:", 1245, 1246, 70);
        items.push_back(Item(WC_BUTTON, 1167, kCheck, "Cache Test Results", 6, 84, 98, 10));
        items.push_back(Item(WC_BUTTON, 1174, kCheck, "Save Cache With File", 6, 96, 98, 10));
        items.push_back(Item(WC_BUTTON, 1177, kCheck, "Save Cache With Hold", 6, 108, 98, 10));

        // The frame spans 121 to 202, and its last control, the check box at 188, ends at 198. A
        // control added inside means raising the frame's height, moving everything below and
        // raising t.cy.
        items.push_back(Item(WC_BUTTON, 1233, BS_GROUPBOX, "Update And Reset:", 2, 121, 104, 81));
        items.push_back(Item(WC_STATIC, 1055, kLabel, "Range:", 4, 134, 34, 8));
        items.push_back(Item(WC_COMBOBOX, 1380, kDropDown, "", 40, 132, 62, 40));
        SpinnerRow(items, 1381, "Start Time:", 1383, 1384, 146);
        SpinnerRow(items, 1382, "End Time:", 1385, 1386, 158);
        items.push_back(Item(CUSTBUTTONWINDOWCLASS, 1046, WS_TABSTOP, "Update", 8, 172, 45, 13));
        items.push_back(Item(CUSTBUTTONWINDOWCLASS, 1045, WS_TABSTOP, "Clear", 55, 172, 45, 13));
        items.push_back(Item(WC_BUTTON, 1179, kCheck, "Update Viewports", 8, 188, 94, 10));

        items.push_back(Item(WC_BUTTON, 1389, BS_GROUPBOX, "Exclude Data From Cache:", 2, 205, 104, 46));
        items.push_back(Item(WC_BUTTON, 1024, kCheck, "Shape", 8, 216, 44, 10));
        items.push_back(Item(WC_BUTTON, 1028, kCheck, "Script Data", 54, 216, 50, 10));
        items.push_back(Item(WC_BUTTON, 1027, kCheck, "Scale", 8, 227, 44, 10));
        items.push_back(Item(WC_BUTTON, 1025, kCheck, "Material ID", 54, 227, 50, 10));
        items.push_back(Item(WC_BUTTON, 1026, kCheck, "Mapping", 8, 238, 44, 10));
        items.push_back(Item(WC_BUTTON, 1022, kCheck, "Rotation", 54, 238, 50, 10));

        items.push_back(Item(WC_BUTTON, 1390, kCheck, "Use Post-Cache Operators", 6, 255, 98, 10));
        items.push_back(Item(WC_BUTTON, 1394, BS_GROUPBOX, "Post-Cache Operators:", 2, 267, 104, 68));
        // LBS_NOINTEGRALHEIGHT keeps the list at its full 38 units instead of shrinking it to
        // whole lines, so it ends at 316, just above the buttons at 319.
        items.push_back(
            Item(WC_LISTBOX, 1391, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, "", 8, 278, 92, 38));
        items.push_back(Item(CUSTBUTTONWINDOWCLASS, 1392, WS_TABSTOP, "Add By List", 8, 319, 45, 12));
        items.push_back(Item(CUSTBUTTONWINDOWCLASS, 1393, WS_TABSTOP, "Remove", 55, 319, 45, 12));

        items.push_back(Item(WC_BUTTON, 1258, BS_GROUPBOX, "Memory Used (K):", 2, 338, 104, 46));
        items.push_back(Item(WC_STATIC, 1250, kLabel, "Limit:", 4, 350, 52, 8));
        items.push_back(Item(CUSTEDITWINDOWCLASS, 1251, WS_TABSTOP, "", 60, 349, 34, 10));
        items.push_back(Item(SPINNERWINDOWCLASS, 1252, 0, "", 94, 349, 7, 10));
        items.push_back(Item(WC_STATIC, 1175, kLabel, "Total:", 4, 362, 52, 8));
        // The question marks here and in label 1173 stay until ShowCount writes a figure over
        // them.
        items.push_back(Item(WC_STATIC, 1180, SS_LEFT, "???", 62, 362, 40, 8));
        items.push_back(Item(WC_STATIC, 1172, kLabel, "Current Frame:", 4, 373, 52, 8));
        items.push_back(Item(WC_STATIC, 1173, SS_LEFT, "???", 62, 373, 40, 8));
        return t;
    }();
    return tmpl;
}

// Calling RolloutTemplate here, rather than naming a global template, makes sure the template is
// built before its address is stored.
const ResourceEntry kDialogs[] = {{RT_DIALOG, kCacheSelectiveDialog, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

void Enable(HWND dialog, int id, bool enable) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

// Shows an integer parameter at the dialog's time in a label.
void ShowCount(HWND dialog, int label, IParamBlock2* block, ParamID id, TimeValue t) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", block->GetInt(id, t));
    if (HWND control = GetDlgItem(dialog, label)) SetWindowText(control, text);
}

bool IsEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

}  // namespace

INT_PTR PFOperatorCacheSelectiveDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                                 LPARAM) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    if (!block) return FALSE;
    auto send = [&](RefMessage message) {
        // The map's address travels as the part id, so a receiver can tell which rollout the
        // message came from.
        block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), message, NOTIFY_ALL, TRUE);
    };
    switch (msg) {
        case WM_INITDIALOG: send(kMsgCacheRolloutInit); break;
        case WM_DESTROY: send(kMsgCacheRolloutClose); break;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kCacheUpdateControlsCommand: UpdateControls(hWnd, block); break;
                case kCacheShowTotalCommand: ShowCount(hWnd, 1180, block, kCS_TotalK, t); break;
                case kCacheShowFrameCommand: ShowCount(hWnd, 1173, block, kCS_FrameK, t); break;
                case 1045:
                case 1046: {
                    // Each button waits for the other: both are off while one
                    // runs, then the ones that were on come back.
                    const bool clearOn = IsEnabled(hWnd, 1045), updateOn = IsEnabled(hWnd, 1046);
                    // Both states must be read before this line; read afterwards, they would both
                    // be off and neither button would come back.
                    Enable(hWnd, 1045, false);
                    Enable(hWnd, 1046, false);
                    const int pressed = LOWORD(wParam);
                    send(pressed == 1045 ? kMsgCacheClear : kMsgCacheUpdate);
                    if (HWND button = GetDlgItem(hWnd, pressed)) {
                        if (ICustButton* custom = GetICustButton(button)) {
                            // Takes the pressed look off the button; the interface obtained for it
                            // has to be released again.
                            custom->SetCheck(FALSE);
                            ReleaseICustButton(custom);
                        }
                    }
                    // A button that was off before the press stays off. A press handled while send
                    // is still running finds both off and restores neither; the outer call does
                    // that.
                    if (clearOn) Enable(hWnd, 1045, true);
                    if (updateOn) Enable(hWnd, 1046, true);
                    break;
                }
                case 1392: send(kMsgCacheAddByList); break;
                default: break;
            }
            break;
        default: break;
    }
    return FALSE;
}

// Reads the parameters at time 0, whatever the dialog's time is. Nothing here watches them, so the
// update command has to arrive after one of them changes, or the controls keep their old state.
void PFOperatorCacheSelectiveDlgProc::UpdateControls(HWND hWnd, IParamBlock2* block) {
    if (!hWnd || !block) return;
    const bool customRange = block->GetInt(kCS_RangeType, 0) == kRangeCustom;
    for (int id : {1377, 1378, 1165, 1240, 1232, 1239}) Enable(hWnd, id, customRange);
    const bool nth = block->GetInt(kCS_SamplingType, 0) == kSampleNthFrame;
    for (int id : {1379, 1246, 1245}) Enable(hWnd, id, nth);
    const bool customUpdate = block->GetInt(kCS_UpdateRangeType, 0) == kRangeCustom;
    for (int id : {1381, 1382, 1384, 1386, 1383, 1385}) Enable(hWnd, id, customUpdate);
    const bool post = block->GetInt(kCS_UsePostCacheOperators, 0) != 0;
    for (int id : {1394, 1391, 1392}) Enable(hWnd, id, post);
    // Remove needs both the switch and an entry in the list: with the switch on and a count of 0
    // it stays disabled.
    Enable(hWnd, 1393, post && block->Count(kCS_PostCacheOperators) > 0);
}

}  // namespace RADudeda
