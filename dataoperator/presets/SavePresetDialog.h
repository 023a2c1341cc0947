// The save dialog (dialog 420 "Save Data Operator Preset") over the process's
// PresetDialogState: name, depot-name suffix, category, description, kind
// (data preset, or operator or test), the exposure boxes and the icon choice
// with the three custom bitmap files. OK and Cancel both keep what was typed.
#pragma once

#include <string>

#include "host/ui/WinDefs.h"

namespace RADudeda {

inline constexpr int kSavePresetDialog = 420;

// What the dialog needs to know of the operator being saved.
struct SavePresetDialogContext {
    bool hasIcon = false;         // the "Icon" exposure box is enabled
    bool hasPresetIcons = false;  // "From Loaded Preset" is enabled
};

INT_PTR SavePresetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows dialog 420 owned by `owner`; 1 for OK, 0 for Cancel.
INT_PTR ShowSavePresetDialog(HWND owner, const SavePresetDialogContext& context);

// Which picture a custom file is for.
enum class IconFileKind { Active, Inactive, Depot };
// The host's open-file dialog for a BMP file (must exist), starting in the
// host's image folder; on OK the chosen path replaces the stored one (true).
bool ChooseIconBitmapFile(HWND owner, IconFileKind which);

}  // namespace RADudeda
