// The demo scenes and the frame loop shared by "zavahost demo" and
// "zavahost run". A demo scene is built in code from classes of the two
// plug-in modules (created by class id, as a loaded scene creates them, and
// put together through the Data Operator's editing operations) and the
// host's particle engine. The scenes are named in a registry ("zavahost demo
// --scenes" lists them, "--scene NAME" picks one); the first, "launch", is
// the default. The frame loop steps a scene's particle system frame by frame
// and reports, per frame, the particles in each event, the particles that
// arrived past the first event and the time the Data Operators measured.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/base/ColorRef.h"
#include "host/math/Color.h"
#include "host/scene/SceneFile.h"

class INode;
class ReferenceTarget;

// Registers the host's own classes and loads the plug-in folder beside the
// program (or `pluginFolder` when not empty). False, with the reason in
// `error`, when a module needed by the demo is missing.
bool PrepareDemoHost(const std::string& pluginFolder, std::string& error);
// The start of the commands that work on a scene file: prepares the host as
// above, empties the open scene and loads `file` into it. False when either
// step fails, with the reason written to `err` as "zavahost COMMAND: ...".
// A refused scene file is named with the first reason under it; a scene
// that loaded with parts lost gets one warning line per lost part.
bool LoadCommandScene(const char* command, const std::string& pluginFolder, const std::string& file,
                      std::ostream& err);

// What the commands print of a scene load (SceneFile.h), on their error
// stream: the refusal of `file` with the first reason under it, and one
// "zavahost COMMAND: warning: ..." line per part a loaded scene lost.
std::string SceneRefusalText(const std::string& file, const SceneLoadReport& report);
void PrintSceneLosses(const char* command, const SceneLoadReport& report, std::ostream& err);

// Whether the scene's frame `frame` lies within the ticks a system may be
// stepped over. The frame counts in the scene's frames and the bound in
// ticks, so a scene of long frames does not widen it. False, with
// "zavahost COMMAND: ..." written to `err`, when it does not.
bool FrameWithinTickBound(const char* command, int frame, std::ostream& err);

// What the caches could not use while a command ran (a frame file that
// could not be opened or is damaged, a store skipped): made before the run,
// it prints afterwards one "zavahost COMMAND: warning: ..." line per warning
// the cache operators logged since, as for the parts a scene load lost.
class CacheLossWatch {
public:
    CacheLossWatch();
    void Print(const char* command, std::ostream& err) const;

private:
    const void* last_ = nullptr;  // the log's last entry when the watch began
};

// A named demo scene. `build` builds it into the open (empty) scene, sized
// by the command's frame count and particles per frame, and returns its
// particle system's node, or null with the reason in `error`.
struct DemoSceneEntry {
    const char* name;
    const char* summary;  // one line
    INode* (*build)(int frames, int perFrame, std::string& error);
};

// The registry, the default scene first.
std::span<const DemoSceneEntry> DemoScenes();
// The scene of that name, or null.
const DemoSceneEntry* FindDemoScene(const std::string& name);
// Builds the default scene.
INode* BuildDemoScene(int frames, int perFrame, std::string& error);

// The scenes, one source file each.
// Particles launched upward fall back under gravity; a Data Test sends the
// ones below the ground to a second event, where they rest at their birth
// height. Birth emits `perFrame` particles per frame for frames 0 .. frames/2.
INode* BuildLaunchScene(int frames, int perFrame, std::string& error);
// The launch scene with one more action in Event 1, after Gravity and before
// the Data Test: `extra` is called with the Output New that stores the birth
// height and answers the new action's node, or null with the reason in
// `error` (the scene is then not built).
using LaunchSceneExtra = INode* (*)(ReferenceTarget* birthHeight, std::string& error);
INode* BuildLaunchSceneWith(int frames, int perFrame, std::string& error, LaunchSceneExtra extra);
// The launch scene with a Display Data in Event 1 that writes each
// particle's ID and stored birth height ("h", two decimals) beside it.
INode* BuildDisplayDataScene(int frames, int perFrame, std::string& error);
// The icon shapes of the Data Icon: the twelve shapes and one code outside
// them (drawn as the square) in a row along x, in an event of a particle
// system that emits nothing. The Sphere's node is selected, the Box's
// frozen. Their wire colours are kIconsSceneColors, in row order.
INode* BuildIconsScene(int frames, int perFrame, std::string& error);
inline constexpr int kIconsSceneCount = 13;
inline constexpr int kIconsSceneShapes[kIconsSceneCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 42};
inline constexpr float kIconsSceneSpacing = 30.0f;
inline constexpr float kIconsSceneSizes[3] = {20.0f, 14.0f, 36.0f};
extern const COLORREF kIconsSceneColors[kIconsSceneCount];
// The launch scene with a Cache Selective in Event 1 caching frames 0-30
// (Update/Clear range), saved with the scene file.
INode* BuildCacheSelectiveScene(int frames, int perFrame, std::string& error);
INode* BuildCacheDiskScene(int frames, int perFrame, std::string& error);

// Particles born in a sphere turn towards the prevalent speed of their
// neighbours; a Data Test sends the crowded ones to a second event, where
// they stop. Birth makes `perFrame` particles (at least one) over the first
// frames.
INode* BuildFlockScene(int frames, int perFrame, std::string& error);

// Particles rain from a square high above onto a sphere and a box; a Data
// Test with Geometry "Inside Objects" sends the ones inside either shape to a
// second event, where they stop. Birth runs over the first half of the frames.
INode* BuildGeometryScene(int frames, int perFrame, std::string& error);

// A sphere of radius kSurfaceSceneRadius at the origin whose material's
// diffuse colour runs from kSurfaceSceneBottom at its bottom to
// kSurfaceSceneTop at its top (a 3-D gradient along object z); each new
// particle goes to a random point of its surface and takes the material's
// colour there as its vertex colour, which the display shows. Birth runs over
// the first half of the frames.
INode* BuildSurfaceScene(int frames, int perFrame, std::string& error);
inline constexpr float kSurfaceSceneRadius = 10.0f;
inline constexpr Color kSurfaceSceneBottom{0.1f, 0.2f, 0.9f};
inline constexpr Color kSurfaceSceneTop{1.0f, 0.6f, 0.1f};

// Two systems "A" and "B", one event each ("A Event", "B Event"): "<name>
// Place" places the new particles, "<name> Near" stores the distance to the
// other system's closest particle (Particles over proxy particles). B's
// references to its own operator and event close a loop through A and are
// refused. Birth makes `perFrame` particles (at least one) in each system over
// the first frame. Answers A's node.
INode* BuildMutualScene(int frames, int perFrame, std::string& error);

// The first particle system node of the open scene, or null.
INode* FindParticleSystemNode();

struct DemoFrame {
    int frame = 0;
    std::vector<int> perEvent;  // particles in each event, in event order
    int passed = 0;             // particles that left the first event this frame
    double dataOperatorMs = 0;  // time measured by the scene's Data Operators
    bool fromCache = false;     // the frame played from a cache (restored, or a held state)
};

// Runs the system of `systemNode` from frame 0 to `frames`, printing the
// table to `out` (when not null) and returning one row per frame.
std::vector<DemoFrame> RunDemoFrames(INode* systemNode, int frames, std::ostream* out);
// The closing summary of a run.
void PrintDemoSummary(const std::vector<DemoFrame>& rows, std::ostream& out);
