// The Data View frame as a window: where it opens, how its rectangle is
// remembered, the undo steps of opening and closing, activation, the time
// callback, the Delete command and the laid-out panels.
#include "tests/dataoperator/dataview/frame/FrameTestSupport.h"

#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

namespace dataview_test {
namespace {

// Drives a real frame window through the view's own calls and through window messages, then reads
// back the window's rectangle, the operator's stored view settings, the hold's undo steps and the
// host's registrations. Most tests open the view with OpenFrame, whose flag picks the cursor
// position (true) or the stored rectangle (false). Undo steps, host callbacks and the screen set
// for the frame are shared state outside the view, so tests take a count after the setup and
// compare it after the action. Settings and selections that must leave no undo step are written
// under a HoldSuspendGuard.
class Frame : public DataViewTest {};

RECT WindowRectOf(HWND hwnd) {
    // Zeroed first, so a call that fails gives an empty rectangle rather than indeterminate
    // numbers.
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd, &r);
    return r;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT r = WindowRectOf(child);
    POINT corner{r.left, r.top};
    // Converting the top left corner is enough: screen and client coordinates differ by an offset
    // here, so width and height carry over unchanged.
    ScreenToClient(GetParent(child), &corner);
    return RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
}

TEST_F(Frame, OpensAtTheCursorKeptOnTheMonitorWithItsPanels) {
    CountingOperatorPtr op = MakeCountingOperator();
    FrameScreen screen;
    screen.cursor = POINT{1915, 300};
    ParticleDataView* view = OpenFrame(op.get(), true, screen);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    RECT r = WindowRectOf(frame);
    // Cursor x - 40 would be 1875: held 50 pixels inside the monitor's right edge.
    EXPECT_EQ(r.left, 1870);
    // The top is the cursor's y less 10: 300 - 10 = 290. It needs no clamping, unlike the left
    // edge.
    EXPECT_EQ(r.top, 290);
    EXPECT_EQ(r.right - r.left, 751);
    EXPECT_EQ(r.bottom - r.top, 620);
    EXPECT_EQ(GetWindow(frame, GW_OWNER), ui::HostMainWindow());
    // The module measured its panel width once.
    EXPECT_EQ(ParticleDataView::MeasuredWidth(), 181);
    // The class with its icons, registered again after a reset of the window layer.
    WNDCLASSEX wc;
    ASSERT_TRUE(GetClassInfoEx(ModuleHandle(), kFrameClassName, &wc));
    EXPECT_NE(wc.hIcon, nullptr);
    EXPECT_NE(wc.hIconSm, nullptr);
    EXPECT_NE(GetDataViewState().frame.toolbarImages, nullptr);
    // Its panels.
    ASSERT_NE(view->GetDataMap(), nullptr);
    EXPECT_EQ(::GetParent(view->GetDataMap()->m_hWnd), frame);
    EXPECT_NE(GetDlgItem(view->GetStatusPanel(), kStatusControl), nullptr);
    ASSERT_NE(view->GetToolbar(), nullptr);
    EXPECT_EQ(view->GetToolbar()->GetNumItems(), 4);
    EXPECT_EQ(GetMenu(frame), view->GetMenuBar());
    EXPECT_EQ(GetMenuItemCount(view->GetMenuBar()), 5);
    // Open: registered with the host, recorded, the catcher ensured in the step.
    EXPECT_TRUE(GetCOREInterface()->IsDlgWndRegistered(frame));
    EXPECT_EQ(GetCOREInterface()->NumTimeChangeCallbacks(), 1);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Open Data View"});
    EXPECT_EQ(op->ensureCatcher, 1);
    EXPECT_EQ(op->enableCatcher, 1);

    // Closing destroys the window but not the view object, which is still queried below. The
    // handle was copied into frame beforehand so that IsWindow can be asked about the old window.
    view->CloseWindow();
    EXPECT_FALSE(view->IsOpen());
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(view->GetDataMap(), nullptr);
    EXPECT_EQ(GetCOREInterface()->NumTimeChangeCallbacks(), 0);
    EXPECT_FALSE(GetCOREInterface()->IsDlgWndRegistered(frame));
    EXPECT_EQ(GetCOREInterface()->NumDeleteUsers(), 0);
    EXPECT_EQ(op->disableCatcher, 1);
    EXPECT_EQ(op->autoUpdateOnClose, 1);
    // Outside an open step, closing records a step of its own next to the opening's.
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Open Data View", "Close Data View"}));
    EXPECT_EQ(AssertionCount(), 0);

    // After a reset of the window layer the class and the image list are made again.
    ui::ResetForTests();
    ASSERT_NE(OpenFrame(op.get(), false, screen), nullptr);
    EXPECT_TRUE(GetClassInfoEx(ModuleHandle(), kFrameClassName, &wc));
    EXPECT_EQ(ImageList_GetImageCount(GetDataViewState().frame.toolbarImages), 16);
}

TEST_F(Frame, OpeningAnOpenViewRestoresAMinimizedOneOrBringsItToTheTop) {
    OperatorPtr op = MakeDataOperator();
    FrameScreen screen;
    screen.cursor = POINT{500, 300};
    ParticleDataView* view = OpenFrame(op.get(), true, screen);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    // Taken after the first opening, so that its own step is part of the baseline.
    const int steps = theHold.NumUndoSteps();

    // A normal open view only comes to the top.
    HWND other = CreateWindowEx(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
    // Puts another window in front; otherwise the frame could be on top already and the check
    // would prove nothing.
    BringWindowToTop(other);
    // A new cursor position would give 860, 490 if the frame were placed again. The frame stays at
    // 460, 290, which is 500 - 40 and 300 - 10 from the first opening.
    screen.cursor = POINT{900, 500};
    ASSERT_EQ(OpenFrame(op.get(), true, screen), view);
    EXPECT_EQ(view->GetHWnd(), frame);
    EXPECT_EQ(WindowRectOf(frame).left, 460);
    EXPECT_EQ(WindowRectOf(frame).top, 290);
    HWND top[8];
    // Guards the read of top[0], which is uninitialised when no window is listed.
    ASSERT_GE(ui::TopLevelWindows(top, 8), 1);
    EXPECT_EQ(top[0], frame);

    // A minimized one comes back at the new rectangle.
    ShowWindow(frame, SW_MINIMIZE);
    EXPECT_TRUE(view->IsMinimized());
    ASSERT_EQ(OpenFrame(op.get(), true, screen), view);
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_FALSE(view->IsMinimized());
    RECT r = WindowRectOf(frame);
    // This time the new cursor counts: 900 - 40 = 860 and 500 - 10 = 490.
    EXPECT_EQ(r.left, 860);
    EXPECT_EQ(r.top, 490);
    EXPECT_EQ(r.right - r.left, 751);
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "bringing an open view forward records nothing";
}

TEST_F(Frame, TheRememberedRectangle) {
    struct Case {
        const char* what;
        int show;  // 0: left as it is, else the ShowWindow command before closing
        bool stored;
    };
    const Case cases[] = {{"normal", 0, true}, {"maximized", SW_MAXIMIZE, false}, {"minimized", SW_MINIMIZE, false}};
    for (const Case& c : cases) {
        // A fresh operator for each case, so the origin starts at 0 and a value left by an earlier
        // case can't pass for a stored one.
        OperatorPtr op = MakeDataOperator();
        FrameScreen screen;
        screen.hostWindow = RECT{100, 50, 1700, 1000};
        screen.cursor = POINT{500, 300};
        ParticleDataView* view = OpenFrame(op.get(), true, screen);
        ASSERT_NE(view, nullptr) << c.what;
        // The test for 0 is needed because 0 is also SW_HIDE: passing it on would hide the frame
        // in the normal case.
        if (c.show) ShowWindow(view->GetHWnd(), c.show);
        view->CloseWindow();
        if (c.stored) {
            // The origin is stored relative to the host window's corner: 460 - 100 = 360 and 290 -
            // 50 = 240.
            EXPECT_EQ(op->GetPDViewOriginX(), 460 - 100) << c.what;
            EXPECT_EQ(op->GetPDViewOriginY(), 290 - 50) << c.what;
        } else {
            EXPECT_EQ(op->GetPDViewOriginX(), 0) << c.what;
            EXPECT_EQ(op->GetPDViewOriginY(), 0) << c.what;
        }
        // The size holds in all three cases: closing a maximized or minimized frame must not put
        // that state's dimensions in place of 751 by 620.
        EXPECT_EQ(op->GetPDViewWidth(), 751) << c.what;
        EXPECT_EQ(op->GetPDViewHeight(), 620) << c.what;
    }
}

TEST_F(Frame, AnInteractiveMoveIsStoredAtItsEndWithoutUndo) {
    OperatorPtr op = MakeDataOperator();
    FrameScreen screen;
    screen.hostWindow = RECT{100, 50, 1700, 1000};
    ParticleDataView* view = OpenFrame(op.get(), true, screen);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    const int steps = theHold.NumUndoSteps();
    // These two messages bracket a drag by the user, and the move between them stands for the drag
    // itself. The rectangle is written when the second one arrives.
    SendMessage(frame, WM_ENTERSIZEMOVE, 0, 0);
    MoveWindow(frame, 300, 200, 900, 700, TRUE);
    EXPECT_EQ(op->GetPDViewOriginX(), 0) << "nothing is stored while the move runs";
    // Opens a step so that a record made by the store would show up as pending; Cancel then drops
    // the step and leaves the stored values alone.
    theHold.Begin();
    SendMessage(frame, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(theHold.NumPendingRecords(), 0) << "not even inside an open step";
    theHold.Cancel();
    // Relative to the host window at 100, 50: 300 - 100 = 200 and 200 - 50 = 150.
    EXPECT_EQ(op->GetPDViewOriginX(), 200);
    EXPECT_EQ(op->GetPDViewOriginY(), 150);
    EXPECT_EQ(op->GetPDViewWidth(), 900);
    EXPECT_EQ(op->GetPDViewHeight(), 700);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    // The next opening at the stored rectangle uses it.
    view->CloseWindow();
    view = OpenFrame(op.get(), false, screen);
    ASSERT_NE(view, nullptr);
    RECT r = WindowRectOf(view->GetHWnd());
    // The host window's corner is added back: 200 + 100 = 300 and 150 + 50 = 200.
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 900);
}

TEST_F(Frame, UndoingTheOpeningClosesAndRedoReopensAtTheStoredRectangle) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    // No size-move messages surround this move, so the rectangle that redo restores doesn't come
    // from the end of an interactive move.
    MoveWindow(view->GetHWnd(), 333, 222, 800, 640, TRUE);
    ASSERT_EQ(UndoLabels(), std::vector<std::string>{"Open Data View"});

    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(view->IsOpen());
    // After the close the view may return null or a dead handle; both are accepted, a live window
    // is not.
    EXPECT_EQ(view->GetHWnd() ? IsWindow(view->GetHWnd()) : FALSE, FALSE);
    EXPECT_EQ(theHold.NumUndoSteps(), 0) << "closing by undo records no step";
    EXPECT_EQ(theHold.NumRedoSteps(), 1);

    ASSERT_TRUE(theHold.Redo());
    ASSERT_TRUE(view->IsOpen());
    RECT r = WindowRectOf(view->GetHWnd());
    EXPECT_EQ(r.left, 333);
    EXPECT_EQ(r.top, 222);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 640);
    // Redo moves the same step back to the undo side. If reopening recorded a step of its own, the
    // count would be 2.
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);

    // Closing, undone, opens again; redone, closes.
    view->CloseWindow();
    ASSERT_EQ(theHold.LastUndoLabel(), "Close Data View");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(view->IsOpen());
    ASSERT_TRUE(theHold.Redo());
    EXPECT_FALSE(view->IsOpen());
    // The opening and the closing, one step each; the undo and redo in between added none.
    EXPECT_EQ(theHold.NumUndoSteps(), 2);
}

TEST_F(Frame, OpeningAndClosingInsideAnOpenStep) {
    CountingOperatorPtr op = MakeCountingOperator();
    // Opening inside a step: no record of its own and no catcher ensured.
    theHold.Begin();
    ParticleDataView* view = OpenFrame(op.get(), false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
    EXPECT_EQ(op->ensureCatcher, 0);
    // Enabling the catcher goes with each opening, while ensuring that it exists is left out
    // inside a foreign step.
    EXPECT_EQ(op->enableCatcher, 1);
    // Closing inside a step joins it without accepting it.
    view->CloseWindow();
    // Depth 1 means the step begun by the test is still open: the close added its record but left
    // accepting to the caller, whose label the step then takes.
    EXPECT_EQ(theHold.GetBeginDepth(), 1);
    EXPECT_EQ(theHold.NumPendingRecords(), 1);
    theHold.Accept("Load Preset");
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.UndoStepLabel(0), "Load Preset");
    // The step's first record comes from the close, since the opening added none.
    EXPECT_EQ(theHold.UndoStepRecordDescription(0, 0), "PDViewCloseRest");

    // While the hold is suspended (a scene reset, a file load) nothing is recorded.
    ASSERT_NE(OpenFrame(op.get(), false), nullptr);
    // Counted after the second opening, which ran with the hold active, so that just the close is
    // measured.
    const int steps = theHold.NumUndoSteps();
    {
        HoldSuspendGuard guard;
        view->CloseWindow();
    }
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

TEST_F(Frame, DeletingAnOperatorWithItsViewOpenRecordsNothing) {
    OperatorPtr op = MakeDataOperator();
    ASSERT_NE(OpenFrame(op.get(), true), nullptr);
    // Fetched now, because the view is reached through the operator that is about to go.
    HWND frame = op->GetDataView()->GetHWnd();
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    // An open step makes a record from the closing frame visible as pending while the operator is
    // destroyed.
    theHold.Begin();
    op.reset();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
    theHold.Accept("Delete Operator");
    // Accepting a step without records adds nothing, so the 1 is still the opening's step.
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(GetCOREInterface()->NumTimeChangeCallbacks(), 0);
    EXPECT_EQ(GetCOREInterface()->NumDeleteUsers(), 0);
    // The opening's record outlived its view: undoing and redoing it does nothing.
    EXPECT_TRUE(theHold.Undo());
    EXPECT_TRUE(theHold.Redo());
    EXPECT_EQ(CountFrameWindows(), 0);
}

// A frame class of the same name that refuses its windows, as a window that
// cannot be made.
LRESULT RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning -1 from WM_CREATE makes Windows destroy the window and CreateWindowEx return null,
    // which is the failure wanted here.
    if (message == WM_CREATE) return -1;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Frame, AWindowThatCannotBeMadeShowsItsBoxAndLeavesTheViewClosed) {
    WNDCLASSEX wc;
    wc.lpfnWndProc = &RefusingProc;
    wc.hInstance = ModuleHandle();
    wc.lpszClassName = kFrameClassName;
    // Must come before the view opens: with the name already taken, the frame is created with the
    // refusing procedure.
    ASSERT_TRUE(RegisterClassEx(&wc));
    OperatorPtr op = MakeDataOperator();
    SetFrameScreen(FrameScreen());
    // Open is called directly, after setting the screen by hand, because its return value is what
    // is tested.
    EXPECT_FALSE(op->GetDataView()->Open(true));
    EXPECT_FALSE(op->GetDataView()->IsOpen());
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Error creating Dialog");
    // A failed opening must leave no trace: neither an undo step nor a time callback for a window
    // that doesn't exist.
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(GetCOREInterface()->NumTimeChangeCallbacks(), 0);
}

TEST_F(Frame, AStoredSizeBelowTheRangeIsClampedWhenOpening) {
    OperatorPtr op = MakeDataOperator();
    {
        HoldSuspendGuard guard;
        // Written straight to the parameter block, with one value too small and one negative; both
        // come out as 50.
        op->GetControlBlock()->SetValue(kCtl_PDViewWidth, 0, 10);
        op->GetControlBlock()->SetValue(kCtl_PDViewHeight, 0, -3);
    }
    ParticleDataView* view = OpenFrame(op.get(), false);
    ASSERT_NE(view, nullptr);
    RECT r = WindowRectOf(view->GetHWnd());
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 50);
    // A frame of a few pixels lays out without complaint.
    MoveWindow(view->GetHWnd(), 10, 10, 12, 9, TRUE);
    ui::PaintAll();
    EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(Frame, TimeChangesAndKeysReachTheGraphWindow) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND map = view->GetDataMap()->m_hWnd;
    int refreshes = 0;
    std::vector<UINT> keys;
    ui::SetMessageSpy([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
        if (hwnd != map) return;
        if (message == kDataMapRefreshDynamicNames) ++refreshes;
        // The range also covers WM_CHAR and its relatives, so an extra character message for 'A'
        // would appear in the list and fail the comparison.
        if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP && wParam == 'A') keys.push_back(message);
    });
    GetCOREInterface()->SetTime(320);
    // Sent to the frame but counted at the graph window, which shows that the frame passes them
    // on.
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP})
        SendMessage(view->GetHWnd(), message, 'A', 0);
    // The spy holds references to locals of this test, so it has to be removed before they go out
    // of scope.
    ui::SetMessageSpy(nullptr);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}));
    view->CloseWindow();
    // A time change after closing must not reach the closed view.
    GetCOREInterface()->SetTime(0);
    EXPECT_EQ(GetCOREInterface()->NumTimeChangeCallbacks(), 0);
}

TEST_F(Frame, DeleteWorksOnlyWhileTheFrameIsActive) {
    CountingOperatorPtr op = MakeCountingOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* b = AddSub(op.get(), kValue, 150, 0);
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    HWND other = CreateWindowEx(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);

    SetActiveWindow(other);
    EXPECT_FALSE(view->IsDeleteHookRegistered());
    // Kept as a baseline, since opening and switching may already have caused more than one; the
    // last check then asks for exactly one more.
    const int deactivations = op->deactivateActions;
    EXPECT_GE(deactivations, 1);
    {
        HoldSuspendGuard guard;
        // Selected with the hold suspended, so that the selection leaves no undo step behind.
        Item(a)->SetSelected(true);
    }
    // Brings the graph window in line with the selection set on the item, so that Delete has
    // something to act on.
    view->GetDataMap()->Rebuild();
    GetCOREInterface()->InvokeDeleteCommand();
    EXPECT_EQ(op->NumSubOperators(), 2) << "an inactive frame leaves Delete to others";

    const int activations = op->activateActions;
    SetActiveWindow(frame);
    EXPECT_TRUE(view->IsDeleteHookRegistered());
    EXPECT_EQ(op->activateActions, activations + 1);
    GetCOREInterface()->InvokeDeleteCommand();
    // Just the selected one goes; b, which was not selected, stays.
    ASSERT_EQ(op->NumSubOperators(), 1);
    EXPECT_EQ(op->GetSubOperator(0), b);
    EXPECT_EQ(theHold.LastUndoLabel(), "Delete");

    SetActiveWindow(other);
    EXPECT_EQ(op->deactivateActions, deactivations + 1);
    EXPECT_EQ(GetCOREInterface()->NumDeleteUsers(), 0);
}

TEST_F(Frame, ThePanelsTakeTheirPlacesAndTheLayoutSettles) {
    OperatorPtr op = MakeDataOperator();
    {
        HoldSuspendGuard guard;
        // A frame whose client area is 800 by 600: borders of 4, a caption
        // and a menu bar of 20.
        op->SetPDViewWidth(808);
        op->SetPDViewHeight(648);
        op->SetPDViewDescriptionType(3);
    }
    ParticleDataView* view = OpenFrame(op.get(), false);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    // Layout runs as part of painting, so the pending paint has to be handled before rectangles
    // are read.
    ui::PumpMessages();
    RECT client;
    GetClientRect(frame, &client);
    ASSERT_EQ(client.right, 800);
    ASSERT_EQ(client.bottom, 600);
    // The rectangles of the layout with K = 181, the divider 110 and the
    // navigator in the band's right part.
    RECT graph = ChildRect(view->GetDataMap()->m_hWnd);
    EXPECT_EQ(graph.left, 1);
    EXPECT_EQ(graph.top, 0);
    // The graph ends 196 short of the client's right edge: 800 - 196 = 604.
    EXPECT_EQ(graph.right, 604);
    EXPECT_EQ(graph.bottom, 465);
    RECT nav = ChildRect(view->GetNavigator()->m_hWnd);
    EXPECT_TRUE(IsWindowVisible(view->GetNavigator()->m_hWnd));
    EXPECT_EQ(nav.left, 607);
    EXPECT_EQ(nav.top, 468);
    EXPECT_EQ(nav.right, 799);
    EXPECT_EQ(nav.bottom, 574);
    RECT toolbar = ChildRect(view->GetToolbarPanel());
    EXPECT_EQ(toolbar.left, 708);
    EXPECT_EQ(toolbar.top, 579);
    EXPECT_EQ(toolbar.right, 800);
    RECT grab = view->GetGrabRect();
    EXPECT_EQ(grab.left, 1);
    // The grab strip overlaps its neighbours by a pixel: it starts at 464 while the graph ends at
    // 465, and ends at 469 while the navigator starts at 468.
    EXPECT_EQ(grab.top, 464);
    EXPECT_EQ(grab.right, 799);
    EXPECT_EQ(grab.bottom, 469);
    // The strip between the panels and the status row in the frame's colour.
    ui::PaintAll();
    // Row 576 lies between the navigator's bottom at 574 and the toolbar's top at 579, so no panel
    // covers it.
    EXPECT_EQ(ui::WindowPixel(frame, 300, 576), ColorMan()->GetColor(15));

    // A repaint runs one layout; the layout asks for no further paint.
    int paints = 0;
    ui::SetMessageSpy([&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (hwnd == frame && message == WM_PAINT) ++paints;
    });
    InvalidateRect(frame, nullptr, TRUE);
    ui::PumpMessages();
    // The second pump would deliver a paint that the first layout had asked for, and the count
    // would then be 2.
    ui::PumpMessages();
    ui::SetMessageSpy(nullptr);
    EXPECT_EQ(paints, 1);

    // Maximizing only lays out again: no selection step.
    const int steps = theHold.NumUndoSteps();
    ShowWindow(frame, SW_MAXIMIZE);
    EXPECT_TRUE(view->IsMaximized());
    ui::PumpMessages();
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    GetClientRect(frame, &client);
    graph = ChildRect(view->GetDataMap()->m_hWnd);
    // The same 196 as at a width of 800: the extra width goes to the graph.
    EXPECT_EQ(graph.right, client.right - 196);
}

TEST_F(Frame, ChangingTheSettingsRedrawsTheOpenFrame) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND map = view->GetDataMap()->m_hWnd;
    RECT before = ChildRect(map);
    op->SetPDViewShowParameters(false);  // the operator redraws: the graph window widens at once
    RECT after = ChildRect(map);
    EXPECT_GT(after.right, before.right);
    op->SetPDViewDivider(200);
    // The one pixel overlap with the grab strip must survive a moved divider. No messages are
    // pumped, so the setter itself has to trigger the layout.
    EXPECT_EQ(ChildRect(map).bottom, view->GetGrabRect().top + 1);
}

}  // namespace
}  // namespace dataview_test
