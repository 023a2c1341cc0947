// A triangle mesh: the geometry that triangle objects carry and that the scene
// queries measure. Vertices and faces are contiguous arrays; every face holds
// three vertex indices, a smoothing-group mask and a flags word (edge
// visibility in bits 0-2, material id in bits 16-31, anything else as given).
// Map channels -2..99 each hold their own vertices and one map face per mesh
// face; a channel number outside that range is refused rather than indexed.
// Derived data (face and vertex normals, render normals, the bounding box) is
// rebuilt on request and invalidated by every topology or vertex change made
// through the mesh's own setters.
#pragma once

#include <cstdint>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"

class GraphicsWindow;
class Material;
class HitRegion;
struct RECT;

typedef WORD MtlID;

// Face flag bits.
constexpr DWORD EDGE_A = 0x1;
constexpr DWORD EDGE_B = 0x2;
constexpr DWORD EDGE_C = 0x4;
constexpr DWORD EDGE_ALL = EDGE_A | EDGE_B | EDGE_C;
constexpr DWORD FACE_WORK = 0x20;  // scratch mark; faces carrying it are left out of mesh measures
constexpr DWORD FACE_MATID_SHIFT = 16;
constexpr DWORD FACE_MATID_MASK = 0xFFFF0000u;

// Marks "no face" / "no vertex" in adjacency records; read as an int it is -1.
constexpr DWORD UNDEFINED = 0xFFFFFFFFu;

constexpr int MAX_MESHMAPS = 100;  // channels 0..99
constexpr int MAP_SHADING = -1;    // illumination
constexpr int MAP_ALPHA = -2;
constexpr int NUM_HIDDENMAPS = 2;  // channels -1 and -2

class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    DWORD flags = EDGE_ALL;

    void setVerts(DWORD a, DWORD b, DWORD c) {
        v[0] = a;
        v[1] = b;
        v[2] = c;
    }
    DWORD getVert(int i) const { return v[i]; }
    DWORD* getAllVerts() { return v; }
    void setSmGroup(DWORD group) { smGroup = group; }
    DWORD getSmGroup() const { return smGroup; }
    MtlID getMatID() const { return static_cast<MtlID>(flags >> FACE_MATID_SHIFT); }
    void setMatID(MtlID id) { flags = (flags & ~FACE_MATID_MASK) | (static_cast<DWORD>(id) << FACE_MATID_SHIFT); }
    void setEdgeVis(int edge, bool visible) {
        if (visible)
            flags |= (1u << edge);
        else
            flags &= ~(1u << edge);
    }
    void setEdgeVisFlags(int va, int vb, int vc) {
        flags &= ~EDGE_ALL;
        flags |= (va ? EDGE_A : 0) | (vb ? EDGE_B : 0) | (vc ? EDGE_C : 0);
    }
    bool getEdgeVis(int edge) const { return (flags & (1u << edge)) != 0; }
    // Index (0..2) of the corner holding vertex vert, or -1.
    int GetVertIndex(DWORD vert) const {
        for (int i = 0; i < 3; ++i)
            if (v[i] == vert) return i;
        return -1;
    }
};

// A face of a map channel: three indices into that channel's vertices.
class TVFace {
public:
    DWORD t[3] = {0, 0, 0};
    void setTVerts(DWORD a, DWORD b, DWORD c) {
        t[0] = a;
        t[1] = b;
        t[2] = c;
    }
    DWORD getTVert(int i) const { return t[i]; }
    DWORD* getAllTVerts() { return t; }
};

using UVVert = Point3;
using VertColor = Point3;

// One map channel: its support flag, vertices and one map face per mesh face.
class MeshMap {
public:
    bool supported = false;
    std::vector<UVVert> tv;
    std::vector<TVFace> tf;
};

// A normal valid for the faces of a vertex whose smoothing groups meet mask.
class RNormal {
public:
    Point3 normal;
    DWORD smGroup = 0;
    const Point3& getNormal() const { return normal; }
    DWORD getSmGroup() const { return smGroup; }
};

constexpr DWORD NORCT_MASK = 0xFF;          // low 8 bits of rFlags: number of normals
constexpr DWORD SPECIFIED_NORMAL = 0x4000;  // the vertex has one normal given by the user

// Render normals of a vertex: one normal kept in place, or a list when the
// vertex sits on faces of several unconnected smoothing groups.
class RVertex {
public:
    DWORD rFlags = 0;
    RNormal rn;
    std::vector<RNormal> ern;

    int NormalCount() const { return static_cast<int>(rFlags & NORCT_MASK); }
    // Normal i of the vertex: rn when there is one, ern[i] when there are several.
    const RNormal& GetNormal(int i) const { return NormalCount() > 1 ? ern[i] : rn; }
};

class Mesh {
public:
    std::vector<Point3> verts;
    std::vector<Face> faces;
    BitArray vertSel;
    BitArray faceSel;
    BitArray edgeSel;  // three bits per face

    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    ~Mesh();

    // --- vertices and faces ---------------------------------------------
    int getNumVerts() const { return static_cast<int>(verts.size()); }
    int getNumFaces() const { return static_cast<int>(faces.size()); }
    // Resizes the vertex array; keep preserves existing vertices (new ones are
    // the origin), otherwise every vertex is reset. synchSel resizes vertSel.
    bool setNumVerts(int count, bool keep = false, bool synchSel = true);
    bool setNumFaces(int count, bool keep = false, bool synchSel = true);
    const Point3& getVert(int i) const { return verts[i]; }
    Point3& getVertRef(int i) { return verts[i]; }
    void setVert(int i, const Point3& p);
    void setVert(int i, float x, float y, float z) { setVert(i, Point3(x, y, z)); }
    MtlID getFaceMtlIndex(int f) const { return faces[f].getMatID(); }
    void setFaceMtlIndex(int f, MtlID id) { faces[f].setMatID(id); }
    // Marks derived data (normals, box) stale after a direct write into verts/faces.
    void InvalidateGeomCache();
    void InvalidateTopologyCache();
    void FreeAll();

    // --- map channels -----------------------------------------------------
    static bool IsValidMapChannel(int channel) { return channel >= -NUM_HIDDENMAPS && channel < MAX_MESHMAPS; }
    bool mapSupport(int channel) const;
    // Switching support on gives the channel one map face per mesh face (all
    // indices 0) and no vertices; switching it off frees the channel.
    void setMapSupport(int channel, bool support = true);
    int getNumMapVerts(int channel) const;
    void setNumMapVerts(int channel, int count, bool keep = false);
    UVVert* mapVerts(int channel);
    const UVVert* mapVerts(int channel) const;
    TVFace* mapFaces(int channel);
    const TVFace* mapFaces(int channel) const;
    MeshMap* Map(int channel);
    // Channel 1 under its older names.
    int getNumTVerts() const { return getNumMapVerts(1); }
    bool setNumTVerts(int count, bool keep = false);
    UVVert* tVerts() { return mapVerts(1); }
    TVFace* tvFace() { return mapFaces(1); }
    // Channel 0 (vertex colours) under its older names.
    int getNumVertCol() const { return getNumMapVerts(0); }
    bool setNumVertCol(int count, bool keep = false);
    VertColor* vertCol() { return reinterpret_cast<VertColor*>(mapVerts(0)); }
    TVFace* vcFace() { return mapFaces(0); }

    // --- per-vertex float data (channel 0: soft-selection weights) --------
    static constexpr int kNumVertexDataChannels = 4;
    bool vDataSupport(int channel) const;
    void setVDataSupport(int channel, bool support = true);
    float* vertexFloat(int channel);
    const float* vertexFloat(int channel) const;
    float* getVSelectionWeights() { return vertexFloat(0); }

    // --- normals ------------------------------------------------------------
    // Unnormalised face normal (v1 - v0) x (v2 - v0); normalised when asked.
    Point3 FaceNormal(int f, bool normalize = false) const;
    // Builds unit face normals and angle-weighted unit vertex normals.
    void buildNormals();
    const Point3& getFaceNormal(int f);
    void setFaceNormal(int f, const Point3& n);
    const Point3& getNormal(int v);
    bool normalsBuilt() const { return normalsBuilt_; }
    // Builds the render normals: per vertex one normal per group of its faces
    // that share smoothing bits (faces with no smoothing group get their own
    // face normal each); a specified normal replaces them.
    void buildRenderNormals();
    RVertex& getRVert(int v);
    const RVertex& getRVert(int v) const;
    bool renderNormalsBuilt() const { return renderNormalsBuilt_; }
    // The render normal of corner `corner` of face f (the one whose smoothing
    // mask meets the face's groups; the face normal for an unsmoothed face).
    Point3 GetFaceCornerNormal(int f, int corner);
    // A user-given normal for vertex v, used by the render normals as is.
    void SetSpecifiedNormal(int v, const Point3& n);
    void ClearSpecifiedNormals();

    // --- bounding box -------------------------------------------------------
    void buildBoundingBox();
    // The box of the vertices, through tm when given; empty for no vertices.
    Box3 getBoundingBox(const Matrix3* tm = nullptr);

    // --- editing ------------------------------------------------------------
    // Removes faces with a repeated or out-of-range vertex index (and their map
    // faces); true when any was removed.
    bool RemoveDegenerateFaces();
    void Transform(const Matrix3& tm);
    // Appends other's vertices and faces (map channels supported by both are joined).
    void Append(const Mesh& other);

    // --- queries ------------------------------------------------------------
    // Nearest intersection at distance >= 0 along the ray (either face side).
    bool IntersectRay(const Ray& ray, float& at, Point3& normal) const;
    bool IntersectRay(const Ray& ray, float& at, Point3& normal, DWORD& face, Point3& bary) const;

    // --- viewport -----------------------------------------------------------
    // Draws the visible edges (edge-visibility bits) through the graphics
    // window, each edge once, with its transform and line colour; the first
    // of the materials becomes the window's material.
    void render(GraphicsWindow* gw, Material* materials, const RECT* rect, int compFlags, int numMaterials = 1);
    // TRUE when a visible edge comes within the hit region; with abortOnHit
    // the test stops at the first hit.
    int select(GraphicsWindow* gw, Material* materials, const HitRegion* region, int abortOnHit = FALSE,
               int numMaterials = 1);

private:
    void InvalidateDerived();
    void ResizeMapFaces();

    std::vector<MeshMap> maps_;  // index channel + NUM_HIDDENMAPS
    std::vector<std::vector<float>> vertexData_;
    std::vector<bool> vertexDataSupported_;
    std::vector<Point3> faceNormals_;
    std::vector<Point3> vertexNormals_;
    std::vector<RVertex> renderVerts_;
    std::vector<Point3> specifiedNormals_;
    std::vector<bool> hasSpecifiedNormal_;
    Box3 box_;
    bool boxBuilt_ = false;
    bool normalsBuilt_ = false;
    bool renderNormalsBuilt_ = false;
};

// Edge adjacency: every distinct edge of a mesh with the (up to two) faces on
// it. A third face on an edge that already has two (non-manifold) opens a new
// record, so every face edge belongs to exactly one record.
class MEdge {
public:
    DWORD v[2] = {UNDEFINED, UNDEFINED};
    DWORD f[2] = {UNDEFINED, UNDEFINED};
    DWORD OtherFace(DWORD face) const { return f[0] == face ? f[1] : f[0]; }
    DWORD OtherVert(DWORD vert) const { return v[0] == vert ? v[1] : v[0]; }
};

class AdjEdgeList {
public:
    explicit AdjEdgeList(const Mesh& mesh);
    std::vector<MEdge> edges;
    std::vector<std::vector<DWORD>> vlist;  // edges at each vertex
    // Record of edge e (0..2) of face f; UNDEFINED for a degenerate edge.
    std::vector<DWORD> faceEdge;  // 3 per face
    int nverts = 0;
    // First record joining v0 and v1, or UNDEFINED.
    DWORD FindEdge(DWORD v0, DWORD v1) const;
    DWORD FaceEdge(DWORD f, int e) const { return faceEdge[f * 3 + e]; }
};

class AdjFace {
public:
    DWORD f[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
};

// Per face and edge e (v[e] to v[(e+1)%3]): the face across, or UNDEFINED.
class AdjFaceList {
public:
    AdjFaceList(const Mesh& mesh, const AdjEdgeList& edges);
    std::vector<AdjFace> list;
    AdjFace& operator[](int i) { return list[i]; }
    const AdjFace& operator[](int i) const { return list[i]; }
    int Count() const { return static_cast<int>(list.size()); }
};
