// The evaluation of the Icon sub-operator for one particle container.
//
// It runs in three parts. The frame checks the container, the filter and the
// inputs and takes the icon samples of the step (IconSampler: one static
// sample, one mid-step sample, or one per tick, each re-evaluated only when a
// tick leaves the validity of the last one; direct evaluations for particle
// times outside the step, cached under their own validity). Then one
// function per Type, chosen once, fills the output channel; where the Type
// depends on the shape, the shape is chosen once too and the loop body is a
// kernel of IconShapes or IconProperties. Values that are the same for every
// particle are written once as the channel's global value.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/CVNChannelInterfaces.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Assert.h"
#include "host/base/Interval.h"
#include "host/base/ParallelFor.h"
#include "host/base/RandGenerator.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/icon/IconProperties.h"
#include "suboperators/icon/IconShapes.h"
#include "suboperators/channels/ParticleChannelComplex.h"
#include "suboperators/icon/PFSubopIcon.h"
#include "suboperators/logic/ChannelSpan.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/values/PFSubopValue.h"

namespace SubOperators {

namespace {

constexpr const char* kSourceName = "PFSubopIcon";
// The per-tick tables cover at most this many ticks of a step; later ticks
// are evaluated directly, like times outside the step.
constexpr std::int64_t kMaxTableTicks = 48000;

// Null passes straight through, so callers can chain lookups and test only the final pointer. The
// cast is unchecked: the id has to be the one that belongs to I.
template <class I>
I* InterfaceOf(IObject* object, Interface_ID id) {
    return object ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

// The icon's transforms and sizes over one evaluation.
class IconSampler {
public:
    IconSampler(INode* node, IParamBlock2* control, const ParamID (&sizeIds)[3])
        : m_node(node), m_control(control), m_sizeIds{sizeIds[0], sizeIds[1], sizeIds[2]} {}

    // Fills each table with a single entry taken at time 0. At() then returns entry 0 whatever
    // time it is asked for, so nothing more is evaluated during the loops.
    void TakeStatic() {
        m_static = true;
        m_placements.push_back(Placement(m_node->GetNodeTM(0)));
        IconSizes z;
        z.s1 = m_control->GetFloat(m_sizeIds[0], 0);
        z.s2 = m_control->GetFloat(m_sizeIds[1], 0);
        z.s3 = m_control->GetFloat(m_sizeIds[2], 0);
        m_sizes.push_back(z);
    }

    // Placement and sizes choose their mode separately: a table with one entry per tick, where
    // index k stands for tick s + k, or a single entry taken at the middle of the step. At(),
    // Holds() and TableEntry() rely on that index rule.
    void TakeStep(int s, int e, bool subframePlacement, bool subframeGeometry) {
        m_s = s, m_e = e;
        // The difference is taken in 64 bits so that e - s cannot overflow. The lower bound keeps
        // at least one entry when e lies before s. For s = 0 and e = 160 the span is 161, since
        // both ends count.
        const std::int64_t span = std::clamp<std::int64_t>(std::int64_t(e) - s + 1, 1, kMaxTableTicks);
        m_perTickPlacement = subframePlacement;
        m_perTickSizes = subframeGeometry;
        if (subframePlacement) {
            m_placements.reserve(std::size_t(span));
            // NEVER contains no tick, so the first pass is forced to evaluate and back() is not
            // reached on an empty table.
            Interval valid = NEVER;
            for (std::int64_t k = 0; k < span; ++k) {
                const int t = int(s + k);
                // The last transform still holds at this tick, so it is copied with its inverse
                // instead of being evaluated again. An icon that stands still costs one evaluation
                // for the whole step.
                if (valid.InInterval(t)) {
                    m_placements.push_back(m_placements.back());
                    continue;
                }
                // The host narrows the interval it is given, so it has to start from FOREVER. Left
                // at the old value, it could not grow to cover the new tick.
                valid = FOREVER;
                m_placements.push_back(Placement(m_node->GetNodeTM(t, &valid)));
            }
        } else {
            m_placements.push_back(Placement(m_node->GetNodeTM(MiddleTick(s, e))));
        }
        if (subframeGeometry) {
            m_sizes.reserve(std::size_t(span));
            Interval valid[3] = {NEVER, NEVER, NEVER};
            // Declared outside the loop because ReadSizes overwrites only the sizes whose validity
            // has ended. The others must carry over from the previous tick.
            IconSizes z;
            for (std::int64_t k = 0; k < span; ++k) {
                const int t = int(s + k);
                ReadSizes(t, valid, z);
                m_sizes.push_back(z);
            }
        } else {
            const int middle = MiddleTick(s, e);
            IconSizes z;
            z.s1 = m_control->GetFloat(m_sizeIds[0], middle);
            z.s2 = m_control->GetFloat(m_sizeIds[1], middle);
            z.s3 = m_control->GetFloat(m_sizeIds[2], middle);
            m_sizes.push_back(z);
        }
    }

    // The icon sample of a particle whose sample time is t.
    IconSample At(int t) {
        // The pointers handed out refer to this object's storage. Those into the tables stay good
        // once the tables are taken, but those from DirectPlacement and DirectSizes are
        // overwritten by a later direct evaluation, so a sample must be used up before the next
        // lookup.
        if (m_static) return {&m_placements[0], &m_sizes[0]};
        IconSample sample;
        const bool inStep = t >= m_s && t <= m_e;
        const std::int64_t k = std::int64_t(t) - m_s;
        if (inStep && !m_perTickPlacement)
            sample.placement = &m_placements[0];
        else if (inStep && k < std::int64_t(m_placements.size()))
            sample.placement = &m_placements[std::size_t(k)];
        else
            sample.placement = &DirectPlacement(t);
        if (inStep && !m_perTickSizes)
            sample.sizes = &m_sizes[0];
        else if (inStep && k < std::int64_t(m_sizes.size()))
            sample.sizes = &m_sizes[std::size_t(k)];
        else
            sample.sizes = &DirectSizes(t);
        return sample;
    }

    // Whether At(t) answers from the tables taken up front, without asking
    // the host (and so may be called from several threads at once).
    bool Holds(int t) const {
        // These tests mirror the branches of At() and have to change together with them. If this
        // said true for a time At() evaluates directly, worker threads would write the shared
        // direct cache at once.
        if (m_static) return true;
        if (t < m_s || t > m_e) return false;
        const std::int64_t k = std::int64_t(t) - m_s;
        // A part with a single mid-step entry holds for the whole step; only per-tick tables can
        // run out before the step does.
        return (!m_perTickPlacement || k < std::int64_t(m_placements.size())) &&
               (!m_perTickSizes || k < std::int64_t(m_sizes.size()));
    }

    // The placement table entry of tick t when the table is per tick and
    // holds t; null otherwise.
    const IconPlacement* TableEntry(int t) const {
        // A single entry is refused because it does not belong to a particular tick, and a
        // difference between two ticks needs a transform for each.
        if (m_static || !m_perTickPlacement) return nullptr;
        const std::int64_t k = std::int64_t(t) - m_s;
        // The negative case is a tick before the step, which the backward difference asks for when
        // a particle is sampled at the step's start.
        if (k < 0 || k >= std::int64_t(m_placements.size())) return nullptr;
        return &m_placements[std::size_t(k)];
    }

    INode* Node() const { return m_node; }
    bool IsStatic() const { return m_static; }
    bool SinglePlacement() const { return m_placements.size() == 1; }

    // The inverse is computed once per evaluated transform and stored beside it, so the kernels
    // that go to icon space do not invert a matrix per particle.
    static IconPlacement Placement(const Matrix3& tm) { return IconPlacement{tm, Inverse(tm)}; }

private:
    // Each size has its own validity, so an animated s1 is read again while constant s2 and s3 are
    // kept. The caller has to pass the same valid and z from call to call, because an untouched
    // size is taken to be in z already.
    void ReadSizes(int t, Interval (&valid)[3], IconSizes& z) {
        float* out[3] = {&z.s1, &z.s2, &z.s3};
        for (int k = 0; k < 3; ++k) {
            if (valid[k].InInterval(t)) continue;
            valid[k] = FOREVER;
            m_control->GetValue(m_sizeIds[k], t, *out[k], valid[k]);
        }
    }
    // A cache of one evaluation: nearby times inside its validity reuse it, any other time
    // replaces it. The returned reference is to that single slot, which is why this path stays on
    // one thread.
    const IconPlacement& DirectPlacement(int t) {
        if (!m_directValid.InInterval(t)) {
            m_directValid = FOREVER;
            m_direct = Placement(m_node->GetNodeTM(t, &m_directValid));
        }
        return m_direct;
    }
    // Works like DirectPlacement, but with a validity per size, so a miss on one size leaves the
    // other two alone.
    const IconSizes& DirectSizes(int t) {
        ReadSizes(t, m_directSizesValid, m_directSizes);
        return m_directSizes;
    }

    INode* m_node;
    IParamBlock2* m_control;
    ParamID m_sizeIds[3];
    bool m_static = false;
    bool m_perTickPlacement = false, m_perTickSizes = false;
    // The step's first and last tick, both inclusive. m_s is also the tick of table index 0. A
    // static sampler does not use either.
    int m_s = 0, m_e = 0;
    std::vector<IconPlacement> m_placements;
    std::vector<IconSizes> m_sizes;
    IconPlacement m_direct;
    Interval m_directValid = NEVER;
    IconSizes m_directSizes;
    Interval m_directSizesValid[3] = {NEVER, NEVER, NEVER};
};

// A transform evaluated directly and kept while later times stay inside its
// validity.
struct DirectTransform {
    // The reference is to the member tm, so the next call with a time outside the validity changes
    // what an earlier caller still holds. Two transforms needed together must come from two
    // objects.
    const Matrix3& At(INode* node, int t) {
        if (!valid.InInterval(t)) {
            valid = FOREVER;
            tm = node->GetNodeTM(t, &valid);
        }
        return tm;
    }
    Matrix3 tm;
    // Read from outside too: MotionSampler tests whether a second time shares this transform.
    Interval valid = NEVER;
};

// The two transforms of the backward difference of the motion Types.
class MotionSampler {
public:
    // The difference spans one tick with subframe sampling and one frame otherwise, 160 ticks at
    // 160 ticks per frame. The lower bound keeps the step from becoming zero or negative.
    MotionSampler(IconSampler& sampler, bool subframe, int ticksPerFrame)
        : m_sampler(sampler), m_subframe(subframe), m_dt(subframe ? 1 : std::max(ticksPerFrame, 1)) {}
    float Dt() const { return float(m_dt); }
    // False when the icon did not move between t1 - dt and t1 (the zero value).
    bool Pair(int t1, const Matrix3*& later, const Matrix3*& earlier) {
        const int t0 = EarlierTick(t1, m_dt);
        // The tables are used only for the one-tick difference. Without subframe sampling both
        // transforms come from the direct caches, not from the mid-step sample.
        const IconPlacement* entry = m_subframe ? m_sampler.TableEntry(t1) : nullptr;
        if (entry) {
            later = &entry->tm;
        } else {
            later = &m_later.At(m_sampler.Node(), t1);
            // If the later transform's validity also covers t0, both times share one matrix, so
            // the earlier one is not evaluated and stays unset. Table entries keep no validity, so
            // on that path the pair is returned even for an icon at rest.
            if (m_later.valid.InInterval(t0)) return false;
        }
        // The two lookups are independent: at the first tick of the step the later transform can
        // come from the table while the earlier one, before the step, is evaluated directly.
        const IconPlacement* before = m_subframe ? m_sampler.TableEntry(t0) : nullptr;
        earlier = before ? &before->tm : &m_earlier.At(m_sampler.Node(), t0);
        return true;
    }

private:
    IconSampler& m_sampler;
    bool m_subframe;
    int m_dt;
    // Two caches, because Pair hands out references into both at the same time. With one, fetching
    // the earlier transform would overwrite the later one.
    DirectTransform m_later, m_earlier;
};

// Everything a Type's computation reads.
struct IconContext {
    int count = 0;
    const bool* mask = nullptr;  // per-particle filter, null for none
    RandGenerator* random = nullptr;
    IconSampler* sampler = nullptr;
    // Per-particle sample times (T1, or the particles' own times), null when
    // every particle is sampled at the step's end.
    ChannelSpan<PreciseTimeValue>* sampleTimes = nullptr;
    int endTick = 0;
    ChannelSpan<Point3>* positions = nullptr;  // V2 or the particles' positions
    ChannelSpan<Point3>* speeds = nullptr;     // V3 or the particles' speeds
    ChannelSpan<PreciseTimeValue>* ownTimes = nullptr;
    int shape = -1;
    bool subframePlacement = false;
    int ticksPerFrame = 160;
    INode* node = nullptr;
    // Every particle's sample lies in the sampler's tables, so the particles
    // can be split over the worker threads; otherwise they are visited in
    // order on this thread, which alone may ask the host for a transform.
    bool threads = false;

    // True when one icon sample serves the whole container. It says nothing about the other
    // inputs, so a fill that reads positions must check those too before it writes a global value.
    bool Uniform() const { return sampler->IsStatic() || !sampleTimes; }
    ParticleSelection Selection() const { return ParticleSelection{mask, count}; }
};

// Whether every selected particle's sample time passes `held`.
template <class F>
bool EverySampleTime(const IconContext& c, F&& held) {
    // Needs sampleTimes to be bound, so callers rule out the null case first.
    const ChannelSpan<PreciseTimeValue>& times = *c.sampleTimes;
    // A global time stands for all particles, so one test settles it.
    if (times.global) return held(times(0).Tick());
    // Particles the filter rejects are skipped: their samples are not looked up, so a stray time
    // among them must not force the rest onto one thread.
    for (int i = 0; i < c.count; ++i)
        if ((!c.mask || c.mask[i]) && !held(times(i).Tick())) return false;
    return true;
}

// Runs f with the sample lookup that fits: one sample for every particle, or
// a lookup by each particle's sample time.
template <class F>
void WithSamples(IconContext& c, F&& f) {
    if (c.Uniform()) {
        // Taken once on the calling thread before any loop starts. It may therefore ask the host
        // directly, even when the loop inside f is then split over threads.
        const IconSample one = c.sampler->At(c.endTick);
        f([one](int) { return one; });
    } else {
        IconSampler& sampler = *c.sampler;
        ChannelSpan<PreciseTimeValue>& times = *c.sampleTimes;
        // The lookup runs inside the loop. When c.threads is set, CalculateData has already found
        // each selected time in the tables, so At() only reads here.
        f([&sampler, &times](int i) { return sampler.At(times(i).Tick()); });
    }
}

// An unchecked cast. It holds only because ChannelWords requested the matching write interface for
// the Type, so the W used in a fill and the word chosen there must be changed together.
template <class W>
W* Writer(BaseInterface* write) {
    return static_cast<W*>(write);
}

// ---- Types of the placement and motion ----

void FillPlacement(IconContext& c, int type, BaseInterface* write) {
    AffineMemo memo;
    // A static icon's value is the same for every particle: it is written
    // once as the global value, and the filter plays no part.
    const ParticleSelection every{nullptr, c.count};
    // The filter is dropped only for a value that is both global and static. With an icon sampled
    // at the step's end the value is still one for all particles, but the selection keeps the
    // filter.
    auto selection = [&](bool global) { return global && c.sampler->IsStatic() ? every : c.Selection(); };
    WithSamples(c, [&](auto sampleOf) {
        const bool global = c.Uniform();
        switch (type) {
            case kIconLocalCoords: {
                ChannelSpan<Point3>& positions = *c.positions;
                // Not written as a global value even for a static icon, because each particle's
                // own position goes into the result.
                FillChannelParallel(
                    Writer<IParticleChannelPoint3W>(write), c.Selection(), false,
                    [&](int i) { return sampleOf(i).placement->inverse.PointTransform(positions(i)); }, c.threads);
                break;
            }
            case kIconRotation:
                FillChannelWithState(
                    Writer<IParticleChannelQuatW>(write), selection(global), global, memo,
                    [&](AffineMemo& m, int i) { return m.Rotation(sampleOf(i).placement); }, c.threads);
                break;
            case kIconPivot:
                FillChannelParallel(
                    Writer<IParticleChannelPoint3W>(write), selection(global), global,
                    [&](int i) { return sampleOf(i).placement->tm.GetTrans(); }, c.threads);
                break;
            case kIconScale:
                FillChannelWithState(
                    Writer<IParticleChannelPoint3W>(write), selection(global), global, memo,
                    [&](AffineMemo& m, int i) { return m.Scale(sampleOf(i).placement); }, c.threads);
                break;
            case kIconTM:
                FillChannelParallel(
                    Writer<IParticleChannelMatrix3W>(write), selection(global), global,
                    [&](int i) { return sampleOf(i).placement->tm; }, c.threads);
                break;
            case kIconPointPosition: {
                ChannelSpan<Point3>& points = *c.positions;
                // Two conditions for a single value: one icon sample and one point for all. With a
                // static icon but per-particle points, one is false and the filter applies again.
                const bool one = global && points.global;
                FillChannelParallel(
                    Writer<IParticleChannelPoint3W>(write), selection(one), one,
                    [&](int i) { return sampleOf(i).placement->tm.PointTransform(points(i)); }, c.threads);
                break;
            }
            case kIconSize: {
                // An unknown shape has no extent, so the channel is left as it was created and the
                // evaluation still counts as successful.
                if (c.shape < 0 || c.shape >= kIconShapeCount) break;
                const int shape = c.shape;
                FillChannelWithState(
                    Writer<IParticleChannelPoint3W>(write), selection(global), global, memo,
                    [&](AffineMemo& m, int i) {
                        // Kept in a local so that scale and sizes come from one lookup of the
                        // particle's time.
                        const IconSample sample = sampleOf(i);
                        return m.Scale(sample.placement) * IconExtent(shape, *sample.sizes);
                    },
                    c.threads);
                break;
            }
            default:
                break;
        }
    });
}

// perPointValue tells whether the value depends on the particle index even when the transforms are
// shared. It decides between one global value and one value per particle when all are sampled at
// the step's end.
template <class V, class W, class F>
void FillMotion(IconContext& c, W* write, bool perPointValue, const V& zero, F&& value) {
    // A static icon has no motion, so the zero value is written once and neither transforms nor
    // the filter are consulted.
    if (c.sampler->IsStatic()) {
        write->SetValue(zero);
        return;
    }
    MotionSampler motion(*c.sampler, c.subframePlacement, c.ticksPerFrame);
    const float dt = motion.Dt();
    // Both returns must have the type V, since the lambda's return type is deduced from them. In
    // general this goes through the direct caches of motion, so it may be split over threads only
    // when tabled is true below.
    auto at = [&](int t1, int i) {
        const Matrix3 *later = nullptr, *earlier = nullptr;
        if (!motion.Pair(t1, later, earlier)) return zero;
        return value(*later, *earlier, i, dt);
    };
    if (!c.sampleTimes) {
        // Every particle at the step's end: the same transforms for all.
        const Matrix3 *later = nullptr, *earlier = nullptr;
        // The pair is fetched before the loop, so the particles only read two fixed matrices. If
        // moved is false, earlier may still be null, which is why the kernel tests it before
        // calling value.
        const bool moved = motion.Pair(c.endTick, later, earlier);
        FillChannelParallel(
            write, c.Selection(), !perPointValue, [&](int i) { return moved ? value(*later, *earlier, i, dt) : zero; });
        return;
    }
    // Both transforms of every particle in the per-tick table: the pairs are
    // read, never fetched, and the particles go to every thread.
    const int dtTicks = int(dt);
    // One selected particle whose earlier tick falls before the table is enough to make this
    // false, and then all particles are visited on one thread. The test uses the same EarlierTick
    // as Pair, so both look at the same two ticks.
    const bool tabled = c.subframePlacement && EverySampleTime(c, [&](int t1) {
                            return c.sampler->TableEntry(t1) && c.sampler->TableEntry(EarlierTick(t1, dtTicks));
                        });
    ChannelSpan<PreciseTimeValue>& times = *c.sampleTimes;
    FillChannelParallel(write, c.Selection(), false, [&](int i) { return at(times(i).Tick(), i); }, tabled);
}

void FillMotionType(IconContext& c, int type, BaseInterface* write) {
    switch (type) {
        case kIconSpeed:
            FillMotion(c, Writer<IParticleChannelPoint3W>(write), false, Point3(0.0f, 0.0f, 0.0f),
                       [](const Matrix3& t1, const Matrix3& t0, int, float dt) { return IconSpeed(t1, t0, dt); });
            break;
        case kIconSpin:
            // No spin is the identity rotation (0, 0, 0, 1), not a quaternion of four zeros.
            FillMotion(c, Writer<IParticleChannelQuatW>(write), false, Quat(0.0f, 0.0f, 0.0f, 1.0f),
                       [](const Matrix3& t1, const Matrix3& t0, int, float dt) { return IconSpin(t1, t0, dt); });
            break;
        case kIconPointSpeed: {
            ChannelSpan<Point3>& points = *c.positions;
            // With one point for all particles the speed is also the same for all, so the value is
            // per point only when the points are not global.
            FillMotion(c, Writer<IParticleChannelPoint3W>(write), !points.global, Point3(0.0f, 0.0f, 0.0f),
                       [&points](const Matrix3& t1, const Matrix3& t0, int i, float dt) {
                           return IconPointSpeed(t1, t0, points(i), dt);
                       });
            break;
        }
        default:
            break;
    }
}

// ---- Types that depend on the shape ----

void FillNormals(IconContext& c, BaseInterface* write) {
    auto* out = Writer<IParticleChannelPoint3W>(write);
    if (c.shape < 0 || c.shape >= kIconShapeCount) return;
    // These two shapes get the zero vector as one global value, without reading the points or the
    // filter.
    if (c.shape == kIconArrow || c.shape == kIconPoint) {
        out->SetValue(Point3(0.0f, 0.0f, 0.0f));
        return;
    }
    ChannelSpan<Point3>& points = *c.positions;
    const int shape = c.shape;
    WithSamples(c, [&](auto sampleOf) {
        FillChannelParallel(
            out, c.Selection(), c.Uniform() && points.global,
            [&](int i) { return IconPointNormal(shape, sampleOf(i), points(i)); }, c.threads);
    });
}

// The nearest point of each shape, as a callable of (sizes, local point).
template <class F>
void WithClosestPoint(int shape, F&& f) {
    // The shape is resolved once and f is instantiated for each kernel, which keeps the switch out
    // of the particle loop. All kernels take sizes and a point so that f can call them alike,
    // though the arrow and plane ignore the sizes.
    switch (shape) {
        case kIconArrow:
            return f([](const IconSizes&, const Point3& p) { return ClosestPointOnArrow(p); });
        case kIconBox:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnBox(z.s1, z.s2, z.s3, p); });
        case kIconCircle:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnCircle(z.s1, p); });
        case kIconCone:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnCone(z.s1, z.s3, p); });
        case kIconCylinder:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnCylinder(z.s1, z.s3, p); });
        case kIconHalfCylinder:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnHalfCylinder(z.s1, p); });
        case kIconOpenCone:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnOpenCone(z.s1, z.s3, p); });
        case kIconOpenCylinder:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnOpenCylinder(z.s1, p); });
        case kIconPlane:
            return f([](const IconSizes&, const Point3& p) { return ClosestPointOnPlane(p); });
        case kIconRectangle:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnRectangle(z.s1, z.s2, p); });
        case kIconSphere:
            return f([](const IconSizes& z, const Point3& p) { return ClosestPointOnSphere(z.s1, p); });
        // f is not called at all here, so nothing is written. The Point ends up here too, which is
        // why FillClosest deals with it beforehand.
        default:
            return;
    }
}

void FillClosest(IconContext& c, bool distance, BaseInterface* write) {
    if (c.shape < 0 || c.shape >= kIconShapeCount) return;
    ChannelSpan<Point3>& positions = *c.positions;
    WithSamples(c, [&](auto sampleOf) {
        // The Point: its pivot is the nearest point of every particle.
        auto pivot = [&](int i) { return sampleOf(i).placement->tm.GetTrans(); };
        if (c.shape == kIconPoint) {
            if (distance)
                FillChannelParallel(
                    Writer<IParticleChannelFloatW>(write), c.Selection(), false,
                    [&](int i) { return Length(positions(i) - pivot(i)); }, c.threads);
            else
                FillChannelParallel(Writer<IParticleChannelPoint3W>(write), c.Selection(), c.Uniform(), pivot,
                                    c.threads);
            return;
        }
        WithClosestPoint(c.shape, [&](auto nearest) {
            // The nearest point is found in icon space, where the sizes apply unscaled, and is
            // then brought back to world space.
            auto world = [&](int i) {
                const IconSample sample = sampleOf(i);
                const Point3 local = sample.placement->inverse.PointTransform(positions(i));
                return sample.placement->tm.PointTransform(nearest(*sample.sizes, local));
            };
            if (distance)
                FillChannelParallel(
                    Writer<IParticleChannelFloatW>(write), c.Selection(), false,
                    [&](int i) { return Length(positions(i) - world(i)); }, c.threads);
            else
                FillChannelParallel(Writer<IParticleChannelPoint3W>(write), c.Selection(), false, world, c.threads);
        });
    });
}

// Same scheme as WithClosestPoint. Shapes without an interior have no case and leave f uncalled,
// so FillInside writes their answer itself before coming here.
template <class F>
void WithInsideTest(int shape, F&& f) {
    switch (shape) {
        case kIconBox:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideBox(z.s1, z.s2, z.s3, p); });
        case kIconCone:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideCone(z.s1, z.s3, p); });
        case kIconCylinder:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideCylinder(z.s1, z.s3, p); });
        case kIconHalfCylinder:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideHalfCylinder(z.s1, p); });
        case kIconOpenCone:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideOpenCone(z.s1, z.s3, p); });
        case kIconOpenCylinder:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideOpenCylinder(z.s1, p); });
        case kIconSphere:
            return f([](const IconSizes& z, const Point3& p) { return IsInsideSphere(z.s1, p); });
        default:
            return;
    }
}

void FillInside(IconContext& c, BaseInterface* write) {
    auto* out = Writer<IParticleChannelBoolW>(write);
    switch (c.shape) {
        case kIconArrow:
        case kIconCircle:
        case kIconPlane:
        case kIconPoint:
        case kIconRectangle:
            // No inside: false for every passing particle, positions unread.
            FillChannel(out, c.Selection(), true, [](int) { return false; });
            return;
        default:
            break;
    }
    ChannelSpan<Point3>& positions = *c.positions;
    WithSamples(c, [&](auto sampleOf) {
        WithInsideTest(c.shape, [&](auto inside) {
            FillChannelParallel(
                out, c.Selection(), false,
                [&](int i) {
                    const IconSample sample = sampleOf(i);
                    // The particle is moved into icon space rather than the shape into world
                    // space, so the tests can use the plain sizes while rotation, offset and scale
                    // are already in the inverse.
                    return inside(*sample.sizes, sample.placement->inverse.PointTransform(positions(i)));
                },
                c.threads);
        });
    });
}

// Type 1: time, point and integer through the Complex channel's sub-channels.
bool FillCollisions(IconContext& c, BaseInterface* write) {
    auto* complex = Writer<IParticleChannelComplexW>(write);
    IParticleChannelIntW* flags = complex->GetIntChannel();
    IParticleChannelPoint3W* points = complex->GetPoint3Channel();
    IParticleChannelPTVW* times = complex->GetTimeChannel();
    // Without a sub-channel or the particles' own times nothing could be
    // written that readers would take for an answer: a failure.
    if (!flags || !points || !times || !c.ownTimes) return false;
    // An unknown shape counts as success with nothing written, unlike the missing sub-channels
    // above, which make the evaluation fail.
    if (c.shape < 0 || c.shape >= kIconShapeCount) return true;
    std::span<int> flagOut = flags->GetWritableValues();
    std::span<Point3> pointOut = points->GetWritableValues();
    std::span<PreciseTimeValue> timeOut = times->GetWritableValues();
    // The three outputs are indexed together without further checks, so the loop stops at the
    // shortest. A count of 100 with spans of 100, 100 and 80 gives n = 80.
    const int n = std::min({c.count, int(flagOut.size()), int(pointOut.size()), int(timeOut.size())});
    if (c.shape == kIconArrow || c.shape == kIconPoint) {
        // -1 marks no collision. Time and point are left untouched, so they mean something only
        // where the flag is 1.
        ForEachParticle(n, c.mask, [&](int i) { flagOut[std::size_t(i)] = -1; });
        return true;
    }
    ChannelSpan<Point3>& positions = *c.positions;
    ChannelSpan<Point3>& speeds = *c.speeds;
    ChannelSpan<PreciseTimeValue>& own = *c.ownTimes;
    const int shape = c.shape;
    WithSamples(c, [&](auto sampleOf) {
        // Particle i writes its own three slots only.
        auto collide = [&](int i) {
            const IconSample sample = sampleOf(i);
            const Matrix3& inverse = sample.placement->inverse;
            const Point3 p = inverse.PointTransform(positions(i));
            // A speed is a direction and must not pick up the icon's offset, hence VectorTransform
            // where the position uses PointTransform.
            const Point3 v = inverse.VectorTransform(speeds(i));
            IconContact contact;
            const IconSizes& z = *sample.sizes;
            // Position and speed go through the same affine transform, so the time of contact is
            // the same in icon and world space. Only the contact point has to be transformed back.
            if (!CollideShape(shape, z.s1, z.s2, z.s3, p, v, contact)) {
                flagOut[std::size_t(i)] = -1;
                return;
            }
            // The contact time counts from the particle's own time, even when T1 supplies the time
            // at which the icon is sampled.
            timeOut[std::size_t(i)] = own(i) + PreciseTimeValue(contact.t);
            pointOut[std::size_t(i)] = sample.placement->tm.PointTransform(contact.point);
            flagOut[std::size_t(i)] = 1;
        };
        if (!c.threads) {
            ForEachParticle(n, c.mask, collide);
            return;
        }
        // ParallelFor hands out plain index ranges, so the filter is tested here by hand;
        // ForEachParticle above takes the mask itself.
        zava::ParallelFor(std::size_t(std::max(n, 0)), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (!c.mask || c.mask[i]) collide(int(i));
        });
    });
    return true;
}

void FillRandomPoints(IconContext& c, bool volume, BaseInterface* write) {
    if (c.shape < 0 || c.shape >= kIconShapeCount) return;
    auto* out = Writer<IParticleChannelPoint3W>(write);
    // One generator serves all particles, and each draw advances its state. That is why this fill
    // ignores c.threads: split over threads, the point a particle gets would depend on timing.
    RandGenerator& random = *c.random;
    const int shape = c.shape;
    WithSamples(c, [&](auto sampleOf) {
        // Particles are drawn for in index order; filtered ones draw nothing.
        FillChannel(out, c.Selection(), false, [&](int i) {
            const IconSample sample = sampleOf(i);
            const IconSizes& z = *sample.sizes;
            // The point is drawn in icon space and then transformed, so it follows the icon sample
            // of this particle.
            const Point3 local = volume ? RandomVolumePoint(shape, z.s1, z.s2, z.s3, random)
                                        : RandomSurfacePoint(shape, z.s1, z.s2, z.s3, random);
            return sample.placement->tm.PointTransform(local);
        });
    });
}

// The output channel's class and write interface by Type.
bool ChannelWords(int type, ULONG& classWord, ULONG& writeWord) {
    // The choices must agree with the Writer casts in the fill functions, because the write
    // pointer created from these words is cast there without a check.
    switch (type) {
        case kIconCollisionPoint:
            classWord = ParticleChannelComplex::kClassID.PartA(), writeWord = kComplexChannelWord;
            return true;
        case kIconDistance:
            classWord = kFloatChannelClassWord, writeWord = kFloatChannelWord;
            return true;
        case kIconInside:
            classWord = kBoolChannelClassWord, writeWord = kBoolChannelWord;
            return true;
        case kIconRotation:
        case kIconSpin:
            classWord = kQuatChannelClassWord, writeWord = kQuatChannelWord;
            return true;
        case kIconTM:
            classWord = kMatrix3ChannelClassWord, writeWord = kMatrix3ChannelWord;
            return true;
        case kIconID:
            classWord = kIntChannelClassWord, writeWord = kIntChannelWord;
            return true;
        default:
            // Types without a case of their own are written as Point3, and only a number outside
            // the range is refused. A new Type with another kind of value needs its own case
            // above.
            if (type < 0 || type >= kIconTypeCount) return false;
            classWord = kPoint3ChannelClassWord, writeWord = kPoint3ChannelWord;
            return true;
    }
}

}  // namespace

// There are three ways out. A missing precondition returns false and leaves the container's data
// unmarked. noData marks it valid with a null output and returns true. Once a channel has been
// attempted, the common exit marks it valid and returns whether the fill succeeded.
bool PFSubopIcon::CalculateData(IObject* container, ICVNGlobalData* globals) {
    if (outputData(container)) HostAssert(kSourceName, 551);
    if (validData(container)) HostAssert(kSourceName, 552);
    if (!container || !m_pblock || !globals) return false;
    auto* channels = InterfaceOf<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
    auto* amount = InterfaceOf<IParticleChannelAmountR>(container, PARTICLECHANNELAMOUNTR_INTERFACE);
    if (!channels || !amount) return false;
    const int count = amount->Count();
    if (count <= 0) return false;
    const int inputs = NumInputs();
    // With four inputs the last one is mandatory, so an empty fourth socket fails the evaluation.
    if (inputs == 4 && !GetInputNode(3)) return false;
    // Fetched before the Type is known, so a missing generator fails the Types that draw nothing
    // as well.
    RandGenerator* random = m_randLinker.GetRandGenerator(container);
    if (!random) return false;

    auto noData = [&] {
        _outputData(container) = nullptr;
        _validData(container) = true;
        return true;
    };

    // The filter: a global true one counts as none, a global false one
    // leaves nothing to compute.
    IObject* filterData = GetFilterData(container, globals);
    auto* filter = InterfaceOf<IParticleChannelBoolR>(filterData, ParticleReadID(kBoolChannelWord));
    // A connected filter that delivers no boolean data is not treated as an absent filter: that
    // would let all particles pass, so the output is empty instead.
    if (GetFilterNode() && !filter) return noData();
    const bool* mask = nullptr;
    if (filter) {
        if (filter->IsGlobal()) {
            if (!filter->GetValue()) return noData();
        } else {
            std::span<const bool> values = filter->GetValues();
            // The mask is indexed up to count without bounds checks, so a shorter filter is
            // refused here. Extra values at the end do no harm.
            if (values.size() < std::size_t(count)) return noData();
            // Points into the filter's own values and is not a copy, so it relies on the filter
            // data staying in place until the fills are done.
            mask = values.data();
        }
    }

    const PreciseTimeValue end = globals->GetTimeEnd();
    const int endTick = end.Tick();

    // The inputs in use.
    auto inputData = [&](int socket) -> IObject* {
        ICVNSubOperator* source = GetSubOperatorInterface(GetInputNode(socket));
        return source ? source->GetData(container, globals) : nullptr;
    };
    IParticleChannelPTVR* t1 = nullptr;
    IParticleChannelPoint3R* v2 = nullptr;
    IParticleChannelPoint3R* v3 = nullptr;
    // An input of type Undef is not in use and is passed over. One that is in use but yields no
    // channel of the right kind ends without data and does not fall back to the particles' own
    // channels.
    if (inputs >= 1 && GetInputType(0) != CVNRawDataType::Undef) {
        t1 = InterfaceOf<IParticleChannelPTVR>(inputData(0), ParticleReadID(kPTVChannelWord));
        if (!t1) return noData();
    }
    if (inputs >= 2 && GetInputType(1) != CVNRawDataType::Undef) {
        v2 = InterfaceOf<IParticleChannelPoint3R>(inputData(1), ParticleReadID(kPoint3ChannelWord));
        if (!v2) return noData();
    }
    // The third socket is read as V3 only when there are exactly three inputs, unlike the first
    // two, which are also read when there are more.
    if (inputs == 3 && GetInputType(2) != CVNRawDataType::Undef) {
        v3 = InterfaceOf<IParticleChannelPoint3R>(inputData(2), ParticleReadID(kPoint3ChannelWord));
        if (!v3) return noData();
    }

    // The particle channels the Type needs.
    const int type = Type();
    const bool ownTimesSampled = !t1 && m_pblock->GetInt(kIconTimeSource, 0) == 0;
    // Looked up even when T1 is in use, because the collision Type adds the contact time to the
    // particles' own times. Its absence ends the evaluation here only if it is also the source of
    // the sample times.
    auto* timeChannel = InterfaceOf<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_TIME));
    if (ownTimesSampled && !timeChannel) return noData();
    // These are range tests on the Type numbers, so they depend on the order of the constants. A
    // Type inserted into or moved out of a range changes whether positions are fetched, and the
    // fills use c.positions without a null check.
    const bool readsPositions = (type >= 0 && type <= kIconLocalCoords) || (type >= kIconPointNormal && type <= kIconPointSpeed);
    if (!v2 && readsPositions) {
        v2 = InterfaceOf<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_POSITION));
        if (!v2) return noData();
    }
    if (!v3 && type == kIconCollisionPoint) {
        v3 = InterfaceOf<IParticleChannelPoint3R>(container, ParticleReadID(PARTICLECHANNEL_SPEED));
        if (!v3) return noData();
    }

    IParamBlock2* control = globals->GetControlBlock();
    INode* node = globals->GetActionNode();
    if (!control || !node) return noData();
    const int s = globals->GetTimeStart().Tick();
    const int e = endTick;
    // The ID Type needs only the node's handle, so it takes the static path and avoids building
    // per-tick tables.
    const bool isStatic = Flag(kIconStatic) || type == kIconID;
    const ParamID sizeIds[3] = {globals->GetIconParamID(0), globals->GetIconParamID(1), globals->GetIconParamID(2)};

    IconSampler sampler(node, control, sizeIds);
    // One of the two calls has to run before the first lookup, because At() reads entry 0 without
    // checking for an empty table.
    if (isStatic)
        sampler.TakeStatic();
    else
        sampler.TakeStep(s, e, Flag(kIconSubframePlacement), Flag(kIconSubframeGeometry));

    // From here on every exit goes through the common one.
    ULONG classWord = 0, writeWord = 0;
    IObject* channel = nullptr;
    BaseInterface* write = nullptr;
    bool ok = ChannelWords(type, classWord, writeWord);
    if (ok) {
        // Until it is stored as the output, the new channel belongs to this function, so a failure
        // from here on has to delete it.
        channel = CreateSizedChannel(classWord, writeWord, count, write);
        ok = channel != nullptr;
    }

    if (ok) {
        // Declared beside the context because it keeps pointers to these spans; they have to live
        // until the fill has returned.
        ChannelSpan<PreciseTimeValue> sampleTimes, ownTimes;
        ChannelSpan<Point3> positions, speeds;
        IconContext c;
        c.count = count;
        c.mask = mask;
        c.random = random;
        c.sampler = &sampler;
        c.endTick = endTick;
        c.node = node;
        // Read at time 0, so one shape holds for all particles and the whole step, which lets the
        // fills choose their kernel once.
        c.shape = control->GetInt(globals->GetIconTypeParamID(), 0);
        c.subframePlacement = Flag(kIconSubframePlacement);
        Interface* core = GetCOREInterface();
        c.ticksPerFrame = core ? core->GetTicksPerFrame() : 160;
        // T1 takes precedence, then the particles' own times if selected. Null means that the icon
        // is sampled at the step's end for all particles.
        IParticleChannelPTVR* timeSource = t1 ? t1 : (ownTimesSampled ? timeChannel : nullptr);
        if (timeSource && sampleTimes.Bind(timeSource, count)) c.sampleTimes = &sampleTimes;
        // A failed bind has to be an error: left null, c.sampleTimes would be read as sampling
        // everything at the step's end and would give plausible but wrong values.
        if (timeSource && !c.sampleTimes) ok = false;
        if (v2) {
            ok = ok && positions.Bind(v2, count);
            c.positions = &positions;
        }
        if (v3) {
            ok = ok && speeds.Bind(v3, count);
            c.speeds = &speeds;
        }
        // A failed bind is no error here, since only the collision Type needs these times and
        // FillCollisions fails by itself when they are null.
        if (timeChannel && ownTimes.Bind(timeChannel, count)) c.ownTimes = &ownTimes;
        // Uniform() has to come first: it is true when sampleTimes is null, which EverySampleTime
        // would dereference. The mask, the sampler and the sample times must be set by now, as the
        // answer depends on all three.
        c.threads = c.Uniform() || EverySampleTime(c, [&](int t) { return sampler.Holds(t); });

        if (ok) {
            switch (type) {
                case kIconClosestPoint:
                case kIconDistance:
                    FillClosest(c, type == kIconDistance, write);
                    break;
                case kIconCollisionPoint:
                    // The only fill that can report a failure; the others leave ok as it is.
                    ok = FillCollisions(c, write);
                    break;
                case kIconInside:
                    FillInside(c, write);
                    break;
                case kIconSpeed:
                case kIconSpin:
                case kIconPointSpeed:
                    FillMotionType(c, type, write);
                    break;
                case kIconPointNormal:
                    FillNormals(c, write);
                    break;
                case kIconRandomSurface:
                case kIconRandomVolume:
                    FillRandomPoints(c, type == kIconRandomVolume, write);
                    break;
                case kIconID:
                    // Written once as the global value, since the handle is the same for all
                    // particles; the filter is not consulted.
                    Writer<IParticleChannelIntW>(write)->SetValue(int(node->GetHandle()));
                    break;
                // The remaining Types are those of placement. Numbers outside the Type range do
                // not get here, because ChannelWords has already refused them.
                default:
                    FillPlacement(c, type, write);
                    break;
            }
        }
    }

    // The common exit.
    _validData(container) = true;
    if (ok) {
        // From here the container's output slot holds the channel, so it must not be deleted in
        // this function any more.
        _outputData(container) = channel;
    } else {
        if (channel) channel->DeleteIObject();
        _outputData(container) = nullptr;
    }
    UpdateShowData(endTick);
    return ok;
}

}  // namespace SubOperators
