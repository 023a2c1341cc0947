// The command table of zavahost and the dispatch from the command line.
#include "app/HostCommand.h"
#include "host/scene/ModuleActions.h"

#include "host/base/Version.h"
#include "host/object/Control.h"
#include "host/params/ParamWire.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/SceneClasses.h"
#include "host/ui/Modal.h"

#include <array>

namespace {

const std::array kCommands = {
    HostCommand{"classes", "[--plugins DIR]",
                "load the plug-in modules and list each module and its classes in directory order", RunClassesCommand},
    HostCommand{"presets", "[--plugins DIR]",
                "list the preset folders, the presets found in them and the files passed over", RunPresetsCommand},
    HostCommand{"demo", "[--scene NAME] [--frames N] [--particles-per-frame K] [--save FILE.zvs] | --scenes",
                "build a demo particle scene (launch unless named), run it frame by frame and print what happened; "
                "--scenes lists the scenes",
                RunDemoCommand},
    HostCommand{"run", "FILE.zvs [--frames N] [--save FILE.zvs]",
                "load a scene file and run its particle system frame by frame; --save saves it after the run",
                RunSceneCommand},
    HostCommand{"update-caches", "SCENE.zvs [--save OUT.zvs] [--plugins DIR]",
                "load a scene, run the Update of every cache operator in it (progress as lines, the frames each "
                "recorded) and save it when asked",
                RunUpdateCachesCommand},
    HostCommand{"render", "SCENE.zvs --frame F --out FILE.png [--view V] [--size WxH] [--plugins DIR]",
                "draw a viewport picture of a scene at a frame (views: top, front, left, perspective)",
                RunRenderCommand},
    HostCommand{"edit", "[SCENE.zvs] [--operator NAME] [--plugins DIR] [--save-to FILE.zvs] [--screenshot FILE.png]",
                "edit a scene's Data Operators in their Data View, in a window on the X display (the demo scene when "
                "no file is given); --screenshot writes the Data View to a PNG and ends",
                RunEditCommand},
    HostCommand{"panel", "SCENE.zvs [--node NAME] [--frame F] [--png FILE] [--plugins DIR]",
                "show an action node's rollouts in the command panel at frame F (without --node, the scene's action "
                "nodes to choose from); --png writes the panel to a PNG and ends",
                RunPanelCommand},
};

void PrintUsage(std::ostream& out) {
    out << "usage: zavahost <command> [arguments]\n\ncommands:\n";
    for (const HostCommand& c : kCommands) out << "  " << c.name << " " << c.usage << "\n      " << c.summary << "\n";
    out << "  help\n      show this text\n  --version\n      show the version\n";
}

}  // namespace

std::span<const HostCommand> HostCommands() { return kCommands; }

void RegisterHostClasses() {
    // Each call files its classes once; later calls do nothing.
    RegisterControllerClasses();
    RegisterParamClasses();
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
}

const HostCommand* FindHostCommand(const std::string& name) {
    for (const HostCommand& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int RunHostCommandLine(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    if (argv.empty()) {
        PrintUsage(err);
        return 2;
    }
    const std::string& name = argv[0];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(out);
        return 0;
    }
    if (name == "--version") {
        out << HostVersionText() << "\n";
        return 0;
    }
    const HostCommand* command = FindHostCommand(name);
    // The host's own classes are in the directory before any command runs,
    // so scenes and files that name them can be read.
    RegisterHostClasses();
    if (!command) {
        err << "zavahost: unknown command \"" << name << "\"\n";
        PrintUsage(err);
        return 2;
    }
    // Nobody answers a message box a command (or a file it reads) opens
    // without a screen: its text goes to standard error and its default
    // button answers, instead of the missing-answer abort. Responders tests
    // install and the editor's interactive windows come first.
    ui::AnswerMessageBoxesWithDefaults(true);
    int status = command->run(std::vector<std::string>(argv.begin() + 1, argv.end()), out, err);
    ui::AnswerMessageBoxesWithDefaults(false);
    // Global utilities started when the modules loaded stop with the host,
    // and the modules' action tables go with them.
    StopModuleServices();
    return status;
}
