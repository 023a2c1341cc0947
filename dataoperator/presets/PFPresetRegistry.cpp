// Preset discovery, the two registries and the seeding of a fresh user's
// preset folder (see the header).
//
// Every preset folder is scanned: an empty or missing folder is passed over
// and never hides the folders after it. Files are taken in the order of their
// names, so a scan is the same on every file system.
#include "dataoperator/presets/PFPresetRegistry.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/CVNFileReports.h"
#include "core/CVNFiles.h"
#include "dataoperator/module/CorvaneKestrumModule.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace fs = std::filesystem;

namespace {

// Turns preset files on disk into descriptors grouped by category, and sets up the default folder
// they are read from. Class discovery and the filtered scans both pass through ScanInto, which
// reads each file's header, decides whether to take it and hands the accepted ones to AddPreset.
// The first call of ScanPresets seeds the folder, runs the discovery and keeps the result in
// file-level state, so later calls do no disk work. The registry owns its descriptors, while the
// class list holds bare pointers into group 0 of the class registry. That group must therefore
// outlive every user of the list.
constexpr const char* kPresetExtension = ".pfp";
constexpr const char* kSkipTitle = "Preset skipped";

// The class ids of the module's own classes: a preset must not take one.
bool IsModuleClassID(Class_ID id) {
    // This range is refused even when no listed module class uses the id. DrawPresetClassID avoids
    // the same fourteen values when it draws an id for a new file, so the two ranges must stay in
    // step.
    if (id.PartB() == kPresetClassWord && id.PartA() >= 0x73626c01 && id.PartA() <= 0x73626c0e) return true;
    for (int i = 0; i < NumModuleClasses(); ++i)
        if (ClassDesc* cd = ModuleClass(i); cd && cd->ClassID() == id) return true;
    return false;
}

void LogSkipped(const std::string& path, const std::string& reason) {
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, kSkipTitle, "%s: %s", path.c_str(), reason.c_str());
}

// The "*.pfp" files of a folder in name order; none for a missing or unreadable folder.
std::vector<fs::path> PresetFilesOf(const std::string& folder, bool& readable) {
    // A walk that fails midway ends the loop and keeps the files gathered up to then.
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    readable = !ec;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // name. The match is case-sensitive, so "a.PFP" is passed over, while a bare ".pfp" gets
        // through and is turned away in ScanInto.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, kPresetExtension) != 0) continue;
        std::error_code typeError;
        // A folder whose name ends in the extension is no preset file.
        if (it->is_directory(typeError)) continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Looks one level down only and returns bare names; the caller joins them to the folder and uses
// them as category names too.
std::vector<std::string> SubFoldersOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// How a scan treats what it finds: discovery makes classes of the presets
// saved as operators; the chooser applies its filters.
enum class ScanMode { Classes, Filtered };

// Both scan modes share the reading of files and the report, and differ only in the test a header
// must pass. The answer tells whether the folder held preset files, not whether one was accepted.
bool ScanInto(PFPresetRegistry& registry, const std::string& folder, const std::string& category,
              const PresetFilters& filters, ScanMode mode, std::vector<PresetScanEntry>* report) {
    bool readable = false;
    const std::vector<fs::path> files = PresetFilesOf(folder, readable);
    for (const fs::path& file : files) {
        const std::string fileName = file.filename().string();
        PresetScanEntry entry;
        // Plain joining, so `folder` must already end with a separator.
        entry.path = folder + fileName;
        entry.category = category;
        // Works on `entry` by reference, so a refusal reports whatever is filled in at that
        // moment; before the header is read, the type and class id are still the defaults.
        // `logged` is false for ordinary outcomes, which then reach only the report and leave no
        // note in the class directory.
        auto skip = [&](const std::string& reason, bool logged) {
            entry.skipped = true;
            entry.reason = reason;
            if (logged) LogSkipped(entry.path, reason);
            if (report) report->push_back(entry);
            // A scene that names the class this file would have made says
            // which file it was and why it was skipped.
            if (mode == ScanMode::Classes && logged && fileName.size() > 4)
                GetClassDirectory().NoteWithheldClass(
                    entry.classID, fileName.substr(0, fileName.size() - 4),
                    "Its preset file \"" + entry.path + "\" was skipped: " + reason + ".");
        };
        // A file called ".pfp" has no name.
        if (fileName.size() == 4) {
            skip("no preset name", false);
            continue;
        }
        Corvane::CVNPresetDesc header;
        {
            // The capture's text serves as the reason for the refusal, so it has to be read inside
            // this block, before the capture is destroyed.
            Corvane::FileReportCapture capture;
            if (Corvane::LoadCVNPresetDescFromFile(&header, entry.path.c_str()) != IO_OK) {
                skip(capture.Text().empty() ? "not a readable preset file" : capture.Text(), true);
                continue;
            }
        }
        entry.showInDepot = header.m_showInDepot;
        entry.type = header.m_operatorClassID;
        entry.classID = header.m_presetClassID;
        if (mode == ScanMode::Classes) {
            // Data presets leave before the id checks, so a clash of ids in one of them is neither
            // logged nor noted as a withheld class.
            if (!header.m_showInDepot) {
                skip("a data preset", false);
                continue;
            }
            if (IsModuleClassID(header.m_presetClassID)) {
                skip("its class id is one of the module's own classes", true);
                continue;
            }
            if (GetClassDirectory().FindClassEntry(0x50, header.m_presetClassID)) {
                skip("its class id is already registered", true);
                continue;
            }
        } else if (!PassesFilters(filters, header.m_showInDepot, header.m_operatorClassID)) {
            skip("not offered here", false);
            continue;
        }
        const int groupsBefore = registry.NumCategories();
        // AddPreset returns nothing, so a dropped duplicate is recognised by the count of group 0
        // standing still: 3 before and 3 after means refused. With no groups yet the value is -1
        // and the check is skipped, as the first preset cannot be a duplicate.
        const int countBefore = category.empty() && groupsBefore > 0 ? registry.Group(0)->Count() : -1;
        registry.AddPreset(category, header.m_presetClassID, header.m_operatorClassID,
                           fileName.substr(0, fileName.size() - 4), header.m_depotName.str(),
                           header.m_description.str(), entry.path, header.m_secondFlag,
                           MakeDepotBitmap(header.m_icon.data()), header.m_showInDepot);
        if (category.empty() && countBefore >= 0 && registry.Group(0)->Count() == countBefore) {
            // Not logged, hence no withheld-class note: the class does exist, made from the
            // earlier file.
            skip("its class id was found first in another file", false);
            continue;
        }
        if (report) report->push_back(entry);
    }
    return !files.empty();
}

// State of the one discovery per process, written by ScanPresets.
bool g_scanned = false;
std::vector<ClassDesc*> g_classList;
std::vector<PresetScanEntry> g_scanReport;
std::string g_exampleFolder;
// Kept apart from the string so that an empty folder name can be set on purpose, meaning no
// examples at all.
bool g_exampleFolderSet = false;

}  // namespace

// The set filters add up, and with none set everything passes. operatorKindsOnly with
// iconKindsOnly leaves only kTypeOperatorIcon; operatorClassesOnly with dataPresetsOnly leaves
// nothing.
bool PassesFilters(const PresetFilters& filters, bool showInDepot, Class_ID type) {
    if (filters.operatorClassesOnly && !showInDepot) return false;
    if (filters.dataPresetsOnly && showInDepot) return false;
    if (filters.operatorKindsOnly && !IsOperatorType(type)) return false;
    if (filters.testKindsOnly && !IsTestType(type)) return false;
    if (filters.iconKindsOnly && !IsIconType(type)) return false;
    return true;
}

// ---- groups and registries ----

void PFPresetGroup::SortByName() {
    // Sorting moves descriptors to new indexes, so a selection code taken before it may name
    // another preset afterwards.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const auto& a, const auto& b) { return std::strcmp(a->ClassName(), b->ClassName()) < 0; });
}

PFPresetRegistry::PFPresetRegistry() = default;
PFPresetRegistry::~PFPresetRegistry() = default;

PFPresetGroup* PFPresetRegistry::Group(int i) const {
    return i >= 0 && i < NumCategories() ? groups[static_cast<std::size_t>(i)].get() : nullptr;
}

std::string PFPresetRegistry::GetCategoryName(int i) const {
    return i >= 0 && i < NumCategories() ? names[static_cast<std::size_t>(i)] : std::string();
}

// The high 16 bits give the group and the low 16 the index: 0x00020003 is preset 3 of group 2.
// Negative codes are refused before the shift, and the masked index cannot be negative, so only
// its upper end is tested.
PFPresetCustomDesc* PFPresetRegistry::Find(int code) const {
    if (code < 0) return nullptr;
    PFPresetGroup* group = Group(code >> 16);
    const int index = code & 0xFFFF;
    return group && index < group->Count() ? (*group)[index] : nullptr;
}

void PFPresetRegistry::AddPreset(const std::string& category, Class_ID presetClass, Class_ID type,
                                 const std::string& name, const std::string& depotName, const std::string& description,
                                 const std::string& path, bool secondFlag, HBITMAP depotBitmap, bool showInDepot) {
    // Group 0 is made by the first preset of any category, so named categories start at 1.
    // `groups` and `names` run in parallel and must grow, move and clear together.
    if (groups.empty()) {
        groups.push_back(std::make_unique<PFPresetGroup>());
        names.emplace_back(".");
    }
    PFPresetGroup* group = nullptr;
    if (category.empty()) {
        group = groups[0].get();
        for (int i = 0; i < group->Count(); ++i) {
            if ((*group)[i]->ClassID() == presetClass) {
                // The registry took over the bitmap with the call, so a refused duplicate has to
                // free it here or it would leak.
                if (depotBitmap) DeleteObject(depotBitmap);
                return;
            }
        }
    } else {
        // Starts at 1 so that a category literally called "." cannot land in group 0, where
        // duplicates are dropped.
        for (std::size_t i = 1; i < names.size() && !group; ++i)
            if (names[i] == category) group = groups[i].get();
        if (!group) {
            groups.push_back(std::make_unique<PFPresetGroup>());
            names.push_back(category);
            group = groups.back().get();
        }
    }
    group->AddPreset(std::make_unique<PFPresetCustomDesc>(presetClass, type, name, depotName, category, description,
                                                          path, secondFlag, depotBitmap, showInDepot));
}

bool PFPresetRegistry::ScanFolder(const std::string& folder, const std::string& category, const PresetFilters& filters,
                                  std::vector<PresetScanEntry>* report) {
    return ScanInto(*this, folder, category, filters, ScanMode::Filtered, report);
}

// Adds to what the registry already holds; a caller that wants a fresh list calls Clear first.
// Folders go in ascending number, so for a class id found twice in group 0 the lower-numbered
// folder wins. Sub-folders of the same name in different preset folders share one category.
bool PFPresetRegistry::RebuildFromFolders(const PresetFilters& filters, std::vector<PresetScanEntry>* report) {
    bool allFound = true;
    for (int number = 0; number <= kMaxPresetFolder; ++number) {
        std::string folder;
        // A number with no folder does not count against the answer; an existing but empty folder
        // does.
        if (!GetPresetDirectory(folder, number)) continue;
        if (!ScanFolder(folder, "", filters, report)) allFound = false;
        if (filters.operatorClassesOnly) continue;
        for (const std::string& sub : SubFoldersOf(folder))
            if (!ScanFolder(folder + sub + "/", sub, filters, report)) allFound = false;
    }
    return allFound;
}

void PFPresetRegistry::SortAll() {
    for (auto& group : groups) group->SortByName();
    // Group 0 with at most one category beside it is already in order.
    if (groups.size() < 3) return;
    std::vector<std::size_t> order(groups.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i + 1;
    // Sorts positions rather than the groups, so both lists can be rebuilt alike. Names ".",
    // "Wind", "Ash" give the order 1, 2, which becomes 2, 1, and the result is ".", "Ash", "Wind".
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::strcmp(names[a].c_str(), names[b].c_str()) < 0; });
    std::vector<std::unique_ptr<PFPresetGroup>> sortedGroups;
    std::vector<std::string> sortedNames;
    sortedGroups.push_back(std::move(groups[0]));
    sortedNames.push_back(names[0]);
    for (std::size_t i : order) {
        sortedGroups.push_back(std::move(groups[i]));
        sortedNames.push_back(names[i]);
    }
    groups = std::move(sortedGroups);
    names = std::move(sortedNames);
}

// Destroys the descriptors, so pointers obtained from Find or Group end here. Clearing the class
// registry after ScanPresets would leave its class list dangling.
void PFPresetRegistry::Clear() {
    groups.clear();
    names.clear();
}

PFPresetRegistry& thePresetClassRegistry() {
    static PFPresetRegistry registry;
    return registry;
}

PFPresetRegistry& thePresetLoadRegistry() {
    static PFPresetRegistry registry;
    return registry;
}

// ---- discovery ----

const std::vector<ClassDesc*>& ScanPresets() {
    if (g_scanned) return g_classList;
    // Set before the work starts, so a call arriving from within the scan gets the still empty
    // list instead of starting a second scan.
    g_scanned = true;
    // Has to precede the discovery, or a fresh user's examples would not become classes until the
    // next start.
    SeedDefaultPresetFolder();
    PFPresetRegistry& registry = thePresetClassRegistry();
    DiscoverPresets(registry, &g_scanReport);
    // Null when not one preset was accepted; the list then stays empty.
    if (PFPresetGroup* group = registry.Group(0))
        for (int i = 0; i < group->Count(); ++i)
            if ((*group)[i]) g_classList.push_back((*group)[i]);
    return g_classList;
}

void DiscoverPresets(PFPresetRegistry& registry, std::vector<PresetScanEntry>* report) {
    for (int number = 0; number <= kMaxPresetFolder; ++number) {
        std::string folder;
        if (!GetPresetDirectory(folder, number)) continue;
        // The filters are left at their defaults because this mode does not consult them.
        ScanInto(registry, folder, "", PresetFilters{}, ScanMode::Classes, report);
    }
}

const std::vector<PresetScanEntry>& PresetScanReport() { return g_scanReport; }

// `colors` must hold 256 entries in rows: pixel (3, 2) is read from entry 35. The caller owns the
// bitmap returned; ScanInto passes it on to AddPreset.
HBITMAP MakeDepotBitmap(const COLORREF* colors) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Takes the screen's planes and depth, so that the bitmap can be selected into the memory
    // context made from the same screen.
    HBITMAP bitmap =
        CreateBitmap(16, 16, UINT(GetDeviceCaps(screen, PLANES)), UINT(GetDeviceCaps(screen, BITSPIXEL)), nullptr);
    if (bitmap && memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) SetPixel(memory, x, y, colors[16 * y + x]);
        // The bitmap must be out of the context before the context is deleted and the handle is
        // given away.
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    if (screen) ReleaseDC(nullptr, screen);
    return bitmap;
}

// ---- seeding ----

std::string ExamplePresetFolder() {
    if (g_exampleFolderSet) return g_exampleFolder;
    // The build keeps the module in plugins/ and the examples in presets/ beside it.
    Dl_info info{};
    // Asks the loader which binary holds this very function, which gives the module's own path and
    // not that of the host program.
    if (!dladdr(reinterpret_cast<void*>(&ExamplePresetFolder), &info) || !info.dli_fname) return {};
    fs::path module = fs::absolute(info.dli_fname);
    // Two steps up from the binary: /opt/app/plugins/m.so leads to /opt/app/presets.
    fs::path examples = module.parent_path().parent_path() / "presets";
    std::error_code ec;
    return fs::is_directory(examples, ec) ? examples.string() + "/" : std::string();
}

// Only matters to seeding that runs later, so it must be called before the first ScanPresets to
// affect discovery.
void SetExamplePresetFolder(const std::string& folder) {
    g_exampleFolder = folder;
    g_exampleFolderSet = true;
}

bool SeedDefaultPresetFolder() {
    std::string folder;
    if (!GetPresetDirectory(folder, 0)) return false;
    // Only the default folder is seeded; a configured one is the user's.
    if (folder != DefaultPresetDirectory()) return false;
    std::error_code ec;
    // An error while looking also ends the seeding: a folder whose state is unknown is treated as
    // one that exists.
    if (fs::exists(folder, ec) || ec) return false;
    // The folder appears whole or not at all: it is filled under a name of
    // its own and renamed, so that another process starting at the same time
    // never reads a half-copied example.
    fs::path target(folder);
    // A path ending in a separator has an empty filename; its parent is the same folder without
    // the separator. "/home/u/presets/" becomes "/home/u/presets", and the scratch folder is then
    // placed beside it rather than inside.
    if (!target.has_filename()) target = target.parent_path();
    const fs::path scratch =
        target.parent_path() / (".seeding-" + std::to_string(getpid()) + "-" + target.filename().string());
    // Clears what an earlier process with the same id may have left under this name.
    fs::remove_all(scratch, ec);
    if (!fs::create_directories(scratch, ec) || ec) {
        LogSkipped(folder, "the preset folder cannot be created: " + ec.message());
        return false;
    }
    const std::string examples = ExamplePresetFolder();
    // With no examples to copy, the user still gets an empty folder.
    if (!examples.empty()) {
        fs::copy(examples, scratch, fs::copy_options::recursive, ec);
        if (ec) LogSkipped(examples, "the example presets cannot be copied: " + ec.message());
    }
    fs::rename(scratch, target, ec);
    if (ec) {
        // Another process made the folder first; its copy stands.
        std::error_code ignored;
        // Uses its own error code, as a failed clean-up does not change the answer.
        fs::remove_all(scratch, ignored);
        return false;
    }
    return true;
}

}  // namespace RADudeda
