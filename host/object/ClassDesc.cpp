// Class descriptor defaults; see ClassDesc.h.
#include "host/object/ClassDesc.h"

#include "host/object/FPInterface.h"

#include <algorithm>

// Keeps the interfaces as plain pointers in insertion order, ignoring null and repeated ones; a
// lookup by id answers the first match.
void ClassDesc::AddInterface(FPInterface* fpi) {
    if (fpi && std::find(interfaces.begin(), interfaces.end(), fpi) == interfaces.end()) interfaces.push_back(fpi);
}

FPInterface* ClassDesc::GetInterface(Interface_ID id) {
    for (FPInterface* fpi : interfaces)
        if (fpi->GetID() == id) return fpi;
    return nullptr;
}
