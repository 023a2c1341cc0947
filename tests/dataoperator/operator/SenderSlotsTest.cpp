// What a sub-operator sends reaches its Data Operator whichever of the
// "Control" block's lists hold it and in whatever order their reference
// slots were taken.
//
// A selected sub-operator is held twice, by SubOperators and by
// Selected_SubOperators; a new entry takes the lowest free reference slot, so
// after a deselection or a delete the selection entry can lie below the list
// entry. Each row places one sub-operator of every class in one such order,
// opens the operator's Data View and sends what the class sends: a change of
// what it takes or gives (rebuild, 0x466), a changed box or validity (repaint
// of its box, 0x46C), a change of its selection (the selected list and the
// rollout pane) and a parameter change (on to the particle system). The
// pane must show exactly the selected sub-operators of the graph, also
// after a delete.
//
// The last row walks the same orders the way a person reaches them in the
// demo's "Launch" view, and compares the live view with the view closed and
// opened again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "core/CVNMessages.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/scene/SceneFile.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/panels/PanelsSupport.h"
#include "tests/dataoperator/dataview/support/Gestures.h"
#include "tests/host/object/RefTestDoubles.h"
#include "tests/support/DialogInput.h"
#include "tests/support/TestFolder.h"

namespace dataview_test {
namespace {

using SenderSlots = DataViewTest;

// A message nobody handles: the block still names the parameter it came through.
constexpr RefMessage kProbeMessage = 0x7F3A1;

enum class Order { ListOnly, ListBelowSelection, SelectionBelowList, HoleLeftByDelete };

const char* OrderName(Order order) {
    switch (order) {
        case Order::ListOnly: return "list entry only";
        case Order::ListBelowSelection: return "list entry below the selection entry";
        case Order::SelectionBelowList: return "selection entry below the list entry (a deselection's hole)";
        case Order::HoleLeftByDelete: return "selection entry in a hole left by a delete";
    }
    return "?";
}

void Select(ReferenceTarget* t, bool on) {
    HoldSuspendGuard noUndo;
    Item(t)->SetSelected(on);
}

ReferenceTarget* AddOfClass(PFDataOperator* op, ClassDesc* cd) {
    HoldSuspendGuard noUndo;
    auto* t = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(cd->SuperClassID(), cd->ClassID())));
    if (!t) return nullptr;
    op->AddSubOperator(t);
    return t;
}

// Puts a sub-operator of the class into the operator with its entries in the
// given order; answers it, and in `anchor` the other item the order needed
// (still in the graph after a deselection, gone after a delete).
ReferenceTarget* Place(PFDataOperator* op, ClassDesc* cd, Order order, ReferenceTarget*& anchor) {
    anchor = nullptr;
    if (order == Order::SelectionBelowList || order == Order::HoleLeftByDelete) {
        anchor = AddSub(op, kValue);
        Select(anchor, true);
    }
    ReferenceTarget* sender = AddOfClass(op, cd);
    if (!sender) return nullptr;
    if (order == Order::SelectionBelowList) Select(anchor, false);
    if (order == Order::HoleLeftByDelete) {
        HoldSuspendGuard noUndo;
        op->RemoveSubOperator(anchor);
        anchor = nullptr;
    }
    if (order != Order::ListOnly) Select(sender, true);
    return sender;
}

// The "Control" parameter the block names for a message of the sender (that
// of its lowest reference slot).
ParamID NamedParameter(PFDataOperator* op, ReferenceTarget* sender) {
    sender->NotifyDependents(FOREVER, PART_ALL, kProbeMessage);
    return op->ControlBlock()->LastNotifyParamID();
}

bool Listed(PFDataOperator* op, ReferenceTarget* t) {
    for (int i = 0; i < op->NumSelectedSubOperators(); ++i)
        if (op->GetSelectedSubOperator(i) == t) return true;
    return false;
}

// The sub-operators whose blocks the pane shows rollouts of.
std::set<ReferenceTarget*> PaneShows(PFDataOperator* op, ParticleDataView* view) {
    std::set<ReferenceTarget*> shown;
    for (int m = 0; m < view->NumShownParamMaps(); ++m) {
        IParamBlock2* pb = view->GetShownParamMap(m)->GetParamBlock();
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            IPDViewItem* item = Item(op->GetSubOperator(i));
            for (int b = 0; item && b < item->NumPDViewParamBlocks(); ++b)
                if (item->GetPDViewParamBlock(b) == pb) shown.insert(op->GetSubOperator(i));
        }
        // A rollout of a block no item of the graph holds.
        bool ofGraph = false;
        for (ReferenceTarget* s : shown)
            for (int b = 0; b < Item(s)->NumPDViewParamBlocks(); ++b) ofGraph |= Item(s)->GetPDViewParamBlock(b) == pb;
        if (!ofGraph) shown.insert(nullptr);
    }
    return shown;
}

// What the pane must show: the selected sub-operators of the graph that have rollouts.
std::set<ReferenceTarget*> PaneShouldShow(PFDataOperator* op) {
    std::set<ReferenceTarget*> expected;
    for (int i = 0; i < op->NumSubOperators(); ++i) {
        ReferenceTarget* sub = op->GetSubOperator(i);
        IPDViewItem* item = Item(sub);
        if (item && item->GetSelected() && CountParamMaps(item) > 0) expected.insert(sub);
    }
    return expected;
}

// What the operator's open graph window receives.
struct WindowLog {
    HWND map = nullptr;
    int rebuilds = 0;
    std::vector<WPARAM> repaints;
    void Clear() {
        rebuilds = 0;
        repaints.clear();
    }
};
WindowLog g_log;

void Spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (hwnd != g_log.map) return;
    if (message == kDataMapRebuild) ++g_log.rebuilds;
    if (message == kDataMapRepaintSubOperator) g_log.repaints.push_back(wParam);
}

struct SpyInstalled {
    explicit SpyInstalled(HWND map) {
        g_log = WindowLog{};
        g_log.map = map;
        ui::SetMessageSpy(Spy);
    }
    ~SpyInstalled() { ui::SetMessageSpy(nullptr); }
};

// Every class of sub-operator the operator offers (the Data View group is no
// sub-operator).
std::vector<ClassDesc*> SubOperatorClasses(PFDataOperator* op) {
    std::vector<ClassDesc*> classes;
    for (int i = 0; i < op->NumSubOperatorClasses(); ++i) {
        ClassDesc* cd = op->SubOperatorClass(i);
        if (!cd || cd->ClassID() == kGroupClass) continue;
        classes.push_back(cd);
    }
    return classes;
}

// One operator and one open view per order; the sub-operators of every class
// in turn, each leaving the graph empty for the next.
TEST_F(SenderSlots, EveryMessageOfEveryClassReachesTheOperatorInEveryOrderOfItsEntries) {
    int rows = 0;
    size_t classCount = 0;
    for (Order order :
         {Order::ListOnly, Order::ListBelowSelection, Order::SelectionBelowList, Order::HoleLeftByDelete}) {
        SCOPED_TRACE(OrderName(order));
        OperatorPtr op = MakeDataOperator();
        const std::vector<ClassDesc*> classes = SubOperatorClasses(op.get());
        ASSERT_GE(classes.size(), 20u) << "the sub-operator module offers its classes";
        classCount = classes.size();
        // The particle system hears the operator's changes; it lets the
        // operator go without deleting it.
        op->KeepAlive();
        TestObject system("system", 1);
        system.ReplaceReference(0, op.get());
        // A small screen keeps the frame, and with it every paint, small.
        FrameScreen screen;
        screen.monitor = screen.hostWindow = RECT{0, 0, 640, 480};
        screen.cursor = POINT{100, 100};
        ParticleDataView* view = OpenFrame(op.get(), true, screen);
        ASSERT_NE(view, nullptr);
        DataMap* map = view->GetDataMap();
        // What the window receives is the question here, not its pixels: a
        // hidden frame receives the same messages and paints nothing.
        ShowWindow(view->GetHWnd(), SW_HIDE);
        SpyInstalled spy(map->m_hWnd);

        for (ClassDesc* cd : classes) {
            SCOPED_TRACE(cd->ClassName());
            ReferenceTarget* anchor = nullptr;
            ReferenceTarget* sender = Place(op.get(), cd, order, anchor);
            ASSERT_NE(sender, nullptr);
            ui::PumpMessages();
            // The order is the one the row names: the block names the
            // selection list for a sender whose selection entry lies lower.
            const bool selectionBelow = order == Order::SelectionBelowList || order == Order::HoleLeftByDelete;
            ASSERT_EQ(NamedParameter(op.get(), sender), selectionBelow ? kCtl_SelectedSubOperators : kCtl_SubOperators);
            ASSERT_EQ(Listed(op.get(), sender), order != Order::ListOnly);
            ASSERT_EQ(PaneShows(op.get(), view), PaneShouldShow(op.get()));
            const PartID self = reinterpret_cast<PartID>(sender);

            // 71811: the window builds its items again.
            g_log.Clear();
            sender->NotifyDependents(FOREVER, self, kMsgInputTypesChanged);
            EXPECT_EQ(g_log.rebuilds, 1) << "71811";
            // 71825 and 71832: the window repaints the sender's box.
            for (RefMessage m : {kMsgItemBoxChanged, kMsgValidityChanged}) {
                g_log.Clear();
                sender->NotifyDependents(FOREVER, self, m);
                EXPECT_EQ(g_log.repaints, std::vector<WPARAM>{WPARAM(sender)}) << m;
            }
            // A parameter change goes on to the particle system.
            system.received.clear();
            sender->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
            EXPECT_EQ(system.CountReceived(REFMSG_CHANGE), 1) << "a parameter change";
            ui::PumpMessages();
            EXPECT_EQ(PaneShows(op.get(), view), PaneShouldShow(op.get()));

            // 71812, both ways: the selected list and the pane follow.
            for (bool on : {order == Order::ListOnly, order != Order::ListOnly}) {
                Select(sender, on);
                ui::PumpMessages();
                EXPECT_EQ(Listed(op.get(), sender), on) << "71812 " << on;
                EXPECT_EQ(PaneShows(op.get(), view), PaneShouldShow(op.get())) << "71812 " << on;
            }

            // Deleting the selected box empties its rollout; undo brings it
            // back, redo takes it again (played for the first class of each
            // order: the history's records are the same for every class).
            if (order != Order::ListOnly) {
                ASSERT_TRUE(Item(sender)->GetSelected());
                theHold.Begin();
                op->RemoveSubOperator(sender);
                theHold.Accept("Delete");
                ui::PumpMessages();
                EXPECT_FALSE(Listed(op.get(), sender));
                EXPECT_EQ(view->NumShownParamMaps(), 0) << "the deleted item's rollout is gone";
            }
            if (order != Order::ListOnly && cd == classes.front()) {
                ASSERT_TRUE(theHold.Undo());
                ui::PumpMessages();
                EXPECT_TRUE(Listed(op.get(), sender)) << "undo of the delete";
                EXPECT_EQ(PaneShows(op.get(), view), PaneShouldShow(op.get())) << "undo of the delete";
                ASSERT_TRUE(theHold.Redo());
                ui::PumpMessages();
                EXPECT_EQ(view->NumShownParamMaps(), 0) << "redo of the delete";
            }
            theHold.ClearHistory();
            if (order == Order::ListOnly) {
                HoldSuspendGuard noUndo;
                op->RemoveSubOperator(sender);
            }
            if (anchor) {
                HoldSuspendGuard noUndo;
                op->RemoveSubOperator(anchor);
            }
            ui::PumpMessages();
            ASSERT_EQ(op->NumSubOperators(), 0);
            ++rows;
        }
        view->CloseWindow();
        system.ReplaceReference(0, nullptr);
    }
    EXPECT_EQ(rows, int(classCount) * 4);
}

// ---- the same orders reached with the mouse in the demo's "Launch" view ----

// The demo's "Launch" operator with its Data View open.
struct LaunchView {
    bool Build() {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID())) {
            classes.AddClass(GetPFDataOperatorDesc());
            classes.AddClass(GetPFDataTestDesc());
        }
        GetCOREInterface()->ResetScene();
        std::string error;
        if (!BuildLaunchScene(4, 10, error)) return false;
        INode* launch = GetCOREInterface()->GetINodeByName("Launch");
        op = launch ? dynamic_cast<PFDataOperator*>(launch->GetObjectRef()) : nullptr;
        if (!op) return false;
        Open();
        return view != nullptr;
    }
    ~LaunchView() { GetCOREInterface()->ResetScene(); }

    void Open() {
        FrameScreen screen;
        screen.cursor = POINT{300, 200};
        view = OpenFrame(op, true, screen);
        if (!view) return;
        map = view->GetDataMap();
        SetActiveWindow(view->GetHWnd());
        ui::PaintAll();
    }

    ReferenceTarget* Named(const char* name) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (std::string(Item(op->GetSubOperator(i))->GetName().data()) == name) return op->GetSubOperator(i);
        return nullptr;
    }

    // Brings the box into the middle of the graph window and clicks its title.
    void ClickBox(ReferenceTarget* sub) {
        DMOperator* box = BoxOf(map, sub);
        ASSERT_NE(box, nullptr);
        RECT client{0, 0, 0, 0};
        GetClientRect(map->m_hWnd, &client);
        const POINT centre = CentreOf(map, box);
        map->ScrollBy(centre.x - client.right / 2, centre.y - client.bottom / 2);
        ui::PaintAll();
        const RECT r = ClientRectOf(map, BoxOf(map, sub));
        Click(map, POINT{(r.left + r.right) / 2, r.top + 16});
        ui::PumpMessages();
        ui::PaintAll();
    }

    // Drops a new sub-operator of the class from the depot into an empty
    // part of the graph; answers it.
    ReferenceTarget* DropFromDepot(const Class_ID& cid) {
        std::set<ReferenceTarget*> before;
        for (int i = 0; i < op->NumSubOperators(); ++i) before.insert(op->GetSubOperator(i));
        ClassDesc* cd = GetClassDirectory().FindClass(0x200, cid);
        const int entry = OfferedIndexOf(op, cd);
        if (entry < 0) return nullptr;
        // Right of everything the graph shows.
        DataMapExtentCallback extent;
        map->ApplyCallback(&extent);
        RECT client{0, 0, 0, 0};
        GetClientRect(map->m_hWnd, &client);
        const POINT origin = map->GetViewOrigin();
        map->ScrollBy(extent.m_extent.right + 40 - origin.x - client.right / 2, 0);
        ui::PaintAll();
        DragDepotEntry(view->GetDepot(), entry, [&](ui::DragSession& s) {
            s.MoveTo(ScreenOf(map->m_hWnd, POINT{client.right / 2, client.bottom / 2}));
            s.Drop();
        });
        ui::PumpMessages();
        ui::PaintAll();
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (!before.count(op->GetSubOperator(i))) return op->GetSubOperator(i);
        return nullptr;
    }

    // The pane's rollout that holds a control of this id.
    HWND RolloutHolding(int id) {
        IRollupWindow* rollup = view->GetRollup();
        for (int i = 0; rollup && i < rollup->GetNumPanels(); ++i)
            if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id)) return dlg;
        return nullptr;
    }

    // The box's pixels as the live window shows it, and as the same view
    // closed and opened again shows it.
    std::vector<COLORREF> BoxPixels(ReferenceTarget* sub) {
        std::vector<COLORREF> pixels;
        DMOperator* box = BoxOf(map, sub);
        if (!box) return pixels;
        const RECT r = ClientRectOf(map, box);
        for (int y = r.top - 8; y < r.bottom + 8; ++y)
            for (int x = r.left - 8; x < r.right + 8; ++x) pixels.push_back(ui::WindowPixel(map->m_hWnd, x, y));
        return pixels;
    }
    void ExpectLiveEqualsReopened(ReferenceTarget* sub, const std::string& step) {
        ui::PumpMessages();
        ui::PaintAll();
        const std::vector<COLORREF> live = BoxPixels(sub);
        const int liveLinks = BoxOf(map, sub) ? BoxOf(map, sub)->NumLinks() : -1;
        view->CloseWindow();
        Open();
        ui::PaintAll();
        EXPECT_EQ(BoxOf(map, sub) ? BoxOf(map, sub)->NumLinks() : -1, liveLinks) << step << ": sockets";
        EXPECT_TRUE(BoxPixels(sub) == live) << step << ": the live box differs from a fresh view's";
    }

    PFDataOperator* op = nullptr;
    ParticleDataView* view = nullptr;
    DataMap* map = nullptr;
};

// Click a box, drop a new one, click the first again (which deselects it) and
// click the new one: its selection entry now lies below its list entry.
TEST_F(SenderSlots, ClicksInTheLaunchViewKeepTheBoxFollowingItsItem) {
    struct Case {
        Class_ID cid;
        const char* what;
    };
    for (const Case& c : {Case{kValue, "Scalar: E1 on and off"}, Case{Class_ID(0x43ca0715, 0x21083d00), "Parameter: Value typed"}}) {
        SCOPED_TRACE(c.what);
        LaunchView v;
        ASSERT_TRUE(v.Build());
        ReferenceTarget* upward = v.Named("Upward");
        ASSERT_NE(upward, nullptr);
        v.ClickBox(upward);
        ASSERT_TRUE(Item(upward)->GetSelected());
        ReferenceTarget* made = v.DropFromDepot(c.cid);
        ASSERT_NE(made, nullptr);
        v.ClickBox(upward);
        ASSERT_FALSE(Item(upward)->GetSelected()) << "a plain click on a selected box deselects it";
        v.ClickBox(made);
        ASSERT_TRUE(Item(made)->GetSelected());
        ASSERT_EQ(NamedParameter(v.op, made), kCtl_SelectedSubOperators) << "the order the clicks reach";
        ASSERT_EQ(PaneShows(v.op, v.view), std::set<ReferenceTarget*>{made});

        if (c.cid == kValue) {
            for (int on : {1, 0}) {
                HWND rollout = v.RolloutHolding(1501);
                ASSERT_NE(rollout, nullptr);
                ClickDialogItem(rollout, 1501);
                ui::PumpMessages();
                ASSERT_EQ(Item(made)->GetPDViewParamBlock(0)->GetInt(20), on) << "E1 follows the button";
                v.ExpectLiveEqualsReopened(made, on ? "E1 on" : "E1 off");
            }
        } else {
            HWND rollout = v.RolloutHolding(1112);
            ASSERT_NE(rollout, nullptr);
            TypeIntoDialogItem(rollout, 1112, "3");
            ui::KeyPress(VK_RETURN);
            ui::PumpMessages();
            ASSERT_FLOAT_EQ(Item(made)->GetPDViewParamBlock(0)->GetFloat(6), 3.0f);
            v.ExpectLiveEqualsReopened(made, "Value typed");
        }

        // Delete: the pane empties and the history takes no edit of the item.
        v.ClickBox(made);
        if (!Item(made)->GetSelected()) v.ClickBox(made);
        ASSERT_TRUE(Item(made)->GetSelected());
        // The host's Delete command while the frame is active.
        SetActiveWindow(v.view->GetHWnd());
        GetCOREInterface()->InvokeDeleteCommand();
        ui::PumpMessages();
        ASSERT_FALSE(v.op->HasSubOperator(made)) << "the Delete key deletes the selected box";
        EXPECT_EQ(v.view->NumShownParamMaps(), 0) << "the deleted item's rollout is gone";
        EXPECT_EQ(v.RolloutHolding(c.cid == kValue ? 1501 : 1112), nullptr);
    }
}

// The same clicks, then the scene saved and opened again: the selection
// comes back in its order, the pane shows the selected box, and the box
// follows its E1 switch in the opened scene as in the live one.
TEST_F(SenderSlots, ASelectionSavedAndOpenedAgainKeepsItsOrderAndTheBoxFollows) {
    LaunchView v;
    ASSERT_TRUE(v.Build());
    ReferenceTarget* upward = v.Named("Upward");
    ASSERT_NE(upward, nullptr);
    v.ClickBox(upward);
    ReferenceTarget* made = v.DropFromDepot(kValue);
    ASSERT_NE(made, nullptr);
    v.ClickBox(upward);
    v.ClickBox(made);
    // The first box added to the selection again: two selected.
    {
        theHold.Begin();
        Item(upward)->SetSelected(true);
        theHold.Accept("Select");
        ui::PumpMessages();
    }
    auto names = [](PFDataOperator* op) {
        std::vector<std::string> listed;
        for (int i = 0; i < op->NumSelectedSubOperators(); ++i)
            listed.push_back(Item(op->GetSelectedSubOperator(i))->GetName().data());
        return listed;
    };
    const std::vector<std::string> before = names(v.op);
    ASSERT_EQ(before.size(), 2u);
    const std::string madeName = Item(made)->GetName().data();

    const std::string scene = (TestFolder::Process() / "selection.zvs").string();
    v.view->CloseWindow();
    v.view = nullptr;
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(scene), IO_OK);
    INode* launch = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(launch, nullptr);
    v.op = dynamic_cast<PFDataOperator*>(launch->GetObjectRef());
    ASSERT_NE(v.op, nullptr);
    EXPECT_EQ(names(v.op), before) << "the selected list in its order";
    v.Open();
    ASSERT_NE(v.view, nullptr);
    made = v.Named(madeName.c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(PaneShows(v.op, v.view), PaneShouldShow(v.op));

    // Only the Scalar selected: its E1 switch shows on its box.
    v.ClickBox(made);
    if (!Item(made)->GetSelected()) v.ClickBox(made);
    ASSERT_EQ(PaneShows(v.op, v.view), std::set<ReferenceTarget*>{made});
    HWND rollout = v.RolloutHolding(1501);
    ASSERT_NE(rollout, nullptr);
    ClickDialogItem(rollout, 1501);
    ui::PumpMessages();
    ASSERT_EQ(Item(made)->GetPDViewParamBlock(0)->GetInt(20), 1);
    v.ExpectLiveEqualsReopened(made, "E1 on after the scene was opened again");
}

}  // namespace
}  // namespace dataview_test

namespace dataview_test {
namespace {

// A copy is made with its original's flags: a selected box pasted, pasted
// as an instance or cloned by a drag arrives selected. The selected list
// and the pane take it as they take a click, after undo and redo too.
TEST_F(SenderSlots, PastedAndClonedCopiesOfASelectedBoxShowInThePane) {
    enum class How { Paste, PasteInstanced, CloneDrag };
    struct Case {
        How how;
        const char* what;
    };
    for (const Case& c : {Case{How::Paste, "Ctrl+V"}, Case{How::PasteInstanced, "Paste Instanced"},
                          Case{How::CloneDrag, "Shift+drag clone"}}) {
        SCOPED_TRACE(c.what);
        LaunchView v;
        ASSERT_TRUE(v.Build());
        ReferenceTarget* upward = v.Named("Upward");
        ASSERT_NE(upward, nullptr);
        v.ClickBox(upward);
        ASSERT_EQ(PaneShows(v.op, v.view), std::set<ReferenceTarget*>{upward});
        const int before = v.op->NumSubOperators();
        std::set<ReferenceTarget*> earlier;
        for (int i = 0; i < before; ++i) earlier.insert(v.op->GetSubOperator(i));
        if (c.how == How::CloneDrag) {
            ASSERT_TRUE(v.op->DoMakeCloneCopy(nullptr, false));
            ASSERT_TRUE(v.op->DoPasteClone(false, 40, 40));
        } else {
            ASSERT_TRUE(v.op->Copy(nullptr, false));
            ASSERT_TRUE(v.op->Paste(c.how == How::PasteInstanced, 300, 300));
        }
        ui::PumpMessages();
        ASSERT_EQ(v.op->NumSubOperators(), before + 1);
        const auto listed = [&] {
            std::set<ReferenceTarget*> s;
            for (int i = 0; i < v.op->NumSelectedSubOperators(); ++i) s.insert(v.op->GetSelectedSubOperator(i));
            return s;
        };
        ReferenceTarget* copy = nullptr;
        std::set<ReferenceTarget*> selected, drawn;
        for (int i = 0; i < v.op->NumSubOperators(); ++i) {
            ReferenceTarget* sub = v.op->GetSubOperator(i);
            if (!earlier.count(sub)) copy = sub;
            if (Item(sub)->GetSelected()) selected.insert(sub);
            if (DMOperator* box = BoxOf(v.map, sub); box && box->IsSelected()) drawn.insert(sub);
        }
        ASSERT_NE(copy, nullptr);
        // The copy alone is selected, drawn so, listed and shown in the pane;
        // "Upward" is none of these.
        const std::set<ReferenceTarget*> onlyCopy{copy};
        EXPECT_EQ(selected, onlyCopy) << "the copy is selected";
        EXPECT_EQ(drawn, onlyCopy) << "the drawing after the paste";
        EXPECT_EQ(listed(), onlyCopy) << "the selected list after the paste";
        // An instance shares its block with "Upward": the pane's one rollout
        // is the copy's.
        const auto paneShowsCopy = [&] {
            return v.view->NumShownParamMaps() == 1 &&
                   v.view->GetShownParamMap(0)->GetParamBlock() == Item(copy)->GetPDViewParamBlock(0);
        };
        EXPECT_TRUE(paneShowsCopy()) << "the pane after the paste";
        theHold.Undo();
        ui::PumpMessages();
        EXPECT_EQ(v.op->NumSubOperators(), before);
        EXPECT_EQ(PaneShows(v.op, v.view), PaneShouldShow(v.op)) << "the pane after undo";
        theHold.Redo();
        ui::PumpMessages();
        EXPECT_EQ(v.op->NumSubOperators(), before + 1);
        EXPECT_EQ(listed(), onlyCopy) << "the selected list after redo";
        EXPECT_TRUE(paneShowsCopy()) << "the pane after redo";
    }
}

}  // namespace
}  // namespace dataview_test
