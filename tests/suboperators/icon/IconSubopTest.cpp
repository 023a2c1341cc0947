// The Icon sub-operator as a graph item: sockets, seed and exposure, the
// sampling of the icon, where results are written (globally or per
// particle), the failure exits, and the Types measured against a node the
// test places and moves.
#include <climits>
#include <cmath>

#include "host/base/RandGenerator.h"
#include "host/object/Hold.h"
#include "host/scene/Interface.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/icon/IconShapes.h"
#include "suboperators/values/PFSubopParameter.h"
#include "tests/suboperators/icon/IconTestSupport.h"

using namespace SubOperators;
using namespace IconTest;

namespace {

// Wraps one vector per particle in a channel, in the form a wired source has to return. The class
// word and the channel word must both belong to Point3, since readers find the values by them.
IObject* MakePoints(const std::vector<Point3>& values) {
    return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, values);
}
// The same for times. PreciseTimeValue keeps the fraction of a tick, so a T1 input can carry
// subframe times.
IObject* MakeTimes(const std::vector<PreciseTimeValue>& values) {
    return MakeChannel<PreciseTimeValue>(kPTVChannelClassWord, kPTVChannelWord, values);
}
// Asks the channel itself whether it holds one value for all particles. The cast is right only for
// a word whose reader yields Point3. A channel without that interface counts as not global, and
// the channel pointer must not be null.
bool IsGlobal(IObject* channel, ULONG word) {
    auto* read = static_cast<IParticleChannelValueR<Point3>*>(channel->GetInterface(ParticleReadID(word)));
    return read && read->IsGlobal();
}

using IconSubopItem = IconFixture;
using IconSubopSeed = IconFixture;
using IconSubopSampling = IconFixture;
using IconSubopFrame = IconFixture;
using IconSubopTypes = IconFixture;
using IconShapesWired = IconFixture;

}  // namespace

// ---- the item ----

TEST_F(IconSubopItem, Sockets) {
    // Short names keep the table readable. Undef stands for a socket that is closed under the
    // row's settings.
    const CVNRawDataType U = CVNRawDataType::Undef, T = CVNRawDataType::Time, V = CVNRawDataType::Vector,
                         E = CVNRawDataType::EqualSeed;
    // One combination of Type and switches with the sockets it should open. Socket 0 is T1, 1 the
    // vector V2 or V3, 2 is V4 and 3 is E4.
    struct Row {
        int type;
        bool t1, v3, v4, e4;
        int inputs;
        CVNRawDataType sockets[4];
    };
    // Where a Type has inputs, the count is one past the highest open socket, so gaps are
    // included: E4 alone gives 4. A switch counts only for Types that use it: Rotation ignores V3
    // and Distance ignores V4. Point Normal and Point Position open socket 1 with no switch at
    // all. Icon ID has a count of 0 although socket 0 still answers Time when T1 is on, so the two
    // queries are checked separately.
    const Row rows[] = {
        {kIconPivot, false, false, false, false, 0, {U, U, U, U}},
        {kIconPivot, true, false, false, false, 1, {T, U, U, U}},
        {kIconClosestPoint, false, true, false, false, 2, {U, V, U, U}},
        {kIconLocalCoords, true, true, false, false, 2, {T, V, U, U}},
        {kIconRotation, false, true, false, false, 0, {U, U, U, U}},
        {kIconCollisionPoint, false, true, true, false, 3, {U, V, V, U}},
        {kIconCollisionPoint, true, false, true, false, 3, {T, U, V, U}},
        {kIconDistance, false, false, true, false, 0, {U, U, U, U}},
        {kIconPointNormal, false, false, false, false, 2, {U, V, U, U}},
        {kIconPointPosition, true, false, false, false, 2, {T, V, U, U}},
        {kIconRandomSurface, false, false, false, true, 4, {U, U, U, E}},
        {kIconRandomVolume, true, false, false, false, 1, {T, U, U, U}},
        {kIconID, true, true, false, true, 0, {T, U, U, U}},
    };
    HoldSuspendGuard guard;
    // One item runs through all rows, so each row sets all five parameters; a skipped one would
    // keep the value of the row before.
    for (const Row& r : rows) {
        Set(kIconType, r.type);
        Set(kIconUseT1, r.t1);
        Set(kIconUseV3, r.v3);
        Set(kIconUseV4, r.v4);
        Set(kIconUseE4, r.e4);
        EXPECT_EQ(item->NumInputs(), r.inputs) << "type " << r.type;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(item->GetInputType(i), r.sockets[i]) << "type " << r.type << " socket " << i;
        // An index past the last socket gives Undef rather than a read beyond the sockets.
        EXPECT_EQ(item->GetInputType(4), U);
    }
}

// A newly created item is checked first, then the shared one is stepped through all Types for its
// output type, its name and its exposed seed.
TEST_F(IconSubopItem, DefaultsNamesAndExposure) {
    ProbedIcon* fresh = owned(new ProbedIcon);
    EXPECT_EQ(fresh->GetParamBlock(0)->GetInt(kIconType), kIconPivot);
    EXPECT_EQ(fresh->GetOutputType(), CVNRawDataType::Vector);
    EXPECT_EQ(fresh->NumInputs(), 0);
    // The seed of a new item is checked by range, 1 to 50000, and not by value.
    EXPECT_GE(fresh->GetRand(), 1);
    EXPECT_LE(fresh->GetRand(), 50000);
    EXPECT_STREQ(fresh->GetDefaultName(), "Icon ");
    CStr name;
    // Starts as true so that the false expected below can only come from the call.
    bool timeDependent = true;
    ASSERT_TRUE(fresh->GetDynamicName(name, timeDependent));
    EXPECT_EQ(std::string(name), "Icon Pivot");
    EXPECT_FALSE(timeDependent);

    // Indexed by the Type's code, so the order of the entries must follow the Type codes. A Type
    // added at the end without an entry here would be compared with a default-constructed data
    // type.
    const CVNRawDataType outputs[kIconTypeCount] = {
        CVNRawDataType::Vector, CVNRawDataType::Complex, CVNRawDataType::Real,   CVNRawDataType::Bool,
        CVNRawDataType::Vector, CVNRawDataType::Quat,    CVNRawDataType::Vector, CVNRawDataType::Vector,
        CVNRawDataType::Vector, CVNRawDataType::Vector,  CVNRawDataType::Quat,   CVNRawDataType::Matrix,
        CVNRawDataType::Vector, CVNRawDataType::Vector,  CVNRawDataType::Vector, CVNRawDataType::Vector,
        CVNRawDataType::Vector, CVNRawDataType::Int};
    HoldSuspendGuard guard;
    for (int type = 0; type < kIconTypeCount; ++type) {
        Set(kIconType, type);
        // Read straight after the parameter changes, with no evaluation in between: the output
        // type follows from the Type alone.
        EXPECT_EQ(item->GetOutputType(), outputs[type]) << type;
    }
    Set(kIconType, kIconID);
    ASSERT_TRUE(item->GetDynamicName(name, timeDependent));
    EXPECT_EQ(std::string(name), "Icon ID");

    // Only the random points expose their seed, and only as parameter 0.
    BlockID block = -1;
    // Both ids start at -1, a value the call is not expected to return, so the checks below prove
    // that they were written.
    ParamID id = -1;
    // The Type is still Icon ID here, which draws nothing and so has no seed to expose.
    EXPECT_EQ(item->NumExposedParams(), 0);
    Set(kIconType, kIconRandomSurface);
    EXPECT_EQ(item->NumExposedParams(), 1);
    EXPECT_STREQ(item->GetExposedParam(0, block, id), "Random Seed");
    EXPECT_EQ(block, 0);
    EXPECT_EQ(id, kIconRandomSeed);
    // One past the end and a negative index both give null instead of a name.
    EXPECT_EQ(item->GetExposedParam(1, block, id), nullptr);
    EXPECT_EQ(item->GetExposedParam(-1, block, id), nullptr);
}

// Follows a seed through wiring and unwiring. While wired, both items hold the same controller, so
// an edit on either side is an edit of both; after unwiring each has its own, and the Icon keeps
// the last value it saw.
TEST_F(IconSubopSeed, WiredOneControllerUnwiredTwoEqualSeeds) {
    auto* parameter = owned(new PFSubopParameter);
    {
        HoldSuspendGuard guard;
        Set(kIconType, kIconRandomVolume);
        EXPECT_EQ(item->NumExposedParams(), 1);
        Set(kIconUseE4, 1);
        // Switching E4 on is enough to hide the seed from the exposed parameters; nothing is wired
        // yet at this point.
        EXPECT_EQ(item->NumExposedParams(), 0);
        parameter->GetParamBlock(0)->SetValue(kParamRandomSeed, 0, 4242);
        // Input 3 is the E4 socket. The switch is set first, so the socket is open when the node
        // arrives.
        item->SetInputNode(3, parameter);
    }
    IParamBlock2* own = item->GetParamBlock(0);
    IParamBlock2* upstream = parameter->GetParamBlock(0);
    // Fatal because two missing controllers would also compare equal, and the next check would
    // pass without any sharing.
    ASSERT_NE(own->GetController(kIconRandomSeed), nullptr);
    // Compares pointers, not values: a copy with the same seed would not follow later edits.
    EXPECT_EQ(own->GetController(kIconRandomSeed), upstream->GetController(kParamRandomSeed));
    EXPECT_EQ(item->GetRand(), 4242);
    {
        HoldSuspendGuard guard;
        upstream->SetValue(kParamRandomSeed, 0, 777);
    }
    // The Icon was not touched since the edit upstream; 777 arrives through the shared controller.
    EXPECT_EQ(item->GetRand(), 777);

    {
        HoldSuspendGuard guard;
        // A null node unwires the socket, and from here on the Icon must own its seed again.
        item->SetInputNode(3, nullptr);
    }
    EXPECT_NE(own->GetController(kIconRandomSeed), upstream->GetController(kParamRandomSeed));
    // Unwiring keeps the current value. Going back to the seed from before the wiring would change
    // the points the user sees.
    EXPECT_EQ(item->GetRand(), 777);
    {
        HoldSuspendGuard guard;
        upstream->SetValue(kParamRandomSeed, 0, 31);
    }
    // The upstream change to 31 no longer arrives, which proves that the split is real and not
    // just a different wrapper around the same value.
    EXPECT_EQ(item->GetRand(), 777);
}

// ---- the frame ----

TEST_F(IconSubopSampling, EachSettingCostsItsEvaluations) {
    // Node evaluations are the costly part of the sampling, so this test counts them for each
    // setting. The table of samples covers the step from tick 320 to 480, with its middle at 400.
    TestContainer container(3);
    Initialise(container);
    // The counters belong to the scene and not to the item, so they also hold calls from the setup
    // and have to be reset before each measurement.
    SceneCallCounters& calls = GetSceneCallCounters();
    // Resets, evaluates once and returns how often the node's transform was asked for. It also
    // insists on an output, since an evaluation that gave up early would look cheap.
    auto callsFor = [&] {
        calls.Reset();
        EXPECT_NE(Evaluate(container), nullptr);
        return calls.nodeTM;
    };
    HoldSuspendGuard guard;
    // A still node.
    Set(kIconStatic, 1);
    // A static icon is sampled once, whatever the step.
    EXPECT_EQ(callsFor(), 1);
    Set(kIconStatic, 0);
    EXPECT_EQ(callsFor(), 1);  // the mid-step sample
    Set(kIconSubframePlacement, 1);
    EXPECT_EQ(callsFor(), 1);  // every tick of the step lies inside the first evaluation's validity
    // A moving node: every tick of the step (320..480) is its own evaluation.
    MoveAlongX(1.0f);
    // Both ends are included: 480 - 320 + 1 = 161. Each transform of a moving node holds for its
    // own tick only, so no sample can be reused.
    EXPECT_EQ(callsFor(), 161);
    Set(kIconSubframePlacement, 0);
    // Back to one sample: without subframe placement the node's motion does not add calls.
    EXPECT_EQ(callsFor(), 1);

    // T1 times outside the step: one direct evaluation per validity interval.
    Set(kIconUseT1, 1);
    // The source below captures this vector by reference, so assigning new times later changes the
    // input without wiring it again. The repeated 9000 checks that equal times share one
    // evaluation.
    std::vector<PreciseTimeValue> outside{PreciseTimeValue(9000), PreciseTimeValue(9000), PreciseTimeValue(100)};
    item->SetInputNode(0, Source(CVNRawDataType::Time, [&](IObject*) { return MakeTimes(outside); }));
    EXPECT_EQ(callsFor(), 3);  // the mid-step sample, 9000 once, 100
    // The node moves one unit per tick along x, so the x of each pivot is the tick at which it was
    // sampled.
    std::vector<Point3> pivots = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 3);
    EXPECT_EQ(pivots[0], Point3(9000, 0, 0));
    EXPECT_EQ(pivots[1], Point3(9000, 0, 0));
    EXPECT_EQ(pivots[2], Point3(100, 0, 0));
    // Inside the step the times read the table: no call beyond its one sample.
    outside = {PreciseTimeValue(330), PreciseTimeValue(470), PreciseTimeValue(400)};
    // All three times lie between 320 and 480, and the table holds the single mid-step sample, so
    // this costs no more than running without T1.
    EXPECT_EQ(callsFor(), 1);
}

TEST_F(IconSubopFrame, WritesGlobalOrPerParticle) {
    // The node starts at (5, 6, 7) at tick 0 (the static sample) and moves
    // along x by one unit per tick.
    {
        // This hold covers only the animation setup and ends with the block; the one for the
        // parameter changes is opened further down.
        HoldSuspendGuard hold;
        // With Animate on, setting the transform makes keys. With it off, the second call would
        // just move the node and there would be no motion.
        AnimateOn();
        node->SetNodeTM(0, TransMatrix(Point3(5, 6, 7)));
        // 48000 units over 48000 ticks is one unit per tick, so x at tick t is 5 + t.
        node->SetNodeTM(48000, TransMatrix(Point3(48005, 6, 7)));
        AnimateOff();
    }
    TestContainer container(3);
    Initialise(container);
    HoldSuspendGuard guard;
    // The pivot without subframe sampling is the mid-step sample, tick 400.
    struct Row {
        const char* what;
        bool isStatic;
        int filter;  // 0 none, 1 global true, 2 global false, 3 per particle
        // Whether a channel is stored at all, and whether it holds one value for all particles.
        // The second is read only if the first is true.
        bool output, global;
        Point3 first, second;
    };
    // At tick 400 the moving node is at x = 405, while the static rows read tick 0 and get 5. A
    // filter that is false for all particles leaves no output, yet the calculation succeeds. The
    // mask true, false, true leaves particle 1 at zero, because its slot is created but not
    // written.
    const Row rows[] = {
        {"static", true, 0, true, true, {5, 6, 7}, {5, 6, 7}},
        {"default timing", false, 0, true, true, {405, 6, 7}, {405, 6, 7}},
        {"global true", false, 1, true, true, {405, 6, 7}, {405, 6, 7}},
        {"global false", false, 2, false, false, {}, {}},
        {"per particle", false, 3, true, false, {405, 6, 7}, {0, 0, 0}},
        // A static icon's pivot is one global value whatever the filter.
        {"static per particle", true, 3, true, true, {5, 6, 7}, {5, 6, 7}},
    };
    for (const Row& r : rows) {
        Set(kIconStatic, r.isStatic);
        // Stays null for code 0, and the null is passed on below, which removes the filter of the
        // row before.
        TestSubOp* filter = nullptr;
        if (r.filter == 1 || r.filter == 2)
            filter = Source(CVNRawDataType::Bool, [r](IObject*) { return MakeGlobalBool(r.filter == 1, 3); });
        else if (r.filter == 3)
            filter = Source(CVNRawDataType::Bool, [](IObject*) { return MakeBools({true, false, true}); });
        item->SetFilterNode(filter);
        // Drops the stored result first; otherwise the item could answer from the previous row's
        // data.
        Sub(item)->ReleaseData(container);
        EXPECT_TRUE(item->CalculateData(container, &globals)) << r.what;
        IObject* out = item->Stored(container);
        // Also expected where no output is stored: no result is still a finished calculation.
        EXPECT_TRUE(item->Valid(container)) << r.what;
        // Fatal because everything below reads through this pointer.
        ASSERT_EQ(out != nullptr, r.output) << r.what;
        if (!out) continue;
        EXPECT_EQ(IsGlobal(out, kPoint3ChannelWord), r.global) << r.what;
        std::vector<Point3> v = Values<Point3>(out, kPoint3ChannelWord, 3);
        EXPECT_EQ(v[0], r.first) << r.what;
        // Particle 1 is the one the per particle mask leaves out, so this value tells a filtered
        // write from a global one.
        EXPECT_EQ(v[1], r.second) << r.what;
    }
}

// Three kinds of exit are told apart by the return value and the valid mark: false and not valid
// when the calculation could not start, true and valid without output when something it needs is
// missing, and false but valid when the result itself failed.
TEST_F(IconSubopFrame, FailureExits) {
    HoldSuspendGuard guard;
    // Releases before each run, so a valid mark or an output left by the previous case cannot be
    // mistaken for this one's.
    auto run = [&](IObject* container) {
        Sub(item)->ReleaseData(container);
        return item->CalculateData(container, &globals);
    };
    // Nothing to compute at all: false, and nothing is marked valid.
    TestContainer empty(0);
    Initialise(empty);
    // No particles: the container was initialised, so the zero count alone causes the exit.
    EXPECT_FALSE(run(empty));
    EXPECT_FALSE(item->Valid(empty));
    // Has particles, but the item was not initialised on it, so there is no state to calculate
    // with.
    TestContainer uninitialised(2);
    EXPECT_FALSE(run(uninitialised));
    EXPECT_FALSE(item->Valid(uninitialised));
    TestContainer container(2);
    Initialise(container);
    Set(kIconType, kIconRandomSurface);
    Set(kIconUseE4, 1);
    // E4 is switched on but nothing is wired to it, so there is no seed. This stops the
    // calculation before it starts, unlike the missing V2 below, which counts as finished.
    EXPECT_FALSE(run(container));
    EXPECT_FALSE(item->Valid(container));
    Set(kIconUseE4, 0);

    // Missing inputs, channels or operator parts: valid, no output, true.
    Set(kIconType, kIconPointNormal);  // V2 unwired
    EXPECT_TRUE(run(container));
    EXPECT_TRUE(item->Valid(container));
    EXPECT_EQ(item->Stored(container), nullptr);
    Set(kIconType, kIconLocalCoords);  // no Position channel
    // The Type needs a position for each particle, and this container was given none.
    EXPECT_TRUE(run(container));
    EXPECT_EQ(item->Stored(container), nullptr);
    Set(kIconType, kIconPivot);
    // The fixture's control is put back right after the check, because the later cases would
    // otherwise exit here and prove nothing.
    globals.control = nullptr;
    EXPECT_TRUE(run(container));
    EXPECT_EQ(item->Stored(container), nullptr);
    globals.control = control;
    Set(kIconTimeSource, 0);  // the particles' own times, but the container has none
    EXPECT_TRUE(run(container));
    EXPECT_EQ(item->Stored(container), nullptr);
    // Restored so that the next failure comes from the unknown Type alone.
    Set(kIconTimeSource, 1);

    // A Type no channel exists for: the result is a failure, marked valid.
    Set(kIconType, 99);
    EXPECT_FALSE(run(container));
    // Marked valid although the call failed, so the failure is kept as the answer for this
    // container.
    EXPECT_TRUE(item->Valid(container));
    EXPECT_EQ(item->Stored(container), nullptr);
}

// ---- placement, motion, size and normals ----

TEST_F(IconSubopTypes, Motion) {
    // One unit per tick along x, so the expected speed is exactly (1, 0, 0).
    MoveAlongX(1.0f);
    TestContainer container(2);
    Initialise(container);
    HoldSuspendGuard guard;
    Set(kIconType, kIconSpeed);
    // Speed compares two placements, and they may come from the subframe table or from direct
    // evaluations; both routes have to give the same answer.
    for (bool subframe : {true, false}) {
        Set(kIconSubframePlacement, subframe);
        IObject* out = Evaluate(container);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(IsGlobal(out, kPoint3ChannelWord));
        EXPECT_EQ(Values<Point3>(out, kPoint3ChannelWord, 1)[0], Point3(1, 0, 0)) << subframe;
    }
    // A static icon does not move.
    Set(kIconStatic, 1);
    // A static icon uses one fixed sample, so there is no difference to measure even though the
    // node itself is still animated.
    EXPECT_EQ(Values<Point3>(Evaluate(container), kPoint3ChannelWord, 1)[0], Point3(0, 0, 0));
    Set(kIconStatic, 0);

    // A still node: the identity spin, found without the earlier transform.
    globals.node = GetCOREInterface()->CreateObjectNode(nullptr, "Still");
    // A second item, so that the Type and switches set above have no influence on the number of
    // evaluations counted below.
    ProbedIcon* spin = owned(new ProbedIcon);
    spin->GetParamBlock(0)->SetValue(kIconType, 0, int(kIconSpin));
    // An item keeps its state per container, so the new one needs its own Init on the container
    // the first item already uses.
    Sub(spin)->Init(container, nullptr, nullptr);
    // Reset after the setup, so that just the evaluation below is counted.
    GetSceneCallCounters().Reset();
    Sub(spin)->ReleaseData(container);
    IObject* out = Sub(spin)->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    // The identity quaternion as x, y, z, w: no rotation.
    EXPECT_EQ(Values<Quat>(out, kQuatChannelWord, 1)[0], Quat(0, 0, 0, 1));
    // A third call would mean that the earlier transform was evaluated although the still node
    // makes it unnecessary.
    EXPECT_EQ(GetSceneCallCounters().nodeTM, 2);  // the mid-step sample and T(t1)
}

// Checks both directions through the node's transform, world to local and local to world, and then
// how its scale enters the size. The settings build on each other from one part to the next.
TEST_F(IconSubopTypes, PlacementAndSize) {
    HoldSuspendGuard guard;
    node->SetNodeTM(0, TransMatrix(Point3(5, 6, 7)));
    TestContainer container(2);
    Initialise(container);
    // One particle sits on the pivot and the other one unit beside it, which makes the local
    // coordinates (0, 0, 0) and (1, 0, 0).
    SetPositions(container, {Point3(5, 6, 7), Point3(6, 6, 7)});
    Set(kIconType, kIconLocalCoords);
    std::vector<Point3> local = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 2);
    EXPECT_EQ(local[0], Point3(0, 0, 0));
    EXPECT_EQ(local[1], Point3(1, 0, 0));

    // Point Position of V2 = 0 is the pivot; a static icon with per-particle V2 gives one value each.
    Set(kIconType, kIconPointPosition);
    // Stays on for the rest of the test. The icon is now one fixed sample, so different outputs
    // can come only from the per particle V2.
    Set(kIconStatic, 1);
    item->SetInputNode(1, Source(CVNRawDataType::Vector, [](IObject*) {
                           return MakePoints({Point3(0, 0, 0), Point3(0, 0, 1)});
                       }));
    std::vector<Point3> world = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 2);
    EXPECT_EQ(world[0], Point3(5, 6, 7));
    // The local offset of 1 along z is added to the pivot: 7 + 1 = 8.
    EXPECT_EQ(world[1], Point3(5, 6, 8));

    // Icon Size of a 10 x 20 x 30 box, then under a node scale of 2.
    Shape(kIconBox, 10, 20, 30);
    Set(kIconType, kIconSize);
    // The node's translation of (5, 6, 7) is in effect here and must not enter the size.
    EXPECT_EQ(Values<Point3>(Evaluate(container), kPoint3ChannelWord, 1)[0], Point3(10, 20, 30));
    // The scale stands on the left and is applied first, so the position stays (5, 6, 7) and is
    // not doubled.
    node->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(5, 6, 7)));
    Point3 scaled = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 1)[0];
    // A tolerance is used from here on because the scale has to be recovered from the matrix,
    // which can round.
    EXPECT_NEAR(scaled.x, 20, 1e-4);
    EXPECT_NEAR(scaled.y, 40, 1e-4);
    EXPECT_NEAR(scaled.z, 60, 1e-4);
    Shape(kIconCircle, 10, 20, 30);
    scaled = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 1)[0];
    EXPECT_NEAR(scaled.x, 20, 1e-4);
    // A Circle has no height: the 30 still set in the parameter must not show up, with or without
    // the scale.
    EXPECT_NEAR(scaled.z, 0, 1e-4);

    // Icon ID: the node's handle, once for all particles.
    Set(kIconType, kIconID);
    IObject* id = Evaluate(container);
    ASSERT_NE(id, nullptr);
    // Both particles read the same number, the node's handle.
    EXPECT_EQ(Values<int>(id, kIntChannelWord, 2), std::vector<int>(2, int(node->GetHandle())));
}

// V2 is given in world space, so the node's offset of 100 has to be taken off before a face is
// chosen: x = 104 is local 4, one unit from the face at 5.
TEST_F(IconSubopTypes, PointNormals) {
    HoldSuspendGuard guard;
    node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
    Shape(kIconBox, 10, 10, 10);
    Set(kIconType, kIconPointNormal);
    Set(kIconStatic, 1);
    TestContainer container(3);
    Initialise(container);
    // Nearer +x; +x tied with +y; below the box.
    item->SetInputNode(1, Source(CVNRawDataType::Vector, [](IObject*) {
                           return MakePoints({Point3(104, 0, 5), Point3(104, 4, 5), Point3(100, 0, -3)});
                       }));
    std::vector<Point3> n = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 3);
    EXPECT_EQ(n[0], Point3(1, 0, 0));
    // At local (4, 4) the +x and +y faces are equally near and +x wins. The nearest-point routine
    // settles its own tie the other way, in favour of the Y face, so the two rules must not be
    // merged.
    EXPECT_EQ(n[1], Point3(1, 0, 0));
    // From below the box the normal points down and away from it, not up towards the inside.
    EXPECT_EQ(n[2], Point3(0, 0, -1));
    // Arrow and Point have no normal.
    Shape(kIconPoint, 10, 10, 10);
    n = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 3);
    // Zero vectors, but still a full channel: a shape without a normal is not treated as a
    // failure.
    EXPECT_EQ(n, std::vector<Point3>(3, Point3(0, 0, 0)));
}

// ---- the measuring Types ----

TEST_F(IconShapesWired, ClosestDistanceAndInside) {
    // Runs the shape routines through the whole item, with the particles' positions taken to local
    // space and the results brought back to world space.
    HoldSuspendGuard guard;
    node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
    Shape(kIconBox, 10, 10, 20);
    Set(kIconStatic, 1);
    TestContainer container(3);
    Initialise(container);
    // In local space these are (0, 0, 10), (0, 0, -1) and (8, -9, 25): the centre, a point just
    // below the base, and one beyond a top corner.
    SetPositions(container, {Point3(100, 0, 10), Point3(100, 0, -1), Point3(108, -9, 25)});
    Set(kIconType, kIconClosestPoint);
    std::vector<Point3> q = Values<Point3>(Evaluate(container), kPoint3ChannelWord, 3);
    // The centre is 5 away from the X and Y faces alike; the tie goes to the Y face at -5, as in
    // the shape's own test.
    EXPECT_EQ(q[0], Point3(100, -5, 10));
    EXPECT_EQ(q[1], Point3(100, 0, 0));
    EXPECT_EQ(q[2], Point3(105, -5, 20));
    Set(kIconType, kIconDistance);
    std::vector<float> d = Values<float>(Evaluate(container), kFloatChannelWord, 3);
    EXPECT_FLOAT_EQ(d[0], 5.0f);
    EXPECT_FLOAT_EQ(d[1], 1.0f);
    // The offsets to the corner are 3, 4 and 5, so the distance is sqrt(50), about 7.07.
    EXPECT_FLOAT_EQ(d[2], std::sqrt(9.0f + 16.0f + 25.0f));
    Set(kIconType, kIconInside);
    // Only the centre is inside. The particle below the base is nearer to the box than the centre
    // is to its faces, so nearness alone does not decide.
    EXPECT_EQ(Values<bool>(Evaluate(container), kBoolChannelWord, 3), (std::vector<bool>{true, false, false}));
    // A shape without an inside: false for all; a code outside the shapes: nothing written.
    Shape(kIconRectangle, 10, 10, 20);
    EXPECT_EQ(Values<bool>(Evaluate(container), kBoolChannelWord, 3), std::vector<bool>(3, false));
    // 12 is not the code of a shape, the same value the contact table uses for its unknown shape.
    Shape(12, 10, 10, 20);
    Set(kIconType, kIconClosestPoint);
    Sub(item)->ReleaseData(container);
    // Succeeds and leaves a channel that was created but not written, so all its points are zero.
    EXPECT_TRUE(item->CalculateData(container, &globals));
    EXPECT_EQ(Values<Point3>(item->Stored(container), kPoint3ChannelWord, 3), std::vector<Point3>(3, Point3()));
}

// The plane lies at z = 50 and both particles start 10 above it; one falls towards it and the
// other rises.
TEST_F(IconShapesWired, Collision) {
    HoldSuspendGuard guard;
    node->SetNodeTM(0, TransMatrix(Point3(0, 0, 50)));
    Shape(kIconPlane, 10, 10, 20);
    Set(kIconType, kIconCollisionPoint);
    TestContainer container(2);
    Initialise(container);
    SetPositions(container, {Point3(3, 0, 60), Point3(3, 0, 60)});
    // Speeds are per tick: at 0.5 the fall of 10 takes 20 ticks. The second particle moves away
    // and has no contact ahead.
    SetSpeeds(container, {Point3(0, 0, -0.5f), Point3(0, 0, 1)});
    // The quarter tick on the first particle shows whether fractions survive in the reported time.
    SetTimes(container, {PreciseTimeValue(400, 0.25f), PreciseTimeValue(410)});
    // T1 gives another sample time: the reported time stays the particle's own plus t.
    Set(kIconUseT1, 1);
    item->SetInputNode(0, Source(CVNRawDataType::Time, [](IObject*) {
                           return MakeTimes({PreciseTimeValue(-5000), PreciseTimeValue(-5000)});
                       }));
    IObject* out = Evaluate(container);
    ASSERT_NE(out, nullptr);
    auto* read = static_cast<IParticleChannelComplexR*>(out->GetInterface(ParticleReadID(kComplexChannelWord)));
    ASSERT_NE(read, nullptr);
    // The integer part is the flag: 1 for a contact and -1 for none.
    EXPECT_EQ(read->GetIntChannel()->GetValue(0), 1);
    EXPECT_EQ(read->GetPoint3Channel()->GetValue(0), Point3(3, 0, 50));
    // 400.25 plus 20 ticks. If the T1 time were used as the base, this would be near -4980.
    EXPECT_EQ(read->GetTimeChannel()->GetValue(0), PreciseTimeValue(420, 0.25f));
    // A particle without a contact still gets its flag written, so readers must look at it before
    // using the point or the time.
    EXPECT_EQ(read->GetIntChannel()->GetValue(1), -1);
    EXPECT_EQ(read->GetTimeChannel()->GetValue(1), PreciseTimeValue(0));  // left as created

    // Without the particles' own times nothing could be reported: failure, no output.
    TestContainer timeless(2);
    Initialise(timeless);
    SetPositions(timeless, {Point3(3, 0, 60), Point3(3, 0, 60)});
    SetSpeeds(timeless, {Point3(0, 0, -0.5f), Point3(0, 0, 1)});
    Sub(item)->ReleaseData(timeless);
    // T1 is still wired but cannot stand in for the particle's own time. The call fails and the
    // result is marked valid, so it is not tried again for the same data.
    EXPECT_FALSE(item->CalculateData(timeless, &globals));
    EXPECT_TRUE(item->Valid(timeless));
    EXPECT_EQ(item->Stored(timeless), nullptr);
}

// Checks that random points are placed by the node, that draws are spent only on particles passing
// the filter, and that the stream runs on between evaluations.
TEST_F(IconShapesWired, RandomPoints) {
    HoldSuspendGuard guard;
    node->SetNodeTM(0, TransMatrix(Point3(0, 0, 100)));
    Shape(kIconBox, 10, 20, 30);
    Set(kIconType, kIconRandomVolume);
    // Set before Init, so that both containers start their streams from this seed.
    Set(kIconRandomSeed, 1234);
    // Two containers of equal size, each with its own stream from the same seed; comparing them
    // shows the effect of the filter alone.
    TestContainer all(3), filtered(3);
    Initialise(all);
    Initialise(filtered);
    std::vector<Point3> a = Values<Point3>(Evaluate(all), kPoint3ChannelWord, 3);
    for (const Point3& p : a) {
        // Half the width of 10 and half the length of 20 bound x and y; the height of 30 stands on
        // the pivot at z = 100, giving 100 to 130.
        EXPECT_LE(std::fabs(p.x), 5.0f);
        EXPECT_LE(std::fabs(p.y), 10.0f);
        EXPECT_GE(p.z, 100.0f);
        EXPECT_LE(p.z, 130.0f);
    }
    // Filtering out particle 0 gives particle 1 what particle 0 would have had.
    item->SetFilterNode(Source(CVNRawDataType::Bool, [](IObject*) { return MakeBools({false, true, true}); }));
    std::vector<Point3> b = Values<Point3>(Evaluate(filtered), kPoint3ChannelWord, 3);
    // The slot of the filtered particle stays at its zero value, which is not a point of this box.
    EXPECT_EQ(b[0], Point3(0, 0, 0));
    // The filter uses up no draws for particle 0, so particle 1 receives the first point of the
    // stream.
    EXPECT_EQ(b[1], a[0]);
    EXPECT_EQ(b[2], a[1]);
    // The next evaluation continues the stream: new points.
    EXPECT_NE(Values<Point3>(Evaluate(filtered), kPoint3ChannelWord, 3)[1], a[0]);
    // The Point draws nothing and gives the pivot.
    Shape(kIconPoint, 10, 20, 30);
    // The generator belongs to the container, so this is the stream the evaluations of the
    // filtered one have been reading.
    RandGenerator* random = item->m_randLinker.GetRandGenerator(filtered);
    ASSERT_NE(random, nullptr);
    // Taken just before the evaluation, because the box's draws are already in the count.
    const std::uint64_t before = random->DrawCount();
    // Particle 2 passes the filter that is still wired, so its value is a written pivot and not an
    // empty slot.
    EXPECT_EQ(Values<Point3>(Evaluate(filtered), kPoint3ChannelWord, 3)[2], Point3(0, 0, 100));
    // The stream must stand where it was: going through the Point shape does not change what a
    // later shape would draw.
    EXPECT_EQ(random->DrawCount(), before);
}
