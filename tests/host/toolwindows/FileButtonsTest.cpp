// File buttons of parameter maps in the command panel: an open button runs the
// open dialog with the definition's caption, file types and current value and
// stores the chosen path in one undo step; Cancel changes nothing; a save
// button whose overwrite prompt is answered No changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "PanelTestObject.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

// Drives the file buttons of a parameter map the way a user would, by clicks in a live rollout,
// with responders standing in for the person at the dialogs. The fixture puts one object under
// edit and keeps its parameter block and rollout window. Each test installs its responder, clicks
// a button, then compares the stored value and the undo count with what the dialog returned. The
// responders write into locals of the test, so a test can also see what the dialog was asked.
class FileButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetForTests();
        ip->ResetScene();
        PreparePanelTestObjects();
        node = ip->CreateObjectNode(new PanelTestObject("F"), "File Node");
        pb = node->GetObjectRef()->GetParamBlock(0);
        ip->OpenCommandPanel();
        ip->EditObject(node);
        // The map is looked up after EditObject because it exists only while the object is being
        // edited.
        IParamMap2* map = PanelTestObjectDesc()->GetParamMap(PanelTestObjectDesc()->GetParamBlockDesc(0));
        ASSERT_NE(map, nullptr);
        rollout = map->GetHWnd();
        // Starts the history at zero, so the tests can expect exact step counts after a click.
        theHold.ClearHistory();
    }
    void TearDown() override {
        // Closing the panel ends the editing while the node still exists; the reset then removes
        // the scene.
        ip->CloseCommandPanel();
        ip->ResetScene();
        ui::ResetForTests();
    }
    void ClickButton(int id) {
        HWND button = GetDlgItem(rollout, id);
        RECT r;
        GetClientRect(button, &r);
        // Client coordinates start at 0,0, so half of right and bottom is the middle of the
        // button.
        ui::Click(button, POINT{r.right / 2, r.bottom / 2});
    }
    std::string Value(ParamID id) { return pb->GetStr(id, 0, 0); }
    Interface* ip = GetCOREInterface();
    INode* node = nullptr;
    IParamBlock2* pb = nullptr;
    HWND rollout = nullptr;
};

TEST_F(FileButtons, AnOpenButtonStoresTheChosenPathInOneUndoStepAndCancelChangesNothing) {
    pb->SetValue(kPanelOpenFile, 0, "/caches/old.pfc");
    // Setting the starting value must not count as a step, or the single step expected after the
    // click could not be told from it.
    theHold.ClearHistory();
    std::optional<ui::FileDialogRequest> asked;
    std::optional<std::string> answer = "/caches/new.pfc";
    // The answer is captured by reference, so emptying it further down turns the same responder
    // into a Cancel.
    ui::SetFileResponder([&](const ui::FileDialogRequest& request) {
        asked = request;
        return answer;
    });
    ClickButton(kPanelOpenId);
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->save);
    EXPECT_EQ(asked->title, "Read Cache File");
    EXPECT_EQ(asked->filter, "Cache Files(*.pfc)|*.pfc|All Files(*.*)|*.*");
    EXPECT_EQ(asked->initialFile, "/caches/old.pfc");
    EXPECT_TRUE(asked->flags & OFN_FILEMUSTEXIST);
    EXPECT_FALSE(asked->flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ(Value(kPanelOpenFile), "/caches/new.pfc");
    // The button's face shows the file name alone, while the parameter holds the full path.
    EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, kPanelOpenId)), "new.pfc");
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    theHold.Undo();
    EXPECT_EQ(Value(kPanelOpenFile), "/caches/old.pfc");
    theHold.Redo();
    EXPECT_EQ(Value(kPanelOpenFile), "/caches/new.pfc");

    // Cancel: the value and the undo history stay as they are.
    answer.reset();
    // Emptied so that the assertion after the second click proves the dialog ran again, rather
    // than finding the first request.
    asked.reset();
    // The undo and redo above leave the chosen path as a step in the history, so Cancel is
    // measured against the present count, not against zero.
    const int steps = theHold.NumUndoSteps();
    ClickButton(kPanelOpenId);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->initialFile, "/caches/new.pfc");
    EXPECT_EQ(Value(kPanelOpenFile), "/caches/new.pfc");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

TEST_F(FileButtons, TheSaveDialogShowsCaptionAndFilterAndNoAtTheOverwritePromptChangesNothing) {
    const std::filesystem::path folder = TestFolder::Process() / "toolwindows-files";
    std::filesystem::create_directories(folder);
    const std::string existing = (folder / "taken.pfc").string();
    std::ofstream(existing) << "cache";
    pb->SetValue(kPanelSaveFile, 0, existing.c_str());
    theHold.ClearHistory();

    ui::UseInteractiveFallbacks(true);  // the stock save dialog, driven below
    std::string caption, description;
    std::vector<std::string> prompts;
    int round = 0;
    // Answers No to every message box and records its text, so the number of prompts can be
    // checked as well as the wording.
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        prompts.push_back(request.text);
        return IDNO;
    });
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        ++round;
        caption = GetWindowTextString(request.dialog);
        description = GetWindowTextString(GetDlgItem(request.dialog, 1205));
        // OK on the current (existing) file: the prompt answers No and the dialog stays.
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(IsWindowVisible(request.dialog));
        // The refused overwrite leaves the dialog open, so Cancel is what ends it and lets the
        // click return.
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    ClickButton(kPanelSaveId);
    EXPECT_EQ(round, 1);
    EXPECT_EQ(caption, "Write Cache File");
    EXPECT_NE(description.find("Cache Files(*.pfc)"), std::string::npos) << description;
    // One prompt in all: OK raised it, and Cancel asked nothing more.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("already exists"), std::string::npos);
    EXPECT_EQ(Value(kPanelSaveFile), existing);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

TEST_F(FileButtons, ASaveButtonCompletesABareNameWithTheFirstTypesExtension) {
    std::optional<ui::FileDialogRequest> asked;
    ui::SetFileResponder([&](const ui::FileDialogRequest& request) {
        asked = request;
        // A name without an extension: the first file type is *.pfc, so "/caches/fresh" is stored
        // as "/caches/fresh.pfc".
        return std::optional<std::string>("/caches/fresh");
    });
    ClickButton(kPanelSaveId);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->save);
    EXPECT_TRUE(asked->flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ(asked->defaultExtension, "pfc");
    EXPECT_EQ(Value(kPanelSaveFile), "/caches/fresh.pfc");
    // Completing the name adds no step of its own; the finished path is stored once.
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
}

}  // namespace
