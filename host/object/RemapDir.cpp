// The host's remap directory: a map from originals to their clones, plus the
// patches that wait for the end of the clone operation.
#include "host/object/RemapDir.h"

#include "host/object/ReferenceTarget.h"

// The lookup comes first, so a target reached again through another reference gets the clone
// already on record. A null result from Clone is not recorded, and a later request calls Clone
// again.
RefTargetHandle RemapDir::CloneRef(RefTargetHandle oldTarg) {
    if (!oldTarg) return nullptr;
    if (RefTargetHandle mapped = FindMapping(oldTarg)) return mapped;
    RefTargetHandle clone = oldTarg->Clone(*this);
    // The class's Clone normally records the mapping through BaseClone;
    // a class that skipped it is recorded here so it is still cloned once.
    if (clone && !FindMapping(oldTarg)) AddEntry(oldTarg, clone);
    return clone;
}

DefaultRemapDir::~DefaultRemapDir() {
    for (PostProc& p : m_postProcs)
        if (p.toDelete) delete p.proc;
}

RefTargetHandle DefaultRemapDir::FindMapping(RefTargetHandle from) {
    auto it = m_map.find(from);
    return it == m_map.end() ? nullptr : it->second;
}

// A second entry for the same original replaces the first, and a null `hto` reads back from
// FindMapping as no mapping.
void DefaultRemapDir::AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) {
    if (hfrom) m_map[hfrom] = hto;
}

void DefaultRemapDir::PatchReference(ReferenceMaker* maker, int which, RefTargetHandle oldTarget) {
    if (!maker || !oldTarget) return;
    // The life token is taken now, while the maker exists, so that Backpatch can tell whether it
    // died in between.
    m_referencePatches.push_back(ReferencePatch{maker, maker->GetLifeToken(), which, oldTarget});
}

void DefaultRemapDir::PatchPointer(RefTargetHandle* patchThis, RefTargetHandle oldTarget) {
    if (!patchThis || !oldTarget) return;
    // Nothing tracks the life of `patchThis`: the pointer's storage must stay valid until
    // Backpatch or Clear.
    m_pointerPatches.push_back(PointerPatch{patchThis, oldTarget});
}

void DefaultRemapDir::AddPostPatchProc(PostPatchProc* proc, bool toDelete) {
    if (proc) m_postProcs.push_back(PostProc{proc, toDelete});
}

void DefaultRemapDir::Backpatch() {
    // The lists are moved out first because ReplaceReference notifies dependents, and a patch
    // registered meanwhile would otherwise grow the vector being walked.
    auto referencePatches = std::move(m_referencePatches);
    auto pointerPatches = std::move(m_pointerPatches);
    m_referencePatches.clear();
    m_pointerPatches.clear();
    for (const ReferencePatch& p : referencePatches) {
        RefTargetHandle clone = FindMapping(p.oldTarget);
        // A target mapped to itself is shared, so its slot is left alone. FALSE keeps the original
        // even when this was its last reference.
        if (clone && clone != p.oldTarget && p.makerLife.Alive()) p.maker->ReplaceReference(p.which, clone, FALSE);
    }
    for (const PointerPatch& p : pointerPatches) {
        if (RefTargetHandle clone = FindMapping(p.oldTarget)) *p.patchThis = clone;
    }
    // Taken only after both patch loops, so the callbacks see patched slots and pointers.
    auto procs = std::move(m_postProcs);
    m_postProcs.clear();
    for (PostProc& p : procs) {
        p.proc->Proc(*this);
        if (p.toDelete) delete p.proc;
    }
}

void DefaultRemapDir::Clear() {
    m_map.clear();
    m_referencePatches.clear();
    m_pointerPatches.clear();
    // Pending callbacks are dropped without being run.
    for (PostProc& p : m_postProcs)
        if (p.toDelete) delete p.proc;
    m_postProcs.clear();
}

void DefaultRemapDir::DeleteThis() {
    Backpatch();  // no-op when everything was patched already
    delete this;
}

RemapDir* NewRemapDir(BOOL) { return new DefaultRemapDir; }

ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target) {
    if (!target) return nullptr;
    DefaultRemapDir remap;
    ReferenceTarget* clone = remap.CloneRef(target);
    // Needed here because the destructor of the local directory applies no patches.
    remap.Backpatch();
    return clone;
}
