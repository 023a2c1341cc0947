// The Complex, Pair and Test particle channels: amount operations keep the
// count and every sub-channel together and move the right particles, a
// refused operation changes nothing, the typed parts follow replaced ids,
// and channels survive the host's container save and load.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "host/particles/ParticleContainer.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"
#include "suboperators/channels/ParticleChannelTest.h"
#include "tests/suboperators/SubopsTestSupport.h"
#include "tests/support/MemoryStreams.h"

using namespace SubOperators;

namespace {

// Runs the same amount operations on Complex, Pair and Test channels and compares which particles
// remain with worked-out lists. Make creates a channel by class id and tags each particle with its
// own index; after an operation Tags reads the numbers back, and ExpectSubsFollow checks that the
// sub-channels agree with the channel's count. StuckChannel takes the place of one sub-channel to
// force a refusal halfway through an operation. The last tests cover replaced interface ids,
// cloning, and saving and loading. Channels are raw pointers, and each test ends by deleting what
// it made.
class CompositeChannels : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. CreateParticleChannel finds a class by its id,
    // so the classes must be in the directory by then. RegisterSubopsClasses skips classes already
    // filed, so other suites in the same program may call it too.
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
};

// Each particle's number is written into the channel's first sub-channel
// (the vector of Complex and Pair, the time of Test), so that the tests can
// see which particles an operation kept.
struct Kind {
    const char* name;
    Class_ID classID;
    // Takes the channel, the particle index and the number to store; readTag takes the channel and
    // index and gives that number back.
    std::function<void(IObject*, int, int)> tag;
    std::function<int(IObject*, int)> readTag;
};

// Looks the part up under the standard write id. The result is null once a channel has been given
// another id, and the tag functions use it unchecked, so tag only channels that still carry the
// standard ids.
template <class W>
W* WritePart(IObject* c, ULONG word) {
    return dynamic_cast<W*>(c->GetInterface(ParticleWriteID(word)));
}
template <class R>
R* ReadPart(IObject* c, ULONG word) {
    return dynamic_cast<R*>(c->GetInterface(ParticleReadID(word)));
}

// Tests pick entries by position, 0 for Complex, 1 for Pair and 2 for Test, so keep this order
// when adding a kind. The list is built on the first call and then lives on, which keeps
// references to its entries valid.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Complex", ParticleChannelComplex::kClassID,
         [](IObject* c, int i, int v) {
             WritePart<IParticleChannelComplexW>(c, kComplexChannelWord)
                 ->GetPoint3Channel()
                 ->SetValue(i, Point3(float(v), 0, 0));
         },
         [](IObject* c, int i) {
             // Small whole numbers are exact in a float, so the cast returns just the number that
             // was stored.
             return int(ReadPart<IParticleChannelComplexR>(c, kComplexChannelWord)->GetPoint3Channel()->GetValue(i).x);
         }},
        {"Pair", ParticleChannelPair::kClassID,
         [](IObject* c, int i, int v) {
             WritePart<IParticleChannelPairW>(c, kPairChannelWord)
                 ->GetPoint3Channel()
                 ->SetValue(i, Point3(float(v), 0, 0));
         },
         [](IObject* c, int i) {
             return int(ReadPart<IParticleChannelPairR>(c, kPairChannelWord)->GetPoint3Channel()->GetValue(i).x);
         }},
        {"Test", ParticleChannelTest::kClassID,
         [](IObject* c, int i, int v) {
             WritePart<IParticleChannelTestW>(c, kTestChannelWord)->GetTimeChannel()->SetValue(i, PreciseTimeValue(v));
         },
         [](IObject* c, int i) {
             return TimeValue(ReadPart<IParticleChannelTestR>(c, kTestChannelWord)->GetTimeChannel()->GetValue(i));
         }},
    };
    return kinds;
}

// The count is set before tagging because the particles must exist before values are written to
// them. Make(kind, 3) gives the tags 0, 1, 2. Null means that the class could not be created or is
// not a composite; otherwise the caller must delete the result.
ParticleChannelComposite* Make(const Kind& kind, int count) {
    auto* c = dynamic_cast<ParticleChannelComposite*>(CreateParticleChannel(kind.classID));
    if (!c) return nullptr;
    c->SetCount(count);
    for (int i = 0; i < count; ++i) kind.tag(c, i, i);
    return c;
}

// Uses the count the channel itself reports, so a lost or surplus particle changes the length of
// the list and not only its contents.
std::vector<int> Tags(const Kind& kind, IObject* c) {
    auto* amount = dynamic_cast<IParticleChannelAmountR*>(c->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    std::vector<int> tags;
    for (int i = 0; i < amount->Count(); ++i) tags.push_back(kind.readTag(c, i));
    return tags;
}

// Every present sub-channel holds exactly the channel's count.
void ExpectSubsFollow(ParticleChannelComposite* c, const std::string& where) {
    for (int i = 0; i < c->NumSubChannels(); ++i) {
        IObject* sub = c->SubChannel(i);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_NE(sub, nullptr) << where;
        auto* amount = dynamic_cast<IParticleChannelAmountR*>(sub->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
        EXPECT_EQ(amount->Count(), c->Count()) << where << " sub-channel " << i;
    }
}

// The size is separate from the set bits so that a case can pass an array shorter than the
// channel. Each listed bit must be below size.
BitArray Bits(int size, std::initializer_list<int> set) {
    BitArray bits(size);
    for (int i : set) bits.Set(i);
    return bits;
}

Tab<int> Table(std::initializer_list<int> values) {
    Tab<int> t;
    for (int v : values) t.Append(1, &v);
    return t;
}

// The end is exclusive: Range(3, 10) gives the seven numbers 3 to 9.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(CompositeChannels, AmountOperationsMoveTheRightParticles) {
    struct Case {
        const char* name;
        int start;
        // Cases that split nothing off return nullptr, which std::function converts to a null
        // IObject pointer. A channel that is returned belongs to the test loop, which deletes it.
        std::function<IObject*(ParticleChannelComposite&)> op;  // answers a split-off channel, if any
        std::vector<int> kept;
        std::vector<int> taken;
    };
    const std::vector<Case> cases = {
        {"delete range (-2, 5)",
         10,
         [](auto& c) {
             // The range covers -2 to 2, of which only 0, 1 and 2 exist, so 3 to 9 remain.
             c.Delete(-2, 5);
             return nullptr;
         },
         Range(3, 10),
         {}},
        {"delete range (8, 5)",
         10,
         [](auto& c) {
             // Five particles from 8 on would reach 12; only 8 and 9 exist and go.
             c.Delete(8, 5);
             return nullptr;
         },
         Range(0, 8),
         {}},
        {"delete range (12, 3)",
         10,
         [](auto& c) {
             c.Delete(12, 3);
             return nullptr;
         },
         Range(0, 10),
         {}},
        {"delete range (0, 0)",
         10,
         [](auto& c) {
             c.Delete(0, 0);
             return nullptr;
         },
         Range(0, 10),
         {}},
        {"delete bits {1, 3} of 4",
         10,
         [](auto& c) {
             // The array says nothing about particles 4 to 9, and they are kept.
             c.Delete(Bits(4, {1, 3}));
             return nullptr;
         },
         {0, 2, 4, 5, 6, 7, 8, 9},
         {}},
        {"spawn (2, 0, 1)",
         5,
         [](auto& c) {
             // Each entry is the number of copies of that particle: 0 appears twice, 1 disappears
             // and 2 stays once. The table ends before particles 3 and 4, which therefore
             // disappear as well.
             c.Spawn(Table({2, 0, 1}));
             return nullptr;
         },
         {0, 0, 2},
         {}},
        {"split {0, 2} of 4",
         4,
         [](auto& c) {
             // Particles with a set bit move to the returned channel and the others stay, both in
             // their old order.
             return c.Split(Bits(4, {0, 2}));
         },
         {1, 3},
         {0, 2}},
        // A bit array shorter than the channel: the particles past its end stay here only.
        {"split {1} of 2 on 4", 4, [](auto& c) { return c.Split(Bits(2, {1})); }, {0, 2, 3}, {1}},
        {"append 2 new",
         3,
         [](auto& c) {
             // The new particles are not tagged, so they read as the zero value.
             c.AppendNum(2);
             return nullptr;
         },
         {0, 1, 2, 0, 0},
         {}},
        {"set count down",
         5,
         [](auto& c) {
             c.SetCount(2);
             return nullptr;
         },
         {0, 1},
         {}},
        {"set count negative",
         5,
         [](auto& c) {
             // A negative count empties the channel, just as zero would.
             c.SetCount(-4);
             return nullptr;
         },
         {},
         {}},
        {"zero count",
         5,
         [](auto& c) {
             c.ZeroCount();
             return nullptr;
         },
         {},
         {}},
    };
    for (const Kind& kind : Kinds()) {
        for (const Case& test : cases) {
            std::string where = std::string(kind.name) + ": " + test.name;
            // Each case starts from a newly made channel, so no case sees what an earlier one left
            // behind.
            ParticleChannelComposite* c = Make(kind, test.start);
            ASSERT_NE(c, nullptr) << where;
            IObject* taken = test.op(*c);
            EXPECT_EQ(c->Count(), int(test.kept.size())) << where;
            EXPECT_EQ(Tags(kind, c), test.kept) << where;
            ExpectSubsFollow(c, where);
            if (taken) {
                EXPECT_EQ(Tags(kind, taken), test.taken) << where;
                ExpectSubsFollow(dynamic_cast<ParticleChannelComposite*>(taken), where + " (taken)");
                taken->DeleteIObject();
            } else {
                // Catches a split that returned nothing although particles were expected to move.
                EXPECT_TRUE(test.taken.empty()) << where;
            }
            c->DeleteIObject();
        }
    }
}

TEST_F(CompositeChannels, AppendTakesOnlyItsOwnClass) {
    const Kind& pair = Kinds()[1];
    ParticleChannelComposite* a = Make(pair, 2);
    ParticleChannelComposite* b = Make(pair, 3);
    ParticleChannelComposite* empty = Make(pair, 0);
    ParticleChannelComposite* complex = Make(Kinds()[0], 2);
    // Appending an empty channel of the same class counts as success and changes nothing, while
    // the refusal of another class answers false.
    EXPECT_TRUE(a->Append(empty));
    EXPECT_EQ(a->Count(), 2);
    EXPECT_FALSE(a->Append(complex));
    EXPECT_EQ(a->Count(), 2);
    EXPECT_TRUE(a->Append(b));
    // The particles of b follow those of a and keep their own numbers, so 0 and 1 appear twice.
    // The source b stays with the caller and is deleted below with the rest.
    EXPECT_EQ(Tags(pair, a), (std::vector<int>{0, 1, 0, 1, 2}));
    ExpectSubsFollow(a, "after append");
    for (auto* c : {a, b, empty, complex}) c->DeleteIObject();
}

// A sub-channel that follows no amount change: it stands for a sub-channel
// that cannot grow.
class StuckChannel : public IObject,
                     public IParticleChannel,
                     public IParticleChannelAmountR,
                     public IParticleChannelAmountW {
public:
    StuckChannel() : IParticleChannel(Interface_ID(1, 2), Interface_ID(1, 3)) {}
    // Each cast picks one base, because the object reaches BaseInterface through several of them.
    // Typed read and write ids get null, so this channel offers amounts but no values.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PARTICLECHANNEL_INTERFACE) return static_cast<IParticleChannel*>(this);
        if (id == PARTICLECHANNELAMOUNTR_INTERFACE) return static_cast<IParticleChannelAmountR*>(this);
        if (id == PARTICLECHANNELAMOUNTW_INTERFACE) return static_cast<IParticleChannelAmountW*>(this);
        return nullptr;
    }
    Class_ID GetClassID() const override { return Class_ID(1, 2); }
    IObject* Clone() const override { return new StuckChannel; }
    IOResult Save(ISave*) const override { return IO_OK; }
    IOResult Load(ILoad*) override { return IO_OK; }
    int MemoryUsed() const override { return 0; }
    int Count() const override { return count; }
    // The only member function here that changes the count; the tests write the field directly to
    // give it a starting value.
    void ZeroCount() override { count = 0; }
    // Agrees only to the count it already has: at 3, SetCount(3) succeeds and SetCount(5) fails.
    bool SetCount(int n) override { return n == count; }
    int Delete(const BitArray&) override { return count; }
    int Delete(int, int) override { return count; }
    IObject* Split(const BitArray&) override { return nullptr; }
    bool Spawn(const Tab<int>&) override { return false; }
    bool AppendNum(int num) override { return num < 1; }
    bool Append(IObject*) override { return false; }
    int count = 0;
};

// A refused resize leaves the count and every sub-channel as they were, so
// that no reader is promised particles a sub-channel lacks.
TEST_F(CompositeChannels, RefusedResizeChangesNothing) {
    for (const Kind& kind : Kinds()) {
        ParticleChannelComposite* c = Make(kind, 3);
        auto* stuck = new StuckChannel;
        // Matches the channel's own count, so that the sub-channels agree before the refusal and
        // any later difference comes from the refused call.
        stuck->count = 3;
        // The last sub-channel is replaced, not the first, which holds the tags and must stay
        // readable. It also lets sub-channels handled earlier change before the refusal arrives.
        // The channel owns stuck from here on, so the test does not delete it.
        c->SetSubChannel(c->NumSubChannels() - 1, stuck);
        EXPECT_FALSE(c->SetCount(5)) << kind.name;
        EXPECT_FALSE(c->AppendNum(4)) << kind.name;
        EXPECT_EQ(c->Count(), 3) << kind.name;
        EXPECT_EQ(Tags(kind, c), (std::vector<int>{0, 1, 2})) << kind.name;
        ExpectSubsFollow(c, kind.name);
        c->DeleteIObject();
    }
}

// A spawn that a sub-channel refuses leaves the count and every sub-channel
// as they were, also the sub-channels that had already spawned.
TEST_F(CompositeChannels, RefusedSpawnChangesNothing) {
    for (const Kind& kind : Kinds()) {
        ParticleChannelComposite* c = Make(kind, 3);
        auto* stuck = new StuckChannel;
        stuck->count = 3;
        c->SetSubChannel(c->NumSubChannels() - 1, stuck);
        // If accepted, this would give five particles tagged 0, 0, 2, 2, 2. Both the count and the
        // tags below would thus reveal a sub-channel that had kept its spawned state.
        EXPECT_FALSE(c->Spawn(Table({2, 0, 3}))) << kind.name;
        EXPECT_EQ(c->Count(), 3) << kind.name;
        EXPECT_EQ(Tags(kind, c), (std::vector<int>{0, 1, 2})) << kind.name;
        ExpectSubsFollow(c, kind.name);
        c->DeleteIObject();
    }
}

TEST_F(CompositeChannels, RefusedAppendChangesNothing) {
    const Kind& complex = Kinds()[0];
    ParticleChannelComposite* a = Make(complex, 2);
    ParticleChannelComposite* b = Make(complex, 3);
    // b's integer sub-channel is of another class: a's integer sub-channel
    // refuses it after the vector sub-channel has taken its particles.
    b->SetSubChannel(1, CreateParticleChannel(ParticleChannelClassID(kFloatChannelClassWord)));
    // Brings the replacement to the same three particles as the rest of b, so that the refusal is
    // about its class and not about a differing count.
    b->SetCount(3);
    EXPECT_FALSE(a->Append(b));
    EXPECT_EQ(a->Count(), 2);
    // A vector sub-channel left with b's particles would hold five entries here, so
    // ExpectSubsFollow checks the sub-channels' counts as well as the tags.
    EXPECT_EQ(Tags(complex, a), (std::vector<int>{0, 1}));
    ExpectSubsFollow(a, "after refused append");
    // A channel lacking a sub-channel refuses to append at all.
    ParticleChannelComposite* c = Make(complex, 1);
    a->SetSubChannel(2, nullptr);
    EXPECT_FALSE(a->Append(c));
    EXPECT_EQ(a->Count(), 2);
    for (auto* x : {a, b, c}) x->DeleteIObject();
}

TEST_F(CompositeChannels, InterfacesFollowReplacedIds) {
    ParticleChannelComposite* c = Make(Kinds()[2], 2);
    EXPECT_EQ(c->NumInterfaces(), 5);
    EXPECT_EQ(c->GetInterfaceAt(5), nullptr);
    EXPECT_STREQ(c->GetIObjectName(), "ParticleChannelTest");
    EXPECT_NE(c->GetInterface(ParticleReadID(kTestChannelWord)), nullptr);
    const Interface_ID privateRead(0x1234, 0x5678), privateWrite(0x1234, 0x5679);
    c->SetReadID(privateRead);
    c->SetWriteID(privateWrite);
    EXPECT_EQ(c->GetInterface(ParticleReadID(kTestChannelWord)), nullptr);
    auto* read = dynamic_cast<IParticleChannelTestR*>(c->GetInterface(privateRead));
    ASSERT_NE(read, nullptr);
    // Index 3 of the five interfaces is the typed reader; access by index and by the new id must
    // lead to the same pointer.
    EXPECT_EQ(read, c->GetInterfaceAt(3));
    EXPECT_NE(read->GetBoolChannel(), nullptr);
    EXPECT_NE(dynamic_cast<IParticleChannelTestW*>(c->GetInterface(privateWrite)), nullptr);
    // The script interfaces are the class's own.
    EXPECT_EQ(c->IParticleChannel::GetDesc()->cd, GetParticleChannelTestDesc());
    FPValue result;
    // The cast chooses the amount reader among the bases that can be invoked. Function 0 answers
    // the count, 2 as passed to Make.
    EXPECT_EQ(static_cast<IParticleChannelAmountR*>(c)->Invoke(0, result), FPS_OK);
    EXPECT_EQ(result.i, 2);
    // Without sub-channels only the channel's own bytes remain.
    for (int i = 0; i < c->NumSubChannels(); ++i) c->SetSubChannel(i, nullptr);
    EXPECT_EQ(c->MemoryUsed(), 12);
    // The reader obtained earlier stays usable, but it now answers null for a part whose
    // sub-channel is gone, so callers must check.
    EXPECT_EQ(read->GetBoolChannel(), nullptr);
    c->DeleteIObject();
}

TEST_F(CompositeChannels, CloneCopiesStateAndValues) {
    const Kind& complex = Kinds()[0];
    ParticleChannelComposite* c = Make(complex, 3);
    // The flag and the read id are changed before cloning, so the copy has to take them from this
    // object.
    c->SetTransferable(false);
    c->SetReadID(Interface_ID(7, 8));
    IObject* copy = c->Clone();
    auto* same = dynamic_cast<ParticleChannelComposite*>(copy);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Count(), 3);
    EXPECT_FALSE(same->IsTransferable());
    EXPECT_EQ(same->GetReadID(), Interface_ID(7, 8));
    // Tags looks the reader up under the standard id, so that id is put back first. Each object
    // needs its own call because the copy holds its ids separately.
    c->SetReadID(ParticleReadID(kComplexChannelWord));
    same->SetReadID(ParticleReadID(kComplexChannelWord));
    EXPECT_EQ(Tags(complex, copy), (std::vector<int>{0, 1, 2}));
    // The copy must have sub-channels of its own, since both objects are deleted below.
    EXPECT_NE(same->SubChannel(0), c->SubChannel(0));
    copy->DeleteIObject();
    c->DeleteIObject();
}

// Saved with its container by the host and recreated by class id on load.
TEST_F(CompositeChannels, SaveAndLoadThroughTheContainer) {
    ParticleContainer* container = CreateParticleContainer();
    // The count is set before the channel exists, so the container has to give the new channel its
    // three particles.
    container->SetCount(3);
    // The two ids share their first word and differ in the read or write word. Being custom ids,
    // they can be found after loading only if the stream carried them.
    const Interface_ID customRead(0x0abc0001, kParticleReadWord), customWrite(0x0abc0001, kParticleWriteWord);
    auto* write = static_cast<IParticleChannelComplexW*>(
        container->EnsureInterface(customWrite, ParticleChannelComplex::kClassID, true, customRead, customWrite, false,
                                   nullptr, nullptr, nullptr));
    ASSERT_NE(write, nullptr);
    for (int i = 0; i < 3; ++i) {
        write->GetPoint3Channel()->SetValue(i, Point3(float(i), 1, 2));
        write->GetIntChannel()->SetValue(i, 10 + i);
        // The fraction 0.25 is exact in binary, so the loaded time can be compared for equality;
        // particle 2 holds tick 200 plus 0.25.
        write->GetTimeChannel()->SetValue(i, PreciseTimeValue(100 * i, 0.25f));
    }
    MemorySave save;
    ASSERT_EQ(container->Save(&save), IO_OK);
    ParticleContainer* loaded = CreateParticleContainer();
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    auto* read = dynamic_cast<IParticleChannelComplexR*>(loaded->GetInterface(customRead));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetTimeChannel(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->GetPoint3Channel()->GetValue(i), Point3(float(i), 1, 2));
        EXPECT_EQ(read->GetIntChannel()->GetValue(i), 10 + i);
        EXPECT_EQ(read->GetTimeChannel()->GetValue(i), PreciseTimeValue(100 * i, 0.25f));
    }
    // The channel ensured above is expected in the container's last position. Its count, flag and
    // write id belong to the channel itself and must return along with the values.
    auto* channel = dynamic_cast<ParticleChannelComposite*>(loaded->GetChannel(loaded->NumChannels() - 1));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->Count(), 3);
    EXPECT_FALSE(channel->IsTransferable());
    EXPECT_EQ(channel->GetWriteID(), customWrite);
    container->DeleteIObject();
    loaded->DeleteIObject();
}

// A stream whose count disagrees with its sub-channels, or that is cut
// short, is refused.
TEST_F(CompositeChannels, DamagedStreamsAreRefused) {
    const Kind& pair = Kinds()[1];
    ParticleChannelComposite* c = Make(pair, 4);
    MemorySave save;
    ASSERT_EQ(c->Save(&save), IO_OK);
    std::vector<std::uint8_t> bytes = save.Bytes();
    // The count chunk comes first: id 1000, length 10, value 4.
    ASSERT_EQ(bytes[0] | (bytes[1] << 8), 1000);
    // Two bytes of id and four of length put the count at offset 6, lowest byte first. Changing
    // that byte turns 4 into 9 while the sub-channels in the stream still hold four particles.
    bytes[6] = 9;
    ParticleChannelComposite* wrongCount = Make(pair, 0);
    MemoryLoad load(bytes);
    EXPECT_EQ(wrongCount->Load(&load), IO_ERROR);
    bytes[6] = 0xff, bytes[7] = 0xff, bytes[8] = 0xff, bytes[9] = 0xff;  // -1
    ParticleChannelComposite* negative = Make(pair, 0);
    MemoryLoad load2(bytes);
    EXPECT_EQ(negative->Load(&load2), IO_ERROR);
    // Starts again from the undamaged bytes, so the missing second half is the only thing wrong
    // with this stream.
    std::vector<std::uint8_t> cut = save.Bytes();
    cut.resize(cut.size() / 2);
    ParticleChannelComposite* truncated = Make(pair, 0);
    MemoryLoad load3(cut);
    // Accepts any failure code, unlike the two checks above, because what the reader reports
    // depends on where the cut falls.
    EXPECT_NE(truncated->Load(&load3), IO_OK);
    // A channel whose load was refused must still be fit to delete.
    for (auto* x : {c, wrongCount, negative, truncated}) x->DeleteIObject();
}

}  // namespace
