// The "cache-selective" demo scene: the launch scene with a Cache Selective
// in Event 1 whose Update records frames 0 to 30, saved with the scene file.
// The operator is made by its class id from the loaded module, as a loaded
// scene makes it; "zavahost update-caches" runs its Update.
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

using namespace demo;

namespace {

const Class_ID kCacheSelectiveID(0x73626c0c, 0x1eb34200);
// Its block's parameters used here.
constexpr ParamID kSaveWithFile = 7;
constexpr CacheUpdateRange kUpdateRange{9, 10, 11};

// The Cache Selective's node for Event 1 of the launch scene.
INode* MakeCacheSelective(ReferenceTarget*, std::string& error) {
    INode* node = UpdatingCacheNode(kCacheSelectiveID, "Cache Selective", kUpdateRange, error);
    if (node) {
        HoldSuspendGuard guard;
        node->GetObjectRef()->GetParamBlock(0)->SetValue(kSaveWithFile, 0, TRUE);
    }
    return node;
}

}  // namespace

INode* BuildCacheSelectiveScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, perFrame, error, MakeCacheSelective);
}
