// Output Standard's write step against hand-written loops doing the same
// work over 10^5 particles: copying a per-particle speed input into the speed
// channel, and averaging the scale of the particles a filter passes. The
// ratio of the two times in one run is the cost of the output's generality
// (channel ensuring, input and filter interfaces, the choice of conversion).
#include <benchmark/benchmark.h>

#include <vector>

#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleContainer.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"

using namespace SubOperators;

namespace {

// Builds a channel of n values, filling slot i with value(i). T has to match both classWord and
// word, because the interfaces are reached through unchecked static casts. The caller ends up
// holding the channel and drops it with ReleaseIObject once its timing loop is over.
template <class T>
IObject* MakeChannel(ULONG classWord, ULONG word, int n, T (*value)(int)) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWord));
    // The count is set before the span is taken, so that the span covers all n slots the loop
    // below writes.
    static_cast<IParticleChannelAmountW*>(channel->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))->SetCount(n);
    auto* write = static_cast<IParticleChannelValueW<T>*>(channel->GetInterface(ParticleWriteID(word)));
    std::span<T> values = write->GetWritableValues();
    for (int i = 0; i < n; ++i) values[size_t(i)] = value(i);
    return channel;
}

// A source item handing out one prepared channel.
ParamBlockDesc2& SourceParams() {
    // A function-local static, so every Source shares one descriptor, built on first use. Its
    // leading 0 matches the reference slot the constructor puts this block in; the inputs
    // descriptor uses 1 in the same way.
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 0, "Value", TYPE_INT, 0, 0, p_end, p_end);
    return desc;
}
ParamBlockDesc2& SourceInputs() {
    static ParamBlockDesc2 desc(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
    return desc;
}
// Stands in for a real input or filter operator: it computes nothing and stores the same channel
// pointer on each calculation, so the source adds little to the measured time. The data member is
// a bare pointer on which the constructor takes no reference, so the channel must outlive the
// source.
class Source : public CVNSimpleSubOperator {
public:
    Source(IObject* data, CVNRawDataType type) : data(data), type(type) {
        ReplaceReference(0, CreateParameterBlock2(&SourceParams(), this));
        ReplaceReference(1, CreateParameterBlock2(&SourceInputs(), this));
    }
    ClassDesc* GetClassDesc() override { return nullptr; }
    const char* GetDefaultName() override { return "Source"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetOutputType() override { return type; }
    bool CalculateData(IObject* container, ICVNGlobalData*) override {
        // Takes one more reference for the pointer stored in the container's slot, separate from
        // the reference the benchmark itself holds and releases at its end.
        data->AcquireIObject();
        _outputData(container) = data;
        _validData(container) = true;
        return true;
    }
    IObject* data;
    CVNRawDataType type;
};

// Minimal global data for driving an operator outside a host: a fixed interval from 0 to 160, with
// null, zero, -1 or empty answers for everything else.
class Globals : public ICVNGlobalData {
public:
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    PreciseTimeValue GetTimeStart() override { return PreciseTimeValue(0); }
    PreciseTimeValue GetTimeEnd() override { return PreciseTimeValue(160); }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return nullptr; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return -1; }
    ParamID GetIconParamID(int) override { return -1; }
    INode* GetSystemNode(IObject*) override { return nullptr; }
    int GetPrivateChannelID() override { return 0; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(); }
};

// Prepares n particles that are all flagged new and have a scale channel. HandScaleAverageFiltered
// depends on that channel being there, since it fetches the interface without ensuring it. The
// caller releases the container.
ParticleContainer* MakeContainer(int n) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(n);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* isNew = static_cast<IParticleChannelNewW*>(cc->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_NEW), ParticleChannelClassID(kNewChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_NEW), ParticleWriteID(PARTICLECHANNEL_NEW), true, nullptr, nullptr, nullptr));
    isNew->SetAllNew();
    auto* scale = static_cast<IParticleChannelPoint3W*>(
        cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SCALE), ParticleChannelClassID(kPoint3ChannelClassWord),
                            true, ParticleReadID(PARTICLECHANNEL_SCALE), ParticleWriteID(PARTICLECHANNEL_SCALE), true,
                            nullptr, nullptr, nullptr));
    std::span<Point3> values = scale->GetWritableValues();
    // The x scale cycles through 1 to 5, so the three components sum to between 6 and 10 and never
    // to zero. Particle 7, for example, gets (3, 2, 3).
    for (int i = 0; i < n; ++i) values[size_t(i)] = Point3(1.0f + float(i % 5), 2.0f, 3.0f);
    return c;
}

Point3 SpeedOf(int i) { return Point3(float(i), 1.0f, 0.0f); }
// Cycles through 1, 2 and 3, so the target average is never zero either.
float AverageOf(int i) { return 1.0f + float(i % 3); }
bool PassOf(int i) { return i % 2 == 0; }

// One write of the output per iteration (its data is taken once per run, as
// the data operator does, and released after the write).
void OutputWrite(benchmark::State& state, int dataType, ParamID subParam, int subType, bool filtered) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    Globals globals;
    // Only kOSSpeed gets a vector input; any other data type gets floats. The type given to the
    // Source below repeats this choice and must stay in step with it.
    IObject* input = dataType == kOSSpeed ? MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, n, SpeedOf)
                                          : MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, n, AverageOf);
    // Created even for an unfiltered run, which lets the release at the end be unconditional.
    IObject* filter = MakeChannel<bool>(kBoolChannelClassWord, kBoolChannelWord, n, PassOf);
    auto* output = new PFSubopOutputStandard;
    output->m_pblock->SetValue(kOSParamDataType, 0, dataType);
    output->m_pblock->SetValue(subParam, 0, subType);
    auto* source = new Source(input, dataType == kOSSpeed ? CVNRawDataType::Vector : CVNRawDataType::Real);
    output->SetInputNode(0, source);
    Source* filterSource = filtered ? new Source(filter, CVNRawDataType::Bool) : nullptr;
    if (filterSource) output->SetFilterNode(filterSource);
    for (auto _ : state) {
        // The order matters: GetData fetches the input and filter data that WriteData then uses,
        // and ReleaseData ends that cycle before the next iteration. All three calls fall inside
        // the timed region.
        output->GetData(c, &globals);
        benchmark::DoNotOptimize(output->WriteData(c, &globals));
        output->ReleaseData(c);
    }
    // Counts all n particles, including those the filter rejects. The hand loops count the same
    // way, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * n);
    // The output lets go of its references before it is deleted, and the channels are released
    // only after that, because the sources point at them without owning them.
    output->DeleteAllRefsFromMe();
    output->DeleteThis();
    input->ReleaseIObject();
    filter->ReleaseIObject();
    c->ReleaseIObject();
}

void HandSpeedCopy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    IObject* input = MakeChannel<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord, n, SpeedOf);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    for (auto _ : state) {
        // Ensured inside the timed loop, so the hand version also pays for finding the channel,
        // though only once per pass over the particles.
        auto* speed = static_cast<IParticleChannelPoint3W*>(
            cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SPEED), ParticleChannelClassID(kPoint3ChannelClassWord),
                                true, ParticleReadID(PARTICLECHANNEL_SPEED), ParticleWriteID(PARTICLECHANNEL_SPEED),
                                true, nullptr, nullptr, nullptr));
        auto* in = static_cast<IParticleChannelPoint3R*>(input->GetInterface(ParticleReadID(kPoint3ChannelWord)));
        std::span<const Point3> from = in->GetValues();
        std::span<Point3> to = speed->GetWritableValues();
        for (int i = 0; i < n; ++i) to[size_t(i)] = from[size_t(i)];
        benchmark::DoNotOptimize(to.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    input->ReleaseIObject();
    c->ReleaseIObject();
}

void HandScaleAverageFiltered(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ParticleContainer* c = MakeContainer(n);
    IObject* input = MakeChannel<float>(kFloatChannelClassWord, kFloatChannelWord, n, AverageOf);
    IObject* filter = MakeChannel<bool>(kBoolChannelClassWord, kBoolChannelWord, n, PassOf);
    for (auto _ : state) {
        auto* scale = static_cast<IParticleChannelPoint3W*>(c->GetInterface(ParticleWriteID(PARTICLECHANNEL_SCALE)));
        std::span<const float> r =
            static_cast<IParticleChannelFloatR*>(input->GetInterface(ParticleReadID(kFloatChannelWord)))->GetValues();
        std::span<const bool> pass =
            static_cast<IParticleChannelBoolR*>(filter->GetInterface(ParticleReadID(kBoolChannelWord)))->GetValues();
        std::span<Point3> s = scale->GetWritableValues();
        for (int i = 0; i < n; ++i) {
            // Rejected particles keep their scale; with PassOf these are the odd indices.
            if (!pass[size_t(i)]) continue;
            Point3 o = s[size_t(i)];
            float sum = o.x + o.y + o.z;
            // Scales the vector so that its mean becomes r while its proportions stay. Particle 2
            // starts at (3, 2, 3) with r = 3: sum 8, k = 9 / 8 = 1.125, result (3.375, 2.25,
            // 3.375), whose mean is 3. The container is reused, so on later iterations k is about
            // 1, but the same arithmetic still runs. A zero sum has no proportions to keep and
            // would divide by zero, hence the uniform r.
            float k = sum == 0.0f ? 0.0f : 3.0f * r[size_t(i)] / sum;
            s[size_t(i)] = sum == 0.0f ? Point3(r[size_t(i)], r[size_t(i)], r[size_t(i)]) : o * k;
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    input->ReleaseIObject();
    filter->ReleaseIObject();
    c->ReleaseIObject();
}

}  // namespace

// Each output case is registered just before its hand-written counterpart with the same particle
// count, so the two times to divide appear next to each other. The sub-type parameter has to be
// the one belonging to the chosen data type.
BENCHMARK_CAPTURE(OutputWrite, SpeedVector, kOSSpeed, kOSParamSpeedType, 0, false)->Arg(100000);
BENCHMARK(HandSpeedCopy)->Arg(100000);
BENCHMARK_CAPTURE(OutputWrite, ScaleAverageFiltered, kOSScale, kOSParamScaleType, 8, true)->Arg(100000);
BENCHMARK(HandScaleAverageFiltered)->Arg(100000);
