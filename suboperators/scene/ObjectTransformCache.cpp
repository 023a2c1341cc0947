// The transform sources of the Object sub-operator (see the header).
#include "suboperators/scene/ObjectTransformCache.h"

#include <algorithm>
#include <cstdint>

#include "host/scene/INode.h"

namespace SubOperators {

// Supplies node transforms and inverses by object and tick, fetching from the host only when no
// kept result covers the tick. ObjectTransforms picks per-tick caches, one fixed entry or two
// reusable entries per object, and its answers point into that storage. FrozenTransforms copies
// such answers into a table, in the order Reset, Want, Fetch, At. A null node yields a default
// Matrix3.
ObjectTransformCache::ObjectTransformCache(INode* node, TimeValue a, TimeValue b)
    : node_(node), start_(std::min(a, b)), end_(std::max(a, b)) {
    fallbackValid_.SetEmpty();
    const size_t n = static_cast<size_t>(end_ - start_);
    transforms_.resize(n);
    inverses_.resize(n);
    Interval valid;
    valid.SetEmpty();
    for (TimeValue t = start_; t < end_; ++t) {
        const size_t i = static_cast<size_t>(t - start_);
        if (valid.InInterval(t) && i > 0) {
            transforms_[i] = transforms_[i - 1];
            inverses_[i] = inverses_[i - 1];
            continue;
        }
        // Starts each fetch from FOREVER so no limit carries over from the previous one; for a
        // null node it stays so, and later ticks just copy.
        valid = FOREVER;
        transforms_[i] = node_ ? node_->GetNodeTM(t, &valid) : Matrix3();
        inverses_[i] = Inverse(transforms_[i]);
    }
}

// The single entry is overwritten when a tick outside its validity is asked for, which also
// changes what earlier returned references show.
void ObjectTransformCache::Fallback(TimeValue t) {
    if (fallbackValid_.InInterval(t)) return;
    fallbackValid_ = FOREVER;
    fallback_ = node_ ? node_->GetNodeTM(t, &fallbackValid_) : Matrix3();
    fallbackInverse_ = Inverse(fallback_);
}

const Matrix3& ObjectTransformCache::GetTransform(TimeValue t) {
    if (InRange(t)) return transforms_[static_cast<size_t>(t - start_)];
    Fallback(t);
    return fallback_;
}

const Matrix3& ObjectTransformCache::GetInverseTransform(TimeValue t) {
    if (InRange(t)) return inverses_[static_cast<size_t>(t - start_)];
    Fallback(t);
    return fallbackInverse_;
}

ObjectTransforms::ObjectTransforms(const std::vector<INode*>& nodes, TransformSampling sampling, TimeValue start,
                                   TimeValue end)
    : nodes_(nodes), sampling_(sampling), slots_(nodes.size()) {
    switch (sampling) {
        case TransformSampling::kSubframe:
            for (INode* node : nodes_) caches_.push_back(std::make_unique<ObjectTransformCache>(node, start, end));
            break;
        case TransformSampling::kStatic:
            // Tick 0, once per object, whatever the objects do.
            for (size_t k = 0; k < nodes_.size(); ++k) {
                Entry& e = slots_[k].entries[0];
                e.tm = nodes_[k] ? nodes_[k]->GetNodeTM(0) : Matrix3();
                e.inverse = Inverse(e.tm);
                e.hasInverse = true;
                e.valid = FOREVER;
            }
            break;
        case TransformSampling::kValidity:
            // Empty intervals keep Get from taking an entry as a hit before its first fetch.
            for (Slots& s : slots_)
                for (Entry& e : s.entries) e.valid.SetEmpty();
            break;
    }
}

ObjectTransforms::~ObjectTransforms() = default;

SampledTransform ObjectTransforms::Get(int k, TimeValue t, bool inverse) {
    const size_t index = static_cast<size_t>(k);
    if (sampling_ == TransformSampling::kSubframe) {
        ObjectTransformCache& cache = *caches_[index];
        // Both calls use the same t, so outside the step the second finds the fallback just filled
        // by the first.
        SampledTransform s{&cache.GetTransform(t), &cache.GetInverseTransform(t), FOREVER};
        return s;
    }
    Slots& slots = slots_[index];
    if (sampling_ == TransformSampling::kStatic) {
        Entry& e = slots.entries[0];
        return {&e.tm, &e.inverse, FOREVER};
    }
    Entry* entry = nullptr;
    for (Entry& e : slots.entries)
        if (e.valid.InInterval(t)) entry = &e;
    if (!entry) {
        // Replaces the entry used longer ago, the first on a tie. If each transform holds for its
        // own tick only, asking 100, 95, 100, 95 fetches twice; a following 90 then replaces the
        // entry for 100.
        entry = slots.entries[0].used <= slots.entries[1].used ? &slots.entries[0] : &slots.entries[1];
        entry->valid = FOREVER;
        entry->tm = nodes_[index] ? nodes_[index]->GetNodeTM(t, &entry->valid) : Matrix3();
        // The stored inverse still belongs to the replaced transform until it is computed again.
        entry->hasInverse = false;
    }
    entry->used = ++clock_;
    if (inverse && !entry->hasInverse) {
        entry->inverse = Inverse(entry->tm);
        entry->hasInverse = true;
    }
    // The inverse pointer is set even if no inverse was asked for; its matrix matches tm only once
    // hasInverse is true.
    return {&entry->tm, &entry->inverse, entry->valid};
}

namespace {
// Entries of one table at most (objects x ticks): about 4 MB of slots.
constexpr std::size_t kMaxFrozenSlots = std::size_t(1) << 20;
}  // namespace

bool FrozenTransforms::Reset(int objects, TimeValue lo, TimeValue hi) {
    if (objects < 1 || hi < lo) return false;
    // Widened before subtracting so that distant ticks cannot overflow; both ends count, so -5..4
    // spans 10.
    const std::size_t span = static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo + 1);
    // Dividing the limit avoids an overflowing product: 3 objects allow 349525 ticks each. A
    // refusal leaves the previous table untouched.
    if (span > kMaxFrozenSlots / static_cast<std::size_t>(objects)) return false;
    objects_ = objects;
    lo_ = lo, hi_ = hi;
    span_ = span;
    slots_.assign(static_cast<std::size_t>(objects) * span, kUnwanted);
    entries_.clear();
    identity_.valid = FOREVER;
    return true;
}

void FrozenTransforms::Fetch(ObjectTransforms& source) {
    for (int k = 0; k < objects_; ++k)
        for (std::size_t d = 0; d < span_; ++d) {
            int& slot = slots_[static_cast<std::size_t>(k) * span_ + d];
            // Filled slots hold an index of 0 or more and are skipped, so a repeated Fetch adds
            // only newly wanted entries.
            if (slot != kWanted) continue;
            const SampledTransform s = source.Get(k, lo_ + static_cast<TimeValue>(d), true);
            slot = static_cast<int>(entries_.size());
            // Copied because the source may reuse its storage on a later Get. Growing the vector
            // can move the entries, so pointers from At should not be held across a Fetch.
            entries_.push_back({*s.tm, *s.inverse, s.valid});
        }
}

SampledTransform FrozenTransforms::At(int k, TimeValue t) const {
    // Neither k nor t is checked here, so t must pass Covers. Both negative marks, unwanted and
    // wanted, lead to identity_.
    const int slot = slots_[Slot(k, t)];
    const Entry& e = slot >= 0 ? entries_[static_cast<std::size_t>(slot)] : identity_;
    return {&e.tm, &e.inverse, e.valid};
}

}  // namespace SubOperators
