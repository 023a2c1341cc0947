// The command panel on the headless backend: editing objects in turn calls
// EndEditParams and BeginEditParams in order with the right neighbours, the
// maps sit in the panel's rollup as rollouts, tall rollouts scroll, and
// closing the panel, deleting the edited node and replacing the scene each
// end the editing first. Writes toolwindows-command-panel.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelTestObject.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

class CommandPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetForTests();
        ip->ResetScene();
        PreparePanelTestObjects();
        PanelEditLog().clear();
        a = ip->CreateObjectNode(new PanelTestObject("A"), "Node A");
        b = ip->CreateObjectNode(new PanelTestObject("B"), "Node B");
    }
    void TearDown() override {
        ip->CloseCommandPanel();
        ip->ResetScene();
        ui::ResetForTests();
    }
    // The rollout dialogs in the panel's rollup, and the maps' windows of an object.
    std::vector<HWND> Rollouts() {
        std::vector<HWND> out;
        if (IRollupWindow* r = ip->GetCommandPanel()->Rollup())
            for (int i = 0; i < r->GetNumPanels(); ++i) out.push_back(r->GetPanelDlg(i));
        return out;
    }
    HWND MapWindow(INode* node) {
        IParamMap2* map = PanelTestObjectDesc()->GetParamMap(PanelTestObjectDesc()->GetParamBlockDesc(0));
        return map && map->GetParamBlock() == node->GetObjectRef()->GetParamBlock(0) ? map->GetHWnd() : nullptr;
    }
    Interface* ip = GetCOREInterface();
    INode* a = nullptr;
    INode* b = nullptr;
};

TEST_F(CommandPanelTest, EditingTwoObjectsInTurnEndsTheFirstBeforeTheSecondBeginsInThePanelsRollup) {
    HWND panel = ip->OpenCommandPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetWindowTextString(panel), "Command Panel");
    EXPECT_EQ(GetWindow(panel, GW_OWNER), ip->GetMAXHWnd());
    EXPECT_TRUE(GetWindowLongPtr(panel, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    ip->EditObject(a);
    EXPECT_EQ(ip->GetEditedNode(), a);
    ASSERT_EQ(Rollouts().size(), 1u);
    EXPECT_EQ(Rollouts()[0], MapWindow(a));
    EXPECT_EQ(GetParent(MapWindow(a)), ip->GetCommandPanel()->RollupHWnd());
    EXPECT_EQ(ip->GetCommandPanel()->Rollup()->GetPanelTitle(0), "Panel Test");

    ip->EditObject(b);
    EXPECT_EQ(ip->GetEditedNode(), b);
    ASSERT_EQ(Rollouts().size(), 1u);
    EXPECT_EQ(Rollouts()[0], MapWindow(b));
    ip->EditObject(b);  // the same object again: nothing happens
    ip->EditObject(nullptr);
    EXPECT_EQ(ip->GetEditedNode(), nullptr);
    EXPECT_TRUE(Rollouts().empty());
    EXPECT_EQ(PanelEditLog(), (std::vector<std::string>{"Begin A after -", "End A before B", "Begin B after A",
                                                        "End B before -"}));
}

TEST_F(CommandPanelTest, TheRolloutsFillThePanelsWidthAndScrollByBarAndWheel) {
    ip->OpenCommandPanel();
    ip->EditObject(a);
    HWND rollupHwnd = ip->GetCommandPanel()->RollupHWnd();
    IRollupWindow* rollup = ip->GetCommandPanel()->Rollup();
    HWND rollout = Rollouts().at(0);
    // The client is a 108-unit rollout, its margins and the scroll bar.
    RECT panelClient, rolloutRect;
    GetClientRect(ip->GetCommandPanel()->GetHWnd(), &panelClient);
    GetClientRect(rollout, &rolloutRect);
    EXPECT_EQ(panelClient.right, rolloutRect.right + 8 + GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(rollupHwnd, SB_VERT, &si));
    EXPECT_GT(si.nMax + 1, int(si.nPage));  // taller than the panel
    EXPECT_EQ(rollup->GetScrollPos(), 0);

    RECT rr;
    GetWindowRect(rollupHwnd, &rr);
    // A wheel notch down over the rollout scrolls three lines.
    RECT ro;
    GetWindowRect(rollout, &ro);
    ui::MouseWheel(POINT{(ro.left + ro.right) / 2, ro.top + 60}, -WHEEL_DELTA);
    EXPECT_EQ(rollup->GetScrollPos(), 48);
    SendMessage(rollupHwnd, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(rollup->GetScrollPos(), 64);
    SendMessage(rollupHwnd, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    const int last = rollup->GetScrollPos();
    EXPECT_EQ(last, si.nMax + 1 - int(si.nPage));
    ASSERT_TRUE(GetScrollInfo(rollupHwnd, SB_VERT, &si));
    EXPECT_EQ(si.nPos, last);
    // The rollout moved up with it; its end is in view.
    RECT moved;
    GetWindowRect(rollout, &moved);
    EXPECT_EQ(moved.top, ro.top - last);
    EXPECT_LE(moved.bottom, rr.bottom);
    ui::MouseWheel(POINT{(rr.left + rr.right) / 2, (rr.top + rr.bottom) / 2}, 10 * WHEEL_DELTA);
    EXPECT_EQ(rollup->GetScrollPos(), 0);
}

TEST_F(CommandPanelTest, ClosingThePanelDeletingTheNodeAndResetEachEndTheEditing) {
    struct Case {
        const char* what;
        void (*end)(Interface* ip, INode* edited);
    };
    const Case cases[] = {
        {"close", [](Interface* ip, INode*) { ip->CloseCommandPanel(); }},
        {"close button", [](Interface* ip, INode*) { SendMessage(ip->GetCommandPanel()->GetHWnd(), WM_CLOSE, 0, 0); }},
        {"delete", [](Interface* ip, INode* edited) { ip->DeleteNode(edited); }},
        {"delete parent",
         [](Interface* ip, INode* edited) {
             INode* parent = edited->GetParentNode();
             ip->DeleteNode(parent);
         }},
        {"reset", [](Interface* ip, INode*) { ip->ResetScene(); }},
        {"new", [](Interface* ip, INode*) { ip->NewScene(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ip->ResetScene();
        PanelEditLog().clear();
        INode* parent = ip->CreateObjectNode(new PanelTestObject("P"), "Parent");
        INode* node = ip->CreateObjectNode(new PanelTestObject("C"), "Child", parent);
        ip->OpenCommandPanel();
        ip->EditObject(node);
        ASSERT_EQ(Rollouts().size(), 1u);
        c.end(ip, node);
        EXPECT_EQ(ip->GetEditedNode(), nullptr);
        EXPECT_EQ(PanelEditLog(), (std::vector<std::string>{"Begin C after -", "End C before -"}));
        EXPECT_EQ(PanelTestObjectDesc()->GetParamMap(PanelTestObjectDesc()->GetParamBlockDesc(0)), nullptr);
        if (ip->GetCommandPanel()->IsOpen()) {
            EXPECT_TRUE(Rollouts().empty());
        } else {
            EXPECT_EQ(CommandPanelRollup(), nullptr);  // maps are dialogs of their own again
        }
    }
}

// The rollup emptied and built again around a change: the node is kept
// while its rollouts are gone, building again begins it anew (and rebuilds a
// shown object's rollouts), and choosing another object forgets it.
TEST_F(CommandPanelTest, ClearingAndRefreshingTheRollupEndAndBeginTheEditing) {
    CommandPanel* panel = ip->GetCommandPanel();
    panel->ClearRollup();  // closed: nothing to clear
    panel->RefreshRollup();
    EXPECT_TRUE(PanelEditLog().empty());
    ip->OpenCommandPanel();
    ip->EditObject(a);
    panel->ClearRollup();
    EXPECT_TRUE(Rollouts().empty());
    EXPECT_EQ(ip->GetEditedNode(), nullptr);
    EXPECT_EQ(panel->ClearedNode(), a);
    panel->ClearRollup();  // again: nothing more
    panel->RefreshRollup();
    EXPECT_EQ(ip->GetEditedNode(), a);
    EXPECT_EQ(panel->ClearedNode(), nullptr);
    ASSERT_EQ(Rollouts().size(), 1u);
    EXPECT_EQ(Rollouts()[0], MapWindow(a));
    panel->RefreshRollup();  // nothing cleared: the shown object's rollouts are made anew
    EXPECT_EQ(ip->GetEditedNode(), a);
    panel->ClearRollup();
    ip->EditObject(b);
    panel->RefreshRollup();
    EXPECT_EQ(ip->GetEditedNode(), b);
    EXPECT_EQ(PanelEditLog(), (std::vector<std::string>{"Begin A after -", "End A before -", "Begin A after -",
                                                        "End A before -", "Begin A after -", "End A before -",
                                                        "Begin B after -", "End B before -", "Begin B after -"}));
}

TEST_F(CommandPanelTest, UserEditsInTheRolloutAreOneUndoStepAndTheWindowIsWritten) {
    ip->OpenCommandPanel();
    ip->EditObject(a);
    HWND rollout = MapWindow(a);
    HWND check = GetDlgItem(rollout, kPanelCheckId);
    ASSERT_NE(check, nullptr);
    theHold.ClearHistory();
    RECT r;
    GetClientRect(check, &r);
    ui::Click(check, POINT{5, r.bottom / 2});
    IParamBlock2* pb = a->GetObjectRef()->GetParamBlock(0);
    EXPECT_TRUE(pb->GetInt(kPanelCheck));
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    theHold.Undo();
    EXPECT_FALSE(pb->GetInt(kPanelCheck));
    EXPECT_EQ(IsDlgButtonChecked(rollout, kPanelCheckId), UINT(BST_UNCHECKED));
    theHold.Redo();
    EXPECT_EQ(IsDlgButtonChecked(rollout, kPanelCheckId), UINT(BST_CHECKED));
    ASSERT_TRUE(WriteCommandPanelPng(a, TestFolder::InProcess("toolwindows-command-panel.png")));
    EXPECT_EQ(ip->GetEditedNode(), a);
}

TEST_F(CommandPanelTest, WhileClosedMapsAreDialogsOfTheirOwn) {
    ASSERT_FALSE(ip->GetCommandPanel()->IsOpen());
    IParamBlock2* pb = a->GetObjectRef()->GetParamBlock(0);
    IParamMap2* map = CreateCPParamMap2(pb, ip, PanelTestModule(), kPanelTemplateId, "Loose", 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(GetParent(map->GetHWnd()), nullptr);
    DestroyCPParamMap2(map);
    // EditObject opens the panel when it is closed.
    ip->EditObject(a);
    EXPECT_TRUE(ip->GetCommandPanel()->IsOpen());
    EXPECT_EQ(GetParent(MapWindow(a)), ip->GetCommandPanel()->RollupHWnd());
}

}  // namespace
