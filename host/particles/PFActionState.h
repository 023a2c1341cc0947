// The simple action-state object: a snapshot of an action's per-container
// state that caches store with a frame and give back later. It holds one
// whole random generator (the slot the core's sub-operators copy their
// container generator into) and the handle of the action it belongs to, and
// further generator slots for actions that hold more than one generator per
// container (a Data Operator keeps its sub-operators' generators there, in
// its list's order; a slot may be empty).
#pragma once

#include "host/base/RandGenerator.h"
#include "host/object/IOResult.h"
#include "host/particles/IObject.h"
#include "host/particles/ParticleIds.h"

#include <optional>
#include <vector>

class ISave;
class ILoad;
class ClassDesc;

constexpr Class_ID kPFSimpleActionStateClassID(0x74f93b0a, 0x1eb34300);

class IPFActionState : public BaseInterface {
public:
    Interface_ID GetID() override { return PFACTIONSTATE_INTERFACE; }
    virtual Class_ID GetClassID() = 0;
    virtual ULONG GetActionHandle() const = 0;
    virtual void SetActionHandle(ULONG handle) = 0;
    virtual IOResult Save(ISave* isave) const = 0;
    virtual IOResult Load(ILoad* iload) = 0;
};

class PFSimpleActionState : public IObject, public IPFActionState {
public:
    const char* GetIObjectName() override { return "PFSimpleActionState"; }
    int NumInterfaces() const override { return 1; }
    BaseInterface* GetInterfaceAt(int index) const override {
        return index == 0 ? static_cast<IPFActionState*>(const_cast<PFSimpleActionState*>(this)) : nullptr;
    }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFACTIONSTATE_INTERFACE) return static_cast<IPFActionState*>(this);
        return IObject::GetInterface(id);
    }

    Class_ID GetClassID() override { return kPFSimpleActionStateClassID; }
    ULONG GetActionHandle() const override { return actionHandle_; }
    void SetActionHandle(ULONG handle) override { actionHandle_ = handle; }
    // The action handle and the generator's stream position, so that a
    // restored state draws what the saved one would have drawn.
    IOResult Save(ISave* isave) const override;
    IOResult Load(ILoad* iload) override;

    // The slot for a whole random generator.
    RandGenerator& RandGeneratorSlot() { return randGenerator_; }
    // The further slots, after the action's own.
    std::vector<std::optional<RandGenerator>>& ExtraSlots() { return extraSlots_; }

private:
    IOResult LoadExtraSlots(ILoad* iload);
    RandGenerator randGenerator_;
    std::vector<std::optional<RandGenerator>> extraSlots_;
    ULONG actionHandle_ = 0;
};

// Descriptor: super class 0x200; Create answers an IObject*.
ClassDesc* GetPFSimpleActionStateDesc();
