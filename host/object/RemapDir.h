// Remap directories: the memory of one clone operation.
//
// Cloning an object clones what it references through a RemapDir. Within one
// directory every target is cloned once: a later CloneRef of the same target
// answers the same clone, so a sub-object shared by two clients stays shared
// between the two clones. A target mapped to itself (AddEntry(t, t)) is not
// cloned but shared with the original.
//
// Some references should follow a clone only when the target happens to be
// cloned in the same operation (a link to an object outside the cloned
// group). Such references are registered with PatchReference/PatchPointer and
// fixed by Backpatch, which DeleteThis runs when it has not run yet.
#pragma once

#include <unordered_map>
#include <vector>

#include "host/base/WinTypes.h"
#include "host/object/Animatable.h"
#include "host/object/RefTypes.h"

class RemapDir;

// A callback run by Backpatch after every pointer patch.
class PostPatchProc {
public:
    virtual ~PostPatchProc() = default;
    virtual int Proc(RemapDir& remap) = 0;
};

class RemapDir {
public:
    virtual ~RemapDir() = default;

    // The clone made for `from` in this directory, or null.
    virtual RefTargetHandle FindMapping(RefTargetHandle from) = 0;
    virtual void AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) = 0;
    // The clone of `oldTarg`, made on first request (null for null).
    virtual RefTargetHandle CloneRef(RefTargetHandle oldTarg);
    // At Backpatch, when `oldTarget` has a clone, `maker`'s slot `which` is
    // made to refer to the clone.
    virtual void PatchReference(ReferenceMaker* maker, int which, RefTargetHandle oldTarget) = 0;
    // At Backpatch, when `oldTarget` has a clone, *patchThis becomes the clone.
    virtual void PatchPointer(RefTargetHandle* patchThis, RefTargetHandle oldTarget) = 0;
    virtual void AddPostPatchProc(PostPatchProc* proc, bool toDelete) = 0;
    virtual void Backpatch() = 0;
    // Forgets every mapping and pending patch.
    virtual void Clear() = 0;
    // Runs the patches still pending, then deletes the directory.
    virtual void DeleteThis() = 0;
};

// The host's remap directory.
class DefaultRemapDir : public RemapDir {
public:
    DefaultRemapDir() = default;
    ~DefaultRemapDir() override;

    RefTargetHandle FindMapping(RefTargetHandle from) override;
    void AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) override;
    void PatchReference(ReferenceMaker* maker, int which, RefTargetHandle oldTarget) override;
    void PatchPointer(RefTargetHandle* patchThis, RefTargetHandle oldTarget) override;
    void AddPostPatchProc(PostPatchProc* proc, bool toDelete) override;
    void Backpatch() override;
    void Clear() override;
    void DeleteThis() override;

private:
    struct ReferencePatch {
        ReferenceMaker* maker;
        ObjectLifeToken makerLife;
        int which;
        RefTargetHandle oldTarget;
    };
    struct PointerPatch {
        RefTargetHandle* patchThis;
        RefTargetHandle oldTarget;
    };
    struct PostProc {
        PostPatchProc* proc;
        bool toDelete;
    };
    std::unordered_map<RefTargetHandle, RefTargetHandle> m_map;
    std::vector<ReferencePatch> m_referencePatches;
    std::vector<PointerPatch> m_pointerPatches;
    std::vector<PostProc> m_postProcs;
};

// A fresh directory; the caller ends it with DeleteThis. The argument is
// accepted for the callers that pass a work flag and has no effect.
RemapDir* NewRemapDir(BOOL useWorkFlag = FALSE);

// Clones `target` and everything it references through one fresh directory,
// backpatched; answers the clone.
ReferenceTarget* CloneRefHierarchy(ReferenceTarget* target);
