// The command panel and the progress window as real SDL2 windows on an X
// server: a synthetic SDL click on a rollout's check box sets the parameter,
// a synthetic click on the progress window's Cancel makes ProgressUpdate
// answer false, and the panel is written as the screen shows it
// (toolwindows-sdl-panel.png). Without a display the shared starter brings
// up Xvfb; the test skips only when no X server can be started.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "PanelTestObject.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Progress.h"
#include "host/ui/Window.h"
#include "tests/support/SdlClick.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

namespace {

// The child's exit codes.
enum SdlPanelOutcome {
    kSdlPanelDone = 0,
    kSdlPanelNoWindow = 1,
    kSdlPanelNotSet = 2,
    kSdlPanelNotCancelled = 3,
    kSdlPanelNoPng = 4,
    kSdlPanelNoDisplay = 77
};

void Settle() {
    for (int i = 0; i < 10; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int RunSdlPanelScenario() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend()) return kSdlPanelNoDisplay;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    PreparePanelTestObjects();
    INode* node = ip->CreateObjectNode(new PanelTestObject("S"), "SDL Node");
    HWND panel = ip->OpenCommandPanel();
    ip->EditObject(node);
    Settle();
    IParamMap2* map = PanelTestObjectDesc()->GetParamMap(PanelTestObjectDesc()->GetParamBlockDesc(0));
    HWND check = map ? GetDlgItem(map->GetHWnd(), kPanelCheckId) : nullptr;
    if (!panel || !check || !SdlClickControl(check)) return kSdlPanelNoWindow;
    if (!node->GetObjectRef()->GetParamBlock(0)->GetInt(kPanelCheck)) return kSdlPanelNotSet;

    // Cancel on the progress window, clicked between two updates.
    ip->ProgressStart("Cache Update Progress", true);
    for (int i = 0; i < 10; ++i) {
        ip->ProgressUpdate(i, "Cache update");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    HWND cancel = GetDlgItem(ui::ProgressWindow(), IDCANCEL);
    if (!cancel || !SdlClickControl(cancel)) return kSdlPanelNoWindow;
    const bool goOn = ip->ProgressUpdate(50, "Cache update");
    ip->ProgressEnd();
    if (goOn || !ip->GetCancel()) return kSdlPanelNotCancelled;

    Settle();
    if (!ui::WriteScreenPng(panel, TestFolder::InProcess("toolwindows-sdl-panel.png"))) return kSdlPanelNoPng;
    ip->CloseCommandPanel();
    ip->ResetScene();
    ui::UseHeadlessBackend();
    return kSdlPanelDone;
}

TEST(SdlToolWindows, SyntheticClicksSetARolloutsCheckBoxAndCancelTheProgress) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunSdlPanelScenario());  // no exit handlers in the child: the parent reports
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    const int code = WEXITSTATUS(status);
    if (code == kSdlPanelNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kSdlPanelDone)
        << "1: no window or control, 2: the click did not set the parameter, 3: Cancel did not cancel, 4: no PNG";
}

}  // namespace
