// "zavahost demo" and "zavahost run": the demo builds a named scene in code
// (the default one unless --scene names another; --scenes lists them), runs
// it frame by frame with a table of what happened and may save it as a scene
// file; run loads a scene file and runs its particle system the
// same way, so a saved demo runs again with the same counts per frame, and
// may save the scene after its run too (the particles of both runs can then
// be compared channel by channel).
#include <charconv>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"

namespace {

// A whole non-negative number no larger than `limit`.
bool ParseCount(const std::string& text, int limit, int& value) {
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > limit) return false;
    value = parsed;
    return true;
}

void PrintDemoScenes(std::ostream& out) {
    for (const DemoSceneEntry& scene : DemoScenes()) out << "  " << scene.name << "\n      " << scene.summary << "\n";
}

constexpr int kMaxFrames = 100000;
constexpr int kMaxPerFrame = 1000000;

}  // namespace

int RunDemoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage =
        "usage: zavahost demo [--scene NAME] [--frames N] [--particles-per-frame K] [--save FILE.zvs]\n"
        "       zavahost demo --scenes\n";
    int frames = 100, perFrame = 1000;
    std::string save, plugins;
    const DemoSceneEntry* scene = &DemoScenes().front();
    bool list = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--frames" && hasValue && ParseCount(args[i + 1], kMaxFrames, frames)) {
            ++i;
        } else if (args[i] == "--particles-per-frame" && hasValue && ParseCount(args[i + 1], kMaxPerFrame, perFrame)) {
            ++i;
        } else if (args[i] == "--save" && hasValue) {
            save = args[++i];
        } else if (args[i] == "--plugins" && hasValue) {
            plugins = args[++i];
        } else if (args[i] == "--scene" && hasValue) {
            scene = FindDemoScene(args[++i]);
            if (!scene) {
                err << "zavahost demo: no scene is named \"" << args[i] << "\"; the scenes are:\n";
                PrintDemoScenes(err);
                return 2;
            }
        } else if (args[i] == "--scenes") {
            list = true;
        } else {
            err << "zavahost demo: bad argument \"" << args[i] << "\"\n" << usage;
            return 2;
        }
    }
    if (list) {
        PrintDemoScenes(out);
        return 0;
    }
    std::string error;
    if (!PrepareDemoHost(plugins, error)) {
        err << "zavahost demo: " << error << "\n";
        return 1;
    }
    GetCOREInterface()->ResetScene();
    INode* system = scene->build(frames, perFrame, error);
    if (!system) {
        err << "zavahost demo: " << error << "\n";
        return 1;
    }
    PrintDemoSummary(RunDemoFrames(system, frames, &out), out);
    if (!save.empty()) {
        // Saved after the run, running state included; a run of the file
        // starts again from frame 0, which repeats this run.
        if (std::string why; SaveSceneFile(save, &why) != IO_OK) {
            err << "zavahost demo: could not write the scene file \"" << save << "\": " << why << "\n";
            return 1;
        }
        out << "saved " << save << "\n";
    }
    return 0;
}

int RunSceneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: zavahost run FILE.zvs [--frames N] [--save FILE.zvs]\n";
    int frames = 100;
    std::string file, plugins, save;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--frames" && hasValue && ParseCount(args[i + 1], kMaxFrames, frames)) {
            ++i;
        } else if (args[i] == "--save" && hasValue) {
            save = args[++i];
        } else if (args[i] == "--plugins" && hasValue) {
            plugins = args[++i];
        } else if (file.empty() && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            err << "zavahost run: bad argument \"" << args[i] << "\"\n" << usage;
            return 2;
        }
    }
    if (file.empty()) {
        err << usage;
        return 2;
    }
    if (!LoadCommandScene("run", plugins, file, err)) return 1;
    // The frames count in the scene's frames; what the system is stepped
    // over counts in ticks, and a scene of long frames does not widen it.
    if (const std::int64_t ticks = std::int64_t(frames) * GetCOREInterface()->GetTicksPerFrame();
        ticks > kMaxSceneTicks) {
        err << "zavahost run: " << frames << " frames are " << ticks << " ticks at the scene's "
            << GetCOREInterface()->GetTicksPerFrame() << " ticks per frame, more than " << kMaxSceneTicks << "\n";
        return 1;
    }
    INode* system = FindParticleSystemNode();
    if (!system) {
        err << "zavahost run: \"" << file << "\" holds no particle system\n";
        return 1;
    }
    const CacheLossWatch losses;
    PrintDemoSummary(RunDemoFrames(system, frames, &out), out);
    losses.Print("run", err);
    if (!save.empty()) {
        // As the demo saves: after the run, running state included.
        if (std::string why; SaveSceneFile(save, &why) != IO_OK) {
            err << "zavahost run: could not write the scene file \"" << save << "\": " << why << "\n";
            return 1;
        }
        out << "saved " << save << "\n";
    }
    return 0;
}
