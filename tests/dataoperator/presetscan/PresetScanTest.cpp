// Discovery of the preset folders and the two registries: every folder is
// scanned whatever the ones before it hold, class ids are taken once among
// the top folders only, categories are one level of sub-folders, a ".pfp"
// without a name is never listed, the order is byte-wise and stable, the five
// filters, damaged files and class ids the module owns are skipped with one
// log entry each, and the depot picture is the header's icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dataoperator/presets/PFPresetRegistry.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"

using namespace RADudeda;
using namespace preset_test;
namespace fs = std::filesystem;

namespace {

// Group 0 holds the presets found directly in the preset folders; sub-folder categories start at
// group 1.
std::vector<std::string> ClassNames(const PFPresetRegistry& registry) { return NamesOf(registry.Group(0)); }

class PresetDiscovery : public ::testing::Test {
protected:
    // Built with the fixture, so the fixed classes are filed before a test body writes its first
    // preset and are taken out again after the body has ended.
    ModuleClassesFiled classes;
};

TEST_F(PresetDiscovery, AnEmptyFolderHidesNoLaterFolder) {
    PresetConfig config;
    fs::create_directories(config.Folder("zero"));
    // Two folders hold nothing in different ways: "zero" exists but is empty, and "missing" is
    // named but never created. Each stands before a folder with a preset, so a scan that stopped
    // at either would lose "Three".
    config.Name({"zero", "one", "missing", "three"});
    WritePreset(config.Folder("one") / "One.pfp", {true, 0x101});
    WritePreset(config.Folder("three") / "Three.pfp", {true, 0x103});
    // An empty category before a full one.
    fs::create_directories(config.Folder("one") / "Empty");
    WritePreset(config.Folder("one") / "Full" / "Data.pfp", {false, 0x104});

    PFPresetRegistry found;
    DiscoverPresets(found);
    EXPECT_EQ(ClassNames(found), (std::vector<std::string>{"One", "Three"}));

    PFPresetRegistry load;
    // The result is false although presets were loaded, so a caller must not read false as an
    // empty registry.
    EXPECT_FALSE(load.RebuildFromFolders(PresetFilters{})) << "some folders hold nothing";
    EXPECT_EQ(ClassNames(load), (std::vector<std::string>{"One", "Three"}));
    // Two counts group 0 and "Full". "Empty" comes to no category, as no preset was found in it,
    // and so "Full" gets number 1.
    ASSERT_EQ(load.NumCategories(), 2);
    EXPECT_EQ(load.GetCategoryName(1), "Full");
    EXPECT_EQ(NamesOf(load.Group(1)), (std::vector<std::string>{"Data"}));
}

TEST_F(PresetDiscovery, ClassIdsAreTakenOnceInTheTopFoldersOnly) {
    PresetConfig config;
    config.Name({"zero", "one"});
    WritePreset(config.Folder("zero") / "a.pfp", {true, 0x200});
    WritePreset(config.Folder("zero") / "b.pfp", {true, 0x200});
    WritePreset(config.Folder("one") / "c.pfp", {true, 0x200});
    WritePreset(config.Folder("zero") / "Fire" / "d.pfp", {true, 0x200});
    WritePreset(config.Folder("zero") / "Fire" / "e.pfp", {true, 0x200});

    PFPresetRegistry found;
    std::vector<PresetScanEntry> report;
    DiscoverPresets(found, &report);
    // This depends on the scan order: a.pfp must be met before b.pfp within "zero", and "zero"
    // before "one".
    EXPECT_EQ(ClassNames(found), (std::vector<std::string>{"a"})) << "the first file found wins";
    const auto duplicates =
        std::count_if(report.begin(), report.end(), [](const PresetScanEntry& e) { return e.skipped; });
    EXPECT_EQ(duplicates, 2);

    PFPresetRegistry load;
    load.RebuildFromFolders(PresetFilters{});
    EXPECT_EQ(ClassNames(load), (std::vector<std::string>{"a"}));
    ASSERT_EQ(load.NumCategories(), 2);
    EXPECT_EQ(NamesOf(load.Group(1)), (std::vector<std::string>{"d", "e"})) << "a category keeps both";
}

TEST_F(PresetDiscovery, OneLevelOfCategoriesSharedAcrossFolders) {
    PresetConfig config;
    config.Name({"zero", "one"});
    WritePreset(config.Folder("zero") / "Fire" / "Smoke.pfp", {false, 0x301});
    WritePreset(config.Folder("one") / "Fire" / "Ash.pfp", {false, 0x302});
    WritePreset(config.Folder("zero") / "Fire" / "Deep" / "Ember.pfp", {false, 0x303});
    WritePreset(config.Folder("one") / "Water" / "Rain.pfp", {false, 0x304});

    PFPresetRegistry load;
    load.RebuildFromFolders(PresetFilters{});
    // Folders are scanned in their configured order, so Smoke from "zero" is met before Ash from
    // "one". Sorting puts Ash at position 0 and Smoke at 1, which the id lookups below rely on.
    load.SortAll();
    ASSERT_EQ(load.NumCategories(), 3);
    EXPECT_EQ(load.GetCategoryName(0), ".");
    EXPECT_EQ(load.GetCategoryName(1), "Fire");
    EXPECT_EQ(NamesOf(load.Group(1)), (std::vector<std::string>{"Ash", "Smoke"})) << "sub-sub-folders are not read";
    EXPECT_EQ(load.GetCategoryName(2), "Water");
    // Group 0 exists under the name "." even when no top folder holds a preset, so category
    // numbers do not shift.
    EXPECT_EQ(load.Group(0)->Count(), 0);
    // An id is the category number in the high 16 bits plus the position in the group: (1 << 16) +
    // 1 is 65537, the second preset of "Fire". Its path still leads to the folder the file came
    // from, although the category is shared.
    EXPECT_EQ(load.Find((1 << 16) + 1)->Path(), (config.Folder("zero") / "Fire" / "Smoke.pfp").string());
    // Three ids out of range give null: a negative one, category 3 where the last is 2, and
    // position 2 in a group of two.
    EXPECT_EQ(load.Find(-1), nullptr);
    EXPECT_EQ(load.Find((3 << 16) + 0), nullptr);
    EXPECT_EQ(load.Find((1 << 16) + 2), nullptr);
}

TEST_F(PresetDiscovery, AFileCalledDotPfpIsNeverListed) {
    PresetConfig config;
    config.Name({"zero"});
    // A valid preset, so nothing but its name can keep it out. std::filesystem takes ".pfp" as a
    // stem with no extension.
    WritePreset(config.Folder("zero") / ".pfp", {true, 0x401});
    WritePreset(config.Folder("zero") / "a.pfp", {true, 0x402});
    WritePreset(config.Folder("zero") / "Cat" / ".pfp", {false, 0x403});

    PFPresetRegistry found;
    DiscoverPresets(found);
    EXPECT_EQ(ClassNames(found), (std::vector<std::string>{"a"}));
    PFPresetRegistry load;
    load.RebuildFromFolders(PresetFilters{});
    EXPECT_EQ(ClassNames(load), (std::vector<std::string>{"a"}));
    EXPECT_EQ(load.NumCategories(), 1) << "a category is made by its first preset; its nameless file is none";
}

TEST_F(PresetDiscovery, SortingIsByteWiseCaseSensitiveAndKeepsGroupZeroFirst) {
    PresetConfig config;
    config.Name({"zero"});
    // Each file gets its own class word, so none can be dropped as a duplicate. The names need a
    // file system that tells case apart; otherwise "B.pfp" would overwrite "b.pfp".
    ULONG word = 0x500;
    for (const char* name : {"b", "B", "a", "_x", "A", "ab"})
        WritePreset(config.Folder("zero") / (std::string(name) + ".pfp"), {false, ++word});
    for (const char* category : {"beta", "Alpha", "alpha"})
        WritePreset(config.Folder("zero") / category / "p.pfp", {false, ++word});

    PFPresetRegistry load;
    load.RebuildFromFolders(PresetFilters{});
    load.SortAll();
    // By byte value 'A' is 65, 'B' 66, '_' 95, 'a' 97 and 'b' 98, so the underscore falls between
    // the capitals and the small letters. "ab" follows its own prefix "a" and precedes "b".
    EXPECT_EQ(ClassNames(load), (std::vector<std::string>{"A", "B", "_x", "a", "ab", "b"}));
    ASSERT_EQ(load.NumCategories(), 4);
    EXPECT_EQ(load.GetCategoryName(0), ".");
    EXPECT_EQ(load.GetCategoryName(1), "Alpha");
    EXPECT_EQ(load.GetCategoryName(2), "alpha");
    EXPECT_EQ(load.GetCategoryName(3), "beta");
    // Each group moved with its name.
    for (int c = 1; c < 4; ++c) EXPECT_EQ(load.Find(c << 16)->PresetCategory(), load.GetCategoryName(c));
}

TEST_F(PresetDiscovery, TheFiveFilters) {
    PresetConfig config;
    config.Name({"zero"});
    // Every kind saved both ways: O operator, I Data Icon, T test, X Test Icon; c class, d data preset.
    struct Saved {
        // The first letter stands for the type and the second for showInDepot, so the expected
        // lists below can be read off the names.
        const char* name;
        bool showInDepot;
        Class_ID type;
    };
    const Saved saved[] = {{"Oc", true, kOperatorType},     {"Od", false, kOperatorType},
                           {"Ic", true, kOperatorIconType}, {"Id", false, kOperatorIconType},
                           {"Tc", true, kTestType},         {"Td", false, kTestType},
                           {"Xc", true, kTestIconType},     {"Xd", false, kTestIconType}};
    ULONG word = 0x600;
    for (const Saved& s : saved)
        WritePreset(config.Folder("zero") / (std::string(s.name) + ".pfp"), {s.showInDepot, ++word, s.type});

    struct Case {
        const char* label;
        PresetFilters filters;
        std::vector<std::string> offered;
    };
    // The flags are given by position: saved as a class, saved as data, operator kinds, test
    // kinds, icon kinds. Flags that are set narrow the list together: data alone leaves Id, Od, Td
    // and Xd, and adding icon kinds leaves Id and Xd. An icon type counts both as an icon and as
    // its operator or test kind.
    const Case cases[] = {
        {"none", {}, {"Ic", "Id", "Oc", "Od", "Tc", "Td", "Xc", "Xd"}},
        {"operator classes only", {true, false, false, false, false}, {"Ic", "Oc", "Tc", "Xc"}},
        {"data presets only", {false, true, false, false, false}, {"Id", "Od", "Td", "Xd"}},
        {"operator kinds only", {false, false, true, false, false}, {"Ic", "Id", "Oc", "Od"}},
        {"test kinds only", {false, false, false, true, false}, {"Tc", "Td", "Xc", "Xd"}},
        {"icon kinds only", {false, false, false, false, true}, {"Ic", "Id", "Xc", "Xd"}},
        // The "Data Preset" entries' combinations.
        {"data presets of operator kinds", {false, true, true, false, false}, {"Id", "Od"}},
        {"data presets of icon kinds", {false, true, false, false, true}, {"Id", "Xd"}},
    };
    for (const Case& c : cases) {
        PFPresetRegistry load;
        load.RebuildFromFolders(c.filters);
        // The expected lists are in byte order, so the comparison needs the sort.
        load.SortAll();
        EXPECT_EQ(ClassNames(load), c.offered) << c.label;
    }
}

TEST_F(PresetDiscovery, DamagedFilesAreSkippedWithOneLogEntryEachAndNoDialog) {
    PresetConfig config;
    config.Name({"zero"});
    const fs::path folder = config.Folder("zero");
    WritePreset(folder / "Good.pfp", {true, 0x701});
    std::string whole;
    {
        std::ifstream in(folder / "Good.pfp", std::ios::binary);
        // The empty braces make the end-of-stream iterator, so the whole file is read.
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Guards the cuts below: Head.pfp is a real truncation only if the whole file is longer than
    // 512 bytes.
    ASSERT_GT(whole.size(), 512u);
    WriteBytes(folder / "Empty.pfp", "");
    WriteBytes(folder / "Text.pfp", "this is not a compound file\n");
    WriteBytes(folder / "Half.pfp", whole.substr(0, whole.size() / 2));
    WriteBytes(folder / "Head.pfp", whole.substr(0, 512));
    const std::vector<std::string> damaged = {"Empty.pfp", "Half.pfp", "Head.pfp", "Text.pfp"};

    // Drops records left from before the scan, which would upset the counts.
    GetHostLog().Clear();
    PFPresetRegistry found;
    DiscoverPresets(found);
    EXPECT_EQ(ClassNames(found), (std::vector<std::string>{"Good"}));
    for (const std::string& name : damaged) {
        const std::string path = (folder / name).string();
        int entries = 0;
        for (const LogRecord& r : GetHostLog().Entries()) {
            // Records are matched by the full path, so an entry that does not name its file fails
            // the count just as a second entry for the same file does.
            if (r.text.find(path) == std::string::npos) continue;
            ++entries;
            EXPECT_FALSE(r.dialogFlag) << r.text;
            EXPECT_FALSE(r.dialogShown) << r.text;
        }
        EXPECT_EQ(entries, 1) << name;
    }
    // Also covers records that name none of the damaged files.
    for (const LogRecord& r : GetHostLog().Entries()) EXPECT_FALSE(r.dialogFlag) << r.text;

    // The chooser's scan passes over them the same way.
    GetHostLog().Clear();
    PFPresetRegistry load;
    load.RebuildFromFolders(PresetFilters{});
    EXPECT_EQ(ClassNames(load), (std::vector<std::string>{"Good"}));
    // The total is compared here, so an extra record about anything else fails too.
    EXPECT_EQ(GetHostLog().Entries().size(), damaged.size());
}

// A class the host already knows, standing for another module's.
class ForeignDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return "Foreign"; }
    SClass_ID SuperClassID() override { return 0x50; }
    // WritePreset pairs its class word with the same second word, so Taken.pfp, written with
    // 0x7777, has exactly this id.
    Class_ID ClassID() override { return Class_ID(0x7777, kPresetClassWord); }
    const TCHAR* Category() override { return ""; }
};

TEST_F(PresetDiscovery, APresetCannotTakeAClassIdTheHostKnows) {
    PresetConfig config;
    config.Name({"zero"});
    WritePreset(config.Folder("zero") / "Fixed.pfp", {true, 0x73626c01});
    WritePreset(config.Folder("zero") / "Marker.pfp", {true, 0x73626c0d});
    WritePreset(config.Folder("zero") / "Taken.pfp", {true, 0x7777});
    WritePreset(config.Folder("zero") / "Own.pfp", {true, 0x7778});
    // Static, so the address handed to the class directory stays good after the test body ends.
    static ForeignDesc foreign;
    // Differs from the number the fixture files its classes under, so the removal below takes out
    // this descriptor alone.
    constexpr int kForeignModule = 4321;
    ASSERT_TRUE(GetClassDirectory().AddClass(&foreign, kForeignModule, true));

    GetHostLog().Clear();
    PFPresetRegistry found;
    DiscoverPresets(found);
    // Taken out straight after the scan, so that 0x7777 is free again for later tests.
    GetClassDirectory().RemoveDllClasses(kForeignModule);
    EXPECT_EQ(ClassNames(found), (std::vector<std::string>{"Own"}));
    int entries = 0;
    for (const LogRecord& r : GetHostLog().Entries()) {
        EXPECT_FALSE(r.dialogFlag);
        if (r.text.find("Fixed.pfp") != std::string::npos || r.text.find("Marker.pfp") != std::string::npos ||
            r.text.find("Taken.pfp") != std::string::npos)
            ++entries;
    }
    EXPECT_EQ(entries, 3);
}

TEST_F(PresetDiscovery, TheDepotPictureIsTheHeadersIcon) {
    COLORREF colors[256];
    // Red equals the index, so all 256 colours differ and swapped rows and columns would show.
    // Pixel (3, 2) is index 35: red 35, green 220, blue 245.
    for (int i = 0; i < 256; ++i) colors[i] = RGB(i, 255 - i, (i * 7) & 0xFF);
    HBITMAP bitmap = MakeDepotBitmap(colors);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    // GetPixel reads through a device context, so the bitmap is selected into a memory one. The
    // old object is put back before the bitmap is deleted, because a bitmap must not be deleted
    // while selected.
    HGDIOBJ old = SelectObject(dc, bitmap);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (GetPixel(dc, x, y) != colors[16 * y + x]) ++wrong;
    EXPECT_EQ(wrong, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    // Through a file: the registered descriptor's picture is the header read back.
    PresetConfig config;
    config.Name({"zero"});
    WritePreset(config.Folder("zero") / "Icon.pfp", {true, 0x801});
    // The header is read with the core's own loader, apart from the registry, to give the
    // descriptor's picture something to be compared with.
    Corvane::CVNPresetDesc header;
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, (config.Folder("zero") / "Icon.pfp").string().c_str()),
              IO_OK);
    PFPresetRegistry found;
    DiscoverPresets(found);
    ASSERT_EQ(found.Group(0)->Count(), 1);
    HBITMAP depot = (*found.Group(0))[0]->DepotBitmap();
    ASSERT_NE(depot, nullptr);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, depot);
    wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (GetPixel(dc, x, y) != header.depotIcon(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    // The loop compares two readings of one file; this ties them to what was written. Pixel (3, 2)
    // is index 16 * 2 + 3 = 35, and WritePreset multiplies by index + 1, so the value is 0x010203
    // * 36 = 0x24486C.
    EXPECT_EQ(GetPixel(dc, 3, 2), COLORREF(0x010203 * 36 & 0xFFFFFF)) << "pixel 35 as written";
    SelectObject(dc, old);
    DeleteDC(dc);
}

}  // namespace
