// The cache-selective demo scene end to end: Update records frames 0 to 30;
// played back, those frames come from the cache (no Data Operator runs on
// them) and equal a straight run byte for byte, and the run goes on to 40
// like the straight one. Through the program: "update-caches" saves the
// filled cache with the scene, and "run" of that file in a new process
// prints the plain run's counts and the frames that came from the cache.
// The rollout's Update button in the command panel records the range with
// its script lines; its picture after the Update goes to the build folder
// (dataop-cache-selective-rollout.png).
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/HostServices.h"
#include "host/ui/Gdi.h"
#include "host/ui/Progress.h"
#include "host/ui/Window.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/TestFolder.h"

using namespace DemoRunFixtures;

namespace {

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

std::string Program(const std::string& args) { return ProgramOutput(ZAVA_PROGRAM, args, kPlugins); }

}  // namespace

TEST(CacheSelectiveScene, UpdatedFramesPlayBackLikeTheStraightRun) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* systemNode = BuildCacheSelectiveScene(80, 10, error);
    ASSERT_NE(systemNode, nullptr) << error;
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    const int tpf = ip->GetTicksPerFrame();
    const std::vector<Snapshot> straight = SnapshotsThrough(systemNode, 40);

    // Update through the script interface, as "update-caches" calls it.
    INode* cacheNode = FindNodeNamed(ip->GetRootNode(), "Cache Selective");
    ASSERT_NE(cacheNode, nullptr);
    auto* cache = static_cast<FPInterface*>(cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
    ASSERT_NE(cache, nullptr);
    FPValue result;
    ASSERT_EQ(cache->Invoke(cache->FindFn("update"), 0, result), FPS_OK);
    EXPECT_TRUE(result.AsBool());

    std::vector<DemoFrame> rows = RunDemoFrames(systemNode, 40, nullptr);
    ASSERT_EQ(rows.size(), 41u);
    // Played again frame by frame: 0 to 30 from the cache without a Data
    // Operator step, the rest computed, every frame equal to the straight run.
    const int restored = system->Engine().NumRestoredFrames();
    EXPECT_GE(restored, 31);
    for (int f = 0; f <= 40; ++f) {
        systemNode->EvalWorldState(f * tpf);
        EXPECT_TRUE(TakeSnapshot(system) == straight[size_t(f)]) << "frame " << f;
        EXPECT_EQ(rows[size_t(f)].fromCache, f <= 30) << "frame " << f;
        if (f <= 30) {
            EXPECT_EQ(rows[size_t(f)].dataOperatorMs, 0.0) << "frame " << f;
        }
    }
    ip->ResetScene();
}

TEST(CacheSelectiveScene, TheRolloutsUpdateButtonRecordsTheRangeAndShowsTheMemory) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* systemNode = BuildCacheSelectiveScene(80, 10, error);
    ASSERT_NE(systemNode, nullptr) << error;
    INode* cacheNode = FindNodeNamed(ip->GetRootNode(), "Cache Selective");
    ASSERT_NE(cacheNode, nullptr);
    // The object comes from the loaded module: its class is checked by id.
    ASSERT_EQ(cacheNode->GetObjectRef()->ClassID(), RADudeda::kCacheSelectiveClassID);
    auto* cache = static_cast<RADudeda::PFOperatorCacheSelective*>(cacheNode->GetObjectRef());
    IParamBlock2* block = cache->GetParamBlock(0);

    ip->OpenCommandPanel();
    ip->EditObject(cacheNode);
    IParamMap2* map = block->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    auto text = [dialog](int id) {
        char buffer[64] = {};
        GetWindowText(GetDlgItem(dialog, id), buffer, sizeof buffer);
        return std::string(buffer);
    };
    EXPECT_EQ(text(1180), "0");
    // The times are held in ticks and shown in frames: the scene's range is
    // Custom 0 to 30, for recording and for Update and Clear.
    EXPECT_EQ(block->GetTimeValue(RADudeda::kCS_EndTime, 0), 30 * ip->GetTicksPerFrame());
    for (int id : {1232, 1383}) EXPECT_EQ(text(id), "0") << id;
    for (int id : {1239, 1385}) EXPECT_EQ(text(id), "30") << id;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1384)));
    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    // While the Update runs (seen from its progress window) neither button
    // can be pressed.
    int updates = 0;
    bool buttonOn = false;
    ui::SetProgressCancelHook([&](int, const std::string&) {
        ++updates;
        buttonOn = buttonOn || IsWindowEnabled(GetDlgItem(dialog, 1045)) || IsWindowEnabled(GetDlgItem(dialog, 1046));
        return false;
    });
    SendMessage(dialog, WM_COMMAND, 1046, LPARAM(GetDlgItem(dialog, 1046)));
    ui::SetProgressCancelHook(nullptr);
    EXPECT_GT(updates, 0);
    EXPECT_FALSE(buttonOn);
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Update()"}));
    recorder->ClearLines();
    EXPECT_EQ(cache->LastUpdate().framesRecorded, 31);
    EXPECT_TRUE(cache->LastUpdate().stopReason.empty()) << cache->LastUpdate().stopReason;
    // One store per event of the system, each with frames 0 to 30.
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(cache->Stores().size(), size_t(system->Engine().NumEvents()));
    for (CacheStore* store : cache->Stores()) EXPECT_EQ(store->stateFrames.size(), 31u);
    EXPECT_EQ(text(1180), std::to_string(cache->TotalWords() >> 8));
    EXPECT_GT(cache->TotalWords() >> 8, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1045)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1046)));
    // The current frame's share follows the time slider.
    ip->SetTime(20 * ip->GetTicksPerFrame());
    EXPECT_EQ(text(1173), std::to_string(block->GetInt(RADudeda::kCS_FrameK, 20 * ip->GetTicksPerFrame())));
    EXPECT_NE(text(1173), "0");
    // A click on the Update/Clear End Time's up arrow adds a frame.
    HWND arrows = GetDlgItem(dialog, 1386);
    RECT r{};
    GetClientRect(arrows, &r);
    ui::Click(arrows, POINT{r.right / 2, 1});
    EXPECT_EQ(block->GetTimeValue(RADudeda::kCS_UpdateEndTime, 0), 31 * ip->GetTicksPerFrame());
    EXPECT_EQ(text(1385), "31");
    // Made tall enough for the whole rollout: the memory figures at its foot
    // lie within the panel.
    HWND panel = ip->GetCommandPanel()->GetHWnd();
    ip->GetCommandPanel()->FitToContent();
    RECT frame{}, figures{};
    GetWindowRect(panel, &frame);
    GetWindowRect(GetDlgItem(dialog, 1173), &figures);
    EXPECT_LE(figures.bottom, frame.bottom);
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("dataop-cache-selective-rollout.png")));
    ip->CloseCommandPanel();
    ip->SetTime(0);
    ip->ResetScene();
}

// "zavahost panel --png" pictures the whole panel: the Cache Selective rollout
// with its memory figures at the foot, however tall the rollout is.
TEST(CacheSelectiveScene, ThePanelPictureHoldsTheWholeRollout) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    ASSERT_NE(BuildCacheSelectiveScene(40, 10, error), nullptr) << error;
    INode* cacheNode = FindNodeNamed(ip->GetRootNode(), "Cache Selective");
    ASSERT_NE(cacheNode, nullptr);
    ip->OpenCommandPanel();
    ip->EditObject(cacheNode);
    IParamMap2* map = cacheNode->GetObjectRef()->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    RECT rollout{};
    GetWindowRect(map->GetHWnd(), &rollout);
    ip->CloseCommandPanel();
    ip->ResetScene();

    const std::string dir = std::filesystem::temp_directory_path() / ("cachepanel_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string scene = dir + "/c.zvs", png = dir + "/panel.png";
    Program("demo --scene cache-selective --frames 40 --particles-per-frame 10 --save " + scene);
    ProgramRun::Result run = ProgramRun::Run(
        {ZAVA_PROGRAM, "panel", scene, "--node", "Cache Selective", "--png", png, "--plugins", kPlugins}, dir + "/run");
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const int height = cairo_image_surface_get_height(picture);
    cairo_surface_destroy(picture);
    std::filesystem::remove_all(dir);
    // The rollout, its title bar (18 px) and the panel's caption (20 px).
    EXPECT_GE(height, (rollout.bottom - rollout.top) + 18 + 20) << "the picture cuts the rollout";
}

TEST(CacheSelectiveScene, TheProgramUpdatesSavesAndPlaysBackInANewProcess) {
    const std::string dir = std::filesystem::temp_directory_path() / ("cacheselective_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string c = dir + "/c.zvs", d = dir + "/d.zvs";
    std::string demo = Program("demo --scene cache-selective --frames 40 --particles-per-frame 10 --save " + c);
    ASSERT_NE(demo.find("saved"), std::string::npos) << demo;
    std::string update = Program("update-caches " + c + " --save " + d);
    EXPECT_NE(update.find("Cache Selective: 31 frames recorded"), std::string::npos) << update;
    EXPECT_NE(update.find("Cache update complete"), std::string::npos) << update;
    std::string cached = Program("run " + d + " --frames 40");
    std::filesystem::remove_all(dir);
    // The demo's own run is the plain run (a saved scene runs alike).
    ASSERT_EQ(CountRows(demo).size(), 41u) << demo;
    EXPECT_EQ(CountRows(cached), CountRows(demo));
    EXPECT_EQ(demo.find("frames from a cache"), std::string::npos);
    EXPECT_NE(cached.find("frames from a cache 31"), std::string::npos) << cached;
}
