// Fixtures of the Particles sub-operator tests: items made without undo,
// real Output New items whose custom channels a container holds, clouds of
// own particles with positions, IDs (birth index 100 + i), speeds and times,
// sources of per-particle inputs, and the item's output read back per
// particle.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../inputs/InputTestSupport.h"
#include "core/ICVNDataCreator.h"
#include "host/scene/Interface.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/particles/PFSubopParticles.h"

namespace NeighboursTest {

using namespace SubOperators;

// A container of own particles: positions, IDs with birth index 100 + i,
// the Time channel, and speeds when given.
struct Cloud {
    explicit Cloud(const std::vector<Point3>& positions, const std::vector<Point3>& speeds = {})
        : particles(int(positions.size())) {
        Put(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, positions);
        std::vector<ParticleID> ids;
        std::vector<PreciseTimeValue> times;
        for (size_t i = 0; i < positions.size(); ++i) {
            ids.push_back(ParticleID{int(i), 100 + int(i)});
            times.push_back(PreciseTimeValue(320));
        }
        Put(PARTICLECHANNEL_ID, kIDChannelClassWord, ids);
        Put(PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
        if (!speeds.empty()) Put(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, speeds);
    }
    // Per particle even for one particle (Particles::Put makes one value global).
    template <class T>
    void Put(ULONG number, ULONG classWord, const std::vector<T>& values) {
        auto* cc = static_cast<IChannelContainer*>(particles.c->GetInterface(CHANNELCONTAINER_INTERFACE));
        auto* write = dynamic_cast<IParticleChannelValueW<T>*>(
            cc->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr));
        ASSERT_NE(write, nullptr);
        for (size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), values[i]);
    }
    operator IObject*() const { return particles; }
    Particles particles;
};

// Puts the custom channel that `creator` writes into the container.
template <class T>
void PutCustom(IObject* container, ReferenceTarget* creator, ULONG classWord, const std::vector<T>& values) {
    auto* data = GetDataCreatorInterface(creator);
    ASSERT_NE(data, nullptr);
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* write = dynamic_cast<IParticleChannelValueW<T>*>(
        cc->EnsureInterface(data->GetWriteInterfaceID(), ParticleChannelClassID(classWord), true,
                            data->GetReadInterfaceID(), data->GetWriteInterfaceID(), true, nullptr, nullptr, nullptr));
    ASSERT_NE(write, nullptr);
    if (values.size() == 1)
        write->SetValue(values[0]);
    else
        for (size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), values[i]);
}

// The values of an output, one per particle (a global one repeated).
template <class T>
std::vector<T> PerParticle(IObject* channel, ULONG word, int n) {
    std::vector<T> values = ValuesOf<T>(channel, word);
    if (values.size() == 1 && n > 1) values.assign(size_t(n), values[0]);
    return values;
}

struct NeighboursFixture : ::testing::Test {
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    template <class T = PFSubopParticles>
    T* New() {
        HoldSuspendGuard guard;
        return own(new T);
    }
    static void Set(ReferenceTarget* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    static void Set(ReferenceTarget* item, ParamID id, float value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    // An Output New writing the data type (3 Real, 5 Vector, 1 Bool).
    PFSubopOutputNew* Creator(int type) {
        auto* creator = New<PFSubopOutputNew>();
        Set(creator, kONParamDataType, type);
        return creator;
    }
    // An item whose output is the given values (one value: global).
    template <class T>
    TestSubOp* Source(CVNRawDataType type, ULONG classWord, ULONG word, std::vector<T> values) {
        auto* source = own(new TestSubOp(0));
        source->outputType = type;
        source->make = [=](IObject*) {
            IObject* channel = MakeChannel<T>(classWord, word, values);
            if (values.size() == 1) ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word))->SetValue(values[0]);
            return channel;
        };
        return source;
    }
    TestSubOp* Reals(std::vector<float> values) {
        return Source<float>(CVNRawDataType::Real, kFloatChannelClassWord, kFloatChannelWord, values);
    }
    TestSubOp* Vectors(std::vector<Point3> values) {
        return Source<Point3>(CVNRawDataType::Vector, kPoint3ChannelClassWord, kPoint3ChannelWord, values);
    }
    TestSubOp* Filter(std::vector<bool> values) {
        auto* source = own(new TestSubOp(0));
        source->outputType = CVNRawDataType::Bool;
        source->make = [=](IObject*) { return MakeBools(values); };
        return source;
    }
    static void Wire(PFSubopParticles* item, int socket, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        item->SetInputNode(socket, source);
    }
    static void WireFilter(PFSubopParticles* item, ReferenceTarget* source) {
        HoldSuspendGuard guard;
        item->SetFilterNode(source);
    }
    bool Link(PFSubopParticles* item, int link, ReferenceTarget* creator) {
        HoldSuspendGuard guard;
        return item->LinkItem(link, creator);
    }

    // Runs the item for the container, on the octree or the pairwise path.
    IObject* Run(PFSubopParticles* item, IObject* container, bool octree) {
        Set(item, kParticlesSearchOptimization, octree ? 1 : 0);
        item->ReleaseData(container);
        return item->GetData(container, &globals);
    }
    std::vector<float> RunReals(PFSubopParticles* item, IObject* container, bool octree, int n) {
        IObject* out = Run(item, container, octree);
        EXPECT_NE(out, nullptr);
        return out ? PerParticle<float>(out, kFloatChannelWord, n) : std::vector<float>();
    }
    std::vector<int> RunInts(PFSubopParticles* item, IObject* container, bool octree, int n) {
        IObject* out = Run(item, container, octree);
        EXPECT_NE(out, nullptr);
        return out ? PerParticle<int>(out, kIntChannelWord, n) : std::vector<int>();
    }
    std::vector<Point3> RunVectors(PFSubopParticles* item, IObject* container, bool octree, int n) {
        IObject* out = Run(item, container, octree);
        EXPECT_NE(out, nullptr);
        return out ? PerParticle<Point3>(out, kPoint3ChannelWord, n) : std::vector<Point3>();
    }

    Owned own;
    TestGlobals globals;
};

}  // namespace NeighboursTest
