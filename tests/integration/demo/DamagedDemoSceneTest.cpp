// Damaged demo scene files: the scene stream of a saved demo scene (Data
// Operators with their items, parameter blocks, sockets and links, the
// particle system with its particles) is cut short, has bytes changed, chunk
// lengths and 32-bit words (counts, indices, ids) replaced, and every result
// is loaded with the modules in. A load either refuses the file and leaves
// the open scene as it was, or succeeds with a scene that runs frames and
// saves again; neither may crash. The sanitizer build turns every bad read
// into a failure here.
//
// The sweep takes every n-th offset; ZAVA_DAMAGE_SWEEP="stride:offset" (for
// example "1:0") sweeps densely when a reader has changed, and
// ZAVA_DAMAGE_VERBOSE=1 prints each damage before it is loaded, so a crash
// names the damage that caused it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/CVNFileTexts.h"
#include "core/CVNFiles.h"
#include "core/ICVNDataOperator.h"
#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/support/SceneStreams.h"

namespace {

const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("zava_damaged_") + std::to_string(getpid()) + "_" + name + ".zvs");
}

std::uint32_t Load32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
void Store32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A chunk header of the stream: where it starts, its whole length and whether
// it holds chunks.
struct ChunkAt {
    std::size_t offset;
    std::uint32_t length;
    bool container;
    std::uint16_t id;
};

// The chunk tree of a sound stream, headers in stream order.
void CollectChunks(const std::vector<std::uint8_t>& b, std::size_t begin, std::size_t end, std::vector<ChunkAt>& out) {
    for (std::size_t at = begin; at + 6 <= end;) {
        const std::uint32_t word = Load32(b, at + 2);
        const std::uint32_t length = word & 0x7fffffffu;
        if (length < 6 || at + length > end) return;
        out.push_back({at, length, (word & 0x80000000u) != 0, std::uint16_t(b[at] | b[at + 1] << 8)});
        if (out.back().container) CollectChunks(b, at + 6, at + length, out);
        at += length;
    }
}

// The chunks directly inside `c` (or at the top of the stream).
std::vector<ChunkAt> Kids(const std::vector<std::uint8_t>& b, const ChunkAt* c = nullptr) {
    std::vector<ChunkAt> all, kids;
    const std::size_t begin = c ? c->offset + 6 : 0, end = c ? c->offset + c->length : b.size();
    CollectChunks(b, begin, end, all);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (kids.empty() || all[i].offset >= kids.back().offset + kids.back().length) kids.push_back(all[i]);
    return kids;
}
std::optional<ChunkAt> Find(const std::vector<ChunkAt>& chunks, std::uint16_t id) {
    for (const ChunkAt& c : chunks)
        if (c.id == id) return c;
    return std::nullopt;
}

// The object section of a scene stream: class names by class index and the
// object chunks in object order.
struct ObjectSection {
    std::vector<std::string> classNames;
    std::vector<ChunkAt> objects;

    explicit ObjectSection(const std::vector<std::uint8_t>& b) {
        const std::vector<ChunkAt> top = Kids(b);
        const std::optional<ChunkAt> section = Find(top, 0x2000);
        if (!section) return;
        const std::vector<ChunkAt> parts = Kids(b, &*section);
        if (const std::optional<ChunkAt> directory = Find(parts, 0x2002)) {
            for (const ChunkAt& entry : Kids(b, &*directory)) {
                std::string name;
                if (const std::optional<ChunkAt> text = Find(Kids(b, &entry), 0x2042))
                    for (std::size_t at = text->offset + 6; at + 1 < text->offset + text->length; at += 2)
                        name += char(b[at]);
                classNames.push_back(name);
            }
        }
        if (const std::optional<ChunkAt> list = Find(parts, 0x2003)) objects = Kids(b, &*list);
    }
    // Index of the n-th object of a class, or -1.
    int FindObject(const std::string& className, int n = 0) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].id < classNames.size() && classNames[objects[i].id] == className && n-- == 0) return int(i);
        return -1;
    }
};

// What a test compares of the open scene: its nodes with their objects, and
// the items of every Data Operator.
std::string Describe() {
    std::string s;
    for (INode* n : GetCOREInterface()->AllNodes()) {
        s += std::string(n->GetName()) + "#" + std::to_string(n->GetHandle());
        if (Object* obj = n->GetObjectRef()) {
            TSTR name;
            obj->GetClassName(name);
            s.append("(").append(name.str());
            if (auto* op = static_cast<ICVNDataOperator*>(obj->GetInterface(CVNDATAOPERATOR_INTERFACE)))
                s += " items " + std::to_string(op->NumSubOperators());
            s += ")";
        }
        s += ";";
    }
    return s;
}

// Whether the open scene runs its frames quickly. A changed byte can leave a
// sound but costly value, such as a Data Operator's repeat count of
// millions; such a scene is loaded and saved but not run.
bool QuickToRun() {
    constexpr ParamID kRepeats = 53;
    for (INode* n : GetCOREInterface()->AllNodes()) {
        Object* obj = n->GetObjectRef();
        if (!obj || !obj->GetInterface(CVNDATAOPERATOR_INTERFACE)) continue;
        IParamBlock2* control = obj->GetParamBlock(0);
        if (control && control->GetInt(kRepeats) > 16) return false;
    }
    return true;
}

struct Damage {
    std::string what;
    std::vector<std::uint8_t> bytes;
};

bool Verbose() {
    const char* v = std::getenv("ZAVA_DAMAGE_VERBOSE");
    return v && *v && *v != '0';
}

class DamagedDemoScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        GetCOREInterface()->ResetScene();
        INode* system = BuildDemoScene(4, 20, error);
        ASSERT_NE(system, nullptr) << error;
        RunDemoFrames(system, 4, nullptr);
        ASSERT_EQ(SaveSceneFile(TempPath("good").string()), IO_OK);
        stream_ = ReadSceneStream(TempPath("good"));
        GetCOREInterface()->ResetScene();
    }
    static void TearDownTestSuite() {
        for (const char* name : {"good", "raw", "again"}) {
            std::error_code ec;
            std::filesystem::remove(TempPath(name), ec);
        }
        GetCOREInterface()->ResetScene();
    }
    void SetUp() override {
        ASSERT_GT(stream_.size(), 1000u);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        ASSERT_EQ(LoadSceneFile(TempPath("good").string()), IO_OK);
        good_ = Describe();
        ASSERT_NE(good_.find("items"), std::string::npos) << good_;
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // Loads one damaged stream. Refused: the open scene is as it was. Loaded:
    // the scene runs two frames and saves again, and what it saved loads.
    // Answers the load's result.
    IOResult Try(const Damage& d) {
        const auto started = std::chrono::steady_clock::now();
        if (Verbose()) {
            std::fprintf(stderr, "damage: %s\n", d.what.c_str());
            std::fflush(stderr);
        }
        const IOResult r = TryOnce(d);
        if (Verbose())
            std::fprintf(stderr, "  %s in %lld ms\n", r == IO_OK ? "loaded" : "refused",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - started)
                                                    .count()));
        return r;
    }
    IOResult TryOnce(const Damage& d) {
        const auto raw = TempPath("raw");
        EXPECT_TRUE(WriteRawSceneFile(raw, d.bytes)) << d.what;
        const std::string before = Describe();
        const IOResult r = LoadSceneFile(raw.string());
        if (r != IO_OK) {
            EXPECT_EQ(r, IO_ERROR) << d.what;
            EXPECT_EQ(Describe(), before) << d.what;
            return r;
        }
        if (INode* system = FindParticleSystemNode(); system && QuickToRun()) RunDemoFrames(system, 2, nullptr);
        const auto again = TempPath("again");
        if (SaveSceneFile(again.string()) == IO_OK) {
            EXPECT_EQ(LoadSceneFile(again.string()), IO_OK) << d.what << ": a saved scene loads again";
        }
        return r;
    }

public:
    // Every `stride`-th offset starting at `first` (ZAVA_DAMAGE_SWEEP
    // overrides both).
    static std::vector<std::size_t> Offsets(std::size_t size, std::size_t stride, std::size_t first = 0) {
        if (const char* sweep = std::getenv("ZAVA_DAMAGE_SWEEP")) {
            unsigned long s = 1, f = 0;
            if (std::sscanf(sweep, "%lu:%lu", &s, &f) >= 1 && s > 0) {
                stride = s;
                first = f;
            }
        }
        std::vector<std::size_t> offsets;
        for (std::size_t at = first; at < size; at += stride) offsets.push_back(at);
        return offsets;
    }

protected:
    static std::vector<std::uint8_t> stream_;
    std::string good_;
};
std::vector<std::uint8_t> DamagedDemoScene::stream_;

}  // namespace

// The stream cut short at every chunk boundary (before a header, inside it,
// right after it) and at offsets in between: the loader must notice the
// missing end every time.
TEST_F(DamagedDemoScene, TruncatedStreamsAreRefused) {
    std::vector<ChunkAt> chunks;
    CollectChunks(stream_, 0, stream_.size(), chunks);
    ASSERT_GT(chunks.size(), 100u);
    std::vector<std::size_t> cuts;
    for (const ChunkAt& c : chunks)
        for (std::size_t at : {c.offset, c.offset + 3, c.offset + 6, c.offset + c.length - 1}) cuts.push_back(at);
    for (std::size_t at = 5; at < stream_.size(); at += 37) cuts.push_back(at);
    for (std::size_t k : Offsets(cuts.size(), 29)) {
        if (cuts[k] >= stream_.size()) continue;
        Damage d{"cut at " + std::to_string(cuts[k]),
                 std::vector<std::uint8_t>(stream_.begin(), stream_.begin() + std::ptrdiff_t(cuts[k]))};
        EXPECT_EQ(Try(d), IO_ERROR) << d.what;
    }
    EXPECT_EQ(Describe(), good_);
}

// Single bytes changed across the stream: every header byte and every byte
// of the small data chunks (where counts, indices, ids and flags live), and
// a sample of the long data chunks (particle values, texts). The changes
// take turns among one low bit, the high bit and all bits.
TEST_F(DamagedDemoScene, ChangedBytesNeverCrash) {
    std::vector<ChunkAt> chunks;
    CollectChunks(stream_, 0, stream_.size(), chunks);
    std::vector<std::size_t> targets;
    for (const ChunkAt& c : chunks) {
        for (std::size_t at = c.offset; at < c.offset + 6; ++at) targets.push_back(at);
        if (c.container) continue;
        const std::size_t step = c.length <= 6 + 64 ? 1 : 16;
        for (std::size_t at = c.offset + 6; at < c.offset + c.length; at += step) targets.push_back(at);
    }
    // By default every n-th damage of a kind is loaded, n chosen so that
    // each sweep takes a few seconds in the sanitizer build (a damaged file
    // that loads costs a load, two frames, a save and a load).
    int refused = 0, loaded = 0;
    const std::uint8_t masks[] = {0x01, 0x80, 0xff};
    for (std::size_t k : Offsets(targets.size(), 601)) {
        const std::size_t at = targets[k];
        // Turns that do not follow the stride, so every shard of a dense
        // sweep meets every change.
        const std::uint8_t mask = masks[(k + k / 3) % std::size(masks)];
        Damage d{"byte " + std::to_string(at) + " ^ " + std::to_string(mask), stream_};
        d.bytes[at] ^= mask;
        (Try(d) == IO_OK ? loaded : refused)++;
    }
    // Both outcomes occur: damage to headers and lengths is refused, damage
    // to plain values loads.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

// Chunk lengths set to values that reach nowhere, and the container bit
// flipped: no reader may step outside its chunk.
TEST_F(DamagedDemoScene, DamagedChunkLengthsNeverCrash) {
    std::vector<ChunkAt> chunks;
    CollectChunks(stream_, 0, stream_.size(), chunks);
    struct Length {
        std::size_t at;
        std::uint32_t value;
    };
    std::vector<Length> lengths;
    for (const ChunkAt& c : chunks) {
        const std::uint32_t flag = c.container ? 0x80000000u : 0;
        for (std::uint32_t value : {0u, 5 | flag, 6 | flag, (c.length - 1) | flag, (c.length + 1) | flag,
                                    0x7fffffffu | flag, 0xffffffffu, c.length | (flag ^ 0x80000000u)})
            lengths.push_back({c.offset + 2, value});
    }
    // A stride prime to the eight replacements, so every one meets every
    // kind of chunk.
    for (std::size_t k : Offsets(lengths.size(), 349)) {
        Damage d{"length at " + std::to_string(lengths[k].at) + " = " + std::to_string(lengths[k].value), stream_};
        Store32(d.bytes, lengths[k].at, lengths[k].value);
        Try(d);
    }
}

// The 32-bit words of small data chunks (counts, indices, ids, handles,
// enumerations, sizes) replaced by extremes.
TEST_F(DamagedDemoScene, ExtremeWordsInDataChunksNeverCrash) {
    std::vector<ChunkAt> chunks;
    CollectChunks(stream_, 0, stream_.size(), chunks);
    std::vector<std::size_t> words;
    for (const ChunkAt& c : chunks) {
        if (c.container || c.length < 10 || c.length > 6 + 64) continue;
        for (std::size_t at = c.offset + 6; at + 4 <= c.offset + c.length; at += 4) words.push_back(at);
    }
    ASSERT_GT(words.size(), 100u);
    const std::uint32_t extremes[] = {0x7fffffffu, 0xffffffffu, 0x80000000u, 0x00010000u, 0u};
    for (std::size_t k : Offsets(words.size(), 97)) {
        const std::uint32_t value = extremes[(k + k / 5) % std::size(extremes)];
        if (Load32(stream_, words[k]) == value) continue;
        Damage d{"word at " + std::to_string(words[k]) + " = " + std::to_string(value), stream_};
        Store32(d.bytes, words[k], value);
        Try(d);
    }
}

// The intact stream, written the same raw way, still loads as the saved
// scene: the damage above is what the loader refused, not the way the files
// were written.
TEST_F(DamagedDemoScene, TheIntactStreamLoads) {
    EXPECT_EQ(Try({"intact", stream_}), IO_OK);
    EXPECT_EQ(Describe(), good_);
}

// A reference naming an object of another kind than its slot holds (here the
// particle system's first event slot naming a transform controller) refuses
// the file: the system would otherwise take a controller for a node.
TEST_F(DamagedDemoScene, AReferenceToTheWrongKindOfObjectIsRefused) {
    const ObjectSection section(stream_);
    const int system = section.FindObject("ParticleSystem");
    const int transform = section.FindObject("PRSTransform");
    ASSERT_GE(system, 0);
    ASSERT_GE(transform, 0);
    const std::optional<ChunkAt> refs = Find(Kids(stream_, &section.objects[std::size_t(system)]), 0x2034);
    ASSERT_TRUE(refs.has_value());
    ASSERT_GE(refs->length, 10u);
    Damage d{"system slot 0 names a controller", stream_};
    Store32(d.bytes, refs->offset + 6, std::uint32_t(transform));
    EXPECT_EQ(Try(d), IO_ERROR);
    EXPECT_EQ(Describe(), good_);

    // The same file given to "zavahost run": an error, exit code 1, no table.
    std::ostringstream out, err;
    const int code =
        RunHostCommandLine({"run", TempPath("raw").string(), "--frames", "2", "--plugins", kPlugins}, out, err);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.str().find("is not a readable scene file"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

// A parameter block whose own reference list disagrees with the object's
// reference list (the Data Operator's item list naming, for one item,
// another item or that item's parameter block) takes what the block names;
// what it let go of is deleted once the load is done, not while others still
// wait to be wired, and a scene that loads runs and saves.
TEST_F(DamagedDemoScene, AnItemListDisagreeingWithItsReferencesLoadsWithoutDanglingItems) {
    const ObjectSection section(stream_);
    const int block = section.FindObject("ParamBlock2");  // the first Data Operator's control block
    ASSERT_GE(block, 0);
    std::optional<ChunkAt> refIDs;
    for (const ChunkAt& param : Kids(stream_, &section.objects[std::size_t(block)]))
        if (param.container)
            if (std::optional<ChunkAt> ids = Find(Kids(stream_, &param), 0x0215); ids && ids->length >= 6 + 8)
                refIDs = ids;
    ASSERT_TRUE(refIDs.has_value());
    const std::size_t entries = (refIDs->length - 6) / 4;
    int loaded = 0;
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t at = refIDs->offset + 6 + 4 * k;
        const std::uint32_t item = Load32(stream_, at);
        for (std::uint32_t other : {item + 1, Load32(stream_, refIDs->offset + 6 + 4 * ((k + 1) % entries))}) {
            Damage d{"item " + std::to_string(k) + " named as object " + std::to_string(other), stream_};
            Store32(d.bytes, at, other);
            if (Try(d) == IO_OK) ++loaded;
            ASSERT_FALSE(HasFatalFailure()) << d.what;
        }
    }
    // The block's own list wins and the scene loads: nothing in the stream
    // says which of the two lists is the damaged one.
    EXPECT_EQ(loaded, int(2 * entries));
}

namespace {

// A Data Operator of the demo saved as a preset, whose object stream is
// damaged the same ways; a preset load answers IO_ERROR with nothing left
// behind, or an operator that saves as a preset again and loads back.
class DamagedDemoPreset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        GetCOREInterface()->ResetScene();
        ASSERT_NE(BuildDemoScene(4, 20, error), nullptr) << error;
        ReferenceTarget* op = nullptr;
        for (INode* n : GetCOREInterface()->AllNodes())
            if (Object* obj = n->GetObjectRef(); obj && obj->GetInterface(CVNDATAOPERATOR_INTERFACE) && !op) op = obj;
        ASSERT_NE(op, nullptr);
        Corvane::CVNPresetDesc header(true, false, Class_ID(1, 2), Class_ID(3, 4));
        const std::string path = TempPath("preset").string();
        ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, path.c_str()), IO_OK);
        GetCOREInterface()->ResetScene();
        objectStream_ = Corvane::FileTexts::PresetStreamName();
        for (const std::wstring& name : {std::wstring(Corvane::FileTexts::kDllDirectoryStreamName),
                                         std::wstring(Corvane::FileTexts::kClassDirectoryStreamName),
                                         std::wstring(Corvane::FileTexts::kPresetDescStreamName), objectStream_}) {
            std::vector<std::uint8_t> bytes = ReadSceneStream(path, name.c_str());
            ASSERT_FALSE(bytes.empty());
            streams_.emplace_back(name, std::move(bytes));
        }
        std::filesystem::remove(path);
    }
    static void TearDownTestSuite() {
        for (const char* name : {"preset_raw", "preset_again"}) {
            std::error_code ec;
            std::filesystem::remove(TempPath(name), ec);
        }
    }
    static const std::vector<std::uint8_t>& Objects() { return streams_.back().second; }

    // Loads the preset with its object stream replaced by `objects`.
    IOResult Try(const std::string& what, const std::vector<std::uint8_t>& objects) {
        if (Verbose()) {
            std::fprintf(stderr, "preset damage: %s\n", what.c_str());
            std::fflush(stderr);
        }
        auto streams = streams_;
        streams.back().second = objects;
        const auto raw = TempPath("preset_raw");
        EXPECT_TRUE(WriteRawStreams(raw, streams)) << what;
        ReferenceTarget* loaded = nullptr;
        const IOResult r = Corvane::LoadCVNPresetRefFromFile(loaded, raw.string().c_str());
        if (r != IO_OK) {
            EXPECT_EQ(loaded, nullptr) << what;
            return r;
        }
        EXPECT_NE(loaded, nullptr) << what;
        if (!loaded) return r;
        EXPECT_NE(loaded->GetInterface(CVNDATAOPERATOR_INTERFACE), nullptr) << what;
        Corvane::CVNPresetDesc header;
        const std::string again = TempPath("preset_again").string();
        if (Corvane::SaveCVNPresetToFile(&header, loaded, again.c_str()) == IO_OK) {
            ReferenceTarget* reloaded = nullptr;
            EXPECT_EQ(Corvane::LoadCVNPresetRefFromFile(reloaded, again.c_str()), IO_OK)
                << what << ": a saved preset loads again";
            if (reloaded) reloaded->DeleteMe();
        }
        loaded->DeleteMe();
        return r;
    }

    static std::wstring objectStream_;
    static std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> streams_;
};
std::wstring DamagedDemoPreset::objectStream_;
std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> DamagedDemoPreset::streams_;

}  // namespace

TEST_F(DamagedDemoPreset, TheIntactPresetLoads) { EXPECT_EQ(Try("intact", Objects()), IO_OK); }

// Cuts, changed bytes, chunk lengths and extreme words in the preset's
// object stream, every n-th of each kind (a preset load goes through scratch
// files and costs more than a scene load, so the strides are wider).
TEST_F(DamagedDemoPreset, DamagedObjectStreamsNeverCrash) {
    const std::vector<std::uint8_t>& good = Objects();
    std::vector<ChunkAt> chunks;
    CollectChunks(good, 0, good.size(), chunks);
    ASSERT_GT(chunks.size(), 50u);
    // A stream cut inside a chunk header is always refused.
    for (std::size_t k : DamagedDemoScene::Offsets(chunks.size(), 97)) {
        const std::size_t at = chunks[k].offset + 3;
        EXPECT_EQ(Try("cut at " + std::to_string(at),
                      std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(at))),
                  IO_ERROR)
            << at;
    }
    for (std::size_t at : DamagedDemoScene::Offsets(good.size(), 557)) {
        std::vector<std::uint8_t> bytes = good;
        const std::uint8_t mask = (at / 557) % 3 == 0 ? 0x01 : (at / 557) % 3 == 1 ? 0x80 : 0xff;
        bytes[at] ^= mask;
        Try("byte " + std::to_string(at) + " ^ " + std::to_string(mask), bytes);
    }
    for (std::size_t k : DamagedDemoScene::Offsets(chunks.size(), 89)) {
        const ChunkAt& c = chunks[k];
        const std::uint32_t flag = c.container ? 0x80000000u : 0;
        const std::uint32_t lengths[] = {0, 5 | flag, (c.length + 1) | flag, 0x7fffffffu | flag,
                                         c.length | (flag ^ 0x80000000u)};
        const std::uint32_t value = lengths[(k / 89) % std::size(lengths)];
        std::vector<std::uint8_t> bytes = good;
        Store32(bytes, c.offset + 2, value);
        Try("length at " + std::to_string(c.offset) + " = " + std::to_string(value), bytes);
    }
    const std::uint32_t extremes[] = {0x7fffffffu, 0xffffffffu, 0x80000000u, 0x00010000u, 0u};
    std::size_t n = 0;
    for (const ChunkAt& c : chunks) {
        if (c.container || c.length < 10 || c.length > 6 + 64) continue;
        for (std::size_t at = c.offset + 6; at + 4 <= c.offset + c.length; at += 4, ++n) {
            if (n % 53 != 0 && !std::getenv("ZAVA_DAMAGE_SWEEP")) continue;
            std::vector<std::uint8_t> bytes = good;
            const std::uint32_t value = extremes[(n / 53 + n) % std::size(extremes)];
            Store32(bytes, at, value);
            Try("word at " + std::to_string(at) + " = " + std::to_string(value), bytes);
        }
    }
}

// A particle flag channel (new, selected, ...) whose stored value is a byte
// no flag has: the channel refuses it instead of handing out a flag that is
// neither true nor false, and a scene that still loads runs and saves.
TEST_F(DamagedDemoScene, AFlagChannelHoldingAnotherByteIsRefused) {
    std::vector<ChunkAt> chunks;
    CollectChunks(stream_, 0, stream_.size(), chunks);
    int flags = 0;
    for (const ChunkAt& c : chunks) {
        // A channel's values: version, value size 1, count, global flag, then
        // the global value and the values.
        if (c.container || c.id != 0x0210 || c.length < 6 + 14 || Load32(stream_, c.offset + 10) != 1) continue;
        for (std::size_t at = c.offset + 6 + 13; at < c.offset + c.length; at += 7) {
            Damage d{"flag at " + std::to_string(at) + " = 255", stream_};
            d.bytes[at] = 0xff;
            GetHostLog().Clear();
            // The object holding the channel fails its load: the file is
            // refused, or the failure is logged and the object keeps what
            // it had before (the host's rule for an object's own failure; a
            // particle system names itself and the part it lost).
            if (Try(d) == IO_OK) {
                bool logged = false;
                for (const LogRecord& r : GetHostLog().Entries())
                    logged = logged || (r.type == SYSLOG_ERROR && r.text.starts_with("Error Loading")) ||
                             (r.type == SYSLOG_WARN && r.text.starts_with("The particle system \"") &&
                              r.text.find(" lost its ") != std::string::npos);
                EXPECT_TRUE(logged) << d.what;
            }
            ++flags;
        }
    }
    EXPECT_GT(flags, 0);
}

// A preset whose Data Operator names one of its items where its control
// block belongs: the operator cannot hold an item there, and the preset is
// refused instead of giving back an operator without its control block.
TEST_F(DamagedDemoPreset, AReferenceToTheWrongKindOfObjectIsRefused) {
    const std::vector<std::uint8_t>& good = Objects();
    const std::vector<ChunkAt> top = Kids(good);
    ASSERT_FALSE(top.empty());
    const std::vector<ChunkAt> objects = Kids(good, &top.front());
    ASSERT_GT(objects.size(), 3u);
    // The operator is the first object and its first reference is its
    // control block, object 1; an object of neither class is an item.
    const std::optional<ChunkAt> refs = Find(Kids(good, &objects.front()), 0x2034);
    ASSERT_TRUE(refs.has_value());
    ASSERT_EQ(Load32(good, refs->offset + 6), 1u);
    std::uint32_t item = 2;
    while (item < objects.size() && (objects[item].id == objects[0].id || objects[item].id == objects[1].id)) ++item;
    ASSERT_LT(item, objects.size());
    std::vector<std::uint8_t> bytes = good;
    Store32(bytes, refs->offset + 6, item);
    GetHostLog().Clear();
    EXPECT_EQ(Try("the control block reference names an item", bytes), IO_ERROR);
    bool named = false;
    for (const LogRecord& r : GetHostLog().Entries()) named = named || r.text.find("cannot hold") != std::string::npos;
    EXPECT_TRUE(named) << "the log names the reference the operator cannot hold";
}
