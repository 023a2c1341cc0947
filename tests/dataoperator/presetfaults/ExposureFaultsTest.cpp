// What the command panel shows of an operator's exposure, and the smaller
// exposure rules: the "Parameters" rollout opens only for the blocks the
// operator names (none for an operator without exposed entries, whatever
// height an earlier operator left on the class), and those blocks agree
// with the icon flag the block holds; a master Switch is asked for
// parameter entries only, and the Expose window passes the switch flag only
// while its check box is enabled; layout entries store no range; a list
// offers at most its slot's eight choices; a clone of an operator that
// follows an activity master shares the master's track.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include <string>
#include <vector>

#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/ExposureControls.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/CommandPanel.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {
namespace {

enum : int { kRadioGroupBox = 1378, kLabelEdit = 1354, kBySwitch = 1363, kAdd = 1101 };

class ExposureFaults : public ExposureTest {
protected:
    void TearDown() override {
        ip->CloseCommandPanel();
        ui::ClearResponders();
        ExposureTest::TearDown();
    }
    std::vector<std::string> PanelTitles() {
        std::vector<std::string> titles;
        IRollupWindow* rollup = ip->GetCommandPanel()->Rollup();
        for (int i = 0; i < rollup->GetNumPanels(); ++i) titles.push_back(rollup->GetPanelTitle(i));
        return titles;
    }
    // Counts the dialogs shown and answers each with OK.
    int CountDialogs() {
        dialogs = 0;
        ui::SetDialogResponder([this](const ui::DialogRequest& request) {
            ++dialogs;
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return 0;
    }
    int dialogs = 0;
};

// An operator with a tall exposure edited first leaves its template on the
// shared descriptor; an operator without exposed entries then shows its
// "Control" rollout only.
TEST_F(ExposureFaults, TheParametersRolloutShowsOnlyWithExposedEntries) {
    PFDataOperator* tall = NewOperator("Tall");
    ReferenceTarget* value = AddScalar(tall, kFloat);
    Options o;
    o.extra = 150;
    ASSERT_TRUE(Expose(tall, Tree(tall, value, kScalarValue), o));
    PFDataOperator* plain = NewOperator("Plain");
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Tall"));
    EXPECT_EQ(PanelTitles(), (std::vector<std::string>{"Control", "Parameters"}));
    ip->EditObject(ip->GetINodeByName("Plain"));
    EXPECT_EQ(plain->NumPViewParamBlocks(), 1);
    EXPECT_EQ(PanelTitles(), std::vector<std::string>{"Control"});
    EXPECT_EQ(plain->ParametersBlock()->GetMap(), nullptr);
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("presetfaults-plain-operator.png")));
}

// A preset operator whose block says icon, showing its icon controls but
// not its activity: both block questions answer the "Control" block, and
// the panel shows that one rollout with the icon-only template.
TEST_F(ExposureFaults, TheBlocksShownAgreeWithTheBlocksIconFlag) {
    auto* preset = dataop_test::Make(GetPFPresetOperatorDesc());
    ASSERT_NE(preset, nullptr);
    ip->CreateObjectNode(preset, "Preset");
    {
        HoldSuspendGuard quiet;
        IParamBlock2* pb = preset->ControlBlock();
        pb->SetValue(kCtl_IsIcon, 0, 1);
        pb->SetValue(kCtl_PresetCustomIcons, 0, 1);
        pb->SetValue(kCtl_ExposeActivity, 0, 0);
        pb->SetValue(kCtl_ExposeIcon, 0, 1);
    }
    ASSERT_EQ(preset->NumPViewParamBlocks(), 1);
    EXPECT_EQ(preset->GetPViewParamBlock(0), preset->ControlBlock());
    EXPECT_EQ(preset->ControlBlock()->GetDesc()->dlg_template, 422);
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Preset"));
    EXPECT_EQ(PanelTitles(), std::vector<std::string>{"Control"});
    EXPECT_NE(preset->ControlBlock()->GetMap(), nullptr);
    EXPECT_EQ(preset->ParametersBlock()->GetMap(), nullptr);
}

// Group boxes, text labels and spacers get no master Switch, and no dialog
// asks for one, even with the switch flag set.
TEST_F(ExposureFaults, LayoutEntriesAskForNoMasterSwitch) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* gate = AddSwitch(op, 2);
    ASSERT_TRUE(Expose(op, Tree(op, gate, 1)));
    struct Case {
        const char* label;
        int width;
    };
    const Case cases[] = {{"Group", 100}, {"Text", 50}, {"---", 50}};
    CountDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Options o;
        o.label = c.label;
        o.width = c.width;
        o.bySwitch = true;
        ASSERT_TRUE(Expose(op, Tree(op, gate, 0), o));
        const int last = Entries(op) - 1;
        EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, last), nullptr);
        // An update with the flag set asks nothing either.
        EXPECT_TRUE(op->UpdateExposedParameter(last, c.label, c.width, 0, 5, true, 0, 0.0f, 0.0f));
        EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, last), nullptr);
    }
    EXPECT_EQ(dialogs, 0);
}

// The Expose window: "Enable By Switch" left checked but disabled (a group
// box is being made) passes no switch flag.
TEST_F(ExposureFaults, TheWindowPassesTheSwitchFlagOnlyWhileItsBoxIsEnabled) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* gate = AddSwitch(op, 2);
    ASSERT_TRUE(Expose(op, Tree(op, gate, 1)));
    CountDialogs();
    op->OpenExposeDialog(nullptr);
    HWND dialog = op->GetExposeWindow(1);
    ASSERT_NE(dialog, nullptr);
    CheckDlgButton(dialog, kRadioGroupBox, BST_CHECKED);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kRadioGroupBox, BN_CLICKED), LPARAM(GetDlgItem(dialog, kRadioGroupBox)));
    CheckDlgButton(dialog, kBySwitch, BST_CHECKED);
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kBySwitch)));
    SetDlgItemText(dialog, kLabelEdit, "Frame");
    const int before = Entries(op);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), LPARAM(GetDlgItem(dialog, kAdd)));
    ASSERT_EQ(Entries(op), before + 1);
    EXPECT_EQ(Kind(op, before), kExposeGroupBox);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, before), nullptr);
    EXPECT_EQ(dialogs, 0);
}

// An update stores range type 0 and range 0.0 for every kind outside the
// spinners, as an exposure does; a spinner entry keeps what it is given.
TEST_F(ExposureFaults, UpdatesStoreNoRangeOutsideTheSpinners) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* value = AddScalar(op, kFloat);
    ReferenceTarget* gate = AddSwitch(op, 3);
    ASSERT_TRUE(Expose(op, Tree(op, value, kScalarValue)));
    ASSERT_TRUE(Expose(op, Tree(op, gate, 1)));  // a list
    Options group;
    group.label = "Group";
    group.width = 100;
    ASSERT_TRUE(Expose(op, Tree(op, gate, 0), group));
    struct Case {
        int entry;
        int kind;
        int rangeType;
        float rangeMin, rangeMax;
    };
    const Case cases[] = {{0, kExposeSpacer, 0, 0.0f, 0.0f},
                          {1, kExposeFloat, 2, 1.0f, 5.0f},
                          {2, kExposeList, 0, 0.0f, 0.0f},
                          {3, kExposeGroupBox, 0, 0.0f, 0.0f}};
    IParamBlock2* p = op->ParametersBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_EQ(Kind(op, c.entry), c.kind);
        const std::string label = p->GetStr(kExpLabel, 0, c.entry);
        EXPECT_TRUE(op->UpdateExposedParameter(c.entry, label.c_str(), p->GetInt(kExpWidth, 0, c.entry), 0, 0, false,
                                               2, 1.0f, 5.0f));
        EXPECT_EQ(p->GetInt(kExpRangeType, 0, c.entry), c.rangeType);
        EXPECT_FLOAT_EQ(p->GetFloat(kExpRangeMin, 0, c.entry), c.rangeMin);
        EXPECT_FLOAT_EQ(p->GetFloat(kExpRangeMax, 0, c.entry), c.rangeMax);
    }
}

// A source with more named choices than a list slot holds (none shipped
// has more than eight): it answers the exposure interface only.
class ManyChoices : public ReferenceTarget, public ICVNDataExposure {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57c401, 0x7e57c401); }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATAEXPOSURE_INTERFACE) return static_cast<ICVNDataExposure*>(this);
        return ReferenceTarget::GetInterface(id);
    }
    int NumChoices() override { return 10; }
    const char* GetChoiceName(int i) override {
        name = "Choice " + std::to_string(i + 1);
        return name.c_str();
    }
    void SetPresetSaveMode(bool) override {}
    void UpdateShowData(TimeValue) override {}
    std::string name;
};

// A list slot holds eight values (0 to 7): a source with more choices
// offers the first eight in the rollout's list.
TEST_F(ExposureFaults, AListOffersAtMostEightChoices) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* gate = AddSwitch(op, 3);
    ASSERT_TRUE(Expose(op, Tree(op, gate, 1)));
    ASSERT_EQ(Kind(op, 1), kExposeList);
    {
        HoldSuspendGuard quiet;
        op->ParametersBlock()->SetValue(kExpSource, 0, static_cast<ReferenceTarget*>(new ManyChoices), 1);
    }
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Operator"));
    IParamMap2* map = op->ParametersBlock()->GetMap();
    ASSERT_NE(map, nullptr);
    HWND list = GetDlgItem(map->GetHWnd(), ExposureControls::kFirstList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 8);
}

// A clone of an operator that follows an activity master switches on the
// master's track, as the operator itself does (and as a loaded scene does).
TEST_F(ExposureFaults, ACloneOfAFollowerSharesTheMastersTrack) {
    PFDataOperator* master = NewOperator("Master");
    PFDataOperator* follower = NewOperator("Follower");
    {
        HoldSuspendGuard quiet;
        master->ControlBlock()->SetValue(kCtl_ActivityType, 0, 2);
        follower->ControlBlock()->SetValue(kCtl_ActivityType, 0, 2);
    }
    ASSERT_TRUE(follower->AttachActivityMaster(ip->GetINodeByName("Master")));
    Control* track = master->ControlBlock()->GetController(kCtl_AnimatableActive);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(follower->ControlBlock()->GetController(kCtl_AnimatableActive), track);
    ReferenceTarget* copy = CloneRefHierarchy(follower);
    auto* clone = dynamic_cast<PFDataOperator*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ControlBlock()->GetINode(kCtl_ActivityMaster), ip->GetINodeByName("Master"));
    EXPECT_EQ(clone->ControlBlock()->GetController(kCtl_AnimatableActive), track);
    clone->MaybeAutoDelete();
}

}  // namespace
}  // namespace exposure_test
