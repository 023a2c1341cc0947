// A change of a cache's sampling, then Update, over the same cache: the
// demo cache scene (its Update range frames 0 to 30), Updated every frame,
// then every 5th frame, every 2nd frame, every integration step, and every
// frame again. For Cache Disk the Updates share one folder of frame files,
// each finding the files the one before it wrote. No Update warns of a file
// the program wrote itself (before, an Update with a coarser sampling read
// the files it passed over and called each one damaged); each counts the
// sampled times of the range; the playback afterwards plays from the cache
// exactly the frames whose times the Update recorded. A frame file damaged
// by hand at a frame the next Update writes is still told by that Update;
// one at a frame it passes over is not its to judge (it goes with the rest
// of what the Update replaces).
#include "app/DemoScene.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/base/Log.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "tests/dataoperator/cachefaults/CacheDemoScene.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace RADudeda;
namespace fs = std::filesystem;

const std::string kSamplingPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();

struct Sampling {
    const char* name;
    int type;
    int nth;
};

const Sampling kSamplings[] = {
    {"every frame", kDiskSampleEveryFrame, 1},       {"every 5th frame", kDiskSampleNthFrame, 5},
    {"every 2nd frame", kDiskSampleNthFrame, 2},     {"every integration step", kDiskSampleIntegrationStep, 1},
    {"every frame again", kDiskSampleEveryFrame, 1},
};

class SamplingChanged : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kSamplingPlugins, error)) << error;
        ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        ui::SetMessageBoxResponder(nullptr);
        GetHostLog().Clear();
    }
};

CacheUpdateResult RunUpdate(INode* cacheNode) {
    auto* cache =
        static_cast<FPInterface*>(cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
    FPValue result;
    EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
    auto* report = static_cast<ICacheUpdateReport*>(
        GetPFObject(cacheNode->GetObjectRef())->GetInterface(CACHEUPDATEREPORT_INTERFACE));
    return report ? report->LastUpdate() : CacheUpdateResult();
}

void ClearMemory(INode* cacheNode) {
    auto* cache =
        static_cast<FPInterface*>(cacheNode->GetObjectRef()->GetInterface(Interface_ID(0x43260e11, 0x030b3a19)));
    FPValue result;
    if (cache && cache->FindFn("clearMemory") != FP_NO_FUNCTION) cache->Invoke(cache->FindFn("clearMemory"), 0, result);
}

std::vector<std::string> Warnings() {
    std::vector<std::string> said;
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.type == SYSLOG_WARN || r.type == SYSLOG_ERROR) said.push_back(r.title + ": " + r.text);
    return said;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST_F(SamplingChanged, NoWarningForFilesTheProgramWroteAndPlaybackPlaysWhatWasRecorded) {
    Interface* ip = GetCOREInterface();
    const std::int64_t tpf = ip->GetTicksPerFrame();
    for (const bool disk : {true, false}) {
        SCOPED_TRACE(disk ? "Cache Disk" : "Cache Selective");
        TestFolder::Folder folder("samplingchanged");
        cachefaults_test::CacheDemoScene scene;
        std::string error;
        ASSERT_TRUE(scene.Build(disk, folder.path, error)) << error;
        auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(scene.systemNode->GetObjectRef()));
        ASSERT_NE(system, nullptr);
        const std::int64_t step = system->Engine().GetIntegrationStep();
        ASSERT_GT(step, 0);
        const std::int64_t end = 30 * tpf;  // the Update range: frames 0 to 30
        // Cache Disk keeps next to nothing loaded: the frames an Update
        // passes over are read again from their files as it goes.
        if (disk) scene.block->SetValue(kCD_MemoryLimit, 0, 1);
        for (std::size_t round = 0; round < std::size(kSamplings); ++round) {
            const Sampling& sampling = kSamplings[round];
            SCOPED_TRACE(sampling.name);
            scene.block->SetValue(kCD_SamplingType, 0, sampling.type);  // the same ids in both caches
            scene.block->SetValue(kCD_EveryNthFrame, 0, sampling.nth);
            // The sampled times of the range: a step from time 0 (Start_Time).
            const std::int64_t every = sampling.type == kDiskSampleIntegrationStep ? step : sampling.nth * tpf;
            const std::int64_t sampled = end / every + 1;
            // The frames whose time is a sampled time play from the cache.
            int framesOnGrid = 0;
            for (std::int64_t f = 0; f <= 30; ++f) framesOnGrid += (f * tpf) % every == 0;

            // Before the coarser Updates, a frame file damaged by hand: one
            // at a frame this Update writes (frame 10, on every grid here),
            // one at a frame it passes over (frame 5, for every 2nd frame).
            const fs::path written = folder.path / cachefaults_test::CacheFrameFile(10);
            const fs::path passed = folder.path / cachefaults_test::CacheFrameFile(5);
            const bool damage = disk && round == 2;
            if (damage) {
                ASSERT_TRUE(fs::exists(written) && fs::exists(passed));
                std::ofstream(written, std::ios::binary | std::ios::trunc) << std::string(700, 'x');
                std::ofstream(passed, std::ios::binary | std::ios::trunc) << std::string(700, 'x');
            }

            GetHostLog().Clear();
            const CacheUpdateResult result = RunUpdate(scene.cacheNode);
            const std::vector<std::string> said = Warnings();
            EXPECT_FALSE(result.Failed()) << result.SummaryText();
            EXPECT_EQ(result.framesRecorded, sampled) << result.SummaryText();
            if (damage) {
                ASSERT_EQ(said.size(), 1u) << Joined(said);
                EXPECT_NE(said[0].find(written.string()), std::string::npos) << said[0];
                EXPECT_NE(said[0].find("damaged"), std::string::npos) << said[0];
            } else {
                EXPECT_EQ(said, std::vector<std::string>()) << Joined(said);
            }
            if (disk) {
                // A frame file per frame holding a sampled time, no other.
                std::vector<std::string> files, expected;
                for (const auto& entry : fs::directory_iterator(folder.path))
                    if (entry.path().extension() == ".pfc") files.push_back(entry.path().filename().string());
                std::sort(files.begin(), files.end());
                for (int f = 0; f <= 30; ++f) {
                    bool holds = false;
                    for (std::int64_t t = (f - 1) * tpf + 1; t <= f * tpf; ++t)
                        holds = holds || (t >= 0 && t % every == 0);
                    if (holds) expected.push_back(cachefaults_test::CacheFrameFile(f));
                }
                EXPECT_EQ(files, expected);
                ClearMemory(scene.cacheNode);
            }

            // The playback, as "run" plays it: from the system's start.
            GetHostLog().Clear();
            system->Engine().Reset();
            const std::vector<DemoFrame> rows = RunDemoFrames(scene.systemNode, 30, nullptr);
            int fromCache = 0;
            for (const DemoFrame& row : rows) fromCache += row.fromCache ? 1 : 0;
            EXPECT_EQ(fromCache, framesOnGrid);
            EXPECT_EQ(Warnings(), std::vector<std::string>()) << Joined(Warnings());
        }
        ip->ResetScene();
    }
}

}  // namespace
