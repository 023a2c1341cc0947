// The Data View's rollout pane follows the items it shows through every
// change of their blocks, names and places in the lists.
//
// Each row starts from the demo's "Launch" view with "Upward" (a Vector, one
// rollout) and, for most rows, an instance of it pasted with Paste Instanced,
// then runs one action of the editor on a selected item: Make Unique, its
// undo and redo (with the pane made again in between, so that it shows the
// block the item held before the undo or redo),
// Paste, Paste Instanced, Delete, Cut and Paste, rename (and a rename with
// the steps around it undone and redone), group and ungroup, and Make Unique
// of an instance inside a group, and the undo and redo of Delete, Cut, Paste
// and Make Unique that put a selected item back or leave it selected.
// After the action the pane must show exactly the items the graph draws
// selected and the selected list holds, each rollout bound to the block its
// item holds now and titled with the item's name now, and a click on E1 in
// the item's rollout must switch the item's E1 and no item's that holds
// another block (the other instance keeps its value once they no longer
// share). Two Data Views open on two operators each follow their own items.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "dataoperator/operator/DataOpDeleteCatcher.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "dataoperator/presets/PresetSave.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/panels/PanelsSupport.h"
#include "tests/dataoperator/dataview/support/Gestures.h"
#include "tests/support/DialogInput.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using PaneBindings = DataViewTest;

constexpr int kE1Button = 1501;  // the E1 switch of "Upward"'s rollout
constexpr ParamID kE1 = 28;      // the parameter behind it (a Vector's Use_E1)

// The Data View of one operator of the demo's launch scene, open, and one of
// its items: "Launch" and its "Upward" unless told otherwise.
struct Launch {
    // `fresh` false opens a second view in the scene already built.
    bool Build(const char* node = "Launch", const char* item = "Upward", bool fresh = true) {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID())) {
            classes.AddClass(GetPFDataOperatorDesc());
            classes.AddClass(GetPFDataTestDesc());
        }
        // The module's helper that watches the operator's node while its
        // Data View is open (it carries the renames to the view).
        if (!classes.FindClass(REF_TARGET_CLASS_ID, kDeleteCatcherClassID))
            classes.AddClass(GetDataOpDeleteCatcherDesc());
        std::string error;
        if (fresh) {
            GetCOREInterface()->ResetScene();
            if (!BuildLaunchScene(4, 10, error)) return false;
        }
        INode* launch = GetCOREInterface()->GetINodeByName(node);
        op = launch ? dynamic_cast<PFDataOperator*>(launch->GetObjectRef()) : nullptr;
        if (!op) return false;
        FrameScreen screen;
        screen.cursor = POINT{300, 200};
        view = OpenFrame(op, true, screen);
        if (!view) return false;
        map = view->GetDataMap();
        SetActiveWindow(view->GetHWnd());
        ui::PaintAll();
        upward = Named(item);
        return upward != nullptr;
    }
    ~Launch() { GetCOREInterface()->ResetScene(); }

    ReferenceTarget* Named(const char* name) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (std::string(Item(op->GetSubOperator(i))->GetName().data()) == name) return op->GetSubOperator(i);
        return nullptr;
    }

    // Brings the box into the middle of the graph window and clicks its title.
    // With two views open the frame comes to the top first, as a click on it
    // would bring it.
    void ClickBox(ReferenceTarget* sub, UINT keys = 0) {
        ASSERT_NE(BoxOf(map, sub), nullptr);
        BringWindowToTop(view->GetHWnd());
        SetActiveWindow(view->GetHWnd());
        RECT client{0, 0, 0, 0};
        GetClientRect(map->m_hWnd, &client);
        const POINT centre = CentreOf(map, BoxOf(map, sub));
        map->ScrollBy(centre.x - client.right / 2, centre.y - client.bottom / 2);
        ui::PaintAll();
        const RECT r = ClientRectOf(map, BoxOf(map, sub));
        Click(map, POINT{(r.left + r.right) / 2, r.top + 16}, keys);
        ui::PumpMessages();
        ui::PaintAll();
    }
    // Clicks the box until it is the one item selected and its rollout shows.
    void Choose(ReferenceTarget* sub) {
        for (int i = 0; i < 3 && !(Item(sub)->GetSelected() && op->NumSelectedSubOperators() == 1); ++i) ClickBox(sub);
    }

    ReferenceTarget* Newest(const std::set<ReferenceTarget*>& before) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (!before.count(op->GetSubOperator(i))) return op->GetSubOperator(i);
        return nullptr;
    }
    std::set<ReferenceTarget*> Items() {
        std::set<ReferenceTarget*> all;
        for (int i = 0; i < op->NumSubOperators(); ++i) all.insert(op->GetSubOperator(i));
        return all;
    }
    // An entry of the box's own menu (a right click on its title).
    void ChooseInMenu(ReferenceTarget* sub, UINT entry) {
        ASSERT_NE(BoxOf(map, sub), nullptr);
        const RECT r = ClientRectOf(map, BoxOf(map, sub));
        bool offered = false;
        ui::SetMenuResponder([&](const ui::PopupMenuRequest& request) -> UINT {
            for (const ui::MenuItemDescription& d : request.items) offered = offered || (d.id == entry && !d.grayed);
            return offered ? entry : 0;
        });
        ui::RightClick(map->m_hWnd, POINT{(r.left + r.right) / 2, r.top + 8});
        ui::PumpMessages();
        ui::SetMenuResponder(nullptr);
        ui::PaintAll();
        ASSERT_TRUE(offered) << "menu entry " << entry;
    }
    // Renames the box by its menu's Rename and typing, as a person does.
    void RenameByMenu(ReferenceTarget* sub, const char* name) {
        ChooseInMenu(sub, kMenuRename);
        ui::TypeText(name);
        ui::KeyPress(VK_RETURN);
        ui::PumpMessages();
        ui::PaintAll();
        EXPECT_STREQ(Item(sub)->GetName().data(), name);
    }
    // Ctrl+C on "Upward" chosen, then a paste at a free place.
    ReferenceTarget* CopyUpwardAndPaste(bool instanced) { return CopyAndPaste(upward, instanced); }
    ReferenceTarget* CopyAndPaste(ReferenceTarget* from, bool instanced) {
        Choose(from);
        const std::set<ReferenceTarget*> before = Items();
        if (!op->Copy(nullptr, false) || !op->PasteAtFreeLocation(instanced)) return nullptr;
        ui::PumpMessages();
        ui::PaintAll();
        return Newest(before);
    }

    PFDataOperator* op = nullptr;
    ParticleDataView* view = nullptr;
    DataMap* map = nullptr;
    ReferenceTarget* upward = nullptr;
};

IParamBlock2* BlockOf(ReferenceTarget* sub) { return Item(sub)->GetPDViewParamBlock(0); }

// What is wrong with the pane, empty when nothing: the items drawn selected,
// the selected list and the pane's rollouts must agree, and every rollout is
// bound to its item's block and titled with its item's name.
std::string PaneFault(Launch& v) {
    std::ostringstream fault;
    std::set<ReferenceTarget*> drawn, listed;
    for (int i = 0; i < v.op->NumSubOperators(); ++i) {
        DMOperator* box = BoxOf(v.map, v.op->GetSubOperator(i));
        if (box && box->IsSelected()) drawn.insert(v.op->GetSubOperator(i));
    }
    std::vector<ReferenceTarget*> order;
    for (int i = 0; i < v.op->NumSelectedSubOperators(); ++i) {
        ReferenceTarget* sub = v.op->GetSelectedSubOperator(i);
        listed.insert(sub);
        if (v.op->HasSubOperator(sub) && CountParamMaps(Item(sub)) > 0) order.push_back(sub);
    }
    if (drawn != listed) fault << drawn.size() << " drawn selected, " << listed.size() << " on the selected list; ";
    IRollupWindow* rollup = v.view->GetRollup();
    if (v.view->NumShownParamMaps() != int(order.size()) || rollup->GetNumPanels() != int(order.size())) {
        fault << v.view->NumShownParamMaps() << " rollouts for " << order.size() << " selected items; ";
        return fault.str();
    }
    for (size_t k = 0; k < order.size(); ++k) {
        const std::string name = Item(order[k])->GetName().data();
        if (v.view->GetShownParamMap(int(k))->GetParamBlock() != BlockOf(order[k]))
            fault << "the rollout of \"" << name << "\" edits a block the item does not hold; ";
        if (rollup->GetPanelTitle(int(k)) != name)
            fault << "the rollout of \"" << name << "\" is titled \"" << rollup->GetPanelTitle(int(k)) << "\"; ";
    }
    return fault.str();
}

// Clicks E1 in the item's rollout: the item's E1 switches, and every other
// Vector that holds another block keeps its value.
void ExpectEditReachesOnly(Launch& v, ReferenceTarget* item, const std::string& row) {
    IRollupWindow* rollup = v.view->GetRollup();
    int panel = -1;
    for (int k = 0; k < v.view->NumShownParamMaps(); ++k)
        if (v.view->GetShownParamMap(k)->GetParamBlock() == BlockOf(item)) panel = k;
    ASSERT_GE(panel, 0) << row << ": no rollout edits the item's block";
    HWND dialog = rollup->GetPanelDlg(panel);
    ASSERT_NE(GetDlgItem(dialog, kE1Button), nullptr) << row;
    std::vector<std::pair<ReferenceTarget*, int>> others;
    for (int i = 0; i < v.op->NumSubOperators(); ++i) {
        ReferenceTarget* sub = v.op->GetSubOperator(i);
        if (sub->ClassID() == item->ClassID() && BlockOf(sub) != BlockOf(item))
            others.emplace_back(sub, BlockOf(sub)->GetInt(kE1));
    }
    const int before = BlockOf(item)->GetInt(kE1);
    BringWindowToTop(v.view->GetHWnd());
    ClickDialogItem(dialog, kE1Button);
    ui::PumpMessages();
    EXPECT_EQ(BlockOf(item)->GetInt(kE1), before ? 0 : 1) << row << ": E1 of the item";
    for (const auto& [sub, value] : others)
        EXPECT_EQ(BlockOf(sub)->GetInt(kE1), value)
            << row << ": E1 of \"" << Item(sub)->GetName().data() << "\", which holds another block";
}

struct Row {
    const char* what;
    // Runs the action; answers the selected item whose rollout takes the edit
    // and in `other` the item it was copied from or shares with.
    std::function<ReferenceTarget*(Launch&, ReferenceTarget*& other)> act;
};

void Undo() {
    theHold.Undo();
    ui::PumpMessages();
    ui::PaintAll();
}
void Redo() {
    theHold.Redo();
    ui::PumpMessages();
    ui::PaintAll();
}

// The instance pasted from "Upward" and clicked until its rollout shows.
ReferenceTarget* ChosenInstance(Launch& v) {
    ReferenceTarget* copy = v.CopyUpwardAndPaste(true);
    if (copy) v.Choose(copy);
    return copy;
}

// The box deselected and selected again outside the history (a click would
// be a step of its own and take the undo or redo), so that the pane is made
// again for the block the item holds now.
void Rechoose(ReferenceTarget* sub) {
    HoldSuspendGuard noUndo;
    Item(sub)->SetSelected(false);
    Item(sub)->SetSelected(true);
    ui::PumpMessages();
}

void MakeUnique(Launch& v) {
    v.map->MakeUnique();
    ui::PumpMessages();
    ui::PaintAll();
}

// Renames the one selected item in place, as F2 and typing do.
void RenameSelected(Launch& v, const char* name) {
    if (v.map->RenameSelected()) {
        ui::TypeText(name);
        ui::KeyPress(VK_RETURN);
    }
    ui::PumpMessages();
    ui::PaintAll();
}

// "Upward" and its instance both selected (a click, then a Shift+click).
ReferenceTarget* BothInstancesSelected(Launch& v) {
    ReferenceTarget* copy = ChosenInstance(v);
    if (copy) v.ClickBox(v.upward, MK_SHIFT);
    return copy;
}

TEST_F(PaneBindings, EveryRolloutFollowsTheBlockAndNameItsItemHoldsAfterEachEdit) {
    const std::vector<Row> rows = {
        {"Make Unique of the selected instance",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             MakeUnique(v);
             other = v.upward;
             return copy;
         }},
        {"Make Unique, the box chosen again, undo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             MakeUnique(v);
             Rechoose(copy);
             Undo();
             other = v.upward;
             return copy;
         }},
        {"Make Unique, undo, the box chosen again, redo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             MakeUnique(v);
             Undo();
             Rechoose(copy);
             Redo();
             other = v.upward;
             return copy;
         }},
        {"Paste",
         [](Launch& v, ReferenceTarget*& other) {
             other = v.upward;
             return v.CopyUpwardAndPaste(false);
         }},
        {"Paste Instanced",
         [](Launch& v, ReferenceTarget*& other) {
             other = v.upward;
             return v.CopyUpwardAndPaste(true);
         }},
        {"Delete of one of two selected instances",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = BothInstancesSelected(v);
             theHold.Begin();
             v.op->RemoveSubOperator(copy);
             theHold.Accept("Delete");
             ui::PumpMessages();
             ui::PaintAll();
             other = nullptr;
             return v.upward;
         }},
        {"Cut of the selected instance, then Paste",
         [](Launch& v, ReferenceTarget*& other) {
             ChosenInstance(v);
             v.op->ExecuteAction(kActionCut);
             ui::PumpMessages();
             const std::set<ReferenceTarget*> before = v.Items();
             v.op->PasteAtFreeLocation(false);
             ui::PumpMessages();
             ui::PaintAll();
             other = v.upward;
             return v.Newest(before);
         }},
        {"rename of the selected instance",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             RenameSelected(v, "Lift");
             EXPECT_STREQ(Item(copy)->GetName().data(), "Lift");
             other = v.upward;
             return copy;
         }},
        // A rename is no step of the history: undo takes back the step before
        // it (here the paste), and redo brings the item back with the name
        // the paste gave it; the pane is titled with the name it holds then.
        {"rename of the pasted instance, undo, redo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = v.CopyUpwardAndPaste(true);
             if (!copy) return copy;
             const int steps = theHold.NumUndoSteps();
             EXPECT_EQ(v.op->NumSelectedSubOperators(), 1);
             RenameSelected(v, "Lift");
             EXPECT_STREQ(Item(copy)->GetName().data(), "Lift");
             EXPECT_EQ(theHold.NumUndoSteps(), steps) << "a rename records no step";
             Undo();
             EXPECT_FALSE(v.op->HasSubOperator(copy)) << "undo takes back the paste";
             EXPECT_EQ(PaneFault(v), "") << "after the undo";
             Redo();
             other = v.upward;
             return copy;
         }},
        // Paths by which the history puts a selected item back: the item
        // the step took away or changed comes back selected on the list and
        // in the pane alike, and so does one the step never touched.
        {"rename and Delete of the pasted instance, undo, redo, undo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = v.CopyUpwardAndPaste(true);
             if (!copy) return copy;
             v.RenameByMenu(copy, "Lift");
             v.ChooseInMenu(copy, kMenuDelete);
             EXPECT_FALSE(v.op->HasSubOperator(copy)) << "the delete";
             Undo();
             EXPECT_EQ(PaneFault(v), "") << "after the first undo";
             Redo();
             EXPECT_EQ(PaneFault(v), "") << "after the redo";
             Undo();
             other = v.upward;
             return copy;
         }},
        {"Cut of the selected instance, Paste, both undone",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             v.op->ExecuteAction(kActionCut);
             ui::PumpMessages();
             EXPECT_FALSE(v.op->HasSubOperator(copy)) << "the cut";
             v.op->PasteAtFreeLocation(false);
             ui::PumpMessages();
             Undo();
             EXPECT_EQ(PaneFault(v), "") << "after the undo of the paste";
             Undo();
             other = v.upward;
             return copy;
         }},
        {"Cut of the selected instance, undo, redo, undo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             v.op->ExecuteAction(kActionCut);
             ui::PumpMessages();
             Undo();
             Redo();
             EXPECT_EQ(PaneFault(v), "") << "after the redo of the cut";
             Undo();
             other = v.upward;
             return copy;
         }},
        {"Paste, undo, redo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = v.CopyUpwardAndPaste(false);
             Undo();
             EXPECT_EQ(PaneFault(v), "") << "after the undo";
             Redo();
             other = v.upward;
             return copy;
         }},
        {"another pasted copy renamed, deleted by its menu and undone",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* spread = v.Named("Spread");
             if (!spread) return spread;
             ReferenceTarget* wide = v.CopyAndPaste(spread, false);
             if (!wide) return wide;
             v.RenameByMenu(wide, "Wide Spread");
             ReferenceTarget* copy = v.CopyUpwardAndPaste(false);
             if (!copy) return copy;
             v.RenameByMenu(copy, "Upward C");
             v.RenameByMenu(wide, "Wider");
             v.ChooseInMenu(wide, kMenuDelete);
             EXPECT_FALSE(v.op->HasSubOperator(wide)) << "the delete";
             Undo();
             EXPECT_TRUE(v.op->HasSubOperator(wide)) << "the undo";
             other = v.upward;
             return copy;
         }},
        {"Make Unique of the selected instance, undo, redo",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = ChosenInstance(v);
             MakeUnique(v);
             Undo();
             EXPECT_EQ(PaneFault(v), "") << "after the undo";
             Redo();
             other = v.upward;
             return copy;
         }},
        {"Make Unique of an instance inside a group",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = BothInstancesSelected(v);
             const int groups = v.op->NumGroups();
             v.map->GroupSelected();
             ui::PumpMessages();
             ui::PaintAll();
             EXPECT_EQ(v.op->NumGroups(), groups + 1) << "the two instances are grouped";
             v.Choose(copy);
             MakeUnique(v);
             EXPECT_NE(BlockOf(copy), BlockOf(v.upward)) << "the instance holds a block of its own";
             other = v.upward;
             return copy;
         }},
        {"group of two selected instances",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = BothInstancesSelected(v);
             v.map->GroupSelected();
             ui::PumpMessages();
             ui::PaintAll();
             other = v.upward;
             return copy;
         }},
        {"ungroup",
         [](Launch& v, ReferenceTarget*& other) {
             ReferenceTarget* copy = BothInstancesSelected(v);
             const int groups = v.op->NumGroups();
             v.map->GroupSelected();
             if (v.op->NumGroups() > groups) {
                 theHold.Begin();
                 static_cast<IPDViewGroup*>(v.op->GetGroup(v.op->NumGroups() - 1)->GetInterface(PDVIEWGROUP_INTERFACE))
                     ->SetSelected(true, false);
                 theHold.Accept("Select");
             }
             v.map->UngroupSelected();
             ui::PumpMessages();
             ui::PaintAll();
             EXPECT_EQ(v.op->NumGroups(), groups) << "the group is dissolved";
             other = v.upward;
             return copy;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Launch v;
        ASSERT_TRUE(v.Build());
        ReferenceTarget* other = nullptr;
        ReferenceTarget* item = row.act(v, other);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(v.op->HasSubOperator(item));
        EXPECT_TRUE(Item(item)->GetSelected()) << row.what << ": the item is selected";
        EXPECT_EQ(PaneFault(v), "") << row.what;
        const bool shares = other && BlockOf(other) == BlockOf(item);
        const int otherBefore = other ? BlockOf(other)->GetInt(kE1) : 0;
        ExpectEditReachesOnly(v, item, row.what);
        // Instances share the value; an item made from another keeps its own.
        if (other) {
            const int expected = shares ? BlockOf(item)->GetInt(kE1) : otherBefore;
            EXPECT_EQ(BlockOf(other)->GetInt(kE1), expected)
                << row.what << (shares ? ": instances" : ": the other item");
        }
        theHold.ClearHistory();
    }
}

// Two Data Views open, of "Launch" and of "Gravity": an instance of "Upward"
// pasted into "Gravity" is made unique, renamed, its Make Unique undone and
// redone; after each, both panes show their own selection bound and titled
// as their items are, and an edit in one pane reaches only its item.
TEST_F(PaneBindings, TwoDataViewsOnTwoOperatorsEachFollowTheirOwnItems) {
    Launch launch;
    ASSERT_TRUE(launch.Build());
    Launch gravity;
    ASSERT_TRUE(gravity.Build("Gravity", "Gravity", false));
    ASSERT_NE(launch.view, gravity.view);
    launch.Choose(launch.upward);
    ASSERT_TRUE(Item(launch.upward)->GetSelected());
    ASSERT_EQ(launch.op->NumSelectedSubOperators(), 1);
    ASSERT_TRUE(launch.op->Copy(nullptr, false));
    ASSERT_TRUE(gravity.op->CanPaste());
    const std::set<ReferenceTarget*> before = gravity.Items();
    ASSERT_TRUE(gravity.op->PasteAtFreeLocation(true));
    ui::PumpMessages();
    ui::PaintAll();
    ReferenceTarget* copy = gravity.Newest(before);
    ASSERT_NE(copy, nullptr);
    gravity.Choose(copy);
    launch.Choose(launch.upward);
    auto bothFollow = [&](const char* when) {
        EXPECT_EQ(PaneFault(launch), "") << "Launch's pane " << when;
        EXPECT_EQ(PaneFault(gravity), "") << "Gravity's pane " << when;
    };
    bothFollow("after the paste");
    MakeUnique(gravity);
    ASSERT_NE(BlockOf(copy), BlockOf(launch.upward));
    bothFollow("after Make Unique");
    RenameSelected(gravity, "Lift");
    EXPECT_STREQ(Item(copy)->GetName().data(), "Lift");
    EXPECT_STREQ(Item(launch.upward)->GetName().data(), "Upward");
    bothFollow("after the rename");
    Undo();
    EXPECT_EQ(BlockOf(copy), BlockOf(launch.upward)) << "undo of Make Unique shares the block again";
    bothFollow("after undo");
    Redo();
    ASSERT_NE(BlockOf(copy), BlockOf(launch.upward));
    bothFollow("after redo");
    const int upwardE1 = BlockOf(launch.upward)->GetInt(kE1);
    ExpectEditReachesOnly(gravity, copy, "E1 in Gravity's pane");
    EXPECT_EQ(BlockOf(launch.upward)->GetInt(kE1), upwardE1) << "\"Upward\" in Launch keeps its E1";
    const int copyE1 = BlockOf(copy)->GetInt(kE1);
    ExpectEditReachesOnly(launch, launch.upward, "E1 in Launch's pane");
    EXPECT_EQ(BlockOf(copy)->GetInt(kE1), copyE1) << "the copy in Gravity keeps its E1";
}

// "Launch" saved as a preset with "Upward" chosen, then, with an instance of
// "Upward" chosen in the pane, the preset loaded over it: the load closes and
// opens the view again on the loaded items, and the pane shows no rollout of
// an item that left, agrees with the selection, and edits what it names.
TEST_F(PaneBindings, APresetLoadedOverAChosenItemLeavesThePaneOnTheLoadedItems) {
    Launch v;
    ASSERT_TRUE(v.Build());
    v.Choose(v.upward);
    PresetDialogState state;
    state.name = "Launch";
    const Class_ID type(kTypeOperator, kPresetTypeWord);
    const std::string path = TestFolder::InProcess("launch-preset.pfp");
    ASSERT_EQ(WritePreset(v.op, state, IconsForChoice(state, type), path), IO_OK);
    PFPresetCustomDesc preset(DrawPresetClassID(&state), type, "Launch", "Launch", "", "", path, false, nullptr, false);
    ReferenceTarget* copy = ChosenInstance(v);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(PaneFault(v), "");
    const std::set<ReferenceTarget*> before = v.Items();
    ASSERT_TRUE(LoadPresetInto(v.op, &preset, ""));
    ui::PumpMessages();
    ASSERT_TRUE(v.view->IsOpen());
    v.map = v.view->GetDataMap();
    ui::PaintAll();
    for (ReferenceTarget* old : before) EXPECT_FALSE(v.op->HasSubOperator(old)) << "the loaded graph replaces the old";
    EXPECT_EQ(PaneFault(v), "") << "after the load";
    v.upward = v.Named("Upward");
    ASSERT_NE(v.upward, nullptr);
    v.Choose(v.upward);
    EXPECT_EQ(PaneFault(v), "") << "the loaded \"Upward\" chosen";
    ExpectEditReachesOnly(v, v.upward, "E1 of the loaded \"Upward\"");
}

// The frame's title names the operator's node, also after the node is renamed.
TEST_F(PaneBindings, TheDataViewTitleFollowsItsNodesName) {
    Launch v;
    ASSERT_TRUE(v.Build());
    auto title = [&] {
        char text[256] = {};
        GetWindowText(v.view->GetHWnd(), text, int(sizeof(text)));
        return std::string(text);
    };
    ASSERT_EQ(title(), "Launch");
    INode* node = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(node, nullptr);
    node->SetName("Ascent");
    ui::PumpMessages();
    EXPECT_EQ(title(), "Ascent");
}

}  // namespace
}  // namespace dataview_test
