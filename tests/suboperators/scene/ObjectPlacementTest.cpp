// Object: each placement property against a keyed node at ticks before,
// inside and after the step; the closest pivot's ties; object indices out of
// range; the global shortcut; static objects; the host calls each sampling
// makes; and the expansion of groups and children.
#include "../../core/CoreTestSupport.h"
#include "../../support/SceneFixtures.h"
#include "../SubopsTestSupport.h"
#include "../inputs/InputTestSupport.h"
#include "host/math/AffineParts.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "suboperators/scene/PFSubopObject.h"
#include "suboperators/scene/PFSubopPickObject.h"
#include "tests/support/TestFolder.h"

using namespace SubOperators;
using namespace SceneFixtures;

namespace {

constexpr Class_ID kPairChannelClassID(0x6bdb0403, kParticleClassWord);

// A pair channel of the given integers and vectors (one entry each: global).
IObject* MakePair(const std::vector<int>& ints, const std::vector<Point3>& points) {
    IObject* channel = CreateParticleChannel(kPairChannelClassID);
    auto* write = ChannelPart<IParticleChannelPairW>(channel, ParticleWriteID(kPairChannelWord));
    if (!write) return channel;
    if (ints.size() == 1) {
        write->GetIntChannel()->SetValue(ints[0]);
        write->GetPoint3Channel()->SetValue(points[0]);
        return channel;
    }
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(int(ints.size()));
    for (size_t i = 0; i < ints.size(); ++i) {
        write->GetIntChannel()->SetValue(int(i), ints[i]);
        write->GetPoint3Channel()->SetValue(int(i), points[i]);
    }
    return channel;
}

template <class T>
IObject* MakeValues(ULONG classWord, ULONG word, const std::vector<T>& values) {
    if (values.size() != 1) return MakeChannel<T>(classWord, word, values);
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word))->SetValue(values[0]);
    return channel;
}

bool Near(const Point3& a, const Point3& b, float eps = 1e-4f) { return Length(a - b) < eps; }

// The rotation a quaternion makes of the x axis (free of the sign of q).
Point3 TurnedX(const Quat& q) {
    Matrix3 m;
    q.MakeMatrix(m);
    return Point3(1, 0, 0) * m;
}

struct SceneObjectPlacement : ::testing::Test {
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    void SetUp() override {
        HoldSuspendGuard guard;
        item = own(new PFSubopObject);
        select = own(new PFSubopPickObject);
        select->GetParamBlock(0)->SetValue(kPickSingleOrMultiple, 0, 1);
        item->SetInputNode(0, select);
        globals.start = PreciseTimeValue(160);
        globals.end = PreciseTimeValue(320);
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    void Objects(std::vector<INode*> nodes) {
        HoldSuspendGuard guard;
        Tab<INode*> tab;
        for (INode* node : nodes) tab.Append(1, &node);
        select->SetNodeList(tab);
    }
    void Set(ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    // An item on socket `socket` giving the channel `make` builds.
    void Feed(int socket, CVNRawDataType type, std::function<IObject*()> make) {
        HoldSuspendGuard guard;
        auto* source = own(new TestSubOp(0));
        source->outputType = type;
        source->make = [make](IObject*) { return make(); };
        item->SetInputNode(socket, source);
    }
    IObject* Run(Particles& particles) {
        item->ReleaseData(particles);
        return item->GetData(particles, &globals);
    }
    // Particles at the given ticks (their own times: parameter 1 = 0).
    void UseParticleTimes(Particles& particles, const std::vector<int>& ticks) {
        std::vector<PreciseTimeValue> times;
        for (int t : ticks) times.push_back(PreciseTimeValue(t));
        particles.Put<PreciseTimeValue>(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
        Set(kObjectTimeSource, 0);
    }

    Owned own;
    TestGlobals globals;
    PFSubopObject* item = nullptr;
    PFSubopPickObject* select = nullptr;
};

// The keyed node's placement at the ticks used below, from its keys: held
// at the start up to 160, halfway at 240 (45 degrees, scale 1.5), and held
// at the end from 320 on.
Matrix3 KeyedAt(TimeValue t) {
    if (t <= KeyedNode::kHoldEnd) return Placement(KeyedNode::StartPosition());
    if (t >= KeyedNode::kMoveEnd)
        return Placement(KeyedNode::EndPosition(), KeyedNode::EndRotation(), KeyedNode::EndScale());
    return Placement(KeyedNode::PositionAt(240), QFromAngAxis(0.78539816f, Point3(0, 0, 1)), Point3(1.5f, 1.5f, 1.5f));
}

}  // namespace

TEST_F(SceneObjectPlacement, EachPropertyOfAKeyedNodeBeforeInsideAndAfterTheStep) {
    KeyedNode keyed;
    Objects({keyed.node});
    const std::vector<int> ticks = {100, 240, 400};
    const Point3 local(1, 2, 0.5f);
    Particles particles(3);
    UseParticleTimes(particles, ticks);
    std::vector<Point3> positions;
    for (int t : ticks) positions.push_back(local * KeyedAt(t));
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
    Feed(3, CVNRawDataType::Pair, [&] { return MakePair({0}, {local}); });

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(keyed.node->GetNodeTM(ticks[i]).GetTrans(), KeyedAt(ticks[i]).GetTrans()));

    Set(kObjectType, kObjectPivot);
    EXPECT_EQ(Points(Run(particles)), (std::vector<Point3>{Point3(1, 2, 3), Point3(17, 2, 3), Point3(33, 2, 3)}));

    Set(kObjectType, kLocalCoordinates);
    for (const Point3& p : Points(Run(particles))) EXPECT_TRUE(Near(p, local)) << p.x << " " << p.y << " " << p.z;

    Set(kObjectType, kObjectScale);
    const std::vector<Point3> scales = Points(Run(particles));
    ASSERT_EQ(scales.size(), 3u);
    EXPECT_TRUE(Near(scales[0], Point3(1, 1, 1)));
    EXPECT_TRUE(Near(scales[1], Point3(1.5f, 1.5f, 1.5f)));
    EXPECT_TRUE(Near(scales[2], Point3(2, 2, 2)));

    Set(kObjectType, kObjectRotation);
    const std::vector<Quat> rotations = ValuesOf<Quat>(Run(particles), kQuatChannelWord);
    ASSERT_EQ(rotations.size(), 3u);
    EXPECT_TRUE(Near(TurnedX(rotations[0]), Point3(1, 0, 0)));
    EXPECT_TRUE(Near(TurnedX(rotations[1]), TurnedX(QFromAngAxis(0.78539816f, Point3(0, 0, 1)))));
    EXPECT_TRUE(Near(TurnedX(rotations[2]), TurnedX(KeyedNode::EndRotation())));

    Set(kObjectType, kObjectTM);
    const std::vector<Matrix3> tms = ValuesOf<Matrix3>(Run(particles), kMatrix3ChannelWord);
    ASSERT_EQ(tms.size(), 3u);
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < 4; ++row) EXPECT_TRUE(Near(tms[size_t(i)].GetRow(row), KeyedAt(ticks[size_t(i)]).GetRow(row)));

    Set(kObjectType, kPointPosition);
    const std::vector<Point3> points = Points(Run(particles));
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(points[size_t(i)], positions[size_t(i)]));

    // Speeds: per frame (160 ticks), zero while the transform is still valid
    // a frame earlier; with subframe sampling per tick.
    Set(kObjectType, kObjectSpeed);
    const std::vector<Point3> speeds = Points(Run(particles));
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0], Point3(0, 0, 0));
    EXPECT_TRUE(Near(speeds[1], Point3(16.0f / 160.0f, 0, 0)));  // (17 - 1) over a frame
    EXPECT_TRUE(Near(speeds[2], Point3(16.0f / 160.0f, 0, 0)));  // (33 - 17) over a frame
    Set(kObjectSubframe, 1);
    const std::vector<Point3> perTick = Points(Run(particles));
    ASSERT_EQ(perTick.size(), 3u);
    EXPECT_EQ(perTick[0], Point3(0, 0, 0));
    EXPECT_TRUE(Near(perTick[1], Point3(32.0f / 160.0f, 0, 0)));  // 32 units over the 160 moving ticks
    EXPECT_EQ(perTick[2], Point3(0, 0, 0));

    // Spin: a still object gives the identity in both samplings.
    Set(kObjectType, kObjectSpin);
    for (int subframe : {1, 0}) {
        Set(kObjectSubframe, subframe);
        const std::vector<Quat> spins = ValuesOf<Quat>(Run(particles), kQuatChannelWord);
        ASSERT_EQ(spins.size(), 3u);
        EXPECT_EQ(spins[0], IdentQuat()) << subframe;
        EXPECT_NE(spins[1], IdentQuat()) << subframe;
    }

    // Point speed: the local point's world velocity, zero while held.
    Set(kObjectType, kPointSpeed);
    const std::vector<Point3> pointSpeeds = Points(Run(particles));
    ASSERT_EQ(pointSpeeds.size(), 3u);
    EXPECT_EQ(pointSpeeds[0], Point3(0, 0, 0));
    EXPECT_TRUE(Near(pointSpeeds[1], (positions[1] - local * KeyedAt(80)) / 160.0f));
}

TEST_F(SceneObjectPlacement, ClosestPivotTiesToTheLowerIndex) {
    Objects({Box("Left", Point3(-1, 0, 0)), Box("Right", Point3(1, 0, 0)), Box("Far", Point3(5, 0, 0))});
    Set(kObjectType, kClosestByPivot);
    Particles particles(3);
    particles.Put<Point3>(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord,
                          {Point3(0, 3, 0), Point3(0.1f, 0, 0), Point3(4, 0, 0)});
    EXPECT_EQ(Ints(Run(particles)), (std::vector<int>{0, 1, 2}));
}

TEST_F(SceneObjectPlacement, AnIndexOutsideTheListLeavesTheEntryUnwritten) {
    Objects({Box("A", Point3(1, 0, 0)), Box("B", Point3(2, 0, 0))});
    Set(kObjectType, kObjectPivot);
    Set(kObjectUseI3, 1);
    Feed(2, CVNRawDataType::Int, [] { return MakeValues<int>(kIntChannelClassWord, kIntChannelWord, {0, -1, 2, 1}); });
    Particles particles(4);
    EXPECT_EQ(Points(Run(particles)),
              (std::vector<Point3>{Point3(1, 0, 0), Point3(0, 0, 0), Point3(0, 0, 0), Point3(2, 0, 0)}));

    // A global index outside the list writes nothing at all.
    Feed(2, CVNRawDataType::Int, [] { return MakeValues<int>(kIntChannelClassWord, kIntChannelWord, {2}); });
    EXPECT_EQ(Points(Run(particles)), (std::vector<Point3>{Point3(0, 0, 0)}));
    // Points take their index from P4, not from I3.
    Set(kObjectType, kPointPosition);
    Feed(3, CVNRawDataType::Pair, [] { return MakePair({1, 5}, {Point3(0, 1, 0), Point3(0, 1, 0)}); });
    Particles two(2);
    EXPECT_EQ(Points(Run(two)), (std::vector<Point3>{Point3(2, 1, 0), Point3(0, 0, 0)}));
}

TEST_F(SceneObjectPlacement, GlobalInputsGiveOneGlobalValueAndTheFilterDecidesPerParticle) {
    KeyedNode keyed;
    Objects({keyed.node});
    Set(kObjectType, kObjectPivot);
    Particles particles(3);
    // No T2 and the step's end as time: one global value.
    IObject* out = Run(particles);
    auto* read = ChannelPart<IParticleChannelPoint3R>(out, ParticleReadID(kPoint3ChannelWord));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsGlobal());
    EXPECT_EQ(read->GetValue(), KeyedNode::EndPosition());

    // Per-particle times make per-particle values; a filter leaves the
    // particles it drops at the channel's default.
    UseParticleTimes(particles, {100, 240, 400});
    {
        HoldSuspendGuard guard;
        auto* filter = own(new TestSubOp(0));
        filter->outputType = CVNRawDataType::Bool;
        filter->make = [](IObject*) { return MakeBools({true, false, true}); };
        item->SetFilterNode(filter);
    }
    EXPECT_EQ(Points(Run(particles)), (std::vector<Point3>{Point3(1, 2, 3), Point3(0, 0, 0), Point3(33, 2, 3)}));

    // A global false filter, an empty selection, or a socket in use without
    // data: valid, no output.
    {
        HoldSuspendGuard guard;
        item->SetFilterNode(nullptr);
    }
    Set(kObjectUseT2, 1);
    EXPECT_EQ(Run(particles), nullptr);
    Set(kObjectUseT2, 0);
    Objects({});
    EXPECT_EQ(Run(particles), nullptr);
}

TEST_F(SceneObjectPlacement, StaticObjectsUseTickZeroAndHaveNoVelocity) {
    KeyedNode keyed;
    {
        HoldSuspendGuard guard;
        AnimateOnGuard animate;
        keyed.node->SetNodeTM(0, Placement(Point3(-5, 0, 0)));  // tick 0 differs from the held start
    }
    Objects({keyed.node});
    Set(kObjectStatic, 1);
    Particles particles(2);
    UseParticleTimes(particles, {240, 400});
    Set(kObjectType, kObjectPivot);
    EXPECT_EQ(Points(Run(particles)), (std::vector<Point3>{Point3(-5, 0, 0)}));
    struct Row {
        int type;
        bool quaternion;
    };
    Feed(3, CVNRawDataType::Pair, [] { return MakePair({0, 0}, {Point3(1, 0, 0), Point3(0, 1, 0)}); });
    for (const Row& row : {Row{kObjectSpeed, false}, Row{kObjectSpin, true}, Row{kPointSpeed, false}}) {
        Set(kObjectType, row.type);
        if (row.quaternion)
            EXPECT_EQ(ValuesOf<Quat>(Run(particles), kQuatChannelWord), (std::vector<Quat>{IdentQuat()})) << row.type;
        else
            EXPECT_EQ(Points(Run(particles)), (std::vector<Point3>{Point3(0, 0, 0)})) << row.type;
    }
}

TEST_F(SceneObjectPlacement, TransformsAreFetchedOnlyWhenTheirValidityEnds) {
    INode* still = Box("Still", Point3(4, 0, 0));
    KeyedNode keyed;
    Particles particles(5);
    UseParticleTimes(particles, {170, 200, 230, 260, 290});
    SceneCallCounters& calls = GetSceneCallCounters();

    // A still object: one fetch for all particles, also for its speed (the
    // interval covers the frame before).
    Objects({still});
    for (int type : {int(kObjectPivot), int(kObjectSpeed), int(kObjectSpin)}) {
        Set(kObjectType, type);
        calls.Reset();
        Run(particles);
        EXPECT_EQ(calls.nodeTM, 1) << type;
    }
    // Static objects: one fetch each, whatever the sampling.
    Objects({still, keyed.node});
    Set(kObjectStatic, 1);
    Set(kObjectSubframe, 1);
    calls.Reset();
    Run(particles);
    EXPECT_EQ(calls.nodeTM, 2);
    // Subframe sampling of a moving object: once per tick of the step, and
    // the step's end (outside the table) once through the fallback.
    Set(kObjectStatic, 0);
    Objects({keyed.node});
    Set(kObjectType, kObjectPivot);
    Set(kObjectTimeSource, 1);
    calls.Reset();
    Run(particles);
    EXPECT_EQ(calls.nodeTM, 160 + 1);
}

TEST_F(SceneObjectPlacement, GroupsAndChildrenSeparateIntoIndices) {
    Groups groups;
    ParentChain chain;
    INode* emptyHead = GroupNodes({}, "Empty Group");
    Objects({groups.closed, groups.open, chain.parent, emptyHead});
    Set(kObjectType, kObjectPivot);
    Set(kObjectUseI3, 1);
    Feed(2, CVNRawDataType::Int,
         [] { return MakeValues<int>(kIntChannelClassWord, kIntChannelWord, {0, 1, 2, 3, 4, 5, 6}); });
    Particles particles(7);
    auto pivot = [](INode* node) { return node->GetNodeTM(0).GetTrans(); };
    const Point3 none(0, 0, 0);

    // Members: the closed group's three boxes; the open head and the chain stay whole.
    Set(kObjectSeparateMembers, 1);
    EXPECT_EQ(Points(Run(particles)),
              (std::vector<Point3>{pivot(groups.closedMembers[0]), pivot(groups.closedMembers[1]),
                                   pivot(groups.closedMembers[2]), pivot(groups.open), pivot(chain.parent),
                                   pivot(emptyHead), none}));
    // Children: the chain's nodes in order; group heads stay whole.
    Set(kObjectSeparateMembers, 0);
    Set(kObjectSeparateChildren, 1);
    EXPECT_EQ(Points(Run(particles)),
              (std::vector<Point3>{pivot(groups.closed), pivot(groups.open), pivot(chain.parent), pivot(chain.child),
                                   pivot(chain.grandchild), pivot(emptyHead), none}));
}

TEST_F(SceneObjectPlacement, RolloutEnablesByPropertyAndNamesTheOutputType) {
    item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; };
    auto text = [&](int id) {
        char buffer[160] = {};
        GetWindowText(GetDlgItem(dialog, id), buffer, sizeof buffer);
        return std::string(buffer);
    };
    struct Row {
        int type;
        const char* label;
        bool i3, p4, v4;
    };
    const Row rows[] = {
        {kClosestByPivot, "Integer", false, false, true}, {kLocalCoordinates, "Vector", true, false, true},
        {kObjectRotation, "Quaternion", true, false, false}, {kObjectTM, "Matrix", true, false, false},
        {kPointPosition, "Vector", false, true, false},     {kPointSpeed, "Vector", false, true, false},
    };
    for (const Row& row : rows) {
        Set(kObjectType, row.type);
        EXPECT_EQ(text(1417), row.label) << row.type;
        EXPECT_EQ(enabled(1273), row.i3) << row.type;
        EXPECT_EQ(enabled(1464), row.p4) << row.type;
        EXPECT_EQ(enabled(1275), row.v4) << row.type;
        EXPECT_FALSE(enabled(1463));
    }
    EXPECT_EQ(text(1135), "Linear velocity of the object's local point.");
    EXPECT_TRUE(enabled(1266));
    Set(kObjectStatic, 1);
    EXPECT_FALSE(enabled(1266));
    ShowWindow(dialog, SW_SHOW);  // the command panel shows its rollouts
    ASSERT_TRUE(ui::WriteWindowPng(dialog, TestFolder::InProcess("subops-object-rollout.png")));
    item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
}

TEST_F(SceneObjectPlacement, ChangingThePropertyRetypesTheSocketsAndUnwiresMisfits) {
    Set(kObjectType, kLocalCoordinates);
    Set(kObjectUseV4, 1);
    EXPECT_EQ(item->NumInputs(), 4);
    EXPECT_EQ(item->GetInputType(3), CVNRawDataType::Vector);
    Feed(3, CVNRawDataType::Vector, [] { return MakeValues<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, {Point3()}); });
    MessageListener hears(item);
    CStr name;
    bool animated = true;
    theHold.Begin();
    item->GetParamBlock(0)->SetValue(kObjectType, 0, int(kPointPosition));
    theHold.Accept("type");
    EXPECT_EQ(item->GetInputType(3), CVNRawDataType::Pair);
    EXPECT_EQ(item->GetInputNode(3), nullptr);  // a Vector no longer fits P4
    EXPECT_EQ(hears.Count(kMsgInputTypesChanged), 1);
    EXPECT_EQ(hears.Count(kMsgItemBoxChanged), 1);
    EXPECT_TRUE(item->GetDynamicName(name, animated));
    EXPECT_STREQ(name.data(), "Point Position");
    EXPECT_EQ(item->GetOutputType(), CVNRawDataType::Vector);
}
