// Fixtures of the output tests: a container with the channels every particle
// system gives its particles, globals of a running data operator, and source
// items that deliver a channel of any type (global or per particle) into an
// output's input or filter socket.
#pragma once

#include <gtest/gtest.h>

#include "tests/core/CoreTestSupport.h"
#include "tests/suboperators/SubopsTestSupport.h"

#include "core/ICVNGlobalData.h"
#include "host/particles/ParticleContainer.h"

// The answers of a running data operator.
class TestGlobals : public ICVNGlobalData {
public:
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    PreciseTimeValue GetTimeStart() override { return start; }
    PreciseTimeValue GetTimeEnd() override { return end; }
    int GetSystemValueA(IObject*) override { return systemCount; }
    int GetSystemValueB(IObject*) override { return systemLimit; }
    int GetSystemValueC(IObject*) override { return generated; }
    INode* GetActionNode() override { return actionNode; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return -1; }
    ParamID GetIconParamID(int) override { return -1; }
    INode* GetSystemNode(IObject*) override { return nullptr; }
    int GetPrivateChannelID() override { return privateID; }
    Interface_ID GetPrivateChannelReadID() override { return Interface_ID(ULONG(privateID), 0x1eb34500); }
    Interface_ID GetPrivateChannelWriteID() override { return Interface_ID(ULONG(privateID), 0x1eb34501); }

    PreciseTimeValue start{160, 0.0f};
    PreciseTimeValue end{320, 0.0f};
    int systemCount = 0;
    int systemLimit = 100000;
    int generated = 0;
    INode* actionNode = nullptr;
    int privateID = 0;
};

// Ensures a public standard channel of a container and answers its write part.
template <class T>
IParticleChannelValueW<T>* EnsureStandard(IObject* container, ULONG number, ULONG classWord) {
    auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    return dynamic_cast<IParticleChannelValueW<T>*>(
        channels->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                  ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr));
}
template <class T>
const IParticleChannelValueR<T>* ReadStandard(IObject* container, ULONG number) {
    return dynamic_cast<const IParticleChannelValueR<T>*>(container->GetInterface(ParticleReadID(number)));
}
template <class T>
void SetStandard(IObject* container, ULONG number, ULONG classWord, const std::vector<T>& values) {
    auto* write = EnsureStandard<T>(container, number, classWord);
    ASSERT_NE(write, nullptr);
    std::span<T> out = write->GetWritableValues();
    ASSERT_EQ(out.size(), values.size());
    std::copy(values.begin(), values.end(), out.begin());
}

// A container of n particles, all new in the event, at particle times
// 100, 200, 300, ...
struct SystemContainer {
    explicit SystemContainer(int n) : holder(n) {
        // The module's channel classes (Pair, Complex, Test) are made by
        // class id, as the loaded module would let the host do.
        RegisterSubopsClasses();
        std::vector<bool> fresh(std::size_t(n), true);
        auto* isNew = EnsureStandard<bool>(holder, PARTICLECHANNEL_NEW, kNewChannelClassWord);
        if (isNew && n > 0) isNew->SetValue(true);
        std::vector<PreciseTimeValue> times;
        for (int i = 0; i < n; ++i) times.push_back(PreciseTimeValue(100 * (i + 1), 0.0f));
        SetStandard<PreciseTimeValue>(holder, PARTICLECHANNEL_TIME, kPTVChannelClassWord, times);
    }
    operator IObject*() const { return holder; }
    TestContainer holder;
};

// A channel of the class of a value type holding the values, made global
// when asked.
template <class T>
IObject* MakeValues(ULONG classWord, ULONG word, const std::vector<T>& values, bool global) {
    IObject* channel = MakeChannel<T>(classWord, word, values);
    if (global) ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word))->SetValue(values.at(0));
    return channel;
}

// A source item whose output is a fresh copy of the channel `make` builds.
inline TestSubOp* MakeSource(Owned& owned, CVNRawDataType type, std::function<IObject*()> make) {
    auto* source = owned(new TestSubOp(0));
    source->outputType = type;
    source->make = [make](IObject*) { return make(); };
    return source;
}
