// The display operator's marker colours: each particle's vertex colour (map
// channel 0) when the container holds that channel, clamped to [0, 1], and
// the operator's wire colour otherwise (containers without the channel, or
// whose mapping channel lacks map channel 0).
#include <gtest/gtest.h>

#include <vector>

#include "host/particles/PFDisplayOperators.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Viewport.h"

namespace {

struct DisplayColors : ::testing::Test {
    void SetUp() override {
        display = static_cast<PFOperatorDisplay*>(GetPFDisplayOperatorDesc()->Create(FALSE));
        display->SetWireColor(0x000080FF);  // COLORREF: red 255, green 128, blue 0
        c = CreateParticleContainer();
        c->SetCount(3);
        auto* positions = static_cast<IParticleChannelPoint3W*>(c->EnsureInterface(
            ParticleWriteID(PARTICLECHANNEL_POSITION), ParticleChannelClassID(kPoint3ChannelClassWord), true,
            ParticleReadID(PARTICLECHANNEL_POSITION), ParticleWriteID(PARTICLECHANNEL_POSITION), true, nullptr,
            nullptr, nullptr));
        for (int i = 0; i < 3; ++i) positions->SetValue(i, Point3(float(i), 0, 0));
    }
    void TearDown() override {
        c->ReleaseIObject();
        display->DeleteThis();
    }
    IParticleChannelMappingW* Mapping() {
        return static_cast<IParticleChannelMappingW*>(
            c->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_MAPPING), ParticleChannelMapping::kClassID, true,
                               ParticleReadID(PARTICLECHANNEL_MAPPING), ParticleWriteID(PARTICLECHANNEL_MAPPING), true,
                               nullptr, nullptr, nullptr));
    }
    // The colours of the drawn markers.
    std::vector<Point3> MarkerColors() {
        ViewExp view(64, 64);
        EXPECT_EQ(display->Display(c, 0, nullptr, nullptr, nullptr, &view, 0), 1);
        std::vector<Point3> colors;
        for (const GWRecord& r : view.getGW()->Records())
            if (r.kind == GWRecord::Marker) colors.push_back(r.color);
        return colors;
    }
    PFOperatorDisplay* display = nullptr;
    ParticleContainer* c = nullptr;
};

bool Near(const Point3& a, const Point3& b) { return (a - b).Length() < 1e-3f; }

}  // namespace

TEST_F(DisplayColors, MarkersTakeTheVertexColourWhenTheChannelExists) {
    const Point3 wire(1.0f, 128.0f / 255.0f, 0.0f);
    // No mapping channel, then one without map channel 0: the wire colour.
    std::vector<Point3> colors = MarkerColors();
    ASSERT_EQ(colors.size(), 3u);
    for (const Point3& col : colors) EXPECT_TRUE(Near(col, wire));
    IParticleChannelMappingW* mapping = Mapping();
    mapping->SetMapSupport(2, true);
    mapping->GetMapChannel(2)->SetUVVert(Point3(0, 1, 0));
    for (const Point3& col : MarkerColors()) EXPECT_TRUE(Near(col, wire));
    // Channel 0: each marker in its particle's colour, held to [0, 1].
    mapping->SetMapSupport(0, true);
    IParticleChannelMapW* vc = mapping->GetMapChannel(0);
    vc->SetUVVert(0, Point3(1, 0, 0));
    vc->SetUVVert(1, Point3(0, 0.5f, 1));
    vc->SetUVVert(2, Point3(2, -1, 0.25f));
    colors = MarkerColors();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_TRUE(Near(colors[0], Point3(1, 0, 0)));
    EXPECT_TRUE(Near(colors[1], Point3(0, 0.5f, 1)));
    EXPECT_TRUE(Near(colors[2], Point3(1, 0, 0.25f)));
    // One colour shared by every particle.
    vc->SetUVVert(Point3(0.25f, 0.25f, 0.25f));
    for (const Point3& col : MarkerColors()) EXPECT_TRUE(Near(col, Point3(0.25f, 0.25f, 0.25f)));
}
