// The demo scene and the frame loop shared by "zavahost demo" and
// "zavahost run". The demo scene is built in code from classes of the two
// plug-in modules (created by class id, as a loaded scene creates them, and
// put together through the Data Operator's editing operations) and the
// host's particle engine: Birth fills Event 1, where Data Operators give each
// new particle a random upward speed (a constant vector plus a random one,
// added by a Function), add gravity times the step to the speed every step,
// and store the birth height as custom data; a Data Test sends the particles
// that fell below the ground plane to Event 2, whose Data Operator reads the
// custom data back (the particles rest at their birth height) and stops
// them. The frame loop steps a scene's particle system frame by frame and
// reports, per frame, the particles in each event, the particles that
// arrived past the test and the time the Data Operators measured.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class INode;

// Registers the host's own classes and loads the plug-in folder beside the
// program (or `pluginFolder` when not empty). False, with the reason in
// `error`, when a module needed by the demo is missing.
bool PrepareDemoHost(const std::string& pluginFolder, std::string& error);

// Builds the demo scene into the open (empty) scene: Birth emits
// `perFrame` particles per frame for frames 0 .. frames/2. Returns the
// particle system's node, or null with the reason in `error`.
INode* BuildDemoScene(int frames, int perFrame, std::string& error);

// The first particle system node of the open scene, or null.
INode* FindParticleSystemNode();

struct DemoFrame {
    int frame = 0;
    std::vector<int> perEvent;  // particles in each event, in event order
    int passed = 0;             // particles that left the first event this frame
    double dataOperatorMs = 0;  // time measured by the scene's Data Operators
};

// Runs the system of `systemNode` from frame 0 to `frames`, printing the
// table to `out` (when not null) and returning one row per frame.
std::vector<DemoFrame> RunDemoFrames(INode* systemNode, int frames, std::ostream* out);
// The closing summary of a run.
void PrintDemoSummary(const std::vector<DemoFrame>& rows, std::ostream& out);
