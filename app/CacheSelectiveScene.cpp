// The "cache-selective" demo scene: the launch scene with a Cache Selective
// in Event 1 whose Update records frames 0 to 30, saved with the scene file.
// The operator is made by its class id from the loaded module, as a loaded
// scene makes it; "zavahost update-caches" runs its Update.
#include "app/DemoScene.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

namespace {

const Class_ID kCacheSelectiveID(0x73626c0c, 0x1eb34200);
// Its block's parameters used here.
constexpr ParamID kSaveWithFile = 7;
constexpr ParamID kUpdateRangeType = 9;
constexpr ParamID kUpdateStart = 10;
constexpr ParamID kUpdateEnd = 11;
constexpr int kCustom = 1;

}  // namespace

namespace {

// The Cache Selective's node for Event 1 of the launch scene.
INode* MakeCacheSelective(ReferenceTarget*, std::string& error) {
    Interface* ip = GetCOREInterface();
    auto* cache = static_cast<Object*>(CreateInstance(HELPER_CLASS_ID, kCacheSelectiveID));
    IParamBlock2* block = cache ? cache->GetParamBlock(0) : nullptr;
    if (!block) {
        error = "the Cache Selective class (CorvaneKestrum.so) is not loaded";
        if (cache) cache->DeleteThis();
        return nullptr;
    }
    INode* node = nullptr;
    {
        HoldSuspendGuard guard;
        block->SetValue(kSaveWithFile, 0, TRUE);
        block->SetValue(kUpdateRangeType, 0, kCustom);
        block->SetValue(kUpdateStart, 0, 0);
        block->SetValue(kUpdateEnd, 0, 30 * ip->GetTicksPerFrame());
        node = ip->CreateObjectNode(cache, "Cache Selective");
    }
    return node;
}

}  // namespace

INode* BuildCacheSelectiveScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, perFrame, error, MakeCacheSelective);
}
