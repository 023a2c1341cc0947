// The value sub-operators' random streams follow their settings while the
// system runs on without a new initialisation: a Random whose distribution
// changes draws from the new distribution, and a Scalar or Vector whose seed
// changes restarts its stream from the new seed.
#include "tests/suboperators/review/ReviewSupport.h"

#include "host/base/RandGenerator.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/values/PFSubopVector.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

template <class V>
std::vector<V> All(IObject* out, T type, int n) {
    std::vector<V> values;
    for (int i = 0; i < n && out; ++i) values.push_back(ValueOf<V>(out, type, i));
    return values;
}

// Evaluated after the item's first initialisation only, as in a running
// system: no further Init.
IObject* EvaluateAgain(ReferenceTarget* item, IObject* container, ICVNGlobalData& globals) {
    auto* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    sub->ReleaseData(container);
    return sub->GetData(container, &globals);
}

struct ValueStreams : ::testing::Test {
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    Owned owned;
    TestContainer container{5};
    TestGlobals globals;
};

TEST_F(ValueStreams, RandomFollowsANewDistributionWithoutInitialisation) {
    auto make = [&](int distribution) {
        PFSubopRandom* r = nullptr;
        {
            HoldSuspendGuard guard;
            r = owned(new PFSubopRandom);
        }
        SetParam(r->GetParamBlock(0), kRandomOutputType, kRandomReal);
        SetParam(r->GetParamBlock(0), kRandomRealDistribution, distribution);
        SetParam(r->GetParamBlock(0), kRandomSeed, 4242);
        return r;
    };
    PFSubopRandom* random = make(kRealUniform);
    const std::vector<float> uniform = All<float>(EvaluateItem(random, container, globals), T::Real, 5);
    ASSERT_EQ(uniform.size(), 5u);

    theHold.Begin();
    random->GetParamBlock(0)->SetValue(kRandomRealDistribution, 0, int(kRealExponential));
    theHold.Accept("Distribution");
    IObject* out = EvaluateAgain(random, container, globals);
    ASSERT_NE(out, nullptr);
    // What a Random made with the exponential distribution and the same seed
    // draws from its start.
    PFSubopRandom* fresh = make(kRealExponential);
    const std::vector<float> expected = All<float>(EvaluateItem(fresh, container, globals), T::Real, 5);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(All<float>(out, T::Real, 5), expected);
    EXPECT_NE(expected, uniform);
}

TEST_F(ValueStreams, ScalarRestartsFromANewSeed) {
    PFSubopValue* scalar = nullptr;
    {
        HoldSuspendGuard guard;
        scalar = owned(new PFSubopValue);
        IParamBlock2* b = scalar->GetParamBlock(0);
        b->SetValue(kValueOutputType, 0, int(kScalarFloat));
        b->SetValue(kValueFloatValue, 0, 10.0f);
        b->SetValue(kValueFloatVariation, 0, 3.0f);
    }
    ASSERT_NE(EvaluateItem(scalar, container, globals), nullptr);
    {
        HoldSuspendGuard guard;
        scalar->SetRand(12345);
    }
    const std::vector<float> got = All<float>(EvaluateAgain(scalar, container, globals), T::Real, 5);
    ASSERT_EQ(got.size(), 5u);
    // Each particle draws 10 + 3 x a value in [-1, 1] from a stream seeded 12345.
    RandGenerator stream(12345u);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(got[std::size_t(i)], 10.0f + 3.0f * stream.Rand11()) << i;
    // The stream goes on from there at the next evaluation.
    const std::vector<float> next = All<float>(EvaluateAgain(scalar, container, globals), T::Real, 5);
    ASSERT_EQ(next.size(), 5u);
    EXPECT_FLOAT_EQ(next[0], 10.0f + 3.0f * stream.Rand11());
}

TEST_F(ValueStreams, VectorRestartsFromANewSeed) {
    auto make = [&] {
        HoldSuspendGuard guard;
        auto* v = owned(new PFSubopVector);
        IParamBlock2* b = v->GetParamBlock(0);
        b->SetValue(kVectorType, 0, int(kVectorFloatTriplet));
        b->SetValue(kVectorUseLengthVariation, 0, 1);
        b->SetValue(kVectorFloatVariation, 0, 0.5f);
        return v;
    };
    PFSubopVector* vector = make();
    const std::vector<Point3> before = All<Point3>(EvaluateItem(vector, container, globals), T::Vector, 5);
    ASSERT_EQ(before.size(), 5u);
    {
        HoldSuspendGuard guard;
        vector->SetRand(12345);
    }
    const std::vector<Point3> got = All<Point3>(EvaluateAgain(vector, container, globals), T::Vector, 5);
    // What a Vector seeded 12345 draws from its start.
    PFSubopVector* fresh = make();
    {
        HoldSuspendGuard guard;
        fresh->SetRand(12345);
    }
    const std::vector<Point3> expected = All<Point3>(EvaluateItem(fresh, container, globals), T::Vector, 5);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(got, expected);
    EXPECT_NE(got, before);
}

}  // namespace
