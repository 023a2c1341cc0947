// Per-object caches of the geometry queries: the object transform
// (TMCache), a copy of the object's mesh (MeshCache) and the mesh's
// bounding-sphere tree (BSTreeCache), each keyed by integer ticks.
//
// While one container is computed, the same object is asked for at the
// particles' own times again and again; the caches make each host evaluation
// and each tree build happen once per object and tick. All three share one
// shape (TimeCache): a static mode in which one entry answers every time, an
// optional slot per tick of an explicit range [start, end), and an overflow
// list, newest first, of at most 32 entries for every other time.
//
// Lifetimes: a cache lives for one computation. Whatever it hands out (a
// mesh, a tree) stays valid until the cache is cleared, even when a newer
// entry pushed it out of the overflow list: such payloads are kept aside and
// freed by Clear. A modifier-mode mesh cache is the exception: it keeps the
// meshes of the last two validity intervals it was asked for, so a caller
// that alternates between two times (t - dt and t) fetches each once and
// holds two copies, not one per switch. A mesh it hands out stays valid
// until the cache fetches a mesh for a third interval (at least until the
// next GetMesh call that asks for neither of the two kept ones).
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "host/base/Assert.h"
#include "host/base/ClassID.h"
#include "host/base/Interval.h"
#include "host/base/Time.h"
#include "host/math/Matrix3.h"
#include "suboperators/scene/SubOperators_BSTree.h"

class INode;
class Mesh;
class Modifier;

namespace SubOperators {

// The ticks [start, end) a cache or tree made at tick t stands for:
// [max(0, t - 20), t + 20), and [t - 20, t + 20) for a negative t (scene
// time may start before 0).
struct TickWindow {
    TimeValue start = 0;
    TimeValue end = 0;
    bool Contains(TimeValue t) const { return t >= start && t < end; }
};
TickWindow CacheWindowAt(TimeValue t);

template <class Payload>
struct TimeCacheEntry {
    Interval validity;  // empty unless the payload says how long it holds
    TimeValue time = 0;
    Payload payload{};
};

// The common shape. KeepEvicted: an entry pushed out of the overflow list
// is kept until Clear (its payload may still be in use).
template <class Payload, bool KeepEvicted>
class TimeCache {
public:
    using Entry = TimeCacheEntry<Payload>;
    static constexpr int kListLimit = 32;

    TimeCache(INode* node, bool isStatic) : node_(node), static_(isStatic) {}
    TimeCache(INode* node, TimeValue a, TimeValue b)
        : node_(node), rangeStart_(std::min(a, b)), rangeEnd_(std::max(a, b)) {
        slots_.resize(size_t(rangeEnd_ - rangeStart_));
    }
    virtual ~TimeCache() = default;
    TimeCache(const TimeCache&) = delete;
    TimeCache& operator=(const TimeCache&) = delete;

    INode* Node() const { return node_; }
    bool IsStatic() const { return static_; }
    TimeValue RangeStart() const { return rangeStart_; }
    TimeValue RangeEnd() const { return rangeEnd_; }
    int SlotCount() const { return int(slots_.size()); }
    bool HasSlots() const { return !slots_.empty(); }
    bool InSlotRange(TimeValue t) const { return HasSlots() && t >= rangeStart_ && t < rangeEnd_; }
    int ListCount() const { return int(list_.size()); }
    Entry* Head() const { return list_.empty() ? nullptr : list_.front().get(); }

    // The newest list entry whose validity holds t, or null.
    Entry* FindByInterval(TimeValue t) const {
        for (const auto& e : list_)
            if (e->validity.InInterval(t)) return e.get();
        return nullptr;
    }
    // The newest list entry made for tick t, or null.
    Entry* FindByTime(TimeValue t) const {
        for (const auto& e : list_)
            if (e->time == t) return e.get();
        return nullptr;
    }
    // Puts the entry at the head; beyond 32 entries the oldest one leaves.
    Entry* PushFront(std::unique_ptr<Entry> entry) {
        Entry* at = entry.get();
        list_.push_front(std::move(entry));
        if (int(list_.size()) > kListLimit) {
            if (KeepEvicted) evicted_.push_back(std::move(list_.back()));
            list_.pop_back();
        }
        return at;
    }
    // Slot i (tick RangeStart() + i); null when empty or out of range (the
    // latter is a broken invariant).
    Entry* Slot(int i) const {
        if (i < 0 || i >= SlotCount()) {
            HOST_ASSERT_FAILED();
            return nullptr;
        }
        return slots_[size_t(i)].get();
    }
    Entry* SetSlot(int i, std::unique_ptr<Entry> entry) {
        if (i < 0 || i >= SlotCount()) {
            HOST_ASSERT_FAILED();
            return nullptr;
        }
        slots_[size_t(i)] = std::move(entry);
        return slots_[size_t(i)].get();
    }
    // Frees every entry (list, slots, evicted) and the slot storage.
    void ClearEntries() {
        list_.clear();
        slots_.clear();
        slots_.shrink_to_fit();
        evicted_.clear();
    }

protected:
    void SetStatic(bool isStatic) { static_ = isStatic; }
    void SetRange(TimeValue start, TimeValue end) { rangeStart_ = start, rangeEnd_ = end; }

private:
    INode* node_ = nullptr;
    bool static_ = false;
    TimeValue rangeStart_ = -1, rangeEnd_ = -1;
    std::deque<std::unique_ptr<Entry>> list_;
    std::vector<std::unique_ptr<Entry>> slots_;
    std::vector<std::unique_ptr<Entry>> evicted_;
};

// ---- transforms ----

struct TMPayload {
    Matrix3 tm;
    Matrix3 inverse;
};

class TMCache : public TimeCache<TMPayload, false> {
public:
    // One entry made for tick 0 answers every time.
    static std::unique_ptr<TMCache> Static(INode* node);
    // One entry made for t; the window of t is recorded as the range (no slots).
    static std::unique_ptr<TMCache> AtTime(INode* node, TimeValue t);
    // One slot per tick of [min(a, b), max(a, b)); nothing fetched yet.
    static std::unique_ptr<TMCache> OverRange(INode* node, TimeValue a, TimeValue b);

    // The object transform after space warps at t, and its inverse.
    void GetTM(TimeValue t, Matrix3& tm);
    void GetInverseTM(TimeValue t, Matrix3& inverse);
    void Clear() { ClearEntries(); }

    // The entry made at t: the host's transform at t, valid over the
    // interval the host reports.
    static std::unique_ptr<Entry> MakeEntry(INode* node, TimeValue t);

private:
    using TimeCache::TimeCache;
    const Entry* Lookup(TimeValue t);
};

// ---- meshes ----

// Top modifiers whose result a mesh cache follows by the modifier's own
// local validity instead of caching per tick.
bool IsFollowedModifier(const Class_ID& id);

class MeshCache : public TimeCache<std::unique_ptr<Mesh>, true> {
public:
    static std::unique_ptr<MeshCache> Static(INode* node, bool renderNormals);
    static std::unique_ptr<MeshCache> AtTime(INode* node, TimeValue t, bool renderNormals);
    static std::unique_ptr<MeshCache> OverRange(INode* node, TimeValue a, TimeValue b, bool renderNormals);
    ~MeshCache() override;

    // The cached mesh at t (null when the node yields none; owned by the
    // cache); answers whether the mesh has been moved into world space.
    bool GetMesh(TimeValue t, Mesh*& mesh);
    // Once only, and only for a static cache not yet in world space: moves
    // the mesh by tm and marks it as in world space.
    void TransformToWorld(const Matrix3& tm);
    // A new copy of the node's mesh at t (degenerate faces removed, box and,
    // when asked for, render normals built), or null.
    std::unique_ptr<Mesh> FetchMesh(TimeValue t);
    void Clear();

    bool IsWorld() const { return world_; }
    bool IsModifierMode() const { return modifier_ != nullptr; }
    // In modifier mode, how many fetched meshes the cache holds (at most two).
    int ModifierMeshesHeld() const { return (current_.mesh ? 1 : 0) + (previous_.mesh ? 1 : 0); }

private:
    MeshCache(INode* node, bool isStatic, bool renderNormals);
    MeshCache(INode* node, TimeValue a, TimeValue b, bool renderNormals);
    void DetectModifierMode();

    bool world_ = false;
    bool renderNormals_ = false;
    Modifier* modifier_ = nullptr;  // the followed top modifier, in modifier mode
    // Modifier mode: the mesh fetched for the modifier's local validity at a
    // time, valid over that interval.
    struct FollowedMesh {
        std::unique_ptr<Mesh> mesh;
        Interval validity;
    };
    FollowedMesh current_;   // the one answered last
    FollowedMesh previous_;  // the one answered before it, kept for a caller that alternates
};

// ---- mesh trees ----

struct BSTreeCacheOptions {
    bool safeMode = false;
    // Whether a build's warning may show a dialog; cleared after the first
    // warning, so a caller that allows one dialog per item passes its own flag.
    bool* allowDialog = nullptr;
};

// A tree and whether the mesh it was built from was in world space then.
struct BuiltTree {
    std::unique_ptr<BSTree> tree;
    bool world = false;
};

class BSTreeCache : public TimeCache<BuiltTree, true> {
public:
    // Over a static mesh cache: the mesh goes into world space (transform at
    // tick 0) and its one tree is built now.
    static std::unique_ptr<BSTreeCache> Static(MeshCache* meshes, TMCache* transforms, BSTreeCacheOptions options);
    // The tree at t is built now.
    static std::unique_ptr<BSTreeCache> AtTime(MeshCache* meshes, TMCache* transforms, TimeValue t,
                                               BSTreeCacheOptions options);
    // One slot per tick of [min(a, b), max(a, b)); nothing built yet.
    static std::unique_ptr<BSTreeCache> OverRange(MeshCache* meshes, TMCache* transforms, TimeValue a, TimeValue b,
                                                  BSTreeCacheOptions options);

    // The tree at t (null when the object has no mesh then); answers true
    // only for the one tree of a static mesh cache in world space.
    bool GetTree(TimeValue t, const BSTree*& tree);
    void Clear() { ClearEntries(); }

    MeshCache* Meshes() const { return meshes_; }
    TMCache* Transforms() const { return transforms_; }
    int BuildCount() const { return builds_; }

private:
    BSTreeCache(MeshCache* meshes, TMCache* transforms, bool isStatic, BSTreeCacheOptions options);
    BSTreeCache(MeshCache* meshes, TMCache* transforms, TimeValue a, TimeValue b, BSTreeCacheOptions options);
    std::unique_ptr<Entry> Build(TimeValue t);

    MeshCache* meshes_;
    TMCache* transforms_;
    BSTreeCacheOptions options_;
    int builds_ = 0;
};

}  // namespace SubOperators
