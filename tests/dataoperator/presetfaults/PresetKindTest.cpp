// Presets and the operator's kind. The icon and preset flags an operator
// answers (IsIcon, IsPreset, its class id and class descriptor, the
// sub-operator classes it offers) are its "Control" parameters 0 and 2:
// a Data Icon saved as an operator preset and created from its class is a
// preset icon operator named after the preset, and a Data Icon preset loaded
// into a Data Operator makes an icon operator, which saves again as an icon
// kind. A preset body of the other kind (a Data Test under an operator
// header, or the reverse) is refused by a load and by its class. The preset
// writer leaves the operator as it was, and refuses while the hold cannot
// record. A load closes the Expose Parameters window and rebuilds the
// command panel's rollups. An operator made from a preset class or loaded
// with a preset opens its rollouts on the templates its own class chooses,
// showing every exposed row as an ordinary operator of its kind does, and a
// locked preset arrives locked.
#include "tests/dataoperator/exposure/PresetExposureTest.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/CVNFiles.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/DataViewPassword.h"
#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/presets/PresetSave.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/SceneFile.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {
namespace {

namespace fs = std::filesystem;

const Class_ID kIconSubOperator(0x43ca0711, 0x21083d00);
constexpr ULONG kDataOperatorWord = 0x73626c01;  // + 1 icon, + 2 test, + 4 preset

Class_ID OperatorClass(bool icon, bool test, bool preset) {
    return Class_ID(kDataOperatorWord + (icon ? 1 : 0) + (test ? 2 : 0) + (preset ? 4 : 0), kDataOperatorClassWord);
}

bool OffersIconSubOperator(PFDataOperator* op) {
    for (int i = 0; i < op->NumSubOperatorClasses(); ++i)
        if (op->SubOperatorClass(i) && op->SubOperatorClass(i)->ClassID() == kIconSubOperator) return true;
    return false;
}

// Every "Control" value but the lists' contents, as text.
std::vector<std::string> ControlValues(PFDataOperator* op) {
    std::vector<std::string> values;
    IParamBlock2* pb = op->ControlBlock();
    for (int id = 0; id <= 54; ++id) {
        const ParamDef* def = pb->GetDesc()->GetParamDef(ParamID(id));
        if (!def) continue;
        const int type = def->type;
        std::string v = std::to_string(id) + ":";
        if (IsTabParamType(type))
            v.append("n").append(std::to_string(pb->Count(ParamID(id))));
        else if (IsStringParamType(type))
            v += pb->GetStr(ParamID(id)) ? pb->GetStr(ParamID(id)) : "";
        else if (IsFloatParamType(type))
            v += std::to_string(pb->GetFloat(ParamID(id)));
        else if (IsReferenceParamType(type))
            v += pb->GetReferenceTarget(ParamID(id)) ? "ref" : "none";
        else
            v += std::to_string(pb->GetInt(ParamID(id)));
        values.push_back(v);
    }
    return values;
}

class PresetFaults : public PresetExposureTest {
protected:
    void TearDown() override {
        ip->CloseCommandPanel();
        ui::ClearResponders();
        ExposureTest::TearDown();
    }

    PFDataOperator* NewOf(ClassDesc* cd, const char* name) {
        auto* op = dataop_test::Make(cd);
        ip->CreateObjectNode(op, name);
        return op;
    }
    // A Scalar of `op` exposed as "Strength".
    ReferenceTarget* ExposeStrength(PFDataOperator* op) {
        ReferenceTarget* strength = AddScalar(op, kFloat);
        Options o;
        o.label = "Strength";
        EXPECT_TRUE(Expose(op, Tree(op, strength, kScalarValue), o));
        return strength;
    }
    // Writes `op` as a preset of `state` into the preset folder; answers the path.
    static std::string Write(PFDataOperator* op, const PresetDialogState& state) {
        bool failed = false;
        const std::string path = PresetFolderFor(state, failed) + state.name + ".pfp";
        EXPECT_FALSE(failed);
        EXPECT_EQ(WritePreset(op, state, IconsForChoice(state, op->GetClassDesc()->SubClassID()), path), IO_OK);
        return path;
    }
    static PresetDialogState State(const std::string& name, int kind) {
        PresetDialogState state;
        state.name = name;
        state.kind = kind;
        return state;
    }
    // A Data Icon with `entries` "Strength" entries saved as preset `name` of `kind`.
    std::string SaveIconPreset(const std::string& name, int kind, bool exposeActivity, bool exposeIcon,
                               int entries = 1) {
        PFDataOperator* source = NewOf(GetPFDataOperIconDesc(), "Icon Source");
        for (int i = 0; i < entries; ++i) ExposeStrength(source);
        PresetDialogState state = State(name, kind);
        state.exposeActivity = exposeActivity;
        state.exposeIcon = exposeIcon;
        return Write(source, state);
    }
    // The type the header of a fresh save of `op` names.
    Class_ID ResavedType(PFDataOperator* op) {
        const std::string path = Write(op, State("Again", 0));
        Corvane::CVNPresetDesc header;
        EXPECT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, path.c_str()), IO_OK);
        fs::remove(path);
        return header.m_operatorClassID;
    }
    // The load registry's descriptor of a preset file.
    static PFPresetCustomDesc* LoadDescriptor(const std::string& path) {
        PFPresetRegistry& registry = thePresetLoadRegistry();
        registry.Clear();
        registry.RebuildFromFolders(PresetFilters{});
        for (int c = 0; c < registry.NumCategories(); ++c)
            for (int i = 0; i < registry.Group(c)->Count(); ++i)
                if ((*registry.Group(c))[i]->Path() == path) return (*registry.Group(c))[i];
        return nullptr;
    }
    // The one preset class discovery finds, made into the object of node `node`.
    PFDataOperator* MakeFromTheOnlyClass(const char* node) {
        PFPresetRegistry registry;
        DiscoverPresets(registry);
        EXPECT_EQ(registry.Group(0)->Count(), 1);
        if (registry.Group(0)->Count() != 1) return nullptr;
        auto* made = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>((*registry.Group(0))[0]->Create(FALSE)));
        if (made) ip->CreateObjectNode(made, node);
        return made;
    }
    // The titles of the rollouts the command panel shows.
    std::vector<std::string> PanelTitles() {
        std::vector<std::string> titles;
        IRollupWindow* rollup = ip->GetCommandPanel()->Rollup();
        for (int i = 0; i < rollup->GetNumPanels(); ++i) titles.push_back(rollup->GetPanelTitle(i));
        return titles;
    }

    // What the command panel shows of an operator's rollouts: their heights
    // in pixels (-1 without the rollout) and how many float rows (label,
    // edit and spinner) the "Parameters" rollout draws whole, inside its own
    // rectangle.
    struct Shown {
        int controlHeight = -1;
        int parametersHeight = -1;
        int rowsDrawn = 0;
        bool operator==(const Shown&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        return out << "{Control " << s.controlHeight << " px, Parameters " << s.parametersHeight << " px, "
                   << s.rowsDrawn << " rows drawn}";
    }
    static int ClientHeight(IParamBlock2* pb) {
        IParamMap2* map = pb ? pb->GetMap() : nullptr;
        if (!map || !map->GetHWnd()) return -1;
        RECT r{};
        GetClientRect(map->GetHWnd(), &r);
        return r.bottom - r.top;
    }
    Shown OpenAndMeasure(const char* node, PFDataOperator* op) {
        ip->CloseCommandPanel();
        ip->OpenCommandPanel();
        ip->EditObject(ip->GetINodeByName(node));
        Shown s;
        s.controlHeight = ClientHeight(op->ControlBlock());
        s.parametersHeight = ClientHeight(op->ParametersBlock());
        IParamMap2* map = op->ParametersBlock()->GetMap();
        if (!map || !map->GetHWnd()) return s;
        HWND rollout = map->GetHWnd();
        RECT box{};
        GetWindowRect(rollout, &box);
        auto inside = [&](int id) {
            HWND c = GetDlgItem(rollout, id);
            RECT r{};
            if (!c || !IsWindowVisible(c) || !GetWindowRect(c, &r)) return false;
            return r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom;
        };
        namespace EC = ExposureControls;
        for (int i = 0; i < 16; ++i)
            if (inside(EC::kLabels[i]) && inside(EC::kFloatSlots[i][0]) && inside(EC::kFloatSlots[i][1])) ++s.rowsDrawn;
        return s;
    }
    // The block descriptor of `op`'s class, which its rollouts are opened from.
    static ParamBlockDesc2* RolloutDesc(ClassDesc* cd, BlockID id) {
        auto* cd2 = dynamic_cast<ClassDesc2*>(cd);
        return cd2 ? cd2->GetParamBlockDescByID(id) : nullptr;
    }
    // The templates the descriptors of a class hold now ("Control", "Parameters").
    static std::pair<int, int> Templates(ClassDesc* cd) {
        ParamBlockDesc2* control = RolloutDesc(cd, kControlBlockID);
        ParamBlockDesc2* parameters = RolloutDesc(cd, kParametersBlockID);
        return {control ? control->dlg_template : 0, parameters ? parameters->dlg_template : 0};
    }
};

constexpr int kSixEntries = 6;

// A Data Icon saved as an operator preset, found by discovery and created
// from its class, is a preset icon operator of its own class, named after
// the preset, offering the Icon sub-operator; with activity and icon
// exposure off, the panel shows its six exposed rows only. The scene, kept
// for `zavahost panel` (presetfaults-icon-preset.zvs), reloads the operator
// as the preset icon operator it is, showing the same.
TEST_F(PresetFaults, AnIconPresetClassMakesAPresetIconOperator) {
    SaveIconPreset("Glow", 1, false, false, kSixEntries);
    PFDataOperator* made = MakeFromTheOnlyClass("Glow 001");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ControlBlock()->GetInt(kCtl_IsPreset), 1);
    EXPECT_TRUE(made->IsPreset());
    EXPECT_TRUE(made->IsIcon());
    EXPECT_FALSE(made->IsTest());
    EXPECT_EQ(made->ClassID(), OperatorClass(true, false, true));
    ASSERT_NE(made->GetClassDesc(), nullptr);
    EXPECT_EQ(made->GetClassDesc()->ClassID(), OperatorClass(true, false, true));
    EXPECT_EQ(made->GetClassDesc()->SubClassID(), Class_ID(0x74f93a03, 0x1eb34000));
    TSTR name;
    made->GetClassName(name);
    EXPECT_EQ(std::string(name), "Glow");
    EXPECT_TRUE(OffersIconSubOperator(made));
    EXPECT_EQ(ResavedType(made), Class_ID(0x74f93a03, 0x1eb34000));

    const Shown shown = OpenAndMeasure("Glow 001", made);
    EXPECT_EQ(PanelTitles(), std::vector<std::string>{"Parameters"}) << "activity and icon are not exposed";
    EXPECT_EQ(shown.controlHeight, -1);
    EXPECT_EQ(shown.rowsDrawn, kSixEntries);
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("presetfaults-icon-preset.png")));
    ip->CloseCommandPanel();

    const std::string scene = TestFolder::InProcess("presetfaults-icon-preset.zvs");
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(scene), IO_OK);
    INode* node = ip->GetINodeByName("Glow 001");
    ASSERT_NE(node, nullptr);
    auto* loaded = dynamic_cast<PFDataOperator*>(node->GetObjectRef());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsPreset());
    EXPECT_TRUE(loaded->IsIcon());
    EXPECT_FALSE(loaded->IsTest());
    EXPECT_EQ(loaded->ClassID(), OperatorClass(true, false, true));
    EXPECT_EQ(loaded->GetClassDesc()->ClassID(), OperatorClass(true, false, true));
    loaded->GetClassName(name);
    EXPECT_EQ(std::string(name), "Glow");
    EXPECT_EQ(loaded->NumSubOperators(), kSixEntries);
    EXPECT_EQ(OpenAndMeasure("Glow 001", loaded), shown);
    EXPECT_EQ(PanelTitles(), std::vector<std::string>{"Parameters"});
}

// An operator made from a preset class opens its rollouts with the
// templates its own entries and flags call for, whatever class its blocks
// were saved under: the six "Strength" rows of a Data Icon saved as a
// preset all show, in a "Parameters" rollout as high as the Data Icon's,
// and its "Control" rollout is that of a preset icon operator made with the
// same flags and entries. Opening it leaves the Data Icon class's templates
// alone.
TEST_F(PresetFaults, APresetClassOpensItsRolloutsAsAnOrdinaryOperatorWould) {
    PFDataOperator* ordinary = NewOf(GetPFDataOperIconDesc(), "Ordinary");
    for (int i = 0; i < kSixEntries; ++i) ExposeStrength(ordinary);
    const Shown reference = OpenAndMeasure("Ordinary", ordinary);
    ASSERT_EQ(reference.rowsDrawn, kSixEntries);
    // The lowest bottom is 5 + 6 x 20 = 125 units: the template of 32 + 15 x 4 dialog units.
    RECT units{0, 0, 108, 32 + 15 * 4};
    MapDialogRect(ordinary->ParametersBlock()->GetMap()->GetHWnd(), &units);
    EXPECT_EQ(reference.parametersHeight, units.bottom);
    ip->CloseCommandPanel();
    const auto iconTemplates = Templates(GetPFDataOperIconDesc());

    ClassDesc* presetIcon = GetPFPresetOperIconDesc();
    const auto declared = Templates(presetIcon);
    struct Case {
        bool activity, icon;
        int controlTemplate;  // 0: no "Control" rollout
    };
    const Case cases[] = {{false, false, 0}, {true, false, 418}, {true, true, 419}, {false, true, 422}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "activity " << c.activity << ", icon " << c.icon);
        const std::string madeNode = "Glow " + std::to_string(++n);
        const std::string directNode = "Direct " + std::to_string(n);
        // Each case starts from the templates the class declares, as a new session does.
        RolloutDesc(presetIcon, kControlBlockID)->dlg_template = declared.first;
        RolloutDesc(presetIcon, kParametersBlockID)->dlg_template = declared.second;

        const std::string path = SaveIconPreset("Glow", 1, c.activity, c.icon, kSixEntries);
        PFDataOperator* made = MakeFromTheOnlyClass(madeNode.c_str());
        ASSERT_NE(made, nullptr);
        const Shown fromClass = OpenAndMeasure(madeNode.c_str(), made);
        ip->CloseCommandPanel();
        EXPECT_EQ(Templates(GetPFDataOperIconDesc()), iconTemplates) << "the Data Icon's class keeps its templates";
        fs::remove(path);

        PFDataOperator* direct = NewOf(presetIcon, directNode.c_str());
        {
            HoldSuspendGuard quiet;
            direct->ControlBlock()->SetValue(kCtl_PresetCustomIcons, 0, 1);
            direct->ControlBlock()->SetValue(kCtl_ExposeActivity, 0, c.activity ? 1 : 0);
            direct->ControlBlock()->SetValue(kCtl_ExposeIcon, 0, c.icon ? 1 : 0);
        }
        for (int i = 0; i < kSixEntries; ++i) ExposeStrength(direct);
        const Shown directly = OpenAndMeasure(directNode.c_str(), direct);
        ip->CloseCommandPanel();

        EXPECT_EQ(fromClass.rowsDrawn, kSixEntries);
        EXPECT_EQ(fromClass.parametersHeight, reference.parametersHeight);
        EXPECT_EQ(fromClass, directly);
        if (c.controlTemplate) {
            EXPECT_EQ(RolloutDesc(presetIcon, kControlBlockID)->dlg_template, c.controlTemplate);
            EXPECT_GT(fromClass.controlHeight, 0);
        } else {
            EXPECT_EQ(fromClass.controlHeight, -1);
        }
    }
    RolloutDesc(presetIcon, kControlBlockID)->dlg_template = declared.first;
    RolloutDesc(presetIcon, kParametersBlockID)->dlg_template = declared.second;
}

// A Data Icon preset loaded into a Data Operator opens as an ordinary Data
// Icon with the same entries, even after another Data Icon with fewer
// entries was shown: all six rows in a rollout as high as the Data Icon's,
// and the Data Icon's "Control" rollout. The Data Operator class keeps its
// own templates.
TEST_F(PresetFaults, ALoadedIconPresetOpensItsRolloutsAsAnOrdinaryDataIconWould) {
    PFDataOperator* ordinary = NewOf(GetPFDataOperIconDesc(), "Ordinary");
    for (int i = 0; i < kSixEntries; ++i) ExposeStrength(ordinary);
    const Shown reference = OpenAndMeasure("Ordinary", ordinary);
    ASSERT_EQ(reference.rowsDrawn, kSixEntries);
    PFDataOperator* small = NewOf(GetPFDataOperIconDesc(), "Small");
    ExposeStrength(small);
    EXPECT_EQ(OpenAndMeasure("Small", small).rowsDrawn, 1);
    ip->CloseCommandPanel();

    const std::string path = SaveIconPreset("Lamp", 0, true, true, kSixEntries);
    PFDataOperator* target = NewOperator("Target");
    const auto operatorTemplates = Templates(GetPFDataOperatorDesc());
    PFPresetCustomDesc* desc = LoadDescriptor(path);
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(LoadPresetInto(target, desc, ""));
    ASSERT_EQ(target->GetClassDesc(), GetPFDataOperIconDesc());
    EXPECT_EQ(OpenAndMeasure("Target", target), reference);
    EXPECT_EQ(Templates(GetPFDataOperatorDesc()), operatorTemplates) << "the Data Operator's class keeps its templates";
}

// A Data Icon preset loaded into a Data Operator makes an icon operator (not
// a preset): its class, the Icon sub-operator among its classes although it
// listed them before, and a save of it names the icon kind.
TEST_F(PresetFaults, AnIconPresetLoadedIntoADataOperatorMakesAnIconOperator) {
    const std::string path = SaveIconPreset("Lamp", 0, true, true);
    PFDataOperator* target = NewOperator("Target");
    EXPECT_FALSE(OffersIconSubOperator(target));
    PFPresetCustomDesc* desc = LoadDescriptor(path);
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(LoadPresetInto(target, desc, ""));
    EXPECT_EQ(target->ControlBlock()->GetInt(kCtl_IsIcon), 1);
    EXPECT_TRUE(target->IsIcon());
    EXPECT_FALSE(target->IsPreset());
    EXPECT_EQ(target->ClassID(), OperatorClass(true, false, false));
    EXPECT_EQ(target->GetClassDesc()->SubClassID(), Class_ID(0x74f93a03, 0x1eb34000));
    EXPECT_TRUE(OffersIconSubOperator(target));
    EXPECT_EQ(ResavedType(target), Class_ID(0x74f93a03, 0x1eb34000));
}

// A preset whose header names one kind and whose body is the other (a Data
// Test under an operator header, a Data Operator under a test header) is
// not loaded: the target keeps its graph, values and interface, and Load
// Preset says "Cannot load preset %s.".
TEST_F(PresetFaults, ALoadRefusesABodyOfTheOtherKind) {
    struct Case {
        bool targetTest;
        Class_ID header;
        const char* name;
    };
    const Case cases[] = {{false, preset_test::kOperatorType, "TestInside"},
                          {true, preset_test::kTestType, "OperatorInside"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = c.targetTest ? dataop_test::MakeOperator() : dataop_test::MakeTest();
        Add(body.get(), kValue);
        const std::string path = config.Folder("zero").string() + "/" + c.name + ".pfp";
        preset_test::WritePreset(path, preset_test::PresetSpec(false, 0x4321, c.header), body.get());

        PFDataOperator* target = NewOf(c.targetTest ? static_cast<ClassDesc*>(GetPFDataTestDesc())
                                                    : static_cast<ClassDesc*>(GetPFDataOperatorDesc()),
                                       c.name);
        ReferenceTarget* own = AddScalar(target, kFloat);
        const auto before = ControlValues(target);
        PFPresetCustomDesc* desc = LoadDescriptor(path);
        ASSERT_NE(desc, nullptr);
        EXPECT_FALSE(LoadPresetInto(target, desc, ""));
        EXPECT_EQ(ControlValues(target), before);
        ASSERT_EQ(target->NumSubOperators(), 1);
        EXPECT_EQ(target->GetSubOperator(0), own);
        EXPECT_EQ(target->GetInterface(PFTEST_INTERFACE) != nullptr, c.targetTest);
        EXPECT_EQ(target->GetInterface(PFOPERATOR_INTERFACE) != nullptr, !c.targetTest);

        // Through the rollout's command: the message names the preset.
        std::vector<std::string> texts;
        ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
            texts.push_back(r.text);
            return IDOK;
        });
        ui::SetDialogResponder([](const ui::DialogRequest& request) {
            HWND tree = GetDlgItem(request.dialog, 1375);
            TreeView_SelectItem(tree, TreeView_GetRoot(tree));
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        target->LoadPreset();
        ui::ClearResponders();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], std::string("Cannot load preset ") + c.name + ".");
        EXPECT_EQ(ControlValues(target), before);
        EXPECT_EQ(target->NumSubOperators(), 1);
        fs::remove(path);
    }
}

// A preset class whose file holds a body of the other kind than its
// descriptor names is treated as an unreadable file: an empty preset
// operator of the descriptor's kind.
TEST_F(PresetFaults, APresetClassTreatsABodyOfTheOtherKindAsUnreadable) {
    auto body = dataop_test::MakeTest();
    Add(body.get(), kValue);
    preset_test::WritePreset(config.Folder("zero") / "Mixed.pfp", preset_test::PresetSpec(true, 0x4322), body.get());
    PFDataOperator* made = MakeFromTheOnlyClass("Mixed");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->NumSubOperators(), 0);
    EXPECT_TRUE(made->IsPreset());
    EXPECT_FALSE(made->IsTest());
    EXPECT_NE(made->GetInterface(PFOPERATOR_INTERFACE), nullptr);
    EXPECT_EQ(made->GetInterface(PFTEST_INTERFACE), nullptr);
}

// The preset writer changes the operator only for the file: inside an open
// hold of the caller it restores everything and leaves the caller's step
// alone; while the hold is suspended (nothing could be restored) it refuses
// with an I/O error, writing nothing and changing nothing.
TEST_F(PresetFaults, WritingAPresetLeavesTheOperatorAsItWas) {
    PFDataOperator* other = NewOperator("Other");
    ReferenceTarget* otherCreator = Add(other, Class_ID(0x43ca0706, 0x21083d00));
    PFDataOperator* op = NewOperator("Operator");
    ReferenceTarget* reader = Add(op, Class_ID(0x43ca0702, 0x21083d00));
    {
        HoldSuspendGuard quiet;
        Exposure(reader)->UpdateDataChannelLink(0, otherCreator);
    }
    const auto before = ControlValues(op);
    const std::string folder = config.Folder("zero").string() + "/";
    fs::create_directories(folder);

    {
        HoldSuspendGuard suspended;
        PresetDialogState state = State("Suspended", 1);
        EXPECT_EQ(WritePreset(op, state, IconsForChoice(state, preset_test::kOperatorType), folder + "Suspended.pfp"),
                  IO_ERROR);
    }
    EXPECT_FALSE(fs::exists(folder + "Suspended.pfp"));
    EXPECT_EQ(ControlValues(op), before);
    EXPECT_EQ(op->ControlBlock()->Count(kCtl_PresetDepotIcon), 0);
    EXPECT_EQ(Exposure(reader)->GetDataChannelLinkCreator(0), otherCreator);

    theHold.Begin();
    op->ControlBlock()->SetValue(kCtl_Repeats, 0, 4);
    const auto edited = ControlValues(op);
    PresetDialogState state = State("Held", 1);
    EXPECT_EQ(WritePreset(op, state, IconsForChoice(state, preset_test::kOperatorType), folder + "Held.pfp"), IO_OK);
    EXPECT_EQ(ControlValues(op), edited);
    EXPECT_EQ(Exposure(reader)->GetDataChannelLinkCreator(0), otherCreator);
    theHold.Accept("Edit");
    EXPECT_TRUE(fs::exists(folder + "Held.pfp"));
    theHold.Undo();
    EXPECT_EQ(ControlValues(op), before) << "the caller's step holds its own edit only";
    EXPECT_EQ(Exposure(reader)->GetDataChannelLinkCreator(0), otherCreator);
}

// A load closes the Expose Parameters window that showed the old graph, so
// that none of its tree positions can name an item of the loaded one.
TEST_F(PresetFaults, ALoadClosesTheExposeWindow) {
    const std::string path = SaveIconPreset("Closing", 0, true, true);
    PFDataOperator* target = NewOperator("Target");
    AddScalar(target, kFloat);
    target->OpenExposeDialog(nullptr);
    HWND frame = target->GetExposeWindow(0);
    ASSERT_NE(frame, nullptr);
    PFPresetCustomDesc* desc = LoadDescriptor(path);
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(LoadPresetInto(target, desc, ""));
    EXPECT_EQ(target->GetExposeWindow(0), nullptr);
    EXPECT_EQ(target->GetExposeWindow(1), nullptr);
    EXPECT_FALSE(IsWindow(frame));
}

// Load Preset clicked in the command panel rebuilds the rollup around the
// load (the rollout whose button was clicked goes with it): a Data Icon
// preset loaded into a Data Operator shows the icon operator's "Control"
// rollout (406, chosen on the Data Icon class the rollouts now open from)
// and all six loaded exposed rows, as an ordinary Data Icon with the same
// entries does, also after a Data Icon with one entry was shown.
TEST_F(PresetFaults, ALoadRebuildsTheRollupAroundIt) {
    SaveIconPreset("Rebuilt", 0, true, true, kSixEntries);
    PFDataOperator* small = NewOf(GetPFDataOperIconDesc(), "Small");
    ExposeStrength(small);
    EXPECT_EQ(OpenAndMeasure("Small", small).rowsDrawn, 1);
    ip->CloseCommandPanel();
    PFDataOperator* target = NewOperator("Target");
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Target"));
    ASSERT_NE(target->ControlBlock()->GetMap(), nullptr);
    HWND before = target->ControlBlock()->GetMap()->GetHWnd();
    // The rollouts open from the operator's class; its blocks keep theirs.
    EXPECT_EQ(target->GetClassDesc(), GetPFDataOperatorDesc());
    EXPECT_EQ(RolloutDesc(target->GetClassDesc(), kControlBlockID)->dlg_template, 400);
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        HWND tree = GetDlgItem(request.dialog, 1375);
        TreeView_SelectItem(tree, TreeView_GetRoot(tree));
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    constexpr int kLoadPresetButton = 1084;
    SendMessage(before, WM_COMMAND, MAKEWPARAM(kLoadPresetButton, BN_CLICKED),
                LPARAM(GetDlgItem(before, kLoadPresetButton)));
    ASSERT_EQ(target->NumSubOperators(), kSixEntries) << "the preset's graph";
    EXPECT_EQ(ip->GetEditedNode(), ip->GetINodeByName("Target"));
    ASSERT_NE(target->ControlBlock()->GetMap(), nullptr);
    EXPECT_NE(target->ControlBlock()->GetMap()->GetHWnd(), before) << "the rollout was built again";
    ASSERT_EQ(target->GetClassDesc(), GetPFDataOperIconDesc());
    EXPECT_EQ(RolloutDesc(target->GetClassDesc(), kControlBlockID)->dlg_template, 406);
    EXPECT_EQ(RolloutDesc(GetPFDataOperatorDesc(), kControlBlockID)->dlg_template, 400)
        << "the Data Operator's class keeps its template";
    EXPECT_EQ(PanelTitles().size(), 2u);
    EXPECT_NE(target->ParametersBlock()->GetMap(), nullptr);
    // What the panel shows is what an ordinary Data Icon with the same entries shows.
    const Shown loaded = OpenAndMeasure("Target", target);
    EXPECT_EQ(loaded.rowsDrawn, kSixEntries);
    ip->CloseCommandPanel();
    PFDataOperator* ordinary = NewOf(GetPFDataOperIconDesc(), "Ordinary");
    for (int i = 0; i < kSixEntries; ++i) ExposeStrength(ordinary);
    EXPECT_EQ(OpenAndMeasure("Ordinary", ordinary), loaded);
}

// A preset saved from a locked operator arrives locked: Load Preset takes
// the Data View lock and password over with the graph, so that a preset's
// author can keep its graph closed. A user without the password still edits
// the exposed parameters; the graph, exposing, updating, loading another
// preset over it and unlocking stay closed to them.
TEST_F(PresetFaults, ALockedPresetArrivesLockedWithItsPassword) {
    PFDataOperator* source = NewOperator("Source");
    ExposeStrength(source);
    ASSERT_TRUE(source->SetDataViewPassword("Author's secret"));
    {
        HoldSuspendGuard quiet;
        source->ControlBlock()->SetValue(kCtl_DataViewLocked, 0, 1);
    }
    const std::string path = Write(source, State("Closed", 0));
    PFDataOperator* target = NewOperator("Target");
    ASSERT_TRUE(LoadPresetInto(target, LoadDescriptor(path), ""));
    EXPECT_EQ(target->ControlBlock()->GetInt(kCtl_DataViewLocked), 1);
    EXPECT_TRUE(target->CheckDataViewPassword("Author's secret"));
    EXPECT_FALSE(target->CheckDataViewPassword(DefaultDataViewPassword().c_str()));

    EXPECT_EQ(OpenAndMeasure("Target", target).rowsDrawn, 1);
    HWND control = target->ControlBlock()->GetMap()->GetHWnd();
    HWND parameters = target->ParametersBlock()->GetMap()->GetHWnd();
    constexpr int kEditDataFlow = 1281, kUpdate = 1282, kExpose = 1082, kLoadPreset = 1084, kAutoUpdate = 1348;
    for (int id : {kEditDataFlow, kUpdate, kExpose, kLoadPreset, kAutoUpdate})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(control, id))) << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(parameters, ExposureControls::kFloatSlots[0][0])));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(parameters, ExposureControls::kFloatSlots[0][1])));

    // The lock button asks for the password; a wrong one leaves the lock.
    std::vector<std::string> texts;
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        SetDlgItemText(request.dialog, 1000, "a guess");
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        texts.push_back(r.text);
        return IDOK;
    });
    constexpr int kLockButton = 1285;
    SendMessage(control, WM_COMMAND, MAKEWPARAM(kLockButton, BN_CLICKED), LPARAM(GetDlgItem(control, kLockButton)));
    ui::ClearResponders();
    EXPECT_EQ(texts, std::vector<std::string>{"Invalid password."});
    EXPECT_EQ(target->ControlBlock()->GetInt(kCtl_DataViewLocked), 1);
    fs::remove(path);
}

}  // namespace
}  // namespace exposure_test
