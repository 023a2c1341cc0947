// PFDataViewGroup: the scene object behind a Data View group, a named,
// commented frame around sub-operators and other groups. Its frame (place,
// size, order, flags, colour, transparency) and its member list live in its
// "Parameters" block, so the host saves, loads, clones and undoes a group
// like any reference target; its name and comment are AppData kept by the
// IPDViewGroup mixin. Because the block references the members, the group
// is a dependent of each member and drops a member that is deleted while the
// host's hold is recording.
//
// A group's members carry an in-group flag that the Data View's group logic
// reads. AddItem and RemoveItem set and clear it; SetItems, which replaces
// the whole list, leaves the flags of the new members false (the Data View
// sets them itself as it builds a group from a selection).
#pragma once

#include "core/IPDViewGroup.h"
#include "host/object/ReferenceTarget.h"

class ClassDesc2;
class IParamBlock2;

namespace SubOperators {

constexpr Class_ID kPFDataViewGroupClassID(0x64995986, 0x661d41f2);

// Parameter ids of the group's "Parameters" block (stored in scenes).
enum DataViewGroupParam : ParamID {
    kGroupPositionX = 0,
    kGroupPositionY = 1,
    kGroupZOrder = 2,
    kGroupWidth = 3,
    kGroupHeight = 4,
    kGroupSelected = 5,
    kGroupOpen = 6,
    kGroupInGroup = 7,
    kGroupIsFlipped = 8,
    kGroupColor = 9,
    kGroupInGroupItems = 10,
    kGroupTransparency = 11,
    kGroupTighten = 12,
    kGroupBookmark = 13,
};

class PFDataViewGroup : public ReferenceTarget, public IPDViewGroup {
public:
    explicit PFDataViewGroup(bool loading = false);
    ~PFDataViewGroup() override;

    // ---- reference target ----
    Class_ID ClassID() override { return kPFDataViewGroupClassID; }
    SClass_ID SuperClassID() override { return 0x200; }
    void GetClassName(TSTR& s) override;
    void DeleteThis() override { delete this; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;
    using ReferenceTarget::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // ---- IPDViewGroup ----
    FPInterfaceDesc* GetDescByID(Interface_ID id) override;
    void GetLocation(int& x, int& y) override;
    void SetLocation(int x, int y) override;
    int GetZOrder() override { return GetInt(kGroupZOrder, 0); }
    void SetZOrder(int z) override { SetInt(kGroupZOrder, z); }
    int GetWidth() override { return GetInt(kGroupWidth, 0); }
    void SetWidth(int width) override { SetInt(kGroupWidth, width); }
    int GetHeight() override { return GetInt(kGroupHeight, 0); }
    void SetHeight(int height) override { SetInt(kGroupHeight, height); }
    void SetSize(int width, int height) override;
    bool GetSelected() override { return GetInt(kGroupSelected, 0) != 0; }
    void SetSelected(bool select, bool members) override;
    bool IsClosed() override { return m_pblock ? GetInt(kGroupOpen, 0) == 0 : true; }
    void Open() override { SetInt(kGroupOpen, 1); }
    void Close() override { SetInt(kGroupOpen, 0); }
    void SetItems(Tab<ReferenceTarget*>& items) override;
    bool GetInGroup() override { return GetInt(kGroupInGroup, 0) != 0; }
    void SetInGroup(bool on) override { SetInt(kGroupInGroup, on ? 1 : 0); }
    bool IsFlipped() override { return GetInt(kGroupIsFlipped, 0) != 0; }
    bool Flip() override;
    void Flip(bool on) override { SetInt(kGroupIsFlipped, on ? 1 : 0); }
    bool GetTighten() override { return m_pblock ? GetInt(kGroupTighten, 1) != 0 : true; }
    void SetTighten(bool on) override { SetInt(kGroupTighten, on ? 1 : 0); }
    int GetColor() override { return GetInt(kGroupColor, 0); }
    void SetColor(int color) override { SetInt(kGroupColor, color); }
    int NumItems() override;
    ReferenceTarget* GetItem(int i) override;
    bool Contains(ReferenceTarget* item, bool recursive) override;
    bool AddItem(ReferenceTarget* item) override;
    bool RemoveItem(ReferenceTarget* item) override;
    float GetTransparency() override;
    void SetTransparency(float transparency) override;
    bool IsBookmark() override { return GetInt(kGroupBookmark, 0) != 0; }
    void SetBookmark(bool on) override { SetInt(kGroupBookmark, on ? 1 : 0); }
    ReferenceTarget* GetSelfNode() override { return this; }

    IParamBlock2* m_pblock = nullptr;

protected:
    // Script functions of "DataViewGroup": 0 hasComments, 1 getComments,
    // 2 setComments, 3 getName, 4 setName.
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

private:
    int GetInt(ParamID id, int fallback);
    void SetInt(ParamID id, int value);
    // The in-group flag of a member, whether it is an item or a group.
    static void SetMemberInGroup(ReferenceTarget* member, bool on);
};

ClassDesc2* GetPFDataViewGroupDesc();

}  // namespace SubOperators
