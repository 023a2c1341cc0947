// The preset folders' account (see the header). It reads the folders again
// into a registry of its own, unfiltered, and takes the classes and the
// refusals from the discovery the module ran when it was loaded.
#include "dataoperator/presets/PresetReport.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/base/Strings.h"
#include "host/object/ClassDesc.h"

namespace RADudeda {

namespace {

const char* KindName(Class_ID type) {
    if (type.PartB() != kPresetTypeWord) return "unknown kind";
    switch (type.PartA()) {
        case kTypeOperator:
            return "Data Operator";
        case kTypeOperatorIcon:
            return "Data Icon";
        case kTypeTest:
            return "Data Test";
        case kTypeTestIcon:
            return "Test Icon";
        default:
            return "unknown kind";
    }
}

}  // namespace

std::string PresetFolderReport() {
    std::string text = "Preset folders\n";
    const std::string defaultFolder = DefaultPresetDirectory();
    // A folder's path taken by something else (a plain file) yields no
    // presets: that is said, or the list would only show "(none)".
    std::vector<std::string> notFolders;
    for (int number = 0; number <= kMaxPresetFolder; ++number) {
        std::string folder;
        if (!GetPresetDirectory(folder, number)) {
            text += FormatText("  %d  (none)\n", number);
            continue;
        }
        std::error_code ec;
        std::string bare = folder;
        while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
        const bool notFolder = std::filesystem::exists(bare, ec) && !std::filesystem::is_directory(bare, ec);
        if (notFolder) notFolders.push_back(bare);
        text += FormatText("  %d  %s%s%s\n", number, folder.c_str(), folder == defaultFolder ? "  (default)" : "",
                           notFolder ? "  (is a file, not a folder)" : "");
    }

    std::set<std::string> classPaths;
    for (ClassDesc* cd : ScanPresets())
        if (auto* preset = dynamic_cast<PFPresetCustomDesc*>(cd)) classPaths.insert(preset->Path());

    PFPresetRegistry registry;
    std::vector<PresetScanEntry> entries;
    registry.RebuildFromFolders(PresetFilters{}, &entries);

    text += "\nPresets\n";
    int found = 0;
    for (const PresetScanEntry& e : entries) {
        if (e.skipped) continue;
        ++found;
        text += FormatText("  %s  %s  %s  category \"%s\"  class (0x%08X,0x%08X)%s\n", e.path.c_str(),
                           e.showInDepot ? "operator" : "data preset", KindName(e.type),
                           e.category.empty() ? "." : e.category.c_str(), unsigned(e.classID.PartA()),
                           unsigned(e.classID.PartB()), classPaths.count(e.path) ? "  (a class of the module)" : "");
    }
    if (found == 0 && notFolders.empty()) text += "  (none)\n";
    for (const std::string& path : notFolders)
        text += FormatText("  (none: \"%s\" is a file, not a folder)\n", path.c_str());

    // A file passed over by both scans is listed once, with each reason.
    std::set<std::pair<std::string, std::string>> skipped;
    for (const PresetScanEntry& e : entries)
        if (e.skipped && e.reason != "its class id was found first in another file") skipped.insert({e.path, e.reason});
    for (const PresetScanEntry& e : PresetScanReport())
        if (e.skipped && e.reason != "a data preset") skipped.insert({e.path, e.reason});
    text += "\nSkipped\n";
    for (const auto& [path, reason] : skipped) text += "  " + path + ": " + reason + "\n";
    if (skipped.empty()) text += "  (none)\n";
    return text;
}

}  // namespace RADudeda
