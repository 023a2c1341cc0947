// Meshes and a modifier for the tests and benchmarks of the scene queries:
// a torus, a geodesic sphere (an icosahedron whose faces are split into four
// k times, 20 x 4^k faces, vertices on the sphere), a flat grid, three faces
// on one edge, a bow-tie (two faces sharing one vertex), and a modifier whose
// class id and local validity a test chooses.
#pragma once

#include <cmath>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "host/scene/Mesh.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"

namespace GeometryFixtures {

inline void SetFace(Mesh& mesh, int f, int a, int b, int c) {
    mesh.faces[size_t(f)].setVerts(DWORD(a), DWORD(b), DWORD(c));
}

// A torus about the z axis: ring radius R, tube radius r, `around` segments
// along the ring and `tube` around the tube; 2 x around x tube faces.
inline void BuildTorus(Mesh& mesh, float R, float r, int around, int tube) {
    mesh.setNumVerts(around * tube);
    mesh.setNumFaces(2 * around * tube);
    const float twoPi = 6.28318530718f;
    for (int i = 0; i < around; ++i) {
        const float u = twoPi * float(i) / float(around);
        for (int j = 0; j < tube; ++j) {
            const float v = twoPi * float(j) / float(tube);
            const float w = R + r * std::cos(v);
            mesh.setVert(i * tube + j, Point3(w * std::cos(u), w * std::sin(u), r * std::sin(v)));
        }
    }
    int f = 0;
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < tube; ++j) {
            const int a = i * tube + j, b = ((i + 1) % around) * tube + j;
            const int c = ((i + 1) % around) * tube + (j + 1) % tube, d = i * tube + (j + 1) % tube;
            SetFace(mesh, f++, a, b, c);
            SetFace(mesh, f++, a, c, d);
        }
    }
    mesh.InvalidateTopologyCache();
}

// A geodesic sphere about the origin with 20 x 4^level faces.
inline void BuildGeodesicSphere(Mesh& mesh, float radius, int level) {
    const float g = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Point3> verts = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                 {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (Point3& p : verts) p = p.Normalize();
    for (int l = 0; l < level; ++l) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = middles.find(key);
            if (it != middles.end()) return it->second;
            verts.push_back(((verts[size_t(a)] + verts[size_t(b)]) * 0.5f).Normalize());
            const int index = int(verts.size()) - 1;
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> split;
        split.reserve(faces.size() * 4);
        for (const auto& f : faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            split.push_back({f[0], ab, ca});
            split.push_back({f[1], bc, ab});
            split.push_back({f[2], ca, bc});
            split.push_back({ab, bc, ca});
        }
        faces = std::move(split);
    }
    mesh.setNumVerts(int(verts.size()));
    for (size_t i = 0; i < verts.size(); ++i) mesh.setVert(int(i), verts[i] * radius);
    mesh.setNumFaces(int(faces.size()));
    for (size_t f = 0; f < faces.size(); ++f) SetFace(mesh, int(f), faces[f][0], faces[f][1], faces[f][2]);
    mesh.InvalidateTopologyCache();
}

// A flat grid in z = 0 centred at the origin, size x size, n x n quads.
inline void BuildGrid(Mesh& mesh, float size, int n) { BuildPlaneMesh(mesh, size, size, n, n); }

// Faces 0, 1 and 2 all on the edge from vertex 0 to vertex 1.
inline void BuildThreeFacesOnOneEdge(Mesh& mesh) {
    mesh.setNumVerts(5);
    mesh.setVert(0, Point3(0, 0, 0));
    mesh.setVert(1, Point3(1, 0, 0));
    mesh.setVert(2, Point3(0.5f, 1, 0));
    mesh.setVert(3, Point3(0.5f, -1, 0));
    mesh.setVert(4, Point3(0.5f, 0, 1));
    mesh.setNumFaces(3);
    SetFace(mesh, 0, 0, 1, 2);
    SetFace(mesh, 1, 1, 0, 3);
    SetFace(mesh, 2, 0, 1, 4);
    mesh.InvalidateTopologyCache();
}

// Two faces that share vertex 0 and no edge.
inline void BuildBowTie(Mesh& mesh) {
    mesh.setNumVerts(5);
    mesh.setVert(0, Point3(0, 0, 0));
    mesh.setVert(1, Point3(1, 1, 0));
    mesh.setVert(2, Point3(1, -1, 0));
    mesh.setVert(3, Point3(-1, 1, 0));
    mesh.setVert(4, Point3(-1, -1, 0));
    mesh.setNumFaces(2);
    SetFace(mesh, 0, 0, 1, 2);
    SetFace(mesh, 1, 0, 4, 3);
    mesh.InvalidateTopologyCache();
}

// A modifier with a chosen class id that moves every vertex by `shift`
// times the time in ticks and reports what the test sets as its local
// validity (FOREVER until set). Counts its applications.
class ChosenModifier : public Modifier {
public:
    ChosenModifier(Class_ID id, Point3 shift) : id_(id), shift_(shift) {}
    Class_ID ClassID() override { return id_; }
    void GetClassName(TSTR& s) override { s = "Chosen Modifier"; }
    Interval LocalValidity(TimeValue t) override {
        if (validityWidth_ < 0) return FOREVER;
        const TimeValue start = t - ((t % validityWidth_) + validityWidth_) % validityWidth_;
        return Interval(start, start + validityWidth_ - 1);
    }
    // Local validity in blocks of `width` ticks: [k width, (k + 1) width - 1].
    void SetValidityWidth(TimeValue width) { validityWidth_ = width; }
    void ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) override {
        ++applications;
        auto* tri = dynamic_cast<TriObject*>(os->obj);
        if (!tri) return;
        for (Point3& p : tri->mesh.verts) p += shift_ * float(t);
        tri->mesh.InvalidateGeomCache();
    }
    int applications = 0;

private:
    Class_ID id_;
    Point3 shift_;
    TimeValue validityWidth_ = -1;
};

}  // namespace GeometryFixtures
