// The random generators of the Random sub-operator: seeding, the sphere
// distributions, the gradient noise of one, three and four dimensions with
// its turbulence, the factory by type code and the per-container table.
//
// Noise follows the classic reference gradient noise: a permutation of the
// 512 lattice cells, pseudo-random unit gradients and the weight curve
// 3t^2 - 2t^3, with 10000 added to every coordinate. The cell of a coordinate
// is its 64-bit floor, so far coordinates (a tiny period, many octaves, far
// particles) stay on the lattice instead of overflowing a 32-bit index.
#include "suboperators/values/SubOperators_RandomGenerators.h"

#include <algorithm>
#include <bit>
#include <new>

#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

namespace {

// The output scales of the one- and of the three- and four-dimensional noise.
const float kNoise1DScale = std::bit_cast<float>(0x4079844du);  // 3.8987
const float kNoise3DScale = std::bit_cast<float>(0x40299160u);  // 2.649498

inline float Weight(float t) { return t * t * (3.0f - 2.0f * t); }
inline float Lerp(float t, float a, float b) { return a + t * (b - a); }

// One gradient component in [-1, 1 - 1/512].
inline float GradientComponent(RandGenerator& generator) { return float((generator.rand() & 1023) - 512) / 512.0f; }

// Unit gradients of N components, drawn component by component; a tuple
// outside the unit ball or at its centre is drawn again.
template <std::size_t N>
void DrawUnitGradients(RandGenerator& generator, std::array<std::array<float, N>, kNoiseTableSize>& table) {
    for (int i = 0; i < kNoiseLattice; ++i) {
        std::array<float, N> g;
        float lengthSquared;
        do {
            lengthSquared = 0.0f;
            for (std::size_t k = 0; k < N; ++k) {
                g[k] = GradientComponent(generator);
                lengthSquared += g[k] * g[k];
            }
        } while (lengthSquared > 1.0f || lengthSquared == 0.0f);
        float length = std::sqrt(lengthSquared);
        for (std::size_t k = 0; k < N; ++k) g[k] /= length;
        table[std::size_t(i)] = g;
    }
    for (int k = 0; k < kNoiseLattice + 2; ++k) table[std::size_t(kNoiseLattice + k)] = table[std::size_t(k)];
}

}  // namespace

bool PFRandomBase::SetSeed(int seed) {
    if (seed == m_seed) return false;
    m_seed = seed;
    m_generator.srand(std::uint32_t(seed));
    return true;
}

// ---- sphere distributions ----

Point3 PFRandSphSurfaceVectorGenerator::Generate() { return p1 * RandomUnitVector(&m_generator); }

Point3 PFRandSphVolumeVectorGenerator::Generate() {
    Point3 direction = RandomUnitVector(&m_generator);
    return p1 * direction * std::pow(m_generator.Rand01(), 0.33333334f);
}

// ---- noise ----

PFNoiseBase::PFNoiseBase(int type, int seed) : PFRandomBase(type, seed) { BuildPermutation(); }

void PFNoiseBase::BuildPermutation() {
    for (int i = 0; i < kNoiseLattice; ++i) m_permutation[std::size_t(i)] = i;
    // Any entry may be swapped in, not only those up to i: the shuffle is the
    // one every seed's tables were made with.
    for (int i = kNoiseLattice - 1; i > 0; --i)
        std::swap(m_permutation[std::size_t(i)], m_permutation[std::size_t(m_generator.rand() & 511)]);
    for (int k = 0; k < kNoiseLattice + 2; ++k)
        m_permutation[std::size_t(kNoiseLattice + k)] = m_permutation[std::size_t(k)];
}

void PFNoiseBase::SetPeriod(float period) { m_frequency = period == 0.0f ? 1000000.0f : 1.0f / period; }

bool PFNoiseBase::SetSeed(int seed) {
    if (!PFRandomBase::SetSeed(seed)) return false;
    BuildPermutation();
    return true;
}

PFNoiseBase::Lattice PFNoiseBase::LatticeOf(float v) const {
    float scaled = m_frequency == 1.0f ? v : m_frequency * v;
    double sum = double(scaled) + m_offset;
    // Beyond 2^62 a double has no fraction left, and infinities and NaN have
    // no cell: all of them sit on the lattice point of cell 0.
    if (!(std::fabs(sum) < 4.6e18)) return Lattice{0, 1, 0.0f, -1.0f};
    double cell = std::floor(sum);
    std::int64_t index = std::int64_t(cell);
    float r0 = float(sum - cell);
    int b0 = int(index & (kNoiseLattice - 1));
    return Lattice{b0, (b0 + 1) & (kNoiseLattice - 1), r0, r0 - 1.0f};
}

PFNoise1DGenerator::PFNoise1DGenerator(int seed) : PFNoiseBase(kNoise1DGenerator, seed) { BuildGradients(); }

void PFNoise1DGenerator::BuildGradients() {
    for (int i = 0; i < kNoiseLattice; ++i) m_gradients[std::size_t(i)] = GradientComponent(m_generator);
    for (int k = 0; k < kNoiseLattice + 2; ++k)
        m_gradients[std::size_t(kNoiseLattice + k)] = m_gradients[std::size_t(k)];
}

bool PFNoise1DGenerator::SetSeed(int seed) {
    if (!PFNoiseBase::SetSeed(seed)) return false;
    BuildGradients();
    return true;
}

float PFNoise1DGenerator::Noise(float x) const {
    Lattice l = LatticeOf(x);
    const auto& P = m_permutation;
    float u = l.r0 * m_gradients[std::size_t(P[std::size_t(l.b0)])];
    float v = l.r1 * m_gradients[std::size_t(P[std::size_t(l.b1)])];
    return Lerp(Weight(l.r0), u, v) * m_amplitude * kNoise1DScale;
}

PFNoise2DGenerator::PFNoise2DGenerator(int seed) : PFNoiseBase(kNoise2DGenerator, seed) { BuildGradients(); }

void PFNoise2DGenerator::BuildGradients() { DrawUnitGradients(m_generator, m_gradients); }

bool PFNoise2DGenerator::SetSeed(int seed) {
    if (!PFNoiseBase::SetSeed(seed)) return false;
    BuildGradients();
    return true;
}

PFNoise3DGenerator::PFNoise3DGenerator(int type, int seed) : PFNoiseBase(type, seed) { BuildGradients(); }

void PFNoise3DGenerator::BuildGradients() { DrawUnitGradients(m_generator, m_gradients); }

bool PFNoise3DGenerator::SetSeed(int seed) {
    if (!PFNoiseBase::SetSeed(seed)) return false;
    BuildGradients();
    return true;
}

float PFNoise3DGenerator::Noise(const Point3& p) const {
    Lattice x = LatticeOf(p.x), y = LatticeOf(p.y), z = LatticeOf(p.z);
    const auto& P = m_permutation;
    const auto& G = m_gradients;
    auto at = [&P](int a, int b) { return P[std::size_t(a + b)]; };
    auto dot = [&G](int index, float a, float b, float c) {
        const auto& q = G[std::size_t(index)];
        return a * q[0] + b * q[1] + c * q[2];
    };
    int i = P[std::size_t(x.b0)], j = P[std::size_t(x.b1)];
    int b00 = at(i, y.b0), b10 = at(j, y.b0), b01 = at(i, y.b1), b11 = at(j, y.b1);
    float sx = Weight(x.r0), sy = Weight(y.r0), sz = Weight(z.r0);

    float a = Lerp(sx, dot(b00 + z.b0, x.r0, y.r0, z.r0), dot(b10 + z.b0, x.r1, y.r0, z.r0));
    float b = Lerp(sx, dot(b01 + z.b0, x.r0, y.r1, z.r0), dot(b11 + z.b0, x.r1, y.r1, z.r0));
    float c = Lerp(sy, a, b);
    a = Lerp(sx, dot(b00 + z.b1, x.r0, y.r0, z.r1), dot(b10 + z.b1, x.r1, y.r0, z.r1));
    b = Lerp(sx, dot(b01 + z.b1, x.r0, y.r1, z.r1), dot(b11 + z.b1, x.r1, y.r1, z.r1));
    float d = Lerp(sy, a, b);
    return Lerp(sz, c, d) * m_amplitude * kNoise3DScale;
}

PFNoise4DGenerator::PFNoise4DGenerator(int type, int seed) : PFNoiseBase(type, seed) { BuildGradients(); }

void PFNoise4DGenerator::BuildGradients() { DrawUnitGradients(m_generator, m_gradients); }

bool PFNoise4DGenerator::SetSeed(int seed) {
    if (!PFNoiseBase::SetSeed(seed)) return false;
    BuildGradients();
    return true;
}

float PFNoise4DGenerator::Noise(const Point3& p, float w) const {
    Lattice x = LatticeOf(p.x), y = LatticeOf(p.y), z = LatticeOf(p.z);
    Lattice t = LatticeOf(float(double(w) / 57.0));
    const auto& P = m_permutation;
    const auto& G = m_gradients;
    auto at = [&P](int a, int b) { return P[std::size_t(a + b)]; };
    int i = P[std::size_t(x.b0)], j = P[std::size_t(x.b1)];
    int b00 = at(i, y.b0), b10 = at(j, y.b0), b01 = at(i, y.b1), b11 = at(j, y.b1);
    // The eight corners of the cube, each a row of the gradient table to be
    // offset by the w layer.
    int b000 = at(b00, z.b0), b100 = at(b10, z.b0), b010 = at(b01, z.b0), b110 = at(b11, z.b0);
    int b001 = at(b00, z.b1), b101 = at(b10, z.b1), b011 = at(b01, z.b1), b111 = at(b11, z.b1);
    float sx = Weight(x.r0), sy = Weight(y.r0), sz = Weight(z.r0);

    auto layer = [&](int bw, float rw) {
        auto dot = [&G, bw, rw](int corner, float a, float b, float c) {
            const auto& q = G[std::size_t(corner + bw)];
            return a * q[0] + b * q[1] + c * q[2] + rw * q[3];
        };
        float a = Lerp(sx, dot(b000, x.r0, y.r0, z.r0), dot(b100, x.r1, y.r0, z.r0));
        float b = Lerp(sx, dot(b010, x.r0, y.r1, z.r0), dot(b110, x.r1, y.r1, z.r0));
        float c = Lerp(sy, a, b);
        a = Lerp(sx, dot(b001, x.r0, y.r0, z.r1), dot(b101, x.r1, y.r0, z.r1));
        b = Lerp(sx, dot(b011, x.r0, y.r1, z.r1), dot(b111, x.r1, y.r1, z.r1));
        float d = Lerp(sy, a, b);
        return Lerp(sz, c, d);
    };
    float first = layer(t.b0, t.r0);
    float second = layer(t.b1, t.r1);
    return Lerp(Weight(t.r0), first, second) * m_amplitude * kNoise3DScale;
}

// ---- turbulence ----

float OctaveFactorOf(float iterations) {
    // NaN counts as one iteration, like anything up to 1.
    if (!(iterations > 1.0f)) return 1.0f;
    return std::pow(2.0f, std::min(iterations, 10.0f) - 1.0f);
}

namespace {

// The weighted sum of noise over the octaves a, a/2, ... down to 1; the
// coordinates are scaled by the octave, a time coordinate is not.
template <bool Absolute, class NoiseAt>
float OctaveSum(float octave, NoiseAt noiseAt) {
    float sum = 0.0f, total = 0.0f;
    for (float a = octave; a >= 1.0f; a *= 0.5f) {
        float value = noiseAt(a);
        sum += (Absolute ? std::fabs(value) : value) / a;
        total += 1.0f / a;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

}  // namespace

float PFTurbulenceGenerator::Turbulence(const Point3& p) const {
    return 2.0f * OctaveSum<true>(m_octaves, [&](float a) { return Noise(a * p); });
}

float PFTurbulenceGenerator::FractalSum(const Point3& p) const {
    return OctaveSum<false>(std::max(m_octaves + 1.0f, 1.0f), [&](float a) { return Noise(a * p); });
}

float PFTurbulence4DGenerator::Turbulence(const Point3& p, float w) const {
    return 2.0f * OctaveSum<true>(m_octaves, [&](float a) { return Noise(a * p, w); });
}

float PFTurbulence4DGenerator::FractalSum(const Point3& p, float w) const {
    return OctaveSum<false>(std::max(m_octaves + 1.0f, 1.0f), [&](float a) { return Noise(a * p, w); });
}

// ---- factory and table ----

std::unique_ptr<PFRandomBase> CreateRandomGenerator(int type, int seed) {
    PFRandomBase* made = nullptr;
    switch (type) {
        case kNoise1DGenerator:
            made = new (std::nothrow) PFNoise1DGenerator(seed);
            break;
        case kNoise2DGenerator:
            made = new (std::nothrow) PFNoise2DGenerator(seed);
            break;
        case kNoise3DGenerator:
            made = new (std::nothrow) PFNoise3DGenerator(seed);
            break;
        case kNoise4DGenerator:
            made = new (std::nothrow) PFNoise4DGenerator(seed);
            break;
        case kTurbulenceGenerator:
            made = new (std::nothrow) PFTurbulenceGenerator(seed);
            break;
        case kExpRandGenerator:
            made = new (std::nothrow) PFExpRandGenerator(seed);
            break;
        case kGausRandGenerator:
            made = new (std::nothrow) PFGausRandGenerator(seed);
            break;
        case kWeibullRandGenerator:
            made = new (std::nothrow) PFWeibullRandGenerator(seed);
            break;
        case kTriangRandGenerator:
            made = new (std::nothrow) PFTriangRandGenerator(seed);
            break;
        case kUniformRealRandGenerator:
            made = new (std::nothrow) PFUniformRealRandGenerator(seed);
            break;
        case kUniformIntRandGenerator:
            made = new (std::nothrow) PFUniformIntRandGenerator(seed);
            break;
        case kUniformVectorRandGenerator:
            made = new (std::nothrow) PFUniformVectorRandGenerator(seed);
            break;
        case kGausRandVectorGenerator:
            made = new (std::nothrow) PFGausRandVectorGenerator(seed);
            break;
        case kRandSphSurfaceVectorGenerator:
            made = new (std::nothrow) PFRandSphSurfaceVectorGenerator(seed);
            break;
        case kRandSphVolumeVectorGenerator:
            made = new (std::nothrow) PFRandSphVolumeVectorGenerator(seed);
            break;
        case kTurbulence4DGenerator:
            made = new (std::nothrow) PFTurbulence4DGenerator(seed);
            break;
        case kNoise3DVecGenerator:
            made = new (std::nothrow) PFNoise3DVecGenerator(seed);
            break;
        case kNoise4DVecGenerator:
            made = new (std::nothrow) PFNoise4DVecGenerator(seed);
            break;
        case kTurbulenceVecGenerator:
            made = new (std::nothrow) PFTurbulenceVecGenerator(seed);
            break;
        case kTurbulence4DVecGenerator:
            made = new (std::nothrow) PFTurbulence4DVecGenerator(seed);
            break;
        default:
            break;
    }
    return std::unique_ptr<PFRandomBase>(made);
}

int PFRandomGenLinker::Find(IObject* container) const {
    for (std::size_t i = 0; i < m_containers.size(); ++i)
        if (m_containers[i] == container) return int(i);
    return -1;
}

PFRandomBase* PFRandomGenLinker::GetGenerator(IObject* container) const {
    int i = Find(container);
    return i < 0 ? nullptr : m_generators[std::size_t(i)].get();
}

bool PFRandomGenLinker::CreateGenerator(IObject* container, int seed) {
    std::unique_ptr<PFRandomBase> generator = CreateRandomGenerator(m_type, seed);
    if (!generator) return false;
    m_containers.push_back(container);
    m_generators.push_back(std::move(generator));
    return true;
}

bool PFRandomGenLinker::InitContainer(IObject* container, int seed) {
    int i = Find(container);
    if (i < 0) return CreateGenerator(container, seed);
    // The generator's own seed operation: a noise generator's tables follow
    // the seed, not only its stream.
    m_generators[std::size_t(i)]->SetSeed(seed);
    return true;
}

void PFRandomGenLinker::RemoveContainer(IObject* container) {
    int i = Find(container);
    if (i < 0) return;
    m_containers.erase(m_containers.begin() + i);
    m_generators.erase(m_generators.begin() + i);
}

void PFRandomGenLinker::Clear() {
    m_containers.clear();
    m_generators.clear();
}

}  // namespace SubOperators
