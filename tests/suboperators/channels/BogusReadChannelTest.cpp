// The constant read channels: neutral values at any index, read ids only.
#include <gtest/gtest.h>

#include "suboperators/channels/CVNBogusDataReadChannel.h"

using namespace SubOperators;

namespace {

// Fetches each typed read interface of the one shared constant channel and checks that its value
// stays neutral whatever index is asked for. The helper builds the read id from a channel word and
// casts the answer, so an unanswered id or a wrong type comes back as null. The test therefore
// asserts all seven pointers before using them, and reads once more after the release calls.
template <class R>
R* Read(IObject* c, ULONG word) {
    return dynamic_cast<R*>(c->GetInterface(ParticleReadID(word)));
}

TEST(BogusReadChannel, NeutralValuesAtAnyIndex) {
    CVNBogusDataReadChannel* c = GetBogusDataReadChannel();
    ASSERT_EQ(c, GetBogusDataReadChannel());
    EXPECT_STREQ(c->GetIObjectName(), "Bogus Data Read Channel");
    EXPECT_EQ(c->NumInterfaces(), 7);
    // Seven interfaces take the indices 0 to 6, so 7 and -1 are the nearest ones outside at either
    // end.
    EXPECT_EQ(c->GetInterfaceAt(7), nullptr);
    EXPECT_EQ(c->GetInterfaceAt(-1), nullptr);

    auto* b = Read<IParticleChannelBoolR>(c, kBoolChannelWord);
    auto* i = Read<IParticleChannelIntR>(c, kIntChannelWord);
    auto* f = Read<IParticleChannelFloatR>(c, kFloatChannelWord);
    auto* t = Read<IParticleChannelPTVR>(c, kPTVChannelWord);
    auto* p = Read<IParticleChannelPoint3R>(c, kPoint3ChannelWord);
    auto* q = Read<IParticleChannelQuatR>(c, kQuatChannelWord);
    auto* m = Read<IParticleChannelMatrix3R>(c, kMatrix3ChannelWord);
    ASSERT_TRUE(b && i && f && t && p && q && m);
    EXPECT_EQ(c->GetInterfaceAt(0), b);
    EXPECT_EQ(c->GetInterfaceAt(6), m);
    for (int index : {-1, 0, 1000000}) {
        EXPECT_FALSE(b->GetValue(index));
        EXPECT_EQ(i->GetValue(index), 0);
        EXPECT_EQ(f->GetValue(index), 0.0f);
        EXPECT_EQ(t->GetTick(index), 0);
        EXPECT_EQ(t->GetFraction(index), 0.0f);
        EXPECT_EQ(p->GetValue(index), Point3(0, 0, 0));
        EXPECT_EQ(q->GetValue(index), Quat(0, 0, 0, 1));
    }
    Matrix3 identity;
    identity.IdentityMatrix();
    EXPECT_TRUE(m->GetValue().Equals(identity));
    EXPECT_EQ(m->GetValue(12).GetRow(3), Point3(0, 0, 0));
    EXPECT_TRUE(b->IsGlobal() && i->IsGlobal() && m->IsGlobal());
    // The box is the single point at the origin, not an empty box.
    Box3 box = p->GetBBox();
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.pmin, Point3(0, 0, 0));
    EXPECT_EQ(box.pmax, Point3(0, 0, 0));
    EXPECT_EQ(p->GetMaxLengthValue(), 0.0f);
    // Write ids are not answered; releasing does nothing.
    EXPECT_EQ(c->GetInterface(ParticleWriteID(kBoolChannelWord)), nullptr);
    // GetBogusDataReadChannel hands the same object to each caller, so a release that destroyed it
    // would leave the others with a dangling pointer. The read below goes through the same c to
    // show it still answers.
    c->ReleaseIObject();
    c->DeleteIObject();
    EXPECT_EQ(Read<IParticleChannelIntR>(c, kIntChannelWord)->GetValue(3), 0);
}

}  // namespace
