// The graph window's life and messages: what creation makes, the private
// messages other parts of the editor send, a rebuild requested in the middle
// of a handler, free places for new boxes, the error box of a failed
// creation, a damaged graph, and what the operator tells its open window.
#include <gtest/gtest.h>

#include <climits>

#include "core/CVNMessages.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/object/Hold.h"
#include "host/ui/DragDrop.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using GraphWindow = DataViewTest;

// The navigator is created together with the graph window but stays hidden. It is a child of the
// graph window's own parent, which makes the two siblings, yet it must still be destroyed when the
// graph window closes.
TEST_F(GraphWindow, CreationMakesTheHiddenNavigatorBesideItAndRegistersTheDragFormat) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    // Registering the same name again returns the same id, so the test can compare against a fresh
    // call. The check below rules out 0, the result of a failed registration.
    EXPECT_EQ(map->GetClipboardFormat(), RegisterClipboardFormat("CVNSubOperatorToDropClipboardFormat"));
    EXPECT_NE(map->GetClipboardFormat(), 0u);
    DMNavigator* nav = map->GetNavigator();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(IsWindow(nav->m_hWnd));
    EXPECT_EQ(nav->GetWindowTextString(), "Navigator");
    EXPECT_EQ(nav->GetParent()->m_hWnd, window.parent());
    // WS_VISIBLE is part of the mask but not of the expected value, so this checks that the two
    // child bits are set and that the visible bit is clear.
    EXPECT_EQ(nav->GetStyle() & (WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE), DWORD(WS_CHILD | WS_CLIPCHILDREN));
    EXPECT_TRUE(nav->GetExStyle() & WS_EX_CLIENTEDGE);
    EXPECT_EQ(nav->GetScale(), -1.0f) << "no refresh while hidden";
    // The raw handle is copied before closing, because afterwards only IsWindow on the handle can
    // be asked, not the navigator object.
    HWND navWindow = nav->m_hWnd;
    window.Close();
    EXPECT_FALSE(IsWindow(navWindow)) << "the navigator goes with the graph window";
}

TEST_F(GraphWindow, ErrorCodeBoxShowsTheCodeAColonAndTheText) {
    ShowErrorCodeMessage(5, IDS_DV_DATAMAP_CREATION_FAILED);
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "5:DataMap creation failed");
    EXPECT_TRUE(Recorded().messageBoxes[0].style & MB_ICONERROR);
}

TEST_F(GraphWindow, UpdateRegionMessageWaitsForTheFirstPaintAndDynamicNamesForAVisibleWindow) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    // A pending update region is created first, so the empty dirty rectangle below shows that the
    // message was ignored, not that there was nothing to add.
    RECT some{20, 20, 40, 40};
    ::InvalidateRect(map->m_hWnd, &some, FALSE);
    EXPECT_EQ(map->SendMessage(kDataMapAddUpdateRegion), 0);
    RECT dirty = map->GetDirtyRect();
    EXPECT_TRUE(IsRectEmpty(&dirty)) << "not shown yet";
    EXPECT_EQ(map->SendMessage(kDataMapRefreshDynamicNames), 0) << "not shown yet";

    // The first paint opens the gate: the same message that answered 0 above now answers 1, until
    // the window is hidden again.
    ui::PaintAll();
    EXPECT_EQ(map->SendMessage(kDataMapRefreshDynamicNames), 1);
    map->ShowWindow(SW_HIDE);
    EXPECT_EQ(map->SendMessage(kDataMapRefreshDynamicNames), 0) << "hidden";
}

TEST_F(GraphWindow, RepaintOfASubOperatorInvalidatesItsBoxAndAnswersMinusOne) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    ui::PaintAll();
    // Painting is held back so that the invalidated area stays readable through GetDirtyRect. The
    // PaintAll before it has already used up what creation left dirty.
    map->SuppressPaint(true);
    // A null sub-operator gets the same -1 as a real one, so the answer says nothing about whether
    // a box was found; only the dirty rectangle does.
    EXPECT_EQ(map->SendMessage(kDataMapRepaintSubOperator, 0), -1);
    RECT dirty = map->GetDirtyRect();
    EXPECT_TRUE(IsRectEmpty(&dirty));

    DMOperator* box = BoxOf(map, f.subs[1]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(map->SendMessage(kDataMapRepaintSubOperator, WPARAM(f.subs[1])), -1);
    dirty = map->GetDirtyRect();
    RECT rect = box->GetRect();
    // Equality, not mere overlap, is required: repainting one sub-operator must not dirty anything
    // beyond its box.
    EXPECT_TRUE(EqualRect(&dirty, &rect));
    map->SuppressPaint(false);
}

TEST_F(GraphWindow, RebuildAskedForInsideAHandlerRunsOnceAfterIt) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    auto* map = static_cast<CountingDataMap*>(window.map());
    ui::PaintAll();
    const int before = map->rebuilds;
    DMOperator* box = BoxOf(map, f.subs[0]);
    // Starting at -1, a value no rebuild count has, makes the later comparison with the old count
    // also prove that the hook really ran.
    int duringHandler = -1;
    // The hook runs while message 0x467 is being handled. Both requests made in it must only be
    // noted, since rebuilding there would pull the items from under the running handler.
    map->onEndEdit = [&] {
        map->SendMessage(kDataMapRebuild);
        map->SendMessage(kDataMapRebuild);
        duringHandler = map->rebuilds;
        // The items of the handler are still whole.
        EXPECT_EQ(BoxOf(map, f.subs[0]), box);
    };
    map->SendMessage(0x467);
    EXPECT_EQ(duringHandler, before);
    // Two requests were made but the count rises by one: pending requests merge into a single
    // rebuild when the handler ends.
    EXPECT_EQ(map->rebuilds, before + 1);
    EXPECT_FALSE(map->IsRebuildPending());

    // Outside any handler the rebuild runs at once.
    map->SendMessage(kDataMapRebuild);
    EXPECT_EQ(map->rebuilds, before + 2);

    // An edit that holds items defers it the same way.
    {
        // The scope counts as a running handler for as long as it lives. The request stays pending
        // inside the block, and the rebuild runs when the scope is destroyed at the closing brace.
        DataMap::HandlerScope edit(map);
        map->SendMessage(kDataMapRebuild);
        EXPECT_EQ(map->rebuilds, before + 2);
    }
    EXPECT_EQ(map->rebuilds, before + 3);
}

TEST_F(GraphWindow, VacantLocationIsBesideTheOccupiedAreaOrAtTheViewCorner) {
    OperatorPtr op = MakeDataOperator();
    // The scroll is stored before the window is built, so the view starts at (40, 30). With
    // nothing in the graph, the free place is that corner plus a margin of 16 each way.
    op->SetPDViewScroll(40, 30);
    MapWindow window(op.get());
    DataMap* map = window.map();
    POINT empty = map->FindVacantLocation();
    EXPECT_EQ(empty.x, 40 + 16);
    EXPECT_EQ(empty.y, 30 + 16);

    // The occupied staircase (60, 90), (100, 40): the notch (60, 40) is the
    // closest free corner, plus (8, 8). The empty group counts as a box; the
    // hook on the box does not count.
    auto* group = new TestGroup(map, RECT{0, 0, 100, 40});
    map->AddGroupGraph(group);
    auto* box = new TestBox(map, RECT{0, 50, 60, 90});
    // Were this 500 by 500 hook counted, it would cover the notch and push the free place far out.
    auto* hook = new TestHook(map, RECT{0, 0, 500, 500});
    Link(box, hook);
    map->AppendItemGraph(box);
    // The staircase also leaves the corners (0, 90) and (100, 0), both farther from the graph's
    // origin than (60, 40).
    POINT beside = map->FindVacantLocation();
    EXPECT_EQ(beside.x, 68);
    EXPECT_EQ(beside.y, 48);

    // A box inside a group occupies the group's whole frame.
    auto* framed = new TestGroup(map, RECT{0, 0, 300, 45});
    auto* member = new TestBox(map, RECT{10, 10, 20, 20});
    member->groups.push_back(framed);
    map->AppendItemGraph(member);
    POINT outside = map->FindVacantLocation();
    EXPECT_EQ(outside.x, 60 + 8);
    EXPECT_EQ(outside.y, 45 + 8);
}

TEST_F(GraphWindow, DamagedGraphBuildsPaintsAndScrollsWithinRange) {
    Fixture f = ChainFixture();
    // Extreme positions make plain int sums and differences of box edges overflow, so building,
    // painting and the navigator's scaling all have to cope with them.
    Item(f.subs[0])->SetLocation(INT_MAX, INT_MIN);
    Item(f.subs[1])->SetLocation(INT_MIN, INT_MAX);
    f.op->SetPDViewScroll(INT_MAX, INT_MIN);
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    ShowNavigator(map);
    ui::PaintAll();
    POINT o = map->GetViewOrigin();
    // The stored scroll is clamped to one million either way when the window takes it over.
    EXPECT_EQ(o.x, 1000000);
    EXPECT_EQ(o.y, -1000000);
    // The high word carries a 16-bit thumb position. 0xFFFF and 0x8000 are -1 and -32768 when read
    // as signed, 65535 and 32768 when not; the origin must stay in range either way.
    for (UINT code : {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM, SB_THUMBTRACK}) {
        map->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0xFFFF), 0);
        map->SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0x8000), 0);
    }
    // Adding INT_MAX to a positive origin overflows an int, so the limit has to hold for the sum
    // as well, not just for the stored value.
    map->ScrollBy(INT_MAX, INT_MIN);
    ui::MouseWheel(POINT{100, 100}, 10 * WHEEL_DELTA);
    ui::Click(map->GetNavigator()->m_hWnd, POINT{2, 2});
    // The result is ignored on purpose: with boxes at the ends of the int range, the search only
    // has to come back.
    map->FindVacantLocation();
    ui::PaintAll();
    o = map->GetViewOrigin();
    EXPECT_LE(std::abs(o.x), 1000000);
    EXPECT_LE(std::abs(o.y), 1000000);
    // A navigator that was never refreshed reports -1, so a positive scale shows that it worked
    // one out even for this graph.
    EXPECT_GT(map->GetNavigator()->GetScale(), 0.0f);
}

// ---- what the operator tells its open window ----

TEST_F(GraphWindow, OperatorPlacesNewItemsThroughItsOpenWindow) {
    Fixture f = ChainFixture();
    int x = 0, y = 0;
    MapWindow window(f.op.get());
    // Nothing is added between this call and the operator's own query, so both must arrive at the
    // same point.
    POINT vacant = window.map()->FindVacantLocation();
    ASSERT_TRUE(f.op->GetNewItemLocation(x, y));
    EXPECT_EQ(x, vacant.x);
    EXPECT_EQ(y, vacant.y);
}

TEST_F(GraphWindow, OperatorForwardsTypeBoxAndValidityChangesOfItsSubOperators) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    auto* map = static_cast<CountingDataMap*>(window.map());
    ui::PaintAll();
    const int before = map->rebuilds;
    // The announcement reaches the operator once per path from the
    // sub-operator (directly and through the output reading it): each one
    // rebuilds.
    f.subs[1]->NotifyDependents(FOREVER, PartID(f.subs[1]), kMsgInputTypesChanged);
    EXPECT_GT(map->rebuilds, before);
    f.subs[3]->NotifyDependents(FOREVER, PartID(f.subs[3]), kMsgInputTypesChanged);
    // The baseline is taken again after the output's type change, so the next check measures the
    // item message alone.
    const int afterOutput = map->rebuilds;
    f.subs[3]->NotifyDependents(FOREVER, PartID(f.subs[3]), kMsgItemChanged);
    EXPECT_EQ(map->rebuilds, afterOutput) << "other messages rebuild nothing";

    // The box is looked up after the rebuilds above, as a pointer taken earlier could belong to
    // items they replaced.
    DMOperator* box = BoxOf(map, f.subs[1]);
    ASSERT_NE(box, nullptr);
    for (RefMessage message : {RefMessage(kMsgItemBoxChanged), RefMessage(kMsgValidityChanged)}) {
        // Each pass starts with an empty dirty rectangle; otherwise the area left by the first
        // message would satisfy the check for the second.
        map->EmptyDirtyRect();
        map->SuppressPaint(true);
        f.subs[1]->NotifyDependents(FOREVER, PartID(f.subs[1]), message);
        map->SuppressPaint(false);
        RECT dirty = map->GetDirtyRect(), rect = box->GetRect();
        EXPECT_TRUE(EqualRect(&dirty, &rect)) << "message " << message;
    }
}

TEST_F(GraphWindow, OperatorAsksForScrollRangesAfterPasteCloneRedoAndKeyboardMoves) {
    Fixture f = ChainFixture();
    MapWindow window(f.op.get());
    auto* map = static_cast<CountingDataMap*>(window.map());
    // The expected count is raised by one in each check that should cause an update, so a missing
    // update and a doubled one both fail. Undo is compared without raising it.
    int count = map->scrollRangeUpdates;

    f.op->Copy(f.subs[0], false);
    ASSERT_TRUE(f.op->Paste(false, 300, 200));
    EXPECT_EQ(map->scrollRangeUpdates, ++count) << "paste";

    // Undo has to follow the paste directly, so that the paste is the step taken back here and
    // repeated by the redo.
    theHold.Undo();
    EXPECT_EQ(map->scrollRangeUpdates, count) << "undo";
    theHold.Redo();
    EXPECT_EQ(map->scrollRangeUpdates, ++count) << "redo";

    ASSERT_TRUE(f.op->DoMakeCloneCopy(f.subs[0], false));
    ASSERT_TRUE(f.op->DoPasteClone(false, 10, 10));
    EXPECT_EQ(map->scrollRangeUpdates, ++count) << "clone";

    // Everything is selected first so that the keyboard action has boxes to move.
    f.op->SelectAll();
    f.op->ExecuteAction(40010);
    EXPECT_EQ(map->scrollRangeUpdates, ++count) << "keyboard move";
}

}  // namespace
}  // namespace dataview_test
