// Window handles name one window for the program's life: a handle held past
// its window's end (an expose window the user closed) answers dead and acts
// on nothing, whatever windows are made after it.
#include <gtest/gtest.h>

#include <set>

#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using WindowHandles = DataViewTest;

TEST_F(WindowHandles, AStaleHandleNeverNamesAWindowMadeLater) {
    std::set<HWND> seen;
    HWND stale = CreateWindowEx(0, "STATIC", "gone", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    seen.insert(stale);
    ASSERT_TRUE(DestroyWindow(stale));
    // Windows of the same size and class are made and destroyed many times:
    // freed storage comes back at once in a plain build.
    for (int i = 0; i < 200; ++i) {
        HWND w = CreateWindowEx(0, "STATIC", "next", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(seen.insert(w).second) << "handle " << i << " was given before";
        EXPECT_FALSE(IsWindow(stale));
        if (i % 2 == 0) DestroyWindow(w);
    }
    HWND live = CreateWindowEx(0, "STATIC", "live", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(DestroyWindow(stale)) << "the stale handle destroys nothing";
    EXPECT_TRUE(IsWindow(live));
    EXPECT_FALSE(SetWindowText(stale, "renamed"));
    EXPECT_EQ(GetWindowTextString(live), "live");
    DestroyWindow(live);
}

}  // namespace
}  // namespace dataview_test
