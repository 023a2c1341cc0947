// The Data Operator object: variants and their interfaces, block defaults,
// random keys, sub-anims, the per-container bookkeeping of Init and Release,
// the global data, profile tools, and the routing of reference messages.
#include <cstring>

#include "../DataOpTestSupport.h"
#include "core/CVNMessages.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/support/MemoryStreams.h"

using namespace RADudeda;
using namespace dataop_test;

// Builds one operator of each variant and asks all four the same questions. The interfaces are
// common to them except for one pair, which tells operators from tests.
TEST(Variants, AnswerTheOperatorOrTheTestInterface) {
    struct Case {
        HostPtr<PFDataOperator> op;
        // Selects which of the two exclusive interfaces the variant has to offer.
        bool test;
        Class_ID id;
        const char* name;
    };
    Case cases[] = {{MakeOperator(), false, Class_ID(0x73626c01, 0x1eb34200), "Data Operator"},
                    {MakeIcon(), false, Class_ID(0x73626c02, 0x1eb34200), "Data Icon"},
                    {MakeTest(), true, Class_ID(0x73626c03, 0x1eb34200), "Data Test"},
                    {MakeTestIcon(), true, Class_ID(0x73626c04, 0x1eb34200), "Test Icon"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.op, nullptr);
        EXPECT_EQ(c.op->ClassID(), c.id);
        TSTR name;
        c.op->GetClassName(name);
        EXPECT_STREQ(name.data(), c.name);
        // Exactly one of these two may answer. A variant that offered both, or neither, would fail
        // one of the two lines.
        EXPECT_EQ(c.op->GetInterface(PFTEST_INTERFACE) != nullptr, c.test);
        EXPECT_EQ(c.op->GetInterface(PFOPERATOR_INTERFACE) != nullptr, !c.test);
        // The expected value is cast to the interface first because, with several base classes, a
        // base part can lie at another address than the object. Returning the plain object pointer
        // could then be wrong.
        EXPECT_EQ(c.op->GetInterface(CVNDATAOPERATOR_INTERFACE), static_cast<ICVNDataOperator*>(c.op.get()));
        EXPECT_EQ(c.op->GetInterface(CVNGLOBALDATA_INTERFACE), static_cast<ICVNGlobalData*>(c.op.get()));
        EXPECT_NE(c.op->GetInterface(PFGROUPSELECTION_INTERFACE), nullptr);
        EXPECT_NE(c.op->GetInterface(CVNPROFILETOOLS_INTERFACE), nullptr);
        EXPECT_NE(c.op->GetInterface(PFACTION_INTERFACE), nullptr);
        EXPECT_EQ(c.op->GetClassDesc()->ClassID(), c.id);
    }
}

// Sets an icon variant against the plain operator: the same host queries must answer differently
// for the two, without any parameter having been set.
TEST(Variants, IconDefaultsAndHostQueries) {
    auto icon = MakeIcon();
    IParamBlock2* pb = icon->ControlBlock();
    EXPECT_EQ(pb->GetInt(kCtl_IsIcon), 1);
    EXPECT_EQ(pb->GetInt(kCtl_ColorCoordinated), 1);
    EXPECT_EQ(pb->GetInt(kCtl_IconType), 10);
    EXPECT_FLOAT_EQ(pb->GetFloat(kCtl_IconParameter1), 10.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kCtl_IconParameter2), 10.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kCtl_IconParameter3), 20.0f);
    EXPECT_TRUE(icon->Has3dIcon());
    EXPECT_TRUE(icon->IsColorCoordinated());

    auto plain = MakeOperator();
    EXPECT_FALSE(plain->Has3dIcon());
    EXPECT_FALSE(plain->IsColorCoordinated());
    EXPECT_EQ(plain->ControlBlock()->GetInt(kCtl_Repeats), 1);
    EXPECT_EQ(plain->ControlBlock()->GetInt(kCtl_TimeOff), 4800);
    EXPECT_EQ(plain->GetPDViewWidth(), 751);
    EXPECT_FLOAT_EQ(plain->GetPDViewZoom(), 1.0f);
    EXPECT_STREQ(plain->ControlBlock()->GetStr(kCtl_PresetName), "Data Preset");
}

// Checks the bit layout that ties the selection key, the private channel id and the two channel
// interface ids together. For a key of 0x1234567, the channel is 0x34567 and the private channel
// id is 0x5634567.
TEST(Keys, DrawnFromTheObjectsOwnSeed) {
    // Both keys come from generators seeded alike (address and second), so
    // the channel id is the key's low 20 bits unless the second turned between
    // the two draws; a second try cannot straddle a turn again.
    auto op = MakeOperator();
    int channel = op->ControlBlock()->GetInt(kCtl_PrivateChannelID);
    int key = op->ControlBlock()->GetInt(kCtl_SelectionKey);
    // Both numbers are read again from the new operator. A key and a channel taken from different
    // operators would have no reason to agree.
    if ((key & 0xFFFFF) != channel) {
        op = MakeOperator();
        channel = op->ControlBlock()->GetInt(kCtl_PrivateChannelID);
        key = op->ControlBlock()->GetInt(kCtl_SelectionKey);
    }
    EXPECT_EQ(key & 0xFFFFF, channel);
    // Bits above the lowest 25 must be clear, so a key lies between 0 and 0x1FFFFFF and is never
    // negative.
    EXPECT_EQ(key & ~0x1FFFFFF, 0);
    EXPECT_EQ(op->GetSelectionHandle(), key);
    // The channel has at most 20 bits, so the sum stays between 0x5600000 and 0x56FFFFF and never
    // carries into the base.
    EXPECT_EQ(op->GetPrivateChannelID(), 0x5600000 + channel);
    EXPECT_EQ(op->GetPrivateChannelReadID(), Interface_ID(0x5600000 + channel, 0x1eb34500));
    // The read and write ids share their first word and differ only in the second, 0x1eb34500
    // against 0x1eb34501.
    EXPECT_EQ(op->GetPrivateChannelWriteID(), Interface_ID(0x5600000 + channel, 0x1eb34501));

    // Two operators alive at once have different addresses, so different seeds.
    auto other = MakeTest();
    EXPECT_NE(other->ControlBlock()->GetInt(kCtl_SelectionKey), key);
}

// Follows the slot order: exposed entries first, then the activity, the four icon parameters and
// the sub-operators. Exposing an entry therefore moves each slot behind it.
TEST(SubAnims, ExposedSlotsActivityIconAndSubOperators) {
    auto op = MakeOperator();
    auto *a = new PlainItem, *b = new PlainItem, *c = new PlainItem;
    AppendSubOperators(op.get(), {a, b, c});
    // One activity slot, four icon slots and three sub-operators make 8. The sub-operators thus
    // begin at slot 5, and c is in slot 7.
    EXPECT_EQ(op->NumSubs(), 8);
    EXPECT_STREQ(op->SubAnimName(0).data(), "Animatable Active");
    EXPECT_STREQ(op->SubAnimName(1).data(), "Icon Type");
    EXPECT_STREQ(op->SubAnimName(4).data(), "Icon Parameter 3");
    EXPECT_EQ(op->SubAnim(5), a);
    EXPECT_EQ(op->SubAnim(7), c);
    // Slot 8 is one past the end: it has no sub-anim, although asking for its name still gives a
    // text.
    EXPECT_EQ(op->SubAnim(8), nullptr);
    EXPECT_STREQ(op->SubAnimName(8).data(), "Parameters");
    EXPECT_EQ(op->HasSubElements(1), 8);
    EXPECT_EQ(op->HasSubElements(2), 0);

    // Two exposed entries: a float (kind 5) then another float: slots 28, 29.
    {
        HoldSuspendGuard guard;
        IParamBlock2* par = op->ParametersBlock();
        // Only the two entries of kind 5 get a slot. The header between them gets none, so slot
        // numbers and entry numbers part ways: entry 2, Drag, is in slot 1.
        int kinds[] = {5, 2, 5};
        par->Append(kPar_EntryKind, 3, kinds);
        const char* names[] = {"Speed", "Header", "Drag"};
        par->Append(kPar_EntryName, 3, names);
        // The other tables hold one element per entry too.
        int zeros[] = {0, 0, 0};
        float none[] = {0.0f, 0.0f, 0.0f};
        ReferenceTarget* nothing[] = {nullptr, nullptr, nullptr};
        // The tables run in parallel, one element per entry, and are filled by element type:
        // integers here, then references, then floats. Leaving one out would make the tables
        // differ in length.
        for (ParamID id : {1, 2, 3, 6, 8}) par->Append(id, 3, zeros);
        for (ParamID id : {5, 7}) par->Append(id, 3, nothing);
        for (ParamID id : {9, 10}) par->Append(id, 3, none);
    }
    // 8 slots plus the two exposed floats. The activity, slot 0 before, is now slot 2.
    EXPECT_EQ(op->NumSubs(), 10);
    EXPECT_STREQ(op->SubAnimName(0).data(), "Speed");
    EXPECT_STREQ(op->SubAnimName(1).data(), "Drag");
    EXPECT_STREQ(op->SubAnimName(2).data(), "Animatable Active");
}

// Walks one container through Init, the proceed calls and Release, and checks what the operator
// remembers under the container's address at each stage.
TEST(Containers, ReleaseForgetsWhatInitRecorded) {
    auto op = MakeOperator();
    HostPtr<INode> systemNode(new INode);
    ParticleContainer* container = CreateParticleContainer();
    Tab<Object*> actions;
    Tab<INode*> nodes;
    ASSERT_TRUE(op->Init(container, nullptr, systemNode.get(), actions, nodes));
    EXPECT_EQ(op->GetSystemNode(container), systemNode.get());
    // The recorded phase moves on with the calls: 0 from the pre-proceed begin, 1 from the
    // pre-proceed end and 2 from the post-proceed begin. For a container without a record it is
    // -1, so 0 must not be read as unknown.
    op->PreProceedBegin(container, PreciseTimeValue(0), PreciseTimeValue(160));
    EXPECT_EQ(op->RecordedPhase(container), 0);
    op->PreProceedEnd(container, PreciseTimeValue(160));
    EXPECT_EQ(op->RecordedPhase(container), 1);
    op->PostProceedBegin(container, PreciseTimeValue(160));
    EXPECT_EQ(op->RecordedPhase(container), 2);

    // A container that goes away takes its entries along: a new container at
    // the same address must not inherit the old system or phase.
    ASSERT_TRUE(op->Release(container));
    // After Release each query falls back to its own empty answer: null for the node, -1 for the
    // phase and 0 for the value.
    EXPECT_EQ(op->GetSystemNode(container), nullptr);
    EXPECT_EQ(op->RecordedPhase(container), -1);
    EXPECT_EQ(op->GetSystemValueA(container), 0);
    // Queries about a container never seen record nothing either.
    int unknown = 0;
    // The address of a plain int stands in for a container. This works only as long as the queries
    // use the pointer as a lookup key and do not follow it.
    EXPECT_EQ(op->GetSystemNode(reinterpret_cast<IObject*>(&unknown)), nullptr);
    EXPECT_EQ(op->RecordedPhase(reinterpret_cast<IObject*>(&unknown)), -1);
    // Released after the operator has let go of it, so the operator holds no entry for an address
    // that is no longer in use.
    container->ReleaseIObject();
}

// The answers of the global data interface on an operator that has not been stepped or given a
// container: callers may ask this early and must expect the null action node.
TEST(GlobalData, DefaultsBeforeAnyStep) {
    auto op = MakeOperator();
    // As a signed 32-bit time this is -2147483648, the lowest value there is, so it cannot be
    // mistaken for the start of an ordinary step.
    EXPECT_EQ(op->GetTimeStart().Tick(), TimeValue(0x80000000u));
    EXPECT_EQ(op->GetTimeEnd().Fraction(), 0.0f);
    EXPECT_EQ(op->GetActionNode(), nullptr);
    // The interface hands out the operator's own control block, and the parameter ids below are
    // meant for use with it.
    EXPECT_EQ(op->GetControlBlock(), op->ControlBlock());
    EXPECT_EQ(op->GetIconTypeParamID(), 3);
    EXPECT_EQ(op->GetIconParamID(2), 6);
}

// Files calculation times by phase and tick, then reads them back per phase, per tick and over an
// interval. After that it checks when a frame's sum starts again from zero.
TEST(ProfileTools, TotalsPerFrameAndTheSwitch) {
    auto op = MakeOperator();
    op->SetUseProfileTools(true);
    op->StepState().AddCalcTime(0, 0, 1.0f);
    op->StepState().AddCalcTime(1, 100, 2.0f);
    op->StepState().AddCalcTime(2, 101, 4.0f);
    op->StepState().AddCalcTime(7, 100, 0.5f);  // any other phase counts as normal
    // Tick 100 got 2.0 in phase 1 and 0.5 in phase 7, and both count as normal: 2.5.
    EXPECT_FLOAT_EQ(op->GetNormalCalcTime(100), 2.5f);
    // Both ends of the interval are included: 1.0 at tick 0 plus 2.5 at tick 100 gives 3.5, while
    // the 4.0 at tick 101 stays out.
    EXPECT_FLOAT_EQ(op->GetCalcTimeForInterval(0, 100), 3.5f);
    EXPECT_FLOAT_EQ(op->GetCalcTime(101), 4.0f);
    // Nothing was filed at tick 50, and a tick without a record reads as 0.
    EXPECT_FLOAT_EQ(op->GetPreCalcTime(50), 0.0f);

    // Switching off hides the totals but does not erase them: the queries answer 0 until the
    // switch is on again, and then the 2.5 is back.
    op->SetUseProfileTools(false);
    EXPECT_FLOAT_EQ(op->GetCalcTimeForInterval(0, 100), 0.0f);
    EXPECT_FLOAT_EQ(op->GetNormalCalcTime(100), 0.0f);
    op->SetUseProfileTools(true);
    EXPECT_FLOAT_EQ(op->GetNormalCalcTime(100), 2.5f);

    // The first pre-proceed begin after a post-proceed end starts the frame
    // afresh; later pre-proceed begins at the same tick add to it.
    ParticleContainer* container = CreateParticleContainer();
    // Times are filed under the second time passed, here tick 100. This operator has seen no
    // proceed call yet, so the call counts as a first begin and clears the 2.5 left from above.
    op->PreProceedBegin(container, PreciseTimeValue(80), PreciseTimeValue(100));
    EXPECT_FLOAT_EQ(op->GetCalcTime(100), 0.0f);
    op->StepState().AddCalcTime(1, 100, 1.0f);
    // No post-proceed end came in between, so the 1.0 just added has to survive this second begin.
    op->PreProceedBegin(container, PreciseTimeValue(80), PreciseTimeValue(100));
    EXPECT_FLOAT_EQ(op->GetCalcTime(100), 1.0f);
    // Ends the frame, which is what makes the next begin at the same tick clear the sum again.
    op->PostProceedEnd(container, PreciseTimeValue(100));
    op->PreProceedBegin(container, PreciseTimeValue(80), PreciseTimeValue(100));
    EXPECT_FLOAT_EQ(op->GetCalcTime(100), 0.0f);
    container->ReleaseIObject();
}

// Goes through the numbered functions as a script call would: arguments in a parameter list, the
// answer in a result value, and success or failure in the return code.
TEST(ProfileTools, ScriptInterfaceDispatch) {
    auto op = MakeOperator();
    auto* tools = static_cast<ICVNProfileTools*>(op->GetInterface(CVNPROFILETOOLS_INTERFACE));
    FPValue result;
    FPParams on{FPValue::Bool(true)};
    ASSERT_EQ(tools->Invoke(kProfileSetUse, result, &on), FPS_OK);
    EXPECT_TRUE(op->GetUseProfileTools());
    op->StepState().AddCalcTime(0, 10, 0.25f);
    // The end of the range is the tick of the only record, so the 0.25 is found only because the
    // end is included.
    FPParams range{FPValue::Time(0), FPValue::Time(10)};
    ASSERT_EQ(tools->Invoke(kProfileGetCalcTimeForInterval, result, &range), FPS_OK);
    EXPECT_FLOAT_EQ(result.AsFloat(), 0.25f);
    // An unknown id must be refused even though no parameter list is given, so the id has to be
    // settled before any parameter is read.
    EXPECT_EQ(tools->Invoke(FunctionID(99), result, nullptr), FPS_NO_SUCH_FUNCTION);
}

// ---- message routing ----

TEST(Routing, TimeOnAndTimeOffKeepTheirOrder) {
    // Whichever of the two times is set wins, and the other gives way if the order would be
    // broken. Off starts at 4800, so setting on to 6000 pulls off up to 6000; setting off to 100
    // then pulls on down to 100.
    auto op = MakeOperator();
    IParamBlock2* pb = op->ControlBlock();
    pb->SetValue(kCtl_TimeOn, 0, 6000);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOff), 6000);
    pb->SetValue(kCtl_TimeOff, 0, 100);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOn), 100);
    // A start below the end breaks nothing, so the end keeps its 100.
    pb->SetValue(kCtl_TimeOn, 0, -134213632);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOn), -134213632);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOff), 100);
}

// Description type 1 falls back to 0 when the depot is hidden, while type 2 stays as it is.
TEST(Routing, HidingTheDepotDropsTheDescription) {
    auto op = MakeOperator();
    op->SetPDViewDescriptionType(1);
    op->SetPDViewShowDepot(false);
    EXPECT_EQ(op->GetPDViewDescriptionType(), 0);
    op->SetPDViewDescriptionType(2);
    // Shown again first, so that the hiding that follows is a real change and not a repeated
    // value.
    op->SetPDViewShowDepot(true);
    op->SetPDViewShowDepot(false);
    EXPECT_EQ(op->GetPDViewDescriptionType(), 2);
}

// These messages are questions: the part argument carries the address of a variable, the operator
// writes its answer there, and REF_STOP says that the question has been answered.
TEST(Routing, QueriesAnsweredByTheOperator) {
    auto op = MakeOperator();
    auto test = MakeTest();
    for (PFDataOperator* o : {op.get(), test.get()}) {
        // Starts at 0, which is also the answer expected of the plain operator. It is the 1 from
        // the test variant that proves an answer was written.
        int fixed = 0;
        PartID part = reinterpret_cast<PartID>(&fixed);
        EXPECT_EQ(o->NotifyRefChanged(FOREVER, nullptr, part, kMsgQueryPhaseFixed), REF_STOP);
        EXPECT_EQ(fixed, o == test.get() ? 1 : 0);
        ICVNDataOperator* owner = nullptr;
        part = reinterpret_cast<PartID>(&owner);
        // The sender may be null: the answer depends on the operator asked and not on who sent the
        // message.
        EXPECT_EQ(o->NotifyRefChanged(FOREVER, nullptr, part, kMsgQueryOwnerOperator), REF_STOP);
        EXPECT_EQ(owner, static_cast<ICVNDataOperator*>(o));
    }
    int time = 1234;
    EXPECT_TRUE(op->SetProperty(kRenderTimeProperty, &time));
    EXPECT_EQ(op->RenderTime(), 1234);
}

TEST(Routing, ColorCoordinationAndStructureMessagesReachDependents) {
    // The watcher's reference owns the operator: it goes with the watcher.
    PFDataOperator* op = MakeOperator().release();
    Watcher watcher(op);
    op->ControlBlock()->SetValue(kCtl_ColorCoordinated, 0, 1);
    // One parameter change sends two messages on: the special one and the ordinary change, each of
    // them once.
    EXPECT_EQ(watcher.Count(kMsgColorCoordinationChanged), 1);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    // Settings of the exposure dialog stop at the operator.
    watcher.received.clear();
    op->ControlBlock()->SetValue(kCtl_DefaultWidth, 0, 70);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 0);
}

// Follows one graph change through the hold: it is kept back and marked as pending, let through by
// the update message, and leaves neither the switch nor the undo history altered.
TEST(Routing, AutoUpdateOffHoldsGraphChangesBackUntilUpdate) {
    PFDataOperator* op = MakeOperator().release();
    // The test rests on the switch being off by default; otherwise the change would pass at once
    // and nothing would be pending.
    ASSERT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
    Watcher watcher(op);
    ReferenceTarget* entry = new PlainItem;
    theHold.Begin();
    op->ControlBlock()->Append(kCtl_SubOperators, 1, &entry);
    theHold.Accept("Add");
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 0) << "held back while Auto_Update is off";
    EXPECT_TRUE(op->IsUpdatePending());

    // Counted after the append was accepted, so a difference later on can only come from the
    // update itself.
    int steps = theHold.NumUndoSteps();
    PartID none = PART_NONE;
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, op->ControlBlock(), none, kMsgDataOperatorRolloutBase + 4), REF_STOP);
    // The switch passes the held-back change on (the cancel that puts the
    // switch back notifies once more, outside any hold).
    EXPECT_GE(watcher.Count(REFMSG_CHANGE), 1) << "the Update button lets the change through";
    // The pending mark has to go with the change; if it stayed, the operator would still claim to
    // be holding something back.
    EXPECT_FALSE(op->IsUpdatePending());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_AutoUpdate), 0);
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "no undo entry";

    // With Auto_Update on, graph changes pass at once.
    op->ControlBlock()->SetValue(kCtl_AutoUpdate, 0, 1);
    // Setting the switch is a parameter change too, so what it sent is dropped before the graph
    // change is counted.
    watcher.received.clear();
    theHold.Begin();
    op->ControlBlock()->ZeroCount(kCtl_SubOperators);
    theHold.Accept("Remove");
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    // The undo history is shared by the tests in this program. It is emptied while the operator is
    // still alive, so no step of this test is left for a later one.
    theHold.ClearHistory();
}

// Two items share one counter, so one call on the operator must add 2. The render state is checked
// between begin and end because it holds only in that span.
TEST(Routing, RenderCallsReachEverySubOperator) {
    auto op = MakeOperator();
    RenderCounts counts;
    AppendSubOperators(op.get(), {new PlainItem(&counts), new PlainItem(&counts)});
    EXPECT_EQ(op->RenderBegin(0, 0), 0);
    EXPECT_TRUE(op->InRender());
    EXPECT_EQ(op->RenderEnd(0), 0);
    EXPECT_FALSE(op->InRender());
    EXPECT_EQ(counts.begins, 2);
    EXPECT_EQ(counts.ends, 2);
}

// ---- the operator's own chunks ----

TEST(Chunks, SaveWritesVersionThenZero) {
    auto op = MakeOperator();
    MemorySave save;
    ASSERT_EQ(op->Save(&save), IO_OK);
    std::vector<std::uint8_t> expected;
    AppendRawChunk(expected, kVersionChunk, {1, 0, 0, 0});
    AppendRawChunk(expected, kSecondVersionChunk, {0, 0, 0, 0});
    EXPECT_EQ(save.Bytes(), expected);
}

// The stored 7 does not survive loading, as the first version ends at 1, while the second version
// keeps the 5 that was read. The unknown chunk lies between the two, so the 5 is reached only if
// its three bytes are passed over correctly.
TEST(Chunks, LoadPassesOverUnknownChunksAndEndsAtVersionOne) {
    auto op = MakeOperator();
    std::vector<std::uint8_t> bytes;
    AppendRawChunk(bytes, kVersionChunk, {7, 0, 0, 0});
    AppendRawChunk(bytes, 0x0777, {1, 2, 3});
    AppendRawChunk(bytes, kSecondVersionChunk, {5, 0, 0, 0});
    MemoryLoad load(bytes);
    ASSERT_EQ(op->Load(&load), IO_OK);
    EXPECT_EQ(op->m_version, 1);
    EXPECT_EQ(op->m_secondVersion, 5);

    // An older scene without the chunks loads the same way.
    MemoryLoad empty({});
    // An empty stream is a success and not an error: neither chunk is required.
    EXPECT_EQ(op->Load(&empty), IO_OK);
}

// The chunk holds two of the four bytes of a value. Load must report the error and leave the
// member at 9, so the member may be written only after a complete read.
TEST(Chunks, TruncatedChunkFailsAndKeepsTheValue) {
    auto op = MakeOperator();
    op->m_secondVersion = 9;
    std::vector<std::uint8_t> bytes;
    AppendRawChunk(bytes, kSecondVersionChunk, {5, 0});
    MemoryLoad load(bytes);
    EXPECT_EQ(op->Load(&load), IO_ERROR);
    EXPECT_EQ(op->m_secondVersion, 9);
}

// Compares two picks of grouped nodes: outside an undo step the slot keeps the node itself, inside
// one it ends up with the group's head.
TEST(Routing, NodePickedIntoASlotStandsForItsClosedGroup) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* a = ip->CreateObjectNode(nullptr, "A");
    INode* b = ip->CreateObjectNode(nullptr, "B");
    INode* head = GroupNodes({a, b}, "Group");
    ASSERT_NE(head, nullptr);
    auto op = MakeOperator();
    IParamBlock2* par = op->ParametersBlock();
    // The slots' validator would ask the source of an exposed entry, which
    // this operator has none of: the routing is tested without it.
    struct NoValidator {
        // The old validator is saved in the initialiser, before the body clears it. The destructor
        // puts it back, even when an ASSERT leaves the test early, so the definition does not stay
        // without its check.
        explicit NoValidator(ParamDef& def) : def(def), kept(def.validator) { def.validator = nullptr; }
        ~NoValidator() { def.validator = kept; }
        ParamDef& def;
        PBValidator* kept;
    } first(par->GetParamDef(kPar_FirstNodeSlot)), second(par->GetParamDef(kPar_FirstNodeSlot + 1));

    par->SetValue(kPar_FirstNodeSlot, 0, static_cast<ReferenceTarget*>(a));
    EXPECT_EQ(par->GetINode(kPar_FirstNodeSlot), a) << "outside an undo step nothing is replaced";
    // From here on an undo step is open, and that is the condition for the replacement: b is
    // picked, yet the slot ends up holding the head.
    theHold.Begin();
    par->SetValue(kPar_FirstNodeSlot + 1, 0, static_cast<ReferenceTarget*>(b));
    theHold.Accept("Pick");
    EXPECT_EQ(par->GetINode(kPar_FirstNodeSlot + 1), head);
    theHold.ClearHistory();
    // The slots are emptied before the scene is reset, so the operator does not still refer to
    // nodes that the scene is about to drop. The history goes first for the same reason.
    par->SetValue(kPar_FirstNodeSlot, 0, nullptr);
    par->SetValue(kPar_FirstNodeSlot + 1, 0, nullptr);
    ip->ResetScene();
}

// Two slots holding the same node: once the node is in a closed group, its
// next change in an undo step (a move) makes both stand for the group, not
// only the slot whose reference the block names, in either order of picking.
TEST(Routing, ANodeInTwoSlotsStandsForItsClosedGroupInBoth) {
    // Each pass starts from an empty scene with a new operator, so the order of picking is the
    // only difference between the two.
    for (bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst ? "second slot picked first" : "first slot picked first");
        Interface* ip = GetCOREInterface();
        ip->ResetScene();
        INode* a = ip->CreateObjectNode(nullptr, "A");
        INode* b = ip->CreateObjectNode(nullptr, "B");
        auto op = MakeOperator();
        IParamBlock2* par = op->ParametersBlock();
        struct NoValidator {
            explicit NoValidator(ParamDef& def) : def(def), kept(def.validator) { def.validator = nullptr; }
            ~NoValidator() { def.validator = kept; }
            ParamDef& def;
            PBValidator* kept;
        } first(par->GetParamDef(kPar_FirstNodeSlot)), second(par->GetParamDef(kPar_FirstNodeSlot + 1));
        const ParamID lower = kPar_FirstNodeSlot, upper = ParamID(kPar_FirstNodeSlot + 1);
        const ParamID order[2] = {secondFirst ? upper : lower, secondFirst ? lower : upper};
        // Picked before the group exists and outside an undo step, so both slots really hold a at
        // first.
        for (ParamID slot : order) par->SetValue(slot, 0, static_cast<ReferenceTarget*>(a));
        INode* head = GroupNodes({a, b}, "Group");
        ASSERT_NE(head, nullptr);
        ASSERT_EQ(par->GetINode(kPar_FirstNodeSlot), a) << "grouping alone replaces nothing";

        theHold.Begin();
        // Neither slot is touched here: the move of the node alone, inside an undo step, has to
        // bring both slots to the head.
        a->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
        theHold.Accept("Move");
        EXPECT_EQ(par->GetINode(kPar_FirstNodeSlot), head);
        EXPECT_EQ(par->GetINode(kPar_FirstNodeSlot + 1), head);
        theHold.ClearHistory();
        par->SetValue(kPar_FirstNodeSlot, 0, nullptr);
        par->SetValue(kPar_FirstNodeSlot + 1, 0, nullptr);
        ip->ResetScene();
    }
}

// The sender decides: from the control block the message is swallowed and turned into one ordinary
// change, while from elsewhere it travels on and adds none, so the count stays at 1.
TEST(Routing, ItemActivityThroughTheGraphBecomesAChange) {
    PFDataOperator* op = MakeOperator().release();
    Watcher watcher(op);
    PartID part = PART_NONE;
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, op->ControlBlock(), part, kMsgItemActivityChanged), REF_STOP);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    // The same message from anywhere else passes without a change of its own.
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgItemActivityChanged), REF_SUCCEED);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1);
    // The wiring command (80823) ends at the operator (without sub-operators
    // it opens nothing); so does the host's own 567.
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, kMsgDataOperatorRolloutBase + 8), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, nullptr, part, 567), REF_STOP);
}
