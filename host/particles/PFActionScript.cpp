// The script side of the engine's action parts: the dispatch that turns a
// published call of "action", "operator", "PViewItem" or "groupSelection"
// into the C++ operation the system itself calls. The descriptors belong to
// the action's class (its module builds them); Invoke has already checked
// the argument count and kinds against them.
//
// Only functions the object's descriptor publishes are dispatched: Invoke
// checks argument kinds only against a published function, and an action
// whose class publishes nothing must not have unchecked values read as
// pointers. What Invoke cannot see is checked here and answered FPS_FAIL before any
// operation runs: a missing container, a missing by-reference end time, a
// reference target that is not an object, or an interface that is not an
// integrator. The C++ callers never pass such values; scripts can.
#include "host/particles/PFInterfaces.h"

#include "host/params/IParamBlock2.h"
#include "host/scene/Object.h"

namespace {

// Invoke refuses too few arguments; a direct call of the dispatch is held to
// the same count.

bool Published(FPInterface* fpi, FunctionID fid) {
    FPInterfaceDesc* desc = fpi->GetDesc();
    return desc && desc->FindFunction(fid);
}

void BoolResult(FPValue& result, bool v) {
    result.SetVoid();
    result.type = TYPE_bool;
    result.b = v;
}

// A reference target handed over as an object: null stays null, anything
// that is not an Object is refused.
bool ObjectArg(const FPValue& v, Object*& out) {
    out = v.r ? dynamic_cast<Object*>(v.r) : nullptr;
    return !v.r || out;
}

// An interface handed over as the integrator: null stays null, any other
// interface is refused.
bool IntegratorArg(const FPValue& v, IPFIntegrator*& out) {
    out = nullptr;
    if (!v.fpi) return true;
    if (v.fpi->GetID() != PFINTEGRATOR_INTERFACE) return false;
    out = static_cast<IPFIntegrator*>(v.fpi);
    return true;
}

}  // namespace

FPStatus IPFAction::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    if (!Published(this, fid)) return FPS_NO_SUCH_FUNCTION;
    switch (fid) {
        case kPFAction_Init: {
            if (!HasParams(p, 5)) return FPS_FAIL;
            IObject* container = (*p)[0].iobj;
            Object* system = nullptr;
            if (!container || !ObjectArg((*p)[1], system)) return FPS_FAIL;
            Tab<Object*> actions;
            Tab<INode*> actionNodes;
            if (auto* given = static_cast<Tab<Object*>*>((*p)[3].ptr)) actions = *given;
            if (Tab<INode*>* given = (*p)[4].n_tab) actionNodes = *given;
            BoolResult(result, Init(container, system, (*p)[2].n, actions, actionNodes));
            return FPS_OK;
        }
        case kPFAction_Release:
            if (!HasParams(p, 1) || !(*p)[0].iobj) return FPS_FAIL;
            BoolResult(result, Release((*p)[0].iobj));
            return FPS_OK;
        case kPFAction_ActivityInterval:
            result.SetInterval(ActivityInterval());
            return FPS_OK;
        case kPFAction_IsFertile:
            BoolResult(result, IsFertile());
            return FPS_OK;
        case kPFAction_IsNonExecutable:
            BoolResult(result, IsNonExecutable());
            return FPS_OK;
        case kPFAction_SupportRand:
            BoolResult(result, SupportRand());
            return FPS_OK;
        case kPFAction_GetRand:
            result.SetInt(GetRand());
            return FPS_OK;
        case kPFAction_SetRand:
            if (!HasParams(p, 1)) return FPS_FAIL;
            SetRand((*p)[0].AsInt());
            result.SetVoid();
            return FPS_OK;
        case kPFAction_NewRand:
            result.SetInt(NewRand());
            return FPS_OK;
        case kPFAction_IsMaterialHolder:
            BoolResult(result, IsMaterialHolder());
            return FPS_OK;
        case kPFAction_SupportScriptWiring:
            BoolResult(result, SupportScriptWiring());
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
}

FPStatus IPFOperator::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    if (!Published(this, fid)) return FPS_NO_SUCH_FUNCTION;
    if (fid != kPFOperator_Proceed) return FPS_NO_SUCH_FUNCTION;
    if (!HasParams(p, 7)) return FPS_FAIL;
    IObject* container = (*p)[0].iobj;
    TimeValue* timeEnd = (*p)[2].tptr;
    Object* system = nullptr;
    IPFIntegrator* integrator = nullptr;
    if (!container || !timeEnd || !ObjectArg((*p)[3], system) || !IntegratorArg((*p)[6], integrator)) return FPS_FAIL;
    PreciseTimeValue end(*timeEnd);
    const bool done = Proceed(container, PreciseTimeValue((*p)[1].t), end, system, (*p)[4].n, (*p)[5].n, integrator);
    *timeEnd = end.Tick();
    BoolResult(result, done);
    return FPS_OK;
}

FPStatus IPViewItem::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
    if (!Published(this, fid)) return FPS_NO_SUCH_FUNCTION;
    switch (fid) {
        case kPViewItem_NumPViewParamBlocks:
            result.SetInt(NumPViewParamBlocks());
            return FPS_OK;
        case kPViewItem_GetPViewParamBlock:
            if (!HasParams(p, 1)) return FPS_FAIL;
            result = FPValue::RefTarg(GetPViewParamBlock((*p)[0].AsInt()));
            return FPS_OK;
        case kPViewItem_HasComments:
            if (!HasParams(p, 1)) return FPS_FAIL;
            BoolResult(result, HasComments((*p)[0].n));
            return FPS_OK;
        case kPViewItem_GetComments:
            if (!HasParams(p, 1)) return FPS_FAIL;
            result.SetString(GetComments((*p)[0].n));
            return FPS_OK;
        case kPViewItem_SetComments:
            if (!HasParams(p, 2)) return FPS_FAIL;
            SetComments((*p)[0].n, (*p)[1].AsString());
            result.SetVoid();
            return FPS_OK;
        default:
            return FPS_NO_SUCH_FUNCTION;
    }
}

FPStatus IPFGroupSelection::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams*) {
    if (!Published(this, fid)) return FPS_NO_SUCH_FUNCTION;
    if (fid != kPFGroupSelection_GetSelectionHandle) return FPS_NO_SUCH_FUNCTION;
    result.SetInt(GetSelectionHandle());
    return FPS_OK;
}
