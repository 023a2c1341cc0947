// The engine: Birth, events with operators and tests, particles moving
// between events, the passes around Proceed, update-to-time stepping and
// re-entry, the system values, integration, per-container random
// generators, and a save/load of a running system (the engine alone, and the
// whole system through the scene's object stream) that continues exactly.
#include "host/particles/ParticleSystemEngine.h"
#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/particles/RandObjLinker.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/scene/INode.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/Interface.h"

#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

template <class I>
I* Get(IObject* c, Interface_ID id) {
    return static_cast<I*>(c->GetInterface(id));
}

// Gives every new particle a speed along x and records its calls.
class SpeedOperator : public IPFAction, public IPFOperator {
public:
    // One flag switches on both extra passes: HasPreProceed and HasPostProceed answer with it.
    // Left out, the operator gets plain Proceed calls.
    explicit SpeedOperator(float speed, bool passes = false) : speed_(speed), passes_(passes) {}
    bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override {
        log.push_back("init");
        return true;
    }
    bool Release(IObject*) override {
        log.push_back("release");
        return true;
    }
    // Counts and logs the call before looking at the container, so steps over an empty event are
    // counted too. The speed is written for new particles alone; an older particle keeps the speed
    // it has. A particle that has just entered an event counts as new there, which is how
    // speedB{0.0f} stops what arrives in event B.
    bool Proceed(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, Object*, INode*, INode*,
                 IPFIntegrator*) override {
        ++proceeds;
        log.push_back("proceed");
        lastStart = start;
        lastEnd = end;
        // Runs before any channel is fetched, so a callback that updates another engine does so
        // while this step is under way and no channel pointers are held yet.
        if (callback) callback();
        // An empty event is a success, and the speed channel is not created for it. Code that runs
        // after this operator must therefore be ready to find no speed channel.
        if (Get<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE)->Count() == 0) return true;
        auto* cc = Get<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
        // Passed to EnsureInterface to be filled in, but not read afterwards: the loop below gives
        // each new particle its value in any case.
        bool initialise = false;
        auto* speedW = static_cast<IParticleChannelPoint3W*>(
            cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SPEED), ParticleChannelClassID(kPoint3ChannelClassWord),
                                true, ParticleReadID(PARTICLECHANNEL_SPEED), ParticleWriteID(PARTICLECHANNEL_SPEED),
                                true, nullptr, nullptr, &initialise));
        auto* isNew = Get<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
        // Returning false reports a failed step to the caller, unlike the early return above for a
        // container that merely has no particles.
        if (!speedW || !isNew) return false;
        std::span<Point3> speed = speedW->GetWritableValues();
        for (size_t i = 0; i < speed.size(); ++i)
            if (isNew->IsNew(static_cast<int>(i))) speed[i] = Point3(speed_, 0, 0);
        return true;
    }
    bool HasPreProceed(IObject*, PreciseTimeValue) override { return passes_; }
    void PreProceedBegin(IObject*, PreciseTimeValue, PreciseTimeValue) override { log.push_back("pre-begin"); }
    void PreProceedEnd(IObject*, PreciseTimeValue) override { log.push_back("pre-end"); }
    bool HasPostProceed(IObject*, PreciseTimeValue) override { return passes_; }
    void PostProceedBegin(IObject*, PreciseTimeValue) override { log.push_back("post-begin"); }
    void PostProceedEnd(IObject*, PreciseTimeValue) override { log.push_back("post-end"); }

    // Calls in the order they came, across all passes; tests compare the whole list or search it
    // for one entry.
    std::vector<std::string> log;
    // Goes up once for each Proceed call, so with no extra passes it equals the number of steps
    // taken.
    int proceeds = 0;
    // The interval of the latest Proceed call, copied on entry.
    PreciseTimeValue lastStart, lastEnd;
    // Optional hook, empty by default; the mutual update test uses it to start another engine's
    // update from inside a step.
    std::function<void()> callback;

private:
    float speed_;
    bool passes_;
};

// Sends particles whose x has passed a threshold on, at the exact time they
// crossed it, through the integrator.
class ThresholdTest : public IPFAction, public IPFTest {
public:
    explicit ThresholdTest(float threshold) : threshold_(threshold) {}
    bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override { return true; }
    bool Release(IObject*) override { return true; }
    // Solves x + v * (t - own) = threshold for t. With threshold 100, x = 64, v = 1, own time 80
    // and a step [80, 120], xEnd is 104, so the particle leaves at 80 + 36 = 116 and testTime
    // becomes 36. Starting from the particle's own time rather than from start keeps this right
    // when the particle was born in the middle of the step.
    bool Proceed(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, Object*, INode*, INode*,
                 IPFIntegrator* integrator, BitArray& result, Tab<float>& testTime) override {
        auto* amount = Get<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
        // Notes whether the caller sized both output lists to the particle count. The loop below
        // writes result and testTime by particle index and relies on that.
        sawEntries.push_back(testTime.Count() == amount->Count() && result.GetSize() == amount->Count());
        auto* pos = Get<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION));
        auto* speed = Get<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_SPEED));
        auto* time = Get<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME));
        // Without all three channels no crossing can be worked out, so nobody is sent on and the
        // step still succeeds.
        if (!pos || !speed || !time) return true;
        Tab<PreciseTimeValue> exits;
        exits.SetCount(amount->Count());
        BitArray move(amount->Count());
        for (int i = 0; i < amount->Count(); ++i) {
            float x = pos->GetValue(i).x;
            float v = speed->GetValue(i).x;
            // A particle at rest or moving back is never sent on, even from beyond the threshold.
            // The check also keeps v out of the division below when it is zero.
            if (v <= 0.0f) continue;
            // Where the particle will be at the end of the step.
            PreciseTimeValue own = time->GetValue(i);
            float xEnd = x + v * (end - own).AsFloatTicks();
            // Reaching the threshold exactly at the end of the step counts as crossing, because
            // only a smaller xEnd is skipped.
            if (xEnd < threshold_) continue;
            PreciseTimeValue exit = own + PreciseTimeValue((threshold_ - x) / v);
            // A particle already past the threshold would get a time before the step: x = 110 with
            // v = 1 gives own - 10. Raising it to start keeps testTime from going negative.
            if (exit < start) exit = start;
            result.Set(i);
            // The test time counts from the start of the step, while exits holds absolute times
            // for the integrator.
            testTime[i] = (exit - start).AsFloatTicks();
            exits[i] = exit;
            move.Set(i);
        }
        // Advances the leaving particles to their own crossing times, so they enter the next event
        // at the threshold and not at the place they had when the step began. Entries of exits for
        // unmarked particles stay unset and are not used.
        if (integrator) integrator->Proceed(container, exits, move);
        return true;
    }
    // One entry for each Proceed call, including calls on an empty container.
    std::vector<bool> sawEntries;

private:
    float threshold_;
};

// A system of two events with known numbers. Event A bears 10 particles over 160 ticks, one each
// 16 ticks, and gives them speed 1; the test sends them to event B as they cross x = 100, where
// speed 0 holds them. A particle born at tick t therefore crosses at t + 100. Steps are 40 ticks
// long.
struct TwoEvents {
    // The actions outlive the engine, which releases its containers last.
    SpeedOperator speedA{1.0f}, speedB{0.0f};
    ThresholdTest test{100.0f};
    ParticleSystemEngine engine;
    // Both pointers come from the engine's AddEvent and are not deleted here; they are of use only
    // while the engine lives.
    ParticleEvent* a = nullptr;
    ParticleEvent* b = nullptr;

    TwoEvents() {
        a = engine.AddEvent();
        b = engine.AddEvent();
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 10;
        birth.emitStart = 0;
        birth.emitStop = 160;
        a->SetBirth(birth);
        a->AddOperator(&speedA, &speedA);
        a->AddTest(&test, b, &test);
        b->AddOperator(&speedB, &speedB);
        engine.SetIntegrationStep(40);
    }
    // Birth numbers in container order, so two lists are equal only if the particles also sit in
    // the same slots. A container without an ID channel gives an empty list.
    std::vector<int> BornIn(ParticleEvent* e) {
        std::vector<int> out;
        if (auto* ids = Get<IParticleChannelIDR>(e->GetContainer(), ParticleReadID(PARTICLECHANNEL_ID)))
            for (const ParticleID& id : ids->GetValues()) out.push_back(id.born);
        return out;
    }
};

TEST(ParticleEngine, BirthAndATestMovingParticlesToTheNextEvent) {
    TwoEvents s;
    ASSERT_TRUE(s.engine.UpdateToTime(80));
    // Births are spread evenly over [0, 160): 5 are due before tick 80.
    EXPECT_EQ(s.a->GetContainer()->Count(), 5);
    EXPECT_EQ(s.engine.NumParticlesGenerated(), 5);
    auto* time = Get<IParticleChannelPTVR>(s.a->GetContainer(), ParticleReadID(PARTICLECHANNEL_TIME));
    EXPECT_EQ(time->GetValue(0), PreciseTimeValue(80));
    auto* birth = Get<IParticleChannelPTVR>(s.a->GetContainer(), ParticleReadID(PARTICLECHANNEL_BIRTHTIME));
    EXPECT_EQ(birth->GetValue(1), PreciseTimeValue(16));
    // Particle 1 was born at 16 and flew at 1 unit per tick.
    auto* pos = Get<IParticleChannelPoint3R>(s.a->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
    EXPECT_FLOAT_EQ(pos->GetValue(1).x, 64.0f);

    ASSERT_TRUE(s.engine.UpdateToTime(240));
    EXPECT_EQ(s.engine.NumParticles(), 10);
    EXPECT_EQ(s.engine.NumParticlesGenerated(), 10);
    // Born at 0, 16, ..., 144: by 240 those born up to 140 crossed x = 100.
    EXPECT_EQ(s.BornIn(s.b), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Particle 9, born at 144, would cross at 244, after the update ends. Particle 8, born at 128,
    // crossed at 228.
    EXPECT_EQ(s.BornIn(s.a), (std::vector<int>{9}));
    // In the second event the particles stopped where they crossed.
    auto* posB = Get<IParticleChannelPoint3R>(s.b->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
    // Slots 0 and 8 are the first and last of the nine particles in event B. The crossing time
    // comes from a float division, hence the tolerance.
    for (float x : {posB->GetValue(0).x, posB->GetValue(8).x}) EXPECT_NEAR(x, 100.0f, 1e-3f);
    // Every particle is old once its step is over; the test always got a list.
    auto* isNew = Get<IParticleChannelNewR>(s.b->GetContainer(), ParticleReadID(PARTICLECHANNEL_NEW));
    EXPECT_TRUE(isNew->IsAllOld());
    for (bool saw : s.test.sawEntries) EXPECT_TRUE(saw);
    // Without this, the loop above would pass with no entries at all if the test were never
    // called.
    EXPECT_FALSE(s.test.sawEntries.empty());
}

// Ten births are set up but the limit is four. Births held back by the limit do not count as
// generated, so both counters stop at 4.
TEST(ParticleEngine, ParticleLimitStopsBirths) {
    TwoEvents s;
    s.engine.SetParticleLimit(4);
    s.engine.UpdateToTime(320);
    EXPECT_EQ(s.engine.NumParticles(), 4);
    EXPECT_EQ(s.engine.NumParticlesGenerated(), 4);
    // The same figures read through the interfaces that other objects would ask the engine for.
    // The step of 40 was set by the TwoEvents constructor.
    auto* values = static_cast<IPFSystemValues*>(s.engine.GetInterface(PFSYSTEMVALUES_INTERFACE));
    auto* system = static_cast<IPFSystem*>(s.engine.GetInterface(PFSYSTEM_INTERFACE));
    ASSERT_TRUE(values && system);
    EXPECT_EQ(values->NumParticles(), 4);
    EXPECT_EQ(system->GetParticleLimit(), 4);
    EXPECT_EQ(system->GetIntegrationStep(), 40);
}

// A rate Birth emits over [emit start, emit stop) as an amount does: K a
// frame for F frames is K x F particles, the last born before emit stop, and
// a fractional rate gives the births due before each frame.
TEST(ParticleEngine, ARateBirthEmitsOverItsHalfOpenRange) {
    // A frame is 160 ticks here, so a rate of 2.5 means a birth each 64 ticks: 0, 64 and 128 fall
    // before tick 160, 192 and 256 before 320, and 320, 384 and 448 before 480. That gives the
    // counts 3, 5 and 8. Two and a half births a frame over three frames make 7.5, yet 8 appear
    // because the one at 448 is still before the stop.
    struct Case {
        const char* what;
        float rate;
        int startFrame, stopFrame;
        // Entries past the stop frame repeat the total, to show that emission has ended and not
        // merely slowed.
        std::vector<int> countAtFrames;  // at frames 1, 2, ...
        double lastBirth;                // ticks; -1 for no particle
    } cases[] = {
        {"10 a frame over frames 0 to 3", 10.0f, 0, 3, {10, 20, 30, 30, 30, 30}, 29 * 16.0},
        {"1000 a frame over frames 0 to 2", 1000.0f, 0, 2, {1000, 2000, 2000}, 1999 * 0.16},
        {"2.5 a frame over frames 0 to 3", 2.5f, 0, 3, {3, 5, 8, 8}, 7 * 64.0},
        {"10 a frame over frames 1 to 3", 10.0f, 1, 3, {0, 10, 20, 20}, 160 + 19 * 16.0},
        {"an empty range", 10.0f, 2, 2, {0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystemEngine engine;
        ParticleEvent* event = engine.AddEvent();
        ParticleBirth birth;
        birth.enabled = true;
        birth.useRate = true;
        birth.ratePerFrame = c.rate;
        birth.emitStart = c.startFrame * 160;
        birth.emitStop = c.stopFrame * 160;
        event->SetBirth(birth);
        // A step of a whole frame makes each update below a single step, so births must be spread
        // inside a step and not merely between steps.
        engine.SetIntegrationStep(160);
        for (std::size_t f = 0; f < c.countAtFrames.size(); ++f) {
            ASSERT_TRUE(engine.UpdateToTime(TimeValue(160 * (f + 1))));
            EXPECT_EQ(event->GetContainer()->Count(), c.countAtFrames[f]) << "frame " << f + 1;
        }
        auto* born = Get<IParticleChannelPTVR>(event->GetContainer(), ParticleReadID(PARTICLECHANNEL_BIRTHTIME));
        // The empty range bears nobody, so there may be no birth time channel to read; leaving
        // here comes before the pointer is used.
        if (c.lastBirth < 0) continue;
        ASSERT_NE(born, nullptr);
        // Takes the last slot as the latest birth, which rests on births being appended in time
        // order.
        const double last = born->GetValue(event->GetContainer()->Count() - 1).AsDoubleTicks();
        // Birth times keep fractions of a tick: at 1000 a frame the last one is due at 1999 * 0.16
        // = 319.84. Rounded to whole ticks it would miss the tolerance.
        EXPECT_NEAR(last, c.lastBirth, 1e-6);
        EXPECT_LT(last, double(birth.emitStop));
    }
}

TEST(ParticleEngine, UpdateStepsFromTheLastTimeAndReplaysBackwards) {
    TwoEvents s;
    s.engine.UpdateToTime(100);
    // Steps end at 40, 80 and 100.
    EXPECT_EQ(s.speedA.proceeds, 3);
    EXPECT_EQ(s.speedA.lastStart, PreciseTimeValue(80));
    EXPECT_EQ(s.speedA.lastEnd, PreciseTimeValue(100));
    // An update to the time already reached takes no step, so the count stays at 3.
    s.engine.UpdateToTime(100);
    EXPECT_EQ(s.speedA.proceeds, 3);
    s.engine.UpdateToTime(130);
    // Back on the step grid first: [100, 120], then [120, 130].
    EXPECT_EQ(s.speedA.proceeds, 5);
    EXPECT_EQ(s.speedA.lastStart, PreciseTimeValue(120));
    EXPECT_EQ(s.speedA.lastEnd, PreciseTimeValue(130));
    std::vector<int> bornAt130 = s.BornIn(s.a);

    // Going back starts again: containers released, same result.
    s.engine.UpdateToTime(40);
    // The engine is still alive at this point, so the release in the log cannot come from its
    // destruction.
    EXPECT_NE(std::find(s.speedA.log.begin(), s.speedA.log.end(), "release"), s.speedA.log.end());
    // Births at 0, 16 and 32 are due before tick 40; the next would be at 48. The counter has
    // started afresh and not kept its earlier total.
    EXPECT_EQ(s.engine.NumParticlesGenerated(), 3);
    s.engine.UpdateToTime(130);
    EXPECT_EQ(s.BornIn(s.a), bornAt130);

    // A step below one tick is one tick.
    s.engine.SetIntegrationStep(0);
    EXPECT_EQ(s.engine.GetIntegrationStep(), 1);
}

// However a start lies outside what the scene allows (its animation range,
// taking in time 0; set here, a loaded one is checked as it loads), an
// update does not step from there: it starts again at the nearest allowed
// time, so the steps are those of the range. The operator fails past a
// budget, which ends a loop that would run for millions of steps.
TEST(ParticleEngine, AStartOutsideTheScenesRangeIsNotSteppedFrom) {
    // Does not touch the container, so proceeds counts steps and nothing else. From -2000000000 in
    // steps of 160 there would be over 12 million of them; the false returned after 1000 stops
    // such a run early.
    class Counting : public IPFAction, public IPFOperator {
    public:
        bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override { return true; }
        bool Release(IObject*) override { return true; }
        bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*,
                     IPFIntegrator*) override {
            return ++proceeds <= 1000;
        }
        int proceeds = 0;
    };
    // Each case gives the range, the start asked for, the start expected after the update, and the
    // steps from there to tick 480. From -800 that is 1280 / 160 = 8 steps. A start moved to 16000
    // lies after 480, so nothing is stepped. Time 0 is allowed even for the range -1600 to -160,
    // and for a range beginning at 1600 a start of -160 moves to 0.
    struct Case {
        const char* what;
        Interval range;
        TimeValue start, startsAt;
        int steps;  // to tick 480, a step a frame
    } cases[] = {
        {"far before frame 0", Interval(0, 16000), -2000000000, 0, 3},
        {"the smallest tick", Interval(0, 16000), TIME_NegInfinity, 0, 3},
        {"after the range", Interval(0, 16000), 2000000000, 16000, 0},
        {"within a range before 0", Interval(-1600, -160), -800, -800, 8},
        {"time 0 after a range before 0", Interval(-1600, -160), 0, 0, 3},
        {"before a range that starts later", Interval(1600, 3200), -160, 0, 3},
    };
    // The animation range belongs to the one shared interface, so it is put back at the end;
    // otherwise later tests would run with the range of the last case.
    const Interval saved = GetCOREInterface()->GetAnimRange();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetCOREInterface()->SetAnimRange(c.range);
        // Declared before the engine so that it is destroyed after it: the engine still calls its
        // actions when it releases its containers.
        Counting op;
        ParticleSystemEngine engine;
        engine.AddEvent()->AddOperator(&op, &op);
        engine.SetIntegrationStep(160);
        engine.SetStartTime(c.start);
        engine.UpdateToTime(480);
        EXPECT_EQ(op.proceeds, c.steps);
        // Read after the update, since the start is expected to have been moved as well as the
        // stepping.
        EXPECT_EQ(engine.GetStartTime(), c.startsAt);
    }
    GetCOREInterface()->SetAnimRange(saved);
}

// A single step of 160 ticks gives three Proceed calls: one inside the pre pass, the ordinary one,
// and one inside the post pass. The event has no Birth, so its container is empty and the operator
// returns right after logging. No release appears because the engine is still alive when the log
// is compared.
TEST(ParticleEngine, PreAndPostPassesSurroundProceed) {
    SpeedOperator op(1.0f, true);
    ParticleSystemEngine engine;
    ParticleEvent* e = engine.AddEvent();
    e->AddOperator(&op, &op);
    engine.SetIntegrationStep(160);
    engine.UpdateToTime(160);
    EXPECT_EQ(op.log, (std::vector<std::string>{"init", "pre-begin", "proceed", "pre-end", "proceed", "post-begin",
                                                "proceed", "post-end"}));
}

// Updating first runs a's callback, which updates second; that runs b's callback, which asks first
// for an update again. The last call must return without stepping, or the two would call each
// other without end. Two callbacks and one step on each side show that the chain stopped there.
TEST(ParticleEngine, MutualUpdatesDoNotRecurse) {
    SpeedOperator a(1.0f), b(1.0f);
    ParticleSystemEngine first, second;
    first.AddEvent()->AddOperator(&a, &a);
    second.AddEvent()->AddOperator(&b, &b);
    int nested = 0;
    a.callback = [&]() {
        ++nested;
        // If first did not report itself as updating, second would be asked for time 0 and the
        // check that it reached 160 would fail.
        second.UpdateToTime(first.IsUpdating() ? 160 : 0);
    };
    b.callback = [&]() {
        ++nested;
        first.UpdateToTime(160);  // first is updating already: answered at once
    };
    EXPECT_TRUE(first.UpdateToTime(160));
    EXPECT_EQ(first.GetCurrentTime(), PreciseTimeValue(160));
    EXPECT_EQ(second.GetCurrentTime(), PreciseTimeValue(160));
    EXPECT_EQ(a.proceeds, 1);
    EXPECT_EQ(b.proceeds, 1);
    EXPECT_EQ(nested, 2);
}

// The same two actions as scene objects with class descriptors, so that the
// object stream can make them again: a speed operator and the threshold test.
template <class T>
class ActionDesc : public ClassDesc {
public:
    // The id is what tells the two descriptors apart; everything else they answer is the same.
    explicit ActionDesc(Class_ID id) : id_(id) {}
    int IsPublic() override { return 0; }
    // Makes a default-constructed T and keeps no pointer to it, so the caller has to take charge
    // of the object.
    void* Create(BOOL) override { return new T; }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const TCHAR* Category() override { return ""; }

private:
    Class_ID id_;
};

// A random action: new particles also get a sideways speed drawn from the
// container's generator, so a loaded system that re-seeded would go astray.
class SceneSpeed : public PFSimpleOperator {
public:
    // Defined further down, because the descriptor it returns is a template instance that creates
    // this class and so needs it complete.
    ClassDesc* GetClassDesc() const override;
    bool Proceed(IObject* c, PreciseTimeValue s, PreciseTimeValue& e, Object* o, INode* n, INode* a,
                 IPFIntegrator* i) override {
        // Recorded before anything can return early, so the node is known even after a step over
        // an empty container.
        systemNode = n;
        // Must come first: the inner operator creates the speed channel and writes the whole
        // vector (1, 0, 0) for new particles, which would wipe out a y set earlier.
        if (!inner.Proceed(c, s, e, o, n, a, i)) return false;
        auto* isNew = Get<IParticleChannelNewR>(c, ParticleReadID(PARTICLECHANNEL_NEW));
        auto* speedW = Get<IParticleChannelPoint3W>(c, ParticleWriteID(PARTICLECHANNEL_SPEED));
        RandGenerator* random = GetRandGenerator(c);
        // An empty event reaches this with no speed channel, since the inner operator returns
        // before making one. That is a success, and no random number is drawn.
        if (!isNew || !speedW || !random) return true;
        std::span<Point3> speed = speedW->GetWritableValues();
        // One draw for each new particle in slot order, so the generator's position depends on how
        // many were born before. The draw goes into y alone; x stays at 1 and the crossing times
        // match those of TwoEvents.
        for (size_t k = 0; k < speed.size(); ++k)
            if (isNew->IsNew(static_cast<int>(k))) speed[k].y = random->Rand11();
        return true;
    }
    SpeedOperator inner{1.0f};
    // The node passed as the system's in the latest call; noted for the check after a load, not
    // used by the action.
    INode* systemNode = nullptr;
};

// Leaves the crossing to ThresholdTest and takes from its base class the link to the next action
// list, which SceneTwoEvents sets and the load must bring back.
class SceneThreshold : public PFSimpleTest {
public:
    ClassDesc* GetClassDesc() const override;
    bool Proceed(IObject* c, PreciseTimeValue s, PreciseTimeValue& e, Object* o, INode* n, INode* a, IPFIntegrator* i,
                 BitArray& r, Tab<float>& t) override {
        return inner.Proceed(c, s, e, o, n, a, i, r, t);
    }
    ThresholdTest inner{100.0f};
};

// The class directory is given the address of these descriptors, so they are file-level objects
// that outlive each test. Their ids must differ, as a loaded object is made by the descriptor with
// its id.
ActionDesc<SceneSpeed> sceneSpeedDesc(Class_ID(0x51a0e001, 0x7001));
ActionDesc<SceneThreshold> sceneThresholdDesc(Class_ID(0x51a0e002, 0x7001));
ClassDesc* SceneSpeed::GetClassDesc() const { return &sceneSpeedDesc; }
ClassDesc* SceneThreshold::GetClassDesc() const { return &sceneThresholdDesc; }

// TwoEvents in the scene: event A (Birth, speed, test wired to B) and event B.
struct SceneTwoEvents {
    PFSystemObject* system = new PFSystemObject;
    INode* systemNode = nullptr;
    INode* listB = nullptr;

    SceneTwoEvents() {
        Interface* ip = GetCOREInterface();
        systemNode = ip->CreateObjectNode(system, "System");
        system->SetSystemNode(systemNode);
        Matrix3 at;
        // A place other than the origin, so that births after a load show whether the system
        // really uses its node.
        at.SetTrans(Point3(0, 0, 7));  // births happen here
        systemNode->SetNodeTM(0, at);
        system->Engine().SetIntegrationStep(40);
        auto* a = new PFActionListObject;
        INode* listA = ip->CreateObjectNode(a, "Event A");
        // Made before the test, because the wire set below needs this node.
        listB = ip->CreateObjectNode(new PFActionListObject, "Event B");
        // The order of appending fixes the slots: the speed action is 0 and the threshold test is
        // 1, and the checks after a load look them up by these numbers.
        a->AppendAction(ip->CreateObjectNode(new SceneSpeed, "Speed"));
        auto* test = new SceneThreshold;
        INode* testNode = ip->CreateObjectNode(test, "Threshold");
        test->SetNextActionList(listB, testNode);
        a->AppendAction(testNode);
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 10;
        birth.emitStart = 0;
        birth.emitStop = 160;
        // Events are numbered in the order they are added, so A is event 0 and B is event 1. A
        // default ParticleBirth is not enabled, which leaves B to receive particles from the test
        // alone.
        system->AddEvent(listA, birth, "Group A");
        system->AddEvent(listB, ParticleBirth(), "Group B");
    }
};

// Does what TwoEvents::BornIn does, for engines that are not part of that struct.
std::vector<int> BornIn(ParticleEvent* e) {
    std::vector<int> out;
    if (auto* ids = Get<IParticleChannelIDR>(e->GetContainer(), ParticleReadID(PARTICLECHANNEL_ID)))
        for (const ParticleID& id : ids->GetValues()) out.push_back(id.born);
    return out;
}

// Same particles in the same events at the same places.
void ExpectSameParticles(ParticleSystemEngine& expected, ParticleSystemEngine& actual) {
    ASSERT_EQ(expected.NumEvents(), actual.NumEvents());
    for (int e = 0; e < expected.NumEvents(); ++e) {
        ParticleEvent* x = expected.GetEvent(e);
        ParticleEvent* y = actual.GetEvent(e);
        // Has to pass before positions are compared: equal lists mean the same particles in the
        // same slots, so one index serves both containers.
        ASSERT_EQ(BornIn(x), BornIn(y)) << "event " << e;
        auto* p = Get<IParticleChannelPoint3R>(x->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
        auto* q = Get<IParticleChannelPoint3R>(y->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
        // An event no particle has reached may have no position channel; there is nothing to
        // compare then.
        if (!p) continue;
        ASSERT_NE(q, nullptr);
        for (int i = 0; i < x->GetContainer()->Count(); ++i) EXPECT_EQ(p->GetValue(i), q->GetValue(i)) << i;
    }
    EXPECT_EQ(expected.NumParticlesGenerated(), actual.NumParticlesGenerated());
}

TEST(ParticleEngine, SavedRunningSystemContinuesIdentically) {
    // All three are built alike. Load brings back the running state into events and actions that
    // already exist, so restored needs the same shape as saved.
    TwoEvents straight, saved, restored;
    straight.engine.UpdateToTime(200);
    // Tick 120 lies on the step grid of 40, so saved and restored together take the same steps as
    // straight, ending at 160 and 200 after the load. A save between grid points would cut the
    // steps differently.
    saved.engine.UpdateToTime(120);
    MemorySave save;
    ASSERT_EQ(saved.engine.Save(&save), IO_OK);
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(restored.engine.Load(&load), IO_OK);
    EXPECT_EQ(restored.engine.GetCurrentTime(), PreciseTimeValue(120));
    EXPECT_EQ(restored.engine.NumParticlesGenerated(), saved.engine.NumParticlesGenerated());
    restored.engine.UpdateToTime(200);

    for (auto [x, y] : {std::pair{straight.a, restored.a}, std::pair{straight.b, restored.b}}) {
        ASSERT_EQ(straight.BornIn(x), restored.BornIn(y));
        auto* p = Get<IParticleChannelPoint3R>(x->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
        auto* q = Get<IParticleChannelPoint3R>(y->GetContainer(), ParticleReadID(PARTICLECHANNEL_POSITION));
        if (!p) continue;
        for (int i = 0; i < x->GetContainer()->Count(); ++i) EXPECT_EQ(p->GetValue(i), q->GetValue(i)) << i;
    }
    EXPECT_EQ(straight.engine.NumParticlesGenerated(), restored.engine.NumParticlesGenerated());

    // A stream for another shape of system is refused without change.
    ParticleSystemEngine single;
    single.AddEvent();
    MemoryLoad wrongShape(save.Bytes());
    // One event cannot take the state of two: the load reports an error and the system stays
    // empty.
    EXPECT_EQ(single.Load(&wrongShape), IO_ERROR);
    EXPECT_EQ(single.NumParticles(), 0);

    // The whole system through the object stream scene files use: the events,
    // their action lists and actions, Birth and the test's wire come back
    // with the running state.
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    GetClassDirectory().AddClass(&sceneSpeedDesc);
    GetClassDirectory().AddClass(&sceneThresholdDesc);
    {
        // Both systems stand in the same scene at once. The first runs through to 200 as the
        // reference, the second is saved at 120.
        SceneTwoEvents sceneStraight, sceneSaved;
        sceneStraight.system->Engine().UpdateToTime(200);
        sceneSaved.system->Engine().UpdateToTime(120);
        // By tick 120 the particles born at 0 and 16 have crossed, at 100 and 116, so the saved
        // state has particles in both events.
        ASSERT_GT(sceneSaved.system->Engine().GetEvent(1)->GetContainer()->Count(), 0);  // the wire was used
        ObjectStreamSave out;
        // Saving starts from the system node alone; the lists, actions and groups must follow
        // through its references, and one root comes back.
        ASSERT_EQ(out.SaveObjects(sceneSaved.systemNode), IO_OK);
        ObjectStreamLoad in(out.Bytes());
        ASSERT_EQ(in.Load(), IO_OK);
        EXPECT_EQ(in.ObjectLoadErrors(), 0);
        ASSERT_EQ(in.Roots().size(), 1u);
        auto* node = static_cast<INode*>(in.Roots()[0]);
        auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef());
        ASSERT_NE(system, nullptr);
        // The system found its node again by itself.
        EXPECT_EQ(system->GetSystemNode(), node);

        ParticleSystemEngine& engine = system->Engine();
        ASSERT_EQ(engine.NumEvents(), 2);
        // Only event A has an enabled Birth, so one list counts as initial.
        EXPECT_EQ(system->NumInitialActionLists(), 1);
        ParticleEvent* a = engine.GetEvent(0);
        ParticleEvent* b = engine.GetEvent(1);
        EXPECT_EQ(a->GetBirth().amount, 10);
        EXPECT_EQ(a->GetBirth().emitStop, 160);
        EXPECT_FALSE(b->GetBirth().enabled);
        auto* list = static_cast<IPFActionList*>(a->GetNode()->GetObjectRef()->GetInterface(PFACTIONLIST_INTERFACE));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->NumActions(), 2);
        ASSERT_EQ(a->NumActions(), 2);
        // The engine's event and the loaded action list must name the same node, not two copies of
        // it.
        EXPECT_EQ(a->GetAction(0).node, list->GetAction(0));
        auto* test = dynamic_cast<SceneThreshold*>(list->GetAction(1)->GetObjectRef());
        ASSERT_NE(test, nullptr);
        // The saved scene still exists beside the loaded one, so the wire could wrongly lead to
        // the old event B. The first check ties it to the loaded event, the second tells that
        // event's node from the original.
        EXPECT_EQ(test->GetNextActionList(list->GetAction(1)), b->GetNode());
        EXPECT_NE(b->GetNode(), sceneSaved.listB);
        // Group 1 belongs to event B; it must show the container the loaded engine is filling and
        // name the loaded system node.
        auto* group = static_cast<IParticleGroup*>(
            system->GetGroupNode(1)->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetParticleContainer(), b->GetContainer());
        EXPECT_EQ(group->GetParticleSystem(), node);

        EXPECT_EQ(engine.GetCurrentTime(), PreciseTimeValue(120));
        EXPECT_EQ(engine.NumParticles(), sceneSaved.system->Engine().NumParticles());
        engine.UpdateToTime(200);
        // Births after the load happen at the node, and the random action
        // continued its sequence instead of starting again from its seed.
        ExpectSameParticles(sceneStraight.system->Engine(), engine);
        EXPECT_EQ(dynamic_cast<SceneSpeed*>(list->GetAction(0)->GetObjectRef())->systemNode, node);
        // Comes last, because engine, list, test and group all point into the loaded objects.
        in.DeleteObjects();
    }
    GetCOREInterface()->ResetScene();
}

// Offset of the content of the first chunk reached through `path` (ids from
// the top), or -1.
long ContentOf(const std::vector<std::uint8_t>& bytes, std::initializer_list<USHORT> path) {
    std::size_t at = 0, end = bytes.size();
    for (USHORT want : path) {
        bool found = false;
        while (at + 6 <= end) {
            USHORT id = static_cast<USHORT>(bytes[at] | bytes[at + 1] << 8);
            std::uint32_t length = LoadLE32(bytes.data() + at + 2) & 0x7FFFFFFFu;
            // A length below six would not carry the walk past the header, and a length of zero
            // would loop forever. One that runs past the enclosing chunk would lead to reads
            // outside it.
            if (length < 6 || at + length > end) return -1;
            if (id == want) {
                // Narrows the search to the inside of the chunk just found, so the next id is
                // looked for among its children and not its siblings.
                end = at + length;
                at += 6;
                found = true;
                break;
            }
            at += length;
        }
        if (!found) return -1;
    }
    return static_cast<long>(at);
}

TEST(ParticleEngine, DamagedSystemStreamsAreRefusedWithoutHarm) {
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    SceneTwoEvents scene;
    scene.system->Engine().UpdateToTime(120);
    const int particles = scene.system->Engine().NumParticles();
    ASSERT_GT(particles, 0);
    MemorySave save;
    ASSERT_EQ(scene.system->Save(&save), IO_OK);
    const std::vector<std::uint8_t> good = save.Bytes();

    // Content offsets of the parts the cases below overwrite. Content begins at least six bytes
    // into the stream, so a result above 0 means found and -1 fails the check that follows.
    const long header = ContentOf(good, {0x0510, 0x0511});
    const long wiring = ContentOf(good, {0x0510, 0x0512, 0x0514});
    const long engineHeader = ContentOf(good, {0x0500, 0x0400});
    const long states = ContentOf(good, {0x0500, 0x0410, 0x0414, 0x0415, 0x0416});
    ASSERT_TRUE(header > 0 && wiring > 0 && engineHeader > 0 && states > 0);
    // Overwrites four bytes in place. Chunk ids, lengths and the total size stay as they were, so
    // these cases damage a value and not the framing.
    auto put = [](std::vector<std::uint8_t>& b, long at, std::uint32_t v) { StoreLE32(b.data() + at, v); };
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"structure version", [&](auto& b) { put(b, header, 2); }},
        {"more events than saved", [&](auto& b) { put(b, header + 4, 3); }},
        {"negative action-node count", [&](auto& b) { put(b, header + 8, 0xFFFFFFFFu); }},
        {"huge action count", [&](auto& b) { put(b, wiring, 0x7FFFFFFFu); }},
        {"action slot out of range", [&](auto& b) { put(b, wiring + 4, 99); }},
        {"test wired to a missing event", [&](auto& b) { put(b, wiring + 16, 5); }},
        {"negative action index", [&](auto& b) { put(b, states, 0xFFFFFFFFu); }},
        {"unknown action-state class", [&](auto& b) { put(b, states + 4, 0x12345678u); }},
        {"truncated in the middle", [&](auto& b) { b.resize(b.size() / 2); }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so the faults do not add up.
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        // A fresh system takes nothing from a damaged part, and says what it
        // lost (the load goes on with the system, not a failure)...
        PFSystemObject fresh;
        MemoryLoad load(bad);
        EXPECT_EQ(fresh.Load(&load), IO_OK) << c.what;
        EXPECT_NE(fresh.LoadLoss(), "") << c.what;
        EXPECT_EQ(fresh.Engine().NumParticles(), 0) << c.what;
        // ...and a running one keeps what it had.
        MemoryLoad again(bad);
        EXPECT_EQ(scene.system->Load(&again), IO_OK) << c.what;
        EXPECT_NE(scene.system->LoadLoss(), "") << c.what;
        EXPECT_EQ(scene.system->Engine().NumParticles(), particles) << c.what;
        EXPECT_EQ(scene.system->Engine().GetCurrentTime(), PreciseTimeValue(120)) << c.what;
        EXPECT_EQ(scene.system->Engine().NumEvents(), 2) << c.what;
    }
    // A sound stream whose running state holds a value no system has: the
    // load goes on, the state is not taken, and the check after the load
    // says why.
    const Case dropped[] = {
        {"engine event count", [&](auto& b) { put(b, engineHeader + 28, 1); }},
        {"zero integration step", [&](auto& b) { put(b, engineHeader + 4, 0); }},
    };
    for (const Case& c : dropped) {
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        MemoryLoad again(bad);
        EXPECT_EQ(scene.system->Load(&again), IO_OK) << c.what;
        EXPECT_NE(scene.system->Engine().CheckLoadedState(GetCOREInterface()->GetAnimRange(),
                                                          GetCOREInterface()->GetTicksPerFrame()),
                  "")
            << c.what;
        EXPECT_EQ(scene.system->Engine().NumParticles(), particles) << c.what;
        EXPECT_EQ(scene.system->Engine().GetCurrentTime(), PreciseTimeValue(120)) << c.what;
        // The zero written into the stream must not replace the step of 40 the system was running
        // with.
        EXPECT_EQ(scene.system->Engine().GetIntegrationStep(), 40) << c.what;
    }
    // Every shorter prefix loses a part cleanly as well.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        PFSystemObject fresh;
        MemoryLoad load(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        fresh.Load(&load);
        EXPECT_NE(fresh.LoadLoss(), "") << n;
        EXPECT_EQ(fresh.Engine().NumParticles(), 0) << n;
    }
    GetCOREInterface()->ResetScene();
}

// Particles 0 and 2 are marked, so they move 2.5 and 10 ticks at speed 2 and reach x = 5 and x =
// 20. Particle 1 is unmarked and stays at tick 10 and x = 0, although its entry asks for 99.
TEST(ParticleEngine, IntegratorAdvancesMarkedParticlesToTheirTimes) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(3);
    auto ensure = [&](ULONG n, ULONG cls) {
        return c->EnsureInterface(ParticleWriteID(n), ParticleChannelClassID(cls), true, ParticleReadID(n),
                                  ParticleWriteID(n), true, nullptr, nullptr, nullptr);
    };
    auto* time = static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord));
    auto* speed = static_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord));
    // No value is set here, so positions start at zero; the orientation made below starts unturned
    // in the same way.
    ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    auto* spin = static_cast<IParticleChannelAngAxisW*>(ensure(PARTICLECHANNEL_SPIN, kAngAxisChannelClassWord));
    ensure(PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord);
    time->SetValue(PreciseTimeValue(10));
    // Setting one particle apart gives the container differing times, so each span has to be
    // measured from the particle's own time.
    time->SetValue(2, PreciseTimeValue(20));
    speed->SetValue(Point3(2, 0, 0));
    spin->SetValue(AngAxis(Point3(0, 0, 1), 0.01f));

    ParticleIntegrator integrator;
    Tab<PreciseTimeValue> times;
    times.SetCount(3);
    times[0] = PreciseTimeValue(12.5f);
    times[1] = PreciseTimeValue(99);
    times[2] = PreciseTimeValue(30);
    BitArray marked(3);
    marked.Set(0);
    marked.Set(2);
    ASSERT_TRUE(integrator.Proceed(c, times, marked));
    auto* pos = Get<IParticleChannelPoint3R>(c, ParticleReadID(PARTICLECHANNEL_POSITION));
    auto* t = Get<IParticleChannelPTVR>(c, ParticleReadID(PARTICLECHANNEL_TIME));
    EXPECT_FLOAT_EQ(pos->GetValue(0).x, 5.0f);
    EXPECT_FLOAT_EQ(pos->GetValue(1).x, 0.0f);
    EXPECT_FLOAT_EQ(pos->GetValue(2).x, 20.0f);
    EXPECT_EQ(t->GetValue(0), PreciseTimeValue(12.5f));
    EXPECT_EQ(t->GetValue(1), PreciseTimeValue(10));

    // Everything to one time: the time channel becomes one value.
    ASSERT_TRUE(integrator.Proceed(c, PreciseTimeValue(40)));
    EXPECT_TRUE(t->IsGlobal());
    // Particle 1 was still at tick 10, so it covers 30 ticks: 60 units at speed 2, and a turn of
    // 30 * 0.01 = 0.3.
    EXPECT_FLOAT_EQ(pos->GetValue(1).x, 60.0f);
    auto* orientation = Get<IParticleChannelQuatR>(c, ParticleReadID(PARTICLECHANNEL_ORIENTATION));
    AngAxis turned(orientation->GetValue(1));
    EXPECT_NEAR(turned.angle, 0.3f, 1e-4f);
    // A container from CreateParticleContainer belongs to the caller and is freed this way; the
    // channel pointers taken from it end with it.
    c->DeleteIObject();
}

// Acceleration changes speed and moves particles as a constant acceleration
// does over the span, in every integration path; the result does not depend
// on how the span is cut into steps; a global zero acceleration leaves a
// global speed global.
TEST(ParticleEngine, IntegratorAppliesAccelerationExactlyOverTheSpan) {
    // Plain pointers to a container and three of its channels. Nothing is freed when a Setup goes
    // away, so each part of the test deletes its container itself.
    struct Setup {
        ParticleContainer* c;
        IParticleChannelPTVW* time;
        IParticleChannelPoint3W* speed;
        IParticleChannelPoint3W* accel;
    };
    // Builds n particles at time 0 and the origin with speed (1, 0, 0). Time and speed are set as
    // one value for all, and the caller sets the acceleration.
    auto make = [](int n) {
        ParticleContainer* c = CreateParticleContainer();
        c->SetCount(n);
        auto ensure = [&](ULONG ch, ULONG cls) {
            return c->EnsureInterface(ParticleWriteID(ch), ParticleChannelClassID(cls), true, ParticleReadID(ch),
                                      ParticleWriteID(ch), true, nullptr, nullptr, nullptr);
        };
        Setup s{c, static_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord)),
                static_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)),
                static_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_ACCELERATION, kPoint3ChannelClassWord))};
        ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
        s.time->SetValue(PreciseTimeValue(0));
        s.speed->SetValue(Point3(1, 0, 0));
        return s;
    };
    // Fetches the channel on each call, so it also works after a step that changed how the values
    // are held.
    auto position = [](ParticleContainer* c, int i) {
        return Get<IParticleChannelPoint3R>(c, ParticleReadID(PARTICLECHANNEL_POSITION))->GetValue(i);
    };
    auto speed = [](ParticleContainer* c, int i) {
        return Get<IParticleChannelPoint3R>(c, ParticleReadID(PARTICLECHANNEL_SPEED))->GetValue(i);
    };
    ParticleIntegrator integrator;

    // Whole container, one time: a global acceleration and a per-particle one.
    for (bool perParticle : {false, true}) {
        Setup s = make(2);
        s.accel->SetValue(Point3(0, 0, -0.01f));
        // Giving one particle its own value turns the global acceleration into a per-particle one,
        // which is the other path to be tried.
        if (perParticle) s.accel->SetValue(1, Point3(0, 0.02f, 0));
        ASSERT_TRUE(integrator.Proceed(s.c, PreciseTimeValue(10)));
        // From x = v * t + a * t * t / 2 and v + a * t over 10 ticks: an acceleration of -0.01
        // gives -0.5 and -0.1 along z, and 0.02 gives 1 and 0.2 along y.
        const Point3 p1 = perParticle ? Point3(10, 1, 0) : Point3(10, 0, -0.5f);
        const Point3 v1 = perParticle ? Point3(1, 0.2f, 0) : Point3(1, 0, -0.1f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(position(s.c, 0)[k], Point3(10, 0, -0.5f)[k], 1e-6f) << perParticle;
            EXPECT_NEAR(speed(s.c, 0)[k], Point3(1, 0, -0.1f)[k], 1e-6f) << perParticle;
            EXPECT_NEAR(position(s.c, 1)[k], p1[k], 1e-6f) << perParticle;
            EXPECT_NEAR(speed(s.c, 1)[k], v1[k], 1e-6f) << perParticle;
        }
        s.c->DeleteIObject();
    }

    // Cut into steps, through the per-particle-time and the single-particle
    // paths, the particle ends where one step takes it.
    Setup once = make(3), steps = make(3);
    for (Setup* s : {&once, &steps}) s->accel->SetValue(Point3(0.003f, -0.002f, 0.001f));
    // This overload moves particle 0 alone to tick 4 while the others stay at 0, so the next call
    // has to cover a different span for each particle.
    ASSERT_TRUE(integrator.Proceed(steps.c, PreciseTimeValue(4), 0));  // now the times differ
    ASSERT_TRUE(integrator.Proceed(steps.c, PreciseTimeValue(9)));
    Tab<PreciseTimeValue> times;
    times.SetCount(3);
    for (int i = 0; i < 3; ++i) times[i] = PreciseTimeValue(30);
    BitArray marked(3);
    marked.Set(0);
    marked.Set(2);
    // Takes particles 0 and 2 from 9 to 30. The next call then has a span left for particle 1
    // alone, and the other two must not be moved again.
    ASSERT_TRUE(integrator.Proceed(steps.c, times, marked));
    ASSERT_TRUE(integrator.Proceed(steps.c, PreciseTimeValue(30)));
    ASSERT_TRUE(integrator.Proceed(once.c, PreciseTimeValue(30)));
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(position(steps.c, i)[k], position(once.c, i)[k], 1e-5f) << i << k;
            EXPECT_NEAR(speed(steps.c, i)[k], speed(once.c, i)[k], 1e-6f) << i << k;
        }
    }
    // Checks the reference run itself against the formula, 30 * 30 / 2 = 450, since two runs that
    // agree could still both be wrong.
    EXPECT_NEAR(position(once.c, 0).x, 30 + 0.003f * 450, 1e-4f);
    once.c->DeleteIObject();
    steps.c->DeleteIObject();

    // A freshly made (zero) acceleration changes nothing and keeps speed global.
    Setup still = make(4);
    still.accel->SetValue(Point3(0, 0, 0));
    ASSERT_TRUE(integrator.Proceed(still.c, PreciseTimeValue(8)));
    // A speed held as one value must not be spread into one per particle when the acceleration
    // adds nothing to it.
    EXPECT_TRUE(Get<IParticleChannelPoint3R>(still.c, ParticleReadID(PARTICLECHANNEL_SPEED))->IsGlobal());
    EXPECT_EQ(position(still.c, 3), Point3(8, 0, 0));
    still.c->DeleteIObject();
}

// Two containers with the same seed have separate generators that give the same sequence, so
// drawing from one does not advance the other. Init on a container that already has a generator
// starts its sequence again, and a second Release reports that there was nothing left to release.
TEST(RandObjLinker, OneSeededGeneratorPerContainer) {
    RandObjLinker linker;
    ParticleContainer* a = CreateParticleContainer();
    ParticleContainer* b = CreateParticleContainer();
    EXPECT_EQ(linker.GetRandGenerator(a), nullptr);
    EXPECT_FALSE(linker.Init(nullptr, 1));
    ASSERT_TRUE(linker.Init(a, 12345));
    ASSERT_TRUE(linker.Init(b, 12345));
    EXPECT_NE(linker.GetRandGenerator(a), linker.GetRandGenerator(b));
    int first = linker.GetRandGenerator(a)->rand();
    EXPECT_EQ(linker.GetRandGenerator(b)->rand(), first);
    linker.Init(a, 12345);
    EXPECT_EQ(linker.GetRandGenerator(a)->rand(), first);
    EXPECT_TRUE(linker.Release(a));
    EXPECT_FALSE(linker.Release(a));
    EXPECT_EQ(linker.GetRandGenerator(a), nullptr);
    a->DeleteIObject();
    b->DeleteIObject();
}

}  // namespace
