// The Random sub-operator: every output type and distribution, streams per
// container and seed, filters, noise of global and per-particle inputs, the
// no-data outcomes, the generator table's life, the E sockets, exposure and
// the box text.
#include <cmath>
#include <set>

#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/suboperators/values/ValuesTestSupport.h"

using namespace SubOperators;

namespace {

// Reads the stored valid flag of a container.
struct ProbedRandom : PFSubopRandom {
    // Makes the flag readable from a test, because a null result alone can't tell an evaluation
    // that stored "no data" from one that stored nothing.
    bool Valid(IObject* container) const { return validData(container); }
};

// The scene is reset before each test rather than after it, so a test starts clean even if the one
// before it stopped at a fatal assertion.
struct RandomFixture : ::testing::Test {
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    // The distribution argument is written only for Real and Vector output. Integer output ignores
    // it and keeps the block's default, so a caller that needs another integer distribution must
    // set the parameter itself.
    PFSubopRandom* NewRandom(int output, int distribution) {
        auto* r = owned(new PFSubopRandom);
        IParamBlock2* b = r->GetParamBlock(0);
        // A new item draws its seed from the clock; the statistical checks
        // below hold for this seed's stream on every run, not for most runs.
        b->SetValue(kRandomSeed, 0, 23248);
        b->SetValue(kRandomOutputType, 0, output);
        if (output == kRandomReal) b->SetValue(kRandomRealDistribution, 0, distribution);
        if (output == kRandomVector) b->SetValue(kRandomVectorDistribution, 0, distribution);
        return r;
    }
    // A source item whose output is made by the test.
    TestSubOp* Source(CVNRawDataType type, std::function<IObject*(IObject*)> make) {
        // The callback is kept and runs later, during an evaluation. Whatever it captures by
        // reference must therefore still be alive at that point.
        auto* s = owned(new TestSubOp(0));
        s->outputType = type;
        s->make = std::move(make);
        return s;
    }
    Owned owned;
    TestGlobals globals;
};

// Gives distinct points that depend only on the index, so a test can call it again to compute its
// expected values. Index 2, for example, gives (0.74, 1.08, 0.2).
std::vector<Point3> Positions(int n) {
    std::vector<Point3> p;
    for (int i = 0; i < n; ++i) p.push_back(Point3(0.37f * float(i), 1.3f - 0.11f * float(i), 0.05f * float(i * i)));
    return p;
}

}  // namespace

// Each table row sets up its own item, draws 400 values through a container and reduces them to
// doubles. One kind of check can then serve all three output types, with vectors judged by their
// length.
TEST_F(RandomFixture, EveryDistributionDrawsItsValues) {
    const int n = 400;
    struct Case {
        const char* name;
        int output, distribution;
        // Values are held as floats for every parameter, including the integer ones, which are
        // converted back when they are written to the block.
        std::vector<std::pair<ParamID, float>> set;
        std::function<void(const std::vector<double>&)> check;  // scalar values, or vector lengths
    };
    // The assertion is fatal only inside the lambda: it stops at the first value out of range, and
    // the loop over the cases goes on.
    auto within = [](double low, double high) {
        return [low, high](const std::vector<double>& v) {
            for (double x : v) ASSERT_TRUE(x >= low && x <= high) << x;
        };
    };
    // Compares as floats with a few units of rounding tolerance, since a length computed from
    // three float components need not hit the radius exactly.
    auto all = [](double value) {
        return [value](const std::vector<double>& v) {
            for (double x : v) ASSERT_FLOAT_EQ(float(x), float(value));
        };
    };
    // The tolerances are at least three standard errors of the mean. An exponential of mean 2 has
    // deviation 2, so 400 draws give 2 / 20 = 0.1 and the 0.3 allowed is three times that. A
    // smaller n would need wider tolerances.
    auto mean = [](double expected, double tolerance) {
        return [=](const std::vector<double>& v) {
            double sum = 0;
            for (double x : v) sum += x;
            EXPECT_NEAR(sum / double(v.size()), expected, tolerance);
        };
    };
    // The numbers in braces are parameter ids: 4 to 6 are plain floats, 7 to 9 the positive floats
    // and 10 to 12 the integers. The degenerate rows pin exact results: a minimum of 4 with a
    // maximum of 2 gives 4 each time. The 1e-5 on the vector bounds absorbs rounding in the
    // length.
    const Case cases[] = {
        {"integer uniform 1..10", kRandomInteger, 0, {{10, 1}, {12, 10}}, within(1, 10)},
        {"integer, maximum below minimum", kRandomInteger, 0, {{10, 4}, {12, 2}}, all(4)},
        {"exponential", kRandomReal, kRealExponential, {{7, 2.0f}}, mean(2.0, 0.3)},
        {"normal", kRandomReal, kRealNormal, {{4, 5.0f}, {8, 1.0f}}, mean(5.0, 0.2)},
        {"normal, sigma 0", kRandomReal, kRealNormal, {{4, 5.0f}, {8, 0.0f}}, all(5.0)},
        {"triangular", kRandomReal, kRealTriangular, {{4, 1.0f}, {5, 2.0f}, {6, 4.0f}}, within(1, 4)},
        {"uniform", kRandomReal, kRealUniform, {{4, -2.0f}, {6, -1.0f}}, within(-2, -1)},
        {"weibull, shape 0", kRandomReal, kRealWeibull, {{7, 3.0f}, {8, 0.0f}}, all(0.0)},
        {"weibull, shape 1: exponential of the scale",
         kRandomReal,
         kRealWeibull,
         {{7, 3.0f}, {8, 1.0f}},
         mean(3.0, 0.45)},
        {"vector normal", kRandomVector, kVectorNormal, {{8, 2.0f}}, mean(2.0 * 1.5957691, 0.3)},  // mean norm
        {"sphere surface", kRandomVector, kVectorSphereSurface, {{8, 2.5f}}, all(2.5)},
        {"sphere volume", kRandomVector, kVectorSphereVolume, {{8, 2.5f}}, within(0, 2.5 + 1e-5)},
        {"vector uniform",
         kRandomVector,
         kVectorUniform,
         {{7, 1.0f}, {8, 1.0f}, {9, 1.0f}},
         within(0, std::sqrt(3.0) + 1e-5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new item for each case keeps the parameters set by one row out of the next and starts
        // the seed's stream afresh.
        PFSubopRandom* r = NewRandom(c.output, c.distribution);
        IParamBlock2* b = r->GetParamBlock(0);
        for (auto [id, value] : c.set) {
            // The argument's type selects the SetValue overload, so an integer parameter has to be
            // passed an int and not the float from the table.
            if (id >= 10 && id <= 12)
                b->SetValue(id, 0, int(value));
            else
                b->SetValue(id, 0, value);
        }
        TestContainer container(n);
        Initialise(r, container);
        IObject* out = Evaluate(r, container, globals);
        ASSERT_NE(out, nullptr);
        std::vector<double> values;
        if (c.output == kRandomInteger) {
            EXPECT_EQ(r->GetOutputType(), CVNRawDataType::Int);
            for (int v : ValuesOf<int>(out, kIntChannelWord, n)) values.push_back(v);
        } else if (c.output == kRandomReal) {
            EXPECT_EQ(r->GetOutputType(), CVNRawDataType::Real);
            for (float v : ValuesOf<float>(out, kFloatChannelWord, n)) values.push_back(v);
        } else {
            EXPECT_EQ(r->GetOutputType(), CVNRawDataType::Vector);
            for (const Point3& v : ValuesOf<Point3>(out, kPoint3ChannelWord, n)) values.push_back(v.Length());
        }
        // Guards the checks below: the range and equality loops would pass on an empty list, and
        // the mean would divide by zero.
        ASSERT_EQ(values.size(), std::size_t(n));
        c.check(values);
    }
}

TEST_F(RandomFixture, StreamsArePerContainerAndFollowTheSeed) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealUniform);
    IParamBlock2* b = r->GetParamBlock(0);
    // Set before either container is initialised, so both begin at the start of the same stream.
    b->SetValue(kRandomSeed, 0, 12345);
    TestContainer a(4), c(4);
    Initialise(r, a);
    Initialise(r, c);
    // Each container draws its own stream of that seed; the next evaluation
    // continues it.
    PFUniformRealRandGenerator expected(12345);
    // Evaluating one container must not advance the other. Both calls return draws 1 to 4 of the
    // seed, while a shared generator would give the second container draws 5 to 8.
    std::vector<float> first = ValuesOf<float>(Evaluate(r, a, globals), kFloatChannelWord, 4);
    std::vector<float> other = ValuesOf<float>(Evaluate(r, c, globals), kFloatChannelWord, 4);
    EXPECT_EQ(first, other);
    for (float v : first) EXPECT_EQ(v, expected.Generate());
    // The reference generator has already given four values in the loop above, so this compares
    // draws 5 to 8. The order of these two loops matters.
    for (float v : ValuesOf<float>(Evaluate(r, a, globals), kFloatChannelWord, 4)) EXPECT_EQ(v, expected.Generate());
    // The pinned start of seed 12345.
    EXPECT_FLOAT_EQ(first[0], PFUniformRealRandGenerator(12345).Generate());

    // A new seed restarts the stream at the next evaluation.
    b->SetValue(kRandomSeed, 0, 777);
    // There is no Initialise between the seed change and this evaluation, so the evaluation itself
    // has to notice the new seed.
    PFUniformRealRandGenerator restarted(777);
    for (float v : ValuesOf<float>(Evaluate(r, a, globals), kFloatChannelWord, 4)) EXPECT_EQ(v, restarted.Generate());
}

TEST_F(RandomFixture, OnlyPassingParticlesDrawInIndexOrder) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealUniform);
    r->GetParamBlock(0)->SetValue(kRandomSeed, 0, 99);
    // Three of five particles pass. Particle 1 takes the first draw, particle 3 the second and
    // particle 4 the third; the rejected ones read 0 and use up no draw. If they did, particle 1
    // would get the second value.
    r->SetFilterNode(Source(CVNRawDataType::Bool, [](IObject*) {
        return MakeBools({false, true, false, true, true});
    }));
    TestContainer container(5);
    Initialise(r, container);
    std::vector<float> got = ValuesOf<float>(Evaluate(r, container, globals), kFloatChannelWord, 5);
    PFUniformRealRandGenerator stream(99);
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[1], stream.Generate());
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(got[3], stream.Generate());
    EXPECT_EQ(got[4], stream.Generate());
}

TEST_F(RandomFixture, NoiseOfGlobalInputsIsOneGlobalValue) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealNoiseR);
    IParamBlock2* b = r->GetParamBlock(0);
    b->SetValue(kRandomSeed, 0, 5);
    b->SetValue(kRandomPositive1, 0, 2.0f);  // scale: period 2
    b->SetValue(kRandomPositive2, 0, 3.0f);  // strength
    EXPECT_EQ(r->GetInputType(0), CVNRawDataType::Real);
    EXPECT_EQ(r->NumInputs(), 1);
    // Noise needs a position to evaluate, so the item is not valid while its one input is unwired.
    EXPECT_FALSE(r->IsValid());
    float x = 0.7f;
    auto* source = Source(CVNRawDataType::Real, [&x](IObject*) {
        IObject* ch = MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, {x, x, x});
        // The write without a particle index sets one value for the whole channel. This makes the
        // input global, which the output is then expected to mirror.
        ChannelPart<IParticleChannelFloatW>(ch, ParticleWriteID(kFloatChannelWord))->SetValue(x);
        return ch;
    });
    r->SetInputNode(0, source);
    TestContainer container(3);
    Initialise(r, container);
    // The reference is built from the same seed, with the scale as its period and the strength as
    // its amplitude.
    PFNoise1DGenerator expected(5);
    expected.SetPeriod(2.0f);
    expected.SetAmplitude(3.0f);
    IObject* out = Evaluate(r, container, globals);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ReadOf<float>(out, kFloatChannelWord)->IsGlobal());
    EXPECT_FLOAT_EQ(ReadOf<float>(out, kFloatChannelWord)->GetValue(0), expected.Noise(0.7f));

    // Per-particle positions give one value per particle (vector noise here).
    PFSubopRandom* v = NewRandom(kRandomVector, kVectorNoiseV);
    v->GetParamBlock(0)->SetValue(kRandomSeed, 0, 5);
    // Scale and strength stay at the item's defaults here, and the reference generator below is
    // not configured either. The exact comparison depends on those two sets of defaults agreeing.
    v->SetInputNode(0, Source(CVNRawDataType::Vector, [](IObject*) {
                        return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, Positions(3));
                    }));
    Initialise(v, container);
    out = Evaluate(v, container, globals);
    ASSERT_NE(out, nullptr);
    PFNoise3DVecGenerator vector(5);
    std::vector<Point3> got = ValuesOf<Point3>(out, kPoint3ChannelWord, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[std::size_t(i)], vector.Noise(Positions(3)[std::size_t(i)])) << i;
}

TEST_F(RandomFixture, ANewSeedRebuildsTheNoiseOfAnInitialisedContainer) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealTurbulenceV);
    IParamBlock2* b = r->GetParamBlock(0);
    b->SetValue(kRandomSeed, 0, 10);
    r->SetInputNode(0, Source(CVNRawDataType::Vector, [](IObject*) {
                        return MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, Positions(4));
                    }));
    TestContainer container(4);
    Initialise(r, container);
    // This evaluation runs the noise of seed 10 first, so the test covers replacing a generator
    // already in use and not just making a first one.
    Evaluate(r, container, globals);
    // The data operator initialises the container again after the seed changed.
    b->SetValue(kRandomSeed, 0, 20);
    Initialise(r, container);
    std::vector<float> got = ValuesOf<float>(Evaluate(r, container, globals), kFloatChannelWord, 4);
    PFTurbulenceGenerator expected(20);
    // The item's iterations were left at their default, which is 2; the reference has to be told
    // so.
    expected.SetIterations(2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[std::size_t(i)], expected.Turbulence(Positions(4)[std::size_t(i)]));
}

TEST_F(RandomFixture, FailuresGiveNoDataInsteadOfDefaults) {
    struct Case {
        const char* name;
        // Applied after Initialise, so the failure has to be met by the evaluation and not by the
        // set-up.
        std::function<void(PFSubopRandom*, ParticleContainer*)> set;
        bool valid;  // valid without data (true), or a failure that caches nothing (false)
    };
    const Case cases[] = {
        // The sync times need a birth channel the container lacks.
        {"sync times fail",
         [](PFSubopRandom* r, ParticleContainer*) {
             r->GetParamBlock(0)->SetValue(kRandomSyncType, 0, 1);
             Animate(r->GetParamBlock(0), kRandomParameter1, {{0, 0.0f}, {4800, 1.0f}});
         },
         true},
        {"distribution outside the table",
         [](PFSubopRandom* r, ParticleContainer*) {
             r->GetParamBlock(0)->SetValue(kRandomOutputType, 0, int(kRandomInteger));
             r->GetParamBlock(0)->SetValue(kRandomIntegerDistribution, 0, 1);
         },
         true},
        {"time data input with nothing wired",
         [](PFSubopRandom* r, ParticleContainer*) {
             r->GetParamBlock(0)->SetValue(kRandomSyncType, 0, int(kSyncTimeDataInput));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created directly, so its seed is not pinned. That does no harm, because these cases
        // check for a missing result and never for a drawn value.
        auto* r = owned(new ProbedRandom);
        TestContainer container(3);
        SetTimeChannel(container.container, PARTICLECHANNEL_TIME, {1, 2, 3});
        Initialise(r, container);
        c.set(r, container.container);
        EXPECT_EQ(Evaluate(r, container, globals), nullptr);
        // All the cases return null, so only the stored flag separates a cached "no data" from a
        // failure that left nothing behind.
        EXPECT_EQ(r->Valid(container), c.valid);
    }

    // An empty container: false, nothing cached.
    auto* r = owned(new ProbedRandom);
    TestContainer empty(0);
    Initialise(r, empty);
    EXPECT_EQ(Evaluate(r, empty, globals), nullptr);
    EXPECT_FALSE(r->Valid(empty));
}

TEST_F(RandomFixture, ChangingTheDistributionRebuildsTheGeneratorsAtTheNextEvaluation) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealNormal);
    TestContainer container(3);
    Initialise(r, container);
    ASSERT_NE(r->GeneratorTable(), nullptr);
    EXPECT_EQ(r->GeneratorTable()->Type(), int(kGausRandGenerator));
    r->GetParamBlock(0)->SetValue(kRandomRealDistribution, 0, int(kRealUniform));
    // The table is dropped as soon as the parameter changes, not at the next evaluation. Code
    // holding the pointer across a parameter change would be left with a stale one.
    EXPECT_EQ(r->GeneratorTable(), nullptr);
    // The system runs on without a new initialisation: the evaluation makes
    // the generator of the new distribution.
    EXPECT_NE(Evaluate(r, container, globals), nullptr);
    ASSERT_NE(r->GeneratorTable(), nullptr);
    EXPECT_EQ(r->GeneratorTable()->Type(), int(kUniformRealRandGenerator));
    // One generator per container: only this container has been evaluated since the table was
    // rebuilt.
    EXPECT_EQ(r->GeneratorTable()->Count(), 1);
    // So does a change of output type.
    r->GetParamBlock(0)->SetValue(kRandomOutputType, 0, int(kRandomVector));
    EXPECT_EQ(r->GeneratorTable(), nullptr);
    EXPECT_NE(Evaluate(r, container, globals), nullptr);
    ASSERT_NE(r->GeneratorTable(), nullptr);
    EXPECT_EQ(r->GeneratorTable()->Type(),
              RandomGeneratorTypeOf(kRandomVector, r->GetParamBlock(0)->GetInt(kRandomVectorDistribution, 0)));
    // Called through the interface to reach the Release that takes a container. It removes that
    // container's generator but keeps the table, which is why the count can still be read
    // afterwards.
    static_cast<ICVNSubOperator*>(r)->Release(container);
    EXPECT_EQ(r->GeneratorTable()->Count(), 0);
}

TEST_F(RandomFixture, AParameterInE5DrivesTheThirdSetAndTheIterations) {
    PFSubopRandom* r = NewRandom(kRandomVector, kVectorTurbulenceV);
    IParamBlock2* b = r->GetParamBlock(0);
    // The switches of the E sockets have consecutive ids starting at E3, so an offset of 2 means
    // E5. The input index is the E number less one, hence input 4 and five inputs in all.
    b->SetValue(ParamID(kRandomUseE3 + 2), 0, 1);
    EXPECT_EQ(r->GetInputType(4), CVNRawDataType::EqualReal);
    EXPECT_EQ(r->NumInputs(), 5);
    auto* p = owned(new PFSubopParameter);
    IParamBlock2* pb = p->GetParamBlock(0);
    pb->SetValue(kParamType, 0, int(kKindFloat));
    Animate(pb, kParamFloatValue, {{0, 3.0f}, {4800, 5.0f}});
    r->SetInputNode(4, p);
    // Wiring shares the source's own controller instead of copying its value, so one Float
    // parameter drives all three targets. The integer parameter of the same set takes the source's
    // integer controller.
    for (ParamID id : {ParamID(6), ParamID(9), ParamID(kRandomIterations)})
        EXPECT_EQ(b->GetController(id), pb->GetController(kParamFloatValue)) << id;
    EXPECT_EQ(b->GetController(12), pb->GetController(kParamIntegerValue));

    // Unwiring must leave each parameter with a controller of its own that keeps the animation, so
    // later edits to the source no longer reach it. Halfway between the keys, at 2400 of 4800, the
    // copy still gives 3 + (5 - 3) / 2 = 4.
    r->SetInputNode(4, nullptr);
    for (ParamID id : {ParamID(6), ParamID(9), ParamID(kRandomIterations)}) {
        Control* copy = b->GetController(id);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, pb->GetController(kParamFloatValue));
        EXPECT_FLOAT_EQ(b->GetFloat(id, 2400), 4.0f) << id;
    }
}

TEST_F(RandomFixture, ExposureAndBoxTextFollowTheDistribution) {
    PFSubopRandom* r = NewRandom(kRandomReal, kRealNormal);
    IParamBlock2* b = r->GetParamBlock(0);
    // Joins the exposed parameters as "name/id " in their order, so one string comparison checks
    // names, ids and sequence. A null name becomes "?" because a std::string can't be built from
    // null.
    auto names = [r] {
        std::string list;
        for (int i = 0; i < r->NumExposedParams(); ++i) {
            BlockID block;
            ParamID id;
            const char* name = r->GetExposedParam(i, block, id);
            list += std::string(name ? name : "?") + "/" + std::to_string(id) + " ";
        }
        return list;
    };
    CStr text;
    // Starts as true so that the false expected below proves the call wrote it.
    bool animated = true;
    ASSERT_TRUE(r->GetDynamicName(text, animated));
    EXPECT_STREQ(text.data(), "Gaussian(0, 1)");
    EXPECT_FALSE(animated);
    EXPECT_EQ(names(), "Mean/4 Sigma/8 Sync By Type/13 Random Seed/14 ");

    // Both keys hold 0, so the value never changes, yet the parameter counts as animated: the "A"
    // mark comes from having keys, not from a varying value.
    Animate(b, kRandomParameter1, {{0, 0.0f}, {100, 0.0f}});
    ASSERT_TRUE(r->GetDynamicName(text, animated));
    EXPECT_STREQ(text.data(), "Gaussian(0A, 1)");
    EXPECT_TRUE(animated);

    b->SetValue(kRandomRealDistribution, 0, int(kRealTurbulenceVT));
    // With time taken from an input, the text names the T2 socket and the sync type leaves the
    // exposed list.
    b->SetValue(kRandomSyncType, 0, int(kSyncTimeDataInput));
    ASSERT_TRUE(r->GetDynamicName(text));
    EXPECT_STREQ(text.data(), "Turbulence(V1, T2, 1, 1, 2)");
    EXPECT_EQ(names(), "Scale/7 Strength/8 Iterations/20 Random Seed/14 ");
    EXPECT_EQ(r->NumChoices(), 0);

    // The sync choice made above is still in the block, but the text for Integer output shows only
    // the minimum and maximum, here the defaults 1 and 10.
    b->SetValue(kRandomOutputType, 0, int(kRandomInteger));
    ASSERT_TRUE(r->GetDynamicName(text));
    EXPECT_STREQ(text.data(), "Uniform(1, 10)");
}
