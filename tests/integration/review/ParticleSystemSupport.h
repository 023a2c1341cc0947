// A small particle system of the host's engine with Data Operators whose
// outputs come from the loaded sub-operator module and whose sources are
// test items computing a value per particle from its birth index.
#pragma once

#include <functional>
#include <vector>

#include "ReviewSupport.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/particles/ParticleSystemObject.h"
#include "tests/core/CoreTestSupport.h"

namespace review {

inline std::vector<int> BornOf(IObject* container) {
    std::vector<int> born;
    auto* ids = dynamic_cast<IParticleChannelIDR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    auto* amount = ChannelPart<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    for (int i = 0; ids && amount && i < amount->Count(); ++i) born.push_back(ids->GetValue(i).born);
    return born;
}

// A source whose value per particle is computed from its birth index.
template <class T>
TestSubOp* Source(CVNRawDataType type, ULONG classWord, ULONG word, std::function<T(int born)> value) {
    auto* source = new TestSubOp(0);
    source->outputType = type;
    source->make = [=](IObject* container) {
        std::vector<T> values;
        for (int born : BornOf(container)) values.push_back(value(born));
        return MakeChannel<T>(classWord, word, values);
    };
    return source;
}
inline TestSubOp* BoolSource(std::function<bool(int born)> value) {
    auto* source = new TestSubOp(0);
    source->outputType = CVNRawDataType::Bool;
    source->make = [=](IObject* container) {
        std::vector<bool> values;
        for (int born : BornOf(container)) values.push_back(value(born));
        return MakeBools(values);
    };
    return source;
}
inline TestSubOp* IntSource(std::function<int(int born)> value) {
    return Source<int>(CVNRawDataType::Int, kIntChannelClassWord, kIntChannelWord, std::move(value));
}

// A Data Operator (or Data Test) of the given items, on a node of its own.
inline INode* OperatorNode(ClassDesc* desc, const std::vector<ReferenceTarget*>& items, const char* name) {
    auto* op = dynamic_cast<RADudeda::PFDataOperator*>(static_cast<Animatable*>(desc->Create(FALSE)));
    {
        HoldSuspendGuard guard;
        for (ReferenceTarget* item : items) op->ControlBlock()->Append(RADudeda::kCtl_SubOperators, 1, &item);
    }
    return GetCOREInterface()->CreateObjectNode(op, name);
}

// A particle system with integration step 160 whose events are added by the
// test.
struct ReviewSystem {
    ReviewSystem() {
        system = new PFSystemObject;
        node = GetCOREInterface()->CreateObjectNode(system, "System");
        system->SetSystemNode(node);
        system->Engine().SetIntegrationStep(160);
    }
    // An event of the given actions (operator or test nodes) and birth.
    ParticleEvent* AddEvent(const char* name, const std::vector<INode*>& actions, ParticleBirth birth = {}) {
        auto* list = new PFActionListObject;
        INode* eventNode = GetCOREInterface()->CreateObjectNode(list, name);
        for (INode* action : actions) list->AppendAction(action);
        eventNodes.push_back(eventNode);
        return system->AddEvent(eventNode, birth, name);
    }
    PFSystemObject* system = nullptr;
    INode* node = nullptr;
    std::vector<INode*> eventNodes;
};

inline ParticleBirth Births(int amount, TimeValue start, TimeValue stop) {
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = amount;
    birth.emitStart = start;
    birth.emitStop = stop;
    return birth;
}

}  // namespace review
