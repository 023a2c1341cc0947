// The undo hold (`theHold`) and its restore records.
//
// A change that should be undoable puts a RestoreObj while the hold is
// holding. Begin/Accept/Cancel nest: an inner Begin..Accept merges its records
// into the enclosing step, an inner Cancel restores only what was put since
// the inner Begin. The outermost Accept turns the records into one undo step
// with its label (a null label still gives a step, without a label; a step
// without records is dropped); the outermost Cancel restores the records and
// records nothing. Cancel with no open hold does nothing.
//
// While undo, redo or a Cancel plays its records, and while the hold is
// suspended, Holding() answers false and Put deletes what it receives, so
// setters called from Restore and Redo record nothing. Undo plays a step's
// records in reverse order of Put, redo plays them forward.
//
// The hold owns the records: it deletes them when the step is cancelled,
// trimmed off the history (the oldest steps beyond the undo limit) or cleared.
// Accepted steps stay inspectable (labels, record descriptions) for tests.
#pragma once

#include <string>
#include <vector>

#include "host/base/Strings.h"
#include "host/base/WinTypes.h"

class RestoreObj {
public:
    RestoreObj() = default;
    virtual ~RestoreObj() = default;
    RestoreObj(const RestoreObj&) = delete;
    RestoreObj& operator=(const RestoreObj&) = delete;

    // Undo; isUndo is TRUE for a user undo, FALSE when a Cancel plays it.
    virtual void Restore(int isUndo) = 0;
    virtual void Redo() = 0;
    // Approximate memory held, in bytes.
    virtual int Size() { return 1; }
    // Called once when the step the record belongs to is accepted.
    virtual void EndHold() {}
    // A short description of the record's kind.
    virtual TSTR Description() { return TSTR("---"); }
};

class Hold {
public:
    // Opens a hold (nests).
    void Begin();
    // Closes the innermost hold. The outermost Accept makes the step.
    void Accept(const char* label);
    // Restores what was put since the innermost Begin and closes it. No-op
    // when no hold is open.
    void Cancel();
    // Takes ownership of the record; deletes it at once when not holding.
    void Put(RestoreObj* rob);

    BOOL Holding();
    BOOL Restoring();
    BOOL Redoing();
    BOOL RestoreOrRedoing() { return (Restoring() || Redoing()) ? TRUE : FALSE; }

    // Nothing is recorded while suspended; Suspend/Resume nest.
    void Suspend();
    void Resume();
    BOOL IsSuspended();

    // Number of open Begins.
    int GetBeginDepth();

    // The history. Undo and Redo answer false when there is nothing to play
    // or a hold is open.
    bool Undo();
    bool Redo();
    int NumUndoSteps();
    int NumRedoSteps();
    // Step i of the undo history, 0 = oldest. The label is "" for a step
    // accepted without a label (UndoStepHasLabel tells them apart).
    std::string UndoStepLabel(int i);
    bool UndoStepHasLabel(int i);
    int UndoStepRecordCount(int i);
    std::string UndoStepRecordDescription(int i, int record);
    // The label of the most recent step, "" when there is none.
    std::string LastUndoLabel();
    // The label of the step the next Redo plays, "" when there is none.
    std::string NextRedoLabel();
    // Records put since the outermost Begin (not yet accepted).
    int NumPendingRecords();
    // Grows by one with every step accepted, undone or redone and with
    // every clearing of the history: a watcher compares two readings to
    // tell that the history moved, which the step counts and labels cannot
    // tell once the history is full of alike steps.
    unsigned long long HistoryMoves();

    // Deletes the whole undo and redo history.
    void ClearHistory();
    // Maximum number of undo steps kept (oldest trimmed first); default 100.
    void SetUndoLimit(int steps);
    int GetUndoLimit();

    // Whether the running program lets a person undo: it has an Undo command
    // that plays this history. On by default (the editor, and tests that
    // play the history themselves); a program without one (`zavahost
    // panel`) turns it off while it runs. Words that would promise Undo
    // (UndoWordsForCuts, host/params/ParamWire.h) ask it. Reset keeps it.
    void SetUndoOffered(bool offered);
    bool UndoOffered();

    // Test support: cancels every open hold, ends suspension and clears the
    // history.
    void Reset();
};

extern Hold theHold;

// Suspends the hold for the lifetime of the guard (nothing recorded), as the
// host does while it loads files, resets the scene or creates objects for
// itself.
class HoldSuspendGuard {
public:
    HoldSuspendGuard() { theHold.Suspend(); }
    ~HoldSuspendGuard() { theHold.Resume(); }
    HoldSuspendGuard(const HoldSuspendGuard&) = delete;
    HoldSuspendGuard& operator=(const HoldSuspendGuard&) = delete;
};
