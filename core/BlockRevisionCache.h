#pragma once
// A value worked out from a parameter block, kept while the block's revision
// stays the same.
//
// The graph's step asks the same questions of the same blocks at every step
// (which sub-operators the operator holds, an output's phase and orders, the
// channels it writes), and the answers change only when the block does. A
// block's revision number changes with everything it answers: its values and
// references, the controllers it holds and every change they announce, undo
// and loading (see IParamBlock2::Revision). So an answer kept together with
// the block and the revision it was read at is true for as long as both are
// the same. Revision numbers are never reused, so a block freed and another
// made at its address can never pass for the old one.
//
// An answer that depends on time (a setting that may be animated) is kept
// under its time as well: the key.
#include <cstdint>

#include "host/params/IParamBlock2.h"

template <class T, class Key = int>
class BlockRevisionCache {
public:
    // The answer for the block (and key), worked out by compute() when the
    // kept one is of another block, revision or key. A null block is never
    // kept: compute() answers every time.
    template <class Compute>
    const T& Get(IParamBlock2* block, Compute&& compute, Key key = Key()) {
        if (block && block == block_ && block->Revision() == revision_ && key == key_) return value_;
        return Refill(block, compute, key);
    }

private:
    template <class Compute>
    [[gnu::noinline]] const T& Refill(IParamBlock2* block, Compute& compute, Key key) {
        // The revision taken before computing: should the computation itself
        // change the block, the next call works it out again.
        const std::uint64_t revision = block ? block->Revision() : 0;
        value_ = compute();
        block_ = block;
        revision_ = revision;
        key_ = key;
        return value_;
    }

    const IParamBlock2* block_ = nullptr;
    std::uint64_t revision_ = 0;
    Key key_{};
    T value_{};
};
