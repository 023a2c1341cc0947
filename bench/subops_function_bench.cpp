// The Function's whole-channel kernels against hand-written loops doing the
// same arithmetic in the same run: Vector Addition of two per-particle
// operands with real pre-factors, and Square of per-particle reals, over
// 10^6 particles, without and with a filter. The Vector Addition is also
// measured through the Function sub-operator's data request (GetData on a
// container), whose upstream items hand out prepared channels.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNGlobalData.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "suboperators/function/FunctionKernels.h"
#include "suboperators/function/PFSubopFunction.h"

using namespace SubOperators::FunctionKernels;

namespace {
constexpr size_t kCount = 1000000;

std::vector<Point3> Points(float s) {
    std::vector<Point3> pts(kCount);
    for (size_t i = 0; i < kCount; ++i) pts[i] = Point3(float(i) * s, float(i) * 0.25f, -float(i) * 0.125f);
    return pts;
}

std::unique_ptr<bool[]> EveryOther() {
    std::unique_ptr<bool[]> pass(new bool[kCount]);
    for (size_t i = 0; i < kCount; ++i) pass[i] = (i % 2) == 0;
    return pass;
}

void BM_VectorAddKernel(benchmark::State& state) {
    const std::vector<Point3> x = Points(0.5f), y = Points(2.0f);
    std::vector<Point3> out(kCount);
    const float f1 = 1.5f, f2 = -0.75f;
    const std::unique_ptr<bool[]> passAll = EveryOther();
    const bool* pass = state.range(0) ? passAll.get() : nullptr;
    for (auto _ : state) {
        Result<Point3> r;
        r.values = out;
        VectorVector(2, Operand<Point3>::PerParticle(x), Operand<float>::Global(f1), Operand<Point3>::PerParticle(y),
                     Operand<float>::Global(f2), Filter{pass}, r);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_VectorAddHandLoop(benchmark::State& state) {
    const std::vector<Point3> x = Points(0.5f), y = Points(2.0f);
    std::vector<Point3> out(kCount);
    const float f1 = 1.5f, f2 = -0.75f;
    const std::unique_ptr<bool[]> pass = EveryOther();
    const bool filtered = state.range(0) != 0;
    for (auto _ : state) {
        if (filtered) {
            for (size_t i = 0; i < kCount; ++i)
                if (pass[i]) out[i] = x[i] * f1 + y[i] * f2;
        } else {
            for (size_t i = 0; i < kCount; ++i) out[i] = x[i] * f1 + y[i] * f2;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_RealSquareKernel(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i) x[i] = float(i) * 0.001f;
    const float f = 2.0f;
    for (auto _ : state) {
        Result<float> r;
        r.values = out;
        SingleReal(50, Operand<float>::PerParticle(x), Operand<float>::Global(f), {}, r);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

void BM_RealSquareHandLoop(benchmark::State& state) {
    std::vector<float> x(kCount), out(kCount);
    for (size_t i = 0; i < kCount; ++i) x[i] = float(i) * 0.001f;
    const float f = 2.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            const float v = x[i] * f;
            out[i] = v * v;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

// ---- through the class ----

ParamBlockDesc2& SourceParamsDesc() {
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 0, "Value", TYPE_INT, 0, 0, p_end, p_end);
    return desc;
}
ParamBlockDesc2& SourceInputsDesc() {
    static ParamBlockDesc2 desc(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
    return desc;
}

// An upstream item whose data is one prepared per-particle Vector channel,
// handed out again with one more reference at every request (no copy), so
// that the measure is the Function's own.
class PointSource : public CVNSimpleSubOperator {
public:
    // global: one value (the first) for every particle.
    PointSource(const std::vector<Point3>& values, bool global) {
        HoldSuspendGuard guard;
        ReplaceReference(0, CreateParameterBlock2(&SourceParamsDesc(), this));
        ReplaceReference(1, CreateParameterBlock2(&SourceInputsDesc(), this));
        channel_ = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
        ChannelPart<IParticleChannelAmountW>(channel_, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(int(values.size()));
        auto* write = ChannelPart<IParticleChannelPoint3W>(channel_, ParticleWriteID(kPoint3ChannelWord));
        if (global) {
            write->SetValue(values.front());
        } else {
            std::span<Point3> out = write->GetWritableValues();
            std::copy(values.begin(), values.end(), out.begin());
        }
    }
    ~PointSource() override { channel_->ReleaseIObject(); }
    ClassDesc* GetClassDesc() override { return nullptr; }
    const char* GetDefaultName() override { return "Source"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Vector; }
    bool CalculateData(IObject* container, ICVNGlobalData*) override {
        channel_->AcquireIObject();
        _outputData(container) = channel_;
        _validData(container) = true;
        return true;
    }

private:
    IObject* channel_ = nullptr;
};

class StepGlobals : public ICVNGlobalData {
public:
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    PreciseTimeValue GetTimeStart() override { return PreciseTimeValue(0); }
    PreciseTimeValue GetTimeEnd() override { return PreciseTimeValue(160); }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return nullptr; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return 0; }
    ParamID GetIconParamID(int) override { return 0; }
    INode* GetSystemNode(IObject*) override { return nullptr; }
    int GetPrivateChannelID() override { return 0; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(0, 0); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(0, 0); }
};

// Vector Addition of two per-particle operands with real pre-factors through
// the Function's data request (binding, kernel, new output channel, and the
// core's check for all-equal values), against BM_VectorAddHandLoop.
// With global operands (state.range(0) = 1) the result is one global value:
// its cost must not grow with the particle count.
void BM_VectorAddThroughClass(benchmark::State& state) {
    const bool global = state.range(0) != 0;
    auto* x = new PointSource(Points(0.5f), global);
    auto* y = new PointSource(Points(2.0f), global);
    auto* function = new SubOperators::PFSubopFunction;
    {
        HoldSuspendGuard guard;
        function->GetParamBlock(0)->SetValue(SubOperators::kFunctionFirstFactor, 0, 1.5f);
        function->GetParamBlock(0)->SetValue(SubOperators::kFunctionSecondFactor, 0, -0.75f);
        function->SetInputNode(0, x);
        function->SetInputNode(1, y);
    }
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(int(kCount));
    StepGlobals globals;
    auto* sub = static_cast<ICVNSubOperator*>(function->GetInterface(CVNSUBOPERATOR_INTERFACE));
    for (auto _ : state) {
        sub->ReleaseData(container);
        IObject* out = sub->GetData(container, &globals);
        benchmark::DoNotOptimize(out);
        if (!out) state.SkipWithError("the Function gave no data");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
    sub->ReleaseData(container);
    container->ReleaseIObject();
    // Each item is kept alive while the wiring is taken down: a target that
    // loses its last dependent would delete itself under the others' feet.
    HoldSuspendGuard guard;
    ReferenceTarget* items[] = {function, x, y};
    for (ReferenceTarget* item : items) item->KeepAlive();
    for (ReferenceTarget* item : items) item->DeleteAllRefsFromMe();
    for (ReferenceTarget* item : items) item->DeleteAllRefsToMe();
    for (ReferenceTarget* item : items) item->ReleaseKeepAlive();
}

}  // namespace

BENCHMARK(BM_VectorAddThroughClass)->Arg(0)->Arg(1);
BENCHMARK(BM_VectorAddKernel)->Arg(0)->Arg(1);
BENCHMARK(BM_VectorAddHandLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_RealSquareKernel);
BENCHMARK(BM_RealSquareHandLoop);
