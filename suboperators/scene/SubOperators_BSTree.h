// Bounding-sphere tree over the faces of one mesh, and the sphere and
// closest-point routines it rests on.
//
// Every face is a leaf whose sphere encloses the face; every inner node has
// two children and a sphere enclosing both. The build pairs each face with
// its best neighbour across an edge (the one giving the smallest merged
// sphere, or one nested in the other), replaces the pair by the merged node in
// the neighbours' lists and repeats in index order until each connected part
// of the mesh is one node; the parts are then paired in the order in which
// they finish. The tree is not balanced and may be deep, so the queries walk it
// with an explicit stack instead of recursion.
//
// The two queries, nearest surface point and nearest vertex, visit the child
// whose sphere surface is nearer first, prune a subtree with one squared
// distance test against the best distance found so far, and tighten that
// bound as they go. A nearest surface point found on an edge or a corner is
// ranked with a small penalty (0.01 x the part of p - q lying in the face's
// plane), so the face whose plane p projects into wins over a neighbour that
// reaches the same edge from outside; callers receive the true distance.
//
// The tree copies the corner positions of its faces, so it stays valid when
// the mesh it was built from changes or goes away; face and vertex indices
// refer to that mesh. All coordinates are the mesh's; the tree knows no
// transform.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "host/math/Matrix3.h"
#include "host/math/Point2.h"
#include "host/math/Point3.h"

class Mesh;

namespace SubOperators {

// The largest float: a search distance without limit.
constexpr float kNoDistanceLimit = 3.4028235e38f;

// A bounding sphere. The builders below that only grow a sphere
// (BSphereOfTwoPoints, MinBSphere3..6, Enclose) set the centre and the squared
// radius; whoever hands the sphere out sets the radius from it.
struct BSphere {
    Point3 centre;
    float radius = 0.0f;
    float squaredRadius = 0.0f;

    void Reset() { *this = BSphere(); }
    // A point on the surface counts as inside.
    bool Contains(const Point3& p) const { return (p - centre).LengthSquared() <= squaredRadius; }
    bool ContainsSphere(const BSphere& other) const;
    // Grows the sphere just enough to take p, keeping the point opposite p on
    // the old surface. The radius field is left as it was.
    void Enclose(const Point3& p);
    void SetRadiusFromSquare() { radius = std::sqrt(squaredRadius); }
};

BSphere BSphereOfTwoPoints(const Point3& a, const Point3& b);
// Approximate minimal spheres of 3 to 6 points: each candidate leaves one
// point out (the last first); the first candidate holding its left-out point
// wins, otherwise the largest (the later on a tie) is grown by it.
BSphere MinBSphere3(const Point3& p0, const Point3& p1, const Point3& p2);
BSphere MinBSphere(const Point3* points, int count);  // count 3 to 6
// The sphere holding both, all three fields set: one of them when it
// contains the other, otherwise the sphere touching both from outside.
BSphere MergeBSpheres(const BSphere& a, const BSphere& b);
// All three fields set. 0 points: the origin with radius 0; 1: the point; 2:
// the diameter sphere; 3 to 5: MinBSphere; more: MinBSphere of the first six
// grown by every further point in order.
BSphere BSphereOfPoints(const Point3* points, int count);
// The same over the points transformed by tm.
BSphere BSphereOfPointsTM(const Point3* points, int count, const Matrix3& tm);

// The nearest point to p on the triangle's interior (its plane projection,
// when that lies inside): false when the projection lies outside or the
// triangle is degenerate. pair = (s, t) with q = c0 + s (c1 - c0) + t (c2 - c0).
bool ClosestPointOnTriangle(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, Point2& pair,
                            Point3& q);
// The nearest point to p on the segment a-b when it lies between the ends
// (t in [0, 1]); false for a zero-length segment or an end point.
bool ClosestPointOnSegment(const Point3& p, const Point3& a, const Point3& b, float& t, Point3& q);
// The corner (0 to 2) strictly nearer than the squared limit, the nearest one
// (the first on a tie), or -1; squaredDistance is written only when found.
int ClosestTriangleCorner(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, float squaredLimit,
                          float& squaredDistance);

// The nearest point of one face, ranked as the tree ranks it: false when its
// ranking distance is not below maxDistance. distance is |p - q|, rank adds
// the in-plane penalty for edge and corner points.
struct FaceHit {
    Point2 pair;
    Point3 point;
    float distance = 0.0f;
    float rank = 0.0f;
};
bool ClosestPointOnFace(const Point3& p, const Point3& c0, const Point3& c1, const Point3& c2, float maxDistance,
                        FaceHit& hit);

// A nearest-surface answer: the face, its barycentric pair, the point and
// its true distance; rank is the distance the search compared.
struct BSTreeSurfaceHit {
    int face = -1;
    Point2 pair;
    Point3 point;
    float distance = 0.0f;
    float rank = 0.0f;
};
// A nearest-vertex answer: the mesh vertex, a face using it, its position.
struct BSTreeVertexHit {
    int face = -1;
    int vertex = -1;
    Point3 point;
    float distance = 0.0f;
};

// One node. Nodes 0 .. faces - 1 are the leaves of faces 0 .. faces - 1; the
// inner nodes follow in the order the build made them.
struct BSTreeNode {
    BSphere sphere;
    int left = -1, right = -1;  // both -1 on a leaf
    int face = -1;              // -1 on an inner node
    bool IsLeaf() const { return left < 0; }
};

// What a leaf keeps of its face.
struct BSTreeLeafData {
    int vertex[3] = {0, 0, 0};
    Point3 corner[3];
};

struct BSTreeStats {
    int nodes = 0;
    int leaves = 0;
    int maxDepth = 0;      // root at depth 0
    double meanDepth = 0;  // over the leaves
};

class BSTree {
public:
    int NodeCount() const { return int(nodes_.size()); }
    int FaceCount() const { return int(leaves_.size()); }
    int RootIndex() const { return root_; }
    const BSTreeNode& Node(int i) const { return nodes_[size_t(i)]; }
    const BSTreeNode& Root() const { return nodes_[size_t(root_)]; }
    const BSTreeLeafData& Leaf(int face) const { return leaves_[size_t(face)]; }
    BSTreeStats Stats() const;

    // The nearest surface point ranked below maxDistance; hit is written only
    // when true is answered.
    bool ClosestPoint(const Point3& p, float maxDistance, BSTreeSurfaceHit& hit) const;
    // The nearest vertex strictly nearer than maxDistance.
    bool ClosestVertex(const Point3& p, float maxDistance, BSTreeVertexHit& hit) const;

private:
    friend class BSTreeBuilder;
    std::vector<BSTreeNode> nodes_;
    std::vector<BSTreeLeafData> leaves_;
    int root_ = -1;
};

// The neighbour lists the build starts from: per face, the faces across its
// edges 0, 1 and 2 in that order, undefined ones left out.
std::vector<std::vector<int>> FaceNeighbourLists(const Mesh& mesh);

struct BSTreeBuildReport {
    // Neighbours that did not fit a merged node's list as sized without safe
    // mode (adjacency that is not one-to-one); the list grew to take them.
    int overflows = 0;
    // Merged lists that received fewer neighbours than sized.
    int shortLists = 0;
};

// Builds the tree over every face of the mesh; null for a null mesh (an
// assertion), a mesh without vertices or faces, or a face naming a vertex
// that does not exist (an assertion). Without safe mode, neighbours that do
// not fit a merged list are logged once per build as a warning ("Geometry
// Safe Mode" should be on); warningDialog lets that entry show a dialog. The
// answer is the same in either mode.
std::unique_ptr<BSTree> BuildBSTree(const Mesh* mesh, bool safeMode, bool warningDialog = false,
                                    BSTreeBuildReport* report = nullptr);
// The same over given neighbour lists (one per face), for callers and tests
// that bring their own adjacency.
std::unique_ptr<BSTree> BuildBSTree(const Mesh& mesh, const std::vector<std::vector<int>>& neighbours,
                                    bool safeMode, bool warningDialog = false, BSTreeBuildReport* report = nullptr);

// Logs the warning above: caption string 816, text string 817.
void LogSafeModeWarning(bool dialog);

}  // namespace SubOperators
