// The inputs on the main road: Data Operators of the loaded modules run in a
// particle system of the host, one reading positions with Input Standard and
// writing them as speeds, another carrying a value from one event to the next
// with an Output New and an Input Custom. The objects come from the loaded
// modules, so the test sets them up only through their blocks and interfaces.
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
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"

namespace {

const Class_ID kSystemDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kInputStandardID(0x43ca0701, 0x21083d00);
const Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
const Class_ID kSystemOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
constexpr ParamID kSystemGraphParam = 9;  // the data operator's graph

class NoDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e570301, 0x5e570301); }
    const TCHAR* Category() override { return ""; }
} noDesc;

// Sends every particle on to the next event.
class SendAll : public PFSimpleTest {
public:
    ClassDesc* GetClassDesc() const override { return &noDesc; }
    bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*,
                 BitArray& result, Tab<float>&) override {
        result.SetAll();
        return true;
    }
};

ReferenceTarget* CreateSubop(Class_ID id) {
    return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, id)));
}
IParamBlock2* Params(ReferenceTarget* item) { return item->GetParamBlock(0); }
void Wire(ReferenceTarget* item, int socket, ReferenceTarget* source) {
    static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE))->SetInputNode(socket, source);
}

// A Data Operator of the loaded module holding the given graph, on its own node.
INode* DataOperatorNode(const char* name, std::initializer_list<ReferenceTarget*> graph) {
    auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kSystemDataOperatorID)));
    auto* globals = static_cast<ICVNGlobalData*>(op->GetInterface(CVNGLOBALDATA_INTERFACE));
    IParamBlock2* control = globals->GetControlBlock();
    for (ReferenceTarget* item : graph) control->Append(kSystemGraphParam, 1, &item);
    return GetCOREInterface()->CreateObjectNode(op, name);
}

template <class R>
R* Read(ParticleEvent* event, ULONG channel) {
    return dynamic_cast<R*>(event->GetContainer()->GetInterface(ParticleReadID(channel)));
}

class InputsInSystem : public ::testing::Test {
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
        ASSERT_NE(GetClassDirectory().FindClass(0x50, kSystemDataOperatorID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kInputStandardID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kSystemOutputStandardID), nullptr);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // A system whose first event holds `first` (born at the moved system
    // node, 6 particles over the first 50 ticks); with `second`, the first
    // event sends everything on to a second event holding it.
    void Build(INode* first, INode* second = nullptr) {
        Interface* ip = GetCOREInterface();
        system = new PFSystemObject;
        systemNode = ip->CreateObjectNode(system, "System");
        system->SetSystemNode(systemNode);
        system->Engine().SetIntegrationStep(40);
        Matrix3 at;
        at.SetTrans(Point3(3, 4, 5));
        systemNode->SetNodeTM(0, at);
        auto* listA = new PFActionListObject;
        eventANode = ip->CreateObjectNode(listA, "Event A");
        listA->AppendAction(first);
        INode* eventBNode = nullptr;
        if (second) {
            auto* listB = new PFActionListObject;
            eventBNode = ip->CreateObjectNode(listB, "Event B");
            listB->AppendAction(second);
            auto* send = new SendAll;
            INode* sendNode = ip->CreateObjectNode(send, "Send All");
            send->SetNextActionList(eventBNode, sendNode);
            listA->AppendAction(sendNode);
        }
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 6;
        birth.emitStart = 0;
        birth.emitStop = 50;
        a = system->AddEvent(eventANode, birth, "Group A");
        if (second) b = system->AddEvent(eventBNode, ParticleBirth(), "Group B");
    }

    PFSystemObject* system = nullptr;
    INode* systemNode = nullptr;
    INode* eventANode = nullptr;
    ParticleEvent* a = nullptr;
    ParticleEvent* b = nullptr;
};

}  // namespace

TEST_F(InputsInSystem, PositionsBecomeSpeedsAfterAStep) {
    ReferenceTarget* input = CreateSubop(kInputStandardID);
    ReferenceTarget* output = CreateSubop(kSystemOutputStandardID);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    {
        HoldSuspendGuard guard;
        // Input Standard reads Position as a vector by default; Output
        // Standard writes Speed (data type 2) after the integration (post
        // phase), so the speeds are the positions at the step's end.
        Params(output)->SetValue(0, 0, 2);
        Params(output)->SetValue(3, 0, 0);
        Params(output)->SetValue(12, 0, 2);
        Wire(output, 0, input);
    }
    Build(DataOperatorNode("Positions To Speeds", {input, output}));
    systemNode->EvalWorldState(160);

    auto* position = Read<IParticleChannelPoint3R>(a, PARTICLECHANNEL_POSITION);
    auto* speed = Read<IParticleChannelPoint3R>(a, PARTICLECHANNEL_SPEED);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(a->GetContainer()->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(speed->GetValue(i), position->GetValue(i)) << i;
        EXPECT_NE(position->GetValue(i), Point3(0, 0, 0)) << i;
    }
}

TEST_F(InputsInSystem, OutputNewCarriesAValueToTheNextEvent) {
    // Event A: the birth index into a global Int channel of an Output New.
    ReferenceTarget* birthIndex = CreateSubop(kInputStandardID);
    ReferenceTarget* carrier = CreateSubop(kOutputNewID);
    ASSERT_NE(carrier, nullptr);
    // Event B: that channel, read by Input Custom, written as material index.
    ReferenceTarget* reader = CreateSubop(kInputCustomID);
    ReferenceTarget* writer = CreateSubop(kSystemOutputStandardID);
    ASSERT_NE(reader, nullptr);
    {
        HoldSuspendGuard guard;
        Params(birthIndex)->SetValue(0, 0, 0);  // ID, birth index
        Params(carrier)->SetValue(0, 0, 2);     // Int
        Params(carrier)->SetValue(1, 0, 1);     // global scope: travels with the particles
        Wire(carrier, 0, birthIndex);
        Params(writer)->SetValue(0, 0, 8);  // material index
        Wire(writer, 0, reader);
    }
    auto* exposure = static_cast<ICVNDataExposure*>(carrier->GetInterface(CVNDATAEXPOSURE_INTERFACE));
    ASSERT_NE(exposure->GetDataHandle(), 0);
    // Linking as the pick does: handle, then reference, in one hold (which
    // copies the Output New's type).
    theHold.Begin();
    Params(reader)->SetValue(2, 0, exposure->GetDataHandle());
    Params(reader)->SetValue(1, 0, carrier);
    theHold.Accept("link");
    EXPECT_EQ(static_cast<IPDViewItem*>(reader->GetInterface(PDVIEWITEM_INTERFACE))->GetOutputType(),
              CVNRawDataType::Int);

    Build(DataOperatorNode("Carry", {birthIndex, carrier}), DataOperatorNode("Read", {reader, writer}));
    systemNode->EvalWorldState(160);

    ASSERT_EQ(b->GetContainer()->Count(), 6);
    auto* ids = Read<IParticleChannelIDR>(b, PARTICLECHANNEL_ID);
    auto* material = Read<IParticleChannelIntR>(b, PARTICLECHANNEL_MTLINDEX);
    ASSERT_NE(ids, nullptr);
    ASSERT_NE(material, nullptr);
    int nonZero = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(material->GetValue(i), ids->GetParticleBorn(i)) << i;
        nonZero += ids->GetParticleBorn(i) != 0;
    }
    EXPECT_EQ(nonZero, 5);
}

TEST_F(InputsInSystem, SceneFileKeepsTheInputsAndTheLink) {
    ReferenceTarget* birthIndex = CreateSubop(kInputStandardID);
    ReferenceTarget* carrier = CreateSubop(kOutputNewID);
    ReferenceTarget* reader = CreateSubop(kInputCustomID);
    {
        HoldSuspendGuard guard;
        Params(birthIndex)->SetValue(0, 0, 0);
        Params(birthIndex)->SetValue(1, 0, 3);  // event index
        Params(carrier)->SetValue(0, 0, 2);
        Wire(carrier, 0, birthIndex);
    }
    const int handle =
        static_cast<ICVNDataExposure*>(carrier->GetInterface(CVNDATAEXPOSURE_INTERFACE))->GetDataHandle();
    theHold.Begin();
    Params(reader)->SetValue(2, 0, handle);
    Params(reader)->SetValue(1, 0, carrier);
    theHold.Accept("link");
    DataOperatorNode("Carry", {birthIndex, carrier});
    DataOperatorNode("Read", {reader});

    const std::string path =
        (std::filesystem::temp_directory_path() / ("inputs_scene_" + std::to_string(getpid()) + ".zvs")).string();
    ASSERT_EQ(SaveSceneFile(path), IO_OK);
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    std::filesystem::remove(path);

    auto graphOf = [](const char* name) {
        INode* node = GetCOREInterface()->GetINodeByName(name);
        EXPECT_NE(node, nullptr) << name;
        auto* op = node ? static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE))
                        : nullptr;
        EXPECT_NE(op, nullptr) << name;
        return op;
    };
    ICVNDataOperator* carry = graphOf("Carry");
    ICVNDataOperator* read = graphOf("Read");
    ASSERT_TRUE(carry && read);
    ASSERT_EQ(carry->NumSubOperators(), 2);
    ASSERT_EQ(read->NumSubOperators(), 1);
    ReferenceTarget* loadedInput = carry->GetSubOperator(0);
    ReferenceTarget* loadedCarrier = carry->GetSubOperator(1);
    ReferenceTarget* loadedReader = read->GetSubOperator(0);
    EXPECT_EQ(loadedInput->ClassID(), kInputStandardID);
    EXPECT_EQ(Params(loadedInput)->GetInt(1), 3);
    EXPECT_EQ(loadedReader->ClassID(), kInputCustomID);
    EXPECT_EQ(Params(loadedReader)->GetReferenceTarget(1), loadedCarrier);
    EXPECT_EQ(Params(loadedReader)->GetInt(2), handle);
    auto* readerExposure = static_cast<ICVNDataExposure*>(loadedReader->GetInterface(CVNDATAEXPOSURE_INTERFACE));
    int current = 0;
    EXPECT_TRUE(readerExposure->IsDataChannelLinkValid(0, current));
    EXPECT_EQ(static_cast<IPDViewItem*>(loadedReader->GetInterface(PDVIEWITEM_INTERFACE))->GetOutputType(),
              CVNRawDataType::Int);
}
