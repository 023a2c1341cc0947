// Two particle systems that read each other's particles (the "mutual" demo
// scene): the second system's references to its own operator and event
// close a loop and are refused, yet its engine holds that operator's action.
// Whatever order the scene is taken apart in (operators first, event lists
// first, the systems first, a reset, a new scene, a load over it), every
// system lets go of an action before its node is deleted, so nothing calls a
// deleted operator; a failure shows as the sanitizer's report. The refusal
// is told in the host log. Through the program: "demo --scene mutual
// --save" tells of the refusal, then "run" of the file; each ends cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "host/base/Log.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/DemoRunFixtures.h"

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

// The program saves the scene after its run, runs the file again, and each
// process ends without a sanitizer report or a failure status.
TEST(MutualSystemsProgram, DemoSaveThenRunEndCleanly) {
    const std::string path = TempPath("mutual_program_", ".zvs");
    const std::string program = ZAVA_PROGRAM;
    // The host log goes to the error stream too, which is read with the output.
    auto run = [&](const std::string& args) {
        return CommandOutput("ZAVA_LOG_STDERR=1 " + program + " " + args + " --plugins " + kPlugins +
                             " 2>&1; echo \"status $?\"");
    };
    const std::string demo = run("demo --scene mutual --frames 5 --particles-per-frame 40 --save " + path);
    EXPECT_NE(demo.find("saved " + path), std::string::npos) << demo;
    // The refused references are told, naming the system and its nodes.
    EXPECT_NE(demo.find("The particle system \"B\" cannot reference \"B Near\", \"B Event\""), std::string::npos)
        << demo;
    EXPECT_NE(demo.find("status 0"), std::string::npos) << demo;
    EXPECT_EQ(demo.find("Sanitizer"), std::string::npos) << demo;
    const std::string again = run("run " + path + " --frames 5");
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
    std::filesystem::remove(path);
}
