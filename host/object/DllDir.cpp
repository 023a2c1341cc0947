// The module loader and DLL directory; see DllDir.h.
#include "host/object/DllDir.h"

#include "host/base/Log.h"
#include "host/base/Strings.h"
#include "host/base/Version.h"
#include "host/object/ClassDesc.h"
#include "host/object/PluginExports.h"
#include "host/scene/HostServices.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#ifndef ZAVA_PLUGIN_DIR_DEFAULT
// The name is joined with the / operator of std::filesystem, so a build that defines an absolute
// path here makes DefaultPluginFolder use that path instead of a folder near the program.
#define ZAVA_PLUGIN_DIR_DEFAULT "plugins"
#endif

namespace {

// More classes than one module can sensibly offer: an answer above this is
// taken as a broken module rather than a reason to loop that long.
constexpr int kMaxClassesPerModule = 0xFFFE;

// The address of an export defined in the module itself. dlsym on a handle
// also searches the libraries the module links, which define the same names
// (the core library exports all four), so a module lacking an export would
// otherwise borrow its dependency's.
void* OwnExport(void* library, const char* name) {
    void* sym = dlsym(library, name);
    if (!sym) return nullptr;
    link_map* map = nullptr;
    Dl_info info{};
    // l_addr is the load offset of the module behind the handle and dli_fbase the base of the
    // object that holds sym. They agree when the symbol comes from the module itself; a symbol
    // found in a linked library has another base and is answered as null.
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(sym, &info)) return nullptr;
    return info.dli_fbase == reinterpret_cast<void*>(map->l_addr) ? sym : nullptr;
}

std::string ClassText(ClassDesc* cd) {
    const TCHAR* name = cd->ClassName();
    Class_ID cid = cd->ClassID();
    return FormatText("\"%s\" (SuperID 0x%X, ClassID (0x%X,0x%X))", name ? name : "", unsigned(cd->SuperClassID()),
                      unsigned(cid.PartA()), unsigned(cid.PartB()));
}

}  // namespace

DllDir::DllDir() = default;

DllDir::~DllDir() { UnloadAll(); }

// Always answers false, so a caller can record, log and leave in a single return statement.
bool DllDir::Refuse(const std::string& path, const std::string& reason) {
    failures.push_back({path, reason});
    GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Plug-in Load Error", "%s: %s", path.c_str(), reason.c_str());
    return false;
}

// Works in stages: open, find exports, compare version, attach, collect classes, register. Nothing
// enters classDir or modules until every check has passed, so a refusal only has to undo the
// attach and the dlopen.
bool DllDir::LoadADll(const char* path, bool loadClasses) {
    std::string file = path ? path : "";
    if (file.empty()) return Refuse(file, "no file name given");

    // Clears any older error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at some later call into the module.
    // RTLD_LOCAL keeps the module's symbols from resolving references in modules loaded
    // afterwards, which matters as they define the same export names.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* err = dlerror();
        return Refuse(file, std::string("cannot be opened: ") + (err ? err : "unknown error"));
    }
    // dlopen answers the same handle for an object that is already open, even when it is reached
    // by another path, so comparing handles finds repeats that comparing names would miss.
    for (const auto& m : modules) {
        if (m->library == library) {
            dlclose(library);  // drops the reference this call took
            return Refuse(file, "already loaded as " + m->FullPath());
        }
    }

    // From here on a refusal must also give the library back.
    auto refuse = [&](const std::string& reason) {
        dlclose(library);
        return Refuse(file, reason);
    };
    auto describe = reinterpret_cast<LibDescriptionProc>(OwnExport(library, "LibDescription"));
    auto count = reinterpret_cast<LibNumberClassesProc>(OwnExport(library, "LibNumberClasses"));
    auto classDesc = reinterpret_cast<LibClassDescProc>(OwnExport(library, "LibClassDesc"));
    auto version = reinterpret_cast<LibVersionProc>(OwnExport(library, "LibVersion"));
    std::string missing;
    for (auto [proc, name] : {std::pair<void*, const char*>{reinterpret_cast<void*>(describe), "LibDescription"},
                              {reinterpret_cast<void*>(count), "LibNumberClasses"},
                              {reinterpret_cast<void*>(classDesc), "LibClassDesc"},
                              {reinterpret_cast<void*>(version), "LibVersion"}}) {
        // Collects every absent name for one message: without LibNumberClasses and LibVersion the
        // text ends in "LibNumberClasses, LibVersion".
        if (!proc) missing += missing.empty() ? name : std::string(", ") + name;
    }
    if (!missing.empty()) return refuse("not a plug-in module: missing export " + missing);

    // Checked before DllMain, the description and the class list, so a module built for another
    // version gets none of those calls.
    ULONG moduleVersion = version();
    if (moduleVersion != kHostPluginApiVersion)
        return refuse(FormatText("LibVersion answers 0x%08X; this host needs 0x%08X", unsigned(moduleVersion),
                                 unsigned(kHostPluginApiVersion)));

    auto desc = std::make_unique<DllDesc>();
    std::filesystem::path fsPath(file);
    desc->fileName = fsPath.filename().string();
    desc->directory = fsPath.parent_path().string();
    desc->version = moduleVersion;
    desc->library = library;
    desc->handle = reinterpret_cast<HINSTANCE>(library);
    auto dllMain = reinterpret_cast<DllMainProc>(OwnExport(library, "DllMain"));
    if (dllMain) {
        // A module that refuses to attach gets no detach call; refusals after this point go
        // through detachAndRefuse, which pairs the two.
        if (!dllMain(desc->handle, DLL_PROCESS_ATTACH, nullptr)) return refuse("DllMain refused to attach");
        desc->hasDllMain = true;
    }
    // Uses desc by reference, so it must not be called once desc has been moved into modules.
    auto detachAndRefuse = [&](const std::string& reason) {
        if (dllMain) dllMain(desc->handle, DLL_PROCESS_DETACH, nullptr);
        return refuse(reason);
    };

    const TCHAR* text = describe();
    desc->description = text ? text : "";

    // LibNumberClasses first: a module may build its class list on that call.
    int n = count();
    if (n < 0 || n > kMaxClassesPerModule) return detachAndRefuse(FormatText("LibNumberClasses answers %d", n));
    // Finds repeats within this module, which classDir cannot show because registration waits
    // until the loop is done. The key is the pair of ids, so the same ClassID under two super
    // classes is no repeat.
    std::set<std::pair<SClass_ID, Class_ID>> own;
    for (int i = 0; i < n; ++i) {
        ClassDesc* cd = classDesc(i);
        if (!cd) return detachAndRefuse(FormatText("LibClassDesc(%d) answers null", i));
        std::pair<SClass_ID, Class_ID> key{cd->SuperClassID(), cd->ClassID()};
        if (!own.insert(key).second) return detachAndRefuse("registers class " + ClassText(cd) + " twice");
        if (loadClasses) {
            if (ClassEntry* taken = classDir.FindClassEntry(key.first, key.second)) {
                int owner = taken->DllNumber();
                // The owner number is an index into modules; a number outside that range is
                // reported as the host.
                std::string by = owner >= 0 && owner < Count() ? (*this)[owner].FileName() : std::string("the host");
                return detachAndRefuse("class " + ClassText(cd) + " is already registered by " + by);
            }
        }
        desc->classes.push_back(cd);
    }

    // Taken before push_back, so it equals the index the module is about to get: with two modules
    // loaded the new one is number 2. UnloadAll relies on this match to remove the right classes.
    int dllNumber = Count();
    if (loadClasses)
        for (ClassDesc* cd : desc->classes) classDir.AddClass(cd, dllNumber, true);
    modules.push_back(std::move(desc));
    // The module's statics now exist: a process ending through exit() hears
    // the shutdown notification before they end.
    SendShutdownNotificationAtExit();
    return true;
}

int DllDir::LoadDllsFromDir(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        Refuse(folder.string(), "plug-in folder not found");
        return 0;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code typeError;
        // The extension must be exactly ".so", so "a.so.1" is skipped. An entry whose type cannot
        // be read is skipped too, without ending the scan.
        if (entry.is_regular_file(typeError) && entry.path().extension() == ".so") files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting makes the outcome repeatable, since of two modules
    // offering the same class the first one loaded keeps it.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    int loaded = 0;
    for (const auto& f : files) loaded += LoadADll(f.string().c_str()) ? 1 : 0;
    return loaded;
}

const DllDesc* DllDir::FindByHandle(HINSTANCE h) const {
    for (const auto& m : modules)
        if (m->handle == h) return m.get();
    return nullptr;
}

void DllDir::UnloadAll() {
    while (!modules.empty()) {
        std::unique_ptr<DllDesc> m = std::move(modules.back());
        modules.pop_back();
        // After pop_back the size equals the number of the module just taken out: with three
        // loaded, the first round removes the classes of number 2. This comes before detach and
        // dlclose because the descriptors belong to the module, whose memory may go with it.
        classDir.RemoveDllClasses(int(modules.size()));
        if (m->hasDllMain) {
            auto dllMain = reinterpret_cast<DllMainProc>(OwnExport(m->library, "DllMain"));
            if (dllMain) dllMain(m->handle, DLL_PROCESS_DETACH, nullptr);
        }
        dlclose(m->library);
    }
}

DllDir& GetDllDir() {
    static DllDir* dir = new DllDir;  // never destroyed: see the header
    return *dir;
}

ClassDirectory& GetClassDirectory() { return GetDllDir().ClassDir(); }

void* CreateInstance(SClass_ID sid, Class_ID cid) { return GetClassDirectory().CreateInstance(sid, cid); }

std::filesystem::path DefaultPluginFolder() {
    std::error_code ec;
    // The link names the running executable whatever the working directory is; the working
    // directory serves only when the link cannot be read.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path dir = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    std::filesystem::path beside = dir / ZAVA_PLUGIN_DIR_DEFAULT;
    if (std::filesystem::is_directory(beside, ec)) return beside;
    std::filesystem::path above = dir.parent_path() / ZAVA_PLUGIN_DIR_DEFAULT;
    if (std::filesystem::is_directory(above, ec)) return above;
    // With neither folder present the first candidate is still answered, so LoadDllsFromDir can
    // name it in its failure entry.
    return beside;
}
