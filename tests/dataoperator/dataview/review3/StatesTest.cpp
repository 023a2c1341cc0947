// The graph window's mouse mode and the frame's tool stay in step: a list
// notification that selects nothing new leaves the window's gesture alone,
// and a rebuild with the Pan tool chosen returns the window to panning.
#include <gtest/gtest.h>

#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/Hold.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

void Command(ParticleDataView* view, UINT id) { SendMessage(view->GetHWnd(), WM_COMMAND, id, 0); }

using StatesInStep = DataViewTest;

TEST_F(StatesInStep, AnOutputOrderNotificationThatSelectsNothingNewKeepsThePanModeAndRecordsNothing) {
    Fixture f = ThreePhaseFixture();
    PFDataOperator* op = f.op.get();
    op->SetPDViewDescriptionType(2);
    SetSelected(f.subs[2], true);
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    ui::PaintAll();
    DataMap* map = view->GetDataMap();
    auto* counting = dynamic_cast<CountingDataMap*>(map);
    Command(view, IDS_DVF_PAN_TOOL);
    ASSERT_EQ(ModeId(map), kPrePanToolMode);
    const int steps = theHold.NumUndoSteps();
    HWND list = view->GetOutputOrderList()->m_hWnd;
    SendMessage(view->GetHWnd(), WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(ModeId(map), kPrePanToolMode) << "the window is not rebuilt";
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_TRUE(Item(f.subs[2])->GetSelected());
    if (counting) {
        EXPECT_EQ(counting->rebuilds, 0);
    }
}

TEST_F(StatesInStep, ARebuildWithThePanToolChosenReturnsToPanningAndOneClickEndsIt) {
    Fixture f = ChainFixture();
    PFDataOperator* op = f.op.get();
    ParticleDataView* view = OpenFrame(op);
    ASSERT_NE(view, nullptr);
    DataMap* map = view->GetDataMap();
    Command(view, IDS_DVF_PAN_TOOL);
    ASSERT_EQ(view->GetTool(), kPanTool);
    ASSERT_EQ(ModeId(map), kPrePanToolMode);

    // An edit undone and redone rebuilds the window twice.
    SetSelected(f.subs[2], true);
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_EQ(ModeId(map), kPrePanToolMode) << "after the edit's rebuild";
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(ModeId(map), kPrePanToolMode) << "after undo";
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(ModeId(map), kPrePanToolMode) << "after redo";
    EXPECT_EQ(view->GetTool(), kPanTool);

    // One click on the tool turns panning off.
    Command(view, IDS_DVF_PAN_TOOL);
    EXPECT_EQ(view->GetTool(), kSelectTool);
    EXPECT_EQ(ModeId(map), kNormalMode);
    map->Rebuild();
    EXPECT_EQ(ModeId(map), kNormalMode) << "a rebuild after the tool is off stays normal";
}

}  // namespace
}  // namespace dataview_test
