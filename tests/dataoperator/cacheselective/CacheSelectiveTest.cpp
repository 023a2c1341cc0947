// Cache Selective: its gates and sampling test, the memory counters with
// their keys, clearing, trimming and the memory limit, scene save by the
// hold and file flags, a damaged store skipped on load, and the script
// lines of Clear.
#include "dataoperator/cache/PFOperatorCacheSelective.h"

#include "host/base/Log.h"
#include "host/object/FPValue.h"
#include "host/params/ClassDesc2.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace RADudeda;

// The caller owns the new container. It must end in DeleteIObject unless a store accepts it, which
// is the difference between Record and Frame below.
IObject* Particles(int n) {
    IObject* c = CreateParticleContainer();
    CacheFixtures::FillParticles(c, n);
    return c;
}

class CacheSelective : public ::testing::Test {
protected:
    void SetUp() override {
        // The animation range of 0 to 4800 ticks is what Active Segment means in these tests. At
        // 160 ticks per frame it covers frames 0 to 30, with both ends included.
        Interface* ip = GetCOREInterface();
        ip->SetAnimRange(Interval(0, 4800));
        op = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
        block = op->GetParamBlock(0);
        // Stores are looked up by this handle, so recording, HasCachedData and FindStore must all
        // be given the same one.
        event = int(system.system->GetGroupNode(0)->GetHandle());
        node = system.event;
    }
    void TearDown() override {
        // The operator goes first, then whatever the test left in the hold, so that no undo state
        // reaches the next test.
        op->DeleteThis();
        theHold.Reset();
    }
    // One record of n particles at t.
    bool Record(TimeValue t, int n = 10) {
        // The container is deleted whatever the answer, because recording leaves it with the
        // caller. What the operator keeps must therefore be a copy of its own.
        IObject* c = Particles(n);
        bool ok = op->RecordCacheFrame(event, t, node, c);
        c->DeleteIObject();
        return ok;
    }
    // One state frame of n particles at t, through the recorder's sink.
    bool Frame(TimeValue t, int n = 10) {
        // Ownership depends on the answer here: an accepted container belongs to the store and
        // must not be touched again, while a refused one would leak without the delete.
        IObject* c = Particles(n);
        const bool taken = op->AddStateFrame(event, t, c, {}, n);
        if (!taken) c->DeleteIObject();  // a refused frame stays the caller's
        return taken;
    }

    // A member, not a local of SetUp, so that the system exists before SetUp reads its nodes and
    // outlives the operator deleted in TearDown.
    SceneFixtures::ParticleSystem system{"Cached"};
    PFOperatorCacheSelective* op = nullptr;
    IParamBlock2* block = nullptr;
    int event = 0;
    INode* node = nullptr;
};

TEST_F(CacheSelective, UseAtGatesAgainstRendering) {
    ASSERT_TRUE(Frame(160));
    struct Case {
        int useAt;
        bool outside, inside;
    } cases[] = {{kUseAtViewport, true, false}, {kUseAtRender, false, true}, {kUseAtBoth, true, true}};
    // Each case asks three times: outside a render, inside one, and outside again. For
    // kUseAtRender the answers are false, true, false, all with the same frame in the store, so
    // the gate alone decides.
    for (const Case& c : cases) {
        {
            HoldSuspendGuard guard;
            block->SetValue(kCS_UseAt, 0, c.useAt);  // clears the cache
        }
        // Recorded where the cache applies.
        if (c.useAt == kUseAtRender) op->RenderBegin(0, 0);
        ASSERT_TRUE(Frame(160)) << c.useAt;
        // This also runs in the cases that had no RenderBegin, so an unmatched end must leave the
        // operator in its state outside a render.
        op->RenderEnd(0);
        // HasCachedData takes the time by reference and may change it, so t is set to 160 again
        // before each question.
        TimeValue t = 160;
        EXPECT_EQ(op->HasCachedData(event, t), c.outside) << c.useAt;
        op->RenderBegin(0, 0);
        t = 160;
        EXPECT_EQ(op->HasCachedData(event, t), c.inside) << c.useAt;
        // A closed gate answers as an empty cache does, with TIME_NegInfinity, even though a frame
        // at exactly 160 is stored.
        if (!c.inside) {
            EXPECT_EQ(t, TIME_NegInfinity);
        }
        op->RenderEnd(0);
        t = 160;
        EXPECT_EQ(op->HasCachedData(event, t), c.outside) << c.useAt;
    }
}

TEST_F(CacheSelective, RangeAndSamplingDecideWhatIsRecorded) {
    HoldSuspendGuard guard;
    block->SetValue(kCS_RangeType, 0, kRangeCustom);
    // With a custom start of 0, -160 lies one frame too early and 160 lies inside.
    block->SetValue(kCS_StartTime, 0, 0);
    EXPECT_FALSE(Record(-160));
    EXPECT_TRUE(Record(160));
    // Active Segment: recording stays inside the animation range (0..4800).
    block->SetValue(kCS_RangeType, 0, kRangeActiveSegment);
    EXPECT_FALSE(Record(4960));
    EXPECT_FALSE(Record(-160));
    // Every 5th frame from Start_Time 100.
    block->SetValue(kCS_RangeType, 0, kRangeCustom);
    // Five frames are 800 ticks and the count starts at Start_Time, so 100 + 800 = 900 is a
    // sample. 1060 is only one frame later and is refused.
    block->SetValue(kCS_StartTime, 0, 100);
    block->SetValue(kCS_SamplingType, 0, kSampleNthFrame);
    block->SetValue(kCS_EveryNthFrame, 0, 5);
    EXPECT_TRUE(Record(900));
    EXPECT_FALSE(Record(1060));
    // Integration steps of the system.
    block->SetValue(kCS_SamplingType, 0, kSampleIntegrationStep);
    // Integration steps count from time 0, not from Start_Time, which is still 100 here: 240 is 3
    // steps of 80, while 200 is 2.5 steps and falls between two.
    system.system->Engine().SetIntegrationStep(80);
    EXPECT_TRUE(Record(240));
    EXPECT_FALSE(Record(200));
    // Cache_Test_Results off records nothing.
    block->SetValue(kCS_CacheTestResults, 0, FALSE);
    EXPECT_FALSE(Record(260));
}

TEST_F(CacheSelective, MemoryLimitZeroTakesExactlyOneRecording) {
    HoldSuspendGuard guard;
    // A limit of 0 does not mean "no recording": the first one goes in while the total is still 0.
    // From then on the total is over the limit, and new times are refused for records and frames
    // alike.
    block->SetValue(kCS_MemoryLimit, 0, 0);
    EXPECT_TRUE(Record(0));
    EXPECT_FALSE(Record(160));
    EXPECT_FALSE(Frame(320));  // the recorder's frames too: the update stops
}

TEST_F(CacheSelective, CountersFollowRecordingWithKeysAndNoUndoOrScriptLine) {
    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    // The counters are updated inside an open hold and with the macro recorder on, so an undo
    // record or a script line left by them would show up in the checks below.
    theHold.Begin();
    op->UpdateMemoryCounters(0, 1000, 1000);
    theHold.Accept("record");
    EXPECT_EQ(block->GetInt(kCS_TotalWords, 0), 1000);
    // A word is 4 bytes, so one K is 256 words, and the division rounds down: 1000 / 256 gives 3.
    EXPECT_EQ(block->GetInt(kCS_TotalK, 0), 3);
    // The update was made for time 0 but its value sits on the key at 160, the key time
    // FrameKeyTime gives for 0. The keys on both sides stay at 0, so one frame's words do not
    // spread to its neighbours.
    EXPECT_EQ(block->GetInt(kCS_FrameWords, 160), 1000);
    EXPECT_EQ(block->GetInt(kCS_FrameK, 160), 3);
    EXPECT_EQ(block->GetInt(kCS_FrameWords, 0), 0);
    EXPECT_EQ(block->GetInt(kCS_FrameWords, 320), 0);
    EXPECT_EQ(block->GetInt(kCS_FrameWords, 80), 500);  // keys at 0 and 160: interpolated between
    EXPECT_TRUE(recorder->Lines().empty());
    EXPECT_FALSE(theHold.Undo()) << "the counters leave no undo record";

    // Times round up to the next whole frame and whole frames keep their own key, for example 161
    // to 320 and -161 to -160. Time 0 is the exception and goes to 160, together with 1.
    struct Key {
        TimeValue t, key;
    } keys[] = {{0, 160}, {1, 160}, {160, 160}, {161, 320}, {-1, 0}, {-160, -160}, {-161, -160}};
    for (const Key& k : keys) EXPECT_EQ(FrameKeyTime(k.t, 160), k.key) << k.t;
}

TEST_F(CacheSelective, TheCountedTotalIsTheSumOfTheContainersMemory) {
    std::int64_t sum = 0;
    // The particle counts run 5, 165, 325 and so on up to 805, so each recording has a different
    // size and one counted twice or left out changes the sum.
    for (TimeValue t = 0; t <= 800; t += 160) {
        IObject* c = Particles(int(t) + 5);
        // Bytes become words by a shift that rounds down for each container. The sum has to be
        // built the same way, since adding all bytes first and shifting once could give a larger
        // number.
        sum += static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE))->ContentBytes() >> 2;
        ASSERT_TRUE(op->RecordCacheFrame(event, t, node, c));
        c->DeleteIObject();
    }
    EXPECT_EQ(op->TotalWords(), sum);
    EXPECT_EQ(block->GetInt(kCS_TotalWords, 0), sum);
    // A recount gives the same.
    op->RecountMemory();
    // The running total kept while recording and the total counted afresh from the stores must
    // agree, or the memory limit would act on a wrong number.
    EXPECT_EQ(op->TotalWords(), sum);
}

TEST_F(CacheSelective, ClearingIntervalsAndTheClearCommand) {
    {
        HoldSuspendGuard guard;
        // The range is widened to -1000..6000 because -320 and 4960 lie outside the animation
        // range, and Frame would otherwise be refused there.
        block->SetValue(kCS_RangeType, 0, kRangeCustom);
        block->SetValue(kCS_StartTime, 0, -1000);
        block->SetValue(kCS_EndTime, 0, 6000);
    }
    for (TimeValue t : {-320, 0, 160, 4800, 4960}) ASSERT_TRUE(Frame(t));
    ASSERT_EQ(op->FindStore(event)->stateFrames.size(), 5u);
    const std::int64_t total = op->TotalWords();
    // The interval 10..150 falls between the frames at 0 and 160. Nothing is removed, so the
    // answer is false and the total stays.
    EXPECT_FALSE(op->ClearCacheInterval(event, Interval(10, 150)));
    EXPECT_EQ(op->TotalWords(), total);

    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    // Active Segment: the animation range goes, the rest stays.
    EXPECT_TRUE(op->Clear());
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Clear()"}));
    // The pointer is used again after the second Clear. That works because a frame is left each
    // time and the store itself stays in place.
    CacheStore* store = op->FindStore(event);
    ASSERT_EQ(store->stateFrames.size(), 2u);
    EXPECT_EQ(store->stateFrames[0]->time, -320);
    EXPECT_EQ(store->stateFrames[1]->time, 4960);
    // Custom: its own range; from a script no line.
    {
        HoldSuspendGuard guard;
        // The update range is separate from the recording range set above, and Clear follows this
        // one. From -400 to 0 it takes only the frame at -320.
        block->SetValue(kCS_UpdateRangeType, 0, kRangeCustom);
        block->SetValue(kCS_UpdateStartTime, 0, -400);
        block->SetValue(kCS_UpdateEndTime, 0, 0);
    }
    recorder->ClearLines();
    FPValue result;
    EXPECT_EQ(static_cast<ICVNCacheScript*>(op)->Invoke(kCacheScript_Clear, 0, result), FPS_OK);
    EXPECT_TRUE(recorder->Lines().empty());
    ASSERT_EQ(store->stateFrames.size(), 1u);
    EXPECT_EQ(store->stateFrames[0]->time, 4960);
    // Removing frames must also take their words off the total, which ends as the size of the one
    // frame left.
    EXPECT_EQ(op->TotalWords(), store->stateFrames[0]->sizeWords);
}

TEST_F(CacheSelective, TrimKeepsTheRangeAndTheSamplingGrid) {
    struct Case {
        int sampling;
        TimeValue integrationStep;
        bool keeps1520;
    } cases[] = {{kSampleIntegrationStep, 80, true}, {kSampleEveryFrame, 160, false}};
    for (const Case& c : cases) {
        {
            HoldSuspendGuard guard;
            // Active Segment lets all four frames in. It also makes the later switch to a custom
            // range a real change in both rounds, and that change starts the trim.
            block->SetValue(kCS_RangeType, 0, kRangeActiveSegment);
        }
        op->ClearCacheInterval(event, FOREVER);
        system.system->Engine().SetIntegrationStep(c.integrationStep);
        // In the second round the step is 160 and 1520 is still taken, so state frames are not
        // held to the sampling grid when they are added. Only the trim applies it.
        for (TimeValue t : {1440, 1520, 1600, 1760}) ASSERT_TRUE(Frame(t));
        {
            HoldSuspendGuard guard;
            // The sampling and the start are set before the range type, so the trim sees all the
            // new values. 1440, a full frame before 1600, goes in both rounds. 1520 is step 19 of
            // 80 and stays, but it is frame 9.5 of 160 and goes when only whole frames count.
            block->SetValue(kCS_SamplingType, 0, c.sampling);
            block->SetValue(kCS_StartTime, 0, 1600);
            block->SetValue(kCS_RangeType, 0, kRangeCustom);  // trims
        }
        std::vector<TimeValue> left;
        for (CacheStateFrame* f : op->FindStore(event)->stateFrames) left.push_back(f->time);
        std::vector<TimeValue> expected = c.keeps1520 ? std::vector<TimeValue>{1520, 1600, 1760}
                                                      : std::vector<TimeValue>{1600, 1760};
        EXPECT_EQ(left, expected) << "sampling " << c.sampling;
    }
    // Every 2nd frame from 0: 0, 320 and 640 stay, 160 goes.
    {
        HoldSuspendGuard guard;
        block->SetValue(kCS_StartTime, 0, 0);
    }
    op->ClearCacheInterval(event, FOREVER);
    for (TimeValue t : {0, 160, 320, 640}) ASSERT_TRUE(Frame(t));
    {
        HoldSuspendGuard guard;
        // The count is set before the sampling type, so the trim started by the change of type
        // already works with 2, which makes a grid of 320 ticks.
        block->SetValue(kCS_EveryNthFrame, 0, 2);
        block->SetValue(kCS_SamplingType, 0, kSampleNthFrame);
    }
    std::vector<TimeValue> left;
    for (CacheStateFrame* f : op->FindStore(event)->stateFrames) left.push_back(f->time);
    EXPECT_EQ(left, (std::vector<TimeValue>{0, 320, 640}));
}

TEST_F(CacheSelective, TheMemoryLimitRemovesTheEarliestFramesUntilTheTotalFits) {
    // With 2000 particles a frame is large against the 256 words of one K, so rounding the limit
    // up below does not make room for a fourth frame.
    for (TimeValue t = 0; t <= 800; t += 160) ASSERT_TRUE(Frame(t, 2000));
    const std::int64_t perFrame = op->FindStore(event)->stateFrames[0]->sizeWords;
    // Rounded up, because rounding down could leave the limit just short of three frames. With
    // 10000 words per frame, 30255 / 256 gives 118 K, which is 30208 words and holds the 30000
    // needed.
    const int limitK = int((perFrame * 3 + 255) / 256);  // three frames fit
    {
        HoldSuspendGuard guard;
        block->SetValue(kCS_MemoryLimit, 0, limitK);
    }
    std::vector<TimeValue> left;
    for (CacheStateFrame* f : op->FindStore(event)->stateFrames) left.push_back(f->time);
    ASSERT_FALSE(left.empty());
    EXPECT_LE(op->TotalWords(), std::int64_t(limitK) * 256);
    EXPECT_EQ(left.back(), 800);
    EXPECT_GT(left.front(), 0);

    // Records alone are not reduced.
    op->ClearCacheInterval(event, FOREVER);
    {
        HoldSuspendGuard guard;
        // The low limit from above would refuse the new recordings, so it is raised before they
        // are made.
        block->SetValue(kCS_MemoryLimit, 0, 100000);
    }
    for (TimeValue t = 0; t <= 800; t += 160) ASSERT_TRUE(Record(t, 2000));
    const std::int64_t records = op->TotalWords();
    {
        HoldSuspendGuard guard;
        // 1 K is only 256 words, far below the six records. The total must not change, since
        // lowering the limit removes state frames and not records.
        block->SetValue(kCS_MemoryLimit, 0, 1);
    }
    EXPECT_EQ(op->TotalWords(), records);
}

// Saved through a memory stream that answers the hold question as asked.
class HoldSave : public MemorySave {
public:
    explicit HoldSave(bool hold) : hold_(hold) {}
    // Any other command gets 0, so a save that asks something else sees the plain answer in both
    // modes.
    INT_PTR Execute(int cmd, ULONG_PTR, ULONG_PTR, ULONG_PTR) override {
        return cmd == kSaveCommandIsHoldSave && hold_ ? 1 : 0;
    }

private:
    bool hold_;
};

TEST_F(CacheSelective, SaveFollowsTheFlagsAndADamagedStoreIsSkipped) {
    ASSERT_TRUE(Frame(160));
    ASSERT_TRUE(Record(160));
    struct Case {
        // Each flag counts only for its own kind of save. In the third row the file flag is on but
        // the save is for the hold, so nothing is written.
        bool withFile, withHold, hold, written;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {true, false, true, false},
                 {false, true, true, true}};
    for (const Case& c : cases) {
        {
            HoldSuspendGuard guard;
            block->SetValue(kCS_SaveWithFile, 0, c.withFile);
            block->SetValue(kCS_SaveWithHold, 0, c.withHold);
        }
        HoldSave save(c.hold);
        // Writing nothing is still a success, so only the bytes can tell whether the store was
        // saved.
        ASSERT_EQ(op->Save(&save), IO_OK);
        EXPECT_EQ(!save.Bytes().empty(), c.written) << c.withFile << c.withHold << c.hold;
    }

    // Two stores, the first damaged: the second loads, the load answers
    // IO_OK, the damage is logged, the counters are invalid until recount.
    HoldSave save(false);
    {
        HoldSuspendGuard guard;
        block->SetValue(kCS_SaveWithFile, 0, TRUE);
    }
    ASSERT_EQ(op->Save(&save), IO_OK);
    const std::vector<std::uint8_t> good = save.Bytes();
    // A chunk starts with 6 bytes, 2 for the id and 4 for the length, and the code below reads and
    // rewrites them.
    ASSERT_GT(good.size(), 6u);
    // Its handle count lies: chunk 4010 (0x0FAA) gets a negative count.
    std::vector<std::uint8_t> lying = good;
    // Numbers are stored low byte first, so 0x0FAA appears as AA 0F. The length 10 is the 6 header
    // bytes plus one 4-byte count, and filling that count with FF makes it -1.
    for (size_t i = 0; i + 10 <= lying.size(); ++i)
        if (lying[i] == 0xAA && lying[i + 1] == 0x0F && lying[i + 2] == 10) {
            lying[i + 6] = lying[i + 7] = lying[i + 8] = lying[i + 9] = 0xFF;
            break;
        }
    ASSERT_NE(lying, good);
    // It is cut short: chunk 6000 ends 3 bytes early, inside the store's
    // last entry, its own length saying so (the stream around it stays
    // readable).
    const size_t cut = good.size() - 3;
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(cut));
    const std::uint32_t field = (std::uint32_t(good[2]) | std::uint32_t(good[3]) << 8 | std::uint32_t(good[4]) << 16 |
                                 std::uint32_t(good[5]) << 24);
    // The top bit marks a chunk that holds others and is kept. The other bits take the new length,
    // which counts the header too, so it equals the number of bytes left.
    const std::uint32_t length = (field & 0x80000000u) | std::uint32_t(cut);
    for (int k = 0; k < 4; ++k) truncated[size_t(2 + k)] = std::uint8_t(length >> (8 * k));

    struct Damage {
        const char* what;
        const std::vector<std::uint8_t>& bytes;
    } damages[] = {{"lying count", lying}, {"truncated", truncated}};
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> both = d.bytes;
        // The damaged store comes first, so the good one is only found if the loader steps over
        // the rest of the bad chunk and goes on.
        both.insert(both.end(), good.begin(), good.end());
        auto* loaded = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
        GetHostLog().Clear();
        MemoryLoad load(both);
        EXPECT_EQ(loaded->Load(&load), IO_OK) << d.what;
        // A damaged store is dropped as a whole. The frame and the record read before the damage
        // must not appear as a half-filled second store.
        ASSERT_EQ(loaded->Stores().size(), 1u) << d.what;
        EXPECT_EQ(loaded->Stores()[0]->stateFrames.size(), 1u) << d.what;
        EXPECT_EQ(loaded->Stores()[0]->records.size(), 1u) << d.what;
        EXPECT_FALSE(loaded->CountersValid()) << d.what;
        EXPECT_EQ(loaded->TotalWords(), 0) << d.what;
        bool logged = false;
        for (const LogRecord& r : GetHostLog().Entries())
            logged = logged ||
                     (r.title == "Cache Selective" && r.text.find("damaged cache store") != std::string::npos);
        EXPECT_TRUE(logged) << d.what;
        // Opening the rollout recounts.
        PartID part = 0;
        // Until this message the total reads 0, not a partial sum. The recount then gives the same
        // total as the operator that was saved, since the good store is a copy of its only one.
        loaded->NotifyRefChanged(FOREVER, nullptr, part, kMsgCacheRolloutInit);
        EXPECT_TRUE(loaded->CountersValid()) << d.what;
        EXPECT_EQ(loaded->TotalWords(), op->TotalWords()) << d.what;
        loaded->DeleteThis();
    }
}

}  // namespace
