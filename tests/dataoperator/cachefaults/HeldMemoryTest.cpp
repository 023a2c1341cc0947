// What a cache holds is what it counts. A frame is counted by its particles'
// content; the buffers it keeps are measured here from their capacities
// (MemoryUsed), and must come to the same words, so that the memory limit
// bounds the memory held and the Total shows it. Before, a frame kept the
// buffers the system had grown (spare room, expansions of global values):
// the demo at 5000 particles a frame held a third more than its Total.
//
// Table: Cache Selective and Cache Disk, at 1000 and 5000 particles a frame,
// each after an Update, an Update stopped by (or a budget lowered to) a
// smaller limit, a repeat of it, and a reload of the saved scene. Held and
// counted: every state frame and record of a Cache Selective against its
// total; the state frames of the loaded frame files of a Cache Disk against
// its budget's total (records do not count there). Held is at most the
// limit plus one frame.
#include "app/DemoScene.h"
#include "dataoperator/cache/CVNCacheFile.h"
#include "dataoperator/cache/CacheStore.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "dataoperator/cache/ICVNCache.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace held_memory_test {

using namespace RADudeda;

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
constexpr TimeValue kTpf = 160;
// Frames 0 to 5 recorded; births over the first four frames of eight.
constexpr int kSceneFrames = 8;
constexpr int kLastFrame = 5;

class HeldFolder : public TestFolder::Folder {
public:
    HeldFolder() : Folder("heldmemory") {}
};

// Words a container holds, from its buffers' capacities.
std::int64_t HeldWords(IObject* object) {
    auto* cc = object ? static_cast<IChannelContainer*>(object->GetInterface(CHANNELCONTAINER_INTERFACE)) : nullptr;
    return cc ? std::int64_t(cc->MemoryUsed()) >> 2 : 0;
}

struct Measure {
    std::int64_t held = 0;     // words, from capacities
    std::int64_t counted = 0;  // words, as the cache counts them
    std::int64_t largestFrame = 0;
    int frames = 0;
};

Measure MeasureSelective(const PFOperatorCacheSelective& op) {
    Measure m;
    for (const CacheStore* store : op.Stores()) {
        for (const CacheStateFrame* frame : store->stateFrames) {
            m.held += HeldWords(frame->container);
            m.largestFrame = std::max<std::int64_t>(m.largestFrame, frame->sizeWords);
            ++m.frames;
        }
        for (const CacheRecord* record : store->records)
            for (IObject* copy : record->containers) m.held += HeldWords(copy);
    }
    m.counted = op.TotalWords();
    return m;
}

Measure MeasureDisk(PFOperatorCacheDisk& op) {
    Measure m;
    for (const auto& [index, file] : op.Frames()) {
        if (!file || file->LoadState() != kCacheFileLoaded) continue;
        std::int64_t words = 0;
        for (const auto& [event, store] : file->Stores())
            if (store)
                for (const CacheStateFrame* frame : store->stateFrames) words += HeldWords(frame->container);
        m.held += words;
        m.largestFrame = std::max(m.largestFrame, file->GetLoadedSize());
        ++m.frames;
    }
    m.counted = op.Budget().Total();
    return m;
}

struct Row {
    bool disk;
    int perFrame;
};

struct Scene {
    INode* cacheNode = nullptr;
    IParamBlock2* block = nullptr;
    bool disk = false;
    Object* Op() const { return GetPFObject(cacheNode->GetObjectRef()); }
    CacheUpdateResult Update() const {
        auto* cache = static_cast<FPInterface*>(Op()->GetInterface(CVNCACHESCRIPT_INTERFACE));
        FPValue result;
        EXPECT_TRUE(cache && cache->Invoke(cache->FindFn("update"), 0, result) == FPS_OK);
        auto* report = static_cast<ICacheUpdateReport*>(Op()->GetInterface(CACHEUPDATEREPORT_INTERFACE));
        return report ? report->LastUpdate() : CacheUpdateResult();
    }
    ParamID LimitID() const { return disk ? ParamID(kCD_MemoryLimit) : ParamID(kCS_MemoryLimit); }
    Measure Held() const {
        return disk ? MeasureDisk(*static_cast<PFOperatorCacheDisk*>(Op()))
                    : MeasureSelective(*static_cast<PFOperatorCacheSelective*>(Op()));
    }
    // Every frame asked for through the cache interface, as playback does:
    // a Cache Disk reads its files on demand (and its budget unloads).
    void Play(INode* systemNode) const {
        auto* cache = static_cast<ICVNCache*>(Op()->GetInterface(CVNCACHE_INTERFACE));
        auto* system = dynamic_cast<PFSystemObject*>(GetPFObject(systemNode->GetObjectRef()));
        ASSERT_TRUE(cache && system);
        for (int f = 0; f <= kLastFrame; ++f)
            for (int e = 0; e < system->Engine().NumEvents(); ++e) {
                INode* group = system->Engine().GetEvent(e)->GetGroupNode();
                TimeValue t = f * kTpf;
                const int handle = group ? int(group->GetHandle()) : 0;
                if (!cache->HasCachedData(handle, t)) continue;
                Tab<IObject*> states;
                int aux = 0;
                cache->GetCachedContainer(handle, t, states, aux);
            }
    }
};

void ExpectHeldAsCounted(const Scene& scene, const char* when, std::int64_t limitWords) {
    SCOPED_TRACE(when);
    const Measure m = scene.Held();
    ASSERT_GT(m.frames, 0);
    EXPECT_EQ(m.held, m.counted) << m.frames << " frames";
    EXPECT_LE(m.held, limitWords + m.largestFrame);
    if (!scene.disk) {
        // The Total label shows the counted words in K.
        EXPECT_EQ(std::int64_t(scene.block->GetInt(kCS_TotalK, 0)), m.held >> 8);
    }
}

void RunRow(const Row row) {
    HeldFolder folder;
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* systemNode = row.disk ? BuildCacheDiskScene(kSceneFrames, row.perFrame, error)
                                 : BuildCacheSelectiveScene(kSceneFrames, row.perFrame, error);
    ASSERT_NE(systemNode, nullptr) << error;
    Scene scene;
    scene.disk = row.disk;
    scene.cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), row.disk ? "Cache Disk" : "Cache Selective");
    ASSERT_NE(scene.cacheNode, nullptr);
    scene.block = scene.cacheNode->GetObjectRef()->GetParamBlock(0);
    const ParamID updateEnd = row.disk ? ParamID(kCD_UpdateEndTime) : ParamID(kCS_UpdateEndTime);
    scene.block->SetValue(updateEnd, 0, kLastFrame * kTpf);
    if (row.disk) {
        scene.block->SetValue(kCD_WriteToFile, 0, (folder.path / "held.pfc").c_str());
        // Room for every frame first.
        scene.block->SetValue(kCD_MemoryLimit, 0, 4194304);
    }

    const CacheUpdateResult full = scene.Update();
    ASSERT_FALSE(full.Failed()) << full.SummaryText();
    ASSERT_EQ(full.framesRecorded, kLastFrame + 1) << full.SummaryText();
    ExpectHeldAsCounted(scene, "after an Update", std::int64_t(4194304) * 256);

    // A limit of about half of it: a Cache Selective's Update stops at it,
    // a Cache Disk's budget unloads the oldest frames.
    const int limitK = int(scene.Held().counted / 2 / 256);
    scene.block->SetValue(scene.LimitID(), 0, limitK);
    const std::int64_t limitWords = std::int64_t(limitK) * 256;
    const CacheUpdateResult stopped = scene.Update();
    if (!row.disk) {
        EXPECT_FALSE(stopped.stopReason.empty()) << stopped.SummaryText();
    }
    ExpectHeldAsCounted(scene, "after a stopped Update", limitWords);
    scene.Update();
    ExpectHeldAsCounted(scene, "after a repeat", limitWords);

    const std::string file = (folder.path / "held.zvs").string();
    ASSERT_EQ(SaveSceneFile(file), IO_OK);
    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(file), IO_OK);
    scene.cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), row.disk ? "Cache Disk" : "Cache Selective");
    ASSERT_NE(scene.cacheNode, nullptr);
    scene.block = scene.cacheNode->GetObjectRef()->GetParamBlock(0);
    INode* loadedSystem = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), "Demo System");
    ASSERT_NE(loadedSystem, nullptr);
    if (row.disk)
        scene.Play(loadedSystem);
    else
        static_cast<PFOperatorCacheSelective*>(scene.Op())->RecountMemory();
    ExpectHeldAsCounted(scene, "after a reload", limitWords);
    ip->ResetScene();
}

TEST(HeldMemory, Selective1000) { RunRow({false, 1000}); }
TEST(HeldMemory, Selective5000) { RunRow({false, 5000}); }
TEST(HeldMemory, Disk1000) { RunRow({true, 1000}); }
TEST(HeldMemory, Disk5000) { RunRow({true, 5000}); }

}  // namespace held_memory_test
