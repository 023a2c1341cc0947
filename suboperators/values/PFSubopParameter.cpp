// The Parameter sub-operator: its block, sockets, exposure, box text and the
// modifier wire that makes its value follow another Parameter's.
#include "suboperators/values/PFSubopParameter.h"

#include <charconv>
#include <cmath>

#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/Hold.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamWire.h"
#include "host/params/WiredWords.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

// The K strings fill the "Type" combo in ParameterParamsDesc and stand in the alphabetical order
// of their text; the shorter L strings are the labels GetDynamicName puts before the value in the
// item's box. The two groups are ordered differently, so neither can be reached by adding an
// offset to the other.
enum ParameterStringID : int {
    IDS_PARAMETER_DEFAULT_NAME = 6300,
    IDS_K_ANGLE,
    IDS_K_ANIMATION_SYNC,
    IDS_K_FLOAT,
    IDS_K_INTEGER,
    IDS_K_PERCENT,
    IDS_K_TIME,
    IDS_K_SEED,
    IDS_K_WORLD,
    IDS_L_INTEGER,
    IDS_L_FLOAT,
    IDS_L_TIME,
    IDS_L_WORLD,
    IDS_L_PERCENT,
    IDS_L_ANGLE,
    IDS_L_SYNC,
    IDS_L_SEED,
    IDS_USE_AS_MODIFIER,
    IDS_OFFSET_BY,
    IDS_MULTIPLY_BY,
    IDS_P_TYPE,
};

// Each entry carries its own ID, so the table's order is free; an ID added to the enum above also
// needs an entry here.
const ResourceEntry kParameterStrings[] = {
    StringResource(IDS_PARAMETER_DEFAULT_NAME, "Parameter "),
    StringResource(IDS_K_ANGLE, "Angle"),
    StringResource(IDS_K_ANIMATION_SYNC, "Animation Sync"),
    StringResource(IDS_K_FLOAT, "Float"),
    StringResource(IDS_K_INTEGER, "Integer"),
    StringResource(IDS_K_PERCENT, "Percent"),
    StringResource(IDS_K_TIME, "Time"),
    StringResource(IDS_K_SEED, "Uniqueness Seed"),
    StringResource(IDS_K_WORLD, "World Unit"),
    StringResource(IDS_L_INTEGER, "Integer"),
    StringResource(IDS_L_FLOAT, "Float"),
    StringResource(IDS_L_TIME, "Time"),
    StringResource(IDS_L_WORLD, "World"),
    StringResource(IDS_L_PERCENT, "Percent"),
    StringResource(IDS_L_ANGLE, "Angle"),
    StringResource(IDS_L_SYNC, "Sync"),
    StringResource(IDS_L_SEED, "Seed"),
    StringResource(IDS_USE_AS_MODIFIER, "Use As Parameter Modifier"),
    StringResource(IDS_OFFSET_BY, "  Offset By:"),
    StringResource(IDS_MULTIPLY_BY, "Multiply By:"),
    StringResource(IDS_P_TYPE, "Type"),
};
const ModuleResources g_parameterStrings(kParameterStrings, std::size(kParameterStrings));

const SubopClassInfo kParameterInfo{kPFSubopParameterClassID, "Parameter", 775, 779, 778, 786};

// A function-local static, built on the first call. g_parameterBlocks below takes its address
// while file-scope objects are still being constructed, and this guarantees that the descriptor
// exists by then.
PFSubopClassDescFor<PFSubopParameter>& ParameterDesc() {
    static PFSubopClassDescFor<PFSubopParameter> desc(kParameterInfo);
    return desc;
}

// ---- rollout ----

struct Field {
    // Control IDs of an edit box and the spinner beside it. Both are stored because neither
    // follows from the other: the Integer value uses 1109 and 1110, but the World Unit value uses
    // 1112 and 1111.
    int edit, spinner;
};
// The value, offset and factor fields of each kind, indexed by "Type"
// (Integer, Float, Time, World Unit, Percent, Angle); each row's fields lie
// at one place and the update shows the one of the current kind. Animation
// Sync and Uniqueness Seed show the Integer ones.
constexpr Field kValueFields[6] = {{1109, 1110}, {1382, 1383}, {1107, 1108}, {1112, 1111}, {1114, 1113}, {1116, 1115}};
// Indexed by kind like kValueFields. The IDs must match the ones ParameterParamsDesc binds to the
// offset parameters, or the rollout would show a field that edits another kind's number.
constexpr Field kOffsetFields[6] = {{1118, 1119}, {1386, 1387}, {1120, 1117}, {1122, 1121}, {1124, 1123}, {1126, 1125}};
// Two factor fields are enough for all kinds: Integer multiplies by a whole number, while Float,
// Time, World Unit, Percent and Angle share the real factor.
constexpr Field kIntegerFactorField = {1127, 1128}, kRealFactorField = {1388, 1389};
constexpr Field kSeedField = {1040, 1041};
// The seed's label shares its place with the sync label: shown with the seed.
constexpr int kSeedLabel = 1039;

// Dialog 827 (positions in dialog units; the layout is ours). The sync and
// the seed groups share a place: a kind shows one of them.
const DialogTemplate& ParameterRolloutTemplate() {
    // Built once by the lambda on the first call; later calls return the same object, so its
    // address can be kept in kParameterDialogs.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(124);
        // Adds an edit box 40 units wide and, touching its right edge, a spinner 7 units wide: a
        // field at x = 40 has its spinner at x = 80.
        auto field = [&t](Field f, short x, short y) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, f.edit, WS_TABSTOP, "", x, y, 40, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, f.spinner, 0, "", short(x + 40), y, 7, 10));
        };
        // This assignment replaces the whole item list, so the field helper and the push_back
        // calls have to come after it.
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Type:", 2, 4, 30, 8),
            RolloutControl(WC_COMBOBOX, 1136, CBS_DROPDOWNLIST | WS_TABSTOP, "", 34, 2, 72, 90),
            RolloutControl(WC_STATIC, 1099, SS_RIGHT, "Value:", 2, 19, 36, 8),
        };
        for (Field f : kValueFields) field(f, 40, 18);

        t.items.push_back(RolloutControl(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation:", 2, 32, 104, 26));
        t.items.push_back(RolloutControl(WC_STATIC, 1225, SS_RIGHT, "Sync By:", 4, 44, 30, 8));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1210, CBS_DROPDOWNLIST | WS_TABSTOP, "", 36, 42, 68, 60));
        t.items.push_back(RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 32, 104, 26));
        t.items.push_back(RolloutControl(WC_STATIC, kSeedLabel, SS_RIGHT, "Seed:", 4, 44, 20, 8));
        field(kSeedField, 26, 43);
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 78, 43, 24, 10));

        t.items.push_back(
            RolloutControl(WC_BUTTON, 1514, BS_AUTOCHECKBOX | WS_TABSTOP, "Use As Parameter Modifier", 4, 64, 100, 10));
        // WS_GROUP opens the radio group. The offset fields pushed between the two buttons are
        // given no WS_GROUP, so 1516 still belongs to the group and choosing one button clears the
        // other.
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1515, BS_AUTORADIOBUTTON | WS_GROUP, "  Offset By:", 4, 78, 50, 10));
        for (Field f : kOffsetFields) field(f, 56, 78);
        t.items.push_back(RolloutControl(WC_BUTTON, 1516, BS_AUTORADIOBUTTON, "Multiply By:", 4, 92, 50, 10));
        // Both factor fields lie at the same spot; ParameterRolloutUpdate shows at most one of
        // them.
        field(kIntegerFactorField, 56, 92);
        field(kRealFactorField, 56, 92);
        return t;
    }();
    return tmpl;
}

const ResourceEntry kParameterDialogs[] = {{RT_DIALOG, 827, &ParameterRolloutTemplate(), 1}};
const ModuleResources g_parameterDialogs(kParameterDialogs, std::size(kParameterDialogs));

// Enabling is tied to showing, so a hidden field is also disabled whatever the caller passes, and
// a control that overlaps others cannot take the keyboard focus unseen.
void ShowField(HWND dialog, Field f, bool shown, bool enabled) {
    for (int id : {f.edit, f.spinner}) ShowControl(dialog, id, shown), EnableControl(dialog, id, shown && enabled);
}

// Shows and enables the rollout's controls for the current kind and mode
// (command 100).
void ParameterRolloutUpdate(HWND dialog, IParamBlock2* block) {
    // Every control's state is worked out afresh from the block, so the function can run after any
    // change and does not depend on what the dialog showed before.
    if (!block) return;
    const int kind = block->GetInt(kParamType, 0);
    const bool sync = kind == kKindSync, seed = kind == kKindSeed;
    // The checkbox may still be set after a switch to Animation Sync. The kind overrides it here
    // just as it does in ModifierMode, and the two conditions must stay in step.
    const bool modifier = block->GetInt(kParamUseAsModifier, 0) && !sync;
    const bool multiply = block->GetInt(kParamModifierType, 0) == 1;
    // The fields of the kind; the Integer ones stand in for the sync type
    // and the seed, which have no value field of their own in this row.
    const int row = kind >= kKindInteger && kind <= kKindAngle ? kind : kKindInteger;
    // A kind outside the known range hides all value, offset and factor fields instead of showing
    // the Integer ones.
    const bool known = kind >= kKindInteger && kind <= kKindSeed;

    EnableControl(dialog, 1099, !modifier && !sync && !seed && known);
    // Visibility goes by row, enabling by kind. With Float (1) only the Float field is shown and
    // it is live; with Animation Sync (6) row falls back to 0, so the Integer field is shown but
    // stays disabled because 0 is not 6. In modifier mode the shown field is disabled too, since
    // the wire supplies the value.
    for (int k = 0; k <= kKindAngle; ++k) ShowField(dialog, kValueFields[k], known && k == row, !modifier && k == kind);

    // The sync group is visible for every kind but the seed, which takes its place, and is live
    // only for Animation Sync. For a Float parameter it is therefore shown greyed.
    for (int id : {1245, 1225, 1210}) ShowControl(dialog, id, !seed), EnableControl(dialog, id, sync);
    ShowControl(dialog, 1038, seed);
    ShowControl(dialog, kSeedLabel, seed);
    ShowField(dialog, kSeedField, seed, !modifier);
    ShowControl(dialog, 1042, seed);
    EnableControl(dialog, 1042, seed && !modifier);

    // Animation Sync cannot be a modifier, so its checkbox is disabled; the stored setting is left
    // alone and counts again once another kind is chosen.
    EnableControl(dialog, 1514, !sync && known);
    EnableControl(dialog, 1515, modifier);
    EnableControl(dialog, 1516, modifier && !seed);
    // The seed always adds, so its offset is live in either mode and its
    // factor never is.
    for (int k = 0; k <= kKindAngle; ++k)
        ShowField(dialog, kOffsetFields[k], known && k == row, modifier && k == row && (seed || !multiply));
    // Sync counts as an integer kind here so that the factor row is not left blank; modifier is
    // false for it, which keeps the field disabled.
    const bool integerFactor = kind == kKindInteger || sync || seed;
    ShowField(dialog, kIntegerFactorField, known && integerFactor, modifier && multiply && !seed);
    // No test for the seed is needed: the seed makes integerFactor true, so this field is hidden
    // and ShowField disables it as well.
    ShowField(dialog, kRealFactorField, known && !integerFactor, modifier && multiply);
}

// One proc object serves every Parameter rollout. It redraws through ParameterRolloutUpdate and
// pairs the "New" button (1042) with a message number instead of changing the seed itself.
ParamMap2UserDlgProc* ParameterDlgProc() {
    static SubopRolloutProc proc(ParameterRolloutUpdate, {}, {{1042, kMsgSubOperatorRolloutBase + 1}});
    return &proc;
}

// The modifier type, the integer offsets, the integer factor and the real
// factor (a time's) are set only where the modifier wire can carry the
// result they give.
class ModifierNumberValidator : public PBValidator {
public:
    // Without an owner there is no wire to test the number against, so this overload accepts
    // everything.
    BOOL Validate(PB2Value&) override { return TRUE; }
    // The owner leads to the item whose wire would change, and the ID tells which number is being
    // set. An owner of another type, or none, makes the cast null and the value is accepted.
    BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int) override {
        auto* parameter = dynamic_cast<PFSubopParameter*>(owner);
        return !parameter || parameter->ModifierTakes(id, v) ? TRUE : FALSE;
    }
};
// The validator holds no data, so one object serves the modifier type, the integer and time
// offsets and both factors. The real-valued offsets carry no validator because ModifierTakes
// accepts the kinds that use them without a test.
ModifierNumberValidator g_modifierNumberValidator;

const float kLimit = 1e9f;
const int kIntLimit = 134213632;
// Angles are stored in radians, so the defaults below are written in degrees and converted: 90
// becomes about 1.5708. GetDynamicName converts back for the box.
const float kRadiansPerDegree = 1.0f / kDegreesPerRadian;

// The value parameters are animatable, the offsets, factors and modifier type are not:
// ModifierExpression reads those once, at time 0, and writes them into the wire as fixed text, so
// keys on them would have no effect on the wire.
ParamBlockDesc2& ParameterParamsDesc() {
    // The combo's strings and its p_vals are parallel lists: the first string, Angle, stores 5,
    // and Integer, the fourth, stores 0. The default 3 is thus World Unit. A new kind needs an
    // entry at the same position in both lists, a larger count and a wider p_range. The sync combo
    // works the same way: its second choice, Event Duration, stores 3. The radio pair stores the
    // button's position, so 0 is offset (1515) and 1 is multiply (1516).
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &ParameterDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        827, IDS_PARAMETERS, 0, ParameterDlgProc(),                                          //
        kParamType, "Type", TYPE_INT, 0, IDS_P_TYPE, p_default, 3, p_range, 0, 7,            //
        p_ui, TYPE_INTCOMBOBOX, 1136, 8, IDS_K_ANGLE, IDS_K_ANIMATION_SYNC, IDS_K_FLOAT, IDS_K_INTEGER, IDS_K_PERCENT,
        IDS_K_TIME, IDS_K_SEED, IDS_K_WORLD, p_vals, 5, 6, 1, 0, 4, 2, 7, 3, p_end,  //
        kParamAngleValue, "Angle_Value", TYPE_ANGLE, P_ANIMATABLE, 0, p_default, 90.0f * kRadiansPerDegree, p_range,
        -kLimit, kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1116, 1115, 0.25f, p_end,  //
        kParamFloatValue, "Float_Value", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1382, 1383, SPIN_AUTOSCALE, p_end,  //
        kParamIntegerValue, "Integer_Value", TYPE_INT, P_ANIMATABLE, 0, p_default, 1, p_range, -kIntLimit, kIntLimit,
        p_ui, TYPE_SPINNER, EDITTYPE_INT, 1109, 1110, 0.25f, p_end,  //
        kParamPercentValue, "Percent_Value", TYPE_PCNT_FRAC, P_ANIMATABLE, 0, p_default, 1.0f, p_range, -kLimit, kLimit,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1114, 1113, 0.5f, p_end,  //
        kParamTimeValue, "Time_Value", TYPE_INT, P_ANIMATABLE, 0, p_default, 4800, p_range, -kIntLimit, kIntLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_TIME, 1107, 1108, 80.0f, p_end,  //
        kParamWorldValue, "World_Value", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_UNIVERSE, 1112, 1111, SPIN_AUTOSCALE, p_end,    //
        ParamID(7), "", TYPE_BOOL, 0, 0, p_default, 0, p_end,                  //
        ParamID(8), "", TYPE_INT, 0, 0, p_default, 2, p_end,                   //
        kParamSyncType, "Sync_Type", TYPE_INT, P_ANIMATABLE, 0, p_default, 0,  //
        p_ui, TYPE_INTCOMBOBOX, 1210, 4, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION, IDS_SYNC_PARTICLE_AGE,
        IDS_SYNC_PARTICLE_LIFESPAN, p_vals, 0, 3, 1, 2, p_end,  //
        kParamRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE, 0, p_default, 11812, p_range, 1, 999999999, p_ui,
        TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end,  //
        kParamUseAsModifier, "Use_As_Modifier", TYPE_BOOL, 0, IDS_USE_AS_MODIFIER, p_default, 0, p_ui,
        TYPE_SINGLECHECKBOX, 1514, p_end,  //
        kParamModifierType, "Modifier_Type", TYPE_RADIOBTN_INDEX, 0, 0, p_default, 0, p_range, 0, 1, p_ui, TYPE_RADIO,
        2, 1515, 1516, p_validator, &g_modifierNumberValidator, p_end,  //
        kParamAngleOffset, "Angle_Offset", TYPE_ANGLE, 0, 0, p_default, 10.0f * kRadiansPerDegree, p_range, -kLimit,
        kLimit, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1126, 1125, SPIN_AUTOSCALE, p_end,  //
        kParamFloatOffset, "Float_Offset", TYPE_FLOAT, 0, 0, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1386, 1387, SPIN_AUTOSCALE, p_end,  //
        kParamIntegerOffset, "Integer_Offset", TYPE_INT, 0, 0, p_default, 1, p_range, -kIntLimit, kIntLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_INT, 1118, 1119, 1.0f, p_validator, &g_modifierNumberValidator, p_end,  //
        kParamPercentOffset, "Percent_Offset", TYPE_PCNT_FRAC, 0, 0, p_default, 0.25f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1124, 1123, SPIN_AUTOSCALE, p_end,  //
        kParamTimeOffset, "Time_Offset", TYPE_INT, 0, 0, p_default, 4800, p_range, -kIntLimit, kIntLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_TIME, 1120, 1117, 80.0f, p_validator, &g_modifierNumberValidator, p_end,  //
        kParamWorldOffset, "World_Unit_Offset", TYPE_WORLD, 0, 0, p_default, 1.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_UNIVERSE, 1122, 1121, SPIN_AUTOSCALE, p_end,  //
        kParamRealFactor, "Real_Factor", TYPE_FLOAT, 0, 0, p_default, 2.0f, p_range, -kLimit, kLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_FLOAT, 1388, 1389, SPIN_AUTOSCALE, p_validator, &g_modifierNumberValidator, p_end,  //
        kParamIntegerFactor, "Integer_Factor", TYPE_INT, 0, 0, p_default, 2, p_range, -kIntLimit, kIntLimit, p_ui,
        TYPE_SPINNER, EDITTYPE_INT, 1127, 1128, 1.0f, p_validator, &g_modifierNumberValidator, p_end,  //
        p_end);
    return desc;
}

const SubopBlockDescs g_parameterBlocks(ParameterParamsDesc, &ParameterDesc(), 1);

// The offset parameter of a kind (the seed adds the integer offset).
ParamID OffsetParam(int kind) {
    // Animation Sync has no offset and gives -1. The callers here ask only in modifier mode, which
    // excludes it, so they use the result unchecked.
    switch (kind) {
        case kKindInteger:
        case kKindSeed:
            return kParamIntegerOffset;
        case kKindFloat:
            return kParamFloatOffset;
        case kKindTime:
            return kParamTimeOffset;
        case kKindWorld:
            return kParamWorldOffset;
        case kKindPercent:
            return kParamPercentOffset;
        case kKindAngle:
            return kParamAngleOffset;
        default:
            return -1;
    }
}

}  // namespace

ClassDesc2* GetPFSubopParameterDesc() { return &ParameterDesc(); }

// Maps a kind to the parameter that holds its value. Exposure, the modifier wire and the box text
// all go through this mapping, so they agree on which value counts. An unknown kind gives -1.
// Unlike OffsetParam it also answers for Animation Sync, whose value is the sync type.
ParamID ParameterValueParam(int kind) {
    switch (kind) {
        case kKindInteger:
            return kParamIntegerValue;
        case kKindFloat:
            return kParamFloatValue;
        case kKindTime:
            return kParamTimeValue;
        case kKindWorld:
            return kParamWorldValue;
        case kKindPercent:
            return kParamPercentValue;
        case kKindAngle:
            return kParamAngleValue;
        case kKindSync:
            return kParamSyncType;
        case kKindSeed:
            return kParamRandomSeed;
        default:
            return -1;
    }
}

std::string WireNumberText(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (ec != std::errc()) return "0";
    // to_chars writes no terminating null, so the string is built from the range up to end.
    return std::string(buffer, end);
}

// ---- the object ----

PFSubopParameter::PFSubopParameter(BOOL loading) : PFSubopValueBase({787, 0, 779}, kParamRandomSeed) {
    // A loading object, and the one Clone makes, gets its block from elsewhere, so none is created
    // here. For a new item the block must exist before NewRand, because the seed parameter named
    // to the base class lives in that block.
    if (loading) return;
    ParameterDesc().MakeAutoParamBlocks(this);
    NewRand();
}

ClassDesc* PFSubopParameter::GetClassDesc() { return &ParameterDesc(); }
const char* PFSubopParameter::GetDefaultName() { return GetString(IDS_PARAMETER_DEFAULT_NAME); }

// TRUE keeps the constructor from making a block and a seed of its own; CloneInto receives an
// object that is still empty.
RefTargetHandle PFSubopParameter::Clone(RemapDir& remap) { return CloneInto(new PFSubopParameter(TRUE), remap); }

// The one test for whether the socket counts. GetInputType, UpdateModifierWire, ModifierTakes and
// GetDynamicName all rely on it, so a change here moves the socket, the wire and the box text
// together.
bool PFSubopParameter::ModifierMode() {
    return m_pblock && m_pblock->GetInt(kParamUseAsModifier, 0) && m_pblock->GetInt(kParamType, 0) != kKindSync;
}

// Float, World Unit, Percent and Angle share one type, so any of them can drive any other; time,
// integer, sync and seed each match only their own type. UpdateModifierWire relies on this when it
// wires a source to a value of a different real kind.
CVNRawDataType PFSubopParameter::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    switch (m_pblock->GetInt(kParamType, 0)) {
        case kKindInteger:
            return CVNRawDataType::EqualInt;
        case kKindFloat:
        case kKindWorld:
        case kKindPercent:
        case kKindAngle:
            return CVNRawDataType::EqualReal;
        case kKindTime:
            return CVNRawDataType::EqualTime;
        case kKindSync:
            return CVNRawDataType::EqualSync;
        case kKindSeed:
            return CVNRawDataType::EqualSeed;
        default:
            return CVNRawDataType::Undef;
    }
}

// A modifier takes in what it gives out. Outside modifier mode the type is Undef, which makes
// SetInputNode turn away every source.
CVNRawDataType PFSubopParameter::GetInputType(int) { return ModifierMode() ? GetOutputType() : CVNRawDataType::Undef; }

void PFSubopParameter::SetInputNode(int i, ReferenceTarget* source) {
    // There is a single socket. A null source is the request to disconnect and skips the type test
    // below.
    if (i != 0) return;
    // Only another item whose value is of this socket's kind can drive the
    // modifier: any other source would wire values of different kinds, and
    // the item itself would make its value follow itself.
    if (source) {
        IPDViewItem* item = GetPDViewItemInterface(source);
        CVNRawDataType accepted = GetInputType(0);
        if (!item || source == this || accepted == CVNRawDataType::Undef || item->GetOutputType() != accepted) return;
    }
    // The old source is remembered for two reasons: to see whether the base class really changed
    // the socket, and to let IsModifierWire still recognise the wire that came from it once the
    // socket no longer points there.
    ReferenceTarget* before = GetInputNode(0);
    CVNSimpleSubOperator::SetInputNode(0, source);
    if (GetInputNode(0) == before) return;
    // Must follow the base call, because the update reads the new source from the socket itself.
    UpdateModifierWire(before);
    // A source whose value no wire can carry (an integer a controller does
    // not hold, which the block refuses with words) leaves the socket as it
    // was: no wire is drawn that does not follow.
    if (source && GetInputNode(0) == source && m_pblock &&
        !dynamic_cast<ParamWireControl*>(m_pblock->GetController(ParameterValueParam(m_pblock->GetInt(kParamType, 0))))) {
        // The first update found no way to wire the new source. After the old one is back, the
        // second update builds the wire again from whatever the socket now holds.
        RefuseInputNode(0, source, before);
        UpdateModifierWire();
    }
}

// The returned name doubles as the success flag. On failure id is left untouched, which is why the
// callers here start theirs at -1 and test both. The index is ignored, as one value is exposed.
const char* PFSubopParameter::GetExposedParam(int, BlockID& block, ParamID& id) {
    block = 0;
    if (!m_pblock) return nullptr;
    int kind = m_pblock->GetInt(kParamType, 0);
    ParamID value = ParameterValueParam(kind);
    if (value < 0) return nullptr;
    id = value;
    if (kind == kKindSync) return GetString(IDS_EXPOSE_SYNC_BY_TYPE);
    if (kind == kKindSeed) return GetString(IDS_EXPOSE_RANDOM_SEED);
    return GetString(IDS_EXPOSE_VALUE);
}

// ---- the modifier wire ----

std::string PFSubopParameter::ModifierExpression(const char* sourceValueName) {
    // Builds the text the wire evaluates: an Integer source with offset -3 gives
    // "Integer_Value+(-3)", and a factor of 2 gives "Integer_Value*(2)". The parentheses keep a
    // negative number from following the operator directly. The block is used without a check, so
    // callers must have made sure it exists.
    int kind = m_pblock->GetInt(kParamType, 0);
    bool additive = m_pblock->GetInt(kParamModifierType, 0) == 0 || kind == kKindSeed;
    std::string number;
    if (kind == kKindInteger || kind == kKindSeed) {
        number = std::to_string(m_pblock->GetInt(additive ? kParamIntegerOffset : kParamIntegerFactor, 0));
    } else if (additive && kind == kKindTime) {
        // The time offset is a whole number of ticks.
        number = std::to_string(m_pblock->GetInt(kParamTimeOffset, 0));
    } else {
        // The number goes in as stored, not as displayed: an offset of 10 degrees enters as about
        // 0.1745 and 25 percent as 0.25. A multiplied time also lands here, since its factor is
        // real.
        number = WireNumberText(m_pblock->GetFloat(additive ? OffsetParam(kind) : ParamID(kParamRealFactor), 0));
    }
    // IsModifierWire recognises the wire by exactly this shape; a change to the format has to be
    // made there and in ModifierTakes as well.
    return std::string(sourceValueName) + (additive ? "+(" : "*(") + number + ")";
}

bool PFSubopParameter::ModifierTakes(ParamID id, const PB2Value& value) {
    // Tries out the wire that would result if the block accepted the value, without changing
    // anything. Where no modifier wire is in force there is nothing to break, and the value is
    // accepted.
    if (!m_pblock || !ModifierMode()) return true;
    const int kind = m_pblock->GetInt(kParamType, 0);
    // Only whole-number values are tested; for the real kinds every number passes.
    if (kind != kKindInteger && kind != kKindSeed && kind != kKindTime) return true;
    // The block is shared between instances, so a source on another instance's socket drives the
    // same value and has to be considered when this item's socket is empty.
    ReferenceTarget* source = GetInputNode(0);
    if (!source) source = InstanceInputNode(0);
    IParamBlock2* sourceBlock = source ? source->GetParamBlockByID(0) : nullptr;
    ICVNDataExposure* exposure = GetDataExposureInterface(source);
    if (!sourceBlock || !exposure) return true;
    const ParamID own = ParameterValueParam(kind);
    BlockID block = 0;
    ParamID from = -1;
    // The wire starts from the value the source exposes, chosen as in UpdateModifierWire; the two
    // must agree or the test would judge a different wire.
    if (!exposure->GetExposedParam(0, block, from) || from < 0) from = own;
    const std::string name = sourceBlock->GetParamDef(from).int_name;
    // The wire's expression as the set would leave it (see ModifierExpression).
    const auto intOf = [&](ParamID p) { return p == id ? value.i : m_pblock->GetInt(p, 0); };
    // intOf puts the proposed value in place of the stored one for the parameter being set and
    // reads the rest from the block. Switching the type from 0 to 1 with offset 5 and factor 2
    // therefore tests "Integer_Value*(2)", not "Integer_Value+(5)".
    const bool additive = intOf(kParamModifierType) == 0 || kind == kKindSeed;
    std::string number;
    if (kind == kKindInteger || kind == kKindSeed) {
        number = std::to_string(intOf(additive ? kParamIntegerOffset : kParamIntegerFactor));
    } else if (additive) {
        number = std::to_string(intOf(kParamTimeOffset));
    } else {
        // Only a multiplied time gets here. The proposed value is read as a float just for the
        // real factor itself; for any other parameter its integer member is the valid one.
        number = WireNumberText(id == kParamRealFactor ? value.f : m_pblock->GetFloat(kParamRealFactor, 0));
    }
    const std::string expression = name + (additive ? "+(" : "*(") + number + ")";
    // A set that leaves the wire as it is (a number the wire does not use)
    // is the block's business alone.
    if (expression == ModifierExpression(name.c_str())) return true;
    const int sourceValue = sourceBlock->GetInt(from, 0);
    double result = 0.0;
    std::string why;
    if (!EvaluateWire(expression, name, false, sourceValue, result, why)) {
        return true;  // fails at this value whatever it drives: the running wire's business
    }
    if (!EvaluateWire(expression, name, true, sourceValue, result, why)) {
        // why says what fails
    } else if (Control* wire = m_pblock->GetController(own)) {
        // The expression may evaluate well and still give a number that the controller now on the
        // value cannot take; this fills in why. With no controller there is nothing further to
        // test.
        ControllerCanTake(wire, result, &why);
    }
    // An empty reason is the verdict "accepted"; any text left by the two tests above becomes the
    // end of the message.
    if (why.empty()) return true;
    // The parameter's type decides which member of the value is printed: the real factor as a
    // float, the other validated parameters as integers.
    const bool real = IsFloatParamType(m_pblock->GetParamDef(id).type);
    const std::string text = ObjectNameForUser(this) + ": parameter \"" + m_pblock->GetParamDef(id).int_name +
                             "\" cannot be " + (real ? WireNumberText(value.f) : std::to_string(value.i)) +
                             ": the modifier would follow " + name + " (" + std::to_string(sourceValue) + ") as " +
                             expression + ", and " + why + "; the value stays as it was.";
    // The text contains an object name, so it is passed through "%s"; a percent sign in the name
    // would otherwise be read as a format.
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Parameter not set", "%s", text.c_str());
    return false;
}

// Wires carry no mark saying who made them, so this judges by the text and by the source. A wire
// made by hand with the same shape from the same item is treated as the modifier's own.
bool PFSubopParameter::IsModifierWire(ParamWireControl* wire, ReferenceTarget* formerSource) {
    if (!wire || !m_pblock) return false;
    // A modifier expression: the source's value name, "+(" or "*(", a
    // number and ")".
    const std::string& text = wire->Expression();
    const std::string& name = wire->SourceName();
    // The length test has to come first: compare throws when its start lies past the end of the
    // text. The 3 counts the operator, the opening and the closing parenthesis; what stands
    // between them is not examined.
    if (text.size() < name.size() + 3 || text.compare(0, name.size(), name) != 0 || text.back() != ')' ||
        (text.compare(name.size(), 2, "+(") != 0 && text.compare(name.size(), 2, "*(") != 0))
        return false;
    // ... of a value of the item the socket reads (or read until now).
    Control* source = wire->Source();
    // The source matches when it is the controller on any parameter of one of these items' blocks.
    // formerSource covers the moment just after the socket changed, when the old wire still reads
    // the previous item.
    for (ReferenceTarget* item : {GetInputNode(0), InstanceInputNode(0), formerSource}) {
        IParamBlock2* block = item ? item->GetParamBlockByID(0) : nullptr;
        for (int k = 0; block && source && k < block->NumParams(); ++k)
            if (block->GetController(block->IndextoID(k)) == source) return true;
    }
    return false;
}

// Brings the wires in line with the current kind, mode and source: one modifier wire on the
// current kind's value, none on the others. It starts from the block and the sockets each time, so
// repeated calls are harmless, and outside modifier mode it just removes what is left.
void PFSubopParameter::UpdateModifierWire(ReferenceTarget* formerSource) {
    if (!m_pblock) return;
    // The wire lives in the parameter block, which instances share: it stays
    // while any of them still wires the socket.
    ReferenceTarget* source = GetInputNode(0);
    if (!source) source = InstanceInputNode(0);
    IParamBlock2* sourceBlock = source ? source->GetParamBlockByID(0) : nullptr;
    ICVNDataExposure* exposure = GetDataExposureInterface(source);
    int kind = m_pblock->GetInt(kParamType, 0);
    bool modifier = ModifierMode() && sourceBlock && exposure;
    IParamWireMgr* wires = GetParamWireMgr();
    if (!wires) return;

    ParamID own = ParameterValueParam(kind);
    // The source's own value: the parameter its kind uses, not the one of
    // this item's kind (a Float source of a World Unit modifier drives
    // through its Float_Value).
    ParamID from = -1;
    if (modifier) {
        BlockID block = 0;
        if (!exposure->GetExposedParam(0, block, from) || from < 0) from = own;
        // A wire joins two controllers, so a value without one gets a default float controller
        // first. If the block refuses it, the new controller belongs to nobody and is released at
        // once.
        for (IParamBlock2* block2 : {m_pblock, sourceBlock}) {
            ParamID id = block2 == m_pblock ? own : from;
            // An integer a controller cannot hold refuses the controller (with words).
            if (Control* made = block2->GetController(id) ? nullptr : NewDefaultFloatController();
                made && !block2->SetController(id, 0, made, TRUE))
                made->MaybeAutoDelete();
        }
        // Leaving here keeps the existing wires as they are. SetInputNode notices that the value
        // has no wire and puts the old source back.
        if (!m_pblock->GetController(own) || !sourceBlock->GetController(from)) return;
    }
    // Animation Sync is absent because it cannot be a modifier, so a wire on the sync type is left
    // alone here.
    static const int kKinds[] = {kKindInteger, kKindFloat, kKindTime, kKindWorld, kKindPercent, kKindAngle, kKindSeed};
    for (int k : kKinds) {
        ParamID id = ParameterValueParam(k);
        auto* wire = dynamic_cast<ParamWireControl*>(m_pblock->GetController(id));
        // After a change from Float to Integer with the modifier on, the pass at Integer makes the
        // new wire and the pass at Float removes the old one.
        if (k == kind && modifier) {
            std::string expression = ModifierExpression(sourceBlock->GetParamDef(from).int_name.c_str());
            // A wire made elsewhere on the value the modifier takes over is cut, and told.
            if (wire && !IsModifierWire(wire, formerSource)) CutWire(wire);
            // Called even when the wire already exists, since this is how a changed offset, factor
            // or operator reaches its expression.
            wires->Connect(sourceBlock, sourceBlock->ParamIDToAnimNum(from), m_pblock, m_pblock->ParamIDToAnimNum(id),
                           expression.c_str());
        } else if (wire && IsModifierWire(wire, formerSource)) {
            // Only the modifier's own wires are removed. Others on values that are no longer shown
            // are left for FollowShownValue.
            wires->Disconnect(wire);
        }
    }
}

// Reads the block without a check; NotifyRefChanged calls it after testing the block.
void PFSubopParameter::FollowShownValue() {
    // The value of the kind is the one field the rollout shows for it; a
    // wire on any other kind's value moves there, or is cut.
    const ParamID shown = ParameterValueParam(m_pblock->GetInt(kParamType, 0));
    // Pairs each value parameter not in use with the one now shown. For Float that is seven pairs,
    // all pointing to Float_Value.
    std::vector<HiddenField> hidden;
    for (int k = kKindInteger; k <= kKindSeed; ++k)
        if (const ParamID id = ParameterValueParam(k); id != shown) hidden.push_back({id, shown});
    // The predicate lets FollowShownFields tell the modifier's wires, which UpdateModifierWire
    // looks after, from all others.
    FollowShownFields(m_pblock, hidden, [this](ParamWireControl* w) { return IsModifierWire(w); });
}

// ---- box text ----

bool PFSubopParameter::GetDynamicName(CStr& name, bool& timeDependent) {
    // Builds the text in the item's box. In modifier mode it shows the operation with E for the
    // incoming value, such as "E+5" or "2*E"; otherwise the kind's label and its value at the
    // current time. Without a block it answers false.
    timeDependent = false;
    if (!m_pblock) return false;
    TimeValue now = CurrentTime();
    int kind = m_pblock->GetInt(kParamType, now);
    std::string text;
    if (ModifierMode()) {
        // The seed is excluded because it always adds, whatever modifier type is stored.
        if (m_pblock->GetInt(kParamModifierType, now) == 1 && kind != kKindSeed) {
            text = (kind == kKindInteger ? std::to_string(m_pblock->GetInt(kParamIntegerFactor, now))
                                         : RealText(m_pblock->GetFloat(kParamRealFactor, now))) +
                   "*E";
        } else {
            ParamID offset = OffsetParam(kind);
            bool integer = kind == kKindInteger || kind == kKindSeed || kind == kKindTime;
            // The float copy of an integer offset serves just for the sign. The digits below are
            // printed from the integer, as a float cannot hold every whole number in the allowed
            // range: 16777217 would turn into 16777216.
            float value = integer ? float(m_pblock->GetInt(offset, now)) : m_pblock->GetFloat(offset, now);
            text = std::string("E") + (value < 0.0f ? "-" : "+");
            float magnitude = std::fabs(value);
            switch (kind) {
                case kKindInteger:
                case kKindSeed:
                    // The sign is already in the text, so the size follows without one: -3 reads
                    // "E-3".
                    text += std::to_string(std::abs(m_pblock->GetInt(offset, now)));
                    break;
                case kKindTime:
                    text += TimeText(std::abs(m_pblock->GetInt(offset, now)));
                    break;
                case kKindWorld:
                    text += WorldText(magnitude);
                    break;
                case kKindPercent:
                    // Percents are stored as fractions, so 0.25 is shown as 25.
                    text += RealText(magnitude * 100.0f) + "%";
                    break;
                case kKindAngle:
                    text += RealText(magnitude * kDegreesPerRadian);
                    break;
                default:
                    text += RealText(magnitude);
                    break;
            }
        }
        name = text.c_str();
        return true;
    }
    // Indexed by the kind's number, 0 for Integer to 7 for the seed, so the order must follow the
    // stored values and not the order of the combo.
    static const int kLabels[] = {IDS_L_INTEGER, IDS_L_FLOAT, IDS_L_TIME, IDS_L_WORLD,
                                  IDS_L_PERCENT, IDS_L_ANGLE, IDS_L_SYNC, IDS_L_SEED};
    ParamID id = ParameterValueParam(kind);
    // Also protects the lookup below: a kind outside the known ones gives -1 and ends here before
    // it could index kLabels.
    if (id < 0) return true;
    const char* label = GetString(kLabels[kind]);
    text = std::string(label ? label : "") + ": ";
    switch (kind) {
        case kKindInteger:
        case kKindSeed:
            text += std::to_string(m_pblock->GetInt(id, now));
            break;
        case kKindFloat:
            text += RealText(m_pblock->GetFloat(id, now));
            break;
        case kKindTime:
            text += TimeText(m_pblock->GetInt(id, now));
            break;
        case kKindWorld:
            text += WorldText(m_pblock->GetFloat(id, now));
            break;
        case kKindPercent:
            text += RealText(m_pblock->GetFloat(id, now) * 100.0f) + "%";
            break;
        case kKindAngle:
            text += RealText(m_pblock->GetFloat(id, now) * kDegreesPerRadian);
            break;
        case kKindSync: {
            const char* sync = GetSyncTypeChoiceName(m_pblock, m_pblock->GetInt(id, 0));
            text += sync ? sync : "";
            break;
        }
        default:
            break;
    }
    if (kind != kKindSync && IsAnimatedController(m_pblock->GetController(id))) {
        // Tells the caller that the text depends on the current time and has to be rebuilt when
        // that moves; the mark shows the same to the user.
        timeDependent = true;
        text += kAnimatedMark;
    }
    name = text.c_str();
    return true;
}

// ---- parameter changes ----

RefResult PFSubopParameter::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message) {
    // Sent along with the messages below so that dependents can tell which item they come from.
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        // True while changes are being recorded for undo. Wires are edited only then, so that the
        // edits join the same undo step as the parameter change; during undo or redo itself
        // nothing is rewired on top of what is being restored.
        bool holding = theHold.Holding();
        switch (id) {
            case kParamType: {
                // Lives to the end of the case, so its words cover every wire cut by the calls
                // below. That is also why the case has braces.
                WireCutScope words(ParamWords(m_pblock, id) + " changed and");
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                // Comes before the wire update: a source that no longer matches the new kind
                // should be off the socket before the wire is built from it.
                if (holding && m_pblock->GetInt(kParamUseAsModifier, 0)) VerifyInputIntegrity(true);
                // A new kind drives another value parameter: the modifier's
                // wire of the old kind must not stay behind, and no other
                // wire stays on a value the rollout no longer shows.
                if (holding) {
                    UpdateModifierWire();
                    FollowShownValue();
                }
                RefreshUI(kRolloutCommandLayout);
                break;
            }
            case kParamUseAsModifier:
                if (holding) {
                    WireCutScope words(ParamWords(m_pblock, id) + " changed and");
                    // Switching the modifier off turns the input type to Undef, so the connection
                    // is checked again before the wire is brought in line.
                    VerifyInputIntegrity(true);
                    UpdateModifierWire();
                }
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                RefreshUI(kRolloutCommandLayout);
                break;
            case kParamModifierType:
                // Changing between offset and factor alters the wire's expression but not the
                // socket's type, so the input needs no new check.
                if (holding) UpdateModifierWire();
                RefreshUI(kRolloutCommandLayout);
                break;
            default:
                // Relies on the IDs of all offsets and factors lying between these two. A new
                // number for the expression needs an ID in this range, or editing it would not
                // reach the wire.
                if (id >= kParamAngleOffset && id <= kParamIntegerFactor && holding) UpdateModifierWire();
                break;
        }
        // Sent for every parameter of the block, since the box text may show any of the values.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        UpdatePViewUI(id);
    } else {
        bool handled = false;
        // Messages other than a change of the own block, such as those of the rollout's buttons,
        // are offered here first; what is not handled goes on to the base class.
        RefResult result = HandleValueRolloutMessages(*this, partID, message, handled);
        if (handled) return result;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
