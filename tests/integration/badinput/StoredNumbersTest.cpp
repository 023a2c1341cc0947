// Stored numbers that size or multiply work: a running state's integration
// step (the program writes one frame, 160 ticks; a step of one tick made a
// frame cost 160 steps) and a Data Operator's stored Data View layout (the
// window's place and size, the divider, the description type, the scroll
// and the zoom, which feed the frame's layout arithmetic). Each value no
// program writes is refused where the file is read, with one warning for
// each changed field, and the program runs and draws within the intact
// file's cost.
//
// One file per row carries a damaged step and every layout field set to the
// row's value: the step's warning names the running state, the layout's
// each name the field, so the count of warnings tells them apart.
#include <gtest/gtest.h>

#include <climits>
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
};
const Field kFields[] = {
    {36, -100000, 100000, false},    // window's left edge
    {37, -100000, 100000, false},    // window's top edge
    {38, 50, 100000, false},         // window width
    {39, 50, 100000, false},         // window height
    {40, 0, 100000, false},          // divider
    {42, 0, 3, false},               // description type
    {44, -1000000, 1000000, false},  // scroll, kept within the graph's coordinates
    {45, -1000000, 1000000, false},
    {46, 0.01, 100, true},  // zoom
};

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

// The running-state header (chunk 0x0400: version 1 and the step first).
std::size_t StepAt(const std::vector<std::uint8_t>& b) {
    for (std::size_t at = 0; at + 42 <= b.size(); ++at)
        if (b[at] == 0x00 && b[at + 1] == 0x04 && LoadLE32(&b[at + 2]) == 42 && LoadLE32(&b[at + 6]) == 1)
            return at + 10;
    return std::string::npos;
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
    ASSERT_NE(FindDemoScene("launch")->build(4, 5, error), nullptr) << error;
    INode* system = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Demo System");
    ASSERT_NE(system, nullptr);
    for (int f = 0; f <= 3; ++f) system->EvalWorldState(f * GetCOREInterface()->GetTicksPerFrame());
    const fs::path saved = folder.path / "numbers.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);
    const std::size_t step = StepAt(stream.bytes);
    ASSERT_NE(step, std::string::npos);
    ASSERT_EQ(LoadLE32(&stream.bytes[step]), 160u);

    // The first Data Operator's Control block.
    const Chunk* control = nullptr;
    for (const StreamObject& o : stream.objects)
        if (!control && o.classID == kParamBlock2ClassID && o.blockClass == demo::kDataOperatorID && o.blockID == 0)
            control = o.chunk;
    ASSERT_NE(control, nullptr);
    std::vector<std::size_t> at;
    for (const Field& f : kFields) {
        at.push_back(ValueAt(stream, *control, f.id));
        ASSERT_NE(at.back(), std::string::npos) << "parameter " << f.id;
    }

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

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::int32_t step;
        int layout;  // 0 INT_MIN, 1 -1, 2 0, 3 largest + 1, 4 INT_MAX, -1 as saved
        float zoom;  // NaN: as saved when layout is -1
    };
    const Row rows[] = {
        {0, 0, nan}, {1, 1, -1.0f}, {159, 2, 0.0f}, {161, 3, 100.5f}, {4800, 4, inf}, {4801, -1, -inf},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("step " + std::to_string(r.step) + ", layout row " + std::to_string(r.layout));
        std::vector<std::uint8_t> bytes = stream.bytes;
        StoreLE32(&bytes[step], std::uint32_t(r.step));
        std::size_t expected = 1;
        for (std::size_t k = 0; k < std::size(kFields); ++k) {
            const Field& f = kFields[k];
            if (f.isFloat) {
                StoreLE32(&bytes[at[k]], Bits(r.zoom));
                expected += !(r.zoom >= f.low && r.zoom <= f.high);
                continue;
            }
            if (r.layout < 0) continue;
            const std::int64_t values[] = {INT_MIN, -1, 0, std::int64_t(f.high) + 1, INT_MAX};
            const std::int64_t v = values[r.layout];
            StoreLE32(&bytes[at[k]], std::uint32_t(std::int32_t(v)));
            expected += !(double(v) >= f.low && double(v) <= f.high);
        }
        const fs::path file = folder.path / ("row" + std::to_string(&r - rows) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, bytes));
        for (int edit = 0; edit < 2; ++edit) {
            SCOPED_TRACE(edit ? "edit" : "run");
            const timed_run::Timed timed = timed_run::Run(folder.path, "row", argsFor(file, edit));
            EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
            EXPECT_EQ(timed.result.err.find("runtime error"), std::string::npos) << timed.result.err;
            EXPECT_EQ(timed.result.err.find("AddressSanitizer"), std::string::npos) << timed.result.err;
            const std::vector<std::string> warnings = timed_run::Warnings(timed.result.err);
            EXPECT_EQ(warnings.size(), expected) << timed.result.err;
            int state = 0, layout = 0;
            for (const std::string& w : warnings) {
                state += w.find("running state") != std::string::npos;
                layout += w.find("\"Launch\": its stored Data View ") != std::string::npos;
            }
            EXPECT_EQ(state, 1) << timed.result.err;
            EXPECT_EQ(layout, int(expected) - 1) << timed.result.err;
            EXPECT_GE(timed.cpuSeconds, 0.0);
            EXPECT_LT(timed.cpuSeconds, 3.0 * intact[edit].cpuSeconds + 1.0)
                << "intact: " << intact[edit].cpuSeconds << " s of processor time";
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace stored_numbers
