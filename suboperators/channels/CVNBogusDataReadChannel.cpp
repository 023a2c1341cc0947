// The constant read channels and their container.
#include "suboperators/channels/CVNBogusDataReadChannel.h"

#include <span>

#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

namespace {

// Builds seven constant read channels and hands them out through one shared container, by position
// or by read id. One template makes them all: each holds a single value and returns it whatever
// index is asked, and the template's second argument sets the read id. The container creates its
// members in its constructor and owns them, so the pointers it gives out are borrowed and last
// only as long as it does.
constexpr int kNameString = 1060;

// One member: answers its read interface with `value` for every index. The
// value span holds the one value (the member is global and has no count).
template <class Read, ULONG Word>
class ConstantRead : public Read {
public:
    using T = typename Read::value_type;
    explicit ConstantRead(const T& value) : value_(value) {}
    bool IsGlobal() const override { return true; }
    const T& GetValue(int) const override { return value_; }
    const T& GetValue() const override { return value_; }
    // The span points at value_ itself and has length 1 whatever the number of particles, so a
    // reader must not index it by particle.
    std::span<const T> GetValues() const override { return std::span<const T>(&value_, 1); }

protected:
    Interface_ID CurrentReadID() const override { return ParticleReadID(Word); }

private:
    T value_;
};

using BoolRead = ConstantRead<IParticleChannelBoolR, kBoolChannelWord>;
using IntRead = ConstantRead<IParticleChannelIntR, kIntChannelWord>;
using FloatRead = ConstantRead<IParticleChannelFloatR, kFloatChannelWord>;
using TimeRead = ConstantRead<IParticleChannelPTVR, kPTVChannelWord>;
using Point3Read = ConstantRead<IParticleChannelPoint3R, kPoint3ChannelWord>;
using QuatRead = ConstantRead<IParticleChannelQuatR, kQuatChannelWord>;
using MatrixRead = ConstantRead<IParticleChannelMatrix3R, kMatrix3ChannelWord>;

Matrix3 Identity() {
    Matrix3 m;
    m.IdentityMatrix();
    return m;
}

}  // namespace

CVNBogusDataReadChannel::CVNBogusDataReadChannel() {
    members_[0] = new BoolRead(false);
    members_[1] = new IntRead(0);
    members_[2] = new FloatRead(0.0f);
    members_[3] = new TimeRead(PreciseTimeValue(0, 0.0f));
    members_[4] = new Point3Read(Point3(0.0f, 0.0f, 0.0f));
    // The last component has to be 1: four zeros would not be a rotation.
    members_[5] = new QuatRead(Quat(0.0f, 0.0f, 0.0f, 1.0f));
    members_[6] = new MatrixRead(Identity());
}

CVNBogusDataReadChannel::~CVNBogusDataReadChannel() {
    for (int i = kMembers - 1; i >= 0; --i) {
        delete members_[i];
        members_[i] = nullptr;
    }
}

const char* CVNBogusDataReadChannel::GetIObjectName() {
    const char* name = GetString(kNameString);
    return name ? name : "";
}

BaseInterface* CVNBogusDataReadChannel::GetInterfaceAt(int index) const {
    return index >= 0 && index < kMembers ? members_[index] : nullptr;
}

BaseInterface* CVNBogusDataReadChannel::GetInterface(Interface_ID id) {
    // Unlike ParticleChannelComposite, this does not pass an unknown id on to IObject, so nothing
    // but the seven members can answer.
    for (BaseInterface* member : members_)
        if (member->GetID() == id) return member;
    return nullptr;
}

CVNBogusDataReadChannel* GetBogusDataReadChannel() {
    // Made once, on first use; destroyed when the module unloads.
    static CVNBogusDataReadChannel instance;
    return &instance;
}

}  // namespace SubOperators
