// Walks over Data View item graphs against the practical limit: the
// breadth-first Traverse of a 20,000-item graph (a chain of boxes, each with
// two hooks and a wire to the next) beside a hand-written breadth-first loop
// over a vector adjacency of the same shape. A counting allocator reports the
// allocations of one walk of a 1,000-item graph once the walk buffers are
// warm (the counter "allocs_per_walk"). Compare the times from one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMItemGraph.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace RADudeda;

// An item with plain links and nothing else.
class Node : public DMItem {
public:
    explicit Node(DataMap* map) : DMItem(map) {}
    std::vector<DMItem*> links;
    bool IsMovable() override { return false; }
    void MoveBy(POINT) override {}
    void SetLocation(POINT, bool) override {}
    POINT GetLocation() override { return POINT{0, 0}; }
    RECT GetRect() override { return RECT{0, 0, 0, 0}; }
    bool IntersectsRect(const RECT&) override { return false; }
    bool IsSelectable() override { return false; }
    bool IsSelected() override { return false; }
    void Select(bool, bool) override {}
    void Deselect(bool) override {}
    bool CanFlip() override { return false; }
    bool IsFlipped() override { return false; }
    bool CanBeGrouped() override { return false; }
    int NumGroups() override { return 0; }
    DMGroup* GetGroup(int, bool) override { return nullptr; }
    int NumLinks() override { return int(links.size()); }
    DMItem* GetLink(int i) override { return i >= 0 && i < NumLinks() ? links[size_t(i)] : nullptr; }
    CStr GetLabel() override { return CStr(); }
    void Draw(CDC*) override {}
    void DrawAt(CDC*, POINT) override {}
    void DrawSketch(CDC*, float, POINT) override {}
    bool OnMouseMove(UINT, POINT, HitRecord&) override { return false; }
    bool OnLButtonUp(UINT, POINT, HitRecord&) override { return false; }
    bool OnLButtonDown(UINT, POINT, HitRecord&) override { return false; }
    bool OnRButtonUp(UINT, POINT, HitRecord&) override { return false; }
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }
    void UpdateLayout() override {}
};

class Count : public GraphCallback {
public:
    Count() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
    BYTE Visit(DMItem*) override {
        ++visits;
        return 0;
    }
    long visits = 0;
};

// box - out hook - wire - in hook - box - ... : n items. adjacency mirrors it.
struct Graph {
    DataMap map{nullptr};
    std::vector<Node*> nodes;
    std::vector<std::vector<int>> adjacency;
    explicit Graph(int n) {
        for (int i = 0; i < n; ++i) nodes.push_back(new Node(&map));
        adjacency.resize(size_t(n));
        for (int i = 0; i + 1 < n; ++i) {
            nodes[size_t(i)]->links.push_back(nodes[size_t(i + 1)]);
            nodes[size_t(i + 1)]->links.push_back(nodes[size_t(i)]);
            adjacency[size_t(i)].push_back(i + 1);
            adjacency[size_t(i + 1)].push_back(i);
        }
        map.AppendItemGraph(nodes[0]);
    }
};

void BM_Traverse20000(benchmark::State& state) {
    Graph g(20000);
    Count count;
    for (auto _ : state) {
        count.visits = 0;
        g.map.GetItemGraph(0)->Traverse(count, g.nodes[0]);
        benchmark::DoNotOptimize(count.visits);
    }
}
BENCHMARK(BM_Traverse20000);

void BM_HandBreadthFirst20000(benchmark::State& state) {
    Graph g(20000);
    std::vector<char> seen;
    std::vector<int> queue;
    for (auto _ : state) {
        long visits = 0;
        seen.assign(g.adjacency.size(), 0);
        queue.clear();
        queue.push_back(0);
        seen[0] = 1;
        for (size_t head = 0; head < queue.size(); ++head) {
            ++visits;
            for (int next : g.adjacency[size_t(queue[head])])
                if (!seen[size_t(next)]) {
                    seen[size_t(next)] = 1;
                    queue.push_back(next);
                }
        }
        benchmark::DoNotOptimize(visits);
    }
}
BENCHMARK(BM_HandBreadthFirst20000);

void BM_AllocationsPerWalk1000(benchmark::State& state) {
    Graph g(1000);
    Count count;
    g.map.GetItemGraph(0)->Traverse(count, g.nodes[0]);  // warms the walk buffers
    long before = g_allocations.load();
    long walks = 0;
    for (auto _ : state) {
        g.map.GetItemGraph(0)->Traverse(count, g.nodes[0]);
        ++walks;
    }
    state.counters["allocs_per_walk"] = double(g_allocations.load() - before) / double(walks ? walks : 1);
}
BENCHMARK(BM_AllocationsPerWalk1000);

}  // namespace
