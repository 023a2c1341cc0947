// Condition: blocks, sockets, the sync link of socket 3, exposure, reactions
// to parameter changes, the box text and the computation over one container.
//
// The computation binds its operands before any loop: the tested value to a
// span (or one global value), A and B each to a socket span, to one value
// read at the step's end, or to a sampler that evaluates an animated
// parameter at each particle's sync time and reuses the value over the
// interval in which it holds. One loop per combination of operand kinds and
// value type then writes the flags.
#include "suboperators/logic/PFSubopCondition.h"

#include <cmath>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/ValueText.h"
#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/logic/ConditionTests.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace CT = ConditionTests;

namespace {

using P = PFSubopCondition;

// ---- texts of this class ----

enum : int {
    IDS_COND_TYPE = 7201,
    IDS_COND_TYPE_REAL,
    IDS_COND_INPUT_A,
    IDS_COND_INTEGER_A,
    IDS_COND_FLOAT_A,
    IDS_COND_TIME_A,
    IDS_COND_WORLD_A,
    IDS_COND_PERCENT_A,
    IDS_COND_ANGLE_A,
    IDS_COND_SECOND,
    IDS_COND_INPUT_B,
    IDS_COND_INTEGER_B,
    IDS_COND_FLOAT_B,
    IDS_COND_TIME_B,
    IDS_COND_WORLD_B,
    IDS_COND_PERCENT_B,
    IDS_COND_ANGLE_B,
    IDS_COND_SPEED,
    IDS_COND_UNITS,
    IDS_COND_ORIENTATION,
    IDS_COND_SYNC,
    IDS_COND_USE_E4,
    IDS_COND_TYPE_INT,
    IDS_COND_ACCELERATION,
    // List items of the rollout.
    IDS_COND_T_INTEGER,
    IDS_COND_T_FLOAT,
    IDS_COND_T_TIME,
    IDS_COND_T_WORLD_UNIT,
    IDS_COND_T_PERCENT,
    IDS_COND_T_ANGLE,
    IDS_COND_LESS_THAN_A,
    IDS_COND_GREATER_THAN_A,
    IDS_COND_EQUAL_TO_A,
    IDS_COND_NOT_EQUAL_TO_A,
    IDS_COND_U_TICK,
    IDS_COND_U_FRAME,
    IDS_COND_U_SECOND,
    // Labels and captions the rollout sets for the current settings.
    IDS_COND_LABEL_A,
    IDS_COND_LABEL_A_PERCENT,
    IDS_COND_LABEL_B,
    IDS_COND_LABEL_B_PERCENT,
    IDS_COND_OR_GREATER_THAN_B,
    IDS_COND_AND_LESS_THAN_B,
    IDS_COND_USE_AS_SPIN_RATE,
    IDS_COND_USE_AS_SPEED_VALUE,
    // Each A caption must stay directly before its B caption: ConditionRolloutUpdate picks the I2,
    // T2 or R2 id for the button of A and adds 1 to get the caption of B.
    IDS_COND_I2,
    IDS_COND_I3,
    IDS_COND_T2,
    IDS_COND_T3,
    IDS_COND_R2,
    IDS_COND_R3,
};
// Class name, depot name and description in the module's string table.
constexpr int IDS_COND_CLASS = 627;
constexpr int IDS_COND_DEPOT = 630;
constexpr int IDS_COND_DESCRIPTION = 629;

const ResourceEntry kConditionStrings[] = {
    StringResource(IDS_COND_TYPE, "Type"),
    StringResource(IDS_COND_TYPE_REAL, "Condition Type Real"),
    StringResource(IDS_COND_INPUT_A, "Use Input As A"),
    StringResource(IDS_COND_INTEGER_A, "Integer A"),
    StringResource(IDS_COND_FLOAT_A, "Float A"),
    StringResource(IDS_COND_TIME_A, "Time A"),
    StringResource(IDS_COND_WORLD_A, "World A"),
    StringResource(IDS_COND_PERCENT_A, "Percent A"),
    StringResource(IDS_COND_ANGLE_A, "Angle A"),
    StringResource(IDS_COND_SECOND, "Use Second Condition"),
    StringResource(IDS_COND_INPUT_B, "Use Input As B"),
    StringResource(IDS_COND_INTEGER_B, "Integer B"),
    StringResource(IDS_COND_FLOAT_B, "Float B"),
    StringResource(IDS_COND_TIME_B, "Time B"),
    StringResource(IDS_COND_WORLD_B, "World B"),
    StringResource(IDS_COND_PERCENT_B, "Percent B"),
    StringResource(IDS_COND_ANGLE_B, "Angle B"),
    StringResource(IDS_COND_SPEED, "Use As Speed Or Spin Rate"),
    StringResource(IDS_COND_UNITS, "Units Per Type"),
    StringResource(IDS_COND_ORIENTATION, "Angle As Orientation"),
    StringResource(IDS_COND_SYNC, "Sync Type"),
    StringResource(IDS_COND_USE_E4, "Use E4"),
    StringResource(IDS_COND_TYPE_INT, "Condition Type Int"),
    StringResource(IDS_COND_ACCELERATION, "Use As Acceleration"),
    StringResource(IDS_COND_T_INTEGER, "Integer"),
    StringResource(IDS_COND_T_FLOAT, "Float"),
    StringResource(IDS_COND_T_TIME, "Time"),
    StringResource(IDS_COND_T_WORLD_UNIT, "World Unit"),
    StringResource(IDS_COND_T_PERCENT, "Percent"),
    StringResource(IDS_COND_T_ANGLE, "Angle"),
    StringResource(IDS_COND_LESS_THAN_A, "Is Less Than Value A"),
    StringResource(IDS_COND_GREATER_THAN_A, "Is Greater Than Value A"),
    StringResource(IDS_COND_EQUAL_TO_A, "Is Equal To Value A"),
    StringResource(IDS_COND_NOT_EQUAL_TO_A, "Is Not Equal To Value A"),
    StringResource(IDS_COND_U_TICK, "Tick"),
    StringResource(IDS_COND_U_FRAME, "Frame"),
    StringResource(IDS_COND_U_SECOND, "Second"),
    StringResource(IDS_COND_LABEL_A, "A:"),
    StringResource(IDS_COND_LABEL_A_PERCENT, "A %"),
    StringResource(IDS_COND_LABEL_B, "B:"),
    StringResource(IDS_COND_LABEL_B_PERCENT, "B %"),
    StringResource(IDS_COND_OR_GREATER_THAN_B, "Or Greater Than Value B"),
    StringResource(IDS_COND_AND_LESS_THAN_B, "And Less Than Value B"),
    StringResource(IDS_COND_USE_AS_SPIN_RATE, "Use As Spin Rate"),
    StringResource(IDS_COND_USE_AS_SPEED_VALUE, "Use As Speed Value"),
    StringResource(IDS_COND_I2, "I2"),
    StringResource(IDS_COND_I3, "I3"),
    StringResource(IDS_COND_T2, "T2"),
    StringResource(IDS_COND_T3, "T3"),
    StringResource(IDS_COND_R2, "R2"),
    StringResource(IDS_COND_R3, "R3"),
};

// Declared early because ConditionResources takes its address, while the definition needs the
// control ids that come further down.
const DialogTemplate& ConditionRolloutTemplate();

// The texts above and the rollout's dialog, registered under the module's
// handle on first use.
const ModuleResources& ConditionResources() {
    // The vector is static as well, because resources receives only a pointer into it and a count.
    // It must be built before resources and must not be changed afterwards.
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> all(std::begin(kConditionStrings), std::end(kConditionStrings));
        // The dialog is registered under id 375, the same id that ConditionParamsDesc names for
        // its rollout. The two numbers have to be changed together.
        all.push_back({RT_DIALOG, 375, &ConditionRolloutTemplate(), 1});
        return all;
    }();
    static ModuleResources resources(entries.data(), entries.size());
    return resources;
}

constexpr SubopIcons kIcons{823, 813, 821};
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr WPARAM kRolloutUpdateControls = 100;
constexpr int kParamLimit = 134213632;

const SubopClassInfo kConditionInfo{kPFSubopConditionClassID, "Condition",          IDS_COND_CLASS,
                                    IDS_COND_DEPOT,           IDS_COND_DESCRIPTION, 822};

// Built on the first call rather than at load, so that ConditionParamsDesc and g_conditionBlocks
// can take its address without depending on the order in which static objects are initialised.
PFSubopClassDescFor<PFSubopCondition>& TheConditionDesc() {
    static PFSubopClassDescFor<PFSubopCondition> desc(kConditionInfo);
    return desc;
}

// The data type of the tested value and of A and B for a type code.
CVNRawDataType ValueTypeOf(int type) {
    switch (type) {
        case P::kInteger:
            return CVNRawDataType::Int;
        case P::kTime:
            return CVNRawDataType::Time;
        case P::kFloat:
        case P::kWorldUnit:
        case P::kPercent:
        case P::kAngle:
            return CVNRawDataType::Real;
        // Undef for a code outside the six types. The rollout then falls back to the look of Real,
        // SetInputType finds no match with a real type, and CalculateData skips socket 0 and ends
        // without output.
        default:
            return CVNRawDataType::Undef;
    }
}

// ---- rollout ----

// The edit and spinner of each type's A and B, in the order of the types.
struct SpinnerPair {
    int edit, spin;
};
// The index is the type code itself: 0 Integer, 1 Float, 2 Time, 3 World, 4 Percent, 5 Angle. The
// ids repeat those in the spinner entries of ConditionParamsDesc; index 1, for instance, is
// Float_A with edit 1112 and spinner 1111. A new type needs a pair at its own index in both
// tables, and the loops over six in the rollout have to grow with it.
constexpr SpinnerPair kAPairs[6] = {{1447, 1448}, {1112, 1111}, {1114, 1113}, {1120, 1119}, {1122, 1121}, {1124, 1123}};
constexpr SpinnerPair kBPairs[6] = {{1110, 1109}, {1116, 1115}, {1118, 1117}, {1126, 1125}, {1128, 1127}, {1130, 1129}};
constexpr int kRealTestList = 1211, kIntTestList = 1212;
constexpr int kLabelA = 1132, kLabelB = 1133;
constexpr int kAFromSocketButton = 1502, kBFromSocketButton = 1501, kE4Button = 1500;
constexpr int kSecondTestCheck = 1442, kAccelerationCheck = 1385, kSpeedCheck = 1384, kOrientationCheck = 1449;
constexpr int kUnitsLabel = 1137, kUnitsList = 1138, kSyncList = 1210;

// Builds the dialog once, on first use, and returns the same object afterwards, so the address
// stored in ConditionResources stays valid. Several controls deliberately share one rectangle;
// ConditionRolloutUpdate decides which of them is visible.
const DialogTemplate& ConditionRolloutTemplate() {
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(173);
        const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
        const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
        // The real and the integer test lists occupy the same place, 6, 29, 97, 48. Just one of
        // them is shown, depending on whether the type is Integer.
        t.items = {
            RolloutControl(WC_STATIC, 1348, SS_RIGHT, "Input Type:", 9, 6, 37, 8),
            RolloutControl(WC_COMBOBOX, 1349, list, "", 48, 3, 57, 204),
            RolloutControl(WC_BUTTON, 1246, BS_GROUPBOX, "Output True If Input Value:", 2, 19, 104, 67),
            RolloutControl(WC_COMBOBOX, kRealTestList, list, "", 6, 29, 97, 48),
            RolloutControl(WC_COMBOBOX, kIntTestList, list, "", 6, 29, 97, 48),
            RolloutControl(WC_STATIC, kLabelA, SS_RIGHT, "A:", 15, 47, 17, 8),
        };
        // All six pairs of A lie on top of each other at row 46, as do those of B at row 72
        // further down. Without the show and hide loop in ConditionRolloutUpdate they would cover
        // one another.
        for (const SpinnerPair& p : kAPairs) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, p.edit, WS_TABSTOP, "", 34, 46, 44, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, p.spin, 0, "", 80, 46, 8, 10));
        }
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kAFromSocketButton, 0, "R2", 89, 46, 13, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, kSecondTestCheck, check, "And Less Than Value B", 6, 59, 97, 10));
        t.items.push_back(RolloutControl(WC_STATIC, kLabelB, SS_RIGHT, "B:", 16, 73, 16, 8));
        for (const SpinnerPair& p : kBPairs) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, p.edit, WS_TABSTOP, "", 34, 72, 44, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, p.spin, 0, "", 80, 72, 8, 10));
        }
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kBFromSocketButton, 0, "R3", 89, 72, 13, 10));
        t.items.push_back(
            RolloutControl(WC_BUTTON, kAccelerationCheck, check, "Use As Acceleration Value", 6, 90, 99, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, kSpeedCheck, check, "Use As Speed Value", 6, 101, 83, 10));
        t.items.push_back(RolloutControl(WC_STATIC, kUnitsLabel, SS_RIGHT, "Units Per:", 14, 116, 32, 8));
        t.items.push_back(RolloutControl(WC_COMBOBOX, kUnitsList, list, "", 48, 113, 57, 204));
        t.items.push_back(RolloutControl(WC_BUTTON, kOrientationCheck, check, "Angle As Orientation", 6, 130, 78, 10));
        t.items.push_back(RolloutControl(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation Sync:", 2, 143, 104, 28));
        t.items.push_back(RolloutControl(WC_COMBOBOX, kSyncList, list, "", 6, 154, 79, 64));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kE4Button, 0, "E4", 87, 154, 14, 12));
        return t;
    }();
    return tmpl;
}

// Sets caption and highlight colour of one custom button. The interface obtained from the window
// has to be given back with ReleaseICustButton on the path where it was found; a missing control
// ends the call early with nothing to release.
void SetButtonLook(HWND dialog, int id, int text, COLORREF color) {
    ICustButton* button = GetICustButton(GetDlgItem(dialog, id));
    if (!button) return;
    button->SetText(GetString(text));
    button->SetHighlightColor(color);
    ReleaseICustButton(button);
}

// Shows the A and B spinners of the current type, retitles the socket
// buttons and labels, and enables the options the settings make meaningful
// (command 100).
void ConditionRolloutUpdate(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    auto flag = [block](ParamID id) { return block->GetInt(id, 0) != 0; };
    const int type = block->GetInt(P::kType, 0);
    const int intTest = block->GetInt(P::kConditionTypeInt, 0);
    // Integer has its own test list because it also offers equal and not equal, codes 2 and 3.
    // Codes 0 and 1 mean less and greater in both lists, so the code below can treat them alike.
    const int test = type == P::kInteger ? intTest : block->GetInt(P::kConditionTypeReal, 0);
    // A second bound makes sense only beside less or greater. With type Integer and test 2 (equal)
    // the check box is greyed and B with it, even if Use_Second_Condition is still on.
    // ReadSettings applies the same rule in the computation, so the two must change together.
    const bool secondPossible = type != P::kInteger || intTest < 2;
    const bool bActive = secondPossible && flag(P::kUseSecondCondition);
    const bool bEditable = bActive && !flag(P::kUseInputAsB);
    const bool aFromSocket = flag(P::kUseInputAsA);

    if (GetDlgItem(dialog, kAFromSocketButton) && GetDlgItem(dialog, kBFromSocketButton)) {
        CVNRawDataType socketType = ValueTypeOf(type);
        // A type code out of range still needs a caption and a colour, so the buttons then look as
        // they do for Real.
        if (socketType == CVNRawDataType::Undef) socketType = CVNRawDataType::Real;
        const int a = socketType == CVNRawDataType::Int    ? IDS_COND_I2
                      : socketType == CVNRawDataType::Time ? IDS_COND_T2
                                                           : IDS_COND_R2;
        SetButtonLook(dialog, kAFromSocketButton, a, socketType.FillColor());
        SetButtonLook(dialog, kBFromSocketButton, a + 1, socketType.FillColor());
    }

    const bool integer = type == P::kInteger;
    ShowControl(dialog, kRealTestList, !integer), EnableControl(dialog, kRealTestList, !integer);
    ShowControl(dialog, kIntTestList, integer), EnableControl(dialog, kIntTestList, integer);
    const bool percent = type == P::kPercent;
    SetControlText(dialog, kLabelA, GetString(percent ? IDS_COND_LABEL_A_PERCENT : IDS_COND_LABEL_A));
    SetControlText(dialog, kLabelB, GetString(percent ? IDS_COND_LABEL_B_PERCENT : IDS_COND_LABEL_B));

    // The pair whose index equals the type is shown and the other five are hidden. A visible pair
    // is still greyed when its value comes from a socket, and for B also when the second test is
    // not in force.
    for (int k = 0; k < 6; ++k) {
        const bool mine = k == type;
        for (int id : {kAPairs[k].edit, kAPairs[k].spin})
            ShowControl(dialog, id, mine), EnableControl(dialog, id, mine && !aFromSocket);
        for (int id : {kBPairs[k].edit, kBPairs[k].spin})
            ShowControl(dialog, id, mine), EnableControl(dialog, id, mine && bEditable);
    }

    // The two bounds combine differently by test. Less than A goes with "or greater than B", which
    // accepts values outside the range; greater than A goes with "and less than B", which accepts
    // values inside it.
    SetControlText(dialog, kSecondTestCheck,
                   GetString(test == 0 ? IDS_COND_OR_GREATER_THAN_B : IDS_COND_AND_LESS_THAN_B));
    EnableControl(dialog, kSecondTestCheck, secondPossible);
    EnableControl(dialog, kBFromSocketButton, bActive);
    EnableControl(dialog, kLabelB, bActive);

    const bool world = type == P::kWorldUnit, angle = type == P::kAngle;
    // The rate option scales only values typed in as parameters, so it needs at least one of them.
    // With World Unit, A from its socket and no second test, nothing is left to scale and the box
    // is greyed; turning on an editable B enables it again.
    const bool speedPossible = (world || angle) && (!aFromSocket || bEditable);
    EnableControl(dialog, kSpeedCheck, speedPossible);
    SetControlText(dialog, kSpeedCheck, GetString(angle ? IDS_COND_USE_AS_SPIN_RATE : IDS_COND_USE_AS_SPEED_VALUE));
    EnableControl(dialog, kAccelerationCheck, world);
    // The units list matters only while one of the two rate options is both available and checked,
    // because the units serve just to turn a rate into the scale of A and B.
    const bool units = (speedPossible && flag(P::kUseAsSpeedOrSpinRate)) || (world && flag(P::kUseAsAcceleration));
    EnableControl(dialog, kUnitsLabel, units);
    EnableControl(dialog, kUnitsList, units);
    // Comparing as orientation needs both bounds and excludes the spin rate. CalculateData derives
    // its orientation flag from the same three conditions.
    EnableControl(dialog, kOrientationCheck, angle && bActive && !flag(P::kUseAsSpeedOrSpinRate));
    // With E4 the sync type follows the Parameter sub-operator on socket 3.
    EnableControl(dialog, kSyncList, !flag(P::kUseE4));
}

// One static procedure serves every rollout of this class. It is given the update function above
// and the E4 button paired with EqualSync, the type GetInputType reports for socket 3 while Use_E4
// is on.
ParamMap2UserDlgProc* ConditionDlgProc() {
    static SubopRolloutProc proc(ConditionRolloutUpdate, {{kE4Button, CVNRawDataType::EqualSync}});
    return &proc;
}

// Lists of the rollout are in alphabetical order, so p_vals maps each row to its stored code: row
// 0 of the type list is Angle with code 5, row 2 is Integer with code 0. An item and its value
// must be moved together. Percentages are stored as fractions and angles in radians, so the
// defaults 0.5 and 1.5707964 of B mean 50 percent and 90 degrees, and Time_B holds ticks.
ParamBlockDesc2& ConditionParamsDesc() {
    // Only the values of A and B and the sync type carry this flag. The type, the tests and the
    // switches cannot be animated, which is why ReadSettings can read them at time 0 whatever the
    // current frame is.
    constexpr int kAnim = P_ANIMATABLE | P_RESET_DEFAULT;
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &TheConditionDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,    //
        375, IDS_PARAMETERS, 0, ConditionDlgProc(),                                               //
        P::kType, "Type", TYPE_INT, P_RESET_DEFAULT, IDS_COND_TYPE, p_default, 1, p_range, 0, 5,  //
        p_ui, TYPE_INTLISTBOX, 1349, 6, IDS_COND_T_ANGLE, IDS_COND_T_FLOAT, IDS_COND_T_INTEGER, IDS_COND_T_PERCENT,
        IDS_COND_T_TIME, IDS_COND_T_WORLD_UNIT, p_vals, 5, 1, 0, 4, 2, 3, p_end,  //
        P::kConditionTypeReal, "Condition_Type_Real", TYPE_INT, P_RESET_DEFAULT, IDS_COND_TYPE_REAL, p_default, 1,
        p_range, 0, 1, p_ui, TYPE_INTLISTBOX, kRealTestList, 2, IDS_COND_LESS_THAN_A, IDS_COND_GREATER_THAN_A, p_vals,
        0, 1, p_end,                                                                                        //
        P::kUseInputAsA, "Use_Input_As_A", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_INPUT_A, p_default, FALSE,  //
        p_ui, TYPE_CHECKBUTTON, kAFromSocketButton, p_end,                                                  //
        P::kIntegerA, "Integer_A", TYPE_INT, kAnim, IDS_COND_INTEGER_A, p_default, 0, p_range, -kParamLimit,
        kParamLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1447, 1448, 1.0f, p_end,                             //
        P::kFloatA, "Float_A", TYPE_FLOAT, kAnim, IDS_COND_FLOAT_A, p_default, 0.0f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1112, 1111, SPIN_AUTOSCALE, p_end,                              //
        P::kTimeA, "Time_A", TYPE_TIMEVALUE, kAnim, IDS_COND_TIME_A, p_default, 0, p_range, -kParamLimit, kParamLimit,
        p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1114, 1113, 80.0f, p_end,                                        //
        P::kWorldA, "World_A", TYPE_WORLD, kAnim, IDS_COND_WORLD_A, p_default, 0.0f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1120, 1119, SPIN_AUTOSCALE, p_end,                           //
        P::kPercentA, "Percent_A", TYPE_PCNT_FRAC, kAnim, IDS_COND_PERCENT_A, p_default, 0.0f, p_range, -1e9f, 1e9f,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1122, 1121, 1.0f, p_end,                                        //
        P::kAngleA, "Angle_A", TYPE_ANGLE, kAnim, IDS_COND_ANGLE_A, p_default, 0.0f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1124, 1123, 1.0f, p_end,                                        //
        P::kUseSecondCondition, "Use_Second_Condition", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_SECOND, p_default, FALSE,
        p_ui, TYPE_SINGLECHECKBOX, kSecondTestCheck, p_end,                                                 //
        P::kUseInputAsB, "Use_Input_As_B", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_INPUT_B, p_default, FALSE,  //
        p_ui, TYPE_CHECKBUTTON, kBFromSocketButton, p_end,                                                  //
        P::kIntegerB, "Integer_B", TYPE_INT, kAnim, IDS_COND_INTEGER_B, p_default, 10, p_range, -kParamLimit,
        kParamLimit, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1110, 1109, 1.0f, p_end,                              //
        P::kFloatB, "Float_B", TYPE_FLOAT, kAnim, IDS_COND_FLOAT_B, p_default, 10.0f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1116, 1115, SPIN_AUTOSCALE, p_end,                               //
        P::kTimeB, "Time_B", TYPE_TIMEVALUE, kAnim, IDS_COND_TIME_B, p_default, 4800, p_range, -kParamLimit,
        kParamLimit, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1118, 1117, 80.0f, p_end,                            //
        P::kWorldB, "World_B", TYPE_WORLD, kAnim, IDS_COND_WORLD_B, p_default, 10.0f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1126, 1125, SPIN_AUTOSCALE, p_end,                            //
        P::kPercentB, "Percent_B", TYPE_PCNT_FRAC, kAnim, IDS_COND_PERCENT_B, p_default, 0.5f, p_range, -1e9f, 1e9f,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1128, 1127, 1.0f, p_end,                                              //
        P::kAngleB, "Angle_B", TYPE_ANGLE, kAnim, IDS_COND_ANGLE_B, p_default, 1.5707964f, p_range, -1e9f, 1e9f,  //
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1130, 1129, 1.0f, p_end,                                              //
        P::kUseAsSpeedOrSpinRate, "Use_As_Speed_Or_Spin_Rate", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_SPEED, p_default,
        FALSE, p_ui, TYPE_SINGLECHECKBOX, kSpeedCheck, p_end,  //
        P::kUnitsPerType, "Units_Per_Type", TYPE_INT, P_RESET_DEFAULT, IDS_COND_UNITS, p_default, 2, p_range, 0, 2,
        p_ui, TYPE_INTLISTBOX, kUnitsList, 3, IDS_COND_U_FRAME, IDS_COND_U_SECOND, IDS_COND_U_TICK, p_vals, 1, 2, 0,
        p_end,  //
        P::kAngleAsOrientation, "Angle_As_Orientation", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_ORIENTATION, p_default,
        FALSE, p_ui, TYPE_SINGLECHECKBOX, kOrientationCheck, p_end,                              //
        P::kSyncType, "Sync_Type", TYPE_INT, kAnim, IDS_COND_SYNC, p_default, 0, p_range, 0, 4,  //
        p_ui, TYPE_INTLISTBOX, kSyncList, 5, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION, IDS_SYNC_PARTICLE_AGE,
        IDS_SYNC_PARTICLE_LIFESPAN, IDS_SYNC_TIME_DATA_INPUT, p_vals, 0, 3, 1, 2, 4, p_end,  //
        P::kUseE4, "Use_E4", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_USE_E4, p_default, FALSE,  //
        p_ui, TYPE_CHECKBUTTON, kE4Button, p_end,                                            //
        P::kConditionTypeInt, "Condition_Type_Int", TYPE_INT, P_RESET_DEFAULT, IDS_COND_TYPE_INT, p_default, 1, p_range,
        0, 3, p_ui, TYPE_INTLISTBOX, kIntTestList, 4, IDS_COND_LESS_THAN_A, IDS_COND_GREATER_THAN_A,
        IDS_COND_EQUAL_TO_A, IDS_COND_NOT_EQUAL_TO_A, p_vals, 0, 1, 2, 3, p_end,  //
        P::kUseAsAcceleration, "Use_As_Acceleration", TYPE_BOOL, P_RESET_DEFAULT, IDS_COND_ACCELERATION, p_default,
        FALSE, p_ui, TYPE_SINGLECHECKBOX, kAccelerationCheck, p_end,  //
        p_end);
    return desc;
}

// Both block descriptors are made when the module loads.
const SubopBlockDescs g_conditionBlocks(ConditionParamsDesc, &TheConditionDesc(), 4);

// Falls back to 160 when there is no host interface or it reports a count that is not positive, so
// RateScale is never handed a zero or negative frame length.
int TicksPerFrame() {
    Interface* ip = GetCOREInterface();
    int ticks = ip ? ip->GetTicksPerFrame() : 160;
    return ticks > 0 ? ticks : 160;
}

// ---- operands ----

template <class V>
using Span = ChannelSpan<V>;

// Holds a pointer to a span and not the span itself, so the span has to outlive the operand. In
// CalculateData both are locals of the same call of run. A global channel has one value for all
// particles, and Global reports that.
template <class V>
struct SocketOperand {
    const Span<V>* span;
    bool Global() const { return span->global; }
    V operator()(int i) const { return (*span)(i); }
};

// One value for all particles, fixed before the loop starts. Default-built it holds zero and
// serves as a placeholder for a side that is not in use or that a socket supplies.
template <class V>
struct ConstOperand {
    V value{};
    bool Global() const { return true; }
    V operator()(int) const { return value; }
};

// An animated parameter read at each particle's sync time; a value is kept
// over the interval in which the parameter holds it.
template <class V>
struct SampledOperand {
    // The pointers are borrowed: the block belongs to the sub-operator, and times points into the
    // table that CalculateData keeps alive until the loops are done. The table needs an entry for
    // every index the loop visits.
    IParamBlock2* block = nullptr;
    ParamID id = 0;
    const int* times = nullptr;
    float scale = 1.0f;
    // The cache is written from a const call, so one operand must not be used by several threads
    // at the same time. The loops therefore pass !perParticleTimes as the last argument of
    // FillChannelParallel. It starts as NEVER so that the first particle always reads.
    mutable Interval valid = NEVER;
    mutable V value{};
    // Particles may have different sync times, so the result counts as one per particle even when
    // the values turn out equal.
    bool Global() const { return false; }
    V operator()(int i) const {
        const TimeValue t = times[i];
        if (!valid.InInterval(t)) {
            // GetValue narrows the interval it is given, so it has to start as FOREVER; left at
            // the old interval it could only shrink further. If the parameter holds one value from
            // tick 0 to 800, a particle at tick 160 reads it and the next one at tick 320 reuses
            // it without touching the block.
            valid = FOREVER;
            V read{};
            block->GetValue(id, t, read, valid);
            // The scale is applied before the value is cached, so a reused value is already scaled
            // and must not be scaled a second time.
            value = static_cast<V>(read * scale);
        }
        return value;
    }
};

// ConstOperand has to stay the first alternative, because a default-built Operand takes the first
// one and CalculateData relies on that for its placeholders.
template <class V>
using Operand = std::variant<ConstOperand<V>, SocketOperand<V>, SampledOperand<V>>;

}  // namespace

// ---- object ----

ClassDesc2* GetPFSubopConditionDesc() {
    // Registers the texts and the dialog before the descriptor is handed out, since the descriptor
    // refers to them by id.
    ConditionResources();
    return &TheConditionDesc();
}

// The parameter block is made in both cases, so the loading flag changes nothing here. Clone
// passes true and gets the same kind of object.
PFSubopCondition::PFSubopCondition(bool loading) : PFSubopBase(kIcons) {
    (void)loading;
    GetPFSubopConditionDesc()->MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopCondition::GetClassDesc() { return GetPFSubopConditionDesc(); }

RefTargetHandle PFSubopCondition::Clone(RemapDir& remap) { return CloneInto(new PFSubopCondition(true), remap); }

// The sync type is read at time 0 here and in the computation alike, so that
// the sockets and the evaluation always agree on it.
bool PFSubopCondition::ReadSettings(Settings& s) {
    // Without a block the caller's Settings are left as they were, so each caller either checks
    // the result or has made sure of m_pblock beforehand.
    if (!m_pblock) return false;
    s.type = m_pblock->GetInt(kType, 0);
    s.test = s.type == kInteger ? m_pblock->GetInt(kConditionTypeInt, 0) : m_pblock->GetInt(kConditionTypeReal, 0);
    // The second test counts only with less or greater. Integer with test 2 and
    // Use_Second_Condition on gives false here, while the stored switch keeps its value and takes
    // effect again when the test goes back to 0 or 1.
    s.secondInForce =
        m_pblock->GetInt(kUseSecondCondition, 0) != 0 && (s.type != kInteger || s.test == 0 || s.test == 1);
    s.aFromSocket = m_pblock->GetInt(kUseInputAsA, 0) != 0;
    // Must follow secondInForce: a B socket exists only while the second test is in force,
    // whatever Use_Input_As_B says.
    s.bFromSocket = s.secondInForce && m_pblock->GetInt(kUseInputAsB, 0) != 0;
    s.useE4 = m_pblock->GetInt(kUseE4, 0) != 0;
    s.syncType = m_pblock->GetInt(kSyncType, 0);
    return true;
}

// Returns the highest socket in use plus one, not the number of sockets in use. With A as a
// parameter and B from its socket the answer is 3, and socket 1 in between reports Undef. Socket 3
// counts for both of its roles, the sync link and the supplied times.
int PFSubopCondition::NumInputs() {
    Settings s;
    if (!ReadSettings(s)) return 1;
    if (s.useE4 || s.syncType == 4) return 4;
    if (s.bFromSocket) return 3;
    if (s.aFromSocket) return 2;
    return 1;
}

CVNRawDataType PFSubopCondition::GetInputType(int socket) {
    Settings s;
    if (!ReadSettings(s)) return CVNRawDataType::Undef;
    const CVNRawDataType value = ValueTypeOf(s.type);
    switch (socket) {
        case 0:
            return value;
        case 1:
            return s.aFromSocket ? value : CVNRawDataType::Undef;
        case 2:
            return s.bFromSocket ? value : CVNRawDataType::Undef;
        case 3:
            // Use_E4 takes precedence over the sync type, so the socket is EqualSync even when the
            // sync type is 4. In the last case the socket is not in use and NumInputs leaves it
            // out of the count.
            return s.useE4 ? CVNRawDataType::EqualSync : s.syncType == 4 ? CVNRawDataType::Time : value;
        default:
            return CVNRawDataType::Undef;
    }
}

// Changes the type of the whole condition, so sockets 0, 1 and 2 follow together. Types other than
// Int, Real and Time are refused, unless the socket already has the wanted type.
bool PFSubopCondition::SetInputType(int socket, CVNRawDataType type) {
    if (!m_pblock) return false;
    // This early return keeps the finer type. A condition set to Percent already takes Real on
    // socket 0, so a request for Real leaves it at Percent instead of turning it into Float.
    if (GetInputType(socket) == type) return true;
    int next;
    if (type == CVNRawDataType::Int)
        next = kInteger;
    else if (type == CVNRawDataType::Real)
        next = kFloat;
    else if (type == CVNRawDataType::Time)
        next = kTime;
    else
        return false;
    // The change arrives in NotifyRefChanged as kType, which refreshes the rollout and checks the
    // wires; nothing more is to be done here.
    m_pblock->SetValue(kType, 0, next);
    return true;
}

// The old source must be fetched before the base class stores the new one. It is needed to tell
// whether anything changed and to restore the wire when the link is refused.
void PFSubopCondition::SetInputNode(int socket, ReferenceTarget* source) {
    ReferenceTarget* before = GetInputNode(socket);
    CVNSimpleSubOperator::SetInputNode(socket, source);
    // Only socket 3 can carry a sync link. The other sockets deliver data through the graph, and
    // setting the same source again must not disturb the shared controller.
    if (socket != 3 || source == before || !m_pblock) return;
    Settings s;
    ReadSettings(s);
    // In this setting the socket takes time values for the particles and not another box's sync
    // type, so there is no controller to share.
    if (!s.useE4 && s.syncType == 4) return;
    // An instance that still wires the socket keeps the shared block sharing.
    if (!source) source = InstanceInputNode(socket);
    if (source) {
        // Share one controller with the source's sync type (its parameter 9).
        IParamBlock2* other = source->GetParamBlock(0);
        constexpr ParamID kSourceSyncType = 9;
        // A source without a block, or without parameter 9 in it, has no sync type to share. The
        // wire is kept and the controller is left as it is.
        if (!other || other->IDtoIndex(kSourceSyncType) < 0) return;
        // A sync type that refuses a controller drives nothing: the socket
        // stays as it was.
        static const ControllerLink kSyncLink[] = {{kSourceSyncType, kSyncType}};
        if (!ShareControllers(m_pblock, other, kSyncLink)) RefuseInputNode(socket, source, before);
    } else {
        // Keep the last shared animation as a copy of its own (a wire's value as a plain one).
        TakeOwnController(m_pblock, kSyncType);
    }
}

// ---- exposure ----

int PFSubopCondition::NumExposedParams() {
    // The three terms are the same conditions as the present table in GetExposedParam. If one of
    // them changes, the other must follow, or the count no longer fits the entries.
    Settings s;
    if (!ReadSettings(s)) return 0;
    return int(!s.aFromSocket) + int(s.secondInForce && !s.bFromSocket) + int(!s.useE4 && s.syncType != 4);
}

const char* PFSubopCondition::GetExposedParam(int i, BlockID& block, ParamID& id) {
    Settings s;
    if (!ReadSettings(s)) return nullptr;
    block = 0;
    const bool present[3] = {!s.aFromSocket, s.secondInForce && !s.bFromSocket, !s.useE4 && s.syncType != 4};
    int entry = -1;
    // Finds the i-th entry among those present; seen advances only on present ones because &&
    // stops early on the others. With A from its socket, B a parameter and a plain sync type,
    // index 0 gives Value B, index 1 gives the sync type, and index 2 leaves entry at -1, so the
    // result is null.
    for (int k = 0, seen = 0; k < 3; ++k)
        if (present[k] && seen++ == i) entry = k;
    switch (entry) {
        case 0:
            // Relies on the six parameter ids of A running in the order of the type codes: type 3
            // gives kIntegerA + 3, which has to be World_A. The ids of B follow the same rule,
            // here, in the box text and in the computation.
            id = static_cast<ParamID>(kIntegerA + s.type);
            return "Value A";
        case 1:
            id = static_cast<ParamID>(kIntegerB + s.type);
            return "Value B";
        case 2:
            id = kSyncType;
            return "Sync By Type";
        default:
            return nullptr;
    }
}

// Offers the four sync types that need no further input. There is no choice to make while E4
// supplies the sync type, nor while type 4 takes the times from socket 3.
int PFSubopCondition::NumChoices() {
    Settings s;
    if (!ReadSettings(s)) return 0;
    return !s.useE4 && s.syncType != 4 ? 4 : 0;
}

const char* PFSubopCondition::GetChoiceName(int i) {
    // The index is the stored sync code, not the row of the rollout list: Event Duration is 3 here
    // but row 1 there. Code 4 is left out on purpose, as it would add a socket.
    static const char* const kNames[4] = {"Absolute Time", "Particle Age", "Particle Lifespan", "Event Duration"};
    return i >= 0 && i < 4 ? kNames[i] : nullptr;
}

// ---- reactions ----

void PFSubopCondition::Refresh() { RefreshUI(kRolloutUpdateControls); }

RefResult PFSubopCondition::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message) {
    // The conversion to ReferenceTarget comes first because a pointer sent as a number carries no
    // type; the receiver must get the address of that base and not of the full object.
    auto* self = static_cast<ReferenceTarget*>(this);
    // For changes that may add, remove or retype sockets. Wires that no longer fit are dealt with
    // first, then dependents are told, then validity is judged on the final state. The wires are
    // touched only while the hold is recording, so that undo takes back the parameter and the
    // wires together.
    auto socketsChanged = [&] {
        if (theHold.Holding()) VerifyInputIntegrity(true);
        NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
        VerifyValidity();
    };
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            // These parameters decide, through ReadSettings, which sockets exist and what type
            // they have. Any new parameter with that effect belongs in this group.
            case kType:
            case kUseInputAsA:
            case kUseSecondCondition:
            case kUseInputAsB:
            case kConditionTypeInt:
            case kUseE4:
                Refresh();
                socketsChanged();
                break;
            case kSyncType:
                Refresh();
                // With E4 on, socket 3 stays an EqualSync input whatever the sync type is, so the
                // sockets cannot change. Without it, going to or from type 4 adds or removes the
                // time input.
                if (m_pblock->GetInt(kUseE4, 0))
                    VerifyValidity();
                else
                    socketsChanged();
                break;
            // The two options exclude each other and the one just switched on wins: checking
            // acceleration while speed is on clears speed. If the inner SetValue brings another
            // notification, only one flag is still set and the chain ends. Nothing is corrected
            // outside a recording hold, so undo restores the stored pair unaltered.
            case kUseAsSpeedOrSpinRate:
            case kUseAsAcceleration:
                if (theHold.Holding() && m_pblock->GetInt(kUseAsSpeedOrSpinRate, 0) &&
                    m_pblock->GetInt(kUseAsAcceleration, 0))
                    m_pblock->SetValue(id == kUseAsSpeedOrSpinRate ? kUseAsAcceleration : kUseAsSpeedOrSpinRate, 0,
                                       FALSE);
                Refresh();
                break;
            // The real test offers only less and greater, which both allow a second bound, so no
            // socket depends on it. Only the caption of the check box has to follow.
            case kConditionTypeReal:
                Refresh();
                break;
            default:
                break;
        }
        // Sent for every parameter, including the plain values of A and B, because the box text
        // shows them.
        NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgItemBoxChanged);
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        // The types of a neighbour may have changed as well as our own, so the wires are checked
        // again, under the same rule about the hold.
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // For this message partID carries the parameter map of the new rollout, so only that one
        // is brought up to date. The message ends here and does not reach the base class.
        RefreshUI(kRolloutUpdateControls, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

// ---- box text ----

bool PFSubopCondition::GetDynamicName(CStr& name, bool& animated) {
    // Cleared before the first return so that the caller gets a defined answer even when no text
    // is made. The lambda below sets it when a value that is shown has an animated controller.
    animated = false;
    Settings s;
    if (!ReadSettings(s)) return false;
    Interface* ip = GetCOREInterface();
    const TimeValue now = ip ? ip->GetTime() : 0;
    const int decimals = ip ? ip->GetSpinnerPrecision() : 3;
    // A type out of range leaves the name untouched. It also protects the parameter ids computed
    // below, which are valid only for types 0 to 5.
    if (s.type < kInteger || s.type > kAngle) return true;

    // Rows are the value families, columns the tested value, A and B. World Unit, Percent and
    // Angle use the row of the reals because their sockets are Real too.
    const char* const symbols[3][3] = {{"I1", "I2", "I3"}, {"T1", "T2", "T3"}, {"R1", "R2", "R3"}};
    const int family = s.type == kInteger ? 0 : s.type == kTime ? 1 : 2;
    const bool aSymbol = NumInputs() >= 2 && GetInputType(1) != CVNRawDataType::Undef;
    const bool bSymbol = GetInputType(2) != CVNRawDataType::Undef;

    auto valueText = [&](ParamID id) {
        std::string text;
        if (s.type == kInteger) {
            text = std::to_string(m_pblock->GetInt(id, now));
        } else if (s.type == kTime) {
            text = CorvaneShared::TimeToText(m_pblock->GetInt(id, now));
        } else {
            // Brings stored values into the units the user typed: radians times 57.295776 are
            // degrees, fractions times 100 are percent. A stored 0.5 is shown as 50 for Percent
            // and as itself for Float.
            const float factor = s.type == kAngle ? 57.295776f : s.type == kPercent ? 100.0f : 1.0f;
            text = CorvaneShared::FloatToText(m_pblock->GetFloat(id, now) * factor, decimals);
        }
        // The letter marks a text that holds only for the current time, as the value was read at
        // the time of the slider.
        if (IsAnimatedController(m_pblock->GetController(id))) {
            text += "A";
            animated = true;
        }
        return text;
    };
    const ParamID idA = static_cast<ParamID>(kIntegerA + s.type);
    const ParamID idB = static_cast<ParamID>(kIntegerB + s.type);
    const std::string v = symbols[family][0];
    const std::string a = aSymbol ? std::string(symbols[family][1]) : valueText(idA);

    if (s.secondInForce) {
        const std::string b = bSymbol ? std::string(symbols[family][2]) : valueText(idB);
        // Integer with test 1, A = 0 and B = 10 gives "I1 > 0 and I1 < 10"; with test 0 it gives
        // "I1 < 0 or I1 > 10". The joining word follows the same pairing of bounds as the
        // computation.
        name = s.test == 0 ? (v + " < " + a + " or " + v + " > " + b).c_str()
                           : (v + " > " + a + " and " + v + " < " + b).c_str();
        return true;
    }
    const char* op;
    if (s.test == 0)
        op = " < ";
    else if (s.test == 1)
        op = " > ";
    else if (s.type == kInteger || s.type == kTime)
        op = s.test == 2 ? " = " : s.test == 3 ? " != " : nullptr;
    else
        op = " > ";
    // An integer test outside 0 to 3 leaves op null, and then the name stays as the caller passed
    // it in.
    if (op) name = (v + op + a).c_str();
    return true;
}

// ---- computation ----

namespace {

// Binds one of A and B: a socket span when it comes from a present socket,
// else the parameter, sampled per particle or read once at t, scaled.
template <class V>
Operand<V> MakeOperand(bool fromSocket, const Span<V>* socket, IParamBlock2* block, ParamID id, TimeValue t,
                       float scale, bool sampled, const int* times) {
    if (fromSocket && socket) return SocketOperand<V>{socket};
    // Nothing is read at this point; the operand keeps the block and the time table and reads
    // during the loop, so both must still be there then.
    if (sampled) {
        SampledOperand<V> op;
        op.block = block;
        op.id = id;
        op.times = times;
        op.scale = scale;
        return op;
    }
    // The parameter is the same for every particle here, so a single read at t replaces one read
    // per particle. The interval is required by the call but not used further.
    V value{};
    Interval valid = FOREVER;
    block->GetValue(id, t, value, valid);
    return ConstOperand<V>{static_cast<V>(value * scale)};
}

}  // namespace

// Writes one flag per particle, or one for all, into a new channel and leaves it in the
// container's output slot. The result is false when a precondition or the tested value is missing.
// It is true otherwise, even with an empty slot: a step that ends through noData counts as
// computed, just without flags.
bool PFSubopCondition::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(outputData(container) == nullptr, "PFSubopCondition", 807);
        HostCheck(!validData(container), "PFSubopCondition", 808);
    }
    if (!container || !globals || !m_pblock) return false;
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    // An empty container is refused before anything is marked valid or the old output is dropped.
    if (!channels || !amount || amount->Count() < 1) return false;
    Settings s;
    ReadSettings(s);
    // With E4 on the sync type is meant to come from the wired box; without a wire the condition
    // is incomplete and is not computed at all.
    if (s.useE4 && !GetInputNode(3)) return false;

    // A second computation for the same container drops what the first left.
    IObject*& slot = _outputData(container);
    if (slot) slot->ReleaseIObject(), slot = nullptr;

    const int n = amount->Count();
    // Marks the container as computed while its slot stays null. It may only be used while no new
    // output channel is held, or after that channel was released.
    auto noData = [&] {
        _validData(container) = true;
        return true;
    };

    // Filter: global true is no filter; global false, or a wired filter
    // without data, selects nothing.
    ReferenceTarget* filterNode = GetFilterNode();
    IObject* filter = GetFilterData(container, globals);
    auto* filterRead = ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord));
    if (filterNode && !filterRead) return noData();
    const bool* mask = nullptr;
    if (filterRead) {
        if (filterRead->IsGlobal()) {
            if (!filterRead->GetValue()) return noData();
            // Cleared, not just ignored, because GetSyncTimes also receives this pointer and must
            // then see no filter either.
            filterRead = nullptr;
        } else {
            std::span<const bool> values = filterRead->GetValues();
            // The mask is indexed by particle up to n - 1, so a shorter channel cannot be used.
            if (values.size() < static_cast<std::size_t>(n)) return noData();
            mask = values.data();
        }
    }

    // Socket data.
    IObject* data[4] = {};
    // NumInputs also counts unused sockets below the highest one in use, and the type check inside
    // the loop passes over them, leaving their data null.
    const int numInputs = NumInputs();
    for (int socket = 0; socket < numInputs && socket < 4; ++socket) {
        const CVNRawDataType type = GetInputType(socket);
        // An EqualSync socket delivers no channel; its effect is already in the sync type through
        // the shared controller.
        if (type == CVNRawDataType::Undef || type == CVNRawDataType::EqualSync) continue;
        ICVNSubOperator* input = GetSubOperatorInterface(GetInputNode(socket));
        IObject* d = input ? input->GetData(container, globals) : nullptr;
        // Every other socket in use must deliver. If A is set to its socket and nothing arrives,
        // the step ends without flags and does not fall back to the parameter of A.
        if (!d) return noData();
        data[socket] = d;
    }

    const TimeValue t = globals->GetTimeEnd().Tick();
    IParticleChannelPTVR* supplied = nullptr;
    if (s.syncType == 4) {
        supplied = ChannelPart<IParticleChannelPTVR>(data[3], ParticleReadID(kPTVChannelWord));
        if (!supplied) return noData();
    }

    // Per-type flags and the scale of rate parameters.
    const bool speed = (s.type == kWorldUnit || s.type == kAngle) && m_pblock->GetInt(kUseAsSpeedOrSpinRate, 0);
    const bool acceleration = s.type == kWorldUnit && m_pblock->GetInt(kUseAsAcceleration, 0);
    // The same rule as in the rollout: both bounds are needed and the spin rate excludes it. A
    // stored switch that is greyed there has no effect here.
    const bool orientation = s.type == kAngle && m_pblock->GetInt(kAngleAsOrientation, 0) && s.secondInForce && !speed;
    // The scale goes into the operands made from parameters only. Values from sockets are compared
    // as they arrive.
    const float scale = CT::RateScale(m_pblock->GetInt(kUnitsPerType, t), speed, acceleration, TicksPerFrame());

    const ParamID idA = static_cast<ParamID>(kIntegerA + s.type);
    const ParamID idB = static_cast<ParamID>(kIntegerB + s.type);
    // An operand that comes from a socket, or a B that is not in force, never counts as animated,
    // so it cannot cause the table of sync times to be built.
    const bool animatedA = !s.aFromSocket && IsAnimatedController(m_pblock->GetController(idA));
    const bool animatedB = s.secondInForce && !s.bFromSocket && IsAnimatedController(m_pblock->GetController(idB));
    // Sync times per particle are worth their cost only if they can change a value. With sync type
    // 0, absolute time, all particles share the end of the step, and without animation the time
    // does not matter, so in both cases one read at t is enough.
    const bool perParticleTimes = s.syncType != 0 && (animatedA || animatedB);
    Tab<int> times;
    if (perParticleTimes &&
        !GetSyncTimes(s.syncType, container, channels, globals->GetActionNode(), n, times, filterRead, supplied))
        return noData();
    // Points into times, which therefore has to stay unchanged until the loops below have run.
    const int* timeTable = perParticleTimes ? times.Addr(0) : nullptr;

    IObject* output = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
    auto* write = ChannelPart<IParticleChannelBoolW>(output, ParticleWriteID(kBoolChannelWord));
    auto* outAmount = ChannelPart<IParticleChannelAmountW>(output, PARTICLECHANNELAMOUNTW_INTERFACE);
    // From here on this method owns output: each path must release it or move it into the slot. It
    // may be null at this point, hence the check inside.
    if (!write || !outAmount || !outAmount->SetCount(n)) {
        if (output) output->ReleaseIObject();
        return noData();
    }

    // A verdict that is global is one flag for the whole container, the
    // filter notwithstanding; otherwise only the selected particles get one.
    auto flagsSelection = [&](bool global) { return ParticleSelection{global ? nullptr : mask, n}; };

    // Compares with operands bound per value type; answers false when
    // socket 0's channel is missing.
    auto run = [&]<class V, class PV>(std::type_identity<V>, std::type_identity<PV>) {
        // V is the type a socket delivers and PV the type a parameter is read as. They differ only
        // for Time, where sockets carry PreciseTimeValue and parameters whole ticks as int. The
        // channel word follows from the type, so all three sockets are read through the same kind
        // of channel.
        const CVNRawDataType type = ValueTypeOf(s.type);
        const ULONG word = ChannelWordOfType(type.Type());
        Span<V> value, socketA, socketB;
        if (!value.Bind(ChannelPart<IParticleChannelValueR<V>>(data[0], ParticleReadID(word)), n)) return false;
        const bool hasA = socketA.Bind(ChannelPart<IParticleChannelValueR<V>>(data[1], ParticleReadID(word)), n);
        const bool hasB = socketB.Bind(ChannelPart<IParticleChannelValueR<V>>(data[2], ParticleReadID(word)), n);
        // A side set to its socket whose channel does not bind uses its parameter instead. Such a
        // side was not counted as animated above, so it becomes a constant read at t.
        const bool aSocket = s.aFromSocket && hasA;
        const bool bSocket = s.bFromSocket && hasB;
        // Parameters of a time type hold whole ticks and compare with a
        // particle's whole tick.
        auto operandA = aSocket ? Operand<PV>{}
                                : MakeOperand<PV>(false, nullptr, m_pblock, idA, t, scale,
                                                  animatedA && perParticleTimes, timeTable);
        // Without a second test, or with B on its socket, this is only a placeholder. It reports
        // itself as global and its zero is not compared with anything.
        auto operandB = !s.secondInForce || bSocket ? Operand<PV>{}
                                                    : MakeOperand<PV>(false, nullptr, m_pblock, idB, t, scale,
                                                                      animatedB && perParticleTimes, timeTable);
        const int test = s.test;
        const bool withB = s.secondInForce;
        auto loop = [&](auto&& a, auto&& b) {
            // One verdict covers the container only if everything compared is global. A global
            // value against an A that differs per particle still needs one flag each. B is asked
            // only while it takes part.
            const bool global = value.global && a.Global() && (!withB || b.Global());
            FillChannelParallel(write, flagsSelection(global), global, [&](int i) {
                const V& v = value(i);
                const auto av = a(i);
                // B is not evaluated when there is no second test, which avoids needless parameter
                // reads. A fills its place so that both variables have the same type.
                const auto bv = withB ? b(i) : av;
                // CompareOrientation works on floats, so the branch is compiled for them alone. It
                // needs no withB argument because orientation implies that the second test is in
                // force.
                if constexpr (std::is_same_v<V, float>) {
                    if (orientation) return CT::CompareOrientation(v, av, bv, test);
                }
                return CT::Compare(v, av, bv, test, withB);
            }, !perParticleTimes);
        };
        if constexpr (std::is_same_v<V, PV>) {
            // The kind of each operand is settled here, before the loop, so no particle pays for
            // that decision. Sockets are kept outside the variants because each side is a socket
            // or a parameter for the whole run.
            SocketOperand<V> sa{&socketA}, sb{&socketB};
            if (aSocket && (bSocket || !withB)) {
                // Without a second test sa is passed again as B merely to fill the argument; the
                // loop does not read it.
                loop(sa, bSocket ? sb : sa);
            } else if (aSocket) {
                std::visit([&](auto& b) { loop(sa, b); }, operandB);
            } else if (bSocket) {
                std::visit([&](auto& a) { loop(a, sb); }, operandA);
            } else {
                // The operands are visited by reference, so a sampled operand keeps its cached
                // value inside the variant from one particle to the next.
                std::visit([&](auto& a, auto& b) { loop(a, b); }, operandA, operandB);
            }
        } else {
            // Time: socket operands are precise times, parameters whole ticks
            // compared with each particle's whole tick.
            SocketOperand<V> sa{&socketA}, sb{&socketB};
            auto timeLoop = [&](auto&& a, auto&& b) {
                const bool global = value.global && a.Global() && (!withB || b.Global());
                FillChannelParallel(write, flagsSelection(global), global, [&](int i) {
                    const PreciseTimeValue& v = value(i);
                    // The particle's time without its fraction. At tick 100 with fraction 0.4 and
                    // a parameter A of 100, "greater than A" is false because 100 is compared with
                    // 100; against a precise time from a socket the fraction counts.
                    const PreciseTimeValue whole(v.Tick(), 0.0f);
                    const auto av = a(i);
                    const auto bv = withB ? b(i) : av;
                    const bool aTicks = !std::is_same_v<std::decay_t<decltype(av)>, PreciseTimeValue>;
                    const bool bTicks = !std::is_same_v<std::decay_t<decltype(bv)>, PreciseTimeValue>;
                    const PreciseTimeValue va = aTicks ? whole : v;
                    const PreciseTimeValue vb = bTicks ? whole : v;
                    const PreciseTimeValue pa(static_cast<PreciseTimeValue>(av));
                    const PreciseTimeValue pb(static_cast<PreciseTimeValue>(bv));
                    // Both bounds are strict. With A = 0 and B = 4800 ticks, a particle at exactly
                    // 4800 fails test 1, as it is not below B, and also test 0, as it is not above
                    // B. The two tests are therefore not exact opposites at the bounds.
                    switch (test) {
                        case 0:
                            return withB ? (va < pa || pb < vb) : va < pa;
                        case 1:
                            return withB ? (pa < va && vb < pb) : pa < va;
                        case 2:
                            return !withB && va == pa;
                        case 3:
                            return !withB && !(va == pa);
                        default:
                            return false;
                    }
                }, !perParticleTimes);
            };
            if (aSocket && (bSocket || !withB)) {
                timeLoop(sa, bSocket ? sb : sa);
            } else if (aSocket) {
                std::visit([&](auto& b) { timeLoop(sa, b); }, operandB);
            } else if (bSocket) {
                std::visit([&](auto& a) { timeLoop(a, sb); }, operandA);
            } else {
                std::visit([&](auto& a, auto& b) { timeLoop(a, b); }, operandA, operandB);
            }
        }
        return true;
    };

    bool ok;
    // World Unit, Percent and Angle run as plain floats in their stored units, so a Percent socket
    // is compared with 0.5 when the rollout shows 50. A type out of range makes no comparison and
    // fails.
    switch (s.type) {
        case kInteger:
            ok = run(std::type_identity<int>{}, std::type_identity<int>{});
            break;
        case kTime:
            ok = run(std::type_identity<PreciseTimeValue>{}, std::type_identity<int>{});
            break;
        case kFloat:
        case kWorldUnit:
        case kPercent:
        case kAngle:
            ok = run(std::type_identity<float>{}, std::type_identity<float>{});
            break;
        default:
            ok = false;
            break;
    }
    // Set on failure too, so the container counts as computed in both cases and the result tells
    // them apart.
    _validData(container) = true;
    // Ownership ends here. On success the slot takes the channel, and on failure it is released
    // while the slot stays null from the clearing above.
    if (ok)
        slot = output;
    else
        output->ReleaseIObject();
    // Called after the slot has its final content, so what is shown matches this step.
    UpdateShowData(t);
    return ok;
}

}  // namespace SubOperators
