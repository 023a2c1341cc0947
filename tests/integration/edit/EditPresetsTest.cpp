// Presets as a person meets them in the editor: the demo's Launch operator
// is chosen in the main window's list, Save Preset on its "Control" rollout
// in the command panel is clicked, the save dialog is filled in and
// confirmed; then another operator is chosen, its Load Preset clicked, the
// warning confirmed and the saved preset picked in the chooser. That
// operator then holds a graph of its own like Launch's, its open Data View
// shows it, and nothing is left to undo. The same runs once
// in a real SDL window on an X display, every click and typed text an SDL
// event, with pictures of what the display shows. The preset folder is the
// test's own, named by a configuration file in a scratch configuration
// folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/EditMainWindow.h"
#include "host/object/Hold.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

namespace edit_test {

namespace {

namespace fs = std::filesystem;

// Controls of the save dialog (420) and of the chooser (421).
constexpr int kSaveName = 1083;
constexpr int kSaveCategory = 1085;
constexpr int kSaveDataPreset = 1370;
constexpr int kPresetTree = 1375;

BOOL CollectPresetChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// The visible child of `parent` with this text (a button of a rollout).
HWND ChildWithText(HWND parent, const std::string& text) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectPresetChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
        if (GetWindowTextString(child) == text && IsWindowVisible(child)) return child;
    return nullptr;
}

// A click in the middle of a control, as the mouse gives it.
void ClickControl(HWND control) {
    RECT r{};
    GetClientRect(control, &r);
    ui::Click(control, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Types into an edit control of a dialog, replacing what it held.
void TypeInto(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    ClickControl(edit);
    SendMessage(edit, EM_SETSEL, 0, -1);
    ui::KeyPress(VK_DELETE);
    ui::TypeText(text);
}

std::string TreeText(HWND tree, HTREEITEM item) {
    char buffer[128] = {};
    TVITEM data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = buffer;
    data.cchTextMax = sizeof buffer;
    TreeView_GetItem(tree, &data);
    return buffer;
}

// Every item of the chooser's tree, children indented.
std::vector<std::string> TreeTexts(HWND tree) {
    std::vector<std::string> texts;
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        texts.push_back(TreeText(tree, item));
        for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
            texts.push_back("  " + TreeText(tree, child));
    }
    return texts;
}

HTREEITEM TreeItemNamed(HWND tree, const std::string& text) {
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        if (TreeText(tree, item) == text) return item;
        for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
            if (TreeText(tree, child) == text) return child;
    }
    return nullptr;
}

class EditPresets : public EditSessionTest {
protected:
    void SetUp() override {
        EditSessionTest::SetUp();
        Interface* ip = GetCOREInterface();
        savedConfig = ip->GetDir(APP_PLUGCFG_DIR);
        config = TestFolder::Process() / ("edit-presets-config-" + std::to_string(getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        std::ofstream(config / "CorvaneKestrum.ini") << "[Presets]\nPresetDir=" << (config / "presets").string()
                                                      << "\n";
        ip->SetDir(APP_PLUGCFG_DIR, config.string());
    }
    void TearDown() override {
        EditSessionTest::TearDown();
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, savedConfig);
        std::error_code ec;
        fs::remove_all(config, ec);
    }
    // Chooses an operator in the main window's list (a click on its entry).
    void Choose(int entry) {
        HWND list = session.MainWindow()->OperatorList();
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, WPARAM(entry), reinterpret_cast<LPARAM>(&r));
        ui::Click(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        Steps();
    }
    HWND PanelButton(const std::string& text) {
        return ChildWithText(GetCOREInterface()->GetCommandPanel()->GetHWnd(), text);
    }

    fs::path config;
    std::string savedConfig;
};

}  // namespace

TEST_F(EditPresets, APresetSavedFromOneOperatorsRolloutIsLoadedIntoAnother) {
    Open();
    if (HasFatalFailure()) return;
    ICVNDataOperator* launch = DataOperatorOf(NodeNamed("Launch"));
    ICVNDataOperator* stop = DataOperatorOf(NodeNamed("Stop"));
    ASSERT_NE(launch, nullptr);
    ASSERT_NE(stop, nullptr);
    const std::vector<std::string> launchGraph = SubOperatorNames(launch);
    ASSERT_NE(launchGraph, SubOperatorNames(stop));

    // Save: Launch chosen in the list, Save Preset clicked, the dialog filled in.
    Choose(0);
    ASSERT_EQ(GetCOREInterface()->GetEditedNode(), NodeNamed("Launch"));
    HWND save = PanelButton("Save Preset");
    ASSERT_NE(save, nullptr) << "the Control rollout shows Save Preset";
    std::vector<std::string> shown;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        shown.push_back(request.caption);
        TypeInto(request.dialog, kSaveName, "My Launch");
        ClickControl(GetDlgItem(request.dialog, kSaveDataPreset));
        TypeInto(request.dialog, kSaveCategory, "Mine");
        ClickControl(GetDlgItem(request.dialog, IDOK));
    });
    Responded().boxes.clear();
    ClickControl(save);
    Steps();
    EXPECT_EQ(shown, (std::vector<std::string>{"Save Data Operator Preset"}));
    ASSERT_EQ(Responded().boxes.size(), 1u);
    EXPECT_EQ(Responded().boxes[0].text, "Preset file created.");
    EXPECT_TRUE(fs::exists(config / "presets" / "Mine" / "My Launch.pfp"));
    EXPECT_EQ(theHold.NumUndoSteps(), 0) << "saving is no edit";
    EXPECT_EQ(SubOperatorNames(launch), launchGraph);

    // Load: Stop chosen (its Data View open), Load Preset clicked, the
    // warning answered OK, the preset picked.
    ASSERT_TRUE(session.OpenDataView(NodeNamed("Stop")));
    Steps();
    Choose(3);
    ASSERT_EQ(GetCOREInterface()->GetEditedNode(), NodeNamed("Stop"));
    HWND load = PanelButton("Load Preset");
    ASSERT_NE(load, nullptr) << "the Control rollout shows Load Preset";
    std::vector<std::string> offered;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        shown.push_back(request.caption);
        HWND tree = GetDlgItem(request.dialog, kPresetTree);
        offered = TreeTexts(tree);
        HTREEITEM item = TreeItemNamed(tree, "My Launch");
        if (item) TreeView_SelectItem(tree, item);
        ClickControl(GetDlgItem(request.dialog, item ? IDOK : IDCANCEL));
    });
    Responded().boxes.clear();
    Responded().boxAnswer = IDOK;
    ClickControl(load);
    Steps();
    ASSERT_EQ(Responded().boxes.size(), 1u);
    EXPECT_EQ(Responded().boxes[0].text, "Caution: Load Preset operation will flush Undo/Redo buffer. Continue?");
    EXPECT_EQ(shown, (std::vector<std::string>{"Save Data Operator Preset", "Select Data Preset To Load"}));
    EXPECT_EQ(offered, (std::vector<std::string>{"Mine", "  My Launch"}));
    EXPECT_EQ(SubOperatorNames(stop), launchGraph) << "Stop now holds Launch's graph";
    EXPECT_EQ(SubOperatorNames(launch), launchGraph);
    for (int i = 0; i < stop->NumSubOperators(); ++i)
        EXPECT_NE(stop->GetSubOperator(i), launch->GetSubOperator(i)) << "a graph of its own";
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    // Stop's Data View was closed for the load and is open again, on the loaded graph.
    HWND view = session.DataViewWindow(NodeNamed("Stop"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_EQ(GetWindowTextString(view), "Stop");
    // The panel still edits Stop and shows its buttons.
    EXPECT_EQ(GetCOREInterface()->GetEditedNode(), NodeNamed("Stop"));
    EXPECT_NE(PanelButton("Load Preset"), nullptr);
}

// Loading a preset into an operator whose Data View is open closes the view
// and opens it again on the loaded graph: where it stood before, not where
// the preset's own operator had its window (Launch's, never moved, lies at
// the corner of the main window).
TEST_F(EditPresets, ALoadedPresetLeavesTheOpenDataViewWhereItWas) {
    Open();
    if (HasFatalFailure()) return;
    Choose(0);
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        TypeInto(request.dialog, kSaveName, "Where");
        ClickControl(GetDlgItem(request.dialog, kSaveDataPreset));
        TypeInto(request.dialog, kSaveCategory, "Mine");
        ClickControl(GetDlgItem(request.dialog, IDOK));
    });
    ClickControl(PanelButton("Save Preset"));
    Steps();
    ASSERT_TRUE(fs::exists(config / "presets" / "Mine" / "Where.pfp"));

    // Stop's view, opened and moved by its title bar.
    ASSERT_TRUE(session.OpenDataView(NodeNamed("Stop")));
    Steps();
    HWND view = session.DataViewWindow(NodeNamed("Stop"));
    ASSERT_NE(view, nullptr);
    RECT before{};
    GetWindowRect(view, &before);
    Drag(POINT{before.left + 80, before.top + 12}, POINT{before.left + 110, before.top + 52});
    GetWindowRect(view, &before);
    Choose(3);
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        HWND tree = GetDlgItem(request.dialog, kPresetTree);
        HTREEITEM item = TreeItemNamed(tree, "Where");
        if (item) TreeView_SelectItem(tree, item);
        ClickControl(GetDlgItem(request.dialog, item ? IDOK : IDCANCEL));
    });
    Responded().boxAnswer = IDOK;
    ClickControl(PanelButton("Load Preset"));
    Steps();
    ASSERT_EQ(SubOperatorNames(DataOperatorOf(NodeNamed("Stop"))),
              SubOperatorNames(DataOperatorOf(NodeNamed("Launch"))));
    view = session.DataViewWindow(NodeNamed("Stop"));
    ASSERT_NE(view, nullptr);
    RECT after{};
    GetWindowRect(view, &after);
    EXPECT_TRUE(EqualRect(&after, &before))
        << "at " << after.left << "," << after.top << " - " << after.right << "," << after.bottom << ", was at "
        << before.left << "," << before.top << " - " << before.right << "," << before.bottom;
}

namespace {

enum RealPresetOutcome : int {
    kPresetsOk = 0,
    kPresetsNoSession = 1,
    kPresetsNoButton = 2,
    kPresetsNotSaved = 3,
    kPresetsNotOffered = 4,
    kPresetsNotLoaded = 5,
    kPresetsNoPng = 6,
    kPresetsNoDisplay = 77
};

// Lets the window system deliver what was pushed and show the windows.
void RealRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A left click in the middle of a control, as SDL delivers it to the control's window.
void RealClick(HWND control) {
    HWND top = GetAncestorTopLevel(control);
    RECT outer{}, r{};
    GetWindowRect(top, &outer);
    GetWindowRect(control, &r);
    const int x = (r.left + r.right) / 2 - outer.left, y = (r.top + r.bottom) / 2 - outer.top;
    PushRealMouse(top, SDL_MOUSEMOTION, x, y, false);
    PushRealMouse(top, SDL_MOUSEBUTTONDOWN, x, y, true);
    PushRealMouse(top, SDL_MOUSEBUTTONUP, x, y, false);
}

// Replaces what an edit control holds: a click into it, everything selected
// (the dialog keeps what was typed last time) and deleted, then the text.
void RealTypeInto(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    RealClick(edit);
    RealRounds(1);
    SendMessage(edit, EM_SETSEL, 0, -1);
    PushPlainKey(SDLK_DELETE);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
    SDL_PushEvent(&e);
}

// The editor in a real SDL window: the same save and load as above, every
// click and every typed text an SDL event; the two dialogs are shown on the
// X display and written as it shows them (edit-presets-save.png,
// edit-presets-choose.png), and the loaded graph in Stop's Data View
// (edit-presets-loaded.png).
int RealPresetSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kPresetsNoSession;
    if (!session.UsesSdl()) return kPresetsNoDisplay;
    RealSteps(session, 30);
    HWND panel = GetCOREInterface()->GetCommandPanel()->GetHWnd();
    bool pictures = true;
    bool offered = false;
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        RealRounds(5);
        if (request.templateId == 420) {
            RealTypeInto(request.dialog, kSaveName, "My Launch");
            RealClick(GetDlgItem(request.dialog, kSaveDataPreset));
            RealRounds(1);
            RealTypeInto(request.dialog, kSaveCategory, "Mine");
            RealRounds(5);
            pictures = ui::WriteScreenPng(request.dialog, BuildPath("edit-presets-save.png")) && pictures;
        } else {
            HWND tree = GetDlgItem(request.dialog, kPresetTree);
            RECT r{};
            HTREEITEM item = TreeItemNamed(tree, "My Launch");
            offered = item != nullptr;
            if (item && TreeView_GetItemRect(tree, item, &r, TRUE)) {
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                ClientToScreen(tree, &p);
                RECT outer{};
                GetWindowRect(request.dialog, &outer);
                PushRealMouse(request.dialog, SDL_MOUSEBUTTONDOWN, p.x - outer.left, p.y - outer.top, true);
                PushRealMouse(request.dialog, SDL_MOUSEBUTTONUP, p.x - outer.left, p.y - outer.top, false);
            }
            RealRounds(5);
            pictures = ui::WriteScreenPng(request.dialog, BuildPath("edit-presets-choose.png")) && pictures;
        }
        RealClick(GetDlgItem(request.dialog, IDOK));
        RealRounds(5);
    });

    HWND save = ChildWithText(panel, "Save Preset");
    if (!save) return kPresetsNoButton;

    const std::filesystem::path saved =
        std::filesystem::path(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) / "presets" / "Mine" / "My Launch.pfp";
    RealClick(save);
    for (int i = 0; i < 100 && !std::filesystem::exists(saved); ++i) RealSteps(session, 1);
    if (!std::filesystem::exists(saved)) return kPresetsNotSaved;

    HWND list = session.MainWindow()->OperatorList();
    RECT entry{};
    SendMessage(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&entry));
    POINT p{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ClientToScreen(list, &p);
    RECT outer{};
    GetWindowRect(session.MainWindow()->hwnd(), &outer);
    PushRealMouse(session.MainWindow()->hwnd(), SDL_MOUSEBUTTONDOWN, p.x - outer.left, p.y - outer.top, true);
    PushRealMouse(session.MainWindow()->hwnd(), SDL_MOUSEBUTTONUP, p.x - outer.left, p.y - outer.top, false);
    INode* stopNode = nullptr;
    for (INode* node : session.DataOperators())
        if (std::string(node->GetName()) == "Stop") stopNode = node;
    for (int i = 0; i < 100 && GetCOREInterface()->GetEditedNode() != stopNode; ++i) RealSteps(session, 1);
    if (GetCOREInterface()->GetEditedNode() != stopNode) return kPresetsNoButton;
    HWND load = ChildWithText(panel, "Load Preset");
    if (!load) return kPresetsNoButton;
    ICVNDataOperator* launch = DataOperatorOf(session.DataOperators()[0]);
    ICVNDataOperator* stop = DataOperatorOf(stopNode);
    RealClick(load);
    for (int i = 0; i < 100 && SubOperatorNames(stop) != SubOperatorNames(launch); ++i) RealSteps(session, 1);
    if (!offered) return kPresetsNotOffered;
    if (SubOperatorNames(stop) != SubOperatorNames(launch)) return kPresetsNotLoaded;
    for (int i = 0; i < 5; ++i) {
        RealSteps(session, 2);
        ui::PaintAll();
    }
    pictures = ui::WriteScreenPng(panel, BuildPath("edit-presets-panel.png")) && pictures;
    if (!session.OpenDataView(stopNode)) return kPresetsNotLoaded;
    RealSteps(session, 10);
    ui::PaintAll();
    RealSteps(session, 5);
    pictures = ui::WriteScreenPng(session.DataViewWindow(stopNode), BuildPath("edit-presets-loaded.png")) && pictures;

    session.Close();
    return pictures ? kPresetsOk : kPresetsNoPng;
}

}  // namespace

TEST_F(EditPresets, TheSameInARealWindow) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(RealPresetSession, code)) << "the SDL session crashed";
    if (code == kPresetsNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kPresetsOk) << "1: no session, 2: a button or the operator's entry missing, 3: nothing saved, "
                                   "4: the preset not offered, 5: nothing loaded, 6: no pictures";
}

}  // namespace edit_test
