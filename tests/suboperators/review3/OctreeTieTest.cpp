// The exact closest search among particles at equal distances: the one
// visited first in the octree's traversal is reported. The traversal is
// written out here as plainly as it reads (a lazily split tree of list,
// split and particle nodes, children classified against the query sphere,
// taken in the order particle nodes, inside nodes, overlapping nodes, the
// first going on at once and the others pushed), and the octree must report
// the same particle on clouds of integer grid points, where many particles
// lie at one distance from a query centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "host/particles/ParticleChannels.h"
#include "suboperators/particles/ParticleOctree.h"

namespace review3_octree {

using SubOperators::SearchSphere;

struct Node {
    enum Kind { kList, kSplit, kParticle } kind = kList;
    std::vector<int> entries;  // a list node's particles, in their order
    Box3 box;
    SearchSphere sphere;
    std::unique_ptr<Node> child[8];
    int particle = -1;
};

void SphereOf(Node& n) {
    n.sphere.centre = (n.box.pmin + n.box.pmax) * 0.5f;
    n.sphere.squaredRadius = ((n.box.pmax - n.box.pmin) * 0.5f).LengthSquared();
    n.sphere.radius = std::sqrt(n.sphere.squaredRadius);
}

// 0 outside (touching counts), 2 when the node's sphere lies inside, else 1.
int Classify(const Node& n, const SearchSphere& s) {
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float c = s.centre[axis];
        float d = 0.0f;
        if (c < n.box.pmin[axis]) d = n.box.pmin[axis] - c;
        if (c > n.box.pmax[axis]) d = c - n.box.pmax[axis];
        sum += d * d;
        if (sum >= s.squaredRadius) return 0;
    }
    return s.radius > (s.centre - n.sphere.centre).Length() + n.sphere.radius ? 2 : 1;
}

class PlainOctree {
public:
    explicit PlainOctree(const std::vector<Point3>& points) : points_(points) {
        if (points.empty()) return;
        root_ = std::make_unique<Node>();
        if (points.size() == 1) {
            root_->kind = Node::kParticle;
            root_->particle = 0;
            return;
        }
        for (int i = 0; i < int(points.size()); ++i) root_->entries.push_back(i);
        UpdateBounds(*root_);
    }

    // The particle index, -1 when none lies strictly inside the sphere.
    int FindClosestExact(const Point3& centre, float radius) {
        if (!root_) return -1;
        const SearchSphere query(centre, radius);
        float bestSquared = query.squaredRadius;  // the best sphere, through the best particle
        int best = -1;
        struct Waiting {
            Node* node;
            int relation;
        };
        std::vector<Waiting> stack;
        Node* node = root_.get();
        int relation = 1;
        if (node->kind != Node::kParticle) {
            relation = Classify(*node, query);
            if (relation == 0) return -1;
        }
        for (;;) {
            bool next = false;
            if (node->kind == Node::kList) {
                UpdateBounds(*node);
                const int r = Classify(*node, query);
                if (r != 0) {
                    Split(*node);  // the node becomes the split node
                    relation = r;
                    continue;
                }
            } else if (node->kind == Node::kSplit && relation != 0) {
                std::vector<Waiting> particles, inside, overlapping;
                for (int o = 0; o < 8; ++o) {
                    Node* c = node->child[o].get();
                    if (!c) continue;
                    if (c->kind == Node::kParticle) {
                        particles.push_back({c, relation});
                        continue;
                    }
                    const int r = relation == 2 ? 2 : Classify(*c, query);
                    if (r == 2) inside.push_back({c, 2});
                    if (r == 1) overlapping.push_back({c, 1});
                }
                std::vector<Waiting> all = particles;
                all.insert(all.end(), inside.begin(), inside.end());
                all.insert(all.end(), overlapping.begin(), overlapping.end());
                if (!all.empty()) {
                    for (size_t i = 1; i < all.size(); ++i) stack.push_back(all[i]);
                    node = all[0].node;  // goes on with the parent's relation
                    next = true;
                }
            } else if (node->kind == Node::kParticle) {
                const float d2 = (points_[size_t(node->particle)] - centre).LengthSquared();
                if (d2 < bestSquared) best = node->particle, bestSquared = d2;
            }
            if (next) continue;
            if (stack.empty()) break;
            node = stack.back().node;
            relation = stack.back().relation;
            stack.pop_back();
        }
        return best;
    }

private:
    void UpdateBounds(Node& n) {
        Point3 lo = points_[size_t(n.entries[0])], hi = lo;
        for (int i : n.entries) {
            const Point3& p = points_[size_t(i)];
            lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        n.box = Box3(lo, hi);
        SphereOf(n);
    }
    // The clouds hold distinct points, so every split divides.
    void Split(Node& n) {
        const Point3 c = n.sphere.centre;
        std::vector<int> bins[8];
        for (int i : n.entries) bins[SubOperators::OctantOf(points_[size_t(i)], c)].push_back(i);
        n.kind = Node::kSplit;
        for (int o = 0; o < 8; ++o) {
            if (bins[o].empty()) continue;
            auto child = std::make_unique<Node>();
            if (bins[o].size() == 1) {
                child->kind = Node::kParticle;
                child->particle = bins[o][0];
            } else {
                child->entries = bins[o];
                const Point3 corner((o & 1) ? n.box.pmax.x : n.box.pmin.x, (o & 2) ? n.box.pmax.y : n.box.pmin.y,
                                    (o & 4) ? n.box.pmax.z : n.box.pmin.z);
                child->box = Box3(Point3(std::min(c.x, corner.x), std::min(c.y, corner.y), std::min(c.z, corner.z)),
                                  Point3(std::max(c.x, corner.x), std::max(c.y, corner.y), std::max(c.z, corner.z)));
                SphereOf(*child);
            }
            n.child[o] = std::move(child);
        }
        n.entries.clear();
    }

    const std::vector<Point3>& points_;
    std::unique_ptr<Node> root_;
};

// Distinct integer points of a small cube, in random order.
std::vector<Point3> GridCloud(std::mt19937& random, int side, int count) {
    std::vector<Point3> cells;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) cells.push_back(Point3(float(x), float(y), float(z)));
    std::shuffle(cells.begin(), cells.end(), random);
    cells.resize(size_t(count));
    return cells;
}

TEST(OctreeTies, ExactClosestIsTheFirstVisitedOnGridClouds) {
    std::mt19937 random(20261215);
    int queries = 0, ties = 0;
    for (int cloud = 0; cloud < 100; ++cloud) {
        const int side = 4 + int(random() % 6);
        const int count = 2 + int(random() % std::min(200u, unsigned(side * side * side - 2)));
        const std::vector<Point3> points = GridCloud(random, side, count);
        ParticleChannelPoint3 positions;
        positions.SetCount(count);
        std::copy(points.begin(), points.end(), positions.GetWritableValues().begin());
        // One tree of each kind per query: the lazy splits of earlier queries
        // change the boxes later ones classify.
        for (int q = 0; q < 20; ++q) {
            const Point3 centre(float(random() % unsigned(2 * side)) * 0.5f, float(random() % unsigned(2 * side)) * 0.5f,
                                float(random() % unsigned(2 * side)) * 0.5f);
            const float radius = 1.0f + float(random() % unsigned(2 * side));
            PlainOctree plain(points);
            const int expected = plain.FindClosestExact(centre, radius);
            SubOperators::ParticleOctree tree({count, &positions, nullptr});
            tree.SetSphere(centre, radius);
            SubOperators::OctreeEntry found;
            const bool any = tree.FindClosestExact(found);
            ++queries;
            ASSERT_EQ(any, expected >= 0) << "cloud " << cloud << " query " << q;
            if (!any) continue;
            const float d2 = (points[size_t(expected)] - centre).LengthSquared();
            int atThatDistance = 0;
            for (const Point3& p : points) atThatDistance += (p - centre).LengthSquared() == d2;
            ties += atThatDistance > 1;
            EXPECT_EQ(found.particle, expected) << "cloud " << cloud << " query " << q << ", " << atThatDistance
                                                << " particles at the closest distance";
        }
    }
    EXPECT_GT(ties, queries / 4);  // the clouds do exercise ties
}

}  // namespace review3_octree
