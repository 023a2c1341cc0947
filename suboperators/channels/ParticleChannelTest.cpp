// ParticleChannelTest: its layout, class descriptor and script descriptors.
#include "suboperators/channels/ParticleChannelTest.h"

namespace SubOperators {

namespace {

const CompositeChannelLayout kLayout{
    ParticleChannelTest::kClassID,
    "ParticleChannelTest",
    ParticleReadID(kTestChannelWord),
    ParticleWriteID(kTestChannelWord),
    2,
    {ParticleChannelClassID(kPTVChannelClassWord), ParticleChannelClassID(kBoolChannelClassWord)}};

class ParticleChannelTestDesc : public ParticleChannelDesc {
public:
    void* Create(BOOL) override { return static_cast<IObject*>(new ParticleChannelTest); }
    Class_ID ClassID() override { return ParticleChannelTest::kClassID; }
    const TCHAR* InternalName() override { return "ParticleChannelTest"; }
};

// The descriptor first: the script descriptors add themselves to it.
ParticleChannelTestDesc g_desc;
ChannelScriptDescs g_scripts(&g_desc);

}  // namespace

ParticleChannelTest::ParticleChannelTest() : ParticleChannelComposite(kLayout, g_scripts) {}

ClassDesc* GetParticleChannelTestDesc() { return &g_desc; }

}  // namespace SubOperators
