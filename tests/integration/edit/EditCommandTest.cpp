// "zavahost edit" as a command: what it refuses (a damaged, truncated or
// missing scene file, an unknown operator, no display, bad arguments) and the
// screenshot, run as a person would run it on an X display (a server of the
// test's own, see XServer.h), and without a display, where it paints headless
// and says so.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/HostCommand.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/XServer.h"


namespace edit_test {

namespace {

struct CommandOutcome {
    int code = 0;
    std::string out, err;
};

CommandOutcome RunEdit(std::vector<std::string> args) {
    args.insert(args.begin(), "edit");
    args.insert(args.end(), {"--plugins", PluginFolder()});
    std::ostringstream out, err;
    CommandOutcome r;
    r.code = RunHostCommandLine(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// DISPLAY removed for the scope, put back after.
class NoDisplay {
public:
    NoDisplay() {
        if (const char* d = std::getenv("DISPLAY")) m_saved = d;
        unsetenv("DISPLAY");
    }
    ~NoDisplay() {
        if (m_saved) setenv("DISPLAY", m_saved->c_str(), 1);
    }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;

private:
    std::optional<std::string> m_saved;
};

// The width and height a PNG file declares (its IHDR chunk), or 0 x 0.
std::pair<int, int> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    auto word = [&](int at) { return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | header[at + 3]; };
    return {word(16), word(20)};
}

// The default size of a Data View frame that was never resized.
constexpr int kDefaultViewWidth = 751, kDefaultViewHeight = 620;

}  // namespace

using Refusals = EditSessionTest;

TEST_F(Refusals, UnreadableScenesAreRefusedWithExitOne) {
    const std::string good = BuildPath("edit-refusal-good.zvs");
    {
        EditSession demo;
        std::string error;
        ASSERT_EQ(demo.Open(DemoOptions(), error), kEditOpened) << error;
        ASSERT_EQ(SaveSceneFile(good), IO_OK);
    }
    const auto size = std::filesystem::file_size(good);
    const std::string truncated = BuildPath("edit-refusal-truncated.zvs"), garbage = BuildPath("edit-refusal-garbage.zvs");
    std::filesystem::copy_file(good, truncated, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(truncated, size / 2);
    std::ofstream(garbage) << "this is not a scene file";

    for (const std::string& file : {truncated, garbage, BuildPath("edit-refusal-missing.zvs")}) {
        SCOPED_TRACE(file);
        CommandOutcome r = RunEdit({file});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("\"" + file + "\" is not a readable scene file"), std::string::npos) << r.err;
    }
}

TEST_F(Refusals, UnknownOperatorListsTheNamesWithExitTwo) {
    CommandOutcome r = RunEdit({"--operator", "Nowhere"});
    EXPECT_EQ(r.code, 2);
    for (const char* name : {"Launch (Data Operator)", "Gravity (Data Operator)", "Below Ground (Data Test)",
                             "Stop (Data Operator)"})
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
}

TEST_F(Refusals, WithoutADisplayItSaysHowToRunItUnlessAScreenshotIsAsked) {
    NoDisplay noDisplay;
    CommandOutcome r = RunEdit({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zavahost edit: no display; run it under an X display, for example with xvfb-run -a\n");

    const std::string png = BuildPath("dataview-edit-headless.png");
    std::filesystem::remove(png);
    r = RunEdit({"--screenshot", png});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
    EXPECT_EQ(PngSize(png), std::make_pair(kDefaultViewWidth, kDefaultViewHeight));
}

TEST_F(Refusals, BadArgumentsShowTheUsageWithExitTwo) {
    std::ostringstream help, none;
    ASSERT_EQ(RunHostCommandLine({"help"}, help, none), 0);
    EXPECT_NE(help.str().find("\n  edit [SCENE.zvs] [--operator NAME]"), std::string::npos) << help.str();

    for (std::vector<std::string> args : {std::vector<std::string>{"--frames", "3"}, {"a.zvs", "b.zvs"}, {"--bogus"}}) {
        CommandOutcome r = RunEdit(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_NE(r.err.find("usage: zavahost edit"), std::string::npos) << r.err;
    }
}

TEST(ScreenshotCommand, WritesTheDataViewOnAnXDisplay) {
    // A server of the test's own: "xvfb-run -a" picks a free display number
    // without a guard, so two copies started at the same moment could take the
    // same number and one fail.
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    const std::string png = BuildPath("dataview-edit.png");
    const std::string log = BuildPath("dataview-edit.log");
    std::filesystem::remove(png);
    // The program talks to the X server through client libraries that SDL
    // loads and unloads; what they keep cannot be attributed by the leak
    // checker (the in-process sessions of these tests are checked, and the
    // SDL session runs in a child for the same reason), so this one run of
    // the program goes without it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ProgramRun::Result run =
        ProgramRun::Run({ZAVA_PROGRAM, "edit", "--plugins", PluginFolder(), "--screenshot", png}, log,
                        {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("as the screen shows it"), std::string::npos) << said;
    EXPECT_EQ(PngSize(png), std::make_pair(kDefaultViewWidth, kDefaultViewHeight)) << said;
}

}  // namespace edit_test
