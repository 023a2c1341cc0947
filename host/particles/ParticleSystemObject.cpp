// The particle system object, its events and groups in the scene.
#include "host/particles/ParticleSystemObject.h"

#include "host/particles/PFNotifications.h"

#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace {
constexpr USHORT kSystemEngineChunk = 0x0500;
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

PFSystemObject::PFSystemObject() { engine_.SetSystemObject(this, nullptr); }

PFSystemObject::~PFSystemObject() = default;

BaseInterface* PFSystemObject::GetInterface(Interface_ID id) {
    if (BaseInterface* found = engine_.GetInterface(id)) return found;
    if (id == PFINITIALEVENTS_INTERFACE) return static_cast<IPFInitialEvents*>(this);
    return GeomObject::GetInterface(id);
}

void PFSystemObject::SetSystemNode(INode* node) {
    systemNode_ = node;
    engine_.SetSystemObject(this, node);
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
    // Rebuild the reference list: groups first, then the action nodes.
    std::vector<INode*> groups = groups_, actions = actionNodes_;
    groups.push_back(groupNode);
    actions.insert(actions.end(), added.begin(), added.end());
    DeleteAllRefsFromMe();
    groups_.assign(groups.size(), nullptr);
    actionNodes_.assign(actions.size(), nullptr);
    for (size_t i = 0; i < groups.size(); ++i) ReplaceReference(static_cast<int>(i), groups[i], FALSE);
    for (size_t i = 0; i < actions.size(); ++i)
        ReplaceReference(static_cast<int>(groups.size() + i), actions[i], FALSE);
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

RefTargetHandle PFSystemObject::GetReference(int i) {
    if (i < 0 || i >= NumRefs()) return nullptr;
    size_t k = static_cast<size_t>(i);
    return k < groups_.size() ? groups_[k] : actionNodes_[k - groups_.size()];
}

void PFSystemObject::SetReference(int i, RefTargetHandle target) {
    if (i < 0 || i >= NumRefs()) return;
    size_t k = static_cast<size_t>(i);
    (k < groups_.size() ? groups_[k] : actionNodes_[k - groups_.size()]) = static_cast<INode*>(target);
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
    if (message == kMsgPFUpdateToTime) {
        // Synchronous: the sender reads the group's container right after.
        if (auto* t = reinterpret_cast<TimeValue*>(partID)) engine_.UpdateToTime(*t);
        return REF_STOP;
    }
    return REF_SUCCEED;
}

IOResult PFSystemObject::Save(ISave* isave) {
    isave->BeginChunk(kSystemEngineChunk);
    IOResult result = engine_.Save(isave);
    isave->EndChunk();
    return result;
}

IOResult PFSystemObject::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult chunkResult = IO_OK;
        if (iload->CurChunkID() == kSystemEngineChunk) chunkResult = engine_.Load(iload);
        iload->CloseChunk();
        if (chunkResult != IO_OK) return chunkResult;
    }
    return result == IO_END ? IO_OK : result;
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
