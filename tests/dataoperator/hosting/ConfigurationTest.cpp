// The configuration file: the Data View defaults every new operator reads,
// writing them back, and the preset folders.
#include "tests/dataoperator/hosting/HostingTestSupport.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "dataoperator/operator/DataViewConfiguration.h"
#include "host/object/RemapDir.h"

namespace hosting_test {

using namespace RADudeda;

namespace {

// The eight values a new operator starts with.
struct ViewDefaults {
    int width, height, divider;
    bool showParameters, showDepot;
    int descriptionType;
    bool dynamicNames, autoUpdateOnClose;
};

ViewDefaults Read(PFDataOperator* op) {
    return {op->GetPDViewWidth(),         op->GetPDViewHeight(),          op->GetPDViewDivider(),
            op->GetPDViewShowParameters(), op->GetPDViewShowDepot(),       op->GetPDViewDescriptionType(),
            op->GetUseDynamicNamesForNew(), op->GetAutoUpdateOnDataViewClose()};
}

void Expect(const ViewDefaults& got, const ViewDefaults& want) {
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.divider, want.divider);
    EXPECT_EQ(got.showParameters, want.showParameters);
    EXPECT_EQ(got.showDepot, want.showDepot);
    EXPECT_EQ(got.descriptionType, want.descriptionType);
    EXPECT_EQ(got.dynamicNames, want.dynamicNames);
    EXPECT_EQ(got.autoUpdateOnClose, want.autoUpdateOnClose);
}

// Without the file: the file's defaults, description type 0 although the
// parameter's own default is 1.
constexpr ViewDefaults kFileDefaults{751, 620, 110, true, true, 0, true, true};

}  // namespace

TEST(Configuration, NewOperatorsReadTheDataViewKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: no file
        ViewDefaults want;
    };
    const std::string longDigits(200, '9');
    const std::string longValue = "[DataView]\nWidth=" + longDigits + "\nHeight=" + std::string(80, 'x') + "\n";
    const std::string binary("\x00\xff[DataView]\x00Width=\x01\x02\n\xfe\xfd=\n[\n=", 24);
    const Case cases[] = {
        {"absent file", std::nullopt, kFileDefaults},
        {"partial file", "[DataView]\nWidth=900\n", {900, 620, 110, true, true, 0, true, true}},
        {"only 1 is true", "[DataView]\nShowDepot=yes\nShowParameters=0\n[Miscellaneous]\nUseDynamicNamesForNew=true\n",
         {751, 620, 110, false, false, 0, false, true}},
        {"flags off", "[Miscellaneous]\nUseDynamicNamesForNew=0\nAutoUpdateOnClose=0\n",
         {751, 620, 110, true, true, 0, false, false}},
        // atoi gives 0 for a text without digits; the width then keeps its floor.
        {"not a number", "[DataView]\nWidth=abc\nHeight=700px\n", {50, 700, 110, true, true, 0, true, true}},
        // An empty value leaves the block default (description type 1), a
        // missing key takes the file default (0).
        {"empty value", "[DataView]\nDescriptionType=\nWidth=\n", {751, 620, 110, true, true, 1, true, true}},
        {"out of range", "[DataView]\nWidth=10\nHeight=999999\nDividerHeight=-5\nDescriptionType=7\n",
         {50, 100000, 0, true, true, 0, true, true}},
        {"in range", "[DataView]\nWidth=1200\nHeight=50\nDividerHeight=100000\nDescriptionType=2\n",
         {1200, 50, 100000, true, true, 2, true, true}},
        {"negative type", "[DataView]\nDescriptionType=-1\n", kFileDefaults},
        {"values longer than the buffer", longValue, {100000, 50, 110, true, true, 0, true, true}},
        {"damaged file", binary, kFileDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFolder folder;
        if (c.file) folder.Write(*c.file);
        auto op = MakeOperator();
        Expect(Read(op.get()), c.want);
    }
}

TEST(Configuration, ClonesKeepTheirSourcesValues) {
    ConfigFolder folder;
    folder.Write("[DataView]\nWidth=900\n");
    auto op = MakeOperator();
    folder.Write("[DataView]\nWidth=1000\n");
    HostPtr<PFDataOperator> clone(static_cast<PFDataOperator*>(CloneRefHierarchy(op.get())));
    EXPECT_EQ(clone->GetPDViewWidth(), 900);
    EXPECT_EQ(MakeOperator()->GetPDViewWidth(), 1000);
}

TEST(Configuration, SavedPreferencesAreReadBackAndOtherKeysStay) {
    ConfigFolder folder;
    folder.Write("[Miscellaneous]\nDefaultDataViewPassword=Amber Heron\n[Presets]\nPresetDir=/presets/own\n");
    auto op = MakeOperator();
    op->SetPDViewWidth(1024);
    op->SetPDViewHeight(768);
    op->SetPDViewDivider(0);
    op->SetPDViewShowParameters(false);
    op->SetPDViewShowDepot(true);
    op->SetPDViewDescriptionType(2);
    op->SetUseDynamicNamesForNew(false);
    op->SetAutoUpdateOnDataViewClose(false);
    ASSERT_TRUE(op->SaveDataViewPreferences());

    auto next = MakeOperator();
    Expect(Read(next.get()), {1024, 768, 0, false, true, 2, false, false});
    const std::string text = folder.Read();
    EXPECT_NE(text.find("DefaultDataViewPassword=Amber Heron"), std::string::npos) << text;
    EXPECT_NE(text.find("PresetDir=/presets/own"), std::string::npos) << text;
    EXPECT_NE(text.find("ShowParameters=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Width=1024"), std::string::npos) << text;
}

TEST(Configuration, AFolderThatCannotBeWrittenAnswersFalseAndKeepsTheFile) {
    auto op = MakeOperator();
    {
        // The folder lies below a plain file: nothing can be made there.
        ConfigFolder folder;
        std::ofstream(folder.dir / "plain") << "x";
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, (folder.dir / "plain" / "cfg").string());
        EXPECT_FALSE(op->SaveDataViewPreferences());
    }
    {
        // The file exists, but the user made it read-only: it is not replaced.
        ConfigFolder folder;
        const std::string old = "[DataView]\nWidth=900\n";
        folder.Write(old);
        ASSERT_EQ(chmod(folder.File().c_str(), 0444), 0);
        op->SetPDViewWidth(1300);
        EXPECT_FALSE(op->SaveDataViewPreferences());
        EXPECT_EQ(folder.Read(), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.dir), {}), 1) << "a scratch file stayed";
    }
}

// A configuration file that is a symbolic link (to a file kept elsewhere) is
// written through: the file it points to gets the values and keeps its mode,
// and the link stays.
TEST(Configuration, AConfigurationFileThatIsALinkWritesTheFileItPointsTo) {
    auto op = MakeOperator();
    ConfigFolder folder;
    const std::filesystem::path kept = folder.dir / "kept" / "zava.ini";
    std::filesystem::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << "[DataView]\nWidth=900\n";
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    std::filesystem::create_symlink(kept, folder.File());
    op->SetPDViewWidth(1300);
    EXPECT_TRUE(op->SaveDataViewPreferences());
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder.File()))) << "the link was replaced";
    EXPECT_NE(folder.Read().find("Width=1300"), std::string::npos) << folder.Read();
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(Configuration, PresetFolders) {
    ConfigFolder folder;
    folder.Write(
        "[Presets]\nPresetDir=ab\nPresetDir1=/presets/one\nPresetDir3=abc\nPresetDir5=\nPresetDir9=xy\n"
        "PresetDir10=/presets/ten\n");
    std::string found;
    // Two characters or fewer count as missing: folder 0 falls back to the
    // folder inside the configuration folder.
    ASSERT_TRUE(GetPresetDirectory(found, 0));
    EXPECT_EQ(found, (folder.dir / "Riredove Zava Data Presets").string() + "/");
    ASSERT_TRUE(GetPresetDirectory(found, 1));
    EXPECT_EQ(found, "/presets/one/");
    ASSERT_TRUE(GetPresetDirectory(found, 3));
    EXPECT_EQ(found, (folder.dir / "abc").string() + "/") << "relative to the configuration folder";
    for (int n : {2, 4, 5, 6, 7, 8, 9, 10, -1}) {
        found = "unchanged";
        EXPECT_FALSE(GetPresetDirectory(found, n)) << n;
        EXPECT_EQ(found, "unchanged") << n;
    }
    folder.Write("[Presets]\nPresetDir=/presets/main\n");
    ASSERT_TRUE(GetPresetDirectory(found, 0));
    EXPECT_EQ(found, "/presets/main/");
    GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, "");
    EXPECT_FALSE(GetPresetDirectory(found, 0)) << "no configuration folder";
}

}  // namespace hosting_test
