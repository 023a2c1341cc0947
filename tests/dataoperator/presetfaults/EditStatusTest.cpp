// The editor's status line after the operator list grows: a Data Icon made
// in the scene and chosen in the main window's list is counted and named as
// the operator being edited ("5 Data Operators; editing Data Icon 001").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

const Class_ID kDataIcon(0x73626c02, 0x1eb34200);

class EditStatus : public ::testing::Test {
protected:
    // The UI reset comes before the responder is installed. Each message box is answered with OK,
    // so none waits for a person.
    void SetUp() override {
        ui::ResetForTests();
        theHold.Reset();
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    }
    // Runs even when an ASSERT ends the test early. The session closes first, while the undo
    // system and the UI it was using are still as it left them.
    void TearDown() override {
        session.Close();
        theHold.Reset();
        ui::ResetForTests();
    }
    // Called after each change and before the window is read again, so that the status line and
    // list have had turns to catch up.
    void Steps() {
        for (int i = 0; i < 3; ++i) session.Step();
    }
    EditSession session;
};

TEST_F(EditStatus, TheStatusLineFollowsTheListAndTheOperatorBeingEdited) {
    const std::filesystem::path folder = TestFolder::Process() / "edit-sessions" / "presetfaults";
    std::filesystem::create_directories(folder);
    EditOptions options;
    options.plugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    options.saveTo = (folder / "edit-status-demo.zvs").string();
    std::string error;
    ASSERT_EQ(session.Open(options, error), kEditOpened) << error;
    Steps();
    EditMainWindow* window = session.MainWindow();
    ASSERT_NE(window, nullptr);
    // The baseline: four operators here, so the one icon added below must make five.
    EXPECT_EQ(window->Status(), "4 Data Operators; editing Launch");

    Interface* ip = GetCOREInterface();
    auto* icon = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataIcon)));
    ASSERT_NE(icon, nullptr);
    ip->CreateObjectNode(icon, "Data Icon 001");
    Steps();
    HWND list = window->OperatorList();
    // Fatal on a mismatch, because the loop below reads exactly rows 0 to 4.
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 5);
    int row = -1;
    for (int i = 0; i < 5; ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        // A prefix test, so text after the name does not matter. Without a match row stays -1 and
        // the ASSERT below stops the test.
        if (std::string(text).rfind("Data Icon 001", 0) == 0) row = i;
    }
    ASSERT_GE(row, 0);
    SendMessage(list, LB_SETCURSEL, WPARAM(row), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the notification a user's click would
    // cause is sent by hand.
    SendMessage(window->hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
    Steps();
    EXPECT_EQ(ip->GetEditedNode(), ip->GetINodeByName("Data Icon 001"));
    EXPECT_EQ(window->Status(), "5 Data Operators; editing Data Icon 001");
}

}  // namespace
