// Function publishing: argument checks and conversion before dispatch, name
// look-ups, and the registries of descriptors and core interfaces.
//
// The registries live on the heap and are never destroyed, so a descriptor of
// a module that is torn down late at exit can still unregister itself.
#include "host/object/FPInterface.h"

#include <algorithm>
#include <strings.h>

#include "host/object/ClassDesc.h"

namespace {

// Built on first use, so static descriptors in other source files can register whatever the order
// of static initialization. The list holds plain pointers and owns none of them.
std::vector<FPInterfaceDesc*>& Descs() {
    static auto* descs = new std::vector<FPInterfaceDesc*>;
    return *descs;
}

std::vector<FPInterface*>& CoreInterfaces() {
    static auto* core = new std::vector<FPInterface*>;
    return *core;
}

// A null name matches nothing, not even another null, so entries without a name cannot be found by
// name.
bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The kinds that Coerce converts into one another. A kind added here also needs a case in the
// FPValue readers, where an unlisted kind reads as zero or false.
bool IsNumberKind(ParamType2 t) {
    switch (t) {
        case TYPE_FLOAT:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC:
        case TYPE_WORLD:
        case TYPE_COLOR_CHANNEL:
        case TYPE_INT:
        case TYPE_INDEX:
        case TYPE_ENUM:
        case TYPE_RADIOBTN_INDEX:
        case TYPE_TIMEVALUE:
        case TYPE_DWORD:
        case TYPE_BOOL:
        case TYPE_bool: return true;
        default: return false;
    }
}

// The number kinds whose payload is kept in f; Coerce writes the other ones to an integer or
// Boolean member.
bool IsFloatKind(ParamType2 t) {
    return t == TYPE_FLOAT || t == TYPE_ANGLE || t == TYPE_PCNT_FRAC || t == TYPE_WORLD || t == TYPE_COLOR_CHANNEL;
}

bool IsTextKind(ParamType2 t) { return t == TYPE_STRING || t == TYPE_FILENAME || t == TYPE_TSTR; }

// Converts an argument to the declared kind; false when the kinds cannot meet
// (a pointer of another kind would be read as garbage by the function).
bool Coerce(ParamType2 declared, const FPValue& given, FPValue& out) {
    if (given.type == declared) {
        out = given;
        return true;
    }
    if (IsNumberKind(declared) && IsNumberKind(given.type)) {
        out = FPValue();
        out.type = declared;
        // Truth is tested on the original value, not on a rounded one: a float 0.4 becomes 1 for
        // TYPE_BOOL but 0 for TYPE_INT, while 2.6 becomes 1 and 3.
        if (declared == TYPE_bool)
            out.b = given.AsBool();
        else if (declared == TYPE_BOOL)
            out.i = given.AsBool() ? 1 : 0;
        else if (IsFloatKind(declared))
            out.f = given.AsFloat();
        else if (declared == TYPE_DWORD)
            out.d = DWORD(given.AsInt());
        else if (declared == TYPE_TIMEVALUE)
            out.t = given.AsInt();
        else
            out.i = given.AsInt();
        return true;
    }
    if (IsTextKind(declared) && IsTextKind(given.type)) {
        // The assignment gives out its own copy of owned text; only the type code is changed
        // afterwards.
        out = given;
        out.type = declared;
        return true;
    }
    // TYPE_PTR on either side meets every kind. The payload passes unchanged under the declared
    // code, so caller and function must agree on what it holds.
    if (declared == TYPE_PTR || given.type == TYPE_PTR) {
        out = given;
        out.type = declared;
        return true;
    }
    // A reference target and an object are the same pointer for the host.
    if ((declared == TYPE_REFTARG || declared == TYPE_OBJECT) &&
        (given.type == TYPE_REFTARG || given.type == TYPE_OBJECT)) {
        out = given;
        out.type = declared;
        return true;
    }
    return false;
}

}  // namespace

// ---- FPInterface ---------------------------------------------------------

Interface_ID FPInterface::GetID() {
    FPInterfaceDesc* d = GetDesc();
    return d ? d->ID : Interface_ID(0, 0);
}

// Converts the arguments into a separate list and dispatches that, so the caller's own list keeps
// its values and types. Any argument that cannot be converted ends the call before the function
// runs.
FPStatus FPInterface::Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* params) {
    FPInterfaceDesc* desc = GetDesc();
    const FPFunctionDef* def = desc ? desc->FindFunction(fid) : nullptr;
    // A function the descriptor does not list is still offered to the interface, without the
    // enabled test or argument checks; the interface decides whether it knows the id.
    if (!def) return _dispatch_fn(fid, t, result, params);
    if (!IsEnabled(fid)) return FPS_ACTION_DISABLED;

    const int need = int(def->params.size());
    // With no declared parameters the caller's list is handed on untouched, and it may be null.
    if (need == 0) return _dispatch_fn(fid, t, result, params);
    if (!params || params->Count() < need) return FPS_FAIL;
    FPParams checked;
    for (int i = 0; i < params->Count(); ++i) {
        FPValue v;
        if (i < need) {
            if (!Coerce(def->params[size_t(i)].type, (*params)[i], v)) return FPS_FAIL;
        } else {
            // Arguments beyond the declared ones are passed on as given: with two declared and
            // three supplied, the first two are converted and the third is copied.
            v = (*params)[i];
        }
        checked.Add(v);
    }
    // By-reference arguments travel as pointers, so what the function writes
    // through them reaches the caller.
    return _dispatch_fn(fid, t, result, &checked);
}

FPStatus FPInterface::Invoke(FunctionID fid, FPParams* params) {
    FPValue ignored;
    return Invoke(fid, 0, ignored, params);
}

FunctionID FPInterface::FindFn(const char* name) {
    FPInterfaceDesc* desc = GetDesc();
    const FPFunctionDef* def = desc ? desc->FindFunction(name) : nullptr;
    return def ? def->id : FP_NO_FUNCTION;
}

// Calls the getter directly, without the IsEnabled test of Invoke, and leaves the result in
// whatever kind the getter wrote. An unknown name and a write-only property give the same status.
FPStatus FPInterface::GetPropertyValue(const char* name, TimeValue t, FPValue& result) {
    FPInterfaceDesc* desc = GetDesc();
    const FPPropertyDef* p = desc ? desc->FindProperty(name) : nullptr;
    if (!p || p->getterID == FP_NO_FUNCTION) return FPS_NO_SUCH_FUNCTION;
    return _dispatch_fn(p->getterID, t, result, nullptr);
}

FPStatus FPInterface::SetPropertyValue(const char* name, TimeValue t, const FPValue& value) {
    FPInterfaceDesc* desc = GetDesc();
    const FPPropertyDef* p = desc ? desc->FindProperty(name) : nullptr;
    if (!p || p->setterID == FP_NO_FUNCTION) return FPS_NO_SUCH_FUNCTION;
    FPValue v;
    // This path bypasses Invoke, so the value is converted here, to the property's type rather
    // than to the setter's declared parameter type.
    if (!Coerce(p->type, value, v)) return FPS_FAIL;
    FPParams params{v};
    FPValue ignored;
    return _dispatch_fn(p->setterID, t, ignored, &params);
}

FPStatus FPInterface::_dispatch_fn(FunctionID, TimeValue, FPValue&, FPParams*) { return FPS_NO_SUCH_FUNCTION; }

// One descriptor shared by every interface that publishes nothing, so it must stay empty: a
// function appended to it would appear in all of them. Its default constructor does not enter it
// in the registry.
FPInterfaceDesc* FPInterface::EmptyDesc() {
    static auto* empty = new FPInterfaceDesc();
    return empty;
}

FPInterfaceDesc* FPMixinInterface::GetDescByID(Interface_ID) { return EmptyDesc(); }

// ---- FPInterfaceDesc -----------------------------------------------------

FPInterfaceDesc::FPInterfaceDesc() : ID(0, 0) {}

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const char* internalName, int localName, ClassDesc* classDesc,
                                 ULONG descFlags, std::initializer_list<FPFunctionDef> fns,
                                 std::initializer_list<FPPropertyDef> properties)
    : ID(id), internal_name(internalName), local_name(localName), cd(classDesc), flags(descFlags), functions(fns),
      props(properties) {
    // Registration stores the address of this object, which is why descriptors cannot be copied
    // and must stay in place until their destructor runs.
    Descs().push_back(this);
    if (cd) cd->AddInterface(this);
    if (flags & FP_CORE) RegisterCoreInterface(this);
}

FPInterfaceDesc::~FPInterfaceDesc() {
    auto& descs = Descs();
    // Later descriptors move down one place, so an index used with GetFPInterfaceDescAt does not
    // stay valid once a descriptor is destroyed.
    descs.erase(std::remove(descs.begin(), descs.end(), this), descs.end());
    // Called whatever the flags are, since a descriptor without FP_CORE may have been registered
    // explicitly; for one that is not in the list it does nothing.
    UnregisterCoreInterface(this);
}

// Growing the vector may move its elements, so pointers obtained earlier from FindFunction must
// not be used after an append. The same holds for properties.
void FPInterfaceDesc::AppendFunction(const FPFunctionDef& def) { functions.push_back(def); }
void FPInterfaceDesc::AppendProperty(const FPPropertyDef& def) { props.push_back(def); }

// Answers a pointer into the descriptor's own list; when an id occurs twice, the first entry wins.
const FPFunctionDef* FPInterfaceDesc::FindFunction(FunctionID fid) const {
    for (const FPFunctionDef& f : functions)
        if (f.id == fid) return &f;
    return nullptr;
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(const char* name) const {
    for (const FPFunctionDef& f : functions)
        if (SameName(f.internalName, name)) return &f;
    return nullptr;
}

const FPPropertyDef* FPInterfaceDesc::FindProperty(const char* name) const {
    for (const FPPropertyDef& p : props)
        if (SameName(p.internalName, name)) return &p;
    return nullptr;
}

// ---- registries ----------------------------------------------------------

int NumFPInterfaceDescs() { return int(Descs().size()); }

FPInterfaceDesc* GetFPInterfaceDescAt(int i) {
    auto& descs = Descs();
    return i >= 0 && i < int(descs.size()) ? descs[size_t(i)] : nullptr;
}

FPInterfaceDesc* FindFPInterfaceDesc(Interface_ID id, ClassDesc* cd) {
    for (FPInterfaceDesc* d : Descs())
        if (d->ID == id && (!cd || d->cd == cd)) return d;
    return nullptr;
}

FPInterface* GetClassInterface(ClassDesc* cd, Interface_ID id) {
    if (!cd) return nullptr;
    for (int i = 0, n = cd->NumInterfaces(); i < n; ++i) {
        FPInterface* fpi = cd->GetInterfaceAt(i);
        if (fpi && fpi->GetID() == id) return fpi;
    }
    return nullptr;
}

// Null and repeated registrations are ignored. The list does not own the interface, so whoever
// registers one must unregister it before it is destroyed.
void RegisterCoreInterface(FPInterface* fpi) {
    auto& core = CoreInterfaces();
    if (fpi && std::find(core.begin(), core.end(), fpi) == core.end()) core.push_back(fpi);
}

void UnregisterCoreInterface(FPInterface* fpi) {
    auto& core = CoreInterfaces();
    core.erase(std::remove(core.begin(), core.end(), fpi), core.end());
}

// Ids are asked at look-up time, and among interfaces with equal ids the first registered is
// found.
FPInterface* FindCoreInterface(Interface_ID id) {
    for (FPInterface* fpi : CoreInterfaces())
        if (fpi->GetID() == id) return fpi;
    return nullptr;
}
