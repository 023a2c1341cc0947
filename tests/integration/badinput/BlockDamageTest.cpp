// Damaged parameter blocks in a scene file, made here from demo scenes the
// test saves:
//   - a table's stored entry count with no entries behind it (16,777,216, and
//     one near 2^31) costs what the file holds: the load ends at once, the
//     table keeps its default, and the warning names the operator's node,
//     the block and the parameter;
//   - an object's block slot naming another class's block of the same id
//     (a Cache Disk given a Function's block, a Geometry given another
//     sub-operator's) is refused: the object runs with its own class's
//     defaults, and the loss is told naming the object;
//   - a parameter chunk stored twice keeps the first and says so in words,
//     without reaching an assertion.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Assert.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ClassDesc2.h"
#include "host/object/ParamType.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamTypes.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"

namespace block_damage {

namespace fs = std::filesystem;

const std::string kPlugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();

constexpr Class_ID kCacheDiskID(0x73626c0d, 0x1eb34200);
constexpr Class_ID kFunctionID(0x43ca0709, 0x21083d00);
constexpr Class_ID kGeometryID(0x43ca0713, 0x21083d00);
constexpr std::uint32_t kDataOperatorWordB = 0x1eb34200;

struct Folder {
    explicit Folder(const char* tag)
        : path(fs::temp_directory_path() / (std::string("zava_block_damage_") + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// ---- the chunk tree of a scene stream ----

struct Chunk {
    std::uint16_t id = 0;
    std::size_t header = 0, data = 0, end = 0;  // header at `header`, content [data, end)
    bool container = false;
    std::vector<Chunk> children;
};

std::vector<Chunk> Parse(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    std::vector<Chunk> out;
    while (from + kChunkHeaderSize <= to) {
        const std::uint32_t length = LoadLE32(&b[from + 2]);
        const std::size_t size = length & kChunkLengthMask;
        if (size < kChunkHeaderSize || from + size > to) break;
        Chunk c{LoadLE16(&b[from]), from, from + kChunkHeaderSize, from + size, (length & kChunkContainerBit) != 0, {}};
        if (c.container) c.children = Parse(b, c.data, c.end);
        out.push_back(std::move(c));
        from += size;
    }
    return out;
}

const Chunk* Child(const std::vector<Chunk>& chunks, std::uint16_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// One object of the object list: its class, the offsets of the object
// indices of its reference list, and, for a parameter block, the class and
// block id its header names and its chunk.
struct StreamObject {
    Class_ID classID;
    std::vector<std::size_t> slots;
    Class_ID blockClass;
    int blockID = -1;
    const Chunk* chunk = nullptr;
};

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<Chunk> tree;
    std::vector<StreamObject> objects;
};

void Index(Stream& s) {
    s.tree = Parse(s.bytes, 0, s.bytes.size());
    s.objects.clear();
    const Chunk* section = Child(s.tree, kObjectSectionChunk);
    if (!section) return;
    const Chunk* directory = Child(section->children, kClassDirectoryChunk);
    const Chunk* list = Child(section->children, kObjectListChunk);
    if (!directory || !list) return;
    std::vector<Class_ID> classes;
    for (const Chunk& entry : directory->children) {
        if (entry.id != kClassEntryChunk) continue;
        Class_ID id;
        for (const Chunk& part : entry.children)
            if (part.id == kClassIdChunk && part.end - part.data >= 16)
                id = Class_ID(LoadLE32(&s.bytes[part.data + 4]), LoadLE32(&s.bytes[part.data + 8]));
        classes.push_back(id);
    }
    for (const Chunk& object : list->children) {
        StreamObject o;
        o.chunk = &object;
        if (object.id < classes.size()) o.classID = classes[object.id];
        for (const Chunk& part : object.children) {
            if (part.id == kDenseRefListChunk) {
                for (std::size_t at = part.data; at + 4 <= part.end; at += 4) o.slots.push_back(at);
            } else if (part.id == kSparseRefListChunk) {
                for (std::size_t at = part.data + 4; at + 8 <= part.end; at += 8) o.slots.push_back(at + 4);
            } else if (part.id == 0x0200 && part.end - part.data >= 14 && o.classID == kParamBlock2ClassID) {
                o.blockID = std::int16_t(LoadLE16(&s.bytes[part.data]));
                o.blockClass = Class_ID(LoadLE32(&s.bytes[part.data + 6]), LoadLE32(&s.bytes[part.data + 10]));
            }
        }
        s.objects.push_back(std::move(o));
    }
}

Stream SavedStream(const fs::path& file) {
    Stream s;
    s.bytes = ReadSceneStream(file);
    Index(s);
    return s;
}

int BlockOf(const Stream& s, const Class_ID& cls, int blockID) {
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (s.objects[i].blockClass == cls && s.objects[i].blockID == blockID) return int(i);
    return -1;
}

// ---- the scenes ----

void BuildDemo(const char* name) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene(name);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;
}

INode* Node(const char* name) { return DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), name); }

// The first sub-operator of class `cls` in the Data Operator of node `name`.
ReferenceTarget* SubOperatorOf(const char* name, const Class_ID& cls) {
    INode* node = Node(name);
    IParamBlock2* control = node && node->GetObjectRef() ? node->GetObjectRef()->GetParamBlock(0) : nullptr;
    if (!control) return nullptr;
    for (int i = 0; i < control->Count(RADudeda::kCtl_SubOperators); ++i) {
        ReferenceTarget* item = control->GetReferenceTarget(RADudeda::kCtl_SubOperators, 0, i);
        if (item && item->ClassID() == cls) return item;
    }
    return nullptr;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The lines of a load report that hold every one of `words`.
int LinesWithAll(const std::vector<std::string>& lines, const std::vector<std::string>& words) {
    int n = 0;
    for (const std::string& line : lines) {
        bool all = true;
        for (const std::string& w : words) all = all && line.find(w) != std::string::npos;
        n += all ? 1 : 0;
    }
    return n;
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A Data Operator's empty reference table stored with an entry count and no
// entries behind it: the table keeps its default, the load is quick and
// cheap, and the warning names the operator by its node, the block and the
// parameter.
TEST(BlockDamage, ATableCountWithNoEntriesBehindItCostsNothingAndIsNamed) {
    Folder folder("count");
    const fs::path saved = folder.path / "saved.zvs";
    BuildDemo("geometry");
    if (HasFatalFailure()) return;
    ASSERT_NE(Node("Inside"), nullptr);
    IParamBlock2* control = Node("Inside")->GetObjectRef()->GetParamBlock(0);
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->Count(RADudeda::kCtl_Groups), 0) << "the demo's operator has no Data View groups";
    const std::string tableName = control->GetParamDef(RADudeda::kCtl_Groups).int_name;
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = SavedStream(saved);

    // The info chunks (0x0211: short id, int type, int count) of the groups
    // table in every Data Operator's "Control" block ("Inside" among them).
    std::vector<std::size_t> countsAt;
    for (const StreamObject& o : stream.objects) {
        if (o.blockClass.PartB() != kDataOperatorWordB || o.blockID != 0) continue;
        for (const Chunk& param : o.chunk->children)
            if (const Chunk* info = param.id == 0x0210 ? Child(param.children, 0x0211) : nullptr)
                if (info->end - info->data == 10 && LoadLE16(&stream.bytes[info->data]) == RADudeda::kCtl_Groups &&
                    IsTabParamType(int(LoadLE32(&stream.bytes[info->data + 2]))) &&
                    IsReferenceParamType(int(LoadLE32(&stream.bytes[info->data + 2]))) &&
                    LoadLE32(&stream.bytes[info->data + 6]) == 0)
                    countsAt.push_back(info->data + 6);
    }
    ASSERT_GE(countsAt.size(), 2u);

    // An earlier build stored a table whose entries were all empty (every
    // group it listed deleted) just so, a count and no lists: a short one
    // loads as it was saved, without a word.
    struct Case {
        std::uint32_t count;
        bool earlierBuildsForm;
    };
    for (const Case c : {Case{16777216u, false}, Case{0x7FFFFFF0u, false}, Case{3u, true}}) {
        SCOPED_TRACE(c.count);
        std::vector<std::uint8_t> bytes = stream.bytes;
        for (std::size_t at : countsAt) StoreLE32(&bytes[at], c.count);
        const fs::path damaged = folder.path / ("count" + std::to_string(c.count) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

        GetCOREInterface()->ResetScene();
        const int assertionsBefore = AssertionCount();
        const long peakBefore = PeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0);
        EXPECT_LT(PeakKilobytes() - peakBefore, 400L * 1024);
        EXPECT_EQ(AssertionCount(), assertionsBefore);

        ASSERT_NE(Node("Inside"), nullptr);
        IParamBlock2* loaded = Node("Inside")->GetObjectRef()->GetParamBlock(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(SubOperatorOf("Inside", kGeometryID), nullptr) << "the rest of the block is kept";
        if (c.earlierBuildsForm) {
            EXPECT_EQ(loaded->Count(RADudeda::kCtl_Groups), int(c.count));
            for (int i = 0; i < loaded->Count(RADudeda::kCtl_Groups); ++i)
                EXPECT_EQ(loaded->GetReferenceTarget(RADudeda::kCtl_Groups, 0, i), nullptr);
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
            continue;
        }
        EXPECT_EQ(loaded->Count(RADudeda::kCtl_Groups), 0);
        const std::string claim = "claims " + std::to_string(c.count) + " entries";
        EXPECT_EQ(LinesWithAll(report.problems, {"\"Control\" block", "\"" + tableName + "\"", claim, "default"}),
                  int(countsAt.size()))
            << Joined(report.problems);
        EXPECT_EQ(LinesWithAll(report.problems, {"\"Inside\"", "\"" + tableName + "\"", claim}), 1)
            << Joined(report.problems);
    }
    GetCOREInterface()->ResetScene();
}

// An object's block slot pointing at another class's block of the same id:
// the object keeps a block of its own class with that class's defaults, and
// the loss is told naming the object.
TEST(BlockDamage, ABlockSlotTakesOnlyABlockOfItsOwnClass) {
    Folder folder("slot");
    struct Case {
        const char* scene;
        Class_ID owner;      // the object whose slot is redirected
        const char* named;   // how the warning names it
        Class_ID donorSkip;  // the donor is any other class's block 0
    };
    for (const Case& c : {Case{"cache-disk", kCacheDiskID, "Cache Disk \"Cache Disk\"", kCacheDiskID},
                          Case{"geometry", kGeometryID, "Geometry in \"Inside\"", kGeometryID}}) {
        SCOPED_TRACE(c.scene);
        const fs::path saved = folder.path / (std::string(c.scene) + ".zvs");
        BuildDemo(c.scene);
        if (HasFatalFailure()) return;
        ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
        Stream stream = SavedStream(saved);

        // The owner's own block 0, the donor (a Function's block 0 where the
        // scene has one, else another sub-operator's) and the owner's slot
        // that names its block.
        const int own = BlockOf(stream, c.owner, 0);
        int donor = BlockOf(stream, kFunctionID, 0);
        for (std::size_t i = 0; donor < 0 && i < stream.objects.size(); ++i)
            if (stream.objects[i].blockID == 0 && stream.objects[i].blockClass.PartB() == kFunctionID.PartB() &&
                !(stream.objects[i].blockClass == c.donorSkip))
                donor = int(i);
        ASSERT_GE(own, 0);
        ASSERT_GE(donor, 0);
        int redirected = 0;
        for (const StreamObject& o : stream.objects)
            for (std::size_t at : o.classID == c.owner ? o.slots : std::vector<std::size_t>{})
                if (std::int32_t(LoadLE32(&stream.bytes[at])) == own) {
                    StoreLE32(&stream.bytes[at], std::uint32_t(donor));
                    ++redirected;
                }
        ASSERT_EQ(redirected, 1);
        const fs::path damaged = folder.path / (std::string(c.scene) + "-damaged.zvs");
        ASSERT_TRUE(WriteRawSceneFile(damaged, stream.bytes));

        GetCOREInterface()->ResetScene();
        const int assertionsBefore = AssertionCount();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
        EXPECT_EQ(AssertionCount(), assertionsBefore);
        ReferenceTarget* owner = c.owner == kCacheDiskID
                                     ? (Node("Cache Disk") ? Node("Cache Disk")->GetObjectRef() : nullptr)
                                     : SubOperatorOf("Inside", kGeometryID);
        ASSERT_NE(owner, nullptr);
        IParamBlock2* block = owner->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block->GetDesc(), nullptr);
        ASSERT_NE(block->GetDesc()->cd, nullptr);
        EXPECT_EQ(block->GetDesc()->cd->ClassID(), c.owner) << "the object runs with another class's block";

        // Its values are a new object's of its class.
        ClassDesc* cls = GetClassDirectory().FindClass(owner->SuperClassID(), c.owner);
        ASSERT_NE(cls, nullptr);
        // (A value two new objects do not share, such as a drawn seed, is
        // not compared.)
        auto* fresh = static_cast<ReferenceTarget*>(static_cast<Animatable*>(cls->Create(FALSE)));
        auto* other = static_cast<ReferenceTarget*>(static_cast<Animatable*>(cls->Create(FALSE)));
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(other, nullptr);
        IParamBlock2* defaults = fresh->GetParamBlock(0);
        ASSERT_NE(defaults, nullptr);
        int compared = 0;
        for (int i = 0; i < defaults->NumParams(); ++i) {
            const ParamID id = defaults->IndextoID(i);
            const int type = defaults->GetParameterType(id);
            if (IsTabParamType(type)) continue;
            if (IsIntParamType(type) && defaults->GetInt(id) == other->GetParamBlock(0)->GetInt(id)) {
                EXPECT_EQ(block->GetInt(id), defaults->GetInt(id)) << id;
                ++compared;
            } else if (IsStringParamType(type)) {
                EXPECT_STREQ(block->GetStr(id), defaults->GetStr(id)) << id;
                ++compared;
            }
        }
        EXPECT_GT(compared, 3);
        fresh->DeleteMe();
        other->DeleteMe();
        EXPECT_EQ(LinesWithAll(report.problems, {c.named, "\"Parameters\" block was lost", "defaults"}), 1)
            << Joined(report.problems);
    }
    GetCOREInterface()->ResetScene();
}

// A reference parameter's chunk of a Function's "Inputs" block stored twice
// in place: the first is kept, the loss is told in words, and no assertion
// is reached (the block's post-load step no longer restores a reference into
// a slot the parameter left).
TEST(BlockDamage, AParameterStoredTwiceKeepsTheFirstAndSaysSo) {
    Folder folder("twice");
    const fs::path saved = folder.path / "saved.zvs";
    BuildDemo("launch");
    if (HasFatalFailure()) return;
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = SavedStream(saved);

    // In a Function's "Inputs" block (id 1), the reference parameter with
    // the lowest slot in use, so that a later slot stays in use after the
    // copy drops it.
    const Chunk* chosen = nullptr;
    const Chunk* blockChunk = nullptr;
    short chosenID = -1;
    for (const StreamObject& o : stream.objects) {
        if (!(o.blockClass == kFunctionID) || o.blockID != 1) continue;
        std::int32_t lowest = INT32_MAX, highest = -1;
        const Chunk* lowestChunk = nullptr;
        for (const Chunk& param : o.chunk->children) {
            const Chunk* info = param.id == 0x0210 ? Child(param.children, 0x0211) : nullptr;
            const Chunk* slots = param.id == 0x0210 ? Child(param.children, 0x0214) : nullptr;
            if (!info || !slots || !IsReferenceParamType(int(LoadLE32(&stream.bytes[info->data + 2])))) continue;
            for (std::size_t at = slots->data; at + 4 <= slots->end; at += 4) {
                const std::int32_t slot = std::int32_t(LoadLE32(&stream.bytes[at]));
                if (slot < 0) continue;
                if (slot < lowest) lowest = slot, lowestChunk = &param;
                if (slot > highest) highest = slot;
            }
        }
        if (lowestChunk && highest > lowest && !chosen) {
            chosen = lowestChunk;
            blockChunk = o.chunk;
            chosenID = std::int16_t(LoadLE16(&stream.bytes[Child(lowestChunk->children, 0x0211)->data]));
        }
    }
    ASSERT_NE(chosen, nullptr) << "no Function of the launch demo has two inputs wired";

    // The chunk copied right after itself; every chunk around it grows.
    std::vector<std::uint8_t> bytes = stream.bytes;
    const std::vector<std::uint8_t> copy(bytes.begin() + std::ptrdiff_t(chosen->header),
                                         bytes.begin() + std::ptrdiff_t(chosen->end));
    bytes.insert(bytes.begin() + std::ptrdiff_t(chosen->end), copy.begin(), copy.end());
    std::function<bool(const std::vector<Chunk>&)> grow = [&](const std::vector<Chunk>& chunks) {
        for (const Chunk& c : chunks) {
            if (c.header > chosen->header || c.end < chosen->end || &c == chosen) continue;
            const std::uint32_t length = LoadLE32(&bytes[c.header + 2]);
            StoreLE32(&bytes[c.header + 2], length + std::uint32_t(copy.size()));
            grow(c.children);
            return true;
        }
        return false;
    };
    ASSERT_TRUE(grow(stream.tree));
    ASSERT_NE(blockChunk, nullptr);
    const fs::path damaged = folder.path / "twice.zvs";
    ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

    GetCOREInterface()->ResetScene();
    const int assertionsBefore = AssertionCount();
    SceneLoadReport report;
    ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
    EXPECT_EQ(AssertionCount(), assertionsBefore)
        << (AssertionReports().empty() ? std::string() : AssertionReports().back().expression);
    const std::string twice = "parameter " + std::to_string(chosenID) + " of block 1";
    EXPECT_EQ(LinesWithAll(report.problems, {"Function", twice, "is stored twice; the first is kept"}), 1)
        << Joined(report.problems);
    GetCOREInterface()->ResetScene();
}

}  // namespace block_damage
