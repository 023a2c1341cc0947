// The Particles computation for Types 0 to 7 (see the header): one loop over
// the own particles, the neighbour search on the octree or pairwise, and the
// Type's aggregate of the neighbours found.
#include "suboperators/particles/ParticlesEvaluation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/CompoundIndex.h"
#include "host/base/ParallelFor.h"
#include "host/params/IParamBlock2.h"
#include "suboperators/particles/PFSubopParticles.h"

namespace SubOperators {

float RememberedValue::At(IParamBlock2* block, ParamID id, TimeValue t) {
    if (valid.InInterval(t)) return value;
    valid.SetInfinite();
    value = 0.0f;
    if (block) block->GetValue(id, t, value, valid);
    return value;
}

namespace {

constexpr float kPi = 3.1415927f;
// Four thirds of pi as the density's volume takes it: two units in the last
// place below the nearest single-precision value.
const float kSphereVolumeFactor = std::bit_cast<float>(0x40860A90u);
constexpr float kLargestFloat = 3.4028235e38f;

struct Cone {
    bool on = false;
    Point3 apex;
    Point3 axis;
    float cosine = 1.0f;
};

// Orders a neighbour table as the pairwise scan visits: by source, then index.
void SortTable(std::vector<OctreeEntry>& table) {
    std::sort(table.begin(), table.end(), [](const OctreeEntry& a, const OctreeEntry& b) {
        return a.source != b.source ? a.source < b.source : a.particle < b.particle;
    });
}

class Evaluator {
public:
    Evaluator(const ParticlesSettings& settings, const ParticlesInputs& inputs, ParticlesOutput output)
        : s_(settings), in_(inputs), out_(output) {}

    bool Run() {
        if (!in_.ownRequirement || !in_.positions) return false;
        own_ = in_.positions->GetValues();
        if (own_.size() < size_t(in_.count)) return false;
        if (s_.octree) {
            std::vector<OctreeSource> sources;
            for (const NeighbourSource& source : in_.sources)
                sources.push_back({source.count, source.positions, source.selection});
            tree_ = std::make_unique<ParticleOctree>(sources);
            approximate_ = s_.type <= kParticlesClosestPosition && s_.approximate;
        }
        FixCoreRadius();
        const std::vector<int> order = QueryOrder();
        auto evaluate = [&](size_t begin, size_t end) {
            ParticleScratch scratch;
            for (size_t k = begin; k < end; ++k) {
                const int i = order.empty() ? int(k) : order[k];
                if (!in_.filter.empty() && !in_.filter[size_t(i)]) continue;
                EvaluateOne(i, scratch);
            }
        };
        // Each particle writes only its own output slot and reads the tree,
        // which, refined up front, no query changes. Parameters animated per
        // particle are read from the block one particle at a time, on this
        // thread. The tree is refined whenever the loop could be split, so
        // the answers do not depend on the thread limit.
        const bool animated = in_.times && (s_.radiusAnimated || s_.visionAnimated);
        if (tree_ && !animated && size_t(in_.count) >= kNeighbourQueryGrain) {
            tree_->Refine();
            zava::ParallelFor(size_t(in_.count), kNeighbourQueryGrain, evaluate);
        } else {
            evaluate(0, size_t(in_.count));
        }
        return true;
    }

private:
    // The order in which the octree is asked: along a Z-order curve over the
    // searching positions, so that neighbouring queries walk the same nodes
    // while they are still in the cache. Each particle's value depends only
    // on the tree and the particle, so the order changes no result. Empty
    // (index order) for the pairwise scan and for small containers.
    std::vector<int> QueryOrder() const {
        std::vector<int> order;
        if (!tree_ || in_.count < 4096) return order;
        Point3 lo = own_[0], hi = own_[0];
        for (int i = 1; i < in_.count; ++i) {
            const Point3& p = own_[size_t(i)];
            lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const Point3 extent = hi - lo;
        auto cell = [](float v, float span) {
            if (!(span > 0.0f)) return 0u;
            const float t = std::clamp(v / span, 0.0f, 1.0f);
            return unsigned(t * 1023.0f);
        };
        auto spread = [](unsigned v) {  // 10 bits to every third of 30
            std::uint64_t x = v & 0x3ffu;
            x = (x | (x << 16)) & 0x030000ffull;
            x = (x | (x << 8)) & 0x0300f00full;
            x = (x | (x << 4)) & 0x030c30c3ull;
            x = (x | (x << 2)) & 0x09249249ull;
            return x;
        };
        std::vector<std::uint64_t> keys(size_t(in_.count));
        for (int i = 0; i < in_.count; ++i) {
            const Point3 d = own_[size_t(i)] - lo;
            const std::uint64_t code = spread(cell(d.x, extent.x)) | (spread(cell(d.y, extent.y)) << 1) |
                                       (spread(cell(d.z, extent.z)) << 2);
            keys[size_t(i)] = (code << 32) | std::uint64_t(unsigned(i));
        }
        std::sort(keys.begin(), keys.end());
        order.resize(size_t(in_.count));
        for (int i = 0; i < in_.count; ++i) order[size_t(i)] = int(keys[size_t(i)] & 0xffffffffu);
        return order;
    }

    // ---- per-particle settings ----

    float OuterRadius(int i, ParticleScratch& scratch) const {
        float r;
        if (in_.r2.present)
            r = in_.r2[i];
        else if (s_.radiusAnimated && in_.times)
            r = scratch.radius.At(in_.block, kParticlesOuterRadius, in_.times[i]);
        else
            r = s_.outerRadius;
        // A negative radius has no meaning: it searches nothing beyond the
        // particle's own place.
        return r < 0.0f ? 0.0f : r;
    }

    // The core radius the same for all particles, fixed before the loop. The
    // prevalent averages drop a core too small against the outer radius.
    void FixCoreRadius() {
        fixedCore_ = in_.r3.present && in_.r3.isGlobal ? in_.r3.global : s_.coreRadius;
        if (s_.type != kParticlesPrevalentSpeed && s_.type != kParticlesPrevalentData) return;
        if (in_.r3.present && !in_.r3.isGlobal) return;
        const bool varies = (in_.r2.present && !in_.r2.isGlobal) || (!in_.r2.present && s_.radiusAnimated);
        float compare;
        if (varies) {
            // An outer radius of 1 stands for the unknown one: 1 x 0.001 on
            // the octree path; the pairwise path never clamps.
            compare = s_.octree ? 1.0f * 0.001f : 0.0f;
        } else {
            const float known = std::max(0.0f, in_.r2.present ? in_.r2.global : s_.outerRadius);
            compare = known * (s_.octree ? 0.001f : 0.0001f);
        }
        if (compare > fixedCore_) fixedCore_ = 0.0f;
    }

    float CoreRadius(int i, float outer) const {
        if (!in_.r3.present || in_.r3.isGlobal) return fixedCore_;
        float c = in_.r3[i];
        if ((s_.type == kParticlesPrevalentSpeed || s_.type == kParticlesPrevalentData) && outer * 0.0001f > c)
            c = 0.0f;
        return c;
    }

    // The particle's vision cone; off without vision in force and for a
    // particle whose axis has no direction (nothing to narrow).
    Cone ConeOf(int i, const Point3& p, ParticleScratch& scratch) const {
        Cone cone;
        if (!s_.visionInForce || !in_.axis.present) return cone;
        const Point3 axis = FNormalize(in_.axis[i]);
        if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return cone;
        float fov;
        if (in_.r4.present)
            fov = in_.r4[i];
        else if (s_.visionAnimated && in_.times)
            fov = scratch.vision.At(in_.block, kParticlesFieldOfVision, in_.times[i]);
        else
            fov = s_.fieldOfVision;
        const float half = fov * 0.5f;
        if (!scratch.haveCosine || half != scratch.lastHalfAngle) {
            scratch.lastHalfAngle = half;
            scratch.lastCosine = std::cos(half);
            scratch.haveCosine = true;
        }
        cone.on = true;
        cone.apex = p;
        cone.axis = axis;
        cone.cosine = scratch.lastCosine;
        return cone;
    }

    // ---- neighbour search ----

    // Visits every neighbour within R of the centre (and inside the cone):
    // visit(source, index, position, squared distance). `self` is the own
    // particle to leave out (-1: none). With `ordered`, the octree's
    // neighbours come in source and index order, as the scan finds them.
    template <class Visit>
    void Search(const Point3& centre, float radius, const Cone& cone, int self, bool ordered,
                ParticleScratch& scratch, Visit&& visit) {
        if (tree_) {
            scratch.table.clear();
            tree_->FindInRadius(QueryOf(centre, radius, cone, self), scratch.state, scratch.table);
            if (ordered) SortTable(scratch.table);
            for (const OctreeEntry& e : scratch.table) {
                const Point3 q = *e.position;
                visit(in_.sources[size_t(e.source)], e.particle, q, (q - centre).LengthSquared());
            }
            return;
        }
        const float r2 = radius * radius;
        for (const NeighbourSource& source : in_.sources) {
            const std::span<const Point3> points = source.positions->GetValues();
            std::span<const bool> selected;
            if (source.selection) selected = source.selection->GetValues();
            const int n = std::min(source.count, int(points.size()));
            for (int j = 0; j < n; ++j) {
                if (source.selection && (size_t(j) >= selected.size() || !selected[size_t(j)])) continue;
                if (source.own && j == self) continue;
                const Point3 q = points[size_t(j)];
                const float d2 = (q - centre).LengthSquared();
                if (d2 > r2) continue;
                if (cone.on && DotProd(FNormalize(q - cone.apex), cone.axis) < cone.cosine) continue;
                visit(source, j, q, d2);
            }
        }
    }

    OctreeQuery QueryOf(const Point3& centre, float radius, const Cone& cone, int self) const {
        OctreeQuery q;
        q.sphere = SearchSphere(centre, radius);
        if (self >= 0) q.excludedSource = 0, q.excludedParticle = self;
        if (cone.on) {
            q.coneOn = true;
            q.cone = VisionCone(cone.apex, cone.axis, cone.cosine, false);
        }
        q.approximate = approximate_;
        return q;
    }

    struct Closest {
        const NeighbourSource* source = nullptr;
        int index = -1;
        Point3 q;
        float d2 = 0.0f;
    };

    Closest FindClosest(const Point3& p, float radius, const Cone& cone, int self, ParticleScratch& scratch) {
        Closest best;
        if (tree_) {
            OctreeEntry e;
            if (tree_->FindClosest(QueryOf(p, radius, cone, self), scratch.state, e)) {
                best.source = &in_.sources[size_t(e.source)];
                best.index = e.particle;
                best.q = *e.position;
                best.d2 = (best.q - p).LengthSquared();
            }
            return best;
        }
        float bestD2 = kLargestFloat;
        Search(p, radius, cone, self, false, scratch, [&](const NeighbourSource& s, int j, const Point3& q, float d2) {
            if (d2 < bestD2) {
                bestD2 = d2;
                best.source = &s;
                best.index = j;
                best.q = q;
                best.d2 = d2;
            }
        });
        return best;
    }

    // ---- the Types ----

    void EvaluateOne(int i, ParticleScratch& scratch) {
        const Point3 p = own_[size_t(i)];
        float radius = OuterRadius(i, scratch);
        const int self = in_.proxies ? -1 : i;
        switch (s_.type) {
            case kParticlesClosestDistance:
            case kParticlesClosestIndex:
            case kParticlesClosestPosition: {
                const Closest c = FindClosest(p, radius, ConeOf(i, p, scratch), self, scratch);
                if (s_.type == kParticlesClosestDistance) {
                    if (!c.source)
                        out_.reals[size_t(i)] = radius;
                    else
                        out_.reals[size_t(i)] = tree_ ? FLength(p - c.q) : float(std::sqrt(double(c.d2)));
                } else if (s_.type == kParticlesClosestIndex) {
                    int value = -1;
                    if (c.source && c.source->ids)
                        value = CompoundIndexFromFaceObjectIndex(c.source->ids->GetValue(c.index).born,
                                                                 c.source->own ? 0 : c.source->system);
                    out_.ints[size_t(i)] = value;
                } else {
                    out_.vectors[size_t(i)] = c.source ? c.q : Point3::Origin;
                }
                return;
            }
            case kParticlesNeighbourCount:
            case kParticlesDensity: {
                const bool density = s_.type == kParticlesDensity;
                if (density && radius == 0.0f) radius = 0.001f;
                const float core = s_.useCore ? CoreRadius(i, radius) : 0.0f;
                const float core2 = core * core;
                double sum = 0.0;
                int found = 0;
                Search(p, radius, ConeOf(i, p, scratch), self, s_.useCore || s_.useWeight, scratch,
                       [&](const NeighbourSource& source, int j, const Point3&, float d2) {
                           // Among proxies, the searching particle's own record
                           // is no neighbour of its own.
                           if (!density && in_.proxies && source.positions == in_.positions && j == i) return;
                           const float w = source.weights.present ? source.weights[j] : 1.0f;
                           float u = w;
                           if (s_.useCore && !(d2 < core2)) {
                               const float d = float(std::sqrt(double(d2)));
                               const float span = radius - core;
                               // A neighbour exactly at a core radius equal to
                               // the outer one adds 0, as one at the core does.
                               const float t = span != 0.0f ? (d - core) / span : 0.0f;
                               u = w * t * t;
                           }
                           sum += double(u);
                           ++found;
                       });
                if (!density) {
                    if (s_.useCore || s_.useWeight)
                        out_.reals[size_t(i)] = float(sum);
                    else
                        out_.ints[size_t(i)] = int(sum);
                    return;
                }
                if (found == 0) {
                    out_.reals[size_t(i)] = 0.0f;
                    return;
                }
                sum += in_.proxies ? 0.0 : 1.0;
                float volume;
                if (s_.useCore && radius > core)
                    volume = (core * (radius * radius) + radius * (radius * radius) + (core * radius) * core +
                              (core * core) * core) *
                             kPi / 3.0f;
                else
                    volume = ((radius * kSphereVolumeFactor) * radius) * radius;
                out_.reals[size_t(i)] = volume == 0.0f ? 0.0f : float(sum / double(volume));
                return;
            }
            case kParticlesDensityGradient:
                Gradient(i, p, radius, self, scratch);
                return;
            case kParticlesPrevalentSpeed:
            case kParticlesPrevalentData:
                Prevalent(i, p, radius, scratch);
                return;
            default:
                return;
        }
    }

    void Gradient(int i, const Point3& p, float radius, int self, ParticleScratch& scratch) {
        if (radius == 0.0f) radius = 0.001f;
        const float offset = std::sqrt(2.0f * radius / 3.0f);
        const float volume = kPi * (radius * radius * radius) / 3.0f;
        double sums[8];
        for (int k = 0; k < 8; ++k) {
            const Point3 corner = p + Point3(k & 4 ? -offset : offset, k & 2 ? -offset : offset, k & 1 ? -offset : offset);
            double sum = 0.0;
            Search(corner, radius, Cone(), self, true, scratch,
                   [&](const NeighbourSource& source, int j, const Point3& q, float) {
                       const float w = source.weights.present ? source.weights[j] : 1.0f;
                       sum += double(w * FLength(q - corner) / radius);
                   });
            sums[k] = sum / double(volume);
        }
        const double r = radius;
        const double gx = (sums[0] + sums[1] + sums[2] + sums[3] - sums[4] - sums[5] - sums[6] - sums[7]) / r;
        const double gy = (sums[0] + sums[1] + sums[4] + sums[5] - sums[2] - sums[3] - sums[6] - sums[7]) / r;
        const double gz = (sums[0] + sums[2] + sums[4] + sums[6] - sums[1] - sums[3] - sums[5] - sums[7]) / r;
        out_.vectors[size_t(i)] = FNormalize(Point3(float(gx), float(gy), float(gz)));
    }

    void Prevalent(int i, const Point3& p, float radius, ParticleScratch& scratch) {
        const bool speed = s_.type == kParticlesPrevalentSpeed;
        const bool real = !speed && s_.prevalentReal;
        auto zero = [&] {
            if (real)
                out_.reals[size_t(i)] = 0.0f;
            else
                out_.vectors[size_t(i)] = Point3::Origin;
        };
        if (radius <= 0.0f) {
            zero();
            return;
        }
        const float core = s_.useCore ? CoreRadius(i, radius) : 0.0f;
        const float radius2 = radius * radius;
        // The data average includes the particle itself among own neighbours.
        const int self = speed && !in_.proxies ? i : -1;
        double weightSum = 0.0;
        double realSum = 0.0;
        Point3 vectorSum(0.0f, 0.0f, 0.0f);
        int found = 0;
        Search(p, radius, ConeOf(i, p, scratch), self, true, scratch,
               [&](const NeighbourSource& source, int j, const Point3&, float d2) {
                   float k;
                   if (!s_.useCore)
                       k = ParticlesFalloff(d2 / radius2);
                   else if (core > 0.0f && d2 <= core * core)
                       k = 1.0f + ParticlesFalloff(d2 / (core * core));
                   else if (radius * 0.001f > core)
                       k = ParticlesFalloff(d2 / radius2);
                   else {
                       const double d = std::sqrt(double(d2));
                       const double outside = d - core, span = double(radius) - core;
                       k = ParticlesFalloff(float((outside * outside) / (span * span)));
                   }
                   const float w = source.weights.present ? source.weights[j] : 1.0f;
                   const float u = w * k;
                   weightSum += double(u);
                   if (speed)
                       vectorSum += source.speeds[j] * u;
                   else if (real)
                       realSum += double(u) * double(source.realData[j]);
                   else
                       vectorSum += source.vectorData[j] * u;
                   ++found;
               });
        if (found == 0) {
            zero();
            return;
        }
        const bool divide = weightSum > 1.0 || (!s_.useCore && weightSum > 0.0);
        if (real)
            out_.reals[size_t(i)] = divide ? float(realSum / weightSum) : float(realSum);
        else
            out_.vectors[size_t(i)] = divide ? vectorSum / float(weightSum) : vectorSum;
    }

    const ParticlesSettings& s_;
    const ParticlesInputs& in_;
    ParticlesOutput out_;
    std::span<const Point3> own_;
    std::unique_ptr<ParticleOctree> tree_;
    bool approximate_ = false;
    float fixedCore_ = 0.0f;
};

}  // namespace

bool EvaluateParticles(const ParticlesSettings& settings, const ParticlesInputs& inputs, ParticlesOutput output) {
    return Evaluator(settings, inputs, output).Run();
}

}  // namespace SubOperators
