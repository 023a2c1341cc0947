// The data-operator module's shared free functions (see the header).
#include "dataoperator/module/RADudeda_GlobalFunctions.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/Object.h"

namespace RADudeda {

namespace {
// "Control" ids the validator reads.
constexpr ParamID kActivityTypeParam = 21;
constexpr ParamID kExposeActivityParam = 32;
}  // namespace

const char* GetStringOrEmpty(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

ICVNDataOperator* GetDataOperatorInterface(Object* object) {
    Object* pf = GetPFObject(object);
    return pf ? static_cast<ICVNDataOperator*>(pf->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

CStr CopyString(const CStr& text) { return text; }

// ---- scene walks ----

namespace {

// The object reference is tested before GetPFObject is called, so a null node or a node without an
// object gives null, and visitors need test only the result.
Object* PFObjectOf(INode* node) { return node && node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr; }

// Visits depth first, the node itself before its child count is read. A null node ends that
// branch, so callers may pass a null root.
template <class Visit>
void Walk(INode* node, const Visit& visit) {
    if (!node) return;
    visit(node);
    for (int i = 0; i < node->NumberOfChildren(); ++i) Walk(node->GetChildNode(i), visit);
}

}  // namespace

void CollectParticleSystemNodes(INode* node, Tab<INode*>& out) {
    Walk(node, [&out](INode* n) {
        Object* object = PFObjectOf(n);
        if (object && object->GetInterface(PFSYSTEM_INTERFACE)) out.Append(1, &n);
    });
}

INode* GetSystemNodeByHandle(ULONG handle) {
    Interface* ip = GetCOREInterface();
    INode* node = ip ? ip->GetINodeByHandle(handle) : nullptr;
    IParticleGroup* group = GetParticleGroupInterface(node);
    return group ? group->GetParticleSystem() : nullptr;
}

void MarkOperatorNodesPickable(INode* node, bool flag) {
    auto isIconlessOperator = [](Object* object) {
        if (!object || !object->GetInterface(PFOPERATOR_INTERFACE)) return false;
        auto* action = static_cast<IPFAction*>(object->GetInterface(PFACTION_INTERFACE));
        return action && !action->Has3dIcon();
    };
    Walk(node, [&](INode* n) {
        if (!isIconlessOperator(PFObjectOf(n))) return;
        if (flag) {
            // Only nodes found hidden get the property. A node that was already visible stays
            // unmarked, and the pass with flag false then leaves it visible.
            if (n->IsNodeHidden()) {
                n->SetUserPropBool(kWasHiddenProperty, TRUE);
                n->Hide(FALSE);
            }
        } else {
            BOOL wasHidden = FALSE;
            if (n->GetUserPropBool(kWasHiddenProperty, wasHidden) && wasHidden) n->Hide(TRUE);
        }
    });
    // The unary plus turns the lambda into a plain function pointer, which works only while it
    // captures nothing. Both steps thus select nodes by the same test.
    CorvaneShared::MarkNodesPickable(node, flag, +isIconlessOperator);
}

BOOL PFActivityControlMasterValidatorClass::Validate(PB2Value& v) {
    auto* node = dynamic_cast<INode*>(v.r);
    if (!owner || !node) return FALSE;
    Object* object = PFObjectOf(node);
    if (!object || !object->GetInterface(CVNDATAOPERATOR_INTERFACE)) return FALSE;
    IParamBlock2* control = object->GetParamBlock(0);
    if (!control || !control->GetInt(kExposeActivityParam) || control->GetInt(kActivityTypeParam) != 2) return FALSE;
    // The loop test comes last, once the node has qualified. A node that already depends on the
    // owner would close a cycle if the owner referenced it, so it is refused.
    return node->TestForLoop(FOREVER, owner) == REF_SUCCEED ? TRUE : FALSE;
}

// ---- free positions in the Data View ----

void FreeLocationFinder::AddItemRect(int left, int top, int right, int bottom) {
    const Corner c{right, bottom};
    // The first rectangle sets the minimums outright. Merged with their initial zeros, a lone item
    // at (100, 100) would leave them at 0.
    if (staircase.Count() == 0) {
        minX = left, minY = top;
        staircase.Append(1, &c);
        return;
    }
    minX = std::min(minX, left);
    minY = std::min(minY, top);
    int n = staircase.Count();
    // Stops at the first corner with a smaller y. The corner before it has the largest x among
    // those reaching at least as low, so it alone decides whether the new one is covered.
    int i = 0;
    while (i < n && staircase[i].y >= c.y) ++i;
    if (i < n) {
        if (i > 0 && staircase[i - 1].x >= c.x) return;  // covered
        // A corner at the same y is overwritten rather than joined by a second one, because the
        // covered test has already shown that its x is smaller.
        int k = i > 0 && staircase[i - 1].y == c.y ? i - 1 : i;
        // Later corners with no larger x lie inside the new rectangle's reach and are dropped.
        // Adding (130, 60) to (50, 100), (120, 40) replaces the second corner; adding (80, 60)
        // covers none and is inserted between them.
        int covered = 0;
        while (k + covered < n && staircase[k + covered].x <= c.x) ++covered;
        if (covered > 0) {
            staircase[k] = c;
            staircase.Delete(k + 1, covered - 1);
        } else {
            staircase.Insert(k, 1, &c);
        }
        return;
    }
    // No corner has a smaller y here, so the new one belongs at the end, and only if it reaches
    // further right.
    Corner& last = staircase[n - 1];
    if (last.x >= c.x) return;
    if (last.y == c.y)
        last.x = c.x;
    else
        staircase.Append(1, &c);
}

void FreeLocationFinder::FindLocation(int& x, int& y) const {
    int n = staircase.Count();
    if (n == 0) {
        x = originX + 16, y = originY + 16;
        return;
    }
    const Corner& first = staircase[0];
    const Corner& last = staircase[n - 1];
    int w = last.x - minX;
    int h = first.y - minY;
    int bestX, bestY, best;
    // Starts with the two outer places, right of everything at the top or below everything at the
    // left, and takes the nearer. A tie goes below.
    if (w < h)
        bestX = last.x, bestY = minY, best = w;
    else
        bestX = minX, bestY = first.y, best = h;
    // Each pair of neighbouring corners leaves a free notch. With minimums 0 and corners (50,
    // 100), (120, 40), the outer best is 100 at (0, 100); the notch (50, 40) scores 40 and wins,
    // giving (58, 48).
    for (int i = 0; i + 1 < n; ++i) {
        int cx = staircase[i].x, cy = staircase[i + 1].y;
        int distance = std::min(cx - minX, cy - minY);
        if (distance < best) bestX = cx, bestY = cy, best = distance;
    }
    x = bestX + 8, y = bestY + 8;
}

}  // namespace RADudeda
