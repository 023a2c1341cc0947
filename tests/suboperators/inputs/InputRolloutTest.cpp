// The inputs' rollouts on the headless window layer: the controls a choice
// enables, the output type text, the node and link button texts, and the
// group-selection picker through the host's select-by-name dialog.
#include "../../core/CoreTestSupport.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/inputs/PFSubopInputCustom.h"
#include "suboperators/inputs/PFSubopInputStandard.h"
#include "suboperators/outputs/PFSubopOutputNew.h"

using namespace SubOperators;

namespace {

// A missing id fails the expectation and reads as disabled, so the remaining checks of the test
// still run.
bool ControlEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}

std::string ControlText(HWND dialog, int id) {
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

// A group-selecting operator object the picker's filter accepts.
class RolloutGroupSelector : public HelperObject, public IPFGroupSelection {
public:
    BaseInterface* GetInterface(Interface_ID id) override {
        // The picker's filter asks the object for this interface. The cast is needed because the
        // interface part does not lie at the start of the object.
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x11); }
    int GetSelectionHandle() override { return 5; }
};

struct Rollout : ::testing::Test {
    // Open does not remember its dialog, so nothing is closed here: each test calls EndEditParams
    // itself before it returns. The responder is dropped before the scene because it refers to
    // locals of the finished test.
    void TearDown() override {
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        GetCOREInterface()->ResetScene();
    }
    template <class T>
    T* NewItem() {
        // The item is created with the hold suspended, so creation stays out of the undo steps.
        // `own` keeps the item for the whole test, and callers use the plain pointer without
        // deleting it.
        HoldSuspendGuard guard;
        return own(new T);
    }
    // Opens the item's rollout and answers its window.
    HWND Open(CVNSimpleSubOperator* item) {
        // Must come before GetMap, since the map and its window belong to the editing session. The
        // answer is null if no map was made.
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        return map ? map->GetHWnd() : nullptr;
    }
    void Set(CVNSimpleSubOperator* item, ParamID id, int value) {
        // Changes the parameter behind the rollout's back, so the checks that follow also show
        // that an open rollout refreshes itself.
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    Owned own;
};

}  // namespace

TEST_F(Rollout, InputStandardEnablesTheListOfTheChosenProperty) {
    auto* item = NewItem<PFSubopInputStandard>();
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1007), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(ControlText(dialog, 1136), "Vector");
    // A new item is a Position Vector, so 1192 is the one list left enabled.
    for (int list : {1252, 1250, 1251, 1255, 1210, 1257, 1193, 1259, 1260, 1261, 1262, 1147, 1148, 1263})
        EXPECT_FALSE(ControlEnabled(dialog, list)) << list;
    EXPECT_TRUE(ControlEnabled(dialog, 1192));

    Set(item, kStdDataType, kStdMapping);
    // With this flag set 1096 is disabled, while 1500 and the list 1147 stay enabled with the
    // mapping type.
    Set(item, kStdUseE1, 1);
    EXPECT_FALSE(ControlEnabled(dialog, 1096));
    EXPECT_TRUE(ControlEnabled(dialog, 1500));
    EXPECT_TRUE(ControlEnabled(dialog, 1147));
    EXPECT_FALSE(ControlEnabled(dialog, 1192));

    Set(item, kStdDataType, kStdShape);
    // Faces are a count, so the output is Integer and 1347 is off. Volume is a Real measure and
    // turns 1347 on, which shows that the sub type matters as well as the data type.
    Set(item, kStdShapeType, kShapeFaces);
    EXPECT_FALSE(ControlEnabled(dialog, 1347));
    EXPECT_EQ(ControlText(dialog, 1136), "Integer");
    Set(item, kStdShapeType, kShapeVolume);
    EXPECT_TRUE(ControlEnabled(dialog, 1347));
    EXPECT_EQ(ControlText(dialog, 1136), "Real");

    Set(item, kStdDataType, kStdVisibility);
    // Sub type 0 takes an object through button 1082, which reads "None" while it is unset. Sub
    // type 1 needs none and disables the button.
    Set(item, kStdVisibilityType, 0);
    EXPECT_TRUE(ControlEnabled(dialog, 1082));
    EXPECT_EQ(ControlText(dialog, 1082), "None");
    Set(item, kStdVisibilityType, 1);
    EXPECT_FALSE(ControlEnabled(dialog, 1082));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

TEST_F(Rollout, PickingAGroupSelectionOperatorTakesOneNodeInOneUndoStep) {
    auto* item = NewItem<PFSubopInputStandard>();
    Interface* ip = GetCOREInterface();
    INode* selector = ip->CreateObjectNode(new RolloutGroupSelector, "Selector");
    INode* other = ip->CreateObjectNode(new RolloutGroupSelector, "Other");
    ip->CreateObjectNode(nullptr, "Plain");
    // Set before Open, so the rollout has to take its state from the stored parameters and not
    // from a later change.
    Set(item, kStdDataType, kStdSelectedByGroup);
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);

    // The dialog allows one choice; a handler given two changes nothing.
    INodeTab two;
    two.Append(1, &selector);
    two.Append(1, &other);
    item->proc(two);
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kStdGroupSelectionOperator), nullptr);

    std::vector<INode*> offered;
    // Captured by reference, so the test can decide after installing the responder which nodes it
    // will pick.
    std::vector<INode*> answer;
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        offered = request.offered;
        chosen = answer;
        return true;
    });
    answer = {selector};
    // Taken right before the click, so node creation and setup do not count towards the one step
    // expected.
    int steps = theHold.NumUndoSteps();
    // Id 1081 with notification code 0, BN_CLICKED, stands for a click on the picker button.
    SendMessage(dialog, WM_COMMAND, 1081, 0);
    // Only the group-selecting operators are offered.
    EXPECT_EQ(offered, (std::vector<INode*>{selector, other}));
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kStdGroupSelectionOperator), selector);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(ControlText(dialog, 1081), "Selector");
    CStr label;
    // The label joins the chosen property and the node's name, so it depends on the pick having
    // reached the parameter block.
    item->GetDynamicName(label);
    EXPECT_EQ(label, CStr("Group Selection Operator: Selector"));
    item->EndEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
}

TEST_F(Rollout, InputCustomShowsTheLinkAndEnablesTheModes) {
    auto* item = NewItem<PFSubopInputCustom>();
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    // Type 1419 is undefined and link 1452 empty until a data type or a link is chosen.
    EXPECT_EQ(ControlText(dialog, 1419), "<Undefined>");
    EXPECT_EQ(ControlText(dialog, 1452), "None");
    EXPECT_FALSE(ControlEnabled(dialog, 1475));

    Set(item, kCustomDataType, 8);
    // Proxy particles open 1476 and 1349. Usage 2 below takes 1349 away again although this flag
    // stays set.
    Set(item, kCustomUseProxyParticles, 1);
    EXPECT_EQ(ControlText(dialog, 1419), "Pair");
    EXPECT_TRUE(ControlEnabled(dialog, 1476));
    EXPECT_TRUE(ControlEnabled(dialog, 1349));
    Set(item, kCustomI3Usage, 2);
    EXPECT_FALSE(ControlEnabled(dialog, 1349));

    // For this type all five controls are off, even though the proxy-particles flag is still 1
    // from the step above.
    Set(item, kCustomDataType, 10);
    for (int id : {1472, 1349, 1475, 1476, 1477}) EXPECT_FALSE(ControlEnabled(dialog, id)) << id;
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

TEST_F(Rollout, TheDataChannelButtonLinksTheChosenOutputNew) {
    auto* item = NewItem<PFSubopInputCustom>();
    auto* creator = NewItem<PFSubopOutputNew>();
    // Input and creator are put into the same operator, which lets the dialog find the creator as
    // a source for the link.
    TestDataOperator op;
    op.Add(item);
    op.Add(creator);
    {
        HoldSuspendGuard guard;
        // Type 5 is what later turns the input's output type into Vector, and the name set next is
        // what the link button must show.
        creator->GetParamBlock(0)->SetValue(kONParamDataType, 0, 5);
        creator->SetName("Wind");
    }
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);

    int runs = 0;
    bool accept = false;
    // The dialog is modal, so the responder has to end it with OK or Cancel before the click can
    // return. `accept` is captured by reference and switches between the two runs.
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        EXPECT_EQ(r.caption, "Select Data Channel");
        // The one own item is preselected.
        SendMessage(r.dialog, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
    });
    SendMessage(dialog, WM_COMMAND, 1452, 0);  // cancelled: no link, no undo step
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(item->GetDataChannel(), nullptr);

    accept = true;
    // Counted after the cancelled run, so just the accepted choice is measured.
    const int steps = theHold.NumUndoSteps();
    SendMessage(dialog, WM_COMMAND, 1452, 0);
    // TearDown clears only the select-by-name responder, so this one, which refers to locals, must
    // be removed here.
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(item->GetDataChannel(), creator);
    // The link is checked through the data handle as well as the pointer, since the two are read
    // by different calls.
    EXPECT_EQ(item->GetLinkedDataHandle(0), creator->GetDataHandle());
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Vector);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(ControlText(dialog, 1419), "Vector");
    EXPECT_EQ(ControlText(dialog, 1452), "Wind");
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}
