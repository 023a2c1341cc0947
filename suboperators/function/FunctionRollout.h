// The Function's rollout: the parameter map of its "Parameters" block on
// dialog 345, with a dialog procedure that shows only the controls of the
// current operand types and function, retitles the groups and labels,
// colours the socket buttons by data type, shows the result type and starts
// the pick of the Group ID data channel. It keeps no state: every command
// recomputes the layout from the block.
#pragma once

#include "host/params/IParamMap2.h"
#include "host/ui/Window.h"

class IParamBlock2;

namespace SubOperators {

constexpr int kFunctionRolloutDialog = 345;

ParamMap2UserDlgProc* FunctionRolloutDlgProc();

// Command 100: shows, hides, enables and labels the controls for the block.
void UpdateFunctionControls(HWND dialog, IParamBlock2* block);
// Command 101: the result type (a data type code) and the post-factor spinners.
void UpdateFunctionResult(HWND dialog, int resultType);

}  // namespace SubOperators
