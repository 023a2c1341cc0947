// The particle system as a scene object. A system node carries a
// PFSystemObject, which runs a ParticleSystemEngine; each event is an action
// list node (PFActionListObject, listing its action nodes) and has a particle
// group node (PFGroupObject) through which other systems reach its container.
//
// Evaluating the system at time t brings it to t. Other objects ask for a
// group's particles at t by sending kMsgPFUpdateToTime to the group node
// (part = the address of the TimeValue): the system references its group
// nodes, receives the message and updates synchronously before the message
// returns; the engine's re-entry guard keeps mutual proxies from recursing.
#pragma once

#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemEngine.h"
#include "host/scene/Object.h"

#include <vector>

constexpr Class_ID kPFSystemClassID(0x74f93e01, 0x1eb34200);
constexpr Class_ID kPFActionListClassID(0x74f93e02, 0x1eb34200);
constexpr Class_ID kPFGroupClassID(0x74f93e03, 0x1eb34200);

class PFActionListObject : public HelperObject, public IPFActionList {
public:
    Class_ID ClassID() override { return kPFActionListClassID; }
    void GetClassName(TSTR& s) override { s = "Event"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using HelperObject::GetInterface;

    int NumActions() const override { return static_cast<int>(actions_.size()); }
    INode* GetAction(int index) const override;
    void AppendAction(INode* actionNode) { actions_.push_back(actionNode); }

private:
    std::vector<INode*> actions_;
};

class PFGroupObject : public GeomObject, public IParticleGroup {
public:
    PFGroupObject(INode* systemNode, INode* actionList, ParticleEvent* event)
        : systemNode_(systemNode), actionList_(actionList), event_(event) {}
    Class_ID ClassID() override { return kPFGroupClassID; }
    void GetClassName(TSTR& s) override { s = "ParticleGroup"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using GeomObject::GetInterface;

    INode* GetParticleSystem() override { return systemNode_; }
    IObject* GetParticleContainer() override { return event_ ? event_->GetContainer() : nullptr; }
    INode* GetActionList() override { return actionList_; }

private:
    INode* systemNode_;
    INode* actionList_;
    ParticleEvent* event_;
};

class PFSystemObject : public GeomObject, public IPFInitialEvents {
public:
    PFSystemObject();
    ~PFSystemObject() override;

    Class_ID ClassID() override { return kPFSystemClassID; }
    void GetClassName(TSTR& s) override { s = "ParticleSystem"; }
    BOOL IsParticleSystem() override { return TRUE; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using GeomObject::GetInterface;

    // The node the system sits on (actions receive it as the system node).
    void SetSystemNode(INode* node);
    INode* GetSystemNode() const { return systemNode_; }

    // Adds the event of an action list node: its actions (operators and tests
    // found through their objects) in list order, the host's Birth when
    // enabled, and a particle group node named `groupName`.
    ParticleEvent* AddEvent(INode* actionList, const ParticleBirth& birth = ParticleBirth(),
                            const char* groupName = nullptr);
    int NumGroups() const { return static_cast<int>(groups_.size()); }
    // Group nodes come first among the references; adding a group moves the
    // action references up by one.
    INode* GetGroupNode(int index) const { return groups_[static_cast<size_t>(index)]; }

    ParticleSystemEngine& Engine() { return engine_; }

    // Brings the system to t.
    ObjectState Eval(TimeValue t) override;
    Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;

    // References: the group nodes, then the action nodes (so that a deleted
    // action is dropped before it goes).
    int NumRefs() override { return static_cast<int>(groups_.size() + actionNodes_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // The engine's running state (docs/formats.md).
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    int NumInitialActionLists() override;
    INode* GetInitialActionList(int index) override;

private:
    ParticleSystemEngine engine_;
    INode* systemNode_ = nullptr;
    std::vector<INode*> groups_;
    std::vector<INode*> actionNodes_;
};
