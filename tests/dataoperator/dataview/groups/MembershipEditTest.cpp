// Group edits that change membership: grouping items, attaching and
// detaching boxes and groups, ungrouping and deleting, with their undo steps
// and what the next rebuild finds in the group objects.
#include <gtest/gtest.h>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "host/base/Assert.h"
#include "host/base/DebugPrint.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"

namespace dataview_test {
namespace {

using GroupEdits = DataViewTest;

TEST_F(GroupEdits, GroupingLooseItemsMakesAnOpenTightenedFrameAroundThem) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* b = AddSub(op.get(), kValue, 240, 120);
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMOperator* ba = Box(map, a);
    DMOperator* bb = Box(map, b);
    auto* group = new DMGroup(std::vector<DMItem*>{ba, bb}, map);
    IPDViewGroup* state = group->GetViewGroup();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(op->NumGroups(), 1);
    EXPECT_EQ(op->GetGroup(0), group->GetGroupObject());
    EXPECT_FALSE(state->IsClosed());
    EXPECT_TRUE(state->GetTighten());
    EXPECT_FALSE(state->IsFlipped());
    EXPECT_TRUE(state->Contains(a, false) && state->Contains(b, false));
    EXPECT_EQ(GroupsOf(ba), std::vector<DMGroup*>{group});
    // Value boxes show no socket above their bodies: the frame is their
    // union with 22 above and 6 on the other sides.
    RECT ra = ba->GetRect(), rb = bb->GetRect(), u;
    UnionRect(&u, &ra, &rb);
    EXPECT_TRUE(SameRect(StoredFrame(state), Framed(u)));
    // The rebuild finds the same group around the same boxes.
    map->Rebuild();
    DMGroup* rebuilt = GroupItem(map, op->GetGroup(0));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->NumMembers(), 2);
}

TEST_F(GroupEdits, GroupingItemsFromGroupsNestsTheNewGroupWhereTheFirstItemWas) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* a2 = AddSub(op.get(), kValue, 40, 160);
    ReferenceTarget* c = AddSub(op.get(), kValue, 400, 60);
    ReferenceTarget* g = AddGroup(op.get(), {a, a2});
    ReferenceTarget* h = AddGroup(op.get(), {c});
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* gi = GroupItem(map, g);
    DMGroup* hi = GroupItem(map, h);
    DMOperator* ba = Box(map, a);
    DMOperator* bc = Box(map, c);
    auto* made = new DMGroup(std::vector<DMItem*>{ba, bc}, map);
    ReferenceTarget* object = made->GetGroupObject();
    // Nested into the first item's group; the items left their old groups.
    // The enclosing group's item lists the new group's members too (edits
    // add members at every depth), its group object only the new group.
    EXPECT_EQ(GroupsOf(made), std::vector<DMGroup*>{gi});
    EXPECT_TRUE(gi->IsMember(made));
    EXPECT_TRUE(gi->IsMember(ba) && gi->IsMember(bc));
    EXPECT_FALSE(hi->IsMember(bc));
    EXPECT_EQ(GroupsOf(ba), (std::vector<DMGroup*>{made, gi}));
    EXPECT_EQ(GroupsOf(bc), (std::vector<DMGroup*>{made, gi}));
    EXPECT_TRUE(Group(g)->Contains(object, false));
    EXPECT_FALSE(Group(g)->Contains(a, false));
    EXPECT_TRUE(Group(g)->Contains(a2, false));
    EXPECT_FALSE(Group(h)->Contains(c, true));
    // The enclosing frame holds the new one.
    RECT inner = made->GetRect(), outer = gi->GetRect(), u;
    UnionRect(&u, &inner, &outer);
    EXPECT_TRUE(SameRect(u, outer));
    map->Rebuild();
    gi = GroupItem(map, g);
    made = GroupItem(map, object);
    ASSERT_TRUE(gi && made);
    EXPECT_EQ(GroupsOf(made), std::vector<DMGroup*>{gi});
    EXPECT_EQ(Box(map, c)->GetInnermostGroup(), made);
}

TEST_F(GroupEdits, GroupingNothingIsReportedAndLeavesAnInertItem) {
    OperatorPtr op = MakeDataOperator();
    MapWindow window(op.get());
    int before = AssertionCount();
    auto* none = new DMGroup(std::vector<DMItem*>{}, window.map());
    EXPECT_EQ(AssertionCount(), before + 1);
    EXPECT_EQ(none->GetViewGroup(), nullptr);
    EXPECT_EQ(op->NumGroups(), 0);
    EXPECT_FALSE(none->Open(true));
    EXPECT_FALSE(none->Detach(true));
    EXPECT_FALSE(none->Ungroup(true));
    EXPECT_FALSE(none->Delete(true));
    EXPECT_FALSE(none->DeleteIfEmpty());
    HitRecord hit;
    EXPECT_FALSE(none->OnLButtonDown(0, POINT{0, 0}, hit));
    EXPECT_TRUE(UndoLabels().empty());
    delete none;
}

TEST_F(GroupEdits, BoxesAttachAndDetachOneLevelAtATime) {
    Fixture f = NestedGroupsFixture();  // Outer {Value, Inner {Convert}}, Empty
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* outer = GroupItem(map, f.groups[0]);
    DMGroup* inner = GroupItem(map, f.groups[1]);
    DMOperator* convert = Box(map, f.subs[1]);
    DMOperator* value = Box(map, f.subs[0]);
    int entries = map->NumItemGraphs();

    EXPECT_FALSE(convert->AttachToGroup(inner, true));  // already there
    EXPECT_TRUE(UndoLabels().empty());

    EXPECT_TRUE(convert->Detach(true));  // out of Inner, into Outer
    EXPECT_EQ(GroupsOf(convert), std::vector<DMGroup*>{outer});
    EXPECT_TRUE(outer->IsMember(convert));
    EXPECT_FALSE(inner->IsMember(convert));
    EXPECT_TRUE(Group(f.groups[0])->Contains(f.subs[1], false));
    EXPECT_FALSE(Group(f.groups[1])->Contains(f.subs[1], true));
    // Inner lost its last member: it gets its entry back.
    EXPECT_EQ(map->NumItemGraphs(), entries + 1);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Detach"});

    EXPECT_TRUE(value->Detach(true));  // out of the outermost group: in none
    EXPECT_EQ(value->NumGroups(), 0);
    EXPECT_FALSE(value->Detach(true));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Detach", "Detach"}));

    // Attaching to an empty group takes the group's own entry away.
    ReferenceTarget* emptyObject = f.groups[2];
    DMGroup* empty = GroupItem(map, emptyObject);
    int withEmpty = map->NumItemGraphs();
    EXPECT_TRUE(value->AttachToGroup(empty, true));
    EXPECT_EQ(map->NumItemGraphs(), withEmpty - 1);
    EXPECT_TRUE(Group(emptyObject)->Contains(f.subs[0], false));
    EXPECT_EQ(UndoLabels().back(), "Attach");

    // Undo brings the scene back, and the rebuilt view with it.
    theHold.Undo();
    EXPECT_FALSE(Group(emptyObject)->Contains(f.subs[0], false));
}

TEST_F(GroupEdits, GroupsAttachDetachAndRefuseLoops) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* outer = GroupItem(map, f.groups[0]);
    DMGroup* inner = GroupItem(map, f.groups[1]);
    DMGroup* empty = GroupItem(map, f.groups[2]);
    DMOperator* convert = Box(map, f.subs[1]);

    EXPECT_FALSE(inner->AttachToGroup(outer, false));  // already its parent
    EXPECT_FALSE(outer->AttachToGroup(inner, false));  // would hold itself
    EXPECT_FALSE(outer->Detach(true));                 // no parent
    EXPECT_TRUE(UndoLabels().empty());

    EXPECT_TRUE(inner->Detach(true));  // the innermost parent was outermost
    EXPECT_EQ(inner->NumGroups(), 0);
    EXPECT_FALSE(outer->IsMember(inner));
    EXPECT_EQ(GroupsOf(convert), std::vector<DMGroup*>{inner});
    EXPECT_FALSE(Group(f.groups[0])->Contains(f.groups[1], false));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Detach"});

    // Into the empty group: it loses its own entry, the boxes follow.
    int entries = map->NumItemGraphs();
    EXPECT_TRUE(inner->AttachToGroup(empty, false));
    EXPECT_EQ(map->NumItemGraphs(), entries - 1);
    EXPECT_EQ(GroupsOf(inner), std::vector<DMGroup*>{empty});
    EXPECT_EQ(GroupsOf(convert), (std::vector<DMGroup*>{inner, empty}));
    EXPECT_TRUE(empty->IsMember(convert));
    EXPECT_TRUE(Group(f.groups[2])->Contains(f.groups[1], false));
}

TEST_F(GroupEdits, UngroupKeepsTheMembersInTheEnclosingGroup) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* b = AddSub(op.get(), kValue, 240, 60);
    ReferenceTarget* inner = AddGroup(op.get(), {a, b});
    ReferenceTarget* outer = AddGroup(op.get(), {inner});
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* ii = GroupItem(map, inner);
    DMGroup* oi = GroupItem(map, outer);
    DMOperator* ba = Box(map, a);
    DMOperator* bb = Box(map, b);

    StartDebugCapture();
    EXPECT_TRUE(ii->Ungroup(true));  // the item is gone
    std::string debug = StopDebugCapture();
    EXPECT_NE(debug.find("in_group_item #" + std::to_string(ba->GetIndex()) + " num_in_groups: 1\n"),
              std::string::npos);
    EXPECT_NE(debug.find("in_group_item #" + std::to_string(bb->GetIndex()) + " num_in_groups: 1\n"),
              std::string::npos);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Ungroup"});
    EXPECT_EQ(op->NumGroups(), 1);
    // Until the rebuild the outer group lists the boxes instead of the item.
    EXPECT_EQ(oi->NumMembers(), 2);
    EXPECT_TRUE(oi->IsMember(ba) && oi->IsMember(bb));
    EXPECT_EQ(GroupsOf(ba), std::vector<DMGroup*>{oi});
    EXPECT_EQ(oi->GetTopOperator(), bb);
    // After it, the boxes are still in the outer group.
    map->Rebuild();
    oi = GroupItem(map, outer);
    ASSERT_NE(oi, nullptr);
    EXPECT_EQ(oi->NumMembers(), 2);
    EXPECT_EQ(Box(map, a)->GetInnermostGroup(), oi);
    // Undo restores the inner group.
    theHold.Undo();
    EXPECT_EQ(op->NumGroups(), 2);
    EXPECT_TRUE(Group(inner)->Contains(a, false));
    EXPECT_TRUE(Group(outer)->Contains(inner, false));
    EXPECT_FALSE(Group(outer)->Contains(a, false));
}

TEST_F(GroupEdits, UngroupingAnEmptyGroupDoesNothing) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DMGroup* empty = GroupItem(window.map(), f.groups[2]);
    EXPECT_FALSE(empty->Ungroup(true));
    EXPECT_EQ(f.op->NumGroups(), 3);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(GroupEdits, DeletingWithMembersUnlinksTheirConsumersOutside) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* c = AddSub(op.get(), kConvert, 40, 160);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard, 40, 260);
    Wire(v, c, 0);
    Wire(c, out, 0);
    ReferenceTarget* inner = AddGroup(op.get(), {c});
    ReferenceTarget* g = AddGroup(op.get(), {v, inner});
    {
        HoldSuspendGuard guard;
        Item(c)->SetSelected(true);
    }
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* gi = GroupItem(map, g);
    ASSERT_EQ(Item(out)->GetInputNode(0), c);
    theHold.Begin();
    EXPECT_TRUE(gi->Delete(true));
    theHold.Accept("Delete Group");
    EXPECT_EQ(Item(out)->GetInputNode(0), nullptr);
    EXPECT_FALSE(op->HasSubOperator(v));
    EXPECT_FALSE(op->HasSubOperator(c));
    EXPECT_TRUE(op->HasSubOperator(out));
    EXPECT_EQ(op->NumGroups(), 0);
    EXPECT_EQ(op->NumSelectedSubOperators(), 0);
    map->Rebuild();
    // The one step brings everything back, the link included.
    theHold.Undo();
    EXPECT_TRUE(op->HasSubOperator(v) && op->HasSubOperator(c));
    EXPECT_EQ(Item(out)->GetInputNode(0), c);
    EXPECT_EQ(op->NumGroups(), 2);
}

TEST_F(GroupEdits, DeletingANestedGroupAloneKeepsItsMembersInTheParent) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* inner = AddGroup(op.get(), {a});
    ReferenceTarget* outer = AddGroup(op.get(), {inner});
    MapWindow window(op.get());
    DataMap* map = window.map();
    theHold.Begin();
    EXPECT_TRUE(GroupItem(map, inner)->Delete(false));
    theHold.Accept("Delete Group");
    EXPECT_TRUE(op->HasSubOperator(a));
    EXPECT_EQ(op->NumGroups(), 1);
    EXPECT_TRUE(Group(outer)->Contains(a, false));
    map->Rebuild();
    EXPECT_EQ(Box(map, a)->GetInnermostGroup(), GroupItem(map, outer));
}

TEST_F(GroupEdits, DeleteIfEmptyOnlyTakesEmptyGroups) {
    Fixture f = NestedGroupsFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    EXPECT_FALSE(GroupItem(map, f.groups[0])->DeleteIfEmpty());
    theHold.Begin();
    EXPECT_TRUE(GroupItem(map, f.groups[2])->DeleteIfEmpty());
    theHold.Accept("Delete Group");
    EXPECT_FALSE(f.op->HasGroup(f.groups[2]));
}

TEST_F(GroupEdits, AWireBelongsToTheGroupsOfBothEnds) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* s = AddSub(op.get(), kValue, 40, 60);
    ReferenceTarget* t = AddSub(op.get(), kOutputStandard, 40, 200);
    Wire(s, t, 0);
    ReferenceTarget* g1 = AddGroup(op.get(), {s});
    ReferenceTarget* g3 = AddGroup(op.get(), {t});
    ReferenceTarget* g2 = AddGroup(op.get(), {g1, g3});
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* i1 = GroupItem(map, g1);
    DMGroup* i2 = GroupItem(map, g2);
    DMGroup* i3 = GroupItem(map, g3);
    DMOperator* source = Box(map, s);
    ASSERT_EQ(GroupsOf(source), (std::vector<DMGroup*>{i1, i2}));
    DMHook* out = source->GetOutputHook();
    ASSERT_TRUE(out && out->NumLinkedItems() == 1);
    DMWire* wire = out->GetLinkedItem(0);
    EXPECT_EQ(GroupsOf(wire), (std::vector<DMGroup*>{i1, i2, i3}));
    // Sorted, the outer group comes last.
    EXPECT_EQ(wire->GetGroup(2, true), i2);
}

}  // namespace
}  // namespace dataview_test

namespace dataview_test {
namespace {

// Grouping boxes near the top edge puts the frame's title above the
// scrolled area, and ungrouping takes it away again: the scroll bars follow
// at once, as a window opened afresh on the same graph shows them, and
// undo and redo keep them so.
TEST_F(GroupEdits, TheScrollBarsFollowAGroupMadeOrDissolvedAsAFreshWindowShowsThem) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 40, 4);
    ReferenceTarget* b = AddSub(op.get(), kValue, 200, 4);
    MapWindow window(op.get());
    DataMap* map = window.map();
    // The bars as shown now, and as the same window built afresh from the
    // graph shows them (a rebuild sets the ranges from the items it makes;
    // it records nothing).
    const auto live = [&] { return std::pair<bool, bool>{map->IsVerticalBarShown(), map->IsHorizontalBarShown()}; };
    std::pair<bool, bool> shown;
    const auto fresh = [&] {
        shown = live();
        map->Rebuild();
        return live();
    };
    ASSERT_FALSE(map->IsVerticalBarShown()) << "the two boxes fit the window";
    {
        HoldSuspendGuard guard;
        Item(a)->SetSelected(true);
        Item(b)->SetSelected(true);
    }
    map->GroupSelected();
    ASSERT_EQ(op->NumGroups(), 1);
    EXPECT_TRUE(fresh().first) << "the frame's title lies above the top";
    EXPECT_EQ(shown, live()) << "after grouping";
    theHold.Undo();
    EXPECT_FALSE(fresh().first);
    EXPECT_EQ(shown, live()) << "after undoing the group";
    theHold.Redo();
    EXPECT_TRUE(fresh().first);
    EXPECT_EQ(shown, live()) << "after redoing the group";
    ASSERT_EQ(op->NumGroups(), 1);
    Group(op->GetGroup(0))->SetSelected(true, false);
    map->UngroupSelected();
    ASSERT_EQ(op->NumGroups(), 0);
    EXPECT_FALSE(fresh().first);
    EXPECT_EQ(shown, live()) << "after ungrouping";
}

}  // namespace
}  // namespace dataview_test
