// ReferenceMaker: slot changes, their undo records, deletion and the save
// enumeration.
//
// Every slot change goes through ChangeReference, which keeps three things in
// step: the class's slot (SetReference), the maker's record of references
// made, and the target's dependents list.
#include "host/object/ReferenceMaker.h"

#include <unordered_set>

#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"

// Undo record of one slot change. It keeps both targets alive while it
// exists, so that undo and redo can put either back.
class ReferenceSlotRestore : public RestoreObj {
public:
    ReferenceSlotRestore(ReferenceMaker* maker, int which, ReferenceTarget* before, ReferenceTarget* after)
        : m_maker(maker), m_life(maker->GetLifeToken()), m_which(which), m_before(before), m_after(after) {
        if (m_before) {
            m_beforeLife = m_before->GetLifeToken();
            m_before->KeepAlive();
        }
        if (m_after) {
            m_afterLife = m_after->GetLifeToken();
            m_after->KeepAlive();
        }
    }
    ~ReferenceSlotRestore() override {
        // Released last: the release may delete a target nothing uses any more.
        if (m_before && m_beforeLife.Alive()) m_before->ReleaseKeepAlive();
        if (m_after && m_afterLife.Alive()) m_after->ReleaseKeepAlive();
    }
    void Restore(int) override { Apply(m_before, m_beforeLife); }
    void Redo() override { Apply(m_after, m_afterLife); }
    int Size() override { return int(sizeof(*this)); }
    TSTR Description() override { return TSTR("Reference"); }

private:
    void Apply(ReferenceTarget* target, const ObjectLifeToken& life) {
        if (!m_life.Alive()) return;
        if (target && !life.Alive()) return;
        m_maker->ChangeReference(m_which, target, TRUE);
    }

    ReferenceMaker* m_maker;
    ObjectLifeToken m_life;
    int m_which;
    ReferenceTarget* m_before;
    ReferenceTarget* m_after;
    ObjectLifeToken m_beforeLife;
    ObjectLifeToken m_afterLife;
};

ReferenceMaker::ReferenceMaker() = default;

ReferenceMaker::~ReferenceMaker() {
    // Drop whatever the derived class left: the targets must not keep a
    // dependent that no longer exists. Nothing is recorded for undo here.
    std::vector<RefRecord> made;
    made.swap(m_refsMade);
    for (const RefRecord& r : made) r.target->RemoveDependent(this);
    for (const RefRecord& r : made) {
        // A target referenced through several slots appears several times;
        // only its last record may trigger the deletion.
        bool laterSame = false;
        for (const RefRecord& other : made)
            if (&other > &r && other.target == r.target) laterSame = true;
        if (!laterSame) r.target->MaybeAutoDelete();
    }
}

RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, RefTargetHandle) {}

RefResult ReferenceMaker::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) { return REF_SUCCEED; }

int ReferenceMaker::FindRef(RefTargetHandle target) const {
    if (!target) return -1;
    for (const RefRecord& r : m_refsMade)
        if (r.target == target) return r.slot;
    return -1;
}

int ReferenceMaker::RecordIndexOfSlot(int which) const {
    for (size_t i = 0; i < m_refsMade.size(); ++i)
        if (m_refsMade[i].slot == which) return int(i);
    return -1;
}

void ReferenceMaker::ChangeReference(int which, RefTargetHandle newTarget, BOOL deleteOld) {
    // The record is the truth about which dependency a slot holds; the class's
    // answer can differ when it stored a pointer without the system.
    int recordIndex = RecordIndexOfSlot(which);
    RefTargetHandle recorded = recordIndex >= 0 ? m_refsMade[size_t(recordIndex)].target : nullptr;
    if (recorded == newTarget) {
        if (GetReference(which) != newTarget) SetReference(which, newTarget);
        return;
    }

    if (newTarget) newTarget->AddDependent(this);
    SetReference(which, newTarget);
    if (recordIndex >= 0) {
        if (newTarget)
            m_refsMade[size_t(recordIndex)].target = newTarget;
        else
            m_refsMade.erase(m_refsMade.begin() + recordIndex);
    } else if (newTarget) {
        m_refsMade.push_back(RefRecord{which, newTarget});
    }
    if (newTarget) newTarget->RefAdded(this);

    if (recorded) {
        recorded->RemoveDependent(this);
        recorded->RefDeleted();
        if (deleteOld) recorded->MaybeAutoDelete();
    }
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newTarget, BOOL deleteOld) {
    if (which < 0) {
        HOST_ASSERT_FAILED();
        return REF_FAIL;
    }
    int recordIndex = RecordIndexOfSlot(which);
    RefTargetHandle recorded = recordIndex >= 0 ? m_refsMade[size_t(recordIndex)].target : nullptr;
    if (recorded == newTarget) {
        // Already so on record; only a class slot that drifted is put right.
        if (GetReference(which) != newTarget) SetReference(which, newTarget);
        return REF_SUCCEED;
    }
    if (newTarget && newTarget->TestForLoop(FOREVER, this) != REF_SUCCEED) return REF_FAIL;
    if (theHold.Holding()) theHold.Put(new ReferenceSlotRestore(this, which, recorded, newTarget));
    ChangeReference(which, newTarget, deleteOld);
    return REF_SUCCEED;
}

RefResult ReferenceMaker::MakeRefByID(Interval, int which, RefTargetHandle htarget) {
    return ReplaceReference(which, htarget, TRUE);
}

RefResult ReferenceMaker::DeleteReference(int which) { return ReplaceReference(which, nullptr, TRUE); }

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
    // Slots on record first (they include slots a class answers above
    // NumRefs), then whatever the class answers that was set without the system.
    while (!m_refsMade.empty()) DeleteReference(m_refsMade.back().slot);
    for (int i = 0, n = NumRefs(); i < n; ++i)
        if (GetReference(i)) SetReference(i, nullptr);
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() { return DeleteAllRefsFromMe(); }

void ReferenceMaker::DeleteMe() {
    if (IsRefTarget()) {
        static_cast<ReferenceTarget*>(this)->DeleteMeAsTarget();
        return;
    }
    DeleteAllRefsFromMe();
    DeleteThis();
}

IOResult ReferenceMaker::Save(ISave*) { return IO_OK; }
IOResult ReferenceMaker::Load(ILoad*) { return IO_OK; }

namespace {

void SaveEnumVisit(ReferenceMaker* maker, SaveEnumProc& sep, std::unordered_set<ReferenceMaker*>& seen) {
    if (!seen.insert(maker).second) return;
    if (sep.terminate(maker)) return;
    sep.proc(maker);
    for (int i = 0, n = maker->NumRefs(); i < n; ++i) {
        RefTargetHandle ref = maker->GetReference(i);
        if (ref) SaveEnumVisit(ref, sep, seen);
    }
}

}  // namespace

void ReferenceMaker::SaveEnum(SaveEnumProc& sep, BOOL) {
    std::unordered_set<ReferenceMaker*> seen;
    SaveEnumVisit(this, sep, seen);
}
