// The "geometry" demo scene: particles are born on a wide square high above a
// sphere and a box and rain straight down; a Data Test asks the Geometry
// sub-operator ("Inside Objects", the two objects picked by a Select Object)
// whether each particle is inside either object, and sends those that are to
// Event 2, where their speed becomes zero: the particles gather in the two
// shapes' volumes, and the others fall past. Both events end with the host's
// display operator.
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"

using namespace demo;

namespace {

constexpr Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr Class_ID kGeometryID(0x43ca0713, 0x21083d00);
constexpr ParamID kGeometryType = 0;      // Geometry: Type
constexpr int kInsideObjects = 8;         // Geometry Type "Inside Objects"

// The shapes: a sphere of radius 10 left of the origin, a box of side 16 right of it.
constexpr float kSphereRadius = 10.0f;
constexpr float kSphereX = -12.0f;
constexpr float kBoxHalf = 8.0f;
constexpr float kBoxX = 12.0f;
// The rain: born at height 30 over 50 x 24 units, falling 0.015 units a tick
// (2.4 a frame), so it reaches the shapes after about 10 frames.
constexpr float kRainHeight = 30.0f;
constexpr float kRainHalfX = 25.0f, kRainHalfY = 12.0f;
constexpr float kFallSpeed = 0.015f;
constexpr int kRainSeed = 5501;

INode* ShapeNode(const char* name, bool sphere) {
    TriObject* tri = CreateNewTriObject();
    if (sphere)
        BuildSphereMesh(tri->GetMesh(), kSphereRadius, 24);
    else
        BuildBoxMesh(tri->GetMesh(), Point3(-kBoxHalf, -kBoxHalf, -kBoxHalf), Point3(kBoxHalf, kBoxHalf, kBoxHalf));
    INode* node = GetCOREInterface()->CreateObjectNode(tri, name);
    node->SetNodeTM(0, TransMatrix(Point3(sphere ? kSphereX : kBoxX, 0, 0)));
    return node;
}


}  // namespace

INode* BuildGeometryScene(int frames, int perFrame, std::string& error) {
    error.clear();
    auto* system = new PFSystemObject;
    INode *rain = nullptr, *inside = nullptr, *stop = nullptr;
    INode *sphere = nullptr, *box = nullptr;
    {
        HoldSuspendGuard guard;
        sphere = ShapeNode("Sphere", true);
        box = ShapeNode("Box", false);
        // New particles: a random place on the square high above, falling.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New In Event");
            ReferenceTarget* spread = g.RandomVector("Spread", kRainHalfX, kRainHalfY, 0.0f, kRainSeed);
            ReferenceTarget* above = g.Vector("Above", 0, 0, kRainHeight);
            ReferenceTarget* where = g.Sum("Start", above, spread);
            ReferenceTarget* down = g.Vector("Down", 0, 0, -kFallSpeed);
            ReferenceTarget* put = g.Output(kOutputPosition, where, isNew);
            ReferenceTarget* fall = g.Output(kOutputSpeed, down, isNew);
            Place(above, 0, 0);
            Place(spread, 1, 0);
            Place(isNew, 2, 0);
            Place(down, 3, 0);
            Place(where, 0, 1);
            Place(put, 0, 2);
            Place(fall, 2, 2);
            rain = g.Finish("Rain");
        }
        // Inside the sphere or the box: on to Event 2.
        {
            GraphBuilder g(kDataTestID, "Data Test", error);
            ReferenceTarget* select = g.Add(kSelectObjectID, "Select Object", "Shapes");
            PickNodes(select, {sphere, box});
            ReferenceTarget* geometry = g.Add(kGeometryID, "Geometry", "Inside Objects");
            g.Set(geometry, kGeometryType, kInsideObjects);
            g.Wire(geometry, 0, select);
            ReferenceTarget* decide = g.OutputTest(geometry);
            Place(select, 0, 0);
            Place(geometry, 0, 1);
            Place(decide, 0, 2);
            inside = g.Finish("Inside");
        }
        // Event 2: the particles stop where they are.
        stop = StopOperator(error);
    }
    if (!SystemBuilt(system, {rain, inside, stop}, error)) return nullptr;
    return TwoEventSystem(system, "Geometry System", {rain}, inside, {stop}, HalfRunBirth(frames, perFrame));
}
