// The frame of the Particles computation: checks the container and the
// parameters, creates the output channel, pulls the inputs, finds the proxy
// containers (through the proxy lookup's CollectProxySystems and
// CollectProxyEntries), decides what varies per particle, counts Number Of
// Particles itself and hands every other Type to ParticlesEvaluation.
//
// Every reason not to compute but a missing container, block or particle
// marks the container's data valid without output.
#include <cmath>
#include <memory>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNGlobalData.h"
#include "core/IPDViewItem.h"
#include "host/base/Assert.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "suboperators/inputs/ProxyParticleLookup.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/particles/PFSubopParticles.h"
#include "suboperators/particles/ParticlesEvaluation.h"

namespace SubOperators {
namespace {

// Full turn in radians, the same number as the default field of vision in ParticlesSettings;
// CalculateData compares against it to tell whether a cone narrows anything.
constexpr float kFullCircle = 6.2831855f;

// The channel number is turned into its read interface id, and the dynamic_cast yields null when
// the interface found is not an I, so callers test one pointer for both a missing and a mistyped
// channel.
template <class I>
I* OwnChannel(IObject* container, ULONG number) {
    return container ? dynamic_cast<I*>(container->GetInterface(ParticleReadID(number))) : nullptr;
}

// A custom data channel of a container by its read interface id, as that
// interface; null when the container has no such channel.
template <class I>
I* CustomChannel(IObject* container, Interface_ID readID) {
    // Two lookups with the same id: the channel container gives the private channel object, then
    // that object gives its read interface. The final cast checks the value type, so a linked
    // channel holding another type counts as absent.
    auto* channels =
        container ? static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE)) : nullptr;
    IObject* channel = channels ? channels->GetPrivateInterface(readID, nullptr, nullptr) : nullptr;
    return channel ? dynamic_cast<I*>(channel->GetInterface(readID)) : nullptr;
}

// Positions as the octree and the scan read them: per particle, at least
// `count` values. A global or short channel is copied into one kept here.
struct PositionChannels {
    // Owns the copies whose raw pointers go into the inputs and sources, so this object must live
    // until EvaluateParticles returns. Holding them by unique_ptr keeps those pointers good when
    // the vector grows.
    std::vector<std::unique_ptr<ParticleChannelPoint3>> copies;

    IParticleChannelPoint3R* PerParticle(IParticleChannelPoint3R* channel, int count) {
        if (!channel) return nullptr;
        // A per-particle channel that is long enough is handed back itself. The evaluator compares
        // position pointers to recognise a particle's own record among proxies, so copying without
        // need would break that match.
        if (!channel->IsGlobal() && channel->GetValues().size() >= size_t(count)) return channel;
        // The reader evens out both cases: a global channel repeats its value, a short one is
        // padded with default points. With count 5 and 3 stored values, indices 0 to 2 are copied
        // and 3 and 4 get the default.
        const ValueReader<Point3> read = ValueReader<Point3>::From(channel);
        auto copy = std::make_unique<ParticleChannelPoint3>();
        copy->SetCount(count);
        std::span<Point3> values = copy->GetWritableValues();
        for (int i = 0; i < count; ++i) values[size_t(i)] = read[i];
        copies.push_back(std::move(copy));
        return copies.back().get();
    }
};

// The ids of a linked Output New's channel; false without a creator.
bool LinkedReadID(ReferenceTarget* creator, Interface_ID& id) {
    ICVNDataCreator* channel = GetDataCreatorInterface(creator);
    if (!channel) return false;
    id = channel->GetReadInterfaceID();
    return true;
}

}  // namespace

// False leaves the container's valid mark untouched; true means the mark was set, with or without
// an output. Checks that need no channel data come before the output is created, and the
// evaluation runs last, once all inputs are bound.
bool PFSubopParticles::CalculateData(IObject* container, ICVNGlobalData* globals) {
    // Both checks expect a container not yet computed: an output already stored here would be
    // replaced at the end without being deleted.
    HostCheck(outputData(container) == nullptr, "PFSubopParticles", 596);
    HostCheck(!validData(container), "PFSubopParticles", 597);
    if (!container || !m_pblock || !globals) return false;
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    if (!channels || !amount) return false;
    const int count = amount->Count();
    if (count < 1) return false;

    // Captured by reference below, so an exit before creation deletes nothing and an exit after it
    // deletes the unfinished channel. Until the last lines this function is responsible for
    // deleting it.
    IObject* output = nullptr;
    auto validWithoutOutput = [&] {
        if (output) output->DeleteIObject();
        _validData(container) = true;
        _outputData(container) = nullptr;
        return true;
    };

    // Filter: a global true one is none, a global false one lets nothing through.
    ParticlesInputs inputs;
    inputs.count = count;
    inputs.block = m_pblock;
    IParticleChannelBoolR* filterChannel = nullptr;
    IObject* filterData = GetFilterData(container, globals);
    if (auto* pass = ChannelPart<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord))) {
        if (pass->IsGlobal()) {
            if (!pass->GetValue()) return validWithoutOutput();
        } else {
            // Rejecting a short filter here lets the evaluator and the count below index it up to
            // count without a bounds check.
            if (pass->GetValues().size() < size_t(count)) return validWithoutOutput();
            // Stays null for no filter or a global true one. The sync times and, with double
            // filtering, the own neighbours use this pointer, while the evaluator's loop uses the
            // span.
            filterChannel = pass;
            inputs.filter = pass->GetValues();
        }
    } else if (GetFilterNode()) {
        // A filter is connected but gave no boolean channel; going on would treat every particle
        // as passed.
        return validWithoutOutput();
    }

    // Settings and the linked channels. A Type outside the list (from a
    // file) has no output type and no value.
    const int type = Type();
    if (type < 0 || type >= kParticlesTypeCount) return validWithoutOutput();
    const bool doubleFiltering = Flag(kParticlesDoubleFiltering);
    const bool useProxy = Flag(kParticlesUseProxyParticles);
    const bool useProxyFilter = useProxy && Flag(kParticlesUseProxyFilter);
    // The comparison relies on the order of the Type constants: the closest-particle Types come
    // before the neighbour count and ignore the weight.
    const bool useWeight = Flag(kParticlesUseWeight) && type >= kParticlesNeighbourCount;
    Interface_ID proxyFilterID, weightID, prevalentID;
    if (useProxyFilter && !LinkedReadID(Link(kLinkProxyFilter).Creator(), proxyFilterID)) return validWithoutOutput();
    if (useWeight && !LinkedReadID(Link(kLinkWeight).Creator(), weightID)) return validWithoutOutput();
    bool prevalentReal = true;
    if (type == kParticlesPrevalentData) {
        ReferenceTarget* creator = Link(kLinkPrevalent).Creator();
        IPDViewItem* item = GetPDViewItemInterface(creator);
        // A missing item becomes Undef and is turned away by the next test, so prevalentReal is
        // only ever set from Real or Vector.
        const CVNRawDataType linked = item ? item->GetInputType(0) : CVNRawDataType::Undef;
        if (linked != CVNRawDataType::Real && linked != CVNRawDataType::Vector) return validWithoutOutput();
        if (!LinkedReadID(creator, prevalentID)) return validWithoutOutput();
        prevalentReal = linked == CVNRawDataType::Real;
    }

    // The output channel.
    const CVNRawDataType outputType = GetOutputType();
    ULONG classWord = 0;
    if (outputType == CVNRawDataType::Int)
        classWord = kIntChannelClassWord;
    else if (outputType == CVNRawDataType::Real)
        classWord = kFloatChannelClassWord;
    else if (outputType == CVNRawDataType::Vector)
        classWord = kPoint3ChannelClassWord;
    else
        return validWithoutOutput();
    output = CreateParticleChannel(ParticleChannelClassID(classWord));
    if (!output) return validWithoutOutput();
    auto* outputAmount = static_cast<IParticleChannelAmountW*>(output->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    // The size is set before any writable span is taken, because the evaluator indexes the span by
    // particle up to count.
    if (!outputAmount || !outputAmount->SetCount(count)) return validWithoutOutput();
    ParticlesOutput target;
    if (outputType == CVNRawDataType::Int) {
        auto* write = dynamic_cast<IParticleChannelValueW<int>*>(output->GetInterface(ParticleWriteID(kIntChannelWord)));
        if (!write) return validWithoutOutput();
        target.ints = write->GetWritableValues();
    } else if (outputType == CVNRawDataType::Real) {
        auto* write =
            dynamic_cast<IParticleChannelValueW<float>*>(output->GetInterface(ParticleWriteID(kFloatChannelWord)));
        if (!write) return validWithoutOutput();
        target.reals = write->GetWritableValues();
    } else {
        auto* write =
            dynamic_cast<IParticleChannelValueW<Point3>*>(output->GetInterface(ParticleWriteID(kPoint3ChannelWord)));
        if (!write) return validWithoutOutput();
        target.vectors = write->GetWritableValues();
    }

    // The inputs: O1's node list, the other sockets' data.
    const TimeValue now = TimeValue(globals->GetTimeEnd());
    ProxySystems proxies;
    // One slot per socket, so NumInputs must not exceed 6. Slot 0 stays null because that socket
    // gives a node list.
    IObject* data[6] = {};
    for (int i = 0; i < NumInputs(); ++i) {
        ReferenceTarget* node = GetInputNode(i);
        // An unused socket or one without a node is passed over here; the readers below decide
        // whether that is acceptable.
        if (GetInputType(i) == CVNRawDataType::Undef || !node) continue;
        if (i == 0) {
            proxies = CollectProxySystems(node, now);
            continue;
        }
        ICVNSubOperator* source = GetSubOperatorInterface(node);
        if (!source) return validWithoutOutput();
        data[i] = source->GetData(container, globals);
        if (!data[i]) return validWithoutOutput();
    }
    // A socket that is switched off succeeds and leaves the reader absent, which makes the
    // evaluator fall back to the parameter. A socket in use without a float channel fails.
    auto realInput = [&](int i, ValueReader<float>& reader) {
        if (GetInputType(i) == CVNRawDataType::Undef) return true;
        auto* read = ChannelPart<IParticleChannelFloatR>(data[i], ParticleReadID(kFloatChannelWord));
        reader = ValueReader<float>::From(read);
        return read != nullptr;
    };
    auto vectorInput = [&](int i) -> IParticleChannelPoint3R* {
        return ChannelPart<IParticleChannelPoint3R>(data[i], ParticleReadID(kPoint3ChannelWord));
    };
    if (!realInput(1, inputs.r2) || !realInput(2, inputs.r3) || !realInput(3, inputs.r4)) return validWithoutOutput();
    IParticleChannelPoint3R* v5 = nullptr;
    IParticleChannelPoint3R* v6 = nullptr;
    if (GetInputType(4) != CVNRawDataType::Undef && !(v5 = vectorInput(4))) return validWithoutOutput();
    if (GetInputType(5) != CVNRawDataType::Undef && !(v6 = vectorInput(5))) return validWithoutOutput();

    // What varies per particle.
    ParticlesSettings settings;
    settings.type = type;
    settings.octree = Flag(kParticlesSearchOptimization);
    settings.approximate = Flag(kParticlesApproximateClosest);
    settings.useCore = Flag(kParticlesUseCoreRadius);
    settings.useWeight = useWeight;
    settings.prevalentReal = prevalentReal;
    settings.outerRadius = m_pblock->GetFloat(kParticlesOuterRadius, 0);
    settings.coreRadius = m_pblock->GetFloat(kParticlesCoreRadius, 0);
    settings.fieldOfVision = m_pblock->GetFloat(kParticlesFieldOfVision, 0);
    // A connected socket wins over the controller, so animation counts only without one; otherwise
    // times would be gathered for nothing.
    settings.radiusAnimated =
        !inputs.r2.present && IsAnimatedController(m_pblock->GetController(kParticlesOuterRadius));
    settings.visionAnimated =
        !inputs.r4.present && IsAnimatedController(m_pblock->GetController(kParticlesFieldOfVision));
    // A full circle excludes nothing, so the cone is skipped within 0.001 of it: 6.2825 differs by
    // about 0.0007 and is ignored, 6.28 differs by about 0.003 and turns vision on.
    const bool visionUsed = inputs.r4.present || settings.visionAnimated ||
                            std::fabs(settings.fieldOfVision - kFullCircle) >= 0.001f;
    // The inputs keep a bare pointer into this table, so it must outlive the evaluation. It stays
    // empty, and the pointer null, when no parameter is animated.
    Tab<int> times;
    if (settings.radiusAnimated || settings.visionAnimated) {
        if (!GetSyncTimes(kSyncAbsoluteTime, container, channels, globals->GetActionNode(), count, times,
                          filterChannel, nullptr))
            return validWithoutOutput();
        inputs.times = times.Addr(0);
    }

    // Positions, the vision axis, the own Time channel.
    PositionChannels positions;
    // The sixth socket replaces the container's own positions, both as search centres and, without
    // proxies, as the neighbours searched.
    inputs.positions = positions.PerParticle(
        v6 ? v6 : OwnChannel<IParticleChannelPoint3R>(container, PARTICLECHANNEL_POSITION), count);
    if (!inputs.positions) return validWithoutOutput();
    IParticleChannelPoint3R* ownSpeed = OwnChannel<IParticleChannelPoint3R>(container, PARTICLECHANNEL_SPEED);
    inputs.axis = ValueReader<Point3>::From(v5 ? v5 : ownSpeed);
    settings.visionInForce = visionUsed && inputs.axis.present;
    // Only the presence of the Time channel matters; its values are not read here.
    if (!container->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME))) return validWithoutOutput();

    // The proxy containers.
    std::vector<ProxyEntry> entries;
    if (useProxy) {
        // No linked system at all ends without output, whereas linked systems that yield no
        // entries fall back to the own particles below.
        if (proxies.systems.empty()) return validWithoutOutput();
        entries = CollectProxyEntries(proxies, globals->GetSystemNode(container), now);
    }

    auto* ownIDs = OwnChannel<IParticleChannelValueR<ParticleID>>(container, PARTICLECHANNEL_ID);
    if (type == kParticlesParticleCount) {
        int total = 0;
        if (entries.empty()) {
            for (int i = 0; i < count; ++i) total += inputs.filter.empty() || inputs.filter[size_t(i)] ? 1 : 0;
        } else {
            for (const ProxyEntry& entry : entries) {
                if (!useProxyFilter) {
                    total += entry.count;
                    continue;
                }
                const ValueReader<bool> pass =
                    ValueReader<bool>::From(CustomChannel<IParticleChannelBoolR>(entry.container, proxyFilterID));
                // With the proxy filter on, a container lacking the channel adds nothing to the
                // total. In the neighbour search below, such a container is searched whole.
                if (!pass.present) continue;
                // Entries past the end of a short filter read as false and are not counted.
                for (int j = 0; j < entry.count; ++j) total += pass[j] ? 1 : 0;
            }
        }
        // Number Of Particles is one total, so a single SetValue replaces the per-particle span.
        // Two unfiltered proxies of 10 and 5 particles give 15.
        if (auto* write =
                dynamic_cast<IParticleChannelValueW<int>*>(output->GetInterface(ParticleWriteID(kIntChannelWord))))
            write->SetValue(total);
    } else {
        // Fills just the reader that matches the linked type and reports whether the channel was
        // there.
        auto dataOf = [&](IObject* c, NeighbourSource& source) {
            if (prevalentReal)
                source.realData = ValueReader<float>::From(CustomChannel<IParticleChannelFloatR>(c, prevalentID));
            else
                source.vectorData =
                    ValueReader<Point3>::From(CustomChannel<IParticleChannelPoint3R>(c, prevalentID));
            return prevalentReal ? source.realData.present : source.vectorData.present;
        };
        // An absent reader, from the option being off or the channel missing, makes the evaluator
        // use a weight of 1.
        auto weightsOf = [&](IObject* c) {
            return useWeight ? ValueReader<float>::From(CustomChannel<IParticleChannelFloatR>(c, weightID))
                             : ValueReader<float>();
        };
        // The own container as the one source, or each usable proxy container.
        NeighbourSource own;
        // Filled even when proxies are searched, since the requirement checks below always concern
        // the own container.
        own.container = container;
        own.count = count;
        own.positions = inputs.positions;
        own.selection = doubleFiltering ? filterChannel : nullptr;
        own.weights = weightsOf(container);
        own.speeds = ValueReader<Point3>::From(ownSpeed);
        own.ids = ownIDs;
        // Tells the evaluator to leave out the searching particle itself and to use 0 as the
        // system in compound indices.
        own.own = true;
        const bool ownData = type == kParticlesPrevalentData ? dataOf(container, own) : true;
        if (type == kParticlesClosestIndex) inputs.ownRequirement = ownIDs != nullptr;
        if (type == kParticlesPrevalentSpeed) inputs.ownRequirement = ownSpeed != nullptr;
        if (type == kParticlesPrevalentData) inputs.ownRequirement = ownData;
        for (const ProxyEntry& entry : entries) {
            NeighbourSource source;
            source.container = entry.container;
            source.system = entry.system;
            auto* entryAmount =
                static_cast<IParticleChannelAmountR*>(entry.container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
            // Without an amount interface the count is 0 and the container is dropped below. The
            // count must be known first, as it sizes any position copy.
            source.count = entryAmount ? entryAmount->Count() : 0;
            source.positions = positions.PerParticle(
                OwnChannel<IParticleChannelPoint3R>(entry.container, PARTICLECHANNEL_POSITION), source.count);
            if (source.count <= 0 || !source.positions) continue;
            source.speeds =
                ValueReader<Point3>::From(OwnChannel<IParticleChannelPoint3R>(entry.container, PARTICLECHANNEL_SPEED));
            // The evaluator reads speeds and data without testing for presence, so a container
            // lacking them would add default values to the average.
            if (type == kParticlesPrevalentSpeed && !source.speeds.present) continue;
            if (type == kParticlesPrevalentData && !dataOf(entry.container, source)) continue;
            if (useProxyFilter) {
                if (auto* pass = CustomChannel<IParticleChannelBoolR>(entry.container, proxyFilterID)) {
                    if (pass->IsGlobal()) {
                        // A global false filter drops the whole container; a global true one
                        // leaves the selection null, which admits every particle.
                        if (!pass->GetValue()) continue;
                    } else {
                        source.selection = pass;
                    }
                }
            }
            source.weights = weightsOf(entry.container);
            source.ids = OwnChannel<IParticleChannelValueR<ParticleID>>(entry.container, PARTICLECHANNEL_ID);
            // The position in this list is the source number the octree reports and the sums are
            // ordered by, so entry order fixes the order of summation.
            inputs.sources.push_back(source);
        }
        // Proxy systems without particles now: the own particles are searched.
        inputs.proxies = !entries.empty();
        // The own container must be source 0, because the octree query excludes the searching
        // particle under that number. If entries exist but all were skipped, the list stays empty
        // and no neighbour is found: Closest Distance then gives the radius.
        if (!inputs.proxies) inputs.sources.push_back(own);
        EvaluateParticles(settings, inputs, target);
    }

    // Stored only after the values are written, and from here the container's data holds the
    // channel. Exits without output do not reach UpdateShowData.
    _validData(container) = true;
    _outputData(container) = output;
    UpdateShowData(now);
    return true;
}

}  // namespace SubOperators
