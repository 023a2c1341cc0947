// A particle system's saved running state (chunk 0x0400 and its events'
// birth counts) checked before it is used: files made here from demo scenes
// saved while running, one stored value damaged at a time.
//   - every value no system has, or a start the scene does not allow (a
//     start far before frame 0 would have the next update step from there,
//     millions of steps), drops the state: the load report names the system
//     once, and the system runs exactly as the intact scene run from its
//     start;
//   - two systems that read each other's particles: each damaged one is
//     named, the other keeps its state;
//   - the program: "run" ends (well inside a child-process time limit) with
//     a warning naming the system and the intact scene's counts, and the
//     editor's screenshot ends too.
// An intact file's state is taken as it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneStreams.h"

// Named, not anonymous: the quick build compiles this program's sources as one.
namespace RunningStateTests {

namespace fs = std::filesystem;
using DemoRunFixtures::FindNodeNamed;
using DemoRunFixtures::Snapshot;
using DemoRunFixtures::TakeSnapshot;

using badinput::kPlugins;
using badinput::kProgram;
// The frame the demos are saved at, and the last frame compared.
constexpr int kSavedFrame = 3;
// Far more than an intact run here takes (about a second), far less than
// a damaged start took before the check (minutes).
constexpr int kChildSeconds = 60;

struct Folder {
    explicit Folder(const char* tag)
        : path(fs::temp_directory_path() / (std::string("zava_runstate_") + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path / "config");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The data offsets of the running-state header chunks (0x0400: a 6-byte
// chunk head, then version 1 and seven more i32 and an f32) of systems with
// `events` events, in stream order.
std::vector<std::size_t> FindStateHeaders(const std::vector<std::uint8_t>& b, int events) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + 42 <= b.size(); ++at)
        if (b[at] == 0x00 && b[at + 1] == 0x04 && Get32(b, at + 2) == 42 && Get32(b, at + 6) == 1 &&
            Get32(b, at + 6 + 28) == std::uint32_t(events))
            found.push_back(at + 6);
    return found;
}

// The data offset of the first event's birth count (chunk 0x0411, one i32)
// after a header at `header`.
std::size_t FindBornCount(const std::vector<std::uint8_t>& b, std::size_t header) {
    for (std::size_t at = header + 36; at + 10 <= b.size(); ++at)
        if (b[at] == 0x11 && b[at + 1] == 0x04 && Get32(b, at + 2) == 10) return at + 6;
    return std::string::npos;
}

// The scene's systems brought to `frame` one after another, as the run does.
void EvalAt(const std::vector<INode*>& systems, int frame) {
    for (INode* node : systems) node->EvalWorldState(frame * GetCOREInterface()->GetTicksPerFrame());
}

// Per frame 0..kSavedFrame, the particles of every system in `names`.
std::vector<Snapshot> RunFromStart(const std::vector<const char*>& names) {
    std::vector<INode*> systems;
    for (const char* name : names) systems.push_back(FindNodeNamed(GetCOREInterface()->GetRootNode(), name));
    std::vector<Snapshot> frames;
    for (INode* node : systems)
        if (!node) return frames;
    for (int f = 0; f <= kSavedFrame; ++f) {
        EvalAt(systems, f);
        for (INode* node : systems) frames.push_back(TakeSnapshot(static_cast<PFSystemObject*>(node->GetObjectRef())));
    }
    return frames;
}

ParticleSystemEngine* EngineOf(const char* name) {
    INode* node = FindNodeNamed(GetCOREInterface()->GetRootNode(), name);
    auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
    return system ? &system->Engine() : nullptr;
}

// Builds the demo scene `scene` with its systems `names`, runs it to the
// saved frame and saves it at `file`; its decompressed scene stream.
std::vector<std::uint8_t> SavedRunningDemo(const char* scene, const std::vector<const char*>& names,
                                           const fs::path& file) {
    std::string error;
    EXPECT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene(scene);
    EXPECT_NE(entry, nullptr) << scene;
    if (!entry || !entry->build(4, 5, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<INode*> systems;
    for (const char* name : names) systems.push_back(FindNodeNamed(GetCOREInterface()->GetRootNode(), name));
    for (int f = 0; f <= kSavedFrame; ++f) EvalAt(systems, f);
    EXPECT_EQ(SaveSceneFile(file.string()), IO_OK);
    return ReadSceneStream(file);
}

// The load report's lines that name the system `name`'s running state.
int CountStateWarnings(const SceneLoadReport& report, const char* name) {
    int n = 0;
    const std::string system = std::string("particle system \"") + name + "\"";
    for (const std::string& line : report.problems)
        n += line.find("running state") != std::string::npos && line.find(system) != std::string::npos;
    return n;
}

// A damaged value: which header field (index among the i32 after the
// version: 0 step, 1 frame length, 2 start, 3 limit, 4 current tick,
// 5 generated, 6 events, 7 the current time's fraction as f32 bits), or the
// first event's birth count (-1), and the bytes stored there.
struct Damage {
    const char* what;
    int field;
    std::uint32_t stored;
};
std::uint32_t FloatBits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}
constexpr std::uint32_t I(std::int32_t v) { return std::uint32_t(v); }

void Apply(std::vector<std::uint8_t>& stream, std::size_t header, const Damage& d) {
    if (d.field >= 0)
        Put32(stream, header + 4 + 4 * std::size_t(d.field), d.stored);
    else
        Put32(stream, FindBornCount(stream, header), d.stored);
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows of a run's table without their last column (the Data Operator's
// time): the frame and the counts, one or two events.
std::vector<std::string> CountColumns(const std::string& text) {
    std::vector<std::string> rows;
    for (const std::string& line : TextLines(text)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string field; in >> field;) fields.push_back(field);
        if (fields.size() < 3 || fields[0].find_first_not_of("0123456789") != std::string::npos) continue;
        fields.pop_back();
        std::string row;
        for (const std::string& field : fields) row += field + " ";
        rows.push_back(row);
    }
    return rows;
}

ProgramRun::Result RunProgram(const Folder& dir, std::vector<std::string> args) {
    std::vector<std::string> argv{"timeout", std::to_string(kChildSeconds), kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", kPlugins});
    return ProgramRun::Run(argv, (dir.path / "program").string(),
                           {"DISPLAY", "XDG_CONFIG_HOME=" + (dir.path / "config").string()});
}

}  // namespace RunningStateTests

using namespace RunningStateTests;

// Each value the launch demo's state may hold damaged in turn: the state is
// dropped with one warning naming the system, the system stands at its start
// with no particles, and it runs as the intact scene run from its start. The
// intact file's running state is taken as it stands.
TEST(RunningState, EachDamagedValueDropsTheStateAndTheSystemRunsFromItsStart) {
    Folder dir("values");
    const fs::path file = dir.path / "launch.zvs";
    const std::vector<std::uint8_t> intact = SavedRunningDemo("launch", {"Demo System"}, file);
    const std::vector<std::size_t> headers = FindStateHeaders(intact, 2);
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_NE(FindBornCount(intact, headers[0]), std::string::npos);

    GetCOREInterface()->ResetScene();
    SceneLoadReport intactReport;
    ASSERT_EQ(LoadSceneFile(file.string(), &intactReport), IO_OK);
    EXPECT_TRUE(intactReport.problems.empty()) << intactReport.problems.front();
    ASSERT_NE(EngineOf("Demo System"), nullptr);
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    EXPECT_EQ(EngineOf("Demo System")->GetCurrentTime(), PreciseTimeValue(kSavedFrame * tpf));
    EXPECT_GT(EngineOf("Demo System")->NumParticles(), 0);
    const std::vector<Snapshot> expected = RunFromStart({"Demo System"});
    ASSERT_EQ(expected.size(), std::size_t(kSavedFrame + 1));

    const Damage damages[] = {
        {"start far before frame 0", 2, I(-2000000000)},
        {"start at the smallest tick", 2, I(INT_MIN)},
        {"start far after the scene's end", 2, I(2000000000)},
        {"current time before the start", 4, I(-2000000000)},
        {"current fraction not a number", 7, FloatBits(std::nanf(""))},
        {"current fraction of three ticks", 7, FloatBits(3.0f)},
        {"frame length 0", 1, 0},
        {"frame length 7 (no part of a second)", 1, 7},
        {"frame length negative", 1, I(-160)},
        {"integration step 0", 0, 0},
        {"integration step negative", 0, I(-160)},
        {"integration step the largest int", 0, I(INT_MAX)},
        {"particle limit negative", 3, I(-1)},
        {"particle limit the largest int", 3, I(INT_MAX)},
        {"generated negative", 5, I(-1)},
        {"number of events 5", 6, 5},
        {"born count negative", -1, I(-1)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> stream = intact;
        Apply(stream, headers[0], d);
        ASSERT_TRUE(WriteRawSceneFile(file, stream));
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        std::string lines;
        for (const std::string& line : report.problems) lines += line + "\n";
        EXPECT_EQ(report.problems.size(), 1u) << lines;
        // Without the warning the state was taken: running it could step
        // for minutes (a start far back), so the case ends here.
        if (CountStateWarnings(report, "Demo System") != 1) {
            ADD_FAILURE() << "no warning naming the system's running state:\n" << lines;
            continue;
        }
        ParticleSystemEngine* engine = EngineOf("Demo System");
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->GetStartTime(), 0);
        EXPECT_EQ(engine->GetCurrentTime(), PreciseTimeValue(0));
        EXPECT_EQ(engine->NumParticles(), 0);
        EXPECT_EQ(engine->GetIntegrationStep(), 160);
        EXPECT_TRUE(RunFromStart({"Demo System"}) == expected);
    }
}

// Two systems that read each other's particles ("mutual"): a damaged start
// in either or both is named, once per damaged system; an intact one keeps
// its state; both run as the intact scene run from its start.
TEST(RunningState, TwoSystemsThatUseEachOtherAreCheckedEachOnItsOwn) {
    Folder dir("mutual");
    const fs::path file = dir.path / "mutual.zvs";
    const std::vector<std::uint8_t> intact = SavedRunningDemo("mutual", {"A", "B"}, file);
    const std::vector<std::size_t> headers = FindStateHeaders(intact, 1);
    ASSERT_EQ(headers.size(), 2u);

    GetCOREInterface()->ResetScene();
    SceneLoadReport intactReport;
    ASSERT_EQ(LoadSceneFile(file.string(), &intactReport), IO_OK);
    EXPECT_TRUE(intactReport.problems.empty()) << intactReport.problems.front();
    const std::vector<Snapshot> expected = RunFromStart({"A", "B"});
    ASSERT_EQ(expected.size(), std::size_t(2 * (kSavedFrame + 1)));

    struct Case {
        bool first, second;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("damaged: ") + (c.first ? "first " : "") + (c.second ? "second" : ""));
        std::vector<std::uint8_t> stream = intact;
        if (c.first) Apply(stream, headers[0], {"start", 2, I(-2000000000)});
        if (c.second) Apply(stream, headers[1], {"step", 0, 0});
        ASSERT_TRUE(WriteRawSceneFile(file, stream));
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        std::string lines;
        for (const std::string& line : report.problems) lines += line + "\n";
        const int named = CountStateWarnings(report, "A") + CountStateWarnings(report, "B");
        EXPECT_EQ(report.problems.size(), std::size_t(c.first + c.second)) << lines;
        if (named != int(c.first + c.second)) {
            ADD_FAILURE() << "the damaged systems are not named:\n" << lines;
            continue;
        }
        // The one named is the one left at its start; an intact one kept its time.
        for (const char* name : {"A", "B"}) {
            ParticleSystemEngine* engine = EngineOf(name);
            ASSERT_NE(engine, nullptr);
            const bool dropped = CountStateWarnings(report, name) == 1;
            EXPECT_EQ(engine->GetStartTime(), 0) << name;
            EXPECT_EQ(engine->GetCurrentTime(),
                      PreciseTimeValue(dropped ? 0 : kSavedFrame * GetCOREInterface()->GetTicksPerFrame()))
                << name;
        }
        EXPECT_TRUE(RunFromStart({"A", "B"}) == expected);
    }
}

// The program on the damaged files: "run" of the launch demo and of the
// mutual one ends with exit 0, one warning naming the damaged system, and
// the intact file's counts; the editor's screenshot of the damaged launch
// demo ends too. Each run is stopped after kChildSeconds (a start far back
// took minutes).
TEST(RunningState, TheProgramRunsADamagedStartAsTheIntactSceneAndWarnsOnce) {
    Folder dir("program");
    struct Case {
        const char* scene;
        std::vector<const char*> systems;
        int events;
        const char* named;
    };
    for (const Case& c : {Case{"launch", {"Demo System"}, 2, "Demo System"}, Case{"mutual", {"A", "B"}, 1, "A"}}) {
        SCOPED_TRACE(c.scene);
        const fs::path file = dir.path / (std::string(c.scene) + ".zvs");
        std::vector<std::uint8_t> stream = SavedRunningDemo(c.scene, c.systems, file);
        const std::vector<std::size_t> headers = FindStateHeaders(stream, c.events);
        ASSERT_EQ(headers.size(), c.systems.size());
        const ProgramRun::Result intact = RunProgram(dir, {"run", file.string(), "--frames", "3"});
        ASSERT_TRUE(intact.Exited(0)) << intact.Describe();
        EXPECT_EQ(intact.err.find("warning:"), std::string::npos) << intact.err;

        Apply(stream, headers[0], {"start", 2, I(-2000000000)});
        const fs::path damaged = dir.path / (std::string(c.scene) + "-damaged.zvs");
        ASSERT_TRUE(WriteRawSceneFile(damaged, stream));
        const ProgramRun::Result run = RunProgram(dir, {"run", damaged.string(), "--frames", "3"});
        EXPECT_TRUE(run.Exited(0)) << run.Describe();
        int warnings = 0, naming = 0;
        for (const std::string& line : TextLines(run.err)) {
            if (line.rfind("zavahost run: warning: ", 0) != 0) continue;
            ++warnings;
            naming += line.find(std::string("particle system \"") + c.named + "\"") != std::string::npos;
        }
        EXPECT_EQ(warnings, 1) << run.err;
        EXPECT_EQ(naming, 1) << run.err;
        EXPECT_EQ(CountColumns(run.out), CountColumns(intact.out)) << run.out;
        EXPECT_EQ(CountColumns(run.out).size(), 4u) << run.out;

        if (std::string(c.scene) == "launch") {
            const ProgramRun::Result edit =
                RunProgram(dir, {"edit", damaged.string(), "--screenshot", (dir.path / "e.png").string()});
            EXPECT_TRUE(edit.Exited(0)) << edit.Describe();
            EXPECT_TRUE(fs::exists(dir.path / "e.png"));
            EXPECT_NE(edit.err.find("particle system \"Demo System\""), std::string::npos) << edit.err;
        }
    }
}
