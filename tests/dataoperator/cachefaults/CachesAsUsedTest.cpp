// Caches as a user meets them, on the demo cache scenes (40 frames; the
// caches' Update range is frames 0 to 30):
//   - a repeat Update of a Cache Selective whose memory limit lies just
//     under its full cache records every frame again, in-process and on a
//     scene saved with its cache and loaded by the program (before, the
//     second Update stopped at once, or after the first frames of a load);
//   - a cache used at render only can be filled: its Update records with
//     the operator in its render state and leaves it as it was, so a
//     viewport lookup still finds nothing and a render plays the frames;
//   - the outcome says what happened: a cache in no particle system fails
//     with why, "1 frame", only frames whose data was kept count, the note
//     on an earlier Update's frames names the first frame not recorded, a
//     frame file that cannot be written names the system's cause;
//   - a Cache Disk whose frames' folder is a plain file says so when "run"
//     replays it.
#include "app/DemoScene.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "tests/dataoperator/cachefaults/CacheDemoScene.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace RADudeda;

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

class UsedFolder : public TestFolder::Folder {
public:
    UsedFolder() : Folder("cachesasused") {}
    int FrameFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.path().extension() == ".pfc" && entry.is_regular_file()) ++count;
        return count;
    }
};

struct UsedScene : cachefaults_test::CacheDemoScene {
    // Runs the script's Update; answers its outcome.
    CacheUpdateResult Update() const {
        auto* cache = static_cast<FPInterface*>(
            cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
        FPValue result;
        EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
        auto* report = static_cast<ICacheUpdateReport*>(
            GetPFObject(cacheNode->GetObjectRef())->GetInterface(CACHEUPDATEREPORT_INTERFACE));
        return report ? report->LastUpdate() : CacheUpdateResult();
    }
    // The group handle of the system's first event (the cache's key).
    int FirstEvent() const {
        auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
        INode* group = system ? system->Engine().GetEvent(0)->GetGroupNode() : nullptr;
        return group ? static_cast<int>(group->GetHandle()) : 0;
    }
};

class CachesAsUsed : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        ui::SetMessageBoxResponder(nullptr);
    }
};

// The limit is set to just under the cache's full size (what a first Update
// with room to spare leaves): the last frame carries the total past it, as
// the limit allows one frame to. A second Update of the unchanged scene
// replaces each frame by one of its own size, so it records all 31 again.
// The same scene saved with its cache and loaded by the program (its
// counters recounted before the limit is tested) does so too.
TEST_F(CachesAsUsed, ARepeatUpdateNearTheMemoryLimitRecordsEveryFrameAgain) {
    UsedFolder folder;
    UsedScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(false, folder.path, error)) << error;
    const CacheUpdateResult roomy = scene.Update();
    ASSERT_EQ(roomy.framesRecorded, 31) << roomy.SummaryText();
    const int full = scene.block->GetInt(kCS_TotalWords, 0);
    ASSERT_GT(full, 2 * 256);
    auto* op = static_cast<PFOperatorCacheSelective*>(GetPFObject(scene.cacheNode->GetObjectRef()));
    op->Clear();
    ASSERT_EQ(scene.block->GetInt(kCS_TotalWords, 0), 0);
    scene.block->SetValue(kCS_MemoryLimit, 0, (full - 1) / 256);  // under the full cache by less than 1 K

    for (const char* which : {"first", "second", "third"}) {
        SCOPED_TRACE(which);
        const CacheUpdateResult update = scene.Update();
        EXPECT_FALSE(update.Failed()) << update.SummaryText();
        EXPECT_EQ(update.SummaryText(), "31 frames recorded");
        EXPECT_EQ(scene.block->GetInt(kCS_TotalWords, 0), full);
    }

    const std::string file = folder / "limit.zvs";
    ASSERT_EQ(SaveSceneFile(file), IO_OK);
    GetCOREInterface()->ResetScene();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ProgramRun::Result update = ProgramRun::Run(
            {ZAVA_PROGRAM, "update-caches", file, "--save", file, "--plugins", kPlugins}, folder / "program");
        EXPECT_TRUE(update.Exited(0)) << update.Describe();
        EXPECT_NE(update.out.find("Cache Selective: 31 frames recorded\n"), std::string::npos) << update.out;
    }
}

// Use_At Render, set before the first Update (the change clears the cache):
// the Update records frames 0 to 30 (before: "nothing recorded: the cache is
// used at render only"), the operator is outside its render state again
// (a viewport lookup finds nothing), and within a render the frames play.
TEST_F(CachesAsUsed, AnUpdateOfARenderOnlyCacheRecordsWhatARenderPlays) {
    for (bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "Cache Disk" : "Cache Selective");
        UsedFolder folder;
        UsedScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(disk, folder.path, error)) << error;
        scene.block->SetValue(disk ? ParamID(kCD_UseAt) : ParamID(kCS_UseAt), 0,
                              disk ? int(kDiskUseAtRender) : int(kUseAtRender));
        const CacheUpdateResult update = scene.Update();
        EXPECT_EQ(update.SummaryText(), "31 frames recorded");
        EXPECT_FALSE(update.Failed());
        if (disk) {
            EXPECT_EQ(folder.FrameFiles(), 31);
        }

        ICVNCache* cache = GetCacheInterfaceOfNode(scene.cacheNode);
        ASSERT_NE(cache, nullptr);
        const int event = scene.FirstEvent();
        TimeValue at = 1600;
        EXPECT_FALSE(cache->HasCachedData(event, at)) << "a viewport lookup of a render-only cache";
        bool played = false;
        GetCOREInterface()->RenderFrame(1600, [&] {
            TimeValue t = 1600;
            played = cache->HasCachedData(event, t) && t == 1600;
        });
        EXPECT_TRUE(played) << "the render finds frame 10";
        at = 1600;
        EXPECT_FALSE(cache->HasCachedData(event, at)) << "after the render";
    }
}

// What an outcome says, case by case. The Cache Disk cases first record
// frames 0 to 30, then make one frame file read-only: its frame is taken
// but cannot be written, so it is not counted, the Update stops when it
// moves on, and the file still holds the earlier Update's data.
TEST_F(CachesAsUsed, EveryOutcomeSaysWhatHappened) {
    struct Case {
        const char* what;
        bool disk;
        std::function<void(UsedScene&, const UsedFolder&)> set;
        const char* summary;
        bool failed;
    };
    auto readOnly = [](int frame) {
        return [frame](UsedScene& s, const UsedFolder& f) {
            ASSERT_EQ(s.Update().framesRecorded, 31);
            namespace fs = std::filesystem;
            fs::permissions(f.path / cachefaults_test::CacheFrameFile(frame),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        };
    };
    const Case cases[] = {
        {"a cache whose particle system was deleted", false,
         [](UsedScene& s, const UsedFolder&) { GetCOREInterface()->DeleteNode(s.systemNode); },
         "nothing recorded: the cache is in no particle system", true},
        {"a memory limit of 1 K", false,
         [](UsedScene& s, const UsedFolder&) { s.block->SetValue(kCS_MemoryLimit, 0, 1); },
         "1 frame recorded, stopped at frame 1: the memory limit is reached", true},
        {"frame 0's file read-only", true, readOnly(0),
         "0 frames recorded, stopped at frame 1: cache files could not be written: {folder}/launch0000.pfc: the file "
         "is read-only; frames from 0 on are from an earlier Update",
         true},
        {"frame 10's file read-only", true, readOnly(10),
         "10 frames recorded, stopped at frame 11: cache files could not be written: {folder}/launch0010.pfc: the "
         "file is read-only; frames from 10 on are from an earlier Update",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsedFolder folder;
        UsedScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(c.disk, folder.path, error)) << error;
        c.set(scene, folder);
        const CacheUpdateResult update = scene.Update();
        std::string expected = c.summary;
        if (const std::size_t at = expected.find("{folder}"); at != std::string::npos)
            expected.replace(at, 8, folder.path.string());
        EXPECT_EQ(update.SummaryText(), expected);
        EXPECT_EQ(update.Failed(), c.failed);
        std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
    }
}

// A Cache Disk whose Write_To_File lies in a "folder" that is a plain file:
// "run" replays the scene and warns that the folder is a file (before, it
// ran without a word). Its exit code stays 0: the run itself computed.
TEST_F(CachesAsUsed, ARunSaysWhenTheFramesFolderIsAPlainFile) {
    UsedFolder folder;
    UsedScene scene;
    std::string error;
    ASSERT_TRUE(scene.Build(true, folder.path, error)) << error;
    { std::ofstream(folder / "plain") << "not a folder\n"; }
    scene.block->SetValue(kCD_WriteToFile, 0, (folder.path / "plain" / "launch.pfc").c_str());
    const std::string file = folder / "plain-folder.zvs";
    ASSERT_EQ(SaveSceneFile(file), IO_OK);
    GetCOREInterface()->ResetScene();
    ProgramRun::Result run =
        ProgramRun::Run({ZAVA_PROGRAM, "run", file, "--frames", "5", "--plugins", kPlugins}, folder / "program");
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("The cache folder \"" + (folder.path / "plain").string() + "\" is a file, not a folder"),
              std::string::npos)
        << said;
}

}  // namespace
