// Particles on the main road, with the loaded modules: two particle systems
// that use each other as proxies run 20 frames (the host returns at once
// from an update to the time a system is at, so neither recurses); the
// scene saves and loads with the item's links and handles, and a kept
// handle that matches nothing leaves the link empty and the item invalid.
// The "flock" demo scene runs, saves and renders through the viewport
// drawing (subops-particles-demo.png in the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/DemoGraphBuilder.h"
#include "app/HostCommand.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"
#include "tests/support/TestFolder.h"

namespace {

using demo::GraphBuilder;

const Class_ID kParticlesID(0x43ca0716, 0x21083d00);
const Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr ParamID kType = 0, kUseProxyParticles = 9, kPrevalentHandle = 18, kOuterRadius = 4;
const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

PLUGIN_INTERFACE_CALLS ICVNDataExposure* Exposure(ReferenceTarget* item) {
    return item ? static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}
PLUGIN_INTERFACE_CALLS ICVNDataOperator* GraphOf(const char* name) {
    INode* node = GetCOREInterface()->GetINodeByName(name);
    return node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                : nullptr;
}
std::string TempScene(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".zvs")).string();
}

class NeighboursInSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        RegisterParticleEngineClasses();
        GetDllDir().LoadADll((std::filesystem::path(kPlugins) / "CorvaneSubops.so").c_str());
        GetDllDir().LoadADll((std::filesystem::path(kPlugins) / "CorvaneKestrum.so").c_str());
    }
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kParticlesID), nullptr);
    }
    void TearDown() override {
        DropSystems();
        GetCOREInterface()->ResetScene();
    }
    // The systems go before their operators: a system's engine still holds
    // the actions of its events, and the scene deletes its newest nodes
    // first (the systems here are made before their operators).
    static void DropSystems() {
        for (const char* name : {"A", "B"})
            if (INode* node = GetCOREInterface()->GetINodeByName(name)) GetCOREInterface()->DeleteNode(node);
    }

    // A system whose new particles are placed in a sphere and whose
    // operator "<name> Near" stores, as custom data "Distance", the distance
    // to the closest particle of the other system (listed by node, so that
    // the other system is brought to the step's end first). A second
    // Particles averages that data (a link with its handle), and a third
    // keeps a handle that matches nothing.
    PLUGIN_INTERFACE_CALLS PFSystemObject* System(const std::string& name, INode*& node) {
        Interface* ip = GetCOREInterface();
        auto* pf = new PFSystemObject;
        node = ip->CreateObjectNode(pf, name.c_str());
        pf->SetSystemNode(node);
        std::string error;
        INode* place = nullptr;
        {
            HoldSuspendGuard guard;
            GraphBuilder g(demo::kDataOperatorID, "Data Operator", error);
            ReferenceTarget* isNew = g.Input(demo::kInputNewInEvent, "New");
            ReferenceTarget* where = g.RandomVector("Where", 8, 8, 8, name == "A" ? 11 : 12);
            g.Output(demo::kOutputPosition, where, isNew);
            place = g.Finish((name + " Place").c_str());
        }
        EXPECT_TRUE(error.empty()) << error;
        auto* list = new PFActionListObject;
        INode* event = ip->CreateObjectNode(list, (name + " Event").c_str());
        list->AppendAction(place);
        (void)event;
        return pf;
    }

    // Births of 40 particles in the system's event (its operators in place).
    static ParticleEvent* Start(PFSystemObject* pf, const std::string& name) {
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 40;
        birth.emitStart = 0;
        birth.emitStop = 160;
        return pf->AddEvent(GetCOREInterface()->GetINodeByName((name + " Event").c_str()), birth,
                            (name + " Particles").c_str());
    }

    PLUGIN_INTERFACE_CALLS void Near(const std::string& name, INode* systemEvent, INode* other) {
        std::string error;
        INode* near = nullptr;
        {
            HoldSuspendGuard guard;
            GraphBuilder g(demo::kDataOperatorID, "Data Operator", error);
            ReferenceTarget* select = g.Add(kSelectObjectID, "Select Object", "Other");
            IParamBlock2* pb = select->GetParamBlock(0);
            pb->SetValue(0, 0, 2);  // particle systems
            pb->SetValue(4, 0, 1);  // independent: by node
            ASSERT_TRUE(Exposure(select)->IsAcceptableNode(other));
            pb->SetValue(2, 0, static_cast<ReferenceTarget*>(other));
            ReferenceTarget* closest = g.Add(kParticlesID, "Particles", "Closest");
            g.Set(closest, kUseProxyParticles, 1);
            g.Wire(closest, 0, select);
            ReferenceTarget* store = g.Add(demo::kOutputNewID, "Output New", "Distance");
            g.Set(store, 0, 3);  // Real
            g.Wire(store, 0, closest);
            ReferenceTarget* average = g.Add(kParticlesID, "Particles", "Average");
            g.Set(average, kType, 7);
            ASSERT_TRUE(Link(average, store));
            ReferenceTarget* orphan = g.Add(kParticlesID, "Particles", "Orphan");
            g.Set(orphan, kType, 7);
            g.Set(orphan, kPrevalentHandle, 424242);
            near = g.Finish((name + " Near").c_str());
        }
        ASSERT_TRUE(error.empty()) << error;
        static_cast<PFActionListObject*>(systemEvent->GetObjectRef())->AppendAction(near);
    }

    // Links as the item's pick does: handle, then reference, in one step.
    PLUGIN_INTERFACE_CALLS static bool Link(ReferenceTarget* item, ReferenceTarget* creator) {
        ICVNDataExposure* link = Exposure(item);
        ICVNDataExposure* made = Exposure(creator);
        if (!link || !made || made->GetDataHandle() == 0) return false;
        item->GetParamBlock(0)->SetValue(kPrevalentHandle, 0, made->GetDataHandle());
        link->SetDataChannelLink(2, creator);
        return link->GetDataChannelLinkCreator(2) == creator;
    }
};

}  // namespace

TEST_F(NeighboursInSystem, TwoSystemsUsingEachOtherAsProxies) {
    INode *a = nullptr, *b = nullptr;
    PFSystemObject* systemA = System("A", a);
    PFSystemObject* systemB = System("B", b);
    Near("A", GetCOREInterface()->GetINodeByName("A Event"), b);
    Near("B", GetCOREInterface()->GetINodeByName("B Event"), a);
    ParticleEvent* groupA = Start(systemA, "A");
    ParticleEvent* groupB = Start(systemB, "B");
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    for (int f = 0; f <= 20; ++f) {
        a->EvalWorldState(f * tpf);
        b->EvalWorldState(f * tpf);
    }
    for (ParticleEvent* group : {groupA, groupB}) {
        IObject* container = group->GetContainer();
        ASSERT_EQ(group->GetContainer()->Count(), 40);
        // The distances to the other system's closest particle: inside the sphere of 10.
        ICVNDataOperator* op = GraphOf(group == groupA ? "A Near" : "B Near");
        ASSERT_NE(op, nullptr);
        auto* creator = static_cast<ICVNDataCreator*>(op->GetSubOperator(2)->GetInterface(CVNDATACREATOR_INTERFACE));
        ASSERT_NE(creator, nullptr);
        auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
        IObject* stored = channels->GetPrivateInterface(creator->GetReadInterfaceID(), nullptr, nullptr);
        ASSERT_NE(stored, nullptr);
        auto* distances = dynamic_cast<IParticleChannelFloatR*>(stored->GetInterface(creator->GetReadInterfaceID()));
        ASSERT_NE(distances, nullptr);
        int found = 0;
        for (int i = 0; i < 40; ++i) {
            const float d = distances->IsGlobal() ? distances->GetValue() : distances->GetValue(i);
            EXPECT_GE(d, 0.0f);
            EXPECT_LE(d, 10.0f);
            found += d < 10.0f ? 1 : 0;
        }
        EXPECT_GT(found, 30);
    }

    // Save and load: the link and its handle come back; the orphan stays
    // unlinked and invalid, and the loaded scene runs.
    const std::string path = TempScene("neighbours_");
    ASSERT_EQ(SaveSceneFile(path), IO_OK);
    DropSystems();
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    std::filesystem::remove(path);
    ICVNDataOperator* op = GraphOf("A Near");
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->NumSubOperators(), 5);
    ReferenceTarget* store = op->GetSubOperator(2);
    ReferenceTarget* average = op->GetSubOperator(3);
    ReferenceTarget* orphan = op->GetSubOperator(4);
    EXPECT_EQ(Exposure(average)->GetDataChannelLinkCreator(2), store);
    EXPECT_EQ(Exposure(average)->GetLinkedDataHandle(2), Exposure(store)->GetDataHandle());
    EXPECT_EQ(Exposure(average)->GetLinkedDataHandle(0), 0);
    EXPECT_EQ(Exposure(orphan)->GetDataChannelLinkCreator(2), nullptr);
    EXPECT_EQ(Exposure(orphan)->GetLinkedDataHandle(2), 424242);
    EXPECT_TRUE(static_cast<CVNSimpleSubOperator*>(average)->IsValid());
    EXPECT_FALSE(static_cast<CVNSimpleSubOperator*>(orphan)->IsValid());
    INode* loadedA = GetCOREInterface()->GetINodeByName("A");
    INode* loadedB = GetCOREInterface()->GetINodeByName("B");
    ASSERT_TRUE(loadedA && loadedB);
    for (int f = 0; f <= 3; ++f) {
        loadedA->EvalWorldState(f * tpf);
        loadedB->EvalWorldState(f * tpf);
    }
    EXPECT_EQ(Exposure(orphan)->GetDataChannelLinkCreator(2), nullptr);
}

TEST_F(NeighboursInSystem, FlockDemoRunsAndRenders) {
    const std::string path = TempScene("flock_");
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommandLine({"demo", "--scene", "flock", "--frames", "40", "--particles-per-frame", "400", "--save",
                                  path, "--plugins", kPlugins},
                                 out, err),
              0)
        << err.str();
    // Every particle is born, and the crowded ones have left for Event 2.
    const std::string text = out.str();
    EXPECT_NE(text.find("particles 400 ("), std::string::npos) << text;
    EXPECT_EQ(text.find("event 2: 0)"), std::string::npos) << text;
    const std::string picture = TestFolder::InProcess("subops-particles-demo.png");
    std::ostringstream renderOut, renderErr;
    EXPECT_EQ(RunHostCommandLine({"render", path, "--frame", "40", "--out", picture, "--plugins", kPlugins}, renderOut,
                                 renderErr),
              0)
        << renderErr.str();
    std::filesystem::remove(path);
    EXPECT_TRUE(std::filesystem::exists(picture));
}
