// Values on the main road: Data Operators of the loaded modules run in a
// particle system of the host, one writing a Vector given as a speed per
// second into the particles' speeds, another writing the vector noise of
// each particle's position (a Random fed by Input Standard) as its speed.
// The objects come from the loaded modules and are set up only through their
// blocks and interfaces.
#include <gtest/gtest.h>

#include <filesystem>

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
#include "suboperators/values/SubOperators_RandomGenerators.h"

namespace {

const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kVectorID(0x43ca070c, 0x21083d00);
const Class_ID kRandomID(0x43ca070b, 0x21083d00);
constexpr ParamID kSubOperators = 9;  // the data operator's graph

ReferenceTarget* Create(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}
IParamBlock2* Params(ReferenceTarget* item) { return item->GetParamBlock(0); }
void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
    static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(socket, source);
}

INode* DataOperatorNode(const char* name, std::initializer_list<ReferenceTarget*> graph) {
    auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorID)));
    auto* globals = static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE));
    IParamBlock2* control = globals->GetControlBlock();
    for (ReferenceTarget* item : graph) control->Append(kSubOperators, 1, &item);
    return GetCOREInterface()->CreateObjectNode(op, name);
}

// An Output Standard writing Speed after the integration.
ReferenceTarget* SpeedOutput() {
    ReferenceTarget* output = Create(kOutputStandardID);
    Params(output)->SetValue(0, 0, 2);   // Speed
    Params(output)->SetValue(3, 0, 0);   // set the speed
    Params(output)->SetValue(12, 0, 2);  // post phase
    return output;
}

class ValuesInSystem : public ::testing::Test {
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
        ASSERT_NE(GetClassDirectory().FindClass(0x50, kDataOperatorID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kVectorID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kRandomID), nullptr);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // One event holding the operator; 6 particles born over the first 50
    // ticks at the moved system node.
    ParticleEvent* Build(INode* operatorNode) {
        Interface* ip = GetCOREInterface();
        auto* system = new PFSystemObject;
        systemNode = ip->CreateObjectNode(system, "System");
        system->SetSystemNode(systemNode);
        system->Engine().SetIntegrationStep(40);
        Matrix3 at;
        at.SetTrans(Point3(3.3f, 4.6f, 5.2f));  // off the noise lattice
        systemNode->SetNodeTM(0, at);
        auto* list = new PFActionListObject;
        INode* eventNode = ip->CreateObjectNode(list, "Event");
        list->AppendAction(operatorNode);
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 6;
        birth.emitStart = 0;
        birth.emitStop = 50;
        return system->AddEvent(eventNode, birth, "Group");
    }
    INode* systemNode = nullptr;
};

template <class R>
R* Read(ParticleEvent* event, ULONG channel) {
    return dynamic_cast<R*>(event->GetContainer()->GetInterface(ParticleReadID(channel)));
}

}  // namespace

TEST_F(ValuesInSystem, AVectorSpeedPerSecondBecomesUnitsPerTick) {
    ReferenceTarget* vector = Create(kVectorID);
    ASSERT_NE(vector, nullptr);
    ReferenceTarget* output = nullptr;
    {
        HoldSuspendGuard guard;
        Params(vector)->SetValue(6, 0, 4800.0f);  // Coord_X
        Params(vector)->SetValue(7, 0, -2400.0f);
        Params(vector)->SetValue(24, 0, 1);  // a speed, per second by default
        output = SpeedOutput();
        Wire(output, 0, vector);
    }
    ParticleEvent* event = Build(DataOperatorNode("Vector Speed", {vector, output}));
    systemNode->EvalWorldState(160);
    auto* speed = Read<IParticleChannelPoint3R>(event, PARTICLECHANNEL_SPEED);
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(event->GetContainer()->Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(speed->GetValue(i), Point3(1.0f, -0.5f, 0.0f)) << i;
}

TEST_F(ValuesInSystem, TheNoiseOfEachPositionBecomesItsSpeed) {
    ReferenceTarget* position = Create(kInputStandardID);  // reads Position by default
    ReferenceTarget* noise = Create(kRandomID);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(noise, nullptr);
    ReferenceTarget* output = nullptr;
    {
        HoldSuspendGuard guard;
        Params(noise)->SetValue(0, 0, 2);      // vector output
        Params(noise)->SetValue(3, 0, 4);      // Noise V
        Params(noise)->SetValue(14, 0, 4321);  // seed
        Wire(noise, 0, position);
        output = SpeedOutput();
        Wire(output, 0, noise);
    }
    ParticleEvent* event = Build(DataOperatorNode("Noise Speed", {position, noise, output}));
    systemNode->EvalWorldState(160);
    auto* positions = Read<IParticleChannelPoint3R>(event, PARTICLECHANNEL_POSITION);
    auto* speed = Read<IParticleChannelPoint3R>(event, PARTICLECHANNEL_SPEED);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(event->GetContainer()->Count(), 6);
    SubOperators::PFNoise3DVecGenerator expected(4321);
    for (int i = 0; i < 6; ++i) {
        Point3 want = expected.Noise(positions->GetValue(i));
        EXPECT_EQ(speed->GetValue(i), want) << i;
        EXPECT_GT(want.Length(), 0.0f) << i;  // off the lattice: a real noise value
    }
}
