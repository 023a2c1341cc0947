// The cache-disk demo scene end to end, writing into a temporary folder:
// Update writes one frame file per sampled frame (0 to 30); played back,
// those frames come from the files and equal a straight run byte for byte;
// Clear Memory keeps the files, Clear over a range deletes exactly its
// frames; an independent reader of compound files lists a frame file's
// streams. In the command panel the rollout's file button shows the trimmed
// base, its Update and Clear buttons run the commands with their script lines,
// and its picture goes to the build folder (dataop-cache-disk-rollout.png).
// Through the program: "update-caches" writes the frame files
// beside the saved scene, and "run" in a new process plays them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/TestFolder.h"

using namespace DemoRunFixtures;

namespace {

namespace fs = std::filesystem;

const std::string kPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();
const Interface_ID kCacheScript(0x43260e11, 0x030b3a19);

std::string Program(const std::string& args) { return ProgramOutput(ZAVA_PROGRAM, args, kPlugins); }

std::vector<std::string> FrameFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".pfc") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Launch(int from, int to) {
    std::vector<std::string> names;
    for (int f = from; f <= to; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "launch%04d.pfc", f);
        names.push_back(name);
    }
    return names;
}

class TempDir {
public:
    explicit TempDir(const char* tag) : path(fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

}  // namespace

TEST(CacheDiskScene, UpdatedFramesPlayBackFromTheFilesLikeTheStraightRun) {
    TempDir dir("cachedisk_scene_");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* systemNode = BuildCacheDiskScene(80, 10, error);
    ASSERT_NE(systemNode, nullptr) << error;
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    const int tpf = ip->GetTicksPerFrame();
    const std::vector<Snapshot> straight = SnapshotsThrough(systemNode, 40);

    INode* cacheNode = FindNodeNamed(ip->GetRootNode(), "Cache Disk");
    ASSERT_NE(cacheNode, nullptr);
    Object* cacheObject = cacheNode->GetObjectRef();
    cacheObject->GetParamBlock(0)->SetValue(7, 0, (dir.path / "launch.pfc").c_str());
    auto* cache = static_cast<FPInterface*>(cacheObject->GetInterface(kCacheScript));
    ASSERT_NE(cache, nullptr);
    FPValue result;
    ASSERT_EQ(cache->Invoke(cache->FindFn("update"), 0, result), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(FrameFiles(dir.path), Launch(0, 30));

    // Memory cleared, every frame played comes from its file again (frame 0
    // is where the system stands after the clear's notification reset it).
    ASSERT_EQ(cache->Invoke(cache->FindFn("clearMemory"), 0, result), FPS_OK);
    EXPECT_EQ(FrameFiles(dir.path), Launch(0, 30));
    std::vector<DemoFrame> rows = RunDemoFrames(systemNode, 40, nullptr);
    ASSERT_EQ(rows.size(), 41u);
    for (int f = 0; f <= 40; ++f) {
        systemNode->EvalWorldState(f * tpf);
        EXPECT_TRUE(TakeSnapshot(system) == straight[size_t(f)]) << "frame " << f;
        if (f > 0) {
            EXPECT_EQ(rows[size_t(f)].fromCache, f <= 30) << "frame " << f;
        }
    }

    // Clear over frames 10 to 12 deletes exactly those files.
    IParamBlock2* block = cacheObject->GetParamBlock(0);
    block->SetValue(13, 0, 10 * tpf);
    block->SetValue(14, 0, 12 * tpf);
    ASSERT_EQ(cache->Invoke(cache->FindFn("clear"), 0, result), FPS_OK);
    std::vector<std::string> kept = Launch(0, 9), rest = Launch(13, 30);
    kept.insert(kept.end(), rest.begin(), rest.end());
    EXPECT_EQ(FrameFiles(dir.path), kept);

    // An independent reader lists the frame file's streams.
    const std::string listing = CommandOutput(
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(sorted('/'.join(e) for e in o.listdir()))\" '" +
        (dir.path / "launch0005.pfc").string() + "' 2>&1");
    EXPECT_EQ(listing, "['ClassDirectory3', 'Corvane Cache Data', 'DllDirectory']\n");
    ip->ResetScene();
}

TEST(CacheDiskScene, TheProgramWritesFramesBesideTheSceneAndPlaysThemInANewProcess) {
    TempDir dir("cachedisk_program_");
    const std::string d = (dir.path / "d.zvs").string();
    std::string demo = Program("demo --scene cache-disk --frames 40 --particles-per-frame 10 --save " + d);
    ASSERT_NE(demo.find("saved"), std::string::npos) << demo;
    std::string update = Program("update-caches " + d);
    EXPECT_NE(update.find("Cache Disk: 31 frames recorded"), std::string::npos) << update;
    EXPECT_EQ(FrameFiles(dir.path), Launch(0, 30));
    std::string cached = Program("run " + d + " --frames 40");
    ASSERT_EQ(CountRows(demo).size(), 41u) << demo;
    EXPECT_EQ(CountRows(cached), CountRows(demo));
    EXPECT_NE(cached.find("frames from a cache 31"), std::string::npos) << cached;
}

TEST(CacheDiskScene, TheRolloutsButtonsInTheCommandPanel) {
    TempDir dir("cachedisk_rollout_");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* systemNode = BuildCacheDiskScene(80, 10, error);
    ASSERT_NE(systemNode, nullptr) << error;
    INode* cacheNode = FindNodeNamed(ip->GetRootNode(), "Cache Disk");
    ASSERT_NE(cacheNode, nullptr);
    ASSERT_EQ(cacheNode->GetObjectRef()->ClassID(), RADudeda::kCacheDiskClassID);
    auto* cache = static_cast<RADudeda::PFOperatorCacheDisk*>(cacheNode->GetObjectRef());
    IParamBlock2* block = cache->GetParamBlock(0);
    block->SetValue(RADudeda::kCD_WriteToFile, 0, (dir.path / "smoke.pfc").c_str());
    block->SetValue(RADudeda::kCD_UpdateEndTime, 0, 5 * ip->GetTicksPerFrame());

    ip->OpenCommandPanel();
    ip->EditObject(cacheNode);
    IParamMap2* map = block->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    auto text = [dialog](int id) {
        char buffer[256] = {};
        GetWindowText(GetDlgItem(dialog, id), buffer, sizeof buffer);
        return std::string(buffer);
    };
    // The file button: the trimmed base; custom Update/Clear range enabled,
    // the custom cache range and the post-cache list not.
    EXPECT_EQ(text(1049), "smoke");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1384)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1165)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1392)));
    ICustButton* update = GetICustButton(GetDlgItem(dialog, 1046));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetType(), CBT_CHECK);
    ReleaseICustButton(update);

    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    SendMessage(dialog, WM_COMMAND, 1046, LPARAM(GetDlgItem(dialog, 1046)));
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Update()"}));
    EXPECT_EQ(cache->LastUpdate().framesRecorded, 6);
    std::vector<std::string> files = FrameFiles(dir.path);
    EXPECT_EQ(files.size(), 6u);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1046)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1045)));

    recorder->ClearLines();
    SendMessage(dialog, WM_COMMAND, 1045, LPARAM(GetDlgItem(dialog, 1045)));
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Clear()"}));
    EXPECT_TRUE(FrameFiles(dir.path).empty());
    recorder->ClearLines();
    recorder->Disable();

    HWND panel = ip->GetCommandPanel()->GetHWnd();
    RECT frame{};
    GetWindowRect(panel, &frame);
    SetWindowPos(panel, nullptr, 0, 0, frame.right - frame.left, 760, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(ui::WriteWindowPng(panel, TestFolder::InProcess("dataop-cache-disk-rollout.png")));
    ip->ResetScene();
}
