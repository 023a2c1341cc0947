// A configurable module for the loader's tests: it registers one or two
// classes and answers a chosen LibVersion, and can leave out an export. Each
// build of it (see CMakeLists.txt) shows one way a module is accepted or
// refused. Its classes create no objects; creation is tested with the full
// test module.
#include "host/base/Version.h"
#include "host/object/ClassDesc.h"
#include "host/object/PluginExports.h"

#ifndef TINY_VERSION
#define TINY_VERSION kHostPluginApiVersion
#endif

namespace {

HINSTANCE moduleHandle = nullptr;

class TinyDesc : public ClassDesc {
public:
    TinyDesc(Class_ID cid, const char* name) : cid(cid), name(name) {}
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return name; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return cid; }
    const TCHAR* Category() override { return "Zava Tests"; }
    const TCHAR* InternalName() override { return name; }
    HINSTANCE HInstance() override { return moduleHandle; }

private:
    Class_ID cid;
    const char* name;
};

TinyDesc firstDesc(Class_ID(TINY_CLASS_A, TINY_CLASS_B), TINY_CLASS_NAME);
#ifdef TINY_SECOND_CLASS_A
TinyDesc secondDesc(Class_ID(TINY_SECOND_CLASS_A, TINY_CLASS_B), TINY_CLASS_NAME "Second");
constexpr int kClassCount = 2;
#else
constexpr int kClassCount = 1;
#endif

}  // namespace

ZAVA_PLUGIN_EXPORT const TCHAR* LibDescription() { return TINY_DESCRIPTION; }
ZAVA_PLUGIN_EXPORT int LibNumberClasses() { return kClassCount; }
#ifndef TINY_WITHOUT_CLASS_DESC
ZAVA_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    if (i == 0) return &firstDesc;
#ifdef TINY_SECOND_CLASS_A
    if (i == 1) return &secondDesc;
#endif
    return nullptr;
}
#endif
ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return TINY_VERSION; }
ZAVA_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) moduleHandle = h;
    return TRUE;
}
