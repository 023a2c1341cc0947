// The shared script dispatch of the cache operators, their "cache"
// descriptor, the node lookup and the script lines of their commands.
#include "dataoperator/cache/ICVNCache.h"

#include "host/object/FPValue.h"
#include "host/object/ParamType.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Object.h"

namespace RADudeda {

// Runs the cache commands a script calls by id and supplies the pieces around them.
// MakeCacheScriptInterface builds the descriptor that gives a class its command names and ids, and
// _dispatch_fn turns such an id into the matching virtual call on the operator.
// GetCacheInterfaceOfNode reaches the other, program-side interface from a scene node.
// RecordCacheCommandLines writes to the same macro recorder the dispatch switches off, so a
// command that calls it leaves no lines when a script started it.
FPStatus ICVNCacheScript::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams*) {
    if (fid < kCacheScript_Update || fid > kCacheScript_ClearMemoryAll) return FPS_NO_SUCH_FUNCTION;
    // A command run from a script leaves no script line of its own.
    MacroRecorder* recorder = GetMacroRecorder();
    const bool wasEnabled = recorder && recorder->Enabled();
    if (wasEnabled) recorder->Disable();
    bool answer = false;
    switch (fid) {
        case kCacheScript_Update: answer = Update(); break;
        case kCacheScript_Clear: answer = Clear(); break;
        case kCacheScript_UpdateAll: answer = UpdateAll(); break;
        case kCacheScript_ClearAll: answer = ClearAll(); break;
        case kCacheScript_ClearMemory: answer = ClearMemory(); break;
        default: answer = ClearMemoryAll(); break;
    }
    // Only a recorder that was on before the call is switched on again; one the user keeps off
    // stays off.
    if (wasEnabled) recorder->Enable();
    result.SetBool(answer);
    return FPS_OK;
}

FPInterfaceDesc* MakeCacheScriptInterface(ClassDesc* cd, bool diskCommands) {
    auto* desc = new FPInterfaceDesc(CVNCACHESCRIPT_INTERFACE, "cache", 0, cd, FP_MIXIN,
                                     {{kCacheScript_Update, "update", TYPE_bool, {}},
                                      {kCacheScript_Clear, "clear", TYPE_bool, {}}});
    // A class without these four names still shares the dispatch, where ids 2 to 5 answer false
    // unless it overrides them.
    if (diskCommands) {
        desc->AppendFunction({kCacheScript_UpdateAll, "updateAll", TYPE_bool, {}});
        desc->AppendFunction({kCacheScript_ClearAll, "clearAll", TYPE_bool, {}});
        desc->AppendFunction({kCacheScript_ClearMemory, "clearMemory", TYPE_bool, {}});
        desc->AppendFunction({kCacheScript_ClearMemoryAll, "clearMemoryAll", TYPE_bool, {}});
    }
    return desc;
}

ICVNCache* GetCacheInterfaceOfNode(INode* node) {
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object ? static_cast<ICVNCache*>(object->GetInterface(CVNCACHE_INTERFACE)) : nullptr;
}

void RecordCacheCommandLines(const char* commandLine) {
    MacroRecorder* recorder = GetMacroRecorder();
    if (!recorder || !recorder->Enabled()) return;
    recorder->ScriptString("-- Script prototype:");
    recorder->ScriptString(commandLine);
}

}  // namespace RADudeda
