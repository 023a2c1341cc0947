// The per-event frame store: lookups by time, the record cursor, handle
// remapping, round trips through its chunks, and damaged input (every
// prefix, lying counts, unsorted and duplicate times, wrong and missing
// classes) read without a crash or a leak into the defined result.
#include "dataoperator/cache/CacheStore.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "host/object/FPValue.h"
#include "host/scene/HostServices.h"

#include "host/particles/PFActionState.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using CacheFixtures::FillParticles;
using CacheFixtures::SameParticles;

// The container must have a particle amount channel, since the interface is used without a null
// check. Tests give frames different counts, so this number tells which one came back.
int Count(IObject* container) {
    return static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE))->Count();
}

// The salt changes the particle values, so containers of equal size can differ in content. The
// caller deletes the container unless it goes to AddStateFrame, which keeps it.
IObject* Particles(int n, float salt = 0) {
    IObject* c = CreateParticleContainer();
    FillParticles(c, n, salt);
    return c;
}

// A fixed seed gives a known random sequence, so a test can check a loaded state by drawing its
// next number.
PFSimpleActionState* State(ULONG handle, std::uint64_t seed) {
    auto* state = new PFSimpleActionState;
    state->SetActionHandle(handle);
    state->RandGeneratorSlot().srand(static_cast<std::uint32_t>(seed));
    return state;
}

std::vector<std::uint8_t> Saved(const CacheStore& store) {
    MemorySave save;
    // Save writes only the parts of a store. The chunk around them is the caller's job, here as in
    // a scene save.
    save.BeginChunk(kCacheChunks::kStore);
    EXPECT_EQ(store.Save(&save), IO_OK);
    save.EndChunk();
    return save.Bytes();
}

// Loads a stream written like Saved (one chunk 6000) into `store`.
IOResult LoadInto(CacheStore& store, std::vector<std::uint8_t> bytes) {
    MemoryLoad load(std::move(bytes));
    IOResult open = load.OpenChunk();
    // When not even the outer chunk opens, the store is never touched and the stream's own answer
    // goes back. An empty stream ends here.
    if (open != IO_OK) return open;
    IOResult result = store.Load(&load);
    load.CloseChunk();
    return result;
}

// The bytes come out in the machine's own order, which has to match the low-byte-first order of
// the stream for the hand-built chunks to be readable.
std::vector<std::uint8_t> Int(std::int32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
std::vector<std::uint8_t> ClassBytes(Class_ID cid) {
    // Eight bytes with PartA first. Swapped halves would name a different class and the loader
    // would not find it.
    std::vector<std::uint8_t> b = Int(static_cast<std::int32_t>(cid.PartA()));
    std::vector<std::uint8_t> c = Int(static_cast<std::int32_t>(cid.PartB()));
    b.insert(b.end(), c.begin(), c.end());
    return b;
}
// A chunk holding sub-chunks.
std::vector<std::uint8_t> Nest(std::uint16_t id, const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> content;
    for (const auto& p : parts) content.insert(content.end(), p.begin(), p.end());
    std::vector<std::uint8_t> out;
    // The header is 2 bytes of id and 4 of length, low byte first. Byte 5 is therefore the top
    // byte of the length, and 0x80 in it sets bit 31 without changing the size.
    AppendRawChunk(out, id, content);
    // Mark it as a container chunk (the high bit of the length), as the writer does.
    out[5] |= 0x80;
    return out;
}
std::vector<std::uint8_t> Leaf(std::uint16_t id, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> out;
    AppendRawChunk(out, id, content);
    return out;
}
// A container saved as the body of a 3010/4030 chunk.
std::vector<std::uint8_t> ContainerBody(std::uint16_t id, int n, float salt) {
    // The container writes itself through its own Save inside the open chunk, so the body is real
    // data and not a hand-made imitation. The temporary container is then freed.
    IObject* c = Particles(n, salt);
    MemorySave save;
    save.BeginChunk(id);
    static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE))->Save(&save);
    save.EndChunk();
    c->DeleteIObject();
    return save.Bytes();
}

class CacheStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading makes containers and action states from the class IDs in the stream, so the
        // particle classes must be registered first.
        RegisterParticleEngineClasses();
        a = SceneFixtures::Dummy("A");
        b = SceneFixtures::Dummy("B");
    }
    void TearDown() override {
        // The playback flags belong to the shared interface, not to the test. Left on, they would
        // change what GetFrame answers in later tests.
        Interface* ip = GetCOREInterface();
        ip->SetAnimPlaying(false);
        ip->SetRealTimePlayback(false);
    }
    INode* a = nullptr;
    INode* b = nullptr;
};

// ---- lookups ----

TEST_F(CacheStoreTest, HasFrameAndGetFrameFollowTheTable) {
    CacheStore store(7);
    TimeValue t = 100;
    // An empty store has nothing to snap to, so the time becomes TIME_NegInfinity, the same answer
    // as for a time before the first frame.
    EXPECT_FALSE(store.HasFrame(t));
    EXPECT_EQ(t, TIME_NegInfinity);
    // The particle count and the aux value both identify the frame: 160 holds 1 particle and aux
    // 16, 320 holds 2 and 32, 480 holds 3 and 48.
    for (TimeValue at : {160, 320, 480}) store.AddStateFrame(at, Particles(at / 160), {}, at / 10, 0);

    struct Case {
        TimeValue asked;
        bool has;
        // The time goes back to the latest frame at or before the one asked for, so 319 becomes
        // 160 although 320 is much nearer.
        TimeValue snapped;
        int frameCount;      // particles of the frame GetFrame answers, -1: null
        int realTimeCount;   // the same during real-time playback
    } cases[] = {
        {100, false, TIME_NegInfinity, -1, -1},  // before the first frame
        {160, true, 160, 1, 1},                  // exact, first
        {200, false, 160, -1, 1},                // between, within one frame of 160
        {319, false, 160, -1, 1},
        {320, true, 320, 2, 2},                  // exact, by bisection
        {400, false, 320, -1, 2},
        {480, true, 480, 3, 3},                  // exact, last
        {500, false, 480, -1, -1},               // after the last frame
    };
    Interface* ip = GetCOREInterface();
    // The real-time column depends on this value. 319 is 159 ticks after the frame at 160, just
    // within one frame, so playback may show that frame.
    ASSERT_EQ(ip->GetTicksPerFrame(), 160);
    for (const Case& c : cases) {
        TimeValue at = c.asked;
        // HasFrame changes its argument, so the loop works on a copy and still has the asked time
        // for GetFrame and the messages.
        EXPECT_EQ(store.HasFrame(at), c.has) << c.asked;
        EXPECT_EQ(at, c.snapped) << c.asked;
        for (bool realTime : {false, true}) {
            ip->SetAnimPlaying(realTime);
            ip->SetRealTimePlayback(realTime);
            Tab<IObject*> states;
            // The value starts at -1, which no frame uses, so a GetFrame that finds a frame but
            // does not fill it in is noticed.
            int aux = -1;
            IObject* got = store.GetFrame(c.asked, states, aux);
            const int expected = realTime ? c.realTimeCount : c.frameCount;
            if (expected < 0) {
                // At 500 the answer is null even in real time and only 20 ticks after the last
                // frame: the looser rule works between two frames, not past the end.
                EXPECT_EQ(got, nullptr) << c.asked << " real time " << realTime;
                continue;
            }
            ASSERT_NE(got, nullptr) << c.asked << " real time " << realTime;
            EXPECT_EQ(Count(got), expected);
            EXPECT_EQ(aux, expected * 16);
        }
    }
    // Only both flags together make the real-time rule.
    ip->SetAnimPlaying(true);
    ip->SetRealTimePlayback(false);
    Tab<IObject*> states;
    int aux = 0;
    // At 200 real-time playback would answer the frame at 160. With only the playing flag set, the
    // strict rule holds and the answer is null.
    EXPECT_EQ(store.GetFrame(200, states, aux), nullptr);
}

TEST_F(CacheStoreTest, AnEqualTimeReplacesTheFrame) {
    CacheStore store(1);
    store.AddStateFrame(160, Particles(1), {State(1, 1)}, 1, 10);
    store.AddStateFrame(0, Particles(2), {}, 2, 20);
    // The answer is the size of the new frame, 30, not the difference of 20 to the one it
    // replaces. A caller that keeps a total has to take off the old 10 itself.
    EXPECT_EQ(store.AddStateFrame(160, Particles(3), {}, 3, 30), 30);
    ASSERT_EQ(store.stateFrames.size(), 2u);
    EXPECT_EQ(store.stateFrames[0]->time, 0);
    EXPECT_EQ(Count(store.stateFrames[1]->container), 3);
    // The old frame had one action state and the new one has none. A replacement takes over
    // nothing from the frame before it.
    EXPECT_TRUE(store.stateFrames[1]->actionStates.empty());
    // Removal answers the words it freed, so the caller can lower its total by them. A time
    // without a frame gives 0.
    EXPECT_EQ(store.RemoveStateFrame(160), 30);
    EXPECT_EQ(store.RemoveStateFrame(160), 0);
}

TEST_F(CacheStoreTest, RecordsComeOutSortedAndTheCursorHandsOutCopiesInOrder) {
    CacheStore store(1);
    IObject* first = Particles(1);
    IObject* second = Particles(2);
    // One container can go into three records because each record makes its own copy. The times
    // arrive as 20, 10, 15 to show that sorting happens on adding.
    for (TimeValue t : {20, 10, 15}) store.AddRecord(t, a, first, 0);
    ASSERT_EQ(store.records.size(), 3u);
    EXPECT_EQ(store.records[0]->time, 10);
    EXPECT_EQ(store.records[1]->time, 15);
    EXPECT_EQ(store.records[2]->time, 20);

    // Twice at one time for one node: first copy, second copy, then null;
    // after a reset the first again. Copies are the store's own.
    const std::int64_t words = store.AddRecord(10, a, second, 0);
    // With a size of 0 passed in, the store measures the container itself and answers that number
    // of words.
    EXPECT_EQ(words, ContainerSizeWords(second));
    // Two containers for the same node and time are handed out in the order they were added. The
    // cursor moves on with each call, so a third call finds nothing.
    IObject* got1 = store.GetRecordedContainer(10, a);
    IObject* got2 = store.GetRecordedContainer(10, a);
    ASSERT_TRUE(got1 && got2);
    EXPECT_NE(got1, first);
    EXPECT_EQ(Count(got1), 1);
    EXPECT_EQ(Count(got2), 2);
    EXPECT_EQ(store.GetRecordedContainer(10, a), nullptr);
    store.ResetRecordCursor(10);
    // The same pointer as before, not a fresh copy. The store still owns it, so the caller must
    // not delete it.
    EXPECT_EQ(store.GetRecordedContainer(10, a), got1);
    EXPECT_EQ(store.GetRecordedContainer(10, b), nullptr);
    // Records are matched by the exact time. 11 does not fall back to the record at 10, unlike the
    // snapping in HasFrame.
    EXPECT_EQ(store.GetRecordedContainer(11, a), nullptr);

    // No container, size 0: an entry of size 0 with a null copy.
    EXPECT_EQ(store.AddRecord(30, b, nullptr, 0), 0);
    // Null is also the answer when there is no entry at all, so the next check looks at the record
    // itself to show that the empty entry was kept.
    EXPECT_EQ(store.GetRecordedContainer(30, b), nullptr);
    EXPECT_EQ(store.records.back()->containers.size(), 1u);

    // There are four records, at 10, 15, 20 and 30. Removing a time between them changes nothing
    // and frees 0 words.
    EXPECT_EQ(store.RemoveRecord(12), 0);
    EXPECT_EQ(store.records.size(), 4u);
    EXPECT_EQ(store.RemoveRecord(15), ContainerSizeWords(first));
    EXPECT_EQ(store.records.size(), 3u);
    // The store only ever had copies of these two, so the originals are still the test's to
    // delete.
    first->DeleteIObject();
    second->DeleteIObject();
}

TEST_F(CacheStoreTest, RemapHandlesMapsEventStatesChannelsAndRecords) {
    CacheStore store(100);
    IObject* c = Particles(2);
    auto* channel = static_cast<IParticleChannel*>(
        static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE))
            ->GetChannel(0)
            ->GetInterface(PARTICLECHANNEL_INTERFACE));
    // A channel remembers who created it by handle. That handle sits deep inside the stored
    // container, so remapping has to walk the channels of each frame as well as the lists of the
    // store.
    channel->SetCreatorHandle(200);
    store.AddStateFrame(0, c, {State(300, 1)}, 0, 0);
    // The record has no container, and its node handle must be remapped all the same.
    store.AddRecord(0, a, nullptr, 0);
    MergeHandleMap merge;
    merge.Add(100, 101);
    merge.Add(200, 201);
    merge.Add(300, 301);
    merge.Add(a->GetHandle(), 4444);
    store.RemapHandles(&merge);
    EXPECT_EQ(store.eventID, 101);
    // The channel pointer from before AddStateFrame still works, because the store keeps that very
    // container and not a copy.
    EXPECT_EQ(channel->GetCreatorHandle(), 201u);
    EXPECT_EQ(static_cast<PFSimpleActionState*>(store.stateFrames[0]->actionStates[0])->GetActionHandle(), 301u);
    EXPECT_EQ(store.records[0]->nodeHandles[0], 4444);
}

// ---- round trips ----

TEST_F(CacheStoreTest, RoundTripKeepsFramesRecordsAndStatesInOrder) {
    CacheStore store(42);
    IObject* frameParticles = Particles(5, 0.5f);
    // The store takes the original, so the test keeps a clone to compare with and deletes it
    // itself at the end.
    IObject* expected = static_cast<IChannelContainer*>(frameParticles->GetInterface(CHANNELCONTAINER_INTERFACE))->Clone();
    store.AddStateFrame(0, nullptr, {}, 9, 0);  // a frame without container
    // The size 123 is made up and does not match the particles. It must come back as 123, which
    // shows that a frame's size is stored as given and not measured on load.
    store.AddStateFrame(160, frameParticles, {State(11, 1), State(12, 2), State(13, 3)}, 77, 123);
    IObject* pa = Particles(3, 1.0f);
    IObject* pb = Particles(4, 2.0f);
    store.AddRecord(160, a, pa, 0);
    // An entry with neither node nor container sits between two real ones. It must keep its place,
    // with handle 0 and a null container, or the entries after it would pair with the wrong node.
    store.AddRecord(160, nullptr, nullptr, 0);
    store.AddRecord(160, b, pb, 0);

    CacheStore loaded;
    ASSERT_EQ(LoadInto(loaded, Saved(store)), IO_OK);
    EXPECT_EQ(loaded.eventID, 42);
    ASSERT_EQ(loaded.stateFrames.size(), 2u);
    EXPECT_EQ(loaded.stateFrames[0]->container, nullptr);
    EXPECT_EQ(loaded.stateFrames[0]->auxValue, 9);
    const CacheStateFrame* frame = loaded.stateFrames[1];
    EXPECT_EQ(frame->auxValue, 77);
    EXPECT_EQ(frame->sizeWords, 123);
    ASSERT_NE(frame->container, nullptr);
    EXPECT_EQ(SameParticles(frame->container, expected), "");
    ASSERT_EQ(frame->actionStates.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* state = static_cast<PFSimpleActionState*>(frame->actionStates[i]);
        EXPECT_EQ(state->GetActionHandle(), 11u + i);
        // The original seeds were 1, 2 and 3. If the generator's state survived the round trip,
        // the next number drawn from each equals that of a new generator with the same seed.
        RandGenerator original;
        original.srand(static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(state->RandGeneratorSlot().Rand0X(1000000), original.Rand0X(1000000));
    }
    // All three were added at time 160, so they form one record with three entries and not three
    // records.
    ASSERT_EQ(loaded.records.size(), 1u);
    const CacheRecord* record = loaded.records[0];
    ASSERT_EQ(record->containers.size(), 3u);
    EXPECT_EQ(record->nodeHandles, (std::vector<std::int32_t>{std::int32_t(a->GetHandle()), 0,
                                                              std::int32_t(b->GetHandle())}));
    ASSERT_TRUE(record->containers[0] && record->containers[2]);
    EXPECT_EQ(record->containers[1], nullptr);
    EXPECT_EQ(SameParticles(record->containers[0], pa), "");
    EXPECT_EQ(SameParticles(record->containers[2], pb), "");
    EXPECT_EQ(record->sizeWords, store.records[0]->sizeWords);
    expected->DeleteIObject();
    pa->DeleteIObject();
    pb->DeleteIObject();
}

TEST_F(CacheStoreTest, UnknownChunksAreSkipped) {
    using namespace kCacheChunks;
    // An unknown chunk sits at each level, in the store, in a frame and in a record, always with a
    // known chunk after it. The checks on those later values show that reading went on in the
    // right place.
    auto bytes = Nest(kStore, {Leaf(kEventID, Int(5)), Leaf(0x7777, Int(1)),
                               Nest(kStateFrame, {Leaf(kFrameTime, Int(160)), Leaf(0x1234, Int(3)),
                                                  Leaf(kFrameAux, Int(8))}),
                               Nest(kRecord, {Leaf(kRecordTime, Int(20)), Leaf(kRecordCount, Int(0)),
                                              Leaf(0x4444, Int(0)), Leaf(kRecordSize, Int(0))})});
    CacheStore store;
    ASSERT_EQ(LoadInto(store, bytes), IO_OK);
    EXPECT_EQ(store.eventID, 5);
    ASSERT_EQ(store.stateFrames.size(), 1u);
    EXPECT_EQ(store.stateFrames[0]->time, 160);
    EXPECT_EQ(store.stateFrames[0]->auxValue, 8);
    ASSERT_EQ(store.records.size(), 1u);
    EXPECT_EQ(store.records[0]->time, 20);
}

// ---- damaged input ----

TEST_F(CacheStoreTest, EveryPrefixOfASavedStoreLoadsWithoutHarm) {
    CacheStore store(3);
    // Two frames with states and two records put chunks of all kinds and depths into the stream,
    // so the cuts below fall inside headers, bodies and between chunks.
    store.AddStateFrame(0, Particles(3), {State(1, 1)}, 1, 0);
    store.AddStateFrame(160, Particles(4), {State(1, 2)}, 2, 0);
    IObject* p = Particles(2);
    store.AddRecord(0, a, p, 0);
    store.AddRecord(160, b, p, 0);
    p->DeleteIObject();
    const std::vector<std::uint8_t> whole = Saved(store);
    // The cut moves one byte at a time, from an empty stream to one that lacks only its last byte.
    // Each length gets a new store, so nothing is carried over.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + static_cast<long>(n));
        CacheStore loaded;
        IOResult result = LoadInto(loaded, prefix);
        // Whatever loaded is whole, sorted and consistent.
        for (size_t i = 1; i < loaded.stateFrames.size(); ++i)
            EXPECT_LT(loaded.stateFrames[i - 1]->time, loaded.stateFrames[i]->time);
        // Lookups use one index for both lists, so even a partly read record must have as many
        // containers as handles.
        for (const CacheRecord* r : loaded.records) EXPECT_EQ(r->containers.size(), r->nodeHandles.size());
        // A cut stream is never taken for a whole one.
        EXPECT_NE(result, IO_OK) << n;
    }
    CacheStore full;
    // The uncut stream must load, or the failures above could come from a broken stream and not
    // from the cuts.
    EXPECT_EQ(LoadInto(full, whole), IO_OK);
    EXPECT_EQ(full.stateFrames.size(), 2u);
}

TEST_F(CacheStoreTest, LyingHandleCountsAreBoundedOrRefused) {
    using namespace kCacheChunks;
    // A class ID with all bits set marks an entry without a container, and no body chunk follows
    // it.
    const Class_ID none(0xFFFFFFFF, 0xFFFFFFFF);
    // n far larger than the handles that follow: only the handles present.
    auto tooLarge = Nest(kStore, {Leaf(kEventID, Int(1)),
                                  Nest(kRecord, {Leaf(kRecordTime, Int(0)), Leaf(kRecordCount, Int(0x7FFFFFFF)),
                                                 Leaf(kRecordHandles, Int(77)), Leaf(kRecordContainerClass, ClassBytes(none)),
                                                 Leaf(kRecordContainerClass, ClassBytes(none)),
                                                 Leaf(kRecordSize, Int(0))})});
    CacheStore store;
    // The count claims 0x7FFFFFFF handles, but the chunk holds 4 bytes, room for one. The size of
    // the data sets the bound, so no memory is reserved by the claim, and the load still succeeds.
    ASSERT_EQ(LoadInto(store, tooLarge), IO_OK);
    ASSERT_EQ(store.records.size(), 1u);
    EXPECT_EQ(store.records[0]->nodeHandles, std::vector<std::int32_t>{77});
    // The second null entry has no handle: dropped, so lookups stay inside.
    EXPECT_EQ(store.records[0]->containers.size(), 1u);

    // A negative n fails the record; what came before it stays.
    auto negative = Nest(kStore, {Leaf(kEventID, Int(1)),
                                  Nest(kRecord, {Leaf(kRecordTime, Int(5)), Leaf(kRecordCount, Int(0))}),
                                  Nest(kRecord, {Leaf(kRecordTime, Int(10)), Leaf(kRecordCount, Int(-3))})});
    CacheStore partial;
    // A negative count has no sensible bound, so it is an error and not cut down like the large
    // one. The record at 5 was already complete and stays, the one at 10 does not.
    EXPECT_EQ(LoadInto(partial, negative), IO_ERROR);
    ASSERT_EQ(partial.records.size(), 1u);
    EXPECT_EQ(partial.records[0]->time, 5);

    // More handles than container entries: the missing entries are null.
    auto fewer = Nest(kStore, {Nest(kRecord, {Leaf(kRecordTime, Int(0)), Leaf(kRecordCount, Int(3)),
                                              [] {
                                                  // The three handles are packed into one 12-byte
                                                  // chunk, which matches the count of 3. No container
                                                  // class follows, so all the entries are missing.
                                                  std::vector<std::uint8_t> h;
                                                  for (int v : {1, 2, 3}) {
                                                      auto x = Int(v);
                                                      h.insert(h.end(), x.begin(), x.end());
                                                  }
                                                  return Leaf(kCacheChunks::kRecordHandles, h);
                                              }()})});
    CacheStore padded;
    ASSERT_EQ(LoadInto(padded, fewer), IO_OK);
    // The container list is filled up to the number of handles, so an index that is valid for one
    // list is valid for the other.
    ASSERT_EQ(padded.records[0]->containers.size(), 3u);
    EXPECT_EQ(padded.records[0]->containers[2], nullptr);
}

TEST_F(CacheStoreTest, UnsortedAndDuplicateTimesComeOutSortedKeepingTheLater) {
    using namespace kCacheChunks;
    auto frame = [](TimeValue t, int aux) {
        // The aux value tells two frames of the same time apart, so the test can see which of them
        // was kept.
        return Nest(kStateFrame, {Leaf(kFrameTime, Int(t)), Leaf(kFrameAux, Int(aux))});
    };
    // A record told apart by the handle of its one (null) entry; its stored
    // size goes no further than its copies, so it cannot tell them apart.
    auto record = [](TimeValue t, int handle) {
        return Nest(kRecord,
                    {Leaf(kRecordTime, Int(t)), Leaf(kRecordCount, Int(1)), Leaf(kRecordHandles, Int(handle))});
    };
    // Time 320 comes twice, with aux 1 and then 3, and 30 comes twice, with handles 1 and then 3.
    // The later ones win, so in order of time the frames have aux 2, 4, 3 and the records have
    // handles 2, 3.
    auto bytes = Nest(kStore, {frame(320, 1), frame(0, 2), frame(320, 3), frame(160, 4), record(30, 1), record(10, 2),
                               record(30, 3)});
    CacheStore store;
    ASSERT_EQ(LoadInto(store, bytes), IO_OK);
    ASSERT_EQ(store.stateFrames.size(), 3u);
    EXPECT_EQ(store.stateFrames[0]->auxValue, 2);
    EXPECT_EQ(store.stateFrames[1]->auxValue, 4);
    EXPECT_EQ(store.stateFrames[2]->auxValue, 3);
    ASSERT_EQ(store.records.size(), 2u);
    ASSERT_EQ(store.records[0]->nodeHandles.size(), 1u);
    ASSERT_EQ(store.records[1]->nodeHandles.size(), 1u);
    EXPECT_EQ(store.records[0]->nodeHandles[0], 2);
    EXPECT_EQ(store.records[1]->nodeHandles[0], 3);
    // The lookup needs sorted frames. In the order of the stream 0 would follow 320, and a search
    // for 200 could miss the frame at 160.
    TimeValue t = 200;
    EXPECT_FALSE(store.HasFrame(t));
    EXPECT_EQ(t, 160);
}

TEST_F(CacheStoreTest, WrongMissingAndRepeatedContainerClasses) {
    using namespace kCacheChunks;
    // One class exists but is of the wrong kind, the other does not exist here at all. The first
    // is treated as damage, the second as data from a plug-in that is not installed.
    const Class_ID floatChannel = ParticleChannelClassID(kFloatChannelClassWord);
    const Class_ID missing(0x0BAD0BAD, 0x0BAD0BAD);
    // A 3010 whose class is a channel, not a container: the frame fails.
    auto wrong = Nest(kStore, {Nest(kStateFrame, {Leaf(kFrameTime, Int(0))}),
                               Nest(kStateFrame, {Leaf(kFrameTime, Int(160)),
                                                  Leaf(kFrameContainerClass, ClassBytes(floatChannel)),
                                                  ContainerBody(kFrameContainer, 2, 0)})});
    CacheStore store;
    // The class can be made but cannot serve as a container, so its frame is given up and the load
    // fails. The frame at 0, read before it, stays.
    EXPECT_EQ(LoadInto(store, wrong), IO_ERROR);
    ASSERT_EQ(store.stateFrames.size(), 1u);
    EXPECT_EQ(store.stateFrames[0]->time, 0);

    // A class this host cannot make: the body is skipped, the frame stays
    // without container; an action state and a record entry alike.
    auto unknown = Nest(kStore, {Nest(kStateFrame, {Leaf(kFrameTime, Int(0)),
                                                    Leaf(kFrameContainerClass, ClassBytes(missing)),
                                                    ContainerBody(kFrameContainer, 2, 0),
                                                    Leaf(kFrameStateClass, ClassBytes(missing)),
                                                    Leaf(kFrameState, Int(0))}),
                                 Nest(kRecord, {Leaf(kRecordTime, Int(0)), Leaf(kRecordCount, Int(1)),
                                                Leaf(kRecordHandles, Int(9)),
                                                Leaf(kRecordContainerClass, ClassBytes(missing)),
                                                ContainerBody(kRecordContainer, 1, 0)})});
    CacheStore skipped;
    // An unknown class is no error: the rest of the stream can still be read once the body is
    // skipped, so the load answers IO_OK.
    ASSERT_EQ(LoadInto(skipped, unknown), IO_OK);
    ASSERT_EQ(skipped.stateFrames.size(), 1u);
    EXPECT_EQ(skipped.stateFrames[0]->container, nullptr);
    // An action state that cannot be made is left out of the list. A record entry is kept as null
    // instead, because it has to stay in line with its handle.
    EXPECT_TRUE(skipped.stateFrames[0]->actionStates.empty());
    ASSERT_EQ(skipped.records[0]->containers.size(), 1u);
    EXPECT_EQ(skipped.records[0]->containers[0], nullptr);

    // Two 3010 in one frame: the second replaces the first (no leak).
    auto twice = Nest(kStore, {Nest(kStateFrame, {Leaf(kFrameTime, Int(0)),
                                                  Leaf(kFrameContainerClass, ClassBytes(kParticleContainerClassID)),
                                                  ContainerBody(kFrameContainer, 2, 0),
                                                  ContainerBody(kFrameContainer, 5, 0)})});
    CacheStore replaced;
    ASSERT_EQ(LoadInto(replaced, twice), IO_OK);
    ASSERT_NE(replaced.stateFrames[0]->container, nullptr);
    // The counts 2 and 5 tell the bodies apart. One class chunk serves both of them, and the
    // second body wins.
    EXPECT_EQ(Count(replaced.stateFrames[0]->container), 5);
}

// ---- exclusions and the script interface ----

namespace exclusions {

TEST_F(CacheStoreTest, ExcludedChannelsLeaveTheCachedContainer) {
    using namespace RADudeda;
    IObject* c = Particles(3);
    // Three channels are added to the five that FillParticles makes, which gives the 8 checked
    // below.
    CacheFixtures::EnsureChannel<IParticleChannelPoint3W>(c, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
    CacheFixtures::EnsureChannel<IParticleChannelQuatW>(c, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord);
    CacheFixtures::EnsureChannel<IParticleChannelIntW>(c, PARTICLECHANNEL_MTLINDEX, kIntChannelClassWord);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    ASSERT_EQ(cc->NumChannels(), 8);
    // The flags are combined bits and one call handles several of them. Scale and rotation go, so
    // 8 channels become 6.
    RemoveExcludedChannels(c, kExcludeScale | kExcludeRotation);
    ASSERT_EQ(cc->NumChannels(), 6);
    for (int i = 0; i < cc->NumChannels(); ++i) {
        auto* channel = static_cast<IParticleChannel*>(cc->GetChannel(i)->GetInterface(PARTICLECHANNEL_INTERFACE));
        // Channels are told apart by their read ID. The count alone would not show whether the
        // right two were removed.
        EXPECT_NE(channel->GetReadID(), ParticleReadID(PARTICLECHANNEL_SCALE));
        EXPECT_NE(channel->GetReadID(), ParticleReadID(PARTICLECHANNEL_ORIENTATION));
    }
    EXPECT_EQ(Count(c), 3);
    // Only the material channel is there to remove, so 6 becomes 5. A flag for a channel the
    // container does not have is no error.
    RemoveExcludedChannels(c, kExcludeMaterialID | kExcludeShape);
    EXPECT_EQ(cc->NumChannels(), 5);
    c->DeleteIObject();
}

// A cache whose Clear, run from its rollout, leaves its two script lines.
class ScriptedCache : public RADudeda::ICVNCacheScript {
public:
    // The answer is true for each call, and the counter shows how often Invoke really reached the
    // method.
    bool Update() override { return ++updates > 0; }
    bool Clear() override {
        RADudeda::RecordCacheCommandLines(RADudeda::kCacheLineClear);
        return true;
    }
    int updates = 0;
};

TEST_F(CacheStoreTest, ScriptCallsRecordNoLineAndUnknownFunctionsAreRefused) {
    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    // The same object is used directly and through Invoke, so any difference in the recorded lines
    // comes from the path of the call and not from Clear itself.
    ScriptedCache cache;
    // From the rollout: the two lines.
    EXPECT_TRUE(cache.Clear());
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Clear()"}));
    recorder->ClearLines();
    // From a script: the same command, no line, the recorder on again after.
    FPValue result;
    // Clear still runs its line-recording code here. The lines stay away because Invoke silences
    // the recorder around the call, and it must switch it on again or later commands would go
    // unrecorded.
    EXPECT_EQ(cache.Invoke(RADudeda::kCacheScript_Clear, 0, result), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    EXPECT_TRUE(recorder->Lines().empty());
    EXPECT_TRUE(recorder->Enabled());
    EXPECT_EQ(cache.Invoke(RADudeda::kCacheScript_Update, 0, result), FPS_OK);
    EXPECT_EQ(cache.updates, 1);
    // A command the cache does not have answers false; id 6 is no function.
    EXPECT_EQ(cache.Invoke(RADudeda::kCacheScript_UpdateAll, 0, result), FPS_OK);
    EXPECT_FALSE(result.AsBool());
    // The ids 6 and -1 lie beyond both ends of the known range, so both bounds are checked.
    // Neither call may reach a method of the cache.
    EXPECT_EQ(cache.Invoke(6, 0, result), FPS_NO_SUCH_FUNCTION);
    EXPECT_EQ(cache.Invoke(-1, 0, result), FPS_NO_SUCH_FUNCTION);
}

}  // namespace exclusions

}  // namespace
