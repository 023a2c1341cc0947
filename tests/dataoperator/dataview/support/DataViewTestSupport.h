// Test support of the Data View programs (every folder of tests/dataoperator/
// dataview/ compiles it in).
//
// - DataViewTest: the fixture. It loads the sub-operator module once, and
//   before and after every test resets the windows, responders, undo history,
//   assertion count and the Data View's module-wide state.
// - Real Data Operators built in code with stored wiring, groups, locks and
//   block names (Fixtures below).
// - The graph window of an operator under a dummy parent.
// - Counting test items derived from the item classes, with plain geometry.
// - Recording responders for message boxes, popup menus and the colour
//   dialog; the undo log; debug capture; an offscreen 32-bit DC filled with
//   the map's background grey, with pixel reads and PNGs to the process's folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/ClassID.h"
#include "host/ui/Modal.h"

namespace dataview_test {

using namespace RADudeda;

// Class ids of the sub-operators the fixtures use.
extern const Class_ID kValue, kConvert, kCondition, kSwitch, kFunction, kOutputStandard, kOutputNew, kGroupClass;

IPDViewItem* Item(ReferenceTarget* t);
IPDViewGroup* Group(ReferenceTarget* t);

struct OperatorDeleter {
    void operator()(PFDataOperator* op) const;
};
using OperatorPtr = std::unique_ptr<PFDataOperator, OperatorDeleter>;

OperatorPtr MakeDataOperator();
OperatorPtr MakeTestIconOperator();

// Graph building on a real operator, outside any hold.
ReferenceTarget* AddSub(PFDataOperator* op, Class_ID cid, int x = 0, int y = 0);
void Wire(ReferenceTarget* source, ReferenceTarget* target, int socket);
void WireFilter(ReferenceTarget* source, ReferenceTarget* target);
// A group object in the operator with the given members (sub-operators or
// group objects).
ReferenceTarget* AddGroup(PFDataOperator* op, const std::vector<ReferenceTarget*>& members, bool open = true);

// The fixtures: a real operator and its sub-operators by role.
struct Fixture {
    OperatorPtr op;
    std::vector<ReferenceTarget*> subs;
    std::vector<ReferenceTarget*> groups;
};
// A (Value) -> B (Convert, its filter fed by a Condition) -> Output Standard:
// subs A, B, Condition, Output.
Fixture ChainFixture();
// A Value feeding two Converts that feed a Switch, read by an output:
// subs Value, Convert 1, Convert 2, Switch, Output.
Fixture DiamondFixture();
// Two Output Standards reading one Value: subs Value, Output 1, Output 2.
Fixture TwoOutputsOneInputFixture();
// One Value read by three Output Standards running in the three phases:
// subs Value, Pre, Normal, Post.
Fixture ThreePhaseFixture();
// Value -> Convert -> Convert, the two lower ones locked into one block named
// "01_AB12", and an output under them: subs top, middle, bottom, Output.
Fixture BlockFixture();
// groups Outer (open) holding Inner (closed) and a Value; Inner holds a
// Convert; plus an empty group: groups Outer, Inner, Empty.
Fixture NestedGroupsFixture();

// ---- the graph window ----
// A top-level dummy parent window (560 x 300) with the operator's graph
// window as child (client 400 x 300 at the parent's origin); the navigator
// is the graph window's sibling, hidden until ShowNavigator.
class MapWindow {
public:
    explicit MapWindow(ICVNDataOperator* op, bool create = true);
    ~MapWindow();
    DataMap* map() const { return m_map.get(); }
    HWND parent() const { return m_parent; }
    // Destroys the graph window (the editor closing).
    void Close();

private:
    HWND m_parent = nullptr;
    std::unique_ptr<DataMap> m_map;
};

// A graph window whose rebuilds, end-of-editing messages (0x467) and scroll
// range messages (0x468) are counted; onEndEdit runs when 0x467 arrives,
// before the window returns to its normal mode.
class CountingDataMap : public DataMap {
public:
    using DataMap::DataMap;
    int rebuilds = 0;
    int endEdits = 0;
    // Messages 0x468 (scroll ranges and navigator) received.
    int scrollRangeUpdates = 0;
    std::function<void()> onEndEdit;
    // Runs at the end of every rebuild (where the window swaps its mouse mode).
    std::function<void()> onRebuilt;

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT OnEndEdit(WPARAM, LPARAM);
    void OnItemsRebuilt() override {
        ++rebuilds;
        if (onRebuilt) onRebuilt();
    }
    LRESULT OnScrollRanges(WPARAM, LPARAM);
};

// ---- counting test items ----
// Every test item counts itself while it lives (LiveTestItems) and records
// the order of its visits and draws in a shared log.
int LiveTestItems();
std::vector<int>& DrawLog();
// Counts a test item made (+1) or deleted (-1).
void CountTestItem(int change);

// What every counting test item answers alike: it stands still at `rect`,
// is neither selected nor flipped, draws only its index into the draw log,
// takes no mouse message and lays nothing out.
template <class Base>
class InertTestItem : public Base {
public:
    RECT rect;

    void MoveBy(POINT) override {}
    void SetLocation(POINT, bool) override {}
    POINT GetLocation() override { return POINT{rect.left, rect.top}; }
    RECT GetRect() override { return rect; }
    bool IntersectsRect(const RECT&) override { return false; }
    bool IsSelected() override { return false; }
    void Select(bool, bool) override {}
    void Deselect(bool) override {}
    bool IsFlipped() override { return false; }
    void Draw(CDC*) override { DrawLog().push_back(this->GetIndex()); }
    void DrawAt(CDC*, POINT) override {}
    void DrawSketch(CDC*, float, POINT) override { DrawLog().push_back(this->GetIndex()); }
    bool OnMouseMove(UINT, POINT, HitRecord&) override { return false; }
    bool OnLButtonUp(UINT, POINT, HitRecord&) override { return false; }
    bool OnLButtonDown(UINT, POINT, HitRecord&) override { return false; }
    bool OnRButtonUp(UINT, POINT, HitRecord&) override { return false; }
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }
    void UpdateLayout() override {}

protected:
    // `args` go to the item class's constructor.
    template <class... BaseArgs>
    explicit InertTestItem(RECT r, BaseArgs&&... args) : Base(std::forward<BaseArgs>(args)...), rect(r) {
        CountTestItem(1);
    }
    ~InertTestItem() override { CountTestItem(-1); }
};

// A box: a rectangle at its location, linked to the hooks added to it.
class TestBox : public InertTestItem<DMSubop> {
public:
    TestBox(DataMap* owner, RECT rect);
    std::vector<DMItem*> links;
    std::vector<DMGroup*> groups;

    bool IsMovable() override { return true; }
    bool IsSelectable() override { return true; }
    bool CanFlip() override { return true; }
    bool CanBeGrouped() override { return true; }
    int NumGroups() override { return int(groups.size()); }
    DMGroup* GetGroup(int i, bool) override {
        return i >= 0 && i < NumGroups() ? groups[size_t(i)] : nullptr;
    }
    int NumLinks() override { return int(links.size()); }
    DMItem* GetLink(int i) override { return i >= 0 && i < NumLinks() ? links[size_t(i)] : nullptr; }
    CStr GetLabel() override { return CStr("box"); }
};

// A link item of a given kind (hook or wire) with plain links and a rectangle.
template <class Base>
class TestLinkItem : public InertTestItem<Base> {
public:
    TestLinkItem(DataMap* owner, RECT rect);
    std::vector<DMItem*> links;

    bool IsMovable() override { return false; }
    bool IsSelectable() override { return false; }
    bool CanFlip() override { return false; }
    bool CanBeGrouped() override { return false; }
    int NumGroups() override { return 0; }
    DMGroup* GetGroup(int, bool) override { return nullptr; }
    int NumLinks() override { return int(links.size()); }
    DMItem* GetLink(int i) override { return i >= 0 && i < NumLinks() ? links[size_t(i)] : nullptr; }
    CStr GetLabel() override { return CStr("link"); }
};
using TestHook = TestLinkItem<DMInputHook>;
using TestWire = TestLinkItem<DMWire>;

// A group frame; parents are the groups that hold it.
class TestGroup : public InertTestItem<DMGroup> {
public:
    TestGroup(DataMap* owner, RECT rect, IPDViewGroup* group = nullptr);
    std::vector<DMGroup*> parents;

    bool IsMovable() override { return true; }
    bool IsSelectable() override { return true; }
    bool CanFlip() override { return true; }
    bool CanBeGrouped() override { return true; }
    int NumGroups() override { return int(parents.size()); }
    DMGroup* GetGroup(int i, bool) override {
        return i >= 0 && i < NumGroups() ? parents[size_t(i)] : nullptr;
    }
    int NumLinks() override { return 0; }
    DMItem* GetLink(int) override { return nullptr; }
    CStr GetLabel() override { return CStr("group"); }
    bool CachesCleared() const { return MemberCachesCleared(); }
    // Stores an answer of the member queries, as a paint would.
    void SetFrontMember(DMItem* item) { m_caches[0] = MemberCache{true, item}; }
    // Stores the answer of the bottom-item query (the item painted first).
    void SetBottomItem(DMItem* item) { m_caches[2] = MemberCache{true, item}; }
};

// Links two items both ways (a box to its hook, a hook to its wire).
void Link(DMItem* a, DMItem* b);

// ---- running the mouse and selection visitors as the window does ----
// One mouse message: writes the key flags and the window point into the
// visitor and applies it to every entry; answers the hit flag. The caller
// reads hit code, sub-index and hit item from the visitor.
bool SendMouse(DataMap* map, GraphMouseCallback& visitor, UINT flags, POINT point);
// An action visitor: applied to every entry, then updated with the window.
BYTE RunAction(DataMap* map, ItemUpdateCallback& visitor);
// Delete as the window's Delete command does it: collects over every entry;
// when something was collected, updates with rebuilds held back and then
// rebuilds. Answers whether anything was collected.
bool DeleteSelection(DataMap* map);
// The box (sub-operator box or block) of the window that shows a
// sub-operator; none when no box does.
DMOperator* BoxOf(DataMap* map, ReferenceTarget* subOperator);
// The window point of a layout point of a box.
POINT AtLayout(DMOperator* box, POINT layout);

// A box that paints its rectangle in one colour (client pixels: its map
// rectangle less the view origin) and its sketch scaled into the navigator.
class PaintedBox : public TestBox {
public:
    PaintedBox(DataMap* owner, RECT rect, COLORREF color) : TestBox(owner, rect), color(color) {}
    COLORREF color;
    void Draw(CDC* dc) override;
    void DrawSketch(CDC* dc, float scale, POINT offset) override;
};

// ---- the graph window on screen ----
// An item's rectangle in the window's client coordinates.
RECT ClientRectOf(DataMap* map, DMItem* item);
// A map rectangle in client coordinates.
RECT ToClient(DataMap* map, RECT mapRect);
// Places the navigator (a sibling of the graph window) beside the graph
// window in the test parent and shows it.
void ShowNavigator(DataMap* map, RECT rect = RECT{410, 10, 550, 115});

// ---- the whole frame ----
// The screen a Data View frame opens on: the monitor, the host's main window
// and the cursor position.
struct FrameScreen {
    RECT monitor{0, 0, 1920, 1080};
    RECT hostWindow{0, 0, 1920, 1080};
    POINT cursor{400, 300};
};
void SetFrameScreen(const FrameScreen& screen);
// Sets the screen and opens the operator's Data View (at the cursor or at
// its remembered rectangle); answers the view when its window is open.
ParticleDataView* OpenFrame(PFDataOperator* op, bool atCursor = true, const FrameScreen& screen = FrameScreen());

// ---- recording responders, logs and drawing ----
struct Recorder {
    std::vector<ui::MessageBoxRequest> messageBoxes;
    std::vector<ui::PopupMenuRequest> menus;
    std::vector<ui::ColorDialogRequest> colorDialogs;
    int messageBoxAnswer = IDOK;
    UINT menuAnswer = 0;
    std::optional<COLORREF> colorAnswer;
};
// The recorder of the current test (installed by the fixture).
Recorder& Recorded();
// The labels of the accepted undo steps, oldest first.
std::vector<std::string> UndoLabels();

// A 32-bit memory DC of the given size filled with 197, 197, 197.
class OffscreenDC {
public:
    OffscreenDC(int width, int height);
    ~OffscreenDC();
    CDC* dc() { return &m_dc; }
    COLORREF Pixel(int x, int y);
    // Writes the picture under a name to the test process's own folder.
    bool WritePng(const std::string& name);

private:
    CDC m_dc;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

class DataViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

}  // namespace dataview_test
