// Bad input through the zavahost program: small damaged files made here from
// a saved demo scene, each fed to the commands a person would run on it.
//   - a "Repeats" stored far beyond its range is read at the range's end, so
//     "run" ends instead of running the graph 2^31-1 times a step;
//   - a cache frame file naming a class the host lacks is read without a box,
//     and no command aborts on a message box nobody can answer;
//   - a file's reference list naming a parameter-block slot that no entry
//     holds is not taken (no assertion);
//   - a refused scene says why under the refusal; a scene that loads with a
//     part lost says so once per part in every command, and the editor marks
//     the scene changed and tells the person once;
//   - a preset folder whose path is a plain file is named as such.
// Each spawn gets its own configuration folder (XDG_CONFIG_HOME), so the
// person's own presets and settings are never read or written.
//
// ZAVA_BADINPUT_PROGRAM and ZAVA_BADINPUT_PLUGINS run the spawned commands of
// another build (an older program on the same files).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "core/CVNFileTexts.h"
#include "core/CVNFiles.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Assert.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"

namespace {

namespace fs = std::filesystem;
using RADudeda::kCtl_Repeats;

using badinput::kPlugins;
using badinput::kProgram;

class TempDir {
public:
    explicit TempDir(const char* tag)
        : path(fs::temp_directory_path() / (std::string("zava_badinput_") + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path / "config");
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

struct Spawned {
    int status = -1;  // the exit code; 128 + n for signal n
    std::string out, err;
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs "zavahost ARGS --plugins DIR" without a display, its configuration in
// dir/config, stopped after `seconds`.
Spawned Spawn(const TempDir& dir, const std::string& args, int seconds = 120, const std::string& env = "") {
    const fs::path out = dir.path / "stdout.txt", err = dir.path / "stderr.txt";
    const std::string command = "env -u DISPLAY " + env + " XDG_CONFIG_HOME='" + (dir.path / "config").string() +
                                "' timeout " + std::to_string(seconds) + " '" + kProgram + "' " + args +
                                " --plugins '" + kPlugins + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    Spawned run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int CountLinesStartingWith(const std::string& text, const std::string& start) {
    int n = 0;
    for (const std::string& line : Lines(text)) n += line.rfind(start, 0) == 0;
    return n;
}

// The open scene's node named `name`, its "Control" block.
IParamBlock2* ControlOf(const char* name) {
    INode* node = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), name);
    return node && node->GetObjectRef() ? node->GetObjectRef()->GetParamBlock(0) : nullptr;
}

// Builds the launch demo (a few particles, few frames) as the open scene.
void BuildLaunch() {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    ASSERT_NE(BuildDemoScene(4, 5, error), nullptr) << error;
}

std::uint32_t Load32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
void Store32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Where, in a scene stream, a parameter's info chunk (0x0211: short id, int
// type, int count) with this id, type and count is followed by a values
// chunk (0x0212) holding the one int `value`: the offset of the info chunk's
// data, or npos.
std::size_t FindIntParam(const std::vector<std::uint8_t>& b, short id, int value) {
    for (std::size_t at = 0; at + 16 + 10 <= b.size(); ++at) {
        if (b[at] != 0x11 || b[at + 1] != 0x02 || Load32(b, at + 2) != 16) continue;
        const std::size_t data = at + 6;
        if (std::uint16_t(b[data] | b[data + 1] << 8) != std::uint16_t(id) || Load32(b, data + 2) != 1 ||
            Load32(b, data + 6) != 1)
            continue;
        const std::size_t next = at + 16;
        if (b[next] == 0x12 && b[next + 1] == 0x02 && Load32(b, next + 2) == 10 &&
            Load32(b, next + 6) == std::uint32_t(value))
            return data;
    }
    return std::string::npos;
}

// The launch demo saved with "Gravity"'s "Repeats" at `repeats`; its
// decompressed scene stream.
std::vector<std::uint8_t> SavedLaunchStream(const fs::path& file, int repeats) {
    BuildLaunch();
    IParamBlock2* control = ControlOf("Gravity");
    EXPECT_NE(control, nullptr);
    if (!control) return {};
    control->SetValue(kCtl_Repeats, 0, repeats);
    EXPECT_EQ(SaveSceneFile(file.string()), IO_OK);
    return ReadSceneStream(file);
}

}  // namespace

// A stored count the step loops over is held in its range when loaded and
// when set; "run" on the damaged scene ends like the intact one.
TEST(StoredCounts, RepeatsBeyondItsRangeAreReadAtTheRangesEnd) {
    TempDir dir("repeats");
    const fs::path scene = dir.path / "repeats.zvs";
    std::vector<std::uint8_t> stream = SavedLaunchStream(scene, 7);
    const std::size_t info = FindIntParam(stream, kCtl_Repeats, 7);
    ASSERT_NE(info, std::string::npos);
    struct Case {
        std::int32_t stored;
        int read;
    };
    for (const Case c : {Case{INT_MAX, RADudeda::kRepeatsMax}, Case{INT_MIN, 0}, Case{-5, 0}, Case{1001, 1000},
                         Case{1000, 1000}, Case{3, 3}}) {
        Store32(stream, info + 10 + 6, std::uint32_t(c.stored));
        ASSERT_TRUE(WriteRawSceneFile(scene, stream));
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(LoadSceneFile(scene.string()), IO_OK);
        IParamBlock2* control = ControlOf("Gravity");
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetInt(kCtl_Repeats), c.read) << "stored " << c.stored;
        // A value set by a script or code is held the same way.
        control->SetValue(kCtl_Repeats, 0, c.stored);
        EXPECT_EQ(control->GetInt(kCtl_Repeats), c.read) << "set " << c.stored;
    }
    // The program on the file holding 2^31-1 ends (the range's 1000 a step)
    // and prints every frame.
    Store32(stream, info + 10 + 6, std::uint32_t(INT_MAX));
    ASSERT_TRUE(WriteRawSceneFile(scene, stream));
    const Spawned run = Spawn(dir, "run '" + scene.string() + "' --frames 3", 60);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DemoRunFixtures::CountRows(run.out).size(), 4u) << run.out;
}

// A cache frame file whose class directory names a class the host does not
// have: the reader shows no box and logs no dialog entry; "run" plays the
// scene instead of aborting on "File has missing DLLs.".
TEST(MessageBoxes, ACacheFrameNamingAMissingClassNeitherAbortsNorAsks) {
    TempDir dir("cache");
    const fs::path scene = dir.path / "d.zvs";
    Spawned made =
        Spawn(dir, "demo --scene cache-disk --frames 6 --particles-per-frame 5 --save '" + scene.string() + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    Spawned updated = Spawn(dir, "update-caches '" + scene.string() + "'");
    ASSERT_EQ(updated.status, 0) << updated.err;
    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(dir.path))
        if (entry.path().extension() == ".pfc") frames.push_back(entry.path());
    ASSERT_FALSE(frames.empty());
    std::sort(frames.begin(), frames.end());

    // The cache-file class's id in the frame's class directory becomes one
    // no module has; the streams are written back as they read.
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    using namespace Corvane::FileTexts;
    const std::vector<std::wstring> names = {kScriptedDefsStreamName, kDllDirectoryStreamName,
                                             kClassDirectoryStreamName, CacheStreamName()};
    std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
    bool patched = false;
    for (const std::wstring& name : names) {
        std::vector<std::uint8_t> bytes = ReadSceneStream(frames[1], name.c_str());
        if (name == kClassDirectoryStreamName)
            for (std::size_t at = 0; at + 8 <= bytes.size(); ++at)
                if (Load32(bytes, at) == Corvane::kCVNCacheFileClassID.PartA() &&
                    Load32(bytes, at + 4) == Corvane::kCVNCacheFileClassID.PartB()) {
                    Store32(bytes, at, 0x0BADC1A5);
                    patched = true;
                }
        if (!bytes.empty()) streams.emplace_back(name, bytes);
    }
    ASSERT_TRUE(patched);
    ASSERT_TRUE(WriteRawStreams(frames[1], streams));

    // In the process: no box, and the log has no entry asking for a dialog.
    {
        std::vector<std::string> boxes;
        GetCOREInterface()->GetMAXHWnd();
        ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
            boxes.push_back(r.caption + ": " + r.text);
            return IDOK;
        });
        const std::size_t before = GetHostLog().Entries().size();
        ReferenceTarget* read = nullptr;
        EXPECT_EQ(Corvane::LoadCVNCacheFromFile(read, frames[1].string().c_str()), IO_ERROR);
        ui::SetMessageBoxResponder(nullptr);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        const auto& entries = GetHostLog().Entries();
        bool logged = false;
        for (std::size_t i = before; i < entries.size(); ++i) {
            EXPECT_FALSE(entries[i].dialogFlag) << entries[i].title << ": " << entries[i].text;
            logged = logged || entries[i].text.find(frames[1].string()) != std::string::npos;
        }
        EXPECT_TRUE(logged) << "the unreadable frame file is named in the log";
    }

    // The program plays the scene; the damaged frame is computed instead.
    const Spawned run = Spawn(dir, "run '" + scene.string() + "' --frames 6");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DemoRunFixtures::CountRows(run.out).size(), 7u) << run.out << run.err;
}

// Without a screen every command answers a message box with its default
// button and prints it on standard error (the editor's screenshot mode did
// already): a Cache Disk whose file name is empty in the file warns with a
// box when "update-caches" runs its Update.
TEST(MessageBoxes, ACommandWithoutAScreenAnswersABoxAndPrintsIt) {
    TempDir dir("boxes");
    const fs::path scene = dir.path / "noname.zvs";
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene("cache-disk");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;
    INode* cache = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Cache Disk");
    ASSERT_NE(cache, nullptr);
    GetCOREInterface()->SetQuietMode(TRUE);                       // the box this edit opens here is not the test's
    cache->GetObjectRef()->GetParamBlock(0)->SetValue(7, 0, "");  // the file to write
    GetCOREInterface()->SetQuietMode(FALSE);
    ASSERT_EQ(SaveSceneFile(scene.string()), IO_OK);

    const Spawned run = Spawn(dir, "update-caches '" + scene.string() + "'");
    EXPECT_LT(run.status, 128) << "ended by a signal\n" << run.err;
    EXPECT_NE(run.err.find("Corvane: Invalid cache filename"), std::string::npos) << run.err;
}

// A reference list naming a block slot that no entry of the block holds: the
// slot is checked as the file is read, and no assertion is reached.
TEST(ReferenceSlots, AFileNamingASlotNoEntryHoldsReachesNoAssertion) {
    TempDir dir("slots");
    const fs::path scene = dir.path / "slots.zvs";
    std::vector<std::uint8_t> stream = SavedLaunchStream(scene, 1);
    // Each parameter's slot list (0x0214) holds one int per entry; the first
    // that names slot 0 is moved to slot 64, so the block's own data leaves
    // slot 0 free while the object stream's reference list still names it.
    bool moved = false;
    for (std::size_t at = 0; at + 10 <= stream.size() && !moved; ++at)
        if (stream[at] == 0x14 && stream[at + 1] == 0x02 && Load32(stream, at + 2) == 10 &&
            Load32(stream, at + 6) == 0) {
            Store32(stream, at + 6, 64);
            moved = true;
        }
    ASSERT_TRUE(moved);
    ASSERT_TRUE(WriteRawSceneFile(scene, stream));
    GetCOREInterface()->ResetScene();
    const int assertionsBefore = AssertionCount();
    SceneLoadReport report;
    LoadSceneFile(scene.string(), &report);
    EXPECT_EQ(AssertionCount(), assertionsBefore)
        << (AssertionReports().empty() ? std::string() : AssertionReports().back().expression);
    GetCOREInterface()->ResetScene();
    // The program, its log on standard error: no assertion either.
    const Spawned run = Spawn(dir, "run '" + scene.string() + "' --frames 1", 120, "ZAVA_LOG_STDERR=1");
    EXPECT_LT(run.status, 128) << run.err;
    EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;
}

// A refused scene: the first reason under the refusal, in every command that
// loads one.
TEST(LoadReports, ARefusedSceneSaysWhyUnderTheRefusal) {
    TempDir dir("refused");
    const fs::path scene = dir.path / "cut.zvs";
    std::vector<std::uint8_t> stream = SavedLaunchStream(scene, 1);
    stream.resize(stream.size() / 2);
    ASSERT_TRUE(WriteRawSceneFile(scene, stream));
    const std::string s = "'" + scene.string() + "'";
    for (const std::string& command :
         {"run " + s, "render " + s + " --frame 1 --out '" + (dir.path / "p.png").string() + "'",
          "panel " + s + " --png '" + (dir.path / "q.png").string() + "'", "update-caches " + s,
          "edit " + s + " --screenshot '" + (dir.path / "e.png").string() + "'"}) {
        const Spawned run = Spawn(dir, command);
        EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_GE(lines.size(), 2u) << command << "\n" << run.err;
        EXPECT_NE(lines[0].find("is not a readable scene file"), std::string::npos) << command << "\n" << run.err;
        // The reason: indented, and not the refusal said again.
        EXPECT_EQ(lines[1].rfind("  ", 0), 0u) << command << "\n" << run.err;
        EXPECT_GT(lines[1].find_first_not_of(' '), 0u);
        EXPECT_EQ(lines[1].find("is not a readable scene file"), std::string::npos) << run.err;
    }
}

// A scene that loads with a part lost ("Repeats" of "Gravity" stored as
// another type: the block keeps its default there): one warning per lost
// part in run, render, panel and update-caches; the editor tells once in a
// message and shows the scene as changed.
TEST(LoadReports, ASceneLoadedWithAPartLostSaysSoInEveryCommand) {
    TempDir dir("lost");
    const fs::path scene = dir.path / "lost.zvs";
    std::vector<std::uint8_t> stream = SavedLaunchStream(scene, 7);
    const std::size_t info = FindIntParam(stream, kCtl_Repeats, 7);
    ASSERT_NE(info, std::string::npos);
    Store32(stream, info + 2, 0);  // TYPE_FLOAT where the block declares an int
    ASSERT_TRUE(WriteRawSceneFile(scene, stream));

    // In the process: loaded, Repeats at its default, the loss in the report.
    GetCOREInterface()->ResetScene();
    SceneLoadReport report;
    ASSERT_EQ(LoadSceneFile(scene.string(), &report), IO_OK);
    ASSERT_NE(ControlOf("Gravity"), nullptr);
    EXPECT_EQ(ControlOf("Gravity")->GetInt(kCtl_Repeats), 1);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("ParamBlock2"), std::string::npos) << report.problems[0];

    const std::string s = "'" + scene.string() + "'";
    struct Case {
        std::string args;
        const char* prefix;
    };
    for (const Case& c :
         {Case{"run " + s + " --frames 1", "zavahost run: warning: "},
          Case{"render " + s + " --frame 1 --out '" + (dir.path / "p.png").string() + "'",
               "zavahost render: warning: "},
          Case{"panel " + s + " --png '" + (dir.path / "q.png").string() + "'", "zavahost panel: warning: "},
          Case{"update-caches " + s, "zavahost update-caches: warning: "}}) {
        const Spawned run = Spawn(dir, c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        EXPECT_EQ(CountLinesStartingWith(run.err, c.prefix), 1) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("ParamBlock2"), std::string::npos) << c.args << "\n" << run.err;
    }

    // The editor: one message after opening, and the title shows a change.
    std::vector<std::string> boxes;
    GetCOREInterface()->GetMAXHWnd();
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    {
        EditSession session;
        EditOptions options;
        options.scene = scene.string();
        options.plugins = kPlugins;
        options.backend = EditOptions::Backend::Headless;
        std::string error;
        ASSERT_EQ(session.Open(options, error), kEditOpened) << error;
        session.Step();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("ParamBlock2"), std::string::npos) << boxes[0];
        ASSERT_NE(session.MainWindow(), nullptr);
        const std::string title = session.MainWindow()->Title();
        EXPECT_EQ(title.back(), '*') << title;
        EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
        session.Close();
    }
    ui::SetMessageBoxResponder(nullptr);
    // Through the program: the message on standard error, once.
    const Spawned edit = Spawn(dir, "edit " + s + " --screenshot '" + (dir.path / "e.png").string() + "'");
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_NE(edit.err.find("parts lost"), std::string::npos) << edit.err;
}

// The preset folder's path taken by a plain file: "presets" says so.
TEST(LoadReports, APresetFolderThatIsAPlainFileIsNamedAsSuch) {
    TempDir dir("presets");
    const fs::path plugcfg = dir.path / "config" / "zavahost" / "plugcfg";
    fs::create_directories(plugcfg);
    const fs::path folder = plugcfg / "Riredove Zava Data Presets";
    std::ofstream(folder) << "not a folder\n";
    const Spawned run = Spawn(dir, "presets");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("is a file, not a folder"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(folder)) << "the file is left as it was";
}

// A scene naming a preset class whose preset file cannot be read: what the
// program prints names the preset file. The scene is the launch demo with
// its Data Operators' class id turned into an example preset's class, in a
// configuration folder whose default preset folder holds that preset with
// its operator cut short, or its header too: then the preset is skipped
// when the presets are scanned, the scene's class is missing, and the
// warning that keeps its objects as placeholders names the preset file and
// why it was skipped (it named only a missing class).
TEST(LoadReports, AnUnreadablePresetFileOfASceneIsNamed) {
    for (const bool headerToo : {false, true}) {
        SCOPED_TRACE(headerToo ? "header cut short: skipped" : "operator cut short");
        TempDir dir(headerToo ? "presetskipped" : "presetclass");
        const Spawned seeded = Spawn(dir, "presets");  // seeds the default folder with the examples
        ASSERT_EQ(seeded.status, 0) << seeded.err;
        fs::path preset;
        Corvane::CVNPresetDesc header;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path / "config")) {
            if (entry.path().extension() != ".pfp") continue;
            Corvane::CVNPresetDesc read;
            if (Corvane::LoadCVNPresetDescFromFile(&read, entry.path().string().c_str()) == IO_OK &&
                read.m_showInDepot) {
                preset = entry.path();
                header = read;
                break;
            }
        }
        ASSERT_FALSE(preset.empty()) << seeded.out;

        const fs::path scene = dir.path / "preset.zvs";
        std::vector<std::uint8_t> stream = SavedLaunchStream(scene, 1);
        int replaced = 0;
        for (std::size_t at = 0; at + 8 <= stream.size(); ++at)
            if (Load32(stream, at) == demo::kDataOperatorID.PartA() &&
                Load32(stream, at + 4) == demo::kDataOperatorID.PartB()) {
                Store32(stream, at, header.m_presetClassID.PartA());
                Store32(stream, at + 4, header.m_presetClassID.PartB());
                ++replaced;
            }
        ASSERT_GT(replaced, 0);
        // The class directory names the class as a scene that holds the
        // preset does: by the preset's name.
        {
            saved_stream::Stream indexed;
            indexed.bytes = stream;
            saved_stream::Index(indexed);
            const saved_stream::Chunk* section = saved_stream::Child(indexed.tree, kObjectSectionChunk);
            const saved_stream::Chunk* directory =
                section ? saved_stream::Child(section->children, kClassDirectoryChunk) : nullptr;
            ASSERT_NE(directory, nullptr);
            const saved_stream::Chunk* name = nullptr;
            for (const saved_stream::Chunk& entry : directory->children) {
                const saved_stream::Chunk* id = saved_stream::Child(entry.children, kClassIdChunk);
                if (id && id->end - id->data >= 12 && Load32(stream, id->data + 4) == header.m_presetClassID.PartA() &&
                    Load32(stream, id->data + 8) == header.m_presetClassID.PartB())
                    name = saved_stream::Child(entry.children, kClassNameChunk);
            }
            ASSERT_NE(name, nullptr);
            std::vector<std::uint8_t> text;
            for (char ch : preset.stem().string()) text.insert(text.end(), {std::uint8_t(ch), 0});
            stream = saved_stream::WithContents(indexed, *name, text);
        }
        ASSERT_TRUE(WriteRawSceneFile(scene, stream));
        // The object stream cut short; the header still reads (the preset is
        // offered as a class), or is cut short too.
        using namespace Corvane::FileTexts;
        std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
        for (const std::wstring& name :
             {std::wstring(kPresetDescStreamName), PresetStreamName(), std::wstring(kScriptedDefsStreamName),
              std::wstring(kDllDirectoryStreamName), std::wstring(kClassDirectoryStreamName)}) {
            std::vector<std::uint8_t> bytes = ReadSceneStream(preset, name.c_str());
            if (name == PresetStreamName() || (headerToo && name == kPresetDescStreamName))
                bytes.resize(bytes.size() / 2);
            if (!bytes.empty()) streams.emplace_back(name, bytes);
        }
        ASSERT_TRUE(WriteRawStreams(preset, streams));

        const Spawned run = Spawn(dir, "run '" + scene.string() + "' --frames 1");
        EXPECT_LT(run.status, 128) << run.err;
        EXPECT_NE(run.err.find(preset.string()), std::string::npos) << run.err;
        if (headerToo) {
            // The missing class's warning says which file and why.
            bool named = false;
            for (const std::string& line : Lines(run.err))
                named = named ||
                        (line.find("Missing class") != std::string::npos &&
                         line.find("Its preset file \"" + preset.string() + "\" was skipped: ") != std::string::npos);
            EXPECT_TRUE(named) << run.err;
        }
    }
}
