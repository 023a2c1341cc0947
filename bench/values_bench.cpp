// The value sub-operators' whole-channel evaluation against hand-written
// loops doing the same arithmetic over plain arrays, at 10^4 and 10^6
// particles: a Scalar with a random variation, a Random drawing a Gaussian,
// and a Random giving the 3D noise of per-particle positions. Each pair runs
// in one process; compare the times of a pair from one run. The evaluation
// includes making and sizing the output channel and the collapse check of
// the base class, which the hand loops do not pay.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/values/SubOperators_RandomGenerators.h"

using namespace SubOperators;

namespace {

// Gives an evaluation a fixed time span, from 0 to 160, without a running particle system behind
// it. The remaining queries answer with zero, a null pointer or a zero ID, so an operator timed
// here has to manage without a node, a control block or a private channel.
class StepEnd : public ICVNGlobalData {
public:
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

// The seed is fixed, so two calls with the same n give the same points. PositionSource and
// RandomNoiseHandLoop both rely on this to work on equal input. Each draw is scaled by 50, so a
// draw of 0.5 becomes a coordinate of 25.
std::vector<Point3> Positions(int n) {
    std::vector<Point3> p(static_cast<std::size_t>(n));
    RandGenerator r(3);
    for (Point3& q : p) q = Point3(r.Rand11() * 50.0f, r.Rand11() * 50.0f, r.Rand11() * 50.0f);
    return p;
}

// A source of positions: its output is a stored per-particle Point3 channel.
ParamBlockDesc2& SourceParams() {
    // Built on the first call and then shared by all sources. The p_end straight after the block's
    // header leaves it without parameters.
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, p_end);
    return desc;
}
ParamBlockDesc2& SourceInputs() {
    // The first p_end closes the "Filter" parameter and the second closes the block.
    static ParamBlockDesc2 desc(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
    return desc;
}
// Create returns null, so a source is made with new and not through this descriptor, which serves
// to answer GetClassDesc.
class NoDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "PositionSource"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x7e570b01, 0x5e570b01); }
    const TCHAR* Category() override { return ""; }
} noDesc;
// The positions are generated and stored once, in the constructor, and each evaluation hands out
// that same channel. This keeps the cost of drawing them out of the timed loop.
class PositionSource : public CVNSimpleSubOperator {
public:
    explicit PositionSource(int n) {
        HoldSuspendGuard guard;
        // Reference 0 takes the block with ID 0 and reference 1 the block with ID 1.
        ReplaceReference(0, CreateParameterBlock2(&SourceParams(), this));
        ReplaceReference(1, CreateParameterBlock2(&SourceInputs(), this));
        std::vector<Point3> p = Positions(n);
        m_channel = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
        // The count has to be set before the writable values are fetched: std::copy below writes n
        // points and does not check the size of its destination.
        ChannelPart<IParticleChannelAmountW>(m_channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(n);
        auto out =
            ChannelPart<IParticleChannelPoint3W>(m_channel, ParticleWriteID(kPoint3ChannelWord))->GetWritableValues();
        std::copy(p.begin(), p.end(), out.begin());
    }
    // Gives back the hold kept since the constructor; those taken in CalculateData are separate.
    ~PositionSource() override { m_channel->ReleaseIObject(); }
    ClassDesc* GetClassDesc() override { return &noDesc; }
    const char* GetDefaultName() override { return "Positions"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetOutputType() override { return CVNRawDataType::Vector; }
    // Takes a further hold on the channel for the output slot, besides the one the destructor
    // gives back. The globals are ignored because the positions do not depend on time.
    bool CalculateData(IObject* container, ICVNGlobalData*) override {
        m_channel->AcquireIObject();
        _outputData(container) = m_channel;
        _validData(container) = true;
        return true;
    }

private:
    IObject* m_channel;
};

// One evaluation per iteration, as a data operator asks in a step.
void Run(benchmark::State& state, CVNSimpleSubOperator* item, int n) {
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(n);
    StepEnd globals;
    item->Init(container, nullptr, nullptr);
    for (auto _ : state) {
        // Drops the output of the previous iteration, so that GetData has to compute again instead
        // of finding valid data.
        item->ReleaseData(container);
        benchmark::DoNotOptimize(item->GetData(container, &globals));
    }
    // The item lets go of its data for this container while the container still exists, so this
    // comes before the container's own release.
    item->Release(container);
    container->ReleaseIObject();
    // The iteration count is 64 bits wide, so the product is too: 10000 iterations over 1000000
    // particles give 10^10 items, more than a 32-bit int holds.
    state.SetItemsProcessed(state.iterations() * n);
}

void ScalarVariation(benchmark::State& state) {
    HoldSuspendGuard guard;
    auto* scalar = new PFSubopValue;
    scalar->GetParamBlock(0)->SetValue(kValueOutputType, 0, int(kScalarFloat));
    // Only the output type and the variation are set; the central value stays at the operator's
    // default.
    scalar->GetParamBlock(0)->SetValue(kValueFloatVariation, 0, 0.5f);
    Run(state, scalar, int(state.range(0)));
    scalar->DeleteMe();
}
BENCHMARK(ScalarVariation)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void ScalarVariationHandLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<float> out(static_cast<std::size_t>(n));
    RandGenerator random(1);
    for (auto _ : state) {
        // The centre 1.0 and the variation 0.5 are written out here, so a change to the settings
        // in ScalarVariation needs the same change here. A draw of -1 gives 0.5 and a draw of 1
        // gives 1.5.
        for (float& v : out) v = 1.0f + random.Rand11() * 0.5f;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ScalarVariationHandLoop)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RandomGaussian(benchmark::State& state) {
    HoldSuspendGuard guard;
    auto* random = new PFSubopRandom;  // Real, Normal (Gaussian) by default
    Run(state, random, int(state.range(0)));
    random->DeleteMe();
}
BENCHMARK(RandomGaussian)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RandomGaussianHandLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<float> out(static_cast<std::size_t>(n));
    RandGenerator random(1);
    for (auto _ : state) {
        for (float& v : out) {
            float a, b, s;
            // The polar method: draws points in a square until one falls inside the unit circle.
            // About 79% (pi/4) are accepted, so the number of draws per value varies.
            do {
                a = random.Rand11();
                b = random.Rand11();
                s = a * a + b * b;
            } while (s >= 1.0f);
            // With a = 0.6 and b = 0, s is 0.36 and v is about 1.43. At s = 0 the formula would
            // multiply zero by infinity and give NaN, hence the separate case. The second deviate,
            // which b could supply, is not used.
            v = s != 0.0f ? a * std::sqrt(-2.0f * std::log(s) / s) : 0.0f;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RandomGaussianHandLoop)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RandomNoiseOfPositions(benchmark::State& state) {
    HoldSuspendGuard guard;
    const int n = int(state.range(0));
    // Made before Run starts timing, so filling the position channel is not measured.
    auto* source = new PositionSource(n);
    auto* random = new PFSubopRandom;
    random->GetParamBlock(0)->SetValue(kRandomRealDistribution, 0, int(kRealNoiseV));
    random->SetInputNode(0, source);
    Run(state, random, n);
    random->DeleteMe();  // the source goes with its last dependent
}
BENCHMARK(RandomNoiseOfPositions)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RandomNoiseHandLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    // The same points as PositionSource holds for this n, but read from a plain array.
    std::vector<Point3> points = Positions(n);
    std::vector<float> out(static_cast<std::size_t>(n));
    PFNoise3DGenerator noise(1);
    for (auto _ : state) {
        // One index serves both arrays, which have n elements each.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = noise.Noise(points[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RandomNoiseHandLoop)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
