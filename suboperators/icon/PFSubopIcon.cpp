// The Icon sub-operator: descriptor, blocks, rollout, sockets, seed sharing,
// exposure and messages. The evaluation lives in IconEvaluation.cpp.
#include "suboperators/icon/PFSubopIcon.h"

#include <span>

#include "core/CVNMessages.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/WiredWords.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {

namespace {

// Texts of the module's string table that only this class shows.
enum IconStringID : int {
    // These are ids for GetString and must match the module's string table. Texts without a name
    // here appear as bare numbers in the type table and in the Type list, so a renumbered string
    // has to be changed in both places.
    IDS_RANDOM_SEED = 241,
    IDS_NEW_SEED = 242,
    IDS_TYPE = 249,
    IDS_CLOSEST_POINT = 465,
    IDS_COLLISION_POINT = 469,
    IDS_POINT_NORMAL = 509,
    IDS_POINT_POSITION = 513,
    IDS_POINT_SPEED = 517,
    IDS_RANDOM_SURFACE_POINT = 519,
    IDS_RANDOM_VOLUME_POINT = 521,
    IDS_SUBFRAME_PLACEMENT = 547,
    IDS_SUBFRAME_GEOMETRY = 548,
    IDS_USE_V4 = 553,
    IDS_ICON_DEFAULT_NAME = 684,
    IDS_DISTANCE_TO_ICON = 687,
    IDS_STATIC_ICON = 697,
    IDS_USE_E4 = 783,
    IDS_USE_T1 = 1018,
    IDS_USE_V3 = 1019,
    IDS_ICON_ID = 1068,
};

// The fixed facts about one Type code. Both integers are string ids rather than texts, and the
// output type is what the operator's output socket reports while that Type is chosen.
struct TypeRow {
    int text;         // the display text
    int description;  // shown in the rollout
    CVNRawDataType output;
};
// The Type code is the row index, so rows may only be added at the end and never reordered: code 2
// reads the third row and gives Real, code 17 reads the last and gives Int. Description ids do not
// follow the row order: rows 9 and 10 use 708 and 709, while row 11 uses 707. Readers check the
// code against kIconTypeCount before indexing.
const TypeRow kTypes[kIconTypeCount] = {
    {IDS_CLOSEST_POINT, 698, CVNRawDataType::Vector},
    {IDS_COLLISION_POINT, 699, CVNRawDataType::Complex},
    {IDS_DISTANCE_TO_ICON, 700, CVNRawDataType::Real},
    {688, 701, CVNRawDataType::Bool},
    {689, 702, CVNRawDataType::Vector},
    {690, 703, CVNRawDataType::Quat},
    {691, 704, CVNRawDataType::Vector},
    {692, 705, CVNRawDataType::Vector},
    {693, 706, CVNRawDataType::Vector},
    {694, 708, CVNRawDataType::Vector},
    {695, 709, CVNRawDataType::Quat},
    {696, 707, CVNRawDataType::Matrix},
    {IDS_POINT_NORMAL, 710, CVNRawDataType::Vector},
    {IDS_POINT_POSITION, 711, CVNRawDataType::Vector},
    {IDS_POINT_SPEED, 712, CVNRawDataType::Vector},
    {IDS_RANDOM_SURFACE_POINT, 713, CVNRawDataType::Vector},
    {IDS_RANDOM_VOLUME_POINT, 714, CVNRawDataType::Vector},
    {IDS_ICON_ID, 1069, CVNRawDataType::Int},
};

const SubopClassInfo kIconInfo{kPFSubopIconClassID, "Icon", 683, 686, 685, 838};

// The descriptor is built on the first call, so the static objects further down can take its
// address during start-up without depending on initialization order. The parameter block and the
// object's class queries share this one instance.
PFSubopClassDescFor<PFSubopIcon>& IconDesc() {
    static PFSubopClassDescFor<PFSubopIcon> desc(kIconInfo);
    return desc;
}

// ---- rollout ----

// Dialog 382, laid out in dialog units.
const DialogTemplate& IconRolloutTemplate() {
    // The template is filled once and then reused. Controls 1274 and 1277 (with label 1137) occupy
    // the same spot at 6, 124, and IconRolloutUpdate shows one or the other, so moving one means
    // moving its counterpart.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(174);
        t.items = {
            RolloutControl(WC_STATIC, 1348, SS_RIGHT, "Output Type:", 2, 4, 44, 8),
            RolloutControl(WC_STATIC, 1417, SS_LEFT, "<Undefined>", 48, 4, 58, 8),
            RolloutControl(WC_BUTTON, 1414, BS_GROUPBOX, "Icon Property:", 2, 15, 104, 62),
            RolloutControl(WC_COMBOBOX, 1456, kDropDownList | WS_TABSTOP, "", 6, 25, 96, 150),
            RolloutControl(WC_STATIC, 1458, SS_LEFT, "", 6, 39, 96, 24),
            RolloutControl(WC_BUTTON, 1457, BS_AUTOCHECKBOX | WS_TABSTOP, "Static Icon", 6, 64, 96, 10),
            RolloutControl(WC_BUTTON, 1415, BS_GROUPBOX, "Subframe Sampling:", 2, 79, 104, 22),
            RolloutControl(WC_BUTTON, 1266, BS_AUTOCHECKBOX | WS_TABSTOP, "Placement", 6, 89, 46, 10),
            RolloutControl(WC_BUTTON, 1267, BS_AUTOCHECKBOX | WS_TABSTOP, "Geometry", 56, 89, 46, 10),
            RolloutControl(WC_BUTTON, 1416, BS_GROUPBOX, "Data Wiring:", 2, 103, 104, 44),
            RolloutControl(WC_BUTTON, 1272, BS_AUTOCHECKBOX | WS_TABSTOP, "T1 As Icon Timing", 6, 113, 96, 10),
            RolloutControl(WC_BUTTON, 1274, BS_AUTOCHECKBOX | WS_TABSTOP, "V2 As Particle Position", 6, 124, 96, 10),
            RolloutControl(WC_BUTTON, 1277, BS_AUTOCHECKBOX, "", 6, 124, 10, 10, false, false),
            RolloutControl(WC_STATIC, 1137, SS_LEFT, "V2 As Local Coordinates", 18, 125, 84, 8, false),
            RolloutControl(WC_BUTTON, 1275, BS_AUTOCHECKBOX | WS_TABSTOP, "V3 As Particle Speed", 6, 135, 96, 10),
            RolloutControl(WC_BUTTON, 1038, BS_GROUPBOX, "Uniqueness:", 2, 149, 104, 22),
            RolloutControl(WC_STATIC, 1039, SS_RIGHT, "Seed:", 4, 159, 20, 8),
            RolloutControl(CUSTEDITWINDOWCLASS, 1040, WS_TABSTOP, "", 26, 158, 36, 10),
            RolloutControl(SPINNERWINDOWCLASS, 1041, 0, "", 62, 158, 7, 10, false),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1042, 0, "New", 70, 158, 16, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1500, 0, "E4", 88, 158, 16, 10),
        };
        return t;
    }();
    return tmpl;
}

// The id 382 is also the dialog id given to the parameter block description. The two must agree
// for the block to find its rollout.
const ResourceEntry kIconDialogs[] = {{RT_DIALOG, 382, &IconRolloutTemplate(), 1}};
const ModuleResources g_iconDialogs(kIconDialogs, std::size(kIconDialogs));

// Command 100: the description of the Type and the controls it uses.
void IconRolloutUpdate(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    const int type = block->GetInt(kIconType, 0);
    // The code is checked before it indexes kTypes. An unknown code clears the description text.
    const bool known = type >= 0 && type < kIconTypeCount;
    SetControlText(dialog, 1458, known ? GetString(kTypes[type].description) : "");
    const bool id = type == kIconID;
    const bool isStatic = block->GetInt(kIconStatic, 0) != 0;
    EnableControl(dialog, 1457, !id);
    // A static icon has no use for subframe sampling, and Icon ID uses neither sampling nor
    // timing, so their controls are greyed without changing the stored flags.
    EnableControl(dialog, 1266, !isStatic && !id);
    EnableControl(dialog, 1267, !isStatic && !id);
    EnableControl(dialog, 1272, !id);
    // Control 1277 is a permanently greyed checkbox. It stands in for 1274 on the point types,
    // where the second socket always takes local coordinates and there is nothing to switch.
    EnableControl(dialog, 1277, false);
    // The range test relies on the normal, position and speed codes being consecutive, as rows 12
    // to 14 of kTypes are. The socket methods use the same test.
    const bool pointTypes = type >= kIconPointNormal && type <= kIconPointSpeed;
    ShowControl(dialog, 1277, pointTypes);
    ShowControl(dialog, 1137, pointTypes);
    ShowControl(dialog, 1274, !pointTypes);
    // The enabling of the wiring boxes mirrors NumInputs and GetInputType: a box is active only
    // for Types where its flag opens a socket. A change to the socket rules has to be repeated
    // here.
    EnableControl(dialog, 1274, type >= 0 && type <= kIconLocalCoords);
    EnableControl(dialog, 1275, type == kIconCollisionPoint);
    const bool random = type == kIconRandomSurface || type == kIconRandomVolume;
    const bool seedShared = block->GetInt(kIconUseE4, 0) != 0;
    EnableControl(dialog, 1038, random);
    EnableControl(dialog, 1039, random);
    // While E4 drives the seed, the edit field, spinner and New button are greyed. The E4 button
    // itself stays active for random Types, since it is the way to switch sharing off again.
    for (int control : {1040, 1041, 1042}) EnableControl(dialog, control, random && !seedShared);
    EnableControl(dialog, 1500, random);
}

// The shared procedure plus command 101, the output type's name.
class IconDlgProc : public SubopRolloutProc {
public:
    // The E4 button 1500 is paired with the seed socket type, and the New button 1042 with the
    // message that NotifyRefChanged answers by drawing a seed. The message offset must stay the
    // same in both places.
    IconDlgProc()
        : SubopRolloutProc(IconRolloutUpdate, {{1500, CVNRawDataType::EqualSeed}},
                           {{1042, kMsgSubOperatorRolloutBase + 1}}) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // The output type arrives as an integer in lParam. Only this command is handled here; the
        // rest goes to the shared procedure, including the layout command that leads to
        // IconRolloutUpdate.
        if (msg == WM_COMMAND && LOWORD(wParam) == kRolloutCommandLabels) {
            SetControlText(hWnd, 1417, OutputTypeLabel(int(lParam)));
            return TRUE;
        }
        return SubopRolloutProc::DlgProc(t, map, hWnd, msg, wParam, lParam);
    }
};

ParamMap2UserDlgProc* IconRolloutProc() {
    static IconDlgProc proc;
    return &proc;
}

ParamBlockDesc2& IconParamsDesc() {
    // The arguments are variadic, so the compiler checks neither their order nor their number; one
    // p_end closes each parameter and a final one closes the list. In the Type list, the count 18
    // must match both the string ids and the codes after p_vals, which pair by position: the
    // fourth entry, IDS_ICON_ID, stores 17. A new Type therefore needs a kTypes row, a larger
    // p_range, a new count and an entry in both sequences.
    static ParamBlockDesc2 desc(
        0, "Parameters", IDS_PARAMETERS, &IconDesc(), P_AUTO_CONSTRUCT + P_AUTO_UI, 0,  //
        382, IDS_PARAMETERS, 0, IconRolloutProc(),                                      //
        // The list shows the Types alphabetically; each entry carries its code.
        kIconType, "Type", TYPE_INT, P_RESET_DEFAULT, IDS_TYPE, p_default, int(kIconPivot), p_range, 0, 17, p_ui,
        TYPE_INTLISTBOX, 1456, 18, IDS_CLOSEST_POINT, IDS_COLLISION_POINT, IDS_DISTANCE_TO_ICON, IDS_ICON_ID, 689,
        691, 690, 692, 693, 694, 695, 696, 688, IDS_POINT_NORMAL, IDS_POINT_POSITION, IDS_POINT_SPEED,
        IDS_RANDOM_SURFACE_POINT, IDS_RANDOM_VOLUME_POINT, p_vals, 0, 1, 2, 17, 4, 6, 5, 7, 8, 9, 10, 11, 3, 12, 13,
        14, 15, 16, p_end,  //
        kIconTimeSource, "", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1, p_range, 0, 1, p_end,  //
        kIconStatic, "Static_Icon", TYPE_BOOL, P_RESET_DEFAULT, IDS_STATIC_ICON, p_default, 0, p_ui, TYPE_SINGLECHECKBOX,
        1457, p_end,  //
        kIconSubframePlacement, "Subframe_Placement", TYPE_BOOL, P_RESET_DEFAULT, IDS_SUBFRAME_PLACEMENT, p_default, 0,
        p_ui, TYPE_SINGLECHECKBOX, 1266, p_end,  //
        kIconSubframeGeometry, "Subframe_Geometry", TYPE_BOOL, P_RESET_DEFAULT, IDS_SUBFRAME_GEOMETRY, p_default, 0,
        p_ui, TYPE_SINGLECHECKBOX, 1267, p_end,  //
        kIconUseT1, "Use_T1", TYPE_BOOL, P_RESET_DEFAULT, IDS_USE_T1, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1272,
        p_end,  //
        kIconUseV3, "Use_V3", TYPE_BOOL, P_RESET_DEFAULT, IDS_USE_V3, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1274,
        p_end,  //
        kIconUseV4, "Use_V4", TYPE_BOOL, P_RESET_DEFAULT, IDS_USE_V4, p_default, 0, p_ui, TYPE_SINGLECHECKBOX, 1275,
        p_end,  //
        kIconLocalCoordinates, "", TYPE_BOOL, P_RESET_DEFAULT, 0, p_default, 1, p_ui, TYPE_SINGLECHECKBOX, 1277,
        p_end,  //
        kIconRandomSeed, "Random_Seed", TYPE_INT, P_ANIMATABLE | P_RESET_DEFAULT, IDS_RANDOM_SEED, p_default, 82655,
        p_range, 1, 999999999, p_ui, TYPE_SPINNER, EDITTYPE_POS_INT, 1040, 1041, 1.0f, p_end,  //
        kIconUseE4, "Use_E4", TYPE_BOOL, P_RESET_DEFAULT, IDS_USE_E4, p_default, 0, p_ui, TYPE_CHECKBUTTON, 1500,
        p_end,  //
        p_end);
    return desc;
}

const SubopBlockDescs g_iconBlocks(IconParamsDesc, &IconDesc(), 4);

// The seed socket E4 shares the upstream Parameter's seed (its parameter 10).
constexpr ControllerLink kSeedLink[] = {{10, kIconRandomSeed}};

}  // namespace

ClassDesc2* GetPFSubopIconDesc() { return &IconDesc(); }

// Codes outside the table give Undef, which also covers the -1 that Type returns when there is no
// block.
CVNRawDataType IconOutputTypeOf(int type) {
    if (type < 0 || type >= kIconTypeCount) return CVNRawDataType::Undef;
    return kTypes[type].output;
}

// ---- the object ----

PFSubopIcon::PFSubopIcon(BOOL loading) : PFSubopBase({839, 820, 837}) {
    // An object created for loading or cloning gets its block from elsewhere, so it must not build
    // one or draw a seed here.
    if (loading) return;
    // The block has to exist before the seed is drawn, because SetRand silently drops the value
    // without one. A new icon thus starts with its own seed instead of the default 82655.
    IconDesc().MakeAutoParamBlocks(this);
    NewRand();
}

ClassDesc* PFSubopIcon::GetClassDesc() { return &IconDesc(); }
const char* PFSubopIcon::GetDefaultName() { return GetString(IDS_ICON_DEFAULT_NAME); }

// Passing TRUE keeps the constructor from making a block and a fresh seed that CloneInto would
// then have to replace.
RefTargetHandle PFSubopIcon::Clone(RemapDir& remap) { return CloneInto(new PFSubopIcon(TRUE), remap); }

// Without a block the result is -1, which matches no Type code, so callers that compare against
// specific Types need no null test of their own.
int PFSubopIcon::Type() { return m_pblock ? m_pblock->GetInt(kIconType, 0) : -1; }
bool PFSubopIcon::Flag(ParamID id) { return m_pblock && m_pblock->GetInt(id, 0) != 0; }

// ---- seed ----

int PFSubopIcon::NewRand() { return NewNonZeroRand(*this); }
int PFSubopIcon::GetRand() { return m_pblock ? m_pblock->GetInt(kIconRandomSeed, 0) : 0; }
void PFSubopIcon::SetRand(int seed) {
    if (m_pblock) m_pblock->SetValue(kIconRandomSeed, 0, seed);
}

// ---- box ----

bool PFSubopIcon::GetDynamicName(CStr& name, bool& timeDependent) {
    timeDependent = false;
    if (!m_pblock) return false;
    const int type = Type();
    if (type >= 0 && type < kIconTypeCount) {
        const char* text = GetString(kTypes[type].text);
        // A missing string becomes an empty name, so a null pointer is never assigned to the CStr.
        name = text ? text : "";
    }
    return true;
}

CVNRawDataType PFSubopIcon::GetOutputType() {
    if (!m_pblock) return CVNRawDataType::Undef;
    return IconOutputTypeOf(Type());
}

// ---- sockets ----

int PFSubopIcon::NumInputs() {
    if (!m_pblock) return 0;
    const int type = Type();
    // The count is the highest socket in use plus one, so the tests run from the last socket down
    // and unused sockets below it are still counted. A random Type with E4 on and T1 off reports 4
    // sockets: 0 to 2 are Undef and 3 is EqualSeed. Icon ID has none, even if Use_T1 is still set.
    if (type == kIconID) return 0;
    if ((type == kIconRandomSurface || type == kIconRandomVolume) && Flag(kIconUseE4)) return 4;
    if (type == kIconCollisionPoint && Flag(kIconUseV4)) return 3;
    if (type >= kIconPointNormal && type <= kIconPointSpeed) return 2;
    if (type <= kIconLocalCoords && Flag(kIconUseV3)) return 2;
    return Flag(kIconUseT1) ? 1 : 0;
}

CVNRawDataType PFSubopIcon::GetInputType(int i) {
    if (!m_pblock) return CVNRawDataType::Undef;
    const int type = Type();
    // Rollout labels count sockets from one, so T1, V2, V3 and E4 are indices 0 to 3. The flag
    // names differ from the labels: kIconUseV3 opens index 1, labelled V2, and kIconUseV4 opens
    // index 2, labelled V3.
    switch (i) {
        case 0:
            return Flag(kIconUseT1) ? CVNRawDataType::Time : CVNRawDataType::Undef;
        case 1:
            // The point types need their coordinates, so this socket is open whatever the flags
            // say.
            if (type >= kIconPointNormal && type <= kIconPointSpeed) return CVNRawDataType::Vector;
            if (type >= 0 && type <= kIconLocalCoords && Flag(kIconUseV3)) return CVNRawDataType::Vector;
            return CVNRawDataType::Undef;
        case 2:
            return type == kIconCollisionPoint && Flag(kIconUseV4) ? CVNRawDataType::Vector : CVNRawDataType::Undef;
        case 3:
            // Only the random types read a seed, and only while it is driven:
            // a seed socket not in use lets its wire go like any other.
            return (type == kIconRandomSurface || type == kIconRandomVolume) && Flag(kIconUseE4)
                       ? CVNRawDataType::EqualSeed
                       : CVNRawDataType::Undef;
        default:
            return CVNRawDataType::Undef;
    }
}

void PFSubopIcon::SetInputNode(int i, ReferenceTarget* source) {
    // The old source must be read before the base call replaces it, because ShareSocket needs both
    // ends of the change.
    ReferenceTarget* before = GetInputNode(i);
    CVNSimpleSubOperator::SetInputNode(i, source);
    // Rewiring to the same source, or touching a socket other than the seed's, leaves the seed
    // controller alone.
    if (source == before || i != 3 || !m_pblock) return;
    // Wired: one controller drives both seeds; unwired: a copy keeps the
    // value but follows nothing.
    ShareSocket(*this, i, source, before, kSeedLink);
}

// ---- exposure ----

int PFSubopIcon::NumExposedParams() {
    const int type = Type();
    // The seed is offered only when a random Type reads it and no wire drives it. Without a block,
    // Type gives -1 and the count is 0.
    return (type == kIconRandomSurface || type == kIconRandomVolume) && !Flag(kIconUseE4) ? 1 : 0;
}

const char* PFSubopIcon::GetExposedParam(int i, BlockID& block, ParamID& id) {
    // The block and parameter outputs are left untouched when the result is null.
    if (!m_pblock || i != 0) return nullptr;
    block = 0;
    id = kIconRandomSeed;
    return GetString(IDS_RANDOM_SEED);
}

// ---- rollout and messages ----

void PFSubopIcon::UpdateOutputTypeLabel() { SendOutputTypeLabel(*this, m_pblock, GetOutputType()); }

RefResult PFSubopIcon::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                        RefMessage message) {
    // The cast to ReferenceTarget comes first so that the address sent is that of the base object;
    // with several bases, a raw this could be a different address.
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    if (message == REFMSG_CHANGE && m_pblock && hTarget == m_pblock) {
        const ParamID id = m_pblock->LastNotifyParamID();
        const bool holding = theHold.Holding();
        switch (id) {
            case kIconType:
            case kIconUseT1:
            case kIconUseV3:
            case kIconUseV4:
                RefreshUI(kRolloutCommandLayout);
                UpdateOutputTypeLabel();
                // The sockets are checked only while an undo record is open, and before dependents
                // are told, so they hear of the change after the wires have been checked. Going
                // from a random Type with E4 to Icon ID, for instance, takes the count from 4 to
                // 0.
                if (holding) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                // The displayed name depends on the Type alone, so the wiring flags do not ask for
                // the box to be redrawn.
                if (id == kIconType) NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
                VerifyValidity();
                break;
            // Switching E4 changes the sockets but not the output type, so the label is not
            // refreshed.
            case kIconUseE4:
                RefreshUI(kRolloutCommandLayout);
                if (holding) VerifyInputIntegrity(true);
                NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
                VerifyValidity();
                break;
            case kIconStatic:
                RefreshUI(kRolloutCommandLayout);
                break;
            default:
                break;
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) VerifyInputIntegrity(true);
    } else if (message == kMsgSubOperatorRolloutBase) {
        // For this message partID carries the rollout's parameter map, so only that rollout is
        // laid out again.
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        UpdateOutputTypeLabel();
        return REF_STOP;
    } else if (message == kMsgSubOperatorRolloutBase + 1) {
        // "New" on a seed that follows a wire is refused with words.
        if (TellFollowsWire(m_pblock, kIconRandomSeed)) return REF_STOP;
        // The refusal above comes before Begin, so it leaves no undo record open. Begin and Accept
        // make the new seed a single undo step.
        theHold.Begin();
        NewRand();
        theHold.Accept(GetString(IDS_NEW_SEED));
        return REF_STOP;
    }
    // Block changes and socket messages also reach the base class after the work above, while the
    // two rollout messages have already returned.
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
