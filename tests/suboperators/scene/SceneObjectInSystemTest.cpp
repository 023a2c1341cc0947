// Select Object and Object on the main road: a Data Operator of the loaded
// modules runs Select Object -> Object (pivot) -> Output Standard (position)
// in a particle system of the host, so the particles sit on an animated
// node's pivot; the scene keeps the node reference and the stored system
// handles through save and load, and a handle whose node is not in the
// loaded scene is skipped and named "<deleted>".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "../../support/SceneFixtures.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"

using namespace SceneFixtures;

namespace {

// The sub-operators and the Data Operator come out of loaded modules, so this test knows them only
// by class ID, by interface and by numeric parameter ID, and includes none of their headers.
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
const Class_ID kObjectID(0x43ca070d, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
constexpr ParamID kSubOperators = 9;  // the data operator's graph

// A failed creation passes through both casts as null, which is why the callers assert the items
// before they use them.
ReferenceTarget* Create(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}
IParamBlock2* Params(ReferenceTarget* item) { return item->GetParamBlock(0); }
ICVNDataExposure* Exposure(ReferenceTarget* item) {
    return static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE));
}
// The socket belongs to the consuming item: Wire(object, 0, select) makes Select Object the first
// input of Object.
void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
    static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(socket, source);
}

// Appends the items to the graph in the order given, and that order is the index by which they are
// read back: for {select, object, output}, GetSubOperator(0) is Select Object and
// GetSubOperator(1) is Object. The links between the items are not made here; Wire sets them
// separately.
INode* DataOperatorNode(const char* name, std::initializer_list<ReferenceTarget*> graph) {
    auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
    auto* globals = static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE));
    IParamBlock2* control = globals->GetControlBlock();
    for (ReferenceTarget* item : graph) control->Append(kSubOperators, 1, &item);
    return GetCOREInterface()->CreateObjectNode(op, name);
}

class SceneObjectInSystem : public ::testing::Test {
protected:
    // The host's own classes are registered by call, while the operators arrive with the two
    // plugin modules from the build directory. SetUp then looks both scene classes up, so a class
    // that did not arrive stops each test there and not at a null item later.
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
        GetDllDir().LoadADll((plugins / "CorvaneKestrum.so").c_str());
    }
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kSelectObjectID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kObjectID), nullptr);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // Select Object (the keyed node) -> Object (pivot) -> Output Standard
    // (position, after the integration) in a Data Operator of one event.
    void Build() {
        keyed = std::make_unique<KeyedNode>("Keyed");
        select = Create(kSelectObjectID);
        object = Create(kObjectID);
        output = Create(kOutputStandardID);
        ASSERT_TRUE(select && object && output);
        {
            HoldSuspendGuard guard;
            // Judged first, as a pick is: the judgement prepares the validator.
            ASSERT_TRUE(Exposure(select)->IsAcceptableNode(keyed->node));
            Params(select)->SetValue(2, 0, static_cast<ReferenceTarget*>(keyed->node));
            Params(object)->SetValue(0, 0, 3);  // Object Pivot
            Params(output)->SetValue(0, 0, 1);  // Position
            Params(output)->SetValue(12, 0, 2);
            // Each consumer takes its predecessor at input 0. The first of these links is the one
            // read back after loading.
            Wire(object, 0, select);
            Wire(output, 0, object);
        }
        // The fixture object is local, so the system and its node are copied out of it; the handle
        // test still uses the node after Build has returned.
        operatorNode = DataOperatorNode("Follow", {select, object, output});
        ParticleSystem made("System", {operatorNode});
        system = made.system;
        systemNode = made.node;
    }

    // Held by pointer because the fixture's members are constructed before SetUp resets the scene,
    // and the node has to be created after that reset.
    std::unique_ptr<KeyedNode> keyed;
    // These point into the scene as first built. The save and load test does not use them after
    // its reset but finds everything again by name.
    ReferenceTarget *select = nullptr, *object = nullptr, *output = nullptr;
    INode* operatorNode = nullptr;
    PFSystemObject* system = nullptr;
    INode* systemNode = nullptr;
};

}  // namespace

TEST_F(SceneObjectInSystem, ParticlesSitOnAnAnimatedPivotEveryFrame) {
    // A system of its own with births, holding the graph.
    keyed = std::make_unique<KeyedNode>("Keyed");
    select = Create(kSelectObjectID);
    object = Create(kObjectID);
    output = Create(kOutputStandardID);
    ASSERT_TRUE(select && object && output);
    {
        HoldSuspendGuard guard;
        ASSERT_TRUE(Exposure(select)->IsAcceptableNode(keyed->node));
        Params(select)->SetValue(2, 0, static_cast<ReferenceTarget*>(keyed->node));
        Params(object)->SetValue(0, 0, 3);
        Params(output)->SetValue(0, 0, 1);
        Params(output)->SetValue(12, 0, 2);
        Wire(object, 0, select);
        Wire(output, 0, object);
    }
    Interface* ip = GetCOREInterface();
    auto* pf = new PFSystemObject;
    INode* node = ip->CreateObjectNode(pf, "System");
    pf->SetSystemNode(node);
    // The sampled times 160, 240 and 320 are all multiples of 40, so each reading falls on the end
    // of an integration step and not between two.
    pf->Engine().SetIntegrationStep(40);
    auto* list = new PFActionListObject;
    INode* event = ip->CreateObjectNode(list, "Event");
    list->AppendAction(DataOperatorNode("Follow", {select, object, output}));
    ParticleBirth birth;
    birth.enabled = true;
    // All six particles are born by tick 50, well before the first sample at 160, so the count is
    // already final at each sample.
    birth.amount = 6;
    birth.emitStart = 0;
    birth.emitStop = 50;
    ParticleEvent* group = pf->AddEvent(event, birth, "Group");

    // The samples cover the held start, the middle of the move and its end: the node's x is 1, 17
    // and 33 there.
    for (TimeValue t : {TimeValue(160), TimeValue(240), TimeValue(320)}) {
        node->EvalWorldState(t);
        // Fetched anew after each evaluation. The checked cast turns a channel of another type
        // into null, which the assertion below reports.
        auto* positions =
            dynamic_cast<IParticleChannelPoint3R*>(group->GetContainer()->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        ASSERT_NE(positions, nullptr);
        // Fatal on a mismatch, since the loop below reads entries 0 to 5 without asking again.
        ASSERT_EQ(group->GetContainer()->Count(), 6) << t;
        // Compared without a tolerance: the pivot has to reach the position channel unchanged, for
        // each particle whatever its birth time.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(positions->GetValue(i), KeyedNode::PositionAt(t)) << t << " " << i;
    }
}

TEST_F(SceneObjectInSystem, SceneKeepsTheNodeAndTheSystemHandles) {
    Build();
    // A second Select Object names systems by handle: the system and a node
    // the saved scene will not hold.
    ReferenceTarget* systems = Create(kSelectObjectID);
    // Has to be a number that no node of the saved scene carries, or the entry would resolve after
    // loading.
    const int missing = 987654;
    {
        HoldSuspendGuard guard;
        IParamBlock2* pb = Params(systems);
        pb->SetValue(0, 0, 2);  // Zava Systems, by handle
        pb->SetValue(1, 0, 1);  // multiple
        // Handles and names are parallel lists: row 0 is the real system, row 1 the one that will
        // not be found.
        const int handles[] = {int(systemNode->GetHandle()), missing};
        const char* names[] = {"System", "Gone"};
        pb->Append(6, 2, handles);
        pb->Append(8, 2, names);
    }
    // The item is saved because a node of the scene holds its operator; it is wired to nothing.
    DataOperatorNode("Names", {systems});

    // The process ID in the name keeps test runs going on at the same time from writing each
    // other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("scene_objects_" + std::to_string(getpid()) + ".zvs")).string();
    ASSERT_EQ(SaveSceneFile(path), IO_OK);
    // Emptied between saving and loading, so that whatever the lookups below find can only come
    // from the file.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    // Removed before the remaining assertions, so a failing one does not leave the file behind.
    std::filesystem::remove(path);

    // A name that is not in the scene gives null, which the assertion after the two calls reports.
    auto graphOf = [](const char* name) -> ICVNDataOperator* {
        INode* node = GetCOREInterface()->GetINodeByName(name);
        return node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                    : nullptr;
    };
    ICVNDataOperator* follow = graphOf("Follow");
    ICVNDataOperator* names = graphOf("Names");
    ASSERT_TRUE(follow && names);
    ASSERT_EQ(follow->NumSubOperators(), 3);
    ReferenceTarget* loadedSelect = follow->GetSubOperator(0);
    ASSERT_EQ(loadedSelect->ClassID(), kSelectObjectID);
    INode* loadedKeyed = GetCOREInterface()->GetINodeByName("Keyed");
    ASSERT_NE(loadedKeyed, nullptr);
    Tab<INode*> nodes;
    ASSERT_TRUE(Exposure(loadedSelect)->GetNodeList(nodes, 0));
    ASSERT_EQ(nodes.Count(), 1);
    // Compares pointers, not names: the reference has to lead to the node of the loaded scene
    // itself.
    EXPECT_EQ(nodes[0], loadedKeyed);
    EXPECT_EQ(static_cast<IPDViewItem*>(follow->GetSubOperator(1)->GetInterface(PDVIEWITEM_INTERFACE))->GetInputNode(0),
              loadedSelect);

    ReferenceTarget* loadedSystems = names->GetSubOperator(0);
    // The list still holds the keyed node from the check above. A count of 1 therefore shows both
    // that the old content is replaced and that the unknown second handle adds no entry.
    ASSERT_TRUE(Exposure(loadedSystems)->GetNodeList(nodes, 0));
    ASSERT_EQ(nodes.Count(), 1);
    EXPECT_EQ(nodes[0], GetCOREInterface()->GetINodeByName("System"));
    EXPECT_EQ(Params(loadedSystems)->GetInt(6, 0, 1), missing);  // the stored handle stays
    // Opening the rollout refreshes the names.
    loadedSystems->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    loadedSystems->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    // Row 0 resolves through its handle and keeps its name; row 1 was saved as "Gone" and changes
    // because its handle finds no node.
    EXPECT_STREQ(Params(loadedSystems)->GetStr(8, 0, 0), "System");
    EXPECT_STREQ(Params(loadedSystems)->GetStr(8, 0, 1), "<deleted>");
}
