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

}  // namespace SubOperators
