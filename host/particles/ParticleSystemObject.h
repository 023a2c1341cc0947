// The particle system as a scene object. A system node carries a
// PFSystemObject, which runs a ParticleSystemEngine; each event is an action
// list node (PFActionListObject, referencing its action nodes) and has a
// particle group node (PFGroupObject) through which other systems reach its
// container.
//
// Saved through the object stream, the system keeps its structure (events,
// their Birth settings, which action node sits in which event, where each
// test sends its particles) next to the engine's running state; the nodes
// themselves travel as references. A loaded system rebuilds its events once
// every object is loaded and then continues as if it had never been saved.
//
// Evaluating the system at time t brings it to t. A change of one of its
// actions or event lists (REFMSG_CHANGE from the node, outside the system's
// own update) sends the system back to its start, so the next evaluation
// computes what the changed graph gives (from a cache's recorded state where
// one applies). Other objects ask for a group's particles at t by sending
// kMsgPFUpdateToTime to the group node (part = the address of the
// TimeValue): the system references its group nodes, receives the message
// and updates synchronously before the message returns; the engine's
// re-entry guard keeps mutual proxies from recursing.
#pragma once

#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleSystemEngine.h"
#include "host/object/ILoad.h"
#include "host/scene/HostServices.h"
#include "host/scene/Object.h"

#include <memory>
#include <string>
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
    void AppendAction(INode* actionNode);

    // References: the action nodes in list order.
    int NumRefs() override { return static_cast<int>(actions_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    // The slot count, so that a loaded list has its slots before they are set.
    // A count it cannot read loses the list (IO_OK all the same): once the
    // load is done the log names the event's node and says so.
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    class TellLossAfterLoad : public PostLoadCallback {
    public:
        explicit TellLossAfterLoad(PFActionListObject* list) : list_(list) {}
        void proc(ILoad*) override;

    private:
        PFActionListObject* list_;
    };
    std::vector<INode*> actions_;
    bool lostOnLoad_ = false;
    TellLossAfterLoad tellLoss_{this};
};

class PFGroupObject : public GeomObject, public IParticleGroup {
public:
    PFGroupObject() = default;
    PFGroupObject(INode* systemNode, INode* actionList, ParticleEvent* event)
        : systemNode_(systemNode), actionList_(actionList), event_(event) {}
    // Ties a (loaded) group to its system, event and action list.
    void Bind(INode* systemNode, INode* actionList, ParticleEvent* event) {
        systemNode_ = systemNode;
        actionList_ = actionList;
        event_ = event;
    }
    Class_ID ClassID() override { return kPFGroupClassID; }
    void GetClassName(TSTR& s) override { s = "ParticleGroup"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using GeomObject::GetInterface;

    INode* GetParticleSystem() override { return systemNode_; }
    IObject* GetParticleContainer() override { return event_ ? event_->GetContainer() : nullptr; }
    INode* GetActionList() override { return actionList_; }

private:
    INode* systemNode_ = nullptr;
    INode* actionList_ = nullptr;
    ParticleEvent* event_ = nullptr;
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
    // Viewport display: every display operator of every event draws (hit
    // tests, boxes) that event's particles.
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    // Asks every display operator of every event to enlarge `rect` (window
    // pixels) by what it draws beyond its particles (texts), so that a redraw
    // of only the viewport's damage rectangle still covers it.
    void MaybeEnlargeViewportRect(TimeValue t, ViewExp* vpt, RECT& rect);
    // The sub-object selection level (0 the system, 1 particles, 2 events);
    // set by whoever edits the system.
    int GetSubselState() override { return subselLevel_; }
    void SetSubselState(int level) { subselLevel_ = level; }
    int RenderBegin(TimeValue t, ULONG flags) override;
    int RenderEnd(TimeValue t) override;

    // References: the group nodes, then the action nodes (so that a deleted
    // action is dropped before it goes), then the events' action list nodes.
    // A reference the loop test refuses (an action that reaches this system
    // again, as two systems that read each other's particles do) leaves its
    // slot empty: the event still runs the action and the host log tells of
    // the refusal. A watcher that is no reference target (so it closes no
    // loop) and owns nothing hears such a node instead: its change sends the
    // system back to its start and its deletion takes its action out of the
    // events, as for the nodes the system references; the scene's
    // node-deletion notification covers it too. Save keeps such a node by
    // its object index in the stream, so a loaded system runs the same
    // actions in the same order.
    int NumRefs() override { return static_cast<int>(groups_.size() + actionNodes_.size() + eventLists_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // The structure and the engine's running state (docs/formats.md). Load
    // builds the events at once (so the running state has them to fill) and
    // puts their nodes and actions in place after the whole stream is read.
    // A part it cannot read is lost, not the system: Load answers IO_OK and,
    // once the node is known, the log names the system, the part lost and
    // what the system runs with (without events and particles, or from its
    // start).
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // What the last Load lost and what the system runs with instead, until
    // the load's end tells it ("" when nothing was lost).
    const std::string& LoadLoss() const { return loadLoss_; }

    int NumInitialActionLists() override;
    INode* GetInitialActionList(int index) override;

    // The nodes the system runs without a reference and hears through its
    // watcher (see above): actions and event lists, each once.
    std::vector<INode*> RefusedNodes() const;

private:
    class RebuildAfterLoad : public PostLoadCallback {
    public:
        explicit RebuildAfterLoad(PFSystemObject* system) : system_(system) {}
        void proc(ILoad*) override { system_->RebuildEvents(); }

    private:
        PFSystemObject* system_;
    };
    class RefusedNodeWatcher;
    // What a loaded structure names by object index (0x0515): per event the
    // action list node and per action the action node that the system could
    // not reference; null where it could. Filled by the stream's back-patches.
    struct LoadedRefusals {
        void* list = nullptr;
        std::vector<void*> actions;
    };

    INode*& Slot(size_t k);
    // The scene is about to delete `node`: its actions leave the events while
    // they still exist, whether or not this system references the node.
    void NodeDeleting(INode* node);
    static void OnNodeDeleting(void* param, NotifyInfo* info);
    IOResult LoadStructure(ILoad* iload);
    // Places the loaded action nodes into their events, wires the tests and
    // binds the group objects.
    void RebuildEvents();
    // Starts watching a node the system could not reference.
    void WatchRefused(INode* node);
    // A message from a watched node (RefusedNodeWatcher).
    void RefusedNodeMessage(INode* node, RefMessage message);
    // An action or event list changed: the next update starts again.
    void ActionChanged();

    ParticleSystemEngine engine_;
    int subselLevel_ = 0;
    INode* systemNode_ = nullptr;
    std::vector<INode*> groups_;
    std::vector<INode*> actionNodes_;
    std::vector<INode*> eventLists_;
    // From the structure chunk until the rebuild: per event, per action its
    // action-node slot and the event its test sends to (-1: none).
    std::vector<std::vector<std::pair<int, int>>> loadedWiring_;
    std::vector<LoadedRefusals> loadedRefusals_;
    // What a load lost and what the system runs with instead, told by the
    // rebuild (empty when nothing was lost).
    std::string loadLoss_;
    RebuildAfterLoad rebuild_{this};
    std::unique_ptr<RefusedNodeWatcher> refusedWatcher_;
};

// Descriptors of the system, event and group classes (registered with the
// engine's classes) so the object stream can create them again.
ClassDesc* GetPFSystemDesc();
ClassDesc* GetPFActionListDesc();
ClassDesc* GetPFGroupDesc();
