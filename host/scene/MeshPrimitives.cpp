// Primitive mesh builders. Quads are split along one diagonal into two faces;
// the diagonal is marked invisible so that wireframe drawing shows the quads.
#include "host/scene/MeshPrimitives.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds box, sphere, plane and cylinder meshes from index arithmetic. Each builder empties the
// mesh, sizes its vertex and face arrays, and lets AddQuad and AddTri fill the faces through a
// running index f. The face count is worked out beforehand and must equal what those calls add,
// since they write into existing slots. PlanarMap comes after that because it reads the finished
// positions and face indices, and the geometry cache is invalidated last.
constexpr float kPi = 3.14159265358979323846f;

// Adds the two faces of quad (a, b, c, d), counter-clockwise seen from outside.
void AddQuad(Mesh& mesh, int& f, DWORD a, DWORD b, DWORD c, DWORD d, DWORD smGroup, MtlID mtl) {
    // Splits into (a, b, c) and (c, d, a), so the shared diagonal is the third edge of both and
    // the last flag hides it. Quad 0, 2, 3, 1 becomes faces (0, 2, 3) and (3, 1, 0).
    Face& f0 = mesh.faces[static_cast<size_t>(f++)];
    f0.setVerts(a, b, c);
    f0.setEdgeVisFlags(1, 1, 0);
    f0.setSmGroup(smGroup);
    f0.setMatID(mtl);
    Face& f1 = mesh.faces[static_cast<size_t>(f++)];
    f1.setVerts(c, d, a);
    f1.setEdgeVisFlags(1, 1, 0);
    f1.setSmGroup(smGroup);
    f1.setMatID(mtl);
}

// Bits 1, 2 and 4 of visibleMask stand for edges v0-v1, v1-v2 and v2-v0, so 0x7 shows the whole
// outline.
void AddTri(Mesh& mesh, int& f, DWORD a, DWORD b, DWORD c, DWORD smGroup, MtlID mtl, int visibleMask) {
    Face& face = mesh.faces[static_cast<size_t>(f++)];
    face.setVerts(a, b, c);
    face.setEdgeVisFlags(visibleMask & 1, visibleMask & 2, visibleMask & 4);
    face.setSmGroup(smGroup);
    face.setMatID(mtl);
}

// Map channel 1 equal to the vertex positions scaled into the shape's box, one
// map vertex per mesh vertex: enough for texture lookups in tests.
void PlanarMap(Mesh& mesh) {
    Box3 box = mesh.getBoundingBox();
    Point3 size = box.pmax - box.pmin;
    // A flat shape has no extent on some axis, such as z for the plane; dividing by 1 instead of 0
    // makes that coordinate 0.
    for (int i = 0; i < 3; ++i)
        if (size[i] <= 0.0f) size[i] = 1.0f;
    mesh.setMapSupport(1, true);
    mesh.setNumMapVerts(1, mesh.getNumVerts());
    UVVert* tv = mesh.mapVerts(1);
    for (int v = 0; v < mesh.getNumVerts(); ++v) {
        const Point3 rel = mesh.verts[static_cast<size_t>(v)] - box.pmin;
        tv[v] = Point3(rel.x / size.x, rel.y / size.y, rel.z / size.z);
    }
    // Map vertex v belongs to mesh vertex v, so the map faces can reuse the face indices
    // unchanged.
    TVFace* tf = mesh.mapFaces(1);
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        const Face& face = mesh.faces[static_cast<size_t>(f)];
        tf[f].setTVerts(face.v[0], face.v[1], face.v[2]);
    }
}

}  // namespace

void BuildBoxMesh(Mesh& mesh, const Point3& lo, const Point3& hi) {
    mesh.FreeAll();
    mesh.setNumVerts(8);
    // Bits 0, 1 and 2 of the index choose hi over lo for x, y and z: vertex 5 (binary 101) is
    // (hi.x, lo.y, hi.z). The windings below assume lo is under hi on each axis.
    for (int i = 0; i < 8; ++i)
        mesh.verts[static_cast<size_t>(i)] =
            Point3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    mesh.setNumFaces(12);
    int f = 0;
    AddQuad(mesh, f, 0, 2, 3, 1, 1u << 0, 0);  // -z
    AddQuad(mesh, f, 4, 5, 7, 6, 1u << 1, 1);  // +z
    AddQuad(mesh, f, 0, 1, 5, 4, 1u << 2, 2);  // -y
    AddQuad(mesh, f, 1, 3, 7, 5, 1u << 3, 3);  // +x
    AddQuad(mesh, f, 3, 2, 6, 7, 1u << 4, 4);  // +y
    AddQuad(mesh, f, 2, 0, 4, 6, 1u << 5, 5);  // -x
    PlanarMap(mesh);
    mesh.InvalidateGeomCache();
}

void BuildSphereMesh(Mesh& mesh, float radius, int segments) {
    segments = std::max(segments, 3);
    const int bands = std::max(segments / 2, 2);
    const int rings = bands - 1;  // rings of vertices between the poles
    mesh.FreeAll();
    // For 8 segments: 4 bands, 3 rings, 2 + 24 = 26 vertices and 16 + 32 = 48 faces. For the
    // least, 3 segments, there is one ring and only the 6 pole triangles.
    mesh.setNumVerts(2 + rings * segments);
    mesh.verts[0] = Point3(0, 0, radius);
    for (int r = 0; r < rings; ++r) {
        // Angle down from the +z pole; r + 1 skips the pole itself, so 4 bands give rings at 45,
        // 90 and 135 degrees.
        const float phi = kPi * static_cast<float>(r + 1) / static_cast<float>(bands);
        for (int s = 0; s < segments; ++s) {
            const float theta = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            mesh.verts[static_cast<size_t>(1 + r * segments + s)] =
                Point3(radius * std::sin(phi) * std::cos(theta), radius * std::sin(phi) * std::sin(theta),
                       radius * std::cos(phi));
        }
    }
    const DWORD south = static_cast<DWORD>(1 + rings * segments);
    mesh.verts[south] = Point3(0, 0, -radius);
    mesh.setNumFaces(2 * segments + 2 * segments * (rings - 1));
    int f = 0;
    // The modulo joins the last column to the first, so no seam vertices are duplicated: with 8
    // segments ring(0, 8) is vertex 1 again.
    auto ring = [segments](int r, int s) { return static_cast<DWORD>(1 + r * segments + (s % segments)); };
    for (int s = 0; s < segments; ++s) AddTri(mesh, f, 0, ring(0, s), ring(0, s + 1), 1, 0, 0x7);
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s)
            AddQuad(mesh, f, ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), ring(r, s + 1), 1, 0);
    // The two ring vertices are swapped compared with the north cap to keep the winding
    // counter-clockwise from below.
    for (int s = 0; s < segments; ++s) AddTri(mesh, f, south, ring(rings - 1, s + 1), ring(rings - 1, s), 1, 0, 0x7);
    PlanarMap(mesh);
    mesh.InvalidateGeomCache();
}

void BuildPlaneMesh(Mesh& mesh, float length, float width, int lengthSegs, int widthSegs) {
    lengthSegs = std::max(lengthSegs, 1);
    widthSegs = std::max(widthSegs, 1);
    mesh.FreeAll();
    const int cols = widthSegs + 1;
    mesh.setNumVerts((lengthSegs + 1) * cols);
    for (int j = 0; j <= lengthSegs; ++j)
        for (int i = 0; i <= widthSegs; ++i)
            mesh.verts[static_cast<size_t>(j * cols + i)] =
                Point3(-width / 2 + width * static_cast<float>(i) / static_cast<float>(widthSegs),
                       -length / 2 + length * static_cast<float>(j) / static_cast<float>(lengthSegs), 0.0f);
    mesh.setNumFaces(2 * lengthSegs * widthSegs);
    int f = 0;
    for (int j = 0; j < lengthSegs; ++j)
        for (int i = 0; i < widthSegs; ++i) {
            // Lowest-numbered corner of the quad. With widthSegs 3, cols is 4, and j = 1, i = 2
            // gives a = 6 and corners 6, 7, 11, 10.
            const DWORD a = static_cast<DWORD>(j * cols + i);
            AddQuad(mesh, f, a, a + 1, a + 1 + static_cast<DWORD>(cols), a + static_cast<DWORD>(cols), 1, 0);
        }
    PlanarMap(mesh);
    mesh.InvalidateGeomCache();
}

void BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides, int heightSegs, bool capped) {
    sides = std::max(sides, 3);
    heightSegs = std::max(heightSegs, 1);
    mesh.FreeAll();
    // Six sides and two height segments, capped: 18 ring vertices plus 2 centres, and 24 + 12 = 36
    // faces.
    const int ringVerts = (heightSegs + 1) * sides;
    mesh.setNumVerts(ringVerts + (capped ? 2 : 0));
    for (int h = 0; h <= heightSegs; ++h)
        for (int s = 0; s < sides; ++s) {
            const float theta = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides);
            mesh.verts[static_cast<size_t>(h * sides + s)] =
                Point3(radius * std::cos(theta), radius * std::sin(theta),
                       height * static_cast<float>(h) / static_cast<float>(heightSegs));
        }
    const int faceCount = 2 * sides * heightSegs + (capped ? 2 * sides : 0);
    mesh.setNumFaces(faceCount);
    int f = 0;
    auto at = [sides](int h, int s) { return static_cast<DWORD>(h * sides + (s % sides)); };
    for (int h = 0; h < heightSegs; ++h)
        for (int s = 0; s < sides; ++s) AddQuad(mesh, f, at(h, s), at(h, s + 1), at(h + 1, s + 1), at(h + 1, s), 1, 2);
    if (capped) {
        // The centres sit after the ring vertices, in the two slots reserved above. Caps reuse the
        // rim vertices of the sides, and their separate smoothing groups keep the rim from being
        // smoothed.
        const DWORD bottom = static_cast<DWORD>(ringVerts);
        const DWORD top = bottom + 1;
        mesh.verts[bottom] = Point3(0, 0, 0);
        mesh.verts[top] = Point3(0, 0, height);
        // Only the rim edge of a cap triangle is visible (edge b: v1 to v2 / v0 to v1).
        for (int s = 0; s < sides; ++s) AddTri(mesh, f, bottom, at(0, s + 1), at(0, s), 2, 0, 0x2);
        for (int s = 0; s < sides; ++s) AddTri(mesh, f, top, at(heightSegs, s), at(heightSegs, s + 1), 4, 1, 0x2);
    }
    PlanarMap(mesh);
    mesh.InvalidateGeomCache();
}
