// The "flock" demo scene: particles are born at random points of a sphere
// with random speeds; every step a Data Operator turns each particle's speed
// a little towards the prevalent speed of the particles within 5 units (the
// Particles sub-operator, through a Function), and a Data Test sends the
// particles with more than 8 neighbours within 5 units to Event 2, where they
// stop. Both events end with the host's display operator.
#include <algorithm>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"

using namespace demo;

namespace {

constexpr Class_ID kParticlesID(0x43ca0716, 0x21083d00);
// Particles parameters: Type, Outer_Radius.
constexpr ParamID kParticlesType = 0, kParticlesOuterRadius = 4;
constexpr int kPrevalentSpeed = 6, kNumberOfNeighbors = 3;
// Random: vector output, sphere-volume distribution and its radius.
constexpr int kRandomVectorOutput = 2, kSphereVolume = 2;
constexpr ParamID kRandomDistribution = 3, kRandomRadius = 8;
// Function: the first operand's factor.
constexpr ParamID kFunctionFirstFactor = 2;
// Condition: integer values, "greater than A", A.
constexpr ParamID kConditionType = 0, kConditionIntTest = 22, kConditionIntegerA = 3;

constexpr float kSphereRadius = 30.0f;
constexpr float kSpeedSpread = 0.005f;  // units per tick
constexpr float kVicinity = 5.0f;
constexpr float kFollow = 0.1f;  // the share of the prevalent speed per step
constexpr int kCrowd = 8;
constexpr int kPlaceSeed = 6701, kSpeedSeed = 6702;

}  // namespace

INode* BuildFlockScene(int frames, int perFrame, std::string& error) {
    Interface* ip = GetCOREInterface();
    error.clear();
    auto* system = new PFSystemObject;
    INode *place = nullptr, *follow = nullptr, *crowded = nullptr, *stop = nullptr;
    {
        HoldSuspendGuard guard;
        // New particles: a random place in the sphere and a random speed.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New In Event");
            ReferenceTarget* where = g.Add(kRandomID, "Random", "In The Sphere");
            g.Set(where, 0, kRandomVectorOutput);
            g.Set(where, kRandomDistribution, kSphereVolume);
            g.Set(where, kRandomRadius, kSphereRadius);
            g.Set(where, kRandomSeedParam, kPlaceSeed);
            ReferenceTarget* speed = g.RandomVector("Start Speed", kSpeedSpread, kSpeedSpread, kSpeedSpread, kSpeedSeed);
            ReferenceTarget* put = g.Output(kOutputPosition, where, isNew);
            ReferenceTarget* launch = g.Output(kOutputSpeed, speed, isNew);
            Place(where, 0, 0);
            Place(isNew, 1, 0);
            Place(speed, 2, 0);
            Place(put, 0, 1);
            Place(launch, 2, 1);
            place = g.Finish("Place");
        }
        // Every step: speed x 0.9 + prevalent speed x 0.1.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* speed = g.Input(kInputSpeed, "Speed");
            ReferenceTarget* prevalent = g.Add(kParticlesID, "Particles", "Prevalent Speed");
            g.Set(prevalent, kParticlesType, kPrevalentSpeed);
            g.Set(prevalent, kParticlesOuterRadius, kVicinity);
            ReferenceTarget* mix = g.Sum("Follow The Flock", speed, prevalent, kFollow);
            g.Set(mix, kFunctionFirstFactor, 1.0f - kFollow);
            ReferenceTarget* output = g.Output(kOutputSpeed, mix, nullptr);
            Place(speed, 0, 0);
            Place(prevalent, 1, 0);
            Place(mix, 0, 1);
            Place(output, 0, 2);
            follow = g.Finish("Follow");
        }
        // More than 8 neighbours within 5 units: crowded.
        {
            GraphBuilder g(kDataTestID, "Data Test", error);
            ReferenceTarget* neighbours = g.Add(kParticlesID, "Particles", "Neighbours");
            g.Set(neighbours, kParticlesType, kNumberOfNeighbors);
            g.Set(neighbours, kParticlesOuterRadius, kVicinity);
            ReferenceTarget* many = g.Add(kConditionID, "Condition", "Crowded");
            g.Set(many, kConditionType, 0);
            g.Set(many, kConditionIntTest, 1);
            g.Set(many, kConditionIntegerA, kCrowd);
            g.Wire(many, 0, neighbours);
            ReferenceTarget* decide = g.OutputTest(many);
            Place(neighbours, 0, 0);
            Place(many, 0, 1);
            Place(decide, 0, 2);
            crowded = g.Finish("Crowded");
        }
        // Event 2: the crowded particles stop.
        stop = StopOperator(error);
    }
    if (!SystemBuilt(system, {place, follow, crowded, stop}, error, "the flock scene could not be built"))
        return nullptr;
    // A flock of `perFrame` particles (at least one; the command bounds it):
    // the births of the first ten frames (or of the first fifth of a shorter
    // run). Above the per-particle loops' grains the thread checks reach
    // their parallel paths.
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = std::max(perFrame, 1);
    birth.emitStart = 0;
    birth.emitStop = std::max(1, std::min(10, frames / 5)) * ip->GetTicksPerFrame();
    return TwoEventSystem(system, "Flock System", {place, follow}, crowded, {stop}, birth);
}
