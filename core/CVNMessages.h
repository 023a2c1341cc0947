// The system's own reference message codes.
//
// Sub-operators, groups, data operators and their helpers talk to each other
// through the host's dependents notification: a target notifies its dependents
// with one of these codes and a part value (often a pointer that the receiver
// writes through). All codes lie above the host's user message base; a code of
// this range that no module handles travels on untouched.
#pragma once

#include "host/object/RefTypes.h"

enum CVNMessageCode : RefMessage {
    kMsgItemChanged = 71807,           // part: the changed item or group
    kMsgItemActivityChanged = 71810,   // an item's active flag was changed by the user
    kMsgInputTypesChanged = 71811,     // what a sub-operator outputs or accepts changed
    kMsgItemSelectionChanged = 71812,  // an item selection setter ran
    kMsgSuspendRollouts = 71813,
    kMsgResumeRollouts = 71814,
    kMsgOutputOrderChanged = 71815,  // an output's execution or priority order changed under a hold
    kMsgCountInstances = 71818,      // part: CVNInstanceCount*
    kMsgQueryPhaseFixed = 71819,     // part: int*; a test's data operator writes 1
    kMsgCatcherWatchOn = 71820,
    kMsgCatcherWatchOff = 71821,
    kMsgCatcherQuery = 71822,
    kMsgQueryOwnerOperator = 71823,  // part: ICVNDataOperator**
    kMsgItemDeleted = 71824,         // part: the item being deleted
    kMsgItemBoxChanged = 71825,      // part: the item's self node
    kMsgGroupDeleted = 71826,        // part: the group being deleted
    kMsgActivate = 71827,            // part: the sender
    kMsgDeactivate = 71828,          // part: the sender
    kMsgQueryAnyActive = 71829,      // part: bool*; an active item writes true
    kMsgQueryAllActive = 71830,      // part: bool*; an inactive item writes false
    kMsgOutputChanged = 71831,
    kMsgValidityChanged = 71832,  // part: the item
    kMsgExposedValueChanged = 71833,
    kMsgOperatorNodeDeleted = 71834,
    kMsgItemBlockReplaced = 71835,  // part: the item; its parameter block was replaced by a copy (Make Unique)
};

// First codes of the rollout command ranges: sub-operator rollouts talk to
// their sub-operator from 78815 (rollout opened) upwards, Amount Change from
// 78915, the data operator's rollouts to the data operator from 80815.
constexpr RefMessage kMsgSubOperatorRolloutBase = 78815;
constexpr RefMessage kMsgAmountChangeRolloutBase = 78915;
constexpr RefMessage kMsgDataOperatorRolloutBase = 80815;

// Rollout refresh commands (sent as WM_COMMAND to a rollout window): show,
// hide and enable the controls for the current parameters; update labels.
constexpr int kRolloutCommandLayout = 100;
constexpr int kRolloutCommandLabels = 101;

class IParamBlock2;
// The part of kMsgCountInstances: the shared block and the count of
// sub-operators in data operators that own it.
struct CVNInstanceCount {
    IParamBlock2* block = nullptr;
    int count = 0;
};
