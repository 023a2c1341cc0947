// Input Standard: class descriptor, blocks, sockets, output type, reference
// messages, the E1 controller sharing, node picking, box label and the frame
// of the computation (entry checks and filter) around InputStandardEvaluation.
#include "suboperators/inputs/PFSubopInputStandard.h"

#include <cstdio>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/inputs/InputItemRules.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {
namespace {

// Texts of this class that the module's shared table does not carry.
const ResourceEntry kInputStandardStrings[] = {
    StringResource(110, "Data Type"),
    StringResource(111, "Particle ID Type"),
    StringResource(112, "Birth Index"),
    StringResource(113, "Uniform Index"),
    StringResource(123, "Speed Type"),
    StringResource(128, "Spin Type"),
    StringResource(130, "Maximum"),
    StringResource(131, "Minimum"),
    StringResource(132, "Size Type"),
    StringResource(133, "Adjusted By Scale"),
    StringResource(134, "Shape Type"),
    StringResource(135, "# Faces"),
    StringResource(136, "Surface"),
    StringResource(137, "# Vertices"),
    StringResource(138, "Volume"),
    StringResource(139, "Script Type"),
    StringResource(155, "Input Standard "),
    StringResource(217, "TM Type"),
    StringResource(240, "Select Group Selection Operator"),
    StringResource(243, "Time Type"),
    StringResource(244, "Position Type"),
    StringResource(245, "Rotation Type"),
    StringResource(246, "Scale Type"),
    StringResource(247, "Mapping Type"),
    StringResource(248, "Group Selection Operator"),
    StringResource(445, "Event Index"),
    StringResource(446, "Group Type"),
    StringResource(447, "Post-Step Status"),
    StringResource(448, "Pre-Step Status"),
    StringResource(449, "Switch Time"),
    StringResource(523, "Vertex Color"),
    StringResource(732, "Scale"),
    StringResource(735, "Material Index"),
    StringResource(780, "Use E1"),
    StringResource(857, "Extent"),
    StringResource(960, "Mapping"),
    StringResource(961, "New In Event"),
    StringResource(962, "Position"),
    StringResource(963, "Rotation"),
    StringResource(964, "Script"),
    StringResource(965, "Shape"),
    StringResource(966, "Size"),
    StringResource(967, "Speed"),
    StringResource(968, "Spin"),
    StringResource(969, "TM"),
    StringResource(970, "Selected By System"),
    StringResource(971, "scale adjusted"),
    StringResource(1037, "Acceleration Type"),
    StringResource(1038, "Acceleration"),
    StringResource(1039, "Mass"),
    StringResource(1061, "Integration Step Start"),
    StringResource(1062, "Integration Step End"),
    StringResource(1063, "Step Start"),
    StringResource(1064, "Step End"),
    StringResource(1076, "Visibility Type"),
    StringResource(1078, "Viewport Render Operator"),
    StringResource(1080, "Visibility"),
    StringResource(1098, "Filter Index"),
};
// The table above holds the ids this class adds itself. An id used below but not listed there,
// such as 119 or 220, has to come from the module's shared table.
const ModuleResources kInputStandardResources(kInputStandardStrings, std::size(kInputStandardStrings));

// Dialog 342, the rollout: the radio buttons of `Data_Type`, each level with
// the list of its sub-type, and the two node buttons. Positions in dialog units.
const DialogTemplate& RolloutTemplate() {
    // The template is built once, on first use, and then lives as long as the module. It must keep
    // its address, because the dialog resource entry below stores a pointer to it.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(413);
        // Control 1320 carries WS_GROUP and the radio buttons after it do not, so Windows treats
        // the run as one exclusive group. A control with WS_GROUP placed among them would split
        // it, and two data types could then look chosen at once. The ids here are used again in
        // the parameter block's p_ui entries and in ApplyEnabling, so a renumbered control must
        // change in those places too.
        t.items = {
            RolloutControl(WC_STATIC, 1135, SS_RIGHT, "Output Type:", 4, 3, 42, 8),
            RolloutControl(WC_STATIC, 1136, SS_LEFT, "<Undefined>", 49, 3, 54, 8),
            RolloutControl(WC_BUTTON, 1320, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "     Accel:", 3, 18, 42, 10),
            RolloutControl(WC_BUTTON, 1319, BS_AUTORADIOBUTTON, "          ID:", 3, 33, 42, 10),
            RolloutControl(WC_BUTTON, 1026, BS_AUTORADIOBUTTON, "Mapping:", 3, 48, 42, 10),
            RolloutControl(WC_BUTTON, 1336, BS_AUTORADIOBUTTON, "Mass", 3, 75, 32, 10),
            RolloutControl(WC_BUTTON, 1335, BS_AUTORADIOBUTTON, "Material Index", 3, 90, 58, 10),
            RolloutControl(WC_BUTTON, 1340, BS_AUTORADIOBUTTON, "New In Event", 3, 105, 58, 10),
            RolloutControl(WC_BUTTON, 1007, BS_AUTORADIOBUTTON, "  Position:", 3, 120, 43, 10),
            RolloutControl(WC_BUTTON, 1022, BS_AUTORADIOBUTTON, " Rotation:", 3, 135, 43, 10),
            RolloutControl(WC_BUTTON, 1332, BS_AUTORADIOBUTTON, "     Scale:", 3, 150, 42, 10),
            RolloutControl(WC_BUTTON, 1339, BS_AUTORADIOBUTTON, "     Script:", 3, 165, 42, 10),
            RolloutControl(WC_BUTTON, 1338, BS_AUTORADIOBUTTON, "Selected By Group", 3, 180, 73, 10),
            RolloutControl(WC_BUTTON, 1337, BS_AUTORADIOBUTTON, "Selected By Particle System", 3, 239, 102, 10),
            RolloutControl(WC_BUTTON, 1024, BS_AUTORADIOBUTTON, "    Shape:", 3, 254, 43, 10),
            RolloutControl(WC_BUTTON, 1333, BS_AUTORADIOBUTTON, "       Size:", 3, 282, 42, 10),
            RolloutControl(WC_BUTTON, 1020, BS_AUTORADIOBUTTON, "    Speed:", 3, 297, 43, 10),
            RolloutControl(WC_BUTTON, 1331, BS_AUTORADIOBUTTON, "       Spin:", 3, 312, 42, 10),
            RolloutControl(WC_BUTTON, 1321, BS_AUTORADIOBUTTON, "      Time:", 3, 327, 42, 10),
            RolloutControl(WC_BUTTON, 1341, BS_AUTORADIOBUTTON, "        TM:", 3, 342, 42, 10),
            RolloutControl(WC_BUTTON, 1342, BS_AUTORADIOBUTTON, "Vertex Color Channel", 3, 357, 80, 10),
            RolloutControl(WC_BUTTON, 1343, BS_AUTORADIOBUTTON, " Visibility :", 3, 372, 42, 10),
            RolloutControl(WC_COMBOBOX, 1252, kDropDownList | WS_TABSTOP, "", 47, 16, 59, 204),
            RolloutControl(WC_COMBOBOX, 1250, kDropDownList | WS_TABSTOP, "", 47, 31, 59, 204),
            RolloutControl(WC_COMBOBOX, 1147, kDropDownList | WS_TABSTOP, "", 47, 46, 59, 204),
            RolloutControl(WC_STATIC, 1134, SS_RIGHT, "Channel #", 11, 62, 34, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1095, WS_TABSTOP, "", 47, 61, 33, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1096, 0, "", 82, 61, 8, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1500, WS_TABSTOP, "E", 92, 61, 13, 10),
            RolloutControl(WC_COMBOBOX, 1192, kDropDownList | WS_TABSTOP, "", 47, 118, 59, 204),
            RolloutControl(WC_COMBOBOX, 1210, kDropDownList | WS_TABSTOP, "", 47, 133, 59, 204),
            RolloutControl(WC_COMBOBOX, 1193, kDropDownList | WS_TABSTOP, "", 47, 148, 59, 204),
            RolloutControl(WC_COMBOBOX, 1261, kDropDownList | WS_TABSTOP, "", 47, 163, 59, 204),
            RolloutControl(WC_BUTTON, 1318, BS_GROUPBOX, "Group Selection Operator:", 2, 191, 104, 41),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1081, WS_TABSTOP, "None", 6, 200, 95, 12),
            RolloutControl(WC_STATIC, 1103, SS_RIGHT, "Type:", 10, 218, 19, 8),
            RolloutControl(WC_COMBOBOX, 1148, kDropDownList | WS_TABSTOP, "", 32, 215, 70, 204),
            RolloutControl(WC_COMBOBOX, 1260, kDropDownList | WS_TABSTOP, "", 47, 252, 59, 204),
            RolloutControl(WC_BUTTON, 1347, BS_AUTOCHECKBOX | WS_TABSTOP, "Adjusted By Scale", 15, 268, 73, 10),
            RolloutControl(WC_COMBOBOX, 1259, kDropDownList | WS_TABSTOP, "", 47, 280, 59, 204),
            RolloutControl(WC_COMBOBOX, 1255, kDropDownList | WS_TABSTOP, "", 47, 295, 59, 204),
            RolloutControl(WC_COMBOBOX, 1257, kDropDownList | WS_TABSTOP, "", 47, 310, 59, 204),
            RolloutControl(WC_COMBOBOX, 1251, kDropDownList | WS_TABSTOP, "", 47, 325, 59, 204),
            RolloutControl(WC_COMBOBOX, 1262, kDropDownList | WS_TABSTOP, "", 47, 339, 59, 204),
            RolloutControl(WC_COMBOBOX, 1263, kDropDownList | WS_TABSTOP, "", 47, 369, 59, 204),
            RolloutControl(WC_BUTTON, 1322, BS_GROUPBOX, "Viewport/Render Operator:", 2, 385, 104, 26),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1082, WS_TABSTOP, "None", 6, 395, 95, 12),
        };
        return t;
    }();
    return tmpl;
}

// Dialog id 342 has to match the template id given in ParametersDesc, since that number is what
// ties the block's automatic UI to this layout.
const ResourceEntry kInputStandardDialogs[] = {{RT_DIALOG, 342, &RolloutTemplate(), 1}};
const ModuleResources kInputStandardDialogResources(kInputStandardDialogs, std::size(kInputStandardDialogs));

// A missing id becomes an empty string, so the label code can join and assign texts without
// testing for null.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

// The handler adds no fields; what it needs about the open rollout arrives with the call. That is
// why one object can serve the rollouts of different items.
class PFSubopInputStandardDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
// The parameter block descriptor keeps the address of this object, so it needs static lifetime.
PFSubopInputStandardDlgProc theInputStandardDlgProc;

const SubopClassInfo kPFSubopInputStandardInfo = {kPFSubopInputStandardClassID, "InputStandard", 153, 156, 154, 773};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{825, 851, 824};

// The descriptor is a function-local static, so it is constructed when first asked for. The block
// descriptors ask for it while the module loads, and this form spares them from depending on the
// order of static initialisation.
PFSubopClassDescFor<PFSubopInputStandard>& TheDesc() {
    static PFSubopClassDescFor<PFSubopInputStandard> desc(kPFSubopInputStandardInfo);
    return desc;
}

// The value parameters below carry this flag and the two node picks carry 0 instead, so a reset to
// defaults is requested for the choices but not for the picked nodes.
constexpr int kResetFlag = P_RESET_DEFAULT;

// Data_Type stores the position of the chosen button in its p_ui list: 1319 (ID) stores 0, 1321
// (Time) stores 1, 1007 (Position) stores 2, which is also the default. The list therefore follows
// the data type codes and not the rollout's layout. A new data type needs a button at the end of
// the list and a higher upper bound in p_range.
ParamBlockDesc2& ParametersDesc() {
    // In a list parameter, p_vals gives the stored code of the row at the same place.
    // ParticleID_Type shows texts 112, 445, 1098, 113 and stores 0, 3, 2, 1, so picking the second
    // row, Event Index, stores 3. Rows can be reordered if both lists move together, but a code
    // must keep its meaning: scenes store it, and InputStandardOutputType and InputStandardLabel
    // switch on it.
    static ParamBlockDesc2 desc(
        0, "Parameters", 103, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 342, 103, 0, &theInputStandardDlgProc,
        // Declared in the stored order of ids: 0, 18, 1 to 17, 19, 20.
        kStdDataType, "Data_Type", TYPE_RADIOBTN_INDEX, kResetFlag, 110, p_default, 2, p_range, 0, 19, p_ui, TYPE_RADIO,
        20, 1319, 1321, 1007, 1020, 1022, 1331, 1332, 1333, 1024, 1339, 1341, 1335, 1026, 1342, 1340, 1337, 1338, 1320,
        1336, 1343, p_end, kStdAccelerationType, "Acceleration_Type", TYPE_INT, kResetFlag, 1037, p_default, 7, p_ui,
        TYPE_INTCOMBOBOX, 1252, 5, 124, 119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end, kStdParticleIDType,
        "ParticleID_Type", TYPE_INT, kResetFlag, 111, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1250, 4, 112, 445, 1098,
        113, p_vals, 0, 3, 2, 1, p_end, kStdTimeType, "Time_Type", TYPE_INT, kResetFlag, 243, p_default, 2, p_ui,
        TYPE_INTCOMBOBOX, 1251, 8, 114, 235, 115, 116, 117, 118, 1063, 1064, p_vals, 0, 2, 5, 4, 1, 3, 6, 7, p_end,
        kStdPositionType, "Position_Type", TYPE_INT, kResetFlag, 244, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1192, 4,
        119, 120, 121, 122, p_vals, 0, 4, 5, 6, p_end, kStdSpeedType, "Speed_Type", TYPE_INT, kResetFlag, 123,
        p_default, 7, p_ui, TYPE_INTCOMBOBOX, 1255, 5, 124, 119, 120, 121, 122, p_vals, 7, 0, 4, 5, 6, p_end,
        kStdRotationType, "Rotation_Type", TYPE_INT, kResetFlag, 245, p_default, 13, p_ui, TYPE_INTCOMBOBOX, 1210, 4,
        125, 126, 298, 161, p_vals, 12, 11, 13, 14, p_end, kStdSpinType, "Spin_Type", TYPE_INT, kResetFlag, 128,
        p_default, 15, p_ui, TYPE_INTCOMBOBOX, 1257, 3, 126, 161, 165, p_vals, 11, 14, 15, p_end, kStdScaleType,
        "Scale_Type", TYPE_INT, kResetFlag, 246, p_default, 8, p_ui, TYPE_INTCOMBOBOX, 1193, 7, 129, 130, 131, 119, 120,
        121, 122, p_vals, 8, 9, 10, 0, 4, 5, 6, p_end, kStdSizeType, "Size_Type", TYPE_INT, kResetFlag, 132, p_default,
        9, p_ui, TYPE_INTCOMBOBOX, 1259, 7, 129, 130, 131, 119, 120, 121, 122, p_vals, 8, 9, 10, 0, 4, 5, 6, p_end,
        kStdAdjustedByScale, "Adjusted_By_Scale", TYPE_BOOL, kResetFlag, 133, p_default, TRUE, p_ui,
        TYPE_SINGLECHECKBOX, 1347, p_end, kStdShapeType, "Shape_Type", TYPE_INT, kResetFlag, 134, p_default, 0, p_ui,
        TYPE_INTCOMBOBOX, 1260, 5, 857, 135, 137, 136, 138, p_vals, 4, 1, 0, 2, 3, p_end, kStdScriptType, "Script_Type",
        TYPE_INT, kResetFlag, 139, p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1261, 11, 140, 141, 160, 142, 143, 144, 145,
        119, 146, 147, 148, p_vals, 1, 0, 6, 10, 7, 8, 9, 2, 3, 4, 5, p_end, kStdTMType, "TM_Type", TYPE_INT,
        kResetFlag, 217, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1262, 4, 160, 143, 144, 145, p_vals, 0, 1, 2, 3, p_end,
        kStdMappingType, "Mapping_Type", TYPE_INT, kResetFlag, 247, p_default, 0, p_ui, TYPE_INTCOMBOBOX, 1147, 4, 119,
        149, 150, 151, p_vals, 0, 1, 2, 3, p_end, kStdMapChannel, "Map_Channel", TYPE_INT, kResetFlag, 152, p_default,
        1, p_range, 1, 99, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1095, 1096, 0.5f, p_end, kStdGroupSelectionOperator,
        "Group_Selection_Operator", TYPE_INODE, 0, 248, p_end, kStdGroupType, "Group_Type", TYPE_INT, kResetFlag, 446,
        p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1148, 3, 447, 448, 449, p_vals, 1, 0, 2, p_end, kStdUseE1, "Use_E1",
        TYPE_BOOL, kResetFlag, 780, p_default, FALSE, p_ui, TYPE_CHECKBUTTON, 1500, p_end, kStdVisibilityType,
        "Visibility_Type", TYPE_INT, kResetFlag, 1076, p_default, 1, p_ui, TYPE_INTCOMBOBOX, 1263, 3, 1077, 1029, 1030,
        p_vals, 0, 1, 2, p_end, kStdViewportRenderOperator, "Viewport_Render_Operator", TYPE_INODE, 0, 1078, p_end,
        p_end);
    return desc;
}

// Builds the descriptor and its blocks in their order when the module loads.
const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 2);

// A node qualifies when GroupSelectionFromNode finds something on it. The caller, filter, has
// already turned away null nodes and nodes without an object.
bool AnswersGroupSelection(INode* node) { return GroupSelectionFromNode(node) != nullptr; }

// Either interface is enough. It is looked for on the object GetPFObject returns and not on the
// node's direct object reference, and a null result there counts as no match.
bool AnswersViewportOrRender(INode* node) {
    if (!node || !node->GetObjectRef()) return false;
    Object* object = GetPFObject(node->GetObjectRef());
    return object && (object->GetInterface(PFVIEWPORT_INTERFACE) || object->GetInterface(PFRENDER_INTERFACE));
}

// The fields are filled by position, so this order must follow the declaration of InputExposure.
// Both exposure methods pass this one constant, which keeps the count and the parameter they
// report in step.
const InputExposure kExposure = {kStdDataType, kStdMapping,    kStdSelectedByGroup,
                                 kStdUseE1,    kStdMapChannel, kStdGroupSelectionOperator};

}  // namespace

ClassDesc2* GetPFSubopInputStandardDesc() { return &TheDesc(); }

// ---- output type and label ----

CVNRawDataType InputStandardOutputType(const InputStandardSettings& s) {
    // The rule shared by properties that can be read whole or as one number: code 0, the vector
    // itself, gives Vector, and a component, a magnitude or an average gives Real. Position with
    // code 4 (X) is therefore Real. An unknown code also gives Real.
    auto vectorOrReal = [](int code) { return code == kSubVector ? CVNRawDataType::Vector : CVNRawDataType::Real; };
    switch (s.dataType) {
        case kStdID:
            return CVNRawDataType::Int;
        case kStdTime:
            return CVNRawDataType::Time;
        case kStdPosition:
            return vectorOrReal(s.positionType);
        case kStdSpeed:
            return vectorOrReal(s.speedType);
        case kStdRotation:
            // Axis and Euler both travel as a Vector, so they share the last branch, which also
            // takes unknown codes.
            return s.rotationType == kSubAngle        ? CVNRawDataType::Real
                   : s.rotationType == kSubQuaternion ? CVNRawDataType::Quat
                                                      : CVNRawDataType::Vector;
        case kStdSpin:
            // The fallback differs from Rotation's: what remains here is the rate, a single
            // number.
            return s.spinType == kSubAxis         ? CVNRawDataType::Vector
                   : s.spinType == kSubQuaternion ? CVNRawDataType::Quat
                                                  : CVNRawDataType::Real;
        case kStdScale:
            return vectorOrReal(s.scaleType);
        case kStdSize:
            return vectorOrReal(s.sizeType);
        case kStdShape:
            // Vertex and face counts are whole numbers; surface, volume and extent are measures
            // and come out as Real.
            return s.shapeType == kShapeVertices || s.shapeType == kShapeFaces ? CVNRawDataType::Int
                                                                               : CVNRawDataType::Real;
        case kStdScript:
            // Script codes are their own numbering and not the shared sub-type codes: 6 means
            // Matrix here, while in Position 6 means Z. Codes 1, 3, 4 and 5 reach the default and
            // give Real.
            switch (s.scriptType) {
                case 0:
                    return CVNRawDataType::Int;
                case 2:
                case 7:
                case 8:
                case 9:
                case 10:
                    return CVNRawDataType::Vector;
                case 6:
                    return CVNRawDataType::Matrix;
                default:
                    return CVNRawDataType::Real;
            }
        case kStdTM:
            // Code 0 is the whole matrix; the other three choices each pick one vector out of it.
            return s.tmType == 0 ? CVNRawDataType::Matrix : CVNRawDataType::Vector;
        case kStdMaterialIndex:
            return CVNRawDataType::Int;
        case kStdMapping:
            // Code 0 delivers the mapping coordinates together, and codes 1 to 3 deliver one of
            // them as a number.
            return s.mappingType == 0 ? CVNRawDataType::Vector : CVNRawDataType::Real;
        case kStdVertexColor:
            return CVNRawDataType::Vector;
        case kStdNewInEvent:
        case kStdSelected:
            return CVNRawDataType::Bool;
        case kStdSelectedByGroup:
            // Group type 2 is Switch Time, which answers when instead of whether, so the output
            // changes from Bool to Time. Pre-Step Status (0) and Post-Step Status (1) stay Bool.
            return s.groupType == 2 ? CVNRawDataType::Time : CVNRawDataType::Bool;
        case kStdAccel:
            return vectorOrReal(s.accelerationType);
        case kStdMass:
            return CVNRawDataType::Real;
        case kStdVisibility:
            return CVNRawDataType::Bool;
        default:
            // A data type code outside the known set gives Undef, not a guessed type.
            return CVNRawDataType::Undef;
    }
}

namespace {

// Text id of a shared sub-type code (0 when the code has none).
int SubTypeText(int code) {
    // These codes are shared by Position, Speed, Acceleration, Rotation, Spin, Scale and Size. The
    // function knows them all, including ones a given property does not offer, so callers first
    // check the code with Among.
    switch (code) {
        case kSubVector:
            return 119;
        case kSubX:
            return 120;
        case kSubY:
            return 121;
        case kSubZ:
            return 122;
        case kSubMagnitude:
            return 124;
        case kSubAverage:
            return 129;
        case kSubMaximum:
            return 130;
        case kSubMinimum:
            return 131;
        case kSubAxis:
            return 126;
        case kSubAngle:
            return 125;
        case kSubEuler:
            return 298;
        case kSubQuaternion:
            return 161;
        case kSubRate:
            return 165;
        default:
            return 0;
    }
}

// Keeps a code that is valid elsewhere out of a property that lacks it. Position with code 7, the
// magnitude, does have a text, but 7 is not in Position's set, so no label is made.
bool Among(int code, std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == code) return true;
    return false;
}

// prefix + " " + text of id; false when id is 0.
bool Prefixed(CStr& label, int prefix, int id) {
    // Returns before touching the label, so a failed call leaves the caller's text as it was.
    if (id == 0) return false;
    label = CStr(Text(prefix)) + " " + Text(id);
    return true;
}

// The suffix brings its own leading space, so it can be appended directly: " (scale adjusted)"
// when on, an empty string when off.
CStr ScaleSuffix(bool on) { return on ? CStr(" (") + Text(971) + ")" : CStr(); }

// With no node picked, shared text 104 stands in for the name, so the labels and rollout buttons
// still show something.
CStr NodeName(INode* node) { return node ? CStr(node->GetName()) : CStr(Text(104)); }

}  // namespace

bool InputStandardLabel(const InputStandardSettings& s, CStr& label) {
    // Each branch checks its sub-type code before it writes, so a false result leaves the label
    // unchanged. Codes come from stored parameter values, which is why they are range-checked
    // before they index a text table.
    switch (s.dataType) {
        case kStdID: {
            // Indexed by the stored code and not by the row in the list: code 3 gives text 445,
            // Event Index, although the list shows it second.
            static const int ids[] = {112, 113, 1098, 445};
            if (s.particleIDType < 0 || s.particleIDType > 3) return false;
            label = Text(ids[s.particleIDType]);
            return true;
        }
        case kStdTime:
            // Some texts are joined to prefix 220 and others stand alone. Codes 6 and 7 use longer
            // texts than the list does: code 6 reads "Step Start" in the rollout but "Integration
            // Step Start" on the box, where the heading Time Type is not there to explain it.
            switch (s.timeType) {
                case 0:
                    return Prefixed(label, 220, 114);
                case 1:
                    return Prefixed(label, 220, 117);
                case 2:
                    label = Text(235);
                    return true;
                case 3:
                    return Prefixed(label, 220, 118);
                case 4:
                    label = Text(116);
                    return true;
                case 5:
                    return Prefixed(label, 220, 115);
                case 6:
                    label = Text(1061);
                    return true;
                case 7:
                    label = Text(1062);
                    return true;
                default:
                    return false;
            }
        case kStdPosition:
            // The && makes the set check run first, so Prefixed is not called for a code Position
            // lacks. With code 5 the label is "Position", a space and text 121.
            return Among(s.positionType, {0, 4, 5, 6}) && Prefixed(label, 962, SubTypeText(s.positionType));
        case kStdSpeed:
            return Among(s.speedType, {0, 4, 5, 6, 7}) && Prefixed(label, 967, SubTypeText(s.speedType));
        case kStdRotation:
            return Among(s.rotationType, {11, 12, 13, 14}) && Prefixed(label, 963, SubTypeText(s.rotationType));
        case kStdSpin:
            return Among(s.spinType, {11, 14, 15}) && Prefixed(label, 968, SubTypeText(s.spinType));
        case kStdScale:
            return Among(s.scaleType, {0, 4, 5, 6, 8, 9, 10}) && Prefixed(label, 732, SubTypeText(s.scaleType));
        case kStdSize:
            // The suffix is added only after the main label has succeeded, so a bad code cannot
            // leave a lone suffix behind.
            if (!Among(s.sizeType, {0, 4, 5, 6, 8, 9, 10}) || !Prefixed(label, 966, SubTypeText(s.sizeType)))
                return false;
            label += ScaleSuffix(s.adjustedByScale);
            return true;
        case kStdShape: {
            // Ordered by shape code: vertices, faces, surface, volume, extent. The rollout lists
            // them in another order, starting with Extent.
            static const int ids[] = {137, 135, 136, 138, 857};
            if (s.shapeType < 0 || s.shapeType > 4 || !Prefixed(label, 965, ids[s.shapeType])) return false;
            // The test relies on the two counts having lower codes than kShapeSurface. Scaling a
            // shape does not change how many faces or vertices it has, so the suffix would mean
            // nothing for them. ApplyEnabling uses the same limit for the checkbox.
            if (s.shapeType >= kShapeSurface) label += ScaleSuffix(s.adjustedByScale);
            return true;
        }
        case kStdScript: {
            // Eleven texts for codes 0 to 10. A new script type needs an entry here, a higher
            // bound in the check below, a case in InputStandardOutputType if it is not Real, and a
            // row in the Script_Type list.
            static const int ids[] = {141, 140, 119, 146, 147, 148, 160, 143, 144, 145, 142};
            return s.scriptType >= 0 && s.scriptType <= 10 && Prefixed(label, 964, ids[s.scriptType]);
        }
        case kStdTM: {
            static const int ids[] = {160, 143, 144, 145};
            return s.tmType >= 0 && s.tmType <= 3 && Prefixed(label, 969, ids[s.tmType]);
        }
        case kStdMaterialIndex:
            label = Text(735);
            return true;
        case kStdMapping: {
            static const int ids[] = {119, 149, 150, 151};
            if (s.mappingType < 0 || s.mappingType > 3) return false;
            char channel[16];
            // A 32-bit int needs at most 11 characters and the terminating zero, so 16 bytes hold
            // any channel value. Channel 3 with mapping type 0 gives "Mapping ch# 3 " followed by
            // text 119.
            std::snprintf(channel, sizeof(channel), "%d", s.mapChannel);
            label = CStr(Text(960)) + " ch# " + channel + " " + Text(ids[s.mappingType]);
            return true;
        }
        case kStdVertexColor:
            label = Text(523);
            return true;
        case kStdNewInEvent:
            label = Text(961);
            return true;
        case kStdSelected:
            label = Text(970);
            return true;
        case kStdSelectedByGroup:
            // ReadSettingsFromBlock fills in this node for this data type alone, so the name may
            // be relied on here but not in other branches.
            label = CStr(Text(248)) + ": " + NodeName(s.groupSelectionOperator);
            return true;
        case kStdAccel:
            return Among(s.accelerationType, {0, 4, 5, 6, 7}) && Prefixed(label, 1038, SubTypeText(s.accelerationType));
        case kStdMass:
            label = Text(1039);
            return true;
        case kStdVisibility:
            // Type 0 takes visibility from a picked operator, so its label names that node. Types
            // 1 and 2 use no node and get a fixed text.
            switch (s.visibilityType) {
                case 0:
                    label = CStr(Text(1080)) + ": " + NodeName(s.viewportRenderOperator);
                    return true;
                case 1:
                case 2:
                    label = CStr(Text(1080)) + ": " + Text(s.visibilityType == 1 ? 1029 : 1030);
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// ---- the item ----

PFSubopInputStandard::PFSubopInputStandard() : PFSubopBase(kIcons) { TheDesc().MakeAutoParamBlocks(this); }

ClassDesc* PFSubopInputStandard::GetClassDesc() { return &TheDesc(); }

// Settings are asked for by every consumer's type and socket checks, every
// step; they are read from the block once and kept until it changes.
InputStandardSettings PFSubopInputStandard::ReadSettings() {
    // The lambda runs only when the snapshot is stale. NotifyRefChanged marks it stale when the
    // block reports something, and SetReference does so when a reference is replaced. A new way of
    // changing the block that bypasses both would leave old settings in use.
    return m_settingsSnapshot.Get([this] { return ReadSettingsFromBlock(); });
}

InputStandardSettings PFSubopInputStandard::ReadSettingsFromBlock() {
    InputStandardSettings s;
    IParamBlock2* b = m_pblock;
    // Without a block the caller gets the struct's own initial values. GetOutputType and the
    // socket methods test the block themselves first, so they do not mistake these for real
    // choices.
    if (!b) return s;
    // The second argument of GetInt is the time. Reading at time 0 keeps the settings independent
    // of the current frame, which is what allows one snapshot to serve successive steps.
    s.dataType = b->GetInt(kStdDataType, 0);
    s.particleIDType = b->GetInt(kStdParticleIDType, 0);
    s.timeType = b->GetInt(kStdTimeType, 0);
    s.positionType = b->GetInt(kStdPositionType, 0);
    s.speedType = b->GetInt(kStdSpeedType, 0);
    s.rotationType = b->GetInt(kStdRotationType, 0);
    s.spinType = b->GetInt(kStdSpinType, 0);
    s.scaleType = b->GetInt(kStdScaleType, 0);
    s.sizeType = b->GetInt(kStdSizeType, 0);
    s.adjustedByScale = b->GetInt(kStdAdjustedByScale, 0) != 0;
    s.shapeType = b->GetInt(kStdShapeType, 0);
    s.scriptType = b->GetInt(kStdScriptType, 0);
    s.tmType = b->GetInt(kStdTMType, 0);
    s.mappingType = b->GetInt(kStdMappingType, 0);
    s.mapChannel = b->GetInt(kStdMapChannel, 0);
    // The node picks matter to one data type each; reading a node is the
    // dearest read here, and settings are read several times a step.
    if (s.dataType == kStdSelectedByGroup) s.groupSelectionOperator = NodeParam(b, kStdGroupSelectionOperator);
    s.groupType = b->GetInt(kStdGroupType, 0);
    s.accelerationType = b->GetInt(kStdAccelerationType, 0);
    s.visibilityType = b->GetInt(kStdVisibilityType, 0);
    if (s.dataType == kStdVisibility) s.viewportRenderOperator = NodeParam(b, kStdViewportRenderOperator);
    // The flag is read whatever the data type, so it may be set while Mapping is not chosen. Users
    // of it test both conditions together.
    s.useE1 = b->GetInt(kStdUseE1, 0) != 0;
    return s;
}

CVNRawDataType PFSubopInputStandard::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    return InputStandardOutputType(ReadSettings());
}

int PFSubopInputStandard::NumInputs() {
    if (!m_pblock) return 0;
    // The sockets depend on the choices, so a change of data type, shape type or Use_E1 can add or
    // remove some. NotifyRefChanged checks the wires for those parameters.
    const InputStandardSettings s = ReadSettings();
    if (s.dataType == kStdMapping && s.useE1) return 1;
    // Extent needs one wire, its direction, but that wire sits on index 1. The count must be 2 to
    // make that index reachable, and index 0 then has type Undef.
    if (s.dataType == kStdShape && s.shapeType == kShapeExtent) return 2;
    return 0;
}

CVNRawDataType PFSubopInputStandard::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    if (i == 0) {
        const InputStandardSettings s = ReadSettings();
        // Index 0 has a type in the Use_E1 case alone. When Extent shows two sockets this returns
        // Undef for the first one.
        return s.dataType == kStdMapping && s.useE1 ? CVNRawDataType::EqualInt : CVNRawDataType::Undef;
    }
    // The answer for index 1 does not look at the data type; NumInputs decides whether that socket
    // exists.
    if (i == 1) return CVNRawDataType::Vector;
    return CVNRawDataType::Undef;
}

const char* PFSubopInputStandard::GetDefaultName() { return Text(155); }

bool PFSubopInputStandard::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    InputStandardSettings s = ReadSettings();
    CStr label;
    // The name is replaced only if a label could be made. Otherwise the caller's text stands, yet
    // the method still returns true.
    if (InputStandardLabel(s, label)) name = label;
    // The channel number is part of the Mapping label, so an animated channel controller makes the
    // label itself animated. Other data types do not show the channel and leave the flag false.
    if (s.dataType == kStdMapping) animated = IsAnimatedController(m_pblock->GetController(kStdMapChannel));
    return true;
}

// Socket E1 drives `Map_Channel` through the controller of the wired item's
// parameter 3 (the Parameter item's integer value): both parameters then
// share one controller. Unwiring leaves an independent copy behind.
void PFSubopInputStandard::SetInputNode(int i, ReferenceTarget* source) {
    // The old source must be fetched before the base call, which replaces the wire; ShareSocket
    // needs both ends of the change to link the new controller or leave a copy of the old one.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Only socket 0 carries the map channel. Setting the same source again is not a change, so the
    // shared controller is left alone. The base call has run in either case, so the wire itself is
    // set.
    if (i != 0 || source == before || !m_pblock) return;
    // The map channel follows the wired Parameter sub-operator's value (its
    // parameter 3) through one shared controller, and keeps a copy of it when
    // the wire goes.
    static const ControllerLink kMapChannelLink[] = {{3, kStdMapChannel}};
    ShareSocket(*this, i, source, before, kMapChannelLink, false);
}

// ---- exposure ----

int PFSubopInputStandard::NumExposedParams() { return InputExposedParamCount(m_pblock, kExposure); }

// The index is ignored and the answer depends on the current settings alone, so callers should
// keep to the count from NumExposedParams.
const char* PFSubopInputStandard::GetExposedParam(int, BlockID& block, ParamID& id) {
    return InputExposedParam(m_pblock, kExposure, block, id);
}

void PFSubopInputStandard::ClearExternalLinks() { ClearNodeParam(m_pblock, kStdGroupSelectionOperator); }

bool PFSubopInputStandard::IsAcceptableNode(INode* node) { return filter(node) != 0; }

bool PFSubopInputStandard::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    return ListNodeParam(m_pblock, kStdGroupSelectionOperator, nodes, t);
}

bool PFSubopInputStandard::SetNodeList(Tab<INode*>& nodes) {
    return SetNodeParamFromList(m_pblock, kStdGroupSelectionOperator, nodes);
}

// ---- select by name ----

const char* PFSubopInputStandard::dialogTitle() { return Text(m_pickMode == 1 ? 1079 : 240); }
const char* PFSubopInputStandard::buttonText() { return Text(237); }

// Serves both pick dialogs; m_pickMode decides which kind of node passes, 0 for group selections
// and any other value for viewport or render operators. The null tests come first because the
// helpers are handed the node's object.
int PFSubopInputStandard::filter(INode* node) {
    if (!node || !node->GetObjectRef()) return 0;
    return (m_pickMode == 0 ? AnswersGroupSelection(node) : AnswersViewportOrRender(node)) ? 1 : 0;
}

void PFSubopInputStandard::proc(INodeTab& nodeTab) {
    // The mode that chose the filter also chooses the parameter written, so a picked node ends up
    // in the slot it was tested for.
    SetPickedNode(m_pblock, m_pickMode == 1 ? kStdViewportRenderOperator : kStdGroupSelectionOperator, nodeTab);
}

void PFSubopInputStandard::PickGroupSelectionOperator() {
    // The mode must be set before the dialog opens, because dialogTitle, filter and proc are
    // called back from inside it and read the mode.
    m_pickMode = 0;
    PickAmongGroupSelections(this);
}

void PFSubopInputStandard::PickViewportRenderOperator() {
    m_pickMode = 1;
    INode* root = GetCOREInterface()->GetRootNode();
    // The nodes are marked pickable just for the time of the dialog. DoHitByNameDialog is modal
    // and calls proc before it returns, so the marks can be taken back right after it. An early
    // return added between the two calls would leave the scene's nodes marked.
    MarkViewportRenderNodesPickable(root, true);
    GetCOREInterface()->DoHitByNameDialog(this);
    MarkViewportRenderNodesPickable(root, false);
}

// ---- rollout ----

void PFSubopInputStandard::UpdateOutputTypeLabel() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

namespace {

void ApplyEnabling(HWND dialog, IParamBlock2* block) {
    // Values are read straight from the block, since this function is a plain callback that gets
    // the block and not the item.
    const int d = block->GetInt(kStdDataType, 0);
    const bool e = block->GetInt(kStdUseE1, 0) != 0;
    const int s = block->GetInt(kStdShapeType, 0);
    const int v = block->GetInt(kStdVisibilityType, 0);
    EnableControl(dialog, 1252, d == kStdAccel);
    EnableControl(dialog, 1250, d == kStdID);
    EnableControl(dialog, 1251, d == kStdTime);
    EnableControl(dialog, 1192, d == kStdPosition);
    EnableControl(dialog, 1255, d == kStdSpeed);
    EnableControl(dialog, 1210, d == kStdRotation);
    EnableControl(dialog, 1257, d == kStdSpin);
    EnableControl(dialog, 1193, d == kStdScale);
    EnableControl(dialog, 1259, d == kStdSize);
    // The checkbox matters to Size and to the shape measures but not to the face and vertex
    // counts, the same cases in which the label shows the scale suffix.
    EnableControl(dialog, 1347, d == kStdSize || (d == kStdShape && s >= kShapeSurface));
    EnableControl(dialog, 1260, d == kStdShape);
    EnableControl(dialog, 1261, d == kStdScript);
    EnableControl(dialog, 1262, d == kStdTM);
    for (int id : {1147, 1134, 1500}) EnableControl(dialog, id, d == kStdMapping);
    // With E1 on, the channel comes from the wired item, so the spinner is locked. The E button,
    // 1500, is enabled with the Mapping group above so that the user can switch back.
    EnableControl(dialog, 1096, d == kStdMapping && !e);
    for (int id : {1318, 1103, 1148, 1081}) EnableControl(dialog, id, d == kStdSelectedByGroup);
    EnableControl(dialog, 1263, d == kStdVisibility);
    // The node button is useful for visibility type 0 alone, while the list that picks the type,
    // 1263, stays enabled for all three.
    for (int id : {1322, 1082}) EnableControl(dialog, id, d == kStdVisibility && v == 0);
    // The caption is refreshed even while the button is disabled, so a stored pick remains
    // readable. The name is read from the block because the settings snapshot holds the node for
    // one data type only.
    if (HWND button = GetDlgItem(dialog, 1081))
        SetWindowText(button, NodeName(NodeParam(block, kStdGroupSelectionOperator)).data());
    if (HWND button = GetDlgItem(dialog, 1082))
        SetWindowText(button, NodeName(NodeParam(block, kStdViewportRenderOperator)).data());
}

}  // namespace

INT_PTR PFSubopInputStandardDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam) {
    // Ids 1081 and 1082 are the two node buttons of this rollout. The shared procedure does the
    // message handling, and ApplyEnabling supplies the part that is specific to this class.
    return InputRolloutProc(map, hWnd, msg, wParam, lParam, ApplyEnabling, {1081, 1082});
}

// ---- reference messages ----

RefResult PFSubopInputStandard::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                                 RefMessage message) {
    // The item sends its own address along with its notifications. The cast to ReferenceTarget
    // comes first because the class has several bases, and a pointer to another base can have a
    // different address; a receiver must convert back to the same type.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (m_pblock && hTarget == m_pblock) {
        // This comes before any handling because the code below, such as UpdateOutputTypeLabel,
        // reads the settings again and would otherwise see the old ones. It happens for whatever
        // message the block sends, which costs at most one extra read.
        m_settingsSnapshot.Invalidate();
        if (message == REFMSG_CHANGE) {
            // The block reports just that something changed; this call tells which parameter it
            // was.
            const ParamID id = m_pblock->LastNotifyParamID();
            switch (id) {
                case kStdDataType:
                case kStdShapeType:
                case kStdVisibilityType:
                    // These three choices decide which controls are enabled, so the rollout is
                    // refreshed as well as the type label.
                    RefreshUI(kRolloutCommandLayout);
                    UpdateOutputTypeLabel();
                    // A socket may have come or gone with the choice: the
                    // wires that no longer fit go (E1 unwires its channel).
                    if (theHold.Holding()) VerifyInputIntegrity(true);
                    // Sent after the wires have been checked, so items that react by asking for
                    // types and sockets see the final state.
                    NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                    VerifyValidity();
                    break;
                case kStdPositionType:
                case kStdSpeedType:
                case kStdRotationType:
                case kStdSpinType:
                case kStdScaleType:
                case kStdSizeType:
                case kStdScriptType:
                case kStdTMType:
                case kStdMappingType:
                case kStdGroupType:
                case kStdAccelerationType:
                    // These sub-types can change the output type but neither add nor remove a
                    // socket, and no enabling depends on them. The wire check and the rollout
                    // refresh are therefore left out.
                    UpdateOutputTypeLabel();
                    NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                    break;
                case kStdUseE1:
                    RefreshUI(kRolloutCommandLayout);
                    // Wires are cut only while the hold is recording, so that the cut goes into
                    // the same undo step as the change. During undo or redo the hold is not
                    // recording, and the restored wires are left as they are.
                    if (theHold.Holding()) VerifyInputIntegrity(true);
                    NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                    VerifyValidity();
                    break;
                case kStdGroupSelectionOperator:
                case kStdViewportRenderOperator:
                    // While m_presetSaveMode is set, a change of a node pick ends here, so neither
                    // the rollout, the box nor the dependents hear of it.
                    if (m_presetSaveMode) return REF_STOP;
                    RefreshUI(kRolloutCommandLayout);
                    break;
                default:
                    break;
            }
            // Runs for each parameter that gets this far, including those without a case of their
            // own such as Map_Channel, whose value appears in the box label.
            UpdatePViewUI(id);
            NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
        }
        // A picked node was renamed. No parameter changed, but the button captions and the labels
        // that quote the name are out of date.
        if (message == REFMSG_NODE_NAMECHANGE) {
            RefreshUI(kRolloutCommandLayout);
            UpdatePViewUI(kStdGroupSelectionOperator);
            UpdatePViewUI(kStdViewportRenderOperator);
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
        }
    }
    // Reached by messages from other targets and by block messages other than the two handled
    // above, so the default must pass them on to the base class.
    switch (message) {
        case kMsgSubOperatorRolloutBase:
            // For this message partID does not hold change bits but the address of the parameter
            // map whose rollout is to be refreshed.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            UpdateOutputTypeLabel();
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 1:
            // The pick dialog opens from inside the notification, and proc writes the parameter.
            // That leads to a nested call of this method with REFMSG_CHANGE before this call
            // returns.
            PickGroupSelectionOperator();
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 2:
            PickViewportRenderOperator();
            return REF_STOP;
        default:
            return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
    }
}

// The copy is created through the normal constructor, so it already has its own parameter block
// when CloneInto fills it.
RefTargetHandle PFSubopInputStandard::Clone(RemapDir& remap) { return CloneInto(new PFSubopInputStandard, remap); }

void PFSubopInputStandard::SetReference(int i, RefTargetHandle target) {
    PFSubopBase::SetReference(i, target);
    // A block can be swapped as a whole without a parameter message. The snapshot is dropped after
    // the base call has stored the new reference, so the next read takes its values from the new
    // block.
    m_settingsSnapshot.Invalidate();
}

// ---- computation ----

bool PFSubopInputStandard::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // The two checks state the precondition: this container must not yet hold an output or a valid
    // mark from this item. One computation per container is expected.
    HostCheck(outputData(container) == nullptr, "PFSubopInputStandard", 770);
    HostCheck(!validData(container), "PFSubopInputStandard", 771);
    // The plain false returns from here to the filter leave the container without a valid mark.
    // That sets them apart from validWithoutOutput, which records a finished computation with
    // nothing to deliver.
    if (!container || !m_pblock) return false;
    if (!container->GetInterface(CHANNELCONTAINER_INTERFACE)) return false;
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!amount) return false;
    const int count = amount->Count();
    // A container without particles has nothing to compute and is not marked valid.
    if (count < 1) return false;
    InputStandardSettings settings = ReadSettings();
    // With E1 switched on the map channel must come from the wire. If nothing is wired, the
    // computation stops instead of falling back on the stored channel.
    if (settings.dataType == kStdMapping && settings.useE1 && !GetInputNode(0)) return false;

    auto validWithoutOutput = [&] {
        // Both stores are written together: the valid mark says the work is done, and the null
        // output says there is no data. Consumers must therefore accept a valid item with a null
        // output.
        _validData(container) = true;
        _outputData(container) = nullptr;
        return true;
    };
    // The node is kept beside its data so that two cases can be told apart below: no filter wired,
    // which lets all particles through, and a wired filter that gave no usable Bool channel.
    ReferenceTarget* filterNode = GetFilterNode();
    IObject* filterData = GetFilterData(container, globals);
    auto* pass = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    ParticleFilter filter;
    if (pass) {
        // A global channel holds one value for all particles. False means none qualifies, so there
        // is no output; true leaves filter.pass empty, the same state as having no filter.
        if (pass->IsGlobal()) {
            if (!pass->GetValue()) return validWithoutOutput();
        } else {
            filter.pass = pass->GetValues();
            // The flags are matched to particles by index, so there must be at least one per
            // particle. With 10 particles and 8 flags, the last two would be read past the end;
            // the item gives no output instead. Extra flags do no harm.
            if (static_cast<int>(filter.pass.size()) < count) return validWithoutOutput();
        }
    } else if (filterNode) {
        // A filter is wired but delivers no Bool channel. Treating this as no filter would let
        // through particles the filter was meant to hold back, so nothing is output.
        return validWithoutOutput();
    }

    IParticleChannelPoint3R* direction = nullptr;
    // Starts true because most choices need no direction. Only Extent can turn it false, so a null
    // direction by itself is not an error.
    bool haveDirection = true;
    if (settings.dataType == kStdShape && settings.shapeType == kShapeExtent) {
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(1));
        // Asking the wired item for its data for the same container makes the direction channel
        // match these particles. An empty socket gives null and is handled like a source without
        // data.
        IObject* data = source ? source->GetData(container, globals) : nullptr;
        HostCheck(GetInputType(1) == CVNRawDataType::Vector, "PFSubopInputStandard", 2379);
        direction = ChannelPart<IParticleChannelPoint3R>(data, ParticleReadID(kPoint3ChannelWord));
        // A missing direction does not return at once. The evaluation is skipped, and the item
        // still goes through the common ending below.
        haveDirection = direction != nullptr;
    }

    IObject* output =
        haveDirection ? EvaluateInputStandard(settings, container, count, globals, filter, direction) : nullptr;
    // Set even when the evaluation gave nothing, so the result for this container counts as
    // settled. The return value, not this mark, tells whether there is data.
    _validData(container) = true;
    if (output) _outputData(container) = output;
    // The display data is updated for the end of the current step, or for time 0 when no globals
    // were passed.
    UpdateShowData(globals ? TimeValue(globals->GetTimeEnd()) : TimeValue(0));
    return output != nullptr;
}

}  // namespace SubOperators
