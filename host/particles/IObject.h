// IObject: the plain interface-holding object of the particle engine.
// Particle containers and particle channels are IObjects, not reference
// targets: they live inside particle systems and caches, are found by class id
// through the class directory, and are shared by use count.
//
// Ownership: a new IObject starts with a use count of 1, held by whoever
// created it. AcquireIObject adds one, ReleaseIObject takes one away and the
// object deletes itself when the count reaches 0 or less. DeleteIObject is a
// release: callers never use C++ delete on an IObject, so that objects made
// by another module die in the module that made them.
#pragma once

#include "host/base/ClassID.h"
#include "host/object/BaseInterface.h"

#include <vector>

class IObject {
public:
    virtual ~IObject() = default;

    virtual const char* GetIObjectName() { return ""; }
    virtual int NumInterfaces() const { return 0; }
    virtual BaseInterface* GetInterfaceAt(int index) const {
        (void)index;
        return nullptr;
    }
    // The interface of the given id, or null. The base answers the object's
    // own list of added interfaces.
    virtual BaseInterface* GetInterface(Interface_ID id) {
        for (BaseInterface* added : addedInterfaces_)
            if (added && added->GetID() == id) return added;
        return nullptr;
    }

    virtual void AcquireIObject() { ++useCount_; }
    virtual void ReleaseIObject() {
        if (--useCount_ <= 0) delete this;
    }
    virtual void DeleteIObject() { ReleaseIObject(); }

    int UseCount() const { return useCount_; }
    // Interfaces added from outside, answered for ids the object does not know.
    void AddInterface(BaseInterface* added) { addedInterfaces_.push_back(added); }

protected:
    int useCount_ = 1;
    std::vector<BaseInterface*> addedInterfaces_;
};
