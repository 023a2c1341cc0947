// The "Control" rollout in a real SDL2 window: a person clicks "Auto Update"
// in the command panel and sees "Update" disabled, clicks again and sees it
// enabled. Without a display the shared starter brings up Xvfb; the test
// skips only when no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/DataOpTestSupport.h"
#include "tests/support/SdlClick.h"
#include "tests/support/XServer.h"

namespace {

enum SdlRolloutOutcome { kSdlRolloutDone = 0, kSdlRolloutNoWindow = 1, kSdlRolloutWrong = 2, kSdlRolloutNoDisplay = 77 };

void SdlRolloutSettle() {
    for (int i = 0; i < 10; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int RunSdlRolloutScenario() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend()) return kSdlRolloutNoDisplay;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* node = ip->CreateObjectNode(dataop_test::Make(RADudeda::GetPFDataOperatorDesc()), "Operator");
    ip->OpenCommandPanel();
    ip->EditObject(node);
    SdlRolloutSettle();
    auto* op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
    IParamMap2* map = op ? op->ControlBlock()->GetMap() : nullptr;
    HWND rollout = map ? map->GetHWnd() : nullptr;
    HWND autoUpdate = rollout ? GetDlgItem(rollout, 1348) : nullptr;
    HWND update = rollout ? GetDlgItem(rollout, 1282) : nullptr;
    if (!autoUpdate || !update || !IsWindowEnabled(update)) return kSdlRolloutNoWindow;
    if (!SdlClickControl(autoUpdate, 5)) return kSdlRolloutNoWindow;
    if (!op->ControlBlock()->GetInt(RADudeda::kCtl_AutoUpdate) || IsWindowEnabled(update)) return kSdlRolloutWrong;
    SdlClickControl(autoUpdate, 5);
    if (op->ControlBlock()->GetInt(RADudeda::kCtl_AutoUpdate) || !IsWindowEnabled(update)) return kSdlRolloutWrong;
    ip->CloseCommandPanel();
    ip->ResetScene();
    ui::UseHeadlessBackend();
    return kSdlRolloutDone;
}

TEST(SdlControlRollout, ClickingAutoUpdateInTheRealPanelDisablesAndEnablesUpdate) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunSdlRolloutScenario());  // no exit handlers in the child: the parent reports
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    const int code = WEXITSTATUS(status);
    if (code == kSdlRolloutNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kSdlRolloutDone) << "1: no window or control, 2: Update did not follow Auto Update";
}

}  // namespace
