// The graph window's context-menu commands, chosen the way a user chooses
// them: a right click on an item (or on empty space) opens its menu, the
// responder picks the entry, and the command reaches the window. Each edit
// is one undo step with its label; commands that find nothing leave no step.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/CVNMessages.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using Commands = DataViewTest;

// Command ids of the first two entries of the menu on empty space. A test answers a right click
// with them, and kPasteInstanced is greyed when the copy came from another operator.
constexpr UINT kPaste = 532;
constexpr UINT kPasteInstanced = 533;

// Runs a setup edit with the undo record suspended; the guard lasts until the function returns.
// The tests compare the whole list of undo labels, so selecting an item outside of this could show
// up as a step the command never made.
void Quiet(const std::function<void()>& edit) {
    HoldSuspendGuard guard;
    edit();
}

// A right click at a client point answered with a menu entry; the posted
// command is delivered before this returns.
void Choose(DataMap* map, POINT client, UINT id) {
    // The answer has to be in place before the press, because the menu opens and is answered in
    // the course of the click. An id of 0 opens the menu and chooses nothing.
    Recorded().menuAnswer = id;
    RightPress(map, client);
    RightRelease(map, client);
    // The chosen command is posted rather than sent, so the queue must be emptied here or the
    // caller would look at the operator before the edit has run.
    ui::PumpMessages();
    // Back to no choice, so that a later right click made without Choose does not run this entry
    // again.
    Recorded().menuAnswer = 0;
}

// The client point at the centre of one member's row, counted from 0 at the top. The rectangle is
// in layout coordinates and ClientOf takes the scroll into account. The block must still be a
// current item: a rebuild replaces it, so take the point before the command runs.
POINT MemberPoint(DataMap* map, DMBlock* block, int member) {
    RECT r = block->GetMemberRect(member);
    return ClientOf(map, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// A point just inside the frame's top left corner, 10 across and 8 down. The middle of the frame
// will not do, since a member's box may lie there and its menu would open instead of the group's.
POINT TitleOf(DataMap* map, DMGroup* group) {
    RECT r = group->GetRect();
    return ClientOf(map, POINT{r.left + 10, r.top + 8});
}

// Finds a group's frame through one of its members, as the first group of the member's box. The
// result is null if the member has no box or its box lies in no group, which the callers assert
// against. For a box in nested groups the tests expect the inner frame here.
DMGroup* GroupItemOf(DataMap* map, ReferenceTarget* member) {
    DMOperator* box = BoxOf(map, member);
    return box && box->NumGroups() > 0 ? box->GetGroup(0, false) : nullptr;
}

// The location stored in the operator, not the rectangle drawn in the window, so it can be
// compared with the numbers a test placed the item at.
POINT Location(ReferenceTarget* sub) {
    POINT p{0, 0};
    Item(sub)->GetLocation(p.x, p.y);
    return p;
}

// The screen point of a client point of the window.
POINT OnScreen(DataMap* map, POINT client) {
    // ClientToScreen converts in place; the point was passed by value, so the caller's client
    // point stays as it was and can still be clicked.
    map->ClientToScreen(&client);
    return client;
}

// The top-level windows that are not in the list.
std::vector<HWND> NewTopLevelWindows(const std::vector<HWND>& before) {
    HWND all[256];
    const int n = ui::TopLevelWindows(all, 256);
    std::vector<HWND> added;
    for (int i = 0; i < n; ++i)
        if (std::find(before.begin(), before.end(), all[i]) == before.end()) added.push_back(all[i]);
    return added;
}

// With an empty list to leave out, the filter returns each window it finds. Taken before a
// command, the result is the snapshot that shows which windows the command opened.
std::vector<HWND> TopLevelWindowsNow() { return NewTopLevelWindows({}); }

// The number of recorded undo labels. Tests that loop over rows or make several edits take the
// count before a command and compare the difference.
size_t Steps() { return UndoLabels().size(); }
// The newest label stands last in the list. With no step recorded the result is an empty string,
// so a comparison fails plainly instead of reading the back of an empty vector.
std::string LastLabel() { return UndoLabels().empty() ? std::string() : UndoLabels().back(); }

// Whether Delete takes one item or many depends on the clicked box: a is unselected and goes
// alone, while b is selected and takes c with it. Since a feeds both b and c and shares group g
// with d, its removal must also clear two inputs and one group membership.
TEST_F(Commands, DeleteOnAnUnselectedBoxCutsItsOutputsAndLeavesItsGroupsButOnASelectedOneDeletesTheSelection) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kConvert, 20, 120);
    ReferenceTarget* c = s.Add(kConvert, 220, 120);
    ReferenceTarget* d = s.Add(kValue, 220, 20);
    Wire(a, b, 0);
    Wire(a, c, 0);
    ReferenceTarget* g = AddGroup(s.op.get(), {a, d}, true);
    DataMap* map = s.Open();

    Choose(map, CentreOf(map, s.Box(a)), kMenuDelete);
    EXPECT_FALSE(s.InOperator(a));
    EXPECT_EQ(Item(b)->GetInputNode(0), nullptr) << "the wire was cut in the scene";
    EXPECT_EQ(Item(c)->GetInputNode(0), nullptr);
    EXPECT_FALSE(Group(g)->Contains(a, true));
    EXPECT_TRUE(Group(g)->Contains(d, true));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});
    EXPECT_EQ(s.Box(a), nullptr) << "rebuilt without the box";

    Quiet([&] {
        Item(b)->SetSelected(true);
        Item(c)->SetSelected(true);
    });
    Choose(map, CentreOf(map, s.Box(b)), kMenuDelete);
    EXPECT_FALSE(s.InOperator(b));
    EXPECT_FALSE(s.InOperator(c)) << "the whole selection goes";
    EXPECT_TRUE(s.InOperator(d));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Delete", "Delete"}));

    // The steps come back in reverse order: the first undo returns b and c, the second returns a.
    // Only after both can b's input and the group's membership be compared with the start.
    theHold.Undo();
    theHold.Undo();
    EXPECT_TRUE(s.InOperator(a) && s.InOperator(b) && s.InOperator(c));
    EXPECT_EQ(Item(b)->GetInputNode(0), a);
    EXPECT_TRUE(Group(g)->Contains(a, true));
    EXPECT_NE(s.Box(a), nullptr) << "undo rebuilt the items";
}

// The block of three: top (0, 0), middle and bottom locked under it, wired
// top -> middle -> bottom -> output.
struct BlockCase {
    const char* what;
    int members;     // 2: the bottom member is left out of the block
    int deleted;     // member row chosen
    std::vector<bool> kept;  // top, middle, bottom stay in the operator
    std::vector<POINT> at;   // locations of the members that stay; -1: not placed
    // The expected lock of each member. The head of a block is itself unlocked, so {false, false,
    // true} means that the middle member leads and the bottom one hangs on it. The entry of a
    // deleted member is never read.
    std::vector<bool> locked;
    std::vector<bool> named;  // block name kept
    // Compared only while the bottom member stays in the operator. It is true where the middle
    // member, which fed it, was deleted, whether or not the bottom one belonged to the block.
    bool bottomInputCleared;
    // The output reads the bottom member, and that member stays in each of the rows below, so they
    // all expect false.
    bool outputCut;
};

// Deleting a member splits the block at the gap, and each part left over must be a valid run: an
// unlocked head with locked members under it. With member 1 gone, the bottom one becomes a head at
// (0, 70); with member 0 gone, the middle one moves up to (0, 0) and the bottom one stays locked
// to it.
TEST_F(Commands, DeletingOneBlockMemberCutsTheBlockIntoRunsAtTheGap) {
    const BlockCase cases[] = {
        // Member 0 stays alone at (0, 0); member 2 starts a run 25 + 45 lower,
        // is named anew and loses the input member 1 fed.
        {"member 1 of 3", 3, 1, {true, false, true}, {{0, 0}, {-1, -1}, {0, 70}}, {false, false, false},
         {true, true, false}, true, false},
        // One run of two, moved up to the head's place: still a locked block
        // with its name; its new head lost its input.
        {"member 0 of 3", 3, 0, {false, true, true}, {{-1, -1}, {0, 0}, {-1, -1}}, {false, false, true},
         {false, true, true}, false, false},
        // The block of two loses its tail, whose output wire is cut first;
        // member 0 is left alone and unlocked.
        {"the last member of 2", 2, 1, {true, false, true}, {{0, 0}, {-1, -1}, {0, 80}}, {false, false, false},
         {true, true, false}, true, false},
    };
    for (const BlockCase& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture f = BlockFixture();
        // Unlocking the bottom member and clearing its block name leaves a block of two. This must
        // come before the window is made, because the window builds its block item from the state
        // it finds.
        if (k.members == 2) Quiet([&] { Item(f.subs[2])->SetLocked(false); Item(f.subs[2])->SetBlockName(CStr("")); });
        MapWindow win(f.op.get());
        DataMap* map = win.map();
        auto* block = dynamic_cast<DMBlock*>(BoxOf(map, f.subs[0]));
        ASSERT_NE(block, nullptr);
        // Confirms that the window grouped the members as the row assumes, before a row of the
        // block is clicked by its index.
        ASSERT_EQ(block->NumViewItems(), k.members);
        // Counted afresh in each row, since the labels of the rows before may still be in the
        // list.
        const size_t before = Steps();
        Choose(map, MemberPoint(map, block, k.deleted), kMenuDelete);
        EXPECT_EQ(Steps(), before + 1);
        EXPECT_EQ(LastLabel(), "Delete");
        for (int m = 0; m < 3; ++m) {
            bool in = false;
            for (int i = 0; i < f.op->NumSubOperators(); ++i) in = in || f.op->GetSubOperator(i) == f.subs[m];
            EXPECT_EQ(in, k.kept[m]) << "member " << m;
            // A member that is gone has no location, lock or name to compare. The values the row
            // holds for it are only there to keep the indexes in line.
            if (!k.kept[m]) continue;
            // A negative x marks a location the row makes no claim about, such as the bottom
            // member's in the second row, which is still locked into the block.
            if (k.at[m].x >= 0) {
                EXPECT_EQ(Location(f.subs[m]).x, k.at[m].x) << "member " << m;
                EXPECT_EQ(Location(f.subs[m]).y, k.at[m].y) << "member " << m;
            }
            EXPECT_EQ(Item(f.subs[m])->GetLocked(), k.locked[m]) << "member " << m;
            EXPECT_EQ(!Item(f.subs[m])->GetBlockName().empty(), k.named[m]) << "member " << m;
        }
        if (k.kept[2]) {
            EXPECT_EQ(Item(f.subs[2])->GetInputNode(0) == nullptr, k.bottomInputCleared);
        }
        // Member 0 was the middle member's input, so deleting it must leave that input empty even
        // though the middle member moves up and leads the block.
        if (k.deleted == 0) {
            EXPECT_EQ(Item(f.subs[1])->GetInputNode(0), nullptr) << "the member under the deleted one";
        }
        EXPECT_EQ(Item(f.subs[3])->GetInputNode(0) == nullptr, k.outputCut) << "the output reads the block's tail";
    }
}

// What was copied is not looked at directly but shown by pasting and counting. With b and c
// selected, copying from a must paste 1 item, and copying from b must paste 2.
TEST_F(Commands, CopyTakesTheItemAloneWhenUnselectedAndTheSelectionWhenSelected) {
    struct Row {
        const char* what;
        bool clickSelected;
        int pasted;
    } rows[] = {{"unselected", false, 1}, {"selected", true, 2}};
    for (const Row& r : rows) {
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 20, 20);
        ReferenceTarget* b = s.Add(kValue, 220, 20);
        ReferenceTarget* c = s.Add(kValue, 20, 150);
        Quiet([&] {
            Item(b)->SetSelected(true);
            Item(c)->SetSelected(true);
        });
        DataMap* map = s.Open();
        Choose(map, CentreOf(map, s.Box(r.clickSelected ? b : a)), kMenuCopy);
        ASSERT_TRUE(s.op->CanPaste()) << r.what;
        const int before = s.op->NumSubOperators();
        // The point has to lie clear of the three boxes, since only the menu of empty space has a
        // Paste entry.
        Choose(map, POINT{300, 250}, kPaste);
        EXPECT_EQ(s.op->NumSubOperators() - before, r.pasted) << r.what;
    }
}

TEST_F(Commands, BackgroundPasteLandsAtTheClickedPointAndNewAtThatPointJoinsTheOuterGroup) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* inner = s.Add(kValue, 60, 120);
    ReferenceTarget* innerGroup = AddGroup(s.op.get(), {inner}, true);
    ReferenceTarget* outerGroup = AddGroup(s.op.get(), {innerGroup}, true);
    // The scroll is kept in the operator and set before the window opens. With a scroll of (0, 0),
    // client and layout points would be equal and the test could not tell which of the two the
    // commands use.
    Quiet([&] { s.op->SetPDViewScroll(10, 5); });
    DataMap* map = s.Open();
    Choose(map, CentreOf(map, s.Box(a)), kMenuCopy);
    const int before = s.op->NumSubOperators();
    Choose(map, POINT{300, 20}, kPaste);
    ASSERT_EQ(s.op->NumSubOperators(), before + 1);
    // New sub-operators are added at the end, so the count taken before the paste is the index of
    // the pasted one.
    POINT pasted = Location(s.op->GetSubOperator(before));
    EXPECT_EQ(pasted.x, 310) << "the clicked point plus the scroll position";
    EXPECT_EQ(pasted.y, 25);

    // New inside the inner group's frame, below its box; the inner group
    // lies in the outer one.
    DMGroup* frame = GroupItemOf(map, inner);
    ASSERT_NE(frame, nullptr);
    RECT fr = frame->GetRect();
    RECT box = s.Box(inner)->GetRect();
    // There must be some space between the inner box and the bottom of the frame. Otherwise the
    // target below would fall on the box and open that box's menu.
    ASSERT_LT(box.bottom + 4, fr.bottom);
    // The target is in layout coordinates, halfway between the box and the frame's lower edge. The
    // click converts it to a client point, while the new item's location is compared with the
    // target itself.
    const POINT target{(fr.left + fr.right) / 2, (box.bottom + fr.bottom) / 2};
    const size_t steps = Steps();
    Choose(map, ClientOf(map, target), kMenuNewFirst);
    ASSERT_EQ(s.op->NumSubOperators(), before + 2);
    ReferenceTarget* made = s.op->GetSubOperator(before + 1);
    EXPECT_EQ(made->ClassID(), s.op->SubOperatorClass(0)->ClassID());
    EXPECT_EQ(Location(made).x, target.x);
    EXPECT_EQ(Location(made).y, target.y);
    EXPECT_TRUE(Group(outerGroup)->Contains(made, false)) << "the outer group takes it";
    EXPECT_FALSE(Group(innerGroup)->Contains(made, false));
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(LastLabel(), "Create Sub-Opereator");
    EXPECT_NE(BoxOf(map, made), nullptr);
}

// The copy remembers the operator it was taken from. The source's window is closed and opened
// again in between, which shows that the tie is to the operator and not to the window.
TEST_F(Commands, PasteInstancedIsOfferedOnlyInTheOperatorTheCopyCameFrom) {
    // The background menu's Paste and Paste Instanced entries: greyed or not.
    auto offered = [](DataMap* map) {
        // Menus opened by earlier clicks are dropped, so that the size check below counts only the
        // menu this click opens.
        Recorded().menus.clear();
        Choose(map, POINT{300, 250}, 0);
        std::vector<bool> enabled;
        // The empty result matches neither expectation, so a click that opened no menu, or one too
        // short, fails the comparison instead of indexing past the end.
        if (Recorded().menus.size() != 1 || Recorded().menus[0].items.size() < 2) return enabled;
        for (int i = 0; i < 2; ++i) enabled.push_back(!Recorded().menus[0].items[size_t(i)].grayed);
        return enabled;
    };
    Scene source;
    ReferenceTarget* a = source.Add(kValue, 20, 20);
    DataMap* map = source.Open();
    Choose(map, CentreOf(map, source.Box(a)), kMenuCopy);
    EXPECT_EQ(offered(map), (std::vector<bool>{true, true}));
    // One graph window is closed before the next is opened; the operator and the copied item live
    // on without it.
    source.window.reset();

    Scene other;
    other.Add(kValue, 20, 20);
    EXPECT_EQ(offered(other.Open()), (std::vector<bool>{true, false})) << "the copy came from another operator";
    other.window.reset();

    map = source.Open();
    const int before = source.op->NumSubOperators();
    Choose(map, POINT{300, 250}, kPasteInstanced);
    ASSERT_EQ(source.op->NumSubOperators(), before + 1);
    ReferenceTarget* pasted = source.op->GetSubOperator(before);
    // Comparing the pointers proves the sharing: a plain paste would have equal values in a block
    // of its own.
    EXPECT_EQ(pasted->GetReference(0), a->GetReference(0)) << "the instance shares the parameters";
    // No scroll was set here, so the clicked client point (300, 250) is also the location.
    EXPECT_EQ(Location(pasted).x, 300);
    EXPECT_EQ(Location(pasted).y, 250);
}

TEST_F(Commands, EveryNewEntryOfATestIconOperatorCreatesItsClass) {
    OperatorPtr op = MakeTestIconOperator();
    MapWindow win(op.get());
    DataMap* map = win.map();
    // Ids run upwards from kMenuNewFirst, one for each class, and kMaxNewMenuClasses bounds how
    // many of them are in use. Classes past that bound are not tried.
    const int classes = std::min(op->NumSubOperatorClasses(), kMaxNewMenuClasses);
    ASSERT_GT(classes, 0);
    for (int i = 0; i < classes; ++i) {
        const int before = op->NumSubOperators();
        Choose(map, POINT{380, 280}, kMenuNewFirst + UINT(i));
        // Fatal on failure, because the next check reads the sub-operator at index `before`, which
        // exists only if one was created.
        ASSERT_EQ(op->NumSubOperators(), before + 1) << op->SubOperatorName(i);
        EXPECT_EQ(op->GetSubOperator(before)->ClassID(), op->SubOperatorClass(i)->ClassID()) << op->SubOperatorName(i);
    }
    EXPECT_EQ(int(UndoLabels().size()), classes);
}

// Grouping works on the selected items, whichever box was clicked. The group around c is there to
// show that groups already present count towards the new name.
TEST_F(Commands, GroupNeedsTwoCandidatesAndNamesTheNewGroupByTheGroupsMet) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kValue, 220, 20);
    ReferenceTarget* c = s.Add(kValue, 20, 200);
    AddGroup(s.op.get(), {c}, true);
    DataMap* map = s.Open();
    Quiet([&] { Item(a)->SetSelected(true); });
    Choose(map, CentreOf(map, s.Box(a)), kMenuGroup);
    EXPECT_EQ(s.op->NumGroups(), 1) << "one candidate: nothing";
    EXPECT_EQ(Steps(), 0u);

    Quiet([&] { Item(b)->SetSelected(true); });
    Choose(map, CentreOf(map, s.Box(a)), kMenuGroup);
    ASSERT_EQ(s.op->NumGroups(), 2);
    // The group around c has index 0, so the one just made is at index 1.
    IPDViewGroup* made = Group(s.op->GetGroup(1));
    EXPECT_TRUE(made->Contains(a, false) && made->Contains(b, false));
    EXPECT_EQ(std::string(made->GetName()), "Group 01") << "the walk met one group (around c)";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Group"});
}

TEST_F(Commands, OpenAndCloseActOnlyOnAGroupInTheOtherStateAndOpenSelectedRecordsItsStepAnyway) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 60);
    ReferenceTarget* g = AddGroup(s.op.get(), {a}, true);
    DataMap* map = s.Open();
    // This one frame item is used for all four clicks below, so the test relies on Open and Close
    // keeping the group's item alive rather than rebuilding it.
    DMGroup* frame = GroupItemOf(map, a);
    ASSERT_NE(frame, nullptr);
    Choose(map, TitleOf(map, frame), kMenuOpen);
    EXPECT_EQ(Steps(), 0u) << "Open on an open group";
    Choose(map, TitleOf(map, frame), kMenuClose);
    EXPECT_TRUE(Group(g)->IsClosed());
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Close Group"});
    Choose(map, TitleOf(map, frame), kMenuClose);
    EXPECT_EQ(Steps(), 1u) << "Close on a closed group";
    Choose(map, TitleOf(map, frame), kMenuOpen);
    EXPECT_FALSE(Group(g)->IsClosed());
    EXPECT_EQ(LastLabel(), "Open Group");

    Quiet([&] { Group(g)->SetSelected(true, false); });
    // Called on the window directly instead of through a menu. Two steps exist by now, one close
    // and one open; this call changes nothing and still brings the count to 3, unlike the menu's
    // Open on an open group.
    map->OpenSelectedGroups();
    EXPECT_EQ(Steps(), 3u) << "only open groups selected: the step is still recorded";
    EXPECT_EQ(LastLabel(), "Open Group");
    EXPECT_FALSE(Group(g)->IsClosed());
}

// A selected group is deleted under the label \"Delete\", as a part of the selection; the test of
// the group menu's edits covers the unselected group, which gets \"Delete Group\".
TEST_F(Commands, DeletingASelectedGroupTakesItsMembersAndTheirWiresInOneStep) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 60);
    ReferenceTarget* b = s.Add(kConvert, 40, 160);
    ReferenceTarget* outside = s.Add(kConvert, 300, 160);
    Wire(a, b, 0);
    Wire(a, outside, 0);
    ReferenceTarget* g = AddGroup(s.op.get(), {a, b}, true);
    DataMap* map = s.Open();
    Quiet([&] { Group(g)->SetSelected(true, false); });
    DMGroup* frame = GroupItemOf(map, a);
    ASSERT_NE(frame, nullptr);
    Choose(map, TitleOf(map, frame), kMenuGroupDelete);
    EXPECT_FALSE(s.InOperator(a));
    EXPECT_FALSE(s.InOperator(b));
    EXPECT_EQ(s.op->NumGroups(), 0);
    // The wire from a to the box outside crosses the edge of the group, so it must be cut although
    // its other end stays.
    EXPECT_EQ(Item(outside)->GetInputNode(0), nullptr);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});
    // Members, group and wires return with a single undo, which shows that they were recorded as
    // one step.
    theHold.Undo();
    EXPECT_TRUE(s.InOperator(a) && s.InOperator(b));
    EXPECT_EQ(s.op->NumGroups(), 1);
    EXPECT_EQ(Item(outside)->GetInputNode(0), a);
}

TEST_F(Commands, RenameSwitchesToTheCustomNameAndOpensTheEditOverTheChosenRow) {
    Fixture f = BlockFixture();
    ReferenceTarget* v = AddSub(f.op.get(), kValue, 250, 20);
    // Both items start on the dynamic name, so that the switch to the custom name can be seen when
    // the edit opens.
    Quiet([&] {
        Item(v)->UseDynamicName(true, false);
        Item(f.subs[1])->UseDynamicName(true, false);
    });
    MapWindow win(f.op.get());
    DataMap* map = win.map();
    Choose(map, CentreOf(map, BoxOf(map, v)), kMenuRename);
    EXPECT_FALSE(Item(v)->IsUsingDynamicName());
    EXPECT_EQ(ModeId(map), kNameEditMode);
    // Leaves the name edit before the next case. If it stayed open, the later check for
    // kNameEditMode would pass without a new edit having started.
    map->SendMessage(kDataMapNormalMode);

    // The right click above did not select v, so this member is the only selected item. It sits in
    // the second row of a block, and the rename must find it there rather than take the block's
    // head.
    Quiet([&] { Item(f.subs[1])->SetSelected(true); });
    EXPECT_TRUE(map->CanRename());
    EXPECT_TRUE(map->RenameSelected());
    EXPECT_FALSE(Item(f.subs[1])->IsUsingDynamicName()) << "the selected second member";
    EXPECT_EQ(ModeId(map), kNameEditMode);
    map->SendMessage(kDataMapNormalMode);

    Quiet([&] { Item(v)->SetSelected(true); });
    EXPECT_FALSE(map->CanRename()) << "two items selected";
    EXPECT_FALSE(map->RenameSelected());
}

TEST_F(Commands, MakeUniqueGivesEachInstancedBlockMemberItsOwnParameters) {
    Fixture f = BlockFixture();
    ReferenceTarget* lone = AddSub(f.op.get(), kConvert, 250, 20);
    // Gives the bottom member the middle one's parameter block, so the two share it and count as
    // instanced.
    Quiet([&] { f.subs[2]->ReplaceReference(0, f.subs[1]->GetReference(0)); });
    ASSERT_TRUE(Item(f.subs[1])->IsInstanced());
    ReferenceTarget* loneBlock = lone->GetReference(0);
    MapWindow win(f.op.get());
    DataMap* map = win.map();
    Quiet([&] { Item(f.subs[1])->SetSelected(true); Item(lone)->SetSelected(true); });
    map->MakeUnique();
    EXPECT_NE(f.subs[1]->GetReference(0), f.subs[2]->GetReference(0));
    EXPECT_FALSE(Item(f.subs[1])->IsInstanced());
    // Only two items shared the block. Once the selected one has a new block, the other is the
    // sole user of the old one and is no longer instanced, although it was not selected itself.
    EXPECT_FALSE(Item(f.subs[2])->IsInstanced());
    EXPECT_EQ(lone->GetReference(0), loneBlock) << "not instanced: left alone";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Make Unique"});
    theHold.Undo();
    EXPECT_EQ(f.subs[1]->GetReference(0), f.subs[2]->GetReference(0));
}

TEST_F(Commands, AnItemCommandWithoutAClickedItemDoesNothingAndUnknownIdsStayUnhandled) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    DataMap* map = s.Open();
    // These commands are run without a click, so there is no item for them to act on. They must
    // still return true, meaning that the id was recognised, and change nothing.
    for (UINT id : {kMenuDelete, kMenuCopy, kMenuFlip, kMenuRename, kMenuGroupDelete, kMenuOpen, kMenuDynamicName})
        EXPECT_TRUE(map->RunMenuCommand(id)) << id;
    EXPECT_TRUE(s.InOperator(a));
    EXPECT_EQ(Steps(), 0u);
    // These ids are also accepted and have no effect, while the two after them return false and
    // are left for others to handle.
    for (UINT spare : {412u, 504u, 526u, 475u, 527u}) EXPECT_TRUE(map->RunMenuCommand(spare)) << spare;
    EXPECT_FALSE(map->RunMenuCommand(356));
    EXPECT_FALSE(map->RunMenuCommand(400));
    // A group command on a box does nothing either.
    Choose(map, CentreOf(map, s.Box(a)), kMenuGroupDelete);
    EXPECT_TRUE(s.InOperator(a));
    EXPECT_EQ(Steps(), 0u);
}


// A sub-operator class the host lists but cannot make.
class UncreatableClass : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    // Returns null as a class that fails to make its object. The New command has by then begun its
    // undo step, so it must close that step, show a message and add nothing to the operator.
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "AAA Uncreatable"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x5e1f0001, 0x5e1f0002); }
    const TCHAR* Category() override { return ""; }
    Class_ID SubClassID() override { return Class_ID(0x3bb71e01, 0x1eb34000); }
};

TEST_F(Commands, AClassThatCannotBeCreatedLeavesNoStepAndSaysSo) {
    // Static, because the class directory holds on to its address: the lookup below finds it by
    // pointer. A failed ASSERT returns from the test early, and a local object would be gone while
    // still listed.
    static UncreatableClass uncreatable;
    // Registering under a module number of its own lets the end of the test remove this class and
    // leave the others in the directory.
    constexpr int kTestModule = 9901;
    ASSERT_TRUE(GetClassDirectory().AddClass(&uncreatable, kTestModule));
    // Has the operators collect their classes again, so that the one just added shows up in the
    // New menu.
    ICVNDataOperator::ResetSubOperatorClassSet();
    {
        Scene s;
        DataMap* map = s.Open();
        // The class's place in the list depends on the other classes, so it is looked up by
        // pointer. If it stays -1 the class was not listed and there is no menu id to choose.
        int index = -1;
        for (int i = 0; i < s.op->NumSubOperatorClasses(); ++i)
            if (s.op->SubOperatorClass(i) == &uncreatable) index = i;
        ASSERT_GE(index, 0);
        Choose(map, POINT{200, 150}, kMenuNewFirst + UINT(index));
        EXPECT_EQ(s.op->NumSubOperators(), 0);
        EXPECT_EQ(Steps(), 0u);
        EXPECT_FALSE(theHold.Holding()) << "the step was closed";
        ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
        EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create object");
        EXPECT_EQ(map->NumItemGraphs(), 0);
    }
    // The scene above has ended by now, so no operator or window is left when the class goes. The
    // reset follows the removal, so that later tests get a list without it.
    GetClassDirectory().RemoveDllClasses(kTestModule);
    ICVNDataOperator::ResetSubOperatorClassSet();
}

// The same rename reached through an action of the operator. The return value says whether the
// action was taken, which needs exactly one selected item: false for none, true for a alone, false
// for a and b.
TEST_F(Commands, RenameActionOpensTheNameEditOnlyOverOneSelectedItem) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kConvert, 20, 120);
    DataMap* map = s.Open();
    EXPECT_FALSE(s.op->ExecuteAction(40021)) << "nothing selected: the key is not taken";
    Quiet([&] { Item(a)->SetSelected(true); });
    EXPECT_TRUE(s.op->ExecuteAction(40021));
    EXPECT_EQ(ModeId(map), kNameEditMode);
    // Without returning to the normal mode here, the last check could not tell a refused action
    // from an edit still open from the first one.
    map->SendMessage(kDataMapNormalMode);
    Quiet([&] { Item(b)->SetSelected(true); });
    EXPECT_FALSE(s.op->ExecuteAction(40021)) << "two items selected";
    EXPECT_NE(ModeId(map), kNameEditMode);
}

// Of three items, the two selected ones are cut and then pasted back, so the count goes from 3 to
// 1 and to 3 again. The cut has to copy before it deletes, or there would be nothing to paste.
TEST_F(Commands, CutWithTheEditorOpenCopiesAndDeletesTheSelectionInOneStep) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kConvert, 20, 120);
    ReferenceTarget* keep = s.Add(kValue, 250, 20);
    Wire(a, b, 0);
    DataMap* map = s.Open();
    Quiet([&] {
        Item(a)->SetSelected(true);
        Item(b)->SetSelected(true);
    });
    s.op->ExecuteAction(40007);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Cut"});
    EXPECT_FALSE(s.InOperator(a));
    EXPECT_FALSE(s.InOperator(b));
    EXPECT_TRUE(s.InOperator(keep));
    EXPECT_EQ(s.Box(a), nullptr);
    ASSERT_TRUE(s.op->CanPaste());
    Choose(map, POINT{200, 200}, kPaste);
    EXPECT_EQ(s.op->NumSubOperators(), 3) << "the two cut come back";
    // The first undo takes the two pasted items away, the second brings the two cut ones back. The
    // count is 3 both before and after, so the checks go by the original pointers.
    theHold.Undo();
    theHold.Undo();
    EXPECT_TRUE(s.InOperator(a) && s.InOperator(b));
    EXPECT_EQ(s.op->NumSubOperators(), 3);
    EXPECT_EQ(Item(b)->GetInputNode(0), a);
    EXPECT_NE(s.Box(a), nullptr);
}

// Every command that rebuilds the items, run from its menu (under the
// sanitizers a use of an item after the rebuild fails the test).
TEST_F(Commands, RebuildingCommandsLeaveNoItemInUse) {
    struct Row {
        const char* what;
        UINT id;
        bool block;  // clicked on member 1 of the block, else on the lone box
        bool selected;
        const char* label;
    } rows[] = {
        {"flip a box", kMenuFlip, false, false, "Flip"},
        {"flip the selection", kMenuFlip, false, true, "Flip"},
        {"flip a block from a member row", kMenuFlip, true, false, "Flip"},
        {"delete a box", kMenuDelete, false, false, "Delete"},
        {"delete the selection", kMenuDelete, false, true, "Delete"},
        {"delete a block member", kMenuDelete, true, false, "Delete"},
        {"delete a selected block member", kMenuDelete, true, true, "Delete"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fixture f = BlockFixture();
        ReferenceTarget* lone = AddSub(f.op.get(), kValue, 250, 20);
        Quiet([&] {
            if (r.selected) Item(r.block ? f.subs[1] : lone)->SetSelected(true);
        });
        // The window and its parent are made by hand here and taken down by hand at the end of the
        // row, the graph window first.
        auto* counting = new CountingDataMap(f.op.get());
        {
            HWND parent = CreateWindowEx(0, "STATIC", "commands", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                         nullptr, nullptr, nullptr);
            RECT rc{0, 0, 400, 300};
            counting->Create(CWnd::FromHandle(parent), rc, 100);
            // For a block the head's state is read although row 1 is clicked: flipping from any
            // member's row is expected to turn the whole block.
            const bool wasFlipped = Item(r.block ? f.subs[0] : lone)->IsFlipped();
            auto* block = dynamic_cast<DMBlock*>(BoxOf(counting, f.subs[0]));
            ASSERT_NE(block, nullptr);
            // Worked out before the command runs, since the block and box items it reads are
            // replaced by the rebuild.
            POINT at = r.block ? MemberPoint(counting, block, 1) : CentreOf(counting, BoxOf(counting, lone));
            const int rebuilds = counting->rebuilds;
            const size_t steps = Steps();
            Choose(counting, at, r.id);
            // A command may rebuild more than once, so the check asks only that the count has
            // grown.
            EXPECT_GT(counting->rebuilds, rebuilds);
            EXPECT_EQ(Steps(), steps + 1);
            EXPECT_EQ(LastLabel(), r.label);
            EXPECT_EQ(ModeId(counting), kNormalMode);
            // Only the flip rows compare the state; in the delete rows the item it would be read
            // from has left the operator.
            if (r.id == kMenuFlip) {
                EXPECT_NE(Item(r.block ? f.subs[0] : lone)->IsFlipped(), wasFlipped);
            }
            // The window still answers the mouse with its new items.
            Choose(counting, POINT{390, 290}, 0);
            delete counting;
            DestroyWindow(parent);
        }
    }
}

// Each row starts from a fresh scene with an unselected group of two wired boxes. Every command in
// the table leaves exactly one step, Copy included.
TEST_F(Commands, GroupEditsFromTheGroupMenu) {
    struct Row {
        const char* what;
        UINT id;
        const char* label;  // "" for no step
    } rows[] = {
        {"ungroup", kMenuUngroup, "Ungroup"},
        {"transparent", kMenuTransparent, "Transparent Group"},
        {"tighten", kMenuTighten, "Tighten"},
        {"delete an unselected group with its members", kMenuGroupDelete, "Delete Group"},
        {"copy the group", kMenuGroupCopy, "Copy"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 40, 60);
        ReferenceTarget* b = s.Add(kConvert, 40, 160);
        Wire(a, b, 0);
        ReferenceTarget* g = AddGroup(s.op.get(), {a, b}, true);
        DataMap* map = s.Open();
        DMGroup* frame = GroupItemOf(map, a);
        ASSERT_NE(frame, nullptr);
        // Tighten is a toggle, so the value from before the click is kept and the result must
        // differ from it, whichever way a new group starts out.
        const bool tight = Group(g)->GetTighten();
        const size_t steps = Steps();
        Choose(map, TitleOf(map, frame), r.id);
        EXPECT_EQ(Steps(), steps + 1);
        EXPECT_EQ(LastLabel(), r.label);
        switch (r.id) {
            case kMenuUngroup:
                EXPECT_EQ(s.op->NumGroups(), 0);
                EXPECT_TRUE(s.InOperator(a) && s.InOperator(b));
                break;
            case kMenuTransparent:
                EXPECT_TRUE(Group(g)->IsTransparent());
                break;
            case kMenuTighten:
                EXPECT_NE(Group(g)->GetTighten(), tight);
                break;
            case kMenuGroupDelete:
                EXPECT_EQ(s.op->NumGroups(), 0);
                EXPECT_FALSE(s.InOperator(a) || s.InOperator(b));
                break;
            default:
                EXPECT_TRUE(s.op->CanPaste());
                break;
        }
    }
}

TEST_F(Commands, AttachDetachAndDynamicNameOnAnUnselectedBox) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 60);
    ReferenceTarget* b = s.Add(kConvert, 40, 200);
    ReferenceTarget* c = s.Add(kValue, 60, 130);  // under the frame, in no group
    ReferenceTarget* g = AddGroup(s.op.get(), {a, b}, true);
    DataMap* map = s.Open();
    // The frame spans its members at (40, 60) and (40, 200), and c at (60, 130) lies between them
    // without being a member. Attach decides by this overlap, so moving any of the three boxes can
    // break the test.
    Choose(map, CentreOf(map, s.Box(c)), kMenuAttach);
    EXPECT_TRUE(Group(g)->Contains(c, true)) << "the box lies under the group's frame";
    ASSERT_EQ(Steps(), 1u);
    EXPECT_EQ(LastLabel(), "Attach");
    Choose(map, CentreOf(map, s.Box(b)), kMenuDetach);
    EXPECT_FALSE(Group(g)->Contains(b, true));
    EXPECT_EQ(Steps(), 2u);

    // Sets a known start, so that the two choices of the same entry take the name from custom to
    // dynamic and back to custom.
    Quiet([&] { Item(a)->UseDynamicName(false, false); });
    Choose(map, CentreOf(map, s.Box(a)), kMenuDynamicName);
    EXPECT_TRUE(Item(a)->IsUsingDynamicName());
    Choose(map, CentreOf(map, s.Box(a)), kMenuDynamicName);
    EXPECT_FALSE(Item(a)->IsUsingDynamicName());
    EXPECT_EQ(Steps(), 2u) << "the name switch records no step of its own";
}

// The sub-operator that lists picked scene nodes, and its parameter holding
// one picked node: its Show Data window lists the node without any
// evaluation.
const Class_ID kPickObject(0x43ca0712, 0x21083d00);
constexpr ParamID kPickedNodeParam = 2;

TEST_F(Commands, ShowDataOpensAWindowThatTheGraphWindowClosesWithItself) {
    Scene s;
    ReferenceTarget* pick = s.Add(kPickObject, 20, 20);
    INode* node = GetCOREInterface()->CreateObjectNode(nullptr, "Picked Node");
    Quiet([&] {
        // Picked as the item's pick button does it: the item prepares its
        // node check first.
        auto* parameters = static_cast<IParamBlock2*>(pick->GetReference(0));
        PartID none = PART_NONE;
        pick->NotifyRefChanged(FOREVER, parameters, none, kMsgSubOperatorRolloutBase + 1);
        parameters->SetValue(kPickedNodeParam, 0, node);
    });
    // The item may refuse a node that its check does not accept. This makes sure the node was
    // stored, since the window below has nothing to list without it.
    ASSERT_EQ(static_cast<IParamBlock2*>(pick->GetReference(0))->GetINode(kPickedNodeParam, 0), node);
    DataMap* map = s.Open();

    GetCOREInterface()->GetMAXHWnd();  // the windows' parent, made when first asked for
    // Taken only once the parent window exists. If the command were the first to create that
    // parent, two new windows would be counted instead of one.
    const std::vector<HWND> before = TopLevelWindowsNow();
    Choose(map, CentreOf(map, s.Box(pick)), kMenuShowData);
    std::vector<HWND> opened = NewTopLevelWindows(before);
    ASSERT_EQ(opened.size(), 1u) << "one Show Data window";
    const HWND window = opened[0];
    EXPECT_TRUE(Recorded().messageBoxes.empty());
    EXPECT_EQ(Steps(), 0u) << "showing data is no edit";

    // The editor closing (the graph window destroyed) takes the window with
    // it, while the sub-operator lives on in the operator.
    EXPECT_TRUE(IsWindow(window));
    s.window->Close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(s.InOperator(pick));
    // The node was made in the host's scene and not in the operator, so the test has to delete it
    // itself.
    GetCOREInterface()->DeleteNode(node);
}

// The three places a sub-operator's menu opens from, in one opened scene: a
// lone box, a member row of a block of three and a box in a closed group.
struct MenuPlaces {
    DataMap* map = nullptr;
    std::vector<ReferenceTarget*> block;
    ReferenceTarget* lone = nullptr;
    ReferenceTarget* hidden = nullptr;
    DMBlock* blockBox = nullptr;

    // Everything is added before the scene is opened, because the window builds its items from
    // what the operator holds. The block's box is looked up last; it is null if the three were not
    // joined into one block, and the tests assert on that first.
    explicit MenuPlaces(Scene& s) {
        block = AddBlockOfThree(s, 20, 20);
        lone = s.Add(kValue, 220, 20);
        hidden = s.Add(kValue, 220, 160);
        // The false makes the group closed, so the box inside it is reached the way a closed group
        // shows it, with menu ids of its own.
        AddGroup(s.op.get(), {hidden}, false);
        map = s.Open();
        blockBox = dynamic_cast<DMBlock*>(s.Box(block[0]));
    }
    // target 0: the lone box, 1: the block's member row `member`, 2: the box
    // in the closed group.
    ReferenceTarget* Sub(int target, int member) const {
        // The member counts only for target 1; the other two targets ignore it.
        return target == 0 ? lone : target == 1 ? block[size_t(member)] : hidden;
    }
    // The client point to right-click for that target.
    POINT At(Scene& s, int target, int member) const {
        return target == 1 ? MemberPoint(map, blockBox, member) : CentreOf(map, s.Box(Sub(target, member)));
    }
};

TEST_F(Commands, CommentsOpenTheEditorWhereTheItemWasRightClicked) {
    struct Row {
        const char* what;
        int target;  // 0: the lone box, 1: member row 1 of the block, 2: the box in the closed group
        UINT id;
    } rows[] = {
        {"a box", 0, kMenuComments},
        {"a block member", 1, kMenuComments},
        {"a box in a closed group", 2, kMenuClosedComments},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scene s;
        const MenuPlaces places(s);
        ASSERT_NE(places.blockBox, nullptr);
        ReferenceTarget* sub = places.Sub(r.target, 1);
        ASSERT_NE(s.Box(sub), nullptr);
        // Kept in a variable because it is used twice, once to click and once to compute where the
        // editor should appear.
        const POINT at = places.At(s, r.target, 1);
        DataMap* map = places.map;
        Choose(map, at, r.id);
        HWND editor = Item(sub)->GetCommentsWindow();
        ASSERT_NE(editor, nullptr);
        RECT placed{};
        GetWindowRect(editor, &placed);
        // GetWindowRect reports screen coordinates, so the clicked client point is converted
        // before the two are compared.
        const POINT want = OnScreen(map, at);
        EXPECT_EQ(placed.left, want.x);
        EXPECT_EQ(placed.top, want.y);
        EXPECT_EQ(Steps(), 0u) << "opening the editor is no edit";
    }
}

// An operator that records the sub-operators the Expose command hands it.
class ExposeRecordingOperator : public PFDataOperator {
public:
    ExposeRecordingOperator() : PFDataOperator(false, false, false) {}
    // Replaces the opening of the dialog by a note of the sub-operator passed in, so the test can
    // compare the argument and no window waits for an answer.
    void OpenExposeDialog(ReferenceTarget* item) override { exposed.push_back(item); }
    std::vector<ReferenceTarget*> exposed;
};

TEST_F(Commands, ExposeAsksTheOperatorForTheClickedSubOperator) {
    struct Row {
        const char* what;
        int target;  // 0: the lone box, 1: member row 0 of the block, 2: the box in the closed group
        UINT id;
    } rows[] = {
        {"a box", 0, kMenuExpose},
        {"a block member", 1, kMenuExpose},
        {"a box in a closed group", 2, kMenuClosedExpose},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scene s;
        auto* recording = new ExposeRecordingOperator;
        // The scene's operator is exchanged before anything is added or opened. The scene owns the
        // new one; the plain pointer is kept only to read the recorded list.
        s.op.reset(recording);
        const MenuPlaces places(s);
        ASSERT_NE(places.blockBox, nullptr);
        ReferenceTarget* sub = places.Sub(r.target, 0);
        ASSERT_NE(s.Box(sub), nullptr);
        Choose(places.map, places.At(s, r.target, 0), r.id);
        // Comparing the whole list checks both that the clicked sub-operator was handed over and
        // that the operator was asked just once.
        EXPECT_EQ(recording->exposed, std::vector<ReferenceTarget*>{sub});
        EXPECT_EQ(Steps(), 0u);
    }
}

// In the last row a and c are selected, so clicking a gives both of them new blocks while b keeps
// the shared one. In the first row the same click takes a alone, and in the second only the
// clicked member changes, not the whole block.
TEST_F(Commands, MakeUniqueOnAnUnselectedItemTakesThatItemAloneAndOnASelectedOneTheSelection) {
    struct Row {
        const char* what;
        int clicked;  // 0: box a, 1: member row 1 of the block
        bool selectAC;
        std::vector<bool> own;  // a, b, c, member 1, member 2 end with a block of their own
    } rows[] = {
        // a, b and c share one block; members 1 and 2 another.
        {"an unselected box", 0, false, {true, false, false, false, false}},
        {"an unselected block member", 1, false, {false, false, false, true, false}},
        {"a selected box: the selection", 0, true, {true, false, true, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Fixture f = BlockFixture();
        ReferenceTarget* a = AddSub(f.op.get(), kConvert, 250, 20);
        ReferenceTarget* b = AddSub(f.op.get(), kConvert, 250, 120);
        ReferenceTarget* c = AddSub(f.op.get(), kConvert, 250, 220);
        Quiet([&] {
            b->ReplaceReference(0, a->GetReference(0));
            c->ReplaceReference(0, a->GetReference(0));
            f.subs[2]->ReplaceReference(0, f.subs[1]->GetReference(0));
            if (r.selectAC) {
                Item(a)->SetSelected(true);
                Item(c)->SetSelected(true);
            }
        });
        // The two shared blocks are noted before the command. An item has parameters of its own if
        // its block no longer equals the one noted here.
        ReferenceTarget* const shared = a->GetReference(0);
        ReferenceTarget* const sharedByMembers = f.subs[1]->GetReference(0);
        MapWindow win(f.op.get());
        DataMap* map = win.map();
        auto* block = dynamic_cast<DMBlock*>(BoxOf(map, f.subs[0]));
        ASSERT_NE(block, nullptr);
        POINT at = r.clicked == 0 ? CentreOf(map, BoxOf(map, a)) : MemberPoint(map, block, 1);
        Choose(map, at, kMenuMakeUnique);
        // The two arrays and the row's `own` list follow the same order: a, b, c, member 1, member
        // 2.
        const ReferenceTarget* was[] = {shared, shared, shared, sharedByMembers, sharedByMembers};
        ReferenceTarget* subs[] = {a, b, c, f.subs[1], f.subs[2]};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(subs[i]->GetReference(0) != was[i], r.own[size_t(i)]) << "item " << i;
            EXPECT_NE(subs[i]->GetReference(0), nullptr) << "item " << i;
        }
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Make Unique"});
        theHold.Undo();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(subs[i]->GetReference(0), was[i]) << "undone, item " << i;
    }
}

// An item menu's entry reaches the window after the menu's mouse walk is
// over. The pointer a person moves on meanwhile (on a busy machine its moves
// are handled first) may change the mouse mode; the entry still acts on the
// item whose menu it was chosen from, and on no other.
TEST_F(Commands, AnItemMenuEntryActsOnItsItemWhereverThePointerWentBeforeItArrived) {
    struct Row {
        const char* what;
        UINT id;
        bool ontoOther;  // the pointer goes on to box b, else stays on box a
    } rows[] = {
        {"Make Unique, the pointer resting on the box", kMenuMakeUnique, false},
        {"Make Unique, the pointer gone on to another box", kMenuMakeUnique, true},
        {"Delete, the pointer gone on to another box", kMenuDelete, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Scene s;
        // a, b and c share one block.
        ReferenceTarget* a = s.Add(kConvert, 20, 20);
        ReferenceTarget* b = s.Add(kConvert, 220, 20);
        ReferenceTarget* c = s.Add(kConvert, 20, 160);
        Quiet([&] {
            b->ReplaceReference(0, a->GetReference(0));
            c->ReplaceReference(0, a->GetReference(0));
        });
        ReferenceTarget* const shared = a->GetReference(0);
        DataMap* map = s.Open();
        const POINT onA = CentreOf(map, s.Box(a));
        // Choose is not used here because it would deliver the command at once. The click is made
        // by hand and leaves the posted command in the queue while the pointer moves on.
        Recorded().menuAnswer = r.id;
        RightPress(map, onA);
        RightRelease(map, onA);
        Recorded().menuAnswer = 0;
        // The pointer comes to rest where the mouse mode changes: an edge of
        // the box (a, or b), a socket or a switch on it.
        const RECT box = (r.ontoOther ? s.Box(b) : s.Box(a))->GetRect();
        // The sweep starts 3 units outside the box and covers each row and every second column:
        // with a left edge at 20 it tries x = 17, 19, 21 and so on. It stops at the first spot
        // that changes the mode, so the command arrives with that mode still in force.
        bool switched = false;
        for (int y = box.top - 3; y <= box.bottom + 3 && !switched; ++y)
            for (int x = box.left - 3; x <= box.right + 3 && !switched; x += 2) {
                MoveTo(map, ClientOf(map, POINT{x, y}));
                switched = ModeId(map) != kNormalMode;
            }
        ASSERT_TRUE(switched) << "no spot on the box changes the mouse mode";
        // Only now is the menu's command delivered, after the mouse mode has changed.
        ui::PumpMessages();
        // Run once after the command and again after the redo, since the redo too must act on a
        // and leave b alone.
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            if (r.id == kMenuMakeUnique) {
                EXPECT_NE(a->GetReference(0), shared) << "a has parameters of its own";
                EXPECT_NE(a->GetReference(0), nullptr);
                EXPECT_EQ(b->GetReference(0), shared) << "b is left alone";
                EXPECT_EQ(c->GetReference(0), shared);
            } else {
                EXPECT_FALSE(s.InOperator(a));
                EXPECT_TRUE(s.InOperator(b)) << "b is left alone";
            }
        };
        check("chosen");
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{r.id == kMenuMakeUnique ? "Make Unique" : "Delete"});
        theHold.Undo();
        EXPECT_EQ(a->GetReference(0), shared);
        EXPECT_TRUE(s.InOperator(a) && s.InOperator(b));
        theHold.Redo();
        check("redone");
        theHold.Undo();
    }
}

TEST_F(Commands, OpeningAnOuterGroupLeavesAClosedGroupInsideItClosed) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 60);
    ReferenceTarget* b = s.Add(kConvert, 60, 160);
    ReferenceTarget* inner = AddGroup(s.op.get(), {b}, false);
    ReferenceTarget* outer = AddGroup(s.op.get(), {a, inner}, false);
    DataMap* map = s.Open();

    // A selected group inside a closed group is not collected at all.
    Quiet([&] { Group(inner)->SetSelected(true, false); });
    EXPECT_FALSE(map->CanOpenSelectedGroups());
    map->OpenSelectedGroups();
    EXPECT_TRUE(Group(inner)->IsClosed());
    EXPECT_EQ(Steps(), 0u);

    // Both selected: only the outer one opens, in one step.
    Quiet([&] { Group(outer)->SetSelected(true, false); });
    EXPECT_TRUE(map->CanOpenSelectedGroups());
    // The groups to open are settled before the first one opens. Deciding one at a time would let
    // the outer group's opening bring the inner one into reach and open it as well.
    map->OpenSelectedGroups();
    EXPECT_FALSE(Group(outer)->IsClosed());
    EXPECT_TRUE(Group(inner)->IsClosed()) << "decided before the outer group opened";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Open Group"});
    theHold.Undo();
    EXPECT_TRUE(Group(outer)->IsClosed());

    // From the menus: Open on the outer frame, then on the inner frame it
    // shows.
    Quiet([&] {
        Group(outer)->SetSelected(false, false);
        Group(inner)->SetSelected(false, false);
    });
    DMGroup* outerFrame = GroupItemOf(map, a);
    ASSERT_NE(outerFrame, nullptr);
    ASSERT_EQ(outerFrame->GetGroupObject(), outer);
    const size_t steps = Steps();
    Choose(map, TitleOf(map, outerFrame), kMenuOpen);
    EXPECT_FALSE(Group(outer)->IsClosed());
    EXPECT_TRUE(Group(inner)->IsClosed());
    // Looked up only after the outer group has opened, because the inner frame is not shown before
    // that.
    DMGroup* innerFrame = GroupItemOf(map, b);
    ASSERT_NE(innerFrame, nullptr);
    ASSERT_EQ(innerFrame->GetGroupObject(), inner);
    Choose(map, TitleOf(map, innerFrame), kMenuOpen);
    EXPECT_FALSE(Group(inner)->IsClosed());
    EXPECT_EQ(Steps(), steps + 2);
    EXPECT_EQ(LastLabel(), "Open Group");
}

}  // namespace
}  // namespace dataview_test
