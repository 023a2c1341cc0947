// The module's global utility and its descriptor (PFDataGlobalUtility.h).
#include "dataoperator/operator/PFDataGlobalUtility.h"

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "host/base/Assert.h"
#include "host/particles/PFActions.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

// Tells the particle systems of the scene when a render begins and when it ends. Start registers
// this callback and its counterpart for the end of a render, and both lead to SetSceneRenderState,
// which collects the system nodes from the root down and sets the state on each. Stop removes both
// callbacks again, and the descriptor creates the utility and its action table.
void BeforeRender(void*, NotifyInfo*) { PFDataGlobalUtility::SetSceneRenderState(true); }
void AfterRender(void*, NotifyInfo*) { PFDataGlobalUtility::SetSceneRenderState(false); }

// Gives null for a null node, a node without an object, or an object that is no particle system.
IPFSystem* SystemOf(INode* node) {
    Object* object = node && node->GetObjectRef() ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object ? static_cast<IPFSystem*>(object->GetInterface(PFSYSTEM_INTERFACE)) : nullptr;
}

}  // namespace

DWORD PFDataGlobalUtility::Start() {
    Interface* ip = GetCOREInterface();
    ip->GetActionManager()->RegisterActionContext(kDataViewActionContextId, GetStringOrEmpty(IDS_ACTION_CATEGORY));
    // The callbacks ignore their first argument, but Stop has to pass the same function, pointer
    // and code to remove the registration.
    RegisterNotification(BeforeRender, this, NOTIFY_PRE_RENDER);
    RegisterNotification(AfterRender, this, NOTIFY_POST_RENDER);
    return GUPRESULT_KEEP;
}

void PFDataGlobalUtility::Stop() {
    UnRegisterNotification(BeforeRender, this, NOTIFY_PRE_RENDER);
    UnRegisterNotification(AfterRender, this, NOTIFY_POST_RENDER);
}

void PFDataGlobalUtility::SetSceneRenderState(bool rendering) {
    Tab<INode*> systems;
    // Collected anew on each call, so systems added or deleted between renders need no
    // bookkeeping.
    CollectParticleSystemNodes(GetCOREInterface()->GetRootNode(), systems);
    for (int i = 0; i < systems.Count(); ++i) {
        IPFSystem* system = SystemOf(systems[i]);
        if (!system) {
            // Collected a moment ago: the node's object changed meanwhile.
            HOST_ASSERT_FAILED();
            continue;
        }
        system->SetRenderState(rendering);
    }
}

// ---- descriptor ----

void* PFDataGlobalUtilityDesc::Create(BOOL) { return new PFDataGlobalUtility; }
const TCHAR* PFDataGlobalUtilityDesc::ClassName() { return GetStringOrEmpty(IDS_GLOBAL_UTILITY); }
const TCHAR* PFDataGlobalUtilityDesc::Category() { return GetStringOrEmpty(IDS_CATEGORY); }
HINSTANCE PFDataGlobalUtilityDesc::HInstance() { return ModuleHandle(); }

// Only index 0 has a table, and each call creates a new one.
ActionTable* PFDataGlobalUtilityDesc::GetActionTable(int i) { return i == 0 ? new CVNActionTable : nullptr; }

ClassDesc* GetPFDataGlobalUtilityDesc() {
    static PFDataGlobalUtilityDesc desc;
    return &desc;
}

}  // namespace RADudeda
