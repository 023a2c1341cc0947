// Move drags driven through the graph window: the click and drag thresholds,
// what moves with the pressed item, the undo steps, the drop that builds a
// block and its name, the cancel, and the drag colours on screen.
#include <gtest/gtest.h>

#include <string>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using MoveDrags = DataViewTest;

// The location kept by the sub-operator's item. The tests set it against
// s.Box(sub)->GetLocation(), the box in the window, which moves while the drag is still running.
POINT StoredAt(ReferenceTarget* sub) {
    int x = 0, y = 0;
    Item(sub)->GetLocation(x, y);
    return POINT{x, y};
}

POINT Plus(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

TEST_F(MoveDrags, APressBecomesADragOnlyBeyondSixPixelsAndTheDragCountsFromThePress) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    const POINT from = s.At(a, kOnLabel);
    Press(map, from);
    EXPECT_EQ(ModeId(map), kPreMoveMode);
    EXPECT_EQ(ModeCursorId(map), kCursorPreMove);
    MoveTo(map, Plus(from, 3, 4), MK_LBUTTON);  // 5 pixels
    EXPECT_EQ(ModeId(map), kPreMoveMode);
    MoveTo(map, Plus(from, 7, 0), MK_LBUTTON);  // 7 pixels
    EXPECT_EQ(ModeId(map), kMoveMode);
    // The window holds the mouse capture during the drag, so the moves and the release reach it
    // even outside its area. It has to be given back at the release.
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    MoveTo(map, Plus(from, 50, 30), MK_LBUTTON);
    Release(map, Plus(from, 50, 30));
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), HWND(nullptr));
    // 40 + 50 and 40 + 30. The 7 pixels that crossed the threshold belong to the offset; counted
    // from the start of the drag, x would end at 83.
    EXPECT_EQ(StoredAt(a).x, 90);
    EXPECT_EQ(StoredAt(a).y, 70);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Move"});
}

TEST_F(MoveDrags, ADropLessThanFourPixelsFromThePressPutsTheBoxBackWithoutAStep) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    const POINT from = s.At(a, kOnLabel);
    Press(map, from);
    // Twenty pixels pass the threshold, so this move turns the press into a drag. The second move
    // to the same point is the first one that the drag itself handles.
    MoveTo(map, Plus(from, 20, 0), MK_LBUTTON);
    MoveTo(map, Plus(from, 20, 0), MK_LBUTTON);
    EXPECT_EQ(s.Box(a)->GetLocation().x, 60) << "the box follows the pointer";
    // The drag had been 20 pixels out, yet it ends 3 pixels from the press. The place of the
    // release decides, not the longest distance reached.
    MoveTo(map, Plus(from, 3, 0), MK_LBUTTON);
    Release(map, Plus(from, 3, 0));
    EXPECT_EQ(StoredAt(a).x, 40);
    EXPECT_EQ(s.Box(a)->GetLocation().x, 40);
    // Putting the box back also has to end its moving state, or it would go on being treated as
    // dragged.
    EXPECT_FALSE(s.Box(a)->IsMoving());
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(MoveDrags, AClickSelectsTheBoxAloneAndASecondClickDeselectsIt) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 220, 40);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // A click on an unselected box selects it and clears the rest of the selection, here b.
    Click(map, s.At(a, kOnLabel));
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_EQ(ModeId(map), kNormalMode);
    Click(map, s.At(a, kOnLabel));
    EXPECT_FALSE(Selected(a));
    // One label for each click: the deselection of b belongs to the step that selects a and adds
    // none of its own.
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));
}

TEST_F(MoveDrags, ASelectedBoxTakesTheSelectionAlongAndAnUnselectedOneMovesAlone) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 220, 40);
    ReferenceTarget* c = s.Add(kValue, 40, 180);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // The pressed box is selected, so the offset (10, 40) applies to b as well: 220 + 10 = 230 and
    // 40 + 40 = 80. The unselected c keeps its place.
    Drag(map, s.At(a, kOnLabel), Plus(s.At(a, kOnLabel), 10, 40));
    EXPECT_EQ(StoredAt(a).x, 50);
    EXPECT_EQ(StoredAt(a).y, 80);
    EXPECT_EQ(StoredAt(b).x, 230);
    EXPECT_EQ(StoredAt(b).y, 80);
    EXPECT_EQ(StoredAt(c).y, 180);
    // Now the pressed box is outside the selection. It moves alone, and the drag neither selects
    // it nor clears the others.
    Drag(map, s.At(c, kOnLabel), Plus(s.At(c, kOnLabel), 100, 0));
    EXPECT_EQ(StoredAt(c).x, 140);
    EXPECT_EQ(StoredAt(a).x, 50) << "the selection stays where it is";
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_FALSE(Selected(c));
    // Each drag is one undo step, however many boxes it moved, and no selection step appears
    // between them.
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move", "Move"}));
}

TEST_F(MoveDrags, TheRightReleasePutsEverythingBack) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    const POINT from = s.At(a, kOnLabel);
    Press(map, from);
    MoveTo(map, Plus(from, 40, 40), MK_LBUTTON);
    MoveTo(map, Plus(from, 60, 40), MK_LBUTTON);
    // The left button is still down during the right click, as MK_LBUTTON says. The right release
    // is what cancels the drag.
    RightPress(map, Plus(from, 60, 40), MK_LBUTTON);
    RightRelease(map, Plus(from, 60, 40), MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kNormalMode);
    // The left button comes up after the cancel. It finds the normal mode and must neither drop
    // the box nor count as a click that selects something, which is why the undo list stays empty.
    Release(map, Plus(from, 60, 40));
    EXPECT_EQ(StoredAt(a).x, 40);
    EXPECT_EQ(s.Box(a)->GetLocation().x, 40);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(MoveDrags, ABoxInsideAClosedGroupIsNeverDragged) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 60);
    // With false the group is closed; the group test below leaves this argument out.
    AddGroup(s.op.get(), {a}, false);
    DataMap* map = s.Open();
    const POINT from = s.At(a, kOnLabel);
    Press(map, from);
    // The press is taken as usual, so what follows tests the start of the drag and not the press.
    ASSERT_EQ(ModeId(map), kPreMoveMode);
    // About 42 and then 67 pixels from the press, far beyond the threshold of six, and still the
    // mode does not change.
    MoveTo(map, Plus(from, 30, 30), MK_LBUTTON);
    MoveTo(map, Plus(from, 60, 30), MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kPreMoveMode);
    Release(map, Plus(from, 60, 30));
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(StoredAt(a).x, 40);
}

TEST_F(MoveDrags, AGroupDraggedByItsTitleTakesItsMembersAlong) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 120, 120);
    ReferenceTarget* object = AddGroup(s.op.get(), {a});
    DataMap* map = s.Open();
    int gx = 0, gy = 0;
    Group(object)->GetLocation(gx, gy);
    // A point in the title: the middle of the group's width and 8 pixels below its top, turned
    // from map to client coordinates.
    const POINT title = ClientOf(map, POINT{gx + Group(object)->GetWidth() / 2, gy + 8});
    Drag(map, title, Plus(title, 40, 30));
    int nx = 0, ny = 0;
    Group(object)->GetLocation(nx, ny);
    EXPECT_EQ(nx, gx + 40);
    EXPECT_EQ(ny, gy + 30);
    // The member gets the same offset as the group, 120 + 40 and 120 + 30, and both changes share
    // a single "Move" step.
    EXPECT_EQ(StoredAt(a).x, 160);
    EXPECT_EQ(StoredAt(a).y, 150);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Move"});
}

// Dropping a box onto the box it feeds.
struct Pair {
    // The scene has to be declared first: members are initialised in the order of their
    // declaration, and the next two are made with it.
    Scene s;
    ReferenceTarget* upper = s.Add(kValue, 40, 20);
    ReferenceTarget* lower = s.Add(kConvert, 40, 160);
    // The wire makes the two boxes a pair that can become a block. Without it the same drop is a
    // plain move, as a later test shows.
    Pair() { Wire(upper, lower, 0); }
};

TEST_F(MoveDrags, DroppingABoxOnTheBoxItFeedsBuildsTheFirstBlockInItsPlace) {
    Pair p;
    DataMap* map = p.s.Open();
    // 140 is the distance from y 20 to y 160, which puts the upper box exactly onto the lower one.
    Drag(map, p.s.At(p.upper, kOnLabel), Plus(p.s.At(p.upper, kOnLabel), 0, 140));
    const std::string name = Item(p.upper)->GetBlockName().c_str();
    // The map has no block yet, so the numbering starts at 01. With two blocks present, a later
    // test expects 03.
    EXPECT_EQ(name.substr(0, 3), "01_");
    EXPECT_EQ(name.size(), 7u) << "two digits, '_', two letters and two digits";
    EXPECT_EQ(std::string(Item(p.lower)->GetBlockName().c_str()), name);
    // The member on top stays unlocked and the one beneath it is locked; both carry the block's
    // name.
    EXPECT_FALSE(Item(p.upper)->GetLocked());
    EXPECT_TRUE(Item(p.lower)->GetLocked());
    EXPECT_EQ(StoredAt(p.upper).x, 40);
    EXPECT_EQ(StoredAt(p.upper).y, 160) << "the dragged upper box takes the lower box's place";
    // The change of place is part of building the block, so no "Move" step appears beside it.
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Create Block"});
    DMOperator* box = p.s.Box(p.upper);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsKindOf(RUNTIME_CLASS(DMBlock)));
    // A block is one item for all its members: asking for the box of either sub-operator gives the
    // same DMBlock.
    EXPECT_EQ(box, p.s.Box(p.lower));
}

TEST_F(MoveDrags, DroppingOnABoxThatIsNotWiredToItOnlyMovesIt) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 20);
    ReferenceTarget* b = s.Add(kConvert, 40, 160);
    DataMap* map = s.Open();
    // The same positions and the same offset as in the test before, but with no wire between the
    // boxes. Lying on top of each other is not enough to form a block.
    Drag(map, s.At(a, kOnLabel), Plus(s.At(a, kOnLabel), 0, 140));
    EXPECT_EQ(StoredAt(a).y, 160);
    EXPECT_FALSE(Item(b)->GetLocked());
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Move"});
}

TEST_F(MoveDrags, DroppingOnABlockTakesTheBlocksName) {
    Scene s;
    std::vector<ReferenceTarget*> block = AddBlockOfThree(s, 40, 20);
    // Entry 3 is the box that stands outside the block until the drop; entry 0 is one of the
    // members.
    ReferenceTarget* out = block[3];
    DataMap* map = s.Open();
    const POINT from = s.At(out, kOnLabel);
    const RECT blockRect = s.Box(block[0])->GetRect();
    // Sixty pixels in from the block's left side and ten above its lower edge, so the pointer is
    // over the block at the release.
    const POINT onBlock = ClientOf(map, POINT{blockRect.left + 60, blockRect.bottom - 10});
    Drag(map, from, onBlock);
    // The newcomer takes over the name that the block already has. No new number or letters are
    // made up for it.
    EXPECT_EQ(std::string(Item(out)->GetBlockName().c_str()), "01_AB12");
    EXPECT_TRUE(Item(out)->GetLocked());
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Create Block"});
    EXPECT_EQ(s.Box(out), s.Box(block[0])) << "the dropped box joined the block";
}

TEST_F(MoveDrags, ABlockBuiltAtTheFirstMoveThatPairsIsNumberedAfterTheBlocksOfTheMap) {
    Pair p;
    // Two blocks far to the right of the pair, out of reach of the drop. They are there to be
    // counted: the new one becomes number 03.
    AddBlockOfThree(p.s, 600, 20);
    AddBlockOfThree(p.s, 900, 20);
    DataMap* map = p.s.Open();
    const POINT from = p.s.At(p.upper, kOnLabel);
    const POINT onLower = Plus(from, 0, 140);
    Press(map, from);
    MoveTo(map, onLower, MK_LBUTTON);  // starts the drag
    MoveTo(map, onLower, MK_LBUTTON);  // the first move of the drag: a pair
    Release(map, onLower);
    EXPECT_EQ(std::string(Item(p.upper)->GetBlockName().c_str()).substr(0, 3), "03_");
}

TEST_F(MoveDrags, DraggedBoxesAndBlockCandidatesShowTheirFrameColours) {
    Pair p;
    DataMap* map = p.s.Open();
    const POINT from = p.s.At(p.upper, kOnLabel);
    Press(map, from);
    // 150 pixels aside keeps the box clear of the lower one, so it shows the colour of a plain
    // drag and not that of a pair. The second move is the first that the drag handles.
    MoveTo(map, Plus(from, 150, 0), MK_LBUTTON);
    MoveTo(map, Plus(from, 160, 0), MK_LBUTTON);
    // The pixels are read from what was painted last, so the window has to be painted after each
    // move and before each reading.
    ui::PaintAll();
    // Worked out after the move, so that the point lies on the left frame at the box's present
    // place.
    const POINT edge = p.s.At(p.upper, POINT{0, 20});
    // A COLORREF holds blue, green and red from the high byte down: 0xAA140F is red 15, green 20,
    // blue 170, a strong blue.
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, edge.x, edge.y), COLORREF(0xAA140F));
    MoveTo(map, Plus(from, 0, 140), MK_LBUTTON);
    ui::PaintAll();
    const POINT lowerEdge = p.s.At(p.lower, POINT{0, 20});
    // Red 247, green 235, blue 82: the box that would form the block turns yellow while the pair
    // is under the pointer.
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, lowerEdge.x, lowerEdge.y), COLORREF(0x52EBF7));
    // Cancels while the pair is still formed, so the left release after it must not build the
    // block.
    RightRelease(map, Plus(from, 0, 140), MK_LBUTTON);
    Release(map, Plus(from, 0, 140));
    EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace dataview_test
