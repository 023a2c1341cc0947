// Profiling of the step: the operator step and the test step add their wall
// time to the operator's profile under the container's phase and the frame of
// the step's end, and only while profiling is on.
#include "tests/dataoperator/step/StepTestSupport.h"

using namespace steptest;

namespace {

TEST(StepProfile, StepsRecordTheirTimeUnderThePhaseAndFrame) {
    RegisterTestChannelClass();
    Owned owned;
    StepContext context;
    auto* out = owned(new RecordingOutput("A", nullptr));
    out->phase = kPhasePost;
    context.subs = {out};
    ContainerRef container(MakeStepContainer(1));

    PreciseTimeValue end(160);
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(80), end));
    EXPECT_TRUE(context.state.calcTimes.empty());

    context.state.profiling = true;
    context.state.phases[container] = kPhasePost;
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(80), end));
    // The test step records under the container's phase too.
    context.state.phases[container] = kPhaseNormal;
    BitArray result(1);
    Tab<float> times;
    times.SetCount(1);
    PreciseTimeValue testEnd(320);
    ASSERT_TRUE(context.ProceedTest(container, PreciseTimeValue(160), testEnd, nullptr, result, times));

    ASSERT_EQ(context.state.calcTimes.size(), 2u);
    EXPECT_GT((context.state.calcTimes[{kPhasePost, 160}]), 0.0f);
    EXPECT_GT((context.state.calcTimes[{kPhaseNormal, 320}]), 0.0f);
}

}  // namespace
