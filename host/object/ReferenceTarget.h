// ReferenceTarget: an object that others reference, and that tells them about
// its changes.
//
// Every maker that references a target is one of its dependents (once, however
// many slots refer to it). NotifyDependents delivers a message to each
// dependent's NotifyRefChanged; with propagation, a dependent that is itself a
// target and did not answer REF_STOP passes the message on to its own
// dependents, as the sender of that hop. A REF_STOP ends the travel beyond the
// receiver that answered it; the sender's other dependents still receive the
// message.
//
// Relays: a target whose RelaysNotifications() answers true (parameter blocks)
// is transparent. A message that reaches a relay goes on to the relay's
// dependents (its owners) with the same part, also when the sender asked for
// no propagation; in that case the owners' answers go no further. Relays are
// never filtered out by the super-class filter of a message.
//
// Ownership: a target that loses its last dependent through a reference
// change with deleteOld is deleted (MaybeAutoDelete), unless something keeps
// it alive: an undo record that may restore a reference to it, an explicit
// KeepAlive, or a notification that is still walking its dependents (the
// deletion then happens when the walk ends).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/object/ReferenceMaker.h"

class ReferenceTarget : public ReferenceMaker {
public:
    ReferenceTarget() = default;
    ~ReferenceTarget() override;

    BOOL IsRefTarget() override { return TRUE; }

    // Answers REF_SUCCEED when making `hmaker` reference this target would
    // close no cycle of references, REF_FAIL otherwise (also when hmaker is
    // this target). The walk follows every reference made, transitively,
    // including those held by parameter blocks and controllers.
    virtual RefResult TestForLoop(Interval refInterval, RefMakerHandle hmaker);

    // Delivers a message to the dependents (see the file comment). `sclass`
    // keeps only dependents of that super class (NOTIFY_ALL: every one).
    // `hTarg`, when given, is reported to the direct dependents as the sender
    // instead of this object.
    RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message, SClass_ID sclass = NOTIFY_ALL,
                               BOOL propagate = TRUE, RefTargetHandle hTarg = nullptr);

    // True for transparent relays (parameter blocks).
    virtual bool RelaysNotifications() { return false; }

protected:
    // What a receiver may ask the sender about the message in hand (a
    // parameter block's LastNotifyParamID). NotifyDependents keeps it when
    // its walk starts and puts it back before each later receiver: a receiver
    // that changes the sender while it answers (a sub-operator cutting a wire
    // of the block its instances share) must not change what the next
    // receiver is told.
    struct NotifyContextState {
        std::uint64_t about = 0;         // a parameter block: the parameter and tab entry
        const void* sender = nullptr;    // a parameter block: the referenced target it relays
    };
    virtual NotifyContextState NotifyContext() const { return {}; }
    virtual void RestoreNotifyContext(const NotifyContextState& context) { (void)context; }

public:
    // Cloning: a new object with its references cloned through the remap
    // directory; classes end their Clone with BaseClone. The base Clone
    // cannot clone and answers null after reporting through the assertion
    // routine.
    virtual ReferenceTarget* Clone(RemapDir& remap);
    // The host's part of a clone: records from -> to in the directory and
    // copies the AppData.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

    // Dependents.
    int NumDependents() const { return static_cast<int>(m_dependents.size()); }
    ReferenceMaker* GetDependent(int i) const { return m_dependents[static_cast<size_t>(i)].first; }
    BOOL HasDependents() const { return m_dependents.empty() ? FALSE : TRUE; }
    bool IsDependent(const ReferenceMaker* maker) const;
    // Hooks called when a dependent was added or removed.
    virtual void RefAdded(RefMakerHandle rm) { (void)rm; }
    virtual void RefDeleted() {}

    // Clears every reference that dependents hold to this object.
    RefResult DeleteAllRefsToMe();
    RefResult DeleteAllRefs() override;

    // Deletes this target when nothing references or keeps it any more.
    void MaybeAutoDelete();
    // Keeps the target from being auto-deleted until the matching release;
    // the release deletes it when it has no dependents left.
    void KeepAlive() { ++m_keepAlive; }
    void ReleaseKeepAlive();
    int KeepAliveCount() const { return m_keepAlive; }

private:
    friend class ReferenceMaker;
    void AddDependent(ReferenceMaker* maker);
    void RemoveDependent(ReferenceMaker* maker);
    void DeleteMeAsTarget();
    // Clears every slot of `maker` that refers to this target, without undo.
    void DetachFrom(ReferenceMaker* maker);

    // (dependent, number of slots of that dependent that refer to this).
    std::vector<std::pair<ReferenceMaker*, int>> m_dependents;
    unsigned m_dependentsVersion = 0;
    int m_keepAlive = 0;
    int m_notifying = 0;
    bool m_deletePending = false;
    bool m_inDeleteMe = false;
};

// A process-wide switch by which the scene stops forwarding node changes
// caused by referenced nodes (an evaluation that moves nodes sets it).
BOOL IsIgnoringRefNodeChange();
void SetIgnoreRefNodeChange();
void ClearIgnoreRefNodeChange();
