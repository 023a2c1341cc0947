// A lazily refined octree over particle positions, for neighbour searches:
// every particle within a sphere, or the closest one, optionally only those
// inside a field-of-vision cone.
//
// The tree is built flat: one list node holding every particle. A query
// that overlaps a list node replaces it by a split node with eight octant
// children (empty, a particle node for a single particle, or a smaller list
// node) and descends; list nodes the query does not reach stay unsplit, and
// splits are permanent for the tree's life, so repeated queries over the
// same region find it already refined. A list node whose sphere lies inside
// the query sphere delivers its particles without distance tests. A list
// node that cannot be divided (its particles share one position, or all
// fall into one octant) has its particles tested one by one.
//
// Entries live in one array; a split partitions its node's range of that
// array in place. The exact closest search orders its visits by the query
// sphere alone and uses the best distance found only to leave nodes out, so
// of particles at one distance the first visited wins whatever was found
// before.
//
// The traversal uses no recursion: a last-in-first-out stack of the nodes
// still to visit, each with its relation to the query sphere (0 outside,
// 1 overlapping, 2 inside).
//
// Positions are read, not copied: each source's position channel is taken
// as a span of its own storage when the tree is built, so the caller keeps
// the channels unchanged for the tree's life.
//
// A query's answer depends only on the query and the particles, never on
// what earlier queries refined: a node is classified as a child by the box
// it was made with (its octant of the parent), and on its own visit by the
// tight box of its particles, as it would be on a fresh tree. So a tree may
// also be refined all the way down up front (Refine); after that no query
// writes to it, and the const queries, each with its own QueryState, may run
// on many threads at once with the answers, ties included, of the lazy tree.
// The lazy tree and the member-state queries are for one thread.
//
// The approximate closest search prunes with a search sphere that shrinks
// with each better particle down to 0.3 x the query radius and then stays;
// its answer is always a particle inside the query sphere (and cone) that
// passed the same strict best-distance test as the exact search's, and the
// tests find it equal to the exact closest distance.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/math/Box3.h"
#include "host/math/Point3.h"

class IParticleChannelBoolR;
class IParticleChannelPoint3R;

namespace SubOperators {

// One set of particles to insert: count, positions and an optional
// selection (null: every particle).
struct OctreeSource {
    int count = 0;
    IParticleChannelPoint3R* positions = nullptr;
    IParticleChannelBoolR* selection = nullptr;
};

// One particle: its source (0 for a tree of one source), its index in that
// source's container, and its position in the source's channel storage.
struct OctreeEntry {
    int source = 0;
    int particle = 0;
    const Point3* position = nullptr;
};

struct SearchSphere {
    Point3 centre;
    float radius = 0.0f;
    float squaredRadius = 0.0f;

    SearchSphere() = default;
    SearchSphere(const Point3& c, float r) : centre(c), radius(r), squaredRadius(r * r) {}
    // The sphere about c through the point on its surface.
    static SearchSphere Through(const Point3& c, const Point3& onSurface) {
        return SearchSphere(c, (onSurface - c).Length());
    }
    SearchSphere WithRadius(float r) const { return SearchSphere(centre, r); }
};

// A field-of-vision cone: unit axis, apex and the cosine (and sine) of its
// half angle. A point on the surface is outside.
struct VisionCone {
    Point3 axis{1.0f, 0.0f, 0.0f};
    Point3 apex;
    float cosine = 1.0f;
    float sine = 0.0f;

    VisionCone() = default;
    VisionCone(const Point3& apexAt, const Point3& axisDirection, float cos, bool normalize = false);
    bool ContainsPoint(const Point3& p) const;
    // Whether the sphere may reach into the cone (true is always safe: it
    // only lets a node be visited).
    bool MayContainSphere(const SearchSphere& s) const;
};

// The octant of p about a split centre: +4 for z above, +2 for y above,
// +1 for x above (a coordinate equal to the centre's is below).
inline int OctantOf(const Point3& p, const Point3& centre) {
    return (p.z > centre.z ? 4 : 0) | (p.y > centre.y ? 2 : 0) | (p.x > centre.x ? 1 : 0);
}

// A box against a query sphere: 0 outside (touching counts as outside), 2
// when the box's own sphere lies inside, else 1.
int ClassifySphere(const Box3& box, const SearchSphere& boxSphere, const SearchSphere& query);

// One query: its sphere, the particle it skips ((-1, -1): none), an optional
// cone (its axis used as given) and, for the closest search, whether the
// approximate search is enough.
struct OctreeQuery {
    SearchSphere sphere;
    int excludedSource = -1, excludedParticle = -1;
    bool coneOn = false;
    VisionCone cone;
    bool approximate = false;
};

class ParticleOctree {
    enum Kind : std::uint8_t { kList = 0, kSplit = 1, kParticle = 2, kEmpty = 255 };
    struct NodeRef {
        Kind kind = kEmpty;
        int index = -1;
    };
    struct StackEntry {
        NodeRef node;
        int relation = 0;
        float savedRadius = 0.0f;
    };

public:
    // What a query's traversal did.
    struct TraversalStats {
        long pushes = 0;
        long pops = 0;
        int deepest = 0;  // the most entries the stack held
        long visits = 0;
    };
    // One thread's working state for its queries: the traversal stack (kept
    // between queries, so a steady loop allocates nothing) and the counts of
    // the last traversal.
    class QueryState {
    public:
        const TraversalStats& LastTraversal() const { return stats_; }

    private:
        friend class ParticleOctree;
        std::vector<StackEntry> stack_;
        TraversalStats stats_;
    };

    explicit ParticleOctree(const OctreeSource& source);
    explicit ParticleOctree(const std::vector<OctreeSource>& sources);
    ParticleOctree(const ParticleOctree&) = delete;
    ParticleOctree& operator=(const ParticleOctree&) = delete;

    // The particle the queries skip; (-1, -1) skips none.
    void SetExcluded(int source, int particle) { query_.excludedSource = source, query_.excludedParticle = particle; }
    void SetSphere(const Point3& centre, float radius) { query_.sphere = SearchSphere(centre, radius); }
    // Switches the cone test on for the tree's life; the axis is used as given.
    void SetCone(const Point3& apex, const Point3& axis, float cosine);
    void SetApproximate(bool approximate) { query_.approximate = approximate; }

    // Appends every particle strictly inside the sphere (and cone) to the
    // table (cleared by nobody: a caller may reuse one table); true when any
    // was appended.
    bool FindInRadius(std::vector<OctreeEntry>& table);
    // The closest particle strictly inside the sphere (and cone); the entry
    // is written only when true is answered.
    bool FindClosest(OctreeEntry& entry) {
        return query_.approximate ? FindClosestApprox(entry) : FindClosestExact(entry);
    }
    bool FindClosestExact(OctreeEntry& entry);
    bool FindClosestApprox(OctreeEntry& entry);

    // The same queries with the query and the working state given, on the
    // lazy tree (one thread).
    bool FindInRadius(const OctreeQuery& query, QueryState& state, std::vector<OctreeEntry>& table);
    bool FindClosest(const OctreeQuery& query, QueryState& state, OctreeEntry& entry);

    // Splits every node that can be divided and makes every box tight. It
    // changes no answer; it makes the queries below possible.
    void Refine();
    bool Refined() const { return refined_; }
    // The queries on a refined tree, which they only read: any number of
    // threads may run them at once, each with its own state and table.
    bool FindInRadius(const OctreeQuery& query, QueryState& state, std::vector<OctreeEntry>& table) const;
    bool FindClosest(const OctreeQuery& query, QueryState& state, OctreeEntry& entry) const;

    bool Empty() const { return root_.kind == kEmpty; }
    int ParticleCount() const { return int(entries_.size()); }

    // What the last member-state query's traversal did.
    const TraversalStats& LastTraversal() const { return state_.stats_; }

private:
    // A node is classified as a child by `outer`, the box it was made with,
    // and on its own visit by `box`, the tight box of its particles.
    struct ListNode {
        Box3 outer;
        SearchSphere outerSphere;
        Box3 box;
        SearchSphere sphere;
        int begin = 0, end = 0;    // its entries in entries_
        int parent = -1;           // split node, -1 for the root
        int slot = 0;              // the parent's child slot that holds it
        bool tight = false;        // box and sphere made from the positions
        bool indivisible = false;  // its particles all fall into one octant
    };
    // A divided list node: both its boxes, and its entries (still one run
    // of entries_, now ordered by octant down the subtree).
    struct SplitNode {
        Box3 outer;
        SearchSphere outerSphere;
        Box3 box;
        SearchSphere sphere;
        int begin = 0, end = 0;
        NodeRef child[8];
    };
    enum class Query { kRadius, kExact, kApprox };

    void Collect(const OctreeSource& source, int sourceIndex);
    void MakeRoot();
    static void SetBoxSphere(const Box3& box, SearchSphere& sphere);
    // The box of the entries' positions, made on the node's first visit:
    // the positions do not change during the tree's life, so a node visited
    // again (one taken whole, or one that cannot be divided) keeps it.
    void UpdateBounds(ListNode& node);
    // Replaces the list node by a split node; -1 (nothing changed) when its
    // entries would all fall into one octant.
    int SplitListNode(int list);
    static bool Passes(const OctreeQuery& q, const OctreeEntry& e) {
        if (e.source == q.excludedSource && e.particle == q.excludedParticle) return false;
        return !q.coneOn || q.cone.ContainsPoint(*e.position);
    }
    // The traversal. `Lazy` splits the list nodes it reaches; without it the
    // tree must be refined, and nothing is written to it.
    template <Query Q, bool Lazy>
    bool Run(const OctreeQuery& q, QueryState& state, std::vector<OctreeEntry>* table, OctreeEntry* best);
    template <bool Lazy>
    bool Closest(const OctreeQuery& q, QueryState& state, OctreeEntry& entry);
    static void Push(QueryState& state, NodeRef node, int relation, float radius);

    std::vector<OctreeEntry> entries_;
    std::vector<OctreeEntry> scratch_;
    std::vector<std::uint8_t> octants_;
    std::vector<ListNode> lists_;
    std::vector<int> freeLists_;
    std::vector<SplitNode> splits_;
    NodeRef root_;
    Box3 rootBox_;

    bool refined_ = false;

    // The member-state queries' settings and state.
    OctreeQuery query_;
    QueryState state_;
};

}  // namespace SubOperators
