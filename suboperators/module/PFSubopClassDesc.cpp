// The shared behaviour of the sub-operator class descriptors: names from the
// module's string table, depot texts and cached depot bitmaps, the
// "DataViewItem" script descriptor and the "Inputs" block descriptor.
#include "suboperators/module/PFSubopClassDesc.h"

#include <algorithm>

#include "core/CVNSimpleSubOperator.h"
#include "core/InstanceSharing.h"
#include "core/IPDViewItem.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/ui/Gdi.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

// Answers the host's and the depot's questions from one stored SubopClassInfo row, turning its
// string ids into text and its bitmap ids into handles that are loaded once and kept until
// destruction. The free functions below build the script and block descriptors and find the script
// one again from a plain ClassDesc. The script descriptor receives this object while the derived
// class is not yet constructed, so at that point the pointer is only good for being stored.
PFSubopClassDesc::PFSubopClassDesc(const SubopClassInfo& info)
    : info_(info), dataViewItemDesc_(MakeDataViewItemDesc(this)) {}

PFSubopClassDesc::~PFSubopClassDesc() {
    if (ownBitmap_) DeleteObject(ownBitmap_);
    if (sharedBitmap_) DeleteObject(sharedBitmap_);
    ownBitmap_ = sharedBitmap_ = nullptr;
}

// The host gets an empty string rather than null when the string table has no entry.
const TCHAR* PFSubopClassDesc::ClassName() {
    const char* text = GetString(info_.classNameString);
    return text ? text : "";
}

const TCHAR* PFSubopClassDesc::Category() {
    const char* text = GetString(IDS_CATEGORY);
    return text ? text : "";
}

HINSTANCE PFSubopClassDesc::HInstance() { return PluginModuleHandle(); }

INT_PTR PFSubopClassDesc::Execute(int cmd, ULONG_PTR arg1, ULONG_PTR arg2, ULONG_PTR) {
    switch (cmd) {
        case kDepotDescriptionCommand:
        case kDepotNameCommand: {
            if (!arg1) return 0;
            int id = cmd == kDepotNameCommand ? info_.depotNameString : info_.descriptionString;
            *reinterpret_cast<const char**>(arg1) = GetString(id);
            return 1;
        }
        // The handles stay owned by this descriptor, so whoever receives them must not delete
        // them. Both addresses are checked before anything is loaded or stored. A bitmap that
        // failed to load is tried again on the next call.
        case kDepotBitmapsCommand: {
            if (!arg1 || !arg2) return 0;
            HINSTANCE module = PluginModuleHandle();
            if (!ownBitmap_) ownBitmap_ = LoadBitmap(module, MAKEINTRESOURCE(info_.depotBitmap));
            if (!sharedBitmap_) sharedBitmap_ = LoadBitmap(module, MAKEINTRESOURCE(kSharedDepotBitmap));
            *reinterpret_cast<HBITMAP*>(arg1) = ownBitmap_;
            *reinterpret_cast<HBITMAP*>(arg2) = sharedBitmap_;
            return 1;
        }
        default:
            return 0;
    }
}

// The inputs block is made with reference number 1, so it is never reported as shared; only the
// main block at reference 0 can be.
bool PFSubopClassDesc::SharesBlockAmongInstances(ReferenceMaker* obj, ParamBlockDesc2* d) {
    // The rule Paste Instanced follows.
    return d && d->ref_no == 0 && SharesMainBlockWithInstances(obj);
}

FPInterfaceDesc* SubopDescByID(ClassDesc* classDesc, Interface_ID id) {
    if (id != PDVIEWITEM_INTERFACE) return nullptr;
    // The cast also turns a null classDesc into a null answer.
    auto* desc = dynamic_cast<PFSubopClassDesc*>(classDesc);
    return desc ? desc->DataViewItemDesc() : nullptr;
}

std::unique_ptr<FPInterfaceDesc> MakeDataViewItemDesc(ClassDesc* classDesc) {
    return std::make_unique<FPInterfaceDesc>(PDVIEWITEM_INTERFACE, "DataViewItem", 0, classDesc, FP_MIXIN,
                                             std::initializer_list<FPFunctionDef>{
                                                 {0, "hasComments", TYPE_BOOL, {}},
                                                 {1, "getComments", TYPE_STRING, {}},
                                                 {2, "setComments", TYPE_VOID, {{"comments", TYPE_STRING}}},
                                                 {3, "getName", TYPE_STRING, {}},
                                                 {4, "setName", TYPE_VOID, {{"name", TYPE_STRING}}},
                                             });
}

// Ids are handed out in order after the filter. With two inputs and a valve, Filter is 0,
// Input_Valve 1, Input_1 2 and Input_2 3; without the valve the inputs are 1 and 2.
std::unique_ptr<ParamBlockDesc2> MakeInputsBlockDesc(ClassDesc2* classDesc, int inputs, bool valve) {
    static const char* const kInputNames[8] = {"Input_1", "Input_2", "Input_3", "Input_4",
                                               "Input_5", "Input_6", "Input_7", "Input_8"};
    // Keeps the loop inside the eight-entry name table: 10 becomes 8 and -1 becomes 0.
    inputs = std::clamp(inputs, 0, 8);
    auto desc = std::make_unique<ParamBlockDesc2>(1, "Inputs", IDS_INPUTS, classDesc, P_AUTO_CONSTRUCT, 1, p_end);
    // Each holds the sub-operator that feeds the socket.
    desc->AddParam(0, "Filter", TYPE_REFTARG, 0, IDS_FILTER, p_sclassID, kSubOperatorSuperClassID, p_end);
    int id = 1;
    if (valve)
        desc->AddParam(id++, "Input_Valve", TYPE_REFTARG, 0, IDS_INPUT_VALVE, p_sclassID, kSubOperatorSuperClassID,
                       p_end);
    for (int i = 0; i < inputs; ++i)
        desc->AddParam(id++, kInputNames[i], TYPE_REFTARG, 0, IDS_INPUT_N[i], p_sclassID, kSubOperatorSuperClassID,
                       p_end);
    return desc;
}

}  // namespace SubOperators
