// Output channels kept between steps: the spares of one item for one
// container and the scope through which its evaluation takes them.
//
// Channels are kept only up to kKeptCountLimit (65,536) particles: below it
// an allocation is a noticeable share of a step, above it two spares per item
// and container would hold megabytes between steps for little gain. Spares go
// with the container's Release and with the item. integration.speed's
// SteadyStep test counts the allocations of a steady step.
#include "core/OutputChannelSpares.h"

#include "core/CVNChannelInterfaces.h"
#include "host/particles/ChannelStorage.h"
#include "host/particles/ParticleContainer.h"

namespace {

thread_local OutputChannelSpares* t_currentSpares = nullptr;

Class_ID ClassOf(IObject* channel) {
    auto* part = ChannelPart<IParticleChannel>(channel, PARTICLECHANNEL_INTERFACE);
    return part ? part->GetClassID() : Class_ID(0, 0);
}

template <class T>
void DropValues(IObject* channel, ULONG word) {
    if (auto* write = ChannelPart<IParticleChannelValueW<T>>(channel, ParticleWriteID(word)))
        write->SetValue(ChannelDefault<T>::Value());
}

}  // namespace

bool OutputChannelSpares::Keep(IObject* channel) {
    if (!channel || channel->UseCount() != 1) return false;
    bool issued = false;
    for (IObject*& entry : issued_)
        if (entry == channel) {
            entry = nullptr;
            issued = true;
        }
    if (!issued) return false;
    // A large channel is not kept: over that many particles an allocation is
    // a small share of the step, while two spares per item and container
    // would hold megabytes between steps.
    auto* amount = ChannelPart<IParticleChannelAmountR>(channel, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (amount && amount->Count() > kKeptCountLimit) return false;
    if (kept_[kKept - 1]) {
        kept_[0]->ReleaseIObject();
        for (int i = 1; i < kKept; ++i) kept_[i - 1] = kept_[i];
        kept_[kKept - 1] = nullptr;
    }
    for (IObject*& slot : kept_)
        if (!slot) {
            slot = channel;
            break;
        }
    return true;
}

bool OutputChannelSpares::WasIssued(const IObject* channel) const {
    if (!channel) return false;
    for (const IObject* entry : issued_)
        if (entry == channel) return true;
    return false;
}

IObject* OutputChannelSpares::Make(Class_ID channelClass) {
    // Only a full set is drawn from: the newest spare may still share its
    // values with what the last step wrote, and a spare whose values are
    // shared would have to copy them before it could be written.
    for (int i = 0; kept_[kKept - 1] && i < kKept; ++i) {
        IObject* spare = kept_[i];
        if (!spare || ClassOf(spare) != channelClass) continue;
        for (int k = i + 1; k < kKept; ++k) kept_[k - 1] = kept_[k];
        kept_[kKept - 1] = nullptr;
        Issued(spare);
        return spare;
    }
    IObject* made = CreateParticleChannel(channelClass);
    if (made) Issued(made);
    return made;
}

void OutputChannelSpares::Issued(IObject* channel) {
    issued_[nextIssued_] = channel;
    nextIssued_ = (nextIssued_ + 1) % kIssued;
}

void OutputChannelSpares::Clear() {
    for (IObject*& slot : kept_) {
        if (slot) slot->ReleaseIObject();
        slot = nullptr;
    }
    for (IObject*& entry : issued_) entry = nullptr;
}

SpareChannelScope::SpareChannelScope(OutputChannelSpares* spares) : outer_(t_currentSpares) {
    t_currentSpares = spares;
}

SpareChannelScope::~SpareChannelScope() { t_currentSpares = outer_; }

IObject* NewStepChannel(Class_ID channelClass) {
    return t_currentSpares ? t_currentSpares->Make(channelClass) : CreateParticleChannel(channelClass);
}

void DropChannelValues(IObject* channel) {
    const Class_ID kind = ClassOf(channel);
    if (kind == ParticleChannelClassID(kBoolChannelClassWord))
        DropValues<bool>(channel, kBoolChannelWord);
    else if (kind == ParticleChannelClassID(kIntChannelClassWord))
        DropValues<int>(channel, kIntChannelWord);
    else if (kind == ParticleChannelClassID(kFloatChannelClassWord))
        DropValues<float>(channel, kFloatChannelWord);
    else if (kind == ParticleChannelClassID(kPTVChannelClassWord))
        DropValues<PreciseTimeValue>(channel, kPTVChannelWord);
    else if (kind == ParticleChannelClassID(kPoint3ChannelClassWord))
        DropValues<Point3>(channel, kPoint3ChannelWord);
    else if (kind == ParticleChannelClassID(kQuatChannelClassWord))
        DropValues<Quat>(channel, kQuatChannelWord);
    else if (kind == ParticleChannelClassID(kMatrix3ChannelClassWord))
        DropValues<Matrix3>(channel, kMatrix3ChannelWord);
}
