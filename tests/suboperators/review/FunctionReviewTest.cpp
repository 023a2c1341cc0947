// The Function's evaluation frame: the post-factor-0 shortcut answers only
// for a computation that would run, the sync type has one time base, and the
// Group ID pick runs once however many items share the block.
#include "tests/suboperators/review/ReviewSupport.h"

#include "core/CVNMessages.h"
#include "host/object/Control.h"
#include "host/ui/Modal.h"
#include "suboperators/function/FunctionLayout.h"
#include "suboperators/function/PFSubopFunction.h"

using namespace SubOperators;
using T = CVNRawDataType;

namespace {

struct FunctionReview : ::testing::Test {
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    PFSubopFunction* New() {
        HoldSuspendGuard guard;
        return owned(new PFSubopFunction);
    }
    template <class V>
    TestSubOp* Source(T type, std::vector<V> values, bool global = false) {
        return MakeSource(owned, type, [type, values, global] { return MakeValues<V>(type, values, global); });
    }
    Owned owned;
    TestContainer container{3};
    TestGlobals globals;
};

// Real X plus Real Y with post factor 0: the shortcut's global 0 stands only
// where the computation would give a result.
TEST_F(FunctionReview, PostFactorZeroShortcutOnlyForAComputationThatRuns) {
    PFSubopFunction* f = New();
    IParamBlock2* block = f->GetParamBlock(0);
    SetParam(block, kFunctionFirstOperandType, 2);
    SetParam(block, kFunctionUseSecondOperand, 1);
    SetParam(block, kFunctionSecondType, 2);
    SetParam(block, kFunctionTypeIntReal, 2);  // Addition
    {
        HoldSuspendGuard guard;
        block->SetValue(kFunctionPostFactor, 0, 0.0f);
    }
    WireItem(f, 0, Source<float>(T::Real, {1.0f, 2.0f, 3.0f}));

    // Y unwired: no data, as without the factor.
    EXPECT_EQ(EvaluateItem(f, container, globals), nullptr);

    // Both wired: one global 0.
    WireItem(f, 1, Source<float>(T::Real, {4.0f, 5.0f, 6.0f}));
    IObject* out = EvaluateItem(f, container, globals);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(IsGlobal<float>(out, T::Real));
    EXPECT_EQ(ValueOf<float>(out, T::Real, 1), 0.0f);

    // A code outside the list of Integer/Real with Real (NOT): no data.
    SetParam(block, kFunctionTypeIntReal, 40);
    EXPECT_EQ(EvaluateItem(f, container, globals), nullptr);

    // Vector X alone with the Integer post factor irrelevant and the real one
    // 0: a listed code still gives the origin; an unlisted one nothing.
    PFSubopFunction* g = New();
    IParamBlock2* gb = g->GetParamBlock(0);
    SetParam(gb, kFunctionUseSecondOperand, 0);
    SetParam(gb, kFunctionTypeVectorSingle, 29);  // Length: a Real result
    {
        HoldSuspendGuard guard;
        gb->SetValue(kFunctionPostFactor, 0, 0.0f);
    }
    WireItem(g, 0, Source<Point3>(T::Vector, {Point3(3, 4, 0)}, true));
    out = EvaluateItem(g, container, globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ValueOf<float>(out, T::Real, 0), 0.0f);
    SetParam(gb, kFunctionTypeVectorSingle, 2);  // Addition is no single Vector function
    EXPECT_EQ(EvaluateItem(g, container, globals), nullptr);
}

// "Sync_Type" decides the sockets (time data input or not) and the time base
// of the evaluation: both read it at one time, time 0.
TEST_F(FunctionReview, SyncTypeIsReadAtOneTime) {
    globals.end = PreciseTimeValue(4800);
    PFSubopFunction* f = New();
    IParamBlock2* block = f->GetParamBlock(0);
    SetParam(block, kFunctionUseSecondOperand, 0);
    SetParam(block, kFunctionTypeVectorSingle, 26);  // Identity
    WireItem(f, 0, Source<Point3>(T::Vector, {Point3(1, 2, 3)}, true));
    {
        HoldSuspendGuard guard;
        block->SetController(kFunctionSyncType, 0, NewDefaultFloatController(), TRUE);
        AnimateOn();
        block->SetValue(kFunctionSyncType, 0, 0);                      // Absolute Time at 0
        block->SetValue(kFunctionSyncType, 4800, FunctionLayout::kSyncTimeDataInput);  // Time Data Input at the step's end
        AnimateOff();
    }
    ASSERT_EQ(f->NumInputs(), 1);  // no time data input
    IObject* out = EvaluateItem(f, container, globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ValueOf<Point3>(out, T::Vector, 0), Point3(1, 2, 3));

    // The other way round: Time Data Input at 0, Absolute Time at the end. The
    // time socket is shown and its global time (2400) is the time base; the
    // factor animated over time shows which one was used.
    PFSubopFunction* g = New();
    IParamBlock2* gb = g->GetParamBlock(0);
    SetParam(gb, kFunctionUseSecondOperand, 0);
    SetParam(gb, kFunctionTypeVectorSingle, 26);
    {
        HoldSuspendGuard guard;
        gb->SetController(kFunctionSyncType, 0, NewDefaultFloatController(), TRUE);
        gb->SetController(kFunctionFirstFactor, 0, NewDefaultFloatController(), TRUE);
        AnimateOn();
        gb->SetValue(kFunctionSyncType, 0, FunctionLayout::kSyncTimeDataInput);
        gb->SetValue(kFunctionSyncType, 4800, 0);
        gb->SetValue(kFunctionFirstFactor, 0, 0.0f);
        gb->SetValue(kFunctionFirstFactor, 4800, 4800.0f);  // the factor is the time
        AnimateOff();
    }
    ASSERT_EQ(g->NumInputs(), 5);
    ASSERT_EQ(g->GetInputType(4), T::Time);
    WireItem(g, 0, Source<Point3>(T::Vector, {Point3(1, 0, 0)}, true));
    WireItem(g, 4, Source<PreciseTimeValue>(T::Time, {PreciseTimeValue(2400)}, true));
    out = EvaluateItem(g, container, globals);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ValueOf<Point3>(out, T::Vector, 0), Point3(2400, 0, 0));
}

// The rollout's pick button notifies through the block: with two Functions
// sharing it, the owner alone runs the pick.
TEST_F(FunctionReview, GroupIDPickRunsOncePerCommand) {
    PFSubopFunction* first = New();
    PFSubopFunction* second = New();
    {
        HoldSuspendGuard guard;
        second->ReplaceReference(0, first->GetParamBlock(0));
    }
    int runs = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        SendMessage(r.dialog, WM_COMMAND, IDCANCEL, 0);
    });
    first->GetParamBlock(0)->NotifyDependents(FOREVER, 3, kMsgSubOperatorRolloutBase + 1);
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(runs, 1);
}

}  // namespace
