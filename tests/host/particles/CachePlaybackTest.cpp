// Playing a particle system back from recorded states: a system restored at
// a recorded time and run on equals a straight run byte for byte (every
// channel of every event, the particles waiting to join, the birth indexes
// and the random draws of the actions), updates restore only when that saves
// steps, and the action-state slots round-trip (older streams load too).
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/object/ClassDesc.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

#include "tests/support/CacheFixtures.h"
#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

namespace cache_playback {

template <class I>
I* Get(IObject* c, Interface_ID id) {
    return static_cast<I*>(c->GetInterface(id));
}

// New particles get a speed of (1, random, 0) per tick from the container's
// generator, so a restore that lost the generators' places would go astray.
class RandomPush : public PFSimpleOperator {
public:
    ClassDesc* GetClassDesc() const override;
    bool Proceed(IObject* c, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*) override {
        auto* isNew = Get<IParticleChannelNewR>(c, ParticleReadID(PARTICLECHANNEL_NEW));
        auto* speedW = CacheFixtures::EnsureChannel<IParticleChannelPoint3W>(c, PARTICLECHANNEL_SPEED,
                                                                            kPoint3ChannelClassWord);
        RandGenerator* random = GetRandGenerator(c);
        if (!isNew || !speedW || !random) return true;
        std::span<Point3> speed = speedW->GetWritableValues();
        for (size_t k = 0; k < speed.size(); ++k)
            if (isNew->IsNew(static_cast<int>(k))) speed[k] = Point3(1.0f, random->Rand11(), 0.0f);
        return true;
    }
};

// Sends the particles beyond a line to the next event: x above the limit, or
// y below it.
class Route : public PFSimpleTest {
public:
    ClassDesc* GetClassDesc() const override;
    bool Proceed(IObject* c, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*,
                 BitArray& result, Tab<float>&) override {
        auto* p = Get<IParticleChannelPoint3R>(c, ParticleReadID(PARTICLECHANNEL_POSITION));
        if (!p) return true;
        for (int i = 0; i < result.GetSize(); ++i) {
            Point3 at = p->GetValue(i);
            if (alongX ? at.x > limit : at.y < limit) result.Set(i);
        }
        return true;
    }
    bool alongX = true;
    float limit = 100.0f;
};

template <class T>
class PlainDesc : public ClassDesc {
public:
    explicit PlainDesc(Class_ID id) : id_(id) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new T; }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const TCHAR* Category() override { return ""; }

private:
    Class_ID id_;
};
PlainDesc<RandomPush> randomPushDesc(Class_ID(0x51a0ca01, 0x7001));
PlainDesc<Route> routeDesc(Class_ID(0x51a0ca02, 0x7001));
ClassDesc* RandomPush::GetClassDesc() const { return &randomPushDesc; }
ClassDesc* Route::GetClassDesc() const { return &routeDesc; }

// Event A: Birth, the random push, a route to B (x > 100) and the cache.
// Event B: a route back to A (y < -30), so particles wait between events.
struct System {
    PFSystemObject* system = new PFSystemObject;
    INode* node = nullptr;
    CacheFixtures::TestStateCacheAction* cache = new CacheFixtures::TestStateCacheAction;

    System() {
        Interface* ip = GetCOREInterface();
        node = ip->CreateObjectNode(system, "Cached System");
        system->SetSystemNode(node);
        system->Engine().SetIntegrationStep(40);
        auto* a = new PFActionListObject;
        auto* b = new PFActionListObject;
        INode* listA = ip->CreateObjectNode(a, "Cached A");
        INode* listB = ip->CreateObjectNode(b, "Cached B");
        a->AppendAction(ip->CreateObjectNode(new RandomPush, "Push"));
        auto* toB = new Route;
        INode* toBNode = ip->CreateObjectNode(toB, "To B");
        toB->SetNextActionList(listB, toBNode);
        a->AppendAction(toBNode);
        a->AppendAction(ip->CreateObjectNode(cache, "Cache"));
        auto* toA = new Route;
        toA->alongX = false;
        toA->limit = -30.0f;
        INode* toANode = ip->CreateObjectNode(toA, "To A");
        toA->SetNextActionList(listA, toANode);
        b->AppendAction(toANode);
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 60;
        birth.emitStart = 0;
        birth.emitStop = 480;
        system->AddEvent(listA, birth, "Cached Group A");
        system->AddEvent(listB, ParticleBirth(), "Cached Group B");
    }
    ParticleSystemEngine& Engine() { return system->Engine(); }
};

// Every event's particles and waiting particles equal, byte for byte.
void ExpectSameSystems(ParticleSystemEngine& expected, ParticleSystemEngine& actual) {
    ASSERT_EQ(expected.NumEvents(), actual.NumEvents());
    EXPECT_EQ(expected.GetCurrentTime(), actual.GetCurrentTime());
    EXPECT_EQ(expected.NumParticlesGenerated(), actual.NumParticlesGenerated());
    for (int e = 0; e < expected.NumEvents(); ++e) {
        PFEventState x, y;
        ASSERT_TRUE(expected.CaptureEventState(e, x));
        ASSERT_TRUE(actual.CaptureEventState(e, y));
        EXPECT_EQ(CacheFixtures::SameParticles(x.container, y.container), "") << "event " << e;
        EXPECT_EQ(CacheFixtures::SameParticles(x.waiting, y.waiting), "") << "waiting of event " << e;
        CacheFixtures::ReleaseState(x);
        CacheFixtures::ReleaseState(y);
    }
}

TEST(CachePlayback, RestoredSystemRunsOnLikeAStraightRun) {
    System straight, cached;
    straight.cache->answers = false;
    straight.Engine().UpdateToTime(520);
    ASSERT_GT(straight.Engine().GetEvent(1)->GetContainer()->Count(), 0);  // particles moved to B

    // Record at 160 and 320, then go back before the first: the system starts
    // again from its start (nothing recorded before 100).
    cached.Engine().UpdateToTime(160);
    cached.cache->Record(cached.Engine());
    cached.Engine().UpdateToTime(320);
    cached.cache->Record(cached.Engine());
    // The recording found particles waiting between the events at some time.
    bool waited = false;
    for (auto& [key, state] : cached.cache->states)
        waited = waited || Get<IParticleChannelAmountR>(state.waiting, PARTICLECHANNELAMOUNTR_INTERFACE)->Count() > 0;
    EXPECT_TRUE(waited);
    cached.Engine().UpdateToTime(100);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 0);

    // Forward to 520: restored at 320, the latest recorded time before it.
    cached.Engine().UpdateToTime(520);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 1);
    ExpectSameSystems(straight.Engine(), cached.Engine());

    // Back to 200: restored at 160 (instead of starting again), then on.
    System straightTo200;
    straightTo200.cache->answers = false;
    straightTo200.Engine().UpdateToTime(200);
    cached.Engine().UpdateToTime(200);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 2);
    ExpectSameSystems(straightTo200.Engine(), cached.Engine());

    // Forward from 200 to 240: no recorded time after 200 saves steps.
    cached.Engine().UpdateToTime(240);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 2);
}

TEST(CachePlayback, EveryEventMustBeHeldAtOneTime) {
    System cached;
    cached.Engine().UpdateToTime(160);
    cached.cache->Record(cached.Engine());
    cached.Engine().UpdateToTime(320);
    cached.cache->Record(cached.Engine());
    // Event B's state at 320 goes: the latest time holding both is 160.
    ULONG groupB = cached.Engine().GetEvent(1)->GetGroupNode()->GetHandle();
    CacheFixtures::ReleaseState(cached.cache->states[{groupB, 320}]);
    cached.cache->states.erase({groupB, 320});
    cached.Engine().UpdateToTime(0);
    cached.Engine().UpdateToTime(400);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 1);
    EXPECT_EQ(cached.Engine().GetCurrentTime(), PreciseTimeValue(400));
    System straight;
    straight.cache->answers = false;
    straight.Engine().UpdateToTime(400);
    ExpectSameSystems(straight.Engine(), cached.Engine());

    // Playback switched off: the engine asks no cache.
    const int asked = cached.cache->asked;
    cached.Engine().SetCachePlayback(false);
    cached.Engine().UpdateToTime(200);
    EXPECT_EQ(cached.cache->asked, asked);
    EXPECT_EQ(cached.Engine().NumRestoredFrames(), 1);
}

// ---- action-state slots ----

std::vector<std::uint8_t> SavedState(const PFSimpleActionState& state) {
    MemorySave save;
    save.BeginChunk(1);
    EXPECT_EQ(state.Save(&save), IO_OK);
    save.EndChunk();
    return save.Bytes();
}

IOResult LoadState(PFSimpleActionState& state, std::vector<std::uint8_t> bytes) {
    MemoryLoad load(std::move(bytes));
    if (load.OpenChunk() != IO_OK) return IO_ERROR;
    IOResult result = state.Load(&load);
    load.CloseChunk();
    return result;
}

TEST(CachePlayback, ActionStateSlotsRoundTripAndOldStreamsLoadWithNone) {
    PFSimpleActionState state;
    state.SetActionHandle(9);
    state.RandGeneratorSlot().srand(5);
    state.ExtraSlots().resize(3);
    state.ExtraSlots()[0].emplace(11u);
    state.ExtraSlots()[2].emplace(13u);
    state.ExtraSlots()[2]->rand();
    PFSimpleActionState loaded;
    ASSERT_EQ(LoadState(loaded, SavedState(state)), IO_OK);
    EXPECT_EQ(loaded.GetActionHandle(), 9u);
    EXPECT_EQ(loaded.RandGeneratorSlot().GetState(), state.RandGeneratorSlot().GetState());
    ASSERT_EQ(loaded.ExtraSlots().size(), 3u);
    EXPECT_EQ(loaded.ExtraSlots()[0]->GetState(), state.ExtraSlots()[0]->GetState());
    EXPECT_FALSE(loaded.ExtraSlots()[1].has_value());
    EXPECT_EQ(loaded.ExtraSlots()[2]->GetState(), state.ExtraSlots()[2]->GetState());

    // A stream without the slots (as written before they existed) loads
    // with none.
    PFSimpleActionState plain;
    plain.SetActionHandle(4);
    std::vector<std::uint8_t> old = SavedState(plain);
    PFSimpleActionState fresh;
    ASSERT_EQ(LoadState(fresh, old), IO_OK);
    EXPECT_TRUE(fresh.ExtraSlots().empty());

    // A slot count that lies about the bytes is refused, as is a cut stream.
    std::vector<std::uint8_t> bytes = SavedState(state);
    for (size_t n = 0; n < bytes.size(); ++n) {
        PFSimpleActionState cut;
        EXPECT_NE(LoadState(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(n))), IO_OK) << n;
    }
    // The count is the first word of chunk 0x0820: make it claim one more.
    for (size_t i = 0; i + 6 <= bytes.size(); ++i)
        if (bytes[i] == 0x20 && bytes[i + 1] == 0x08) {
            bytes[i + 6] += 1;
            break;
        }
    PFSimpleActionState lying;
    EXPECT_EQ(LoadState(lying, bytes), IO_ERROR);
}

}  // namespace cache_playback
