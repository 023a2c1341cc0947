// The Data View group class: defaults, membership with the members' in-group
// flags, selection through nested groups, deletion of members under the
// hold, undo, cloning and the "DataViewGroup" script interface.
#include <gtest/gtest.h>

#include <memory>

#include "core/CVNMessages.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "suboperators/module/PFDataViewGroup.h"
#include "tests/suboperators/SubopsTestSupport.h"

using namespace SubOperators;

namespace {

// A graph item that keeps its Data View state like a sub-operator does.
class TestItem : public ReferenceTarget, public IPDViewItem {
public:
    Class_ID ClassID() override { return Class_ID(0x5a7a1001, 0x5a7a); }
    // The same super class id, 0x200, is used by NewGroup to create groups and by the last test to
    // look up a group's name chunk.
    SClass_ID SuperClassID() override { return 0x200; }
    // Items free themselves, so they must come from new, as they do throughout these tests.
    void DeleteThis() override { delete this; }
    using ReferenceTarget::GetInterface;
    // The static_cast moves the pointer to the IPDViewItem base, which lies at a different address
    // from the ReferenceTarget base. Other ids go on to ReferenceTarget.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PDVIEWITEM_INTERFACE) return static_cast<IPDViewItem*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
    int NumPDViewParamBlocks() override { return 0; }
    IParamBlock2* GetPDViewParamBlock(int) override { return nullptr; }
    bool IsInstanced() override { return false; }
    const char* GetDefaultName() override { return "Item"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    ReferenceTarget* GetSelfNode() override { return this; }
};

// The result first becomes an Animatable pointer, because dynamic_cast needs a polymorphic type to
// start from. An instance of another class, or a null one, comes out as null.
PFDataViewGroup* NewGroup() {
    return dynamic_cast<PFDataViewGroup*>(static_cast<Animatable*>(CreateInstance(0x200, kPFDataViewGroupClassID)));
}

class DataViewGroups : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    // theHold is shared by the whole program, so each test starts from a reset one and its Undo
    // cannot pick up a step left by an earlier test.
    void SetUp() override { theHold.Reset(); }
    // The test keeps every object alive until its end, as the data operator
    // does for its graph; released, each goes once nothing references it.
    void TearDown() override {
        // The reset comes while the kept objects still exist; releasing first could delete objects
        // that an undo step still concerns.
        theHold.Reset();
        for (ReferenceTarget* t : kept) t->ReleaseKeepAlive();
    }
    // Returns its argument with its own type, so creation and keeping fit in one expression. The
    // pointer must not be null, and an object should be passed once, since TearDown releases it
    // once per entry.
    template <class T>
    T* Keep(T* t) {
        t->KeepAlive();
        kept.push_back(t);
        return t;
    }
    std::vector<ReferenceTarget*> kept;
};

TEST_F(DataViewGroups, NewGroupDefaultsAndDescriptor) {
    PFDataViewGroup* g = Keep(NewGroup());
    ASSERT_NE(g, nullptr);
    // Starting from -1 makes the checks fail if GetLocation leaves its outputs unwritten.
    int x = -1, y = -1;
    g->GetLocation(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(g->GetWidth(), 160);
    EXPECT_EQ(g->GetHeight(), 40);
    EXPECT_EQ(g->GetColor(), 0xC6C0BE);
    EXPECT_FLOAT_EQ(g->GetTransparency(), 1.0f);
    EXPECT_FALSE(g->IsTransparent());
    EXPECT_TRUE(g->GetTighten());
    EXPECT_TRUE(g->IsClosed());
    EXPECT_FALSE(g->GetSelected());
    EXPECT_EQ(g->NumItems(), 0);
    EXPECT_STREQ(g->GetName().data(), "");
    g->SetTransparency(0.5f);
    EXPECT_TRUE(g->IsTransparent());
    // Transparency counts from somewhere below 0.999: 0.5 is transparent, while 0.999 and the
    // default 1.0 are not.
    g->SetTransparency(0.999f);
    EXPECT_FALSE(g->IsTransparent());
    EXPECT_TRUE(g->Flip());
    EXPECT_TRUE(g->IsFlipped());

    ClassDesc2* cd = GetPFDataViewGroupDesc();
    EXPECT_STREQ(cd->Category(), "Riredove Zava");
    EXPECT_STREQ(cd->ClassName(), "Data View Group");
    EXPECT_STREQ(cd->InternalName(), "DataViewGroup");
    EXPECT_EQ(cd->IsPublic(), 0);
    EXPECT_EQ(cd->SubClassID(), kNoClassID);
    EXPECT_EQ(cd->Execute(428, 1, 1), 0);
}

TEST_F(DataViewGroups, MembershipAndInGroupFlags) {
    TestItem* a = Keep(new TestItem);
    TestItem* b = Keep(new TestItem);
    PFDataViewGroup* inner = Keep(NewGroup());
    PFDataViewGroup* outer = Keep(NewGroup());
    EXPECT_TRUE(inner->AddItem(a));
    EXPECT_TRUE(a->GetInGroup());
    EXPECT_TRUE(outer->AddItem(inner));
    EXPECT_TRUE(inner->GetInGroup());
    // The second argument asks for a search through nested groups: a sits in inner, so outer finds
    // it with true and not with false.
    EXPECT_TRUE(outer->Contains(a, true));
    EXPECT_FALSE(outer->Contains(a, false));
    // Already a member somewhere below: nothing changes.
    EXPECT_TRUE(outer->AddItem(a));
    // AddItem(a) returned true although the list did not grow; true means that the item is in the
    // group, not that it was added just now.
    EXPECT_EQ(outer->NumItems(), 1);
    EXPECT_FALSE(outer->AddItem(nullptr));
    EXPECT_FALSE(outer->Contains(nullptr, true));
    // With one member the valid index is 0, so index 1 is just past the end and yields null.
    EXPECT_EQ(outer->GetItem(1), nullptr);

    // Removing a non-member touches no flag; removing a member clears its own.
    EXPECT_FALSE(outer->RemoveItem(b));
    // RemoveItem looks at direct members and does not descend: a belongs to inner, so outer
    // refuses and a keeps its flag.
    EXPECT_FALSE(outer->RemoveItem(a));
    EXPECT_TRUE(a->GetInGroup());
    EXPECT_TRUE(inner->RemoveItem(a));
    EXPECT_FALSE(a->GetInGroup());
    EXPECT_FALSE(inner->Contains(a, true));

    // SetItems closes the group, makes the list exactly the given items and
    // leaves their in-group flags false.
    outer->Open();
    // Set by hand so that the check for false below proves SetItems cleared it; the flag of a is
    // already false from the removal above.
    b->SetInGroup(true);
    Tab<ReferenceTarget*> items;
    // The cast reads a TestItem pointer as a ReferenceTarget pointer without adjusting it, so
    // ReferenceTarget has to stay the first base of TestItem.
    items.Append(1, reinterpret_cast<ReferenceTarget**>(&a));
    items.Append(1, reinterpret_cast<ReferenceTarget**>(&b));
    outer->SetItems(items);
    EXPECT_TRUE(outer->IsClosed());
    EXPECT_EQ(outer->NumItems(), 2);
    EXPECT_EQ(outer->GetItem(0), a);
    EXPECT_EQ(outer->GetItem(1), b);
    EXPECT_FALSE(outer->Contains(inner, true));
    EXPECT_FALSE(a->GetInGroup());
    EXPECT_FALSE(b->GetInGroup());
}

// Members that only the group's list holds survive SetItems keeping them,
// and go (after their flag was cleared) when RemoveItem drops them.
TEST_F(DataViewGroups, MembersHeldOnlyByTheGroup) {
    PFDataViewGroup* g = Keep(NewGroup());
    // Not passed to Keep, so the group's reference alone keeps these two alive. The
    // ReferenceTarget type also lets Append take their address without a cast.
    ReferenceTarget* a = new TestItem;
    ReferenceTarget* b = new TestItem;
    g->AddItem(a);
    g->AddItem(b);
    Tab<ReferenceTarget*> same;
    same.Append(1, &a);
    g->SetItems(same);  // b goes with the old list, a stays
    ASSERT_EQ(g->NumItems(), 1);
    EXPECT_EQ(g->GetItem(0), a);
    // Reading the flag needs a living object, so this must come before RemoveItem, after which a
    // dangles.
    EXPECT_FALSE(dynamic_cast<TestItem*>(a)->GetInGroup());
    EXPECT_TRUE(g->RemoveItem(a));  // deletes a
    EXPECT_EQ(g->NumItems(), 0);
}

TEST_F(DataViewGroups, SelectionReachesNestedGroupsNotItems) {
    TestItem* a = Keep(new TestItem);
    PFDataViewGroup* inner = Keep(NewGroup());
    PFDataViewGroup* outer = Keep(NewGroup());
    inner->AddItem(a);
    outer->AddItem(inner);
    outer->SetSelected(true, true);
    EXPECT_TRUE(outer->GetSelected());
    EXPECT_TRUE(inner->GetSelected());
    EXPECT_FALSE(a->GetSelected());
    // Both flags are set directly because selecting the group did not reach the item. Deselecting
    // does go all the way down and clears them both.
    a->SetSelected(true);
    a->SetBoxSelected(true);
    outer->SetSelected(false, true);
    EXPECT_FALSE(inner->GetSelected());
    EXPECT_FALSE(a->GetSelected());
    EXPECT_FALSE(a->GetBoxSelected());
}

TEST_F(DataViewGroups, DeletedMembersLeaveOnlyUnderTheHold) {
    TestItem* a = Keep(new TestItem);
    TestItem* b = Keep(new TestItem);
    PFDataViewGroup* g = Keep(NewGroup());
    g->AddItem(a);
    g->AddItem(b);
    // Not holding: the message changes nothing.
    a->NotifyDependents(FOREVER, reinterpret_cast<PartID>(a), kMsgItemDeleted);
    EXPECT_EQ(g->NumItems(), 2);
    theHold.Begin();
    // The message carries the deleted item's address as its part id. The object itself survives
    // through Keep, which lets the undo below put it back.
    a->NotifyDependents(FOREVER, reinterpret_cast<PartID>(a), kMsgItemDeleted);
    theHold.Accept("Delete");
    EXPECT_EQ(g->NumItems(), 1);
    // The list closes the gap: b moves from index 1 to index 0.
    EXPECT_EQ(g->GetItem(0), b);
    // The removal is undone with the step.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(g->NumItems(), 2);
    EXPECT_TRUE(g->Contains(a, false));
}

TEST_F(DataViewGroups, EditsAreUndoneThroughTheBlock) {
    TestItem* a = Keep(new TestItem);
    PFDataViewGroup* g = Keep(NewGroup());
    theHold.Begin();
    g->AddItem(a);
    g->SetLocation(30, 40);
    g->Open();
    theHold.Accept("Group");
    // The three edits were accepted as one step, so a single Undo reverts membership, location and
    // the open state together.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(g->NumItems(), 0);
    EXPECT_TRUE(g->IsClosed());
    int x = -1, y = -1;
    g->GetLocation(x, y);
    EXPECT_EQ(x, 0);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(g->NumItems(), 1);
    g->GetLocation(x, y);
    EXPECT_EQ(y, 40);
}

TEST_F(DataViewGroups, CloneAndScriptInterface) {
    TestItem* a = Keep(new TestItem);
    PFDataViewGroup* g = Keep(NewGroup());
    g->AddItem(a);
    g->SetWidth(300);
    FPParams name;
    name.Add(FPValue::String("Emitters"));
    FPValue result;
    // Function 4 sets the name from its one string parameter and function 3 reads it back; id 9 is
    // not published.
    EXPECT_EQ(g->Invoke(4, result, &name), FPS_OK);
    EXPECT_EQ(g->Invoke(3, result), FPS_OK);
    EXPECT_STREQ(result.AsString(), "Emitters");
    g->SetComments(CStr("keeps the emitters"));
    EXPECT_EQ(g->Invoke(9, result), FPS_NO_SUCH_FUNCTION);
    EXPECT_EQ(g->GetDesc()->cd, GetPFDataViewGroupDesc());

    DefaultRemapDir remap;
    auto* copy = Keep(dynamic_cast<PFDataViewGroup*>(remap.CloneRef(g)));
    // Runs after CloneRef has finished, and before the copy is examined, so that references left
    // pending during cloning are settled.
    remap.Backpatch();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().data(), "Emitters");
    EXPECT_STREQ(copy->GetComments().data(), "keeps the emitters");
    EXPECT_EQ(copy->GetWidth(), 300);
    // The copy needs a parameter block of its own, otherwise editing one group would change the
    // other. The remap must also record that pair of blocks.
    EXPECT_NE(copy->m_pblock, g->m_pblock);
    EXPECT_EQ(remap.FindMapping(g->m_pblock), copy->m_pblock);
    // Just the count is checked, not whether the entry is a itself or a clone of it.
    EXPECT_EQ(copy->NumItems(), 1);

    // An empty name removes the name chunk.
    FPParams empty;
    empty.Add(FPValue::String(""));
    EXPECT_EQ(g->Invoke(4, result, &empty), FPS_OK);
    // The name lives in an app data chunk on the group, keyed by class id, super class id and
    // kName; clearing it leaves no chunk, rather than an empty one.
    EXPECT_EQ(g->GetAppDataChunk(kPFDataViewGroupClassID, 0x200, PDViewGroupChunk::kName), nullptr);
}

}  // namespace
