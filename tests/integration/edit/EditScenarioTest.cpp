// A person's session in the Data View of the demo's "Launch" operator, given
// as mouse and key input: Shift-clicks select two boxes, the context menu
// groups them, a Shift-drag clones them as instances, a drag from an output
// socket to an input socket rewires; Ctrl+Z and Ctrl+Y play the steps back
// and forth (also after the view was closed and opened again, when every
// window the steps knew is new), Ctrl+S saves, and the saved file runs and
// loads with the graph the session showed.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/EditMainWindow.h"
#include "app/HostCommand.h"
#include "core/IPDViewGroup.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"

namespace edit_test {

namespace {

IPDViewGroup* GroupOf(ReferenceTarget* target) {
    return target ? static_cast<IPDViewGroup*>(target->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

// The selected sub-operators' names, sorted.
std::vector<std::string> SelectedOf(ICVNDataOperator* op) {
    std::vector<std::string> selected;
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(op->GetSubOperator(i)); item->GetSelected()) selected.push_back(item->GetName().data());
    std::sort(selected.begin(), selected.end());
    return selected;
}

// What the graph is made of: the sub-operators' names, the groups with their
// members, and every wire as "source -> target:socket".
struct GraphState {
    std::vector<std::string> items, groups, wires;
    bool operator==(const GraphState&) const = default;
};

GraphState StateOf(ICVNDataOperator* op) {
    GraphState s;
    for (int i = 0; i < op->NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(op->GetSubOperator(i));
        s.items.push_back(item->GetName().data());
        for (int socket = 0; socket < item->NumInputs(); ++socket)
            if (IPDViewItem* source = ItemOf(item->GetInputNode(socket)))
                s.wires.push_back(std::string(source->GetName().data()) + " -> " + item->GetName().data() + ":" +
                                  std::to_string(socket));
        if (IPDViewItem* filter = ItemOf(item->GetFilterNode()))
            s.wires.push_back(std::string(filter->GetName().data()) + " -> " + item->GetName().data() + ":filter");
    }
    for (int g = 0; g < op->NumGroups(); ++g) {
        IPDViewGroup* group = GroupOf(op->GetGroup(g));
        std::vector<std::string> members;
        for (int m = 0; group && m < group->NumItems(); ++m)
            if (IPDViewItem* item = ItemOf(group->GetItem(m))) members.push_back(item->GetName().data());
        std::sort(members.begin(), members.end());
        std::string text;
        for (const std::string& m : members) text += (text.empty() ? "" : ", ") + m;
        s.groups.push_back(text);
    }
    std::sort(s.items.begin(), s.items.end());
    std::sort(s.wires.begin(), s.wires.end());
    std::sort(s.groups.begin(), s.groups.end());
    return s;
}

std::string Describe(const GraphState& s) {
    std::ostringstream out;
    out << "items:";
    for (const std::string& i : s.items) out << " [" << i << "]";
    out << "\ngroups:";
    for (const std::string& g : s.groups) out << " {" << g << "}";
    out << "\nwires:";
    for (const std::string& w : s.wires) out << " (" << w << ")";
    return out.str();
}

BOOL CollectScenarioChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// The first visible spinner field of the Data View's parameter pane (outside
// the graph window).
HWND FirstParameterField(HWND frame, HWND graph) {
    std::vector<HWND> children;
    EnumChildWindows(frame, CollectScenarioChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        char name[32] = {};
        GetClassName(child, name, int(sizeof name));
        if (std::string(name) == CUSTEDITWINDOWCLASS && IsWindowVisible(child) && !IsChild(graph, child)) return child;
    }
    return nullptr;
}

// The pixels of a box as the graph window's surface holds them.
std::vector<COLORREF> BoxPixels(HWND graph, POINT screenCentre) {
    POINT c = screenCentre;
    ScreenToClient(graph, &c);
    std::vector<COLORREF> pixels;
    for (int dy = -14; dy <= 14; dy += 2)
        for (int dx = -40; dx <= 40; dx += 2) pixels.push_back(ui::WindowPixel(graph, c.x + dx, c.y + dy));
    return pixels;
}

std::vector<std::string> UndoLabels() {
    std::vector<std::string> labels;
    for (int i = 0; i < theHold.NumUndoSteps(); ++i) labels.push_back(theHold.UndoStepLabel(i));
    return labels;
}

}  // namespace

class Editing : public EditSessionTest {
protected:
    // The demo's "Launch" view with its boxes apart: where the demo stacks
    // them on one spot they are laid out in rows first (outside the undo
    // history, as a scene arrives).
    void OpenLaunch() {
        Open();
        ICVNDataOperator* op = Current();
        ASSERT_NE(op, nullptr);
        bool stacked = false;
        std::vector<std::pair<int, int>> seen;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            int x = 0, y = 0;
            ItemOf(op->GetSubOperator(i))->GetLocation(x, y);
            stacked = stacked || std::find(seen.begin(), seen.end(), std::make_pair(x, y)) != seen.end();
            seen.emplace_back(x, y);
        }
        if (stacked) {
            HoldSuspendGuard quiet;
            for (int i = 0; i < op->NumSubOperators(); ++i)
                ItemOf(op->GetSubOperator(i))->SetLocation(20 + (i % 3) * 170, 20 + (i / 3) * 80);
            theHold.ClearHistory();
            GetCOREInterface()->SetSceneModified(false);
        }
        Steps();
        upward = SubOperatorNamed(op, "Upward");
        spread = SubOperatorNamed(op, "Spread");
        sum = SubOperatorNamed(op, "Launch Speed");
        ASSERT_TRUE(upward && spread && sum) << ::testing::PrintToString(SubOperatorNames(op));
    }

    // Shift-click Upward and Spread, group them, clone them as instances,
    // wire Spread into the first input of Launch Speed; checks each step.
    void GroupCloneAndWire() {
        ICVNDataOperator* op = Current();
        const GraphState start = StateOf(op);
        ASSERT_EQ(ItemOf(sum)->GetInputNode(0), upward);

        Click(BoxCentre(upward), MK_SHIFT);
        Click(BoxCentre(spread), MK_SHIFT);
        EXPECT_EQ(SelectedOf(op), (std::vector<std::string>{"Spread", "Upward"}));

        Responded().menuPath = {"Group", "Group"};
        RightClick(BoxCentre(upward));
        ASSERT_EQ(Responded().menus.size(), 1u);
        ASSERT_EQ(op->NumGroups(), 1) << "the context menu's Group";
        IPDViewGroup* group = GroupOf(op->GetGroup(0));
        EXPECT_TRUE(group->Contains(upward, false) && group->Contains(spread, false));
        EXPECT_EQ(group->NumItems(), 2);

        const int before = op->NumSubOperators();
        Responded().dialogChoice = "Instance";
        Drag(BoxCentre(upward), ToScreen(FreeSpace()), MK_SHIFT);
        ASSERT_EQ(Responded().dialogs.size(), 1u) << "the clone asks for copies or instances";
        ASSERT_EQ(op->NumSubOperators(), before + 2) << "both selected boxes are cloned";
        for (int i = before; i < op->NumSubOperators(); ++i)
            EXPECT_TRUE(ItemOf(op->GetSubOperator(i))->IsInstanced()) << i;
        EXPECT_TRUE(ItemOf(upward)->IsInstanced());

        POINT from{}, to{};
        ASSERT_TRUE(FindSocket(spread, true, 0, &from)) << "Spread's output socket";
        ASSERT_TRUE(FindSocket(sum, false, 0, &to)) << "Launch Speed's first input socket";
        Drag(from, to);
        EXPECT_EQ(ItemOf(sum)->GetInputNode(0), spread) << "the wire from Spread replaces Upward's";
        EXPECT_NE(StateOf(op), start);
    }

    ReferenceTarget *upward = nullptr, *spread = nullptr, *sum = nullptr;
};

TEST_F(Editing, ShiftClicksGroupCloneAndWireAreUndoneAndRedoneStepByStep) {
    OpenLaunch();
    ICVNDataOperator* op = Current();
    std::vector<GraphState> states{StateOf(op)};
    GroupCloneAndWire();
    if (HasFatalFailure()) return;
    const GraphState end = StateOf(op);
    const std::vector<std::string> labels = UndoLabels();
    ASSERT_GE(labels.size(), 3u) << ::testing::PrintToString(labels);

    // Ctrl+Z twice: the wire, then the clone go; the group stays.
    EditMainWindow* window = session.MainWindow();
    EXPECT_EQ(window->MenuText(EditMainWindow::kUndo), "&Undo " + labels.back() + "\tCtrl+Z");
    Control('Z');
    EXPECT_EQ(ItemOf(sum)->GetInputNode(0), upward) << Describe(StateOf(op));
    EXPECT_EQ(window->MenuText(EditMainWindow::kRedo), "&Redo " + labels.back() + "\tCtrl+Y");
    Control('Z');
    const GraphState twiceUndone = StateOf(op);
    EXPECT_EQ(op->NumGroups(), 1) << Describe(twiceUndone);
    EXPECT_EQ(twiceUndone.items, states[0].items) << "the clones are gone";

    // Ctrl+Y: the clone is back, the wire not yet.
    Control('Y');
    const GraphState redone = StateOf(op);
    EXPECT_EQ(redone.items, end.items) << Describe(redone);
    EXPECT_EQ(ItemOf(sum)->GetInputNode(0), upward);
    EXPECT_EQ(window->MenuText(EditMainWindow::kRedo), "&Redo " + labels.back() + "\tCtrl+Y");
    Control('Y');
    EXPECT_EQ(StateOf(op), end) << Describe(StateOf(op));
    EXPECT_TRUE(window->IsMenuGreyed(EditMainWindow::kRedo));
    EXPECT_EQ(window->Title().back(), '*');
    // A picture of the session's graph for a person to look at.
    EXPECT_TRUE(ui::WriteWindowPng(session.CurrentDataView(), BuildPath("dataview-edit-session.png")));
}

TEST_F(Editing, UndoAndRedoStillWorkAfterTheViewClosedAndOpenedAgain) {
    OpenLaunch();
    ICVNDataOperator* op = Current();
    const GraphState start = StateOf(op);
    GroupCloneAndWire();
    if (HasFatalFailure()) return;
    const GraphState end = StateOf(op);
    const std::vector<std::string> editLabels = UndoLabels();
    HWND first = session.CurrentDataView();
    ASSERT_NE(first, nullptr);

    // The frame's close button, then the list's Return: closing and opening
    // are steps of their own.
    SendMessage(first, WM_CLOSE, 0, 0);
    Steps();
    ASSERT_EQ(session.CurrentDataView(), nullptr);
    SetFocus(session.MainWindow()->OperatorList());
    SendMessage(session.MainWindow()->OperatorList(), LB_SETCURSEL, 0, 0);
    Key(VK_RETURN);
    HWND second = session.CurrentDataView();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(StateOf(op), end);
    std::vector<std::string> labels = editLabels;
    labels.insert(labels.end(), {"Close Data View", "Open Data View"});
    ASSERT_EQ(UndoLabels(), labels);

    // Back: the opening (the view closes), the closing (a new window opens),
    // then the wire and the clone, whose records were made for the first,
    // freed window.
    Control('Z');
    EXPECT_EQ(session.CurrentDataView(), nullptr);
    Control('Z');
    HWND third = session.CurrentDataView();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(IsWindowVisible(third));
    Control('Z');
    EXPECT_EQ(ItemOf(sum)->GetInputNode(0), upward) << Describe(StateOf(op));
    Control('Z');
    EXPECT_EQ(StateOf(op).items, start.items) << "the clones are gone";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>(editLabels.begin(), editLabels.end() - 2));

    // And forward again, to where the session was.
    for (int i = 0; i < 4; ++i) Control('Y');
    EXPECT_EQ(StateOf(op), end) << Describe(StateOf(op));
    EXPECT_EQ(UndoLabels(), labels);
    HWND last = session.CurrentDataView();
    ASSERT_NE(last, nullptr);
    ui::PaintAll();
    EXPECT_TRUE(IsWindowVisible(last));
}

TEST_F(Editing, TheNameEditKeepsItsKeysAndDeleteRemovesTheSelection) {
    OpenLaunch();
    ICVNDataOperator* op = Current();
    Click(BoxCentre(spread), MK_SHIFT);
    ASSERT_EQ(SelectedOf(op), std::vector<std::string>{"Spread"});
    const int steps = theHold.NumUndoSteps();

    // F2 (the Data View's key) opens the name edit, which takes the keys:
    // Ctrl+Z is the edit's, not the host's undo.
    Key(VK_F2);
    ASSERT_FALSE(GetCOREInterface()->GetAcceleratorsEnabled()) << "the name edit is open";
    Control('Z');
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    ui::TypeText("Scatter");
    Key(VK_RETURN);
    Steps();
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
    EXPECT_EQ(std::string(ItemOf(spread)->GetName().data()), "Scatter");

    // Delete is the host's command, heard by the active Data View.
    const int before = op->NumSubOperators();
    Key(VK_DELETE);
    EXPECT_EQ(op->NumSubOperators(), before - 1);
    EXPECT_EQ(SubOperatorNamed(op, "Scatter"), nullptr);
    EXPECT_EQ(theHold.LastUndoLabel(), "Delete");
    Control('Z');
    EXPECT_EQ(op->NumSubOperators(), before);
}

TEST_F(Editing, KeysTypedIntoAParameterFieldStayInTheFieldUntilTheGraphIsClicked) {
    OpenLaunch();
    ICVNDataOperator* op = Current();
    Click(BoxCentre(spread));
    Steps();
    ASSERT_EQ(SelectedOf(op), std::vector<std::string>{"Spread"});
    HWND field = FirstParameterField(session.CurrentDataView(), Graph());
    ASSERT_NE(field, nullptr) << "Spread's rollout shows a spinner field";
    const std::string value = GetWindowTextString(field);
    const GraphState start = StateOf(op);
    const int steps = theHold.NumUndoSteps();
    int x0 = 0, y0 = 0;
    ItemOf(spread)->GetLocation(x0, y0);

    // The caret in the field: Delete, Ctrl+A, the Data View's nudge keys and
    // the arrows are the field's. The graph stays as it was, nothing is
    // selected or moved, and no step is recorded.
    ui::Click(field, POINT{3, 3});
    ASSERT_EQ(GetFocus(), field);
    Key(VK_DELETE);
    Control('A');
    DWORD from = 0, to = 0;
    SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, DWORD(value.size())) << "Ctrl+A selects the field's text";
    EXPECT_TRUE(ui::WriteWindowPng(session.CurrentDataView(), BuildPath("dataview-field-keys.png")));
    for (int key : {int('D'), int('W'), int(VK_LEFT), int(VK_RIGHT), int(VK_HOME), int(VK_END)}) Key(key);
    Control('A');
    Key(VK_DELETE);
    EXPECT_EQ(GetWindowTextString(field), "") << "Delete removed the selected text";
    Steps();
    EXPECT_EQ(StateOf(op), start) << Describe(StateOf(op));
    EXPECT_EQ(SelectedOf(op), std::vector<std::string>{"Spread"});
    EXPECT_FALSE(ItemOf(upward)->GetBoxSelected()) << "Ctrl+A in the field selected boxes";
    int x1 = 0, y1 = 0;
    ItemOf(spread)->GetLocation(x1, y1);
    EXPECT_EQ(std::make_pair(x1, y1), std::make_pair(x0, y0)) << "the nudge keys moved the box";
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << ::testing::PrintToString(UndoLabels());

    // An empty entry is no number: Return shows the value again.
    Key(VK_RETURN);
    EXPECT_EQ(GetWindowTextString(field), value);

    // A click in the graph (selecting Upward) gives it the keyboard back:
    // Delete deletes the selected box.
    Click(BoxCentre(upward));
    EXPECT_NE(GetFocus(), field);
    ASSERT_EQ(SelectedOf(op), std::vector<std::string>{"Upward"});
    const int before = op->NumSubOperators();
    Key(VK_DELETE);
    EXPECT_EQ(op->NumSubOperators(), before - 1);
    EXPECT_EQ(SubOperatorNamed(op, "Upward"), nullptr);
    Control('Z');
    Control('Z');
    EXPECT_EQ(StateOf(op), start) << Describe(StateOf(op));

    // Select All shows what it selects at once.
    ui::PaintAll();
    const std::vector<COLORREF> unselected = BoxPixels(Graph(), BoxCentre(upward));
    Control('A');
    EXPECT_TRUE(ItemOf(upward)->GetBoxSelected());
    ui::PaintAll();
    EXPECT_NE(BoxPixels(Graph(), BoxCentre(upward)), unselected) << "the selected box was not painted again";
    EXPECT_TRUE(ui::WriteWindowPng(session.CurrentDataView(), BuildPath("dataview-select-all.png")));
}

TEST_F(Editing, SavedSessionRunsAndLoadsWithTheGraphItShowed) {
    const std::string file = DemoOptions().saveTo;
    std::filesystem::remove(file);
    OpenLaunch();
    ICVNDataOperator* op = Current();
    GroupCloneAndWire();
    if (HasFatalFailure()) return;
    const GraphState shown = StateOf(op);
    Control('S');
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(session.MainWindow()->Title(), "zavahost - edit-session-demo.zvs");
    session.Close();

    std::ostringstream out, err;
    EXPECT_EQ(RunHostCommandLine({"run", file, "--frames", "20", "--plugins", PluginFolder()}, out, err), 0)
        << err.str();

    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(file), IO_OK);
    INode* launch = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(DataOperatorOf(launch), nullptr);
    EXPECT_EQ(StateOf(DataOperatorOf(launch)), shown) << Describe(StateOf(DataOperatorOf(launch)));
}

TEST_F(Editing, ADepotEntryDraggedIntoFreeSpaceIsOneStepThatUndoesAndRedoes) {
    OpenLaunch();
    ICVNDataOperator* op = Current();
    ASSERT_GT(op->NumSubOperatorClasses(), 0);
    const std::string className = op->SubOperatorName(0);
    const GraphState start = StateOf(op);
    const int before = op->NumSubOperators(), steps = theHold.NumUndoSteps();

    ASSERT_TRUE(DragDepotEntry(className, ToScreen(FreeSpace()))) << className;
    ASSERT_EQ(op->NumSubOperators(), before + 1) << Describe(StateOf(op));
    ReferenceTarget* added = op->GetSubOperator(before);
    EXPECT_EQ(added->ClassID(), op->SubOperatorClass(0)->ClassID()) << "the dragged entry's class";
    int x = 0, y = 0;
    ItemOf(added)->GetLocation(x, y);
    for (int i = 0; i < before; ++i) {
        int ox = 0, oy = 0;
        ItemOf(op->GetSubOperator(i))->GetLocation(ox, oy);
        EXPECT_FALSE(ox == x && oy == y) << "the new box lies apart from " << ItemOf(op->GetSubOperator(i))->GetName().data();
    }
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Create Sub-Opereator");
    EXPECT_EQ(session.MainWindow()->Title().back(), '*');

    Control('Z');
    EXPECT_EQ(StateOf(op), start) << Describe(StateOf(op));
    Control('Y');
    EXPECT_EQ(op->NumSubOperators(), before + 1);
    EXPECT_EQ(op->GetSubOperator(before)->ClassID(), op->SubOperatorClass(0)->ClassID());
}

}  // namespace edit_test
