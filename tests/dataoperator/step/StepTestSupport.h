// Fixtures of the integration-step tests: a recording output whose phase,
// orders and channel mask the test sets and which logs its releases, gets and
// writes; a step context with plain settings; the globals the outputs read;
// a Test channel class for the Data Test's verdicts; and containers with the
// engine's standard time and new-particle channels.
//
// The outputs are real sub-operators of the core (references, AppData item
// state) and the containers real particle containers.
#pragma once

#include "dataoperator/operator/DataTestStep.h"
#include "dataoperator/operator/OperatorStep.h"
#include "tests/core/CoreTestSupport.h"

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/scene/Object.h"

#include <functional>
#include <string>
#include <vector>

namespace steptest {

using namespace RADudeda;

// ---- the log of calls ----

using Log = std::vector<std::string>;

// An output sub-operator whose answers the test sets; it logs its step calls
// as "release:NAME", "get:NAME" and "write:NAME".
class RecordingOutput : public TestOutputSubOp {
public:
    RecordingOutput(std::string name, Log* log) : TestOutputSubOp(0), name(std::move(name)), log(log) {}

    int GetProceedType() override { return phase; }
    bool IsHistoryDependent() override { return history; }
    int GetExecutionOrder() override { return execution; }
    int GetPriorityOrder() override { return priority; }
    bool GetChannelMask(int& m, int& channel) override {
        m = mask;
        if (mapChannel != -1000) channel = mapChannel;
        return mask != 0;
    }
    void ReleaseData(IObject* container) override {
        if (log) log->push_back("release:" + name);
        TestOutputSubOp::ReleaseData(container);
    }
    IObject* GetData(IObject* container, ICVNGlobalData* globals) override {
        if (log) log->push_back("get:" + name);
        if (onGet) onGet(container, globals);
        return TestOutputSubOp::GetData(container, globals);
    }
    bool WriteData(IObject* container, ICVNGlobalData* globals) override {
        if (log) log->push_back("write:" + name);
        if (onWrite) onWrite(container, globals);
        return true;
    }

    // Data-channel links: per link the linked Output New (or null) and the
    // stored handle; an Output New answers its own handle.
    struct Link {
        ReferenceTarget* creator = nullptr;
        int handle = 0;
    };
    int GetDataHandle() override { return dataHandle; }
    int NumDataChannelLinks() override { return static_cast<int>(links.size()); }
    int GetLinkedDataHandle(int k) override { return links[static_cast<size_t>(k)].handle; }
    bool IsDataChannelLinkValid(int k, int& creatorHandle) override {
        Link& link = links[static_cast<size_t>(k)];
        if (!link.creator) return true;
        creatorHandle = HandleOf(link.creator);
        return creatorHandle == link.handle;
    }
    void SetDataChannelLink(int k, ReferenceTarget* creator) override {
        Link& link = links[static_cast<size_t>(k)];
        if (link.creator) return;
        link.creator = creator;
        link.handle = HandleOf(creator);
    }
    void UpdateDataChannelLink(int k, ReferenceTarget* creator) override {
        Link& link = links[static_cast<size_t>(k)];
        if (creator) link.creator = creator;
        if (link.creator) link.handle = HandleOf(link.creator);
    }
    static int HandleOf(ReferenceTarget* target) {
        auto* exposure = static_cast<ICVNDataExposure*>(target->GetInterface(CVNDATAEXPOSURE_INTERFACE));
        return exposure ? exposure->GetDataHandle() : 0;
    }

    std::string name;
    Log* log;
    int phase = kPhaseNormal;
    bool history = true;
    int execution = 1;
    int priority = 1;
    int mask = 0;
    int mapChannel = -1000;
    int dataHandle = 0;
    std::vector<Link> links;
    std::function<void(IObject*, ICVNGlobalData*)> onGet;
    std::function<void(IObject*, ICVNGlobalData*)> onWrite;
};

// ---- the globals and the context ----

class StepGlobals : public ICVNGlobalData {
public:
    explicit StepGlobals(OperatorStepState& state) : state(state) {}
    PreciseTimeValue GetTimeStart() override { return state.stepStart; }
    PreciseTimeValue GetTimeEnd() override { return state.stepEnd; }
    int GetSystemValueA(IObject*) override { return 0; }
    int GetSystemValueB(IObject*) override { return 0; }
    int GetSystemValueC(IObject*) override { return 0; }
    INode* GetActionNode() override { return state.actionNode; }
    IParamBlock2* GetControlBlock() override { return nullptr; }
    ParamID GetIconTypeParamID() override { return 3; }
    ParamID GetIconParamID(int i) override { return ParamID(i + 4); }
    INode* GetSystemNode(IObject* container) override { return state.FindSystemNode(container); }
    int GetPrivateChannelID() override { return 0x5600000 + privateKey; }
    Interface_ID GetPrivateChannelReadID() override { return ParticleReadID(ULONG(GetPrivateChannelID())); }
    Interface_ID GetPrivateChannelWriteID() override { return ParticleWriteID(ULONG(GetPrivateChannelID())); }

    OperatorStepState& state;
    int privateKey = 0x1234;
};

// The Test channel's owner: any object will do; the container only compares it.
class OwnerObject : public HelperObject {
public:
    Class_ID ClassID() override { return Class_ID(0x7e570100, 0x5e570100); }
    void DeleteThis() override { delete this; }
};

class StepContext : public IOperatorStepContext {
public:
    StepContext() : globals(state) {}
    ~StepContext() override { owner->DeleteThis(); }

    bool HasControlBlock() override { return hasBlock; }
    int GetActivityType() override { return activityType; }
    TimeValue GetTimeOn() override { return timeOn; }
    TimeValue GetTimeOff() override { return timeOff; }
    bool IsActiveAt(TimeValue t) override { return activeAt ? activeAt(t) : true; }
    int GetRepeats(TimeValue) override { return repeats; }
    int GetSelectionKey() override { return selectionKey; }
    int NumSubOperators() override { return static_cast<int>(subs.size()); }
    ReferenceTarget* GetSubOperator(int i) override { return subs[static_cast<size_t>(i)]; }
    TimeValue GetCurrentTime() override { return now; }
    ICVNGlobalData* GetGlobalData() override { return &globals; }
    Object* GetPrivateChannelOwner() override { return owner; }

    // Runs the operator step over [start, end]; answers the step's result.
    bool Proceed(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, INode* action = nullptr) {
        return ProceedOperatorStep(*this, state, container, start, end, action);
    }
    bool ProceedTest(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, IPFIntegrator* integrator,
                     BitArray& result, Tab<float>& times, INode* action = nullptr) {
        return ProceedTestStep(*this, state, container, start, end, action, integrator, result, times);
    }

    OperatorStepState state;
    StepGlobals globals;
    OwnerObject* owner = new OwnerObject;
    bool hasBlock = true;
    int activityType = kActiveAlways;
    TimeValue timeOn = 0;
    TimeValue timeOff = 4800;
    std::function<bool(TimeValue)> activeAt;
    int repeats = 1;
    int selectionKey = 0x155;
    std::vector<ReferenceTarget*> subs;
    TimeValue now = 0;
};

// ---- containers ----

template <class W>
W* Ensure(IObject* container, ULONG channel, ULONG classWord, bool* created = nullptr) {
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(channel), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(channel), ParticleWriteID(channel), true, nullptr,
                                               nullptr, created));
}
template <class R>
R* Read(IObject* container, ULONG channel) {
    return static_cast<R*>(container->GetInterface(ParticleReadID(channel)));
}

// A container of n particles with the engine's own channels: new-in-event
// flags (all new unless newFlags is given), particle times (one global
// time unless times is given) and birth times.
inline ParticleContainer* MakeStepContainer(int n, const std::vector<bool>& newFlags = {},
                                            const std::vector<PreciseTimeValue>& times = {},
                                            PreciseTimeValue globalTime = PreciseTimeValue(0)) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(n);
    auto* isNew = Ensure<IParticleChannelNewW>(c, PARTICLECHANNEL_NEW, kNewChannelClassWord);
    if (newFlags.empty())
        isNew->SetAllNew();
    else
        for (int i = 0; i < n; ++i) isNew->SetValue(i, bool(newFlags[size_t(i)]));
    auto* time = Ensure<IParticleChannelPTVW>(c, PARTICLECHANNEL_TIME, kPTVChannelClassWord);
    if (times.empty())
        time->SetValue(globalTime);
    else
        for (int i = 0; i < n; ++i) time->SetValue(i, times[size_t(i)]);
    Ensure<IParticleChannelPTVW>(c, PARTICLECHANNEL_BIRTHTIME, kPTVChannelClassWord)->SetValue(PreciseTimeValue(0));
    return c;
}

// A container that reports every ensured channel as one to initialise, as a
// host may for channels that exist but lack values for new particles.
class InitialisingContainer : public ParticleContainer {
public:
    BaseInterface* EnsureInterface(Interface_ID asked, Class_ID channelClass, bool wrap, Interface_ID readID,
                                   Interface_ID writeID, bool transferable, INode* creatorAction, Object* privateOwner,
                                   bool* initialize) override {
        BaseInterface* found = ParticleContainer::EnsureInterface(
            asked, channelClass, wrap, readID, writeID, transferable, creatorAction, privateOwner, initialize);
        if (initialize && forceInitialise) *initialize = true;
        return found;
    }
    bool forceInitialise = true;
};

// Releases a container at the end of the scope.
struct ContainerRef {
    explicit ContainerRef(ParticleContainer* c) : c(c) {}
    ~ContainerRef() { c->ReleaseIObject(); }
    ContainerRef(const ContainerRef&) = delete;
    ContainerRef& operator=(const ContainerRef&) = delete;
    operator IObject*() const { return c; }
    ParticleContainer* operator->() const { return c; }
    ParticleContainer* c;
};

// ---- the Test channel ----

// A Test channel class for the tests: a pass-flag and an exit-time
// sub-channel that follow the particle amount together. Registered under the
// Test channel's class id unless the class directory already knows one.
void RegisterTestChannelClass();

}  // namespace steptest
