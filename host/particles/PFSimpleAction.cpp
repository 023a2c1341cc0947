// Defaults of the simple action, operator and test bases.
#include "host/particles/PFSimpleAction.h"

#include "host/params/IParamMap2.h"
#include "host/particles/PFActionState.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"

#include <cstdlib>

// Shared behaviour for actions: interface lookup, random state per container, comments per node
// and calls into the user interface. Init links a generator to a container, the state methods copy
// that generator out and back, and Release drops the link. Interface queries climb from operator
// or test to the action and then to the helper base, each level answering its own ids.
Object* GetPFObject(Object* object) { return object ? object->FindBaseObject() : nullptr; }

BaseInterface* PFSimpleAction::GetInterface(Interface_ID id) {
    if (id == PFACTION_INTERFACE) return static_cast<IPFAction*>(this);
    if (id == PVIEWITEM_INTERFACE) return static_cast<IPViewItem*>(this);
    return HelperObject::GetInterface(id);
}

bool PFSimpleAction::Init(IObject* container, Object*, INode*, Tab<Object*>&, Tab<INode*>&) {
    return randLinker_.Init(container, GetRand());
}

bool PFSimpleAction::Release(IObject* container) {
    randLinker_.Release(container);
    return true;
}

IObject* PFSimpleAction::GetCurrentState(IObject* container) {
    RandGenerator* generator = randLinker_.GetRandGenerator(container);
    if (!generator) return nullptr;
    auto* state = new PFSimpleActionState;
    // The generator is copied by value, so later draws in the container don't alter the saved
    // state.
    state->RandGeneratorSlot() = *generator;
    return state;
}

void PFSimpleAction::SetCurrentState(IObject* state, IObject* container) {
    // A state of another type, or a container without a generator, leaves everything unchanged.
    auto* saved = dynamic_cast<PFSimpleActionState*>(state);
    RandGenerator* generator = randLinker_.GetRandGenerator(container);
    if (saved && generator) *generator = saved->RandGeneratorSlot();
}

int PFSimpleAction::NewRand() {
    // One generator serves all actions and is seeded from the clock on the first call only, so
    // later calls continue the same sequence.
    static RandGenerator seeds(static_cast<std::uint32_t>(HostCalendarTime()));
    randomSeed_ = seeds.Rand0X(50000);
    return randomSeed_;
}

bool PFSimpleAction::HasComments(INode* actionNode) const {
    auto found = comments_.find(actionNode);
    return found != comments_.end() && !found->second.empty();
}

const char* PFSimpleAction::GetComments(INode* actionNode) const {
    // The lookup adds no entry for an unknown node. The returned pointer belongs to the stored
    // string and holds only until that comment changes.
    auto found = comments_.find(actionNode);
    return found == comments_.end() ? "" : found->second.c_str();
}

void PFSimpleAction::SetComments(INode* actionNode, const char* comments) {
    // Null is stored as an empty string, which HasComments reports as no comment.
    comments_[actionNode] = comments ? comments : "";
}

void PFSimpleAction::RefreshUI(WPARAM command, IParamMap2* map) const {
    if (!map) return;
    // SendMessage returns only after the window has handled the command.
    if (HWND hwnd = map->GetHWnd()) SendMessage(hwnd, WM_COMMAND, command, 0);
}

void PFSimpleAction::UpdatePViewUI(ParamID id) {
    auto* view = static_cast<IParticleObjectExt*>(GetCOREInterface(PARTICLEOBJECTEXT_INTERFACE));
    if (view) view->UpdatePViewUI(this, id);
}

BaseInterface* PFSimpleOperator::GetInterface(Interface_ID id) {
    if (id == PFOPERATOR_INTERFACE) return static_cast<IPFOperator*>(this);
    return PFSimpleAction::GetInterface(id);
}

BaseInterface* PFSimpleTest::GetInterface(Interface_ID id) {
    if (id == PFTEST_INTERFACE) return static_cast<IPFTest*>(this);
    return PFSimpleAction::GetInterface(id);
}

INode* PFSimpleTest::GetNextActionList(INode*, bool* linkActive) {
    // The flag is optional and is true exactly when a next list is set.
    if (linkActive) *linkActive = next_ != nullptr;
    return next_;
}

bool PFSimpleTest::SetNextActionList(INode* nextActionList, INode*) {
    // Null is accepted and removes the link. The node argument is ignored, so a test object has
    // one link for all its nodes.
    next_ = nextActionList;
    return true;
}
