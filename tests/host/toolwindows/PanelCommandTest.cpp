// "zavahost panel" run as a person runs it: on a scene saved by "zavahost
// demo --save", --node Gravity --png writes the command panel with the
// operator's rollouts and exits 0; an unknown node exits 1 and lists the
// action nodes; a missing scene exits 1; bad arguments exit 2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the zavahost program with args, its output captured in files of the build folder.
ProgramRun Zavahost(const std::vector<std::string>& args) {
    const std::string base = std::string(ZAVA_BUILD_DIR) + "/toolwindows-panel-command";
    const std::string outPath = base + ".out", errPath = base + ".err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{ZAVA_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, ZAVA_PROGRAM, &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

TEST(PanelCommand, WritesTheRolloutsOfANamedNodeAndRefusesUnknownNodesAndBadArguments) {
    const std::string plugins = std::string(ZAVA_BUILD_DIR) + "/plugins";
    const std::string scene = std::string(ZAVA_BUILD_DIR) + "/toolwindows-panel-demo.zvs";
    const std::string png = std::string(ZAVA_BUILD_DIR) + "/toolwindows-panel-command.png";
    std::filesystem::remove(png);
    ProgramRun demo = Zavahost({"demo", "--frames", "2", "--particles-per-frame", "10", "--save", scene});
    ASSERT_EQ(demo.code, 0) << demo.err;

    ProgramRun shown = Zavahost({"panel", scene, "--node", "Gravity", "--png", png, "--plugins", plugins});
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    EXPECT_NE(shown.out.find("editing Gravity"), std::string::npos) << shown.out;

    ProgramRun unknown = Zavahost({"panel", scene, "--node", "No Such Node", "--png", png, "--plugins", plugins});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("no action node is named \"No Such Node\""), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("\n  Gravity"), std::string::npos) << unknown.err;

    ProgramRun missing = Zavahost({"panel", scene + ".missing", "--png", png, "--plugins", plugins});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("is not a readable scene file"), std::string::npos) << missing.err;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"panel"}, {"panel", scene, "--frame", "ten"}, {"panel", scene, "--colour", "red"},
          {"panel", scene, "--node"}}) {
        ProgramRun r = Zavahost(bad);
        EXPECT_EQ(r.code, 2) << bad.back();
        EXPECT_NE(r.err.find("usage: zavahost panel"), std::string::npos) << r.err;
    }

    ProgramRun help = Zavahost({"help"});
    EXPECT_NE(help.out.find("  panel SCENE.zvs"), std::string::npos);
}

}  // namespace
