// The module's configuration file, CorvaneKestrum.ini in the host's plug-in
// configuration folder: the Data View layout and the two editing options that
// every new Data Operator starts with (written back by "Save Preferences"),
// and the preset folders.
//
// The rules that turn a key's text into a value are pure functions here; the
// reading and writing go through the host's profile functions. Every read
// passes the text "Configuration File Not Found" as its default, so a key
// that answers it is missing (absent file, section or key) and takes the
// table's default; a key present with an empty value leaves the parameter at
// its block default. Integers read as atoi does (leading digits, 0 for none)
// and are then held in their parameter's range, so that a damaged file can
// never open an unusable window; flags are true exactly for "1".
//
// The eight Data View defaults are read at the end of a new operator's
// construction, never when loading (clones copy their source);
// SaveDataViewPreferences writes them back. GetPresetDirectory answers the
// preset folders for the preset code. The file's keys: docs/formats.md.
#pragma once

#include <optional>
#include <string>

class IParamBlock2;

namespace RADudeda {

inline constexpr const char* kConfigFileName = "CorvaneKestrum.ini";
inline constexpr const char* kConfigMissingText = "Configuration File Not Found";
// Read buffers: the Data View keys and the preset folders.
inline constexpr int kConfigValueBuffer = 64;
inline constexpr int kPresetDirBuffer = 255;
// The highest preset folder number (PresetDir1 .. PresetDir9; 0 is PresetDir).
inline constexpr int kMaxPresetFolder = 9;

// What one key of the file asks for.
enum class ConfigKeyState { Missing, Empty, Present };

// An integer key of the Data View section with its parameter's range.
struct ConfigIntKey {
    const char* key;
    int missingDefault;
    int minimum;
    int maximum;
    // Values outside the range give this instead of the nearest bound.
    std::optional<int> outsideValue;
};

// ---- pure rules ----

// The state of a value read with kConfigMissingText as default.
ConfigKeyState ClassifyConfigValue(const char* text);
// atoi's reading (leading blanks, a sign, digits; 0 for none), saturated to int.
int ConfigTextToInt(const char* text);
// The value to store for an integer key; none leaves the parameter as it is.
std::optional<int> ConfigIntValue(const ConfigIntKey& key, const char* text);
// The value to store for a flag key (missing: true; "1": true; else false);
// none for an empty value.
std::optional<bool> ConfigFlagValue(const char* text);

// ---- the file ----

// The file's full path: the plug-in configuration folder joined with the file
// name; empty when the host names no folder.
std::string ConfigFilePath();

// Reads the Data View keys into a new operator's "Control" block (missing
// file: every key its default).
void ReadDataViewConfiguration(IParamBlock2* control);
// Writes the block's Data View values as the defaults of new operators;
// false without block or when a write fails (the first failure ends it).
bool SaveDataViewConfiguration(IParamBlock2* control);

// A configured preset folder as the path it names, ending with a separator:
// either separator is accepted (a backslash becomes "/"), "~/" starts at the
// home folder and any other value that is not absolute is relative to the
// configuration folder.
std::string PresetFolderFromValue(const std::string& value, const std::string& configFolder,
                                  const std::string& home);

// Preset folder `number` (0 .. 9): the value of its key when it is longer than
// two characters (as PresetFolderFromValue reads it, with the home folder of
// $HOME); otherwise folder 0 is the "Riredove Zava Data Presets" folder inside
// the plug-in configuration folder and folders 1 to 9 do not exist (false).
// False also without a plug-in configuration folder or for a number outside
// 0 .. 9. Every folder answered ends with a separator.
bool GetPresetDirectory(std::string& folder, int number);
// The folder 0 stands for when no key names one; empty without a plug-in
// configuration folder.
std::string DefaultPresetDirectory();

}  // namespace RADudeda
