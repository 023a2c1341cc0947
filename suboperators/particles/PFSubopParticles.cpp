// Particles: class descriptor, blocks, rollout, sockets and output type,
// exposure, the three data channel links, validity and the reference
// messages. The computation's frame is ParticlesFrame.cpp, the Types'
// computation ParticlesEvaluation.
#include "suboperators/particles/PFSubopParticles.h"

#include <iterator>

#include "core/CVNMessages.h"
#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/IPDViewItem.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/inputs/InputItemRules.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {
namespace {

// Texts only this class shows. The parameters' local names are their
// internal names with blanks (802, "Use Proxy Particles", is Input Custom's).
const ResourceEntry kParticlesStrings[] = {
    StringResource(827, "Particles "),
    StringResource(828, "Outer Radius"),
    StringResource(829, "Core Radius"),
    StringResource(830, "Field Of Vision"),
    StringResource(833, "Closest Particle Index"),
    StringResource(834, "Closest Particle Position"),
    StringResource(835, "Density"),
    StringResource(836, "Density Gradient"),
    StringResource(837, "Closest Particle Distance"),
    StringResource(838, "Number Of Neighbors"),
    StringResource(840, "Use Proxy Filter"),
    StringResource(841, "Filter Data Channel"),
    StringResource(842, "Filter Data Handle"),
    StringResource(843, "Use R2"),
    StringResource(844, "Use Core Radius"),
    StringResource(845, "Use R3"),
    StringResource(846, "Use R4"),
    StringResource(847, "FOV Direction Type"),
    StringResource(848, "Use V6"),
    StringResource(849, "Average speed of particles in surrounding sphere."),
    StringResource(850, "Distance to closest particle in surrounding sphere."),
    StringResource(851, "ID index of closest particle in surrounding sphere."),
    StringResource(852, "Position of closest particle in surrounding sphere in world coordinates."),
    StringResource(853, "Number of particles in surrounding sphere."),
    StringResource(854, "Density of particles in surrounding sphere measured in particles per cubic unit."),
    StringResource(855, "Direction of the greatest particles density change in surrounding sphere."),
    StringResource(856, "Prevalent Speed"),
    StringResource(860, "Use Custom Particle Weight"),
    StringResource(861, "Weight Data Channel"),
    StringResource(862, "Weight Data Handle"),
    StringResource(886, " from Proxy"),
    StringResource(899, "Average value of custom data channel for particles in surrounding sphere."),
    StringResource(900, "Prevalent Custom Data"),
    StringResource(901, "Prevalent Data Channel"),
    StringResource(902, "Prevalent Data Handle"),
    StringResource(929, "Apply Double Filtering"),
    StringResource(1026, "Number Of Particles"),
    StringResource(1027, "Number of particles in event or proxy particle system."),
};
const ModuleResources kParticlesStringResources(kParticlesStrings, std::size(kParticlesStrings));

// Turns a missing string into an empty one, so callers can build a CStr or append to one without
// testing for null.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

// Per Type: its list text and description.
struct TypeTexts {
    // Both fields are string ids, not texts: the first is used for the item's name, the second for
    // the rollout's description.
    int text;
    int description;
};
// Indexed by the Type code, not by the place in the rollout's list. Code 3, for instance, gives
// 838 "Number Of Neighbors" with description 853. A new Type needs its row at the index equal to
// its code.
const TypeTexts kTypeTexts[kParticlesTypeCount] = {
    {837, 850}, {833, 851}, {834, 852}, {838, 853}, {835, 854}, {836, 855}, {856, 849}, {900, 899}, {1026, 1027},
};

// Controls of the rollout that carry no parameter.
enum : int {
    // These ids must match the controls in the dialog template below. The layout update addresses
    // them directly, since the parameter block does not manage them.
    kOutputTypeText = 1136,
    kDescription = 1480,
    kFilterGroup = 1414,
    kRadiiGroup = 1415,
    kOuterLabel = 1137,
    kFOVLabel = 1138,
    kWeightGroup = 1416,
    kPrevalentGroup = 1417,
    kFilterButton = 1452,
    kWeightButton = 1453,
    kPrevalentButton = 1454,
};

// Dialog 828, the rollout, in dialog units. "Apply Double Filtering" and
// "Use Filter For Proxies" share one place: one shows without proxies, the
// other with them.
const DialogTemplate& RolloutTemplate() {
    // Built on the first call and kept for the life of the module, so the returned reference stays
    // valid.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(291);
        t.items = {
            RolloutControl(WC_STATIC, 1135, SS_RIGHT, "Output Type:", 4, 3, 42, 8),
            RolloutControl(WC_STATIC, kOutputTypeText, SS_LEFT, "<Undefined>", 49, 3, 56, 8),
            RolloutControl(WC_COMBOBOX, 1479, kDropDownList | WS_TABSTOP, "", 4, 14, 100, 150),
            RolloutControl(WC_STATIC, kDescription, SS_LEFT, "", 4, 29, 100, 26),
            RolloutControl(WC_BUTTON, 1481, BS_AUTOCHECKBOX | WS_TABSTOP, "Use O1 As Proxy Particles", 4, 57, 100, 10),
            RolloutControl(WC_BUTTON, 1491, BS_AUTOCHECKBOX | WS_TABSTOP, "Apply Double Filtering", 4, 69, 100, 10),
            RolloutControl(WC_BUTTON, 1482, BS_AUTOCHECKBOX | WS_TABSTOP, "Use Filter For Proxies", 4, 69, 100, 10,
                           false),
            RolloutControl(WC_BUTTON, kFilterGroup, BS_GROUPBOX, "Filter Data Channel:", 2, 81, 104, 26),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kFilterButton, WS_TABSTOP, "None", 6, 91, 96, 12),
            RolloutControl(WC_BUTTON, kRadiiGroup, BS_GROUPBOX, "Vicinity Radii and FOV:", 2, 109, 104, 71),
            RolloutControl(WC_STATIC, kOuterLabel, SS_RIGHT, "Outer:", 6, 121, 34, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1145, WS_TABSTOP, "", 42, 120, 36, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1149, 0, "", 78, 120, 7, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1502, WS_TABSTOP, "R2", 88, 120, 14, 10),
            RolloutControl(WC_BUTTON, 1485, BS_AUTOCHECKBOX | WS_TABSTOP, "   Core:", 6, 133, 36, 10),
            RolloutControl(CUSTEDITWINDOWCLASS, 1486, WS_TABSTOP, "", 42, 133, 36, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1487, 0, "", 78, 133, 7, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1501, WS_TABSTOP, "R3", 88, 133, 14, 10),
            RolloutControl(WC_STATIC, kFOVLabel, SS_RIGHT, "Field Of View:", 4, 147, 45, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1105, WS_TABSTOP, "", 50, 146, 28, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1106, 0, "", 78, 146, 7, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1503, WS_TABSTOP, "R4", 88, 146, 14, 10),
            RolloutControl(WC_BUTTON, 1488, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Use Speed As FOV Axis", 6,
                           158, 96, 9),
            RolloutControl(WC_BUTTON, 1280, BS_AUTORADIOBUTTON, "Use V5 As FOV Axis", 6, 168, 96, 9),
            RolloutControl(WC_BUTTON, 1275, BS_AUTOCHECKBOX | WS_TABSTOP, "Use V6 As Position", 4, 184, 100, 10),
            RolloutControl(WC_BUTTON, 1276, BS_AUTOCHECKBOX | WS_TABSTOP, "Use Custom Particle Weight", 4, 196, 100,
                           10),
            RolloutControl(WC_BUTTON, kWeightGroup, BS_GROUPBOX, "Weight Data Channel:", 2, 208, 104, 26),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kWeightButton, WS_TABSTOP, "None", 6, 218, 96, 12),
            RolloutControl(WC_BUTTON, kPrevalentGroup, BS_GROUPBOX, "Data Channel For Prevalent:", 2, 236, 104, 26),
            RolloutControl(CUSTBUTTONWINDOWCLASS, kPrevalentButton, WS_TABSTOP, "None", 6, 246, 96, 12),
            RolloutControl(WC_BUTTON, 1277, BS_AUTOCHECKBOX | WS_TABSTOP, "Search Optimization", 4, 265, 100, 10),
            RolloutControl(WC_BUTTON, 1492, BS_AUTOCHECKBOX | WS_TABSTOP, "Approx. Closest Search", 4, 277, 100, 10),
        };
        return t;
    }();
    return tmpl;
}

const ResourceEntry kParticlesDialogs[] = {{RT_DIALOG, 828, &RolloutTemplate(), 1}};
const ModuleResources kParticlesDialogResources(kParticlesDialogs, std::size(kParticlesDialogs));

const char* OutputTypeName(int code) {
    // The position is the numeric type code, so the order of this table must follow
    // CVNRawDataType. Code 3 gives the Real text; codes outside 1 to 9 give the undefined text.
    static const int ids[] = {IDS_UNDEFINED, IDS_BOOLEAN, IDS_INTEGER,    IDS_REAL, IDS_TIME,
                              IDS_VECTOR,    IDS_QUATERNION, IDS_MATRIX, IDS_PAIR, IDS_COMPLEX};
    return Text(code >= 1 && code <= 9 ? ids[code] : IDS_UNDEFINED);
}

// The shared procedure (R buttons in the Real colour, the layout command,
// the three link buttons) plus command 101, the output type's name.
class PFSubopParticlesDlgProc : public SubopRolloutProc {
public:
    // The first list pairs the buttons R2, R3 and R4 with the type of their sockets. The second
    // pairs each link button with a message, base + 1 to base + 3, which NotifyRefChanged turns
    // into link index 0 to 2. Reordering one side alone would open the picker for the wrong link.
    PFSubopParticlesDlgProc()
        : SubopRolloutProc(UpdateParticlesControls,
                           {{1502, CVNRawDataType::Real}, {1501, CVNRawDataType::Real}, {1503, CVNRawDataType::Real}},
                           {{kFilterButton, kMsgSubOperatorRolloutBase + 1},
                            {kWeightButton, kMsgSubOperatorRolloutBase + 2},
                            {kPrevalentButton, kMsgSubOperatorRolloutBase + 3}}) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The label command carries the type code in lParam. It is handled completely here, so the
        // shared procedure does not see it.
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLabels) {
            SetControlText(hWnd, kOutputTypeText, OutputTypeName(int(lParam)));
            return TRUE;
        }
        return SubopRolloutProc::DlgProc(t, map, hWnd, msg, wParam, lParam);
    }
};

// A static inside the function is built when first asked for. ParametersDesc can therefore take
// the pointer while the module is still loading.
ParamMap2UserDlgProc* RolloutProc() {
    static PFSubopParticlesDlgProc proc;
    return &proc;
}

const SubopClassInfo kPFSubopParticlesInfo = {kPFSubopParticlesClassID, "Particles", 826, 832, 831, 792};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{793, 861, 791};

// The same pattern keeps the class descriptor ready for whoever asks first: the parameter block,
// the block registration at load or an item's constructor.
PFSubopClassDescFor<PFSubopParticles>& TheDesc() {
    static PFSubopClassDescFor<PFSubopParticles> desc(kPFSubopParticlesInfo);
    return desc;
}

constexpr int kReset = P_RESET_DEFAULT;
// Two pi, a full turn in radians. It is both the default and the upper limit of Field_Of_Vision.
constexpr float kFullCircle = 6.2831855f;

// The ids, ranges and control numbers here are relied on elsewhere: the control numbers must match
// the dialog template and UpdateParticlesControls, and block id 0 is the one GetExposedParam
// answers.
ParamBlockDesc2& ParametersDesc() {
    // In the Type entry, nine text ids are followed by nine codes, paired by position: the fourth
    // text, 835 "Density", goes with the fourth code, 4, which is also its row in kTypeTexts.
    // Adding a Type means changing the range, the count, both lists and that table together. The
    // three channel references are declared without the reset flag that the handles beside them
    // have.
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 828, IDS_PARAMETERS, 0,
        RolloutProc(),
        // The list shows the Types in its own order; each entry carries its code.
        kParticlesType, "Type", TYPE_INT, kReset, 249, p_default, 0, p_range, 0, 8, p_ui, TYPE_INTCOMBOBOX, 1479, 9,
        837, 833, 834, 835, 836, 838, 1026, 900, 856, p_vals, 0, 1, 2, 4, 5, 3, 8, 7, 6, p_end,  //
        kParticlesDoubleFiltering, "Apply_Double_Filtering", TYPE_BOOL, kReset, 929, p_default, TRUE, p_ui,
        TYPE_SINGLECHECKBOX, 1491, p_end,  //
        kParticlesUseProxyParticles, "Use_Proxy_Particles", TYPE_BOOL, kReset, 802, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1481, p_end,  //
        kParticlesUseProxyFilter, "Use_Proxy_Filter", TYPE_BOOL, kReset, 840, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1482, p_end,                                                     //
        kParticlesFilterChannel, "Filter_Data_Channel", TYPE_REFTARG, 0, 841, p_sclassID, kSubOperatorSuperClassID, p_end,          //
        kParticlesFilterHandle, "Filter_Data_Handle", TYPE_INT, kReset, 842, p_default, 0, p_end,  //
        kParticlesOuterRadius, "Outer_Radius", TYPE_WORLD, P_ANIMATABLE | kReset, 828, p_default, 10.0f, p_range, 0.0f,
        1e9f, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1145, 1149, SPIN_AUTOSCALE, p_end,  //
        kParticlesUseR2, "Use_R2", TYPE_BOOL, kReset, 843, p_default, FALSE, p_ui, TYPE_CHECKBUTTON, 1502, p_end,  //
        kParticlesUseCoreRadius, "Use_Core_Radius", TYPE_BOOL, kReset, 844, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1485, p_end,  //
        kParticlesCoreRadius, "Core_Radius", TYPE_WORLD, P_ANIMATABLE | kReset, 829, p_default, 0.0f, p_range, 0.0f,
        1e9f, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1486, 1487, SPIN_AUTOSCALE, p_end,  //
        kParticlesUseR3, "Use_R3", TYPE_BOOL, kReset, 845, p_default, FALSE, p_ui, TYPE_CHECKBUTTON, 1501, p_end,  //
        kParticlesFieldOfVision, "Field_Of_Vision", TYPE_ANGLE, P_ANIMATABLE | kReset, 830, p_default, kFullCircle,
        p_range, 0.0f, kFullCircle, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1105, 1106, 1.0f, p_end,  //
        kParticlesUseR4, "Use_R4", TYPE_BOOL, kReset, 846, p_default, FALSE, p_ui, TYPE_CHECKBUTTON, 1503, p_end,  //
        kParticlesFOVDirectionType, "FOV_Direction_Type", TYPE_RADIOBTN_INDEX, kReset, 847, p_default, 0, p_range, 0,
        1, p_ui, TYPE_RADIO, 2, 1488, 1280, p_end,  //
        kParticlesUseV6, "Use_V6", TYPE_BOOL, kReset, 848, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1275, p_end,  //
        kParticlesUseWeight, "Use_Custom_Particle_Weight", TYPE_BOOL, kReset, 860, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1276, p_end,                                                     //
        kParticlesWeightChannel, "Weight_Data_Channel", TYPE_REFTARG, 0, 861, p_sclassID, kSubOperatorSuperClassID, p_end,          //
        kParticlesWeightHandle, "Weight_Data_Handle", TYPE_INT, kReset, 862, p_default, 0, p_end,  //
        kParticlesPrevalentChannel, "Prevalent_Data_Channel", TYPE_REFTARG, 0, 901, p_sclassID, kSubOperatorSuperClassID, p_end,    //
        kParticlesPrevalentHandle, "Prevalent_Data_Handle", TYPE_INT, kReset, 902, p_default, 0, p_end,  //
        kParticlesApproximateClosest, "", TYPE_BOOL, kReset, 0, p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, 1492,
        p_end,  //
        kParticlesSearchOptimization, "", TYPE_BOOL, kReset, 0, p_default, TRUE, p_ui, TYPE_SINGLECHECKBOX, 1277,
        p_end,                                                       //
        kParticlesReserved, "", TYPE_INT, kReset, 0, p_default, 0, p_end,  //
        p_end);
    return desc;
}

// Builds the descriptor and its blocks in their order when the module loads.
const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 6);

// A link takes two parameters: the reference to the item that creates the channel, and an integer
// handle. The two are cleared together wherever a link is dropped.
struct LinkParams {
    ParamID creator, handle;
};
// The index into this table is the link number used throughout: 0 for the filter, 1 for the
// weight, 2 for the prevalent data. The "Select Data Channel" filters, the rollout messages and
// the kLink constants follow the same order.
constexpr LinkParams kLinks[3] = {
    {kParticlesFilterChannel, kParticlesFilterHandle},
    {kParticlesWeightChannel, kParticlesWeightHandle},
    {kParticlesPrevalentChannel, kParticlesPrevalentHandle},
};
// The "Select Data Channel" filter of each link: Bool, Real, Real or Vector.
constexpr int kLinkTypeFilter[3] = {1, 2, 3};

// The type of a linked channel is read from the first input of the item that creates it, since
// that is the data the item takes in. A reference that offers no item interface gives Undef.
CVNRawDataType LinkedType(ReferenceTarget* creator) {
    IPDViewItem* item = GetPDViewItemInterface(creator);
    return item ? item->GetInputType(0) : CVNRawDataType::Undef;
}

}  // namespace

ClassDesc2* GetPFSubopParticlesDesc() { return &TheDesc(); }

// Works from plain values instead of an item, so the caller looks up the linked type first. A type
// code outside the list gives Undef.
CVNRawDataType ParticlesOutputType(int type, bool useCore, bool useWeight, CVNRawDataType linked) {
    switch (type) {
        case kParticlesClosestDistance:
        case kParticlesDensity:
            return CVNRawDataType::Real;
        case kParticlesClosestIndex:
        case kParticlesParticleCount:
            return CVNRawDataType::Int;
        case kParticlesClosestPosition:
        case kParticlesDensityGradient:
        case kParticlesPrevalentSpeed:
            return CVNRawDataType::Vector;
        case kParticlesNeighbourCount:
            // The neighbour count changes type with the settings: a plain count is Int, while a
            // core radius or custom weights make it Real. Toggling either one can therefore change
            // what wired readers receive, which is why both count as socket changes in
            // NotifyRefChanged.
            return useCore || useWeight ? CVNRawDataType::Real : CVNRawDataType::Int;
        case kParticlesPrevalentData:
            // Prevalent data takes the type of its linked channel, so without a usable link the
            // output type is Undef.
            return linked;
        default:
            return CVNRawDataType::Undef;
    }
}

// ---- the item ----

PFSubopParticles::PFSubopParticles() : PFSubopBase(kIcons) { TheDesc().MakeAutoParamBlocks(this); }

ClassDesc* PFSubopParticles::GetClassDesc() { return &TheDesc(); }

RefTargetHandle PFSubopParticles::Clone(RemapDir& remap) { return CloneInto(new PFSubopParticles, remap); }

// Answers -1 without a block, which matches no Type code. Code that indexes a table with the
// result must check the range first.
int PFSubopParticles::Type() const { return m_pblock ? m_pblock->GetInt(kParticlesType, 0) : -1; }

// A missing block reads as a flag that is off, so callers can combine flags without testing the
// block themselves.
bool PFSubopParticles::Flag(ParamID id) const { return m_pblock && m_pblock->GetInt(id, 0) != 0; }

const char* PFSubopParticles::GetDefaultName() { return Text(827); }

// Builds the name from the Type's list text, with a suffix for proxies: Density with
// Use_Proxy_Particles on becomes "Density from Proxy". Both settings feed the name, so a change of
// either also announces a changed box.
bool PFSubopParticles::GetDynamicName(CStr& name, bool& extra) {
    extra = false;
    if (!m_pblock) return false;
    const int type = Type();
    // Codes outside the table give an empty name instead of reading past its end.
    CStr text(type >= 0 && type < kParticlesTypeCount ? Text(kTypeTexts[type].text) : "");
    if (Flag(kParticlesUseProxyParticles)) text += Text(886);
    name = text;
    return true;
}

CVNRawDataType PFSubopParticles::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    const int type = Type();
    // The linked item is consulted only for prevalent data; for the other Types the argument would
    // not be used.
    return ParticlesOutputType(type, Flag(kParticlesUseCoreRadius), Flag(kParticlesUseWeight),
                               type == kParticlesPrevalentData ? LinkedType(Link(kLinkPrevalent).Creator())
                                                               : CVNRawDataType::Undef);
}

// Sockets have fixed numbers, so the answer is the highest one in use plus one, tested from the
// top down. With Use_V6 alone the count is 6, although GetInputType answers Undef for sockets 0 to
// 4. The sockets are not packed together, so switching one option leaves the numbers of the others
// as they were.
int PFSubopParticles::NumInputs() {
    if (!m_pblock) return 0;
    const int type = Type();
    // The density gradient and the particle count use no field of vision, so the axis and R4
    // settings are ignored for them even when they are still stored as on.
    const bool cone = type != kParticlesDensityGradient && type != kParticlesParticleCount;
    if (Flag(kParticlesUseV6) && type != kParticlesParticleCount) return 6;
    if (cone && m_pblock->GetInt(kParticlesFOVDirectionType, 0) == 1) return 5;
    if (cone && Flag(kParticlesUseR4)) return 4;
    if (type >= kParticlesNeighbourCount && type <= kParticlesPrevalentData && Flag(kParticlesUseR3)) return 3;
    if (Flag(kParticlesUseR2) && type != kParticlesParticleCount) return 2;
    // At this point the proxy object is the one socket left. It is also the only one the particle
    // count can have, since the tests above exclude that Type.
    return Flag(kParticlesUseProxyParticles) ? 1 : 0;
}

CVNRawDataType PFSubopParticles::GetInputType(int i) {
    // This bound does part of the work for the cases below: a socket past the current count is
    // refused here, so the cases need not repeat every condition of NumInputs.
    if (!m_pblock || i < 0 || i >= NumInputs()) return CVNRawDataType::Undef;
    const int type = Type();
    switch (i) {
        case 5:
            // No flag is tested, because index 5 gets past the bound only when NumInputs answers
            // 6, and that requires Use_V6.
            return CVNRawDataType::Vector;
        case 4:
            // Undef marks a socket that is counted only because a higher one is in use. With
            // Use_V6 on and speed as the axis, socket 4 lies below the count but takes no data.
            return type != kParticlesDensityGradient && m_pblock->GetInt(kParticlesFOVDirectionType, 0) == 1
                       ? CVNRawDataType::Vector
                       : CVNRawDataType::Undef;
        case 3:
            return type != kParticlesDensityGradient && Flag(kParticlesUseR4) ? CVNRawDataType::Real
                                                                             : CVNRawDataType::Undef;
        case 2:
            // The third socket replaces the core radius value, so it needs the core radius itself
            // switched on as well as Use_R3. The comparison leaves out the three closest-particle
            // Types.
            return type > kParticlesClosestPosition && Flag(kParticlesUseCoreRadius) && Flag(kParticlesUseR3)
                       ? CVNRawDataType::Real
                       : CVNRawDataType::Undef;
        case 1:
            return Flag(kParticlesUseR2) ? CVNRawDataType::Real : CVNRawDataType::Undef;
        case 0:
            return Flag(kParticlesUseProxyParticles) ? CVNRawDataType::Object : CVNRawDataType::Undef;
        default:
            return CVNRawDataType::Undef;
    }
}

bool PFSubopParticles::IsValid() {
    // The answer is kept in m_validity and worked out again only after it has been set back to
    // undetermined. This step records failures alone; if none is found, the value stays
    // undetermined and the base class finishes the decision.
    if (m_validity == kValidityUndetermined) {
        // A link counts as missing when its creator gives no item interface, which covers a
        // reference to something that is not an item.
        auto linkMissing = [&](int link) { return !GetPDViewItemInterface(Link(link).Creator()); };
        // Reading the Type ahead of the block test is possible because Type and Flag handle a
        // missing block themselves.
        const int type = Type();
        if (!m_pblock)
            m_validity = kValidityInvalid;
        else if (Flag(kParticlesUseProxyParticles) && Flag(kParticlesUseProxyFilter) && linkMissing(kLinkProxyFilter))
            m_validity = kValidityInvalid;
        else if (type >= kParticlesNeighbourCount && Flag(kParticlesUseWeight) && linkMissing(kLinkWeight))
            m_validity = kValidityInvalid;
        else if (type == kParticlesPrevalentData && linkMissing(kLinkPrevalent))
            m_validity = kValidityInvalid;
    }
    return CVNSimpleSubOperator::IsValid();
}

// ---- exposure ----

namespace {

// The exposed parameters in their order: (id, name string).
int ExposedList(IParamBlock2* block, ParamID ids[3], int names[3]) {
    // Lists the parameters that supply a value themselves; one whose value comes from a socket is
    // left out. Density with Use_R2 and the core radius on, but R3 and R4 off, gives Core_Radius
    // and Field_Of_Vision, so the result is 2. At most three entries are written, which is the
    // size callers must provide.
    if (!block) return 0;
    const int type = block->GetInt(kParticlesType, 0);
    // The particle count uses no radius and no field of vision, so it exposes nothing.
    if (type == kParticlesParticleCount) return 0;
    int n = 0;
    // The comma joins both writes into the one statement the if controls. The id is stored first
    // because the increment in the second write moves n on to the next slot.
    if (!block->GetInt(kParticlesUseR2, 0)) ids[n] = kParticlesOuterRadius, names[n++] = 828;
    if (type > kParticlesClosestPosition && block->GetInt(kParticlesUseCoreRadius, 0) &&
        !block->GetInt(kParticlesUseR3, 0))
        ids[n] = kParticlesCoreRadius, names[n++] = 829;
    if (type != kParticlesDensityGradient && !block->GetInt(kParticlesUseR4, 0))
        ids[n] = kParticlesFieldOfVision, names[n++] = 830;
    return n;
}

}  // namespace

// Count and lookup share ExposedList, so the indices accepted by GetExposedParam match this number
// for as long as the settings do not change.
int PFSubopParticles::NumExposedParams() {
    ParamID ids[3];
    int names[3];
    return ExposedList(m_pblock, ids, names);
}

const char* PFSubopParticles::GetExposedParam(int i, BlockID& block, ParamID& id) {
    ParamID ids[3];
    int names[3];
    const int n = ExposedList(m_pblock, ids, names);
    // Outside the list the answer is null, and block and id are left as the caller had them.
    if (i < 0 || i >= n) return nullptr;
    block = 0;
    id = ids[i];
    return GetString(names[i]);
}

// ---- links ----

DataChannelLink PFSubopParticles::Link(int link) const {
    // An index outside 0 to 2 gives a default link, not tied to any block. Otherwise the result
    // ties the item's block to the two parameter ids of that link, and the accessors below work
    // through it.
    if (link < 0 || link > 2) return {};
    return {m_pblock, kLinks[link].creator, kLinks[link].handle};
}

int PFSubopParticles::GetLinkedDataHandle(int link) { return Link(link).Handle(); }

void PFSubopParticles::SetDataChannelLink(int link, ReferenceTarget* creator) { Link(link).Set(creator); }

// A link number this item does not have is reported as valid, and creatorHandle is then not
// written. For links 0 to 2 the link itself decides.
bool PFSubopParticles::IsDataChannelLinkValid(int link, int& creatorHandle) {
    return link < 0 || link > 2 || Link(link).IsValid(creatorHandle);
}

void PFSubopParticles::UpdateDataChannelLink(int link, ReferenceTarget* creator) { Link(link).Update(creator); }

ReferenceTarget* PFSubopParticles::GetDataChannelLinkCreator(int link) { return Link(link).Creator(); }

void PFSubopParticles::ClearExternalLinks() {
    for (int link = 0; link < 3; ++link) Link(link).ClearIfExternal(*this);
}

// The index is tested first, so an unknown link answers false without an attempt to set it.
bool PFSubopParticles::LinkItem(int link, ReferenceTarget* creator) {
    return link >= 0 && link <= 2 && Link(link).LinkTo(creator, Text(IDS_PARAMETER_CHANGE_TEXT));
}

// Reached from the three link buttons of the rollout. The kind of channel offered depends on the
// link, and the choice is also told whether proxy particles are in use.
void PFSubopParticles::PickLinkedItem(int link) {
    if (link < 0 || link > 2 || !m_pblock) return;
    LinkItem(link, SelectOutputNewSubop(this, kLinkTypeFilter[link], Flag(kParticlesUseProxyParticles)));
}

// Drops links whose channel no longer has a suitable type, for instance a weight link whose item
// has turned from Real to Vector. NotifyRefChanged calls it when input types have changed, and
// only while an undo record is open.
void PFSubopParticles::CheckLinkTypes() {
    if (!m_pblock) return;
    // These rules must agree with kLinkTypeFilter: Bool for the filter, Real for the weight, Real
    // or Vector for prevalent data. A linked item of undefined type fits none of them and is
    // unlinked.
    auto fits = [](int link, CVNRawDataType type) {
        if (link == kLinkProxyFilter) return type == CVNRawDataType::Bool;
        if (link == kLinkWeight) return type == CVNRawDataType::Real;
        return type == CVNRawDataType::Real || type == CVNRawDataType::Vector;
    };
    for (int link = 0; link < 3; ++link) {
        ReferenceTarget* creator = Link(link).Creator();
        if (!creator || fits(link, LinkedType(creator))) continue;
        // The handle goes first because its change is stopped silently in NotifyRefChanged.
        // Clearing the creator then sends the notice that refreshes the rollout and validity, and
        // by that time the handle is already 0.
        m_pblock->SetValue(kLinks[link].handle, 0, 0);
        m_pblock->SetValue(kLinks[link].creator, 0, static_cast<ReferenceTarget*>(nullptr));
    }
}

// ---- rollout ----

void UpdateParticlesControls(HWND dialog, IParamBlock2* block) {
    // Brings the controls in line with the block and changes no parameter. Settings that do not
    // apply are disabled but keep their values, so they return when the Type is switched back.
    if (!block) return;
    const int type = block->GetInt(kParticlesType, 0);
    auto flag = [block](ParamID id) { return block->GetInt(id, 0) != 0; };
    const bool proxy = flag(kParticlesUseProxyParticles);
    const bool count = type == kParticlesParticleCount;
    SetControlText(dialog, kDescription, type >= 0 && type < kParticlesTypeCount ? Text(kTypeTexts[type].description) : "");
    // The approximate search applies to codes 0 to 2: closest distance, index and position.
    EnableControl(dialog, 1492, type >= kParticlesClosestDistance && type <= kParticlesClosestPosition);
    ShowControl(dialog, 1491, !proxy);
    EnableControl(dialog, 1491, !proxy && !count);
    ShowControl(dialog, 1482, proxy);
    EnableControl(dialog, 1482, proxy);
    // The link to a filter channel needs both the proxy switch and the proxy filter switch, the
    // same pair IsValid tests before it demands the link.
    const bool filterLink = proxy && flag(kParticlesUseProxyFilter);
    EnableControl(dialog, kFilterGroup, filterLink);
    EnableControl(dialog, kFilterButton, filterLink);
    // The name is set even while the button is disabled, so a stored link stays visible.
    SetControlText(dialog, kFilterButton, LinkedItemName(block->GetReferenceTarget(kParticlesFilterChannel, 0)).data());
    EnableControl(dialog, kRadiiGroup, !count);
    EnableControl(dialog, kOuterLabel, !count);
    EnableControl(dialog, 1502, !count);
    // The radius can be typed only while Use_R2 is off; with it on, the value comes from the
    // socket.
    for (int id : {1145, 1149}) EnableControl(dialog, id, !count && !flag(kParticlesUseR2));
    // The Types are named one by one because the density gradient, code 5, lies between them and
    // has no core radius setting; a range test would let it in.
    const bool coreTypes = type == kParticlesNeighbourCount || type == kParticlesDensity ||
                           type == kParticlesPrevalentSpeed || type == kParticlesPrevalentData;
    const bool core = coreTypes && flag(kParticlesUseCoreRadius);
    EnableControl(dialog, 1485, coreTypes);
    EnableControl(dialog, 1501, core);
    for (int id : {1486, 1487}) EnableControl(dialog, id, core && !flag(kParticlesUseR3));
    const bool vision = type != kParticlesDensityGradient && !count;
    // The cast makes the elements of the list one type. With the enum constant left as it is, the
    // compiler could not deduce the list's element type.
    for (int id : {int(kFOVLabel), 1503, 1488, 1280}) EnableControl(dialog, id, vision);
    for (int id : {1105, 1106}) EnableControl(dialog, id, vision && !flag(kParticlesUseR4));
    // Unlike the core radius, the weight also applies to the density gradient, so here a range
    // from code 3 to code 7 serves.
    const bool weightTypes = type >= kParticlesNeighbourCount && type <= kParticlesPrevalentData;
    const bool weightLink = weightTypes && flag(kParticlesUseWeight);
    EnableControl(dialog, 1276, weightTypes);
    EnableControl(dialog, kWeightGroup, weightLink);
    EnableControl(dialog, kWeightButton, weightLink);
    SetControlText(dialog, kWeightButton, LinkedItemName(block->GetReferenceTarget(kParticlesWeightChannel, 0)).data());
    EnableControl(dialog, 1275, !count);
    EnableControl(dialog, 1277, !count);
    const bool prevalent = type == kParticlesPrevalentData;
    EnableControl(dialog, kPrevalentGroup, prevalent);
    EnableControl(dialog, kPrevalentButton, prevalent);
    SetControlText(dialog, kPrevalentButton,
                   LinkedItemName(block->GetReferenceTarget(kParticlesPrevalentChannel, 0)).data());
}

// Sends the current type code to the rollout, where the dialog procedure's label command turns it
// into a name.
void PFSubopParticles::UpdateOutputTypeLabel() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

// ---- reference messages ----

RefResult PFSubopParticles::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message) {
    // Casting to ReferenceTarget first gives receivers an address they can turn back into that
    // type, whatever other bases the item has.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    // Paths that end with base() let the message travel on to the base class, while those that
    // return REF_STOP end it here. The references are captured so that base() passes on the values
    // as they stand at the call.
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    const bool fromParameters = m_pblock && hTarget == m_pblock;
    if (fromParameters && message == REFMSG_CHANGE) {
        const ParamID id = m_pblock->LastNotifyParamID();
        // Shared by the parameters that add, remove or retype sockets. Wires are checked and
        // readers told while an undo record is open, so that dropped wires belong to the same undo
        // step. The layout, the label and validity are refreshed in either case.
        auto socketsChanged = [&](bool box) {
            RefreshUI(kRolloutCommandLayout);
            UpdateOutputTypeLabel();
            if (theHold.Holding()) {
                VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            }
            // Type and the proxy switch are the two callers that pass true, because they also
            // change the item's displayed name.
            if (box) NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
            VerifyValidity();
        };
        switch (id) {
            case kParticlesType:
            case kParticlesUseProxyParticles:
                socketsChanged(true);
                break;
            case kParticlesUseCoreRadius:
            case kParticlesFOVDirectionType:
            case kParticlesUseR2:
            case kParticlesUseR3:
            case kParticlesUseR4:
            case kParticlesUseV6:
            case kParticlesUseWeight:
                socketsChanged(false);
                break;
            case kParticlesUseProxyFilter:
            case kParticlesFilterChannel:
            case kParticlesWeightChannel:
                // While m_presetSaveMode is set, link changes have no effect beyond the stored
                // value: no refresh, no validity check and no notice to dependents.
                if (m_presetSaveMode) return REF_STOP;
                RefreshUI(kRolloutCommandLayout);
                VerifyValidity();
                break;
            case kParticlesPrevalentChannel:
                if (m_presetSaveMode) return REF_STOP;
                RefreshUI(kRolloutCommandLayout);
                // Setting a nonzero value back to 0 comes in again as a change of
                // kParticlesReserved, and that case updates the label and tells the readers.
                // Returning here avoids sending the same notices a second time.
                if (theHold.Holding() && m_pblock->GetInt(kParticlesReserved, 0) != 0) {
                    m_pblock->SetValue(kParticlesReserved, 0, 0);
                    return REF_STOP;
                }
                // The output type of Prevalent Custom Data follows the linked
                // item: its readers and the box learn of the change.
                VerifyValidity();
                // For the other Types this link has no influence on the output, so the readers
                // need not check their wires.
                if (Type() == kParticlesPrevalentData) {
                    UpdateOutputTypeLabel();
                    NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                }
                break;
            case kParticlesReserved:
                UpdateOutputTypeLabel();
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                break;
            case kParticlesFilterHandle:
            case kParticlesWeightHandle:
            case kParticlesPrevalentHandle:
                // A handle is bookkeeping for its link and shows nowhere on the rollout, so its
                // change stops here. The notice that matters comes from the creator parameter.
                return REF_STOP;
            default:
                break;
        }
        UpdatePViewUI(id);
        return base();
    }
    // The link buttons show the names of the linked items, so a renaming reported through the
    // parameter block refreshes their texts.
    if (fromParameters && message == REFMSG_NODE_NAMECHANGE) {
        RefreshUI(kRolloutCommandLayout);
        return base();
    }
    switch (message) {
        case kMsgInputTypesChanged:
            // A change of types elsewhere can make both wires and channel links unsuitable. Both
            // are repaired only while the removal can be recorded for undo.
            if (theHold.Holding()) {
                VerifyInputIntegrity(true);
                CheckLinkTypes();
            }
            return base();
        case kMsgItemDeleted:
            // Here partID carries the deleted item. The links are references held by the parameter
            // block, so the message concerns them when it arrives through that block.
            if (fromParameters && partID) {
                auto* deleted = reinterpret_cast<ReferenceTarget*>(partID);
                // The loop does not stop at the first match, because the same item may serve
                // several links, for example as both weight and prevalent data.
                for (const LinkParams& link : kLinks)
                    if (m_pblock->GetReferenceTarget(link.creator, 0) == deleted) {
                        m_pblock->SetValue(link.handle, 0, 0);
                        m_pblock->SetValue(link.creator, 0, static_cast<ReferenceTarget*>(nullptr));
                    }
            }
            return base();
        case kMsgSubOperatorRolloutBase:
            // partID carries the parameter map of the rollout being opened, which limits the
            // layout refresh to that map. The type label follows because its text starts as
            // "<Undefined>" in the template.
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            UpdateOutputTypeLabel();
            return REF_STOP;
        case kMsgSubOperatorRolloutBase + 1:
        case kMsgSubOperatorRolloutBase + 2:
        case kMsgSubOperatorRolloutBase + 3:
            // Subtracting the base and 1 gives the link number: base + 1 is link 0, the filter,
            // and base + 3 is link 2, the prevalent data. The result of the picking is not
            // reported, and the message ends here.
            PickLinkedItem(int(message - kMsgSubOperatorRolloutBase - 1));
            return REF_STOP;
        default:
            return base();
    }
}

}  // namespace SubOperators
