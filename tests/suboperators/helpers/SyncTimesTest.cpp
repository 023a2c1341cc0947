// Per-particle times by synchronisation type, and the scene collections.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

using namespace SubOperators;

namespace {

// Ticks per frame, set on the interface in SetUp. Expected times written as frames times this
// value are in ticks, so 50 frames are 8000.
constexpr int kTpf = 160;

// Each test starts with a container of three particles and adds just the channels it needs through
// Times, so a missing channel can be tested before it is written.
class SyncTimes : public ::testing::Test {
protected:
    void SetUp() override {
        // GetSyncTimes has no parameter for the frame length, so it is fixed here for the lifespan
        // results to be predictable.
        GetCOREInterface()->SetTicksPerFrame(kTpf);
        container = CreateParticleContainer();
        container->SetCount(3);
        channels = static_cast<IChannelContainer*>(container);
    }
    // The channels pointer is a second view of the same object and must not be deleted as well.
    void TearDown() override { container->DeleteIObject(); }

    // Writes a precise-time channel of the container (created when missing).
    void Times(ULONG number, std::vector<PreciseTimeValue> values) {
        // A repeated call for the same channel number overwrites the earlier values, which the
        // event duration test uses to move time on.
        auto* w = static_cast<IParticleChannelPTVW*>(channels->EnsureInterface(
            ParticleWriteID(number), ParticleChannelClassID(kPTVChannelClassWord), true, ParticleReadID(number),
            ParticleWriteID(number), true, nullptr, nullptr, nullptr));
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_NE(w, nullptr);
        for (size_t i = 0; i < values.size(); ++i) w->SetValue(int(i), values[i]);
    }
    // Runs GetSyncTimes over the three particles and returns the times. The success flag goes out
    // through ok, which may be null when the caller does not need it.
    std::vector<int> Sync(int type, IParticleChannelBoolR* filter = nullptr, IParticleChannelPTVR* supplied = nullptr,
                          bool* ok = nullptr) {
        Tab<int> times;
        times.SetCount(3);
        for (int i = 0; i < 3; ++i) times[i] = -7;  // marks entries left unwritten
        bool done = GetSyncTimes(type, container, channels, nullptr, 3, times, filter, supplied);
        if (ok) *ok = done;
        return {times[0], times[1], times[2]};
    }

    ParticleContainer* container = nullptr;
    IChannelContainer* channels = nullptr;
};

TEST(LifespanSync, PercentFramesOfTheLifespan) {
    struct Case {
        PreciseTimeValue age, lifespan;
        int ticks;
    };
    // One percent of the lifespan counts as one frame. An age of 2400 ticks out of 4800 is 50
    // percent, so 50 * 160 = 8000 ticks. In the fifth row 1000000 * 100 * 160 is 16000000000,
    // beyond the largest int.
    const Case cases[] = {
        {PreciseTimeValue(15 * kTpf), PreciseTimeValue(30 * kTpf), 50 * kTpf},  // half way: 50 frames
        {PreciseTimeValue(30 * kTpf), PreciseTimeValue(30 * kTpf), 100 * kTpf},
        {PreciseTimeValue(100), PreciseTimeValue(0), 0},  // no lifespan
        {PreciseTimeValue(0), PreciseTimeValue(30 * kTpf), 0},
        // Far past a tiny lifespan the product leaves the int range and is held at its end.
        {PreciseTimeValue(1000000), PreciseTimeValue(1), INT_MAX},
        {PreciseTimeValue(-1000000), PreciseTimeValue(1), INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LifespanSyncTime(c.age, c.lifespan, kTpf), c.ticks)
            << c.age.AsDoubleTicks() << " of " << c.lifespan.AsDoubleTicks();
}

TEST_F(SyncTimes, EveryTypeReadsItsChannels) {
    bool ok = false;
    // Without a Time channel nothing can be computed.
    Sync(kSyncAbsoluteTime, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok);

    Times(PARTICLECHANNEL_TIME, {1000, 2000, 3000});
    EXPECT_EQ(Sync(kSyncAbsoluteTime), (std::vector<int>{1000, 2000, 3000}));
    Sync(kSyncParticleAge, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok);  // no birth times yet
    Times(PARTICLECHANNEL_BIRTHTIME, {0, 400, 3000});
    // Age is time minus birth time: 1000 - 0, 2000 - 400 and 3000 - 3000.
    EXPECT_EQ(Sync(kSyncParticleAge), (std::vector<int>{1000, 1600, 0}));

    // Lifespan from death - birth while there is no Lifespan channel.
    Sync(kSyncParticleLifespan, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok);
    Times(PARTICLECHANNEL_DEATHTIME, {2000, 400, 3000 + 30 * kTpf});
    // Particle 0 lives 2000 - 0 ticks and is 1000 old, hence 50 percent. Particle 1 dies at its
    // birth, and its zero lifespan gives 0 instead of a division. Particle 2 has age 0.
    EXPECT_EQ(Sync(kSyncParticleLifespan), (std::vector<int>{50 * kTpf, 0, 0}));
    Times(PARTICLECHANNEL_LIFESPAN, {4000, 1600, 30 * kTpf});
    // The Lifespan channel now takes precedence over death minus birth: particle 0 is at 1000 of
    // 4000, or 25 percent, where the death time would still give 50.
    EXPECT_EQ(Sync(kSyncParticleLifespan), (std::vector<int>{25 * kTpf, 100 * kTpf, 0}));

    // Supplied times; an unknown type answers 0 for every particle.
    Sync(kSyncTimeDataInput, nullptr, nullptr, &ok);
    EXPECT_FALSE(ok);
    ParticleChannelPTV supplied;
    supplied.SetCount(3);
    supplied.SetValue(1, PreciseTimeValue(77, 0.25f));
    // Only the whole ticks are taken: 77 with a fraction of 0.25 gives 77. The entries never set
    // read as 0.
    EXPECT_EQ(Sync(kSyncTimeDataInput, nullptr, &supplied), (std::vector<int>{0, 77, 0}));
    // The zeros are really written, since untouched entries would still hold -7.
    EXPECT_EQ(Sync(5, nullptr, nullptr, &ok), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(ok);

    // A filter leaves the entries of rejected particles as they were.
    ParticleChannelBool filter;
    filter.SetCount(3);
    filter.SetValue(1, true);
    EXPECT_EQ(Sync(kSyncAbsoluteTime, &filter, nullptr, &ok), (std::vector<int>{-7, 2000, -7}));
    EXPECT_TRUE(ok);
}

TEST_F(SyncTimes, EventDurationCreatesTheEventStartOfNewParticles) {
    Times(PARTICLECHANNEL_TIME, {500, 600, 700});
    auto* isNew = static_cast<IParticleChannelNewW*>(channels->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_NEW), ParticleChannelClassID(kNewChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_NEW), ParticleWriteID(PARTICLECHANNEL_NEW), true, nullptr, nullptr, nullptr));
    ASSERT_NE(isNew, nullptr);
    // Has to come before the SetNew calls, since it would wipe out their marks. Particle 1 stays
    // old.
    isNew->SetAllOld();
    isNew->SetNew(0);
    isNew->SetNew(2);
    // Confirms that the channel is absent, so that its presence after Sync is a side effect of
    // GetSyncTimes.
    EXPECT_EQ(container->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART)), nullptr);
    // New particles start their event at the current time, so their duration is 0. Particle 1 is
    // old and has no recorded start, so it is measured from 0 and gives 600.
    EXPECT_EQ(Sync(kSyncEventDuration), (std::vector<int>{0, 600, 0}));
    ASSERT_NE(container->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART)), nullptr);
    // Later steps measure from the stored start.
    Times(PARTICLECHANNEL_TIME, {900, 900, 900});
    // The stored starts are 500, 0 and 700, so time 900 gives 400, 900 and 200. Particles 0 and 2
    // are still marked new, yet their existing starts are not overwritten.
    EXPECT_EQ(Sync(kSyncEventDuration), (std::vector<int>{400, 900, 200}));
}

// ---- collections ----

class Collections : public ::testing::Test {
protected:
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

// A minimal concrete test operator. The collections need it only for its link to the next event;
// its Proceed result plays no part in them.
class PassTest : public PFSimpleTest {
public:
    ClassDesc* GetClassDesc() const override { return nullptr; }
    bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*, BitArray&,
                 Tab<float>&) override {
        return true;
    }
};

// Copies the list into a vector so that EXPECT_EQ compares contents and order in one step.
std::vector<INode*> Nodes(const Tab<INode*>& list) {
    std::vector<INode*> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list[i]);
    return v;
}

TEST_F(Collections, EventsThroughTestsOnceEachAndTheSystemsGroups) {
    Interface* ip = GetCOREInterface();
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    auto* listA = new PFActionListObject;
    auto* listB = new PFActionListObject;
    INode* eventA = ip->CreateObjectNode(listA, "A");
    INode* eventB = ip->CreateObjectNode(listB, "B");
    // A sends to B and B back to A: a loop.
    auto* toB = new PassTest;
    auto* toA = new PassTest;
    INode* toBNode = ip->CreateObjectNode(toB, "to B");
    INode* toANode = ip->CreateObjectNode(toA, "to A");
    // Links the test to the event that receives its particles, and passes the test's own node
    // along with it.
    toB->SetNextActionList(eventB, toBNode);
    toA->SetNextActionList(eventA, toANode);
    listA->AppendAction(toBNode);
    listB->AppendAction(toANode);
    ParticleBirth birth;
    birth.enabled = true;
    system->AddEvent(eventA, birth, "Group A");
    system->AddEvent(eventB, ParticleBirth(), "Group B");

    Tab<INode*> events;
    CollectSystemEvents(systemNode, events);
    // Following the links gives A, B and then A again; the walk has to stop there, because A is
    // already listed.
    EXPECT_EQ(Nodes(events), (std::vector<INode*>{eventA, eventB}));
    CollectEvents(eventB, events);  // already listed: nothing more
    EXPECT_EQ(events.Count(), 2);
    // Neither a null node nor an event node adds anything, and the entries collected so far stay
    // in place.
    CollectSystemEvents(nullptr, events);
    CollectSystemEvents(eventA, events);  // not a system
    EXPECT_EQ(events.Count(), 2);

    Tab<INode*> groups;
    CollectParticleGroups(ip->GetRootNode(), groups, systemNode);
    // The groups come back in the order in which their events were added to the system.
    EXPECT_EQ(Nodes(groups), (std::vector<INode*>{system->GetGroupNode(0), system->GetGroupNode(1)}));
    Tab<INode*> none;
    CollectParticleGroups(ip->GetRootNode(), none, eventA);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_NE(PFSystemFromNode(systemNode), nullptr);
    EXPECT_EQ(PFSystemFromNode(eventA), nullptr);
    EXPECT_EQ(GroupSelectionFromNode(nullptr), nullptr);
}

TEST_F(Collections, GroupsAndTheirMembers) {
    Interface* ip = GetCOREInterface();
    // outer (open head) > inner (closed head) > leaf ; outer > other
    INode* outer = ip->CreateObjectNode(nullptr, "outer");
    INode* inner = ip->CreateObjectNode(nullptr, "inner", outer);
    INode* leaf = ip->CreateObjectNode(nullptr, "leaf", inner);
    INode* other = ip->CreateObjectNode(nullptr, "other", outer);
    outer->SetGroupHead(TRUE);
    outer->SetGroupHeadOpen(TRUE);
    inner->SetGroupHead(TRUE);
    inner->SetGroupMember(TRUE);
    leaf->SetGroupMember(TRUE);
    other->SetGroupMember(TRUE);

    // The outer head is open, so the closed inner head is the highest one that counts for the
    // leaf.
    EXPECT_EQ(GetOutermostClosedGroupHead(leaf), inner);
    EXPECT_EQ(GetOutermostClosedGroupHead(other), other);  // every head above it is open
    EXPECT_EQ(GetOutermostClosedGroupHead(outer), outer);
    EXPECT_EQ(GetOutermostClosedGroupHead(nullptr), nullptr);
    outer->SetGroupHeadOpen(FALSE);
    // With both heads closed, the outermost wins over the nearer one.
    EXPECT_EQ(GetOutermostClosedGroupHead(leaf), outer);

    Tab<INode*> members, children, all;
    CollectGroupMemberNodes(outer, members);
    // The inner node is a member but also a head, so its own member stands in for it. The starting
    // head is not listed either.
    EXPECT_EQ(Nodes(members), (std::vector<INode*>{leaf, other}));
    CollectChildNodes(outer, children);
    // The starting node comes first, followed by its direct children. The leaf, one level further
    // down, is left out.
    EXPECT_EQ(Nodes(children), (std::vector<INode*>{outer, inner, other}));
    CollectChildAndMemberNodes(outer, all);
    // The combined walk also leaves out both heads and lists each remaining node once.
    EXPECT_EQ(Nodes(all), (std::vector<INode*>{leaf, other}));
}

}  // namespace
