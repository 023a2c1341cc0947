// The frame's menu bar, toolbar and commands.
#include <set>

#include "tests/dataoperator/dataview/frame/FrameTestSupport.h"

#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

namespace dataview_test {
namespace {

// Drives a real frame through its menu bar, toolbar and window messages, and checks the operator,
// the undo steps and the state of the entries afterwards. A test opens a frame on an operator,
// sends a command, then has the menus refreshed before reading whether entries are enabled or
// ticked. Message boxes are answered and logged by the shared recorder, and undo labels are read
// from the global hold, so the order of the commands within a test matters.
class FrameMenus : public DataViewTest {};

// The menu state as the user sees it when a menu opens.
struct MenuState {
    // Only the handle is kept, so the two queries read the live menu. An entry shows the state it
    // was given last, not the one at the time this struct was made.
    HMENU bar;
    // Win32 returns all bits set for an id the menu does not hold. Such an id reads as not
    // enabled, but also as ticked, so a ticked result alone does not prove that the entry exists.
    bool Enabled(UINT id) const { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_GRAYED) == 0; }
    bool Ticked(UINT id) const { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
};
// Sends the message Windows sends before a menu drops down, which gives the frame its chance to
// update the entries. Call it again after each change to the operator or the selection; an earlier
// result may show old states.
MenuState OpenMenus(ParticleDataView* view) {
    SendMessage(view->GetHWnd(), WM_INITMENU, reinterpret_cast<WPARAM>(view->GetMenuBar()), 0);
    return MenuState{view->GetMenuBar()};
}

// A zero high word and a zero lParam mark the command as coming from a menu. It goes straight to
// the window, so a greyed entry is not held back here, and the handler has finished when this
// returns.
void Command(ParticleDataView* view, UINT id) { SendMessage(view->GetHWnd(), WM_COMMAND, id, 0); }

// Walks the menu depth first and appends the ids in display order. Duplicates are kept on purpose,
// because a caller finds shared ids by comparing this list with a set. Separators, with id 0, are
// left out.
void CollectCommands(HMENU menu, std::vector<UINT>& ids) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectCommands(sub, ids);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != UINT(-1)) ids.push_back(id);
    }
}

TEST_F(FrameMenus, TheBottomPanelKindsToggleAndNeedTheDepotOrTheParameters) {
    struct Case {
        UINT command;
        int type;
        int button;
    };
    const Case cases[] = {{IDS_DVF_DESCRIPTION, 1, kToolDescription},
                          {IDS_DVF_OUTPUT_ORDER, 2, kToolOutputOrder},
                          {IDS_DVF_NAVIGATION, 3, kToolNavigation}};
    OperatorPtr op = MakeDataOperator();
    {
        HoldSuspendGuard guard;
        // Starting with no panel makes the first choice of each kind below switch it on, whatever
        // the default is.
        op->SetPDViewDescriptionType(0);
    }
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND nav = view->GetNavigator()->m_hWnd;
    for (const Case& c : cases) {
        // Stops the test if the entry could not be chosen, since the checks after it assume the
        // panel was switched.
        ASSERT_TRUE(ui::ChooseMenuCommand(view->GetHWnd(), c.command)) << c.command;
        EXPECT_EQ(op->GetPDViewDescriptionType(), c.type);
        EXPECT_TRUE(OpenMenus(view).Ticked(c.command));
        EXPECT_TRUE(view->GetToolbar()->GetICustButton(c.button)->IsChecked());
        // The navigator's window exists throughout and is only shown or hidden, so one handle
        // serves all three kinds; it must be visible for type 3 alone.
        EXPECT_EQ(IsWindowVisible(nav) != FALSE, c.type == 3);
        ASSERT_TRUE(ui::ChooseMenuCommand(view->GetHWnd(), c.command));
        EXPECT_EQ(op->GetPDViewDescriptionType(), 0) << "chosen twice, the panel goes";
        EXPECT_FALSE(IsWindowVisible(nav));
        EXPECT_FALSE(view->GetToolbar()->GetICustButton(c.button)->IsChecked());
        // The toolbar button does the same.
        SendMessage(view->GetToolbarPanel(), WM_COMMAND, WPARAM(c.button), 0);
        EXPECT_EQ(op->GetPDViewDescriptionType(), c.type);
        SendMessage(view->GetToolbarPanel(), WM_COMMAND, WPARAM(c.button), 0);
        EXPECT_EQ(op->GetPDViewDescriptionType(), 0);
    }
    // With the parameter panel and the depot hidden the kinds cannot be chosen.
    Command(view, IDS_DVF_PARAMETERS);
    Command(view, IDS_DVF_DEPOT);
    EXPECT_FALSE(op->GetPDViewShowParameters());
    EXPECT_FALSE(op->GetPDViewShowDepot());
    // The refresh comes after both panels are hidden, because the kinds stay available as long as
    // one of the two is shown.
    MenuState menus = OpenMenus(view);
    EXPECT_FALSE(menus.Ticked(IDS_DVF_PARAMETERS));
    EXPECT_FALSE(menus.Ticked(IDS_DVF_DEPOT));
    for (const Case& c : cases) {
        EXPECT_FALSE(menus.Enabled(c.command)) << c.command;
        EXPECT_FALSE(view->GetToolbar()->GetICustButton(c.button)->IsEnabled()) << c.button;
    }
    // The graph window then has the whole area above the status row.
    RECT graph;
    GetWindowRect(view->GetDataMap()->m_hWnd, &graph);
    RECT client;
    GetClientRect(view->GetHWnd(), &client);
    // The window rectangle is in screen coordinates and the client rectangle is not, so only
    // widths are compared. The graph window leaves one pixel on either side, as 798 of 800 does in
    // the layout test.
    EXPECT_EQ(graph.right - graph.left, client.right - 2);
}

// The operator counts the selected groups that are open (a closed group
// shows no frame to tighten).
TEST_F(FrameMenus, TightenIsTickedWhenMostSelectedGroupsAreTightened) {
    // The first so many of three groups are selected and the first so many are tightened. No row
    // tightens more groups than it selects, so the tightened ones are always among the selected.
    struct Case {
        int selected;
        int tightened;
        bool enabled;
        bool ticked;
    };
    // Half is enough for the tick: 1 of 2 is ticked and 1 of 3 is not. With nothing selected the
    // entry is greyed and unticked.
    const Case cases[] = {{0, 0, false, false}, {2, 1, true, true}, {3, 1, true, false}, {3, 3, true, true}};
    for (const Case& c : cases) {
        OperatorPtr op = MakeDataOperator();
        std::vector<IPDViewGroup*> groups;
        {
            HoldSuspendGuard guard;
            for (int i = 0; i < 3; ++i) {
                ReferenceTarget* v = AddSub(op.get(), kValue, 200 * i, 0);
                groups.push_back(Group(AddGroup(op.get(), {v}, true)));
            }
            for (int i = 0; i < c.selected; ++i) groups[size_t(i)]->SetSelected(true, false);
            for (int i = 0; i < 3; ++i) groups[size_t(i)]->SetTighten(i < c.tightened);
        }
        ParticleDataView* view = OpenFrame(op.get(), true);
        ASSERT_NE(view, nullptr);
        MenuState menus = OpenMenus(view);
        EXPECT_EQ(menus.Enabled(IDS_DVF_TIGHTEN), c.enabled) << c.selected << "/" << c.tightened;
        EXPECT_EQ(menus.Ticked(IDS_DVF_TIGHTEN), c.ticked) << c.selected << "/" << c.tightened;
        // A ticked entry loosens. In the row with 2 selected and 1 tightened, both groups must end
        // loose, so the command sets one common state instead of inverting each group.
        if (c.ticked) {
            Command(view, IDS_DVF_TIGHTEN);
            for (int i = 0; i < c.selected; ++i) EXPECT_FALSE(groups[size_t(i)]->GetTighten()) << "loosened";
            EXPECT_EQ(theHold.LastUndoLabel(), "Tighten");
        }
    }
}

TEST_F(FrameMenus, SelectEntriesFollowWhatTheOperatorHolds) {
    OperatorPtr op = MakeDataOperator();
    // A group without members is enough to enable selecting all and none, although there is no
    // sub-operator in the operator.
    AddGroup(op.get(), {}, true);
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    MenuState menus = OpenMenus(view);
    EXPECT_TRUE(menus.Enabled(IDS_DVF_SELECT_ALL));
    EXPECT_TRUE(menus.Enabled(IDS_DVF_SELECT_NONE));
    EXPECT_FALSE(menus.Enabled(IDS_DVF_SELECT_OUTPUTS)) << "a group alone has no outputs";
    EXPECT_FALSE(menus.Enabled(IDS_DVF_COPY));
    EXPECT_FALSE(menus.Enabled(IDS_DVF_DELETE));
    EXPECT_TRUE(menus.Ticked(IDS_DVF_SELECT_TOOL));

    OperatorPtr empty = MakeDataOperator();
    // The first frame is closed before the next one opens, so that the menus read below belong to
    // the empty operator's frame.
    view->CloseWindow();
    ParticleDataView* emptyView = OpenFrame(empty.get(), true);
    menus = OpenMenus(emptyView);
    EXPECT_FALSE(menus.Enabled(IDS_DVF_SELECT_ALL));
    EXPECT_FALSE(menus.Enabled(IDS_DVF_SELECT_NONE));
    emptyView->CloseWindow();

    Fixture f = TwoOutputsOneInputFixture();
    ParticleDataView* outputs = OpenFrame(f.op.get(), true);
    menus = OpenMenus(outputs);
    EXPECT_TRUE(menus.Enabled(IDS_DVF_SELECT_OUTPUTS));
    // The fixture's first sub-operator is the one that is not an output, so it must stay
    // unselected while the other two are picked.
    Command(outputs, IDS_DVF_SELECT_OUTPUTS);
    EXPECT_FALSE(Item(f.subs[0])->GetBoxSelected());
    EXPECT_TRUE(Item(f.subs[1])->GetBoxSelected());
    EXPECT_TRUE(Item(f.subs[2])->GetBoxSelected());
    // The selection has changed since the last refresh, so Copy and Delete would still show their
    // old state without this.
    menus = OpenMenus(outputs);
    EXPECT_TRUE(menus.Enabled(IDS_DVF_COPY));
    EXPECT_TRUE(menus.Enabled(IDS_DVF_DELETE));
    Command(outputs, IDS_DVF_SELECT_NONE);
    for (ReferenceTarget* sub : f.subs) EXPECT_FALSE(Item(sub)->GetBoxSelected());
}

TEST_F(FrameMenus, ConvertingAllNames) {
    // An empty operator: nothing to convert, no step.
    OperatorPtr empty = MakeDataOperator();
    ParticleDataView* view = OpenFrame(empty.get(), true);
    ASSERT_NE(view, nullptr);
    // The number of steps is compared, not the last label, because a label left from before could
    // not show that a new, empty step had been added.
    const int steps = theHold.NumUndoSteps();
    Command(view, IDS_DVF_CONVERT_TO_CUSTOM);
    Command(view, IDS_DVF_CONVERT_TO_DYNAMIC);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    view->CloseWindow();

    Fixture f = ChainFixture();
    view = OpenFrame(f.op.get(), true);
    ASSERT_NE(view, nullptr);
    Command(view, IDS_DVF_CONVERT_TO_CUSTOM);
    // The trailing space is part of the label, here and in the dynamic one.
    EXPECT_EQ(theHold.LastUndoLabel(), "Convert All To Custom Names ");
    for (ReferenceTarget* sub : f.subs) EXPECT_FALSE(Item(sub)->IsUsingDynamicName());
    Command(view, IDS_DVF_CONVERT_TO_DYNAMIC);
    EXPECT_EQ(theHold.LastUndoLabel(), "Convert All To Dynamic Names ");
    for (ReferenceTarget* sub : f.subs) EXPECT_TRUE(Item(sub)->IsUsingDynamicName());
    // One undo takes back only the second conversion, so the names are custom again. This shows
    // that each conversion is a step of its own and covers all the names in it.
    ASSERT_TRUE(theHold.Undo());
    for (ReferenceTarget* sub : f.subs) EXPECT_FALSE(Item(sub)->IsUsingDynamicName());
}

TEST_F(FrameMenus, SavePreferencesAsksFirstAndReportsAFailure) {
    CountingOperatorPtr op = MakeCountingOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    // The answer has to be set before the command, since the box is shown and answered while the
    // command is still running.
    Recorded().messageBoxAnswer = IDNO;
    Command(view, IDS_DVF_SAVE_PREFERENCES);
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].caption, "Corvane");
    EXPECT_EQ(Recorded().messageBoxes[0].text,
              "Do you want to save current layout \nand options as default configuration?");
    EXPECT_EQ(Recorded().messageBoxes[0].style & MB_YESNO, MB_YESNO);
    EXPECT_EQ(op->savePreferences, 0) << "answered no, nothing is written";

    // Emptying the log makes the counts below start at zero; the operator's own save counter is
    // not reset and keeps adding up.
    Recorded().messageBoxes.clear();
    Recorded().messageBoxAnswer = IDYES;
    op->saveSucceeds = false;
    Command(view, IDS_DVF_SAVE_PREFERENCES);
    EXPECT_EQ(op->savePreferences, 1);
    // The first box is the question and the second the report of the failure, in that order.
    ASSERT_EQ(Recorded().messageBoxes.size(), 2u);
    EXPECT_EQ(Recorded().messageBoxes[1].text, "Cannot save preferences.");
    EXPECT_EQ(Recorded().messageBoxes[1].caption, "Corvane");
    // The warning icon is made of two bits, so the masked value is compared with the whole
    // constant. A test for non-zero would also accept the question or error icon, which share one
    // bit with it.
    EXPECT_EQ(Recorded().messageBoxes[1].style & MB_ICONWARNING, MB_ICONWARNING);

    Recorded().messageBoxes.clear();
    op->saveSucceeds = true;
    Command(view, IDS_DVF_SAVE_PREFERENCES);
    EXPECT_EQ(op->savePreferences, 2);
    EXPECT_EQ(Recorded().messageBoxes.size(), 1u) << "a successful write says nothing more";
}

// Sub-operator classes of the test's own, so that an operator offers more
// classes than the 22 below the Edit commands' numbers.
class ExtraSubOperatorDesc : public ClassDesc {
public:
    // The number goes into the first half of the id, so that the descriptors differ from one
    // another in the class directory.
    explicit ExtraSubOperatorDesc(int n) : m_id(0x7e5a0000u + ULONG(n), 0x2b3c4d5eu), m_name("Extra " + std::to_string(n)) {}
    int IsPublic() override { return 1; }
    // These classes only fill up the list and cannot produce an object. A test that runs a New
    // command therefore has to pick some other class.
    void* Create(BOOL) override { return nullptr; }
    // Points into the descriptor's own string, so the name is valid only as long as the descriptor
    // lives.
    const TCHAR* ClassName() override { return m_name.c_str(); }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return m_id; }
    Class_ID SubClassID() override { return Class_ID(0x3bb71e01, 0x1eb34000); }
    const TCHAR* Category() override { return ""; }

private:
    Class_ID m_id;
    std::string m_name;
};

TEST_F(FrameMenus, EveryCommandOfTheMenuBarIsDistinct) {
    // Registering the extra classes under their own module number lets the cleanup remove exactly
    // these.
    constexpr int kExtraModule = 7771;
    // The class directory is handed raw pointers and this vector owns the objects, so it must
    // outlive their registration.
    std::vector<std::unique_ptr<ExtraSubOperatorDesc>> extra;
    for (int i = 0; i < 4; ++i) {
        extra.push_back(std::make_unique<ExtraSubOperatorDesc>(i));
        GetClassDirectory().AddClass(extra.back().get(), kExtraModule);
    }
    // The set of sub-operator classes has to be built anew, or an operator made below could still
    // offer the list from before the four were added.
    ICVNDataOperator::ResetSubOperatorClassSet();
    // Runs on every way out, a failed assertion included. Being declared after the vector, it is
    // destroyed first, so the classes leave the directory before their descriptors are freed. The
    // operator and its frame, declared later still, are gone by then.
    struct Cleanup {
        ~Cleanup() {
            GetClassDirectory().RemoveDllClasses(kExtraModule);
            ICVNDataOperator::ResetSubOperatorClassSet();
        }
    } cleanup;
    OperatorPtr op = MakeTestIconOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    const int classes = op->NumSubOperatorClasses();
    // With 22 classes or fewer, no New entry would reach the numbers this test is about.
    ASSERT_GT(classes, 22);
    std::vector<UINT> ids;
    CollectCommands(view->GetMenuBar(), ids);
    std::set<UINT> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size()) << "no two entries share a command";
    for (int i = 0; i < classes; ++i) EXPECT_EQ(unique.count(kNewSubOperatorCommandBase + UINT(i)), 1u) << i;
    EXPECT_EQ(unique.count(IDS_DVF_COPY), 1u);
    // One entry for each class plus 30 others. Adding or removing a fixed entry in the menu bar
    // means changing this number.
    EXPECT_EQ(ids.size(), size_t(classes) + 30);

    // A New entry past the 22nd class makes its class; it is not Copy.
    int real = -1;
    // Looks from index 22 on for the first class that is not one of the four extras, because those
    // return null from Create.
    for (int i = 22; i < classes && real < 0; ++i) {
        bool isExtra = false;
        for (const auto& e : extra) isExtra |= op->SubOperatorClass(i) == e.get();
        if (!isExtra) real = i;
    }
    ASSERT_GE(real, 22);
    Command(view, kNewSubOperatorCommandBase + UINT(real));
    ASSERT_EQ(op->NumSubOperators(), 1);
    EXPECT_EQ(op->GetSubOperator(0)->ClassID(), op->SubOperatorClass(real)->ClassID());
    EXPECT_EQ(UndoLabels().back(), "Create Sub-Opereator");
    // Valid indexes end at classes - 1, so this id is the first one past the New entries and must
    // be reported as not handled.
    EXPECT_FALSE(view->OnMenuCommand(kNewSubOperatorCommandBase + UINT(classes))) << "no class behind it";
}

TEST_F(FrameMenus, TheEditAndGroupEntriesRunTheGraphWindowsOperations) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* b = AddSub(op.get(), kValue, 200, 0);
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    // Leaves exactly the given sub-operators selected. Both are cleared first, so the previous
    // selection does not matter. The change is one undo step of its own, and the rebuild brings
    // the graph window up to date before the next command.
    auto select = [&](std::vector<ReferenceTarget*> on) {
        theHold.Begin();
        for (ReferenceTarget* sub : {a, b}) Item(sub)->SetSelected(false);
        for (ReferenceTarget* sub : on) Item(sub)->SetSelected(true);
        theHold.Accept("Select");
        view->GetDataMap()->Rebuild();
    };
    struct Case {
        UINT id;
        bool noneSelected, oneSelected;
    };
    // Rename, Flip and Delete need just one selected sub-operator. The three group entries stay
    // greyed even then, because no group is selected.
    const Case enabling[] = {{IDS_DVF_RENAME, false, true}, {IDS_DVF_FLIP, false, true},
                             {IDS_DVF_DELETE, false, true}, {IDS_DVF_UNGROUP, false, false},
                             {IDS_DVF_OPEN_GROUPS, false, false}, {IDS_DVF_CLOSE_GROUPS, false, false}};
    for (const Case& c : enabling) EXPECT_EQ(OpenMenus(view).Enabled(c.id), c.noneSelected) << c.id;
    select({a});
    for (const Case& c : enabling) EXPECT_EQ(OpenMenus(view).Enabled(c.id), c.oneSelected) << c.id;

    Command(view, IDS_DVF_FLIP);
    EXPECT_TRUE(Item(a)->IsFlipped());
    EXPECT_EQ(UndoLabels().back(), "Flip");

    select({a, b});
    EXPECT_TRUE(OpenMenus(view).Enabled(IDS_DVF_GROUP));
    Command(view, IDS_DVF_GROUP);
    ASSERT_EQ(op->NumGroups(), 1);
    EXPECT_EQ(UndoLabels().back(), "Group");
    IPDViewGroup* group = Group(op->GetGroup(0));
    // The group is selected directly and not through the frame, so the graph window is rebuilt by
    // hand before the menus are read.
    group->SetSelected(true, false);
    view->GetDataMap()->Rebuild();
    MenuState menus = OpenMenus(view);
    EXPECT_TRUE(menus.Enabled(IDS_DVF_UNGROUP));
    // The new group is open, so it can be closed but not opened. After closing it the Open entry
    // must come alive.
    EXPECT_TRUE(menus.Enabled(IDS_DVF_CLOSE_GROUPS));
    EXPECT_FALSE(menus.Enabled(IDS_DVF_OPEN_GROUPS));
    Command(view, IDS_DVF_CLOSE_GROUPS);
    EXPECT_TRUE(group->IsClosed());
    EXPECT_TRUE(OpenMenus(view).Enabled(IDS_DVF_OPEN_GROUPS));
    Command(view, IDS_DVF_OPEN_GROUPS);
    EXPECT_FALSE(group->IsClosed());
    // The group is still selected after being closed and opened again, so it can be ungrouped
    // without a new selection.
    Command(view, IDS_DVF_UNGROUP);
    EXPECT_EQ(op->NumGroups(), 0);
    EXPECT_EQ(UndoLabels().back(), "Ungroup");
}

TEST_F(FrameMenus, ThePanToolFromTheMenuTheToolbarAndTheGraphWindow) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    HWND map = view->GetDataMap()->m_hWnd;
    std::vector<UINT> toMap;
    // Logs only the two mode messages addressed to the graph window. Those the test itself sends
    // to the frame have another window handle and are left out, so the log shows what the frame
    // passes on.
    ui::SetMessageSpy([&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (hwnd == map && (message == kDataMapPanTool || message == kDataMapCancelMode)) toMap.push_back(message);
    });
    ICustButton* pan = view->GetToolbar()->GetICustButton(kToolPan);

    Command(view, IDS_DVF_PAN_TOOL);
    EXPECT_EQ(view->GetTool(), kPanTool);
    EXPECT_TRUE(pan->IsChecked());
    EXPECT_TRUE(OpenMenus(view).Ticked(IDS_DVF_PAN_TOOL));
    EXPECT_FALSE(OpenMenus(view).Ticked(IDS_DVF_SELECT_TOOL));
    // The pan tool chosen again toggles back.
    SendMessage(view->GetToolbarPanel(), WM_COMMAND, kToolPan, 0);
    EXPECT_EQ(view->GetTool(), kSelectTool);
    EXPECT_FALSE(pan->IsChecked());
    // The graph window's middle button asks the frame for the pan tool, and
    // cancelling the mode sets the select tool again.
    SendMessage(view->GetHWnd(), kDataMapPanTool, 0, 0);
    EXPECT_EQ(view->GetTool(), kPanTool);
    SendMessage(view->GetHWnd(), kDataMapCancelMode, 0, 0);
    EXPECT_EQ(view->GetTool(), kSelectTool);
    EXPECT_FALSE(pan->IsChecked());
    // Select Tool always sends the graph window back to its normal mode.
    Command(view, IDS_DVF_SELECT_TOOL);
    EXPECT_EQ(view->GetTool(), kSelectTool);
    // The spy refers to local variables, so it is taken off before they go. It also keeps the pan
    // command further down out of the log.
    ui::SetMessageSpy(nullptr);
    // In order: pan from the menu, back through the toolbar button, pan as asked by the graph
    // window, its cancel, and Select Tool. The last cancel is sent although the select tool was
    // already set.
    const std::vector<UINT> expected{kDataMapPanTool, kDataMapCancelMode, kDataMapPanTool, kDataMapCancelMode,
                                     kDataMapCancelMode};
    EXPECT_EQ(toMap, expected);
    // Closing resets the tool.
    Command(view, IDS_DVF_PAN_TOOL);
    // The view object outlives its window, so its tool can still be read after closing.
    view->CloseWindow();
    EXPECT_EQ(view->GetTool(), kSelectTool);
}

TEST_F(FrameMenus, OptionsInvertTheirSettings) {
    OperatorPtr op = MakeDataOperator();
    ParticleDataView* view = OpenFrame(op.get(), true);
    ASSERT_NE(view, nullptr);
    // The starting values are read and not assumed, so the test holds whichever way the defaults
    // are set.
    const bool autoUpdate = op->GetAutoUpdateOnDataViewClose();
    const bool dynamic = op->GetUseDynamicNamesForNew();
    EXPECT_EQ(OpenMenus(view).Ticked(IDS_DVF_AUTO_UPDATE_ON_CLOSE), autoUpdate);
    EXPECT_EQ(OpenMenus(view).Ticked(IDS_DVF_USE_DYNAMIC_NAMES), dynamic);
    Command(view, IDS_DVF_AUTO_UPDATE_ON_CLOSE);
    Command(view, IDS_DVF_USE_DYNAMIC_NAMES);
    EXPECT_EQ(op->GetAutoUpdateOnDataViewClose(), !autoUpdate);
    EXPECT_EQ(op->GetUseDynamicNamesForNew(), !dynamic);
    EXPECT_EQ(OpenMenus(view).Ticked(IDS_DVF_AUTO_UPDATE_ON_CLOSE), !autoUpdate);
}

}  // namespace
}  // namespace dataview_test
