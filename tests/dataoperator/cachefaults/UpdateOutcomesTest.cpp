// What an Update tells its caller, and what it leaves:
//   - through the program, "update-caches" exits with 1 and says why, in
//     words a user can act on, when an Update could not run (a Cache Disk
//     without a file name, an Update range that ends before it starts) or
//     stopped short (a memory limit, a frame file that cannot be written,
//     with the frames of an earlier Update it left named); before, these
//     printed "0 frames recorded" or "stopped: ..." and exited with 0;
//   - an Update of a cache that Use_At keeps from recording now (used in
//     the viewport only while rendering) records nothing
//     and keeps every frame the cache held: the files of a Cache Disk byte
//     for byte, the state frames of a Cache Selective as they were;
//   - a cancelled Update ends its progress window with where it stopped
//     and, when its range held frames of an earlier Update beyond that
//     point, "N frames of an earlier Update from frame F on kept".
#include "app/DemoScene.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "host/ui/Progress.h"
#include "tests/dataoperator/cachefaults/CacheDemoScene.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kOutcomePlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

class OutcomeFolder : public TestFolder::Folder {
public:
    OutcomeFolder() : Folder("updateoutcomes") {}
    // The .pfc files in it, by name, with their bytes.
    std::map<std::string, std::string> FrameFileBytes() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.path().extension() == ".pfc" && entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
            }
        return files;
    }
};

FPInterface* OutcomeCacheScript(INode* cacheNode) {
    return static_cast<FPInterface*>(cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
}

bool OutcomeInvoke(INode* cacheNode, const char* function) {
    FPInterface* cache = OutcomeCacheScript(cacheNode);
    FPValue result;
    return cache && cache->Invoke(cache->FindFn(function), 0, result) == FPS_OK && result.AsBool();
}

// The last text the progress window showed.
std::string LastProgressLine() {
    const std::vector<ui::ProgressCall>& calls = ui::ProgressCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == ui::ProgressCall::Update && !it->text.empty()) return it->text;
    return std::string();
}

using OutcomeScene = cachefaults_test::CacheDemoScene;

// "update-caches" on a saved scene whose cache cannot do its Update: exit
// code 1, the reason as the progress window's last line, in the cache's
// line and on the error stream. The last case has frames of an earlier
// Update (frames 0 to 30) and frame 5's file cannot be written (a folder in
// its place): the Update stops when it moves on to frame 6, counts the
// frames it kept (0 to 4), the 25 from 6 on that are the earlier Update's
// and frame 5, left empty.
TEST(UpdateOutcomes, UpdateCachesExitsWithOneAndSaysWhyWhenAnUpdateRecordsNothingOrStopsShort) {
    using namespace RADudeda;
    struct Case {
        const char* what;
        bool disk;
        std::function<void(const OutcomeScene&, const OutcomeFolder&)> set;
        const char* summary;  // the cache's line after "NODE: "
        const char* failure;  // after "zavahost update-caches: NODE: "
    };
    const Case cases[] = {
        {"a Cache Disk never given a file name", true,
         [](const OutcomeScene& s, const OutcomeFolder&) { s.block->SetValue(kCD_WriteToFile, 0, ""); },
         "nothing recorded: the cache has no file name", "nothing recorded: the cache has no file name"},
        {"a Cache Disk named by a folder only", true,
         [](const OutcomeScene& s, const OutcomeFolder& f) {
             s.block->SetValue(kCD_WriteToFile, 0, (f / "frames/").c_str());
         },
         "nothing recorded: the cache has no file name", "nothing recorded: the cache has no file name"},
        {"an Update range from 3200 to 1600", true,
         [](const OutcomeScene& s, const OutcomeFolder&) {
             s.block->SetValue(kCD_UpdateRangeType, 0, kDiskRangeCustom);
             s.block->SetValue(kCD_UpdateStartTime, 0, 3200);
             s.block->SetValue(kCD_UpdateEndTime, 0, 1600);
         },
         "nothing recorded: the Update range ends before it starts",
         "nothing recorded: the Update range ends before it starts"},
        {"a Cache Selective with a memory limit of 1 K", false,
         [](const OutcomeScene& s, const OutcomeFolder&) { s.block->SetValue(kCS_MemoryLimit, 0, 1); },
         "1 frame recorded, stopped at frame 1: the memory limit is reached; 30 frames left empty",
         "stopped at frame 1: the memory limit is reached; 30 frames left empty"},
        {"a frame file that cannot be written after an earlier Update", true,
         [](const OutcomeScene& s, const OutcomeFolder& f) {
             ASSERT_TRUE(OutcomeInvoke(s.cacheNode, "update"));
             ASSERT_EQ(f.FrameFileBytes().size(), 31u);
             std::filesystem::remove(f.path / cachefaults_test::CacheFrameFile(5));
             std::filesystem::create_directories(f.path / cachefaults_test::CacheFrameFile(5));
         },
         "5 frames recorded, stopped at frame 5: cache files could not be written: {folder}/launch0005.pfc: it is a "
         "folder, not a file; 25 frames of an earlier Update from frame 6 on kept; 1 frame left empty",
         "stopped at frame 5: cache files could not be written: {folder}/launch0005.pfc: it is a folder, not a "
         "file; 25 frames of an earlier Update from frame 6 on kept; 1 frame left empty"},
    };
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kOutcomePlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutcomeFolder folder;
        // A name the check refuses is warned about; nobody is at the screen.
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
        OutcomeScene scene;
        ASSERT_TRUE(scene.Build(c.disk, folder.path, error)) << error;
        c.set(scene, folder);
        const std::string file = folder / "scene.zvs";
        ASSERT_EQ(SaveSceneFile(file), IO_OK);
        ip->ResetScene();
        ui::SetMessageBoxResponder(nullptr);

        ProgramRun::Result run =
            ProgramRun::Run({ZAVA_PROGRAM, "update-caches", file, "--plugins", kOutcomePlugins}, folder / "program");
        auto fill = [&](std::string text) {
            const std::string mark = "{folder}";
            if (const std::size_t at = text.find(mark); at != std::string::npos)
                text.replace(at, mark.size(), folder.path.string());
            return text;
        };
        const std::string node = c.disk ? "Cache Disk" : "Cache Selective";
        EXPECT_TRUE(run.Exited(1)) << run.Describe();
        // The progress window's last line (as the cache's line, the count
        // first), then the cache's line.
        EXPECT_NE(run.out.find("  " + fill(c.summary) + "\n" + node + ": " + fill(c.summary) + "\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.err.find("zavahost update-caches: " + node + ": " + fill(c.failure) + "\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find("complete"), std::string::npos) << run.out;
    }
}

// The state frames of a Cache Selective: per event, each frame's time and
// container (the same objects while nothing replaces them).
std::map<int, std::vector<std::pair<TimeValue, IObject*>>> SelectiveFrames(INode* cacheNode) {
    auto* op = static_cast<RADudeda::PFOperatorCacheSelective*>(GetPFObject(cacheNode->GetObjectRef()));
    std::map<int, std::vector<std::pair<TimeValue, IObject*>>> frames;
    for (const CacheStore* store : op->Stores())
        for (const CacheStateFrame* frame : store->stateFrames)
            frames[store->eventID].emplace_back(frame->time, frame->container);
    return frames;
}

// An Update that Use_At keeps from recording: a cache used in the viewport
// only while the scene renders. After an Update of frames 0 to 30 that
// recorded, the second records nothing, says why as its last line, and
// every frame stays: the Cache Disk's 31 files byte for byte (before, each
// was deleted), the Cache Selective's state frames (before, all cleared).
TEST(UpdateOutcomes, AnUpdateThatUseAtKeepsFromRecordingKeepsEveryFrame) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kOutcomePlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    for (bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "Cache Disk used in the viewport, rendering"
                          : "Cache Selective used in the viewport, rendering");
        OutcomeFolder folder;
        OutcomeScene scene;
        ASSERT_TRUE(scene.Build(disk, folder.path, error)) << error;
        ASSERT_TRUE(OutcomeInvoke(scene.cacheNode, "update"));
        const std::map<std::string, std::string> files = folder.FrameFileBytes();
        const auto frames = disk ? decltype(SelectiveFrames(nullptr))() : SelectiveFrames(scene.cacheNode);
        if (disk) {
            ASSERT_EQ(files.size(), 31u);
        } else {
            ASSERT_EQ(frames.size(), 2u);  // both events, frames 0 to 30
            ASSERT_EQ(frames.begin()->second.size(), 31u);
        }
        scene.cacheNode->GetObjectRef()->RenderBegin(0, 0);
        ui::ClearProgressCalls();
        ASSERT_TRUE(OutcomeInvoke(scene.cacheNode, "update"));
        scene.cacheNode->GetObjectRef()->RenderEnd(0);
        EXPECT_EQ(LastProgressLine(), "nothing recorded: the cache is used in the viewport only");
        if (disk) {
            EXPECT_TRUE(folder.FrameFileBytes() == files) << "the frame files changed";
            EXPECT_EQ(folder.FrameFileBytes().size(), 31u);
        } else {
            EXPECT_TRUE(SelectiveFrames(scene.cacheNode) == frames) << "the state frames changed";
        }
        ip->ResetScene();
    }
}

// Both caches: an Update of frames 0 to 30, then one cancelled at 50 %
// (after frame 15, the 16th of 31 sampled times): the progress window's
// last line says where it stopped and that frames 16 to 30 are those of the
// earlier Update. A cancelled first Update has no earlier frames to name.
TEST(UpdateOutcomes, ACancelledUpdateSaysWhichFramesAreFromAnEarlierUpdate) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kOutcomePlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    for (bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "Cache Disk" : "Cache Selective");
        OutcomeFolder folder;
        OutcomeScene scene;
        ASSERT_TRUE(scene.Build(disk, folder.path, error)) << error;
        ui::ResetForTests();
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDYES; });
        auto cancelledUpdate = [&] {
            ui::ClearProgressCalls();
            ui::SetProgressCancelHook([](int percent, const std::string&) { return percent >= 50; });
            const bool ran = OutcomeInvoke(scene.cacheNode, "update");
            ui::SetProgressCancelHook(nullptr);
            return ran ? LastProgressLine() : std::string("the update did not run");
        };
        EXPECT_EQ(cancelledUpdate(), "16 frames recorded, stopped at frame 15: cancelled; 15 frames left empty");
        ASSERT_TRUE(OutcomeInvoke(scene.cacheNode, "update"));
        EXPECT_EQ(cancelledUpdate(),
                  "16 frames recorded, stopped at frame 15: cancelled; 15 frames of an earlier Update from frame 16 on "
                  "kept");
        ui::SetMessageBoxResponder(nullptr);
        ip->ResetScene();
        ui::ResetForTests();
    }
}

}  // namespace
