// The Vector sub-operator: the coordinate types, length variation and
// divergence with their draws, speeds, sampling at sync times, the switch of
// coordinate systems, the sockets (the seed socket typed only while it is in
// use) and exposure.
#include <cmath>

#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopVector.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;

namespace {

// The block's angle parameters take radians, so the tests write degrees times this factor: 90
// degrees becomes about 1.5708.
constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

// Every test starts from a reset scene. The globals keep their default, so each evaluation runs at
// a step end of 4800 ticks.
struct VectorFixture : ::testing::Test {
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    PFSubopVector* NewVector() { return owned(new PFSubopVector); }
    // Builds a fresh container on every call, so changed parameters are initialised and evaluated
    // anew. Only particle 0 is read, which suits vectors that are equal for all particles. The
    // null check is an EXPECT with a fallback because ASSERT macros need a function returning
    // void.
    Point3 Single(PFSubopVector* v, int count = 3) {
        TestContainer container(count);
        Initialise(v, container);
        IObject* out = Evaluate(v, container, globals);
        EXPECT_NE(out, nullptr);
        return out ? ReadOf<Point3>(out, kPoint3ChannelWord)->GetValue(0) : Point3();
    }
    Owned owned;
    TestGlobals globals;
};

// The tolerance is absolute and applies to each coordinate on its own. Around 4800 neighbouring
// floats lie about 0.0005 apart, so the default of 1e-5 demands an exact match there.
void ExpectNear(const Point3& a, const Point3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

TEST_F(VectorFixture, CoordinateTypesBuildTheirVectors) {
    struct Case {
        int type;
        std::vector<std::pair<ParamID, float>> set;
        Point3 expected;
    };
    // Parameters not listed keep their defaults, which is where the two 1s of the percent case
    // come from. The spherical pair fixes the axes: a bearing of 90 degrees turns x into y, a
    // latitude of 90 degrees lifts the vector onto z.
    const Case cases[] = {
        {kVectorCartesian, {}, Point3(1, 0, 0)},  // the defaults
        {kVectorSpherical,
         {{kVectorRadius, 2.0f}, {kVectorBearing, 90 * kRadiansPerDegree}, {kVectorLatitude, 0.0f}},
         Point3(0, 2, 0)},
        {kVectorSpherical,
         {{kVectorRadius, 2.0f}, {kVectorBearing, 0.0f}, {kVectorLatitude, 90 * kRadiansPerDegree}},
         Point3(0, 0, 2)},
        {kVectorCylindrical,
         {{kVectorAxialRadius, 1.0f}, {kVectorBearing, 0.0f}, {kVectorCoordZ, 5.0f}},
         Point3(1, 0, 5)},
        {kVectorFloatTriplet,
         {{kVectorFloatX, 1.5f}, {kVectorFloatY, -2.0f}, {kVectorFloatZ, 3.0f}},
         Point3(1.5f, -2, 3)},
        {kVectorPercentTriplet, {{kVectorPercentX, 0.5f}}, Point3(0.5f, 1, 1)},
        {kVectorEulerAngles, {{kVectorAngleX, 10 * kRadiansPerDegree}}, Point3(10 * kRadiansPerDegree, 0, 0)},
        {kVectorRollPitchYaw, {{kVectorAngleZ, 10 * kRadiansPerDegree}}, Point3(0, 0, 10 * kRadiansPerDegree)},
    };
    for (const Case& c : cases) {
        // A new item for each case, so that no parameter set by one case reaches the next.
        PFSubopVector* v = NewVector();
        IParamBlock2* b = v->GetParamBlock(0);
        b->SetValue(kVectorType, 0, c.type);
        for (auto [id, value] : c.set) b->SetValue(id, 0, value);
        TestContainer container(3);
        Initialise(v, container);
        IObject* out = Evaluate(v, container, globals);
        ASSERT_NE(out, nullptr) << c.type;
        auto* read = ReadOf<Point3>(out, kPoint3ChannelWord);
        EXPECT_TRUE(read->IsGlobal()) << c.type;  // constant components: one vector for all
        // ExpectNear reports failures from inside the helper; the trace adds which coordinate type
        // was being tested.
        SCOPED_TRACE(c.type);
        // Reads the last of the three particles: a global value has to answer for every index, not
        // just for 0.
        ExpectNear(read->GetValue(2), c.expected);
    }
}

TEST_F(VectorFixture, AConstantVectorHoldsNoValuePerParticle) {
    // 10^5 particles: one global value that every particle reads, and no
    // storage for 10^5 values behind it.
    PFSubopVector* v = NewVector();
    v->GetParamBlock(0)->SetValue(kVectorType, 0, int(kVectorFloatTriplet));
    v->GetParamBlock(0)->SetValue(kVectorFloatX, 0, 0.5f);
    v->GetParamBlock(0)->SetValue(kVectorFloatY, 0, -2.0f);
    v->GetParamBlock(0)->SetValue(kVectorFloatZ, 0, 4.0f);
    const int n = 100000;
    TestContainer container(n);
    Initialise(v, container);
    IObject* out = Evaluate(v, container, globals);
    ASSERT_NE(out, nullptr);
    auto* read = ReadOf<Point3>(out, kPoint3ChannelWord);
    EXPECT_TRUE(read->IsGlobal());
    // The amount interface still reports the particle count, although a single value stands behind
    // it.
    EXPECT_EQ(dynamic_cast<IParticleChannelAmountR*>(out->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE))->Count(), n);
    EXPECT_EQ(read->GetValue(0), Point3(0.5f, -2, 4));
    EXPECT_EQ(read->GetValue(n - 1), Point3(0.5f, -2, 4));
    auto* channel = dynamic_cast<IParticleChannel*>(out->GetInterface(PARTICLECHANNEL_INTERFACE));
    ASSERT_NE(channel, nullptr);
    // The bound is the room of 1000 vectors, a hundredth of what 10^5 separate values would need,
    // which leaves space for the channel's own overhead.
    EXPECT_LT(channel->MemoryUsed(), int(sizeof(Point3)) * 1000) << "per-particle storage behind a global value";
}

TEST_F(VectorFixture, LengthVariationOffsetsWithTheContainersDraws) {
    // Length-typed: one draw per particle, the same offset on all three.
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    // X defaults to 1; with it at 0 the base vector is zero and each result is the offset alone.
    b->SetValue(kVectorCoordX, 0, 0.0f);
    b->SetValue(kVectorUseLengthVariation, 0, 1);
    b->SetValue(kVectorLengthVariation, 0, 1.0f);
    TestContainer container(5);
    Initialise(v, container);
    IObject* out = Evaluate(v, container, globals);
    ASSERT_NE(out, nullptr);
    // A second generator with the item's seed replays the stream. It matches only if the item
    // draws exactly once per particle, in index order, starting at the seed.
    RandGenerator expected(std::uint32_t(v->GetRand()));
    for (const Point3& p : ValuesOf<Point3>(out, kPoint3ChannelWord, 5)) {
        float r = expected.Rand11();
        ExpectNear(p, Point3(r, r, r));
    }

    // Float triplet: three independent offsets, the first draw on z.
    b->SetValue(kVectorType, 0, int(kVectorFloatTriplet));
    b->SetValue(kVectorFloatVariation, 0, 2.0f);
    // The first container's stream has already been advanced by five draws; a new container starts
    // again at the seed, as the replay below does.
    TestContainer other(4);
    Initialise(v, other);
    out = Evaluate(v, other, globals);
    ASSERT_NE(out, nullptr);
    RandGenerator stream(std::uint32_t(v->GetRand()));
    for (const Point3& p : ValuesOf<Point3>(out, kPoint3ChannelWord, 4)) {
        // Declarators are evaluated from left to right, so r1 is surely the first draw. Calls
        // placed directly in the Point3 arguments would have no fixed order.
        float r1 = stream.Rand11(), r2 = stream.Rand11(), r3 = stream.Rand11();
        // The components default to 1 and the variation is 2. Draws of 0.5, 0 and -0.25 would give
        // z = 2, y = 1 and x = 0.5.
        ExpectNear(p, Point3(1 + 2 * r3, 1 + 2 * r2, 1 + 2 * r1));
    }
}

TEST_F(VectorFixture, DivergenceKeepsTheLengthAndStaysInTheCone) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    b->SetValue(kVectorCoordX, 0, 3.0f);
    b->SetValue(kVectorUseDivergence, 0, 1);
    b->SetValue(kVectorDivergence, 0, 20 * kRadiansPerDegree);
    TestContainer container(100);
    Initialise(v, container);
    IObject* out = Evaluate(v, container, globals);
    ASSERT_NE(out, nullptr);
    bool spread = false;
    for (const Point3& p : ValuesOf<Point3>(out, kPoint3ChannelWord, 100)) {
        EXPECT_NEAR(p.Length(), 3.0f, 1e-4f);
        // The undisturbed vector lies along x with length 3, so x / 3 is the cosine of the angle
        // it was turned by. Within 20 degrees that is at least about 0.94.
        EXPECT_GE(p.x / 3.0f, std::cos(20 * kRadiansPerDegree) - 1e-5f);
        spread = spread || std::fabs(p.y) > 0.1f;
    }
    // Vectors left unturned would pass both checks above. At least one must have moved more than
    // 0.1 sideways, about 2 degrees at length 3.
    EXPECT_TRUE(spread);

    // A divergence of 0, or a zero vector, leaves the vector and draws nothing.
    for (auto [x, angle] : {std::pair{3.0f, 0.0f}, std::pair{0.0f, 20 * kRadiansPerDegree}}) {
        b->SetValue(kVectorCoordX, 0, x);
        b->SetValue(kVectorDivergence, 0, angle);
        TestContainer fresh(4);
        Initialise(v, fresh);
        RandGenerator* random = v->m_randLinker.GetRandGenerator(fresh);
        // Counted after Init and before the evaluation, so that only draws made by the evaluation
        // itself can change the number.
        std::uint64_t before = random->DrawCount();
        out = Evaluate(v, fresh, globals);
        ASSERT_NE(out, nullptr);
        ExpectNear(ReadOf<Point3>(out, kPoint3ChannelWord)->GetValue(3), Point3(x, 0, 0));
        EXPECT_EQ(random->DrawCount(), before);
    }
}

TEST_F(VectorFixture, SpeedsScaleLengthTypedVectorsOnly) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    // At 4800 ticks a second, 4800 units per second are 1 unit per tick.
    b->SetValue(kVectorCoordX, 0, 4800.0f);
    b->SetValue(kVectorUseAsSpeed, 0, 1);
    ExpectNear(Single(v), Point3(1, 0, 0));
    // Type 0 leaves the length unscaled, even with the speed switch on.
    b->SetValue(kVectorUnitsPerType, 0, 0);
    ExpectNear(Single(v), Point3(4800, 0, 0));
    // Type 1 divides by 160: 4800 / 160 = 30.
    b->SetValue(kVectorUnitsPerType, 0, 1);
    ExpectNear(Single(v), Point3(30, 0, 0));
    // The speed switch stays on, yet a float triplet has no length unit to convert: 4800 comes
    // through whole, beside the default 1s of y and z.
    b->SetValue(kVectorType, 0, int(kVectorFloatTriplet));
    b->SetValue(kVectorFloatX, 0, 4800.0f);
    ExpectNear(Single(v), Point3(4800, 1, 1));
}

TEST_F(VectorFixture, AnimatedComponentsAreReadAtEachParticlesAge) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    // The value at each key equals its time in ticks, so the y that comes out tells at which time
    // the controller was read.
    Animate(b, kVectorCoordY, {{0, 0.0f}, {4800, 4800.0f}});
    b->SetValue(kVectorSyncType, 0, 1);
    TestContainer container(2);
    SetTimeChannel(container.container, PARTICLECHANNEL_TIME, {4800, 4800});
    // Both particles are at time 4800, so their ages are 0 and 2400. Reading at the particle time
    // instead would give y = 4800 for both.
    SetTimeChannel(container.container, PARTICLECHANNEL_BIRTHTIME, {4800, 2400});
    Initialise(v, container);
    IObject* out = Evaluate(v, container, globals);
    ASSERT_NE(out, nullptr);
    std::vector<Point3> got = ValuesOf<Point3>(out, kPoint3ChannelWord, 2);
    ExpectNear(got[0], Point3(1, 0, 0));
    ExpectNear(got[1], Point3(1, 2400, 0));
}

TEST_F(VectorFixture, SwitchingCoordinateSystemsKeepsTheVector) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    b->SetValue(kVectorCoordX, 0, 1.0f);
    // The ratio y / x is the tangent of -10 degrees, which with x = 1 fixes the bearing.
    b->SetValue(kVectorCoordY, 0, -0.17632698f);  // bearing -10 degrees
    b->SetValue(kVectorCoordZ, 0, 2.0f);
    // The same direction as -10 degrees, one turn further. It has no effect on the Cartesian
    // vector but decides which equivalent angle the switch picks.
    b->SetValue(kVectorBearing, 0, 350 * kRadiansPerDegree);
    const Point3 before = Single(v);
    // Starting from the default Cartesian type, three switches go once round and end where they
    // began.
    const int cycle[] = {kVectorCylindrical, kVectorSpherical, kVectorCartesian};
    for (int type : cycle) {
        v->SwitchCoordinateSystem();
        EXPECT_EQ(b->GetInt(kVectorType, 0), type);
        // The looser tolerance allows for rounding, since each switch converts the coordinates the
        // previous one stored.
        ExpectNear(Single(v), before, 1e-4f);
        // The bearing is the angle nearest the old one: 350 degrees, not -10.
        if (type == kVectorCylindrical) {
            EXPECT_NEAR(b->GetFloat(kVectorBearing, 0), 350 * kRadiansPerDegree, 1e-4f);
        }
    }
    // The two angle types form a pair of their own, apart from the three length-typed systems.
    b->SetValue(kVectorType, 0, int(kVectorEulerAngles));
    v->SwitchCoordinateSystem();
    EXPECT_EQ(b->GetInt(kVectorType, 0), int(kVectorRollPitchYaw));
    // A percent triplet has no counterpart, so the switch leaves its type alone.
    b->SetValue(kVectorType, 0, int(kVectorPercentTriplet));
    v->SwitchCoordinateSystem();
    EXPECT_EQ(b->GetInt(kVectorType, 0), int(kVectorPercentTriplet));
}

TEST_F(VectorFixture, SocketsAreTypedOnlyWhileInUse) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(v->GetInputType(i), CVNRawDataType::Undef) << i;
    EXPECT_EQ(v->NumInputs(), 0);

    // The seed socket: a wire into it must go when "Use_E7" goes.
    auto* p = owned(new PFSubopParameter);
    p->GetParamBlock(0)->SetValue(kParamType, 0, int(kKindSeed));
    b->SetValue(kVectorUseLengthVariation, 0, 1);
    // The flags have consecutive ids and the sockets count from 0, so "Use_E7" is the first flag
    // plus 6 and governs socket 6. Length variation is on because a seed matters only while
    // something is drawn.
    b->SetValue(ParamID(kVectorUseE1 + 6), 0, 1);
    EXPECT_EQ(v->GetInputType(6), CVNRawDataType::EqualSeed);
    // The count reaches up to the last typed socket: only the seed flag is on, yet the answer is
    // 7, not 1.
    EXPECT_EQ(v->NumInputs(), 7);
    v->SetInputNode(6, p);
    // Wiring makes both blocks share one controller object rather than copying the seed's value.
    EXPECT_EQ(b->GetController(kVectorRandomSeed), p->GetParamBlock(0)->GetController(kParamRandomSeed));
    // The flag is cleared within an open hold, so the wire has to be dropped while the change is
    // being recorded.
    theHold.Begin();
    b->SetValue(ParamID(kVectorUseE1 + 6), 0, 0);
    theHold.Accept("Parameter Change");
    EXPECT_EQ(v->GetInputType(6), CVNRawDataType::Undef);
    EXPECT_EQ(v->GetInputNode(6), nullptr);

    // Socket 5: the time data input, or the sync wire with "Use_E6".
    b->SetValue(kVectorSyncType, 0, int(kSyncTimeDataInput));
    EXPECT_EQ(v->GetInputType(5), CVNRawDataType::Time);
    // The time data input is still selected here, so this shows that the sync wire takes
    // precedence on the shared socket.
    b->SetValue(ParamID(kVectorUseE1 + 5), 0, 1);
    EXPECT_EQ(v->GetInputType(5), CVNRawDataType::EqualSync);
}

TEST_F(VectorFixture, ExposureAndBoxTextFollowTheType) {
    PFSubopVector* v = NewVector();
    IParamBlock2* b = v->GetParamBlock(0);
    // Lists each exposed parameter as name/id with a space after it, which is why the expected
    // strings end in a space. It reads the item anew on each call; a null name shows as "?".
    auto names = [v] {
        std::string list;
        for (int i = 0; i < v->NumExposedParams(); ++i) {
            BlockID block;
            ParamID id;
            const char* name = v->GetExposedParam(i, block, id);
            list += std::string(name ? name : "?") + "/" + std::to_string(id) + " ";
        }
        return list;
    };
    EXPECT_EQ(names(), "X/6 Y/7 Z/8 Sync By Type/26 ");
    b->SetValue(kVectorType, 0, int(kVectorSpherical));
    b->SetValue(kVectorUseDivergence, 0, 1);
    // The second component is now fed by its socket, so Bearing drops out of the list below.
    // Random Seed appears because divergence needs draws.
    b->SetValue(kVectorUseE1 + 1, 0, 1);
    EXPECT_EQ(names(), "Radius/16 Latitude/12 Divergence/23 Sync By Type/26 Random Seed/27 ");
    b->SetValue(kVectorType, 0, int(kVectorRollPitchYaw));
    b->SetValue(kVectorUseE1 + 1, 0, 0);
    b->SetValue(kVectorUseLengthVariation, 0, 1);
    // Divergence is still switched on, but roll, pitch and yaw do not offer it; Offset Max takes
    // its place and keeps the seed listed.
    EXPECT_EQ(names(), "Roll/1 Pitch/2 Yaw/3 Offset Max/19 Sync By Type/26 Random Seed/27 ");

    struct Case {
        int type;
        std::function<void(IParamBlock2*)> set;
        const char* text;
    };
    // Both keys of the percent case hold 1.0, so the "A" marks a keyed component, not a changing
    // value. The escaped bytes are the plus-minus sign in UTF-8, followed by the length offset and
    // the divergence angle.
    const Case cases[] = {
        {kVectorPercentTriplet,
         [](IParamBlock2* b) {
             Animate(b, kVectorPercentY, {{0, 1.0f}, {100, 1.0f}});
         },
         "[100%, 100A%, 100%]"},
        {kVectorCartesian, [](IParamBlock2* b) { b->SetValue(kVectorUseDivergence, 0, 1); },
         "[1.000, 0.000, 0.000] \xC2\xB1 [0.000, 0]"},  // world units as the host writes them
        {kVectorEulerAngles, [](IParamBlock2* b) { b->SetValue(kVectorAngleX, 0, 90 * kRadiansPerDegree); }, "EA[90, 0, 0]"},
    };
    for (const Case& c : cases) {
        PFSubopVector* w = NewVector();
        w->GetParamBlock(0)->SetValue(kVectorType, 0, c.type);
        // Applied after the type, on an item of its own, since v still carries the switches set
        // above.
        c.set(w->GetParamBlock(0));
        CStr text;
        ASSERT_TRUE(w->GetDynamicName(text));
        EXPECT_STREQ(text.data(), c.text);
    }
}
