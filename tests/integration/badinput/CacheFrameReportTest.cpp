// Cache frames that are not used, and why, are said: each Cache Disk frame
// file that cannot be used gives one warning naming its native path and what
// is wrong with it, and the headless commands print it ("zavahost run:
// warning: Cache Disk: ..."):
//   - a file that cannot be opened (a folder in its place, or, when the test
//     does not run as root, a file nobody may read) says so and why, not
//     "damaged or truncated";
//   - files that read without an error but lack what every written frame
//     holds (the stores cut away, a state whose time or class word was
//     damaged) were passed over without a word;
//   - Cache Selective's warning about a damaged store named the cache twice.
// Each damaged file is made by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "dataoperator/cache/CVNCacheFile.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFActionState.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"
#include "tests/integration/badinput/SavedStreamChunks.h"

namespace {

namespace fs = std::filesystem;
using namespace RADudeda;

const std::string kReportPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();

std::string FrameFile(const fs::path& folder, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "launch%04d.pfc", frame);
    return (folder / name).string();
}

// A frame file as Cache Disk writes it, made by `fill` on a fresh frame object.
template <class Fill>
void WriteFrame(const std::string& path, int frame, const Fill& fill) {
    fs::remove_all(path);
    CVNCacheFile file(path, path, frame, nullptr);
    fill(file);
    file.MarkUnsaved();
    ASSERT_TRUE(file.SaveIfChanged()) << path;
}

// The program on this module folder, without the log on stderr: the
// command's own lines must say what it reports.
ProgramRun::Result CacheProgram(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), ZAVA_PROGRAM);
    args.insert(args.end(), {"--plugins", kReportPlugins});
    return ProgramRun::Run(args, folder / "program", {"ZAVA_LOG_STDERR"});
}

// The launch scene with its Cache Disk writing beside the scene, saved at
// scene and its frames 0 to 30 written by "update-caches".
void SaveUpdatedCacheDiskScene(const fs::path& folder, const std::string& scene) {
    std::string error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    ASSERT_NE(BuildCacheDiskScene(40, 10, error), nullptr) << error;
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    ip->ResetScene();
    ProgramRun::Result update = CacheProgram(folder, {"update-caches", scene});
    ASSERT_TRUE(update.Exited(0)) << update.Describe();
    ASSERT_TRUE(fs::is_regular_file(FrameFile(folder, 30))) << update.out;
}

IObject* Particles(int n) {
    IObject* c = CreateParticleContainer();
    CacheFixtures::FillParticles(c, n);
    return c;
}

// The launch scene with its Cache Disk writing beside the scene, its frames
// 0 to 30 written by "update-caches"; then frames 3 to 7 damaged. "run"
// names each damaged file once, with what is wrong, and no other.
TEST(CacheFrameReports, EveryFrameFileNotUsedIsNamedOnceWithWhy) {
    TestFolder::Folder folder("cacheframes");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kReportPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    const std::string scene = folder / "launch.zvs";
    const auto program = [&](const std::vector<std::string>& args) { return CacheProgram(folder.path, args); };
    ASSERT_NO_FATAL_FAILURE(SaveUpdatedCacheDiskScene(folder.path, scene));

    const int tpf = ip->GetTicksPerFrame();
    struct Damage {
        int frame;
        const char* says;  // what the warning says after the file's name
    };
    std::vector<Damage> damages = {
        {3, "could not be opened (Is a directory)"},
        {5, "is damaged: it holds no cached particles"},
        {6, "is damaged: it holds a state of event 7 outside its frame"},
        {7, "is damaged: it holds a state of event 7 without particles"},
    };
    // A folder where the file should be: it cannot be opened, whoever reads.
    fs::remove(FrameFile(folder.path, 3));
    fs::create_directories(FrameFile(folder.path, 3));
    // Frame 4 nobody may read. Root reads it all the same, so there the
    // case is left out: the folder above is the denial root cannot pass.
    if (geteuid() != 0) {
        damages.push_back({4, "could not be opened (Permission denied)"});
        ASSERT_EQ(chmod(FrameFile(folder.path, 4).c_str(), 0), 0);
    } else {
        std::printf("[   NOTE   ] running as root: an unreadable file (mode 000) is left out, root reads it\n");
    }
    // The stores cut away: a cache-file object with nothing in it.
    WriteFrame(FrameFile(folder.path, 5), 5, [&](CVNCacheFile&) {});
    // A damaged time word: the state lies after its frame.
    WriteFrame(FrameFile(folder.path, 6), 6, [&](CVNCacheFile& file) {
        file.AddStateFrame(7, 6 * tpf + 500, Particles(3), {}, 0, 0);
    });
    // A damaged class word: the state's particles could not be made.
    WriteFrame(FrameFile(folder.path, 7), 7, [&](CVNCacheFile& file) {
        file.AddStateFrame(7, 7 * tpf, nullptr, {}, 0, 0);
    });

    ProgramRun::Result run = program({"run", scene, "--frames", "12"});
    if (geteuid() != 0) chmod(FrameFile(folder.path, 4).c_str(), 0644);
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    for (const Damage& d : damages) {
        SCOPED_TRACE("frame " + std::to_string(d.frame));
        const std::string line = "zavahost run: warning: Cache Disk: The cache file \"" +
                                 FrameFile(folder.path, d.frame) + "\" " + d.says;
        std::size_t n = 0;
        for (std::size_t at = run.err.find(line); at != std::string::npos; at = run.err.find(line, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << run.err;
    }
    EXPECT_EQ(run.err.find("damaged or truncated"), std::string::npos) << run.err;
    // The frames intact are read without a word.
    EXPECT_EQ(run.err.find(FrameFile(folder.path, 8)), std::string::npos) << run.err;
}

// Frame files "update-caches" wrote, each with one word of its cache data
// damaged: the store's chunk id (the frame without its store), the times of
// its states (-2: inside the frame, where the system never stops), the
// store's event id (naming no event of the scene). The last two were passed
// over without a word (the state never played back, the store was never
// asked for); now "run" names each damaged file once, with what is wrong
// (the rest of the last two files plays), and counts as the intact scene.
TEST(CacheFrameReports, AWrittenFrameWithADamagedWordIsNamedOnce) {
    TestFolder::Folder folder("cachewords");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kReportPlugins, error)) << error;
    const std::string scene = folder / "launch.zvs";
    const auto program = [&](const std::vector<std::string>& args) { return CacheProgram(folder.path, args); };
    ASSERT_NO_FATAL_FAILURE(SaveUpdatedCacheDiskScene(folder.path, scene));
    ProgramRun::Result intact = program({"run", scene, "--frames", "12"});
    ASSERT_TRUE(intact.Exited(0)) << intact.Describe();
    ASSERT_EQ(intact.err.find("warning"), std::string::npos) << intact.err;

    const wchar_t* const streamNames[] = {L"Corvane Cache Data", L"ScriptedCustAttribDefs", L"DllDirectory",
                                          L"ClassDirectory3"};
    // Each damage: the frame, and what it does to the frame's chunks.
    struct Damage {
        int frame;
        const char* what;
        std::vector<std::string> says;  // after the file's name
        std::function<bool(std::vector<std::uint8_t>&, const std::vector<saved_stream::Chunk>&)> apply;
    };
    auto every = [](const std::vector<saved_stream::Chunk>& chunks, std::uint16_t id) {
        std::vector<const saved_stream::Chunk*> found;
        std::function<void(const std::vector<saved_stream::Chunk>&)> walk = [&](const auto& list) {
            for (const saved_stream::Chunk& c : list) {
                if (c.id == id) found.push_back(&c);
                walk(c.children);
            }
        };
        walk(chunks);
        return found;
    };
    const std::vector<Damage> damages = {
        {5,
         "the store's chunk id",
         {"is damaged: it holds no cached particles"},
         [&](std::vector<std::uint8_t>& b, const std::vector<saved_stream::Chunk>& tree) {
             const auto stores = every(tree, kCacheChunks::kStore);
             for (const saved_stream::Chunk* c : stores) StoreLE16(&b[c->header], 0x6001);
             return !stores.empty();
         }},
        {6,
         "a state's time -2",
         {"holds a state of event ", " at tick 958, where its particle system never stops", "not played back"},
         [&](std::vector<std::uint8_t>& b, const std::vector<saved_stream::Chunk>& tree) {
             const auto times = every(tree, kCacheChunks::kFrameTime);
             for (const saved_stream::Chunk* c : times) StoreLE32(&b[c->data], std::uint32_t(-2));
             return !times.empty();
         }},
        {7,
         "the store's event id",
         {"holds a store of event 987654, which names no event of the scene", "not played back"},
         [&](std::vector<std::uint8_t>& b, const std::vector<saved_stream::Chunk>& tree) {
             const auto ids = every(tree, kCacheChunks::kEventID);
             for (const saved_stream::Chunk* c : ids) StoreLE32(&b[c->data], 987654);
             return !ids.empty();
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const std::string file = FrameFile(folder.path, d.frame);
        std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
        for (const wchar_t* name : streamNames)
            if (std::vector<std::uint8_t> bytes = ReadSceneStream(file, name); !bytes.empty())
                streams.emplace_back(name, std::move(bytes));
        ASSERT_FALSE(streams.empty());
        std::vector<std::uint8_t>& data = streams[0].second;
        ASSERT_TRUE(d.apply(data, saved_stream::Parse(data, 0, data.size())));
        ASSERT_TRUE(WriteRawStreams(file, streams));
    }
    ProgramRun::Result run = program({"run", scene, "--frames", "12"});
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    std::size_t warnings = 0;
    for (std::size_t at = run.err.find("warning:"); at != std::string::npos; at = run.err.find("warning:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, damages.size()) << run.err;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const std::string named =
            "zavahost run: warning: Cache Disk: The cache file \"" + FrameFile(folder.path, d.frame) + "\" ";
        std::size_t n = 0;
        for (std::size_t at = run.err.find(named); at != std::string::npos; at = run.err.find(named, at + 1)) {
            ++n;
            const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
            for (const std::string& word : d.says) EXPECT_NE(line.find(word), std::string::npos) << line;
        }
        EXPECT_EQ(n, 1u) << run.err;
    }
    // The counts of the run are the intact scene's: the frames the run
    // could not play back it steps to.
    EXPECT_EQ(DemoRunFixtures::CountRows(run.out), DemoRunFixtures::CountRows(intact.out));
}

// Frame files "update-caches" wrote for the launch scene's two events, each
// left without one event's store: its chunk 6000 cut out (every enclosing
// chunk's length kept true), or its event id turned into the other event's
// (the later store of one id is the one kept). The file was read without a
// word and that event's frame computed again; now "run" names each file
// once, with the event it lacks, and counts as the intact scene.
TEST(CacheFrameReports, AFrameWithoutOneEventsStoreIsNamedOnce) {
    TestFolder::Folder folder("cachestores");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kReportPlugins, error)) << error;
    const std::string scene = folder / "launch.zvs";
    const auto program = [&](const std::vector<std::string>& args) { return CacheProgram(folder.path, args); };
    ASSERT_NO_FATAL_FAILURE(SaveUpdatedCacheDiskScene(folder.path, scene));
    ProgramRun::Result intact = program({"run", scene, "--frames", "12"});
    ASSERT_TRUE(intact.Exited(0)) << intact.Describe();
    ASSERT_EQ(intact.err.find("warning"), std::string::npos) << intact.err;

    const wchar_t* const streamNames[] = {L"Corvane Cache Data", L"ScriptedCustAttribDefs", L"DllDirectory",
                                          L"ClassDirectory3"};
    // The stores of a frame's data stream, with the event id each names.
    struct Store {
        const saved_stream::Chunk* chunk;
        std::size_t idAt;
        std::uint32_t event;
    };
    auto storesOf = [](const std::vector<std::uint8_t>& b, const std::vector<saved_stream::Chunk>& tree) {
        std::vector<Store> stores;
        std::function<void(const std::vector<saved_stream::Chunk>&)> walk = [&](const auto& list) {
            for (const saved_stream::Chunk& c : list) {
                if (c.id == kCacheChunks::kStore)
                    if (const saved_stream::Chunk* id = saved_stream::Child(c.children, kCacheChunks::kEventID))
                        stores.push_back({&c, id->data, LoadLE32(&b[id->data])});
                walk(c.children);
            }
        };
        walk(tree);
        return stores;
    };
    struct Damage {
        int frame;
        const char* what;
        bool cut;  // the first store cut out, else its event id made the second's
    };
    const Damage damages[] = {{5, "the first store cut out", true}, {6, "the first store's id the second's", false}};
    std::vector<std::uint32_t> lacking;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const std::string file = FrameFile(folder.path, d.frame);
        std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
        for (const wchar_t* name : streamNames)
            if (std::vector<std::uint8_t> bytes = ReadSceneStream(file, name); !bytes.empty())
                streams.emplace_back(name, std::move(bytes));
        ASSERT_FALSE(streams.empty());
        std::vector<std::uint8_t>& data = streams[0].second;
        const std::vector<saved_stream::Chunk> tree = saved_stream::Parse(data, 0, data.size());
        const std::vector<Store> stores = storesOf(data, tree);
        ASSERT_EQ(stores.size(), 2u) << "a frame of the launch scene holds both events' stores";
        ASSERT_NE(stores[0].event, stores[1].event);
        lacking.push_back(stores[0].event);
        if (!d.cut) {
            StoreLE32(&data[stores[0].idAt], stores[1].event);
        } else {
            const saved_stream::Chunk& gone = *stores[0].chunk;
            const std::size_t size = gone.end - gone.header;
            // Every chunk that holds the store shrinks by its size.
            std::function<void(const std::vector<saved_stream::Chunk>&)> shrink = [&](const auto& list) {
                for (const saved_stream::Chunk& c : list)
                    if (c.header < gone.header && c.end >= gone.end) {
                        const std::uint32_t length = LoadLE32(&data[c.header + 2]);
                        StoreLE32(&data[c.header + 2], (length & kChunkContainerBit) |
                                                           std::uint32_t((length & kChunkLengthMask) - size));
                        shrink(c.children);
                    }
            };
            shrink(tree);
            data.erase(data.begin() + std::ptrdiff_t(gone.header), data.begin() + std::ptrdiff_t(gone.end));
        }
        ASSERT_TRUE(WriteRawStreams(file, streams));
    }
    ProgramRun::Result run = program({"run", scene, "--frames", "12"});
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    std::size_t warnings = 0;
    for (std::size_t at = run.err.find("warning:"); at != std::string::npos; at = run.err.find("warning:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, std::size(damages)) << run.err;
    for (std::size_t k = 0; k < std::size(damages); ++k) {
        SCOPED_TRACE(damages[k].what);
        const std::string named = "zavahost run: warning: Cache Disk: The cache file \"" +
                                  FrameFile(folder.path, damages[k].frame) + "\" holds no store of event " +
                                  std::to_string(lacking[k]);
        std::size_t n = 0;
        for (std::size_t at = run.err.find(named); at != std::string::npos; at = run.err.find(named, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << run.err;
    }
    EXPECT_EQ(DemoRunFixtures::CountRows(run.out), DemoRunFixtures::CountRows(intact.out));
}

// A damaged store in Cache Selective's scene data (a state whose particles
// are of a class that is no particle container: an action state's) is skipped with one warning
// whose text does not repeat the title: the command prints "warning: Cache
// Selective: a damaged cache store ...", not the name twice.
TEST(CacheFrameReports, CacheSelectivesDamagedStoreWarningNamesTheCacheOnce) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kReportPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    // Chunk 6000 { 5000 event 9, 5010 { 3000 time, 3009 a class that is no
    // container, 3010 its body } }.
    auto word = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                         std::uint8_t(v >> 24)};
    };
    std::vector<std::uint8_t> frame, store, data;
    AppendRawChunk(frame, kCacheChunks::kFrameTime, word(160));
    const Class_ID notAContainer = GetPFSimpleActionStateDesc()->ClassID();
    std::vector<std::uint8_t> classID = word(notAContainer.PartA());
    const std::vector<std::uint8_t> b = word(notAContainer.PartB());
    classID.insert(classID.end(), b.begin(), b.end());
    AppendRawChunk(frame, kCacheChunks::kFrameContainerClass, classID);
    AppendRawChunk(frame, kCacheChunks::kFrameContainer, word(0));
    AppendRawChunk(store, kCacheChunks::kEventID, word(9));
    AppendRawChunk(store, kCacheChunks::kStateFrame, frame);
    AppendRawChunk(data, kCacheChunks::kStore, store);

    auto* cache = new PFOperatorCacheSelective;
    GetHostLog().Clear();
    MemoryLoad load(data);
    EXPECT_EQ(cache->Load(&load), IO_OK);
    EXPECT_TRUE(cache->Stores().empty());
    std::vector<std::string> lines;
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.title == "Cache Selective") lines.push_back(r.title + ": " + r.text);
    EXPECT_EQ(lines, std::vector<std::string>{"Cache Selective: a damaged cache store (event 9) was skipped"});
    cache->DeleteThis();
}

}  // namespace
