// "zavahost render SCENE.zvs --frame F --out FILE.png [--view V] [--size WxH]
// [--plugins DIR]": a viewport picture of a saved scene at a frame. The
// plug-in folder is loaded but no module is required: objects of a missing
// module load as placeholders, draw nothing, and their classes are named in a
// warning. The scene time is set to the frame's tick and the picture drawn
// through the one scene-view drawing (which brings every particle system to
// that tick, as it does for the editor's viewport) with recording off; the
// PNG goes through a scratch file beside it renamed into place, never over a
// picture the user made read-only.
// This is the viewport's picture, not a production render: no render begin
// or end is sent.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/base/FileSystem.h"
#include "host/object/DllDir.h"
#include "host/scene/ModuleActions.h"
#include "host/object/PlaceholderObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"

namespace {

constexpr int kMaxFrame = 100000;
constexpr int kMinSize = 16, kMaxSize = 8192;
constexpr const char* kUsage =
    "usage: zavahost render SCENE.zvs --frame F --out FILE.png [--view top|front|left|perspective] [--size WxH] "
    "[--plugins DIR]\n";

bool ParseInt(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string_view all(text);
    return ParseInt(all.substr(0, x), kMinSize, kMaxSize, width) &&
           ParseInt(all.substr(x + 1), kMinSize, kMaxSize, height);
}

// The class names of the placeholders reachable from the scene's nodes.
void CollectMissing(ReferenceMaker* maker, std::set<ReferenceMaker*>& seen, std::set<std::string>& names) {
    if (!maker || !seen.insert(maker).second) return;
    if (maker->ClassID() == kPlaceholderClassID) {
        auto* placeholder = static_cast<PlaceholderObject*>(maker);
        names.insert(placeholder->missingClassName);
    }
    for (int i = 0; i < maker->NumRefs(); ++i) CollectMissing(maker->GetReference(i), seen, names);
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string file, output, plugins;
    int frame = -1, width = 800, height = 600;
    SceneViewKind view = SceneViewKind::Perspective;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        const std::string& a = args[i];
        bool ok = true;
        if (a == "--frame" && hasValue)
            ok = ParseInt(args[++i], 0, kMaxFrame, frame);
        else if (a == "--out" && hasValue)
            output = args[++i];
        else if (a == "--view" && hasValue)
            ok = ParseSceneViewName(args[++i], view);
        else if (a == "--size" && hasValue)
            ok = ParseSize(args[++i], width, height);
        else if (a == "--plugins" && hasValue)
            plugins = args[++i];
        else if (file.empty() && !a.starts_with("--"))
            file = a;
        else
            ok = false;
        if (!ok) {
            err << "zavahost render: bad argument \"" << args[i] << "\"\n" << kUsage;
            return 2;
        }
    }
    if (file.empty() || output.empty() || frame < 0) {
        err << kUsage;
        return 2;
    }

    const std::filesystem::path folder = plugins.empty() ? DefaultPluginFolder() : std::filesystem::path(plugins);
    GetDllDir().LoadDllsFromDir(folder);
    StartModuleServices();

    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    SceneLoadReport report;
    if (LoadSceneFile(file, &report) != IO_OK) {
        err << "zavahost render: " << SceneRefusalText(file, report) << "\n";
        return 1;
    }
    PrintSceneLosses("render", report, err);
    std::set<ReferenceMaker*> seen;
    std::set<std::string> missing;
    for (INode* node : ip->AllNodes()) CollectMissing(node, seen, missing);
    if (!missing.empty()) {
        err << "zavahost render: warning: classes missing from the plug-in folder draw nothing:";
        for (const std::string& name : missing) err << " \"" << name << "\"";
        err << "\n";
    }

    // The scene's time is set first, as the editor's viewport has it when it
    // draws; the drawing brings every particle system to the frame.
    if (!FrameWithinTickBound("render", frame, err)) return 1;
    const TimeValue t = frame * ip->GetTicksPerFrame();
    ip->SetTime(t, FALSE);

    ViewExp viewport(width, height);
    viewport.getGW()->SetRecording(false);
    viewport.getGW()->ClearRecords();
    const CacheLossWatch losses;
    DrawSceneView(&viewport, view, t);
    losses.Print("render", err);

    // Written beside the output and renamed into place; a picture the user
    // made read-only, or anything that is no regular file, is not replaced,
    // one that is replaced keeps its permissions, and a failure says why
    // (the system's cause when the write left one: "File too large").
    if (std::string why; !viewport.getGW()->WritePNG(output, &why)) {
        err << "zavahost render: could not write \"" << output << "\": " << why << "\n";
        return 1;
    }
    out << "rendered frame " << frame << " (" << SceneViewName(view) << ", " << width << "x" << height << ") to "
        << output << "\n";
    return 0;
}
