// write_example_presets: writes the example presets a fresh user finds in the
// preset folder. It builds the "launch" demo scene as "zavahost demo" does
// (the module's classes from the objects linked here, the sub-operators from
// the plug-in folder) and saves its operators through the module's preset
// writer: Gravity as an operator (a class of its own at the next start), and
// Launch, Stop and Below Ground (the test) as data presets in the category
// "Examples".
//
//   write_example_presets --plugins DIR --out DIR
//
// Exit codes: 0 written, 1 a preset could not be made, 2 wrong arguments.
#include <filesystem>
#include <iostream>
#include <string>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PresetSave.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/ModuleActions.h"
#include "host/scene/SceneClasses.h"
#include "host/object/Control.h"
#include "host/particles/ParticleContainer.h"

using namespace RADudeda;
namespace fs = std::filesystem;

namespace {

struct Example {
    const char* node;
    const char* name;
    int kind;  // 1 operator, 0 data preset
    const char* category;
    const char* description;
};

const Example kExamples[] = {
    {"Gravity", "Gravity", 1, "", "Adds the pull of gravity to each particle's speed at every step."},
    {"Launch", "Launch", 0, "Examples",
     "Gives each new particle an upward speed with a random spread and keeps its birth height."},
    {"Stop", "Stop", 0, "Examples", "Brings arrived particles to rest at their birth height."},
    {"Below Ground", "Below Ground", 0, "Examples", "Sends particles that fell below the ground to the next event."},
};

}  // namespace

int main(int argc, char** argv) {
    fs::path plugins, out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugins" && i + 1 < argc)
            plugins = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else {
            std::cerr << "usage: write_example_presets --plugins DIR --out DIR\n";
            return 2;
        }
    }
    if (plugins.empty() || out.empty()) {
        std::cerr << "usage: write_example_presets --plugins DIR --out DIR\n";
        return 2;
    }
    RegisterParamClasses();
    RegisterControllerClasses();
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    for (int i = 0; i < NumModuleClasses(); ++i) GetClassDirectory().AddClass(ModuleClass(i), -1, true);
    if (!GetDllDir().LoadADll((plugins / "CorvaneSubops.so").string().c_str())) {
        std::cerr << "write_example_presets: CorvaneSubops.so is not in " << plugins << "\n";
        return 1;
    }
    StartModuleServices();
    std::string error;
    if (!BuildLaunchScene(10, 10, error)) {
        std::cerr << "write_example_presets: " << error << "\n";
        return 1;
    }
    int failures = 0;
    for (const Example& e : kExamples) {
        INode* node = GetCOREInterface()->GetINodeByName(e.node);
        auto* op = node ? dynamic_cast<PFDataOperator*>(node->GetObjectRef()) : nullptr;
        if (!op) {
            std::cerr << "write_example_presets: the demo has no operator \"" << e.node << "\"\n";
            ++failures;
            continue;
        }
        PresetDialogState state;
        state.name = e.name;
        state.useSuffix = false;
        state.kind = e.kind;
        state.category = e.category;
        state.description = e.description;
        state.iconChoice = op->IsTest() ? 11 : 0;
        const fs::path folder = e.kind == 0 && *e.category ? out / e.category : out;
        fs::create_directories(folder);
        const fs::path path = folder / (std::string(e.name) + ".pfp");
        const PresetIcons icons = IconsForChoice(state, op->GetClassDesc()->SubClassID());
        if (WritePreset(op, state, icons, path.string()) != IO_OK) {
            std::cerr << "write_example_presets: cannot write " << path << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
