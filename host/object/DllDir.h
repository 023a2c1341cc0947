// The DLL directory: the plug-in modules the host has loaded, and the loader
// that brings them in. Loading a module means: open the shared object, find its
// four exports in the module itself (not in a library it links), check
// LibVersion against kHostPluginApiVersion, call its optional DllMain, ask
// LibNumberClasses and then every LibClassDesc, and register the classes in the
// class directory. A module registers all its classes or none: a module whose
// class is already known (from an earlier module or twice in itself) is
// refused. Every refusal is kept with its reason and logged, and the remaining
// modules still load.
//
// A module's handle (HINSTANCE) is its shared-object handle; its descriptors
// answer it from HInstance and resource look-ups are keyed by it.
#pragma once

#include "host/base/WinTypes.h"
#include "host/object/ClassDirectory.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ClassDesc;

// One loaded module.
class DllDesc {
public:
    const char* Description() const { return description.c_str(); }
    const std::string& FileName() const { return fileName; }  // without folder
    const std::string& Directory() const { return directory; }
    std::string FullPath() const { return (std::filesystem::path(directory) / fileName).string(); }
    ULONG Version() const { return version; }
    HINSTANCE Handle() const { return handle; }
    int NumberOfClasses() const { return int(classes.size()); }
    ClassDesc* operator[](int i) const { return classes[std::size_t(i)]; }

private:
    friend class DllDir;
    std::string fileName;
    std::string directory;
    std::string description;
    ULONG version = 0;
    HINSTANCE handle = nullptr;
    void* library = nullptr;
    bool hasDllMain = false;
    std::vector<ClassDesc*> classes;
};

// A module that could not be loaded and why.
struct ModuleLoadFailure {
    std::string path;
    std::string reason;
};

class DllDir {
public:
    DllDir();
    // Unloads the modules in reverse load order.
    ~DllDir();
    DllDir(const DllDir&) = delete;
    DllDir& operator=(const DllDir&) = delete;

    ClassDirectory& ClassDir() { return classDir; }

    // Loads one module. With loadClasses false the module is opened and
    // checked but registers nothing. False when it was refused (see Failures).
    bool LoadADll(const char* path, bool loadClasses = true);
    // Loads every "*.so" directly in the folder, in order of file name.
    // Answers the number of modules loaded.
    int LoadDllsFromDir(const std::filesystem::path& folder);

    int Count() const { return int(modules.size()); }
    const DllDesc& operator[](int i) const { return *modules[std::size_t(i)]; }
    // The module with this handle, or null.
    const DllDesc* FindByHandle(HINSTANCE h) const;
    const std::vector<ModuleLoadFailure>& Failures() const { return failures; }

    // Unregisters the classes of every module and unloads it.
    void UnloadAll();

private:
    bool Refuse(const std::string& path, const std::string& reason);

    ClassDirectory classDir;
    std::vector<std::unique_ptr<DllDesc>> modules;
    std::vector<ModuleLoadFailure> failures;
};

// The host's DLL directory. It lives until the process ends and never unloads
// its modules at exit, since objects of those modules may still be alive then.
DllDir& GetDllDir();

// The folder searched when no other is given: "plugins" beside the program,
// or, when there is none, "plugins" beside the program's folder (the build
// tree keeps programs in bin/ and modules in plugins/).
std::filesystem::path DefaultPluginFolder();
