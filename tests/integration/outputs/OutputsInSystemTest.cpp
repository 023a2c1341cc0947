// The five outputs in a running particle system: real Data Operators and a
// real Data Test in two events of the host's engine, with the outputs created
// by class id from the loaded sub-operator module. After a few frames the
// particles show every output's work: the speed Output Standard set, the
// custom channel Output New made and filled (and carried to the next event,
// its scope being global), the values Output Custom wrote there, the copies
// Amount Change spawned (with new birth indexes) and deleted, and the
// particles Output Test sent on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/ICVNDataCreator.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/core/CoreTestSupport.h"

namespace {

constexpr ULONG kOutputWord = 0x21083d00;
const Class_ID kOutputStandard(0x43ca0704, kOutputWord);
const Class_ID kOutputCustom(0x43ca0705, kOutputWord);
const Class_ID kOutputNew(0x43ca0706, kOutputWord);
const Class_ID kOutputTest(0x43ca0707, kOutputWord);
const Class_ID kAmountChange(0x43ca070f, kOutputWord);

std::vector<int> BornOf(IObject* container) {
    std::vector<int> born;
    auto* ids = dynamic_cast<IParticleChannelIDR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    int n = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE)->Count();
    for (int i = 0; ids && i < n; ++i) born.push_back(ids->GetValue(i).born);
    return born;
}

// A source item whose per-particle value is computed from the particle's
// birth index.
template <class T>
TestSubOp* Source(CVNRawDataType type, ULONG classWord, ULONG word, std::function<T(int born)> value) {
    auto* source = new TestSubOp(0);
    source->outputType = type;
    source->make = [=](IObject* container) {
        std::vector<T> values;
        for (int born : BornOf(container)) values.push_back(value(born));
        return MakeChannel<T>(classWord, word, values);
    };
    return source;
}
IObject* MakeBoolValues(const std::vector<bool>& values) { return MakeBools(values); }
TestSubOp* BoolSource(std::function<bool(int born)> value) {
    auto* source = new TestSubOp(0);
    source->outputType = CVNRawDataType::Bool;
    source->make = [=](IObject* container) {
        std::vector<bool> values;
        for (int born : BornOf(container)) values.push_back(value(born));
        return MakeBoolValues(values);
    };
    return source;
}

ReferenceTarget* Create(const Class_ID& id) { return static_cast<ReferenceTarget*>(CreateInstance(0x200, id)); }
IPDViewItem* Item(ReferenceTarget* t) { return static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)); }
IParamBlock2* Params(ReferenceTarget* t) { return t->GetParamBlock(0); }

RADudeda::PFDataOperator* MakeOperator(ClassDesc* desc, const std::vector<ReferenceTarget*>& items) {
    auto* op = dynamic_cast<RADudeda::PFDataOperator*>(static_cast<Animatable*>(desc->Create(FALSE)));
    HoldSuspendGuard guard;
    for (ReferenceTarget* item : items) op->ControlBlock()->Append(RADudeda::kCtl_SubOperators, 1, &item);
    return op;
}

TEST(OutputsInSystem, EveryOutputKindShapesTheParticles) {
    std::filesystem::path subops = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins" / "CorvaneSubops.so";
    ASSERT_TRUE(GetDllDir().LoadADll(subops.c_str()));
    ASSERT_NE(GetClassDirectory().FindClass(0x200, kAmountChange), nullptr);
    Interface* ip = GetCOREInterface();

    // Event A, operator X: speed (0, 0, 10); a global custom Real channel
    // holding each particle's birth index; the particles born 0..3 spawn one
    // copy each, once (copies are old in the event, so they do not spawn).
    ReferenceTarget* speed = Create(kOutputStandard);
    Params(speed)->SetValue(0, 0, 2);  // Speed
    Params(speed)->SetValue(3, 0, 0);  // Vector
    Item(speed)->SetInputNode(0, Source<Point3>(CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord,
                                                [](int) { return Point3(0, 0, 10); }));
    ReferenceTarget* store = Create(kOutputNew);
    Params(store)->SetValue(1, 0, 1);  // global scope
    Item(store)->SetInputNode(0, Source<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord,
                                               [](int b) { return float(b); }));
    auto spawned = std::make_shared<std::set<int>>();
    ReferenceTarget* spawn = Create(kAmountChange);
    Params(spawn)->SetValue(28, 0, 0);  // copies are not new in the event
    Item(spawn)->SetInputNode(0, Source<int>(CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord,
                                             [spawned](int b) { return b < 4 && spawned->insert(b).second ? 2 : 1; }));
    INode* operatorX =
        ip->CreateObjectNode(MakeOperator(RADudeda::GetPFDataOperatorDesc(), {speed, store, spawn}), "Operator X");

    // Event A, Data Test T: the odd birth indexes leave for event B.
    ReferenceTarget* decide = Create(kOutputTest);
    Item(decide)->SetInputNode(0, BoolSource([](int b) { return b % 2 == 1; }));
    auto* test = MakeOperator(RADudeda::GetPFDataTestDesc(), {decide});
    INode* testNode = ip->CreateObjectNode(test, "Data Test T");

    // Event B, operator Y: 100 + birth index into the custom channel that
    // came along; particles with birth index 3 modulo 4 are deleted.
    ReferenceTarget* custom = Create(kOutputCustom);
    auto* exposure = static_cast<ICVNDataExposure*>(custom->GetInterface(CVNDATAEXPOSURE_INTERFACE));
    theHold.Begin();
    exposure->SetDataChannelLink(0, store);
    exposure->UpdateDataChannelLink(0, nullptr);
    theHold.Accept("link");
    ASSERT_EQ(Item(custom)->GetInputType(0), CVNRawDataType::Real);
    Item(custom)->SetInputNode(0, Source<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord,
                                                [](int b) { return 100.0f + float(b); }));
    ReferenceTarget* cull = Create(kAmountChange);
    Params(cull)->SetValue(0, 0, 0);  // Delete
    Params(cull)->SetValue(1, 0, 1);  // True To Delete
    Item(cull)->SetInputNode(0, BoolSource([](int b) { return b % 4 == 3; }));
    INode* operatorY =
        ip->CreateObjectNode(MakeOperator(RADudeda::GetPFDataOperatorDesc(), {custom, cull}), "Operator Y");

    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    system->Engine().SetIntegrationStep(40);
    auto* listA = new PFActionListObject;
    auto* listB = new PFActionListObject;
    INode* eventA = ip->CreateObjectNode(listA, "Event A");
    INode* eventB = ip->CreateObjectNode(listB, "Event B");
    listA->AppendAction(operatorX);
    test->SetNextActionList(eventB, testNode);
    listA->AppendAction(testNode);
    listB->AppendAction(operatorY);
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 8;
    birth.emitStart = 0;
    birth.emitStop = 0;
    ParticleEvent* a = system->AddEvent(eventA, birth, "Group A");
    ParticleEvent* b = system->AddEvent(eventB, ParticleBirth(), "Group B");

    systemNode->EvalWorldState(160);

    // Born 0..7 at once; 0..3 spawned copies 8..11. Odd ones left for B,
    // where 3, 7 and 11 were deleted.
    std::vector<int> inA = BornOf(a->GetContainer()), inB = BornOf(b->GetContainer());
    std::multiset<int> bornA(inA.begin(), inA.end()), bornB(inB.begin(), inB.end());
    EXPECT_EQ(bornA, (std::multiset<int>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(bornB, (std::multiset<int>{1, 5, 9}));

    auto* creator = static_cast<ICVNDataCreator*>(store->GetInterface(CVNDATACREATOR_INTERFACE));
    for (ParticleEvent* event : {a, b}) {
        IObject* container = event->GetContainer();
        std::vector<int> born = BornOf(container);
        auto* speeds =
            dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED)));
        auto* values = dynamic_cast<IParticleChannelFloatR*>(container->GetInterface(creator->GetReadInterfaceID()));
        ASSERT_NE(speeds, nullptr);
        ASSERT_NE(values, nullptr) << (event == a ? "A" : "B");
        for (std::size_t i = 0; i < born.size(); ++i) {
            EXPECT_EQ(speeds->GetValue(int(i)), Point3(0, 0, 10)) << born[i];
            float expected = event == a ? float(born[i]) : 100.0f + float(born[i]);
            EXPECT_FLOAT_EQ(values->GetValue(int(i)), expected) << born[i];
        }
    }
    ip->ResetScene();
}

}  // namespace
