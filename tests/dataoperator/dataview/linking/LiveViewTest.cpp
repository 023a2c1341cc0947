// The live graph window against the same operator's window opened afresh
// (and against the live window rebuilt): after a box brought to the front, a
// wire made or a wire cut, both stack the same entries in the same order with
// the same roots, and every wire jumps where the other one's does. Which wire
// of two crossing wires jumps depends on the walk order, so a change of the
// table's order moves the jump to a wire the change never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "dataoperator/dataview/items/DMWire.h"
#include "tests/dataoperator/dataview/linking/LinkingSupport.h"

namespace dataview_test {
namespace {

using LiveAgainstReopened = DataViewTest;

// Every wire of the window in walk order.
class AllWires : public GraphCallback {
public:
    AllWires() : GraphCallback(RUNTIME_CLASS(DMWire)) {}
    BYTE Visit(DMItem* item) override {
        if (Accept(item)) wires.push_back(static_cast<DMWire*>(item));
        return 0;
    }
    std::vector<DMWire*> wires;
};

std::string Name(ICVNDataOperator* op, DMOperator* box) {
    ReferenceTarget* sub = box ? box->GetSubOperator(0) : nullptr;
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (op->GetSubOperator(i) == sub) return "s" + std::to_string(i);
    return "?";
}

// The entries back to front by their roots, then each wire (source box to
// target box) with its path and crossings, in walk order.
std::string Describe(ICVNDataOperator* op, DataMap* map) {
    std::ostringstream s;
    s << "entries:";
    for (int i = 0; i < map->NumItemGraphs(); ++i) {
        DMItem* root = map->GetItemGraph(i)->m_root;
        s << " " << (root && root->IsKindOf(RUNTIME_CLASS(DMOperator)) ? Name(op, static_cast<DMOperator*>(root)) : "group");
    }
    AllWires all;
    map->ApplyCallback(&all);
    for (DMWire* w : all.wires) {
        s << "\n" << Name(op, w->GetSourceHook()->GetOperator()) << "->" << Name(op, w->GetTargetHook()->GetOperator());
        for (POINT p : w->Points()) s << " " << p.x << "," << p.y;
        s << " jumps";
        for (POINT c : w->GetCrossings()) s << " (" << c.x << "," << c.y << ")";
    }
    return s.str();
}

// V1 at (0, 0) feeds O1 at (400, 200) and V2 at (300, 0) feeds O2 at (0, 300):
// the two wires cross once.
struct Crossing {
    Scene s;
    ReferenceTarget* v1 = s.Add(kValue, 0, 0);
    ReferenceTarget* o1 = s.Add(kOutputStandard, 400, 200);
    ReferenceTarget* v2 = s.Add(kValue, 300, 0);
    ReferenceTarget* o2 = s.Add(kOutputStandard, 0, 300);
    int Jumps() {
        AllWires all;
        s.map()->ApplyCallback(&all);
        size_t n = 0;
        for (DMWire* w : all.wires) n += w->GetCrossings().size();
        return int(n);
    }
};

TEST_F(LiveAgainstReopened, StackingRootsAndJumpsFollowEveryEditOfTheTable) {
    struct Case {
        const char* name;
        bool wireSecond;  // V2 wired to O2 before the window opens
        std::function<void(Crossing&)> edit;
        int jumps;  // after the edit
    };
    const Case cases[] = {
        {"the back entry's box pressed", true,
         [](Crossing& c) {
             DataMap* map = c.s.map();
             DMOperator* box = c.s.Box(c.v1);
             ASSERT_NE(map->GetItemGraph(map->NumItemGraphs() - 1), EntryHolding(map, box)) << "starts behind";
             map->BringToFront(box);
             EXPECT_EQ(map->GetItemGraph(map->NumItemGraphs() - 1)->m_root, box);
         },
         1},
        {"the front entry's inner box pressed", true,
         [](Crossing& c) { c.s.map()->BringToFront(c.s.Box(c.v2)); }, 1},
        {"a wire made across another", false,
         [](Crossing& c) {
             DataMap* map = c.s.map();
             SetLink(map, c.s.Box(c.v2)->GetOutputHook(), c.s.Box(c.o2)->GetInputHook(0));
             ASSERT_NE(map->CreateLinkOrConverter(true), nullptr);
         },
         1},
        {"the first wire cut", true,
         [](Crossing& c) {
             DataMap* map = c.s.map();
             DMWire* wire = c.s.WireFrom(c.v1);
             GetDataViewState().link.cutWire = wire;
             GetDataViewState().link.cutEntry = EntryHolding(map, wire);
             ASSERT_TRUE(map->CutWire());
         },
         0},
        {"the second wire cut", true,
         [](Crossing& c) {
             DataMap* map = c.s.map();
             DMWire* wire = c.s.WireFrom(c.v2);
             GetDataViewState().link.cutWire = wire;
             GetDataViewState().link.cutEntry = EntryHolding(map, wire);
             ASSERT_TRUE(map->CutWire());
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crossing x;
        Wire(x.v1, x.o1, 0);
        if (c.wireSecond) Wire(x.v2, x.o2, 0);
        x.s.Open();
        c.edit(x);
        EXPECT_EQ(x.Jumps(), c.jumps);
        const std::string live = Describe(x.s.op.get(), x.s.map());
        {
            MapWindow reopened(x.s.op.get());
            EXPECT_EQ(Describe(x.s.op.get(), reopened.map()), live) << "the same operator's window opened again";
        }
        x.s.map()->Rebuild();
        EXPECT_EQ(Describe(x.s.op.get(), x.s.map()), live) << "the live window rebuilt";
    }
}

}  // namespace
}  // namespace dataview_test
