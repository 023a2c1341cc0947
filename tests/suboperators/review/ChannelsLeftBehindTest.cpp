// Channels an output or input leaves in the container: Output New keeps one
// channel per data handle, of its current type; Input Standard's "In Event"
// gives the event start channel it makes each particle's own time.
#include "tests/suboperators/review/ReviewSupport.h"

#include "host/particles/ParticleChannelMaps.h"
#include "suboperators/inputs/InputStandardEvaluation.h"
#include "suboperators/outputs/PFSubopOutputNew.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

TEST(OutputNewOldChannel, AWriteOfAnotherTypeRemovesTheHandlesOldChannel) {
    RegisterSubopsClasses();
    Owned owned;
    TestContainer container(2);
    TestGlobals globals;
    EnsureStandardChannel<bool>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetValue(true);
    auto* output = owned(new PFSubopOutputNew);
    IParamBlock2* block = output->GetParamBlock(0);
    SetParam(block, kONParamDataHandle, 77);
    // One full round of the output: set the type, wire a new source of that type, drop the data of
    // the round before, then get and write. Without the release the second round could meet data
    // still held from the first.
    auto write = [&](T type, std::function<IObject*()> make) {
        SetParam(block, kONParamDataType, type.Type());
        WireItem(output, 0, MakeSource(owned, type, make));
        auto* sub = static_cast<ICVNSubOperator*>(output);
        sub->ReleaseData(container);
        sub->GetData(container, &globals);
        return output->WriteData(container, &globals);
    };
    // The channel number is made from handle and type together, so a Real and a Vector channel of
    // handle 77 could stand side by side. The handle is fixed at 77 here and does not follow the
    // parameter block.
    auto has = [&](T type) {
        return container.container->GetInterface(ParticleReadID(ULONG(CustomChannelNumber(77, type.Type())))) !=
               nullptr;
    };
    ASSERT_TRUE(write(T::Real, [] { return MakeValues<float>(T::Real, {1.5f, 2.5f}); }));
    // The Real channel has to be there first, or its absence after the Vector write would prove
    // nothing.
    ASSERT_TRUE(has(T::Real));
    ASSERT_TRUE(write(T::Vector, [] { return MakeValues<Point3>(T::Vector, {Point3(1, 2, 3), Point3(4, 5, 6)}); }));
    EXPECT_TRUE(has(T::Vector));
    EXPECT_FALSE(has(T::Real));
    auto* vectors = dynamic_cast<IParticleChannelValueR<Point3>*>(
        container.container->GetInterface(ParticleReadID(ULONG(CustomChannelNumber(77, T::Vector.Type())))));
    ASSERT_NE(vectors, nullptr);
    // The second particle is read to show that the new channel holds a value per particle.
    EXPECT_EQ(vectors->GetValue(1), Point3(4, 5, 6));
    // Another handle's channel stays.
    SetParam(block, kONParamDataHandle, 78);
    ASSERT_TRUE(write(T::Int, [] { return MakeValues<int>(T::Int, {7, 8}); }));
    // The block now writes under handle 78, while this still asks for handle 77, whose Vector
    // channel must survive.
    EXPECT_TRUE(has(T::Vector));
}

TEST(InEventStartChannel, OldParticlesStartAtTheirOwnTime) {
    TestContainer container(3);
    TestGlobals globals;
    globals.end = PreciseTimeValue(320);
    auto* time = EnsureStandardChannel<PreciseTimeValue>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    // The particles stand at 300, 310 and 320 while the step ends at 320, so each has a different
    // distance to the end.
    for (int i = 0; i < 3; ++i) time->SetValue(i, PreciseTimeValue(300 + 10 * i));
    EnsureStandardChannel<bool>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetValue(false);  // all old
    InputStandardSettings settings;
    settings.dataType = kStdTime;
    settings.timeType = 5;  // In Event
    IObject* out = EvaluateInputStandard(settings, container, 3, &globals, ParticleFilter(), nullptr);
    ASSERT_NE(out, nullptr);
    // The time in event is the step's end minus the particle's own start: 320 - 300 = 20, then 10,
    // then 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ValueOf<PreciseTimeValue>(out, T::Time, i), PreciseTimeValue(20 - 10 * i)) << i;
    // The caller releases the result, and only after its last value has been read.
    out->ReleaseIObject();
    // The test itself made no event start channel, so one found here comes from the evaluation.
    // Had it been filled with the step's end, all three starts would be 320 and the times above 0.
    const auto* start = ReadStandardChannel<PreciseTimeValue>(container, PARTICLECHANNEL_EVENTSTART);
    ASSERT_NE(start, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(start->GetValue(i), PreciseTimeValue(300 + 10 * i)) << i;
}

}  // namespace
