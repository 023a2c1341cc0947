// Selection by clicks and rubber bands over boxes and wires, with the undo
// steps they record; filter sockets shown and hidden; what a drag moves.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using Selection = DataViewTest;

// The window rectangle spanned by two points, normalised as the band modes do.
RECT Band(POINT a, POINT b) {
    // The order of the two points does not matter: (80, 40) and (5, 5) give the same {5, 5, 80,
    // 40}. Points that share an x or a y give a rectangle without area, which selects nothing.
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TEST_F(Selection, ShiftClicksToggleOneBoxAndKeepTheOthers) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kValue, 200, 20);
    // SetSelected suspends the undo recording, so the labels compared below come from the clicks
    // alone.
    SetSelected(b, true);
    DataMap* map = s.Open();

    // This visitor changes the selection during the walk itself. SendMouse is enough, and no
    // Update follows as it does for the band visitors.
    MultySelectionUpdateCallback click;
    ASSERT_TRUE(SendMouse(map, click, MK_SHIFT, s.At(a, kOnLabel)));
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b));
    ASSERT_EQ(click.m_clicked.size(), 1u);
    EXPECT_EQ(click.m_clicked[0], s.Box(a));

    // The same click again: A is now selected, so it is toggled off, while B keeps its state
    // through both.
    ASSERT_TRUE(SendMouse(map, click, MK_SHIFT, s.At(a, kOnLabel)));
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));

    // Undo brings the selection back and rebuilds the view.
    int rebuilds = s.counting()->rebuilds;
    // One undo takes back only the last step, the deselection, so A is selected again.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Selected(a));
    EXPECT_GT(s.counting()->rebuilds, rebuilds);

    // The press of the multi-selection mode finds the box without bringing
    // it to the front, and never a wire or a hook.
    MultySelectionLBottonDownCallback press;
    // The undo rebuilt the view, so the box is looked up again through the scene here and below
    // instead of being kept in a pointer across the rebuild.
    ASSERT_TRUE(SendMouse(map, press, MK_SHIFT | MK_LBUTTON, s.At(a, kOnLabel)));
    EXPECT_EQ(press.m_hitItem, s.Box(a));
    EXPECT_EQ(s.EntryOf(s.Box(a)), 0) << "the entry stays where it was";
}

// Where a hit test stops at the first box, this click reaches each selected box under the point.
// The third box lies elsewhere and shows that the rest of the selection stays.
TEST_F(Selection, AltClickOnTwoOverlappingSelectedBoxesDeselectsBothInTwoSteps) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    ReferenceTarget* b = s.Add(kValue, 130, 100);
    ReferenceTarget* far = s.Add(kValue, 300, 200);
    for (ReferenceTarget* t : {a, b, far}) SetSelected(t, true);
    DataMap* map = s.Open();
    MultyDeselectionUpdateCallback click;
    // Window point (190, 120), on B's label and also on A's body at layout (90, 20).
    SendMouse(map, click, 0, s.At(b, kOnLabel));
    EXPECT_FALSE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_TRUE(Selected(far));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Deselect Sub-Operator", "Deselect Sub-Operator"}));

    // An Alt-click on an unselected box still records its step.
    SendMouse(map, click, 0, s.At(a, POINT{25, 20}));
    // The second click was at (125, 120), left of B's edge at 130, so it met A alone: two steps
    // before, three now.
    EXPECT_EQ(UndoLabels().size(), 3u);
    EXPECT_FALSE(Selected(a));
}

TEST_F(Selection, ARubberBandBoxSelectsWhatItTouchesAndReplacesOrAddsToTheSelection) {
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive ? "additive" : "replacing");
        // The fixture clears the undo steps only between tests. Without this reset the second pass
        // would still see steps of the first.
        theHold.Reset();
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 20, 20);
        ReferenceTarget* b = s.Add(kValue, 250, 20);
        ReferenceTarget* c = s.Add(kValue, 20, 200);
        SetSelected(b, true);
        DataMap* map = s.Open();
        // From empty space above A to a point on A's label.
        BoxSelectionCallback band(additive, Band(POINT{5, 5}, s.At(a, kOnLabel)));
        RunAction(map, band);
        // A band sets the box-selected flag and leaves the plain one alone. Selected() accepts
        // either, so the two are read separately here.
        EXPECT_TRUE(Item(a)->GetBoxSelected());
        EXPECT_FALSE(Item(a)->GetSelected());
        EXPECT_EQ(Selected(b), additive);
        EXPECT_FALSE(Selected(c));
        // A single step covers the whole band, even in the replacing pass, where A is selected and
        // B deselected. The undo below therefore restores both at once.
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Box Selection"});
        ASSERT_TRUE(theHold.Undo());
        EXPECT_FALSE(Selected(a));
        EXPECT_TRUE(Selected(b));
    }
}

TEST_F(Selection, ABandThatChangesNothingRebuildsWithoutAStepAndAZeroWideBandSelectsNothing) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    DataMap* map = s.Open();
    int rebuilds = s.counting()->rebuilds;
    BoxSelectionCallback empty(false, RECT{300, 200, 350, 250});
    RunAction(map, empty);
    // Exactly one rebuild, made by the Update that RunAction calls after the walk.
    EXPECT_EQ(s.counting()->rebuilds, rebuilds + 1);
    EXPECT_TRUE(UndoLabels().empty());

    POINT p = s.At(a, kOnLabel);
    // With A at (20, 20), p is (80, 40). The bands are {80, 0, 80, 200} and {0, 40, 300, 40}: both
    // run straight through the label and fail only for having no width or no height.
    for (RECT thin : {RECT{p.x, 0, p.x, 200}, RECT{0, p.y, 300, p.y}}) {
        BoxSelectionCallback band(false, thin);
        // Only the walk is run, without Update, because the test looks at what was collected and
        // not at a changed selection.
        EXPECT_EQ(map->ApplyCallback(&band), 0);
        EXPECT_TRUE(band.m_subopsToSelect.empty());
    }
    EXPECT_FALSE(Selected(a));
}

// The rebuild of an empty band replaces the window's mouse mode, which owns
// the visitor; the update must not touch the visitor after it.
TEST_F(Selection, AnEmptyBandsUpdateEndsWithTheRebuildThatDeletesItsMode) {
    Scene s;
    s.Add(kValue, 20, 20);
    DataMap* map = s.Open();
    struct StandInMode {
        BoxSelectionCallback band{false, RECT{300, 200, 350, 250}};
    };
    // Held by a raw pointer because the rebuild callback below deletes it in the middle of the
    // visitor's own Update. A smart pointer in this scope would delete it a second time.
    auto* mode = new StandInMode;
    bool deleted = false;
    s.counting()->onRebuilt = [&] {
        // The flag keeps a further rebuild from deleting the mode twice.
        if (!deleted) delete mode;
        deleted = true;
    };
    map->ApplyCallback(&mode->band);
    // After this call the mode and its band are gone, so nothing below may use the pointer. A
    // member touched by Update after the rebuild would be a read of freed memory.
    mode->band.Update(map);
    EXPECT_TRUE(deleted);
    // The lambda refers to local variables that are destroyed before the scene, so it is detached
    // while they still exist.
    s.counting()->onRebuilt = nullptr;
}

TEST_F(Selection, AWireIsBandSelectedByItsSegmentsNotByItsBoundingRectangle) {
    Scene s;
    ReferenceTarget* v = s.Add(kValue, 20, 20);
    ReferenceTarget* c = s.Add(kConvert, 240, 160);
    Wire(v, c, 0);
    DataMap* map = s.Open();
    DMWire* wire = s.WireFrom(v);
    ASSERT_NE(wire, nullptr);
    // A small band inside the wire's rectangle, away from its segments and
    // from both boxes.
    RECT bounds = wire->GetRect();
    RECT boxes[2] = {s.Box(v)->GetRect(), s.Box(c)->GetRect()};
    RECT band{0, 0, 0, 0};
    // Tries squares of 6 by 6 pixels in steps of 2 and keeps the first that fits. Both loops end
    // once the band is no longer empty.
    for (int y = bounds.top + 1; y + 6 < bounds.bottom && IsRectEmpty(&band); y += 2)
        for (int x = bounds.left + 1; x + 6 < bounds.right && IsRectEmpty(&band); x += 2) {
            // The square is tested with a margin of 2 pixels on each side: {10, 10, 16, 16} is
            // checked as {8, 8, 18, 18}. The band thus keeps clear of the wire and of both boxes
            // by more than a rounding error.
            RECT r{x, y, x + 6, y + 6}, grown{x - 2, y - 2, x + 8, y + 8}, cut;
            if (wire->IntersectsRect(grown)) continue;
            if (IntersectRect(&cut, &grown, &boxes[0]) || IntersectRect(&cut, &grown, &boxes[1])) continue;
            band = r;
        }
    ASSERT_FALSE(IsRectEmpty(&band)) << "the wire bends, leaving room inside its rectangle";

    wire->Select(true, false);
    ASSERT_TRUE(wire->IsSelected());
    // Deselection is run first, since it must leave the wire selected for the replacing band that
    // follows.
    BoxDeselectionCallback unband(band);
    RunAction(map, unband);
    EXPECT_TRUE(wire->IsSelected()) << "box deselection leaves it";
    BoxSelectionCallback replace(false, band);
    RunAction(map, replace);
    // The wire is fetched again from its box, because RunAction's update may have rebuilt the
    // items.
    EXPECT_FALSE(s.WireFrom(v)->IsSelected()) << "box selection deselects it";
}

TEST_F(Selection, ABoxDeselectionBandClearsTheSelectedItemsItMeets) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kValue, 250, 20);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // The band is {5, 5, 80, 40}. It meets A at (20, 20) and ends well short of B at x 250.
    BoxDeselectionCallback band(Band(POINT{5, 5}, s.At(a, kOnLabel)));
    RunAction(map, band);
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Box Deselection"});
    // Nothing selected under the band: no step.
    BoxDeselectionCallback again(Band(POINT{5, 5}, s.At(a, kOnLabel)));
    RunAction(map, again);
    EXPECT_EQ(UndoLabels().size(), 1u);
}

TEST_F(Selection, APlainClickSelectsTheTargetAloneOrDeselectsOnlyIt) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 20, 20);
    ReferenceTarget* b = s.Add(kValue, 250, 20);
    ReferenceTarget* c = s.Add(kValue, 20, 200);
    ReferenceTarget* d = s.Add(kConvert, 250, 200);
    Wire(c, d, 0);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // The wire exists only as an item of the window, so it can be selected only after Open.
    s.WireFrom(c)->Select(true, false);

    SelectionUpdateCallback click;
    // The target is set by hand, in the place of a press that would have found it.
    click.m_item = s.Box(c);
    RunAction(map, click);
    EXPECT_TRUE(Selected(c));
    EXPECT_FALSE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_FALSE(s.WireFrom(c)->IsSelected());
    EXPECT_EQ(click.m_targetIndex, -1) << "the update forgets its target";

    SetSelected(a, true);
    // The target has to be set again, since the previous update forgot it. A was selected just
    // above without an undo step, so the second click can show that it leaves A alone.
    click.m_item = s.Box(c);
    RunAction(map, click);
    EXPECT_FALSE(Selected(c));
    EXPECT_TRUE(Selected(a)) << "deselecting the clicked box leaves the others";
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));

    // A target no walk reaches changes nothing.
    SelectionUpdateCallback none;
    RunAction(map, none);
    EXPECT_EQ(UndoLabels().size(), 2u);
    // Without a target the walk collects nothing, so the list of selected items is empty as well.
    EXPECT_EQ(none.GetSelectedItem(0), nullptr);
}

TEST_F(Selection, FilterSocketsOfOpenBoxesShowAndUnwiredOnesHide) {
    Fixture f = ChainFixture();
    MapWindow w(f.op.get());
    DataMap* map = w.map();
    DMOperator* value = BoxOf(map, f.subs[0]);
    DMOperator* convert = BoxOf(map, f.subs[1]);
    DMOperator* output = BoxOf(map, f.subs[3]);
    {
        HoldSuspendGuard guard;
        // Closed after the window was built. The visitor must go by the box's state at the time of
        // its walk.
        Item(f.subs[3])->SetOpen(false);
    }
    // Shown before any visitor runs, because it is wired. The hide pass at the end must leave it
    // so.
    ASSERT_TRUE(convert->GetFilterHook()->IsShown()) << "the Condition feeds the Convert's filter";
    FilterShowCallback show;
    RunAction(map, show);
    EXPECT_TRUE(value->GetFilterHook()->IsShown());
    EXPECT_FALSE(output->GetFilterHook()->IsShown()) << "a closed box offers no filter";
    FilterHideCallback hide;
    RunAction(map, hide);
    EXPECT_FALSE(value->GetFilterHook()->IsShown());
    EXPECT_TRUE(convert->GetFilterHook()->IsShown()) << "a wired filter stays";
}

}  // namespace
}  // namespace dataview_test
