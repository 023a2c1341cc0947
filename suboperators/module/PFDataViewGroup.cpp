// PFDataViewGroup: its block, descriptor, script interface and operations.
#include "suboperators/module/PFDataViewGroup.h"

#include "core/CVNMessages.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

namespace {

// Implements a Data View group whose frame and member list are read and written through one
// parameter block, while its name and comments come from the mixin. The accessors tolerate a
// missing block by returning a fallback or doing nothing. Static descriptor objects tie the class
// to the host: they create groups, lay out the block and describe the script functions that
// _dispatch_fn answers. Members are stored as plain reference targets, so ItemOf and GroupOf find
// out which kind a member is before it is used. AddItem and RemoveItem change the list and the
// member's in-group flag together, and NotifyRefChanged goes through RemoveItem when a member is
// deleted.
constexpr BlockID kGroupBlockID = 0;
constexpr int kGroupBlockRef = 0;
constexpr int kDefaultGroupColor = 0xC6C0BE;

class PFDataViewGroupDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL loading) override { return new PFDataViewGroup(loading != FALSE); }
    // GetString may give null, so an empty string stands in; Category does the same.
    const TCHAR* ClassName() override {
        const char* text = GetString(IDS_DATAVIEWGROUP);
        return text ? text : "";
    }
    // The same superclass id that PFDataViewGroup itself reports; the two have to agree, as do the
    // class ids.
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return kPFDataViewGroupClassID; }
    const TCHAR* Category() override {
        const char* text = GetString(IDS_CATEGORY);
        return text ? text : "";
    }
    const TCHAR* InternalName() override { return "DataViewGroup"; }
    HINSTANCE HInstance() override { return PluginModuleHandle(); }
};

// Built in this order when the module loads: the descriptor, its block
// descriptor, its script interface.
PFDataViewGroupDesc g_groupDesc;

// A new group starts as a closed 160 by 40 frame at the origin, tightened and with no members. The
// member list is a variable-size tab of references that starts at size 0, which is why it is
// changed with Append, Delete and ZeroCount while the other parameters are set by value.
ParamBlockDesc2 g_groupBlockDesc(
    kGroupBlockID, "Parameters", IDS_PARAMETERS, &g_groupDesc, P_AUTO_CONSTRUCT, kGroupBlockRef, kGroupPositionX,
    "Position_X", TYPE_INT, P_RESET_DEFAULT, 887, p_default, 0, p_end, kGroupPositionY, "Position_Y", TYPE_INT,
    P_RESET_DEFAULT, 888, p_default, 0, p_end, kGroupZOrder, "Z_Order", TYPE_INT, P_RESET_DEFAULT, 889, p_default, 0,
    p_end, kGroupWidth, "Width", TYPE_INT, P_RESET_DEFAULT, 890, p_default, 160, p_end, kGroupHeight, "Height",
    TYPE_INT, P_RESET_DEFAULT, 891, p_default, 40, p_end, kGroupSelected, "Selected", TYPE_BOOL, P_RESET_DEFAULT, 892,
    p_default, FALSE, p_end, kGroupOpen, "Open", TYPE_BOOL, P_RESET_DEFAULT, 893, p_default, FALSE, p_end,
    kGroupInGroup, "In_Group", TYPE_BOOL, P_RESET_DEFAULT, 894, p_default, FALSE, p_end, kGroupIsFlipped, "Is_Flipped",
    TYPE_BOOL, P_RESET_DEFAULT, 895, p_default, FALSE, p_end, kGroupColor, "Color", TYPE_INT, P_RESET_DEFAULT, 898,
    p_default, kDefaultGroupColor, p_end, kGroupInGroupItems, "In_Group_Items", TYPE_REFTARG_TAB, 0, P_VARIABLE_SIZE,
    896, p_sclassID, kSubOperatorSuperClassID, p_end, kGroupTransparency, "Transparency", TYPE_PCNT_FRAC,
    P_RESET_DEFAULT, 930, p_default, 1.0f, p_range, 0.0f, 100.0f, p_end, kGroupTighten, "Tighten", TYPE_BOOL, P_RESET_DEFAULT, 932, p_default, TRUE, p_end,
    kGroupBookmark, "Bookmark", TYPE_BOOL, P_RESET_DEFAULT, 937, p_default, FALSE, p_end, p_end);

// The function ids 0 to 4 are the case labels in _dispatch_fn, and the argument lists match what
// it reads from the parameters, so both must be changed together.
FPInterfaceDesc g_groupScriptDesc(PDVIEWGROUP_INTERFACE, "DataViewGroup", 0, &g_groupDesc, FP_MIXIN,
                                  {
                                      {0, "hasComments", TYPE_BOOL, {}},
                                      {1, "getComments", TYPE_STRING, {}},
                                      {2, "setComments", TYPE_VOID, {{"comments", TYPE_STRING}}},
                                      {3, "getName", TYPE_STRING, {}},
                                      {4, "setName", TYPE_VOID, {{"name", TYPE_STRING}}},
                                  });

// Null for a null target and for one that does not offer the interface, so callers can use the
// result as a test of kind.
IPDViewItem* ItemOf(ReferenceTarget* target) {
    return target ? dynamic_cast<IPDViewItem*>(target->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
IPDViewGroup* GroupOf(ReferenceTarget* target) {
    return target ? dynamic_cast<IPDViewGroup*>(target->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

}  // namespace

ClassDesc2* GetPFDataViewGroupDesc() { return &g_groupDesc; }

// Clone also passes true, because it supplies a copied block of its own.
PFDataViewGroup::PFDataViewGroup(bool loading) {
    // A group about to be loaded gets its block from the stream.
    if (!loading) g_groupDesc.MakeAutoParamBlocks(this);
}

PFDataViewGroup::~PFDataViewGroup() {
    if (theHold.Holding()) {
        // Dropping the references while the hold records would leave undo records about an object
        // that is about to vanish, so recording is suspended until DeleteAllRefs is done.
        HoldSuspendGuard noRecords;
        DeleteAllRefs();
    } else {
        DeleteAllRefs();
    }
}

void PFDataViewGroup::GetClassName(TSTR& s) { s = g_groupDesc.ClassName(); }

RefTargetHandle PFDataViewGroup::GetReference(int i) { return i == kGroupBlockRef ? m_pblock : nullptr; }

void PFDataViewGroup::SetReference(int i, RefTargetHandle target) {
    // A target that is not a parameter block leaves m_pblock null, a state the accessors below
    // allow for.
    if (i == kGroupBlockRef) m_pblock = dynamic_cast<IParamBlock2*>(target);
}

IParamBlock2* PFDataViewGroup::GetParamBlock(int i) { return i == 0 ? m_pblock : nullptr; }

IParamBlock2* PFDataViewGroup::GetParamBlockByID(BlockID id) {
    return m_pblock && m_pblock->ID() == id ? m_pblock : nullptr;
}

BaseInterface* PFDataViewGroup::GetInterface(Interface_ID id) {
    if (id == PDVIEWGROUP_INTERFACE) return static_cast<IPDViewGroup*>(this);
    return ReferenceTarget::GetInterface(id);
}

ReferenceTarget* PFDataViewGroup::Clone(RemapDir& remap) {
    // Created as if loading, so no default block is built only to be replaced by the cloned one on
    // the next line.
    auto* copy = new PFDataViewGroup(true);
    copy->ReplaceReference(kGroupBlockRef, remap.CloneRef(m_pblock));
    // Name and comments do not live in the block, so cloning the block does not bring them along;
    // they are copied only when present.
    if (HasComments()) copy->SetComments(GetComments());
    CStr name = GetName();
    if (name.Length() > 0) copy->SetName(name);
    BaseClone(this, copy, remap);
    return copy;
}

RefResult PFDataViewGroup::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    // The deletion message arrives through the block, which holds the member references, and
    // partID carries the pointer of the deleted item. For a pointer that is not a direct member
    // RemoveItem changes nothing.
    if ((message == kMsgItemDeleted || message == kMsgGroupDeleted) && hTarget == m_pblock && theHold.Holding())
        RemoveItem(reinterpret_cast<ReferenceTarget*>(partID));
    return REF_SUCCEED;
}

FPInterfaceDesc* PFDataViewGroup::GetDescByID(Interface_ID id) {
    return id == PDVIEWGROUP_INTERFACE ? &g_groupScriptDesc : nullptr;
}

FPStatus PFDataViewGroup::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    switch (fid) {
        case 0:
            result.SetBool(HasComments());
            return FPS_OK;
        case 1:
            result.SetString(GetComments().data());
            return FPS_OK;
        case 2:
            // A setter called without its argument fails before the parameters are read, leaving
            // the text unchanged.
            if (!p || p->Count() < 1) return FPS_FAIL;
            SetComments(CStr((*p)[0].AsString()));
            result.SetVoid();
            return FPS_OK;
        case 3:
            result.SetString(GetName().data());
            return FPS_OK;
        case 4:
            if (!p || p->Count() < 1) return FPS_FAIL;
            SetName(CStr((*p)[0].AsString()));
            result.SetVoid();
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
}

// ---- block access ----

int PFDataViewGroup::GetInt(ParamID id, int fallback) { return m_pblock ? m_pblock->GetInt(id, 0) : fallback; }

void PFDataViewGroup::SetInt(ParamID id, int value) {
    if (m_pblock) m_pblock->SetValue(id, 0, value);
}

// Without a block x and y keep the values they came in with, so callers should initialise them.
void PFDataViewGroup::GetLocation(int& x, int& y) {
    if (!m_pblock) return;
    x = m_pblock->GetInt(kGroupPositionX, 0);
    y = m_pblock->GetInt(kGroupPositionY, 0);
}

void PFDataViewGroup::SetLocation(int x, int y) {
    SetInt(kGroupPositionX, x);
    SetInt(kGroupPositionY, y);
}

void PFDataViewGroup::SetSize(int width, int height) {
    SetInt(kGroupWidth, width);
    SetInt(kGroupHeight, height);
}

void PFDataViewGroup::SetSelected(bool select, bool members) {
    if (!m_pblock) return;
    SetInt(kGroupSelected, select ? 1 : 0);
    if (!members) return;
    // Nested groups take the new state, selected or not, and pass it on to their own members.
    // Plain items are only ever cleared here: selecting a group does not select them.
    for (int i = 0; i < NumItems(); ++i) {
        ReferenceTarget* member = GetItem(i);
        if (IPDViewGroup* group = GroupOf(member)) {
            group->SetSelected(select, members);
        } else if (IPDViewItem* item = ItemOf(member)) {
            if (!select) item->ClearSelection();
        }
    }
}

bool PFDataViewGroup::Flip() {
    const bool on = !IsFlipped();
    Flip(on);
    return on;
}

// Tried as an item first, then as a group; a member that is neither is left alone.
void PFDataViewGroup::SetMemberInGroup(ReferenceTarget* member, bool on) {
    if (IPDViewItem* item = ItemOf(member))
        item->SetInGroup(on);
    else if (IPDViewGroup* group = GroupOf(member))
        group->SetInGroup(on);
}

void PFDataViewGroup::SetItems(Tab<ReferenceTarget*>& items) {
    if (!m_pblock) return;
    for (int i = 0; i < items.Count(); ++i)
        if (items[i]) SetMemberInGroup(items[i], false);
    // A member that stays may be held by this list alone: it must outlive
    // the moment between emptying the list and filling it again.
    for (int i = 0; i < items.Count(); ++i)
        if (items[i]) items[i]->KeepAlive();
    // The old list is emptied and the new one appended in a single call. An empty selection skips
    // the Append, so no address is taken from an empty table.
    m_pblock->ZeroCount(kGroupInGroupItems);
    if (items.Count() > 0) m_pblock->Append(kGroupInGroupItems, items.Count(), items.Addr(0));
    for (int i = 0; i < items.Count(); ++i)
        if (items[i]) items[i]->ReleaseKeepAlive();
    // A group whose members were replaced ends up closed, whatever its state was before.
    SetInt(kGroupOpen, 0);
}

int PFDataViewGroup::NumItems() { return m_pblock ? m_pblock->Count(kGroupInGroupItems) : 0; }

ReferenceTarget* PFDataViewGroup::GetItem(int i) {
    // Without a block NumItems gives 0, so this range check also keeps the next line from using a
    // null m_pblock.
    if (i < 0 || i >= NumItems()) return nullptr;
    return m_pblock->GetReferenceTarget(kGroupInGroupItems, 0, i);
}

bool PFDataViewGroup::Contains(ReferenceTarget* item, bool recursive) {
    if (!item || !m_pblock) return false;
    const int n = NumItems();
    // Direct members are all compared first, and nested groups are searched only when none matches
    // and the caller asked for it.
    for (int i = 0; i < n; ++i)
        if (GetItem(i) == item) return true;
    if (!recursive) return false;
    for (int i = 0; i < n; ++i) {
        ReferenceTarget* member = GetItem(i);
        // A group that holds itself (only a damaged file makes one) is not searched again.
        if (member == this) continue;
        if (IPDViewGroup* group = GroupOf(member); group && group->Contains(item, true)) return true;
    }
    return false;
}

bool PFDataViewGroup::AddItem(ReferenceTarget* item) {
    if (!item || !m_pblock) return false;
    // An item found at any depth counts as already added: if it lies in a nested group, the result
    // is true but this group's own list does not gain it.
    if (Contains(item, true)) return true;
    // A group cannot hold itself or a group it lies in: that would be a loop.
    if (item == this) return false;
    // If group B already holds this group, at any depth, adding B here is refused; otherwise the
    // recursive searches and selection would run round in a circle.
    if (IPDViewGroup* group = GroupOf(item); group && group->Contains(this, true)) return false;
    m_pblock->Append(kGroupInGroupItems, 1, &item);
    SetMemberInGroup(item, true);
    return true;
}

bool PFDataViewGroup::RemoveItem(ReferenceTarget* item) {
    if (!item || !m_pblock) return false;
    // Only direct members are looked at, so an item inside a nested group gives false. The loop
    // ends at the first match, so the shifted indices after Delete are never used.
    for (int i = 0; i < NumItems(); ++i) {
        if (GetItem(i) != item) continue;
        // The flag first: the entry may hold the member's last reference.
        SetMemberInGroup(item, false);
        m_pblock->Delete(kGroupInGroupItems, i, 1);
        return true;
    }
    return false;
}

// The fallback of 1.0 equals the parameter's default in the block descriptor, so a group without a
// block reads like a new one.
float PFDataViewGroup::GetTransparency() { return m_pblock ? m_pblock->GetFloat(kGroupTransparency, 0) : 1.0f; }

void PFDataViewGroup::SetTransparency(float transparency) {
    if (m_pblock) m_pblock->SetValue(kGroupTransparency, 0, transparency);
}

}  // namespace SubOperators
