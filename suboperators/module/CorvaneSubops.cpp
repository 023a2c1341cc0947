// The sub-operator plug-in module as the host sees it: its entry point and
// its four exports. The host asks for the version, the number of classes and
// each class descriptor by index; the classes themselves are listed, in their
// fixed order, in SubOperators_ClassList.h.
#include "host/base/Resources.h"
#include "host/object/PluginExports.h"
#include "host/params/ClassDesc2.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

#include <iterator>

namespace SubOperators {

#define SUBOPS_CLASS(getter) ClassDesc2* getter();
#define SUBOPS_CHANNEL_CLASS(getter) ClassDesc* getter();
#include "suboperators/module/SubOperators_ClassList.h"
#undef SUBOPS_CHANNEL_CLASS
#undef SUBOPS_CLASS

namespace {

using DescGetter = ClassDesc* (*)();
// The trailing null keeps the table well-formed while it is still short.
constexpr DescGetter kClassList[] = {
#define SUBOPS_CLASS(getter) []() -> ClassDesc* { return getter(); },
#define SUBOPS_CHANNEL_CLASS(getter) &getter,
#include "suboperators/module/SubOperators_ClassList.h"
#undef SUBOPS_CHANNEL_CLASS
#undef SUBOPS_CLASS
    nullptr};

}  // namespace

int NumberOfClasses() { return static_cast<int>(std::size(kClassList)) - 1; }

ClassDesc* ClassDescAt(int i) {
    if (i < 0 || i >= NumberOfClasses()) return nullptr;
    return kClassList[i]();
}

}  // namespace SubOperators

ZAVA_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        CorvaneShared::SetPluginModuleHandle(module);
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

ZAVA_PLUGIN_EXPORT const TCHAR* LibDescription() { return SubOperators::GetString(SubOperators::IDS_LIBDESCRIPTION); }
ZAVA_PLUGIN_EXPORT int LibNumberClasses() { return SubOperators::NumberOfClasses(); }
ZAVA_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return SubOperators::ClassDescAt(i); }
ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return 0x23281500; }
