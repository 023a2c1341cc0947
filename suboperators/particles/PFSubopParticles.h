// Particles: the sub-operator that gives each particle one aggregate of the
// particles around it, in its own container or in proxy particle systems
// that the item on socket O1 lists: the distance, ID or position of the
// closest one, the number of neighbours, the density and the direction in
// which it grows, the prevalent speed, the average of a custom data channel,
// or simply the number of particles.
//
// A neighbourhood is the sphere of the outer radius about the particle
// (Outer_Radius or socket R2), optionally weighted by a core radius and
// narrowed to a field-of-vision cone about the particle's speed (or V5).
// Neighbours are found through a particle octree built for each evaluation
// (Search Optimization on) or by testing every pair.
//
// Three links to Output New items (the proxy filter, the particle weight and
// the prevalent data) are DataChannelLinks: a reference with a kept data
// handle each, answered to the data operator as links 0, 1 and 2.
//
// This class binds the parameters, sockets, links, messages and rollout; the
// computation is ParticlesEvaluation, the frame that gathers its inputs is
// CalculateData (PFSubopParticlesFrame.cpp).
#pragma once

#include "host/params/ClassDesc2.h"
#include "host/params/IParamMap2.h"
#include "suboperators/module/DataChannelLink.h"
#include "suboperators/module/PFSubopBase.h"

namespace SubOperators {

constexpr Class_ID kPFSubopParticlesClassID(0x43ca0716, 0x21083d00);

enum ParticlesParam : ParamID {
    kParticlesType = 0,
    kParticlesUseProxyFilter = 1,
    kParticlesFilterChannel = 2,
    kParticlesFilterHandle = 3,
    kParticlesOuterRadius = 4,
    kParticlesUseCoreRadius = 5,
    kParticlesCoreRadius = 6,
    kParticlesFieldOfVision = 7,
    kParticlesFOVDirectionType = 8,
    kParticlesUseProxyParticles = 9,
    kParticlesUseR2 = 10,
    kParticlesUseR3 = 11,
    kParticlesUseR4 = 12,
    kParticlesUseV6 = 13,
    kParticlesUseWeight = 14,
    kParticlesWeightChannel = 15,
    kParticlesWeightHandle = 16,
    kParticlesPrevalentChannel = 17,
    kParticlesPrevalentHandle = 18,
    kParticlesDoubleFiltering = 19,
    kParticlesSearchOptimization = 20,
    kParticlesApproximateClosest = 21,
    kParticlesReserved = 22,  // stored; a prevalent link change clears it
};

enum ParticlesType : int {
    kParticlesClosestDistance = 0,
    kParticlesClosestIndex = 1,
    kParticlesClosestPosition = 2,
    kParticlesNeighbourCount = 3,
    kParticlesDensity = 4,
    kParticlesDensityGradient = 5,
    kParticlesPrevalentSpeed = 6,
    kParticlesPrevalentData = 7,
    kParticlesParticleCount = 8,
};
constexpr int kParticlesTypeCount = 9;

// The three links, in the order the data operator numbers them.
enum ParticlesLink : int { kLinkProxyFilter = 0, kLinkWeight = 1, kLinkPrevalent = 2 };

class PFSubopParticles : public PFSubopBase {
public:
    PFSubopParticles();

    // ---- reference target ----
    Class_ID ClassID() override { return kPFSubopParticlesClassID; }
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    ClassDesc* GetClassDesc() override;
    using ReferenceTarget::GetInterface;
    bool CalculateData(IObject* container, ICVNGlobalData* globals) override;
    bool IsValid() override;

    // ---- IPDViewItem ----
    using IPDViewItem::GetDynamicName;
    bool GetDynamicName(CStr& name, bool& extra) override;
    const char* GetDefaultName() override;
    bool HasOutput() override { return true; }
    CVNRawDataType GetOutputType() override;
    int NumInputs() override;
    int MaxInputs() override { return 6; }
    CVNRawDataType GetInputType(int i) override;
    bool CanFlip() override { return true; }

    // ---- ICVNDataExposure ----
    int NumExposedParams() override;
    const char* GetExposedParam(int i, BlockID& block, ParamID& id) override;
    int NumDataChannelLinks() override { return 3; }
    int GetLinkedDataHandle(int link) override;
    void SetDataChannelLink(int link, ReferenceTarget* creator) override;
    bool IsDataChannelLinkValid(int link, int& creatorHandle) override;
    void UpdateDataChannelLink(int link, ReferenceTarget* creator) override;
    ReferenceTarget* GetDataChannelLinkCreator(int link) override;
    void ClearExternalLinks() override;

    // The link of that number; an empty link (no block) for any other.
    DataChannelLink Link(int link) const;
    // Runs the "Select Data Channel" dialog for the link and links the
    // chosen Output New (handle, then reference, in one undo step).
    void PickLinkedItem(int link);
    // Links the Output New as a pick does; false, changing nothing, for an
    // item without a channel id or a data handle.
    bool LinkItem(int link, ReferenceTarget* creator);
    // Sends the output type's code to the open rollouts (command 101).
    void UpdateOutputTypeLabel();

    int Type() const;
    bool Flag(ParamID id) const;

private:
    // The links whose Output New no longer writes the type they read lose
    // handle and reference (inside a hold).
    void CheckLinkTypes();
};

ClassDesc2* GetPFSubopParticlesDesc();

// The output type of a Type with its switches; `linked` is the data type of
// the prevalent link's Output New (Undef without one).
CVNRawDataType ParticlesOutputType(int type, bool useCore, bool useWeight, CVNRawDataType linked);

// The falloff kernel of the prevalent averages: 1 at x = 0 falling to 0 at
// x = 1 and beyond, in single precision.
inline float ParticlesFalloff(float x) {
    if (x >= 1.0f) return 0.0f;
    return ((17.0f - 4.0f * x) * x - 22.0f) * x / 9.0f + 1.0f;
}

// The rollout's layout (command 100) from the block.
void UpdateParticlesControls(HWND dialog, IParamBlock2* block);

}  // namespace SubOperators
