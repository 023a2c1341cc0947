// A particle system in a viewport. The system draws nothing itself: for each
// event (with its particle container and group node), every action of that
// event that is a display operator is asked to draw, hit test or bound the
// container's particles, or to enlarge a redraw rectangle by what it draws
// beyond them. An event without a display operator shows nothing.
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/Viewport.h"

namespace {

// Calls f(viewport, container, group node) for every display operator of
// every event of the system.
template <class F>
void ForEachDisplay(PFSystemObject* system, F f) {
    ParticleSystemEngine& engine = system->Engine();
    for (int e = 0; e < engine.NumEvents(); ++e) {
        ParticleEvent* event = engine.GetEvent(e);
        if (!event) continue;
        INode* group = e < system->NumGroups() ? system->GetGroupNode(e) : nullptr;
        IObject* container = event->GetContainer();
        for (int a = 0; a < event->NumActions(); ++a) {
            Object* obj = event->GetAction(a).object;
            if (!obj) continue;
            auto* viewport = static_cast<IPFViewport*>(obj->GetInterface(PFVIEWPORT_INTERFACE));
            if (viewport) f(viewport, container, group);
        }
    }
}

}  // namespace

int PFSystemObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
    if (!vpt) return 0;
    ForEachDisplay(this, [&](IPFViewport* v, IObject* container, INode* group) {
        // Particle positions are in world space.
        vpt->getGW()->setTransform(Matrix3());
        v->Display(container, t, this, inode, group, vpt, flags);
    });
    return 0;
}

int PFSystemObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    int hit = 0;
    if (!vpt) return 0;
    ForEachDisplay(this, [&](IPFViewport* v, IObject* container, INode* group) {
        vpt->getGW()->setTransform(Matrix3());
        if (!hit && v->HitTest(container, t, this, inode, group, vpt, type, crossing, flags, p)) hit = 1;
    });
    return hit;
}

void PFSystemObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    box.Init();
    ForEachDisplay(this, [&](IPFViewport* v, IObject* container, INode* group) {
        Box3 part;
        v->GetWorldBoundBox(container, t, this, inode, group, vpt, part);
        if (!part.IsEmpty()) box += part;
    });
}

void PFSystemObject::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    box.Init();
    ForEachDisplay(this, [&](IPFViewport* v, IObject* container, INode* group) {
        Box3 part;
        v->GetLocalBoundBox(container, t, this, inode, group, vpt, part);
        if (!part.IsEmpty()) box += part;
    });
}

void PFSystemObject::MaybeEnlargeViewportRect(TimeValue t, ViewExp* vpt, RECT& rect) {
    if (!vpt) return;
    ForEachDisplay(this, [&](IPFViewport* v, IObject* container, INode*) {
        v->MaybeEnlargeViewportRect(container, t, vpt, rect);
    });
}
