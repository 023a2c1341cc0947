// Activity of a data operator within a step: the clipping of the step to an
// interval or at an animated switch, as plain computations and as the host
// sees it through the operator step (the times the outputs read, the host's
// end moved or kept).
#include "tests/dataoperator/step/StepTestSupport.h"

#include <climits>

using namespace steptest;

namespace {

TEST(StepActivity, IntervalClipping) {
    struct Case {
        double start, end;
        bool active;
        double clippedStart, clippedEnd;
    } cases[] = {
        {0, 10, false, 0, 10},    // wholly before Time_On
        {50, 60, false, 50, 60},  // wholly after Time_Off
        {10, 30, true, 20, 30},   // starts early
        {30, 50, true, 30, 40},   // ends late
        {25, 35, true, 25, 35},   // inside
        {10, 50, true, 20, 40},   // around
        {40, 45, true, 40, 40},   // touches Time_Off: one instant
    };
    for (const Case& c : cases) {
        PreciseTimeValue start(c.start), end(c.end);
        EXPECT_EQ(ClipToInterval(start, end, 20, 40), c.active) << c.start << ".." << c.end;
        if (!c.active) continue;
        EXPECT_EQ(start, c.clippedStart) << c.start << ".." << c.end;
        EXPECT_EQ(end, c.clippedEnd) << c.start << ".." << c.end;
    }
}

TEST(StepActivity, SwitchClippingFindsTheHalfTick) {
    auto onUpTo13 = [](TimeValue t) { return t <= 13; };
    auto onFrom14 = [](TimeValue t) { return t >= 14; };
    auto offBetween = [](TimeValue t) { return t <= 12 || t >= 17; };
    auto never = [](TimeValue) { return false; };
    struct Case {
        std::function<bool(TimeValue)> active;
        double start, end;
        bool runs;
        double clippedStart, clippedEnd;
    } cases[] = {
        {onUpTo13, 10, 20, true, 10, 13.5}, {onFrom14, 10, 20, true, 13.5, 20},
        {offBetween, 10, 20, true, 10, 20},                                   // only the ends count
        {never, 10, 20, false, 0, 0},       {onUpTo13, 20, 10, false, 0, 0},  // reversed step
    };
    for (const Case& c : cases) {
        PreciseTimeValue start(c.start), end(c.end);
        EXPECT_EQ(ClipToSwitch(start, end, c.active), c.runs) << c.start << ".." << c.end;
        if (!c.runs) continue;
        EXPECT_EQ(start, c.clippedStart);
        EXPECT_EQ(end, c.clippedEnd);
    }
}

TEST(StepActivity, SwitchSearchDoesNotOverflowNearTheTickRange) {
    // With 32-bit (lo + hi) both searches below would look in the wrong half.
    const TimeValue high = 2100000000;
    PreciseTimeValue start(high - 1000, 0.0f), end(INT_MAX - 2, 0.0f);
    ASSERT_TRUE(ClipToSwitch(start, end, [&](TimeValue t) { return t < high; }));
    EXPECT_EQ(start.Tick(), high - 1000);
    EXPECT_EQ(end.AsDoubleTicks(), high - 0.5);

    PreciseTimeValue lowStart(INT_MIN + 2, 0.0f), lowEnd(-2100000000, 0.0f);
    ASSERT_TRUE(ClipToSwitch(lowStart, lowEnd, [&](TimeValue t) { return t >= -2100000500; }));
    EXPECT_EQ(lowStart.AsDoubleTicks(), -2100000500 - 0.5);
}

// The operator step with one output that records the times it was given.
struct ActivityRun {
    PreciseTimeValue seenStart = PreciseTimeValue(-1), seenEnd = PreciseTimeValue(-1);
    int writes = 0;
    PreciseTimeValue hostEnd;
    bool result = false;
};

ActivityRun RunWithActivity(StepContext& context, double start, double end) {
    Owned owned;
    Log log;
    auto* out = owned(new RecordingOutput("A", &log));
    ActivityRun run;
    out->onWrite = [&](IObject*, ICVNGlobalData* globals) {
        ++run.writes;
        run.seenStart = globals->GetTimeStart();
        run.seenEnd = globals->GetTimeEnd();
    };
    context.subs = {out};
    ContainerRef container(MakeStepContainer(3));
    run.hostEnd = PreciseTimeValue(end);
    run.result = context.Proceed(container, PreciseTimeValue(start), run.hostEnd);
    context.subs.clear();
    return run;
}

TEST(StepActivity, TheHostSeesTheClippedEnd) {
    StepContext interval;
    interval.activityType = kActiveInInterval;
    interval.timeOn = 20;
    interval.timeOff = 40;
    StepContext animated;
    animated.activityType = kActiveAnimatable;
    animated.activeAt = [](TimeValue t) { return t <= 13; };
    StepContext animatedLate;
    animatedLate.activityType = kActiveAnimatable;
    animatedLate.activeAt = [](TimeValue t) { return t >= 14; };

    struct Case {
        StepContext* context;
        double start, end;
        int writes;
        double seenStart, seenEnd, hostEnd;
    } cases[] = {
        {&interval, 0, 10, 0, 0, 0, 10},          {&interval, 10, 30, 1, 20, 30, 30},
        {&interval, 30, 50, 1, 30, 40, 40},       {&animated, 10, 20, 1, 10, 13.5, 13.5},
        {&animatedLate, 10, 20, 1, 13.5, 20, 20}, {&animated, 20, 30, 0, 0, 0, 30},
    };
    for (const Case& c : cases) {
        ActivityRun run = RunWithActivity(*c.context, c.start, c.end);
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.writes, c.writes);
        EXPECT_EQ(run.hostEnd, c.hostEnd);
        if (c.writes == 0) continue;
        EXPECT_EQ(run.seenStart, c.seenStart);
        EXPECT_EQ(run.seenEnd, c.seenEnd);
    }
}

}  // namespace
