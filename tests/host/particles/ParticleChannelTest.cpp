// The standard channel classes through their interfaces: creation by class
// id, global and per-particle values, expansion on one write, value
// initialisation, wrapped ids, the amount operations, shared values, clone
// and save/load.
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"

#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

namespace {

// The primary template is only declared, so a channel type listed in ChannelTypes without a
// specialisation here does not compile. A must differ from B and from Default, or a write that
// leaked between channels would go unnoticed. B may equal Default, as it does for bool.
template <class Channel>
struct Sample;
template <>
struct Sample<ParticleChannelBool> {
    static bool A() { return true; }
    static bool B() { return false; }
    static bool Default() { return false; }
};
template <>
struct Sample<ParticleChannelInt> {
    static int A() { return 7; }
    static int B() { return -3; }
    static int Default() { return 0; }
};
template <>
struct Sample<ParticleChannelFloat> {
    static float A() { return 2.5f; }
    static float B() { return -1.0f; }
    static float Default() { return 0.0f; }
};
template <>
struct Sample<ParticleChannelPoint3> {
    static Point3 A() { return Point3(1, 2, 3); }
    static Point3 B() { return Point3(-4, 0, 9); }
    static Point3 Default() { return Point3(0, 0, 0); }
};
template <>
struct Sample<ParticleChannelQuat> {
    // Both values have unit length: 0.70710677 squared is about 0.5, and the two such components
    // add up to 1.
    static Quat A() { return Quat(0.0f, 0.0f, 0.70710677f, 0.70710677f); }
    static Quat B() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }
    static Quat Default() { return Quat(0.0f, 0.0f, 0.0f, 1.0f); }
};
template <>
struct Sample<ParticleChannelMatrix3> {
    // A differs from the default in its translation and B in row 0, so the two together touch
    // separate parts of the matrix.
    static Matrix3 A() {
        Matrix3 m;
        m.SetTrans(Point3(5, 6, 7));
        return m;
    }
    static Matrix3 B() {
        Matrix3 m;
        m.SetRow(0, Point3(2, 0, 0));
        return m;
    }
    static Matrix3 Default() { return Matrix3(); }
};
template <>
struct Sample<ParticleChannelAngAxis> {
    static AngAxis A() { return AngAxis(Point3(1, 0, 0), 0.5f); }
    static AngAxis B() { return AngAxis(Point3(0, 1, 0), -0.25f); }
    static AngAxis Default() { return AngAxis(Point3(0, 0, 1), 0.0f); }
};
template <>
struct Sample<ParticleChannelPTV> {
    // A carries a fraction beside its tick, so a save or copy that kept the whole tick alone would
    // show.
    static PreciseTimeValue A() { return PreciseTimeValue(160, 0.25f); }
    static PreciseTimeValue B() { return PreciseTimeValue(-20); }
    static PreciseTimeValue Default() { return PreciseTimeValue(0); }
};

// Values are compared exactly, with no tolerance, because storing, cloning and loading must not
// alter them. The two overloads below win over this template for their own types.
template <class T>
bool Same(const T& a, const T& b) {
    return a == b;
}
// Compares the stored fields, not the rotation they describe: axis (0, 1, 0) with angle -0.25 and
// axis (0, -1, 0) with angle 0.25 turn the same way but are not the same here.
bool Same(const AngAxis& a, const AngAxis& b) { return a.axis == b.axis && a.angle == b.angle; }
bool Same(const Matrix3& a, const Matrix3& b) {
    for (int i = 0; i < 4; ++i)
        if (!(a.GetRow(i) == b.GetRow(i))) return false;
    return true;
}

// The interfaces of one channel object, fetched once so that a test can work through them alone.
// It owns nothing: the test deletes the object itself, and every pointer here dangles from then
// on.
template <class Channel>
struct Parts {
    IObject* object;
    IParticleChannel* channel;
    IParticleChannelAmountR* amountR;
    IParticleChannelAmountW* amountW;
    typename Channel::ReadPart* read;
    typename Channel::WritePart* write;

    explicit Parts(IObject* o) : object(o) {
        // The channel interface has to come first, since it supplies the ids under which the read
        // and write parts are found below. The object must therefore answer it. The static casts
        // check nothing and rely on each id naming the type it is cast to.
        channel = static_cast<IParticleChannel*>(o->GetInterface(PARTICLECHANNEL_INTERFACE));
        amountR = static_cast<IParticleChannelAmountR*>(o->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
        amountW = static_cast<IParticleChannelAmountW*>(o->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
        read = static_cast<typename Channel::ReadPart*>(o->GetInterface(channel->GetReadID()));
        write = static_cast<typename Channel::WritePart*>(o->GetInterface(channel->GetWriteID()));
    }
};

using ChannelTypes =
    ::testing::Types<ParticleChannelBool, ParticleChannelInt, ParticleChannelFloat, ParticleChannelPoint3,
                     ParticleChannelQuat, ParticleChannelMatrix3, ParticleChannelAngAxis, ParticleChannelPTV>;

// An empty fixture that only carries the type parameter; each typed test below runs once for every
// entry of ChannelTypes. The ID channel is not in that list and has its own test further down.
template <class Channel>
class StandardChannel : public ::testing::Test {};
TYPED_TEST_SUITE(StandardChannel, ChannelTypes);

// Takes one object through its states in order: fresh, per particle, global, expanded again by a
// write, then cloned and saved. Later steps read the values left by earlier ones, so the order
// matters.
TYPED_TEST(StandardChannel, GlobalAndPerParticleValuesThroughItsInterfaces) {
    using S = Sample<TypeParam>;
    IObject* object = CreateParticleChannel(TypeParam::kClassID);
    ASSERT_NE(object, nullptr);
    Parts<TypeParam> p(object);
    ASSERT_TRUE(p.channel && p.amountR && p.amountW && p.read && p.write);
    EXPECT_EQ(p.channel->GetClassID(), TypeParam::kClassID);
    // The cast makes both sides of the comparison point at the same base part of the object. Index
    // 5 lies past the interfaces the channel offers and must answer null.
    EXPECT_EQ(object->GetInterfaceAt(3), static_cast<BaseInterface*>(p.read));
    EXPECT_EQ(object->GetInterfaceAt(5), nullptr);

    // A fresh channel holds the type's default for every new particle.
    EXPECT_TRUE(p.amountW->SetCount(4));
    EXPECT_EQ(p.amountR->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(p.read->GetValue(i), S::Default())) << i;

    p.write->SetValue(1, S::A());
    EXPECT_FALSE(p.read->IsGlobal());
    EXPECT_TRUE(Same(p.read->GetValue(1), S::A()));

    // One value for all; then one write expands, the others keep it.
    p.write->SetValue(S::B());
    EXPECT_TRUE(p.read->IsGlobal());
    EXPECT_TRUE(Same(p.read->GetValue(3), S::B()));
    // The index is far beyond the count of 4: a global channel gives its one value for whatever
    // index is asked.
    EXPECT_TRUE(Same(p.read->GetValue(100000), S::B()));
    // Starting from B for all four, this write must leave B, B, A, B. An expansion that filled the
    // others with the default would fail at slots 0 and 3, except for bool, whose B is the
    // default.
    p.write->SetValue(2, S::A());
    EXPECT_FALSE(p.read->IsGlobal());
    auto values = p.read->GetValues();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_TRUE(Same(values[0], S::B()));
    EXPECT_TRUE(Same(values[2], S::A()));
    EXPECT_TRUE(Same(values[3], S::B()));

    // Clone, then a save/load round trip into a channel made by class id.
    IObject* clone = p.channel->Clone();
    Parts<TypeParam> c(clone);
    EXPECT_TRUE(Same(c.read->GetValue(2), S::A()));
    MemorySave save;
    ASSERT_EQ(p.channel->Save(&save), IO_OK);
    // The loading channel starts with no particles, so the count of 4 checked below can only come
    // from the saved data.
    IObject* loadedObject = CreateParticleChannel(TypeParam::kClassID);
    Parts<TypeParam> l(loadedObject);
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(l.channel->Load(&load), IO_OK);
    ASSERT_EQ(l.amountR->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(l.read->GetValue(i), p.read->GetValue(i))) << i;
    // The clone and the loaded channel are objects of their own, so each of the three is deleted
    // separately.
    clone->DeleteIObject();
    loadedObject->DeleteIObject();
    object->DeleteIObject();
}

// A channel that takes another's values shares them: the two keep apart
// through every kind of write, including the amount operations.
TYPED_TEST(StandardChannel, SharedValuesStayApartAfterEitherSideWrites) {
    using S = Sample<TypeParam>;
    IObject* sourceObject = CreateParticleChannel(TypeParam::kClassID);
    IObject* takerObject = CreateParticleChannel(TypeParam::kClassID);
    Parts<TypeParam> src(sourceObject), taker(takerObject);
    ASSERT_TRUE(src.write && taker.write);
    src.amountW->SetCount(3);
    src.write->SetValue(1, S::A());

    // The taker is still empty here, so sharing has to bring the count of 3 along with the values.
    ASSERT_TRUE(taker.write->ShareValues(*src.read));
    ASSERT_EQ(taker.amountR->Count(), 3);
    EXPECT_TRUE(Same(taker.read->GetValue(1), S::A()));

    // The first write while both sides read the same values: the source must move to its own copy
    // and leave A in the taker's slot 1.
    src.write->SetValue(1, S::B());
    EXPECT_TRUE(Same(taker.read->GetValue(1), S::A()));
    // The same check from the other side, this time through the writable span instead of SetValue.
    taker.write->GetWritableValues()[0] = S::A();
    EXPECT_TRUE(Same(src.read->GetValue(0), S::Default()));
    // Removes slots 0 and 1, which leaves the source with one particle while the taker keeps its
    // three.
    src.amountW->Delete(0, 2);
    EXPECT_EQ(taker.amountR->Count(), 3);
    EXPECT_TRUE(Same(taker.read->GetValue(2), S::Default()));

    // A global source is shared as global; the taker's later write expands
    // only the taker.
    src.write->SetValue(S::A());
    // Sharing again replaces the taker's three values with the source's single global one. Its
    // count is now 1, which is why the checks below use index 0.
    ASSERT_TRUE(taker.write->ShareValues(*src.read));
    EXPECT_TRUE(taker.read->IsGlobal());
    taker.write->SetValue(0, S::B());
    EXPECT_TRUE(src.read->IsGlobal());
    EXPECT_TRUE(Same(src.read->GetValue(0), S::A()));
    EXPECT_TRUE(Same(taker.read->GetValue(0), S::B()));
    // The pointers in src are dead after this call; only the taker may be used from here on.
    sourceObject->DeleteIObject();
    // The taker outlives the channel it shared with.
    EXPECT_TRUE(Same(taker.read->GetValue(0), S::B()));
    takerObject->DeleteIObject();
}

TEST(ParticleChannel, WrappedIdsReplaceTheDefaultOnes) {
    IObject* object = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
    auto* channel = static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE));
    // This has to be asked before the ids change, to show that the default id did answer at first.
    EXPECT_NE(object->GetInterface(Interface_ID(kPoint3ChannelWord, kParticleReadWord)), nullptr);
    channel->SetReadID(ParticleReadID(PARTICLECHANNEL_POSITION));
    channel->SetWriteID(ParticleWriteID(PARTICLECHANNEL_POSITION));
    auto* read = static_cast<IParticleChannelPoint3R*>(object->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetID(), ParticleReadID(PARTICLECHANNEL_POSITION));
    // Setting an id replaces the old one and does not add a second name: the channel no longer
    // answers to its default read id.
    EXPECT_EQ(object->GetInterface(Interface_ID(kPoint3ChannelWord, kParticleReadWord)), nullptr);
    // The same first word under another kind is another interface.
    EXPECT_EQ(object->GetInterface(Interface_ID(PARTICLECHANNEL_POSITION, kParticleClassWord)), nullptr);
    object->DeleteIObject();
}

TEST(ParticleChannel, AmountOperationsKeepIdsAndBirthIndexes) {
    // The downcast is unchecked and holds only because the class id asked for is that of the ID
    // channel.
    auto* ids = static_cast<ParticleChannelID*>(CreateParticleChannel(ParticleChannelClassID(kIDChannelClassWord)));
    ASSERT_NE(ids, nullptr);
    ids->SetCount(5);
    // Birth numbers start at 100 so that they cannot be mistaken for the particle index or the
    // slot.
    for (int i = 0; i < 5; ++i) ids->SetID(i, i, 100 + i);
    Tab<int> table;
    // Each entry is the number of copies its particle leaves: particle 0 twice, 1 not at all, 2
    // once. Particles 3 and 4 lie beyond the table and vanish too, so the old particles 0, 0, 2
    // remain, born at 100, 100 and 102.
    int entries[] = {2, 0, 1};
    table.Append(3, entries);
    EXPECT_TRUE(ids->Spawn(table));
    ASSERT_EQ(ids->Count(), 3);
    EXPECT_EQ(ids->GetParticleBorn(0), 100);
    EXPECT_EQ(ids->GetParticleBorn(1), 100);
    EXPECT_EQ(ids->GetParticleIndex(2), 2);
    EXPECT_EQ(ids->GetParticleBorn(2), 102);

    // Marks slot 0, the first of the two copies of particle 0. The split takes it away and leaves
    // births 100 and 102; appending it again puts it last, giving 100, 102, 100.
    BitArray first(3);
    first.Set(0);
    IObject* split = ids->Split(first);
    auto* part = static_cast<ParticleChannelID*>(split);
    EXPECT_EQ(part->Count(), 1);
    EXPECT_EQ(part->GetParticleBorn(0), 100);
    EXPECT_EQ(ids->Count(), 2);
    // The split part keeps the channel's ids and flags.
    EXPECT_EQ(part->GetReadID(), ids->GetReadID());
    EXPECT_TRUE(ids->Append(split));
    EXPECT_EQ(ids->Count(), 3);
    EXPECT_EQ(ids->GetParticleBorn(2), 100);
    // Another class is refused and changes nothing.
    IObject* other = CreateParticleChannel(ParticleChannelClassID(kIntChannelClassWord));
    // Append copies from its argument and does not take it over, so both the refused channel and
    // the split part are still deleted by the test.
    EXPECT_FALSE(ids->Append(other));
    EXPECT_EQ(ids->Count(), 3);
    other->DeleteIObject();
    split->DeleteIObject();
    ids->DeleteIObject();
}

TEST(ParticleChannel, Point3BoxAndLongestValue) {
    ParticleChannelPoint3 channel;
    // Slot 2 is never written and keeps the default (0, 0, 0), which counts towards the box like
    // any other value.
    channel.SetCount(3);
    channel.SetValue(0, Point3(1, -2, 0));
    channel.SetValue(1, Point3(-3, 4, 2));
    Box3 box = channel.GetBBox();
    EXPECT_EQ(box.pmin, Point3(-3, -2, 0));
    EXPECT_EQ(box.pmax, Point3(1, 4, 2));
    // The answer is a length, not a point: the square root of 29, about 5.39, against about 2.24
    // for slot 0.
    EXPECT_FLOAT_EQ(channel.GetMaxLengthValue(), Length(Point3(-3, 4, 2)));
    // A global zero gives a box with no extent around one point, which must still not count as
    // empty.
    channel.SetValue(Point3(0, 0, 0));
    EXPECT_FALSE(channel.GetBBox().IsEmpty());
}

// Damages a saved channel in two ways, a count that is far too large and a file cut short. The
// first load must fail before it touches the target, so the target holds other values beforehand.
TEST(ParticleChannel, CorruptValuesChunkIsRefusedAndChangesNothing) {
    ParticleChannelFloat source;
    source.SetCount(3);
    source.SetValue(1, 4.0f);
    MemorySave save;
    ASSERT_EQ(source.Save(&save), IO_OK);
    std::vector<std::uint8_t> bytes = save.Bytes();
    // The count field of the values chunk sits after the core chunk, the
    // values chunk header, the version and the value size.
    ParticleChannelFloat probe;
    MemorySave coreOnly;
    probe.Save(&coreOnly);
    // An empty channel's values chunk has a known size of 23 bytes. Taking that off the whole
    // leaves the size of the core chunk, which is the same for the source since both have the same
    // class and ids. A change to the saved layout must be followed in these sums.
    size_t coreSize = coreOnly.Bytes().size() - (6 + 4 + 4 + 4 + 1 + 4);
    size_t countAt = coreSize + 6 + 4 + 4;
    ASSERT_LT(countAt + 4, bytes.size());
    // With the low byte first, this is the top byte of the count, which goes from 3 to 0x40000003,
    // over a billion values.
    bytes[countAt + 3] = 0x40;  // a huge count

    ParticleChannelFloat target;
    target.SetCount(2);
    target.SetValue(0, 9.0f);
    MemoryLoad load(bytes);
    EXPECT_EQ(target.Load(&load), IO_ERROR);
    // Count and value are both checked, because a load that resized first and failed later would
    // show in the count.
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetValue(0), 9.0f);

    std::vector<std::uint8_t> truncated = save.Bytes();
    // Five bytes are more than one float, so the cut reaches into the values chunk at the end of
    // the data.
    truncated.resize(truncated.size() - 5);
    MemoryLoad shortLoad(truncated);
    EXPECT_NE(target.Load(&shortLoad), IO_OK);
}

}  // namespace

namespace {

// Calls the channel by function number, as a script would, and checks each result against the
// direct interfaces. The numbers are the contract here: renumbering a function breaks this test.
TEST(ParticleChannelScript, ChannelAndAmountFunctionsDispatchToTheChannel) {
    IObject* object = CreateParticleChannel(ParticleChannelClassID(kFloatChannelClassWord));
    auto* channel = static_cast<IParticleChannel*>(object->GetInterface(PARTICLECHANNEL_INTERFACE));
    auto* amountR = static_cast<IParticleChannelAmountR*>(object->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    auto* amountW = static_cast<IParticleChannelAmountW*>(object->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE));
    ASSERT_STREQ(channel->GetDesc()->internal_name, "channel");
    EXPECT_STREQ(amountW->GetDesc()->internal_name, "amountWrite");
    // An unknown interface id gets a descriptor without functions, not a null pointer.
    EXPECT_EQ(channel->GetDescByID(Interface_ID(1, 2))->functions.size(), 0u);

    FPValue result;
    FPParams count{FPValue::Int(6)};
    ASSERT_EQ(amountW->Invoke(1, result, &count), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    // Asks to delete slots -1, 0 and 1. Only 0 and 1 exist, so 4 of the 6 particles remain, and
    // that remaining count is the result.
    FPParams range{FPValue::Int(-1), FPValue::Int(3)};
    ASSERT_EQ(amountW->Invoke(2, result, &range), FPS_OK);
    EXPECT_EQ(result.AsInt(), 4);
    ASSERT_EQ(amountR->Invoke(0, result), FPS_OK);
    EXPECT_EQ(result.AsInt(), 4);

    BitArray bits(4);
    bits.Set(0);
    // The parameter holds the address of bits, so bits has to stay alive through the call.
    FPParams split{FPValue::Pointer(TYPE_BITARRAY_BR, &bits)};
    ASSERT_EQ(amountW->Invoke(4, result, &split), FPS_OK);
    // The new channel comes back as an object pointer that the test now owns and deletes at the
    // end.
    auto* part = static_cast<IObject*>(result.iobj);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<IParticleChannelAmountR*>(part->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE))->Count(), 1);
    EXPECT_EQ(amountR->Count(), 3);

    FPParams ids{FPValue::Word(0x5500013), FPValue::Word(kParticleReadWord)};
    // Function 13 sets the read id from two words, and function 9 gives back its first word.
    ASSERT_EQ(channel->Invoke(13, result, &ids), FPS_OK);
    ASSERT_EQ(channel->Invoke(9, result), FPS_OK);
    EXPECT_EQ(result.d, 0x5500013u);
    EXPECT_NE(object->GetInterface(Interface_ID(0x5500013, kParticleReadWord)), nullptr);
    // The part was split off before the read id changed, and the two channels still count as
    // similar.
    FPParams similar{FPValue::Pointer(TYPE_IOBJECT, part)};
    ASSERT_EQ(channel->Invoke(1, result, &similar), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(channel->Invoke(15, result), FPS_NO_SUCH_FUNCTION);
    // A function that exists but lacks its argument fails with a different code from a number that
    // does not exist.
    EXPECT_EQ(amountW->Invoke(1, result), FPS_FAIL);
    part->DeleteIObject();
    object->DeleteIObject();
}

}  // namespace
