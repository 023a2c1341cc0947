// The preset registries: saved presets found in the preset folders, grouped by
// category, each described by a PFPresetCustomDesc.
//
// Two registries exist. The class registry is filled once per process, at the
// first class-list query (ScanPresets): every preset saved as an operator or
// test directly in a preset folder becomes a class of the module, listed after
// the fixed classes (thePresetClassList). The load registry is emptied and
// refilled from the folders and their first-level sub-folders (the
// categories) each time the preset chooser fills its tree.
//
// Group 0 always holds the presets without a category and stays first; its
// name entry is ".". A class id is registered once in group 0 (the first file
// found wins); named categories keep every preset they find.
//
// A file that cannot be read is skipped with one log entry (never a dialog:
// one message box per damaged file would stop a start-up), as is a preset
// whose class id the module or the host already uses, which would otherwise
// make the host refuse the whole module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/base/ClassID.h"
#include "host/base/ColorRef.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "host/base/WinTypes.h"

class ClassDesc;

namespace RADudeda {

// The kinds of operator a preset is saved from (second word kPresetTypeWord).
constexpr ULONG kPresetTypeWord = 0x1eb34000;
constexpr ULONG kTypeOperator = 0x74f93a02;
constexpr ULONG kTypeOperatorIcon = 0x74f93a03;
constexpr ULONG kTypeTest = 0x74f93a04;
constexpr ULONG kTypeTestIcon = 0x74f93a05;
// The second word of every preset class id and of the module's operator classes.
constexpr ULONG kPresetClassWord = 0x1eb34200;

inline bool IsTestType(Class_ID type) {
    return type.PartB() == kPresetTypeWord && (type.PartA() == kTypeTest || type.PartA() == kTypeTestIcon);
}
inline bool IsOperatorType(Class_ID type) {
    return type.PartB() == kPresetTypeWord && (type.PartA() == kTypeOperator || type.PartA() == kTypeOperatorIcon);
}
inline bool IsIconType(Class_ID type) {
    return type.PartB() == kPresetTypeWord && (type.PartA() == kTypeOperatorIcon || type.PartA() == kTypeTestIcon);
}

// Which presets a scan takes; a set filter skips the presets it names.
struct PresetFilters {
    bool operatorClassesOnly = false;  // skips data presets
    bool dataPresetsOnly = false;      // skips presets saved as operator or test
    bool operatorKindsOnly = false;    // skips presets not saved from a Data Operator or Data Icon
    bool testKindsOnly = false;        // skips presets not saved from a Data Test or Test Icon
    bool iconKindsOnly = false;        // skips presets not saved from a Data Icon or Test Icon
};
// Whether a preset with this first header flag and type passes the filters.
bool PassesFilters(const PresetFilters& filters, bool showInDepot, Class_ID type);

// What one scan met, for "zavahost presets" and the tests.
struct PresetScanEntry {
    std::string path;
    std::string category;
    bool showInDepot = false;
    Class_ID type;
    Class_ID classID;
    bool skipped = false;
    std::string reason;  // why it was skipped
};

class PFPresetGroup {
public:
    int Count() const { return static_cast<int>(presets.size()); }
    PFPresetCustomDesc* operator[](int i) const { return presets[static_cast<std::size_t>(i)].get(); }
    void AddPreset(std::unique_ptr<PFPresetCustomDesc> desc) { presets.push_back(std::move(desc)); }
    // Ascending by class name, byte-wise and case-sensitive; equal names keep their order.
    void SortByName();

private:
    std::vector<std::unique_ptr<PFPresetCustomDesc>> presets;
};

class PFPresetRegistry {
public:
    PFPresetRegistry();
    ~PFPresetRegistry();
    PFPresetRegistry(const PFPresetRegistry&) = delete;
    PFPresetRegistry& operator=(const PFPresetRegistry&) = delete;

    int NumCategories() const { return static_cast<int>(groups.size()); }
    PFPresetGroup* Group(int i) const;
    // A copy of category name i ("." for group 0); empty outside the list.
    std::string GetCategoryName(int i) const;
    // The descriptor of a selection code (category << 16 | index), or null.
    PFPresetCustomDesc* Find(int code) const;

    // Registers one preset: empty category into group 0 unless a preset of the
    // same class id is there already, else into the named category (made on
    // first use). The registry owns the picture from here on.
    void AddPreset(const std::string& category, Class_ID presetClass, Class_ID type, const std::string& name,
                   const std::string& depotName, const std::string& description, const std::string& path,
                   bool secondFlag, HBITMAP depotBitmap, bool showInDepot);
    // Scans one folder (a path ending with a separator) for "*.pfp" files into
    // `category`. False when the folder holds no such file or cannot be read.
    bool ScanFolder(const std::string& folder, const std::string& category, const PresetFilters& filters,
                    std::vector<PresetScanEntry>* report = nullptr);
    // Fills the registry from every preset folder and its first-level
    // sub-folders (only the folders themselves with operatorClassesOnly).
    // Every folder is scanned; answers whether each scan found a file.
    bool RebuildFromFolders(const PresetFilters& filters, std::vector<PresetScanEntry>* report = nullptr);
    // Sorts each group by name, then the categories after group 0 by name.
    void SortAll();
    void Clear();

private:
    std::vector<std::unique_ptr<PFPresetGroup>> groups;
    std::vector<std::string> names;
};

PFPresetRegistry& thePresetClassRegistry();
PFPresetRegistry& thePresetLoadRegistry();

// Discovers the presets once per process and answers the preset classes (the
// class registry's group 0 in registration order). Later calls answer the
// same list.
const std::vector<ClassDesc*>& ScanPresets();
// The discovery itself: every preset saved as an operator or test directly in
// a preset folder, into group 0 of `registry` (ScanPresets uses the class
// registry). Files it cannot take are reported and, when the reason is worth
// telling, logged.
void DiscoverPresets(PFPresetRegistry& registry, std::vector<PresetScanEntry>* report = nullptr);
// What the discovery met (empty before it ran).
const std::vector<PresetScanEntry>& PresetScanReport();

// The 16 x 16 depot picture of a header icon (colours x + 16 y), drawn into a
// bitmap compatible with the screen; null when no bitmap can be made.
HBITMAP MakeDepotBitmap(const COLORREF* colors);

// ---- a fresh user's preset folder ----

// The examples the build writes ("presets" beside the plug-in folder); empty
// when the module cannot tell where it lies. Tests may name another folder.
std::string ExamplePresetFolder();
void SetExamplePresetFolder(const std::string& folder);
// When preset folder 0 is the default one and does not exist yet, makes it and
// copies the examples into it with their category sub-folders. Answers
// whether it made the folder; an existing folder is never touched.
bool SeedDefaultPresetFolder();

}  // namespace RADudeda
