// ICVNSubOperator: the evaluation interface of a sub-operator. The data
// operator drives it once per particle container and integration step: Init
// when it takes a container on, ReleaseData then GetData on its outputs (each
// pulls its inputs), Release when it lets the container go.
//
// New random seeds come from the standard library's generator seeded with the
// calendar time plus one process-wide counter shared by every entry point, so
// seeds drawn in one second differ across all callers.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/FPInterface.h"

class IObject;
class Object;
class INode;
class IParamBlock2;
class ICVNGlobalData;

constexpr Interface_ID CVNSUBOPERATOR_INTERFACE(0x134c13b1, 0x1eb34500);

// A new seed in 0..50000 (see the file comment).
int CVNDrawRandomSeed();

class ICVNSubOperator : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNSUBOPERATOR_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNSUBOPERATOR_INTERFACE); }

    // Prepares per-container state before the container is evaluated.
    virtual bool Init(IObject* container, Object* particleSystem, INode* systemNode) = 0;
    // Drops every state kept for the container.
    virtual bool Release(IObject* container) = 0;
    // The output for the container, computed when not valid.
    virtual IObject* GetData(IObject* container, ICVNGlobalData* globals) = 0;
    // The Boolean filter that goes with the output; null for no filter.
    virtual IObject* GetFilterData(IObject* container, ICVNGlobalData* globals) = 0;
    // Forgets the cached output and filter of the container, here and upstream.
    virtual void ReleaseData(IObject* container) = 0;
    virtual bool SupportRand() { return false; }
    virtual int GetRand() { return 0; }
    virtual void SetRand(int seed) { (void)seed; }
    // A copy of the container's random generator state, and its restoring.
    virtual IObject* GetCurrentState(IObject* container) = 0;
    virtual void SetCurrentState(IObject* state, IObject* container) = 0;

    // A new seed stored through SetRand; answers it.
    int NewRand();
    // A new seed stored as an integer into a block's parameter at time 0.
    static int NewRand(IParamBlock2* block, ParamID id);
};
