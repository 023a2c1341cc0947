// The Scalar sub-operator: values of every type with variation, units and
// time-related options, sampling at sync times, filters, the E sockets'
// controller sharing, exposure, the exclusive options, box texts and the
// seeds it draws.
#include <cmath>

#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;

namespace {

// Shared ground for the tests. Objects created with new go through owned, so a test never deletes
// them itself, and globals is built for time 4800, the moment the expected values below treat as
// the end of the step. At 4800 ticks a second that is exactly one second, which keeps the
// arithmetic in the tables short.
struct ScalarFixture : ::testing::Test {
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    PFSubopValue* NewScalar() { return owned(new PFSubopValue); }
    IParamBlock2* Block(PFSubopValue* s) { return s->GetParamBlock(0); }
    Owned owned;
    TestGlobals globals{PreciseTimeValue(4800)};
};

}  // namespace

// Runs one sub-operator per table row: writes the type, the value and the variation, evaluates 200
// particles, then widens whatever data type comes back to double so one range check serves every
// type.
TEST_F(ScalarFixture, EveryTypeGivesItsValueAndVariationRange) {
    struct Case {
        const char* name;
        int type;
        // A variation of -1 marks a type with no such parameter. The row for booleans uses it, and
        // the write below is skipped for it.
        ParamID value, variation;
        float v, w;
        CVNRawDataType output;
        double low, high;  // every particle's value lies here
        bool global;       // one value for all
    };
    // A range is value minus variation to value plus variation, so 5 with 2 gives 3 to 7. A
    // variation of zero or below draws nothing: the row with -2 expects exactly 5, held once for
    // all particles, not a range of 3 to 7.
    const Case cases[] = {
        {"world unit default", kScalarWorld, kValueWorldValue, kValueWorldVariation, 1.0f, 0.0f, CVNRawDataType::Real,
         1.0, 1.0, true},
        {"boolean false", kScalarBoolean, kValueBooleanValue, -1, 0.0f, 0.0f, CVNRawDataType::Bool, 0, 0, true},
        {"integer 5 +- 2", kScalarInteger, kValueIntegerValue, kValueIntegerVariation, 5, 2, CVNRawDataType::Int, 3, 7,
         false},
        {"integer, negative variation draws nothing", kScalarInteger, kValueIntegerValue, kValueIntegerVariation, 5, -2,
         CVNRawDataType::Int, 5, 5, true},
        {"float 1.5 +- 0.5", kScalarFloat, kValueFloatValue, kValueFloatVariation, 1.5f, 0.5f, CVNRawDataType::Real,
         1.0, 2.0, false},
        {"time 4800 +- 100", kScalarTime, kValueTimeValue, kValueTimeVariation, 4800, 100, CVNRawDataType::Time, 4700,
         4900, false},
        {"percent 50%", kScalarPercent, kValuePercentValue, kValuePercentVariation, 0.5f, 0.0f, CVNRawDataType::Real,
         0.5, 0.5, true},
        {"angle pi +- 0.1", kScalarAngle, kValueAngleValue, kValueAngleVariation, 3.1415927f, 0.1f,
         CVNRawDataType::Real, 3.0415927, 3.2415927, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PFSubopValue* s = NewScalar();
        IParamBlock2* b = Block(s);
        b->SetValue(kValueOutputType, 0, c.type);
        // Boolean, integer and time parameters are written as int and the rest as float, because
        // the argument's type picks the SetValue overload. The table holds every number as float,
        // hence the cast.
        if (c.type == kScalarInteger || c.type == kScalarTime || c.type == kScalarBoolean)
            b->SetValue(c.value, 0, int(c.v));
        else
            b->SetValue(c.value, 0, c.v);
        if (c.variation >= 0) {
            if (c.type == kScalarInteger || c.type == kScalarTime)
                b->SetValue(c.variation, 0, int(c.w));
            else
                b->SetValue(c.variation, 0, c.w);
        }
        EXPECT_EQ(s->GetOutputType(), c.output);
        TestContainer container(200);
        Initialise(s, container);
        IObject* out = Evaluate(s, container, globals);
        ASSERT_NE(out, nullptr);
        std::vector<double> values;
        bool global = false;
        // The channel word and the reader's template type must both match the output type. Real
        // values, which cover float, world, percent and angle, take the default branch.
        switch (c.output.Type()) {
            case CVNRawDataType::Bool:
                for (bool v : ValuesOf<bool>(out, kBoolChannelWord, 200)) values.push_back(v);
                global = ReadOf<bool>(out, kBoolChannelWord)->IsGlobal();
                break;
            case CVNRawDataType::Int:
                for (int v : ValuesOf<int>(out, kIntChannelWord, 200)) values.push_back(v);
                global = ReadOf<int>(out, kIntChannelWord)->IsGlobal();
                break;
            case CVNRawDataType::Time:
                for (auto v : ValuesOf<PreciseTimeValue>(out, kPTVChannelWord, 200))
                    values.push_back(v.AsDoubleTicks());
                global = ReadOf<PreciseTimeValue>(out, kPTVChannelWord)->IsGlobal();
                break;
            default:
                for (float v : ValuesOf<float>(out, kFloatChannelWord, 200)) values.push_back(v);
                global = ReadOf<float>(out, kFloatChannelWord)->IsGlobal();
                break;
        }
        // Stops the test here on a wrong count, since the lines below read values[0] and would run
        // past the end of an empty vector.
        ASSERT_EQ(values.size(), 200u);
        // A result without variation must be stored as a single global value; one with variation
        // must hold a value per particle.
        EXPECT_EQ(global, c.global);
        double low = values[0], high = values[0];
        for (double v : values) low = std::min(low, v), high = std::max(high, v);
        // The small slack absorbs float rounding, for example where pi plus or minus 0.1 is
        // computed in single precision and compared with double limits.
        EXPECT_GE(low, c.low - 1e-5);
        EXPECT_LE(high, c.high + 1e-5);
        if (!c.global) {
            // Guards against a variation that is applied but barely moves. For 5 with 2 the spread
            // must exceed 0.5 * (7 - 3) = 2, so the 200 draws have to reach at least three steps
            // apart. With that many draws a working stream practically can't fail this.
            EXPECT_GT(high - low, 0.5 * (c.high - c.low));  // the variation spreads
        }
    }
}

// Checks the divisor for each units choice: 0 leaves the value alone, 1 counts per frame and 2 per
// second. A speed is divided once, an acceleration twice.
TEST_F(ScalarFixture, SpeedsAndAccelerationsAreConvertedToUnitsPerTick) {
    struct Case {
        int type;
        ParamID option;
        int units;
        float value, expected;
    };
    // Worked rows: 4800 per second is 4800 / 4800 = 1 per tick, and 4800 per frame is 4800 / 160 =
    // 30. An acceleration of 160 * 160 per frame squared is divided by 160 twice and gives 1. The
    // per-frame rows hold only at 30 frames a second.
    const Case cases[] = {
        {kScalarWorld, kValueUseAsSpeed, 2, 4800.0f, 1.0f},
        {kScalarWorld, kValueUseAsSpeed, 0, 4800.0f, 4800.0f},
        {kScalarWorld, kValueUseAsSpeed, 1, 4800.0f, 30.0f},  // 160 ticks a frame
        {kScalarWorld, kValueUseAsAcceleration, 2, 4800.0f * 4800.0f, 1.0f},
        {kScalarWorld, kValueUseAsAcceleration, 1, 160.0f * 160.0f, 1.0f},
        {kScalarAngle, kValueUseAsSpeed, 2, 4800.0f, 1.0f},
        // Only world and angle values are speeds; Float ignores the switch.
        {kScalarFloat, kValueUseAsSpeed, 2, 4800.0f, 4800.0f},
    };
    for (const Case& c : cases) {
        PFSubopValue* s = NewScalar();
        IParamBlock2* b = Block(s);
        b->SetValue(kValueOutputType, 0, c.type);
        ParamID value, variation;
        // Looks up the value parameter that belongs to the type, so the table needs to name only
        // the type.
        ScalarValueParams(c.type, value, variation);
        b->SetValue(value, 0, c.value);
        b->SetValue(c.option, 0, 1);
        b->SetValue(kValueUnitsPerType, 0, c.units);
        TestContainer container(3);
        Initialise(s, container);
        IObject* out = Evaluate(s, container, globals);
        ASSERT_NE(out, nullptr);
        // No variation is set here, so the result is exact and reading one particle is enough.
        EXPECT_FLOAT_EQ(ReadOf<float>(out, kFloatChannelWord)->GetValue(1), c.expected)
            << "type " << c.type << " units " << c.units;
    }
}

// The time left is (4800 - particle time) / 4800 seconds, held at zero for particles past the end.
// Multiplication raises the base to that power, and addition multiplies the value by it.
TEST_F(ScalarFixture, TimeRelatedValuesUseTheTimeLeftInTheStep) {
    // Particle times: 2400 ticks before the end (half a second), at the end,
    // and after it (no time left).
    const std::vector<PreciseTimeValue> times = {PreciseTimeValue(2400), PreciseTimeValue(4800),
                                                 PreciseTimeValue(6000)};
    struct Case {
        float base;
        ParamID option;
        std::vector<float> expected;
    };
    // For the first particle half a second is left, so base 2 gives 2^0.5 = 1.414 and addition of
    // 3 gives 3 * 0.5 = 1.5. With no time left a power is 1 and an addition is 0. Base 0 is the
    // exception: it stays 0 even there, although a plain pow(0, 0) returns 1. Base 1e20 would give
    // 1e10 and comes out as 1000000.
    const Case cases[] = {
        {2.0f, kValueTimeRelatedMultiplication, {std::sqrt(2.0f), 1.0f, 1.0f}},
        {-2.0f, kValueTimeRelatedMultiplication, {std::sqrt(2.0f), 1.0f, 1.0f}},  // the base is made positive
        {0.0f, kValueTimeRelatedMultiplication, {0.0f, 0.0f, 0.0f}},
        {1.0f, kValueTimeRelatedMultiplication, {1.0f, 1.0f, 1.0f}},
        {1.0e20f, kValueTimeRelatedMultiplication, {1000000.0f, 1.0f, 1.0f}},  // capped
        {3.0f, kValueTimeRelatedAddition, {1.5f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        PFSubopValue* s = NewScalar();
        IParamBlock2* b = Block(s);
        b->SetValue(kValueOutputType, 0, int(kScalarFloat));
        b->SetValue(kValueFloatValue, 0, c.base);
        b->SetValue(c.option, 0, 1);
        TestContainer container(3);
        SetTimeChannel(container.container, PARTICLECHANNEL_TIME, times);
        Initialise(s, container);
        IObject* out = Evaluate(s, container, globals);
        ASSERT_NE(out, nullptr);
        std::vector<float> got = ValuesOf<float>(out, kFloatChannelWord, 3);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.base << " particle " << i;
    }

    // Without a time channel a time-related value cannot be computed.
    PFSubopValue* s = NewScalar();
    Block(s)->SetValue(kValueTimeRelatedAddition, 0, 1);
    TestContainer bare(3);
    Initialise(s, bare);
    EXPECT_EQ(Evaluate(s, bare, globals), nullptr);
}

TEST_F(ScalarFixture, AnimatedValuesAreReadAtTheStepsEndOrAtEachParticlesSyncTime) {
    PFSubopValue* s = NewScalar();
    IParamBlock2* b = Block(s);
    b->SetValue(kValueOutputType, 0, int(kScalarFloat));
    // Keys that equal their own time make each result show directly when the parameter was
    // sampled.
    Animate(b, kValueFloatValue, {{0, 0.0f}, {4800, 4800.0f}});  // the value is the time
    TestContainer container(3);
    SetTimeChannel(container.container, PARTICLECHANNEL_TIME, {4800, 4800, 4800});
    SetTimeChannel(container.container, PARTICLECHANNEL_BIRTHTIME, {4800, 3600, 0});
    Initialise(s, container);

    IObject* out = Evaluate(s, container, globals);
    ASSERT_NE(out, nullptr);
    // With the default sync type all three particles get the value at the step's end, whatever
    // their birth times.
    EXPECT_EQ(ValuesOf<float>(out, kFloatChannelWord, 3), (std::vector<float>{4800, 4800, 4800}));

    b->SetValue(kValueSyncType, 0, 1);  // Particle Age
    out = Evaluate(s, container, globals);
    ASSERT_NE(out, nullptr);
    // Age is particle time minus birth time: 4800 - 4800 = 0, 4800 - 3600 = 1200 and 4800 - 0 =
    // 4800. The changed sync type takes effect on the next evaluation without another Initialise.
    EXPECT_EQ(ValuesOf<float>(out, kFloatChannelWord, 3), (std::vector<float>{0, 1200, 4800}));
}

TEST_F(ScalarFixture, TimeDataInputNeedsItsSocketAndItsData) {
    PFSubopValue* s = NewScalar();
    IParamBlock2* b = Block(s);
    b->SetValue(kValueSyncType, 0, int(kSyncTimeDataInput));
    // Sockets have fixed positions. The time socket sits at index 2 although neither socket before
    // it is switched on, so three inputs are reported.
    EXPECT_EQ(s->NumInputs(), 3);
    EXPECT_EQ(s->GetInputType(2), CVNRawDataType::Time);
    EXPECT_FALSE(s->IsValid());
    TestContainer container(2);
    Initialise(s, container);
    EXPECT_EQ(Evaluate(s, container, globals), nullptr);

    // An item that gives no time data: valid, no output.
    auto* silent = owned(new TestSubOp(0));
    silent->outputType = CVNRawDataType::Time;
    s->SetInputNode(2, silent);
    EXPECT_TRUE(s->IsValid());
    EXPECT_EQ(Evaluate(s, container, globals), nullptr);
    // The count shows that the input really was asked, once, and that the null result comes from
    // its missing data and not from an early exit.
    EXPECT_EQ(silent->calculations, 1);
}

// Pins down two things: a filtered-out particle uses up no random number, and its slot in the
// output stays 0.
TEST_F(ScalarFixture, APerParticleFilterSkipsParticlesAndTheirDraws) {
    PFSubopValue* s = NewScalar();
    IParamBlock2* b = Block(s);
    b->SetValue(kValueOutputType, 0, int(kScalarFloat));
    b->SetValue(kValueFloatValue, 0, 10.0f);
    b->SetValue(kValueFloatVariation, 0, 1.0f);
    auto* filter = owned(new TestSubOp(0));
    filter->outputType = CVNRawDataType::Bool;
    filter->make = [](IObject*) { return MakeBools({true, false, true, false}); };
    s->SetFilterNode(filter);
    TestContainer container(4);
    Initialise(s, container);
    IObject* out = Evaluate(s, container, globals);
    ASSERT_NE(out, nullptr);
    std::vector<float> got = ValuesOf<float>(out, kFloatChannelWord, 4);
    // The k-th passing particle gets the k-th draw of a stream seeded like
    // the container's.
    RandGenerator expected(std::uint32_t(s->GetRand()));
    EXPECT_FLOAT_EQ(got[0], 10.0f + expected.Rand11());
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_FLOAT_EQ(got[2], 10.0f + expected.Rand11());
    EXPECT_EQ(got[3], 0.0f);

    // A global false filter leaves nothing to compute.
    filter->make = [](IObject*) { return MakeGlobalBool(false, 4); };
    // The expected result is null, not a channel full of zeros as the skipped particles above
    // might suggest.
    EXPECT_EQ(Evaluate(s, container, globals), nullptr);
}

TEST_F(ScalarFixture, ExposedParametersFollowTheSockets) {
    PFSubopValue* s = NewScalar();
    IParamBlock2* b = Block(s);
    // Turns each exposed parameter into "name/id". The id starts at -1, so one that
    // GetExposedParam leaves unset shows up in the comparison, and a null name becomes "?" because
    // building a string from null is undefined.
    auto names = [s] {
        std::vector<std::string> list;
        for (int i = 0; i < s->NumExposedParams(); ++i) {
            BlockID block = -1;
            ParamID id = -1;
            const char* name = s->GetExposedParam(i, block, id);
            list.push_back(std::string(name ? name : "?") + "/" + std::to_string(id));
        }
        return list;
    };
    b->SetValue(kValueOutputType, 0, int(kScalarBoolean));
    // A boolean has no variation, so neither a variation nor a random seed is offered. The ids are
    // spelled out as numbers, so renumbering a parameter fails here.
    EXPECT_EQ(names(), (std::vector<std::string>{"Value/3", "Sync By Type/18"}));
    EXPECT_EQ(s->NumChoices(), 4);
    EXPECT_STREQ(s->GetChoiceName(1), "Particle Age");
    // Valid choices are 0 to 3; the index one past the last gives null.
    EXPECT_EQ(s->GetChoiceName(4), nullptr);
    b->SetValue(kValueUseE3, 0, 1);
    // Once the E3 socket supplies the sync, its parameter disappears from the list and the choices
    // go with it.
    EXPECT_EQ(names(), (std::vector<std::string>{"Value/3"}));
    EXPECT_EQ(s->NumChoices(), 0);

    b->SetValue(kValueUseE3, 0, 0);
    b->SetValue(kValueOutputType, 0, int(kScalarTime));
    EXPECT_EQ(names(), (std::vector<std::string>{"Value/10", "Variation/11", "Sync By Type/18", "Random Seed/19"}));
    b->SetValue(kValueUseE1, 0, 1);
    b->SetValue(kValueUseE3, 0, 1);
    // E1 takes over the value and E3 the sync. Variation and seed have sockets of their own and
    // stay exposed.
    EXPECT_EQ(names(), (std::vector<std::string>{"Variation/11", "Random Seed/19"}));
}

// Wiring a Parameter makes both blocks point at the same controllers, so an edit on one side is
// seen on the other. Unwiring must replace them with separate copies that keep the current values
// and animation.
TEST_F(ScalarFixture, ESocketsShareTheParametersControllersAndUnwiringKeepsCopies) {
    PFSubopValue* s = NewScalar();
    auto* p = owned(new PFSubopParameter);
    IParamBlock2* sb = Block(s);
    IParamBlock2* pb = p->GetParamBlock(0);
    sb->SetValue(kValueOutputType, 0, int(kScalarFloat));
    sb->SetValue(kValueUseE1, 0, 1);
    EXPECT_EQ(s->GetInputType(0), CVNRawDataType::EqualReal);
    Animate(pb, kParamFloatValue, {{0, 2.0f}, {4800, 4.0f}});
    s->SetInputNode(0, p);

    // All six values follow, whatever the output type.
    EXPECT_EQ(sb->GetController(kValueFloatValue), pb->GetController(kParamFloatValue));
    EXPECT_EQ(sb->GetController(kValueWorldValue), pb->GetController(kParamWorldValue));
    EXPECT_EQ(sb->GetController(kValueIntegerValue), pb->GetController(kParamIntegerValue));
    pb->SetValue(kParamWorldValue, 0, 7.0f);
    // The write went to the Parameter's block only; reading 7 from the Scalar shows the controller
    // is shared and not copied at wiring time.
    EXPECT_EQ(sb->GetFloat(kValueWorldValue, 0), 7.0f);

    s->SetInputNode(0, nullptr);
    Control* copy = sb->GetController(kValueFloatValue);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, pb->GetController(kParamFloatValue));
    EXPECT_TRUE(IsAnimatedController(copy));
    // The copy keeps both keys: halfway between 2 at time 0 and 4 at time 4800 lies 3.
    EXPECT_FLOAT_EQ(sb->GetFloat(kValueFloatValue, 2400), 3.0f);
    pb->SetValue(kParamWorldValue, 0, 9.0f);
    // The value from before unwiring stays, because the later write of 9 reaches only the
    // Parameter's own controller.
    EXPECT_EQ(sb->GetFloat(kValueWorldValue, 0), 7.0f);

    // The seed socket shares the Parameter's seed only while "Use_E4" is set.
    sb->SetValue(kValueUseE4, 0, 1);
    EXPECT_EQ(s->GetInputType(3), CVNRawDataType::EqualSeed);
    s->SetInputNode(3, p);
    EXPECT_EQ(sb->GetController(kValueRandomSeed), pb->GetController(kParamRandomSeed));
}

TEST_F(ScalarFixture, SpeedTimeAndAccelerationOptionsExcludeEachOther) {
    PFSubopValue* s = NewScalar();
    IParamBlock2* b = Block(s);
    for (ParamID option :
         {kValueUseAsSpeed, kValueTimeRelatedAddition, kValueTimeRelatedMultiplication, kValueUseAsAcceleration}) {
        // The write happens inside an undo record; Accept has to be paired with this Begin.
        theHold.Begin();
        b->SetValue(option, 0, 1);
        theHold.Accept("Parameter Change");
        int on = 0;
        for (ParamID id :
             {kValueUseAsSpeed, kValueTimeRelatedAddition, kValueTimeRelatedMultiplication, kValueUseAsAcceleration})
            on += b->GetInt(id, 0);
        // From the second round on, the option set in the round before is still on and must be
        // cleared by the new one. A sum of 1 together with the next check means the other three
        // are off.
        EXPECT_EQ(on, 1);
        EXPECT_EQ(b->GetInt(option, 0), 1);
    }
}

TEST_F(ScalarFixture, BoxTextsShowValueVariationAndAnimation) {
    struct Case {
        int type;
        std::function<void(IParamBlock2*)> set;
        const char* text;
        bool timeDependent;
    };
    // An animated number gets an "A" directly after it and the unit follows last; a boolean gets a
    // space before the "A". Two equal keys count as animation although the value never changes,
    // and an animated variation is shown even at 0. Percentages are shown times 100 and angles in
    // degrees, so 1.5707964 reads as 90. The two escaped bytes are the plus-minus sign in UTF-8.
    const Case cases[] = {
        {kScalarFloat,
         [](IParamBlock2* b) { b->SetValue(kValueFloatValue, 0, 1.5f), b->SetValue(kValueFloatVariation, 0, 0.5f); },
         "1.5 \xC2\xB1 0.5", false},
        {kScalarPercent, [](IParamBlock2*) {}, "100%", false},
        {kScalarPercent,
         [](IParamBlock2* b) {
             Animate(b, kValuePercentVariation, {{0, 0.0f}, {100, 0.0f}});
         },
         "100 \xC2\xB1 0A%", true},
        {kScalarAngle,
         [](IParamBlock2* b) {
             Animate(b, kValueAngleValue, {{0, 1.5707964f}, {100, 1.5707964f}});
         },
         "90A deg", true},
        {kScalarBoolean,
         [](IParamBlock2* b) {
             Animate(b, kValueBooleanValue, {{0, 1.0f}, {100, 1.0f}});
         },
         "true A", true},
        {kScalarInteger, [](IParamBlock2* b) { b->SetValue(kValueIntegerVariation, 0, 3); }, "1 \xC2\xB1 3", false},
    };
    for (const Case& c : cases) {
        PFSubopValue* s = NewScalar();
        Block(s)->SetValue(kValueOutputType, 0, c.type);
        c.set(Block(s));
        CStr text;
        bool timeDependent = false;
        ASSERT_TRUE(s->GetDynamicName(text, timeDependent));
        EXPECT_STREQ(text.data(), c.text);
        EXPECT_EQ(timeDependent, c.timeDependent) << c.text;
    }
}

TEST_F(ScalarFixture, ANewSeedIsNeverZero) {
    // 0 lies below every "Random_Seed" range: a draw of 0 is drawn again.
    std::vector<int> draws = {0, 0, 417};
    std::size_t next = 0;
    // The lambda feeds fixed draws and counts them through next: two zeros are rejected and 417 is
    // accepted, which makes exactly three calls.
    EXPECT_EQ(DrawNonZeroSeed([&] { return draws[next++]; }), 417);
    EXPECT_EQ(next, 3u);
    PFSubopValue* s = NewScalar();
    for (int i = 0; i < 20; ++i) {
        int seed = s->NewRand();
        EXPECT_GE(seed, 1);
        // NewRand both returns the seed and stores it, so GetRand must give the same number
        // afterwards.
        EXPECT_EQ(s->GetRand(), seed);
    }
}

// Fixes the exact random sequence: one draw per particle, in index order. An extra, missing or
// reordered draw would change the results that a given seed produces, and would fail here from
// that particle on.
TEST_F(ScalarFixture, VariationsDrawTheContainersStreamInParticleOrder) {
    struct Case {
        int type;
        ParamID value, variation;
        bool scaled;
    };
    for (const Case& c : {Case{kScalarFloat, kValueFloatValue, kValueFloatVariation, false},
                          Case{kScalarWorld, kValueWorldValue, kValueWorldVariation, true},
                          Case{kScalarInteger, kValueIntegerValue, kValueIntegerVariation, false}}) {
        PFSubopValue* s = NewScalar();
        IParamBlock2* b = Block(s);
        b->SetValue(kValueOutputType, 0, c.type);
        b->SetValue(c.value, 0, 10);
        b->SetValue(c.variation, 0, 3);
        if (c.scaled) b->SetValue(kValueUseAsSpeed, 0, 1);  // per second
        TestContainer container(50);
        Initialise(s, container);
        IObject* out = Evaluate(s, container, globals);
        ASSERT_NE(out, nullptr);
        RandGenerator stream(std::uint32_t(s->GetRand()));
        for (int i = 0; i < 50; ++i) {
            if (c.type == kScalarInteger) {
                // Integers use a whole-number draw: Rand0X(6) gives 0 to 6, and subtracting 3
                // makes it -3 to 3, so the values run from 7 to 13.
                EXPECT_EQ(ReadOf<int>(out, kIntChannelWord)->GetValue(i), 10 + stream.Rand0X(6) - 3) << i;
            } else {
                // The variation is added before the conversion to ticks, so it is scaled along
                // with the value: a draw of 0.5 gives (10 + 1.5) / 4800.
                float expected = (10.0f + stream.Rand11() * 3.0f) * (c.scaled ? 1.0f / 4800.0f : 1.0f);
                EXPECT_FLOAT_EQ(ReadOf<float>(out, kFloatChannelWord)->GetValue(i), expected) << i;
            }
        }
    }
}
