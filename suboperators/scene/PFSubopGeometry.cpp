// Geometry: class descriptor, blocks, the property table, sockets, seed
// sharing, exposure, the rollout and the reference messages. The evaluation
// lives in GeometryEvaluation.cpp.
#include "suboperators/scene/PFSubopGeometry.h"

#include <span>

#include "core/CVNMessages.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/WiredWords.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {
namespace {

// The names and descriptions are looked up by the numbers in kProperties, in the parameter block
// and in UpdateGeometryControls, so renumbering an entry means changing those places too. Some
// numbers used below, such as 241, 242 and 249, are not defined in this table.
const ResourceEntry kGeometryStrings[] = {
    StringResource(152, "Map Channel"),
    StringResource(461, "Closest Object By Surface"),
    StringResource(462, "Index of the object closest to a particle by the particle / object's-closest-point distance."),
    StringResource(463, "Closest Object By Vertex"),
    StringResource(464, "Index of the object closest to a particle by the particle / object-closest-vertex distance."),
    StringResource(466, "Point on the object's surface closest to a particle."),
    StringResource(467, "Closest Vertex"),
    StringResource(468, "Object's vertex closest to a particle."),
    StringResource(469, "Collision Point"),
    StringResource(470, "Collision point of the object's surface and a particle."),
    StringResource(471, "Face Area"),
    StringResource(472, "Area of the object's face."),
    StringResource(473, "Face Selection"),
    StringResource(474, "Selection status of the object's face."),
    StringResource(475, "Inside Objects"),
    StringResource(476, "Inside/outside status of a particle related to the object's volume."),
    StringResource(479, "Object Number Of Faces"),
    StringResource(480, "Number of faces in the object."),
    StringResource(481, "Object Number Vertices"),
    StringResource(482, "Number of vertices in the object."),
    StringResource(489, "Object Size"),
    StringResource(490, "Width, length and height of the object's bounding box."),
    StringResource(497, "Object Surface"),
    StringResource(498, "Area of the object's surface."),
    StringResource(499, "Object Volume"),
    StringResource(500, "Volume of the space occupied by the object."),
    StringResource(501, "Point Color"),
    StringResource(502, "Color of the point of the object's surface defined by the material."),
    StringResource(503, "Point Self-Illumination"),
    StringResource(504, "Self-Illumination of the point of the object's surface defined by the material."),
    StringResource(505, "Point Mapping"),
    StringResource(506, "Mapping coordinates at the point on the object's surface."),
    StringResource(507, "Point Material Index"),
    StringResource(508, "Sub-material index of the face at the point on the object's surface."),
    StringResource(509, "Point Normal"),
    StringResource(510, "Normal vector at the point on the object's surface."),
    StringResource(511, "Point Opacity"),
    StringResource(512, "Opacity value at the point on the object's surface defined by the material."),
    StringResource(513, "Point Position"),
    StringResource(514, "Position of the point on the object's surface in world coordinates."),
    StringResource(515, "Point Soft Selection"),
    StringResource(516, "Soft selection status of the point on the object's surface."),
    StringResource(517, "Point Speed"),
    StringResource(518, "Linear velocity of the point on object's surface."),
    StringResource(519, "Random Surface Point"),
    StringResource(520, "Random point on the object's surface."),
    StringResource(521, "Random Volume Point"),
    StringResource(522, "Random point inside object's volume in world coordinates with object index it belongs to."),
    StringResource(523, "Vertex Color"),
    StringResource(524, "Vertex color at the object's vertex."),
    StringResource(525, "Vertex Illum"),
    StringResource(526, "Vertex illuminance at the object's vertex."),
    StringResource(527, "Vertex Normal"),
    StringResource(528, "Normal vector at the object's vertex."),
    StringResource(529, "Vertex Opacity"),
    StringResource(530, "Vertex opacity at the object's vertex."),
    StringResource(531, "Vertex Position"),
    StringResource(532, "Position of the object's vertex in world coordinates."),
    StringResource(533, "Vertex Selection"),
    StringResource(534, "Selection status of the object's vertex."),
    StringResource(535, "Vertex Speed"),
    StringResource(536, "Linear velocity of the object's vertex."),
    StringResource(539, "Use Sub-Material"),
    StringResource(540, "Sub-Material Index"),
    StringResource(541, "Map Channel Index"),
    StringResource(544, "Static Objects"),
    StringResource(545, "Animated Surface"),
    StringResource(546, "Geometry Safe Mode"),
    StringResource(547, "Subframe Placement"),
    StringResource(548, "Subframe Geometry"),
    StringResource(550, "Use I3"),
    StringResource(552, "Use V5"),
    StringResource(553, "Use V4"),
    StringResource(678, "Use T2"),
    StringResource(735, "Material Index"),
    StringResource(744, "Separate Group Members"),
    StringResource(745, "Separate Children"),
    StringResource(747, "Geometry "),
    StringResource(786, "Use E7"),
    StringResource(858, "Closest Point Distance"),
    StringResource(859, "Distance from a particle to the closest point on the object's surface."),
    StringResource(873, "Point Color 3D"),
    StringResource(874, "Point Color Gradient"),
    StringResource(875, "Point Color Gradient 3D"),
    StringResource(876, "Point Mapping Gradient"),
    StringResource(877, "Gradient Delta"),
    StringResource(878, "Use R6"),
    StringResource(879, "V5 As RGB Mask"),
    StringResource(880, "V5 As UVW Mask"),
    StringResource(881, "V5 As Particle Speed"),
    StringResource(882, "Color at particle position as defined by 3D material."),
    StringResource(883, "Tangent gradient of color at point on object's surface as defined by material and mask."),
    StringResource(884, "Gradient of color at particle position as defined by 3D material and RGB mask."),
    StringResource(885, "Mapping gradient at the point on the object's surface as defined by UVW mask vector."),
    StringResource(903, "I3 As Compound Index"),
    StringResource(1073, "Closest Point By Surface"),
    StringResource(1074, "Closest Point By Normal"),
    StringResource(1075, "Point on the object's surface with normal aimed at particle."),
};
const ModuleResources kGeometryResources(kGeometryStrings, std::size(kGeometryStrings));

// Replaces a missing string by an empty one, so callers can pass the result on as text without
// testing for null.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

// The property table by code: name, description, output type.
struct PropertyRow {
    // String number of the property's name, shown in the item's box through GetDynamicName.
    int name;
    // String number of the longer text that the rollout shows below the property list.
    int description;
    // The data type the item delivers for this property; it depends on the property alone and not
    // on the wiring switches.
    CVNRawDataType output;
};
// Indexed directly by the property code, so the order of rows is fixed by the codes and not by the
// alphabet. Code 2 reads the third row: name 1073, description 466, output Pair. "Closest Point By
// Normal" has code 36 and therefore stands last here, although the list box shows it third. A new
// property goes at the end, with kGeomTypeCount raised to match.
const PropertyRow kProperties[kGeomTypeCount] = {
    {461, 462, CVNRawDataType::Int},      {463, 464, CVNRawDataType::Int},     {1073, 466, CVNRawDataType::Pair},
    {858, 859, CVNRawDataType::Real},     {467, 468, CVNRawDataType::Int},     {469, 470, CVNRawDataType::Complex},
    {471, 472, CVNRawDataType::Real},     {473, 474, CVNRawDataType::Bool},    {475, 476, CVNRawDataType::Bool},
    {479, 480, CVNRawDataType::Int},      {481, 482, CVNRawDataType::Int},     {489, 490, CVNRawDataType::Vector},
    {497, 498, CVNRawDataType::Real},     {499, 500, CVNRawDataType::Real},    {501, 502, CVNRawDataType::Vector},
    {873, 882, CVNRawDataType::Vector},   {874, 883, CVNRawDataType::Vector},  {875, 884, CVNRawDataType::Vector},
    {503, 504, CVNRawDataType::Vector},   {505, 506, CVNRawDataType::Vector},  {876, 885, CVNRawDataType::Vector},
    {507, 508, CVNRawDataType::Int},      {509, 510, CVNRawDataType::Vector},  {511, 512, CVNRawDataType::Vector},
    {513, 514, CVNRawDataType::Vector},   {515, 516, CVNRawDataType::Real},    {517, 518, CVNRawDataType::Vector},
    {519, 520, CVNRawDataType::Pair},     {521, 522, CVNRawDataType::Pair},    {523, 524, CVNRawDataType::Vector},
    {525, 526, CVNRawDataType::Vector},   {527, 528, CVNRawDataType::Vector},  {529, 530, CVNRawDataType::Vector},
    {531, 532, CVNRawDataType::Vector},   {533, 534, CVNRawDataType::Bool},    {535, 536, CVNRawDataType::Vector},
    {1074, 1075, CVNRawDataType::Pair},
};

// Guards each read of kProperties. It also turns away the -1 that Type returns while the item has
// no parameter block.
bool IsProperty(int type) { return type >= 0 && type < kGeomTypeCount; }

const SubopClassInfo kGeometryInfo{kPFSubopGeometryClassID, "Geometry", 746, 749, 748, 841};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{842, 819, 840};

// Built on first use, because the static objects further down, such as theBlocks, take its address
// while the program is still starting up. A plain global would make that depend on the order of
// initialisation.
PFSubopClassDescFor<PFSubopGeometry>& TheDesc() {
    static PFSubopClassDescFor<PFSubopGeometry> desc(kGeometryInfo);
    return desc;
}

// ---- rollout ----

// Dialog 384, laid out in dialog units (the layout is ours). Check box 1269
// with text 1140 lies over "I3 Designates Objects"; the "New" button lies
// over the seed spinner, which is made hidden and disabled, so the seed
// shows as an edit field with the button.
const DialogTemplate& RolloutTemplate() {
    // Built once by the lambda and kept for the life of the program, since the dialog resource
    // table below stores its address. The control numbers here are repeated in ParametersDesc and
    // UpdateGeometryControls and have to agree with both.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(340);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Output Type:", 4, 4, 44, 8),
            RolloutControl(WC_STATIC, 1417, SS_LEFT, "<Undefined>", 52, 4, 52, 8),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Geometry Property:", 2, 15, 104, 61),
            RolloutControl(WC_COMBOBOX, 1418, kDropDownList | WS_TABSTOP, "", 6, 26, 96, 160),
            RolloutControl(WC_STATIC, 1135, SS_LEFT, "", 6, 41, 96, 32),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Material / Mapping:", 2, 78, 104, 44),
            RolloutControl(WC_BUTTON, 1353, BS_AUTOCHECKBOX | WS_TABSTOP, "Sub-Material #", 6, 88, 60, 10),
            RolloutControl(CUSTEDITWINDOWCLASS, 1101, WS_TABSTOP, "", 68, 88, 26, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1102, 0, "", 94, 88, 7, 10),
            RolloutControl(WC_STATIC, 1131, SS_RIGHT, "Map Channel #", 6, 100, 60, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1103, WS_TABSTOP, "", 68, 99, 26, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1104, 0, "", 94, 99, 7, 10),
            RolloutControl(WC_STATIC, 1132, SS_RIGHT, "Gradient Delta:", 6, 111, 60, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1105, WS_TABSTOP, "", 68, 110, 26, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1106, 0, "", 94, 110, 7, 10),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Objects:", 2, 124, 104, 42),
            RolloutControl(WC_BUTTON, 1265, BS_AUTOCHECKBOX | WS_TABSTOP, "Static Objects", 6, 134, 96, 9),
            RolloutControl(WC_BUTTON, 1257, BS_AUTOCHECKBOX | WS_TABSTOP, "Animated Surface", 6, 144, 96, 9),
            RolloutControl(WC_BUTTON, 1271, BS_AUTOCHECKBOX | WS_TABSTOP, "Geometry Safe Mode", 6, 154, 96, 9),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Subframe Sampling:", 2, 168, 104, 22),
            RolloutControl(WC_BUTTON, 1266, BS_AUTOCHECKBOX | WS_TABSTOP, "Placement", 6, 178, 46, 9),
            RolloutControl(WC_BUTTON, 1267, BS_AUTOCHECKBOX | WS_TABSTOP, "Geometry", 56, 178, 46, 9),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Separate Indexing For:", 2, 192, 104, 22),
            RolloutControl(WC_BUTTON, 1268, BS_AUTOCHECKBOX | WS_TABSTOP, "Group Members", 6, 202, 61, 9),
            RolloutControl(WC_BUTTON, 1258, BS_AUTOCHECKBOX | WS_TABSTOP, "Children", 68, 202, 36, 9),
            RolloutControl(WC_BUTTON, -1, BS_GROUPBOX, "Data Wiring:", 2, 216, 104, 84),
            RolloutControl(WC_BUTTON, 1455, BS_AUTOCHECKBOX | WS_TABSTOP, "T2 As Objects Timing", 6, 226, 96, 9),
            RolloutControl(WC_BUTTON, 1273, BS_AUTOCHECKBOX | WS_TABSTOP, "I3 Designates Objects", 6, 236, 96, 9),
            RolloutControl(WC_BUTTON, 1269, BS_AUTOCHECKBOX, "", 6, 236, 10, 9, false, false),
            RolloutControl(WC_STATIC, 1140, SS_LEFT, "I3 Designates Object/Verts", 18, 237, 84, 8, false),
            RolloutControl(WC_BUTTON, 1463, BS_AUTOCHECKBOX, "", 6, 246, 10, 9, true, false),
            RolloutControl(WC_STATIC, 1464, SS_LEFT, "P4 As Local Coordinates", 18, 247, 84, 8),
            RolloutControl(WC_BUTTON, 1275, BS_AUTOCHECKBOX | WS_TABSTOP, "V4 As Particle Position", 6, 256, 96, 9),
            RolloutControl(WC_BUTTON, 1280, BS_AUTOCHECKBOX | WS_TABSTOP, "V5 As Particle Speed", 6, 266, 96, 9),
            RolloutControl(WC_BUTTON, 1281, BS_AUTOCHECKBOX | WS_TABSTOP, "R6 As Gradient Delta", 6, 276, 96, 9),
            RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 302, 104, 22),
            RolloutControl(WC_STATIC, 1039, SS_RIGHT, "Seed:", 4, 312, 20, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1040, WS_TABSTOP, "", 26, 311, 36, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1041, 0, "", 64, 311, 7, 10, false, false),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 64, 311, 20, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1505, 0, "E7", 88, 311, 16, 10),
        };
        return t;
    }();
    return tmpl;
}

// Ties the template to dialog number 384, the same number ParametersDesc names for its rollout.
const ResourceEntry kGeometryDialogs[] = {{RT_DIALOG, 384, &RolloutTemplate(), 1}};
const ModuleResources kGeometryDialogResources(kGeometryDialogs, std::size(kGeometryDialogs));

// The shared procedure (E7 in the EqualSeed colour, "New" sends 78816)
// plus command 101, the output type's name.
class PFSubopGeometryDlgProc : public SubopRolloutProc {
public:
    // Gives the shared procedure its three particulars: the function that updates the controls,
    // the button painted in a data type's colour, and the button that sends a message. The message
    // of button 1042 is answered in NotifyRefChanged, which draws the new seed.
    PFSubopGeometryDlgProc()
        : SubopRolloutProc(UpdateGeometryControls, {{1505, CVNRawDataType::EqualSeed}},
                           {{1042, kMsgSubOperatorRolloutBase + 1}}) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The label command carries the output type as a number in lParam. It is handled here and
        // goes no further; other messages, the layout command included, pass to the shared
        // procedure.
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLabels) {
            SetControlText(hWnd, 1417, OutputTypeLabel(int(lParam)));
            return TRUE;
        }
        return SubopRolloutProc::DlgProc(t, map, hWnd, msg, wParam, lParam);
    }
};

// One procedure object serves each rollout of this class. It keeps no state of its own here, and
// what it shows comes from the block or the message it is given.
ParamMap2UserDlgProc* GeometryRolloutProc() {
    static PFSubopGeometryDlgProc proc;
    return &proc;
}

// The upper end of the range for the gradient delta; the lower end is 0.
constexpr float kDeltaLimit = 1e9f;

// Describes the one parameter block and ties each parameter to its control in RolloutTemplate. The
// property list holds 37 names followed by 37 codes, matched by position: the third name, 1074,
// goes with the third code, 36. An entry inserted in only one of the two lists would shift all
// later choices to the wrong property. The stored value is the code and not the position, so the
// list can be reordered without changing what saved items mean.
ParamBlockDesc2& ParametersDesc() {
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 384, IDS_PARAMETERS, 0,
        GeometryRolloutProc(),
        // The list is alphabetical; "Closest Point By Normal" (36) stands third.
        kGeomType, "Type", TYPE_INT, P_RESET_DEFAULT, 249, p_default, 0, p_range, 0, 36, p_ui, TYPE_INTLISTBOX, 1418,
        37, 461, 463, 1074, 1073, 858, 467, 469, 471, 473, 475, 479, 481, 489, 497, 499, 501, 873, 874, 875, 503, 505,
        876, 507, 509, 511, 513, 515, 517, 519, 521, 523, 525, 527, 529, 531, 533, 535, p_vals, 0, 1, 36, 2, 3, 4, 5,
        6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
        35, p_end,  //
        kGeomUseSubMaterial, "Use_Sub-Material", TYPE_BOOL, P_RESET_DEFAULT, 539, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1353, p_end,  //
        kGeomSubMaterialIndex, "Sub-Material_Index", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, 540, p_default, 1,
        p_range, 1, 32000, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1101, 1102, 0.25f, p_end,  //
        kGeomMapChannel, "Map_Channel_Index", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, 541, p_default, 1, p_range, -2,
        99, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1103, 1104, 0.25f, p_end,  //
        kGeomGradientDelta, "Gradient_Delta", TYPE_WORLD, P_ANIMATABLE | P_RESET_DEFAULT, 877, p_default, 0.1f,
        p_range, 0.0f, kDeltaLimit, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1105, 1106, SPIN_AUTOSCALE, p_end,  //
        kGeomTimeSource, "", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1, p_range, 0, 1, p_end,  //
        kGeomStatic, "Static_Objects", TYPE_BOOL, P_RESET_DEFAULT, 544, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX,
        1265, p_end,  //
        kGeomAnimatedSurface, "Animated_Surface", TYPE_BOOL, P_RESET_DEFAULT, 545, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1257, p_end,  //
        kGeomSafeMode, "Geometry_Safe_Mode", TYPE_BOOL, P_RESET_DEFAULT, 546, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1271, p_end,  //
        kGeomSubframePlacement, "Subframe_Placement", TYPE_BOOL, P_RESET_DEFAULT, 547, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1266, p_end,  //
        kGeomSubframeGeometry, "Subframe_Geometry", TYPE_BOOL, P_RESET_DEFAULT, 548, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1267, p_end,  //
        kGeomSeparateMembers, "Separate_Group_Members", TYPE_BOOL, P_RESET_DEFAULT, 744, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1268, p_end,  //
        kGeomSeparateChildren, "Separate_Children", TYPE_BOOL, P_RESET_DEFAULT, 745, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1258, p_end,  //
        kGeomUseT2, "Use_T2", TYPE_BOOL, P_RESET_DEFAULT, 678, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1455,
        p_end,  //
        kGeomUseI3, "Use_I3", TYPE_BOOL, P_RESET_DEFAULT, 550, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1273,
        p_end,  //
        kGeomUseV4, "Use_V4", TYPE_BOOL, P_RESET_DEFAULT, 553, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1275,
        p_end,  //
        kGeomUseV5, "Use_V5", TYPE_BOOL, P_RESET_DEFAULT, 552, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1280,
        p_end,  //
        kGeomUseR6, "Use_R6", TYPE_BOOL, P_RESET_DEFAULT, 878, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1281,
        p_end,  //
        kGeomStoredFlag18, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1269,
        p_end,  //
        kGeomStoredFlag19, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1463,
        p_end,  //
        kGeomRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, 241, p_default, 39558, p_range, 1,
        999999999, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end,  //
        kGeomUseE7, "Use_E7", TYPE_BOOL, P_RESET_DEFAULT, 786, p_default, FALSE, p_ui, TYPE_CHECKBUTTON, 1505,
        p_end,  //
        p_end);
    // The static descriptor is filled on the first call and the same object is returned from then
    // on.
    return desc;
}

const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 7);

// The seed socket E7 shares the upstream item's seed (its parameter 10).
constexpr ControllerLink kSeedLink[] = {{10, kGeomRandomSeed}};

}  // namespace

// The descriptor is a static object, so the caller must not delete it.
ClassDesc2* GetPFSubopGeometryDesc() { return &TheDesc(); }

// ---- the property table ----

CVNRawDataType GeometryOutputType(int type) {
    // An unknown code has no output type; Undef is also what an unused socket reports.
    return IsProperty(type) ? kProperties[type].output : CVNRawDataType::Undef;
}
// Returns the string number and not the text; 0 stands for an unknown code.
int GeometryNameString(int type) { return IsProperty(type) ? kProperties[type].name : 0; }
int GeometryDescriptionString(int type) { return IsProperty(type) ? kProperties[type].description : 0; }

// These properties are read at a given place on the surface, so they need a pair at socket 3
// whatever the switches say. The range test relies on consecutive codes: by the table it covers 18
// to 26, from self-illumination to speed, including mapping gradient and material index. The two
// 3D colour properties are left out because they are read at the particle's position.
bool GeometryHasP4(int type) {
    return type == kGeomFaceArea || type == kGeomFaceSelection || type == kGeomPointColor ||
           type == kGeomPointColorGradient || (type >= kGeomPointSelfIllumination && type <= kGeomPointSpeed);
}
// Also a range test: in the table the vertex properties occupy codes 29 to 35 without a gap.
bool GeometryIsVertexType(int type) { return type >= kGeomVertexColor && type <= kGeomVertexSpeed; }
// Tells where an object index may be wired in as an option. Vertex properties are absent because
// GeometrySocketType gives them the index socket without asking for the switch. The two
// closest-object properties are absent too, as an index is what they deliver.
bool GeometryCanUseI3(int type) {
    switch (type) {
        case kGeomClosestPointBySurface:
        case kGeomClosestPointDistance:
        case kGeomClosestVertex:
        case kGeomCollisionPoint:
        case kGeomPointColor3D:
        case kGeomPointColorGradient3D:
        case kGeomRandomSurfacePoint:
        case kGeomRandomVolumePoint:
        case kGeomClosestPointByNormal:
            return true;
        default:
            // In the table this range is codes 8 to 13: the inside test, the face and vertex
            // counts, the size, the surface area and the volume.
            return type >= kGeomInsideObjects && type <= kGeomObjectVolume;
    }
}
// Properties that measure from a particle's position, which a wired vector can replace. None of
// them is in GeometryHasP4, so the two uses of socket 3 cannot meet in one property.
bool GeometryCanUseV4(int type) {
    return (type >= kGeomClosestObjectBySurface && type <= kGeomCollisionPoint) || type == kGeomInsideObjects ||
           type == kGeomPointColor3D || type == kGeomPointColorGradient3D || type == kGeomClosestPointByNormal;
}
// The vector plays a different part by property: a mask for the gradients and the particle speed
// for the collision point. UpdateGeometryControls changes the text of the check box to match.
bool GeometryCanUseV5(int type) {
    return type == kGeomCollisionPoint || type == kGeomPointColorGradient || type == kGeomPointColorGradient3D ||
           type == kGeomPointMappingGradient;
}
// Only the two colour gradients qualify. The mapping gradient does not, and UpdateGeometryControls
// uses this same test to enable the gradient delta field.
bool GeometryCanUseR6(int type) { return type == kGeomPointColorGradient || type == kGeomPointColorGradient3D; }
bool GeometryIsRandomType(int type) { return type == kGeomRandomSurfacePoint || type == kGeomRandomVolumePoint; }

// The one place that decides what each socket accepts. A switch alone opens nothing, because the
// property must be able to use it. A switch left on from another property is therefore harmless,
// and it takes effect again when a suitable property is chosen.
CVNRawDataType GeometrySocketType(int type, const GeometrySwitches& s, int socket) {
    switch (socket) {
        case 0:
            return CVNRawDataType::Object;
        case 1:
            // The collision point has no timing socket even with the switch on; the rollout
            // disables check box 1455 for it as well.
            return s.useT2 && type != kGeomCollisionPoint ? CVNRawDataType::Time : CVNRawDataType::Undef;
        case 2:
            // A vertex property cannot work without knowing which vertex, so its index socket is
            // open regardless of the switch. For other properties both the switch and the ability
            // are needed.
            return GeometryIsVertexType(type) || (s.useI3 && GeometryCanUseI3(type)) ? CVNRawDataType::Int
                                                                                     : CVNRawDataType::Undef;
        case 3:
            // The pair is tested first and needs no switch; only properties without it can turn
            // this socket into a position input.
            if (GeometryHasP4(type)) return CVNRawDataType::Pair;
            return s.useV4 && GeometryCanUseV4(type) ? CVNRawDataType::Vector : CVNRawDataType::Undef;
        case 4:
            return s.useV5 && GeometryCanUseV5(type) ? CVNRawDataType::Vector : CVNRawDataType::Undef;
        case 5:
            return s.useR6 && GeometryCanUseR6(type) ? CVNRawDataType::Real : CVNRawDataType::Undef;
        case 6:
            return s.useE7 && GeometryIsRandomType(type) ? CVNRawDataType::EqualSeed : CVNRawDataType::Undef;
        default:
            return CVNRawDataType::Undef;
    }
}

// Counts up to the highest socket in use, including closed ones below it, so that socket numbers
// never shift. A random surface point with only the E7 switch on has 7 inputs, of which 1 to 5 are
// Undef. Face area with all switches off has 4, because its pair sits at socket 3. Socket 0 is
// open for each property, hence the minimum of 1.
int GeometryNumInputs(int type, const GeometrySwitches& s) {
    for (int socket = 6; socket >= 1; --socket)
        if (GeometrySocketType(type, s, socket) != CVNRawDataType::Undef) return socket + 1;
    return 1;
}

// ---- the item ----

PFSubopGeometry::PFSubopGeometry(bool loading) : PFSubopBase(kIcons) {
    // When loading or cloning, the block comes from elsewhere, so no default block is made and no
    // seed is drawn.
    if (loading) return;
    // Must come before NewRand: SetRand drops the seed while there is no block to hold it.
    TheDesc().MakeAutoParamBlocks(this);
    NewRand();
}

ClassDesc* PFSubopGeometry::GetClassDesc() { return &TheDesc(); }

// The copy is made in loading mode, so it starts without a block or a seed of its own and
// CloneInto supplies the contents.
RefTargetHandle PFSubopGeometry::Clone(RemapDir& remap) { return CloneInto(new PFSubopGeometry(true), remap); }

// Without a block the answer is -1, which no property uses, so IsProperty rejects it and the
// lookups fall back to Undef or 0.
int PFSubopGeometry::Type() { return m_pblock ? m_pblock->GetInt(kGeomType, 0) : -1; }
bool PFSubopGeometry::Flag(ParamID id) { return m_pblock && m_pblock->GetInt(id, 0) != 0; }

// Collects the wiring switches so that the socket functions above can work on plain values,
// without access to the item or its block.
GeometrySwitches PFSubopGeometry::Switches() {
    GeometrySwitches s;
    s.useT2 = Flag(kGeomUseT2);
    s.useI3 = Flag(kGeomUseI3);
    s.useV4 = Flag(kGeomUseV4);
    s.useV5 = Flag(kGeomUseV5);
    s.useR6 = Flag(kGeomUseR6);
    s.useE7 = Flag(kGeomUseE7);
    return s;
}

// ---- seed ----

int PFSubopGeometry::NewRand() { return NewNonZeroRand(*this); }
// Reads at time 0, the same time SetRand writes at. Without a block it returns 0, which lies
// outside the seed's range of 1 to 999999999.
int PFSubopGeometry::GetRand() { return m_pblock ? m_pblock->GetInt(kGeomRandomSeed, 0) : 0; }
void PFSubopGeometry::SetRand(int seed) {
    if (m_pblock) m_pblock->SetValue(kGeomRandomSeed, 0, seed);
}

// ---- box ----

bool PFSubopGeometry::GetDynamicName(CStr& name, bool& extra) {
    extra = false;
    if (!m_pblock) return false;
    const int type = Type();
    // An unknown code leaves the caller's name as it was; the function still returns true because
    // the item has a block.
    if (IsProperty(type)) name = Text(kProperties[type].name);
    return true;
}

const char* PFSubopGeometry::GetDefaultName() { return Text(747); }

CVNRawDataType PFSubopGeometry::GetOutputType() {
    return m_pblock ? GeometryOutputType(Type()) : CVNRawDataType::Undef;
}

// ---- sockets ----

int PFSubopGeometry::NumInputs() { return m_pblock ? GeometryNumInputs(Type(), Switches()) : 0; }

// Positions outside the current socket count are Undef, and so are closed sockets between open
// ones. Callers should not take each index below NumInputs as usable.
CVNRawDataType PFSubopGeometry::GetInputType(int i) {
    if (!m_pblock || i < 0 || i >= NumInputs()) return CVNRawDataType::Undef;
    return GeometrySocketType(Type(), Switches(), i);
}

void PFSubopGeometry::SetInputNode(int i, ReferenceTarget* source) {
    // Has to be read before the base call, which replaces the wire; afterwards the old source
    // could no longer be told from the new one.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Only socket 6 carries a seed. Setting the same source again changes nothing, so the sharing
    // is not repeated.
    if (source == before || i != 6 || !m_pblock) return;
    // Wired: one controller drives both seeds; unwired: a copy keeps the
    // value but follows nothing.
    ShareSocket(*this, i, source, before, kSeedLink);
}

// ---- exposure ----

int PFSubopGeometry::NumExposedParams() {
    // Counts the parameters that matter for the current property and are not replaced by a wire.
    // GetExposedParam repeats the same cases and has to be changed along with this function.
    if (!m_pblock) return 0;
    const int type = Type();
    const bool subMaterial = Flag(kGeomUseSubMaterial);
    switch (type) {
        case kGeomPointColor:
        case kGeomPointColor3D:
        case kGeomPointSelfIllumination:
        case kGeomPointOpacity:
            return subMaterial ? 1 : 0;
        case kGeomPointColorGradient:
        case kGeomPointColorGradient3D:
            // With the sub-material on and R6 off the count is 2; with R6 on and the sub-material
            // off it is 0, because the delta then comes from the socket and not from the
            // parameter.
            return (Flag(kGeomUseR6) ? 0 : 1) + (subMaterial ? 1 : 0);
        case kGeomPointMapping:
        case kGeomPointMappingGradient:
            return 1;
        case kGeomRandomSurfacePoint:
        case kGeomRandomVolumePoint:
            // While the seed is shared through E7, the item's own parameter is not offered.
            return Flag(kGeomUseE7) ? 0 : 1;
        default:
            return 0;
    }
}

const char* PFSubopGeometry::GetExposedParam(int i, BlockID& block, ParamID& id) {
    // This check carries the switch below. Properties that expose nothing stop here, so the
    // default case is reached only by the colour, self-illumination and opacity properties with
    // the sub-material switched on.
    if (i < 0 || i >= NumExposedParams()) return nullptr;
    // The item has a single parameter block, number 0.
    block = 0;
    switch (Type()) {
        case kGeomPointColorGradient:
        case kGeomPointColorGradient3D:
            // The index counts only what is exposed. With the sub-material on, 0 is the
            // sub-material and 1 is the delta; with it off, 0 is the delta. If R6 replaces the
            // delta, the count has already ruled out the index that would lead to it.
            if (i == 0 && Flag(kGeomUseSubMaterial)) {
                id = kGeomSubMaterialIndex;
                return Text(735);
            }
            id = kGeomGradientDelta;
            return Text(877);
        case kGeomPointMapping:
        case kGeomPointMappingGradient:
            id = kGeomMapChannel;
            return Text(152);
        case kGeomRandomSurfacePoint:
        case kGeomRandomVolumePoint:
            id = kGeomRandomSeed;
            return Text(241);
        default:
            id = kGeomSubMaterialIndex;
            return Text(735);
    }
}

// ---- rollout ----

void UpdateGeometryControls(HWND dialog, IParamBlock2* block) {
    // Brings each control in line with the current property and switches. It only enables, shows
    // and relabels, and never writes to the block, so values behind disabled controls survive a
    // change of property.
    if (!block) return;
    const int type = block->GetInt(kGeomType, 0);
    auto flag = [&](ParamID id) { return block->GetInt(id, 0) != 0; };
    // An unknown code clears the description, so the text of the previous property does not
    // linger.
    SetControlText(dialog, 1135, IsProperty(type) ? Text(kProperties[type].description) : "");
    // The same six properties for which NumExposedParams looks at the sub-material switch; the two
    // lists belong together.
    const bool subMaterial = type == kGeomPointColor || type == kGeomPointColor3D || type == kGeomPointColorGradient ||
                             type == kGeomPointColorGradient3D || type == kGeomPointSelfIllumination ||
                             type == kGeomPointOpacity;
    EnableControl(dialog, 1353, subMaterial);
    // The number and its spinner need both a fitting property and the check box above them.
    for (int id : {1101, 1102}) EnableControl(dialog, id, subMaterial && flag(kGeomUseSubMaterial));
    const bool gradient = GeometryCanUseR6(type);
    EnableControl(dialog, 1132, gradient);
    // A wired R6 takes the place of the typed delta, so the field is disabled while that switch is
    // on.
    for (int id : {1105, 1106}) EnableControl(dialog, id, gradient && !flag(kGeomUseR6));
    const bool mapping = type == kGeomPointMapping || type == kGeomPointMappingGradient;
    for (int id : {1131, 1103, 1104}) EnableControl(dialog, id, mapping);
    // Placement sampling follows motion within a frame, so it is not offered once the objects are
    // declared static.
    EnableControl(dialog, 1266, !flag(kGeomStatic));
    // Subframe geometry can be chosen only while the surface is marked as animated.
    EnableControl(dialog, 1267, flag(kGeomAnimatedSurface));
    // Offered for codes 0 to 4 of the table, which search for something closest to the particle,
    // and for the later closest-point property with code 36. The collision point, code 5, lies
    // just past this range.
    EnableControl(dialog, 1271, (type >= kGeomClosestObjectBySurface && type <= kGeomClosestVertex) ||
                                    type == kGeomClosestPointByNormal);
    EnableControl(dialog, 1455, type != kGeomCollisionPoint);
    const bool vertex = GeometryIsVertexType(type);
    // Check boxes 1273 and 1269 occupy the same place in the dialog, so exactly one of them is
    // shown: the usual switch, or for vertex properties the fixed box with its label 1140.
    ShowControl(dialog, 1273, !vertex);
    EnableControl(dialog, 1273, GeometryCanUseI3(type));
    ShowControl(dialog, 1269, vertex);
    ShowControl(dialog, 1140, vertex);
    // For vertex properties the index input is not optional, so this box is shown for information
    // and cannot be clicked.
    EnableControl(dialog, 1269, false);
    if (vertex) SetControlText(dialog, 1269, Text(903));
    // The box itself stays disabled for each property, because the pair input cannot be switched
    // off. Only its label is greyed or not, according to whether the property takes the pair.
    EnableControl(dialog, 1463, false);
    EnableControl(dialog, 1464, GeometryHasP4(type));
    EnableControl(dialog, 1275, GeometryCanUseV4(type));
    EnableControl(dialog, 1280, GeometryCanUseV5(type));
    // Picks the wording for socket 4: an RGB mask for the colour gradients, a UVW mask for the
    // mapping gradient, and particle speed otherwise. Properties that cannot use the socket also
    // get the last wording, on a disabled box.
    const int v5Text = gradient ? 879 : type == kGeomPointMappingGradient ? 880 : 881;
    SetControlText(dialog, 1280, Text(v5Text));
    EnableControl(dialog, 1281, gradient);
    const bool random = GeometryIsRandomType(type);
    EnableControl(dialog, 1038, random);
    EnableControl(dialog, 1039, random);
    // With the seed shared through E7, typing a seed or drawing a new one is disabled, but the E7
    // button itself stays enabled below so that the sharing can be switched off again.
    for (int id : {1040, 1041, 1042}) EnableControl(dialog, id, random && !flag(kGeomUseE7));
    EnableControl(dialog, 1505, random);
}

// The other end is the label command in PFSubopGeometryDlgProc, which writes the type's name into
// control 1417.
void PFSubopGeometry::RefreshOutputTypeLabels() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

// ---- reference messages ----

RefResult PFSubopGeometry::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                            RefMessage message) {
    // Identifies this item to the receivers of the messages below. The inner cast picks the
    // ReferenceTarget part of the object first, since its address may differ from that of the
    // whole object under multiple inheritance.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    // Wraps the base call for the several exits below, so that each passes on the same four
    // arguments.
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    // Handles changes of the item's own parameters only; changes from other references fall
    // through to the message switch further down.
    if (m_pblock && hTarget == m_pblock && message == REFMSG_CHANGE) {
        const ParamID id = m_pblock->LastNotifyParamID();
        switch (id) {
            case kGeomType:
            case kGeomUseT2:
            case kGeomUseI3:
            case kGeomUseV4:
            case kGeomUseV5:
            case kGeomUseR6:
                // These parameters can change the set of sockets. The rollout is updated first,
                // then the existing wires are checked, and only then are the dependents told to
                // look at the inputs again, so they find the wires already checked.
                RefreshUI(kRolloutCommandLayout);
                RefreshOutputTypeLabels();
                // Done only while an undo record is open, so that whatever the check changes falls
                // within the same record as the edit.
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                break;
            // Follows the same steps as the cases above but leaves the output label alone, since
            // this switch affects only socket 6 and not the output type.
            case kGeomUseE7:
                RefreshUI(kRolloutCommandLayout);
                if (theHold.Holding()) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                break;
            // These change which controls are enabled but not the sockets, so neither the wires
            // nor the dependents need a check.
            case kGeomUseSubMaterial:
            case kGeomStatic:
            case kGeomAnimatedSurface:
                RefreshUI(kRolloutCommandLayout);
                break;
            default:
                break;
        }
        // Sent for each parameter change, whichever case ran, because the text or sockets in the
        // item's box may depend on it.
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        // Also runs for parameters without a case of their own, so each edit refreshes its own
        // entry in the parameter view.
        UpdatePViewUI(id);
        return base();
    }
    switch (message) {
        // The inputs of a connected item may have changed, so the wires are checked here too,
        // under the same undo condition, before the message goes on to the base.
        case kMsgInputTypesChanged:
            if (theHold.Holding()) VerifyInputIntegrity(true);
            return base();
        // The sender passes its rollout in partID, so the layout is brought up to date for that
        // rollout. REF_STOP ends the message here, as it concerns only this item.
        case kMsgSubOperatorRolloutBase:
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            RefreshOutputTypeLabels();
            return REF_STOP;
        // Arrives from button 1042 through the message set in the constructor of the dialog
        // procedure.
        case kMsgSubOperatorRolloutBase + 1:
            // "New" on a seed that follows a wire is refused with words.
            if (TellFollowsWire(m_pblock, kGeomRandomSeed)) return REF_STOP;
            // Begin and Accept enclose the new seed in one undo step, named by string 242. The
            // refusal above returns before Begin, so it leaves no open record behind.
            theHold.Begin();
            NewRand();
            theHold.Accept(Text(242));
            return REF_STOP;
        default:
            return base();
    }
}

}  // namespace SubOperators
