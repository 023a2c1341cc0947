// The editor's status line shows only its latest text: each new text is
// drawn on an erased line, never over the one before.
#include <gtest/gtest.h>

#include "app/EditMainWindow.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using StatusLine = DataViewTest;

// The client points of the status line that differ from its background.
std::vector<POINT> Ink(HWND status) {
    RECT r;
    GetClientRect(status, &r);
    const COLORREF background = ui::WindowPixel(status, r.right - 2, r.bottom / 2);
    std::vector<POINT> ink;
    // Inside the sunken edge.
    for (int y = 3; y < r.bottom - 3; ++y)
        for (int x = 3; x < r.right - 4; ++x)
            if (ui::WindowPixel(status, x, y) != background) ink.push_back(POINT{x, y});
    return ink;
}

TEST_F(StatusLine, ASecondTextIsDrawnOnAnErasedLine) {
    EditMainWindow main{EditActions{}};
    ASSERT_TRUE(main.Create(RECT{0, 0, 480, 300}));
    HWND status = main.StatusLine();
    ASSERT_NE(status, nullptr);
    main.SetStatus("WWWWWWWWWWWWWWWWWWWW MMMMMMMMMMMMMMMMMMMM");
    ui::PumpMessages();
    ui::WriteWindowPng(main.hwnd(), TestFolder::InProcess("review3_status_line_first.png"));
    const size_t first = Ink(status).size();
    ASSERT_GT(first, 50u) << "the first text shows";
    main.SetStatus("Ready.");
    ui::PumpMessages();
    const std::vector<POINT> second = Ink(status);
    EXPECT_GT(second.size(), 0u) << "the second text shows";
    EXPECT_LT(second.size(), first / 4) << "and nothing of the first is left";
    int farInk = 0;
    for (const POINT& p : second) farInk += p.x >= 60 ? 1 : 0;
    EXPECT_EQ(farInk, 0) << "ink where only the first text reached";
    ui::WriteWindowPng(main.hwnd(), TestFolder::InProcess("review3_status_line.png"));
    main.Destroy();
}

}  // namespace
}  // namespace dataview_test
