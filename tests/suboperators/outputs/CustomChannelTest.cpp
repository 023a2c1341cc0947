// Output New and Output Custom: the custom channel's ids and handle, its
// creation with scope, the copy rules (filter, global, Pair and Complex
// parts), and Output Custom's link: type adoption, loss on deletion, and the
// guard against a channel of another type.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include <set>

#include "host/object/RemapDir.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/outputs/PFSubopOutputCustom.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/channels/ParticleChannelPair.h"

namespace os = SubOperators;
using os::PFSubopOutputCustom;
using os::PFSubopOutputNew;

namespace {

constexpr int kCustomCount = 3;

void SetHandle(PFSubopOutputNew* item, int handle) {
    HoldSuspendGuard guard;
    item->m_pblock->SetValue(os::kONParamDataHandle, 0, handle);
}

TEST(OutputNewChannel, ChannelIdsFollowHandleAndType) {
    Owned owned;
    auto* item = owned(new PFSubopOutputNew);
    SetHandle(item, 0x12345);
    item->SetInputType(0, CVNRawDataType::Vector);
    EXPECT_EQ(item->GetDataChannelID(), 0x5623455);
    EXPECT_EQ(item->GetReadInterfaceID(), Interface_ID(0x5623455, 0x1eb34500));
    EXPECT_EQ(item->GetWriteInterfaceID(), Interface_ID(0x5623455, 0x1eb34501));
    item->SetInputType(0, CVNRawDataType::Real);
    EXPECT_EQ(item->GetDataChannelID(), 0x5623453);
    // The highest handle and type still fit in 32 bits.
    EXPECT_EQ(os::CustomChannelNumber(0xFFFFF, 10), 0x5500000 + 0xFFFFF0 + 10);
    // Types outside 1..10 are refused; the handle is the random value.
    EXPECT_FALSE(item->SetInputType(0, CVNRawDataType::EqualInt));
    EXPECT_EQ(item->GetInputType(0), CVNRawDataType::Real);
    item->SetRand(0x1ABCDE);
    EXPECT_EQ(item->GetDataHandle(), 0xABCDE);
    EXPECT_EQ(item->GetRand(), 0xABCDE);
}

// Items made together (same second, possibly a reused address) and clones
// draw distinct handles, and never 0.
TEST(OutputNewChannel, NewItemsAndClonesDrawDistinctNonZeroHandles) {
    Owned owned;
    std::set<int> handles;
    std::vector<PFSubopOutputNew*> items;
    for (int i = 0; i < 20; ++i) {
        auto* item = owned(new PFSubopOutputNew);
        items.push_back(item);
        handles.insert(item->GetDataHandle());
    }
    for (int i = 0; i < 5; ++i) {
        auto* clone = static_cast<PFSubopOutputNew*>(CloneRefHierarchy(items[0]));
        owned(clone);
        handles.insert(clone->GetDataHandle());
    }
    EXPECT_EQ(handles.size(), 25u);
    EXPECT_EQ(handles.count(0), 0u);
    // A handle taken by a live item is not drawn again.
    int taken = items[3]->GetDataHandle();
    for (int i = 0; i < 50; ++i) EXPECT_NE(PFSubopOutputNew::NewDataHandle(0x1000), taken);
}

struct CopyCase {
    const char* name;
    bool globalInput;
    int filter;  // 0 none, 1 global false, 2 per particle {true, false, true}
};

// Real values through Output New under each copy rule; the channel is made
// even when a closed filter lets nothing through.
TEST(OutputNewChannel, CreatesChannelAndCopiesByFilterAndGlobality) {
    const CopyCase cases[] = {{"per particle", false, 0},
                              {"global", true, 0},
                              {"closed filter", false, 1},
                              {"per-particle filter", false, 2}};
    for (const CopyCase& c : cases) {
        Owned owned;
        SystemContainer container(kCustomCount);
        TestGlobals globals;
        auto* item = owned(new PFSubopOutputNew);
        item->SetInputNode(
            0, MakeSource(owned, CVNRawDataType::Real, [&] {
                return MakeValues<float>(kFloatChannelClassWord, kFloatChannelWord, {1.5f, 2.5f, 3.5f}, c.globalInput);
            }));
        if (c.filter == 1)
            item->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [] { return MakeGlobalBool(false, kCustomCount); }));
        if (c.filter == 2)
            item->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({true, false, true}); }));
        item->GetData(container, &globals);
        ASSERT_TRUE(item->WriteData(container, &globals)) << c.name;
        auto* read =
            dynamic_cast<IParticleChannelFloatR*>(container.holder.container->GetInterface(item->GetReadInterfaceID()));
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_EQ(read->IsGlobal(), c.globalInput && c.filter == 0) << c.name;
        for (int i = 0; i < kCustomCount; ++i) {
            float expected = c.globalInput ? 1.5f : 1.5f + float(i);
            if (c.filter == 1 || (c.filter == 2 && i == 1)) expected = 0.0f;  // a new channel's value
            EXPECT_FLOAT_EQ(read->GetValue(i), expected) << c.name << " particle " << i;
        }
    }
}

// Local channels stay behind when particles move on to another event;
// global channels travel with them.
TEST(OutputNewChannel, ScopeDecidesWhetherParticlesCarryTheChannel) {
    for (int scope : {0, 1}) {
        Owned owned;
        SystemContainer container(kCustomCount);
        TestGlobals globals;
        auto* item = owned(new PFSubopOutputNew);
        item->m_pblock->SetValue(os::kONParamScopeType, 0, scope);
        EXPECT_EQ(item->IsLocalScope(), scope == 0);
        EXPECT_EQ(item->IsGlobalScope(), scope == 1);
        item->SetInputNode(0, MakeSource(owned, CVNRawDataType::Real, [] {
                               return MakeValues<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2, 3}, false);
                           }));
        item->GetData(container, &globals);
        ASSERT_TRUE(item->WriteData(container, &globals));
        BitArray leaving(kCustomCount);
        leaving.Set(2);
        IObject* moved = container.holder.container->Split(leaving);
        ParticleContainer next;
        ASSERT_TRUE(next.Append(moved));
        moved->ReleaseIObject();
        auto* read = dynamic_cast<IParticleChannelFloatR*>(next.GetInterface(item->GetReadInterfaceID()));
        if (scope == 0) {
            EXPECT_EQ(read, nullptr);
        } else {
            ASSERT_NE(read, nullptr);
            EXPECT_FLOAT_EQ(read->GetValue(0), 3.0f);
        }
    }
}

// Pair and Complex values are copied part by part, each part global or per
// particle by itself.
TEST(OutputNewChannel, PairAndComplexCopyEachPart) {
    Owned owned;
    SystemContainer container(kCustomCount);
    TestGlobals globals;
    auto* pairItem = owned(new PFSubopOutputNew);
    pairItem->SetInputType(0, CVNRawDataType::Pair);
    pairItem->SetInputNode(
        0, MakeSource(owned, CVNRawDataType::Pair, [] {
            auto* pair = new os::ParticleChannelPair;
            ChannelPart<IParticleChannelAmountW>(pair, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(kCustomCount);
            auto* w = ChannelPart<IParticleChannelPairW>(pair, ParticleWriteID(kPairChannelWord));
            w->GetIntChannel()->SetValue(7);
            for (int i = 0; i < kCustomCount; ++i) w->GetPoint3Channel()->SetValue(i, Point3(float(i), 0, 0));
            return static_cast<IObject*>(pair);
        }));
    auto* complexItem = owned(new PFSubopOutputNew);
    complexItem->SetInputType(0, CVNRawDataType::Complex);
    complexItem->SetInputNode(
        0, MakeSource(owned, CVNRawDataType::Complex, [] {
            auto* complex = new os::ParticleChannelComplex;
            ChannelPart<IParticleChannelAmountW>(complex, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(kCustomCount);
            auto* w = ChannelPart<IParticleChannelComplexW>(complex, ParticleWriteID(kComplexChannelWord));
            for (int i = 0; i < kCustomCount; ++i) w->GetIntChannel()->SetValue(i, 10 + i);
            w->GetPoint3Channel()->SetValue(Point3(1, 2, 3));
            for (int i = 0; i < kCustomCount; ++i) w->GetTimeChannel()->SetValue(i, PreciseTimeValue(40 * i));
            return static_cast<IObject*>(complex);
        }));
    for (PFSubopOutputNew* item : {pairItem, complexItem}) {
        item->GetData(container, &globals);
        ASSERT_TRUE(item->WriteData(container, &globals));
    }
    auto* pair =
        dynamic_cast<IParticleChannelPairR*>(container.holder.container->GetInterface(pairItem->GetReadInterfaceID()));
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->GetIntChannel()->IsGlobal());
    EXPECT_EQ(pair->GetIntChannel()->GetValue(2), 7);
    EXPECT_FALSE(pair->GetPoint3Channel()->IsGlobal());
    EXPECT_EQ(pair->GetPoint3Channel()->GetValue(2), Point3(2, 0, 0));
    auto* complex = dynamic_cast<IParticleChannelComplexR*>(
        container.holder.container->GetInterface(complexItem->GetReadInterfaceID()));
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->GetIntChannel()->GetValue(1), 11);
    EXPECT_TRUE(complex->GetPoint3Channel()->IsGlobal());
    EXPECT_EQ(complex->GetTimeChannel()->GetValue(2), PreciseTimeValue(80));
}

// ---- Output Custom ----

struct CustomFixture {
    Owned owned;
    SystemContainer container{kCustomCount};
    TestGlobals globals;
    TestDataOperator* op = owned(new TestDataOperator);
    PFSubopOutputNew* creator = owned(new PFSubopOutputNew);
    PFSubopOutputCustom* custom = owned(new PFSubopOutputCustom);

    CustomFixture() {
        op->Add(creator);
        op->Add(custom);
        creator->SetInputType(0, CVNRawDataType::Vector);
        creator->SetName("Velocity Store");
    }
    void Run(ICVNDataOutput* output) {
        auto* sub = dynamic_cast<ICVNSubOperator*>(output);
        sub->ReleaseData(container);
        sub->GetData(container, &globals);
        lastAnswer = output->WriteData(container, &globals);
    }
    bool lastAnswer = false;
};

TEST(OutputCustomLink, PickAdoptsTypeAndDeletionDropsTheLink) {
    CustomFixture f;
    EXPECT_FALSE(f.custom->IsValid());  // no link
    f.custom->SetInputNode(0, MakeSource(f.owned, CVNRawDataType::Real, [] {
                               return MakeValues<float>(kFloatChannelClassWord, kFloatChannelWord, {1, 2, 3}, false);
                           }));
    ASSERT_TRUE(f.custom->PickDataChannel(f.creator));
    EXPECT_EQ(f.custom->GetInputType(0), CVNRawDataType::Vector);
    EXPECT_EQ(f.custom->GetLinkedDataHandle(0), f.creator->GetDataHandle());
    // The Real wire no longer fits the adopted Vector input.
    EXPECT_EQ(f.custom->GetInputNode(0), nullptr);
    CStr name;
    ASSERT_TRUE(f.custom->GetDynamicName(name));
    EXPECT_STREQ(name.data(), "Velocity Store");

    // The linked item changes its type under undo: the link follows.
    theHold.Begin();
    f.creator->SetInputType(0, CVNRawDataType::Int);
    theHold.Accept("type");
    EXPECT_EQ(f.custom->GetInputType(0), CVNRawDataType::Int);

    // The data operator deletes the linked item: link and handle are gone.
    theHold.Begin();
    f.creator->NotifyDependents(FOREVER, reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(f.creator)),
                                kMsgItemDeleted);
    theHold.Accept("delete");
    EXPECT_EQ(f.custom->LinkedItem(), nullptr);
    EXPECT_EQ(f.custom->GetLinkedDataHandle(0), 0);
    EXPECT_EQ(f.custom->GetInputType(0), CVNRawDataType::Undef);
    f.custom->VerifyValidity();
    EXPECT_FALSE(f.custom->IsValid());
    ASSERT_TRUE(f.custom->GetDynamicName(name));
    EXPECT_STREQ(name.data(), "None");
}

TEST(OutputCustomLink, LinkOperationsByHandle) {
    CustomFixture f;
    EXPECT_EQ(f.custom->NumDataChannelLinks(), 0);
    ASSERT_TRUE(f.custom->PickDataChannel(f.creator));
    EXPECT_EQ(f.custom->NumDataChannelLinks(), 1);
    int handle = -1;
    EXPECT_TRUE(f.custom->IsDataChannelLinkValid(0, handle));
    // The creator draws a new handle: the link is stale until updated.
    f.creator->SetRand(0x54321);
    EXPECT_FALSE(f.custom->IsDataChannelLinkValid(0, handle));
    EXPECT_EQ(handle, 0x54321);
    f.custom->UpdateDataChannelLink(0, nullptr);
    EXPECT_TRUE(f.custom->IsDataChannelLinkValid(0, handle));
    // A link index the item does not have changes nothing.
    auto* stranger = f.owned(new PFSubopOutputNew);
    f.custom->UpdateDataChannelLink(1, stranger);
    EXPECT_EQ(f.custom->LinkedItem(), f.creator);
    EXPECT_EQ(f.custom->GetLinkedDataHandle(1), 0);
    // A creator never replaces an existing link; null clears it.
    auto* other = f.owned(new PFSubopOutputNew);
    f.custom->SetDataChannelLink(0, other);
    EXPECT_EQ(f.custom->LinkedItem(), f.creator);
    f.custom->SetDataChannelLink(0, nullptr);
    EXPECT_EQ(f.custom->LinkedItem(), nullptr);
    EXPECT_EQ(f.custom->GetLinkedDataHandle(0), 0x54321);  // kept for relinking
    // An Output New outside the owning operator is an external link.
    f.custom->SetDataChannelLink(0, other);
    f.custom->ClearExternalLinks();
    EXPECT_EQ(f.custom->LinkedItem(), nullptr);
    f.custom->SetDataChannelLink(0, f.creator);
    f.custom->ClearExternalLinks();
    EXPECT_EQ(f.custom->LinkedItem(), f.creator);
    // A creator with handle 0 cannot be picked.
    auto* unlinkable = f.owned(new PFSubopOutputNew);
    SetHandle(unlinkable, 0);
    EXPECT_FALSE(f.custom->PickDataChannel(unlinkable));
}

// Output Custom writes only into a channel its Output New made, and only
// when the channel holds the type it adopted.
TEST(OutputCustomWrite, WritesIntoExistingChannelOfTheLinkedType) {
    CustomFixture f;
    ASSERT_TRUE(f.custom->PickDataChannel(f.creator));
    auto vectors = [] {
        return MakeValues<Point3>(kPoint3ChannelClassWord, kPoint3ChannelWord,
                                  {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}, false);
    };
    f.custom->SetInputNode(0, MakeSource(f.owned, CVNRawDataType::Vector, vectors));
    // No channel yet (its Output New has not run): nothing, and true.
    f.Run(f.custom);
    EXPECT_TRUE(f.lastAnswer);
    EXPECT_EQ(f.container.holder.container->GetInterface(f.creator->GetReadInterfaceID()), nullptr);

    f.Run(f.creator);  // makes the channel (nothing on its input)
    f.Run(f.custom);
    EXPECT_TRUE(f.lastAnswer);
    auto* read = dynamic_cast<IParticleChannelPoint3R*>(
        f.container.holder.container->GetInterface(f.creator->GetReadInterfaceID()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetValue(2), Point3(0, 0, 1));

    // The creator becomes Real outside undo: the adopted type is stale and
    // the Real channel it makes must not be written as vectors.
    f.creator->SetInputType(0, CVNRawDataType::Real);
    EXPECT_EQ(f.custom->GetInputType(0), CVNRawDataType::Vector);
    f.Run(f.creator);
    f.Run(f.custom);
    EXPECT_FALSE(f.lastAnswer);
    auto* real = dynamic_cast<IParticleChannelFloatR*>(
        f.container.holder.container->GetInterface(f.creator->GetReadInterfaceID()));
    ASSERT_NE(real, nullptr);
    EXPECT_FLOAT_EQ(real->GetValue(0), 0.0f);
}

}  // namespace

namespace {

// An Object-typed Output New makes no channel and passes its input's node
// list on.
TEST(OutputNewChannel, ObjectTypeMakesNoChannelAndPassesNodes) {
    Owned owned;
    SystemContainer container(kCustomCount);
    TestGlobals globals;
    auto* item = owned(new PFSubopOutputNew);
    item->SetInputType(0, CVNRawDataType::Object);
    Tab<INode*> nodes;
    EXPECT_TRUE(item->GetNodeList(nodes, 0));  // nothing wired: true, nothing listed
    EXPECT_EQ(nodes.Count(), 0);
    item->GetData(container, &globals);
    EXPECT_TRUE(item->WriteData(container, &globals));
    EXPECT_EQ(ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE)->NumChannels(), 2);
    item->SetInputType(0, CVNRawDataType::Real);
    EXPECT_FALSE(item->GetNodeList(nodes, 0));
}

}  // namespace
