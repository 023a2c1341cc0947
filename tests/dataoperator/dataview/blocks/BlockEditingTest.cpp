// Block boxes: mouse answers with member indexes, member activity, the two
// kinds of selection, moving, flipping, opening and renaming, with the undo
// steps they leave.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/blocks/BlockTestSupport.h"

namespace dataview_test {
namespace {

using BlockEditing = DataViewTest;

// Three Converts in one open block at (100, 50), width 120: member rows at
// y 10, 31 and 52 (layout coordinates), body from y 7 to 74.
struct BlockScene {
    // Members are destroyed in reverse order, so the window goes before the operator it shows.
    // subs and block are plain pointers that own nothing.
    OperatorPtr op = MakeDataOperator();
    std::vector<ReferenceTarget*> subs;
    std::unique_ptr<MapWindow> window;
    DMBlock* block = nullptr;
    // bottom sets the class of the last member alone; the upper two stay Converts. That is enough
    // to build a block without an output, as the flip test does with kOutputStandard.
    explicit BlockScene(Class_ID bottom = kConvert) {
        // The y values 50, 90 and 130 are places before stacking. Once stacked, the block stands
        // at the first member's place, (100, 50).
        subs = {AddSub(op.get(), kConvert, 100, 50), AddSub(op.get(), kConvert, 100, 90),
                AddSub(op.get(), bottom, 100, 130)};
        Stack(subs);
        SetBlockName(subs, "01_AB12");
        // The window is made after stacking and naming, so its map is built from the finished
        // block.
        window = std::make_unique<MapWindow>(op.get());
        std::vector<DMBlock*> blocks = Blocks(window->map());
        // block stays null unless the map holds exactly one block, which is why each test asserts
        // it before use.
        if (blocks.size() == 1) block = blocks[0];
    }
    // i must be 0 to 2: the index is not checked, and -1, which the block's own calls accept as
    // "no member", would become a huge index here.
    IPDViewItem* member(int i) const { return Item(subs[size_t(i)]); }
    // Adds the block's place to a layout point: with the block at (100, 50), kIcon1 (11, 41)
    // becomes (111, 91) in the window.
    POINT at(POINT layout) const { return WindowPoint(block, layout); }
};

// The points follow from the layout above. Row 1 starts at y 31, so y 41 is 10 into it, and y 62
// is 10 into row 2 at 52. The band lies left of the body at negative x, the grip and the
// open/close mark 2 inside the right edge at 120, and the output socket below the body's end at
// 74.
const POINT kIcon1{11, 41};
const POINT kLabel1{60, 41};
const POINT kLabel2{60, 62};
const POINT kBand{-8, 30};
const POINT kSizeGrip{118, 20};
const POINT kOpenClose{118, 72};
const POINT kOutputSocket{11, 77};
const POINT kOutside{60, 100};

// The rows run in order on one block, so what a press leaves behind is still there for later rows.
// A press on the open/close mark is not among them: it would close the block, move the later
// points and leave an undo step.
TEST_F(BlockEditing, MouseAnswersCarryTheMemberUnderThePoint) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    struct Row {
        const char* what;
        POINT at;
        int event;  // 0 move, 1 press, 2 release
        UINT flags;
        // The code is both input and output: a press writes it and the next event reads it. An
        // icon press answers 9, a drag arriving with 9 answers 5, and a release with 9 over the
        // band answers -1. A grip press goes 10, then 6; a socket press gives 17, which its
        // release keeps while returning false.
        int code;
        bool hit;
        int answer;
        // Filled in for label presses and for releases that end a label click; the other rows
        // leave it at -1, even over an icon that belongs to a member.
        int sub;
    };
    const Row rows[] = {
        {"over an icon", kIcon1, 0, 0, 0, true, 11, -1},
        {"over a label", kLabel1, 0, 0, 7, true, 0, -1},
        {"over the band", kBand, 0, 0, 7, true, 0, -1},
        {"over the size grip", kSizeGrip, 0, 0, 0, true, 10, -1},
        {"over the open/close mark", kOpenClose, 0, 0, 0, false, 0, -1},
        {"over a socket", kOutputSocket, 0, 0, 0, true, 13, -1},
        {"outside", kOutside, 0, 0, 0, false, 0, -1},
        {"drag after an icon press", kLabel1, 0, MK_LBUTTON, 9, true, 5, -1},
        {"drag after a grip press", kLabel1, 0, MK_LBUTTON, 10, true, 6, -1},
        {"press on an icon", kIcon1, 1, MK_LBUTTON, 0, true, 9, -1},
        {"press on a label", kLabel1, 1, MK_LBUTTON, 0, true, 12, 1},
        {"press on the band", kBand, 1, MK_LBUTTON, 0, true, 9, -1},
        {"press on a socket", kOutputSocket, 1, MK_LBUTTON, 0, true, 17, -1},
        {"press on the grip", kSizeGrip, 1, MK_LBUTTON, 0, true, 10, -1},
        {"release after a move", kLabel1, 2, 0, 5, true, 0, -1},
        {"release over a label, multi-selection", kLabel2, 2, 0, 1, true, -1, 2},
        {"release over a label, multi-deselection", kLabel1, 2, 0, 2, true, -1, 1},
        {"release of an extraction press", kLabel2, 2, 0, 12, true, -1, 2},
        {"release of a band press", kBand, 2, 0, 9, true, -1, -1},
        {"release of a hook drag", kLabel1, 2, 0, 17, false, 17, -1},
    };
    for (const Row& r : rows) {
        HitRecord hit{r.code, -1};
        POINT p = s.at(r.at);
        bool answer = r.event == 0   ? s.block->OnMouseMove(r.flags, p, hit)
                      : r.event == 1 ? s.block->OnLButtonDown(r.flags, p, hit)
                                     : s.block->OnLButtonUp(r.flags, p, hit);
        EXPECT_EQ(answer, r.hit) << r.what;
        EXPECT_EQ(hit.code, r.answer) << r.what;
        EXPECT_EQ(hit.sub, r.sub) << r.what;
    }
    EXPECT_TRUE(UndoLabels().empty()) << "no answer above edits anything";
    // The mark was set by the one label press in the table and outlasts the band, socket and grip
    // presses and the releases after it. ClearHighlight is what resets it, together with the
    // highlight.
    EXPECT_EQ(s.block->GetPressedMember(), 1) << "the label press marks the member for extraction";
    s.block->ClearHighlight();
    EXPECT_EQ(s.block->GetPressedMember(), -1);
    EXPECT_EQ(s.block->GetHighlight(), 0);
}

// sub starts at 7, a value no member has, so a miss that leaves it alone can be told from the band
// or a socket, which write -1.
TEST_F(BlockEditing, RightClicksRecordTheMemberRowOrNone) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    struct Row {
        POINT at;
        bool hit;
        int sub;
    };
    for (const Row& r : {Row{kLabel2, true, 2}, Row{kLabel1, true, 1}, Row{kBand, true, -1},
                         Row{kOutputSocket, true, -1}, Row{kOutside, false, 7}}) {
        HitRecord hit{0, 7};
        EXPECT_EQ(s.block->OnRButtonUp(0, s.at(r.at), hit), r.hit);
        EXPECT_EQ(hit.sub, r.sub) << r.at.x << "," << r.at.y;
        EXPECT_EQ(hit.code, 0) << "the code is not changed";
        if (r.hit) {
            // The click is kept in layout coordinates, not window ones: kLabel2 is sent as (160,
            // 112) and read back as (60, 62).
            EXPECT_EQ(s.block->GetLastRightClick().x, r.at.x);
            EXPECT_EQ(s.block->GetLastRightClick().y, r.at.y);
        }
    }
}

// The press sets code 9 and the highlight; the release does the toggle and leaves the undo step.
// Both must get the same HitRecord, since the release depends on the code the press wrote.
TEST_F(BlockEditing, AnIconClickTogglesThatMembersActivity) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    // Round 0 switches member 1 off and round 1 switches it on again; labels[round] is the step's
    // text, compared letter for letter.
    const char* labels[] = {"Dectivate Sub-Operator", "Activate Sub-Operator"};
    for (int round = 0; round < 2; ++round) {
        HitRecord hit{0, -1};
        ASSERT_TRUE(s.block->OnLButtonDown(MK_LBUTTON, s.at(kIcon1), hit));
        ASSERT_EQ(hit.code, 9);
        EXPECT_EQ(s.block->GetHighlight(), 1);
        ASSERT_TRUE(s.block->OnLButtonUp(0, s.at(kIcon1), hit));
        EXPECT_EQ(hit.code, 9) << "the code is kept";
        EXPECT_EQ(s.block->GetHighlight(), 0);
        bool active = round == 1;
        EXPECT_EQ(s.member(1)->IsActive(), active);
        // Member 0 is never clicked here, so the block's activity stays the same while member 1's
        // changes.
        EXPECT_EQ(s.block->IsActive(), s.member(0)->IsActive()) << "the block's activity is member 0's";
        if (!active) {
            EXPECT_EQ(s.block->GetTextColor(1), 0x757575u);
        }
        ASSERT_EQ(UndoLabels().size(), size_t(round + 1));
        EXPECT_EQ(UndoLabels().back(), labels[round]);
    }
    // Undo brings member 1 back to inactive, then the window rebuilds.
    ASSERT_TRUE(theHold.Undo());
    // The first undo takes back round 1, the activation. The check reads the member and not
    // s.block, a pointer taken at construction and not refreshed after the rebuild.
    EXPECT_FALSE(s.member(1)->IsActive());
}

// Three flags are kept apart: a member's own selection, a member's box selection, and the block's
// selection, which is stored on member 0.
TEST_F(BlockEditing, TheBlockSelectionAndTheMembersSelectionAreApart) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    DMBlock* b = s.block;
    b->SelectMember(1);
    b->SelectMember(3);  // past the members: nothing
    EXPECT_FALSE(b->IsSelected());
    // Index -1 asks whether some member is selected: true here with member 1 alone, false at the
    // end once that one is deselected. An index past the members answers false.
    EXPECT_TRUE(b->IsMemberSelected(-1));
    EXPECT_TRUE(b->IsMemberSelected(1));
    EXPECT_FALSE(b->IsMemberSelected(0));
    EXPECT_FALSE(b->IsMemberSelected(3));
    EXPECT_TRUE(UndoLabels().empty()) << "member selection opens no step of its own";

    b->SetBoxSelected(true, true);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_TRUE(s.member(0)->GetBlockSelected());
    EXPECT_FALSE(s.member(0)->GetBoxSelected()) << "a box selection selects the whole block";
    ASSERT_EQ(UndoLabels().size(), 1u);
    EXPECT_EQ(UndoLabels().back(), "Select Sub-Operator");

    {
        // Box-selecting with the hold suspended leaves no undo step, so the count below goes from
        // 1 to exactly 2 through BoxDeselect alone.
        HoldSuspendGuard guard;
        s.member(0)->SetBoxSelected(true);
        s.member(2)->SetBoxSelected(true);
    }
    b->BoxDeselect(true);
    EXPECT_FALSE(s.member(0)->GetBoxSelected());
    EXPECT_FALSE(s.member(2)->GetBoxSelected());
    EXPECT_TRUE(b->IsSelected()) << "box deselection leaves the block selected";
    EXPECT_TRUE(s.member(1)->GetSelected());
    ASSERT_EQ(UndoLabels().size(), 2u);
    EXPECT_EQ(UndoLabels().back(), "Box Deselect");
    b->BoxDeselect(true);
    EXPECT_EQ(UndoLabels().size(), 2u) << "nothing box-selected: no step";

    b->Deselect(true);
    EXPECT_FALSE(b->IsSelected());
    ASSERT_EQ(UndoLabels().size(), 3u);
    EXPECT_EQ(UndoLabels().back(), "Deselect Sub-Operator");
    b->Deselect(true);
    EXPECT_EQ(UndoLabels().size(), 3u);

    // A member that is selected and box-selected loses both at once.
    {
        HoldSuspendGuard guard;
        s.member(1)->SetBoxSelected(true);
    }
    // DeselectMember clears both flags of the one member, so no box selection is left behind to
    // keep it looking selected.
    b->DeselectMember(1);
    EXPECT_FALSE(s.member(1)->GetSelected());
    EXPECT_FALSE(s.member(1)->GetBoxSelected());
    EXPECT_FALSE(b->IsMemberSelected(-1));
}

TEST_F(BlockEditing, FlippingTogglesEveryMemberAndOutputBottomsCannotFlip) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    {
        HoldSuspendGuard guard;
        // Starting with member 1 flipped tells a toggle from a plain set: the states off, on, off
        // must become on, off, on. Setting all to one state would fail on member 1.
        s.member(1)->Flip(true);
    }
    EXPECT_FALSE(s.block->IsFlipped());
    s.block->Flip(true);
    EXPECT_TRUE(s.member(0)->IsFlipped());
    EXPECT_FALSE(s.member(1)->IsFlipped());
    EXPECT_TRUE(s.member(2)->IsFlipped());
    EXPECT_TRUE(s.block->IsFlipped()) << "the block shows member 0's state";
    ASSERT_FALSE(UndoLabels().empty());
    EXPECT_EQ(UndoLabels().back(), "Flip");

    // This scene differs from the first in its bottom member alone. The block's output is the last
    // member's, so a bottom without one takes away the output hook and the ability to flip, even
    // though member 0 is still a Convert.
    BlockScene out(kOutputStandard);
    ASSERT_NE(out.block, nullptr);
    EXPECT_FALSE(out.block->HasOutput());
    EXPECT_EQ(out.block->GetOutputHook(), nullptr);
    EXPECT_FALSE(out.block->CanFlip());
    // Both scenes share one undo list, so the count is taken here, after the second scene is
    // built, and compared after the refused flip.
    size_t steps = UndoLabels().size();
    out.block->Flip(true);
    EXPECT_FALSE(out.member(0)->IsFlipped());
    EXPECT_EQ(UndoLabels().size(), steps);
}

TEST_F(BlockEditing, ADragMovesTheDragLocationUntilTheDropStoresIt) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    // Moves add up: 100 + 10 + 2 = 112 and 50 + 5 + 1 = 56. The block reports the drag location
    // while member 0 still holds (100, 50).
    s.block->MoveBy(POINT{10, 5});
    s.block->MoveBy(POINT{2, 1});
    EXPECT_EQ(s.block->GetLocation().x, 112);
    EXPECT_EQ(s.block->GetLocation().y, 56);
    EXPECT_EQ(s.block->GetHighlight(), 2);
    int x = 0, y = 0;
    s.member(0)->GetLocation(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    // GetLocation is read while the drag is still on, so the value stored is the drag location;
    // EndMove comes after the store.
    s.block->SetLocation(s.block->GetLocation(), true);
    s.block->EndMove();
    s.member(0)->GetLocation(x, y);
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, 56);
    ASSERT_FALSE(UndoLabels().empty());
    EXPECT_EQ(UndoLabels().back(), "Move Block");

    // A resize drag stays within the limits and is stored by SetWidth.
    s.block->ResizeBy(30);
    // 120 + 30 = 150 lives in the box during the drag. No SetWidth call follows in this test, so
    // member 0 still has 120 at the end.
    EXPECT_EQ(s.block->GetWidth(), 150);
    s.block->ResizeBy(5000);
    EXPECT_EQ(s.block->GetWidth(), 150) << "beyond the largest width the drag stays";
    EXPECT_EQ(s.member(0)->GetWidth(), 120);
}

TEST_F(BlockEditing, TheOpenCloseMarkRollsTheBlockUpAndDown) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    HitRecord hit{0, -1};
    // The press alone toggles the block; no release is needed. The open state is stored on member
    // 0.
    ASSERT_TRUE(s.block->OnLButtonDown(MK_LBUTTON, s.at(kOpenClose), hit));
    EXPECT_FALSE(s.member(0)->GetOpen());
    EXPECT_EQ(s.block->GetSize().cy, 30);
    EXPECT_EQ(hit.code, 0) << "the code is kept";
    ASSERT_FALSE(UndoLabels().empty());
    EXPECT_EQ(UndoLabels().back(), "Rollup Sub-Operator");
    // Closed, with an input wired? No: the mark now sits at the closed body's corner.
    POINT mark = s.block->GetActivityButtonOrigin();
    HitRecord again{0, -1};
    // Closing shrinks the height from 67 (74 - 7) to 30, so kOpenClose no longer lies on the mark.
    // The point is taken from the mark's current origin, 9 inside it both ways.
    ASSERT_TRUE(s.block->OnLButtonDown(MK_LBUTTON, s.at(POINT{mark.x + 9, mark.y + 9}), again));
    EXPECT_TRUE(s.member(0)->GetOpen());
    EXPECT_EQ(UndoLabels().back(), "Rollout Sub-Operator");
    EXPECT_EQ(s.block->GetSize().cy, 67);
}

TEST_F(BlockEditing, InAClosedGroupOnlyIconsLabelsMarksAndTheBandAnswerPresses) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    auto* group = new TestGroup(s.window->map(), s.block->GetRect());  // no group object: closed
    s.block->GroupList().push_back(group);
    ASSERT_TRUE(s.block->InClosedGroup());
    struct Row {
        const char* what;
        POINT at;
        bool hit;
        int code;
    };
    // The same presses outside a group answer 10 on the grip and 17 on the socket. Here they miss
    // and leave the code at 0, while icon, label and band answer as usual.
    const Row rows[] = {
        {"open/close mark", kOpenClose, false, 0},
        {"size grip", kSizeGrip, false, 0},
        {"socket", kOutputSocket, false, 0},
        {"icon", kIcon1, true, 9},
        {"label", kLabel1, true, 12},
        {"band", kBand, true, 9},
    };
    for (const Row& r : rows) {
        HitRecord hit{0, -1};
        EXPECT_EQ(s.block->OnLButtonDown(MK_LBUTTON, s.at(r.at), hit), r.hit) << r.what;
        EXPECT_EQ(hit.code, r.code) << r.what;
    }
    EXPECT_TRUE(s.member(0)->GetOpen()) << "the mark did not close the block";
    HitRecord move{0, -1};
    // The point still counts as part of the box, so the move returns true, but without the code 10
    // it gives outside a group.
    EXPECT_TRUE(s.block->OnMouseMove(0, s.at(kSizeGrip), move));
    EXPECT_EQ(move.code, 0) << "no size grip in a closed group";
    s.block->GroupList().clear();
}

TEST_F(BlockEditing, CommentsMarksAreHitPerMember) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    {
        HoldSuspendGuard guard;
        s.member(1)->SetComments(CStr("why"));
    }
    // Each point is 1 inside its mark's corner. Rows are 21 apart, so member 2's mark would be at
    // y 33 + 21 = 54.
    const POINT kMark1{23, 33};  // the mark's corner is (22, 32)
    const POINT kMark2{23, 54};  // member 2 has no comments
    struct Row {
        POINT at;
        bool hit;
        int onMark, member;
    };
    // onMark is 1 on a mark and 0 elsewhere on a label row, which still counts as a hit. Without
    // comments the mark's place is plain row, so kMark2 gives 0 with member 2. On a miss both
    // outputs keep their -1.
    for (const Row& r : {Row{kMark1, true, 1, 1}, Row{kLabel1, true, 0, 1}, Row{kMark2, true, 0, 2},
                         Row{kBand, false, -1, -1}, Row{kIcon1, false, -1, -1}}) {
        int onMark = -1, member = -1;
        EXPECT_EQ(s.block->HitTestComments(s.at(r.at), onMark, member), r.hit) << r.at.x << "," << r.at.y;
        EXPECT_EQ(onMark, r.onMark) << r.at.x << "," << r.at.y;
        EXPECT_EQ(member, r.member) << r.at.x << "," << r.at.y;
    }
    // A press on the mark opens that member's comments editor at the press
    // point moved by (12, 12).
    HitRecord hit{0, -1};
    ASSERT_TRUE(s.block->OnLButtonDown(MK_LBUTTON, s.at(kMark1), hit));
    // Code 0, not a label press's 12, and no highlight: the press is used up by opening the editor
    // and starts no drag or extraction.
    EXPECT_EQ(hit.code, 0);
    EXPECT_EQ(s.block->GetHighlight(), 0);
    HWND editor = s.member(1)->GetCommentsWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(s.member(2)->GetCommentsWindow(), nullptr);
    RECT frame{};
    GetWindowRect(editor, &frame);
    // (100 + 23 + 12, 50 + 33 + 12) = (135, 95) in the map's client area, converted because
    // GetWindowRect answers in screen coordinates.
    POINT expected{100 + kMark1.x + 12, 50 + kMark1.y + 12};
    ClientToScreen(s.window->map()->m_hWnd, &expected);
    EXPECT_EQ(frame.left, expected.x);
    EXPECT_EQ(frame.top, expected.y);
    s.member(1)->CloseCommentsWindow();
}

TEST_F(BlockEditing, TheBlocksSocketsAreMemberZerosInputsAndTheLastMembersOutput) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    // New wires: into the block wires member 0, out of it the last member.
    ReferenceTarget* source = AddSub(s.op.get(), kValue, 300, 50);
    ReferenceTarget* reader = AddSub(s.op.get(), kConvert, 300, 250);
    auto* sourceBox = new DMSubop(source, s.window->map());
    auto* readerBox = new DMSubop(reader, s.window->map());
    // Making a wire from an output hook to an input hook also connects the operators behind them,
    // as the input nodes read next show.
    auto* in = new DMWire(s.window->map(), sourceBox->GetOutputHook(), s.block->GetInputHook(0));
    auto* out = new DMWire(s.window->map(), s.block->GetOutputHook(), readerBox->GetInputHook(0));
    EXPECT_EQ(s.member(0)->GetInputNode(0), source);
    EXPECT_EQ(Item(reader)->GetInputNode(0), s.subs[2]);
    EXPECT_EQ(s.member(1)->GetInputNode(0), s.subs[0]) << "the inner wiring stays";

    // Moving the output socket stores its place on the last member, the input's on member 0.
    POINT loc = s.block->GetLocation();
    // The place is stored relative to the block: x 60 from its left edge. The socket's rectangle
    // then starts 1 left of that, at 59.
    s.block->SetHookLocation(s.block->GetOutputHook(), POINT{loc.x + 60, loc.y + 90});
    int ox = 0, oy = 0;
    s.member(2)->GetOutputLocation(ox, oy);
    EXPECT_EQ(ox, 60);
    // The label has two spaces between its words, and the comparison is exact.
    EXPECT_EQ(UndoLabels().back(), "Output  Move");
    s.member(0)->GetOutputLocation(ox, oy);
    EXPECT_EQ(ox, 8) << "member 0 keeps the default";
    EXPECT_EQ(s.block->GetOutputSocket().left, 59);

    s.block->SetHookLocation(s.block->GetInputHook(0), POINT{loc.x + 50, loc.y - 10});
    int a = 0, b = 0, c = 0;
    s.member(0)->GetInputLocation(0, a, b, c);
    EXPECT_EQ(a, 50);
    // An input's y is stored as the distance above the block's top, so loc.y - 10 is kept as 10,
    // not -10.
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 50) << "a free place on the row";
    EXPECT_EQ(s.block->GetInputSocket(0).left, 49) << "the block's socket stands 1 left of its place";
    EXPECT_EQ(UndoLabels().back(), "Input Move");

    // The wires go first because they join the hooks of the two boxes; then each box's links, and
    // the box last.
    in->Delete(false);
    out->Delete(false);
    for (DMSubop* box : {sourceBox, readerBox}) {
        for (int k = 0; k < box->NumLinks(); ++k) delete box->GetLink(k);
        delete box;
    }
}

TEST_F(BlockEditing, RenamingTheBandEditsTheBlockNameAndARowItsMembersName) {
    BlockScene s;
    ASSERT_NE(s.block, nullptr);
    // -1 means the band, and an index from 0 means that member's row, the same numbering the hit
    // records use.
    DMNameEdit* band = s.block->BeginRename(-1);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetWindowTextString(), "01_AB12");
    // TypeText is given no window, so the editor needs the focus first. The typed text replaces
    // the old name rather than adding to it, and Return stores it.
    band->SetFocus();
    ui::TypeText("Mixer");
    ui::KeyPress(VK_RETURN);
    EXPECT_STREQ(s.member(0)->GetBlockName().data(), "Mixer");
    EXPECT_STREQ(s.block->GetLabel().data(), "Mixer");
    // The editor is still the caller's to delete after Return has stored the name.
    delete band;

    {
        HoldSuspendGuard guard;
        // With the dynamic name off, the row shows the name set on the next line, which gives the
        // rename a known starting text.
        s.member(2)->UseDynamicName(false, false);
        s.member(2)->SetName(CStr("Old"));
    }
    EXPECT_STREQ(s.block->GetMemberLabel(2).data(), "Old");
    DMNameEdit* row = s.block->BeginRename(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetWindowTextString(), "Old");
    row->SetFocus();
    ui::TypeText("Scale");
    ui::KeyPress(VK_RETURN);
    EXPECT_STREQ(s.member(2)->GetName().data(), "Scale");
    EXPECT_STREQ(s.block->GetMemberLabel(2).data(), "Scale");
    // The block name is also stored on a member, so this checks that renaming a row leaves it
    // alone.
    EXPECT_STREQ(s.member(0)->GetBlockName().data(), "Mixer");
    delete row;
}

}  // namespace
}  // namespace dataview_test
