// Bounding-sphere tree over the faces of one mesh: sphere routines, the
// neighbour-pairing build and the two nearest queries (see the header).
#include "suboperators/scene/SubOperators_BSTree.h"

#include <algorithm>
#include <cmath>

#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/scene/Mesh.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

// ---- spheres ----

bool BSphere::ContainsSphere(const BSphere& other) const {
    // Refusing a larger other sphere first keeps k from being negative, so squaring it below is
    // sound. A sphere touching from inside counts as contained: radii 5 and 2 with centres 3 apart
    // give k = 3 and 9 >= 9. Both radius and squaredRadius must be current in both spheres.
    if (other.squaredRadius > squaredRadius) return false;
    const float k = radius - other.radius;
    return k * k >= (other.centre - centre).LengthSquared();
}

// Grows the sphere just enough to reach p: the new diameter runs from the point of the old sphere
// opposite p to p itself. With centre 0, squaredRadius 1 and p at x = 3, far is -1, the centre
// moves to 1 and squaredRadius becomes 4. It leaves radius alone, so SetRadiusFromSquare must
// follow before radius is read.
void BSphere::Enclose(const Point3& p) {
    const Point3 v = p - centre;
    const float v2 = v.LengthSquared();
    if (v2 <= squaredRadius) return;
    const Point3 far = centre - v * std::sqrt(squaredRadius / v2);
    centre = (far + p) * 0.5f;
    squaredRadius = (centre - p).LengthSquared();
}

// Sets the centre and squaredRadius but not radius. Passing the same point twice gives a sphere of
// zero size.
BSphere BSphereOfTwoPoints(const Point3& a, const Point3& b) {
    BSphere s;
    s.centre = (a + b) * 0.5f;
    s.squaredRadius = (s.centre - a).LengthSquared();
    return s;
}

// Leaves out one point at a time, last one first, and recurses on the rest; a sphere that also
// holds the point left out is the answer. count must be from 1 to 7, because kept has room for six
// points and the base case reads points[count - 1]. As in the helpers it uses, radius is left for
// the caller to set.
BSphere MinBSphere(const Point3* points, int count) {
    if (count <= 2) return BSphereOfTwoPoints(points[0], points[count - 1]);
    BSphere largest;
    Point3 largestLeftOut;
    for (int k = 0; k < count; ++k) {
        const int out = count - 1 - k;
        Point3 kept[6];
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (i != out) kept[n++] = points[i];
        const BSphere candidate = MinBSphere(kept, n);
        if (candidate.Contains(points[out])) return candidate;
        if (k == 0 || candidate.squaredRadius >= largest.squaredRadius) {
            largest = candidate;
            largestLeftOut = points[out];
        }
    }
    // No sphere of the smaller sets held its missing point, so the largest is stretched to reach
    // it. The result encloses the points but need not be the smallest such sphere: an equilateral
    // triangle of side 2 gives a radius of about 1.37, while its circumscribed circle has about
    // 1.15.
    largest.Enclose(largestLeftOut);
    return largest;
}

BSphere MinBSphere3(const Point3& p0, const Point3& p1, const Point3& p2) {
    const Point3 points[3] = {p0, p1, p2};
    return MinBSphere(points, 3);
}

// Needs radius and squaredRadius current in both inputs and returns them current. If one sphere
// holds the other, it is returned unchanged, and b wins when the two are equal.
BSphere MergeBSpheres(const BSphere& a, const BSphere& b) {
    const float d2 = (b.centre - a.centre).LengthSquared();
    float k = b.squaredRadius - a.squaredRadius - d2;
    // This is b.radius >= a.radius + d, squared twice to avoid a root; the sign test on k is
    // needed because squaring would lose it. With coincident centres one of the two tests
    // succeeds, so the division by d below is not reached with d = 0.
    if (k >= 0.0f && k * k >= 4.0f * a.squaredRadius * d2) return b;
    k = a.squaredRadius - b.squaredRadius - d2;
    if (k >= 0.0f && k * k >= 4.0f * b.squaredRadius * d2) return a;
    const float d = float(std::sqrt(double(d2)));
    // e is the fraction of the way from a's centre to b's. For radii 1 and 3 with centres 4 apart,
    // e is 0.75 and the merged radius 4: measured from a's centre, the sphere sits at 3 and spans
    // -1 to 7, the outer ends of both.
    const float e = (b.radius - a.radius) * 0.5f / d + 0.5f;
    BSphere merged;
    merged.centre = a.centre + (b.centre - a.centre) * e;
    merged.radius = (d + a.radius + b.radius) * 0.5f;
    merged.squaredRadius = merged.radius * merged.radius;
    return merged;
}

namespace {

// Up to six points go through the recursive search; the rest are added by Enclose one by one, so
// the result depends on their order. The steps in between carry only squaredRadius, which is why
// radius is derived once at the end. With one point only the centre is set, and with none the
// default sphere is returned.
template <class PointAt>
BSphere SphereOfPoints(int count, PointAt at) {
    BSphere s;
    if (count <= 0) return s;
    if (count == 1) {
        s.centre = at(0);
        return s;
    }
    Point3 first[6];
    const int n = std::min(count, 6);
    for (int i = 0; i < n; ++i) first[i] = at(i);
    s = MinBSphere(first, n);
    for (int i = 6; i < count; ++i) s.Enclose(at(i));
    s.SetRadiusFromSquare();
    return s;
}

}  // namespace

BSphere BSphereOfPoints(const Point3* points, int count) {
    return SphereOfPoints(count, [points](int i) { return points[i]; });
}

// The points are transformed before they are measured, so the sphere lies in the space tm leads to
// and a non-uniform scale needs no correction of the radius.
BSphere BSphereOfPointsTM(const Point3* points, int count, const Matrix3& tm) {
    return SphereOfPoints(count, [points, &tm](int i) { return points[i] * tm; });
}

// ---- closest points ----

bool ClosestPointOnTriangle(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, Point2& pair,
                            Point3& q) {
    // Projects p onto the triangle's plane by solving for s along c0-c1 and t along c0-c2. With
    // corners (0,0,0), (4,0,0), (0,4,0) and p = (1,2,5), det is 256, s is 0.25 and t is 0.5, so q
    // is (1,2,0). The dot products are in double because det subtracts nearly equal products on
    // thin triangles.
    const Point3 e1 = c1 - c0, e2 = c2 - c0, v = p - c0;
    auto dot = [](const Point3& a, const Point3& b) {
        return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    };
    const double e11 = dot(e1, e1), e22 = dot(e2, e2), e12 = dot(e1, e2);
    const double e1v = dot(e1, v), e2v = dot(e2, v);
    const double det = e11 * e22 - e12 * e12;
    // The corners lie on one line, so there is no unique projection; the caller falls back on
    // edges and corners.
    if (det == 0.0) return false;
    const double s = (e22 * e1v - e12 * e2v) / det;
    const double t = (e11 * e2v - e12 * e1v) / det;
    // Written as a negated condition so that a NaN is refused too. On refusal pair and q stay
    // untouched.
    if (!(s >= 0.0 && t >= 0.0 && s + t <= 1.0)) return false;
    pair = Point2(float(s), float(t));
    q = c0 + e1 * float(s) + e2 * float(t);
    return true;
}

// Fails for a segment of zero length and when the projection falls past an end; ClosestPointOnFace
// covers those cases by offering the corners separately. t and q are written only on success.
bool ClosestPointOnSegment(const Point3& p, const Point3& a, const Point3& b, float& t, Point3& q) {
    const Point3 ab = b - a;
    const float len2 = ab.LengthSquared();
    if (len2 == 0.0f) return false;
    const float at = ((p - a) % ab) / len2;
    if (!(at >= 0.0f && at <= 1.0f)) return false;
    t = at;
    q = a + ab * at;
    return true;
}

// A corner must be strictly nearer than squaredLimit, and on a tie the lower index stays. Without
// such a corner the result is -1 and squaredDistance is not written.
int ClosestTriangleCorner(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, float squaredLimit,
                          float& squaredDistance) {
    int corner = -1;
    float best = squaredLimit;
    const Point3* corners[3] = {&c0, &c1, &c2};
    for (int i = 0; i < 3; ++i) {
        const float d2 = (p - *corners[i]).LengthSquared();
        if (d2 < best) best = d2, corner = i;
    }
    if (corner >= 0) squaredDistance = best;
    return corner;
}

// Tries the inside of the triangle first, then its border. hit.distance is the true distance,
// while hit.rank is what callers compare; the two differ only for border hits. hit is written only
// when the rank is below maxDistance.
bool ClosestPointOnFace(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, float maxDistance,
                        FaceHit& hit) {
    Point2 pair;
    Point3 q;
    if (ClosestPointOnTriangle(p, c0, c1, c2, pair, q)) {
        const float d = (p - q).Length();
        if (!(d < maxDistance)) return false;
        hit.pair = pair, hit.point = q, hit.distance = d, hit.rank = d;
        return true;
    }
    // Edges, then corners; a candidate replaces the best only when strictly nearer.
    bool found = false;
    float best = 0.0f;
    auto offer = [&](const Point3& at, const Point2& atPair) {
        const float d2 = (p - at).LengthSquared();
        if (!found || d2 < best) found = true, best = d2, q = at, pair = atPair;
    };
    float t = 0.0f;
    Point3 on;
    if (ClosestPointOnSegment(p, c0, c1, t, on)) offer(on, Point2(t, 0.0f));
    // The pair weighs c1 by its first value and c2 by its second, so a point a quarter of the way
    // from c1 to c2 is (0.75, 0.25).
    if (ClosestPointOnSegment(p, c1, c2, t, on)) offer(on, Point2(1.0f - t, t));
    if (ClosestPointOnSegment(p, c0, c2, t, on)) offer(on, Point2(0.0f, t));
    offer(c0, Point2(0.0f, 0.0f));
    offer(c1, Point2(1.0f, 0.0f));
    offer(c2, Point2(0.0f, 1.0f));
    // The corners were offered unconditionally, so best is set by now. The rank is not below the
    // distance, so this test can reject early without computing it.
    if (best >= maxDistance * maxDistance) return false;
    const Point3 n = ((c1 - c0) ^ (c2 - c0)).Normalize();
    const Point3 w = p - q;
    // u is the part of the offset that lies in the face's plane.
    const Point3 u = w - n * (w % n);
    const float d = w.Length();
    // Faces that share an edge give the same distance to a point on it; the small extra term
    // favours the face that p stands more squarely over. A point 4 above the plane and 3 beyond
    // the edge has distance 5 and rank 5.03.
    const float rank = d + 0.01f * u.Length();
    if (!(rank < maxDistance)) return false;
    hit.pair = pair, hit.point = q, hit.distance = d, hit.rank = rank;
    return true;
}

// ---- queries ----

namespace {

// A stack of node indices that lives on the call's own stack up to a depth
// most trees never reach, and on the heap beyond it.
class NodeStack {
public:
    void Push(int node) {
        if (size_ < kInline)
            inline_[size_] = node;
        else
            heap_.push_back(node);
        ++size_;
    }
    // size_ counts the inline and heap entries together. Once decremented it is the index of the
    // last entry pushed, so 127 is found inline and 128 at the back of heap_, mirroring Push.
    bool Pop(int& node) {
        if (size_ == 0) return false;
        --size_;
        if (size_ < kInline) {
            node = inline_[size_];
        } else {
            node = heap_.back();
            heap_.pop_back();
        }
        return true;
    }

private:
    static constexpr int kInline = 128;
    int inline_[kInline];
    int size_ = 0;
    std::vector<int> heap_;
};

// Whether a node's sphere lies beyond reach of the bound.
inline bool Beyond(const BSphere& s, const Point3& p, float bound) {
    // If bound exceeds 1 and d2 is at most bound, the distance is below bound as well, so the
    // centre itself is in reach and the sphere is kept. For smaller bounds that shortcut fails: d2
    // = 0.2 is below a bound of 0.25, yet the distance is about 0.45. Touching the limit counts as
    // beyond, in keeping with the strict comparisons at the leaves.
    const float d2 = (p - s.centre).LengthSquared();
    if (d2 > bound || bound <= 1.0f) {
        const float reach = bound + s.radius;
        return d2 >= reach * reach;
    }
    return false;
}

// Whether the right child's surface is nearer to p than the left's (the
// left goes first on a tie); decided without square roots.
inline bool RightFirst(const BSphere& left, const BSphere& right, const Point3& p) {
    // Compares sqrt(a) - left.radius with sqrt(c) - right.radius by squaring, with one form for
    // each sign of k so that both sides stay non-negative. For distances 10 and 5 with radii 3 and
    // 1, x is 71 and 5041 > 400, so the right child goes first: its surface is 4 away against 7.
    const float a = (p - left.centre).LengthSquared();
    const float c = (p - right.centre).LengthSquared();
    const float k = left.radius - right.radius;
    const float k2 = k * k;
    if (k >= 0.0f) {
        const float x = a - c - k2;
        return x >= 0.0f && x * x > 4.0f * c * k2;
    }
    const float x = c - a - k2;
    return x <= 0.0f || 4.0f * k2 * a > x * x;
}

}  // namespace

// Depth-first search that narrows bound with each accepted face. hit is written only when a face
// beats the bound, so it is untouched if the result is false.
bool BSTree::ClosestPoint(const Point3& p, float maxDistance, BSTreeSurfaceHit& hit) const {
    if (root_ < 0) return false;
    float bound = maxDistance;
    bool found = false;
    NodeStack stack;
    stack.Push(root_);
    int index;
    while (stack.Pop(index)) {
        const BSTreeNode& node = nodes_[size_t(index)];
        // Tested when popped rather than when pushed, because bound may have shrunk while the node
        // waited.
        if (Beyond(node.sphere, p, bound)) continue;
        if (!node.IsLeaf()) {
            const BSTreeNode& left = nodes_[size_t(node.left)];
            const BSTreeNode& right = nodes_[size_t(node.right)];
            if (RightFirst(left.sphere, right.sphere, p)) {
                // The nearer child is pushed last so that it is popped first; an early close hit
                // lets more of the other branch be skipped.
                stack.Push(node.left);
                stack.Push(node.right);
            } else {
                stack.Push(node.right);
                stack.Push(node.left);
            }
            continue;
        }
        const BSTreeLeafData& leaf = leaves_[size_t(node.face)];
        FaceHit faceHit;
        if (!ClosestPointOnFace(p, leaf.corner[0], leaf.corner[1], leaf.corner[2], bound, faceHit)) continue;
        // The bound is the rank, not the distance, so that faces meeting at an edge are told
        // apart. Skipping spheres by it loses nothing, since a face's rank is at least its
        // distance.
        bound = faceHit.rank;
        found = true;
        hit.face = node.face;
        hit.pair = faceHit.pair;
        hit.point = faceHit.point;
        hit.distance = faceHit.distance;
        hit.rank = faceHit.rank;
    }
    return found;
}

// The same walk as ClosestPoint, but the bound is the plain distance to a corner, with no ranking
// term.
bool BSTree::ClosestVertex(const Point3& p, float maxDistance, BSTreeVertexHit& hit) const {
    if (root_ < 0) return false;
    float bound = maxDistance;
    bool found = false;
    NodeStack stack;
    stack.Push(root_);
    int index;
    while (stack.Pop(index)) {
        const BSTreeNode& node = nodes_[size_t(index)];
        if (Beyond(node.sphere, p, bound)) continue;
        if (!node.IsLeaf()) {
            const BSTreeNode& left = nodes_[size_t(node.left)];
            const BSTreeNode& right = nodes_[size_t(node.right)];
            if (RightFirst(left.sphere, right.sphere, p)) {
                stack.Push(node.left);
                stack.Push(node.right);
            } else {
                stack.Push(node.right);
                stack.Push(node.left);
            }
            continue;
        }
        const BSTreeLeafData& leaf = leaves_[size_t(node.face)];
        // The corner test works on squares, so the bound is squared here and the root taken again
        // after a hit; the no-limit value is passed on as it is, without being squared.
        const float limit = bound == kNoDistanceLimit ? kNoDistanceLimit : bound * bound;
        float d2 = 0.0f;
        const int corner = ClosestTriangleCorner(p, leaf.corner[0], leaf.corner[1], leaf.corner[2], limit, d2);
        if (corner < 0) continue;
        bound = std::sqrt(d2);
        found = true;
        hit.face = node.face;
        hit.vertex = leaf.vertex[corner];
        hit.point = leaf.corner[corner];
        hit.distance = bound;
    }
    return found;
}

// The root has depth 0 and the mean is taken over leaves: leaves at depths 1, 2 and 2 give a mean
// of about 1.67 and a maxDepth of 2.
BSTreeStats BSTree::Stats() const {
    BSTreeStats stats;
    stats.nodes = NodeCount();
    if (root_ < 0) return stats;
    std::vector<std::pair<int, int>> stack{{root_, 0}};
    double depthSum = 0.0;
    while (!stack.empty()) {
        auto [index, depth] = stack.back();
        stack.pop_back();
        const BSTreeNode& node = nodes_[size_t(index)];
        stats.maxDepth = std::max(stats.maxDepth, depth);
        if (node.IsLeaf()) {
            ++stats.leaves;
            depthSum += depth;
        } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
        }
    }
    stats.meanDepth = stats.leaves ? depthSum / stats.leaves : 0.0;
    return stats;
}

// ---- build ----

std::vector<std::vector<int>> FaceNeighbourLists(const Mesh& mesh) {
    AdjEdgeList edges(mesh);
    AdjFaceList faces(mesh, edges);
    std::vector<std::vector<int>> lists(static_cast<size_t>(mesh.getNumFaces()));
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (int e = 0; e < 3; ++e) {
            // An edge with no face across it reads as negative once cast to int and adds nothing.
            // A face that shares two edges with the same neighbour lists it twice; the build
            // removes such repeats as it merges.
            const int across = int(faces[f].f[e]);
            if (across >= 0) lists[size_t(f)].push_back(across);
        }
    }
    return lists;
}

class BSTreeBuilder {
public:
    static std::unique_ptr<BSTree> Build(const Mesh& mesh, const std::vector<std::vector<int>>& start, bool safeMode,
                                         BSTreeBuildReport& report);
};

// Builds bottom-up. Nodes 0 to faces - 1 are the leaves, numbered like the faces; the main loop
// joins each unmerged node with a neighbour and appends the parent, which the same loop reaches
// later. The result is null for an empty mesh, a vertex index out of range or when no root
// remains.
std::unique_ptr<BSTree> BSTreeBuilder::Build(const Mesh& mesh, const std::vector<std::vector<int>>& start,
                                             bool safeMode, BSTreeBuildReport& report) {
    const int faces = mesh.getNumFaces();
    const int verts = mesh.getNumVerts();
    if (faces == 0 || verts == 0) return nullptr;
    for (const Face& face : mesh.faces) {
        if (face.v[0] >= DWORD(verts) || face.v[1] >= DWORD(verts) || face.v[2] >= DWORD(verts)) {
            HOST_ASSERT_FAILED();  // a face names a vertex the mesh does not have
            return nullptr;
        }
    }

    auto tree = std::make_unique<BSTree>();
    std::vector<BSTreeNode>& nodes = tree->nodes_;
    // A binary tree over F leaves has 2F - 1 nodes, for instance 7 for 4 faces.
    nodes.reserve(size_t(2 * faces - 1));
    tree->leaves_.resize(size_t(faces));
    for (int f = 0; f < faces; ++f) {
        BSTreeLeafData& leaf = tree->leaves_[size_t(f)];
        for (int c = 0; c < 3; ++c) {
            leaf.vertex[c] = int(mesh.faces[size_t(f)].v[c]);
            leaf.corner[c] = mesh.verts[size_t(leaf.vertex[c])];
        }
        BSTreeNode node;
        node.face = f;
        node.sphere = MinBSphere3(leaf.corner[0], leaf.corner[1], leaf.corner[2]);
        node.sphere.SetRadiusFromSquare();
        nodes.push_back(node);
    }

    // Build entries: node i has neighbour list i and a merged flag.
    std::vector<std::vector<int>> lists(static_cast<size_t>(faces));
    lists.reserve(size_t(2 * faces));
    // A face beyond the end of start simply has no neighbours and is joined later as a separate
    // part. Entries out of range or naming the face itself are dropped, since they would be used
    // as indices below.
    for (int f = 0; f < faces && f < int(start.size()); ++f) {
        for (int g : start[size_t(f)])
            if (g >= 0 && g < faces && g != f) lists[size_t(f)].push_back(g);
    }
    std::vector<char> merged(size_t(faces), 0);
    merged.reserve(size_t(2 * faces));
    // seenIn[w] == m: w is already in the list of the node m being made.
    std::vector<int> seenIn(size_t(2 * faces), -1);

    // Replaces one occurrence only. A neighbour listed twice is visited twice, so each visit
    // renames one of its entries.
    auto replaceFirst = [&](int in, int from, int to) {
        std::vector<int>& list = lists[size_t(in)];
        auto it = std::find(list.begin(), list.end(), from);
        if (it != list.end()) *it = to;
    };
    auto addNode = [&](int left, int right, const BSphere& sphere, std::vector<int> list) {
        BSTreeNode node;
        node.left = left;
        node.right = right;
        node.sphere = sphere;
        nodes.push_back(node);
        lists.push_back(std::move(list));
        merged.push_back(0);
        merged[size_t(left)] = merged[size_t(right)] = 1;
    };

    int pending = -1, rootCandidate = -1;
    // nodes.size() is read anew on each pass because the loop body appends the parents it must
    // still visit.
    for (int k = 0; k < int(nodes.size()); ++k) {
        if (merged[size_t(k)]) continue;
        const int m = int(nodes.size());
        // A neighbour already merged can only be named by adjacency that is
        // not one-to-one; it is passed over like an absent one.
        auto usable = [&](int g) { return g != k && g < m && !merged[size_t(g)]; };
        const std::vector<int>& listK = lists[size_t(k)];
        int partner = -1;
        BSphere sphere;
        const BSphere kSphere = nodes[size_t(k)].sphere;
        // A neighbour that contains k, or is contained in it, is taken at once, since the parent's
        // sphere is then no larger than the bigger child's.
        for (int g : listK) {
            if (!usable(g)) continue;
            const BSphere& gSphere = nodes[size_t(g)].sphere;
            if (kSphere.ContainsSphere(gSphere)) {
                partner = g, sphere = kSphere;
                break;
            }
            if (gSphere.ContainsSphere(kSphere)) {
                partner = g, sphere = gSphere;
                break;
            }
        }
        if (partner < 0) {
            // Otherwise the neighbour giving the smallest merged sphere wins, the earliest in the
            // list on a tie.
            for (int g : listK) {
                if (!usable(g)) continue;
                const BSphere candidate = MergeBSpheres(kSphere, nodes[size_t(g)].sphere);
                if (partner < 0 || candidate.squaredRadius < sphere.squaredRadius) partner = g, sphere = candidate;
            }
        }

        if (partner >= 0) {
            const int g = partner;
            // Safe mode sizes the list for every neighbour of both; otherwise it
            // is sized for a one-to-one adjacency and grows, with a warning,
            // when more arrive.
            const long sized = long(lists[size_t(k)].size() + lists[size_t(g)].size()) - (safeMode ? 0 : 2);
            std::vector<int> list;
            list.reserve(size_t(std::max(sized, 0L)));
            // The parent inherits the neighbours of both children, and each neighbour's own entry
            // is redirected to m so that adjacency stays mutual. Only the lists of other nodes are
            // edited, so the list being walked does not change.
            for (int h : lists[size_t(k)]) {
                if (h == g || !usable(h)) continue;
                list.push_back(h);
                replaceFirst(h, k, m);
            }
            for (int h : lists[size_t(g)]) {
                if (h == k || h == g || h >= m || merged[size_t(h)]) continue;
                list.push_back(h);
                replaceFirst(h, g, m);
            }
            // Counted before duplicates are removed. Two faces with three neighbours each are
            // sized for 4; if they share two edges, only 2 entries arrive and the list counts as
            // short.
            if (!safeMode) {
                if (long(list.size()) > sized)
                    report.overflows += int(long(list.size()) - sized);
                else if (long(list.size()) < sized)
                    ++report.shortLists;
            }
            // Duplicates: an entry that occurs earlier in the list goes, and so
            // does the first m in its own list (the first occurrences stay, in
            // their order).
            size_t kept = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                const int w = list[i];
                // A node bordering both children arrives twice and has had two entries changed to
                // m; dropping the repeat here and one m there leaves a single link each way.
                if (seenIn[size_t(w)] == m) {
                    std::vector<int>& wList = lists[size_t(w)];
                    auto it = std::find(wList.begin(), wList.end(), m);
                    if (it != wList.end()) wList.erase(it);
                    continue;
                }
                seenIn[size_t(w)] = m;
                list[kept++] = w;
            }
            list.resize(kept);
            addNode(k, g, sphere, std::move(list));
            continue;
        }

        // No neighbour left: a connected part is complete.
        if (pending < 0) {
            // The first finished part waits in pending until another one is finished. Their parent
            // has no neighbours, so when the loop reaches it, it is treated as a finished part in
            // turn; the one left waiting at the end is the root.
            pending = rootCandidate = k;
            continue;
        }
        const BSphere both = MergeBSpheres(nodes[size_t(k)].sphere, nodes[size_t(pending)].sphere);
        addNode(k, pending, both, {});
        pending = rootCandidate = -1;
    }
    if (rootCandidate < 0) {
        HOST_ASSERT_FAILED();
        return nullptr;
    }
    tree->root_ = rootCandidate;
    return tree;
}

// The report is optional. The build adds to its counts without clearing them, so pass a fresh one
// unless totals are wanted. Safe mode counts no overflows and so raises no warning of its own.
std::unique_ptr<BSTree> BuildBSTree(const Mesh& mesh, const std::vector<std::vector<int>>& neighbours,
                                    bool safeMode, bool warningDialog, BSTreeBuildReport* report) {
    BSTreeBuildReport local;
    BSTreeBuildReport& out = report ? *report : local;
    std::unique_ptr<BSTree> tree = BSTreeBuilder::Build(mesh, neighbours, safeMode, out);
    if (out.overflows > 0) LogSafeModeWarning(warningDialog);
    return tree;
}

void LogSafeModeWarning(bool dialog) {
    const char* caption = GetString(IDS_CORVANE_WARNING);
    const char* text = GetString(IDS_GEOMETRY_SAFE_MODE_WARNING);
    // The text goes in as an argument to "%s", so a percent sign in it is not read as a format. A
    // null string is replaced by an empty one.
    GetHostLog().LogEntry(SYSLOG_WARN, dialog ? DISPLAY_DIALOG : NO_DIALOG, caption ? caption : "", "%s",
                          text ? text : "");
}

// A null mesh is a caller's error and asserts, whereas a mesh without faces or vertices quietly
// yields null before any adjacency is computed.
std::unique_ptr<BSTree> BuildBSTree(const Mesh* mesh, bool safeMode, bool warningDialog, BSTreeBuildReport* report) {
    if (!mesh) {
        HOST_ASSERT_FAILED();
        return nullptr;
    }
    if (mesh->getNumFaces() == 0 || mesh->getNumVerts() == 0) return nullptr;
    return BuildBSTree(*mesh, FaceNeighbourLists(*mesh), safeMode, warningDialog, report);
}

}  // namespace SubOperators
