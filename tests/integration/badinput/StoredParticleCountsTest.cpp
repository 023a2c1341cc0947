// Stored particle counts held to what the system could have reached. Files
// made here from the launch demo saved while running (births of 10 a frame
// until frame 10, saved at frame 3), one count damaged at a time:
//   - the running state's count of particles generated at 2^31-1 and at
//     2^31-48 (every birth after the save took the next index: the largest
//     int plus one), and Event 1's count born at 1,000,000 (Birth gave
//     nothing more until the due count caught up: the picture at frame 10
//     lacked every particle born after frame 3): the state is dropped with
//     one warning naming the system, and the system runs from its start to
//     the intact file's particles at frame 10 (100 born, 100 generated);
//   - "render --frame 10" of each damaged file ends with that warning and
//     draws the intact file's picture, within 5 s of CPU time and 64 MB of
//     the intact file's render;
//   - a Cache Disk frame whose stored count generated is damaged the same
//     way: "run" names the system and the frame ("frame 3 has no cached
//     data"), and its counts are the intact cache's;
//   - a particle system or event list whose stored part cannot be read (a
//     damaged version or count) said only "Error Loading ParticleSystem" or
//     "Error Loading Event": the one warning now names the node, the part
//     lost and what the object runs with, and the scene runs so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "dataoperator/cache/CVNCacheFile.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/TimedProgramRun.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

// Named, not anonymous, and the tests inside it: the quick build compiles
// this program's sources as one.
namespace StoredParticleCounts {

namespace fs = std::filesystem;
using DemoRunFixtures::FindNodeNamed;
using DemoRunFixtures::Snapshot;
using DemoRunFixtures::TakeSnapshot;

const std::string kPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();
// The demo's size: Birth gives 10 a frame until frame 10; the scene is
// saved at frame 3 (30 born, 30 generated) and looked at at frame 10.
constexpr int kFrames = 20, kPerFrame = 10, kSavedFrame = 3, kLaterFrame = 10;
constexpr std::int32_t kBornAtSave = kSavedFrame * kPerFrame;
// Cache Disk's parameter: the last tick its Update records.
constexpr ParamID kCacheDiskUpdateEnd = 14;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The data offset of the running state's header chunk (0x0400, 42 bytes:
// version 1, seven i32, an f32) of the two-event system.
std::size_t FindStateHeader(const std::vector<std::uint8_t>& b) {
    for (std::size_t at = 0; at + 42 <= b.size(); ++at)
        if (b[at] == 0x00 && b[at + 1] == 0x04 && Get32(b, at + 2) == 42 && Get32(b, at + 6) == 1 &&
            Get32(b, at + 6 + 28) == 2)
            return at + 6;
    return std::string::npos;
}

// The data offset of Event 1's count born (chunk 0x0411, one i32), the first
// after the header.
std::size_t FindBornCount(const std::vector<std::uint8_t>& b, std::size_t header) {
    for (std::size_t at = header + 36; at + 10 <= b.size(); ++at)
        if (b[at] == 0x11 && b[at + 1] == 0x04 && Get32(b, at + 2) == 10) return at + 6;
    return std::string::npos;
}

INode* SystemNode() { return FindNodeNamed(GetCOREInterface()->GetRootNode(), "Demo System"); }

ParticleSystemEngine* EngineOf() {
    INode* node = SystemNode();
    auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
    return system ? &system->Engine() : nullptr;
}

// The system at `frame`, the scene's time set there first (as the program's
// commands do: operators read it).
Snapshot SystemAt(int frame) {
    INode* node = SystemNode();
    if (!node) return {};
    const TimeValue t = frame * GetCOREInterface()->GetTicksPerFrame();
    GetCOREInterface()->SetTime(t, FALSE);
    node->EvalWorldState(t);
    return TakeSnapshot(static_cast<PFSystemObject*>(node->GetObjectRef()));
}

bool BuildLaunch(INode* (*build)(int, int, std::string&)) {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    if (!build(kFrames, kPerFrame, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// A damaged count: the header's count generated (field 5 after the version)
// or Event 1's count born, and what is stored there.
struct Damage {
    const char* what;
    bool born;
    std::int32_t stored;
};
const Damage kDamages[] = {
    {"generated the largest int", false, INT_MAX},
    {"generated 47 below the largest int", false, 2147483600},
    {"Event 1 born 1,000,000", true, 1000000},
};

// The launch demo saved at kSavedFrame at `file`, and its scene stream with
// the offsets of the count generated and Event 1's count born.
struct SavedDemo {
    std::vector<std::uint8_t> stream;
    std::size_t generated = std::string::npos, born = std::string::npos;
};
SavedDemo SaveRunningLaunch(const fs::path& file) {
    SavedDemo saved;
    if (!BuildLaunch(BuildLaunchScene)) return saved;
    SystemAt(kSavedFrame);
    EXPECT_EQ(SaveSceneFile(file.string()), IO_OK);
    saved.stream = ReadSceneStream(file);
    const std::size_t header = FindStateHeader(saved.stream);
    if (header == std::string::npos) return saved;
    saved.generated = header + 4 + 4 * 5;
    saved.born = FindBornCount(saved.stream, header);
    return saved;
}

std::vector<std::uint8_t> Damaged(const SavedDemo& saved, const Damage& d) {
    std::vector<std::uint8_t> stream = saved.stream;
    Put32(stream, d.born ? saved.born : saved.generated, std::uint32_t(d.stored));
    return stream;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// A run of the program: how it ended, how long it took and its peak memory
// (the resident set in KiB that /usr/bin/time reports), with the processor
// time it used, which a machine busy with other tests does not stretch.
using timed_run::Timed;
Timed RunTimed(const fs::path& folder, const std::string& tag, const std::vector<std::string>& args) {
    return timed_run::Run(folder, tag, args);
}

std::string FileBytes(const std::string& path) { return ProgramRun::ReadWhole(path); }

// A damaged file costs what the intact one does: at most 5 s of processor
// time more, and its peak memory within 64 MB of the intact run's (the
// sanitizer build's own resident set is some 300 MB; a count that sized an
// allocation took GBs).
using timed_run::ExpectCostOfIntact;

// Each damaged count drops the running state with one warning naming the
// system's running state, and the system runs from its start to the intact
// file's particles at frame 10: no index repeats or wraps, and Event 1 gives
// every birth after frame 3.
TEST(StoredParticleCounts, ACountTheSystemCouldNotHaveReachedDropsTheStateAndBirthsGoOn) {
    TestFolder::Folder folder("zava_counts_state");
    const fs::path file = folder.path / "launch.zvs";
    const SavedDemo saved = SaveRunningLaunch(file);
    ASSERT_NE(saved.generated, std::string::npos);
    ASSERT_NE(saved.born, std::string::npos);
    // The values the damage replaces: 30 born by frame 3, as many generated.
    ASSERT_EQ(Get32(saved.stream, saved.born), std::uint32_t(kBornAtSave));
    ASSERT_EQ(Get32(saved.stream, saved.generated), std::uint32_t(kBornAtSave));

    // The intact file continues from frame 3 without a word; by frame 10
    // Birth has given 10 a frame, every one with its own index.
    GetCOREInterface()->ResetScene();
    SceneLoadReport intactReport;
    ASSERT_EQ(LoadSceneFile(file.string(), &intactReport), IO_OK);
    EXPECT_TRUE(intactReport.problems.empty()) << intactReport.problems.front();
    const Snapshot expected = SystemAt(kLaterFrame);
    ASSERT_NE(EngineOf(), nullptr);
    EXPECT_EQ(EngineOf()->NumParticles(), kLaterFrame * kPerFrame);
    EXPECT_EQ(EngineOf()->NumParticlesGenerated(), kLaterFrame * kPerFrame);

    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(WriteRawSceneFile(file, Damaged(saved, d)));
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        std::string lines;
        int naming = 0;
        for (const std::string& line : report.problems) {
            lines += line + "\n";
            naming += line.find("running state") != std::string::npos &&
                      line.find("particle system \"Demo System\"") != std::string::npos;
        }
        EXPECT_EQ(report.problems.size(), 1u) << lines;
        // Without the warning the state was taken: stepping on from the
        // largest count ends the program on the index past it.
        if (naming != 1) {
            ADD_FAILURE() << "no warning naming the system's running state:\n" << lines;
            continue;
        }
        // Run from its start, the system at frame 10 is the intact one.
        EXPECT_TRUE(SystemAt(kLaterFrame) == expected);
        EXPECT_EQ(EngineOf()->NumParticles(), kLaterFrame * kPerFrame);
        EXPECT_EQ(EngineOf()->NumParticlesGenerated(), kLaterFrame * kPerFrame);
    }
}

// "render --frame 10" of each damaged file: exit 0, one warning naming the
// system, the intact file's picture, at the intact file's cost.
TEST(StoredParticleCounts, RenderingADamagedCountDrawsTheIntactPictureAndWarnsOnce) {
    TestFolder::Folder folder("zava_counts_render");
    fs::create_directories(folder.path / "config");
    const fs::path file = folder.path / "launch.zvs";
    const SavedDemo saved = SaveRunningLaunch(file);
    ASSERT_NE(saved.generated, std::string::npos);
    ASSERT_NE(saved.born, std::string::npos);
    const std::string frame = std::to_string(kLaterFrame);
    const std::string intactPicture = folder / "intact.png";
    const Timed intact =
        RunTimed(folder.path, "intact",
                 {"render", file.string(), "--frame", frame, "--out", intactPicture, "--size", "200x150"});
    ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
    EXPECT_EQ(intact.result.err.find("warning:"), std::string::npos) << intact.result.err;

    int k = 0;
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        const fs::path damaged = folder.path / ("damaged" + std::to_string(k) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(damaged, Damaged(saved, d)));
        const std::string picture = folder / ("damaged" + std::to_string(k) + ".png");
        const Timed run =
            RunTimed(folder.path, "damaged" + std::to_string(k++),
                     {"render", damaged.string(), "--frame", frame, "--out", picture, "--size", "200x150"});
        EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
        const std::vector<std::string> warnings = LinesStartingWith(run.result.err, "zavahost render: warning: ");
        ASSERT_EQ(warnings.size(), 1u) << run.result.err;
        EXPECT_NE(warnings[0].find("running state of the particle system \"Demo System\""), std::string::npos)
            << warnings[0];
        EXPECT_EQ(FileBytes(picture), FileBytes(intactPicture)) << "the picture differs from the intact file's";
        ExpectCostOfIntact(run, intact);
        std::printf("[   NOTE   ] %s: %.2f s CPU, %ld KiB (intact %.2f s CPU, %ld KiB)\n", d.what, run.cpuSeconds,
                    run.peakKiB, intact.cpuSeconds, intact.peakKiB);
    }
}

// A Cache Disk frame (frame 3, the last its Update wrote) whose stored count
// generated is damaged: "run" to frame 10 steps on from there; it names the
// system and the frame once and gives the intact cache's counts.
TEST(StoredParticleCounts, ACacheFrameWithADamagedCountIsNotContinuedFrom) {
    TestFolder::Folder folder("zava_counts_cache");
    fs::create_directories(folder.path / "config");
    ASSERT_TRUE(BuildLaunch(BuildCacheDiskScene));
    // Its Update records frames 0 to 3 only, so that the run steps on from
    // frame 3's state, with births, to frame 10.
    INode* cacheNode = FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Disk");
    IParamBlock2* cacheBlock = cacheNode ? cacheNode->GetObjectRef()->GetParamBlock(0) : nullptr;
    ASSERT_NE(cacheBlock, nullptr);
    cacheBlock->SetValue(kCacheDiskUpdateEnd, 0, kSavedFrame * GetCOREInterface()->GetTicksPerFrame());
    const std::string scene = folder / "launch.zvs";
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    GetCOREInterface()->ResetScene();
    const Timed update = RunTimed(folder.path, "update", {"update-caches", scene});
    ASSERT_TRUE(update.result.Exited(0)) << update.result.Describe();
    const std::string frame3 = folder / "launch0003.pfc";
    ASSERT_TRUE(fs::is_regular_file(frame3)) << update.result.out;
    const std::string intactBytes = FileBytes(frame3);
    const std::vector<std::string> runArgs{"run", scene, "--frames", std::to_string(kLaterFrame)};
    const Timed intact = RunTimed(folder.path, "intact", runArgs);
    ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
    EXPECT_EQ(intact.result.err.find("warning:"), std::string::npos) << intact.result.err;
    ASSERT_EQ(DemoRunFixtures::CountRows(intact.result.out).size(), std::size_t(kLaterFrame + 1));

    for (const std::int32_t stored : {std::int32_t(INT_MAX), std::int32_t(2147483600)}) {
        SCOPED_TRACE("generated " + std::to_string(stored));
        {
            // The frame read as Cache Disk reads it, its count changed, and
            // written back as Cache Disk writes it.
            std::ofstream(frame3, std::ios::binary) << intactBytes;
            RADudeda::CVNCacheFile file(frame3, frame3, kSavedFrame, nullptr);
            ASSERT_TRUE(file.LoadFromFile());
            int states = 0;
            for (const auto& [event, store] : file.Stores())
                for (CacheStateFrame* state : store->stateFrames) {
                    EXPECT_EQ(state->auxValue, kBornAtSave);
                    state->auxValue = stored;
                    ++states;
                }
            ASSERT_GT(states, 0);
            file.MarkUnsaved();
            ASSERT_TRUE(file.SaveIfChanged());
        }
        const Timed run = RunTimed(folder.path, "damaged", runArgs);
        EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
        const std::vector<std::string> warnings = LinesStartingWith(run.result.err, "zavahost run: warning: ");
        ASSERT_EQ(warnings.size(), 1u) << run.result.err;
        EXPECT_NE(warnings[0].find("particle system \"Demo System\""), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("frame 3 has no cached data"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(std::to_string(stored)), std::string::npos) << warnings[0];
        EXPECT_EQ(DemoRunFixtures::CountRows(run.result.out), DemoRunFixtures::CountRows(intact.result.out))
            << run.result.out;
        ExpectCostOfIntact(run, intact);
        std::printf("[   NOTE   ] cache frame, generated %d: %.2f s CPU, %ld KiB (intact %.2f s CPU, %ld KiB)\n",
                    stored, run.cpuSeconds, run.peakKiB, intact.cpuSeconds, intact.peakKiB);
    }
}

// The data offset of the first chunk `id` whose length (head included) is
// `length`, from `from` on.
std::size_t FindChunk(const std::vector<std::uint8_t>& b, std::uint16_t id, std::uint32_t length,
                      std::size_t from = 0) {
    for (std::size_t at = from; at + length <= b.size(); ++at)
        if (b[at] == (id & 0xff) && b[at + 1] == (id >> 8) && Get32(b, at + 2) == length) return at + 6;
    return std::string::npos;
}

// A part of the saved launch demo that cannot be read, the one warning that
// names what was lost, and what the scene runs with: every case used to say
// only "Error Loading ParticleSystem" or "Error Loading Event".
TEST(ParticleSystemLoadLoss, ALostPartIsNamedWithWhatTheSystemRunsWith) {
    TestFolder::Folder folder("zava_counts_loss");
    const fs::path file = folder.path / "launch.zvs";
    const SavedDemo saved = SaveRunningLaunch(file);
    ASSERT_FALSE(saved.stream.empty());
    // The structure's header (0x0511: version 1, 2 events, the action-node
    // count), the running state's header (0x0400, version 1) and Event 1's
    // list of actions (0x0520: its count of slots).
    const std::size_t structure = FindChunk(saved.stream, 0x0511, 6 + 12);
    const std::size_t state = FindStateHeader(saved.stream);
    const std::size_t list = FindChunk(saved.stream, 0x0520, 6 + 4);
    ASSERT_NE(structure, std::string::npos);
    ASSERT_NE(state, std::string::npos);
    ASSERT_NE(list, std::string::npos);
    ASSERT_EQ(Get32(saved.stream, structure), 1u);
    ASSERT_EQ(Get32(saved.stream, structure + 4), 2u);
    ASSERT_GE(Get32(saved.stream, list), 1u);

    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(file.string()), IO_OK);
    const Snapshot expected = SystemAt(kLaterFrame);

    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t stored;
        const char* names;  // the node named
        const char* says;   // the part lost and what it runs with
        int events;         // the system's events after the load
    };
    const Case cases[] = {
        {"structure version 2", structure, 2, "particle system \"Demo System\"",
         "lost its events and its running state", 0},
        {"running state version 2", state, 2, "particle system \"Demo System\"",
         "lost its saved running state (its stored data is damaged or missing): it starts again from its start", 2},
        {"Event 1's slot count negative", list, 0xffffffffu, "event \"Event 1\"", "lost its list of actions", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> stream = saved.stream;
        Put32(stream, c.at, c.stored);
        ASSERT_TRUE(WriteRawSceneFile(file, stream));
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        std::string lines;
        for (const std::string& line : report.problems) lines += line + "\n";
        ASSERT_EQ(report.problems.size(), 1u) << lines;
        EXPECT_NE(lines.find(c.names), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.says), std::string::npos) << lines;
        EXPECT_EQ(lines.find("Error Loading"), std::string::npos) << lines;
        ParticleSystemEngine* engine = EngineOf();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->NumEvents(), c.events);
        // What it runs with: no events and no particles, or from its start to
        // the intact file's particles (an event list is not what the system
        // runs: it keeps its own record of the event's actions).
        const Snapshot at = SystemAt(kLaterFrame);
        if (c.events == 0)
            EXPECT_EQ(engine->NumParticles(), 0);
        else
            EXPECT_TRUE(at == expected);
    }
}

}  // namespace StoredParticleCounts
