// A class descriptor: the object that stands for one plug-in class. Modules
// hand their descriptors to the host (LibClassDesc); the host files them in the
// class directory under (super class id, class id) and creates every object of
// the class through Create. The descriptor also answers the class's names,
// its module handle, its function-publishing interfaces and generic commands
// (Execute) that tools send to classes, such as "give me your depot name".
//
// Descriptors are static objects of their module: the host never deletes one,
// and a descriptor outlives every object it created while its module is loaded.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class ActionTable;
class FPInterface;
class Interface;
class ReferenceMaker;
class ReferenceTarget;

// Answer of ClassDesc::InitialRollupPageState: every rollout page open.
constexpr DWORD kAllRollupPagesOpen = 0x7fffffff;

class ClassDesc {
public:
    virtual ~ClassDesc() = default;

    // Non-zero: the class is offered in the host's creation lists.
    virtual int IsPublic() = 0;
    // A new object of the class (an Animatable-derived object), or null. loading
    // is true when the object is about to be read from a file, so that it can
    // skip setting up what Load will replace.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const TCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const TCHAR* Category() = 0;

    virtual BOOL OkToCreate(Interface* ip = nullptr) {
        (void)ip;
        return TRUE;
    }
    virtual int BeginCreate(Interface* ip) {
        (void)ip;
        return 0;
    }
    virtual int EndCreate(Interface* ip) {
        (void)ip;
        return 0;
    }
    virtual DWORD InitialRollupPageState() { return kAllRollupPagesOpen; }
    // Script and file name of the class; null when it has none.
    virtual const TCHAR* InternalName() { return nullptr; }
    // The module the class lives in (resource look-ups); null for host classes.
    virtual HINSTANCE HInstance() { return nullptr; }
    // The family a class belongs to inside its super class (for example all
    // sub-operators); kNoClassID when it belongs to none.
    virtual Class_ID SubClassID() { return kNoClassID; }

    // Generic commands. Answer 1 when the command was handled and its output
    // pointers filled, 0 when it is unknown or a needed pointer is null.
    virtual INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) {
        (void)cmd, (void)arg1, (void)arg2, (void)arg3;
        return 0;
    }

    // Function-publishing interfaces of the class, in the order they were added.
    // An interface descriptor adds itself when it is built.
    virtual int NumInterfaces() { return int(interfaces.size()); }
    virtual FPInterface* GetInterfaceAt(int i) {
        return i >= 0 && i < int(interfaces.size()) ? interfaces[std::size_t(i)] : nullptr;
    }
    void AddInterface(FPInterface* fpi);
    // The class's interface with this id; null when it has none. Classes that
    // answer for a family of ids override it.
    virtual FPInterface* GetInterface(Interface_ID id);

    // Keyboard action tables the class offers the host's action manager. Once
    // its modules are loaded the host asks every descriptor once, registers
    // the tables and owns them: it deletes them when it stops. A descriptor
    // hands out a new table on every call.
    virtual int NumActionTables() { return 0; }
    virtual ActionTable* GetActionTable(int i) {
        (void)i;
        return nullptr;
    }

    // Called when the host resets the scene: class-level state goes back to its
    // defaults. fileReset is true for a reset before a file is opened.
    virtual void ResetClassParams(BOOL fileReset) { (void)fileReset; }

    // Called by the loaders once a file's objects and references are read:
    // gives `obj` anew, with the class's defaults, each part every object of
    // the class has and the file did not give it (a damaged reference list),
    // and adds one line to `supplied` per part so given, naming the object
    // and the part, which the loader reports as a loss together with what
    // follows from it (the object runs with the class's defaults, or the
    // file is refused as a whole). `loadOrder` answers the place of an
    // object in the file's order (0 for the first the load read), or -1
    // for one the load did not read: a part the object made itself when it
    // was created for the load (its class makes its blocks whether or not
    // it is loading) is not one the file gave, and a part the file names
    // for two objects is the first one's (ClassDesc2 keeps it shared where
    // the class gives it to instances). The loaders call this for their
    // objects in the file's order. The base supplies nothing.
    virtual void SupplyLostParts(ReferenceMaker* obj, std::vector<std::string>& supplied,
                                 const std::function<int(ReferenceMaker*)>& loadOrder) {
        (void)obj, (void)supplied, (void)loadOrder;
    }

    // Whether a loaded file may put `target` into slot `slot` of `obj`. A
    // slot that holds a part the class supplies anew when it is lost (see
    // SupplyLostParts) answers false for anything but that part of this
    // class: the loaders leave such a slot empty, without calling the file
    // damaged, and SupplyLostParts then gives and reports the part. The base
    // takes anything.
    virtual bool TakesLoadedReference(ReferenceMaker* obj, int slot, ReferenceTarget* target) {
        (void)obj, (void)slot, (void)target;
        return true;
    }

protected:
    std::vector<FPInterface*> interfaces;
};
