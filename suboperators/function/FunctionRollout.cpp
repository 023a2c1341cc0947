// The Function's rollout (see FunctionRollout.h): the dialog template in
// dialog units, the control update for the current parameters, the result
// update, and the dialog procedure that passes the pick button on to the
// Function.
#include "suboperators/function/FunctionRollout.h"

#include <string>

#include "core/CVNMessages.h"
#include "core/CVNRawDataType.h"
#include "core/IPDViewItem.h"
#include "host/base/Resources.h"
#include "host/params/IParamBlock2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "suboperators/function/FunctionLayout.h"
#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

namespace {

// The fifteen function combos and the parameters they show.
struct FunctionCombo {
    // This is the key by which UpdateFunctionControls matches a row with the answer of
    // FunctionTypeParam. The control beside it must be the one that CodeLists in
    // PFSubopFunction.cpp gives the same parameter, or the combo shown would not edit the value in
    // use.
    int param;
    int control;
};
// Vector with Quaternion, single Quaternion and single Matrix have no row, as each has one fixed
// function. No combo matches for them, so UpdateFunctionControls writes the function's name into
// static 1143 instead.
constexpr FunctionCombo kFunctionCombos[] = {
    {kFunctionTypeBoolSingle, 1263}, {kFunctionTypeBoolBool, 1265},      {kFunctionTypeTimeSingle, 1266},
    {kFunctionTypeTimeTime, 1267},   {kFunctionTypeMatrixMatrix, 1279},  {kFunctionTypeQuatQuat, 1278},
    {kFunctionTypeQuatReal, 1276},   {kFunctionTypeQuatIntTime, 1281},   {kFunctionTypeIntRealSingle, 1268},
    {kFunctionTypeIntReal, 1269},    {kFunctionTypeVectorSingle, 1270},  {kFunctionTypeVectorMatrix, 1274},
    {kFunctionTypeVectorReal, 1271}, {kFunctionTypeVectorIntTime, 1275}, {kFunctionTypeVectorVector, 1272},
};

// Dialog 345 (positions in dialog units; the layout is ours). Controls that
// stand for one another share one place and are shown alternately.
const DialogTemplate& FunctionRolloutTemplate() {
    // Built once on the first call and kept for the life of the module, because kFunctionDialogs
    // stores the template's address.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 108;
        t.cy = 242;
        auto add = [&t](const char* cls, int id, DWORD style, const char* text, short x, short y, short cx, short cy) {
            t.items.push_back(RolloutControl(cls, id, style, text, x, y, cx, cy));
        };
        // The edit starts at x 48 and is 36 wide, so the arrows at x 84 touch its right edge. Both
        // windows of a pair share y.
        auto spinner = [&add](int edit, int spin, short y) {
            add(CUSTEDITWINDOWCLASS, edit, WS_TABSTOP, "", 48, y, 36, 10);
            add(SPINNERWINDOWCLASS, spin, 0, "", 84, y, 7, 10);
        };
        add(WC_BUTTON, 1319, BS_GROUPBOX, "First Operand:", 2, 2, 104, 40);
        add(WC_STATIC, 1135, SS_RIGHT, "Type:", 6, 14, 20, 8);
        add(WC_COMBOBOX, 1414, CBS_DROPDOWNLIST | WS_TABSTOP, "", 30, 12, 72, 100);
        add(WC_STATIC, 1136, SS_RIGHT, "Pre-Factor:", 6, 28, 40, 8);
        // Four pairs lie on the same spot: real factor, integer factor, real offset and integer
        // offset. UpdateFunctionControls must leave exactly one of them visible, or they would
        // draw over each other.
        for (auto [edit, spin] : {std::pair{1097, 1098}, {1103, 1104}, {1109, 1110}, {1111, 1112}})
            spinner(edit, spin, 26);
        add(CUSTBUTTONWINDOWCLASS, 1501, 0, "R2", 92, 26, 12, 10);
        add(WC_BUTTON, 1349, BS_AUTOCHECKBOX | WS_TABSTOP, "Use Second Operand", 4, 45, 100, 10);
        add(WC_BUTTON, 1320, BS_GROUPBOX, "Second Operand:", 2, 57, 104, 40);
        add(WC_STATIC, 1137, SS_RIGHT, "Type:", 6, 69, 20, 8);
        for (int combo : {1277, 1264, 1280})
            add(WC_COMBOBOX, combo, CBS_DROPDOWNLIST | WS_TABSTOP, "", 30, 67, 72, 100);
        add(WC_STATIC, 1142, SS_LEFT, "", 30, 69, 72, 8);
        add(WC_STATIC, 1138, SS_RIGHT, "Pre-Factor:", 6, 83, 40, 8);
        for (auto [edit, spin] : {std::pair{1099, 1100}, {1105, 1106}}) spinner(edit, spin, 81);
        add(CUSTBUTTONWINDOWCLASS, 1502, 0, "R4", 92, 81, 12, 10);
        add(WC_STATIC, 1144, SS_LEFT, "Function:", 4, 102, 40, 8);
        add(WC_STATIC, 1143, SS_LEFT, "", 4, 112, 100, 8);
        // The function lists are as wide as the rollout lets them be: their
        // names are long.
        for (const FunctionCombo& combo : kFunctionCombos)
            add(WC_COMBOBOX, combo.control, CBS_DROPDOWNLIST | WS_TABSTOP, "", 2, 110, 104, 160);
        add(WC_BUTTON, 1322, BS_GROUPBOX, "Result:", 2, 126, 104, 36);
        add(WC_STATIC, 1139, SS_RIGHT, "Type:", 6, 138, 20, 8);
        add(WC_STATIC, 1141, SS_LEFT, "<Undefined>", 30, 138, 72, 8);
        add(WC_STATIC, 1140, SS_RIGHT, "Post-Factor:", 6, 150, 40, 8);
        for (auto [edit, spin] : {std::pair{1101, 1102}, {1107, 1108}}) spinner(edit, spin, 148);
        add(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation Sync:", 2, 165, 104, 26);
        add(WC_COMBOBOX, 1210, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 175, 80, 60);
        add(CUSTBUTTONWINDOWCLASS, 1503, 0, "E5", 90, 175, 14, 10);
        add(WC_BUTTON, 1350, BS_AUTOCHECKBOX | WS_TABSTOP, "Restrict By Group ID", 4, 195, 100, 10);
        add(WC_BUTTON, 1517, BS_GROUPBOX, "Group ID Data Channel:", 2, 207, 104, 26);
        add(CUSTBUTTONWINDOWCLASS, 1518, 0, "None", 6, 217, 96, 10);
        return t;
    }();
    return tmpl;
}

// Must stay ahead of g_functionDialogs: statics of one source file are initialised in order of
// definition, and the registration below reads this array.
const ResourceEntry kFunctionDialogs[] = {{RT_DIALOG, kFunctionRolloutDialog, &FunctionRolloutTemplate(), 1}};
const ModuleResources g_functionDialogs(kFunctionDialogs, std::size(kFunctionDialogs));

// A spinner pair is shown or hidden as a pair and enabled through its spinner.
void ShowSpinner(HWND dialog, int edit, int spin, bool show, bool enable) {
    ShowControl(dialog, edit, show);
    ShowControl(dialog, spin, show);
    EnableControl(dialog, edit, enable);
    // The spinner is enabled through its own interface where there is one, and the interface is
    // released again. A window without it falls back to the plain window call.
    if (ISpinnerControl* spinner = GetISpinner(GetDlgItem(dialog, spin))) {
        spinner->Enable(enable ? TRUE : FALSE);
        ReleaseISpinner(spinner);
    } else {
        EnableControl(dialog, spin, enable);
    }
}

// A socket button: its text, its type's colour, enabled through its
// custom-button interface.
void SetSocketButton(HWND dialog, int id, const char* text, CVNRawDataType type, bool enable) {
    if (ICustButton* button = GetICustButton(GetDlgItem(dialog, id))) {
        button->SetText(text);
        button->SetHighlightColor(type.FillColor());
        button->Enable(enable ? TRUE : FALSE);
        ReleaseICustButton(button);
    }
}

// These tables are indexed by operand type code, 0 to 6. A raw data type code is one higher, so
// UpdateFunctionResult subtracts one before it looks up a name.
const char* const kFirstSymbols[7] = {"B1", "I1", "R1", "T1", "V1", "Q1", "M1"};
const char* const kSecondSymbols[7] = {"B2", "I2", "R2", "T2", "V2", "Q2", "M2"};
const char* const kTypeNames[7] = {"Boolean", "Integer", "Real", "Time", "Vector", "Quaternion", "Matrix"};

// A code outside 0 to 6 yields an empty text instead of a read past the table.
const char* Pick(const char* const (&list)[7], int type) { return type >= 0 && type < 7 ? list[type] : ""; }

class FunctionDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (msg == WM_INITDIALOG) {
            if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, 1503))) {
                button->SetHighlightColor(CVNRawDataType::EqualSync.FillColor());
                ReleaseICustButton(button);
            }
            // The dialog cannot lay itself out yet, as the result type comes from the
            // sub-operator. It sends its own map as the part id, and NotifyRefChanged answers with
            // the layout command for that map and with the result type.
            if (block) block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgSubOperatorRolloutBase);
        } else if (msg == WM_COMMAND) {
            switch (LOWORD(wParam)) {
                case kRolloutCommandLayout:
                    UpdateFunctionControls(hWnd, block);
                    break;
                case kFunctionRolloutResultType:
                    // The raw data type code travels in lParam; SendResultType puts it there.
                    UpdateFunctionResult(hWnd, int(lParam));
                    break;
                case 1518:
                    if (block) block->NotifyDependents(FOREVER, 3, kMsgSubOperatorRolloutBase + 1);
                    break;
                default:
                    break;
            }
        }
        return FALSE;
    }
    // Nothing is freed, since one static instance serves every rollout of this kind.
    void DeleteThis() override {}
};

}  // namespace

ParamMap2UserDlgProc* FunctionRolloutDlgProc() {
    static FunctionDlgProc proc;
    return &proc;
}

void UpdateFunctionControls(HWND dialog, IParamBlock2* block) {
    if (!dialog || !block) return;
    // Only the three fields that choose the function parameter are filled in. The code field keeps
    // its default and is not used here; the current code is read separately below, once its
    // parameter is known.
    FunctionLayout::FunctionSettings s;
    s.xType = block->GetInt(kFunctionFirstOperandType, 0);
    s.useSecond = block->GetInt(kFunctionUseSecondOperand, 0) != 0;
    s.yType = block->GetInt(kFunctionSecondType, 0);
    const int F = s.xType, S = s.yType;
    const bool two = s.useSecond;
    const int param = FunctionLayout::FunctionTypeParam(s);
    const int code = param >= 0 ? block->GetInt(ParamID(param), 0) : -1;
    const int single = block->GetInt(kFunctionTypeIntRealSingle, 0);
    const bool interpolation =
        two && code == 27 &&
        (param == kFunctionTypeTimeTime || param == kFunctionTypeIntReal || param == kFunctionTypeVectorVector ||
         param == kFunctionTypeQuatQuat || param == kFunctionTypeMatrixMatrix);
    // Identity of one Integer or Real operand adds an offset instead of multiplying. With X
    // Integer, no second operand and code 26, the label becomes "Offset:" and spinner pair 1111
    // and 1112 is shown.
    const bool offset = (F == 1 || F == 2) && !two && single == 26;
    // Boolean and Matrix operands take no factor, and neither does code 45 on a single Integer,
    // which ignores it.
    const bool firstFactor = F != 0 && F != 6 && !(F == 1 && !two && single == 45);
    const bool secondFactor = S != 0 && S != 6 && !interpolation;
    const bool firstSocket = block->GetInt(kFunctionUseFirstFactorSocket, 0) != 0;
    const bool secondSocket = block->GetInt(kFunctionUseSecondFactorSocket, 0) != 0;

    // Second type: a combo where the first type offers a choice, else a text.
    const int secondCombo = F == 4 ? 1277 : F == 5 ? 1264 : (F == 1 || F == 2) ? 1280 : 0;
    // At most one of the three combos is visible. X of type Vector (4) shows 1277, while Boolean,
    // Time and Matrix give 0, so none matches and static 1142 names the type instead. Without a
    // second operand the matching combo stays visible but disabled.
    for (int combo : {1277, 1264, 1280}) {
        ShowControl(dialog, combo, combo == secondCombo);
        EnableControl(dialog, combo, combo == secondCombo && two);
    }
    ShowControl(dialog, 1142, secondCombo == 0);
    SetControlText(dialog, 1142, secondCombo == 0 ? Pick(kTypeNames, S) : "");
    for (int id : {1320, 1137, 1142}) EnableControl(dialog, id, two);

    // Function: the combo of the parameter in use, or the fixed function's name.
    bool comboShown = false;
    // Every combo is visited, so the one of the previous combination is hidden in the same pass
    // that shows the new one. If none matches, static 1143 takes the place.
    for (const FunctionCombo& combo : kFunctionCombos) {
        const bool mine = combo.param == param;
        comboShown = comboShown || mine;
        ShowControl(dialog, combo.control, mine);
    }
    ShowControl(dialog, 1143, !comboShown);
    const char* fixed = param == kFunctionTypeVectorQuat     ? "Rotate By"
                        : param == kFunctionTypeQuatSingle   ? "Reverse"
                        : param == kFunctionTypeMatrixSingle ? "Inverse"
                                                             : "";
    SetControlText(dialog, 1143, fixed);

    const std::string firstTitle = std::string("First Operand ") + Pick(kFirstSymbols, F) + " (X):";
    const std::string secondTitle = std::string("Second Operand ") + Pick(kSecondSymbols, S) + " (Y):";
    SetControlText(dialog, 1319, firstTitle.c_str());
    SetControlText(dialog, 1320, secondTitle.c_str());

    // First operand's factor.
    const bool firstOn = firstFactor || interpolation;
    SetControlText(dialog, 1136, interpolation ? "Mix-Factor:" : offset ? "Offset:" : "Pre-Factor:");
    EnableControl(dialog, 1136, firstOn);
    // The number on the button is the socket index plus one. The factor uses socket 1 with one
    // operand and socket 2 with two, hence R2 or R3. A mix factor is Real even for Integer
    // operands.
    if (interpolation)
        SetSocketButton(dialog, 1501, "R3", CVNRawDataType::Real, firstOn);
    else
        SetSocketButton(dialog, 1501, F == 1 ? (two ? "I3" : "I2") : (two ? "R3" : "R2"),
                        F == 1 ? CVNRawDataType::Int : CVNRawDataType::Real, firstOn);
    // Together with the offset test these flags split all cases, so one of the four pairs below is
    // shown. Boolean falls into the real pair, which is then visible but disabled. A factor taken
    // from a socket also disables its spinner.
    const bool floatFactor = (F != 1 || interpolation) && !offset;
    const bool intFactor = F == 1 && !interpolation && !offset;
    ShowSpinner(dialog, 1097, 1098, floatFactor, floatFactor && firstOn && !firstSocket);
    ShowSpinner(dialog, 1103, 1104, intFactor, intFactor && firstFactor && !firstSocket);
    ShowSpinner(dialog, 1109, 1110, F != 1 && offset, F != 1 && offset && firstFactor && !firstSocket);
    ShowSpinner(dialog, 1111, 1112, F == 1 && offset, F == 1 && offset && firstFactor && !firstSocket);

    // Second operand's factor.
    const bool secondOn = two && secondFactor;
    // The factor of Y sits on socket 3, hence I4 or R4, and it is Integer only when Y is Integer.
    SetSocketButton(dialog, 1502, S == 1 ? "I4" : "R4", S == 1 ? CVNRawDataType::Int : CVNRawDataType::Real, secondOn);
    EnableControl(dialog, 1138, secondOn);
    ShowSpinner(dialog, 1099, 1100, S != 1, S != 1 && secondOn && !secondSocket);
    ShowSpinner(dialog, 1105, 1106, S == 1, S == 1 && secondOn && !secondSocket);

    EnableControl(dialog, 1210, !block->GetInt(kFunctionUseE5, 0));

    // Group ID: only the aggregates of one operand.
    const bool aggregates = !two &&
                            (param == kFunctionTypeBoolSingle || param == kFunctionTypeIntRealSingle ||
                             param == kFunctionTypeTimeSingle || param == kFunctionTypeVectorSingle) &&
                            IsAllParticlesCode(code);
    // The group controls need both an aggregate and the checkbox. The link itself is left alone
    // when they are disabled, so its name still shows on the button.
    const bool restricted = aggregates && block->GetInt(kFunctionRestrictByGroupID, 0);
    EnableControl(dialog, 1350, aggregates);
    EnableControl(dialog, 1517, restricted);
    IPDViewItem* linked = GetPDViewItemInterface(block->GetReferenceTarget(kFunctionGroupIDChannel, 0));
    const std::string name = linked ? std::string(linked->GetName().data()) : std::string("None");
    if (ICustButton* button = GetICustButton(GetDlgItem(dialog, 1518))) {
        button->SetText(name.c_str());
        button->Enable(restricted ? TRUE : FALSE);
        ReleaseICustButton(button);
    }
}

void UpdateFunctionResult(HWND dialog, int resultType) {
    if (!dialog) return;
    const int t = resultType;
    // The code is a raw type, so 1 is Boolean and 7 is Matrix. Code 3, for example, reads entry 2,
    // "Real".
    SetControlText(dialog, 1141, t >= 1 && t <= 7 ? kTypeNames[t - 1] : "<Undefined>");
    const bool label = t != CVNRawDataType::Bool.Type() && t != CVNRawDataType::Matrix.Type();
    const bool integer = t == CVNRawDataType::Int.Type();
    EnableControl(dialog, 1140, label);
    ShowSpinner(dialog, 1101, 1102, !integer, !integer && label);
    // The pair that does not fit the result is hidden, so an Integer result never leaves the real
    // spinner on top.
    ShowSpinner(dialog, 1107, 1108, integer, integer);
}

}  // namespace SubOperators
