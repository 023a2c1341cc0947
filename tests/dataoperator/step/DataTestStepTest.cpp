// The Data Test step: verdicts written into the test's private Test channel
// become pass bits and test times; the channel is reset every step; passing
// particles are advanced to their exit time; two tests keep two channels.
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/particles/ParticleIntegrator.h"

using namespace steptest;

namespace {

struct Verdict {
    bool passes;
    double exit;
};

// An Output Test stand-in: finds the running test's channel as the real one
// does (by the globals' write id, the test's owner and action node) and
// writes the given verdicts.
RecordingOutput* VerdictOutput(Owned& owned, StepContext& context, std::vector<Verdict> verdicts) {
    auto* out = owned(new RecordingOutput("test", nullptr));
    out->onWrite = [&context, verdicts](IObject* container, ICVNGlobalData* globals) {
        auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
        Interface_ID id = globals->GetPrivateChannelWriteID();
        IObject* channel = cc->GetPrivateInterface(id, context.GetPrivateChannelOwner(), globals->GetActionNode());
        auto* write = channel ? static_cast<IParticleChannelTestW*>(channel->GetInterface(id)) : nullptr;
        ASSERT_NE(write, nullptr);
        for (size_t i = 0; i < verdicts.size(); ++i) {
            write->GetBoolChannel()->SetValue(int(i), verdicts[i].passes);
            write->GetTimeChannel()->SetValue(int(i), PreciseTimeValue(verdicts[i].exit));
        }
    };
    return out;
}

class DataTestStep : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestChannelClass(); }
};

TEST_F(DataTestStep, VerdictsBecomePassBitsAndTestTimes) {
    // Step [100, 110]; particle times as given; Time_Off 108 in the last case.
    struct Case {
        const char* what;
        Verdict verdict;
        double particleTime;
        bool passes;
        float testTime;
        double timeAfter;  // the particle's time after the step
    } cases[] = {
        {"exit at the step's end passes", {true, 110}, 100, true, 10.0f, 110},
        {"one tick later does not", {true, 111}, 100, false, -7.0f, 100},
        {"no verdict", {false, 105}, 100, false, -7.0f, 100},
        {"exit before the start: time 0, not moved", {true, 90}, 95, true, 0.0f, 95},
        {"exit before the start but after its own time: moved", {true, 90}, 80, true, 0.0f, 100},
        {"a fraction of a tick", {true, 102.5}, 100, true, 2.5f, 102.5},
        {"exit already reached: not moved", {true, 102.5}, 104, true, 2.5f, 104},
    };
    for (const Case& c : cases) {
        Owned owned;
        StepContext context;
        context.subs = {VerdictOutput(owned, context, {c.verdict})};
        ContainerRef container(MakeStepContainer(1, {false}, {PreciseTimeValue(c.particleTime)}));
        BitArray result(1);
        Tab<float> times;
        times.SetCount(1);
        times[0] = -7.0f;  // a value the step leaves alone unless the particle passes
        ParticleIntegrator integrator;
        PreciseTimeValue end(110);
        ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(100), end, &integrator, result, times)) << c.what;
        EXPECT_EQ(result[0], c.passes) << c.what;
        EXPECT_EQ(times[0], c.testTime) << c.what;
        EXPECT_EQ(Read<IParticleChannelPTVR>(container, PARTICLECHANNEL_TIME)->GetValue(0), c.timeAfter) << c.what;
    }
}

TEST_F(DataTestStep, ActivityClipsTheEndThatVerdictsAreHeldTo) {
    Owned owned;
    StepContext context;
    context.activityType = kActiveInInterval;
    context.timeOn = 0;
    context.timeOff = 105;
    context.subs = {VerdictOutput(owned, context, {{true, 104}, {true, 106}})};
    ContainerRef container(MakeStepContainer(2, {false, false}, {}, PreciseTimeValue(100)));
    BitArray result(2);
    Tab<float> times;
    times.SetCount(2);
    PreciseTimeValue end(110);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(100), end, nullptr, result, times));
    EXPECT_EQ(end, 105.0);
    EXPECT_TRUE(result[0]);
    EXPECT_FALSE(result[1]);
}

TEST_F(DataTestStep, VerdictsDoNotCarryOverAndAnEmptyGraphPassesNothing) {
    Owned owned;
    StepContext context;
    context.subs = {VerdictOutput(owned, context, {{true, 100}, {true, 100}, {true, 100}})};
    ContainerRef container(MakeStepContainer(3, {false, false, false}, {}, PreciseTimeValue(100)));
    BitArray result(3);
    Tab<float> times;
    times.SetCount(3);
    PreciseTimeValue end(110);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(100), end, nullptr, result, times));
    EXPECT_EQ(result.NumberSet(), 3);

    // Without the output nothing writes a verdict: the channel was reset.
    context.subs.clear();
    for (int i = 0; i < 3; ++i) times[i] = -7.0f;
    ASSERT_TRUE(
        context.ProceedTest(container, PreciseTimeValue(110), end = PreciseTimeValue(120), nullptr, result, times));
    EXPECT_EQ(result.NumberSet(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(times[i], -7.0f);
}

TEST_F(DataTestStep, WithoutTestTimesTheStepOnlyEvaluates) {
    Owned owned;
    Log log;
    StepContext context;
    auto* out = owned(new RecordingOutput("other", &log));
    context.subs = {out};
    ContainerRef container(MakeStepContainer(2));
    BitArray result(5);
    result.Set(4);
    Tab<float> times;
    PreciseTimeValue end(10);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(0), end, nullptr, result, times));
    EXPECT_EQ(log, (Log{"release:other", "get:other", "write:other"}));
    EXPECT_EQ(result.GetSize(), 5);
    EXPECT_TRUE(result[4]);
    EXPECT_EQ(times.Count(), 0);
}

TEST_F(DataTestStep, TwoTestsKeepSeparateChannels) {
    Owned owned;
    StepContext first, second;
    second.globals.privateKey = 0x4321;
    first.subs = {VerdictOutput(owned, first, {{true, 100}, {false, 100}})};
    second.subs = {VerdictOutput(owned, second, {{false, 100}, {true, 100}})};
    ContainerRef container(MakeStepContainer(2, {false, false}, {}, PreciseTimeValue(100)));
    BitArray a(2), b(2);
    Tab<float> timesA, timesB;
    timesA.SetCount(2);
    timesB.SetCount(2);
    PreciseTimeValue endA(110), endB(110);
    ASSERT_TRUE(first.ProceedTest(container, PreciseTimeValue(100), endA, nullptr, a, timesA));
    ASSERT_TRUE(second.ProceedTest(container, PreciseTimeValue(100), endB, nullptr, b, timesB));
    EXPECT_TRUE(a[0] && !a[1]);
    EXPECT_TRUE(!b[0] && b[1]);
    // Run the first again: its verdicts were not overwritten by the second's.
    ASSERT_TRUE(first.ProceedTest(container, PreciseTimeValue(100), endA, nullptr, a, timesA));
    EXPECT_TRUE(a[0] && !a[1]);
}

TEST_F(DataTestStep, ChannelsUnderTheTestsIdsAreNeverWrittenThrough) {
    Owned owned;
    StepContext context;
    Interface_ID readID = context.globals.GetPrivateChannelReadID();
    Interface_ID writeID = context.globals.GetPrivateChannelWriteID();
    ContainerRef container(MakeStepContainer(2, {false, false}, {}, PreciseTimeValue(100)));
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));

    // A public custom data channel that happens to use the same ids: the test
    // still gets its own private channel and the custom data is untouched.
    auto* custom = static_cast<IParticleChannelFloatW*>(
        cc->EnsureInterface(writeID, ParticleChannelClassID(kFloatChannelClassWord), true, readID, writeID, true,
                            nullptr, nullptr, nullptr));
    ASSERT_NE(custom, nullptr);
    custom->SetValue(3.0f);
    context.subs = {VerdictOutput(owned, context, {{true, 105}, {false, 105}})};
    BitArray result(2);
    Tab<float> times;
    times.SetCount(2);
    PreciseTimeValue end(110);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(100), end, nullptr, result, times));
    EXPECT_TRUE(result[0] && !result[1]);
    auto* customR = static_cast<IParticleChannelFloatR*>(container->GetInterface(readID));
    ASSERT_NE(customR, nullptr);
    EXPECT_EQ(customR->GetValue(1), 3.0f);

    // A private channel of another class under the ids, owned by the same
    // test: the step fails instead of reinterpreting it.
    StepContext clash;
    ContainerRef other(MakeStepContainer(2));
    auto* otherCC = static_cast<IChannelContainer*>(other->GetInterface(CHANNELCONTAINER_INTERFACE));
    ASSERT_NE(otherCC->EnsureInterface(writeID, ParticleChannelClassID(kFloatChannelClassWord), true, readID, writeID,
                                       false, nullptr, clash.owner, nullptr),
              nullptr);
    Tab<float> clashTimes;
    clashTimes.SetCount(2);
    PreciseTimeValue clashEnd(10);
    EXPECT_FALSE(clash.ProceedTest(other, PreciseTimeValue(0), clashEnd, nullptr, result, clashTimes));
}

TEST_F(DataTestStep, FailuresOfTheStep) {
    StepContext context;
    // No channel container at all.
    struct Bare : IObject {
    } bare;
    BitArray result(1);
    Tab<float> times;
    times.SetCount(1);
    PreciseTimeValue end(10);
    EXPECT_FALSE(context.ProceedTest(&bare, PreciseTimeValue(0), end, nullptr, result, times));
    // No particle-time channel to read the verdicts against.
    ParticleContainer* noTimes = CreateParticleContainer();
    ContainerRef container(noTimes);
    noTimes->SetCount(1);
    EXPECT_FALSE(context.ProceedTest(container, PreciseTimeValue(0), end, nullptr, result, times));
    // An operator without its block fails after resetting the channel.
    context.hasBlock = false;
    ContainerRef sound(MakeStepContainer(1));
    EXPECT_FALSE(context.ProceedTest(sound, PreciseTimeValue(0), end, nullptr, result, times));
}

}  // namespace
