// Two particle systems that read each other's particles (the "mutual" demo
// scene): the second system's references to its own operator and event
// close a loop and are refused, yet its engine holds that operator's action.
// Whatever order the scene is taken apart in (operators first, event lists
// first, the systems first, a reset, a new scene, a load over it), every
// system lets go of an action before its node is deleted, so nothing calls a
// deleted operator; a failure shows as the sanitizer's report. The refusal
// is told in the host log. A saved and loaded scene runs the same actions
// and every frame's particles as the built one, a change of any action or
// event list (refused or not) sends its system back to its start, and the
// Data View's window settings of an operator leave its system alone.
// Through the program: "demo --scene mutual --save" tells of the refusal,
// then "run" of the file gives the same particles, channel by channel; each
// ends cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "host/base/Log.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/MemoryStreams.h"

using namespace DemoRunFixtures;

namespace {

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

std::string TempPath(const char* name, const char* extension) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + extension))
        .string();
}

PFSystemObject* SystemOf(const char* name) {
    INode* node = GetCOREInterface()->GetINodeByName(name);
    return node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
}

// The names of the action nodes of a system's first event, in order.
std::vector<std::string> ActionsOf(const char* system) {
    std::vector<std::string> names;
    PFSystemObject* pf = SystemOf(system);
    if (!pf || pf->Engine().NumEvents() == 0) return names;
    const ParticleEvent* event = pf->Engine().GetEvent(0);
    for (int i = 0; i < event->NumActions(); ++i)
        names.push_back(event->GetAction(i).node ? event->GetAction(i).node->GetName() : "(none)");
    return names;
}

std::vector<char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

INode* Named(const char* name) { return GetCOREInterface()->GetINodeByName(name); }

// The tick a system was last brought to.
int TickOf(const char* system) { return SystemOf(system)->Engine().GetCurrentTime().Tick(); }

void DeleteNamed(const std::vector<const char*>& names) {
    for (const char* name : names)
        if (INode* node = GetCOREInterface()->GetINodeByName(name)) GetCOREInterface()->DeleteNode(node);
}

class MutualSystems : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        GetCOREInterface()->ResetScene();
        GetHostLog().Clear();
        ASSERT_NE(BuildMutualScene(5, 40, error), nullptr) << error;
        // Five frames, so that every action holds data of its containers.
        const int tpf = GetCOREInterface()->GetTicksPerFrame();
        for (int f = 0; f <= 5; ++f)
            for (const char* name : {"A", "B"}) GetCOREInterface()->GetINodeByName(name)->EvalWorldState(f * tpf);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    // Saves the scene and loads it back in its place.
    void SaveAndLoad(const char* name) {
        const std::string path = TempPath(name, ".zvs");
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(LoadSceneFile(path), IO_OK);
        std::filesystem::remove(path);
    }
};

}  // namespace

TEST_F(MutualSystems, EachSystemRunsBothOperatorsAndTheRefusalIsLogged) {
    EXPECT_EQ(ActionsOf("A"), (std::vector<std::string>{"A Place", "A Near"}));
    EXPECT_EQ(ActionsOf("B"), (std::vector<std::string>{"B Place", "B Near"}));
    for (const char* name : {"A", "B"}) EXPECT_EQ(SystemOf(name)->Engine().GetEvent(0)->GetContainer()->Count(), 40);
    // Only B's references close the loop (A's were made first).
    int warnings = 0;
    for (const LogRecord& entry : GetHostLog().Entries()) {
        if (entry.type != SYSLOG_WARN || entry.text.find("loop") == std::string::npos) continue;
        ++warnings;
        EXPECT_NE(entry.text.find("\"B\""), std::string::npos) << entry.text;
        EXPECT_NE(entry.text.find("\"B Near\""), std::string::npos) << entry.text;
        EXPECT_NE(entry.text.find("\"B Event\""), std::string::npos) << entry.text;
    }
    EXPECT_EQ(warnings, 1);
}

// The saved scene, loaded, runs B's refused operator in its place and every
// frame's particles of both systems as the scene did when built; a scene
// saved again after the load is the same file.
TEST_F(MutualSystems, ASavedSceneRunsTheSameActionsAndEveryFrameAsBuilt) {
    constexpr int kFrames = 6;
    const std::vector<Snapshot> builtA = SnapshotsThrough(Named("A"), kFrames);
    const std::vector<Snapshot> builtB = SnapshotsThrough(Named("B"), kFrames);
    const std::string first = TempPath("mutual_first_", ".zvs"), second = TempPath("mutual_second_", ".zvs");
    ASSERT_EQ(SaveSceneFile(first), IO_OK);
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(first), IO_OK);
    EXPECT_EQ(ActionsOf("A"), (std::vector<std::string>{"A Place", "A Near"}));
    EXPECT_EQ(ActionsOf("B"), (std::vector<std::string>{"B Place", "B Near"}));
    // B's event is its list node again, and the refused nodes are heard.
    EXPECT_EQ(SystemOf("B")->Engine().GetEvent(0)->GetNode(), Named("B Event"));
    EXPECT_EQ(SystemOf("B")->RefusedNodes().size(), 2u);
    ASSERT_EQ(SaveSceneFile(second), IO_OK);
    EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(first));

    // Back to frame 0 (the loaded systems stand at frame 5), then frame by frame.
    const std::vector<Snapshot> loadedA = SnapshotsThrough(Named("A"), kFrames);
    const std::vector<Snapshot> loadedB = SnapshotsThrough(Named("B"), kFrames);
    for (int f = 0; f <= kFrames; ++f) {
        EXPECT_TRUE(loadedA[size_t(f)] == builtA[size_t(f)]) << "A, frame " << f;
        EXPECT_TRUE(loadedB[size_t(f)] == builtB[size_t(f)]) << "B, frame " << f;
    }
    // B Near's channel is there: B holds as many channels as A.
    EXPECT_EQ(loadedB.back().size(), loadedA.back().size());
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

// The chunk that names B's refused nodes, damaged, makes B's stream fail to
// load: a fresh system takes nothing from it and the running B keeps its
// events, particles and time. Written on its own (not in a scene stream),
// the chunk holds -1 for the nodes the stream does not hold, and that loads.
TEST_F(MutualSystems, ADamagedRefusedNodesChunkIsRefusedWithoutHarm) {
    PFSystemObject* b = SystemOf("B");
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    MemorySave save;
    ASSERT_EQ(b->Save(&save), IO_OK);
    const std::vector<std::uint8_t> good = save.Bytes();
    // The content of chunk 0x0515 inside 0x0510 > 0x0512 (chunk header: id
    // u16, length u32 with the header).
    auto content = [&](const std::vector<std::uint8_t>& bytes) {
        size_t at = 0, end = bytes.size();
        for (USHORT want : {USHORT(0x0510), USHORT(0x0512), USHORT(0x0515)}) {
            bool found = false;
            while (!found && at + 6 <= end) {
                const USHORT id = USHORT(bytes[at] | bytes[at + 1] << 8);
                uint32_t length = 0;
                std::memcpy(&length, bytes.data() + at + 2, 4);
                length &= 0x7FFFFFFFu;
                if (length < 6 || at + length > end) return size_t(0);
                if (id == want) {
                    end = at + length;
                    at += 6;
                    found = true;
                } else {
                    at += length;
                }
            }
            if (!found) return size_t(0);
        }
        return at;
    };
    const size_t refused = content(good);
    ASSERT_GT(refused, 0u);
    int32_t written[4] = {};
    std::memcpy(written, good.data() + refused, sizeof written);
    // The list's index, the action count, Place (referenced), Near (refused).
    EXPECT_EQ(written[0], -1);
    EXPECT_EQ(written[1], 2);
    EXPECT_EQ(written[2], -1);
    EXPECT_EQ(written[3], -1);
    {
        PFSystemObject fresh;
        MemoryLoad load(good);
        EXPECT_EQ(fresh.Load(&load), IO_OK);
    }
    const struct {
        const char* what;
        size_t offset;
        int32_t value;
    } cases[] = {{"an action count other than the event's", 4, 3},
                 {"an index below -1", 12, -2},
                 {"a list index below -1", 0, -7}};
    const int particles = b->Engine().NumParticles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bad = good;
        std::memcpy(bad.data() + refused + c.offset, &c.value, 4);
        // The system loses the part, not the load, and says so.
        PFSystemObject fresh;
        MemoryLoad load(bad);
        EXPECT_EQ(fresh.Load(&load), IO_OK);
        EXPECT_NE(fresh.LoadLoss(), "");
        EXPECT_EQ(fresh.Engine().NumEvents(), 0);
        MemoryLoad again(bad);
        EXPECT_EQ(b->Load(&again), IO_OK);
        EXPECT_NE(b->LoadLoss(), "");
        EXPECT_EQ(b->Engine().NumEvents(), 1);
        EXPECT_EQ(b->Engine().NumParticles(), particles);
        EXPECT_EQ(TickOf("B"), 5 * tpf);
        EXPECT_EQ(ActionsOf("B"), (std::vector<std::string>{"B Place", "B Near"}));
    }
}

// A change notice from the object of each action and event list, B's
// refused ones included, sends that system back to its start, in the built
// and in the loaded scene. (A change that reaches a system through its
// references goes on to the systems that read its particles; one heard
// without a reference goes no further, or it would run round the loop.)
TEST_F(MutualSystems, AChangeOfAnyActionOrEventListSendsItsSystemBack) {
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    const struct {
        const char* node;
        const char* system;
    } cases[] = {{"A Place", "A"}, {"A Near", "A"}, {"A Event", "A"},
                 {"B Place", "B"}, {"B Near", "B"}, {"B Event", "B"}};
    for (const char* scene : {"built", "loaded"}) {
        SCOPED_TRACE(scene);
        if (scene == std::string("loaded")) SaveAndLoad("mutual_change_");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.node);
            for (const char* name : {"A", "B"}) Named(name)->EvalWorldState(5 * tpf);
            ASSERT_EQ(TickOf(c.system), 5 * tpf);
            Named(c.node)->GetObjectRef()->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
            EXPECT_EQ(TickOf(c.system), 0);
        }
    }
}

// The Data View's window settings of an operator ("Control" parameters
// 35-39 and 44-48: opened, placement, size, scroll, zoom, dynamic names for
// new items, update on close) are no change of its work: its system keeps
// its particles. "Repeats" is one, and sends the system back.
TEST_F(MutualSystems, DataViewWindowSettingsLeaveTheSystem) {
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    IParamBlock2* control = Named("A Near")->GetObjectRef()->GetParamBlock(0);
    ASSERT_NE(control, nullptr);
    const struct {
        ParamID id;
        bool isFloat;
        int value;
        bool resets;
    } cases[] = {{35, false, 1, false},  {36, false, 40, false}, {37, false, 30, false}, {38, false, 600, false},
                 {39, false, 500, false}, {44, false, 12, false}, {45, false, 7, false},  {46, true, 2, false},
                 {47, false, 0, false},  {48, false, 0, false},  {53, false, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Named("A")->EvalWorldState(5 * tpf);
        ASSERT_EQ(TickOf("A"), 5 * tpf);
        ASSERT_TRUE(c.isFloat ? control->SetValue(c.id, 0, float(c.value)) : control->SetValue(c.id, 0, c.value));
        EXPECT_EQ(TickOf("A"), c.resets ? 0 : 5 * tpf);
    }
}

// Each way of taking the scene apart; the systems run a frame more between
// the deletions and the reset that ends each case.
TEST_F(MutualSystems, EveryOrderOfTakingTheSceneApartLetsGoOfTheActionsFirst) {
    struct Case {
        const char* what;
        std::vector<const char*> first;  // nodes deleted before the systems run again
    };
    const Case cases[] = {
        {"operators first", {"B Near", "A Near", "B Place", "A Place"}},
        {"the other operator first", {"A Near", "B Near"}},
        {"event lists first", {"B Event", "A Event", "B Near", "A Near"}},
        {"systems first", {"A", "B"}},
        {"one system, then the other's operators", {"A", "B Near", "B Place"}},
    };
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    bool fixtureScene = true;  // the first case takes the fixture's scene apart
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fixtureScene) SetUp();
        fixtureScene = false;
        DeleteNamed(c.first);
        for (const char* name : {"A", "B"}) {
            if (PFSystemObject* pf = SystemOf(name)) {
                // The deleted operators left the events; the others stayed.
                for (const std::string& action : ActionsOf(name))
                    for (const char* gone : c.first) EXPECT_NE(action, gone);
                GetCOREInterface()->GetINodeByName(name)->EvalWorldState(6 * tpf);
                EXPECT_EQ(pf->Engine().GetEvent(0)->GetContainer()->Count(), 40);
            }
        }
        GetCOREInterface()->ResetScene();
        EXPECT_EQ(GetCOREInterface()->GetRootNode()->NumberOfChildren(), 0);
    }
}

TEST_F(MutualSystems, ResetNewAndLoadReplaceTheSceneWhole) {
    const std::string path = TempPath("mutual_", ".zvs");
    {
        // A file to load over the scene: an empty scene.
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
    }
    const char* ways[] = {"reset", "new", "load"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        SetUp();
        ASSERT_EQ(ActionsOf("B").size(), 2u);
        if (way == std::string("reset"))
            GetCOREInterface()->ResetScene();
        else if (way == std::string("new"))
            GetCOREInterface()->NewScene();
        else
            ASSERT_EQ(LoadSceneFile(path), IO_OK);
        EXPECT_EQ(GetCOREInterface()->GetRootNode()->NumberOfChildren(), 0);
        EXPECT_EQ(SystemOf("A"), nullptr);
    }
    std::filesystem::remove(path);
}

// The program saves the scene after its run; "run" of that file runs it
// again from frame 0 and saves it too. Both files hold the particles of
// their run's last frame: they are the same, channel by channel, in both
// systems. Each process ends without a sanitizer report or a failure status.
TEST(MutualSystemsProgram, DemoSaveThenRunEndCleanly) {
    const std::string demoFile = TempPath("mutual_program_", ".zvs");
    const std::string runFile = TempPath("mutual_program_run_", ".zvs");
    const std::string program = ZAVA_PROGRAM;
    // The host log goes to the error stream too, which is read with the output.
    auto run = [&](const std::string& args) {
        return CommandOutput("ZAVA_LOG_STDERR=1 " + program + " " + args + " --plugins " + kPlugins +
                             " 2>&1; echo \"status $?\"");
    };
    const std::string demo = run("demo --scene mutual --frames 5 --particles-per-frame 40 --save " + demoFile);
    EXPECT_NE(demo.find("saved " + demoFile), std::string::npos) << demo;
    // The refused references are told, naming the system and its nodes.
    EXPECT_NE(demo.find("The particle system \"B\" cannot reference \"B Near\", \"B Event\""), std::string::npos)
        << demo;
    EXPECT_NE(demo.find("status 0"), std::string::npos) << demo;
    EXPECT_EQ(demo.find("Sanitizer"), std::string::npos) << demo;
    const std::string again = run("run " + demoFile + " --frames 5 --save " + runFile);
    EXPECT_NE(again.find("saved " + runFile), std::string::npos) << again;
    EXPECT_NE(again.find("status 0"), std::string::npos) << again;
    EXPECT_EQ(again.find("Sanitizer"), std::string::npos) << again;
    // The run repeats the demo's frames and counts (the table's last column
    // is a time).
    auto counts = [](const std::string& text) {
        std::vector<std::string> rows;
        for (const std::string& row : CountRows(text)) rows.push_back(row.substr(0, row.rfind(' ')));
        return rows;
    };
    EXPECT_EQ(counts(again), counts(demo));
    EXPECT_EQ(counts(demo).size(), 6u) << demo;

    // Each system's particles at frame 5 as each file holds them.
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    auto particles = [](const std::string& file) {
        std::vector<Snapshot> systems;
        EXPECT_EQ(LoadSceneFile(file), IO_OK) << file;
        for (const char* name : {"A", "B"}) {
            PFSystemObject* system = SystemOf(name);
            EXPECT_NE(system, nullptr) << name;
            if (system) systems.push_back(TakeSnapshot(system));
        }
        GetCOREInterface()->ResetScene();
        return systems;
    };
    const std::vector<Snapshot> demoParticles = particles(demoFile), runParticles = particles(runFile);
    ASSERT_EQ(demoParticles.size(), 2u);
    ASSERT_EQ(runParticles.size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        const char* name = s == 0 ? "A" : "B";
        // The count, Place's channels and Near's channel of distances.
        EXPECT_GT(demoParticles[s].size(), 3u) << name;
        ASSERT_EQ(runParticles[s].size(), demoParticles[s].size()) << name;
        for (size_t c = 0; c < demoParticles[s].size(); ++c)
            EXPECT_TRUE(runParticles[s][c] == demoParticles[s][c])
                << name << (c == 0 ? ", the count" : ", channel " + std::to_string(c - 1));
    }
    std::filesystem::remove(demoFile);
    std::filesystem::remove(runFile);
}
