// Input Proxy on the main road: two particle systems of the host, the second
// one's Data Operator (objects of the loaded modules) running Select Object
// (naming the first system) -> Input Proxy (Position, own index) -> Output
// Standard (Position), so that its particles sit on the first system's
// particles; the scene saves, loads and runs the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"

namespace {

// The modules' classes are reached by class ID alone, so the test includes no header of theirs and
// finds them only once the modules are loaded.
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kInputProxyID(0x43ca0703, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr ParamID kSubOperators = 9;  // the data operator's graph

// Both casts are unchecked, so the ID must belong to a class derived from ReferenceTarget. A null
// passes through as null, which the caller asserts on.
ReferenceTarget* Create(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}
IParamBlock2* Params(ReferenceTarget* item) { return item->GetParamBlock(0); }

// A system of 6 particles born over the first 50 ticks at its node's place,
// whose one event holds the given action (or nothing).
struct System {
    PFSystemObject* object = nullptr;
    INode* node = nullptr;
    ParticleEvent* event = nullptr;
};
System MakeSystem(const char* name, const Point3& at, INode* action) {
    Interface* ip = GetCOREInterface();
    System s;
    s.object = new PFSystemObject;
    s.node = ip->CreateObjectNode(s.object, name);
    s.object->SetSystemNode(s.node);
    // The test evaluates at 80, 160 and 240, all multiples of this step, so each sample falls on
    // the end of a step.
    s.object->Engine().SetIntegrationStep(40);
    Matrix3 tm;
    tm.SetTrans(at);
    s.node->SetNodeTM(0, tm);
    auto* list = new PFActionListObject;
    INode* listNode = ip->CreateObjectNode(list, (std::string(name) + " Event").c_str());
    // With no action the list stays empty, and nothing moves the particles from where they were
    // born.
    if (action) list->AppendAction(action);
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 6;
    birth.emitStart = 0;
    // Emission ends before the first sample at 80, so all six particles exist at each check.
    birth.emitStop = 50;
    s.event = s.object->AddEvent(listNode, birth, (std::string(name) + " Group").c_str());
    return s;
}

// Gives the positions in container order. A container without a readable position channel gives an
// empty list, which the size assertions on the leader then catch.
std::vector<Point3> Positions(ParticleEvent* event) {
    auto* read = dynamic_cast<IParticleChannelPoint3R*>(
        event->GetContainer()->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    std::vector<Point3> at;
    if (!read) return at;
    for (int i = 0; i < event->GetContainer()->Count(); ++i) at.push_back(read->GetValue(i));
    return at;
}

class InputProxyInSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
        GetDllDir().LoadADll((plugins / "CorvaneKestrum.so").c_str());
    }
    // The scene is shared by the whole process; emptying it before and after keeps the lookups by
    // name to this test's own nodes.
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

}  // namespace

TEST_F(InputProxyInSystem, FollowersSitOnTheLeadersParticles) {
    // Stops here if the module did not bring its class, before anything is created from it.
    ASSERT_NE(GetClassDirectory().FindClass(0x200, kInputProxyID), nullptr);
    System leader = MakeSystem("Leader", Point3(3, 4, 5), nullptr);

    ReferenceTarget* select = Create(kSelectObjectID);
    ReferenceTarget* proxy = Create(kInputProxyID);
    ReferenceTarget* output = Create(kOutputStandardID);
    ASSERT_TRUE(select && proxy && output);
    {
        HoldSuspendGuard guard;
        // "Zava Systems" picked as independent systems: the picked Object.
        Params(select)->SetValue(0, 0, 2);
        Params(select)->SetValue(4, 0, 1);
        Tab<INode*> picked;
        picked.Append(1, &leader.node);
        static_cast<ICVNDataExposure*>(select->GetInterface(CVNDATAEXPOSURE_INTERFACE))->SetNodeList(picked);
        // Input Proxy reads Position as a vector by own index by default.
        static_cast<IPDViewItem*>(proxy->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(0, select);
        Params(output)->SetValue(0, 0, 1);   // Position
        Params(output)->SetValue(12, 0, 2);  // after the integration
        static_cast<IPDViewItem*>(output->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(0, proxy);
    }
    // The node list went in through the exposure interface; this checks that it arrived in the
    // parameter that holds the picked node.
    ASSERT_EQ(Params(select)->GetINode(2), leader.node);
    // Create() is not used here because the operator is registered under superclass 0x50, not
    // 0x200.
    auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
    IParamBlock2* control = static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE))->GetControlBlock();
    // The graph lives in the operator's control block. Items are wired to each other already, but
    // they belong to the operator only once they are appended here.
    for (ReferenceTarget* item : {select, proxy, output}) control->Append(kSubOperators, 1, &item);
    // Born at (-7, 0, 0), away from the leader's (3, 4, 5), so matching positions can come only
    // from the graph.
    System follower = MakeSystem("Follower", Point3(-7, 0, 0), GetCOREInterface()->CreateObjectNode(op, "Follow"));

    for (TimeValue t : {80, 160}) {
        // Only the follower is evaluated; the leader is never asked directly.
        follower.node->EvalWorldState(t);
        const std::vector<Point3> leaders = Positions(leader.event);
        ASSERT_EQ(leaders.size(), 6u) << t;  // brought to the step end by the follower
        // Compares count, order and exact values, so follower particle i must sit on leader
        // particle i.
        EXPECT_EQ(Positions(follower.event), leaders) << t;
        EXPECT_EQ(leaders[0], Point3(3, 4, 5)) << t;
    }

    const std::string path =
        (std::filesystem::temp_directory_path() / ("input_proxy_" + std::to_string(getpid()) + ".zvs")).string();
    ASSERT_EQ(SaveSceneFile(path), IO_OK);
    // Empties the scene so that the nodes found below come from the file. The pointers held in
    // leader and follower must not be used after this.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    std::filesystem::remove(path);

    INode* leaderNode = GetCOREInterface()->GetINodeByName("Leader");
    INode* followerNode = GetCOREInterface()->GetINodeByName("Follower");
    ASSERT_TRUE(leaderNode && followerNode);
    auto* leaderSystem = dynamic_cast<PFSystemObject*>(leaderNode->GetObjectRef());
    auto* followerSystem = dynamic_cast<PFSystemObject*>(followerNode->GetObjectRef());
    ASSERT_TRUE(leaderSystem && followerSystem);
    ASSERT_EQ(leaderSystem->Engine().NumEvents(), 1);
    ASSERT_EQ(followerSystem->Engine().NumEvents(), 1);
    // Again only the follower is evaluated, so the leader has its six particles only if the link
    // to its node came back with the file.
    followerNode->EvalWorldState(240);
    const std::vector<Point3> leaders = Positions(leaderSystem->Engine().GetEvent(0));
    ASSERT_EQ(leaders.size(), 6u);
    EXPECT_EQ(Positions(followerSystem->Engine().GetEvent(0)), leaders);
}
