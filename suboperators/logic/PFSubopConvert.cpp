// Convert: blocks, sockets, the converter choice, parameter reactions and the
// computation over one particle container.
//
// The computation gathers the filter and the inputs of the current code,
// creates a host channel of the output type sized to the container, and
// fills it: once as a global value when every input the value depends on is
// global and every particle is selected, otherwise particle by particle over
// the whole channel. The code and its options are settled before any loop;
// each loop body is one conversion with its inputs bound to spans (a global
// input reads its one value through a stride of zero).
#include "suboperators/logic/PFSubopConvert.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CompoundIndex.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/math/AffineParts.h"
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
#include "host/ui/Window.h"
#include "suboperators/logic/ConvertConversions.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace CC = ConvertConversions;

namespace {

// ---- texts of this class (display names of its parameters) ----

enum : int {
    // The ids run in three blocks that must not meet: the parameter names take 7101 to 7115, the
    // combo box items start at 7120 and the texts for the current code start at 7150. GetString
    // finds a text by its number, so two texts with one id would be mixed up in the user
    // interface.
    IDS_CONVERT_TYPE = 7101,
    IDS_CONVERT_BOOLEAN,
    IDS_CONVERT_INTEGER_TIME,
    IDS_CONVERT_MATRIX_VECTOR,
    IDS_CONVERT_QUATERNION_REAL,
    IDS_CONVERT_QUATERNION_VECTOR,
    IDS_CONVERT_REAL_INTEGER,
    IDS_CONVERT_REAL_TIME,
    IDS_CONVERT_REAL_VECTOR,
    IDS_CONVERT_VECTOR_QUATERNION,
    IDS_CONVERT_VECTOR_REAL,
    IDS_CONVERT_PAIR_INTEGER,
    IDS_CONVERT_VECTOR_PAIR,
    IDS_CONVERT_NEGATIVE_UP,
    IDS_CONVERT_USE_I3,
    // The combo box's items: the text of code c is IDS_CONVERT_CODE0 + c.
    IDS_CONVERT_CODE0 = 7120,
    // Texts the rollout shows for the current code and options.
    IDS_CV_TRUE_1 = 7150,
    IDS_CV_FALSE_0,
    IDS_CV_FALSE_MINUS_1,
    IDS_CV_TRUE_1_REAL,
    IDS_CV_FALSE_0_REAL,
    IDS_CV_FALSE_MINUS_1_REAL,
    IDS_CV_R1_ABSCISSA,
    IDS_CV_R2_ORDINATE,
    IDS_CV_R3_ALTITUDE,
    IDS_CV_R1_AXIAL_RADIUS,
    IDS_CV_R2_BEARING,
    IDS_CV_R1_RADIUS,
    IDS_CV_R3_LATITUDE,
    IDS_CV_R1_ROTATION_ANGLE,
    IDS_CV_V2_ROTATION_AXIS,
    IDS_CV_V1_AXIS_X,
    IDS_CV_V2_AXIS_Y,
    IDS_CV_V3_AXIS_Z,
    IDS_CV_V4_TRANSLATION,
    IDS_CV_Q1_ROTATION,
    IDS_CV_V2_SCALE_FACTOR,
    IDS_CV_V3_TRANSLATION,
    IDS_CV_ROTATION_COMPONENT,
    IDS_CV_PAIR_IS,
    IDS_CV_COMPLEX_IS,
    IDS_CV_I1_OBJECT_INDEX,
    IDS_CV_I2_FACE_VERTEX_INDEX,
};

// Holds the parameter names and the per-code texts. The combo box items are left out on purpose,
// because ConvertResources takes them from the conversion table, and a text entered here as well
// would have to be kept equal by hand.
const ResourceEntry kConvertStrings[] = {
    StringResource(IDS_CONVERT_TYPE, "Type"),
    StringResource(IDS_CONVERT_BOOLEAN, "Boolean Conversion"),
    StringResource(IDS_CONVERT_INTEGER_TIME, "Integer/Time Conversion"),
    StringResource(IDS_CONVERT_MATRIX_VECTOR, "Matrix/Vector Conversion"),
    StringResource(IDS_CONVERT_QUATERNION_REAL, "Quaternion/Real Conversion"),
    StringResource(IDS_CONVERT_QUATERNION_VECTOR, "Quaternion/Vector Conversion"),
    StringResource(IDS_CONVERT_REAL_INTEGER, "Real/Integer Conversion"),
    StringResource(IDS_CONVERT_REAL_TIME, "Real/Time Conversion"),
    StringResource(IDS_CONVERT_REAL_VECTOR, "Real/Vector Conversion"),
    StringResource(IDS_CONVERT_VECTOR_QUATERNION, "Vector/Quaternion Conversion"),
    StringResource(IDS_CONVERT_VECTOR_REAL, "Vector/Real Conversion"),
    StringResource(IDS_CONVERT_PAIR_INTEGER, "Pair/Integer Conversion"),
    StringResource(IDS_CONVERT_VECTOR_PAIR, "Vector/Pair Conversion"),
    StringResource(IDS_CONVERT_NEGATIVE_UP, "Negative Up Toward Zero"),
    StringResource(IDS_CONVERT_USE_I3, "Use I3 As Object Index"),
    StringResource(IDS_CV_TRUE_1, "True As 1"),
    StringResource(IDS_CV_FALSE_0, "False As 0"),
    StringResource(IDS_CV_FALSE_MINUS_1, "False As -1"),
    StringResource(IDS_CV_TRUE_1_REAL, "True As 1.0"),
    StringResource(IDS_CV_FALSE_0_REAL, "False As 0.0"),
    StringResource(IDS_CV_FALSE_MINUS_1_REAL, "False As -1.0"),
    StringResource(IDS_CV_R1_ABSCISSA, "R1 As X / Abscissa"),
    StringResource(IDS_CV_R2_ORDINATE, "R2 As Y / Ordinate"),
    StringResource(IDS_CV_R3_ALTITUDE, "R3 As Z / Altitude"),
    StringResource(IDS_CV_R1_AXIAL_RADIUS, "R1 As Axial Radius"),
    StringResource(IDS_CV_R2_BEARING, "R2 As Bearing / Heading"),
    StringResource(IDS_CV_R1_RADIUS, "R1 As Radius / Length"),
    StringResource(IDS_CV_R3_LATITUDE, "R3 As Latitude"),
    StringResource(IDS_CV_R1_ROTATION_ANGLE, "R1 As Rotation Angle"),
    StringResource(IDS_CV_V2_ROTATION_AXIS, "V2 As Rotation Axis"),
    StringResource(IDS_CV_V1_AXIS_X, "V1 As Axis X"),
    StringResource(IDS_CV_V2_AXIS_Y, "V2 As Axis Y"),
    StringResource(IDS_CV_V3_AXIS_Z, "V3 As Axis Z"),
    StringResource(IDS_CV_V4_TRANSLATION, "V4 As Translation"),
    StringResource(IDS_CV_Q1_ROTATION, "Q1 As Rotation"),
    StringResource(IDS_CV_V2_SCALE_FACTOR, "V2 As Scale Factor"),
    StringResource(IDS_CV_V3_TRANSLATION, "V3 As Translation"),
    StringResource(IDS_CV_ROTATION_COMPONENT, "Rotation Component"),
    StringResource(IDS_CV_PAIR_IS, "Pair = { Vector, Integer }"),
    StringResource(IDS_CV_COMPLEX_IS, "Complex = { Pair, Time }"),
    StringResource(IDS_CV_I1_OBJECT_INDEX, "I1 As Object Index"),
    StringResource(IDS_CV_I2_FACE_VERTEX_INDEX, "I2 As Face/Vertex Index"),
};

// Declared ahead because ConvertResources registers the dialog, while the template itself is built
// further down from control id arrays that come after this point.
const DialogTemplate& ConvertRolloutTemplate();

// The texts above, the combo box items (the conversions' own texts) and the
// rollout's dialog, registered under the module's handle on first use.
const ModuleResources& ConvertResources() {
    // The vector is static because resources is given a pointer into it. A local vector would be
    // destroyed on return and leave that pointer dangling.
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> all(std::begin(kConvertStrings), std::end(kConvertStrings));
        // Item ids are computed as base plus code, so code 0 gets 7120 and code 28 gets 7148. A
        // code 30 would reach 7150, which is already the first text of the next block, so more
        // conversions need a new base first.
        for (int code = 0; code < CC::kNumCodes; ++code)
            all.push_back(StringResource(IDS_CONVERT_CODE0 + code, CC::Info(code)->text));
        // The number 362 is the dialog id that the parameter block names as its rollout template.
        // The two must stay equal or the rollout has no dialog to open.
        all.push_back({RT_DIALOG, 362, &ConvertRolloutTemplate(), 1});
        return all;
    }();
    static ModuleResources resources(entries.data(), entries.size());
    return resources;
}

constexpr SubopIcons kIcons{785, 817, 782};
constexpr RefMessage kMsgRolloutInit = kMsgSubOperatorRolloutBase;
constexpr WPARAM kRolloutUpdateControls = 100;

// class name 175, depot name 178, description 177, depot bitmap 781.
const SubopClassInfo kConvertInfo{kPFSubopConvertClassID, "Convert", 175, 178, 177, 781};

// A function-local static is built on the first call. The namespace-level block descriptors ask
// for this object while the module is still initialising, so a plain global could be used before
// its constructor has run.
PFSubopClassDescFor<PFSubopConvert>& TheConvertDesc() {
    static PFSubopClassDescFor<PFSubopConvert> desc(kConvertInfo);
    return desc;
}

// ---- rollout ----

// The option controls of dialog 362, stacked below the combo box; the update
// shows those of the current code. Radio ids are in the order of their values.
constexpr int kBooleanRadios[] = {1351, 1352};
constexpr int kIntegerTimeRadios[] = {1356, 1357};
// The position in this list is the stored option value: 3 is translation (1373) and 5 to 7 are the
// X, Y and Z axes. Run turns 5 to 7 into matrix rows by subtracting 5, so a reordering must be
// made here, in the template's labels, in the parameter block and in Run together.
constexpr int kMatrixVectorRadios[] = {1407, 1408, 1368, 1373, 1374, 1365, 1360, 1361};
constexpr int kQuaternionRealRadios[] = {1398, 1395, 1396, 1397};
constexpr int kQuaternionVectorRadios[] = {1409, 1410, 1371};
constexpr int kRealIntegerRadios[] = {1364, 1366, 1367};
constexpr int kRealTimeRadios[] = {1353, 1354, 1355};
constexpr int kRealVectorRadios[] = {1403, 1404, 1405};
constexpr int kVectorQuaternionRadios[] = {1411, 1412};
// Twelve measures, indexed by option value. DispatchMeasure switches on the same numbers, so id
// 1394 at index 8 must keep meaning the largest absolute component, and 1150, 1152 and 1154 must
// stay the values 9, 10 and 11.
constexpr int kVectorRealRadios[] = {1389, 1390, 1391, 1392, 1393, 1386, 1387, 1388, 1394, 1150, 1152, 1154};
constexpr int kPairIntegerRadios[] = {1363, 1369, 1370};
constexpr int kVectorPairRadios[] = {1372, 1375};
constexpr int kNegativeUpCheck = 1379;
constexpr int kUseI3Check = 1384;
constexpr int kBooleanTrueText = 1350;
constexpr int kRealVectorTexts[] = {1399, 1401, 1402};
// Lines that describe the inputs of the conversions without options.
constexpr int kNoteTexts[] = {1413, 1414, 1415, 1416};

// The option groups are laid over one another in the same area under the combo box. The template
// is therefore readable only after ConvertRolloutUpdate has hidden the groups that do not belong
// to the current code.
const DialogTemplate& ConvertRolloutTemplate() {
    // Built once and kept for the life of the module, since the resource entry stores the address
    // of this object and not a copy.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(91);
        t.items.push_back(
            RolloutControl(WC_COMBOBOX, 1110, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 4, 3, 100, 200));
        // One radio group per option; a column of rows 11 units apart.
        auto radios = [&t](std::span<const int> ids, std::initializer_list<const char*> texts, short x, short y,
                           short width, short step, int perColumn, short gap = 2) {
            int k = 0;
            for (const char* text : texts) {
                // WS_GROUP on the first button alone makes the buttons after it one exclusive set.
                // Without it, the radios of two options would switch each other off, because they
                // are siblings in a single dialog.
                DWORD style = BS_AUTORADIOBUTTON | (k == 0 ? WS_GROUP | WS_TABSTOP : 0);
                // Buttons fill a column from top to bottom and then move right. For the vector
                // measures, with x 1, width 53, no gap and six rows, index 8 falls in column 1,
                // row 2, so it is placed at x 54 and y 41.
                short cx = short(x + (k / perColumn) * (width + gap));
                short cy = short(y + (k % perColumn) * step);
                t.items.push_back(RolloutControl(WC_BUTTON, ids[std::size_t(k)], style, text, cx, cy, width, 10));
                ++k;
            }
        };
        auto line = [&t](int id, short y) {
            // A text line also carries WS_GROUP. It ends the radio group that was added before it,
            // so arrow keys and automatic unchecking do not run on past that group.
            t.items.push_back(RolloutControl(WC_STATIC, id, WS_GROUP, "", 6, y, 100, 8));
        };
        line(kBooleanTrueText, 21);
        radios(kBooleanRadios, {"False As 0", "False As -1"}, 4, 32, 102, 11, 8);
        radios(kIntegerTimeRadios, {"Tick As 1", "Frame As 1"}, 4, 20, 102, 11, 8);
        // Eight rows would not fit at the usual spacing of 11. At 9 units the last row starts at
        // 18 + 7 * 9 = 81 and ends at 91, which is the size passed to RolloutDialog.
        radios(kMatrixVectorRadios,
               {"Euler Rotation / Angles", "[ Roll, Pitch, Yaw ]", "Rotation Axis", "Translation", "Scale Factors",
                "X Axis", "Y Axis", "Z Axis"},
               4, 18, 102, 9, 8);
        radios(kQuaternionRealRadios, {"Rotation Angle", "Roll", "Pitch", "Yaw"}, 4, 20, 102, 11, 8);
        radios(kQuaternionVectorRadios, {"Euler Rotation / Angles", "[ Roll, Pitch, Yaw ]", "Rotation Axis"}, 4, 20,
               102, 11, 8);
        radios(kRealIntegerRadios, {"Round To Even", "Round Up", "Round Down"}, 4, 20, 102, 11, 8);
        // Placed at y 56 to clear the third rounding radio, which ends at 20 + 2 * 11 + 10 = 52.
        // The check box of the pair conversions can sit higher, at 45, because its group has two
        // rows.
        t.items.push_back(RolloutControl(WC_BUTTON, kNegativeUpCheck, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP,
                                         "Negative Up Toward Zero", 4, 56, 102, 10));
        radios(kRealTimeRadios, {"Tick As 1.0", "Frame As 1.0", "Second As 1.0"}, 4, 20, 102, 11, 8);
        radios(kRealVectorRadios,
               {"Cartesian Coordinates", "Cylindrical Polar Coordinates", "Spherical Polar Coordinates"}, 4, 20, 102,
               11, 8);
        for (int k = 0; k < 3; ++k) line(kRealVectorTexts[k], short(57 + 10 * k));
        radios(kVectorQuaternionRadios, {"Euler Rotation / Angles", "[ Roll, Pitch, Yaw ]"}, 4, 20, 102, 11, 8);
        radios(kVectorRealRadios,
               {"Length", "Average", "Minimum", "Min Absolute", "Maximum", "X", "Y", "Z", "Max Absolute",
                "Axial Radius", "Bearing", "Latitude"},
               1, 19, 53, 11, 6, 0);  // two columns that hold "Max Absolute" within the rollout
        radios(kPairIntegerRadios, {"Face/Vertex Index", "Object Index As Output", "Compound Index As Output"}, 4, 20,
               102, 11, 8);
        radios(kVectorPairRadios, {"I2 As Face/Vertex Index", "I2 As Compound Index"}, 4, 20, 102, 11, 8);
        t.items.push_back(RolloutControl(WC_BUTTON, kUseI3Check, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP,
                                         "I3 As Object Index", 4, 45, 102, 10));
        for (int k = 0; k < 4; ++k) line(kNoteTexts[k], short(21 + 11 * k));
        return t;
    }();
    return tmpl;
}

// The lines shown for the conversions without options, by code.
struct NoteLines {
    // Each row holds up to four string ids for one code. Ids not given are zero through aggregate
    // initialisation, and the update reads zero as no line, so no text may ever have the id 0.
    int code;
    int texts[4];
};
constexpr NoteLines kNotes[] = {
    {7, {IDS_CV_R1_ROTATION_ANGLE, IDS_CV_V2_ROTATION_AXIS}},
    {12, {IDS_CV_V1_AXIS_X, IDS_CV_V2_AXIS_Y, IDS_CV_V3_AXIS_Z, IDS_CV_V4_TRANSLATION}},
    {17, {IDS_CV_Q1_ROTATION, IDS_CV_V2_SCALE_FACTOR, IDS_CV_V3_TRANSLATION}},
    {19, {IDS_CV_ROTATION_COMPONENT}},
    {21, {IDS_CV_PAIR_IS}},
    {22, {IDS_CV_COMPLEX_IS}},
    {23, {IDS_CV_COMPLEX_IS, IDS_CV_PAIR_IS}},
    {25, {IDS_CV_COMPLEX_IS}},
    {26, {IDS_CV_COMPLEX_IS}},
    {27, {IDS_CV_I1_OBJECT_INDEX, IDS_CV_I2_FACE_VERTEX_INDEX}},
};

// Shows (and enables) the controls of the current code and hides (and
// disables) the others; static texts and the index radios are only shown or
// hidden (command 100).
void ConvertRolloutUpdate(HWND dialog, IParamBlock2* block) {
    // Can be called before the rollout has a parameter block. The controls are then left as they
    // are.
    if (!block) return;
    const int code = block->GetInt(PFSubopConvert::kType, 0);
    // Hiding alone would not be enough for a radio group: a hidden but enabled button can still be
    // reached by the keyboard, so both states follow the same condition.
    auto showEnable = [dialog](std::span<const int> ids, bool on) {
        for (int id : ids) ShowControl(dialog, id, on), EnableControl(dialog, id, on);
    };
    auto showOnly = [dialog](std::span<const int> ids, bool on) {
        for (int id : ids) ShowControl(dialog, id, on);
    };
    auto is = [code](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };

    // Codes 0 and 1 share one set of radios and one parameter and differ only in the number type
    // of the result. The labels are therefore rewritten on each update, for example "False As -1"
    // for an integer and "False As -1.0" for a real.
    const bool boolean = is({0, 1});
    showEnable(kBooleanRadios, boolean);
    showOnly(std::span(&kBooleanTrueText, 1), boolean);
    if (boolean) {
        const bool real = code == 1;
        SetControlText(dialog, kBooleanTrueText, GetString(real ? IDS_CV_TRUE_1_REAL : IDS_CV_TRUE_1));
        SetControlText(dialog, kBooleanRadios[0], GetString(real ? IDS_CV_FALSE_0_REAL : IDS_CV_FALSE_0));
        SetControlText(dialog, kBooleanRadios[1], GetString(real ? IDS_CV_FALSE_MINUS_1_REAL : IDS_CV_FALSE_MINUS_1));
    }
    showEnable(kIntegerTimeRadios, is({3, 8}));
    showEnable(kRealIntegerRadios, code == 4);
    ShowControl(dialog, kNegativeUpCheck, code == 4);
    // Rounding to even ignores the switch for negative values, as Run passes false for it in that
    // case, so the box is shown but disabled while the option is 0. A change of the rounding
    // option must therefore trigger this update too.
    EnableControl(dialog, kNegativeUpCheck, code == 4 && block->GetInt(PFSubopConvert::kRealIntegerConversion, 0) != 0);
    showEnable(kRealTimeRadios, is({5, 9}));

    showEnable(kRealVectorRadios, code == 6);
    showOnly(kRealVectorTexts, code == 6);
    if (code == 6) {
        static const int kTexts[3][3] = {{IDS_CV_R1_ABSCISSA, IDS_CV_R2_ORDINATE, IDS_CV_R3_ALTITUDE},
                                         {IDS_CV_R1_AXIAL_RADIUS, IDS_CV_R2_BEARING, IDS_CV_R3_ALTITUDE},
                                         {IDS_CV_R1_RADIUS, IDS_CV_R2_BEARING, IDS_CV_R3_LATITUDE}};
        // The value indexes a table of three rows. A script can store a number outside 0 to 2,
        // which the computation rejects but which still reaches this update, so it is clamped
        // before the lookup.
        const int system = std::clamp(block->GetInt(PFSubopConvert::kRealVectorConversion, 0), 0, 2);
        for (int k = 0; k < 3; ++k) SetControlText(dialog, kRealVectorTexts[k], GetString(kTexts[system][k]));
    }
    showEnable(kVectorRealRadios, code == 10);
    showEnable(kVectorQuaternionRadios, code == 11);
    const bool pairLike = is({13, 14});
    showOnly(kVectorPairRadios, pairLike);
    ShowControl(dialog, kUseI3Check, pairLike);
    // The third integer is used only when I2 is a face or vertex index that has to be joined with
    // an object index. This condition mirrors ThirdSocketUsed, so the box is disabled whenever its
    // setting has no effect on the sockets.
    EnableControl(dialog, kUseI3Check, pairLike && block->GetInt(PFSubopConvert::kVectorPairConversion, 0) == 0);
    showEnable(kQuaternionRealRadios, code == 15);
    showEnable(kQuaternionVectorRadios, code == 16);
    showEnable(kMatrixVectorRadios, code == 18);
    // "Compound Index -> Integer" offers only the first two outputs.
    for (int k = 0; k < 3; ++k) ShowControl(dialog, kPairIntegerRadios[k], is({20, 24}) || (code == 28 && k < 2));

    // Stays null for a code that has options of its own or needs no explanation, and the loop
    // below then hides the four lines. This also clears the lines of the code that was shown
    // before.
    const NoteLines* notes = nullptr;
    for (const NoteLines& n : kNotes)
        if (n.code == code) notes = &n;
    for (int k = 0; k < 4; ++k) {
        const int text = notes ? notes->texts[k] : 0;
        ShowControl(dialog, kNoteTexts[k], text != 0);
        if (text) SetControlText(dialog, kNoteTexts[k], GetString(text));
    }
}

// One dialog procedure serves all instances. That works because it is given the dialog and the
// parameter block on each call and keeps no reference to a particular sub-operator here.
ParamMap2UserDlgProc* ConvertDlgProc() {
    static SubopRolloutProc proc(ConvertRolloutUpdate);
    return &proc;
}

// The "Parameters" block: every parameter an index or a switch, reset to its
// default, never animated.
ParamBlockDesc2& ConvertParamsDesc() {
    using P = PFSubopConvert;
    constexpr int kCode0 = IDS_CONVERT_CODE0;
    // The item texts and p_vals are two lists in the same order: the third text is that of code 24
    // and the third value is 24. Move, add or remove an entry in both at once, and keep their
    // length equal to kNumCodes, or a picked item will store another conversion's code. Codes are
    // stored in scenes by value, so sort the items and leave the codes alone.
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &TheConvertDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        362, IDS_PARAMETERS, 0, ConvertDlgProc(),                                             //
        // The combo box lists the conversions alphabetically; each item
        // carries its code.
        P::kType, "Type", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_TYPE, p_default, CC::kDefaultCode, p_range, 0,
        CC::kNumCodes - 1, p_ui, TYPE_INTCOMBOBOX, 1110, CC::kNumCodes, kCode0 + 0, kCode0 + 1, kCode0 + 24,
        kCode0 + 26, kCode0 + 25, kCode0 + 23, kCode0 + 28, kCode0 + 27, kCode0 + 2, kCode0 + 3, kCode0 + 19,
        kCode0 + 18, kCode0 + 22, kCode0 + 20, kCode0 + 21, kCode0 + 17, kCode0 + 15, kCode0 + 16, kCode0 + 4,
        kCode0 + 7, kCode0 + 5, kCode0 + 6, kCode0 + 8, kCode0 + 9, kCode0 + 14, kCode0 + 12, kCode0 + 13, kCode0 + 11,
        kCode0 + 10, p_vals, 0, 1, 24, 26, 25, 23, 28, 27, 2, 3, 19, 18, 22, 20, 21, 17, 15, 16, 4, 7, 5, 6, 8, 9, 14,
        12, 13, 11, 10, p_end,  //
        P::kBooleanConversion, "Boolean_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_BOOLEAN, p_default, 0,
        p_range, 0, 1, p_ui, TYPE_RADIO, 2, 1351, 1352, p_end,  //
        P::kIntegerTimeConversion, "Integer/Time_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_INTEGER_TIME,
        p_default, 1, p_range, 0, 1, p_ui, TYPE_RADIO, 2, 1356, 1357, p_end,  //
        P::kMatrixVectorConversion, "Matrix/Vector_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_MATRIX_VECTOR,
        p_default, 3, p_range, 0, 7, p_ui, TYPE_RADIO, 8, 1407, 1408, 1368, 1373, 1374, 1365, 1360, 1361, p_end,  //
        P::kQuaternionRealConversion, "Quaternion/Real_Conversion", TYPE_INT, P_RESET_DEFAULT,
        IDS_CONVERT_QUATERNION_REAL, p_default, 0, p_range, 0, 3, p_ui, TYPE_RADIO, 4, 1398, 1395, 1396, 1397,
        p_end,  //
        P::kQuaternionVectorConversion, "Quaternion/Vector_Conversion", TYPE_INT, P_RESET_DEFAULT,
        IDS_CONVERT_QUATERNION_VECTOR, p_default, 2, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1409, 1410, 1371, p_end,  //
        P::kRealIntegerConversion, "Real/Integer_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_REAL_INTEGER,
        p_default, 0, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1364, 1366, 1367, p_end,  //
        P::kRealTimeConversion, "Real/Time Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_REAL_TIME, p_default, 1,
        p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1353, 1354, 1355, p_end,  //
        P::kRealVectorConversion, "Real/Vector Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_REAL_VECTOR,
        p_default, 0, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1403, 1404, 1405, p_end,  //
        P::kVectorQuaternionConversion, "Vector/Quaternion_Conversion", TYPE_INT, P_RESET_DEFAULT,
        IDS_CONVERT_VECTOR_QUATERNION, p_default, 0, p_range, 0, 1, p_ui, TYPE_RADIO, 2, 1411, 1412, p_end,  //
        P::kVectorRealConversion, "Vector/Real_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_VECTOR_REAL,
        p_default, 0, p_range, 0, 11, p_ui, TYPE_RADIO, 12, 1389, 1390, 1391, 1392, 1393, 1386, 1387, 1388, 1394, 1150,
        1152, 1154, p_end,  //
        P::kPairIntegerConversion, "Pair/Integer Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_PAIR_INTEGER,
        p_default, 0, p_range, 0, 2, p_ui, TYPE_RADIO, 3, 1363, 1369, 1370, p_end,  //
        P::kVectorPairConversion, "Vector/Pair_Conversion", TYPE_INT, P_RESET_DEFAULT, IDS_CONVERT_VECTOR_PAIR,
        p_default, 0, p_range, 0, 1, p_ui, TYPE_RADIO, 2, 1372, 1375, p_end,  //
        P::kNegativeUpTowardZero, "Negative_Up_Toward_Zero", TYPE_BOOL, P_RESET_DEFAULT, IDS_CONVERT_NEGATIVE_UP,
        p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, kNegativeUpCheck, p_end,  //
        P::kUseI3AsObjectIndex, "Use_I3_As_Object_Index", TYPE_BOOL, P_RESET_DEFAULT, IDS_CONVERT_USE_I3, p_default,
        TRUE, p_ui, TYPE_SINGLECHECKBOX, kUseI3Check, p_end,  //
        p_end);
    return desc;
}

// Both block descriptors are made when the module loads.
const SubopBlockDescs g_convertBlocks(ConvertParamsDesc, &TheConvertDesc(), 4);

// The option values' ranges, for the check that an out-of-range option (a
// script can store one) yields no data instead of a channel of defaults.
struct OptionRange {
    ParamID id;
    // The highest valid value, inclusive; the lowest is 0. It has to agree with the p_range of the
    // same parameter in the block, for example 11 for the twelve vector measures.
    int last;
};
constexpr OptionRange kOptionRanges[] = {
    {PFSubopConvert::kBooleanConversion, 1},          {PFSubopConvert::kIntegerTimeConversion, 1},
    {PFSubopConvert::kMatrixVectorConversion, 7},     {PFSubopConvert::kQuaternionRealConversion, 3},
    {PFSubopConvert::kQuaternionVectorConversion, 2}, {PFSubopConvert::kRealIntegerConversion, 2},
    {PFSubopConvert::kRealTimeConversion, 2},         {PFSubopConvert::kRealVectorConversion, 2},
    {PFSubopConvert::kVectorQuaternionConversion, 1}, {PFSubopConvert::kVectorRealConversion, 11},
    {PFSubopConvert::kPairIntegerConversion, 2},      {PFSubopConvert::kVectorPairConversion, 1},
};

// Always returns a positive number, which the integer division by ticks per frame in code 8
// depends on. The fallback of 160 ticks at 30 frames per second gives 4800 ticks per second.
int TicksPerFrame() {
    Interface* ip = GetCOREInterface();
    int ticks = ip ? ip->GetTicksPerFrame() : 160;
    return ticks > 0 ? ticks : 160;
}
// Guarded in the same way as the ticks per frame, since the product of the two is a divisor when a
// time is turned into seconds.
int FrameRate() {
    Interface* ip = GetCOREInterface();
    int rate = ip ? ip->GetFrameRate() : 30;
    return rate > 0 ? rate : 30;
}

// ---- channel access ----

template <class V>
using In = ChannelSpan<V>;

// Looks up the typed read part of a data object by the interface id that belongs to the value
// type. V and the type must describe the same value, since nothing here compares them.
template <class V>
IParticleChannelValueR<V>* ReadPart(IObject* data, CVNRawDataType type) {
    return ChannelPart<IParticleChannelValueR<V>>(data, ParticleReadID(ChannelWordOfType(type.Type())));
}
// The write counterpart of ReadPart. Its result belongs to the channel object and must not be
// released on its own.
template <class V>
IParticleChannelValueW<V>* WritePart(IObject* data, CVNRawDataType type) {
    return ChannelPart<IParticleChannelValueW<V>>(data, ParticleWriteID(ChannelWordOfType(type.Type())));
}

// A new channel of the type sized to count particles, or null.
IObject* NewChannel(CVNRawDataType type, int count) {
    // The caller owns the returned channel. If the channel cannot be given its size it is released
    // here, so a null result leaves nothing behind to clean up.
    IObject* channel = CreateParticleChannel(ChannelClassOfType(type.Type()));
    if (!channel) return nullptr;
    auto* amount = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
    if (!amount || !amount->SetCount(count)) {
        channel->ReleaseIObject();
        return nullptr;
    }
    return channel;
}

// The conversion of one computation: the code, its options, the inputs'
// data objects and the selection, with the output channel it makes.
struct Conversion {
    int code = 0;
    // Its meaning depends on the code: for code 4 the value 1 is rounding up, while for code 15 it
    // is the roll angle. ReadOptions fills it, and codes without an option leave it at 0.
    int option = 0;      // the code's main option
    bool flag = false;   // the code's switch (negative toward zero, use I3)
    int pairOption = 0;  // `Vector/Pair_Conversion` for codes 13, 14
    // Borrowed from the operators wired to the sockets and not released here. An entry stays null
    // for a socket that the current code and options do not use, so a conversion may touch only
    // the sockets it is known to need.
    IObject* inputs[CC::kMaxSockets] = {};
    ParticleSelection selection;
    int ticksPerFrame = 160;
    int frameRate = 30;
    // Set as soon as a channel exists, even if a later step fails. CalculateData then either
    // stores it as the result or releases it, so the conversions can simply return false without
    // cleaning up.
    IObject* output = nullptr;

    int count() const { return selection.count; }

    // Creates the output channel and hands out its typed write part.
    template <class V>
    IParticleChannelValueW<V>* Output(CVNRawDataType type) {
        // The member is assigned before the write part is requested. If that part is missing, the
        // caller sees null while the channel is still held in output, where it can be released.
        output = NewChannel(type, count());
        return output ? WritePart<V>(output, type) : nullptr;
    }

    // A simple conversion: one output value from inputs bound to spans.
    template <class Out, class F, class... Ins>
    bool Simple(CVNRawDataType outType, F&& f, Ins&... ins) {
        // Call this only after the spans are bound. The inputs are bound first throughout, so a
        // missing input is noticed before any memory is spent on an output channel.
        auto* out = Output<Out>(outType);
        if (!out) return false;
        // One value can stand for all particles only if no input varies. In code 7, a global angle
        // with an axis per particle gives false here, and the quaternion is computed for each
        // particle.
        const bool global = (ins.global && ...);
        FillChannelParallel(out, selection, global, [&](int i) { return f(ins(i)...); });
        return true;
    }

    bool Run();
    bool RunPairLike(bool complex, int vectorSocket, int intSocket, int objectSocket, int timeSocket);
    bool RunFromPairLike(bool fromComplex, CVNRawDataType outType);
};

// Joins the two steps that each input needs: find the typed read part, then bind it for the given
// particle count. A false result makes the conversion stop before it has created an output.
template <class V>
bool BindInput(In<V>& in, IObject* data, CVNRawDataType type, int count) {
    return in.Bind(ReadPart<V>(data, type), count);
}

// The integer and vector parts of a Pair or Complex input.
struct PairLikeIn {
    // The time span is bound only for a Complex. After binding a Pair it is still empty, so code
    // that reads time must first know that the source was a Complex.
    In<int> integer;
    In<Point3> vector;
    In<PreciseTimeValue> time;
    bool Bind(IObject* data, bool complex, int count) {
        if (complex) {
            // A Complex and a Pair expose their parts through separate interfaces, so each is
            // asked for by its own channel word. The chained tests stop at the first part that is
            // missing or cannot be bound.
            auto* read = ChannelPart<IParticleChannelComplexR>(data, ParticleReadID(kComplexChannelWord));
            return read && integer.Bind(read->GetIntChannel(), count) && vector.Bind(read->GetPoint3Channel(), count) &&
                   time.Bind(read->GetTimeChannel(), count);
        }
        auto* read = ChannelPart<IParticleChannelPairR>(data, ParticleReadID(kPairChannelWord));
        return read && integer.Bind(read->GetIntChannel(), count) && vector.Bind(read->GetPoint3Channel(), count);
    }
};

// Builds a Pair (code 13) or a Complex (code 14). The arguments are socket numbers, and -1 marks
// one that does not exist: a Pair passes -1 for the time, which is then never used as an index
// because complex is false.
bool Conversion::RunPairLike(bool complex, int vectorSocket, int intSocket, int objectSocket, int timeSocket) {
    const int n = count();
    In<Point3> vector;
    In<int> index;
    In<int> object;
    In<PreciseTimeValue> time;
    if (!BindInput(vector, inputs[vectorSocket], CVNRawDataType::Vector, n)) return false;
    if (!BindInput(index, inputs[intSocket], CVNRawDataType::Int, n)) return false;
    // Option 0 means I2 is a face or vertex index that has to be packed with an object index.
    // Option 1 means I2 is already a compound index, and it is then copied as it is.
    const bool compound = pairOption == 0;
    // Must stay in step with ThirdSocketUsed. CalculateData skips socket 2 when that returns
    // false, so its entry in inputs is null, and reading it under a looser condition here would
    // find no data.
    const bool useObject = compound && flag && objectSocket >= 0;
    if (useObject && !BindInput(object, inputs[objectSocket], CVNRawDataType::Int, n)) return false;
    if (complex && !BindInput(time, inputs[timeSocket], CVNRawDataType::Time, n)) return false;

    const CVNRawDataType type = complex ? CVNRawDataType::Complex : CVNRawDataType::Pair;
    output = NewChannel(type, n);
    if (!output) return false;
    IParticleChannelIntW* outInt = nullptr;
    IParticleChannelPoint3W* outVector = nullptr;
    IParticleChannelPTVW* outTime = nullptr;
    if (complex) {
        auto* write = ChannelPart<IParticleChannelComplexW>(output, ParticleWriteID(kComplexChannelWord));
        if (write)
            outInt = write->GetIntChannel(), outVector = write->GetPoint3Channel(), outTime = write->GetTimeChannel();
        // A Complex without a time part cannot be filled. Returning here leaves the new channel in
        // output for the caller to release.
        if (!outTime) return false;
    } else {
        auto* write = ChannelPart<IParticleChannelPairW>(output, ParticleWriteID(kPairChannelWord));
        if (write) outInt = write->GetIntChannel(), outVector = write->GetPoint3Channel();
    }
    if (!outInt || !outVector) return false;

    // Vector, integer and time are written separately, each with its own global flag. One vector
    // shared by all particles can thus be combined with an index that differs per particle.
    FillChannelParallel<Point3>(outVector, selection, vector.global, [&](int i) { return vector(i); });
    // Three cases: a ready compound index is copied, a face index is packed with the object index
    // from I3, or it is packed with object index 0 when I3 is not used. The second case can be
    // global only if both integers are.
    if (!compound)
        FillChannelParallel<int>(outInt, selection, index.global, [&](int i) { return index(i); });
    else if (useObject)
        FillChannelParallel<int>(outInt, selection, index.global && object.global,
                         [&](int i) { return CompoundIndexFromFaceObjectIndex(index(i), object(i)); });
    else
        FillChannelParallel<int>(outInt, selection, index.global,
                         [&](int i) { return CompoundIndexFromFaceObjectIndex(index(i), 0); });
    if (complex) FillChannelParallel<PreciseTimeValue>(outTime, selection, time.global, [&](int i) { return time(i); });
    return true;
}

// Codes 20 to 26: from a Pair (20-22) or a Complex (23-26).
bool Conversion::RunFromPairLike(bool fromComplex, CVNRawDataType outType) {
    // Takes a Pair or a Complex apart. The target is chosen by output type instead of by code, so
    // two codes that differ only in their source, such as 20 and 24, share one branch.
    const int n = count();
    PairLikeIn in;
    if (!in.Bind(inputs[0], fromComplex, n)) return false;
    switch (outType.Type()) {
        case 2: {  // Int (codes 20, 24)
            auto* out = Output<int>(outType);
            if (!out) return false;
            // The stored integer is a compound index. Option 0 extracts the face or vertex index,
            // option 1 the object index, and the remaining option 2 passes the compound value
            // through unchanged.
            const int opt = option;
            if (opt == 0)
                FillChannelParallel<int>(out, selection, in.integer.global,
                                 [&](int i) { return FaceIndexFromCompoundIndex(in.integer(i)); });
            else if (opt == 1)
                FillChannelParallel<int>(out, selection, in.integer.global,
                                 [&](int i) { return ObjectIndexFromCompoundIndex(in.integer(i)); });
            else
                FillChannelParallel<int>(out, selection, in.integer.global, [&](int i) { return in.integer(i); });
            return true;
        }
        case 5: {  // Vector (codes 21, 23)
            auto* out = Output<Point3>(outType);
            if (!out) return false;
            FillChannelParallel<Point3>(out, selection, in.vector.global, [&](int i) { return in.vector(i); });
            return true;
        }
        case 4: {  // Time (code 25)
            auto* out = Output<PreciseTimeValue>(outType);
            if (!out) return false;
            FillChannelParallel<PreciseTimeValue>(out, selection, in.time.global, [&](int i) { return in.time(i); });
            return true;
        }
        case 8:    // Pair (code 26)
        case 9: {  // Complex (code 22): the time comes from socket 1
            // Adding a time to a Pair and dropping the time of a Complex differ only in the time
            // part, so they share a branch. The vector and integer are copied in both, without
            // unpacking the compound index.
            const bool complex = outType == CVNRawDataType::Complex;
            In<PreciseTimeValue> time;
            // The time is bound before the channel is created, and only when a Complex is wanted:
            // code 26 has no second socket that could supply it.
            if (complex && !BindInput(time, inputs[1], CVNRawDataType::Time, n)) return false;
            output = NewChannel(outType, n);
            if (!output) return false;
            IParticleChannelIntW* outInt = nullptr;
            IParticleChannelPoint3W* outVector = nullptr;
            IParticleChannelPTVW* outTime = nullptr;
            if (complex) {
                auto* write = ChannelPart<IParticleChannelComplexW>(output, ParticleWriteID(kComplexChannelWord));
                if (write)
                    outInt = write->GetIntChannel(), outVector = write->GetPoint3Channel(),
                    outTime = write->GetTimeChannel();
                if (!outTime) return false;
            } else {
                auto* write = ChannelPart<IParticleChannelPairW>(output, ParticleWriteID(kPairChannelWord));
                if (write) outInt = write->GetIntChannel(), outVector = write->GetPoint3Channel();
            }
            if (!outInt || !outVector) return false;
            FillChannelParallel<Point3>(outVector, selection, in.vector.global, [&](int i) { return in.vector(i); });
            FillChannelParallel<int>(outInt, selection, in.integer.global, [&](int i) { return in.integer(i); });
            if (complex) FillChannelParallel<PreciseTimeValue>(outTime, selection, time.global, [&](int i) { return time(i); });
            return true;
        }
        default:
            return false;
    }
}

// Vector to real by measure, with the measure chosen once per call.
template <int M>
float Measure(const Point3& v) {
    // The measure is a template argument, so each use is a separate function with the number fixed
    // at compile time. That lets the compiler resolve the choice inside VectorToReal once instead
    // of for each particle.
    return CC::VectorToReal(v, M);
}

template <class F>
bool DispatchMeasure(int measure, F&& f) {
    // Calls f with a callable for the chosen measure, so the whole fill loop is compiled once per
    // measure and holds no switch. The case numbers are the stored option values. For the vector
    // (1, 2, 6), measure 1 gives about 3 and measure 6 gives 2.
    switch (measure) {
        case 0:
            return f([](const Point3& v) { return FLength(v); });
        case 1:
            return f([](const Point3& v) { return (v.x + v.y + v.z) * 0.33333334f; });
        case 5:
            return f([](const Point3& v) { return v.x; });
        case 6:
            return f([](const Point3& v) { return v.y; });
        case 7:
            return f([](const Point3& v) { return v.z; });
        case 9:
            return f([](const Point3& v) { return std::sqrt(v.x * v.x + v.y * v.y); });
        case 2:
            return f(Measure<2>);
        case 3:
            return f(Measure<3>);
        case 4:
            return f(Measure<4>);
        case 8:
            return f(Measure<8>);
        case 10:
            return f(Measure<10>);
        case 11:
            return f(Measure<11>);
        default:
            return false;
    }
}

// Needs the code, options, inputs, selection and time units to be set beforehand. On success
// output holds the filled channel; on failure it is null or holds an unfinished one. Each branch
// must bind exactly the sockets and types that the conversion table lists for its code, since
// those are what CalculateData has collected.
bool Conversion::Run() {
    using T = CVNRawDataType;
    const int n = count();
    switch (code) {
        case 0:
        case 1: {
            In<bool> b;
            if (!BindInput(b, inputs[0], T::Bool, n)) return false;
            if (code == 0) {
                // The value for false is settled before the loop and captured by copy. With option
                // 1, true and false become 1 and -1, which suits use as a sign or a direction.
                const int no = option == 1 ? -1 : 0;
                return Simple<int>(
                    T::Int, [no](bool v) { return v ? 1 : no; }, b);
            }
            const float no = option == 1 ? -1.0f : 0.0f;
            return Simple<float>(
                T::Real, [no](bool v) { return v ? 1.0f : no; }, b);
        }
        case 2: {
            In<int> a;
            if (!BindInput(a, inputs[0], T::Int, n)) return false;
            // A float holds integers exactly only up to 16777216 in magnitude. Larger ones are
            // rounded, so 16777217 arrives as 16777216, which matters for big ids or packed
            // indices.
            return Simple<float>(
                T::Real, [](int v) { return static_cast<float>(v); }, a);
        }
        case 3: {
            In<int> a;
            if (!BindInput(a, inputs[0], T::Int, n)) return false;
            if (option == 0)
                return Simple<PreciseTimeValue>(
                    T::Time, [](int v) { return PreciseTimeValue(v, 0.0f); }, a);
            // Widened to 64 bits so that the product cannot overflow before it is clamped. At 160
            // ticks per frame, 10 becomes 1600 ticks, while 20,000,000 would give 3,200,000,000,
            // beyond the range of an int.
            const int64_t tpf = ticksPerFrame;
            return Simple<PreciseTimeValue>(
                T::Time, [tpf](int v) { return PreciseTimeValue(CC::ClampTicks(v * tpf), 0.0f); }, a);
        }
        case 4: {
            In<float> a;
            if (!BindInput(a, inputs[0], T::Real, n)) return false;
            // Copied to a local so that the lambdas capture a plain bool and not the whole
            // Conversion through this. The switch matters for rounding up and down; rounding to
            // even passes false.
            const bool toward = flag;
            switch (option) {
                case 0:
                    return Simple<int>(
                        T::Int, [](float v) { return CC::RealToInt(v, CC::Rounding::ToEven, false); }, a);
                case 1:
                    return Simple<int>(
                        T::Int, [toward](float v) { return CC::RealToInt(v, CC::Rounding::Up, toward); }, a);
                default:
                    return Simple<int>(
                        T::Int, [toward](float v) { return CC::RealToInt(v, CC::Rounding::Down, toward); }, a);
            }
        }
        case 5: {
            In<float> a;
            if (!BindInput(a, inputs[0], T::Real, n)) return false;
            if (option == 0)
                return Simple<PreciseTimeValue>(
                    T::Time, [](float v) { return PreciseTimeValue(v); }, a);
            // The number of ticks for an input of 1.0. At 160 ticks per frame and 30 frames per
            // second, 1.5 becomes 240 ticks when counted in frames and 7200 when counted in
            // seconds. The product is taken in double and its fraction of a tick is cut off.
            const double scale = option == 1 ? double(ticksPerFrame) : double(frameRate) * ticksPerFrame;
            return Simple<PreciseTimeValue>(
                T::Time, [scale](float v) { return PreciseTimeValue(CC::SaturatingTruncate(v * scale), 0.0f); }, a);
        }
        case 6: {
            In<float> r1, r2, r3;
            if (!BindInput(r1, inputs[0], T::Real, n) || !BindInput(r2, inputs[1], T::Real, n) ||
                !BindInput(r3, inputs[2], T::Real, n))
                return false;
            if (option == 0)
                return Simple<Point3>(
                    T::Vector, [](float a, float b, float c) { return Point3(a, b, c); }, r1, r2, r3);
            // R2 is the bearing in radians, measured from the X axis in the XY plane. A radius of
            // 2, a bearing of pi/2 and a height of 5 give about (0, 2, 5).
            if (option == 1)
                return Simple<Point3>(
                    T::Vector, [](float a, float b, float c) { return Point3(a * std::cos(b), a * std::sin(b), c); },
                    r1, r2, r3);
            // R3 is a latitude measured up from the XY plane, not an angle down from the Z axis.
            // At latitude 0 the point lies in that plane, and at pi/2 it is about (0, 0, R1)
            // whatever the bearing.
            return Simple<Point3>(
                T::Vector,
                [](float a, float b, float c) {
                    return Point3(a * std::cos(c) * std::cos(b), a * std::cos(c) * std::sin(b), a * std::sin(c));
                },
                r1, r2, r3);
        }
        case 7: {
            In<float> angle;
            In<Point3> axis;
            if (!BindInput(angle, inputs[0], T::Real, n) || !BindInput(axis, inputs[1], T::Vector, n)) return false;
            if (axis.global) axis.single = FNormalize(axis.single);  // a global axis is normalised once
            // Tells the lambda that the axis is already of unit length, so the square root is not
            // repeated for each particle when only the angle varies. Axes given per particle are
            // still normalised one by one.
            const bool normalised = axis.global;
            return Simple<Quat>(
                T::Quat,
                [normalised](float a, const Point3& v) { return Quat(AngAxis(normalised ? v : FNormalize(v), a)); },
                angle, axis);
        }
        case 8: {
            In<PreciseTimeValue> t;
            if (!BindInput(t, inputs[0], T::Time, n)) return false;
            if (option == 0)
                return Simple<int>(
                    T::Int, [](const PreciseTimeValue& v) { return v.Tick(); }, t);
            // Integer division drops the unfinished frame and rounds toward zero. At 160 ticks per
            // frame, 319 ticks give 1, and both 159 and -159 give 0.
            const int tpf = ticksPerFrame;
            return Simple<int>(
                T::Int, [tpf](const PreciseTimeValue& v) { return v.Tick() / tpf; }, t);
        }
        case 9: {
            In<PreciseTimeValue> t;
            if (!BindInput(t, inputs[0], T::Time, n)) return false;
            // With the fallback rates the divisor for seconds is 30 * 160 = 4800, so 2400 ticks
            // read as 0.5. Unlike the integer conversion, parts of a frame or second are kept.
            const float divisor = option == 0   ? 1.0f
                                  : option == 1 ? float(ticksPerFrame)
                                                : float(frameRate * ticksPerFrame);
            return Simple<float>(
                T::Real, [divisor](const PreciseTimeValue& v) { return float(v.Tick()) / divisor; }, t);
        }
        case 10: {
            In<Point3> v;
            if (!BindInput(v, inputs[0], T::Vector, n)) return false;
            // The generic lambda is instantiated for each measure that DispatchMeasure can pass.
            // An unknown measure returns false before Simple runs, so no channel is created.
            return DispatchMeasure(option, [&](auto measure) { return Simple<float>(T::Real, measure, v); });
        }
        case 11: {
            In<Point3> v;
            if (!BindInput(v, inputs[0], T::Vector, n)) return false;
            if (option == 0)
                return Simple<Quat>(
                    T::Quat,
                    [](const Point3& p) {
                        const float angles[3] = {p.x, p.y, p.z};
                        Quat q;
                        EulerToQuat(angles, q, EULERTYPE_XYZ);
                        return q;
                    },
                    v);
            return Simple<Quat>(
                T::Quat,
                [](const Point3& p) {
                    // The ZYX order expects the Z angle first, so the components go in reversed,
                    // with Z and X negated. The vector (1, 2, 3) becomes the angles {-3, 2, -1}.
                    const float angles[3] = {-p.z, p.y, -p.x};
                    Quat q;
                    EulerToQuat(angles, q, EULERTYPE_ZYX);
                    return q;
                },
                v);
        }
        case 12: {
            In<Point3> v1, v2, v3, v4;
            if (!BindInput(v1, inputs[0], T::Vector, n) || !BindInput(v2, inputs[1], T::Vector, n) ||
                !BindInput(v3, inputs[2], T::Vector, n) || !BindInput(v4, inputs[3], T::Vector, n))
                return false;
            return Simple<Matrix3>(
                T::Matrix,
                [](const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
                    // The four vectors become the rows unchanged: nothing is normalised or made
                    // perpendicular. Axes that are skewed or scaled therefore give a matrix that
                    // skews or scales as well. Row 3 is the translation.
                    Matrix3 m;
                    m.SetRow(0, a);
                    m.SetRow(1, b);
                    m.SetRow(2, c);
                    m.SetRow(3, d);
                    return m;
                },
                v1, v2, v3, v4);
        }
        case 13:
            return RunPairLike(false, 0, 1, 2, -1);
        case 14:
            return RunPairLike(true, 0, 1, 2, 3);
        case 15: {
            In<Quat> q;
            if (!BindInput(q, inputs[0], T::Quat, n)) return false;
            if (option == 0)
                return Simple<float>(
                    T::Real,
                    [](const Quat& v) {
                        // The quaternion may have any length, so w is divided by the norm first.
                        // The sum is taken in double to keep rounding small for short quaternions.
                        const double norm =
                            std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z + double(v.w) * v.w);
                        // A quaternion of all zeros has no rotation to report. It gives 0 here,
                        // where the division would otherwise produce a NaN that spreads to later
                        // operators.
                        if (norm == 0.0) return 0.0f;
                        // The clamp keeps a rounding error such as 1.0000001 out of acos, which
                        // would return NaN. The result lies between 0 and 2 pi: for a unit
                        // quaternion with w near 0.7071 the angle is about 1.5708, a quarter turn.
                        return static_cast<float>(2.0 * std::acos(std::clamp(double(v.w) / norm, -1.0, 1.0)));
                    },
                    q);
            // Options 1, 2 and 3 (roll, pitch, yaw) select entries 0, 1 and 2 of the Euler angles.
            // Option 0 has already returned, so the index is never -1.
            const int which = option - 1;
            // Pitch is negated, as it is in the vector form of the same angles in code 16. Change
            // both places together, or the single angle will disagree with the vector's second
            // component.
            const float sign = option == 2 ? -1.0f : 1.0f;
            return Simple<float>(
                T::Real,
                [which, sign](const Quat& v) {
                    float angles[3];
                    v.GetEuler(angles);
                    return sign * angles[which];
                },
                q);
        }
        case 16: {
            In<Quat> q;
            if (!BindInput(q, inputs[0], T::Quat, n)) return false;
            if (option == 0)
                return Simple<Point3>(
                    T::Vector,
                    [](const Quat& v) {
                        float angles[3];
                        QuatToEuler(v, angles, EULERTYPE_XYZ, true);
                        return Point3(angles[0], angles[1], angles[2]);
                    },
                    q);
            if (option == 1)
                return Simple<Point3>(
                    T::Vector,
                    [](const Quat& v) {
                        float angles[3];
                        v.GetEuler(angles);
                        return Point3(angles[0], -angles[1], angles[2]);
                    },
                    q);
            return Simple<Point3>(
                T::Vector,
                [](const Quat& v) {
                    // The angle is required by the call but dropped. It remains available to the
                    // user through code 15, option 0.
                    float angle = 0.0f;
                    Point3 axis;
                    AngAxisFromQ(v, &angle, axis);
                    return axis;
                },
                q);
        }
        case 17: {
            In<Quat> q;
            In<Point3> scale, translation;
            if (!BindInput(q, inputs[0], T::Quat, n) || !BindInput(scale, inputs[1], T::Vector, n) ||
                !BindInput(translation, inputs[2], T::Vector, n))
                return false;
            return Simple<Matrix3>(
                T::Matrix,
                [](const Quat& r, const Point3& s, const Point3& t) {
                    Matrix3 m;
                    // The order matters. Scale is multiplied in front of the rotation, so it acts
                    // along the object's own axes, and the translation row is written last so that
                    // neither step can alter it.
                    m.IdentityMatrix();
                    m.SetRotate(r);
                    m.PreScale(s, false);
                    m.SetRow(3, t);
                    return m;
                },
                q, scale, translation);
        }
        case 18: {
            In<Matrix3> m;
            if (!BindInput(m, inputs[0], T::Matrix, n)) return false;
            switch (option) {
                case 0:
                    return Simple<Point3>(
                        T::Vector,
                        [](const Matrix3& v) {
                            float angles[3];
                            QuatToEuler(Quat(v), angles, EULERTYPE_XYZ, true);
                            return Point3(angles[0], angles[1], angles[2]);
                        },
                        m);
                case 1:
                    return Simple<Point3>(
                        T::Vector,
                        [](const Matrix3& v) {
                            float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
                            GetYawPitchRoll(v, &yaw, &pitch, &roll);
                            return Point3(pitch, yaw, -roll);
                        },
                        m);
                case 2:
                    return Simple<Point3>(
                        T::Vector,
                        [](const Matrix3& v) {
                            const Quat q(v);
                            return Point3(q.x, q.y, q.z);
                        },
                        m);
                case 4:
                    return Simple<Point3>(
                        T::Vector,
                        [](const Matrix3& v) {
                            AffineParts parts;
                            // The lengths of the matrix rows would be misleading for a skewed
                            // matrix, so the scale is taken from an affine decomposition. Only the
                            // factors in k are returned; the axes they act along are not part of
                            // the output.
                            decomp_affine(v, &parts);
                            return parts.k;
                        },
                        m);
                default: {
                    // 3 the translation row, 5..7 the axis rows.
                    const int row = option == 3 ? 3 : option - 5;
                    return Simple<Point3>(
                        T::Vector, [row](const Matrix3& v) { return v.GetRow(row); }, m);
                }
            }
        }
        case 19: {
            In<Matrix3> m;
            if (!BindInput(m, inputs[0], T::Matrix, n)) return false;
            return Simple<Quat>(
                T::Quat, [](const Matrix3& v) { return Quat(v); }, m);
        }
        case 20:
            return RunFromPairLike(false, T::Int);
        case 21:
            return RunFromPairLike(false, T::Vector);
        case 22:
            return RunFromPairLike(false, T::Complex);
        case 23:
            return RunFromPairLike(true, T::Vector);
        case 24:
            return RunFromPairLike(true, T::Int);
        case 25:
            return RunFromPairLike(true, T::Time);
        case 26:
            return RunFromPairLike(true, T::Pair);
        case 27: {
            In<int> object, face;
            if (!BindInput(object, inputs[0], T::Int, n) || !BindInput(face, inputs[1], T::Int, n)) return false;
            // The sockets are ordered object first, face second, while the packing function takes
            // the face first. The arguments are therefore swapped, and as both are plain integers
            // the compiler would not notice a mistake.
            return Simple<int>(
                T::Int, [](int o, int f) { return CompoundIndexFromFaceObjectIndex(f, o); }, object, face);
        }
        case 28: {
            In<int> a;
            if (!BindInput(a, inputs[0], T::Int, n)) return false;
            // Only option 0 extracts the face index; another value gives the object index. Option
            // 2, the compound index itself, would merely copy the input, which is why the rollout
            // does not offer it for this code.
            if (option == 0)
                return Simple<int>(
                    T::Int, [](int v) { return FaceIndexFromCompoundIndex(v); }, a);
            return Simple<int>(
                T::Int, [](int v) { return ObjectIndexFromCompoundIndex(v); }, a);
        }
        default:
            return false;
    }
}

// The main option and the switch that the computation of a code reads.
void ReadOptions(IParamBlock2* block, Conversion& conversion) {
    const int code = conversion.code;
    // Read at time 0, which is enough because none of these parameters can be animated. The
    // computation can then use one fixed setting for the whole container.
    auto get = [block](ParamID id) { return block->GetInt(id, 0); };
    switch (code) {
        case 0:
        case 1:
            conversion.option = get(PFSubopConvert::kBooleanConversion);
            break;
        case 3:
        case 8:
            conversion.option = get(PFSubopConvert::kIntegerTimeConversion);
            break;
        case 4:
            conversion.option = get(PFSubopConvert::kRealIntegerConversion);
            conversion.flag = get(PFSubopConvert::kNegativeUpTowardZero) != 0;
            break;
        case 5:
        case 9:
            conversion.option = get(PFSubopConvert::kRealTimeConversion);
            break;
        case 6:
            conversion.option = get(PFSubopConvert::kRealVectorConversion);
            break;
        case 10:
            conversion.option = get(PFSubopConvert::kVectorRealConversion);
            break;
        case 11:
            conversion.option = get(PFSubopConvert::kVectorQuaternionConversion);
            break;
        case 13:
        case 14:
            // Kept in pairOption and not in option, because RunPairLike reads it from there. The
            // range check in CalculateData still covers it through OptionOfCode, so the two
            // switches must name the same parameter for each code.
            conversion.pairOption = get(PFSubopConvert::kVectorPairConversion);
            conversion.flag = get(PFSubopConvert::kUseI3AsObjectIndex) != 0;
            break;
        case 15:
            conversion.option = get(PFSubopConvert::kQuaternionRealConversion);
            break;
        case 16:
            conversion.option = get(PFSubopConvert::kQuaternionVectorConversion);
            break;
        case 18:
            conversion.option = get(PFSubopConvert::kMatrixVectorConversion);
            break;
        case 20:
        case 24:
        case 28:
            conversion.option = get(PFSubopConvert::kPairIntegerConversion);
            break;
        default:
            break;
    }
}

// The option a code reads, with its range; false when the code reads none.
bool OptionOfCode(int code, OptionRange& range) {
    ParamID id;
    switch (code) {
        case 0:
        case 1:
            id = PFSubopConvert::kBooleanConversion;
            break;
        case 3:
        case 8:
            id = PFSubopConvert::kIntegerTimeConversion;
            break;
        case 4:
            id = PFSubopConvert::kRealIntegerConversion;
            break;
        case 5:
        case 9:
            id = PFSubopConvert::kRealTimeConversion;
            break;
        case 6:
            id = PFSubopConvert::kRealVectorConversion;
            break;
        case 10:
            id = PFSubopConvert::kVectorRealConversion;
            break;
        case 11:
            id = PFSubopConvert::kVectorQuaternionConversion;
            break;
        case 13:
        case 14:
            id = PFSubopConvert::kVectorPairConversion;
            break;
        case 15:
            id = PFSubopConvert::kQuaternionRealConversion;
            break;
        case 16:
            id = PFSubopConvert::kQuaternionVectorConversion;
            break;
        case 18:
            id = PFSubopConvert::kMatrixVectorConversion;
            break;
        case 20:
        case 24:
        case 28:
            id = PFSubopConvert::kPairIntegerConversion;
            break;
        default:
            return false;
    }
    // Depends on each parameter chosen above having a row in kOptionRanges. Without one, range
    // keeps the zeros from the caller, and the check would look at the wrong parameter.
    for (const OptionRange& r : kOptionRanges)
        if (r.id == id) range = r;
    return true;
}

}  // namespace

ClassDesc2* GetPFSubopConvertDesc() {
    // The texts and the dialog are registered before the descriptor is handed out, as the host may
    // look them up as soon as it has it. Repeated calls cost nothing, because the registration is
    // a static object.
    ConvertResources();
    return &TheConvertDesc();
}

PFSubopConvert::PFSubopConvert(bool loading) : PFSubopBase(kIcons) {
    (void)loading;
    // Creates the parameter block from its descriptor with the default values. The methods still
    // test m_pblock for null, since the reference can be missing while an object is being loaded
    // or taken apart.
    GetPFSubopConvertDesc()->MakeAutoParamBlocks(this);
}

ClassDesc* PFSubopConvert::GetClassDesc() { return GetPFSubopConvertDesc(); }

FPInterfaceDesc* PFSubopConvert::GetDescByID(Interface_ID id) {
    // The interfaces described by the class descriptor take precedence, and the base class answers
    // for ids that are not found there.
    if (FPInterfaceDesc* desc = SubopDescByID(GetClassDesc(), id)) return desc;
    return CVNSimpleSubOperator::GetDescByID(id);
}

RefTargetHandle PFSubopConvert::Clone(RemapDir& remap) { return CloneInto(new PFSubopConvert(true), remap); }

// Returns -1 without a parameter block. That is no valid code, so the table lookups that use it
// have to cope with a miss.
int PFSubopConvert::Code() { return m_pblock ? m_pblock->GetInt(kType, 0) : -1; }

bool PFSubopConvert::ThirdSocketUsed() {
    // True when I2 is a face or vertex index and I3 is to supply the object index. It looks at the
    // options alone, not at the code, and matters for the two conversions that have this optional
    // socket.
    return m_pblock && m_pblock->GetInt(kVectorPairConversion, 0) == 0 && m_pblock->GetInt(kUseI3AsObjectIndex, 0) != 0;
}

bool PFSubopConvert::GetDynamicName(CStr& name, bool& extra) {
    extra = false;
    if (!m_pblock) return false;
    // If the code is unknown, name is left as the caller passed it, although the method still
    // returns true. The name changes only with the conversion, so it is reported as not animated.
    if (const CC::ConversionInfo* info = CC::Info(Code())) name = info->text;
    return true;
}

CVNRawDataType PFSubopConvert::GetOutputType() { return m_pblock ? CC::OutputType(Code()) : CVNRawDataType::Undef; }

int PFSubopConvert::NumInputs() {
    const CC::ConversionInfo* info = m_pblock ? CC::Info(Code()) : nullptr;
    // The count covers optional sockets too. A socket that the options switch off keeps its number
    // and reports an undefined type, so the sockets after it do not move.
    return info ? info->numInputs : 1;
}

CVNRawDataType PFSubopConvert::GetInputType(int socket) {
    if (!m_pblock) return CVNRawDataType::Undef;
    return CC::InputType(Code(), socket, ThirdSocketUsed());
}

bool PFSubopConvert::SetOutputType(CVNRawDataType type) {
    // Boolean is refused because none of the conversions produces one; a comparison is needed for
    // that.
    if (type == CVNRawDataType::Bool || !m_pblock) return false;
    if (type == GetOutputType()) return true;
    const int code = Code();
    // Codes 27 and 28 work on compound indices and are not exchanged for another conversion just
    // because a wire wants a different type. They must be chosen by hand.
    if (code > 26) return false;
    const int next = CC::CodeForOutput(code, type);
    if (next < 0) return false;
    // Storing the type sends a change notification, and NotifyRefChanged then checks the wires and
    // redraws the rollout. Nothing more needs to be done here.
    m_pblock->SetValue(kType, 0, next);
    return true;
}

bool PFSubopConvert::SetInputType(int socket, CVNRawDataType type) {
    if (!m_pblock) return false;
    const int code = Code();
    // Returns true although nothing changes: the socket already has the type, the code is one of
    // the fixed ones, or the type lies outside Boolean to Complex. True therefore does not mean
    // that the socket now has the requested type.
    if (type == GetInputType(socket) || code > 26 || type.Type() < CVNRawDataType::Bool.Type() ||
        type.Type() > CVNRawDataType::Complex.Type())
        return true;
    const int next = CC::CodeForInput(code, type);
    // Written only when the code really changes, which avoids a needless notification and undo
    // record for a wire that already fits or has no better match.
    if (next != code) m_pblock->SetValue(kType, 0, next);
    return true;
}

void PFSubopConvert::RefreshRollouts() { RefreshUI(kRolloutUpdateControls); }

RefResult PFSubopConvert::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                           RefMessage message) {
    auto* self = static_cast<ReferenceTarget*>(this);
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        // Kept in a local, because the SetValue below sends a nested notification for another
        // parameter, after which the block would report that one as the last.
        const ParamID id = m_pblock->LastNotifyParamID();
        if (id == kType || id == kVectorPairConversion || id == kUseI3AsObjectIndex) {
            RefreshRollouts();
            // Further changes are made only while an undo step is being recorded, so they become
            // part of that step. During undo or redo the old values and wires are restored by the
            // records themselves, and editing them here would interfere.
            if (theHold.Holding()) {
                // Code 28 does not show the third output choice, so a value of 2 left over from
                // code 20 or 24 is set back to 0. Otherwise the rollout would show no selected
                // button.
                if (id == kType && Code() == 28 && m_pblock->GetInt(kPairIntegerConversion, 0) == 2)
                    m_pblock->SetValue(kPairIntegerConversion, 0, 0);
                VerifyInputIntegrity(true);
            }
            // Sent after the wires have been checked, so dependents see the final set of inputs.
            // The sender is passed as a ReferenceTarget pointer and must be cast back to that
            // type, since the address can differ from that of the derived class.
            NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgInputTypesChanged);
            VerifyValidity();
            if (id == kType) NotifyDependents(FOREVER, reinterpret_cast<PartID>(self), kMsgItemBoxChanged);
        } else if (id == kRealIntegerConversion || id == kRealVectorConversion) {
            // These two options leave the sockets alone but affect other controls: the rounding
            // mode enables the check box, and the coordinate system changes the three descriptive
            // lines.
            RefreshRollouts();
        }
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgRolloutInit) {
        // For this message partID carries the parameter map of the rollout that has just opened,
        // so that one is brought up to date. REF_STOP ends the handling here, before the base
        // class sees it.
        RefreshUI(kRolloutUpdateControls, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    }
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

bool PFSubopConvert::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (container) {
        // Checks the caller's side of the contract: results are computed once per container, so
        // there should be no output and no valid flag yet. The code below still handles output
        // that is left over.
        HostCheck(outputData(container) == nullptr, "PFSubopConvert", 906);
        HostCheck(!validData(container), "PFSubopConvert", 907);
    }
    // These early exits return false without setting the valid flag, unlike the exits through
    // noData. They mean that the computation could not be tried at all.
    if (!container || !m_pblock || !globals) return false;
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!container->GetInterface(CHANNELCONTAINER_INTERFACE) || !amount || amount->Count() < 1) return false;

    // A second computation for the same container drops what the first left.
    IObject*& slot = _outputData(container);
    // The slot is cleared as well as released, so that the exits below leave no pointer to a freed
    // channel.
    if (slot) slot->ReleaseIObject(), slot = nullptr;

    // The normal way out when there is nothing to convert. The container is marked as computed
    // with an empty output, so a reader gets null and the work is not repeated. It returns true
    // because this is not a failure.
    auto noData = [&] {
        _validData(container) = true;
        return true;
    };

    Conversion conversion;
    conversion.code = Code();
    conversion.selection.count = amount->Count();
    conversion.ticksPerFrame = TicksPerFrame();
    conversion.frameRate = FrameRate();

    // Filter: a global false or a wired filter without data selects nothing.
    ReferenceTarget* filterNode = GetFilterNode();
    IObject* filter = GetFilterData(container, globals);
    auto* filterRead = ChannelPart<IParticleChannelBoolR>(filter, ParticleReadID(kBoolChannelWord));
    // An unwired filter selects all particles, but a wired one that yields no Boolean channel
    // selects none. Treating the second case like the first would let through particles that the
    // user meant to exclude.
    if (filterNode && !filterRead) return noData();
    if (filterRead) {
        if (filterRead->IsGlobal()) {
            if (!filterRead->GetValue()) return noData();
        } else {
            std::span<const bool> mask = filterRead->GetValues();
            // The mask is read by particle index without further checks, so a mask shorter than
            // the particle count would be read past its end. It is treated as a filter without
            // data.
            if (mask.size() < static_cast<std::size_t>(conversion.selection.count)) return noData();
            // Only a borrowed pointer is stored. The filter's channel must stay alive until Run
            // has finished.
            conversion.selection.mask = mask.data();
        }
    }

    // Inputs: every used socket wired and with data.
    const int numInputs = NumInputs();
    for (int socket = 0; socket < numInputs && socket < CC::kMaxSockets; ++socket) {
        // The switched-off object socket of codes 13 and 14 is passed over. A missing wire there
        // is no reason to give up, and its entry in inputs stays null.
        if (GetInputType(socket) == CVNRawDataType::Undef) continue;
        ICVNSubOperator* input = GetSubOperatorInterface(GetInputNode(socket));
        // Asking an input for its data may start that operator's own computation for this
        // container, so results are pulled through the graph on demand. The first socket without
        // data ends the work, and later ones are not asked.
        IObject* data = input ? input->GetData(container, globals) : nullptr;
        if (!data) return noData();
        conversion.inputs[socket] = data;
    }

    // An option outside its range (only a script can store one) yields no data.
    OptionRange range{};
    // Done before Run because its default branches would accept a bad value: a rounding option of
    // 9 would be taken as rounding down. With this check it gives no data instead.
    if (OptionOfCode(conversion.code, range)) {
        const int value = m_pblock->GetInt(range.id, 0);
        if (value < 0 || value > range.last) return noData();
    }
    ReadOptions(m_pblock, conversion);

    const bool ok = conversion.code >= 0 && conversion.code < CC::kNumCodes && conversion.Run();
    // Set even if the conversion failed, so a broken input is not computed again at each request
    // for the same container.
    _validData(container) = true;
    if (ok) {
        // Ownership of the channel passes to the container's slot, and the next computation for
        // that container releases it. After a failure the unfinished channel is released at once,
        // so no reader can see partly filled data.
        slot = conversion.output;
    } else if (conversion.output) {
        conversion.output->ReleaseIObject();
    }
    UpdateShowData(globals->GetTimeEnd().Tick());
    return ok;
}

}  // namespace SubOperators
