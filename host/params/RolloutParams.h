// What a block's rollout shows of its parameters, as a person reads it.
//
// Which parameters a rollout shows, and by which label, depends on the
// block's values (a kind chosen in a list shows that kind's field in a place
// other kinds share) and on what its rollout procedure does with them (labels
// set at run time). Rather than repeat that knowledge per class, the rollout
// itself is asked: a copy of it is made from the block's own rollout
// description (the descriptor's dialog template and procedure), in a hidden
// window, the procedure lays it out as it does on screen, and the controls
// bound to parameters are read: shown or hidden, enabled or not, where they
// lie, and the label a person reads beside them (the text just left of the
// control on its row, else the group box around it). The copy is closed
// before the call returns; it makes no undo record and leaves the block as
// it was.
#pragma once

#include "host/params/IParamBlock2.h"
#include "host/ui/WinDefs.h"

#include <string>
#include <vector>

// One parameter with a control in the block's rollout.
struct RolloutParam {
    ParamID id = -1;
    int sub = -1;          // its sub-animatable number in the block, -1 when it has none
    std::string label;     // the words beside its control, without the ':' ("" when there are none)
    bool shown = false;    // the rollout shows its control now
    bool enabled = false;  // ... and the control takes input
    RECT place{};          // where the control lies in the rollout, in the rollout's pixels
};

// The parameters that have a control in the block's automatic rollout, in
// reading order (top to bottom, then left to right; hidden ones by the
// place they would take). Empty when the block has no automatic rollout or
// its module lacks the dialog template.
std::vector<RolloutParam> DescribeRollout(IParamBlock2* block);
