// The data-operator module's shared free functions (see the header).
#include "dataoperator/RADudeda_GlobalFunctions.h"

#include "core/ICVNDataOperator.h"
#include "host/base/Resources.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/Object.h"

namespace RADudeda {

namespace {

HINSTANCE g_moduleHandle = nullptr;

constexpr int kRingSize = 4;
constexpr int kRingBufferSize = 1024;
char g_ring[kRingSize][kRingBufferSize];
int g_ringIndex = 0;

}  // namespace

HINSTANCE ModuleHandle() {
    if (!g_moduleHandle) g_moduleHandle = ModuleHandleOf(reinterpret_cast<const void*>(&ModuleHandle));
    return g_moduleHandle;
}

void SetModuleHandle(HINSTANCE module) { g_moduleHandle = module; }

char* GetString(int id) {
    char* buffer = g_ring[g_ringIndex];
    g_ringIndex = (g_ringIndex + 1) % kRingSize;
    HINSTANCE module = ModuleHandle();
    if (!module) return nullptr;
    if (LoadString(module, static_cast<UINT>(id), buffer, kRingBufferSize) <= 0) return nullptr;
    return buffer;
}

const char* GetStringOrEmpty(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

ICVNDataOperator* GetDataOperatorInterface(Object* object) {
    Object* pf = GetPFObject(object);
    return pf ? static_cast<ICVNDataOperator*>(pf->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

CStr CopyString(const CStr& text) { return text; }

}  // namespace RADudeda
