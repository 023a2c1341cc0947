// Block geometry: rows, band, sockets, regions and widths of blocks built by
// the window from locked sub-operators; and member indexes outside the block.
#include <gtest/gtest.h>

#include "host/base/Assert.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/blocks/BlockTestSupport.h"

namespace dataview_test {
namespace {

using BlockGeometry = DataViewTest;

// A block of n Converts, its head at (100, 50); flipped or closed as asked.
struct ConvertBlock {
    // The window is declared after op, so it is destroyed first and does not outlive the operator
    // it shows.
    OperatorPtr op = MakeDataOperator();
    std::vector<ReferenceTarget*> subs;
    std::unique_ptr<MapWindow> window;
    DMBlock* block = nullptr;
    // The order matters: members are added, wired and locked, then flipped and opened or closed,
    // and only then is the window made, so it builds the block from the finished state. The
    // suspended hold keeps this setup out of the undo list, which the width test expects to be
    // empty.
    ConvertBlock(int n, bool flipped = false, bool open = true) {
        for (int i = 0; i < n; ++i) subs.push_back(AddSub(op.get(), kConvert, 100, 50 + 40 * i));
        Stack(subs);
        {
            HoldSuspendGuard guard;
            for (ReferenceTarget* s : subs)
                if (flipped) Item(s)->Flip(true);
            // Only the head is given the open state, and that alone opens or closes the whole
            // block.
            Item(subs[0])->SetOpen(open);
        }
        window = std::make_unique<MapWindow>(op.get());
        std::vector<DMBlock*> blocks = Blocks(window->map());
        // Anything other than exactly one block leaves the pointer null, so tests check it before
        // use.
        if (blocks.size() == 1) block = blocks[0];
    }
};

TEST_F(BlockGeometry, OpenBlocksHaveOneRowPerMemberAndTheirSocketsOnTheRightRows) {
    struct Row {
        const char* name;
        int members;
        bool flipped;
        int height;
        POINT firstIcon, lastIcon;
        int inputTop, inputBottom, outputTop, outputBottom;
        POINT mark;
    };
    // Each member takes 21 in height and the body adds 4: 3 x 21 + 4 = 67, 2 x 21 + 4 = 46. A
    // socket row is 7 high, so the lower one starts at 7 + 67 = 74. Flipping swaps the input and
    // output rows and reverses the members. The mark stays 11 from the right and 4 above the body
    // height: 120 - 11 = 109, 67 - 4 = 63.
    const Row rows[] = {
        {"three upright", 3, false, 67, {1, 10}, {1, 52}, 0, 7, 74, 81, {109, 63}},
        {"three flipped", 3, true, 67, {1, 50}, {1, 8}, 74, 81, 0, 7, {109, 63}},
        {"two upright", 2, false, 46, {1, 10}, {1, 31}, 0, 7, 53, 60, {109, 42}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConvertBlock s(r.members, r.flipped);
        ASSERT_NE(s.block, nullptr);
        DMBlock* b = s.block;
        ASSERT_EQ(b->NumViewItems(), r.members);
        for (int i = 0; i < r.members; ++i) EXPECT_EQ(b->GetSubOperator(i), s.subs[size_t(i)]) << "member " << i;
        EXPECT_EQ(b->IsFlipped(), r.flipped);
        EXPECT_EQ(b->GetRowHeight(), 7);
        EXPECT_EQ(b->GetSize().cx, 120) << "the stored width";
        EXPECT_EQ(b->GetSize().cy, r.height);
        // First and last member together fix both direction and step of the rows: 10 + 2 x 21 = 52
        // upright, 50 - 2 x 21 = 8 flipped.
        POINT first = b->GetTitleOrigin(0), last = b->GetTitleOrigin(r.members - 1);
        EXPECT_EQ(first.x, r.firstIcon.x);
        EXPECT_EQ(first.y, r.firstIcon.y);
        EXPECT_EQ(last.x, r.lastIcon.x);
        EXPECT_EQ(last.y, r.lastIcon.y);
        RECT in = b->GetInputSocket(0), out = b->GetOutputSocket();
        EXPECT_EQ(in.top, r.inputTop);
        EXPECT_EQ(in.bottom, r.inputBottom);
        EXPECT_EQ(out.top, r.outputTop);
        EXPECT_EQ(out.bottom, r.outputBottom);
        // The default input place 8 puts the socket at 7; the output at 8 - 1.
        EXPECT_EQ(in.left, 7);
        EXPECT_EQ(out.left, 7);
        POINT mark = b->GetActivityButtonOrigin();
        EXPECT_EQ(mark.x, r.mark.x);
        EXPECT_EQ(mark.y, r.mark.y);
        // Band, body and both socket rows, grown by 1.
        RECT rect = b->GetRect();
        // The band is 17 wide and lies left of the location, so the rectangle starts at 82, not
        // near 100. With three members it is 139 wide and 67 + 14 + 2 = 83 high.
        EXPECT_EQ(rect.left, 100 - 17 - 1);
        EXPECT_EQ(rect.top, 50 - 1);
        EXPECT_EQ(rect.right - rect.left, 17 + 120 + 2);
        EXPECT_EQ(rect.bottom - rect.top, r.height + 7 + 7 + 2);
        // The label runs from the icon to 16 before the body's right edge.
        RECT label = b->GetLabelRect(0);
        EXPECT_EQ(label.left, 22);
        EXPECT_EQ(label.right, 104);
        EXPECT_EQ(label.top, first.y);
        EXPECT_EQ(label.bottom, first.y + 21);
        // Member rows in map coordinates: layout origin (100, 50).
        RECT row = b->GetMemberRect(r.members - 1);
        // For three upright members the last row covers y 102 to 123. Its left edge is one inside
        // the body, while its right edge is the body's own, 100 + 120.
        EXPECT_EQ(row.left, 101);
        EXPECT_EQ(row.top, 50 + last.y);
        EXPECT_EQ(row.right, 220);
        EXPECT_EQ(row.bottom, 50 + last.y + 21);
    }
}

TEST_F(BlockGeometry, AClosedBlockWithNothingWiredIsThirtyHighAndItsOutlineIsBodyBandAndOutput) {
    // Two different counts show that the closed size does not depend on the number of members.
    for (int n : {2, 4}) {
        SCOPED_TRACE(n);
        ConvertBlock s(n, false, false);
        ASSERT_NE(s.block, nullptr);
        DMBlock* b = s.block;
        EXPECT_EQ(b->GetRowHeight(), 0) << "no input and no filter is wired";
        EXPECT_EQ(b->GetSize().cy, 30);
        EXPECT_EQ(b->GetMinWidth(), 32) << "16 x 0 + 9 is raised to 32";
        EXPECT_EQ(b->GetSize().cx, 32);
        EXPECT_EQ(b->GetMaxWidth(), 32);
        RECT picture = b->GetClosedPictureRect();
        EXPECT_EQ(picture.left, 1);
        EXPECT_EQ(picture.top, 3);
        EXPECT_EQ(picture.right, 29);
        EXPECT_EQ(picture.bottom, 29);

        // Layout origin: the location moved down by 7, as there is no upper row.
        HRGN expected = CreateRectRgn(100 - 17, 57, 100 + 32, 57 + 30);
        // The output socket is 9 wide and 7 high and hangs directly under the body, which ends at
        // 57 + 30 = 87. Joined with the first rectangle it gives the whole expected shape in map
        // coordinates.
        HRGN output = CreateRectRgn(100 + 7, 57 + 30, 100 + 16, 57 + 37);
        CombineRgn(expected, expected, output, RGN_OR);
        CRgn placed;
        ASSERT_TRUE(b->GetPlacedOutline(placed));
        // EqualRgn compares the area covered, so it does not matter from which pieces either
        // region was put together.
        EXPECT_TRUE(EqualRgn(expected, HRGN(placed.m_hObject)));
        DeleteObject(expected);
        DeleteObject(output);

        HitRecord hit{0, -1};
        // The middle of the picture is (15, 16) in layout coordinates. With the origin at (100,
        // 57) that is map point (115, 73), from which WindowPoint takes the view origin.
        EXPECT_TRUE(b->OnMouseMove(0, WindowPoint(b, Inside(picture)), hit));
        EXPECT_EQ(hit.code, 11) << "the closed picture is the activity place";
    }
}

TEST_F(BlockGeometry, AClosedBlockLinesUpItsWiredSocketsAndIsAsWideAsThey) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* head = AddSub(op.get(), kSwitch, 100, 50);
    {
        HoldSuspendGuard guard;
        // A Switch has as many inputs as parameter 1 has entries, so the count must be set before
        // input 2 can be wired.
        head->GetParamBlock(0)->SetCount(1, 3);
        Item(head)->SetOpen(false);
    }
    ASSERT_EQ(Item(head)->NumInputs(), 3);
    ReferenceTarget* below = AddSub(op.get(), kConvert, 100, 120);
    Stack({head, below});
    // Input 1 stays unwired on purpose, to show that it takes no place in the closed row. The
    // wired Values and the Condition are not locked, so they stay outside the chain and the window
    // still holds one block.
    Wire(AddSub(op.get(), kValue), head, 0);
    Wire(AddSub(op.get(), kValue), head, 2);
    WireFilter(AddSub(op.get(), kCondition), head);
    MapWindow window(op.get());
    std::vector<DMBlock*> blocks = Blocks(window.map());
    ASSERT_EQ(blocks.size(), 1u);
    DMBlock* b = blocks[0];
    EXPECT_EQ(b->GetRowHeight(), 7);
    // Inputs 0 and 2, then the filter (its open place lies right of both).
    EXPECT_EQ(b->GetInputSocket(0).left, 7);
    // Places are 16 apart, a socket of 9 and a gap of 7, and are given to wired sockets only.
    // Input 2 therefore takes the second place, 7 + 16 = 23, and the filter the third, 39.
    EXPECT_EQ(b->GetInputSocket(2).left, 23);
    EXPECT_EQ(b->GetFilterSocket().left, 39);
    EXPECT_EQ(b->GetInputSocket(0).top, 0);
    EXPECT_EQ(b->GetInputSocket(0).bottom, 7);
    EXPECT_FALSE(b->IsInputVisible(1));
    // The last socket ends at 39 + 9 = 48, and another 9 gives 57.
    EXPECT_EQ(b->GetMinWidth(), 16 * 3 + 9);
    EXPECT_EQ(b->GetSize().cx, 57);
    EXPECT_EQ(b->GetOutputSocket().left, 7);
    // Wired inputs bring back the upper row of 7, so the output starts at 37. With nothing wired
    // it starts at 30.
    EXPECT_EQ(b->GetOutputSocket().top, 7 + 30);
}

TEST_F(BlockGeometry, WidthLimitsAndTheInputMarkersRelativePlace) {
    ConvertBlock s(2);
    ASSERT_NE(s.block, nullptr);
    DMBlock* b = s.block;
    EXPECT_EQ(b->GetMaxWidth(), 2000) << "the filter at its default place";
    // Socket at 7: the widest input edge 7 + 16 and the band's 17.
    EXPECT_EQ(b->GetMinWidth(), 40);

    DMHook* input = b->GetInputHook(0);
    ASSERT_NE(input, nullptr);
    struct Row {
        int a;
        int x;
    };
    // The stored place c is 8, its socket starts at 7; a difference of 1 is dropped.
    for (const Row& r : {Row{8, 0}, Row{9, 2}, Row{40, 33}, Row{5, -2}}) {
        {
            HoldSuspendGuard guard;
            // Only the marker's place a changes; c stays 8 and keeps the socket at 7. The relative
            // place is a - 7, so 40 gives 33 and 5 gives -2, while 8 gives 1, which counts as a
            // straight stem.
            Item(s.subs[0])->SetInputLocation(0, r.a, 0, 8);
        }
        EXPECT_EQ(b->GetHookLocation(input).x, r.x) << "a = " << r.a;
    }

    // Widths at or beyond the limits are not stored.
    int stored = Item(s.subs[0])->GetWidth();
    // The limits are exclusive: 40 and 2000 themselves are refused, and the empty label list shows
    // that a refused width leaves no undo step either.
    b->SetWidth(b->GetMinWidth());
    b->SetWidth(b->GetMaxWidth());
    EXPECT_EQ(Item(s.subs[0])->GetWidth(), stored);
    EXPECT_TRUE(UndoLabels().empty());
    b->SetWidth(200);
    EXPECT_EQ(Item(s.subs[0])->GetWidth(), 200);
    EXPECT_EQ(b->GetLabelRect(0).right, 1 + 200 - 17);
    ASSERT_FALSE(UndoLabels().empty());
    EXPECT_EQ(UndoLabels().back(), "Resize Block");
}

TEST_F(BlockGeometry, ColoursAndPicturesFollowSelectionActivityAndHighlight) {
    ConvertBlock s(2);
    ASSERT_NE(s.block, nullptr);
    DMBlock* b = s.block;
    IPDViewItem* head = Item(s.subs[0]);
    struct Row {
        bool selected, active;
        int highlight;
        COLORREF band, frame, label;
    };
    // Selection swaps the band between white and black, or between two greys when inactive.
    // Highlight 1 gives frame and label the band's colour; 2 and 3 change the frame only. A
    // COLORREF keeps blue in the high byte, so 0xAA140F is red 0x0F, green 0x14, blue 0xAA.
    const Row rows[] = {
        {false, true, 0, 0xFFFFFF, 0x000000, 0x000000},
        {true, true, 0, 0x000000, 0xFFFFFF, 0x000000},
        {false, false, 0, 0xD6D6D6, 0x757575, 0x757575},
        {true, false, 0, 0x757575, 0xFFFFFF, 0x757575},
        {false, true, 1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {true, true, 1, 0x000000, 0x000000, 0x000000},
        {false, true, 2, 0xFFFFFF, 0xAA140F, 0x000000},
        {true, true, 3, 0x000000, 0x52EBF7, 0x000000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.selected << r.active << r.highlight);
        {
            HoldSuspendGuard guard;
            head->SetBlockSelected(r.selected);
            head->Activate(r.active, nullptr, false);
        }
        ASSERT_EQ(head->IsActive(), r.active);
        b->SetHighlight(r.highlight);
        // Index -1 is a valid argument here and asks for the band's colour; members count from 0.
        EXPECT_EQ(b->GetTextColor(-1), r.band);
        EXPECT_EQ(b->GetFrameColor(), r.frame);
        EXPECT_EQ(b->GetLabelColor(), r.label);
        if (!r.active) {
            EXPECT_EQ(b->GetTextColor(1), 0x757575u) << "an inactive block greys every row";
        }
    }
    // The block is still selected from the last row and stays so for both pictures, so activity is
    // the only thing that differs between them.
    b->SetHighlight(0);
    {
        HoldSuspendGuard guard;
        head->Activate(true, nullptr, false);
    }
    HBITMAP active = b->GetClosedBitmap();
    {
        HoldSuspendGuard guard;
        head->Activate(false, nullptr, false);
    }
    HBITMAP inactive = b->GetClosedBitmap();
    EXPECT_NE(active, nullptr);
    EXPECT_NE(inactive, nullptr);
    EXPECT_NE(active, inactive);
    EXPECT_NE(b->GetActivityBitmap(), nullptr);
}

TEST_F(BlockGeometry, ABlockOfFewerThanTwoReportsAndIsAnEmptyItem) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* sub = AddSub(op.get(), kConvert, 100, 50);
    MapWindow window(op.get());
    for (const std::vector<ReferenceTarget*>& chain : {std::vector<ReferenceTarget*>{sub}, std::vector<ReferenceTarget*>{}}) {
        // Clearing here makes the expected count of one message hold for each chain separately.
        Recorded().messageBoxes.clear();
        // The block is constructed directly, not by the window, so the test owns it and deletes it
        // while the map still exists.
        auto* block = new DMBlock(chain, window.map());
        ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
        EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not create block");
        EXPECT_EQ(block->NumViewItems(), 0);
        EXPECT_EQ(block->NumLinks(), 0);
        HitRecord hit{0, -1};
        EXPECT_FALSE(block->OnLButtonDown(MK_LBUTTON, POINT{100, 60}, hit));
        EXPECT_FALSE(block->OnMouseMove(0, POINT{100, 60}, hit));
        // The rectangle is large enough to take in the member's location (100, 50), so a false
        // answer means the item has no extent at all.
        EXPECT_FALSE(block->IntersectsRect(RECT{-1000, -1000, 1000, 1000}));
        EXPECT_FALSE(block->IsSelected());
        EXPECT_FALSE(block->CanFlip());
        delete block;
    }
}

TEST_F(BlockGeometry, MemberIndexesOutsideTheBlockReportOnceAndAnswerSafely) {
    ConvertBlock s(2);
    ASSERT_NE(s.block, nullptr);
    DMBlock* b = s.block;
    struct Row {
        const char* call;
        std::function<bool(int)> safe;  // called with a bad index
    };
    // Each entry returns true when the call gave its neutral answer: null, black or the point (0,
    // 0).
    const Row rows[] = {
        {"GetViewItem", [b](int i) { return b->GetViewItem(i) == nullptr; }},
        {"GetSubOperator", [b](int i) { return b->GetSubOperator(i) == nullptr; }},
        {"GetTextColor", [b](int i) { return b->GetTextColor(i) == 0x000000; }},
        {"GetIconBitmap", [b](int i) { return b->GetIconBitmap(i) == nullptr; }},
        {"GetTitleOrigin",
         [b](int i) {
             POINT p = b->GetTitleOrigin(i);
             return p.x == 0 && p.y == 0;
         }},
        {"GetTextOrigin",
         [b](int i) {
             POINT p = b->GetTextOrigin(i);
             return p.x == 0 && p.y == 0;
         }},
        {"BeginRename", [b](int i) { return b->BeginRename(i) == nullptr; }},
    };
    for (const Row& r : rows)
        for (int bad : {2, -2, 1000}) {
            // The count is taken anew for every call, so a bad index must report exactly once,
            // neither silently nor twice. The indexes are the first past the end, a far one, and
            // -2, because -1 means the band for GetTextColor.
            int before = AssertionCount();
            EXPECT_TRUE(r.safe(bad)) << r.call << "(" << bad << ")";
            EXPECT_EQ(AssertionCount(), before + 1) << r.call << "(" << bad << ")";
        }
    // In range, the same calls answer the member.
    EXPECT_EQ(b->GetViewItem(1), Item(s.subs[1]));
    EXPECT_EQ(b->GetSubOperator(1), s.subs[1]);
    // The 21 reports above, seven calls with three indexes each, were provoked on purpose and must
    // not stay in the count.
    ResetAssertions();
}

}  // namespace
}  // namespace dataview_test
