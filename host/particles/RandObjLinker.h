// RandObjLinker: one random generator per particle container, for actions
// that draw random numbers. An action keeps one linker; Init gives a
// container its own generator seeded for it, so that every event (and every
// re-run of a system) draws the same sequence for the same seed.
#pragma once

#include "host/base/RandGenerator.h"

#include <map>
#include <memory>

class IObject;

class RandObjLinker {
public:
    RandObjLinker() = default;
    ~RandObjLinker() = default;
    RandObjLinker(const RandObjLinker&) = delete;
    RandObjLinker& operator=(const RandObjLinker&) = delete;

    // Gives the container a fresh generator seeded with `seed` (replacing an
    // earlier one). False for a null container.
    bool Init(IObject* container, int seed);
    // Drops the container's generator; false when it had none.
    bool Release(IObject* container);
    // The container's generator, or null when it has none.
    RandGenerator* GetRandGenerator(IObject* container);
    int NumGenerators() const { return static_cast<int>(generators_.size()); }

private:
    std::map<IObject*, std::unique_ptr<RandGenerator>> generators_;
};
