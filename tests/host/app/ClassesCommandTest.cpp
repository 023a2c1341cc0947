// The zavahost command line: dispatch through the command table and the
// "classes" command's report of refused modules and exit codes. (The listing
// of the test module is checked by running the program itself, see
// tests/plugins/CMakeLists.txt.)
#include "host/app/HostCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {

// Runs the host's command line inside the test process: each test passes an argument list to
// Zavahost, which hands back the exit code with the collected output and error text. The tests
// expect 0 for help and version, 1 when modules were refused and 2 for arguments that cannot be
// used. The modules are looked up below ZAVA_BUILD_DIR, so they must be built before the tests
// run.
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
    // The leading newline ties the match to the start of a line, so the word inside a refusal
    // reason does not count.
    EXPECT_EQ(r.out.find("\nModule "), std::string::npos);  // nothing was loaded
}

TEST(HostCommandLine, DispatchesThroughTheTableAndRejectsBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* inOut;
        const char* inErr;
    };
    // An option without its value is reported as an unexpected argument itself, like a surplus
    // word.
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
        // Searching for an empty string succeeds at position 0, so an empty inOut or inErr leaves
        // that stream unchecked.
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
    ASSERT_NE(FindHostCommand("classes"), nullptr);
    EXPECT_EQ(FindHostCommand("nope"), nullptr);
}

}  // namespace
