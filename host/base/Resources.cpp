// The resource registry: one ordered map keyed by (module, type, id).
#include "host/base/Resources.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <tuple>

namespace {
using Key = std::tuple<HINSTANCE, int, int>;

// Built on the first call, so a static ModuleResources constructor can register entries whatever
// the order of static initialisation. The module leads the key, which keeps one module's entries
// adjacent for UnregisterModuleResources.
std::map<Key, ResourceEntry>& Registry() {
    static std::map<Key, ResourceEntry> registry;
    return registry;
}
}  // namespace

HINSTANCE ModuleHandleOf(const void* address) {
    Dl_info info;
    void* map = nullptr;
    // With glibc the link map is the handle dlopen answers for the object.
    if (!address || !dladdr1(address, &info, &map, RTLD_DL_LINKMAP) || !map) return nullptr;
    return reinterpret_cast<HINSTANCE>(map);
}

HINSTANCE ProgramModuleHandle() {
    void* self = dlopen(nullptr, RTLD_LAZY);
    // Only the extra reference is dropped; the program itself stays loaded, so the handle value
    // remains usable.
    if (self) dlclose(self);
    return reinterpret_cast<HINSTANCE>(self);
}

BOOL RegisterResource(HINSTANCE module, const ResourceEntry& entry) {
    if (!module) return FALSE;
    Registry()[Key(module, entry.type, entry.id)] = entry;
    return TRUE;
}

int UnregisterModuleResources(HINSTANCE module) {
    auto& reg = Registry();
    // The smallest key the module can have, so entries with negative types or ids are removed too.
    auto first = reg.lower_bound(Key(module, INT32_MIN, INT32_MIN));
    auto last = first;
    int n = 0;
    while (last != reg.end() && std::get<0>(last->first) == module) ++last, ++n;
    reg.erase(first, last);
    return n;
}

const ResourceEntry* FindModuleResource(HINSTANCE module, int type, int id) {
    auto& reg = Registry();
    auto it = reg.find(Key(module, type, id));
    // Map nodes do not move, so the pointer holds until the entry is erased; registering the same
    // key again overwrites the entry in place.
    return it == reg.end() ? nullptr : &it->second;
}

// The module is found from the object's own address, so the object must be static storage of that
// module. With a null handle RegisterResource refuses every entry.
ModuleResources::ModuleResources(const ResourceEntry* entries, std::size_t count) : module(ModuleHandleOf(this)) {
    for (std::size_t i = 0; entries && i < count; ++i) RegisterResource(module, entries[i]);
}

ModuleResources::~ModuleResources() { UnregisterModuleResources(module); }

const char* FindResourceString(HINSTANCE module, UINT id) {
    const ResourceEntry* e = FindModuleResource(module, RT_STRING, int(id));
    return e ? static_cast<const char*>(e->data) : nullptr;
}

int LoadString(HINSTANCE module, UINT id, char* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = '\0';
    const ResourceEntry* e = FindModuleResource(module, RT_STRING, int(id));
    if (!e || !e->data) return 0;
    const char* text = static_cast<const char*>(e->data);
    std::size_t n = std::strlen(text);
    if (n > std::size_t(bufferSize - 1)) {
        // Steps back while the first byte left out is a continuation byte. With text C3 A9 and a
        // buffer of 2, n goes from 1 to 0 and the result is empty.
        n = std::size_t(bufferSize - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return int(n);
}
