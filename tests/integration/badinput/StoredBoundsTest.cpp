// Stored counts and times held to what the file and the scene bear out, in
// every reader of the kind. Each damaged file is made here from a scene the
// test saves:
//   - a negative entry count of a parameter table, a reference table stored
//     without its lists among them (the program ended on std::length_error,
//     exit 134): the table keeps its default and the one warning names the
//     operator's node, the block and the parameter;
//   - a scene's current time far from its range (10^7 ticks, the largest
//     int, the smallest): the editor ran the particle systems up to it for
//     minutes; the scene now opens at the start of its range with one
//     warning, and the editor's screenshot ends as soon as the intact one.
//     A time the program writes (past the end by earlier builds' Right key,
//     before the start by Cache Disk's Clear) opens where it was saved
//     without a word (it was called damaged);
//   - a damaged animation range (past 100000 frames from frame 0, or
//     reversed), alone or with a far current time or running-state start it
//     let through: "run" and the editor stepped for minutes (a reversed one
//     refused the scene); it is bounded first, with one warning naming it;
//   - the count of a channel stored as one value for all particles (2^31-1)
//     sized a per-particle array before anything checked it, in a scene's
//     running state and in a Cache Disk frame: the count is held to its
//     container's, the part is dropped with one warning naming the system,
//     and the run costs what the intact file's does;
//   - a running state holding one birth more than today's Birth gives by its
//     time (as builds before Birth stopped at its emit stop wrote: K x F + 1
//     particles for K a frame over F frames) is still dropped, and the
//     warning says the system steps to the scene's time itself; every state
//     today's build writes loads without a word.
// Each damaged run ends within 5 s of CPU time and 64 MB of the intact
// file's run (the sanitizer build's own resident set is some 300 MB; the
// damage cost GBs or did not end).
#include <gtest/gtest.h>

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
#include "dataoperator/operator/PFDataOperator.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamTypes.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneView.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

// Named, not anonymous: the quick build compiles this program's sources as one.
namespace stored_bounds {

namespace fs = std::filesystem;
using badinput::kPlugins;
using badinput::kProgram;
using DemoRunFixtures::FindNodeNamed;

constexpr std::uint32_t kDataOperatorWordB = 0x1eb34200;
constexpr std::uint16_t kBlockHeaderChunk = 0x0200, kParamChunk = 0x0210, kParamInfoChunk = 0x0211;
constexpr std::uint16_t kNodeNameChunk = 0x0010, kSceneHeaderChunk = 0x5000;
constexpr std::uint16_t kChannelValuesChunk = 0x0210;
// Cache Disk's parameter: the last tick its Update records.
constexpr ParamID kCacheDiskUpdateEnd = 14;

// ---- the chunk tree of a stream ----

struct Chunk {
    std::uint16_t id = 0;
    std::size_t header = 0, data = 0, end = 0;  // header at `header`, content [data, end)
    bool container = false;
    std::vector<Chunk> children;
};

std::vector<Chunk> Parse(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    std::vector<Chunk> out;
    while (from + kChunkHeaderSize <= to) {
        const std::uint32_t length = LoadLE32(&b[from + 2]);
        const std::size_t size = length & kChunkLengthMask;
        if (size < kChunkHeaderSize || from + size > to) break;
        Chunk c{LoadLE16(&b[from]), from, from + kChunkHeaderSize, from + size, (length & kChunkContainerBit) != 0, {}};
        if (c.container) c.children = Parse(b, c.data, c.end);
        out.push_back(std::move(c));
        from += size;
    }
    return out;
}

const Chunk* Child(const std::vector<Chunk>& chunks, std::uint16_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// Every chunk of the tree, depth first.
template <class Visit>
void EveryChunk(const std::vector<Chunk>& chunks, const Visit& visit) {
    for (const Chunk& c : chunks) {
        visit(c);
        EveryChunk(c.children, visit);
    }
}

// The objects of a scene stream's object list: the object indices each
// references (offsets of the indices in its reference list) and its chunk.
struct StreamObject {
    const Chunk* chunk = nullptr;
    std::vector<std::size_t> slots;
};

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<Chunk> tree;
    std::vector<StreamObject> objects;
};

Stream Indexed(std::vector<std::uint8_t> bytes) {
    Stream s;
    s.bytes = std::move(bytes);
    s.tree = Parse(s.bytes, 0, s.bytes.size());
    const Chunk* section = Child(s.tree, kObjectSectionChunk);
    const Chunk* list = section ? Child(section->children, kObjectListChunk) : nullptr;
    if (!list) return s;
    for (const Chunk& object : list->children) {
        StreamObject o{&object, {}};
        for (const Chunk& part : object.children) {
            if (part.id == kDenseRefListChunk)
                for (std::size_t at = part.data; at + 4 <= part.end; at += 4) o.slots.push_back(at);
            else if (part.id == kSparseRefListChunk)
                for (std::size_t at = part.data + 4; at + 8 <= part.end; at += 8) o.slots.push_back(at + 4);
        }
        s.objects.push_back(std::move(o));
    }
    return s;
}

std::int32_t Slot(const Stream& s, std::size_t at) { return std::int32_t(LoadLE32(&s.bytes[at])); }

// The object list index of the node named `name`, -1 without one.
int NodeNamed(const Stream& s, const std::string& name) {
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (const Chunk* c = Child(s.objects[i].chunk->children, kNodeNameChunk)) {
            std::string text(s.bytes.begin() + std::ptrdiff_t(c->data), s.bytes.begin() + std::ptrdiff_t(c->end));
            while (!text.empty() && text.back() == '\0') text.pop_back();
            if (text == name) return int(i);
        }
    return -1;
}

// The offset of the stored entry count of parameter `pid` in the Data
// Operator "Control" block (block 0) of the operator that node `name` holds.
std::size_t ControlCountOf(const Stream& s, const std::string& name, ParamID pid) {
    const int node = NodeNamed(s, name);
    if (node < 0 || s.objects[std::size_t(node)].slots.size() < 2) return std::string::npos;
    const std::int32_t op = Slot(s, s.objects[std::size_t(node)].slots[1]);  // reference 1: the object
    if (op < 0 || std::size_t(op) >= s.objects.size()) return std::string::npos;
    for (std::size_t at : s.objects[std::size_t(op)].slots) {
        const std::int32_t b = Slot(s, at);
        if (b < 0 || std::size_t(b) >= s.objects.size()) continue;
        const Chunk* block = s.objects[std::size_t(b)].chunk;
        const Chunk* header = Child(block->children, kBlockHeaderChunk);
        if (!header || header->end - header->data < 14 || LoadLE16(&s.bytes[header->data]) != 0 ||
            LoadLE32(&s.bytes[header->data + 10]) != kDataOperatorWordB)
            continue;
        for (const Chunk& param : block->children) {
            const Chunk* info = param.id == kParamChunk ? Child(param.children, kParamInfoChunk) : nullptr;
            if (info && info->end - info->data == 10 && LoadLE16(&s.bytes[info->data]) == pid) return info->data + 6;
        }
    }
    return std::string::npos;
}

// ---- the program, timed ----

// How a run of the program ended, how long it took and its peak resident
// set (KiB, as /usr/bin/time reports it).
struct Timed {
    ProgramRun::Result result;
    double cpuSeconds = -1.0;  // user + system time of the child, as /usr/bin/time reports it
    long peakKiB = -1;
};

Timed RunTimed(const fs::path& folder, const std::string& tag, const std::vector<std::string>& args) {
    const std::string peakFile = (folder / (tag + ".peak")).string();
    // A run that does not end is stopped well after the 5 s it may take.
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%M %U %S", "-o", peakFile, "timeout", "30", kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", kPlugins});
    Timed timed;
    timed.result = ProgramRun::Run(argv, (folder / tag).string(),
                                   {"DISPLAY", "ZAVA_LOG_STDERR", "XDG_CONFIG_HOME=" + (folder / "config").string()});
    // The last line is "<KiB> <user s> <system s>" (a line saying the command
    // was ended by a signal may come before it). CPU time, not wall time: on a
    // loaded machine (two cores, sanitizers, other tests at once) the wall
    // time of either run says little; the work the child did does not change.
    std::ifstream peak(peakFile);
    for (std::string line; std::getline(peak, line);) {
        long kib = 0;
        double user = 0.0, system = 0.0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%ld %lf %lf %c", &kib, &user, &system, &rest) == 3) {
            timed.peakKiB = kib;
            timed.cpuSeconds = user + system;
        }
    }
    return timed;
}

// The CPU time this process has used so far, in seconds.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The lines of `text` holding "warning:".
std::vector<std::string> Warnings(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("warning:") != std::string::npos) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

bool HasAll(const std::string& line, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (line.find(w) == std::string::npos) return false;
    return true;
}

// A damaged run costs what the intact one does: at most 5 s more CPU time
// (the sanitizer build takes several seconds for either) and 64 MB more.
void ExpectCostOfIntact(const Timed& run, const Timed& intact) {
    ASSERT_GE(intact.cpuSeconds, 0.0) << "no CPU time read for the intact run";
    EXPECT_GE(run.cpuSeconds, 0.0) << "no CPU time read";
    EXPECT_LT(run.cpuSeconds, intact.cpuSeconds + 5.0) << "intact: " << intact.cpuSeconds << " s of CPU";
    ASSERT_GT(intact.peakKiB, 0);
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, intact.peakKiB + 64 * 1024) << "intact: " << intact.peakKiB << " KiB";
    std::printf("[   NOTE   ] %.2f s CPU, %ld KiB (intact %.2f s CPU, %ld KiB)\n", run.cpuSeconds, run.peakKiB,
                intact.cpuSeconds, intact.peakKiB);
}

// ---- the scenes ----

// The host in this process loads this build's modules (the program run may
// be another build's, with its own).
bool PrepareHost() {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost((fs::path(ZAVA_BUILD_DIR) / "plugins").string(), error)) << error;
    GetCOREInterface()->ResetScene();
    return error.empty();
}

INode* Node(const char* name) { return FindNodeNamed(GetCOREInterface()->GetRootNode(), name); }

// The system of node `name` at `frame`, the scene's time set there first (as
// the program's commands do).
PFSystemObject* SystemAt(const char* name, int frame) {
    INode* node = Node(name);
    if (!node) return nullptr;
    const TimeValue t = frame * GetCOREInterface()->GetTicksPerFrame();
    GetCOREInterface()->SetTime(t, FALSE);
    node->EvalWorldState(t);
    return dynamic_cast<PFSystemObject*>(node->GetObjectRef());
}

// ---- a negative table count ----

// The "geometry" demo's Data Operator "Inside" with one table count stored
// negative: its empty groups table (stored as a count without lists, as
// earlier builds stored every table whose entries were empty) or its
// sub-operator table (stored with its lists). "run" ends normally with one
// warning naming the node, the block and the parameter; loaded, the table
// holds its default and the rest of the block is kept.
TEST(StoredBounds, ANegativeTableCountKeepsTheDefaultAndIsNamed) {
    TestFolder::Folder folder("zava_bounds_table");
    fs::create_directories(folder.path / "config");
    ASSERT_TRUE(PrepareHost());
    std::string error;
    ASSERT_NE(FindDemoScene("geometry")->build(4, 5, error), nullptr) << error;
    IParamBlock2* control = Node("Inside") ? Node("Inside")->GetObjectRef()->GetParamBlock(0) : nullptr;
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->Count(RADudeda::kCtl_Groups), 0);
    const int subOperators = control->Count(RADudeda::kCtl_SubOperators);
    ASSERT_GT(subOperators, 0);
    const fs::path saved = folder.path / "saved.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Indexed(ReadSceneStream(saved));

    const Timed intact = RunTimed(folder.path, "intact", {"run", saved.string(), "--frames", "3"});
    ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
    ASSERT_TRUE(Warnings(intact.result.err).empty()) << intact.result.err;

    const std::string groupsName = control->GetParamDef(RADudeda::kCtl_Groups).int_name;
    const std::string subOperatorsName = control->GetParamDef(RADudeda::kCtl_SubOperators).int_name;
    struct Case {
        const char* what;
        ParamID table;
        std::int32_t stored;
    };
    const Case cases[] = {
        {"groups, stored without lists, -1", RADudeda::kCtl_Groups, -1},
        {"groups, stored without lists, the smallest int", RADudeda::kCtl_Groups, INT_MIN},
        {"sub-operators, stored with lists, -1", RADudeda::kCtl_SubOperators, -1},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = "damaged" + std::to_string(k++);
        const std::size_t at = ControlCountOf(stream, "Inside", c.table);
        ASSERT_NE(at, std::string::npos);
        std::vector<std::uint8_t> bytes = stream.bytes;
        StoreLE32(&bytes[at], std::uint32_t(c.stored));
        const fs::path damaged = folder.path / (tag + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

        const Timed run = RunTimed(folder.path, tag, {"run", damaged.string(), "--frames", "3"});
        EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
        const std::vector<std::string> warnings = Warnings(run.result.err);
        const std::string table = c.table == RADudeda::kCtl_Groups ? groupsName : subOperatorsName;
        ASSERT_EQ(warnings.size(), 1u) << run.result.err;
        EXPECT_TRUE(HasAll(warnings[0], {"\"Inside\"", "\"Control\" block", "parameter \"" + table + "\"",
                                         "negative count of entries (" + std::to_string(c.stored) + ")",
                                         "it has its default"}))
            << warnings[0];
        ExpectCostOfIntact(run, intact);
        if (!run.result.Exited(0)) continue;  // the load below would end this program too

        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
        EXPECT_EQ(report.problems.size(), 1u) << Joined(report.problems);
        IParamBlock2* loaded = Node("Inside") ? Node("Inside")->GetObjectRef()->GetParamBlock(0) : nullptr;
        ASSERT_NE(loaded, nullptr);
        const bool groups = c.table == RADudeda::kCtl_Groups;
        EXPECT_EQ(loaded->Count(RADudeda::kCtl_Groups), 0);
        EXPECT_EQ(loaded->Count(RADudeda::kCtl_SubOperators), groups ? subOperators : 0)
            << "the other table is kept, the damaged one has its default";
    }
    GetCOREInterface()->ResetScene();
}

// ---- stored times: the current time and the animation range ----

// The scene header: chunk 0x5000 first, then version, ticks per frame,
// current time, animation start, animation end.
constexpr std::size_t kTimeAt = kChunkHeaderSize + 8, kRangeStartAt = kTimeAt + 4, kRangeEndAt = kTimeAt + 8;

// The launch demo run to frame 3 and saved at `file`, its range 0 to 100
// frames (ticks 0 to 16000); its decompressed stream.
std::vector<std::uint8_t> SavedLaunchAtFrame3(const fs::path& file) {
    if (!PrepareHost()) return {};
    std::string error;
    EXPECT_NE(BuildLaunchScene(20, 10, error), nullptr) << error;
    EXPECT_NE(SystemAt("Demo System", 3), nullptr);
    const Interval range = GetCOREInterface()->GetAnimRange();
    EXPECT_EQ(range.Start(), 0);
    EXPECT_EQ(range.End(), 16000);
    EXPECT_EQ(SaveSceneFile(file.string()), IO_OK);
    std::vector<std::uint8_t> bytes = ReadSceneStream(file);
    EXPECT_GE(bytes.size(), kRangeEndAt + 4);
    if (bytes.size() < kRangeEndAt + 4 || LoadLE16(&bytes[0]) != kSceneHeaderChunk) return {};
    EXPECT_EQ(std::int32_t(LoadLE32(&bytes[kTimeAt])), 480);
    return bytes;
}

// The launch demo saved at frame 3 with its current time as this build or
// an earlier one writes it (earlier builds' Right key went on past the
// range's end: 1 and 105 presses give ticks 16160 and 16800; Cache Disk's
// Clear moves the time to the start of its own range, which may lie before
// frame 0) or damaged. A time the program writes opens where it was saved,
// without a word: before the range down to 100000 frames before frame 0
// (ticks -16000000), after it by as much again as the range is long (to
// tick 32000). A time beyond opens at the start of the range with one
// warning naming the scene's current time, and the editor's screenshot,
// whose viewport brings the systems to the time, costs what the intact
// scene's does.
TEST(StoredBounds, ACurrentTimeTheProgramWritesOpensThereAndAFarOneAtTheRangesStart) {
    TestFolder::Folder folder("zava_bounds_time");
    fs::create_directories(folder.path / "config");
    const fs::path saved = folder.path / "saved.zvs";
    const std::vector<std::uint8_t> bytes = SavedLaunchAtFrame3(saved);
    ASSERT_FALSE(bytes.empty());

    struct Case {
        std::int32_t stored;
        bool damage;
        bool editor;  // also opened by the editor's screenshot
    };
    const Case cases[] = {
        {16160, false, false},     {16800, false, true},   {32000, false, false}, {-1600, false, false},
        {-16000000, false, false}, {16000, false, false},  {0, false, false},     {32160, true, false},
        {-16000160, true, false},  {10000000, true, true}, {INT_MAX, true, true}, {INT_MIN, true, false},
    };
    Timed intactEdit;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const TimeValue opensAt = c.damage ? 0 : c.stored;
        const std::string tag = "time" + std::to_string(k++);
        std::vector<std::uint8_t> damaged = bytes;
        StoreLE32(&damaged[kTimeAt], std::uint32_t(c.stored));
        const fs::path file = folder.path / (tag + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, damaged));

        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        EXPECT_EQ(GetCOREInterface()->GetTime(), opensAt);
        if (!c.damage) {
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
        } else {
            ASSERT_EQ(report.problems.size(), 1u) << Joined(report.problems);
            EXPECT_TRUE(HasAll(report.problems[0],
                               {"the scene's current time (tick " + std::to_string(c.stored) + ")",
                                "outside ticks -16000000 to 32000", "opens at tick " + std::to_string(opensAt)}))
                << report.problems[0];
        }
        // What the viewport does with the time the scene opened at.
        if (GetCOREInterface()->GetTime() != opensAt) continue;  // it would run for minutes
        // CPU time of this process (every thread), which a loaded machine does
        // not stretch as it does the wall time.
        const double before = ProcessCpuSeconds();
        BringParticleSystemsToTime(GetCOREInterface()->GetTime());
        EXPECT_LT(ProcessCpuSeconds() - before, 5.0);

        if (!c.editor) continue;
        if (intactEdit.peakKiB < 0) {
            intactEdit = RunTimed(folder.path, "intact-edit",
                                  {"edit", saved.string(), "--screenshot", (folder.path / "intact-edit.png")});
            ASSERT_TRUE(intactEdit.result.Exited(0)) << intactEdit.result.Describe();
            ASSERT_TRUE(Warnings(intactEdit.result.err).empty()) << intactEdit.result.err;
        }
        const Timed edit =
            RunTimed(folder.path, tag, {"edit", file.string(), "--screenshot", (folder.path / (tag + ".png"))});
        EXPECT_TRUE(edit.result.Exited(0)) << edit.result.Describe();
        const std::vector<std::string> warnings = Warnings(edit.result.err);
        if (!c.damage) {
            EXPECT_TRUE(warnings.empty()) << edit.result.err;
        } else {
            ASSERT_EQ(warnings.size(), 1u) << edit.result.err;
            EXPECT_TRUE(HasAll(warnings[0], {"zavahost edit: warning: ", "the scene's current time",
                                             "opens at tick " + std::to_string(opensAt)}))
                << warnings[0];
        }
        ExpectCostOfIntact(edit, intactEdit);
    }
    GetCOREInterface()->ResetScene();
}

// The offset of the start time in the running state's header (chunk 0x0400:
// version 1, step, frame length, start, ...) of a two-event system.
std::size_t RunningStateStart(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = std::string::npos;
    EveryChunk(Parse(bytes, 0, bytes.size()), [&](const Chunk& c) {
        if (at == std::string::npos && c.id == 0x0400 && !c.container && c.end - c.data == 36 &&
            LoadLE32(&bytes[c.data]) == 1 && LoadLE32(&bytes[c.data + 28]) == 2)
            at = c.data + 12;
    });
    return at;
}

// The launch demo saved at frame 3 with its stored animation range damaged
// (one no person makes: reaching more than 100000 frames from frame 0, at
// 160 ticks a frame ticks 16000000, or reversed), alone or with the current
// time and the running state's start the damaged range would have let
// through. The range is bounded before anything uses it: the scene opens
// with a new scene's range (ticks 0 to 16000) and one warning naming the
// range (and where the scene opens, when its time is moved); a running
// state whose start lies outside the bounded range is dropped with its own
// warning naming the system. "run" and the editor's screenshot cost what
// the intact scene's do (before, they stepped for minutes, or the reversed
// range refused the scene).
TEST(StoredBounds, ADamagedAnimationRangeIsBoundedBeforeTheTimesAreChecked) {
    TestFolder::Folder folder("zava_bounds_range");
    fs::create_directories(folder.path / "config");
    const fs::path saved = folder.path / "saved.zvs";
    const std::vector<std::uint8_t> bytes = SavedLaunchAtFrame3(saved);
    ASSERT_FALSE(bytes.empty());
    const std::size_t stateStart = RunningStateStart(bytes);
    ASSERT_NE(stateStart, std::string::npos);
    ASSERT_EQ(std::int32_t(LoadLE32(&bytes[stateStart])), 0);
    GetCOREInterface()->ResetScene();

    const Timed intactRun = RunTimed(folder.path, "intact-run", {"run", saved.string(), "--frames", "3"});
    ASSERT_TRUE(intactRun.result.Exited(0)) << intactRun.result.Describe();
    ASSERT_TRUE(Warnings(intactRun.result.err).empty()) << intactRun.result.err;
    const Timed intactEdit =
        RunTimed(folder.path, "intact-edit", {"edit", saved.string(), "--screenshot", (folder.path / "intact.png")});
    ASSERT_TRUE(intactEdit.result.Exited(0)) << intactEdit.result.Describe();
    ASSERT_TRUE(Warnings(intactEdit.result.err).empty()) << intactEdit.result.err;

    struct Case {
        const char* what;
        std::int32_t start, end, time, stateStart;
        const char* why;
        TimeValue opensAt;
    };
    const char* far = "it reaches more than 16000000 ticks (100000 frames of 160 ticks) from time 0";
    const Case cases[] = {
        {"end and time past 100000 frames", 0, 20000000, 20000000, 0, far, 0},
        {"end and time the largest int", 0, INT_MAX, INT_MAX, 0, far, 0},
        {"a far time inside a damaged range", 0, INT_MAX, 1000000000, 0, far, 0},
        {"the damaged range alone", 0, INT_MAX, 480, 0, far, 480},
        {"start the smallest int, a far running-state start", INT_MIN, 16000, 480, -1389965097, far, 480},
        {"each end within the bound, twice its length", -16000000, 16000000, 48000000, 0,
         "it spans more than 16000000 ticks (100000 frames of 160 ticks)", 0},
        {"reversed", 16000, 0, 480, 0, "it ends before it starts", 480},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = "range" + std::to_string(k++);
        std::vector<std::uint8_t> damaged = bytes;
        StoreLE32(&damaged[kTimeAt], std::uint32_t(c.time));
        StoreLE32(&damaged[kRangeStartAt], std::uint32_t(c.start));
        StoreLE32(&damaged[kRangeEndAt], std::uint32_t(c.end));
        StoreLE32(&damaged[stateStart], std::uint32_t(c.stateStart));
        const fs::path file = folder.path / (tag + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, damaged));
        const bool stateDamaged = c.stateStart != 0;
        const std::string rangeWords = "the scene's animation range (ticks " + std::to_string(c.start) + " to " +
                                       std::to_string(c.end) + ") is damaged: " + c.why +
                                       "; it opens with ticks 0 to 16000";

        // The program first: a load in this process that took the range
        // would step for minutes.
        for (const char* command : {"run", "edit"}) {
            SCOPED_TRACE(command);
            const bool edit = std::string(command) == "edit";
            const Timed timed = edit ? RunTimed(folder.path, tag + "-edit",
                                                {"edit", file.string(), "--screenshot", (folder.path / (tag + ".png"))})
                                     : RunTimed(folder.path, tag + "-run", {"run", file.string(), "--frames", "3"});
            EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
            const std::vector<std::string> warnings = Warnings(timed.result.err);
            int range = 0, state = 0;
            for (const std::string& w : warnings) {
                range += HasAll(w, {rangeWords}) ? 1 : 0;
                state += HasAll(w, {"particle system \"Demo System\"", "running state"}) ? 1 : 0;
            }
            EXPECT_EQ(range, 1) << timed.result.err;
            EXPECT_EQ(state, stateDamaged ? 1 : 0) << timed.result.err;
            EXPECT_EQ(warnings.size(), stateDamaged ? 2u : 1u) << timed.result.err;
            ExpectCostOfIntact(timed, edit ? intactEdit : intactRun);
        }

        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        const Interval range = GetCOREInterface()->GetAnimRange();
        EXPECT_EQ(range.Start(), 0);
        EXPECT_EQ(range.End(), 16000);
        EXPECT_EQ(GetCOREInterface()->GetTime(), c.opensAt);
        EXPECT_EQ(report.problems.size(), stateDamaged ? 2u : 1u) << Joined(report.problems);
        const std::string first = report.problems.empty() ? std::string() : report.problems[0];
        EXPECT_TRUE(HasAll(first, {rangeWords})) << first;
        if (c.opensAt != c.time) {
            EXPECT_TRUE(HasAll(first, {", at tick 0 (its current time, tick " + std::to_string(c.time)})) << first;
        }
        INode* node = Node("Demo System");
        auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->Engine().GetStartTime(), 0);
    }
    GetCOREInterface()->ResetScene();
}

// Cache Disk's Clear and Clear All over a custom range starting before frame
// 0, the scene's time inside it: the time goes to the range's start (ticks
// -1600 for frame -10), held to the times a saved scene opens at (a start at
// the spinner's end, tick -999999999, gives tick -16000000). Saved, the
// scene opens at that time without a word.
TEST(StoredBounds, ASceneSavedAfterCacheDiskClearOpensAtItsTime) {
    TestFolder::Folder folder("zava_bounds_clear");
    const Interface_ID cacheScript(0x43260e11, 0x030b3a19);
    constexpr ParamID kFileName = 7, kUpdateRangeType = 12, kUpdateStart = 13;
    struct Case {
        const char* command;
        TimeValue start, after;
    };
    const Case cases[] = {
        {"clear", -1600, -1600},
        {"clearAll", -1600, -1600},
        {"clear", -999999999, -16000000},
        {"clearAll", -999999999, -16000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.start));
        ASSERT_TRUE(PrepareHost());
        std::string error;
        ASSERT_NE(BuildCacheDiskScene(20, 10, error), nullptr) << error;
        Object* cache = Node("Cache Disk") ? Node("Cache Disk")->GetObjectRef() : nullptr;
        ASSERT_NE(cache, nullptr);
        IParamBlock2* block = cache->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        block->SetValue(kFileName, 0, (folder.path / "launch.pfc").c_str());
        block->SetValue(kUpdateRangeType, 0, 1);
        block->SetValue(kUpdateStart, 0, c.start);
        block->SetValue(kCacheDiskUpdateEnd, 0, 4800);
        GetCOREInterface()->SetTime(800, FALSE);
        auto* script = static_cast<FPInterface*>(cache->GetInterface(cacheScript));
        ASSERT_NE(script, nullptr);
        FPValue result;
        ASSERT_EQ(script->Invoke(script->FindFn(c.command), 0, result), FPS_OK);
        EXPECT_EQ(GetCOREInterface()->GetTime(), c.after);

        const fs::path file = folder.path / "cleared.zvs";
        ASSERT_EQ(SaveSceneFile(file.string()), IO_OK);
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
        EXPECT_EQ(GetCOREInterface()->GetTime(), c.after);
    }
    GetCOREInterface()->ResetScene();
}

// A cache's Update/Clear range (custom) saved with a start of 7777777
// ticks, then damaged to the smallest int (the mark of no time, which no
// spinner gives): "update-caches" stepped from there for minutes. The load
// gives the start its default (tick 0) with one warning naming the cache
// and the parameter; the Update then records ticks 0 to 4800 and costs what
// an intact scene's does. Both caches: Cache Disk and Cache Selective.
TEST(StoredBounds, ACacheRangeTimeNoSettingGivesTakesItsDefault) {
    struct Case {
        const char* node;
        INode* (*build)(int, int, std::string&);
        ParamID rangeType, start, end;
        bool file;  // Cache Disk writes files: Write_To_File (7) names them
    };
    const Case cases[] = {{"Cache Disk", BuildCacheDiskScene, 12, 13, kCacheDiskUpdateEnd, true},
                          {"Cache Selective", BuildCacheSelectiveScene, 9, 10, 11, false}};
    constexpr std::int32_t kMarked = 7777777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        TestFolder::Folder folder("zava_bounds_cachetime");
        fs::create_directories(folder.path / "config");
        ASSERT_TRUE(PrepareHost());
        std::string error;
        ASSERT_NE(c.build(20, 10, error), nullptr) << error;
        Object* cache = Node(c.node) ? Node(c.node)->GetObjectRef() : nullptr;
        ASSERT_NE(cache, nullptr);
        IParamBlock2* block = cache->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        if (c.file) block->SetValue(7, 0, (folder.path / "launch.pfc").c_str());
        block->SetValue(c.rangeType, 0, 1);
        block->SetValue(c.end, 0, 4800);
        const fs::path saved = folder.path / "saved.zvs";
        // The intact scene: the same range from tick 0.
        block->SetValue(c.start, 0, 0);
        ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
        block->SetValue(c.start, 0, kMarked);
        const fs::path marked = folder.path / "marked.zvs";
        ASSERT_EQ(SaveSceneFile(marked.string()), IO_OK);
        GetCOREInterface()->ResetScene();
        std::vector<std::uint8_t> bytes = ReadSceneStream(marked);
        std::vector<std::size_t> found;
        for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
            if (std::int32_t(LoadLE32(&bytes[at])) == kMarked) found.push_back(at);
        ASSERT_EQ(found.size(), 1u);
        StoreLE32(&bytes[found[0]], std::uint32_t(INT_MIN));
        const fs::path damaged = folder.path / "damaged.zvs";
        ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

        const Timed intact = RunTimed(folder.path, "intact", {"update-caches", saved.string()});
        ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
        ASSERT_TRUE(Warnings(intact.result.err).empty()) << intact.result.err;
        const Timed run = RunTimed(folder.path, "damaged", {"update-caches", damaged.string()});
        EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
        const std::vector<std::string> warnings = Warnings(run.result.err);
        ASSERT_EQ(warnings.size(), 1u) << run.result.err;
        EXPECT_TRUE(HasAll(warnings[0], {std::string(c.node) + ": " + c.node + " \"" + c.node + "\": its stored ",
                                         "Update/Clear_Start_Time (tick -2147483648)", "it has its default (tick 0)"}))
            << warnings[0];
        ExpectCostOfIntact(run, intact);

        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
        EXPECT_EQ(report.problems.size(), 1u) << Joined(report.problems);
        cache = Node(c.node) ? Node(c.node)->GetObjectRef() : nullptr;
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->GetParamBlock(0)->GetTimeValue(c.start, 0), 0);
        GetCOREInterface()->ResetScene();
    }
}

// ---- the count of a channel stored as one value ----

// The offsets of the counts of the channels stored as one value of one byte
// (values chunk: version 1, value size 1, count, global flag 1, the value).
std::vector<std::size_t> GlobalByteChannelCounts(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::size_t> counts;
    EveryChunk(Parse(bytes, 0, bytes.size()), [&](const Chunk& c) {
        if (c.id == kChannelValuesChunk && !c.container && c.end - c.data == 14 && LoadLE32(&bytes[c.data]) == 1 &&
            LoadLE32(&bytes[c.data + 4]) == 1 && bytes[c.data + 12] == 1)
            counts.push_back(c.data + 8);
    });
    return counts;
}

// The streams of a cache frame file as Cache Disk writes them.
const wchar_t* const kCacheStreams[] = {L"Corvane Cache Data", L"ScriptedCustAttribDefs", L"DllDirectory",
                                        L"ClassDirectory3"};

// A channel of Event 1 stored as one value, its count damaged: in the
// running state of the launch demo saved at frame 3, and in frame 3 of a
// Cache Disk that the run steps on from. "run" to frame 10 drops the part
// with one warning, gives the intact file's counts and costs what it does.
TEST(StoredBounds, AGlobalChannelCountIsHeldToItsContainersBeforeItSizesAnything) {
    TestFolder::Folder folder("zava_bounds_channel");
    fs::create_directories(folder.path / "config");
    const std::vector<std::string> run{"run", "", "--frames", "10"};
    auto runOf = [&](const std::string& scene, const std::string& tag) {
        std::vector<std::string> args = run;
        args[1] = scene;
        return RunTimed(folder.path, tag, args);
    };

    // The running state.
    ASSERT_TRUE(PrepareHost());
    std::string error;
    ASSERT_NE(BuildLaunchScene(20, 10, error), nullptr) << error;
    PFSystemObject* system = SystemAt("Demo System", 3);
    ASSERT_NE(system, nullptr);
    const fs::path scene = folder.path / "launch.zvs";
    ASSERT_EQ(SaveSceneFile(scene.string()), IO_OK);
    const std::vector<std::uint8_t> stream = ReadSceneStream(scene);
    const std::vector<std::size_t> counts = GlobalByteChannelCounts(stream);
    ASSERT_FALSE(counts.empty()) << "the running state holds no channel stored as one value";
    const std::int32_t held = std::int32_t(LoadLE32(&stream[counts[0]]));
    ASSERT_GT(held, 0);
    const Timed intact = runOf(scene.string(), "intact");
    ASSERT_TRUE(intact.result.Exited(0)) << intact.result.Describe();
    ASSERT_TRUE(Warnings(intact.result.err).empty()) << intact.result.err;
    const std::vector<std::string> intactRows = DemoRunFixtures::CountRows(intact.result.out);
    ASSERT_EQ(intactRows.size(), 11u);

    for (const std::int32_t stored : {std::int32_t(INT_MAX), held + 1}) {
        SCOPED_TRACE("running state, count " + std::to_string(stored));
        std::vector<std::uint8_t> bytes = stream;
        StoreLE32(&bytes[counts[0]], std::uint32_t(stored));
        const fs::path damaged = folder.path / "damaged.zvs";
        ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));
        const Timed damagedRun = runOf(damaged.string(), "damaged");
        EXPECT_TRUE(damagedRun.result.Exited(0)) << damagedRun.result.Describe();
        const std::vector<std::string> warnings = Warnings(damagedRun.result.err);
        ASSERT_EQ(warnings.size(), 1u) << damagedRun.result.err;
        EXPECT_TRUE(HasAll(warnings[0], {"particle system \"Demo System\"", "lost its saved running state"}))
            << warnings[0];
        EXPECT_EQ(DemoRunFixtures::CountRows(damagedRun.result.out), intactRows);
        ExpectCostOfIntact(damagedRun, intact);
    }

    // A cache frame: Cache Disk records frames 0 to 3, the run steps on
    // from frame 3's state.
    ASSERT_TRUE(PrepareHost());
    ASSERT_NE(BuildCacheDiskScene(20, 10, error), nullptr) << error;
    INode* cacheNode = Node("Cache Disk");
    IParamBlock2* cacheBlock = cacheNode ? cacheNode->GetObjectRef()->GetParamBlock(0) : nullptr;
    ASSERT_NE(cacheBlock, nullptr);
    cacheBlock->SetValue(kCacheDiskUpdateEnd, 0, 3 * GetCOREInterface()->GetTicksPerFrame());
    const fs::path cacheScene = folder.path / "launch-cache.zvs";
    ASSERT_EQ(SaveSceneFile(cacheScene.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    const Timed update = RunTimed(folder.path, "update", {"update-caches", cacheScene.string()});
    ASSERT_TRUE(update.result.Exited(0)) << update.result.Describe();
    const fs::path frame3 = folder.path / "launch0003.pfc";
    ASSERT_TRUE(fs::is_regular_file(frame3)) << update.result.out;
    std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
    for (const wchar_t* name : kCacheStreams)
        if (std::vector<std::uint8_t> bytes = ReadSceneStream(frame3, name); !bytes.empty())
            streams.emplace_back(name, std::move(bytes));
    ASSERT_FALSE(streams.empty());
    ASSERT_EQ(streams[0].first, kCacheStreams[0]);
    const std::vector<std::size_t> frameCounts = GlobalByteChannelCounts(streams[0].second);
    ASSERT_FALSE(frameCounts.empty()) << "the cache frame holds no channel stored as one value";
    const Timed intactCache = runOf(cacheScene.string(), "intact-cache");
    ASSERT_TRUE(intactCache.result.Exited(0)) << intactCache.result.Describe();
    ASSERT_TRUE(Warnings(intactCache.result.err).empty()) << intactCache.result.err;

    {
        SCOPED_TRACE("cache frame 3, count the largest int");
        auto damagedStreams = streams;
        StoreLE32(&damagedStreams[0].second[frameCounts[0]], std::uint32_t(INT_MAX));
        ASSERT_TRUE(WriteRawStreams(frame3, damagedStreams));
        const Timed damagedRun = runOf(cacheScene.string(), "damaged-cache");
        EXPECT_TRUE(damagedRun.result.Exited(0)) << damagedRun.result.Describe();
        const std::vector<std::string> warnings = Warnings(damagedRun.result.err);
        ASSERT_EQ(warnings.size(), 1u) << damagedRun.result.err;
        EXPECT_TRUE(HasAll(warnings[0], {"Cache Disk", "launch0003.pfc", "damaged"})) << warnings[0];
        EXPECT_EQ(DemoRunFixtures::CountRows(damagedRun.result.out),
                  DemoRunFixtures::CountRows(intactCache.result.out));
        ExpectCostOfIntact(damagedRun, intactCache);
    }
    GetCOREInterface()->ResetScene();
}

// ---- running states of earlier builds ----

// The offset of Event 1's stored count born (chunk 0x0411 after the running
// state's header 0x0400 of a two-event system).
std::size_t EventOneBornCount(const std::vector<std::uint8_t>& bytes) {
    std::size_t header = std::string::npos, born = std::string::npos;
    EveryChunk(Parse(bytes, 0, bytes.size()), [&](const Chunk& c) {
        if (header == std::string::npos && c.id == 0x0400 && !c.container && c.end - c.data == 36 &&
            LoadLE32(&bytes[c.data]) == 1 && LoadLE32(&bytes[c.data + 28]) == 2)
            header = c.data;
        else if (header != std::string::npos && born == std::string::npos && c.id == 0x0411 && c.end - c.data == 4)
            born = c.data;
    });
    return born;
}

// Every running state today's build writes of the launch demo (K = 20 a
// frame over the first half of N = 4 and N = 30 frames, saved at every
// frame) loads without a word and goes on as the run that saved it. A state
// holding one birth more than Birth gives by its time, as builds wrote whose
// Birth at a rate also gave a particle at its emit stop (41 of 20 a frame
// over 2 frames, kept at frame 4), is dropped with one warning that names
// the system and says it steps to the scene's time itself; so it does.
TEST(StoredBounds, AStateHoldingMoreBirthsThanBirthGivesIsDroppedAndTheSystemStepsThereItself) {
    TestFolder::Folder folder("zava_bounds_births");
    constexpr int kPerFrame = 20;
    const fs::path file = folder.path / "launch.zvs";
    for (const int frames : {4, 30}) {
        for (int saveAt = 0; saveAt <= frames; ++saveAt) {
            SCOPED_TRACE("N = " + std::to_string(frames) + ", saved at frame " + std::to_string(saveAt));
            ASSERT_TRUE(PrepareHost());
            std::string error;
            ASSERT_NE(BuildLaunchScene(frames, kPerFrame, error), nullptr) << error;
            PFSystemObject* system = SystemAt("Demo System", saveAt);
            ASSERT_NE(system, nullptr);
            const DemoRunFixtures::Snapshot saved = DemoRunFixtures::TakeSnapshot(system);
            ASSERT_EQ(SaveSceneFile(file.string()), IO_OK);
            const DemoRunFixtures::Snapshot atEnd = DemoRunFixtures::TakeSnapshot(SystemAt("Demo System", frames));
            GetCOREInterface()->ResetScene();
            SceneLoadReport report;
            ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
            system = dynamic_cast<PFSystemObject*>(Node("Demo System")->GetObjectRef());
            ASSERT_NE(system, nullptr);
            EXPECT_TRUE(DemoRunFixtures::TakeSnapshot(system) == saved);
            EXPECT_TRUE(DemoRunFixtures::TakeSnapshot(SystemAt("Demo System", frames)) == atEnd);
        }
    }

    // N = 4: Birth gives 40 (20 a frame over ticks 0 to 320); saved at frame 4.
    ASSERT_TRUE(PrepareHost());
    std::string error;
    ASSERT_NE(BuildLaunchScene(4, kPerFrame, error), nullptr) << error;
    ASSERT_NE(SystemAt("Demo System", 4), nullptr);
    ASSERT_EQ(SaveSceneFile(file.string()), IO_OK);
    const DemoRunFixtures::Snapshot expected = DemoRunFixtures::TakeSnapshot(SystemAt("Demo System", 4));
    std::vector<std::uint8_t> bytes = ReadSceneStream(file);
    const std::size_t born = EventOneBornCount(bytes);
    ASSERT_NE(born, std::string::npos);
    ASSERT_EQ(LoadLE32(&bytes[born]), 40u);
    StoreLE32(&bytes[born], 41);
    ASSERT_TRUE(WriteRawSceneFile(file, bytes));
    GetCOREInterface()->ResetScene();
    SceneLoadReport report;
    ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
    ASSERT_EQ(report.problems.size(), 1u) << Joined(report.problems);
    EXPECT_TRUE(HasAll(report.problems[0],
                       {"running state of the particle system \"Demo System\" is dropped",
                        "event 1's count of particles born (41) is more than its Birth gives by tick 640 (40)",
                        "starts again from its start and steps to the scene's time itself"}))
        << report.problems[0];
    EXPECT_TRUE(DemoRunFixtures::TakeSnapshot(SystemAt("Demo System", 4)) == expected);
    GetCOREInterface()->ResetScene();

    // "run" says the same, and counts as a run from the start does.
    fs::create_directories(folder.path / "config");
    const Timed run = RunTimed(folder.path, "run", {"run", file.string(), "--frames", "6"});
    EXPECT_TRUE(run.result.Exited(0)) << run.result.Describe();
    const std::vector<std::string> warnings = Warnings(run.result.err);
    ASSERT_EQ(warnings.size(), 1u) << run.result.err;
    EXPECT_TRUE(HasAll(warnings[0], {"particle system \"Demo System\"", "born (41)",
                                     "steps to the scene's time itself"}))
        << warnings[0];
    const std::vector<std::string> rows = DemoRunFixtures::CountRows(run.result.out);
    ASSERT_EQ(rows.size(), 7u) << run.result.out;
    ASSERT_TRUE(PrepareHost());
    ASSERT_NE(BuildLaunchScene(4, kPerFrame, error), nullptr) << error;
    std::ostringstream fresh;
    RunDemoFrames(Node("Demo System"), 6, &fresh);
    EXPECT_EQ(rows, DemoRunFixtures::CountRows(fresh.str()));
    GetCOREInterface()->ResetScene();
}

}  // namespace stored_bounds
