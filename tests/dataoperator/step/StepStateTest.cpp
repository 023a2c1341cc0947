// The per-operator memory of the step: what is recorded per container (and
// forgotten on release, since container addresses are reused), and the
// profile of calculation times per frame and phase.
#include "tests/dataoperator/step/StepTestSupport.h"

using namespace steptest;

namespace {

TEST(StepState, ContainersAreForgottenOnReleaseAndLookUpsAddNothing) {
    OperatorStepState state;
    auto* container = reinterpret_cast<IObject*>(0x1000);
    auto* system = reinterpret_cast<Object*>(0x2000);
    auto* node = reinterpret_cast<INode*>(0x3000);

    EXPECT_EQ(state.FindSystem(container), nullptr);
    EXPECT_EQ(state.FindSystemNode(container), nullptr);
    EXPECT_EQ(state.PhaseOf(container), kPhaseNormal);
    EXPECT_FALSE(state.HasRecordedPhase(container));

    state.groupEntryCreator = node;
    state.Init(container, system, node);
    EXPECT_EQ(state.groupEntryCreator, nullptr);
    state.EnterPostPhase(container);
    EXPECT_EQ(state.FindSystem(container), system);
    EXPECT_EQ(state.FindSystemNode(container), node);
    EXPECT_EQ(state.PhaseOf(container), kPhasePost);

    // A new container at the same address starts with nothing recorded.
    state.Release(container);
    EXPECT_EQ(state.FindSystem(container), nullptr);
    EXPECT_EQ(state.FindSystemNode(container), nullptr);
    EXPECT_FALSE(state.HasRecordedPhase(container));
}

TEST(StepState, ProfileGettersAndIntervals) {
    OperatorStepState state;
    state.useProfileTools = true;
    state.AddCalcTime(kPhasePre, 0, 1.0f);
    state.AddCalcTime(kPhaseNormal, 100, 2.0f);
    state.AddCalcTime(kPhasePost, 100, 4.0f);
    state.AddCalcTime(7, 100, 8.0f);  // any other phase counts as normal
    state.AddCalcTime(kPhaseNormal, 101, 16.0f);

    EXPECT_EQ(state.GetPreCalcTime(0), 1.0f);
    EXPECT_EQ(state.GetNormalCalcTime(100), 10.0f);
    EXPECT_EQ(state.GetPostCalcTime(100), 4.0f);
    EXPECT_EQ(state.GetCalcTime(100), 14.0f);
    EXPECT_EQ(state.GetCalcTime(50), 0.0f);
    EXPECT_EQ(state.GetCalcTimeForInterval(0, 100), 15.0f);
    EXPECT_EQ(state.GetCalcTimeForInterval(100, 0), 0.0f);

    state.useProfileTools = false;
    EXPECT_EQ(state.GetCalcTime(100), 0.0f);
    EXPECT_EQ(state.GetCalcTimeForInterval(0, 200), 0.0f);
    state.useProfileTools = true;
    EXPECT_EQ(state.GetCalcTimeForInterval(0, 200), 31.0f);
}

TEST(StepState, EachFrameHoldsTheLatestPassOverIt) {
    OperatorStepState state;
    state.useProfileTools = true;
    auto* c = reinterpret_cast<IObject*>(0x1000);
    const PreciseTimeValue s(80), e(160);

    state.EnterPrePhase(c, s, e);
    state.AddCalcTime(kPhaseNormal, 160, 1.0f);
    // A second pre-proceed pass over the same frame adds to it...
    state.EnterPrePhase(c, s, e);
    state.AddCalcTime(kPhaseNormal, 160, 2.0f);
    EXPECT_EQ(state.GetNormalCalcTime(160), 3.0f);
    // ...until the post pass ends at that frame: the next pass starts afresh.
    state.LeavePostPhase(c, e);
    state.EnterPrePhase(c, s, e);
    EXPECT_EQ(state.GetCalcTime(160), 0.0f);
    state.AddCalcTime(kPhasePre, 160, 4.0f);
    EXPECT_EQ(state.GetCalcTime(160), 4.0f);
}

TEST(StepState, ProceedRecordsItsTimeUnderThePhaseAndFrame) {
    Owned owned;
    StepContext context;
    context.state.useProfileTools = true;
    auto* out = owned(new RecordingOutput("A", nullptr));
    out->phase = kPhasePost;
    context.subs = {out};
    ContainerRef container(MakeStepContainer(1));
    context.state.EnterPostPhase(container);
    PreciseTimeValue end(160);
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(80), end));
    EXPECT_GT(context.state.GetPostCalcTime(160), 0.0f);
    EXPECT_EQ(context.state.GetNormalCalcTime(160), 0.0f);

    // The test step records under the container's phase too.
    RegisterTestChannelClass();
    context.state.LeavePostPhase(container, end);
    BitArray result(1);
    Tab<float> times;
    times.SetCount(1);
    PreciseTimeValue testEnd(320);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(160), testEnd, nullptr, result, times));
    EXPECT_GT(context.state.GetNormalCalcTime(320), 0.0f);
}

}  // namespace
