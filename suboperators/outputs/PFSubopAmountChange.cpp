// Amount Change: its block, rollout with the record picks, links, delete and
// spawn steps, the spawn-record walk and the command that creates missing
// record channels.
#include "suboperators/outputs/PFSubopAmountChange.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/CVNSelectDataChannel.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataOperator.h"
#include "host/base/Assert.h"
#include "host/base/BitArray.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopAmountChange";

const SubopClassInfo kInfo{kAmountChangeClassID, "AmountChange", 612, 615, 614, 815};

// It is defined above the dialog procedure and the block descriptors because those descriptors
// take its address while they are built, and static objects of one file are initialised in the
// order of their definition.
PFSubopClassDescFor<PFSubopAmountChange> g_desc(kInfo);

// The records' names: internal names of the Use switches and references,
// and the name string of a created Output New.
struct RecordNames {
    // The position in this table is the record number k. The same k selects the switch and link
    // parameters, the slot of the stored handle, the row of kRecordControls and the span in
    // SpawnRecordSpans, so reordering one table alone would cross the records.
    const char* useName;
    const char* linkName;
    int createdName;
    const char* createdFallback;
};
constexpr RecordNames kRecords[kNumSpawnRecords] = {
    {"Use_Is_Current_Parent", "Is_Current_Parent_Data_Channel", 1087, "Is Current Parent "},
    {"Use_Is_Current_Spawn", "Is_Current_Spawn_Data_Channel", 1088, "Is Current Spawn "},
    {"Use_Parent_ID", "Parent_ID_Data_Channel", 1089, "Parent ID "},
    {"Use_Last_Spawn_ID", "Last_Spawn_ID_Data_Channel", 1090, "Last Spawn ID "},
    {"Use_First_Spawn_ID", "First_Spawn_ID_Data_Channel", 1091, "First Spawn ID "},
    {"Use_Current_First_Spawn_ID", "Current_First_Spawn_ID_Data_Channel", 1092, "Current First Spawn ID "},
    {"Use_Older_Sibling_ID", "Older_Sibling_ID_Data_Channel", 1093, "Older Sibling ID "},
    {"Use_Current_Spawn_Count", "Current_Spawn_Count_Data_Channel", 1094, "Current Spawn Count "},
    {"Use_Total_Spawn_Count", "Total_Spawn_Count_Data_Channel", 1095, "Total Spawn Count "},
    {"Use_Current_Spawn_Order", "Current_Spawn_Order_Data_Channel", 1096, "Current Spawn Order "},
};

// The data type a record's channel must hold.
CVNRawDataType RecordType(int link) { return link < 2 ? CVNRawDataType::Bool : CVNRawDataType::Int; }

// The rollout's controls of each record: its Use check box and the button
// that shows and picks its Output New.
struct RecordControls {
    // These ids appear again in UpdateRollout, which addresses a few of them by number, so an id
    // changed here must change there as well.
    int check;
    int button;
    const char* label;
};
constexpr RecordControls kRecordControls[kNumSpawnRecords] = {
    {1442, 1489, "Is Current Parent"},
    {1443, 1490, "Is Current Spawn"},
    {1447, 1494, "Parent ID"},
    {1448, 1495, "Last Spawn ID"},
    {1449, 1496, "First Spawn ID"},
    {1450, 1497, "Current First Spawn ID"},
    {1451, 1498, "Older/Previous Sibling ID"},
    {1444, 1491, "Current Spawn Count"},
    {1445, 1492, "Total Spawn Count"},
    {1446, 1493, "Current Spawn Order"},
};
// The record is added to this base, so ten records take the offsets 1 to 10 and the create command
// has to stay at 11 or above.
constexpr RefMessage kMsgPickRecordChannel = kMsgAmountChangeRolloutBase + 1;  // + the record
constexpr RefMessage kMsgCreateMissingChannels = kMsgAmountChangeRolloutBase + 11;

// Dialog 374, the rollout: mode and sub-mode, the spawn options, the order
// group (the priority order is never used), the ten records and the command
// that creates their missing channels.
const DialogTemplate& RolloutTemplate() {
    // The template is built on the first call and then kept, so the returned reference stays valid
    // afterwards.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(388);
        const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
        t.items = {
            RolloutControl(WC_STATIC, 1103, SS_RIGHT, "Type:", 4, 4, 20, 8),
            RolloutControl(WC_COMBOBOX, 1110, kDropDownList | WS_TABSTOP, "", 28, 2, 76, 204),
            RolloutControl(WC_BUTTON, 1439, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Integer As Amount", 6, 16, 96,
                           10),
            RolloutControl(WC_BUTTON, 1440, BS_AUTORADIOBUTTON, "Integer As Additive", 6, 27, 96, 10),
            RolloutControl(WC_BUTTON, 1441, check, "Reset Particle Age", 6, 39, 96, 10),
            RolloutControl(WC_BUTTON, 1452, check, "Spawns As New In Event", 6, 50, 96, 10),
        };
        AppendOrderGroup(t.items, 62, true, false);
        t.items.push_back(RolloutControl(WC_BUTTON, 1414, BS_GROUPBOX, "Record Spawning To Data:", 2, 114, 104, 254));
        for (int k = 0; k < kNumSpawnRecords; ++k) {
            // Each record takes 24 units: the check box at y and the button 11 below it. The last
            // one, k = 9, has y 340 and a button from 351 to 362, inside the group box that ends
            // at 368.
            const short y = short(124 + 24 * k);
            const RecordControls& c = kRecordControls[k];
            t.items.push_back(RolloutControl(WC_BUTTON, c.check, check, c.label, 6, y, 96, 10));
            t.items.push_back(
                RolloutControl(CUSTBUTTONWINDOWCLASS, c.button, WS_TABSTOP, "None", 14, short(y + 11), 88, 11));
        }
        t.items.push_back(
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1499, WS_TABSTOP, "Create Missing Data Channels", 4, 372, 100, 12));
        return t;
    }();
    return tmpl;
}

// The id 374 has to match the dialog id that MakeParamsDesc gives the parameter block.
const ResourceEntry kDialogs[] = {{RT_DIALOG, 374, &RolloutTemplate(), 1}};
const ModuleResources kDialogResources(kDialogs, std::size(kDialogs));

// Derives texts and enabled states from the block alone and writes nothing back, so it can run
// after any parameter change. The two radio buttons serve both modes and are therefore relabelled
// here.
void UpdateRollout(HWND dialog, IParamBlock2* block) {
    const bool spawn = block->GetInt(kACParamType, 0) == 1;
    auto on = [block](int k) { return block->GetInt(UseSwitchParam(k), 0) != 0; };
    auto linked = [block](int k) { return block->GetReferenceTarget(LinkParam(k), 0); };
    SetControlText(dialog, 1439, spawn ? OutputText(621, "Integer As Amount") : OutputText(619, "False To Delete"));
    SetControlText(dialog, 1440, spawn ? OutputText(622, "Integer As Additive") : OutputText(620, "True To Delete"));
    EnableControl(dialog, 1441, spawn);
    EnableControl(dialog, 1452, spawn);
    // A spawn runs in the Normal phase; so does every output of a Data Test.
    const bool phaseFree = !spawn && !IsPhaseFixed(block);
    for (int id : {1322, 1074, 1021}) EnableControl(dialog, id, phaseFree);
    EnableControl(dialog, 1350, false);
    EnableControl(dialog, 1098, false);
    EnableControl(dialog, 1414, spawn);
    bool missing = false;
    for (int k = 0; k < kNumSpawnRecords; ++k) {
        const RecordControls& c = kRecordControls[k];
        ReferenceTarget* item = linked(k);
        EnableControl(dialog, c.check, spawn);
        SetControlText(dialog, c.button, LinkedItemName(item).data());
        EnableControl(dialog, c.button, spawn && on(k));
        // One switched-on record without a linked item is enough to offer the create command.
        missing = missing || (on(k) && !item);
    }
    EnableControl(dialog, 1499, spawn && missing);
    // A delete needs nothing further: the loop has already disabled the record controls, since
    // each of its conditions includes spawn.
    if (!spawn) return;
    // The first spawn id is kept through the total count, the older sibling
    // through the total count and the last spawn id.
    const bool total = on(kRecordTotalSpawnCount);
    // These lines must follow the loop, which enabled the same controls by the record's own switch
    // alone; here the records they depend on are taken into account.
    EnableControl(dialog, 1449, total);
    EnableControl(dialog, 1496, total && on(kRecordFirstSpawnID));
    if (total) {
        EnableControl(dialog, 1451, on(kRecordLastSpawnID));
        EnableControl(dialog, 1498, on(kRecordLastSpawnID) && on(kRecordOlderSiblingID));
    }
}

// Turns button presses into messages and changes no parameter itself. The messages arrive in
// NotifyRefChanged, where the object does the work.
class PFSubopAmountChangeDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (!block) return FALSE;
        if (msg == WM_INITDIALOG) {
            // The base message passed here is the one that NotifyRefChanged answers with a layout
            // refresh of the map it receives.
            OpenOutputRollout(map, hWnd, kMsgAmountChangeRolloutBase, false);
        } else if (msg == WM_COMMAND) {
            const int id = LOWORD(wParam);
            // RefreshUI is given this same command id, so layout requests made by the object end
            // up in UpdateRollout.
            if (id == kRolloutCommandLayout) UpdateRollout(hWnd, block);
            if (id == 1499) SendRolloutCommand(map, kMsgCreateMissingChannels);
            for (int k = 0; k < kNumSpawnRecords; ++k)
                if (id == kRecordControls[k].button) SendRolloutCommand(map, kMsgPickRecordChannel + k);
        }
        return FALSE;
    }
};
PFSubopAmountChangeDlgProc g_dlgProc;

std::unique_ptr<ParamBlockDesc2> MakeParamsDesc() {
    auto desc =
        std::make_unique<ParamBlockDesc2>(0, "Parameters", IDS_PARAMETERS, &g_desc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
                                          374, IDS_PARAMETERS, 0, &g_dlgProc, p_end);
    // The values 0 and 1 pair with the texts 616 and 617 and mean delete and spawn wherever the
    // class reads the type. The default, spawn, agrees with the default 1 of Proceed_Type, the
    // phase a spawn is held to.
    desc->AddParam(kACParamType, "Type", TYPE_INT, P_RESET_DEFAULT, 249, p_default, 1, p_range, 0, 1, p_ui,
                   TYPE_INTCOMBOBOX, 1110, 2, 616, 617, p_vals, 0, 1, p_end);
    // The meaning depends on the type: for a delete, 0 removes on false and 1 on true; for a
    // spawn, 0 takes the input as the amount and 1 adds it to the particle itself.
    desc->AddParam(kACParamSubType, "Sub-Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 618, p_default, 0, p_range, 0, 1,
                   p_ui, TYPE_RADIO, 2, 1439, 1440, p_end);
    desc->AddParam(kACParamResetAge, "Reset_Particle_Age", TYPE_BOOL, P_RESET_DEFAULT, 623, p_default, 1, p_ui,
                   TYPE_SINGLECHECKBOX, 1441, p_end);
    desc->AddParam(kACParamSpawnsAsNew, "Spawns_As_New_In_Event", TYPE_BOOL, P_RESET_DEFAULT, 931, p_default, 1, p_ui,
                   TYPE_SINGLECHECKBOX, 1452, p_end);
    desc->AddParam(kACParamProceedType, "Proceed_Type", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 0, p_default, 1, p_range,
                   0, 2, p_ui, TYPE_RADIO, 3, 1322, 1074, 1021, p_end);
    desc->AddParam(kACParamHistory, "History_Dependent", TYPE_BOOL, P_RESET_DEFAULT, 332, p_default, 1, p_ui,
                   TYPE_SINGLECHECKBOX, 1351, p_end);
    desc->AddParam(kACParamExecutionOrder, "Execution_Order", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_range, 1,
                   1000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1099, 1100, 0.25f, p_end);
    // No step of this class reads the value, and the constructor passes -1 in the last place of
    // its parameter list instead of this id.
    desc->AddParam(kACParamPriorityUnused, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, 1, p_range, 1, 1000, p_ui,
                   TYPE_SPINNER, EDITTYPE_INT, 1097, 1098, 0.25f, p_end);
    for (int k = 0; k < kNumSpawnRecords; ++k) {
        // Text ids go in pairs, the switch before its link: k = 3 uses 912 for the switch and 913
        // for the link.
        desc->AddParam(UseSwitchParam(k), kRecords[k].useName, TYPE_BOOL, P_RESET_DEFAULT, 906 + 2 * k, p_default, 0,
                       p_ui, TYPE_SINGLECHECKBOX, kRecordControls[k].check, p_end);
        desc->AddParam(LinkParam(k), kRecords[k].linkName, TYPE_REFTARG, 0, 907 + 2 * k, p_sclassID,
                       kSubOperatorSuperClassID, p_end);
    }
    // One handle per record, indexed by the same k as the links. It lets a link be matched to its
    // data channel by number as well as by reference.
    desc->AddParam(kACParamStoredHandles, "", TYPE_INT_TAB, kNumSpawnRecords, 0, 0, p_end);
    return desc;
}

std::unique_ptr<ParamBlockDesc2> g_paramsDesc = MakeParamsDesc();
std::unique_ptr<ParamBlockDesc2> g_inputsDesc = MakeInputsBlockDesc(&g_desc, 1);

// The interface id alone does not settle the value type at compile time; the dynamic cast checks
// it, so an object of another type gives null instead of a wrongly typed pointer.
template <class I>
I* TypedPart(IObject* object, Interface_ID id) {
    return object ? dynamic_cast<I*>(object->GetInterface(id)) : nullptr;
}

// An empty span stands for a record that is not kept, and the write is dropped. The index is not
// checked against a span that is set, so such a span must reach as far as the walk does.
void SetAt(std::span<int> values, std::size_t i, int v) {
    if (!values.empty()) values[i] = v;
}
void SetAt(std::span<bool> values, std::size_t i, bool v) {
    if (!values.empty()) values[i] = v;
}

}  // namespace

ClassDesc2* GetPFSubopAmountChangeDesc() { return &g_desc; }

// ---- the walk ----

void WriteSpawnWalk(const std::vector<int>& amounts, std::span<ParticleID> ids, int nextBorn, std::span<bool> newFlags,
                    bool newInEvent, std::span<PreciseTimeValue> births, std::span<const PreciseTimeValue> times,
                    bool resetAge, SpawnRecordSpans& rec) {
    // The walk expects the particle order after the spawn: each surviving particle followed
    // directly by its copies. Amounts 3, 0, 2 with nextBorn 50 put parents at 0 and 3 and copies
    // at 1, 2 and 4, which receive the birth indices 50, 51 and 52.
    std::span<int>* R = rec.ints;
    // An older sibling is worked out from the parent's total count and last spawn id, so the
    // record is written only when all three channels are present.
    const bool olderSibling =
        !R[kRecordOlderSiblingID].empty() && !R[kRecordTotalSpawnCount].empty() && !R[kRecordLastSpawnID].empty();
    const bool resetBirths = resetAge && !births.empty() && !times.empty();
    std::size_t j = 0;
    for (int amount : amounts) {
        // A particle with amount 0 was removed and has no slot, so the position j does not move.
        if (amount < 1) continue;
        const std::size_t copies = std::size_t(amount) - 1;
        // j + copies is the last slot of this group. Testing it before any write means that a
        // group is either written whole or not begun.
        if (j + copies >= ids.size()) break;
        const std::size_t parent = j;
        if (rec.recording) {
            // An amount of 1 leaves the particle without copies, so it does not count as a current
            // parent.
            SetAt(rec.isCurrentParent, parent, copies > 0);
            SetAt(rec.isCurrentSpawn, parent, false);
            SetAt(R[kRecordParentID], parent, -1);
        }
        // Copied out because the loop below needs it for each copy's Parent ID; the parent's own
        // birth index is not changed.
        const int parentBorn = ids[parent].born;
        // The parent's records as they stand before its own update below.
        const int totalBefore = R[kRecordTotalSpawnCount].empty() ? 0 : R[kRecordTotalSpawnCount][parent];
        const int lastBefore = R[kRecordLastSpawnID].empty() ? -1 : R[kRecordLastSpawnID][parent];
        int first = -1, last = -1;
        for (std::size_t q = 0; q < copies; ++q) {
            const std::size_t pos = parent + 1 + q;
            if (rec.recording) {
                SetAt(rec.isCurrentParent, pos, false);
                SetAt(rec.isCurrentSpawn, pos, true);
                SetAt(R[kRecordParentID], pos, parentBorn);
                // A new copy has spawned nothing yet, so its ids are -1 and its counts 0,
                // replacing whatever the slot held.
                SetAt(R[kRecordLastSpawnID], pos, -1);
                SetAt(R[kRecordFirstSpawnID], pos, -1);
                SetAt(R[kRecordCurrentFirstSpawnID], pos, -1);
                // A later copy follows the one before it, whose new birth index was set in the
                // previous pass. The first copy follows the parent's last earlier spawn, or
                // nothing when the total was 0. A parent with total 2 and last id 41 that spawns
                // 50 and 51 gives them the siblings 41 and 50.
                if (olderSibling)
                    R[kRecordOlderSiblingID][pos] = q > 0 ? ids[pos - 1].born : (totalBefore == 0 ? -1 : lastBefore);
                SetAt(R[kRecordTotalSpawnCount], pos, 0);
                SetAt(R[kRecordCurrentSpawnCount], pos, 0);
                SetAt(R[kRecordCurrentSpawnOrder], pos, int(q));
            }
            ids[pos].born = nextBorn++;
            if (q == 0) first = ids[pos].born;
            last = ids[pos].born;
            // Only copies are marked here; the parent keeps its own flag.
            if (!newFlags.empty()) newFlags[pos] = newInEvent;
            // A birth time equal to the particle's current time gives the copy an age of zero. The
            // parent's birth time stays.
            if (resetBirths) births[pos] = times[pos];
        }
        if (rec.recording) {
            SetAt(R[kRecordLastSpawnID], parent, last);
            SetAt(R[kRecordCurrentFirstSpawnID], parent, first);
            if (!R[kRecordTotalSpawnCount].empty()) {
                // The old total is read before the addition because it also decides on the first
                // spawn id, which is written only while that total is 0. Three copies from 50 on
                // give total 3 and first id 50; a later spawn raises the total and leaves 50
                // alone.
                const int t = R[kRecordTotalSpawnCount][parent];
                if (copies > 0) R[kRecordTotalSpawnCount][parent] = t + int(copies);
                if (t == 0) SetAt(R[kRecordFirstSpawnID], parent, first);
            }
            // Unlike the total, this count is replaced on each walk, so it covers the present step
            // only and becomes 0 for a parent without copies.
            SetAt(R[kRecordCurrentSpawnCount], parent, int(copies));
        }
        j += 1 + copies;
    }
}

// ---- object ----

PFSubopAmountChange::PFSubopAmountChange()
    : PFSubopOutputBase({kACParamProceedType, kACParamHistory, kACParamExecutionOrder, -1}, {816, 866, 814},
                        kSourceName) {
    // The blocks must exist before the loop below can write its handles into them.
    g_desc.MakeAutoParamBlocks(this);
    if (m_pblock) {
        // Suspending the hold keeps these initial values out of an undo record that may be open
        // while the object is created.
        HoldSuspendGuard guard;
        for (int k = 0; k < kNumSpawnRecords; ++k) m_pblock->SetValue(kACParamStoredHandles, 0, 0, k);
    }
}

ClassDesc* PFSubopAmountChange::GetClassDesc() { return &g_desc; }

ReferenceTarget* PFSubopAmountChange::Clone(RemapDir& remap) { return CloneInto(new PFSubopAmountChange, remap); }

const char* PFSubopAmountChange::GetDefaultName() { return OutputText(613, "Amount Change "); }

// The answer must agree with the steps: DeleteStep reads a Boolean channel and SpawnStep an
// integer one. The input index is ignored.
CVNRawDataType PFSubopAmountChange::GetInputType(int) {
    if (!m_pblock) return CVNRawDataType::Undef;
    int type = m_pblock->GetInt(kACParamType, 0);
    return type == 0 ? CVNRawDataType::Bool : type == 1 ? CVNRawDataType::Int : CVNRawDataType::Undef;
}

// The name joins the type and sub-type words, for example "Spawn Additive" for 1 and 1 or "Delete
// False" for 0 and 0, when the fallback texts are used.
bool PFSubopAmountChange::GetDynamicName(CStr& name, bool& animated) {
    animated = false;
    if (!m_pblock) return false;
    bool spawn = m_pblock->GetInt(kACParamType, 0) == 1;
    int sub = m_pblock->GetInt(kACParamSubType, 0);
    const char* type = spawn ? OutputText(617, "Spawn") : OutputText(616, "Delete");
    CStr typeWord(type);
    const char* word = spawn ? (sub == 0 ? OutputText(1004, "Amount") : OutputText(1003, "Additive"))
                             : (sub == 0 ? OutputText(1006, "False") : OutputText(1005, "True"));
    name = typeWord + " " + word;
    return true;
}

bool PFSubopAmountChange::IsValid() {
    // The record checks run only while the validity is undetermined, and they can only settle it
    // as invalid. Otherwise the base class goes on to decide.
    if (m_validity == kValidityUndetermined) {
        bool invalid = !m_pblock;
        // A delete writes no records, so missing links do not matter to it.
        if (m_pblock && m_pblock->GetInt(kACParamType, 0) == 1) {
            auto on = [this](int k) { return m_pblock->GetInt(UseSwitchParam(k), 0) != 0; };
            auto missing = [this](int k) { return !GetPDViewItemInterface(LinkedItem(k)); };
            // Records 4 and 6 are left out because they count only together with the records they
            // are derived from; the two tests below cover them.
            for (int k : {0, 1, 2, 3, 5, 7, 8, 9})
                if (on(k) && missing(k)) invalid = true;
            if (on(kRecordTotalSpawnCount) && on(kRecordFirstSpawnID) && missing(kRecordFirstSpawnID)) invalid = true;
            if (on(kRecordTotalSpawnCount) && on(kRecordLastSpawnID) && on(kRecordOlderSiblingID) &&
                missing(kRecordOlderSiblingID))
                invalid = true;
        }
        if (invalid) m_validity = kValidityInvalid;
    }
    return CVNSimpleSubOperator::IsValid();
}

// ---- links ----

bool PFSubopAmountChange::IsLink(int link) const { return m_pblock && link >= 0 && link < kNumSpawnRecords; }

// Joins the link parameter with its slot in the handle table, so that the methods below treat the
// reference and its handle as one link.
DataChannelLink PFSubopAmountChange::RecordLink(int link) const {
    return {m_pblock, LinkParam(link), kACParamStoredHandles, link};
}

ReferenceTarget* PFSubopAmountChange::LinkedItem(int link) {
    return IsLink(link) ? RecordLink(link).Creator() : nullptr;
}

void PFSubopAmountChange::ClearExternalLinks() {
    // IsLink also ends the loop: without a parameter block it fails at k = 0 and nothing is
    // touched.
    for (int k = 0; IsLink(k); ++k) RecordLink(k).ClearIfExternal(*this);
}

int PFSubopAmountChange::GetLinkedDataHandle(int link) { return IsLink(link) ? RecordLink(link).Handle() : 0; }

void PFSubopAmountChange::SetDataChannelLink(int link, ReferenceTarget* creator) {
    if (IsLink(link)) RecordLink(link).Set(creator);
}

// An index that names no link counts as valid, and creatorHandle is then left as the caller set
// it.
bool PFSubopAmountChange::IsDataChannelLinkValid(int link, int& creatorHandle) {
    return !IsLink(link) || RecordLink(link).IsValid(creatorHandle);
}

void PFSubopAmountChange::UpdateDataChannelLink(int link, ReferenceTarget* creator) {
    if (IsLink(link)) RecordLink(link).Update(creator);
}

// Links a record to an item after checking that it has a channel id, a data handle and the right
// input type. The checks all come before the hold begins, so a refused pick returns false and
// leaves no undo entry.
bool PFSubopAmountChange::PickDataChannel(int link, ReferenceTarget* creator) {
    ICVNDataCreator* channel = GetDataCreatorInterface(creator);
    ICVNDataExposure* exposure = GetDataExposureInterface(creator);
    IPDViewItem* item = GetPDViewItemInterface(creator);
    if (!m_pblock || link < 0 || link >= kNumSpawnRecords || !channel || channel->GetDataChannelID() == 0 ||
        !exposure || exposure->GetDataHandle() == 0)
        return false;
    // The pick offers only items of the record's type.
    if (!item || item->GetInputType(0) != RecordType(link)) return false;
    theHold.Begin();
    // The handle goes in before the reference, so that when the change of the link is announced
    // and validity is checked again, both already belong to the same item.
    m_pblock->SetValue(kACParamStoredHandles, 0, exposure->GetDataHandle(), link);
    m_pblock->SetValue(LinkParam(link), 0, creator);
    theHold.Accept(OutputText(167, "Parameter Change"));
    return true;
}

// Clears links whose item no longer has the type its record needs, or offers no view item to ask.
// NotifyRefChanged calls it when input types change during an undoable edit.
void PFSubopAmountChange::DropMismatchedLinks() {
    for (int k = 0; k < kNumSpawnRecords; ++k) {
        ReferenceTarget* linked = LinkedItem(k);
        if (!linked) continue;
        IPDViewItem* item = GetPDViewItemInterface(linked);
        if (item && item->GetInputType(0) == RecordType(k)) continue;
        m_pblock->SetValue(kACParamStoredHandles, 0, 0, k);
        m_pblock->SetValue(LinkParam(k), 0, nullptr);
    }
}

// ---- write step ----

bool PFSubopAmountChange::WriteData(IObject* container, ICVNGlobalData* globals) {
    // False reports that the step could not run, for example without a block or a writable amount.
    // Having nothing to do, such as no particles, no stored data or a closed filter, returns true.
    AssertValidData(container);
    if (!container || !m_pblock) return false;
    if (!ChannelContainerOf(container) ||
        !ChannelPart<IParticleChannelAmountW>(container, PARTICLECHANNELAMOUNTW_INTERFACE))
        return false;
    int n = ParticleCount(container);
    if (n < 0) return false;
    IObject* data = StoredData(container);
    if (n < 1 || !data) return true;
    // A closed filter is settled here, so both steps need to tell only an open filter from a
    // per-particle one.
    FilterView filter = ContainerFilter(container, n);
    if (filter.kind == FilterKind::Closed) return true;
    switch (m_pblock->GetInt(kACParamType, 0)) {
        case 0:
            return DeleteStep(container, data, n, filter);
        case 1:
            return SpawnStep(container, data, n, filter, globals);
        default:
            return true;
    }
}

// Particles are first marked and then removed in one call, so no index shifts while the input is
// still being compared. Inputs true, false, true with sub-type 0 mark particle 1 alone.
bool PFSubopAmountChange::DeleteStep(IObject* container, IObject* data, int n, const FilterView& filter) {
    ValueStream<bool> input = StreamOf<bool>(ReadOf<bool>(data, kBoolChannelWord), n);
    // A missing input channel, or one with fewer than n values, ends the step with false before
    // anything is marked.
    if (!input) return false;
    const bool deleteWhen = m_pblock->GetInt(kACParamSubType, 0) == 1;
    BitArray marked(n);
    const bool perParticle = filter.kind == FilterKind::PerParticle;
    for (int i = 0; i < n; ++i)
        if ((!perParticle || filter.pass[std::size_t(i)]) && input[std::size_t(i)] == deleteWhen) marked.Set(i);
    ChannelPart<IParticleChannelAmountW>(container, PARTICLECHANNELAMOUNTW_INTERFACE)->Delete(marked);
    return true;
}

// Works in a fixed order: fetch the channels, build the table, check the limits, spawn, then walk
// the new particles. Everything that can refuse the spawn beforehand is tested while the container
// is still unchanged.
bool PFSubopAmountChange::SpawnStep(IObject* container, IObject* data, int n, const FilterView& filter,
                                    ICVNGlobalData* globals) {
    ValueStream<int> input = StreamOf<int>(ReadOf<int>(data, kIntChannelWord), n);
    if (!input || !globals) return false;
    auto* newWrite = TypedPart<IParticleChannelValueW<bool>>(container, ParticleWriteID(PARTICLECHANNEL_NEW));
    auto* idRead = TypedPart<IParticleChannelValueR<ParticleID>>(container, ParticleReadID(PARTICLECHANNEL_ID));
    auto* idWrite = TypedPart<IParticleChannelValueW<ParticleID>>(container, ParticleWriteID(PARTICLECHANNEL_ID));
    auto* timeRead =
        TypedPart<IParticleChannelValueR<PreciseTimeValue>>(container, ParticleReadID(PARTICLECHANNEL_TIME));
    auto* birthWrite =
        TypedPart<IParticleChannelValueW<PreciseTimeValue>>(container, ParticleWriteID(PARTICLECHANNEL_BIRTHTIME));
    // The required channels are tested together before the spawn, since failing later would leave
    // copies without their own ids and birth times.
    if (!newWrite || !idRead || !idWrite || !timeRead || !birthWrite) return false;

    const bool additive = m_pblock->GetInt(kACParamSubType, 0) == 1;
    // The table is indexed by the particles as they stand before the spawn, so it must be built
    // from the old count n.
    SpawnTable table = MakeSpawnTable(input, filter, n, additive);
    // Summed in 64 bits: no count, however large, can wrap past the limit.
    if (!SpawnFitsLimit(globals->GetSystemValueA(container), n, table.total, globals->GetSystemValueB(container)))
        return true;
    // Birth indices for the copies are handed out upwards from this value by WriteSpawnWalk.
    const int nextBorn = globals->GetSystemValueC(container);
    // Each copy takes the next birth index: a spawn that would run past the
    // largest index spawns nothing, as one past the particle limit does.
    if (static_cast<std::int64_t>(nextBorn) + table.total > INT32_MAX) return true;

    auto* amount = ChannelPart<IParticleChannelAmountW>(container, PARTICLECHANNELAMOUNTW_INTERFACE);
    // A total of 0 means that each particle has amount 0. The container is then emptied directly,
    // and there are no new particles to walk.
    if (table.total > 0) {
        Tab<int> spawnTable;
        spawnTable.Append(n, table.amounts.data());
        // From here on the particle count may differ from n, so spans for the walk are taken only
        // after this call.
        if (!amount->Spawn(spawnTable)) return false;
    } else {
        return amount->SetCount(0);
    }
    const bool resetAge = m_pblock->GetInt(kACParamResetAge, 0) != 0;
    const bool newInEvent = m_pblock->GetInt(kACParamSpawnsAsNew, 0) != 0;

    // The record channels: only those the container already holds, of the
    // type the record needs (a link restored by handle may point at an
    // Output New of another type, whose channel is never written as ours).
    SpawnRecordSpans records;
    IChannelContainer* channels = ChannelContainerOf(container);
    for (int k = 0; k < kNumSpawnRecords; ++k) {
        if (!m_pblock->GetInt(UseSwitchParam(k), 0)) continue;
        ICVNDataCreator* creator = GetDataCreatorInterface(LinkedItem(k));
        if (!creator) continue;
        // Recording is turned on once a switched-on record has a creator, before its channel is
        // looked up. If the channel then proves unusable, its span stays empty and the walk skips
        // it.
        records.recording = true;
        Interface_ID writeID = creator->GetWriteInterfaceID();
        IObject* channel = channels->GetPrivateInterface(writeID, nullptr, nullptr);
        auto* base = ChannelPart<IParticleChannel>(channel, PARTICLECHANNEL_INTERFACE);
        if (!base || base->GetClassID() != ChannelClassOfType(RecordType(k).Type())) continue;
        // The first two records are flags and go to Boolean spans; the others go to the integer
        // spans. RecordType draws the same line at 2.
        if (k < 2) {
            auto* write = TypedPart<IParticleChannelValueW<bool>>(channel, writeID);
            if (write) (k == 0 ? records.isCurrentParent : records.isCurrentSpawn) = write->GetWritableValues();
        } else {
            auto* write = TypedPart<IParticleChannelValueW<int>>(channel, writeID);
            // The walk reads the parent's last spawn id and total count before changing them, so
            // these two channels must also offer a read interface; the others are only written.
            bool readable = (k != kRecordLastSpawnID && k != kRecordTotalSpawnCount) ||
                            TypedPart<IParticleChannelValueR<int>>(channel, creator->GetReadInterfaceID());
            if (write && readable) records.ints[k] = write->GetWritableValues();
        }
    }

    // These spans have the length after the spawn. The walk uses the length of ids as its bound.
    std::span<ParticleID> ids = idWrite->GetWritableValues();
    std::span<bool> newFlags = newWrite->GetWritableValues();
    std::span<PreciseTimeValue> births = birthWrite->GetWritableValues();
    std::span<const PreciseTimeValue> times = timeRead->GetValues();
    WriteSpawnWalk(table.amounts, ids, nextBorn, newFlags, newInEvent, births, times, resetAge, records);
    return true;
}

// ---- Create Missing Data Channels ----

namespace {

// A free place for a new item among the stored item locations: the first
// slot of a column below the Amount Change that no item box covers.
void FindFreeLocation(ICVNDataOperator* owner, IPDViewItem* self, int& x, int& y) {
    constexpr int kRowHeight = 40;
    int baseX = 0, baseY = 0;
    self->GetLocation(baseX, baseY);
    x = baseX;
    // Moves down in steps of 40. With this item at y 100 and a box right below it at 140, the
    // first try is taken and 180 is returned if nothing else covers it. A finite number of boxes
    // blocks a finite number of rows, so the search ends.
    for (y = baseY + kRowHeight;; y += kRowHeight) {
        bool taken = false;
        for (int i = 0; i < owner->NumSubOperators() && !taken; ++i) {
            IPDViewItem* item = GetPDViewItemInterface(owner->GetSubOperator(i));
            if (!item || item == self) continue;
            int ix = 0, iy = 0;
            item->GetLocation(ix, iy);
            // Two boxes overlap only when they are closer than one width across and one row height
            // down, so boxes that just touch count as free.
            taken = std::abs(ix - x) < IPDViewItem::kDefaultWidth && std::abs(iy - y) < kRowHeight;
        }
        if (!taken) return;
    }
}

}  // namespace

// Creates an output item for each switched-on record without a link, adds it to the owning data
// operator and links it. Returns how many were added, which can be fewer than were missing.
int PFSubopAmountChange::CreateMissingDataChannels() {
    if (!m_pblock) return 0;
    // Read before the loop because the first accepted item raises this object's own order.
    const int order = GetExecutionOrder();
    ICVNDataOperator* owner = nullptr;
    // The owner is found by message: the address of the local pointer travels as the part id, and
    // a dependent that knows the owner fills it in. If it stays null, nothing is created.
    NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);
    if (!owner) return 0;
    bool holdOpened = false;
    int created = 0, accepted = 0;
    for (int k = 0; k < kNumSpawnRecords; ++k) {
        if (!m_pblock->GetInt(UseSwitchParam(k), 0) || LinkedItem(k)) continue;
        // The hold is opened at the first missing record, so a call that finds none leaves the
        // undo list alone.
        if (!holdOpened) {
            theHold.Begin();
            holdOpened = true;
        }
        auto* object = static_cast<ReferenceTarget*>(CreateInstance(0x200, kOutputNewClassID));
        IPDViewItem* item = GetPDViewItemInterface(object);
        ICVNDataCreator* creator = GetDataCreatorInterface(object);
        ICVNDataExposure* exposure = GetDataExposureInterface(object);
        auto* output = object ? static_cast<ICVNDataOutput*>(object->GetInterface(CVNDATAOUTPUT_INTERFACE)) : nullptr;
        if (!item || !creator || creator->GetDataChannelID() == 0 || !exposure || exposure->GetDataHandle() == 0 ||
            !output) {
            // A refused object is nobody's: it must not stay behind.
            if (object) object->MaybeAutoDelete();
            continue;
        }
        // Done once, for the first accepted object. The outputs take the old order and this item
        // the next one: with order 5 they run at 5 and this at 6, after the channels it records
        // into.
        if (++accepted == 1) m_pblock->SetValue(kACParamExecutionOrder, 0, order + 1);
        output->SetExecutionOrder(order);
        // Items that share an execution order get the priorities 1, 2, 3 and so on, which keeps
        // them in the order of the records.
        output->SetPriorityOrder(accepted);
        // Without the record's type the item would fail the type test in DropMismatchedLinks and
        // lose its link again.
        item->SetInputType(0, RecordType(k));
        CStr name = CStr(OutputText(kRecords[k].createdName, kRecords[k].createdFallback)) + "01";
        owner->MakeUniqueSubOperatorName(name);
        item->SetName(name);
        // Undo plays its records backwards, so a redraw recorded before the item is added comes
        // after its removal. The redo counterpart stands behind the changes for the same reason.
        owner->HoldRedrawOnUndo();
        int x = 0, y = 0;
        // With the Data View closed the operator knows no free place; the
        // stored item locations still tell where one is.
        if (!owner->GetNewItemLocation(x, y)) FindFreeLocation(owner, this, x, y);
        item->SetLocation(x, y);
        // The link is set only once the operator has taken the item; an item it refuses is
        // released, and the record stays unlinked.
        if (owner->AddSubOperator(object)) {
            m_pblock->SetValue(kACParamStoredHandles, 0, exposure->GetDataHandle(), k);
            m_pblock->SetValue(LinkParam(k), 0, object);
            ++created;
        } else {
            object->MaybeAutoDelete();
        }
        owner->HoldRedrawOnRedo();
    }
    if (holdOpened) {
        // If no item was added, cancelling also takes back the raised execution order.
        if (created > 0)
            theHold.Accept(OutputText(1086, "Create Missing Data Channels"));
        else
            theHold.Cancel();
    }
    // The message box waits for the user, so it is shown only after the hold has been closed.
    if (created > 0) {
        char text[64];
        if (created == 1)
            std::snprintf(text, sizeof text, "Data channel is created");
        else
            std::snprintf(text, sizeof text, "%d data channels are created", created);
        MessageBox(GetActiveWindow(), text, OutputText(1097, "Corvane"), MB_OK);
    }
    return created;
}

// ---- messages ----

RefResult PFSubopAmountChange::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                                RefMessage message) {
    PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    // Parameter ids are meaningful only for changes that come from this object's own block, so the
    // origin is settled before LastNotifyParamID is asked.
    const bool fromBlock = m_pblock && hTarget == m_pblock;
    if (message == REFMSG_CHANGE && fromBlock) {
        ParamID id = m_pblock->LastNotifyParamID();
        if (id == kACParamType) {
            RefreshUI(kRolloutCommandLayout);
            // Follow-up changes are made only while a hold is open, so that they are undone
            // together with the type change that caused them.
            if (theHold.Holding()) {
                // A spawn runs in the Normal phase only.
                if (m_pblock->GetInt(kACParamType, 0) == 1 && GetProceedType() != 1)
                    m_pblock->SetValue(kACParamProceedType, 0, 1);
                VerifyInputIntegrity(true);
            }
            // Dependents are told because GetInputType now answers with another type.
            NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            VerifyValidity();
        } else if (id == kACParamSubType) {
            NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        } else if (id == kACParamProceedType || id == kACParamHistory) {
            NotifyDependents(FOREVER, self, kMsgOutputChanged);
        } else if (id == kACParamExecutionOrder) {
            NotifyOrderChangeIfUser(id);
            NotifyDependents(FOREVER, self, kMsgOutputChanged);
        } else if (id == kACParamStoredHandles) {
            // The handles only accompany the links, whose own changes are announced, so this
            // notification ends here.
            return REF_STOP;
        } else if (id >= 8 && id <= 26 && id % 2 == 0) {
            // Even ids from 8 to 26 are the links; while a preset is being saved their changes are
            // swallowed without a new validity check or refresh.
            if (m_presetSaveMode) return REF_STOP;
            VerifyValidity();
            RefreshUI(kRolloutCommandLayout);
            if (theHold.Holding()) VerifyInputIntegrity(true);
        } else if (id >= 7 && id <= 25) {
            // The link branch has already taken the even ids, which leaves the odd ones from 7 to
            // 25, the Use switches. A switch changes both which controls are enabled and which
            // links validity requires.
            RefreshUI(kRolloutCommandLayout);
            VerifyValidity();
        }
        UpdatePViewUI(id);
    } else if (message == kMsgInputTypesChanged) {
        if (theHold.Holding()) {
            VerifyInputIntegrity(true);
            // An upstream type change can also alter the type of a linked item, so the record
            // links are checked along with the input.
            DropMismatchedLinks();
        }
    } else if (message == kMsgItemDeleted && fromBlock && partID) {
        // The part id carries the deleted target. The loop goes on after a match because several
        // records may be linked to the same item.
        auto* deleted = reinterpret_cast<ReferenceTarget*>(partID);
        for (int k = 0; k < kNumSpawnRecords; ++k)
            if (LinkedItem(k) == deleted) {
                m_pblock->SetValue(kACParamStoredHandles, 0, 0, k);
                m_pblock->SetValue(LinkParam(k), 0, nullptr);
            }
    } else if (message == kMsgAmountChangeRolloutBase) {
        // Here the part id carries the parameter map, so the refresh is directed at the rollout
        // that asked for it.
        RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
        return REF_STOP;
    } else if (message == kMsgCreateMissingChannels) {
        CreateMissingDataChannels();
        return REF_STOP;
    } else if (message >= kMsgPickRecordChannel && message < kMsgPickRecordChannel + kNumSpawnRecords) {
        // Boolean Output New items for the two flags, Integer ones for the ids
        // and counts; those of other data operators only when global.
        const int link = int(message - kMsgPickRecordChannel);
        // The selection goes through PickDataChannel, which checks the type and handle again
        // before it stores anything.
        PickDataChannel(link, SelectOutputNewSubop(this, link < 2 ? 1 : 4, false));
        return REF_STOP;
    }
    // Messages that were not stopped above, including most changes of the block's parameters,
    // still go on to the base class.
    return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message);
}

}  // namespace SubOperators
