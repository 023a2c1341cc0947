// Presets of graphs with exposed parameters, in a scene of nodes. A whole
// graph through a preset file and back: an operator with exposed
// parameters (values shared with their sub-operators' controllers, a node
// picked in the scene), a group, Data View places (AppData) and links to
// its own Output New, to another operator's and to a scene node is saved
// as an operator preset, found by discovery and created from its class.
// Every "Control" and "Parameters" value comes back but the ones the save
// itself writes and the ids each creation draws anew; the exposure slots
// share the new sub-operators' controllers; the links leaving the operator
// are gone from the created graph but still in the scene's operator, whose
// values and sub-operators, the undo history and the clean scene the save
// left as they were. Two
// operators loaded from one preset, run in one event of a particle system,
// each write and read channels of their own. An operator made by a preset
// class, and a preset operator that shows its Control rollout, open their
// rollouts in the command panel with the exposed entries bound to the new
// graph (dataop-preset-class-rollouts.png), and Load Preset on an operator
// edited in the panel shows the loaded entries there.
#include "tests/dataoperator/exposure/PresetExposureTest.h"

#include <map>
#include <string>
#include <vector>

#include "core/ICVNDataCreator.h"
#include "core/IPDViewGroup.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleSystemObject.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/operator/PFDataExposureDlgProc.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "dataoperator/presets/PresetSave.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {
namespace {


const Class_ID kOutputNew(0x43ca0706, 0x21083d00);
const Class_ID kInputCustom(0x43ca0702, 0x21083d00);
const Class_ID kGroupClass(0x64995986, 0x661d41f2);

IPDViewGroup* GroupOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

// Every value of a block as text, one entry per parameter (list entries
// joined), references named by `name`.
std::map<int, std::string> Values(IParamBlock2* pb, const std::function<std::string(ReferenceTarget*)>& name) {
    std::map<int, std::string> values;
    for (int index = 0; index < pb->NumParams(); ++index) {
        const ParamID id = pb->IndextoID(index);
        const int type = pb->GetParameterType(id);
        const int count = IsTabParamType(type) ? pb->Count(id) : 1;
        std::string text = IsTabParamType(type) ? "[" + std::to_string(count) + "]" : "";
        for (int i = 0; i < count; ++i) {
            if (IsIntParamType(type))
                text += std::to_string(pb->GetInt(id, 0, i));
            else if (IsFloatParamType(type))
                text += std::to_string(pb->GetFloat(id, 0, i));
            else if (IsStringParamType(type))
                text += pb->GetStr(id, 0, i) ? pb->GetStr(id, 0, i) : "(null)";
            else if (IsReferenceParamType(type))
                text += name(pb->GetReferenceTarget(id, 0, i));
            else if (BaseParamType(type) == TYPE_POINT3 || BaseParamType(type) == TYPE_RGBA) {
                const Point3 p = pb->GetPoint3(id, 0, i);
                text += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
            } else
                text += "?";
            text += ";";
        }
        values[id] = text;
    }
    return values;
}

// How many scene nodes a Select Object names.
int Nodes(ReferenceTarget* select) {
    Tab<INode*> nodes;
    Exposure(select)->GetNodeList(nodes, 0);
    return nodes.Count();
}

// Every AppData chunk of an object, as (key, bytes).
std::vector<std::string> AppData(Animatable* a) {
    std::vector<std::string> chunks;
    if (AnimAppData* data = a ? a->GetAppData() : nullptr)
        for (int i = 0; i < data->Count(); ++i) {
            const AppDataChunk& c = data->Chunk(i);
            chunks.push_back(std::to_string(c.classID.PartA()) + "/" + std::to_string(c.subID) + ":" +
                             std::string(static_cast<const char*>(c.data), c.length));
        }
    return chunks;
}

class PresetRoundTrip : public PresetExposureTest {
protected:

    // The name of a reference of `op`'s blocks: its place in the operator's
    // lists, a scene node's name, or "other" for anything else.
    static std::string NameIn(PFDataOperator* op, ReferenceTarget* t) {
        if (!t) return "none";
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == t) return "sub" + std::to_string(i);
        IParamBlock2* pb = op->ControlBlock();
        for (int i = 0; i < pb->Count(kCtl_Groups); ++i)
            if (pb->GetReferenceTarget(kCtl_Groups, 0, i) == t) return "group" + std::to_string(i);
        if (auto* node = dynamic_cast<INode*>(t)) return std::string("node ") + node->GetName();
        return "other";
    }

    // Writes `op` as the preset of `state` into its folder; answers the path.
    static std::string SavePreset(PFDataOperator* op, const PresetDialogState& state) {
        bool failed = false;
        const std::string path = PresetFolderFor(state, failed) + state.name + ".pfp";
        EXPECT_FALSE(failed);
        EXPECT_EQ(WritePreset(op, state, IconsForChoice(state, Class_ID(kTypeOperator, kPresetTypeWord)), path),
                  IO_OK);
        return path;
    }
    // The one preset class discovery finds, made into an operator of node `node`.
    PFDataOperator* MakeFromTheOnlyClass(const char* node) {
        PFPresetRegistry registry;
        DiscoverPresets(registry);
        EXPECT_EQ(registry.Group(0)->Count(), 1);
        if (registry.Group(0)->Count() != 1) return nullptr;
        auto* made = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>((*registry.Group(0))[0]->Create(FALSE)));
        if (made) ip->CreateObjectNode(made, node);
        return made;
    }
    // A Scalar of `op` exposed as "Strength".
    ReferenceTarget* ExposeStrength(PFDataOperator* op) {
        ReferenceTarget* strength = AddScalar(op, kFloat);
        Options o;
        o.label = "Strength";
        EXPECT_TRUE(Expose(op, Tree(op, strength, kScalarValue), o));
        return strength;
    }
    // An operator "Source" with a "Strength" entry, saved as the preset
    // `name` of `kind` (1: a class of its own); answers its Scalar.
    ReferenceTarget* SaveStrengthPreset(const std::string& name, int kind) {
        PFDataOperator* source = NewOperator("Source");
        ReferenceTarget* strength = ExposeStrength(source);
        PresetDialogState state;
        state.name = name;
        state.kind = kind;
        SavePreset(source, state);
        return strength;
    }
    // The operator's exposed-parameters rollout in the panel shows the
    // "Strength" entry; its spinner is set to `value` as a person sets it.
    static void SetShownStrength(PFDataOperator* op, float value) {
        IParamMap2* map = op->ParametersBlock()->GetMap();
        ASSERT_NE(map, nullptr) << "the exposed parameters are shown";
        HWND rollout = map->GetHWnd();
        EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, ExposureControls::kLabels[0])), "Strength");
        HWND spinner = GetDlgItem(rollout, ExposureControls::kFloatSlots[0][1]);
        EXPECT_TRUE(IsWindowVisible(spinner));
        ISpinnerControl* spin = GetISpinner(spinner);
        ASSERT_NE(spin, nullptr);
        spin->SetValue(value, TRUE);
        ReleaseISpinner(spin);
    }

};

TEST_F(PresetRoundTrip, TheWholeGraphComesBackAndTheLinksOutAreLeftInTheScene) {
    PFDataOperator* other = NewOperator("Other");
    ReferenceTarget* otherCreator = Add(other, kOutputNew);
    PFDataOperator* op = NewOperator("Operator");
    INode* target = ip->CreateObjectNode(nullptr, "Target");
    ReferenceTarget* creator = Add(op, kOutputNew);
    ReferenceTarget* reader = Add(op, kInputCustom);
    ReferenceTarget* foreign = Add(op, kInputCustom);
    ReferenceTarget* value = AddScalar(op, kFloat);
    ReferenceTarget* selectMany = AddSelect(op, kNodeList);
    ReferenceTarget* select = AddSelect(op, kNode);
    {
        HoldSuspendGuard quiet;
        Exposure(reader)->UpdateDataChannelLink(0, creator);
        Exposure(foreign)->UpdateDataChannelLink(0, otherCreator);
        Tab<INode*> nodes;
        nodes.Append(1, &target);
        Exposure(select)->SetNodeList(nodes);
        Exposure(selectMany)->SetNodeList(nodes);
        Block(value)->SetValue(4, 0, 2.5f);
        for (int i = 0; i < op->NumSubOperators(); ++i) Item(op->GetSubOperator(i))->SetLocation(10 * i, 40 + i);
        ReferenceTarget* group = static_cast<ReferenceTarget*>(CreateInstance(0x200, kGroupClass));
        op->AddGroup(group);
        GroupOf(group)->AddItem(reader);
        GroupOf(group)->AddItem(value);
        Item(reader)->SetInGroup(true);
        Item(value)->SetInGroup(true);
        GroupOf(group)->SetName("Readers");
        IParamBlock2* pb = op->ControlBlock();
        pb->SetValue(kCtl_Repeats, 0, 3);
        pb->SetValue(kCtl_ActivityType, 0, 1);
        pb->SetValue(kCtl_TimeOn, 0, 480);
    }
    Options o;
    o.label = "Strength";
    ASSERT_TRUE(Expose(op, Tree(op, value, kScalarValue), o));
    ASSERT_TRUE(Expose(op, Tree(op, select, 1)));
    ASSERT_TRUE(Expose(op, Tree(op, selectMany, 1)));
    constexpr int kFloatSlot = 28, kNodeSlot = 117, kNodeListSlot = 123;
    ASSERT_EQ(op->ParametersBlock()->GetController(ParamID(kFloatSlot)), Block(value)->GetController(4));
    ASSERT_EQ(op->ParametersBlock()->GetReferenceTarget(ParamID(kNodeSlot)), target);
    ASSERT_EQ(op->ParametersBlock()->Count(ParamID(kNodeListSlot)), 1);

    auto name = [&](PFDataOperator* owner) { return [owner](ReferenceTarget* t) { return NameIn(owner, t); }; };
    const auto control = Values(op->ControlBlock(), name(op));
    const auto parameters = Values(op->ParametersBlock(), name(op));
    std::vector<std::vector<std::string>> appData;
    for (int i = 0; i < op->NumSubOperators(); ++i) appData.push_back(AppData(op->GetSubOperator(i)));
    ReferenceTarget* group = op->ControlBlock()->GetReferenceTarget(kCtl_Groups);
    const auto groupValues = Values(group->GetParamBlockByID(0), name(op));
    const auto groupAppData = AppData(group);

    // The sub-operators' own values (links and nodes among them), the undo
    // history and the scene's modified state, which the save must not change.
    auto subValues = [&] {
        std::vector<std::map<int, std::string>> all;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            for (int b = 0; b < op->GetSubOperator(i)->NumParamBlocks(); ++b)
                all.push_back(Values(op->GetSubOperator(i)->GetParamBlock(b), name(op)));
        return all;
    };
    const auto subs = subValues();
    theHold.Begin();
    op->ControlBlock()->SetValue(kCtl_Repeats, 0, 4);
    theHold.Accept("Edit");
    ip->SetSceneModified(false);
    const int undo = theHold.NumUndoSteps();
    const auto edited = Values(op->ControlBlock(), name(op));

    // Saved as an operator preset, found by discovery, created from its class.
    PresetDialogState state;
    state.name = "Whole";
    state.kind = 1;
    state.exposeActivity = true;
    SavePreset(op, state);
    EXPECT_FALSE(ip->IsSceneModified()) << "a clean scene stays clean";
    PFDataOperator* made = MakeFromTheOnlyClass("Made");
    ASSERT_NE(made, nullptr);

    // "Control": equal but for what the save writes and the ids drawn anew.
    auto madeControl = Values(made->ControlBlock(), name(made));
    const std::map<int, std::string> written{
        {kCtl_IsPreset, "1;"}, {kCtl_PresetName, "Whole;"}, {kCtl_ExposeActivity, "1;"}, {kCtl_ExposeIcon, "1;"},
        {kCtl_PresetCustomIcons, "1;"}};
    for (const auto& [id, text] : written) {
        EXPECT_EQ(madeControl[id], text) << "Control " << id;
        madeControl.erase(id);
    }
    for (ParamID icons : {kCtl_PresetActiveIcon, kCtl_PresetInactiveIcon, kCtl_PresetDepotIcon}) {
        EXPECT_EQ(made->ControlBlock()->Count(icons), icons == kCtl_PresetDepotIcon ? 256 : 484) << icons;
        madeControl.erase(icons);
    }
    for (ParamID key : {kCtl_PrivateChannelID, kCtl_SelectionKey}) {
        EXPECT_NE(madeControl[key], control.at(key)) << "drawn anew: " << key;
        madeControl.erase(key);
    }
    auto expectedControl = edited;
    for (const auto& [id, text] : written) expectedControl.erase(id);
    for (ParamID id : {kCtl_PresetActiveIcon, kCtl_PresetInactiveIcon, kCtl_PresetDepotIcon, kCtl_PrivateChannelID,
                       kCtl_SelectionKey})
        expectedControl.erase(id);
    EXPECT_EQ(madeControl, expectedControl);
    EXPECT_EQ(made->ControlBlock()->NumParams(), 55);

    // "Parameters": every table and slot, but the picked scene node, which stays in the scene.
    auto madeParameters = Values(made->ParametersBlock(), name(made));
    EXPECT_EQ(madeParameters[kNodeSlot], "none;");
    EXPECT_EQ(madeParameters[kNodeListSlot], "[0]");
    auto expectedParameters = parameters;
    for (int slot : {kNodeSlot, kNodeListSlot}) {
        madeParameters.erase(slot);
        expectedParameters.erase(slot);
    }
    EXPECT_EQ(madeParameters, expectedParameters);
    EXPECT_EQ(made->ParametersBlock()->NumParams(), 129);
    const int valueAt = 3;
    ASSERT_EQ(op->GetSubOperator(valueAt), value);
    EXPECT_EQ(made->ParametersBlock()->GetController(ParamID(kFloatSlot)),
              Block(made->GetSubOperator(valueAt))->GetController(4))
        << "the slot shares the new sub-operator's controller";
    EXPECT_NE(made->ParametersBlock()->GetController(ParamID(kFloatSlot)), Block(value)->GetController(4));
    EXPECT_FLOAT_EQ(made->ParametersBlock()->GetFloat(ParamID(kFloatSlot)), 2.5f);

    // The sub-operators, their Data View places, the group.
    ASSERT_EQ(made->NumSubOperators(), op->NumSubOperators());
    for (int i = 0; i < op->NumSubOperators(); ++i) {
        EXPECT_EQ(made->GetSubOperator(i)->ClassID(), op->GetSubOperator(i)->ClassID()) << i;
        EXPECT_EQ(AppData(made->GetSubOperator(i)), appData[size_t(i)]) << i;
    }
    ReferenceTarget* madeGroup = made->ControlBlock()->GetReferenceTarget(kCtl_Groups);
    ASSERT_NE(madeGroup, nullptr);
    EXPECT_EQ(Values(madeGroup->GetParamBlockByID(0), name(made)), groupValues);
    EXPECT_EQ(AppData(madeGroup), groupAppData);
    EXPECT_STREQ(GroupOf(madeGroup)->GetName().data(), "Readers");

    // The scene's operator, its history and the scene are as before the save.
    EXPECT_EQ(subValues(), subs);
    EXPECT_EQ(Values(op->ControlBlock(), name(op)), edited);
    EXPECT_EQ(theHold.NumUndoSteps(), undo);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    theHold.Undo();
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_Repeats), 3) << "the edit before the save is still the one undone";

    // Links: the graph's own holds; the other operator's and the scene node are gone from the file ...
    EXPECT_EQ(Exposure(made->GetSubOperator(1))->GetDataChannelLinkCreator(0), made->GetSubOperator(0));
    EXPECT_EQ(Exposure(made->GetSubOperator(2))->GetDataChannelLinkCreator(0), nullptr);
    EXPECT_EQ(Nodes(made->GetSubOperator(4)), 0);
    EXPECT_EQ(Nodes(made->GetSubOperator(5)), 0);
    // ... and still in the scene's operator, whose values are as they were.
    EXPECT_EQ(Exposure(foreign)->GetDataChannelLinkCreator(0), otherCreator);
    EXPECT_EQ(Nodes(select), 1);
    EXPECT_EQ(Nodes(selectMany), 1);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(ParamID(kNodeSlot)), target);
    EXPECT_EQ(Values(op->ControlBlock(), name(op)), control);
    EXPECT_EQ(Values(op->ParametersBlock(), name(op)), parameters);
}

// Two loads of one preset in one event: the preset's graph writes its Scalar
// into an Output New's channel and copies what an Input Custom reads from
// that channel into a second Output New's channel. Each operator's Scalar
// differs after the loads; after a few steps of the system each operator's
// two channels hold its own value for every particle. Loads that kept the
// preset's data handles would share both channels, and one operator would
// find the other's value.
TEST_F(PresetRoundTrip, TwoLoadsOfOnePresetEachRunOnChannelsOfTheirOwn) {
    PFDataOperator* source = NewOperator("Source");
    ReferenceTarget* scalar = AddScalar(source, kFloat);
    ReferenceTarget* store = Add(source, kOutputNew);
    ReferenceTarget* reader = Add(source, kInputCustom);
    ReferenceTarget* copy = Add(source, kOutputNew);
    {
        HoldSuspendGuard quiet;
        for (ReferenceTarget* out : {store, copy}) Block(out)->SetValue(0, 0, 3);  // a real per particle
        Item(store)->SetInputNode(0, scalar);
    }
    // Linked as a pick links it: in a hold, where the reader takes over the store's type.
    theHold.Begin();
    Exposure(reader)->SetDataChannelLink(0, store);
    Exposure(reader)->UpdateDataChannelLink(0, nullptr);
    Item(copy)->SetInputNode(0, reader);
    theHold.Accept("Link");
    PresetDialogState state;
    state.name = "Channels";
    state.category = "Tests";
    const std::string path = SavePreset(source, state);

    auto descriptor = [&]() -> PFPresetCustomDesc* {
        PFPresetRegistry& registry = thePresetLoadRegistry();
        registry.Clear();
        registry.RebuildFromFolders(PresetFilters{});
        for (int c = 0; c < registry.NumCategories(); ++c)
            for (int i = 0; i < registry.Group(c)->Count(); ++i)
                if ((*registry.Group(c))[i]->Path() == path) return (*registry.Group(c))[i];
        return nullptr;
    };
    PFDataOperator* ops[2] = {NewOperator("First"), NewOperator("Second")};
    for (int k = 0; k < 2; ++k) {
        PFPresetCustomDesc* desc = descriptor();
        ASSERT_NE(desc, nullptr);
        ASSERT_TRUE(LoadPresetInto(ops[k], desc, "Tests"));
        ASSERT_EQ(ops[k]->NumSubOperators(), 4);
        HoldSuspendGuard quiet;
        Block(ops[k]->GetSubOperator(0))->SetValue(4, 0, float(k + 1));
    }

    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 6;
    birth.emitStart = 0;
    birth.emitStop = 40;
    SceneFixtures::ParticleSystem world("System", {ip->GetINodeByName("First"), ip->GetINodeByName("Second")}, birth);
    world.system->Engine().SetIntegrationStep(40);
    world.node->EvalWorldState(200);

    IObject* container = world.group->GetContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(static_cast<ParticleContainer*>(container)->Count(), 6);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "First" : "Second");
        for (int item : {1, 3}) {
            auto* creator = static_cast<ICVNDataCreator*>(ops[k]->GetSubOperator(item)->GetInterface(CVNDATACREATOR_INTERFACE));
            ASSERT_NE(creator, nullptr);
            auto* channel = static_cast<IParticleChannelFloatR*>(container->GetInterface(creator->GetReadInterfaceID()));
            ASSERT_NE(channel, nullptr) << item;
            for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(channel->GetValue(i), float(k + 1)) << item << " particle " << i;
        }
    }
    ip->ResetScene();
}

// The rollouts an operator made by a preset class opens in the command
// panel: the Control rollout and the exposed parameters with the entry the
// preset was saved with, its spinner bound to the new graph's Scalar.
TEST_F(PresetRoundTrip, AnOperatorOfAPresetClassOpensItsExposedParameters) {
    ReferenceTarget* strength = SaveStrengthPreset("Exposed", 1);
    PFDataOperator* made = MakeFromTheOnlyClass("Made");
    ASSERT_NE(made, nullptr);
    // A preset operator of the plain kind, by its flags, class and a new save.
    EXPECT_TRUE(made->IsPreset());
    EXPECT_FALSE(made->IsIcon());
    EXPECT_EQ(made->ClassID(), Class_ID(0x73626c05, 0x1eb34200));
    PresetDialogState again;
    again.name = "Again";
    const std::string resavedPath = SavePreset(made, again);
    Corvane::CVNPresetDesc resaved;
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&resaved, resavedPath.c_str()), IO_OK);
    EXPECT_EQ(resaved.m_operatorClassID, Class_ID(0x74f93a02, 0x1eb34000));

    const float saved = Block(strength)->GetFloat(4);
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Made"));
    EXPECT_EQ(ip->GetCommandPanel()->Rollup()->GetNumPanels(), 2);
    ASSERT_NE(made->ControlBlock()->GetMap(), nullptr) << "the Control rollout";
    SetShownStrength(made, 4.5f);
    EXPECT_FLOAT_EQ(Block(made->GetSubOperator(0))->GetFloat(4), 4.5f) << "bound to the made graph";
    EXPECT_FLOAT_EQ(Block(strength)->GetFloat(4), saved) << "not to the graph it was saved from";
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("dataop-preset-class-rollouts.png")));
    ip->CloseCommandPanel();
}

// The four preset operator classes give their "Parameters" block the
// exposed-parameters procedure and template, and their "Control" block the
// Data Operator's procedure with the preset templates; a preset operator
// that exposes its activity opens both rollouts, the exposed entry bound.
TEST_F(PresetRoundTrip, PresetOperatorClassesOpenTheExposedParametersRollout) {
    struct Case {
        ClassDesc2* cd;
        int controlTemplate;
    };
    const Case cases[] = {{GetPFPresetOperatorDesc(), 418},
                          {GetPFPresetOperIconDesc(), 419},
                          {GetPFPresetTestDesc(), 418},
                          {GetPFPresetTestIconDesc(), 419}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cd->InternalName());
        ParamBlockDesc2* parameters = c.cd->GetParamBlockDescByID(kParametersBlockID);
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->dlgProc, ExposureRolloutProc());
        EXPECT_EQ(parameters->dlg_template, 410);
        EXPECT_EQ(parameters->ref_no, kParametersRef);
        ParamBlockDesc2* control = c.cd->GetParamBlockDescByID(kControlBlockID);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->dlgProc, &TheDataOperatorDlgProc());
        EXPECT_EQ(control->dlg_template, c.controlTemplate);
    }

    auto* preset = dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(GetPFPresetOperatorDesc()->Create(FALSE)));
    ASSERT_NE(preset, nullptr);
    ip->CreateObjectNode(preset, "Preset");
    ReferenceTarget* strength = ExposeStrength(preset);
    {
        HoldSuspendGuard quiet;
        preset->ControlBlock()->SetValue(kCtl_PresetCustomIcons, 0, 1);
        preset->ControlBlock()->SetValue(kCtl_ExposeActivity, 0, 1);
    }
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Preset"));
    EXPECT_EQ(ip->GetCommandPanel()->Rollup()->GetNumPanels(), 2);
    EXPECT_EQ(preset->ControlBlock()->GetDesc()->dlg_template, 418);
    SetShownStrength(preset, 1.5f);
    EXPECT_FLOAT_EQ(Block(strength)->GetFloat(4), 1.5f);
    ip->CloseCommandPanel();
}

// Load Preset clicked while the operator is edited in the command panel:
// its exposed-parameters rollout then shows the preset's entries, bound to
// the loaded graph.
TEST_F(PresetRoundTrip, ALoadShowsThePresetsExposedParametersInThePanel) {
    SaveStrengthPreset("Strong", 0);
    PFDataOperator* target = NewOperator("Target");
    ip->OpenCommandPanel();
    ip->EditObject(ip->GetINodeByName("Target"));
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        HWND tree = GetDlgItem(request.dialog, 1375);
        TreeView_SelectItem(tree, TreeView_GetRoot(tree));
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    target->LoadPreset();
    ASSERT_EQ(target->NumSubOperators(), 1);
    EXPECT_EQ(ip->GetEditedNode(), ip->GetINodeByName("Target"));
    SetShownStrength(target, 3.5f);
    EXPECT_FLOAT_EQ(Block(target->GetSubOperator(0))->GetFloat(4), 3.5f);
    ip->CloseCommandPanel();
}

}  // namespace
}  // namespace exposure_test
