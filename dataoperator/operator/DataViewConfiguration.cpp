// The module's configuration file (DataViewConfiguration.h).
#include "dataoperator/operator/DataViewConfiguration.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Profile.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

constexpr const char* kDataViewSection = "DataView";
constexpr const char* kMiscSection = "Miscellaneous";
constexpr const char* kPresetsSection = "Presets";

// Ties a key of the file to the parameter it fills. Integer keys name no section because ReadInt
// and WriteInt use the Data View section for them.
struct IntParam {
    ConfigIntKey key;
    ParamID id;
};
// Flags carry their section, since they are spread over two of them, and need no default or range:
// ConfigFlagValue settles every text.
struct FlagParam {
    const char* section;
    const char* key;
    ParamID id;
};

// In the order the file is read and written.
const IntParam kWidth{{"Width", 751, PFDataOperator::kMinViewSize, PFDataOperator::kMaxViewSize, {}},
                      kCtl_PDViewWidth};
const IntParam kHeight{{"Height", 620, PFDataOperator::kMinViewSize, PFDataOperator::kMaxViewSize, {}},
                       kCtl_PDViewHeight};
// Missing gives 110, "-20" gives 0 and "250000" gives 100000.
const IntParam kDivider{{"DividerHeight", 110, 0, 100000, {}}, kCtl_PDViewDivider};
const FlagParam kShowParameters{kDataViewSection, "ShowParameters", kCtl_PDViewShowParameters};
const FlagParam kShowDepot{kDataViewSection, "ShowDepot", kCtl_PDViewShowDepot};
// The last 0 is the outside value: the setting is a choice and not a size, so "7" falls back to 0
// and not to the nearest bound, 3.
const IntParam kDescriptionType{{"DescriptionType", 0, 0, 3, 0}, kCtl_PDViewDescriptionType};
const FlagParam kDynamicNames{kMiscSection, "UseDynamicNamesForNew", kCtl_UseDynamicNamesForNew};
const FlagParam kAutoUpdateOnClose{kMiscSection, "AutoUpdateOnClose", kCtl_AutoUpdateOnDataViewClose};

// The size must leave room for the whole missing text, 28 characters and a terminator. A shorter
// buffer would cut it, the comparison in ClassifyConfigValue would fail and a missing key would
// pass for a present one.
std::string ReadValue(const std::string& path, const char* section, const char* key, int size) {
    std::string buffer(static_cast<size_t>(size), '\0');
    GetPrivateProfileString(section, key, kConfigMissingText, buffer.data(), DWORD(size), path.c_str());
    // Cuts the string at the terminator; otherwise it would keep its full buffer length and the
    // length test in GetPresetDirectory would pass for every value.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// No value means no SetValue call, so the parameter keeps what the block already holds.
void ReadInt(IParamBlock2* control, const std::string& path, const IntParam& p) {
    std::optional<int> value = ConfigIntValue(p.key, ReadValue(path, kDataViewSection, p.key.key, kConfigValueBuffer).c_str());
    if (value) control->SetValue(p.id, 0, *value);
}

void ReadFlag(IParamBlock2* control, const std::string& path, const FlagParam& p) {
    std::optional<bool> value = ConfigFlagValue(ReadValue(path, p.section, p.key, kConfigValueBuffer).c_str());
    if (value) control->SetValue(p.id, 0, *value ? 1 : 0);
}

// Writes the parameter as it stands; the range is applied when the value is read back.
bool WriteInt(IParamBlock2* control, const std::string& path, const IntParam& p) {
    std::string text = std::to_string(control->GetInt(p.id));
    return WritePrivateProfileString(kDataViewSection, p.key.key, text.c_str(), path.c_str()) != FALSE;
}

// Every nonzero value is written as "1", the one text that ConfigFlagValue reads back as true.
bool WriteFlag(IParamBlock2* control, const std::string& path, const FlagParam& p) {
    return WritePrivateProfileString(p.section, p.key, control->GetInt(p.id) ? "1" : "0", path.c_str()) != FALSE;
}

// A missing interface and a null folder both become an empty string, so callers have one case to
// test.
std::string PlugCfgDir() {
    Interface* ip = GetCOREInterface();
    const char* dir = ip ? ip->GetDir(APP_PLUGCFG_DIR) : nullptr;
    return dir ? dir : "";
}

}  // namespace

// ---- pure rules ----

ConfigKeyState ClassifyConfigValue(const char* text) {
    // The sentinel is compared as text, so a key that literally holds it also counts as missing.
    // Null is treated the same way.
    if (!text || std::strcmp(text, kConfigMissingText) == 0) return ConfigKeyState::Missing;
    return *text ? ConfigKeyState::Present : ConfigKeyState::Empty;
}

// Reading stops at the first character that is no digit: " -12px" gives -12 and "px" gives 0.
int ConfigTextToInt(const char* text) {
    if (!text) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + (*text - '0');
        // Capping after each digit keeps the next multiplication far inside long long, however
        // many digits follow. The cap is INT_MAX + 1, not INT_MAX, so that "-2147483648" still
        // reaches INT_MIN; a positive value at the cap is brought down to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The missing default is returned without a range check, so a table entry has to keep its default
// within its own bounds.
std::optional<int> ConfigIntValue(const ConfigIntKey& key, const char* text) {
    switch (ClassifyConfigValue(text)) {
        case ConfigKeyState::Missing:
            return key.missingDefault;
        case ConfigKeyState::Empty:
            return std::nullopt;
        case ConfigKeyState::Present:
            break;
    }
    int value = ConfigTextToInt(text);
    if (value >= key.minimum && value <= key.maximum) return value;
    // Must come before the nearest-bound rule, which would otherwise decide for keys that have an
    // outside value.
    if (key.outsideValue) return *key.outsideValue;
    return value < key.minimum ? key.minimum : key.maximum;
}

std::optional<bool> ConfigFlagValue(const char* text) {
    switch (ClassifyConfigValue(text)) {
        case ConfigKeyState::Missing:
            return true;
        case ConfigKeyState::Empty:
            return std::nullopt;
        case ConfigKeyState::Present:
            break;
    }
    // An exact text comparison, not a number: "01" and "true" both read as false.
    return std::strcmp(text, "1") == 0;
}

// ---- the file ----

std::string ConfigFilePath() {
    std::string dir = PlugCfgDir();
    if (dir.empty()) return {};
    return (std::filesystem::path(dir) / kConfigFileName).string();
}

// Each key is settled on its own, so an empty or damaged value does not keep the later ones from
// being read.
void ReadDataViewConfiguration(IParamBlock2* control) {
    if (!control) return;
    const std::string path = ConfigFilePath();
    ReadInt(control, path, kWidth);
    ReadInt(control, path, kHeight);
    ReadInt(control, path, kDivider);
    ReadFlag(control, path, kShowParameters);
    ReadFlag(control, path, kShowDepot);
    ReadInt(control, path, kDescriptionType);
    ReadFlag(control, path, kDynamicNames);
    ReadFlag(control, path, kAutoUpdateOnClose);
}

bool SaveDataViewConfiguration(IParamBlock2* control) {
    const std::string path = ConfigFilePath();
    if (!control || path.empty()) return false;
    // The writes run from left to right and are not undone. If DividerHeight fails, the new Width
    // and Height are already in the file and the later keys keep their old values.
    return WriteInt(control, path, kWidth) && WriteInt(control, path, kHeight) && WriteInt(control, path, kDivider) &&
           WriteFlag(control, path, kShowParameters) && WriteFlag(control, path, kShowDepot) &&
           WriteInt(control, path, kDescriptionType) && WriteFlag(control, path, kDynamicNames) &&
           WriteFlag(control, path, kAutoUpdateOnClose);
}

// Works on text alone and does not check that the folder exists. With the configuration folder
// "/cfg", the value "Presets" gives "/cfg/Presets/".
std::string PresetFolderFromValue(const std::string& value, const std::string& configFolder,
                                  const std::string& home) {
    std::string text = value;
    // Done first, so the tests below need to know only one separator and "~\Data" is recognised as
    // a home path.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path path;
    // The slash is dropped together with the tilde: joining a path that starts with "/" would
    // discard the home folder. Without a home folder the tilde is kept as an ordinary name under
    // the configuration folder.
    if (text.rfind("~/", 0) == 0 && !home.empty())
        path = std::filesystem::path(home) / text.substr(2);
    else if (!text.empty() && text.front() == '/')
        path = text;
    else
        path = std::filesystem::path(configFolder) / text;
    std::string folder = path.string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Number 0 reads "PresetDir" and number 3 reads "PresetDir3". On false, folder is left untouched.
bool GetPresetDirectory(std::string& folder, int number) {
    const std::string dir = PlugCfgDir();
    if (dir.empty() || number < 0 || number > kMaxPresetFolder) return false;
    std::string key = "PresetDir";
    if (number > 0) key += std::to_string(number);
    const std::string path = (std::filesystem::path(dir) / kConfigFileName).string();
    std::string value = ReadValue(path, kPresetsSection, key.c_str(), kPresetDirBuffer);
    // Both tests are needed: the missing text is itself longer than two characters, so length
    // alone would take it for a folder.
    if (value.size() > 2 && ClassifyConfigValue(value.c_str()) == ConfigKeyState::Present) {
        const char* home = std::getenv("HOME");
        folder = PresetFolderFromValue(value, dir, home ? home : "");
        return true;
    }
    if (number != 0) return false;
    folder = DefaultPresetDirectory();
    return true;
}

std::string DefaultPresetDirectory() {
    const std::string dir = PlugCfgDir();
    if (dir.empty()) return {};
    // The default folder's text ends with its separator; the path gets the
    // host's own separator instead.
    std::string name = GetStringOrEmpty(IDS_PRESETS_FOLDER);
    while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    return (std::filesystem::path(dir) / name).string() + std::string(1, std::filesystem::path::preferred_separator);
}

}  // namespace RADudeda
