// Integration loops over the position, speed, orientation, spin and time
// channels of a container. Each particle moves by its own channels alone, so
// the whole-container loops split large containers over the worker threads.
#include "host/particles/ParticleIntegrator.h"

#include "host/base/ParallelFor.h"
#include "host/particles/ParticleChannels.h"

#include <cmath>

namespace {

// Gathers the channels of one container that an integration needs, for the three Proceed overloads
// below. The constructor looks each channel up by id, then clears the pointers of motions whose
// partner channels are absent, so the overloads test one pointer per motion: positionW for moving,
// accelR for changing speed, orientationW for turning. All three work in the order position,
// speed, orientation, time, because a move must see the speed from the start of the span and dt
// comes from the old times. The struct holds plain pointers and releases nothing.
struct Channels {
    IParticleChannelPTVR* timeR = nullptr;
    IParticleChannelPTVW* timeW = nullptr;
    IParticleChannelPoint3W* positionW = nullptr;
    IParticleChannelPoint3R* speedR = nullptr;
    IParticleChannelPoint3W* speedW = nullptr;
    IParticleChannelPoint3R* accelR = nullptr;
    IParticleChannelQuatW* orientationW = nullptr;
    IParticleChannelAngAxisR* spinR = nullptr;
    int count = 0;

    explicit Channels(IObject* container) {
        if (!container) return;
        auto* amount = static_cast<IParticleChannelAmountR*>(container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
        // Without an amount interface the count stays 0: the whole-container overload then changes
        // nothing, and the single-particle one rejects every index.
        count = amount ? amount->Count() : 0;
        timeR = static_cast<IParticleChannelPTVR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME)));
        timeW = static_cast<IParticleChannelPTVW*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_TIME)));
        positionW =
            static_cast<IParticleChannelPoint3W*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_POSITION)));
        speedR = static_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED)));
        speedW = static_cast<IParticleChannelPoint3W*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_SPEED)));
        accelR = static_cast<IParticleChannelPoint3R*>(
            container->GetInterface(ParticleReadID(PARTICLECHANNEL_ACCELERATION)));
        orientationW =
            static_cast<IParticleChannelQuatW*>(container->GetInterface(ParticleWriteID(PARTICLECHANNEL_ORIENTATION)));
        spinR = static_cast<IParticleChannelAngAxisR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_SPIN)));
        // Acceleration acts through the speed it changes: without a speed
        // channel to keep that speed it is not integrated at all.
        if (!accelR || !speedR || !speedW) accelR = nullptr;
        // Position can only move by a speed, so a non-null positionW later guarantees that speedR
        // can be read without another test.
        if (!positionW || !speedR) positionW = nullptr;
        // The comma makes both assignments part of the if: orientation and spin are kept together
        // or dropped together, so testing orientationW alone covers spinR.
        if (!orientationW || !spinR) orientationW = nullptr, spinR = nullptr;
    }
};

// Ticks from `from` to `to`, as a float.
inline float TicksBetween(const PreciseTimeValue& from, const PreciseTimeValue& to) {
    // Whole ticks are subtracted as 64-bit integers and fractions as doubles, and only the
    // difference is narrowed to float, so large absolute times lose no precision. From tick 100
    // fraction 0.25 to tick 260 fraction 0.75 gives 160 + 0.5 = 160.5. A target before the start
    // gives a negative span.
    return static_cast<float>(static_cast<double>(static_cast<long long>(to.Tick()) - from.Tick()) +
                              (static_cast<double>(to.Fraction()) - static_cast<double>(from.Fraction())));
}

// Turns an orientation by the spin's angle per tick times dt about the spin's axis: 0.01 per tick
// over 160 ticks is an angle of 1.6.
inline Quat Turn(const Quat& orientation, const AngAxis& spin, float dt) {
    float angle = spin.angle * dt;
    // With no angle to turn, the orientation comes back unchanged and the spin's axis is never
    // used.
    if (angle == 0.0f) return orientation;
    return orientation * QFromAngAxis(angle, spin.axis);
}

// Moves one particle by dt ticks: with an acceleration a, the exact motion
// under a constant a over the span (p += v dt + a dt^2 / 2, v += a dt), so
// the result does not depend on how a span is cut into steps.
inline void Move(Point3& position, const Point3& speed, const Point3& accel, float dt) {
    // The speed must be the one from the start of the span, so callers update speed afterwards.
    // With v = 2, a = 0.5, dt = 4 the move is 8 + 4 = 12. Cut into two steps of 2 it is 4 + 1,
    // then, with v now 3, 6 + 1: again 12.
    position += speed * dt + accel * (0.5f * dt * dt);
}

// A global zero acceleration (what a freshly made channel holds) moves
// nothing; leaving it out keeps the plain speed loops.
inline bool Accelerates(const IParticleChannelPoint3R* accel) {
    // IsGlobal comes first because only a global channel has one value that speaks for all
    // particles. A per-particle channel full of zeros still counts as accelerating; its values are
    // not scanned.
    return accel && !(accel->IsGlobal() && accel->GetValue() == Point3(0, 0, 0));
}

}  // namespace

// Brings every particle to one target time. It fails only when the container lacks a readable and
// writable time channel; other missing channels just skip their part.
bool ParticleIntegrator::Proceed(IObject* container, PreciseTimeValue time) {
    Channels c(container);
    if (!c.timeR || !c.timeW) return false;
    // An empty container succeeds before any channel is touched, so even its time channel keeps
    // its value.
    if (c.count == 0) return true;
    // Decided once, since it selects the position loop and also whether the speed channel is
    // written at all.
    const bool accelerates = Accelerates(c.accelR);
    // Each channel is computed anew from itself (out[i] = f(in[i])): where a
    // cached frame shares its values, the new ones go straight to memory of
    // the channel's own instead of into a copy made first.
    if (c.timeR->IsGlobal()) {
        // Every particle is at one time: one dt for all.
        float dt = TicksBetween(c.timeR->GetValue(), time);
        if (c.positionW) {
            const auto position = c.positionW->GetValuesToRewrite();
            const Point3* in = position.in.data();
            Point3* out = position.out.data();
            // When speed and acceleration are the same for all particles, so is the displacement:
            // it is worked out once and the loop only adds it.
            if (c.speedR->IsGlobal() && (!accelerates || c.accelR->IsGlobal())) {
                Point3 step = c.speedR->GetValue() * dt;
                if (accelerates) step += c.accelR->GetValue() * (0.5f * dt * dt);
                // Each worker gets its own index range [b, e) and writes only out[i] from entry i
                // of the inputs. Channel interfaces are called before the loop, never inside it,
                // so the workers touch plain memory only.
                zava::ParallelFor(position.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) out[i] = in[i] + step;
                });
            } else if (!accelerates) {
                const Point3* speed = c.speedR->GetValues().data();
                zava::ParallelFor(position.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) out[i] = in[i] + speed[i] * dt;
                });
            } else {
                // One of the two channels may still be global here; both are read through
                // GetValues because the loop needs an entry per particle.
                std::span<const Point3> speed = c.speedR->GetValues();
                std::span<const Point3> accel = c.accelR->GetValues();
                zava::ParallelFor(position.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) {
                        Point3 p = in[i];
                        Move(p, speed[i], accel[i], dt);
                        out[i] = p;
                    }
                });
            }
        }
        // Comes after the position block, which needed the old speeds.
        if (accelerates) {
            if (c.speedR->IsGlobal() && c.accelR->IsGlobal()) {
                // A shared speed under a shared acceleration stays shared, so one value is written
                // rather than one per particle.
                c.speedW->SetValue(c.speedR->GetValue() + c.accelR->GetValue() * dt);
            } else {
                std::span<const Point3> accel = c.accelR->GetValues();
                const auto speed = c.speedW->GetValuesToRewrite();
                const Point3* in = speed.in.data();
                Point3* out = speed.out.data();
                zava::ParallelFor(speed.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) out[i] = in[i] + accel[i] * dt;
                });
            }
        }
        if (c.orientationW) {
            const auto orientation = c.orientationW->GetValuesToRewrite();
            const Quat* in = orientation.in.data();
            Quat* out = orientation.out.data();
            std::span<const AngAxis> spin = c.spinR->GetValues();
            zava::ParallelFor(orientation.out.size(), [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) out[i] = Turn(in[i], spin[i], dt);
            });
        }
    } else {
        // Particles stand at different times, so each loop below derives dt per particle from this
        // span. The time channel must therefore stay unwritten until position, speed and
        // orientation are all done.
        std::span<const PreciseTimeValue> times = c.timeR->GetValues();
        if (c.positionW) {
            const auto position = c.positionW->GetValuesToRewrite();
            const Point3* in = position.in.data();
            Point3* out = position.out.data();
            std::span<const Point3> speed = c.speedR->GetValues();
            if (accelerates) {
                std::span<const Point3> accel = c.accelR->GetValues();
                zava::ParallelFor(position.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) {
                        Point3 p = in[i];
                        Move(p, speed[i], accel[i], TicksBetween(times[i], time));
                        out[i] = p;
                    }
                });
            } else {
                zava::ParallelFor(position.out.size(), [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i) out[i] = in[i] + speed[i] * TicksBetween(times[i], time);
                });
            }
        }
        if (accelerates) {
            std::span<const Point3> accel = c.accelR->GetValues();
            const auto speed = c.speedW->GetValuesToRewrite();
            const Point3* in = speed.in.data();
            Point3* out = speed.out.data();
            zava::ParallelFor(speed.out.size(), [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) out[i] = in[i] + accel[i] * TicksBetween(times[i], time);
            });
        }
        if (c.orientationW) {
            const auto orientation = c.orientationW->GetValuesToRewrite();
            const Quat* in = orientation.in.data();
            Quat* out = orientation.out.data();
            std::span<const AngAxis> spin = c.spinR->GetValues();
            zava::ParallelFor(orientation.out.size(), [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) out[i] = Turn(in[i], spin[i], TicksBetween(times[i], time));
            });
        }
    }
    // All particles are now at one time.
    c.timeW->SetValue(time);
    return true;
}

// Brings one particle to the target time and leaves the others alone. Unlike the whole-container
// overload, it also fails for an index outside [0, count).
bool ParticleIntegrator::Proceed(IObject* container, PreciseTimeValue time, int index) {
    Channels c(container);
    if (!c.timeR || !c.timeW || index < 0 || index >= c.count) return false;
    float dt = TicksBetween(c.timeR->GetValue(index), time);
    // No Accelerates test here: for a single particle a zero acceleration simply adds nothing, and
    // a missing channel is treated as zero.
    const Point3 accel = c.accelR ? c.accelR->GetValue(index) : Point3(0, 0, 0);
    if (c.positionW) {
        // Channels keeps only the write side of position, so the current value needs its read
        // interface, looked up here.
        auto* positionR =
            static_cast<IParticleChannelPoint3R*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        Point3 p = positionR->GetValue(index);
        Move(p, c.speedR->GetValue(index), accel, dt);
        c.positionW->SetValue(index, p);
    }
    // Follows the move, which had to read the speed before this line changes it.
    if (c.accelR) c.speedW->SetValue(index, c.speedR->GetValue(index) + accel * dt);
    if (c.orientationW) {
        auto* orientationR =
            static_cast<IParticleChannelQuatR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_ORIENTATION)));
        c.orientationW->SetValue(index, Turn(orientationR->GetValue(index), c.spinR->GetValue(index), dt));
    }
    c.timeW->SetValue(index, time);
    return true;
}

// Brings each marked particle to its own target time, times[i]. Unmarked particles keep their
// position, speed, orientation and time.
bool ParticleIntegrator::Proceed(IObject* container, const Tab<PreciseTimeValue>& times, const BitArray& marked) {
    Channels c(container);
    if (!c.timeR || !c.timeW) return false;
    // Only indices present in all three inputs are handled: with 10 particles, 8 times and 12
    // marks, particles 0 to 7 are considered and the last two stay as they are. Nothing to handle
    // counts as success.
    int limit = std::min({c.count, times.Count(), marked.GetSize()});
    if (limit <= 0) return true;
    const bool accelerates = Accelerates(c.accelR);
    // Copies of the current times, since writing the time channel may expand it.
    std::vector<PreciseTimeValue> current(c.timeR->GetValues().begin(), c.timeR->GetValues().begin() + limit);
    // Measures from the copied start time of particle i to its own target, so the three motion
    // blocks all see the same span.
    auto dt = [&](int i) { return TicksBetween(current[static_cast<size_t>(i)], times[i]); };
    if (c.positionW) {
        // Edits in place, unlike the whole-container overload: the loops skip unmarked particles,
        // whose existing values must survive.
        std::span<Point3> position = c.positionW->GetWritableValues();
        std::span<const Point3> speed = c.speedR->GetValues();
        if (accelerates) {
            std::span<const Point3> accel = c.accelR->GetValues();
            for (int i = 0; i < limit; ++i)
                if (marked[i]) Move(position[size_t(i)], speed[size_t(i)], accel[size_t(i)], dt(i));
        } else {
            for (int i = 0; i < limit; ++i)
                if (marked[i]) position[size_t(i)] += speed[size_t(i)] * dt(i);
        }
    }
    // Speed changes after the positions have used it, as in the other overloads.
    if (accelerates) {
        std::span<const Point3> accel = c.accelR->GetValues();
        std::span<Point3> speed = c.speedW->GetWritableValues();
        for (int i = 0; i < limit; ++i)
            if (marked[i]) speed[static_cast<size_t>(i)] += accel[static_cast<size_t>(i)] * dt(i);
    }
    if (c.orientationW) {
        std::span<Quat> orientation = c.orientationW->GetWritableValues();
        std::span<const AngAxis> spin = c.spinR->GetValues();
        for (int i = 0; i < limit; ++i)
            if (marked[i])
                orientation[static_cast<size_t>(i)] =
                    Turn(orientation[static_cast<size_t>(i)], spin[static_cast<size_t>(i)], dt(i));
    }
    // Only marked entries take their new time, so a particle's time is advanced exactly when its
    // motion was.
    std::span<PreciseTimeValue> out = c.timeW->GetWritableValues();
    for (int i = 0; i < limit; ++i)
        if (marked[i]) out[static_cast<size_t>(i)] = times[i];
    return true;
}
