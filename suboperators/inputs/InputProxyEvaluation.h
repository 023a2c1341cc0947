// The computation behind Input Proxy: pairing each own particle with a
// particle of a proxy container, and reading one regular property of the
// paired particles into a new output channel.
//
// The proxy containers form one list (one entry per particle group that has
// particles and IDs, over all proxy systems in order). An own particle reads
// entry c at position p, where by the indexing parameters
//   own index         c = 0,                 p = own index i
//   IDs               c = 0,                 p = I2(i)
//   system index      c = I3(i),             p = I2(i), or i without IDs
//   compound index    c = object part of I3, p = face part of I3
// and a pair is made only when the filter lets i pass and c and p lie within
// the list and the entry. When the index inputs that decide the pair are
// global (and the extent direction too, for Shape Extent) the pairing is made
// once and the output is one global value; the filter is then not consulted.
// Particles without a pair get the reader's default, so that every entry of
// a result is written.
// In the global form a pair that fails gives one global default value, so a
// downstream item cannot tell "no proxy particle" from a proxy particle whose
// value is that default.
//
// The readers take an entry's channels once, on the first particle that
// reads it, and then read by index: consecutive particles may read different
// entries without asking for interfaces again.
#pragma once

#include <span>
#include <vector>

#include "suboperators/inputs/InputStandardEvaluation.h"
#include "suboperators/inputs/ProxyParticleLookup.h"

class IObject;
class INode;
class ICVNGlobalData;
class IParticleChannelIntR;
class IParticleChannelPoint3R;

namespace SubOperators {

// Codes of Input Proxy's `Data_Type`.
enum InputProxyDataType : int {
    kProxyID = 0,
    kProxyTime = 1,
    kProxyPosition = 2,
    kProxySpeed = 3,
    kProxyRotation = 4,
    kProxySpin = 5,
    kProxyScale = 6,
    kProxySize = 7,
    kProxyShape = 8,
    kProxyScript = 9,
    kProxyTM = 10,
    kProxyMaterialIndex = 11,
    kProxyMapping = 12,
    kProxyVertexColor = 13,
    kProxySelected = 14,
    kProxySelectedByGroup = 15,
    kProxyAccel = 16,
    kProxyMass = 17,
};

// Input Standard's `Data_Type` code of the same property; -1 for a code
// outside Input Proxy's list.
int StandardDataTypeOf(int proxyDataType);

// The "Parameters" values the computation reads (defaults of a new item).
// The property sub-types are held as Input Standard holds them, with its
// data type code.
struct InputProxySettings {
    bool useI2 = false;
    int i3Usage = 0;
    int dataType = kProxyPosition;
    bool useE4 = false;
    InputStandardSettings property;
};

// The index inputs of the lookup; each may be absent. With a compound reader
// the others are not read; with a system reader the IDs are optional.
struct ProxyIndexInputs {
    const IParticleChannelIntR* ids = nullptr;
    const IParticleChannelIntR* systems = nullptr;
    const IParticleChannelIntR* compound = nullptr;
};

// Where an own particle reads: entry and particle position; entry -1 is no pair.
struct ProxyPair {
    int entry = -1;
    int particle = 0;
    bool Paired() const { return entry >= 0; }
};

struct ProxyPairing {
    bool global = false;
    ProxyPair one;  // the global form's pair
    // Own index without a filter: particle i reads position i of entry 0,
    // as far as that entry has particles; `pairs` is left empty.
    bool ownIndex = false;
    std::vector<ProxyPair> pairs;  // the per-particle form, one per own particle
};

// Pairs `count` own particles with positions of the entries whose particle
// counts are given. `allowGlobal` false keeps the per-particle form even when
// the index inputs are global (Shape Extent with a per-particle direction).
ProxyPairing PairProxyParticles(int count, const ParticleFilter& filter, std::span<const int> entryCounts,
                                const ProxyIndexInputs& inputs, bool allowGlobal = true);

// What one call reads: the own particle count and filter, the proxy systems
// and containers, the index inputs and the extent direction (V5).
struct ProxyFrame {
    int count = 0;
    ParticleFilter filter;
    std::vector<INode*> systems;
    std::vector<ProxyEntry> entries;
    ProxyIndexInputs inputs;
    IParticleChannelPoint3R* direction = nullptr;
};

// Reads the property of the paired proxy particles. Answers the output
// channel, which the caller owns, or null when the choice produces nothing
// (a code outside its list, Extent without a direction, a channel that
// cannot be made).
IObject* EvaluateInputProxy(const InputProxySettings& settings, const ProxyFrame& frame, ICVNGlobalData* globals);

}  // namespace SubOperators
