// The data-operator module's shared free functions (see the header).
#include "dataoperator/RADudeda_GlobalFunctions.h"

#include "core/ICVNDataOperator.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/Object.h"

namespace RADudeda {

// A null from GetString becomes a static empty literal, so callers must not free the result.
const char* GetStringOrEmpty(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

ICVNDataOperator* GetDataOperatorInterface(Object* object) {
    Object* pf = GetPFObject(object);
    // When GetPFObject returns null the interface query is skipped, so callers must test the
    // result.
    return pf ? static_cast<ICVNDataOperator*>(pf->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

CStr CopyString(const CStr& text) { return text; }

}  // namespace RADudeda
