// The operator's preset commands from its "Control" rollout: Load Preset
// (80822). The work itself is in dataoperator/presets/PresetSave.
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PresetSave.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/base/Resources.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "host/ui/WinDefs.h"

#include <iterator>
#include <string>

namespace RADudeda {

namespace {

enum PresetCommandString : int {
    IDS_CORVANE = 267,
    IDS_LOAD_FLUSHES_UNDO = 3920,
    IDS_CANNOT_LOAD_PRESET = 3921,
    IDS_LOAD_PRESET_CAPTION = 3922,
};
const ResourceEntry kStrings[] = {
    StringResource(IDS_CORVANE, "Corvane"),
    StringResource(IDS_LOAD_FLUSHES_UNDO, "Caution: Load Preset operation will flush Undo/Redo buffer. Continue?"),
    StringResource(IDS_CANNOT_LOAD_PRESET, "Cannot load preset %s."),
    StringResource(IDS_LOAD_PRESET_CAPTION, "Load Preset"),
};
const ModuleResources kPresetCommandStrings(kStrings, std::size(kStrings));

}  // namespace

void PFDataOperator::LoadPreset() {
    if (!m_control) return;
    HWND main = GetCOREInterface()->GetMAXHWnd();
    if (MessageBox(main, GetStringOrEmpty(IDS_LOAD_FLUSHES_UNDO), GetStringOrEmpty(IDS_CORVANE), MB_OKCANCEL) != IDOK)
        return;
    PresetFilters filters;
    filters.operatorKindsOnly = !IsTest();
    filters.testKindsOnly = IsTest();
    PFPresetCustomDesc* chosen = ChoosePreset(main, filters);
    if (!chosen) return;
    const int category = ThePresetChoice() >> 16;
    const std::string categoryName = category > 0 ? thePresetLoadRegistry().GetCategoryName(category) : std::string();
    if (!LoadPresetInto(this, chosen, categoryName)) {
        std::string text = GetStringOrEmpty(IDS_CANNOT_LOAD_PRESET);
        if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, chosen->ClassName());
        MessageBox(main, text.c_str(), GetStringOrEmpty(IDS_LOAD_PRESET_CAPTION), MB_OK | MB_ICONWARNING);
        return;
    }
    RefreshControlRollout();
}

}  // namespace RADudeda
