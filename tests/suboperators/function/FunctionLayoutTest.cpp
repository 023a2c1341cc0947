// The Function's shape from its settings: the parameter holding the code, the
// result type, the sockets and their types, and the exposed parameters.
#include <gtest/gtest.h>

#include "suboperators/function/FunctionLayout.h"

using namespace SubOperators::FunctionLayout;

namespace {
FunctionSettings Make(int x, bool second, int y, int code) {
    FunctionSettings s;
    s.xType = x, s.useSecond = second, s.yType = y, s.code = code;
    return s;
}
}  // namespace

TEST(FunctionLayout, CodeParameterAndResultTypeTable) {
    struct Case {
        int x;
        bool second;
        int y;
        int code;
        int param;
        CVNRawDataType result;
    };
    const Case cases[] = {
        {0, false, 0, 40, 12, CVNRawDataType::Bool},   {0, false, 0, 54, 12, CVNRawDataType::Int},
        {0, true, 0, 3, 13, CVNRawDataType::Bool},     {1, false, 2, 14, 22, CVNRawDataType::Int},
        {1, false, 2, 12, 22, CVNRawDataType::Real},   {1, true, 1, 2, 23, CVNRawDataType::Int},
        {1, true, 1, 27, 23, CVNRawDataType::Real},    {1, true, 2, 2, 23, CVNRawDataType::Real},
        {2, false, 2, 58, 22, CVNRawDataType::Real},   {3, true, 3, 2, 15, CVNRawDataType::Time},
        {4, false, 4, 29, 24, CVNRawDataType::Real},   {4, true, 1, 22, 27, CVNRawDataType::Vector},
        {4, true, 3, 35, 28, CVNRawDataType::Vector},  {4, true, 4, 47, 29, CVNRawDataType::Real},
        {4, true, 5, 46, 25, CVNRawDataType::Vector},  {4, true, 6, 10, 26, CVNRawDataType::Vector},
        {5, true, 1, 35, 21, CVNRawDataType::Quat},    {5, true, 2, 35, 20, CVNRawDataType::Quat},
        {5, true, 4, 35, -1, CVNRawDataType::Quat},    {6, true, 6, 11, 17, CVNRawDataType::Matrix},
        {6, false, 6, 44, 16, CVNRawDataType::Matrix}, {7, false, 0, 0, -1, CVNRawDataType::Undef},
    };
    for (const auto& c : cases) {
        const FunctionSettings s = Make(c.x, c.second, c.y, c.code);
        EXPECT_EQ(FunctionTypeParam(s), c.param) << c.x << "/" << c.y << " code " << c.code;
        EXPECT_EQ(OutputType(s), c.result) << c.x << "/" << c.y << " code " << c.code;
    }
    EXPECT_EQ(FirstFactorParamForReal(Make(2, false, 2, 26)), kOffsetForFirstOperand);
    EXPECT_EQ(FirstFactorParamForInteger(Make(1, false, 2, 26)), kIntegerOffsetForFirstOperand);
    EXPECT_EQ(FirstFactorParamForReal(Make(2, true, 2, 26)), kFactorForFirstOperand);
}

TEST(FunctionLayout, Sockets) {
    // Second factor socket without the first: 4 sockets, socket 2 unused.
    FunctionSettings s = Make(2, true, 2, 2);
    s.secondFactorSocket = true;
    EXPECT_EQ(NumInputs(s), 4);
    EXPECT_EQ(InputType(s, 2), CVNRawDataType::Undef);
    EXPECT_EQ(InputType(s, 3), CVNRawDataType::Real);
    // Time Data Input gives 5 sockets even for one operand, socket 4 Time.
    FunctionSettings t = Make(2, false, 2, 12);
    t.syncType = kSyncTimeDataInput;
    EXPECT_EQ(NumInputs(t), 5);
    EXPECT_EQ(InputType(t, 4), CVNRawDataType::Time);
    t.useE5 = true;
    EXPECT_EQ(InputType(t, 4), CVNRawDataType::EqualSync);
    // Integer X: integer factor socket, except the mix factor of Interpolation.
    FunctionSettings i = Make(1, true, 1, 2);
    i.firstFactorSocket = true;
    EXPECT_EQ(NumInputs(i), 3);
    EXPECT_EQ(InputType(i, 1), CVNRawDataType::Int);
    EXPECT_EQ(InputType(i, 2), CVNRawDataType::Int);
    i.code = kInterpolation;
    EXPECT_EQ(InputType(i, 2), CVNRawDataType::Real);
    // A single Integer X with a factor socket; a Boolean pair ignores factors.
    FunctionSettings single = Make(1, false, 2, 14);
    single.firstFactorSocket = true;
    EXPECT_EQ(NumInputs(single), 2);
    EXPECT_EQ(InputType(single, 1), CVNRawDataType::Int);
    FunctionSettings b = Make(0, true, 4, 3);
    b.firstFactorSocket = b.secondFactorSocket = true;
    EXPECT_EQ(NumInputs(b), 2);
    EXPECT_EQ(InputType(b, 1), CVNRawDataType::Bool);
    // Vector X with Matrix Y: 2 sockets plus the first factor socket.
    FunctionSettings vm = Make(4, true, 6, 10);
    vm.secondFactorSocket = true;
    EXPECT_EQ(NumInputs(vm), 2);
    EXPECT_EQ(InputType(vm, 1), CVNRawDataType::Matrix);
}

TEST(FunctionLayout, ExposedParameters) {
    // Integer X and Y with Interpolation: Mix-Factor, then the Real post factor.
    const FunctionSettings ii = Make(1, true, 1, kInterpolation);
    ASSERT_EQ(NumExposedParams(ii), 3);
    EXPECT_EQ(ExposedParam(ii, 0), kFactorForFirstOperand);
    EXPECT_EQ(ExposedParam(ii, 1), kPostFactor);
    EXPECT_EQ(ExposedParam(ii, 2), kSyncType);
    // Integer pair Addition: both integer pre-factors and the integer post factor.
    const FunctionSettings add = Make(1, true, 1, 2);
    ASSERT_EQ(NumExposedParams(add), 4);
    EXPECT_EQ(ExposedParam(add, 0), kIntegerFactorForFirstOperand);
    EXPECT_EQ(ExposedParam(add, 1), kIntegerFactorForSecondOperand);
    EXPECT_EQ(ExposedParam(add, 2), kIntegerPostFactor);
    // Identity of a single Real exposes its offset as the pre-factor.
    const FunctionSettings id = Make(2, false, 2, kIdentity);
    EXPECT_EQ(ExposedParam(id, 0), kOffsetForFirstOperand);
    // Matrix Interpolation exposes only the mix factor (and the sync type).
    const FunctionSettings mm = Make(6, true, 6, kInterpolation);
    ASSERT_EQ(NumExposedParams(mm), 2);
    EXPECT_EQ(ExposedParam(mm, 0), kFactorForFirstOperand);
    EXPECT_EQ(NumExposedParams(Make(0, true, 0, 3)), 1);
    // An unsupported pair exposes nothing.
    EXPECT_EQ(ExposedParam(Make(5, true, 4, 35), 0), -1);
}
