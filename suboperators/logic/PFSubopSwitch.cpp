// Switch: blocks, sockets, the relayed input, exposure, evaluation, the
// editing of the input names, the rollout and the two name dialogs.
//
// The dialogs exchange their result through one module-wide state (the name
// typed, or the chosen index with the block it refers to): they are modal,
// so only one is ever open.
#include "suboperators/logic/PFSubopSwitch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleChannels.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/module/CVNMessageRest.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {
namespace {

using P = PFSubopSwitch;

enum : int {
    IDS_SWITCH_CLASS = 561,
    IDS_SWITCH_DESCRIPTION = 563,
    IDS_SWITCH_DEPOT = 564,
    IDS_SWITCH_EXPOSED_ACTIVE_INPUT = 565,
    IDS_SWITCH_ADD_INPUT = 566,
    IDS_SWITCH_INPUT = 567,
    IDS_SWITCH_EXISTING_NAME = 568,
    IDS_SWITCH_REMOVE_INPUT = 573,
};
enum : int {
    IDS_SWITCH_TYPE = 7301,
    IDS_SWITCH_NAMES,
    IDS_SWITCH_ACTIVE_INPUT,
    IDS_SWITCH_RENDER_VIEWPORT,
    IDS_SWITCH_RENDER_VIEWPORT_SHOWN,
    IDS_SWITCH_RENDER,
    IDS_SWITCH_VIEWPORT,
};
const ResourceEntry kSwitchStrings[] = {
    StringResource(IDS_SWITCH_EXPOSED_ACTIVE_INPUT, "Active Input"),
    StringResource(IDS_SWITCH_ADD_INPUT, "Add Switch Input"),
    StringResource(IDS_SWITCH_INPUT, "Input"),
    StringResource(IDS_SWITCH_EXISTING_NAME, "Can not add input with existing name."),
    StringResource(IDS_SWITCH_REMOVE_INPUT, "Remove Switch Input"),
    StringResource(IDS_SWITCH_TYPE, "Type"),
    StringResource(IDS_SWITCH_NAMES, "Input Names"),
    StringResource(IDS_SWITCH_ACTIVE_INPUT, "Active Input"),
    StringResource(IDS_SWITCH_RENDER_VIEWPORT, "Render/Viewport Switch"),
    StringResource(IDS_SWITCH_RENDER_VIEWPORT_SHOWN, "Render/Viewport"),
    StringResource(IDS_SWITCH_RENDER, "Render"),
    StringResource(IDS_SWITCH_VIEWPORT, "Viewport"),
};
// The table object is built on the first call and then shared. GetPFSubopSwitchDesc calls this
// before it hands out the descriptor, so a Switch obtained through it has its strings in place.
const ModuleResources& SwitchResources() {
    static ModuleResources resources(kSwitchStrings, std::size(kSwitchStrings));
    return resources;
}

constexpr SubopIcons kIcons{811, 865, 808};
// The kMsg values travel from a rollout to the Switch: the dialog procedure sends them with
// NotifyDependents and PFSubopSwitch::NotifyRefChanged answers them. The two kRollout values go
// the other way, as commands to the rollout.
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr RefMessage kMsgAddInput = kMsgSubOperatorRolloutBase + 1;
constexpr RefMessage kMsgRemoveInput = kMsgSubOperatorRolloutBase + 2;
// These commands share the low word of WM_COMMAND with the control ids of the rollout, so they
// must differ from every one of those; the lowest positive id there is 1348.
constexpr WPARAM kRolloutUpdateControls = 100;
constexpr WPARAM kRolloutFillInputList = 101;

// Dialogs and their controls.
constexpr int kDlgRollout = 370;
constexpr int kDlgAddInput = 101;
constexpr int kDlgSelectInput = 371;
constexpr int kIdcType = 1419;
constexpr int kIdcAddInput = 1420;
constexpr int kIdcRemoveInput = 1421;
constexpr int kIdcActiveGroup = 1422;
constexpr int kIdcActiveInput = 1423;
constexpr int kIdcInputCountLabel = 1424;
constexpr int kIdcInputCount = 1425;
constexpr int kIdcRenderViewportShown = 1426;
constexpr int kIdcActiveLabel = 1348;
constexpr int kIdcRenderViewport = 1513;
constexpr int kIdcInputName = 1000;
constexpr int kIdcInputList = 1427;
// "Add" reads at most this many characters into the 128-byte name buffer.
constexpr int kNameLimit = 126;

// The rollout (positions in dialog units; the layout is ours). The active
// input's two drop-downs lie at one place: the update shows one of them.
const DialogTemplate& SwitchRolloutTemplate() {
    // The template is built once and lives as long as the module, which matters because
    // kSwitchDialogs keeps its address and not a copy.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(98);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Type:", 2, 4, 24, 8),
            RolloutControl(WC_COMBOBOX, kIdcType, CBS_DROPDOWNLIST | WS_TABSTOP, "", 28, 2, 78, 120),
            RolloutControl(WC_BUTTON, kIdcActiveGroup, BS_GROUPBOX, "Active Input:", 2, 17, 104, 28),
            RolloutControl(WC_STATIC, kIdcActiveLabel, SS_RIGHT, "R0:", 6, 29, 20, 8),
            RolloutControl(WC_COMBOBOX, kIdcActiveInput, CBS_DROPDOWNLIST | WS_TABSTOP, "", 28, 27, 74, 100),
            RolloutControl(WC_COMBOBOX, kIdcRenderViewportShown, CBS_DROPDOWNLIST, "", 28, 27, 74, 40),
            RolloutControl(WC_BUTTON, kIdcRenderViewport, BS_AUTOCHECKBOX | WS_TABSTOP, "Render / Viewport Switch", 4,
                           49, 100, 10),
            RolloutControl(WC_STATIC, kIdcInputCountLabel, SS_RIGHT, "Number Of Inputs:", 2, 64, 64, 8),
            RolloutControl(WC_STATIC, kIdcInputCount, SS_LEFT, "0", 70, 64, 30, 8),
            RolloutControl(WC_BUTTON, kIdcAddInput, BS_PUSHBUTTON | WS_TABSTOP, "Add Input", 4, 78, 49, 14),
            RolloutControl(WC_BUTTON, kIdcRemoveInput, BS_PUSHBUTTON | WS_TABSTOP, "Remove Input", 55, 78, 49, 14),
        };
        return t;
    }();
    return tmpl;
}

const DialogTemplate& AddInputTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.caption = "Add Switch Input";
        t.cx = 160;
        t.cy = 44;
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Input Name:", 4, 8, 44, 8),
            RolloutControl(WC_EDIT, kIdcInputName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "", 50, 6, 104, 12),
            RolloutControl(WC_BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, "Add", 50, 24, 50, 14),
            RolloutControl(WC_BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 104, 24, 50, 14),
        };
        return t;
    }();
    return tmpl;
}

// The list box has no LBS_SORT, so a row number is also the index of the name in the block;
// sorting it would make the dialog remove the wrong input. LBS_NOTIFY is needed for the double
// click to reach SelectInputProc.
const DialogTemplate& SelectInputTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.caption = "Select Input";
        t.cx = 112;
        t.cy = 100;
        t.items = {
            RolloutControl(WC_LISTBOX, kIdcInputList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, "", 6, 6, 100,
                           70),
            RolloutControl(WC_BUTTON, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, "Remove", 6, 80, 48, 14),
            RolloutControl(WC_BUTTON, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 58, 80, 48, 14),
        };
        return t;
    }();
    return tmpl;
}

// Filling this table calls the template functions during static initialization. It has to stay
// above g_switchDialogs, which reads it, as objects in one source file are initialized in the
// order of their definitions.
const ResourceEntry kSwitchDialogs[] = {{RT_DIALOG, kDlgRollout, &SwitchRolloutTemplate(), 1},
                                        {RT_DIALOG, kDlgAddInput, &AddInputTemplate(), 1},
                                        {RT_DIALOG, kDlgSelectInput, &SelectInputTemplate(), 1}};
const ModuleResources g_switchDialogs(kSwitchDialogs, std::size(kSwitchDialogs));

TimeValue NowTime() {
    Interface* ip = GetCOREInterface();
    return ip ? ip->GetTime() : 0;
}

// Moves a name dialog next to the cursor; `mode` picks the vertical offset
// (the list dialog is taller than the name dialog).
void PlaceDialogNearCursor(HWND dialog, int mode) {
    // The add dialog passes 0 and opens 78 pixels above the cursor. The list dialog passes its
    // number of names: a single name gives -115, two or more give -60.
    const int offset = mode == 0 ? -78 : mode == 1 ? -115 : -60;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT mainRect{};
    Interface* ip = GetCOREInterface();
    if (HWND main = ip ? ip->GetMAXHWnd() : nullptr) GetWindowRect(main, &mainRect);
    RECT client{};
    GetClientRect(dialog, &client);
    MoveWindow(dialog, cursor.x - 80 - mainRect.left, cursor.y + offset - mainRect.top, client.right + 8,
               client.bottom + 25, TRUE);
}

// ---- the name dialogs' shared state ----

struct NameDialogState {
    // Carries the proposed name into the add dialog and the typed one out. It is overwritten only
    // on OK, so Cancel leaves the proposal in it.
    char name[128] = {};
    IParamBlock2* block = nullptr;  // the block whose names the list shows
    // Number of rows the list dialog fills, and the upper bound for the row it accepts.
    int count = 0;
    // Stays -1 until a row is taken; RemoveInput refuses a negative index.
    int index = -1;
};
NameDialogState g_nameDialog;

INT_PTR AddInputProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SendDlgItemMessage(dialog, kIdcInputName, EM_LIMITTEXT, kNameLimit, 0);
        SetDlgItemText(dialog, kIdcInputName, g_nameDialog.name);
        PlaceDialogNearCursor(dialog, 0);
        SetFocus(GetDlgItem(dialog, kIdcInputName));
        return FALSE;  // the focus is set
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // The size passed here includes the terminating zero: 127 means at most 126 characters
        // plus the zero, which fits the 128 bytes of the buffer.
        GetDlgItemText(dialog, kIdcInputName, g_nameDialog.name, kNameLimit + 1);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Ends the dialog with the selected entry; without a selection nothing happens.
bool TakeSelectedInput(HWND dialog) {
    const auto selected = static_cast<int>(SendDlgItemMessage(dialog, kIdcInputList, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected. The dialog then stays open
    // and the caller learns that nothing was taken.
    if (selected < 0 || selected >= g_nameDialog.count) return false;
    g_nameDialog.index = selected;
    EndDialog(dialog, IDOK);
    return true;
}

INT_PTR SelectInputProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // Rows are added in table order, with an empty row for a missing name, so that row i still
        // stands for input i.
        for (int i = 0; g_nameDialog.block && i < g_nameDialog.count; ++i) {
            const char* name = g_nameDialog.block->GetStr(P::kNames, 0, i);
            SendDlgItemMessage(dialog, kIdcInputList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : ""));
        }
        // With a single name there is nothing to choose, so it is preselected and OK works at
        // once.
        if (g_nameDialog.count == 1) SendDlgItemMessage(dialog, kIdcInputList, LB_SETCURSEL, 0, 0);
        PlaceDialogNearCursor(dialog, g_nameDialog.count);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        TakeSelectedInput(dialog);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // A double click on a row counts as OK. Other notifications of the list fall through to FALSE.
    if (LOWORD(wParam) == kIdcInputList && HIWORD(wParam) == LBN_DBLCLK) return TakeSelectedInput(dialog);
    return FALSE;
}

// ---- the rollout ----

int NameCount(IParamBlock2* block) { return std::min(block->Count(P::kNames), P::kMaxInputs); }

// Shows, enables and labels the controls for the names and the switch
// (command 100).
void SwitchUpdateControls(HWND dialog, IParamBlock2* block) {
    const int n = NameCount(block);
    const bool rv = block->GetInt(P::kRenderViewportSwitch, 0) != 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d", n);
    SetControlText(dialog, kIdcInputCount, text);
    // The stored index starts at 0 and the label at 1, so a stored 2 reads as 3; 0 in the label
    // means that there are no inputs. The value is read at the current time because the parameter
    // can be animated.
    const int active = n > 0 ? block->GetInt(P::kActiveInput, NowTime()) + 1 : 0;
    std::snprintf(text, sizeof text, "%c%d:", P::TypeOfCode(block->GetInt(P::kType, 0)).Symbol(), active);
    SetControlText(dialog, kIdcActiveLabel, text);
    EnableControl(dialog, kIdcActiveLabel, n > 0);
    // While the render/viewport switch is on, the input is chosen by the kind of evaluation and
    // not by the user, so the name list gives way to the read-only drop-down lying in the same
    // place.
    EnableControl(dialog, kIdcActiveInput, n > 0 && !rv);
    ShowControl(dialog, kIdcActiveInput, !rv);
    EnableControl(dialog, kIdcRenderViewportShown, false);
    ShowControl(dialog, kIdcRenderViewportShown, rv);
    // The switch has a meaning for exactly two inputs, one for rendering and one for the viewport.
    // The buttons below are disabled while it is on, so the rollout cannot change the count under
    // it.
    EnableControl(dialog, kIdcRenderViewport, n == 2);
    EnableControl(dialog, kIdcAddInput, n < P::kMaxInputs && !rv);
    EnableControl(dialog, kIdcRemoveInput, n > 0 && !rv);
}

// The active input's drop-down lists the input names (command 101).
void SwitchFillInputList(HWND dialog, IParamBlock2* block) {
    HWND list = GetDlgItem(dialog, kIdcActiveInput);
    if (!list) return;
    // Clearing the list also drops its selection, so the current entry has to be set last, after
    // all the names are back in. These names replace the fixed entries that the parameter
    // description gives this drop-down.
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    const int n = NameCount(block);
    for (int i = 0; i < n; ++i) {
        const char* name = block->GetStr(P::kNames, 0, i);
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : ""));
    }
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(block->GetInt(P::kActiveInput, NowTime())), 0);
}

// Holds no state, so one instance serves all rollouts. It does no editing itself: a button click
// becomes a message to the dependents of the block, and the Switch that owns the block opens the
// dialog and makes the change.
class PFSubopSwitchDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (!block) return FALSE;
        if (msg == WM_INITDIALOG) {
            // The map is passed in place of the part id so that NotifyRefChanged can fill just the
            // rollout that is opening.
            block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgRolloutInit);
        } else if (msg == WM_COMMAND) {
            switch (LOWORD(wParam)) {
                case kRolloutUpdateControls:
                    SwitchUpdateControls(hWnd, block);
                    break;
                case kRolloutFillInputList:
                    SwitchFillInputList(hWnd, block);
                    break;
                case kIdcAddInput:
                    if (HIWORD(wParam) == BN_CLICKED)
                        block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgAddInput);
                    break;
                case kIdcRemoveInput:
                    if (HIWORD(wParam) == BN_CLICKED)
                        block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgRemoveInput);
                    break;
                default:
                    break;
            }
        }
        return FALSE;
    }
    // The instance is a static in SwitchDlgProc and must not be deleted when a rollout lets go of
    // it.
    void DeleteThis() override {}
};

ParamMap2UserDlgProc* SwitchDlgProc() {
    static PFSubopSwitchDlgProc proc;
    return &proc;
}

const SubopClassInfo kSwitchInfo{kPFSubopSwitchClassID,  "Switch", IDS_SWITCH_CLASS, IDS_SWITCH_DEPOT,
                                 IDS_SWITCH_DESCRIPTION, 809};

// Being a local static, the descriptor is made on first use. SwitchParamsDesc and g_switchBlocks
// can therefore take its address at any point of the module's initialization.
PFSubopClassDescFor<PFSubopSwitch>& TheSwitchDesc() {
    static PFSubopClassDescFor<PFSubopSwitch> desc(kSwitchInfo);
    return desc;
}

// The labels of a drop-down and its p_vals list match by position, so both must be edited
// together. In the type list, Object is the fifth entry but stores 9, while Pair after it stores
// 4. The stored value is the index into the table of TypeOfCode, hence the default 6 is Real. The
// names have no control here; they are edited through the two dialogs.
ParamBlockDesc2& SwitchParamsDesc() {
    // The type drop-down lists the types alphabetically.
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &TheSwitchDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,         //
        kDlgRollout, IDS_PARAMETERS, 0, SwitchDlgProc(),                                            //
        P::kType, "Type", TYPE_INT, P_RESET_DEFAULT, IDS_SWITCH_TYPE, p_default, 6, p_range, 0, 9,  //
        p_ui, TYPE_INTCOMBOBOX, kIdcType, 10, IDS_BOOLEAN, IDS_COMPLEX, IDS_INTEGER, IDS_MATRIX, IDS_OBJECT, IDS_PAIR,
        IDS_QUATERNION, IDS_REAL, IDS_TIME, IDS_VECTOR, p_vals, 0, 1, 2, 3, 9, 4, 5, 6, 7, 8, p_end,  //
        P::kNames, "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, IDS_SWITCH_NAMES, p_end,                  //
        P::kActiveInput, "Active_Input", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, IDS_SWITCH_ACTIVE_INPUT, p_default,
        0, p_range, 0, 7, p_ui, TYPE_INTCOMBOBOX, kIdcActiveInput, 8, IDS_INPUT_N[0], IDS_INPUT_N[1], IDS_INPUT_N[2],
        IDS_INPUT_N[3], IDS_INPUT_N[4], IDS_INPUT_N[5], IDS_INPUT_N[6], IDS_INPUT_N[7], p_vals, 0, 1, 2, 3, 4, 5, 6, 7,
        p_end,  //
        P::kRenderViewportSwitch, "Render/Viewport_Switch", TYPE_BOOL, P_RESET_DEFAULT, IDS_SWITCH_RENDER_VIEWPORT,
        p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, kIdcRenderViewport, p_end,  //
        P::kRenderViewportDisplay, "", TYPE_INT, P_RESET_DEFAULT, IDS_SWITCH_RENDER_VIEWPORT_SHOWN, p_default, 0, p_ui,
        TYPE_INTCOMBOBOX, kIdcRenderViewportShown, 2, IDS_SWITCH_RENDER, IDS_SWITCH_VIEWPORT, p_vals, 0, 1, p_end,
        p_end);
    return desc;
}

// Both block descriptors are made when the module loads.
const SubopBlockDescs g_switchBlocks(SwitchParamsDesc, &TheSwitchDesc(), P::kMaxInputs);

}  // namespace

ClassDesc2* GetPFSubopSwitchDesc() {
    SwitchResources();
    return &TheSwitchDesc();
}

PFSubopSwitch::PFSubopSwitch(bool loading) : PFSubopBase(kIcons) {
    (void)loading;
    GetPFSubopSwitchDesc()->MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopSwitch::GetClassDesc() { return GetPFSubopSwitchDesc(); }

RefTargetHandle PFSubopSwitch::Clone(RemapDir& remap) { return CloneInto(new PFSubopSwitch(true), remap); }

// Turns the stored type code into the raw data type by table lookup: code 6 (Real) gives 3 and
// code 9 (Object) gives 10. The table positions are what a block stores, so a new type belongs at
// the end, together with the bound and the parameter range.
CVNRawDataType PFSubopSwitch::TypeOfCode(int code) {
    static constexpr int kTypes[10] = {1, 9, 2, 7, 8, 6, 3, 4, 5, 10};
    return code >= 0 && code < 10 ? CVNRawDataType(kTypes[code]) : CVNRawDataType::Undef;
}

CVNRawDataType PFSubopSwitch::GetOutputType() {
    return m_pblock ? TypeOfCode(m_pblock->GetInt(kType, 0)) : CVNRawDataType::Undef;
}

// Every socket takes the output type, since the chosen input is passed on unconverted. A change of
// type therefore concerns all wires at once.
CVNRawDataType PFSubopSwitch::GetInputType(int socket) {
    (void)socket;
    return GetOutputType();
}

// A names table edited by a script may hold more entries than there are
// sockets: the ones past the eighth are treated as absent.
int PFSubopSwitch::NumInputs() { return m_pblock ? std::min(m_pblock->Count(kNames), kMaxInputs) : 0; }

// ---- exposure ----

int PFSubopSwitch::NumExposedParams() { return NumInputs() > 1 ? 1 : 0; }

// The active input is the one parameter ever exposed, so the index is not looked at.
// NumExposedParams offers it only from two inputs on, when there is something to choose.
const char* PFSubopSwitch::GetExposedParam(int i, BlockID& block, ParamID& id) {
    (void)i;
    if (!m_pblock) return nullptr;
    block = 0;
    id = kActiveInput;
    return GetString(IDS_SWITCH_EXPOSED_ACTIVE_INPUT);
}

int PFSubopSwitch::NumChoices() { return NumInputs(); }

const char* PFSubopSwitch::GetChoiceName(int i) {
    // NumInputs is 0 without a block, so this range check also guards the access to the block
    // below.
    if (i < 0 || i >= NumInputs()) return nullptr;
    return m_pblock->GetStr(kNames, 0, i);
}

ReferenceTarget* PFSubopSwitch::GetRelayedInputNode(TimeValue t) {
    if (!m_pblock) return nullptr;
    const int n = NumInputs();
    // This test must come before the clamp, whose upper bound would otherwise be -1, below its
    // lower bound.
    if (n == 0) return nullptr;
    // In render/viewport mode the relayed input depends on whether a render is running, so no
    // single node can be named for a time alone. RelayedInput settles that case.
    if (m_pblock->GetInt(kRenderViewportSwitch, 0) && n == 2) return nullptr;
    // RemoveInput does not touch the stored index, and animation can move it, so it may point past
    // the last input. With three inputs a stored 5 relays input 2, the last one.
    const int k = std::clamp(m_pblock->GetInt(kActiveInput, t), 0, n - 1);
    return GetInputNode(k);
}

// Evaluation, filter and node list all find their source here. With the switch on and exactly two
// inputs, the first serves rendering and the second the viewport; with any other count the switch
// is ignored and the active input is taken.
ReferenceTarget* PFSubopSwitch::RelayedInput(TimeValue t) {
    if (!m_pblock) return nullptr;
    if (m_pblock->GetInt(kRenderViewportSwitch, 0) && NumInputs() == 2) return GetInputNode(m_inRender ? 0 : 1);
    return GetRelayedInputNode(t);
}

// The result tells whether the Switch carries objects at all, not whether nodes were found: with
// an unwired input it is true and the list is left as it was.
bool PFSubopSwitch::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    if (GetOutputType() != CVNRawDataType::Object) return false;
    if (ICVNDataExposure* exposure = GetDataExposureInterface(RelayedInput(t))) exposure->GetNodeList(nodes, t);
    return true;
}

// ---- evaluation ----

bool PFSubopSwitch::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(outputData(container) == nullptr, "PFSubopSwitch", 600);
        HostCheck(!validData(container), "PFSubopSwitch", 601);
    }
    if (!container || !m_pblock || !globals) return false;
    IObject*& slot = _outputData(container);
    // The slot holds a reference of its own to the relayed object, so an old one is released
    // before the slot is refilled.
    if (slot) slot->ReleaseIObject(), slot = nullptr;

    const TimeValue t = globals->GetTimeEnd().Tick();
    IObject* filter = GetFilterData(container, globals);
    auto* filterRead = ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord));
    // Closed means that nothing is relayed: either the filter is one global false, or a filter is
    // wired but offers no boolean channel. A filter with a value for each particle does not close
    // the Switch; the data then passes whole.
    const bool closed =
        (filterRead && filterRead->IsGlobal() && !filterRead->GetValue()) || (GetFilterNode() && !filterRead);
    if (!closed) {
        ICVNSubOperator* relayed = GetSubOperatorInterface(RelayedInput(t));
        IObject* data = relayed ? relayed->GetData(container, globals) : nullptr;
        if (data) {
            // The input's object is shared and not copied, so the slot takes a reference to keep
            // it alive.
            data->AcquireIObject();
            slot = data;
        }
    }
    // Set even when the slot stayed empty: a closed filter or a missing input is a finished result
    // without data, not a failure.
    _validData(container) = true;
    UpdateShowData(t);
    return true;
}

bool PFSubopSwitch::CalculateFilter(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(filterData(container) == nullptr, "PFSubopSwitch", 700);
        HostCheck(!validFilter(container), "PFSubopSwitch", 701);
    }
    IObject*& slot = _filterData(container);
    if (slot) slot->ReleaseIObject(), slot = nullptr;
    auto isBool = [](IObject* data) {
        return ChannelPart<IParticleChannelBoolR>(data, ParticleReadID(kBoolChannelWord)) != nullptr;
    };
    // At most two filters are combined: the data of the item wired to the filter socket and the
    // filter of the relayed input. Sources without a boolean channel are left out, and the filters
    // of the inputs not chosen have no influence.
    std::vector<IObject*> sources;
    if (ICVNSubOperator* filterItem = GetSubOperatorInterface(GetFilterNode())) {
        IObject* data = filterItem->GetData(container, globals);
        if (isBool(data)) sources.push_back(data);
    }
    const TimeValue t = globals ? globals->GetTimeEnd().Tick() : 0;
    if (ICVNSubOperator* relayed = GetSubOperatorInterface(RelayedInput(t))) {
        IObject* data = relayed->GetFilterData(container, globals);
        if (isBool(data)) sources.push_back(data);
    }
    return StoreCombinedFilter(container, sources);
}

// A Switch without inputs has nothing to relay and is marked invalid. This is decided only while
// the validity is undetermined; otherwise the base class answers from the state already set.
bool PFSubopSwitch::IsValid() {
    if (m_validity == kValidityUndetermined && NumInputs() == 0) m_validity = kValidityInvalid;
    return CVNSimpleSubOperator::IsValid();
}

// ---- editing ----

bool PFSubopSwitch::AddInput(const char* name) {
    if (!m_pblock || NumInputs() >= kMaxInputs) return false;
    if (!name) name = "";
    // Below the limit this equals NumInputs, so it is both the index of the new name and the
    // number of its socket. Names are compared exactly, with case, and an empty name can be used
    // once.
    const int count = m_pblock->Count(kNames);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(m_pblock->GetStr(kNames, 0, i), name) == 0) {
            MessageBox(GetActiveWindow(), GetString(IDS_SWITCH_EXISTING_NAME), GetString(IDS_CATEGORY), MB_OK);
            return false;
        }
    auto* self = static_cast<ReferenceTarget*>(this);
    theHold.Begin();
    // Undo plays its records backwards and redo plays them forwards. The undo messages are
    // therefore put before the change and the redo messages after it, in mirrored order: either
    // way dependents hear of it once the table is restored, input types first, validity second.
    theHold.Put(new CVNUndoMessageRest(self, kMsgValidityChanged));
    theHold.Put(new CVNUndoMessageRest(self, kMsgInputTypesChanged));
    // A wire left on the new socket by an older edit is not revived.
    if (GetInputNode(count)) SetInputNode(count, nullptr);
    m_pblock->Append(kNames, 1, &name);
    theHold.Put(new CVNRedoMessageRest(self, kMsgInputTypesChanged));
    theHold.Put(new CVNRedoMessageRest(self, kMsgValidityChanged));
    theHold.Accept(GetString(IDS_SWITCH_ADD_INPUT));
    // NotifyRefChanged skips the invalidation while the step is being recorded, so the validity is
    // brought up to date here, after the step is closed.
    VerifyValidity();
    return true;
}

bool PFSubopSwitch::RemoveInput(int index) {
    if (!m_pblock || index < 0 || index >= NumInputs()) return false;
    auto* self = static_cast<ReferenceTarget*>(this);
    // The wires move with their names: the removed input's wire goes, the
    // later inputs keep theirs one socket up, and nothing stays behind past
    // the last name.
    std::array<ReferenceTarget*, kMaxInputs> wires{};
    for (int i = 0; i < kMaxInputs; ++i) wires[static_cast<std::size_t>(i)] = GetInputNode(i);
    // Taken before the deletion, because the loop below needs the old count to tell which wires
    // had a name.
    const int count = m_pblock->Count(kNames);
    theHold.Begin();
    theHold.Put(new CVNUndoMessageRest(self, kMsgValidityChanged));
    theHold.Put(new CVNUndoMessageRest(self, kMsgInputTypesChanged));
    m_pblock->Delete(kNames, index, 1);
    // Shifts the wires by one. With four inputs and index 1 removed, socket 1 gets the old wire 2,
    // socket 2 gets wire 3, and sockets 3 and up are cleared. The count is capped, so with nine
    // names the ninth moves onto the last socket without a wire.
    for (int i = index; i < kMaxInputs; ++i) {
        ReferenceTarget* wire = i + 1 < std::min(count, kMaxInputs) ? wires[static_cast<std::size_t>(i + 1)] : nullptr;
        // The wire of socket i is parameter i + 1 of the inputs block. Unchanged wires are not
        // written again, which keeps needless entries out of the undo step.
        if (m_inputsPBlock && m_inputsPBlock->GetReferenceTarget(static_cast<ParamID>(i + 1)) != wire)
            m_inputsPBlock->SetValue(static_cast<ParamID>(i + 1), 0, wire);
    }
    theHold.Put(new CVNRedoMessageRest(self, kMsgInputTypesChanged));
    theHold.Put(new CVNRedoMessageRest(self, kMsgValidityChanged));
    theHold.Accept(GetString(IDS_SWITCH_REMOVE_INPUT));
    VerifyValidity();
    return true;
}

// Proposes a name from the count, such as Input3 when two inputs exist. Whether the name is free
// is checked by AddInput, not here.
void PFSubopSwitch::OnAddInput() {
    if (!m_pblock || NumInputs() >= kMaxInputs) return;
    std::snprintf(g_nameDialog.name, sizeof g_nameDialog.name, "%s%d", GetString(IDS_SWITCH_INPUT), NumInputs() + 1);
    Interface* ip = GetCOREInterface();
    // The call returns only when the dialog has ended. Cancel and a dialog that could not be
    // opened both give something other than IDOK, and then nothing is added.
    const INT_PTR ended = DialogBoxParam(PluginModuleHandle(), MAKEINTRESOURCE(kDlgAddInput),
                                         ip ? ip->GetMAXHWnd() : nullptr, AddInputProc, 0);
    if (ended == IDOK) AddInput(g_nameDialog.name);
}

void PFSubopSwitch::OnRemoveInput() {
    if (!m_pblock || NumInputs() == 0) return;
    g_nameDialog.block = m_pblock;
    g_nameDialog.count = NumInputs();
    g_nameDialog.index = -1;
    Interface* ip = GetCOREInterface();
    const INT_PTR ended = DialogBoxParam(PluginModuleHandle(), MAKEINTRESOURCE(kDlgSelectInput),
                                         ip ? ip->GetMAXHWnd() : nullptr, SelectInputProc, 0);
    const bool chosen = ended == IDOK && g_nameDialog.block == m_pblock;
    const int index = g_nameDialog.index;
    // The shared state outlives the dialog, so the block pointer is cleared lest it refer to a
    // block that is gone later.
    g_nameDialog.block = nullptr;
    if (chosen) RemoveInput(index);
}

// ---- reactions ----

RefResult PFSubopSwitch::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message) {
    auto* self = static_cast<ReferenceTarget*>(this);
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        // Kept in a local because setting the display parameter below can notify in turn and
        // change what the block reports as last; UpdatePViewUI needs the original id.
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kType:
                RefreshUI(kRolloutUpdateControls);
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
                VerifyValidity();
                break;
            case kNames:
                RefreshUI(kRolloutFillInputList);
                // The list is refilled before the controls are updated, as the count, the label
                // and the enabled buttons all depend on the names.
                RefreshUI(kRolloutUpdateControls);
                if (!theHold.Holding()) InvalidateValid();
                break;
            case kActiveInput:
                RefreshUI(kRolloutUpdateControls);
                break;
            case kRenderViewportSwitch:
                if (theHold.Holding()) {
                    Interface* ip = GetCOREInterface();
                    // The read-only drop-down takes over the active input at the current time: 0
                    // shows Render, 1 shows Viewport. It is for display only; RelayedInput does
                    // not read it.
                    m_pblock->SetValue(kRenderViewportDisplay, 0,
                                       m_pblock->GetInt(kActiveInput, ip ? ip->GetTime() : 0));
                }
                RefreshUI(kRolloutUpdateControls);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // The part id is the map sent by the dialog procedure on WM_INITDIALOG, so only that
        // rollout is filled. REF_STOP keeps this private message from travelling on.
        auto* map = reinterpret_cast<IParamMap2*>(partID);
        RefreshUI(kRolloutUpdateControls, map);
        RefreshUI(kRolloutFillInputList, map);
        return REF_STOP;
    } else if (message == kMsgAddInput || message == kMsgRemoveInput) {
        // A button of a rollout whose block several Switches share asks once,
        // through the block's owner.
        if (m_pblock && hTarget == m_pblock && m_pblock->GetOwner() == static_cast<ReferenceMaker*>(this)) {
            if (message == kMsgAddInput)
                OnAddInput();
            else
                OnRemoveInput();
        }
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
