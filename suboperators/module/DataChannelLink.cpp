// The link operations of sub-operators that read or write a custom data
// channel (see the header).
#include "suboperators/module/DataChannelLink.h"

#include "core/CVNMessages.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

// Reads and writes a link kept as two parameters of one block: a reference to the creating item,
// and that item's data handle at a tab index. The operations differ in which of the two they
// write: ClearIfExternal and Set write the reference, Update writes one or the other, and LinkTo
// writes both. Without a block the reads give null or 0 and nothing is written.
ReferenceTarget* DataChannelLink::Creator() const { return block ? block->GetReferenceTarget(creator, 0) : nullptr; }

int DataChannelLink::Handle() const { return block ? block->GetInt(handle, 0, handleIndex) : 0; }

void DataChannelLink::ClearIfExternal(ReferenceTarget& item) const {
    ReferenceTarget* linked = Creator();
    if (!linked) return;
    ICVNDataOperator* owner = nullptr;
    // The part id carries the address of owner, so that a dependent can fill it in. If none does,
    // owner stays null and the link is cleared like one to an external creator.
    item.NotifyDependents(FOREVER, reinterpret_cast<PartID>(&owner), kMsgQueryOwnerOperator);
    if (owner && owner->HasSubOperator(linked)) return;
    block->SetValue(creator, 0, static_cast<ReferenceTarget*>(nullptr));
}

void DataChannelLink::Set(ReferenceTarget* target) const {
    if (!block || (target && Creator())) return;
    block->SetValue(creator, 0, target);
}

bool DataChannelLink::IsValid(int& creatorHandle) const {
    ICVNDataExposure* linked = GetDataExposureInterface(Creator());
    // A linked item without the exposure interface also counts as valid; creatorHandle is then
    // left untouched, as it is when nothing is linked.
    if (!linked) return true;
    creatorHandle = linked->GetDataHandle();
    return creatorHandle == Handle();
}

void DataChannelLink::Update(ReferenceTarget* target) const {
    if (!block) return;
    if (target) {
        block->SetValue(creator, 0, target);
        return;
    }
    ICVNDataExposure* linked = GetDataExposureInterface(Creator());
    block->SetValue(handle, 0, linked ? linked->GetDataHandle() : 0, handleIndex);
}

bool DataChannelLink::LinkTo(ReferenceTarget* target, const char* undoText) const {
    ICVNDataCreator* channelCreator = GetDataCreatorInterface(target);
    // The checks all come before the first write, so a refusal leaves both parameters as they
    // were. A handle of 0 counts as having none.
    if (!block || !channelCreator || channelCreator->GetDataChannelID() == 0) return false;
    ICVNDataExposure* exposure = GetDataExposureInterface(target);
    const int targetHandle = exposure ? exposure->GetDataHandle() : 0;
    if (targetHandle == 0) return false;
    // Only a hold opened here is accepted here. Inside a caller's hold both writes join that step
    // and undoText goes unused.
    const bool opened = !theHold.Holding();
    if (opened) theHold.Begin();
    block->SetValue(handle, 0, targetHandle, handleIndex);
    block->SetValue(creator, 0, target);
    if (opened) theHold.Accept(undoText);
    return true;
}

CStr LinkedItemName(ReferenceTarget* item) {
    if (IPDViewItem* view = GetPDViewItemInterface(item)) return view->GetName();
    const char* none = GetString(IDS_NONE);
    return CStr(none ? none : "None");
}

}  // namespace SubOperators
