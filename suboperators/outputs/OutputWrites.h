// The arithmetic of the output sub-operators, apart from their blocks and
// sockets: how a value reaches a particle channel, and the small value rules
// the outputs apply on the way (unit axes, component replacement, speed
// magnitudes, scale averages, spawn tables, data handles).
//
// A source is read as a ValueStream: a pointer and a step of 0 (one global
// value) or 1 (one value per particle), so that the write loops index it the
// same way whatever the source is and choose nothing per particle. The write
// patterns take the target's writable span once and loop over it; the global
// case writes one value and never expands the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/InterfaceCast.h"
#include "host/base/ParallelFor.h"
#include "host/math/Point3.h"
#include "host/particles/ParticleChannel.h"

namespace SubOperators {

// One value for every particle (step 0) or one per particle (step 1), and
// the channel it was read from (when there is one), so that a whole copy can
// share the channel's values instead.
template <class T>
struct ValueStream {
    const T* data = nullptr;
    std::size_t step = 0;
    const IParticleChannelValueR<T>* channel = nullptr;

    const T& operator[](std::size_t i) const { return data[i * step]; }
    bool IsGlobal() const { return step == 0; }
    explicit operator bool() const { return data != nullptr; }
};

// The stream of a channel's values for n particles. Empty (false) when there
// is no channel, or when a per-particle channel holds fewer than n values, so
// that no loop over n can read past its end.
template <class T>
ValueStream<T> StreamOf(const IParticleChannelValueR<T>* read, int n) {
    if (!read) return {};
    if (read->IsGlobal()) return {&read->GetValue(), 0};
    std::span<const T> values = read->GetValues();
    if (n < 0 || values.size() < static_cast<std::size_t>(n)) return {};
    return {values.data(), 1, read};
}

// What a filter leaves to write: nothing, every particle, or the particles
// whose filter value is true.
enum class FilterKind { Closed, Open, PerParticle };

struct FilterView {
    FilterKind kind = FilterKind::Open;
    ValueStream<bool> pass;  // set for PerParticle
};

// The filter that a Boolean read interface gives for n particles: no
// interface counts as no filter, a global value opens or closes all, and a
// per-particle filter too short for n particles lets nothing through.
FilterView MakeFilterView(const IParticleChannelValueR<bool>* read, int n);

// Sets value(i, old) for every particle i < n that the filter passes. Each
// value depends on particle i alone, so a large container's particles are
// split over the worker threads.
template <class T, class Fn>
void WriteEach(IParticleChannelValueW<T>* target, int n, const FilterView& filter, Fn& value) {
    std::span<T> out = target->GetWritableValues();
    const std::size_t count = std::min(out.size(), static_cast<std::size_t>(n));
    T* values = out.data();
    if (filter.kind == FilterKind::PerParticle) {
        const ValueStream<bool>& pass = filter.pass;
        zava::ParallelFor(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (pass[i]) values[i] = value(i, values[i]);
        });
    } else {
        zava::ParallelFor(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) values[i] = value(i, values[i]);
        });
    }
}

// Pattern F: with a per-particle filter only the passing particles are set;
// without one, one global value when every source is global, else every
// particle. value(i, old) gives particle i's new value from its old one; in
// the global case old is the target's global value (or the default).
template <class T, class Fn>
void WriteFiltered(IParticleChannelValueW<T>* target, const IParticleChannelValueR<T>* oldRead, int n,
                   const FilterView& filter, bool allGlobal, Fn value) {
    if (filter.kind == FilterKind::Closed || n < 1) return;
    if (filter.kind == FilterKind::Open && allGlobal) {
        T old = oldRead ? oldRead->GetValue() : T{};
        target->SetValue(value(0, old));
        return;
    }
    WriteEach<T>(target, n, filter, value);
}

// Pattern P: always per particle (the passing ones with a filter).
template <class T, class Fn>
void WritePerParticle(IParticleChannelValueW<T>* target, int n, const FilterView& filter, Fn value) {
    if (filter.kind == FilterKind::Closed || n < 1) return;
    WriteEach<T>(target, n, filter, value);
}

// Without a filter, a per-particle source read from a channel, for a target
// of the same count: the target takes the source's values as its own in
// O(1), shared until either side writes. False, nothing done, otherwise.
template <class T>
bool ShareWhole(IParticleChannelValueW<T>* target, const ValueStream<T>& source, int n, const FilterView& filter) {
    if (filter.kind != FilterKind::Open || source.IsGlobal() || !source.channel || n < 1) return false;
    if (source.channel->GetValues().size() != static_cast<std::size_t>(n)) return false;
    const auto* amount = InterfaceCast<const IParticleChannelAmountR>(target);
    if (!amount || amount->Count() != n) return false;
    return target->ShareValues(*source.channel);
}

// Copies a source into a channel: the passing particles with a filter, one
// global value for a global source without a filter, else every particle.
template <class T>
void CopyValues(IParticleChannelValueW<T>* target, ValueStream<T> source, int n, const FilterView& filter) {
    if (ShareWhole(target, source, n, filter)) return;
    WriteFiltered<T>(target, nullptr, n, filter, source.IsGlobal(), [&](std::size_t i, const T&) { return source[i]; });
}

// ---- value rules ----

// The zero vector gives the Z axis; a vector of squared length exactly 1 is
// kept; any other is normalised.
Point3 UnitAxis(const Point3& v);
// v with component c (0 X, 1 Y, 2 Z) replaced by r.
Point3 WithComponent(Point3 v, int c, float r);
// old scaled to length r; a vector at rest becomes (r, 0, 0).
Point3 WithMagnitude(const Point3& old, float r);
// old scaled so that its components average r. A zero component sum (or no
// old scale) gives (r, r, r): dividing by it would make the scale infinite.
// Inline: it runs once per particle inside the scale write's loop.
inline Point3 ScaleToAverage(const Point3& old, float r) {
    const float sum = old.x + old.y + old.z;
    if (sum == 0.0f) return Point3(r, r, r);
    const float factor = 3.0f * r / sum;
    return Point3(old.x * factor, old.y * factor, old.z * factor);
}

// ---- spawning ----

// The spawn table of Amount Change: for a passing particle its input (plus 1
// when the input is additive), for any other 1, negatives as 0; and the sum,
// in 64 bits so that large inputs cannot wrap around past the limit check.
struct SpawnTable {
    std::vector<int> amounts;
    std::int64_t total = 0;
};
SpawnTable MakeSpawnTable(ValueStream<int> input, const FilterView& filter, int n, bool additive);

// Whether a system of systemCount particles, of which n are in the
// container, may grow to hold total in their place without passing limit.
bool SpawnFitsLimit(std::int64_t systemCount, int n, std::int64_t total, std::int64_t limit);

// ---- data handles ----

// A data handle: the low 20 bits of the eleventh draw of a generator seeded
// with seconds + salt (wrapping 32-bit sum), after ten discarded draws.
int DrawDataHandle(std::uint32_t seconds, std::uint32_t salt);

}  // namespace SubOperators
