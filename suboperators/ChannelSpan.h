// One channel bound for a loop over particles: a per-particle channel reads
// its value span, a global channel its one value through a stride of zero,
// so a loop body reads `span(i)` either way without a branch.
//
// Not copyable: in the global case the data pointer points into the object.
#pragma once

#include <cstddef>
#include <span>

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

}  // namespace SubOperators
