// Module handles and module resources.
//
// Every loaded shared object (a plug-in module, the core library, the host
// program itself) has a module handle: its dynamic-loader handle, the same
// value the module loader gets when it opens the module. Resources are
// registered and found per module handle, resource type and id: the same
// number means different things in different modules and types (string 102
// and bitmap 102 of one module, string 102 of another).
//
// The registry is generic: an entry points to data that the module owns
// (static tables compiled into it) and stays valid while the module is loaded.
// Each resource type decides what its data is; strings are NUL-terminated
// UTF-8. A module normally declares its resources with one static
// ModuleResources object, which registers them under the module's own handle
// when the module loads and removes them when it unloads.
#pragma once

#include "host/base/WinTypes.h"

#include <cstddef>

// Resource types, numbered as the platform numbers them.
constexpr int RT_CURSOR = 1;
constexpr int RT_BITMAP = 2;
constexpr int RT_ICON = 3;
constexpr int RT_MENU = 4;
constexpr int RT_DIALOG = 5;
constexpr int RT_STRING = 6;
constexpr int RT_ACCELERATOR = 9;
constexpr int RT_RCDATA = 10;

struct ResourceEntry {
    int type = 0;
    int id = 0;
    const void* data = nullptr;
    std::size_t size = 0;  // bytes, or element count; the type decides
};

// A string-table entry: the text is the data, its length the size.
constexpr ResourceEntry StringResource(int id, const char* text) {
    std::size_t n = 0;
    while (text && text[n]) ++n;
    return ResourceEntry{RT_STRING, id, text, n};
}

// The handle of the shared object that contains `address` (code or data), or
// null when the address belongs to none.
HINSTANCE ModuleHandleOf(const void* address);
// The handle of the program itself.
HINSTANCE ProgramModuleHandle();

// Modules switch off per-thread attach notifications as they load; the host
// sends none, so there is nothing to switch off.
inline BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

// Adds or replaces one entry. Null handles are refused (FALSE).
BOOL RegisterResource(HINSTANCE module, const ResourceEntry& entry);
// Removes every entry of the module; answers how many went.
int UnregisterModuleResources(HINSTANCE module);
// The entry, or null.
const ResourceEntry* FindModuleResource(HINSTANCE module, int type, int id);

// A static object in a module: registers `entries` under the handle of the
// module this object lives in, and removes them when the module unloads.
class ModuleResources {
public:
    ModuleResources(const ResourceEntry* entries, std::size_t count);
    ~ModuleResources();
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;
    HINSTANCE Module() const { return module; }

private:
    HINSTANCE module = nullptr;
};

// Copies string `id` of the module into the buffer, truncated to size - 1
// bytes (never inside a UTF-8 character) and terminated; answers the number of
// bytes copied, 0 when the string is missing (the buffer then holds "").
int LoadString(HINSTANCE module, UINT id, char* buffer, int bufferSize);
// The string itself (owned by the module), or null when missing.
const char* FindResourceString(HINSTANCE module, UINT id);
