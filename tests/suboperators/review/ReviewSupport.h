// Fixtures of the review tests: the logic fixtures (globals of a step, source
// items handing out prepared channels) and the standard particle channels of
// a container, so that one program can drive any sub-operator family.
#pragma once

#include "tests/suboperators/logic/LogicTestSupport.h"

#include "host/object/Hold.h"

// Ensures a public standard channel of a container and answers its write part.
template <class V>
IParticleChannelValueW<V>* EnsureStandardChannel(IObject* container, ULONG number, ULONG classWord) {
    auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    return dynamic_cast<IParticleChannelValueW<V>*>(
        channels->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                  ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr));
}
template <class V>
const IParticleChannelValueR<V>* ReadStandardChannel(IObject* container, ULONG number) {
    return dynamic_cast<const IParticleChannelValueR<V>*>(container->GetInterface(ParticleReadID(number)));
}

// Sets a parameter outside any undo step.
inline void SetParam(IParamBlock2* block, ParamID id, int value) {
    HoldSuspendGuard guard;
    block->SetValue(id, 0, value);
}

// Asks the item for its data as a data operator does in a step: initialised
// for the container, the data of an earlier request released.
inline IObject* EvaluateItem(ReferenceTarget* item, IObject* container, ICVNGlobalData& globals) {
    auto* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    sub->Init(container, nullptr, nullptr);
    sub->ReleaseData(container);
    return sub->GetData(container, &globals);
}

// Wires a source into an input socket (or the filter socket, -1) outside any
// undo step.
inline void WireItem(CVNSimpleSubOperator* item, int socket, ReferenceTarget* source) {
    HoldSuspendGuard guard;
    if (socket < 0)
        item->SetFilterNode(source);
    else
        item->SetInputNode(socket, source);
}
