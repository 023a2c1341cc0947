// Stored numbers that size or multiply work: a running state's integration
// step (the program writes one frame, 160 ticks; a step of one tick made a
// frame cost 160 steps) and its frame length (the scene's; with another,
// a step of one tick in a frame of one tick passed the step's check and
// still cost 160 steps a frame), and a Data Operator's stored Data View
// layout (the
// window's place and size, the divider, the description type, the scroll
// and the zoom, which feed the frame's layout arithmetic). Each value no
// program writes is refused where the file is read, with one warning for
// each changed field, and the program runs and draws within the intact
// file's cost.
//
// One file carries every row: seven particle systems, each with its own
// running state, and the first seven Data Operators' Control blocks, each
// given a row's step or layout values. A warning quotes the stored value
// with the field's words, so each row's warnings are told apart in the one
// run; four processes (intact and damaged, run and edit) keep the test cheap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/integration/badinput/TimedProgramRun.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

namespace stored_numbers {

namespace fs = std::filesystem;
using namespace saved_stream;

// The Control block's layout fields: parameter id, and the values the
// program stores.
struct Field {
    short id;
    double low, high;
    bool isFloat;
    const char* words;  // as the warning names the field
};
const Field kFields[] = {
    {36, -100000, 100000, false, "window's left edge"},
    {37, -100000, 100000, false, "window's top edge"},
    {38, 50, 100000, false, "window width"},
    {39, 50, 100000, false, "window height"},
    {40, 0, 100000, false, "divider (the lower panel's height)"},
    {42, 0, 3, false, "description type"},
    // Scroll is kept within the graph's coordinates.
    {44, -1000000, 1000000, false, "horizontal scroll position"},
    {45, -1000000, 1000000, false, "vertical scroll position"},
    {46, 0.01, 100, true, "zoom"},
};

const char* WordsOf(short id) {
    for (const Field& f : kFields)
        if (f.id == id) return f.words;
    return "";
}

// The data offset of the value of parameter `id` in the block chunk `block`.
std::size_t ValueAt(const Stream& s, const Chunk& block, short id) {
    for (const Chunk& param : block.children) {
        if (param.id != 0x0210) continue;
        const Chunk* info = Child(param.children, 0x0211);
        const Chunk* values = Child(param.children, 0x0212);
        if (!info || !values || info->end - info->data < 2) continue;
        short pid = 0;
        std::memcpy(&pid, &s.bytes[info->data], 2);
        if (pid == id && values->end - values->data >= 4) return values->data;
    }
    return std::string::npos;
}

// A stored value as the warnings quote it (%.9g).
std::string Quoted(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%.9g)", v);
    return buf;
}

std::uint32_t Bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(StoredNumbers, AStepOrLayoutValueNoProgramWritesIsRefusedOncePerFieldWithinTheIntactCost) {
    TestFolder::Folder folder("zava_stored_numbers");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::int32_t step;
        int layout;  // 0 INT_MIN, 1 -1, 2 0, 3 largest + 1, 4 INT_MAX, -1 as saved
        float zoom;  // NaN: as saved when layout is -1
        std::int32_t frame = 160;  // the running state's frame length
    };
    // The last row's frame length passes the frame check with its step (one
    // step of one tick a frame) but is not the scene's: the system takes the
    // scene's frame with that step, 160 steps a frame.
    const Row rows[] = {
        {0, 0, nan},        {1, 1, -1.0f},     {159, 2, 0.0f},      {161, 3, 100.5f},
        {4800, 4, inf},     {4801, -1, -inf},  {1, -1, 1.0f, 1},
    };
    constexpr std::size_t kRows = std::size(rows);
    for (std::size_t k = 0; k < kRows; ++k) {
        INode* system = BuildLaunchScene(4, 2, error);
        ASSERT_NE(system, nullptr) << error;
        for (int f = 0; f <= 3; ++f) system->EvalWorldState(f * GetCOREInterface()->GetTicksPerFrame());
    }
    const fs::path saved = folder.path / "numbers.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);
    const std::vector<std::size_t> steps = RunningStateStepsAt(stream.bytes);
    ASSERT_EQ(steps.size(), kRows);
    for (std::size_t at : steps) ASSERT_EQ(LoadLE32(&stream.bytes[at]), 160u);

    // The first Data Operators' Control blocks, one for each row.
    std::vector<const Chunk*> controls;
    for (const StreamObject& o : stream.objects)
        if (o.classID == kParamBlock2ClassID && o.blockClass == demo::kDataOperatorID && o.blockID == 0)
            controls.push_back(o.chunk);
    ASSERT_GE(controls.size(), kRows);

    const std::string shot = (folder.path / "shot.png").string();
    auto argsFor = [&](const fs::path& file, bool edit) {
        return edit ? std::vector<std::string>{"edit", file.string(), "--operator", "Launch", "--screenshot", shot}
                    : std::vector<std::string>{"run", file.string(), "--frames", "3"};
    };
    timed_run::Timed intact[2];
    for (int edit = 0; edit < 2; ++edit) {
        intact[edit] = timed_run::Run(folder.path, "intact", argsFor(saved, edit));
        ASSERT_TRUE(intact[edit].result.Exited(0)) << intact[edit].result.Describe();
        ASSERT_TRUE(timed_run::Warnings(intact[edit].result.err).empty()) << intact[edit].result.err;
    }

    // Each row's expected warnings: the step's, then a layout field's words
    // with the value it stored.
    std::vector<std::uint8_t> bytes = stream.bytes;
    std::vector<std::vector<std::string>> expected(kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
        const Row& row = rows[r];
        StoreLE32(&bytes[steps[r]], std::uint32_t(row.step));
        StoreLE32(&bytes[steps[r] + 4], std::uint32_t(row.frame));
        expected[r].push_back(row.frame != 160 ? "frame length (" + std::to_string(row.frame) + " ticks)"
                                               : "integration step (" + std::to_string(row.step) + " ticks)");
        for (const Field& f : kFields) {
            const std::size_t at = ValueAt(stream, *controls[r], f.id);
            ASSERT_NE(at, std::string::npos) << "parameter " << f.id;
            if (f.isFloat) {
                StoreLE32(&bytes[at], Bits(row.zoom));
                if (!(row.zoom >= f.low && row.zoom <= f.high))
                    expected[r].push_back(std::string(f.words) + " " + Quoted(double(row.zoom)));
                continue;
            }
            if (row.layout < 0) continue;
            const std::int64_t values[] = {INT_MIN, -1, 0, std::int64_t(f.high) + 1, INT_MAX};
            const std::int64_t v = values[row.layout];
            StoreLE32(&bytes[at], std::uint32_t(std::int32_t(v)));
            if (!(double(v) >= f.low && double(v) <= f.high))
                expected[r].push_back(std::string(WordsOf(f.id)) + " " + Quoted(double(v)));
        }
    }
    std::size_t total = 0;
    for (const auto& e : expected) total += e.size();
    const fs::path file = folder.path / "damaged.zvs";
    ASSERT_TRUE(WriteRawSceneFile(file, bytes));
    for (int edit = 0; edit < 2; ++edit) {
        SCOPED_TRACE(edit ? "edit" : "run");
        const timed_run::Timed timed = timed_run::Run(folder.path, "damaged", argsFor(file, edit));
        EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
        EXPECT_EQ(timed.result.err.find("runtime error"), std::string::npos) << timed.result.err;
        EXPECT_EQ(timed.result.err.find("AddressSanitizer"), std::string::npos) << timed.result.err;
        const std::vector<std::string> warnings = timed_run::Warnings(timed.result.err);
        EXPECT_EQ(warnings.size(), total) << timed.result.err;
        for (std::size_t r = 0; r < kRows; ++r)
            for (const std::string& words : expected[r]) {
                const bool layout = words.find("integration step") == std::string::npos &&
                                    words.find("frame length") == std::string::npos;
                const auto count = std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
                    return w.find(words) != std::string::npos &&
                           (layout ? w.find(": its stored Data View ") != std::string::npos
                                   : w.find("running state") != std::string::npos);
                });
                EXPECT_EQ(count, 1) << "row " << r << ": \"" << words << "\"\n" << timed.result.err;
            }
        EXPECT_LT(timed.cpuSeconds, 3.0 * intact[edit].cpuSeconds + 1.0)
            << "intact: " << intact[edit].cpuSeconds << " s of processor time";
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace stored_numbers
