// Nearest-surface and nearest-vertex queries through the bounding-sphere
// trees against brute force, in one run and on one thread.
//
// Mesh tree: 10^5 query points lying within 10 % of the mesh size (its
// bounding box's largest side) from the surface, on either side, queried on
// a geodesic sphere of 20,480 faces, one of 327,680 faces and a torus of
// 102,400 faces. The brute force over every face (the tree's own ranking
// of a face; its three corners for the nearest vertex) and a loop over the
// mesh's vertices are timed on a 1000-point sample; the ratios are per
// query. The build (adjacency and tree) is compared with 200
// brute-force surface queries on the same mesh; the node count and the
// largest and mean leaf depth are printed.
//
// Object tree: 1000 geodesic spheres of 320 faces, of random sizes and
// places in a box, in world space; 10^5 points in the box; the closest
// object by surface through the object tree against a loop that queries
// every object's mesh tree (timed on 1000 points). A second loop that
// hands each mesh tree the best distance found so far as its limit is
// printed beside, as what a hand-written loop could do.
//
// Geometry "Closest Point By Surface": 10^5 particles near a geodesic sphere
// of 81,920 faces (static objects, so the mesh tree is in world space); one
// run of the whole CalculateData (object list, caches, world mesh, mesh tree,
// object tree, the walk, the Pair channel) against a brute force over every
// face (timed on 1000 particles) and against a hand-written loop that
// queries a tree of the same mesh and writes the same Pair channel.
//
// Geometry inputs per particle ("inputs"): Object Size, Surface and Volume
// (Types 11-13) and Vertex Normal (Type 31) with I3 per particle, Collision
// Point (Type 5) with positions and speeds per particle, each against the
// same call with a global input, on 20,000 particles and two geodesic
// spheres of 5,120 faces; Vertex Normal also against Vertex Position.
//
// Geometry "Point Position": 10^6 surface locations made by a Random Surface
// Point item on a geodesic sphere of 20,480 faces; the item's whole
// CalculateData against a loop that interpolates the same faces' corners
// from the same Pair values into a plain array. Geometry "Random Volume
// Point": 10^5 particles into the same sphere; the item against testing
// candidates like its own (uniform in the object's box) for inside by ray
// parity over every face, charged the candidates a particle needs.
//
// Mesh cache in modifier mode: a box under a modifier the cache follows by
// its validity (blocks of ten ticks), asked 10^5 times for two ticks in turn
// (t - dt and t, as per-particle queries do); the most bytes the heap held
// above what it held before the cache was made, and the meshes fetched (two
// since the cache keeps the last two intervals' meshes; it once held a new
// copy per switch, 703 MB over the run, against about 22 kB since).
//
// All times are CPU times of this thread, the smallest of three runs of
// each side (of nine alternating rounds for Point Position); the load
// average is printed with them. A number as first
// argument measures only the meshes of at most that many faces ("geometry":
// only the Geometry items; "position": only Point Position). Every brute-force
// answer of the samples is compared with the tree's (face up to ties,
// distance); any difference aborts the program.
//
// Accepted floor: the torus nearest-vertex query stays 33-43 times faster
// than the loop over the faces (50 was hoped for).
//
// Point Position, 2026-12-15, Release, 8 shared cores: CalculateData / loop
// 1.28-1.44, median 1.38 over 7 runs at load 10.5-10.8 (the item 5.0-8.3 ms,
// the loop 3.6-5.8 ms), when a channel's buffer still came from the heap;
// since channel buffers of 4 MiB and more take fresh huge pages, 1.37-1.63,
// median 1.46 over 5 runs at load 13.6-16.4, and 1.18-1.34 against the loop
// into a fresh, zeroed channel buffer (that buffer alone costs the loop
// 0.4-1.1 ms: the kernel clears its pages). The loop is bound by the
// dependent reads (location, face, corners); what the item adds is that new
// output buffer, the mesh copy of its cache and the tests for a filter, a
// missing mesh and a face beyond it.
// Later the same day the item came to 1.66-1.81 (load 6): it took 138 page
// faults a call (about 550 KB of working memory, the mesh copy among it),
// which the C library's default policy maps fresh at every call once large
// channel buffers no longer move its mapping threshold. zavahost keeps freed memory for
// reuse (app/HostMemory.h), and so does this program now: 1.35-1.46, median
// 1.42 over 7 runs at load 2.2-3.5 with the other cores mostly free (item
// 4.8-4.9 ms, loop 3.3-3.5 ms), 1.32-1.40 against the loop into a channel
// buffer.
// Inputs per particle, 2026-12-16, Release, shared machine at load 31-33:
// before, Surface 3.71 and Volume 4.43 us a particle (880 and 940 times the
// call with a global I3), Vertex Normal 13.8 us a particle (1240 times
// Vertex Position); after measuring each object once per tick in the call
// and building each mesh's vertex-to-face lists once, Surface 0.028, Volume
// 0.019, Vertex Normal 0.49 us a particle (44 times Vertex Position, the
// lists' build included). Object Size was 0.02 us a particle before and
// after (a static object's world mesh answers its box from a cache).
// Collision Point: 18-19 us a particle, 1.8-1.9 ns a face and object: the
// host's ray test over every face of every object (Mesh::IntersectRay:
// double precision, both face sides, the nearest hit at t >= 0, the lower
// face index on a tie), in the object's own space unless its mesh is in
// world space. Left as it is: the object tree ranks objects and faces by
// nearest points, not along a ray, and the host offers the ray test only
// for a whole mesh, so the same hit, time and corner weights (ties
// included) would need a ray walk of the trees that repeats the host's
// per-face arithmetic and order; at this cost a particle pays for 10,240
// faces, which is what the rule asks.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/BenchGlobals.h"
#include "app/HostMemory.h"
#include "bench/BenchRunInfo.h"
#include "core/CVNChannelInterfaces.h"
#include "core/CVNSimpleSubOperator.h"
#include "core/CompoundIndex.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNSubOperator.h"
#include "host/object/Hold.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ChannelMemory.h"
#include "host/particles/ParticleContainer.h"
#include "host/base/ParallelFor.h"
#include "host/base/RandGenerator.h"
#include "host/math/Box3.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "suboperators/scene/PFSubopGeometry.h"
#include "suboperators/scene/PFSubopGeometryBSCacheTree.h"
#include "suboperators/scene/PFSubopGeometryCaches.h"
#include "suboperators/scene/PFSubopPickObject.h"
#include "suboperators/scene/SubOperators_BSTree.h"
#include "tests/suboperators/scene/NearestPoints.h"
#include "tests/suboperators/SubopsTestSupport.h"
#include "tests/support/GeometryFixtures.h"

namespace {

using namespace SubOperators;

using bench_run_info::LoadAverage;
using bench_run_info::ThreadSeconds;

[[noreturn]] void Mismatch(const char* what, const std::string& on, int query) {
    std::fprintf(stderr, "MISMATCH (%s) on %s at query %d\n", what, on.c_str(), query);
    std::abort();
}

// ---- mesh tree ----

// Points on random faces, moved along a random direction by up to `spread`.
std::vector<Point3> PointsNearSurface(const Mesh& mesh, int count, float spread, std::mt19937& rng) {
    std::uniform_int_distribution<int> face(0, mesh.getNumFaces() - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
    std::vector<Point3> points(static_cast<size_t>(count));
    for (Point3& p : points) {
        const Face& f = mesh.faces[size_t(face(rng))];
        float s = unit(rng), t = unit(rng);
        if (s + t > 1.0f) s = 1.0f - s, t = 1.0f - t;
        const Point3 a = mesh.verts[f.v[0]], b = mesh.verts[f.v[1]], c = mesh.verts[f.v[2]];
        Point3 direction;
        do direction = Point3(signedUnit(rng), signedUnit(rng), signedUnit(rng));
        while (direction.LengthSquared() > 1.0f || direction.LengthSquared() < 1e-4f);
        p = a + (b - a) * s + (c - a) * t + direction.Normalize() * (spread * unit(rng));
    }
    return points;
}

struct SurfaceAnswer {
    int face = -1;
    float rank = 0.0f;
};

SurfaceAnswer BruteSurface(const BSTree& tree, const Point3& p) {
    SurfaceAnswer best;
    float bound = kNoDistanceLimit;
    for (int f = 0; f < tree.FaceCount(); ++f) {
        const BSTreeLeafData& leaf = tree.Leaf(f);
        FaceHit hit;
        if (ClosestPointOnFace(p, leaf.corner[0], leaf.corner[1], leaf.corner[2], bound, hit))
            bound = hit.rank, best.face = f, best.rank = hit.rank;
    }
    return best;
}

// The nearest corner over every face, as the tree's leaves test them.
float BruteVertexOverFaces(const BSTree& tree, const Point3& p) {
    float best = kNoDistanceLimit;
    for (int f = 0; f < tree.FaceCount(); ++f) {
        const BSTreeLeafData& leaf = tree.Leaf(f);
        float d2 = 0.0f;
        if (ClosestTriangleCorner(p, leaf.corner[0], leaf.corner[1], leaf.corner[2], best, d2) >= 0) best = d2;
    }
    return best;
}

// The nearest of the mesh's vertices: the loop a person would write.
float BruteVertex(const Mesh& mesh, const Point3& p) {
    float best = kNoDistanceLimit;
    for (const Point3& v : mesh.verts) best = std::min(best, (p - v).LengthSquared());
    return best;
}

void MeasureMesh(const std::string& name, const Mesh& mesh, std::mt19937& rng) {
    const Box3 box = const_cast<Mesh&>(mesh).getBoundingBox();
    const Point3 extent = box.pmax - box.pmin;
    const float size = std::max(extent.x, std::max(extent.y, extent.z));
    const std::vector<Point3> points = PointsNearSurface(mesh, 100000, 0.1f * size, rng);
    const std::vector<Point3> sample(points.begin(), points.begin() + 1000);

    double build = 1e30;
    std::unique_ptr<BSTree> tree;
    for (int round = 0; round < 3; ++round) {
        const double start = ThreadSeconds();
        tree = BuildBSTree(&mesh, false);
        build = std::min(build, ThreadSeconds() - start);
    }
    if (!tree) Mismatch("no tree built", name, -1);

    // Brute force on the sample, kept for the cross-check.
    std::vector<SurfaceAnswer> bruteSurface(sample.size());
    std::vector<float> bruteVertex(sample.size()), bruteCorner(sample.size());
    double bruteSurfaceSeconds = 1e30, bruteVertexSeconds = 1e30, bruteCornerSeconds = 1e30;
    for (int round = 0; round < 2; ++round) {
        double start = ThreadSeconds();
        for (size_t i = 0; i < sample.size(); ++i) bruteSurface[i] = BruteSurface(*tree, sample[i]);
        bruteSurfaceSeconds = std::min(bruteSurfaceSeconds, ThreadSeconds() - start);
        start = ThreadSeconds();
        for (size_t i = 0; i < sample.size(); ++i) bruteVertex[i] = BruteVertex(mesh, sample[i]);
        bruteVertexSeconds = std::min(bruteVertexSeconds, ThreadSeconds() - start);
        start = ThreadSeconds();
        for (size_t i = 0; i < sample.size(); ++i) bruteCorner[i] = BruteVertexOverFaces(*tree, sample[i]);
        bruteCornerSeconds = std::min(bruteCornerSeconds, ThreadSeconds() - start);
    }

    double surfaceSeconds = 1e30, vertexSeconds = 1e30;
    double checksum = 0.0;
    for (int round = 0; round < 3; ++round) {
        double start = ThreadSeconds();
        for (const Point3& p : points) {
            BSTreeSurfaceHit hit;
            if (tree->ClosestPoint(p, kNoDistanceLimit, hit)) checksum += hit.distance;
        }
        surfaceSeconds = std::min(surfaceSeconds, ThreadSeconds() - start);
        start = ThreadSeconds();
        for (const Point3& p : points) {
            BSTreeVertexHit hit;
            if (tree->ClosestVertex(p, kNoDistanceLimit, hit)) checksum += hit.distance;
        }
        vertexSeconds = std::min(vertexSeconds, ThreadSeconds() - start);
    }

    // Cross-check: the same smallest rank (the face may differ on a tie),
    // the nearest vertex at the same distance, and, on 100 points, the
    // true distance within the ranking's 1 % of the nearest point found
    // without the tree's routines.
    for (size_t i = 0; i < sample.size(); ++i) {
        const Point3& p = sample[i];
        BSTreeSurfaceHit hit;
        if (!tree->ClosestPoint(p, kNoDistanceLimit, hit)) Mismatch("surface: nothing found", name, int(i));
        if (hit.rank != bruteSurface[i].rank) Mismatch("surface rank", name, int(i));
        if (std::abs(hit.distance - (p - hit.point).Length()) > 1e-5f * size) Mismatch("surface distance", name, int(i));
        BSTreeVertexHit vertex;
        if (!tree->ClosestVertex(p, kNoDistanceLimit, vertex)) Mismatch("vertex: nothing found", name, int(i));
        if ((p - vertex.point).LengthSquared() != bruteVertex[i] || bruteCorner[i] != bruteVertex[i])
            Mismatch("vertex distance", name, int(i));
        if (mesh.verts[size_t(vertex.vertex)] != vertex.point) Mismatch("vertex index", name, int(i));
        if (i < 100) {
            float nearest = kNoDistanceLimit;
            for (const Face& f : mesh.faces)
                nearest = std::min(nearest, (p - NearestOnTriangle(p, mesh.verts[f.v[0]], mesh.verts[f.v[1]],
                                                                   mesh.verts[f.v[2]]))
                                                .Length());
            if (hit.distance < nearest - 1e-5f * size || hit.distance > nearest * 1.0101f + 1e-5f * size)
                Mismatch("surface distance against the nearest point", name, int(i));
        }
    }

    const BSTreeStats stats = tree->Stats();
    const double n = double(points.size()), m = double(sample.size());
    const double bruteSurfaceQuery = bruteSurfaceSeconds / m;
    const double surfaceTarget = mesh.getNumFaces() >= 100000 ? 50.0 : 20.0;
    std::printf("\n%s: %d faces, %d vertices   (load %s)\n", name.c_str(), mesh.getNumFaces(), mesh.getNumVerts(),
                LoadAverage().c_str());
    std::printf("  tree: %d nodes, depth max %d, mean %.1f\n", stats.nodes, stats.maxDepth, stats.meanDepth);
    std::printf("  per query: surface %.2f us, vertex %.2f us; brute force over the faces: surface %.1f us, vertex "
                "%.1f us; over the vertices %.1f us\n",
                1e6 * surfaceSeconds / n, 1e6 * vertexSeconds / n, 1e6 * bruteSurfaceQuery,
                1e6 * bruteCornerSeconds / m, 1e6 * bruteVertexSeconds / m);
    std::printf("  brute force over the faces / tree:  surface %.0f, vertex %.0f (target >= %.0f);"
                " over the vertices / tree: vertex %.1f\n",
                bruteSurfaceQuery / (surfaceSeconds / n), (bruteCornerSeconds / m) / (vertexSeconds / n), surfaceTarget,
                (bruteVertexSeconds / m) / (vertexSeconds / n));
    std::printf("  build %.1f ms = %.1f brute-force surface queries (target <= 200)\n", 1e3 * build,
                build / bruteSurfaceQuery);
    if (checksum < 0.0) std::printf("?\n");
}

// ---- object tree ----

void MeasureObjects(std::mt19937& rng) {
    constexpr int kObjects = 1000;
    constexpr float kBox = 60.0f;
    Mesh sphere;
    GeometryFixtures::BuildGeodesicSphere(sphere, 1.0f, 2);
    std::uniform_real_distribution<float> place(0.0f, kBox), scale(0.5f, 2.0f);
    std::vector<std::unique_ptr<MeshCache>> meshCaches;
    std::vector<std::unique_ptr<TMCache>> tmCaches;
    Tab<MeshCache*> meshes;
    Tab<TMCache*> transforms;
    for (int i = 0; i < kObjects; ++i) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = sphere;
        INode* node = GetCOREInterface()->CreateObjectNode(tri, "sphere");
        Matrix3 tm = ScaleMatrix(Point3(1, 1, 1) * scale(rng));
        tm.SetTrans(Point3(place(rng), place(rng), place(rng)));
        node->SetNodeTM(0, tm);
        meshCaches.push_back(MeshCache::Static(node, false));
        tmCaches.push_back(TMCache::Static(node));
        MeshCache* mc = meshCaches.back().get();
        TMCache* tc = tmCaches.back().get();
        meshes.Append(1, &mc);
        transforms.Append(1, &tc);
    }
    const double buildStart = ThreadSeconds();
    std::unique_ptr<BSCacheTree> tree = BSCacheTree::Static(meshes, transforms, {});
    const double build = ThreadSeconds() - buildStart;
    std::vector<const BSTree*> trees(kObjects, nullptr);
    for (int i = 0; i < kObjects; ++i)
        if (!tree->GetObjectBSTree(i, 0, trees[size_t(i)])) Mismatch("object tree not in world space", "objects", i);

    std::uniform_real_distribution<float> inBox(-2.0f, kBox + 2.0f);
    std::vector<Point3> points(100000);
    for (Point3& p : points) p = Point3(inBox(rng), inBox(rng), inBox(rng));
    const std::vector<Point3> sample(points.begin(), points.begin() + 1000);

    // Every object's mesh tree, the first on a tie.
    auto everyObject = [&](const Point3& p, float& distance) {
        int best = -1;
        for (int i = 0; i < kObjects; ++i) {
            BSTreeSurfaceHit hit;
            if (!trees[size_t(i)]->ClosestPoint(p, kNoDistanceLimit, hit)) continue;
            if (best < 0 || hit.distance < distance) best = i, distance = hit.distance;
        }
        return best;
    };
    // The same, each tree limited by the best ranking so far (an answer
    // that may differ from the true closest by the ranking's 1 %).
    auto everyObjectBounded = [&](const Point3& p) {
        int best = -1;
        float bound = kNoDistanceLimit;
        for (int i = 0; i < kObjects; ++i) {
            BSTreeSurfaceHit hit;
            if (trees[size_t(i)]->ClosestPoint(p, bound, hit)) best = i, bound = hit.rank;
        }
        return best;
    };

    std::vector<int> bruteObject(sample.size());
    std::vector<float> bruteDistance(sample.size());
    double bruteSeconds = 1e30, boundedSeconds = 1e30, treeSeconds = 1e30;
    long checksum = 0;
    for (int round = 0; round < 3; ++round) {
        double start = ThreadSeconds();
        for (size_t i = 0; i < sample.size(); ++i) bruteObject[i] = everyObject(sample[i], bruteDistance[i]);
        bruteSeconds = std::min(bruteSeconds, ThreadSeconds() - start);
        start = ThreadSeconds();
        for (const Point3& p : sample) checksum += everyObjectBounded(p);
        boundedSeconds = std::min(boundedSeconds, ThreadSeconds() - start);
        start = ThreadSeconds();
        for (const Point3& p : points) checksum += tree->ClosestObjectBySurface(p, 0);
        treeSeconds = std::min(treeSeconds, ThreadSeconds() - start);
    }
    const long meshQueriesBefore = tree->MeshQueries();
    for (size_t i = 0; i < sample.size(); ++i) {
        ObjectSurfaceHit hit;
        if (!tree->ClosestPointBySurface(sample[i], 0, hit)) Mismatch("objects: nothing found", "objects", int(i));
        // Another object than the loop's only on a tie.
        if (hit.distance != bruteDistance[i]) Mismatch("closest object distance", "objects", int(i));
    }
    const double meshQueriesPerPoint = double(tree->MeshQueries() - meshQueriesBefore) / double(sample.size());

    const double n = double(points.size()), m = double(sample.size());
    std::printf("\nobject tree: %d geodesic spheres of %d faces, %zu points   (load %s)\n", kObjects,
                sphere.getNumFaces(), points.size(), LoadAverage().c_str());
    std::printf("  build (caches, world meshes, mesh trees, pairing) %.1f ms; %.1f mesh-tree queries per point\n",
                1e3 * build, meshQueriesPerPoint);
    std::printf("  per query: object tree %.2f us; every mesh tree %.1f us; every mesh tree with a limit %.1f us\n",
                1e6 * treeSeconds / n, 1e6 * bruteSeconds / m, 1e6 * boundedSeconds / m);
    std::printf("  every mesh tree / object tree %.1f (target >= 20); with a limit / object tree %.1f\n",
                (bruteSeconds / m) / (treeSeconds / n), (boundedSeconds / m) / (treeSeconds / n));
    if (checksum < 0) std::printf("?\n");
    for (auto& mc : meshCaches) mc->Clear();
    GetCOREInterface()->ResetScene();
}

// ---- Geometry ----

void MeasureGeometry(std::mt19937& rng) {
    RegisterSubopsClasses();
    Mesh sphere;
    GeometryFixtures::BuildGeodesicSphere(sphere, 1.0f, 6);
    TriObject* tri = CreateNewTriObject();
    tri->mesh = sphere;
    INode* node = GetCOREInterface()->CreateObjectNode(tri, "sphere");
    constexpr int kParticles = 100000;
    const std::vector<Point3> points = PointsNearSurface(sphere, kParticles, 0.2f, rng);

    auto* item = new PFSubopGeometry;
    auto* select = new PFSubopPickObject;
    {
        HoldSuspendGuard guard;
        item->KeepAlive();
        select->KeepAlive();
        select->GetParamBlock(0)->SetValue(kPickSingleOrMultiple, 0, 1);
        Tab<INode*> nodes;
        nodes.SetCount(1);
        nodes[0] = node;
        select->SetNodeList(nodes);
        item->SetInputNode(0, select);
        item->GetParamBlock(0)->SetValue(kGeomType, 0, int(kGeomClosestPointBySurface));
        item->GetParamBlock(0)->SetValue(kGeomStatic, 0, 1);
    }
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* write = dynamic_cast<IParticleChannelPoint3W*>(channels->EnsureInterface(
        ParticleWriteID(PARTICLECHANNEL_POSITION), ParticleChannelClassID(kPoint3ChannelClassWord), true,
        ParticleReadID(PARTICLECHANNEL_POSITION), ParticleWriteID(PARTICLECHANNEL_POSITION), true, nullptr, nullptr,
        nullptr));
    std::span<Point3> out = write->GetWritableValues();
    std::copy(points.begin(), points.end(), out.begin());
    ICVNSubOperator* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    sub->Init(container, nullptr, nullptr);
    bench_globals::StepGlobals globals;

    // One run of the whole computation.
    sub->ReleaseData(container);
    double start = ThreadSeconds();
    IObject* pair = sub->GetData(container, &globals);
    const double whole = ThreadSeconds() - start;
    auto* read = pair ? ChannelPart<IParticleChannelPairR>(pair, ParticleReadID(kPairChannelWord)) : nullptr;
    if (!read) Mismatch("geometry: no output", "geometry", 0);
    std::span<const int> ints = read->GetIntChannel()->GetValues();
    std::span<const Point3> pairs = read->GetPoint3Channel()->GetValues();

    // The brute force over every face, on 1000 particles; its answers checked
    // against the item's (distance of the point the Pair names).
    const int sample = 1000;
    std::vector<float> bruteDistance(sample);
    double bruteSeconds = 1e30;
    for (int round = 0; round < 3; ++round) {
        start = ThreadSeconds();
        for (int i = 0; i < sample; ++i) {
            const Point3& p = points[size_t(i)];
            float best = kNoDistanceLimit;
            for (const Face& f : sphere.faces) {
                const Point3 q = NearestOnTriangle(p, sphere.verts[f.v[0]], sphere.verts[f.v[1]], sphere.verts[f.v[2]]);
                best = std::min(best, (p - q).Length());
            }
            bruteDistance[size_t(i)] = best;
        }
        bruteSeconds = std::min(bruteSeconds, ThreadSeconds() - start);
    }
    for (int i = 0; i < sample; ++i) {
        int face = -1, object = -1;
        FaceObjectIndexFromCompoundIndex(ints[size_t(i)], face, object);
        const Face& f = sphere.faces[size_t(face)];
        const Point3 uv = pairs[size_t(i)];
        const Point3 q = sphere.verts[f.v[0]] * (1 - uv.x - uv.y) + sphere.verts[f.v[1]] * uv.x +
                         sphere.verts[f.v[2]] * uv.y;
        if (std::abs((points[size_t(i)] - q).Length() - bruteDistance[size_t(i)]) > 1e-4f)
            Mismatch("geometry closest point", "geometry", i);
    }

    // The hand-written loop: a tree of the same mesh, queried per particle,
    // the answers written into a Pair channel of the same size.
    start = ThreadSeconds();
    std::unique_ptr<BSTree> tree = BuildBSTree(&sphere, false);
    const double treeBuild = ThreadSeconds() - start;
    IObject* handPair = CreateParticleChannel(Class_ID(0x6bdb0403, kParticleClassWord));
    ChannelPart<IParticleChannelAmountW>(handPair, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(kParticles);
    auto* handWrite = ChannelPart<IParticleChannelPairW>(handPair, ParticleWriteID(kPairChannelWord));
    double handSeconds = 1e30;
    long checksum = 0;
    for (int round = 0; round < 3; ++round) {
        start = ThreadSeconds();
        std::span<int> handInts = handWrite->GetIntChannel()->GetWritableValues();
        std::span<Point3> handPairs = handWrite->GetPoint3Channel()->GetWritableValues();
        for (int i = 0; i < kParticles; ++i) {
            BSTreeSurfaceHit hit;
            if (!tree->ClosestPoint(points[size_t(i)], kNoDistanceLimit, hit)) continue;
            handInts[size_t(i)] = CompoundIndexFromFaceObjectIndex(hit.face, 0);
            handPairs[size_t(i)] = Point3(hit.pair.x, hit.pair.y, 0.0f);
        }
        handSeconds = std::min(handSeconds, ThreadSeconds() - start);
        checksum += handWrite->GetIntChannel()->GetWritableValues()[7];
    }

    const double n = kParticles;
    std::printf("\nGeometry \"Closest Point By Surface\": %d particles, geodesic sphere of %d faces   (load %s)\n",
                kParticles, sphere.getNumFaces(), LoadAverage().c_str());
    std::printf("  CalculateData %.1f ms whole (%.2f us a particle); brute force %.1f us a particle\n", 1e3 * whole,
                1e6 * whole / n, 1e6 * bruteSeconds / sample);
    std::printf("  brute force / CalculateData per particle %.0f (target >= 50)\n",
                (bruteSeconds / sample) / (whole / n));
    std::printf("  hand-written loop %.1f ms (its tree's build %.1f ms more); CalculateData / loop %.2f (target <= 1.3),"
                " / (loop + build) %.2f\n",
                1e3 * handSeconds, 1e3 * treeBuild, whole / handSeconds, whole / (handSeconds + treeBuild));
    if (checksum < 0) std::printf("?\n");
    handPair->DeleteIObject();
    sub->ReleaseData(container);
    sub->Release(container);
    container->ReleaseIObject();
    {
        HoldSuspendGuard guard;
        for (ReferenceTarget* object : {static_cast<ReferenceTarget*>(item), static_cast<ReferenceTarget*>(select)})
            object->DeleteAllRefsFromMe();
        item->ReleaseKeepAlive();
        select->ReleaseKeepAlive();
    }
    GetCOREInterface()->ResetScene();
}

// ---- Geometry surface points ----

// A Geometry item of the given Type on one static object picked by a Select
// Object, and its container; torn down with the scene.
struct GeometryRig {
    PFSubopGeometry* item = nullptr;
    PFSubopPickObject* select = nullptr;
    ICVNSubOperator* sub = nullptr;

    GeometryRig(INode* node, int type) {
        item = new PFSubopGeometry;
        select = new PFSubopPickObject;
        HoldSuspendGuard guard;
        item->KeepAlive();
        select->KeepAlive();
        select->GetParamBlock(0)->SetValue(kPickSingleOrMultiple, 0, 1);
        Tab<INode*> nodes;
        nodes.SetCount(1);
        nodes[0] = node;
        select->SetNodeList(nodes);
        item->SetInputNode(0, select);
        item->GetParamBlock(0)->SetValue(kGeomType, 0, type);
        item->GetParamBlock(0)->SetValue(kGeomStatic, 0, 1);
        item->GetParamBlock(0)->SetValue(kGeomTimeSource, 0, 1);  // the step's end
        sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    }
    ~GeometryRig() {
        HoldSuspendGuard guard;
        for (ReferenceTarget* object : {static_cast<ReferenceTarget*>(item), static_cast<ReferenceTarget*>(select)})
            object->DeleteAllRefsFromMe();
        item->ReleaseKeepAlive();
        select->ReleaseKeepAlive();
    }
    GeometryRig(const GeometryRig&) = delete;
    GeometryRig& operator=(const GeometryRig&) = delete;
};

// Point Position (Type 24) over 10^6 surface locations that a Random Surface
// Point item (Type 27) made, against a loop that interpolates the same faces'
// corners from the same Pair values into a plain array.
void MeasurePointPosition() {
    RegisterSubopsClasses();
    Mesh sphere;
    GeometryFixtures::BuildGeodesicSphere(sphere, 1.0f, 5);
    TriObject* tri = CreateNewTriObject();
    tri->mesh = sphere;
    INode* node = GetCOREInterface()->CreateObjectNode(tri, "sphere");
    constexpr int kParticles = 1000000;
    GeometryRig random(node, kGeomRandomSurfacePoint);
    GeometryRig position(node, kGeomPointPosition);
    {
        HoldSuspendGuard guard;
        position.item->SetInputNode(3, random.item);
    }
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    bench_globals::StepGlobals globals;
    random.sub->Init(container, nullptr, nullptr);
    position.sub->Init(container, nullptr, nullptr);
    // The locations, made once; each run of the item below drops only its own
    // output (releasing its data would release its inputs' too).
    IObject* locations = random.sub->GetData(container, &globals);
    auto* pairRead = locations ? ChannelPart<IParticleChannelPairR>(locations, ParticleReadID(kPairChannelWord)) : nullptr;
    if (!pairRead) Mismatch("point position: no locations", "geometry", 0);
    std::span<const int> ints = pairRead->GetIntChannel()->GetValues();
    std::span<const Point3> pairs = pairRead->GetPoint3Channel()->GetValues();
    if (int(ints.size()) < kParticles || int(pairs.size()) < kParticles)
        Mismatch("point position: locations not per particle", "geometry", int(ints.size()));

    // The item, its whole computation (output channel, caches, walk) with the
    // locations already made, against the hand-written loop into an array
    // made beforehand, and into a buffer it takes each time from the
    // channels' own allocator and zeroes, as a new output channel does (fresh
    // huge pages the kernel clears). The three take turns round by round, so
    // a busy moment of the machine falls on each alike; each keeps its
    // smallest time. On one thread: the times are this thread's.
    auto interpolate = [&](Point3* into) {
        for (int i = 0; i < kParticles; ++i) {
            int face = -1, object = -1;
            FaceObjectIndexFromCompoundIndex(ints[size_t(i)], face, object);
            const Face& f = sphere.faces[size_t(face)];
            const Point3 uv = pairs[size_t(i)];
            into[size_t(i)] = sphere.verts[f.v[0]] * (1 - uv.x - uv.y) + sphere.verts[f.v[1]] * uv.x +
                              sphere.verts[f.v[2]] * uv.y;
        }
    };
    zava::SetThreadLimit(1);
    double itemSeconds = 1e30, handSeconds = 1e30, handAllocSeconds = 1e30;
    std::span<const Point3> itemPoints;
    std::vector<Point3> hand(kParticles);
    const size_t freshBytes = channel_memory::LargeBlockBytes(sizeof(Point3) * size_t(kParticles));
    for (int round = 0; round < 9; ++round) {
        position.item->InvalidateData();
        double start = ThreadSeconds();
        IObject* out = position.sub->GetData(container, &globals);
        itemSeconds = std::min(itemSeconds, ThreadSeconds() - start);
        auto* read = out ? ChannelPart<IParticleChannelPoint3R>(out, ParticleReadID(kPoint3ChannelWord)) : nullptr;
        if (!read) Mismatch("point position: no output", "geometry", 0);
        itemPoints = read->GetValues();
        if (int(itemPoints.size()) < kParticles) Mismatch("point position: output not per particle", "geometry", 0);

        start = ThreadSeconds();
        interpolate(hand.data());
        handSeconds = std::min(handSeconds, ThreadSeconds() - start);

        start = ThreadSeconds();
        auto* fresh = static_cast<Point3*>(channel_memory::AllocateLargeBlock(freshBytes));
        std::uninitialized_fill(fresh, fresh + kParticles, Point3());
        interpolate(fresh);
        handAllocSeconds = std::min(handAllocSeconds, ThreadSeconds() - start);
        const bool same = fresh[7].x == hand[7].x;
        channel_memory::FreeLargeBlock(fresh, freshBytes);
        if (!same) Mismatch("point position: hand loops", "geometry", 7);
    }
    zava::SetThreadLimit(0);
    // The same arithmetic on the same values: equal to the bit.
    for (int i = 0; i < kParticles; ++i)
        if (std::memcmp(&itemPoints[size_t(i)], &hand[size_t(i)], sizeof(Point3)) != 0)
            Mismatch("point position", "geometry", i);

    std::printf("\nGeometry \"Point Position\": %d particles, geodesic sphere of %d faces   (load %s)\n", kParticles,
                sphere.getNumFaces(), LoadAverage().c_str());
    std::printf("  CalculateData %.1f ms; hand-written loop %.1f ms into an array made before, %.1f ms into a fresh "
                "channel buffer\n",
                1e3 * itemSeconds, 1e3 * handSeconds, 1e3 * handAllocSeconds);
    std::printf("  CalculateData / loop %.2f (target <= 1.5), / loop into a fresh buffer %.2f\n", itemSeconds / handSeconds,
                itemSeconds / handAllocSeconds);
    random.sub->ReleaseData(container);
    position.sub->ReleaseData(container);
    random.sub->Release(container);
    position.sub->Release(container);
    container->ReleaseIObject();
    GetCOREInterface()->ResetScene();
}

// Inside by ray parity: crossings of a ray from p with every face.
bool InsideByParity(const Mesh& mesh, const Point3& p) {
    const Point3 d = Point3(1.0f, 0.0123f, 0.0071f).Normalize();
    int crossings = 0;
    for (const Face& f : mesh.faces) {
        const Point3 a = mesh.verts[f.v[0]], e1 = mesh.verts[f.v[1]] - a, e2 = mesh.verts[f.v[2]] - a;
        const Point3 h = d ^ e2;
        const float det = e1 % h;
        if (std::abs(det) < 1e-12f) continue;
        const float inv = 1.0f / det;
        const Point3 s = p - a;
        const float u = (s % h) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        const Point3 q = s ^ e1;
        const float v = (d % q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        if ((e2 % q) * inv > 0.0f) ++crossings;
    }
    return (crossings & 1) != 0;
}

// Random Volume Point (Type 28) over 10^5 particles into a geodesic sphere of
// 20,480 faces, against testing the same kind of candidate points (uniform in
// the object's box) for inside by ray parity over every face: the brute force
// is timed on 1000 candidates and charged, per particle, the candidates a
// particle needs on average (the box over the accepted share of them).
void MeasureRandomVolumePoint() {
    RegisterSubopsClasses();
    Mesh sphere;
    GeometryFixtures::BuildGeodesicSphere(sphere, 1.0f, 5);
    TriObject* tri = CreateNewTriObject();
    tri->mesh = sphere;
    INode* node = GetCOREInterface()->CreateObjectNode(tri, "sphere");
    constexpr int kParticles = 100000;
    GeometryRig volume(node, kGeomRandomVolumePoint);
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    bench_globals::StepGlobals globals;
    volume.sub->Init(container, nullptr, nullptr);
    double itemSeconds = 1e30;
    std::span<const int> ints;
    std::span<const Point3> points;
    for (int round = 0; round < 3; ++round) {
        volume.sub->ReleaseData(container);
        const double start = ThreadSeconds();
        IObject* out = volume.sub->GetData(container, &globals);
        itemSeconds = std::min(itemSeconds, ThreadSeconds() - start);
        auto* read = out ? ChannelPart<IParticleChannelPairR>(out, ParticleReadID(kPairChannelWord)) : nullptr;
        if (!read) Mismatch("random volume point: no output", "geometry", 0);
        ints = read->GetIntChannel()->GetValues();
        points = read->GetPoint3Channel()->GetValues();
    }
    // Every particle got a point of object 0; a sample of them lies inside by parity.
    int outside = 0;
    for (int i = 0; i < kParticles; ++i)
        if (ints[size_t(i)] != 0) Mismatch("random volume point: object", "geometry", i);
    for (int i = 0; i < kParticles; i += 100) outside += InsideByParity(sphere, points[size_t(i)]) ? 0 : 1;
    if (outside > 0) Mismatch("random volume point: outside by parity", "geometry", outside);

    const Box3 box = sphere.getBoundingBox();
    const Point3 centre = box.Center(), size = box.Width();
    RandGenerator generator(4711);
    const int sample = 1000;
    std::vector<Point3> candidates(sample);
    for (Point3& p : candidates)
        p = Point3(centre.x + generator.Rand55() * size.x, centre.y + generator.Rand55() * size.y,
                   centre.z + generator.Rand55() * size.z);
    double bruteSeconds = 1e30;
    int accepted = 0;
    for (int round = 0; round < 3; ++round) {
        accepted = 0;
        const double start = ThreadSeconds();
        for (const Point3& p : candidates) accepted += InsideByParity(sphere, p) ? 1 : 0;
        bruteSeconds = std::min(bruteSeconds, ThreadSeconds() - start);
    }
    const double candidatesPerParticle = double(sample) / std::max(accepted, 1);
    const double brutePerParticle = bruteSeconds / sample * candidatesPerParticle;
    const double itemPerParticle = itemSeconds / kParticles;
    std::printf("\nGeometry \"Random Volume Point\": %d particles, geodesic sphere of %d faces   (load %s)\n",
                kParticles, sphere.getNumFaces(), LoadAverage().c_str());
    std::printf("  CalculateData %.1f ms (%.2f us a particle); ray parity over every face %.1f us a candidate, "
                "%.2f candidates a particle\n",
                1e3 * itemSeconds, 1e6 * itemPerParticle, 1e6 * bruteSeconds / sample, candidatesPerParticle);
    std::printf("  brute force / CalculateData per particle %.0f (target >= 10)\n", brutePerParticle / itemPerParticle);
    volume.sub->ReleaseData(container);
    volume.sub->Release(container);
    container->ReleaseIObject();
    GetCOREInterface()->ResetScene();
}

void MeasureAlternatingMeshCache() {
    TriObject* tri = CreateNewTriObject();
    BuildBoxMesh(tri->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
    IDerivedObject* derived = CreateDerivedObject(tri);
    auto* modifier = new GeometryFixtures::ChosenModifier(Class_ID(0x21d07ae1, 0x48d30bec), Point3(1, 0, 0));
    modifier->SetValidityWidth(10);
    derived->AddModifier(modifier);
    INode* node = GetCOREInterface()->CreateObjectNode(derived, "followed");

    const size_t before = mallinfo2().uordblks;
    size_t peak = 0;
    auto cache = MeshCache::AtTime(node, 0, false);
    const int kQueries = 100000;
    double sum = 0.0;
    for (int i = 0; i < kQueries; ++i) {
        Mesh* mesh = nullptr;
        cache->GetMesh((i % 2) ? 15 : 5, mesh);
        if (mesh) sum += mesh->verts[0].x;
        const size_t held = mallinfo2().uordblks;
        if (held > before) peak = std::max(peak, held - before);
    }
    std::printf("\nmesh cache following a modifier, %d queries alternating two ticks   (load %s)\n", kQueries,
                LoadAverage().c_str());
    std::printf("  peak heap bytes held %zu; meshes fetched %d\n", peak, modifier->applications);
    if (sum < 0.0) std::printf("?\n");
    cache->Clear();
    GetCOREInterface()->ResetScene();
}

// ---- Geometry inputs per particle ----

// A source item handing out one prepared channel (per particle or global).
ParamBlockDesc2& SourceParams() {
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, 0, 0, "Value", TYPE_INT, 0, 0, p_end, p_end);
    return desc;
}
ParamBlockDesc2& SourceInputs() {
    static ParamBlockDesc2 desc(1, "Inputs", 0, nullptr, 0, 0, "Filter", TYPE_REFTARG, 0, 0, p_end, p_end);
    return desc;
}
class Source : public CVNSimpleSubOperator {
public:
    Source(IObject* data, CVNRawDataType type) : data(data), type(type) {
        HoldSuspendGuard guard;
        ReplaceReference(0, CreateParameterBlock2(&SourceParams(), this));
        ReplaceReference(1, CreateParameterBlock2(&SourceInputs(), this));
    }
    ClassDesc* GetClassDesc() override { return nullptr; }
    const char* GetDefaultName() override { return "Source"; }
    int NumInputs() override { return 0; }
    int MaxInputs() override { return 0; }
    CVNRawDataType GetOutputType() override { return type; }
    bool CalculateData(IObject* container, ICVNGlobalData*) override {
        data->AcquireIObject();
        _outputData(container) = data;
        _validData(container) = true;
        return true;
    }
    IObject* data;
    CVNRawDataType type;
};

// An Int channel of n values from `value`, or of its one global value.
IObject* IntInput(int n, bool global, int (*value)(int)) {
    IObject* channel = CreateParticleChannel(ParticleChannelClassID(kIntChannelClassWord));
    auto* write = ChannelPart<IParticleChannelIntW>(channel, ParticleWriteID(kIntChannelWord));
    ChannelPart<IParticleChannelAmountW>(channel, PARTICLECHANNELAMOUNTW_INTERFACE)->SetCount(n);
    if (global) {
        write->SetValue(value(0));
    } else {
        std::span<int> values = write->GetWritableValues();
        for (int i = 0; i < n; ++i) values[size_t(i)] = value(i);
    }
    return channel;
}

// Types whose per-particle input made each particle pay for a whole mesh:
// Object Size, Surface and Volume (Types 11-13) and Vertex Normal (Type 31)
// with I3 per particle, and Collision Point (Type 5), which casts a ray at
// every face of every object, with per-particle positions and speeds. Each
// against the same call with a global input (one value for the whole
// container), on 20,000 particles and two geodesic spheres of 5,120 faces;
// Vertex Normal also against Vertex Position (Type 33) on the same input.
// Times are CPU times of this thread, the smallest of three calls.
void MeasurePerParticleInputs() {
    RegisterSubopsClasses();
    GetCOREInterface()->SetTicksPerFrame(160);
    Mesh sphere;
    GeometryFixtures::BuildGeodesicSphere(sphere, 1.0f, 4);
    std::vector<INode*> nodes;
    for (int k = 0; k < 2; ++k) {
        TriObject* tri = CreateNewTriObject();
        tri->mesh = sphere;
        INode* node = GetCOREInterface()->CreateObjectNode(tri, k == 0 ? "left" : "right");
        node->SetNodeTM(0, TransMatrix(Point3(k == 0 ? -3.0f : 3.0f, 0.0f, 0.0f)));
        nodes.push_back(node);
    }
    constexpr int kParticles = 20000;
    static const int verts = sphere.getNumVerts();
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(kParticles);
    auto* channels = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto ensure = [&](ULONG word, ULONG classWord) {
        return channels->EnsureInterface(ParticleWriteID(word), ParticleChannelClassID(classWord), true,
                                         ParticleReadID(word), ParticleWriteID(word), true, nullptr, nullptr, nullptr);
    };
    // Particles in a band between the spheres, moving at one of them.
    std::mt19937 rng(5120);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::span<Point3> positions = dynamic_cast<IParticleChannelPoint3W*>(
        ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord))->GetWritableValues();
    std::span<Point3> speeds = dynamic_cast<IParticleChannelPoint3W*>(
        ensure(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord))->GetWritableValues();
    for (int i = 0; i < kParticles; ++i) {
        positions[size_t(i)] = Point3(0.5f * unit(rng), unit(rng), unit(rng));
        speeds[size_t(i)] = Point3(i % 2 ? 0.01f : -0.01f, 0.002f * unit(rng), 0.002f * unit(rng));
    }
    dynamic_cast<IParticleChannelPTVW*>(ensure(PARTICLECHANNEL_TIME, kPTVChannelClassWord))
        ->SetValue(PreciseTimeValue(160));
    bench_globals::StepGlobals globals(0, 160);
    std::printf("\nGeometry inputs per particle: %d particles, two geodesic spheres of %d faces   (load %s)\n",
                kParticles, sphere.getNumFaces(), LoadAverage().c_str());

    // The smallest time of three calls of a Type with the given I3 (none:
    // no socket); the output's first value checked against the global call.
    auto timeOf = [&](int type, IObject* i3) {
        auto* item = new PFSubopGeometry;
        auto* select = new PFSubopPickObject;
        Source* source = i3 ? new Source(i3, CVNRawDataType::Int) : nullptr;
        {
            HoldSuspendGuard guard;
            item->KeepAlive();
            select->KeepAlive();
            select->GetParamBlock(0)->SetValue(kPickSingleOrMultiple, 0, 1);
            Tab<INode*> list;
            for (INode* node : nodes) list.Append(1, &node);
            select->SetNodeList(list);
            item->SetInputNode(0, select);
            item->GetParamBlock(0)->SetValue(kGeomType, 0, type);
            item->GetParamBlock(0)->SetValue(kGeomStatic, 0, 1);
            item->GetParamBlock(0)->SetValue(kGeomTimeSource, 0, 1);  // the step's end
            if (source) {
                item->GetParamBlock(0)->SetValue(kGeomUseI3, 0, 1);
                item->SetInputNode(2, source);
            }
        }
        auto* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
        sub->Init(container, nullptr, nullptr);
        double best = 1e30;
        for (int round = 0; round < 3; ++round) {
            sub->ReleaseData(container);
            const double start = ThreadSeconds();
            if (!sub->GetData(container, &globals)) Mismatch("per-particle inputs: no output", "geometry", type);
            best = std::min(best, ThreadSeconds() - start);
        }
        sub->ReleaseData(container);
        sub->Release(container);
        HoldSuspendGuard guard;
        for (ReferenceTarget* object : {static_cast<ReferenceTarget*>(item), static_cast<ReferenceTarget*>(select)})
            object->DeleteAllRefsFromMe();
        item->ReleaseKeepAlive();
        select->ReleaseKeepAlive();
        // The source went with the item's last reference to it.
        return best;
    };
    auto objects = [](int i) { return i % 2; };
    auto vertices = [](int i) { return CompoundIndexFromFaceObjectIndex((i * 7) % verts, i % 2); };
    const double n = kParticles;
    std::printf("  Object Size, Surface, Volume (Types 11-13), I3 per particle:");
    for (int type : {kGeomObjectSize, kGeomObjectSurface, kGeomObjectVolume}) {
        IObject* perParticle = IntInput(kParticles, false, objects);
        IObject* global = IntInput(kParticles, true, objects);
        const double a = timeOf(type, perParticle), b = timeOf(type, global);
        std::printf(" %.3f us a particle (global I3 %.3f ms whole, x%.0f);", 1e6 * a / n, 1e3 * b, a / b);
        perParticle->DeleteIObject();
        global->DeleteIObject();
    }
    std::printf("\n");
    {
        IObject* perParticle = IntInput(kParticles, false, vertices);
        IObject* global = IntInput(kParticles, true, vertices);
        const double a = timeOf(kGeomVertexNormal, perParticle), b = timeOf(kGeomVertexNormal, global);
        const double position = timeOf(kGeomVertexPosition, perParticle);
        std::printf("  Vertex Normal (Type 31), I3 per particle: %.3f us a particle (global I3 %.3f ms whole, x%.0f); "
                    "Vertex Position on the same input %.3f us a particle, Normal / Position %.1f\n",
                    1e6 * a / n, 1e3 * b, a / b, 1e6 * position / n, a / position);
        perParticle->DeleteIObject();
        global->DeleteIObject();
    }
    {
        const double a = timeOf(kGeomCollisionPoint, nullptr);
        // The same particles all at the first one's place and speed: one ray.
        const Point3 p0 = positions[0], s0 = speeds[0];
        auto* pw = dynamic_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord));
        auto* sw = dynamic_cast<IParticleChannelPoint3W*>(ensure(PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord));
        pw->SetValue(p0);
        sw->SetValue(s0);
        const double b = timeOf(kGeomCollisionPoint, nullptr);
        std::printf("  Collision Point (Type 5), positions and speeds per particle: %.3f us a particle (global "
                    "position and speed %.3f ms whole, x%.0f); %.1f ns a face and object\n",
                    1e6 * a / n, 1e3 * b, a / b, 1e9 * a / n / (2.0 * sphere.getNumFaces()));
    }
    container->ReleaseIObject();
    GetCOREInterface()->ResetScene();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Freed memory is kept as zavahost keeps it: with the C library's
    // defaults, the item's per-call working copies of the mesh are mapped
    // fresh at every call and their page faults are timed with it.
    KeepFreedMemoryForReuse();
    // An optional first argument: only meshes of at most that many faces,
    // and no object tree (a quick look); "geometry": only the Geometry
    // items; "surface": only Point Position and Random Volume Point;
    // "position": only Point Position; "inputs": only the Types whose
    // input comes per particle.
    if (argc > 1 && std::string(argv[1]) == "inputs") {
        MeasurePerParticleInputs();
        std::printf("\nload at end %s\n", LoadAverage().c_str());
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "geometry") {
        std::mt19937 rng(20261215);
        MeasureGeometry(rng);
        MeasurePerParticleInputs();
        MeasurePointPosition();
        MeasureRandomVolumePoint();
        std::printf("\nload at end %s\n", LoadAverage().c_str());
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "position") {
        MeasurePointPosition();
        std::printf("\nload at end %s\n", LoadAverage().c_str());
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "surface") {
        MeasurePointPosition();
        MeasureRandomVolumePoint();
        std::printf("\nload at end %s\n", LoadAverage().c_str());
        return 0;
    }
    const long largest = argc > 1 ? std::atol(argv[1]) : 0;
    std::printf("bounding-sphere trees against brute force, one thread, CPU times   load at start %s\n",
                LoadAverage().c_str());
    std::mt19937 rng(20261215);
    for (int which = 0; which < 3; ++which) {
        Mesh mesh;
        if (which == 1)
            GeometryFixtures::BuildTorus(mesh, 1.0f, 0.3f, 400, 128);
        else
            GeometryFixtures::BuildGeodesicSphere(mesh, 1.0f, which == 0 ? 5 : 7);
        if (largest > 0 && mesh.getNumFaces() > largest) continue;
        MeasureMesh(which == 1 ? "torus" : "geodesic sphere", mesh, rng);
    }
    if (largest == 0) MeasureObjects(rng);
    if (largest == 0) MeasureGeometry(rng);
    if (largest == 0) MeasurePointPosition();
    if (largest == 0) MeasureRandomVolumePoint();
    if (largest == 0) MeasureAlternatingMeshCache();
    if (largest == 0) MeasurePerParticleInputs();
    std::printf("\nload at end %s\n", LoadAverage().c_str());
    return 0;
}
