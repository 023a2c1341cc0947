// The host's display operator answers a pick honestly: a hit where one of
// the particle markers it draws lies under the pick region, no hit beside
// them or on a particle it does not show.
#include <gtest/gtest.h>

#include "host/particles/PFDisplayOperators.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleIds.h"
#include "host/scene/Viewport.h"

namespace review3_display_hit {

TEST(DisplayOperatorHitTest, HitsWhereAShownMarkerLies) {
    IObject* container = CreateParticleContainer();
    static_cast<ParticleContainer*>(container)->SetCount(2);
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* positions = static_cast<IParticleChannelPoint3W*>(cc->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_POSITION), ParticleChannelClassID(kPoint3ChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_POSITION), ParticleWriteID(PARTICLECHANNEL_POSITION), true, nullptr, nullptr,
        nullptr));
    ASSERT_NE(positions, nullptr);
    positions->SetValue(0, Point3(10, 3, 0));
    positions->SetValue(1, Point3(-20, -15, 0));
    auto* display = static_cast<PFOperatorDisplay*>(GetPFDisplayOperatorDesc()->Create(FALSE));

    ViewExp view(200, 200);
    GraphicsWindow* gw = view.getGW();
    gw->setView(TransMatrix(Point3(0, 0, -100)), 0.0f, 2.0f);  // top view, 2 pixels per unit
    auto pick = [&](const Point3& world, int dx) {
        IPoint3 s;
        gw->wTransPoint(&world, &s);
        IPoint2 at(s.x + dx, s.y);
        return display->HitTest(container, 0, nullptr, nullptr, nullptr, &view, POINT_RGN, TRUE, 0, &at);
    };
    EXPECT_EQ(pick(Point3(10, 3, 0), 0), 1);
    EXPECT_EQ(pick(Point3(10, 3, 0), 3), 1);  // within the pick's few pixels
    EXPECT_EQ(pick(Point3(10, 3, 0), 12), 0);
    EXPECT_EQ(pick(Point3(-20, -15, 0), 0), 1);
    EXPECT_EQ(pick(Point3(30, 30, 0), 0), 0);  // nothing there

    // A particle the operator does not show is not hit.
    ASSERT_NE(EnsureOperatorVisibility(container, display, nullptr), nullptr);
    const Interface_ID writeID = ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY);
    auto* visible = static_cast<IParticleChannelBoolW*>(
        cc->GetPrivateInterface(ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY), display, nullptr)
            ->GetInterface(writeID));
    visible->SetValue(1, false);
    EXPECT_EQ(pick(Point3(-20, -15, 0), 0), 0);
    EXPECT_EQ(pick(Point3(10, 3, 0), 0), 1);
    // Picking leaves the picture alone.
    IPoint3 s;
    const Point3 shown(10, 3, 0);
    gw->wTransPoint(&shown, &s);
    EXPECT_EQ(gw->PixelAt(s.x, s.y), gw->PixelAt(0, 0));

    display->DeleteThis();
    container->ReleaseIObject();
}

}  // namespace review3_display_hit
