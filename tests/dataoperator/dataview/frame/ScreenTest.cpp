// The frame on screen: the divider dragged with the mouse, and a picture of
// the frame with the demo's "Launch" operator.
#include <filesystem>

#include "tests/dataoperator/dataview/frame/FrameTestSupport.h"

#include "app/DemoScene.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ClassDirectory.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

// Works on frames that are really shown: one test drags the divider with simulated mouse events,
// the other builds the demo scene, opens its operator and writes a picture of the frame. The drag
// test owns its operator, while the picture test uses one that belongs to the scene. That scene is
// global, so the second test resets it both before building and after the picture is written.
class FrameScreenTest : public DataViewTest {};

// Mouse events are given in screen coordinates while the layout counts from the client area.
// Points outside the client area are allowed; the drag uses a negative y.
POINT ScreenPoint(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

TEST_F(FrameScreenTest, TheDividerIsDraggedAndAShortBandHidesTheDepot) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND frame = view->GetHWnd();
    RECT client;
    GetClientRect(frame, &client);
    const int B = client.bottom;
    const RECT grab = view->GetGrabRect();
    // The status row takes 22 pixels, the gap above it 4 and the default divider 110. The steps
    // below count from this layout, so a different start ends the test.
    ASSERT_EQ(grab.top, B - 22 - 4 - 110);
    const int x = 200, y = grab.top + 3;

    // Hovering shows the divider cursor.
    ui::MouseEvent(WM_MOUSEMOVE, ScreenPoint(frame, x, y));
    EXPECT_EQ(ui::CursorId(ui::CurrentCursor()), kDividerCursor);
    // Dragged to 60 pixels above the bottom: the divider follows.
    ui::MouseEvent(WM_LBUTTONDOWN, ScreenPoint(frame, x, y), MK_LBUTTON);
    // With the mouse captured, the frame keeps getting moves when the pointer leaves it, which the
    // drag to y -80 relies on.
    EXPECT_EQ(GetCapture(), frame);
    ui::MouseEvent(WM_MOUSEMOVE, ScreenPoint(frame, x, B - 60), MK_LBUTTON);
    // 60 pixels above the bottom, less 25, gives 35.
    EXPECT_EQ(op->GetPDViewDivider(), 35);
    EXPECT_EQ(view->GetGrabRect().top, B - 26 - 35) << "the frame is laid out again at once";
    // Above the client area: B - T - 25.
    ui::MouseEvent(WM_MOUSEMOVE, ScreenPoint(frame, x, -80), MK_LBUTTON);
    EXPECT_EQ(op->GetPDViewDivider(), B - 25);
    // Released at 15: the old divider comes back and the depot goes.
    ui::MouseEvent(WM_MOUSEMOVE, ScreenPoint(frame, x, B - 40), MK_LBUTTON);
    // 40 - 25 = 15. The short value is in force while the button is down, and the depot is dealt
    // with only on release.
    EXPECT_EQ(op->GetPDViewDivider(), 15);
    ui::MouseEvent(WM_LBUTTONUP, ScreenPoint(frame, x, B - 40));
    EXPECT_EQ(op->GetPDViewDivider(), 110);
    EXPECT_FALSE(op->GetPDViewShowDepot());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(op->GetPDViewDescriptionType(), 0) << "the description went with the depot";
}

TEST_F(FrameScreenTest, PictureOfTheLaunchOperator) {
    ClassDirectory& classes = GetClassDirectory();
    // The directory may already hold these classes from elsewhere in the process. Both are added
    // together, so looking for one of them is enough.
    if (!classes.FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID())) {
        classes.AddClass(GetPFDataOperatorDesc());
        classes.AddClass(GetPFDataTestDesc());
    }
    GetCOREInterface()->ResetScene();
    std::string error;
    INode* system = BuildLaunchScene(4, 10, error);
    ASSERT_NE(system, nullptr) << error;
    INode* launch = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(launch, nullptr);
    // The scene owns this operator, so the pointer is not to be used after the reset at the end.
    auto* op = dynamic_cast<PFDataOperator*>(launch->GetObjectRef());
    ASSERT_NE(op, nullptr);
    FrameScreen screen;
    screen.cursor = POINT{300, 200};
    ParticleDataView* view = OpenFrame(op, true, screen);
    ASSERT_NE(view, nullptr);
    char title[64] = {0};
    GetWindowText(view->GetHWnd(), title, 64);
    EXPECT_STREQ(title, "Launch");
    // The view starts at the top-left corner of the graph.
    DataMap* map = view->GetDataMap();
    DataMapExtentCallback extent;
    map->ApplyCallback(&extent);
    const POINT origin = map->GetViewOrigin();
    // ScrollBy takes a distance, so the present origin is subtracted. With the extent starting at
    // 50 and the origin at 0 it scrolls by 38, which leaves a margin of 12 before the first item.
    map->ScrollBy(extent.m_extent.left - 12 - origin.x, extent.m_extent.top - 12 - origin.y);
    SetActiveWindow(view->GetHWnd());
    // Painting is completed first, so that the picture shows the scrolled graph.
    ui::PaintAll();
    const std::string path = (TestFolder::Process() / "dataview-frame.png").string();
    EXPECT_TRUE(ui::WriteWindowPng(view->GetHWnd(), path));
    GetCOREInterface()->ResetScene();
    EXPECT_EQ(CountFrameWindows(), 0) << "the reset deleted the operator and its frame";
}

}  // namespace
}  // namespace dataview_test
