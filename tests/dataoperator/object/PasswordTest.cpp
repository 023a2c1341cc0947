// The Data View lock password: kept as a salted digest, checked against the
// digest, an older plain-text value still accepted until replaced, the
// default taken from the configuration file, and prompt buffers that start
// empty and are wiped after use.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../DataOpTestSupport.h"
#include "dataoperator/operator/DataViewPassword.h"
#include "host/scene/Interface.h"

using namespace RADudeda;
using namespace dataop_test;

// The stored value must pass the digest check and must not contain the default text anywhere. The
// text then has to match through the digest. The same words in lower case and an empty entry are
// both refused, so case counts and an empty entry is no way in.
TEST(Password, NewOperatorKeepsOnlyADigestOfTheDefault) {
    auto op = MakeOperator();
    const char* stored = op->ControlBlock()->GetStr(kCtl_DataViewPassword);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(IsPasswordDigest(stored));
    EXPECT_EQ(std::strstr(stored, "Copper Lanternfly"), nullptr);
    EXPECT_TRUE(op->CheckDataViewPassword("Copper Lanternfly"));
    EXPECT_FALSE(op->CheckDataViewPassword("copper lanternfly"));
    EXPECT_FALSE(op->CheckDataViewPassword(""));
}

TEST(Password, SettingReplacesTheDigestAndSaltsIt) {
    auto op = MakeOperator();
    ASSERT_TRUE(op->SetDataViewPassword("s3cret"));
    // Taken as a std::string copy because the second set below replaces the stored value it is
    // compared with.
    std::string first = op->ControlBlock()->GetStr(kCtl_DataViewPassword);
    EXPECT_TRUE(IsPasswordDigest(first.c_str()));
    EXPECT_EQ(first.find("s3cret"), std::string::npos);
    EXPECT_TRUE(op->CheckDataViewPassword("s3cret"));
    EXPECT_FALSE(op->CheckDataViewPassword("Copper Lanternfly"));
    // Setting the same text again leaves the salt as the difference between the two digests.
    ASSERT_TRUE(op->SetDataViewPassword("s3cret"));
    EXPECT_NE(first, op->ControlBlock()->GetStr(kCtl_DataViewPassword)) << "a new salt every time";
}

TEST(Password, PlainTextFromAnOlderSceneIsComparedAsText) {
    auto op = MakeOperator();
    // Written straight to the block, since SetDataViewPassword would turn the text into a digest.
    op->ControlBlock()->SetValue(kCtl_DataViewPassword, 0, "legacy");
    EXPECT_TRUE(op->CheckDataViewPassword("legacy"));
    // One character short and one too many, so a comparison that stops at the end of either string
    // would fail here.
    EXPECT_FALSE(op->CheckDataViewPassword("legac"));
    EXPECT_FALSE(op->CheckDataViewPassword("legacy!"));
    ASSERT_TRUE(op->SetDataViewPassword("legacy"));
    EXPECT_TRUE(IsPasswordDigest(op->ControlBlock()->GetStr(kCtl_DataViewPassword)));
    EXPECT_TRUE(op->CheckDataViewPassword("legacy"));
    // Damaged values never match.
    EXPECT_FALSE(PasswordMatches("$argon2id$garbage", "legacy"));
    EXPECT_FALSE(PasswordMatches(nullptr, "legacy"));
}

TEST(Password, DefaultComesFromTheConfigurationFile) {
    Interface* ip = GetCOREInterface();
    // The directory belongs to the shared interface, so it is put back at the end for the tests
    // that follow.
    std::string saved = ip->GetDir(APP_PLUGCFG_DIR);
    auto dir = std::filesystem::temp_directory_path() / ("dataop_cfg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ip->SetDir(APP_PLUGCFG_DIR, dir.string());
    EXPECT_EQ(DefaultDataViewPassword(), "Copper Lanternfly") << "without a file";
    {
        // The inner scope closes the stream, so the text is on disk before the default is read
        // again.
        std::ofstream ini(dir / "CorvaneKestrum.ini");
        ini << "[Miscellaneous]\nDefaultDataViewPassword=Amber Heron\n";
    }
    EXPECT_EQ(DefaultDataViewPassword(), "Amber Heron");
    // Made after the file is written, because a new operator takes its digest from the default in
    // force at creation.
    auto op = MakeOperator();
    EXPECT_TRUE(op->CheckDataViewPassword("Amber Heron"));
    EXPECT_FALSE(op->CheckDataViewPassword("Copper Lanternfly"));
    ip->SetDir(APP_PLUGCFG_DIR, saved);
    std::filesystem::remove_all(dir);
}

TEST(Password, PromptBuffersStartEmptyAndAreWiped) {
    PasswordEntry first;
    EXPECT_EQ(first.Buffer()[0], '\0');
    // The twelve characters leave the last byte of the buffer unwritten, and strncpy fills the
    // space between with zeros.
    std::strncpy(first.Buffer(), "typed before", first.Capacity() - 1);
    first.Clear();
    for (std::size_t i = 0; i < first.Capacity(); ++i) ASSERT_EQ(first.Buffer()[i], '\0') << i;
    PasswordEntry next;
    // Checks the full capacity, because text left behind a leading zero would not show in the
    // first byte.
    for (std::size_t i = 0; i < next.Capacity(); ++i) ASSERT_EQ(next.Buffer()[i], '\0') << i;
}
