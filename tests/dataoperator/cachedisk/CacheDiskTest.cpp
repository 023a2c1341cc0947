// Cache Disk: the frame-file names and titles, the cache-file object (lazy
// load, the time index, event 0, the budget, duplicate stores), clearing by
// range with the time moved, the file-name warnings and the collision rule,
// the post-cache passes, the clone's budget, and bad input: failed writes keep
// their data, damaged and truncated frame files give no data.
#include "dataoperator/cache/PFOperatorCacheDisk.h"

#include "core/CVNFiles.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/params/ClassDesc2.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFActions.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/storage/CompressedStream.h"
#include "host/ui/Modal.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace RADudeda;
namespace fs = std::filesystem;

IObject* Particles(int n, float salt = 0) {
    IObject* c = CreateParticleContainer();
    CacheFixtures::FillParticles(c, n, salt);
    return c;
}

std::vector<char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::vector<char>& bytes) {
    fs::remove(p);  // a new file: truncating one makes the file system flush it
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class TempFolder : public TestFolder::Folder {
public:
    TempFolder() : Folder("cachedisk") {}
};

// ---- names ----

TEST(CacheDiskNames, FramesTimesAndNumbersWith160TicksPerFrame) {
    const CacheFileParts parts = SplitCacheFileName("C:\\cache\\smoke12.pfc", "unused");
    ASSERT_TRUE(parts.valid);
    EXPECT_EQ(parts.folder, "C:\\cache");
    EXPECT_EQ(parts.base, "smoke");
    struct Case {
        std::int64_t t;
        const char* name;
    } cases[] = {{1, "C:\\cache\\smoke0001.pfc"},  {160, "C:\\cache\\smoke0001.pfc"}, {161, "C:\\cache\\smoke0002.pfc"},
                 {0, "C:\\cache\\smoke0000.pfc"},  {-1, "C:\\cache\\smoke0000.pfc"},  {-160, "C:\\cache\\smoke-001.pfc"},
                 {-161, "C:\\cache\\smoke-001.pfc"}, {-320, "C:\\cache\\smoke-002.pfc"}, {12345 * 160, "C:\\cache\\smoke12345.pfc"}};
    for (const Case& c : cases)
        EXPECT_EQ(BuildCacheFileName(parts, FrameIndexOfTime(c.t, 160), 0), c.name) << c.t;
    // The number base shifts the number, not the frame.
    EXPECT_EQ(BuildCacheFileName(parts, 1, 10), "C:\\cache\\smoke0011.pfc");
    EXPECT_EQ(BuildCacheFileName(parts, -10000, 0), "C:\\cache\\smoke-10000.pfc");
}

TEST(CacheDiskNames, TrimmingFoldersAndNamesThatNameNothing) {
    struct Trim {
        const char* base;
        const char* trimmed;
    } trims[] = {{"run-007", "run"}, {"7", "7"}, {"smoke12", "smoke"}, {"a-", "a"}, {"-", "-"}, {"99", "9"},
                 {"x--1", "x-"}};
    for (const Trim& t : trims) EXPECT_EQ(TrimCacheBaseName(t.base), t.trimmed) << t.base;
    // No folder written: the caller's folder.
    const CacheFileParts bare = SplitCacheFileName("launch.pfc", "/scenes");
    EXPECT_TRUE(bare.valid);
    EXPECT_EQ(BuildCacheFileName(bare, 3, 0), "/scenes\\launch0003.pfc");
    // Neither a folder only nor an empty name names a file.
    for (const char* nothing : {"", "C:\\cache\\", "/tmp/", ".pfc"}) {
        EXPECT_FALSE(SplitCacheFileName(nothing, "/scenes").valid) << nothing;
        EXPECT_EQ(BuildCacheFileName(SplitCacheFileName(nothing, "/scenes"), 1, 0), "") << nothing;
    }
    // The default folder: beside the scene, else the user's cache folder.
    EXPECT_EQ(DefaultCacheFolder("/work/scenes/d.zvs"), "/work/scenes");
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_CACHE_HOME", "/xdg", 1);
    EXPECT_EQ(DefaultCacheFolder(""), "/xdg/zavahost");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(DefaultCacheFolder(""), std::string(std::getenv("HOME")) + "/.cache/zavahost");
    if (saved) setenv("XDG_CACHE_HOME", keep.c_str(), 1);
}

TEST(CacheDiskNames, ParseCacheFileTitle) {
    const CacheFileParts parts = SplitCacheFileName("C:\\cache\\smoke.pfc", "");
    struct Case {
        const char* title;
        bool accepted;
        std::int64_t number;
    } cases[] = {{"smoke0001", true, 1},   {"smoke-001", true, -1},  {"smoke12345", true, 12345},
                 {"smoke0000", true, 0},   {"smoke1", false, 0},     {"smoke00001", false, 0},
                 {"smokey0001", false, 0}, {"smoke", false, 0},      {"Smoke0001", false, 0},
                 {"smoke+001", false, 0},  {"smoke 001", false, 0},  {"smoke0001x", false, 0}};
    for (const Case& c : cases) {
        std::int64_t n = -777;
        EXPECT_EQ(ParseCacheFileTitle(parts, c.title, n), c.accepted) << c.title;
        if (c.accepted) {
            EXPECT_EQ(n, c.number) << c.title;
        }
    }
    std::int64_t n = 0;
    EXPECT_FALSE(ParseCacheFileTitle(SplitCacheFileName("", ""), "smoke0001", n));
    EXPECT_EQ(BuildCacheFileMask(parts), "C:\\cache\\smoke*.pfc");
}

// ---- the cache-file object ----

// What a frame of n particles counts in a cache's memory.
std::int64_t ParticlesSizeWords(int n) {
    IObject* c = Particles(n);
    const std::int64_t size = ContainerSizeWords(c);
    c->DeleteIObject();
    return size;
}

class CacheFileObject : public ::testing::Test {
protected:
    void SetUp() override {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(REF_TARGET_CLASS_ID, kCVNCacheFileClassID)) classes.AddClass(GetCVNCacheFileDesc());
        GetHostLog().Clear();
        ClearStatusHistory();
    }
    // A frame object of frame f with state frames of n particles at the
    // given relative ticks of event e, written to its file.
    std::string Written(int frame, int event, std::vector<int> ticks, int n = 20) {
        const std::string name = folder / ("f" + std::to_string(frame) + ".pfc");
        CVNCacheFile file(name, name, frame, nullptr);
        for (int tick : ticks) {
            IObject* c = Particles(n, float(tick));
            file.AddStateFrame(event, frame * 160 + tick, c, {}, tick, ContainerSizeWords(c));
        }
        EXPECT_TRUE(file.SaveIfChanged());
        return name;
    }
    TempFolder folder;
};

TEST_F(CacheFileObject, LoadsLazilyAndAnswersFromItsIndexWhenUnloaded) {
    const std::string name = Written(3, 7, {-100, -40, 0});
    CVNCacheFile file(name, name, 3, nullptr);
    EXPECT_EQ(file.LoadState(), kCacheFileNeverLoaded);  // nothing read yet
    // Exact, between (the earlier one), before the first (none).
    TimeValue t = 480 - 40;
    EXPECT_TRUE(file.HasCachedData(7, t));
    EXPECT_EQ(t, 440);
    EXPECT_EQ(file.LoadState(), kCacheFileLoaded);
    t = 480 - 10;
    EXPECT_FALSE(file.HasCachedData(7, t));
    EXPECT_EQ(t, 440);
    t = 480 - 150;
    EXPECT_FALSE(file.HasCachedData(7, t));
    EXPECT_EQ(t, TIME_NegInfinity);
    t = 480;
    EXPECT_FALSE(file.HasCachedData(8, t));  // an event it does not hold
    EXPECT_EQ(t, TIME_NegInfinity);

    // Unloaded, it answers from its index without reading: the file may even
    // be gone.
    ASSERT_TRUE(file.Unload());
    EXPECT_EQ(file.LoadState(), kCacheFileUnloaded);
    fs::rename(name, name + ".away");
    t = 480 - 40;
    EXPECT_TRUE(file.HasCachedData(7, t));
    // The container needs the file again.
    Tab<IObject*> states;
    int aux = 0;
    EXPECT_EQ(file.GetCachedContainer(7, 440, states, aux), nullptr);
    fs::rename(name + ".away", name);
    IObject* c = file.GetCachedContainer(7, 440, states, aux);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(aux, -40);
    IObject* expected = Particles(20, -40.0f);
    EXPECT_EQ(CacheFixtures::SameParticles(c, expected), "");
    expected->DeleteIObject();
}

TEST_F(CacheFileObject, EventZeroLooksAtEveryEvent) {
    const std::string name = folder / "two.pfc";
    {
        CVNCacheFile file(name, name, 1, nullptr);
        file.AddStateFrame(5, 20, Particles(3), {}, 0, 0);
        file.AddStateFrame(9, 100, Particles(3), {}, 0, 0);
        ASSERT_TRUE(file.SaveIfChanged());
    }
    CVNCacheFile file(name, name, 1, nullptr);
    TimeValue t = 100;
    EXPECT_TRUE(file.HasCachedData(0, t));
    t = 90;
    EXPECT_FALSE(file.HasCachedData(0, t));
    EXPECT_EQ(t, 20);  // the latest earlier time of any event
    t = 140;
    EXPECT_FALSE(file.HasCachedData(0, t));
    EXPECT_EQ(t, 100);
    t = 10;
    EXPECT_FALSE(file.HasCachedData(0, t));
    EXPECT_EQ(t, TIME_NegInfinity);
    Tab<IObject*> states;
    int aux = 0;
    EXPECT_EQ(file.GetCachedContainer(0, 100, states, aux), nullptr);  // refused
}

TEST_F(CacheFileObject, TheBudgetUnloadsTheOldestAndKeepsTheNewest) {
    std::vector<std::string> names;
    for (int f = 1; f <= 4; ++f) names.push_back(Written(f, 7, {0}, 100));
    const std::int64_t size = ParticlesSizeWords(100);
    ASSERT_GT(size, 0);
    CacheFileBudget budget(size * 2);
    std::vector<std::unique_ptr<CVNCacheFile>> files;
    for (int f = 1; f <= 4; ++f) files.push_back(std::make_unique<CVNCacheFile>(names[f - 1], names[f - 1], f, &budget));
    for (auto& file : files) {
        TimeValue t = file->FrameIndex() * 160;
        ASSERT_TRUE(file->HasCachedData(7, t));
    }
    // Two fit: the two oldest went.
    EXPECT_EQ(budget.Total(), size * 2);
    EXPECT_EQ(files[0]->LoadState(), kCacheFileUnloaded);
    EXPECT_EQ(files[1]->LoadState(), kCacheFileUnloaded);
    EXPECT_EQ(files[3]->LoadState(), kCacheFileLoaded);
    // Lowering the limit below one object keeps the newest.
    budget.SetLimit(1);
    EXPECT_EQ(budget.Loaded(), std::vector<CVNCacheFile*>{files[3].get()});
    EXPECT_EQ(files[2]->LoadState(), kCacheFileUnloaded);
    EXPECT_EQ(files[3]->LoadState(), kCacheFileLoaded);
    // Removing is silent about objects not listed.
    EXPECT_TRUE(budget.RemoveFile(files[0].get()));
    EXPECT_FALSE(budget.RemoveFile(nullptr));
    EXPECT_FALSE(budget.AddLoadedFile(nullptr));
}

// An update replacing frame 2's data reads its file first (it keeps the
// other events' data). The budget (two frames of 100 particles) counts the
// frame once its data is replaced: frame 1 stays loaded though the file
// held three times as much (before, reading it unloaded frame 1).
TEST_F(CacheFileObject, ReplacingAFramesDataCountsWhatItHoldsAfterwards) {
    const std::string first = Written(1, 7, {0}, 100);
    const std::string second = folder / "f2.pfc";
    const std::int64_t size = ParticlesSizeWords(100);
    ASSERT_GT(size, 0);
    {
        CVNCacheFile file(second, second, 2, nullptr);
        file.AddStateFrame(7, 320, Particles(300), {}, 0, 3 * size);
        ASSERT_TRUE(file.SaveIfChanged());
    }
    CacheFileBudget budget(size * 2);
    CVNCacheFile one(first, first, 1, &budget), two(second, second, 2, &budget);
    TimeValue t = 160;
    ASSERT_TRUE(one.HasCachedData(7, t));
    ASSERT_EQ(budget.Total(), size);
    two.AddStateFrame(7, 320, Particles(100), {}, 0, size);
    EXPECT_EQ(budget.Total(), size * 2);
    EXPECT_EQ(one.LoadState(), kCacheFileLoaded);
    EXPECT_EQ(budget.Loaded(), (std::vector<CVNCacheFile*>{&one, &two}));
}

// A frame file whose size word no container can measure (damaged) counts
// what its particles measure in the budget, and the log says so once, not
// at every reload (before, it counted 2 GB without a word, and a budget of
// any size unloaded every other frame for it).
TEST_F(CacheFileObject, ADamagedFrameSizeCountsWhatItsParticlesMeasureAndIsReportedOnce) {
    const std::string name = folder / "f4.pfc";
    {
        CVNCacheFile file(name, name, 4, nullptr);
        file.AddStateFrame(7, 640, Particles(100), {}, 0, 0x7FFFFFFF);
        ASSERT_TRUE(file.SaveIfChanged());
    }
    IObject* probe = Particles(100);
    const std::int64_t measured = ContainerSizeWords(probe);
    probe->DeleteIObject();
    GetHostLog().Clear();
    CacheFileBudget budget(measured * 10);
    CVNCacheFile file(name, name, 4, &budget);
    for (int reload = 0; reload < 2; ++reload) {
        SCOPED_TRACE(reload);
        TimeValue t = 640;
        ASSERT_TRUE(file.HasCachedData(7, t));
        Tab<IObject*> states;
        int aux = 0;
        ASSERT_NE(file.GetCachedContainer(7, 640, states, aux), nullptr);
        EXPECT_EQ(budget.Total(), measured);
        ASSERT_TRUE(file.Unload());
        budget.RemoveFile(&file);
    }
    std::vector<std::string> warnings;
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.type == SYSLOG_WARN) warnings.push_back(r.title + ": " + r.text);
    EXPECT_EQ(warnings, std::vector<std::string>{"Cache Disk: The cache file \"" + name +
                                                 "\" held 1 damaged size; it counts what the particles measure"});
}

TEST_F(CacheFileObject, ADuplicateStoreKeepsTheLaterOneAndNoStoreWritesNoChunk) {
    // Two chunks 6000 of event 4: 2 and then 5 particles.
    std::vector<std::uint8_t> bytes;
    for (int n : {2, 5}) {
        CacheStore store(4);
        store.AddStateFrame(0, Particles(n), {}, n, 0);
        MemorySave save;
        save.BeginChunk(kCacheChunks::kStore);
        ASSERT_EQ(store.Save(&save), IO_OK);
        save.EndChunk();
        const auto chunk = save.Bytes();
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    CVNCacheFile file;
    MemoryLoad load(bytes);
    ASSERT_EQ(file.Load(&load), IO_OK);  // the leak checker sees the earlier store freed
    ASSERT_EQ(file.Stores().size(), 1u);
    EXPECT_EQ(file.Stores().at(4)->stateFrames.front()->auxValue, 5);
    EXPECT_EQ(file.LoadState(), kCacheFileLoaded);

    CVNCacheFile empty;
    MemorySave save;
    ASSERT_EQ(empty.Save(&save), IO_OK);
    EXPECT_TRUE(save.Bytes().empty());
}

// A frame file of an update that could not be written keeps its data and is
// written at a retry point once it can be: into a folder made later, and
// after the storage layer's failure (standing in for a full disk) goes away.
TEST_F(CacheFileObject, AFailedWriteKeepsTheDataAndSucceedsLater) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "missing folder" : "storage failure");
        const std::string dir = folder / ("later" + std::to_string(way));
        if (way == 1) fs::create_directories(dir);
        const std::string name = dir + "/frame0002.pfc";
        CacheFileBudget budget(0);  // as tight as can be
        auto file = std::make_unique<CVNCacheFile>(name, name, 2, &budget);
        auto other = std::make_unique<CVNCacheFile>(folder / "other.pfc", folder / "other.pfc", 3, &budget);
        if (way == 1) FailCompressionForTesting(true);
        GetHostLog().Clear();
        file->AddStateFrame(7, 320, Particles(30), {}, 1, 0);
        EXPECT_FALSE(file->SaveIfChanged());
        EXPECT_FALSE(file->SaveIfChanged());
        EXPECT_TRUE(file->HasUnsavedData());
        // The budget cannot unload it: the data would be lost.
        other->AddStateFrame(7, 480, Particles(30), {}, 1, 0);
        EXPECT_EQ(file->LoadState(), kCacheFileLoaded);
        EXPECT_FALSE(file->Unload());
        // Reported once, naming the file.
        int reports = 0;
        for (const LogRecord& r : GetHostLog().Entries())
            if (r.title == "Cache Disk" && r.text.find(name) != std::string::npos) ++reports;
        EXPECT_EQ(reports, 1);
        if (way == 0) fs::create_directories(dir);
        FailCompressionForTesting(false);
        // Not tried again until a retry point (the end of an update, Clear
        // Memory, destruction).
        EXPECT_FALSE(file->SaveIfChanged());
        EXPECT_TRUE(file->RetryWrite());
        EXPECT_FALSE(file->HasUnsavedData());
        file.reset();
        other.reset();
        CVNCacheFile back(name, name, 2, nullptr);
        TimeValue t = 320;
        EXPECT_TRUE(back.HasCachedData(7, t));
    }
}

// Damaged copies of the smallest real frame file (one particle, so that truly
// every prefix is tried) read as "no data", or as the frame itself where a
// flip hit bytes the reader does not use, without a crash or a leak.
class DamagedFrameFile : public CacheFileObject {
protected:
    void SetUp() override {
        CacheFileObject::SetUp();
        good = ReadAll(Written(1, 7, {0}, 1));
        ASSERT_GT(good.size(), 512u);
        original = Particles(1, 0.0f);
    }
    void TearDown() override { original->DeleteIObject(); }

    // Whether the content read as the frame; anything it answered must be
    // the frame as written.
    bool Reads(const std::vector<char>& content) {
        const std::string bad = folder / "bad.pfc";
        WriteAll(bad, content);
        CVNCacheFile file(bad, bad, 1, nullptr);
        TimeValue t = 160;
        const bool has = file.HasCachedData(7, t);
        Tab<IObject*> states;
        int aux = 0;
        IObject* c = file.GetCachedContainer(7, 160, states, aux);
        if (has) {
            EXPECT_EQ(t, 160);
            EXPECT_NE(c, nullptr);
        }
        if (c) {
            EXPECT_EQ(CacheFixtures::SameParticles(c, original), "");
        }
        return has && c;
    }

    std::vector<char> good;
    IObject* original = nullptr;
};

TEST_F(DamagedFrameFile, NoPrefixReads) {
    EXPECT_TRUE(Reads(good));
    int accepted = 0;
    for (std::size_t n = 0; n < good.size(); ++n)
        accepted += Reads(std::vector<char>(good.begin(), good.begin() + long(n)));
    EXPECT_EQ(accepted, 0);
}

TEST_F(DamagedFrameFile, BitFlipsAndARenamedPresetGiveNoDataOrTheFrame) {
    std::mt19937 random(77);
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<char> flipped = good;
        const std::size_t at = random() % flipped.size();
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (random() % 8)));
        refused += !Reads(flipped);
    }
    EXPECT_GT(refused, 0);
    // A preset file renamed: a readable compound file with no cache object.
    Corvane::CVNPresetDesc header;
    auto* other = new CVNCacheFile;  // any reference target serves as the saved object
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, other, (folder / "preset.pfp").c_str()), IO_OK);
    other->DeleteThis();
    const std::string bad = folder / "bad.pfc";
    fs::copy_file(folder / "preset.pfp", bad, fs::copy_options::overwrite_existing);
    CVNCacheFile file(bad, bad, 1, nullptr);
    TimeValue t = 160;
    EXPECT_FALSE(file.HasCachedData(7, t));
    EXPECT_EQ(t, TIME_NegInfinity);
}

TEST_F(CacheFileObject, ADamagedFileIsReportedOnceAndReplacedByTheNextWrite) {
    const std::string name = folder / "damaged.pfc";
    WriteAll(name, std::vector<char>(700, 'x'));
    CVNCacheFile file(name, name, 1, nullptr);
    for (int i = 0; i < 3; ++i) {
        TimeValue t = 160;
        EXPECT_FALSE(file.HasCachedData(7, t));
        Tab<IObject*> states;
        int aux = 0;
        EXPECT_EQ(file.GetCachedContainer(7, 160, states, aux), nullptr);
    }
    int reports = 0;
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.text.find(name) != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
    ASSERT_FALSE(StatusHistory().empty());
    EXPECT_NE(StatusHistory().back().text.find(name), std::string::npos);
    // What is recorded now is seen and written over the damaged file.
    file.AddStateFrame(7, 160, Particles(4), {}, 0, 0);
    TimeValue t = 160;
    EXPECT_TRUE(file.HasCachedData(7, t));
    ASSERT_TRUE(file.SaveIfChanged());
    CVNCacheFile back(name, name, 1, nullptr);
    EXPECT_TRUE(back.HasCachedData(7, t));
}

TEST_F(CacheFileObject, ARecordIntoAFrameWithoutAFileIsSeenAndWritten) {
    const std::string name = folder / "new0001.pfc";
    GetCOREInterface()->ResetScene();
    INode* node = SceneFixtures::Dummy("Event");
    {
        CVNCacheFile file(name, name, 1, nullptr);
        IObject* c = Particles(6);
        EXPECT_GT(file.RecordCacheFrame(7, 100, node, c, 0), 0);
        c->DeleteIObject();
        file.ResetRecordCursor(7, 100);
        EXPECT_NE(file.GetRecordedContainer(7, 100, node), nullptr);
        file.MarkUnsaved();
    }  // the destructor writes it
    CVNCacheFile back(name, name, 1, nullptr);
    back.ResetRecordCursor(7, 100);
    EXPECT_NE(back.GetRecordedContainer(7, 100, node), nullptr);
    GetCOREInterface()->ResetScene();
}

// ---- the operator ----

class CacheDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(REF_TARGET_CLASS_ID, kCVNCacheFileClassID)) classes.AddClass(GetCVNCacheFileDesc());
        Interface* ip = GetCOREInterface();
        ip->ResetScene();
        ip->SetAnimRange(Interval(0, 4800));
        ip->SetTime(0, FALSE);
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r.caption + ": " + r.text);
            return IDOK;
        });
        op = Make("Cache Disk A");
        system = std::make_unique<SceneFixtures::ParticleSystem>("Cached", std::vector<INode*>{opNode});
        event = int(system->system->GetGroupNode(0)->GetHandle());
    }
    void TearDown() override {
        system.reset();
        GetCOREInterface()->ResetScene();
        ui::SetMessageBoxResponder(nullptr);
        RefuseFileDeletionForTesting(nullptr);
        theHold.Reset();
    }
    PFOperatorCacheDisk* Make(const char* name) {
        auto* made = static_cast<PFOperatorCacheDisk*>(GetPFOperatorCacheDiskDesc()->Create(FALSE));
        HoldSuspendGuard guard;
        INode* node = GetCOREInterface()->CreateObjectNode(made, name);
        if (!opNode) opNode = node;
        return made;
    }
    void Set(PFOperatorCacheDisk* o, ParamID id, int v) {
        HoldSuspendGuard guard;
        o->GetParamBlock(0)->SetValue(id, 0, v);
    }
    void SetName(PFOperatorCacheDisk* o, const std::string& name) {
        HoldSuspendGuard guard;
        o->GetParamBlock(0)->SetValue(kCD_WriteToFile, 0, name.c_str());
    }
    // One state frame of n particles at t through the recorder's sink.
    void Frame(TimeValue t, int n = 10) { ASSERT_TRUE(op->AddStateFrame(event, t, Particles(n), {}, n)); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    INode* opNode = nullptr;
    PFOperatorCacheDisk* op = nullptr;
    std::unique_ptr<SceneFixtures::ParticleSystem> system;
    int event = 0;
    std::vector<std::string> boxes;
};

TEST_F(CacheDisk, WithoutAFileNameNothingIsCached) {
    for (const std::string& name : {std::string(), folder / ""}) {
        SetName(op, name);
        TimeValue t = 160;
        EXPECT_FALSE(op->HasCachedData(event, t));
        EXPECT_EQ(t, TIME_NegInfinity);
        Frame(160);  // taken and dropped
        EXPECT_TRUE(op->Frames().empty()) << name;
        IObject* c = Particles(3);
        EXPECT_FALSE(op->RecordCacheFrame(event, 160, opNode, c));
        c->DeleteIObject();
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(CacheDisk, TheSinkWritesEachFrameWhenTheRecorderMovesOn) {
    SetName(op, folder / "smoke.pfc");
    op->BeginRecording(0);
    Frame(0);
    Frame(160);
    EXPECT_EQ(Files(), std::vector<std::string>{"smoke0000.pfc"});  // frame 0 written as frame 1 began
    Frame(320);
    EXPECT_EQ(Files(), (std::vector<std::string>{"smoke0000.pfc", "smoke0001.pfc"}));
    op->EndRecording();
    EXPECT_EQ(Files(), (std::vector<std::string>{"smoke0000.pfc", "smoke0001.pfc", "smoke0002.pfc"}));
    // Clear Memory keeps the files; the next lookup reads them again.
    op->ClearMemory(true);
    EXPECT_TRUE(op->Frames().empty());
    TimeValue t = 160;
    EXPECT_TRUE(op->HasCachedData(event, t));
    EXPECT_EQ(op->FrameObject(1)->LoadState(), kCacheFileLoaded);
}

TEST_F(CacheDisk, ClearDeletesTheFramesOfTheRangeAndMovesTheTime) {
    SetName(op, folder / "smoke.pfc");
    struct Case {
        TimeValue now, after;
    } cases[] = {{100, 0}, {500, 500}};
    for (const Case& c : cases) {
        op->BeginRecording(0);
        for (TimeValue t : {0, 160, 320}) Frame(t);
        op->EndRecording();
        ASSERT_EQ(Files().size(), 3u);
        Set(op, kCD_UpdateRangeType, kDiskRangeCustom);
        Set(op, kCD_UpdateStartTime, 0);
        Set(op, kCD_UpdateEndTime, 160);
        GetCOREInterface()->SetTime(c.now, FALSE);
        EXPECT_TRUE(op->Clear());
        EXPECT_EQ(Files(), std::vector<std::string>{"smoke0002.pfc"}) << c.now;
        EXPECT_EQ(GetCOREInterface()->GetTime(), c.after);
        EXPECT_EQ(op->FrameObject(0), nullptr);
        EXPECT_EQ(op->FrameObject(1), nullptr);
        EXPECT_NE(op->FrameObject(2), nullptr);
    }
    // A file that cannot be deleted is tried once, logged and left.
    op->BeginRecording(0);
    for (TimeValue t : {0, 160}) Frame(t);
    op->EndRecording();
    RefuseFileDeletionForTesting((folder / "smoke0001.pfc").c_str());
    EXPECT_TRUE(op->Clear());
    EXPECT_EQ(Files(), (std::vector<std::string>{"smoke0001.pfc", "smoke0002.pfc"}));
    EXPECT_EQ(op->UndeletedFiles(), std::vector<std::string>{folder / "smoke0001.pfc"});
}

TEST_F(CacheDisk, ClearAllClearsEveryCacheDiskOverThisRange) {
    PFOperatorCacheDisk* other = Make("Cache Disk B");
    SetName(op, folder / "a.pfc");
    SetName(other, folder / "b.pfc");
    for (PFOperatorCacheDisk* o : {op, other}) {
        o->BeginRecording(0);
        for (TimeValue t : {0, 160, 320}) ASSERT_TRUE(o->AddStateFrame(event, t, Particles(2), {}, 0));
        o->EndRecording();
    }
    Set(op, kCD_UpdateRangeType, kDiskRangeCustom);
    Set(op, kCD_UpdateStartTime, 161);
    Set(op, kCD_UpdateEndTime, 4800);
    EXPECT_TRUE(op->ClearAll());
    EXPECT_EQ(Files(), (std::vector<std::string>{"a0000.pfc", "a0001.pfc", "b0000.pfc", "b0001.pfc"}));
}

TEST_F(CacheDisk, TheThreeWarnings) {
    PFOperatorCacheDisk* other = Make("Cache Disk B");
    SetName(other, folder / "smoke.pfc");
    SetName(op, folder / "first.pfc");
    boxes.clear();
    SetName(op, "");
    EXPECT_EQ(boxes, std::vector<std::string>{"Corvane: Invalid cache filename"});
    boxes.clear();
    SetName(op, folder / "run12.pfc");
    EXPECT_EQ(std::string(op->GetParamBlock(0)->GetStr(kCD_WriteToFile, 0)), folder / "run.pfc");
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Cache Disk Operator: Cache filename is truncated to remove trailing numeric symbols."});
    // The same files under other spellings collide: another extension, the
    // folder written another way, trailing digits.
    for (const std::string& same : {folder / "smoke.pfc", folder / "smoke.dat", folder.path.string() + "/./smoke7.pfc",
                                   folder.path.string() + "\\smoke.pfc"}) {
        boxes.clear();
        SetName(op, same);
        ASSERT_FALSE(boxes.empty()) << same;
        EXPECT_EQ(boxes.back(), "Cache Disk Operator: Cache filename collision with operator Cache Disk B.\n"
                                "Correct filename to avoid cache data corruption.")
            << same;
    }
    // Another number base writes other files.
    Set(op, kCD_FileNumberBase, 100);
    boxes.clear();
    SetName(op, folder / "smoke.pfc");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CacheDisk, ACloneBudgetsItsOwnMemoryLimit) {
    Set(op, kCD_MemoryLimit, 500);
    EXPECT_EQ(op->Budget().Limit(), 128000);
    RemapDir* remap = NewRemapDir();
    auto* clone = static_cast<PFOperatorCacheDisk*>(op->Clone(*remap));
    remap->DeleteThis();
    EXPECT_EQ(clone->Budget().Limit(), 128000);
    EXPECT_TRUE(clone->Frames().empty());
    clone->DeleteThis();
    // The limit travels with the scene: chunk 6000.
    MemorySave save;
    ASSERT_EQ(op->Save(&save), IO_OK);
    auto* loaded = static_cast<PFOperatorCacheDisk*>(GetPFOperatorCacheDiskDesc()->Create(TRUE));
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_EQ(loaded->Budget().Limit(), 128000);
    loaded->DeleteThis();
}

// An operator that logs the calls of the post-cache run.
class PassLogger : public PFSimpleOperator {
public:
    explicit PassLogger(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
    Class_ID ClassID() override { return Class_ID(0x5a5a0001, 0x5a5a0002); }
    ClassDesc* GetClassDesc() const override { return nullptr; }
    void GetClassName(TSTR& s) override { s = "PassLogger"; }
    bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override { return log_.push_back(name_ + " init"), true; }
    bool Release(IObject*) override { return log_.push_back(name_ + " release"), true; }
    bool Proceed(IObject*, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*, IPFIntegrator*) override {
        return log_.push_back(name_ + " proceed"), true;
    }
    bool HasPreProceed(IObject*, PreciseTimeValue) override { return true; }
    void PreProceedBegin(IObject*, PreciseTimeValue, PreciseTimeValue) override { log_.push_back(name_ + " pre begin"); }
    void PreProceedEnd(IObject*, PreciseTimeValue) override { log_.push_back(name_ + " pre end"); }
    bool HasPostProceed(IObject*, PreciseTimeValue) override { return name_ == "A"; }
    void PostProceedBegin(IObject*, PreciseTimeValue) override { log_.push_back(name_ + " post begin"); }
    void PostProceedEnd(IObject*, PreciseTimeValue) override { log_.push_back(name_ + " post end"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(CacheDisk, ThePostCacheOperatorsRunInFivePasses) {
    SetName(op, folder / "post.pfc");
    Frame(160);
    std::vector<std::string> log;
    INode* a = nullptr;
    INode* b = nullptr;
    {
        HoldSuspendGuard guard;
        a = GetCOREInterface()->CreateObjectNode(new PassLogger(log, "A"), "A");
        b = GetCOREInterface()->CreateObjectNode(new PassLogger(log, "B"), "B");
        IParamBlock2* block = op->GetParamBlock(0);
        block->SetValue(kCD_UsePostCacheOperators, 0, TRUE);
        block->Append(kCD_PostCacheOperators, 1, &a);
        block->Append(kCD_PostCacheOperators, 1, &b);
    }
    Tab<IObject*> states;
    int aux = 0;
    IObject* copy = op->GetCachedContainer(event, 160, states, aux);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"A init", "B init",                                     // 1
                                             "A pre begin", "A proceed", "A pre end", "B pre begin",  // 2
                                             "B proceed", "B pre end",                                //
                                             "A proceed", "B proceed",                                // 3
                                             "A post begin", "A proceed", "A post end",               // 4
                                             "A release", "B release"}));                             // 5
    EXPECT_EQ(op->NumPostCacheCopies(), 1);
    // The copy is the operator's, replaced at the next call for the container.
    EXPECT_NE(op->GetCachedContainer(event, 160, states, aux), nullptr);
    EXPECT_EQ(op->NumPostCacheCopies(), 1);
}

TEST_F(CacheDisk, UseAtRenderFindsNothingOutsideRendering) {
    SetName(op, folder / "r.pfc");
    Set(op, kCD_UseAt, kDiskUseAtBoth);
    op->BeginRecording(0);
    Frame(160);
    op->EndRecording();
    Set(op, kCD_UseAt, kDiskUseAtRender);
    TimeValue t = 160;
    EXPECT_FALSE(op->HasCachedData(event, t));
    op->RenderBegin(0, 0);
    t = 160;
    EXPECT_TRUE(op->HasCachedData(event, t));
    op->RenderEnd(0);
    EXPECT_FALSE(op->ClearCachedInterval(0, FOREVER, 0));
    EXPECT_EQ(Files(), std::vector<std::string>{"r0001.pfc"});
}

}  // namespace
