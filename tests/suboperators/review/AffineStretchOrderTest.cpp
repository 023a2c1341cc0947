// A stretch along the axes keeps its axis order through the affine
// decomposition and everything built on it: interpolating two transforms,
// converting a transform to its scale factors and writing a transform into the
// particles' position, scale and orientation.
#include "tests/suboperators/review/ReviewSupport.h"

#include "host/math/AffineParts.h"
#include "host/particles/ParticleChannelMaps.h"
#include "suboperators/function/FunctionKernels.h"
#include "suboperators/logic/PFSubopConvert.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

// The translation is set after the scale matrix is made, so the factors do not multiply it:
// Stretch(2, 3, 4, Point3(7, 8, 9)) still has 7, 8, 9 as its translation.
Matrix3 Stretch(float x, float y, float z, const Point3& trans = Point3()) {
    Matrix3 m = ScaleMatrix(Point3(x, y, z));
    m.SetTrans(trans);
    return m;
}

TEST(AffineStretchOrder, InterpolationHalfwayStaysDiagonal) {
    // Three different factors are used so that swapped axes show. Halfway to the identity each
    // factor is averaged with 1: 2 gives 1.5, 3 gives 2 and 4 gives 2.5.
    const Matrix3 half = FunctionKernels::InterpolateAffine(Stretch(2, 3, 4), Matrix3(), 0.5f);
    EXPECT_TRUE(half.Equals(Stretch(1.5f, 2.0f, 2.5f), 1e-5f))
        << half.GetRow(0).x << " " << half.GetRow(0).z << " / " << half.GetRow(2).x << " " << half.GetRow(2).z;
    // A quarter of the way from an axis stretch to another keeps to the axes too.
    const Matrix3 quarter = FunctionKernels::InterpolateAffine(Stretch(4, 1, 1), Stretch(1, 1, 5), 0.25f);
    // The weight belongs to the first transform, which the halfway case cannot tell: x is 0.25 * 4
    // + 0.75 * 1 = 1.75 and z is 0.25 * 1 + 0.75 * 5 = 4. With the weight on the other side x
    // would be 3.25.
    EXPECT_TRUE(quarter.Equals(Stretch(1.75f, 1.0f, 4.0f), 1e-5f));
}

TEST(AffineStretchOrder, ConvertScaleFactorsComeInAxisOrder) {
    RegisterSubopsClasses();
    Owned owned;
    TestContainer container(2);
    TestGlobals globals;
    auto* convert = owned(new PFSubopConvert);
    SetParam(convert->GetParamBlock(0), PFSubopConvert::kType, 18);
    SetParam(convert->GetParamBlock(0), PFSubopConvert::kMatrixVectorConversion, 4);
    {
        HoldSuspendGuard guard;
        convert->SetInputNode(0, MakeSource(owned, T::Matrix, [] {
                                  // The second particle's factors are neither rising nor falling.
                                  // A decomposition that sorted them would still pass with 2, 3, 4
                                  // but not with 5, 1, 3.
                                  return MakeValues<Matrix3>(T::Matrix, {Stretch(2, 3, 4), Stretch(5, 1, 3)});
                              }));
    }
    IObject* out = convert->GetData(container, &globals);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ValueOf<Point3>(out, T::Vector, 0).Equals(Point3(2, 3, 4), 1e-5f));
    EXPECT_TRUE(ValueOf<Point3>(out, T::Vector, 1).Equals(Point3(5, 1, 3), 1e-5f));
}

TEST(AffineStretchOrder, OutputTransformStoresScalePerAxis) {
    RegisterSubopsClasses();
    Owned owned;
    TestContainer container(1);
    TestGlobals globals;
    EnsureStandardChannel<bool>(container, PARTICLECHANNEL_NEW, kNewChannelClassWord)->SetValue(true);
    EnsureStandardChannel<PreciseTimeValue>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    // Position, scale and orientation exist before the output runs. They are the three channels
    // read back at the end, one for each part of the transform.
    EnsureStandardChannel<Point3>(container, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    EnsureStandardChannel<Point3>(container, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
    EnsureStandardChannel<Quat>(container, PARTICLECHANNEL_ORIENTATION, kQuatChannelClassWord);
    auto* output = owned(new PFSubopOutputStandard);
    SetParam(output->m_pblock, kOSParamDataType, kOSTM);
    SetParam(output->m_pblock, kOSParamTMType, 0);
    {
        HoldSuspendGuard guard;
        output->SetInputNode(0, MakeSource(owned, T::Matrix, [] {
                                 return MakeValues<Matrix3>(T::Matrix, {Stretch(2, 3, 4, Point3(7, 8, 9))});
                             }));
    }
    output->GetData(container, &globals);
    ASSERT_TRUE(output->WriteData(container, &globals));
    EXPECT_TRUE(ReadStandardChannel<Point3>(container, PARTICLECHANNEL_SCALE)->GetValue(0).Equals(Point3(2, 3, 4), 1e-5f));
    // The position must come out as the bare translation: scaled by the factors it would be 14,
    // 24, 36.
    EXPECT_TRUE(ReadStandardChannel<Point3>(container, PARTICLECHANNEL_POSITION)->GetValue(0).Equals(Point3(7, 8, 9), 1e-5f));
    Quat q = ReadStandardChannel<Quat>(container, PARTICLECHANNEL_ORIENTATION)->GetValue(0);
    // A plain stretch holds no rotation. A quaternion and its negative stand for the same
    // rotation, so either sign is accepted.
    EXPECT_TRUE(q.Equals(Quat(), 1e-5f) || q.Equals(-Quat(), 1e-5f));
}

}  // namespace
