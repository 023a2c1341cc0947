// The Select Data Channel dialog: gathering Output New items of several data
// operators of a scene by type filter and scope, and the modal dialog with its
// tree (pictures, colours, preselection), driven through the dialog responder:
// OK, Cancel, and double clicks on items and on operator nodes. A screenshot
// goes to the build folder (core-select-data-channel.png).
#include <string>

#include "../CoreTestSupport.h"
#include "core/CVNCoreResources.h"
#include "core/CVNSelectDataChannel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "tests/support/TestFolder.h"

namespace {

// An Output New as the dialog sees it: input type, data handle and scope.
class TestOutputNew : public TestSubOp {
public:
    // The channel type goes into inputTypes[0], since an Output New takes its values in rather
    // than putting them out. The type filter is checked against this entry.
    TestOutputNew(const char* name, CVNRawDataType type, int handle, bool global) : TestSubOp(1) {
        inputTypes[0] = type;
        dataHandle = handle;
        globalScope = global;
        SetName(name);
    }
    // A handle of 0 keeps an item out of the lists whatever its type and scope, which the "Zero"
    // item below relies on.
    int GetDataHandle() override { return dataHandle; }
    bool IsGlobalScope() override { return globalScope; }
    int dataHandle;
    bool globalScope;
};

// A data operator with a depot picture of one colour (or none).
class PictureOperator : public TestDataOperator {
public:
    // The operator owns its picture and frees it here. Operators without one keep the null
    // default, so there is nothing to delete.
    ~PictureOperator() override {
        if (picture) DeleteObject(picture);
    }
    // Hands out the handle without giving it away: the destructor still deletes it, so a receiver
    // must not.
    HBITMAP GetDepotBitmap() override { return picture; }
    HBITMAP picture = nullptr;
};

// The scene object that stands for a data operator: answers its interface.
class SceneOperator : public Object {
public:
    // Keeps a plain pointer. The operator belongs to the fixture and has to outlive this wrapper.
    explicit SceneOperator(ICVNDataOperator* op) : op(op) {}
    using Object::GetInterface;
    // Only the data operator id is answered here and other ids go on to the base. The using
    // declaration above keeps the base's other GetInterface overloads visible, which this override
    // would otherwise hide.
    BaseInterface* GetInterface(Interface_ID id) override {
        return id == CVNDATAOPERATOR_INTERFACE ? op : Object::GetInterface(id);
    }
    Class_ID ClassID() override { return Class_ID(0x5e1ec7, 0xda7a); }
    // Frees the wrapper alone; the operator behind it is left for its own owner.
    void DeleteThis() override { delete this; }
    ICVNDataOperator* op;
};

// Makes a 16 by 16 bitmap filled with one colour. The caller owns the result; here it ends up in a
// PictureOperator, whose destructor deletes it.
HBITMAP Solid(COLORREF c) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the memory DC: a new memory DC holds a monochrome
    // bitmap, and a bitmap compatible with it would lose the colour.
    HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(mem, b);
    HBRUSH brush = CreateSolidBrush(c);
    RECT all{0, 0, 16, 16};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    // The bitmap has to leave the DC before it is handed out, because a bitmap can be selected
    // into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return b;
}

// Keeps the order of the items, so comparing the result checks sorting as well as membership.
std::vector<std::string> Names(const std::vector<DataChannelItem>& items) {
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.name.str());
    return names;
}

using Strings = std::vector<std::string>;

// Builds a scene of four operators. Owner holds the caller and local items of several types, Beta
// mixes global and local ones, Alpha has a single local one and Empty has none.
class SelectDataChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        owner = own(new PictureOperator);
        beta = own(new PictureOperator);
        beta->picture = Solid(RGB(0, 160, 0));
        beta->test = true;
        alpha = own(new PictureOperator);
        empty = own(new PictureOperator);
        // The caller lies in Owner's list, which is how the gathering can tell the own operator
        // from the others.
        caller = Add(owner, new TestSubOp(0));
        speed = Add(owner, new TestOutputNew("Speed", CVNRawDataType::Real, 5, false));
        Add(owner, new TestOutputNew("Dir", CVNRawDataType::Vector, 6, false));
        Add(owner, new TestOutputNew("Count", CVNRawDataType::Int, 7, false));
        // Real and global, so it would pass both type and scope. Only the data handle 0 can keep
        // it out of a list.
        Add(owner, new TestOutputNew("Zero", CVNRawDataType::Real, 0, true));
        Add(owner, new TestOutputNew("Nodes", CVNRawDataType::Object, 8, false));
        // Two items with one name but different handles, to show in which order equal names come
        // out.
        sameA = Add(beta, new TestOutputNew("Same", CVNRawDataType::Real, 31, true));
        sameB = Add(beta, new TestOutputNew("Same", CVNRawDataType::Real, 32, true));
        Add(beta, new TestOutputNew("B Int local", CVNRawDataType::Int, 12, false));
        Add(beta, new TestOutputNew("B Obj local", CVNRawDataType::Object, 13, false));
        Add(alpha, new TestOutputNew("A Real local", CVNRawDataType::Real, 21, false));
        // Scene order differs from name order; the caller's own operator is in the scene too.
        for (auto [op, name] : {std::pair<PictureOperator*, const char*>{empty, "Empty"},
                                {beta, "Beta"},
                                {owner, "Owner"},
                                {alpha, "Alpha"}})
            ip->CreateObjectNode(new SceneOperator(op), name);
    }
    // Runs before the fixture's members are destroyed, so the scene is reset while the operators
    // its wrappers point to still exist.
    void TearDown() override {
        ui::ResetForTests();
        ip->ResetScene();
    }
    // Registers the item with the fixture's owner and puts it in the operator's list, then returns
    // it with its own type so it can be stored in a member.
    template <class T>
    T* Add(PictureOperator* op, T* item) {
        own(item);
        op->Add(item);
        return item;
    }

    Interface* ip = nullptr;
    Owned own;
    PictureOperator *owner = nullptr, *beta = nullptr, *alpha = nullptr, *empty = nullptr;
    TestSubOp *caller = nullptr, *speed = nullptr, *sameA = nullptr, *sameB = nullptr;
};

TEST_F(SelectDataChannel, GatheringFollowsTheTypeFilterAndTheScope) {
    struct Case {
        int filter;
        // Whether local items of other operators are listed too. Own items do not depend on it:
        // Speed is local and appears with false as well.
        bool local;
        Strings own, alpha, beta;
    };
    // Filter 3 takes Real and Vector. Without local items Alpha gives nothing, as its one item is
    // local; with them "A Real local" appears, while "B Int local" still fails by type. Filters 0
    // and 99 give the same lists, so an unknown number acts like 0.
    const Case cases[] = {
        {3, false, {"Dir", "Speed"}, {}, {"Same", "Same"}},
        {3, true, {"Dir", "Speed"}, {"A Real local"}, {"Same", "Same"}},
        {2, false, {"Speed"}, {}, {"Same", "Same"}},
        {4, false, {"Count"}, {}, {}},
        {4, true, {"Count"}, {}, {"B Int local"}},
        {1, true, {}, {}, {}},
        {0, false, {"Count", "Dir", "Speed"}, {}, {"Same", "Same"}},
        {99, false, {"Count", "Dir", "Speed"}, {}, {"Same", "Same"}},
        // Every type, and Object items of other operators whatever their scope.
        {5, false, {"Count", "Dir", "Nodes", "Speed"}, {}, {"B Obj local", "Same", "Same"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("filter " + std::to_string(k.filter) + (k.local ? " with local items" : ""));
        DataChannelChoices c = GatherDataChannels(caller, k.filter, k.local);
        EXPECT_EQ(c.owner, owner);
        EXPECT_EQ(Names(c.own), k.own);
        // Checked with ASSERT because the lines below index the vector.
        ASSERT_EQ(c.others.size(), 3u) << "every other operator, the owner left out";
        // The nodes were created as Empty, Beta, Owner, Alpha, so this order can only come from
        // sorting by name.
        EXPECT_STREQ(c.others[0].node->GetName(), "Alpha");
        EXPECT_STREQ(c.others[1].node->GetName(), "Beta");
        EXPECT_STREQ(c.others[2].node->GetName(), "Empty");
        EXPECT_EQ(Names(c.others[0].items), k.alpha);
        EXPECT_EQ(Names(c.others[1].items), k.beta);
        EXPECT_TRUE(c.others[2].items.empty());
    }
    // Equal names keep the order of their operator's list.
    DataChannelChoices c = GatherDataChannels(caller, 2, false);
    ASSERT_EQ(c.others[1].items.size(), 2u);
    // Names cannot tell the two apart, so the pointers are compared.
    EXPECT_EQ(c.others[1].items[0].item, sameA);
    EXPECT_EQ(c.others[1].items[1].item, sameB);

    // Without a caller every operator is another one, with its global items only.
    DataChannelChoices none = GatherDataChannels(nullptr, 0, false);
    EXPECT_EQ(none.owner, nullptr);
    EXPECT_TRUE(none.own.empty());
    ASSERT_EQ(none.others.size(), 4u);
    // Owner now counts among the others and sorts last, at index 3.
    EXPECT_STREQ(none.others[3].node->GetName(), "Owner");
    EXPECT_TRUE(none.others[3].items.empty()) << "the data handle 0 item is never listed";
    // With local items let in, Owner's three plain types appear. "Nodes" stays out because filter
    // 0 leaves out Object items.
    EXPECT_EQ(Names(GatherDataChannels(nullptr, 0, true).others[3].items), (Strings{"Count", "Dir", "Speed"}));
}

// Texts of a tree's items in display order, children indented.
Strings TreeTexts(HWND tree) {
    Strings out;
    // A std::function, since the lambda has to call itself for the children. It follows the tree's
    // structure, so children of a closed node are listed too.
    std::function<void(HTREEITEM, std::string)> walk = [&](HTREEITEM item, std::string indent) {
        for (; item; item = TreeView_GetNextSibling(tree, item)) {
            char buffer[64] = "";
            TVITEM it;
            it.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_STATE;
            it.hItem = item;
            it.pszText = buffer;
            it.cchTextMax = sizeof buffer;
            TreeView_GetItem(tree, &it);
            out.push_back(indent + buffer);
            walk(TreeView_GetChild(tree, item), indent + "  ");
        }
    };
    walk(TreeView_GetRoot(tree), "");
    return out;
}

// Steps through the visible items only, so a child of a closed node is not found. With equal texts
// the first one wins: "Same" leads to sameA's entry.
HTREEITEM FindItem(HWND tree, const std::string& text) {
    for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextItem(tree, i, TVGN_NEXTVISIBLE)) {
        char buffer[64] = "";
        TVITEM it;
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = i;
        it.pszText = buffer;
        it.cchTextMax = sizeof buffer;
        TreeView_GetItem(tree, &it);
        if (text == buffer) return i;
    }
    return nullptr;
}

// Clicks the middle of the button. The client rectangle starts at 0, so half of right and bottom
// is the centre.
void ClickButton(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(b, &r);
    ui::Click(b, POINT{r.right / 2, r.bottom / 2});
}

POINT LabelCentre(HWND tree, HTREEITEM item) {
    RECT r;
    // TRUE asks for the rectangle of the text alone, so the click lands on the label and not on
    // the expand button beside it.
    TreeView_GetItemRect(tree, item, &r, TRUE);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(SelectDataChannel, TheTreeListsOwnItemsThenOperatorsAndPreselectsASingleOwnItem) {
    // The expectations sit in the responder and would be skipped silently if no dialog opened; the
    // count at the end rules that out.
    int runs = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        EXPECT_EQ(r.templateId, kDlgSelectDataChannel);
        EXPECT_EQ(r.caption, "Select Data Channel");
        EXPECT_EQ(r.owner, GetCOREInterface()->GetMAXHWnd());
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        // Empty has no items and gets no node, yet its picture is still counted in the image list
        // below: one item picture plus Alpha, Beta and Empty makes 4.
        EXPECT_EQ(TreeTexts(tree), (Strings{"Speed", "Alpha", "  A Real local", "Beta", "  Same", "  Same"}));
        EXPECT_EQ(TreeView_GetBkColor(tree), RGB(225, 225, 225));
        EXPECT_EQ(TreeView_GetTextColor(tree), RGB(0, 0, 0));
        // The item picture and one picture per other operator, empty ones too.
        EXPECT_EQ(ImageList_GetImageCount(TreeView_GetImageList(tree, TVSIL_NORMAL)), 4);
        HTREEITEM selected = TreeView_GetSelection(tree);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected, FindItem(tree, "Speed"));
        // Beta's picture shows through its mask.
        ui::PaintAll();
        RECT r2;
        TreeView_GetItemRect(tree, FindItem(tree, "Beta"), &r2, TRUE);
        EXPECT_EQ(ui::WindowPixel(tree, r2.left + 8, (r2.top + r2.bottom) / 2), RGB(0, 160, 0));
        // Has to come before OK, which ends the dialog.
        EXPECT_TRUE(ui::WriteWindowPng(r.dialog, TestFolder::InProcess("core-select-data-channel.png")));
        ClickButton(r.dialog, IDOK);
    });
    // Nothing was selected by hand, so the answer comes from the preselected single own item.
    EXPECT_EQ(SelectOutputNewSubop(caller, 2, true), speed);
    EXPECT_EQ(runs, 1);
}

TEST_F(SelectDataChannel, DoubleClicksEndOnItemsOnlyAndCancelAnswersNothing) {
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        HTREEITEM node = FindItem(tree, "Beta");
        ASSERT_NE(node, nullptr);
        ui::DoubleClick(tree, LabelCentre(tree, node));
        EXPECT_TRUE(IsWindowVisible(r.dialog)) << "an operator node is no choice";
        HTREEITEM same = FindItem(tree, "Same");
        if (!same) {  // the double click closed the node: open it again
            TreeView_Expand(tree, node, TVE_EXPAND);
            same = FindItem(tree, "Same");
        }
        ASSERT_NE(same, nullptr);
        ui::DoubleClick(tree, LabelCentre(tree, same));
    });
    // No button was pressed: the double click on the item itself ended the dialog with that item
    // as the answer.
    EXPECT_EQ(SelectOutputNewSubop(nullptr, 3, false), sameA);

    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        EXPECT_EQ(TreeView_GetSelection(tree), nullptr) << "two own items: nothing preselected";
        // Selects a valid item first, so that the null answer is due to Cancel and not to an empty
        // selection.
        TreeView_SelectItem(tree, FindItem(tree, "Dir"));
        ClickButton(r.dialog, IDCANCEL);
    });
    EXPECT_EQ(SelectOutputNewSubop(caller, 3, false), nullptr);

    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        TreeView_SelectItem(tree, FindItem(tree, "Beta"));
        ClickButton(r.dialog, IDOK);
    });
    EXPECT_EQ(SelectOutputNewSubop(caller, 3, false), nullptr) << "OK on an operator node answers nothing";
}

}  // namespace
