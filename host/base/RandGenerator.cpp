// Seeding of the host generator.
#include "host/base/RandGenerator.h"

#include <algorithm>
#include <cmath>

// Mixes the seed into the PCG state between two NextRaw steps, and turns a fraction into the raw
// draw from which Rand01 gives it back.
void RandGenerator::srand(std::uint32_t seed) {
    state = 0;
    increment = (std::uint64_t(0x5851f42dU) << 1u) | 1u;
    NextRaw();
    state += 0x853c49e6748fea9bULL ^ std::uint64_t(seed);
    NextRaw();
}

int RandGenerator::RawForRand01(double f) {
    f = std::clamp(f, 0.0, 1.0);
    double scaled = std::floor(f * 16777216.0);
    // For f = 1.0 the scaled value is 16777216, and shifting that by 7 would not fit an int.
    if (scaled > 16777215.0) scaled = 16777215.0;
    return int(scaled) << 7;
}
