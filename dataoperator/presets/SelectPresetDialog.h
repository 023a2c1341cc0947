// The preset chooser (dialog 421 "Select Data Preset To Load"): a tree of the
// presets in the preset folders, the presets without a category first and
// then one expanded node per category, with the selected preset's
// description below. Load Preset and the "Data Preset" depot entries show it.
//
// The caller sets the filters and resets the choice before showing it; each
// opening rebuilds and sorts the load registry, whose descriptors stay valid
// until the next opening. A choice is a selection code: the category in the
// high 16 bits and the index within it in the low 16 bits, -1 for a category
// or nothing.
#pragma once

#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/ui/WinDefs.h"

namespace RADudeda {

inline constexpr int kSelectPresetDialog = 421;
inline constexpr int kPresetTree = 1375;
inline constexpr int kPresetDescription = 1084;

// Process-wide state of the chooser.
PresetFilters& ThePresetFilters();
int& ThePresetChoice();
HIMAGELIST& ThePresetImageList();

INT_PTR SelectPresetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Empties the tree, rebuilds and sorts the load registry and fills the tree.
void FillPresetTree(HWND dialog);
// Stores the selected item's code (or -1) as the choice; whether it is a preset.
bool ReadPresetTreeSelection(HWND dialog);

// Shows the chooser owned by `owner` with these filters, the choice reset to
// -1, and destroys its image list afterwards. Answers the chosen preset's
// descriptor in the load registry, or null for Cancel, a category or nothing.
PFPresetCustomDesc* ChoosePreset(HWND owner, const PresetFilters& filters);

}  // namespace RADudeda
