// A preset whose file holds a damaged parameter: the preset reader refuses
// the whole file, and its one warning says so and names the parameter, also
// one kept only for the file that has no internal name (it is named by its
// id). The preset is saved here from a demo scene's Data Operator and its
// object stream changed: the Particles sub-operator's unnamed parameter 21
// stored with another type.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "core/CVNFileTexts.h"
#include "core/CVNFiles.h"
#include "core/CVNPresetDesc.h"
#include "core/ICVNDataOperator.h"
#include "host/object/ClassDirectory.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ParamType.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/support/SceneStreams.h"

namespace preset_parameter {

namespace fs = std::filesystem;
using badinput::kPlugins;

constexpr Class_ID kParticlesID(0x43ca0716, 0x21083d00);
constexpr ParamID kUnnamedParameter = 21;  // kept only for the file

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The log entries after `last` (the newest entry before, or null).
std::vector<LogRecord> EntriesAfter(const LogRecord* last) {
    const auto& entries = GetHostLog().Entries();
    std::size_t first = 0;
    for (std::size_t i = entries.size(); last && i-- > 0;)
        if (&entries[i] == last) {
            first = i + 1;
            break;
        }
    return std::vector<LogRecord>(entries.begin() + std::ptrdiff_t(first), entries.end());
}

const LogRecord* Newest() { return GetHostLog().Entries().empty() ? nullptr : &GetHostLog().Entries().back(); }

TEST(PresetParameter, ADamagedParameterIsNamedAndTheWordsSayThePresetIsNotLoaded) {
    const fs::path folder = fs::temp_directory_path() / ("zava_preset_parameter_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene("flock");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;

    // The Data Operator that holds a Particles sub-operator.
    ReferenceTarget* op = nullptr;
    for (INode* n : GetCOREInterface()->AllNodes()) {
        auto* candidate = n->GetObjectRef() ? dynamic_cast<RADudeda::PFDataOperator*>(n->GetObjectRef()) : nullptr;
        for (int i = 0; candidate && !op && i < candidate->NumSubOperators(); ++i)
            if (candidate->GetSubOperator(i) && candidate->GetSubOperator(i)->ClassID() == kParticlesID) op = candidate;
    }
    ASSERT_NE(op, nullptr) << "the flock demo has no Particles sub-operator";
    ClassDesc2* particles = nullptr;
    for (int i = 0; i < static_cast<RADudeda::PFDataOperator*>(op)->NumSubOperators(); ++i)
        if (ReferenceTarget* sub = static_cast<RADudeda::PFDataOperator*>(op)->GetSubOperator(i);
            sub && sub->ClassID() == kParticlesID && sub->GetParamBlock(0))
            particles = sub->GetParamBlock(0)->GetDesc()->cd;
    ASSERT_NE(particles, nullptr);
    const ParamDef* unnamed = particles->GetParamBlockDescByID(0)->GetParamDef(kUnnamedParameter);
    ASSERT_NE(unnamed, nullptr);
    ASSERT_TRUE(unnamed->int_name.empty()) << "parameter 21 has a name: " << unnamed->int_name;

    Corvane::CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
    const fs::path saved = folder / "saved.pfp";
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, saved.string().c_str()), IO_OK);
    GetCOREInterface()->ResetScene();

    // As saved, the preset loads without a word.
    {
        const LogRecord* last = Newest();
        RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(saved.string());
        ASSERT_NE(loaded, nullptr);
        loaded->DeleteThis();
        for (const LogRecord& r : EntriesAfter(last)) ADD_FAILURE() << r.title << ": " << r.text;
    }

    // The object stream with parameter 21 of the Particles' "Parameters"
    // block (its block header: chunk 0x0200, block 0, the class) stored as
    // a string.
    std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
    for (const std::wstring& name :
         {std::wstring(Corvane::FileTexts::kDllDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kClassDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kPresetDescStreamName), Corvane::FileTexts::PresetStreamName()}) {
        std::vector<std::uint8_t> bytes = ReadSceneStream(saved, name.c_str());
        ASSERT_FALSE(bytes.empty());
        streams.emplace_back(name, std::move(bytes));
    }
    std::vector<std::uint8_t>& objects = streams.back().second;
    std::size_t block = 0;
    for (std::size_t at = 0; !block && at + 20 <= objects.size(); ++at)
        if (LoadLE16(&objects[at]) == 0x0200 && LoadLE16(&objects[at + 6]) == 0 &&
            LoadLE32(&objects[at + 12]) == kParticlesID.PartA() && LoadLE32(&objects[at + 16]) == kParticlesID.PartB())
            block = at;
    ASSERT_NE(block, 0u);
    std::size_t info = 0;
    for (std::size_t at = block; !info && at + 16 <= objects.size(); ++at)
        if (LoadLE16(&objects[at]) == 0x0211 && LoadLE32(&objects[at + 2]) == 16 &&
            LoadLE16(&objects[at + 6]) == std::uint16_t(kUnnamedParameter))
            info = at;
    ASSERT_NE(info, 0u);
    ASSERT_NE(int(LoadLE32(&objects[info + 8])), int(TYPE_STRING));
    StoreLE32(&objects[info + 8], std::uint32_t(TYPE_STRING));
    const fs::path damaged = folder / "damaged.pfp";
    ASSERT_TRUE(WriteRawStreams(damaged, streams));

    const LogRecord* last = Newest();
    const int assertionsBefore = AssertionCount();
    const long peakBefore = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(damaged.string());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_LT(PeakKilobytes() - peakBefore, 400L * 1024);
    EXPECT_EQ(AssertionCount(), assertionsBefore);
    EXPECT_EQ(loaded, nullptr) << "the preset reader refuses a file with a damaged object";
    if (loaded) loaded->DeleteThis();

    const std::vector<LogRecord> said = EntriesAfter(last);
    ASSERT_EQ(said.size(), 1u);
    const std::string& text = said[0].text;
    EXPECT_EQ(said[0].title, "Preset not loaded");
    EXPECT_NE(text.find(damaged.string()), std::string::npos) << text;
    EXPECT_NE(text.find("Particles: its \"Parameters\" block"), std::string::npos) << text;
    EXPECT_NE(text.find("parameter 21 is stored with another type"), std::string::npos) << text;
    EXPECT_NE(text.find("The file is not loaded."), std::string::npos) << text;
    // Nothing that would say the preset runs.
    EXPECT_EQ(text.find("parameter \"\""), std::string::npos) << text;
    EXPECT_EQ(text.find("runs with the rest"), std::string::npos) << text;
    EXPECT_EQ(text.find("it has its default"), std::string::npos) << text;

    // A second operator made from the same file (a scene may hold several)
    // is refused too, without repeating the same words.
    const LogRecord* second = Newest();
    RADudeda::PFDataOperator* again = RADudeda::LoadPresetOperator(damaged.string());
    EXPECT_EQ(again, nullptr);
    if (again) again->DeleteThis();
    for (const LogRecord& r : EntriesAfter(second)) ADD_FAILURE() << "told again: " << r.title << ": " << r.text;

    // Another preset file with the same damage is told of: the words are
    // told once for each file, whatever was told before.
    const fs::path copy = folder / "damaged-copy.pfp";
    fs::copy_file(damaged, copy);
    const LogRecord* third = Newest();
    RADudeda::PFDataOperator* other = RADudeda::LoadPresetOperator(copy.string());
    EXPECT_EQ(other, nullptr);
    if (other) other->DeleteThis();
    const std::vector<LogRecord> toldOther = EntriesAfter(third);
    ASSERT_EQ(toldOther.size(), 1u);
    EXPECT_NE(toldOther[0].text.find(copy.string()), std::string::npos) << toldOther[0].text;
    EXPECT_NE(toldOther[0].text.find("parameter 21 is stored with another type"), std::string::npos)
        << toldOther[0].text;
    fs::remove_all(folder);
}

// A preset whose Particles sub-operator lost its "Parameters" block (its
// reference list names another class's block of the same id; its own block
// is left owned by nothing): the reader refuses the whole file and says so
// once, naming the object and the block. It said the object "runs with the
// class's defaults now" and, besides, that the file was "only partially
// loaded", both inside "Preset not loaded".
TEST(PresetParameter, APresetThatLostABlockSaysOnceThatNothingIsLoaded) {
    const fs::path folder = fs::temp_directory_path() / ("zava_preset_block_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    ASSERT_NE(FindDemoScene("flock")->build(4, 5, error), nullptr) << error;
    ReferenceTarget* op = nullptr;
    for (INode* n : GetCOREInterface()->AllNodes()) {
        auto* candidate = n->GetObjectRef() ? dynamic_cast<RADudeda::PFDataOperator*>(n->GetObjectRef()) : nullptr;
        for (int i = 0; candidate && !op && i < candidate->NumSubOperators(); ++i)
            if (candidate->GetSubOperator(i) && candidate->GetSubOperator(i)->ClassID() == kParticlesID) op = candidate;
    }
    ASSERT_NE(op, nullptr);
    Corvane::CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
    const fs::path saved = folder / "saved.pfp";
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, saved.string().c_str()), IO_OK);
    GetCOREInterface()->ResetScene();

    std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
    for (const std::wstring& name :
         {std::wstring(Corvane::FileTexts::kDllDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kClassDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kPresetDescStreamName), Corvane::FileTexts::PresetStreamName()}) {
        std::vector<std::uint8_t> bytes = ReadSceneStream(saved, name.c_str());
        ASSERT_FALSE(bytes.empty());
        streams.emplace_back(name, std::move(bytes));
    }
    // The objects: the top chunk's children, numbered in order. A block
    // object holds its header (0x0200: block id, ..., its class at +6).
    std::vector<std::uint8_t>& bytes = streams.back().second;
    const std::vector<saved_stream::Chunk> top = saved_stream::Parse(bytes, 0, bytes.size());
    ASSERT_EQ(top.size(), 1u);
    const std::vector<saved_stream::Chunk>& objects = top[0].children;
    struct BlockOf {
        int blockID = -1;
        Class_ID owner;
    };
    std::vector<BlockOf> blocks(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (const saved_stream::Chunk* h = saved_stream::Child(objects[i].children, 0x0200);
            h && h->end - h->data >= 14)
            blocks[i] = {LoadLE16(&bytes[h->data]),
                         Class_ID(LoadLE32(&bytes[h->data + 6]), LoadLE32(&bytes[h->data + 10]))};
    // The Particles' slot naming its block 0, and a block 0 of another class.
    std::size_t slot = 0;
    int donor = -1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const saved_stream::Chunk* refs = saved_stream::Child(objects[i].children, 0x2034);
        for (std::size_t at = refs ? refs->data : 0; refs && at + 4 <= refs->end; at += 4) {
            const std::int32_t target = std::int32_t(LoadLE32(&bytes[at]));
            if (target < 0 || std::size_t(target) >= blocks.size() || blocks[std::size_t(target)].blockID != 0)
                continue;
            if (blocks[std::size_t(target)].owner == kParticlesID && !slot) slot = at;
            if (!(blocks[std::size_t(target)].owner == kParticlesID) && donor < 0) donor = target;
        }
    }
    ASSERT_NE(slot, 0u) << "no Particles sub-operator names its block";
    ASSERT_GE(donor, 0) << "no other class's block 0";
    StoreLE32(&bytes[slot], std::uint32_t(donor));
    const fs::path damaged = folder / "lost-block.pfp";
    ASSERT_TRUE(WriteRawStreams(damaged, streams));

    const LogRecord* last = Newest();
    RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(damaged.string());
    EXPECT_EQ(loaded, nullptr) << "the file's own block is owned by nothing: the file is refused";
    if (loaded) loaded->DeleteThis();
    const std::vector<LogRecord> said = EntriesAfter(last);
    ASSERT_EQ(said.size(), 1u);
    const std::string& text = said[0].text;
    EXPECT_EQ(said[0].title, "Preset not loaded");
    EXPECT_NE(text.find(damaged.string()), std::string::npos) << text;
    EXPECT_NE(text.find("Particles: its \"Parameters\" block was lost"), std::string::npos) << text;
    EXPECT_NE(text.find("The file is not loaded."), std::string::npos) << text;
    const std::size_t first = text.find("not loaded");
    EXPECT_EQ(text.find("not loaded", first + 1), std::string::npos) << "said once: " << text;
    EXPECT_EQ(text.find("defaults now"), std::string::npos) << text;
    EXPECT_EQ(text.find("partially loaded"), std::string::npos) << text;
    fs::remove_all(folder);
}

// A preset whose second Particles names the first one's block in its own
// block slot, for each of the two blocks of the class: the block is the
// first's, so the second lost its block (its own "Inputs" block) or left its
// own block owned by nothing (its "Parameters" block, which the file still
// holds), and either refuses the preset with one message. Shared, the preset
// was taken with one block behind both. A preset the program saved with a
// Particles pasted as an instance of another (which share the main block,
// reference 0) loads silently with one block behind both.
TEST(PresetParameter, APresetWhoseTwoItemsNameOneBlockIsRefusedOnceUnlessTheyArePastedInstances) {
    const fs::path folder = fs::temp_directory_path() / ("zava_preset_shared_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    ASSERT_NE(FindDemoScene("launch")->build(4, 5, error), nullptr) << error;
    INode* node = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(node, nullptr);
    auto* op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
    ASSERT_NE(op, nullptr);
    auto* items = static_cast<ICVNDataOperator*>(op->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ASSERT_NE(items, nullptr);
    ClassDesc* particles = GetClassDirectory().FindClass(SClass_ID(0x200), kParticlesID);
    ASSERT_NE(particles, nullptr);
    const int before = items->NumSubOperators();
    // The two added are the only Particles: the file's first two Particles
    // blocks are theirs.
    for (int k = 0; k < before; ++k) ASSERT_FALSE(items->GetSubOperator(k)->ClassID() == kParticlesID);
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(items->AddSubOperator(static_cast<ReferenceTarget*>(static_cast<Animatable*>(particles->Create(FALSE)))));
    Corvane::CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
    const fs::path saved = folder / "saved.pfp";
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, saved.string().c_str()), IO_OK);
    GetCOREInterface()->ResetScene();

    // As saved, the preset loads without a word.
    {
        const LogRecord* last = Newest();
        RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(saved.string());
        EXPECT_NE(loaded, nullptr);
        if (loaded) loaded->DeleteThis();
        EXPECT_TRUE(EntriesAfter(last).empty());
    }

    std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams;
    for (const std::wstring& name :
         {std::wstring(Corvane::FileTexts::kDllDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kClassDirectoryStreamName),
          std::wstring(Corvane::FileTexts::kPresetDescStreamName), Corvane::FileTexts::PresetStreamName()}) {
        std::vector<std::uint8_t> bytes = ReadSceneStream(saved, name.c_str());
        ASSERT_FALSE(bytes.empty());
        streams.emplace_back(name, std::move(bytes));
    }

    struct Case {
        std::uint16_t blockID;
        const char* blockName;
        const char* told;  // what the one message says
    };
    for (const Case& c : {Case{0, "Parameters", "only partially loaded"},
                          Case{1, "Inputs", "Particles: its \"Inputs\" block was lost"}}) {
        SCOPED_TRACE(c.blockName);
        // The slots, in the file's order, that name a Particles block of the
        // case's id (a block object's header, 0x0200, holds its id and at +6
        // its class): the first two are the two Particles' own.
        std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> damagedStreams = streams;
        std::vector<std::uint8_t>& bytes = damagedStreams.back().second;
        const std::vector<saved_stream::Chunk> top = saved_stream::Parse(bytes, 0, bytes.size());
        ASSERT_EQ(top.size(), 1u);
        const std::vector<saved_stream::Chunk>& objects = top[0].children;
        auto isParticlesBlock = [&](std::int32_t i) {
            if (i < 0 || std::size_t(i) >= objects.size()) return false;
            const saved_stream::Chunk* h = saved_stream::Child(objects[std::size_t(i)].children, 0x0200);
            return h && h->end - h->data >= 14 && LoadLE16(&bytes[h->data]) == c.blockID &&
                   Class_ID(LoadLE32(&bytes[h->data + 6]), LoadLE32(&bytes[h->data + 10])) == kParticlesID;
        };
        std::vector<std::size_t> slots;
        for (const saved_stream::Chunk& object : objects) {
            const saved_stream::Chunk* refs = saved_stream::Child(object.children, 0x2034);
            for (std::size_t at = refs ? refs->data : 0; refs && at + 4 <= refs->end; at += 4)
                if (isParticlesBlock(std::int32_t(LoadLE32(&bytes[at])))) slots.push_back(at);
        }
        ASSERT_GE(slots.size(), 2u);
        StoreLE32(&bytes[slots[1]], LoadLE32(&bytes[slots[0]]));
        const fs::path damaged = folder / (std::string("shared-") + c.blockName + ".pfp");
        ASSERT_TRUE(WriteRawStreams(damaged, damagedStreams));

        const LogRecord* last = Newest();
        RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(damaged.string());
        const std::vector<LogRecord> said = EntriesAfter(last);
        EXPECT_EQ(loaded, nullptr) << "the second Particles has no block of its own: the file is refused";
        if (loaded) loaded->DeleteThis();
        ASSERT_EQ(said.size(), 1u);
        const std::string& text = said[0].text;
        EXPECT_EQ(said[0].title, "Preset not loaded");
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
        const std::size_t first = text.find("block was lost");
        if (first != std::string::npos) {
            EXPECT_NE(text.find("The file is not loaded."), std::string::npos) << text;
            EXPECT_EQ(text.find("block was lost", first + 1), std::string::npos) << "one block lost: " << text;
        }
    }

    // Saved by the program with the second pasted as an instance of the first.
    GetCOREInterface()->ResetScene();
    ASSERT_NE(FindDemoScene("launch")->build(4, 5, error), nullptr) << error;
    node = GetCOREInterface()->GetINodeByName("Launch");
    ASSERT_NE(node, nullptr);
    op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
    ASSERT_NE(op, nullptr);
    auto* original = static_cast<ReferenceTarget*>(static_cast<Animatable*>(particles->Create(FALSE)));
    ASSERT_TRUE(op->AddSubOperator(original));
    // Its main block holds a value off its default, so that the loaded
    // preset shows whose block both hold.
    constexpr ParamID kOuterRadius = 4;  // a world distance, 10 by default
    constexpr float kRadius = 25.0f;
    auto* originalMain = dynamic_cast<IParamBlock2*>(original->GetReference(0));
    ASSERT_NE(originalMain, nullptr);
    originalMain->SetValue(kOuterRadius, 0, kRadius);
    ASSERT_EQ(originalMain->GetFloat(kOuterRadius, 0), kRadius);
    ASSERT_TRUE(op->Copy(original, false));
    ASSERT_TRUE(op->Paste(true, 300, 300));
    ASSERT_EQ(op->NumSubOperators(), before + 2);
    ASSERT_EQ(op->GetSubOperator(before + 1)->GetReference(0), originalMain);
    const fs::path pasted = folder / "pasted.pfp";
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, pasted.string().c_str()), IO_OK);
    GetCOREInterface()->ResetScene();
    {
        const LogRecord* last = Newest();
        RADudeda::PFDataOperator* loaded = RADudeda::LoadPresetOperator(pasted.string());
        const std::vector<LogRecord> said = EntriesAfter(last);
        EXPECT_TRUE(said.empty()) << (said.empty() ? std::string() : said[0].text);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->NumSubOperators(), before + 2);
        ReferenceTarget* first = loaded->GetSubOperator(before);
        ReferenceTarget* second = loaded->GetSubOperator(before + 1);
        auto* block = dynamic_cast<IParamBlock2*>(first->GetReference(0));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(second->GetReference(0), block);
        EXPECT_EQ(block->GetOwner(), first);
        EXPECT_EQ(block->GetFloat(kOuterRadius, 0), kRadius);
        EXPECT_NE(first->GetReference(1), second->GetReference(1));
        loaded->DeleteThis();
    }
    fs::remove_all(folder);
}

}  // namespace preset_parameter
