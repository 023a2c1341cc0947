// The particle channel interfaces by data type, as the graph reads and writes
// the objects that travel along wires, and the Test channel through which a
// Data Test's outputs hand over their verdicts.
//
// The seven simple types map onto the host's standard value channels. Pair and
// Complex are channels of the system's own (created by the sub-operator
// module) made of host sub-channels: their typed parts hand out the read or
// write interface of each sub-channel, and values are read and written only
// through those.
#pragma once

#include "core/CVNRawDataType.h"
#include "host/particles/ParticleChannels.h"

constexpr ULONG kPairChannelWord = 0x12dd1702;
constexpr ULONG kComplexChannelWord = 0x12dd1703;
constexpr ULONG kTestChannelWord = 0x12dd1704;
constexpr Class_ID kTestChannelClassID(0x6bdb0405, kParticleClassWord);

class IParticleChannelPairR : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleReadID(kPairChannelWord); }
    virtual IParticleChannelIntR* GetIntChannel() = 0;
    virtual IParticleChannelPoint3R* GetPoint3Channel() = 0;
};
class IParticleChannelPairW : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleWriteID(kPairChannelWord); }
    virtual IParticleChannelIntW* GetIntChannel() = 0;
    virtual IParticleChannelPoint3W* GetPoint3Channel() = 0;
};
class IParticleChannelComplexR : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleReadID(kComplexChannelWord); }
    virtual IParticleChannelIntR* GetIntChannel() = 0;
    virtual IParticleChannelPoint3R* GetPoint3Channel() = 0;
    virtual IParticleChannelPTVR* GetTimeChannel() = 0;
};
class IParticleChannelComplexW : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleWriteID(kComplexChannelWord); }
    virtual IParticleChannelIntW* GetIntChannel() = 0;
    virtual IParticleChannelPoint3W* GetPoint3Channel() = 0;
    virtual IParticleChannelPTVW* GetTimeChannel() = 0;
};
// A Data Test's verdicts: per particle a pass flag and an exit time. The
// channel is private to its test and answers these parts under the test's own
// ids.
class IParticleChannelTestR : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleReadID(kTestChannelWord); }
    virtual IParticleChannelBoolR* GetBoolChannel() = 0;
    virtual IParticleChannelPTVR* GetTimeChannel() = 0;
};
class IParticleChannelTestW : public BaseInterface {
public:
    Interface_ID GetID() override { return ParticleWriteID(kTestChannelWord); }
    virtual IParticleChannelBoolW* GetBoolChannel() = 0;
    virtual IParticleChannelPTVW* GetTimeChannel() = 0;
};

// The first word of the channel interfaces of a type; 0 for types that are
// not particle channels.
constexpr ULONG ChannelWordOfType(int type) {
    switch (type) {
        case 1:
            return kBoolChannelWord;
        case 2:
            return kIntChannelWord;
        case 3:
            return kFloatChannelWord;
        case 4:
            return kPTVChannelWord;
        case 5:
            return kPoint3ChannelWord;
        case 6:
            return kQuatChannelWord;
        case 7:
            return kMatrix3ChannelWord;
        case 8:
            return kPairChannelWord;
        case 9:
            return kComplexChannelWord;
        default:
            return 0;
    }
}

// Typed access to an IObject's parts (null when the object lacks them).
template <class I>
I* ChannelPart(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

// Collapses a channel whose particles all hold equal values into one global
// value. Answers true when it made the channel global.
bool CollapseUniformChannel(IObject* channel, CVNRawDataType type);
