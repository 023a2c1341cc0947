// One channel bound for a loop over particles: a per-particle channel reads
// its value span, a global channel its one value through a stride of zero,
// so a loop body reads `span(i)` either way without a branch. The write side
// is FillChannel: a result channel gets one global value when the result is
// global and every particle is selected, else a value per selected particle.
//
// ChannelSpan is not copyable: in the global case the data pointer points
// into the object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "host/base/ParallelFor.h"
#include "host/particles/ParticleChannel.h"

namespace SubOperators {

template <class V>
struct ChannelSpan {
    ChannelSpan() = default;
    ChannelSpan(const ChannelSpan&) = delete;
    ChannelSpan& operator=(const ChannelSpan&) = delete;

    // False without a read interface or when the channel holds fewer than
    // count values.
    bool Bind(IParticleChannelValueR<V>* read, int count) {
        if (!read) return false;
        global = read->IsGlobal();
        if (global) {
            single = read->GetValue();
            data = &single;
            stride = 0;
            return true;
        }
        std::span<const V> values = read->GetValues();
        if (values.size() < static_cast<std::size_t>(count)) return false;
        data = values.data();
        stride = 1;
        return true;
    }
    const V& operator()(int i) const { return data[static_cast<std::size_t>(i) * stride]; }

    V single{};
    const V* data = nullptr;
    std::size_t stride = 0;
    bool global = false;
};

// Which particles a computation writes: all of them, or those whose filter
// value is true.
struct ParticleSelection {
    const bool* mask = nullptr;  // null: every particle
    int count = 0;
};

// Writes value(i) into a result channel. A global result with every particle
// selected becomes the channel's one global value; a global result under a
// per-particle filter is computed once and written to the selected particles
// only; otherwise each selected particle gets its own value. Unselected
// particles keep the channel's initial values, and particles beyond the
// channel's size are never written.
template <class V, class F>
void FillChannel(IParticleChannelValueW<V>* out, const ParticleSelection& selection, bool global, F&& value) {
    if (global && !selection.mask) {
        out->SetValue(value(0));
        return;
    }
    std::span<V> values = out->GetWritableValues();
    const int n = std::min(selection.count, static_cast<int>(values.size()));
    if (global) {
        const V one = value(0);
        for (int i = 0; i < n; ++i)
            if (selection.mask[i]) values[static_cast<std::size_t>(i)] = one;
        return;
    }
    if (!selection.mask) {
        for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = value(i);
        return;
    }
    for (int i = 0; i < n; ++i)
        if (selection.mask[i]) values[static_cast<std::size_t>(i)] = value(i);
}

// The per-particle values of a result channel, cut into ranges over the
// worker threads: range(values, mask, begin, end) writes the selected
// particles of [begin, end).
template <class V, class Range>
void FillRanges(IParticleChannelValueW<V>* out, const ParticleSelection& selection, Range&& range) {
    std::span<V> values = out->GetWritableValues();
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(selection.count, static_cast<int>(values.size()))));
    V* dst = values.data();
    const bool* mask = selection.mask;
    zava::ParallelFor(n, [&](std::size_t begin, std::size_t end) { range(dst, mask, begin, end); });
}

// FillChannel for a value(i) that reads particle i's inputs and nothing it
// changes (no memo, no draw): a large container's particles are split over
// the worker threads, with the same values one thread gives. `threads`
// false keeps one thread, for a value(i) that reads the host (a parameter
// sampled at particle i's time).
template <class V, class F>
void FillChannelParallel(IParticleChannelValueW<V>* out, const ParticleSelection& selection, bool global, F&& value,
                         bool threads = true) {
    if (global || !threads) {
        FillChannel(out, selection, global, value);
        return;
    }
    FillRanges(out, selection, [&](V* dst, const bool* mask, std::size_t begin, std::size_t end) {
        if (!mask) {
            for (std::size_t i = begin; i < end; ++i) dst[i] = value(static_cast<int>(i));
        } else {
            for (std::size_t i = begin; i < end; ++i)
                if (mask[i]) dst[i] = value(static_cast<int>(i));
        }
    });
}

// FillChannelParallel for a value(state, i) that keeps a memo in `state`
// (the last transform it decomposed, say): every range of particles starts
// from its own copy of `initial`, so no two threads share a memo, and a memo
// that only saves work gives the values it would give on one thread.
template <class V, class State, class F>
void FillChannelWithState(IParticleChannelValueW<V>* out, const ParticleSelection& selection, bool global,
                          const State& initial, F&& value, bool threads = true) {
    if (global || !threads) {
        State state = initial;
        FillChannel(out, selection, global, [&](int i) { return value(state, i); });
        return;
    }
    FillRanges(out, selection, [&](V* dst, const bool* mask, std::size_t begin, std::size_t end) {
        State state = initial;
        for (std::size_t i = begin; i < end; ++i)
            if (!mask || mask[i]) dst[i] = value(state, static_cast<int>(i));
    });
}

}  // namespace SubOperators
