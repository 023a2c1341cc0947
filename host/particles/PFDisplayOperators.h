// The host's minimal display and render operators. Each keeps a private
// operator-visibility channel (owner: the operator) in which new particles
// are visible; the display operator draws the visible particles of a
// container as markers in the particles' vertex colours (map channel 0) when
// the container holds them, otherwise in its wire colour (and a pick hits it where one of
// those markers lies), the render operator counts what would render. Modules find them by their interfaces (IPFViewport,
// IPFRender) when they pick the operator whose visibility they read or write.
#pragma once

#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleContainer.h"

class GraphicsWindow;

constexpr Class_ID kPFDisplayOperatorClassID(0x74f93e04, 0x1eb34200);
constexpr Class_ID kPFRenderOperatorClassID(0x74f93e05, 0x1eb34200);

// The private visibility channel of `owner` in a container (ensured; new
// particles visible); null when the container has no channel container.
IParticleChannelBoolR* EnsureOperatorVisibility(IObject* container, Object* owner, INode* creator);

class PFOperatorDisplay : public PFSimpleOperator, public IPFViewport {
public:
    Class_ID ClassID() override { return kPFDisplayOperatorClassID; }
    void GetClassName(TSTR& s) override { s = "Display"; }
    ClassDesc* GetClassDesc() const override;
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleOperator::GetInterface;

    bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                 INode* systemNode, INode* actionNode, IPFIntegrator* integrator) override;

    int Display(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode, ViewExp* vpt,
                int flags) override;
    int HitTest(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode, ViewExp* vpt,
                int type, int crossing, int flags, IPoint2* p) override;
    void GetWorldBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                          ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(IObject* container, TimeValue time, Object* system, INode* systemNode, INode* groupNode,
                          ViewExp* vpt, Box3& box) override;
    DWORD GetWireColor() const override { return wireColor_; }
    void SetWireColor(DWORD color) override { wireColor_ = color; }

private:
    // Draws a marker at every particle this operator shows; false without
    // positions. With vertexColors each marker takes its particle's vertex
    // colour (map channel 0) when the container holds that channel.
    bool DrawMarkers(IObject* container, GraphicsWindow* gw, bool vertexColors);

    DWORD wireColor_ = 0x00FFFF00;  // COLORREF 0x00BBGGRR: cyan
};

class PFOperatorRender : public PFSimpleOperator, public IPFRender {
public:
    Class_ID ClassID() override { return kPFRenderOperatorClassID; }
    void GetClassName(TSTR& s) override { s = "Render"; }
    ClassDesc* GetClassDesc() const override;
    BaseInterface* GetInterface(Interface_ID id) override;
    using PFSimpleOperator::GetInterface;

    bool Proceed(IObject* container, PreciseTimeValue timeStart, PreciseTimeValue& timeEnd, Object* system,
                 INode* systemNode, INode* actionNode, IPFIntegrator* integrator) override;
    // Particles whose private visibility is on.
    int NumRenderedParticles(IObject* container, TimeValue time) override;
};

ClassDesc* GetPFDisplayOperatorDesc();
ClassDesc* GetPFRenderOperatorDesc();
