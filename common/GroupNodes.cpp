// Group heads and pickable particle operator nodes.
#include "common/GroupNodes.h"

#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

namespace CorvaneShared {

// Climbs from a grouped node through the heads above it and remembers the last closed one met.
// Open heads are passed over but do not end the climb: with closed A over open B over the node, B
// is skipped and A is answered. The pickable functions below walk a node tree depth first and set
// the exposure of nodes whose particle object a predicate accepts.
INode* GetOutermostClosedGroupHead(INode* node) {
    if (!node || !node->IsGroupMember()) return node;
    INode* candidate = node;
    INode* current = node;
    while (current && current->IsGroupMember()) {
        INode* head = current->GetParentNode();
        while (head && !head->IsGroupHead()) head = head->GetParentNode();
        if (!head) break;  // a member without head: nothing above it to stand for it
        if (!head->IsOpenGroupHead()) candidate = head;
        current = head;
    }
    return candidate;
}

void MarkNodesPickable(INode* node, bool flag, bool (*wanted)(Object* pfObject)) {
    if (!node || !wanted) return;
    Object* object = node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr;
    if (object && wanted(object)) {
        if (auto* exposure = dynamic_cast<INodeExposure*>(node->GetInterface(NODE_EXPOSURE_INTERFACE))) {
            // SetExposed runs with m_updating at 0; the former value is put back afterwards, so
            // the interface's state outlives the call unchanged.
            const BYTE kept = exposure->m_updating;
            exposure->m_updating = 0;
            exposure->SetExposed(flag, 0);
            exposure->m_updating = kept;
        }
    }
    // Children are visited even when this node was not wanted.
    for (int i = 0; i < node->NumberOfChildren(); ++i) MarkNodesPickable(node->GetChildNode(i), flag, wanted);
}

void MarkGroupSelectionNodesPickable(INode* node, bool flag) {
    MarkNodesPickable(node, flag,
                      [](Object* object) { return object->GetInterface(PFGROUPSELECTION_INTERFACE) != nullptr; });
}

}  // namespace CorvaneShared
