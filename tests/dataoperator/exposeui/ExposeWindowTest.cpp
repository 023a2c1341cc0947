// The Expose Parameters window, headless and driven by injected commands:
// the tree of sub-operators and parameters, adding a float, a two-choice
// parameter as a check box, a list and a group box, inserting before the
// selected entry, Query then Update without change, Remove, Move, the status
// lines, Close saving the defaults (the system close does not), and the
// window ending with its operator. Writes dataop-expose-window.png.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include <algorithm>
#include <functional>
#include <map>

#include "core/CVNMessages.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {

namespace {

enum : int {
    kTree = 1359, kEntries = 1427, kRadioGroupBox = 1378, kRadioSpacer = 1379, kRadioText = 1377, kLabelEdit = 1354,
    kMaxWidth = 1380, kHeightSpin = 1366, kAsCheckBox = 1368, kAdd = 1101, kInsert = 1102, kQuery = 1283,
    kUpdate = 1282, kRemove = 1112, kMoveUp = 1113, kStatus = 1358, kClose = 1445, kWidthSpin = 1357,
};

struct TreeRow {
    std::string text;
    int index;
    int image;
};

std::vector<TreeRow> TreeRows(HWND dialog) {
    std::vector<TreeRow> rows;
    HWND tree = GetDlgItem(dialog, kTree);
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = reinterpret_cast<HTREEITEM>(
                         SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            char text[256] = {};
            TVITEM tv{};
            tv.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = sizeof text;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
            rows.push_back({text, int(tv.lParam), tv.iImage});
            walk(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))));
        }
    };
    walk(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    return rows;
}

// Selects the tree item carrying the tree index (as a click would, with its notification).
void SelectTree(HWND dialog, int index) {
    HWND tree = GetDlgItem(dialog, kTree);
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM item) -> HTREEITEM {
        for (; item; item = reinterpret_cast<HTREEITEM>(
                         SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            TVITEM tv{};
            tv.mask = TVIF_PARAM;
            tv.hItem = item;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
            if (int(tv.lParam) == index) return item;
            if (HTREEITEM in = find(reinterpret_cast<HTREEITEM>(
                    SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)))))
                return in;
        }
        return nullptr;
    };
    HTREEITEM item = find(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    ASSERT_NE(item, nullptr) << index;
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void Command(HWND dialog, int id, int code = BN_CLICKED) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
void Click(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(c, &r);
    ui::Click(c, POINT{r.right / 2, r.bottom / 2});
}
std::string StatusText(HWND dialog) { return GetWindowTextString(GetDlgItem(dialog, kStatus)); }
void SetSpinner(HWND dialog, int id, int value) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(dialog, id));
    ASSERT_NE(s, nullptr);
    s->SetValue(value, FALSE);
    ReleaseISpinner(s);
}
void SelectEntry(HWND dialog, int row) {
    SendDlgItemMessage(dialog, kEntries, LB_SETCURSEL, WPARAM(row), 0);
    Command(dialog, kEntries, LBN_SELCHANGE);
}

}  // namespace

class ExposeWindow : public ExposureTest {};

TEST_F(ExposeWindow, EntriesAreMadeChangedAndRemovedFromTheWindow) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* f = AddScalar(op, kFloat);
    ReferenceTarget* two = AddSwitch(op, 2);
    ReferenceTarget* three = AddSwitch(op, 3);
    {
        HoldSuspendGuard quiet;
        Item(f)->SetName("Strength");
        Item(two)->SetName("Gate");
        Item(three)->SetName("Router");
    }
    PartID part = 0;
    op->NotifyRefChanged(FOREVER, op->ControlBlock(), part, kMsgDataOperatorRolloutBase + 2);  // 80817
    HWND frame = op->GetExposeWindow(0), dialog = op->GetExposeWindow(1);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(dialog, nullptr);
    char cls[128] = {};
    GetClassName(frame, cls, sizeof cls);
    EXPECT_STREQ(cls, "Corvane Data Operator Expose Parameters Dialog");
    EXPECT_EQ(StatusText(dialog), "Select parameter to expose in Operator");
    // Opens with "Text" (Control 50 holds 3) and "Show As Check Box" checked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioText), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kAsCheckBox), BST_CHECKED);
    std::vector<TreeRow> rows = TreeRows(dialog);
    // The tree: one root per sub-operator, ordered by script name, its parameters under it.
    std::vector<std::string> roots;
    for (const TreeRow& r : rows)
        if ((r.index & 0xff) == 0) roots.push_back(r.text);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    // Pictures: a parameter shows image 0, a sub-operator its class's depot
    // picture (the two Switches one, the Scalar another).
    HIMAGELIST images = TreeView_GetImageList(GetDlgItem(dialog, kTree), TVSIL_NORMAL);
    ASSERT_NE(images, nullptr);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    std::map<int, int> rootImage;  // sub-operator position -> image
    for (const TreeRow& r : rows) {
        if ((r.index & 0xff) != 0) {
            EXPECT_EQ(r.image, 0) << r.text;
            continue;
        }
        rootImage[r.index >> 8] = r.image;
        EXPECT_GT(r.image, 0) << r.text;
        EXPECT_LT(r.image, ImageList_GetImageCount(images)) << r.text;
    }
    EXPECT_EQ(rootImage[Tree(op, two, 0) >> 8], rootImage[Tree(op, three, 0) >> 8]);
    EXPECT_NE(rootImage[Tree(op, two, 0) >> 8], rootImage[Tree(op, f, 0) >> 8]);

    // A float.
    SelectTree(dialog, Tree(op, f, kScalarValue));
    SetDlgItemText(dialog, kLabelEdit, "Power");
    Click(dialog, kAdd);
    EXPECT_EQ(StatusText(dialog), "Parameter Power added successfully");
    ASSERT_EQ(Entries(op), 2);
    EXPECT_EQ(Kind(op, 1), kExposeFloat);
    // The tree shows it as exposed.
    bool marked = false;
    for (const TreeRow& r : TreeRows(dialog)) marked = marked || r.text.find("-> Power]") != std::string::npos;
    EXPECT_TRUE(marked);
    // A two-choice parameter as a check box, a list, a group box.
    SelectTree(dialog, Tree(op, two, 1));
    SetDlgItemText(dialog, kLabelEdit, "Open");
    Click(dialog, kAdd);
    EXPECT_EQ(Kind(op, 2), kExposeCheckBox);
    SelectTree(dialog, Tree(op, three, 1));
    SetDlgItemText(dialog, kLabelEdit, "Route");
    Click(dialog, kAdd);
    EXPECT_EQ(Kind(op, 3), kExposeList);
    SelectTree(dialog, Tree(op, f, 0));
    Click(dialog, kRadioGroupBox);
    SetDlgItemText(dialog, kLabelEdit, "Box");
    SetSpinner(dialog, kHeightSpin, 40);
    Click(dialog, kAdd);
    ASSERT_EQ(Entries(op), 5);
    EXPECT_EQ(Kind(op, 4), kExposeGroupBox);
    EXPECT_EQ(op->ParametersBlock()->GetInt(kExpHeight, 0, 4), 56);
    EXPECT_EQ(SendDlgItemMessage(dialog, kEntries, LB_GETCOUNT, 0, 0), 5);

    // Insert before the selected entry.
    SelectEntry(dialog, 2);
    SelectTree(dialog, Tree(op, f, kScalarValue));
    SetDlgItemText(dialog, kLabelEdit, "Again");
    Click(dialog, kInsert);
    EXPECT_STREQ(op->ParametersBlock()->GetStr(kExpLabel, 0, 2), "Again");
    EXPECT_EQ(op->GetSelectedExposedEntry(), 3);

    // Query the group box, then Update without a change: no undo step.
    SelectEntry(dialog, 5);
    Click(dialog, kQuery);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRadioGroupBox), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kMaxWidth), BST_CHECKED);
    ISpinnerControl* height = GetISpinner(GetDlgItem(dialog, kHeightSpin));
    EXPECT_EQ(height->GetIVal(), 40);
    ReleaseISpinner(height);
    const int steps = theHold.NumUndoSteps();
    Click(dialog, kUpdate);
    EXPECT_EQ(StatusText(dialog), "Parameter Box updated successfully");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    // Move and remove.
    SelectEntry(dialog, 5);
    Click(dialog, kMoveUp);
    EXPECT_EQ(Kind(op, 4), kExposeGroupBox);
    SelectEntry(dialog, 4);
    Click(dialog, kRemove);
    EXPECT_EQ(Entries(op), 5);
    EXPECT_EQ(SendDlgItemMessage(dialog, kEntries, LB_GETCOUNT, 0, 0), 5);
    // A refused add says so: the frames are full after eight group boxes.
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(op->ExposeParameter(Tree(op, f, 0), "Frame", 100, 0, 0, false, -1, 0, 0, 0, false));
    SelectTree(dialog, Tree(op, f, 0));
    Click(dialog, kRadioGroupBox);
    SetDlgItemText(dialog, kLabelEdit, "Ninth");
    Click(dialog, kAdd);
    EXPECT_EQ(StatusText(dialog), "Cannot add parameter Ninth");
    // Update without a selected entry asks for one.
    SendDlgItemMessage(dialog, kEntries, LB_SETCURSEL, WPARAM(-1), 0);
    Command(dialog, kEntries, LBN_SELCHANGE);
    Command(dialog, kUpdate);
    EXPECT_EQ(StatusText(dialog), "Select exposed parameter to update in Operator");
    EXPECT_TRUE(ui::WriteWindowPng(frame, TestFolder::InProcess("dataop-expose-window.png")));
}

TEST_F(ExposeWindow, CloseSavesTheDefaultsTheSystemCloseDoesNot) {
    PFDataOperator* op = NewOperator();
    AddScalar(op, kFloat);
    for (bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose);
        op->OpenExposeDialog(nullptr);
        HWND frame = op->GetExposeWindow(0), dialog = op->GetExposeWindow(1);
        ASSERT_NE(dialog, nullptr);
        Click(dialog, kRadioSpacer);
        SetSpinner(dialog, kHeightSpin, 17);
        if (viaClose)
            Click(dialog, kClose);
        else
            SendMessage(frame, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_EQ(op->GetExposeWindow(0), nullptr);
        EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_ExposeEntryKind), viaClose ? 2 : 3);
        EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_DefaultHeight), viaClose ? 17 : 0);
    }
    // The next opening starts from the saved defaults.
    op->OpenExposeDialog(nullptr);
    EXPECT_EQ(IsDlgButtonChecked(op->GetExposeWindow(1), kRadioSpacer), BST_CHECKED);
}

TEST_F(ExposeWindow, TheWindowEndsWithItsOperator) {
    // Deleting the operator's node, and resetting the scene, destroy the window.
    PFDataOperator* op = NewOperator("Going");
    AddScalar(op, kFloat);
    op->OpenExposeDialog(nullptr);
    HWND frame = op->GetExposeWindow(0);
    ASSERT_TRUE(IsWindow(frame));
    ip->DeleteNode(ip->GetINodeByName("Going"));
    EXPECT_FALSE(IsWindow(frame));

    PFDataOperator* other = NewOperator("Other");
    AddScalar(other, kFloat);
    other->OpenExposeDialog(nullptr);
    frame = other->GetExposeWindow(0);
    ASSERT_TRUE(IsWindow(frame));
    ip->ResetScene();
    EXPECT_FALSE(IsWindow(frame));

    // An operator deleted outright (no node, nothing closes its item windows
    // first): its destructor takes the window along, so no message reaches
    // the deleted operator through the window's user data.
    {
        auto loose = dataop_test::MakeOperator();
        AddScalar(loose.get(), kFloat);
        loose->OpenExposeDialog(nullptr);
        frame = loose->GetExposeWindow(0);
        ASSERT_TRUE(IsWindow(frame));
    }
    EXPECT_FALSE(IsWindow(frame));
    SendMessage(frame, WM_CLOSE, 0, 0);  // a stale handle reaches nothing
}

// "Expose..." in the box menu of the Data View opens the window for that
// sub-operator alone; chosen again on another box, the open window is
// refilled for the other one.
TEST_F(ExposeWindow, TheDataViewsExposeEntryOpensTheWindowForThatSubOperator) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* f = AddScalar(op, kFloat);
    ReferenceTarget* sw = AddSwitch(op, 2);
    {
        HoldSuspendGuard quiet;
        Item(f)->SetName("Strength");
        Item(sw)->SetName("Gate");
        Item(sw)->SetLocation(40, 20);
        Item(f)->SetLocation(40, 120);
    }
    op->OpenDataView();
    ASSERT_NE(op->GetDataView(), nullptr);
    DataMap* map = op->GetDataView()->GetDataMap();
    ASSERT_NE(map, nullptr);
    std::vector<UINT> shownMenus;
    ui::SetMenuResponder([&](const ui::PopupMenuRequest& request) -> UINT {
        for (const ui::MenuItemDescription& d : request.items)
            if (d.id == kMenuExpose && !d.grayed) return kMenuExpose;
        return 0;
    });
    auto rightClick = [&](ReferenceTarget* sub) {
        OperatorByNodeSearchCallback search(sub);
        map->ApplyCallback(&search);
        ASSERT_NE(search.m_found, nullptr);
        const RECT r = search.m_found->GetRect();
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ui::RightClick(map->m_hWnd, at);
        ui::PumpMessages();
    };
    auto roots = [&] {  // the tree indices of the sub-operators listed
        std::vector<int> listed;
        for (const TreeRow& r : TreeRows(op->GetExposeWindow(1)))
            if ((r.index & 0xff) == 0) listed.push_back(r.index);
        return listed;
    };
    rightClick(sw);
    const HWND frame = op->GetExposeWindow(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(roots(), std::vector<int>{Tree(op, sw, 0)});
    // The window opens at the cursor, over the boxes: moved aside as a person would.
    RECT placed{};
    GetWindowRect(frame, &placed);
    MoveWindow(frame, 1400, 0, placed.right - placed.left, placed.bottom - placed.top, TRUE);
    rightClick(f);
    EXPECT_EQ(op->GetExposeWindow(0), frame);
    EXPECT_EQ(roots(), std::vector<int>{Tree(op, f, 0)});
    // The tree's parameters expose that sub-operator's.
    SelectTree(op->GetExposeWindow(1), Tree(op, f, kScalarValue));
    SetDlgItemText(op->GetExposeWindow(1), kLabelEdit, "Power");
    Click(op->GetExposeWindow(1), kAdd);
    ASSERT_EQ(Entries(op), 2);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpSource, 0, 1), f);
}

// While the label edit has the focus the host's keyboard shortcuts are
// suspended, so typing a label does not run them; they come back when the
// focus leaves it, also when the window closes with the focus in it.
TEST_F(ExposeWindow, ShortcutsAreSuspendedWhileTheLabelEditHasTheFocus) {
    PFDataOperator* op = NewOperator();
    AddScalar(op, kFloat);
    ASSERT_TRUE(ip->GetAcceleratorsEnabled());
    op->OpenExposeDialog(nullptr);
    HWND dialog = op->GetExposeWindow(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kLabelEdit));  // the window opens ready for a label
    EXPECT_FALSE(ip->GetAcceleratorsEnabled());
    Click(dialog, kTree);
    EXPECT_NE(GetFocus(), GetDlgItem(dialog, kLabelEdit));
    EXPECT_TRUE(ip->GetAcceleratorsEnabled());
    Click(dialog, kLabelEdit);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kLabelEdit));
    EXPECT_FALSE(ip->GetAcceleratorsEnabled());
    SendMessage(op->GetExposeWindow(0), WM_CLOSE, 0, 0);
    EXPECT_EQ(op->GetExposeWindow(0), nullptr);
    EXPECT_TRUE(ip->GetAcceleratorsEnabled());
}

// "Add" stays enabled below a rollout height of 770 and is disabled from
// 770 on; an update that lowers the height enables it again.
TEST_F(ExposeWindow, AddIsDisabledFromARolloutHeightOf770) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* f = AddScalar(op, kFloat);
    for (int h : {195, 200, 200, 149}) ASSERT_TRUE(Spacer(op, h));  // with the leading spacer: 749
    ASSERT_EQ(op->GetExposureRolloutHeight(), 749);
    op->OpenExposeDialog(nullptr);
    HWND dialog = op->GetExposeWindow(1);
    ASSERT_NE(dialog, nullptr);
    SelectTree(dialog, Tree(op, f, kScalarValue));
    SetDlgItemText(dialog, kLabelEdit, "Last");
    SetSpinner(dialog, kHeightSpin, 0);
    Click(dialog, kAdd);
    ASSERT_EQ(op->GetExposureRolloutHeight(), 769);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kAdd)));
    // One unit more before the same add: 770.
    ASSERT_TRUE(op->RemoveExposedParameter(Entries(op) - 1));
    ASSERT_TRUE(Spacer(op, 1));
    SelectTree(dialog, Tree(op, f, kScalarValue));
    ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kAdd)));
    Click(dialog, kAdd);
    EXPECT_EQ(StatusText(dialog), "Parameter Last added successfully");
    ASSERT_EQ(op->GetExposureRolloutHeight(), 770);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kAdd)));
    // An update that brings the height back below 770 enables it again.
    SelectEntry(dialog, Entries(op) - 1);
    Click(dialog, kQuery);
    SetSpinner(dialog, kHeightSpin, -1);
    Click(dialog, kUpdate);
    ASSERT_EQ(op->GetExposureRolloutHeight(), 769);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kAdd)));
}

}  // namespace exposure_test
