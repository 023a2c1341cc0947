// The minimal display and render operators.
#include "host/particles/PFDisplayOperators.h"

#include "host/particles/ParticleChannelMaps.h"
#include "host/scene/Viewport.h"

#include <algorithm>

namespace {

// Two particle operators share one mechanism here: a private boolean channel per operator, found
// again by using the operator itself as owner. Proceed must run first, since it creates that
// channel through EnsureOperatorVisibility and marks new particles visible; drawing and counting
// afterwards only look it up. Display sets a fallback colour and HitTest sets up a pick region,
// then both go through DrawMarkers, so what can be picked follows the same visibility test as what
// is drawn. The descriptors at the top create the operators and are the same objects that each
// instance returns as its class descriptor.
template <class Op>
class OperatorDesc : public ClassDesc {
public:
    OperatorDesc(Class_ID id, const char* name) : id_(id), name_(name) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new Op; }
    const TCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const TCHAR* Category() override { return "Particle Operators"; }
    const TCHAR* InternalName() override { return name_; }

private:
    Class_ID id_;
    const char* name_;
};

OperatorDesc<PFOperatorDisplay> displayDesc(kPFDisplayOperatorClassID, "DisplayParticles");
OperatorDesc<PFOperatorRender> renderDesc(kPFRenderOperatorClassID, "RenderParticles");

template <class I>
I* Find(IObject* c, Interface_ID id) {
    return c ? static_cast<I*>(c->GetInterface(id)) : nullptr;
}

}  // namespace

ClassDesc* GetPFDisplayOperatorDesc() { return &displayDesc; }
ClassDesc* GetPFRenderOperatorDesc() { return &renderDesc; }

// Returns the read side of the channel, or null if either side can't be obtained; both Proceed
// methods report that null as failure. Calling it again on the same container leaves the values of
// older particles as they are, unless the channel asks to be initialised.
IParticleChannelBoolR* EnsureOperatorVisibility(IObject* container, Object* owner, INode* creator) {
    auto* cc = Find<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    if (!cc) return nullptr;
    const Interface_ID readID = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    const Interface_ID writeID = ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY);
    bool initialise = false;
    // The read and write ids are requested together so that both name the same channel, and owner
    // keeps it apart from the other operator's channel. The call reports through initialise
    // whether the values still have to be filled in.
    auto* write = static_cast<IParticleChannelBoolW*>(
        cc->EnsureInterface(writeID, ParticleChannelClassID(kBoolChannelClassWord), true, readID, writeID, true,
                            creator, owner, &initialise));
    if (!write) return nullptr;
    IObject* channel = cc->GetPrivateInterface(readID, owner, nullptr);
    auto* read = channel ? static_cast<IParticleChannelBoolR*>(channel->GetInterface(readID)) : nullptr;
    auto* isNew = Find<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
    // With no old values to preserve, one SetValue covers the whole channel.
    if (initialise || (isNew && isNew->IsAllNew())) {
        write->SetValue(true);
    } else if (isNew && !isNew->IsAllOld()) {
        // In a mixed container only new entries are written, so particles hidden earlier stay
        // hidden. With five particles of which 3 and 4 are new, entries 0 to 2 keep their values.
        std::span<bool> visible = write->GetWritableValues();
        for (size_t i = 0; i < visible.size(); ++i)
            if (isNew->IsNew(static_cast<int>(i))) visible[i] = true;
    }
    return read;
}

// ---- display ----

ClassDesc* PFOperatorDisplay::GetClassDesc() const { return &displayDesc; }

BaseInterface* PFOperatorDisplay::GetInterface(Interface_ID id) {
    // The cast picks the IPFViewport base subobject, whose address can differ from that of the
    // operator. Other ids fall through to the base classes, which answer for the action and
    // operator interfaces.
    if (id == PFVIEWPORT_INTERFACE) return static_cast<IPFViewport*>(this);
    return PFSimpleOperator::GetInterface(id);
}

bool PFOperatorDisplay::Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue&, Object*, INode*,
                                INode* actionNode, IPFIntegrator*) {
    return EnsureOperatorVisibility(container, this, actionNode) != nullptr;
}

bool PFOperatorDisplay::DrawMarkers(IObject* container, GraphicsWindow* gw, bool vertexColors) {
    auto* position = Find<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION));
    if (!gw || !position) return false;
    auto* cc = Find<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    const Interface_ID readID = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    // This is a lookup only. If Proceed hasn't made the channel yet, visible stays null and the
    // loops below draw every particle.
    IObject* channel = cc ? cc->GetPrivateInterface(readID, this, nullptr) : nullptr;
    auto* visible = channel ? static_cast<IParticleChannelBoolR*>(channel->GetInterface(readID)) : nullptr;
    std::span<const Point3> points = position->GetValues();
    // The vertex colours (map channel 0) when asked for and the container holds them.
    IParticleChannelMapR* colors = nullptr;
    if (vertexColors) {
        // The container can't be null here, because a position channel was found in it.
        BaseInterface* part = container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING));
        auto* mapping = dynamic_cast<IParticleChannelMappingR*>(part);
        if (mapping && mapping->GetMapSupport(0)) colors = mapping->GetMapReadChannel(0);
    }
    if (!colors) {
        // No colour is set in this branch, so the markers take whatever line colour the caller
        // left in gw.
        for (size_t i = 0; i < points.size(); ++i)
            if (!visible || visible->GetValue(static_cast<int>(i))) gw->marker(&points[i], POINT_MRKR);
        return true;
    }
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    for (size_t i = 0; i < points.size(); ++i) {
        if (visible && !visible->GetValue(static_cast<int>(i))) continue;
        const Tab<Point3>* list = colors->GetUVVert(static_cast<int>(i));
        // Only the first entry of a particle's colour list is used, and an absent or empty list
        // gives black. Components are clamped to 0 to 1 before they reach setColor, so 1.4 becomes
        // 1 and -0.2 becomes 0.
        const Point3 c = list && list->Count() > 0 ? (*list)[0] : Point3(0.0f, 0.0f, 0.0f);
        gw->setColor(LINE_COLOR, clamp(c.x), clamp(c.y), clamp(c.z));
        gw->marker(&points[i], POINT_MRKR);
    }
    return true;
}

int PFOperatorDisplay::Display(IObject* container, TimeValue, Object*, INode*, INode*, ViewExp* vpt, int) {
    if (!vpt) return 0;
    GraphicsWindow* gw = vpt->getGW();
    // Red is the low byte. The default 0x00FFFF00 therefore unpacks to red 0, green 255 and blue
    // 255, which is 0, 1, 1 after the division.
    gw->setColor(LINE_COLOR, (wireColor_ & 0xFF) / 255.0f, ((wireColor_ >> 8) & 0xFF) / 255.0f,
                 ((wireColor_ >> 16) & 0xFF) / 255.0f);
    return DrawMarkers(container, gw, true) ? 1 : 0;
}

// A hit when a marker Display would draw lies in the pick region: the
// markers are drawn against the region, as the viewport hit tests any
// drawing, within the pixels an object's hit test allows.
int PFOperatorDisplay::HitTest(IObject* container, TimeValue, Object*, INode*, INode*, ViewExp* vpt, int type,
                               int crossing, int, IPoint2* p) {
    if (!vpt || !p) return 0;
    constexpr int kHitPixels = 4;
    GraphicsWindow* gw = vpt->getGW();
    HitRegion region;
    MakeHitRegion(region, type, crossing, kHitPixels, p);
    // The order matters: the region is set and the old hit code cleared before drawing, and the
    // code is read before the region is removed. The region is a local passed by address, so it
    // must be cleared before returning.
    gw->setHitRegion(&region);
    gw->clearHitCode();
    // Colours are skipped because they can't affect a hit. The result can be ignored too: without
    // positions nothing is drawn and the hit code stays clear.
    DrawMarkers(container, gw, false);
    const bool hit = gw->checkHitCode();
    gw->clearHitRegion();
    return hit ? 1 : 0;
}

void PFOperatorDisplay::GetWorldBoundBox(IObject* container, TimeValue, Object*, INode*, INode*, ViewExp*, Box3& box) {
    // The box is enlarged, not replaced, so callers can accumulate several containers. The bounds
    // come from the position channel without consulting visibility.
    if (auto* position = Find<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION)))
        box += position->GetBBox();
}

void PFOperatorDisplay::GetLocalBoundBox(IObject* container, TimeValue t, Object* system, INode* systemNode,
                                         INode* groupNode, ViewExp* vpt, Box3& box) {
    GetWorldBoundBox(container, t, system, systemNode, groupNode, vpt, box);
}

// ---- render ----

ClassDesc* PFOperatorRender::GetClassDesc() const { return &renderDesc; }

BaseInterface* PFOperatorRender::GetInterface(Interface_ID id) {
    if (id == PFRENDER_INTERFACE) return static_cast<IPFRender*>(this);
    return PFSimpleOperator::GetInterface(id);
}

bool PFOperatorRender::Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue&, Object*, INode*,
                               INode* actionNode, IPFIntegrator*) {
    return EnsureOperatorVisibility(container, this, actionNode) != nullptr;
}

int PFOperatorRender::NumRenderedParticles(IObject* container, TimeValue) {
    auto* cc = Find<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    const Interface_ID readID = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    IObject* channel = cc ? cc->GetPrivateInterface(readID, this, nullptr) : nullptr;
    auto* visible = channel ? static_cast<IParticleChannelBoolR*>(channel->GetInterface(readID)) : nullptr;
    // Without a channel the count is 0, whereas DrawMarkers treats the same case as all visible.
    // Otherwise each true entry adds one, so true, false, true gives 2.
    if (!visible) return 0;
    int rendered = 0;
    for (bool v : visible->GetValues()) rendered += v ? 1 : 0;
    return rendered;
}
