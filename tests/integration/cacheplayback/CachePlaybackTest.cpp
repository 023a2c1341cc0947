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
