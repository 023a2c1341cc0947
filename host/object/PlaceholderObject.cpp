// Placeholder objects; see PlaceholderObject.h.
#include "host/object/PlaceholderObject.h"

void* PlaceholderObject::GetInterface(ULONG id) {
    // The void* is made from a PlaceholderObject*, so cast it back to exactly that type.
    if (id == kPlaceholderInterfaceID) return this;
    return ReferenceTarget::GetInterface(id);
}

RefTargetHandle PlaceholderObject::GetReference(int i) {
    return i >= 0 && i < int(refs.size()) ? refs[std::size_t(i)] : nullptr;
}

// Slots don't grow here: until SetNumRefs has sized refs, a target is silently dropped.
void PlaceholderObject::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < int(refs.size())) refs[std::size_t(i)] = target;
}
