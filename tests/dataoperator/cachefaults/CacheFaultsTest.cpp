// Faults of the cache Updates, each shown on the real operators:
//   - a frame file that cannot be written stops Cache Disk's Update with a
//     reason naming the native path, keeping what was recorded; through the
//     program, "update-caches" prints it and exits with 1, and "run" reports
//     an unreadable frame file once, by its native path;
//   - a failed write is not retried (and reported) by the memory budget for
//     every frame loaded after it, only at a retry point;
//   - an Update after an edit with another sampling replaces its range: no
//     frame of the earlier Update plays back (every channel of every frame
//     equals a straight run of the edited system), and a cancelled Update
//     leaves what lies beyond the point it reached;
//   - a long Update range is not planned tick by tick before the progress
//     window opens: Cancel works from the first update of the window;
//   - Cache Disk handles its parameter changes and stops the message there;
//   - after an edit, playback equals a straight run in every channel whether
//     the sampled times fall on the integration steps, between them (not
//     recorded, and said why) or at a frame rate whose frame is not a whole
//     number of steps;
//   - an Update counts only the frames the cache took and says why it
//     dropped the others (Cache Test Results, the cache's range), leaving
//     no frame of an earlier Update at a dropped time; through the program,
//     "update-caches" fills a cache used at render only, and "run" and
//     "render" print one warning per frame file they could not use;
//   - stored sizes are bounded by the particles they belong to on load;
//   - cache files are named by their native path in the reports.
// Each test leaves the class directory as it found it, so the program passes
// run whole as it does suite by suite.
#include "app/DemoScene.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/base/Assert.h"
#include "host/base/FileSystem.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneFixtures.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace RADudeda;

const std::string kFaultPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();
const Interface_ID kFaultCacheScript(0x43260e11, 0x030b3a19);

// A fresh folder per test, removed afterwards.
class FaultFolder : public TestFolder::Folder {
public:
    FaultFolder() : Folder("cachefaults") {}
    // The names of the .pfc files (and folders) in it, sorted.
    std::vector<std::string> FrameFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.path().extension() == ".pfc" && entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string FrameFileName(const std::string& base, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d.pfc", base.c_str(), frame);
    return name;
}

// Error entries of the core library's file writer (not the cache's own).
int CoreWriteErrors() {
    int n = 0;
    for (const LogRecord& r : GetHostLog().Entries()) n += r.type == SYSLOG_ERROR && r.title != "Cache Disk";
    return n;
}

// Error entries of the cache's own log that name the text (a frame that
// could not be written; one that could not be read is a warning).
int CacheReportsNaming(const std::string& text) {
    int n = 0;
    for (const LogRecord& r : GetHostLog().Entries())
        n += r.type == SYSLOG_ERROR && r.title == "Cache Disk" && r.text.find(text) != std::string::npos;
    return n;
}

// ---- the operators on a small system (no births: stepping is cheap) ----

class CacheFaultOperator : public ::testing::Test {
protected:
    // The cache-file class of this program, filed as a module of its own so
    // that it goes again after the test: a later test that loads the
    // plug-in modules finds the class directory as it was.
    static constexpr int kOwnClasses = 9797;
    void SetUp() override {
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(REF_TARGET_CLASS_ID, kCVNCacheFileClassID))
            classes.AddClass(GetCVNCacheFileDesc(), kOwnClasses);
        Interface* ip = GetCOREInterface();
        ip->ResetScene();
        ip->SetAnimRange(Interval(0, 4800));
        ip->SetTime(0, FALSE);
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
        GetHostLog().Clear();
        ClearStatusHistory();
    }
    void TearDown() override {
        system.reset();
        ui::SetProgressCancelHook(nullptr);
        ui::SetMessageBoxResponder(nullptr);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        GetClassDirectory().RemoveDllClasses(kOwnClasses);
    }
    // Places the operator in the event of a new system.
    template <class Op>
    Op* Place(Op* op) {
        INode* node = nullptr;
        {
            HoldSuspendGuard guard;
            node = GetCOREInterface()->CreateObjectNode(op, "Cache");
        }
        system = std::make_unique<SceneFixtures::ParticleSystem>("Cached", std::vector<INode*>{node});
        event = int(system->system->GetGroupNode(0)->GetHandle());
        return op;
    }
    static void Set(ReferenceTarget* op, ParamID id, int v) {
        HoldSuspendGuard guard;
        op->GetParamBlock(0)->SetValue(id, 0, v);
    }
    static void SetName(ReferenceTarget* op, const std::string& name) {
        HoldSuspendGuard guard;
        op->GetParamBlock(0)->SetValue(kCD_WriteToFile, 0, name.c_str());
    }
    static CacheUpdateOptions Quiet() {
        CacheUpdateOptions options;
        options.progressWindow = false;
        return options;
    }

    FaultFolder folder;
    std::unique_ptr<SceneFixtures::ParticleSystem> system;
    int event = 0;
};

// Frames 0 to 30 of the animation range; the frame file that cannot be made
// stops the update when the recorder moves on from it. The frames written
// before stay on disk and count, the failed one stays in memory and does
// not, and the reason names the native path and the system's cause. A disk
// that is full (here a file size limit, refused as a full disk is) is such a
// cause too; no failed file leaves a scratch file behind.
TEST_F(CacheFaultOperator, AFrameThatCannotBeWrittenStopsTheUpdateNamingThePath) {
    struct Case {
        const char* what;
        int blockedFrame;  // a folder where this frame's file goes; -1: none
        bool underAFile;   // Write_To_File's folder is a regular file
        int framesRecorded;
        std::vector<int> written;
        const char* cause;
        rlim_t fileLimit = 0;  // the largest file the disk takes; 0: no limit
    } cases[] = {
        {"folder is a file", -1, true, 0, {}, "Not a directory"},
        {"a folder in the place of frame 2", 2, false, 2, {0, 1}, "it is a folder, not a file"},
        {"a full disk", 0, false, 0, {}, "the file could not be written: File too large", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = folder.path / c.what;
        fs::create_directories(dir);
        std::string name = (dir / "smoke.pfc").string();
        std::string failed = (dir / FrameFileName("smoke", c.blockedFrame)).string();
        if (c.underAFile) {
            std::ofstream(dir / "plain.txt") << "not a folder";
            name = (dir / "plain.txt" / "smoke.pfc").string();
            failed = (dir / "plain.txt" / FrameFileName("smoke", 0)).string();
        } else if (!c.fileLimit) {
            fs::create_directories(failed);
        }
        auto* op = Place(static_cast<PFOperatorCacheDisk*>(GetPFOperatorCacheDiskDesc()->Create(FALSE)));
        SetName(op, name);
        GetHostLog().Clear();
        rlimit unlimited{};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileLimit) {
            const rlimit limited{c.fileLimit, unlimited.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        const CacheUpdateResult result = op->RunUpdate(Quiet());
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result.stopReason, "cache files could not be written: " + failed + ": " + c.cause);
        EXPECT_TRUE(result.refused);
        EXPECT_EQ(result.framesRecorded, c.framesRecorded);
        std::vector<std::string> expected;
        for (int f : c.written) expected.push_back(FrameFileName("smoke", f));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".pfc")
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected);
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " left behind";
        // The frame that could not be written is still held.
        const int kept = c.underAFile ? 0 : c.blockedFrame;
        ASSERT_NE(op->FrameObject(kept), nullptr);
        EXPECT_TRUE(op->FrameObject(kept)->HasUnsavedData());
        // Reported by its native path, once by the cache; the writer tried
        // it when the recorder left it and once more at the end.
        EXPECT_EQ(CacheReportsNaming(failed), 1);
        EXPECT_LE(CoreWriteErrors(), 2);
        system.reset();
        GetCOREInterface()->ResetScene();
    }
}

// A frame object whose write failed is passed over by the budget while more
// frames are loaded (before, every one of them wrote it again and the host
// logged and showed each failure); destruction, a retry point, writes it.
TEST_F(CacheFaultOperator, TheBudgetDoesNotRetryAFailedWriteForEveryLaterFrame) {
    const std::string name = folder / "blocked0002.pfc";
    fs::create_directories(name);  // a folder where the file goes
    CacheFileBudget budget(0);     // every object but the newest is unloaded
    auto failing = std::make_unique<CVNCacheFile>(name, name, 2, &budget);
    failing->AddStateFrame(7, 320, CreateParticleContainer(), {}, 0, 5);
    EXPECT_FALSE(failing->SaveIfChanged());
    std::vector<std::unique_ptr<CVNCacheFile>> later;
    for (int f = 3; f < 33; ++f) {
        const std::string other = folder / FrameFileName("other", f);
        later.push_back(std::make_unique<CVNCacheFile>(other, other, f, &budget));
        later.back()->AddStateFrame(7, f * 160, CreateParticleContainer(), {}, 0, 5);
    }
    EXPECT_EQ(CoreWriteErrors(), 1);
    int statusLines = 0;
    for (const StatusRecord& s : StatusHistory()) statusLines += s.text.find("Write Error") != std::string::npos;
    EXPECT_LE(statusLines, 1);
    EXPECT_EQ(CacheReportsNaming(HostPath(name.c_str())), 1);
    // The data is kept, loaded; the others were written and unloaded.
    EXPECT_TRUE(failing->HasUnsavedData());
    EXPECT_EQ(failing->LoadState(), kCacheFileLoaded);
    EXPECT_EQ(later.front()->LoadState(), kCacheFileUnloaded);
    EXPECT_TRUE(fs::is_regular_file(folder / FrameFileName("other", 3)));
    // Once the way is free, destruction writes it.
    fs::remove(name);
    failing.reset();
    CVNCacheFile back(name, name, 2, nullptr);
    TimeValue t = 320;
    EXPECT_TRUE(back.HasCachedData(7, t));
}

// The operators with their sampling rule counted: the recorder must not ask
// it once per tick of the range (480,001 times here) before anything shows.
class CountingSelective : public PFOperatorCacheSelective {
public:
    bool IsSampledTime(int eventID, TimeValue t) override {
        ++asked;
        return PFOperatorCacheSelective::IsSampledTime(eventID, t);
    }
    long asked = 0;
};

class CountingDisk : public PFOperatorCacheDisk {
public:
    bool IsSampledTime(int eventID, TimeValue t) override {
        ++asked;
        return PFOperatorCacheDisk::IsSampledTime(eventID, t);
    }
    long asked = 0;
};

// Both caches over 0 to 480,000 ticks (100 s), every 1000th frame: the
// window opens and its first update can cancel before any frame; run
// through, the four sampled times are recorded.
TEST_F(CacheFaultOperator, ALongRangeIsNotPlannedTickByTickAndCancelsFromTheStart) {
    GetCOREInterface()->SetAnimRange(Interval(0, 480000));
    for (bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "Cache Disk" : "Cache Selective");
        // Selective ids: sampling 4, Nth 5, update range 9, 10, 11; Disk:
        // sampling 4, Nth 5, update range 12, 13, 14.
        const ParamID rangeType = disk ? ParamID(kCD_UpdateRangeType) : ParamID(kCS_UpdateRangeType);
        const ParamID rangeEnd = disk ? ParamID(kCD_UpdateEndTime) : ParamID(kCS_UpdateEndTime);
        CountingSelective* selective = nullptr;
        CountingDisk* diskOp = nullptr;
        ReferenceTarget* op = nullptr;
        if (disk) {
            op = diskOp = Place(new CountingDisk);
            SetName(op, folder / "long.pfc");
        } else {
            op = selective = Place(new CountingSelective);
        }
        Set(op, kCS_SamplingType, kSampleNthFrame);
        Set(op, kCS_EveryNthFrame, 1000);
        Set(op, rangeType, 1);
        Set(op, rangeEnd, 480000);
        auto asked = [&] { return disk ? diskOp->asked : selective->asked; };
        auto run = [&](const CacheUpdateOptions& options) {
            return disk ? diskOp->RunUpdate(options) : selective->RunUpdate(options);
        };
        auto recordedTimes = [&] {
            std::vector<TimeValue> times;
            if (disk) {
                for (const std::string& file : folder.FrameFiles()) times.push_back(std::stoi(file.substr(4)) * 160);
            } else if (CacheStore* store = selective->FindStore(event)) {
                for (const CacheStateFrame* frame : store->stateFrames) times.push_back(frame->time);
            }
            return times;
        };

        // Cancel at the first chance, confirmed.
        ui::ResetForTests();
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
        ui::SetProgressCancelHook([](int, const std::string&) { return true; });
        CacheUpdateResult result = run(CacheUpdateOptions());
        ui::SetProgressCancelHook(nullptr);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.framesRecorded, 0);
        EXPECT_TRUE(recordedTimes().empty());
        EXPECT_LE(asked(), 10);
        ASSERT_FALSE(ui::ProgressCalls().empty());
        EXPECT_EQ(ui::ProgressCalls().front().kind, ui::ProgressCall::Start);

        // Run through.
        result = run(Quiet());
        EXPECT_EQ(result.stopReason, "");
        EXPECT_EQ(result.framesRecorded, 4);
        EXPECT_EQ(recordedTimes(), (std::vector<TimeValue>{0, 160000, 320000, 480000}));
        EXPECT_LE(asked(), 20);
        system.reset();
        GetCOREInterface()->ResetScene();
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
    }
}

// A change of a Cache Disk parameter is handled by the operator and goes no
// further, as for Cache Selective.
TEST_F(CacheFaultOperator, ACacheDiskParameterChangeStopsAtTheOperator) {
    auto* op = Place(static_cast<PFOperatorCacheDisk*>(GetPFOperatorCacheDiskDesc()->Create(FALSE)));
    IParamBlock2* block = op->GetParamBlock(0);
    for (ParamID id : {kCD_SamplingType, kCD_ExcludeShape, kCD_MemoryLimit, kCD_UseAt}) {
        Set(op, id, 1);
        PartID part = PART_ALL;
        EXPECT_EQ(op->NotifyRefChanged(FOREVER, block, part, REFMSG_CHANGE), REF_STOP) << id;
    }
    EXPECT_EQ(op->Budget().Limit(), 256);
}

// Stored sizes of frames and records (chunks 3040 and 4040) are the sizes
// measured when they were recorded, kept as stored (a container read back
// measures less than the live one did). A word no container can measure
// (negative, or more than the most one can) is damaged: the frame or record
// counts what its particles measure, and the log says so once per store
// (before, a huge word counted 2 GB a frame without a word). Two huge
// frames on one frame key of a Cache Selective, loaded and cleared, reached
// the counter assertion; a negative total never trimmed.
TEST_F(CacheFaultOperator, StoredSizesAreBoundedByWhatAContainerCanMeasure) {
    auto particles = [] {
        IObject* c = CreateParticleContainer();
        CacheFixtures::FillParticles(c, 20);
        return c;
    };
    IObject* probe = particles();
    const std::int64_t measured = ContainerSizeWords(probe);
    probe->DeleteIObject();
    ASSERT_GT(measured, 0);
    struct Case {
        const char* what;
        std::int64_t stored;
        std::int64_t loaded;
        bool damaged;
    } cases[] = {
        {"huge", 0x40000000, measured, true},
        {"the largest word a file holds", 0x7FFFFFFF, measured, true},
        {"negative (written as 0)", -5000, 0, false},
        {"as measured", measured, measured, false},
        {"as recorded live, more than the loaded particles measure", 3 * measured, 3 * measured, false},
        {"the most a container can measure", kMaxContainerWords, kMaxContainerWords, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* op = Place(new PFOperatorCacheSelective);
        // Two frames and a record on the frame key 160, saved as a scene has them.
        CacheStore written(event);
        written.AddStateFrame(100, particles(), {}, 0, c.stored);
        written.AddStateFrame(150, particles(), {}, 0, c.stored);
        IObject* waiting = particles();
        written.AddRecord(150, nullptr, waiting, c.stored);
        waiting->DeleteIObject();
        MemorySave save;
        save.BeginChunk(kCacheChunks::kStore);
        ASSERT_EQ(written.Save(&save), IO_OK);
        save.EndChunk();
        MemoryLoad load(save.Bytes());
        GetHostLog().Clear();
        ASSERT_EQ(op->Load(&load), IO_OK);
        std::vector<std::string> warnings;
        for (const LogRecord& r : GetHostLog().Entries())
            if (r.type == SYSLOG_WARN) warnings.push_back(r.title + ": " + r.text);
        EXPECT_EQ(warnings, c.damaged ? std::vector<std::string>{"Cache Selective: the cache store of event " +
                                                                 std::to_string(event) +
                                                                 " held 3 damaged sizes; they count what the "
                                                                 "particles measure"}
                                      : std::vector<std::string>{});
        ASSERT_EQ(op->Stores().size(), 1u);
        const CacheStore* store = op->Stores()[0];
        ASSERT_EQ(store->stateFrames.size(), 2u);
        for (const CacheStateFrame* frame : store->stateFrames) EXPECT_EQ(frame->sizeWords, c.loaded);
        ASSERT_EQ(store->records.size(), 1u);
        EXPECT_EQ(store->records[0]->sizeWords, c.loaded);
        const int assertions = AssertionCount();
        op->RecountMemory();
        EXPECT_EQ(op->TotalWords(), 3 * c.loaded);
        EXPECT_TRUE(op->ClearCacheInterval(event, Interval(0, 160)));
        EXPECT_EQ(op->TotalWords(), 0);
        EXPECT_EQ(AssertionCount(), assertions);
        system.reset();
        GetCOREInterface()->ResetScene();
    }
}

// Cache files are named by their native path: the report of a frame file
// that gives no data (Cache Disk builds its names with a backslash; the
// core's read error showed "<folder>/fr\\launch0004.pfc") and the core's
// write error (which named no file at all).
TEST_F(CacheFaultOperator, CacheFilesAreNamedByTheirNativePath) {
    fs::create_directories(folder.path / "fr");
    const std::string written = folder / "fr\\launch0004.pfc";  // as Cache Disk builds names
    const std::string native = folder / "fr/launch0004.pfc";
    std::ofstream(native, std::ios::binary) << std::string(700, 'x');
    GetHostLog().Clear();
    CVNCacheFile damaged(written, written, 4, nullptr);
    TimeValue t = 640;
    EXPECT_FALSE(damaged.HasCachedData(7, t));
    std::vector<std::string> reports;
    for (const LogRecord& r : GetHostLog().Entries()) reports.push_back(r.title + ": " + r.text);
    EXPECT_EQ(reports, std::vector<std::string>{"Cache Disk: The cache file \"" + native +
                                                "\" is damaged or truncated; frame 4 has no cached data"});

    // A write that cannot be made names the file it was for.
    GetHostLog().Clear();
    const std::string nowhere = folder / "no\\such\\launch0005.pfc";
    EXPECT_NE(Corvane::SaveCVNCacheToFile(&damaged, nowhere.c_str(), false), IO_OK);
    ASSERT_FALSE(GetHostLog().Entries().empty());
    EXPECT_EQ(GetHostLog().Entries().back().text, "File Write Error: " + (folder / "no/such/launch0005.pfc"));
}

// ---- the demo scenes ----

struct DemoCache {
    const char* name;
    INode* (*build)(int, int, std::string&);
    bool disk;
};

PFSystemObject* FaultSystemOf(INode* node) {
    return node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
}

FPInterface* CacheScriptOf(INode* node) {
    return static_cast<FPInterface*>(node->GetObjectRef()->GetInterface(kFaultCacheScript));
}

bool Invoke(FPInterface* cache, const char* function) {
    FPValue result;
    return cache->Invoke(cache->FindFn(function), 0, result) == FPS_OK && result.AsBool();
}

// The first difference of two snapshots, event and channel named.
std::string SnapshotDifference(const DemoRunFixtures::Snapshot& a, const DemoRunFixtures::Snapshot& b) {
    if (a.size() != b.size()) return "entry counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "entry " + std::to_string(i) + " (count or channel bytes) differs";
    return "";
}

// The launch scene with a cache in Event 1 (range 0 to 30): Update with
// every frame; the birth rate of Event 1 halved; Update again every 5th
// frame. Played back from the cache (Cache Disk from its files, memory
// cleared), every frame 0 to 30 equals a straight run of the edited system
// in every channel of both events: nothing of the first Update is left.
TEST(CacheFaultScenes, AnUpdateAfterAnEditReplacesItsRange) {
    const DemoCache caches[] = {{"Cache Disk", BuildCacheDiskScene, true},
                                {"Cache Selective", BuildCacheSelectiveScene, false}};
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kFaultPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    const int tpf = ip->GetTicksPerFrame();
    FaultFolder folder;
    for (const DemoCache& c : caches) {
        SCOPED_TRACE(c.name);
        ip->ResetScene();
        INode* systemNode = c.build(80, 10, error);
        ASSERT_NE(systemNode, nullptr) << error;
        ParticleSystemEngine& engine = FaultSystemOf(systemNode)->Engine();
        INode* cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), c.name);
        ASSERT_NE(cacheNode, nullptr);
        IParamBlock2* block = cacheNode->GetObjectRef()->GetParamBlock(0);
        FPInterface* cache = CacheScriptOf(cacheNode);
        ASSERT_NE(cache, nullptr);
        if (c.disk) block->SetValue(kCD_WriteToFile, 0, (folder.path / "launch.pfc").c_str());
        ASSERT_TRUE(Invoke(cache, "update"));
        if (c.disk) {
            EXPECT_EQ(folder.FrameFiles().size(), 31u);
        }

        ParticleEvent* event1 = engine.GetEvent(0);
        ParticleBirth birth = event1->GetBirth();
        birth.ratePerFrame /= 2;
        event1->SetBirth(birth);
        engine.Reset();
        engine.SetCachePlayback(false);
        const std::vector<DemoRunFixtures::Snapshot> straight = DemoRunFixtures::SnapshotsThrough(systemNode, 30);
        engine.SetCachePlayback(true);
        engine.Reset();

        block->SetValue(kCD_SamplingType, 0, kDiskSampleNthFrame);  // the same ids in both caches
        block->SetValue(kCD_EveryNthFrame, 0, 5);
        ASSERT_TRUE(Invoke(cache, "update"));
        if (c.disk) {
            std::vector<std::string> grid;
            for (int f = 0; f <= 30; f += 5) grid.push_back(FrameFileName("launch", f));
            EXPECT_EQ(folder.FrameFiles(), grid);
            ASSERT_TRUE(Invoke(cache, "clearMemory"));
        }
        engine.Reset();
        int differing = 0;
        for (int f = 0; f <= 30; ++f) {
            systemNode->EvalWorldState(f * tpf);
            const std::string difference =
                SnapshotDifference(DemoRunFixtures::TakeSnapshot(FaultSystemOf(systemNode)), straight[size_t(f)]);
            EXPECT_EQ(difference, "") << "frame " << f;
            differing += !difference.empty();
        }
        EXPECT_EQ(differing, 0);
        ip->ResetScene();
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
    }
}

// A cancelled Update leaves what lies beyond the point it reached: every
// frame file of the earlier Update after it stays, those it passed without
// writing before it are gone.
TEST(CacheFaultScenes, ACancelledUpdateKeepsTheFramesBeyondItsPoint) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kFaultPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    FaultFolder folder;
    ip->ResetScene();
    ASSERT_NE(BuildCacheDiskScene(80, 10, error), nullptr) << error;
    INode* cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), "Cache Disk");
    ASSERT_NE(cacheNode, nullptr);
    IParamBlock2* block = cacheNode->GetObjectRef()->GetParamBlock(0);
    block->SetValue(kCD_WriteToFile, 0, (folder.path / "launch.pfc").c_str());
    FPInterface* cache = CacheScriptOf(cacheNode);
    ASSERT_TRUE(Invoke(cache, "update"));
    ASSERT_EQ(folder.FrameFiles().size(), 31u);

    block->SetValue(kCD_SamplingType, 0, kDiskSampleNthFrame);
    block->SetValue(kCD_EveryNthFrame, 0, 10);
    ui::ResetForTests();
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
    // Frames 0, 10, 20, 30: Cancel after the second (50 %).
    ui::SetProgressCancelHook([](int percent, const std::string&) { return percent >= 50; });
    ASSERT_TRUE(Invoke(cache, "update"));
    ui::SetProgressCancelHook(nullptr);
    ui::SetMessageBoxResponder(nullptr);
    std::vector<std::string> expected{FrameFileName("launch", 0), FrameFileName("launch", 10)};
    for (int f = 11; f <= 30; ++f) expected.push_back(FrameFileName("launch", f));
    EXPECT_EQ(folder.FrameFiles(), expected);
    ip->ResetScene();
    ui::ResetForTests();
}

// The outcome of the operator's last Update.
const CacheUpdateResult& LastUpdateOf(INode* cacheNode) {
    static const CacheUpdateResult none;
    auto* report = static_cast<ICacheUpdateReport*>(
        GetPFObject(cacheNode->GetObjectRef())->GetInterface(CACHEUPDATEREPORT_INTERFACE));
    return report ? report->LastUpdate() : none;
}

// A demo cache scene built at a frame rate: Update every frame, then Event
// 1's birth rate halved, and the straight run of the edited system (no
// cache playback) frame by frame through frame 30.
struct EditedScene {
    INode* systemNode = nullptr;
    INode* cacheNode = nullptr;
    IParamBlock2* block = nullptr;
    FPInterface* cache = nullptr;
    std::vector<DemoRunFixtures::Snapshot> straight;

    bool Build(const DemoCache& c, const FaultFolder& folder, std::string& error) {
        Interface* ip = GetCOREInterface();
        ip->ResetScene();
        // The caches' range (Active Segment): frames 0 to 40 at this rate.
        ip->SetAnimRange(Interval(0, 40 * ip->GetTicksPerFrame()));
        systemNode = c.build(80, 10, error);
        if (!systemNode) return false;
        cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), c.name);
        block = cacheNode ? cacheNode->GetObjectRef()->GetParamBlock(0) : nullptr;
        cache = cacheNode ? CacheScriptOf(cacheNode) : nullptr;
        if (!block || !cache) {
            error = "no cache in the scene";
            return false;
        }
        if (c.disk) block->SetValue(kCD_WriteToFile, 0, (folder.path / "launch.pfc").c_str());
        if (!Invoke(cache, "update") || LastUpdateOf(cacheNode).framesRecorded != 31) {
            error = "the first Update did not record 31 frames";
            return false;
        }
        ParticleSystemEngine& engine = FaultSystemOf(systemNode)->Engine();
        ParticleEvent* event1 = engine.GetEvent(0);
        ParticleBirth birth = event1->GetBirth();
        birth.ratePerFrame /= 2;
        event1->SetBirth(birth);
        engine.Reset();
        engine.SetCachePlayback(false);
        straight = DemoRunFixtures::SnapshotsThrough(systemNode, 30);
        engine.SetCachePlayback(true);
        engine.Reset();
        return true;
    }
    // Frames 0 to 30 played back from the cache (Cache Disk from its files,
    // its memory cleared first) that differ from the straight run.
    std::vector<int> DifferingPlayback(bool disk) {
        if (disk) Invoke(cache, "clearMemory");
        ParticleSystemEngine& engine = FaultSystemOf(systemNode)->Engine();
        engine.Reset();
        const int tpf = GetCOREInterface()->GetTicksPerFrame();
        std::vector<int> differing;
        for (int f = 0; f <= 30; ++f) {
            systemNode->EvalWorldState(f * tpf);
            if (!SnapshotDifference(DemoRunFixtures::TakeSnapshot(FaultSystemOf(systemNode)), straight[size_t(f)])
                     .empty())
                differing.push_back(f);
        }
        return differing;
    }
};

// The demo scenes integrate every 160 ticks. After an edit, an Update with
// the sampled times on the integration steps, between them, or at a frame
// rate whose frame is not a whole number of steps (24 fps: 200 ticks) plays
// back every frame 0 to 30 as the straight run of the edited system, in
// every channel of both events: a state between two steps that is no frame
// is not recorded (the report says why), since the system would continue
// from it otherwise than a straight run does.
TEST(CacheFaultScenes, PlaybackEqualsAStraightRunWhereverTheSampledTimesFall) {
    struct Case {
        const char* what;
        int frameRate;
        int sampling;
        int nth;
        TimeValue start;
        int recorded;  // sampled times taken
        int dropped;   // sampled times left out
    } cases[] = {
        {"every 5th frame from 80, between two steps", 30, kSampleNthFrame, 5, 80, 0, 6},
        {"every 5th frame from 320, on a step", 30, kSampleNthFrame, 5, 320, 6, 0},
        {"every integration step at 24 fps", 24, kSampleIntegrationStep, 5, 0, 38, 0},
    };
    const DemoCache caches[] = {{"Cache Disk", BuildCacheDiskScene, true},
                                {"Cache Selective", BuildCacheSelectiveScene, false}};
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kFaultPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    FaultFolder folder;
    for (const Case& k : cases) {
        for (const DemoCache& c : caches) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.what);
            ip->SetFrameRate(k.frameRate);
            EditedScene scene;
            ASSERT_TRUE(scene.Build(c, folder, error)) << error;
            scene.block->SetValue(kCS_SamplingType, 0, k.sampling);  // the same ids in both caches
            scene.block->SetValue(kCS_EveryNthFrame, 0, k.nth);
            scene.block->SetValue(kCS_StartTime, 0, k.start);
            ASSERT_TRUE(Invoke(scene.cache, "update"));
            const CacheUpdateResult& update = LastUpdateOf(scene.cacheNode);
            EXPECT_EQ(update.framesRecorded, k.recorded);
            EXPECT_EQ(update.framesDropped, k.dropped);
            if (k.dropped > 0) {
                EXPECT_EQ(update.NothingRecordedText(),
                          "nothing recorded: the sampled times fall between the system's integration steps "
                          "(every 160 ticks from 0)");
            }
            EXPECT_EQ(scene.DifferingPlayback(c.disk), std::vector<int>{});
            ip->ResetScene();
            fs::remove_all(folder.path);
            fs::create_directories(folder.path);
        }
    }
    ip->SetFrameRate(30);
}

// An Update whose sampled times a setting of the cache leaves out counts
// only what it took and says why; what the cache held there before (frames
// of an Update before an edit) goes all the same, so nothing stale plays
// back: Cache Disk keeps no frame file of a dropped time, Cache Selective no
// state frame. (Use_At leaves out no time: a cache it keeps from recording
// records nothing and keeps what it holds, UpdateOutcomesTest.cpp.)
TEST(CacheFaultScenes, AnUpdateCountsOnlyTakenFramesAndLeavesNoStaleOne) {
    struct Case {
        const char* what;
        ParamID param;
        int value;
        int recorded, dropped;
        const char* reason;
        int outside;  // not reachable: outside the cache's range (never stepped to)
    } cases[] = {
        {"test results not cached", kCS_CacheTestResults, 0, 0, 31, "Cache Test Results is off", 0},
        // A custom range of frames 0 to 10.
        {"outside the range", kCS_RangeType, 1, 11, 0, "", 20},
    };
    const DemoCache caches[] = {{"Cache Disk", BuildCacheDiskScene, true},
                                {"Cache Selective", BuildCacheSelectiveScene, false}};
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kFaultPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    FaultFolder folder;
    for (const Case& k : cases) {
        for (const DemoCache& c : caches) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.what);
            EditedScene scene;
            ASSERT_TRUE(scene.Build(c, folder, error)) << error;
            scene.block->SetValue(kCS_StartTime, 0, 0);
            scene.block->SetValue(kCS_EndTime, 0, 10 * 160);
            scene.block->SetValue(k.param, 0, k.value);
            ASSERT_TRUE(Invoke(scene.cache, "update"));
            const CacheUpdateResult& update = LastUpdateOf(scene.cacheNode);
            EXPECT_EQ(update.framesRecorded, k.recorded);
            EXPECT_EQ(update.framesDropped, k.dropped);
            EXPECT_EQ(update.dropReason, k.reason);
            EXPECT_EQ(update.outsideRange, k.outside);
            EXPECT_EQ(update.NothingRecorded(), k.recorded == 0);
            // What is cached: the frames taken, nothing of the first Update.
            std::vector<std::string> expected;
            for (int f = 0; f < k.recorded; ++f) expected.push_back(FrameFileName("launch", f));
            if (c.disk) {
                EXPECT_EQ(folder.FrameFiles(), expected);
            } else {
                auto* selective = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
                size_t frames = 0;
                for (CacheStore* store : selective->Stores()) frames += store->stateFrames.size();
                EXPECT_EQ(frames, size_t(k.recorded) * 2);  // both events
            }
            // With the setting back, whatever plays back is the edited system.
            scene.block->SetValue(k.param, 0, k.param == kCS_CacheTestResults ? 1 : 0);
            EXPECT_EQ(scene.DifferingPlayback(c.disk), std::vector<int>{});
            ip->ResetScene();
            fs::remove_all(folder.path);
            fs::create_directories(folder.path);
        }
    }
}

// ---- through the program ----

// The program run with `args` and the test plug-ins (its output captured
// beside the fault folder), with `env` added to its environment.
ProgramRun::Result FaultProgram(const FaultFolder& folder, std::vector<std::string> args,
                                const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), ZAVA_PROGRAM);
    args.insert(args.end(), {"--plugins", kFaultPlugins});
    return ProgramRun::Run(args, folder / "program", env);
}

// "update-caches" on a scene whose frame files cannot be written (a folder
// in the place of each) prints the reason and exits with 1; "run" reports a
// frame file it cannot read once, by its native path.
TEST(CacheFaultProgram, UpdateCachesFailsOnUnwritableFramesAndRunReportsAnUnreadableOneOnce) {
    FaultFolder folder;
    const std::string scene = folder / "d.zvs";
    ProgramRun::Result demo = FaultProgram(
        folder, {"demo", "--scene", "cache-disk", "--frames", "40", "--particles-per-frame", "10", "--save", scene});
    ASSERT_TRUE(demo.Exited(0)) << demo.Describe();
    for (int f = 0; f <= 30; ++f) fs::create_directories(folder.path / FrameFileName("launch", f));
    ProgramRun::Result failed = FaultProgram(folder, {"update-caches", scene});
    EXPECT_TRUE(failed.Exited(1)) << failed.Describe();
    const std::string update = failed.out + failed.err;
    const std::string reason =
        "cache files could not be written: " + (folder / FrameFileName("launch", 0)) + ": it is a folder, not a file";
    // Frame 0's file is written when the recorder moves on to frame 1; it
    // could not be, so no frame was recorded, and the stop names frame 0.
    EXPECT_NE(update.find("Cache Disk: 0 frames recorded, stopped at frame 0: " + reason), std::string::npos) << update;
    EXPECT_EQ(update.find("Cache update complete"), std::string::npos) << update;
    EXPECT_TRUE(folder.FrameFiles().empty());

    // Written where it can be; then frame 5 damaged: run reports it once.
    for (int f = 0; f <= 30; ++f) fs::remove_all(folder.path / FrameFileName("launch", f));
    ProgramRun::Result written = FaultProgram(folder, {"update-caches", scene});
    EXPECT_TRUE(written.Exited(0)) << written.Describe();
    ASSERT_EQ(folder.FrameFiles().size(), 31u) << written.out;
    const std::string damaged = folder / FrameFileName("launch", 5);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << std::string(700, 'x');
    // The command names it itself; the log is not shown.
    ProgramRun::Result run = FaultProgram(folder, {"run", scene, "--frames", "40"}, {"ZAVA_LOG_STDERR"});
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    const std::string said = run.out + run.err;
    std::size_t mentions = 0;
    for (std::size_t at = said.find(damaged); at != std::string::npos; at = said.find(damaged, at + 1)) ++mentions;
    EXPECT_EQ(mentions, 1u) << said;
}

// "update-caches" on a Cache Disk used at render only records the frames a
// render plays. "run" and "render" name each frame file they could not use
// on stderr, one "warning:" line each, with no log variable set.
TEST(CacheFaultProgram, UpdateCachesFillsARenderOnlyCacheAndRunsNameEachUnreadableFrame) {
    FaultFolder folder;
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kFaultPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    ASSERT_NE(BuildCacheDiskScene(40, 10, error), nullptr) << error;
    INode* cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), "Cache Disk");
    ASSERT_NE(cacheNode, nullptr);
    cacheNode->GetObjectRef()->GetParamBlock(0)->SetValue(kCD_UseAt, 0, kDiskUseAtRender);
    const std::string renderOnly = folder / "render.zvs";
    ASSERT_EQ(SaveSceneFile(renderOnly), IO_OK);
    ip->ResetScene();
    ProgramRun::Result filled = FaultProgram(folder, {"update-caches", renderOnly});
    EXPECT_TRUE(filled.Exited(0)) << filled.Describe();
    EXPECT_NE(filled.out.find("Cache Disk: 31 frames recorded\n"), std::string::npos) << filled.out;
    EXPECT_EQ(folder.FrameFiles().size(), 31u);
    for (const auto& entry : fs::directory_iterator(folder.path))
        if (entry.path().extension() == ".pfc") fs::remove(entry.path());

    const std::string scene = folder / "d.zvs";
    ProgramRun::Result demo = FaultProgram(
        folder, {"demo", "--scene", "cache-disk", "--frames", "40", "--particles-per-frame", "10", "--save", scene});
    ASSERT_TRUE(demo.Exited(0)) << demo.Describe();
    ProgramRun::Result written = FaultProgram(folder, {"update-caches", scene});
    ASSERT_TRUE(written.Exited(0)) << written.Describe();
    ASSERT_EQ(folder.FrameFiles().size(), 31u) << written.out;
    // Frame 3 cut short, frame 4 with bytes changed in its middle, frame 5
    // not a cache file at all.
    std::vector<std::string> damaged;
    for (int f : {3, 4, 5}) damaged.push_back(folder / FrameFileName("launch", f));
    {
        const auto size = fs::file_size(damaged[0]);
        fs::resize_file(damaged[0], size / 2);
        std::fstream middle(damaged[1], std::ios::in | std::ios::out | std::ios::binary);
        middle.seekp(std::streamoff(fs::file_size(damaged[1]) / 2));
        middle << std::string(16, '\x5a');
        std::ofstream(damaged[2], std::ios::binary | std::ios::trunc) << std::string(700, 'x');
    }
    auto warningsNaming = [](const std::string& said, const std::string& command, const std::string& path) {
        const std::string line = "zavahost " + command + ": warning: Cache Disk: The cache file \"" + path + "\"";
        std::size_t n = 0;
        for (std::size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
        return n;
    };
    ProgramRun::Result run = FaultProgram(folder, {"run", scene, "--frames", "40"}, {"ZAVA_LOG_STDERR"});
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    for (const std::string& path : damaged) EXPECT_EQ(warningsNaming(run.err, "run", path), 1u) << run.err;
    EXPECT_EQ(warningsNaming(run.err, "run", folder / FrameFileName("launch", 6)), 0u) << run.err;
    // Frame 5 alone: its file and the two before it are looked at.
    ProgramRun::Result render =
        FaultProgram(folder, {"render", scene, "--frame", "5", "--out", folder / "frame5.png"}, {"ZAVA_LOG_STDERR"});
    EXPECT_TRUE(render.Exited(0)) << render.Describe();
    for (const std::string& path : damaged) EXPECT_EQ(warningsNaming(render.err, "render", path), 1u) << render.err;
}

}  // namespace
