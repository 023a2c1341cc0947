// The "surface" demo scene: a sphere whose standard material takes its
// diffuse colour from a 3-D gradient running bottom to top. Each new particle
// is put on a random point of the sphere's surface (Geometry "Random Surface
// Point" into Geometry "Point Position" into Output Standard's position) and
// takes the material's colour there (Geometry "Point Color" into Output
// Standard's vertex colour); the display operator draws each marker in that
// colour, so the particles paint the ramp over the sphere.
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/Materials.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"

using namespace demo;

namespace {

constexpr Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr Class_ID kGeometryID(0x43ca0713, 0x21083d00);
constexpr ParamID kGeometryType = 0;    // Geometry: Type
constexpr ParamID kGeometrySeed = 20;   // Geometry: Random_Seed
constexpr int kPointColor = 14, kPointPosition = 24, kRandomSurfacePoint = 27;
constexpr int kOutputVertexColor = 10;  // Output Standard: Vertex Color
constexpr int kSurfaceSeed = 2718;

INode* GradientSphere() {
    TriObject* tri = CreateNewTriObject();
    BuildSphereMesh(tri->GetMesh(), kSurfaceSceneRadius, 32);
    INode* node = GetCOREInterface()->CreateObjectNode(tri, "Sphere");
    auto* ramp = new Gradient3DTexmap;
    ramp->color1 = kSurfaceSceneBottom;
    ramp->color2 = kSurfaceSceneTop;
    ramp->axis = Gradient3DTexmap::kAxisZ;
    ramp->coordinates = Gradient3DTexmap::kObject;
    ramp->start = -kSurfaceSceneRadius;
    ramp->length = 2.0f * kSurfaceSceneRadius;
    auto* material = new StdMat;
    material->SetSubTexmap(0, ramp);
    node->SetMtl(material);
    return node;
}

}  // namespace

INode* BuildSurfaceScene(int frames, int perFrame, std::string& error) {
    Interface* ip = GetCOREInterface();
    error.clear();
    auto* system = new PFSystemObject;
    INode* paint = nullptr;
    {
        HoldSuspendGuard guard;
        INode* sphere = GradientSphere();
        GraphBuilder g(kDataOperatorID, "Data Operator", error);
        ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New In Event");
        ReferenceTarget* select = g.Add(kSelectObjectID, "Select Object", "Sphere");
        PickNodes(select, {sphere});
        ReferenceTarget* random = g.Add(kGeometryID, "Geometry", "Random Surface Point");
        g.Set(random, kGeometryType, kRandomSurfacePoint);
        g.Set(random, kGeometrySeed, kSurfaceSeed);
        g.Wire(random, 0, select);
        ReferenceTarget* position = g.Add(kGeometryID, "Geometry", "Point Position");
        g.Set(position, kGeometryType, kPointPosition);
        g.Wire(position, 0, select);
        g.Wire(position, 3, random);
        ReferenceTarget* color = g.Add(kGeometryID, "Geometry", "Point Color");
        g.Set(color, kGeometryType, kPointColor);
        g.Wire(color, 0, select);
        g.Wire(color, 3, random);
        ReferenceTarget* put = g.Output(kOutputPosition, position, isNew);
        ReferenceTarget* paintColor = g.Output(kOutputVertexColor, color, isNew);
        Place(select, 0, 0);
        Place(isNew, 2, 0);
        Place(random, 0, 1);
        Place(position, 0, 2);
        Place(color, 1, 2);
        Place(put, 0, 3);
        Place(paintColor, 1, 3);
        paint = g.Finish("Paint");
    }
    if (!SystemBuilt(system, {paint}, error)) return nullptr;
    // One event: Birth, the graph, the display operator.
    INode* systemNode = ip->CreateObjectNode(system, "Surface System");
    system->SetSystemNode(systemNode);
    auto* list = new PFActionListObject;
    INode* event = ip->CreateObjectNode(list, "Event 1");
    list->AppendAction(paint);
    list->AppendAction(DisplayAction());
    system->AddEvent(event, HalfRunBirth(frames, perFrame), "Event 1 Particles");
    return systemNode;
}
