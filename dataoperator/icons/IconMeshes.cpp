// The icon builders. Most round shapes are made of one "band block": a first
// centre, a lower ring L(0..N-1), an upper ring H(0..N-1) and a second
// centre, joined by 4N faces (the lower cap, the band in pairs, the upper
// cap). Each shape places the block's vertices and says which face edges are
// visible; zero-length edges (rings of no radius, coinciding rings) may carry
// visible bits and draw nothing.
#include "dataoperator/icons/IconMeshes.h"

#include <cstddef>

namespace RADudeda {

namespace {

struct IconUnit3 {
    float x, y, z;
};

#include "dataoperator/icons/IconTables.inc"

// A size times a unit constant: formed in double, rounded once.
float Scaled(float size, double unit) { return static_cast<float>(static_cast<double>(size) * unit); }

constexpr DWORD kSmCap = 1;
constexpr DWORD kSmBand = 8;

void Reset(Mesh& mesh, int numVerts, int numFaces) {
    mesh.setNumVerts(numVerts, false, true);
    mesh.setNumFaces(numFaces, false, true);
}

void SetVert(Mesh& mesh, int i, float x, float y, float z) { mesh.verts[static_cast<size_t>(i)] = Point3(x, y, z); }

void SetFace(Mesh& mesh, int f, int a, int b, int c, DWORD smGroup, DWORD flags) {
    Face& face = mesh.faces[static_cast<size_t>(f)];
    face.setVerts(DWORD(a), DWORD(b), DWORD(c));
    face.smGroup = smGroup;
    face.flags = flags;
}

// Edges B and C of a flags word exchanged: the same edges seen from a face
// whose first two corners changed places.
DWORD SwapEdgesBC(DWORD flags) {
    const DWORD b = flags & EDGE_B, c = flags & EDGE_C;
    return (flags & ~(EDGE_B | EDGE_C)) | (b << 1) | (c >> 1);
}

// Vertices [from, from + count) repeated at `to`.
void RepeatVerts(Mesh& mesh, int from, int count, int to) {
    for (int i = 0; i < count; ++i) mesh.verts[size_t(to + i)] = mesh.verts[size_t(from + i)];
}

// The reverse copy of faces [from, from + count) at `to`: face (p, q, r)
// becomes (m(q), m(p), m(r)) with edges B and C exchanged; `clear` bits are
// taken out of every copied flags word.
template <class Map>
void ReverseCopy(Mesh& mesh, int from, int count, int to, Map map, DWORD clear = 0) {
    for (int i = 0; i < count; ++i) {
        const Face src = mesh.faces[size_t(from + i)];
        SetFace(mesh, to + i, map(int(src.v[1])), map(int(src.v[0])), map(int(src.v[2])), src.smGroup,
                SwapEdgesBC(src.flags) & ~clear);
    }
}

void ReverseCopy(Mesh& mesh, int from, int count, int to, int offset) {
    ReverseCopy(mesh, from, count, to, [offset](int v) { return v + offset; });
}

// The faces of a band block at vertex b with n segments, written from face
// f0 on; the four rules give the flags of a lower cap face, a first and a
// second band face and an upper cap face for segment k.
template <class Lower, class First, class Second, class Upper>
void BandFaces(Mesh& mesh, int f0, int b, int n, Lower lower, First first, Second second, Upper upper) {
    auto L = [b, n](int k) { return b + 1 + k % n; };
    auto H = [b, n](int k) { return b + n + 1 + k % n; };
    const int top = b + 2 * n + 1;
    int f = f0;
    for (int k = 0; k < n; ++k) SetFace(mesh, f++, b, L(k + 1), L(k), kSmCap, lower(k));
    for (int k = 0; k < n; ++k) {
        SetFace(mesh, f++, L(k), H(k + 1), H(k), kSmBand, first(k));
        SetFace(mesh, f++, L(k), L(k + 1), H(k + 1), kSmBand, second(k));
    }
    for (int k = 0; k < n; ++k) SetFace(mesh, f++, top, H(k), H(k + 1), kSmCap, upper(k));
}

auto Always(DWORD flags) {
    return [flags](int) { return flags; };
}

// The positions of a 20-segment band block: both rings of diameter p1, the
// lower at zl and the upper at zh, the centres at zl and zh on the axis.
void RingBlockVerts(Mesh& mesh, int b, float p1, float zl, float zh) {
    SetVert(mesh, b, 0, 0, zl);
    for (int k = 0; k < 20; ++k) {
        const float x = Scaled(p1, kIconRingU[k].x), y = Scaled(p1, kIconRingU[k].y);
        SetVert(mesh, b + 1 + k, x, y, zl);
        SetVert(mesh, b + 21 + k, x, y, zh);
    }
    SetVert(mesh, b + 41, 0, 0, zh);
}

// A band block of three segments and no radius from `from` to `to` (the
// Arrow's shaft, the Point's axis lines).
void LineBlockVerts(Mesh& mesh, int b, const Point3& from, const Point3& to) {
    for (int i = 0; i < 4; ++i) mesh.verts[size_t(b + i)] = from;
    for (int i = 4; i < 8; ++i) mesh.verts[size_t(b + i)] = to;
}

void RectangleCorners(Mesh& mesh, int b, float p1, float p2, float z) {
    const float x0 = Scaled(p1, -0.5), x1 = Scaled(p1, 0.5);
    const float y0 = Scaled(p2, -0.5), y1 = Scaled(p2, 0.5);
    SetVert(mesh, b + 0, x0, y0, z);
    SetVert(mesh, b + 1, x1, y0, z);
    SetVert(mesh, b + 2, x0, y1, z);
    SetVert(mesh, b + 3, x1, y1, z);
}

void Finish(Mesh& mesh) { mesh.InvalidateGeomCache(); }

// ---- the Sphere's faces ----
// Walks a full 20-segment sphere over the kept vertices and keeps each face
// whose three vertices exist; computed once, at compile time.
struct SphereFace {
    int v[3];
    DWORD flags;
};

// Ring 1..9 position order: i-th entry of 5, 6, ..., 19, 0, ..., 4.
constexpr int SpherePosition(int i) { return (5 + (i % 20 + 20) % 20) % 20; }
constexpr bool SphereSparseKeeps(int k) {
    return k == 5 || k == 10 || k == 11 || k == 15 || k == 16 || k == 0 || k == 1 || k == 4;
}
constexpr int kNorthPole = 0, kSouthPole = 97;

// The vertex index of ring m (1..9) at the i-th position of the walk, or -1.
constexpr int SphereVertex(int m, int i) {
    i = (i % 20 + 20) % 20;
    const int k = SpherePosition(i);
    const bool full = m == 5 || m == 6;
    if (!full && !SphereSparseKeeps(k)) return -1;
    int base = 1;
    for (int r = 1; r < m; ++r) base += (r == 5 || r == 6) ? 20 : 8;
    if (full) return base + i;
    int index = 0;
    for (int j = 0; j < i; ++j)
        if (SphereSparseKeeps(SpherePosition(j))) ++index;
    return base + index;
}

// Ring (1..9) and walk position of a vertex; ring 0 and 10 are the poles.
struct SpherePlace {
    int ring, position;
};
constexpr SpherePlace SpherePlaceOf(int v) {
    if (v == kNorthPole) return {0, -1};
    if (v == kSouthPole) return {10, -1};
    for (int m = 1; m <= 9; ++m)
        for (int i = 0; i < 20; ++i)
            if (SphereVertex(m, i) == v) return {m, SpherePosition(i)};
    return {-1, -1};
}

constexpr bool OnMeridian(int k) { return k == 0 || k == 5 || k == 10 || k == 15; }

constexpr bool SphereEdgeVisible(int a, int b) {
    const SpherePlace pa = SpherePlaceOf(a), pb = SpherePlaceOf(b);
    if (pa.ring == 5 && pb.ring == 5) return true;
    const bool poleA = pa.ring == 0 || pa.ring == 10, poleB = pb.ring == 0 || pb.ring == 10;
    if (poleA != poleB) return OnMeridian(poleA ? pb.position : pa.position);
    if (poleA) return false;
    const int d = pa.ring - pb.ring;
    return (d == 1 || d == -1) && pa.position == pb.position && OnMeridian(pa.position);
}

constexpr int kSphereFaces = 112;

struct SphereFaceTable {
    SphereFace faces[kSphereFaces];
    int count;
};

constexpr SphereFaceTable MakeSphereFaces() {
    SphereFaceTable t{};
    auto keep = [&t](int a, int b, int c) {
        if (a < 0 || b < 0 || c < 0) return;
        DWORD flags = 0x10000;  // material 1
        if (SphereEdgeVisible(a, b)) flags |= EDGE_A;
        if (SphereEdgeVisible(b, c)) flags |= EDGE_B;
        if (SphereEdgeVisible(c, a)) flags |= EDGE_C;
        if (t.count < kSphereFaces) t.faces[t.count] = SphereFace{{a, b, c}, flags};
        ++t.count;
    };
    for (int i = 0; i < 20; ++i) keep(kNorthPole, SphereVertex(1, i), SphereVertex(1, i + 1));
    for (int m = 1; m <= 8; ++m)
        for (int i = 0; i < 20; ++i) {
            keep(SphereVertex(m, i), SphereVertex(m + 1, i), SphereVertex(m + 1, i + 1));
            keep(SphereVertex(m, i), SphereVertex(m + 1, i + 1), SphereVertex(m, i + 1));
        }
    for (int i = 0; i < 20; ++i) keep(kSouthPole, SphereVertex(9, i + 1), SphereVertex(9, i));
    return t;
}

constexpr SphereFaceTable kSphereFaceTable = MakeSphereFaces();
static_assert(kSphereFaceTable.count == kSphereFaces, "the walk keeps 112 faces");

// The Open Cone keeps twelve of the twenty base positions.
constexpr bool OpenConeBaseKeeps(int k) {
    k %= 20;
    return !(k == 2 || k == 3 || k == 7 || k == 8 || k == 12 || k == 13 || k == 17 || k == 18);
}
// Vertex of the base ring at position k (1 plus the place of k among the kept).
constexpr int OpenConeBase(int k) {
    k %= 20;
    int place = 0;
    for (int j = 0; j < k; ++j)
        if (OpenConeBaseKeeps(j)) ++place;
    return 1 + place;
}
constexpr int OpenConeMiddle(int k) { return 13 + k % 20; }

}  // namespace

const IconUnit2 kIconRingU[20] = {
    {0.5, 0},
    {0.475528, 0.154509},
    {0.404509, 0.293893},
    {0.293893, 0.404509},
    {0.154508, 0.475528},
    {0, 0.5},
    {-0.154509, 0.475528},
    {-0.293893, 0.404508},
    {-0.404509, 0.293893},
    {-0.475528, 0.154508},
    {-0.5, 0},
    {-0.475528, -0.154509},
    {-0.404508, -0.293893},
    {-0.293893, -0.404509},
    {-0.154508, -0.475528},
    {0, -0.5},
    {0.154509, -0.475528},
    {0.293893, -0.404508},
    {0.404509, -0.293893},
    {0.475528, -0.154508},
};

void BuildSquareIconMesh(Mesh& mesh) {
    Reset(mesh, 4, 2);
    SetVert(mesh, 0, -0.5f, -0.5f, 0);
    SetVert(mesh, 1, 0.5f, -0.5f, 0);
    SetVert(mesh, 2, -0.5f, 0.5f, 0);
    SetVert(mesh, 3, 0.5f, 0.5f, 0);
    SetFace(mesh, 0, 0, 2, 3, 2, 0x10043);
    SetFace(mesh, 1, 3, 1, 0, 2, 0x10043);
    Finish(mesh);
}

void BuildRectangleIconMesh(Mesh& mesh, float p1, float p2) {
    Reset(mesh, 8, 4);
    RectangleCorners(mesh, 0, p1, p2, 0);
    RepeatVerts(mesh, 0, 4, 4);
    SetFace(mesh, 0, 2, 0, 3, 1, 0x5);
    SetFace(mesh, 1, 1, 3, 0, 1, 0x5);
    ReverseCopy(mesh, 0, 2, 2, 4);
    Finish(mesh);
}

void BuildBoxIconMesh(Mesh& mesh, float p1, float p2, float p3) {
    Reset(mesh, 8, 12);
    RectangleCorners(mesh, 0, p1, p2, 0);
    RectangleCorners(mesh, 4, p1, p2, p3);
    struct Row {
        int a, b, c;
        DWORD sm, flags;
    };
    static constexpr Row kFaces[12] = {
        {0, 2, 3, 2, 0x10043},  {3, 1, 0, 2, 0x10043},  // bottom
        {4, 5, 7, 4, 0x00043},  {7, 6, 4, 4, 0x00043},  // top
        {0, 1, 5, 8, 0x40043},  {5, 4, 0, 8, 0x40043},  // -Y
        {1, 3, 7, 16, 0x30043}, {7, 5, 1, 16, 0x30043},  // +X
        {3, 2, 6, 32, 0x50043}, {6, 7, 3, 32, 0x50043},  // +Y
        {2, 0, 4, 64, 0x20043}, {4, 6, 2, 64, 0x20043},  // -X
    };
    for (int f = 0; f < 12; ++f) SetFace(mesh, f, kFaces[f].a, kFaces[f].b, kFaces[f].c, kFaces[f].sm, kFaces[f].flags);
    Finish(mesh);
}

void BuildCircleIconMesh(Mesh& mesh, float p1) {
    Reset(mesh, 42, 80);
    RingBlockVerts(mesh, 0, p1, 0, 0);
    BandFaces(mesh, 0, 0, 20, Always(0x10002), Always(0x20006), Always(0x20003), Always(0x00002));
    Finish(mesh);
}

void BuildCylinderIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 84, 160);
    RingBlockVerts(mesh, 0, p1, Scaled(p3, -0.5), Scaled(p3, 0.5));
    RepeatVerts(mesh, 0, 42, 42);
    BandFaces(
        mesh, 0, 0, 20, Always(0x10042), [](int k) -> DWORD { return k % 5 == 0 ? 0x20046 : 0x20042; },
        [](int k) -> DWORD { return k % 5 == 4 ? 0x20043 : 0x20041; }, Always(0x00042));
    ReverseCopy(mesh, 0, 80, 80, 42);
    Finish(mesh);
}

void BuildConeIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 84, 160);
    RingBlockVerts(mesh, 0, p1, 0, p3);
    for (int k = 0; k < 20; ++k) SetVert(mesh, 21 + k, 0, 0, p3);  // the upper ring is the apex
    RepeatVerts(mesh, 0, 42, 42);
    BandFaces(
        mesh, 0, 0, 20, Always(0x10002), [](int k) -> DWORD { return k % 5 == 0 ? 0x20006 : 0x20002; },
        [](int k) -> DWORD { return k % 5 == 4 ? 0x20003 : 0x20001; }, Always(0x00002));
    // The reverse side shows the slant line at 0 degrees only; its flags are
    // its own, not the exchanged flags of the front.
    ReverseCopy(mesh, 0, 80, 80, 42);
    int f = 80;
    for (int k = 0; k < 20; ++k) mesh.faces[size_t(f++)].flags = 0x10004;
    for (int k = 0; k < 20; ++k) {
        mesh.faces[size_t(f++)].flags = k == 0 ? 0x20006 : 0x20004;
        mesh.faces[size_t(f++)].flags = k == 19 ? 0x20005 : 0x20001;
    }
    for (int k = 0; k < 20; ++k) mesh.faces[size_t(f++)].flags = 0x00004;
    Finish(mesh);
}

void BuildArrowIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 62, 108);
    const float w = Scaled(p1, 0.348561);
    const float zb = static_cast<float>(static_cast<double>(p3) - 1.26 * static_cast<double>(p1));
    // The disk with its two diameters.
    RingBlockVerts(mesh, 0, p1, 0, 0);
    BandFaces(
        mesh, 0, 0, 20, [](int k) -> DWORD { return k % 5 == 0 ? 0x10006 : k % 5 == 4 ? 0x10003 : 0x10002; },
        Always(0x20007), Always(0x20007),
        [](int k) -> DWORD { return k % 5 == 0 ? 0x00003 : k % 5 == 4 ? 0x00006 : 0x00002; });
    // The shaft from the origin to the tip.
    const Point3 tip(0, 0, p3);
    LineBlockVerts(mesh, 42, Point3(0, 0, 0), tip);
    BandFaces(
        mesh, 80, 42, 3, [](int k) -> DWORD { return k == 2 ? 0x10002 : 0x10000; }, Always(0x20004),
        [](int k) -> DWORD { return k == 2 ? 0x20003 : 0x20002; }, Always(0));
    // The head: two groups of six vertices, in the planes x = 0 and y = 0.
    const Point3 heads[2][3] = {{tip, Point3(0, -w, zb), Point3(0, w, zb)}, {tip, Point3(-w, 0, zb), Point3(w, 0, zb)}};
    struct Row {
        int a, b, c;
        DWORD sm, flags;
    };
    static constexpr Row kHead[8] = {
        {0, 1, 4, 1, 0x20003}, {0, 4, 3, 1, 0x20006}, {1, 2, 5, 4, 0x20002},  {1, 5, 4, 4, 0x20004},
        {2, 0, 3, 2, 0x20003}, {2, 3, 5, 2, 0x20006}, {2, 1, 0, 16, 0x10006}, {5, 3, 4, 16, 0x00003},
    };
    for (int g = 0; g < 2; ++g) {
        const int v0 = 50 + 6 * g, f0 = 92 + 8 * g;
        for (int i = 0; i < 6; ++i) mesh.verts[size_t(v0 + i)] = heads[g][i % 3];
        for (int i = 0; i < 8; ++i)
            SetFace(mesh, f0 + i, v0 + kHead[i].a, v0 + kHead[i].b, v0 + kHead[i].c, kHead[i].sm, kHead[i].flags);
    }
    Finish(mesh);
}

void BuildHalfCylinderIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 50, 48);
    auto Q = [&](int k, float z, int v) {
        SetVert(mesh, v, Scaled(p1, kHalfCylinderRing[k].x), Scaled(p1, kHalfCylinderRing[k].y), z);
    };
    SetVert(mesh, 0, 0, 0, 0);
    for (int k = 0; k < 20; ++k) Q(k, 0, 1 + k);
    const float bottom = Scaled(p3, -1.0);
    for (int j = 0; j < 4; ++j) Q(5 * j, bottom, 21 + j);
    RepeatVerts(mesh, 0, 25, 25);
    for (int k = 0; k < 20; ++k) SetFace(mesh, k, 0, 1 + (k + 1) % 20, 1 + k, kSmCap, 0x10002);
    const int sides[4] = {5, 10, 15, 0};
    for (int j = 0; j < 4; ++j) {
        const int k = sides[j];
        SetFace(mesh, 20 + j, 1 + (k + 19) % 20, 1 + k, 21 + k / 5, kSmBand, 0x20003);
    }
    ReverseCopy(mesh, 0, 24, 24, 25);
    Finish(mesh);
}

void BuildOpenCylinderIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 72, 88);
    const float zl = Scaled(p3, -0.5), zh = Scaled(p3, 0.5);
    auto R = [&](int k, float z, int v) { SetVert(mesh, v, Scaled(p1, kIconRingU[k].x), Scaled(p1, kIconRingU[k].y), z); };
    for (int k = 0; k < 20; ++k) {
        R(k, zl, k);
        R(k, 0, 20 + k);
        R(k, 0, 48 + k);
    }
    for (int j = 0; j < 4; ++j) {
        R(5 * j, zh, 40 + j);
        R(5 * j, zl, 44 + j);
        R(5 * j, zh, 68 + j);
    }
    int f = 0;
    for (int k = 0; k < 20; ++k) {
        const int next = (k + 1) % 20;
        SetFace(mesh, f++, k, 20 + next, 20 + k, kSmBand, k % 5 == 0 ? 0x20006 : 0x20002);
        SetFace(mesh, f++, k, next, 20 + next, kSmBand, k % 5 == 4 ? 0x20002 : 0x20000);
    }
    const int sides[4] = {5, 10, 15, 0};
    for (int k : sides) SetFace(mesh, f++, 20 + (k + 19) % 20, 20 + k, 40 + k / 5, kSmBand, 0x20003);
    // The back shares the lower ring of the front except at X+-, Y+-.
    ReverseCopy(mesh, 0, 44, 44, [](int v) {
        if (v < 20) return v % 5 == 0 ? 44 + v / 5 : v;
        return v + 28;
    });
    Finish(mesh);
}

void BuildOpenConeIconMesh(Mesh& mesh, float p1, float p3) {
    Reset(mesh, 68, 96);
    const float d = Scaled(p1, -0.00437);
    const float base = Scaled(p3, -1.0), middle = Scaled(p3, -0.5);
    SetVert(mesh, 0, d, 0, base);
    for (int i = 0; i < 12; ++i) SetVert(mesh, 1 + i, Scaled(p1, kOpenConeBase[i].x), Scaled(p1, kOpenConeBase[i].y), base);
    for (int k = 0; k < 20; ++k)
        SetVert(mesh, 13 + k, Scaled(p1, kOpenConeMiddle[k].x), Scaled(p1, kOpenConeMiddle[k].y), middle);
    SetVert(mesh, 33, d, 0, 0);
    RepeatVerts(mesh, 0, 33, 34);
    SetVert(mesh, 67, 0, 0, 0);
    int f = 0;
    for (int k = 0; k < 20; ++k)
        if (OpenConeBaseKeeps(k) && OpenConeBaseKeeps(k + 1))
            SetFace(mesh, f++, 0, OpenConeBase(k + 1), OpenConeBase(k), kSmCap, 0x10040);
    for (int k = 0; k < 20; ++k) {
        if (!OpenConeBaseKeeps(k)) continue;
        SetFace(mesh, f++, OpenConeBase(k), OpenConeMiddle(k + 1), OpenConeMiddle(k), kSmBand,
                k % 5 == 0 ? 0x20046 : 0x20042);
        if (OpenConeBaseKeeps(k + 1))
            SetFace(mesh, f++, OpenConeBase(k), OpenConeBase(k + 1), OpenConeMiddle(k + 1), kSmBand,
                    k % 5 == 4 ? 0x20042 : 0x20040);
    }
    for (int k = 0; k < 20; ++k)
        SetFace(mesh, f++, OpenConeMiddle(k), OpenConeMiddle(k + 1), 33, kSmBand,
                k % 5 == 0 ? 0x20045 : k % 5 == 4 ? 0x20043 : 0x20041);
    // The back: its own apex at the origin, bit 6 cleared.
    ReverseCopy(mesh, 0, 48, 48, [](int v) { return v + 34; }, 0x40);
    Finish(mesh);
}

void BuildPlaneIconMesh(Mesh& mesh, float p1) {
    Reset(mesh, 24, 24);
    const float a = Scaled(p1, 0.083333), na = Scaled(p1, -0.083333);
    const float e = Scaled(p1, 0.25), ne = Scaled(p1, -0.25);
    const float xy[12][2] = {{na, ne}, {a, ne}, {ne, na}, {na, na}, {a, na}, {e, na},
                             {ne, a},  {na, a}, {a, a},   {e, a},   {na, e}, {a, e}};
    for (int i = 0; i < 12; ++i) SetVert(mesh, i, xy[i][0], xy[i][1], 0);
    RepeatVerts(mesh, 0, 12, 12);
    struct Row {
        int a, b, c;
        DWORD flags;
    };
    static constexpr Row kFaces[12] = {
        {3, 0, 4, 0x5}, {1, 4, 0, 0x1}, {4, 1, 5, 0x5}, {6, 2, 7, 0x4},  {3, 7, 2, 0x5},  {7, 3, 8, 0x5},
        {4, 8, 3, 0x5}, {8, 4, 9, 0x5}, {5, 9, 4, 0x4}, {7, 10, 6, 0x5}, {10, 7, 11, 0x1}, {8, 11, 7, 0x5},
    };
    for (int f = 0; f < 12; ++f) SetFace(mesh, f, kFaces[f].a, kFaces[f].b, kFaces[f].c, kSmCap, kFaces[f].flags);
    ReverseCopy(mesh, 0, 12, 12, 12);
    Finish(mesh);
}

void BuildPointIconMesh(Mesh& mesh, float p1) {
    Reset(mesh, 24, 36);
    const float lo = Scaled(p1, -0.5), hi = Scaled(p1, 0.5);
    LineBlockVerts(mesh, 0, Point3(0, 0, lo), Point3(0, 0, hi));
    LineBlockVerts(mesh, 8, Point3(lo, 0, 0), Point3(hi, 0, 0));
    LineBlockVerts(mesh, 16, Point3(0, lo, 0), Point3(0, hi, 0));
    for (int block = 0; block < 3; ++block)
        BandFaces(mesh, 12 * block, 8 * block, 3, Always(0x10002), Always(0x20006), Always(0x20003), Always(0x00002));
    Finish(mesh);
}

void BuildSphereIconMesh(Mesh& mesh, float p1) {
    Reset(mesh, 196, 224);
    for (int i = 0; i < 98; ++i) {
        const IconUnit3& u = kSphereUnits[i];
        SetVert(mesh, i, u.x * p1, u.y * p1, u.z * p1);
    }
    RepeatVerts(mesh, 0, 98, 98);
    for (int f = 0; f < kSphereFaces; ++f) {
        const SphereFace& s = kSphereFaceTable.faces[f];
        SetFace(mesh, f, s.v[0], s.v[1], s.v[2], kSmCap, s.flags);
    }
    ReverseCopy(mesh, 0, kSphereFaces, kSphereFaces, 98);
    Finish(mesh);
}

IconSizesUsed IconShapeSizes(int shape) {
    switch (shape) {
        case kIconBox:
            return {true, true, true};
        case kIconRectangle:
            return {true, true, false};
        case kIconArrow:
        case kIconCone:
        case kIconCylinder:
        case kIconHalfCylinder:
        case kIconOpenCone:
        case kIconOpenCylinder:
            return {true, false, true};
        default:
            return {true, false, false};
    }
}

void BuildIconMesh(Mesh& mesh, int shape, float p1, float p2, float p3) {
    switch (shape) {
        case kIconArrow:
            BuildArrowIconMesh(mesh, p1, p3);
            break;
        case kIconBox:
            BuildBoxIconMesh(mesh, p1, p2, p3);
            break;
        case kIconCircle:
            BuildCircleIconMesh(mesh, p1);
            break;
        case kIconCone:
            BuildConeIconMesh(mesh, p1, p3);
            break;
        case kIconCylinder:
            BuildCylinderIconMesh(mesh, p1, p3);
            break;
        case kIconHalfCylinder:
            BuildHalfCylinderIconMesh(mesh, p1, p3);
            break;
        case kIconOpenCone:
            BuildOpenConeIconMesh(mesh, p1, p3);
            break;
        case kIconOpenCylinder:
            BuildOpenCylinderIconMesh(mesh, p1, p3);
            break;
        case kIconPlane:
            BuildPlaneIconMesh(mesh, p1);
            break;
        case kIconPoint:
            BuildPointIconMesh(mesh, p1);
            break;
        case kIconRectangle:
            BuildRectangleIconMesh(mesh, p1, p2);
            break;
        case kIconSphere:
            BuildSphereIconMesh(mesh, p1);
            break;
        default:
            BuildSquareIconMesh(mesh);
            for (Point3& v : mesh.verts) v = Point3(v.x * p1, v.y * p1, v.z * p1);
            mesh.InvalidateGeomCache();
            break;
    }
    mesh.buildBoundingBox();
}

}  // namespace RADudeda
