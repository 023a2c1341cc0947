// Fixtures of the logic and routing sub-operator tests: a data operator's
// global data with a settable step, and source items that hand out prepared
// channels (global or per particle) so that a converter can be wired to them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/suboperators/SubopsTestSupport.h"

// The global data of a step from 0 to `end`.
class TestGlobals : public ICVNGlobalData {
public:
    FPInterfaceDesc* GetDescByID(Interface_ID) override { return FPInterface::EmptyDesc(); }
    PreciseTimeValue GetTimeStart() override { return start; }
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

    PreciseTimeValue start{0};
    PreciseTimeValue end{160};
};

// A channel of a simple type with the given values; with `global` the first
// value becomes the channel's one value.
template <class V>
IObject* MakeValues(CVNRawDataType type, const std::vector<V>& values, bool global = false) {
    static const ULONG classWords[] = {0,
                                       kBoolChannelClassWord,
                                       kIntChannelClassWord,
                                       kFloatChannelClassWord,
                                       kPTVChannelClassWord,
                                       kPoint3ChannelClassWord,
                                       kQuatChannelClassWord,
                                       kMatrix3ChannelClassWord};
    const ULONG word = ChannelWordOfType(type.Type());
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(classWords[type.Type()]));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(int(values.size()));
    auto* write = ChannelPart<IParticleChannelValueW<V>>(channel, ParticleWriteID(word));
    if (global)
        write->SetValue(values.front());
    else
        for (std::size_t i = 0; i < values.size(); ++i) write->SetValue(int(i), V(values[i]));
    return channel;
}

// A source item whose output is a fresh copy-maker: each computation hands out
// the channel that `make` builds.
inline TestSubOp* MakeSource(Owned& owned, CVNRawDataType type, std::function<IObject*()> make) {
    TestSubOp* source = owned(new TestSubOp(0));
    source->outputType = type;
    source->make = [make](IObject*) { return make(); };
    return source;
}

// Reads particle i (or the global value) of an output channel.
template <class V>
V ValueOf(IObject* data, CVNRawDataType type, int i) {
    auto* read = ChannelPart<IParticleChannelValueR<V>>(data, ParticleReadID(ChannelWordOfType(type.Type())));
    EXPECT_NE(read, nullptr);
    return read ? read->GetValue(i) : V{};
}
template <class V>
bool IsGlobal(IObject* data, CVNRawDataType type) {
    auto* read = ChannelPart<IParticleChannelValueR<V>>(data, ParticleReadID(ChannelWordOfType(type.Type())));
    return read && read->IsGlobal();
}
