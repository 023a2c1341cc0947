// Test support of the Data View programs.
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

#include <filesystem>

#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DeleteSelection.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/base/Assert.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/SceneClasses.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

// Fontconfig keeps caches it never frees once text is measured or drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace dataview_test {

// These ids must agree with those the loaded sub-operator module registers, or CreateInstance
// finds no class and AddSub returns null. SetUp looks up only kOutputStandard, as a sign that the
// module is there.
const Class_ID kValue(0x43ca070a, 0x21083d00);
const Class_ID kConvert(0x43ca0708, 0x21083d00);
const Class_ID kCondition(0x43ca0710, 0x21083d00);
const Class_ID kSwitch(0x43ca070e, 0x21083d00);
const Class_ID kFunction(0x43ca0709, 0x21083d00);
const Class_ID kOutputStandard(0x43ca0704, 0x21083d00);
const Class_ID kOutputNew(0x43ca0706, 0x21083d00);
const Class_ID kGroupClass(0x64995986, 0x661d41f2);

// Gives null for a null target. Most helpers below use the result without a check, so they need a
// real sub-operator.
IPDViewItem* Item(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
IPDViewGroup* Group(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

// The object is released through its own DeleteThis instead of a plain delete, so that it is freed
// the way its class intends.
void OperatorDeleter::operator()(PFDataOperator* op) const {
    if (op) op->DeleteThis();
}

namespace {
// The created object is taken as an Animatable first and only then cast down. The dynamic_cast
// yields null when the descriptor makes something other than a PFDataOperator.
PFDataOperator* Make(ClassDesc* cd) {
    return dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(cd->Create(FALSE)));
}
}  // namespace

OperatorPtr MakeDataOperator() { return OperatorPtr(Make(GetPFDataOperatorDesc())); }
OperatorPtr MakeTestIconOperator() { return OperatorPtr(Make(GetPFDataTestIconDesc())); }

ReferenceTarget* AddSub(PFDataOperator* op, Class_ID cid, int x, int y) {
    // The undo recording is suspended in every building helper, so that UndoLabels later lists
    // only steps made by the code under test.
    HoldSuspendGuard guard;
    auto* t = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, cid)));
    if (!t) return nullptr;
    // The location is written before the sub-operator joins the operator, so it is never in there
    // at a default place.
    Item(t)->SetLocation(x, y);
    op->AddSubOperator(t);
    return t;
}

// A wire is stored at its receiving end: the target's input socket refers to the source. The
// socket is counted from 0 on the target.
void Wire(ReferenceTarget* source, ReferenceTarget* target, int socket) {
    HoldSuspendGuard guard;
    Item(target)->SetInputNode(socket, source);
}

void WireFilter(ReferenceTarget* source, ReferenceTarget* target) {
    HoldSuspendGuard guard;
    Item(target)->SetFilterNode(source);
}

// Members may be sub-operators or groups made earlier, which is how groups are nested. An inner
// group must therefore be created before the outer one.
ReferenceTarget* AddGroup(PFDataOperator* op, const std::vector<ReferenceTarget*>& members, bool open) {
    HoldSuspendGuard guard;
    auto* g = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kGroupClass)));
    // The group joins the operator first and takes its members afterwards; its open or closed
    // state is set last, when the members are in place.
    op->AddGroup(g);
    for (ReferenceTarget* m : members) Group(g)->AddItem(m);
    if (open)
        Group(g)->Open();
    else
        Group(g)->Close();
    return g;
}

// A Value feeds a Convert, whose filter socket is fed by a Condition, and the Convert feeds the
// output. Tests address the boxes by index: subs holds Value, Convert, Condition and Output
// Standard, in this order.
Fixture ChainFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* a = AddSub(op, kValue, 0, 0);
    ReferenceTarget* b = AddSub(op, kConvert, 0, 60);
    ReferenceTarget* c = AddSub(op, kCondition, 150, 0);
    ReferenceTarget* out = AddSub(op, kOutputStandard, 0, 120);
    Wire(a, b, 0);
    WireFilter(c, b);
    Wire(b, out, 0);
    f.subs = {a, b, c, out};
    return f;
}

// One Value branches to two Converts that meet again in a Switch, so a walk along the wires can
// reach the Switch and the Value by two ways.
Fixture DiamondFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* v = AddSub(op, kValue, 60, 0);
    ReferenceTarget* c1 = AddSub(op, kConvert, 0, 60);
    ReferenceTarget* c2 = AddSub(op, kConvert, 150, 60);
    ReferenceTarget* s = AddSub(op, kSwitch, 60, 120);
    {
        // A Switch has as many inputs as its names table (parameter 1) holds.
        HoldSuspendGuard guard;
        // Must come before the wiring below: the second Convert goes to socket 1, which exists
        // only once the table holds two names.
        s->GetParamBlock(0)->SetCount(1, 2);
    }
    ReferenceTarget* out = AddSub(op, kOutputStandard, 60, 180);
    Wire(v, c1, 0);
    Wire(v, c2, 0);
    Wire(c1, s, 0);
    Wire(c2, s, 1);
    Wire(s, out, 0);
    f.subs = {v, c1, c2, s, out};
    return f;
}

// Two outputs read the same Value, so the three boxes form one connected graph with two ends.
Fixture TwoOutputsOneInputFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* v = AddSub(op, kValue, 60, 0);
    ReferenceTarget* o1 = AddSub(op, kOutputStandard, 0, 60);
    ReferenceTarget* o2 = AddSub(op, kOutputStandard, 150, 60);
    Wire(v, o1, 0);
    Wire(v, o2, 0);
    f.subs = {v, o1, o2};
    return f;
}

Fixture ThreePhaseFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* v = AddSub(op, kValue, 150, 0);
    f.subs = {v};
    // Output Standard's "Proceed_Type" (parameter 12): 0 Pre, 1 Normal, 2 Post.
    for (int phase = 0; phase < 3; ++phase) {
        // The outputs stand at x 0, 150 and 300, with the Value above the middle one. In subs the
        // Value is at index 0 and the output of a phase at index phase + 1.
        ReferenceTarget* out = AddSub(op, kOutputStandard, 150 * phase, 60);
        Wire(v, out, 0);
        HoldSuspendGuard guard;
        if (IParamBlock2* block = out->GetParamBlock(0)) block->SetValue(12, 0, phase);
        f.subs.push_back(out);
    }
    return f;
}

// Three members stacked 40 pixels apart and wired from top to bottom, with the output reading the
// last one.
Fixture BlockFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* top = AddSub(op, kValue, 0, 0);
    ReferenceTarget* mid = AddSub(op, kConvert, 0, 40);
    ReferenceTarget* bottom = AddSub(op, kConvert, 0, 80);
    ReferenceTarget* out = AddSub(op, kOutputStandard, 0, 160);
    Wire(top, mid, 0);
    Wire(mid, bottom, 0);
    Wire(bottom, out, 0);
    {
        HoldSuspendGuard guard;
        // The shared name is what makes the three a block. All but the top one are locked as well.
        for (ReferenceTarget* m : {top, mid, bottom}) Item(m)->SetBlockName(CStr("01_AB12"));
        Item(mid)->SetLocked(true);
        Item(bottom)->SetLocked(true);
    }
    f.subs = {top, mid, bottom, out};
    return f;
}

// Covers three cases at once: a closed group inside an open one, and an open group without
// members. The groups are returned as outer, inner, empty, which is not the order of their
// creation.
Fixture NestedGroupsFixture() {
    Fixture f{MakeDataOperator(), {}, {}};
    PFDataOperator* op = f.op.get();
    ReferenceTarget* v = AddSub(op, kValue, 20, 40);
    ReferenceTarget* c = AddSub(op, kConvert, 20, 120);
    ReferenceTarget* inner = AddGroup(op, {c}, false);
    ReferenceTarget* outer = AddGroup(op, {v, inner}, true);
    ReferenceTarget* empty = AddGroup(op, {}, true);
    f.subs = {v, c};
    f.groups = {outer, inner, empty};
    return f;
}

// ---- the graph window ----

MapWindow::MapWindow(ICVNDataOperator* op, bool create) {
    // A plain window serves as the parent. At 560 by 300 it is wider than the 400 by 300 map,
    // which leaves a strip of 160 pixels on the right.
    m_parent = CreateWindowEx(0, "STATIC", "Data View test parent", WS_POPUP | WS_VISIBLE, 0, 0, 560, 300,
                              nullptr, nullptr, nullptr, nullptr);
    // The map object is made in either case. With create false it has no window, for tests that
    // need only the object.
    m_map = std::make_unique<CountingDataMap>(op);
    if (create) {
        RECT r{0, 0, 400, 300};
        m_map->Create(CWnd::FromHandle(m_parent), r, 100);
    }
}

MapWindow::~MapWindow() {
    // The map goes first, while its parent window still exists. The parent is destroyed only if
    // its handle is still valid, as it may have been closed during the test.
    m_map.reset();
    if (m_parent && IsWindow(m_parent)) DestroyWindow(m_parent);
}

// Destroys the map alone. The parent window stays until the destructor, whose reset of the empty
// pointer then does nothing.
void MapWindow::Close() { m_map.reset(); }

// Entries here are looked up before those of DataMap and take the message from it. Each handler
// therefore has to call the base class's answer itself.
BEGIN_MESSAGE_MAP(CountingDataMap, DataMap)
ON_MESSAGE(0x467, OnEndEdit)
ON_MESSAGE(0x468, OnScrollRanges)
END_MESSAGE_MAP()

LRESULT CountingDataMap::OnScrollRanges(WPARAM w, LPARAM l) {
    ++scrollRangeUpdates;
    return OnUpdateScrollRangesMessage(w, l);
}

LRESULT CountingDataMap::OnEndEdit(WPARAM w, LPARAM l) {
    ++endEdits;
    // Runs before the return to the normal mode, so a test can look at the map, or change it,
    // while the edit is still ending.
    if (onEndEdit) onEndEdit();
    // Then as the window itself answers: back to the normal mode.
    return OnNormalModeMessage(w, l);
}

// ---- test items ----

namespace {
// Number of test items alive, changed through CountTestItem. TearDown expects it back at 0, so an
// item left behind fails the test that made it.
int g_liveItems = 0;
}  // namespace

int LiveTestItems() { return g_liveItems; }

void CountTestItem(int change) { g_liveItems += change; }

// Created at the first call and then shared by the whole process. ResetAll empties it, so entries
// do not pass from one test to the next.
std::vector<int>& DrawLog() {
    static std::vector<int> log;
    return log;
}

TestBox::TestBox(DataMap* owner, RECT r) : InertTestItem<DMSubop>(r, owner) {}

template <class Base>
TestLinkItem<Base>::TestLinkItem(DataMap* owner, RECT r) : InertTestItem<Base>(r, owner, nullptr) {}
// A separate constructor for wires, as DMWire takes two null pointers after the owner where the
// general form passes one. It has to stand before the instantiation of the same type below.
template <>
TestLinkItem<DMWire>::TestLinkItem(DataMap* owner, RECT r) : InertTestItem<DMWire>(r, owner, nullptr, nullptr) {}
// The constructors are defined in this source file, so the types used elsewhere must be
// instantiated here. A further base class needs its own line.
template class TestLinkItem<DMInputHook>;
template class TestLinkItem<DMWire>;

TestGroup::TestGroup(DataMap* owner, RECT r, IPDViewGroup* group) : InertTestItem<DMGroup>(r, group, owner) {}

// Records the link on both sides, so a walk can pass from either item to the other.
void Link(DMItem* a, DMItem* b) {
    // Adds one direction, to whichever of the three test types the item is. An item of another
    // type is passed over without a word, so linking it leaves only the other side's entry.
    auto add = [](DMItem* from, DMItem* to) {
        if (auto* box = dynamic_cast<TestBox*>(from))
            box->links.push_back(to);
        else if (auto* hook = dynamic_cast<TestHook*>(from))
            hook->links.push_back(to);
        else if (auto* wire = dynamic_cast<TestWire*>(from))
            wire->links.push_back(to);
    };
    add(a, b);
    add(b, a);
}

// ---- running the visitors ----

bool SendMouse(DataMap* map, GraphMouseCallback& visitor, UINT flags, POINT point) {
    // Only the flags and the point are set anew. What an earlier message left in the visitor
    // stays, so use a fresh visitor where a stale item would mislead.
    visitor.SetMessage(flags, point);
    return map->ApplyCallback(&visitor) != 0;
}

// The walk only collects, and Update then applies it. The result is the walk's, taken before
// Update. A visitor that is deleted by a rebuild in Update cannot be run this way if the caller
// uses it afterwards.
BYTE RunAction(DataMap* map, ItemUpdateCallback& visitor) {
    BYTE result = map->ApplyCallback(&visitor);
    visitor.Update(map);
    return result;
}

bool DeleteSelection(DataMap* map) {
    DeleteSelectedCallback remove(map->GetDataOperator());
    map->ApplyCallback(&remove);
    // Nothing collected: returns before Update, so there is neither a deletion nor a rebuild.
    if (!remove.HasCollected()) return false;
    // Suppression covers the whole Update, since the visitor is still working through what it
    // collected. One explicit Rebuild follows with suppression off again.
    map->SuppressRebuild(true);
    remove.Update(map);
    map->SuppressRebuild(false);
    map->Rebuild();
    return true;
}

// Finds the box by walking the items. The pointer belongs to the map, so look it up again after a
// rebuild.
DMOperator* BoxOf(DataMap* map, ReferenceTarget* subOperator) {
    OperatorByNodeSearchCallback search(subOperator);
    map->ApplyCallback(&search);
    return search.m_found;
}

// Turns a point in the box's layout into a window point: the box's origin plus the layout point
// minus the scroll. For an origin of (130, 100), layout (60, 20) and a view origin of (30, -20)
// this gives (160, 140). The box must not be null.
POINT AtLayout(DMOperator* box, POINT layout) {
    POINT o = box->GetLayoutOrigin();
    POINT view = box->GetDataMap()->GetViewOrigin();
    return POINT{o.x + layout.x - view.x, o.y + layout.y - view.y};
}

void PaintedBox::Draw(CDC* dc) {
    // The base class draws first; the fill then covers the whole rectangle, so any pixel inside
    // shows the box's colour.
    TestBox::Draw(dc);
    RECT r = ClientRectOf(GetDataMap(), this);
    dc->FillSolidRect(&r, color);
}

void PaintedBox::DrawSketch(CDC* dc, float scale, POINT offset) {
    TestBox::DrawSketch(dc, scale, offset);
    // Each edge is scaled, cut to a whole number and then shifted. With scale 0.25 and an offset
    // of 5, edges at 100 and 130 become 30 and 37, as 32.5 is cut to 32. Boxes that share an edge
    // still share it after scaling.
    RECT r{LONG(float(rect.left) * scale) + offset.x, LONG(float(rect.top) * scale) + offset.y,
           LONG(float(rect.right) * scale) + offset.x, LONG(float(rect.bottom) * scale) + offset.y};
    dc->FillSolidRect(&r, color);
}

// Works on its own copy of the rectangle. Without a map the origin counts as (0, 0). With a view
// origin of (30, -20), a corner at (100, 100) moves to (70, 120).
RECT ToClient(DataMap* map, RECT r) {
    POINT o = map ? map->GetViewOrigin() : POINT{0, 0};
    OffsetRect(&r, -o.x, -o.y);
    return r;
}

RECT ClientRectOf(DataMap* map, DMItem* item) { return ToClient(map, item->GetRect()); }

void ShowNavigator(DataMap* map, RECT r) {
    DMNavigator* nav = map->GetNavigator();
    // Does nothing when the map has no navigator or the navigator has no window yet.
    if (!nav || !nav->m_hWnd) return;
    nav->MoveWindow(&r);
    nav->ShowWindow(SW_SHOW);
    // Refreshed last, when the new size is set and the window is visible.
    map->RefreshNavigator();
}

// ---- the whole frame ----

void SetFrameScreen(const FrameScreen& screen) {
    ui::SetMonitorRect(screen.monitor);
    ui::SetHostMainWindowRect(screen.hostWindow);
    SetCursorPos(screen.cursor.x, screen.cursor.y);
}

ParticleDataView* OpenFrame(PFDataOperator* op, bool atCursor, const FrameScreen& screen) {
    if (!op || !op->GetDataView()) return nullptr;
    // The simulated screen and cursor must be in place before Open, which is told through atCursor
    // whether to place the frame by the cursor.
    SetFrameScreen(screen);
    ParticleDataView* view = op->GetDataView();
    // Gives the view only when Open succeeds and the view also reports itself open; null stands
    // for any failure.
    return view->Open(atCursor) && view->IsOpen() ? view : nullptr;
}

// ---- responders, logs, drawing ----

Recorder& Recorded() {
    // One object for the whole process. ResetAll assigns a new value to it instead of replacing
    // it, so references taken earlier stay valid.
    static Recorder recorder;
    return recorder;
}

// Lists the steps by rising index, the oldest first, which is the order the tests compare against.
std::vector<std::string> UndoLabels() {
    std::vector<std::string> labels;
    for (int i = 0; i < theHold.NumUndoSteps(); ++i) labels.push_back(theHold.UndoStepLabel(i));
    return labels;
}

OffscreenDC::OffscreenDC(int width, int height) {
    m_dc.CreateCompatibleDC(nullptr);
    // The bitmap starts in one uniform colour, so a test can tell painted pixels from untouched
    // ones. CreateBitmap copies the data, and the vector may go at the end of the constructor.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFFC5C5C5u);
    m_bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    m_old = SelectObject(m_dc.m_hDC, m_bitmap);
}

OffscreenDC::~OffscreenDC() {
    // The previous bitmap is selected back first, because GDI does not delete a bitmap that is
    // still selected into a device context.
    SelectObject(m_dc.m_hDC, m_old);
    DeleteObject(m_bitmap);
}

COLORREF OffscreenDC::Pixel(int x, int y) { return GetPixel(m_dc.m_hDC, x, y); }

bool OffscreenDC::WritePng(const std::string& name) {
    // Taken out of the device context while it is written, since GDI reads a bitmap's bits
    // reliably only when it is not selected. It is selected again even if writing failed, so
    // drawing can go on.
    SelectObject(m_dc.m_hDC, m_old);
    bool ok = ui::WriteBitmapPng(m_bitmap, (TestFolder::Process() / name).string());
    m_old = SelectObject(m_dc.m_hDC, m_bitmap);
    return ok;
}

// ---- the fixture ----

void DataViewTest::SetUpTestSuite() {
    RegisterParamClasses();
    RegisterSceneClasses();
    // Runs once for every suite name built on this fixture, such as HitTests and Selection. The
    // flag makes sure that the module is loaded only once per process.
    static bool loaded = false;
    if (!loaded) {
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
        loaded = true;
    }
}

namespace {
void ResetAll() {
    theHold.Reset();
    ui::ResetForTests();
    ResetDataViewStateForTests();
    ResetAssertions();
    DrawLog().clear();
    Recorder& r = Recorded();
    r = Recorder();
    // Set after ui::ResetForTests, so the reset cannot remove them. Each responder notes the
    // request and reads its answer from the recorder at the moment of the call, so a test may set
    // the answer at any time before the dialog appears.
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest& request) {
        Recorded().messageBoxes.push_back(request);
        return Recorded().messageBoxAnswer;
    });
    ui::SetMenuResponder([](const ui::PopupMenuRequest& request) {
        Recorded().menus.push_back(request);
        return Recorded().menuAnswer;
    });
    ui::SetColorResponder([](const ui::ColorDialogRequest& request) {
        Recorded().colorDialogs.push_back(request);
        return Recorded().colorAnswer;
    });
}
}  // namespace

void DataViewTest::SetUp() {
    ResetAll();
    // A failed assertion in SetUp keeps the test body from running, which gives one clear message
    // in place of a crash on a null sub-operator.
    ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputStandard), nullptr) << "the sub-operator module is loaded";
}

void DataViewTest::TearDown() {
    // By now the windows local to the test body are destroyed. This is an EXPECT, so ResetAll
    // still runs after a failure and the next test starts from a clean state.
    EXPECT_EQ(LiveTestItems(), 0) << "every test item is deleted with its window";
    ResetAll();
}

}  // namespace dataview_test
