// A new box in the graph window: its sub-operator joins the operator, the box
// gets the last entry of the table and the wires under it go round it; a new
// Output New takes the selected item's output type while the window neither
// rebuilds nor paints; the entry-only form registers nothing.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/routing/RoutingTestSupport.h"

namespace dataview_test {
namespace {

using namespace RADudeda::wire_routing;

// Membership is judged by pointer identity, so an equal but separate sub-operator does not count.
bool Holds(PFDataOperator* op, ReferenceTarget* sub) {
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (op->GetSubOperator(i) == sub) return true;
    return false;
}

// Finds the source's box by walking the graphs, then takes the wire on its output hook. A missing
// box, a missing hook, or a count of links other than one gives null, so callers must check the
// result before use.
DMWire* WireFrom(DataMap* map, ReferenceTarget* source) {
    OperatorByNodeSearchCallback find(source);
    map->ApplyCallback(&find);
    if (!find.m_found || !find.m_found->GetOutputHook() || find.m_found->GetOutputHook()->NumLinkedItems() != 1)
        return nullptr;
    return find.m_found->GetOutputHook()->GetLinkedItem(0);
}

// Records the window's suppression flags whenever the watched object changes.
class FlagWatcher : public ReferenceMaker {
public:
    // The reference is made with the hold suspended, so watching adds nothing to the undo history.
    FlagWatcher(ReferenceTarget* target, DataMap* map) : map(map) {
        HoldSuspendGuard guard;
        ReplaceReference(0, target, FALSE);
    }
    // The reference is dropped here because the overrides below no longer apply once the base
    // destructor runs.
    ~FlagWatcher() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) target = t;
    }
    // Counts every message, whatever its kind. Both flags must be set for it to count as
    // suppressed; one alone counts as open.
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
        (map->IsRebuildSuppressed() && map->IsPaintSuppressed() ? suppressed : open) += 1;
        return REF_SUCCEED;
    }
    ReferenceTarget* target = nullptr;
    // A plain pointer, not a reference: the map must outlive the watcher.
    DataMap* map;
    int suppressed = 0;
    int open = 0;
};

using AddSubop = DataViewTest;

TEST_F(AddSubop, TheBoxJoinsTheOperatorAndTheWiresUnderItGoRound) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* value = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard, 400, 300);
    Wire(value, out, 0);
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMWire* wire = WireFrom(map, value);
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(wire->Points().size(), 4u) << "a Z";
    // Points 1 and 2 bound the middle run of the Z, so this is the height at which the new box
    // must sit to be in the way.
    const int middle = wire->Points()[1].y;
    const int entries = map->NumItemGraphs();
    const int subs = op->NumSubOperators();

    // A new box straddling the Z's middle.
    auto* box = new DMSubop(kValue, map);
    ASSERT_TRUE(box->HasState());
    {
        HoldSuspendGuard guard;
        box->SetLocation(POINT{150, middle - 12}, false);
    }
    RECT r = box->GetRect();
    // Proves the box really blocks the wire before the add; otherwise the closing loop could pass
    // without any rerouting.
    ASSERT_NE(ClassifySegment(r, wire->Points()[1], wire->Points()[2]), kSegmentOutside);
    map->AddSubop(box, false);

    EXPECT_EQ(op->NumSubOperators(), subs + 1);
    EXPECT_TRUE(Holds(op.get(), box->GetSubOperator(0)));
    // The new entry's index is the old count: with 1 entry before, the count becomes 2 and the box
    // is at index 1. The count is asserted first because the next line indexes by it.
    ASSERT_EQ(map->NumItemGraphs(), entries + 1);
    EXPECT_EQ(map->GetItemGraph(entries)->m_root, box);
    const std::vector<POINT>& p = wire->Points();
    // Written as i + 1 < size so that an empty list does not wrap the unsigned count; four points
    // give three segments.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        EXPECT_EQ(ClassifySegment(r, p[i], p[i + 1]), kSegmentOutside) << "segment " << i << " meets the new box";
}

TEST_F(AddSubop, ANewOutputNewTakesTheSelectedTypeWhileTheWindowWaits) {
    for (bool adopt : {false, true}) {
        SCOPED_TRACE(adopt ? "adopting" : "not adopting");
        OperatorPtr op = MakeDataOperator();
        ReferenceTarget* value = AddSub(op.get(), kValue, 0, 0);
        {
            // The type and the selection are set before the window opens and leave no undo step.
            HoldSuspendGuard guard;
            value->GetParamBlock(0)->SetValue(0, 0, 3);  // Time
            op->SetSubOperatorSelected(value, true);
        }
        MapWindow window(op.get());
        DataMap* map = window.map();
        auto* box = new DMSubop(kOutputNew, map);
        ASSERT_TRUE(box->HasState());
        IPDViewItem* state = box->GetViewItem(0);
        CVNRawDataType selected = Item(value)->GetOutputType();
        // Without this difference, the adopting run would pass even if no type were taken over.
        ASSERT_NE(state->GetInputType(0), selected) << "the new box starts with another type";
        // Attached just before the add, so changes from making the box are not counted. Declared
        // after the window, it is also destroyed before it.
        FlagWatcher watcher(box->GetSubOperator(0), map);
        map->AddSubop(box, adopt);
        // One check serves both runs: the types must match when adopting and must still differ
        // when not.
        EXPECT_EQ(state->GetInputType(0) == selected, adopt);
        if (adopt) {
            EXPECT_GT(watcher.suppressed, 0) << "the type changed while rebuild and paint were held";
        }
        // Checked in both runs, since a flag left set would keep the window from rebuilding or
        // painting later.
        EXPECT_FALSE(map->IsRebuildSuppressed());
        EXPECT_FALSE(map->IsPaintSuppressed());
    }
}

// Cutting the wire under a block leaves the block's side reached by no
// entry, as a wiring edit that splits a component does; the entry-only form
// gives the block its entry without registering anything.
TEST_F(AddSubop, TheEntryOnlyFormGivesABlockAnEntryAndAddsNoSubOperator) {
    Fixture f = BlockFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    OperatorByNodeSearchCallback find(f.subs[1]);
    map->ApplyCallback(&find);
    ASSERT_NE(find.m_found, nullptr);
    auto* block = dynamic_cast<DMBlock*>(find.m_found);
    ASSERT_NE(block, nullptr) << "the middle and bottom converts form a block";
    DMHook* out = block->GetOutputHook();
    ASSERT_NE(out, nullptr);
    // With exactly one link, deleting item 0 cuts everything below the block's output.
    ASSERT_EQ(out->NumLinkedItems(), 1);
    out->GetLinkedItem(0)->Delete(false);
    // The same search runs before and after the add: 0 means no entry leads to the block, 1 means
    // one does.
    GraphByItemSearchCallback reached(block, block->GetRuntimeClass(), 1);
    ASSERT_EQ(map->ApplyCallback(&reached), 0) << "no entry reaches the block any more";

    const int entries = map->NumItemGraphs();
    const int subs = f.op->NumSubOperators();
    map->AddOperatorEntry(block);
    EXPECT_EQ(f.op->NumSubOperators(), subs);
    ASSERT_EQ(map->NumItemGraphs(), entries + 1);
    EXPECT_EQ(map->GetItemGraph(entries)->m_root, block);
    EXPECT_EQ(map->ApplyCallback(&reached), 1);
}

}  // namespace
}  // namespace dataview_test
