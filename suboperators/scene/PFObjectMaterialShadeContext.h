// The shade context Geometry hands to a material when it reads the colour,
// opacity or self-illumination of an object outside a render. It describes
// one point of one object: a point on a face of the object's mesh (face and
// barycentric pair) or a free point in space. A material or map shaded with
// it sees that point, its normals, its mapping coordinates and the time, and
// gets fixed, render-free answers for what a renderer would supply (lights,
// camera, screen, supersampling, render elements).
//
// Spaces: world space is the scene's; object space is related to it by the
// two matrices; the context's camera space is world space turned about X: a
// world vector (x, y, z) is (x, z, -y) in camera space. With no node the
// object space is switched off and points stay where they are.
//
// PrepareMaterialMaps walks a material tree and asks every texture map that
// a material lists directly to load what it needs for a time, each map at
// most once per window of 40 ticks, through a list the caller keeps for one
// property computation.
#pragma once

#include "host/base/Interval.h"
#include "host/base/Tab.h"
#include "host/math/Box3.h"
#include "host/math/Matrix3.h"
#include "host/math/Point2.h"
#include "host/math/Point3.h"
#include "host/scene/Materials.h"

class INode;
class Mesh;

namespace SubOperators {

class PFObjectMaterialShadeContext : public ShadeContext {
public:
    PFObjectMaterialShadeContext();

    // A point on face `face` of `mesh` with the weights b0, b1 of the face's
    // second and third corners. worldMesh: the mesh's vertices are in world
    // coordinates already. The caller has the mesh's normals built.
    void SetFacePoint(INode* node, Mesh* mesh, const Matrix3& objToWorld, const Matrix3& worldToObj, int face,
                      float b0, float b1, TimeValue t, bool worldMesh);
    // A free point: in world coordinates with worldMesh, else in object coordinates.
    void SetPoint(INode* node, const Matrix3& objToWorld, const Matrix3& worldToObj, const Point3& point, TimeValue t,
                  bool worldMesh);

    BaseInterface* GetInterface(Interface_ID id) override;
    Class_ID ClassID() override { return Class_ID(0, 0); }
    BOOL InMtlEditor() override { return FALSE; }
    int Antialias() override { return 0; }
    int ProjType() override { return 0; }
    LightDesc* Light(int n) override;
    TimeValue CurTime() override { return m_time; }
    int NodeID() override { return -1; }
    INode* Node() override { return m_node; }
    Object* GetEvalObject() override { return nullptr; }
    Point3 BarycentricCoords() override { return Point3(0, 0, 0); }
    int FaceNumber() override { return m_face; }
    Point3 Normal() override { return m_normal; }
    void SetNormal(Point3 n) override;
    Point3 OrigNormal() override { return m_normal; }
    Point3 GNormal() override { return m_gNormal; }
    float Curve() override { return 0.0f; }
    Point3 V() override { return m_view; }
    void SetView(Point3 v) override { m_view = Normalize(v); }
    Point3 OrigView() override { return m_view; }
    Point3 ReflectVector() override { return Point3(1, 0, 0); }
    Point3 RefractVector(float ior) override;
    void SetIOR(float ior) override;
    float GetIOR() override { return 1.0f; }
    Point3 CamPos() override { return Point3(0, -1000000.0f, 0); }
    Point3 P() override { return m_worldPoint; }
    void DP(Point3& dpdx, Point3& dpdy) override;
    Point3 DP() override { return Point3(1, 1, 1); }
    Point3 PObj() override { return m_objectPoint; }
    Point3 DPObj() override { return Point3(1, 1, 1); }
    Box3 ObjectBox() override;
    Point3 PObjRelBox() override;
    Point3 DPObjRelBox() override { return Point3(1, 1, 1); }
    void ScreenUV(Point2& uv, Point2& duv) override;
    IPoint2 ScreenCoord() override { return IPoint2(0, 0); }
    Point2 SurfacePtScreen() override { return Point2(0, 0); }
    Point3 UVW(int channel = 0) override;
    Point3 DUVW(int channel = 0) override;
    void DPdUVW(Point3 dP[3], int channel = 0) override;
    int BumpBasisVectors(Point3 dP[2], int axis, int channel = 0) override;
    BOOL IsSuperSampleOn() override { return FALSE; }
    BOOL IsTextureSuperSampleOn() override { return FALSE; }
    int GetNSuperSample() override { return 0; }
    float GetSampleSizeScale() override { return 1.0f; }
    Point3 UVWNormal(int channel = 0) override;
    float RayDiam() override { return Length(DP()); }
    float RayConeAngle() override { return 0.0f; }
    void GetBGColor(Color& bgcol, Color& transp, BOOL fogBG = TRUE) override;
    float CamNearRange() override { return 0.0f; }
    float CamFarRange() override { return 0.0f; }
    Point3 PointTo(const Point3& p, int sys) override;
    Point3 PointFrom(const Point3& p, int sys) override;
    Point3 VectorTo(const Point3& p, int sys) override;
    Point3 VectorFrom(const Point3& p, int sys) override;
    void SetGBufferID(int gbid) override { out.gbufId = gbid; }
    FILE* DebugFile() override { return nullptr; }
    AColor EvalGlobalEnvironMap(Point3 dir) override;
    BOOL GetCache(Texmap* map, AColor& c) override;
    BOOL GetCache(Texmap* map, float& f) override;
    BOOL GetCache(Texmap* map, Point3& p) override;
    void PutCache(Texmap* map, const AColor& c) override;
    void PutCache(Texmap* map, const float f) override;
    void PutCache(Texmap* map, const Point3& p) override;
    void TossCache(Texmap* map) override;
    INT_PTR Execute(int cmd, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0) override;
    // EvalEnvironMap, VectorToNoScale, VectorFromNoScale, the render
    // elements and DiffuseIllum keep the base's answers.

private:
    // The sample point as the mesh holds it: world with a world mesh, else object.
    Point3 MeshSpacePoint() const { return m_worldMesh ? m_worldPoint : m_objectPoint; }
    void Clear(INode* node, const Matrix3& objToWorld, const Matrix3& worldToObj, TimeValue t, bool worldMesh);

    INode* m_node = nullptr;
    bool m_worldMesh = false;
    Matrix3 m_objToWorld;
    Matrix3 m_worldToObj;
    Mesh* m_mesh = nullptr;
    int m_face = 0;
    Point2 m_pair;
    Point3 m_worldPoint;
    Point3 m_objectPoint;
    TimeValue m_time = 0;
    Point3 m_view{0, 1, 0};
    Point3 m_normal{0, 0, 1};
    Point3 m_gNormal{0, 0, 1};
    Box3 m_objectBox;
};

// One map prepared by PrepareMaterialMaps and the ticks it stays prepared for.
struct PreparedMap {
    Interval valid;
    Texmap* map = nullptr;
};

// Loads every texture map of `material` and of its sub-materials (not maps
// nested in maps) for time t, unless the list says it is prepared for t.
void PrepareMaterialMaps(Tab<PreparedMap>& prepared, Mtl* material, TimeValue t);

}  // namespace SubOperators
