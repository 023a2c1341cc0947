// "zavahost classes [--plugins DIR]": loads the plug-in modules of a folder
// (by default the one beside the program) and prints, for each module in load
// order, its file, description and version, then its classes in directory
// order with super class id, class id, class name and internal name. Modules
// that were refused follow with their reasons; any refusal makes the exit
// code 1.
#include "app/HostCommand.h"

#include "host/base/Strings.h"
#include "host/object/ClassDesc.h"
#include "host/object/DllDir.h"

#include <sstream>

namespace {

void PrintClass(std::ostream& out, ClassEntry& entry) {
    ClassDesc* cd = entry.FullCD();
    const TCHAR* internal = cd ? cd->InternalName() : nullptr;
    out << FormatText("  SuperID 0x%08X  ClassID (0x%08X,0x%08X)  \"%s\"  %s\n", unsigned(entry.SuperClassID()),
                      unsigned(entry.ClassID().PartA()), unsigned(entry.ClassID().PartB()), entry.ClassName().data(),
                      internal && *internal ? internal : "-");
}

// The classes of one module (or of the host, dllNumber -1) in directory order.
int PrintClassesOf(std::ostream& out, ClassDirectory& dir, int dllNumber) {
    int printed = 0;
    for (int l = 0; l < dir.Count(); ++l) {
        SubClassList& list = dir[l];
        for (int i = 0; i < list.Count(ACC_ALL); ++i) {
            if (list[i].DllNumber() != dllNumber) continue;
            PrintClass(out, list[i]);
            ++printed;
        }
    }
    return printed;
}

}  // namespace

int RunClassesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::filesystem::path folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plugins" && i + 1 < args.size()) {
            folder = args[++i];
        } else {
            err << "zavahost classes: unexpected argument \"" << args[i]
                << "\"\nusage: zavahost classes [--plugins DIR]\n";
            return 2;
        }
    }
    if (folder.empty()) folder = DefaultPluginFolder();

    DllDir& dlls = GetDllDir();
    std::size_t failuresBefore = dlls.Failures().size();
    dlls.LoadDllsFromDir(folder);
    ClassDirectory& dir = dlls.ClassDir();

    out << "Plug-in folder: " << folder.string() << "\n";
    for (int m = 0; m < dlls.Count(); ++m) {
        const DllDesc& module = dlls[m];
        out << FormatText("\nModule %s  \"%s\"  version 0x%08X\n", module.FileName().c_str(), module.Description(),
                          unsigned(module.Version()));
        if (PrintClassesOf(out, dir, m) == 0) out << "  (no classes)\n";
    }
    std::ostringstream host;
    if (PrintClassesOf(host, dir, -1) > 0) out << "\nHost classes\n" << host.str();

    const auto& failures = dlls.Failures();
    if (failures.size() > failuresBefore) {
        out << "\nRefused modules\n";
        for (std::size_t i = failuresBefore; i < failures.size(); ++i)
            out << "  " << failures[i].path << ": " << failures[i].reason << "\n";
        return 1;
    }
    return 0;
}
