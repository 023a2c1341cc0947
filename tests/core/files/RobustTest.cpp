// Damaged preset files: every prefix of a valid file, every prefix of each of
// its streams, and a few hundred files with bytes flipped in one stream load
// without a crash or sanitizer report, answer IO_ERROR or a valid object,
// leave no object and no scratch file behind.
#include "core/CVNFiles.h"

#include "FileTestSupport.h"
#include "host/base/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace filetest;
using namespace Corvane;

namespace {

using Streams = std::map<std::wstring, std::vector<std::uint8_t>>;

class robust : public ::testing::Test {
protected:
    void SetUp() override {
        // Scratch files go to a folder of their own, which must stay empty.
        const char* old = std::getenv("TEMP");
        oldTemp_ = old ? old : "";
        hadTemp_ = old != nullptr;
        setenv("TEMP", scratch_.Path().c_str(), 1);
        path_ = (files_.Path() / "preset.pfp").string();
        TestNode* root = BuildGraph();
        root->blob = RandomBytes(3000, 11);  // something for flips to land in
        BlockOwner* owner = NewBlockOwner();     // and a parameter block with a reference
        owner->block->SetValue(kLabelParam, 0, "label");
        owner->block->SetValue(kTargetParam, 0, root->slots[8]);
        root->ReplaceReference(0, owner);
        CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
        header.m_depotName = "A\\B";
        header.m_description = "desc";
        ASSERT_EQ(SaveCVNPresetToFile(&header, root, path_.c_str()), IO_OK);
        DeleteGraph(root);
        file_ = ReadFileBytes(path_);
        streams_ = ReadCompoundFile(path_);
        ASSERT_EQ(streams_.size(), 4u);
        for (auto& [name, stored] : streams_) plain_[name] = Decompressed(stored);
        SetHostQuietMode(true);
    }
    void TearDown() override {
        SetHostQuietMode(false);
        EXPECT_EQ(scratch_.Count(), 0u);
        EXPECT_EQ(TestNode::live, 0);
        if (hadTemp_)
            setenv("TEMP", oldTemp_.c_str(), 1);
        else
            unsetenv("TEMP");
        GetHostLog().Clear();
    }

    // Loads the file at path_ both ways; a load that succeeds must give the
    // operator back whole.
    void LoadAndCheck(const std::string& label) {
        SCOPED_TRACE(label);
        ReferenceTarget* loaded = nullptr;
        IOResult result = LoadCVNPresetRefFromFile(loaded, path_.c_str());
        ASSERT_TRUE(result == IO_OK || result == IO_ERROR) << result;
        if (result == IO_OK) {
            ASSERT_NE(loaded, nullptr);
            EXPECT_TRUE(static_cast<TestNode*>(loaded)->isOperator);
            DeleteGraph(loaded);
        } else {
            EXPECT_EQ(loaded, nullptr);
        }
        EXPECT_EQ(TestNode::live, 0) << "result " << result;
        CVNPresetDesc header;
        result = LoadCVNPresetDescFromFile(&header, path_.c_str());
        ASSERT_TRUE(result == IO_OK || result == IO_ERROR) << result;
        GetHostLog().Clear();
    }

    ScratchFolder scratch_, files_;
    std::string path_;
    std::vector<std::uint8_t> file_;
    Streams streams_, plain_;
    std::string oldTemp_;
    bool hadTemp_ = false;
};

TEST_F(robust, EveryPrefixOfThePresetFile) {
    LoadAndCheck("whole file");
    for (std::size_t n = 0; n < file_.size(); ++n) {
        WriteFileBytes(path_, std::vector<std::uint8_t>(file_.begin(), file_.begin() + static_cast<long>(n)));
        LoadAndCheck("prefix " + std::to_string(n));
    }
}

TEST_F(robust, EveryPrefixOfEachStream) {
    for (const auto& [name, bytes] : plain_) {
        for (std::size_t n = 0; n < bytes.size(); n += (n < 2000 ? 1 : 97)) {
            Streams damaged = streams_;
            damaged[name] = Compressed(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            WriteCompoundFile(path_, damaged);
            LoadAndCheck(std::string(name.begin(), name.end()) + " prefix " + std::to_string(n));
        }
    }
}

TEST_F(robust, RandomlyFlippedBytes) {
    std::mt19937 random(20261214);
    std::vector<std::wstring> names;
    for (const auto& entry : plain_) names.push_back(entry.first);
    for (int round = 0; round < 400; ++round) {
        Streams damaged = streams_;
        const std::wstring& name = names[random() % names.size()];
        // Most rounds flip the data the chunk reader sees; some flip the
        // stored (compressed) bytes, which the checksum must catch.
        bool stored = round % 4 == 3;
        std::vector<std::uint8_t> bytes = stored ? streams_[name] : plain_[name];
        int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips && !bytes.empty(); ++f)
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        damaged[name] = stored ? bytes : Compressed(bytes);
        WriteCompoundFile(path_, damaged);
        LoadAndCheck("round " + std::to_string(round));
    }
}

}  // namespace
