// Damaged values a person meets in a scene the program saved: each row is a
// file saved by the program, one stored value or reference changed, then
// opened with the program's own commands and, where the program saves it
// again, reopened.
//   - a cache's sampling type or Nth frame that no control sets (the Update
//     sampled every tick and reported thousands of times dropped);
//   - a Data View group among a Data Operator's items, or an item among its
//     groups (both are sub-operators: the block's own check let them in);
//   - Data View layout and running-state step values at the far ends the
//     program writes and one past them, and the program's save of a file
//     whose damaged values it set back.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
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

namespace break_attempt {

namespace fs = std::filesystem;
using namespace saved_stream;

constexpr Class_ID kGroupID(0x64995986, 0x661d41f2);
constexpr Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
constexpr Class_ID kCacheSelectiveID(0x73626c0c, 0x1eb34200);
constexpr Class_ID kCacheDiskID(0x73626c0d, 0x1eb34200);

// The chunk of parameter `id` (0x0210) in the block object `o`.
const Chunk* ParamChunk(const Stream& s, const StreamObject& o, ParamID id) {
    for (const Chunk& param : o.chunk->children) {
        if (param.id != 0x0210) continue;
        const Chunk* info = Child(param.children, 0x0211);
        if (info && info->end - info->data >= 2 && std::int16_t(LoadLE16(&s.bytes[info->data])) == std::int16_t(id))
            return &param;
    }
    return nullptr;
}

// The offset of the (first) value of a number parameter.
std::size_t ValueAt(const Stream& s, const StreamObject& o, ParamID id) {
    const Chunk* param = ParamChunk(s, o, id);
    const Chunk* values = param ? Child(param->children, 0x0212) : nullptr;
    return values && values->end - values->data >= 4 ? values->data : std::string::npos;
}

// The first block object of the class and block id.
int BlockOf(const Stream& s, const Class_ID& owner, int blockID) {
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (s.objects[i].classID == kParamBlock2ClassID && s.objects[i].blockClass == owner &&
            s.objects[i].blockID == blockID)
            return int(i);
    return -1;
}

ProgramRun::Result Program(const fs::path& folder, const std::string& tag, const std::vector<std::string>& args) {
    return timed_run::Run(folder, tag, args).result;
}

// Nothing in the child's output says it went wrong beyond its warnings.
void ExpectCleanEnd(const ProgramRun::Result& r) {
    EXPECT_TRUE(r.Exited(0)) << r.Describe();
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
}

std::size_t CountHolding(const std::vector<std::string>& lines, const std::vector<std::string>& words) {
    return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::all_of(words.begin(), words.end(),
                           [&](const std::string& w) { return line.find(w) != std::string::npos; });
    }));
}

// ---- a cache's sampling ----
//
// A cache samples every frame, every integration step or every Nth frame
// (Sampling_Type 0 to 2, Every_Nth_Frame 1 to 999999999, as their controls
// set them). A sampling type no control sets, or an Nth frame below one,
// made the cache sample every tick: an Update of 30 frames recorded 4801
// states. Each such value takes its default where the file is read, with one
// warning naming the cache and the parameter; the largest Nth the spinner
// sets loads silently. Saved again by the program, the file holds the
// default and opens without a word.
TEST(BreakAttempt, ACacheSamplingNoControlSetsIsHeldWithOneWarningAndItsSaveLoadsSilently) {
    TestFolder::Folder folder("zava_break_sampling");
    struct Row {
        std::int32_t type, nth;
        const char* named;  // the parameter the warning names, "" for none
    };
    // One past each end of what the controls set, the largest Nth they set,
    // and an Nth of none with a sampling that does not read it (the file
    // kept it).
    const Row rows[] = {
        {3, 5, "Sampling_Type"},   {-1, 5, "Sampling_Type"},   {2, 0, "Every_Nth_Frame"},
        {2, INT_MIN, "Every_Nth_Frame"}, {2, 999999999, ""},   {0, 0, "Every_Nth_Frame"},
    };
    struct Cache {
        const char* scene;
        const char* title;
        Class_ID id;
    };
    for (const Cache& cache : {Cache{"cache-selective", "Cache Selective", kCacheSelectiveID},
                               Cache{"cache-disk", "Cache Disk", kCacheDiskID}}) {
        SCOPED_TRACE(cache.scene);
        const fs::path dir = folder.path / cache.scene;
        fs::create_directories(dir);
        const fs::path saved = dir / "saved.zvs";
        const ProgramRun::Result demo =
            Program(dir, "demo", {"demo", "--scene", cache.scene, "--frames", "1", "--save", saved.string()});
        ASSERT_TRUE(demo.Exited(0)) << demo.Describe();
        const Stream stream = Saved(saved);
        const int block = BlockOf(stream, cache.id, 0);
        ASSERT_GE(block, 0);
        const std::size_t typeAt = ValueAt(stream, stream.objects[std::size_t(block)], 4);
        const std::size_t nthAt = ValueAt(stream, stream.objects[std::size_t(block)], 5);
        ASSERT_NE(typeAt, std::string::npos);
        ASSERT_NE(nthAt, std::string::npos);

        const timed_run::Timed intact = timed_run::Run(dir, "intact", {"update-caches", saved.string()});
        ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
        ASSERT_TRUE(timed_run::Warnings(intact.result.err).empty()) << intact.result.err;
        for (std::size_t r = 0; r < std::size(rows); ++r) {
            const Row& row = rows[r];
            SCOPED_TRACE("row " + std::to_string(r) + ": type " + std::to_string(row.type) + ", Nth " +
                         std::to_string(row.nth));
            std::vector<std::uint8_t> bytes = stream.bytes;
            StoreLE32(&bytes[typeAt], std::uint32_t(row.type));
            StoreLE32(&bytes[nthAt], std::uint32_t(row.nth));
            const fs::path file = dir / ("row" + std::to_string(r) + ".zvs");
            const fs::path again = dir / ("again" + std::to_string(r) + ".zvs");
            ASSERT_TRUE(WriteRawSceneFile(file, bytes));
            const timed_run::Timed update = timed_run::Run(
                dir, "update" + std::to_string(r), {"update-caches", file.string(), "--save", again.string()});
            ExpectCleanEnd(update.result);
            // The Update records what the controls would have it record:
            // the default sampling records frames, none between steps.
            EXPECT_EQ(update.result.out.find("dropped"), std::string::npos) << update.result.out;
            const std::vector<std::string> warnings = timed_run::Warnings(update.result.err);
            if (*row.named) {
                const std::string value = "(" + std::to_string(row.type == 2 ? row.nth : row.type) + ")";
                EXPECT_EQ(warnings.size(), 1u) << update.result.err;
                EXPECT_EQ(CountHolding(warnings, {cache.title, row.named, value}), 1u) << update.result.err;
            } else {
                EXPECT_TRUE(warnings.empty()) << update.result.err;
            }
            EXPECT_LT(update.cpuSeconds, 2.0 * intact.cpuSeconds + 2.0)
                << "intact: " << intact.cpuSeconds << " s of processor time";
            // The program's own save of the file: its values are ones the
            // controls set, and it opens without a word.
            if (!fs::exists(again)) continue;
            const Stream resaved = Saved(again);
            const int b = BlockOf(resaved, cache.id, 0);
            ASSERT_GE(b, 0);
            const std::size_t t = ValueAt(resaved, resaved.objects[std::size_t(b)], 4);
            const std::size_t n = ValueAt(resaved, resaved.objects[std::size_t(b)], 5);
            ASSERT_NE(t, std::string::npos);
            ASSERT_NE(n, std::string::npos);
            const std::int32_t type = std::int32_t(LoadLE32(&resaved.bytes[t]));
            const std::int32_t nth = std::int32_t(LoadLE32(&resaved.bytes[n]));
            EXPECT_TRUE(type >= 0 && type <= 2) << type;
            EXPECT_TRUE(nth >= 1 && nth <= 999999999) << nth;
            const ProgramRun::Result reopened =
                Program(dir, "reopen" + std::to_string(r), {"run", again.string(), "--frames", "3"});
            ExpectCleanEnd(reopened);
            EXPECT_TRUE(timed_run::Warnings(reopened.err).empty()) << reopened.err;
        }
    }
}

// ---- the right kind of object in a slot of another kind's list ----
//
// A Data Operator's item lists (its items, its selected items) and its group
// list all hold sub-operators, and the block's own check of a loaded slot
// goes no further: a file naming a Data View group among the items, or an
// item among the groups, loaded without a word (the item it replaced
// vanished from the graph). Each is refused where the file is read, with one
// warning naming the operator and the list; the rest loads, and the
// program's own save of the file reopens silently.

struct Probe {
    ReferenceTarget* standard = nullptr;  // Input Standard
    ReferenceTarget* output = nullptr;    // Output Standard, its filter the standard
    ReferenceTarget* custom = nullptr;    // Input Custom reading `stored`
    ReferenceTarget* stored = nullptr;    // Output New
    ReferenceTarget* group = nullptr;     // a group of `custom` and `stored`
};
Probe g_probe;

PLUGIN_INTERFACE_CALLS INode* AddProbe(ReferenceTarget*, std::string& error) {
    demo::GraphBuilder g(demo::kDataOperatorID, "Data Operator", error);
    Probe& p = g_probe;
    p.standard = g.Add(demo::kInputStandardID, "Input Standard", "Grouped");
    p.output = g.Add(demo::kOutputStandardID, "Output Standard", "Rendered");
    p.custom = g.Add(kInputCustomID, "Input Custom", "Custom In");
    p.stored = g.Add(demo::kOutputNewID, "Output New", "Stored");
    demo::GraphBuilder::Filter(p.output, p.standard);
    if (!p.custom || !p.custom->GetParamBlock(0)->SetValue(ParamID(1), 0, p.stored)) error = "no channel for Input Custom";
    INode* node = g.Finish("Probe");
    if (!node) return nullptr;
    auto* op = static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE));
    p.group = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, kGroupID)));
    if (!op || !p.group || !p.group->GetParamBlock(0)) {
        error = "no Data View group";
        return nullptr;
    }
    ReferenceTarget* members[] = {p.custom, p.stored};
    p.group->GetParamBlock(0)->Append(ParamID(10), 2, members);
    if (!op->AddGroup(p.group)) error = "the operator refused a group";
    op->SetSubOperatorSelected(p.stored, true);
    return node;
}

// Entry `entry` of reference parameter `id` of block object `block` (in the
// block's id list and its reference list) made to name object `to`.
bool Repoint(std::vector<std::uint8_t>& bytes, const Stream& s, int block, ParamID id, std::int32_t held,
             std::int32_t to) {
    const StreamObject& o = s.objects[std::size_t(block)];
    const Chunk* param = ParamChunk(s, o, id);
    const Chunk* slots = param ? Child(param->children, 0x0214) : nullptr;
    const Chunk* objects = param ? Child(param->children, 0x0215) : nullptr;
    if (!slots || !objects) return false;
    const Chunk* dense = Child(o.chunk->children, kDenseRefListChunk);
    const Chunk* sparse = Child(o.chunk->children, kSparseRefListChunk);
    for (std::size_t i = 0; objects->data + 4 * i + 4 <= objects->end; ++i) {
        const std::size_t at = objects->data + 4 * i;
        if (std::int32_t(LoadLE32(&bytes[at])) != held) continue;
        StoreLE32(&bytes[at], std::uint32_t(to));
        const std::int32_t number = std::int32_t(LoadLE32(&bytes[slots->data + 4 * i]));
        if (dense && dense->data + 4 * std::size_t(number) + 4 <= dense->end)
            StoreLE32(&bytes[dense->data + 4 * std::size_t(number)], std::uint32_t(to));
        if (sparse)
            for (std::size_t e = sparse->data + 4; e + 8 <= sparse->end; e += 8)
                if (std::int32_t(LoadLE32(&bytes[e])) == number) StoreLE32(&bytes[e + 4], std::uint32_t(to));
        return true;
    }
    return false;
}

// The block object of class `owner` and id `blockID` whose parameter `id`
// names object `held`.
int BlockHolding(const Stream& s, const Class_ID& owner, int blockID, ParamID id, std::int32_t held) {
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const StreamObject& o = s.objects[i];
        if (o.classID != kParamBlock2ClassID || o.blockClass != owner || o.blockID != blockID) continue;
        const Chunk* param = ParamChunk(s, o, id);
        const Chunk* objects = param ? Child(param->children, 0x0215) : nullptr;
        for (std::size_t at = objects ? objects->data : 0; objects && at + 4 <= objects->end; at += 4)
            if (std::int32_t(LoadLE32(&s.bytes[at])) == held) return int(i);
    }
    return -1;
}

TEST(BreakAttempt, AGroupAmongTheItemsOrAnItemAmongTheGroupsIsRefusedWithOneWarning) {
    TestFolder::Folder folder("zava_break_kinds");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    g_probe = Probe{};
    ASSERT_NE(BuildLaunchSceneWith(4, 5, error, AddProbe), nullptr) << error;
    const fs::path saved = folder.path / "probe.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);
    const std::vector<int> groups = ObjectsOf(stream, kGroupID);
    ASSERT_EQ(groups.size(), 1u);
    const std::int32_t group = groups[0];
    // The group's two items, as the probe made them.
    std::int32_t custom = -1, stored = -1;
    for (const StreamObject& o : stream.objects) {
        if (o.classID != kParamBlock2ClassID || o.blockClass != kGroupID) continue;
        const Chunk* param = ParamChunk(stream, o, 10);
        const Chunk* objects = param ? Child(param->children, 0x0215) : nullptr;
        if (objects && objects->end - objects->data == 8) {
            custom = std::int32_t(LoadLE32(&stream.bytes[objects->data]));
            stored = std::int32_t(LoadLE32(&stream.bytes[objects->data + 4]));
        }
    }
    ASSERT_GE(custom, 0);
    ASSERT_GE(stored, 0);
    const int control = BlockHolding(stream, demo::kDataOperatorID, 0, 11, group);
    ASSERT_GE(control, 0);
    ASSERT_EQ(BlockHolding(stream, demo::kDataOperatorID, 0, 10, stored), control);

    struct Case {
        const char* what;
        ParamID id;
        std::int32_t held, to;
        const char* list;  // as the warning names the parameter
    };
    const Case cases[] = {
        {"a group among the operator's items", 9, stored, group, "SubOperators"},
        {"a group among the operator's selected items", 10, stored, group, "Selected_SubOperators"},
        {"an item among the operator's groups", 11, group, custom, "Groups"},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = stream.bytes;
        ASSERT_TRUE(Repoint(bytes, stream, control, c.id, c.held, c.to));
        const fs::path file = folder.path / ("kind" + std::to_string(k) + ".zvs");
        const fs::path again = folder.path / ("again" + std::to_string(k) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, bytes));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", file.string(), "--frames", "3", "--save", again.string()},
              std::vector<std::string>{"edit", file.string(), "--operator", "Probe", "--screenshot",
                                       (folder.path / "shot.png").string()}}) {
            SCOPED_TRACE(args[0]);
            const ProgramRun::Result r = Program(folder.path, "kind-" + args[0], args);
            ExpectCleanEnd(r);
            const std::vector<std::string> warnings = timed_run::Warnings(r.err);
            EXPECT_EQ(warnings.size(), 1u) << r.err;
            EXPECT_EQ(CountHolding(warnings, {"Probe", "parameter \"" + std::string(c.list) + "\" of its",
                                              "it is left empty"}),
                      1u)
                << r.err;
        }
        ASSERT_TRUE(fs::exists(again));
        const ProgramRun::Result reopened = Program(folder.path, "kind-reopen", {"run", again.string(), "--frames", "3"});
        ExpectCleanEnd(reopened);
        EXPECT_TRUE(timed_run::Warnings(reopened.err).empty()) << reopened.err;
    }
    GetCOREInterface()->ResetScene();
}

// ---- stored numbers at their edges, and saved again by the program ----
//
// A launch scene saved while running, its first Data Operator's Data View
// layout and its running state's step changed:
//   - values the program writes at their far ends (the largest window and
//     divider with the smallest height, the scroll at the graph's edge) open
//     silently, and the editor draws them at the intact file's cost;
//   - one past them (a window one pixel narrower than any, a divider of -1, a
//     description type past the last, a step of no ticks) is told once each
//     by "run", the editor and "render";
//     the program's save of the file then holds what the program writes and
//     reopens without a word in "run" and in the editor.

TEST(BreakAttempt, LayoutAndStepAtTheirEdgesAndTheProgramsSaveOfADamagedOne) {
    TestFolder::Folder folder("zava_break_edges");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    INode* system = BuildLaunchScene(4, 2, error);
    ASSERT_NE(system, nullptr) << error;
    for (int f = 0; f <= 3; ++f) system->EvalWorldState(f * GetCOREInterface()->GetTicksPerFrame());
    const fs::path saved = folder.path / "edges.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    const Stream stream = Saved(saved);
    const int control = BlockOf(stream, demo::kDataOperatorID, 0);
    ASSERT_GE(control, 0);
    const std::vector<std::size_t> steps = RunningStateStepsAt(stream.bytes);
    ASSERT_EQ(steps.size(), 1u);
    auto at = [&](ParamID id) {
        const std::size_t offset = ValueAt(stream, stream.objects[std::size_t(control)], id);
        EXPECT_NE(offset, std::string::npos) << "parameter " << id;
        return offset;
    };
    // Window width 38, height 39, divider 40, description type 42, scroll 44, 45.
    const timed_run::Timed intactEdit = timed_run::Run(
        folder.path, "intact-edit",
        {"edit", saved.string(), "--operator", "Launch", "--screenshot", (folder.path / "i.png").string()});
    ASSERT_TRUE(intactEdit.result.Exited(0)) << intactEdit.result.Describe();
    ASSERT_TRUE(timed_run::Warnings(intactEdit.result.err).empty()) << intactEdit.result.err;

    struct Change {
        ParamID id;  // 0: the running state's step
        std::int32_t value;
        const char* words;  // as its warning names it, "" for a value the program writes
    };
    struct Row {
        const char* what;
        std::vector<Change> changes;
    };
    const Row rows[] = {
        {"the far ends the program writes",
         {{38, 100000, ""}, {39, 50, ""}, {40, 100000, ""}, {42, 3, ""}, {44, 1000000, ""}, {45, -1000000, ""}}},
        {"one past them",
         {{38, 49, "window width (49)"},
          {40, -1, "divider (the lower panel's height) (-1)"},
          {42, 4, "description type (4)"},
          {0, 0, "integration step (0 ticks)"}}},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].what);
        std::vector<std::uint8_t> bytes = stream.bytes;
        std::vector<std::string> expected;
        for (const Change& c : rows[r].changes) {
            StoreLE32(&bytes[c.id ? at(c.id) : steps[0]], std::uint32_t(c.value));
            if (*c.words) expected.push_back(c.words);
        }
        const fs::path file = folder.path / ("edges" + std::to_string(r) + ".zvs");
        const fs::path again = folder.path / ("again" + std::to_string(r) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, bytes));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", file.string(), "--frames", "3", "--save", again.string()},
              std::vector<std::string>{"edit", file.string(), "--operator", "Launch", "--screenshot",
                                       (folder.path / "shot.png").string()},
              std::vector<std::string>{"render", file.string(), "--frame", "3", "--out",
                                       (folder.path / "render.png").string()}}) {
            SCOPED_TRACE(args[0]);
            const timed_run::Timed t = timed_run::Run(folder.path, "edges-" + args[0], args);
            ExpectCleanEnd(t.result);
            const std::vector<std::string> warnings = timed_run::Warnings(t.result.err);
            EXPECT_EQ(warnings.size(), expected.size()) << t.result.err;
            for (const std::string& words : expected)
                EXPECT_EQ(CountHolding(warnings, {words}), 1u) << words << "\n" << t.result.err;
            if (args[0] == "edit") {
                EXPECT_LT(t.cpuSeconds, 2.0 * intactEdit.cpuSeconds + 2.0)
                    << "intact: " << intactEdit.cpuSeconds << " s of processor time";
            }
        }
        // The program's save of the file opens silently everywhere.
        ASSERT_TRUE(fs::exists(again));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", again.string(), "--frames", "3"},
              std::vector<std::string>{"edit", again.string(), "--operator", "Launch", "--screenshot",
                                       (folder.path / "again.png").string()}}) {
            SCOPED_TRACE("saved again: " + args[0]);
            const ProgramRun::Result reopened = Program(folder.path, "again-" + args[0], args);
            ExpectCleanEnd(reopened);
            EXPECT_TRUE(timed_run::Warnings(reopened.err).empty()) << reopened.err;
        }
    }
}

}  // namespace break_attempt
