// The action side of the particle engine: the interfaces through which a
// particle system runs its events. An event (action list) holds actions;
// every action answers IPFAction (set up and let go of containers), and an
// operator also answers IPFOperator (change particles over a step) while a
// test answers IPFTest (decide which particles leave for the next event, and
// when). The integrator advances particles in time.
//
// The system calls, per container: Init once before the first step; per step
// the pre-proceed pass (operators whose HasPreProceed says so: Begin,
// Proceed, End), the normal pass (every operator's Proceed, every test's
// Proceed with a test-time list holding one entry per particle), the
// integration to the step's end and the post-proceed pass; Release when the
// container goes away.
//
// The action and operator parts are also published to scripts: an action's
// class descriptor carries their descriptors ("action", "operator") and the
// object answers them through GetDescByID; without that the parts publish
// nothing. A script call reaches the same C++ operations the system calls.
#pragma once

#include "host/base/BitArray.h"
#include "host/base/Interval.h"
#include "host/base/Tab.h"
#include "host/object/FPInterface.h"
#include "host/particles/IObject.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/PreciseTimeValue.h"

class INode;
class Object;

// Which standard channels an action reads and writes, as two bit masks whose
// meaning is the engine's.
class ParticleChannelMask {
public:
    ParticleChannelMask() = default;
    ParticleChannelMask(int readBits, int writeBits) : readBits_(readBits), writeBits_(writeBits) {}
    int ReadBits() const { return readBits_; }
    int WriteBits() const { return writeBits_; }
    bool operator==(const ParticleChannelMask&) const = default;

private:
    int readBits_ = 0;
    int writeBits_ = 0;
};

// Advances particles in time: position from speed, orientation from spin,
// and the particle time itself.
class IPFIntegrator : public BaseInterface {
public:
    Interface_ID GetID() override { return PFINTEGRATOR_INTERFACE; }
    // Advances the marked particles, particle i to times[i]. Unmarked
    // particles and entries beyond the table are left alone.
    virtual bool Proceed(IObject* container, const Tab<PreciseTimeValue>& times, const BitArray& marked) = 0;
    // Advances every particle to `time`.
    virtual bool Proceed(IObject* container, PreciseTimeValue time) = 0;
    // Advances one particle.
    virtual bool Proceed(IObject* container, PreciseTimeValue time, int index) = 0;
};

// Function ids of the published action part. Ids 2, 11 and 12 are not
// published. In "init", the actions travel as a Tab<Object*>* (TYPE_OBJECT
// | TYPE_TAB) and the action nodes as a Tab<INode*>*; both are passed by
// value (the caller's tables are not changed) and may be null for empty.
enum PFActionFunction : FunctionID {
    kPFAction_Init = 0,
    kPFAction_Release = 1,
    kPFAction_ActivityInterval = 3,
    kPFAction_IsFertile = 4,
    kPFAction_IsNonExecutable = 5,
    kPFAction_SupportRand = 6,
    kPFAction_GetRand = 7,
    kPFAction_SetRand = 8,
    kPFAction_NewRand = 9,
    kPFAction_IsMaterialHolder = 10,
    kPFAction_SupportScriptWiring = 13,
};

// Function ids of the published operator part. "proceed" takes timeEnd by
// reference (a TimeValue*, TYPE_TIMEVALUE_BR) and writes back the whole tick
// of the end the operator leaves.
enum PFOperatorFunction : FunctionID {
    kPFOperator_Proceed = 0,
};

class IPFAction : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PFACTION_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PFACTION_INTERFACE); }
    virtual bool Init(IObject* container, Object* system, INode* systemNode, Tab<Object*>& actions,
                      Tab<INode*>& actionNodes) = 0;
    virtual bool Release(IObject* container) = 0;
    virtual Interval ActivityInterval() const { return FOREVER; }
    virtual bool IsFertile() const { return false; }
    virtual bool IsNonExecutable() const { return false; }
    virtual bool Has3dIcon() const { return false; }
    virtual bool SupportRand() const { return false; }
    virtual int GetRand() { return 0; }
    virtual void SetRand(int seed) { (void)seed; }
    virtual int NewRand() { return 0; }
    virtual bool IsMaterialHolder() const { return false; }
    virtual bool SupportScriptWiring() const { return false; }
    virtual const ParticleChannelMask& ChannelsUsed(const Interval& time) const {
        (void)time;
        static const ParticleChannelMask none;
        return none;
    }
    virtual bool IsColorCoordinated() const { return false; }
    // The action's per-container state (for caches), and setting it back.
    virtual IObject* GetCurrentState(IObject* container) {
        (void)container;
        return nullptr;
    }
    virtual void SetCurrentState(IObject* state, IObject* container) { (void)state, (void)container; }

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class IPFOperator : public FPMixinInterface {
public:
    Interface_ID GetID() override { return PFOPERATOR_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(PFOPERATOR_INTERFACE); }
    // timeEnd may be moved earlier by an operator active for part of the step.
    // The integrator may be null.
    virtual bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                         INode* systemNode, INode* actionNode, IPFIntegrator* integrator) = 0;

    virtual bool HasPreProceed(IObject* container, PreciseTimeValue time) {
        (void)container, (void)time;
        return false;
    }
    virtual void PreProceedBegin(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue timeEnd) {
        (void)container, (void)timeStart, (void)timeEnd;
    }
    virtual void PreProceedEnd(IObject* container, PreciseTimeValue time) { (void)container, (void)time; }
    virtual bool HasPostProceed(IObject* container, PreciseTimeValue time) {
        (void)container, (void)time;
        return false;
    }
    virtual void PostProceedBegin(IObject* container, PreciseTimeValue time) { (void)container, (void)time; }
    virtual void PostProceedEnd(IObject* container, PreciseTimeValue time) { (void)container, (void)time; }

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class IPFTest : public BaseInterface {
public:
    Interface_ID GetID() override { return PFTEST_INTERFACE; }
    // Sets bit i of testResult for every particle that leaves, and
    // testTime[i] to its exit time in ticks after timeStart. The system
    // passes testResult sized to the particle count with every bit clear and
    // testTime with one entry (0) per particle.
    virtual bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                         INode* systemNode, INode* actionNode, IPFIntegrator* integrator, BitArray& testResult,
                         Tab<float>& testTime) = 0;
    // The two-stage step: the simple-test defaults do nothing.
    virtual void ProceedStep1(IObject* container, Object* system, INode* systemNode, INode* actionNode,
                              IPFIntegrator* integrator) {
        (void)container, (void)system, (void)systemNode, (void)actionNode, (void)integrator;
    }
    virtual bool ProceedStep2(PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, BitArray& testResult,
                              Tab<float>& testTime) {
        (void)timeStart, (void)timeEnd, (void)testResult, (void)testTime;
        return false;
    }
    // The event node that passing particles go to (null: they stay).
    virtual INode* GetNextActionList(INode* testNode, bool* linkActive = nullptr) {
        (void)testNode;
        if (linkActive) *linkActive = false;
        return nullptr;
    }
};

// The action list (event) interface.
class IPFActionList : public BaseInterface {
public:
    Interface_ID GetID() override { return PFACTIONLIST_INTERFACE; }
    virtual int NumActions() const = 0;
    virtual INode* GetAction(int index) const = 0;
};

// The particle system's own questions.
class IPFSystem : public BaseInterface {
public:
    Interface_ID GetID() override { return PFSYSTEM_INTERFACE; }
    virtual TimeValue GetIntegrationStep() const = 0;
    // The system's limit on the number of particles.
    virtual int GetParticleLimit() const = 0;
    virtual bool IsRenderState() const = 0;
    virtual void SetRenderState(bool rendering) = 0;
    // Whether the event (action list node) is selected in the system's
    // sub-object selection.
    virtual bool IsActionListSelected(INode* actionList) const {
        (void)actionList;
        return false;
    }
};

// Counters of the whole system that modules read.
class IPFSystemValues : public BaseInterface {
public:
    Interface_ID GetID() override { return PFSYSTEMVALUES_INTERFACE; }
    // Particles now in all events.
    virtual int NumParticles() const = 0;
    // Particles generated so far (the next birth index).
    virtual int NumParticlesGenerated() const = 0;
};
