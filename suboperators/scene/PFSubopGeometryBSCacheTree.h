// A bounding-sphere tree over several objects, for queries over all of them:
// which object is closest, whether a point lies inside any, where the
// closest surface point or vertex over all of them is.
//
// Each leaf is one object: its mesh-tree cache and a world-space sphere that
// encloses the object over the ticks the tree stands for. Inner nodes are
// made by greedy pairing passes (each node takes the partner that gives the
// smallest merged diameter, or nests in it), so the tree has about
// log2(objects) levels. Queries first narrow the objects down with the
// spheres, then query the mesh trees of the survivors in each object's own
// space and compare the answers in world units (the closest point carried
// back to world space), so scaled objects compete fairly.
//
// Outside its ticks (a time the spheres do not stand for) the tree is not
// used: the leaves are taken in order of their centres' distance, each
// queried only while a sphere of its mesh tree at that time can still hold
// a nearer point. An object without a mesh at the queried time takes no part
// in a query over several objects.
//
// Queries leave the tree as it was: once the mesh trees of the ticks asked
// for are built, several threads may query at once.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "suboperators/scene/PFSubopGeometryCaches.h"
#include "suboperators/scene/SubOperators_BSTree.h"

class RandGenerator;

namespace SubOperators {

// The distance bounds of a sphere's contents from p: upper = d + radius,
// lower = d - radius, or 0 when p lies inside.
struct DistanceBounds {
    float lower = 0.0f;
    float upper = 0.0f;
};
DistanceBounds SphereDistanceBounds(const Point3& p, const BSphere& sphere);

// The cost of pairing two spheres: the larger radius when one holds the
// other, else the merged sphere's diameter.
float PairingCost(const BSphere& a, const BSphere& b);

struct ObjectSurfaceHit {
    int object = -1;
    int face = -1;
    Point2 pair;
    Point3 point;  // world space
    float distance = 0.0f;
};
struct ObjectVertexHit {
    int object = -1;
    int vertex = -1;
    Point3 point;  // world space
    float distance = 0.0f;
};

class BSCacheTree {
public:
    // Both flags set: meshes moved into world space, one tree per object.
    static std::unique_ptr<BSCacheTree> Static(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                               BSTreeCacheOptions options);
    // Valid for the window of t; leaf trees built at t.
    static std::unique_ptr<BSCacheTree> AtTime(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                               TimeValue t, bool staticSurface, bool staticObjects,
                                               BSTreeCacheOptions options);
    // Valid for [start, end); leaf trees built on demand per tick.
    static std::unique_ptr<BSCacheTree> OverRange(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                                  TimeValue start, TimeValue end, bool staticSurface,
                                                  bool staticObjects, BSTreeCacheOptions options);
    ~BSCacheTree();

    int ObjectCount() const { return int(leaves_.size()); }
    // Both flags set: positions and distances are world space.
    bool IsWorldSpace() const { return staticSurface_ && staticObjects_; }
    TimeValue RangeStart() const { return rangeStart_; }
    TimeValue RangeEnd() const { return rangeEnd_; }
    bool HasRoot() const { return root_.kind != NodeRef::kNone; }
    // The sphere of object i's leaf; false when it has none (no mesh).
    bool LeafSphere(int object, BSphere& sphere) const;
    // The root's sphere; false without a root.
    bool RootSphere(BSphere& sphere) const;
    // The objects of the root's two children subtrees, left then right;
    // empty lists when the root is a leaf or absent (for tests).
    void RootChildren(std::vector<int>& left, std::vector<int>& right) const;
    // Mesh-tree queries run by the multi-object queries since construction.
    long MeshQueries() const { return meshQueries_.load(std::memory_order_relaxed); }

    bool IsInsideObject(const Point3& p, TimeValue t, int object);
    bool IsInsideAnyObject(const Point3& p, TimeValue t, int& object);
    // A world point inside object i (or a random one for -1) drawn within
    // its box; -1 after the given attempts, without a generator, for a bad
    // index or an object without a mesh.
    int RandomVolumePoint(Point3& point, RandGenerator* generator, TimeValue t, int object, int attempts);
    // Object i's mesh tree at t (null for a bad index or no mesh); true when
    // the tree is in world space.
    bool GetObjectBSTree(int object, TimeValue t, const BSTree*& tree);

    // -1 when no object has a surface (or vertex) at t; 0 for one object
    // without a query.
    int ClosestObjectBySurface(const Point3& p, TimeValue t);
    int ClosestObjectByVertex(const Point3& p, TimeValue t);
    // False when nothing is found.
    bool ClosestPointBySurface(const Point3& p, TimeValue t, ObjectSurfaceHit& hit);
    bool ClosestVertex(const Point3& p, TimeValue t, ObjectVertexHit& hit);

    // The leaves whose spheres strictly contain p, in visiting order.
    void CollectContaining(const Point3& p, std::vector<int>& objects);
    // The leaves that may hold the nearest surface point to p, by the
    // sphere bounds.
    void CollectCandidates(const Point3& p, std::vector<int>& objects) { Candidates(p, nullptr, objects); }

private:
    struct NodeRef {
        enum Kind : signed char { kNone = -1, kLeaf = 0, kInner = 1 };
        Kind kind = kNone;
        int index = -1;
    };
    struct InnerNode {
        BSphere sphere;
        NodeRef left, right;
    };
    struct Leaf {
        std::unique_ptr<BSTreeCache> trees;
        BSphere sphere;
        bool hasSphere = false;
    };
    struct Pending {
        NodeRef node;
        DistanceBounds bounds;
    };

    BSCacheTree(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms, bool staticSurface,
                bool staticObjects);
    void Build();
    const BSphere& SphereOf(NodeRef ref) const;
    void LeafObjects(NodeRef ref, std::vector<int>& objects) const;
    bool TreeUsable(TimeValue t) const;
    // The object's tree at t and p in the tree's space; false without a tree.
    // inWorld (when given) tells whether the tree's space is world space.
    bool ObjectSpace(int object, const Point3& p, TimeValue t, const BSTree*& tree, Point3& local,
                     bool* inWorld = nullptr);
    Point3 ToWorld(int object, const Point3& local, TimeValue t);
    bool InsideTest(int object, const Point3& p, TimeValue t);
    // With a tick, a leaf whose object has no mesh tree then is neither a
    // candidate nor a bound on the others: its sphere, made at other ticks,
    // would otherwise prune objects that do have a surface.
    // Answers the smallest upper bound of the candidates' distances.
    float Candidates(const Point3& p, const TimeValue* t, std::vector<int>& objects);
    bool HasTreeAt(int object, TimeValue t);
    // Leaves in order of their centres' distance from p (no sphere first).
    void SortedLeaves(const Point3& p, std::vector<int>& objects) const;
    // The lower bound at t of object's distance from p, from its mesh tree's
    // root sphere carried to world space.
    float LowerBoundAt(int object, const Point3& p, TimeValue t, const BSTree* tree);
    // The candidates in order, each queried with a limit that only leaves
    // out answers that could not win: a world distance at or beyond the
    // best so far (or, on a world-space tree, beyond the smallest sphere
    // bound), widened by `slack` for the surface ranking's penalty and
    // carried into the object's space.
    template <class Hit, class Query>
    bool BestOverObjects(const Point3& p, TimeValue t, Hit& best, Query query, float slack);
    // limit: a world distance (kNoDistanceLimit for none).
    bool SurfaceOf(int object, const Point3& p, TimeValue t, float limit, ObjectSurfaceHit& hit);
    bool VertexOf(int object, const Point3& p, TimeValue t, float limit, ObjectVertexHit& hit);
    // A world-space limit in the object's space at t.
    float LocalLimit(int object, TimeValue t, bool world, float limit);

    bool staticSurface_ = false;
    bool staticObjects_ = false;
    TimeValue rangeStart_ = 0, rangeEnd_ = 0;
    std::vector<Leaf> leaves_;
    std::vector<InnerNode> inner_;
    NodeRef root_;
    Tab<MeshCache*> meshes_;
    Tab<TMCache*> transforms_;
    // The walks' stack and a query's candidates live per thread (see the .cpp).
    static std::vector<Pending>& Stack();
    static std::vector<int>& Order();
    std::atomic<long> meshQueries_{0};
};

}  // namespace SubOperators
