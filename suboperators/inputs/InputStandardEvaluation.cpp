// The property rules of Input Standard (see the header). Every rule follows
// one of a few shapes: the copy rule (absent source: the default as one global
// value; global source: one global value; otherwise one pass over the spans),
// or a rule over two sources that is global only when both are. The value
// function of a sub-type is chosen once, outside the particle loop.
#include "suboperators/inputs/InputStandardEvaluation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/ICVNGlobalData.h"
#include "core/OutputChannelSpares.h"
#include "core/InterfaceCast.h"
#include "host/base/ParallelFor.h"
#include "host/math/Box3.h"
#include "host/math/Matrix3.h"
#include "host/math/Quat.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Mesh.h"
#include "host/scene/Object.h"
#include "suboperators/inputs/PropertyValueRules.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {
namespace {

// How a rule's particles are visited: split over the worker threads (f(i)
// reads particle i's sources and nothing it changes), or in index order on
// the calling thread (f keeps a running count).
enum class Visit { kAnyOrder, kInOrder };

// Per particle: f(i) for the particles that pass, the default for the others.
template <class T, class F>
void Fill(Output<T>& out, int count, const ParticleFilter& filter, const T& fallback, F f,
          Visit visit = Visit::kAnyOrder) {
    std::span<T> values = out.Values();
    // A negative count becomes 0 before the cast to size_t, which would otherwise wrap to a huge
    // range, and a count beyond the channel's own values is cut: count 10 with 8 values visits 0
    // to 7.
    const size_t n = size_t(std::max(0, std::min(count, static_cast<int>(values.size()))));
    T* dst = values.data();
    // Each call writes dst[begin] to dst[end - 1] and nothing else, so separate ranges never touch
    // the same entry. Everything is captured by reference, so all ranges must have finished before
    // Fill returns.
    auto range = [&](size_t begin, size_t end) {
        if (filter.Active()) {
            // The filter is tested once per range, not per particle. For a rejected particle f is
            // not called at all, which a counting f depends on. The pass list must cover at least
            // n particles.
            for (size_t i = begin; i < end; ++i) dst[i] = filter.pass[i] ? f(int(i)) : fallback;
        } else {
            for (size_t i = begin; i < end; ++i) dst[i] = f(int(i));
        }
    };
    // One call covers the whole range here. A count captured by reference would be raced on, and
    // would depend on how the range was split, if it went through ParallelFor.
    if (visit == Visit::kInOrder)
        range(0, n);
    else
        zava::ParallelFor(n, range);
}

// Answers null without calling f when the output channel cannot be made. Callers hand that null
// straight on as their own result.
template <class T, class F>
IObject* PerParticle(int count, const ParticleFilter& filter, const T& fallback, F f, Visit visit = Visit::kAnyOrder) {
    Output<T> out(count);
    if (!out) return nullptr;
    Fill(out, count, filter, fallback, f, visit);
    return out.Take();
}

// The one value stands for all particles and no filter is taken, so particles a filter rejects
// read the same value as the others.
template <class T>
IObject* Global(int count, const T& value) {
    Output<T> out(count);
    if (!out) return nullptr;
    out.SetGlobal(value);
    return out.Take();
}

// The value function of a rule that reads a channel as it is.
struct Same {
    // The type also serves as a marker: CopyRule compares F with Same at compile time. A lambda
    // that returns its argument gives equal values but never takes the sharing path.
    template <class V>
    const V& operator()(const V& v) const {
        return v;
    }
};

// A new channel sharing the source's values (no copy until either side
// writes); null when the source cannot share them.
template <class T>
IObject* SharedCopy(const IParticleChannelValueR<T>& source) {
    // T alone picks the channel class and the interface word through ChannelClassOf, so the new
    // channel has the value type of the source.
    IObject* object = NewStepChannel(ParticleChannelClassID(ChannelClassOf<T>::kClass));
    if (!object) return nullptr;
    auto* write =
        InterfaceCast<IParticleChannelValueW<T>>(object->GetInterface(ParticleWriteID(ChannelClassOf<T>::kWord)));
    // Nobody else holds the new object yet, so it has to be deleted here on failure. The null
    // answer makes CopyRule fall back to copying value by value.
    if (!write || !write->ShareValues(source)) {
        object->DeleteIObject();
        return nullptr;
    }
    return object;
}

// The copy rule: source S and value function f. A channel read as it is,
// for every particle, shares the source's values instead of copying them.
template <class T, class S, class F>
IObject* CopyRule(int count, const ParticleFilter& filter, const IParticleChannelValueR<S>* source, const T& fallback,
                  F f) {
    if (!source) return Global<T>(count, fallback);
    // A global source stays global even under an active filter: rejected particles then read f of
    // the source value, not the fallback.
    if (source->IsGlobal()) return Global<T>(count, f(source->GetValue()));
    std::span<const S> in = source->GetValues();
    // A source with too few values is treated as absent, as reading it would run past the span.
    // With 8 values for 10 particles all ten get the fallback, not just the last two.
    if (static_cast<int>(in.size()) < count) return Global<T>(count, fallback);
    // This must be a compile-time test: SharedCopy<T> takes a source of T, so the call would not
    // compile for a rule that turns, say, a Quat into a float.
    if constexpr (std::is_same_v<F, Same> && std::is_same_v<T, S>) {
        // Sharing hands over the whole value list, so it fits only when no particle needs the
        // fallback and the lengths match. A source of 12 values for 10 particles is copied
        // instead, giving exactly 10.
        if (!filter.Active() && static_cast<int>(in.size()) == count)
            if (IObject* shared = SharedCopy<T>(*source)) return shared;
    }
    return PerParticle<T>(count, filter, fallback, [&](int i) { return f(in[size_t(i)]); });
}

// Two sources combined by f: global when both are.
template <class T, class A, class B, class F>
IObject* PairRule(int count, const ParticleFilter& filter, const IParticleChannelValueR<A>* a,
                  const IParticleChannelValueR<B>* b, const T& fallback, F f) {
    // Both sources must be non-null; the callers check this first. When only one is global, the
    // line below still calls GetValue(i) on it, so a global channel has to answer its value for
    // any index.
    if (a->IsGlobal() && b->IsGlobal()) return Global<T>(count, f(a->GetValue(), b->GetValue()));
    return PerParticle<T>(count, filter, fallback, [&](int i) { return f(a->GetValue(i), b->GetValue(i)); });
}

const Point3& kZero = kZeroPoint;
Matrix3 IdentityMatrix3() { return Matrix3(); }
const PreciseTimeValue kTimeZero(0);

// ---- R0 ID ----
IObject* ReadID(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const auto* ids = StandardChannel<IParticleChannelIDR>(c, PARTICLECHANNEL_ID);
    // Without an ID channel every sub-type reads 0, including the two that work from the particle
    // index and never use the channel.
    if (!ids) return Global<int>(n, 0);
    switch (s.particleIDType) {
        case 0:
            return PerParticle<int>(n, filter, 0, [&](int i) { return ids->GetParticleBorn(i); });
        case 1:
            return PerParticle<int>(n, filter, 0, [&](int i) { return ids->GetParticleIndex(i); });
        case 2: {
            // The count is raised inside f, which runs only for passing particles. With a filter
            // that passes particles 0, 2 and 3 out of four, the results are 0, 0, 1, 2; the second
            // 0 is the fallback of the rejected particle.
            int passed = 0;
            // Particles are visited in order, so the running count is the
            // number of passing particles before i.
            return PerParticle<int>(
                n, filter, 0, [&](int i) { return filter.Active() ? passed++ : i; }, Visit::kInOrder);
        }
        // The plain index, not closed up over rejected particles: with the same filter of 0, 2 and
        // 3 the results are 0, 0, 2, 3.
        case 3:
            return PerParticle<int>(n, filter, 0, [](int i) { return i; });
        default:
            return Global<int>(n, 0);
    }
}

// ---- R1 Time ----
IObject* ReadEventTime(IObject* c, int n, ICVNGlobalData* globals, const ParticleFilter& filter) {
    Output<PreciseTimeValue> out(n);
    if (!out) return nullptr;
    // The event age is measured to the end of the step, not to each particle's own time. Without
    // globals it counts from time zero.
    const PreciseTimeValue now = globals ? globals->GetTimeEnd() : kTimeZero;
    const auto* time = Values<PreciseTimeValue>(c, PARTICLECHANNEL_TIME);
    // The particle time channel goes into finding the event start but not into the subtraction
    // below.
    const auto* start = EnsureEventStart(c, globals ? globals->GetActionNode() : nullptr, time, n);
    // Either channel missing gives one global zero. The output was already made above, so the
    // result still has the time type.
    if (!start || !time) {
        out.SetGlobal(kTimeZero);
        return out.Take();
    }
    // As in the copy rule, a global start gives one global age and the filter is not consulted.
    // For example, now 340 and start 100 give 240.
    if (start->IsGlobal())
        out.SetGlobal(now - start->GetValue());
    else
        Fill(out, n, filter, kTimeZero, [&](int i) { return now - start->GetValue(i); });
    return out.Take();
}

IObject* ReadTime(const InputStandardSettings& s, IObject* c, int n, ICVNGlobalData* globals,
                  const ParticleFilter& filter) {
    using PTV = PreciseTimeValue;
    const Same same;
    // Read ahead of the switch because four of the sub-types use it. It may be null, so each use
    // either checks it or leaves that to CopyRule.
    const auto* birth = Values<PTV>(c, PARTICLECHANNEL_BIRTHTIME);
    switch (s.timeType) {
        case 0:
            return CopyRule<PTV>(n, filter, Values<PTV>(c, PARTICLECHANNEL_TIME), kTimeZero, same);
        case 1:
            return CopyRule<PTV>(n, filter, birth, kTimeZero, same);
        case 2: {
            const auto* time = Values<PTV>(c, PARTICLECHANNEL_TIME);
            // PairRule reads both channels unchecked, so a missing one has to be caught here.
            if (!time || !birth) return Global<PTV>(n, kTimeZero);
            return PairRule<PTV>(n, filter, time, birth, kTimeZero, [](const PTV& t, const PTV& b) { return t - b; });
        }
        // Time of death: birth plus lifespan is preferred, and the death time channel is used only
        // when one of those two is missing. Birth 100 with lifespan 50 gives 150.
        case 3: {
            const auto* lifespan = Values<PTV>(c, PARTICLECHANNEL_LIFESPAN);
            if (birth && lifespan)
                return PairRule<PTV>(n, filter, birth, lifespan, kTimeZero,
                                     [](const PTV& b, const PTV& l) { return b + l; });
            return CopyRule<PTV>(n, filter, Values<PTV>(c, PARTICLECHANNEL_DEATHTIME), kTimeZero, same);
        }
        // Lifespan, the reverse of the case above: the channel itself comes first, and death minus
        // birth (150 - 100 = 50) stands in when it is absent.
        case 4: {
            if (const auto* lifespan = Values<PTV>(c, PARTICLECHANNEL_LIFESPAN))
                return CopyRule<PTV>(n, filter, lifespan, kTimeZero, same);
            const auto* death = Values<PTV>(c, PARTICLECHANNEL_DEATHTIME);
            if (!death || !birth) return Global<PTV>(n, kTimeZero);
            return PairRule<PTV>(n, filter, death, birth, kTimeZero, [](const PTV& d, const PTV& b) { return d - b; });
        }
        case 5:
            return ReadEventTime(c, n, globals, filter);
        case 6:
        case 7: {
            // Code 6 is the start of the step and code 7 its end; without globals both are zero.
            PTV t = !globals ? kTimeZero : s.timeType == 6 ? globals->GetTimeStart() : globals->GetTimeEnd();
            // The value is the same for all particles, but an active filter forces the
            // per-particle form so that rejected particles can read zero.
            if (!filter.Active()) return Global<PTV>(n, t);
            return PerParticle<PTV>(n, filter, kTimeZero, [&](int) { return t; });
        }
        default:
            return Global<PTV>(n, kTimeZero);
    }
}

// ---- R2, R3, R17 vectors ----
IObject* ReadVector(int subType, bool hasMagnitude, const IParticleChannelValueR<Point3>* source, int n,
                    const ParticleFilter& filter) {
    switch (subType) {
        case kSubVector:
            return CopyRule<Point3>(n, filter, source, kZero, Same{});
        case kSubX:
        case kSubY:
        case kSubZ: {
            // Relies on kSubX, kSubY and kSubZ being consecutive in this order, which makes k 0, 1
            // or 2.
            const int k = subType - kSubX;
            return CopyRule<float>(n, filter, source, 0.0f, [k](const Point3& v) { return v[k]; });
        }
        // For a vector without a magnitude, such as position, this code falls through and reads as
        // an unknown one: a global float zero.
        case kSubMagnitude:
            if (hasMagnitude)
                return CopyRule<float>(n, filter, source, 0.0f, [](const Point3& v) { return FLength(v); });
            [[fallthrough]];
        default:
            return Global<float>(n, 0.0f);
    }
}

// ---- R4 Rotation ----
IObject* ReadRotation(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const auto* rotation = Values<Quat>(c, PARTICLECHANNEL_ORIENTATION);
    switch (s.rotationType) {
        case kSubQuaternion:
            return CopyRule<Quat>(n, filter, rotation, kIdentityQuat, Same{});
        case kSubAngle:
            return CopyRule<float>(n, filter, rotation, 0.0f, [](const Quat& q) { return AngleOf(q); });
        case kSubAxis:
            return CopyRule<Point3>(n, filter, rotation, kZero, [](const Quat& q) { return AxisOf(q); });
        case kSubEuler:
            return CopyRule<Point3>(n, filter, rotation, kZero, [](const Quat& q) { return EulerAnglesOf(q); });
        // Unlike ReadVector, which answers zero for an unknown sub-type, this produces no output
        // at all, so callers must accept null.
        default:
            return nullptr;
    }
}

// ---- R5 Spin ----
IObject* ReadSpin(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const auto* spin = Values<AngAxis>(c, PARTICLECHANNEL_SPIN);
    switch (s.spinType) {
        case kSubRate:
            return CopyRule<float>(n, filter, spin, 0.0f, [](const AngAxis& a) { return a.angle; });
        case kSubQuaternion:
            // The spin's angle, which the rate sub-type returns as it is, becomes the rotation
            // angle of the quaternion.
            return CopyRule<Quat>(n, filter, spin, kIdentityQuat,
                                  [](const AngAxis& a) { return QFromAngAxis(a.angle, a.axis); });
        case kSubAxis:
            return CopyRule<Point3>(n, filter, spin, kZero, [](const AngAxis& a) { return a.axis; });
        default:
            return nullptr;
    }
}

// ---- R6 Scale and the measures R7 shares with it ----
IObject* ReadScale(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    // An absent scale channel reads as zero here, not as one. SizeScale differs: there a missing
    // channel means that no scaling is applied.
    const auto* scale = Values<Point3>(c, PARTICLECHANNEL_SCALE);
    const int sub = s.scaleType;
    if (sub == kSubVector) return CopyRule<Point3>(n, filter, scale, kZero, Same{});
    if (!IsMeasure(sub)) return Global<float>(n, 0.0f);
    return CopyRule<float>(n, filter, scale, 0.0f, [sub](const Point3& v) { return Measure(sub, v); });
}

// ---- R7 Size ----

// Scale source of Size, Surface and Volume: s and whether it is uniform.
struct ScaleSource {
    const IParticleChannelValueR<Point3>* channel = nullptr;
    Point3 global = Point3(1.0f, 1.0f, 1.0f);
    bool uniform = true;
    // The channel is read only when uniform is false, and SizeScale sets that only after finding a
    // channel, so the pointer is not null here.
    Point3 At(int i) const { return uniform ? global : channel->GetValue(i); }
};
ScaleSource SizeScale(const InputStandardSettings& s, IObject* c) {
    ScaleSource source;
    // Three cases come back uniform: scaling not asked for, no scale channel, and a global scale.
    // Only the last also sets the channel, and callers test that pointer to decide whether to
    // scale.
    if (!s.adjustedByScale) return source;
    source.channel = Values<Point3>(c, PARTICLECHANNEL_SCALE);
    if (!source.channel) return source;
    if (source.channel->IsGlobal())
        source.global = source.channel->GetValue();
    else
        source.uniform = false;
    return source;
}

// Per-mesh values with the global path when the meshes are shared and the
// scale is uniform. f(mesh, scale) answers the value.
template <class T, class F>
IObject* MeshRule(const IParticleChannelMeshR* shapes, int n, const ParticleFilter& filter, bool uniform,
                  const T& fallback, F f) {
    // The index -1 tells f that it is called for the global value and has no particle. A shared
    // channel holding several meshes still goes particle by particle, since its particles may read
    // different ones.
    if (shapes->IsShared() && shapes->GetValueCount() <= 1 && uniform) return Global<T>(n, f(shapes->GetValue(), -1));
    return PerParticle<T>(n, filter, fallback, [&](int i) { return f(shapes->GetValue(i), i); });
}

IObject* ReadSize(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const int sub = s.sizeType;
    const bool isVector = sub == kSubVector;
    ScaleSource scale = SizeScale(s, c);
    const auto* shapes = StandardChannel<IParticleChannelMeshR>(c, PARTICLECHANNEL_SHAPE);
    if (!isVector && !IsMeasure(sub)) return Global<float>(n, 0.0f);
    // The empty result keeps the type the sub-type calls for, so a missing shape channel does not
    // turn a vector output into a float.
    if (!shapes) return isVector ? Global<Point3>(n, kZero) : Global<float>(n, 0.0f);
    const bool scaled = scale.channel != nullptr;
    auto extentOf = [&](const Mesh* mesh, int i, Point3& e) {
        if (!MeshExtent(mesh, e)) return false;
        // The extent is scaled axis by axis before it is measured: (2, 3, 4) with scale (2, 1,
        // 0.5) becomes (4, 3, 2). An index of -1 occurs only with a uniform scale, where At
        // ignores the index.
        if (scaled) e = e * scale.At(i < 0 ? 0 : i);
        return true;
    };
    if (isVector)
        return MeshRule<Point3>(shapes, n, filter, scale.uniform, kZero, [&](const Mesh* mesh, int i) {
            Point3 e;
            return extentOf(mesh, i, e) ? e : kZero;
        });
    return MeshRule<float>(shapes, n, filter, scale.uniform, 0.0f, [&](const Mesh* mesh, int i) {
        Point3 e;
        if (!extentOf(mesh, i, e)) return 0.0f;
        // The average keeps its single-precision third.
        return Measure(sub, e, AverageRule::kYXZTimesThird);
    });
}

// ---- R8 Shape ----
IObject* ReadExtent(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter,
                    IParticleChannelPoint3R* direction);

IObject* ReadShape(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter,
                   IParticleChannelPoint3R* extentDirection) {
    const auto* shapes = StandardChannel<IParticleChannelMeshR>(c, PARTICLECHANNEL_SHAPE);
    switch (s.shapeType) {
        case kShapeVertices:
        case kShapeFaces: {
            const bool faces = s.shapeType == kShapeFaces;
            if (!shapes) return Global<int>(n, 0);
            // Vertex and face counts do not depend on scale, so uniform is passed as true and a
            // single shared mesh always gives a global count.
            return MeshRule<int>(shapes, n, filter, true, 0, [faces](const Mesh* mesh, int) {
                return !mesh ? 0 : faces ? mesh->getNumFaces() : mesh->getNumVerts();
            });
        }
        case kShapeSurface:
        case kShapeVolume: {
            const bool volume = s.shapeType == kShapeVolume;
            ScaleSource scale = SizeScale(s, c);
            if (!shapes) return Global<float>(n, 0.0f);
            const bool scaled = scale.channel != nullptr;
            return MeshRule<float>(shapes, n, filter, scale.uniform, 0.0f, [&](const Mesh* mesh, int i) {
                if (!mesh) return 0.0f;
                if (!scaled) return volume ? GetMeshVolume(*mesh) : GetMeshArea(*mesh);
                // The factor goes into the measuring function because an area cannot be corrected
                // afterwards: scale (2, 1, 1) doubles any volume, but the area grows by an amount
                // that depends on how the faces lie.
                Point3 factor = scale.At(i < 0 ? 0 : i);
                return volume ? GetScaledMeshVolume(*mesh, factor) : GetScaledMeshArea(*mesh, factor);
            });
        }
        case kShapeExtent:
            return ReadExtent(s, c, n, filter, extentDirection);
        default:
            return nullptr;
    }
}

// Extent: the support of the placed shape along the input direction. The
// direction is carried into the shape's own space by the transpose of its
// rotate-scale matrix (scale times, not divided by, as the shape grows with
// its scale).
IObject* ReadExtent(const InputStandardSettings&, IObject* c, int n, const ParticleFilter& filter,
                    IParticleChannelPoint3R* direction) {
    // No direction means no output, while a missing shape channel below gives a global zero.
    if (!direction) return nullptr;
    Output<float> probe(n);
    if (!probe) return nullptr;
    const auto* shapes = StandardChannel<IParticleChannelMeshR>(c, PARTICLECHANNEL_SHAPE);
    if (!shapes) {
        probe.SetGlobal(0.0f);
        return probe.Take();
    }
    const auto* rotation = Values<Quat>(c, PARTICLECHANNEL_ORIENTATION);
    const auto* scale = Values<Point3>(c, PARTICLECHANNEL_SCALE);
    auto extent = [&](const Mesh* mesh, int i) {
        // Rotation and scale are each optional and passed as null when absent. The same lambda
        // serves the global form with index 0.
        return PlacedExtent(mesh,
                            PlacementMatrix(rotation ? &rotation->GetValue(i) : nullptr,
                                            scale ? &scale->GetValue(i) : nullptr),
                            direction->GetValue(i));
    };
    // Every input that shapes the result must be global. One per-particle rotation is enough to
    // give particles that share mesh, scale and direction different extents.
    const bool global = direction->IsGlobal() && shapes->IsShared() && shapes->GetValueCount() <= 1 &&
                        (!scale || scale->IsGlobal()) && (!rotation || rotation->IsGlobal());
    if (global) {
        probe.SetGlobal(extent(shapes->GetValue(), 0));
        return probe.Take();
    }
    Fill(probe, n, filter, 0.0f, [&](int i) { return extent(shapes->GetValue(i), i); });
    return probe.Take();
}

// ---- R9 Script ----
IObject* ReadScript(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const int sub = s.scriptType;
    switch (sub) {
        case 0:
            return CopyRule<int>(n, filter, Values<int>(c, PARTICLECHANNEL_SCRIPTINTEGER), 0, Same{});
        case 1:
            return CopyRule<float>(n, filter, Values<float>(c, PARTICLECHANNEL_SCRIPTFLOAT), 0.0f, Same{});
        case 2:
            return CopyRule<Point3>(n, filter, Values<Point3>(c, PARTICLECHANNEL_SCRIPTVECTOR), kZero, Same{});
        case 3:
        case 4:
        case 5: {
            // Codes 3, 4 and 5 become components 0, 1 and 2 of the script vector.
            const int k = sub - 3;
            return CopyRule<float>(n, filter, Values<Point3>(c, PARTICLECHANNEL_SCRIPTVECTOR), 0.0f,
                                   [k](const Point3& v) { return v[k]; });
        }
        case 6:
            // This passes a lambda and not Same, so the matrices are always copied and never share
            // the source's values.
            return CopyRule<Matrix3>(n, filter, Values<Matrix3>(c, PARTICLECHANNEL_SCRIPTMATRIX), IdentityMatrix3(),
                                     [](const Matrix3& m) { return m; });
        case 7:
        case 8:
        case 9:
        case 10: {
            // Codes 7 to 10 become rows 0 to 3: the three axis rows, then the translation row.
            const int row = sub - 7;
            return CopyRule<Point3>(n, filter, Values<Matrix3>(c, PARTICLECHANNEL_SCRIPTMATRIX), kZero,
                                    [row](const Matrix3& m) { return m.GetRow(row); });
        }
        default:
            return nullptr;
    }
}

// ---- R10 TM ----
IObject* ReadTM(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const int sub = s.tmType;
    if (sub < 0 || sub > 3) return nullptr;
    const auto* position = Values<Point3>(c, PARTICLECHANNEL_POSITION);
    const auto* scale = Values<Point3>(c, PARTICLECHANNEL_SCALE);
    const auto* rotation = Values<Quat>(c, PARTICLECHANNEL_ORIENTATION);
    // Position decides whether there is a matrix at all: without it the result is the default even
    // when rotation and scale exist.
    if (!position) return sub == 0 ? Global<Matrix3>(n, IdentityMatrix3()) : Global<Point3>(n, kZero);
    auto tm = [&](int i) {
        return ParticleTM(position->GetValue(i), rotation ? &rotation->GetValue(i) : nullptr,
                          scale ? &scale->GetValue(i) : nullptr);
    };
    // There is no global form here: the matrices are built for each particle even if all three
    // channels are global.
    if (sub == 0) return PerParticle<Matrix3>(n, filter, IdentityMatrix3(), tm);
    // Codes 1 to 3 become rows 0 to 2. The full matrix is composed for each particle and then one
    // row is taken.
    const int row = sub - 1;
    return PerParticle<Point3>(n, filter, kZero, [&](int i) { return tm(i).GetRow(row); });
}

// ---- R12, R13 Mapping and vertex colour ----

template <class T, class F>
IObject* MapRule(IObject* c, int mapChannel, UVWListRule rule, int n, const ParticleFilter& filter, const T& fallback,
                 F f) {
    auto* mapping = InterfaceCast<IParticleChannelMappingR>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
    // Support for the map channel is asked first, and the read channel is requested only if the
    // answer is yes. A failure at any stage leaves map null and gives the global fallback.
    IParticleChannelMapR* map =
        mapping && mapping->GetMapSupport(mapChannel) ? mapping->GetMapReadChannel(mapChannel) : nullptr;
    if (!map) return Global<T>(n, fallback);
    // Reduces a particle's list of map vertices to one value by the rule. A list the rule finds no
    // value in gives the fallback, the same value a rejected particle gets.
    auto valueOf = [&](const Tab<Point3>* list) {
        Point3 uvw;
        return UVWListValue(list, rule, uvw) ? f(uvw) : fallback;
    };
    if (map->IsShared() && map->GetValueCount() <= 1) return Global<T>(n, valueOf(map->GetUVVert()));
    return PerParticle<T>(n, filter, fallback, [&](int i) { return valueOf(map->GetUVVert(i)); });
}

IObject* ReadMapping(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    const int sub = s.mappingType;
    if (sub == 0) return MapRule<Point3>(c, s.mapChannel, UVWListRule::kExactlyOne, n, filter, kZero, [](const Point3& v) { return v; });
    if (sub < 1 || sub > 3) return nullptr;
    // Codes 1 to 3 become components 0 to 2; code 0, the whole vector, was answered above.
    const int k = sub - 1;
    return MapRule<float>(c, s.mapChannel, UVWListRule::kExactlyOne, n, filter, 0.0f, [k](const Point3& v) { return v[k]; });
}

// ---- R14 New In Event ----
IObject* ReadNew(IObject* c, int n, const ParticleFilter& filter) {
    const auto* isNew = StandardChannel<IParticleChannelNewR>(c, PARTICLECHANNEL_NEW);
    if (!isNew) return Global<bool>(n, false);
    // The two uniform answers avoid a per-particle pass, and they also apply to particles the
    // filter rejects.
    if (isNew->IsAllNew()) return Global<bool>(n, true);
    if (isNew->IsAllOld()) return Global<bool>(n, false);
    return PerParticle<bool>(n, filter, false, [&](int i) { return isNew->IsNew(i); });
}

// ---- R16 Selected By Group ----
IObject* ReadGroup(const InputStandardSettings& s, IObject* c, int n, ICVNGlobalData* globals,
                   const ParticleFilter& filter) {
    using PTV = PreciseTimeValue;
    IPFGroupSelection* group = GroupSelectionFromNode(s.groupSelectionOperator);
    auto* keyed = InterfaceCast<IParticleChannelKeyedGroup>(c->GetInterface(kKeyedGroupChannelInterfaceID));
    const IParticleChannelValueR<bool>* status = nullptr;
    const IParticleChannelValueR<PTV>* switchTime = nullptr;
    // Status and switch time stay null unless both the selection operator and the keyed channel
    // are found, and each can also be missing on its own afterwards. The checks below therefore
    // test the pointers, not the index.
    if (group && keyed) {
        IObject* statusChannel = nullptr;
        const int index = keyed->FindEntry(group->GetSelectionHandle(), &statusChannel);
        if (statusChannel)
            status = InterfaceCast<IParticleChannelValueR<bool>>(
                statusChannel->GetInterface(ParticleReadID(kBoolChannelWord)));
        if (index >= 0)
            if (IObject* timeChannel = keyed->GetTimeChannel(index))
                switchTime = InterfaceCast<IParticleChannelValueR<PTV>>(
                    timeChannel->GetInterface(ParticleReadID(kPTVChannelWord)));
    }
    // The switch time needs no status channel, so it is answered before the check that demands
    // both.
    if (s.groupType == 2) {
        if (!switchTime) return Global<PTV>(n, kTimeZero);
        return CopyRule<PTV>(n, filter, switchTime, kTimeZero, [](const PTV& t) { return t; });
    }
    // Applies to the current status too: even though that reads the status alone, it is false for
    // all particles when the switch time is missing.
    if (!status || !switchTime) return Global<bool>(n, false);
    if (s.groupType == 1) return CopyRule<bool>(n, filter, status, false, Same{});
    // Pre-step status: a particle that switched within this step was in the
    // other state before it.
    const PTV start = globals ? globals->GetTimeStart() : kTimeZero;
    const PTV end = globals ? globals->GetTimeEnd() : kTimeZero;
    auto before = [&](bool selected, const PTV& t) { return PreStepStatus(selected, t, start, end); };
    return PairRule<bool>(n, filter, status, switchTime, false, before);
}

// ---- R19 Visibility ----
IObject* ReadVisibility(const InputStandardSettings& s, IObject* c, int n, const ParticleFilter& filter) {
    // Left null in every case where no channel is found, which CopyRule turns into the default:
    // visible.
    const IParticleChannelValueR<bool>* source = nullptr;
    if (s.visibilityType == 1) {
        source = Values<bool>(c, PARTICLECHANNEL_RENDERVISIBILITY);
    } else if (s.visibilityType == 2) {
        source = Values<bool>(c, PARTICLECHANNEL_VIEWPORTVISIBILITY);
    } else if (INode* node = s.viewportRenderOperator) {
        Object* owner = node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr;
        auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
        const Interface_ID id = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
        // The channel is private to the operator's object, so the lookup needs the owner as well
        // as the ID. A node without an object, or a missing container interface, leaves it null.
        IObject* channel = owner && cc ? cc->GetPrivateInterface(id, owner, nullptr) : nullptr;
        if (channel) source = InterfaceCast<IParticleChannelValueR<bool>>(channel->GetInterface(id));
    }
    // Rejected particles get true as well, so a filtered-out particle reads as visible even if its
    // channel says hidden.
    return CopyRule<bool>(n, filter, source, true, Same{});
}

}  // namespace

// Null means that nothing was produced: no container, no particles, an unknown code, or an output
// that could not be made. A property the particles merely lack gives its default as a global
// channel instead.
IObject* EvaluateInputStandard(const InputStandardSettings& s, IObject* c, int n, ICVNGlobalData* globals,
                               const ParticleFilter& filter, IParticleChannelPoint3R* extentDirection) {
    if (!c || n < 1) return nullptr;
    switch (s.dataType) {
        case kStdID:
            return ReadID(s, c, n, filter);
        case kStdTime:
            return ReadTime(s, c, n, globals, filter);
        case kStdPosition:
            return ReadVector(s.positionType, false, Values<Point3>(c, PARTICLECHANNEL_POSITION), n, filter);
        case kStdSpeed:
            return ReadVector(s.speedType, true, Values<Point3>(c, PARTICLECHANNEL_SPEED), n, filter);
        case kStdAccel:
            return ReadVector(s.accelerationType, true, Values<Point3>(c, PARTICLECHANNEL_ACCELERATION), n, filter);
        case kStdRotation:
            return ReadRotation(s, c, n, filter);
        case kStdSpin:
            return ReadSpin(s, c, n, filter);
        case kStdScale:
            return ReadScale(s, c, n, filter);
        case kStdSize:
            return ReadSize(s, c, n, filter);
        case kStdShape:
            return ReadShape(s, c, n, filter, extentDirection);
        case kStdScript:
            return ReadScript(s, c, n, filter);
        case kStdTM:
            return ReadTM(s, c, n, filter);
        case kStdMaterialIndex:
            return CopyRule<int>(n, filter, Values<int>(c, PARTICLECHANNEL_MTLINDEX), 0, Same{});
        case kStdMapping:
            return ReadMapping(s, c, n, filter);
        case kStdVertexColor:
            // Vertex colour is map channel 0, whatever map channel the settings name, and it uses
            // a different list rule from Mapping.
            return MapRule<Point3>(c, 0, UVWListRule::kFirstOfAny, n, filter, kZero, [](const Point3& v) { return v; });
        case kStdNewInEvent:
            return ReadNew(c, n, filter);
        case kStdSelected:
            return CopyRule<bool>(n, filter, Values<bool>(c, PARTICLECHANNEL_SELECTION), false, Same{});
        case kStdSelectedByGroup:
            return ReadGroup(s, c, n, globals, filter);
        case kStdMass:
            // Missing mass defaults to 1, not 0 as most of the other numeric properties do.
            return CopyRule<float>(n, filter, Values<float>(c, PARTICLECHANNEL_MASS), 1.0f, Same{});
        case kStdVisibility:
            return ReadVisibility(s, c, n, filter);
        default:
            return nullptr;
    }
}

}  // namespace SubOperators
