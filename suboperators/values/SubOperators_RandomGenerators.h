// The random generators of the Random sub-operator: ten distributions, the
// gradient noise and turbulence generators, and the table in which a
// sub-operator keeps one generator per particle container.
//
// Every generator owns its own host random stream, seeded from its seed, so
// that each container draws from a stream of its own and a given seed always
// gives the same sequence. A distribution's stream runs on from call to call
// and restarts only when its seed changes. A noise generator's value is a
// pure function of the point for a given seed, period and amplitude: its
// permutation and gradient tables are drawn right after seeding and rebuilt by
// every seed change, whoever makes it (the sub-operator before it evaluates,
// or the table when a container is initialised again with another seed).
//
// Nothing here knows of references, blocks or channels: the sub-operator
// writes the parameters straight into a generator and then draws. `Generate`,
// `Noise` and `Turbulence` are not virtual, so that the sub-operator's loops,
// which pick the generator's class once per call, inline them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/base/RandGenerator.h"
#include "host/math/Point3.h"

class IObject;

namespace SubOperators {

// Generator type codes; the table's factory builds the class of each code.
enum PFRandomGeneratorType : int {
    kNoise1DGenerator = 0,
    kNoise2DGenerator = 1,
    kNoise3DGenerator = 2,
    kNoise4DGenerator = 3,
    kTurbulenceGenerator = 4,
    kExpRandGenerator = 5,
    kGausRandGenerator = 6,
    kWeibullRandGenerator = 7,
    kTriangRandGenerator = 8,
    kUniformRealRandGenerator = 9,
    kUniformIntRandGenerator = 10,
    kUniformVectorRandGenerator = 11,
    kGausRandVectorGenerator = 12,
    kRandSphSurfaceVectorGenerator = 13,
    kRandSphVolumeVectorGenerator = 14,
    kTurbulence4DGenerator = 15,
    kNoise3DVecGenerator = 16,
    kNoise4DVecGenerator = 17,
    kTurbulenceVecGenerator = 18,
    kTurbulence4DVecGenerator = 19,
    kNumGeneratorTypes = 20,
};

// What a draw gives back when its logarithm's argument reaches 0.
inline constexpr float kRandomOverflowValue = 1000000000.0f;

class PFRandomBase {
public:
    PFRandomBase(int type, int seed) : m_type(type), m_seed(seed) { m_generator.srand(std::uint32_t(seed)); }
    virtual ~PFRandomBase() = default;
    PFRandomBase(const PFRandomBase&) = delete;
    PFRandomBase& operator=(const PFRandomBase&) = delete;

    int Type() const { return m_type; }
    int Seed() const { return m_seed; }
    RandGenerator& Generator() { return m_generator; }

    // False, changing nothing, for the stored seed; otherwise stores it and
    // restarts the stream. Noise generators also rebuild their tables.
    virtual bool SetSeed(int seed);

protected:
    int m_type;
    int m_seed;
    RandGenerator m_generator;
};

// ---- distributions ----

class PFExpRandGenerator : public PFRandomBase {
public:
    explicit PFExpRandGenerator(int seed) : PFRandomBase(kExpRandGenerator, seed) {}
    float Generate();
    float p1 = 0.5f;  // mean
};

class PFGausRandGenerator : public PFRandomBase {
public:
    explicit PFGausRandGenerator(int seed) : PFRandomBase(kGausRandGenerator, seed) {}
    float Generate();
    float p1 = 0.1f;  // mean
    float p2 = 1.0f;  // variance
};

class PFWeibullRandGenerator : public PFRandomBase {
public:
    explicit PFWeibullRandGenerator(int seed) : PFRandomBase(kWeibullRandGenerator, seed) {}
    float Generate();
    float p1 = 1.0f;  // rate
    float p2 = 1.0f;  // shape
    float p3 = 1.0f;  // scale
};

class PFTriangRandGenerator : public PFRandomBase {
public:
    explicit PFTriangRandGenerator(int seed) : PFRandomBase(kTriangRandGenerator, seed) {}
    float Generate();
    float p1 = 0.0f;  // minimum
    float p2 = 1.0f;  // maximum
    float p3 = 1.0f;  // peak
};

class PFUniformRealRandGenerator : public PFRandomBase {
public:
    explicit PFUniformRealRandGenerator(int seed) : PFRandomBase(kUniformRealRandGenerator, seed) {}
    float Generate();
    float p1 = 0.0f;  // minimum
    float p2 = 1.0f;  // maximum
};

class PFUniformIntRandGenerator : public PFRandomBase {
public:
    explicit PFUniformIntRandGenerator(int seed) : PFRandomBase(kUniformIntRandGenerator, seed) {}
    int Generate();
    int p1 = 0;  // minimum
    int p2 = 1;  // maximum
};

class PFUniformVectorRandGenerator : public PFRandomBase {
public:
    explicit PFUniformVectorRandGenerator(int seed) : PFRandomBase(kUniformVectorRandGenerator, seed) {}
    Point3 Generate();
    float p1 = 1.0f, p2 = 1.0f, p3 = 1.0f;  // half extents in x, y, z
};

class PFGausRandVectorGenerator : public PFRandomBase {
public:
    explicit PFGausRandVectorGenerator(int seed) : PFRandomBase(kGausRandVectorGenerator, seed) {}
    Point3 Generate();
    float p1 = 1.0f;  // variance
};

class PFRandSphSurfaceVectorGenerator : public PFRandomBase {
public:
    explicit PFRandSphSurfaceVectorGenerator(int seed) : PFRandomBase(kRandSphSurfaceVectorGenerator, seed) {}
    Point3 Generate();
    float p1 = 1.0f;  // radius
};

class PFRandSphVolumeVectorGenerator : public PFRandomBase {
public:
    explicit PFRandSphVolumeVectorGenerator(int seed) : PFRandomBase(kRandSphVolumeVectorGenerator, seed) {}
    Point3 Generate();
    float p1 = 1.0f;  // radius
};

// ---- noise and turbulence ----

// The lattice has 512 cells per axis; the permutation and gradient tables
// repeat their first 514 entries, so that every look-up P[a + b] with a and b
// below 512 stays inside without a wrap-around.
inline constexpr int kNoiseLattice = 512;
inline constexpr int kNoiseTableSize = 2 * kNoiseLattice + 2;

class PFNoiseBase : public PFRandomBase {
public:
    PFNoiseBase(int type, int seed);

    virtual void SetPeriod(float period);
    virtual void SetAmplitude(float amplitude) { m_amplitude = amplitude; }
    bool SetSeed(int seed) override;

    float Frequency() const { return m_frequency; }
    float Amplitude() const { return m_amplitude; }
    const std::array<int, kNoiseTableSize>& Permutation() const { return m_permutation; }

    // Where one coordinate falls on the lattice: the two cells around it and
    // the fractions of the way from each.
    struct Lattice {
        int b0, b1;
        float r0, r1;
    };
    Lattice LatticeOf(float v) const;

protected:
    void BuildPermutation();

    double m_offset = 10000.0;
    float m_amplitude = 1.0f;
    float m_frequency = 1.0f;
    std::array<int, kNoiseTableSize> m_permutation{};
};

class PFNoise1DGenerator : public PFNoiseBase {
public:
    explicit PFNoise1DGenerator(int seed);
    bool SetSeed(int seed) override;
    float Noise(float x) const;

private:
    void BuildGradients();
    std::array<float, kNoiseTableSize> m_gradients{};
};

class PFNoise2DGenerator : public PFNoiseBase {
public:
    explicit PFNoise2DGenerator(int seed);
    bool SetSeed(int seed) override;

private:
    void BuildGradients();
    std::array<std::array<float, 2>, kNoiseTableSize> m_gradients{};
};

class PFNoise3DGenerator : public PFNoiseBase {
public:
    explicit PFNoise3DGenerator(int seed) : PFNoise3DGenerator(kNoise3DGenerator, seed) {}
    bool SetSeed(int seed) override;
    float Noise(const Point3& p) const;

protected:
    PFNoise3DGenerator(int type, int seed);

private:
    void BuildGradients();
    std::array<std::array<float, 3>, kNoiseTableSize> m_gradients{};
};

class PFNoise4DGenerator : public PFNoiseBase {
public:
    explicit PFNoise4DGenerator(int seed) : PFNoise4DGenerator(kNoise4DGenerator, seed) {}
    bool SetSeed(int seed) override;
    float Noise(const Point3& p, float w) const;

protected:
    PFNoise4DGenerator(int type, int seed);

private:
    void BuildGradients();
    std::array<std::array<float, 4>, kNoiseTableSize> m_gradients{};
};

// The octave factor of n iterations: 1 for n up to 1, else 2^(min(n, 10) - 1).
float OctaveFactorOf(float iterations);

class PFTurbulenceGenerator : public PFNoise3DGenerator {
public:
    explicit PFTurbulenceGenerator(int seed) : PFNoise3DGenerator(kTurbulenceGenerator, seed) {}
    void SetIterations(float n) { m_octaves = OctaveFactorOf(n); }
    float OctaveFactor() const { return m_octaves; }
    // 2 x the weighted mean of |noise| over the octaves; never negative.
    float Turbulence(const Point3& p) const;
    // The weighted mean of the signed noise over the octaves from factor + 1 down.
    float FractalSum(const Point3& p) const;

private:
    float m_octaves = 1.0f;
};

class PFTurbulence4DGenerator : public PFNoise4DGenerator {
public:
    explicit PFTurbulence4DGenerator(int seed) : PFNoise4DGenerator(kTurbulence4DGenerator, seed) {}
    void SetIterations(float n) { m_octaves = OctaveFactorOf(n); }
    float OctaveFactor() const { return m_octaves; }
    float Turbulence(const Point3& p, float w) const;
    float FractalSum(const Point3& p, float w) const;

private:
    float m_octaves = 1.0f;
};

// Seeds of the three components of a vector generator.
inline constexpr int kVectorSeedOffsetY = 101;
inline constexpr int kVectorSeedOffsetZ = 217;

// A vector generator: three scalar generators of one class with the seeds
// seed, seed + 101 and seed + 217; its values are theirs alone.
template <class Component, int TypeCode>
class PFNoiseVecGenerator : public PFNoiseBase {
public:
    explicit PFNoiseVecGenerator(int seed)
        : PFNoiseBase(TypeCode, seed), m_x(seed), m_y(seed + kVectorSeedOffsetY), m_z(seed + kVectorSeedOffsetZ) {}

    void SetPeriod(float period) override { m_x.SetPeriod(period), m_y.SetPeriod(period), m_z.SetPeriod(period); }
    void SetAmplitude(float amplitude) override {
        m_x.SetAmplitude(amplitude), m_y.SetAmplitude(amplitude), m_z.SetAmplitude(amplitude);
    }
    bool SetSeed(int seed) override {
        if (!PFNoiseBase::SetSeed(seed)) return false;
        m_x.SetSeed(seed), m_y.SetSeed(seed + kVectorSeedOffsetY), m_z.SetSeed(seed + kVectorSeedOffsetZ);
        return true;
    }
    void SetIterations(float n) requires requires(Component c) { c.SetIterations(n); }
    { m_x.SetIterations(n), m_y.SetIterations(n), m_z.SetIterations(n); }

    template <class... Args>
    Point3 Noise(const Args&... args) const {
        return Point3(m_x.Noise(args...), m_y.Noise(args...), m_z.Noise(args...));
    }
    // The vector turbulence is the components' fractal sum.
    template <class... Args>
    Point3 Turbulence(const Args&... args) const {
        return Point3(m_x.FractalSum(args...), m_y.FractalSum(args...), m_z.FractalSum(args...));
    }

    const Component& X() const { return m_x; }
    const Component& Y() const { return m_y; }
    const Component& Z() const { return m_z; }

private:
    Component m_x, m_y, m_z;
};

using PFNoise3DVecGenerator = PFNoiseVecGenerator<PFNoise3DGenerator, kNoise3DVecGenerator>;
using PFNoise4DVecGenerator = PFNoiseVecGenerator<PFNoise4DGenerator, kNoise4DVecGenerator>;
using PFTurbulenceVecGenerator = PFNoiseVecGenerator<PFTurbulenceGenerator, kTurbulenceVecGenerator>;
using PFTurbulence4DVecGenerator = PFNoiseVecGenerator<PFTurbulence4DGenerator, kTurbulence4DVecGenerator>;

// A new generator of the type code with the seed; null for a code outside
// 0..19 or when it cannot be allocated.
std::unique_ptr<PFRandomBase> CreateRandomGenerator(int type, int seed);

// One generator per particle container, all of one type code. The table owns
// its generators; containers are only keys.
class PFRandomGenLinker {
public:
    explicit PFRandomGenLinker(int type) : m_type(type) {}
    virtual ~PFRandomGenLinker() { Clear(); }
    PFRandomGenLinker(const PFRandomGenLinker&) = delete;
    PFRandomGenLinker& operator=(const PFRandomGenLinker&) = delete;

    int Type() const { return m_type; }
    int Count() const { return int(m_containers.size()); }

    PFRandomBase* GetGenerator(IObject* container) const;
    bool HasContainer(IObject* container) const { return Find(container) >= 0; }
    // Appends a new generator for the container; false, adding nothing, when
    // the type code makes none.
    bool CreateGenerator(IObject* container, int seed);
    // A container without an entry gets a new generator; one with an entry
    // gets the seed through the generator's seed operation, which restarts
    // its stream and rebuilds noise tables when the seed is new.
    bool InitContainer(IObject* container, int seed);
    void RemoveContainer(IObject* container);
    void Clear();

private:
    int Find(IObject* container) const;

    std::vector<IObject*> m_containers;
    std::vector<std::unique_ptr<PFRandomBase>> m_generators;
    int m_type;
};

// ---- the distributions' draws, inline for the sub-operator's loops ----

inline float PFExpRandGenerator::Generate() {
    if (p1 <= 0.0f) return 0.0f;
    float w = 1.0f - m_generator.Rand01();
    if (w <= 0.0f) return kRandomOverflowValue;
    return -p1 * std::log(w);
}

// One accepted pair of the polar method: a and b in the unit disc, and the
// factor f that turns each into a standard normal value.
inline float PolarPair(RandGenerator& generator, float& a, float& b) {
    float s;
    do {
        a = generator.Rand11();
        b = generator.Rand11();
        s = a * a + b * b;
    } while (s >= 1.0f);
    return s != 0.0f ? std::sqrt(-2.0f * std::log(s) / s) : 0.0f;
}

inline float PFGausRandGenerator::Generate() {
    if (p2 < 0.0f) return p1;
    float a, b;
    float f = PolarPair(m_generator, a, b);
    return p1 + std::sqrt(p2) * a * f;
}

inline float PFWeibullRandGenerator::Generate() {
    if (p1 <= 0.0f || p2 <= 0.0f) return 0.0f;
    float w = 1.0f - m_generator.Rand01();
    if (w <= 0.0f) return kRandomOverflowValue;
    return p3 * std::pow(-std::log(w) / p1, 1.0f / p2);
}

inline float PFTriangRandGenerator::Generate() {
    float m = p1, M = p2, k = p3;
    if (m > M) M = m;
    if (m > k) k = m;
    if (k > M) k = M;
    if (M <= m) return m;
    float c = m + m_generator.Rand01() * (M - m);
    float d = m_generator.Rand01();
    float e = m_generator.Rand01();
    float h = d > e ? d : e;
    if (k > c) return m + (k - m) * h;
    if (c > k) return k + (M - k) * (1.0f - h);
    return m;
}

inline float PFUniformRealRandGenerator::Generate() {
    float high = p1 > p2 ? p1 : p2;
    if (high == p1) return p1;
    return p1 + m_generator.Rand01() * (high - p1);
}

inline int PFUniformIntRandGenerator::Generate() {
    if (p2 <= p1) return p1;
    // The span can exceed the int range (minimum -2^31, maximum 2^31 - 1):
    // the draw is scaled in 64 bits the way Rand0X scales it.
    std::int64_t span = std::int64_t(p2) - std::int64_t(p1);
    if (span <= 0x7fffffff) return p1 + m_generator.Rand0X(int(span));
    std::uint64_t r = std::uint64_t(m_generator.rand());
    return int(std::int64_t(p1) + std::int64_t((r * (std::uint64_t(span) + 1)) >> 31));
}

inline Point3 PFUniformVectorRandGenerator::Generate() {
    float x = m_generator.Rand11() * p1;
    float y = m_generator.Rand11() * p2;
    float z = m_generator.Rand11() * p3;
    return Point3(x, y, z);
}

inline Point3 PFGausRandVectorGenerator::Generate() {
    // A negative variance cannot come from a sigma; it spreads nothing
    // instead of making NaN.
    float sigma = p1 > 0.0f ? std::sqrt(p1) : 0.0f;
    float a1, b1, a2, b2;
    float f1 = PolarPair(m_generator, a1, b1);
    float f2 = PolarPair(m_generator, a2, b2);
    return Point3(f1 * a1 * sigma, f1 * b1 * sigma, f2 * a2 * sigma);
}

}  // namespace SubOperators
