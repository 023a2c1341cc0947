// CVNBogusDataReadChannel: data that looks like a sub-operator's output but
// holds nothing. It answers the host's seven standard read interfaces (Bool,
// Int, Float, precise time, Point3, Quat, Matrix3), each with one neutral
// global value for every particle index (false, 0, 0.0, time 0, the origin,
// the identity rotation, the identity matrix). A computation hands it in
// place of an operand that has no data, so that it reads every operand the
// same way. One instance exists per module, made on first use; callers only
// read it and never release it.
#pragma once

#include "host/particles/ParticleChannels.h"

namespace SubOperators {

class CVNBogusDataReadChannel : public IObject {
public:
    CVNBogusDataReadChannel();
    ~CVNBogusDataReadChannel() override;
    CVNBogusDataReadChannel(const CVNBogusDataReadChannel&) = delete;
    CVNBogusDataReadChannel& operator=(const CVNBogusDataReadChannel&) = delete;

    // "Bogus Data Read Channel" from the module's string table.
    const char* GetIObjectName() override;
    int NumInterfaces() const override { return kMembers; }
    // 0 Bool, 1 Int, 2 Float, 3 precise time, 4 Point3, 5 Quat, 6 Matrix3.
    BaseInterface* GetInterfaceAt(int index) const override;
    // The member whose read id is given; null for any other id (write ids too).
    BaseInterface* GetInterface(Interface_ID id) override;
    // The one instance is never given up through these.
    void AcquireIObject() override {}
    void ReleaseIObject() override {}
    void DeleteIObject() override {}

    static constexpr int kMembers = 7;

private:
    BaseInterface* members_[kMembers] = {};
};

// The module's one instance, made on first use.
CVNBogusDataReadChannel* GetBogusDataReadChannel();

}  // namespace SubOperators
