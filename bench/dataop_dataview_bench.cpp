// Walks over Data View item graphs against the practical limit: the
// breadth-first Traverse of a 20,000-item graph (a chain of boxes, each with
// two hooks and a wire to the next) beside a hand-written breadth-first loop
// over a vector adjacency of the same shape. A counting allocator reports the
// allocations of one walk of a 1,000-item graph once the walk buffers are
// warm (the counter "allocs_per_walk"). The translucent layer of the graph
// window's off-screen buffer is blended over 200 x 60 pixels of a 400 x 300
// window beside a hand loop doing the same arithmetic on plain ARGB arrays.
// Compare the times from one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <vector>

#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "host/ui/Window.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/WireRouting.h"
#include "dataoperator/dataview/items/WireVisitors.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Kept out of line, so that the compiler does not pair an inlined malloc
// with a delete expression elsewhere and warn about the mix.
[[gnu::noinline]] void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

// ---- blending the translucent layer ----

constexpr int kClientW = 400, kClientH = 300;
constexpr RECT kBlendRect{100, 120, 300, 180};

void BM_BlendTransparentLayer200x60(benchmark::State& state) {
    HWND parent = CreateWindowEx(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kClientW, kClientH, nullptr,
                                 nullptr, nullptr, nullptr);
    {
        CWnd wnd;
        wnd.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_CHILD | WS_VISIBLE, CRect(0, 0, kClientW, kClientH),
                     CWnd::FromHandle(parent), 1);
        ::InvalidateRect(wnd.m_hWnd, nullptr, FALSE);
        DMBufferedDC dc(&wnd, RECT{0, 0, kClientW + 1, kClientH + 1});
        RECT all{0, 0, kClientW, kClientH};
        dc.FillSolidRect(&all, RGB(197, 197, 197));
        CDC* layer = dc.BeginTransparentLayer();
        RECT half{0, 0, kClientW / 2, kClientH};
        layer->FillSolidRect(&half, RGB(40, 90, 200));
        for (auto _ : state) {
            dc.BlendTransparentLayer(kBlendRect);
            benchmark::ClobberMemory();
        }
        wnd.DestroyWindow();
    }
    DestroyWindow(parent);
}
BENCHMARK(BM_BlendTransparentLayer200x60);

void BM_HandBlend200x60(benchmark::State& state) {
    std::vector<uint32_t> buffer(size_t(kClientW) * kClientH, 0xFFC5C5C5u), layer(buffer.size(), 0xFFFFFFFFu);
    for (int y = 0; y < kClientH; ++y)
        for (int x = 0; x < kClientW / 2; ++x) layer[size_t(y) * kClientW + size_t(x)] = 0xFFC85A28u;
    const RECT r = kBlendRect;
    const int half = (r.right - r.left) / 2;
    const uint32_t key = 0x00FF00u;
    for (auto _ : state) {
        for (int j = r.top; j < r.bottom; ++j)
            for (int i = r.left; i < r.right; ++i) {
                const uint32_t c = layer[size_t(j) * kClientW + size_t(i)] & 0xFFFFFFu;
                if (c == key) continue;
                uint32_t& d = buffer[size_t(j) * kClientW + size_t(i)];
                const float x = float(std::abs(i - r.left - half)) / float(half);
                const float w = (1.0f - x) * 0.45f + x * 0.15f;
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8)
                    out |= uint32_t(int(float((d >> shift) & 0xFFu) * (1.0f - w) + float((c >> shift) & 0xFFu) * w))
                           << shift;
                d = out;
            }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandBlend200x60);

// ---- wire routing ----
// The full wire update of a map of 200 boxes (20 by 10, each with an output
// below and two inputs above) joined by 300 random wires: every wire
// re-routed around the boxes and every crossing searched, as a rebuild does
// (DataMap::RouteAllWires), beside a hand-written loop doing the same obstacle
// rectangles, routing probes and segment crossings over plain arrays. Boxes
// and hooks are plain-geometry items, so the comparison is the cost of the
// item walks and visitors, not of reading stored box state. Measured on the
// shared 8-core machine under load: 23.1 ms against 8.8 ms CPU (2.6 times).

class BenchBox : public DMSubop {
public:
    BenchBox(DataMap* map, RECT r) : DMSubop(map), rect(r) {}
    RECT rect;
    std::vector<DMItem*> hooks;
    POINT GetLocation() override { return POINT{rect.left, rect.top}; }
    RECT GetRect() override { return rect; }
    bool IsFlipped() override { return false; }
    int NumGroups() override { return 0; }
    DMGroup* GetGroup(int, bool) override { return nullptr; }
    int NumLinks() override { return int(hooks.size()); }
    DMItem* GetLink(int i) override { return i >= 0 && i < NumLinks() ? hooks[size_t(i)] : nullptr; }
    void UpdateLayout() override {}
};

template <class Base>
class BenchHook : public Base {
public:
    BenchHook(DataMap* map, DMOperator* op, POINT t) : Base(map, op), tip(t) {}
    POINT tip;
    POINT GetTipPoint() override { return tip; }
    POINT GetWirePoint(const POINT*, int, bool) override { return tip; }
    RECT GetRect() override { return RECT{tip.x - 2, tip.y - 2, tip.x + 3, tip.y + 3}; }
    bool IsShown() override { return true; }
};

struct WireMap {
    static constexpr int kBoxes = 200, kWires = 300;
    DataMap map{nullptr};
    // The same layout as plain arrays: per box its rectangle and its hooks'
    // tips (output, input 0, input 1); per wire its source box, target box
    // and input.
    std::vector<RECT> boxes;
    std::vector<std::array<POINT, 3>> tips;
    struct Link {
        int source, target, input;
    };
    std::vector<Link> links;

    WireMap() {
        std::vector<BenchBox*> items;
        std::vector<DMHook*> outputs, inputs;
        for (int i = 0; i < kBoxes; ++i) {
            int x = (i % 20) * 150, y = (i / 20) * 120;
            RECT r{x, y, x + 80, y + 25};
            boxes.push_back(r);
            tips.push_back({POINT{x + 40, y + 29}, POINT{x + 20, y - 4}, POINT{x + 60, y - 4}});
            auto* box = new BenchBox(&map, r);
            auto* out = new BenchHook<DMOutputHook>(&map, box, tips.back()[0]);
            auto* in0 = new BenchHook<DMInputHook>(&map, box, tips.back()[1]);
            auto* in1 = new BenchHook<DMInputHook>(&map, box, tips.back()[2]);
            box->hooks = {in0, in1, out};
            items.push_back(box);
            outputs.push_back(out);
            inputs.push_back(in0);
            inputs.push_back(in1);
        }
        std::mt19937 random(7);
        std::vector<int> freeInputs(size_t(2 * kBoxes));
        std::iota(freeInputs.begin(), freeInputs.end(), 0);
        std::shuffle(freeInputs.begin(), freeInputs.end(), random);
        std::vector<int> component(static_cast<size_t>(kBoxes), 0);
        std::iota(component.begin(), component.end(), 0);
        auto find = [&](int i) {
            while (component[size_t(i)] != i) i = component[size_t(i)] = component[size_t(component[size_t(i)])];
            return i;
        };
        for (int w = 0; w < kWires; ++w) {
            int input = freeInputs[size_t(w)];
            int target = input / 2;
            int source = std::uniform_int_distribution<int>(0, kBoxes - 1)(random);
            if (source == target) source = (source + 1) % kBoxes;
            links.push_back(Link{source, target, input % 2});
            new DMWire(&map, outputs[size_t(source)], inputs[size_t(input)]);
            component[size_t(find(source))] = find(target);
        }
        // One entry per connected set.
        for (int i = 0; i < kBoxes; ++i)
            if (find(i) == i) {
                for (int k = 0; k < kBoxes; ++k)
                    if (find(k) == i) {
                        map.AppendItemGraph(items[size_t(k)]);
                        break;
                    }
            }
    }
};

void BM_WireUpdate200Boxes300Wires(benchmark::State& state) {
    WireMap m;
    for (auto _ : state) {
        m.map.RouteAllWires();
        m.map.EmptyDirtyRect();
    }
}
BENCHMARK(BM_WireUpdate200Boxes300Wires)->Unit(benchmark::kMillisecond);

void BM_HandWireUpdate200Boxes300Wires(benchmark::State& state) {
    using namespace wire_routing;
    WireMap m;
    std::vector<RECT> obstacles;
    std::vector<int> owners;
    std::vector<RECT> own;
    std::vector<std::vector<POINT>> paths(m.links.size());
    std::vector<RECT> pathRects(m.links.size());
    std::vector<POINT> crossings;
    long found = 0;
    auto hookRect = [](POINT t) { return RECT{t.x - 2, t.y - 2, t.x + 3, t.y + 3}; };
    for (auto _ : state) {
        obstacles.clear();
        owners.clear();
        for (size_t b = 0; b < m.boxes.size(); ++b) {
            RECT hooks[3];
            for (int k = 0; k < 3; ++k) hooks[k] = hookRect(m.tips[b][size_t(k)]);
            obstacles.push_back(OperatorObstacle(m.boxes[b], hooks, 3));
            owners.push_back(int(b));
            for (int k = 0; k < 3; ++k) {
                obstacles.push_back(HookObstacle(hooks[k], m.boxes[b]));
                owners.push_back(int(b));
            }
        }
        for (size_t w = 0; w < m.links.size(); ++w) {
            const WireMap::Link& l = m.links[w];
            own.clear();
            for (size_t o = 0; o < obstacles.size(); ++o)
                if (owners[o] != l.source && owners[o] != l.target) own.push_back(obstacles[o]);
            WireEnds ends;
            ends.p0 = m.tips[size_t(l.source)][0];
            ends.p1 = m.tips[size_t(l.target)][size_t(1 + l.input)];
            ends.a = EndRect(m.boxes[size_t(l.source)], ends.p0);
            ends.b = EndRect(m.boxes[size_t(l.target)], ends.p1);
            RectProbe probe(own);
            paths[w] = Route(ends, probe);
            RECT r{paths[w][0].x, paths[w][0].y, paths[w][0].x, paths[w][0].y};
            for (POINT p : paths[w]) r = RECT{std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x),
                                              std::max(r.bottom, p.y)};
            pathRects[w] = Grow(r, 5, 5);
        }
        for (size_t w = 0; w < paths.size(); ++w) {
            crossings.clear();
            RECT near = Grow(pathRects[w], 2, 2);
            for (size_t v = w + 1; v < paths.size(); ++v) {
                if (m.links[v].source == m.links[w].source) continue;
                if (IsEmpty(Intersect(Grow(pathRects[v], 2, 2), near))) continue;
                AppendCrossings(paths[w].data(), int(paths[w].size()), paths[v].data(), int(paths[v].size()),
                                crossings);
            }
            found += long(crossings.size());
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HandWireUpdate200Boxes300Wires)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- mouse-move hit testing over boxes in nested groups ----
//
// 300 Value boxes of a real Data Operator in 10 columns; each column is a
// nest of three groups (outer, middle, inner), each group holding 10 of the
// column's boxes directly: 30 groups. One mouse move over empty space goes
// over every entry: with the groups answering their member queries from
// stored answers (GroupCacheEnabled) it passes by every entry whose kept hit
// bounds do not hold the point, after reading where the 30 frames stand;
// without them it asks every box and shown hook and the frames of each nest,
// searching the window for each nest's bottom box. The hand-written loop
// tests the same outline regions (each box's outline placed in map
// coordinates, then the frames of each nest, innermost first) in hit order,
// with no bounds. BM_MouseMoveRatios times the three in one run,
// interleaved, and reports the ratios as counters.
//
// Measured on the shared 4-core machine (load about 3, three runs): walk
// 1.28 to 1.30 us against a hand loop of 2.30 to 2.48 us (0.53 to 0.57
// times); without the stored answers 4.0 to 4.2 ms (over 3,000 times the
// walk); inside a nest's frames 1.50 to 1.60 against 2.16 to 2.39 us; the
// walk right after a change 19 to 20 us, the one that keeps the bounds again
// 35 to 36 us. Callgrind: 20,500 instructions per move (12,000 of them
// reading where the 30 frames stand) against 29,200 for the hand loop.

#include <chrono>
#include <filesystem>

#include "bench/BenchRunInfo.h"

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/ParamWire.h"
#include "host/scene/SceneClasses.h"
#include "host/ui/Gdi.h"

namespace {

using namespace RADudeda;

const Class_ID kValueID(0x43ca070a, 0x21083d00);
const Class_ID kGroupID(0x64995986, 0x661d41f2);

bool SubOperatorsLoaded() {
    static bool loaded = [] {
        RegisterParamClasses();
        RegisterSceneClasses();
        GetDllDir().LoadADll((DefaultPluginFolder() / "CorvaneSubops.so").c_str());
        return GetClassDirectory().FindClass(0x200, kValueID) != nullptr;
    }();
    return loaded;
}

ReferenceTarget* MakeObject(const Class_ID& id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}

struct GroupedScene {
    PFDataOperator* op = nullptr;
    DataMap* map = nullptr;
    GroupedScene() {
        HoldSuspendGuard guard;
        op = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(GetPFDataOperatorDesc()->Create(FALSE)));
        for (int column = 0; column < 10; ++column) {
            std::vector<ReferenceTarget*> boxes;
            for (int row = 0; row < 30; ++row) {
                ReferenceTarget* v = MakeObject(kValueID);
                static_cast<IPDViewItem*>(v->GetInterface(PDVIEWITEM_INTERFACE))
                    ->SetLocation(40 + 200 * column, 80 + 60 * row + 40 * (row / 10));
                op->AddSubOperator(v);
                boxes.push_back(v);
            }
            ReferenceTarget* inner = nullptr;
            for (int level = 2; level >= 0; --level) {
                ReferenceTarget* g = MakeObject(kGroupID);
                op->AddGroup(g);
                auto* group = static_cast<IPDViewGroup*>(g->GetInterface(PDVIEWGROUP_INTERFACE));
                for (int k = 0; k < 10; ++k) group->AddItem(boxes[size_t(10 * level + k)]);
                if (inner) group->AddItem(inner);
                group->Open();
                inner = g;
            }
        }
        map = new DataMap(op);
    }
    ~GroupedScene() {
        delete map;
        op->DeleteThis();
    }
};

// Far right of every column: no box, hook or frame holds it.
constexpr POINT kEmptySpace{2100, 900};
// In the first column's innermost frame, between two rows of boxes (rows 25
// and 26: a box with its socket rows is 39 high, the rows 60 apart): the walk
// ends at that nest's frames.
constexpr POINT kInsideFrames{60, 1710};

// The first two walks find and keep what later walks reuse (the first finds
// the window's state new, the second keeps the entries' hit bounds); they are
// made apart from the timed walks (and out of line, so that a profile tells
// them apart).
[[gnu::noinline]] long WarmWalk(DataMap* map, OnMouseMoveCallback& move) {
    move.SetMessage(0, kEmptySpace);
    long hits = map->ApplyCallback(&move);
    return hits + map->ApplyCallback(&move);
}

void MouseMoveWalk(benchmark::State& state, bool cache) {
    if (!SubOperatorsLoaded()) {
        state.SkipWithError("the sub-operator module is not in the plug-in folder");
        return;
    }
    GroupedScene scene;
    SetGroupCacheEnabled(cache);
    OnMouseMoveCallback move(0);
    long hits = WarmWalk(scene.map, move);
    for (auto _ : state) {
        move.SetMessage(0, kEmptySpace);
        hits += scene.map->ApplyCallback(&move);
    }
    SetGroupCacheEnabled(true);
    state.counters["graphs"] = scene.map->NumItemGraphs();
    benchmark::DoNotOptimize(hits);
}

void BM_MouseMoveGroupCacheOn(benchmark::State& state) { MouseMoveWalk(state, true); }
BENCHMARK(BM_MouseMoveGroupCacheOn)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveGroupCacheOff(benchmark::State& state) { MouseMoveWalk(state, false); }
BENCHMARK(BM_MouseMoveGroupCacheOff)->Unit(benchmark::kMicrosecond);

// The same walk over the table asking nothing: what the walk itself costs.
void BM_MouseMoveWalkOnly(benchmark::State& state) {
    if (!SubOperatorsLoaded()) {
        state.SkipWithError("the sub-operator module is not in the plug-in folder");
        return;
    }
    GroupedScene scene;
    Count count;
    for (auto _ : state) {
        count.visits = 0;
        scene.map->ApplyCallback(&count);
    }
    state.counters["items"] = double(count.visits);
}
BENCHMARK(BM_MouseMoveWalkOnly)->Unit(benchmark::kMicrosecond);

// Collects the boxes in hit order.
class BoxesInHitOrder : public GraphCallback {
public:
    BoxesInHitOrder() : GraphCallback(RUNTIME_CLASS(DMOperator)) {}
    BYTE Visit(DMItem* item) override {
        if (Accept(item)) boxes.push_back(static_cast<DMOperator*>(item));
        return 0;
    }
    std::vector<DMOperator*> boxes;
};

// The same outline regions in hit order, as plain region handles and frame
// rectangles: per box its placed outline; after the bottom box of a nest,
// the nest's frames, innermost first.
struct HandSteps {
    struct Step {
        HRGN outline;
        std::vector<RECT> frames;
    };
    std::unique_ptr<CRgn[]> outlines;  // regions are neither copied nor moved
    std::vector<Step> steps;
    explicit HandSteps(DataMap* map) {
        BoxesInHitOrder order;
        map->ApplyCallback(&order);
        outlines = std::make_unique<CRgn[]>(order.boxes.size());
        for (size_t i = 0; i < order.boxes.size(); ++i) {
            DMOperator* box = order.boxes[i];
            box->GetPlacedOutline(outlines[i]);
            Step step{HRGN(outlines[i].m_hObject), {}};
            int n = box->NumGroups();
            DMGroup* outer = n > 0 ? box->GetGroup(n - 1, true) : nullptr;
            if (outer && outer->GetBottomOperator() == box)
                for (int k = 0; k < n; ++k) step.frames.push_back(box->GetGroup(k, true)->GetRect());
            steps.push_back(step);
        }
    }
    // Kept out of line, so that a profile counts its instructions per call.
    [[gnu::noinline]] long Walk(POINT p) const {
        for (const Step& s : steps) {
            if (PtInRegion(s.outline, p.x, p.y)) return 1;
            for (const RECT& f : s.frames)
                if (PtInRect(&f, p)) return 1;
        }
        return 0;
    }
};

void BM_MouseMoveHandLoop(benchmark::State& state) {
    if (!SubOperatorsLoaded()) {
        state.SkipWithError("the sub-operator module is not in the plug-in folder");
        return;
    }
    GroupedScene scene;
    HandSteps hand(scene.map);
    long hits = 0;
    for (auto _ : state) hits += hand.Walk(kEmptySpace);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_MouseMoveHandLoop)->Unit(benchmark::kMicrosecond);

// The three measured side by side in one run, rounds interleaved so that the
// load of a shared machine falls on all of them alike: the counters give the
// times per move and the two ratios (walk over hand loop, target at most 4;
// walk without the group caches over walk with them, target at least 3).
// The same walk and hand loop at a point inside a nest's frames are reported
// beside them (frames_*): there the walks end at the frames.
void BM_MouseMoveRatios(benchmark::State& state) {
    if (!SubOperatorsLoaded()) {
        state.SkipWithError("the sub-operator module is not in the plug-in folder");
        return;
    }
    using Clock = std::chrono::steady_clock;
    GroupedScene scene;
    HandSteps hand(scene.map);
    OnMouseMoveCallback move(0);
    auto walk = [&](bool cache, int times, POINT at = kEmptySpace) {
        SetGroupCacheEnabled(cache);
        long hits = 0;
        auto start = Clock::now();
        for (int i = 0; i < times; ++i) {
            move.SetMessage(0, at);
            hits += scene.map->ApplyCallback(&move);
        }
        benchmark::DoNotOptimize(hits);
        return std::chrono::duration<double>(Clock::now() - start).count() / times;
    };
    auto handLoop = [&](int times, POINT at = kEmptySpace) {
        long hits = 0;
        auto start = Clock::now();
        for (int i = 0; i < times; ++i) hits += hand.Walk(at);
        benchmark::DoNotOptimize(hits);
        return std::chrono::duration<double>(Clock::now() - start).count() / times;
    };
    // Best round of each: the least disturbed measurement. The walks with
    // the caches on are warm after two walks (the first finds the window's
    // state new, the second keeps the entries' hit bounds); their allocations
    // are counted from then on.
    double on = 1e30, off = 1e30, loop = 1e30, frames = 1e30, framesLoop = 1e30;
    if (hand.Walk(kEmptySpace) != 0 || hand.Walk(kInsideFrames) != 1) {
        state.SkipWithError("the measured points do not lie where the scene should put them");
        return;
    }
    walk(true, 2);
    long walks = 0, allocations = 0;
    for (auto _ : state) {
        long before = g_allocations.load();
        on = std::min(on, walk(true, 200));
        allocations += g_allocations.load() - before;
        walks += 200;
        loop = std::min(loop, handLoop(200));
        off = std::min(off, walk(false, 2));
        frames = std::min(frames, walk(true, 200, kInsideFrames));
        framesLoop = std::min(framesLoop, handLoop(200, kInsideFrames));
    }
    // After a change of where items lie (a drag step, a layout): the first
    // walk finds the state new and walks in full, the second finds every
    // entry's bounds anew.
    double changed = 1e30, renewing = 1e30;
    for (int round = 0; round < 20; ++round) {
        DMItem::PlacesChanged();
        changed = std::min(changed, walk(true, 1));
        renewing = std::min(renewing, walk(true, 1));
    }
    SetGroupCacheEnabled(true);
    state.counters["changed_us"] = changed * 1e6;
    state.counters["renewing_us"] = renewing * 1e6;
    state.counters["walk_us"] = on * 1e6;
    state.counters["hand_us"] = loop * 1e6;
    state.counters["no_cache_us"] = off * 1e6;
    state.counters["walk_over_hand"] = on / loop;
    state.counters["no_cache_over_walk"] = off / on;
    state.counters["allocs_per_walk"] = double(allocations) / double(walks ? walks : 1);
    state.counters["frames_walk_us"] = frames * 1e6;
    state.counters["frames_hand_us"] = framesLoop * 1e6;
    state.counters["frames_walk_over_hand"] = frames / framesLoop;
    state.SetLabel("load " + bench_run_info::LoadAverage());
}
BENCHMARK(BM_MouseMoveRatios)->Unit(benchmark::kMillisecond)->Iterations(20);

// Group nesting: one Value inside N groups, each holding the next. Opening
// the window (building the items, fitting every frame) and one step of a
// member drag (the box moves, the frames around it follow as a preview) at
// depth 16 against the same at depth 1, best of the rounds, interleaved.
// Each frame is fitted once per step, so the cost grows with the depth: the
// ratios ("open_ratio", "drag_ratio") stay at most 16. Fitting every parent
// from every level doubled the cost per level (2^15 fits for one step at
// depth 16).
struct NestScene {
    PFDataOperator* op = nullptr;
    DataMap* map = nullptr;
    ReferenceTarget* value = nullptr;
    explicit NestScene(int depth) {
        HoldSuspendGuard guard;
        op = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(GetPFDataOperatorDesc()->Create(FALSE)));
        value = MakeObject(kValueID);
        static_cast<IPDViewItem*>(value->GetInterface(PDVIEWITEM_INTERFACE))->SetLocation(400, 600);
        op->AddSubOperator(value);
        ReferenceTarget* inner = value;
        for (int level = 0; level < depth; ++level) {
            ReferenceTarget* g = MakeObject(kGroupID);
            op->AddGroup(g);
            auto* group = static_cast<IPDViewGroup*>(g->GetInterface(PDVIEWGROUP_INTERFACE));
            group->AddItem(inner);
            group->SetTighten(true);
            group->Open();
            inner = g;
        }
        map = new DataMap(op);
    }
    ~NestScene() {
        delete map;
        op->DeleteThis();
    }
    DMOperator* Box() {
        OperatorByNodeSearchCallback search(value);
        map->ApplyCallback(&search);
        return search.m_found;
    }
};

void BM_NestingRatio(benchmark::State& state) {
    if (!SubOperatorsLoaded()) {
        state.SkipWithError("the sub-operator module is not in the plug-in folder");
        return;
    }
    using Clock = std::chrono::steady_clock;
    HoldSuspendGuard guard;
    NestScene shallow(1), deep(16);
    auto open = [](NestScene& scene, int times) {
        auto start = Clock::now();
        for (int i = 0; i < times; ++i) scene.map->Rebuild();
        return std::chrono::duration<double>(Clock::now() - start).count() / times;
    };
    // One drag step as the move mode makes it: the item moves, then the
    // innermost frame around it previews its fit, which climbs outwards.
    auto drag = [](NestScene& scene, int times) {
        DMOperator* box = scene.Box();
        DMGroup* frame = box ? box->GetInnermostGroup() : nullptr;
        if (!frame) return 0.0;
        auto start = Clock::now();
        for (int i = 0; i < times; ++i) {
            box->MoveBy(POINT{(i & 1) ? -1 : 1, 0});
            frame->PreviewFitToMembers();
        }
        const double each = std::chrono::duration<double>(Clock::now() - start).count() / times;
        for (DMGroup* g = frame; g; g = g->GetInnermostGroup()) g->EndResize();
        return each;
    };
    double open1 = 1e30, open16 = 1e30, drag1 = 1e30, drag16 = 1e30;
    for (auto _ : state) {
        open1 = std::min(open1, open(shallow, 20));
        open16 = std::min(open16, open(deep, 20));
        drag1 = std::min(drag1, drag(shallow, 200));
        drag16 = std::min(drag16, drag(deep, 200));
    }
    if (drag1 <= 0 || drag16 <= 0) {
        state.SkipWithError("the nest's box or frame was not found");
        return;
    }
    state.counters["open_depth1_us"] = open1 * 1e6;
    state.counters["open_depth16_us"] = open16 * 1e6;
    state.counters["open_ratio"] = open16 / open1;
    state.counters["drag_depth1_us"] = drag1 * 1e6;
    state.counters["drag_depth16_us"] = drag16 * 1e6;
    state.counters["drag_ratio"] = drag16 / drag1;
    state.SetLabel("load " + bench_run_info::LoadAverage());
}
BENCHMARK(BM_NestingRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
