// BaseInterface: the root of every interface an object hands out by id
// (Animatable::GetInterface, the particle engine's IObject::GetInterface, the
// core interface registry). A caller asks an object for an Interface_ID and
// casts the answer to the interface class registered under that id; the
// interface names its own id through GetID.
//
// It carries no ownership: interfaces live as long as the object (or static
// descriptor) that answered them.
#pragma once

#include "host/base/ClassID.h"

class BaseInterface {
public:
    virtual ~BaseInterface() = default;
    // The id this interface is answered under; (0, 0) when it has none.
    virtual Interface_ID GetID() { return Interface_ID(0, 0); }
};
