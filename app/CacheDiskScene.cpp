// The "cache-disk" demo scene: the launch scene with a Cache Disk in Event 1
// whose Update records frames 0 to 30, one file per frame, named after
// Write_To_File "launch.pfc". The name has no folder, so the frame files go
// beside the scene file once the scene is saved and loaded again (or into the
// user's cache folder for a scene never saved). The operator is made by its
// class id from the loaded module, as a loaded scene makes it;
// "zavahost update-caches" runs its Update.
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

using namespace demo;

namespace {

const Class_ID kCacheDiskID(0x73626c0d, 0x1eb34200);
// Its block's parameters used here.
constexpr ParamID kWriteToFile = 7;
constexpr CacheUpdateRange kUpdateRange{12, 13, 14};

// The Cache Disk's node for Event 1 of the launch scene. The file name is
// set once the operator has its node, which places the name's frame files.
INode* MakeCacheDisk(ReferenceTarget*, std::string& error) {
    INode* node = UpdatingCacheNode(kCacheDiskID, "Cache Disk", kUpdateRange, error);
    if (node) {
        HoldSuspendGuard guard;
        node->GetObjectRef()->GetParamBlock(0)->SetValue(kWriteToFile, 0, "launch.pfc");
    }
    return node;
}

}  // namespace

INode* BuildCacheDiskScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, perFrame, error, MakeCacheDisk);
}
