// The Icon sub-operator on the main road: operators with an icon from the
// loaded data-operator module run in a particle system of the host, with the
// Icon and the outputs created by class id from the loaded sub-operator
// module. A Data Icon whose node moves puts its particles on its pivot; a
// Test Icon with a Box icon sends on the particles that enter the box.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/ICVNGlobalData.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "tests/core/CoreTestSupport.h"

namespace {

const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kDataIconID(0x73626c02, 0x1eb34200);
const Class_ID kTestIconID(0x73626c04, 0x1eb34200);
const Class_ID kIconID(0x43ca0711, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kOutputTestID(0x43ca0707, 0x21083d00);
constexpr ParamID kSubOperators = 9;

ReferenceTarget* Create(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}
IParamBlock2* Params(ReferenceTarget* item) { return item->GetParamBlock(0); }
void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
    static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(socket, source);
}

Object* Operator(Class_ID id, std::initializer_list<ReferenceTarget*> graph) {
    auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, id)));
    IParamBlock2* control = static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE))->GetControlBlock();
    HoldSuspendGuard guard;
    for (ReferenceTarget* item : graph) control->Append(kSubOperators, 1, &item);
    return op;
}
IParamBlock2* ControlOf(Object* op) {
    return static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE))->GetControlBlock();
}

std::vector<int> BornOf(IObject* container) {
    std::vector<int> born;
    auto* ids = dynamic_cast<IParticleChannelIDR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    int n = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE)->Count();
    for (int i = 0; ids && i < n; ++i) born.push_back(ids->GetValue(i).born);
    return born;
}

class IconInSystem : public ::testing::Test {
protected:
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
        ASSERT_NE(GetClassDirectory().FindClass(0x50, kTestIconID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kIconID), nullptr);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    PFSystemObject* System(INode*& node) {
        auto* system = new PFSystemObject;
        node = GetCOREInterface()->CreateObjectNode(system, "System");
        system->SetSystemNode(node);
        system->Engine().SetIntegrationStep(40);
        return system;
    }
};

using IconSubopInSystem = IconInSystem;
using IconShapesInSystem = IconInSystem;

TEST_F(IconSubopInSystem, ParticlesFollowTheDataIconsPivot) {
    Interface* ip = GetCOREInterface();
    ReferenceTarget* icon = Create(kIconID);
    ReferenceTarget* output = Create(kOutputStandardID);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(output, nullptr);
    {
        HoldSuspendGuard guard;
        Params(icon)->SetValue(3, 0, 1);    // Subframe_Placement: the pivot at the step's end tick
        Params(output)->SetValue(0, 0, 1);  // Position
        Wire(output, 0, icon);
    }
    INode* operatorNode = ip->CreateObjectNode(Operator(kDataIconID, {icon, output}), "Data Icon");
    {
        // The node moves along x by one unit per tick.
        HoldSuspendGuard guard;
        AnimateOn();
        operatorNode->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
        operatorNode->SetNodeTM(4800, TransMatrix(Point3(4800, 0, 0)));
        AnimateOff();
    }
    INode* systemNode = nullptr;
    PFSystemObject* system = System(systemNode);
    auto* list = new PFActionListObject;
    INode* eventNode = ip->CreateObjectNode(list, "Event");
    list->AppendAction(operatorNode);
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 5;
    birth.emitStart = 0;
    birth.emitStop = 0;
    ParticleEvent* event = system->AddEvent(eventNode, birth, "Group");

    systemNode->EvalWorldState(480);
    IObject* container = event->GetContainer();
    auto* positions =
        dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    ASSERT_NE(positions, nullptr);
    ASSERT_EQ(BornOf(container).size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(positions->GetValue(i), Point3(480, 0, 0)) << i;
}

TEST_F(IconShapesInSystem, ATestIconSendsOnTheParticlesThatEnterItsBox) {
    Interface* ip = GetCOREInterface();
    // Event A, operator X: particle b moves by (0.05 b, 0, +-0.1) per tick,
    // upwards for even b, from the system's pivot at the box's bottom face.
    auto* speeds = new TestSubOp(0);
    speeds->outputType = CVNRawDataType::Vector;
    speeds->make = [](IObject* container) {
        std::vector<Point3> values;
        for (int b : BornOf(container)) values.push_back(Point3(0.05f * float(b), 0, b % 2 == 0 ? 0.1f : -0.1f));
        return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, values);
    };
    ReferenceTarget* speed = Create(kOutputStandardID);
    ReferenceTarget* inside = Create(kIconID);
    ReferenceTarget* decide = Create(kOutputTestID);
    {
        HoldSuspendGuard guard;
        Params(speed)->SetValue(0, 0, 2);  // Speed
        Params(speed)->SetValue(3, 0, 0);  // set as a vector
        Wire(speed, 0, speeds);
        Params(inside)->SetValue(0, 0, 3);  // Inside Icon
        Wire(decide, 0, inside);
    }
    INode* operatorX = ip->CreateObjectNode(Operator(kDataOperatorID, {speed}), "Operator X");
    // The Test Icon: a Box 10 x 10 x 20 standing on its pivot at the origin.
    Object* test = Operator(kTestIconID, {inside, decide});
    {
        HoldSuspendGuard guard;
        IParamBlock2* control = ControlOf(test);
        control->SetValue(3, 0, 1);  // Box
        control->SetValue(4, 0, 10.0f);
        control->SetValue(5, 0, 10.0f);
        control->SetValue(6, 0, 20.0f);
    }
    INode* testNode = ip->CreateObjectNode(test, "Test Icon");

    INode* systemNode = nullptr;
    PFSystemObject* system = System(systemNode);
    auto* listA = new PFActionListObject;
    auto* listB = new PFActionListObject;
    INode* eventA = ip->CreateObjectNode(listA, "Event A");
    INode* eventB = ip->CreateObjectNode(listB, "Event B");
    listA->AppendAction(operatorX);
    auto* simpleTest = dynamic_cast<PFSimpleTest*>(test);
    ASSERT_NE(simpleTest, nullptr);
    simpleTest->SetNextActionList(eventB, testNode);
    listA->AppendAction(testNode);
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 8;
    birth.emitStart = 0;
    birth.emitStop = 0;
    ParticleEvent* a = system->AddEvent(eventA, birth, "Group A");
    ParticleEvent* b = system->AddEvent(eventB, ParticleBirth(), "Group B");

    systemNode->EvalWorldState(160);
    // Odd particles fall away from the box; even ones rise into its height,
    // but only b = 0 and b = 2 are still within |x| < 5 once they are above
    // its bottom (b = 2 is at x = 4 after 40 ticks, b = 4 already at x = 8).
    std::vector<int> inA = BornOf(a->GetContainer()), inB = BornOf(b->GetContainer());
    EXPECT_EQ(std::multiset<int>(inB.begin(), inB.end()), (std::multiset<int>{0, 2}));
    EXPECT_EQ(std::multiset<int>(inA.begin(), inA.end()), (std::multiset<int>{1, 3, 4, 5, 6, 7}));
}

}  // namespace
