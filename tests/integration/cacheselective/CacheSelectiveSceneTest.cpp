// The cache-selective demo scene end to end: Update records frames 0 to 30;
// played back, those frames come from the cache (no Data Operator runs on
// them) and equal a straight run byte for byte, and the run goes on to 40
// like the straight one. Through the program: "update-caches" saves the
// filled cache with the scene, and "run" of that file in a new process
// prints the plain run's counts and the frames that came from the cache.
// The rollout's Update button in the command panel records the range with
// its script lines; its picture after the Update goes to the build folder
// (dataop-cache-selective-rollout.png).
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
    // The scene's range is Custom 0 to 30 for Update and Clear.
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
              (std::vector<std::string>{"-- Maxscript prototype:", "-- $'Cache Operator Name'.Update()"}));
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
    // Tall enough for the whole rollout.
    HWND panel = ip->GetCommandPanel()->GetHWnd();
    RECT frame{};
    GetWindowRect(panel, &frame);
    SetWindowPos(panel, nullptr, 0, 0, frame.right - frame.left, 760, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   std::string(ZAVA_BUILD_DIR) + "/dataop-cache-selective-rollout.png"));
    ip->CloseCommandPanel();
    ip->SetTime(0);
    ip->ResetScene();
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
