// Channel preparation: before the outputs write, every standard channel they
// name in their masks exists, and particles new in the event hold the
// channel's default; particles already there keep their values.
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

using namespace steptest;

namespace {

// Runs one evaluation of a single output with the mask over the container.
bool RunMask(IObject* container, int mask, int mapChannel = -1000, INode* action = nullptr,
             StepContext* given = nullptr) {
    Owned owned;
    auto* out = owned(new RecordingOutput("A", nullptr));
    out->mask = mask;
    out->mapChannel = mapChannel;
    StepContext local;
    // A caller that needs state to carry over from one evaluation to the next passes its own
    // context; otherwise each call starts with a fresh one.
    StepContext& context = given ? *given : local;
    context.subs = {out};
    // Proceed can move the end of the step, so it gets a variable and not a temporary.
    PreciseTimeValue end(10);
    bool ok = context.Proceed(container, PreciseTimeValue(0), end, action);
    // A given context outlives this call while the output belongs to the local owner, so the list
    // must not keep the pointer.
    context.subs.clear();
    return ok;
}

// Particles 1 and 3 are new, 0 and 2 were there before. Alternating them shows whether a default
// is written per particle or over the whole channel.
const std::vector<bool> kSomeNew = {false, true, false, true};

TEST(StepChannels, ValueRowsByState) {
    const Point3 old(7, 7, 7);
    const Point3 unit(1, 1, 1);
    const Point3 zero(0, 0, 0);
    // Absent means the container has no scale channel yet. The other three start with old values
    // in it, and InitialiseOff uses the same new flags as SomeNew, so only the container's
    // initialise setting separates those two.
    enum State { Absent, AllNew, SomeNew, InitialiseOff };
    struct Case {
        const char* what;
        State state;
        std::vector<Point3> expected;
        // Whether the channel must end up holding one value for all particles instead of one per
        // particle.
        bool global;
    } cases[] = {
        {"absent: created with one value", Absent, {unit, unit, unit, unit}, true},
        {"all new: whole channel", AllNew, {unit, unit, unit, unit}, true},
        {"some new: only the new", SomeNew, {old, unit, old, unit}, false},
        {"initialise off: untouched", InitialiseOff, {old, old, old, old}, false},
    };
    for (const Case& c : cases) {
        auto* container = new InitialisingContainer;
        // The reference keeps the container alive for this pass of the loop; the raw pointer
        // remains for the setting that only this container class has.
        ContainerRef owner(container);
        container->forceInitialise = c.state != InitialiseOff;
        container->SetCount(4);
        auto* isNew = Ensure<IParticleChannelNewW>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord);
        // AllNew flags every particle, Absent flags none, and the other two follow kSomeNew. With
        // SomeNew, particle 1 gives false || (true && true), so it is new, and particle 0 is not.
        // Absent still expects the default everywhere, because a channel just created has no
        // earlier values to keep.
        for (int i = 0; i < 4; ++i) isNew->SetValue(i, c.state == AllNew || (c.state != Absent && kSomeNew[size_t(i)]));
        Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
        Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord);
        if (c.state != Absent) {
            auto* scale = Ensure<IParticleChannelPoint3W>(container, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
            // Written particle by particle, so the channel starts out non-global. The AllNew row
            // therefore also proves that the step turns it into a single value.
            for (int i = 0; i < 4; ++i) scale->SetValue(i, old);
        }
        ASSERT_TRUE(RunMask(container, 0x40)) << c.what;
        auto* scale = Read<IParticleChannelPoint3R>(container, PARTICLECHANNEL_SCALE);
        ASSERT_NE(scale, nullptr) << c.what;
        EXPECT_EQ(scale->IsGlobal(), c.global) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(scale->GetValue(i), c.expected[size_t(i)]) << c.what << " " << i;
    }
}

TEST(StepChannels, MasksEnsureTheirRowsWithTheirDefaults) {
    // Speed also needs position; accel needs speed and position; spin needs
    // rotation. Each channel created whole with its default.
    ContainerRef container(MakeStepContainer(3));
    // Six mask bits stand against nine channels checked below, so some of them can only appear
    // because another channel depends on them.
    ASSERT_TRUE(RunMask(container, 0x1 | 0x4000 | 0x10000 | 0x4 | 0x400 | 0x1000));
    auto point = [&](ULONG ch) { return Read<IParticleChannelPoint3R>(container, ch); };
    for (ULONG ch : {PARTICLECHANNEL_ACCELERATION, PARTICLECHANNEL_SPEED, PARTICLECHANNEL_POSITION}) {
        ASSERT_NE(point(ch), nullptr) << std::hex << ch;
        EXPECT_TRUE(point(ch)->IsGlobal());
        // Index 2 is the last of the three particles; a global channel answers every index with
        // its one value.
        EXPECT_EQ(point(ch)->GetValue(2), Point3(0, 0, 0));
    }
    auto* spin = Read<IParticleChannelAngAxisR>(container, PARTICLECHANNEL_SPIN);
    auto* rotation = Read<IParticleChannelQuatR>(container, PARTICLECHANNEL_ORIENTATION);
    auto* death = Read<IParticleChannelPTVR>(container, PARTICLECHANNEL_DEATHTIME);
    auto* mass = Read<IParticleChannelFloatR>(container, PARTICLECHANNEL_MASS);
    auto* matrix = Read<IParticleChannelMatrix3R>(container, PARTICLECHANNEL_SCRIPTMATRIX);
    auto* selected = Read<IParticleChannelBoolR>(container, PARTICLECHANNEL_SELECTION);
    // One check covers all six pointers before any of them is dereferenced.
    ASSERT_TRUE(spin && rotation && death && mass && matrix && selected);
    // The default spin has a zero angle but still a unit axis, not a zero vector.
    EXPECT_EQ(spin->GetValue(1).axis, Point3(0, 0, 1));
    EXPECT_EQ(spin->GetValue(1).angle, 0.0f);
    EXPECT_EQ(rotation->GetValue(1), Quat(0, 0, 0, 1));
    // An infinite death time means that a particle does not die until something sets an earlier
    // time.
    EXPECT_EQ(death->GetValue(1), PreciseTimeValue::PositiveInfinity());
    EXPECT_EQ(mass->GetValue(1), 1.0f);
    Matrix3 identity;
    identity.IdentityMatrix();
    EXPECT_TRUE(matrix->GetValue(1) == identity);
    EXPECT_FALSE(selected->GetValue(1));
    // Nothing the masks did not name.
    EXPECT_EQ(Read<IParticleChannelPoint3R>(container, PARTICLECHANNEL_SCALE), nullptr);
    EXPECT_EQ(Read<IParticleChannelPTVR>(container, PARTICLECHANNEL_LIFESPAN), nullptr);
}

// Unlike the other channels, this one has no fixed default: a new particle gets the value of its
// own time channel. The result stays global only if the particle time is global too.
TEST(StepChannels, TimeInEventTakesEachParticlesOwnTime) {
    // The times all differ, so a value taken from the wrong particle shows up, and 4.25 checks
    // that the fraction of a tick is kept.
    const std::vector<PreciseTimeValue> times = {PreciseTimeValue(3), PreciseTimeValue(4.25), PreciseTimeValue(5),
                                                 PreciseTimeValue(6)};
    struct Case {
        const char* what;
        bool perParticleTimes;
        bool existing;
        std::vector<double> expected;
        bool global;
    } cases[] = {
        {"absent, one global particle time", false, false, {9, 9, 9, 9}, true},
        {"absent, per-particle times", true, false, {3, 4.25, 5, 6}, false},
        {"existing, some new", true, true, {-1, 4.25, -1, 6}, false},
    };
    for (const Case& c : cases) {
        auto* container = new InitialisingContainer;
        ContainerRef owner(container);
        container->SetCount(4);
        auto* isNew = Ensure<IParticleChannelNewW>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord);
        for (int i = 0; i < 4; ++i) isNew->SetValue(i, kSomeNew[size_t(i)]);
        auto* time = Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
        // Setting by index makes the time channel per particle, while the call without an index
        // gives all particles the single time 9. In the second row the event channel is absent, so
        // particles 0 and 2 also take their times, 3 and 5, although they are not flagged as new.
        if (c.perParticleTimes)
            for (int i = 0; i < 4; ++i) time->SetValue(i, times[size_t(i)]);
        else
            time->SetValue(PreciseTimeValue(9));
        Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord);
        if (c.existing) {
            auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
            auto* inEvent = static_cast<IParticleChannelPTVW*>(cc->EnsureInterface(
                ParticleWriteID(PARTICLECHANNEL_EVENTSTART), ParticleChannelClassID(kPTVChannelClassWord), true,
                ParticleReadID(PARTICLECHANNEL_EVENTSTART), ParticleWriteID(PARTICLECHANNEL_EVENTSTART), false, nullptr,
                nullptr, nullptr));
            // One global -1 stands for an earlier entry time. The step has to split it: particles
            // 0 and 2 keep -1, while 1 and 3 take 4.25 and 6.
            inEvent->SetValue(PreciseTimeValue(-1));
        }
        ASSERT_TRUE(RunMask(container, 0x8000)) << c.what;
        auto* inEvent = Read<IParticleChannelPTVR>(container, PARTICLECHANNEL_EVENTSTART);
        ASSERT_NE(inEvent, nullptr);
        EXPECT_EQ(inEvent->IsGlobal(), c.global) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(inEvent->GetValue(i), c.expected[size_t(i)]) << c.what << " " << i;
    }
}

TEST(StepChannels, MaterialIndexOfNewParticlesIsResetEvenWithoutInitialise) {
    auto* container = new InitialisingContainer;
    ContainerRef owner(container);
    // With this setting ValueRowsByState expects scale to stay untouched; the material index is
    // the exception and is reset anyway.
    container->forceInitialise = false;
    container->SetCount(4);
    auto* isNew = Ensure<IParticleChannelNewW>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord);
    for (int i = 0; i < 4; ++i) isNew->SetValue(i, kSomeNew[size_t(i)]);
    Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    Ensure<IParticleChannelPTVW>(container, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord);
    // The channel starts as a single 5 for all particles, so resetting only particles 1 and 3 to 0
    // forces it to become per particle.
    Ensure<IParticleChannelIntW>(container, PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord)->SetValue(5);
    ASSERT_TRUE(RunMask(container, 0x8));
    auto* material = Read<IParticleChannelIntR>(container, PARTICLECHANNEL_MTLINDEX);
    EXPECT_EQ(std::vector<int>(material->GetValues().begin(), material->GetValues().end()),
              (std::vector<int>{5, 0, 5, 0}));
}

TEST(StepChannels, MappingRowSwitchesReportedMapChannelsOn) {
    ContainerRef container(MakeStepContainer(3));
    // Channel 1 is reported; 200 lies outside -2..100 and is skipped.
    Owned owned;
    auto* a = owned(new RecordingOutput("A", nullptr));
    a->mask = 0x2;
    a->mapChannel = 1;
    auto* b = owned(new RecordingOutput("B", nullptr));
    b->mask = 0x2;
    b->mapChannel = 200;
    StepContext context;
    context.subs = {a, b};
    PreciseTimeValue end(10);
    ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    auto* mapping =
        static_cast<IParticleChannelMappingR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(mapping->GetMapSupport(1));
    // Channel 0 lies inside the accepted range but no output reported it, so being in range is not
    // enough to switch a channel on.
    EXPECT_FALSE(mapping->GetMapSupport(0));
    IParticleChannelMapR* map = mapping->GetMapReadChannel(1);
    ASSERT_NE(map, nullptr);
    // The new map channel is shared: particle 2 reads the same one-entry vertex list as the
    // others, and that entry is the origin.
    EXPECT_TRUE(map->IsShared());
    ASSERT_NE(map->GetUVVert(2), nullptr);
    ASSERT_EQ(map->GetUVVert(2)->Count(), 1);
    EXPECT_EQ((*map->GetUVVert(2))[0], Point3(0, 0, 0));
}

TEST(StepChannels, GroupSelectionEntryOfTheOperatorsKey) {
    ContainerRef container(MakeStepContainer(4, {true, true, true, true}));
    // One context serves all four evaluations, because its state remembers which action created
    // the group entry.
    StepContext context;
    context.selectionKey = 0x1ABCDE;
    // Real scene nodes: a channel keeps its creator's node handle.
    INode* action = GetCOREInterface()->CreateObjectNode(new DummyObject, "Action");
    INode* otherAction = GetCOREInterface()->CreateObjectNode(new DummyObject, "Other action");
    ASSERT_TRUE(RunMask(container, 0x800, -1000, action, &context));

    auto* group = static_cast<IParticleChannelKeyedGroup*>(container->GetInterface(kKeyedGroupChannelInterfaceID));
    ASSERT_NE(group, nullptr);
    IObject* selectedObject = nullptr;
    // The entry is looked up by the operator's selection key. FindEntry returns its index and
    // hands back the selection object through the second argument.
    int index = group->FindEntry(0x1ABCDE, &selectedObject);
    ASSERT_GE(index, 0);
    // These pointers are fetched once and used after the later evaluations too, so the test relies
    // on the step keeping the entry's channels and not replacing them.
    auto* selected =
        static_cast<IParticleChannelBoolW*>(selectedObject->GetInterface(ParticleWriteID(kBoolChannelWord)));
    auto* times = static_cast<IParticleChannelPTVW*>(
        group->GetTimeChannel(index)->GetInterface(ParticleWriteID(kPTVChannelWord)));
    auto* timesR =
        static_cast<IParticleChannelPTVR*>(group->GetTimeChannel(index)->GetInterface(ParticleReadID(kPTVChannelWord)));
    auto* selectedR =
        static_cast<IParticleChannelBoolR*>(selectedObject->GetInterface(ParticleReadID(kBoolChannelWord)));
    // Negative infinity is the default time of a particle in the entry; the first run wrote it
    // because all four particles were new.
    EXPECT_EQ(timesR->GetValue(3), PreciseTimeValue::NegativeInfinity());
    EXPECT_EQ(context.state.groupEntryCreator, action);

    // Some particles new in a later step: the creating action resets them, any
    // other action leaves the entry alone.
    auto* isNew = Ensure<IParticleChannelNewW>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord);
    // Replaces the all-new flags the container started with, so from here on only particles 1 and
    // 3 can be reset.
    for (int i = 0; i < 4; ++i) isNew->SetValue(i, kSomeNew[size_t(i)]);
    // Puts the entry into a state that differs from both defaults, selected and with time 5, so
    // that a reset is visible. It is called again after a run that has reset some particles.
    auto selectAll = [&] {
        selected->SetValue(true);
        times->SetValue(PreciseTimeValue(5));
    };
    selectAll();
    ASSERT_TRUE(RunMask(container, 0x800, -1000, otherAction, &context));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(selectedR->GetValue(i)) << i;

    ASSERT_TRUE(RunMask(container, 0x800, -1000, action, &context));
    // Particles 1 and 3 fall back to unselected and negative infinity, while 0 and 2 keep their
    // selection and the time 5.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(selectedR->GetValue(i), !kSomeNew[size_t(i)]) << i;
        EXPECT_EQ(timesR->GetValue(i), kSomeNew[size_t(i)] ? PreciseTimeValue::NegativeInfinity() : 5.0) << i;
    }
    // After Init another action's entry is not this operator's to reset.
    context.state.Init(container, nullptr, nullptr);
    selectAll();
    // The arguments are the same as in the run that did reset, so the call to Init alone makes the
    // difference: the state no longer names this action as the creator.
    ASSERT_TRUE(RunMask(container, 0x800, -1000, action, &context));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(selectedR->GetValue(i)) << i;
    // Four evaluations with the same key must reuse the entry and not add another.
    EXPECT_EQ(group->NumEntries(), 1);
}

}  // namespace
