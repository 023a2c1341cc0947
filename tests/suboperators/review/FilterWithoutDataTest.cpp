// A wired filter whose item gives no selection lets no particle pass, also
// when an input brings a per-particle filter of its own: Convert, Function
// and Condition give no data for the container.
#include "tests/suboperators/review/ReviewSupport.h"

#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/logic/PFSubopCondition.h"
#include "suboperators/logic/PFSubopConvert.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

struct FilterWithoutData : ::testing::Test {
    static void SetUpTestSuite() { RegisterSubopsClasses(); }

    // A Real source per particle whose own filter selects particles 0 and 2.
    TestSubOp* FilteredReal() {
        auto* source = owned(new TestSubOp(0));
        source->outputType = T::Real;
        source->make = [](IObject*) { return MakeValues<float>(T::Real, {1.5f, 2.5f, 3.5f}); };
        WireItem(source, -1, MakeSource(owned, T::Bool, [] { return MakeBools({true, false, true}); }));
        return source;
    }
    // A filter item that gives nothing.
    TestSubOp* SilentFilter() {
        auto* filter = owned(new TestSubOp(0));
        filter->outputType = T::Bool;
        return filter;
    }
    Owned owned;
    TestContainer container{3};
    TestGlobals globals;
};

TEST_F(FilterWithoutData, NoItemComputes) {
    auto* convert = owned(new PFSubopConvert);
    SetParam(convert->GetParamBlock(0), PFSubopConvert::kType, 4);  // Real to Integer
    auto* function = owned(new PFSubopFunction);
    IParamBlock2* fb = function->GetParamBlock(0);
    SetParam(fb, kFunctionFirstOperandType, 2);
    SetParam(fb, kFunctionUseSecondOperand, 0);
    SetParam(fb, kFunctionTypeIntRealSingle, 50);  // Square
    auto* condition = owned(new PFSubopCondition);  // Real against 0

    CVNSimpleSubOperator* items[] = {convert, function, condition};
    for (CVNSimpleSubOperator* item : items) {
        SCOPED_TRACE(item->GetDefaultName());
        WireItem(item, 0, FilteredReal());
        // The input's own filter alone: the item computes for its particles.
        ASSERT_NE(EvaluateItem(item, container, globals), nullptr);
        // A wired filter that gives nothing: no data.
        WireItem(item, -1, SilentFilter());
        EXPECT_EQ(EvaluateItem(item, container, globals), nullptr);
        IObject* filter = item->GetFilterData(container, &globals);
        ASSERT_NE(filter, nullptr);
        EXPECT_TRUE(IsGlobal<bool>(filter, T::Bool));
        EXPECT_FALSE(ValueOf<bool>(filter, T::Bool, 0));
    }
}

}  // namespace
