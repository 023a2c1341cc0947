// The sub-operator base class: host answers, connections with their undo
// records, validity, instancing, seeds and the sub-animatable names.
#include "../CoreTestSupport.h"
#include "core/CVNCoreModule.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace {
// The hold is global to the process, so steps left by one test would otherwise be counted by the
// next. Clearing it on both ends lets a test assert exact step counts. Tests declare it before
// `Owned`, so its destructor runs after the owned objects have been destroyed.
struct HoldReset {
    HoldReset() { theHold.Reset(); }
    ~HoldReset() { theHold.Reset(); }
};
}  // namespace

TEST(BaseClass, AnswersItsInterfacesFromEveryPart) {
    Owned own;
    auto* item = own(new TestSubOp(1));
    auto* viaItem = static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE));
    ASSERT_NE(viaItem, nullptr);
    // The expected pointers are cast to the interface first, because an interface base may sit at
    // another address than the whole item. A lookup that returned the item's own address would
    // then fail here.
    EXPECT_EQ(viaItem->GetInterface(CVNSUBOPERATOR_INTERFACE), static_cast<ICVNSubOperator*>(item));
    EXPECT_EQ(viaItem->GetInterface(CVNDATAEXPOSURE_INTERFACE), static_cast<ICVNDataExposure*>(item));
    EXPECT_EQ(item->GetInterface(CVNDATAOUTPUT_INTERFACE), nullptr);
    // Descriptor lookup by id publishes nothing unless a class overrides it.
    EXPECT_TRUE(viaItem->GetDesc()->IsEmpty());
    EXPECT_EQ(std::string(item->SubAnimName(1).data()), "Inputs");
    EXPECT_EQ(std::string(item->SubAnimName(5).data()), "Parameters");
    // Block id 1 reaches the inputs block, while an id without a block must answer null rather
    // than fall back to another one.
    EXPECT_EQ(item->GetParamBlockByID(1), item->m_inputsPBlock);
    EXPECT_EQ(item->GetParamBlockByID(2), nullptr);
    EXPECT_EQ(item->HasSubElements(1), 2);
    item->RenderBegin(0, 0);
    EXPECT_TRUE(item->m_inRender);
    item->RenderEnd(0);
    EXPECT_FALSE(item->m_inRender);
}

TEST(Connections, RecordUndoAndNotifyOnlyForARealChange) {
    HoldReset reset;
    Owned own;
    auto* item = own(new TestSubOp(2));
    auto* a = own(new TestSubOp(0));
    auto* b = own(new TestSubOp(0));
    MessageListener listener(item);

    // The open hold makes the wiring one undo step. The listener then expects exactly one message
    // of each kind, so a second notification for the same change is a failure too.
    theHold.Begin();
    item->SetInputNode(1, a);
    theHold.Accept("wire");
    EXPECT_EQ(item->GetInputNode(1), a);
    EXPECT_EQ(listener.Count(kMsgItemChanged), 1);
    EXPECT_EQ(listener.Count(kMsgValidityChanged), 1);

    listener.heard.clear();
    theHold.Begin();
    item->SetInputNode(1, a);  // same source: nothing
    // Counted while the hold is still open, since a record made for an unchanged source would be
    // pending at this point. Cancel then closes the hold without leaving a step behind.
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
    theHold.Cancel();
    EXPECT_TRUE(listener.OwnMessages().empty());

    // A new source on a selected wire deselects it.
    item->SetInputWireSelected(1, true);
    item->SetInputNode(1, b);
    EXPECT_FALSE(item->GetInputWireSelected(1));

    // Undo restores the wiring and tells the Data View.
    theHold.Reset();
    // With the hold emptied just before, the filter change is the single step that Undo and Redo
    // can act on. The message checks below ask for at least one, because restoring a reference may
    // notify more than once.
    theHold.Begin();
    item->SetFilterNode(b);
    theHold.Accept("filter");
    listener.heard.clear();
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(item->GetFilterNode(), nullptr);
    EXPECT_GE(listener.Count(kMsgItemChanged), 1);
    listener.heard.clear();
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(item->GetFilterNode(), b);
    EXPECT_GE(listener.Count(kMsgItemChanged), 1);
}

TEST(Validity, AnUnwiredUsedInputMakesTheItemInvalid) {
    Owned own;
    auto* item = own(new TestSubOp(2));
    auto* a = own(new TestSubOp(0));
    MessageListener listener(item);
    item->SetInputNode(0, a);
    // Input 1 has no source yet, so one wired input out of two is not enough. This call also
    // leaves a computed answer behind, which the later steps have to replace.
    EXPECT_FALSE(item->IsValid());
    listener.heard.clear();
    item->SetInputNode(1, a);
    // Drops the messages sent by the wiring itself, so that the count below belongs to
    // VerifyValidity() alone. Its first call finds the answer changed from invalid to valid and
    // reports it; the second finds no change, and the count stays at 1.
    listener.heard.clear();
    item->VerifyValidity();
    EXPECT_EQ(listener.Count(kMsgValidityChanged), 1);
    EXPECT_TRUE(item->IsValid());
    item->VerifyValidity();
    EXPECT_EQ(listener.Count(kMsgValidityChanged), 1);
    // An unused input (type Undef) may stay empty.
    item->inputTypes[1] = CVNRawDataType::Undef;
    item->SetInputNode(1, nullptr);
    // Discards the remembered answer, so the next IsValid() has to look at the inputs and their
    // types again.
    item->InvalidateValid();
    EXPECT_TRUE(item->IsValid());
}

TEST(Validity, AChangeOfTheInputsBlockResetsItSilently) {
    Owned own;
    auto* item = own(new TestSubOp(1));
    EXPECT_FALSE(item->IsValid());
    // The field is read directly because asking IsValid() would work the answer out again and hide
    // whether the state had been reset.
    EXPECT_EQ(item->m_validity, CVNSimpleSubOperator::kValidityInvalid);
    // The socket is already empty, so this write changes no value. The explicit REFMSG_CHANGE on
    // the next line is what the item is certain to hear.
    item->m_inputsPBlock->SetValue(1, 0, static_cast<ReferenceTarget*>(nullptr));
    item->m_inputsPBlock->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(item->m_validity, CVNSimpleSubOperator::kValidityUndetermined);
}

TEST(Instancing, CountsOnlySharersInsideDataOperators) {
    Owned own;
    auto* first = own(new TestSubOp(0));
    // Sharing the parameter block is what makes two items instances of each other. Here `second`
    // is built on the block of `first` instead of one of its own.
    auto* second = own(new TestSubOp(0, first->m_pblock));
    auto* opA = own(new TestDataOperator);
    opA->Add(first);
    EXPECT_FALSE(first->IsInstanced());  // the second is in no data operator
    EXPECT_FALSE(second->IsInstanced());
    auto* opB = own(new TestDataOperator);
    opB->Add(second);
    // Both sharers now sit in a data operator, even though in different ones, so each sees the
    // other. `alone` shares its block with no other item and stays uninstanced inside the same
    // operator as `first`.
    EXPECT_TRUE(first->IsInstanced());
    EXPECT_TRUE(second->IsInstanced());
    auto* alone = own(new TestSubOp(0));
    opA->Add(alone);
    EXPECT_FALSE(alone->IsInstanced());
}

TEST(Seeds, NewRandUsesItsOwnHoldOnlyWhenNoneIsOpen) {
    HoldReset reset;
    Owned own;
    auto* item = own(new TestSubOp(0));
    int seed = item->NewRand();
    EXPECT_EQ(item->seed, seed);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 50000);
    // No hold was open, so NewRand() has to open and accept one itself, which leaves one labelled
    // step.
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "New Random Seed");
    theHold.Begin();
    item->NewRand();
    // A depth of 1 shows that NewRand() left no nested hold open. The seed change joins the
    // caller's step, and the label is therefore the caller's.
    EXPECT_EQ(theHold.GetBeginDepth(), 1);
    theHold.Accept("outer");
    EXPECT_EQ(theHold.LastUndoLabel(), "outer");
}

TEST(Seeds, EntryPointsShareOneCounter) {
    // Seeds drawn in one second by the three entry points differ, because
    // every draw advances the one counter that is added to the time.
    Owned own;
    auto* item = own(new TestSubOp(0));
    std::vector<int> seeds;
    for (int i = 0; i < 4; ++i) {
        seeds.push_back(item->ICVNSubOperator::NewRand());
        seeds.push_back(ICVNSubOperator::NewRand(item->m_pblock, 0));
        seeds.push_back(item->NewRand());
    }
    // std::unique drops only neighbouring duplicates, hence the sort. Twelve seeds are drawn and
    // ten must be distinct, so up to two repeats are tolerated.
    std::sort(seeds.begin(), seeds.end());
    EXPECT_GE(std::unique(seeds.begin(), seeds.end()) - seeds.begin(), 10);
}

// The mirror of a node parameter: in sync right after a sync, out of sync
// once the parameter names another node (single mode) or the table changes
// an entry or its length (table mode).
TEST(RefObjects, MirrorDetectsAChangeOfTheNodeParameter) {
    enum : ParamID { kNode = 0, kNodes = 1 };
    static ParamBlockDesc2 desc(7, "Objects", 0, nullptr, 0,                              //
                                kNode, "Object", TYPE_INODE, 0, 0, p_end,                  //
                                kNodes, "Objects", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 0, p_end,  //
                                p_end);
    HoldReset reset;
    Interface* ip = GetCOREInterface();
    INode* a = ip->CreateObjectNode(nullptr, "A");
    INode* b = ip->CreateObjectNode(nullptr, "B");
    {
        // The inner scope destroys the item and the block before ResetScene() runs, so neither
        // still refers to the nodes when the scene is cleared.
        Owned own;
        auto* item = own(new TestSubOp(0));
        auto* block = own(CreateParameterBlock2(&desc, nullptr));
        EXPECT_TRUE(item->IsSyncRefObjects());  // no mirror
        item->SetRefObjectsPBlock(block);
        ASSERT_EQ(block->GetParameterType(kNode), TYPE_INODE);
        ASSERT_EQ(block->GetParameterType(kNodes), TYPE_INODE_TAB);

        // Single mode.
        item->SetRefObjectsParamID(kNode);
        item->SetRefObjectsSingle(true);
        block->SetValue(kNode, 0, a);
        item->SyncRefObjects();
        EXPECT_TRUE(item->IsSyncRefObjects());
        block->SetValue(kNode, 0, b);
        EXPECT_FALSE(item->IsSyncRefObjects());
        item->SyncRefObjects();
        EXPECT_TRUE(item->IsSyncRefObjects());
        // Clearing the parameter counts as a change as well: the mirror still holds `b` while the
        // parameter holds null.
        block->SetValue(kNode, 0, static_cast<ReferenceTarget*>(nullptr));
        EXPECT_FALSE(item->IsSyncRefObjects());

        // Table mode: a changed entry, a longer and a shorter table.
        item->SetRefObjectsParamID(kNodes);
        item->SetRefObjectsSingle(false);
        block->SetCount(kNodes, 2);
        block->SetValue(kNodes, 0, a, 0);
        block->SetValue(kNodes, 0, b, 1);
        EXPECT_FALSE(item->IsSyncRefObjects()) << "the mirror still holds the single node";
        item->SyncRefObjects();
        EXPECT_TRUE(item->IsSyncRefObjects());
        // The length stays 2 and only entry 1 goes from `b` to `a`, so comparing lengths alone
        // would miss it.
        block->SetValue(kNodes, 0, a, 1);
        EXPECT_FALSE(item->IsSyncRefObjects());
        item->SyncRefObjects();
        block->SetCount(kNodes, 3);
        EXPECT_FALSE(item->IsSyncRefObjects());
        item->SyncRefObjects();
        EXPECT_TRUE(item->IsSyncRefObjects());
        // The mirror holds three entries and the table now has one. A comparison that walked just
        // the table's remaining entries would wrongly find them equal.
        block->SetCount(kNodes, 1);
        EXPECT_FALSE(item->IsSyncRefObjects());
    }
    ip->ResetScene();
}
