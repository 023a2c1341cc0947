// The "mutual" demo scene: two particle systems that read each other's
// particles. Each system "A" and "B" has one event: "<name> Place" puts its
// new particles at random points of a box, and "<name> Near" stores, as
// custom data, the distance to the closest particle of the other system (a
// Particles sub-operator over proxy particles, the other system picked by
// node in a Select Object). The second system's references to its own
// operator and event close a loop through the first system and are refused;
// the scene is the smallest one that has them, so that runs, saves, loads and
// resets of it show how the systems let go of their operators.
#include <algorithm>
#include <string>
#include <tuple>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"

using namespace demo;

namespace {

constexpr Class_ID kParticlesID(0x43ca0716, 0x21083d00);
constexpr Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
// Particles: Use_Proxy_Particles; Select Object: the kind of object (2:
// particle systems), how the objects are named (1: by node), the node.
constexpr ParamID kUseProxyParticles = 9;
constexpr ParamID kSelectKind = 0, kSelectByNode = 4, kSelectNode = 2;
constexpr int kParticleSystems = 2, kByNode = 1, kReal = 3;

PLUGIN_INTERFACE_CALLS INode* PlaceOperator(const char* name, int seed, std::string& error) {
    GraphBuilder g(kDataOperatorID, "Data Operator", error);
    ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New");
    ReferenceTarget* where = g.RandomVector("Where", 8, 8, 8, seed);
    g.Output(kOutputPosition, where, isNew);
    return g.Finish(name);
}

// "Distance": the distance to the closest particle of the system on `other`.
PLUGIN_INTERFACE_CALLS INode* NearOperator(const char* name, INode* other, std::string& error) {
    GraphBuilder g(kDataOperatorID, "Data Operator", error);
    ReferenceTarget* select = g.Add(kSelectObjectID, "Select Object", "Other");
    auto* exposure =
        select ? static_cast<ICVNDataExposure*>(select->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
    if (IParamBlock2* pb = select ? select->GetParamBlock(0) : nullptr) {
        pb->SetValue(kSelectKind, 0, kParticleSystems);
        pb->SetValue(kSelectByNode, 0, kByNode);
        // As the pick does: the node is judged first, then set.
        if (exposure && exposure->IsAcceptableNode(other))
            pb->SetValue(kSelectNode, 0, static_cast<ReferenceTarget*>(other));
    }
    if (!exposure || !select->GetParamBlock(0) || select->GetParamBlock(0)->GetINode(kSelectNode) != other)
        error = "the mutual scene: a Select Object did not take the other system";
    ReferenceTarget* closest = g.Add(kParticlesID, "Particles", "Closest");
    g.Set(closest, kUseProxyParticles, 1);
    g.Wire(closest, 0, select);
    ReferenceTarget* store = g.Add(kOutputNewID, "Output New", "Distance");
    g.Set(store, 0, kReal);
    g.Wire(store, 0, closest);
    return g.Finish(name);
}

}  // namespace

INode* BuildMutualScene(int, int perFrame, std::string& error) {
    Interface* ip = GetCOREInterface();
    error.clear();
    auto* systemA = new PFSystemObject;
    auto* systemB = new PFSystemObject;
    INode* a = ip->CreateObjectNode(systemA, "A");
    INode* b = ip->CreateObjectNode(systemB, "B");
    systemA->SetSystemNode(a);
    systemB->SetSystemNode(b);
    INode *placeA = nullptr, *placeB = nullptr, *nearA = nullptr, *nearB = nullptr;
    {
        HoldSuspendGuard guard;
        placeA = PlaceOperator("A Place", 11, error);
        placeB = PlaceOperator("B Place", 12, error);
        nearA = NearOperator("A Near", b, error);
        nearB = NearOperator("B Near", a, error);
    }
    if (!error.empty() || !placeA || !placeB || !nearA || !nearB) {
        if (error.empty()) error = "the mutual scene could not be built";
        return nullptr;
    }
    ParticleBirth birth;
    birth.enabled = true;
    // At least one; the command bounds it. Above the neighbour queries' and
    // the loops' grains the thread checks reach their parallel paths.
    birth.amount = std::max(perFrame, 1);
    birth.emitStart = 0;
    birth.emitStop = ip->GetTicksPerFrame();
    for (auto [system, name, place, near] : {std::tuple{systemA, "A", placeA, nearA}, std::tuple{systemB, "B", placeB, nearB}}) {
        auto* list = new PFActionListObject;
        INode* event = ip->CreateObjectNode(list, (std::string(name) + " Event").c_str());
        list->AppendAction(place);
        list->AppendAction(near);
        system->AddEvent(event, birth, (std::string(name) + " Particles").c_str());
    }
    return a;
}
