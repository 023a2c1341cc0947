// What the outputs share and the two Output Standard writes that need an
// operator node: group selection (keyed by the running operator's selection
// key) and visibility private to a chosen render operator. Also the order
// notifications, Amount Change's fixed priority, clones and box icons.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/PFInterfaces.h"
#include "host/object/Control.h"
#include "host/object/RemapDir.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/outputs/PFSubopAmountChange.h"
#include "suboperators/outputs/PFSubopOutputCustom.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"
#include "suboperators/outputs/PFSubopOutputTest.h"

namespace os = SubOperators;

namespace {

// Three particles. The literal lists in the tests below each hold three values, one per particle,
// so a change here means changing those lists too.
constexpr int kCommonCount = 3;
// GroupSelector answers with this value, and the test files its own entry under it. The
// neighbouring value kKey + 1 marks an entry that must not be touched.
constexpr int kKey = 0x12345;

// An operator object that selects particles by group under a key.
class GroupSelector : public PFOperatorRender, public IPFGroupSelection {
public:
    using PFOperatorRender::GetInterface;
    // Answers the group selection ID itself and leaves every other ID to the base. The cast
    // selects the IPFGroupSelection part of this object, which has two bases. The
    // using-declaration above keeps the base's other GetInterface overloads visible, since this
    // override would otherwise hide them.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFGROUPSELECTION_INTERFACE) return static_cast<IPFGroupSelection*>(this);
        return PFOperatorRender::GetInterface(id);
    }
    int GetSelectionHandle() override { return kKey; }
};

// One combination of the filter and T2 switches. status and switchTicks are the expected results
// per particle, not inputs; the input wired in the test is {true, false, true} in each case.
struct GroupCase {
    const char* name;
    bool filtered;
    bool t2;
    std::vector<bool> status;
    std::vector<int> switchTicks;
};

TEST(OutputStandardGroup, SelectionByKeyWithFilterAndT2) {
    // The tick expected when T2 is off. It is expected for each particle the filter lets through,
    // even particle 1, whose status is false, so the time is written for deselection as well.
    const int s = 160;
    const GroupCase cases[] = {
        {"no filter, no T2", false, false, {true, false, true}, {s, s, s}},
        // Outside the filter: the entry's defaults (false, tick 0).
        {"filter, no T2", true, false, {true, false, false}, {s, 0, 0}},
        {"filter, T2", true, true, {true, false, false}, {170, 0, 0}},
        {"T2", false, true, {true, false, true}, {170, 180, 190}},
    };
    for (const GroupCase& c : cases) {
        Owned owned;
        SystemContainer container(kCommonCount);
        TestGlobals globals;
        // The write is told which operator is running through this node, whose object is the
        // GroupSelector that supplies kKey.
        globals.actionNode = GetCOREInterface()->CreateObjectNode(new GroupSelector, "Data Operator");
        auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
        // The keyed channel is set up before the write so that the test controls its entries and
        // their keys.
        auto* keyed = dynamic_cast<IParticleChannelKeyedGroup*>(channels->EnsureInterface(
            kKeyedGroupChannelInterfaceID, kKeyedGroupChannelClassID, false, kKeyedGroupChannelInterfaceID,
            kKeyedGroupChannelInterfaceID, true, nullptr, nullptr, nullptr));
        ASSERT_NE(keyed, nullptr);
        // Added first so that the wanted entry does not come first. A write that ignored keys and
        // took the first entry would show up in the check of entry 0 below.
        keyed->SetKey(keyed->AddEntry(), kKey + 1);  // another operator's entry
        int entry = keyed->AddEntry();
        keyed->SetKey(entry, kKey);

        auto* output = owned(new os::PFSubopOutputStandard);
        output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSSelectedByGroup);
        output->m_pblock->SetValue(os::kOSParamUseT2, 0, c.t2 ? 1 : 0);
        int mask = 0, map = 0;
        output->GetChannelMask(mask, map);
        EXPECT_EQ(mask, os::kMaskGroupSelection);
        output->SetInputNode(0, MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({true, false, true}); }));
        // This filter passes particle 0 only. Particle 2 is true on the input but blocked here,
        // which is how a filtered case differs from an unfiltered one.
        if (c.filtered)
            output->SetFilterNode(MakeSource(owned, CVNRawDataType::Bool, [] {
                return MakeBools({true, false, false});
            }));
        // T2 is the second input, index 1. Its three times differ, so a value written to the wrong
        // particle would be noticed.
        if (c.t2)
            output->SetInputNode(1, MakeSource(owned, CVNRawDataType::Time, [] {
                                     return MakeValues<PreciseTimeValue>(
                                         kPTVChannelClassWord, kPTVChannelWord,
                                         {PreciseTimeValue(170), PreciseTimeValue(180), PreciseTimeValue(190)}, false);
                                 }));
        // GetData gathers the inputs and WriteData then stores them, so the calls must come in
        // this order.
        output->GetData(container, &globals);
        ASSERT_TRUE(output->WriteData(container, &globals)) << c.name;
        auto* status =
            ChannelPart<IParticleChannelBoolR>(keyed->GetBoolChannel(entry), ParticleReadID(kBoolChannelWord));
        auto* when = ChannelPart<IParticleChannelPTVR>(keyed->GetTimeChannel(entry), ParticleReadID(kPTVChannelWord));
        auto* other = ChannelPart<IParticleChannelBoolR>(keyed->GetBoolChannel(0), ParticleReadID(kBoolChannelWord));
        // In "filter, T2" particle 0 ends as true at tick 170. Particles 1 and 2 keep false and
        // tick 0, although T2 offers 180 and 190 for them.
        for (int i = 0; i < kCommonCount; ++i) {
            EXPECT_EQ(status->GetValue(i), c.status[std::size_t(i)]) << c.name << " " << i;
            EXPECT_EQ(when->GetValue(i).Tick(), c.switchTicks[std::size_t(i)]) << c.name << " " << i;
            EXPECT_FALSE(other->GetValue(i)) << c.name;
        }
    }
}

// T2 switched on but not wired: no valid data, nothing selected.
TEST(OutputStandardGroup, T2RequiredButUnwiredFailsTheComputation) {
    Owned owned;
    SystemContainer container(kCommonCount);
    TestGlobals globals;
    auto* output = owned(new os::PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSSelectedByGroup);
    output->m_pblock->SetValue(os::kOSParamUseT2, 0, 1);
    // Switching T2 on is what adds the second input; it counts even while nothing is wired to it.
    EXPECT_EQ(output->NumInputs(), 2);
    output->SetInputNode(0, MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({true, false, true}); }));
    // Input 0 is properly wired, so the null result can only come from the empty T2 input. The
    // item also reports itself invalid afterwards.
    EXPECT_EQ(output->GetData(container, &globals), nullptr);
    EXPECT_FALSE(output->IsValid());
}

// By Operator: a channel private to the chosen operator, made once and then
// reused; the public channels stay untouched.
TEST(OutputStandardVisibility, ByOperatorWritesThatOperatorsPrivateChannel) {
    Owned owned;
    SystemContainer container(kCommonCount);
    TestGlobals globals;
    auto* renderer = new PFOperatorRender;
    INode* node = GetCOREInterface()->CreateObjectNode(renderer, "Render");
    auto* output = owned(new os::PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSVisibility);
    output->m_pblock->SetValue(os::kOSParamVisibilityType, 0, 0);
    CStr name;
    output->GetDynamicName(name);
    EXPECT_STREQ(name.data(), "Visibility: None");
    output->SetInputNode(0, MakeSource(owned, CVNRawDataType::Bool, [] { return MakeBools({true, false, true}); }));
    output->GetData(container, &globals);
    // The input is wired and gathered here, so the refusal comes from the missing operator alone.
    EXPECT_FALSE(output->WriteData(container, &globals));  // no operator chosen
    // The parameter holds the node, while the private channel is looked up below by the node's
    // object, renderer.
    output->m_pblock->SetValue(os::kOSParamViewportRenderOperator, 0, node);
    output->GetDynamicName(name);
    EXPECT_STREQ(name.data(), "Visibility: Render");
    auto* channels = ChannelPart<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    // The second pass repeats the whole release, gather and write cycle, and must find the channel
    // the first pass made.
    for (int pass = 0; pass < 2; ++pass) {
        output->ReleaseData(container);
        output->GetData(container, &globals);
        ASSERT_TRUE(output->WriteData(container, &globals));
        IObject* channel =
            channels->GetPrivateInterface(ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY), renderer, nullptr);
        ASSERT_NE(channel, nullptr);
        auto* read = ChannelPart<IParticleChannelBoolR>(channel, ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY));
        EXPECT_TRUE(read->GetValue(0));
        EXPECT_FALSE(read->GetValue(1));
    }
    // A second pass that made its own channel would bring this to 4.
    EXPECT_EQ(channels->NumChannels(), 3);  // new, time, and the one private channel
    EXPECT_EQ(container.holder.container->GetInterface(ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY)), nullptr);
}

// The data operator's own order changes stay quiet; the user's, typed under
// an undo hold, tell the operator.
TEST(OutputCommon, OrderChangesNotifyOnlyWhenTheUserMakesThem) {
    Owned owned;
    // The order matters at the end of the test, where index 4 is cast to PFSubopAmountChange.
    std::vector<ReferenceTarget*> outputs = {owned(new os::PFSubopOutputStandard), owned(new os::PFSubopOutputTest),
                                             owned(new os::PFSubopOutputNew), owned(new os::PFSubopOutputCustom),
                                             owned(new os::PFSubopAmountChange)};
    for (ReferenceTarget* item : outputs) {
        auto* output = static_cast<ICVNDataOutput*>(item->GetInterface(CVNDATAOUTPUT_INTERFACE));
        ASSERT_NE(output, nullptr);
        MessageListener listener(item);
        // A hold is open here too, so the silence comes from going through SetExecutionOrder and
        // not from the lack of an undo record.
        theHold.Begin();
        EXPECT_TRUE(output->SetExecutionOrder(7));
        theHold.Accept("order");
        EXPECT_EQ(output->GetExecutionOrder(), 7);
        EXPECT_EQ(listener.Count(kMsgOutputOrderChanged), 0);
        // The user's change: the execution order parameter set under a hold.
        auto* base = dynamic_cast<CVNSimpleSubOperator*>(item);
        // The parameter ID differs by class: 5 fits three of the five items, and the two casts
        // below replace it for the others.
        ParamID executionOrder = 5;  // Output New, Output Custom, Amount Change
        if (dynamic_cast<os::PFSubopOutputStandard*>(item)) executionOrder = os::kOSParamExecutionOrder;
        if (dynamic_cast<os::PFSubopOutputTest*>(item)) executionOrder = os::kOTParamExecutionOrder;
        theHold.Begin();
        base->m_pblock->SetValue(executionOrder, 0, 9);
        theHold.Accept("typed");
        // The listener has been counting since before SetExecutionOrder, so a total of 1 also
        // confirms that the first change sent nothing.
        EXPECT_EQ(listener.Count(kMsgOutputOrderChanged), 1);
        auto* view = static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE));
        EXPECT_FALSE(view->HasOutput());
        EXPECT_FALSE(view->CanFlip());
        EXPECT_TRUE(view->HasIcon());
        EXPECT_NE(view->GetInactiveIcon(), nullptr);
        EXPECT_NE(view->GetActiveIcon(), nullptr);
    }
    auto* change = static_cast<os::PFSubopAmountChange*>(outputs[4]);
    EXPECT_TRUE(change->ChangesAmount());
    // The call reports success but the priority stays 1, so callers cannot take the true answer as
    // proof that the value was stored.
    EXPECT_TRUE(change->SetPriorityOrder(5));
    EXPECT_EQ(change->GetPriorityOrder(), 1);
    CStr name;
    change->GetDynamicName(name);
    EXPECT_STREQ(name.data(), "Spawn Amount");
}

// A clone has its own blocks with the same settings and the item's name.
TEST(OutputCommon, CloneCopiesBlocksAndName) {
    Owned owned;
    auto* output = owned(new os::PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSMapping);
    output->m_pblock->SetValue(os::kOSParamMapChannel, 0, 12);
    // Mapping type 3 gives the "W Component" ending of the dynamic name and goes with a Real
    // input, both checked on the clone.
    output->m_pblock->SetValue(os::kOSParamMappingType, 0, 3);
    output->SetName("Paint");
    auto* clone = owned(static_cast<os::PFSubopOutputStandard*>(CloneRefHierarchy(output)));
    // Separate blocks matter because a shared one would let an edit of the clone change the
    // original.
    ASSERT_NE(clone->m_pblock, output->m_pblock);
    EXPECT_EQ(clone->m_pblock->GetInt(os::kOSParamMapChannel), 12);
    EXPECT_STREQ(clone->GetName().data(), "Paint");
    CStr name;
    // The dynamic name is built from the copied settings, channel 12 and type 3, and does not use
    // the given name "Paint".
    ASSERT_TRUE(clone->GetDynamicName(name));
    EXPECT_STREQ(name.data(), "Mapping ch# 12 W Component");
    EXPECT_EQ(clone->GetInputType(0), CVNRawDataType::Real);
    EXPECT_EQ(clone->NumExposedParams(), 1);
}

}  // namespace

namespace {

// An E2 source: an item whose "Parameters" block holds an integer at id 3,
// as the Parameter item does.
ParamBlockDesc2& E2SourceDesc() {
    // Static, so the descriptor is built once and outlives the blocks created from it. The default
    // of 5 differs from the 7 and 9 set later, so a reset value cannot pass for a shared one.
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 3, "Value", TYPE_INT, P_ANIMATABLE, 0, p_default, 5,
                                p_end, p_end);
    return desc;
}

// Wiring E2 makes the map channel follow the source's value; unwiring
// leaves a copy of the controller, which no longer follows it.
TEST(OutputStandardMapping, E2WiringSharesAndUnwiringCopiesTheController) {
    Owned owned;
    auto* output = owned(new os::PFSubopOutputStandard);
    output->m_pblock->SetValue(os::kOSParamDataType, 0, os::kOSMapping);
    output->m_pblock->SetValue(os::kOSParamUseE2, 0, 1);
    // With E2 on, the map channel comes from the wire and is no longer exposed; the clone test
    // above, which leaves E2 alone, sees one exposed parameter.
    EXPECT_EQ(output->NumExposedParams(), 0);
    auto* source = owned(new TestSubOp(0, CreateParameterBlock2(&E2SourceDesc(), nullptr)));
    source->outputType = CVNRawDataType::Int;
    output->SetInputNode(1, source);
    Control* shared = output->m_pblock->GetController(os::kOSParamMapChannel);
    ASSERT_NE(shared, nullptr);
    // The same pointer on both sides: wiring shares the controller itself, so setting 7 on the
    // source is read back through the output without any update call.
    EXPECT_EQ(shared, source->m_pblock->GetController(3));
    source->m_pblock->SetValue(3, 0, 7);
    EXPECT_EQ(output->m_pblock->GetInt(os::kOSParamMapChannel, 0), 7);

    output->SetInputNode(1, nullptr);
    Control* kept = output->m_pblock->GetController(os::kOSParamMapChannel);
    ASSERT_NE(kept, nullptr);
    // The output must still have a controller, but one of its own. It keeps 7, the last shared
    // value, when the source moves on to 9.
    EXPECT_NE(kept, shared);
    source->m_pblock->SetValue(3, 0, 9);
    EXPECT_EQ(output->m_pblock->GetInt(os::kOSParamMapChannel, 0), 7);
}

}  // namespace
