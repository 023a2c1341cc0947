// The Vector sub-operator: parameters, sockets, controller sharing, the
// evaluation over whole channels, exposure, box text and the switch of
// coordinate systems.
//
// The evaluation picks once per call between one global vector and a
// per-particle loop (sampled components, length variation, divergence), then
// fills the channel's span in one pass. Draws come from the container's own
// generator in particle index order, only for particles the filter passes.
#include "suboperators/values/PFSubopVector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamWire.h"
#include "host/params/WiredWords.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopVector";

// The ids count up from 6140 to 6160. The parameter names occupy 6170 to 6205, so nine ids, 6161
// to 6169, remain for new entries before the two ranges collide.
enum VectorStringID : int {
    IDS_VECTOR_DEFAULT_NAME = 6140,
    IDS_TYPE_CARTESIAN,
    IDS_TYPE_CYLINDRICAL,
    IDS_TYPE_EULER,
    IDS_TYPE_FLOAT_TRIPLET,
    IDS_TYPE_PERCENT_TRIPLET,
    IDS_TYPE_SPHERICAL,
    IDS_TYPE_ROLL_PITCH_YAW,
    IDS_X,
    IDS_Y,
    IDS_Z,
    IDS_RADIUS,
    IDS_BEARING,
    IDS_LATITUDE,
    IDS_AXIAL_RADIUS,
    IDS_ROLL,
    IDS_PITCH,
    IDS_YAW,
    IDS_OFFSET_MAX,
    IDS_LENGTH,
    IDS_DIVERGENCE,
};
// The display names of the parameters lie at IDS_P_TYPE + id.
constexpr int IDS_P_TYPE = 6170;

// The position in this array is the parameter's id, because entry i is registered as string 6170 +
// i and AddParam asks for IDS_P_TYPE + id. Bearing, for instance, has id 5 and gets string 6175.
// Moving or inserting a name would mislabel the parameters after it.
const char* const kParamDisplayNames[36] = {"Type",
                                            "Angle X",
                                            "Angle Y",
                                            "Angle Z",
                                            "Axial Radius",
                                            "Bearing",
                                            "Coord X",
                                            "Coord Y",
                                            "Coord Z",
                                            "Float X",
                                            "Float Y",
                                            "Float Z",
                                            "Latitude",
                                            "Percent X",
                                            "Percent Y",
                                            "Percent Z",
                                            "Radius",
                                            "Use Length Variation",
                                            "Use Divergence",
                                            "Angle Variation",
                                            "Float Variation",
                                            "Length Variation",
                                            "Percent Variation",
                                            "Divergence",
                                            "Use As Speed Value",
                                            "Units Per Type",
                                            "Sync Type",
                                            "Random Seed",
                                            "Use E1",
                                            "Use E2",
                                            "Use E3",
                                            "Use E4",
                                            "Use E5",
                                            "Use E6",
                                            "Use E7",
                                            "Use As Acceleration"};

const ResourceEntry kVectorStrings[] = {
    StringResource(IDS_VECTOR_DEFAULT_NAME, "Vector "),
    StringResource(IDS_TYPE_CARTESIAN, "Cartesian Coordinates"),
    StringResource(IDS_TYPE_CYLINDRICAL, "Cylindrical Polar Coords"),
    StringResource(IDS_TYPE_EULER, "Euler Angles"),
    StringResource(IDS_TYPE_FLOAT_TRIPLET, "Float Triplet"),
    StringResource(IDS_TYPE_PERCENT_TRIPLET, "Percent Triplet"),
    StringResource(IDS_TYPE_SPHERICAL, "Spherical Polar Coords"),
    StringResource(IDS_TYPE_ROLL_PITCH_YAW, "Roll, Pitch, and Yaw"),
    StringResource(IDS_X, "X"),
    StringResource(IDS_Y, "Y"),
    StringResource(IDS_Z, "Z"),
    StringResource(IDS_RADIUS, "Radius"),
    StringResource(IDS_BEARING, "Bearing"),
    StringResource(IDS_LATITUDE, "Latitude"),
    StringResource(IDS_AXIAL_RADIUS, "Axial Radius"),
    StringResource(IDS_ROLL, "Roll"),
    StringResource(IDS_PITCH, "Pitch"),
    StringResource(IDS_YAW, "Yaw"),
    StringResource(IDS_OFFSET_MAX, "Offset Max"),
    StringResource(IDS_LENGTH, "Length"),
    StringResource(IDS_DIVERGENCE, "Divergence"),
};
const ModuleResources g_vectorStrings(kVectorStrings, std::size(kVectorStrings));

// The parameters' display names live under IDS_P_TYPE + id.
struct ParamNameTable {
    // Runs during static initialisation and fills one resource entry per parameter id, 0 to 35.
    // The bound 36 must agree with both arrays and with the count given to g_vectorParamNames.
    ParamNameTable() {
        for (int i = 0; i < 36; ++i) entries[i] = StringResource(IDS_P_TYPE + i, kParamDisplayNames[i]);
    }
    ResourceEntry entries[36];
};
// Must stay above g_vectorParamNames: objects of one translation unit are initialised in the order
// of their definition, and the resource object below is handed these entries.
const ParamNameTable g_paramNameTable;
const ModuleResources g_vectorParamNames(g_paramNameTable.entries, 36);

const SubopClassInfo kVectorInfo{kPFSubopVectorClassID, "Vector", 251, 253, 252, 799};

// A function-local static is built at its first use, so the parameter block description and the
// static g_vectorBlocks can ask for the descriptor during start-up without depending on the order
// of initialisation.
PFSubopClassDescFor<PFSubopVector>& VectorDesc() {
    static PFSubopClassDescFor<PFSubopVector> desc(kVectorInfo);
    return desc;
}

// ---- rollout ----

// An edit field with its spinner.
struct Field {
    // Both are dialog control ids. They must match the edit and spinner ids that VectorParamsDesc
    // gives for the same parameter, or the rollout would show and enable other controls than those
    // bound to the value.
    int edit, spinner;
};
// The component fields by row (first, second, third component); each lies
// where the other fields of its row lie, and the update shows those of the
// current type.
constexpr Field kFloatFields[3] = {{1385, 1386}, {1387, 1388}, {1393, 1394}};
// The third pair, 1160 and 1161, also serves the cylindrical type, whose third component is Coord
// Z as well.
constexpr Field kCoordFields[3] = {{1156, 1157}, {1158, 1159}, {1160, 1161}};
constexpr Field kPercentFields[3] = {{1147, 1148}, {1162, 1163}, {1164, 1165}};
constexpr Field kAngleFields[3] = {{1166, 1167}, {1168, 1169}, {1170, 1171}};
// The two ids of a field need not be neighbours (1145 goes with 1149), so they are written out as
// pairs instead of being derived from each other.
constexpr Field kRadiusField = {1145, 1149}, kAxialRadiusField = {1150, 1151};
constexpr Field kBearingField = {1152, 1153}, kLatitudeField = {1154, 1155};
constexpr Field kLengthVariationField = {1389, 1146}, kFloatVariationField = {1390, 1172};
constexpr Field kPercentVariationField = {1391, 1173}, kAngleVariationField = {1392, 1174};
constexpr Field kDivergenceField = {1059, 1060};
// One label per component row. VectorRolloutUpdate rewrites their text whenever it runs, since the
// same row means X, Radius, Axial Radius or Roll depending on the type.
constexpr int kComponentLabels[3] = {1111, 1114, 1117};
// The E buttons of sockets 0 to 6.
constexpr int kSocketButtons[7] = {1501, 1502, 1506, 1500, 1503, 1504, 1505};
constexpr int kSwitchButton = 1395;
// The columns of the value rows: labels and check boxes up to the fields,
// the fields with their spinners, the E buttons.
constexpr short kFieldX = 55, kFieldWidth = 30, kButtonX = 93;

// Dialog 364 (positions in dialog units; the layout is ours).
const DialogTemplate& VectorRolloutTemplate() {
    // Built once on the first call. The static storage matters, because kVectorDialogs keeps the
    // address of this template for as long as the module is loaded.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(203);
        // Places an edit field and a spinner 7 units wide directly to its right. With x = 55 and a
        // width of 30, the spinner covers 85 to 92, which leaves the E button its column at 93.
        auto field = [&t](Field f, short x, short y, short width) {
            t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, f.edit, WS_TABSTOP, "", x, y, width, 10));
            t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, f.spinner, 0, "", short(x + width), y, 7, 10));
        };
        // This assignment replaces the whole item list, so it has to come before the push_back
        // calls and the uses of the field helper.
        t.items = {
            RolloutControl(CUSTBUTTONWINDOWCLASS, kSwitchButton, 0, "Switch Coordinate System", 4, 2, 100, 12),
            RolloutControl(WC_COMBOBOX, 1381, CBS_DROPDOWNLIST | WS_TABSTOP, "", 4, 17, 100, 90),
        };
        static const char* const kStartLabels[3] = {"X:", "Y:", "Z:"};
        for (int r = 0; r < 3; ++r) {
            // The rows lie at y = 32, 45 and 58. The single fields placed after the loop repeat
            // these three numbers, so a change of the row pitch has to be made there too.
            const short y = short(32 + 13 * r);
            t.items.push_back(RolloutControl(WC_STATIC, kComponentLabels[r], SS_RIGHT, kStartLabels[r], 2, short(y + 1),
                                             kFieldX - 4, 8));
            // Four fields are stacked on the same spot in each row. This works because ShowField
            // later leaves visible at most the one that belongs to the current type.
            for (const Field* fields : {kFloatFields, kCoordFields, kPercentFields, kAngleFields})
                field(fields[r], kFieldX, y, kFieldWidth);
            t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kSocketButtons[r], 0,
                                             r == 0   ? "E1"
                                             : r == 1 ? "E2"
                                                      : "E3",
                                             kButtonX, y, 13, 10));
        }
        // Radius and Axial Radius share the first row, Bearing takes the second and Latitude the
        // third. That is the place each has in VectorComponentParams, and so also the socket
        // button it stands beside.
        field(kRadiusField, kFieldX, 32, kFieldWidth);
        field(kAxialRadiusField, kFieldX, 32, kFieldWidth);
        field(kBearingField, kFieldX, 45, kFieldWidth);
        field(kLatitudeField, kFieldX, 58, kFieldWidth);

        t.items.push_back(RolloutControl(WC_BUTTON, 1246, BS_GROUPBOX, "Variation:", 2, 72, 104, 42));
        // The check boxes' column holds "Offset Max:" and "Divergence:".
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1380, BS_AUTOCHECKBOX | WS_TABSTOP, "Length:", 6, 83, kFieldX - 6, 10));
        // The four variation fields lie on top of each other at y = 83. VectorRolloutUpdate shows
        // the one whose unit suits the type: world length, plain number, percent or angle.
        for (Field f : {kLengthVariationField, kFloatVariationField, kPercentVariationField, kAngleVariationField})
            field(f, kFieldX, 83, kFieldWidth);
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kSocketButtons[3], 0, "E4", kButtonX, 83, 12, 10));
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1348, BS_AUTOCHECKBOX | WS_TABSTOP, "Divergence:", 6, 98, kFieldX - 6, 10));
        field(kDivergenceField, kFieldX, 98, kFieldWidth);
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kSocketButtons[4], 0, "E5", kButtonX, 98, 12, 10));

        t.items.push_back(RolloutControl(WC_BUTTON, 1396, BS_AUTOCHECKBOX | WS_TABSTOP, "Use As Acceleration Value", 4,
                                         117, 100, 10));
        t.items.push_back(
            RolloutControl(WC_BUTTON, 1384, BS_AUTOCHECKBOX | WS_TABSTOP, "Use As Speed Value", 4, 129, 100, 10));
        t.items.push_back(RolloutControl(WC_STATIC, 1137, SS_RIGHT, "Units Per:", 2, 143, 40, 8));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1138, CBS_DROPDOWNLIST | WS_TABSTOP, "", 44, 141, 60, 60));

        t.items.push_back(RolloutControl(WC_BUTTON, 1245, BS_GROUPBOX, "Parameters Animation Sync:", 2, 155, 104, 24));
        t.items.push_back(RolloutControl(WC_COMBOBOX, 1210, CBS_DROPDOWNLIST | WS_TABSTOP, "", 6, 165, 80, 60));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kSocketButtons[5], 0, "E6", 90, 165, 14, 10));

        t.items.push_back(RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 180, 104, 22));
        t.items.push_back(RolloutControl(WC_STATIC, 1039, SS_RIGHT, "Seed:", 4, 190, 20, 8));
        t.items.push_back(RolloutControl(CUSTEDITWINDOWCLASS, 1040, WS_TABSTOP, "", 26, 189, 34, 10));
        t.items.push_back(RolloutControl(SPINNERWINDOWCLASS, 1041, 0, "", 60, 189, 7, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 70, 189, 18, 10));
        t.items.push_back(RolloutControl(CUSTBUTTONWINDOWCLASS, kSocketButtons[6], 0, "E7", 90, 189, 14, 10));
        return t;
    }();
    return tmpl;
}

// The id 364 is the one VectorParamsDesc names as the dialog of its rollout; the two must stay
// equal.
const ResourceEntry kVectorDialogs[] = {{RT_DIALOG, 364, &VectorRolloutTemplate(), 1}};
const ModuleResources g_vectorDialogs(kVectorDialogs, std::size(kVectorDialogs));

// A hidden field is disabled too, whatever `enabled` says. Callers can therefore pass the state of
// the socket alone, without combining it with the type test.
void ShowField(HWND dialog, Field f, bool shown, bool enabled) {
    for (int id : {f.edit, f.spinner}) ShowControl(dialog, id, shown), EnableControl(dialog, id, shown && enabled);
}

// Shows, hides, enables and labels the rollout's controls for the current
// parameters (command 100).
void VectorRolloutUpdate(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    // The type and the check boxes are not declared animatable, so reading them at time 0 gives
    // their value for any time.
    const int type = block->GetInt(kVectorType, 0);
    bool useE[7];
    // Relies on the seven Use E parameters having consecutive ids from kVectorUseE1 on; useE[k]
    // belongs to socket k.
    for (int k = 0; k < 7; ++k) useE[k] = block->GetInt(ParamID(kVectorUseE1 + k), 0) != 0;
    const bool lengthTyped = IsLengthTyped(type);
    const bool angles = type == kVectorEulerAngles || type == kVectorRollPitchYaw;

    // The switch re-expresses the components, so it needs all three free.
    EnableControl(dialog, kSwitchButton, (lengthTyped || angles) && !useE[0] && !useE[1] && !useE[2]);
    // Float and percent triplets keep the button disabled, as SwitchCoordinateSystem has no
    // counterpart for them to switch to.
    SetControlText(dialog, kSwitchButton, angles ? "Switch Orientation System" : "Switch Coordinate System");

    // The rows are indexed by the stored type value, not by the position in the type list: 0
    // float, 1 Cartesian, 2 spherical, 3 cylindrical, 4 percent, 5 Euler, 6 roll/pitch/yaw.
    static const char* const kLabels[7][3] = {{"X:", "Y:", "Z:"},
                                              {"X/Abscissa:", "Y/Ordinate:", "Z/Altitude:"},
                                              {"Radius:", "Bearing:", "Latitude:"},
                                              {"Axial Radius:", "Bearing:", "Z/Altitude:"},
                                              {"X:", "Y:", "Z:"},
                                              {"X:", "Y:", "Z:"},
                                              {"Roll:", "Pitch:", "Yaw:"}};
    // A type outside the table leaves the labels as they were instead of reading past the array.
    if (type >= 0 && type < 7)
        for (int r = 0; r < 3; ++r) SetControlText(dialog, kComponentLabels[r], kLabels[type][r]);

    // Each field is shown for the types that use it, its spinner free while
    // the socket of its row does not drive it.
    for (int r = 0; r < 3; ++r) {
        const bool free = !useE[r];
        ShowField(dialog, kFloatFields[r], type == kVectorFloatTriplet, free);
        // Coord X and Coord Y belong to Cartesian alone, while Coord Z (r == 2) stays visible for
        // cylindrical, where it is the altitude.
        ShowField(dialog, kCoordFields[r], type == kVectorCartesian || (r == 2 && type == kVectorCylindrical), free);
        ShowField(dialog, kPercentFields[r], type == kVectorPercentTriplet, free);
        ShowField(dialog, kAngleFields[r], angles, free);
    }
    // These fields have one fixed row each, so each is tied to the socket of that row: radius to
    // E1, bearing to E2, latitude to E3.
    ShowField(dialog, kRadiusField, type == kVectorSpherical, !useE[0]);
    ShowField(dialog, kAxialRadiusField, type == kVectorCylindrical, !useE[0]);
    ShowField(dialog, kBearingField, type == kVectorSpherical || type == kVectorCylindrical, !useE[1]);
    ShowField(dialog, kLatitudeField, type == kVectorSpherical, !useE[2]);

    const bool lengthVariation = block->GetInt(kVectorUseLengthVariation, 0) != 0;
    // For length types the variation changes the vector's coordinates by a world distance; for the
    // others it is the largest offset of a component, hence the other caption.
    SetControlText(dialog, 1380, lengthTyped ? "Length:" : "Offset Max:");
    // The value can be edited when the variation is switched on and socket E4 does not supply it.
    const bool variationFree = lengthVariation && !useE[3];
    ShowField(dialog, kLengthVariationField, lengthTyped, variationFree);
    ShowField(dialog, kFloatVariationField, type == kVectorFloatTriplet, variationFree);
    ShowField(dialog, kPercentVariationField, type == kVectorPercentTriplet, variationFree);
    ShowField(dialog, kAngleVariationField, angles, variationFree);
    // The button depends on the check box but not on useE[3]. If it were greyed together with the
    // field, a socket once switched on could not be switched off here again.
    EnableControl(dialog, kSocketButtons[3], lengthVariation);

    // The Divergence check box may stay ticked while a type without a length is chosen. The tick
    // then has no effect, and the field is greyed but not hidden.
    const bool divergence = lengthTyped && block->GetInt(kVectorUseDivergence, 0);
    EnableControl(dialog, 1348, lengthTyped);
    for (int id : {kDivergenceField.edit, kDivergenceField.spinner}) EnableControl(dialog, id, divergence && !useE[4]);
    EnableControl(dialog, kSocketButtons[4], divergence);

    EnableControl(dialog, 1384, lengthTyped);
    EnableControl(dialog, 1396, lengthTyped);
    // The time unit matters when a length is read as speed or acceleration; in the other cases
    // CalculateData applies no factor and the unit controls are greyed.
    const bool perTime =
        lengthTyped && (block->GetInt(kVectorUseAsSpeed, 0) || block->GetInt(kVectorUseAsAcceleration, 0));
    EnableControl(dialog, 1137, perTime);
    EnableControl(dialog, 1138, perTime);

    EnableControl(dialog, 1210, !useE[5]);

    // The seed has an effect when random numbers are drawn, that is for length variation or an
    // applicable divergence. E7 stays reachable in that case, while the number, its spinner and
    // the New button also need the socket to be off.
    const bool random = lengthVariation || divergence;
    for (int id : {1038, 1039, kSocketButtons[6]}) EnableControl(dialog, id, random);
    for (int id : {1040, 1041, 1042}) EnableControl(dialog, id, random && !useE[6]);
}

// The object is static because its address is stored in the parameter block description. The first
// list gives each E button the data type its socket accepts, and the second turns button presses
// into messages: kSwitchButton arrives in NotifyRefChanged as kMsgSubOperatorRolloutBase + 2.
ParamMap2UserDlgProc* VectorDlgProc() {
    static SubopRolloutProc proc(
        VectorRolloutUpdate,
        // E1 to E5 take real Parameters, E6 a sync type, E7 a seed.
        {{kSocketButtons[0], CVNRawDataType::EqualReal},
         {kSocketButtons[1], CVNRawDataType::EqualReal},
         {kSocketButtons[2], CVNRawDataType::EqualReal},
         {kSocketButtons[3], CVNRawDataType::EqualReal},
         {kSocketButtons[4], CVNRawDataType::EqualReal},
         {kSocketButtons[5], CVNRawDataType::EqualSync},
         {kSocketButtons[6], CVNRawDataType::EqualSeed}},
        {{1042, kMsgSubOperatorRolloutBase + 1}, {kSwitchButton, kMsgSubOperatorRolloutBase + 2}});
    return &proc;
}

const float kLimit = 1e9f;
constexpr float kPi = std::numbers::pi_v<float>;

ParamBlockDesc2& VectorParamsDesc() {
    // Owned here, so that unloading the module (a refused load included) frees it.
    static const std::unique_ptr<ParamBlockDesc2> desc = [] {
        // The list shows the types by name, and p_vals gives each item its stored value in the
        // same order: Cartesian 1, Cylindrical 3, Euler 5, Float Triplet 0, Percent Triplet 4,
        // Spherical 2, Roll/Pitch/Yaw 6. The default of 1 is therefore Cartesian. Reordering the
        // names without the values would change what a choice means.
        auto* d = new ParamBlockDesc2(
            0, "Parameters", IDS_PARAMETERS, &VectorDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
            364, IDS_PARAMETERS, 0, VectorDlgProc(),                                          //
            kVectorType, "Type", TYPE_INT, 0, IDS_P_TYPE, p_default, 1,                       //
            p_ui, TYPE_INTCOMBOBOX, 1381, 7, IDS_TYPE_CARTESIAN, IDS_TYPE_CYLINDRICAL, IDS_TYPE_EULER,
            IDS_TYPE_FLOAT_TRIPLET, IDS_TYPE_PERCENT_TRIPLET, IDS_TYPE_SPHERICAL, IDS_TYPE_ROLL_PITCH_YAW,  //
            p_vals, 1, 3, 5, 0, 4, 2, 6, p_end,                                                             //
            p_end);
        // One row per animatable number, so that the loop below can declare them with a single
        // AddParam call instead of one long argument list each.
        struct Number {
            ParamID id;
            const char* name;
            int type;
            float value, low, high;
            int edit, spinner, editType;
            float scale;
        };
        // Angles are stored in radians; this factor lets their limits be written in degrees.
        // Latitude thus runs from about -1.5708 to 1.5708, and Divergence from 0 to about 3.1416.
        const float deg = 1.0f / kDegreesPerRadian;
        // Radii and variations start at 0, because their sign would only duplicate what the
        // direction or the random draw already expresses. Coordinates, floats, percentages and
        // free angles may be negative. With the defaults, a new Cartesian vector is (1, 0, 0).
        const Number numbers[] = {
            {kVectorAngleX, "Angle_X", TYPE_ANGLE, 0.0f, -kLimit, kLimit, 1166, 1167, EDITTYPE_FLOAT, 1.0f},
            {kVectorAngleY, "Angle_Y", TYPE_ANGLE, 0.0f, -kLimit, kLimit, 1168, 1169, EDITTYPE_FLOAT, 1.0f},
            {kVectorAngleZ, "Angle_Z", TYPE_ANGLE, 0.0f, -kLimit, kLimit, 1170, 1171, EDITTYPE_FLOAT, 1.0f},
            {kVectorAxialRadius, "Axial_Radius", TYPE_WORLD, 1.0f, 0.0f, kLimit, 1150, 1151, EDITTYPE_UNIVERSE,
             SPIN_AUTOSCALE},
            {kVectorBearing, "Bearing", TYPE_ANGLE, 0.0f, -kLimit, kLimit, 1152, 1153, EDITTYPE_FLOAT, 0.5f},
            {kVectorCoordX, "Coord_X", TYPE_WORLD, 1.0f, -kLimit, kLimit, 1156, 1157, EDITTYPE_UNIVERSE,
             SPIN_AUTOSCALE},
            {kVectorCoordY, "Coord_Y", TYPE_WORLD, 0.0f, -kLimit, kLimit, 1158, 1159, EDITTYPE_UNIVERSE,
             SPIN_AUTOSCALE},
            {kVectorCoordZ, "Coord_Z", TYPE_WORLD, 0.0f, -kLimit, kLimit, 1160, 1161, EDITTYPE_UNIVERSE,
             SPIN_AUTOSCALE},
            {kVectorFloatX, "Float_X", TYPE_FLOAT, 1.0f, -kLimit, kLimit, 1385, 1386, EDITTYPE_FLOAT, SPIN_AUTOSCALE},
            {kVectorFloatY, "Float_Y", TYPE_FLOAT, 1.0f, -kLimit, kLimit, 1387, 1388, EDITTYPE_FLOAT, SPIN_AUTOSCALE},
            {kVectorFloatZ, "Float_Z", TYPE_FLOAT, 1.0f, -kLimit, kLimit, 1393, 1394, EDITTYPE_FLOAT, SPIN_AUTOSCALE},
            {kVectorLatitude, "Latitude", TYPE_ANGLE, 0.0f, -90.0f * deg, 90.0f * deg, 1154, 1155, EDITTYPE_FLOAT,
             0.5f},
            {kVectorPercentX, "Percent_X", TYPE_PCNT_FRAC, 1.0f, -kLimit, kLimit, 1147, 1148, EDITTYPE_FLOAT, 1.0f},
            {kVectorPercentY, "Percent_Y", TYPE_PCNT_FRAC, 1.0f, -kLimit, kLimit, 1162, 1163, EDITTYPE_FLOAT, 1.0f},
            {kVectorPercentZ, "Percent_Z", TYPE_PCNT_FRAC, 1.0f, -kLimit, kLimit, 1164, 1165, EDITTYPE_FLOAT, 1.0f},
            {kVectorRadius, "Radius", TYPE_WORLD, 1.0f, 0.0f, kLimit, 1145, 1149, EDITTYPE_UNIVERSE, SPIN_AUTOSCALE},
            {kVectorAngleVariation, "Angle_Variation", TYPE_ANGLE, 0.0f, 0.0f, kLimit, 1392, 1174, EDITTYPE_POS_FLOAT,
             1.0f},
            {kVectorFloatVariation, "Float_Variation", TYPE_FLOAT, 0.0f, 0.0f, kLimit, 1390, 1172, EDITTYPE_POS_FLOAT,
             SPIN_AUTOSCALE},
            {kVectorLengthVariation, "Length_Variation", TYPE_WORLD, 1.0f, 0.0f, kLimit, 1389, 1146,
             EDITTYPE_POS_UNIVERSE, SPIN_AUTOSCALE},
            {kVectorPercentVariation, "Percent_Variation", TYPE_PCNT_FRAC, 0.0f, 0.0f, kLimit, 1391, 1173,
             EDITTYPE_POS_FLOAT, 1.0f},
            {kVectorDivergence, "Divergence", TYPE_ANGLE, 0.0f, 0.0f, 180.0f * deg, 1059, 1060, EDITTYPE_FLOAT, 0.5f},
        };
        // The display name is found through IDS_P_TYPE + id, so a new row also needs its name at
        // that index of kParamDisplayNames.
        for (const Number& n : numbers)
            d->AddParam(n.id, n.name, n.type, P_ANIMATABLE, IDS_P_TYPE + n.id, p_default, n.value, p_range, n.low,
                        n.high, p_ui, TYPE_SPINNER, n.editType, n.edit, n.spinner, n.scale, p_end);
        d->AddParam(kVectorUseLengthVariation, "Use_Length_Variation", TYPE_BOOL, 0,
                    IDS_P_TYPE + kVectorUseLengthVariation, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1380, p_end);
        d->AddParam(kVectorUseDivergence, "Use_Divergence", TYPE_BOOL, 0, IDS_P_TYPE + kVectorUseDivergence, p_default,
                    0, p_ui, TYPE_SINGLECHECKBOX, 1348, p_end);
        d->AddParam(kVectorUseAsSpeed, "Use_As_Speed_Value", TYPE_BOOL, 0, IDS_P_TYPE + kVectorUseAsSpeed, p_default, 0,
                    p_ui, TYPE_SINGLECHECKBOX, 1384, p_end);
        // The stored values are 1 for frame, 2 for second and 0 for tick, with second as the
        // default. CalculateData tests for 1 and 2 by number, so these values must not be
        // renumbered alone.
        d->AddParam(kVectorUnitsPerType, "Units_Per_Type", TYPE_INT, 0, IDS_P_TYPE + kVectorUnitsPerType, p_default, 2,
                    p_ui, TYPE_INTCOMBOBOX, 1138, 3, IDS_UNITS_FRAME, IDS_UNITS_SECOND, IDS_UNITS_TICK, p_vals, 1, 2, 0,
                    p_end);
        // The list order differs from the stored values: absolute time 0, event duration 3,
        // particle age 1, lifespan 2, time data input 4. The last one changes the role of socket
        // 5, which then expects times.
        d->AddParam(kVectorSyncType, "Sync_Type", TYPE_INT, P_ANIMATABLE, IDS_P_TYPE + kVectorSyncType, p_default, 0,
                    p_ui, TYPE_INTCOMBOBOX, 1210, 5, IDS_SYNC_ABSOLUTE_TIME, IDS_SYNC_EVENT_DURATION,
                    IDS_SYNC_PARTICLE_AGE, IDS_SYNC_PARTICLE_LIFESPAN, IDS_SYNC_TIME_DATA_INPUT, p_vals, 0, 3, 1, 2, 4,
                    p_end);
        d->AddParam(kVectorRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE, IDS_P_TYPE + kVectorRandomSeed, p_default,
                    78154, p_range, 1, 999999999, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end);
        static const char* const useNames[7] = {"Use_E1", "Use_E2", "Use_E3", "Use_E4", "Use_E5", "Use_E6", "Use_E7"};
        // Repeats the ids of kSocketButtons in the same order. Both lists must change together,
        // otherwise a button would toggle one parameter while the rollout enables it for another.
        static const int buttons[7] = {1501, 1502, 1506, 1500, 1503, 1504, 1505};
        // Gives the seven switches consecutive ids, on which UseE, VectorRolloutUpdate and
        // NotifyRefChanged rely when they add the socket number to kVectorUseE1.
        for (int k = 0; k < 7; ++k)
            d->AddParam(ParamID(kVectorUseE1 + k), useNames[k], TYPE_BOOL, 0, IDS_P_TYPE + kVectorUseE1 + k, p_default,
                        0, p_ui, TYPE_CHECKBUTTON, buttons[k], p_end);
        d->AddParam(kVectorUseAsAcceleration, "Use_As_Acceleration", TYPE_BOOL, 0,
                    IDS_P_TYPE + kVectorUseAsAcceleration, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1396, p_end);
        return std::unique_ptr<ParamBlockDesc2>(d);
    }();
    return *desc;
}

const SubopBlockDescs g_vectorBlocks(VectorParamsDesc, &VectorDesc(), 7);

// The E sockets' links: the Parameter sub-operator's angle (1), float (2),
// percent (4) and world (6) values drive the components of the same kind.
constexpr ControllerLink kLinks0[] = {{1, 1}, {6, 4}, {6, 6}, {2, 9}, {4, 13}, {6, 16}};
// The left number is the parameter of the connected source, the right one the parameter here that
// it drives. For socket 1, {1, 5} lets an angle drive Bearing and {6, 7} lets a world value drive
// Coord Y. Together the entries cover the second component of every type.
constexpr ControllerLink kLinks1[] = {{1, 2}, {1, 5}, {6, 7}, {2, 10}, {4, 14}};
// The third components: Angle Z, Coord Z, Float Z, Latitude and Percent Z. Coord Z appears once
// although two types use it.
constexpr ControllerLink kLinks2[] = {{1, 3}, {6, 8}, {2, 11}, {1, 12}, {4, 15}};
// The variations, one for each kind of value: angle 19, float 20, length 21 and percent 22.
constexpr ControllerLink kLinks3[] = {{1, 19}, {2, 20}, {6, 21}, {4, 22}};
constexpr ControllerLink kLinks4[] = {{2, 23}};
constexpr ControllerLink kLinks5[] = {{9, 26}};
constexpr ControllerLink kLinks6[] = {{10, 27}};
// Indexed by socket number. SetInputNode rejects numbers outside 0 to 6 before it reads this
// table.
const std::span<const ControllerLink> kSocketLinks[7] = {kLinks0, kLinks1, kLinks2, kLinks3, kLinks4, kLinks5, kLinks6};

}  // namespace

ClassDesc2* GetPFSubopVectorDesc() { return &VectorDesc(); }

// Maps a type to its three component parameters and its variation. Position k is also the number
// of the socket that drives the component, and the argument order of VectorFromComponents. For an
// unknown type it returns false and leaves the outputs untouched, so callers must test the result
// before they use them.
bool VectorComponentParams(int type, ParamID (&c)[3], ParamID& variation) {
    switch (type) {
        case kVectorFloatTriplet:
            c[0] = 9, c[1] = 10, c[2] = 11, variation = 20;
            return true;
        case kVectorCartesian:
            c[0] = 6, c[1] = 7, c[2] = 8, variation = 21;
            return true;
        case kVectorSpherical:
            c[0] = 16, c[1] = 5, c[2] = 12, variation = 21;
            return true;
        case kVectorCylindrical:
            // Cylindrical borrows Bearing (5) from spherical and Coord Z (8) from Cartesian, so
            // these values carry over unchanged when the type is switched.
            c[0] = 4, c[1] = 5, c[2] = 8, variation = 21;
            return true;
        case kVectorPercentTriplet:
            c[0] = 13, c[1] = 14, c[2] = 15, variation = 22;
            return true;
        case kVectorEulerAngles:
        case kVectorRollPitchYaw:
            c[0] = 1, c[1] = 2, c[2] = 3, variation = 19;
            return true;
        default:
            return false;
    }
}

// Turns the three components into x, y, z, with angles in radians. A spherical (2, pi/2, 0) gives
// about (0, 2, 0), and a latitude of pi/2 gives (0, 0, 2) whatever the bearing. Cylindrical passes
// its third component through as z. The remaining types already are triplets, so Euler angles come
// back as three angles, not as a direction.
Point3 VectorFromComponents(int type, float a, float b, float c) {
    switch (type) {
        case kVectorSpherical:
            return Point3(a * std::cos(b) * std::cos(c), a * std::sin(b) * std::cos(c), a * std::sin(c));
        case kVectorCylindrical:
            return Point3(a * std::cos(b), a * std::sin(b), c);
        default:
            return Point3(a, b, c);
    }
}

// ---- the object ----

PFSubopVector::PFSubopVector(BOOL loading) : PFSubopValueBase({798, 812, 797}, kVectorRandomSeed) {
    // An object made for loading gets no parameter block here, so m_pblock can be null for a
    // while. That is why the methods below test it before they read anything.
    if (loading) return;
    VectorDesc().MakeAutoParamBlocks(this);
    NewRand();
}

ClassDesc* PFSubopVector::GetClassDesc() { return &VectorDesc(); }
const char* PFSubopVector::GetDefaultName() { return GetString(IDS_VECTOR_DEFAULT_NAME); }

// Passing TRUE takes the loading path of the constructor, so the copy does not first create a
// parameter block of its own.
RefTargetHandle PFSubopVector::Clone(RemapDir& remap) { return CloneInto(new PFSubopVector(TRUE), remap); }

bool PFSubopVector::UseE(int socket) { return m_pblock && m_pblock->GetInt(ParamID(kVectorUseE1 + socket), 0); }

// The check box alone is not enough: it keeps its state when the type changes to one without a
// length, where divergence has no meaning.
bool PFSubopVector::DivergenceApplies() {
    return m_pblock && m_pblock->GetInt(kVectorUseDivergence, 0) && IsLengthTyped(m_pblock->GetInt(kVectorType, 0));
}

// ---- sockets ----

int PFSubopVector::NumInputs() {
    // The result is the highest socket in use plus one, found by testing from the top down. Unused
    // sockets below it are counted as well: with E3 alone switched on the answer is 3, and
    // GetInputType reports sockets 0 and 1 as Undef.
    if (!m_pblock) return 0;
    bool lengthVariation = m_pblock->GetInt(kVectorUseLengthVariation, 0);
    bool divergence = DivergenceApplies();
    // The seed socket counts while something is drawn at random; without variation and divergence
    // a switched-on E7 is passed over.
    if ((lengthVariation || divergence) && UseE(6)) return 7;
    if (UseE(5)) return 6;
    // Time data arrives through socket 5 too, so this sync type needs six sockets even when E6 is
    // off.
    if (m_pblock->GetInt(kVectorSyncType, 0) == kSyncTimeDataInput) return 6;
    if (divergence && UseE(4)) return 5;
    if (lengthVariation && UseE(3)) return 4;
    for (int socket = 2; socket >= 0; --socket)
        if (UseE(socket)) return socket + 1;
    return 0;
}

CVNRawDataType PFSubopVector::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    switch (i) {
        case 0:
        case 1:
        case 2:
            if (UseE(i)) return CVNRawDataType::EqualReal;
            break;
        case 3:
            // A variation that is switched off has nothing to drive, so its socket stays untyped
            // even with E4 on.
            if (UseE(3) && m_pblock->GetInt(kVectorUseLengthVariation, 0)) return CVNRawDataType::EqualReal;
            break;
        case 4:
            if (UseE(4) && m_pblock->GetInt(kVectorUseDivergence, 0)) return CVNRawDataType::EqualReal;
            break;
        case 5:
            // Socket 5 has two uses. Driving the sync type takes precedence over receiving times,
            // and SetInputNode applies the same order.
            if (UseE(5)) return CVNRawDataType::EqualSync;
            if (m_pblock->GetInt(kVectorSyncType, 0) == kSyncTimeDataInput) return CVNRawDataType::Time;
            break;
        case 6:
            // Typed only while the seed is driven: a seed socket that is not
            // in use must let its wire go like any other.
            if (UseE(6)) return CVNRawDataType::EqualSeed;
            break;
        default:
            break;
    }
    return CVNRawDataType::Undef;
}

void PFSubopVector::SetInputNode(int i, ReferenceTarget* source) {
    // Read before the base class call, which replaces the node; the old source is needed below to
    // undo what it shared.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Setting the same source again changes no sharing. The range test protects the index into
    // kSocketLinks; the base class has already handled the call by then.
    if (source == before || !m_pblock || i < 0 || i >= 7) return;
    // Socket 5 that carries the time data input shares nothing.
    if (i == 5 && !UseE(5) && m_pblock->GetInt(kVectorSyncType, 0) == kSyncTimeDataInput) return;
    ShareSocket(*this, i, source, before, kSocketLinks[i]);
}

// ---- exposure ----

namespace {

// The exposable parameters in their order.
int ExposedEntries(PFSubopVector& item, IParamBlock2* block, ExposedParam (&entries)[7]) {
    // The rows follow the stored type value and the columns the component's place. The fourth
    // column names the variation: Length for the types with a length, Offset Max for the others.
    static const int kComponentNames[7][4] = {{IDS_X, IDS_Y, IDS_Z, IDS_OFFSET_MAX},
                                              {IDS_X, IDS_Y, IDS_Z, IDS_LENGTH},
                                              {IDS_RADIUS, IDS_BEARING, IDS_LATITUDE, IDS_LENGTH},
                                              {IDS_AXIAL_RADIUS, IDS_BEARING, IDS_Z, IDS_LENGTH},
                                              {IDS_X, IDS_Y, IDS_Z, IDS_OFFSET_MAX},
                                              {IDS_X, IDS_Y, IDS_Z, IDS_OFFSET_MAX},
                                              {IDS_ROLL, IDS_PITCH, IDS_YAW, IDS_OFFSET_MAX}};
    int type = block->GetInt(kVectorType, 0);
    ParamID components[3], variation;
    // An unknown type exposes nothing, which also keeps the table above from being read out of
    // bounds.
    if (!VectorComponentParams(type, components, variation)) return 0;
    // A parameter whose socket is switched on gets its value from there, so it is left out of the
    // exposed list.
    auto use = [block](int socket) { return block->GetInt(ParamID(kVectorUseE1 + socket), 0) != 0; };
    bool lengthVariation = block->GetInt(kVectorUseLengthVariation, 0);
    bool divergence = block->GetInt(kVectorUseDivergence, 0) && IsLengthTyped(type);
    int n = 0;
    // At most seven entries can result: three components, variation, divergence, sync type and
    // seed. For a Cartesian vector with E2 and length variation on, absolute time and the other
    // sockets off, the list is X (6), Z (8), Length (21), sync type (26) and seed (27).
    for (int k = 0; k < 3; ++k)
        if (!use(k)) entries[n++] = {kComponentNames[type][k], components[k]};
    if (lengthVariation && !use(3)) entries[n++] = {kComponentNames[type][3], variation};
    if (divergence && !use(4)) entries[n++] = {IDS_DIVERGENCE, kVectorDivergence};
    // When the times come from the data input, changing the sync type from outside would alter the
    // sockets, so it is not offered then.
    if (!use(5) && block->GetInt(kVectorSyncType, 0) != kSyncTimeDataInput)
        entries[n++] = {IDS_EXPOSE_SYNC_BY_TYPE, kVectorSyncType};
    if ((lengthVariation || divergence) && !use(6)) entries[n++] = {IDS_EXPOSE_RANDOM_SEED, kVectorRandomSeed};
    (void)item;
    return n;
}

}  // namespace

int PFSubopVector::NumExposedParams() {
    if (!m_pblock) return 0;
    ExposedParam entries[7];
    return ExposedEntries(*this, m_pblock, entries);
}

const char* PFSubopVector::GetExposedParam(int i, BlockID& block, ParamID& id) {
    block = 0;
    if (!m_pblock) return nullptr;
    ExposedParam entries[7];
    // Builds the same list as NumExposedParams, so an index below that count refers to the same
    // parameter as long as no parameter changes between the two calls.
    const int n = ExposedEntries(*this, m_pblock, entries);
    return ExposedParamAt(std::span(entries, static_cast<std::size_t>(n)), i, id);
}

// Socket E6 drives the sync type.
int PFSubopVector::NumChoices() { return SyncTypeChoiceCount(m_pblock, kVectorSyncType, ParamID(kVectorUseE1 + 5)); }

// ---- box text ----

bool PFSubopVector::GetDynamicName(CStr& name, bool& timeDependent) {
    // Starts as false and is raised by the `animated` helper below, so it reflects the parameters
    // that really appear in the text. An animated value of a hidden component does not count.
    timeDependent = false;
    if (!m_pblock) return false;
    TimeValue now = CurrentTime();
    int type = m_pblock->GetInt(kVectorType, now);
    ParamID c[3], variationID;
    // An unknown type leaves the name as the caller passed it in, yet still reports success.
    if (!VectorComponentParams(type, c, variationID)) return true;
    // Does two things at once: returns the mark to append to the number and records that the text
    // changes with time. Both real() and world() go through it.
    auto animated = [this, &timeDependent](ParamID id) {
        bool a = IsAnimatedController(m_pblock->GetController(id));
        timeDependent = timeDependent || a;
        return std::string(a ? kAnimatedMark : "");
    };
    auto real = [&](ParamID id, float factor) { return RealText(m_pblock->GetFloat(id, now) * factor) + animated(id); };
    auto world = [&](ParamID id) { return WorldText(m_pblock->GetFloat(id, now)) + animated(id); };
    bool lengthVariation = m_pblock->GetInt(kVectorUseLengthVariation, now);
    bool divergence = m_pblock->GetInt(kVectorUseDivergence, now);
    std::string text;
    switch (type) {
        case kVectorCartesian:
            text = "[" + world(c[0]) + ", " + world(c[1]) + ", " + world(c[2]) + "]";
            // The second bracket always holds length and angle together. If one of the two is off,
            // it is written as 0, so the remaining number cannot be mistaken for the other.
            if (lengthVariation || divergence) {
                std::string length = lengthVariation ? world(kVectorLengthVariation) : WorldText(0.0f);
                std::string angle = divergence ? real(kVectorDivergence, kDegreesPerRadian) : RealText(0.0f);
                text += kVariationSeparator + ("[" + length + ", " + angle + "]");
            }
            break;
        case kVectorSpherical:
        case kVectorCylindrical:
            text = (type == kVectorSpherical ? "SP[" : "CP[") + world(c[0]);
            // The length variation is written directly behind the radius, inside the bracket,
            // because that is the component it belongs to. The divergence follows after the
            // bracket.
            if (lengthVariation) text += kVariationSeparator + world(kVectorLengthVariation);
            text += ", " + real(c[1], kDegreesPerRadian) + ", " +
                    (type == kVectorSpherical ? real(c[2], kDegreesPerRadian) : world(c[2])) + "]";
            if (divergence) text += kVariationSeparator + real(kVectorDivergence, kDegreesPerRadian);
            break;
        default: {
            const char* prefix = type == kVectorEulerAngles ? "EA[" : type == kVectorRollPitchYaw ? "RPY[" : "[";
            // Converts stored values to what the fields show: a percent value of 0.5 becomes 50,
            // floats stay as they are, and angles turn from radians into degrees.
            float factor = type == kVectorPercentTriplet ? 100.0f
                           : type == kVectorFloatTriplet ? 1.0f
                                                         : kDegreesPerRadian;
            const char* suffix = type == kVectorPercentTriplet ? "%" : "";
            text = prefix;
            for (int k = 0; k < 3; ++k) text += (k ? ", " : "") + real(c[k], factor) + suffix;
            text += "]";
            // The variation is written as its stored number, not converted.
            if (lengthVariation) text += kVariationSeparator + real(variationID, 1.0f);
            break;
        }
    }
    name = text.c_str();
    return true;
}

// ---- parameter changes ----

RefResult PFSubopVector::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message) {
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        ParamID id = m_pblock->LastNotifyParamID();
        // The extra writes made in this handler happen while the hold is recording, so they join
        // the same undo step as the change that caused them. Outside of recording, the handler
        // adds no such writes of its own.
        bool holding = theHold.Holding();
        // These parameters decide which sockets exist and what they accept. The rollout layout and
        // the connected wires must both follow the change.
        if (id == kVectorType || id == kVectorUseLengthVariation || id == kVectorUseDivergence ||
            (id >= kVectorUseE1 && id < kVectorUseE1 + 7)) {
            // A scope object: its words stay in force until the branch ends and thus cover the
            // wire checks made by InputTypesChanged. It must be created before that call.
            WireCutScope words(ParamWords(m_pblock, id) + " changed and");
            RefreshUI(kRolloutCommandLayout);
            InputTypesChanged(*this, holding);
            if (id == kVectorType && holding) FollowShownComponents();
        } else if (id == kVectorUseAsSpeed || id == kVectorUseAsAcceleration) {
            ParamID other = id == kVectorUseAsSpeed ? kVectorUseAsAcceleration : kVectorUseAsSpeed;
            // Speed and acceleration exclude each other, so switching one on clears the other. If
            // the write notifies again, the nested call sees the other parameter at 0 and writes
            // nothing, so the two cannot chase each other.
            if (holding && m_pblock->GetInt(id, 0) && m_pblock->GetInt(other, 0)) m_pblock->SetValue(other, 0, 0);
            RefreshUI(kRolloutCommandLayout);
        } else if (id == kVectorSyncType) {
            SyncTypeChanged(*this, holding, UseE(5));
        }
        // Sent for any parameter, since the text in the box is composed from their values.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgSubOperatorRolloutBase + 2) {
        // Puts the type and the converted components into one undo step. The changes made inside
        // also reach the branch above with the hold recording, so a new type runs
        // FollowShownComponents as well.
        theHold.Begin();
        SwitchCoordinateSystem();
        theHold.Accept(GetString(IDS_PARAMETER_CHANGE));
        return REF_STOP;
    } else {
        // Messages that the value sub-operators share are tried next. Whatever stays unhandled
        // goes on to the base class.
        bool handled = false;
        RefResult result = HandleValueRolloutMessages(*this, partID, message, handled);
        if (handled) return result;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

void PFSubopVector::FollowShownComponents() {
    // Each component keeps its place in every type that uses it (Coord Z is
    // the third, Bearing the second), so the field in a hidden one's place
    // is the shown one of the same place.
    ParamID shown[3], shownVariation = -1;
    if (!VectorComponentParams(m_pblock->GetInt(kVectorType, 0), shown, shownVariation)) return;
    std::vector<HiddenField> hidden;
    for (int type = kVectorFloatTriplet; type <= kVectorRollPitchYaw; ++type) {
        ParamID c[3], variation = -1;
        if (!VectorComponentParams(type, c, variation)) continue;
        // With Cartesian shown (6, 7, 8), spherical adds Radius to Coord X, Bearing to Coord Y and
        // Latitude to Coord Z. Cylindrical adds Axial Radius to Coord X and Bearing to Coord Y a
        // second time, but not Coord Z, which is itself shown.
        for (int k = 0; k < 3; ++k)
            if (std::find(std::begin(shown), std::end(shown), c[k]) == std::end(shown))
                hidden.push_back({c[k], shown[k]});
        // Types that share the shown variation add nothing here; for a Cartesian vector the angle,
        // float and percent variations are paired with Length Variation.
        if (variation != shownVariation) hidden.push_back({variation, shownVariation});
    }
    // Each hidden field once.
    std::vector<HiddenField> once;
    // Bearing and the like are found through several types. Keeping the first entry loses nothing,
    // because a component has the same place, and so the same partner, in each of them.
    for (const HiddenField& f : hidden)
        if (std::none_of(once.begin(), once.end(), [&](const HiddenField& o) { return o.hidden == f.hidden; }))
            once.push_back(f);
    FollowShownFields(m_pblock, once);
}

// Steps through the systems in a ring, Cartesian to cylindrical to spherical and back, or swaps
// the two angle types. The components are converted first and the type is written last, so whoever
// is told of the new type finds its values in place.
void PFSubopVector::SwitchCoordinateSystem() {
    if (!m_pblock) return;
    // The components are read and written at the current time. Values that an animated component
    // has at other times are not converted.
    TimeValue t = CurrentTime();
    auto get = [this, t](ParamID id) { return m_pblock->GetFloat(id, t); };
    auto set = [this, t](ParamID id, float v) { m_pblock->SetValue(id, t, v); };
    const int type = m_pblock->GetInt(kVectorType, 0);
    // A switch writes the type and the new system's values, and leaves the
    // old system's own values hidden. Where one of them follows a wire, the
    // block would refuse the write (the vector would change in part) or the
    // wire would drive a value no longer shown: nothing is switched and the
    // person is told whom that value follows.
    std::vector<ParamID> touched{kVectorType};
    // Coord Z is missing from this list because cylindrical uses the same parameter: it is neither
    // written nor hidden. For the same reason the cylindrical list leaves out Bearing.
    if (type == kVectorCartesian)
        touched.insert(touched.end(), {kVectorCoordX, kVectorCoordY, kVectorAxialRadius, kVectorBearing});
    if (type == kVectorCylindrical)
        touched.insert(touched.end(), {kVectorAxialRadius, kVectorCoordZ, kVectorRadius, kVectorLatitude});
    if (type == kVectorSpherical)
        touched.insert(touched.end(),
                       {kVectorRadius, kVectorBearing, kVectorLatitude, kVectorCoordX, kVectorCoordY, kVectorCoordZ});
    // All checks come before the first write, so the switch is either carried out whole or not
    // begun.
    for (ParamID id : touched)
        if (TellFollowsWire(m_pblock, id)) return;
    switch (type) {
        case kVectorCartesian: {
            // A vector with x = 3 and y = 4 gets an axial radius of 5 and keeps its z.
            float x = get(kVectorCoordX), y = get(kVectorCoordY);
            float r = std::sqrt(x * x + y * y);
            set(kVectorAxialRadius, r);
            // On the z axis x and y give no direction, so the old bearing is kept instead of
            // jumping to 0.
            if (r > 0.0f) {
                // The direction of (x, y) as the angle nearest the old bearing.
                float bearing = get(kVectorBearing);
                // The subtraction of whole turns keeps a bearing that has wound past a full circle
                // from snapping back. With an old bearing of 6.1 and a direction of 0.1, d is
                // -6.0; rounding gives -1 turn, so d becomes about 0.283 and the new bearing about
                // 6.383, which is 0.1 plus one turn.
                float d = std::atan2(y, x) - bearing;
                d -= 2.0f * kPi * std::round(d / (2.0f * kPi));
                if (d != 0.0f) set(kVectorBearing, bearing + d);
            }
            m_pblock->SetValue(kVectorType, 0, int(kVectorCylindrical));
            break;
        }
        case kVectorCylindrical: {
            // An axial radius of 3 and a z of 4 give a radius of 5 and a latitude of about 0.927.
            // The clamp keeps the result inside the parameter's range of plus or minus a quarter
            // turn, also against rounding at the poles.
            float a = get(kVectorAxialRadius), z = get(kVectorCoordZ);
            set(kVectorRadius, std::sqrt(a * a + z * z));
            set(kVectorLatitude, std::clamp(std::atan2(z, a), -kPi / 2.0f, kPi / 2.0f));
            m_pblock->SetValue(kVectorType, 0, int(kVectorSpherical));
            break;
        }
        case kVectorSpherical: {
            // Uses the same formulas as VectorFromComponents, so the vector itself stays the same
            // apart from rounding. A bearing wound over several turns has no effect on the
            // coordinates.
            float r = get(kVectorRadius), b = get(kVectorBearing), l = get(kVectorLatitude);
            set(kVectorCoordX, std::cos(b) * std::cos(l) * r);
            set(kVectorCoordY, std::sin(b) * std::cos(l) * r);
            set(kVectorCoordZ, std::sin(l) * r);
            m_pblock->SetValue(kVectorType, 0, int(kVectorCartesian));
            break;
        }
        // Both angle types use the parameters Angle X, Y and Z, so the numbers stay and their
        // reading changes with the type.
        case kVectorEulerAngles:
            m_pblock->SetValue(kVectorType, 0, int(kVectorRollPitchYaw));
            break;
        case kVectorRollPitchYaw:
            m_pblock->SetValue(kVectorType, 0, int(kVectorEulerAngles));
            break;
        default:
            break;
    }
}

// ---- evaluation ----

bool PFSubopVector::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // Expects that this container has neither a result nor a valid mark yet; these tests report a
    // second evaluation of the same container.
    if (outputData(container)) HostAssert(kSourceName, __LINE__);
    if (validData(container)) HostAssert(kSourceName, __LINE__);
    if (!container || !m_pblock || !globals) return false;

    // The sync type is needed to open the frame, so it is read at the end time of the step, before
    // frame.t is known.
    int syncType = m_pblock->GetInt(kVectorSyncType, globals->GetTimeEnd().Tick());
    ValueFrame frame;
    FrameOutcome outcome = OpenValueFrame(*this, container, globals, syncType, 5, true, frame);
    // A failure leaves the container unmarked. The NoData outcome below is different: it counts as
    // evaluated, with success and without an output channel.
    if (outcome == FrameOutcome::Failure) return false;
    if (outcome == FrameOutcome::NoData) {
        _validData(container) = true;
        return true;
    }
    const TimeValue t = frame.t;
    const int count = frame.count;

    int type = m_pblock->GetInt(kVectorType, 0);
    bool lengthTyped = IsLengthTyped(type);
    // Both flags are ignored for types without a length, where a tick left over from an earlier
    // type must not scale the numbers.
    bool speed = lengthTyped && m_pblock->GetInt(kVectorUseAsSpeed, t);
    bool acceleration = lengthTyped && m_pblock->GetInt(kVectorUseAsAcceleration, t);
    int units = m_pblock->GetInt(kVectorUnitsPerType, t);
    // The units are 1 for frame and 2 for second; 0, the tick, leaves H at 1. If both flags should
    // be set, TimeUnitFactor is called for acceleration.
    bool scaled = (speed || acceleration) && (units == 1 || units == 2);
    float H = scaled ? TimeUnitFactor(units, acceleration) : 1.0f;

    // The channel is sized once the kind of result is known: a constant result
    // is one global value for every particle and never holds storage for
    // per-particle values (12 MB a step at 10^6 particles).
    NewChannel<IParticleChannelPoint3W> out =
        MakeOutputChannel<IParticleChannelPoint3W>(kPoint3ChannelClassWord, kPoint3ChannelWord, 0);
    auto* amount =
        out.channel
            ? dynamic_cast<IParticleChannelAmountW*>(out.channel->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))
            : nullptr;
    // Until store() hands it over, the channel belongs to this function, so each exit before that
    // has to release it.
    if (!out.channel || !amount) {
        if (out.channel) out.channel->ReleaseIObject();
        _validData(container) = true;
        return false;
    }
    // Per-particle default values, as a new channel of `count` holds them.
    auto sizePerParticle = [&] { amount->SetCount(count); };
    // Passes the channel on to the output data, after which it must not be released here. The
    // display data is refreshed last, once the output is in place.
    auto store = [&] {
        _validData(container) = true;
        _outputData(container) = out.channel;
        UpdateShowData(t);
        return true;
    };

    ParamID c[3], variationID;
    // An unknown type still yields a channel of the right size, filled with default values, so
    // that readers find an entry for each particle.
    if (!VectorComponentParams(type, c, variationID)) {
        sizePerParticle();
        return store();
    }

    bool lengthVariation = m_pblock->GetInt(kVectorUseLengthVariation, 0);
    bool divergence = lengthTyped && m_pblock->GetInt(kVectorUseDivergence, 0);
    // The animated parameters that matter for this type.
    bool componentAnimated = false;
    for (ParamID id : c) componentAnimated = componentAnimated || IsAnimatedController(m_pblock->GetController(id));
    ParamID spreadID = lengthTyped ? ParamID(kVectorLengthVariation) : variationID;
    bool spreadAnimated = IsAnimatedController(m_pblock->GetController(spreadID));
    bool divergenceAnimated = divergence && IsAnimatedController(m_pblock->GetController(kVectorDivergence));
    bool anyAnimated = componentAnimated || spreadAnimated || divergenceAnimated;

    std::vector<TimeValue> syncTimes;
    // With absolute time, or with nothing animated, each particle would read the same value, so
    // the sync times are not fetched.
    if (syncType != kSyncAbsoluteTime && anyAnimated) {
        Tab<TimeValue> table;
        if (!GetSyncTimes(syncType, container, frame.channels, globals->GetActionNode(), count, table, frame.filter,
                          frame.timeData)) {
            // The channel was not stored: it is released.
            out.channel->ReleaseIObject();
            _validData(container) = true;
            return true;
        }
        syncTimes.assign(table.Addr(0), table.Addr(0) + table.Count());
    }
    // An empty table means that every value is taken once at time t. Code that reads syncTimes[i]
    // has to check this flag, or one derived from it, first.
    const bool sampling = !syncTimes.empty();
    const bool componentsSampled = sampling && componentAnimated;
    SampledParam a(m_pblock, c[0]), b(m_pblock, c[1]), z(m_pblock, c[2]);
    SampledParam spread(m_pblock, spreadID), cone(m_pblock, kVectorDivergence);
    // The values at time t, used for whatever is not sampled per particle. A steady component next
    // to an animated length variation is thus computed once.
    const float A = m_pblock->GetFloat(c[0], t), B = m_pblock->GetFloat(c[1], t), Z = m_pblock->GetFloat(c[2], t);
    const float S = m_pblock->GetFloat(spreadID, t), D = m_pblock->GetFloat(kVectorDivergence, t);
    const Point3 constant = VectorFromComponents(type, A, B, Z);
    // Samples all three components as soon as one is animated, because the polar forms mix them:
    // an animated latitude changes x, y and z.
    auto componentsAt = [&](int i) {
        if (!componentsSampled) return constant;
        TimeValue ti = syncTimes[std::size_t(i)];
        return VectorFromComponents(type, a.Float(ti), b.Float(ti), z.Float(ti));
    };
    // Decides for each parameter by itself, so an animated divergence does not force a fixed
    // length variation to be sampled.
    auto valueAt = [&](SampledParam& p, bool animated, float fixed, int i) {
        return sampling && animated ? p.Float(syncTimes[std::size_t(i)]) : fixed;
    };
    RandGenerator& random = *frame.random;

    bool perParticleDraws = lengthTyped ? (lengthVariation || divergence) : lengthVariation;
    // The result is the same for each particle, so a single global value will do. The default is
    // set first, the count second and the real value last.
    if (!perParticleDraws && !componentsSampled) {
        // A global default value takes the count without storage for it.
        out.write->SetValue(Point3{});
        amount->SetCount(count);
        out.write->SetValue(lengthTyped ? constant * H : constant);
        return store();
    }
    // The size must be set before GetWritableValues, since the span covers the storage that exists
    // at that moment.
    sizePerParticle();
    std::span<Point3> values = out.write->GetWritableValues();
    if (!perParticleDraws) {
        // Particles that the filter rejects keep the default value the channel was created with.
        for (int i = 0; i < count; ++i)
            if (frame.Passes(i)) values[std::size_t(i)] = lengthTyped ? componentsAt(i) * H : componentsAt(i);
        return store();
    }
    if (lengthTyped) {
        for (int i = 0; i < count; ++i) {
            if (!frame.Passes(i)) continue;
            Point3 v = componentsAt(i);
            if (lengthVariation) {
                // One draw per particle, also for a variation of 0: the same
                // offset on all three components.
                float r = random.Rand11() * valueAt(spread, spreadAnimated, S, i);
                // With v = (1, 0, 0), a spread of 2 and a draw of 0.5, r is 1 and the result (2,
                // 1, 1): the offset alters the direction as well as the length.
                v = Point3(v.x + r, v.y + r, v.z + r);
            }
            // Comes after the offset, so the cone is opened around the varied vector, and the
            // generator gives the length draw before any draw for the divergence. Swapping the two
            // steps would change the results for a given seed.
            if (divergence) v = DivergeVector(v, &random, valueAt(cone, divergenceAnimated, D, i));
            // The time factor is applied last and therefore scales the variation together with the
            // vector.
            values[std::size_t(i)] = v * H;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (!frame.Passes(i)) continue;
            Point3 v = componentsAt(i);
            // One spread serves the three components of a particle, sampled at that particle's own
            // time when it is animated.
            float w = valueAt(spread, spreadAnimated, S, i);
            // Three independent offsets; the first draw goes to z.
            float r1 = random.Rand11(), r2 = random.Rand11(), r3 = random.Rand11();
            // The draws are taken in separate initialisers above because the order in which
            // constructor arguments are evaluated is not fixed. With w = 2 and draws of 0.5, -0.25
            // and 1, the offsets are x + 2, y - 0.5 and z + 1. No time factor is needed, since H
            // is 1 for these types.
            values[std::size_t(i)] = Point3(v.x + r3 * w, v.y + r2 * w, v.z + r1 * w);
        }
    }
    return store();
}

}  // namespace SubOperators
