// The core library's collapse of uniform outputs on Pair and Complex data:
// each part whose particles all hold one value becomes one global value,
// the others stay per particle, and the channel goes on following amount
// changes afterwards.
#include <gtest/gtest.h>

#include "core/CVNChannelInterfaces.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "tests/suboperators/SubopsTestSupport.h"

using namespace SubOperators;

namespace {

class CompositeCollapse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
};

TEST_F(CompositeCollapse, PairCollapsesOnlyItsUniformPart) {
    IObject* channel = CreateParticleChannel(ParticleChannelPair::kClassID);
    ASSERT_NE(channel, nullptr);
    auto* amount = ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE);
    amount->SetCount(3);
    auto* write = ChannelPart<IParticleChannelPairW>(channel, ParticleWriteID(kPairChannelWord));
    for (int i = 0; i < 3; ++i) {
        write->GetIntChannel()->SetValue(i, 7);
        write->GetPoint3Channel()->SetValue(i, Point3(float(i), 0, 0));
    }
    EXPECT_TRUE(CollapseUniformChannel(channel, CVNRawDataType::Pair));
    auto* read = ChannelPart<IParticleChannelPairR>(channel, ParticleReadID(kPairChannelWord));
    EXPECT_TRUE(read->GetIntChannel()->IsGlobal());
    EXPECT_EQ(read->GetIntChannel()->GetValue(2), 7);
    EXPECT_FALSE(read->GetPoint3Channel()->IsGlobal());
    // Nothing more to collapse.
    EXPECT_FALSE(CollapseUniformChannel(channel, CVNRawDataType::Pair));
    // The collapsed part still follows the channel's amount.
    amount->Delete(0, 1);
    EXPECT_EQ(read->GetIntChannel()->GetValue(1), 7);
    EXPECT_EQ(read->GetPoint3Channel()->GetValue(0), Point3(1, 0, 0));
    EXPECT_EQ(ChannelPart<IParticleChannelAmountR>(channel, PARTICLECHANNELAMOUNTR_INTERFACE)->Count(), 2);
    channel->DeleteIObject();
}

TEST_F(CompositeCollapse, ComplexCollapsesEveryUniformPart) {
    IObject* channel = CreateParticleChannel(ParticleChannelComplex::kClassID);
    ASSERT_NE(channel, nullptr);
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(4);
    auto* write = ChannelPart<IParticleChannelComplexW>(channel, ParticleWriteID(kComplexChannelWord));
    for (int i = 0; i < 4; ++i) {
        write->GetIntChannel()->SetValue(i, -1);
        write->GetPoint3Channel()->SetValue(i, Point3(1, 2, 3));
        write->GetTimeChannel()->SetValue(i, PreciseTimeValue(160, 0.5f));
    }
    // The wrong type reads the wrong interfaces and collapses nothing.
    EXPECT_FALSE(CollapseUniformChannel(channel, CVNRawDataType::Pair));
    EXPECT_TRUE(CollapseUniformChannel(channel, CVNRawDataType::Complex));
    auto* read = ChannelPart<IParticleChannelComplexR>(channel, ParticleReadID(kComplexChannelWord));
    EXPECT_TRUE(read->GetIntChannel()->IsGlobal());
    EXPECT_TRUE(read->GetPoint3Channel()->IsGlobal());
    EXPECT_TRUE(read->GetTimeChannel()->IsGlobal());
    EXPECT_EQ(read->GetTimeChannel()->GetValue(3), PreciseTimeValue(160, 0.5f));
    // A single particle is never collapsed.
    IObject* single = CreateParticleChannel(ParticleChannelComplex::kClassID);
    ChannelPart<IParticleChannelAmountW>(single, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(1);
    EXPECT_FALSE(CollapseUniformChannel(single, CVNRawDataType::Complex));
    single->DeleteIObject();
    channel->DeleteIObject();
}

}  // namespace
