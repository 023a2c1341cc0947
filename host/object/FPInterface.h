// Function publishing: interfaces that scripts and tools can list and call by
// function id.
//
// An FPInterface answers its descriptor (FPInterfaceDesc: interface id,
// internal name, owning class, flags, functions with their argument and result
// types, properties) and dispatches calls: Invoke checks the arguments against
// the descriptor (too few arguments fail, numbers and Booleans are converted
// to the declared kind, other kinds must match), then hands the call to the
// interface's _dispatch_fn, which answers FPS_OK or FPS_NO_SUCH_FUNCTION.
//
// Mixin interfaces (FPMixinInterface) are implemented by objects themselves
// and find their descriptor by id (GetDescByID); without an override that is
// the empty descriptor, so such an interface publishes nothing. Descriptors
// are static objects of the classes' modules: each adds itself to its class
// descriptor and to the host's registry when it is built and leaves the
// registry when it is destroyed.
#pragma once

#include <initializer_list>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/Strings.h"
#include "host/base/Time.h"
#include "host/base/WinTypes.h"
#include "host/object/BaseInterface.h"
#include "host/object/FPValue.h"
#include "host/object/ParamType.h"

class ClassDesc;
class FPInterfaceDesc;

typedef int FPStatus;
constexpr FPStatus FPS_FAIL = 0;
constexpr FPStatus FPS_OK = 1;
constexpr FPStatus FPS_NO_SUCH_FUNCTION = -1;
constexpr FPStatus FPS_ACTION_DISABLED = -2;

constexpr FunctionID FP_NO_FUNCTION = -1;

// Descriptor flags.
constexpr ULONG FP_ACTIONS = 0x0001;
constexpr ULONG FP_MIXIN = 0x0002;  // implemented by objects, found through GetInterface
constexpr ULONG FP_CORE = 0x0004;   // a host-wide interface, found by id alone
constexpr ULONG FP_STATIC_METHODS = 0x0008;

class FPInterface : public BaseInterface {
public:
    virtual FPInterfaceDesc* GetDesc() = 0;
    Interface_ID GetID() override;
    // This interface for its own id, null otherwise.
    virtual BaseInterface* GetInterface(Interface_ID id) { return id == GetID() ? this : nullptr; }
    virtual BaseInterface* AcquireInterface() { return this; }
    virtual void ReleaseInterface() {}
    virtual void DeleteInterface() {}

    // Calls a function (see the file comment for the argument checks).
    virtual FPStatus Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* params = nullptr);
    FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* params = nullptr) { return Invoke(fid, 0, result, params); }
    FPStatus Invoke(FunctionID fid, FPParams* params = nullptr);

    // The id of a function by internal name (case-insensitive), FP_NO_FUNCTION when absent.
    virtual FunctionID FindFn(const char* name);
    // Properties by internal name, through their getter and setter functions.
    FPStatus GetPropertyValue(const char* name, TimeValue t, FPValue& result);
    FPStatus SetPropertyValue(const char* name, TimeValue t, const FPValue& value);

    virtual BOOL IsEnabled(FunctionID fid) {
        (void)fid;
        return TRUE;
    }
    virtual BOOL IsChecked(FunctionID fid) {
        (void)fid;
        return FALSE;
    }
    virtual BOOL IsVisible(FunctionID fid) {
        (void)fid;
        return TRUE;
    }

    // The host's empty descriptor: id (0, 0), no functions.
    static FPInterfaceDesc* EmptyDesc();

protected:
    virtual FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p);
};

// An interface implemented by an object, for which the object answers
// GetInterface.
class FPMixinInterface : public FPInterface {
public:
    // The descriptor published for an id; the empty descriptor by default.
    virtual FPInterfaceDesc* GetDescByID(Interface_ID id);
};

struct FPParamDef {
    const char* internalName;
    ParamType2 type;
};

struct FPFunctionDef {
    FunctionID id;
    const char* internalName;
    ParamType2 resultType;
    std::vector<FPParamDef> params;
};

struct FPPropertyDef {
    FunctionID getterID;  // FP_NO_FUNCTION: write-only
    FunctionID setterID;  // FP_NO_FUNCTION: read-only
    const char* internalName;
    ParamType2 type;
};

class FPInterfaceDesc : public FPInterface {
public:
    // The empty descriptor.
    FPInterfaceDesc();
    FPInterfaceDesc(Interface_ID id, const char* internalName, int localName, ClassDesc* cd, ULONG flags,
                    std::initializer_list<FPFunctionDef> functions = {},
                    std::initializer_list<FPPropertyDef> properties = {});
    ~FPInterfaceDesc() override;
    FPInterfaceDesc(const FPInterfaceDesc&) = delete;
    FPInterfaceDesc& operator=(const FPInterfaceDesc&) = delete;

    FPInterfaceDesc* GetDesc() override { return this; }
    Interface_ID GetID() override { return ID; }

    void AppendFunction(const FPFunctionDef& def);
    void AppendProperty(const FPPropertyDef& def);
    const FPFunctionDef* FindFunction(FunctionID fid) const;
    const FPFunctionDef* FindFunction(const char* name) const;
    const FPPropertyDef* FindProperty(const char* name) const;
    bool IsEmpty() const { return functions.empty() && props.empty(); }

    Interface_ID ID;
    CStr internal_name;
    int local_name = 0;
    ClassDesc* cd = nullptr;
    ULONG flags = 0;
    std::vector<FPFunctionDef> functions;
    std::vector<FPPropertyDef> props;
};

// The host's registry of descriptors, in the order they were built.
int NumFPInterfaceDescs();
FPInterfaceDesc* GetFPInterfaceDescAt(int i);
// The descriptor with this id: of the given class, or the first one built
// when cd is null. Null when none.
FPInterfaceDesc* FindFPInterfaceDesc(Interface_ID id, ClassDesc* cd = nullptr);
// A class's interface with this id (through the class descriptor's list).
FPInterface* GetClassInterface(ClassDesc* cd, Interface_ID id);

// Host-wide interfaces found by id alone (descriptors flagged FP_CORE register
// themselves; other interfaces may be registered explicitly).
void RegisterCoreInterface(FPInterface* fpi);
void UnregisterCoreInterface(FPInterface* fpi);
FPInterface* FindCoreInterface(Interface_ID id);
