// Caches as a user meets them, on the demo cache scenes (40 frames; the
// caches' Update range is frames 0 to 30):
//   - a repeat Update of a Cache Selective whose memory limit lies just
//     under its full cache records every frame again, in-process and on a
//     scene saved with its cache and loaded by the program (before, the
//     second Update stopped at once, or after the first frames of a load);
//   - a Cache Selective whose memory limit stops its Update records what
//     fits the limit from empty, whatever it held: from empty, again over
//     an unchanged scene, over a full cache and after an edit of the scene,
//     every frame and with Nth-frame sampling; the frames it recorded play
//     back as a straight run; its outcome names the frame it stopped at and
//     counts the earlier Update's frames it cleared; the total is the same after a save
//     and a load, and the program's update-caches on the saved scene
//     records the same (before, every Update after one that stopped
//     recorded nothing, and a loaded cache counted less than it had);
//     an Update of a part of the cache counts the frames outside it, over
//     a full cache, again, after a cancel and after Clear;
//   - a cache used at render only can be filled: its Update records with
//     the operator in its render state and leaves it as it was, so a
//     viewport lookup still finds nothing and a render plays the frames;
//   - the outcome says what happened: a cache in no particle system fails
//     with why, "1 frame", only frames whose data was kept count, the note
//     on an earlier Update's frames names the first frame not recorded, a
//     frame file that cannot be written names the system's cause and its
//     frame, the last one too (written as the Update ends);
//   - a Cache Disk whose frames' folder is a plain file says so when "run"
//     replays it.
#include "app/DemoScene.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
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

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace RADudeda;

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

class UsedFolder : public TestFolder::Folder {
public:
    UsedFolder() : Folder("cachesasused") {}
    int FrameFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.path().extension() == ".pfc" && entry.is_regular_file()) ++count;
        return count;
    }
};

struct UsedScene : cachefaults_test::CacheDemoScene {
    // Runs the script's Update; answers its outcome.
    CacheUpdateResult Update() const {
        auto* cache = static_cast<FPInterface*>(
            cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
        FPValue result;
        EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
        auto* report = static_cast<ICacheUpdateReport*>(
            GetPFObject(cacheNode->GetObjectRef())->GetInterface(CACHEUPDATEREPORT_INTERFACE));
        return report ? report->LastUpdate() : CacheUpdateResult();
    }
    // The group handle of the system's first event (the cache's key).
    int FirstEvent() const {
        auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
        INode* group = system ? system->Engine().GetEvent(0)->GetGroupNode() : nullptr;
        return group ? static_cast<int>(group->GetHandle()) : 0;
    }
};

class CachesAsUsed : public ::testing::Test {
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

// ---- a memory limit that stops the Update ----

// Per sampled time the cache holds, in time order: each event's index in
// the engine (the order the Update offers them in; the same in a scene built
// again, whose nodes have new handles) and the words its frame and record
// there take.
using FrameSizes = std::vector<std::pair<TimeValue, std::vector<std::pair<int, std::int64_t>>>>;

std::vector<int> EventHandles(INode* systemNode) {
    std::vector<int> handles;
    auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
    for (int e = 0; system && e < system->Engine().NumEvents(); ++e)
        if (INode* group = system->Engine().GetEvent(e)->GetGroupNode())
            handles.push_back(static_cast<int>(group->GetHandle()));
    return handles;
}

FrameSizes SizesOf(const PFOperatorCacheSelective& op, INode* systemNode) {
    std::map<TimeValue, std::vector<std::pair<int, std::int64_t>>> sizes;
    const std::vector<int> handles = EventHandles(systemNode);
    for (int index = 0; index < int(handles.size()); ++index)
        for (const CacheStore* store : op.Stores()) {
            if (store->eventID != handles[size_t(index)]) continue;
            for (const CacheStateFrame* frame : store->stateFrames) {
                std::int64_t words = frame->sizeWords;
                for (const CacheRecord* record : store->records)
                    if (record->time == frame->time) words += record->sizeWords;
                sizes[frame->time].emplace_back(index, words);
            }
        }
    return FrameSizes(sizes.begin(), sizes.end());
}

// Per event (by its index in the engine), the times at which the cache
// holds a state frame.
using Held = std::map<int, std::set<TimeValue>>;
Held HeldTimes(const PFOperatorCacheSelective& op, INode* systemNode) {
    Held times;
    const std::vector<int> handles = EventHandles(systemNode);
    for (const CacheStore* store : op.Stores()) {
        const auto at = std::find(handles.begin(), handles.end(), store->eventID);
        const int index = at == handles.end() ? -1 : int(at - handles.begin());
        for (const CacheStateFrame* frame : store->stateFrames) times[index].insert(frame->time);
    }
    return times;
}
std::set<TimeValue> AllTimes(const Held& held) {
    std::set<TimeValue> times;
    for (const auto& [event, at] : held) times.insert(at.begin(), at.end());
    return times;
}

// What an Update records from empty under a limit of `limit` words: the
// limit is tested before each event's frame goes in, so one frame can carry
// the total past it, and the first refusal stops the Update at its time. A
// time is a frame of the system, recorded when every event's frame went in
// (playback starts only where all events hold a state).
struct Fit {
    int recorded = 0;
    bool stopped = false;
    TimeValue stopAt = 0;
    std::set<int> takenAtStop;  // the events (by index) whose frame went in at the stop
    int sampled = 0;            // the sampled times of the range
};

Fit FitFromEmpty(const FrameSizes& sizes, std::int64_t limit) {
    Fit fit;
    fit.sampled = int(sizes.size());
    std::int64_t total = 0;
    for (const auto& [t, events] : sizes) {
        for (const auto& [event, words] : events) {
            if (total > limit) {
                fit.stopped = true;
                fit.stopAt = t;
                return fit;
            }
            total += words;
            fit.takenAtStop.insert(event);
        }
        fit.takenAtStop.clear();
        ++fit.recorded;
    }
    return fit;
}

// The outcome of an Update that stopped at the limit, as the report says it:
// the times the Update did not replace at which the cache held a frame
// before it (from the stop on; after it, for an event whose frame went in
// there) are cleared, and it says how many, from which frame on.
std::string StoppedSummary(const Fit& fit, const Held& heldBefore) {
    std::string text = std::to_string(fit.recorded) + (fit.recorded == 1 ? " frame" : " frames") +
                       " recorded, stopped at frame " + std::to_string(fit.stopAt / 160) +
                       ": the memory limit is reached";
    std::set<TimeValue> earlier;
    for (const auto& [event, times] : heldBefore)
        earlier.insert(times.lower_bound(fit.takenAtStop.count(event) ? fit.stopAt + 1 : fit.stopAt), times.end());
    if (!earlier.empty())
        text += "; " + std::to_string(earlier.size()) + (earlier.size() == 1 ? " frame" : " frames") +
                " of an earlier Update from frame " + std::to_string(*earlier.begin() / 160) + " on cleared";
    // The rest of the range held nothing: every sampled time is counted.
    const int empty = fit.sampled - fit.recorded - int(earlier.size());
    if (empty > 0) text += "; " + std::to_string(empty) + (empty == 1 ? " frame" : " frames") + " left empty";
    return text;
}

// The sampled times before the stop that differ, played back from the
// cache, from the straight run.
std::vector<int> DifferingReplay(INode* systemNode, const Fit& fit, const std::set<TimeValue>& sampled,
                                 const std::vector<DemoRunFixtures::Snapshot>& straight) {
    auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
    system->Engine().Reset();
    std::vector<int> differing;
    for (TimeValue t : sampled) {
        if (t >= fit.stopAt) break;
        systemNode->EvalWorldState(t);
        if (!(DemoRunFixtures::TakeSnapshot(system) == straight[size_t(t / 160)])) differing.push_back(t / 160);
    }
    return differing;
}

// The straight run of the scene as it is now, frame by frame to frame 30.
std::vector<DemoRunFixtures::Snapshot> StraightRun(INode* systemNode) {
    ParticleSystemEngine& engine = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()))->Engine();
    engine.Reset();
    engine.SetCachePlayback(false);
    std::vector<DemoRunFixtures::Snapshot> straight = DemoRunFixtures::SnapshotsThrough(systemNode, 30);
    engine.SetCachePlayback(true);
    engine.Reset();
    return straight;
}

// The demo cache scene with the Cache Selective's limit at a part of its
// full cache (every frame at a half, every 3rd frame at a third), so that
// the first Update stops, from empty as over the full cache:
//   - over the full cache (the limit drops its earliest frames): two
//     Updates each record what fits from empty and name the earlier frames
//     left after the stop;
//   - from empty (after Clear): two Updates record the same;
//   - after the first event's birth rate is halved: the Update records what
//     fits the edited scene from empty (its sizes read off an Update with
//     room of a scene of its own);
// and the frames each records play back as the straight run. The scene
// saved over a full cache counts the same total when loaded, records the
// same in-process, and the program's update-caches records the same twice
// (exit 1: it stopped).
TEST_F(CachesAsUsed, AnUpdateStoppedByTheMemoryLimitRecordsWhatFitsFromEmptyEveryTime) {
    struct Case {
        const char* what;
        int sampling;
        int nth;
        int part;  // the limit: the full cache divided by this
    } cases[] = {{"every frame", kSamplingEveryFrame, 1, 2}, {"every 3rd frame", kSamplingNthFrame, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsedFolder folder;
        UsedScene scene;
        std::string error;
        auto build = [&] {
            if (!scene.Build(false, folder.path, error)) return false;
            scene.block->SetValue(kCS_SamplingType, 0, c.sampling);
            scene.block->SetValue(kCS_EveryNthFrame, 0, c.nth);
            return true;
        };
        // The edit: the first event's birth rate halved.
        auto edit = [&] {
            ParticleSystemEngine& engine =
                dynamic_cast<PFSystemObject*>(GetPFObject(scene.systemNode->GetObjectRef()))->Engine();
            ParticleEvent* event1 = engine.GetEvent(0);
            ParticleBirth birth = event1->GetBirth();
            birth.ratePerFrame /= 2;
            event1->SetBirth(birth);
            engine.Reset();
        };
        // The edited scene's sizes, from a scene of its own.
        ASSERT_TRUE(build()) << error;
        edit();
        ASSERT_FALSE(scene.Update().Failed());
        const FrameSizes editedSizes =
            SizesOf(*static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef())),
                    scene.systemNode);

        ASSERT_TRUE(build()) << error;
        auto* op = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
        const std::vector<DemoRunFixtures::Snapshot> straight = StraightRun(scene.systemNode);

        const CacheUpdateResult roomy = scene.Update();
        ASSERT_FALSE(roomy.Failed()) << roomy.SummaryText();
        const FrameSizes sizes = SizesOf(*op, scene.systemNode);
        const std::set<TimeValue> sampled = AllTimes(HeldTimes(*op, scene.systemNode));
        ASSERT_EQ(sampled.size(), size_t(30 / c.nth + 1));
        const std::int64_t full = op->TotalWords();
        const int limitK = int(full / c.part / 256);
        const Fit fit = FitFromEmpty(sizes, std::int64_t(limitK) * 256);
        ASSERT_TRUE(fit.stopped);
        ASSERT_GT(fit.recorded, 1);

        // Over the full cache: the limit drops its earliest frames first.
        scene.block->SetValue(kCS_MemoryLimit, 0, limitK);
        ASSERT_LE(op->TotalWords(), std::int64_t(limitK) * 256);
        for (const char* which : {"over the full cache", "again"}) {
            SCOPED_TRACE(which);
            const Held before = HeldTimes(*op, scene.systemNode);
            const CacheUpdateResult update = scene.Update();
            EXPECT_EQ(update.framesRecorded, fit.recorded);
            EXPECT_EQ(update.SummaryText(), StoppedSummary(fit, before));
            EXPECT_TRUE(update.Failed());
            EXPECT_EQ(DifferingReplay(scene.systemNode, fit, sampled, straight), std::vector<int>{});
        }

        // Saved and loaded: the same total, and the same Update.
        const std::int64_t total = op->TotalWords();
        const Held saved = HeldTimes(*op, scene.systemNode);
        const std::string file = folder / "stopped.zvs";
        ASSERT_EQ(SaveSceneFile(file), IO_OK);
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(LoadSceneFile(file), IO_OK);
        {
            UsedScene loaded;
            loaded.cacheNode = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Selective");
            ASSERT_NE(loaded.cacheNode, nullptr);
            auto* reopened = static_cast<PFOperatorCacheSelective*>(GetPFObject(loaded.cacheNode->GetObjectRef()));
            reopened->RecountMemory();
            EXPECT_EQ(reopened->TotalWords(), total);
            const CacheUpdateResult update = loaded.Update();
            EXPECT_EQ(update.SummaryText(), StoppedSummary(fit, saved));
        }
        GetCOREInterface()->ResetScene();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ProgramRun::Result update = ProgramRun::Run(
                {ZAVA_PROGRAM, "update-caches", file, "--save", file, "--plugins", kPlugins}, folder / "program");
            EXPECT_TRUE(update.Exited(1)) << update.Describe();
            EXPECT_NE(update.out.find("Cache Selective: " + StoppedSummary(fit, saved) + "\n"), std::string::npos)
                << update.out;
        }

        // From empty, on a scene built again (its own straight run: the
        // particles name their new nodes).
        ASSERT_TRUE(build()) << error;
        scene.block->SetValue(kCS_MemoryLimit, 0, limitK);
        op = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
        const std::vector<DemoRunFixtures::Snapshot> rebuilt = StraightRun(scene.systemNode);
        for (const char* which : {"from empty", "again"}) {
            SCOPED_TRACE(which);
            const Held before = HeldTimes(*op, scene.systemNode);
            const CacheUpdateResult update = scene.Update();
            EXPECT_EQ(update.SummaryText(), StoppedSummary(fit, before));
            EXPECT_EQ(DifferingReplay(scene.systemNode, fit, sampled, rebuilt), std::vector<int>{});
        }

        // After an edit of the scene: the frames of the scene before it are
        // replaced up to the limit.
        edit();
        const std::vector<DemoRunFixtures::Snapshot> edited = StraightRun(scene.systemNode);
        const Fit editedFit = FitFromEmpty(editedSizes, std::int64_t(limitK) * 256);
        ASSERT_TRUE(editedFit.stopped);
        const Held before = HeldTimes(*op, scene.systemNode);
        const CacheUpdateResult update = scene.Update();
        EXPECT_EQ(update.SummaryText(), StoppedSummary(editedFit, before)) << "after the edit";
        EXPECT_EQ(DifferingReplay(scene.systemNode, editedFit, sampled, edited), std::vector<int>{});
    }
}

// An Update over a part of the cache (a Custom Update range, frames 10 to
// 20) whose limit stops it: the frames outside that range stay and count,
// what it replaces does not, so each Update records what fits the limit
// beside the frames outside. Cases: over the full cache (the lowered limit
// dropped its earliest frames), again, after a cancelled Update of the
// range, and after Clear (which clears the range only).
TEST_F(CachesAsUsed, AnUpdateOfAPartOfTheCacheCountsTheFramesOutsideIt) {
    UsedFolder folder;
    UsedScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
    auto* op = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
    ASSERT_FALSE(scene.Update().Failed());
    const FrameSizes sizes = SizesOf(*op, scene.systemNode);
    const TimeValue from = 1600, to = 3200;
    scene.block->SetValue(kCS_UpdateRangeType, 0, kRangeCustom);
    scene.block->SetValue(kCS_UpdateStartTime, 0, from);
    scene.block->SetValue(kCS_UpdateEndTime, 0, to);
    auto inside = [&](TimeValue t) { return t >= from && t <= to; };
    std::int64_t inRange = 0;
    FrameSizes ranged;
    for (const auto& [t, events] : sizes)
        if (inside(t)) {
            ranged.push_back({t, events});
            for (const auto& e : events) inRange += e.second;
        }
    const int limitK = int((op->TotalWords() - inRange / 2) / 256);
    scene.block->SetValue(kCS_MemoryLimit, 0, limitK);
    auto outsideWords = [&] {
        std::int64_t words = 0;
        for (const auto& [t, events] : SizesOf(*op, scene.systemNode))
            if (!inside(t))
                for (const auto& e : events) words += e.second;
        return words;
    };
    const std::int64_t outside = outsideWords();
    ASSERT_GT(outside, 0);
    const Fit fit = FitFromEmpty(ranged, std::int64_t(limitK) * 256 - outside);
    ASSERT_TRUE(fit.stopped);
    ASSERT_GT(fit.recorded, 1);

    auto prepare = [&](const char* which) {
        if (std::string(which) == "after a cancelled Update") {
            ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
            ui::SetProgressCancelHook([](int percent, const std::string&) { return percent >= 20; });
            const CacheUpdateResult cancelled = scene.Update();
            ui::SetProgressCancelHook(nullptr);
            ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
            ASSERT_TRUE(cancelled.cancelled) << cancelled.SummaryText();
        } else if (std::string(which) == "after Clear") {
            op->Clear();
            for (const auto& [event, times] : HeldTimes(*op, scene.systemNode))
                for (TimeValue t : times) EXPECT_FALSE(inside(t)) << t;
        }
    };
    for (const char* which : {"over the full cache", "again", "after a cancelled Update", "after Clear"}) {
        SCOPED_TRACE(which);
        prepare(which);
        Held before;
        for (const auto& [event, times] : HeldTimes(*op, scene.systemNode))
            for (TimeValue t : times)
                if (inside(t)) before[event].insert(t);
        const CacheUpdateResult update = scene.Update();
        EXPECT_EQ(update.SummaryText(), StoppedSummary(fit, before));
        EXPECT_EQ(outsideWords(), outside) << "the frames outside the range stay";
    }
}

// The limit is set to just under the cache's full size (what a first Update
// with room to spare leaves): the last frame carries the total past it, as
// the limit allows one frame to. A second Update of the unchanged scene
// replaces each frame by one of its own size, so it records all 31 again.
// The same scene saved with its cache and loaded by the program (its
// counters recounted before the limit is tested) does so too.
TEST_F(CachesAsUsed, ARepeatUpdateNearTheMemoryLimitRecordsEveryFrameAgain) {
    UsedFolder folder;
    UsedScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
    const CacheUpdateResult roomy = scene.Update();
    ASSERT_EQ(roomy.framesRecorded, 31) << roomy.SummaryText();
    const int full = scene.block->GetInt(kCS_TotalWords, 0);
    ASSERT_GT(full, 2 * 256);
    auto* op = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
    op->Clear();
    ASSERT_EQ(scene.block->GetInt(kCS_TotalWords, 0), 0);
    scene.block->SetValue(kCS_MemoryLimit, 0, (full - 1) / 256);  // under the full cache by less than 1 K

    for (const char* which : {"first", "second", "third"}) {
        SCOPED_TRACE(which);
        const CacheUpdateResult update = scene.Update();
        EXPECT_FALSE(update.Failed()) << update.SummaryText();
        EXPECT_EQ(update.SummaryText(), "31 frames recorded");
        EXPECT_EQ(scene.block->GetInt(kCS_TotalWords, 0), full);
    }

    const std::string file = folder / "limit.zvs";
    ASSERT_EQ(SaveSceneFile(file), IO_OK);
    GetCOREInterface()->ResetScene();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ProgramRun::Result update = ProgramRun::Run(
            {ZAVA_PROGRAM, "update-caches", file, "--save", file, "--plugins", kPlugins}, folder / "program");
        EXPECT_TRUE(update.Exited(0)) << update.Describe();
        EXPECT_NE(update.out.find("Cache Selective: 31 frames recorded\n"), std::string::npos) << update.out;
    }
}

// Use_At Render, set before the first Update (the change clears the cache):
// the Update records frames 0 to 30 (before: "nothing recorded: the cache is
// used at render only"), the operator is outside its render state again
// (a viewport lookup finds nothing), and within a render the frames play.
TEST_F(CachesAsUsed, AnUpdateOfARenderOnlyCacheRecordsWhatARenderPlays) {
    for (bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "Cache Disk" : "Cache Selective");
        UsedFolder folder;
        UsedScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(disk, folder.path, error)) << error;
        scene.block->SetValue(disk ? ParamID(kCD_UseAt) : ParamID(kCS_UseAt), 0,
                              disk ? int(kDiskUseAtRender) : int(kUseAtRender));
        const CacheUpdateResult update = scene.Update();
        EXPECT_EQ(update.SummaryText(), "31 frames recorded");
        EXPECT_FALSE(update.Failed());
        if (disk) {
            EXPECT_EQ(folder.FrameFiles(), 31);
        }

        ICVNCache* cache = GetCacheInterfaceOfNode(scene.cacheNode);
        ASSERT_NE(cache, nullptr);
        const int event = scene.FirstEvent();
        TimeValue at = 1600;
        EXPECT_FALSE(cache->HasCachedData(event, at)) << "a viewport lookup of a render-only cache";
        bool played = false;
        GetCOREInterface()->RenderFrame(1600, [&] {
            TimeValue t = 1600;
            played = cache->HasCachedData(event, t) && t == 1600;
        });
        EXPECT_TRUE(played) << "the render finds frame 10";
        at = 1600;
        EXPECT_FALSE(cache->HasCachedData(event, at)) << "after the render";
    }
}

// What an outcome says, case by case. The Cache Disk cases first record
// frames 0 to 30, then make one frame file read-only: its frame is taken
// but cannot be written, so it is not counted, the Update stops when it
// moves on, naming the frame whose file failed, and the file still holds
// the earlier Update's data.
TEST_F(CachesAsUsed, EveryOutcomeSaysWhatHappened) {
    struct Case {
        const char* what;
        bool disk;
        std::function<void(UsedScene&, const UsedFolder&)> set;
        const char* summary;
        bool failed;
    };
    auto readOnly = [](int frame) {
        return [frame](UsedScene& s, const UsedFolder& f) {
            ASSERT_EQ(s.Update().framesRecorded, 31);
            namespace fs = std::filesystem;
            fs::permissions(f.path / cachefaults_test::CacheFrameFile(frame),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        };
    };
    const Case cases[] = {
        {"a cache whose particle system was deleted", false,
         [](UsedScene& s, const UsedFolder&) { GetCOREInterface()->DeleteNode(s.systemNode); },
         "nothing recorded: the cache is in no particle system", true},
        {"a memory limit of 1 K", false,
         [](UsedScene& s, const UsedFolder&) { s.block->SetValue(kCS_MemoryLimit, 0, 1); },
         "1 frame recorded, stopped at frame 1: the memory limit is reached; 30 frames left empty", true},
        {"frame 0's file read-only", true, readOnly(0),
         "0 frames recorded, stopped at frame 0: cache files could not be written: {folder}/launch0000.pfc: the file "
         "is read-only; 31 frames of an earlier Update from frame 0 on kept",
         true},
        {"frame 10's file read-only", true, readOnly(10),
         "10 frames recorded, stopped at frame 10: cache files could not be written: {folder}/launch0010.pfc: the "
         "file is read-only; 21 frames of an earlier Update from frame 10 on kept",
         true},
        {"frame 30's file read-only (the last one, written as the Update ends)", true, readOnly(30),
         "30 frames recorded, stopped at frame 30: cache files could not be written: {folder}/launch0030.pfc: the "
         "file is read-only; 1 frame of an earlier Update from frame 30 on kept",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsedFolder folder;
        UsedScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(c.disk, folder.path, error)) << error;
        c.set(scene, folder);
        const CacheUpdateResult update = scene.Update();
        std::string expected = c.summary;
        if (const std::size_t at = expected.find("{folder}"); at != std::string::npos)
            expected.replace(at, 8, folder.path.string());
        EXPECT_EQ(update.SummaryText(), expected);
        EXPECT_EQ(update.Failed(), c.failed);
        std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
    }
}

// A Cache Disk whose Write_To_File lies in a "folder" that is a plain file:
// "run" replays the scene and warns that the folder is a file (before, it
// ran without a word). Its exit code stays 0: the run itself computed.
TEST_F(CachesAsUsed, ARunSaysWhenTheFramesFolderIsAPlainFile) {
    UsedFolder folder;
    UsedScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(true, folder.path, error)) << error;
    { std::ofstream(folder / "plain") << "not a folder\n"; }
    scene.block->SetValue(kCD_WriteToFile, 0, (folder.path / "plain" / "launch.pfc").c_str());
    const std::string file = folder / "plain-folder.zvs";
    ASSERT_EQ(SaveSceneFile(file), IO_OK);
    GetCOREInterface()->ResetScene();
    ProgramRun::Result run =
        ProgramRun::Run({ZAVA_PROGRAM, "run", file, "--frames", "5", "--plugins", kPlugins}, folder / "program");
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("The cache folder \"" + (folder.path / "plain").string() + "\" is a file, not a folder"),
              std::string::npos)
        << said;
}

}  // namespace
