// ParticleChannelTest: a particle channel holding per particle a test result: a pass flag and a precise exit time, made
// of host channels (stored in the order time, Boolean). The Data Test step gives every container a private channel of
// this class, under its own ids, which Output Test fills. Consumers read and write the values only through the
// sub-channels' interfaces that the typed parts hand out.
#pragma once

#include "core/CVNChannelInterfaces.h"
#include "suboperators/channels/ParticleChannelComposite.h"

class ClassDesc;

namespace SubOperators {

class ParticleChannelTest : public ParticleChannelComposite {
public:
    static constexpr Class_ID kClassID{0x6bdb0405, kParticleClassWord};
    ParticleChannelTest();

protected:
    BaseInterface* TypedReadPart() override { return &read_; }
    BaseInterface* TypedWritePart() override { return &write_; }

private:
    struct ReadPart : IParticleChannelTestR {
        explicit ReadPart(ParticleChannelTest& owner) : owner(owner) {}
        Interface_ID GetID() override { return owner.GetReadID(); }
        IParticleChannelBoolR* GetBoolChannel() override {
            return owner.SubPart<IParticleChannelBoolR>(1, ParticleReadID(kBoolChannelWord));
        }
        IParticleChannelPTVR* GetTimeChannel() override {
            return owner.SubPart<IParticleChannelPTVR>(0, ParticleReadID(kPTVChannelWord));
        }
        ParticleChannelTest& owner;
    };
    struct WritePart : IParticleChannelTestW {
        explicit WritePart(ParticleChannelTest& owner) : owner(owner) {}
        Interface_ID GetID() override { return owner.GetWriteID(); }
        IParticleChannelBoolW* GetBoolChannel() override {
            return owner.SubPart<IParticleChannelBoolW>(1, ParticleWriteID(kBoolChannelWord));
        }
        IParticleChannelPTVW* GetTimeChannel() override {
            return owner.SubPart<IParticleChannelPTVW>(0, ParticleWriteID(kPTVChannelWord));
        }
        ParticleChannelTest& owner;
    };
    ReadPart read_{*this};
    WritePart write_{*this};
};

// The class descriptor (not public; the particle channel sub-class).
ClassDesc* GetParticleChannelTestDesc();

}  // namespace SubOperators
