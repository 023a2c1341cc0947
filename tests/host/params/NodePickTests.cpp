// Node picks from a real rollout: a pick button and a node list's Add open
// the select-by-name dialog with the parameter's prompt, offer the nodes the
// parameter's validator accepts, and set the chosen node through SetValue in
// one undo step. The user procedure sees the click before the dialog opens.
#include "TestBlocks.h"
#include "host/base/Log.h"
#include "host/params/DialogParamMapPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"

#include <gtest/gtest.h>

namespace {

HINSTANCE NodePickModule() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5e58)); }

DialogItemTemplate PickItem(const char* cls, int id, DWORD style, short y, const char* text = "") {
    DialogItemTemplate it;
    it.className = cls;
    it.text = text;
    it.id = id;
    it.style = WS_CHILD | WS_VISIBLE | style;
    it.x = 4;
    it.y = y;
    it.cx = 80;
    it.cy = 10;
    return it;
}

// Accepts nothing until the user procedure prepared it; then refuses nodes
// named "Refused" and replaces a group member by its closed group head.
struct PreparedValidator : PBValidator {
    BOOL Validate(PB2Value& v) override {
        ++runs;
        if (!prepared) return FALSE;
        auto* node = static_cast<INode*>(v.r);
        if (node && std::string(node->GetName()) == "Refused") return FALSE;
        if (node && node->IsGroupMember()) v.r = FindOutermostClosedGroupHead(node);
        return TRUE;
    }
    bool prepared = false;
    int runs = 0;
};

// Prepares the validator when a pick control is clicked, as an item's
// procedure prepares its validator's owner.
struct PreparingProc : ParamMap2UserDlgProc {
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_COMMAND && (LOWORD(wParam) == 1081 || LOWORD(wParam) == 1188)) {
            validator->prepared = true;
            runsBeforeDialog = validator->runs;
        }
        return 0;
    }
    PreparedValidator* validator = nullptr;
    int runsBeforeDialog = -1;
};

class NodePick : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        RegisterTestClasses();
        GetCOREInterface();  // the scene installs the picker
        oldFactory = SetParamMapPanelFactory(nullptr);
        oldStrings = SetParamMapStringFunc(
            [](HINSTANCE, int id) { return id == 180 ? std::string("Pick the node") : std::string(); });
        DialogTemplate t;
        t.style = WS_CHILD | DS_SETFONT;
        t.cx = 100;
        t.cy = 80;
        t.items = {PickItem(CUSTBUTTONWINDOWCLASS, 1081, 0, 2, "None"), PickItem(WC_LISTBOX, 1186, 0, 14),
                   PickItem(CUSTBUTTONWINDOWCLASS, 1188, 0, 50, "Add"), PickItem(CUSTBUTTONWINDOWCLASS, 1189, 0, 62, "Remove")};
        t.items[1].cy = 34;
        ui::RegisterDialogTemplate(NodePickModule(), 344, t);
        TestParamsDesc().GetParamDef(kNode)->validator = &validator;
        TestParamsDesc().GetParamDef(kNodeTab)->validator = &validator;
        proc.validator = &validator;
        owner = new TestOwner(TheTestOwnerDesc());
        owner->KeepAlive();
        pb = owner->blocks[0];

        Interface* ip = GetCOREInterface();
        plain = ip->CreateObjectNode(new DummyObject, "Plain");
        refused = ip->CreateObjectNode(new DummyObject, "Refused");
        member = ip->CreateObjectNode(new DummyObject, "Member");
        head = GroupNodes({member}, "Group");
        map = CreateCPParamMap2(pb, nullptr, NodePickModule(), 344, "Parameters", 0, &proc);
        ASSERT_NE(map, nullptr);
        dialog = map->GetHWnd();
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        if (map) DestroyCPParamMap2(map);
        TestParamsDesc().GetParamDef(kNode)->validator = nullptr;
        TestParamsDesc().GetParamDef(kNodeTab)->validator = nullptr;
        owner->ReleaseKeepAlive();
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        GetCOREInterface()->ResetScene();
        SetParamMapStringFunc(oldStrings);
        SetParamMapPanelFactory(oldFactory);
        ui::ResetForTests();
        theHold.Reset();
    }
    void Click(int id) {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // The user picks the node named `name` (Cancel for null); the request is kept.
    void Answer(const char* name) {
        GetCOREInterface()->SetHitByNameResponder([this, name](const HitByNameRequest& r, std::vector<INode*>& out) {
            request = r;
            if (!name) return false;
            out.push_back(GetCOREInterface()->GetINodeByName(name));
            return true;
        });
    }
    std::vector<std::string> Offered() const {
        std::vector<std::string> names;
        for (INode* node : request.offered) names.push_back(node->GetName());
        return names;
    }

    ParamMapPanelFactory oldFactory;
    ParamMapStringFunc oldStrings;
    PreparedValidator validator;
    PreparingProc proc;
    TestOwner* owner = nullptr;
    IParamBlock2* pb = nullptr;
    IParamMap2* map = nullptr;
    HWND dialog = nullptr;
    INode *plain = nullptr, *refused = nullptr, *member = nullptr, *head = nullptr;
    HitByNameRequest request;
};

TEST_F(NodePick, ThePromptTitlesASingleSelectionFilteredByTheValidator) {
    ClearStatusHistory();
    Answer("Plain");
    Click(1081);
    ASSERT_FALSE(StatusHistory().empty());
    EXPECT_EQ(StatusHistory().back().text, "Pick the node");
    EXPECT_EQ(request.title, "Pick the node");
    EXPECT_TRUE(request.singleSelect);
    // The group member is offered as itself: the head the validator puts in
    // its place while filtering goes nowhere.
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Plain", "Group", "Member"}));
    EXPECT_EQ(pb->GetINode(kNode), plain);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
}

TEST_F(NodePick, AChosenGroupMemberIsStoredAsItsHeadInOneUndoStep) {
    Answer("Member");
    const int steps = theHold.NumUndoSteps();
    Click(1081);
    EXPECT_EQ(pb->GetINode(kNode), head);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->GetINode(kNode), nullptr);
}

TEST_F(NodePick, AddAppendsAndCancelChangesNothing) {
    Answer("Plain");
    Click(1188);
    Answer("Member");
    Click(1188);
    ASSERT_EQ(pb->Count(kNodeTab), 2);
    EXPECT_EQ(pb->GetINode(kNodeTab, 0, 0), plain);
    EXPECT_EQ(pb->GetINode(kNodeTab, 0, 1), head);
    EXPECT_EQ(SendDlgItemMessage(dialog, 1186, LB_GETCOUNT, 0, 0), 2);

    const int steps = theHold.NumUndoSteps();
    Answer(nullptr);
    Click(1188);
    Click(1081);
    EXPECT_EQ(pb->Count(kNodeTab), 2);
    EXPECT_EQ(pb->GetINode(kNode), nullptr);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

TEST_F(NodePick, TheProcedureSeesTheClickBeforeTheDialogOpens) {
    Answer("Plain");
    Click(1081);
    // No candidate was judged before the procedure prepared the validator,
    // so none was refused for want of it.
    EXPECT_EQ(proc.runsBeforeDialog, 0);
    EXPECT_EQ(pb->GetINode(kNode), plain);
}

}  // namespace
