// Display Data in a viewport, read back from the graphics window's records:
// which particles get a line (filters, visibility, clipping), what the line
// says (IDs from 1, the prefix and its blank, the number forms), where it
// goes (the offsets) and in which colour (selection, sub-object levels,
// frozen), the bounding boxes, and how far the redraw rectangle grows,
// through the particle system's walk, for ordinary and huge prefixes.
#include <string>

#include "core/CVNChannelInterfaces.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Assert.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/scene/HostServices.h"
#include "tests/dataoperator/display/DisplayDataTestSupport.h"

using namespace displaytest;

namespace {

class DisplayDataViewport : public DisplayDataFixture {
protected:
    void SetUp() override {
        DisplayDataFixture::SetUp();
        Interface* ip = GetCOREInterface();
        system = new PFSystemObject;
        systemNode = ip->CreateObjectNode(system, "System");
        system->SetSystemNode(systemNode);
        eventNode = ip->CreateObjectNode(new PFActionListObject, "Event");
        system->AddEvent(eventNode, ParticleBirth(), "Particles");
        groupNode = system->GetGroupNode(0);
        // Three particles in the window's middle row (the default view maps
        // world x, y to window 400 + x, 300 - y), born as 0, 1 and 2.
        auto* positions = Standard<IParticleChannelPoint3W>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
        auto* ids = Standard<IParticleChannelIDW>(PARTICLECHANNEL_ID, kIDChannelClassWord);
        for (int i = 0; i < n; ++i) {
            positions->SetValue(i, Point3(-100.0f + 100.0f * i, 0.0f, 5.0f));
            ids->SetID(i, 10 + i, i);
        }
        Set(kDD_Color, Color(1.0f, 0.5f, 0.0f));
    }

    // The texts Display drew, in order.
    std::vector<GWRecord> Draw() {
        vpt.getGW()->ClearRecords();
        op->Display(container, 0, system, systemNode, groupNode, &vpt, 0);
        std::vector<GWRecord> texts;
        for (const GWRecord& r : vpt.getGW()->Records())
            if (r.kind == GWRecord::Text) texts.push_back(r);
        return texts;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const GWRecord& r : Draw()) lines.push_back(r.text);
        return lines;
    }
    // Real values shown through the Real display channel.
    void ShowReals(std::initializer_list<float> values) {
        Set(kDD_DataType, 3);
        auto* reals = DisplayWrite<IParticleChannelFloatW>(kDisplayRealWord, kFloatChannelClassWord);
        int i = 0;
        for (float v : values) reals->SetValue(i++, v);
    }

    ViewExp vpt{800, 600};
    PFSystemObject* system = nullptr;
    INode* systemNode = nullptr;
    INode* eventNode = nullptr;
    INode* groupNode = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(DisplayDataViewport, LinesHoldTheIdFromOneThePrefixAndTheValueAtTheOffsetPoint) {
    // Nothing switched on: nothing drawn.
    EXPECT_TRUE(Lines().empty());
    // IDs alone draw (no data channel picked).
    Set(kDD_ShowNumbering, 1);
    EXPECT_EQ(Lines(), (Strings{"1> ", "2> ", "3> "}));
    // The blank after an empty prefix stays.
    Set(kDD_AddPrefix, 1);
    Set(kDD_PrefixText, "");
    ShowReals({2.5f, -2.5f, 1.0f});
    Set(kDD_Precision, 0);
    EXPECT_EQ(Lines(), (Strings{"1>  3", "2>  -3", "3>  1"}));
    Set(kDD_PrefixText, "h");
    Set(kDD_ShowNumbering, 0);
    EXPECT_EQ(Lines(), (Strings{"h 3", "h -3", "h 1"}));
    // Trailing zeros go, and a point with nothing after it.
    Set(kDD_AddPrefix, 0);
    Set(kDD_Precision, 3);
    ShowReals({1.5f, 100.0f, 0.1f});
    EXPECT_EQ(Lines(), (Strings{"1.5", "100", "0.1"}));
    // A missing display channel shows "???".
    Set(kDD_DataType, 5);
    EXPECT_EQ(Lines(), (Strings{"???", "???", "???"}));
    // A data type outside 1..9 draws no value; IDs still draw.
    Set(kDD_DataType, 12);
    EXPECT_TRUE(Lines().empty());
    Set(kDD_ShowNumbering, 1);
    EXPECT_EQ(Lines(), (Strings{"1> ", "2> ", "3> "}));

    // At the projected point plus (dx, dy) and the depth minus dz.
    Set(kDD_OffsetLeftRight, 7);
    Set(kDD_OffsetUpDown, -4);
    Set(kDD_OffsetInOut, 3);
    std::vector<GWRecord> texts = Draw();
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < n; ++i) {
        IPoint3 at;
        const Point3 world(-100.0f + 100.0f * i, 0.0f, 5.0f);
        ASSERT_EQ(vpt.getGW()->wTransPoint(&world, &at), 0u);
        EXPECT_EQ(texts[size_t(i)].points[0].x, at.x + 7);
        EXPECT_EQ(texts[size_t(i)].points[0].y, at.y - 4);
        EXPECT_EQ(texts[size_t(i)].points[0].z, at.z - 3);
    }
}

// The number shown is the birth index plus one, also for the largest birth
// index an int holds (where the sum no longer fits an int).
TEST_F(DisplayDataViewport, TheLargestBirthIndexShowsOneMore) {
    auto* ids = Standard<IParticleChannelIDW>(PARTICLECHANNEL_ID, kIDChannelClassWord);
    ids->SetID(0, 10, 2147483647);
    ids->SetID(1, 11, 2147483646);
    ids->SetID(2, 12, 0);
    Set(kDD_ShowNumbering, 1);
    EXPECT_EQ(Lines(), (Strings{"2147483648> ", "2147483647> ", "1> "}));
}

TEST_F(DisplayDataViewport, ValueFormsOfEveryType) {
    Set(kDD_Precision, 2);
    struct Row {
        int type;
        ParamID showAsParam;
        int showAs;
        const char* expected;
    };
    // The display channels hold: Boolean true, Integer -7, Real 1.25,
    // Time 480 ticks, Vector (1, 2.5, -3), Quaternion (0, 0, 0.5, 0.75).
    DisplayWrite<IParticleChannelBoolW>(kDisplayBoolWord, kBoolChannelClassWord)->SetValue(true);
    DisplayWrite<IParticleChannelIntW>(kDisplayIntWord, kIntChannelClassWord)->SetValue(-7);
    DisplayWrite<IParticleChannelFloatW>(kDisplayRealWord, kFloatChannelClassWord)->SetValue(1.25f);
    DisplayWrite<IParticleChannelPTVW>(kDisplayTimeWord, kPTVChannelClassWord)->SetValue(PreciseTimeValue(480));
    DisplayWrite<IParticleChannelPoint3W>(kDisplayVectorWord, kPoint3ChannelClassWord)
        ->SetValue(Point3(1.0f, 2.5f, -3.0f));
    DisplayWrite<IParticleChannelQuatW>(kDisplayQuatWord, kQuatChannelClassWord)
        ->SetValue(Quat(0.0f, 0.0f, 0.5f, 0.75f));
    GetCOREInterface()->SetTicksPerFrame(160);
    const std::string frames = GetCOREInterface()->TimeToString(480);
    const std::string unit = GetCOREInterface()->FormatUniverseValue(1.25f);
    const std::string units = "[" + GetCOREInterface()->FormatUniverseValue(1.0f) + ", " +
                              GetCOREInterface()->FormatUniverseValue(2.5f) + ", " +
                              GetCOREInterface()->FormatUniverseValue(-3.0f) + "]";
    const Row rows[] = {
        {1, kDD_RealShowAs, 1, "True"},
        {2, kDD_RealShowAs, 1, "-7"},
        {3, kDD_RealShowAs, 1, "1.25"},
        {3, kDD_RealShowAs, 3, unit.c_str()},
        {4, kDD_RealShowAs, 1, frames.c_str()},
        {5, kDD_VectorShowAs, 1, "[1, 2.5, -3]"},
        {5, kDD_VectorShowAs, 3, units.c_str()},
        {6, kDD_QuaternionShowAs, 2, "[0, 0, 0.5, 0.75]"},
        {6, kDD_QuaternionShowAs, 0, "[1, 2.5, -3] 1.25"},
        {6, kDD_QuaternionShowAs, 1, "[1, 2.5, -3]"},
        {7, kDD_MatrixShowAs, 0, "[1, 2.5, -3]"},
        {8, kDD_PairShowAs, 0, "[1, 2.5, -3]"},
        {8, kDD_PairShowAs, 2, "-7"},
        {9, kDD_ComplexShowAs, 1, "-7"},
        {9, kDD_ComplexShowAs, 4, frames.c_str()},
    };
    for (const Row& r : rows) {
        Set(kDD_DataType, r.type);
        Set(r.showAsParam, r.showAs);
        const Strings lines = Lines();
        ASSERT_EQ(lines.size(), size_t(n)) << r.type;
        EXPECT_EQ(lines[0], r.expected) << r.type << " show as " << r.showAs;
    }
    Set(kDD_RealShowAs, 1);
}

TEST_F(DisplayDataViewport, FiltersVisibilityAndClippingChooseTheParticles) {
    Set(kDD_ShowNumbering, 1);
    // 1: the selected particles; none without a selection channel.
    Set(kDD_FilterType, 1);
    EXPECT_TRUE(Lines().empty());
    Standard<IParticleChannelBoolW>(PARTICLECHANNEL_SELECTION, kBoolChannelClassWord)->SetValue(1, true);
    EXPECT_EQ(Lines(), (Strings{"2> "}));
    // 2: the group selection of a node; without the node nothing.
    Set(kDD_FilterType, 2);
    EXPECT_TRUE(Lines().empty());
    auto selector = dataop_test::MakeOperator();
    const int key = selector->ControlBlock()->GetInt(kCtl_SelectionKey, 0);
    INode* selectorNode = GetCOREInterface()->CreateObjectNode(selector.release(), "Selector");
    Set(kDD_GroupSelection, selectorNode);
    EXPECT_TRUE(Lines().empty()) << "no keyed channel yet";
    auto* keyed = static_cast<IParticleChannelKeyedGroup*>(Channels()->EnsureInterface(
        kKeyedGroupChannelInterfaceID, kKeyedGroupChannelClassID, false, Interface_ID(), Interface_ID(), true,
        nullptr, nullptr, nullptr));
    ASSERT_NE(keyed, nullptr);
    const int entry = keyed->AddEntry();
    keyed->SetKey(entry, key);
    static_cast<IParticleChannelBoolW*>(keyed->GetBoolChannel(entry)->GetInterface(ParticleWriteID(kBoolChannelWord)))
        ->SetValue(2, true);
    EXPECT_EQ(Lines(), (Strings{"3> "}));
    // 0: every particle; an unknown filter nothing.
    Set(kDD_FilterType, 7);
    EXPECT_TRUE(Lines().empty());
    Set(kDD_FilterType, 0);
    EXPECT_EQ(Lines().size(), 3u);

    // Viewport and operator visibility.
    Standard<IParticleChannelBoolW>(PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord)->SetValue(true);
    auto* viewport = Standard<IParticleChannelBoolW>(PARTICLECHANNEL_VIEWPORTVISIBILITY, kBoolChannelClassWord);
    viewport->SetValue(0, false);
    EXPECT_EQ(Lines(), (Strings{"2> ", "3> "}));
    IParticleChannelBoolR* mine = EnsureOperatorVisibility(container, op.get(), nullptr);
    ASSERT_NE(mine, nullptr);
    auto* mineW = static_cast<IParticleChannelBoolW*>(
        Channels()->GetPrivateInterface(ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY), op.get(), nullptr)
            ->GetInterface(ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY)));
    mineW->SetValue(true);
    mineW->SetValue(2, false);
    EXPECT_EQ(Lines(), (Strings{"2> "}));
    // Another operator's visibility channel is not ours.
    viewport->SetValue(true);
    mineW->SetValue(true);
    auto other = dataop_test::HostPtr<PFOperatorDisplay>(
        static_cast<PFOperatorDisplay*>(GetPFDisplayOperatorDesc()->Create(FALSE)));
    auto* theirs = EnsureOperatorVisibility(container, other.get(), nullptr);
    ASSERT_NE(theirs, nullptr);
    static_cast<IParticleChannelBoolW*>(
        Channels()->GetPrivateInterface(ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY), other.get(), nullptr)
            ->GetInterface(ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY)))
        ->SetValue(false);
    EXPECT_EQ(Lines().size(), 3u);

    // Clipped particles: outside the window and behind a perspective camera.
    auto* positions = Standard<IParticleChannelPoint3W>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    positions->SetValue(0, Point3(5000.0f, 0.0f, 5.0f));
    EXPECT_EQ(Lines(), (Strings{"2> ", "3> "}));
    Matrix3 camera;
    camera.SetTrans(Point3(0.0f, 0.0f, -50.0f));  // the camera at z = 50 looking down -z
    vpt.getGW()->setView(camera, 2.5f);  // wide: x = 100 at depth 45 stays inside
    positions->SetValue(1, Point3(0.0f, 0.0f, 60.0f));  // behind it
    EXPECT_EQ(Lines(), (Strings{"3> "}));
}

TEST_F(DisplayDataViewport, OneColourPerCallBySelectionLevelAndFreezing) {
    Set(kDD_ShowNumbering, 1);
    Interface* ip = GetCOREInterface();
    auto colourOf = [&] {
        std::vector<GWRecord> texts = Draw();
        EXPECT_EQ(texts.size(), 3u);
        return texts.empty() ? Point3(-1, -1, -1) : texts[0].color;
    };
    auto fromRef = [](COLORREF c) {
        return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
    };
    const Point3 own(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(colourOf(), own);
    ip->SelectNode(systemNode);
    system->SetSubselState(0);
    EXPECT_EQ(colourOf(), fromRef(ip->GetUIColor(COLOR_SELECTION)));
    system->SetSubselState(1);
    EXPECT_EQ(colourOf(), own);
    system->SetSubselState(2);
    EXPECT_EQ(colourOf(), own) << "the event is not selected";
    ip->GetColorManager()->SetColor(COLOR_DISPLAY_DATA_TEXT, RGB(10, 200, 30));
    system->Engine().SetActionListSelected(eventNode, true);
    EXPECT_EQ(colourOf(), fromRef(RGB(10, 200, 30)));
    system->SetSubselState(3);
    EXPECT_EQ(colourOf(), own) << "other levels show the operator's colour";
    ip->ClearSelection();
    systemNode->Freeze(TRUE);
    EXPECT_EQ(colourOf(), fromRef(ip->GetUIColor(COLOR_FREEZE)));
    systemNode->Freeze(FALSE);

    // Missing nodes are reported and draw nothing.
    const size_t reports = AssertionReports().size();
    EXPECT_EQ(op->Display(container, 0, system, systemNode, nullptr, &vpt, 0), 0);
    ASSERT_EQ(AssertionReports().size(), reports + 1);
    EXPECT_EQ(AssertionReports().back().file, "PFOperatorDisplayData");
    EXPECT_EQ(AssertionReports().back().line, 901);
}

TEST_F(DisplayDataViewport, BoxesAndWireColour) {
    Box3 box;
    op->GetWorldBoundBox(container, 0, system, systemNode, groupNode, &vpt, box);
    EXPECT_TRUE(box.IsEmpty()) << "nothing shown: no extent";
    Set(kDD_ShowNumbering, 1);
    op->GetWorldBoundBox(container, 0, system, systemNode, groupNode, &vpt, box);
    EXPECT_EQ(box.pmin, Point3(-100.0f, 0.0f, 5.0f));
    EXPECT_EQ(box.pmax, Point3(100.0f, 0.0f, 5.0f));
    Matrix3 placed;
    placed.SetTrans(Point3(10.0f, 0.0f, 0.0f));
    systemNode->SetNodeTM(0, placed);
    Box3 local;
    op->GetLocalBoundBox(container, 0, system, systemNode, groupNode, &vpt, local);
    EXPECT_EQ(local.pmin, Point3(-110.0f, 0.0f, 5.0f));
    EXPECT_EQ(local.pmax, Point3(90.0f, 0.0f, 5.0f));

    // Colour (1, 0.5, 0) packs as red + 256 green + 65536 blue.
    EXPECT_EQ(op->GetWireColor(), 255u + 256u * 128u);
    op->SetWireColor(0x00336699);
    const Color c = Block()->GetColor(kDD_Color, 0);
    EXPECT_FLOAT_EQ(c.r, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0x33 / 255.0f);
}

TEST_F(DisplayDataViewport, TheSystemWalkGrowsTheRedrawRectangleByTheWidestText) {
    // The operator joins the event (under a marker node taken out again at
    // the end), so the system's walk asks it about the event's container.
    PFOperatorDisplayData* display = op.get();
    INode* marker = GetCOREInterface()->CreateObjectNode(new PFActionListObject, "Marker");
    system->Engine().GetEvent(0)->AddOperator(display, display, display, marker);
    GraphicsWindow* gw = vpt.getGW();
    auto grown = [&](RECT r) {
        system->MaybeEnlargeViewportRect(0, &vpt, r);
        return r;
    };
    auto extent = [&](const std::string& text) {
        IPoint2 size;
        gw->getTextExtents(text.c_str(), &size);
        return size;
    };
    ParticleContainer* eventContainer = system->Engine().GetEvent(0)->GetContainer();
    ASSERT_NE(eventContainer, nullptr);
    eventContainer->AppendNum(n);
    auto* eventChannels = static_cast<IChannelContainer*>(eventContainer->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto ensureIds = [&] {
        eventChannels->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_ID), ParticleChannelClassID(kIDChannelClassWord),
                                       true, ParticleReadID(PARTICLECHANNEL_ID), ParticleWriteID(PARTICLECHANNEL_ID),
                                       true, nullptr, nullptr, nullptr);
    };

    const RECT start{100, 200, 140, 230};
    EXPECT_EQ(grown(start), start) << "nothing shown";
    Set(kDD_ShowNumbering, 1);
    EXPECT_EQ(grown(start), start) << "IDs on, but the container has no ID channel: no text";
    // A value is drawn without IDs too, and needs room.
    Set(kDD_DataType, 3);
    IPoint2 value = extent(" 44444.444");
    EXPECT_EQ(grown(start).right, 100 + (140 - 100) + value.x);
    Set(kDD_DataType, 0);
    ensureIds();
    Set(kDD_OffsetLeftRight, 5);
    Set(kDD_OffsetUpDown, -3);
    IPoint2 e = extent("999999> ");
    // left' = min(l, r) + dx; right' = left' + |r - left'| + w; top' = min(t, b) - h + dy;
    // bottom' = top' + |b - top'| + h.
    RECT expected{105, 200 - e.y - 3, 0, 0};
    expected.right = expected.left + (140 - expected.left) + e.x;
    expected.bottom = expected.top + (230 - expected.top) + e.y;
    EXPECT_EQ(grown(start), expected);
    // A value widens it by the sample value; a prefix by its text.
    Set(kDD_DataType, 5);
    Set(kDD_AddPrefix, 1);
    Set(kDD_PrefixText, "pos");
    e = extent("999999> pos [44444.444, 44444.444, 44444.444]");
    EXPECT_EQ(grown(start).right, 105 + (140 - 105) + e.x);
    // Without IDs shown the value alone still needs room.
    Set(kDD_ShowNumbering, 0);
    e = extent("pos [44444.444, 44444.444, 44444.444]");
    EXPECT_EQ(grown(start).right, 105 + (140 - 105) + e.x);

    // A prefix of 100000 characters is measured and drawn whole.
    const std::string huge(100000, 'x');
    Set(kDD_PrefixText, huge.c_str());
    Set(kDD_DataType, 0);
    Set(kDD_ShowNumbering, 1);
    e = extent("999999> " + huge);
    EXPECT_GT(e.x, 100000);
    EXPECT_EQ(grown(start).right, 105 + (140 - 105) + e.x);
    const Strings lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1> " + huge + " ");
    system->Engine().RemoveActionsOf(marker);
}

}  // namespace
