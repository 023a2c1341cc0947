// The particle octree: its edge cases, termination on coincident
// particles, and its three queries against a brute force over every
// particle on several kinds of clouds, with and without a vision cone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "host/particles/ParticleChannels.h"
#include "suboperators/particles/ParticleOctree.h"

using namespace SubOperators;

namespace {

// A position channel holding given points.
struct Cloud {
    explicit Cloud(const std::vector<Point3>& points) {
        positions.SetCount(int(points.size()));
        std::copy(points.begin(), points.end(), positions.GetWritableValues().begin());
    }
    OctreeSource Source(IParticleChannelBoolR* selection = nullptr) {
        return {positions.Count(), &positions, selection};
    }
    const Point3& At(int i) const { return positions.GetValue(i); }
    ParticleChannelPoint3 positions;
};

using Found = std::set<std::pair<int, int>>;
Found Keys(const std::vector<OctreeEntry>& table) {
    Found keys;
    for (const OctreeEntry& e : table) EXPECT_TRUE(keys.insert({e.source, e.particle}).second) << "found twice";
    return keys;
}

TEST(OctreeEdgeCases, OneSelectedParticleIsARootParticle) {
    Cloud cloud({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    ParticleChannelBool selection;
    selection.SetCount(3);
    selection.SetValue(1, true);
    ParticleOctree tree(cloud.Source(&selection));
    EXPECT_EQ(tree.ParticleCount(), 1);
    std::vector<OctreeEntry> table;
    tree.SetSphere(Point3(0, 0, 0), 10);
    tree.SetExcluded(0, 1);
    EXPECT_FALSE(tree.FindInRadius(table));
    OctreeEntry closest;
    EXPECT_FALSE(tree.FindClosest(closest));
    tree.SetExcluded(-1, -1);
    EXPECT_TRUE(tree.FindInRadius(table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].particle, 1);
    EXPECT_EQ(*table[0].position, Point3(1, 0, 0));

    ParticleOctree empty(OctreeSource{0, &cloud.positions, nullptr});
    EXPECT_TRUE(empty.Empty());
    EXPECT_FALSE(empty.FindInRadius(table));
    EXPECT_FALSE(empty.FindClosestExact(closest));
}

TEST(OctreeEdgeCases, BordersOfSpheresBoxesOctantsAndCones) {
    // A particle exactly at the radius is not found.
    Cloud line({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    ParticleOctree tree(line.Source());
    tree.SetSphere(Point3(0, 0, 0), 1);
    std::vector<OctreeEntry> table;
    tree.FindInRadius(table);
    EXPECT_EQ(Keys(table), (Found{{0, 0}}));
    tree.SetExcluded(0, 0);
    OctreeEntry closest;
    EXPECT_FALSE(tree.FindClosestExact(closest));

    // A box that only touches the sphere is outside; one whose sphere lies
    // within is inside; otherwise overlapping.
    struct BoxCase {
        Box3 box;
        SearchSphere query;
        int relation;
    };
    const BoxCase boxes[] = {
        {Box3({1, 0, 0}, {2, 1, 1}), SearchSphere({0, 0, 0}, 1), 0},
        {Box3({1, 1, 1}, {2, 2, 2}), SearchSphere({0, 0, 0}, 1.5f), 0},
        {Box3({-1, -1, -1}, {1, 1, 1}), SearchSphere({0, 0, 0}, 2), 2},
        {Box3({-1, -1, -1}, {1, 1, 1}), SearchSphere({0, 0, 0}, 1.5f), 1},
        {Box3({0.5f, 0, 0}, {2, 1, 1}), SearchSphere({0, 0, 0}, 1), 1},
    };
    for (const BoxCase& c : boxes) {
        SearchSphere boxSphere = SearchSphere::Through(c.box.Center(), c.box.pmax);
        EXPECT_EQ(ClassifySphere(c.box, boxSphere, c.query), c.relation) << c.box.pmin.x << " r " << c.query.radius;
    }

    // A coordinate equal to the split centre's goes to the lower side.
    struct OctantCase {
        Point3 p;
        int octant;
    };
    const OctantCase octants[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 2}, {{0, 0, 1}, 4},
                                  {{1, 1, 1}, 7}, {{-1, 1, 0}, 2}, {{0, -1, 2}, 4}};
    for (const OctantCase& c : octants) EXPECT_EQ(OctantOf(c.p, Point3(0, 0, 0)), c.octant);

    // A particle on the cone's surface is outside.
    const VisionCone cone(Point3(0, 0, 0), Point3(1, 0, 0), 0.8f);
    EXPECT_FALSE(cone.ContainsPoint(Point3(4, 3, 0)));
    EXPECT_TRUE(cone.ContainsPoint(Point3(4, 2.9f, 0)));
    EXPECT_FALSE(cone.ContainsPoint(Point3(-4, 0, 0)));
    Cloud seen({{4, 3, 0}, {4, 2.9f, 0}, {4, -3.1f, 0}});
    ParticleOctree coneTree(seen.Source());
    coneTree.SetSphere(Point3(0, 0, 0), 10);
    coneTree.SetCone(Point3(0, 0, 0), Point3(1, 0, 0), 0.8f);
    coneTree.FindInRadius(table = {});
    EXPECT_EQ(Keys(table), (Found{{0, 1}}));
    // A sphere wholly behind the apex cannot reach in; one about the apex,
    // one on the axis and one straddling the surface may.
    EXPECT_FALSE(cone.MayContainSphere(SearchSphere({-5, 1, 0}, 1)));
    EXPECT_TRUE(cone.MayContainSphere(SearchSphere({-5, 0, 0}, 1)));  // on the axis behind: no side to test
    EXPECT_TRUE(cone.MayContainSphere(SearchSphere({0.1f, 0, 0}, 1)));
    EXPECT_TRUE(cone.MayContainSphere(SearchSphere({5, 0, 0}, 0.1f)));
    EXPECT_TRUE(cone.MayContainSphere(SearchSphere({4, 3.5f, 0}, 1)));
    EXPECT_FALSE(cone.MayContainSphere(SearchSphere({4, 5, 0}, 1)));
}

TEST(OctreeEdgeCases, EqualDistancesGiveTheFirstVisited) {
    // Particle 1 lies in octant 0 of the first split, particle 0 in octant 1.
    Cloud pair({{1, 0, 0}, {-1, 0, 0}});
    ParticleOctree tree(pair.Source());
    tree.SetSphere(Point3(0, 0, 0), 2);
    OctreeEntry closest;
    ASSERT_TRUE(tree.FindClosestExact(closest));
    EXPECT_EQ(closest.particle, 1);
    tree.SetApproximate(true);
    ASSERT_TRUE(tree.FindClosest(closest));
    EXPECT_EQ(closest.particle, 1);
}

TEST(OctreeEdgeCases, SourcesAreNumberedAndExcludedOneByOne) {
    std::vector<Point3> points;
    for (int i = 0; i < 10; ++i) points.push_back(Point3(float(i), 0, 0));
    Cloud a(points), b(points);
    ParticleOctree tree(std::vector<OctreeSource>{a.Source(), b.Source()});
    tree.SetSphere(Point3(4.5f, 0, 0), 100);
    tree.SetExcluded(1, 5);
    std::vector<OctreeEntry> table;
    ASSERT_TRUE(tree.FindInRadius(table));
    Found keys = Keys(table);
    EXPECT_EQ(keys.size(), 19u);
    EXPECT_TRUE(keys.count({0, 5}));
    EXPECT_FALSE(keys.count({1, 5}));
    // The table is appended to: a second search adds its finds.
    tree.FindInRadius(table);
    EXPECT_EQ(table.size(), 38u);
    tree.SetSphere(Point3(5, 0, 0), 0.5f);
    OctreeEntry closest;
    ASSERT_TRUE(tree.FindClosestExact(closest));
    EXPECT_EQ(std::make_pair(closest.source, closest.particle), std::make_pair(0, 5));
}

TEST(OctreeEdgeCases, TraversalsDeeperThanFortyVisitEveryNodeOnce) {
    // At every scale s = 2^-k a pair of particles near s lies in the upper
    // octant and everything smaller in the lower one, so each level leaves
    // one node waiting on the stack while the search goes down.
    std::vector<Point3> points{{0, 0, 0}};
    for (int k = 0; k < 60; ++k) {
        const float s = std::ldexp(1.0f, -k);
        points.push_back(Point3(1, 1, 1) * (0.7f * s));
        points.push_back(Point3(1, 1, 1) * (0.8f * s));
    }
    Cloud cloud(points);
    ParticleOctree tree(cloud.Source());
    tree.SetSphere(Point3(0, 0, 0), 2);
    OctreeEntry closest;
    ASSERT_TRUE(tree.FindClosestExact(closest));
    EXPECT_EQ(closest.particle, 0);
    EXPECT_GT(tree.LastTraversal().deepest, 40);
    EXPECT_EQ(tree.LastTraversal().pushes, tree.LastTraversal().pops);
    // The approximate search goes down as far.
    tree.SetApproximate(true);
    ASSERT_TRUE(tree.FindClosest(closest));
    EXPECT_EQ(closest.particle, 0);
    EXPECT_GT(tree.LastTraversal().deepest, 40);
    EXPECT_EQ(tree.LastTraversal().pushes, tree.LastTraversal().pops);
    // A sphere holding the whole cloud takes it whole, split or not: every
    // particle exactly once.
    std::vector<OctreeEntry> table;
    tree.FindInRadius(table);
    EXPECT_EQ(Keys(table).size(), points.size());
    EXPECT_EQ(tree.LastTraversal().pushes, tree.LastTraversal().pops);
}

TEST(OctreeTermination, CoincidentParticlesEndEveryQuery) {
    // 10^4 particles at one point.
    Cloud one(std::vector<Point3>(10000, Point3(1, 2, 3)));
    ParticleOctree tree(one.Source());
    tree.SetSphere(Point3(1, 2, 3.5f), 1);
    tree.SetExcluded(0, 17);
    std::vector<OctreeEntry> table;
    ASSERT_TRUE(tree.FindInRadius(table));
    EXPECT_EQ(table.size(), 9999u);
    OctreeEntry closest;
    for (bool approximate : {false, true}) {
        tree.SetApproximate(approximate);
        ASSERT_TRUE(tree.FindClosest(closest));
        EXPECT_EQ(*closest.position, Point3(1, 2, 3));
        EXPECT_NE(closest.particle, 17);
    }

    // 10^5 particles at 100 points: answers as by brute force.
    std::vector<Point3> sites;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f);
    for (int i = 0; i < 100; ++i) sites.push_back(Point3(unit(rng), unit(rng), unit(rng)));
    std::vector<Point3> points;
    for (int i = 0; i < 100000; ++i) points.push_back(sites[size_t(i % 100)]);
    Cloud many(points);
    ParticleOctree clustered(many.Source());
    for (int q = 0; q < 40; ++q) {
        const int self = q * 2477;
        const Point3 at = points[size_t(self)];
        clustered.SetExcluded(0, self);
        clustered.SetSphere(at, 2.0f);
        size_t brute = 0;
        for (const Point3& p : points) brute += (p - at).LengthSquared() < 4.0f;
        ASSERT_TRUE(clustered.FindInRadius(table = {}));
        EXPECT_EQ(table.size(), brute - 1);
        ASSERT_TRUE(clustered.FindClosestExact(closest));
        EXPECT_EQ(*closest.position, at);  // a particle sharing its site
    }
}

// Clouds of 3000 particles in the unit cube's scale.
std::vector<Point3> MakeCloud(int kind, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> spread(0.0f, 0.03f);
    std::vector<Point3> points;
    std::vector<Point3> centres;
    for (int i = 0; i < 12; ++i) centres.push_back(Point3(unit(rng), unit(rng), unit(rng)));
    for (int i = 0; i < 3000; ++i) {
        switch (kind) {
            case 0: points.push_back(Point3(unit(rng), unit(rng), unit(rng))); break;  // uniform
            case 1:                                                                       // clustered
                points.push_back(centres[size_t(i % 12)] + Point3(spread(rng), spread(rng), spread(rng)));
                break;
            case 2: points.push_back(Point3(unit(rng), unit(rng), 0.5f)); break;  // planar
            default: points.push_back(Point3(unit(rng), 0.25f, 0.75f)); break;    // a line
        }
    }
    return points;
}

TEST(OctreeBruteForce, RadiusAndClosestEqualBruteForce) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
    float worstApprox = 1.0f;  // approximate distance over exact distance
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<Point3> points = MakeCloud(kind, rng);
        Cloud cloud(points);
        ParticleOctree tree(cloud.Source());
        for (bool withCone : {false, true}) {
            const Point3 axis = Point3(signedUnit(rng), signedUnit(rng), signedUnit(rng)).Normalize();
            const float cosine = 0.5f;
            for (int q = 0; q < 100; ++q) {
                const int self = int(unit(rng) * 2999.0f);
                const Point3 at = points[size_t(self)];
                // A radius avoiding exact ties: 0.03 to 0.2, not at any distance.
                const float radius = 0.03f + 0.17f * unit(rng);
                tree.SetExcluded(0, self);
                tree.SetSphere(at, radius);
                if (withCone) tree.SetCone(at, axis, cosine);

                Found brute;
                int closest = -1;
                float closestD2 = radius * radius;
                for (int i = 0; i < int(points.size()); ++i) {
                    if (i == self) continue;
                    const float d2 = (points[size_t(i)] - at).LengthSquared();
                    if (!(d2 < radius * radius)) continue;
                    if (withCone && !(((points[size_t(i)] - at).Normalize() % axis) > cosine)) continue;
                    brute.insert({0, i});
                    if (d2 < closestD2) closestD2 = d2, closest = i;
                }
                std::vector<OctreeEntry> table;
                EXPECT_EQ(tree.FindInRadius(table), !brute.empty());
                EXPECT_EQ(Keys(table), brute) << "cloud " << kind << " cone " << withCone;

                OctreeEntry exact;
                tree.SetApproximate(false);
                ASSERT_EQ(tree.FindClosest(exact), closest >= 0);
                if (closest < 0) continue;
                EXPECT_FLOAT_EQ((*exact.position - at).LengthSquared(), closestD2);

                OctreeEntry approx;
                tree.SetApproximate(true);
                ASSERT_TRUE(tree.FindClosest(approx));
                EXPECT_TRUE(brute.count({approx.source, approx.particle}));  // in the sphere (and cone)
                worstApprox = std::max(worstApprox, std::sqrt((*approx.position - at).LengthSquared() / closestD2));
            }
        }
    }
    std::printf("approximate closest / exact closest distance, worst: %.4f\n", worstApprox);
}

// What one query answers: the radius set in source and index order, and
// the particles the exact and the approximate closest searches chose.
struct Answer {
    std::vector<std::pair<int, int>> inRadius;
    int exact = -1, approx = -1;
    bool operator==(const Answer&) const = default;
};

template <class Tree>
Answer Ask(Tree& tree, OctreeQuery query, ParticleOctree::QueryState& state) {
    Answer a;
    std::vector<OctreeEntry> table;
    tree.FindInRadius(query, state, table);
    for (const OctreeEntry& e : table) a.inRadius.push_back({e.source, e.particle});
    std::sort(a.inRadius.begin(), a.inRadius.end());
    OctreeEntry found;
    query.approximate = false;
    if (tree.FindClosest(query, state, found)) a.exact = found.particle;
    query.approximate = true;
    if (tree.FindClosest(query, state, found)) a.approx = found.particle;
    return a;
}

TEST(OctreeHistory, ReusedAndRefinedTreesAnswerAsAFreshTree) {
    // Integer grid points, where many particles lie at one distance from a
    // query centre: the closest searches choose among ties by the order of
    // their traversal, and that order must not depend on what earlier
    // queries split. One tree answers every query in turn (lazily split), one
    // is refined up front and asked through its const queries, and each
    // answer must be the one a tree made for that query alone gives.
    std::mt19937 rng(79);
    int ties = 0, queries = 0;
    for (int cloudIndex = 0; cloudIndex < 12; ++cloudIndex) {
        const int side = 4 + cloudIndex % 5;
        std::vector<Point3> cells;
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) cells.push_back(Point3(float(x), float(y), float(z)));
        std::shuffle(cells.begin(), cells.end(), rng);
        cells.resize(cells.size() * 2 / 3);
        // A few particles twice, so some nodes cannot be divided.
        for (int d = 0; d < 3; ++d) cells.push_back(cells[size_t(d) * 5]);
        Cloud cloud(cells);
        ParticleOctree reused(cloud.Source());
        ParticleOctree refined(cloud.Source());
        refined.Refine();
        ASSERT_TRUE(refined.Refined());
        const ParticleOctree& shared = refined;
        ParticleOctree::QueryState state;
        for (int q = 0; q < 60; ++q) {
            OctreeQuery query;
            const Point3 centre(float(rng() % unsigned(2 * side)) * 0.5f, float(rng() % unsigned(2 * side)) * 0.5f,
                                float(rng() % unsigned(2 * side)) * 0.5f);
            query.sphere = SearchSphere(centre, 1.1f + 0.5f * float(rng() % unsigned(2 * side)));
            if (q % 3 == 0) {
                query.excludedSource = 0;
                query.excludedParticle = int(rng() % cells.size());
            }
            if (q % 4 == 1) {
                query.coneOn = true;
                query.cone = VisionCone(centre, Point3(1.0f, 0.5f, float(q % 3) - 1.0f), 0.3f, true);
            }
            ParticleOctree fresh(cloud.Source());
            const Answer expected = Ask(fresh, query, state);
            EXPECT_EQ(Ask(reused, query, state), expected) << "cloud " << cloudIndex << " query " << q;
            EXPECT_EQ(Ask(shared, query, state), expected) << "cloud " << cloudIndex << " query " << q;
            ++queries;
            if (expected.exact >= 0) {
                const float d2 = (cells[size_t(expected.exact)] - centre).LengthSquared();
                int atThatDistance = 0;
                for (const Point3& p : cells) atThatDistance += (p - centre).LengthSquared() == d2;
                ties += atThatDistance > 1;
            }
        }
    }
    EXPECT_GT(ties, queries / 4);  // the clouds do exercise ties
}

}  // namespace
