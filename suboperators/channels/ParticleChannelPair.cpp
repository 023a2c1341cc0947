// ParticleChannelPair: its layout, class descriptor and script descriptors.
#include "suboperators/channels/ParticleChannelPair.h"

namespace SubOperators {

namespace {

const CompositeChannelLayout kLayout{
    ParticleChannelPair::kClassID,
    "ParticleChannelPair",
    ParticleReadID(kPairChannelWord),
    ParticleWriteID(kPairChannelWord),
    2,
    {ParticleChannelClassID(kPoint3ChannelClassWord), ParticleChannelClassID(kIntChannelClassWord)}};

class ParticleChannelPairDesc : public ParticleChannelDesc {
public:
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleChannelPair); }
    Class_ID ClassID() override { return ParticleChannelPair::kClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelPair"; }
};

// The descriptor first: the script descriptors add themselves to it.
ParticleChannelPairDesc g_desc;
ChannelScriptDescs g_scripts(&g_desc);

}  // namespace

ParticleChannelPair::ParticleChannelPair() : ParticleChannelComposite(kLayout, g_scripts) {}

ClassDesc* GetParticleChannelPairDesc() { return &g_desc; }

}  // namespace SubOperators
