// What a load, a view or an Update steps a particle system over is held to
// what the program's own commands take: 100000 frames of 160 ticks from
// frame 0, ticks 16000000, whatever the scene's ticks per frame.
//   - A stored range and current time one tick past the bound are damage,
//     named in one warning, and "run" and the editor's screenshot cost what
//     the intact scene's do; exactly at the bound the scene opens silently.
//     At 4800 ticks a frame the bound does not widen (the frames counted
//     before, a range of 100000 such frames stepped 3 million times).
//   - An Update whose range ends (or starts) at its spinner's limit steps
//     only over what its cache records (its own range, from the system's
//     start): both caches record the intact Update's frames at its cost.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/TimedProgramRun.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

namespace tick_bound {

namespace fs = std::filesystem;
using timed_run::ExpectCostOfIntact;
using timed_run::Timed;
using timed_run::Warnings;

// The scene header's fields (chunk 0x5000: version, ticks per frame, time,
// range start, range end).
constexpr std::size_t kTicksPerFrameAt = kChunkHeaderSize + 4, kTimeAt = kTicksPerFrameAt + 4,
                      kRangeStartAt = kTimeAt + 4, kRangeEndAt = kTimeAt + 8;
constexpr std::int32_t kBound = 16000000;

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

bool PrepareHost() {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    return error.empty();
}

INode* Node(const char* name) { return DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), name); }

TEST(TickBound, AStoredRangeOrTimePastTheBoundIsNamedAndCostsWhatTheIntactSceneDoes) {
    TestFolder::Folder folder("zava_tick_bound_scene");
    ASSERT_TRUE(PrepareHost());
    std::string error;
    ASSERT_NE(BuildLaunchScene(20, 10, error), nullptr) << error;
    const fs::path saved = folder.path / "saved.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    const std::vector<std::uint8_t> bytes = ReadSceneStream(saved);
    ASSERT_GE(bytes.size(), kRangeEndAt + 4);
    ASSERT_EQ(LoadLE32(&bytes[kTicksPerFrameAt]), 160u);
    ASSERT_EQ(std::int32_t(LoadLE32(&bytes[kRangeEndAt])), 16000);

    const Timed intactRun = timed_run::Run(folder.path, "intact-run", {"run", saved.string(), "--frames", "3"});
    ASSERT_TRUE(intactRun.result.Exited(0)) << intactRun.result.Describe();
    ASSERT_TRUE(Warnings(intactRun.result.err).empty()) << intactRun.result.err;
    const Timed intactEdit = timed_run::Run(
        folder.path, "intact-edit", {"edit", saved.string(), "--screenshot", (folder.path / "intact.png").string()});
    ASSERT_TRUE(intactEdit.result.Exited(0)) << intactEdit.result.Describe();
    ASSERT_TRUE(Warnings(intactEdit.result.err).empty()) << intactEdit.result.err;

    struct Case {
        const char* what;
        std::uint32_t ticksPerFrame;
        std::int32_t start, end, time;
        const char* warning;  // what the one warning names; "" for none
        TimeValue opensAt;
    };
    const char* range = "the scene's animation range";
    const char* time = "the scene's current time";
    const Case cases[] = {
        {"range and time at the bound", 160, 0, kBound, kBound, "", kBound},
        {"range before time 0 to the bound", 160, -kBound, 0, 0, "", 0},
        {"range end one tick past", 160, 0, kBound + 1, 480, range, 480},
        {"range start one tick past", 160, -kBound - 1, 0, 0, range, 0},
        {"time one tick past", 160, 0, kBound, kBound + 1, time, 0},
        {"time one tick past a range's length on", 160, 0, 1000, 2 * 1000 + kBound, time, 0},
        {"range end one tick past, long frames", 4800, 0, kBound + 1, 4800, range, 4800},
        {"time one tick past, long frames", 4800, 0, kBound, kBound + 1, time, 0},
        {"100000 long frames", 4800, 0, 480000000, 480000000, range, 0},
        {"time twice the range's end", 160, 0, kBound, 2 * kBound, time, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = "case" + std::to_string(k++);
        std::vector<std::uint8_t> damaged = bytes;
        StoreLE32(&damaged[kTicksPerFrameAt], c.ticksPerFrame);
        StoreLE32(&damaged[kTimeAt], std::uint32_t(c.time));
        StoreLE32(&damaged[kRangeStartAt], std::uint32_t(c.start));
        StoreLE32(&damaged[kRangeEndAt], std::uint32_t(c.end));
        const fs::path file = folder.path / (tag + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, damaged));
        const bool damage = *c.warning != '\0';

        // The program first: a load here that took the time would step for
        // minutes. A scene opening silently at the bound is only run (its
        // view would step the whole bound, as a run of the program's does).
        std::vector<std::vector<std::string>> commands{{"run", file.string(), "--frames", "3"}};
        if (damage)
            commands.push_back({"edit", file.string(), "--screenshot", (folder.path / (tag + ".png")).string()});
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args[0]);
            const Timed timed = timed_run::Run(folder.path, tag + "-" + args[0], args);
            EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
            const std::vector<std::string> warnings = Warnings(timed.result.err);
            if (damage) {
                EXPECT_EQ(warnings.size(), 1u) << timed.result.err;
                if (!warnings.empty()) {
                    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
                }
            } else {
                EXPECT_TRUE(warnings.empty()) << timed.result.err;
            }
            ExpectCostOfIntact(timed, args[0] == "run" ? intactRun : intactEdit);
        }

        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        EXPECT_EQ(GetCOREInterface()->GetTime(), c.opensAt);
        EXPECT_EQ(report.problems.size(), damage ? 1u : 0u) << Joined(report.problems);
        const Interval loaded = GetCOREInterface()->GetAnimRange();
        if (damage && c.warning == range) {
            EXPECT_EQ(loaded.Start(), 0);
            EXPECT_EQ(loaded.End(), 100 * TimeValue(c.ticksPerFrame));
        } else {
            EXPECT_EQ(loaded.Start(), c.start);
            EXPECT_EQ(loaded.End(), c.end);
        }
    }
    GetCOREInterface()->ResetScene();

    // A sound scene of long frames (4800 ticks, frames 0 to 100): a frame
    // asked of run, panel or render whose ticks lie past the bound is
    // refused before anything is stepped (frame 3334 is tick 16003200,
    // within the 100000 frames the arguments take); one before time 0 that
    // lies within it is shown.
    std::vector<std::uint8_t> longFrames = bytes;
    StoreLE32(&longFrames[kTicksPerFrameAt], 4800);
    StoreLE32(&longFrames[kTimeAt], 0);
    StoreLE32(&longFrames[kRangeStartAt], 0);
    StoreLE32(&longFrames[kRangeEndAt], 480000);
    const fs::path longScene = folder.path / "long-frames.zvs";
    ASSERT_TRUE(WriteRawSceneFile(longScene, longFrames));
    const std::string s = longScene.string(), png = (folder.path / "long.png").string();
    struct Refusal {
        std::vector<std::string> args;
        const char* says;  // what the refusal says; "" when the frame is taken
    };
    const Refusal refusals[] = {
        {{"run", s, "--frames", "3334"}, "3334 frames are 16003200 ticks at the scene's 4800 ticks per frame"},
        {{"panel", s, "--frame", "3334", "--png", png}, "the frame 3334 is tick 16003200"},
        {{"panel", s, "--frame", "-3334", "--png", png}, "the frame -3334 is tick -16003200"},
        {{"render", s, "--frame", "3334", "--out", png}, "the frame 3334 is tick 16003200"},
        {{"panel", s, "--frame", "-3333", "--png", png}, ""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args[0] + " " + r.args[3]);
        const Timed timed = timed_run::Run(folder.path, "long-" + r.args[0], r.args);
        const bool refused = *r.says != '\0';
        EXPECT_TRUE(timed.result.Exited(refused ? 1 : 0)) << timed.result.Describe();
        if (refused) {
            EXPECT_NE(timed.result.err.find(r.says), std::string::npos) << timed.result.err;
        }
        EXPECT_TRUE(Warnings(timed.result.err).empty()) << timed.result.err;
        ExpectCostOfIntact(timed, intactRun);
    }
}

// "N frames recorded" of update-caches' report, -1 without one.
int FramesRecorded(const std::string& out) {
    std::smatch m;
    static const std::regex recorded("([0-9]+) frames? recorded");
    return std::regex_search(out, m, recorded) ? std::stoi(m[1]) : -1;
}

// How many frames (multiples of 160 ticks) lie in [start, end].
std::int64_t FramesIn(std::int64_t start, std::int64_t end) {
    auto floorDiv = [](std::int64_t a) { return a >= 0 ? a / 160 : -((-a + 159) / 160); };
    return floorDiv(end) - floorDiv(start - 1);
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Cache Disk and Cache Selective with their own range ticks 0 to 4800 and a
// custom Update range: the same range (the intact scene), or one with an end
// at its spinner's limit (999999999 ticks, 6.25 million frames: the Update
// stepped them all for hours), a start at its limit, or both. Each records
// the intact Update's frames (Cache Disk: the same frame files) at its cost,
// and counts the frames it passed over as dropped.
TEST(TickBound, AnUpdateRangeAtItsSpinnersLimitStepsOnlyWhatItsCacheRecords) {
    struct Cache {
        const char* node;
        INode* (*build)(int, int, std::string&);
        ParamID rangeType, start, end, updateRangeType, updateStart, updateEnd;
        bool files;  // Cache Disk writes frame files: Write_To_File (7) names them
    };
    // Range_Type (1: custom), Start_Time, End_Time, and the Update range's.
    const Cache caches[] = {{"Cache Disk", BuildCacheDiskScene, 1, 2, 3, 12, 13, 14, true},
                            {"Cache Selective", BuildCacheSelectiveScene, 1, 2, 3, 9, 10, 11, false}};
    struct Range {
        const char* what;
        TimeValue start, end;
    };
    const Range ranges[] = {{"end at its limit", 0, 999999999},
                            {"start at its limit", -999999999, 4800},
                            {"both at their limits", -999999999, 999999999}};
    for (const Cache& c : caches) {
        SCOPED_TRACE(c.node);
        TestFolder::Folder folder("zava_tick_bound_update");
        const fs::path frames = folder.path / "frames";
        fs::create_directories(frames);
        ASSERT_TRUE(PrepareHost());
        std::string error;
        ASSERT_NE(c.build(20, 10, error), nullptr) << error;
        Object* cache = Node(c.node) ? Node(c.node)->GetObjectRef() : nullptr;
        ASSERT_NE(cache, nullptr);
        IParamBlock2* block = cache->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        if (c.files) block->SetValue(7, 0, (frames / "launch.pfc").c_str());
        block->SetValue(c.rangeType, 0, 1);
        block->SetValue(c.start, 0, 0);
        block->SetValue(c.end, 0, 4800);
        block->SetValue(c.updateRangeType, 0, 1);
        block->SetValue(c.updateStart, 0, 0);
        block->SetValue(c.updateEnd, 0, 4800);
        const fs::path saved = folder.path / "intact.zvs";
        ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
        std::vector<fs::path> files;
        for (const Range& r : ranges) {
            block->SetValue(c.updateStart, 0, r.start);
            block->SetValue(c.updateEnd, 0, r.end);
            ASSERT_EQ(block->GetTimeValue(c.updateStart, 0), r.start);
            ASSERT_EQ(block->GetTimeValue(c.updateEnd, 0), r.end);
            files.push_back(folder.path / ("range" + std::to_string(files.size()) + ".zvs"));
            ASSERT_EQ(SaveSceneFile(files.back().string()), IO_OK);
        }
        GetCOREInterface()->ResetScene();

        const Timed intact = timed_run::Run(folder.path, "intact", {"update-caches", saved.string()});
        ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
        ASSERT_TRUE(Warnings(intact.result.err).empty()) << intact.result.err;
        const int recorded = FramesRecorded(intact.result.out);
        EXPECT_EQ(recorded, 31) << intact.result.out;  // frames 0 to 30 of 160 ticks
        const std::set<std::string> intactFiles = c.files ? FilesIn(frames) : std::set<std::string>();
        if (c.files) {
            EXPECT_EQ(intactFiles.size(), 31u);
        }

        for (std::size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(ranges[k].what);
            if (c.files) {
                fs::remove_all(frames);
                fs::create_directories(frames);
            }
            const Timed run = timed_run::Run(folder.path, "range" + std::to_string(k), {"update-caches", files[k].string()});
            EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
            EXPECT_TRUE(Warnings(run.result.err).empty()) << run.result.err;
            EXPECT_EQ(FramesRecorded(run.result.out), recorded) << run.result.out;
            // The frames of the Update range (every 160 ticks) the cache's
            // range leaves out are counted as not reachable, not stepped to.
            const std::int64_t inRange = FramesIn(ranges[k].start, ranges[k].end);
            EXPECT_NE(run.result.out.find(std::to_string(inRange - recorded) +
                                          " not reachable: outside the cache's range"),
                      std::string::npos)
                << run.result.out;
            if (c.files) {
                EXPECT_EQ(FilesIn(frames), intactFiles);
            }
            ExpectCostOfIntact(run, intact);
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace tick_bound
