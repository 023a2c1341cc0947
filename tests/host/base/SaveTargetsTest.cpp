// What a save may replace. Every file the program writes (a scene saved by
// "run --save" or "update-caches --save", a picture by "render --out",
// "edit --screenshot" or "panel --png", the profile, a preset file, a cache
// frame file) replaces only a regular file or makes a new one: a named pipe, a
// character device, a socket or a folder at the target, or a symbolic link
// to one, is refused before anything is written, with words naming what it
// is, and stays as it was (its kind and its bytes); no scratch file is left
// beside it. A read-only file is refused too; a link to a regular file is
// saved through (the file it points to is replaced, the link stays a link).
//
// Two rows stop a write part way: under a file-size limit ("ulimit -f") a
// save is refused with the system's words ("File too large") and an exit
// code below 128, the old file kept; and a scene whose stream the temporary
// folder cannot hold (the same limit stops the loader's scratch file part
// way, as a full temporary folder does) still loads.
#include "core/CVNFiles.h"
#include "core/CVNPresetDesc.h"
#include "host/base/FileSystem.h"
#include "host/base/Profile.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ReferenceTarget.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();

// ---- the targets ----

enum class Kind { New, Regular, ReadOnly, Pipe, CharDevice, Socket, Folder };

struct Target {
    const char* name;
    Kind kind;
    bool viaLink;  // the save is given a symbolic link to the target
};

const Target kTargets[] = {
    {"new file", Kind::New, false},
    {"regular file", Kind::Regular, false},
    {"read-only file", Kind::ReadOnly, false},
    {"named pipe", Kind::Pipe, false},
    {"character device", Kind::CharDevice, false},
    {"socket", Kind::Socket, false},
    {"folder", Kind::Folder, false},
    {"link to nothing", Kind::New, true},
    {"link to a regular file", Kind::Regular, true},
    {"link to a read-only file", Kind::ReadOnly, true},
    {"link to a named pipe", Kind::Pipe, true},
    {"link to a character device", Kind::CharDevice, true},
    {"link to a socket", Kind::Socket, true},
    {"link to a folder", Kind::Folder, true},
};

// The words a refusal must hold ("" for a target that is written).
std::string RefusalWords(const Target& target) {
    switch (target.kind) {
        case Kind::New:
        case Kind::Regular:
            return "";
        case Kind::ReadOnly:
            return "read-only";
        case Kind::Pipe:
            return target.viaLink ? "symbolic link to a named pipe" : "named pipe";
        case Kind::CharDevice:
            return target.viaLink ? "symbolic link to a character device" : "character device";
        case Kind::Socket:
            return target.viaLink ? "symbolic link to a socket" : "socket";
        case Kind::Folder:
            return target.viaLink ? "symbolic link to a folder" : "folder";
    }
    return "";
}

const std::string kOldBytes = "the old content, kept after a refused save\n";

// Makes the target in `folder` under `name`; answers the path a save is
// given, or "" with the reason in `skip` when this system cannot make it.
std::string MakeTarget(const fs::path& folder, const std::string& name, const Target& target, std::string& skip) {
    const fs::path real = folder / (target.viaLink ? name + ".real" : name);
    switch (target.kind) {
        case Kind::New:
            break;
        case Kind::Regular:
        case Kind::ReadOnly:
            std::ofstream(real, std::ios::binary) << kOldBytes;
            if (target.kind == Kind::ReadOnly) ::chmod(real.c_str(), 0444);
            break;
        case Kind::Pipe:
            if (::mkfifo(real.c_str(), 0644) != 0) skip = std::string("mkfifo: ") + std::strerror(errno);
            break;
        case Kind::CharDevice:
            // A copy of the null device; making one needs the right to make devices (root).
            if (::mknod(real.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                skip = std::string("this process may not make a device (mknod: ") + std::strerror(errno) + ")";
            break;
        case Kind::Socket: {
            // Bound by a name relative to its folder: a socket's path is short.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string leaf = real.filename().string();
            std::strncpy(address.sun_path, leaf.c_str(), sizeof address.sun_path - 1);
            const fs::path was = fs::current_path();
            fs::current_path(folder);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                skip = std::string("socket: ") + std::strerror(errno);
            fs::current_path(was);
            if (fd >= 0) ::close(fd);
            break;
        }
        case Kind::Folder:
            fs::create_directory(real);
            std::ofstream(real / "inside.txt") << "kept";
            break;
    }
    if (!skip.empty()) return "";
    if (target.viaLink) fs::create_symlink(real.filename(), folder / name);
    return (folder / name).string();
}

// What a refused save must leave as it was: the kind of the entry and of
// what it leads to, the mode, and the bytes (a file's content, a folder's
// names).
std::string Snapshot(const std::string& path) {
    std::ostringstream text;
    struct stat entry {
    }, end{};
    if (::lstat(path.c_str(), &entry) != 0) return "nothing";
    text << std::oct << entry.st_mode << " ";
    if (::stat(path.c_str(), &end) != 0) return text.str() + "dangling";
    text << end.st_mode << " " << std::hex << end.st_rdev << " ";
    if (S_ISREG(end.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        text << in.rdbuf();
    } else if (S_ISDIR(end.st_mode)) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.insert(e.path().filename().string());
        for (const std::string& n : names) text << n << "/";
    }
    return text.str();
}

// Scratch files a save leaves beside its target: hidden ".<name>.tmp" files.
std::vector<std::string> ScratchFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 1 && n[0] == '.' && n.find(".tmp") != std::string::npos) found.push_back(n);
    }
    return found;
}

// The regular file a save at `path` wrote (through a link, the file it
// points to); its first bytes.
std::string WrittenHead(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// ---- the writers ----

// An object a preset or cache file can hold (the core's writer saves any
// reference target whose class the class directory knows).
constexpr Class_ID kLeafClassID(0x5A7E7A12, 0x0D15C0DE);
class Leaf : public ReferenceTarget {
public:
    Class_ID ClassID() override { return kLeafClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "SaveTargetLeaf"; }
};
class LeafDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new Leaf); }
    const TCHAR* ClassName() override { return "SaveTargetLeaf"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kLeafClassID; }
    const TCHAR* Category() override { return ""; }
};
void RegisterLeaf() {
    static LeafDesc desc;
    static const bool done = (GetClassDirectory().AddClass(&desc, -1, true), true);
    (void)done;
}

// A compound file starts with these bytes.
const std::string kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const std::string kPngSignature("\x89PNG", 4);
// What a profile holding one entry begins with.
const std::string kProfileStart("[Data View]");

// One way the program writes a file: answers whether it wrote, with the
// words it refused with in `said`.
struct Writer {
    const char* name;
    const char* extension;
    std::function<bool(const std::string& path, const fs::path& folder, std::string& said)> write;
    const std::string* signature;  // how the written file begins
    // Whether a refusal comes with words: the profile answers as its
    // system call does, FALSE without a text.
    bool saysWhy = true;
    // Whether the written file keeps what the file it replaced held (the
    // profile keeps every other line), the signature then found anywhere.
    bool keepsOldContent = false;
};

class SaveTargets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sceneFolder_ = new TestFolder::Folder("savetargets-scene");
        scene_ = (sceneFolder_->path / "launch.zvs").string();
        const ProgramRun::Result made =
            ProgramRun::Run({ZAVA_PROGRAM, "demo", "--frames", "2", "--save", scene_, "--plugins", kPlugins},
                            (sceneFolder_->path / "demo").string());
        ASSERT_TRUE(made.Exited(0)) << made.Describe();
    }
    static void TearDownTestSuite() {
        delete sceneFolder_;
        sceneFolder_ = nullptr;
    }

    static std::vector<Writer> Writers() {
        auto program = [](std::vector<std::string> argv, const fs::path& folder, std::string& said) {
            // Bounded: a writer that opens a named pipe waits for a reader
            // for ever, which the row then tells as a failure (exit 124).
            argv.insert(argv.begin(), {"timeout", "-k", "10", "300"});
            // Without a display: "edit --screenshot" then captures the
            // painted surface, as on a machine with no screen.
            const ProgramRun::Result run = ProgramRun::Run(argv, (folder / "program").string(), {"DISPLAY"});
            said = run.err;
            EXPECT_TRUE(run.started && run.signal == 0 && (run.exitCode == 0 || run.exitCode == 1)) << run.Describe();
            return run.Exited(0);
        };
        return {
            {"scene save", ".zvs",
             [program](const std::string& path, const fs::path& folder, std::string& said) {
                 return program({ZAVA_PROGRAM, "run", scene_, "--frames", "1", "--save", path, "--plugins", kPlugins},
                                folder, said);
             },
             &kCompoundSignature},
            {"render", ".png",
             [program](const std::string& path, const fs::path& folder, std::string& said) {
                 return program({ZAVA_PROGRAM, "render", scene_, "--frame", "1", "--out", path, "--size", "64x48",
                                 "--plugins", kPlugins},
                                folder, said);
             },
             &kPngSignature},
            {"screenshot", ".png",
             [program](const std::string& path, const fs::path& folder, std::string& said) {
                 return program({ZAVA_PROGRAM, "edit", scene_, "--screenshot", path, "--plugins", kPlugins}, folder,
                                said);
             },
             &kPngSignature},
            {"command panel picture", ".png",
             [program](const std::string& path, const fs::path& folder, std::string& said) {
                 return program({ZAVA_PROGRAM, "panel", scene_, "--png", path, "--plugins", kPlugins}, folder, said);
             },
             &kPngSignature},
            {"updated caches' scene", ".zvs",
             [program](const std::string& path, const fs::path& folder, std::string& said) {
                 return program({ZAVA_PROGRAM, "update-caches", scene_, "--save", path, "--plugins", kPlugins}, folder,
                                said);
             },
             &kCompoundSignature},
            {"profile", ".ini",
             [](const std::string& path, const fs::path&, std::string&) {
                 return WritePrivateProfileString("Data View", "Kept", "1", path.c_str()) != FALSE;
             },
             &kProfileStart, false, true},
            {"preset file", ".pfp",
             [](const std::string& path, const fs::path&, std::string& said) {
                 RegisterLeaf();
                 auto* leaf = new Leaf;
                 Corvane::CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
                 const bool ok = Corvane::SaveCVNPresetToFile(&header, leaf, path.c_str(), &said) == IO_OK;
                 leaf->DeleteThis();
                 return ok;
             },
             &kCompoundSignature},
            {"cache frame file", ".pfc",
             [](const std::string& path, const fs::path&, std::string& said) {
                 RegisterLeaf();
                 auto* leaf = new Leaf;
                 const bool ok = Corvane::SaveCVNCacheToFile(leaf, path.c_str(), false,
                                                             Corvane::CacheFileForm::StoreOnly, &said) == IO_OK;
                 leaf->DeleteThis();
                 return ok;
             },
             &kCompoundSignature},
        };
    }

    static TestFolder::Folder* sceneFolder_;
    static std::string scene_;
};

TestFolder::Folder* SaveTargets::sceneFolder_ = nullptr;
std::string SaveTargets::scene_;

// Every target under every writer: written or refused, with words, the
// target as it was, no scratch file left.
TEST_F(SaveTargets, EachWriterReplacesOnlyARegularFile) {
    const bool root = ::geteuid() == 0;
    std::vector<std::string> skipped;
    for (const Writer& writer : Writers()) {
        for (const Target& target : kTargets) {
            SCOPED_TRACE(std::string(writer.name) + " over a " + target.name);
            TestFolder::Folder folder("row");
            std::string skip;
            const std::string path = MakeTarget(folder.path, std::string("target") + writer.extension, target, skip);
            if (!skip.empty()) {
                skipped.push_back(std::string(target.name) + ": " + skip);
                continue;
            }
            const std::string before = Snapshot(path);
            std::string said;
            const bool wrote = writer.write(path, folder.path, said);
            std::string words = RefusalWords(target);
            // Root may write a file whose mode has write bits; one without
            // any is read-only for root too, which is what the row makes.
            (void)root;
            if (words.empty()) {
                EXPECT_TRUE(wrote) << said;
                // Through a link the file it points to is written; the link stays.
                struct stat entry {};
                ASSERT_EQ(::lstat(path.c_str(), &entry), 0);
                EXPECT_EQ(S_ISLNK(entry.st_mode), target.viaLink);
                const std::string written = target.viaLink ? path + ".real" : path;
                struct stat end {};
                ASSERT_EQ(::lstat(written.c_str(), &end), 0);
                EXPECT_TRUE(S_ISREG(end.st_mode));
                if (writer.keepsOldContent) {
                    EXPECT_NE(ProgramRun::ReadWhole(written).find(*writer.signature), std::string::npos);
                } else {
                    EXPECT_EQ(WrittenHead(written, writer.signature->size()), *writer.signature);
                }
            } else {
                EXPECT_FALSE(wrote);
                if (writer.saysWhy) {
                    EXPECT_NE(said.find(words), std::string::npos) << "said: " << said;
                }
                EXPECT_EQ(Snapshot(path), before);
            }
            EXPECT_EQ(ScratchFilesIn(folder.path), std::vector<std::string>());
        }
    }
    for (const std::string& row : skipped) std::cout << "[ skipped row ] " << row << "\n";
}

// Runs the program under a file-size limit of `kilobytes` (the shell's
// "ulimit -f", inherited by the program it starts).
ProgramRun::Result RunLimited(int kilobytes, std::vector<std::string> argv, const std::string& capture) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "ulimit -f " + std::to_string(kilobytes) + " && exec \"$@\"",
                                      "limited"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return ProgramRun::Run(shell, capture, {"DISPLAY"});
}

// A save that the file-size limit stops part way is refused with the
// system's words and an exit code below 128; the old file stays, and no
// scratch file is left beside it.
TEST_F(SaveTargets, FileSizeLimitRefusesTheSave) {
    TestFolder::Folder folder("limit");
    const std::string saved = (folder.path / "kept.zvs").string();
    const std::string picture = (folder.path / "kept.png").string();
    const std::string screenshot = (folder.path / "screen.png").string();
    const std::string panel = (folder.path / "panel.png").string();
    for (const std::string& kept : {saved, picture, screenshot, panel})
        std::ofstream(kept, std::ios::binary) << kOldBytes;
    struct Row {
        const char* what;
        std::vector<std::string> argv;
        std::string target;
    };
    const Row rows[] = {
        {"scene save", {ZAVA_PROGRAM, "run", scene_, "--frames", "1", "--save", saved, "--plugins", kPlugins}, saved},
        {"render",
         {ZAVA_PROGRAM, "render", scene_, "--frame", "1", "--out", picture, "--size", "400x300", "--plugins", kPlugins},
         picture},
        {"screenshot", {ZAVA_PROGRAM, "edit", scene_, "--screenshot", screenshot, "--plugins", kPlugins}, screenshot},
        {"command panel picture", {ZAVA_PROGRAM, "panel", scene_, "--png", panel, "--plugins", kPlugins}, panel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // 8 KB: less than either file, more than the old bytes.
        const ProgramRun::Result run = RunLimited(8, row.argv, (folder.path / "limited").string());
        EXPECT_TRUE(run.started && run.signal == 0) << run.Describe();
        EXPECT_TRUE(run.exitCode > 0 && run.exitCode < 128) << run.Describe();
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.Describe();
        EXPECT_EQ(ProgramRun::ReadWhole(row.target), kOldBytes);
        EXPECT_EQ(ScratchFilesIn(folder.path), std::vector<std::string>());
    }
}

// A scene whose stream the temporary folder cannot hold still loads: the
// loader's scratch file is stopped part way (here by the file-size limit,
// which the scratch file meets as a full temporary folder would), and the
// stream is read into memory instead of the scene being called damaged.
TEST_F(SaveTargets, ScratchFileStoppedPartWayStillLoads) {
    TestFolder::Folder folder("tmpfull");
    ASSERT_GT(fs::file_size(scene_), 16u * 1024u) << "the scene must be larger than the limit";
    const ProgramRun::Result run = RunLimited(16, {ZAVA_PROGRAM, "run", scene_, "--frames", "1", "--plugins", kPlugins},
                                              (folder.path / "limited").string());
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
}

}  // namespace

// The temporary folder as a person may have it: missing, a file, under a
// file (which no one may write into, root included), or too small for the
// scene's stream (a tiny file system mounted there, where this process may
// mount one in a namespace of its own). A scene is loaded, played and saved
// all the same, and the saved scene loads again; nothing calls it damaged.
TEST_F(SaveTargets, UnusableTemporaryFolderLoadsAndSaves) {
    TestFolder::Folder folder("tmpdir");
    const fs::path aFile = folder.path / "a-file";
    std::ofstream(aFile) << "not a folder";
    const fs::path tiny = folder.path / "tiny";
    fs::create_directory(tiny);
    struct Row {
        const char* what;
        std::string tmpdir;
        bool tinyFileSystem;
    };
    const Row rows[] = {
        {"missing", (folder.path / "missing").string(), false},
        {"a file", aFile.string(), false},
        {"under a file", (aFile / "below").string(), false},
        {"a 64 KB file system", tiny.string(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string saved =
            (folder.path / (std::string("saved-") + std::to_string(&row - rows) + ".zvs")).string();
        std::vector<std::string> argv = {ZAVA_PROGRAM, "run", scene_,      "--frames", "1",
                                         "--save",     saved, "--plugins", kPlugins};
        if (row.tinyFileSystem) {
            // Mounted in a mount namespace of the program's own, so the
            // mount ends with it; where that is not allowed the row cannot run.
            const ProgramRun::Result probe =
                ProgramRun::Run({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", row.tmpdir},
                                (folder.path / "probe").string());
            if (!probe.Exited(0)) {
                std::cout << "[ skipped row ] a 64 KB temporary folder: this process may not mount one\n";
                continue;
            }
            // (The scene's stream, unpacked, is several times the folder.)
            std::vector<std::string> shell = {
                "unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"", row.tmpdir};
            shell.insert(shell.end(), argv.begin(), argv.end());
            argv = shell;
        }
        const ProgramRun::Result run =
            ProgramRun::Run(argv, (folder.path / "run").string(), {"TMPDIR=" + row.tmpdir, "TEMP"});
        EXPECT_TRUE(run.Exited(0)) << run.Describe();
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
        const ProgramRun::Result again = ProgramRun::Run(
            {ZAVA_PROGRAM, "run", saved, "--frames", "1", "--plugins", kPlugins}, (folder.path / "again").string());
        EXPECT_TRUE(again.Exited(0)) << again.Describe();
        EXPECT_EQ(again.err, "");
    }
}

// A save whose scratch file the temporary folder cannot hold builds the
// stream again in memory: the objects are asked to save twice, and the file
// must come out as a save with room would write it, byte for byte (a scene
// whose Cache Selective holds 30 frames, far more than the folder).
TEST_F(SaveTargets, SaveWithFullTemporaryFolderIsByteIdentical) {
    TestFolder::Folder folder("tmpfull-save");
    const std::string made = (folder.path / "cached.zvs").string();
    ASSERT_TRUE(ProgramRun::Run({ZAVA_PROGRAM, "demo", "--scene", "cache-selective", "--frames", "30", "--save", made,
                                 "--plugins", kPlugins},
                                (folder.path / "demo").string())
                    .Exited(0));
    const std::string roomy = (folder.path / "roomy.zvs").string(), full = (folder.path / "full.zvs").string();
    const ProgramRun::Result normal =
        ProgramRun::Run({ZAVA_PROGRAM, "update-caches", made, "--save", roomy, "--plugins", kPlugins},
                        (folder.path / "roomy").string());
    ASSERT_TRUE(normal.Exited(0)) << normal.Describe();
    const fs::path tiny = folder.path / "tiny";
    fs::create_directory(tiny);
    const ProgramRun::Result run =
        ProgramRun::Run({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\" && exec \"$@\"",
                         tiny.string(), ZAVA_PROGRAM, "update-caches", made, "--save", full, "--plugins", kPlugins},
                        (folder.path / "full").string(), {"TMPDIR=" + tiny.string(), "TEMP"});
    if (!run.Exited(0) && run.err.find("mount") != std::string::npos)
        GTEST_SKIP() << "this process may not mount a small temporary folder: " << run.err;
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    ASSERT_GT(fs::file_size(roomy), 1024u * 1024u) << "the stream must be far larger than the folder";
    EXPECT_TRUE(ProgramRun::ReadWhole(roomy) == ProgramRun::ReadWhole(full)) << "the two saves differ";
    const ProgramRun::Result again = ProgramRun::Run(
        {ZAVA_PROGRAM, "run", full, "--frames", "3", "--plugins", kPlugins}, (folder.path / "again").string());
    EXPECT_TRUE(again.Exited(0)) << again.Describe();
    EXPECT_EQ(again.err, "");
}
