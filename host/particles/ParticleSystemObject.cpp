// The particle system object, its events and groups in the scene.
#include "host/particles/ParticleSystemObject.h"

#include "host/particles/PFNotifications.h"
#include "host/particles/PFSimpleAction.h"

#include "host/object/ClassDesc.h"
#include "host/object/Hold.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr USHORT kSystemEngineChunk = 0x0500;
constexpr USHORT kSystemStructureChunk = 0x0510;
constexpr USHORT kStructureHeaderChunk = 0x0511;
constexpr USHORT kStructureEventChunk = 0x0512;
constexpr USHORT kEventBirthChunk = 0x0513;
constexpr USHORT kEventWiringChunk = 0x0514;
constexpr USHORT kEventRefusedChunk = 0x0515;
constexpr USHORT kActionListCountChunk = 0x0520;
constexpr int32_t kStructureVersion = 1;
// Far above any real system; guards allocations against damaged counts.
constexpr int32_t kMaxLoadedCount = 1 << 20;

template <class T>
class SystemClassDesc : public ClassDesc {
public:
    SystemClassDesc(const char* name, SClass_ID sid, Class_ID cid) : name_(name), sid_(sid), cid_(cid) {}
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new T(); }
    const TCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return sid_; }
    Class_ID ClassID() override { return cid_; }
    const TCHAR* Category() override { return ""; }
    const TCHAR* InternalName() override { return name_; }

private:
    const char* name_;
    SClass_ID sid_;
    Class_ID cid_;
};

SystemClassDesc<PFSystemObject> systemDesc("ParticleSystem", GEOMOBJECT_CLASS_ID, kPFSystemClassID);
SystemClassDesc<PFActionListObject> actionListDesc("Event", HELPER_CLASS_ID, kPFActionListClassID);
SystemClassDesc<PFGroupObject> groupDesc("ParticleGroup", GEOMOBJECT_CLASS_ID, kPFGroupClassID);

}  // namespace

// Hears the nodes a system runs without a reference (the loop test refused
// it). The watcher is no reference target, so nothing reaches it and its own
// references close no loop. It owns nothing: it lets go of a node without
// deleting it, and outside any undo step, so undo never brings a watch back
// to a watcher that is gone.
class PFSystemObject::RefusedNodeWatcher : public ReferenceMaker {
public:
    explicit RefusedNodeWatcher(PFSystemObject* system) : system_(system) {}
    ~RefusedNodeWatcher() override {
        HoldSuspendGuard noUndo;
        for (int i = 0; i < NumRefs(); ++i) ReplaceReference(i, nullptr, FALSE);
    }
    RefusedNodeWatcher(const RefusedNodeWatcher&) = delete;
    RefusedNodeWatcher& operator=(const RefusedNodeWatcher&) = delete;

    void Watch(INode* node) {
        if (!node || std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end()) return;
        HoldSuspendGuard noUndo;
        nodes_.push_back(nullptr);
        if (ReplaceReference(NumRefs() - 1, node, FALSE) != REF_SUCCEED) nodes_.pop_back();
    }
    std::vector<INode*> Nodes() const {
        std::vector<INode*> nodes;
        for (INode* node : nodes_)
            if (node) nodes.push_back(node);
        return nodes;
    }

    int NumRefs() override { return static_cast<int>(nodes_.size()); }
    RefTargetHandle GetReference(int i) override {
        return i >= 0 && i < NumRefs() ? nodes_[static_cast<size_t>(i)] : nullptr;
    }
    void SetReference(int i, RefTargetHandle target) override {
        if (i >= 0 && i < NumRefs()) nodes_[static_cast<size_t>(i)] = dynamic_cast<INode*>(target);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&, RefMessage message) override {
        if (auto* node = dynamic_cast<INode*>(hTarget)) system_->RefusedNodeMessage(node, message);
        return REF_SUCCEED;
    }

private:
    PFSystemObject* system_;
    std::vector<INode*> nodes_;
};

ClassDesc* GetPFSystemDesc() { return &systemDesc; }
ClassDesc* GetPFActionListDesc() { return &actionListDesc; }
ClassDesc* GetPFGroupDesc() { return &groupDesc; }

void PFActionListObject::AppendAction(INode* actionNode) {
    actions_.push_back(nullptr);
    ReplaceReference(static_cast<int>(actions_.size() - 1), actionNode, FALSE);
}

RefTargetHandle PFActionListObject::GetReference(int i) { return GetAction(i); }

void PFActionListObject::SetReference(int i, RefTargetHandle target) {
    // Only a node fits; anything else (a damaged file) leaves the slot empty.
    if (i >= 0 && i < NumActions()) actions_[static_cast<size_t>(i)] = dynamic_cast<INode*>(target);
}

IOResult PFActionListObject::Save(ISave* isave) {
    isave->BeginChunk(kActionListCountChunk);
    bool ok = WriteRaw(isave, static_cast<int32_t>(actions_.size()));
    isave->EndChunk();
    return ok ? IO_OK : IO_ERROR;
}

IOResult PFActionListObject::Load(ILoad* iload) {
    IOResult result;
    bool counted = false;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == kActionListCountChunk) {
            int32_t count = 0;
            counted = ReadRaw(iload, count) && count >= 0 && count <= kMaxLoadedCount;
            actions_.assign(counted ? static_cast<size_t>(count) : 0, nullptr);
        }
        iload->CloseChunk();
    }
    // Without its slots the list takes none of its action nodes; the system
    // keeps its own record of the event's actions and runs them still.
    lostOnLoad_ = !counted;
    if (lostOnLoad_) iload->RegisterPostLoadCallback(&tellLoss_);
    return IO_OK;
}

// The scene node whose object (directly or under a modifier stack) is `object`.
static INode* FindNodeOf(ReferenceTarget* target, Object* object, int depth = 0);

void PFActionListObject::TellLossAfterLoad::proc(ILoad*) {
    if (!list_->lostOnLoad_) return;
    list_->lostOnLoad_ = false;
    INode* node = FindNodeOf(list_, list_);
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System",
                          "The event \"%s\" lost its list of actions (its stored count is damaged or missing): it "
                          "lists no actions, and its particle system runs the actions it saved for the event.",
                          node ? node->GetName() : "");
}

BaseInterface* PFActionListObject::GetInterface(Interface_ID id) {
    if (id == PFACTIONLIST_INTERFACE) return static_cast<IPFActionList*>(this);
    return HelperObject::GetInterface(id);
}

INode* PFActionListObject::GetAction(int index) const {
    return index >= 0 && index < NumActions() ? actions_[static_cast<size_t>(index)] : nullptr;
}

BaseInterface* PFGroupObject::GetInterface(Interface_ID id) {
    if (id == PARTICLEGROUP_INTERFACE) return static_cast<IParticleGroup*>(this);
    return GeomObject::GetInterface(id);
}

PFSystemObject::PFSystemObject() {
    engine_.SetSystemObject(this, nullptr);
    RegisterNotification(OnNodeDeleting, this, NOTIFY_SCENE_PRE_DELETED_NODE);
}

PFSystemObject::~PFSystemObject() {
    UnRegisterNotification(OnNodeDeleting, this, NOTIFY_SCENE_PRE_DELETED_NODE);
    refusedWatcher_.reset();
}

void PFSystemObject::WatchRefused(INode* node) {
    if (!refusedWatcher_) refusedWatcher_ = std::make_unique<RefusedNodeWatcher>(this);
    refusedWatcher_->Watch(node);
}

std::vector<INode*> PFSystemObject::RefusedNodes() const {
    return refusedWatcher_ ? refusedWatcher_->Nodes() : std::vector<INode*>();
}

void PFSystemObject::RefusedNodeMessage(INode* node, RefMessage message) {
    // As for a node the system references (NotifyRefChanged).
    if (message == REFMSG_TARGET_DELETED)
        engine_.RemoveActionsOf(node);
    else if (message == kMsgPFCacheCleared)
        engine_.Reset();
    else if (message == REFMSG_CHANGE)
        ActionChanged();
}

void PFSystemObject::ActionChanged() {
    // What the system computed no longer follows from its graph, so the next
    // update starts again (or from a recorded state). A change an action
    // makes to itself while the system steps is part of that step.
    if (!engine_.IsUpdating()) engine_.Reset();
}

void PFSystemObject::OnNodeDeleting(void* param, NotifyInfo* info) {
    if (info) static_cast<PFSystemObject*>(param)->NodeDeleting(static_cast<INode*>(info->callParam));
}

void PFSystemObject::NodeDeleting(INode* node) {
    if (!node) return;
    engine_.RemoveActionsOf(node);
}

BaseInterface* PFSystemObject::GetInterface(Interface_ID id) {
    if (BaseInterface* found = engine_.GetInterface(id)) return found;
    if (id == PFINITIALEVENTS_INTERFACE) return static_cast<IPFInitialEvents*>(this);
    return GeomObject::GetInterface(id);
}

void PFSystemObject::SetSystemNode(INode* node) {
    systemNode_ = node;
    engine_.SetSystemObject(this, node);
    for (int i = 0; i < NumGroups() && i < engine_.NumEvents(); ++i) {
        Object* object = groups_[static_cast<size_t>(i)] ? groups_[static_cast<size_t>(i)]->GetObjectRef() : nullptr;
        if (auto* group = dynamic_cast<PFGroupObject*>(object))
            group->Bind(node, engine_.GetEvent(i)->GetNode(), engine_.GetEvent(i));
    }
}

ParticleEvent* PFSystemObject::AddEvent(INode* actionList, const ParticleBirth& birth, const char* groupName) {
    ParticleEvent* event = engine_.AddEvent(actionList);
    event->SetBirth(birth);
    Object* listObject = actionList ? GetPFObject(actionList->GetObjectRef()) : nullptr;
    auto* list = listObject ? static_cast<IPFActionList*>(listObject->GetInterface(PFACTIONLIST_INTERFACE)) : nullptr;
    std::vector<INode*> added;
    for (int i = 0; list && i < list->NumActions(); ++i) {
        INode* node = list->GetAction(i);
        Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
        if (!object) continue;
        auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
        if (auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE)))
            event->AddOperator(op, action, object, node);
        else if (auto* test = static_cast<IPFTest*>(object->GetInterface(PFTEST_INTERFACE)))
            event->AddTest(test, nullptr, action, object, node);
        else
            continue;
        added.push_back(node);
    }
    // The group node: other systems reach the event's particles through it.
    auto* group = new PFGroupObject(systemNode_, actionList, event);
    INode* groupNode = GetCOREInterface()->CreateObjectNode(group, groupName);
    event->SetGroupNode(groupNode);
    // Rebuild the reference list: groups first, then the action nodes, then
    // the action lists.
    std::vector<INode*> groups = groups_, actions = actionNodes_, lists = eventLists_;
    groups.push_back(groupNode);
    actions.insert(actions.end(), added.begin(), added.end());
    lists.push_back(actionList);
    DeleteAllRefsFromMe();
    groups_.assign(groups.size(), nullptr);
    actionNodes_.assign(actions.size(), nullptr);
    eventLists_.assign(lists.size(), nullptr);
    std::vector<INode*> all = groups;
    all.insert(all.end(), actions.begin(), actions.end());
    all.insert(all.end(), lists.begin(), lists.end());
    // A refused reference (the node reaches this system again) is not a
    // failure of the event: the watcher hears the node instead, and the log
    // tells of the refusal.
    std::string refused;
    for (size_t i = 0; i < all.size(); ++i) {
        if (ReplaceReference(static_cast<int>(i), all[i], FALSE) == REF_SUCCEED || !all[i]) continue;
        WatchRefused(all[i]);
        refused += std::string(refused.empty() ? "" : ", ") + "\"" + all[i]->GetName() + "\"";
    }
    if (!refused.empty())
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System",
                              "The particle system \"%s\" cannot reference %s: each leads back to the system "
                              "(a reference would close a loop). The system runs them, hears their changes "
                              "without a reference and saves them with its events.",
                              systemNode_ ? systemNode_->GetName() : "", refused.c_str());
    return event;
}

ObjectState PFSystemObject::Eval(TimeValue t) {
    // Frame-based rates follow the scene's frame length.
    if (GetCOREInterface()->GetTicksPerFrame() != engine_.GetTicksPerFrame()) {
        engine_.SetTicksPerFrame(GetCOREInterface()->GetTicksPerFrame());
        engine_.Reset();
    }
    engine_.UpdateToTime(t);
    return ObjectState(this, Interval(t, t));
}

int PFSystemObject::RenderBegin(TimeValue, ULONG) {
    engine_.SetRenderState(true);
    return 1;
}

int PFSystemObject::RenderEnd(TimeValue) {
    engine_.SetRenderState(false);
    return 1;
}

INode*& PFSystemObject::Slot(size_t k) {
    if (k < groups_.size()) return groups_[k];
    k -= groups_.size();
    if (k < actionNodes_.size()) return actionNodes_[k];
    return eventLists_[k - actionNodes_.size()];
}

RefTargetHandle PFSystemObject::GetReference(int i) {
    if (i < 0 || i >= NumRefs()) return nullptr;
    return Slot(static_cast<size_t>(i));
}

void PFSystemObject::SetReference(int i, RefTargetHandle target) {
    if (i < 0 || i >= NumRefs()) return;
    Slot(static_cast<size_t>(i)) = dynamic_cast<INode*>(target);
}

RefResult PFSystemObject::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID& partID, RefMessage message) {
    if (message == REFMSG_TARGET_DELETED) {
        // An action node going away takes its action out of the events while
        // the action still exists to let go of its containers.
        for (INode* node : actionNodes_)
            if (node == hTarget) engine_.RemoveActionsOf(node);
        return REF_SUCCEED;
    }
    if (message == kMsgPFCacheCleared) {
        // Stored particle data of an action was dropped: start again at the
        // next update.
        engine_.Reset();
        return REF_SUCCEED;
    }
    if (message == REFMSG_CHANGE) {
        // An action (or an event's list) changed what it does.
        const auto named = [&](const std::vector<INode*>& nodes) {
            return std::find(nodes.begin(), nodes.end(), hTarget) != nodes.end();
        };
        if (named(actionNodes_) || named(eventLists_)) ActionChanged();
        return REF_SUCCEED;
    }
    if (message == kMsgPFUpdateToTime) {
        // Synchronous: the sender reads the group's container right after.
        if (auto* t = reinterpret_cast<TimeValue*>(partID)) engine_.UpdateToTime(*t);
        return REF_STOP;
    }
    return REF_SUCCEED;
}

IOResult PFSystemObject::Save(ISave* isave) {
    bool ok = true;
    isave->BeginChunk(kSystemStructureChunk);
    isave->BeginChunk(kStructureHeaderChunk);
    ok = WriteRaw(isave, kStructureVersion) && WriteRaw(isave, static_cast<int32_t>(engine_.NumEvents())) &&
         WriteRaw(isave, static_cast<int32_t>(actionNodes_.size()));
    isave->EndChunk();
    for (int e = 0; ok && e < engine_.NumEvents(); ++e) {
        const ParticleEvent& event = *engine_.GetEvent(e);
        const ParticleBirth& birth = event.GetBirth();
        isave->BeginChunk(kStructureEventChunk);
        isave->BeginChunk(kEventBirthChunk);
        int32_t numbers[5] = {birth.enabled ? 1 : 0, birth.amount, birth.emitStart, birth.emitStop,
                              birth.useRate ? 1 : 0};
        ok = WriteRaw(isave, numbers) && WriteRaw(isave, birth.ratePerFrame);
        isave->EndChunk();
        isave->BeginChunk(kEventWiringChunk);
        ok = ok && WriteRaw(isave, static_cast<int32_t>(event.NumActions()));
        // The nodes the system could not reference, by object index (-1:
        // referenced, or none): the event's list, then each action.
        const auto objectIndex = [&](INode* node) {
            return static_cast<int32_t>(isave->GetRefID(static_cast<ReferenceMaker*>(node)));
        };
        const size_t listSlot = static_cast<size_t>(e);
        const bool listRefused =
            event.GetNode() && (listSlot >= eventLists_.size() || eventLists_[listSlot] != event.GetNode());
        std::vector<int32_t> refused{listRefused ? objectIndex(event.GetNode()) : -1,
                                     static_cast<int32_t>(event.NumActions())};
        bool anyRefused = listRefused;
        for (int a = 0; ok && a < event.NumActions(); ++a) {
            const ParticleEvent::Action& action = event.GetAction(a);
            int32_t next = -1;
            ParticleEvent* target = action.next;
            if (!target && action.test) target = engine_.FindEvent(action.test->GetNextActionList(action.node));
            for (int k = 0; target && k < engine_.NumEvents(); ++k)
                if (engine_.GetEvent(k) == target) next = k;
            int32_t slot = -1;
            for (size_t k = 0; action.node && k < actionNodes_.size(); ++k)
                if (actionNodes_[k] == action.node) slot = static_cast<int32_t>(k);
            ok = WriteRaw(isave, slot) && WriteRaw(isave, next);
            const bool actionRefused = slot < 0 && action.node;
            refused.push_back(actionRefused ? objectIndex(action.node) : -1);
            anyRefused = anyRefused || actionRefused;
        }
        isave->EndChunk();
        // Only events with such a node have the chunk, so other systems save
        // as they always did.
        if (ok && anyRefused) {
            isave->BeginChunk(kEventRefusedChunk);
            ULONG written = 0;
            const ULONG bytes = static_cast<ULONG>(refused.size() * sizeof(int32_t));
            ok = isave->Write(refused.data(), bytes, &written) == IO_OK && written == bytes;
            isave->EndChunk();
        }
        isave->EndChunk();
    }
    isave->EndChunk();
    if (!ok) return IO_ERROR;
    isave->BeginChunk(kSystemEngineChunk);
    IOResult result = engine_.Save(isave);
    isave->EndChunk();
    return result;
}

IOResult PFSystemObject::LoadStructure(ILoad* iload) {
    int32_t header[3] = {};
    bool haveHeader = false;
    std::vector<ParticleBirth> births;
    std::vector<std::vector<std::pair<int, int>>> wiring;
    // Per event: the object indexes of the nodes it could not reference
    // (the list's, then one per action); empty for an event without any.
    std::vector<std::vector<int32_t>> refusals;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        bool ok = true;
        if (iload->CurChunkID() == kStructureHeaderChunk) {
            ok = ReadRaw(iload, header) && header[0] == kStructureVersion && header[1] >= 0 &&
                 header[1] <= kMaxLoadedCount && header[2] >= 0 && header[2] <= kMaxLoadedCount;
            haveHeader = ok;
        } else if (iload->CurChunkID() == kStructureEventChunk) {
            ParticleBirth birth;
            std::vector<std::pair<int, int>> actions;
            std::vector<int32_t> refused;
            bool haveBirth = false, haveWiring = false;
            IOResult sub = IO_END;
            while (ok && (sub = iload->OpenChunk()) == IO_OK) {
                if (iload->CurChunkID() == kEventBirthChunk) {
                    int32_t numbers[5] = {};
                    ok = ReadRaw(iload, numbers) && ReadRaw(iload, birth.ratePerFrame);
                    birth.enabled = numbers[0] != 0;
                    birth.amount = numbers[1];
                    birth.emitStart = numbers[2];
                    birth.emitStop = numbers[3];
                    birth.useRate = numbers[4] != 0;
                    haveBirth = ok;
                } else if (iload->CurChunkID() == kEventWiringChunk) {
                    int32_t count = 0;
                    ok = ReadRaw(iload, count) && count >= 0 && count <= kMaxLoadedCount &&
                         iload->CurChunkLength() == sizeof(int32_t) * (2 * static_cast<ULONG>(count) + 1);
                    for (int32_t a = 0; ok && a < count; ++a) {
                        int32_t pair[2] = {-1, -1};
                        ok = ReadRaw(iload, pair);
                        actions.emplace_back(pair[0], pair[1]);
                    }
                    haveWiring = ok;
                } else if (iload->CurChunkID() == kEventRefusedChunk) {
                    // The list's index, the number of actions, one index per action.
                    const ULONG length = iload->CurChunkLength();
                    ok = length >= 2 * sizeof(int32_t) && length % sizeof(int32_t) == 0 &&
                         length / sizeof(int32_t) <= static_cast<ULONG>(kMaxLoadedCount) + 2;
                    if (ok) {
                        refused.assign(length / sizeof(int32_t), -1);
                        ULONG read = 0;
                        ok = iload->Read(refused.data(), length, &read) == IO_OK && read == length;
                    }
                }
                iload->CloseChunk();
            }
            if (ok && (sub != IO_END || !haveBirth || !haveWiring)) ok = false;
            // It names the event's actions, in their order.
            if (ok && !refused.empty())
                ok = refused[1] == static_cast<int32_t>(actions.size()) && refused.size() == actions.size() + 2;
            for (size_t k = 0; ok && k < refused.size(); ++k)
                if (k != 1 && refused[k] < -1) ok = false;
            births.push_back(birth);
            wiring.push_back(std::move(actions));
            refusals.push_back(std::move(refused));
        }
        iload->CloseChunk();
        if (!ok) return IO_ERROR;
    }
    if (result != IO_END || !haveHeader || static_cast<int32_t>(births.size()) != header[1]) return IO_ERROR;
    for (const auto& actions : wiring)
        for (auto [slot, next] : actions)
            if (slot < -1 || slot >= header[2] || next < -1 || next >= header[1]) return IO_ERROR;
    // Only a system without events takes a structure; another one keeps its own.
    if (engine_.NumEvents() != 0) return engine_.NumEvents() == header[1] ? IO_OK : IO_ERROR;

    for (const ParticleBirth& birth : births) engine_.AddEvent(nullptr)->SetBirth(birth);
    // The slots the stream fills once this Load returns.
    groups_.assign(births.size(), nullptr);
    actionNodes_.assign(static_cast<size_t>(header[2]), nullptr);
    eventLists_.assign(births.size(), nullptr);
    // Every place is made before the stream is asked to fill any, so none moves.
    loadedRefusals_.assign(births.size(), LoadedRefusals());
    for (size_t e = 0; e < refusals.size(); ++e) {
        const std::vector<int32_t>& refused = refusals[e];
        if (refused.empty()) continue;
        loadedRefusals_[e].actions.assign(wiring[e].size(), nullptr);
        if (refused[0] >= 0) iload->RecordBackpatch(refused[0], &loadedRefusals_[e].list);
        for (size_t k = 0; k < wiring[e].size(); ++k)
            if (refused[k + 2] >= 0) iload->RecordBackpatch(refused[k + 2], &loadedRefusals_[e].actions[k]);
    }
    loadedWiring_ = std::move(wiring);
    return IO_OK;
}

IOResult PFSystemObject::Load(ILoad* iload) {
    // A system is always saved whole: a part that is missing or cannot be
    // read is lost, and the system goes on with what it has. The loss is
    // told once the system knows its node (RebuildEvents), naming the system
    // and what it runs with, instead of the loader's bare failure.
    IOResult result;
    // Only a system without events takes a structure (LoadStructure); one
    // that has them keeps them, and its running state, when a part is lost.
    const bool fresh = engine_.NumEvents() == 0;
    bool structureRead = false, engineRead = false;
    while ((result = iload->OpenChunk()) == IO_OK) {
        // The running state fills the events read before it (the structure
        // is written first), so it is lost with them.
        if (iload->CurChunkID() == kSystemStructureChunk)
            structureRead = LoadStructure(iload) == IO_OK;
        else if (iload->CurChunkID() == kSystemEngineChunk && structureRead)
            engineRead = engine_.Load(iload) == IO_OK;
        iload->CloseChunk();
    }
    if (!structureRead && fresh)
        loadLoss_ =
            "lost its events and its running state (their stored data is damaged or missing): it runs "
            "without events and gives no particles";
    else if (!engineRead && fresh)
        loadLoss_ =
            "lost its saved running state (its stored data is damaged or missing): it starts again from "
            "its start and steps to the scene's time itself";
    else if (!structureRead || !engineRead)
        loadLoss_ = std::string("could not read its stored ") +
                    (structureRead ? "running state" : "events and running state") +
                    " (damaged or missing): it keeps the events and the running state it had";
    iload->RegisterPostLoadCallback(&rebuild_);
    return IO_OK;
}

static INode* FindNodeOf(ReferenceTarget* target, Object* object, int depth) {
    for (int i = 0; i < target->NumDependents(); ++i) {
        ReferenceMaker* dependent = target->GetDependent(i);
        if (auto* node = dynamic_cast<INode*>(dependent)) {
            if (GetPFObject(node->GetObjectRef()) == object) return node;
        } else if (auto* derived = dynamic_cast<IDerivedObject*>(dependent); derived && depth < 8) {
            if (INode* node = FindNodeOf(derived, object, depth + 1)) return node;
        }
    }
    return nullptr;
}

void PFSystemObject::RebuildEvents() {
    std::vector<std::vector<std::pair<int, int>>> wiring = std::move(loadedWiring_);
    loadedWiring_.clear();
    std::vector<LoadedRefusals> refusals = std::move(loadedRefusals_);
    loadedRefusals_.clear();
    // A stream's object is a reference maker; only a node is taken.
    const auto asNode = [](void* object) {
        return object ? dynamic_cast<INode*>(static_cast<ReferenceMaker*>(object)) : nullptr;
    };
    // The node is not saved with the system (it references the system, not
    // the other way round): find it again among the dependents, so the
    // actions and the groups see the system node as before the save.
    if (!systemNode_) {
        if (INode* node = FindNodeOf(this, this)) {
            systemNode_ = node;
            engine_.SetSystemObject(this, node);
        }
    }
    if (!loadLoss_.empty())
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System", "The particle system \"%s\" %s.",
                              systemNode_ ? systemNode_->GetName() : "", std::exchange(loadLoss_, "").c_str());
    // The scene's range is in place now: a running state that does not fit
    // it, or holds a value no system has, is dropped and the load report
    // names the system.
    const std::string dropped = engine_.CheckLoadedState(GetCOREInterface()->GetAnimRange(),
                                                           GetCOREInterface()->GetTicksPerFrame());
    if (!dropped.empty())
        GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Particle System",
                              "The saved running state of the particle system \"%s\" is dropped: %s. The system "
                              "starts again from its start and steps to the scene's time itself.",
                              systemNode_ ? systemNode_->GetName() : "", dropped.c_str());
    if (static_cast<int>(wiring.size()) != engine_.NumEvents()) return;
    refusals.resize(wiring.size());
    for (size_t e = 0; e < wiring.size(); ++e) {
        // A list the system could not reference was saved by its object index.
        INode* list = eventLists_[e];
        if (!list && (list = asNode(refusals[e].list)) != nullptr) WatchRefused(list);
        engine_.GetEvent(static_cast<int>(e))->SetNode(list);
    }
    for (size_t e = 0; e < wiring.size(); ++e) {
        ParticleEvent* event = engine_.GetEvent(static_cast<int>(e));
        for (size_t k = 0; k < wiring[e].size(); ++k) {
            const auto [slot, next] = wiring[e][k];
            INode* node = slot >= 0 && static_cast<size_t>(slot) < actionNodes_.size()
                              ? actionNodes_[static_cast<size_t>(slot)]
                              : nullptr;
            // So was an action node; the system hears it through the watcher.
            const bool refused = !node && slot < 0 && k < refusals[e].actions.size() &&
                                 (node = asNode(refusals[e].actions[k])) != nullptr;
            Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
            if (!object) continue;  // its class is missing here: the event runs without it
            auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
            if (auto* op = static_cast<IPFOperator*>(object->GetInterface(PFOPERATOR_INTERFACE))) {
                event->AddOperator(op, action, object, node);
            } else if (auto* test = static_cast<IPFTest*>(object->GetInterface(PFTEST_INTERFACE))) {
                ParticleEvent* target = next >= 0 ? engine_.GetEvent(next) : nullptr;
                // A test that routes by node gets its wire back and keeps routing by node.
                auto* simple = dynamic_cast<PFSimpleTest*>(object);
                if (simple && target) {
                    simple->SetNextActionList(target->GetNode(), node);
                    event->AddTest(test, nullptr, action, object, node);
                } else {
                    event->AddTest(test, target, action, object, node);
                }
            } else {
                continue;
            }
            if (refused) WatchRefused(node);
        }
        Object* groupObject = groups_[e] ? groups_[e]->GetObjectRef() : nullptr;
        if (auto* group = dynamic_cast<PFGroupObject*>(groupObject)) group->Bind(systemNode_, event->GetNode(), event);
        event->SetGroupNode(groups_[e]);
    }
}

int PFSystemObject::NumInitialActionLists() {
    int count = 0;
    for (int i = 0; i < engine_.NumEvents(); ++i)
        if (engine_.GetEvent(i)->GetBirth().enabled) ++count;
    return count;
}

INode* PFSystemObject::GetInitialActionList(int index) {
    for (int i = 0; i < engine_.NumEvents(); ++i)
        if (engine_.GetEvent(i)->GetBirth().enabled && index-- == 0) return engine_.GetEvent(i)->GetNode();
    return nullptr;
}
