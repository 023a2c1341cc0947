// The particle container: ensuring channels (create, find, initialise,
// refuse another class), private and filtered look-ups, amount operations on
// all channels at once, split and splice between events, clone and save/load.
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/ParticleContainer.h"

#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Owners are only compared, never used: distinct addresses do. Creators are
// scene nodes (a channel keeps its creator's handle).
int ownerTokens[2];
Object* OwnerA() { return reinterpret_cast<Object*>(&ownerTokens[0]); }
Object* OwnerB() { return reinterpret_cast<Object*>(&ownerTokens[1]); }
INode* CreatorNode(const char* name) {
    HoldSuspendGuard guard;
    return GetCOREInterface()->CreateObjectNode(new DummyObject, name);
}
INode* CreatorX() {
    static INode* node = CreatorNode("Creator X");
    return node;
}
INode* CreatorY() {
    static INode* node = CreatorNode("Creator Y");
    return node;
}

template <class I>
I* Ensure(ParticleContainer& c, ULONG number, ULONG classWord, bool transferable = true, bool* initialise = nullptr,
          Object* owner = nullptr, INode* creator = nullptr, bool askRead = false) {
    Interface_ID asked = askRead ? ParticleReadID(number) : ParticleWriteID(number);
    return static_cast<I*>(c.EnsureInterface(asked, ParticleChannelClassID(classWord), true, ParticleReadID(number),
                                             ParticleWriteID(number), transferable, creator, owner, initialise));
}

// A container of n particles with IDs (i, 100 + i) and positions (i, 0, 0).
ParticleContainer* NumberedContainer(int n) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(n);
    auto* ids = Ensure<IParticleChannelIDW>(*c, PARTICLECHANNEL_ID, kIDChannelClassWord);
    auto* pos = Ensure<IParticleChannelPoint3W>(*c, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord);
    for (int i = 0; i < n; ++i) {
        ids->SetID(i, i, 100 + i);
        pos->SetValue(i, Point3(static_cast<float>(i), 0, 0));
    }
    return c;
}

std::vector<int> Born(IObject* c) {
    auto* ids = static_cast<IParticleChannelIDR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    std::vector<int> out;
    for (const ParticleID& id : ids->GetValues()) out.push_back(id.born);
    return out;
}

TEST(ParticleContainer, EnsureCreatesFindsAndInitialises) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(3);
    bool initialise = false;
    auto* speedW = Ensure<IParticleChannelPoint3W>(*c, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, true,
                                                   &initialise, nullptr, CreatorX());
    ASSERT_NE(speedW, nullptr);
    EXPECT_TRUE(initialise);
    EXPECT_EQ(speedW->GetID(), ParticleWriteID(PARTICLECHANNEL_SPEED));
    auto* speedR = static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED)));
    ASSERT_NE(speedR, nullptr);
    EXPECT_EQ(speedR->GetValues().size(), 3u);
    EXPECT_EQ(speedR->GetValue(2), Point3(0, 0, 0));
    auto* channel = static_cast<IParticleChannel*>(c->GetChannel(0)->GetInterface(PARTICLECHANNEL_INTERFACE));
    EXPECT_EQ(channel->GetCreatorAction(), CreatorX());
    EXPECT_TRUE(channel->IsTransferable());
    EXPECT_FALSE(channel->IsPrivateChannel());

    // A second ensure finds the same channel and asks for no initialisation;
    // asking with the read id answers the read part.
    speedW->SetValue(1, Point3(1, 2, 3));
    initialise = true;
    auto* again = Ensure<IParticleChannelPoint3R>(*c, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, true, &initialise,
                                                  nullptr, nullptr, true);
    EXPECT_EQ(again, speedR);
    EXPECT_FALSE(initialise);
    EXPECT_EQ(c->NumChannels(), 1);

    // Entries nobody set (a raised count, an append from a container without
    // the channel) are reported once, to the first ensure that asks; values
    // an append carries in are not.
    auto initialisation = [&] {
        bool asked = false;
        Ensure<IParticleChannelPoint3W>(*c, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord, true, &asked);
        return asked;
    };
    ParticleContainer* withSpeed = CreateParticleContainer();
    withSpeed->SetCount(1);
    Ensure<IParticleChannelPoint3W>(*withSpeed, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)
        ->SetValue(0, Point3(4, 5, 6));
    ParticleContainer* withoutSpeed = CreateParticleContainer();
    withoutSpeed->SetCount(2);
    struct Growth {
        const char* name;
        std::function<void()> grow;
        bool reported;
    };
    const Growth growths[] = {
        {"append num", [&] { c->AppendNum(1); }, true},
        {"raised count", [&] { c->SetCount(c->Count() + 2); }, true},
        {"lowered count", [&] { c->SetCount(c->Count() - 1); }, false},
        {"append without the channel", [&] { c->Append(withoutSpeed); }, true},
        {"append with the channel", [&] { c->Append(withSpeed); }, false},
    };
    for (const Growth& g : growths) {
        SCOPED_TRACE(g.name);
        g.grow();
        EXPECT_EQ(initialisation(), g.reported);
        EXPECT_FALSE(initialisation()) << "reported once";
    }
    EXPECT_EQ(speedR->GetValue(c->Count() - 1), Point3(4, 5, 6));
    withSpeed->DeleteIObject();
    withoutSpeed->DeleteIObject();

    // Another class under the same id is refused, not reinterpreted.
    EXPECT_EQ(Ensure<BaseInterface>(*c, PARTICLECHANNEL_SPEED, kFloatChannelClassWord), nullptr);
    EXPECT_EQ(c->NumChannels(), 1);
    // An id that names no channel class creates nothing.
    EXPECT_EQ(c->EnsureInterface(ParticleWriteID(0x1234), Class_ID(0x1234, 0x5678), true, ParticleReadID(0x1234),
                                 ParticleWriteID(0x1234), true, nullptr, nullptr, nullptr),
              nullptr);
    c->DeleteIObject();
}

TEST(ParticleContainer, PrivateChannelsAreFoundOnlyThroughTheirOwner) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(2);
    const ULONG vis = PARTICLECHANNEL_OPERATORVISIBILITY;
    auto* a = Ensure<IParticleChannelBoolW>(*c, vis, kBoolChannelClassWord, true, nullptr, OwnerA(), CreatorX());
    auto* b = Ensure<IParticleChannelBoolW>(*c, vis, kBoolChannelClassWord, true, nullptr, OwnerB(), CreatorY());
    ASSERT_TRUE(a && b);
    EXPECT_NE(static_cast<void*>(a), static_cast<void*>(b));
    a->SetValue(true);
    // The public look-up does not see private channels.
    EXPECT_EQ(c->GetInterface(ParticleReadID(vis)), nullptr);

    struct Case {
        Object* owner;
        INode* creator;
        int expected;  // 0 = A's channel, 1 = B's, -1 = none
    } cases[] = {
        {OwnerA(), nullptr, 0},     {OwnerB(), nullptr, 1},   {OwnerA(), CreatorX(), 0},
        {OwnerA(), CreatorY(), -1}, {nullptr, CreatorY(), 1}, {nullptr, nullptr, 0},
    };
    IObject* channels[2] = {c->GetChannel(0), c->GetChannel(1)};
    for (const Case& k : cases) {
        IObject* found = c->GetPrivateInterface(ParticleReadID(vis), k.owner, k.creator);
        EXPECT_EQ(found, k.expected < 0 ? nullptr : channels[k.expected]) << k.expected;
    }
    auto* read = static_cast<IParticleChannelBoolR*>(
        c->GetPrivateInterface(ParticleReadID(vis), OwnerA(), nullptr)->GetInterface(ParticleReadID(vis)));
    EXPECT_TRUE(read->GetValue(1));
    c->DeleteIObject();
}

// The container keeps the answers of its look-ups by id; each case asks
// before the change (so that an answer is kept) and twice after (the second
// answer comes from what the first kept), and the answers after must be what
// a search of the channels gives.
TEST(ParticleContainer, LookUpsByIdFollowEveryChangeOfTheChannels) {
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(2);
    const Interface_ID position = ParticleReadID(PARTICLECHANNEL_POSITION);
    const Interface_ID speed = ParticleReadID(PARTICLECHANNEL_SPEED);
    Ensure<IParticleChannelPoint3W>(*c, PARTICLECHANNEL_ID, kPoint3ChannelClassWord);
    auto channelOf = [&](int index) {
        return static_cast<IParticleChannel*>(c->GetChannel(index)->GetInterface(PARTICLECHANNEL_INTERFACE));
    };
    auto readOf = [&](int index) { return c->GetChannel(index)->GetInterface(position); };
    struct Case {
        const char* what;
        Interface_ID asked;
        std::function<void()> change;
        std::function<BaseInterface*()> expected;
    };
    const Case cases[] = {
        {"a channel made by EnsureInterface", position,
         [&] { Ensure<IParticleChannelPoint3W>(*c, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord); },
         [&] { return readOf(1); }},
        {"its ids changed to another channel's", speed,
         [&] {
             channelOf(1)->SetReadID(speed);
             channelOf(1)->SetWriteID(ParticleWriteID(PARTICLECHANNEL_SPEED));
         },
         [&] { return c->GetChannel(1)->GetInterface(speed); }},
        {"the ids given back", position,
         [&] {
             channelOf(1)->SetReadID(position);
             channelOf(1)->SetWriteID(ParticleWriteID(PARTICLECHANNEL_POSITION));
         },
         [&] { return readOf(1); }},
        {"the channel made private", position, [&] { channelOf(1)->SetPrivateOwner(OwnerA()); },
         [] { return nullptr; }},
        {"the channel made public again", position, [&] { channelOf(1)->SetPrivateOwner(nullptr); },
         [&] { return readOf(1); }},
        {"the channel removed", position, [&] { c->RemoveChannel(1); }, [] { return nullptr; }},
        {"a channel added", position,
         [&] {
             IObject* added = CreateParticleChannel(ParticleChannelClassID(kPoint3ChannelClassWord));
             auto* channel = static_cast<IParticleChannel*>(added->GetInterface(PARTICLECHANNEL_INTERFACE));
             channel->SetReadID(position);
             channel->SetWriteID(ParticleWriteID(PARTICLECHANNEL_POSITION));
             static_cast<IParticleChannelAmountW*>(added->GetInterface(PARTICLECHANNELAMOUNTW_INTERFACE))
                 ->SetCount(2);
             ASSERT_TRUE(c->AddChannel(added));
         },
         [&] { return readOf(1); }},
    };
    for (const Case& k : cases) {
        c->GetInterface(k.asked);
        k.change();
        EXPECT_EQ(c->GetInterface(k.asked), k.expected()) << k.what;
        EXPECT_EQ(c->GetInterface(k.asked), k.expected()) << k.what << ", asked again";
    }
    // A loaded container answers its own channels.
    MemorySave save;
    ASSERT_EQ(c->Save(&save), IO_OK);
    ParticleContainer* loaded = CreateParticleContainer();
    loaded->GetInterface(position);
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    ASSERT_EQ(loaded->NumChannels(), 2);
    EXPECT_EQ(loaded->GetInterface(position), loaded->GetChannel(1)->GetInterface(position));
    loaded->DeleteIObject();
    c->DeleteIObject();
}

TEST(ParticleContainer, AmountOperationsApplyToEveryChannel) {
    ParticleContainer* c = NumberedContainer(5);
    auto* mass = Ensure<IParticleChannelFloatW>(*c, PARTICLECHANNEL_MASS, kFloatChannelClassWord);
    mass->SetValue(2.0f);  // a global channel follows the same operations
    Tab<int> table;
    int entries[] = {2, 0, 1, 1};
    table.Append(4, entries);
    EXPECT_TRUE(c->Spawn(table));
    EXPECT_EQ(c->Count(), 4);
    EXPECT_EQ(Born(c), (std::vector<int>{100, 100, 102, 103}));
    auto* massR = static_cast<IParticleChannelFloatR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_MASS)));
    EXPECT_TRUE(massR->IsGlobal());
    EXPECT_EQ(massR->GetValues().size(), 4u);

    BitArray remove(4);
    remove.Set(1);
    EXPECT_EQ(c->Delete(remove), 3);
    EXPECT_EQ(Born(c), (std::vector<int>{100, 102, 103}));
    EXPECT_EQ(c->Delete(-1, 2), 2);
    EXPECT_EQ(Born(c), (std::vector<int>{102, 103}));
    EXPECT_TRUE(c->AppendNum(2));
    EXPECT_EQ(Born(c), (std::vector<int>{102, 103, 0, 0}));
    EXPECT_EQ(massR->GetValue(1), 2.0f);
    EXPECT_EQ(massR->GetValue(3), 0.0f);
    c->DeleteIObject();
}

TEST(ParticleContainer, SplitAndAppendMoveTransferableChannelsOnly) {
    ParticleContainer* from = NumberedContainer(4);
    // Event-local channel: it stays behind.
    auto* local = Ensure<IParticleChannelPTVW>(*from, PARTICLECHANNEL_EVENTSTART, kPTVChannelClassWord, false);
    local->SetValue(PreciseTimeValue(40));
    BitArray leave(4);
    leave.Set(1);
    leave.Set(3);
    IObject* leaving = from->Split(leave);
    EXPECT_EQ(Born(from), (std::vector<int>{100, 102}));
    EXPECT_EQ(Born(leaving), (std::vector<int>{101, 103}));
    EXPECT_EQ(leaving->GetInterface(ParticleReadID(PARTICLECHANNEL_EVENTSTART)), nullptr);
    EXPECT_EQ(static_cast<ParticleContainer*>(leaving)->Count(), 2);

    // The target event has a channel the newcomers lack and lacks one they
    // have: both end up with every particle, defaults where no value came.
    ParticleContainer* to = CreateParticleContainer();
    to->SetCount(1);
    auto* scale = Ensure<IParticleChannelPoint3W>(*to, PARTICLECHANNEL_SCALE, kPoint3ChannelClassWord);
    scale->SetValue(Point3(2, 2, 2));
    EXPECT_TRUE(to->Append(leaving));
    EXPECT_EQ(to->Count(), 3);
    EXPECT_EQ(Born(to), (std::vector<int>{0, 101, 103}));
    auto* scaleR = static_cast<IParticleChannelPoint3R*>(to->GetInterface(ParticleReadID(PARTICLECHANNEL_SCALE)));
    EXPECT_EQ(scaleR->GetValue(0), Point3(2, 2, 2));
    EXPECT_EQ(scaleR->GetValue(2), Point3(0, 0, 0));
    auto* posR = static_cast<IParticleChannelPoint3R*>(to->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    EXPECT_EQ(posR->GetValue(2), Point3(3, 0, 0));
    // A container is not a channel.
    ParticleChannelInt notAContainer;
    EXPECT_FALSE(to->Append(&notAContainer));
    leaving->DeleteIObject();
    from->DeleteIObject();
    to->DeleteIObject();
}

TEST(ParticleContainer, CloneAndSaveLoadKeepEveryChannel) {
    ParticleContainer* c = NumberedContainer(3);
    Ensure<IParticleChannelBoolW>(*c, PARTICLECHANNEL_OPERATORVISIBILITY, kBoolChannelClassWord, true, nullptr,
                                  OwnerA())
        ->SetValue(2, true);
    auto* keyed = static_cast<IParticleChannelKeyedGroup*>(c->EnsureInterface(
        kKeyedGroupChannelInterfaceID, kKeyedGroupChannelClassID, true, kKeyedGroupChannelInterfaceID,
        kKeyedGroupChannelInterfaceID, true, nullptr, nullptr, nullptr));
    ASSERT_NE(keyed, nullptr);
    int entry = keyed->AddEntry();
    keyed->SetKey(entry, 0x1234567);
    static_cast<IParticleChannelBoolW*>(
        keyed->GetBoolChannel(entry)->GetInterface(Interface_ID(kBoolChannelWord, kParticleWriteWord)))
        ->SetValue(1, true);

    IObject* clone = c->Clone();
    EXPECT_EQ(Born(clone), Born(c));
    EXPECT_EQ(static_cast<ParticleContainer*>(clone)->NumChannels(), c->NumChannels());
    EXPECT_GT(c->MemoryUsed(), 3 * static_cast<int>(sizeof(ParticleID)));

    MemorySave save;
    ASSERT_EQ(c->Save(&save), IO_OK);
    ParticleContainer* loaded = CreateParticleContainer();
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_EQ(loaded->Count(), 3);
    EXPECT_EQ(Born(loaded), (std::vector<int>{100, 101, 102}));
    // A loaded private channel is claimed again by the first owner asking.
    IObject* vis = loaded->GetPrivateInterface(ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY), OwnerB(), nullptr);
    ASSERT_NE(vis, nullptr);
    EXPECT_TRUE(
        static_cast<IParticleChannelBoolR*>(vis->GetInterface(ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY)))
            ->GetValue(2));
    auto* loadedKeyed = static_cast<IParticleChannelKeyedGroup*>(loaded->GetInterface(kKeyedGroupChannelInterfaceID));
    ASSERT_NE(loadedKeyed, nullptr);
    IObject* selected = nullptr;
    int found = loadedKeyed->FindEntry(0x1234567, &selected);
    ASSERT_EQ(found, 0);
    EXPECT_TRUE(
        static_cast<IParticleChannelBoolR*>(selected->GetInterface(Interface_ID(kBoolChannelWord, kParticleReadWord)))
            ->GetValue(1));

    // A damaged stream is refused and the target keeps what it had.
    std::vector<std::uint8_t> bytes = save.Bytes();
    bytes.resize(bytes.size() / 2);
    MemoryLoad damaged(bytes);
    EXPECT_NE(loaded->Load(&damaged), IO_OK);
    EXPECT_EQ(loaded->Count(), 3);
    EXPECT_EQ(Born(loaded), (std::vector<int>{100, 101, 102}));
    clone->DeleteIObject();
    loaded->DeleteIObject();
    c->DeleteIObject();
}

TEST(KeyedGroupChannel, EntriesByKeyFollowTheParticles) {
    KeyedGroupChannel* keyed = static_cast<KeyedGroupChannel*>(CreateParticleChannel(kKeyedGroupChannelClassID));
    ASSERT_NE(keyed, nullptr);
    keyed->SetCount(3);
    IObject* none = reinterpret_cast<IObject*>(&ownerTokens[0]);
    EXPECT_EQ(keyed->FindEntry(5, &none), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(keyed->IsValidIndex(0));
    int e = keyed->AddEntry();
    EXPECT_TRUE(keyed->IsValidIndex(e));
    EXPECT_TRUE(keyed->SetKey(e, 5));
    EXPECT_FALSE(keyed->SetKey(7, 5));
    auto* time = static_cast<IParticleChannelPTVW*>(
        keyed->GetTimeChannel(e)->GetInterface(Interface_ID(kPTVChannelWord, kParticleWriteWord)));
    ASSERT_NE(time, nullptr);
    time->SetValue(2, PreciseTimeValue(80));
    EXPECT_EQ(keyed->GetBoolChannel(9), nullptr);

    BitArray split(3);
    split.Set(2);
    auto* part = static_cast<KeyedGroupChannel*>(keyed->Split(split));
    EXPECT_EQ(keyed->Count(), 2);
    EXPECT_EQ(part->Count(), 1);
    IObject* selected = nullptr;
    ASSERT_EQ(part->FindEntry(5, &selected), 0);
    auto* partTime = static_cast<IParticleChannelPTVR*>(
        part->GetTimeChannel(0)->GetInterface(Interface_ID(kPTVChannelWord, kParticleReadWord)));
    EXPECT_EQ(partTime->GetValue(0), PreciseTimeValue(80));
    // Appending matches entries by key; a key only here gets defaults.
    int other = keyed->AddEntry();
    keyed->SetKey(other, 9);
    EXPECT_TRUE(keyed->Append(part));
    EXPECT_EQ(keyed->Count(), 3);
    auto* otherSelected = static_cast<IParticleChannelAmountR*>(
        keyed->GetBoolChannel(other)->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
    EXPECT_EQ(otherSelected->Count(), 3);
    part->DeleteIObject();
    keyed->DeleteIObject();
}

}  // namespace

#include "host/object/ClassDirectory.h"
#include "host/particles/PFActionState.h"

namespace {

TEST(PFSimpleActionState, CreatedByClassIdHoldsAGeneratorAndItsHandle) {
    RegisterParticleEngineClasses();
    auto* object = static_cast<IObject*>(CreateInstance(PARTICLE_CHANNEL_SUPERCLASS, kPFSimpleActionStateClassID));
    ASSERT_NE(object, nullptr);
    auto* state = static_cast<IPFActionState*>(object->GetInterface(PFACTIONSTATE_INTERFACE));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetClassID(), kPFSimpleActionStateClassID);
    auto* simple = static_cast<PFSimpleActionState*>(object);
    RandGenerator generator(99);
    generator.rand();
    simple->RandGeneratorSlot() = generator;
    EXPECT_EQ(simple->RandGeneratorSlot().rand(), generator.rand());
    state->SetActionHandle(42);
    MemorySave save;
    ASSERT_EQ(state->Save(&save), IO_OK);
    PFSimpleActionState loaded;
    std::vector<std::uint8_t> bytes = save.Bytes();
    MemoryLoad load(bytes);
    ASSERT_EQ(loaded.Load(&load), IO_OK);
    EXPECT_EQ(loaded.GetActionHandle(), 42u);
    // The generator's position travels with the state: the restored slot
    // draws exactly what the saved one goes on to draw.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(loaded.RandGeneratorSlot().rand(), simple->RandGeneratorSlot().rand());

    // A cut-short generator chunk is an error, not a half-set generator.
    bytes.resize(bytes.size() - 4);
    MemoryLoad truncated(bytes);
    PFSimpleActionState broken;
    EXPECT_NE(broken.Load(&truncated), IO_OK);
    object->DeleteIObject();
}

}  // namespace

namespace {

// A private channel read from a file has lost its owner and creator: the
// owner that asks with the same creator (by its node's handle) claims it,
// one with another creator does not; particles arriving with an owned
// private channel join the loaded one of their creator.
TEST(ParticleContainer, LoadedPrivateChannelsAreClaimedByTheirCreator) {
    ParticleContainer* c = NumberedContainer(2);
    Ensure<IParticleChannelBoolW>(*c, PARTICLECHANNEL_OPERATORVISIBILITY, kBoolChannelClassWord, true, nullptr,
                                  OwnerA(), CreatorX())
        ->SetValue(0, true);
    Ensure<IParticleChannelBoolW>(*c, PARTICLECHANNEL_OPERATORVISIBILITY, kBoolChannelClassWord, true, nullptr,
                                  OwnerB(), CreatorY())
        ->SetValue(1, true);
    MemorySave save;
    ASSERT_EQ(c->Save(&save), IO_OK);
    ParticleContainer* loaded = CreateParticleContainer();
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    const Interface_ID read = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    auto value = [&](IObject* channel, int i) {
        return static_cast<IParticleChannelBoolR*>(channel->GetInterface(read))->GetValue(i);
    };
    // B asks with Y first: it gets Y's channel, not the first one in the list.
    IObject* y = loaded->GetPrivateInterface(read, OwnerB(), CreatorY());
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(value(y, 1));
    EXPECT_FALSE(value(y, 0));
    EXPECT_EQ(loaded->GetPrivateInterface(read, OwnerA(), CreatorY()), nullptr);

    // Particles arriving with A's channel (made by X) join the loaded X one.
    ParticleContainer* arriving = NumberedContainer(1);
    Ensure<IParticleChannelBoolW>(*arriving, PARTICLECHANNEL_OPERATORVISIBILITY, kBoolChannelClassWord, true, nullptr,
                                  OwnerA(), CreatorX())
        ->SetValue(0, true);
    const int channels = loaded->NumChannels();
    ASSERT_TRUE(loaded->Append(arriving));
    EXPECT_EQ(loaded->NumChannels(), channels);
    IObject* x = loaded->GetPrivateInterface(read, OwnerA(), CreatorX());
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(value(x, 0));
    EXPECT_TRUE(value(x, 2));
    arriving->DeleteIObject();
    loaded->DeleteIObject();
    c->DeleteIObject();
}

}  // namespace

// A stored count above the most a system holds (10,000,000) is damage, found
// before it sizes anything: a container with no channel to carry its
// particles once took the count (2^31-1 bytes for its amount alone). The
// container that reads it keeps what it had; the largest count loads.
TEST(ParticleContainer, AStoredCountAboveTheLargestLimitIsRefused) {
    ParticleContainer* empty = CreateParticleContainer();
    MemorySave save;
    ASSERT_EQ(empty->Save(&save), IO_OK);
    empty->DeleteIObject();
    // The header chunk comes first: its 6-byte head, then version, count and
    // number of channels.
    const std::vector<std::uint8_t> good = save.Bytes();
    ASSERT_GE(good.size(), 18u);
    for (const std::uint32_t count : {10000001u, 0x7fffffffu, 10000000u}) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + 10, &count, 4);
        ParticleContainer* c = NumberedContainer(3);
        MemoryLoad load(bytes);
        if (count > 10000000u) {
            EXPECT_EQ(c->Load(&load), IO_ERROR);
            ASSERT_EQ(c->Count(), 3);
            EXPECT_EQ(Born(c), (std::vector<int>{100, 101, 102}));
        } else {
            EXPECT_EQ(c->Load(&load), IO_OK);
            EXPECT_EQ(c->Count(), 10000000);
        }
        c->DeleteIObject();
    }
}
