// Node transforms of the reference objects for one evaluation of the Object
// sub-operator. Node transforms are the expensive host call, so each source
// asks for as few as its sampling allows:
// - ObjectTransformCache (subframe sampling): the transform and its inverse
//   for every tick of the step, fetched up front (a tick whose transform is
//   still valid from the previous one is not fetched again), plus a one-entry
//   fallback for ticks outside the step;
// - ObjectTransforms: one source per evaluation over all objects, either
//   static (tick 0, once per object), subframe (a cache per object), or
//   validity-kept (a fetched transform is reused while the tick asked for lies
//   inside the validity interval the host returned with it).
// Nothing survives the evaluation.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/base/Interval.h"
#include "host/math/Matrix3.h"

class INode;

namespace SubOperators {

class ObjectTransformCache {
public:
    ObjectTransformCache(INode* node, TimeValue a, TimeValue b);
    const Matrix3& GetTransform(TimeValue t);
    const Matrix3& GetInverseTransform(TimeValue t);

private:
    bool InRange(TimeValue t) const { return t >= start_ && t < end_; }
    void Fallback(TimeValue t);

    INode* node_;
    TimeValue start_, end_;
    std::vector<Matrix3> transforms_, inverses_;
    Matrix3 fallback_, fallbackInverse_;
    Interval fallbackValid_;
};

enum class TransformSampling { kStatic, kSubframe, kValidity };

// One node transform and what came with it.
struct SampledTransform {
    const Matrix3* tm = nullptr;
    const Matrix3* inverse = nullptr;
    // The validity interval the host returned (FOREVER for static objects).
    Interval valid = FOREVER;
};

class ObjectTransforms {
public:
    ObjectTransforms(const std::vector<INode*>& nodes, TransformSampling sampling, TimeValue start, TimeValue end);
    ~ObjectTransforms();
    ObjectTransforms(const ObjectTransforms&) = delete;
    ObjectTransforms& operator=(const ObjectTransforms&) = delete;

    // TM(k, t); the inverse is computed only when `inverse` is asked for.
    SampledTransform Get(int k, TimeValue t, bool inverse = false);
    TransformSampling Sampling() const { return sampling_; }

private:
    // Validity-kept transforms: two entries per object, so a property that
    // compares a tick with an earlier one does not fetch both again for
    // every particle.
    struct Entry {
        Matrix3 tm, inverse;
        bool hasInverse = false;
        Interval valid;
        unsigned used = 0;
    };
    struct Slots {
        Entry entries[2];
    };

    std::vector<INode*> nodes_;
    TransformSampling sampling_;
    std::vector<std::unique_ptr<ObjectTransformCache>> caches_;
    std::vector<Slots> slots_;
    unsigned clock_ = 0;
};

// The transforms a loop over many particles will ask for, fetched before the
// loop on one thread, so that the loop only reads them and its particles can
// be split over the worker threads (the sources above change as they are
// asked, and the host's transforms are asked from one thread only). A table
// covers the ticks lo..hi of each object; the loop marks what it will ask
// (Want), Fetch asks the source for every marked entry in object and tick
// order, and At reads one. The entries hold what the source answered for
// that tick, inverse included.
class FrozenTransforms {
public:
    // False when objects x ticks would pass the table's limit (the loop then
    // stays on one thread with the source itself).
    bool Reset(int objects, TimeValue lo, TimeValue hi);
    bool Covers(TimeValue t) const { return t >= lo_ && t <= hi_; }
    void Want(int k, TimeValue t) {
        int& slot = slots_[Slot(k, t)];
        if (slot == kUnwanted) slot = kWanted;
    }
    // Fetches every entry wanted since the last Fetch.
    void Fetch(ObjectTransforms& source);
    // A fetched entry (an unfetched one answers the identity).
    SampledTransform At(int k, TimeValue t) const;

private:
    static constexpr int kUnwanted = -1, kWanted = -2;
    std::size_t Slot(int k, TimeValue t) const {
        return static_cast<std::size_t>(k) * span_ + static_cast<std::size_t>(t - lo_);
    }
    struct Entry {
        Matrix3 tm, inverse;
        Interval valid;
    };
    int objects_ = 0;
    TimeValue lo_ = 0, hi_ = -1;
    std::size_t span_ = 0;
    std::vector<int> slots_;  // per object and tick: an entry, or unwanted/wanted
    std::vector<Entry> entries_;
    Entry identity_;
};

}  // namespace SubOperators
