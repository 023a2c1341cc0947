// Copy, paste and clone through the class clipboard and the clone buffer:
// wires inside and outside the copied set, pasting into the same and another
// operator, copies and instances (outputs never instanced), locked items,
// groups, new data handles for Output New, large copies, and the clipboard
// across a scene reset.
#include "tests/dataoperator/editing/EditingTestSupport.h"

#include "core/ICVNDataOperator.h"
#include "core/ICVNSubOperator.h"
#include "host/scene/HostServices.h"

namespace edit_test {

namespace {

// Ids in the block that PFDataOperator::Clipboard() returns. The tests read its other parameters
// by bare number: list 1 holds the copied items and parameter 0 their count. A scene reset zeroes
// ids 2 and 4 while the copies stay pasteable, so a zero here does not mean an empty clipboard.
constexpr ParamID kClipEntryCount = 2;
constexpr ParamID kClipEntries = 3;
constexpr ParamID kClipWireCount = 4;

// value -> convert -> output, with the wire into the output selected.
struct Chain {
    ReferenceTarget* value;
    ReferenceTarget* convert;
    ReferenceTarget* output;
};
// The adder comes in as a pointer because it is a protected static of the fixture, which this free
// function cannot name. Braced initialisation runs left to right, so the items join the operator
// in the order value, convert, output.
Chain MakeChain(PFDataOperator* op, ReferenceTarget* (*add)(PFDataOperator*, Class_ID, int, int)) {
    Chain c{add(op, kValue, 10, 10), add(op, kConvert, 200, 30), add(op, kOutputStandard, 400, 50)};
    // With the hold suspended, the wiring and the wire selection put nothing on the undo stack, so
    // the step counts and labels in the tests come from the copy and paste calls alone.
    HoldSuspendGuard guard;
    Item(c.convert)->SetInputNode(0, c.value);
    Item(c.output)->SetInputNode(0, c.convert);
    // Selecting the wire matters when its source is left out of the copy: value->convert is then
    // still recorded. Only the wires are selected here; each test selects the items it wants.
    Item(c.convert)->SetInputWireSelected(0, true);
    Item(c.output)->SetInputWireSelected(0, true);
    return c;
}

}  // namespace

class Clipboard : public Editing {
protected:
    // The clipboard is reached through a static call and outlives a single test, so each test
    // starts by resetting the scene, after the base fixture is set up.
    void SetUp() override {
        Editing::SetUp();
        HoldSuspendGuard guard;
        GetCOREInterface()->ResetScene();  // empties the scene-bound clipboard part
    }
    // Gives MakeChain the exact four-parameter signature it takes, since Add is also called with
    // fewer arguments and a function pointer carries no defaults.
    static ReferenceTarget* AddAt(PFDataOperator* op, Class_ID cid, int x, int y) { return Add(op, cid, x, y); }
};

TEST_F(Clipboard, CopyWithNothingSelectedLeavesNothingToPaste) {
    auto op = MakeOperator();
    MakeChain(op.get(), AddAt);
    // A null item means "copy the selection". The chain's two wires are selected but none of its
    // items is, so selected wires alone put nothing on the clipboard, and the call still returns
    // true.
    EXPECT_TRUE(op->Copy(nullptr, false));
    EXPECT_EQ(theHold.LastUndoLabel(), "Copy");
    EXPECT_FALSE(op->CanPaste());
    EXPECT_FALSE(op->HasCloneCopy());
    int steps = theHold.NumUndoSteps();
    EXPECT_TRUE(op->Paste(false, 0, 0));
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "an empty paste opens no step";
    EXPECT_EQ(op->NumSubOperators(), 3);
}

TEST_F(Clipboard, WiresInsideTheCopyAreRestoredOutsideOnlyInTheSameOperator) {
    auto first = MakeOperator();
    auto second = MakeOperator();
    Chain c = MakeChain(first.get(), AddAt);
    Select(c.convert);
    Select(c.output);
    ASSERT_TRUE(first->Copy(nullptr, false));
    EXPECT_TRUE(first->CanPaste());
    EXPECT_TRUE(first->HasCloneCopy());
    EXPECT_FALSE(second->HasCloneCopy());
    IParamBlock2* clip = PFDataOperator::Clipboard();
    EXPECT_EQ(clip->GetInt(kClipEntryCount), 2) << "the value feeding the convert is not selected";
    EXPECT_EQ(clip->GetInt(kClipWireCount), 2) << "value->convert (selected wire) and convert->output";

    // The paste point is where the corner of the copied set lands. Convert at (200, 30) and output
    // at (400, 50) have the minimum (200, 30), so both move by (800, 1970), giving (1000, 2000)
    // and (1200, 2020).
    ASSERT_TRUE(second->Paste(false, 1000, 2000));
    EXPECT_EQ(theHold.LastUndoLabel(), "Paste");
    ASSERT_EQ(second->NumSubOperators(), 2);
    ReferenceTarget* convert = OfClass(second.get(), kConvert).at(0);
    ReferenceTarget* output = OfClass(second.get(), kOutputStandard).at(0);
    EXPECT_EQ(Item(output)->GetInputNode(0), convert) << "wired to each other";
    EXPECT_EQ(Item(convert)->GetInputNode(0), nullptr) << "no wire into another operator's item";
    int x, y;
    Item(convert)->GetLocation(x, y);
    EXPECT_EQ(x, 1000) << "the smallest x lands at x";
    EXPECT_EQ(y, 2000) << "the smallest y lands at y";
    Item(output)->GetLocation(x, y);
    EXPECT_EQ(x, 1200) << "relative positions kept";
    EXPECT_EQ(y, 2020);
    EXPECT_TRUE(Item(output)->GetBoxSelected());

    // The earlier paste did not use up the clipboard. The target is now the operator that was
    // copied from, so the recorded value->convert wire can find its source again.
    ASSERT_TRUE(first->Paste(false, 0, 0));
    ASSERT_EQ(OfClass(first.get(), kConvert).size(), 2u);
    // Index 0 is the original convert and index 1 the pasted one; the tests below rely on the same
    // order.
    EXPECT_EQ(Item(OfClass(first.get(), kConvert)[1])->GetInputNode(0), c.value)
        << "pasting back into the source operator restores the outside wire";
    EXPECT_FALSE(Item(c.output)->GetBoxSelected()) << "the old selection is cleared";

    // Undo removes the pasted items, redo brings them back.
    ASSERT_TRUE(theHold.Undo());
    // One undo step covers the whole paste: 3 originals plus 2 pasted make 5, undo goes back to 3
    // and redo returns to 5.
    EXPECT_EQ(first->NumSubOperators(), 3);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(first->NumSubOperators(), 5);
}

TEST_F(Clipboard, PasteInstancedSharesParametersButNeverForOutputs) {
    auto op = MakeOperator();
    Chain c = MakeChain(op.get(), AddAt);
    Select(c.value);
    Select(c.convert);
    Select(c.output);
    op->Copy(nullptr, false);
    ASSERT_TRUE(op->Paste(true, 0, 500));
    EXPECT_EQ(theHold.LastUndoLabel(), "Paste Instanced");
    ASSERT_EQ(op->NumSubOperators(), 6);
    ReferenceTarget* convert = OfClass(op.get(), kConvert).at(1);
    ReferenceTarget* output = OfClass(op.get(), kOutputStandard).at(1);
    // Reference 0 is the item's parameter block, so comparing the pointers tells an instance from
    // a copy.
    EXPECT_EQ(convert->GetReference(0), c.convert->GetReference(0)) << "an instance shares its block";
    EXPECT_NE(output->GetReference(0), c.output->GetReference(0)) << "outputs are always copies";
    EXPECT_EQ(Item(output)->GetInputNode(0), convert);
    EXPECT_TRUE(Item(convert)->IsInstanced());
}

TEST_F(Clipboard, LockedItemWhoseBlockPartnerStaysBehindIsUnlockedOnlyInTheCopy) {
    auto op = MakeOperator();
    Chain c = MakeChain(op.get(), AddAt);
    {
        HoldSuspendGuard guard;
        Item(c.output)->SetLocked(true);  // locked to the convert, its block head
    }
    // An explicit item is copied without being selected. The convert it is locked to stays out of
    // the copy, so the copied lock would have no partner.
    ASSERT_TRUE(op->Copy(c.output, false));
    IParamBlock2* clip = PFDataOperator::Clipboard();
    // Reads the copy straight from list 1 before any paste, which shows that the unlocking happens
    // while copying and not while pasting.
    ReferenceTarget* copy = clip->GetReferenceTarget(1, 0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(Item(copy)->GetLocked());
    EXPECT_TRUE(Item(c.output)->GetLocked()) << "the user's item keeps its lock";
}

TEST_F(Clipboard, CopiedGroupKeepsOnlyCopiedMembersAndNestedGroupsAreNotTopLevel) {
    auto op = MakeOperator();
    auto other = MakeOperator();
    ReferenceTarget* a = Add(op.get(), kValue, 10, 10);
    ReferenceTarget* b = Add(op.get(), kValue, 10, 100);
    ReferenceTarget* inner = AddGroupOf(op.get(), {b});
    // Putting inner into outer takes it off the top level, hence one group in the operator
    // although two exist.
    ReferenceTarget* outer = AddGroupOf(op.get(), {a, inner});
    ASSERT_EQ(op->NumGroups(), 1);
    ASSERT_TRUE(op->Copy(outer, false));
    EXPECT_EQ(PFDataOperator::Clipboard()->GetInt(kClipEntryCount), 4) << "a, b, inner, outer";
    ASSERT_TRUE(other->Paste(false, 0, 0));
    // Groups are counted apart from sub-operators: of the 4 entries, a and b arrive here and the
    // two groups do not.
    EXPECT_EQ(other->NumSubOperators(), 2);
    ASSERT_EQ(other->NumGroups(), 1) << "the nested group is not top-level";
    IPDViewGroup* pasted = Group(other->GetGroup(0));
    // The two direct members are the copies of a and of the inner group. The copy of b sits one
    // level deeper, which is why the loop below asks Contains with true.
    EXPECT_EQ(pasted->NumItems(), 2);
    EXPECT_TRUE(pasted->GetSelected());
    for (int i = 0; i < other->NumSubOperators(); ++i)
        EXPECT_TRUE(pasted->Contains(other->GetSubOperator(i), true));
}

TEST_F(Clipboard, PastedAndClonedOutputNewDrawNewHandles) {
    auto op = MakeOperator();
    ReferenceTarget* source = Add(op.get(), kOutputNew);
    auto handle = [](ReferenceTarget* t) {
        return static_cast<ICVNSubOperator*>(t->GetInterface(CVNSUBOPERATOR_INTERFACE))->GetRand();
    };
    Select(source);
    op->Copy(nullptr, false);
    op->Paste(false, 0, 0);
    // An instanced paste is included because a shared parameter block would also share the handle;
    // outputs are copied even then.
    op->Paste(true, 0, 0);
    // MakeCloneCopy and PasteClone are static and work on the operator set here, so this must come
    // before them.
    ICVNDataOperator::m_cloneDataOp = op.get();
    Select(source);
    ASSERT_TRUE(ICVNDataOperator::MakeCloneCopy(source, false));
    ASSERT_TRUE(ICVNDataOperator::PasteClone(false, 5, 5));
    std::vector<ReferenceTarget*> all = OfClass(op.get(), kOutputNew);
    // The source, two pastes and one clone make four items, and the loop compares all six pairs of
    // handles.
    ASSERT_EQ(all.size(), 4u);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t k = i + 1; k < all.size(); ++k) EXPECT_NE(handle(all[i]), handle(all[k]));
    // The pointer is static and would carry over into later tests, so it is cleared while the
    // operator is still alive.
    ICVNDataOperator::m_cloneDataOp = nullptr;
}

TEST_F(Clipboard, CloneByDragKeepsWiresToTheSourceOperator) {
    auto op = MakeOperator();
    Chain c = MakeChain(op.get(), AddAt);
    EXPECT_FALSE(ICVNDataOperator::MakeCloneCopy(nullptr, false)) << "nobody holds the clone buffer";
    ICVNDataOperator::m_cloneDataOp = op.get();
    Select(c.convert);
    Select(c.output);
    ASSERT_TRUE(ICVNDataOperator::MakeCloneCopy(nullptr, false));
    EXPECT_EQ(op->GetCloneBuffer().items.size(), 2u);
    int steps = theHold.NumUndoSteps();
    // Unlike Paste, the two numbers are an offset and not a target point: the convert at y 30
    // moves by 100 to 130, as checked below. As a target it would have landed at 100.
    ASSERT_TRUE(ICVNDataOperator::PasteClone(false, 0, 100));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Clone");
    ASSERT_EQ(op->NumSubOperators(), 5);
    ReferenceTarget* convert = OfClass(op.get(), kConvert).at(1);
    ReferenceTarget* output = OfClass(op.get(), kOutputStandard).at(1);
    EXPECT_EQ(Item(convert)->GetInputNode(0), c.value) << "the selected wire from outside stays";
    EXPECT_EQ(Item(output)->GetInputNode(0), convert);
    int x, y;
    Item(convert)->GetLocation(x, y);
    EXPECT_EQ(y, 130);

    // Deleting the operator that holds the clone buffer forgets it.
    op.reset();
    // The static pointer is cleared when its operator goes away, so a later PasteClone returns
    // false instead of reaching a deleted object.
    EXPECT_EQ(ICVNDataOperator::m_cloneDataOp, nullptr);
    EXPECT_FALSE(ICVNDataOperator::PasteClone(false, 0, 0));
}

TEST_F(Clipboard, ClipboardListsGrowBeyondTheirInitialSizes) {
    auto op = MakeOperator();
    // One value feeding the input and the filter of 1100 converts: more
    // items than list 1 holds at first, and 2200 wires.
    const int n = 1100;
    std::vector<ReferenceTarget*> items;
    {
        HoldSuspendGuard guard;
        ReferenceTarget* value = Make(kValue);
        // The value goes first in the list, so its copy is expected at index 0 of list 1 and the
        // copy of the last convert at index 1100.
        Item(value)->SetSelected(true);
        items.push_back(value);
        for (int i = 0; i < n; ++i) {
            ReferenceTarget* t = Make(kConvert);
            Item(t)->SetInputNode(0, value);
            Item(t)->SetFilterNode(value);
            Item(t)->SetInputWireSelected(0, true);
            Item(t)->SetFilterWireSelected(true);
            Item(t)->SetSelected(true);
            items.push_back(t);
        }
    }
    // The items are made loose, wired, and then appended in one call, not added one at a time.
    AppendSubOperators(op.get(), items);
    ASSERT_TRUE(op->Copy(nullptr, false));
    IParamBlock2* clip = PFDataOperator::Clipboard();
    EXPECT_EQ(clip->GetInt(kClipEntryCount), n + 1);
    // Each convert contributes an input wire and a filter wire, so 1100 converts give 2200 wires
    // from 1101 items.
    EXPECT_EQ(clip->GetInt(kClipWireCount), 2 * n);
    EXPECT_EQ(clip->GetInt(0), n + 1);
    // Parameter 0 is the exact number of copies, while the list itself may be longer than that, so
    // its length is only checked as a lower bound.
    EXPECT_GE(clip->Count(1), n + 1);
    ReferenceTarget* valueCopy = clip->GetReferenceTarget(1, 0, 0);
    ReferenceTarget* lastCopy = clip->GetReferenceTarget(1, 0, n);
    ASSERT_NE(lastCopy, nullptr);
    EXPECT_EQ(Item(lastCopy)->GetInputNode(0), valueCopy) << "the last wire was recorded and restored";
    EXPECT_EQ(Item(lastCopy)->GetFilterNode(), valueCopy);
}

TEST_F(Clipboard, SceneResetForgetsTheSceneButTheCopiesStayPasteable) {
    auto op = MakeOperator();
    Chain c = MakeChain(op.get(), AddAt);
    Select(c.convert);
    Select(c.output);
    op->Copy(nullptr, false);
    ASSERT_TRUE(op->HasCloneCopy());
    // The test owns the operator: the undo history, which drops with the
    // scene, must not take it along.
    op->KeepAlive();
    {
        HoldSuspendGuard guard;
        GetCOREInterface()->ResetScene();
    }
    IParamBlock2* clip = PFDataOperator::Clipboard();
    EXPECT_EQ(clip->GetInt(kClipEntryCount), 0);
    EXPECT_EQ(clip->GetInt(kClipWireCount), 0);
    EXPECT_EQ(clip->GetReferenceTarget(8), nullptr);
    EXPECT_FALSE(op->HasCloneCopy()) << "the source operator is forgotten";
    EXPECT_TRUE(op->CanPaste());
    auto fresh = MakeOperator();
    ASSERT_TRUE(fresh->Paste(false, 0, 0));
    ASSERT_EQ(fresh->NumSubOperators(), 2);
    // The wire count is already 0 here, so this connection cannot come from the recorded wires;
    // the copies in the clipboard keep their wiring to each other.
    EXPECT_EQ(Item(OfClass(fresh.get(), kOutputStandard).at(0))->GetInputNode(0),
              OfClass(fresh.get(), kConvert).at(0));
    // The same for a new scene and a file being opened.
    for (int code : {NOTIFY_SYSTEM_PRE_NEW, NOTIFY_FILE_PRE_OPEN}) {
        // Copies again in each round, because the previous notification made the clipboard forget
        // its source and HasCloneCopy would otherwise be false from the start.
        Select(c.convert);
        op->Copy(nullptr, false);
        ASSERT_TRUE(op->HasCloneCopy());
        // Only the notification is sent, with no real reset, so the clipboard must react to the
        // code itself.
        BroadcastNotification(code);
        EXPECT_FALSE(op->HasCloneCopy()) << code;
        EXPECT_TRUE(op->CanPaste()) << code;
    }
}

TEST_F(Clipboard, PasteSwitchesAutoUpdateOffForItsDurationOnly) {
    auto op = MakeOperator();
    Chain c = MakeChain(op.get(), AddAt);
    Select(c.value);
    Select(c.convert);
    op->Copy(nullptr, false);
    {
        HoldSuspendGuard guard;
        // Auto update has to be on beforehand, or the check that paste restores it to 1 would show
        // nothing.
        op->ControlBlock()->SetValue(RADudeda::kCtl_AutoUpdate, 0, 1);
    }
    // Created after the setting is changed, so the watcher counts only the change messages that
    // the paste sends.
    Watcher watcher(op.get());
    op->Paste(false, 0, 0);
    EXPECT_EQ(op->ControlBlock()->GetInt(RADudeda::kCtl_AutoUpdate), 1);
    EXPECT_EQ(op->NumSubOperators(), 5);
    EXPECT_EQ(watcher.Count(REFMSG_CHANGE), 1) << "the system updates once, not per pasted item";
}

}  // namespace edit_test
