// The zavahost command line: dispatch through the command table and the
// "classes" command's report of refused modules, the host's own classes filed
// at start-up, and exit codes. (The listing of the test module is checked by
// running the program itself, see tests/plugins/CMakeLists.txt.)
#include "app/HostCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "tests" / "plugins").string();

struct CommandRun {
    int code;
    std::string out, err;
};

CommandRun Zavahost(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = RunHostCommandLine(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(ClassesCommand, ReportsRefusedModulesWithReasonsAndExitsWithOne) {
    CommandRun r = Zavahost({"classes", "--plugins", kPlugins + "/refused"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Refused modules"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ZavaTestBadVersion.so: LibVersion answers 0x23281400"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ZavaTestNoClassDesc.so: not a plug-in module: missing export LibClassDesc"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\nModule "), std::string::npos);  // nothing was loaded
}

// Before any command runs the host's own classes are filed, so the program can
// read scenes and files that name them: controllers, parameter blocks and
// wires, the scene's classes and the particle engine's.
TEST(ClassesCommand, ListsTheHostsOwnClassesAfterTheModules) {
    CommandRun r = Zavahost({"classes", "--plugins", kPlugins});
    EXPECT_EQ(r.code, 0) << r.out;
    std::size_t host = r.out.find("\nHost classes\n");
    ASSERT_NE(host, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("Module ZavaTestClasses.so"), host);
    for (const char* line : {
             "  SuperID 0x00009003  ClassID (0x7A617601,0x00000001)  \"Float Keys\"  FloatKeys\n",
             "  SuperID 0x00009003  ClassID (0x7A617602,0x00000001)  \"Float Wire\"  -\n",
             "  SuperID 0x00000082  ClassID (0x00000082,0x00000002)  \"ParamBlock2\"  -\n",
             "  SuperID 0x00000001  ClassID (0x7A617604,0x00000001)  \"Node\"  Node\n",
             "  SuperID 0x00009008  ClassID (0x7A617604,0x00000002)  \"PRSTransform\"  PRSTransform\n",
             "  SuperID 0x00000010  ClassID (0x74F93E01,0x1EB34200)  \"ParticleSystem\"  ParticleSystem\n",
             "  SuperID 0x00000200  ClassID (0x74F93C00,0x1EB34100)  \"\"  ParticleContainer\n",
         })
        EXPECT_NE(r.out.find(line, host), std::string::npos) << line << r.out;
    // Filing them again (a second command in the same process) adds nothing.
    auto section = [](const std::string& out) {
        std::size_t at = out.find("\nHost classes\n");
        if (at == std::string::npos) return std::string();
        std::string text = out.substr(at, out.find("\n\n", at + 1) - at);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    CommandRun again = Zavahost({"classes"});
    EXPECT_EQ(section(again.out), section(r.out));
}

TEST(HostCommandLine, DispatchesThroughTheTableAndRejectsBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* inOut;
        const char* inErr;
    };
    const Case cases[] = {
        {{}, 2, "", "usage: zavahost"},
        {{"help"}, 0, "classes [--plugins DIR]", ""},
        {{"--version"}, 0, "zavahost", ""},
        {{"frobnicate"}, 2, "", "unknown command \"frobnicate\""},
        {{"classes", "--plugins"}, 2, "", "unexpected argument \"--plugins\""},
        {{"classes", "extra"}, 2, "", "unexpected argument \"extra\""},
    };
    for (const Case& c : cases) {
        CommandRun r = Zavahost(c.args);
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
    ASSERT_NE(FindHostCommand("classes"), nullptr);
    EXPECT_EQ(FindHostCommand("nope"), nullptr);
}

}  // namespace
