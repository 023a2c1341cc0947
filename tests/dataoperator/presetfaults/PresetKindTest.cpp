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
// command panel's rollups.
#include "tests/dataoperator/exposure/PresetExposureTest.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/CVNFiles.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/presets/PresetSave.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/SceneFile.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"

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
            v += "n" + std::to_string(pb->Count(ParamID(id)));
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
    // A Data Icon with a "Strength" entry saved as preset `name` of `kind`.
    std::string SaveIconPreset(const std::string& name, int kind, bool exposeActivity, bool exposeIcon) {
        PFDataOperator* source = NewOf(GetPFDataOperIconDesc(), "Icon Source");
        ExposeStrength(source);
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

};

// A Data Icon saved as an operator preset, found by discovery and created
// from its class, is a preset icon operator of its own class, named after
// the preset, offering the Icon sub-operator; with activity and icon
// exposure off, the panel shows its exposed parameters only. The scene is
// kept for `zavahost panel` (presetfaults-icon-preset.zvs).
TEST_F(PresetFaults, AnIconPresetClassMakesAPresetIconOperator) {
    SaveIconPreset("Glow", 1, false, false);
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

    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Glow 001"));
    EXPECT_EQ(PanelTitles(), std::vector<std::string>{"Parameters"}) << "activity and icon are not exposed";
    EXPECT_EQ(made->ControlBlock()->GetMap(), nullptr);
    EXPECT_NE(made->ParametersBlock()->GetMap(), nullptr);
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   std::string(ZAVA_BUILD_DIR) + "/presetfaults-icon-preset.png"));
    ip->CloseCommandPanel();
    // The scene reloads the operator as the preset icon operator it is.
    const std::string scene = std::string(ZAVA_BUILD_DIR) + "/presetfaults-icon-preset.zvs";
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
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
// rollout (406) and the loaded exposed parameters.
TEST_F(PresetFaults, ALoadRebuildsTheRollupAroundIt) {
    SaveIconPreset("Rebuilt", 0, true, true);
    PFDataOperator* target = NewOperator("Target");
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Target"));
    ASSERT_NE(target->ControlBlock()->GetMap(), nullptr);
    HWND before = target->ControlBlock()->GetMap()->GetHWnd();
    EXPECT_EQ(target->ControlBlock()->GetDesc()->dlg_template, 400);
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        HWND tree = GetDlgItem(request.dialog, 1375);
        TreeView_SelectItem(tree, TreeView_GetRoot(tree));
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    constexpr int kLoadPresetButton = 1084;
    SendMessage(before, WM_COMMAND, MAKEWPARAM(kLoadPresetButton, BN_CLICKED),
                LPARAM(GetDlgItem(before, kLoadPresetButton)));
    ASSERT_EQ(target->NumSubOperators(), 1) << "the preset's graph";
    EXPECT_EQ(ip->GetEditedNode(), ip->GetINodeByName("Target"));
    ASSERT_NE(target->ControlBlock()->GetMap(), nullptr);
    EXPECT_NE(target->ControlBlock()->GetMap()->GetHWnd(), before) << "the rollout was built again";
    EXPECT_EQ(target->ControlBlock()->GetDesc()->dlg_template, 406);
    EXPECT_EQ(PanelTitles().size(), 2u);
    EXPECT_NE(target->ParametersBlock()->GetMap(), nullptr);
}

}  // namespace
}  // namespace exposure_test
