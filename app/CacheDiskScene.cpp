// The "cache-disk" demo scene: the launch scene with a Cache Disk in Event 1
// whose Update records frames 0 to 30, one file per frame, named after
// Write_To_File "launch.pfc". The name has no folder, so the frame files go
// beside the scene file once the scene is saved and loaded again (or into the
// user's cache folder for a scene never saved). The operator is made by its
// class id from the loaded module, as a loaded scene makes it;
// "zavahost update-caches" runs its Update.
#include "app/DemoScene.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

namespace {

const Class_ID kCacheDiskID(0x73626c0d, 0x1eb34200);
// Its block's parameters used here.
constexpr ParamID kWriteToFile = 7;
constexpr ParamID kUpdateRangeType = 12;
constexpr ParamID kUpdateStart = 13;
constexpr ParamID kUpdateEnd = 14;
constexpr int kCustom = 1;

// The Cache Disk's node for Event 1 of the launch scene.
INode* MakeCacheDisk(ReferenceTarget*, std::string& error) {
    Interface* ip = GetCOREInterface();
    auto* cache = static_cast<Object*>(CreateInstance(HELPER_CLASS_ID, kCacheDiskID));
    IParamBlock2* block = cache ? cache->GetParamBlock(0) : nullptr;
    if (!block) {
        error = "the Cache Disk class (CorvaneKestrum.so) is not loaded";
        if (cache) cache->DeleteThis();
        return nullptr;
    }
    INode* node = nullptr;
    {
        HoldSuspendGuard guard;
        block->SetValue(kUpdateRangeType, 0, kCustom);
        block->SetValue(kUpdateStart, 0, 0);
        block->SetValue(kUpdateEnd, 0, 30 * ip->GetTicksPerFrame());
        node = ip->CreateObjectNode(cache, "Cache Disk");
        block->SetValue(kWriteToFile, 0, "launch.pfc");
    }
    return node;
}

}  // namespace

INode* BuildCacheDiskScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, perFrame, error, MakeCacheDisk);
}
