// Fixtures of the value sub-operator tests: the data operator's global data
// (step times, no action node), containers with particle time channels, and
// evaluating an item for a container the way a data operator does
// (initialise once, release the data, ask for it).
//
// Everything runs on the real host substitute: blocks, controllers, wires,
// the hold and particle channels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/ICVNGlobalData.h"
#include "host/object/Control.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/Interface.h"
#include "tests/core/CoreTestSupport.h"

// The step's end and nothing else.
class TestGlobals : public ICVNGlobalData {
public:
    explicit TestGlobals(PreciseTimeValue end = PreciseTimeValue(4800)) : end(end) {}
    PreciseTimeValue GetTimeStart() override { return end; }
    PreciseTimeValue GetTimeEnd() override { return end; }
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
    PreciseTimeValue end;
};

// Gives the container a precise-time channel under a standard channel number
// (time, birth time, ...), one value per particle.
inline void SetTimeChannel(ParticleContainer* container, ULONG number, const std::vector<PreciseTimeValue>& values) {
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    channels->EnsureInterface(ParticleReadID(number), ParticleChannelClassID(kPTVChannelClassWord), true,
                              ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr);
    auto* write = static_cast<IParticleChannelPTVW*>(container->GetInterface(ParticleWriteID(number)));
    ASSERT_NE(write, nullptr);
    std::span<PreciseTimeValue> out = write->GetWritableValues();
    for (std::size_t i = 0; i < values.size() && i < out.size(); ++i) out[i] = values[i];
}

// Asks the item for its data as a data operator does in a step.
inline IObject* Evaluate(ReferenceTarget* item, IObject* container, ICVNGlobalData& globals) {
    auto* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    sub->ReleaseData(container);
    return sub->GetData(container, &globals);
}
inline void Initialise(ReferenceTarget* item, IObject* container) {
    static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE))->Init(container, nullptr, nullptr);
}

template <class T>
std::vector<T> ValuesOf(IObject* channel, ULONG word, int count) {
    std::vector<T> values;
    auto* read = ReadOf<T>(channel, word);
    if (!read) return values;
    for (int i = 0; i < count; ++i) values.push_back(read->GetValue(i));
    return values;
}

// A float controller with a key at every (time, value) pair, set on the
// block's parameter.
inline void Animate(IParamBlock2* block, ParamID id, std::initializer_list<std::pair<TimeValue, float>> keys) {
    HoldSuspendGuard guard;
    block->SetController(id, 0, NewDefaultFloatController(), TRUE);
    AnimateOn();
    for (auto [t, v] : keys) block->SetValue(id, t, v);
    AnimateOff();
}
