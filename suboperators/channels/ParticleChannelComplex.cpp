// ParticleChannelComplex: its layout, class descriptor and script descriptors.
#include "suboperators/channels/ParticleChannelComplex.h"

namespace SubOperators {

namespace {

// Defines the composite channel class whose value is split over a Point3, an Int and a precise
// time channel, in that order. The order is part of the saved format, since sub-channel i goes to
// chunk 1061 + i: the Point3 to 1061, the time to 1063.
const CompositeChannelLayout kLayout{
    ParticleChannelComplex::kClassID,
    "ParticleChannelComplex",
    ParticleReadID(kComplexChannelWord),
    ParticleWriteID(kComplexChannelWord),
    3,
    {ParticleChannelClassID(kPoint3ChannelClassWord), ParticleChannelClassID(kIntChannelClassWord),
     ParticleChannelClassID(kPTVChannelClassWord)}};

class ParticleChannelComplexDesc : public ParticleChannelDesc {
public:
    // The cast fixes which of the channel's several bases the untyped pointer refers to; their
    // addresses can differ.
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleChannelComplex); }
    Class_ID ClassID() override { return ParticleChannelComplex::kClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelComplex"; }
};

// The descriptor first: the script descriptors add themselves to it.
ParticleChannelComplexDesc g_desc;
ChannelScriptDescs g_scripts(&g_desc);

}  // namespace

ParticleChannelComplex::ParticleChannelComplex() : ParticleChannelComposite(kLayout, g_scripts) {}

ClassDesc* GetParticleChannelComplexDesc() { return &g_desc; }

}  // namespace SubOperators
