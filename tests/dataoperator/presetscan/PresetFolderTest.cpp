// The preset folders the configuration file names: which keys count, and how
// a configured value becomes a folder (either separator, "~/", a value
// relative to the configuration folder, a trailing separator added). The
// home folder the tests use is a temporary folder, never the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "dataoperator/operator/DataViewConfiguration.h"
#include "tests/dataoperator/hosting/HostingTestSupport.h"

using namespace RADudeda;
using hosting_test::ConfigFolder;

namespace {

// Sets $HOME for the test's lifetime.
class HomeFolder {
public:
    explicit HomeFolder(const std::string& path) {
        if (const char* old = std::getenv("HOME")) saved = old;
        setenv("HOME", path.c_str(), 1);
    }
    ~HomeFolder() {
        if (saved)
            setenv("HOME", saved->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> saved;
};

TEST(PresetFolders, ConfiguredValuesBecomeFoldersEndingWithASeparator) {
    ConfigFolder folder;
    HomeFolder home((folder.dir / "home").string());
    const std::string cfg = folder.dir.string();
    struct Row {
        const char* file;  // null: no configuration file
        int number;
        std::optional<std::string> expected;  // none: the folder does not exist
    };
    const std::string fallback = (folder.dir / "Riredove Zava Data Presets").string() + "/";
    const Row rows[] = {
        {nullptr, 0, fallback},
        {nullptr, 1, std::nullopt},
        {"[Presets]\nPresetDir=ab\n", 0, fallback},  // two characters count as missing
        {"[Presets]\nPresetDir1=ab\n", 1, std::nullopt},
        {"[Presets]\nPresetDir3=/presets/three/\n", 3, "/presets/three/"},  // without 1 and 2
        {"[Presets]\nPresetDir3=/presets/three/\n", 2, std::nullopt},
        {"[Presets]\nPresetDir=Configuration File Not Found\n", 0, fallback},  // the sentinel text
        {"[Presets]\nPresetDir1=/presets/one\n", 1, "/presets/one/"},  // the separator added
        {"[Presets]\nPresetDir2=~/mine\n", 2, (folder.dir / "home" / "mine").string() + "/"},
        {"[Presets]\nPresetDir4=shared\\fire\n", 4, cfg + "/shared/fire/"},  // relative, either separator
        {"[Presets]\nPresetDir5=C:\\presets\\own\\\n", 5, cfg + "/C:/presets/own/"},
        {"[Presets]\nPresetDir10=/presets/ten\n", 10, std::nullopt},
    };
    for (const Row& r : rows) {
        std::filesystem::remove(folder.File());
        if (r.file) folder.Write(r.file);
        std::string found = "unchanged";
        const bool exists = GetPresetDirectory(found, r.number);
        EXPECT_EQ(exists, r.expected.has_value()) << (r.file ? r.file : "no file") << " #" << r.number;
        EXPECT_EQ(found, r.expected.value_or("unchanged")) << (r.file ? r.file : "no file") << " #" << r.number;
    }
}

TEST(PresetFolders, TheRuleItself) {
    EXPECT_EQ(PresetFolderFromValue("/a/b", "/cfg", "/home/u"), "/a/b/");
    EXPECT_EQ(PresetFolderFromValue("\\a\\b\\", "/cfg", "/home/u"), "/a/b/");
    EXPECT_EQ(PresetFolderFromValue("~/p", "/cfg", "/home/u"), "/home/u/p/");
    EXPECT_EQ(PresetFolderFromValue("~/p", "/cfg", ""), "/cfg/~/p/") << "no home: relative like any other";
    EXPECT_EQ(PresetFolderFromValue("sub/dir", "/cfg", "/home/u"), "/cfg/sub/dir/");
}

}  // namespace
