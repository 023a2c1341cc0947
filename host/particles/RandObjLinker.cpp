// Per-container random generators: a map from container to its generator.
#include "host/particles/RandObjLinker.h"

// Storing over an existing entry destroys the container's earlier generator, so pointers fetched
// before a second Init must not be used again.
bool RandObjLinker::Init(IObject* container, int seed) {
    if (!container) return false;
    generators_[container] = std::make_unique<RandGenerator>(static_cast<std::uint32_t>(seed));
    return true;
}

bool RandObjLinker::Release(IObject* container) { return generators_.erase(container) > 0; }

// The linker keeps ownership; callers must not delete the result.
RandGenerator* RandObjLinker::GetRandGenerator(IObject* container) {
    auto found = generators_.find(container);
    return found == generators_.end() ? nullptr : found->second.get();
}
