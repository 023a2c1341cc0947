// The cache tests' scene: a demo cache scene of 40 frames whose cache (its
// range frames 0 to 30) is found by its node's name; a Cache Disk writes
// its frames into the given folder as launchNNNN.pfc.
#pragma once

#include "app/DemoScene.h"
#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/support/DemoRunFixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace cachefaults_test {

// The name of the Cache Disk frame file of a frame.
inline std::string CacheFrameFile(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "launch%04d.pfc", frame);
    return name;
}

struct CacheDemoScene {
    INode* systemNode = nullptr;
    INode* cacheNode = nullptr;
    IParamBlock2* block = nullptr;
    bool Build(bool disk, const std::filesystem::path& folder, std::string& error) {
        Interface* ip = GetCOREInterface();
        ip->ResetScene();
        systemNode = disk ? BuildCacheDiskScene(40, 10, error) : BuildCacheSelectiveScene(40, 10, error);
        if (!systemNode) return false;
        cacheNode = DemoRunFixtures::FindNodeNamed(ip->GetRootNode(), disk ? "Cache Disk" : "Cache Selective");
        block = cacheNode ? cacheNode->GetObjectRef()->GetParamBlock(0) : nullptr;
        if (!block) {
            error = "no cache in the scene";
            return false;
        }
        if (disk) block->SetValue(RADudeda::kCD_WriteToFile, 0, (folder / "launch.pfc").c_str());
        return true;
    }
};

}  // namespace cachefaults_test
