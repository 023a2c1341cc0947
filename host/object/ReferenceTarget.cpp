// ReferenceTarget: dependents, notification with relays, the loop test,
// deletion and the base clone step.
//
// Notification walks a snapshot of the dependents list. A dependent removed
// during the walk (by an earlier receiver) is skipped; a deletion of the
// sender that a receiver triggers is postponed until the walk ends.
#include "host/object/ReferenceTarget.h"

#include <cstdlib>
#include <cstring>

#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/object/RemapDir.h"

namespace {

unsigned gLoopEpoch = 0;
bool gIgnoreRefNodeChange = false;

}  // namespace

ReferenceTarget::~ReferenceTarget() {
    if (m_notifying > 0) HOST_ASSERT_FAILED();  // deleted while telling its dependents
    // Makers that still refer to this target lose the reference (their slot
    // becomes null) rather than keep a dangling pointer.
    auto dependents = m_dependents;
    for (auto& d : dependents) DetachFrom(d.first);
    m_dependents.clear();
}

void ReferenceTarget::DetachFrom(ReferenceMaker* maker) {
    auto& made = maker->m_refsMade;
    for (size_t i = 0; i < made.size();) {
        if (made[i].target == this) {
            int slot = made[i].slot;
            made.erase(made.begin() + std::ptrdiff_t(i));
            if (maker->GetReference(slot) == this) maker->SetReference(slot, nullptr);
        } else {
            ++i;
        }
    }
}

bool ReferenceTarget::IsDependent(const ReferenceMaker* maker) const {
    for (const auto& d : m_dependents)
        if (d.first == maker) return true;
    return false;
}

void ReferenceTarget::AddDependent(ReferenceMaker* maker) {
    for (auto& d : m_dependents) {
        if (d.first == maker) {
            ++d.second;
            return;
        }
    }
    m_dependents.emplace_back(maker, 1);
    ++m_dependentsVersion;
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* maker) {
    for (size_t i = 0; i < m_dependents.size(); ++i) {
        if (m_dependents[i].first == maker) {
            if (--m_dependents[i].second == 0) {
                m_dependents.erase(m_dependents.begin() + std::ptrdiff_t(i));
                ++m_dependentsVersion;
            }
            return;
        }
    }
}

RefResult ReferenceTarget::NotifyDependents(Interval changeInt, PartID partID, RefMessage message, SClass_ID sclass,
                                            BOOL propagate, RefTargetHandle hTarg) {
    if (m_dependents.empty()) return REF_SUCCEED;
    RefTargetHandle sender = hTarg ? hTarg : this;

    // Receivers may change the list, so the walk goes over a copy of the
    // makers; short lists (the usual case) are copied onto the stack.
    constexpr size_t kInline = 16;
    ReferenceMaker* inlineCopy[kInline];
    std::vector<ReferenceMaker*> heapCopy;
    const size_t count = m_dependents.size();
    ReferenceMaker** snapshot = inlineCopy;
    if (count > kInline) {
        heapCopy.resize(count);
        snapshot = heapCopy.data();
    }
    for (size_t k = 0; k < count; ++k) snapshot[k] = m_dependents[k].first;
    const unsigned version = m_dependentsVersion;

    const NotifyContextState context = NotifyContext();
    ++m_notifying;
    for (size_t k = 0; k < count; ++k) {
        ReferenceMaker* dep = snapshot[k];
        if (k > 0) RestoreNotifyContext(context);
        // A maker that left the list meanwhile (dropped its reference, or was
        // deleted: its destructor removes it) is not told any more.
        if (m_dependentsVersion != version && !IsDependent(dep)) continue;
        ReferenceTarget* depTarget = dep->IsRefTarget() ? static_cast<ReferenceTarget*>(dep) : nullptr;
        const bool relay = depTarget && depTarget->RelaysNotifications();
        if (!relay && sclass != NOTIFY_ALL && dep->SuperClassID() != sclass) continue;

        PartID part = partID;
        RefResult answer = dep->NotifyRefChanged(changeInt, sender, part, message);
        if (answer != REF_SUCCEED || !depTarget) continue;
        if (m_dependentsVersion != version && !IsDependent(dep)) continue;  // gone while it answered
        if (propagate)
            depTarget->NotifyDependents(changeInt, part, message, sclass, TRUE);
        else if (relay)
            depTarget->NotifyDependents(changeInt, part, message, sclass, FALSE);
    }
    --m_notifying;

    if (m_notifying == 0 && m_deletePending) {
        m_deletePending = false;
        MaybeAutoDelete();  // may delete this object: nothing may follow
    }
    return REF_SUCCEED;
}

RefResult ReferenceTarget::TestForLoop(Interval, RefMakerHandle hmaker) {
    if (!hmaker) return REF_SUCCEED;
    if (hmaker == this) return REF_FAIL;
    // Depth-first over the references made, each object once (marked with
    // the walk's epoch).
    const unsigned epoch = ++gLoopEpoch;
    std::vector<ReferenceMaker*> stack{this};
    m_loopStamp = epoch;
    while (!stack.empty()) {
        ReferenceMaker* m = stack.back();
        stack.pop_back();
        for (const auto& r : m->m_refsMade) {
            ReferenceTarget* t = r.target;
            if (t == hmaker) return REF_FAIL;
            if (t->m_loopStamp != epoch) {
                t->m_loopStamp = epoch;
                stack.push_back(t);
            }
        }
    }
    return REF_SUCCEED;
}

ReferenceTarget* ReferenceTarget::Clone(RemapDir&) {
    HOST_ASSERT_FAILED();  // the class does not support cloning
    return nullptr;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    if (!from || !to) return;
    if (!remap.FindMapping(from)) remap.AddEntry(from, to);
    if (AnimAppData* ad = from->GetAppData()) {
        for (int i = 0; i < ad->Count(); ++i) {
            const AppDataChunk& c = ad->Chunk(i);
            void* copy = std::malloc(c.length ? c.length : 1);
            if (!copy) continue;
            if (c.length && c.data) std::memcpy(copy, c.data, c.length);
            to->AddAppDataChunk(c.classID, c.superClassID, c.subID, c.length, copy);
        }
    }
}

RefResult ReferenceTarget::DeleteAllRefsToMe() {
    auto dependents = m_dependents;
    for (auto& d : dependents) {
        ReferenceMaker* maker = d.first;
        if (!IsDependent(maker)) continue;
        // Several slots of one maker may refer to this target.
        for (int slot = maker->FindRef(this); slot >= 0; slot = maker->FindRef(this))
            maker->ReplaceReference(slot, nullptr, FALSE);
    }
    return REF_SUCCEED;
}

RefResult ReferenceTarget::DeleteAllRefs() {
    DeleteAllRefsToMe();
    return DeleteAllRefsFromMe();
}

void ReferenceTarget::DeleteMeAsTarget() {
    m_inDeleteMe = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED, NOTIFY_ALL, FALSE);
    DeleteAllRefsToMe();
    DeleteAllRefsFromMe();
    m_inDeleteMe = false;
    if (!m_dependents.empty()) return;  // a dependent took a new reference meanwhile
    if (m_keepAlive > 0) return;        // an undo record may bring it back; deleted when released
    if (m_notifying > 0) {
        m_deletePending = true;
        return;
    }
    DeleteThis();
}

void ReferenceTarget::MaybeAutoDelete() {
    if (m_inDeleteMe || m_keepAlive > 0 || !m_dependents.empty()) return;
    if (m_notifying > 0) {
        m_deletePending = true;
        return;
    }
    DeleteThis();
}

void ReferenceTarget::ReleaseKeepAlive() {
    if (m_keepAlive <= 0) {
        HOST_ASSERT_FAILED();
        return;
    }
    if (--m_keepAlive == 0) MaybeAutoDelete();
}

BOOL IsIgnoringRefNodeChange() { return gIgnoreRefNodeChange ? TRUE : FALSE; }
void SetIgnoreRefNodeChange() { gIgnoreRefNodeChange = true; }
void ClearIgnoreRefNodeChange() { gIgnoreRefNodeChange = false; }
