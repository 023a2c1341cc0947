// Display Data's rollout (dialog 149), laid out in code, and its dialog
// procedure. The parameter map fills and handles every control bound to a
// parameter; the procedure asks the operator to refresh the rest when the
// rollout opens, relays the two pick buttons to the operator, and on command
// 100 (UpdateControls) shows the picked channel's name, the data type with
// its one "Show As" list, the rate switch's caption and the controls that
// apply.
#include <iterator>
#include <string>

#include "core/IPDViewItem.h"
#include "dataoperator/display/DisplayDataStrings.h"
#include "dataoperator/display/DisplayDataText.h"
#include "dataoperator/display/PFOperatorDisplayData.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Resources.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// For these combo boxes the height given in the template counts the dropped list as well, so the
// 60 and 80 units below set how far a list opens, not the height of the closed box.
constexpr DWORD kDropDown = CBS_DROPDOWNLIST | CBS_DISABLENOSCROLL | WS_VSCROLL | WS_TABSTOP;

// Adds WS_CHILD to each control and, unless shown is false, WS_VISIBLE. A control made with false
// exists from the start but stays hidden until UpdateControls calls Show for it.
DialogItemTemplate Item(const char* className, int id, DWORD style, const char* text, short x, short y, short cx,
                        short cy, bool shown = true) {
    DialogItemTemplate item;
    item.className = className;
    item.id = id;
    item.style = WS_CHILD | style | (shown ? WS_VISIBLE : 0);
    item.text = text;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    return item;
}

// Dialog 149: 108 x 262 dialog units, the controls from top to bottom.
const DialogTemplate& RolloutTemplate() {
    // Built once, on the first call, and kept until the program ends, so the address taken for
    // kDialogs stays valid.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 108;
        t.cy = 262;
        // The order matters: the dialog manager follows it for the Tab key and for radio groups.
        // WS_GROUP on 1327 starts the group of 1327, 1074 and 1321, so 1327 must stay first and
        // the other two right behind it. The lists 1014 and 1019 to 1023 lie in the same place as
        // text 1396, and UpdateControls leaves one of these seven showing.
        t.items = {
            Item(WC_BUTTON, 1029, BS_AUTOCHECKBOX | WS_TABSTOP, "Show Particle IDs", 4, 5, 72, 10),
            Item(COLORSWATCHWINDOWCLASS, 3036, 0, "", 80, 3, 24, 13),
            Item(WC_BUTTON, 1030, BS_AUTOCHECKBOX | WS_TABSTOP, "Add Prefix:", 4, 21, 50, 10),
            Item(CUSTEDITWINDOWCLASS, 1012, WS_TABSTOP, "", 56, 20, 48, 11),
            Item(WC_BUTTON, -1, BS_GROUPBOX, "Show Data Channel:", 2, 35, 104, 88),
            Item(CUSTBUTTONWINDOWCLASS, 1082, 0, "None", 8, 47, 92, 13),
            Item(WC_STATIC, -1, SS_RIGHT, "Data Type:", 6, 65, 38, 8),
            Item(WC_STATIC, 1395, SS_LEFT, "<Undefined>", 48, 65, 54, 8),
            Item(WC_STATIC, -1, SS_RIGHT, "Show As:", 6, 79, 38, 8),
            Item(WC_STATIC, 1396, SS_LEFT, "<Undefined>", 48, 79, 54, 8),
            Item(WC_COMBOBOX, 1014, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_COMBOBOX, 1019, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_COMBOBOX, 1020, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_COMBOBOX, 1021, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_COMBOBOX, 1022, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_COMBOBOX, 1023, kDropDown, "", 48, 77, 54, 80, false),
            Item(WC_BUTTON, 1031, BS_AUTOCHECKBOX | WS_TABSTOP, "Speed Value", 8, 94, 92, 10),
            Item(WC_STATIC, 1397, SS_RIGHT, "Units Per:", 6, 109, 38, 8),
            Item(WC_COMBOBOX, 1024, kDropDown, "", 48, 107, 54, 60),
            Item(WC_BUTTON, -1, BS_GROUPBOX, "Screen Offset - pixels:", 2, 124, 104, 50),
            Item(WC_STATIC, -1, SS_RIGHT, "Left / Right:", 6, 136, 50, 8),
            Item(CUSTEDITWINDOWCLASS, 1010, WS_TABSTOP, "", 60, 135, 32, 10),
            Item(SPINNERWINDOWCLASS, 1011, 0, "", 92, 135, 7, 10),
            Item(WC_STATIC, -1, SS_RIGHT, "Up / Down:", 6, 148, 50, 8),
            Item(CUSTEDITWINDOWCLASS, 1015, WS_TABSTOP, "", 60, 147, 32, 10),
            Item(SPINNERWINDOWCLASS, 1016, 0, "", 92, 147, 7, 10),
            Item(WC_STATIC, -1, SS_RIGHT, "In / Out:", 6, 160, 50, 8),
            Item(CUSTEDITWINDOWCLASS, 1017, WS_TABSTOP, "", 60, 159, 32, 10),
            Item(SPINNERWINDOWCLASS, 1018, 0, "", 92, 159, 7, 10),
            Item(WC_BUTTON, -1, BS_GROUPBOX, "Show IDs and Data on:", 2, 177, 104, 24),
            Item(WC_COMBOBOX, 1044, kDropDown, "", 8, 187, 92, 60),
            Item(WC_BUTTON, 1318, BS_GROUPBOX, "Group Selection Operator:", 2, 203, 104, 24),
            Item(CUSTBUTTONWINDOWCLASS, 1081, 0, "None", 8, 213, 92, 11),
            Item(WC_STATIC, 1398, SS_RIGHT, "Precision:", 4, 232, 38, 8),
            Item(CUSTEDITWINDOWCLASS, 1194, WS_TABSTOP, "", 44, 231, 22, 10),
            Item(SPINNERWINDOWCLASS, 1013, 0, "", 66, 231, 7, 10),
            Item(WC_STATIC, 1399, SS_LEFT, "decimals", 76, 232, 30, 8),
            Item(WC_BUTTON, -1, BS_GROUPBOX, "Execution Order:", 2, 243, 104, 18),
            Item(WC_BUTTON, 1327, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Pre", 6, 251, 28, 9),
            Item(WC_BUTTON, 1074, BS_AUTORADIOBUTTON, "Normal", 36, 251, 36, 9),
            Item(WC_BUTTON, 1321, BS_AUTORADIOBUTTON, "Post", 74, 251, 28, 9),
        };
        return t;
    }();
    return tmpl;
}

const ResourceEntry kDialogs[] = {{RT_DIALOG, kDisplayDataDialog, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

void Show(HWND dialog, int id, bool show) {
    if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}
void Enable(HWND dialog, int id, bool enable) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}
void Text(HWND dialog, int id, const char* text) {
    if (HWND control = GetDlgItem(dialog, id)) SetWindowText(control, text ? text : "");
}

// The "Show As" list of a data type; 0 for the types without choices.
int ShowAsList(int dataType) {
    // The ids do not follow the type number (8 gives 1023, 9 gives 1022), so the pairs are written
    // out. The 0 matches no control id in UpdateControls, which makes its loop hide all six lists.
    switch (dataType) {
        case 3:
            return 1014;
        case 5:
            return 1019;
        case 6:
            return 1020;
        case 7:
            return 1021;
        case 8:
            return 1023;
        case 9:
            return 1022;
        default:
            return 0;
    }
}

}  // namespace

INT_PTR PFOperatorDisplayDataDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                              LPARAM) {
    // A missing map or block is tolerated: the opening notice and the two pick buttons then do
    // nothing, and UpdateControls returns at once.
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    if (msg == WM_INITDIALOG && block) {
        // The map's address travels in the PartID argument, so whoever handles the message has to
        // cast it back to a map pointer.
        block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgDisplayDataRolloutInit, NOTIFY_ALL, TRUE);
    } else if (msg == WM_COMMAND) {
        switch (LOWORD(wParam)) {
            case kDisplayDataUpdateCommand:
                UpdateControls(hWnd, block);
                break;
            case 1081:
                if (block) block->NotifyDependents(FOREVER, 3, kMsgDisplayDataPickGroup, NOTIFY_ALL, TRUE);
                break;
            case 1082:
                if (block) block->NotifyDependents(FOREVER, 0, kMsgDisplayDataPickChannel, NOTIFY_ALL, TRUE);
                break;
            default:
                break;
        }
    }
    // Zero is returned after handled messages too; for WM_INITDIALOG it tells Windows not to set
    // the keyboard focus.
    return 0;
}

// Works out the texts and states anew from the block at time 0 and keeps nothing between calls, so
// it can be repeated after any change. It writes to the controls, not to the parameters.
void PFOperatorDisplayDataDlgProc::UpdateControls(HWND hWnd, IParamBlock2* block) {
    if (!block || !hWnd) return;
    // 1. The picked Output New's name.
    IPDViewItem* item = GetPDViewItemInterface(block->GetReferenceTarget(kDD_DataChannel, 0));
    const std::string channelName = item ? std::string(item->GetName().data()) : GetStringOrEmpty(IDS_DD_NONE);
    Text(hWnd, 1082, channelName.c_str());

    // 2. The data type and its one "Show As" list.
    const int dataType = block->GetInt(kDD_DataType, 0);
    const std::string typeName = GetStringOrEmpty(DisplayDataTypeNameId(dataType));
    Text(hWnd, 1395, typeName.c_str());
    const int list = ShowAsList(dataType);
    // Type 6 gives list 1020: it is shown and enabled, the other five are hidden and disabled.
    // Type 2 gives 0, so all six go and text 1396 takes their place with the type's name.
    for (int id : {1014, 1019, 1020, 1021, 1022, 1023}) {
        Show(hWnd, id, id == list);
        Enable(hWnd, id, id == list);
    }
    Show(hWnd, 1396, list == 0);
    if (list == 0) Text(hWnd, 1396, typeName.c_str());

    // 3. The rate switch.
    const int realShowAs = block->GetInt(kDD_RealShowAs, 0);
    const int vectorShowAs = block->GetInt(kDD_VectorShowAs, 0);
    // Choice 3 of types 3 and 5 is also the one that FindValueSource in the viewport code treats
    // as world units, so the two tests must change together.
    const bool worldRate = (dataType == 3 && realShowAs == 3) || (dataType == 5 && vectorShowAs == 3);
    // worldRate and spinRate exclude each other, as one choice cannot be 0 and 3 at once. For type
    // 6 only choice 2, the quaternion itself, has no spin rate. Type 3 with choice 1 is neither,
    // and the switch then has the speed caption but is disabled.
    const bool spinRate = (dataType == 3 && realShowAs == 0) || (dataType == 5 && vectorShowAs == 0) ||
                          (dataType == 6 && block->GetInt(kDD_QuaternionShowAs, 0) != 2);
    Text(hWnd, 1031, GetStringOrEmpty(spinRate ? IDS_DD_SPIN_RATE_VALUE : IDS_DD_SPEED_VALUE));
    Enable(hWnd, 1031, worldRate || spinRate);
    // The stored kDD_RateValue can be set while the switch is disabled, so the type is tested too:
    // with type 2 and a stored 1, the units list stays disabled.
    const bool units = (worldRate || spinRate) && block->GetInt(kDD_RateValue, 0) != 0;
    Enable(hWnd, 1397, units);
    Enable(hWnd, 1024, units);

    // 4. The group-selection operator.
    const bool byGroup = block->GetInt(kDD_FilterType, 0) == 2;
    Enable(hWnd, 1318, byGroup);
    Enable(hWnd, 1081, byGroup);
    INode* node = block->GetINode<INode>(kDD_GroupSelection, 0);
    const std::string nodeName = node ? std::string(node->GetName()) : GetStringOrEmpty(IDS_DD_NONE);
    Text(hWnd, 1081, nodeName.c_str());

    // 5. The world-unit texts take no precision.
    const bool precision = !worldRate;
    for (int id : {1398, 1399, 1013, 1194}) Enable(hWnd, id, precision);
}

}  // namespace RADudeda
