// "zavahost update-caches": loads a scene, runs the script function "update"
// of every cache operator in it (every object publishing the "cache"
// interface), prints per cache node its progress lines and the frames it
// recorded, and saves the scene when asked. The outcome of each update comes
// from the operator's own report of it (the frames recorded, those its
// settings dropped and why, why it stopped, what it left of an earlier
// update); an update that failed (it could not run, stopped for a reason
// other than a cancel, could not write its files, or recorded nothing)
// prints the reason on the error stream too and makes the command exit
// with 1, so a script can tell it from a full update.
#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "dataoperator/cache/CacheUpdate.h"
#include "host/object/FPInterface.h"
#include "host/object/FPValue.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Progress.h"

#include <string>
#include <vector>

namespace {

const Interface_ID kCacheScriptInterface(0x43260e11, 0x030b3a19);

void CollectCaches(INode* node, std::vector<std::pair<INode*, FPInterface*>>& found) {
    if (!node) return;
    Object* object = GetPFObject(node->GetObjectRef());
    if (auto* cache = object ? static_cast<FPInterface*>(object->GetInterface(kCacheScriptInterface)) : nullptr)
        if (cache->FindFn("update") != FP_NO_FUNCTION) found.emplace_back(node, cache);
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectCaches(node->GetChildNode(i), found);
}

}  // namespace

int RunUpdateCachesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: zavahost update-caches SCENE.zvs [--save OUT.zvs] [--plugins DIR]\n";
    std::string file, save, plugins;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--save" && hasValue) {
            save = args[++i];
        } else if (args[i] == "--plugins" && hasValue) {
            plugins = args[++i];
        } else if (file.empty() && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            err << "zavahost update-caches: bad argument \"" << args[i] << "\"\n" << usage;
            return 2;
        }
    }
    if (file.empty()) {
        err << usage;
        return 2;
    }
    if (!LoadCommandScene("update-caches", plugins, file, err)) return 1;
    std::vector<std::pair<INode*, FPInterface*>> caches;
    CollectCaches(GetCOREInterface()->GetRootNode(), caches);
    if (caches.empty()) out << "no cache operators in " << file << "\n";
    bool failed = false;
    for (auto [node, cache] : caches) {
        ui::ClearProgressCalls();
        FPValue result;
        const CacheLossWatch losses;
        cache->Invoke(cache->FindFn("update"), 0, result);
        losses.Print("update-caches", err);
        for (const ui::ProgressCall& call : ui::ProgressCalls())
            if (call.kind == ui::ProgressCall::Update && !call.text.empty()) out << "  " << call.text << "\n";
        Object* object = GetPFObject(node->GetObjectRef());
        auto* report = object ? static_cast<RADudeda::ICacheUpdateReport*>(
                                    object->GetInterface(RADudeda::CACHEUPDATEREPORT_INTERFACE))
                              : nullptr;
        if (!report) {
            out << node->GetName() << ": no report of the update\n";
            continue;
        }
        const RADudeda::CacheUpdateResult& update = report->LastUpdate();
        out << node->GetName() << ": " << update.SummaryText() << "\n";
        if (update.Failed()) {
            err << "zavahost update-caches: " << node->GetName() << ": " << update.FailureText() << "\n";
            failed = true;
        }
    }
    if (!save.empty()) {
        if (std::string why; SaveSceneFile(save, &why) != IO_OK) {
            err << "zavahost update-caches: the scene could not be saved to \"" << save << "\": " << why << "\n";
            return 1;
        }
        out << "saved " << save << "\n";
    }
    return failed ? 1 : 0;
}
