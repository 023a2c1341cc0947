// The computation of the Particles sub-operator for Types 0 to 7, given
// what its frame gathered: the particles to evaluate, the sources of
// neighbours (the own container, or the proxy containers), the radii and the
// vision cone's settings, and the output's storage.
//
// Each own particle that passes the filter gets one value:
//   0 Closest Particle Distance (R when none), 1 its birth index (compound
//   with the proxy system's index; -1 when none), 2 its position (origin);
//   3 Number Of Neighbors (weighted, and with a core radius, t^2 outside the
//   core, t growing from 0 at the core to 1 at the outer radius);
//   4 Density: (1 for the particle itself + the count) / the sphere's volume
//   (the fourfold volume of a core-less sphere, pi (c R^2 + R^3 + R c^2 + c^3)
//   / 3 with a core);
//   5 Density Gradient: the normalised difference of eight corner sums, each
//   a sum of distances from a corner at +-sqrt(2R/3) per axis;
//   6, 7 Prevalent Speed and Custom Data: averages weighted by the falloff
//   kernel, not divided when the weight sum is 1 or less with the core on.
//
// Two ways to find the neighbours give the same answers except on the
// boundary: the octree counts only particles strictly inside the sphere
// and the cone, the pairwise scan also those exactly on it.
//
// Each particle's result depends only on the built tree and that particle:
// per-particle working state (the neighbour table, the remembered animated
// values) lives in a ParticleScratch, and sums that rounding could change are
// taken in source and index order whatever order the tree delivers in.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "host/base/Interval.h"
#include "host/base/Tab.h"
#include "host/math/Point3.h"
#include "host/particles/ParticleChannels.h"
#include "suboperators/particles/ParticleOctree.h"

class IParamBlock2;

namespace SubOperators {

// One value per particle, or one for all.
template <class T>
struct ValueReader {
    std::span<const T> values;
    T global{};
    bool isGlobal = false;
    bool present = false;

    static ValueReader From(const IParticleChannelValueR<T>* channel) {
        ValueReader r;
        if (!channel) return r;
        r.present = true;
        r.isGlobal = channel->IsGlobal();
        if (r.isGlobal)
            r.global = channel->GetValue();
        else
            r.values = channel->GetValues();
        return r;
    }
    // The value at i (a default past the stored values).
    T operator[](int i) const {
        if (isGlobal) return global;
        return size_t(i) < values.size() ? values[size_t(i)] : T{};
    }
};

// One container searched for neighbours.
struct NeighbourSource {
    IObject* container = nullptr;
    int count = 0;
    IParticleChannelPoint3R* positions = nullptr;  // per particle, at least count values
    IParticleChannelBoolR* selection = nullptr;    // per particle; null: every particle
    ValueReader<float> weights;
    ValueReader<Point3> speeds;
    ValueReader<float> realData;
    ValueReader<Point3> vectorData;
    const IParticleChannelValueR<ParticleID>* ids = nullptr;
    int system = 0;  // the object index of its closest-particle indices
    bool own = false;
};

struct ParticlesSettings {
    int type = 0;
    bool octree = true;
    bool approximate = false;
    bool useCore = false;
    bool useWeight = false;     // Use_Custom_Particle_Weight (Types 3 to 7)
    bool prevalentReal = true;  // Type 7: Real, else Vector data
    bool visionInForce = false;
    bool radiusAnimated = false;
    bool visionAnimated = false;
    // Read at time 0 (used when neither a socket nor an animation varies them).
    float outerRadius = 10.0f;
    float coreRadius = 0.0f;
    float fieldOfVision = 6.2831855f;
};

struct ParticlesInputs {
    int count = 0;
    std::span<const bool> filter;  // empty: every particle
    IParticleChannelPoint3R* positions = nullptr;
    ValueReader<Point3> axis;  // V5 or the Speed channel; absent: no cone
    ValueReader<float> r2, r3, r4;
    const int* times = nullptr;  // per particle, when an animation needs them
    IParamBlock2* block = nullptr;
    // The neighbours: the own container alone, or the proxy containers.
    std::vector<NeighbourSource> sources;
    bool proxies = false;
    // What the Type needs of the own container besides positions: its ID
    // channel (Type 1), Speed channel (Type 6) or data channel (Type 7).
    bool ownRequirement = true;
};

// The output's storage, the one of its type.
struct ParticlesOutput {
    std::span<float> reals;
    std::span<int> ints;
    std::span<Point3> vectors;
};

// A parameter read at particles' times, evaluated again only when a time
// leaves the validity the block reported with the last value.
struct RememberedValue {
    Interval valid;  // empty: the first particle evaluates
    float value = 0.0f;
    float At(IParamBlock2* block, ParamID id, TimeValue t);
};

// What one worker keeps between its particles.
struct ParticleScratch {
    std::vector<OctreeEntry> table;
    ParticleOctree::QueryState state;
    RememberedValue radius, vision;
    float lastHalfAngle = 0.0f, lastCosine = 1.0f;
    bool haveCosine = false;
};

// Particles per evaluation above which the octree is refined up front and the
// particles are shared out among the threads. A neighbour query costs about
// a thousand times one element of a channel loop, so the loop pays for
// threads far below the channel loops' grain.
inline constexpr size_t kNeighbourQueryGrain = 1024;

// Computes Types 0 to 7 into the output. False when the Type's own
// requirement is missing (the own ID channel for Type 1, the own Speed
// channel for Type 6, the own data channel for Type 7): nothing is written.
bool EvaluateParticles(const ParticlesSettings& settings, const ParticlesInputs& inputs, ParticlesOutput output);

}  // namespace SubOperators
