// The Expose Parameters window stays open while a person edits the graph in
// the Data View: it must follow the items it lists.
//
// Each row works the demo's "Launch" view: the window is opened (by the
// rollout's button, or by "Expose..." in a box's menu), a parameter is
// selected in its tree, and then items are deleted, cut, pasted, made
// unique, renamed or grouped through the view's menus, and undone and
// redone. After every action the window must list what a window opened at
// that moment lists, the same parameter of the same item must stay
// selected while that item offers it, and "Add" must expose that parameter
// of that item (or, with nothing left selected, touch no other item's
// parameter). An exposed spinner must drive the item it was made for, also
// after Make Unique gave that item a block of its own.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include <algorithm>
#include <ostream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/DemoScene.h"
#include "core/CVNMessages.h"
#include "host/scene/CommandPanel.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "tests/support/TreeRows.h"

namespace exposure_test {

namespace {

enum : int { kTree = 1359, kLabelEdit = 1354, kAdd = 1101, kStatus = 1358, kRadioText = 1377 };
// The graph background menu's paste entries.
constexpr UINT kBackgroundPaste = 532, kBackgroundPasteInstanced = 533;

// One row of the tree as a person reads it: the item's row, or a parameter
// row under it.
struct Row {
    std::string item, text;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) { *os << "\"" << r.item << "\" / \"" << r.text << "\""; }

std::vector<Row> TreeRows(HWND dialog) {
    std::vector<Row> rows;
    for (const TreeRowText& row : TreeRowTexts(GetDlgItem(dialog, kTree))) rows.push_back({row.item, row.child});
    return rows;
}

// The selected row (empty texts for none).
Row SelectedRow(HWND dialog) {
    HWND tree = GetDlgItem(dialog, kTree);
    auto selected = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!selected) return {};
    auto parent = reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)));
    auto text = [&](HTREEITEM item) {
        char buffer[256] = {};
        TVITEM tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = sizeof buffer;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        return std::string(buffer);
    };
    return parent ? Row{text(parent), text(selected)} : Row{text(selected), ""};
}

std::string StatusText(HWND dialog) { return GetWindowTextString(GetDlgItem(dialog, kStatus)); }

void ClickControl(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(c, &r);
    ui::Click(c, POINT{r.right / 2, r.bottom / 2});
    ui::PumpMessages();
}

// The number (from 0) and code of the item's exposable parameter of this name.
bool FindParam(ReferenceTarget* sub, const std::string& name, int& number, int& code) {
    ICVNDataExposure* x = Exposure(sub);
    for (int j = 0; x && j < x->NumExposedParams(); ++j) {
        BlockID block = 0;
        ParamID id = -1;
        const char* text = x->GetExposedParam(j, block, id);
        if (text && name == text) {
            number = j;
            code = (int(block) << 8) | (int(id) & 0xff);
            return true;
        }
    }
    return false;
}

}  // namespace

class ExposeWindowFollows : public ExposureTest {
protected:
    // A fresh demo scene with the "Launch" Data View open.
    void Launch() {
        op = nullptr;
        map = nullptr;
        opened = nullptr;
        if (!GetClassDirectory().FindClass(GetPFDataTestDesc()->SuperClassID(), GetPFDataTestDesc()->ClassID()))
            GetClassDirectory().AddClass(GetPFDataTestDesc());
        ip->ResetScene();
        theHold.Reset();
        std::string error;
        ASSERT_NE(BuildLaunchScene(4, 10, error), nullptr) << error;
        INode* launch = ip->GetINodeByName("Launch");
        op = launch ? dynamic_cast<PFDataOperator*>(launch->GetObjectRef()) : nullptr;
        ASSERT_NE(op, nullptr);
        op->OpenDataView();
        ASSERT_NE(op->GetDataView(), nullptr);
        map = op->GetDataView()->GetDataMap();
        ASSERT_NE(map, nullptr);
        // The whole graph in sight: every box can be clicked.
        SetWindowPos(op->GetDataView()->GetHWnd(), nullptr, 0, 0, 1280, 900, SWP_NOZORDER);
        ui::PumpMessages();
    }
    void TearDown() override {
        if (panelOpen) ip->CloseCommandPanel();
        ui::SetMenuResponder(nullptr);
        op = nullptr;
        ExposureTest::TearDown();
    }

    ReferenceTarget* Named(const std::string& name) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (name == Item(op->GetSubOperator(i))->GetName().data()) return op->GetSubOperator(i);
        return nullptr;
    }
    HWND Dialog() { return op->GetExposeWindow(1); }

    // A right click on the item's box, choosing the menu entry.
    void Choose(ReferenceTarget* sub, UINT entry) {
        OperatorByNodeSearchCallback search(sub);
        map->ApplyCallback(&search);
        ASSERT_NE(search.m_found, nullptr);
        const RECT r = search.m_found->GetRect();
        const POINT o = map->GetViewOrigin();
        ChooseAt(POINT{(r.left + r.right) / 2 - o.x, r.top + 8 - o.y}, entry);
    }
    void ChooseAt(POINT client, UINT entry) {
        bool offered = false;
        // The entry in the menu or in one of its submenus ("Group" > "Group").
        std::function<void(const std::vector<ui::MenuItemDescription>&)> find =
            [&](const std::vector<ui::MenuItemDescription>& items) {
                for (const ui::MenuItemDescription& d : items) {
                    if (d.grayed) continue;
                    offered = offered || (d.id == entry && d.submenu.empty());
                    find(d.submenu);
                }
            };
        ui::SetMenuResponder([&](const ui::PopupMenuRequest& request) -> UINT {
            find(request.items);
            return offered ? entry : 0;
        });
        ui::RightClick(map->m_hWnd, client);
        ui::PumpMessages();
        ui::SetMenuResponder(nullptr);
        ASSERT_TRUE(offered) << "menu entry " << entry;
    }
    // A left click on the item's box title, with the keys held.
    void ClickBox(ReferenceTarget* sub, UINT keys) {
        OperatorByNodeSearchCallback search(sub);
        map->ApplyCallback(&search);
        ASSERT_NE(search.m_found, nullptr);
        const RECT r = search.m_found->GetRect();
        const POINT o = map->GetViewOrigin();
        ui::Click(map->m_hWnd, POINT{(r.left + r.right) / 2 - o.x, r.top + 8 - o.y}, keys);
        ui::PumpMessages();
    }
    // Free space right of every box, for the background menu.
    POINT FreeSpace() {
        RECT client{};
        GetClientRect(map->m_hWnd, &client);
        return POINT{client.right - 30, client.bottom - 30};
    }
    void Undo() {
        ASSERT_TRUE(theHold.Undo());
        ui::PumpMessages();
    }
    void Redo() {
        ASSERT_TRUE(theHold.Redo());
        ui::PumpMessages();
    }
    void Rename(ReferenceTarget* sub, const char* name) {
        Choose(sub, kMenuRename);
        ui::TypeText(name);
        ui::KeyPress(VK_RETURN);
        ui::PumpMessages();
        ASSERT_STREQ(Item(sub)->GetName().data(), name);
    }

    // Opens the window as a person does: for one item by "Expose..." in its
    // box's menu, for the whole graph by the rollout's button.
    void OpenWindow(ReferenceTarget* forItem) {
        if (forItem) {
            Choose(forItem, kMenuExpose);
        } else {
            PartID part = 0;
            op->NotifyRefChanged(FOREVER, op->ControlBlock(), part, kMsgDataOperatorRolloutBase + 2);  // 80817
        }
        ASSERT_NE(Dialog(), nullptr);
        // Out of the way of the view (left) and of the command panel (right).
        HWND frame = op->GetExposeWindow(0);
        RECT placed{};
        GetWindowRect(frame, &placed);
        MoveWindow(frame, 1290, 0, placed.right - placed.left, placed.bottom - placed.top, TRUE);
        opened = forItem;
    }
    // Selects the parameter row under the item's row, as a click does.
    void SelectParam(const std::string& item, const std::string& param) {
        HWND tree = GetDlgItem(Dialog(), kTree);
        auto next = [&](HTREEITEM h, UINT how) {
            return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(h)));
        };
        HTREEITEM found = nullptr;
        for (HTREEITEM root = next(nullptr, TVGN_ROOT); root && !found; root = next(root, TVGN_NEXT)) {
            char buffer[256] = {};
            TVITEM tv{};
            tv.mask = TVIF_TEXT;
            tv.hItem = root;
            tv.pszText = buffer;
            tv.cchTextMax = sizeof buffer;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
            if (item != buffer) continue;
            for (HTREEITEM child = next(root, TVGN_CHILD); child && !found; child = next(child, TVGN_NEXT)) {
                char text[256] = {};
                tv.hItem = child;
                tv.pszText = text;
                SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
                if (param == text) found = child;
            }
        }
        ASSERT_NE(found, nullptr) << item << " / " << param;
        SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
        ASSERT_EQ(SelectedRow(Dialog()), (Row{item, param}));
    }

    // What the window must list by the rules: every active item of the graph
    // (only `forItem` when given) that has parameters to expose, by script
    // name, each with its exposable parameters, an exposed one marked with
    // its entry's label.
    std::vector<Row> ExpectedRows(ReferenceTarget* forItem) {
        std::vector<ReferenceTarget*> subs;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            ReferenceTarget* sub = op->GetSubOperator(i);
            if (forItem && sub != forItem) continue;
            if (Item(sub) && Item(sub)->IsActive() && Exposure(sub) && Exposure(sub)->NumExposedParams() > 0)
                subs.push_back(sub);
        }
        auto name = [](ReferenceTarget* sub) { return std::string(Item(sub)->GetScriptName().data()); };
        std::stable_sort(subs.begin(), subs.end(),
                         [&](ReferenceTarget* a, ReferenceTarget* b) { return name(a) < name(b); });
        std::vector<Row> rows;
        IParamBlock2* p = op->ParametersBlock();
        for (ReferenceTarget* sub : subs) {
            rows.push_back({name(sub), ""});
            for (int j = 0; j < Exposure(sub)->NumExposedParams(); ++j) {
                BlockID block = 0;
                ParamID id = -1;
                std::string text = Exposure(sub)->GetExposedParam(j, block, id);
                for (int e = 0; e < p->Count(kExpKind); ++e)
                    if (p->GetReferenceTarget(kExpSource, 0, e) == sub &&
                        p->GetInt(kExpCode, 0, e) == ((int(block) << 8) | (int(id) & 0xff))) {
                        text = "[" + text + " -> " + p->GetStr(kExpLabel, 0, e) + "]";
                        break;
                    }
                rows.push_back({name(sub), text});
            }
        }
        return rows;
    }

    // What the open window lists equals what a window opened now lists (as
    // this one was opened: for its item while that is in the graph, else for
    // the whole graph). The live window is then given back in its state:
    // the fresh one takes its place with the same row selected.
    void ExpectListsAsFresh(const std::string& step) {
        const std::vector<Row> live = TreeRows(Dialog());
        const Row selected = SelectedRow(Dialog());
        op->DestroyExposeWindows();
        ReferenceTarget* forItem = opened && op->HasSubOperator(opened) ? opened : nullptr;
        OpenWindow(forItem);
        EXPECT_EQ(TreeRows(Dialog()), live) << step << ": the open window lists what a fresh one does not";
        if (!selected.text.empty()) SelectParam(selected.item, selected.text);
    }

    // "Add" with the label: the entry made must expose that parameter of that
    // item, and its spinner share that item's controller.
    void ExpectAddActsOn(ReferenceTarget* sub, const std::string& param, const std::string& label,
                         const std::string& step) {
        int number = -1, code = 0;
        ASSERT_TRUE(FindParam(sub, param, number, code)) << step;
        const int before = Entries(op);
        SetDlgItemText(Dialog(), kLabelEdit, label.c_str());
        ClickControl(Dialog(), kAdd);
        EXPECT_EQ(StatusText(Dialog()), "Parameter " + label + " added successfully") << step;
        ASSERT_GT(Entries(op), before) << step;
        const int e = Entries(op) - 1;
        IParamBlock2* p = op->ParametersBlock();
        EXPECT_EQ(p->GetReferenceTarget(kExpSource, 0, e), sub)
            << step << ": the entry exposes "
            << (p->GetReferenceTarget(kExpSource, 0, e)
                    ? Item(p->GetReferenceTarget(kExpSource, 0, e))->GetName().data()
                    : "nothing")
            << ", not " << Item(sub)->GetName().data();
        EXPECT_EQ(p->GetInt(kExpCode, 0, e), code) << step << ": another parameter";
    }

    // The graph's items in their order.
    std::vector<ReferenceTarget*> Items() {
        std::vector<ReferenceTarget*> items;
        for (int i = 0; i < op->NumSubOperators(); ++i) items.push_back(op->GetSubOperator(i));
        return items;
    }
    // Copy in the item's box menu, then Paste (or Paste Instanced) in the
    // graph's free space: the item the paste made.
    // The box lands where the menu was opened, at the height given, in
    // free space well inside the view.
    ReferenceTarget* PasteCopyOf(ReferenceTarget* sub, bool instanced, int height) {
        Choose(sub, kMenuCopy);
        const std::vector<ReferenceTarget*> before = Items();
        RECT client{};
        GetClientRect(map->m_hWnd, &client);
        ChooseAt(POINT{client.right - 400, height}, instanced ? kBackgroundPasteInstanced : kBackgroundPaste);
        for (ReferenceTarget* item : Items())
            if (std::find(before.begin(), before.end(), item) == before.end()) return item;
        return nullptr;
    }
    // Cut, the action Ctrl+X runs while the Data View is active (the key's
    // way to it is the actions' own test): the selection copied and deleted
    // in one step.
    void CutSelection() {
        ASSERT_TRUE(op->ExecuteAction(kActionCut));
        ui::PumpMessages();
    }

    // The value slot that shares the controller of the item's parameter.
    int SlotOf(ReferenceTarget* sub, const std::string& param) {
        int number = -1, code = 0;
        if (!FindParam(sub, param, number, code)) return -1;
        Control* c = sub->GetParamBlockByID(BlockID(code >> 8))->GetController(ParamID(code & 0xff));
        for (int slot = 12; c && slot <= 92; ++slot)
            if (SlotController(op, slot) == c) return slot;
        return -1;
    }

    // The edit field the exposed-parameters rollout shows a value slot in.
    static int EditOfSlot(int slot) {
        namespace EC = ExposureControls;
        const int kind = KindOfSlot(slot), k = slot - SlotsOfKind(kind).first;
        switch (kind) {
            case kExposeInt:
                return EC::kIntSlots[k][0];
            case kExposeFloat:
                return EC::kFloatSlots[k][0];
            case kExposeTime:
                return EC::kTimeSlots[k][0];
            case kExposeWorld:
                return EC::kWorldSlots[k][0];
            case kExposePercent:
                return EC::kPercentSlots[k][0];
            case kExposeAngle:
                return EC::kAngleSlots[k][0];
            default:
                return 0;
        }
    }

    PFDataOperator* op = nullptr;
    DataMap* map = nullptr;
    ReferenceTarget* opened = nullptr;
    bool panelOpen = false;
};

// Each row: a fresh "Launch" view, the window opened by the rollout's button
// and "Max X" of "Spread" selected; then, with the window open all along,
// the row's steps. The items before Spread in the list come and go, so its
// place in the list changes under the window; after every step the same
// row stays selected, and at the end "Add" exposes Spread's Max X and the
// window lists what a fresh one lists.
TEST_F(ExposeWindowFollows, EditsOfOtherItemsKeepTheSelectedParameterOfItsItem) {
    struct Case {
        const char* what;
        std::vector<std::function<void()>> steps;
    };
    ReferenceTarget *spread = nullptr, *upward = nullptr;
    auto remove = [&] { Choose(upward, kMenuDelete); };
    auto undo = [&] { Undo(); };
    auto redo = [&] { Redo(); };
    auto copy = [&] { Choose(upward, kMenuCopy); };
    auto paste = [&] { ChooseAt(FreeSpace(), kBackgroundPaste); };
    auto rename = [&] { Rename(spread, "Drift"); };
    auto group = [&] {
        // Upward and Spread selected (a click, a Ctrl+click), then "Group" in Spread's menu.
        ClickBox(upward, 0);
        ClickBox(spread, MK_CONTROL);
        Choose(spread, kMenuGroup);
        ASSERT_TRUE(Item(spread)->GetInGroup()) << "Spread is in the new group";
    };
    const std::vector<Case> cases = {
        {"delete Upward", {remove}},
        {"undo the delete", {remove, undo}},
        {"redo the delete", {remove, undo, redo}},
        {"cut Upward (Copy, Delete)", {copy, remove}},
        {"cut and paste Upward", {copy, remove, paste}},
        {"undo the paste", {copy, remove, paste, undo}},
        {"rename Spread", {rename}},
        {"undo and redo the rename", {rename, undo, redo}},
        {"group Upward and Spread", {group}},
        {"undo the group", {group, undo}},
        {"undo and redo the group", {group, undo, redo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Launch());
        spread = Named("Spread");
        upward = Named("Upward");
        ASSERT_NE(spread, nullptr);
        ASSERT_NE(upward, nullptr);
        OpenWindow(nullptr);
        SelectParam("Spread", "Max X");
        for (size_t k = 0; k < c.steps.size(); ++k) {
            c.steps[k]();
            ASSERT_TRUE(op->HasSubOperator(spread));
            EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after step " << k + 1;
            EXPECT_EQ(SelectedRow(Dialog()), (Row{Item(spread)->GetScriptName().data(), "Max X"}))
                << "after step " << k + 1 << ": the selection follows its item";
        }
        ExpectAddActsOn(spread, "Max X", "Side", c.what);
        ExpectListsAsFresh(c.what);
        if (HasFatalFailure()) return;
    }
}

// The window opened for "Spread" by its box's menu; Spread deleted: the
// window now lists what the rollout's button opens (the whole graph),
// nothing stays selected, the status line says why, and "Add" touches no
// other item's parameter (the place Spread had is Launch Speed's now).
// Undo brings Spread back into the list.
TEST_F(ExposeWindowFollows, DeletingTheItemShownLeavesNothingToActOn) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ReferenceTarget* speed = Named("Launch Speed");
    ASSERT_NE(spread, nullptr);
    ASSERT_NE(speed, nullptr);
    OpenWindow(spread);
    ASSERT_EQ(TreeRows(Dialog()).front(), (Row{"Spread", ""}));
    SelectParam("Spread", "Max X");
    Choose(spread, kMenuDelete);
    ASSERT_FALSE(op->HasSubOperator(spread));
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "the whole graph, without the deleted item";
    EXPECT_EQ(SelectedRow(Dialog()), Row{}) << "nothing of a deleted item stays selected";
    EXPECT_NE(StatusText(Dialog()).find("\"Spread\" is no longer listed"), std::string::npos) << StatusText(Dialog());
    EXPECT_EQ(IsDlgButtonChecked(Dialog(), kRadioText), BST_CHECKED) << "the settings of no parameter";
    SetDlgItemText(Dialog(), kLabelEdit, "Max X");
    ClickControl(Dialog(), kAdd);
    for (int e = 0; e < Entries(op); ++e)
        EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpSource, 0, e), nullptr)
            << "entry " << e << " exposes a parameter of another item";
    const int speedSlot = SlotOf(speed, "First Operand Pre-Factor");
    EXPECT_EQ(speedSlot, -1) << "Launch Speed's First Operand Pre-Factor is exposed";
    opened = nullptr;  // the window now stands for the whole graph
    ExpectListsAsFresh("after the delete");

    Undo();  // the Add
    Undo();  // the delete
    ASSERT_TRUE(op->HasSubOperator(spread));
    bool listed = false;
    for (const Row& r : TreeRows(Dialog())) listed = listed || r.item == "Spread";
    EXPECT_TRUE(listed) << "the item put back is listed again";
    ExpectListsAsFresh("after the undo");
    SelectParam("Spread", "Max X");
    ExpectAddActsOn(spread, "Max X", "Side", "after the undo");
}

// A change the window is not told of (made while the scene ignores
// changes of referenced nodes, as an evaluation does) leaves its tree
// naming Spread after Spread left the graph: "Add" then refuses, with
// words, rather than exposing whatever took Spread's place in the list.
TEST_F(ExposeWindowFollows, AnAddOnAnItemTheWindowDidNotSeeLeaveIsRefusedWithWords) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ASSERT_NE(spread, nullptr);
    OpenWindow(nullptr);
    SelectParam("Spread", "Max X");
    SetIgnoreRefNodeChange();
    theHold.Begin();
    const bool removed = op->RemoveSubOperator(spread);
    theHold.Accept("Delete");
    ClearIgnoreRefNodeChange();
    ASSERT_TRUE(removed);
    ASSERT_EQ(SelectedRow(Dialog()), (Row{"Spread", "Max X"})) << "the window was not told";
    SetDlgItemText(Dialog(), kLabelEdit, "Side");
    ClickControl(Dialog(), kAdd);
    EXPECT_EQ(StatusText(Dialog()), "Cannot add parameter Side: \"Spread\" is no longer in the graph");
    EXPECT_EQ(Entries(op), 0) << "nothing exposed";
}

// Paste Instanced gives Spread an instance that shares its block; Make
// Unique on Spread gives it a copy. The window lists the instance as a fresh
// one does, an Add after Make Unique exposes Spread's own parameter, and
// the exposed value drives Spread (its new block), never the instance;
// undo and redo of Make Unique keep the exposed value on the block Spread
// holds.
TEST_F(ExposeWindowFollows, MakeUniqueKeepsTheExposedValueOnTheItemItNames) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ASSERT_NE(spread, nullptr);
    OpenWindow(nullptr);
    SelectParam("Spread", "Max X");
    ExpectAddActsOn(spread, "Max X", "Side", "before");
    Choose(spread, kMenuCopy);
    std::vector<ReferenceTarget*> before;
    for (int i = 0; i < op->NumSubOperators(); ++i) before.push_back(op->GetSubOperator(i));
    ChooseAt(FreeSpace(), kBackgroundPasteInstanced);
    ReferenceTarget* instance = nullptr;
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (std::find(before.begin(), before.end(), op->GetSubOperator(i)) == before.end())
            instance = op->GetSubOperator(i);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetReference(0), spread->GetReference(0)) << "an instance shares the block";
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after Paste Instanced";
    ExpectListsAsFresh("after Paste Instanced");

    int number = -1, code = 0;
    ASSERT_TRUE(FindParam(spread, "Max X", number, code));
    auto value = [&](ReferenceTarget* sub) {
        return sub->GetParamBlockByID(BlockID(code >> 8))->GetFloat(ParamID(code & 0xff), 0);
    };
    // A value typed into the exposed field of the command panel's
    // "Parameters" rollout, as a person types it.
    auto typeExposed = [&](const char* text) {
        if (!panelOpen) {
            ip->OpenCommandPanel();
            ip->EditObject(ip->GetINodeByName("Launch"));
            panelOpen = true;
        }
        IParamMap2* pm = op->ParametersBlock()->GetMap();
        ASSERT_NE(pm, nullptr) << "the exposed-parameters rollout is not shown";
        const int slot = SlotOf(spread, "Max X");
        ASSERT_GE(slot, 0) << "no exposed value shares Spread's Max X";
        HWND edit = GetDlgItem(pm->GetHWnd(), EditOfSlot(slot));
        ASSERT_NE(edit, nullptr);
        ui::Click(edit, POINT{2, 2});
        SendMessage(edit, EM_SETSEL, 0, -1);
        ui::TypeText(text);
        ui::KeyPress(VK_RETURN);
        ui::PumpMessages();
    };
    const IParamBlock2* shared = static_cast<IParamBlock2*>(spread->GetReference(0));
    Choose(spread, kMenuMakeUnique);
    ASSERT_NE(spread->GetReference(0), shared) << "Make Unique gave Spread a block of its own";
    ASSERT_EQ(instance->GetReference(0), shared);
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after Make Unique";
    ExpectListsAsFresh("after Make Unique");
    const float instanceValue = value(instance);
    typeExposed("0.25");
    EXPECT_FLOAT_EQ(value(spread), 0.25f) << "the exposed field drives Spread";
    EXPECT_FLOAT_EQ(value(instance), instanceValue) << "the instance keeps its value";
    SelectParam("Spread", "[Max X -> Side]");
    ExpectAddActsOn(spread, "Max X", "Side 2", "after Make Unique");

    // Undo back to before Make Unique (the Add, the typed value, Make Unique),
    // redo Make Unique, and undo it again.
    for (int k = 0; k < 6 && spread->GetReference(0) != shared; ++k) Undo();
    ASSERT_EQ(spread->GetReference(0), shared);
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after undo";
    ExpectListsAsFresh("after undo");
    Redo();
    ASSERT_NE(spread->GetReference(0), shared) << "Make Unique redone";
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after redo";
    ExpectListsAsFresh("after redo");
    typeExposed("0.75");
    EXPECT_FLOAT_EQ(value(spread), 0.75f) << "after redo: the exposed field drives Spread's own block";
    EXPECT_FLOAT_EQ(value(instance), instanceValue) << "after redo: the instance keeps its value";
    Undo();  // the typed value
    Undo();  // Make Unique
    ASSERT_EQ(spread->GetReference(0), shared);
    typeExposed("0.5");
    EXPECT_FLOAT_EQ(value(spread), 0.5f) << "after undo: the exposed field drives Spread";
    EXPECT_FLOAT_EQ(value(instance), 0.5f) << "after undo: Spread shares its block with the instance again";
}

// Spread's Max X exposed and shown in the command panel's "Parameters"
// rollout; Spread deleted from its box's menu. The rollout's field must not
// change the deleted item out of sight: it is greyed while its item is out
// of the graph, and drives Spread again once Ctrl+Z has put it back.
TEST_F(ExposeWindowFollows, TheExposedFieldOfADeletedItemIsGreyedUntilItComesBack) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ASSERT_NE(spread, nullptr);
    OpenWindow(nullptr);
    SelectParam("Spread", "Max X");
    ExpectAddActsOn(spread, "Max X", "Side", "before");
    const int slot = SlotOf(spread, "Max X");
    ASSERT_GE(slot, 0);
    int number = -1, code = 0;
    ASSERT_TRUE(FindParam(spread, "Max X", number, code));
    auto value = [&] { return spread->GetParamBlockByID(BlockID(code >> 8))->GetFloat(ParamID(code & 0xff), 0); };
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Launch"));
    panelOpen = true;
    auto field = [&]() -> HWND {
        IParamMap2* pm = op->ParametersBlock()->GetMap();
        return pm ? GetDlgItem(pm->GetHWnd(), EditOfSlot(slot)) : nullptr;
    };
    auto type = [&](const char* text) {
        HWND edit = field();
        ui::Click(edit, POINT{2, 2});
        SendMessage(edit, EM_SETSEL, 0, -1);
        ui::TypeText(text);
        ui::KeyPress(VK_RETURN);
        ui::PumpMessages();
    };
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(field()));
    Choose(spread, kMenuDelete);
    ASSERT_FALSE(op->HasSubOperator(spread));
    const float before = value();
    ASSERT_NE(field(), nullptr) << "the entry stays (undo brings its item back)";
    EXPECT_FALSE(IsWindowEnabled(field())) << "the field of a deleted item is greyed";
    type("0.125");
    EXPECT_FLOAT_EQ(value(), before) << "the field changed the deleted item";
    Undo();
    ASSERT_TRUE(op->HasSubOperator(spread));
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(field())) << "the item is back: its field is live again";
    Redo();
    ASSERT_FALSE(op->HasSubOperator(spread));
    ASSERT_NE(field(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(field())) << "deleted again by redo: greyed";
    Undo();
    ASSERT_TRUE(op->HasSubOperator(spread));
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(field())) << "back again by undo: live";
    type("0.375");
    EXPECT_FLOAT_EQ(value(), 0.375f) << "after the undo the field drives Spread";
}

// Spread deleted and put back by undo; then Max X of Spread added in the
// window, the Add undone and redone: the entry comes back on Spread's Max X
// and the window lists what a fresh one lists after each step. The
// window's own Remove then takes exactly that entry.
TEST_F(ExposeWindowFollows, AnAddAfterTheItemCameBackUndoesAndRedoesOnIt) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ASSERT_NE(spread, nullptr);
    OpenWindow(nullptr);
    Choose(spread, kMenuDelete);
    ASSERT_FALSE(op->HasSubOperator(spread));
    Undo();
    ASSERT_TRUE(op->HasSubOperator(spread));
    SelectParam("Spread", "Max X");
    ExpectAddActsOn(spread, "Max X", "Side", "after the undo of the delete");
    const int entries = Entries(op);
    int number = -1, code = 0;
    ASSERT_TRUE(FindParam(spread, "Max X", number, code));
    Undo();
    EXPECT_EQ(Entries(op), 0) << "the Add undone (with its leading spacer)";
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after the undo of the Add";
    Redo();
    ASSERT_EQ(Entries(op), entries) << "the Add redone";
    IParamBlock2* p = op->ParametersBlock();
    EXPECT_EQ(p->GetReferenceTarget(kExpSource, 0, entries - 1), spread);
    EXPECT_EQ(p->GetInt(kExpCode, 0, entries - 1), code);
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after the redo of the Add";
    ExpectListsAsFresh("after the redo of the Add");
    // Remove in the window: the entry selected in its list, then "Remove".
    constexpr int kEntries = 1427, kRemove = 1112;
    HWND list = GetDlgItem(Dialog(), kEntries);
    SendMessage(list, LB_SETCURSEL, WPARAM(entries - 1), 0);
    SendMessage(Dialog(), WM_COMMAND, MAKEWPARAM(kEntries, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ClickControl(Dialog(), kRemove);
    ASSERT_EQ(Entries(op), entries - 1) << "Remove took one entry";
    for (int e = 0; e < Entries(op); ++e) EXPECT_NE(p->GetReferenceTarget(kExpSource, 0, e), spread);
    EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(nullptr)) << "after Remove";
}

// Longer editing first, as a person does it: a copy of Spread pasted and
// renamed "Wide Spread", a copy of Upward pasted and renamed "Upward C",
// and an instance of Upward pasted and renamed "Upward I". Then the window
// is opened (for one box by "Expose..." in its menu, or by the rollout's
// button) and kept open while that box is renamed, deleted, put back by
// undo, deleted again by redo and put back again; then cut, pasted, the
// paste and the cut undone, both redone and both undone again. After every
// step the window lists what a window opened at that moment lists (for its
// box while that is in the graph; once the box has left, for the whole
// graph), and after each series "Add" on the box that came back exposes
// that box's parameter. Only boxes whose return nothing else in the graph
// answers (no box reads them) show whether the window hears it.
TEST_F(ExposeWindowFollows, BoxesPutBackByUndoAreListedAfterLongerEditing) {
    enum Target { kOriginal, kPastedCopy, kInstance, kRenamedCopy, kMadeNew };
    struct Case {
        Target target;
        bool forIt;  // opened by the box's "Expose...", else by the rollout's button
    };
    const char* const targetNames[] = {"the original Spread", "the pasted copy Upward C", "the instance Upward I",
                                       "the pasted and renamed Wide Spread", "a Scalar made by the graph menu's New"};
    const Case cases[] = {
        {kOriginal, true}, {kPastedCopy, false}, {kInstance, true}, {kRenamedCopy, true}, {kMadeNew, false},
    };
    // One row; a row that stops ends there and the next row runs.
    auto row = [&](const Case& c, const std::string& what) {
        ASSERT_NO_FATAL_FAILURE(Launch());
        ReferenceTarget* spread = Named("Spread");
        ReferenceTarget* upward = Named("Upward");
        ASSERT_NE(spread, nullptr);
        ASSERT_NE(upward, nullptr);
        ReferenceTarget* wide = PasteCopyOf(spread, false, 100);
        ASSERT_NE(wide, nullptr);
        Rename(wide, "Wide Spread");
        ReferenceTarget* upwardC = PasteCopyOf(upward, false, 250);
        ASSERT_NE(upwardC, nullptr);
        Rename(upwardC, "Upward C");
        ReferenceTarget* instance = PasteCopyOf(upward, true, 400);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetReference(0), upward->GetReference(0)) << "an instance shares the block";
        Rename(instance, "Upward I");
        ReferenceTarget* made = nullptr;
        if (c.target == kMadeNew) {
            int scalar = -1;
            for (int i = 0; i < op->NumSubOperatorClasses(); ++i)
                if (op->SubOperatorClass(i) && std::string(op->SubOperatorClass(i)->ClassName()) == "Scalar") scalar = i;
            ASSERT_GE(scalar, 0);
            const std::vector<ReferenceTarget*> before = Items();
            RECT client{};
            GetClientRect(map->m_hWnd, &client);
            ChooseAt(POINT{client.right - 400, 550}, UINT(kMenuNewFirst + scalar));
            for (ReferenceTarget* item : Items())
                if (std::find(before.begin(), before.end(), item) == before.end()) made = item;
            ASSERT_NE(made, nullptr);
        }
        ReferenceTarget* target = c.target == kOriginal     ? spread
                                  : c.target == kPastedCopy ? upwardC
                                  : c.target == kInstance   ? instance
                                  : c.target == kMadeNew    ? made
                                                            : wide;
        OpenWindow(c.forIt ? target : nullptr);
        // The window stands for its box while that is in the graph.
        ReferenceTarget* standsFor = c.forIt ? target : nullptr;
        auto check = [&](const std::string& step) {
            if (standsFor && !op->HasSubOperator(standsFor)) standsFor = nullptr;
            EXPECT_EQ(TreeRows(Dialog()), ExpectedRows(standsFor)) << "after " << step;
        };
        // "Add" on the box that came back, by its first parameter not yet exposed.
        auto addOnTarget = [&](const std::string& after) {
            const std::string item = Item(target)->GetScriptName().data();
            std::string param;
            for (const Row& r : TreeRows(Dialog()))
                if (r.item == item && !r.text.empty() && r.text.front() != '[' && param.empty()) param = r.text;
            ASSERT_FALSE(param.empty()) << item << " is not listed " << after;
            SelectParam(item, param);
            ExpectAddActsOn(target, param, "Back", what + ", " + after);
            check("the Add " + after);
        };

        Rename(target, "Renamed");
        check("the rename");
        Choose(target, kMenuDelete);
        ASSERT_FALSE(op->HasSubOperator(target));
        check("the delete");
        Undo();
        ASSERT_TRUE(op->HasSubOperator(target));
        check("the undo of the delete");
        Redo();
        ASSERT_FALSE(op->HasSubOperator(target));
        check("the redo of the delete");
        Undo();
        ASSERT_TRUE(op->HasSubOperator(target));
        check("the second undo of the delete");
        ASSERT_NO_FATAL_FAILURE(addOnTarget("the delete undone"));

        // The box selected alone. One still selected from its paste stays
        // so: a plain click on a selected box would deselect it.
        if (!Item(target)->GetSelected()) ClickBox(target, 0);
        ASSERT_TRUE(Item(target)->GetSelected());
        ASSERT_NO_FATAL_FAILURE(CutSelection());
        ASSERT_FALSE(op->HasSubOperator(target));
        check("the cut");
        const std::vector<ReferenceTarget*> before = Items();
        ChooseAt(FreeSpace(), kBackgroundPaste);
        ASSERT_EQ(Items().size(), before.size() + 1) << "the paste";
        check("the paste");
        Undo();
        ASSERT_EQ(Items(), before);
        check("the undo of the paste");
        Undo();
        ASSERT_TRUE(op->HasSubOperator(target));
        check("the undo of the cut");
        Redo();
        ASSERT_FALSE(op->HasSubOperator(target));
        check("the redo of the cut");
        Redo();
        ASSERT_EQ(Items().size(), before.size() + 1) << "the redo of the paste";
        check("the redo of the paste");
        Undo();
        Undo();
        ASSERT_TRUE(op->HasSubOperator(target));
        check("the undo of both again");
        ASSERT_NO_FATAL_FAILURE(addOnTarget("the cut undone"));
        opened = standsFor;
        ExpectListsAsFresh(what);
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(targetNames[c.target]) + (c.forIt ? ", the window opened for it" : ", the window opened by the rollout");
        SCOPED_TRACE(what);
        row(c, what);
    }
}

// An entry made without a label: the status line names the parameter and
// its item as the tree lists them, for "Add", for "Update" of that entry
// and for an "Add" refused because the item left the graph unseen.
TEST_F(ExposeWindowFollows, WordsNameAParameterExposedWithoutALabel) {
    constexpr int kEntries = 1427, kQuery = 1283, kUpdate = 1282;
    ASSERT_NO_FATAL_FAILURE(Launch());
    ReferenceTarget* spread = Named("Spread");
    ASSERT_NE(spread, nullptr);
    OpenWindow(nullptr);
    SelectParam("Spread", "Max X");
    SetDlgItemText(Dialog(), kLabelEdit, "");
    ClickControl(Dialog(), kAdd);
    EXPECT_EQ(StatusText(Dialog()), "Parameter \"Max X\" of \"Spread\" added successfully");
    ASSERT_GT(Entries(op), 0);
    const int e = Entries(op) - 1;
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpSource, 0, e), spread);

    HWND list = GetDlgItem(Dialog(), kEntries);
    SendMessage(list, LB_SETCURSEL, WPARAM(e), 0);
    SendMessage(Dialog(), WM_COMMAND, MAKEWPARAM(kEntries, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ClickControl(Dialog(), kQuery);
    ASSERT_EQ(GetWindowTextString(GetDlgItem(Dialog(), kLabelEdit)), "");
    ClickControl(Dialog(), kUpdate);
    EXPECT_EQ(StatusText(Dialog()), "Parameter \"Max X\" of \"Spread\" updated successfully");
    // A label of blanks shows as none: the words name the parameter. The
    // Add undone, Max Y is listed plain again.
    SelectParam("Spread", "Max Y");
    SetDlgItemText(Dialog(), kLabelEdit, "  ");
    ClickControl(Dialog(), kAdd);
    EXPECT_EQ(StatusText(Dialog()), "Parameter \"Max Y\" of \"Spread\" added successfully");
    ASSERT_TRUE(theHold.Undo());
    ui::PumpMessages();

    SelectParam("Spread", "Max Y");
    SetIgnoreRefNodeChange();
    theHold.Begin();
    const bool removed = op->RemoveSubOperator(spread);
    theHold.Accept("Delete");
    ClearIgnoreRefNodeChange();
    ASSERT_TRUE(removed);
    SetDlgItemText(Dialog(), kLabelEdit, "");
    ClickControl(Dialog(), kAdd);
    EXPECT_EQ(StatusText(Dialog()), "Cannot add parameter \"Max Y\" of \"Spread\": \"Spread\" is no longer in the graph");
}

}  // namespace exposure_test
