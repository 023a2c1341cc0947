// Output Test: the pass flag and exit time it writes into the running Data
// Test's private Test channel, for each sense, filter and T2 setting, and
// nothing in a container that holds no channel of the running operator.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include "host/particles/PFDisplayOperators.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/outputs/PFSubopOutputTest.h"

namespace os = SubOperators;
using os::PFSubopOutputTest;

namespace {

constexpr int kCount = 3;
constexpr int kPrivateID = 0x5600000 + 0x123;

// A Data Test's node and its private Test channel in the container, reset as
// the Data Test resets it (flags false, times the step start).
struct TestStep {
    Owned owned;
    SystemContainer container{kCount};
    TestGlobals globals;
    INode* actionNode = nullptr;
    Object* operatorObject = new PFOperatorRender;
    PFSubopOutputTest* output = owned(new PFSubopOutputTest);

    TestStep() {
        actionNode = GetCOREInterface()->CreateObjectNode(operatorObject, "Data Test");
        globals.actionNode = actionNode;
        globals.privateID = kPrivateID;
    }
    IParticleChannelTestR* MakeChannel() {
        auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
        BaseInterface* part = channels->EnsureInterface(
            globals.GetPrivateChannelWriteID(), kTestChannelClassID, true, globals.GetPrivateChannelReadID(),
            globals.GetPrivateChannelWriteID(), false, actionNode, operatorObject, nullptr);
        auto* write = dynamic_cast<IParticleChannelTestW*>(part);
        if (!write) return nullptr;
        write->GetBoolChannel()->SetValue(false);
        write->GetTimeChannel()->SetValue(globals.start);
        IObject* channel = channels->GetPrivateInterface(globals.GetPrivateChannelReadID(), operatorObject, actionNode);
        return dynamic_cast<IParticleChannelTestR*>(channel->GetInterface(globals.GetPrivateChannelReadID()));
    }
    bool Run() {
        output->ReleaseData(container);
        output->GetData(container, &globals);
        return output->WriteData(container, &globals);
    }
};

struct Case {
    const char* name;
    bool globalCondition;
    int sense;   // 0 true to satisfy, 1 false to satisfy
    int filter;  // 0 none, 2 per particle {true, false, true}
    int t2;      // 0 off, 1 on and wired per particle, 2 wired but off
    std::vector<bool> pass;
    std::vector<int> exitTicks;
    bool flagGlobal;
};

TEST(OutputTestWrite, FlagsAndExitTimesBySenseFilterAndT2) {
    const int s = 160;  // the step start
    const Case cases[] = {
        {"global true", true, 0, 0, 0, {true, true, true}, {s, s, s}, true},
        {"global true inverted", true, 1, 0, 0, {false, false, false}, {s, s, s}, true},
        {"per particle", false, 0, 0, 0, {true, false, true}, {s, s, s}, false},
        {"per particle inverted", false, 1, 0, 0, {false, true, false}, {s, s, s}, false},
        // Particles outside the filter keep what the Data Test reset.
        {"filtered", false, 1, 2, 0, {false, false, false}, {s, s, s}, false},
        {"T2", false, 0, 0, 1, {true, false, true}, {170, 180, 190}, false},
        {"filtered T2", false, 0, 2, 1, {true, false, true}, {170, s, 190}, false},
        {"T2 wired but off", false, 0, 0, 2, {true, false, true}, {s, s, s}, false},
    };
    for (const Case& c : cases) {
        TestStep step;
        IParticleChannelTestR* channel = step.MakeChannel();
        ASSERT_NE(channel, nullptr);
        step.output->m_pblock->SetValue(os::kOTParamType, 0, c.sense);
        step.output->m_pblock->SetValue(os::kOTParamUseT2, 0, c.t2 == 1 ? 1 : 0);
        step.output->SetInputNode(
            0, MakeSource(step.owned, CVNRawDataType::Bool, [&] {
                return c.globalCondition ? MakeGlobalBool(true, kCount) : MakeBools({true, false, true});
            }));
        if (c.filter == 2)
            step.output->SetFilterNode(MakeSource(step.owned, CVNRawDataType::Bool, [] {
                return MakeBools({true, false, true});
            }));
        if (c.t2 != 0) {
            if (c.t2 == 2) step.output->m_pblock->SetValue(os::kOTParamUseT2, 0, 1);
            step.output->SetInputNode(1, MakeSource(step.owned, CVNRawDataType::Time, [] {
                                          return MakeValues<PreciseTimeValue>(
                                              kPTVChannelClassWord, kPTVChannelWord,
                                              {PreciseTimeValue(170), PreciseTimeValue(180), PreciseTimeValue(190)},
                                              false);
                                      }));
            if (c.t2 == 2) step.output->m_pblock->SetValue(os::kOTParamUseT2, 0, 0);
        }
        ASSERT_TRUE(step.Run()) << c.name;
        EXPECT_EQ(channel->GetBoolChannel()->IsGlobal(), c.flagGlobal) << c.name;
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(channel->GetBoolChannel()->GetValue(i), c.pass[std::size_t(i)]) << c.name << " " << i;
            EXPECT_EQ(channel->GetTimeChannel()->GetValue(i).Tick(), c.exitTicks[std::size_t(i)]) << c.name << " " << i;
        }
    }
}

TEST(OutputTestWrite, AlwaysNormalPhaseAndNothingWithoutTheTestChannel) {
    TestStep step;
    step.output->m_pblock->SetValue(os::kOTParamProceedType, 0, 0);
    EXPECT_EQ(step.output->GetProceedType(), 1);
    EXPECT_TRUE(step.output->IsHistoryDependent());
    step.output->SetInputNode(
        0, MakeSource(step.owned, CVNRawDataType::Bool, [] { return MakeGlobalBool(true, kCount); }));
    // An operator that is no test has no private channel: nothing, and true.
    EXPECT_TRUE(step.Run());
    EXPECT_EQ(ChannelPart<IChannelContainer>(step.container, CHANNELCONTAINER_INTERFACE)->NumChannels(), 2);
    // Without the private channel id nothing can be found: false.
    step.globals.privateID = 0;
    EXPECT_FALSE(step.Run());
    // T2 switched on with nothing on input 2: the item is invalid.
    step.output->m_pblock->SetValue(os::kOTParamUseT2, 0, 1);
    EXPECT_EQ(step.output->NumInputs(), 2);
    EXPECT_EQ(step.output->GetInputType(1), CVNRawDataType::Time);
    step.output->VerifyValidity();
    EXPECT_FALSE(step.output->IsValid());
}

}  // namespace
