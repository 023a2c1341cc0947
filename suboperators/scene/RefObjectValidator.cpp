// The judgement of a candidate node for a Select Object:
// 1. without an owner nothing is accepted; an empty value (clearing) always is;
// 2. a group member stands for its outermost closed group head, which
//    replaces it in the value and is judged instead;
// 3. with the loop test, a node that depends on the owner is refused, and for
//    particle systems under the systems type so is one whose events hold an
//    action that depends on the owner (the owner's own Data Operator);
// 4. the type decides: systems accept exactly particle systems; "All" and
//    "Geometry" refuse them; "All" also refuses objects answering the older
//    interface 0x1050; "Geometry" accepts a node when it or any node below it
//    evaluates to geometry that converts to a triangle mesh.
#include "suboperators/scene/RefObjectValidator.h"

#include <vector>

#include "host/base/Interval.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/PFActions.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {
namespace {

bool DependsOn(ReferenceTarget* candidate, ReferenceTarget* owner) {
    return candidate && candidate->TestForLoop(FOREVER, owner) != REF_SUCCEED;
}

IPFActionList* ActionListOf(INode* event) {
    Object* object = event && event->GetObjectRef() ? GetPFObject(event->GetObjectRef()) : nullptr;
    return object ? dynamic_cast<IPFActionList*>(object->GetInterface(PFACTIONLIST_INTERFACE)) : nullptr;
}

// Whether an action of the system's events depends on the owner.
bool SystemEventsDependOn(INode* system, ReferenceTarget* owner) {
    Tab<INode*> events;
    CollectSystemEvents(system, events);
    for (int e = 0; e < events.Count(); ++e) {
        IPFActionList* actions = ActionListOf(events[e]);
        if (!actions) continue;
        for (int a = 0; a < actions->NumActions(); ++a)
            if (DependsOn(actions->GetAction(a), owner)) return true;
    }
    return false;
}

// The node or a node below it is geometry that converts to a triangle mesh.
bool HoldsGeometry(INode* candidate) {
    const TimeValue now = GetCOREInterface()->GetTime();
    std::vector<INode*> stack{candidate};
    while (!stack.empty()) {
        INode* node = stack.back();
        stack.pop_back();
        if (!node) continue;
        if (CanConvertToTriObject(node->EvalWorldState(now, TRUE).obj)) return true;
        for (int i = 0; i < node->NumberOfChildren(); ++i) stack.push_back(node->GetChildNode(i));
    }
    return false;
}

}  // namespace

RefObjectValidatorClass& TheRefObjectValidator() {
    static RefObjectValidatorClass validator;
    return validator;
}

bool IsParticleSystemNode(INode* node) { return PFSystemFromNode(node) != nullptr; }

BOOL RefObjectValidatorClass::Validate(PB2Value& v) {
    if (!owner) return FALSE;
    if (!v.r) return TRUE;
    auto* node = dynamic_cast<INode*>(v.r);
    if (!node) return FALSE;
    if (node->IsGroupMember()) {
        node = GetOutermostClosedGroupHead(node);
        v.r = node;
        if (!node) return TRUE;
    }
    const bool system = IsParticleSystemNode(node);
    if (loopTest) {
        if (DependsOn(node, owner)) return FALSE;
        if (selectionType == kSelectSystems && system && SystemEventsDependOn(node, owner)) return FALSE;
    }
    switch (selectionType) {
        case kSelectSystems:
            return system ? TRUE : FALSE;
        case kSelectAll: {
            if (system) return FALSE;
            Object* object = node->GetObjectRef();
            return object && object->GetInterface(I_OBJECT_1050) ? FALSE : TRUE;
        }
        case kSelectGeometry:
            return !system && HoldsGeometry(node) ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

}  // namespace SubOperators
