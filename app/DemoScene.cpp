// The frame loop shared by "zavahost demo" and "zavahost run", the host's
// preparation for a demo and the registry of named demo scenes (see
// DemoScene.h; each scene is built in a source file of its own).
#include "app/DemoScene.h"

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>

#include "app/DemoGraphBuilder.h"
#include "dataoperator/operator/ICVNProfileTools.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/scene/ModuleActions.h"
#include "host/scene/SceneFile.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/SceneClasses.h"

using namespace demo;

namespace {

// The named scenes, the default first. Later scenes add their line here.
constexpr DemoSceneEntry kScenes[] = {
    {"launch",
     "particles launched upward fall back, pass a below-ground test into a second event and rest at their birth "
     "height",
     BuildLaunchScene},
    {"flock",
     "particles born in a sphere follow the prevalent speed of their neighbours; a Data Test stops the crowded ones "
     "in a second event",
     BuildFlockScene},
    {"geometry",
     "particles rain onto a sphere and a box; a Data Test with Geometry \"Inside Objects\" stops those inside them "
     "in a second event",
     BuildGeometryScene},
    {"display-data",
     "the launch scene with Display Data in its first event: each particle's ID and stored birth height as text "
     "beside it",
     BuildDisplayDataScene},
    {"icons",
     "the Data Icon's twelve icon shapes and an out-of-range code in a row, each in its wire colour and the Box "
     "frozen, in an event that emits nothing",
     BuildIconsScene},
    {"cache-selective",
     "the launch scene with a Cache Selective in its first event over frames 0-30, saved with the scene; "
     "\"zavahost update-caches\" fills it",
     BuildCacheSelectiveScene},
    {"surface",
     "particles scattered over a sphere by Geometry \"Random Surface Point\", each coloured by \"Point Color\" from "
     "the sphere's gradient material",
     BuildSurfaceScene},
    {"cache-disk",
     "the launch scene with a Cache Disk in its first event over frames 0-30, one file per frame (\"launch.pfc\" "
     "beside the saved scene); \"zavahost update-caches\" fills it",
     BuildCacheDiskScene},
    {"mutual",
     "two particle systems that each store the distance to the other's closest particle (Particles over proxy "
     "particles): their references to each other close a loop",
     BuildMutualScene},
};

// The published profiling interface of every Data Operator in the scene.
void CollectOperators(INode* node, std::vector<FPInterface*>& found) {
    if (!node) return;
    // A node without an object, or whose object lacks the interface, adds nothing to the list, but
    // its children are still visited.
    if (Object* object = node->GetObjectRef())
        if (BaseInterface* tools = object->GetInterface(RADudeda::CVNPROFILETOOLS_INTERFACE))
            found.push_back(static_cast<FPInterface*>(tools));
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectOperators(node->GetChildNode(i), found);
}

// Searches depth first, testing a node before its children, and returns the first node whose
// object is a PFSystemObject. In a scene with two systems only the first one met is found; null
// means the tree holds none.
INode* FindSystem(INode* node) {
    if (!node) return nullptr;
    if (Object* object = node->GetObjectRef())
        if (dynamic_cast<PFSystemObject*>(object)) return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = FindSystem(node->GetChildNode(i))) return found;
    return nullptr;
}

}  // namespace

// Registers the host's own classes, loads the plug-in modules, starts their services and then
// looks up the classes the demos depend on. The lookups have to follow the loading, since they ask
// the class directory what is there. On false, `error` names the module and the folder searched.
bool PrepareDemoHost(const std::string& pluginFolder, std::string& error) {
    RegisterParamClasses();
    RegisterControllerClasses();
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    std::filesystem::path folder = pluginFolder.empty() ? DefaultPluginFolder() : std::filesystem::path(pluginFolder);
    GetDllDir().LoadDllsFromDir(folder);
    StartModuleServices();
    for (Class_ID id : {kDataOperatorID, kDataTestID})
        if (!GetClassDirectory().FindClass(kOperatorSuper, id)) {
            error = "the Data Operator module (CorvaneKestrum.so) is not in " + folder.string();
            return false;
        }
    // Output Standard stands in for its whole module here. Another missing sub-operator class
    // shows up only when GraphBuilder::Add tries to create it.
    if (!GetClassDirectory().FindClass(kSubOperatorSuper, kOutputStandardID)) {
        error = "the sub-operator module (CorvaneSubops.so) is not in " + folder.string();
        return false;
    }
    return true;
}

// `command` serves only as the prefix of the messages. On false the reason has already been
// written to `err`, so callers just return their exit code.
bool LoadCommandScene(const char* command, const std::string& pluginFolder, const std::string& file,
                      std::ostream& err) {
    std::string error;
    if (!PrepareDemoHost(pluginFolder, error)) {
        err << "zavahost " << command << ": " << error << "\n";
        return false;
    }
    GetCOREInterface()->ResetScene();
    SceneLoadReport report;
    if (LoadSceneFile(file, &report) != IO_OK) {
        err << "zavahost " << command << ": " << SceneRefusalText(file, report) << "\n";
        return false;
    }
    // A load that succeeds can still have noted problems; they are printed as warnings and the
    // command goes on.
    PrintSceneLosses(command, report, err);
    return true;
}

std::string SceneRefusalText(const std::string& file, const SceneLoadReport& report) {
    std::string text = "\"" + file + "\" is not a readable scene file";
    // The log holds them all; the first is the one that says why (a missing
    // file, a newer format, the damage found).
    if (report.problems.empty()) return text + " (missing, damaged or truncated)";
    return text + "\n  " + report.problems.front();
}

// True when the frame's tick lies within kMaxSceneTicks on either side of zero, both ends
// included; otherwise the reason goes to `err`.
bool FrameWithinTickBound(const char* command, int frame, std::ostream& err) {
    const TimeValue perFrame = GetCOREInterface()->GetTicksPerFrame();
    // Widened before multiplying, because the product can exceed 32 bits: 20,000,000 frames at 160
    // ticks are 3,200,000,000 ticks, which an int cannot hold.
    const std::int64_t ticks = std::int64_t(frame) * perFrame;
    if (ticks >= -kMaxSceneTicks && ticks <= kMaxSceneTicks) return true;
    err << "zavahost " << command << ": the frame " << frame << " is tick " << ticks << " at the scene's " << perFrame
        << " ticks per frame, beyond ticks " << -kMaxSceneTicks << " to " << kMaxSceneTicks << "\n";
    return false;
}

void PrintSceneLosses(const char* command, const SceneLoadReport& report, std::ostream& err) {
    for (const std::string& problem : report.problems)
        err << "zavahost " << command << ": warning: " << problem << "\n";
}

// Marks the end of the host log as it stands now, so that Print reports only what is logged later.
// Construct it just before the work to be watched. The mark is the address of the last record, or
// null for an empty log, so it relies on records keeping their place while the log grows.
CacheLossWatch::CacheLossWatch() {
    const auto& entries = GetHostLog().Entries();
    last_ = entries.empty() ? nullptr : &entries.back();
}

void CacheLossWatch::Print(const char* command, std::ostream& err) const {
    const auto& entries = GetHostLog().Entries();
    std::size_t first = 0;
    // Looks for the mark from the newest record backwards. With five records and the mark at index
    // 2, it tests 4, 3 and 2, and printing starts at 3. With a null mark the loop does not run,
    // and if the mark is not found `first` stays 0; both cases consider the whole log.
    for (std::size_t i = entries.size(); last_ && i-- > 0;)
        if (&entries[i] == last_) {
            first = i + 1;
            break;
        }
    for (std::size_t i = first; i < entries.size(); ++i) {
        const LogRecord& entry = entries[i];
        if (entry.type != SYSLOG_WARN || (entry.title != "Cache Disk" && entry.title != "Cache Selective")) continue;
        err << "zavahost " << command << ": warning: " << entry.title << ": " << entry.text << "\n";
    }
}

std::span<const DemoSceneEntry> DemoScenes() { return kScenes; }

// The match is exact, including case. The pointer leads into the static table, so it stays valid
// and the caller does not own it.
const DemoSceneEntry* FindDemoScene(const std::string& name) {
    for (const DemoSceneEntry& scene : kScenes)
        if (name == scene.name) return &scene;
    return nullptr;
}

INode* BuildDemoScene(int frames, int perFrame, std::string& error) {
    return kScenes[0].build(frames, perFrame, error);
}

INode* FindParticleSystemNode() { return FindSystem(GetCOREInterface()->GetRootNode()); }

// Steps the system from frame 0 and returns one row per frame, also printing each row when `out`
// is given. A null node, or one whose object is no particle system, gives an empty result, for
// which PrintDemoSummary prints nothing.
std::vector<DemoFrame> RunDemoFrames(INode* systemNode, int frames, std::ostream* out) {
    std::vector<DemoFrame> rows;
    auto* system = systemNode ? dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef()) : nullptr;
    if (!system) return rows;
    std::vector<FPInterface*> operators;
    CollectOperators(GetCOREInterface()->GetRootNode(), operators);
    // Profiling is switched on before the first evaluation, so that the times queried for each
    // frame below include frame 0.
    for (FPInterface* tools : operators) {
        FPParams on{FPValue::Bool(true)};
        tools->Invoke(RADudeda::kProfileSetUse, &on);
    }
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    if (out) {
        *out << "frame";
        for (int g = 0; g < system->NumGroups(); ++g) *out << "  event" << g + 1;
        *out << "  passed  dataop-ms\n";
    }
    int leftBefore = 0;
    // The end frame is included, so 100 frames give 101 rows. The product below is taken in int,
    // so `frames` must be bounded beforehand, as the run command does against kMaxSceneTicks.
    for (int f = 0; f <= frames; ++f) {
        const TimeValue t = f * tpf;
        // Read before the evaluation: a changed count afterwards shows that this step restored a
        // frame.
        const int restoredBefore = system->Engine().NumRestoredFrames();
        systemNode->EvalWorldState(t);
        DemoFrame row;
        row.frame = f;
        // A frame the cache holds plays from it, restored on the way or
        // where the system already stands (the first frame of a cache).
        row.fromCache = system->Engine().NumRestoredFrames() != restoredBefore ||
                        (system->Engine().GetCurrentTime() == PreciseTimeValue(t) &&
                         system->Engine().CachedStateAt(t));
        int left = 0;
        for (int g = 0; g < system->NumGroups(); ++g) {
            INode* group = system->GetGroupNode(g);
            auto* particles =
                group && group->GetObjectRef()
                    ? static_cast<IParticleGroup*>(group->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE))
                    : nullptr;
            IObject* container = particles ? particles->GetParticleContainer() : nullptr;
            int count = 0;
            if (container)
                if (auto* amount = static_cast<IParticleChannelAmountR*>(
                        container->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE)))
                    count = amount->Count();
            // A group without a container still adds a 0, which keeps the row's columns in line
            // with the header.
            row.perEvent.push_back(count);
            if (g > 0) left += count;
        }
        // This is the net change of particles outside the first event: 25 before and 40 now gives
        // 15. It turns negative when the later events lose more particles than they gain.
        row.passed = left - leftBefore;
        leftBefore = left;
        double seconds = 0;
        for (FPInterface* tools : operators) {
            FPValue spent;
            // The interval starts one tick after the previous frame, so no tick is counted twice:
            // at 160 ticks per frame, frame 3 covers 321 to 480. Frame 0 covers tick 0 alone.
            FPParams range{FPValue::Time(f == 0 ? t : t - tpf + 1), FPValue::Time(t)};
            if (tools->Invoke(RADudeda::kProfileGetCalcTimeForInterval, spent, &range) == FPS_OK)
                seconds += spent.AsFloat();
        }
        row.dataOperatorMs = seconds * 1000.0;
        if (out) {
            *out << FormatText("%5d", f);
            for (int count : row.perEvent) *out << FormatText("  %6d", count);
            *out << FormatText("  %6d  %9.3f\n", row.passed, row.dataOperatorMs);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PrintDemoSummary(const std::vector<DemoFrame>& rows, std::ostream& out) {
    if (rows.empty()) return;
    const DemoFrame& last = rows.back();
    int total = 0, passed = 0;
    double ms = 0;
    for (int count : last.perEvent) total += count;
    for (const DemoFrame& row : rows) {
        // The rows hold differences starting from 0, so their sum equals the particles outside the
        // first event at the last frame: 0, 15 and 25 add up to 40.
        passed += row.passed;
        ms += row.dataOperatorMs;
    }
    out << "\nframes " << rows.size() << ", particles " << total << " (";
    for (std::size_t g = 0; g < last.perEvent.size(); ++g)
        out << (g ? ", " : "") << "event " << g + 1 << ": " << last.perEvent[g];
    int cached = 0;
    for (const DemoFrame& row : rows) cached += row.fromCache ? 1 : 0;
    // The average divides by the number of rows, frame 0 included; the early return for empty rows
    // keeps the divisor above zero.
    out << "), passed the test " << passed
        << FormatText(", Data Operator time %.3f ms in all, %.3f ms per frame", ms, ms / double(rows.size()));
    if (cached > 0) out << ", frames from a cache " << cached;
    out << "\n";
    // What the run held at its peak, the program itself included: the
    // measure of what the particles and the graph keep between steps.
    rusage usage{};
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024. If the call fails, the line
    // is left out.
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        out << FormatText("peak resident size %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
}
