// ReferenceMaker: an object that holds references to reference targets.
//
// References are numbered slots. A class stores the pointers itself (NumRefs,
// GetReference, SetReference); the reference system changes them only through
// ReplaceReference, which makes the maker a dependent of the new target, drops
// it from the old one, records the change for undo while the hold is holding,
// and deletes the old target when nothing references it any more.
//
// Besides the class's own slots the reference system keeps its own record of
// every reference made (slot and target). It uses that record to walk the
// reference graph (loop test), to drop a maker's references when it dies and
// to clear a maker's slot when its target dies, so neither side is left with a
// dangling pointer even when a class answers slots above NumRefs.
#pragma once

#include <string>
#include <vector>

#include "host/object/Animatable.h"
#include "host/object/RefTypes.h"

class RemapDir;

// Visits the objects of a reference graph (SaveEnum). `terminate` answering
// non-zero skips the object and everything reached only through it; otherwise
// `proc` is called for it before its references are visited.
class SaveEnumProc {
public:
    virtual ~SaveEnumProc() = default;
    virtual void proc(ReferenceMaker* rmaker) = 0;
    virtual int terminate(ReferenceMaker* rmaker) = 0;
};

class ReferenceMaker : public Animatable {
public:
    ReferenceMaker();
    ~ReferenceMaker() override;

    BOOL IsRefMaker() override { return TRUE; }

    // The class's slots.
    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int i);
    // Called by the reference system to store a slot; classes do not call it.
    virtual void SetReference(int i, RefTargetHandle rtarg);

    // A dependent's answer to a message from one of its targets (hTarget).
    // `partID` may carry a pointer the receiver writes through.
    virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                       RefMessage message);

    // Makes slot `which` refer to `newTarget` (null clears it). Answers
    // REF_FAIL, changing nothing, when the new reference would close a loop.
    // While the hold is holding, the change is recorded so that undo and
    // Cancel restore the former target. With `deleteOld` the former target is
    // deleted once nothing references it (and no undo record needs it).
    RefResult ReplaceReference(int which, RefTargetHandle newTarget, BOOL deleteOld = TRUE);
    RefResult MakeRefByID(Interval refInterval, int which, RefTargetHandle htarget);
    RefResult DeleteReference(int which);
    // Clears every reference this object made.
    RefResult DeleteAllRefsFromMe();
    // Clears the references from and, for targets, to this object.
    virtual RefResult DeleteAllRefs();
    // Deletes an object that was made for the caller: dependents are told
    // (REFMSG_TARGET_DELETED) and drop their references, this object drops its
    // own, then it is deleted (later, when an undo record still needs it).
    void DeleteMe();

    // The slot a loaded reference list entry goes into.
    virtual int RemapRefOnLoad(int iref) { return iref; }
    // Whether slot `i` can hold `target` (the kind of object the slot
    // stands for). The loaders ask before they store a reference a file
    // names, so that file data never reaches a class's own check of a slot;
    // a reference refused here is reported as damage. The base takes
    // anything: classes whose SetReference keeps only the kind it wants
    // need not answer, the loaders see that the slot did not take it.
    virtual bool CanHoldReference(int i, RefTargetHandle target) {
        (void)i, (void)target;
        return true;
    }

    // The object's own chunks. The base writes and reads nothing.
    virtual IOResult Save(ISave* isave);
    virtual IOResult Load(ILoad* iload);
    // What the last Load lost, in words a user can act on: the object (by
    // its owner's name where it has one), the part lost and what the object
    // runs with now. The loaders add it to their "Error Loading" line once
    // every reference of the file is set; empty when the class says nothing.
    // `objectKept` is false for a loader that drops the whole file when an
    // object's Load fails: the words then say so instead of what the object
    // would run with.
    virtual std::string LoadLossText(bool objectKept = true) {
        (void)objectKept;
        return {};
    }

    // Visits this object and everything it references, in this order: the
    // object itself, then its references in slot order (0 .. NumRefs()-1),
    // depth first, each object once per call. The order fixes the numbering of
    // objects in saved files.
    void SaveEnum(SaveEnumProc& sep, BOOL isNodeCall = FALSE);

    // The slot (from the record of references made) that refers to `target`,
    // or -1.
    int FindRef(RefTargetHandle target) const;
    // Number of references this object made (non-null slots on record).
    int NumRefsMade() const { return static_cast<int>(m_refsMade.size()); }

private:
    friend class ReferenceTarget;
    friend class ReferenceSlotRestore;
    struct RefRecord {
        int slot;
        ReferenceTarget* target;
    };
    // Changes a slot without the loop test and without undo recording.
    void ChangeReference(int which, RefTargetHandle newTarget, BOOL deleteOld);
    int RecordIndexOfSlot(int which) const;

    std::vector<RefRecord> m_refsMade;
    unsigned m_loopStamp = 0;
};
