// Geometry on the main road: the "geometry" demo scene (a Data Test with
// Geometry "Inside Objects" over a sphere and a box) runs in the host
// program and saves; loaded again and run to frame 60, every particle that
// reached Event 2 lies inside the sphere or the box, and they are there to
// see in a picture of the viewport drawing (subops-geometry-demo.png in the
// build folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/TestFolder.h"

namespace {

const std::string kGeometryPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

TEST(GeometryInSystem, DemoSceneStopsTheParticlesInsideTheShapes) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("geometry_" + std::to_string(getpid()) + ".zvs")).string();
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommandLine({"demo", "--scene", "geometry", "--frames", "60", "--particles-per-frame", "40",
                                  "--save", path, "--plugins", kGeometryPlugins},
                                 out, err),
              0)
        << err.str();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    INode* systemNode = FindParticleSystemNode();
    ASSERT_NE(systemNode, nullptr);
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->NumGroups(), 2);
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    for (int f = 0; f <= 60; ++f) systemNode->EvalWorldState(f * tpf);
    auto* group = static_cast<IParticleGroup*>(system->GetGroupNode(1)->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE));
    IObject* container = group->GetParticleContainer();
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    auto* positions = dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(positions, nullptr);
    ASSERT_GT(amount->Count(), 20) << "particles reached the shapes";
    int inSphere = 0, inBox = 0;
    for (int i = 0; i < amount->Count(); ++i) {
        const Point3 p = positions->GetValue(i);
        const bool sphere = (p - Point3(-12, 0, 0)).Length() <= 10.0f + 1e-3f;
        const bool box = std::abs(p.x - 12) <= 8 + 1e-3f && std::abs(p.y) <= 8 + 1e-3f && std::abs(p.z) <= 8 + 1e-3f;
        EXPECT_TRUE(sphere || box) << i << " at " << p.x << " " << p.y << " " << p.z;
        inSphere += sphere, inBox += box;
    }
    EXPECT_GT(inSphere, 0);
    EXPECT_GT(inBox, 0);
    GetCOREInterface()->ResetScene();

    const std::string picture = TestFolder::InProcess("subops-geometry-demo.png");
    std::ostringstream renderOut, renderErr;
    EXPECT_EQ(RunHostCommandLine({"render", path, "--frame", "60", "--out", picture, "--plugins", kGeometryPlugins},
                                 renderOut, renderErr),
              0)
        << renderErr.str();
    std::filesystem::remove(path);
    EXPECT_TRUE(std::filesystem::exists(picture));
}

}  // namespace
