// The global utility: started with the host, it switches every particle
// system of the scene into render state for the duration of a render.
#include "tests/dataoperator/hosting/HostingTestSupport.h"

#include "host/object/GlobalUtility.h"
#include "host/particles/PFActions.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/ModuleActions.h"

namespace hosting_test {

using namespace RADudeda;

namespace {
bool Rendering(PFSystemObject* system) {
    return static_cast<IPFSystem*>(system->GetInterface(PFSYSTEM_INTERFACE))->IsRenderState();
}
}  // namespace

TEST(GlobalUtility, ParticleSystemsRenderOnlyWhileARenderRuns) {
    RegisterHostingClasses();
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    const int before = NotificationRegistrationCount(NOTIFY_PRE_RENDER);
    StartModuleServices();
    EXPECT_EQ(NotificationRegistrationCount(NOTIFY_PRE_RENDER), before + 1);
    EXPECT_EQ(NotificationRegistrationCount(NOTIFY_POST_RENDER), before + 1);

    // A scene without particle systems renders as before.
    bool ran = false;
    ip->RenderFrame(0, [&] { ran = true; });
    EXPECT_TRUE(ran);

    // One system at the top, one below another node.
    auto* top = new PFSystemObject;
    top->SetSystemNode(ip->CreateObjectNode(top, "Top"));
    INode* holder = ip->CreateObjectNode(nullptr, "Holder");
    auto* nested = new PFSystemObject;
    nested->SetSystemNode(ip->CreateObjectNode(nested, "Nested", holder));
    std::vector<std::pair<bool, bool>> during;
    ip->RenderFrame(0, [&] { during.push_back({Rendering(top), Rendering(nested)}); });
    EXPECT_EQ(during, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_FALSE(Rendering(top));
    EXPECT_FALSE(Rendering(nested));

    // The utility's own part, apart from what the host's render does to its
    // systems: the two notifications alone switch the state.
    BroadcastNotification(NOTIFY_PRE_RENDER);
    EXPECT_TRUE(Rendering(top));
    EXPECT_TRUE(Rendering(nested));
    BroadcastNotification(NOTIFY_POST_RENDER);
    EXPECT_FALSE(Rendering(top));
    EXPECT_FALSE(Rendering(nested));

    // Stopped, it no longer listens.
    StopModuleServices();
    EXPECT_EQ(NotificationRegistrationCount(NOTIFY_PRE_RENDER), before);
    BroadcastNotification(NOTIFY_PRE_RENDER);
    EXPECT_FALSE(Rendering(top));
    ip->ResetScene();
}

}  // namespace hosting_test
