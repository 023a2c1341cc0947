// What the normal mode shows while the pointer only hovers, and what the band
// draws over the items.
#include <gtest/gtest.h>

#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using Hovering = DataViewTest;

TEST_F(Hovering, ABoolOutputUnderThePointerShowsTheFilterSocketsOfOpenBoxes) {
    Scene s;
    ReferenceTarget* condition = s.Add(kCondition, 40, 40);
    ReferenceTarget* convert = s.Add(kConvert, 240, 40);
    DataMap* map = s.Open();
    DMHook* out = s.Box(condition)->GetOutputHook();
    DMHook* filter = s.Box(convert)->GetFilterHook();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(filter, nullptr);
    // The socket has to be hidden at the start, or finding it shown after the move would prove
    // nothing.
    ASSERT_FALSE(filter->IsShown());
    MoveTo(map, CentreOf(map, out));
    EXPECT_TRUE(filter->IsShown());
    EXPECT_EQ(ModeId(map), kPreLinkHookMode) << "hovering a hook marker arms the wire drag";
}

TEST_F(Hovering, TheBandIsDrawnDottedInDarkGrey) {
    Scene s;
    s.Add(kValue, 300, 220);
    DataMap* map = s.Open();
    ui::PaintAll();
    // The press and the last move set the band's corners, (20, 30) and (150, 120), so its top edge
    // runs along y = 30.
    Press(map, POINT{20, 30});  // the band's start
    MoveTo(map, POINT{22, 32}, MK_LBUTTON);
    MoveTo(map, POINT{30, 40}, MK_LBUTTON);
    MoveTo(map, POINT{150, 120}, MK_LBUTTON);
    ui::PaintAll();
    ASSERT_EQ(ModeId(map), kBoxSelectionMode);
    int dark = 0, other = 0;
    // The corners are left out, which leaves 128 pixels. More than 30 must be dark and more than
    // 30 not, so a missing edge and a solid one both fail, while the exact dash pattern stays
    // free.
    for (int x = 21; x < 149; ++x) {
        COLORREF c = ui::WindowPixel(map->m_hWnd, x, 30);
        (c == COLORREF(0x5A5A5A) ? dark : other) += 1;
    }
    EXPECT_GT(dark, 30) << "the top edge is drawn";
    EXPECT_GT(other, 30) << "with gaps: the pen is dotted";
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 90, 80), COLORREF(0xC5C5C5)) << "the band is hollow";
    Release(map, POINT{150, 120});
    ui::PaintAll();
    // This point lies on the former top edge, so a band that was not erased could still show here.
    EXPECT_EQ(ui::WindowPixel(map->m_hWnd, 60, 30), COLORREF(0xC5C5C5)) << "the band is gone after the release";
}

}  // namespace
}  // namespace dataview_test
