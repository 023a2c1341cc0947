// CVNActionTable: the fourteen keyboard actions of the Data View (select all
// and none, copy, cut, paste, the eight nudges and rename), handed to the host
// by the global utility's descriptor. The host registers the table, fills its
// default keys from the module's accelerator resource and owns it; the data
// operator whose Data View is active activates it with its own action
// callback, which carries the actions out.
#pragma once

#include "host/scene/HostServices.h"

namespace RADudeda {

constexpr ActionTableId kDataViewActionTableId = 0x30b96b0f;
constexpr ActionContextId kDataViewActionContextId = 0x40a27298;
// The module's accelerator resource with the default keys of the actions.
constexpr int kDataViewAcceleratorId = 179;

// Command ids of the actions.
enum DataViewAction : int {
    kActionSelectAll = 40004,
    kActionSelectNone = 40005,
    kActionCopy = 40006,
    kActionCut = 40007,
    kActionPaste = 40008,
    kActionMoveRight = 40009,
    kActionMoveLeft = 40010,
    kActionMoveUp = 40011,
    kActionMoveDown = 40012,
    kActionMoveRight10 = 40013,
    kActionMoveLeft10 = 40014,
    kActionMoveUp10 = 40015,
    kActionMoveDown10 = 40016,
    kActionRename = 40021,
};

class CVNActionTable : public ActionTable {
public:
    CVNActionTable();
};

// The actions in table order (id, description, short name, category texts).
int NumDataViewActions();
const ActionDescription* DataViewActions();

}  // namespace RADudeda
