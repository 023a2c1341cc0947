// The plug-in marker (PluginMarker.h).
#include "dataoperator/operator/PluginMarker.h"

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/RemapDir.h"

namespace RADudeda {

void PluginMarker::GetClassName(TSTR& s) { s = GetStringOrEmpty(IDS_PLUGIN_MARKER); }

// The marker adds no references or fields of its own, so BaseClone is the whole copy; a member
// added to the class later would have to be copied here too.
ReferenceTarget* PluginMarker::Clone(RemapDir& remap) {
    auto* copy = new PluginMarker;
    BaseClone(this, copy, remap);
    return copy;
}

void* PluginMarkerDesc::Create(BOOL) { return new PluginMarker; }
const TCHAR* PluginMarkerDesc::ClassName() { return GetStringOrEmpty(IDS_PLUGIN_MARKER); }
const TCHAR* PluginMarkerDesc::Category() { return GetStringOrEmpty(IDS_CATEGORY); }
HINSTANCE PluginMarkerDesc::HInstance() { return ModuleHandle(); }

ClassDesc* GetPluginMarkerDesc() {
    // Built on the first call and kept for the life of the module, so callers share one descriptor
    // and must not delete it.
    static PluginMarkerDesc desc;
    return &desc;
}

}  // namespace RADudeda
