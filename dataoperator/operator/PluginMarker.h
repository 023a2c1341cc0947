// PluginMarker: an empty reference target registered under the name "Kestrum
// Plugin Marker". Nothing in the module makes one; the class exists so that
// scenes holding one still load. It has no references and no state and stops
// every message it receives.
#pragma once

#include "host/object/ClassDesc.h"
#include "host/object/ReferenceTarget.h"

namespace RADudeda {

constexpr Class_ID kPluginMarkerClassID(0x2fed5ca6, 0x12376695);

class PluginMarker : public ReferenceTarget {
public:
    Class_ID ClassID() override { return kPluginMarkerClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(TSTR& s) override;
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_STOP; }
    ReferenceTarget* Clone(RemapDir& remap) override;
};

class PluginMarkerDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL loading = FALSE) override;
    const TCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kPluginMarkerClassID; }
    const TCHAR* Category() override;
    const TCHAR* InternalName() override { return "PluginMarkerForKestrum"; }
    HINSTANCE HInstance() override;
};

ClassDesc* GetPluginMarkerDesc();

}  // namespace RADudeda
