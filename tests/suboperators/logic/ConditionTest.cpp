// The Condition sub-operator: sockets and exposure by its switches, the
// comparisons (including angles on the circle and rate units), the
// computation over containers (global results, filters, sampled animated
// parameters, missing data), its box text, its role as a converter and the
// sync type it shares with a Parameter in socket 4.
#include <cmath>

#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/Interface.h"
#include "suboperators/logic/ConditionTests.h"
#include "suboperators/logic/PFSubopCondition.h"
#include "suboperators/values/PFSubopParameter.h"
#include "host/params/ParamWire.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;
namespace CT = SubOperators::ConditionTests;
using T = CVNRawDataType;
using P = PFSubopCondition;

namespace {

// Radians per degree. The orientation table is written in degrees and scaled by this before each
// call, since the comparison takes radians.
constexpr float kDegree = 0.017453292f;

// The container has four particles, so per-particle sources in these tests supply four values,
// while a source marked global supplies one. Operators made by NewCondition and Source pass
// through owned, so a test deletes nothing itself. Members are destroyed in reverse order, so
// container and globals go before owned.
class Condition : public ::testing::Test {
public:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }

    // Applies the settings one by one in the order listed, so the whole state of a Condition can
    // be written as a table row. With no settings it keeps its defaults, which test one real for
    // being greater than zero.
    P* NewCondition(const std::vector<std::pair<ParamID, float>>& settings = {}) {
        auto* condition = owned(new P);
        for (auto [id, value] : settings) Set(condition, id, value);
        return condition;
    }
    // Every setting arrives as a float, and the type in the parameter's definition decides which
    // SetValue overload stores it. Float, world, angle and fractional percent parameters take the
    // value as it is; the rest are cast to int, so enumerators, switches and small integers
    // survive exactly. The guard keeps the change out of undo recording.
    static void Set(P* condition, ParamID id, float value) {
        HoldSuspendGuard guard;
        IParamBlock2* block = condition->GetParamBlock(0);
        const int type = block->GetParamDef(id).type;
        if (type == TYPE_FLOAT || type == TYPE_WORLD || type == TYPE_ANGLE || type == TYPE_PCNT_FRAC)
            block->SetValue(id, 0, value);
        else
            block->SetValue(id, 0, static_cast<int>(value));
    }
    void Wire(P* condition, int socket, TestSubOp* source) {
        HoldSuspendGuard guard;
        condition->SetInputNode(socket, source);
    }
    // The lambda holds its own copy of the values, because the source produces its data later,
    // when the Condition asks for it. V must be the value type that belongs to the data type:
    // float for Real, int for Int, PreciseTimeValue for Time.
    template <class V>
    TestSubOp* Source(T type, std::vector<V> values, bool global = false) {
        return MakeSource(owned, type, [type, values, global] { return MakeValues<V>(type, values, global); });
    }
    // Collects the flags of the first n particles into one vector, so that a single comparison
    // shows the whole pattern when a case fails. It reads the channel without a null check, so
    // callers assert the output first.
    std::vector<bool> Flags(IObject* out, int n) {
        std::vector<bool> flags;
        for (int i = 0; i < n; ++i) flags.push_back(ValueOf<bool>(out, T::Bool, i));
        return flags;
    }

    Owned owned;
    TestContainer container{4};
    TestGlobals globals;
};

TEST_F(Condition, NewConditionTestsOneRealAgainstZero) {
    P* condition = NewCondition();
    EXPECT_EQ(condition->NumInputs(), 1);
    EXPECT_EQ(condition->GetInputType(0), T::Real);
    EXPECT_EQ(condition->GetOutputType(), T::Bool);
    EXPECT_FALSE(condition->SetOutputType(T::Real));
    CStr name;
    // Starts as true so that the later check proves the call wrote false rather than left the
    // variable alone.
    bool animated = true;
    ASSERT_TRUE(condition->GetDynamicName(name, animated));
    EXPECT_STREQ(name.data(), "R1 > 0");
    EXPECT_FALSE(animated);
    EXPECT_EQ(condition->NumChoices(), 4);
    EXPECT_EQ(condition->NumExposedParams(), 2);  // A and the sync type
}

TEST_F(Condition, SocketsAndExposureFollowTheSwitches) {
    // Integer equality never takes B: 1 or 2 sockets, B not exposed.
    P* equal = NewCondition(
        {{P::kType, P::kInteger}, {P::kConditionTypeInt, 2}, {P::kUseSecondCondition, 1}, {P::kUseInputAsB, 1}});
    EXPECT_EQ(equal->NumInputs(), 1);
    // Taking A from a socket adds the second one. The B switch is on as well but adds none,
    // because integer equality has no use for B. With A no longer a parameter in use, the sync
    // type is the one entry left at index 0.
    Set(equal, P::kUseInputAsA, 1);
    EXPECT_EQ(equal->NumInputs(), 2);
    BlockID block = -1;
    ParamID id = 0;
    EXPECT_EQ(equal->NumExposedParams(), 1);
    EXPECT_STREQ(equal->GetExposedParam(0, block, id), "Sync By Type");
    EXPECT_EQ(id, P::kSyncType);

    // Second test with B from its socket and A from its parameter.
    P* range = NewCondition({{P::kUseSecondCondition, 1}, {P::kUseInputAsB, 1}});
    EXPECT_EQ(range->NumInputs(), 3);
    // The socket count reaches up to the highest socket in use. B sits in socket 2, so the count
    // is 3 although A comes from its parameter; the gap at socket 1 is reported as Undef rather
    // than closed up, so socket numbers keep their meaning.
    EXPECT_EQ(range->GetInputType(1), T::Undef);
    EXPECT_EQ(range->GetInputType(2), T::Real);
    EXPECT_STREQ(range->GetExposedParam(0, block, id), "Value A");
    EXPECT_EQ(id, P::kFloatA);

    // Supplied sync times: four sockets, the fourth takes times.
    P* timed = NewCondition({{P::kSyncType, 4}});
    EXPECT_EQ(timed->NumInputs(), 4);
    EXPECT_EQ(timed->GetInputType(3), T::Time);
    // With times supplied from outside there is no sync choice to offer, and the sync type drops
    // out of the exposed parameters, taking their count from the default 2 to 1.
    EXPECT_EQ(timed->NumChoices(), 0);
    EXPECT_EQ(timed->NumExposedParams(), 1);
    Set(timed, P::kUseE4, 1);
    EXPECT_EQ(timed->GetInputType(3), T::EqualSync);

    // As a converter: Int, Real and Time set the type; others are refused.
    P* converter = NewCondition();
    HoldSuspendGuard guard;
    EXPECT_TRUE(converter->SetInputType(0, T::Time));
    EXPECT_EQ(converter->GetInputType(0), T::Time);
    // A refused type must leave the earlier choice in place, so the socket still reads Time after
    // the request for Vector.
    EXPECT_FALSE(converter->SetInputType(0, T::Vector));
    EXPECT_EQ(converter->GetInputType(0), T::Time);
}

TEST(ConditionTests, ComparisonsAreStrict) {
    const float nan = std::nanf("");
    struct Case {
        float v, a, b;
        int test;
        bool withB, expected;
    };
    // Without B, test 0 means less than A and test 1 greater than A. With B, test 0 means outside
    // A..B and test 1 inside it. A value equal to a bound fails both: 5 against 2..5 is neither
    // inside nor outside. NaN fails too, and a test number outside the known ones, such as 7,
    // answers false.
    const Case cases[] = {
        {2, 2, 0, 0, false, false},  {2, 2, 0, 1, false, false},  {1, 2, 0, 0, false, true},  {3, 2, 0, 1, false, true},
        {5, 2, 5, 0, true, false},   {5, 2, 5, 1, true, false},   {6, 2, 5, 0, true, true},   {3, 2, 5, 1, true, true},
        {nan, 2, 5, 0, true, false}, {nan, 2, 5, 1, true, false}, {1, 2, 0, 7, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CT::Compare(c.v, c.a, c.b, c.test, c.withB), c.expected) << c.v << " test " << c.test;
    // Tests 2 and 3 are equal and not equal. They apply to A alone; asking for 2 together with B
    // answers false even though the value equals A.
    EXPECT_TRUE(CT::Compare(2, 2, 0, 2, false));
    EXPECT_FALSE(CT::Compare(2, 2, 0, 3, false));
    EXPECT_FALSE(CT::Compare(2, 2, 0, 2, true));
}

TEST(ConditionTests, OrientationArcRunsCounterClockwiseFromAToB) {
    struct Case {
        float v, a, b;
        int test;
        bool expected;
    };
    // Test 1 is inside the arc and test 0 outside it. From 350 to 10 the arc is the 20 degrees
    // through zero, so 355 and 0 lie inside while 20 and 340 lie outside. Whole turns do not
    // matter: 365 behaves as 5. The ends belong to neither side, so 10 fails both tests on the arc
    // from -10 to 10.
    const Case cases[] = {
        {5, -10, 10, 1, true},   {365, -10, 10, 1, true}, {15, -10, 10, 1, false}, {15, -10, 10, 0, true},
        {10, -10, 10, 1, false}, {10, -10, 10, 0, false}, {0, 350, 10, 1, true},   {355, 350, 10, 1, true},
        {20, 350, 10, 1, false}, {20, 350, 10, 0, true},  {340, 350, 10, 0, true}, {350, 350, 10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CT::CompareOrientation(c.v * kDegree, c.a * kDegree, c.b * kDegree, c.test), c.expected)
            << c.v << " in " << c.a << ".." << c.b << " test " << c.test;
}

TEST(ConditionTests, RateScales) {
    // The first argument picks the unit: 0 per tick, 1 per frame, 2 per second, at 4800 ticks a
    // second. The scale turns a limit in that unit into one per tick. An acceleration divides by
    // time twice, hence the square.
    EXPECT_FLOAT_EQ(CT::RateScale(2, true, false, 160), 1.0f / 4800.0f);
    EXPECT_FLOAT_EQ(CT::RateScale(2, false, true, 160), 1.0f / (4800.0f * 4800.0f));
    // With both switches on, the result is 1/160 and not 1/25600.
    EXPECT_FLOAT_EQ(CT::RateScale(1, true, true, 160), 1.0f / 160.0f);  // speed decides
    EXPECT_FLOAT_EQ(CT::RateScale(0, true, false, 160), 1.0f);
    EXPECT_FLOAT_EQ(CT::RateScale(2, false, false, 160), 1.0f);
}

TEST_F(Condition, ComputationPerTypeAndOperandKind) {
    // Each row is applied in two steps, settings first and wiring second, because the settings
    // decide which sockets exist and what type they take.
    struct Case {
        const char* name;
        std::vector<std::pair<ParamID, float>> settings;
        std::function<void(Condition&, P*)> wire;
        std::vector<bool> expected;
    };
    const std::vector<Case> cases = {
        {"float greater than A",
         {{P::kFloatA, 1.5f}},
         [](Condition& f, P* c) {
             // A value equal to A (1.5) does not count as greater, and NaN yields false rather
             // than a failure.
             f.Wire(c, 0, f.Source<float>(T::Real, {1.0f, 1.5f, 2.0f, std::nanf("")}));
         },
         {false, false, true, false}},
        {"integer not equal",
         {{P::kType, P::kInteger}, {P::kConditionTypeInt, 3}, {P::kIntegerA, 2}},
         [](Condition& f, P* c) {
             f.Wire(c, 0, f.Source<int>(T::Int, {1, 2, 3, 2}));
         },
         {true, false, true, false}},
        {"outside A..B with B from its socket",
         {{P::kConditionTypeReal, 0}, {P::kUseSecondCondition, 1}, {P::kUseInputAsB, 1}, {P::kFloatA, 0.0f}},
         [](Condition& f, P* c) {
             // B differs per particle here. With A = 0, -1 lies below A, 0.5 is within 0..1, 3 is
             // within 0..4, and 5 lies above 4, which gives true, false, false, true. Socket 1
             // stays unwired because A comes from its parameter.
             f.Wire(c, 0, f.Source<float>(T::Real, {-1.0f, 0.5f, 3.0f, 5.0f}));
             f.Wire(c, 2, f.Source<float>(T::Real, {1.0f, 1.0f, 4.0f, 4.0f}));
         },
         {true, false, false, true}},
        {"world speed per second",
         {{P::kType, P::kWorldUnit}, {P::kUseSecondCondition, 1}, {P::kUseAsSpeedOrSpinRate, 1}, {P::kWorldB, 4800.0f}},
         [](Condition& f, P* c) {
             // The limit of 4800 per second becomes 1 per tick, the unit of the incoming values.
             // So 0.5 and 0.99 are inside the range, 2 is above B, and -0.5 is below A, which
             // keeps its default.
             f.Wire(c, 0, f.Source<float>(T::Real, {0.5f, 2.0f, -0.5f, 0.99f}));
         },
         {true, false, false, true}},
        {"time against whole ticks of A",
         {{P::kType, P::kTime}, {P::kTimeA, 10}},
         [](Condition& f, P* c) {
             // A time parameter holds whole ticks, so a fraction in the input must not tip the
             // result: 10 plus 0.4 is not greater than 10, while 11 is.
             f.Wire(c, 0,
                    f.Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(10, 0.4f), PreciseTimeValue(11),
                                                         PreciseTimeValue(9, 0.49f), PreciseTimeValue(10, -0.4f)}));
         },
         {false, true, false, false}},
        {"time against precise times of a socket",
         {{P::kType, P::kTime}, {P::kUseInputAsA, 1}},
         [](Condition& f, P* c) {
             // Against a time from a socket the fraction does count: 10 plus 0.4 is now greater
             // than 10, the opposite of the previous row for the same value.
             f.Wire(c, 0,
                    f.Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(10, 0.4f), PreciseTimeValue(11),
                                                         PreciseTimeValue(9), PreciseTimeValue(10, -0.4f)}));
             f.Wire(c, 1, f.Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(10)}, true));
         },
         {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P* condition = NewCondition(c.settings);
        c.wire(*this, condition);
        IObject* out = condition->GetData(container, &globals);
        // A null output ends the whole test here, since Flags would read through it; the rows
        // after it are then not run.
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Flags(out, 4), c.expected);
    }
}

TEST_F(Condition, GlobalOperandsGiveOneGlobalFlagWhateverTheFilter) {
    P* condition = NewCondition({{P::kFloatA, 1.0f}});
    Wire(condition, 0, Source<float>(T::Real, {2.0f}, true));
    {
        HoldSuspendGuard guard;
        // The filter rejects particle 3, yet the check below reads true for it. With all operands
        // global the answer is the single flag 2 > 1, stored once for the container, and a
        // per-particle filter does not split it.
        condition->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeBools({true, false, true, false}); }));
    }
    IObject* out = condition->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<bool>(out, T::Bool));
    EXPECT_TRUE(ValueOf<bool>(out, T::Bool, 3));
}

TEST_F(Condition, OutcomesWithoutData) {
    // Socket 0 unwired: no data, answered true.
    P* unwired = NewCondition();
    // CalculateData reports success while GetData returns null, so a null output alone does not
    // tell an error from an absence of data.
    EXPECT_TRUE(unwired->CalculateData(container, &globals));
    EXPECT_EQ(unwired->GetData(container, &globals), nullptr);

    // A globally false filter: no data.
    P* filtered = NewCondition();
    Wire(filtered, 0, Source<float>(T::Real, {1.0f, 2.0f, 3.0f, 4.0f}));
    {
        HoldSuspendGuard guard;
        filtered->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeGlobalBool(false, 4); }));
    }
    EXPECT_EQ(filtered->GetData(container, &globals), nullptr);

    // An undefined type fails.
    P* undefined = NewCondition({{P::kType, 6}});
    Wire(undefined, 0, Source<float>(T::Real, {1.0f}));
    EXPECT_FALSE(undefined->CalculateData(container, &globals));

    // Supplied sync times expected but socket 3 unwired: no data.
    P* timed = NewCondition({{P::kSyncType, 4}});
    Wire(timed, 0, Source<float>(T::Real, {1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(timed->GetData(container, &globals), nullptr);

    // No global data: refused, nothing kept.
    P* bare = NewCondition();
    Wire(bare, 0, Source<float>(T::Real, {1.0f, 2.0f, 3.0f, 4.0f}));
    // The refused call must not be remembered as a finished computation. The next call, on the
    // same object and container but with global data, has to compute afresh and deliver an output.
    EXPECT_FALSE(bare->CalculateData(container, nullptr));
    EXPECT_NE(bare->GetData(container, &globals), nullptr);
}

TEST_F(Condition, AnimatedParameterIsSampledAtSuppliedTimes) {
    P* condition = NewCondition({{P::kSyncType, 4}});
    {
        HoldSuspendGuard guard;
        // Setting a value at time 1000 makes a key only while animation is on; the two calls below
        // thereby turn A into a curve from 0 to 10.
        AnimateOnGuard animate;
        IParamBlock2* block = condition->GetParamBlock(0);
        block->SetValue(P::kFloatA, 0, 0.0f);
        block->SetValue(P::kFloatA, 1000, 10.0f);
    }
    // The tested value is one global 5, but the result is still per particle, because A is sampled
    // at a different time for each of them.
    Wire(condition, 0, Source<float>(T::Real, {5.0f}, true));
    // A is 0 at time 0 and 10 at time 1000. The times 200 and 800 lie well to either side of the
    // point where it passes 5, so the expected flags do not hinge on the exact interpolation
    // between the keys.
    Wire(condition, 3,
         Source<PreciseTimeValue>(
             T::Time, {PreciseTimeValue(0), PreciseTimeValue(200), PreciseTimeValue(800), PreciseTimeValue(1000)}));
    globals.end = PreciseTimeValue(1000);
    // Sync times are read against the particles' own time channel.
    auto* channels = static_cast<IChannelContainer*>(container.container->GetInterface(CHANNELCONTAINER_INTERFACE));
    ASSERT_NE(
        channels->EnsureInterface(ParticleReadID(PARTICLECHANNEL_TIME), ParticleChannelClassID(kPTVChannelClassWord),
                                  true, ParticleReadID(PARTICLECHANNEL_TIME), ParticleWriteID(PARTICLECHANNEL_TIME),
                                  true, nullptr, nullptr, nullptr),
        nullptr);
    IObject* out = condition->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    // A rises from 0 to 10: 5 > A early on, not later.
    EXPECT_EQ(Flags(out, 4), (std::vector<bool>{true, true, false, false}));

    CStr name;
    bool animated = false;
    ASSERT_TRUE(condition->GetDynamicName(name, animated));
    EXPECT_TRUE(animated);
}

TEST_F(Condition, BoxTexts) {
    // The texts print floats with the application's spinner precision, so it is fixed here to keep
    // the expected strings independent of the current setting.
    GetCOREInterface()->SetSpinnerPrecision(2);
    struct Case {
        std::vector<std::pair<ParamID, float>> settings;
        const char* expected;
    };
    // Angles are stored in radians and shown in degrees (0.7854 as 45), and percents are stored as
    // fractions (0.5 as 50). Operands from sockets carry the socket's number: B shows as I3 even
    // when A has no socket. An outside test joins its halves with "or", an inside test with "and".
    const Case cases[] = {
        {{{P::kType, P::kInteger}, {P::kConditionTypeInt, 2}, {P::kIntegerA, -3}}, "I1 = -3"},
        {{{P::kType, P::kAngle}, {P::kAngleA, 0.78539819f}}, "R1 > 45"},
        {{{P::kType, P::kPercent}, {P::kConditionTypeReal, 0}, {P::kPercentA, 0.5f}}, "R1 < 50"},
        {{{P::kUseInputAsA, 1}, {P::kUseSecondCondition, 1}, {P::kConditionTypeReal, 0}, {P::kFloatB, 2.5f}},
         "R1 < R2 or R1 > 2.5"},
        {{{P::kType, P::kInteger}, {P::kUseSecondCondition, 1}, {P::kUseInputAsB, 1}, {P::kUseE4, 1}},
         "I1 > 0 and I1 < I3"},
    };
    for (const Case& c : cases) {
        P* condition = NewCondition(c.settings);
        CStr name;
        bool animated = true;
        ASSERT_TRUE(condition->GetDynamicName(name, animated));
        EXPECT_STREQ(name.data(), c.expected);
        EXPECT_FALSE(animated);
    }
}

TEST_F(Condition, ConverterForIntegersAndSpeedSwitchesExcludeEachOther) {
    auto* made = static_cast<ReferenceTarget*>(CreateConverterInstance(T::Int, T::Bool));
    auto* converter = dynamic_cast<P*>(made);
    ASSERT_NE(converter, nullptr);
    // Handed over only after the cast has proved the type, so that a converter of another class
    // would stop the test at the assertion above.
    owned(converter);
    EXPECT_EQ(converter->GetInputType(0), T::Int);
    Wire(converter, 0, Source<int>(T::Int, {-1, 0, 1, 2}));
    IObject* out = converter->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Flags(out, 4), (std::vector<bool>{false, false, true, true}));

    P* condition = NewCondition({{P::kType, P::kWorldUnit}, {P::kUseAsSpeedOrSpinRate, 1}});
    // Set suspends the hold, so the second switch is written directly inside an open undo step.
    // Turning acceleration on there has to turn the speed switch off.
    theHold.Begin();
    condition->GetParamBlock(0)->SetValue(P::kUseAsAcceleration, 0, TRUE);
    theHold.Accept("Acceleration");
    EXPECT_EQ(condition->GetParamBlock(0)->GetInt(P::kUseAsSpeedOrSpinRate, 0), 0);
    EXPECT_EQ(condition->GetParamBlock(0)->GetInt(P::kUseAsAcceleration, 0), 1);
}

// A Parameter wired into socket 4 with "Use_E4" on lends the Condition its
// "Sync_Type" controller: both follow one value. Unwired, the Condition keeps
// a copy that no longer follows the Parameter.
TEST_F(Condition, SocketE4SharesTheSyncTypeOfAParameter) {
    RegisterParamClasses();
    P* condition = NewCondition({{P::kUseE4, 1}});
    ASSERT_EQ(condition->GetInputType(3), T::EqualSync);
    auto* parameter = owned(new PFSubopParameter);
    IParamBlock2* pb = parameter->GetParamBlock(0);
    IParamBlock2* cb = condition->GetParamBlock(0);
    {
        HoldSuspendGuard guard;
        // The value is set before wiring so that the link shows: the Condition must take over the
        // 1 that the Parameter already holds.
        pb->SetValue(kParamSyncType, 0, 1);
        condition->SetInputNode(3, parameter);
    }
    // Without this assertion two missing controllers would compare equal on the next line and pass
    // as sharing.
    ASSERT_NE(pb->GetController(kParamSyncType), nullptr);
    EXPECT_EQ(cb->GetController(P::kSyncType), pb->GetController(kParamSyncType));
    EXPECT_EQ(cb->GetInt(P::kSyncType, 0), 1);
    {
        HoldSuspendGuard guard;
        // Only the Parameter is written; the Condition reads 2 because both blocks refer to the
        // same controller.
        pb->SetValue(kParamSyncType, 0, 2);
    }
    EXPECT_EQ(cb->GetInt(P::kSyncType, 0), 2);

    {
        HoldSuspendGuard guard;
        condition->SetInputNode(3, nullptr);
    }
    Control* copy = cb->GetController(P::kSyncType);
    ASSERT_NE(copy, nullptr);
    // The copy must be a different object that still holds the last shared value, 2. The final
    // write of 3 to the Parameter then shows that the link is really cut.
    EXPECT_NE(copy, pb->GetController(kParamSyncType));
    EXPECT_EQ(cb->GetInt(P::kSyncType, 0), 2);
    {
        HoldSuspendGuard guard;
        pb->SetValue(kParamSyncType, 0, 3);
    }
    EXPECT_EQ(cb->GetInt(P::kSyncType, 0), 2);
}

}  // namespace
