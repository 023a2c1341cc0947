// The recorder over a test cache action in the launch scene: the recorded
// range plays back like a straight run, Cancel (asked and confirmed) and a
// sink that refuses stop it keeping what was recorded.
//
// A launch scene saved while it runs and loaded again continues exactly like
// one that never stopped: the Data Operators' states carry their
// sub-operators' random generators (the launch speeds are random), so the
// particles born after the load get the speeds a straight run gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/CacheFixtures.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "host/object/Hold.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "host/ui/WinDefs.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

PFSystemObject* SystemOf(INode* node) { return node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr; }

// Per event: the count and each channel's saved bytes.
struct EventBytes {
    int count = 0;
    std::vector<std::vector<unsigned char>> channels;
    bool operator==(const EventBytes&) const = default;
};

std::vector<EventBytes> Snapshot(PFSystemObject* system) {
    std::vector<EventBytes> out;
    ParticleSystemEngine& engine = system->Engine();
    for (int e = 0; e < engine.NumEvents(); ++e) {
        ParticleContainer* c = engine.GetEvent(e)->GetContainer();
        EventBytes bytes;
        bytes.count = c->Count();
        for (int i = 0; i < c->NumChannels(); ++i) bytes.channels.push_back(CacheFixtures::ChannelBytes(c->GetChannel(i)));
        out.push_back(std::move(bytes));
    }
    return out;
}

std::string FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

void RunFrames(PFSystemObject* system, int from, int to) {
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    for (int f = from; f <= to; ++f) system->Engine().UpdateToTime(f * tpf);
}

}  // namespace

TEST(LaunchScene, SavedAtFrame30AndLoadedRunsOnLikeAStraightRun) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    // Birth emits up to frame 40, so particles are launched after the load.
    // One scene (its data handles and keys are drawn when it is built): saved
    // at frame 30, then run straight on to 40.
    ip->ResetScene();
    PFSystemObject* straight = SystemOf(BuildLaunchScene(80, 10, error));
    ASSERT_NE(straight, nullptr) << error;
    RunFrames(straight, 0, 30);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("cacheplayback_" + std::to_string(getpid()) + ".zvs")).string();
    ASSERT_EQ(SaveSceneFile(path), IO_OK);
    RunFrames(straight, 31, 40);
    const std::vector<EventBytes> expected = Snapshot(straight);
    ASSERT_GT(expected[0].count, 0);
    ASSERT_GT(expected[1].count, 0);

    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    std::filesystem::remove(path);
    PFSystemObject* loaded = SystemOf(FindParticleSystemNode());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Engine().GetCurrentTime(), PreciseTimeValue(30 * ip->GetTicksPerFrame()));
    RunFrames(loaded, 31, 40);
    const std::vector<EventBytes> actual = Snapshot(loaded);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t e = 0; e < expected.size(); ++e) {
        EXPECT_EQ(actual[e].count, expected[e].count) << "event " << e;
        ASSERT_EQ(actual[e].channels.size(), expected[e].channels.size()) << "event " << e;
        for (size_t c = 0; c < expected[e].channels.size(); ++c)
            EXPECT_TRUE(actual[e].channels[c] == expected[e].channels[c])
                << "event " << e << " channel " << c << ": " << FirstDifference(actual[e].channels[c], expected[e].channels[c]);
    }
    ip->ResetScene();
}

// ---- the recorder ----

namespace {

struct CachedLaunch {
    PFSystemObject* system = nullptr;
    CacheFixtures::TestStateCacheAction* cache = nullptr;
    INode* cacheNode = nullptr;

    // The launch scene with a test cache action in Event 1 (not answering
    // playback until asked to).
    explicit CachedLaunch(std::string& error) {
        GetCOREInterface()->ResetScene();
        system = SystemOf(BuildLaunchScene(80, 10, error));
        if (!system) return;
        cache = new CacheFixtures::TestStateCacheAction;
        cache->answers = false;
        {
            HoldSuspendGuard guard;
            cacheNode = GetCOREInterface()->CreateObjectNode(cache, "Test Cache");
        }
        system->Engine().GetEvent(0)->AddOperator(cache, cache, cache, cacheNode);
    }
    // The event does not hold the node through the scene: take the action
    // out before the scene goes.
    void Close() {
        if (system && cacheNode) system->Engine().RemoveActionsOf(cacheNode);
        GetCOREInterface()->ResetScene();
    }
};

}  // namespace

TEST(CacheRecorder, RecordsTheRangeAndPlaysItBackLikeAStraightRun) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    CachedLaunch scene(error);
    ASSERT_NE(scene.system, nullptr) << error;
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    // The straight run first (the scene's own random handles stay the same).
    RunFrames(scene.system, 0, 40);
    const std::vector<EventBytes> straight40 = Snapshot(scene.system);

    RADudeda::CacheUpdateOptions options;
    options.from = 0;
    options.to = 30 * tpf;
    options.progressWindow = false;
    std::vector<std::string> lines;
    options.progressLine = [&lines](const std::string& line) { lines.push_back(line); };
    RADudeda::CacheUpdateResult result = RADudeda::RunCacheUpdate(scene.cache, *scene.cache, options);
    EXPECT_EQ(result.systems, 1);
    EXPECT_EQ(result.framesRecorded, 31);
    EXPECT_EQ(result.stopReason, "");
    EXPECT_EQ(scene.cache->states.size(), 62u);  // two events, frames 0..30
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Cache update complete");

    // Played back: from 40 back to 20 restores frame 20 (instead of starting
    // again from 0), frames 21 to 30 come from the cache, and the run on to
    // 40 ends like the straight run.
    scene.cache->answers = true;
    const int restoredBefore = scene.system->Engine().NumRestoredFrames();
    scene.system->Engine().UpdateToTime(20 * tpf);
    RunFrames(scene.system, 21, 40);
    EXPECT_EQ(scene.system->Engine().NumRestoredFrames(), restoredBefore + 11);
    EXPECT_TRUE(Snapshot(scene.system) == straight40);
    scene.Close();
}

TEST(CacheRecorder, CancelAndRefusalStopTheUpdateKeepingWhatWasRecorded) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    ui::ResetForTests();
    CachedLaunch scene(error);
    ASSERT_NE(scene.system, nullptr) << error;
    const int tpf = GetCOREInterface()->GetTicksPerFrame();

    // Cancel halfway: the user is asked and says Yes. The window is
    // written to a picture at that moment.
    bool pictured = false;
    ui::SetProgressCancelHook([&](int percent, const std::string&) {
        if (percent < 50) return false;
        pictured = pictured || ui::WriteWindowPng(ui::ProgressWindow(),
                                                  TestFolder::InProcess("cache-update-progress.png"));
        return true;
    });
    std::vector<std::string> asked;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        asked.push_back(request.text);
        return asked.size() == 1 ? IDNO : IDYES;  // first "No, go on", then "Yes"
    });
    RADudeda::CacheUpdateOptions options;
    options.from = 0;
    options.to = 19 * tpf;
    RADudeda::CacheUpdateResult result = RADudeda::RunCacheUpdate(scene.cache, *scene.cache, options);
    ui::SetProgressCancelHook(nullptr);
    ui::SetMessageBoxResponder(nullptr);
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.stopReason, "cancelled");
    EXPECT_EQ(asked, (std::vector<std::string>{"Cancel cache update?", "Cancel cache update?"}));
    // 20 frames: Cancel at 50 % (after frame 9) answered No, Cancel again
    // after frame 10 answered Yes: frames 0 to 10 stay.
    EXPECT_EQ(result.framesRecorded, 11);
    EXPECT_EQ(scene.cache->states.size(), 22u);  // frames 0..10 of both events
    EXPECT_FALSE(ui::ProgressRunning());
    EXPECT_EQ(ui::ProgressCalls().front().text, "Cache Update Progress");

    // A sink that refuses: the update stops with its reason; frames stay.
    scene.cache->ClearStates();
    scene.cache->framesTaken = 0;
    scene.cache->frameLimit = 7;
    options.progressWindow = false;
    result = RADudeda::RunCacheUpdate(scene.cache, *scene.cache, options);
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.stopReason, "Run out of memory");
    EXPECT_EQ(scene.cache->states.size(), 7u);
    EXPECT_EQ(result.framesRecorded, 3);
    scene.Close();
    ui::ResetForTests();
}
