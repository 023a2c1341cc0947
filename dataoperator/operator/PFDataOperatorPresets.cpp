// The operator's preset commands from its "Control" rollout: Save Preset
// (80821) and Load Preset (80822). The work itself is in
// dataoperator/presets/PresetSave; here are the questions and the messages.
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/operator/DataViewPassword.h"
#include "dataoperator/presets/PresetSave.h"
#include "dataoperator/presets/SavePresetDialog.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/base/Resources.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "host/ui/WinDefs.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <string>
#include <vector>

namespace RADudeda {

namespace {

// Each number needs an entry in kStrings below, because the code here looks its texts up by these
// ids through GetStringOrEmpty.
enum PresetCommandString : int {
    IDS_CORVANE = 267,
    IDS_LOAD_FLUSHES_UNDO = 3920,
    IDS_CANNOT_LOAD_PRESET = 3921,
    IDS_LOAD_PRESET_CAPTION = 3922,
    IDS_SAVE_CAPTION = 3923,
    IDS_INVALID_PASSWORD = 3924,
    IDS_INVALID_NAME = 3925,
    IDS_NO_PRESET_DIRECTORY = 3926,
    IDS_CANNOT_CREATE_PRESET_FOLDER = 3927,
    IDS_CANNOT_CREATE_CATEGORY = 3928,
    IDS_ALREADY_EXISTS = 3929,
    IDS_CANNOT_CREATE_FILE = 3930,
    IDS_FILE_CREATED = 3931,
    IDS_LOAD_CUTS_LINK = 3932,
    IDS_LOAD_CUTS_LINKS = 3933,
};
const ResourceEntry kStrings[] = {
    StringResource(IDS_CORVANE, "Corvane"),
    StringResource(IDS_LOAD_FLUSHES_UNDO, "Caution: Load Preset operation will flush Undo/Redo buffer. Continue?"),
    StringResource(IDS_CANNOT_LOAD_PRESET, "Cannot load preset %s."),
    StringResource(IDS_LOAD_PRESET_CAPTION, "Load Preset"),
    StringResource(IDS_SAVE_CAPTION, "Save Data Operator Preset"),
    StringResource(IDS_INVALID_PASSWORD, "Invalid password."),
    StringResource(IDS_INVALID_NAME, "Invalid preset/operator name. Cannot save preset."),
    StringResource(IDS_NO_PRESET_DIRECTORY, "Cannot define preset directory"),
    StringResource(IDS_CANNOT_CREATE_PRESET_FOLDER, "Cannot create preset folder."),
    StringResource(IDS_CANNOT_CREATE_CATEGORY, "Cannot create Category folder."),
    StringResource(IDS_ALREADY_EXISTS, " preset already exists.\nDo you want to replace it?"),
    StringResource(IDS_CANNOT_CREATE_FILE, "Cannot create preset file."),
    StringResource(IDS_FILE_CREATED, "Preset file created."),
    StringResource(IDS_LOAD_CUTS_LINK, "Load Preset removes an item another operator reads; this link will be cut:"),
    StringResource(IDS_LOAD_CUTS_LINKS, "Load Preset removes items other operators read; these links will be cut:"),
};
// Defined after kStrings because it is handed that table and its length, and the objects of one
// source file are initialised in the order they are written.
const ModuleResources kPresetCommandStrings(kStrings, std::size(kStrings));

// The caption is fixed to the save one, so LoadPreset calls MessageBox itself. A null owner, which
// is also what GetActiveWindow can give, falls back to the main window.
int Tell(int text, UINT style, HWND owner = nullptr) {
    return MessageBox(owner ? owner : GetCOREInterface()->GetMAXHWnd(), GetStringOrEmpty(text),
                      GetStringOrEmpty(IDS_SAVE_CAPTION), style);
}

bool MakeFolder(const std::string& folder) {
    // With an error code passed in, the filesystem calls report failure through it instead of
    // throwing. create_directories also returns false for a folder that already exists, so its
    // result is dropped and the folder is looked for afterwards; a plain file of that name counts
    // as failure.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

}  // namespace

// Asks for the password if the view is locked, fills in the dialog's state, then repeats the
// dialog until the preset is written, the write fails or the user gives up.
void PFDataOperator::SavePreset() {
    if (!m_control) return;
    HWND main = GetCOREInterface()->GetMAXHWnd();
    if (m_control->GetInt(kCtl_DataViewLocked)) {
        PasswordEntry entry;
        if (!AskDataViewPassword(entry)) return;
        const bool right = CheckDataViewPassword(entry.Buffer());
        // Cleared before the result is acted on, so the typed password does not stay in the entry
        // while the message box waits.
        entry.Clear();
        if (!right) {
            Tell(IDS_INVALID_PASSWORD, MB_OK);
            return;
        }
    }
    // A reference to state kept outside this call: what is set here is what WritePreset gets
    // later, together with the user's entries.
    PresetDialogState& state = ThePresetDialogState();
    const bool hasIcon = m_control->GetInt(kCtl_IsIcon) != 0;
    SavePresetDialogContext context;
    context.hasIcon = hasIcon;
    context.hasPresetIcons = m_control->GetInt(kCtl_PresetCustomIcons) != 0;
    state.exposeActivity = m_control->GetInt(kCtl_ActivityType) != 0 && m_control->GetInt(kCtl_ExposeActivity) != 0;
    state.exposeIcon = hasIcon && m_control->GetInt(kCtl_ExposeIcon) != 0;
    // The state may still hold this choice from an earlier save, and it cannot stand for an
    // operator without preset icons, so it drops back to 0.
    if (!context.hasPresetIcons && state.iconChoice == kIconChoiceLoaded) state.iconChoice = 0;

    // A continue brings the dialog back so that the entries can be changed; a return ends the
    // command.
    for (;;) {
        if (ShowSavePresetDialog(main, context) != 1) return;
        // Names become file and folder names: nothing that leaves the folder or hides the file.
        if (!IsValidPresetName(state.name) ||
            (state.kind == 0 && !state.category.empty() && !IsValidPresetName(state.category))) {
            Tell(IDS_INVALID_NAME, MB_OK);
            continue;
        }
        std::string folder;
        if (!GetPresetDirectory(folder, 0)) {
            Tell(IDS_NO_PRESET_DIRECTORY, MB_OK | MB_ICONWARNING);
            return;
        }
        if (!MakeFolder(folder)) {
            Tell(IDS_CANNOT_CREATE_PRESET_FOLDER, MB_OK | MB_ICONWARNING);
            continue;
        }
        // The category counts only for kind 0. With category "Fire" and name "Sparks" the path
        // becomes the preset folder followed by "Fire/Sparks.pfp"; the parts are simply joined, so
        // the preset folder has to end in a separator.
        if (state.kind == 0 && !state.category.empty()) {
            folder += state.category + "/";
            if (!MakeFolder(folder)) {
                Tell(IDS_CANNOT_CREATE_CATEGORY, MB_OK | MB_ICONWARNING);
                continue;
            }
        }
        const std::string path = folder + state.name + ".pfp";
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            const std::string question = state.name + GetStringOrEmpty(IDS_ALREADY_EXISTS);
            // Any answer but Yes leaves the existing file alone and returns to the dialog, where
            // another name can be given.
            if (MessageBox(main, question.c_str(), GetStringOrEmpty(IDS_SAVE_CAPTION), MB_YESNO | MB_ICONWARNING) !=
                IDYES)
                continue;
        }
        ClassDesc* cd = GetClassDesc();
        const Class_ID type = cd ? cd->SubClassID() : Class_ID(0x74f93a02, 0x1eb34000);
        const IOResult result = WritePreset(this, state, IconsForChoice(state, type), path);
        if (result != IO_OK)
            Tell(IDS_CANNOT_CREATE_FILE, MB_OK | MB_ICONWARNING | MB_TASKMODAL, GetActiveWindow());
        else
            Tell(IDS_FILE_CREATED, MB_OK | MB_TASKMODAL);
        // A failed write ends the command too, after its message.
        return;
    }
}

// Cancelling the caution or the preset list leaves the operator as it was, since LoadPresetInto is
// the first call meant to change it.
void PFDataOperator::LoadPreset() {
    if (!m_control) return;
    HWND main = GetCOREInterface()->GetMAXHWnd();
    // The caution names, before anything changes, the links of other
    // operators that the load will cut: it removes the items they read.
    std::string caution;
    const std::vector<std::string> cut = LinksALoadCuts(this);
    if (!cut.empty()) {
        caution = GetStringOrEmpty(cut.size() == 1 ? IDS_LOAD_CUTS_LINK : IDS_LOAD_CUTS_LINKS);
        // The box grows with its text: past a screenful its buttons would
        // leave the screen, so a long list ends in a count of the rest.
        constexpr size_t kListedLinks = 12;
        // With 15 links, 12 are listed and the line "... and 3 more" follows; with exactly 12
        // there is no such line.
        for (size_t k = 0; k < cut.size() && k < kListedLinks; ++k) caution += "\n" + cut[k];
        if (cut.size() > kListedLinks) caution += "\n... and " + std::to_string(cut.size() - kListedLinks) + " more";
        caution += "\n\n";
    }
    caution += GetStringOrEmpty(IDS_LOAD_FLUSHES_UNDO);
    if (MessageBox(main, caution.c_str(), GetStringOrEmpty(IDS_CORVANE), MB_OKCANCEL) != IDOK) return;
    PresetFilters filters;
    // Exactly one of the two filters is set, so a test is offered test presets and an operator
    // those for operators.
    filters.operatorKindsOnly = !IsTest();
    filters.testKindsOnly = IsTest();
    PFPresetCustomDesc* chosen = ChoosePreset(main, filters);
    if (!chosen) return;
    // The category sits above the low 16 bits of the choice: 0x00030005 gives 3. It is read after
    // ChoosePreset so that it belongs to the preset just picked; category 0 passes an empty name
    // on.
    const int category = ThePresetChoice() >> 16;
    const std::string categoryName = category > 0 ? thePresetLoadRegistry().GetCategoryName(category) : std::string();
    if (!LoadPresetInto(this, chosen, categoryName)) {
        std::string text = GetStringOrEmpty(IDS_CANNOT_LOAD_PRESET);
        // The name is put in by replacement, not by formatting, so a percent sign in it does no
        // harm and a text without "%s" is shown unchanged.
        if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, chosen->ClassName());
        MessageBox(main, text.c_str(), GetStringOrEmpty(IDS_LOAD_PRESET_CAPTION), MB_OK | MB_ICONWARNING);
        return;
    }
    // The load can change values of the Control block, such as the icon flag, so the open rollout
    // has to be brought up to date.
    RefreshControlRollout();
}

}  // namespace RADudeda
