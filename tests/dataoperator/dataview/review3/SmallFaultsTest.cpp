// Smaller faults: the group order of a wire across two group hierarchies, a
// box left unreachable when its only wire is deleted directly, and the
// rubber band's first corner.
#include <gtest/gtest.h>

#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using SmallFaults = DataViewTest;

TEST_F(SmallFaults, AWireAcrossTwoHierarchiesListsItsGroupsFewestNestedGroupsFirst) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 80);
    ReferenceTarget* b = s.Add(kConvert, 400, 200);
    Wire(a, b, 0);
    // a in inner A inside outer A; b three deep.
    ReferenceTarget* innerA = AddGroup(s.op.get(), {a});
    ReferenceTarget* outerA = AddGroup(s.op.get(), {innerA});
    ReferenceTarget* innerB = AddGroup(s.op.get(), {b});
    ReferenceTarget* middleB = AddGroup(s.op.get(), {innerB});
    ReferenceTarget* outerB = AddGroup(s.op.get(), {middleB});
    DataMap* map = s.Open();
    DMWire* wire = s.Box(b)->GetInputHook(0)->GetLinkedItem(0);
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(wire->NumGroups(), 5);
    // Groups nested inside each: inner A 0, outer A 1, inner B 0, middle B 1,
    // outer B 2; equal counts keep the order of the ends (source first).
    const std::vector<DMGroup*> expected{GroupItem(map, innerA), GroupItem(map, innerB), GroupItem(map, outerA),
                                         GroupItem(map, middleB), GroupItem(map, outerB)};
    std::vector<DMGroup*> sorted;
    for (int i = 0; i < wire->NumGroups(); ++i) sorted.push_back(wire->GetGroup(i, true));
    EXPECT_EQ(sorted, expected);
}

TEST_F(SmallFaults, DeletingAWireDirectlyGivesTheBoxItCutOffAnEntry) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 20);
    ReferenceTarget* b = s.Add(kConvert, 40, 160);
    Wire(a, b, 0);
    DataMap* map = s.Open();
    ASSERT_EQ(map->NumItemGraphs(), 1);
    DMWire* wire = s.Box(b)->GetInputHook(0)->GetLinkedItem(0);
    ASSERT_NE(wire, nullptr);
    theHold.Begin();
    wire->Delete(true);
    theHold.Accept("Cut");
    EXPECT_EQ(Item(b)->GetInputNode(0), nullptr);
    EXPECT_NE(BoxOf(map, a), nullptr) << "the source is still reached";
    EXPECT_NE(BoxOf(map, b), nullptr);
    EXPECT_EQ(map->NumItemGraphs(), 2);
    // The window deletes every item it reaches: nothing is left over (the
    // leak checker sees the rest).
}

TEST_F(SmallFaults, ARubberBandSpansFromWhereTheButtonWasPressed) {
    struct Row {
        const char* what;
        int key;  // held while dragging; 0 for none
        int mode;
    };
    const Row rows[] = {{"plain", 0, kBoxSelectionMode},
                        {"Shift", VK_SHIFT, kBoxSelectionMode},
                        {"Alt", VK_MENU, kBoxDeselectionMode}};
    for (const Row& row : rows) {
        Scene s;
        s.Add(kValue, 300, 200);
        DataMap* map = s.Open();
        const POINT press{20, 30};
        if (row.key) KeyDown(map, row.key);
        Press(map, press);
        MoveTo(map, POINT{26, 35}, MK_LBUTTON);
        MoveTo(map, POINT{60, 70}, MK_LBUTTON);
        MoveTo(map, POINT{140, 110}, MK_LBUTTON);
        ASSERT_EQ(ModeId(map), row.mode) << row.what;
        auto* band = dynamic_cast<BandMode*>(map->GetMouseMode());
        ASSERT_NE(band, nullptr) << row.what;
        const RECT r = band->GetBand();
        EXPECT_EQ(r.left, press.x) << row.what;
        EXPECT_EQ(r.top, press.y) << row.what;
        EXPECT_EQ(r.right, 140) << row.what;
        EXPECT_EQ(r.bottom, 110) << row.what;
        Release(map, POINT{140, 110});
        if (row.key) KeyUp(map, row.key);
    }
}

TEST_F(SmallFaults, ADragOverABoxInAClosedGroupIsRefusedAsOverABlock) {
    struct Row {
        const char* what;
        bool block;
        bool closed;
        bool drags;
    };
    const Row rows[] = {{"box, open group", false, false, true},
                        {"box, closed group", false, true, false},
                        {"block, open group", true, false, true},
                        {"block, closed group", true, true, false}};
    for (const Row& row : rows) {
        Fixture f = BlockFixture();
        ReferenceTarget* shown = row.block ? f.subs[1] : f.subs[0];
        AddGroup(f.op.get(), row.block ? std::vector<ReferenceTarget*>{f.subs[1], f.subs[2]}
                                       : std::vector<ReferenceTarget*>{f.subs[0]},
                 !row.closed);
        MapWindow w(f.op.get());
        DMOperator* item = BoxOf(w.map(), shown);
        ASSERT_NE(item, nullptr) << row.what;
        ASSERT_EQ(item->IsKindOf(RUNTIME_CLASS(DMBlock)), row.block) << row.what;
        ASSERT_EQ(item->IsInClosedGroup(), row.closed) << row.what;
        // The pressed item's code (9, a move about to start) with the left
        // button held over its middle.
        HitRecord hit{kPreMoveMode, -1};
        EXPECT_TRUE(item->OnMouseMove(MK_LBUTTON, CentreOf(w.map(), item), hit)) << row.what;
        EXPECT_EQ(hit.code == kMoveMode, row.drags) << row.what << ": code " << hit.code;
    }
}

}  // namespace
}  // namespace dataview_test
