// "zavahost presets [--plugins DIR]": loads the plug-in modules of a folder
// (by default the one beside the program) and prints what each module that
// keeps presets reports of its preset folders: the ten folders, every preset
// found (file, kind, category, class id) and every file passed over with its
// reason. A module answers through its own optional export LibPresetReport,
// looked up in the loaded module (not in the libraries it links).
// Damaged presets are what the command is for, so it exits 0 whatever it
// finds; wrong arguments exit 2.
#include "app/HostCommand.h"

#include "host/object/DllDir.h"

#include <dlfcn.h>
#include <link.h>

namespace {

using PresetReportProc = const char* (*)();

// The module's own LibPresetReport, or null.
PresetReportProc PresetReportOf(const DllDesc& module) {
    void* library = dlopen(module.FullPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    void* sym = dlsym(library, "LibPresetReport");
    link_map* map = nullptr;
    Dl_info info{};
    const bool own = sym && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && dladdr(sym, &info) &&
                     info.dli_fbase == reinterpret_cast<void*>(map->l_addr);
    dlclose(library);  // the loader keeps its own reference
    return own ? reinterpret_cast<PresetReportProc>(sym) : nullptr;
}

}  // namespace

int RunPresetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::filesystem::path folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plugins" && i + 1 < args.size()) {
            folder = args[++i];
        } else {
            err << "zavahost presets: unexpected argument \"" << args[i]
                << "\"\nusage: zavahost presets [--plugins DIR]\n";
            return 2;
        }
    }
    if (folder.empty()) folder = DefaultPluginFolder();

    DllDir& dlls = GetDllDir();
    dlls.LoadDllsFromDir(folder);
    out << "Plug-in folder: " << folder.string() << "\n";
    int reported = 0;
    for (int m = 0; m < dlls.Count(); ++m) {
        PresetReportProc report = PresetReportOf(dlls[m]);
        if (!report) continue;
        const char* text = report();
        out << "\nModule " << dlls[m].FileName() << "\n" << (text ? text : "");
        ++reported;
    }
    if (reported == 0) out << "\nNo loaded module keeps presets.\n";
    return 0;
}
