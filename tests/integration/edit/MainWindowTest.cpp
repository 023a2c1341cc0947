// The editing session's main window on the demo scene: the list of Data
// Operators and the Data Views it opens, the title's modified mark, the Edit
// menu naming the step Undo and Redo would play, saving (and a save that
// fails), the question before a modified scene closes, and a scene without
// Data Operators.
#include <filesystem>

#include "app/EditMainWindow.h"
#include "app/EditViewportWindow.h"
#include "host/object/Hold.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"

namespace edit_test {

namespace {

// The middle of a list entry, in the list's client coordinates.
POINT EntryMiddle(HWND list, int index) {
    // The list fills the rectangle through the pointer carried in LPARAM. It starts zeroed so that
    // a list which writes nothing yields the point 0,0 and not stray values.
    RECT r{};
    SendMessage(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

using MainWindow = EditSessionTest;

// On a screen lower and narrower than the editor's usual layout every window
// still opens whole on it: main window, command panel, Data View and the
// viewport with its status line at the foot.
TEST_F(MainWindow, EveryWindowOpensWithinASmallerScreen) {
    // The screen has to be in place before Open, because the test checks where the windows stand
    // right after opening and asks none of them to move.
    const RECT screen{0, 0, 1600, 1000};
    ui::SetMonitorRect(screen);
    Open();
    ASSERT_NE(session.ViewportWindow(), nullptr);
    const std::vector<std::pair<const char*, HWND>> windows{
        {"main window", session.MainWindow()->hwnd()},
        {"command panel", GetCOREInterface()->GetCommandPanel()->GetHWnd()},
        {"Data View", session.CurrentDataView()},
        {"viewport", session.ViewportWindow()->hwnd()}};
    for (const auto& [name, hwnd] : windows) {
        ASSERT_NE(hwnd, nullptr) << name;
        RECT r{};
        GetWindowRect(hwnd, &r);
        // A RECT's right and bottom lie one past its last pixel, so a window flush with the
        // screen's edge, with right at 1600 or bottom at 1000, still counts as whole.
        EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom)
            << name << " at " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    }
}

TEST_F(MainWindow, DemoListsItsOperatorsAndOpensTheFirstDataView) {
    Open();
    EditMainWindow* window = session.MainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window->hwnd()));
    EXPECT_EQ(GetCOREInterface()->GetMAXHWnd(), window->hwnd()) << "the modules' windows are owned by the main window";
    // No asterisk at the end, since nothing is modified yet. The name in parentheses is the file a
    // save would write, as the demo scene was not opened from one.
    EXPECT_EQ(window->Title(), "zavahost - demo scene (to edit-session-demo.zvs)");
    // The order counts as well as the names: the other tests reach entries by index, 1 for Gravity
    // and 3 for Stop.
    const std::vector<std::string> expected{"Launch (Data Operator)", "Gravity (Data Operator)",
                                            "Below Ground (Data Test)", "Stop (Data Operator)"};
    EXPECT_EQ(ListEntries(window->OperatorList()), expected);
    EXPECT_EQ(window->SelectedEntry(), 0);

    HWND frame = session.CurrentDataView();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(GetWindowTextString(frame), "Launch");
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_NE(Graph(), nullptr);
    // Opening the view is not the person's edit: nothing to undo, nothing modified.
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_TRUE(window->IsMenuGreyed(EditMainWindow::kUndo));
    EXPECT_TRUE(window->IsMenuGreyed(EditMainWindow::kRedo));
    // The Data Test in the list is counted among the four.
    EXPECT_NE(window->Status().find("4 Data Operators"), std::string::npos) << window->Status();
}

TEST_F(MainWindow, DoubleClickAndReturnOpenTheChosenOperatorsDataView) {
    Open();
    HWND list = session.MainWindow()->OperatorList();
    // Entry 1 is Gravity. Launch's view is already open from the start, so the second entry shows
    // that a new view appears.
    ui::DoubleClick(list, EntryMiddle(list, 1));
    Steps();
    HWND gravity = session.DataViewWindow(NodeNamed("Gravity"));
    ASSERT_NE(gravity, nullptr);
    EXPECT_EQ(session.CurrentOperator(), NodeNamed("Gravity"));

    // Key names no window, so the list is given the focus first. LB_SETCURSEL by Windows' rules
    // sends the parent no selection notice, which leaves the opening of the view to Return.
    SetFocus(list);
    SendMessage(list, LB_SETCURSEL, 3, 0);
    Key(VK_RETURN);
    EXPECT_NE(session.DataViewWindow(NodeNamed("Stop")), nullptr);
    EXPECT_EQ(session.CurrentOperator(), NodeNamed("Stop"));
    // The views opened before stay open.
    EXPECT_NE(session.DataViewWindow(NodeNamed("Launch")), nullptr);
    // The same handle as before shows that Gravity's window was kept, not closed and made anew.
    EXPECT_EQ(session.DataViewWindow(NodeNamed("Gravity")), gravity);
}

TEST_F(MainWindow, TheCommandPanelBesideItEditsTheOperatorChosenByClickOrArrowKeys) {
    Open();
    Interface* ip = GetCOREInterface();
    CommandPanel* panel = ip->GetCommandPanel();
    ASSERT_TRUE(panel->IsOpen());
    RECT main{}, panelRect{};
    GetWindowRect(session.MainWindow()->hwnd(), &main);
    GetWindowRect(panel->GetHWnd(), &panelRect);
    EXPECT_EQ(panelRect.left, main.right);  // to the right of the main window
    EXPECT_EQ(ip->GetEditedNode(), NodeNamed("Launch"));
    // The "Control" rollout alone: the demo's operators expose no parameters.
    EXPECT_EQ(panel->Rollup()->GetNumPanels(), 1);
    HWND list = session.MainWindow()->OperatorList();
    ui::Click(list, EntryMiddle(list, 1));
    Steps();
    EXPECT_EQ(ip->GetEditedNode(), NodeNamed("Gravity"));
    EXPECT_EQ(session.DataViewWindow(NodeNamed("Gravity")), nullptr);  // a click opens no Data View
    // The click left the selection on entry 1, so one press of Down lands on entry 2, "Below
    // Ground".
    SetFocus(list);
    Key(VK_DOWN);
    EXPECT_EQ(ip->GetEditedNode(), NodeNamed("Below Ground"));
    // Still one rollout after three operators in turn: the rollout of the operator left behind is
    // taken away and does not pile up.
    EXPECT_EQ(panel->Rollup()->GetNumPanels(), 1);
    // Closing the session also closes the panel and ends the editing of the node. The panel object
    // itself belongs to the interface and is still there to be asked.
    session.Close();
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(ip->GetEditedNode(), nullptr);
}

TEST_F(MainWindow, OperatorOptionChoosesTheFirstViewAndUnknownNamesListTheOperators) {
    EditOptions options = DemoOptions();
    options.operatorName = "Stop";
    Open(options);
    EXPECT_EQ(session.CurrentOperator(), NodeNamed("Stop"));
    EXPECT_EQ(session.DataViewWindow(NodeNamed("Launch")), nullptr);
    EXPECT_EQ(session.MainWindow()->SelectedEntry(), 3);
    // The same session object is opened again below, so the first run is ended here.
    session.Close();

    options.operatorName = "Nowhere";
    std::string error;
    // Opened on the session directly, because this call is expected to fail and the test needs
    // both its result and its error text.
    EXPECT_EQ(session.Open(options, error), kEditBadArguments);
    EXPECT_FALSE(session.IsOpen());
    // The unknown name must come back in quotes, followed or preceded by each name that would have
    // been accepted.
    for (const char* name : {"\"Nowhere\"", "Launch", "Gravity", "Below Ground", "Stop"})
        EXPECT_NE(error.find(name), std::string::npos) << name << " in: " << error;
}

TEST_F(MainWindow, EditsMarkTheTitleAndTheEditMenuNamesTheSteps) {
    Open();
    EditMainWindow* window = session.MainWindow();
    // Select everything and nudge it right with the Data View's own keys.
    Control('A');
    Key('D');
    ASSERT_GE(theHold.NumUndoSteps(), 1);
    // The label is taken before the undo: afterwards the step is on the redo side, and the last
    // undo label no longer belongs to it.
    const std::string last = theHold.LastUndoLabel();
    EXPECT_EQ(window->Title(), "zavahost - demo scene (to edit-session-demo.zvs)*");
    EXPECT_FALSE(window->IsMenuGreyed(EditMainWindow::kUndo));
    // The tab parts the item's words from its shortcut. For a step labelled "Move" the whole text
    // would be "&Undo Move", a tab, then "Ctrl+Z".
    EXPECT_EQ(window->MenuText(EditMainWindow::kUndo), "&Undo " + last + "\tCtrl+Z");
    EXPECT_TRUE(window->IsMenuGreyed(EditMainWindow::kRedo));

    // Counts are compared with this starting value, so the test holds however many steps the
    // selection and the nudge recorded: one less after Undo, the same again after Redo.
    const int steps = theHold.NumUndoSteps();
    Control('Z');
    EXPECT_EQ(theHold.NumUndoSteps(), steps - 1);
    EXPECT_FALSE(window->IsMenuGreyed(EditMainWindow::kRedo));
    EXPECT_EQ(window->MenuText(EditMainWindow::kRedo), "&Redo " + last + "\tCtrl+Y");
    // The menu plays the same steps as the keys.
    ASSERT_TRUE(ui::ChooseMenuCommand(window->hwnd(), EditMainWindow::kRedo));
    Steps();
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_TRUE(window->IsMenuGreyed(EditMainWindow::kRedo));
    EXPECT_EQ(theHold.LastUndoLabel(), last);
}

TEST_F(MainWindow, SaveWritesTheFileAndAFailedSaveKeepsTheSceneModified) {
    // A file left by an earlier run would let the check for its existence pass without any save.
    std::filesystem::remove(DemoOptions().saveTo);
    Open();
    EditMainWindow* window = session.MainWindow();
    Control('A');
    Key('D');
    ASSERT_EQ(window->Title().back(), '*');
    Control('S');
    EXPECT_TRUE(std::filesystem::exists(DemoOptions().saveTo));
    // Once saved, the scene goes by its file's name: both the asterisk and the "demo scene (to
    // ...)" form are gone.
    EXPECT_EQ(window->Title(), "zavahost - edit-session-demo.zvs");
    EXPECT_TRUE(Responded().boxes.empty());
    session.Close();

    EditOptions nowhere = DemoOptions();
    // The folder does not exist, so the file cannot be created and the save has to fail.
    nowhere.saveTo = BuildPath("no-such-folder/edit.zvs");
    Open(nowhere);
    Control('A');
    Key('D');
    ASSERT_TRUE(ui::ChooseMenuCommand(session.MainWindow()->hwnd(), EditMainWindow::kSave));
    Steps();
    // The box list was found empty before this session, so the single entry comes from the failed
    // save.
    ASSERT_EQ(Responded().boxes.size(), 1u);
    EXPECT_NE(Responded().boxes[0].style & MB_ICONERROR, 0u);
    EXPECT_NE(Responded().boxes[0].text.find("no-such-folder/edit.zvs"), std::string::npos);
    EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
    // The title keeps the form it had before the save, asterisk included, and shows the file's
    // name without its folder.
    EXPECT_EQ(session.MainWindow()->Title(), "zavahost - demo scene (to edit.zvs)*");
}

TEST_F(MainWindow, ClosingAModifiedSceneAsksYesNoOrCancel) {
    struct Case {
        int answer;
        bool closes, saved;
    };
    // Cancel keeps the session running and writes nothing, No closes without a file, and Yes saves
    // and then closes.
    for (Case c : {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(DemoOptions().saveTo);
        Responded().boxes.clear();
        // The answer is set before WM_CLOSE is sent, because the question is asked and answered
        // while that message is being handled.
        Responded().boxAnswer = c.answer;
        Open();
        Control('A');
        Key('D');
        SendMessage(session.MainWindow()->hwnd(), WM_CLOSE, 0, 0);
        ASSERT_EQ(Responded().boxes.size(), 1u);
        // The low four bits of the style hold the choice of buttons. Masking drops the icon: 0x23,
        // a question mark with Yes, No and Cancel, becomes 3.
        EXPECT_EQ(Responded().boxes[0].style & 0xF, MB_YESNOCANCEL);
        // Step returns whether the session goes on, so it must be true after Cancel and false
        // after No or Yes.
        EXPECT_EQ(session.Step(), !c.closes);
        EXPECT_EQ(std::filesystem::exists(DemoOptions().saveTo), c.saved);
        // After Cancel the session is still open, and the next pass opens it again.
        session.Close();
    }
    // Nothing changed: closing asks nothing.
    Responded().boxes.clear();
    Open();
    ASSERT_TRUE(ui::ChooseMenuCommand(session.MainWindow()->hwnd(), EditMainWindow::kExit));
    EXPECT_TRUE(Responded().boxes.empty());
    EXPECT_FALSE(session.Step());
}

TEST_F(MainWindow, SceneWithoutDataOperatorsShowsAnEmptyListAndSaysSo) {
    // The demo is opened and closed first, then the scene is emptied and saved, which gives the
    // test a real file that holds no Data Operators.
    Open();
    session.Close();
    GetCOREInterface()->ResetScene();
    const std::string empty = BuildPath("edit-no-operators.zvs");
    ASSERT_EQ(SaveSceneFile(empty), IO_OK);

    EditOptions options = DemoOptions();
    options.scene = empty;
    // With no save path given, the one checked at the end can come from nothing but the opened
    // scene file.
    options.saveTo.clear();
    Open(options);
    EXPECT_EQ(SendMessage(session.MainWindow()->OperatorList(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(session.CurrentDataView(), nullptr);
    EXPECT_NE(session.MainWindow()->Status().find("no Data Operator"), std::string::npos);
    EXPECT_EQ(session.MainWindow()->Title(), "zavahost - edit-no-operators.zvs");
    EXPECT_EQ(session.SavePath(), empty) << "an opened file is saved where it came from";
}

}  // namespace edit_test
