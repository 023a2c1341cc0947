// The Select Data Channel dialog: the modal choice of the Output New
// sub-operator whose custom data channel a caller reads or writes.
//
// The gathering is separate from the window: GatherDataChannels lists the
// Output New items of the caller's own data operator and, per other data
// operator of the scene (sorted by node name), those the type filter and the
// scope rule let through; the dialog shows that list as a tree and answers
// the chosen item.
#pragma once

#include <vector>

#include "core/CVNRawDataType.h"
#include "host/base/Strings.h"

class ReferenceTarget;
class INode;
class ICVNDataOperator;

// Type filter codes: 0 every type but Object, 1 Bool, 2 Real, 3 Real or
// Vector, 4 Int, 5 every type with Object; any other code acts as 0.
bool DataChannelTypePasses(CVNRawDataType type, int typeFilter);

struct DataChannelItem {
    ReferenceTarget* item = nullptr;
    CStr name;
};
struct DataChannelOperator {
    INode* node = nullptr;
    ICVNDataOperator* op = nullptr;
    std::vector<DataChannelItem> items;  // empty when none passed
};
struct DataChannelChoices {
    ICVNDataOperator* owner = nullptr;        // the caller's data operator, or null
    std::vector<DataChannelItem> own;         // the owner's items, sorted by name
    std::vector<DataChannelOperator> others;  // every other data operator, by node name
};

// Lists the choices as the dialog shows them. Items without the item or the
// exposure interface, with a data handle of 0, or failing the type filter are
// left out; another operator's item also needs global scope, or
// includeLocalItems, or the Object type under filter 5.
DataChannelChoices GatherDataChannels(ReferenceTarget* caller, int typeFilter, bool includeLocalItems);

// Runs the modal dialog over the host's main window; answers the chosen
// Output New sub-operator, or null for Cancel, a close or no choice.
ReferenceTarget* SelectOutputNewSubop(ReferenceTarget* caller, int typeFilter, bool includeLocalItems);
