// The Convert sub-operator: its choice of a conversion as the Data View's
// automatic converter, the value arithmetic of the conversions, the
// computation over particle containers (global and per particle, filters,
// missing data), and its reactions to parameter changes.
#include <cmath>
#include <climits>

#include "core/CompoundIndex.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/Interface.h"
#include "suboperators/logic/ConvertConversions.h"
#include "suboperators/logic/PFSubopConvert.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;
namespace CC = SubOperators::ConvertConversions;
using T = CVNRawDataType;

namespace {

// The container has three particles, so per-particle sources here supply three values. A test
// picks a conversion with NewConvert, adjusts its options with Set, connects sockets with Wire and
// reads the result through Run. Converts and sources are kept by owned, so they can be wired into
// one another without regard to which is needed longer.
class Convert : public ::testing::Test {
public:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }

    // The code is the number of the conversion as kept in the type parameter, not its position in
    // the combo box; the two orders differ.
    PFSubopConvert* NewConvert(int code) {
        auto* convert = owned(new PFSubopConvert);
        HoldSuspendGuard guard;
        convert->GetParamBlock(0)->SetValue(PFSubopConvert::kType, 0, code);
        return convert;
    }
    // Writes with the hold suspended, so the corrections made inside an undo step do not take
    // place. Tests of those corrections open a step and write to the block directly.
    void Set(PFSubopConvert* convert, ParamID id, int value) {
        HoldSuspendGuard guard;
        convert->GetParamBlock(0)->SetValue(id, 0, value);
    }
    void Wire(PFSubopConvert* convert, int socket, TestSubOp* source) {
        HoldSuspendGuard guard;
        convert->SetInputNode(socket, source);
    }
    // The values are copied into the lambda, which runs only when the Convert asks its input for
    // data. V has to match the data type, for example Point3 for Vector.
    template <class V>
    TestSubOp* Source(T type, std::vector<V> values, bool global = false) {
        return MakeSource(owned, type, [type, values, global] { return MakeValues<V>(type, values, global); });
    }
    // Goes through GetData as a downstream operator would, always with the shared globals. A null
    // result means there is no data, for whatever reason.
    IObject* Run(PFSubopConvert* convert) { return convert->GetData(container, &globals); }

    Owned owned;
    TestContainer container{3};
    TestGlobals globals;
};

// ---- the automatic converter ----

TEST_F(Convert, ConverterChoiceLandsOnTheOneConversionOfEachPair) {
    // Rows: source type; columns: target Int, Real, Time, Vector, Quat,
    // Matrix, Pair, Complex; -1 where the pair does not convert.
    const T targets[8] = {T::Int, T::Real, T::Time, T::Vector, T::Quat, T::Matrix, T::Pair, T::Complex};
    struct Row {
        T from;
        int codes[8];
    };
    // Together the rows name the codes 0 to 26 once each. Codes 27 and 28 are absent: they turn
    // integers into integers, a pair of equal types that the loop skips.
    const Row rows[] = {
        {T::Bool, {0, 1, -1, -1, -1, -1, -1, -1}},      {T::Int, {-1, 2, 3, -1, -1, -1, -1, -1}},
        {T::Real, {4, -1, 5, 6, 7, -1, -1, -1}},        {T::Time, {8, 9, -1, -1, -1, -1, -1, -1}},
        {T::Vector, {-1, 10, -1, -1, 11, 12, 13, 14}},  {T::Quat, {-1, 15, -1, 16, -1, 17, -1, -1}},
        {T::Matrix, {-1, -1, -1, 18, 19, -1, -1, -1}},  {T::Pair, {20, -1, -1, 21, -1, -1, -1, 22}},
        {T::Complex, {24, -1, 25, 23, -1, -1, 26, -1}},
    };
    for (const Row& row : rows)
        for (int t = 0; t < 8; ++t) {
            if (row.from == targets[t]) continue;
            // Each pair starts from a fresh Convert, because the outcome of a type request can
            // depend on the conversion currently chosen. It is declared before the guard, so the
            // guard is released first.
            PFSubopConvert convert;
            HoldSuspendGuard guard;
            // The input type is set first and must be accepted for each source type. The output
            // request then settles on the conversion that joins the two: Real followed by Vector
            // must land on code 6.
            ASSERT_TRUE(convert.SetInputType(0, row.from));
            const bool accepted = convert.SetOutputType(targets[t]);
            SCOPED_TRACE(testing::Message() << "from " << row.from.Type() << " to " << targets[t].Type());
            if (row.codes[t] < 0) {
                EXPECT_FALSE(accepted);
            } else {
                EXPECT_TRUE(accepted);
                EXPECT_EQ(convert.Code(), row.codes[t]);
                // The input type is read again after the output request, since choosing a code for
                // the output must not replace the type of the incoming wire.
                EXPECT_EQ(convert.GetInputType(0), row.from);
                EXPECT_EQ(convert.GetOutputType(), targets[t]);
            }
        }
}

TEST_F(Convert, CoreConverterFactoryMakesConverts) {
    auto* made = static_cast<ReferenceTarget*>(CreateConverterInstance(T::Real, T::Vector));
    ASSERT_NE(made, nullptr);
    auto* convert = dynamic_cast<PFSubopConvert*>(made);
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(convert->Code(), 6);
    owned(convert);
    // No conversion joins Integer and Vector, so the factory returns null instead of a Convert
    // that could not deliver the requested type.
    EXPECT_EQ(CreateConverterInstance(T::Int, T::Vector), nullptr);
}

TEST_F(Convert, TypeRequestsThatChangeNothing) {
    PFSubopConvert* convert = NewConvert(10);
    HoldSuspendGuard guard;
    EXPECT_TRUE(convert->SetInputType(0, T::Vector));  // a matching wire keeps the code
    EXPECT_EQ(convert->Code(), 10);
    EXPECT_TRUE(convert->SetInputType(0, T::Real));  // Real into "Vector --> Real" makes "Real --> Vector"
    EXPECT_EQ(convert->Code(), 6);
    // No conversion produces a Boolean, so the request is refused whatever code is current.
    for (int code = 0; code <= 28; ++code) {
        Set(convert, PFSubopConvert::kType, code);
        EXPECT_FALSE(convert->SetOutputType(T::Bool)) << code;
    }
    // Both compound index conversions give an Integer, so asking for that is granted and asking
    // for Real is refused. A Vector at the input is answered with true, yet the code does not
    // move. The return value alone therefore does not say that the socket now has that type.
    for (int code : {27, 28}) {
        Set(convert, PFSubopConvert::kType, code);
        EXPECT_TRUE(convert->SetOutputType(T::Int));
        EXPECT_FALSE(convert->SetOutputType(T::Real));
        EXPECT_TRUE(convert->SetInputType(0, T::Vector));
        EXPECT_EQ(convert->Code(), code);
    }
}

TEST_F(Convert, SocketsNamesAndComboOrder) {
    PFSubopConvert* convert = NewConvert(13);
    // The sockets are the vector, I2 and I3. With I3 switched off, the type of socket 2 becomes
    // Undef.
    EXPECT_EQ(convert->NumInputs(), 3);
    EXPECT_EQ(convert->GetInputType(2), T::Int);
    Set(convert, PFSubopConvert::kUseI3AsObjectIndex, 0);
    EXPECT_EQ(convert->GetInputType(2), T::Undef);
    CStr name;
    bool extra = true;
    EXPECT_TRUE(convert->GetDynamicName(name, extra));
    EXPECT_STREQ(name.data(), "Vector --> Pair");
    EXPECT_FALSE(extra);
    // The combo box: "Boolean --> Integer" first, the compound-index pair before
    // "Integer --> Real", "Vector --> Real" last.
    EXPECT_EQ(CC::CodeAtListPosition(0), 0);
    // List position and stored code are separate numberings: position 6 holds code 28, and code 10
    // stands at position 28. Saved settings rely on the code, so the list can be ordered freely.
    EXPECT_EQ(CC::CodeAtListPosition(6), 28);
    EXPECT_EQ(CC::CodeAtListPosition(7), 27);
    EXPECT_EQ(CC::CodeAtListPosition(8), 2);
    EXPECT_EQ(CC::CodeAtListPosition(28), 10);
    // Looking up the code at a position and then that code's own position must lead back to the
    // start. That also proves that no code is listed twice, so the list and the table of
    // conversions must be changed together.
    for (int position = 0; position < CC::kNumCodes; ++position)
        EXPECT_EQ(CC::Info(CC::CodeAtListPosition(position))->listPosition, position);
}

// ---- value arithmetic ----

TEST(ConvertValues, RealToIntRoundsAsNamed) {
    struct Case {
        float value;
        CC::Rounding rounding;
        bool towardZero;
        int expected;
    };
    const float nan = std::nanf("");
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The toward-zero switch alters
    // negative values only: -2.7 rounded down gives -3, or -2 with the switch on, while 2.3
    // rounded up stays 3 either way. NaN gives 0, and values beyond the integer range stop at
    // INT_MAX or INT_MIN, where a plain cast would be undefined.
    const Case cases[] = {
        {2.5f, CC::Rounding::ToEven, false, 2},     {3.5f, CC::Rounding::ToEven, false, 4},
        {2.4f, CC::Rounding::ToEven, false, 2},     {-2.7f, CC::Rounding::ToEven, false, -3},
        {-2.5f, CC::Rounding::ToEven, true, -2},    {2.0f, CC::Rounding::Up, false, 2},
        {2.3f, CC::Rounding::Up, true, 3},          {-2.3f, CC::Rounding::Up, true, -2},
        {-2.3f, CC::Rounding::Up, false, -2},       {-2.7f, CC::Rounding::Down, true, -2},
        {-2.7f, CC::Rounding::Down, false, -3},     {2.7f, CC::Rounding::Down, true, 2},
        {nan, CC::Rounding::Down, false, 0},        {1e20f, CC::Rounding::ToEven, false, INT_MAX},
        {-1e20f, CC::Rounding::Up, false, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CC::RealToInt(c.value, c.rounding, c.towardZero), c.expected)
            << c.value << " mode " << int(c.rounding) << " toward zero " << c.towardZero;
}

TEST(ConvertValues, VectorMeasures) {
    const float pi = 3.14159265f;
    struct Case {
        Point3 v;
        int measure;
        float expected;
    };
    // Measure 10 is the angle in the XY plane, with its sign taken from y: (3, 4) gives acos(3/5)
    // and (3, -4) its negative. Measure 11 is the elevation above that plane, so (0, 0, -2) gives
    // -pi/2. The zero vector has no direction and must yield 0, not NaN. Measure 1 is the mean of
    // the components, here 7/3.
    const Case cases[] = {
        {Point3(3, 4, 0), 0, 5.0f},
        {Point3(3, 4, 0), 1, 7.0f * 0.33333334f},
        {Point3(3, 4, 0), 10, std::acos(0.6f)},
        {Point3(3, -4, 0), 10, -std::acos(0.6f)},
        {Point3(3, 4, 0), 11, 0.0f},
        {Point3(0, 0, -2), 11, -pi / 2},
        {Point3(0, 0, 0), 10, 0.0f},
        {Point3(1, -2, 3), 2, -2.0f},
        {Point3(1, -2, 3), 4, 3.0f},
        {Point3(-3, 3, 1), 8, 3.0f},  // equal magnitudes: the earlier axis
        {Point3(2, -2, 5), 3, 2.0f},
        {Point3(-1, 4, 9), 3, 1.0f},
        {Point3(3, 4, 9), 9, 5.0f},
        {Point3(3, 4, 9), 7, 9.0f},
        {Point3(3, 4, 9), 12, 0.0f},  // no such measure
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CC::VectorToReal(c.v, c.measure), c.expected, 1e-6f) << "measure " << c.measure;
}

// ---- computation ----

TEST_F(Convert, GlobalInputsGiveOneGlobalValue) {
    PFSubopConvert* convert = NewConvert(10);
    Wire(convert, 0, Source<Point3>(T::Vector, {Point3(3, 4, 0)}, true));
    IObject* out = Run(convert);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<float>(out, T::Real));
    // The source holds a single value, but reading particle 2 gives the same 5, the length of (3,
    // 4, 0), because the channel is global.
    EXPECT_FLOAT_EQ(ValueOf<float>(out, T::Real, 2), 5.0f);
}

TEST_F(Convert, PerParticleConversions) {
    // A row has its wiring and its check as functions, since sockets, value types and output types
    // differ from one conversion to the next.
    struct Case {
        const char* name;
        int code;
        std::vector<std::pair<ParamID, int>> options;
        std::function<void(Convert&, PFSubopConvert*)> wire;
        std::function<void(IObject*)> check;
    };
    // Frame conversions depend on this application-wide setting. Fixing it at 160 ticks makes the
    // numbers below computable: 2 frames are 320 ticks.
    GetCOREInterface()->SetTicksPerFrame(160);
    const std::vector<Case> cases = {
        {"time to frames truncates toward zero",
         8,
         {{PFSubopConvert::kIntegerTimeConversion, 1}},
         [](Convert& f, PFSubopConvert* c) {
             // 479 ticks are one short of 3 frames and must give 2. The negative counterpart must
             // give -2, where rounding down would give -3.
             f.Wire(c, 0,
                    f.Source<PreciseTimeValue>(T::Time,
                                               {PreciseTimeValue(479), PreciseTimeValue(-479), PreciseTimeValue(0)}));
         },
         [](IObject* out) {
             EXPECT_EQ(ValueOf<int>(out, T::Int, 0), 2);
             EXPECT_EQ(ValueOf<int>(out, T::Int, 1), -2);
         }},
        {"time to real ignores the fraction",
         9,
         {{PFSubopConvert::kRealTimeConversion, 0}},
         [](Convert& f, PFSubopConvert* c) {
             // The whole tick is taken as it is stored, without rounding: 10 plus 0.5 gives 10,
             // and -3 plus 0.25 gives -3.
             f.Wire(c, 0,
                    f.Source<PreciseTimeValue>(
                        T::Time, {PreciseTimeValue(10, 0.5f), PreciseTimeValue(-3, 0.25f), PreciseTimeValue(1)}));
         },
         [](IObject* out) {
             EXPECT_FLOAT_EQ(ValueOf<float>(out, T::Real, 0), 10.0f);
             EXPECT_FLOAT_EQ(ValueOf<float>(out, T::Real, 1), -3.0f);
         }},
        {"int to frames saturates",
         3,
         {{PFSubopConvert::kIntegerTimeConversion, 1}},
         [](Convert& f, PFSubopConvert* c) {
             // 2 frames make 320 ticks. INT_MAX and INT_MIN times 160 do not fit an int, so the
             // product has to stop at the limit instead of wrapping around to a time of the wrong
             // sign.
             f.Wire(c, 0, f.Source<int>(T::Int, {2, INT_MAX, INT_MIN}));
         },
         [](IObject* out) {
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 0).Tick(), 320);
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 1).Tick(), INT_MAX);
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 2).Tick(), INT_MIN);
         }},
        {"real to seconds",
         5,
         {{PFSubopConvert::kRealTimeConversion, 2}},
         [](Convert& f, PFSubopConvert* c) {
             // At 4800 ticks a second, 0.5 gives 2400 and -1 gives -4800. NaN has no tick and
             // becomes time 0.
             f.Wire(c, 0, f.Source<float>(T::Real, {0.5f, -1.0f, std::nanf("")}));
         },
         [](IObject* out) {
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 0).Tick(), 2400);
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 1).Tick(), -4800);
             EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, 2).Tick(), 0);
         }},
        {"cylindrical coordinates",
         6,
         {{PFSubopConvert::kRealVectorConversion, 1}},
         [](Convert& f, PFSubopConvert* c) {
             // Radius 2 and height 7 are global and only the angle varies, so the output is per
             // particle. An angle of pi/2 gives (0, 2, 7), and pi puts x at -2. The height passes
             // through untouched and is compared exactly, while x and y come from a sine and
             // cosine and need a tolerance.
             f.Wire(c, 0, f.Source<float>(T::Real, {2.0f}, true));
             f.Wire(c, 1, f.Source<float>(T::Real, {0.0f, 1.5707964f, 3.1415927f}));
             f.Wire(c, 2, f.Source<float>(T::Real, {7.0f}, true));
         },
         [](IObject* out) {
             Point3 p = ValueOf<Point3>(out, T::Vector, 1);
             EXPECT_NEAR(p.x, 0.0f, 1e-6f);
             EXPECT_NEAR(p.y, 2.0f, 1e-6f);
             EXPECT_EQ(p.z, 7.0f);
             EXPECT_NEAR(ValueOf<Point3>(out, T::Vector, 2).x, -2.0f, 1e-6f);
         }},
        {"four vectors make the matrix rows",
         12,
         {},
         [](Convert& f, PFSubopConvert* c) {
             f.Wire(c, 0, f.Source<Point3>(T::Vector, {Point3(1, 0, 0)}, true));
             f.Wire(c, 1, f.Source<Point3>(T::Vector, {Point3(0, 2, 0)}, true));
             f.Wire(c, 2, f.Source<Point3>(T::Vector, {Point3(0, 0, 3)}, true));
             // Socket 3 supplies the translation row. Being the only per-particle input, it is
             // enough to make each matrix different, while the first three rows repeat the global
             // vectors.
             f.Wire(c, 3, f.Source<Point3>(T::Vector, {Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9)}));
         },
         [](IObject* out) {
             Matrix3 m = ValueOf<Matrix3>(out, T::Matrix, 1);
             EXPECT_EQ(m.GetRow(1), Point3(0, 2, 0));
             EXPECT_EQ(m.GetRow(3), Point3(4, 5, 6));
         }},
        {"zero quaternion has angle 0",
         15,
         {{PFSubopConvert::kQuaternionRealConversion, 0}},
         [](Convert& f, PFSubopConvert* c) {
             // A quaternion of all zeros is no rotation and cannot be normalized, so its angle is
             // defined as 0. The second one has w = cos(45 degrees), which is half the angle, and
             // so gives 90 degrees or 1.5708.
             f.Wire(
                 c, 0,
                 f.Source<Quat>(T::Quat, {Quat(0, 0, 0, 0), Quat(0, 0, 0.70710677f, 0.70710677f), Quat(0, 0, 0, 1)}));
         },
         [](IObject* out) {
             EXPECT_EQ(ValueOf<float>(out, T::Real, 0), 0.0f);
             EXPECT_NEAR(ValueOf<float>(out, T::Real, 1), 1.5707964f, 1e-5f);
         }},
        {"compound index built and split",
         27,
         {},
         [](Convert& f, PFSubopConvert* c) {
             // Mind the order: socket 0 carries the object index and socket 1 the face index,
             // while the packing function takes the face first. Particle 1 therefore packs face 5
             // of object 3.
             f.Wire(c, 0, f.Source<int>(T::Int, {3}, true));
             f.Wire(c, 1, f.Source<int>(T::Int, {0, 5, 100}));
         },
         [](IObject* out) {
             EXPECT_EQ(ValueOf<int>(out, T::Int, 1), CompoundIndexFromFaceObjectIndex(5, 3));
             // Splitting the result again must return both parts, here face 100 of object 3.
             EXPECT_EQ(FaceIndexFromCompoundIndex(ValueOf<int>(out, T::Int, 2)), 100);
             EXPECT_EQ(ObjectIndexFromCompoundIndex(ValueOf<int>(out, T::Int, 2)), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PFSubopConvert* convert = NewConvert(c.code);
        for (auto [id, value] : c.options) Set(convert, id, value);
        c.wire(*this, convert);
        IObject* out = Run(convert);
        // The checks read the output directly, so a null result has to end the test before they
        // run.
        ASSERT_NE(out, nullptr);
        c.check(out);
    }
}

TEST_F(Convert, PerParticleFilterLeavesUnselectedParticlesAlone) {
    PFSubopConvert* convert = NewConvert(4);
    // Option 2 rounds down but takes negative values toward zero, so -2.7 becomes -2 and 8.2
    // becomes 8.
    Set(convert, PFSubopConvert::kRealIntegerConversion, 2);
    Wire(convert, 0, Source<float>(T::Real, {5.5f, -2.7f, 8.2f}));
    // Particle 0 is rejected and the other two are selected. The same filter serves both Converts
    // in this test.
    TestSubOp* filter = MakeSource(owned, T::Bool, [] { return MakeBools({false, true, true}); });
    {
        HoldSuspendGuard guard;
        convert->SetFilterNode(filter);
    }
    IObject* out = Run(convert);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ValueOf<int>(out, T::Int, 0), 0);   // the channel's initial value
    EXPECT_EQ(ValueOf<int>(out, T::Int, 1), -2);  // round down, negative toward zero
    EXPECT_EQ(ValueOf<int>(out, T::Int, 2), 8);

    // A global input under the same filter is converted once and still
    // reaches only the selected particles.
    PFSubopConvert* global = NewConvert(4);
    Set(global, PFSubopConvert::kRealIntegerConversion, 2);
    Wire(global, 0, Source<float>(T::Real, {5.5f}, true));
    {
        HoldSuspendGuard guard;
        global->SetFilterNode(filter);
    }
    out = Run(global);
    ASSERT_NE(out, nullptr);
    // Here the filter turns a global input into a per-particle output: 5.5 becomes 5 for particles
    // 1 and 2, while particle 0 keeps 0. One global value could not express that difference.
    EXPECT_FALSE(IsGlobal<int>(out, T::Int));
    EXPECT_EQ(ValueOf<int>(out, T::Int, 0), 0);
    EXPECT_EQ(ValueOf<int>(out, T::Int, 1), 5);
    EXPECT_EQ(ValueOf<int>(out, T::Int, 2), 5);
}

TEST_F(Convert, NothingToComputeGivesNoData) {
    // A globally false filter: valid, no output.
    PFSubopConvert* convert = NewConvert(2);
    Wire(convert, 0, Source<int>(T::Int, {1, 2, 3}));
    {
        HoldSuspendGuard guard;
        convert->SetFilterNode(MakeSource(owned, T::Bool, [] { return MakeGlobalBool(false, 3); }));
    }
    EXPECT_EQ(Run(convert), nullptr);

    // An unwired socket in use.
    PFSubopConvert* unwired = NewConvert(7);
    // Angle and axis to quaternion reads two sockets. Wiring only the angle in socket 0 leaves the
    // axis missing, and no default axis takes its place.
    Wire(unwired, 0, Source<float>(T::Real, {1.0f}, true));
    EXPECT_EQ(Run(unwired), nullptr);

    // An option outside its range (scripts can store one).
    PFSubopConvert* outOfRange = NewConvert(10);
    Wire(outOfRange, 0, Source<Point3>(T::Vector, {Point3(1, 2, 3)}, true));
    {
        HoldSuspendGuard guard;
        IParamBlock2* block = outOfRange->GetParamBlock(0);
        block->SetValue(PFSubopConvert::kVectorRealConversion, 0, 40);
        // Makes sure the block really stores 40. If it clamped the number on the way in, the null
        // result below would be testing something else.
        ASSERT_EQ(block->GetInt(PFSubopConvert::kVectorRealConversion, 0), 40);
        EXPECT_EQ(Run(outOfRange), nullptr);
    }

    // Without global data nothing is computed or cached.
    PFSubopConvert* noGlobals = NewConvert(2);
    Wire(noGlobals, 0, Source<int>(T::Int, {1, 2, 3}));
    EXPECT_EQ(noGlobals->GetData(container, nullptr), nullptr);
    // The same Convert must deliver once it gets global data, which shows that the empty outcome
    // of the call before was not kept as its result.
    EXPECT_NE(Run(noGlobals), nullptr);
}

// The conversions without a case above, each run twice: with per-particle
// inputs (a value per particle) and with global inputs (the first values, one
// global value). Pair and Complex inputs come from Converts that pack them.
TEST_F(Convert, RemainingConversionsGlobalAndPerParticle) {
    // h is the sine and cosine of 45 degrees. A quarter turn has half that angle in its
    // quaternion, so turns of 90 degrees appear below as pairs of h.
    const float h = 0.70710677f, kHalfPi = 1.5707964f, kPi = 3.1415927f;
    using Wiring = std::function<void(Convert&, PFSubopConvert*, bool)>;
    // The wiring function is told whether to supply global or per-particle inputs, so one row
    // covers both runs and the two share their expected values.
    struct Case {
        const char* name;
        int code;
        std::vector<std::pair<ParamID, int>> options;
        Wiring wire;
        std::function<void(IObject*, int)> check;  // particle i of the output
        T globalPart;                              // the type whose channel turns global; Undef: Pair/Complex
    };
    // Wires the full list, or only its first value when global. The expected result for particle 0
    // is therefore the same in both runs. The element type comes from the vector, so it must fit
    // the data type passed beside it.
    auto in = [](Convert& f, PFSubopConvert* c, int socket, auto type, auto values, bool global) {
        using V = typename decltype(values)::value_type;
        f.Wire(c, socket, f.Source<V>(type, global ? decltype(values){values.front()} : values, global));
    };
    // Wire accepts test sources only; this one also takes a Convert as the input of another
    // Convert.
    auto wireAny = [](PFSubopConvert* c, int socket, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        c->SetInputNode(socket, source);
    };
    // A Pair of vectors and integers kept unchanged, and a Complex adding times.
    const std::vector<Point3> kVectors = {Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9)};
    // Face and object in that order: (5, 3), (0, 1) and (9, 0). The rows that split an index
    // expect 5, 0, 9 for the faces and 3, 1, 0 for the objects.
    const std::vector<int> kCompound = {CompoundIndexFromFaceObjectIndex(5, 3), CompoundIndexFromFaceObjectIndex(0, 1),
                                        CompoundIndexFromFaceObjectIndex(9, 0)};
    const std::vector<PreciseTimeValue> kTimes = {PreciseTimeValue(40), PreciseTimeValue(-8), PreciseTimeValue(0)};
    // Option 1 passes the integers on as compound indices already built, so they must come out of
    // the Pair exactly as in kCompound. No third socket is needed in that mode.
    auto pairOf = [&](Convert& f, bool global) {
        PFSubopConvert* pack = f.NewConvert(13);
        f.Set(pack, PFSubopConvert::kVectorPairConversion, 1);
        in(f, pack, 0, T::Vector, kVectors, global);
        in(f, pack, 1, T::Int, kCompound, global);
        return pack;
    };
    // The time goes into socket 3. Socket 2 would be the object index, which this option does not
    // use, and the sockets after it do not move up.
    auto complexOf = [&](Convert& f, bool global) {
        PFSubopConvert* pack = f.NewConvert(14);
        f.Set(pack, PFSubopConvert::kVectorPairConversion, 1);
        in(f, pack, 0, T::Vector, kVectors, global);
        in(f, pack, 1, T::Int, kCompound, global);
        in(f, pack, 3, T::Time, kTimes, global);
        return pack;
    };
    // A quaternion and its negative describe the same rotation, so a conversion may return either
    // sign.
    auto nearQ = [](const Quat& a, const Quat& b) { return a.Equals(b, 1e-5f) || a.Equals(-b, 1e-5f); };
    auto nearP = [](const Point3& a, const Point3& b) { return a.Equals(b, 1e-5f); };

    // The rows capture the helpers and lists above by reference. That holds because the loop that
    // calls them runs in this same function.
    const std::vector<Case> cases = {
        {"bool to int, false as -1", 0, {{PFSubopConvert::kBooleanConversion, 1}},
         [&](Convert& f, PFSubopConvert* c, bool g) { in(f, c, 0, T::Bool, std::vector<bool>{true, false, true}, g); },
         [](IObject* out, int i) {
             const int want[] = {1, -1, 1};
             EXPECT_EQ(ValueOf<int>(out, T::Int, i), want[i]);
         }, T::Int},
        {"bool to real, false as 0", 1, {{PFSubopConvert::kBooleanConversion, 0}},
         [&](Convert& f, PFSubopConvert* c, bool g) { in(f, c, 0, T::Bool, std::vector<bool>{false, true, false}, g); },
         [](IObject* out, int i) {
             const float want[] = {0, 1, 0};
             EXPECT_EQ(ValueOf<float>(out, T::Real, i), want[i]);
         }, T::Real},
        {"angle and axis to quaternion", 7, {},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // The axes have lengths 2, 5 and 3 on purpose: the result must be a unit quaternion
             // all the same. An angle of 0 gives the identity whatever the axis.
             in(f, c, 0, T::Real, std::vector<float>{kHalfPi, kPi, 0.0f}, g);
             in(f, c, 1, T::Vector, std::vector<Point3>{Point3(0, 0, 2), Point3(0, 0, 5), Point3(3, 0, 0)}, g);
         },
         [&](IObject* out, int i) {
             const Quat want[] = {Quat(0, 0, h, h), Quat(0, 0, 1, 0), Quat(0, 0, 0, 1)};
             EXPECT_TRUE(nearQ(ValueOf<Quat>(out, T::Quat, i), want[i])) << i;
         }, T::Quat},
        {"euler angles to quaternion", 11, {{PFSubopConvert::kVectorQuaternionConversion, 0}},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // Only one component is nonzero at a time, so the expected rotation does not depend
             // on the order in which the three turns are combined.
             in(f, c, 0, T::Vector, std::vector<Point3>{Point3(0, 0, kHalfPi), Point3(kHalfPi, 0, 0), Point3()}, g);
         },
         [&](IObject* out, int i) {
             const Quat want[] = {Quat(0, 0, h, h), Quat(h, 0, 0, h), Quat(0, 0, 0, 1)};
             EXPECT_TRUE(nearQ(ValueOf<Quat>(out, T::Quat, i), want[i])) << i;
         }, T::Quat},
        {"roll pitch yaw to quaternion", 11, {{PFSubopConvert::kVectorQuaternionConversion, 1}},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             in(f, c, 0, T::Vector, std::vector<Point3>{Point3(kHalfPi, 0, 0), Point3(0, kHalfPi, 0), Point3()}, g);
         },
         [&](IObject* out, int i) {  // (x, y, z) turns about Z by -x, about Y by y
             const Quat want[] = {Quat(0, 0, -h, h), Quat(0, h, 0, h), Quat(0, 0, 0, 1)};
             EXPECT_TRUE(nearQ(ValueOf<Quat>(out, T::Quat, i), want[i])) << i;
         }, T::Quat},
        {"quaternion to euler angles", 16, {{PFSubopConvert::kQuaternionVectorConversion, 0}},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // The same rotations as in the Euler row above, taken the other way, so the two
             // conversions have to agree on axis and sign.
             in(f, c, 0, T::Quat, std::vector<Quat>{Quat(0, 0, h, h), Quat(h, 0, 0, h), Quat(0, 0, 0, 1)}, g);
         },
         [&](IObject* out, int i) {
             const Point3 want[] = {Point3(0, 0, kHalfPi), Point3(kHalfPi, 0, 0), Point3()};
             EXPECT_TRUE(nearP(ValueOf<Point3>(out, T::Vector, i), want[i])) << i;
         }, T::Vector},
        {"quaternion to rotation axis", 16, {{PFSubopConvert::kQuaternionVectorConversion, 2}},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             in(f, c, 0, T::Quat, std::vector<Quat>{Quat(h, 0, 0, h), Quat(0, 0, h, h), Quat(0, 0, 0, 1)}, g);
         },
         [&](IObject* out, int i) {
             const Point3 want[] = {Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, 0, 1)};  // the identity: about Z
             EXPECT_TRUE(nearP(ValueOf<Point3>(out, T::Vector, i), want[i])) << i;
         }, T::Vector},
        {"rotation, scale and translation to matrix", 17, {},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             in(f, c, 0, T::Quat, std::vector<Quat>{Quat(0, 0, 0, 1), Quat(0, 0, h, h), Quat(0, 0, 0, 1)}, g);
             in(f, c, 1, T::Vector, std::vector<Point3>{Point3(2, 3, 4), Point3(2, 3, 4), Point3(1, 1, 1)}, g);
             in(f, c, 2, T::Vector, std::vector<Point3>{Point3(7, 8, 9), Point3(0, 0, 0), Point3(1, 0, 0)}, g);
         },
         [&](IObject* out, int i) {
             // Scale comes first, then rotation, then translation. In the second matrix, row 0
             // starts as (2, 0, 0) and the quarter turn about Z carries it to (0, 2, 0); row 1
             // goes from (0, 3, 0) to (-3, 0, 0). The translation is neither scaled nor turned.
             const Point3 rows[3][4] = {{Point3(2, 0, 0), Point3(0, 3, 0), Point3(0, 0, 4), Point3(7, 8, 9)},
                                        {Point3(0, 2, 0), Point3(-3, 0, 0), Point3(0, 0, 4), Point3(0, 0, 0)},
                                        {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 0, 0)}};
             const Matrix3 m = ValueOf<Matrix3>(out, T::Matrix, i);
             for (int r = 0; r < 4; ++r) EXPECT_TRUE(nearP(m.GetRow(r), rows[i][r])) << i << " row " << r;
         }, T::Matrix},
        {"matrix translation row", 18, {{PFSubopConvert::kMatrixVectorConversion, 3}},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // Each matrix has its own translation (k, 2, 3) and its own y scale, so reading a
             // wrong row or a wrong particle would show. Option 3 selects row 3, the translation.
             std::vector<Matrix3> ms;
             for (int k = 0; k < 3; ++k)
                 ms.push_back(Matrix3(Point3(1, 0, 0), Point3(0, float(k + 1), 0), Point3(0, 0, 1), Point3(k, 2, 3)));
             in(f, c, 0, T::Matrix, ms, g);
         },
         [&](IObject* out, int i) { EXPECT_EQ(ValueOf<Point3>(out, T::Vector, i), Point3(float(i), 2, 3)); },
         T::Vector},
        {"matrix to quaternion", 19, {},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // The translation (5, 5, 5) must leave the rotation unaffected. The default matrix in
             // the middle is the identity, so particle 1 expects no turn.
             Matrix3 turn(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(5, 5, 5));  // 90 about Z
             in(f, c, 0, T::Matrix, std::vector<Matrix3>{turn, Matrix3(), turn}, g);
         },
         [&](IObject* out, int i) {
             const Quat want = i == 1 ? Quat(0, 0, 0, 1) : Quat(0, 0, h, h);
             EXPECT_TRUE(nearQ(ValueOf<Quat>(out, T::Quat, i), want)) << i;
         }, T::Quat},
        {"pair to face index", 20, {{PFSubopConvert::kPairIntegerConversion, 0}},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, pairOf(f, g)); },
         [](IObject* out, int i) {
             const int want[] = {5, 0, 9};
             EXPECT_EQ(ValueOf<int>(out, T::Int, i), want[i]);
         }, T::Int},
        {"pair to object index", 20, {{PFSubopConvert::kPairIntegerConversion, 1}},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, pairOf(f, g)); },
         [](IObject* out, int i) {
             const int want[] = {3, 1, 0};
             EXPECT_EQ(ValueOf<int>(out, T::Int, i), want[i]);
         }, T::Int},
        {"pair to vector", 21, {},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, pairOf(f, g)); },
         [&](IObject* out, int i) { EXPECT_EQ(ValueOf<Point3>(out, T::Vector, i), kVectors[std::size_t(i)]); },
         T::Vector},
        {"pair and time to complex", 22, {},
         [&](Convert& f, PFSubopConvert* c, bool g) {
             // The Pair brings the vector and the integer through one socket, and socket 1 adds
             // the time; together they fill the three parts checked below.
             wireAny(c, 0, pairOf(f, g));
             in(f, c, 1, T::Time, kTimes, g);
         },
         [&](IObject* out, int i) {
             auto* read = ChannelPart<IParticleChannelComplexR>(out, ParticleReadID(kComplexChannelWord));
             ASSERT_NE(read, nullptr);
             EXPECT_EQ(read->GetPoint3Channel()->GetValue(i), kVectors[std::size_t(i)]);
             EXPECT_EQ(read->GetIntChannel()->GetValue(i), kCompound[std::size_t(i)]);
             EXPECT_EQ(read->GetTimeChannel()->GetValue(i), kTimes[std::size_t(i)]);
         }, T::Undef},
        {"complex to vector", 23, {},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, complexOf(f, g)); },
         [&](IObject* out, int i) { EXPECT_EQ(ValueOf<Point3>(out, T::Vector, i), kVectors[std::size_t(i)]); },
         T::Vector},
        {"complex to time", 25, {},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, complexOf(f, g)); },
         [&](IObject* out, int i) { EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, i), kTimes[std::size_t(i)]); },
         T::Time},
        {"complex to pair drops the time", 26, {},
         [&](Convert& f, PFSubopConvert* c, bool g) { wireAny(c, 0, complexOf(f, g)); },
         [&](IObject* out, int i) {
             // The Pair is read through its two part channels. Both must match what went into the
             // Complex, since only the time may be lost on the way.
             auto* read = ChannelPart<IParticleChannelPairR>(out, ParticleReadID(kPairChannelWord));
             ASSERT_NE(read, nullptr);
             EXPECT_EQ(read->GetPoint3Channel()->GetValue(i), kVectors[std::size_t(i)]);
             EXPECT_EQ(read->GetIntChannel()->GetValue(i), kCompound[std::size_t(i)]);
         }, T::Undef},
        {"compound index to face", 28, {{PFSubopConvert::kPairIntegerConversion, 0}},
         [&](Convert& f, PFSubopConvert* c, bool g) { in(f, c, 0, T::Int, kCompound, g); },
         [](IObject* out, int i) {
             const int want[] = {5, 0, 9};
             EXPECT_EQ(ValueOf<int>(out, T::Int, i), want[i]);
         }, T::Int},
        {"compound index to object", 28, {{PFSubopConvert::kPairIntegerConversion, 1}},
         [&](Convert& f, PFSubopConvert* c, bool g) { in(f, c, 0, T::Int, kCompound, g); },
         [](IObject* out, int i) {
             const int want[] = {3, 1, 0};
             EXPECT_EQ(ValueOf<int>(out, T::Int, i), want[i]);
         }, T::Int},
    };
    for (const Case& c : cases) {
        // Both runs build a new Convert and new sources, so no cached result of the per-particle
        // run can reach the global one.
        for (bool global : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (global ? ", global" : ", per particle"));
            PFSubopConvert* convert = NewConvert(c.code);
            for (auto [id, value] : c.options) Set(convert, id, value);
            c.wire(*this, convert, global);
            IObject* out = Run(convert);
            ASSERT_NE(out, nullptr);
            // IsGlobal needs the value type at compile time, hence one branch for each type. A row
            // with Undef matches none of them, so for Pair and Complex outputs only the values are
            // checked here.
            if (global) {
                if (c.globalPart == T::Int) { EXPECT_TRUE(IsGlobal<int>(out, T::Int)); }
                if (c.globalPart == T::Real) { EXPECT_TRUE(IsGlobal<float>(out, T::Real)); }
                if (c.globalPart == T::Time) { EXPECT_TRUE(IsGlobal<PreciseTimeValue>(out, T::Time)); }
                if (c.globalPart == T::Vector) { EXPECT_TRUE(IsGlobal<Point3>(out, T::Vector)); }
                if (c.globalPart == T::Quat) { EXPECT_TRUE(IsGlobal<Quat>(out, T::Quat)); }
                if (c.globalPart == T::Matrix) { EXPECT_TRUE(IsGlobal<Matrix3>(out, T::Matrix)); }
                // A global output repeats the first values for each particle, so only the
                // expectation for particle 0 applies.
                c.check(out, 0);
            } else {
                for (int i = 0; i < 3; ++i) c.check(out, i);
            }
        }
    }
}

TEST_F(Convert, PairsAndComplexesKeepEachPartsGlobality) {
    // Vector to Pair with "I2 As Face/Vertex Index" and I3 off: packs I2 with
    // object 0 and reads no third socket.
    PFSubopConvert* pair = NewConvert(13);
    Set(pair, PFSubopConvert::kUseI3AsObjectIndex, 0);
    // A global vector is combined with per-particle integers. The Pair must not spread the vector
    // over the particles nor reduce the integers to one: each part keeps the kind of its own
    // input.
    Wire(pair, 0, Source<Point3>(T::Vector, {Point3(1, 2, 3)}, true));
    Wire(pair, 1, Source<int>(T::Int, {4, 5, 6}));
    IObject* out = Run(pair);
    ASSERT_NE(out, nullptr);
    auto* read = ChannelPart<IParticleChannelPairR>(out, ParticleReadID(kPairChannelWord));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetPoint3Channel()->IsGlobal());
    EXPECT_FALSE(read->GetIntChannel()->IsGlobal());
    // Particle 1 has face index 5 and, with I3 off, object 0.
    EXPECT_EQ(read->GetIntChannel()->GetValue(1), CompoundIndexFromFaceObjectIndex(5, 0));

    // Vector to Complex with "I2 As Compound Index" keeps I2 unchanged.
    PFSubopConvert* complex = NewConvert(14);
    Set(complex, PFSubopConvert::kVectorPairConversion, 1);
    Wire(complex, 0, Source<Point3>(T::Vector, {Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)}));
    Wire(complex, 1, Source<int>(T::Int, {77}, true));
    Wire(complex, 3, Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(40)}, true));
    IObject* made = Run(complex);
    ASSERT_NE(made, nullptr);
    auto* complexRead = ChannelPart<IParticleChannelComplexR>(made, ParticleReadID(kComplexChannelWord));
    ASSERT_NE(complexRead, nullptr);
    // One global 77 must answer for particle 2 as well, next to vectors that differ per particle.
    EXPECT_EQ(complexRead->GetIntChannel()->GetValue(2), 77);
    EXPECT_EQ(complexRead->GetPoint3Channel()->GetValue(2), Point3(3, 0, 0));
    EXPECT_EQ(complexRead->GetTimeChannel()->GetValue(0).Tick(), 40);

    // And back: Complex to Integer by object index, Complex to Pair.
    PFSubopConvert* back = NewConvert(24);
    // Option 2 hands out the stored integer without splitting it into face and object, so the 77
    // packed above comes back whole.
    Set(back, PFSubopConvert::kPairIntegerConversion, 2);
    {
        HoldSuspendGuard guard;
        back->SetInputNode(0, complex);
    }
    IObject* ints = Run(back);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ValueOf<int>(ints, T::Int, 1), 77);
}

// ---- reactions to parameter changes ----

TEST_F(Convert, TypeChangesInsideAnUndoStepMendTheWiring) {
    PFSubopConvert* convert = NewConvert(13);
    TestSubOp* i3 = Source<int>(T::Int, {1}, true);
    Wire(convert, 2, i3);
    // Attached after the wiring, so the messages counted below come from switching I3 off and not
    // from connecting it.
    MessageListener listener(convert);
    // The step is opened by hand because Set would suspend the hold, and the mending of wires is
    // tied to a recorded change.
    theHold.Begin();
    convert->GetParamBlock(0)->SetValue(PFSubopConvert::kUseI3AsObjectIndex, 0, 0);
    theHold.Accept("Switch off I3");
    EXPECT_EQ(convert->GetInputNode(2), nullptr);  // the socket became Undef: its wire is cut
    // At least one message is required; the exact number is left open, as a single switch may
    // notify more than once.
    EXPECT_GE(listener.Count(kMsgInputTypesChanged), 1);

    // "Compound Index -> Integer" has no "Compound Index As Output": inside an
    // undo step the option moves to the first choice, outside it stays.
    PFSubopConvert* held = NewConvert(10);
    // Code 10 does not use this option, so the 2 can wait there unnoticed until the type changes
    // to 28, where it is no valid choice.
    Set(held, PFSubopConvert::kPairIntegerConversion, 2);
    theHold.Begin();
    held->GetParamBlock(0)->SetValue(PFSubopConvert::kType, 0, 28);
    theHold.Accept("Type");
    EXPECT_EQ(held->GetParamBlock(0)->GetInt(PFSubopConvert::kPairIntegerConversion, 0), 0);

    PFSubopConvert* unheld = NewConvert(10);
    Set(unheld, PFSubopConvert::kPairIntegerConversion, 2);
    // The same change made through Set, with the hold suspended, must leave the 2 alone. The two
    // halves differ in nothing else.
    Set(unheld, PFSubopConvert::kType, 28);
    EXPECT_EQ(unheld->GetParamBlock(0)->GetInt(PFSubopConvert::kPairIntegerConversion, 0), 2);
}

TEST_F(Convert, CloneCopiesTheSettingsIntoNewBlocks) {
    PFSubopConvert* convert = NewConvert(18);
    Set(convert, PFSubopConvert::kMatrixVectorConversion, 6);
    DefaultRemapDir remap;
    // The copy is a new object with its own lifetime, so it is handed to owned just like the
    // original.
    auto* copy = owned(static_cast<PFSubopConvert*>(convert->Clone(remap)));
    EXPECT_EQ(copy->Code(), 18);
    EXPECT_EQ(copy->GetParamBlock(0)->GetInt(PFSubopConvert::kMatrixVectorConversion, 0), 6);
    // Separate blocks are what make the copy independent: with a shared block the two value checks
    // above would pass as well, but a later change to one Convert would alter the other.
    EXPECT_NE(copy->GetParamBlock(0), convert->GetParamBlock(0));
}

}  // namespace
