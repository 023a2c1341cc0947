// "zavahost panel" run as a person runs it: on a scene saved by "zavahost
// demo --save", --node Gravity --png writes the command panel with the
// operator's rollouts and exits 0; an unknown node exits 1 and lists the
// action nodes; a missing scene exits 1; bad arguments exit 2, among them a
// frame beyond 100000 frames from frame 0 (its ticks overflowed: the
// sanitizer build ended on the overflow, another would step for hours).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

// Runs the zavahost program with args, its output captured in files of the process's own folder.
ProgramRun::Result Zavahost(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ZAVA_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProgramRun::Run(argv, TestFolder::InProcess("toolwindows-panel-command"));
}

TEST(PanelCommand, WritesTheRolloutsOfANamedNodeAndRefusesUnknownNodesAndBadArguments) {
    const std::string plugins = std::string(ZAVA_BUILD_DIR) + "/plugins";
    const std::string scene = TestFolder::InProcess("toolwindows-panel-demo.zvs");
    const std::string png = TestFolder::InProcess("toolwindows-panel-command.png");
    std::filesystem::remove(png);
    ProgramRun::Result demo = Zavahost({"demo", "--frames", "2", "--particles-per-frame", "10", "--save", scene});
    ASSERT_TRUE(demo.Exited(0)) << demo.Describe();

    ProgramRun::Result shown = Zavahost({"panel", scene, "--node", "Gravity", "--png", png, "--plugins", plugins});
    EXPECT_TRUE(shown.Exited(0)) << shown.Describe();
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    EXPECT_NE(shown.out.find("editing Gravity"), std::string::npos) << shown.out;

    ProgramRun::Result unknown =
        Zavahost({"panel", scene, "--node", "No Such Node", "--png", png, "--plugins", plugins});
    EXPECT_TRUE(unknown.Exited(1)) << unknown.Describe();
    EXPECT_NE(unknown.err.find("no action node is named \"No Such Node\""), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("\n  Gravity"), std::string::npos) << unknown.err;

    ProgramRun::Result missing = Zavahost({"panel", scene + ".missing", "--png", png, "--plugins", plugins});
    EXPECT_TRUE(missing.Exited(1)) << missing.Describe();
    EXPECT_NE(missing.err.find("is not a readable scene file"), std::string::npos) << missing.err;

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"panel"},
                                                {"panel", scene, "--frame", "ten"},
                                                {"panel", scene, "--colour", "red"},
                                                {"panel", scene, "--node"},
                                                {"panel", scene, "--frame", "2000000000", "--png", png},
                                                {"panel", scene, "--frame", "100001", "--png", png},
                                                {"panel", scene, "--frame", "-100001", "--png", png}}) {
        ProgramRun::Result r = Zavahost(bad);
        EXPECT_TRUE(r.Exited(2)) << bad[bad.size() > 3 ? 3 : bad.size() - 1] << ": " << r.Describe();
        EXPECT_NE(r.err.find("usage: zavahost panel"), std::string::npos) << r.err;
    }

    ProgramRun::Result help = Zavahost({"help"});
    EXPECT_NE(help.out.find("  panel SCENE.zvs"), std::string::npos);
}

}  // namespace
