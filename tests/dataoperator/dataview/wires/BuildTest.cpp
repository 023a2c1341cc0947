// Building the items of a real operator: one entry per connected set of
// sub-operators, wires for every link, graphs joined where they share a
// sub-operator; and the search visitors the window uses.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {
namespace {

// Counts boxes and wires, and which hook kinds the wires end on.
class Census : public GraphCallback {
public:
    Census() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
    // Returns 0 for each item, as the counts need the walk to reach them all.
    BYTE Visit(DMItem* item) override {
        if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) ++boxes;
        if (auto* w = dynamic_cast<DMWire*>(item)) {
            ++wires;
            // A wire without a target hook still counts as a wire, just not as a filter wire.
            if (w->GetTargetHook() && w->GetTargetHook()->IsKindOf(RUNTIME_CLASS(DMFilterHook))) ++filterWires;
        }
        return 0;
    }
    int boxes = 0, wires = 0, filterWires = 0;
};

// Starts a fresh census per call, so counts taken before and after a rebuild do not add up.
Census Count(DataMap* map) {
    Census c;
    map->ApplyCallback(&c);
    return c;
}

// A Switch with two inputs (its inputs follow its names table, parameter 1).
ReferenceTarget* WithTwoInputs(PFDataOperator* op) {
    ReferenceTarget* sub = AddSub(op, kSwitch);
    {
        // Keeps this setup change out of the undo history; the guard ends with the block, before
        // the inputs are checked.
        HoldSuspendGuard guard;
        sub->GetParamBlock(0)->SetCount(1, 2);
    }
    // Null when the inputs did not follow the table, so the caller's assertion stops the test
    // before it wires a socket that is not there.
    return Item(sub)->NumInputs() == 2 ? sub : nullptr;
}

using Building = DataViewTest;

// The Value is reached through both sockets but must be built only once: Switch and Value make two
// boxes, while each socket keeps its own wire.
TEST_F(Building, OneSourceFeedingTwoInputsGetsOneBoxAndTwoWires) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* target = WithTwoInputs(op.get());
    ASSERT_NE(target, nullptr);
    ReferenceTarget* v = AddSub(op.get(), kValue);
    Wire(v, target, 0);
    Wire(v, target, 1);
    // Opened after the wiring is done, because a window already open needs a Rebuild to show later
    // additions, as a test further down does.
    MapWindow window(op.get());
    ASSERT_EQ(window.map()->NumItemGraphs(), 1);
    Census c = Count(window.map());
    EXPECT_EQ(c.boxes, 2);
    EXPECT_EQ(c.wires, 2);
}

// Each output could root an entry of its own, but both lead to the same Value. The result must be
// one entry with three boxes and two wires, the Value not doubled.
TEST_F(Building, TwoOutputsReadingOneInputAreMergedIntoTheFirstOutputsEntry) {
    Fixture f = TwoOutputsOneInputFixture();
    MapWindow window(f.op.get());
    ASSERT_EQ(window.map()->NumItemGraphs(), 1);
    DMItem* root = window.map()->GetItemGraph(0)->m_root;
    // Must hold before the static_cast below, hence an assertion that ends the test.
    ASSERT_TRUE(root->IsKindOf(RUNTIME_CLASS(DMSubop)));
    EXPECT_EQ(static_cast<DMSubop*>(root)->GetSubOperator(0), f.subs[1]) << "the first output roots the entry";
    Census c = Count(window.map());
    EXPECT_EQ(c.boxes, 3);
    EXPECT_EQ(c.wires, 2);
}

TEST_F(Building, FixturesBuildOneEntryPerConnectedSet) {
    struct Row {
        const char* name;
        Fixture (*make)();
        int entries, boxes, wires, filterWires;
    };
    // Chain: A to B, Condition to B's filter and B to Output give three wires, one of them a
    // filter wire. Diamond: two wires leave the Value, two enter the Switch and one goes to the
    // output. Block: links inside the block get no wire, so only the one to the output is left.
    const Row rows[] = {
        {"chain", ChainFixture, 1, 4, 3, 1},
        {"diamond", DiamondFixture, 1, 5, 5, 0},
        {"block", BlockFixture, 1, 2, 1, 0},  // the three locked ones are one block
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows hold functions rather than fixtures, so each operator is made inside the
        // running test and freed before the next row.
        Fixture f = r.make();
        MapWindow window(f.op.get());
        EXPECT_EQ(window.map()->NumItemGraphs(), r.entries);
        Census c = Count(window.map());
        EXPECT_EQ(c.boxes, r.boxes);
        EXPECT_EQ(c.wires, r.wires);
        EXPECT_EQ(c.filterWires, r.filterWires);
    }
}

TEST_F(Building, AFilterOnlyChainWiresIntoFilterHooks) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kCondition);
    ReferenceTarget* b = AddSub(op.get(), kCondition);
    ReferenceTarget* c = AddSub(op.get(), kOutputStandard);
    WireFilter(a, b);
    WireFilter(b, c);
    MapWindow window(op.get());
    Census census = Count(window.map());
    EXPECT_EQ(census.boxes, 3);
    EXPECT_EQ(census.wires, 2);
    // Equal to the wire count: both links, the one between the Conditions and the one into the
    // output, must end on filter hooks.
    EXPECT_EQ(census.filterWires, 2);
}

TEST_F(Building, SetsWithoutASharedSubOperatorStayApartAndRebuildFollowsTheLists) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v1 = AddSub(op.get(), kValue);
    ReferenceTarget* o1 = AddSub(op.get(), kOutputStandard);
    ReferenceTarget* v2 = AddSub(op.get(), kValue);
    ReferenceTarget* o2 = AddSub(op.get(), kOutputStandard);
    Wire(v1, o1, 0);
    Wire(v2, o2, 0);
    MapWindow window(op.get());
    EXPECT_EQ(window.map()->NumItemGraphs(), 2);
    AddSub(op.get(), kValue);
    window.map()->Rebuild();
    EXPECT_EQ(window.map()->NumItemGraphs(), 3) << "a new unwired sub-operator is a set of its own";
    // Two wired pairs and the lone Value: 2 + 2 + 1.
    EXPECT_EQ(Count(window.map()).boxes, 5);

    // Merging the two first graphs directly: nothing is fed across.
    DMItemGraph* first = window.map()->GetItemGraph(0);
    DMItemGraph* second = window.map()->GetItemGraph(1);
    EXPECT_FALSE(first->Merge(second));
}

TEST_F(Building, AnEmptyPendingListBuildsTheRootAlone) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard);
    Wire(v, out, 0);
    // No operator and no window here: the entry is appended and built by hand, so the test alone
    // decides what the pending list holds.
    DataMap map(nullptr);
    std::vector<ReferenceTarget*> pending;
    DMItemGraph* graph = map.AppendItemGraph(nullptr);
    // The Value is wired to the output but is not in the pending list, so neither its box nor the
    // wire to it may appear.
    graph->Build(out, pending, &map);
    Census c;
    graph->Apply(c);
    EXPECT_EQ(c.boxes, 1);
    EXPECT_EQ(c.wires, 0);
}

// The search visitors leave their result in a member; the single search also makes ApplyCallback
// return 1 on a hit. A search for null must end with no box rather than match one by accident.
TEST_F(Building, SearchesFindTheBoxOfASubOperatorAndItsDynamicNames) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    OperatorByNodeSearchCallback search(f.subs[2]);
    EXPECT_EQ(window.map()->ApplyCallback(&search), 1);
    ASSERT_NE(search.m_found, nullptr);
    EXPECT_EQ(search.m_found->GetSubOperator(0), f.subs[2]);
    OperatorByNodeSearchCallback none(nullptr);
    window.map()->ApplyCallback(&none);
    EXPECT_EQ(none.m_found, nullptr);

    // The results stand in the order of the request: slot 0 belongs to the first Value, slot 1 to
    // the operator, and a miss leaves null in its slot without disturbing the others.
    MultipleOperatorsByNodeSearchCallback several({f.subs[0], f.op.get()});
    window.map()->ApplyCallback(&several);
    EXPECT_NE(several.m_found[0], nullptr);
    EXPECT_EQ(several.m_found[1], nullptr) << "no box shows the operator itself";

    // The flag narrows the search: false collects every box with a dynamic name, true only those
    // whose shown value is animated.
    DynamicNamesSearchCallback all(false), animatedOnly(true);
    window.map()->ApplyCallback(&all);
    window.map()->ApplyCallback(&animatedOnly);
    EXPECT_FALSE(all.m_items.empty()) << "the Value shows its value as its name";
    EXPECT_TRUE(animatedOnly.m_items.empty()) << "no name shows an animated value";
}

// Two Values showing their value as their name, one of them keyed.
TEST_F(Building, OnlyANameShowingAnAnimatedValueIsTimeDependent) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* constant = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* keyed = AddSub(op.get(), kValue, 200, 0);
    {
        HoldSuspendGuard guard;
        const ParamID outputType = 0, realValue = 4;
        for (ReferenceTarget* v : {constant, keyed}) v->GetParamBlock(0)->SetValue(outputType, 0, 2);  // Real
        IParamBlock2* block = keyed->GetParamBlock(0);
        // The controller has to be in place before the values are set, and animate mode has to be
        // on, so that the two SetValue calls make keys at times 0 and 4800 instead of replacing
        // one constant. AnimateOff ends this, or later value changes would be keyed too.
        block->SetController(realValue, 0, NewDefaultFloatController(), TRUE);
        AnimateOn();
        block->SetValue(realValue, 0, 1.0f);
        block->SetValue(realValue, 4800, 2.0f);
        AnimateOff();
    }
    MapWindow window(op.get());
    DynamicNamesSearchCallback all(false), animatedOnly(true);
    window.map()->ApplyCallback(&all);
    window.map()->ApplyCallback(&animatedOnly);
    // Both names are dynamic; only the keyed one may pass the narrower search, which shows that a
    // constant value does not count as animated.
    EXPECT_EQ(all.m_items.size(), 2u);
    ASSERT_EQ(animatedOnly.m_items.size(), 1u);
    EXPECT_EQ(animatedOnly.m_items[0]->GetSubOperator(0), keyed);
}

// The box raised above all others stands at z-order 10000 exactly.
TEST_F(Building, TheTopSearchFindsTheBoxStandingOnTop) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* low = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* high = AddSub(op.get(), kValue, 200, 0);
    MapWindow window(op.get());
    TopSearchCallback none;
    // Before any z-order is set to 10000 the search must come back empty, with 0 as the walk's
    // answer.
    EXPECT_EQ(window.map()->ApplyCallback(&none), 0);
    EXPECT_EQ(none.m_found, nullptr);
    {
        HoldSuspendGuard guard;
        // The higher value on the other box is deliberate: a search for the greatest z-order would
        // find this box, a search for exactly 10000 finds the right one.
        Item(low)->SetZOrder(10001);
        Item(high)->SetZOrder(10000);
    }
    TopSearchCallback top;
    EXPECT_EQ(window.map()->ApplyCallback(&top), 1);
    ASSERT_NE(top.m_found, nullptr);
    EXPECT_EQ(top.m_found->GetSubOperator(0), high);
}

TEST_F(Building, CandidatesGiveUpWhatAnObstacleCovers) {
    // ReduceCandidate shrinks the rectangle in place, so each case below starts again from the
    // full 100 by 100 square.
    RECT r{0, 0, 100, 100};
    ConverterRectSearchCallback::ReduceCandidate(r, RECT{-10, -10, 110, 30});
    EXPECT_EQ(r.top, 30) << "an obstacle over the whole top edge moves it down";
    EXPECT_EQ(r.bottom, 100);
    // An obstacle inside: the largest piece around it; equal areas prefer
    // below over above, right over left and the horizontal over the vertical.
    r = RECT{0, 0, 100, 100};
    // All four pieces tie here: above and below are 100 by 40, left and right 40 by 100, 4000
    // each. The tie goes to the right piece, so left moves to 60 and the full height stays.
    ConverterRectSearchCallback::ReduceCandidate(r, RECT{40, 40, 60, 60});
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.top, 0);
    r = RECT{0, 0, 100, 100};
    // Below is 100 by 70 = 7000, against 1000 above and 4000 on either side, so the area decides
    // and no tie rule is needed.
    ConverterRectSearchCallback::ReduceCandidate(r, RECT{40, 10, 60, 30});
    EXPECT_EQ(r.top, 30) << "below is the largest piece";
    r = RECT{0, 0, 100, 100};
    ConverterRectSearchCallback::ReduceCandidate(r, RECT{-10, -10, 110, 110});
    EXPECT_TRUE(r.right <= r.left || r.bottom <= r.top) << "covered whole: empty";
}

TEST_F(Building, AConverterLandsMidwayInAGapOrInABand) {
    struct Row {
        const char* name;
        POINT source, target;
        bool middleBox;
    };
    const Row rows[] = {
        {"far apart", {100, 0}, {100, 400}, false},
        {"a box in the middle", {100, 0}, {100, 400}, true},
        {"side by side", {0, 100}, {300, 100}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        BoxScene scene;
        DMSubop* s = scene.Box(kValue, r.source.x, r.source.y);
        DMSubop* t = scene.Box(kOutputStandard, r.target.x, r.target.y);
        // Starts far from the others, so a position clear of them has to come from the search. The
        // two wires put it between source and target.
        DMSubop* c = scene.Box(kConvert, 600, 600);
        new DMWire(scene.map(), s->GetOutputHook(), c->GetInputHook(0));
        new DMWire(scene.map(), c->GetOutputHook(), t->GetInputHook(0));
        DMSubop* middle = r.middleBox ? scene.Box(kValue, 100, 190) : nullptr;
        ConverterRectSearchCallback place(c);
        // The boxes are visited by hand, and all visits must come before GetConverterLocation,
        // since each box can take space from the candidates.
        for (DMSubop* box : {s, t, c}) place.Visit(box);
        if (middle) place.Visit(middle);
        POINT at = place.GetConverterLocation();
        RECT cr = c->GetRect();
        // The search answers only a top-left corner; the converter's own size completes the
        // rectangle to test.
        RECT placed{at.x, at.y, at.x + (cr.right - cr.left), at.y + (cr.bottom - cr.top)};
        for (DMSubop* box : {s, t}) {
            RECT b = box->GetRect(), overlap;
            // IntersectRect is false for rectangles that merely share an edge, so a converter
            // placed flush against a box passes.
            EXPECT_FALSE(IntersectRect(&overlap, &b, &placed)) << "clear of the boxes it joins";
        }
        if (middle) {
            RECT m = middle->GetRect(), overlap;
            EXPECT_FALSE(IntersectRect(&overlap, &m, &placed)) << "clear of the box in the middle";
        }
        // This check and the next are chosen by the row's name, so renaming a row silently drops
        // its check. The std::string makes it a comparison of text, not of pointers.
        if (std::string(r.name) == "far apart") {
            RECT sr = s->GetRect(), tr = t->GetRect();
            EXPECT_GE(placed.top, sr.bottom) << "between the two boxes";
            EXPECT_LE(placed.bottom, tr.top);
        }
        if (std::string(r.name) == "side by side") {
            // With source and target at the same height, these two candidates must be left without
            // any area.
            EXPECT_TRUE(IsRectEmpty(&place.m_candidates[1]));
            EXPECT_TRUE(IsRectEmpty(&place.m_candidates[3]));
        }
    }
}

}  // namespace
}  // namespace dataview_test
