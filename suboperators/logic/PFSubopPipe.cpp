// Pipe: blocks, sockets, the condition lists with their editing, the
// rollout, and the routing of particles to streams.
//
// The rollout's buttons send their commands through the block; the Pipe
// answers them with its undoable editing operations, so the rollout itself
// never changes a table.
#include "suboperators/logic/PFSubopPipe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "core/ValueText.h"
#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/ParallelFor.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleChannels.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "suboperators/logic/PipeRouting.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace PR = PipeRouting;

namespace {

using P = PFSubopPipe;

enum : int {
    IDS_ANGLE = 125,
    IDS_FLOAT = 140,
    IDS_PERCENT = 290,
    IDS_WORLD_UNIT = 291,
    IDS_PIPE_CLASS = 942,
    IDS_PIPE_DESCRIPTION = 944,
    IDS_PIPE_DEPOT = 945,
    IDS_PIPE_SPEED_VALUE = 954,
    IDS_PIPE_SPIN_RATE = 955,
    IDS_PIPE_REMOVE_ALL = 957,
    IDS_PIPE_ADD = 958,
    IDS_PIPE_REMOVE = 959,
};
// Only the first number is given and the rest count up from it, so a new name belongs at the end.
// One put in the middle would shift the id of each name after it.
enum : int {
    IDS_PIPE_DATA_TYPE = 7401,
    IDS_PIPE_VALVE_TYPE,
    IDS_PIPE_VECTOR_VALVE,
    IDS_PIPE_INTEGER_VALVE,
    IDS_PIPE_ANGLE_CONDITIONS,
    IDS_PIPE_FLOAT_CONDITIONS,
    IDS_PIPE_INTEGER_CONDITIONS,
    IDS_PIPE_PERCENT_CONDITIONS,
    IDS_PIPE_TIME_CONDITIONS,
    IDS_PIPE_WORLD_CONDITIONS,
    IDS_PIPE_IS_RATE,
    IDS_PIPE_UNITS,
    IDS_PIPE_TEXTS,
    IDS_PIPE_VALUE,
    IDS_PIPE_MAXIMAL,
    IDS_PIPE_MAX_ABSOLUTE,
    IDS_PIPE_MINIMAL,
    IDS_PIPE_MIN_ABSOLUTE,
    IDS_PIPE_INTERVALS,
    IDS_PIPE_EXACT_MATCH,
    IDS_PIPE_FRAME,
    IDS_PIPE_SECOND,
    IDS_PIPE_TICK,
};
// Some of these are more than labels: "Add Condition", "Remove Condition" and "Remove All
// Conditions" name the undo steps of the editing operations, and the "Speed Value" and "Spin Rate"
// texts take turns on the rate check box as the valve kind changes.
const ResourceEntry kPipeStrings[] = {
    StringResource(IDS_PERCENT, "Percent"),
    StringResource(IDS_WORLD_UNIT, "World Unit"),
    StringResource(IDS_PIPE_SPEED_VALUE, "Condition Is Speed Value"),
    StringResource(IDS_PIPE_SPIN_RATE, "Condition Is Spin Rate"),
    StringResource(IDS_PIPE_MAXIMAL, "Maximal Component"),
    StringResource(IDS_PIPE_MAX_ABSOLUTE, "Max Absolute Component"),
    StringResource(IDS_PIPE_MINIMAL, "Minimal Component"),
    StringResource(IDS_PIPE_MIN_ABSOLUTE, "Min Absolute Component"),
    StringResource(IDS_PIPE_INTERVALS, "Intervals"),
    StringResource(IDS_PIPE_EXACT_MATCH, "Exact Match"),
    StringResource(IDS_PIPE_FRAME, "Frame"),
    StringResource(IDS_PIPE_SECOND, "Second"),
    StringResource(IDS_PIPE_TICK, "Tick"),
    StringResource(IDS_PIPE_REMOVE_ALL, "Remove All Conditions"),
    StringResource(IDS_PIPE_ADD, "Add Condition"),
    StringResource(IDS_PIPE_REMOVE, "Remove Condition"),
    StringResource(IDS_PIPE_DATA_TYPE, "Data Type"),
    StringResource(IDS_PIPE_VALVE_TYPE, "Valve Type"),
    StringResource(IDS_PIPE_VECTOR_VALVE, "Vector Valve Type"),
    StringResource(IDS_PIPE_INTEGER_VALVE, "Integer Valve Type"),
    StringResource(IDS_PIPE_ANGLE_CONDITIONS, "Angle Conditions"),
    StringResource(IDS_PIPE_FLOAT_CONDITIONS, "Float Conditions"),
    StringResource(IDS_PIPE_INTEGER_CONDITIONS, "Integer Conditions"),
    StringResource(IDS_PIPE_PERCENT_CONDITIONS, "Percent Conditions"),
    StringResource(IDS_PIPE_TIME_CONDITIONS, "Time Conditions"),
    StringResource(IDS_PIPE_WORLD_CONDITIONS, "World Unit Conditions"),
    StringResource(IDS_PIPE_IS_RATE, "Condition Is Rate"),
    StringResource(IDS_PIPE_UNITS, "Units Per Type"),
    StringResource(IDS_PIPE_TEXTS, "Condition Texts"),
    StringResource(IDS_PIPE_VALUE, "Condition Value"),
};
// The function-local static is built on the first call and lives until the module goes, so
// repeated calls add nothing. GetPFSubopPipeDesc calls this before it hands out the descriptor,
// which puts the texts in place for the names shown from it.
const ModuleResources& PipeResources() {
    static ModuleResources resources(kPipeStrings, std::size(kPipeStrings));
    return resources;
}

constexpr SubopIcons kIcons{810, 863, 803};
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr RefMessage kMsgAddCondition = kMsgSubOperatorRolloutBase + 1;
constexpr RefMessage kMsgRemoveAllConditions = kMsgSubOperatorRolloutBase + 2;
constexpr RefMessage kMsgRemoveCondition = kMsgSubOperatorRolloutBase + 3;  // + the line index 0..7
// RefreshUI sends this to the dialog as a WM_COMMAND whose low word is 100. The dialog procedure
// tests for it before it looks at button clicks, so no control of the rollout may have the id 100.
constexpr WPARAM kRolloutUpdateControls = 100;
constexpr int kParamLimit = 134213632;

// The rollout's dialog and controls.
constexpr int kDlgRollout = 830;
constexpr int kIdcDataType = 1419;
constexpr int kIdcValveType = 1426;
constexpr int kIdcVectorValve = 1139;
constexpr int kIdcIntegerValve = 1140;
constexpr int kIdcConditionGroup = 1511;
constexpr int kIdcConditionList = 1510;
constexpr int kIdcRemove = 1507;
constexpr int kIdcRemoveAll = 1508;
constexpr int kIdcAdd = 1509;
constexpr int kIdcIsRate = 1512;
constexpr int kIdcUnitsLabel = 1137;
constexpr int kIdcUnits = 1138;

// The new-condition spinner (edit, spinner) of each valve kind.
struct ValueSpinner {
    int kind, edit, spin;
};
// The table drives both the making of the controls and the choice of the pair to show.
// PipeParamsDesc binds the same controls by plain numbers, for example 1116 and 1115 for the
// angle, so a changed id has to be changed in both places.
constexpr ValueSpinner kValueSpinners[] = {{PR::kAngle, 1116, 1115},   {PR::kFloat, 1382, 1383},
                                           {PR::kInteger, 1109, 1110}, {PR::kPercent, 1114, 1113},
                                           {PR::kTime, 1107, 1108},    {PR::kWorldUnit, 1112, 1111}};

// The rollout (positions in dialog units; the layout is ours). The two valve
// mode drop-downs lie at one place, and so do the six value spinners beside
// "Add": the update shows the ones of the valve kind.
const DialogTemplate& PipeRolloutTemplate() {
    // The template is built once and kept for the life of the module, because kPipeDialogs stores
    // its address and not a copy.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(196);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Data Type:", 2, 4, 40, 8),
            RolloutControl(WC_COMBOBOX, kIdcDataType, CBS_DROPDOWNLIST | WS_TABSTOP, "", 44, 2, 62, 120),
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Valve Type:", 2, 18, 40, 8),
            RolloutControl(WC_COMBOBOX, kIdcValveType, CBS_DROPDOWNLIST | WS_TABSTOP, "", 44, 16, 62, 120),
            RolloutControl(WC_COMBOBOX, kIdcVectorValve, CBS_DROPDOWNLIST | WS_TABSTOP, "", 4, 31, 102, 60),
            RolloutControl(WC_COMBOBOX, kIdcIntegerValve, CBS_DROPDOWNLIST | WS_TABSTOP, "", 4, 31, 102, 40),
            RolloutControl(WC_BUTTON, kIdcConditionGroup, BS_GROUPBOX, "Pipe Conditions:", 2, 46, 104, 118),
            RolloutControl(WC_LISTBOX, kIdcConditionList,
                           LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, "", 6, 56, 96, 60),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kIdcRemove, WS_TABSTOP, "Remove", 6, 120, 46, 12),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kIdcRemoveAll, WS_TABSTOP, "Remove All", 56, 120, 46, 12),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kIdcAdd, WS_TABSTOP, "Add", 6, 136, 30, 12),
        };
        // The six pairs are laid on one spot, to the right of "Add". They can share it because
        // PipeUpdateControls leaves at most one pair visible for a valve kind.
        for (const ValueSpinner& s : kValueSpinners) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, s.edit, WS_TABSTOP, "", 40, 137, 54, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, s.spin, 0, "", 94, 137, 8, 10));
        }
        t.items.push_back(RolloutControl(WC_BUTTON, kIdcIsRate, BS_AUTOCHECKBOX | WS_TABSTOP,
                                         "Condition Is Speed Value", 4, 168, 100, 10));
        t.items.push_back(RolloutControl(WC_STATIC, kIdcUnitsLabel, SS_RIGHT, "Units Per:", 2, 182, 40, 8));
        t.items.push_back(RolloutControl(WC_COMBOBOX, kIdcUnits, CBS_DROPDOWNLIST | WS_TABSTOP, "", 44, 180, 60, 60));
        return t;
    }();
    return tmpl;
}

// This table and the registration below it are set up while the module loads, in the order they
// stand here. The registration must stay after the table it reads, and both before g_pipeBlocks,
// whose rollout names dialog 830.
const ResourceEntry kPipeDialogs[] = {{RT_DIALOG, kDlgRollout, &PipeRolloutTemplate(), 1}};
const ModuleResources g_pipeDialogs(kPipeDialogs, std::size(kPipeDialogs));

// Shows, enables and labels the controls for the valve kind and the number
// of condition lines (command 100).
void PipeUpdateControls(HWND dialog, IParamBlock2* block) {
    // The control states are worked out from the block alone and nothing is written back, so the
    // update may be run at any time and repeated without effect on the item or on undo.
    const int kind = block->GetInt(P::kValveType, 0);
    const int lines = block->Count(P::kTexts);
    EnableControl(dialog, kIdcVectorValve, kind == PR::kVector);
    // The two mode lists share one place. The vector list gives way only to the Integer kind; for
    // the other kinds it stays in view, disabled unless the kind is Vector, so the place is not
    // left blank.
    ShowControl(dialog, kIdcVectorValve, kind != PR::kInteger);
    EnableControl(dialog, kIdcIntegerValve, kind == PR::kInteger);
    ShowControl(dialog, kIdcIntegerValve, kind == PR::kInteger);
    // Boolean and Vector have a fixed set of streams and no condition table, so there is nothing
    // to add or remove. ConditionTable returns 0 for the same two kinds, and the editing
    // operations refuse them as well.
    const bool editable = kind != PR::kBoolean && kind != PR::kVector;
    EnableControl(dialog, kIdcAdd, editable && lines < PR::kMaxStreams);
    // One line is the single stream that takes all values and has no condition behind it. Removal
    // therefore needs two lines, which is one condition.
    EnableControl(dialog, kIdcRemove, editable && lines >= 2);
    EnableControl(dialog, kIdcRemoveAll, editable && lines >= 2);
    for (const ValueSpinner& s : kValueSpinners) {
        const bool mine = s.kind == kind;
        // The integer spinner stands, disabled, in the empty place of the Boolean kind.
        const bool shown = mine || (kind == PR::kBoolean && s.kind == PR::kInteger);
        // The edit field and its spinner are switched as a pair. Visibility and enabling are set
        // apart because a pair can be shown without being usable, as in the Boolean case.
        for (int id : {s.edit, s.spin}) ShowControl(dialog, id, shown), EnableControl(dialog, id, mine);
    }
    SetControlText(dialog, kIdcIsRate, GetString(kind == PR::kAngle ? IDS_PIPE_SPIN_RATE : IDS_PIPE_SPEED_VALUE));
    // Only these two kinds can be read as a rate. ClassifyParticles makes the same test before it
    // scales conditions, so a check mark left over from another kind has no effect while these
    // controls are disabled.
    const bool rate = kind == PR::kAngle || kind == PR::kWorldUnit;
    for (int id : {kIdcIsRate, kIdcUnitsLabel, kIdcUnits}) EnableControl(dialog, id, rate);
}

class PFSubopPipeDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (!block) return FALSE;
        // The message travels from the block to whatever refers to it, which is how it reaches
        // PFSubopPipe::NotifyRefChanged. The map pointer rides along in the PartID argument so
        // that the answer to kMsgRolloutInit can refresh the one rollout that asked.
        auto command = [&](RefMessage message) {
            block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), message);
        };
        // The dialog asks the item for its first update instead of doing it here; the answer comes
        // back as command 100 and ends in PipeUpdateControls.
        if (msg == WM_INITDIALOG) {
            command(kMsgRolloutInit);
        } else if (msg == WM_COMMAND) {
            const int id = LOWORD(wParam);
            if (id == kRolloutUpdateControls) {
                PipeUpdateControls(hWnd, block);
            } else if (HIWORD(wParam) == BN_CLICKED) {
                if (id == kIdcAdd) command(kMsgAddCondition);
                if (id == kIdcRemoveAll) command(kMsgRemoveAllConditions);
                if (id == kIdcRemove) {
                    // Only the eight lines a condition table can have name a
                    // command; a longer table (set by script) offers no more.
                    const auto line = static_cast<int>(SendDlgItemMessage(hWnd, kIdcConditionList, LB_GETCURSEL, 0, 0));
                    // LB_GETCURSEL gives a negative result when no line is selected, and the click
                    // is then ignored. The upper bound keeps the sum inside the eight removal
                    // messages: a ninth line, index 8, would otherwise send a value past the range
                    // that NotifyRefChanged accepts.
                    if (line >= 0 && line < PR::kMaxStreams) command(kMsgRemoveCondition + RefMessage(line));
                }
            }
        }
        return FALSE;
    }
    // The procedure object is a function-local static that all Pipe rollouts share. It holds no
    // data of its own, and a closing rollout must not delete it.
    void DeleteThis() override {}
};

ParamMap2UserDlgProc* PipeDlgProc() {
    static PFSubopPipeDlgProc proc;
    return &proc;
}

const SubopClassInfo kPipeInfo{kPFSubopPipeClassID, "Pipe", IDS_PIPE_CLASS, IDS_PIPE_DEPOT, IDS_PIPE_DESCRIPTION, 807};

// A function-local static, so the descriptor exists as soon as another initializer of the module
// asks for it. The block description and the constructor both come through here and get the same
// object.
PFSubopClassDescFor<PFSubopPipe>& ThePipeDesc() {
    static PFSubopClassDescFor<PFSubopPipe> desc(kPipeInfo);
    return desc;
}

// The numbers after p_vals are what the block stores, not positions in the list. In the valve list
// Vector stands seventh and stores 7, while World Unit stands eighth and stores 6. Data type
// values index the table in TypeOfCode: the default 6 is Real, and entry 6 there is type 3, which
// CalculateData writes as float. Reordering a list without its values changes what saved blocks
// mean.
ParamBlockDesc2& PipeParamsDesc() {
    // The kind drop-down lists the valve kinds alphabetically.
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &ThePipeDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        kDlgRollout, IDS_PARAMETERS, 0, PipeDlgProc(),                                     //
        P::kDataType, "Data_Type", TYPE_INT, 0, IDS_PIPE_DATA_TYPE, p_default, 6, p_range, 0, 8, p_ui, TYPE_INTCOMBOBOX,
        kIdcDataType, 9, IDS_BOOLEAN, IDS_COMPLEX, IDS_INTEGER, IDS_MATRIX, IDS_PAIR, IDS_QUATERNION, IDS_REAL,
        IDS_TIME, IDS_VECTOR, p_vals, 0, 1, 2, 3, 4, 5, 6, 7, 8, p_end,  //
        P::kValveType, "Valve_Type", TYPE_INT, 0, IDS_PIPE_VALVE_TYPE, p_default, 1, p_range, 0, 7, p_ui,
        TYPE_INTCOMBOBOX, kIdcValveType, 8, IDS_ANGLE, IDS_BOOLEAN, IDS_FLOAT, IDS_INTEGER, IDS_PERCENT, IDS_TIME,
        IDS_VECTOR, IDS_WORLD_UNIT, p_vals, 0, 1, 2, 3, 4, 5, 7, 6, p_end,  //
        P::kVectorValveType, "Vector_Valve_Type", TYPE_INT, 0, IDS_PIPE_VECTOR_VALVE, p_default, 0, p_range, 0, 3, p_ui,
        TYPE_INTCOMBOBOX, kIdcVectorValve, 4, IDS_PIPE_MAXIMAL, IDS_PIPE_MAX_ABSOLUTE, IDS_PIPE_MINIMAL,
        IDS_PIPE_MIN_ABSOLUTE, p_vals, 0, 1, 2, 3, p_end,  //
        P::kIntegerValveType, "Integer_Valve_Type", TYPE_INT, 0, IDS_PIPE_INTEGER_VALVE, p_default, 0, p_range, 0, 1,
        p_ui, TYPE_INTCOMBOBOX, kIdcIntegerValve, 2, IDS_PIPE_INTERVALS, IDS_PIPE_EXACT_MATCH, p_vals, 0, 1, p_end,  //
        P::kTexts, "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_TEXTS, p_ui, TYPE_STRINGLISTBOX, kIdcConditionList,
        0, 0, 0, p_end,  //
        P::kAngleValue, "", TYPE_ANGLE, 0, IDS_PIPE_VALUE, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
        EDITTYPE_FLOAT, 1116, 1115, 1.0f, p_end,  //
        P::kFloatValue, "", TYPE_FLOAT, 0, IDS_PIPE_VALUE, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
        EDITTYPE_FLOAT, 1382, 1383, SPIN_AUTOSCALE, p_end,  //
        P::kIntegerValue, "", TYPE_INT, 0, IDS_PIPE_VALUE, p_default, 0, p_range, -kParamLimit, kParamLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_INT, 1109, 1110, 1.0f, p_end,  //
        P::kPercentValue, "", TYPE_PCNT_FRAC, 0, IDS_PIPE_VALUE, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1114, 1113, 1.0f, p_end,  //
        P::kTimeValue, "", TYPE_TIMEVALUE, 0, IDS_PIPE_VALUE, p_default, 0, p_range, -kParamLimit, kParamLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_TIME, 1107, 1108, 80.0f, p_end,  //
        P::kWorldValue, "", TYPE_WORLD, 0, IDS_PIPE_VALUE, p_default, 0.0f, p_range, -1e9f, 1e9f, p_ui, TYPE_SPINNER,
        EDITTYPE_UNIVERSE, 1112, 1111, SPIN_AUTOSCALE, p_end,  //
        P::kAngleConditions, "Angle_Conditions", TYPE_ANGLE_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_ANGLE_CONDITIONS, p_end,
        P::kFloatConditions, "Float_Conditions", TYPE_FLOAT_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_FLOAT_CONDITIONS, p_end,
        P::kIntegerConditions, "Integer_Conditions", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_INTEGER_CONDITIONS,
        p_end,  //
        P::kPercentConditions, "Percent_Conditions", TYPE_PCNT_FRAC_TAB, 0, P_VARIABLE_SIZE,
        IDS_PIPE_PERCENT_CONDITIONS, p_end,  //
        P::kTimeConditions, "Time_Conditions", TYPE_TIMEVALUE_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_TIME_CONDITIONS,
        p_end,  //
        P::kWorldConditions, "World_Unit_Conditions", TYPE_WORLD_TAB, 0, P_VARIABLE_SIZE, IDS_PIPE_WORLD_CONDITIONS,
        p_end,  //
        P::kConditionIsRate, "Condition_Is_Rate", TYPE_BOOL, 0, IDS_PIPE_IS_RATE, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, kIdcIsRate, p_end,  //
        P::kUnitsPerType, "Units_Per_Type", TYPE_INT, 0, IDS_PIPE_UNITS, p_default, 1, p_range, 0, 2, p_ui,
        TYPE_INTCOMBOBOX, kIdcUnits, 3, IDS_PIPE_FRAME, IDS_PIPE_SECOND, IDS_PIPE_TICK, p_vals, 0, 1, 2, p_end,  //
        p_end);
    return desc;
}

// Both block descriptors are made when the module loads.
const SubopBlockDescs g_pipeBlocks(PipeParamsDesc, &ThePipeDesc(), 8, true);

// Time conditions are stored as whole ticks, so they are read and inserted through the integer
// calls just like Integer ones. The other kinds that have a table hold floats.
bool IsIntegerTable(int kind) { return kind == PR::kInteger || kind == PR::kTime; }

// Gives the spinner parameter that holds the value to be added next. The cases match those of
// ConditionTable, and AddCondition asks only after that function has returned a table, so the 0 of
// the default case is not used as a parameter id there.
ParamID ValueParamOf(int kind) {
    switch (kind) {
        case PR::kAngle:
            return P::kAngleValue;
        case PR::kFloat:
            return P::kFloatValue;
        case PR::kInteger:
            return P::kIntegerValue;
        case PR::kPercent:
            return P::kPercentValue;
        case PR::kTime:
            return P::kTimeValue;
        case PR::kWorldUnit:
            return P::kWorldValue;
        default:
            return 0;
    }
}

template <class V>
using Span = ChannelSpan<V>;

// Copies each particle's value from its stream; particles without a stream
// keep the channel's initial value.
template <class V>
bool CopyRouted(IParticleChannelValueW<V>* out, const std::array<IParticleChannelValueR<V>*, PR::kMaxStreams>& in,
                const std::vector<bool>& needed, const std::vector<int>& streams, int count) {
    // Streams must hold at least count entries, and each index in it must belong to a stream
    // marked in needed. ClassifyParticles keeps the second rule by collecting needed from the
    // final stream list; an index without the mark would read a source that was never bound.
    if (!out) return false;
    std::array<Span<V>, PR::kMaxStreams> sources;
    // Sources nobody selected are left unbound, since CalculateData does not evaluate them and has
    // no data for them. A needed source that cannot be bound makes the whole copy fail.
    for (std::size_t s = 0; s < needed.size() && s < sources.size(); ++s)
        if (needed[s] && !sources[s].Bind(in[s], count)) return false;
    std::span<V> values = out->GetWritableValues();
    // The loop is held to the smaller of the particle count and the room in the output, and a
    // negative count becomes 0, because the size is unsigned from here on.
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(count, static_cast<int>(values.size()))));
    V* dst = values.data();
    const int* stream = streams.data();
    // Each range writes its own part of the output and reads the sources without changing them, so
    // the threads need no lock. With streams {0, -1, 1}, particle 0 copies from the first source,
    // particle 1 is left alone and particle 2 copies from the third particle of the second source.
    zava::ParallelFor(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (const int s = stream[i]; s >= 0) dst[i] = sources[static_cast<std::size_t>(s)](static_cast<int>(i));
    });
    return true;
}

template <class V>
std::array<IParticleChannelValueR<V>*, PR::kMaxStreams> ReadParts(const std::vector<IObject*>& data, ULONG word) {
    // The braces start every entry as null, so places beyond data.size() stay null instead of
    // undefined.
    std::array<IParticleChannelValueR<V>*, PR::kMaxStreams> parts{};
    for (std::size_t s = 0; s < data.size() && s < parts.size(); ++s)
        parts[s] = ChannelPart<IParticleChannelValueR<V>>(data[s], ParticleReadID(word));
    return parts;
}

IParticleChannelBoolR* BoolRead(IObject* data) {
    return ChannelPart<IParticleChannelBoolR>(data, ParticleReadID(kBoolChannelWord));
}

// A Bool channel of n particles set from flags, made global when uniform.
IObject* MakeFlags(int n, const std::vector<bool>& flags) {
    // The caller owns the returned channel. Flags needs at least n entries. Null comes back when
    // the channel or one of its interfaces cannot be had or the count cannot be set, and a channel
    // already made is released first.
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kBoolChannelClassWord));
    auto* write = ChannelPart<IParticleChannelBoolW>(channel, ParticleWriteID(kBoolChannelWord));
    auto* amount = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
    if (!write || !amount || !amount->SetCount(n)) {
        if (channel) channel->ReleaseIObject();
        return nullptr;
    }
    const bool any = std::find(flags.begin(), flags.end(), true) != flags.end();
    const bool all = std::find(flags.begin(), flags.end(), false) == flags.end();
    // Uniform flags take one value for the whole channel: {true, true} stores a global true,
    // {false, false} a global false, and {true, false} goes on to the values per particle. Readers
    // such as ClassifyParticles can then settle a global filter with a single test.
    if (all || !any) {
        write->SetValue(all);
        return channel;
    }
    std::span<bool> values = write->GetWritableValues();
    for (int i = 0; i < n && i < static_cast<int>(values.size()); ++i)
        values[static_cast<std::size_t>(i)] = flags[static_cast<std::size_t>(i)];
    return channel;
}

}  // namespace

// The texts are registered before the descriptor is returned, so use this function and not
// ThePipeDesc when names may be needed.
ClassDesc2* GetPFSubopPipeDesc() {
    PipeResources();
    return &ThePipeDesc();
}

PFSubopPipe::PFSubopPipe(bool loading) : PFSubopBase(kIcons) {
    // The blocks have to exist before the condition texts are built, as UpdateConditionTexts
    // returns at once without one.
    GetPFSubopPipeDesc()->MakeAutoParamBlocks(this);
    // A new Pipe needs its condition lines straight away, since NumStreams counts them to find the
    // number of sockets. A Pipe made with loading set skips this. The guard keeps the filling of
    // the list out of the undo record.
    if (!loading) {
        HoldSuspendGuard guard;
        UpdateConditionTexts();
    }
}

ClassDesc* PFSubopPipe::GetClassDesc() { return GetPFSubopPipeDesc(); }

// The copy is created with loading set, so its constructor does not build condition lines before
// CloneInto takes over.
RefTargetHandle PFSubopPipe::Clone(RemapDir& remap) { return CloneInto(new PFSubopPipe(true), remap); }

// Translates the alphabetical code of the Data Type list into the type number used by the sockets.
// Code 1, Complex, gives 9, and code 3, Matrix, gives 7. A code outside 0 to 8 gives Undef instead
// of reading past the table.
CVNRawDataType PFSubopPipe::TypeOfCode(int code) {
    static constexpr int kTypes[9] = {1, 9, 2, 7, 8, 6, 3, 4, 5};
    return code >= 0 && code < 9 ? CVNRawDataType(kTypes[code]) : CVNRawDataType::Undef;
}

CVNRawDataType PFSubopPipe::GetOutputType() {
    return m_pblock ? TypeOfCode(m_pblock->GetInt(kDataType, 0)) : CVNRawDataType::Undef;
}

// Script-edited tables may hold more lines than there are sockets: streams
// past the eighth are treated as absent.
int PFSubopPipe::NumStreams() {
    if (!m_pblock) return 0;
    // The vector valve picks one of the three components, so it has three streams whatever the
    // text list holds.
    if (m_pblock->GetInt(kValveType, 0) == PR::kVector) return 3;
    // For the other kinds the number of text lines is the number of streams. Code that changes a
    // condition table must therefore call UpdateConditionTexts before it asks for the streams or
    // the sockets.
    return std::min(m_pblock->Count(kTexts), PR::kMaxStreams);
}

// The extra socket is the valve, number 0; stream s sits on socket s + 1. With two condition lines
// there are three inputs.
int PFSubopPipe::NumInputs() { return m_pblock ? NumStreams() + 1 : 0; }

CVNRawDataType PFSubopPipe::GetInputType(int socket) {
    if (!m_pblock) return CVNRawDataType::Undef;
    // The stream sockets carry the output's type, because their values are copied to the output
    // without conversion.
    if (socket != 0) return GetOutputType();
    switch (m_pblock->GetInt(kValveType, 0)) {
        case PR::kBoolean:
            return CVNRawDataType::Bool;
        case PR::kInteger:
            return CVNRawDataType::Int;
        case PR::kTime:
            return CVNRawDataType::Time;
        case PR::kVector:
            return CVNRawDataType::Vector;
        // Angle, Float, Percent and World Unit all read a Real valve. They differ in how
        // conditions are entered and shown, and in whether a rate may be applied.
        default:
            return CVNRawDataType::Real;
    }
}

// A result of 0 stands for "no table" and is what callers test, so none of the condition tables
// may have parameter id 0. Boolean, Vector and a missing block give it.
ParamID PFSubopPipe::ConditionTable() {
    if (!m_pblock) return 0;
    switch (m_pblock->GetInt(kValveType, 0)) {
        case PR::kAngle:
            return kAngleConditions;
        case PR::kFloat:
            return kFloatConditions;
        case PR::kInteger:
            return kIntegerConditions;
        case PR::kPercent:
            return kPercentConditions;
        case PR::kTime:
            return kTimeConditions;
        case PR::kWorldUnit:
            return kWorldConditions;
        default:
            return 0;
    }
}

// Rebuilds the whole line list from the valve kind, the modes and the current table. The list is
// derived data, yet NumStreams counts it, so this has to run after each change of the table or the
// kind and before the sockets are looked at.
void PFSubopPipe::UpdateConditionTexts() {
    if (!m_pblock) return;
    const int kind = m_pblock->GetInt(kValveType, 0);
    const char data = GetOutputType().Symbol();
    const char valve = kind == PR::kInteger ? 'I' : kind == PR::kTime ? 'T' : 'R';
    Interface* ip = GetCOREInterface();
    const int decimals = ip ? ip->GetSpinnerPrecision() : 3;
    std::vector<std::string> texts;
    // Kinds without a table leave texts empty, and ConditionLines then has just the kind and the
    // vector mode to work from.
    if (const ParamID table = ConditionTable()) {
        const int n = m_pblock->Count(table);
        for (int i = 0; i < n; ++i) {
            switch (kind) {
                case PR::kAngle:
                    // Angles are stored in radians and shown in degrees: 0.5236 appears as about
                    // 30.
                    texts.emplace_back(
                        CorvaneShared::FloatToText(m_pblock->GetFloat(table, 0, i) * 57.2957763671875f, decimals));
                    break;
                case PR::kInteger:
                    texts.push_back(std::to_string(m_pblock->GetInt(table, 0, i)));
                    break;
                case PR::kPercent:
                    // Percentages are stored as fractions: 0.25 appears as 25.
                    texts.emplace_back(CorvaneShared::FloatToText(m_pblock->GetFloat(table, 0, i) * 100.0f, decimals));
                    break;
                case PR::kTime:
                    texts.emplace_back(CorvaneShared::TimeToText(m_pblock->GetInt(table, 0, i)));
                    break;
                case PR::kWorldUnit:
                    // The host formats the length in the scene's display units; without an
                    // interface the plain number is shown.
                    texts.push_back(ip ? ip->FormatUniverseValue(m_pblock->GetFloat(table, 0, i))
                                       : CorvaneShared::FloatToText(m_pblock->GetFloat(table, 0, i), decimals));
                    break;
                default:
                    texts.emplace_back(CorvaneShared::FloatToText(m_pblock->GetFloat(table, 0, i), decimals));
                    break;
            }
        }
    }
    // The exact mode counts for the Integer kind alone. The parameter keeps its value when another
    // kind is chosen, so the kind is tested as well.
    const bool exact = kind == PR::kInteger && m_pblock->GetInt(kIntegerValveType, 0) == 1;
    std::vector<std::string> lines =
        PR::ConditionLines(kind, data, valve, m_pblock->GetInt(kVectorValveType, 0), exact, texts);
    std::vector<const char*> pointers;
    // The pointers refer to text inside lines, so lines must be complete before this loop and must
    // not change or go away until Append has run.
    for (const std::string& line : lines) pointers.push_back(line.c_str());
    // For a moment the list is empty and NumStreams would give 0. NotifyRefChanged stops a kTexts
    // change while the count is 0, so dependents do not act on that state; the Append that follows
    // brings the notice that is passed on.
    m_pblock->ZeroCount(kTexts);
    m_pblock->Append(kTexts, static_cast<int>(pointers.size()), pointers.data());
}

std::vector<ReferenceTarget*> PFSubopPipe::StreamWires() {
    std::vector<ReferenceTarget*> wires;
    // All eight places are read, wired or not, so an entry's index is the stream's index. The
    // pointers are only borrowed; the references stay with the inputs block.
    for (int s = 0; s < PR::kMaxStreams; ++s) wires.push_back(GetInputNode(s + 1));
    return wires;
}

void PFSubopPipe::SetStreamWires(std::vector<ReferenceTarget*> wires, int streams) {
    if (!m_inputsPBlock) return;
    // Shorter lists are padded with null and longer ones cut, so callers may insert or erase an
    // entry without minding the length.
    wires.resize(PR::kMaxStreams, nullptr);
    for (int s = 0; s < PR::kMaxStreams; ++s) {
        // Places from streams upward are cleared, so no wire stays behind on a socket that no
        // longer exists. With streams at 2, parameters 2 and 3 get the first two wires and
        // parameters 4 to 9 become empty.
        ReferenceTarget* wire = s < streams ? wires[static_cast<std::size_t>(s)] : nullptr;
        const auto id = static_cast<ParamID>(s + 2);  // the valve is parameter 1
        // Unchanged wires are not written again, which spares the change notices and undo records
        // of a needless SetValue.
        if (m_inputsPBlock->GetReferenceTarget(id) != wire) m_inputsPBlock->SetValue(id, 0, wire);
    }
}

bool PFSubopPipe::AddCondition() {
    const ParamID table = ConditionTable();
    // The full table and the kinds without one are turned away before the hold begins, so a
    // refused command leaves no empty undo step.
    if (!table || m_pblock->Count(table) >= PR::kMaxConditions) return false;
    const int kind = m_pblock->GetInt(kValveType, 0);
    const ParamID valueParam = ValueParamOf(kind);
    const int n = m_pblock->Count(table);
    int at;
    int intValue = 0;
    float floatValue = 0.0f;
    if (IsIntegerTable(kind)) {
        intValue = m_pblock->GetInt(valueParam, 0);
        std::vector<int> values;
        for (int i = 0; i < n; ++i) values.push_back(m_pblock->GetInt(table, 0, i));
        // The place comes from the values already in the table, not from the selected line, and
        // the list box selection plays no part in adding.
        at = PR::InsertionIndex<int>(values, intValue);
    } else {
        floatValue = m_pblock->GetFloat(valueParam, 0);
        std::vector<float> values;
        for (int i = 0; i < n; ++i) values.push_back(m_pblock->GetFloat(table, 0, i));
        at = PR::InsertionIndex<float>(values, floatValue);
    }
    // A negative index means that the value gets no place. Nothing has been changed yet, and the
    // false result keeps the caller from announcing new sockets.
    if (at < 0) return false;
    // The new value opens a new stream at its place; the later streams keep
    // their wires one socket up.
    std::vector<ReferenceTarget*> wires = StreamWires();
    // With streams wired A, B, C and a new value at index 1, the wires become A, empty, B, C. They
    // are collected before the table changes, while sockets and streams still agree.
    wires.insert(wires.begin() + at, nullptr);
    theHold.Begin();
    if (IsIntegerTable(kind))
        m_pblock->Insert(table, at, 1, &intValue);
    else
        m_pblock->Insert(table, at, 1, &floatValue);
    // This order matters: the texts must be rebuilt first, because NumStreams in the next line
    // counts them. With the old count, the wire of the last stream would be cleared.
    UpdateConditionTexts();
    SetStreamWires(wires, NumStreams());
    theHold.Accept(GetString(IDS_PIPE_ADD));
    return true;
}

bool PFSubopPipe::RemoveAllConditions() {
    const ParamID table = ConditionTable();
    if (!table) return false;
    // One stream remains, the one for all values: it keeps the wire of the
    // former last stream.
    std::vector<ReferenceTarget*> wires = StreamWires();
    // The former last stream is found before the table is emptied, as NumStreams would point to
    // the first stream afterwards. With four streams, index 3 is kept.
    const int last = std::max(0, NumStreams() - 1);
    theHold.Begin();
    m_pblock->ZeroCount(table);
    UpdateConditionTexts();
    // The kept wire moves to stream 1, on socket 1, and the other seven places are cleared.
    SetStreamWires({wires[static_cast<std::size_t>(last)]}, NumStreams());
    theHold.Accept(GetString(IDS_PIPE_REMOVE_ALL));
    return true;
}

bool PFSubopPipe::RemoveCondition(int index) {
    const ParamID table = ConditionTable();
    if (!table) return false;
    const int n = m_pblock->Count(table);
    if (n == 0) return false;
    const int at = std::clamp(index, 0, n - 1);
    // The stream bounded by the removed value goes with its wire; the later
    // streams move down with theirs.
    std::vector<ReferenceTarget*> wires = StreamWires();
    // With conditions at 0, 1 and 2, streams A, B, C, D and index 1, B is dropped and A, C, D
    // remain on sockets 1 to 3.
    wires.erase(wires.begin() + at);
    theHold.Begin();
    m_pblock->Delete(table, at, 1);
    UpdateConditionTexts();
    SetStreamWires(wires, NumStreams());
    theHold.Accept(GetString(IDS_PIPE_REMOVE));
    return true;
}

bool PFSubopPipe::IsValid() {
    // Only the single-stream case is decided here. The valve is not read then, so a wire on socket
    // 1 is enough and an open valve socket does not matter. The Vector kind is left out because it
    // has three streams whatever the text list holds. In the other cases the state stays
    // undetermined and the base class decides.
    if (m_validity == kValidityUndetermined) {
        if (!m_pblock) {
            m_validity = kValidityInvalid;
        } else if (m_pblock->GetInt(kValveType, 0) != PR::kVector && m_pblock->Count(kTexts) == 1) {
            m_validity = GetInputNode(1) ? kValidityValid : kValidityInvalid;
        }
    }
    return CVNSimpleSubOperator::IsValid();
}

// ---- routing ----

bool PFSubopPipe::ClassifyParticles(IObject* container, ICVNGlobalData* globals, int count, IObject* ownFilter,
                                    ICVNSubOperator* valve, std::vector<bool>& needed, std::vector<int>& streams) {
    // CalculateData and CalculateFilter share this routine, so the values and the filter agree on
    // who is routed. On success, streams holds a stream index or -1 for each particle, and needed
    // marks the streams that occur in it. On false, neither vector may be used. Both callers
    // handle the single-stream case themselves and come here with two or more.
    const int numStreams = NumStreams();
    if (numStreams < 2) {
        HostAssert("PFSubopPipe", 1200);
        return false;
    }
    const int kind = m_pblock->GetInt(kValveType, 0);

    // Which particles are routed: the own filter and the valve's filter.
    IParticleChannelBoolR* valveFilter = BoolRead(valve->GetFilterData(container, globals));
    // A global filter is settled once: false ends the routing, and true is dropped so that the
    // loop below need not ask for each particle.
    if (valveFilter && valveFilter->IsGlobal()) {
        if (!valveFilter->GetValue()) return false;
        valveFilter = nullptr;
    }
    IParticleChannelBoolR* own = BoolRead(ownFilter);
    if (own && own->IsGlobal() && own->GetValue()) own = nullptr;
    // One byte per particle (not a vector of bool, whose bits neighbouring
    // ranges would share).
    std::vector<char> selected(static_cast<std::size_t>(count), 1);
    // A particle must pass both filters. Without either one the initial 1 stands for all and the
    // loop is skipped.
    if (own || valveFilter)
        zava::ParallelFor(selected.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                bool pass = own ? own->GetValue(int(i)) : true;
                if (valveFilter) pass = pass && valveFilter->GetValue(int(i));
                selected[i] = pass;
            }
        });
    // When no particle is left the routine ends before the valve's data is requested, which spares
    // its evaluation.
    if ((own || valveFilter) && std::find(selected.begin(), selected.end(), 1) == selected.end()) return false;

    IObject* valveData = valve->GetData(container, globals);
    if (!valveData) return false;
    needed.assign(static_cast<std::size_t>(numStreams), false);
    // The value -1 means "not routed". Particles that are not selected keep it, and the stream
    // filters below put it back for the ones they drop.
    streams.assign(static_cast<std::size_t>(count), -1);
    const int last = numStreams - 1;

    // Classifies with the rule chosen once; a global valve once for all.
    auto classify = [&]<class V>(std::type_identity<V>, auto&& stream) {
        // The valve's channel is read as the type that socket 0 announces, so V must match
        // GetInputType(0) for the current kind. Data that cannot be bound this way ends the
        // classification.
        Span<V> values;
        if (!values.Bind(ChannelPart<IParticleChannelValueR<V>>(
                             valveData, ParticleReadID(ChannelWordOfType(GetInputType(0).Type()))),
                         count))
            return false;
        // A global valve gives all selected particles the same stream, so the rule is run once
        // here. The clamp keeps any answer of the rule inside 0 to last, which the indexing of
        // needed and of the stream list relies on.
        const int globalStream = values.global ? std::clamp(stream(values(0)), 0, last) : 0;
        // Each particle's stream depends on its own valve value alone; which
        // streams are needed is gathered afterwards, on one thread.
        int* out = streams.data();
        zava::ParallelFor(static_cast<std::size_t>(count), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (selected[i]) out[i] = values.global ? globalStream : std::clamp(stream(values(int(i))), 0, last);
        });
        // Marking needed inside the parallel loop would let threads write bits of the same byte,
        // as a vector of bool packs them.
        for (int s : streams)
            if (s >= 0) needed[static_cast<std::size_t>(s)] = true;
        return true;
    };
    const ParamID table = ConditionTable();
    // Between n + 1 streams there are n conditions. A longer table set by script is cut to fit:
    // ten conditions with eight streams leave the first seven in use.
    const int n = table ? std::min(m_pblock->Count(table), last) : 0;
    bool classified = false;
    switch (kind) {
        case PR::kBoolean:
            // False takes the first stream, on socket 1, and true the second, on socket 2.
            classified = classify(std::type_identity<bool>{}, [](bool v) { return v ? 1 : 0; });
            break;
        case PR::kVector: {
            const int mode = m_pblock->GetInt(kVectorValveType, 0);
            classified =
                classify(std::type_identity<Point3>{}, [mode](const Point3& v) { return PR::VectorStream(v, mode); });
            break;
        }
        case PR::kInteger: {
            std::vector<int> conditions;
            for (int j = 0; j < n; ++j) conditions.push_back(m_pblock->GetInt(table, 0, j));
            const std::span<const int> c(conditions);
            // The mode is tested once here and not for each particle; the two branches differ just
            // in the rule they hand to classify.
            if (m_pblock->GetInt(kIntegerValveType, 0) == 1)
                classified =
                    classify(std::type_identity<int>{}, [c, last](int v) { return PR::ExactStream(v, c, last); });
            else
                classified =
                    classify(std::type_identity<int>{}, [c, last](int v) { return PR::IntervalStream(v, c, last); });
            break;
        }
        case PR::kTime: {
            std::vector<PreciseTimeValue> conditions;
            // The whole-tick conditions are widened to precise times with a zero fraction, so they
            // are compared in the type of the valve's values and a fraction of a tick in the valve
            // is not rounded away.
            for (int j = 0; j < n; ++j) conditions.emplace_back(m_pblock->GetInt(table, 0, j), 0.0f);
            const std::span<const PreciseTimeValue> c(conditions);
            classified = classify(std::type_identity<PreciseTimeValue>{},
                                  [c, last](const PreciseTimeValue& v) { return PR::IntervalStream(v, c, last); });
            break;
        }
        default: {
            // The valve's values are left as they are and the conditions are scaled to a rate per
            // tick instead, once for the table and not for each particle. At 160 ticks per frame,
            // a condition of 320 per frame becomes 2. Per second the factor is 1/4800, so 9600
            // also becomes 2. Per tick it stays 1.
            float g = 1.0f;
            if (m_pblock->GetInt(kConditionIsRate, 0) && (kind == PR::kAngle || kind == PR::kWorldUnit)) {
                const int unit = m_pblock->GetInt(kUnitsPerType, 0);
                Interface* ip = GetCOREInterface();
                // The fallback of 160 also prevents a division by zero when the host gives no
                // usable frame length.
                const int tpf = ip && ip->GetTicksPerFrame() > 0 ? ip->GetTicksPerFrame() : 160;
                g = unit == 0 ? 1.0f / float(tpf) : unit == 1 ? 0.00020833334f : 1.0f;
            }
            std::vector<float> conditions;
            for (int j = 0; j < n; ++j) conditions.push_back(m_pblock->GetFloat(table, 0, j) * g);
            const std::span<const float> c(conditions);
            classified =
                classify(std::type_identity<float>{}, [c, last](float v) { return PR::IntervalStream(v, c, last); });
            break;
        }
    }
    if (!classified) return false;

    // The streams' own filters drop particles they do not pass.
    for (int s = 0; s < numStreams; ++s) {
        // Streams without particles are passed over, so an open socket matters only when some
        // particle was sent to it. For a needed stream a missing item ends the routing, while an
        // item without filter data lets all its particles through.
        if (!needed[static_cast<std::size_t>(s)]) continue;
        ICVNSubOperator* item = GetSubOperatorInterface(GetInputNode(s + 1));
        if (!item) return false;
        IObject* filterData = item->GetFilterData(container, globals);
        if (!filterData) continue;
        IParticleChannelBoolR* filter = BoolRead(filterData);
        if (!filter) return false;
        if (filter->IsGlobal() && filter->GetValue()) continue;
        int* routed = streams.data();
        zava::ParallelFor(static_cast<std::size_t>(count), [&](std::size_t begin, std::size_t end) {
            // A dropped particle is not offered to another stream; it simply stays unrouted. Each
            // thread changes its own entries alone.
            for (std::size_t i = begin; i < end; ++i)
                if (routed[i] == s && !filter->GetValue(int(i))) routed[i] = -1;
        });
    }
    // A filter may have taken a stream's last particle, so the marks are gathered again and
    // CalculateData does not evaluate that stream. If all particles were dropped the result is
    // still true, with no stream marked.
    needed.assign(static_cast<std::size_t>(numStreams), false);
    for (int s : streams)
        if (s >= 0) needed[static_cast<std::size_t>(s)] = true;
    return true;
}

bool PFSubopPipe::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(outputData(container) == nullptr, "PFSubopPipe", 1000);
        HostCheck(!validData(container), "PFSubopPipe", 1001);
    }
    // These early exits return false and leave the validity flag as it was. From noOutput on, an
    // empty result is stored as a finished one.
    if (!container || !m_pblock || !globals) return false;
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!amount || amount->Count() < 1) return false;
    const int n = amount->Count();
    IObject*& slot = _outputData(container);
    // The slot holds a reference of its own, so the old output is released before a new one is
    // stored. It is set to null at once, because several paths below end without filling it.
    if (slot) slot->ReleaseIObject(), slot = nullptr;
    // An empty slot marked valid is a proper answer: the Pipe has no data for this container.
    // Returning true keeps it apart from the failures above.
    auto noOutput = [&] {
        _validData(container) = true;
        return true;
    };
    auto finish = [&] {
        _validData(container) = true;
        UpdateShowData(globals->GetTimeEnd().Tick());
        return true;
    };

    IObject* ownFilter = GetFilterData(container, globals);
    IParticleChannelBoolR* own = BoolRead(ownFilter);
    // There is no output when the filter blocks all particles, or when a filter is wired but gives
    // no Bool channel. A wired filter that cannot be read is not treated as if it let everything
    // pass.
    if ((own && own->IsGlobal() && !own->GetValue()) || (GetFilterNode() && !own)) return noOutput();

    // No conditions: stream 1 is relayed as it is.
    if (NumStreams() < 2) {
        ICVNSubOperator* stream = GetSubOperatorInterface(GetInputNode(1));
        IObject* data = stream ? stream->GetData(container, globals) : nullptr;
        if (data) {
            // The relayed channel now has two holders, the stream's item and this slot. The extra
            // reference balances the release made when the slot is next cleared. If the stream
            // gives no data, the slot stays empty and the calculation still counts as done.
            data->AcquireIObject();
            slot = data;
        }
        return finish();
    }

    ICVNSubOperator* valve = GetSubOperatorInterface(GetInputNode(0));
    if (!valve) return noOutput();
    std::vector<bool> needed;
    std::vector<int> streams;
    if (!ClassifyParticles(container, globals, n, ownFilter, valve, needed, streams)) return noOutput();
    // The stream data is borrowed from the items that cache it. It is read during this call and
    // not released here.
    std::vector<IObject*> data(needed.size(), nullptr);
    for (std::size_t s = 0; s < needed.size(); ++s) {
        if (!needed[s]) continue;  // streams nobody selects are not evaluated
        ICVNSubOperator* item = GetSubOperatorInterface(GetInputNode(static_cast<int>(s) + 1));
        data[s] = item ? item->GetData(container, globals) : nullptr;
        // One needed stream without data gives no output at all, so a result is not left with part
        // of its particles unfilled.
        if (!data[s]) return noOutput();
    }

    const CVNRawDataType type = GetOutputType();
    IObject* output = CreateParticleChannel(ChannelClassOfType(type.Type()));
    auto* outAmount = ChannelPart<IParticleChannelAmountW>(output, PARTICLECHANNELAMOUNTW_INTERFACE);
    // The count must be set before writing, as CopyRouted fills no more values than the channel
    // has room for.
    if (!outAmount || !outAmount->SetCount(n)) {
        if (output) output->ReleaseIObject();
        return noOutput();
    }
    const ULONG word = ChannelWordOfType(type.Type());
    // Binds the output type to a value type, so the cases below differ in V alone. Each number in
    // the switch is a type number from TypeOfCode, and its V has to match the channel class
    // created above.
    auto write = [&]<class V>(std::type_identity<V>) {
        return CopyRouted<V>(ChannelPart<IParticleChannelValueW<V>>(output, ParticleWriteID(word)),
                             ReadParts<V>(data, word), needed, streams, n);
    };
    bool ok = false;
    switch (type.Type()) {
        case 1:
            ok = write(std::type_identity<bool>{});
            break;
        case 2:
            ok = write(std::type_identity<int>{});
            break;
        case 3:
            ok = write(std::type_identity<float>{});
            break;
        case 4:
            ok = write(std::type_identity<PreciseTimeValue>{});
            break;
        case 5:
            ok = write(std::type_identity<Point3>{});
            break;
        case 6:
            ok = write(std::type_identity<Quat>{});
            break;
        case 7:
            ok = write(std::type_identity<Matrix3>{});
            break;
        case 8:
        case 9: {
            // Compound values are routed part by part: integer and vector for a Pair, and a time
            // as well for Complex. All parts use the same streams list, so a particle's parts come
            // from one stream. The && chain stops at the first part that fails, and the
            // half-written output is then released below.
            const bool complex = type == CVNRawDataType::Complex;
            std::array<IParticleChannelValueR<int>*, PR::kMaxStreams> ints{};
            std::array<IParticleChannelValueR<Point3>*, PR::kMaxStreams> vectors{};
            std::array<IParticleChannelValueR<PreciseTimeValue>*, PR::kMaxStreams> times{};
            for (std::size_t s = 0; s < data.size() && s < ints.size(); ++s) {
                if (complex) {
                    if (auto* r = ChannelPart<IParticleChannelComplexR>(data[s], ParticleReadID(kComplexChannelWord)))
                        ints[s] = r->GetIntChannel(), vectors[s] = r->GetPoint3Channel(),
                        times[s] = r->GetTimeChannel();
                } else if (auto* r = ChannelPart<IParticleChannelPairR>(data[s], ParticleReadID(kPairChannelWord))) {
                    ints[s] = r->GetIntChannel(), vectors[s] = r->GetPoint3Channel();
                }
            }
            if (complex) {
                auto* w = ChannelPart<IParticleChannelComplexW>(output, ParticleWriteID(kComplexChannelWord));
                ok = w && CopyRouted<int>(w->GetIntChannel(), ints, needed, streams, n) &&
                     CopyRouted<Point3>(w->GetPoint3Channel(), vectors, needed, streams, n) &&
                     CopyRouted<PreciseTimeValue>(w->GetTimeChannel(), times, needed, streams, n);
            } else {
                auto* w = ChannelPart<IParticleChannelPairW>(output, ParticleWriteID(kPairChannelWord));
                ok = w && CopyRouted<int>(w->GetIntChannel(), ints, needed, streams, n) &&
                     CopyRouted<Point3>(w->GetPoint3Channel(), vectors, needed, streams, n);
            }
            break;
        }
        default:
            break;
    }
    if (!ok) {
        output->ReleaseIObject();
        return noOutput();
    }
    // The slot takes over the reference that came with the new channel, so it is not released
    // here.
    slot = output;
    return finish();
}

bool PFSubopPipe::CalculateFilter(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        HostCheck(filterData(container) == nullptr, "PFSubopPipe", 1100);
        HostCheck(!validFilter(container), "PFSubopPipe", 1101);
    }
    IObject*& slot = _filterData(container);
    if (slot) slot->ReleaseIObject(), slot = nullptr;
    IObject* filterItemData = nullptr;
    if (ICVNSubOperator* filterItem = GetSubOperatorInterface(GetFilterNode())) {
        // The filter item's data is read directly and not through this item's GetFilterData, whose
        // answer is being made here. Data without a Bool channel is left out.
        IObject* data = filterItem->GetData(container, globals);
        if (BoolRead(data)) filterItemData = data;
    }
    if (m_pblock && NumStreams() >= 2) {
        auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
        const int n = amount ? amount->Count() : 0;
        ICVNSubOperator* valve = GetSubOperatorInterface(GetInputNode(0));
        std::vector<bool> needed;
        std::vector<int> streams;
        // The same classification as in CalculateData is run with the same filter, so the
        // particles passed here are the ones that got a value there.
        if (n >= 1 && valve && ClassifyParticles(container, globals, n, filterItemData, valve, needed, streams)) {
            std::vector<bool> flags(static_cast<std::size_t>(n));
            // A particle passes when it ended in some stream: streams {0, -1, 2} become true,
            // false, true.
            for (int i = 0; i < n; ++i) flags[static_cast<std::size_t>(i)] = streams[static_cast<std::size_t>(i)] >= 0;
            slot = MakeFlags(n, flags);
        }
        _validFilter(container) = true;
        return true;
    }
    // With a single stream nothing is classified. The result is the wired filter combined with the
    // filter of stream 1, to match the data that CalculateData relays, and the valve is not
    // consulted.
    std::vector<IObject*> sources;
    if (filterItemData) sources.push_back(filterItemData);
    if (ICVNSubOperator* stream = GetSubOperatorInterface(GetInputNode(1))) {
        IObject* data = stream->GetFilterData(container, globals);
        if (BoolRead(data)) sources.push_back(data);
    }
    return StoreCombinedFilter(container, sources);
}

// ---- reactions ----

RefResult PFSubopPipe::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                        RefMessage message) {
    // PartID is an integer type here, so the pointer is first turned into a ReferenceTarget
    // pointer. A receiver has to cast back to that same type, as the address of a base part can
    // differ from that of the Pipe.
    auto* self = static_cast<ReferenceTarget*>(this);
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kDataType:
            case kValveType:
                // Texts and wires are rewritten only while an undo step is being recorded, so
                // these follow-up changes belong to the step that caused them. The texts come
                // first, because the number of sockets to verify is counted from them.
                if (theHold.Holding()) {
                    UpdateConditionTexts();
                    VerifyInputIntegrity(true);
                }
                RefreshUI(kRolloutUpdateControls);
                // Both the data type and the valve kind can change socket types, so neighbours are
                // told before the item's own validity is worked out again.
                NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
                VerifyValidity();
                UpdatePViewUI(id);
                break;
            case kTexts:
                // Stops the notice of the list being emptied, the first half of
                // UpdateConditionTexts.
                if (m_pblock->Count(kTexts) == 0) return REF_STOP;
                RefreshUI(kRolloutUpdateControls);
                UpdatePViewUI(id);
                break;
            case kConditionIsRate:
            case kUnitsPerType:
                UpdatePViewUI(id);
                break;
            case kVectorValveType:
            case kIntegerValveType:
                if (theHold.Holding()) UpdateConditionTexts();
                RefreshUI(kRolloutUpdateControls);
                UpdatePViewUI(id);
                break;
            default:
                // A spinner value takes part in nothing until it is added, so its change need not
                // reach the dependents. A table change made by the editing operations is followed
                // by new texts, and their notice goes on through the kTexts case.
                return REF_STOP;  // values and condition tables
        }
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // The PartID is the map pointer that the dialog procedure put there, so just the rollout
        // that was opened is refreshed.
        RefreshUI(kRolloutUpdateControls, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    } else if (message >= kMsgAddCondition && message <= kMsgRemoveCondition + 7) {
        // A command sent through a block that several Pipes share acts once,
        // through the block's owner.
        if (m_pblock && m_pblock->GetOwner() == static_cast<ReferenceMaker*>(this)) {
            bool changed;
            if (message == kMsgAddCondition)
                changed = AddCondition();
            else if (message == kMsgRemoveAllConditions)
                changed = RemoveAllConditions();
            else
                changed = RemoveCondition(static_cast<int>(message - kMsgRemoveCondition));
            // Adding or removing a condition changes the number of sockets, so dependents are told
            // and validity is checked once the whole edit, wires included, is finished. A refused
            // command sends nothing.
            if (changed) {
                NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
                VerifyValidity();
            }
        }
        return REF_STOP;
    }
    // The cases left with break also arrive here, so the base class still sees those changes after
    // the Pipe has updated itself.
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
