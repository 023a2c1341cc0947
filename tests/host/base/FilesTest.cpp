// Profile files, paths and wildcard searches against a scratch folder.
#include "host/base/FileSystem.h"
#include "host/base/Profile.h"
#include "host/base/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Tests profile files, wildcard searches and path helpers on real files. Each test works in its
// own folder, named after the process id and the test, so that test processes running side by side
// do not collide. SetUp first removes what an earlier run may have left, and TearDown deletes the
// folder again. ProfileTest and FileSystemTest are two names for this one fixture, so both get the
// same helpers. Files are written and read in binary mode, which lets the tests compare line
// endings and blank lines exactly.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zava-base-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the next call reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

// Passed as the default on each read through ReadValue, so a missing key can be told from a key
// whose value is empty.
constexpr const char* kNotFound = "Configuration File Not Found";

// Reads one value and checks that the returned length is that of the text without its closing
// null. The size is what the call is told, not the real buffer length, so small values test
// truncation; it must not exceed 300.
std::string ReadValue(const char* section, const char* key, const std::string& path, DWORD size = 255) {
    char buffer[300];
    DWORD n = GetPrivateProfileString(section, key, kNotFound, buffer, size, path.c_str());
    EXPECT_EQ(n, std::strlen(buffer));
    return buffer;
}
}  // namespace

using ProfileTest = ScratchFolder;

TEST_F(ProfileTest, ReadsValuesDefaultsAndEmptyValues) {
    // The text mixes the forms a reader has to cope with: blanks around the equals sign are
    // dropped, the carriage return is not part of the value, and quotes are removed while the
    // blanks inside them stay.
    Write("CorvaneKestrum.ini",
          "; settings\r\n[DataView]\r\nWidth = 640\r\nEmpty=\r\nTwo=ab\r\nQuoted=\" x \"\r\n\r\n"
          "[Presets]\r\nPresetDir=/tmp/presets/\r\n");
    std::string ini = Path("CorvaneKestrum.ini");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"DataView", "Width", "640"},      {"dataview", "WIDTH", "640"},  // names ignore case
        {"DataView", "Empty", ""},         {"DataView", "Two", "ab"},     // present but empty: ""
        {"DataView", "Quoted", " x "},     {"Presets", "PresetDir", "/tmp/presets/"},
        {"DataView", "Height", kNotFound}, {"Miscellaneous", "Width", kNotFound},
        {"Presets", "Width", kNotFound},  // a key of another section
        {nullptr, "Width", kNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadValue(c.section, c.key, ini), c.expected) << c.key;
    EXPECT_EQ(ReadValue("DataView", "Width", Path("missing.ini")), kNotFound);
    EXPECT_EQ(GetPrivateProfileInt("DataView", "Width", 5, ini.c_str()), 640u);
    // "ab" does not start with a number, so the caller's default 5 comes back.
    EXPECT_EQ(GetPrivateProfileInt("DataView", "Two", 5, ini.c_str()), 5u);
}

TEST_F(ProfileTest, TruncatesToBufferWithoutSplittingCharacters) {
    Write("t.ini",
          "[S]\nK=abcdefgh\nU=ab\xC2\xB1"
          "cd\n");
    std::string ini = Path("t.ini");
    // The size includes the closing null, so 5 leaves room for four characters.
    EXPECT_EQ(ReadValue("S", "K", ini, 5), "abcd");
    EXPECT_EQ(ReadValue("S", "U", ini, 4), "ab");  // "±" does not fit whole in 3 bytes
    // The default is cut in the same way: 8 leaves seven characters.
    EXPECT_EQ(ReadValue("S", "Missing", ini, 8), "Configu");
    // Only the closing null fits here. The buffer starts with 'x' to prove that the null is really
    // written.
    char one[1] = {'x'};
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", one, 1, ini.c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(ProfileTest, WriteCreatesAndKeepsOtherLines) {
    std::string ini = Path("new.ini");
    // The file does not exist yet; the first write creates it.
    ASSERT_TRUE(WritePrivateProfileString("DataView", "Width", "800", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Miscellaneous", "AutoUpdateOnClose", "1", ini.c_str()));
    // The section is no longer the last one, so the new key has to go in after Width and not at
    // the end of the file.
    ASSERT_TRUE(WritePrivateProfileString("DataView", "Height", "600", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("dataview", "WIDTH", "1024", ini.c_str()));  // replaces, any case
    EXPECT_EQ(ReadValue("DataView", "Width", ini), "1024");
    EXPECT_EQ(ReadValue("DataView", "Height", ini), "600");
    EXPECT_EQ(ReadValue("Miscellaneous", "AutoUpdateOnClose", ini), "1");
    // Replacing a value keeps the section and key as first spelled, and a blank line separates a
    // newly added section.
    EXPECT_EQ(Read("new.ini"), "[DataView]\nWidth=1024\nHeight=600\n\n[Miscellaneous]\nAutoUpdateOnClose=1\n");

    Write("keep.ini", "; comment\n[Presets]\nPresetDir=a\n[DataView]\nWidth=1\n");
    std::string keep = Path("keep.ini");
    ASSERT_TRUE(WritePrivateProfileString("DataView", "ShowDepot", "0", keep.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Presets", "Gone", nullptr, keep.c_str()));  // absent: no change
    EXPECT_EQ(Read("keep.ini"), "; comment\n[Presets]\nPresetDir=a\n[DataView]\nWidth=1\nShowDepot=0\n");
    // A null value removes the key but leaves its section header in place.
    ASSERT_TRUE(WritePrivateProfileString("Presets", "PresetDir", nullptr, keep.c_str()));
    EXPECT_EQ(ReadValue("Presets", "PresetDir", keep), kNotFound);
    // A null key removes the whole section, header included.
    ASSERT_TRUE(WritePrivateProfileString("DataView", nullptr, nullptr, keep.c_str()));
    EXPECT_EQ(Read("keep.ini"), "; comment\n[Presets]\n");
    // Writing creates a missing file but not a missing folder.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", Path("no-such-folder/x.ini").c_str()));
}

TEST_F(ProfileTest, BackslashPathsReachTheFile) {
    std::string ini = Path("win.ini");
    std::string winPath = ini;
    // The value is written through the backslash path and read through the slash path. This shows
    // that both reach the same file, since a backslash is an ordinary character in a file name on
    // POSIX systems.
    std::replace(winPath.begin(), winPath.end(), '/', '\\');
    ASSERT_TRUE(WritePrivateProfileString("A", "B", "C", winPath.c_str()));
    EXPECT_EQ(ReadValue("A", "B", ini), "C");
}

using FileSystemTest = ScratchFolder;

TEST_F(FileSystemTest, WildcardSearchIgnoresCaseAndDotEntries) {
    Write("Fire.pfp", "");
    Write("FIREWORKS.PFP", "");
    Write("fire.txt", "");
    Write("water.pfp", "");
    fs::create_directory(dir / "FireFolder");
    std::string base = dir.string() + "\\";  // the modules join with a backslash

    // Joins the results in the order found, with a slash after folders, so one comparison checks
    // names, kinds and order together.
    auto names = [](const std::vector<FoundFile>& found) {
        std::string s;
        for (const FoundFile& f : found) s += f.name + (f.isFolder ? "/" : "") + ";";
        return s;
    };
    // Matching ignores case but the order goes by byte value: "FIREWORKS.PFP" comes before
    // "Fire.pfp" because 'I' is lower than 'i'.
    EXPECT_EQ(names(FindFiles((base + "fire*.pfp").c_str(), FindWhat::Files)), "FIREWORKS.PFP;Fire.pfp;");
    EXPECT_EQ(names(FindFiles((base + "fire*").c_str(), FindWhat::Folders)), "FireFolder/;");
    EXPECT_EQ(names(FindFiles((base + "*").c_str(), FindWhat::Both)),
              "FIREWORKS.PFP;Fire.pfp;FireFolder/;fire.txt;water.pfp;");
    EXPECT_EQ(names(FindFiles((base + "?ater.*").c_str())), "water.pfp;");
    EXPECT_TRUE(FindFiles((dir.string() + "/nothing/*").c_str()).empty());
    std::vector<FoundFile> found = FindFiles((base + "water*").c_str());
    ASSERT_EQ(found.size(), 1u);
    // The full path keeps the folder part as the caller wrote it, backslash included, and the file
    // functions accept it in that form.
    EXPECT_EQ(found[0].fullPath, base + "water.pfp");
    EXPECT_TRUE(DoesFileExist(found[0].fullPath.c_str()));

    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {{"*", "", true},          {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
                 {"*.pfc", "x.PFC", true}, {"??", "abc", false},     {"a?c", "ABC", true}};
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileSystemTest, ExistsCreateDeleteAndCurrentFolder) {
    Write("a.pfc", "x");
    EXPECT_TRUE(DoesFileExist(Path("a.pfc").c_str()));
    EXPECT_FALSE(DoesFileExist(dir.string().c_str()));  // a folder is not a file
    EXPECT_FALSE(DoesFileExist(Path("b.pfc").c_str()));
    EXPECT_FALSE(DoesFileExist(""));

    EXPECT_EQ(HostCreateDirectory(Path("Presets").c_str()), CreateFolderResult::Created);
    EXPECT_EQ(HostCreateDirectory(Path("Presets").c_str()), CreateFolderResult::AlreadyExists);
    EXPECT_EQ(HostCreateDirectory(Path("a.pfc").c_str()), CreateFolderResult::Failed);  // a file is there
    EXPECT_EQ(HostCreateDirectory(Path("x/y/z").c_str()), CreateFolderResult::Failed);  // parent missing
    EXPECT_TRUE(DoesFolderExist(Path("Presets").c_str()));

    // The file is deleted only now because the folder check above needs it in the way. The second
    // call fails since nothing is left to delete.
    EXPECT_TRUE(HostDeleteFile(Path("a.pfc").c_str()));
    EXPECT_FALSE(HostDeleteFile(Path("a.pfc").c_str()));
    EXPECT_FALSE(HostDeleteFile(Path("Presets").c_str()));  // never a folder

    // The current folder belongs to the whole process. It is put back at the end, because TearDown
    // deletes the scratch folder and later tests would be left in a missing one. The checks in
    // between use EXPECT, so a failure there still reaches the restore.
    std::string before = HostGetCurrentDirectory();
    ASSERT_TRUE(HostSetCurrentDirectory(dir.string().c_str()));
    // The system reports the resolved path, so the expected one is resolved too in case the
    // temporary folder is reached through a symbolic link.
    EXPECT_EQ(fs::path(HostGetCurrentDirectory()), fs::canonical(dir));
    EXPECT_FALSE(HostSetCurrentDirectory(Path("missing").c_str()));
    ASSERT_TRUE(HostSetCurrentDirectory(before.c_str()));
}

TEST(SplitFilenameTest, FolderBaseAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
    } cases[] = {
        {"C:\\cache\\frames.pfc", "C:\\cache", "frames", ".pfc"},
        {"/tmp/a.b/c.pfc", "/tmp/a.b", "c", ".pfc"},
        {"\\frames.pfc", "", "frames", ".pfc"},  // names beginning with a backslash
        {"frames", "", "frames", ""},
        {"dir\\", "dir", "", ""},
        {"dir\\.pfc", "dir", "", ".pfc"},  // empty base: the caller names it
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // New strings for each case keep a result of the case before from hiding an output that
        // was not set.
        CStr folder, base, ext;
        SplitFilename(c.path, &folder, &base, &ext);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
    SplitFilename("a\\b.c", nullptr, nullptr, nullptr);  // outputs are optional
}
