// The undo hold: nesting, Cancel, the history, playing order, suspension and
// the undo records of reference changes.
#include "RefTestDoubles.h"

#include <functional>

namespace {

// A value with a setter that records undo like the modules' setters do.
struct Value {
    int v = 0;
    // Stays null unless a test wants the order in which records are played.
    std::vector<std::string>* trace = nullptr;
    void Set(int nv);
};

// Keeps the values from both sides of the change, so it can be played either way any number of
// times. The hold owns the record once it is put; the target is only borrowed.
class ValueRestore : public RestoreObj {
public:
    ValueRestore(Value* target, int before, int after, bool* destroyed = nullptr)
        : m_target(target), m_before(before), m_after(after), m_destroyed(destroyed) {}
    // Must not touch m_target: a step left in the history can outlive the test's local Value. The
    // flag, when given, has to be alive whenever the record is deleted.
    ~ValueRestore() override {
        if (m_destroyed) *m_destroyed = true;
    }
    void Restore(int) override {
        if (m_target->trace) m_target->trace->push_back("undo " + std::to_string(m_after));
        m_target->Set(m_before);  // a setter called while playing must record nothing
    }
    void Redo() override {
        if (m_target->trace) m_target->trace->push_back("redo " + std::to_string(m_after));
        m_target->Set(m_after);
    }
    TSTR Description() override { return TSTR("Value"); }

private:
    Value* m_target;
    int m_before;
    int m_after;
    bool* m_destroyed;
};

// The record is made before v changes, because it needs the old value. Setting an equal value
// returns early and leaves no record, and the Holding test is what keeps a setter called from
// Restore or Redo from recording.
void Value::Set(int nv) {
    if (nv == v) return;
    if (theHold.Holding()) theHold.Put(new ValueRestore(this, v, nv));
    v = nv;
}

using HoldTest = ObjectModelTest;

TEST_F(HoldTest, NestedBeginAcceptMergesIntoOneStepWithTheOuterLabel) {
    Value x;
    theHold.Begin();
    x.Set(1);
    theHold.Begin();
    x.Set(2);
    theHold.Accept("inner");
    x.Set(3);
    theHold.Accept("outer");

    // Only the outermost Accept closes a step, so the inner label is lost. The records 0 to 1, 1
    // to 2 and 2 to 3 all land in that step, and one undo plays them back to 0.
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.UndoStepLabel(0), "outer");
    EXPECT_EQ(theHold.UndoStepRecordCount(0), 3);
    EXPECT_EQ(theHold.UndoStepRecordDescription(0, 0), "Value");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(x.v, 0);
}

TEST_F(HoldTest, CancelRestoresWhatWasPutSinceItsBegin) {
    Value x;
    theHold.Begin();
    x.Set(1);
    theHold.Begin();
    x.Set(2);
    x.Set(5);
    theHold.Cancel();  // inner: back to 1, the outer record stays
    // The inner records are played last first, 5 to 2 and then 2 to 1, leaving the outer record 0
    // to 1 pending.
    EXPECT_EQ(x.v, 1);
    EXPECT_EQ(theHold.NumPendingRecords(), 1);
    theHold.Cancel();
    EXPECT_EQ(x.v, 0);
    EXPECT_EQ(theHold.NumUndoSteps(), 0) << "a cancelled hold leaves no step";
    EXPECT_FALSE(theHold.Holding());

    theHold.Cancel();  // nothing open: a harmless no-op
    EXPECT_EQ(theHold.GetBeginDepth(), 0);
    EXPECT_EQ(x.v, 0);
}

TEST_F(HoldTest, UndoPlaysBackwardsRedoForwardsAndNeitherRecords) {
    std::vector<std::string> trace;
    Value x;
    x.trace = &trace;
    theHold.Begin();
    x.Set(1);
    x.Set(2);
    theHold.Accept("two sets");

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(x.v, 0);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(x.v, 2);
    // Each entry shows the record's later value, so "undo 2" is the change from 1 to 2 being taken
    // back, which has to come first.
    EXPECT_EQ(trace, (std::vector<std::string>{"undo 2", "undo 1", "redo 1", "redo 2"}));
    // The setters called from Restore/Redo put nothing: the step still has two records.
    EXPECT_EQ(theHold.UndoStepRecordCount(0), 2);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
}

TEST_F(HoldTest, HoldingIsFalseWhileRecordsPlayAndRestoringOrRedoingTellWhich) {
    // Writes what it sees through pointers into the test's locals, because the hold owns the probe
    // and may delete it. Slot 0 of holdingSeen belongs to Restore and slot 1 to Redo.
    struct Probe : RestoreObj {
        BOOL* holdingSeen;
        BOOL* restoringSeen;
        BOOL* redoingSeen;
        void Restore(int) override {
            holdingSeen[0] = theHold.Holding();
            restoringSeen[0] = theHold.Restoring();
        }
        void Redo() override {
            holdingSeen[1] = theHold.Holding();
            redoingSeen[0] = theHold.Redoing();
        }
    };
    // Each starts as the opposite of the expected answer, so a probe that was never played would
    // fail the checks.
    BOOL holding[2] = {TRUE, TRUE}, restoring = FALSE, redoing = FALSE;
    auto* probe = new Probe;
    probe->holdingSeen = holding;
    probe->restoringSeen = &restoring;
    probe->redoingSeen = &redoing;
    theHold.Begin();
    theHold.Put(probe);
    theHold.Accept("probe");
    theHold.Undo();
    theHold.Redo();
    EXPECT_FALSE(holding[0]);
    EXPECT_FALSE(holding[1]);
    EXPECT_TRUE(restoring);
    EXPECT_TRUE(redoing);
}

TEST_F(HoldTest, LabelsEmptyStepsAndNewStepsClearRedo) {
    Value x;
    theHold.Begin();
    x.Set(1);
    theHold.Accept(nullptr);  // a label that could not be loaded still gives a step
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_FALSE(theHold.UndoStepHasLabel(0));

    theHold.Begin();
    theHold.Accept("nothing changed");
    EXPECT_EQ(theHold.NumUndoSteps(), 1) << "a step without records is dropped";

    // Puts the step on the redo side, giving the next accepted step something to clear.
    theHold.Undo();
    EXPECT_EQ(theHold.NumRedoSteps(), 1);
    theHold.Begin();
    x.Set(7);
    theHold.Accept("new");
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    EXPECT_EQ(theHold.LastUndoLabel(), "new");
}

TEST_F(HoldTest, SuspendNestsAndRecordsNothing) {
    Value x;
    theHold.Begin();
    theHold.Suspend();
    theHold.Suspend();
    EXPECT_FALSE(theHold.Holding());
    // The value changes to 1 but no record is made. Two Suspend calls need two Resume calls, so
    // the change to 2 goes unrecorded as well.
    x.Set(1);
    theHold.Resume();
    EXPECT_TRUE(theHold.IsSuspended());
    x.Set(2);
    theHold.Resume();
    EXPECT_TRUE(theHold.Holding());
    x.Set(3);
    // The only record is the change from 2 to 3, so cancelling stops at 2 and not at the original
    // 0.
    theHold.Cancel();
    EXPECT_EQ(x.v, 2) << "only the unsuspended change is restored";
}

TEST_F(HoldTest, RecordsOutsideAHoldAndTrimmedStepsAreDeleted) {
    Value x;
    bool outsideDeleted = false;
    // With no hold open, Put deletes the record at once; it takes ownership either way, so the
    // caller must not use or delete the pointer afterwards.
    theHold.Put(new ValueRestore(&x, 0, 1, &outsideDeleted));
    EXPECT_TRUE(outsideDeleted);

    theHold.SetUndoLimit(2);
    bool firstDeleted = false;
    for (int i = 0; i < 3; ++i) {
        theHold.Begin();
        // Only the first record carries the flag, as it is in the oldest step, the one that drops
        // out when a third exceeds the limit of 2.
        theHold.Put(new ValueRestore(&x, i, i + 1, i == 0 ? &firstDeleted : nullptr));
        theHold.Accept("step");
    }
    EXPECT_EQ(theHold.NumUndoSteps(), 2);
    EXPECT_TRUE(firstDeleted);
    // theHold outlives the test, so the limit is put back; the history test below counts on 100
    // steps.
    theHold.SetUndoLimit(100);
}

// Every move of the history is seen, also once the history is full of
// alike steps, where the counts and labels read the same before and after.
TEST_F(HoldTest, HistoryMovesWithEveryAcceptedUndoneRedoneOrClearedStepEvenWhenFull) {
    Value x;
    auto step = [&](int v) {
        theHold.Begin();
        x.Set(v);
        theHold.Accept("Parameter Change");
    };
    // The first call sets 0 on a value that is already 0, so it records nothing and is dropped.
    // The other 104 are accepted, and the limit keeps 100.
    for (int i = 0; i < 105; ++i) step(i);
    ASSERT_EQ(theHold.NumUndoSteps(), 100);
    struct Row {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    // The rows run in order on one history and depend on it: the redo needs the undo before it,
    // and the final undo finds nothing because the row above cleared everything.
    const Row rows[] = {
        {"a step accepted into a full history", [&] { step(1000); }, true},
        {"an undo", [] { theHold.Undo(); }, true},
        {"a redo", [] { theHold.Redo(); }, true},
        {"a hold cancelled", [&] { theHold.Begin(); x.Set(5); theHold.Cancel(); }, false},
        {"a step without records", [] { theHold.Begin(); theHold.Accept("nothing"); }, false},
        {"a redo with nothing to redo", [] { theHold.Redo(); }, false},
        {"the history cleared", [] { theHold.ClearHistory(); }, true},
        {"an undo with nothing to undo", [] { theHold.Undo(); }, false},
    };
    for (const Row& row : rows) {
        // Only a difference is tested, so the counter may advance by any amount for one move.
        const unsigned long long before = theHold.HistoryMoves();
        row.act();
        EXPECT_EQ(theHold.HistoryMoves() != before, row.moves) << row.what;
    }
}

TEST_F(HoldTest, ReferenceChangesAreUndoneAndRedone) {
    auto* maker = new TestObject("maker", 1);
    auto* a = new TestObject("a");
    auto* b = new TestObject("b");
    maker->ReplaceReference(0, a);

    theHold.Begin();
    maker->ReplaceReference(0, b);
    theHold.Accept("swap");
    EXPECT_FALSE(WasDestroyed("a")) << "the undo record keeps the old target";
    EXPECT_EQ(a->NumDependents(), 0);

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(maker->GetReference(0), a);
    EXPECT_TRUE(a->IsDependent(maker));
    EXPECT_FALSE(b->IsDependent(maker));
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(maker->GetReference(0), b);

    // Once undone and redone, the step still holds a for a later undo. Clearing drops that last
    // hold on a, while b stays until its maker is deleted.
    theHold.ClearHistory();
    EXPECT_TRUE(WasDestroyed("a")) << "released with the last record that needed it";
    delete maker;
    EXPECT_TRUE(WasDestroyed("b"));
}

TEST_F(HoldTest, CancelOfANewReferenceDeletesTheUnusedNewTarget) {
    auto* maker = new TestObject("maker", 1);
    theHold.Begin();
    // No local pointer to the new target is kept: after Cancel has removed the reference, nothing
    // else uses it and it must be gone.
    maker->ReplaceReference(0, new TestObject("fresh"));
    theHold.Cancel();
    EXPECT_EQ(maker->GetReference(0), nullptr);
    EXPECT_TRUE(WasDestroyed("fresh"));
    delete maker;
}

TEST_F(HoldTest, RecordOutlivingItsMakerDoesNothing) {
    auto* maker = new TestObject("maker", 1);
    auto* t = new TestObject("t");
    theHold.Begin();
    maker->ReplaceReference(0, t);
    theHold.Accept("ref");
    {
        // Suspended so that the reference dropped by deleting the maker adds no record of its own.
        HoldSuspendGuard quiet;
        delete maker;
    }
    // The step still moves between undo and redo and reports success, although its record has no
    // maker left to change. The record also keeps t alive until the history is cleared.
    EXPECT_TRUE(theHold.Undo());  // the maker is gone: the record is skipped
    EXPECT_TRUE(theHold.Redo());
    theHold.ClearHistory();
    EXPECT_TRUE(WasDestroyed("t"));
}

}  // namespace
