// The entry points the host looks up in the module. Built into the plug-in
// only (not into the object library the tests link), so that a test program
// never carries a second set of exports.
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/presets/PresetReport.h"
#include "host/base/Resources.h"
#include "host/object/PluginExports.h"

#include <string>

using namespace RADudeda;

ZAVA_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        CorvaneShared::SetPluginModuleHandle(module);
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

ZAVA_PLUGIN_EXPORT const TCHAR* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }
ZAVA_PLUGIN_EXPORT int LibNumberClasses() { return NumLibClasses(); }
ZAVA_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i >= 0 ? LibClass(i) : nullptr; }
ZAVA_PLUGIN_EXPORT ULONG LibVersion() { return 0x23281500; }

// The preset folders as "zavahost presets" prints them; the text stays valid
// until the next call.
ZAVA_PLUGIN_EXPORT const char* LibPresetReport() {
    static std::string text;
    text = PresetFolderReport();
    return text.c_str();
}
