// Input Proxy's rollout on the headless window layer: what each choice
// enables, the output type text, a few controls at their dialog-unit places
// (subops-input-proxy-rollout.png shows the whole), and picking the
// group-selection operator through the host's select-by-name dialog.
#include <algorithm>

#include "InputTestSupport.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "host/ui/Gdi.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "tests/support/TestFolder.h"

using namespace SubOperators;

namespace {

// A missing control records a failure with its id and counts as disabled. IsWindowEnabled is then
// never asked about a null window, and the test goes on to the other ids.
bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}

std::string TextOf(HWND dialog, int id) {
    // Text of more than 127 characters is cut to fit the buffer. The type names and node names
    // compared here are far shorter.
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

class RolloutSelector : public HelperObject, public IPFGroupSelection {
public:
    BaseInterface* GetInterface(Interface_ID id) override {
        // The interface is the second base class, so the cast shifts the pointer to that part of
        // the object. Any other id falls through to HelperObject.
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    Class_ID ClassID() override { return Class_ID(0x7e57, 0x13); }
    int GetSelectionHandle() override { return 5; }
};

struct InputProxyRollout : ::testing::Test {
    void SetUp() override {
        HoldSuspendGuard guard;
        item = own(new PFSubopInputProxy);
    }
    // The rollout is closed first, while the item and the scene still exist. The responder goes
    // next because it captures locals of a test body that has already returned. `own` is a fixture
    // member and outlives all of this.
    void TearDown() override {
        if (dialog) item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        GetCOREInterface()->ResetScene();
    }
    HWND Open() {
        // The parameter map exists only while the rollout is being edited, so the window is
        // fetched after BeginEditParams. Without a map, `dialog` stays null: the caller's ASSERT
        // stops the test, and TearDown skips EndEditParams.
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        dialog = map ? map->GetHWnd() : nullptr;
        return dialog;
    }
    void Set(ParamID id, int value) {
        // The value goes to the parameter block, not to a control, so an open rollout has to
        // follow the parameter by itself. Suspending the hold keeps this setup apart from the undo
        // steps that the picking test counts.
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    Owned own;
    PFSubopInputProxy* item = nullptr;
    HWND dialog = nullptr;
};

// The sub-type lists of the data types. The tests expect at most one of them enabled at a time,
// and none for a type without sub types such as kProxySelected.
const int kSubTypeLists[] = {1252, 1250, 1251, 1192, 1255, 1210, 1257, 1193, 1259, 1260, 1261, 1262, 1147, 1148};

}  // namespace

TEST_F(InputProxyRollout, EnablesTheControlsOfTheChoice) {
    ASSERT_NE(Open(), nullptr);
    // A fresh item: Position Vector.
    EXPECT_EQ(TextOf(dialog, 1136), "Vector");
    for (int list : kSubTypeLists) EXPECT_EQ(Enabled(dialog, list), list == 1192) << list;
    EXPECT_TRUE(Enabled(dialog, 1349));
    for (int id : {1134, 1500, 1096, 1318, 1081, 1103, 1347}) EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_EQ(TextOf(dialog, 1081), "None");

    // A compound index leaves no room for particle IDs; the parameter stays.
    Set(kProxyUseI2, 1);
    Set(kProxyI3Usage, 2);
    EXPECT_FALSE(Enabled(dialog, 1349));
    // Disabling the control must not write the parameter: the flag still reads 1, so setting the
    // usage back to 1 brings 1349 back.
    EXPECT_EQ(item->GetParamBlock(0)->GetInt(kProxyUseI2), 1);
    Set(kProxyI3Usage, 1);
    EXPECT_TRUE(Enabled(dialog, 1349));

    // `enabled` is the full expectation for a row: any checked id that it leaves out must be
    // disabled. A `subParam` of 0 marks a row with no sub type to set.
    struct Row {
        int dataType;
        ParamID subParam;
        int sub;
        bool useE4;
        std::vector<int> enabled;  // among the lists and 1347, 1134, 1500, 1096, 1081
        const char* type;
    };
    const Row rows[] = {
        {kProxyShape, kProxyShapeType, 1, false, {1260}, "Integer"},
        {kProxyShape, kProxyShapeType, 3, false, {1260, 1347}, "Real"},
        {kProxyShape, kProxyShapeType, 4, false, {1260, 1347}, "Real"},
        {kProxySize, kProxySizeType, 0, false, {1259, 1347}, "Vector"},
        {kProxyMapping, kProxyMappingType, 0, true, {1147, 1134, 1500}, "Vector"},
        {kProxyMapping, kProxyMappingType, 2, false, {1147, 1134, 1500, 1096}, "Real"},
        {kProxySelectedByGroup, kProxyGroupType, 2, false, {1148, 1081}, "Time"},
        {kProxyTM, kProxyTMType, 0, false, {1262}, "Matrix"},
        {kProxySelected, 0, 0, false, {}, "Boolean"},
        {kProxyRotation, kProxyRotationType, 14, false, {1210}, "Quaternion"},
    };
    // The rows share one open rollout, so each also proves that the controls of the row before are
    // switched off. The group row, for instance, needs 1147, 1134 and 1500 disabled again after
    // the mapping rows.
    for (const Row& r : rows) {
        Set(kProxyDataType, r.dataType);
        if (r.subParam) Set(r.subParam, r.sub);
        // Written for every row, so the true of the first mapping row does not leak into later
        // ones. That row expects 1096 disabled; the second, with the flag clear, expects it
        // enabled.
        Set(kProxyUseE4, r.useE4);
        std::vector<int> ids(std::begin(kSubTypeLists), std::end(kSubTypeLists));
        for (int id : {1347, 1134, 1500, 1096, 1081}) ids.push_back(id);
        for (int id : ids) {
            const bool expected = std::find(r.enabled.begin(), r.enabled.end(), id) != r.enabled.end();
            EXPECT_EQ(Enabled(dialog, id), expected) << r.dataType << " control " << id;
        }
        EXPECT_EQ(TextOf(dialog, 1136), r.type) << r.dataType;
    }
}

TEST_F(InputProxyRollout, ControlsStandAtTheirDialogUnitPlaces) {
    ASSERT_NE(Open(), nullptr);
    struct Row {
        int id;
        RECT units;  // left, top, right, bottom
    };
    const Row rows[] = {
        {1349, {5, 25, 5 + 83, 25 + 10}},      {1477, {5, 59, 5 + 98, 59 + 10}},
        {1320, {3, 78, 3 + 42, 78 + 10}},      {1081, {6, 245, 6 + 95, 245 + 12}},
        {1500, {92, 121, 92 + 13, 121 + 10}},  {1342, {3, 402, 3 + 80, 402 + 10}},
        {1347, {15, 313, 15 + 73, 313 + 10}},
    };
    for (const Row& r : rows) {
        // MapDialogRect converts in place, so it works on a copy and `units` stays in dialog units
        // for the size below.
        RECT expected = r.units;
        MapDialogRect(dialog, &expected);
        // The size is mapped from the origin, because rounding the two edges separately can come
        // out a pixel off. Control 1349 with {5, 25, 88, 35} gives {0, 0, 83, 10} here.
        RECT size{0, 0, r.units.right - r.units.left, r.units.bottom - r.units.top};
        MapDialogRect(dialog, &size);
        HWND control = GetDlgItem(dialog, r.id);
        ASSERT_NE(control, nullptr) << r.id;
        RECT placed;
        GetWindowRect(control, &placed);
        // GetWindowRect answers in screen coordinates, so the corner must be moved into the
        // dialog's client area before it is compared. Width and height need no such step.
        POINT corner{placed.left, placed.top};
        ScreenToClient(dialog, &corner);
        EXPECT_EQ(corner.x, expected.left) << r.id;
        EXPECT_EQ(corner.y, expected.top) << r.id;
        EXPECT_EQ(placed.right - placed.left, size.right) << r.id;
        EXPECT_EQ(placed.bottom - placed.top, size.bottom) << r.id;
    }
    ShowWindow(dialog, SW_SHOW);
    ASSERT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-input-proxy-rollout.png")));
}

TEST_F(InputProxyRollout, PicksOneGroupSelectionOperatorInOneUndoStep) {
    Interface* ip = GetCOREInterface();
    INode* selector = ip->CreateObjectNode(new RolloutSelector, "RolloutSelector");
    INode* other = ip->CreateObjectNode(new RolloutSelector, "Other");
    ip->CreateObjectNode(nullptr, "Plain");
    // Button 1081 is enabled for the group type, and the item needs an operator only then, which
    // is why IsValid is false below until one is picked.
    Set(kProxyDataType, kProxySelectedByGroup);
    ASSERT_NE(Open(), nullptr);
    // The dialog allows one choice; a handler given two changes nothing.
    INodeTab two;
    two.Append(1, &selector);
    two.Append(1, &other);
    item->proc(two);
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kProxyGroupSelectionOperator), nullptr);
    EXPECT_FALSE(item->IsValid());

    std::vector<INode*> offered;
    // Plays the user: it notes what the dialog offers, picks one node and confirms with true.
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        offered = request.offered;
        chosen = {selector};
        return true;
    });
    // Read after the nodes and parameters are set up, so the difference below is the pick alone.
    const int steps = theHold.NumUndoSteps();
    // The low word is the button's id and the high word 0 is BN_CLICKED, so this acts as a click.
    SendMessage(dialog, WM_COMMAND, 1081, 0);
    EXPECT_EQ(offered, (std::vector<INode*>{selector, other}));  // only group-selection operators
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kProxyGroupSelectionOperator), selector);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(TextOf(dialog, 1081), "RolloutSelector");
    CStr label;
    item->GetDynamicName(label);
    EXPECT_EQ(label, CStr("Group Selection Operator: RolloutSelector"));

    // While a preset is saved, clearing the node is answered with a stop and
    // leaves the rollout as it was.
    item->SetPresetSaveMode(true);
    {
        HoldSuspendGuard guard;
        item->ClearExternalLinks();
    }
    item->SetPresetSaveMode(false);
    // The reference itself is gone. Only the button text is stale, which shows that the rollout
    // was not refreshed.
    EXPECT_EQ(item->GetParamBlock(0)->GetReferenceTarget(kProxyGroupSelectionOperator), nullptr);
    EXPECT_EQ(TextOf(dialog, 1081), "RolloutSelector");
}
