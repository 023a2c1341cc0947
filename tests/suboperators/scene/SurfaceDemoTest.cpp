// The "surface" demo scene on the main road: built and saved by the host
// program, loaded again and run to frame 30, every particle lies on the
// sphere's mesh and carries, as its vertex colour, the gradient's colour at
// its height; the render command draws those colours (subops-surface-demo.png
// in the build folder, for a person to look at), bottom colour below and top
// colour above.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Gdi.h"
#include "tests/suboperators/scene/NearestPoints.h"
#include "tests/support/TestFolder.h"

namespace {

const std::string kSurfacePlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

// The ramp's colour at height z, worked out here from the scene's numbers.
Point3 RampAt(float z) {
    const float f = std::clamp((z + kSurfaceSceneRadius) / (2.0f * kSurfaceSceneRadius), 0.0f, 1.0f);
    const Color a = kSurfaceSceneBottom, b = kSurfaceSceneTop;
    return Point3(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f);
}

TEST(SurfaceDemo, ParticlesLieOnTheSphereInTheRampsColour) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("surface_" + std::to_string(getpid()) + ".zvs")).string();
    std::ostringstream out, err;
    ASSERT_EQ(RunHostCommandLine({"demo", "--scene", "surface", "--frames", "30", "--particles-per-frame", "12",
                                  "--save", path, "--plugins", kSurfacePlugins},
                                 out, err),
              0)
        << err.str();
    ASSERT_EQ(LoadSceneFile(path), IO_OK);
    INode* systemNode = FindParticleSystemNode();
    ASSERT_NE(systemNode, nullptr);
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    ASSERT_NE(system, nullptr);
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    for (int f = 0; f <= 30; ++f) systemNode->EvalWorldState(f * tpf);
    auto* group =
        static_cast<IParticleGroup*>(system->GetGroupNode(0)->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE));
    IObject* container = group->GetParticleContainer();
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    auto* positions =
        dynamic_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    auto* mapping =
        dynamic_cast<IParticleChannelMappingR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(mapping, nullptr);
    ASSERT_TRUE(mapping->GetMapSupport(0));
    IParticleChannelMapR* colors = mapping->GetMapReadChannel(0);
    ASSERT_NE(colors, nullptr);
    ASSERT_GT(amount->Count(), 150);

    // The sphere's mesh as the scene builds it, at the origin.
    Mesh sphere;
    BuildSphereMesh(sphere, kSurfaceSceneRadius, 32);
    int below = 0, above = 0;
    for (int i = 0; i < amount->Count(); ++i) {
        const Point3 p = positions->GetValue(i);
        float nearest = 1e30f;
        for (const Face& f : sphere.faces) {
            const Point3 q = NearestOnTriangle(p, sphere.verts[f.v[0]], sphere.verts[f.v[1]], sphere.verts[f.v[2]]);
            nearest = std::min(nearest, (p - q).Length());
        }
        EXPECT_LT(nearest, 1e-4f) << "particle " << i;
        const Tab<Point3>* list = colors->GetUVVert(i);
        ASSERT_TRUE(list && list->Count() > 0) << "particle " << i;
        const Point3 expected = RampAt(p.z), got = (*list)[0];
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 1e-5f) << "particle " << i << " at z " << p.z;
        below += p.z < -5.0f;
        above += p.z > 5.0f;
    }
    EXPECT_GT(below, 10);
    EXPECT_GT(above, 10);
    GetCOREInterface()->ResetScene();

    // The picture: markers in the bottom colour (blue over red) and in the top
    // colour (red over blue); the background and grid are greys.
    const std::string picture = TestFolder::InProcess("subops-surface-demo.png");
    std::ostringstream renderOut, renderErr;
    ASSERT_EQ(RunHostCommandLine({"render", path, "--frame", "30", "--out", picture, "--plugins", kSurfacePlugins},
                                 renderOut, renderErr),
              0)
        << renderErr.str();
    std::filesystem::remove(path);
    HBITMAP bitmap = ui::LoadPngFile(picture);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int bluish = 0, orange = 0;
    for (int y = 0; y < 600; y += 1)
        for (int x = 0; x < 800; x += 1) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == CLR_INVALID) continue;
            const int r = GetRValue(c), b = GetBValue(c);
            bluish += b - r > 120;
            orange += r - b > 120;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_GT(bluish, 50);
    EXPECT_GT(orange, 50);
}

}  // namespace
