// Walks over item graphs: visiting order, results and stop masks of the
// breadth-first and chain walks and of Apply's two orders, the cycle test,
// and destruction.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMItemGraph.h"
#include "host/base/Assert.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

// Records the indexes it visits; answers 1 on the item with index `hit`,
// else 2.
class Recording : public GraphCallback {
public:
    Recording(int order, int kind, BYTE stop, int hit = -1)
        : GraphCallback(RUNTIME_CLASS(DMItem), order, kind, stop), m_hit(hit) {}
    BYTE Visit(DMItem* item) override {
        visited.push_back(item->GetIndex());
        return item->GetIndex() == m_hit ? 1 : 2;
    }
    std::vector<int> visited;

private:
    int m_hit;
};

RECT GraphAt(int x, int y) { return RECT{x, y, x + 10, y + 10}; }

// Shapes, each rooted at item 0 and entered into the map's table. Indexes are
// the creation order.
struct Shape {
    DMItemGraph* graph;
    std::vector<DMItem*> items;
};

// box 0 - hook 1 - wire 2 - hook 3 - box 4
Shape Chain(DataMap& map) {
    auto* a = new TestBox(&map, GraphAt(0, 0));
    auto* h1 = new TestHook(&map, GraphAt(0, 10));
    auto* w = new TestWire(&map, GraphAt(0, 20));
    auto* h2 = new TestHook(&map, GraphAt(0, 30));
    auto* b = new TestBox(&map, GraphAt(0, 40));
    Link(a, h1);
    Link(h1, w);
    Link(w, h2);
    Link(h2, b);
    return Shape{map.AppendItemGraph(a), {a, h1, w, h2, b}};
}

// centre 0 with hooks 1..3; each hook i leads over wire 3+i and hook 6+i to
// box 9+i.
Shape Star(DataMap& map) {
    auto* c = new TestBox(&map, GraphAt(0, 0));
    std::vector<DMItem*> items{c};
    std::vector<TestHook*> hooks;
    for (int i = 0; i < 3; ++i) hooks.push_back(new TestHook(&map, GraphAt(i * 20, 10)));
    std::vector<TestWire*> wires;
    for (int i = 0; i < 3; ++i) wires.push_back(new TestWire(&map, GraphAt(i * 20, 20)));
    std::vector<TestHook*> far;
    for (int i = 0; i < 3; ++i) far.push_back(new TestHook(&map, GraphAt(i * 20, 30)));
    std::vector<TestBox*> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back(new TestBox(&map, GraphAt(i * 20, 40)));
    for (int i = 0; i < 3; ++i) {
        Link(c, hooks[size_t(i)]);
        Link(hooks[size_t(i)], wires[size_t(i)]);
        Link(wires[size_t(i)], far[size_t(i)]);
        Link(far[size_t(i)], boxes[size_t(i)]);
    }
    for (auto* h : hooks) items.push_back(h);
    for (auto* w : wires) items.push_back(w);
    for (auto* h : far) items.push_back(h);
    for (auto* b : boxes) items.push_back(b);
    return Shape{map.AppendItemGraph(c), items};
}

// box 0 - output hook 1 with wires 2 and 3 to input hooks 4 and 5 of box 6.
Shape TwoWires(DataMap& map) {
    auto* a = new TestBox(&map, GraphAt(0, 0));
    auto* out = new TestHook(&map, GraphAt(0, 10));
    auto* w1 = new TestWire(&map, GraphAt(0, 20));
    auto* w2 = new TestWire(&map, GraphAt(20, 20));
    auto* in1 = new TestHook(&map, GraphAt(0, 30));
    auto* in2 = new TestHook(&map, GraphAt(20, 30));
    auto* b = new TestBox(&map, GraphAt(0, 40));
    Link(a, out);
    Link(out, w1);
    Link(out, w2);
    Link(w1, in1);
    Link(w2, in2);
    Link(b, in1);
    Link(b, in2);
    return Shape{map.AppendItemGraph(a), {a, out, w1, w2, in1, in2, b}};
}

using DataMapWalks = DataViewTest;

TEST_F(DataMapWalks, BreadthFirstAndChainWalksVisitEachShapeInItsOrder) {
    struct Row {
        const char* name;
        Shape (*make)(DataMap&);
        std::vector<int> breadth;
        std::vector<int> chain;
    };
    const Row rows[] = {
        {"chain", Chain, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        // The chain walk follows the first open link and pops the latest
        // pending one: hooks 2 and 3 wait, 3 comes back first.
        {"star", Star, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 4, 7, 10, 3, 6, 9, 12, 2, 5, 8, 11}},
        // Wire 3 waits on the stack while the walk reaches it the other way
        // round; popped, it is visited a second time.
        {"two wires", TwoWires, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 4, 6, 5, 3, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataMap map(nullptr);
        Shape s = row.make(map);
        Recording breadth(0, 0, 0);
        EXPECT_EQ(s.graph->Apply(breadth), 2);
        EXPECT_EQ(breadth.visited, row.breadth);
        Recording chain(0, 1, 0);
        EXPECT_EQ(s.graph->Apply(chain), 0) << "a chain walk that runs to its end answers 0";
        EXPECT_EQ(chain.visited, row.chain);
        // Order 1 visits the breadth-first order backwards: the root last.
        Recording backwards(1, 0, 0);
        EXPECT_EQ(s.graph->Apply(backwards), 2);
        EXPECT_EQ(backwards.visited, std::vector<int>(row.breadth.rbegin(), row.breadth.rend()));
    }
    EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(DataMapWalks, OneItemIsVisitedOnceAndTheChainWalkStillAnswersZero) {
    DataMap map(nullptr);
    DMItemGraph* g = map.AppendItemGraph(new TestBox(&map, GraphAt(0, 0)));
    Recording breadth(0, 0, 0, 0);
    EXPECT_EQ(g->Apply(breadth), 1);
    EXPECT_EQ(breadth.visited, std::vector<int>{0});
    Recording chain(0, 1, 0, 0);
    EXPECT_EQ(g->Apply(chain), 0);
    EXPECT_EQ(chain.visited, std::vector<int>{0});
}

TEST_F(DataMapWalks, StopMaskEndsEveryWalkAndOtherOrdersOrKindsWalkNothing) {
    struct Row {
        int order, kind, hit;
        BYTE answer;
        std::vector<int> visited;
    };
    const Row rows[] = {
        {0, 0, 0, 1, {0}},                 // stop at the start item
        {0, 0, 2, 1, {0, 1, 2}},           // stop inside the walk
        {0, 1, 0, 1, {0}},                 // the chain walk too
        {0, 1, 3, 1, {0, 1, 2, 3}},
        {1, 0, 3, 1, {4, 3}},              // order 1 stops before the rest it collected
        {1, 0, 0, 1, {4, 3, 2, 1, 0}},
        {2, 0, 0, 0, {}},                  // any other order
        {0, 2, 0, 0, {}},                  // any other kind
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "order " << row.order << " kind " << row.kind << " hit " << row.hit);
        DataMap map(nullptr);
        Shape s = Chain(map);
        Recording r(row.order, row.kind, 1, row.hit);
        EXPECT_EQ(s.graph->Apply(r), row.answer);
        EXPECT_EQ(r.visited, row.visited);
    }
}

TEST_F(DataMapWalks, GraphsBeyondFourThousandItemsAreWalkedWhole) {
    DataMap map(nullptr);
    auto* centre = new TestBox(&map, GraphAt(0, 0));
    constexpr int kLeaves = 5000;
    for (int i = 0; i < kLeaves; ++i) Link(centre, new TestHook(&map, GraphAt(i, 10)));
    DMItemGraph* g = map.AppendItemGraph(centre);
    for (int kind : {0, 1}) {
        Recording r(0, kind, 0, kLeaves);
        g->Apply(r);
        ASSERT_EQ(int(r.visited.size()), kLeaves + 1);
        EXPECT_EQ(r.visited.back(), kind == 0 ? kLeaves : 2) << "breadth first ends on the last leaf; the chain "
                                                                 "walk takes the first leaf, then pops from the end";
    }
    EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(DataMapWalks, TwoWiresBetweenTwoBoxesFormACycleAndOneWireDoesNot) {
    DataMap map(nullptr);
    Shape two = TwoWires(map);
    EXPECT_TRUE(two.graph->IsOnCycle(two.items[2]));
    EXPECT_TRUE(two.graph->IsOnCycle(two.items[3]));
    EXPECT_FALSE(two.graph->IsOnCycle(two.items[0])) << "the upper box hangs on the cycle by one link";
    Shape one = Chain(map);
    EXPECT_FALSE(one.graph->IsOnCycle(one.items[2]));
    EXPECT_FALSE(one.graph->HasCycleThroughLink(one.items[2], 0));
}

TEST_F(DataMapWalks, AnItemIndexOutsideTheVisitedSetIsReportedAndCountsAsMarked) {
    DataMap map(nullptr);
    auto* a = new TestBox(&map, GraphAt(0, 0));
    auto* b = new TestBox(&map, GraphAt(0, 10));
    Link(a, b);
    DMItemGraph* g = map.AppendItemGraph(a);
    // b was made for another window whose counter is far higher.
    DataMap other(nullptr);
    for (int i = 0; i < 100; ++i) other.TakeItemIndex();
    auto* stranger = new TestBox(&other, GraphAt(0, 20));
    Link(b, stranger);
    Recording r(0, 0, 0);
    g->Apply(r);
    EXPECT_EQ(r.visited, (std::vector<int>{0, 1})) << "the stranger counts as visited already";
    EXPECT_GE(AssertionCount(), 1);
    EXPECT_EQ(LastAssertion().file, "DataMap");
    static_cast<TestBox*>(b)->links.pop_back();
    delete stranger;
}

TEST_F(DataMapWalks, DestroyDeletesWhatTheRootReaches) {
    DataMap map(nullptr);
    DMItemGraph none(nullptr);
    none.Destroy();
    EXPECT_EQ(LiveTestItems(), 0);

    Shape chain = Chain(map);
    EXPECT_EQ(LiveTestItems(), 5);
    chain.graph->Destroy();
    EXPECT_EQ(LiveTestItems(), 0);
    EXPECT_EQ(chain.graph->m_root, nullptr) << "the record stays, with no root";

    auto* group = new TestGroup(&map, GraphAt(0, 0));
    DMItemGraph groupGraph(group);
    groupGraph.Destroy();
    EXPECT_EQ(LiveTestItems(), 0);

    // A component rooted at a hook or a wire goes whole as well.
    for (int root : {1, 2}) {
        Shape s = Chain(map);
        s.graph->m_root = s.items[size_t(root)];
        s.graph->Destroy();
        EXPECT_EQ(LiveTestItems(), 0) << "root " << root;
    }
}

}  // namespace
}  // namespace dataview_test
