// An Update's outcome accounts for every sampled time of its range once, in
// words a person can add up: recorded, dropped, not reachable (outside the
// cache's range, beyond the scene's time bound, before the particle system
// starts), and after a stop, cleared or kept from an earlier Update or left
// empty; in frames, or in sampled times when the grid falls between frames.
// The same line comes from the outcome box (the progress window's last
// line) and from "zavahost update-caches"; a run counts the frames the
// outcome says the cache keeps ("zavahost run" on the saved scene, and a
// run from the system's start, where the first frame is where it stands).
//
// Before: a stop over an earlier cache left frames accounted nowhere (17
// recorded and 8 cleared of 31) and a run from the start counted one frame
// fewer than kept; times before the system's start were "dropped", times
// past the scene's bound "outside the cache's range"; Integration Step
// sampling counted sampled times as frames and stopped "at frame 0.5".
#include "app/DemoScene.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Progress.h"
#include "tests/dataoperator/cachefaults/CacheDemoScene.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace outcome_words_test {

using namespace RADudeda;

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
constexpr TimeValue kTpf = 160;

class WordsFolder : public TestFolder::Folder {
public:
    WordsFolder() : Folder("outcomewords") {}
};

PFOperatorCacheSelective* SelectiveOf(INode* cacheNode) {
    return static_cast<PFOperatorCacheSelective*>(GetPFObject(cacheNode->GetObjectRef()));
}

CacheUpdateResult UpdateCache(INode* cacheNode) {
    auto* cache = static_cast<FPInterface*>(
        cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
    FPValue result;
    EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
    return SelectiveOf(cacheNode)->LastUpdate();
}

// The progress window's last line: what the outcome box shows.
std::string LastProgressLine() {
    const std::vector<ui::ProgressCall>& calls = ui::ProgressCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == ui::ProgressCall::Update && !it->text.empty()) return it->text;
    return std::string();
}

// The sum of the counts a line gives ("12 frames", "3 dropped", "5 not
// reachable", "2 sampled times"), not the frames it names ("at frame 19").
long long CountsIn(const std::string& line) {
    static const std::regex count(R"((^|[ ,;])(\d+) (frames?|sampled times?|dropped|not reachable))");
    long long sum = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), count); it != std::sregex_iterator(); ++it)
        sum += std::stoll((*it)[2].str());
    return sum;
}

// The state-frame times the cache holds (one event is enough: a time is
// kept for every event or none).
std::set<TimeValue> HeldTimes(INode* cacheNode) {
    std::set<TimeValue> times;
    for (const CacheStore* store : SelectiveOf(cacheNode)->Stores())
        for (const CacheStateFrame* frame : store->stateFrames) times.insert(frame->time);
    return times;
}

std::string Plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Case {
    const char* what;
    // Sets the scene up (after it is built); may run an earlier Update.
    std::function<void(cachefaults_test::CacheDemoScene&)> set;
    long long sampled;  // the sampled times of the Update range
    // The expected line, from the cache as it stands before the Update and
    // the count recorded.
    std::function<std::string(const std::set<TimeValue>& before, int recorded)> expected;
    int runFrames;  // frames "zavahost run" plays; 0: no run
    bool program;   // "update-caches" is run too (each run costs seconds)
};

void SetRange(IParamBlock2* block, ParamID type, ParamID start, ParamID end, TimeValue from, TimeValue to) {
    block->SetValue(type, 0, 1);  // Custom
    block->SetValue(start, 0, from);
    block->SetValue(end, 0, to);
}

TEST(OutcomeWords, EveryTimeOfTheRangeIsCountedOnceUnderItsReason) {
    const TimeValue bound = kMaxSceneTicks;
    const Case cases[] = {
        {"a full Update", [](cachefaults_test::CacheDemoScene&) {}, 31,
         [](const std::set<TimeValue>&, int) { return std::string("31 frames recorded"); }, 40, true},
        {"stopped at the limit over an earlier full cache",
         [](cachefaults_test::CacheDemoScene& s) {
             ASSERT_FALSE(UpdateCache(s.cacheNode).Failed());
             const std::int64_t full = SelectiveOf(s.cacheNode)->TotalWords();
             s.block->SetValue(kCS_MemoryLimit, 0, int(full * 2 / 5 / 256));
         },
         31,
         [](const std::set<TimeValue>& before, int recorded) {
             // Recorded from frame 0 on, stopped at the first frame it could
             // not take; the earlier frames from there on are cleared (the
             // cache is at its limit), the rest of the range held nothing.
             const TimeValue stop = recorded * kTpf;
             long long cleared = 0;
             TimeValue first = 0;
             for (TimeValue t : before)
                 if (t >= stop && t <= 30 * kTpf && cleared++ == 0) first = t;
             std::string line = Plural(recorded, "frame", "frames") + " recorded, stopped at frame " +
                                std::to_string(recorded) + ": the memory limit is reached";
             if (cleared > 0)
                 line += "; " + Plural(cleared, "frame", "frames") + " of an earlier Update from frame " +
                         std::to_string(first / kTpf) + " on cleared";
             const long long empty = 31 - recorded - cleared;
             if (empty > 0) line += "; " + Plural(empty, "frame", "frames") + " left empty";
             return line;
         },
         40, true},
        {"a custom range before the system's start",
         [](cachefaults_test::CacheDemoScene& s) {
             SetRange(s.block, kCS_RangeType, kCS_StartTime, kCS_EndTime, -999999999, 999999999);
             SetRange(s.block, kCS_UpdateRangeType, kCS_UpdateStartTime, kCS_UpdateEndTime, -5 * kTpf, 5 * kTpf);
         },
         11, [](const std::set<TimeValue>&, int) {
             return std::string("6 frames recorded, 5 not reachable: before the particle system starts");
         },
         0, false},
        {"a custom range past the scene's time bound",
         [bound](cachefaults_test::CacheDemoScene& s) {
             SetRange(s.block, kCS_RangeType, kCS_StartTime, kCS_EndTime, -999999999, 999999999);
             SetRange(s.block, kCS_UpdateRangeType, kCS_UpdateStartTime, kCS_UpdateEndTime, bound + kTpf,
                      bound + 4 * kTpf);
         },
         4, [](const std::set<TimeValue>&, int) {
             return std::string("nothing recorded, 4 not reachable: beyond the scene's time bound");
         },
         0, true},
        {"an Update range wider than the cache's",
         [](cachefaults_test::CacheDemoScene& s) {
             SetRange(s.block, kCS_RangeType, kCS_StartTime, kCS_EndTime, 0, 30 * kTpf);
             SetRange(s.block, kCS_UpdateRangeType, kCS_UpdateStartTime, kCS_UpdateEndTime, -3 * kTpf, 33 * kTpf);
         },
         37, [](const std::set<TimeValue>&, int) {
             return std::string("31 frames recorded, 6 not reachable: outside the cache's range");
         },
         0, false},
        {"integration-step sampling",
         [](cachefaults_test::CacheDemoScene& s) {
             dynamic_cast<PFSystemObject*>(GetPFObject(s.systemNode->GetObjectRef()))->Engine().SetIntegrationStep(80);
             s.block->SetValue(kCS_SamplingType, 0, 1);
             SetRange(s.block, kCS_UpdateRangeType, kCS_UpdateStartTime, kCS_UpdateEndTime, 0, 5 * kTpf);
         },
         11, [](const std::set<TimeValue>&, int) { return std::string("11 sampled times recorded"); }, 0, false},
        {"integration-step sampling stopped at the limit",
         [](cachefaults_test::CacheDemoScene& s) {
             dynamic_cast<PFSystemObject*>(GetPFObject(s.systemNode->GetObjectRef()))->Engine().SetIntegrationStep(80);
             s.block->SetValue(kCS_SamplingType, 0, 1);
             s.block->SetValue(kCS_MemoryLimit, 0, 1);
             SetRange(s.block, kCS_UpdateRangeType, kCS_UpdateStartTime, kCS_UpdateEndTime, 0, 5 * kTpf);
         },
         11,
         [](const std::set<TimeValue>&, int) {
             return "1 sampled time recorded, stopped at time " + std::string(GetCOREInterface()->TimeToString(80)) +
                    ": the memory limit is reached; 10 sampled times left empty";
         },
         0, true},
    };
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WordsFolder folder;
        cachefaults_test::CacheDemoScene scene;
        ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
        c.set(scene);
        if (::testing::Test::HasFatalFailure()) return;
        const std::set<TimeValue> before = HeldTimes(scene.cacheNode);
        const std::string saved = (folder.path / "before.zvs").string();
        ASSERT_EQ(SaveSceneFile(saved), IO_OK);

        // In the program: the outcome box and the result.
        ui::ClearProgressCalls();
        const CacheUpdateResult update = UpdateCache(scene.cacheNode);
        const std::string line = c.expected(before, update.framesRecorded);
        EXPECT_EQ(update.SummaryText(), line);
        EXPECT_EQ(CountsIn(line), c.sampled) << line;
        if (update.OutcomeToShow()) {
            EXPECT_EQ(LastProgressLine(), line);
        }
        const std::set<TimeValue> kept = HeldTimes(scene.cacheNode);
        // A run from the system's start (where the cache's first frame is
        // the state the system stands at) counts every kept frame it plays.
        long long framesKept = 0;
        for (TimeValue t : kept) framesKept += t >= 0 && t <= 10 * kTpf && t % kTpf == 0;
        dynamic_cast<PFSystemObject*>(GetPFObject(scene.systemNode->GetObjectRef()))->Engine().Reset();
        long long played = 0;
        for (const DemoFrame& row : RunDemoFrames(scene.systemNode, 10, nullptr)) played += row.fromCache;
        EXPECT_EQ(played, framesKept) << "frames 0 to 10 played from the cache";
        ip->ResetScene();
        if (!c.program) continue;

        // "update-caches" on the saved scene says the same; "run" on what it
        // saved plays the frames it keeps from the cache.
        const std::string updated = (folder.path / "after.zvs").string();
        const ProgramRun::Result run = ProgramRun::Run(
            {ZAVA_PROGRAM, "update-caches", saved, "--save", updated, "--plugins", kPlugins}, folder / "update");
        EXPECT_TRUE(run.Exited(update.Failed() ? 1 : 0)) << run.Describe();
        EXPECT_NE(run.out.find("Cache Selective: " + line + "\n"), std::string::npos) << run.out;
        if (c.runFrames > 0) {
            long long inRun = 0;
            for (TimeValue t : kept) inRun += t >= 0 && t <= c.runFrames * kTpf && t % kTpf == 0;
            const ProgramRun::Result played = ProgramRun::Run(
                {ZAVA_PROGRAM, "run", updated, "--frames", std::to_string(c.runFrames), "--plugins", kPlugins},
                folder / "run");
            EXPECT_TRUE(played.Exited(0)) << played.Describe();
            EXPECT_NE(played.out.find("frames from a cache " + std::to_string(inRun) + "\n"), std::string::npos)
                << "kept " << kept.size() << "\n"
                << played.out;
            EXPECT_EQ(inRun, update.framesRecorded);
        }
    }
}

}  // namespace outcome_words_test
