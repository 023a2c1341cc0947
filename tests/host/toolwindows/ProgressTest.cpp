// The progress window through the core interface on the headless backend:
// the calls are recorded, the window shows title, bar and Cancel, the other
// windows take no input while it runs, the cancel hook and a click on Cancel
// stop the task, and a second start is refused.
#include <gtest/gtest.h>

#include <string>

#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Progress.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

class Progress : public ::testing::Test {
protected:
    void SetUp() override { ui::ResetForTests(); }
    void TearDown() override { ui::ResetForTests(); }
    Interface* ip = GetCOREInterface();
};

TEST_F(Progress, RecordsItsCallsAndDisablesTheOtherWindowsWhileItRuns)
{
    HWND main = ip->GetMAXHWnd();
    ASSERT_TRUE(IsWindowEnabled(main));
    ASSERT_TRUE(ip->ProgressStart("Cache Update Progress", true));
    HWND w = ui::ProgressWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowTextString(w), "Cache Update Progress");
    EXPECT_EQ(GetWindow(w, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, IDCANCEL)));
    EXPECT_TRUE(ip->ProgressUpdate(25, "Cache update frame 10"));
    EXPECT_EQ(GetWindowTextString(GetDlgItem(w, ui::kProgressTextId)), "Cache update frame 10");
    EXPECT_TRUE(ip->ProgressUpdate(60));  // an empty text keeps the line
    EXPECT_EQ(GetWindowTextString(GetDlgItem(w, ui::kProgressTextId)), "Cache update frame 10");
    ASSERT_TRUE(ui::WriteWindowPng(w, TestFolder::InProcess("toolwindows-progress.png")));
    // The bar is filled in the highlight colour up to 60 % of its width.
    HWND bar = GetDlgItem(w, ui::kProgressBarId);
    RECT br;
    GetClientRect(bar, &br);
    EXPECT_EQ(ui::WindowPixel(bar, br.right * 50 / 100, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(ui::WindowPixel(bar, br.right * 70 / 100, 2), GetSysColor(COLOR_WINDOW));
    ip->ProgressEnd();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(ui::ProgressWindow(), nullptr);

    const auto& calls = ui::ProgressCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, ui::ProgressCall::Start);
    EXPECT_EQ(calls[0].text, "Cache Update Progress");
    EXPECT_TRUE(calls[0].flag);
    EXPECT_TRUE(calls[0].answer);
    EXPECT_EQ(calls[1].kind, ui::ProgressCall::Update);
    EXPECT_EQ(calls[1].percent, 25);
    EXPECT_EQ(calls[1].text, "Cache update frame 10");
    EXPECT_TRUE(calls[1].answer);
    EXPECT_EQ(calls[2].percent, 60);
    EXPECT_EQ(calls[3].kind, ui::ProgressCall::End);
}

TEST_F(Progress, TheHookCancelsAndGetCancelFollows)
{
    std::vector<int> asked;
    ui::SetProgressCancelHook([&](int percent, const std::string&) {
        asked.push_back(percent);
        return percent >= 50;
    });
    ASSERT_TRUE(ip->ProgressStart("Cache Update Progress", true));
    EXPECT_TRUE(ip->ProgressUpdate(0, "a"));
    EXPECT_FALSE(ip->GetCancel());
    EXPECT_FALSE(ip->ProgressUpdate(50, "b"));
    EXPECT_TRUE(ip->GetCancel());
    EXPECT_FALSE(ip->ProgressUpdate(60, "c"));  // stays cancelled; the hook is not asked again
    EXPECT_EQ(asked, (std::vector<int>{0, 50}));
    // The task asked "Cancel cache update?" and the user said No.
    ip->SetCancel(false);
    EXPECT_FALSE(ip->GetCancel());
    ui::SetProgressCancelHook(nullptr);
    EXPECT_TRUE(ip->ProgressUpdate(70, "d"));
    ip->SetCancel(true);
    EXPECT_FALSE(ip->ProgressUpdate(80, "e"));
    ip->ProgressEnd();
    EXPECT_TRUE(ip->GetCancel());  // readable after the end
    ASSERT_TRUE(ip->ProgressStart("again", true));
    EXPECT_FALSE(ip->GetCancel());  // a new start clears it
    ip->ProgressEnd();
}

TEST_F(Progress, CancelButtonStopsTheTaskAndNothingCancelsWithoutHookOrButton)
{
    ASSERT_TRUE(ip->ProgressStart("Cancelable", true));
    for (int p = 0; p <= 100; p += 10) EXPECT_TRUE(ip->ProgressUpdate(p, "step"));  // no hook: never cancels
    HWND cancel = GetDlgItem(ui::ProgressWindow(), IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    RECT r;
    GetClientRect(cancel, &r);
    ui::Click(cancel, POINT{r.right / 2, r.bottom / 2});
    EXPECT_TRUE(ip->GetCancel());
    EXPECT_FALSE(ip->ProgressUpdate(100, "step"));
    ip->ProgressEnd();

    // Not cancelable: no button, and the hook is not asked.
    bool asked = false;
    ui::SetProgressCancelHook([&](int, const std::string&) { return asked = true; });
    ASSERT_TRUE(ip->ProgressStart("Fixed", false));
    EXPECT_EQ(GetDlgItem(ui::ProgressWindow(), IDCANCEL), nullptr);
    EXPECT_TRUE(ip->ProgressUpdate(50, "half"));
    EXPECT_FALSE(asked);
    ip->ProgressEnd();
}

TEST_F(Progress, ASecondStartIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(ip->ProgressStart("First", true));
    HWND w = ui::ProgressWindow();
    ip->SetCancel(true);
    EXPECT_FALSE(ip->ProgressStart("Second", false));
    EXPECT_EQ(ui::ProgressWindow(), w);
    EXPECT_EQ(GetWindowTextString(w), "First");
    EXPECT_TRUE(ip->GetCancel());  // the refused start did not clear it
    EXPECT_NE(GetDlgItem(w, IDCANCEL), nullptr);
    ip->ProgressEnd();
    EXPECT_FALSE(ui::ProgressRunning());
    ip->ProgressEnd();  // a second end does nothing
    const auto& calls = ui::ProgressCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2].kind, ui::ProgressCall::Start);
    EXPECT_FALSE(calls[2].answer);
}

}  // namespace
