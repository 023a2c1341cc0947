// The host's step calls reaching the evaluation through the operator object:
// settings read from its "Control" block (activity interval, animated switch,
// repeats), the render time in the current-frame test, the global data the
// outputs read while they write, and the Data Test step with the real Test
// channel class of the sub-operator module.
#include <filesystem>

#include "../DataOpTestSupport.h"
#include "core/CVNMessages.h"
#include "dataoperator/operator/OperatorStep.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/core/CoreTestSupport.h"

using namespace RADudeda;
using namespace dataop_test;

namespace {

// An output of the normal phase that records what the operator told it.
class CountingOutput : public TestOutputSubOp {
public:
    // The globals are copied during the write, so a test can compare them after the step has
    // returned.
    CountingOutput() : TestOutputSubOp(0) {}
    bool IsHistoryDependent() override { return history; }
    bool WriteData(IObject* container, ICVNGlobalData* globals) override {
        ++writes;
        start = globals->GetTimeStart();
        end = globals->GetTimeEnd();
        actionNode = globals->GetActionNode();
        systemNode = globals->GetSystemNode(container);
        return true;
    }
    // While this is true the output is written at steps away from the current frame too. The
    // render time test turns it off to bring the current-frame check into play.
    bool history = true;
    // A running total that is not reset between steps, so the tests compare sums rather than the
    // count of the last step.
    int writes = 0;
    PreciseTimeValue start, end;
    INode* actionNode = nullptr;
    INode* systemNode = nullptr;
};

// A container of n new particles with the engine's time channels.
ParticleContainer* MakeContainer(int n) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(n);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    // Returns the write interface of the channel. The callers cast it unchecked, so the class word
    // passed in must belong to the interface type they cast to.
    auto ensure = [cc](ULONG channel, ULONG classWord) {
        return cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                   ParticleReadID(channel), ParticleWriteID(channel), true, nullptr, nullptr, nullptr);
    };
    // All particles start as new, with time and birth time both at 0, which matches the start of
    // the steps that begin at 0.
    static_cast<IParticleChannelNewW*>(ensure(PARTICLECHANNEL_NEW, kNewChannelClassWord))->SetAllNew();
    static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord))
        ->SetValue(PreciseTimeValue(0));
    static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord))
        ->SetValue(PreciseTimeValue(0));
    return c;
}

// Ties one operator to a container of four particles for the length of a test. Init runs in the
// constructor body, when both nodes already exist. The destructor body calls Release while the
// nodes and the container are still alive; the operator itself goes later, with the members.
struct Fixture {
    explicit Fixture(HostPtr<PFDataOperator> made) : op(std::move(made)), container(MakeContainer(4)) {
        // Kept as a plain pointer for reading the counts. The object is handed to the operator's
        // graph and the fixture does not delete it.
        output = new CountingOutput;
        AppendSubOperators(op.get(), {output});
        Tab<Object*> actions;
        Tab<INode*> nodes;
        op->Init(container, nullptr, &systemNode, actions, nodes);
    }
    ~Fixture() {
        op->Release(container);
        container->ReleaseIObject();
    }
    // The end is passed by reference and may come back earlier than it went in, so a test that
    // needs a certain end sets it again before stepping.
    bool Step(TimeValue from, PreciseTimeValue& to) {
        return op->Proceed(container, PreciseTimeValue(from), to, nullptr, &systemNode, &actionNode, nullptr);
    }
    HostPtr<PFDataOperator> op;
    ParticleContainer* container;
    CountingOutput* output;
    INode systemNode, actionNode;
};

}  // namespace

TEST(Proceed, RunsTheGraphWithTheOperatorsGlobalData) {
    Fixture f(MakeOperator());
    PreciseTimeValue end(160);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 1);
    EXPECT_EQ(f.output->start, PreciseTimeValue(0));
    EXPECT_EQ(f.output->end, PreciseTimeValue(160));
    EXPECT_EQ(f.output->actionNode, &f.actionNode);
    EXPECT_EQ(f.output->systemNode, &f.systemNode);
    EXPECT_EQ(f.op->GetTimeEnd(), PreciseTimeValue(160));

    // Three repeats write three times in one step, taking the total from 1 to 4. With zero repeats
    // the step still succeeds but writes nothing, so the total stays at 4.
    f.op->ControlBlock()->SetValue(kCtl_Repeats, 0, 3);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 4);
    f.op->ControlBlock()->SetValue(kCtl_Repeats, 0, 0);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 4);
}

TEST(Proceed, ActivityIntervalFromTheControlBlockClipsTheHostsEnd) {
    Fixture f(MakeOperator());
    IParamBlock2* pb = f.op->ControlBlock();
    // The interval is 20 to 40. A step from 0 to 10 ends before it and writes nothing, yet still
    // returns true. A step from 30 to 50 overlaps it, writes once and has its end cut to 40.
    pb->SetValue(kCtl_ActivityType, 0, kActiveInInterval);
    pb->SetValue(kCtl_TimeOn, 0, 20);
    pb->SetValue(kCtl_TimeOff, 0, 40);
    PreciseTimeValue end(10);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 0);
    end = PreciseTimeValue(50);
    ASSERT_TRUE(f.Step(30, end));
    EXPECT_EQ(f.output->writes, 1);
    EXPECT_EQ(end, PreciseTimeValue(40)) << "the host sees the clipped end";
}

TEST(Proceed, CurrentFrameFollowsTheRenderTimeWhileRendering) {
    Fixture f(MakeOperator());
    f.output->history = false;
    // The scene time equals the start of the step but not its end at 160, and nothing is written.
    // Being at the start is therefore not enough to count as the current frame.
    GetCOREInterface()->SetTime(0, FALSE);
    PreciseTimeValue end(160);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 0) << "not the current frame";
    int renderTime = 160;
    // The property is passed by address and set before RenderBegin. With a render time of 160 the
    // same step now ends on the current frame.
    f.op->SetProperty(kRenderTimeProperty, &renderTime);
    f.op->RenderBegin(160, 0);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 1) << "the render time stands for now";
    // Once rendering ends the scene time of 0 counts again, so the next step adds no write and the
    // total stays at 1.
    f.op->RenderEnd(160);
    ASSERT_TRUE(f.Step(0, end));
    EXPECT_EQ(f.output->writes, 1);
}

TEST(Proceed, DataTestWithoutVerdictsPassesNobodyInItsOwnChannel) {
    // The real Test channel class comes with the sub-operator module.
    std::filesystem::path subops = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins" / "CorvaneSubops.so";
    GetDllDir().LoadADll(subops.c_str());
    // Stops the test here if loading the module did not register the channel class the Data Test
    // step needs.
    ASSERT_NE(GetClassDirectory().FindClass(0x200, Class_ID(0x6bdb0405, 0x1eb34100)), nullptr);
    Fixture first(MakeTest());
    HostPtr<PFDataOperator> second = MakeTest();
    // The two ids must differ, or the lookups at the end could not tell one test's channel from
    // the other's.
    ASSERT_NE(first.op->GetPrivateChannelID(), second->GetPrivateChannelID());

    BitArray result;
    Tab<float> times;
    // The times table is sized for the four particles by the caller, while the result array is
    // left empty and comes back from Proceed with four bits.
    times.SetCount(4);
    PreciseTimeValue end(160);
    ASSERT_TRUE(first.op->Proceed(first.container, PreciseTimeValue(0), end, nullptr, &first.systemNode,
                                  &first.actionNode, nullptr, result, times));
    EXPECT_EQ(first.output->writes, 1);
    EXPECT_EQ(result.GetSize(), 4);
    // The output writes no verdicts, and a particle without a verdict does not pass.
    EXPECT_EQ(result.NumberSet(), 0);

    // The channel is the operator's own: found with it as owner, not with another test.
    auto* cc = static_cast<IChannelContainer*>(first.container->GetInterface(CHANNELCONTAINER_INTERFACE));
    // A private channel is looked up by read id and owner together. The second test never stepped
    // this container, so its lookup finds nothing.
    EXPECT_NE(cc->GetPrivateInterface(first.op->GetPrivateChannelReadID(), first.op.get(), &first.actionNode), nullptr);
    EXPECT_EQ(cc->GetPrivateInterface(second->GetPrivateChannelReadID(), second.get(), nullptr), nullptr);
}
