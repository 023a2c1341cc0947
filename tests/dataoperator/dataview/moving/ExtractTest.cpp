// Pulling members out of a block through the graph window: the threshold,
// where the remaining members and the pulled-out member end up, undo, the
// drop back onto the block, scrolling, the click on a member, and the
// translucent piece on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "dataoperator/dataview/modes/ExtractMode.h"
#include "host/object/Hold.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using Extraction = DataViewTest;

constexpr int kBlockX = 40, kBlockY = 30;

// The members are initialised in the order they stand: the scene, then the block's objects in it,
// then the window that shows them. Reordering them would use a member before it exists.
struct BlockScene {
    Scene s;
    std::vector<ReferenceTarget*> m = AddBlockOfThree(s, kBlockX, kBlockY);
    DataMap* map = s.Open();
    // Looked up anew on each call, so no item pointer is kept across a drop or an undo. It finds
    // the block through member 0, so the cast holds only while that member is still in the block.
    DMBlock* Block() const { return static_cast<DMBlock*>(s.Box(m[0])); }
    // The middle of member i's label, in client coordinates.
    POINT OnMember(int i) const {
        DMBlock* b = Block();
        RECT r = b->GetLabelRect(i);
        return AtLayout(b, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
};

POINT MemberAt(ReferenceTarget* sub) {
    int x = 0, y = 0;
    Item(sub)->GetLocation(x, y);
    return POINT{x, y};
}

// Press on member i and drag by (dx, dy) without releasing; answers where
// the pointer stands.
POINT PullMember(BlockScene& b, int i, int dx, int dy) {
    const POINT from = b.OnMember(i);
    Press(b.map, from);
    // The first move goes half way and has to pass the threshold, the second sets the final place.
    // A pull of 14 gives a first move of 7, just enough; by integer division 13 would give 6.
    MoveTo(b.map, POINT{from.x + dx / 2, from.y + dy / 2}, MK_LBUTTON);
    const POINT to{from.x + dx, from.y + dy};
    MoveTo(b.map, to, MK_LBUTTON);
    return to;
}

TEST_F(Extraction, SixPixelsDoNotStartTheExtractionAndSevenDo) {
    BlockScene b;
    ASSERT_TRUE(b.s.Box(b.m[0])->IsKindOf(RUNTIME_CLASS(DMBlock)));
    const POINT from = b.OnMember(1);
    Press(b.map, from);
    ASSERT_EQ(ModeId(b.map), kPreExtractMode);
    EXPECT_EQ(ModeCursorId(b.map), kCursorPreExtract);
    MoveTo(b.map, POINT{from.x + 6, from.y}, MK_LBUTTON);
    EXPECT_EQ(ModeId(b.map), kPreExtractMode);
    MoveTo(b.map, POINT{from.x + 7, from.y}, MK_LBUTTON);
    EXPECT_EQ(ModeId(b.map), kExtractMode);
    // The right release cancels the extraction with the left button still down, so the release
    // after it has no piece to drop and no step is recorded.
    RightRelease(b.map, POINT{from.x + 7, from.y}, MK_LBUTTON);
    Release(b.map, POINT{from.x + 7, from.y});
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(Extraction, TheRemainingMembersCloseUpAndThePulledMemberIsFreeWhereItWasDropped) {
    struct Case {
        const char* what;
        int member;
        // Expected stored places of members 0 to 2 (relative to the block)
        // and their locks afterwards.
        POINT places[3];
        bool locked[3];
    };
    // The rows of the block are 22 high, so its members start at 0, 22 and 44. The middle one
    // dropped by (220, 10) is expected at x 40 + 220 = 260 and y 30 + 22 + 10 = 62.
    constexpr int dx = 220, dy = 10;
    const Case cases[] = {
        {"top", 0, {{dx, dy}, {0, 0}, {-1, -1}}, {false, false, true}},
        {"middle", 1, {{0, 0}, {dx, 22 + dy}, {0, 77}}, {false, false, false}},
        {"bottom", 2, {{0, 0}, {-1, -1}, {dx, 44 + dy}}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockScene b;
        const size_t steps = UndoLabels().size();
        Release(b.map, PullMember(b, c.member, dx, dy));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Item(b.m[i])->GetLocked(), c.locked[i]) << "member " << i;
            if (c.places[i].x < 0) continue;  // a member locked below another keeps its place
            EXPECT_EQ(MemberAt(b.m[i]).x, kBlockX + c.places[i].x) << "member " << i;
            EXPECT_EQ(MemberAt(b.m[i]).y, kBlockY + c.places[i].y) << "member " << i;
        }
        // Closing up the block and placing the pulled member make one step together, which is why
        // the single Undo below brings back all three members.
        ASSERT_EQ(UndoLabels().size(), steps + 1);
        EXPECT_EQ(UndoLabels().back(), "Extract Sub-Operator");
        DMOperator* pulled = b.s.Box(b.m[c.member]);
        ASSERT_NE(pulled, nullptr);
        EXPECT_FALSE(pulled->IsKindOf(RUNTIME_CLASS(DMBlock))) << "the pulled member is a free box";
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(Item(b.m[1])->GetLocked());
        EXPECT_TRUE(Item(b.m[2])->GetLocked());
        EXPECT_EQ(b.s.Box(b.m[0]), b.s.Box(b.m[2])) << "undo restores the block of three";
    }
}

TEST_F(Extraction, DroppingThePieceBackOnTheBlockChangesNothing) {
    BlockScene b;
    // 14 to the right is enough to start the extraction but too little to clear the block, so a
    // real extraction is under way when the piece is dropped.
    const POINT to = PullMember(b, 2, 14, 0);
    EXPECT_EQ(b.Block()->GetHighlight(), 3) << "the piece meets the block";
    Release(b.map, to);
    EXPECT_TRUE(UndoLabels().empty());
    EXPECT_EQ(b.s.Box(b.m[0]), b.s.Box(b.m[2]));
    EXPECT_TRUE(Item(b.m[2])->GetLocked());
}

TEST_F(Extraction, TheResultIsTheSameWithTheViewScrolled) {
    for (POINT scroll : {POINT{0, 0}, POINT{25, 15}}) {
        SCOPED_TRACE(scroll.x);
        BlockScene b;
        // The scroll is stored in the operator first and then taken over by the view; the check on
        // the origin makes sure the second round really runs scrolled.
        b.s.op->SetPDViewScroll(scroll.x, scroll.y);
        b.map->UpdateScrollRanges();
        ASSERT_EQ(b.map->GetViewOrigin().x, scroll.x);
        const size_t steps = UndoLabels().size();
        const POINT to = PullMember(b, 2, 150, 40);
        EXPECT_EQ(b.Block()->GetHighlight(), 2) << "the piece is away from the block";
        Release(b.map, to);
        // Member 2 starts at (40, 30 + 44) and is pulled by (150, 40), so it ends at (190, 114) in
        // both rounds: the scroll must not leak into the stored place.
        EXPECT_EQ(MemberAt(b.m[2]).x, kBlockX + 150);
        EXPECT_EQ(MemberAt(b.m[2]).y, kBlockY + 44 + 40);
        EXPECT_EQ(UndoLabels().size(), steps + 1);
    }
}

TEST_F(Extraction, AClickOnAMemberSelectsThatMember) {
    BlockScene b;
    // The press alone enters the pre-extract mode; without a move past the threshold the release
    // ends it as a plain click on the member.
    Click(b.map, b.OnMember(1));
    EXPECT_EQ(ModeId(b.map), kNormalMode);
    EXPECT_TRUE(b.Block()->IsMemberSelected(1));
    EXPECT_FALSE(b.Block()->IsMemberSelected(0));
    EXPECT_FALSE(b.Block()->IsMemberSelected(2));
    EXPECT_FALSE(b.Block()->IsSelected());
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Select Sub-Operator"});
    EXPECT_TRUE(Item(b.m[1])->GetLocked()) << "the block is unchanged";
}

TEST_F(Extraction, ThePulledMemberIsDrawnTranslucentOverTheView) {
    BlockScene b;
    ui::PaintAll();
    const POINT to = PullMember(b, 1, 190, 120);
    ui::PaintAll();
    auto* mode = static_cast<ExtractMode*>(b.map->GetMouseMode());
    ASSERT_EQ(mode->GetId(), kExtractMode);
    ASSERT_EQ(mode->NumPieces(), 1);
    // The piece's icon against the same icon drawn opaque in the block's
    // last row (both members are Converts).
    RECT piece = ToClient(b.map, mode->PieceRect(mode->GetPiece(0)));
    const COLORREF image = ui::WindowPixel(b.map->m_hWnd, piece.left + 12, piece.top + 20);
    const RECT icon = b.Block()->GetIconRect(2);
    const POINT opaqueAt = AtLayout(b.Block(), POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    const COLORREF opaque = ui::WindowPixel(b.map->m_hWnd, opaqueAt.x, opaqueAt.y);
    // Taken 30 to the right of the piece at the same height. A translucent icon is a mix, so it
    // must differ both from this colour and from the opaque icon.
    const COLORREF background = ui::WindowPixel(b.map->m_hWnd, piece.right + 30, piece.top + 20);
    EXPECT_NE(image, background) << "the image shows";
    EXPECT_NE(image, opaque) << "and lets the background through";
    EXPECT_TRUE(ui::WriteWindowPng(GetParent(b.map->m_hWnd),
                                   (TestFolder::Process() / "dataview-extract.png").string()));
    RightRelease(b.map, to, MK_LBUTTON);
    Release(b.map, to);
    EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace dataview_test
