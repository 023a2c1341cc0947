// ParticleChannelPair: a particle channel holding per particle a Pair value: a vector and an integer, made of host
// channels (stored in the order vector, integer). Custom data channels of the Pair type (Output New and its readers)
// are channels of this class. Consumers read and write the values only through the sub-channels' interfaces that the
// typed parts hand out.
#pragma once

#include "core/CVNChannelInterfaces.h"
#include "suboperators/channels/ParticleChannelComposite.h"

class ClassDesc;

namespace SubOperators {

class ParticleChannelPair : public ParticleChannelComposite {
public:
    static constexpr Class_ID kClassID{0x6bdb0403, kParticleClassWord};
    ParticleChannelPair();

protected:
    BaseInterface* TypedReadPart() override { return &read_; }
    BaseInterface* TypedWritePart() override { return &write_; }

private:
    struct ReadPart : IParticleChannelPairR {
        explicit ReadPart(ParticleChannelPair& owner) : owner(owner) {}
        Interface_ID GetID() override { return owner.GetReadID(); }
        IParticleChannelIntR* GetIntChannel() override {
            return owner.SubPart<IParticleChannelIntR>(1, ParticleReadID(kIntChannelWord));
        }
        IParticleChannelPoint3R* GetPoint3Channel() override {
            return owner.SubPart<IParticleChannelPoint3R>(0, ParticleReadID(kPoint3ChannelWord));
        }
        ParticleChannelPair& owner;
    };
    struct WritePart : IParticleChannelPairW {
        explicit WritePart(ParticleChannelPair& owner) : owner(owner) {}
        Interface_ID GetID() override { return owner.GetWriteID(); }
        IParticleChannelIntW* GetIntChannel() override {
            return owner.SubPart<IParticleChannelIntW>(1, ParticleWriteID(kIntChannelWord));
        }
        IParticleChannelPoint3W* GetPoint3Channel() override {
            return owner.SubPart<IParticleChannelPoint3W>(0, ParticleWriteID(kPoint3ChannelWord));
        }
        ParticleChannelPair& owner;
    };
    ReadPart read_{*this};
    WritePart write_{*this};
};

// The class descriptor (not public; the particle channel sub-class).
ClassDesc* GetParticleChannelPairDesc();

}  // namespace SubOperators
