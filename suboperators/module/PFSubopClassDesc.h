// What every sub-operator class descriptor shares: the answers the host and
// the Data View depot ask of a sub-operator class (names, ids, the category,
// the module handle, the sub-operator sub-class by which the data operators
// enumerate sub-operators), the depot commands of Execute with the cached
// depot bitmaps, and the class's "DataViewItem" script interface.
//
// A sub-operator class's descriptor is a PFSubopClassDescFor<PFSubopValue>
// made from a SubopClassInfo of its class-list row; its items answer, in
// their GetDescByID, SubopDescByID(GetClassDesc(), id) (PFSubopBase does).
// Its "Inputs" block descriptor comes from MakeInputsBlockDesc.
#pragma once

#include <memory>
#include <type_traits>

#include "host/object/FPInterface.h"
#include "host/params/ClassDesc2.h"

class ParamBlockDesc2;

namespace SubOperators {

// The depot commands of Execute.
constexpr int kDepotDescriptionCommand = 425;  // arg1: const char** text
constexpr int kDepotNameCommand = 426;         // arg1: const char** text
constexpr int kDepotEnabledCommand = 427;      // not answered: every class stays offered
constexpr int kDepotBitmapsCommand = 428;      // arg1, arg2: HBITMAP* own bitmap, shared bitmap

// The sub-class of every sub-operator class (the enumeration of the data
// operators lists classes of this sub-class).
constexpr Class_ID kSubOperatorSubClassID(0x3bb71e01, 0x1eb34000);
// The second depot bitmap, the same for every class (16x16, 16 colours).
constexpr int kSharedDepotBitmap = 772;

// One row of the module's class list and depot table.
struct SubopClassInfo {
    Class_ID classID;
    const char* internalName;  // script and file name
    int classNameString;       // host-visible class name
    int depotNameString;       // command 426
    int descriptionString;     // command 425
    int depotBitmap;           // command 428, the class's own 16x16 bitmap
};

class PFSubopClassDesc : public ClassDesc2 {
public:
    explicit PFSubopClassDesc(const SubopClassInfo& info);
    // Deletes the two cached depot bitmaps when they were loaded.
    ~PFSubopClassDesc() override;
    PFSubopClassDesc(const PFSubopClassDesc&) = delete;
    PFSubopClassDesc& operator=(const PFSubopClassDesc&) = delete;

    int IsPublic() override { return 0; }
    const TCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return info_.classID; }
    const TCHAR* Category() override;
    BOOL OkToCreate(Interface*) override { return TRUE; }
    DWORD InitialRollupPageState() override { return kAllRollupPagesOpen; }
    const TCHAR* InternalName() override { return info_.internalName; }
    HINSTANCE HInstance() override;
    Class_ID SubClassID() override { return kSubOperatorSubClassID; }
    // 425 and 426 store a text in *arg1; 428 stores the class's depot bitmap
    // in *arg1 and the shared one in *arg2 (loaded on first use, then the
    // same handles). Answers 1 when it stored, 0 for a missing argument or
    // any other command.
    INT_PTR Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;

    // Paste Instanced gives an item that is not a data output the block of
    // its reference 0 (its main parameters) of the entry it copies: that
    // block may be shared among instances, and a saved scene keeps it so.
    bool SharesBlockAmongInstances(ReferenceMaker* obj, ParamBlockDesc2* d) override;

    // The class's "DataViewItem" script interface descriptor.
    FPInterfaceDesc* DataViewItemDesc() { return dataViewItemDesc_.get(); }
    const SubopClassInfo& Info() const { return info_; }

private:
    SubopClassInfo info_;
    HBITMAP ownBitmap_ = nullptr;
    HBITMAP sharedBitmap_ = nullptr;
    std::unique_ptr<FPInterfaceDesc> dataViewItemDesc_;
};

// The descriptor of the sub-operator class T: Create makes a T, telling a
// constructor that takes it whether the object is made for loading (its
// blocks then come from the file).
template <class T>
class PFSubopClassDescFor : public PFSubopClassDesc {
public:
    explicit PFSubopClassDescFor(const SubopClassInfo& info) : PFSubopClassDesc(info) {}
    void* Create(BOOL loading) override {
        if constexpr (std::is_constructible_v<T, bool>)
            return static_cast<ReferenceTarget*>(new T(loading != FALSE));
        else
            return static_cast<ReferenceTarget*>(new T);
    }
};

// The descriptor lookup of every sub-operator class: its "DataViewItem"
// descriptor for the item interface id, null for any other id (also for a
// descriptor that is not a sub-operator descriptor).
FPInterfaceDesc* SubopDescByID(ClassDesc* classDesc, Interface_ID id);

// A "DataViewItem" descriptor for the class: id (0x3fcd6c3c, 0x1eb34500),
// mixin, functions hasComments, getComments, setComments(comments),
// getName, setName(name).
std::unique_ptr<FPInterfaceDesc> MakeDataViewItemDesc(ClassDesc* classDesc);

// The "Inputs" block descriptor of a class: block id 1, reference 1, no
// rollout; parameter 0 "Filter", then "Input_1".."Input_<inputs>" (ids 1..),
// or with a valve "Input_Valve" as parameter 1 and the inputs from id 2.
// At most 8 inputs.
std::unique_ptr<ParamBlockDesc2> MakeInputsBlockDesc(ClassDesc2* classDesc, int inputs, bool valve = false);

// A class's two block descriptors, made when the module loads: the
// "Parameters" descriptor (from its maker, which builds it once) first, then
// the "Inputs" descriptor, so that the descriptor lists them in block order.
// Every class makes them this way, as a namespace-scope object: descriptors
// first made later (in a first constructor) would end before objects that
// other modules still hold when the process exits.
class SubopBlockDescs {
public:
    SubopBlockDescs(ParamBlockDesc2& (*parameters)(), ClassDesc2* classDesc, int inputs, bool valve = false)
        : inputs_((parameters(), MakeInputsBlockDesc(classDesc, inputs, valve))) {}

private:
    std::unique_ptr<ParamBlockDesc2> inputs_;
};

}  // namespace SubOperators
