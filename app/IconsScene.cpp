// The "icons" demo scene: one Data Icon per icon shape, in a row along x
// (Arrow at x = 0, then every 30 units), and one more whose "Icon_Type" lies
// outside the list, which draws the square of side P1. Every icon has the
// sizes 20, 14 and 36 and a wire colour of its own; the Box is frozen, so
// that a picture shows the frozen colour. None is selected: a scene file
// keeps no selection, so the built scene shows what its saved file shows.
// The icons are actions of an event of a particle system that emits
// nothing: they evaluate no particle and only show.
#include <string>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/base/ColorRef.h"
#include "host/math/Matrix3.h"
#include "host/particles/ParticleSystemObject.h"

using namespace demo;

const COLORREF kIconsSceneColors[kIconsSceneCount] = {
    RGB(230, 80, 60),  RGB(240, 160, 40), RGB(220, 220, 60), RGB(120, 220, 70), RGB(60, 200, 150),
    RGB(60, 180, 230), RGB(90, 120, 240), RGB(170, 100, 240), RGB(230, 90, 200), RGB(250, 150, 150),
    RGB(150, 250, 200), RGB(200, 200, 250), RGB(190, 170, 110)};

namespace {

// "Control" parameters of the Data Icon.
constexpr ParamID kIconType = 3, kIconParameter1 = 4;
constexpr int kFrozenShape = 1;     // the Box

const char* const kIconNames[kIconsSceneCount] = {
    "Arrow",  "Box",         "Circle", "Cone",  "Cylinder",  "Half Cylinder", "Open Cone",
    "Open Cylinder", "Plane", "Point", "Rectangle", "Sphere", "Unknown Shape"};

}  // namespace

INode* BuildIconsScene(int frames, int perFrame, std::string& error) {
    (void)frames, (void)perFrame;
    Interface* ip = GetCOREInterface();
    error.clear();
    INode* icons[kIconsSceneCount] = {};
    {
        HoldSuspendGuard guard;
        for (int i = 0; i < kIconsSceneCount && error.empty(); ++i) {
            GraphBuilder g(kDataIconID, "Data Icon", error);
            if (!g.Ok()) break;
            IParamBlock2* control = g.Operator()->GetParamBlockByID(0);
            if (!control) {
                error = "a Data Icon has no \"Control\" block";
                break;
            }
            control->SetValue(kIconType, 0, kIconsSceneShapes[i]);
            for (int s = 0; s < 3; ++s) control->SetValue(ParamID(kIconParameter1 + s), 0, kIconsSceneSizes[s]);
            icons[i] = g.Finish(kIconNames[i]);
        }
    }
    if (!error.empty()) return nullptr;
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "Icons System");
    system->SetSystemNode(systemNode);
    auto* list = new PFActionListObject;
    INode* event = ip->CreateObjectNode(list, "Icons");
    ip->ClearSelection();
    for (int i = 0; i < kIconsSceneCount; ++i) {
        INode* node = icons[i];
        node->SetNodeTM(0, TransMatrix(Point3(kIconsSceneSpacing * float(i), 0.0f, 0.0f)));
        node->SetWireColor(kIconsSceneColors[i]);
        if (kIconsSceneShapes[i] == kFrozenShape) node->Freeze(TRUE);
        list->AppendAction(node);
    }
    system->AddEvent(event, ParticleBirth(), "Icons Particles");
    return systemNode;
}
