// Materials and shading. A Mtl answers the colour of a surface point described
// by a ShadeContext (Shade fills sc.out); it may have sub-materials and
// sub-texture maps. The host offers a standard material (diffuse, ambient,
// specular and self-illumination colours, opacity, an optional diffuse map)
// and the multi/sub-object material, class id (0x200, 0), whose slots may be
// empty and which picks the slot by the shade context's material id.
// Texture maps answer a colour at the context's UVW; LoadMapFiles prepares a
// map for a time and is counted in the scene call counters.
//
// `Material` is the viewport material (what a mesh is drawn with), not a Mtl.
#pragma once

#include <functional>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"
#include "host/object/ReferenceTarget.h"

class INode;
class Object;
class ShadeContext;
class Texmap;
class RenderGlobalContext;
class LightDesc;
class IRenderElement;

// A colour with alpha, what texture maps answer.
class AColor {
public:
    float r = 0, g = 0, b = 0, a = 1;
    constexpr AColor() = default;
    constexpr AColor(float R, float G, float B, float A = 1.0f) : r(R), g(G), b(B), a(A) {}
    constexpr explicit AColor(const Color& c, float A = 1.0f) : r(c.r), g(c.g), b(c.b), a(A) {}
    constexpr bool operator==(const AColor&) const = default;
};

constexpr SClass_ID MATERIAL_CLASS_ID = 0x0c00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0x0c10;
constexpr Class_ID MULTI_MATERIAL_CLASS_ID(0x200, 0);
constexpr Class_ID STANDARD_MATERIAL_CLASS_ID(0x7a617603, 0x1);
constexpr Class_ID PROBE_TEXMAP_CLASS_ID(0x7a617603, 0x2);
constexpr Class_ID GRADIENT3D_TEXMAP_CLASS_ID(0x7a617603, 0x3);
constexpr Class_ID CHECKER_TEXMAP_CLASS_ID(0x7a617603, 0x4);

// Standard channel ids of EvalColorStdChannel.
constexpr int ID_AM = 0;  // ambient
constexpr int ID_DI = 1;  // diffuse
constexpr int ID_SP = 2;  // specular
constexpr int ID_SI = 5;  // self-illumination
constexpr int ID_OP = 6;  // opacity

// Coordinate systems of PointTo/PointFrom/VectorTo/VectorFrom.
constexpr int REF_CAMERA = 0;
constexpr int REF_WORLD = 1;
constexpr int REF_OBJECT = 2;

class ShadeOutput {
public:
    ULONG flags = 0;
    Color c;  // colour
    Color t;  // transparency
    float ior = 1.0f;
    int gbufId = 0;
    int nElements = 0;
    void Reset(int n = -1) {
        flags = 0;
        c = Color(0, 0, 0);
        t = Color(0, 0, 0);
        ior = 1.0f;
        gbufId = 0;
        if (n >= 0) nElements = n;
    }
};

// A surface point being shaded. Subclasses describe the point; the base
// defines neutral answers for what a subclass need not know: a black
// environment and background, no lights (zero diffuse illumination), and the
// no-scale vector conversions as the plain ones normalised.
class ShadeContext {
public:
    virtual ~ShadeContext() = default;

    // Public state set by the subclass.
    int mode = 0;
    BOOL doMaps = TRUE;
    BOOL filterMaps = TRUE;
    BOOL shadow = FALSE;
    BOOL backFace = FALSE;
    int mtlNum = 0;
    Color ambientLight;
    int nLights = 0;
    int rayLevel = 0;
    int xshadeID = 0;
    LightDesc* atmosSkipLight = nullptr;
    RenderGlobalContext* globContext = nullptr;
    ShadeOutput out;

    virtual BaseInterface* GetInterface(Interface_ID id) {
        (void)id;
        return nullptr;
    }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual BOOL InMtlEditor() = 0;
    virtual int Antialias() { return 0; }
    virtual int ProjType() { return 0; }
    virtual LightDesc* Light(int n) {
        (void)n;
        return nullptr;
    }
    virtual TimeValue CurTime() = 0;
    virtual int NodeID() { return -1; }
    virtual INode* Node() { return nullptr; }
    virtual Object* GetEvalObject() { return nullptr; }
    virtual Point3 BarycentricCoords() { return Point3(0, 0, 0); }
    virtual int FaceNumber() = 0;
    virtual Point3 Normal() = 0;
    virtual void SetNormal(Point3 p) { (void)p; }
    virtual Point3 OrigNormal() { return Normal(); }
    virtual Point3 GNormal() = 0;
    virtual float Curve() { return 0.0f; }
    virtual Point3 V() = 0;
    virtual void SetView(Point3 p) = 0;
    virtual Point3 OrigView() { return V(); }
    virtual Point3 ReflectVector() = 0;
    virtual Point3 RefractVector(float ior) = 0;
    virtual void SetIOR(float ior) { (void)ior; }
    virtual float GetIOR() { return 1.0f; }
    virtual Point3 CamPos() = 0;
    virtual Point3 P() = 0;
    virtual Point3 DP() = 0;
    virtual void DP(Point3& dpdx, Point3& dpdy) {
        dpdx = Point3(0, 0, 0);
        dpdy = Point3(0, 0, 0);
    }
    virtual Point3 PObj() = 0;
    virtual Point3 DPObj() = 0;
    virtual Box3 ObjectBox() = 0;
    virtual Point3 PObjRelBox() = 0;
    virtual Point3 DPObjRelBox() = 0;
    virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
    virtual IPoint2 ScreenCoord() = 0;
    virtual Point2 SurfacePtScreen() { return Point2(); }
    virtual Point3 UVW(int channel = 0) = 0;
    virtual Point3 DUVW(int channel = 0) = 0;
    virtual void DPdUVW(Point3 dP[3], int channel = 0) = 0;
    virtual int BumpBasisVectors(Point3 dP[2], int axis, int channel = 0) {
        (void)dP, (void)axis, (void)channel;
        return 0;
    }
    virtual BOOL IsSuperSampleOn() { return FALSE; }
    virtual BOOL IsTextureSuperSampleOn() { return FALSE; }
    virtual int GetNSuperSample() { return 0; }
    virtual float GetSampleSizeScale() { return 1.0f; }
    virtual Point3 UVWNormal(int channel = 0) {
        (void)channel;
        return Point3(0, 0, 1);
    }
    virtual float RayDiam() { return 0.0f; }
    virtual float RayConeAngle() { return 0.0f; }
    virtual AColor EvalEnvironMap(Texmap* map, Point3 view);
    virtual void GetBGColor(Color& bgcol, Color& transp, BOOL fogBG = TRUE);
    virtual float CamNearRange() { return 0.0f; }
    virtual float CamFarRange() { return 0.0f; }
    virtual Point3 PointTo(const Point3& p, int sys) = 0;
    virtual Point3 PointFrom(const Point3& p, int sys) = 0;
    virtual Point3 VectorTo(const Point3& p, int sys) = 0;
    virtual Point3 VectorFrom(const Point3& p, int sys) = 0;
    virtual Point3 VectorToNoScale(const Point3& p, int sys);
    virtual Point3 VectorFromNoScale(const Point3& p, int sys);
    virtual void SetGBufferID(int gbid) { out.gbufId = gbid; }
    virtual FILE* DebugFile() { return nullptr; }
    virtual AColor EvalGlobalEnvironMap(Point3 dir);
    virtual BOOL GetCache(Texmap* map, AColor& c) {
        (void)map, (void)c;
        return FALSE;
    }
    virtual BOOL GetCache(Texmap* map, float& f) {
        (void)map, (void)f;
        return FALSE;
    }
    virtual BOOL GetCache(Texmap* map, Point3& p) {
        (void)map, (void)p;
        return FALSE;
    }
    virtual void PutCache(Texmap* map, const AColor& c) { (void)map, (void)c; }
    virtual void PutCache(Texmap* map, const float f) { (void)map, (void)f; }
    virtual void PutCache(Texmap* map, const Point3& p) { (void)map, (void)p; }
    virtual void TossCache(Texmap* map) { (void)map; }
    virtual INT_PTR Execute(int cmd, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0) {
        (void)cmd, (void)a1, (void)a2, (void)a3;
        return 0;
    }
    // Render elements come through the render-global context, absent here.
    virtual int NRenderElements();
    virtual IRenderElement* GetRenderElement(int n);
    virtual Color DiffuseIllum();

    void ResetOutput(int n = -1) { out.Reset(n); }
};

class MtlBase : public ReferenceTarget {
public:
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int i) {
        (void)i;
        return nullptr;
    }
    virtual void SetSubTexmap(int i, Texmap* map) { (void)i, (void)map; }
};

class Texmap : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    virtual AColor EvalColor(ShadeContext& sc) = 0;
    virtual float EvalMono(ShadeContext& sc);
    // Prepares the map's data for time t. Counted (loadMapFiles).
    int LoadMapFiles(TimeValue t);

protected:
    virtual int DoLoadMapFiles(TimeValue t) {
        (void)t;
        return 1;
    }
};

// A texture map whose colour is a function of the shade context; tests use it
// to encode what a caller handed the context (UVW, P, face number, ...).
class ProbeTexmap : public Texmap {
public:
    using ColorFunction = std::function<AColor(ShadeContext& sc)>;
    explicit ProbeTexmap(ColorFunction fn) : m_fn(std::move(fn)) {}
    Class_ID ClassID() override { return PROBE_TEXMAP_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Probe"; }
    AColor EvalColor(ShadeContext& sc) override { return m_fn(sc); }

private:
    ColorFunction m_fn;
};

// A 3-D gradient: colour 1 at `start` along one axis of the shaded point
// (object or world coordinates), colour 2 at start + length, held at both
// ends. A length of 0 answers colour 1 everywhere.
class Gradient3DTexmap : public Texmap {
public:
    enum Axis { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };
    enum Coordinates { kObject = 0, kWorld = 1 };
    Class_ID ClassID() override { return GRADIENT3D_TEXMAP_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Gradient 3D"; }
    AColor EvalColor(ShadeContext& sc) override;
    // The colour at coordinate s along the axis.
    Color ColorAt(float s) const;

    Color color1{0, 0, 0};
    Color color2{1, 1, 1};
    int axis = kAxisX;
    int coordinates = kObject;
    float start = 0.0f;
    float length = 1.0f;

    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
};

// A checker in the UVW of a map channel: cell (floor(u U), floor(v V)) takes
// colour 1 when the sum of its two numbers is even, colour 2 otherwise; the
// pattern repeats past 0 and 1 in either direction.
class CheckerTexmap : public Texmap {
public:
    Class_ID ClassID() override { return CHECKER_TEXMAP_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Checker"; }
    AColor EvalColor(ShadeContext& sc) override;
    // The colour at mapping coordinates (u, v).
    Color ColorAt(float u, float v) const;

    Color color1{0, 0, 0};
    Color color2{1, 1, 1};
    int mapChannel = 1;  // -2 .. 99
    float uTiling = 1.0f;
    float vTiling = 1.0f;

    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
};

class Mtl : public MtlBase {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
    virtual int NumSubMtls() { return 0; }
    virtual Mtl* GetSubMtl(int i) {
        (void)i;
        return nullptr;
    }
    virtual void SetSubMtl(int i, Mtl* m) { (void)i, (void)m; }
    // Fills sc.out: colour c and transparency t.
    virtual void Shade(ShadeContext& sc) = 0;
    virtual Color EvalColorStdChannel(ShadeContext& sc, int stdID) {
        (void)sc, (void)stdID;
        return Color(0, 0, 0);
    }
    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) = 0;
    virtual float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) {
        (void)mtlNum, (void)backFace;
        return 0.25f;
    }
    virtual float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) {
        (void)mtlNum, (void)backFace;
        return 0.0f;
    }
};

// The standard material: its colour is the diffuse colour (or the diffuse
// map's colour) plus self-illumination, transparency is 1 - opacity.
class StdMat : public Mtl {
public:
    StdMat();
    ~StdMat() override;
    Class_ID ClassID() override { return STANDARD_MATERIAL_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Standard"; }

    void SetAmbient(Color c) { m_ambient = c; }
    void SetDiffuse(Color c) { m_diffuse = c; }
    void SetSpecular(Color c) { m_specular = c; }
    void SetSelfIllumColor(Color c) { m_selfIllum = c; }
    void SetOpacity(float o) { m_opacity = o; }
    float GetOpacity() const { return m_opacity; }
    Color GetSelfIllumColor() const { return m_selfIllum; }

    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
    float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) override;
    void Shade(ShadeContext& sc) override;
    Color EvalColorStdChannel(ShadeContext& sc, int stdID) override;

    // Sub-map 0 is the diffuse map.
    int NumSubTexmaps() override { return 1; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* map) override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Color m_ambient{0.1f, 0.1f, 0.1f};
    Color m_diffuse{0.5f, 0.5f, 0.5f};
    Color m_specular{0.9f, 0.9f, 0.9f};
    Color m_selfIllum{0, 0, 0};
    float m_opacity = 1.0f;
    Texmap* m_diffuseMap = nullptr;
};

// Multi/sub-object: slot (sc.mtlNum mod count) shades; an empty slot shades black.
class MultiMtl : public Mtl {
public:
    explicit MultiMtl(int slots = 0);
    ~MultiMtl() override;
    Class_ID ClassID() override { return MULTI_MATERIAL_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Multi/Sub-Object"; }
    void SetNumSubMtls(int n);
    int NumSubMtls() override { return static_cast<int>(m_subs.size()); }
    Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Mtl* m) override;

    Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) override;
    void Shade(ShadeContext& sc) override;
    Color EvalColorStdChannel(ShadeContext& sc, int stdID) override;

    int NumRefs() override { return static_cast<int>(m_subs.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Mtl* Slot(int mtlNum);
    std::vector<Mtl*> m_subs;
};

// --- viewport material -------------------------------------------------------

class Material {
public:
    Material();
    virtual ~Material();
    Material(const Material& other);
    Material& operator=(const Material& other);
    Point3 Ka{0.3f, 0.3f, 0.3f};
    Point3 Kd{0.7f, 0.7f, 0.7f};
    Point3 Ks{0.9f, 0.9f, 0.9f};
    float shininess = 0.25f;
    float shinStrength = 1.0f;
    float opacity = 1.0f;
    float selfIllum = 0.0f;
    int dblSided = 0;
    int shadeLimit = 0;  // 1 = wireframe
    // Texture and interface lists; freed with the material.
    std::vector<void*> texture;
    std::vector<void*> interfaces;
};
