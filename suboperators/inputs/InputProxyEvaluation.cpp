// Input Proxy's pairing and readers (see the header). Every reader is one
// call of Read: it names the output value type, the default and a maker that
// turns one proxy entry into an accessor (value of position p, for own
// particle i). The maker runs once per entry, on the entry's first read.
#include "suboperators/inputs/InputProxyEvaluation.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "core/CompoundIndex.h"
#include "core/ICVNGlobalData.h"
#include "host/base/ParallelFor.h"
#include "host/particles/KeyedGroupChannel.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleChannelMaps.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"
#include "host/scene/Mesh.h"
#include "suboperators/inputs/PropertyValueRules.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

// The codes from ID to Vertex Color pass through unchanged, so both enumerations must keep the
// same values over that range. The later types are matched one by one, and an unknown code gives
// -1.
int StandardDataTypeOf(int proxyDataType) {
    if (proxyDataType >= kProxyID && proxyDataType <= kProxyVertexColor) return proxyDataType;
    switch (proxyDataType) {
        case kProxySelected:
            return kStdSelected;
        case kProxySelectedByGroup:
            return kStdSelectedByGroup;
        case kProxyAccel:
            return kStdAccel;
        case kProxyMass:
            return kStdMass;
        default:
            return -1;
    }
}

// ---- pairing ----

ProxyPairing PairProxyParticles(int count, const ParticleFilter& filter, std::span<const int> entryCounts,
                                const ProxyIndexInputs& in, bool allowGlobal) {
    // The inputs have a fixed precedence: a compound index wins over system and ID inputs, systems
    // over IDs alone, and with no input a particle is paired by its own index in entry 0.
    ProxyPairing pairing;
    const int numEntries = static_cast<int>(entryCounts.size());
    // Every pair passes through this check, so a stored pair either lies inside its entry or is
    // unpaired. With entry counts {3, 5}, (1, 4) is accepted, while (0, 3) and (2, 0) become
    // unpaired.
    auto make = [&](int c, int p) {
        if (c < 0 || c >= numEntries || p < 0 || p >= entryCounts[size_t(c)]) return ProxyPair();
        return ProxyPair{c, p};
    };
    // The pair of own particle i (index -1: the inputs' global values).
    auto pairOf = [&](int i) -> ProxyPair {
        // A global channel has one value, so position 0 stands for it when no own particle is
        // meant.
        const int at = i < 0 ? 0 : i;
        if (in.compound) {
            // Both parts start at -1, so a part that is left unset is rejected by make. The object
            // part picks the entry and the face part the particle: object 2 with face 5 gives the
            // pair {2, 5}.
            int face = -1, object = -1;
            FaceObjectIndexFromCompoundIndex(in.compound->GetValue(at), face, object);
            return make(object, face);
        }
        // Without an ID input the own index serves as the particle index, so own particle 7 with
        // system 1 reads particle 7 of entry 1.
        if (in.systems) return make(in.systems->GetValue(at), in.ids ? in.ids->GetValue(at) : i);
        if (in.ids) return make(0, in.ids->GetValue(at));
        // Without any index input, particle i reads particle i of the first entry. Where that
        // entry is shorter the pair stays unpaired.
        return make(0, i);
    };
    bool global = false;
    // Global systems alone do not make the pairing global. Without IDs the particle part is still
    // the own index, which differs from particle to particle, so the IDs must be present and
    // global too.
    if (in.compound)
        global = in.compound->IsGlobal();
    else if (in.systems)
        global = in.ids && in.systems->IsGlobal() && in.ids->IsGlobal();
    else if (in.ids)
        global = in.ids->IsGlobal();
    // When a global answer is not allowed, the same inputs are expanded below into one pair per
    // own particle, so that a value depending on the own particle can still vary.
    if (global && allowGlobal) {
        pairing.global = true;
        pairing.one = pairOf(-1);
        return pairing;
    }
    // The plain index pairing is only marked, not stored, and Read walks entry 0 directly. An
    // active filter rules this out, because the particles it drops need an unpaired place of their
    // own.
    if (!in.compound && !in.systems && !in.ids && !filter.Active()) {
        pairing.ownIndex = true;
        return pairing;
    }
    // All places start unpaired and those the filter rejects stay so, which makes Read write the
    // default there. A negative count is treated as zero.
    pairing.pairs.resize(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        if (filter.Passes(i)) pairing.pairs[size_t(i)] = pairOf(i);
    return pairing;
}

namespace {

const PreciseTimeValue kTimeZero(0);
Matrix3 IdentityMatrix() { return Matrix3(); }

// A proxy entry's standard channel, read by position: from the channel's
// span where it has one, else through the channel (a global channel answers
// its value for every position).
template <class S>
struct View {
    // The channel is null when the entry lacks it. For a global channel the data stays null and
    // the size 0, so each position is answered by the channel itself.
    const IParticleChannelValueR<S>* channel = nullptr;
    const S* data = nullptr;
    int size = 0;
    explicit operator bool() const { return channel != nullptr; }
    const S& operator[](int p) const { return p < size ? data[p] : channel->GetValue(p); }
    // A missing channel gives null instead of a value, which lets a transform builder be told that
    // there is no rotation or scale.
    const S* At(int p) const { return channel ? &(*this)[p] : nullptr; }
};
template <class S>
View<S> ViewOf(IObject* container, ULONG number) {
    // The view owns nothing and keeps the span as it was at this moment. It must not outlive the
    // container's channel, nor be used after a write that moves the channel's values.
    View<S> view;
    view.channel = Values<S>(container, number);
    if (view.channel && !view.channel->IsGlobal()) {
        std::span<const S> values = view.channel->GetValues();
        view.data = values.data();
        view.size = static_cast<int>(values.size());
    }
    return view;
}

// How the own particles are visited: split over the worker threads (an
// accessor reads its entry's channels and changes nothing), or in index
// order on the calling thread (an accessor that keeps a running count).
enum class Visit { kAnyOrder, kInOrder };

// The reader loop: one output channel of T; the default for own particles
// without a pair. The accessor of an entry is made once, before the loop, in
// the order the particles first read the entries (making one may add a
// channel to a proxy container, which only this thread may do); the loop
// then only reads.
template <class T, class Make>
IObject* Read(const ProxyFrame& f, const ProxyPairing& pairing, const T& fallback, Make make,
              Visit visit = Visit::kAnyOrder) {
    // Null means that the output channel could not be made. Each later path hands over a filled
    // channel through Take.
    Output<T> out(f.count);
    if (!out) return nullptr;
    using Accessor = std::invoke_result_t<Make&, const ProxyEntry&>;
    // There is one slot per entry, filled when a pair first names that entry. Entries that no
    // particle reads are never asked for their channels.
    std::vector<std::optional<Accessor>> accessors(f.entries.size());
    auto prepare = [&](const ProxyPair& pair) {
        std::optional<Accessor>& accessor = accessors[size_t(pair.entry)];
        if (!accessor) accessor.emplace(make(f.entries[size_t(pair.entry)]));
    };
    // This dereferences the slot without a test, so prepare must have run for the entry before.
    // The parallel loop relies on that.
    auto valueOf = [&](const ProxyPair& pair, int i) -> T { return (*accessors[size_t(pair.entry)])(pair.particle, i); };
    // One pair gives one value for all own particles. The accessor receives own index 0, so an
    // accessor that looks at the own particle must depend on something equal for all of them.
    if (pairing.global) {
        if (!pairing.one.Paired()) {
            out.SetGlobal(fallback);
            return out.Take();
        }
        prepare(pairing.one);
        out.SetGlobal(valueOf(pairing.one, 0));
        return out.Take();
    }
    std::span<T> values = out.Values();
    // The loop is bounded by the shorter of the particle count and the span the output really has,
    // and never below zero.
    const size_t n = size_t(std::max(0, std::min(f.count, static_cast<int>(values.size()))));
    T* dst = values.data();
    // The range function takes a begin and an end, so the same body serves one ordered run or
    // several parallel pieces. The pieces write separate places of the output, and so they need no
    // lock.
    auto run = [&](size_t count, auto&& range) {
        if (visit == Visit::kInOrder)
            range(size_t(0), count);
        else
            zava::ParallelFor(count, range);
    };
    if (pairing.ownIndex) {
        // Own particles beyond the end of entry 0 have no partner. With 10 own particles and 6 in
        // the entry, places 0 to 5 are read and 6 to 9 receive the default from the fill below.
        const size_t paired = f.entries.empty() ? 0 : std::min(n, size_t(std::max(0, f.entries[0].count)));
        if (paired > 0) {
            Accessor accessor = make(f.entries[0]);
            run(paired, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) dst[i] = accessor(int(i), int(i));
            });
        }
        std::fill(dst + paired, dst + n, fallback);
        return out.Take();
    }
    // This serial pass must be finished before the loop starts: afterwards the slots are read from
    // several threads at once and may no longer be filled.
    for (size_t i = 0; i < n; ++i)
        if (pairing.pairs[i].Paired()) prepare(pairing.pairs[i]);
    run(n, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const ProxyPair& pair = pairing.pairs[i];
            dst[i] = pair.Paired() ? valueOf(pair, int(i)) : fallback;
        }
    });
    return out.Take();
}

// One value for the whole output, used where a setting has a fixed answer whatever the pairing
// says.
template <class T>
IObject* Global(int count, const T& value) {
    Output<T> out(count);
    if (!out) return nullptr;
    out.SetGlobal(value);
    return out.Take();
}

// One standard channel of source type S turned into T by `convert`.
template <class T, class S, class F>
IObject* ReadChannel(const ProxyFrame& f, const ProxyPairing& pairing, ULONG number, const T& fallback, F convert) {
    // The view and the default are captured by value, because the accessor outlives the maker call
    // that built it. An entry without the channel gives the default to all particles paired with
    // it, and the other entries are not affected.
    return Read<T>(f, pairing, fallback, [&](const ProxyEntry& e) {
        View<S> view = ViewOf<S>(e.container, number);
        return [view, fallback, convert](int p, int) -> T { return view ? T(convert(view[p])) : fallback; };
    });
}

// The conversion for readers whose source and output types agree. It returns a reference, so the
// value is not copied before Read stores it.
struct Same {
    template <class V>
    const V& operator()(const V& v) const {
        return v;
    }
};

// ---- ID ----
IObject* ReadID(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing) {
    // Both parts of the particle ID can be read, the birth number or the index. An unknown
    // sub-type gives a global 0, so the output stays an integer channel.
    switch (s.property.particleIDType) {
        case 0:
            return ReadChannel<int, ParticleID>(f, pairing, PARTICLECHANNEL_ID, 0,
                                                [](const ParticleID& id) { return id.born; });
        case 1:
            return ReadChannel<int, ParticleID>(f, pairing, PARTICLECHANNEL_ID, 0,
                                                [](const ParticleID& id) { return id.index; });
        case 2: {
            // "Event Index": the running count of the own particles written
            // from an ID channel in this call; one global 0 in the global form.
            int written = 0;
            // The counter is shared by the accessors of all entries, so it runs on across systems.
            // If own particle 2 of five is unpaired and the rest have IDs, the result is 0, 1, 0,
            // 2, 3: the unpaired one takes the default and does not advance the count.
            const bool global = pairing.global;
            return Read<int>(
                f, pairing, 0,
                [&](const ProxyEntry& e) {
                    const bool hasIDs = Values<ParticleID>(e.container, PARTICLECHANNEL_ID) != nullptr;
                    // The counter is held by reference, which is sound because the accessors live
                    // only inside this Read call. It also changes with each call, hence the
                    // ordered visit: worker threads would race on it and mix up the numbers.
                    return [hasIDs, global, &written](int, int) { return !hasIDs || global ? 0 : written++; };
                },
                Visit::kInOrder);
        }
        default:
            return Global<int>(f.count, 0);
    }
}

// ---- Time ----

// "In Event": the proxy particle's time since it entered its event. The
// event start channel is made in the proxy container when it lacks one (as
// Input Standard makes it in the own container): every proxy particle then
// starts at its own time, new in its event or not, for this graph and for
// that system's own operators alike.
IObject* ReadEventTime(const ProxyFrame& f, const ProxyPairing& pairing) {
    using PTV = PreciseTimeValue;
    return Read<PTV>(f, pairing, kTimeZero, [&](const ProxyEntry& e) {
        View<PTV> time = ViewOf<PTV>(e.container, PARTICLECHANNEL_TIME);
        // A system index past the end of the list gives a null creator instead of a read outside
        // it.
        INode* creator = e.system < static_cast<int>(f.systems.size()) ? f.systems[size_t(e.system)] : nullptr;
        // This call may add a channel to the proxy container. It is made in the maker, which Read
        // runs on the calling thread, and must not move into the accessor, which runs on the
        // workers.
        const IParticleChannelValueR<PTV>* start =
            EnsureEventStart(e.container, creator, time ? time.channel : nullptr, e.count);
        // Both times are needed for a difference. If either is missing, the particles of this
        // entry read time zero.
        const bool usable = start && time;
        // The start channel is read through its interface: writing it may
        // have moved its values.
        return [usable, time, start](int p, int) { return usable ? time[p] - start->GetValue(p) : kTimeZero; };
    });
}

IObject* ReadTime(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing) {
    using PTV = PreciseTimeValue;
    const Same same;
    // Combines two time channels of the same proxy particle. Both must be present in the entry,
    // otherwise its particles read zero and not one of the two times alone.
    auto pairRule = [&](ULONG a, ULONG b, auto combine) {
        return Read<PTV>(f, pairing, kTimeZero, [&, combine](const ProxyEntry& e) {
            View<PTV> va = ViewOf<PTV>(e.container, a), vb = ViewOf<PTV>(e.container, b);
            return [va, vb, combine](int p, int) { return va && vb ? combine(va[p], vb[p]) : kTimeZero; };
        });
    };
    switch (s.property.timeType) {
        case 0:
            return ReadChannel<PTV, PTV>(f, pairing, PARTICLECHANNEL_TIME, kTimeZero, same);
        case 1:
            return ReadChannel<PTV, PTV>(f, pairing, PARTICLECHANNEL_BIRTHTIME, kTimeZero, same);
        // The age: a particle at time 50 that was born at 20 reads 30.
        case 2:
            return pairRule(PARTICLECHANNEL_TIME, PARTICLECHANNEL_BIRTHTIME,
                            [](const PTV& t, const PTV& b) { return t - b; });
        // The time of death. Birth plus lifespan goes before the stored death time, so birth 10
        // and lifespan 30 give 40 whatever the death channel holds. That channel is consulted only
        // when one of the first two is missing.
        case 3:
            return Read<PTV>(f, pairing, kTimeZero, [&](const ProxyEntry& e) {
                View<PTV> birth = ViewOf<PTV>(e.container, PARTICLECHANNEL_BIRTHTIME);
                View<PTV> lifespan = ViewOf<PTV>(e.container, PARTICLECHANNEL_LIFESPAN);
                View<PTV> death = ViewOf<PTV>(e.container, PARTICLECHANNEL_DEATHTIME);
                return [birth, lifespan, death](int p, int) {
                    if (birth && lifespan) return birth[p] + lifespan[p];
                    return death ? death[p] : kTimeZero;
                };
            });
        // The lifespan, from its own channel first. Without that channel, death 50 and birth 20
        // give 30, and with only one of those two the result is zero.
        case 4:
            return Read<PTV>(f, pairing, kTimeZero, [&](const ProxyEntry& e) {
                View<PTV> birth = ViewOf<PTV>(e.container, PARTICLECHANNEL_BIRTHTIME);
                View<PTV> lifespan = ViewOf<PTV>(e.container, PARTICLECHANNEL_LIFESPAN);
                View<PTV> death = ViewOf<PTV>(e.container, PARTICLECHANNEL_DEATHTIME);
                return [birth, lifespan, death](int p, int) {
                    if (lifespan) return lifespan[p];
                    return death && birth ? death[p] - birth[p] : kTimeZero;
                };
            });
        case 5:
            return ReadEventTime(f, pairing);
        default:
            return Global<PTV>(f.count, kTimeZero);
    }
}

// ---- Position, Speed, Accel ----
IObject* ReadVector(int subType, bool hasMagnitude, ULONG number, const ProxyFrame& f, const ProxyPairing& pairing) {
    // Shared by position, speed and acceleration, which differ in their channel and in whether a
    // magnitude is offered. An unknown sub-type gives a global float 0.
    switch (subType) {
        case kSubVector:
            return ReadChannel<Point3, Point3>(f, pairing, number, kZeroPoint, Same{});
        case kSubX:
        case kSubY:
        case kSubZ: {
            // The subtraction turns the sub-type into a component index, so the codes of X, Y and
            // Z must stay consecutive and in this order.
            const int k = subType - kSubX;
            return ReadChannel<float, Point3>(f, pairing, number, 0.0f, [k](const Point3& v) { return v[k]; });
        }
        case kSubMagnitude:
            // Without a magnitude, as for position, this case runs on into the default and gives
            // the global 0.
            if (hasMagnitude)
                return ReadChannel<float, Point3>(f, pairing, number, 0.0f,
                                                  [](const Point3& v) { return FLength(v); });
            [[fallthrough]];
        default:
            return Global<float>(f.count, 0.0f);
    }
}

// ---- Rotation, Spin ----
IObject* ReadRotation(int subType, const ProxyFrame& f, const ProxyPairing& pairing) {
    // All four forms come from the one orientation channel. An unpaired particle reads the
    // identity quaternion, or zero in the other forms, and an unknown sub-type gives no output at
    // all.
    const ULONG rotation = PARTICLECHANNEL_ORIENTATION;
    switch (subType) {
        case kSubQuaternion:
            return ReadChannel<Quat, Quat>(f, pairing, rotation, kIdentityQuat, Same{});
        case kSubAngle:
            return ReadChannel<float, Quat>(f, pairing, rotation, 0.0f, [](const Quat& q) { return AngleOf(q); });
        case kSubAxis:
            return ReadChannel<Point3, Quat>(f, pairing, rotation, kZeroPoint, [](const Quat& q) { return AxisOf(q); });
        case kSubEuler:
            return ReadChannel<Point3, Quat>(f, pairing, rotation, kZeroPoint,
                                             [](const Quat& q) { return EulerAnglesOf(q); });
        default:
            return nullptr;
    }
}

// The channel stores an angle with an axis. Rate and axis are its two parts as stored, and the
// quaternion is built from both, with the identity as its default.
IObject* ReadSpin(int subType, const ProxyFrame& f, const ProxyPairing& pairing) {
    switch (subType) {
        case kSubRate:
            return ReadChannel<float, AngAxis>(f, pairing, PARTICLECHANNEL_SPIN, 0.0f,
                                               [](const AngAxis& a) { return a.angle; });
        case kSubQuaternion:
            return ReadChannel<Quat, AngAxis>(f, pairing, PARTICLECHANNEL_SPIN, kIdentityQuat,
                                              [](const AngAxis& a) { return QFromAngAxis(a.angle, a.axis); });
        case kSubAxis:
            return ReadChannel<Point3, AngAxis>(f, pairing, PARTICLECHANNEL_SPIN, kZeroPoint,
                                                [](const AngAxis& a) { return a.axis; });
        default:
            return nullptr;
    }
}

// ---- Scale, Size ----
IObject* ReadScale(int subType, const ProxyFrame& f, const ProxyPairing& pairing) {
    // Note the default: an unpaired particle, or one whose entry has no scale channel, reads a
    // scale of 0 and not the neutral 1.
    if (subType == kSubVector)
        return ReadChannel<Point3, Point3>(f, pairing, PARTICLECHANNEL_SCALE, kZeroPoint, Same{});
    if (!IsMeasure(subType)) return Global<float>(f.count, 0.0f);
    return ReadChannel<float, Point3>(f, pairing, PARTICLECHANNEL_SCALE, 0.0f,
                                      [subType](const Point3& v) { return Measure(subType, v); });
}

// Size: the box size of the proxy particle's mesh, times its scale when
// adjusted and its entry has scales. The scaled average sums x, y, z.
IObject* ReadSize(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing) {
    const int sub = s.property.sizeType;
    const bool adjusted = s.property.adjustedByScale;
    // Both output forms of the size share this maker, so the rules for a missing mesh and for
    // scaling are kept in one place. The mesh is looked up anew for each particle, as particles of
    // one entry can have different shapes.
    auto extentMaker = [&](const ProxyEntry& e) {
        const auto* shapes = StandardChannel<IParticleChannelMeshR>(e.container, PARTICLECHANNEL_SHAPE);
        View<Point3> scale;
        // Without the adjustment the view stays empty, which the accessor cannot tell from an
        // entry lacking scales. Both give the unscaled size.
        if (adjusted) scale = ViewOf<Point3>(e.container, PARTICLECHANNEL_SCALE);
        // The extent of position p, scaled or not; false for the default.
        return [shapes, scale](int p, Point3& d, bool& scaled) {
            // False covers an entry without a shape channel as well as a mesh that yields no
            // extent. The caller then supplies the default, so d must not be used.
            if (!shapes || !MeshExtent(shapes->GetValue(p), d)) return false;
            scaled = bool(scale);
            if (scaled) d = d * scale[p];
            return true;
        };
    };
    if (sub == kSubVector)
        return Read<Point3>(f, pairing, kZeroPoint, [&](const ProxyEntry& e) {
            return [extent = extentMaker(e)](int p, int) {
                Point3 d;
                bool scaled = false;
                return extent(p, d, scaled) ? d : kZeroPoint;
            };
        });
    if (!IsMeasure(sub)) return Global<float>(f.count, 0.0f);
    return Read<float>(f, pairing, 0.0f, [&](const ProxyEntry& e) {
        return [extent = extentMaker(e), sub](int p, int) {
            Point3 d;
            bool scaled = false;
            if (!extent(p, d, scaled)) return 0.0f;
            // The two average rules add the same three numbers in a different order. Float
            // addition rounds after each step, so the order can change the last digits of the
            // result and is chosen by whether a scale was applied.
            return Measure(sub, d, scaled ? AverageRule::kXYZOverThree : AverageRule::kYXZOverThree);
        };
    });
}

// ---- Shape ----
IObject* ReadShape(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing) {
    const int sub = s.property.shapeType;
    const bool adjusted = s.property.adjustedByScale;
    auto shapesOf = [](const ProxyEntry& e) {
        return StandardChannel<IParticleChannelMeshR>(e.container, PARTICLECHANNEL_SHAPE);
    };
    switch (sub) {
        case kShapeVertices:
        case kShapeFaces: {
            const bool faces = sub == kShapeFaces;
            // Vertex and face counts do not depend on scale, so the scale channel is not looked
            // up. A particle without a mesh counts 0.
            return Read<int>(f, pairing, 0, [&](const ProxyEntry& e) {
                return [shapes = shapesOf(e), faces](int p, int) {
                    const Mesh* mesh = shapes ? shapes->GetValue(p) : nullptr;
                    return !mesh ? 0 : faces ? mesh->getNumFaces() : mesh->getNumVerts();
                };
            });
        }
        case kShapeSurface:
        case kShapeVolume: {
            const bool volume = sub == kShapeVolume;
            return Read<float>(f, pairing, 0.0f, [&](const ProxyEntry& e) {
                View<Point3> scale;
                if (adjusted) scale = ViewOf<Point3>(e.container, PARTICLECHANNEL_SCALE);
                return [shapes = shapesOf(e), scale, volume](int p, int) {
                    const Mesh* mesh = shapes ? shapes->GetValue(p) : nullptr;
                    if (!mesh) return 0.0f;
                    if (!scale) return volume ? GetMeshVolume(*mesh) : GetMeshArea(*mesh);
                    // The scale goes into the mesh measure itself. An uneven scale changes faces
                    // of different directions by different amounts, so a surface area cannot be
                    // corrected afterwards by one factor.
                    return volume ? GetScaledMeshVolume(*mesh, scale[p]) : GetScaledMeshArea(*mesh, scale[p]);
                };
            });
        }
        case kShapeExtent: {
            // The support of the placed mesh along the own particle's
            // direction: the shape grows with its scale, whether or not the
            // size is "adjusted by scale".
            IParticleChannelPoint3R* direction = f.direction;
            // The direction input is required here, and without it there is no output, not even a
            // default.
            if (!direction) return nullptr;
            return Read<float>(f, pairing, 0.0f, [&](const ProxyEntry& e) {
                View<Quat> rotation = ViewOf<Quat>(e.container, PARTICLECHANNEL_ORIENTATION);
                View<Point3> scale = ViewOf<Point3>(e.container, PARTICLECHANNEL_SCALE);
                // This is the one accessor that uses the own index i: the mesh belongs to proxy
                // particle p, the direction to own particle i. EvaluateInputProxy therefore allows
                // a global result only when the direction is global too.
                return [shapes = shapesOf(e), rotation, scale, direction](int p, int i) {
                    const Mesh* mesh = shapes ? shapes->GetValue(p) : nullptr;
                    if (!mesh) return 0.0f;
                    // An entry without rotations or scales passes null for them, so the measure
                    // still works on a mesh that has only one of them or neither.
                    return PlacedExtent(mesh, PlacementMatrix(rotation.At(p), scale.At(p)), direction->GetValue(i));
                };
            });
        }
        default:
            return nullptr;
    }
}

// ---- Script ----
IObject* ReadScript(int sub, const ProxyFrame& f, const ProxyPairing& pairing) {
    switch (sub) {
        case 0:
            return ReadChannel<int, int>(f, pairing, PARTICLECHANNEL_SCRIPTINTEGER, 0, Same{});
        case 1:
            return ReadChannel<float, float>(f, pairing, PARTICLECHANNEL_SCRIPTFLOAT, 0.0f, Same{});
        case 2:
            return ReadChannel<Point3, Point3>(f, pairing, PARTICLECHANNEL_SCRIPTVECTOR, kZeroPoint, Same{});
        case 3:
        case 4:
        case 5: {
            // Sub-types 3, 4 and 5 become components 0, 1 and 2 of the script vector.
            const int k = sub - 3;
            return ReadChannel<float, Point3>(f, pairing, PARTICLECHANNEL_SCRIPTVECTOR, 0.0f,
                                              [k](const Point3& v) { return v[k]; });
        }
        case 6:
            return ReadChannel<Matrix3, Matrix3>(f, pairing, PARTICLECHANNEL_SCRIPTMATRIX, IdentityMatrix(), Same{});
        case 7:
        case 8:
        case 9:
        case 10: {
            // Sub-types 7 to 10 become rows 0 to 3 of the script matrix, so 10 reads the fourth
            // row, the translation.
            const int row = sub - 7;
            return ReadChannel<Point3, Matrix3>(f, pairing, PARTICLECHANNEL_SCRIPTMATRIX, kZeroPoint,
                                                [row](const Matrix3& m) { return m.GetRow(row); });
        }
        default:
            return nullptr;
    }
}

// ---- TM ----
// An entry without positions gives the default to the particles that read
// it; the others keep their transforms.
IObject* ReadTM(int sub, const ProxyFrame& f, const ProxyPairing& pairing) {
    // The range is checked first because the row number is computed from it below: 0 is the whole
    // matrix, and 1 to 3 are rows 0 to 2.
    if (sub < 0 || sub > 3) return nullptr;
    auto tmMaker = [](const ProxyEntry& e) {
        View<Point3> position = ViewOf<Point3>(e.container, PARTICLECHANNEL_POSITION);
        View<Quat> rotation = ViewOf<Quat>(e.container, PARTICLECHANNEL_ORIENTATION);
        View<Point3> scale = ViewOf<Point3>(e.container, PARTICLECHANNEL_SCALE);
        return [position, rotation, scale](int p, Matrix3& tm) {
            // The position is the one required channel. Rotation and scale are optional and are
            // passed on as null when the entry lacks them.
            if (!position) return false;
            tm = ParticleTM(position[p], rotation.At(p), scale.At(p));
            return true;
        };
    };
    if (sub == 0)
        return Read<Matrix3>(f, pairing, IdentityMatrix(), [&](const ProxyEntry& e) {
            return [tm = tmMaker(e)](int p, int) {
                Matrix3 m;
                // When tm returns false it has not written m, so the default is returned in its
                // place.
                return tm(p, m) ? m : IdentityMatrix();
            };
        });
    const int row = sub - 1;
    return Read<Point3>(f, pairing, kZeroPoint, [&](const ProxyEntry& e) {
        return [tm = tmMaker(e), row](int p, int) {
            Matrix3 m;
            return tm(p, m) ? m.GetRow(row) : kZeroPoint;
        };
    });
}

// ---- Mapping, vertex colour ----
// The first UVW value of the proxy particle's list in the map channel,
// whatever the list's length.
template <class T, class F>
IObject* ReadMap(int mapChannel, const ProxyFrame& f, const ProxyPairing& pairing, const T& fallback, F convert) {
    // The map channel is looked up once per entry, so one system may have the mapping while
    // another lacks it and gives its particles the default.
    return Read<T>(f, pairing, fallback, [&](const ProxyEntry& e) {
        auto* mapping = StandardChannel<IParticleChannelMappingR>(e.container, PARTICLECHANNEL_MAPPING);
        // Support is asked for before the channel is fetched, so an unsupported map number leaves
        // map null and leads to the default.
        IParticleChannelMapR* map =
            mapping && mapping->GetMapSupport(mapChannel) ? mapping->GetMapReadChannel(mapChannel) : nullptr;
        return [map, fallback, convert](int p, int) -> T {
            Point3 uvw;
            return map && UVWListValue(map->GetUVVert(p), UVWListRule::kFirstOfAny, uvw) ? T(convert(uvw)) : fallback;
        };
    });
}

// Type 0 gives the whole UVW point, and types 1 to 3 give components 0 to 2 as floats. Other types
// give no output.
IObject* ReadMapping(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing) {
    const int t = s.property.mappingType;
    const int m = s.property.mapChannel;
    if (t == 0) return ReadMap<Point3>(m, f, pairing, kZeroPoint, Same{});
    if (t < 1 || t > 3) return nullptr;
    const int k = t - 1;
    return ReadMap<float>(m, f, pairing, 0.0f, [k](const Point3& v) { return v[k]; });
}

// ---- Selected By Group ----
IObject* ReadGroup(const InputProxySettings& s, const ProxyFrame& f, const ProxyPairing& pairing,
                   ICVNGlobalData* globals) {
    using PTV = PreciseTimeValue;
    const int g = s.property.groupType;
    IPFGroupSelection* group = GroupSelectionFromNode(s.property.groupSelectionOperator);
    // Without an operator the output still has the type its setting promises: a time for type 2, a
    // boolean otherwise.
    if (!group) return g == 2 ? Global<PTV>(f.count, kTimeZero) : Global<bool>(f.count, false);
    // The handle is the key under which an entry's container files this operator's status. The
    // same key is looked up in each entry.
    const int key = group->GetSelectionHandle();
    // The key's status and switch-time sub-channels of an entry.
    struct Keyed {
        const IParticleChannelValueR<bool>* status = nullptr;
        const IParticleChannelValueR<PTV>* switched = nullptr;
    };
    // The result may be partly filled. Status and switch time stay null when the keyed channel or
    // the key is missing, and the switch time alone stays null when there is no time channel, so
    // the accessors test the members they use.
    auto keyedOf = [key](const ProxyEntry& e) {
        Keyed k;
        auto* keyed = dynamic_cast<IParticleChannelKeyedGroup*>(e.container->GetInterface(kKeyedGroupChannelInterfaceID));
        if (!keyed) return k;
        IObject* statusChannel = nullptr;
        const int index = keyed->FindEntry(key, &statusChannel);
        if (!statusChannel || index < 0) return k;
        k.status =
            dynamic_cast<IParticleChannelValueR<bool>*>(statusChannel->GetInterface(ParticleReadID(kBoolChannelWord)));
        if (IObject* timeChannel = keyed->GetTimeChannel(index))
            k.switched =
                dynamic_cast<IParticleChannelValueR<PTV>*>(timeChannel->GetInterface(ParticleReadID(kPTVChannelWord)));
        return k;
    };
    if (g == 2)
        return Read<PTV>(f, pairing, kTimeZero, [&](const ProxyEntry& e) {
            // The switch time is enough here; the status is not consulted.
            return [k = keyedOf(e)](int p, int) { return k.switched ? k.switched->GetValue(p) : kTimeZero; };
        });
    // The bounds of the step are needed for the status before the step. Without global data both
    // are zero.
    const PTV start = globals ? globals->GetTimeStart() : kTimeZero;
    const PTV end = globals ? globals->GetTimeEnd() : kTimeZero;
    // Type 1 asks for the status as it stands after the step. The remaining types, with 2 already
    // handled above, ask for the one before it.
    const bool post = g == 1;
    return Read<bool>(f, pairing, false, [&](const ProxyEntry& e) {
        return [k = keyedOf(e), post, start, end](int p, int) {
            // Both sub-channels are required even for the status after the step, which does not
            // itself use the switch time.
            if (!k.status || !k.switched) return false;
            const bool selected = k.status->GetValue(p);
            // The stored status is the later one. The earlier one is worked out from it, the
            // moment it last switched and the bounds of the step.
            return post ? selected : PreStepStatus(selected, k.switched->GetValue(p), start, end);
        };
    });
}

}  // namespace

// The entry point: it builds the pairing once and hands it to the one reader that the data type
// selects. The readers differ in channel and conversion, while defaults, global results and
// threading are settled in Read.
IObject* EvaluateInputProxy(const InputProxySettings& s, const ProxyFrame& f, ICVNGlobalData* globals) {
    // With no own particles or no entries there is no output. Past this point entry 0 exists.
    if (f.count < 1 || f.entries.empty()) return nullptr;
    std::vector<int> counts;
    counts.reserve(f.entries.size());
    for (const ProxyEntry& e : f.entries) counts.push_back(e.count);
    // The extent depends on the own particle through its direction. Two particles paired with the
    // same proxy particle but with directions along X and Z can read different values, so one
    // global value is allowed only for one global direction.
    const bool extent = s.dataType == kProxyShape && s.property.shapeType == kShapeExtent;
    const bool allowGlobal = !extent || (f.direction && f.direction->IsGlobal());
    // Selected By Group without an operator reads nothing: no pairing.
    if (s.dataType == kProxySelectedByGroup && !GroupSelectionFromNode(s.property.groupSelectionOperator))
        return ReadGroup(s, f, ProxyPairing(), globals);
    const ProxyPairing pairing = PairProxyParticles(f.count, f.filter, counts, f.inputs, allowGlobal);
    const InputStandardSettings& p = s.property;
    switch (s.dataType) {
        case kProxyID:
            return ReadID(s, f, pairing);
        case kProxyTime:
            return ReadTime(s, f, pairing);
        case kProxyPosition:
            // The false flag means that position offers no magnitude, unlike speed and
            // acceleration.
            return ReadVector(p.positionType, false, PARTICLECHANNEL_POSITION, f, pairing);
        case kProxySpeed:
            return ReadVector(p.speedType, true, PARTICLECHANNEL_SPEED, f, pairing);
        case kProxyRotation:
            return ReadRotation(p.rotationType, f, pairing);
        case kProxySpin:
            return ReadSpin(p.spinType, f, pairing);
        case kProxyScale:
            return ReadScale(p.scaleType, f, pairing);
        case kProxySize:
            return ReadSize(s, f, pairing);
        case kProxyShape:
            return ReadShape(s, f, pairing);
        case kProxyScript:
            return ReadScript(p.scriptType, f, pairing);
        case kProxyTM:
            return ReadTM(p.tmType, f, pairing);
        case kProxyMaterialIndex:
            return ReadChannel<int, int>(f, pairing, PARTICLECHANNEL_MTLINDEX, 0, Same{});
        case kProxyMapping:
            return ReadMapping(s, f, pairing);
        case kProxyVertexColor:
            // Vertex colours are read as the UVW values of map channel 0, with the mapping
            // reader's rule for the list.
            return ReadMap<Point3>(0, f, pairing, kZeroPoint, Same{});
        case kProxySelected:
            return ReadChannel<bool, bool>(f, pairing, PARTICLECHANNEL_SELECTION, false, Same{});
        case kProxySelectedByGroup:
            return ReadGroup(s, f, pairing, globals);
        case kProxyAccel:
            return ReadVector(p.accelerationType, true, PARTICLECHANNEL_ACCELERATION, f, pairing);
        case kProxyMass:
            // The default mass is 1, not 0 as in the other float readers, so an unpaired particle
            // still has a mass that can be divided by.
            return ReadChannel<float, float>(f, pairing, PARTICLECHANNEL_MASS, 1.0f, Same{});
        default:
            return nullptr;
    }
}

}  // namespace SubOperators
