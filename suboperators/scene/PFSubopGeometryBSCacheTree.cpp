// The object bounding-sphere tree: leaf spheres over the tree's ticks,
// greedy pairing, sphere-bounded candidate searches and the multi-object
// queries (see the header).
#include "suboperators/scene/PFSubopGeometryBSCacheTree.h"

#include <algorithm>
#include <cmath>

#include "host/base/Assert.h"
#include "host/base/RandGenerator.h"
#include "host/scene/Mesh.h"

namespace SubOperators {

// Answers nearest-surface, nearest-vertex, inside and random-volume questions over several objects
// at once. A factory gives each object a mesh-tree cache and, where it has a mesh, a bounding
// sphere; with more than one object, Build pairs the spheres into a binary tree. A query walks
// that tree for candidate objects, or sorts all objects when the tick lies outside the tree's
// range, then asks the candidates' own mesh trees in their space and compares distances in world
// space. Building must be finished before threads start to query, since queries share only
// per-thread scratch lists and an atomic counter.
DistanceBounds SphereDistanceBounds(const Point3& p, const BSphere& sphere) {
    const float d = (p - sphere.centre).Length();
    DistanceBounds b;
    b.upper = d + sphere.radius;
    b.lower = sphere.radius > d ? 0.0f : d - sphere.radius;
    return b;
}

// An ordinary pair costs the diameter of the sphere around both: radii 5 and 1 with centres 4
// apart give 5 + 4 + 1 = 10. If the larger sphere strictly holds the smaller, the cost is just the
// larger radius, so the same pair 2 apart costs 5. Build therefore leans towards joining a sphere
// with one that already holds it.
float PairingCost(const BSphere& a, const BSphere& b) {
    const bool aLarger = a.squaredRadius > b.squaredRadius;
    const BSphere& large = aLarger ? a : b;
    const BSphere& small = aLarger ? b : a;
    const float d = (a.centre - b.centre).Length();
    if (large.radius > small.radius + d) return large.radius;
    return large.radius + d + small.radius;
}

namespace {

// The sphere of a mesh's vertices at a tick, in world space.
bool MeshSphereAt(MeshCache* meshes, TMCache* transforms, TimeValue t, BSphere& sphere) {
    // The pointer must start as null, because it alone tells whether there is a mesh; the returned
    // flag only says whether the vertices are already in world space.
    Mesh* mesh = nullptr;
    const bool world = meshes->GetMesh(t, mesh);
    if (!mesh || mesh->getNumVerts() == 0) return false;
    if (world || !transforms) {
        sphere = BSphereOfPoints(mesh->verts.data(), mesh->getNumVerts());
    } else {
        Matrix3 tm;
        transforms->GetTM(t, tm);
        sphere = BSphereOfPointsTM(mesh->verts.data(), mesh->getNumVerts(), tm);
    }
    return true;
}

// The sphere holding whichever of the two exist.
bool MergeEnds(bool hasA, const BSphere& a, bool hasB, const BSphere& b, BSphere& out) {
    // With neither sphere present, out is left untouched and the false result is the only sign of
    // it.
    if (hasA && hasB)
        out = MergeBSpheres(a, b);
    else if (hasA)
        out = a;
    else if (hasB)
        out = b;
    return hasA || hasB;
}

// The largest factor by which tm stretches a length.
float LargestStretch(const Matrix3& tm) {
    float s = 0.0f;
    // Points are row vectors (p * tm), so row i is the image of axis i. Row 3 holds the
    // translation, which changes no lengths, and is left out.
    for (int i = 0; i < 3; ++i) s = std::max(s, tm.GetRow(i).Length());
    // Rows bound the stretch of each axis; a sheared matrix may stretch a
    // diagonal further, by at most sqrt(3) of the largest row.
    return s * 1.7320508f;
}

}  // namespace

BSCacheTree::BSCacheTree(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms, bool staticSurface,
                         bool staticObjects)
    : staticSurface_(staticSurface), staticObjects_(staticObjects), meshes_(meshes), transforms_(transforms) {
    // The lists are parallel and indexed by the same object number. If they are empty or differ in
    // length, both are emptied, so the tree has no leaves and the queries report nothing found.
    if (meshes.Count() == 0 || meshes.Count() != transforms.Count()) {
        HOST_ASSERT_FAILED();
        meshes_.ZeroCount();
        transforms_.ZeroCount();
    }
    leaves_.resize(size_t(meshes_.Count()));
}

BSCacheTree::~BSCacheTree() {
    for (Leaf& leaf : leaves_)
        if (leaf.trees) leaf.trees->Clear();
}

std::unique_ptr<BSCacheTree> BSCacheTree::Static(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                                 BSTreeCacheOptions options) {
    std::unique_ptr<BSCacheTree> tree(new BSCacheTree(meshes, transforms, true, true));
    for (int i = 0; i < tree->ObjectCount(); ++i) {
        Leaf& leaf = tree->leaves_[size_t(i)];
        // The root sphere of the mesh tree serves as the leaf sphere, which saves a second pass
        // over the vertices. An object that yields no mesh tree keeps hasSphere false and stays
        // out of the pairing.
        leaf.trees = BSTreeCache::Static(tree->meshes_[i], tree->transforms_[i], options);
        const BSTree* meshTree = nullptr;
        leaf.trees->GetTree(0, meshTree);
        if (meshTree) {
            leaf.sphere = meshTree->Root().sphere;
            leaf.hasSphere = true;
        }
    }
    // A single object gets no root. Queries that would walk the tree handle that case first and go
    // straight to object 0.
    if (tree->ObjectCount() > 1) tree->Build();
    return tree;
}

std::unique_ptr<BSCacheTree> BSCacheTree::AtTime(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                                 TimeValue t, bool staticSurface, bool staticObjects,
                                                 BSTreeCacheOptions options) {
    std::unique_ptr<BSCacheTree> tree(new BSCacheTree(meshes, transforms, staticSurface, staticObjects));
    const TickWindow window = CacheWindowAt(t);
    tree->rangeStart_ = window.start;
    tree->rangeEnd_ = window.end;
    for (int i = 0; i < tree->ObjectCount(); ++i) {
        Leaf& leaf = tree->leaves_[size_t(i)];
        MeshCache* mc = tree->meshes_[i];
        TMCache* tc = tree->transforms_[i];
        leaf.trees = BSTreeCache::AtTime(mc, tc, t, options);
        TimeValue d = window.start, e = window.end;
        // A moving transform cache with a range of its own decides the two sample ticks, in place
        // of the window around t, so that the sphere is taken at the ends that cache was filled
        // for.
        if (tc && !tc->IsStatic() && tc->RangeStart() != tc->RangeEnd()) d = tc->RangeStart(), e = tc->RangeEnd();
        if (t < d || t > e) HOST_ASSERT_FAILED();
        BSphere atD, atE;
        const bool hasD = mc && MeshSphereAt(mc, tc, d, atD);
        const bool hasE = mc && MeshSphereAt(mc, tc, e, atE);
        // The leaf sphere covers the vertices at both end ticks, not just at t, so one tree can
        // serve other ticks of the window too.
        leaf.hasSphere = MergeEnds(hasD, atD, hasE, atE, leaf.sphere);
    }
    if (tree->ObjectCount() > 1) tree->Build();
    return tree;
}

std::unique_ptr<BSCacheTree> BSCacheTree::OverRange(const Tab<MeshCache*>& meshes, const Tab<TMCache*>& transforms,
                                                    TimeValue start, TimeValue end, bool staticSurface,
                                                    bool staticObjects, BSTreeCacheOptions options) {
    std::unique_ptr<BSCacheTree> tree(new BSCacheTree(meshes, transforms, staticSurface, staticObjects));
    // The ends may come in either order. The stored range is half-open, as TreeUsable tests it.
    tree->rangeStart_ = std::min(start, end);
    tree->rangeEnd_ = std::max(start, end);
    // The last tick that belongs to the range: 100 to 260 gives 259. The max keeps an empty range,
    // such as 100 to 100, from sampling tick 99 before its start.
    const TimeValue last = std::max(tree->rangeStart_, tree->rangeEnd_ - 1);
    for (int i = 0; i < tree->ObjectCount(); ++i) {
        Leaf& leaf = tree->leaves_[size_t(i)];
        MeshCache* mc = tree->meshes_[i];
        TMCache* tc = tree->transforms_[i];
        // The last tick of the range is served from the cache's list.
        leaf.trees = BSTreeCache::OverRange(mc, tc, tree->rangeStart_, last, options);
        BSphere atStart, atLast;
        const bool hasStart = mc && MeshSphereAt(mc, tc, tree->rangeStart_, atStart);
        const bool hasLast = mc && MeshSphereAt(mc, tc, last, atLast);
        leaf.hasSphere = MergeEnds(hasStart, atStart, hasLast, atLast, leaf.sphere);
    }
    if (tree->ObjectCount() > 1) tree->Build();
    return tree;
}

// ---- structure ----

const BSphere& BSCacheTree::SphereOf(NodeRef ref) const {
    return ref.kind == NodeRef::kLeaf ? leaves_[size_t(ref.index)].sphere : inner_[size_t(ref.index)].sphere;
}

// Builds the tree bottom-up in rounds. Each round takes the first free node, joins it with the
// cheapest free node after it, and passes the parents on to the next round. Five spheres become
// three nodes, then two, then the root. The search is quadratic in the number of objects, which
// suits lists of scene objects rather than faces.
void BSCacheTree::Build() {
    // Objects without a sphere (no mesh over the tree's ticks) stay out.
    std::vector<NodeRef> work;
    for (int i = 0; i < ObjectCount(); ++i)
        if (leaves_[size_t(i)].hasSphere) work.push_back({NodeRef::kLeaf, i});
    while (work.size() > 1) {
        std::vector<NodeRef> next;
        next.reserve((work.size() + 1) / 2);
        size_t head = 0;
        std::vector<bool> taken(work.size(), false);
        while (head < work.size()) {
            if (taken[head]) {
                ++head;
                continue;
            }
            const NodeRef s = work[head];
            taken[head] = true;
            const BSphere& sSphere = SphereOf(s);
            size_t partner = work.size();
            float cost = 0.0f;
            for (size_t j = head + 1; j < work.size(); ++j) {
                if (taken[j]) continue;
                const float c = PairingCost(sSphere, SphereOf(work[j]));
                // The strict comparison lets the earliest of equally cheap partners win, so the
                // same input gives the same tree.
                if (partner == work.size() || c < cost) partner = j, cost = c;
            }
            // With an odd count the last free node finds no partner and moves up to the next round
            // unchanged.
            if (partner == work.size()) {
                next.push_back(s);
                continue;
            }
            taken[partner] = true;
            InnerNode node;
            node.left = s;
            node.right = work[partner];
            // The merge has to come before the push_back: sSphere may refer into inner_, and
            // growing that vector can move its elements.
            node.sphere = MergeBSpheres(sSphere, SphereOf(work[partner]));
            inner_.push_back(node);
            next.push_back({NodeRef::kInner, int(inner_.size()) - 1});
        }
        work = std::move(next);
    }
    // If no object had a sphere, root_ keeps its initial value and the tree walks return without
    // candidates.
    if (!work.empty()) root_ = work.front();
}

bool BSCacheTree::LeafSphere(int object, BSphere& sphere) const {
    if (object < 0 || object >= ObjectCount() || !leaves_[size_t(object)].hasSphere) return false;
    sphere = leaves_[size_t(object)].sphere;
    return true;
}

// Gives false for a tree of one object as well, since Build does not run for it; LeafSphere still
// answers there.
bool BSCacheTree::RootSphere(BSphere& sphere) const {
    if (!HasRoot()) return false;
    sphere = SphereOf(root_);
    return true;
}

void BSCacheTree::LeafObjects(NodeRef ref, std::vector<int>& objects) const {
    std::vector<NodeRef> stack{ref};
    while (!stack.empty()) {
        const NodeRef r = stack.back();
        stack.pop_back();
        if (r.kind == NodeRef::kLeaf) {
            objects.push_back(r.index);
        } else if (r.kind == NodeRef::kInner) {
            // The right child is pushed first so that the left one is popped first, which lists
            // the objects from left to right.
            stack.push_back(inner_[size_t(r.index)].right);
            stack.push_back(inner_[size_t(r.index)].left);
        }
    }
}

void BSCacheTree::RootChildren(std::vector<int>& left, std::vector<int>& right) const {
    left.clear();
    right.clear();
    // Only an inner root has two sides. With a leaf as root, or none, both lists come back empty.
    if (root_.kind != NodeRef::kInner) return;
    LeafObjects(inner_[size_t(root_.index)].left, left);
    LeafObjects(inner_[size_t(root_.index)].right, right);
}

// The leaf spheres apply only to ticks in the half-open range, unless the tree is in world space
// and fits every tick. For a range of 0 to 160, tick 159 passes and tick 160 does not.
bool BSCacheTree::TreeUsable(TimeValue t) const { return IsWorldSpace() || (t >= rangeStart_ && t < rangeEnd_); }

// ---- object space ----

bool BSCacheTree::ObjectSpace(int object, const Point3& p, TimeValue t, const BSTree*& tree, Point3& local,
                              bool* inWorld) {
    tree = nullptr;
    // The flag returned by GetTree means that the tree is already in world space, not that it
    // exists; existence is judged by the pointer.
    const bool world = leaves_[size_t(object)].trees->GetTree(t, tree);
    if (!tree) return false;
    if (inWorld) *inWorld = world || !transforms_[object];
    if (world || !transforms_[object]) {
        local = p;
    } else {
        Matrix3 inverse;
        transforms_[object]->GetInverseTM(t, inverse);
        local = p * inverse;
    }
    return true;
}

Point3 BSCacheTree::ToWorld(int object, const Point3& local, TimeValue t) {
    const BSTree* tree = nullptr;
    // This must choose the space by the same test as ObjectSpace. Otherwise a point found in a
    // world-space tree would be transformed a second time.
    if (leaves_[size_t(object)].trees->GetTree(t, tree) || !transforms_[object]) return local;
    Matrix3 tm;
    transforms_[object]->GetTM(t, tm);
    return local * tm;
}

// Gives a distance that no part of the object's mesh at t can undercut. The root sphere of an
// object-space tree is moved to world space with its radius scaled by LargestStretch, which may
// make it too large but not too small, so skipping an object on this bound loses no nearer hit.
float BSCacheTree::LowerBoundAt(int object, const Point3& p, TimeValue t, const BSTree* tree) {
    BSphere sphere = tree->Root().sphere;
    const BSTree* same = nullptr;
    if (!leaves_[size_t(object)].trees->GetTree(t, same) && transforms_[object]) {
        Matrix3 tm;
        transforms_[object]->GetTM(t, tm);
        sphere.centre = sphere.centre * tm;
        sphere.radius *= LargestStretch(tm);
    }
    return SphereDistanceBounds(p, sphere).lower;
}

bool BSCacheTree::GetObjectBSTree(int object, TimeValue t, const BSTree*& tree) {
    tree = nullptr;
    if (object < 0 || object >= ObjectCount()) return false;
    // True only for a world-space tree. An object-space tree is still handed out through the
    // reference while the result is false, so the caller has to look at both.
    return leaves_[size_t(object)].trees->GetTree(t, tree) && tree;
}

// ---- inside ----

bool BSCacheTree::InsideTest(int object, const Point3& p, TimeValue t) {
    const BSTree* tree = nullptr;
    Point3 local;
    if (!ObjectSpace(object, p, t, tree, local)) return false;
    BSTreeSurfaceHit hit;
    // No distance limit is given, because the deciding face may be at any distance from the point.
    if (!tree->ClosestPoint(local, kNoDistanceLimit, hit)) return false;
    const BSTreeLeafData& face = tree->Leaf(hit.face);
    const Point3 n = (face.corner[1] - face.corner[0]) ^ (face.corner[2] - face.corner[0]);
    // True when the point lies behind the face. For corners (0,0,0), (1,0,0), (0,1,0) the normal
    // is (0,0,1), so a point at z = -0.5 gives 0 > -0.5 and counts as inside, while one on the
    // plane gives 0 > 0 and does not. Only the order of the two products counts, so the normal
    // needs no unit length.
    return (n % face.corner[0]) > (n % local);
}

bool BSCacheTree::IsInsideObject(const Point3& p, TimeValue t, int object) {
    if (object < 0 || object >= ObjectCount()) return false;
    return InsideTest(object, p, t);
}

bool BSCacheTree::IsInsideAnyObject(const Point3& p, TimeValue t, int& object) {
    if (ObjectCount() == 0) {
        object = -1;
        return false;
    }
    if (ObjectCount() == 1) {
        object = 0;
        const Leaf& leaf = leaves_[0];
        // A point outside the sphere cannot be inside the mesh, so the closest-face search is
        // skipped. This holds only while the sphere is valid for t, hence the TreeUsable test.
        if (TreeUsable(t) && leaf.hasSphere && (p - leaf.sphere.centre).LengthSquared() > leaf.sphere.squaredRadius)
            return false;
        return InsideTest(0, p, t);
    }
    std::vector<int> order;
    // In range, only objects whose leaf sphere holds the point are tested. Outside it the spheres
    // prove nothing, so every object is tried and their order is just a guess at the likeliest.
    if (TreeUsable(t))
        CollectContaining(p, order);
    else
        SortedLeaves(p, order);
    // Where objects overlap, the first in the order that holds the point wins; it need not be the
    // one with the nearest surface.
    for (int i : order) {
        if (InsideTest(i, p, t)) {
            object = i;
            return true;
        }
    }
    object = -1;
    return false;
}

int BSCacheTree::RandomVolumePoint(Point3& point, RandGenerator* generator, TimeValue t, int object, int attempts) {
    const int n = ObjectCount();
    if (!generator || object < -1 || object >= n || n == 0) return -1;
    // Objects are picked with equal chance, whatever their volume: with three objects, a draw of
    // 0.7 gives 2.1 and so object 2. The min keeps a draw of exactly 1 within the list.
    if (object == -1) object = std::min(int(generator->Rand01() * float(n)), n - 1);
    Mesh* mesh = nullptr;
    const bool world = meshes_[object] && meshes_[object]->GetMesh(t, mesh);
    // An object without a mesh ends the call with -1, even if it was picked at random; no other
    // object is tried in its place.
    if (!mesh) return -1;
    Box3 box;
    if (world || !transforms_[object]) {
        box = mesh->getBoundingBox();
    } else {
        Matrix3 tm;
        transforms_[object]->GetTM(t, tm);
        box = mesh->getBoundingBox(&tm);
    }
    if (box.IsEmpty()) return -1;
    const Point3 centre = box.Center(), size = box.Width();
    // Draws points around the centre of the world-space box until InsideTest accepts one. A thin
    // or hollow shape fills little of its box and needs more attempts; when they run out, the
    // result is -1 and point is unchanged. Each attempt takes three numbers from the generator, so
    // changing the number or order of the draws changes the results for a given seed.
    for (int a = 0; a < attempts; ++a) {
        Point3 p;
        p.x = centre.x + generator->Rand55() * size.x;
        p.y = centre.y + generator->Rand55() * size.y;
        p.z = centre.z + generator->Rand55() * size.z;
        if (InsideTest(object, p, t)) {
            point = p;
            return object;
        }
    }
    return -1;
}

// ---- collections ----

// Once its trees are built the tree answers queries from several threads at
// once (the Geometry item's loops over particles): nothing a query changes
// lives in the tree. The walks' stack and the candidates of a query are kept
// per thread, so a steady loop allocates nothing; the count of mesh queries
// is atomic.
std::vector<BSCacheTree::Pending>& BSCacheTree::Stack() {
    // The vector belongs to the thread and not to a tree, so all trees queried on that thread
    // share it. A walk must clear it first and must not start another walk before it has finished.
    thread_local std::vector<Pending> pending;
    return pending;
}
std::vector<int>& BSCacheTree::Order() {
    // BestOverObjects loops over this list while it runs its query, so a query function passed to
    // it must not use the list itself.
    thread_local std::vector<int> order;
    return order;
}

void BSCacheTree::CollectContaining(const Point3& p, std::vector<int>& objects) {
    objects.clear();
    std::vector<Pending>& stack = Stack();
    stack.clear();
    if (!HasRoot()) return;
    NodeRef current = root_;
    for (;;) {
        const BSphere& s = SphereOf(current);
        // A parent sphere encloses its children, so a point outside it rules out the whole branch.
        if (s.squaredRadius > (p - s.centre).LengthSquared()) {
            if (current.kind == NodeRef::kLeaf) {
                objects.push_back(current.index);
            } else {
                const InnerNode& node = inner_[size_t(current.index)];
                const float dl = (p - SphereOf(node.left).centre).LengthSquared();
                const float dr = (p - SphereOf(node.right).centre).LengthSquared();
                const bool leftNearer = dl < dr;
                // The child with the nearer centre is visited at once and the other waits on the
                // stack, so likelier objects come earlier in the list.
                stack.push_back({leftNearer ? node.right : node.left, {}});
                current = leftNearer ? node.left : node.right;
                continue;
            }
        }
        if (stack.empty()) break;
        current = stack.back().node;
        stack.pop_back();
    }
}

bool BSCacheTree::HasTreeAt(int object, TimeValue t) {
    const BSTree* tree = nullptr;
    leaves_[size_t(object)].trees->GetTree(t, tree);
    return tree != nullptr;
}

// Collects the objects that may hold the nearest surface and returns the smallest upper bound
// among them. With bounds 2 to 6, 5 to 9 and 7 to 8, visited in that order, the first two are kept
// and the third is dropped, since 7 is not below 6. An object listed early is not removed when the
// bound shrinks later.
float BSCacheTree::Candidates(const Point3& p, const TimeValue* t, std::vector<int>& objects) {
    objects.clear();
    std::vector<Pending>& stack = Stack();
    stack.clear();
    if (!HasRoot()) return kNoDistanceLimit;
    if (root_.kind == NodeRef::kLeaf) {
        objects.push_back(root_.index);
        return SphereDistanceBounds(p, SphereOf(root_)).upper;
    }
    float best = kNoDistanceLimit;
    Pending current{root_, SphereDistanceBounds(p, SphereOf(root_))};
    for (;;) {
        if (current.node.kind == NodeRef::kLeaf) {
            // An object without a mesh tree at the tick must not tighten best: it has no surface
            // to offer, and its bound could push out the object that does. A null t skips this
            // check.
            if (current.bounds.lower < best && (!t || HasTreeAt(current.node.index, *t))) {
                objects.push_back(current.node.index);
                best = std::min(best, current.bounds.upper);
            }
        } else if (!(current.bounds.lower > best)) {
            const InnerNode& node = inner_[size_t(current.node.index)];
            const Pending left{node.left, SphereDistanceBounds(p, SphereOf(node.left))};
            const Pending right{node.right, SphereDistanceBounds(p, SphereOf(node.right))};
            bool leftFirst;
            // Going to the nearer child first makes best shrink early, which cuts off more of the
            // tree. When the point is inside both spheres both lower bounds are 0, and the upper
            // bounds decide.
            if (left.bounds.lower != right.bounds.lower)
                leftFirst = left.bounds.lower < right.bounds.lower;
            else
                leftFirst = left.bounds.upper < right.bounds.upper;
            stack.push_back(leftFirst ? right : left);
            current = leftFirst ? left : right;
            continue;
        }
        if (stack.empty()) break;
        current = stack.back();
        stack.pop_back();
    }
    return best;
}

void BSCacheTree::SortedLeaves(const Point3& p, std::vector<int>& objects) const {
    std::vector<std::pair<float, int>> keyed;
    keyed.reserve(leaves_.size());
    for (int i = 0; i < ObjectCount(); ++i) {
        const Leaf& leaf = leaves_[size_t(i)];
        // Objects without a sphere get -1 and so come first. They may still have a mesh at the
        // tick asked for, and must not be dropped here.
        keyed.push_back({leaf.hasSphere ? (p - leaf.sphere.centre).LengthSquared() : -1.0f, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    objects.clear();
    for (const auto& k : keyed) objects.push_back(k.second);
}

// ---- nearest ----

float BSCacheTree::LocalLimit(int object, TimeValue t, bool world, float limit) {
    if (limit >= kNoDistanceLimit || world || !transforms_[object]) return limit;
    // A world distance d is at most |inverse| x d in the object's space.
    Matrix3 inverse;
    transforms_[object]->GetInverseTM(t, inverse);
    // Scaling by the largest stretch can only make the limit too generous, which costs time but
    // loses no hit. At 2 world units per object unit the exact factor is 0.5, and LargestStretch
    // gives about 0.87, so a limit of 10 becomes about 8.7 instead of 5.
    const float local = limit * LargestStretch(inverse);
    return local < kNoDistanceLimit ? local : kNoDistanceLimit;
}

bool BSCacheTree::SurfaceOf(int object, const Point3& p, TimeValue t, float limit, ObjectSurfaceHit& hit) {
    const BSTree* tree = nullptr;
    Point3 local;
    bool world = false;
    if (!ObjectSpace(object, p, t, tree, local, &world)) return false;
    // Relaxed order is enough for a plain counter, as no other data is published through it.
    meshQueries_.fetch_add(1, std::memory_order_relaxed);
    BSTreeSurfaceHit found;
    if (!tree->ClosestPoint(local, LocalLimit(object, t, world, limit), found)) return false;
    hit.object = object;
    hit.face = found.face;
    hit.pair = found.pair;
    hit.point = ToWorld(object, found.point, t);
    // The distance is measured again in world space, because distances in the spaces of
    // differently scaled objects cannot be compared.
    hit.distance = (p - hit.point).Length();
    return true;
}

bool BSCacheTree::VertexOf(int object, const Point3& p, TimeValue t, float limit, ObjectVertexHit& hit) {
    const BSTree* tree = nullptr;
    Point3 local;
    bool world = false;
    if (!ObjectSpace(object, p, t, tree, local, &world)) return false;
    meshQueries_.fetch_add(1, std::memory_order_relaxed);
    BSTreeVertexHit found;
    if (!tree->ClosestVertex(local, LocalLimit(object, t, world, limit), found)) return false;
    hit.object = object;
    hit.vertex = found.vertex;
    hit.point = ToWorld(object, found.point, t);
    hit.distance = (p - hit.point).Length();
    return true;
}

// Runs the query on one object after another and keeps the nearest hit, handing each query the
// best distance so far so that its mesh tree can prune. If nothing is found, best is left as it
// was.
template <class Hit, class Query>
bool BSCacheTree::BestOverObjects(const Point3& p, TimeValue t, Hit& best, Query query, float slack) {
    bool found = false;
    std::vector<int>& order = Order();
    const bool usable = TreeUsable(t);
    // On a world-space tree the leaf spheres hold the meshes: the nearest
    // surface lies within the smallest upper bound.
    float reach = kNoDistanceLimit;
    if (usable) {
        const float upper = Candidates(p, &t, order);
        // In a tree that is not in world space the spheres come from sampled ticks, so their bound
        // is not used as a search limit; there the limit starts with the first hit.
        if (IsWorldSpace()) reach = upper;
    } else {
        SortedLeaves(p, order);
    }
    for (int i : order) {
        if (!usable && found) {
            // Outside the tree's ticks the leaf spheres bound nothing: the
            // object's mesh tree at t says whether it can still be nearer.
            const BSTree* tree = nullptr;
            leaves_[size_t(i)].trees->GetTree(t, tree);
            if (!tree || LowerBoundAt(i, p, t, tree) > best.distance) continue;
        }
        if (found) reach = std::min(reach, best.distance);
        // The slack widens the limit a little, so that a face right at the bound is not lost to
        // rounding or approximate ranking: a reach of 10 with a slack of 1.02 searches up to 10.2.
        // The comparison of real distances below still decides.
        const float limit = reach < kNoDistanceLimit ? reach * slack : kNoDistanceLimit;
        Hit hit;
        if (!(this->*query)(i, p, t, limit, hit)) continue;
        if (!found || hit.distance < best.distance) {
            best = hit;
            found = true;
        }
    }
    return found;
}

bool BSCacheTree::ClosestPointBySurface(const Point3& p, TimeValue t, ObjectSurfaceHit& hit) {
    if (ObjectCount() == 0) return false;
    if (ObjectCount() == 1) return SurfaceOf(0, p, t, kNoDistanceLimit, hit);
    // A face is ranked at most 1 % above its distance.
    return BestOverObjects(p, t, hit, &BSCacheTree::SurfaceOf, 1.02f);
}

bool BSCacheTree::ClosestVertex(const Point3& p, TimeValue t, ObjectVertexHit& hit) {
    if (ObjectCount() == 0) return false;
    if (ObjectCount() == 1) return VertexOf(0, p, t, kNoDistanceLimit, hit);
    // Vertices need only a sliver of slack for rounding, where surfaces get 2 %.
    return BestOverObjects(p, t, hit, &BSCacheTree::VertexOf, 1.0001f);
}

int BSCacheTree::ClosestObjectBySurface(const Point3& p, TimeValue t) {
    // The only object is the answer without a search, even if it has no mesh at t. With several
    // objects, -1 means that none gave a hit.
    if (ObjectCount() == 1) return 0;
    ObjectSurfaceHit hit;
    return ClosestPointBySurface(p, t, hit) ? hit.object : -1;
}

int BSCacheTree::ClosestObjectByVertex(const Point3& p, TimeValue t) {
    if (ObjectCount() == 1) return 0;
    ObjectVertexHit hit;
    return ClosestVertex(p, t, hit) ? hit.object : -1;
}

}  // namespace SubOperators
