// "Select Master Switch": the small modal dialog that asks which Switch an
// exposed entry follows (an entry is greyed out on the rollout while its
// master routes around it). The candidates are the sources of the existing
// entries that are Switches, in entry order; a Switch exposed twice is
// offered twice.
#pragma once

#include <vector>

#include "host/ui/WinDefs.h"

class ReferenceTarget;

namespace RADudeda {

inline constexpr int kMasterSwitchDialog = 417;
inline constexpr int kMasterSwitchList = 1000;

// Runs the dialog over the candidates (owner: the given window); the chosen
// position, or -1 for Cancel or no choice. A single candidate is selected
// from the start.
int ChooseMasterSwitch(const std::vector<ReferenceTarget*>& candidates, HWND owner);

}  // namespace RADudeda
