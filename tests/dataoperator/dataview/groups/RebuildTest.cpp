// Group items built from the operator's group objects: nesting, membership,
// own entries for empty groups, fitted frames, default names, the member
// queries, and damaged nesting.
#include <gtest/gtest.h>

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/GroupVisitors.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"

namespace dataview_test {
namespace {

using Rebuild = DataViewTest;

void Rename(ReferenceTarget* group, const char* name) {
    HoldSuspendGuard guard;
    Group(group)->SetName(CStr(name));
}

TEST_F(Rebuild, NestsGroupsAndListsEveryEnclosingGroupOnTheBoxes) {
    Fixture f = NestedGroupsFixture();  // Outer {Value, Inner (closed) {Convert}}, Empty
    ReferenceTarget* loose = AddSub(f.op.get(), kValue, 300, 40);
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* outer = GroupItem(map, f.groups[0]);
    DMGroup* inner = GroupItem(map, f.groups[1]);
    DMGroup* empty = nullptr;
    for (int i = 0; i < map->NumItemGraphs(); ++i)
        if (auto* g = dynamic_cast<DMGroup*>(map->GetItemGraph(i)->m_root)) empty = g;
    ASSERT_TRUE(outer && inner && empty);
    DMOperator* value = Box(map, f.subs[0]);
    DMOperator* convert = Box(map, f.subs[1]);
    DMOperator* free = Box(map, loose);

    EXPECT_EQ(outer->NumMembers(), 2);
    EXPECT_TRUE(outer->IsMember(value));
    EXPECT_TRUE(outer->IsMember(inner));
    EXPECT_EQ(inner->NumMembers(), 1);
    EXPECT_TRUE(inner->IsMember(convert));
    EXPECT_EQ(GroupsOf(inner), std::vector<DMGroup*>{outer});
    EXPECT_EQ(GroupsOf(value), std::vector<DMGroup*>{outer});
    std::vector<DMGroup*> convertGroups = GroupsOf(convert);
    EXPECT_EQ(convertGroups.size(), 2u);
    EXPECT_TRUE(Contains(convertGroups, inner) && Contains(convertGroups, outer));
    // Only the empty group has an entry of its own, and it stands first.
    EXPECT_EQ(empty->GetGroupObject(), f.groups[2]);
    EXPECT_EQ(map->GetItemGraph(0)->m_root, empty);
    EXPECT_EQ(map->NumItemGraphs(), 4);  // Empty, Value, Convert, loose Value

    // Innermost groups and closed groups, as the boxes answer them.
    EXPECT_EQ(free->GetInnermostGroup(), nullptr);
    EXPECT_FALSE(free->IsInClosedGroup());
    EXPECT_EQ(value->GetInnermostGroup(), outer);
    EXPECT_FALSE(value->IsInClosedGroup());
    EXPECT_EQ(convert->GetInnermostGroup(), inner);
    EXPECT_TRUE(convert->IsInClosedGroup());  // the inner group is closed
    {
        HoldSuspendGuard guard;
        Group(f.groups[0])->Close();
        Group(f.groups[1])->Open();
    }
    EXPECT_EQ(convert->GetInnermostGroup(), inner);
    EXPECT_TRUE(convert->IsInClosedGroup());  // now through the outer group
}

TEST_F(Rebuild, FramesAreFittedAroundTheMembers) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* outer = GroupItem(map, f.groups[0]);
    DMGroup* inner = GroupItem(map, f.groups[1]);
    ASSERT_TRUE(outer && inner);
    // New group objects are tightened: the frame is the members' rectangle
    // with 22 above and 6 on the other sides. A Value box shows no socket
    // above its body, so its rectangle is all the group has to hold.
    RECT value = Box(map, f.subs[0])->GetRect();
    RECT convertBox = Box(map, f.subs[1])->GetRect();
    RECT innerMembers = inner->GetMembersRect();
    EXPECT_LE(innerMembers.left, convertBox.left);
    EXPECT_LE(innerMembers.top, convertBox.top);
    EXPECT_TRUE(SameRect(StoredFrame(Group(f.groups[1])), Framed(innerMembers)));
    RECT innerRect = Grown(StoredFrame(Group(f.groups[1])), 1);
    RECT outerMembers = value;
    UnionRect(&outerMembers, &outerMembers, &innerRect);
    EXPECT_TRUE(SameRect(StoredFrame(Group(f.groups[0])), Framed(outerMembers)));
    // The item's rectangle is the frame grown by 1.
    EXPECT_TRUE(SameRect(outer->GetRect(), Grown(StoredFrame(Group(f.groups[0])), 1)));
}

TEST_F(Rebuild, UnnamedGroupsAreNumberedAfterTheNamedOnes) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* b = AddSub(op.get(), kValue, 200, 0);
    ReferenceTarget* c = AddSub(op.get(), kValue, 400, 0);
    ReferenceTarget* keep = AddGroup(op.get(), {a});
    ReferenceTarget* blank = AddGroup(op.get(), {b});
    ReferenceTarget* dashes = AddGroup(op.get(), {c});
    ReferenceTarget* emptyBlank = AddGroup(op.get(), {});
    ReferenceTarget* emptyNamed = AddGroup(op.get(), {});
    Rename(keep, "Keep");
    Rename(blank, "");
    Rename(dashes, "--");
    Rename(emptyBlank, "");
    Rename(emptyNamed, "Group 03");  // a user name that a number will repeat
    MapWindow window(op.get());

    EXPECT_STREQ(Group(keep)->GetName().c_str(), "Keep");
    EXPECT_STREQ(Group(emptyNamed)->GetName().c_str(), "Group 03");
    std::vector<std::string> given = {Group(blank)->GetName().c_str(), Group(dashes)->GetName().c_str(),
                                      Group(emptyBlank)->GetName().c_str()};
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, (std::vector<std::string>{"Group 03", "Group 04", "Group 05"}));
}

TEST_F(Rebuild, EveryGroupItemIsDeletedWithTheItems) {
    Fixture f = NestedGroupsFixture();
    // A group holding only a group: no box and no entry reaches it.
    ReferenceTarget* top = AddGroup(f.op.get(), {f.groups[2]});
    ASSERT_EQ(DMGroup::NumLiveItems(), 0);
    {
        MapWindow window(f.op.get());
        EXPECT_EQ(DMGroup::NumLiveItems(), 4);
        ASSERT_NE(GroupItem(window.map(), top), nullptr);
        window.map()->Rebuild();
        window.map()->Rebuild();
        EXPECT_EQ(DMGroup::NumLiveItems(), 4);
        window.map()->DestroyItems();
        EXPECT_EQ(DMGroup::NumLiveItems(), 0);
        window.map()->Rebuild();
        EXPECT_EQ(DMGroup::NumLiveItems(), 4);
    }
    EXPECT_EQ(DMGroup::NumLiveItems(), 0);
}

// A group object whose member list is a plain list, as a damaged or
// script-edited scene may hand one over: the scene's own group objects refuse
// a member that would make them hold themselves, this one does not.
class LoopingGroup : public ReferenceTarget, public IPDViewGroup {
public:
    using ReferenceTarget::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PDVIEWGROUP_INTERFACE) return static_cast<IPDViewGroup*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    Class_ID ClassID() override { return kGroupClass; }
    SClass_ID SuperClassID() override { return 0x200; }
    void GetLocation(int& ox, int& oy) override { ox = x, oy = y; }
    void SetLocation(int nx, int ny) override { x = nx, y = ny; }
    int GetZOrder() override { return 0; }
    void SetZOrder(int) override {}
    int GetWidth() override { return w; }
    void SetWidth(int nw) override { w = nw; }
    int GetHeight() override { return h; }
    void SetHeight(int nh) override { h = nh; }
    void SetSize(int nw, int nh) override { w = nw, h = nh; }
    bool GetSelected() override { return false; }
    void SetSelected(bool, bool) override {}
    bool IsClosed() override { return false; }
    void Open() override {}
    void Close() override {}
    void SetItems(Tab<ReferenceTarget*>&) override {}
    bool GetInGroup() override { return false; }
    void SetInGroup(bool) override {}
    bool IsFlipped() override { return false; }
    bool Flip() override { return false; }
    void Flip(bool) override {}
    bool GetTighten() override { return true; }
    void SetTighten(bool) override {}
    int GetColor() override { return 0; }
    void SetColor(int) override {}
    int NumItems() override { return int(members.size()); }
    ReferenceTarget* GetItem(int i) override { return i >= 0 && i < NumItems() ? members[size_t(i)] : nullptr; }
    bool Contains(ReferenceTarget*, bool) override { return false; }
    bool AddItem(ReferenceTarget*) override { return false; }
    bool RemoveItem(ReferenceTarget*) override { return false; }
    float GetTransparency() override { return 1.0f; }
    void SetTransparency(float) override {}
    bool IsBookmark() override { return false; }
    void SetBookmark(bool) override {}
    ReferenceTarget* GetSelfNode() override { return this; }

    int x = 0, y = 0, w = 100, h = 36;
    std::vector<ReferenceTarget*> members;
};

TEST_F(Rebuild, CyclicStoredNestingIsBrokenAndReported) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 0, 0);
    auto* a = new LoopingGroup;
    auto* b = new LoopingGroup;
    {
        HoldSuspendGuard guard;
        op->AddGroup(a);
        op->AddGroup(b);
        a->SetName(CStr("Alpha"));
        b->SetName(CStr("Beta"));
    }
    a->members = {v, b};
    b->members = {a};
    GetHostLog().Clear();
    MapWindow window(op.get());
    DMGroup* ga = GroupItem(window.map(), a);
    DMGroup* gb = GroupItem(window.map(), b);
    ASSERT_TRUE(ga && gb);
    // Exactly one of the two links is made, and no group lies in itself.
    EXPECT_NE(ga->IsMember(gb), gb->IsMember(ga));
    for (DMGroup* g : {ga, gb}) {
        EXPECT_FALSE(Contains(GroupsOf(g), g));
        std::vector<DMGroup*> inside;
        g->CollectMemberGroups(inside);
        EXPECT_FALSE(Contains(inside, g));
    }
    bool named = false;
    for (const LogRecord& r : GetHostLog().Entries())
        named = named || r.text.find("Alpha") != std::string::npos || r.text.find("Beta") != std::string::npos;
    EXPECT_TRUE(named);
    window.map()->Rebuild();  // and again, without a hang
    EXPECT_EQ(DMGroup::NumLiveItems(), 2);
}

TEST_F(Rebuild, SortedParentsRunFromTheInnermostOut) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 0, 0);
    // Created out of nesting order, so that the build meets the outer groups
    // before the inner ones: g0 inside g1 inside g2 inside g3.
    ReferenceTarget* g0 = AddGroup(op.get(), {v});
    ReferenceTarget* g3 = AddGroup(op.get(), {});
    ReferenceTarget* g2 = AddGroup(op.get(), {});
    ReferenceTarget* g1 = AddGroup(op.get(), {g0});
    {
        HoldSuspendGuard guard;
        Group(g2)->AddItem(g1);
        Group(g3)->AddItem(g2);
    }
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* i0 = GroupItem(map, g0);
    DMGroup* i1 = GroupItem(map, g1);
    DMGroup* i2 = GroupItem(map, g2);
    DMGroup* i3 = GroupItem(map, g3);
    ASSERT_TRUE(i0 && i1 && i2 && i3);
    EXPECT_EQ(GroupsOf(i0, true), (std::vector<DMGroup*>{i1, i2, i3}));
    EXPECT_EQ(GroupsOf(i1, true), (std::vector<DMGroup*>{i2, i3}));
    EXPECT_EQ(GroupsOf(i2, true), std::vector<DMGroup*>{i3});
    EXPECT_EQ(i3->NumGroups(), 0);
    EXPECT_EQ(i0->GetGroup(3, true), nullptr);
    EXPECT_EQ(i0->GetGroup(-1, false), nullptr);
    DMOperator* box = Box(map, v);
    EXPECT_EQ(box->GetInnermostGroup(), i0);
    EXPECT_EQ(box->NumGroups(), 4);
    // Every frame holds the next one in.
    for (auto [in, out] : {std::pair{i0, i1}, std::pair{i1, i2}, std::pair{i2, i3}}) {
        RECT i = in->GetRect(), o = out->GetRect(), u;
        UnionRect(&u, &i, &o);
        EXPECT_TRUE(SameRect(u, o));
    }
}

TEST_F(Rebuild, MemberQueriesFollowTheTableOrderWithOrWithoutStoredAnswers) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* x = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* y = AddSub(op.get(), kValue, 200, 0);
    ReferenceTarget* both = AddGroup(op.get(), {x, y});
    ReferenceTarget* holder = AddGroup(op.get(), {});  // holds only a group
    {
        HoldSuspendGuard guard;
        Group(holder)->AddItem(AddGroup(op.get(), {}));
    }
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* group = GroupItem(map, both);
    DMOperator* bx = Box(map, x);
    DMOperator* by = Box(map, y);
    ASSERT_TRUE(group && bx && by);
    // Two unconnected boxes: x's entry first, y's last (in front).
    auto tiedTo = [](DMItem* item, DMOperator* box) {
        if (item == box) return true;
        for (int i = 0; i < box->NumLinks(); ++i)
            if (box->GetLink(i) == item) return true;
        return false;
    };
    for (bool cache : {true, false}) {
        SetGroupCacheEnabled(cache);
        EXPECT_EQ(group->GetTopOperator(), by);
        EXPECT_EQ(group->GetBottomOperator(), bx);
        EXPECT_TRUE(tiedTo(group->GetBottomItem(), bx));
    }
    SetGroupCacheEnabled(true);
    map->BringToFront(bx);  // clears the stored answers of x's groups
    for (bool cache : {true, false}) {
        SetGroupCacheEnabled(cache);
        EXPECT_EQ(group->GetTopOperator(), bx);
        EXPECT_EQ(group->GetBottomOperator(), by);
        EXPECT_TRUE(tiedTo(group->GetBottomItem(), by));
    }
    SetGroupCacheEnabled(true);
    DMGroup* onlyGroups = GroupItem(map, holder);
    ASSERT_NE(onlyGroups, nullptr);
    EXPECT_EQ(onlyGroups->GetTopOperator(), nullptr);
    EXPECT_EQ(onlyGroups->GetBottomOperator(), nullptr);
    EXPECT_EQ(onlyGroups->GetBottomItem(), nullptr);
}

TEST_F(Rebuild, MapExtentTakesTheGroupFrames) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DataMapExtentCallback extent;
    window.map()->ApplyCallback(&extent);
    RECT e = extent.m_extent;
    LONG top = e.bottom;
    for (DMGroup* g : GroupItems(window.map())) {
        RECT r = g->GetRect(), u;
        UnionRect(&u, &e, &r);
        EXPECT_TRUE(SameRect(u, e));
        top = std::min(top, r.top);
    }
    // The title margins put the group frames above every box.
    EXPECT_EQ(e.top, top);
    EXPECT_LT(GroupItem(window.map(), f.groups[0])->GetRect().top, Box(window.map(), f.subs[0])->GetRect().top);
}

}  // namespace
}  // namespace dataview_test
