// What the window keeps between walks, seen through real items: the kept
// visit order of an entry against a plain breadth-first walk, the obstacles
// one wire-update visitor gathers (gathered again when a box moved between
// two applications), routing around real boxes whose hooks are hidden, and
// the outputs the output-order list leaves out.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "core/CVNRawDataType.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using KeptState = DataViewTest;

class VisitLog : public GraphCallback {
public:
    VisitLog() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
    BYTE Visit(DMItem* item) override {
        seen.push_back(item);
        return 0;
    }
    std::vector<DMItem*> seen;
};

// Breadth-first from the root over each item's links, in link order, each
// item once.
std::vector<DMItem*> PlainBreadthFirst(DMItem* root) {
    std::vector<DMItem*> order;
    std::set<DMItem*> met{root};
    std::deque<DMItem*> queue{root};
    while (!queue.empty()) {
        DMItem* item = queue.front();
        queue.pop_front();
        order.push_back(item);
        for (int i = 0; i < item->NumLinks(); ++i) {
            DMItem* next = item->GetLink(i);
            if (next && met.insert(next).second) queue.push_back(next);
        }
    }
    return order;
}

void ExpectKeptOrdersArePlainWalks(DataMap* map, const std::string& when) {
    for (int i = 0; i < map->NumItemGraphs(); ++i) {
        DMItemGraph* g = map->GetItemGraph(i);
        const std::vector<DMItem*> expected = PlainBreadthFirst(g->m_root);
        for (int pass = 0; pass < 2; ++pass) {
            VisitLog log;
            g->Apply(log);
            std::set<DMItem*> a(log.seen.begin(), log.seen.end()), b(expected.begin(), expected.end());
            EXPECT_EQ(a, b) << when << ", entry " << i << ", walk " << pass;
            EXPECT_EQ(log.seen.size(), expected.size()) << when << ", entry " << i << ", walk " << pass;
        }
        EXPECT_TRUE(g->HasKeptVisitOrder()) << when << ", entry " << i;
    }
}

TEST_F(KeptState, TheKeptVisitOrderOfRealEntriesCoversWhatAPlainWalkReaches) {
    Fixture f = DiamondFixture();
    MapWindow w(f.op.get());
    DataMap* map = w.map();
    ExpectKeptOrdersArePlainWalks(map, "built");
    map->BringToFront(BoxOf(map, f.subs[1]));
    ExpectKeptOrdersArePlainWalks(map, "brought to front");
    DMWire* wire = BoxOf(map, f.subs[3])->GetInputHook(0)->GetLinkedItem(0);
    ASSERT_NE(wire, nullptr);
    theHold.Begin();
    wire->Delete(true);
    theHold.Accept("Cut");
    ExpectKeptOrdersArePlainWalks(map, "a wire deleted");
    for (ReferenceTarget* sub : f.subs) EXPECT_NE(BoxOf(map, sub), nullptr) << "every box is still reached";
}

// A wire from a Value down to a Convert, and a Convert (its filter and
// input hooks hidden) standing beside their straight path.
struct Detour {
    Scene s;
    ReferenceTarget* source = s.Add(kValue, 40, 20);
    ReferenceTarget* target = s.Add(kConvert, 40, 260);
    ReferenceTarget* obstacle = s.Add(kConvert, 260, 140);
    DataMap* map = nullptr;
    Detour() {
        Wire(source, target, 0);
        map = s.Open();
    }
    DMWire* TheWire() { return s.Box(target)->GetInputHook(0)->GetLinkedItem(0); }
};

TEST_F(KeptState, AWireIsRoutedAroundARealBoxWithHiddenHooks) {
    Detour d;
    DMOperator* obstacle = d.s.Box(d.obstacle);
    int shown = 0;
    for (int i = 0; i < obstacle->NumLinks(); ++i)
        if (auto* hook = dynamic_cast<DMHook*>(obstacle->GetLink(i)); hook && hook->IsShown()) ++shown;
    ASSERT_LT(shown, obstacle->NumLinks()) << "the obstacle has hidden hooks";
    // The obstacle moves onto the wire's straight path; the window routes it
    // again.
    const RECT before = obstacle->GetRect();
    obstacle->SetLocation(POINT{obstacle->GetLocation().x - 220, obstacle->GetLocation().y}, false);
    const RECT moved = obstacle->GetRect();
    ASSERT_LT(moved.left, before.left);
    WireUpdateCallback all;
    d.map->ApplyCallback(&all);
    all.Update(d.map);
    DMWire* wire = d.TheWire();
    ASSERT_NE(wire, nullptr);
    EXPECT_FALSE(wire->IntersectsRect(moved)) << "the wire goes round the box";
}

TEST_F(KeptState, ABoxMovedBetweenTwoApplicationsOfOneVisitorIsAvoidedTheSecondTime) {
    Detour d;
    DMOperator* obstacle = d.s.Box(d.obstacle);
    DMWire* wire = d.TheWire();
    ASSERT_NE(wire, nullptr);
    WireUpdateCallback update;
    d.map->ApplyCallback(&update);
    ASSERT_FALSE(wire->IntersectsRect(obstacle->GetRect()));
    // Between the applications the box moves onto the path.
    obstacle->SetLocation(POINT{obstacle->GetLocation().x - 220, obstacle->GetLocation().y}, false);
    const RECT moved = obstacle->GetRect();
    d.map->ApplyCallback(&update);
    update.Update(d.map);
    EXPECT_FALSE(wire->IntersectsRect(moved)) << "the second routing sees where the box is now";
}

TEST_F(KeptState, AnOutputWhoseFirstInputTakesObjectHasNoOutputOrderRow) {
    Fixture f = ThreePhaseFixture();
    PFDataOperator* op = f.op.get();
    ReferenceTarget* fresh = AddSub(op, kOutputNew, 300, 120);
    ASSERT_NE(fresh, nullptr);
    auto setType = [&](CVNRawDataType type) {
        HoldSuspendGuard guard;
        fresh->GetParamBlock(0)->SetValue(0, 0, type.Type());
    };
    setType(CVNRawDataType::Real);
    op->SetPDViewDescriptionType(2);
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    auto listed = [&] {
        view->UpdateOutputOrder(true);
        const auto& rows = view->GetOutputOrderRows();
        return std::find(rows.begin(), rows.end(), fresh) != rows.end();
    };
    ASSERT_NE(Item(fresh)->GetInputType(0), CVNRawDataType::Object);
    EXPECT_TRUE(listed()) << "a Real Output New has its row";
    setType(CVNRawDataType::Object);
    ASSERT_EQ(Item(fresh)->GetInputType(0), CVNRawDataType::Object);
    EXPECT_FALSE(listed()) << "an Object one writes nothing and has none";
    const auto& rows = view->GetOutputOrderRows();
    for (ReferenceTarget* phase : {f.subs[1], f.subs[2], f.subs[3]})
        EXPECT_NE(std::find(rows.begin(), rows.end(), phase), rows.end()) << "the others keep theirs";
}

}  // namespace
}  // namespace dataview_test
