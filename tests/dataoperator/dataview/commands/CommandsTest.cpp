// The graph window's context-menu commands, chosen the way a user chooses
// them: a right click on an item (or on empty space) opens its menu, the
// responder picks the entry, and the command reaches the window. Each edit
// is one undo step with its label; commands that find nothing leave no step.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using Commands = DataViewTest;

constexpr UINT kPaste = 532;

void Quiet(const std::function<void()>& edit) {
    HoldSuspendGuard guard;
    edit();
}

// A right click at a client point answered with a menu entry; the posted
// command is delivered before this returns.
void Choose(DataMap* map, POINT client, UINT id) {
    Recorded().menuAnswer = id;
    RightPress(map, client);
    RightRelease(map, client);
    ui::PumpMessages();
    Recorded().menuAnswer = 0;
}

POINT MemberPoint(DataMap* map, DMBlock* block, int member) {
    RECT r = block->GetMemberRect(member);
    return ClientOf(map, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

POINT TitleOf(DataMap* map, DMGroup* group) {
    RECT r = group->GetRect();
    return ClientOf(map, POINT{r.left + 10, r.top + 8});
}

DMGroup* GroupItemOf(DataMap* map, ReferenceTarget* member) {
    DMOperator* box = BoxOf(map, member);
    return box && box->NumGroups() > 0 ? box->GetGroup(0, false) : nullptr;
}

POINT Location(ReferenceTarget* sub) {
    POINT p{0, 0};
    Item(sub)->GetLocation(p.x, p.y);
    return p;
}

size_t Steps() { return UndoLabels().size(); }
std::string LastLabel() { return UndoLabels().empty() ? std::string() : UndoLabels().back(); }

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
    std::vector<bool> locked;
    std::vector<bool> named;  // block name kept
    bool bottomInputCleared;
    bool outputCut;
};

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
        if (k.members == 2) Quiet([&] { Item(f.subs[2])->SetLocked(false); Item(f.subs[2])->SetBlockName(CStr("")); });
        MapWindow win(f.op.get());
        DataMap* map = win.map();
        auto* block = dynamic_cast<DMBlock*>(BoxOf(map, f.subs[0]));
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->NumViewItems(), k.members);
        const size_t before = Steps();
        Choose(map, MemberPoint(map, block, k.deleted), kMenuDelete);
        EXPECT_EQ(Steps(), before + 1);
        EXPECT_EQ(LastLabel(), "Delete");
        for (int m = 0; m < 3; ++m) {
            bool in = false;
            for (int i = 0; i < f.op->NumSubOperators(); ++i) in = in || f.op->GetSubOperator(i) == f.subs[m];
            EXPECT_EQ(in, k.kept[m]) << "member " << m;
            if (!k.kept[m]) continue;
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
        if (k.deleted == 0) {
            EXPECT_EQ(Item(f.subs[1])->GetInputNode(0), nullptr) << "the member under the deleted one";
        }
        EXPECT_EQ(Item(f.subs[3])->GetInputNode(0) == nullptr, k.outputCut) << "the output reads the block's tail";
    }
}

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
    Quiet([&] { s.op->SetPDViewScroll(10, 5); });
    DataMap* map = s.Open();
    Choose(map, CentreOf(map, s.Box(a)), kMenuCopy);
    const int before = s.op->NumSubOperators();
    Choose(map, POINT{300, 20}, kPaste);
    ASSERT_EQ(s.op->NumSubOperators(), before + 1);
    POINT pasted = Location(s.op->GetSubOperator(before));
    EXPECT_EQ(pasted.x, 310) << "the clicked point plus the scroll position";
    EXPECT_EQ(pasted.y, 25);

    // New inside the inner group's frame, below its box; the inner group
    // lies in the outer one.
    DMGroup* frame = GroupItemOf(map, inner);
    ASSERT_NE(frame, nullptr);
    RECT fr = frame->GetRect();
    RECT box = s.Box(inner)->GetRect();
    ASSERT_LT(box.bottom + 4, fr.bottom);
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

TEST_F(Commands, EveryNewEntryOfATestIconOperatorCreatesItsClass) {
    OperatorPtr op = MakeTestIconOperator();
    MapWindow win(op.get());
    DataMap* map = win.map();
    const int classes = std::min(op->NumSubOperatorClasses(), kMaxNewMenuClasses);
    ASSERT_GT(classes, 0);
    for (int i = 0; i < classes; ++i) {
        const int before = op->NumSubOperators();
        Choose(map, POINT{380, 280}, kMenuNewFirst + UINT(i));
        ASSERT_EQ(op->NumSubOperators(), before + 1) << op->SubOperatorName(i);
        EXPECT_EQ(op->GetSubOperator(before)->ClassID(), op->SubOperatorClass(i)->ClassID()) << op->SubOperatorName(i);
    }
    EXPECT_EQ(int(UndoLabels().size()), classes);
}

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
    map->OpenSelectedGroups();
    EXPECT_EQ(Steps(), 3u) << "only open groups selected: the step is still recorded";
    EXPECT_EQ(LastLabel(), "Open Group");
    EXPECT_FALSE(Group(g)->IsClosed());
}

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
    EXPECT_EQ(Item(outside)->GetInputNode(0), nullptr);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});
    theHold.Undo();
    EXPECT_TRUE(s.InOperator(a) && s.InOperator(b));
    EXPECT_EQ(s.op->NumGroups(), 1);
    EXPECT_EQ(Item(outside)->GetInputNode(0), a);
}

TEST_F(Commands, RenameSwitchesToTheCustomNameAndOpensTheEditOverTheChosenRow) {
    Fixture f = BlockFixture();
    ReferenceTarget* v = AddSub(f.op.get(), kValue, 250, 20);
    Quiet([&] {
        Item(v)->UseDynamicName(true, false);
        Item(f.subs[1])->UseDynamicName(true, false);
    });
    MapWindow win(f.op.get());
    DataMap* map = win.map();
    Choose(map, CentreOf(map, BoxOf(map, v)), kMenuRename);
    EXPECT_FALSE(Item(v)->IsUsingDynamicName());
    EXPECT_EQ(ModeId(map), kNameEditMode);
    map->SendMessage(kDataMapNormalMode);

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
    Quiet([&] { f.subs[2]->ReplaceReference(0, f.subs[1]->GetReference(0)); });
    ASSERT_TRUE(Item(f.subs[1])->IsInstanced());
    ReferenceTarget* loneBlock = lone->GetReference(0);
    MapWindow win(f.op.get());
    DataMap* map = win.map();
    Quiet([&] { Item(f.subs[1])->SetSelected(true); Item(lone)->SetSelected(true); });
    map->MakeUnique();
    EXPECT_NE(f.subs[1]->GetReference(0), f.subs[2]->GetReference(0));
    EXPECT_FALSE(Item(f.subs[1])->IsInstanced());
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
    for (UINT id : {kMenuDelete, kMenuCopy, kMenuFlip, kMenuRename, kMenuGroupDelete, kMenuOpen, kMenuDynamicName})
        EXPECT_TRUE(map->RunMenuCommand(id)) << id;
    EXPECT_TRUE(s.InOperator(a));
    EXPECT_EQ(Steps(), 0u);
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
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "AAA Uncreatable"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x5e1f0001, 0x5e1f0002); }
    const TCHAR* Category() override { return ""; }
    Class_ID SubClassID() override { return Class_ID(0x3bb71e01, 0x1eb34000); }
};

TEST_F(Commands, AClassThatCannotBeCreatedLeavesNoStepAndSaysSo) {
    static UncreatableClass uncreatable;
    constexpr int kTestModule = 9901;
    ASSERT_TRUE(GetClassDirectory().AddClass(&uncreatable, kTestModule));
    ICVNDataOperator::ResetSubOperatorClassSet();
    {
        Scene s;
        DataMap* map = s.Open();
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
    GetClassDirectory().RemoveDllClasses(kTestModule);
    ICVNDataOperator::ResetSubOperatorClassSet();
}

TEST_F(Commands, RenameActionOpensTheNameEditOnlyOverOneSelectedItem) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kConvert, 20, 120);
    DataMap* map = s.Open();
    EXPECT_FALSE(s.op->ExecuteAction(40021)) << "nothing selected: the key is not taken";
    Quiet([&] { Item(a)->SetSelected(true); });
    EXPECT_TRUE(s.op->ExecuteAction(40021));
    EXPECT_EQ(ModeId(map), kNameEditMode);
    map->SendMessage(kDataMapNormalMode);
    Quiet([&] { Item(b)->SetSelected(true); });
    EXPECT_FALSE(s.op->ExecuteAction(40021)) << "two items selected";
    EXPECT_NE(ModeId(map), kNameEditMode);
}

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
        auto* counting = new CountingDataMap(f.op.get());
        {
            HWND parent = CreateWindowEx(0, "STATIC", "commands", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                         nullptr, nullptr, nullptr);
            RECT rc{0, 0, 400, 300};
            counting->Create(CWnd::FromHandle(parent), rc, 100);
            const bool wasFlipped = Item(r.block ? f.subs[0] : lone)->IsFlipped();
            auto* block = dynamic_cast<DMBlock*>(BoxOf(counting, f.subs[0]));
            ASSERT_NE(block, nullptr);
            POINT at = r.block ? MemberPoint(counting, block, 1) : CentreOf(counting, BoxOf(counting, lone));
            const int rebuilds = counting->rebuilds;
            const size_t steps = Steps();
            Choose(counting, at, r.id);
            EXPECT_GT(counting->rebuilds, rebuilds);
            EXPECT_EQ(Steps(), steps + 1);
            EXPECT_EQ(LastLabel(), r.label);
            EXPECT_EQ(ModeId(counting), kNormalMode);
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
    Choose(map, CentreOf(map, s.Box(c)), kMenuAttach);
    EXPECT_TRUE(Group(g)->Contains(c, true)) << "the box lies under the group's frame";
    ASSERT_EQ(Steps(), 1u);
    EXPECT_EQ(LastLabel(), "Attach");
    Choose(map, CentreOf(map, s.Box(b)), kMenuDetach);
    EXPECT_FALSE(Group(g)->Contains(b, true));
    EXPECT_EQ(Steps(), 2u);

    Quiet([&] { Item(a)->UseDynamicName(false, false); });
    Choose(map, CentreOf(map, s.Box(a)), kMenuDynamicName);
    EXPECT_TRUE(Item(a)->IsUsingDynamicName());
    Choose(map, CentreOf(map, s.Box(a)), kMenuDynamicName);
    EXPECT_FALSE(Item(a)->IsUsingDynamicName());
    EXPECT_EQ(Steps(), 2u) << "the name switch records no step of its own";
}

}  // namespace
}  // namespace dataview_test
