// The module handle, the string ring and the interface getters of a plug-in
// module (each plug-in compiles its own copy).
#include "common/PluginCommon.h"

#include "core/ICVNDataCreator.h"
#include "core/InterfaceCast.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNSubOperator.h"
#include "core/IPDViewItem.h"
#include "host/base/Resources.h"
#include "host/object/Control.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

namespace CorvaneShared {

namespace {

// Serves a plug-in module its string table texts and typed interface lookups. GetString finds the
// module through PluginModuleHandle and loads into the shared ring, whose slot index moves on with
// each call. The getters funnel into one null-tolerant template.
constexpr int kRingSlots = 4;
constexpr int kRingChars = 1024;
char g_ring[kRingSlots][kRingChars];
int g_slot = 0;

HINSTANCE g_moduleHandle = nullptr;
// Kept apart from the handle because null is a valid kept value: after
// SetPluginModuleHandle(nullptr) the getter answers null instead of falling back to the lookup by
// address.
bool g_moduleHandleKept = false;

}  // namespace

HINSTANCE PluginModuleHandle() {
    if (g_moduleHandleKept) return g_moduleHandle;
    // The ring is static data of this module, so its address identifies the module the code was
    // linked into.
    return ModuleHandleOf(reinterpret_cast<const void*>(&g_ring));
}

void SetPluginModuleHandle(HINSTANCE module) {
    g_moduleHandle = module;
    g_moduleHandleKept = true;
}

char* GetString(int id) {
    char* result = nullptr;
    HINSTANCE module = PluginModuleHandle();
    if (module && id >= 0) {
        char* buffer = g_ring[g_slot];
        if (LoadString(module, static_cast<UINT>(id), buffer, kRingChars) > 0) result = buffer;
    }
    // Advances on a miss too: starting at slot 0, calls one to four use slots 0 to 3, and the
    // fifth overwrites the first text.
    g_slot = (g_slot + 1) % kRingSlots;
    return result;
}

bool IsAnimatedController(Control* controller) { return controller && controller->IsAnimated() == 1; }

namespace {

template <class T>
T* InterfaceOf(Animatable* object, Interface_ID id) {
    if (!object) return nullptr;
    return InterfaceCast<T>(object->GetInterface(id));
}

}  // namespace

ICVNSubOperator* GetSubOperatorInterface(Animatable* object) {
    return InterfaceOf<ICVNSubOperator>(object, CVNSUBOPERATOR_INTERFACE);
}
IPDViewItem* GetPDViewItemInterface(Animatable* object) {
    return InterfaceOf<IPDViewItem>(object, PDVIEWITEM_INTERFACE);
}
ICVNDataExposure* GetDataExposureInterface(Animatable* object) {
    return InterfaceOf<ICVNDataExposure>(object, CVNDATAEXPOSURE_INTERFACE);
}
ICVNDataCreator* GetDataCreatorInterface(Animatable* object) {
    return InterfaceOf<ICVNDataCreator>(object, CVNDATACREATOR_INTERFACE);
}

IParticleGroup* GetParticleGroupInterface(INode* node) {
    if (!node || !node->GetObjectRef()) return nullptr;
    // A null from GetPFObject needs no check here, since InterfaceOf answers null for it.
    Object* object = GetPFObject(node->GetObjectRef());
    return InterfaceOf<IParticleGroup>(object, PARTICLEGROUP_INTERFACE);
}

}  // namespace CorvaneShared
