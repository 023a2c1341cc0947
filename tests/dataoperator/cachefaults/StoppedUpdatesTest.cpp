// Cache Updates that stop at the memory limit, on the demo cache scenes (40
// frames; the caches' Update range is frames 0 to 30):
//   - a stopped Update leaves the cache within its limit plus one frame: the
//     frames of its range it did not reach (an earlier Update's; after an
//     edit, stale) are cleared, and the outcome counts them; no time is kept
//     for only some events; the cache replays the straight run over every
//     frame. Cases: every frame, every third frame, a Custom range, a limit
//     of 0; over a full cache, again, after an edit and from empty; and the
//     program's update-caches on a saved scene (before, the unreached frames
//     stayed and counted: 19 frames recorded and the total near the full
//     cache's);
//   - a cancelled Update keeps the earlier Update's frames past the cancel
//     while the cache stays within its limit, and clears them when the new
//     frames would leave it over the limit (before, they stayed: the cache
//     ended far over its limit, stale frames playing after an edit);
//   - a frame's size comes from its particles, so a Cache Disk writes the
//     same frame files in every history (before, the containers' spare
//     room made a repeat Update, or another memory limit, write others);
//   - two caches in one system: while one records, the system restores
//     from neither at or after the range it records, so after an edit the
//     Updates replay the straight run (before, each re-recorded the other's
//     stale frames).
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "tests/dataoperator/cachefaults/CacheDemoScene.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

// Named, not anonymous: the folder's tests build as one unit, beside
// helpers of the same names.
namespace stopped_updates_test {

using namespace RADudeda;

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
constexpr TimeValue kTpf = 160;

class StoppedFolder : public TestFolder::Folder {
public:
    StoppedFolder() : Folder("stoppedupdates") {}
};

PFSystemObject* SystemOf(INode* systemNode) {
    return dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
}

PFOperatorCacheSelective* SelectiveOf(INode* cacheNode) {
    return static_cast<PFOperatorCacheSelective*>(GetPFObject(cacheNode->GetObjectRef()));
}

// Runs a cache's script Update; answers its outcome.
CacheUpdateResult UpdateCache(INode* cacheNode) {
    auto* cache = static_cast<FPInterface*>(
        cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
    FPValue result;
    EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
    auto* report = static_cast<ICacheUpdateReport*>(
        GetPFObject(cacheNode->GetObjectRef())->GetInterface(CACHEUPDATEREPORT_INTERFACE));
    return report ? report->LastUpdate() : CacheUpdateResult();
}

std::vector<int> EventHandles(INode* systemNode) {
    std::vector<int> handles;
    PFSystemObject* system = SystemOf(systemNode);
    for (int e = 0; system && e < system->Engine().NumEvents(); ++e)
        if (INode* group = system->Engine().GetEvent(e)->GetGroupNode())
            handles.push_back(static_cast<int>(group->GetHandle()));
    return handles;
}

// Per sampled time the cache holds: per event (its index in the engine) the
// words of its frame and record there.
using Sizes = std::map<TimeValue, std::map<int, std::int64_t>>;
Sizes SizesOf(const PFOperatorCacheSelective& op, INode* systemNode) {
    Sizes sizes;
    const std::vector<int> handles = EventHandles(systemNode);
    for (const CacheStore* store : op.Stores()) {
        const auto at = std::find(handles.begin(), handles.end(), store->eventID);
        const int event = at == handles.end() ? -1 : int(at - handles.begin());
        for (const CacheStateFrame* frame : store->stateFrames) sizes[frame->time][event] += frame->sizeWords;
        for (const CacheRecord* record : store->records) sizes[record->time][event] += record->sizeWords;
    }
    return sizes;
}

std::int64_t WordsOf(const Sizes& sizes, TimeValue from, TimeValue to, bool inside) {
    std::int64_t words = 0;
    for (const auto& [t, events] : sizes)
        if ((t >= from && t <= to) == inside)
            for (const auto& [event, w] : events) words += w;
    return words;
}

// What an Update of [from, to] records under `limit` words when `outside`
// words lie outside its range: before each event's frame goes in, a total
// over the limit refuses it and stops the Update at its time; a time is
// recorded when every event's frame went in.
struct Fit {
    int recorded = 0;
    bool stopped = false;
    TimeValue stopAt = 0;
    std::set<int> takenAtStop;  // events whose frame went in at the stop
    std::vector<TimeValue> kept;
    int sampled = 0;  // the sampled times of [from, to]
};
Fit FitOf(const Sizes& sizes, TimeValue from, TimeValue to, std::int64_t outside, std::int64_t limit) {
    Fit fit;
    for (const auto& [t, events] : sizes) fit.sampled += t >= from && t <= to;
    std::int64_t total = outside;
    for (const auto& [t, events] : sizes) {
        if (t < from || t > to) continue;
        fit.takenAtStop.clear();
        for (const auto& [event, words] : events) {
            if (total > limit) {
                fit.stopped = true;
                fit.stopAt = t;
                return fit;
            }
            total += words;
            fit.takenAtStop.insert(event);
        }
        ++fit.recorded;
        fit.kept.push_back(t);
    }
    return fit;
}

// The outcome of an Update stopped at the limit: what it recorded, where it
// stopped, and how many times of its range at or after the stop held an
// earlier Update's frame (at the stop itself, of an event whose frame did
// not go in there), all of them now cleared.
std::string StoppedSummary(const Fit& fit, const std::map<int, std::set<TimeValue>>& before, TimeValue to) {
    std::set<TimeValue> earlier;
    for (const auto& [event, times] : before)
        for (TimeValue t : times)
            if (t <= to && (t > fit.stopAt || (t == fit.stopAt && !fit.takenAtStop.count(event)))) earlier.insert(t);
    std::string text = std::to_string(fit.recorded) + (fit.recorded == 1 ? " frame" : " frames") +
                       " recorded, stopped at frame " + std::to_string(fit.stopAt / kTpf) +
                       ": the memory limit is reached";
    if (!earlier.empty())
        text += "; " + std::to_string(earlier.size()) + (earlier.size() == 1 ? " frame" : " frames") +
                " of an earlier Update from frame " + std::to_string(*earlier.begin() / kTpf) + " on cleared";
    // The rest of the range held nothing: every sampled time is counted.
    const int empty = fit.sampled - fit.recorded - int(earlier.size());
    if (empty > 0) text += "; " + std::to_string(empty) + (empty == 1 ? " frame" : " frames") + " left empty";
    return text;
}

std::map<int, std::set<TimeValue>> HeldTimes(const PFOperatorCacheSelective& op, INode* systemNode) {
    std::map<int, std::set<TimeValue>> held;
    for (const auto& [t, events] : SizesOf(op, systemNode))
        for (const auto& [event, words] : events) held[event].insert(t);
    return held;
}

// The straight run of the scene as it is now, frame by frame to `last`.
std::vector<DemoRunFixtures::Snapshot> StraightRun(INode* systemNode, int last) {
    ParticleSystemEngine& engine = SystemOf(systemNode)->Engine();
    engine.Reset();
    engine.SetCachePlayback(false);
    std::vector<DemoRunFixtures::Snapshot> straight = DemoRunFixtures::SnapshotsThrough(systemNode, last);
    engine.SetCachePlayback(true);
    engine.Reset();
    return straight;
}

// The frames that differ, played with the caches, from the straight run.
std::vector<int> DifferingReplay(INode* systemNode, const std::vector<DemoRunFixtures::Snapshot>& straight) {
    SystemOf(systemNode)->Engine().Reset();
    std::vector<int> differing;
    for (int f = 0; f < int(straight.size()); ++f) {
        systemNode->EvalWorldState(f * kTpf);
        if (!(DemoRunFixtures::TakeSnapshot(SystemOf(systemNode)) == straight[size_t(f)])) differing.push_back(f);
    }
    return differing;
}

// The edit: the first event's birth rate halved.
void HalveBirthRate(INode* systemNode) {
    ParticleSystemEngine& engine = SystemOf(systemNode)->Engine();
    ParticleEvent* event1 = engine.GetEvent(0);
    ParticleBirth birth = event1->GetBirth();
    birth.ratePerFrame /= 2;
    event1->SetBirth(birth);
    engine.Reset();
}

class StoppedUpdates : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        ui::SetMessageBoxResponder(nullptr);
    }
};

// What a cache holds after an Update that stopped: the times of the range
// it kept are exactly those the Update recorded, each for every event; the
// total is at most the limit plus the largest frame and is what the frames
// add up to; and the system replays its straight run over every frame.
void ExpectStoppedCache(INode* systemNode, INode* cacheNode, const Fit& fit, TimeValue from, TimeValue to,
                        std::int64_t limit, std::int64_t largest,
                        const std::vector<DemoRunFixtures::Snapshot>& straight) {
    PFOperatorCacheSelective* op = SelectiveOf(cacheNode);
    const Sizes held = SizesOf(*op, systemNode);
    std::vector<TimeValue> kept;
    for (const auto& [t, events] : held) {
        if (t < from || t > to) continue;
        kept.push_back(t);
        EXPECT_EQ(events.size(), EventHandles(systemNode).size()) << "time " << t << " is kept in part";
    }
    EXPECT_EQ(kept, fit.kept);
    const std::int64_t total = WordsOf(held, TIME_NegInfinity, TIME_PosInfinity, true);
    EXPECT_EQ(op->TotalWords(), total);
    EXPECT_LE(total, limit + largest);
    EXPECT_EQ(DifferingReplay(systemNode, straight), std::vector<int>{});
}

// The demo Cache Selective's limit lowered under its full cache, per
// sampling and range; each case is Updated over the full cache, again,
// after an edit (its frames stale: the edited scene's sizes come from a
// roomy Update of a scene of its own) and from empty; then the scene saved
// after an edit over its full cache is Updated by the program.
TEST_F(StoppedUpdates, AStoppedUpdateLeavesTheCacheWithinItsLimitWithNoTimeInPart) {
    struct Case {
        const char* what;
        int sampling;
        int nth;
        TimeValue from, to;  // the Update range
        double part;         // the limit: words outside the range plus this part of those inside
    } cases[] = {
        {"every frame", kSamplingEveryFrame, 1, 0, 30 * kTpf, 0.5},
        {"every third frame", kSamplingNthFrame, 3, 0, 30 * kTpf, 0.2},
        {"a custom range, frames 10 to 20", kSamplingEveryFrame, 1, 10 * kTpf, 20 * kTpf, 0.5},
        {"a limit of 0", kSamplingEveryFrame, 1, 0, 30 * kTpf, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoppedFolder folder;
        cachefaults_test::CacheDemoScene scene;
        std::string error;
        auto build = [&] {
            if (!scene.Build(false, folder.path, error)) return false;
            scene.block->SetValue(kCS_SamplingType, 0, c.sampling);
            scene.block->SetValue(kCS_EveryNthFrame, 0, c.nth);
            if (c.from != 0 || c.to != 30 * kTpf) {
                scene.block->SetValue(kCS_UpdateRangeType, 0, kRangeCustom);
                scene.block->SetValue(kCS_UpdateStartTime, 0, c.from);
                scene.block->SetValue(kCS_UpdateEndTime, 0, c.to);
            }
            return true;
        };
        // The edited scene's frames, from a roomy Update of the whole range.
        ASSERT_TRUE(build()) << error;
        HalveBirthRate(scene.systemNode);
        ASSERT_FALSE(UpdateCache(scene.cacheNode).Failed());
        const Sizes editedSizes = SizesOf(*SelectiveOf(scene.cacheNode), scene.systemNode);

        ASSERT_TRUE(build()) << error;
        PFOperatorCacheSelective* op = SelectiveOf(scene.cacheNode);
        const std::vector<DemoRunFixtures::Snapshot> straight = StraightRun(scene.systemNode, 30);
        const CacheUpdateResult roomy = UpdateCache(scene.cacheNode);
        ASSERT_FALSE(roomy.Failed()) << roomy.SummaryText();
        const Sizes sizes = SizesOf(*op, scene.systemNode);
        std::int64_t largest = 0;
        for (const auto& [t, events] : sizes)
            for (const auto& [event, words] : events) largest = std::max(largest, words);
        const std::int64_t inside = WordsOf(sizes, c.from, c.to, true);
        const int limitK = int((WordsOf(sizes, c.from, c.to, false) + std::int64_t(inside * c.part)) / 256);
        const std::int64_t limit = std::int64_t(limitK) * 256;
        scene.block->SetValue(kCS_MemoryLimit, 0, limitK);

        auto updateStopped = [&](const Sizes& expectedSizes, const std::vector<DemoRunFixtures::Snapshot>& run) {
            const std::int64_t outside = WordsOf(SizesOf(*op, scene.systemNode), c.from, c.to, false);
            const Fit fit = FitOf(expectedSizes, c.from, c.to, outside, limit);
            ASSERT_TRUE(fit.stopped);
            const auto before = HeldTimes(*op, scene.systemNode);
            const CacheUpdateResult update = UpdateCache(scene.cacheNode);
            EXPECT_EQ(update.SummaryText(), StoppedSummary(fit, before, c.to));
            EXPECT_EQ(update.framesRecorded, fit.recorded);
            ExpectStoppedCache(scene.systemNode, scene.cacheNode, fit, c.from, c.to, limit, largest, run);
        };
        {
            SCOPED_TRACE("over the full cache");
            updateStopped(sizes, straight);
        }
        {
            SCOPED_TRACE("again");
            updateStopped(sizes, straight);
        }
        // Back to a full cache, then the edit: every frame it holds is stale.
        scene.block->SetValue(kCS_MemoryLimit, 0, 4194304);
        ASSERT_FALSE(UpdateCache(scene.cacheNode).Failed());
        scene.block->SetValue(kCS_MemoryLimit, 0, limitK);
        HalveBirthRate(scene.systemNode);
        const std::vector<DemoRunFixtures::Snapshot> edited = StraightRun(scene.systemNode, 30);
        const std::string saved = folder / "edited.zvs";
        ASSERT_EQ(SaveSceneFile(saved), IO_OK);
        {
            SCOPED_TRACE("after an edit");
            updateStopped(editedSizes, edited);
        }
        {
            SCOPED_TRACE("from empty");
            op->Clear();
            updateStopped(editedSizes, edited);
        }

        // The saved scene (stale full cache, lowered limit) through the
        // program; the scene it saves is loaded and checked as above.
        GetCOREInterface()->ResetScene();
        const std::string updated = folder / "updated.zvs";
        ASSERT_EQ(LoadSceneFile(saved), IO_OK);
        INode* root = GetCOREInterface()->GetRootNode();
        INode* systemNode = DemoRunFixtures::FindNodeNamed(root, "Demo System");
        INode* cacheNode = DemoRunFixtures::FindNodeNamed(root, "Cache Selective");
        ASSERT_TRUE(systemNode && cacheNode);
        SelectiveOf(cacheNode)->RecountMemory();
        const auto before = HeldTimes(*SelectiveOf(cacheNode), systemNode);
        const Fit fit = FitOf(editedSizes, c.from, c.to,
                              WordsOf(SizesOf(*SelectiveOf(cacheNode), systemNode), c.from, c.to, false), limit);
        GetCOREInterface()->ResetScene();
        ProgramRun::Result run = ProgramRun::Run(
            {ZAVA_PROGRAM, "update-caches", saved, "--save", updated, "--plugins", kPlugins}, folder / "program");
        EXPECT_TRUE(run.Exited(1)) << run.Describe();
        EXPECT_NE(run.out.find("Cache Selective: " + StoppedSummary(fit, before, c.to) + "\n"), std::string::npos)
            << run.out;
        ASSERT_EQ(LoadSceneFile(updated), IO_OK);
        root = GetCOREInterface()->GetRootNode();
        systemNode = DemoRunFixtures::FindNodeNamed(root, "Demo System");
        cacheNode = DemoRunFixtures::FindNodeNamed(root, "Cache Selective");
        ASSERT_TRUE(systemNode && cacheNode);
        SelectiveOf(cacheNode)->RecountMemory();
        SCOPED_TRACE("through update-caches");
        ExpectStoppedCache(systemNode, cacheNode, fit, c.from, c.to, limit, largest, StraightRun(systemNode, 30));
    }
}

// An Update cancelled at half its range (after frame 15) over a full cache
// whose limit is just above the full cache's total. Over the unchanged scene the new
// frames are the earlier ones again: the cache stays within its limit and
// keeps the earlier Update's frames past the cancel (the outcome names them).
// After an edit that doubles the birth rate the new frames are larger: the
// limit let them in because the frames past the cancel were to be replaced,
// so they are cleared (the outcome counts them) and the cache holds what
// fits the limit, and replays the straight run.
TEST_F(StoppedUpdates, ACancelledUpdateLeavesTheCacheWithinItsLimit) {
    struct Case {
        const char* what;
        float birthFactor;
        bool overLimit;  // the new frames and the earlier ones past the cancel exceed the limit
    } cases[] = {{"the scene unchanged", 1.0f, false}, {"the birth rate doubled", 2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoppedFolder folder;
        cachefaults_test::CacheDemoScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
        PFOperatorCacheSelective* op = SelectiveOf(scene.cacheNode);
        ASSERT_FALSE(UpdateCache(scene.cacheNode).Failed());
        const int limitK = int(op->TotalWords() / 256) + 1;
        const std::int64_t limit = std::int64_t(limitK) * 256;
        scene.block->SetValue(kCS_MemoryLimit, 0, limitK);
        ParticleSystemEngine& engine = SystemOf(scene.systemNode)->Engine();
        ParticleBirth birth = engine.GetEvent(0)->GetBirth();
        birth.ratePerFrame *= c.birthFactor;
        engine.GetEvent(0)->SetBirth(birth);
        engine.Reset();
        const std::vector<DemoRunFixtures::Snapshot> straight = StraightRun(scene.systemNode, 30);
        const auto before = HeldTimes(*op, scene.systemNode);

        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
        ui::SetProgressCancelHook([](int percent, const std::string&) { return percent >= 50; });
        const CacheUpdateResult update = UpdateCache(scene.cacheNode);
        ui::SetProgressCancelHook(nullptr);
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });

        const Sizes held = SizesOf(*op, scene.systemNode);
        std::int64_t newWords = 0, largest = 0;
        std::set<TimeValue> earlierPast;
        for (const auto& [event, times] : before)
            for (TimeValue t : times)
                if (t > 15 * kTpf) earlierPast.insert(t);
        for (const auto& [t, events] : held)
            for (const auto& [event, words] : events) {
                if (t <= 15 * kTpf) newWords += words;
                largest = std::max(largest, words);
            }
        ASSERT_LE(newWords, limit + largest) << "the fixture: the new frames to the cancel fit the limit";
        ASSERT_FALSE(earlierPast.empty());
        std::string expected = "16 frames recorded, stopped at frame 15: cancelled; ";
        if (c.overLimit)
            expected += std::to_string(earlierPast.size()) + " frames of an earlier Update from frame " +
                        std::to_string(*earlierPast.begin() / kTpf) + " on cleared";
        else
            expected += std::to_string(earlierPast.size()) + " frames of an earlier Update from frame " +
                        std::to_string(*earlierPast.begin() / kTpf) + " on kept";
        EXPECT_EQ(update.SummaryText(), expected);
        EXPECT_EQ(update.framesRecorded, 16);
        EXPECT_EQ(op->TotalWords(), WordsOf(held, TIME_NegInfinity, TIME_PosInfinity, true));
        EXPECT_LE(op->TotalWords(), limit + largest);
        if (c.overLimit) {
            EXPECT_EQ(held.rbegin()->first, 15 * kTpf) << "the earlier Update's frames past the cancel";
            EXPECT_EQ(DifferingReplay(scene.systemNode, straight), std::vector<int>{});
        } else {
            EXPECT_EQ(held.rbegin()->first, 30 * kTpf) << "the earlier Update's frames past the cancel";
        }
    }
}

std::map<std::string, std::string> FrameFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".pfc") {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return files;
}

// One Cache Disk scene Updated in several histories: first, again (the
// frames played first, so their buffers are shared with what the cache read
// back), with Memory_Limit 0 (every frame unloaded at once) and 4000 K, and
// once more. Each writes the same 31 frame files, byte for byte.
TEST_F(StoppedUpdates, TheSameParticlesWriteTheSameCacheDiskFilesInEveryHistory) {
    StoppedFolder folder;
    cachefaults_test::CacheDemoScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(true, folder.path, error)) << error;
    const CacheUpdateResult first = UpdateCache(scene.cacheNode);
    ASSERT_EQ(first.SummaryText(), "31 frames recorded");
    const std::map<std::string, std::string> written = FrameFiles(folder.path);
    ASSERT_EQ(written.size(), 31u);
    struct History {
        const char* what;
        int limitK;
    } histories[] = {{"again", 100}, {"Memory_Limit 0", 0}, {"Memory_Limit 4000 K", 4000}, {"once more", 100}};
    for (const History& h : histories) {
        SCOPED_TRACE(h.what);
        scene.block->SetValue(kCD_MemoryLimit, 0, h.limitK);
        // Played first, so the frames are read back and their buffers shared.
        for (int f = 0; f <= 30; f += 5) scene.systemNode->EvalWorldState(f * kTpf);
        EXPECT_EQ(UpdateCache(scene.cacheNode).SummaryText(), "31 frames recorded");
        const std::map<std::string, std::string> now = FrameFiles(folder.path);
        ASSERT_EQ(now.size(), written.size());
        for (const auto& [name, bytes] : written) EXPECT_TRUE(now.at(name) == bytes) << name << " differs";
    }
}

// A second Cache Selective (the same range) in the system's second event,
// placed through the host's API. Both Updated, then the scene edited: each
// Update of either records the edited scene, and the system replays its
// straight run over frames 0 to 40, however often the Updates repeat.
TEST_F(StoppedUpdates, TwoCachesInOneSystemReplayTheStraightRunAfterAnEdit) {
    StoppedFolder folder;
    cachefaults_test::CacheDemoScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
    INode* second = demo::UpdatingCacheNode(Class_ID(0x73626c0c, 0x1eb34200), "Second Cache",
                                            demo::CacheUpdateRange{kCS_UpdateRangeType, kCS_UpdateStartTime,
                                                                   kCS_UpdateEndTime},
                                            error);
    ASSERT_NE(second, nullptr) << error;
    Object* object = GetPFObject(second->GetObjectRef());
    auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE));
    ASSERT_NE(op, nullptr);
    ParticleSystemEngine& engine = SystemOf(scene.systemNode)->Engine();
    engine.GetEvent(1)->AddOperator(op, static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE)), object,
                                    second);
    engine.Reset();
    for (INode* cache : {scene.cacheNode, second}) ASSERT_EQ(UpdateCache(cache).framesRecorded, 31);
    EXPECT_EQ(DifferingReplay(scene.systemNode, StraightRun(scene.systemNode, 40)), std::vector<int>{})
        << "before the edit";

    HalveBirthRate(scene.systemNode);
    const std::vector<DemoRunFixtures::Snapshot> edited = StraightRun(scene.systemNode, 40);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (INode* cache : {scene.cacheNode, second}) {
            SCOPED_TRACE(cache->GetName());
            EXPECT_EQ(UpdateCache(cache).SummaryText(), "31 frames recorded");
        }
        EXPECT_EQ(DifferingReplay(scene.systemNode, edited), std::vector<int>{});
    }
}

}  // namespace stopped_updates_test
