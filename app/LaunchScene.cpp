// The "launch" demo scene: Birth fills Event 1, where Data Operators give
// each new particle a random upward speed (a constant vector plus a random
// one, added by a Function), add gravity times the step to the speed every
// step, and store the birth height as custom data; a Data Test sends the
// particles that fell below the ground plane to Event 2, whose Data Operator
// reads the custom data back (the particles rest at their birth height) and
// stops them. Both events end with the host's display operator, so the
// particles show in viewport pictures; it changes no count.
#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/particles/ParticleSystemObject.h"

using namespace demo;

namespace {

// Speeds are in units per tick, the gravity in units per tick per tick: a
// launch speed of 0.05 +- 0.02 upward turns after 6 to 14 frames of 160
// ticks and the particle lands twice as late.
constexpr float kLaunchSpeed = 0.05f;
constexpr float kLaunchSpread = 0.02f, kSideSpread = 0.01f;
constexpr float kGravity = 0.005f / 160.0f;
constexpr int kSpreadSeed = 23248;

}  // namespace

INode* BuildLaunchScene(int frames, int perFrame, std::string& error) {
    return BuildLaunchSceneWith(frames, perFrame, error, nullptr);
}

INode* BuildLaunchSceneWith(int frames, int perFrame, std::string& error, LaunchSceneExtra extra) {
    error.clear();
    auto* system = new PFSystemObject;
    // Gravity changes the speed by its value times the step, once per step.
    const float step = float(system->Engine().GetIntegrationStep());
    INode *launch = nullptr, *gravity = nullptr, *test = nullptr, *stop = nullptr;
    ReferenceTarget* birthHeight = nullptr;
    {
        HoldSuspendGuard guard;
        // Event 1: a random upward speed for each new particle and its birth
        // height kept as custom data (global scope, so it travels with the
        // particle to Event 2).
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* isNew = g.Input(kInputNewInEvent, "New In Event");
            ReferenceTarget* upward = g.Vector("Upward", 0, 0, kLaunchSpeed);
            ReferenceTarget* spread = g.RandomVector("Spread", kSideSpread, kSideSpread, kLaunchSpread, kSpreadSeed);
            ReferenceTarget* speed = g.Sum("Launch Speed", upward, spread);
            ReferenceTarget* output = g.Output(kOutputSpeed, speed, isNew);
            birthHeight = g.Add(kOutputNewID, "Output New", "Birth Height");
            g.Set(birthHeight, 0, 3);  // Real
            g.Set(birthHeight, 1, 1);  // global scope
            ReferenceTarget* height = g.Height();
            g.Wire(birthHeight, 0, height);
            g.Filter(birthHeight, isNew);
            Place(upward, 0, 0);
            Place(spread, 1, 0);
            Place(isNew, 2, 0);
            Place(height, 3, 0);
            Place(speed, 0, 1);
            Place(output, 1, 2);
            Place(birthHeight, 3, 2);
            launch = g.Finish("Launch");
        }
        // Gravity: speed + gravity x step, every step.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* current = g.Input(kInputSpeed, "Speed");
            ReferenceTarget* pull = g.Vector("Gravity", 0, 0, -kGravity);
            ReferenceTarget* speed = g.Sum("Speed + Gravity", current, pull, step);
            ReferenceTarget* output = g.Output(kOutputSpeed, speed, nullptr);
            Place(current, 0, 0);
            Place(pull, 1, 0);
            Place(speed, 0, 1);
            Place(output, 0, 2);
            gravity = g.Finish("Gravity");
        }
        // The Data Test: below the ground plane (z < 0) leaves for Event 2.
        {
            GraphBuilder g(kDataTestID, "Data Test", error);
            ReferenceTarget* below = g.Add(kConditionID, "Condition", "Below Ground");
            g.Set(below, 0, 1);     // real values
            g.Set(below, 1, 0);     // less than A
            g.Set(below, 4, 0.0f);  // A = 0
            ReferenceTarget* height = g.Height();
            g.Wire(below, 0, height);
            ReferenceTarget* decide = g.OutputTest(below);
            Place(height, 0, 0);
            Place(below, 0, 1);
            Place(decide, 0, 2);
            test = g.Finish("Below Ground");
        }
        // Event 2: on arrival the birth height read back sets the particle's
        // height (it comes to rest on the level it started from) and its
        // speed becomes zero; the particles that arrived earlier already
        // rest, so they are left alone.
        {
            GraphBuilder g(kDataOperatorID, "Data Operator", error);
            ReferenceTarget* arrived = g.Input(kInputNewInEvent, "Arrived");
            ReferenceTarget* reader = g.Add(kInputCustomID, "Input Custom", "Birth Height");
            g.LinkDataChannel(reader, birthHeight);
            ReferenceTarget* rest = g.Add(kOutputStandardID, "Output Standard", "Rest Height");
            g.Set(rest, 0, kOutputPosition);
            g.Set(rest, 2, 6);  // the z component from a real
            g.Wire(rest, 0, reader);
            g.Filter(rest, arrived);
            ReferenceTarget* zero = g.Vector("Zero", 0, 0, 0);
            ReferenceTarget* still = g.Output(kOutputSpeed, zero, arrived);
            Place(reader, 0, 0);
            Place(zero, 1, 0);
            Place(arrived, 2, 0);
            Place(rest, 0, 1);
            Place(still, 1, 1);
            stop = g.Finish("Stop");
        }
    }
    if (!SystemBuilt(system, {launch, gravity, test, stop}, error)) return nullptr;
    INode* extraAction = extra ? extra(birthHeight, error) : nullptr;
    if (extra && !SystemBuilt(system, {extraAction}, error)) return nullptr;
    const ParticleBirth birth = HalfRunBirth(frames, perFrame);
    if (extraAction) return TwoEventSystem(system, "Demo System", {launch, gravity, extraAction}, test, {stop}, birth);
    return TwoEventSystem(system, "Demo System", {launch, gravity}, test, {stop}, birth);
}
