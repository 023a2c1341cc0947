// The evaluation of one step: which outputs take part (phase, history or the
// current frame, activity in the Data View), in which order (execution, then
// priority, ties in list order), the runs of equal execution order, repeats,
// the reference-node change switch and the failures that end a step.
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/object/ReferenceTarget.h"

using namespace steptest;

namespace {

// Keeps the entries of one kind in log order and strips the prefix: for kind "write", "write:A"
// becomes "A". The rfind call with position 0 matches only at the start of an entry, so a name
// containing the kind is not picked up.
Log Names(const Log& log, const std::string& kind) {
    Log names;
    for (const std::string& entry : log)
        if (entry.rfind(kind + ":", 0) == 0) names.push_back(entry.substr(kind.size() + 1));
    return names;
}

TEST(StepEvaluation, SelectionByPhaseHistoryAndCurrentFrame) {
    Owned owned;
    Log log;
    auto* normal = owned(new RecordingOutput("normal", &log));
    auto* post = owned(new RecordingOutput("post", &log));
    post->phase = kPhasePost;
    auto* pre = owned(new RecordingOutput("pre", &log));
    pre->phase = kPhasePre;
    auto* frameOnly = owned(new RecordingOutput("frame", &log));
    // Without history this output takes part only in a step that ends at the context's now.
    frameOnly->history = false;
    auto* inactive = owned(new RecordingOutput("inactive", &log));
    inactive->Activate(false, nullptr, false);
    auto* plain = owned(new TestSubOp(0));  // no output: never selected

    StepContext context;
    context.subs = {normal, post, pre, frameOnly, inactive, plain};
    // The end of the step is compared with this, not its start, which is 80 in each case. The rows
    // place the tolerance between 0.005 and 0.02 of a tick.
    context.now = 100;
    ContainerRef container(MakeStepContainer(2));

    struct Case {
        const char* what;
        std::function<void()> phase;
        double end;
        Log expected;
    } cases[] = {
        {"no phase recorded: normal", [] {}, 100, {"normal", "frame"}},
        {"end fraction 0.005 is still the current frame", [] {}, 100.005, {"normal", "frame"}},
        {"end fraction 0.02 is not", [] {}, 100.02, {"normal"}},
        {"another frame", [] {}, 90, {"normal"}},
        {"pre-proceed pass",
         [&] { context.state.EnterPrePhase(container, PreciseTimeValue(90), PreciseTimeValue(100)); },
         100,
         {"pre"}},
        {"after the pre pass", [&] { context.state.LeavePrePhase(container); }, 100, {"normal", "frame"}},
        {"post-proceed pass", [&] { context.state.EnterPostPhase(container); }, 100, {"post"}},
        {"after the post pass",
         [&] { context.state.LeavePostPhase(container, PreciseTimeValue(100)); },
         100,
         {"normal", "frame"}},
    };
    // The cases share one context and container, and what a row's phase function does to
    // context.state stays in force for the rows after it. The row "after the pre pass" leaves the
    // phase that the row before it entered, so the order of the table matters.
    for (const Case& c : cases) {
        log.clear();
        c.phase();
        // Made anew for each case, because Proceed takes the end by reference and may change it.
        PreciseTimeValue end(c.end);
        EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(80), end)) << c.what;
        EXPECT_EQ(Names(log, "write"), c.expected) << c.what;
    }
}

TEST(StepEvaluation, RenderTimeStandsForTheCurrentTime) {
    // The context answers the render time while rendering; the step only
    // compares the end with what the context calls now.
    Owned owned;
    Log log;
    auto* frameOnly = owned(new RecordingOutput("frame", &log));
    frameOnly->history = false;
    StepContext context;
    context.subs = {frameOnly};
    context.now = 480;  // the render time
    ContainerRef container(MakeStepContainer(1));
    PreciseTimeValue end(480);
    EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(400), end));
    // This step ends at 160 while now is 480, so the frame-only output stays out and the log keeps
    // the single entry from the first step.
    PreciseTimeValue other(160);
    EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(80), other));
    EXPECT_EQ(Names(log, "write"), Log{"frame"});
}

TEST(StepEvaluation, OrderAndRunsOfEqualExecutionOrder) {
    Owned owned;
    Log log;
    // The execution number decides which run an output belongs to, and the priority its place
    // inside that run.
    auto make = [&](const char* name, int execution, int priority) {
        auto* out = owned(new RecordingOutput(name, &log));
        out->execution = execution;
        out->priority = priority;
        return out;
    };
    // A(2), B(1, 5), C(1, 2), then two ties D, E (3, 1) and F(1, 2) tied with C.
    StepContext context;
    context.subs = {make("A", 2, 0), make("B", 1, 5), make("C", 1, 2),
                    make("D", 3, 1), make("E", 3, 1), make("F", 1, 2)};
    ContainerRef container(MakeStepContainer(2));
    PreciseTimeValue end(10);
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    // Within a run all releases come first, then all gets, then all writes. Execution 1 holds C
    // and F (priority 2) and B (priority 5), with C ahead of F because it is earlier in the list.
    // A forms a run alone, and D and E keep their list order. An unstable sort could swap either
    // tied pair.
    Log expected = {"release:C", "release:F", "release:B", "get:C",     "get:F",   "get:B",
                    "write:C",   "write:F",   "write:B",   "release:A", "get:A",   "write:A",
                    "release:D", "release:E", "get:D",     "get:E",     "write:D", "write:E"};
    EXPECT_EQ(log, expected);
}

TEST(StepEvaluation, MembersOfARunReadBeforeAnyWritesAndLaterRunsSeeThem) {
    Owned owned;
    // Returns -1 when there is no mass channel, so the expected 1.0 also shows that the channel
    // was already there when the outputs were asked for their data.
    auto readMass = [](IObject* container) {
        auto* mass = Read<IParticleChannelFloatR>(container, PARTICLECHANNEL_MASS);
        return mass ? mass->GetValue(0) : -1.0f;
    };
    std::vector<std::pair<std::string, float>> seen;
    auto make = [&](const char* name, int execution, float writes) {
        auto* out = owned(new RecordingOutput(name, nullptr));
        out->execution = execution;
        out->mask = 0x4;  // mass
        out->onGet = [&seen, readMass, name](IObject* c, ICVNGlobalData*) { seen.emplace_back(name, readMass(c)); };
        // The value is captured by copy because the callback runs long after make has returned.
        out->onWrite = [writes](IObject* c, ICVNGlobalData*) {
            Ensure<IParticleChannelFloatW>(c, PARTICLECHANNEL_MASS, kFloatChannelClassWord)->SetValue(writes);
        };
        return out;
    };
    StepContext context;
    // The first run gets twice, then writes 5 and 7 in turn, so 7 remains. The run with execution
    // 2 reads that 7 and then writes 9, the mass left at the end.
    context.subs = {make("first", 1, 5.0f), make("second", 1, 7.0f), make("later", 2, 9.0f)};
    ContainerRef container(MakeStepContainer(2));
    PreciseTimeValue end(10);
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    // Both members of the first run read the default mass; the later run
    // reads what the run before wrote last.
    std::vector<std::pair<std::string, float>> expected = {{"first", 1.0f}, {"second", 1.0f}, {"later", 7.0f}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(readMass(container), 9.0f);
}

TEST(StepEvaluation, RepeatsRunTheWholeEvaluationAgain) {
    for (int repeats : {0, 1, 3}) {
        Owned owned;
        Log log;
        auto* out = owned(new RecordingOutput("A", &log));
        out->mask = 0x100;  // script float
        std::vector<PreciseTimeValue> starts;
        out->onWrite = [&](IObject* c, ICVNGlobalData* globals) {
            starts.push_back(globals->GetTimeStart());
            // Adds 1 to what the previous evaluation left, so the final value counts the
            // evaluations: three repeats go 0, 1, 2, 3. A repeat that began from a fresh channel
            // would end at 1.
            auto* value = Read<IParticleChannelFloatR>(c, PARTICLECHANNEL_SCRIPTFLOAT);
            Ensure<IParticleChannelFloatW>(c, PARTICLECHANNEL_SCRIPTFLOAT, kFloatChannelClassWord)
                ->SetValue(value->GetValue(0) + 1.0f);
        };
        StepContext context;
        context.repeats = repeats;
        // The active window 5 to 8 lies inside the step 0 to 10, so both ends are clipped and a
        // repeat that started from an already altered time could be noticed.
        context.activityType = kActiveInInterval;
        context.timeOn = 5;
        context.timeOff = 8;
        context.subs = {out};
        ContainerRef container(MakeStepContainer(2));
        PreciseTimeValue end(10);
        EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
        EXPECT_EQ(int(Names(log, "write").size()), repeats);
        // Each evaluation starts again from the host's start (clipped anew)
        // and sees what the evaluation before wrote.
        for (const PreciseTimeValue& start : starts) EXPECT_EQ(start, 5.0);
        // With zero repeats the channel may not exist; the fallback 0.0 then equals the expected
        // float(repeats).
        auto* value = Read<IParticleChannelFloatR>(container, PARTICLECHANNEL_SCRIPTFLOAT);
        EXPECT_EQ(value ? value->GetValue(1) : 0.0f, float(repeats));
        // The end is cut from 10 to 8 only when an evaluation runs; zero repeats leave the
        // caller's value alone.
        EXPECT_EQ(end, repeats > 0 ? 8.0 : 10.0);
    }
}

TEST(StepEvaluation, ReferenceNodeChangesAreIgnoredWhileOutputsWrite) {
    Owned owned;
    std::vector<bool> ignoring;
    auto* out = owned(new RecordingOutput("A", nullptr));
    // Samples the switch from inside the write, the only moment at which the step's own use of it
    // can be seen.
    out->onWrite = [&](IObject*, ICVNGlobalData*) { ignoring.push_back(IsIgnoringRefNodeChange() != FALSE); };
    StepContext context;
    context.subs = {out};
    ContainerRef container(MakeStepContainer(1));
    PreciseTimeValue end(10);

    // The switch is global, so a setting left on by an earlier test would make the checks below
    // meaningless.
    ASSERT_FALSE(IsIgnoringRefNodeChange());
    EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    EXPECT_FALSE(IsIgnoringRefNodeChange());
    // An outer user of the switch keeps it on.
    SetIgnoreRefNodeChange();
    // The step must put back the state it found instead of simply clearing the switch, or the
    // outer user would lose its setting here.
    EXPECT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    EXPECT_TRUE(IsIgnoringRefNodeChange());
    // Balances the Set call above so that later tests find the switch off again.
    ClearIgnoreRefNodeChange();
    EXPECT_EQ(ignoring, (std::vector<bool>{true, true}));
}

TEST(StepEvaluation, FailuresAndEarlyEnds) {
    Owned owned;
    Log log;
    auto* out = owned(new RecordingOutput("A", &log));
    out->mask = 0x40;  // scale

    struct Case {
        const char* what;
        // A factory instead of a container, so each case builds its own inside the loop and hands
        // it to a ContainerRef there.
        std::function<ParticleContainer*()> container;
        bool hasBlock;
        bool result;
        bool writes;
    } cases[] = {
        {"no Control block", [] { return MakeStepContainer(2); }, false, false, false},
        {"no particles", [] { return MakeStepContainer(0); }, true, true, false},
        {"no engine channels",
         [] {
             // Has particles but none of the channels MakeStepContainer adds, which sets this
             // failure apart from the empty container, where the step succeeds without writing.
             ParticleContainer* c = CreateParticleContainer();
             c->SetCount(2);
             return c;
         },
         true, false, false},
        {"scale channel of another class",
         [] {
             ParticleContainer* c = MakeStepContainer(2);
             // Occupies the scale id with a float channel. The output's mask asks for scale, so
             // the step meets a channel of the wrong class and has to fail before any write.
             Ensure<IParticleChannelFloatW>(c, PARTICLECHANNEL_SCALE, kFloatChannelClassWord);
             return c;
         },
         true, false, false},
        {"sound container", [] { return MakeStepContainer(2); }, true, true, true},
    };
    for (const Case& c : cases) {
        log.clear();
        StepContext context;
        context.hasBlock = c.hasBlock;
        context.subs = {out};
        ContainerRef container(c.container());
        int channelsBefore = container->NumChannels();
        PreciseTimeValue end(10);
        EXPECT_EQ(context.Proceed(container, PreciseTimeValue(0), end), c.result) << c.what;
        EXPECT_EQ(!Names(log, "write").empty(), c.writes) << c.what;
        // Singles out the case that succeeds early, the container without particles: such a step
        // must not leave new channels behind.
        if (c.result && !c.writes) {
            EXPECT_EQ(container->NumChannels(), channelsBefore) << c.what;
        }
    }
}

TEST(StepEvaluation, InitAndReleaseReachEverySubOperator) {
    Owned owned;
    auto* out = owned(new RecordingOutput("A", nullptr));
    auto* plain = owned(new TestSubOp(0));
    plain->make = [](IObject*) { return MakeGlobalBool(true, 1); };
    StepContext context;
    // The null entry stands between two real ones, so both passes have to skip it and still reach
    // the sub-operator after it.
    context.subs = {out, nullptr, plain};
    ContainerRef container(MakeStepContainer(1));
    Object* system = context.owner;
    EXPECT_TRUE(InitSubOperators(context, context.state, container, system, nullptr));
    EXPECT_EQ(context.state.FindSystem(container), system);
    // Fills the stored output for this container. Without it the null check after the release
    // would hold even if the release did nothing.
    static_cast<ICVNSubOperator*>(plain)->GetData(container, &context.globals);
    EXPECT_NE(plain->StoredOutput(container), nullptr);
    EXPECT_TRUE(ReleaseSubOperators(context, context.state, container));
    EXPECT_EQ(plain->StoredOutput(container), nullptr);
    EXPECT_EQ(context.state.FindSystem(container), nullptr);
}

}  // namespace
