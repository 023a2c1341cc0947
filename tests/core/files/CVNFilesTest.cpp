// Preset and cache files end to end: a graph of objects and a preset header
// come back equal, the files are compound files other tools read, a failed
// save leaves the previous file exactly as it was, a save never replaces a
// read-only file and keeps a replaced file's permissions, and loads that
// cannot succeed fail without leaving objects behind.
#include "core/CVNFiles.h"

#include "FileTestSupport.h"
#include "core/CVNSave.h"
#include "host/base/Log.h"
#include "host/object/ChunkWriter.h"
#include "host/object/NoteTrack.h"
#include "host/storage/CompressedStream.h"
#include "tests/support/MemoryStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

using namespace filetest;
using namespace Corvane;

namespace {

std::string AppDataText(TestNode* node, DWORD sub) {
    AppDataChunk* chunk = node->GetAppDataChunk(kTestNodeClassID, kTestSuperClassID, sub);
    return chunk ? std::string(static_cast<const char*>(chunk->data), chunk->length) : "<none>";
}

CVNPresetDesc SampleHeader() {
    CVNPresetDesc header(true, true, Class_ID(0x12345678, 0x1EB34200), Class_ID(0x73626C01, 0x1EB34200));
    header.m_depotName =
        "Data Presets\\Motion\\Sp\xC3\xA9"
        "cial";
    header.m_description = "Moves particles \xE2\x86\x92 there\\";
    for (int i = 0; i < CVNPresetDesc::kIconPixels; ++i)
        header.m_icon[static_cast<std::size_t>(i)] = 0x010203u * (i + 1);
    return header;
}

TEST(CVNFiles, GraphOfObjectsRoundTrips) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "graph.pfp").string();
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    DeleteGraph(root);
    ASSERT_EQ(TestNode::live, 0);

    ReferenceTarget* loaded = nullptr;
    ASSERT_EQ(LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_OK);
    auto* r = static_cast<TestNode*>(loaded);
    EXPECT_EQ(TestNode::live, 4);
    EXPECT_EQ(r->value, 100);
    ASSERT_EQ(r->slots.size(), 10u);
    auto* a = static_cast<TestNode*>(r->slots[1]);
    auto* b = static_cast<TestNode*>(r->slots[3]);
    auto* g = static_cast<TestNode*>(r->slots[8]);
    ASSERT_TRUE(a && b && g);
    EXPECT_EQ(r->slots[6], a);  // shared, not copied
    for (int i : {0, 2, 4, 5, 7, 9}) EXPECT_EQ(r->slots[static_cast<std::size_t>(i)], nullptr);
    EXPECT_EQ(a->value, 200);
    EXPECT_EQ(b->value, 300);
    EXPECT_EQ(g->value, 400);
    EXPECT_EQ(a->slots, (std::vector<RefTargetHandle>{g, nullptr}));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b->slots[static_cast<std::size_t>(i)], i % 2 == 0 ? g : nullptr);
    EXPECT_EQ(r->peer, g);  // back-patched after the stream
    EXPECT_EQ(g->peer, r);
    EXPECT_EQ(AppDataText(r, 7), std::string("root data", 10));
    EXPECT_EQ(AppDataText(r, 8), std::string("more", 5));
    EXPECT_EQ(AppDataText(a, 7), std::string("child data \xC3\xA9", 14));
    EXPECT_EQ(AppDataText(g, 7), "<none>");
    DeleteGraph(loaded);
    EXPECT_EQ(TestNode::live, 0);
}

// Parameter blocks are objects of the file like any other: their values and
// the targets they reference come back, shared with the rest of the graph.
TEST(CVNFiles, ParameterBlocksRoundTrip) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "blocks.pfp").string();
    auto* root = new TestNode(1);
    root->isOperator = true;
    BlockOwner* owner = NewBlockOwner();
    auto* target = new TestNode(0);
    target->value = 9;
    owner->block->SetValue(kCountParam, 0, 7);
    owner->block->SetValue(kScaleParam, 0, 2.25f);
    owner->block->SetValue(kLabelParam, 0, "a\\b \xC3\xA9");
    owner->block->SetValue(kTargetParam, 0, target);
    root->ReplaceReference(0, owner);
    root->peer = target;  // the same object through a plain pointer
    CVNPresetDesc header;
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    DeleteGraph(root);
    ASSERT_EQ(TestNode::live, 0);

    ReferenceTarget* loaded = nullptr;
    ASSERT_EQ(LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_OK);
    auto* r = static_cast<TestNode*>(loaded);
    auto* o = dynamic_cast<BlockOwner*>(r->GetReference(0));
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->block, nullptr);
    EXPECT_EQ(o->block->GetInt(kCountParam), 7);
    EXPECT_EQ(o->block->GetFloat(kScaleParam), 2.25f);
    EXPECT_STREQ(o->block->GetStr(kLabelParam), "a\\b \xC3\xA9");
    auto* t = dynamic_cast<TestNode*>(o->block->GetReferenceTarget(kTargetParam));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value, 9);
    EXPECT_EQ(r->peer, t);
    DeleteGraph(loaded);
    EXPECT_EQ(TestNode::live, 0);
}

TEST(CVNFiles, PresetHeaderRoundTripsExceptTheLastTwoIconPixels) {
    ScratchFolder folder;
    RegisterTestClasses();
    struct Case {
        CVNPresetDesc header;
    };
    CVNPresetDesc empty;
    CVNPresetDesc twoFolders(false, true, Class_ID(1, 2), Class_ID(3, 4));
    twoFolders.m_depotName = "First\\Second";
    for (const CVNPresetDesc& header : {SampleHeader(), empty, twoFolders}) {
        std::string path = (folder.Path() / "header.pfp").string();
        auto* op = new TestNode;
        op->isOperator = true;
        CVNPresetDesc written = header;
        ASSERT_EQ(SaveCVNPresetToFile(&written, op, path.c_str()), IO_OK);
        op->DeleteMe();

        CVNPresetDesc read(false, false, Class_ID(9, 9), Class_ID(9, 9));
        read.m_depotName = "old";
        read._depotIcon(14, 15) = 0xAAAA;  // the file does not hold these two
        read._depotIcon(15, 15) = 0xBBBB;
        ASSERT_EQ(LoadCVNPresetDescFromFile(&read, path.c_str()), IO_OK);
        EXPECT_EQ(read.m_showInDepot, header.m_showInDepot);
        EXPECT_EQ(read.m_secondFlag, header.m_secondFlag);
        EXPECT_EQ(read.m_presetClassID, header.m_presetClassID);
        EXPECT_EQ(read.m_operatorClassID, header.m_operatorClassID);
        EXPECT_EQ(read.m_depotName.str(), header.m_depotName.str());
        EXPECT_EQ(read.m_description.str(), header.m_description.str());
        for (int i = 0; i < 254; ++i) EXPECT_EQ(read.depotIcon(i % 16, i / 16), header.depotIcon(i % 16, i / 16)) << i;
        EXPECT_EQ(read.depotIcon(14, 15), 0xAAAAu);
        EXPECT_EQ(read.depotIcon(15, 15), 0xBBBBu);

        CVNPresetDesc fresh;
        ASSERT_EQ(LoadCVNPresetDescFromFile(&fresh, path.c_str()), IO_OK);
        EXPECT_EQ(fresh.depotIcon(13, 15), header.depotIcon(13, 15));
        EXPECT_EQ(fresh.depotIcon(14, 15), 0u);
        EXPECT_EQ(fresh.depotIcon(15, 15), 0u);
    }
    EXPECT_EQ(LoadCVNPresetDescFromFile(nullptr, (folder.Path() / "header.pfp").c_str()), IO_ERROR);
}

TEST(CVNFiles, IconAccessOutsideTheIcon) {
    CVNPresetDesc header;
    EXPECT_EQ(header.m_presetClassID, Class_ID(0, 0));
    header._depotIcon(3, 2) = 0x123456;
    header._depotIcon(16, 0) = 0x777777;
    header._depotIcon(-1, 3) = 0x888888;
    EXPECT_EQ(header.depotIcon(3, 2), 0x123456u);
    EXPECT_EQ(header.depotIcon(16, 0), 0u);
    EXPECT_EQ(header.depotIcon(-1, 3), 0u);
    EXPECT_EQ(header.depotIcon(0, 16), 0u);
    int set = 0;
    for (COLORREF c : header.m_icon) set += c != 0;
    EXPECT_EQ(set, 1);
}

// A header stream that starts with another chunk, or holds none, is not a
// preset: refused with the not-valid-file report. One whose header chunk is
// damaged fails. The header is left alone in every case.
TEST(CVNFiles, ForeignOrDamagedHeaderStreams) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "foreign.pfp").string();
    struct Case {
        std::vector<std::uint8_t> stream;
        IOResult expected;
        bool reportsNotValid;
    };
    ChunkWriter foreign;
    foreign.BeginChunk(0x3099);
    foreign.Write("abc", 3);
    foreign.EndChunk();
    ChunkWriter shortFlags;
    shortFlags.BeginChunk(0x3012);
    shortFlags.BeginChunk(0x3013);
    shortFlags.Write("\x01\x01\x02", 3);
    shortFlags.EndChunk();
    shortFlags.EndChunk();
    std::vector<std::uint8_t> badLength = {0x12, 0x30, 0x04, 0x00, 0x00, 0x80};
    const Case cases[] = {{foreign.TakeBytes(), IO_ERROR, true},
                          {{}, IO_ERROR, true},
                          {shortFlags.TakeBytes(), IO_ERROR, false},
                          {badLength, IO_ERROR, false}};
    for (const Case& c : cases) {
        WriteCompoundFile(path, {{L"CVNDataPresetDescription", Compressed(c.stream)}});
        CVNPresetDesc header(true, false, Class_ID(5, 6), Class_ID(7, 8));
        header.m_depotName = "kept";
        GetHostLog().Clear();
        EXPECT_EQ(LoadCVNPresetDescFromFile(&header, path.c_str()), c.expected);
        int notValid = 0;
        for (const LogRecord& r : GetHostLog().Entries()) notValid += r.text == "Not a valid Corvane file.";
        EXPECT_EQ(notValid, c.reportsNotValid ? 1 : 0) << c.stream.size();
        EXPECT_TRUE(header.m_showInDepot);
        EXPECT_EQ(header.m_presetClassID, Class_ID(5, 6));
        EXPECT_EQ(header.m_depotName.str(), "kept");
    }
    WriteCompoundFile(path, {{L"Other", {1, 2, 3}}});
    CVNPresetDesc header;
    GetHostLog().Clear();
    EXPECT_EQ(LoadCVNPresetDescFromFile(&header, path.c_str()), IO_ERROR);
    EXPECT_EQ(GetHostLog().Entries().back().text, "Not a valid Corvane file.");
    EXPECT_EQ(LoadCVNPresetDescFromFile(&header, (folder.Path() / "missing.pfp").c_str()), IO_ERROR);
}

TEST(CVNFiles, IndependentReaderFindsTheStreams) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "olefile.pfp").string();
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    DeleteGraph(root);
    std::string command =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(sorted('/'.join(e) for e in o.listdir()))\" '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    std::string out;
    while (fgets(line, sizeof line, pipe)) out += line;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "['CVNDataPresetDescription', 'ClassDirectory3', 'Corvane Data Preset', 'DllDirectory']\n");
}

// The host's scripted attribute definitions travel in their own stream, after
// the main stream and before the directories; a file that has them brings them
// into a host that lacks them, and a damaged list refuses the file.
TEST(CVNFiles, ScriptedDefinitionsTravelInTheirOwnStream) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "scripted.pfp").string();
    ClearScriptedCustAttribDefs();
    ASSERT_TRUE(AddScriptedCustAttribDef("Weights", "attributes Weights (parameters main (w type:#float))"));
    ASSERT_TRUE(AddScriptedCustAttribDef("Empty", ""));
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    MemoryStorage storage;
    {
        CVNSave save(&storage);
        ASSERT_EQ(save.WritePresetDescStream(header), IO_OK);
        ASSERT_EQ(save.WriteObjectStream(root, L"Corvane Data Preset", 0x3011), IO_OK);
        ASSERT_EQ(save.WriteScriptedDefsStream(), IO_OK);
        ASSERT_EQ(save.WriteDllDirectoryStream(), IO_OK);
        ASSERT_EQ(save.WriteClassDirectoryStream(), IO_OK);
    }
    EXPECT_EQ(storage.order, (std::vector<std::wstring>{L"CVNDataPresetDescription", L"Corvane Data Preset",
                                                        L"ScriptedCustAttribDefs", L"DllDirectory",
                                                        L"ClassDirectory3"}));
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    DeleteGraph(root);
    EXPECT_EQ(ReadCompoundFile(path).count(L"ScriptedCustAttribDefs"), 1u);

    // A host that knows one of them by another text keeps its own.
    ClearScriptedCustAttribDefs();
    AddScriptedCustAttribDef("Empty", "mine");
    ReferenceTarget* loaded = nullptr;
    ASSERT_EQ(LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_OK);
    DeleteGraph(loaded);
    const auto& defs = GetScriptedCustAttribDefs();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, "Empty");
    EXPECT_EQ(defs[0].source, "mine");
    EXPECT_EQ(defs[1].name, "Weights");
    EXPECT_EQ(defs[1].source, "attributes Weights (parameters main (w type:#float))");

    // A definition without a name: the file is refused, nothing is added.
    auto streams = ReadCompoundFile(path);
    std::vector<std::uint8_t> nameless;
    AppendRawChunk(nameless, 0x0100, [] {
        std::vector<std::uint8_t> inner;
        AppendRawChunk(inner, 0x0120, {'x'});
        return inner;
    }());
    nameless[2 + 3] |= 0x80;  // a container chunk
    streams[L"ScriptedCustAttribDefs"] = Compressed(nameless);
    std::string damaged = (folder.Path() / "damaged.pfp").string();
    WriteCompoundFile(damaged, streams);
    ClearScriptedCustAttribDefs();
    loaded = nullptr;
    EXPECT_EQ(LoadCVNPresetRefFromFile(loaded, damaged.c_str()), IO_ERROR);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(TestNode::live, 0);
    EXPECT_FALSE(HaveScriptedCustAttribDefs());
}

TEST(CVNFiles, FailedSaveLeavesThePreviousFileInPlace) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "keep.pfp").string();
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    const auto before = ReadFileBytes(path);

    static_cast<TestNode*>(root->slots[3])->saveResult = IO_ERROR;
    GetHostLog().Clear();
    EXPECT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_ERROR);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(folder.Count(), 1u);  // no scratch file beside it
    ASSERT_FALSE(GetHostLog().Entries().empty());
    EXPECT_EQ(GetHostLog().Entries().back().title, "Corvane");
    EXPECT_EQ(GetHostLog().Entries().back().text, "File Write Error: " + path);
    EXPECT_TRUE(GetHostLog().Entries().back().dialogFlag);

    // A failed first save leaves nothing at all.
    std::string fresh = (folder.Path() / "fresh.pfc").string();
    EXPECT_EQ(SaveCVNCacheToFile(root, fresh.c_str(), true), IO_ERROR);
    EXPECT_EQ(folder.Count(), 1u);
    DeleteGraph(root);
}

// A file's permission bits; 0 when it cannot be read.
unsigned FileMode(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// The two files the module saves, each with how it is saved.
struct SavedKind {
    const char* name;
    std::function<IOResult(const std::string&)> save;
};
std::vector<SavedKind> SavedKinds(CVNPresetDesc& header, TestNode* root) {
    return {{"preset.pfp", [&header, root](const std::string& path) {
                 return SaveCVNPresetToFile(&header, root, path.c_str());
             }},
            {"frame0001.pfc",
             [root](const std::string& path) { return SaveCVNCacheToFile(root, path.c_str(), true); }}};
}

// A preset or cache file the user may not write (0444, which root may not
// write either here) is not replaced: the save is reported as one that could
// not create its file, and the file keeps its bytes and its mode. A writable
// file that is replaced keeps its mode (0640), not the scratch file's.
TEST(CVNFiles, SavesNeverReplaceAReadOnlyFileAndKeepPermissions) {
    ScratchFolder folder;
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    auto mode = [](const std::string& path) { return FileMode(path); };
    const std::vector<SavedKind> kinds = SavedKinds(header, root);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = (folder.Path() / kind.name).string();
        ASSERT_EQ(kind.save(path), IO_OK);
        const auto before = ReadFileBytes(path);
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        GetHostLog().Clear();
        EXPECT_EQ(kind.save(path), IO_ERROR);
        ASSERT_EQ(GetHostLog().Entries().size(), 1u);
        EXPECT_EQ(GetHostLog().Entries()[0].text, "File Write Error: " + path);
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(mode(path), 0444u);

        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        EXPECT_EQ(kind.save(path), IO_OK);
        EXPECT_EQ(mode(path), 0640u);
    }
    EXPECT_EQ(folder.Count(), 2u);  // no scratch file beside them
    DeleteGraph(root);
}

// A preset or cache file saved through a symbolic link (relative, here into
// another folder) replaces the file the link points to, which keeps its mode;
// the link stays the same link. A link to a read-only file is refused as the
// file itself is, and a chain of links that never ends is refused without
// making any file.
TEST(CVNFiles, SavesThroughASymbolicLinkWriteItsTarget) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    TestNode* root = BuildGraph();
    CVNPresetDesc header = SampleHeader();
    auto mode = [](const fs::path& path) { return FileMode(path); };
    const std::vector<SavedKind> kinds = SavedKinds(header, root);
    const fs::path real = folder.Path() / "real", links = folder.Path() / "links";
    fs::create_directories(real);
    fs::create_directories(links);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path target = real / kind.name, link = links / kind.name;
        {
            std::ofstream(target, std::ios::binary) << "the file the link points to";
        }
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        const fs::path pointsTo = fs::path("..") / "real" / kind.name;
        fs::create_symlink(pointsTo, link);
        ASSERT_EQ(kind.save(link.string()), IO_OK);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(link), pointsTo);
        EXPECT_NE(ReadFileBytes(target.string()).size(), std::string("the file the link points to").size())
            << "the target kept its old bytes";
        EXPECT_EQ(ReadFileBytes(target.string()), ReadFileBytes(link.string()));
        EXPECT_EQ(mode(target), 0640u);
        // The file written is whole: its streams read back.
        EXPECT_FALSE(ReadCompoundFile(link.string()).empty());

        // A link to a read-only file: nothing is replaced.
        const auto before = ReadFileBytes(target.string());
        ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        EXPECT_EQ(kind.save(link.string()), IO_ERROR);
        EXPECT_EQ(ReadFileBytes(target.string()), before);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    // Two links pointing at each other.
    const fs::path loopA = links / "loop-a.pfp", loopB = links / "loop-b.pfp";
    fs::create_symlink("loop-b.pfp", loopA);
    fs::create_symlink("loop-a.pfp", loopB);
    GetHostLog().Clear();
    EXPECT_EQ(SaveCVNPresetToFile(&header, root, loopA.string().c_str()), IO_ERROR);
    ASSERT_EQ(GetHostLog().Entries().size(), 1u);
    EXPECT_EQ(GetHostLog().Entries()[0].text, "File Write Error: " + loopA.string());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(loopA)));
    // Only what the test made: no scratch file beside the links or the targets.
    EXPECT_EQ(std::distance(fs::directory_iterator(links), {}), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(real), {}), 2);
    DeleteGraph(root);
}

TEST(CVNFiles, CacheFilesRoundTripAndReportCreationFailures) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "frame0001.pfc").string();
    RegisterTestClasses();
    auto* cache = new TestNode(1);
    cache->classID = kCVNCacheFileClassID;
    auto* child = new TestNode(0);
    child->blob = RandomBytes(300000, 8);
    cache->ReplaceReference(0, child);
    ASSERT_EQ(SaveCVNCacheToFile(cache, path.c_str(), false), IO_OK);
    auto streams = ReadCompoundFile(path);
    EXPECT_EQ(streams.count(L"Corvane Cache Data"), 1u);
    EXPECT_EQ(streams.count(L"CVNDataPresetDescription"), 0u);

    ReferenceTarget* loaded = nullptr;
    ASSERT_EQ(LoadCVNCacheFromFile(loaded, path.c_str()), IO_OK);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ClassID(), kCVNCacheFileClassID);
    auto* loadedChild = static_cast<TestNode*>(loaded->GetReference(0));
    ASSERT_NE(loadedChild, nullptr);
    EXPECT_EQ(loadedChild->blob, child->blob);
    // A cache file is not a preset: no operator in it.
    ReferenceTarget* op = nullptr;
    EXPECT_EQ(LoadCVNPresetRefFromFile(op, path.c_str()), IO_ERROR);
    EXPECT_EQ(op, nullptr);
    DeleteGraph(loaded);

    std::string nowhere = (folder.Path() / "no" / "such" / "frame.pfc").string();
    for (bool dialog : {false, true}) {
        GetHostLog().Clear();
        ClearStatusHistory();
        EXPECT_EQ(SaveCVNCacheToFile(cache, nowhere.c_str(), dialog), IO_ERROR);
        ASSERT_EQ(GetHostLog().Entries().size(), 1u);
        EXPECT_EQ(GetHostLog().Entries()[0].title, "Corvane");
        EXPECT_EQ(GetHostLog().Entries()[0].text, "File Write Error: " + nowhere);
        EXPECT_EQ(GetHostLog().Entries()[0].dialogFlag, dialog);
        if (dialog) {
            EXPECT_TRUE(StatusHistory().empty());
        } else {
            ASSERT_EQ(StatusHistory().size(), 1u);
            EXPECT_EQ(StatusHistory()[0].text, "Corvane: File Write Error");
            EXPECT_EQ(StatusHistory()[0].durationMs, 5000);
        }
    }
    DeleteGraph(cache);
    EXPECT_EQ(TestNode::live, 0);
}

// A cache file's bulk (here a value of several compression blocks, read at
// once) goes from the file straight into the object that reads it, in both
// forms. A damaged block among those bytes fails the load where it is met: no
// object is left and nothing is reported, as when the stream was checked
// whole before reading.
TEST(CVNFiles, LargeValuesAreReadStraightFromTheFileAndADamagedBlockFailsTheLoad) {
    ScratchFolder folder;
    std::string path = (folder.Path() / "frame0002.pfc").string();
    RegisterTestClasses();
    auto* cache = new TestNode(1);
    cache->classID = kCVNCacheFileClassID;
    auto* child = new TestNode(0);
    child->blob = RandomBytes(2 * kCompressedBlockSize + 12345, 9);
    cache->ReplaceReference(0, child);
    for (CacheFileForm form : {CacheFileForm::StoreOnly, CacheFileForm::Compressed}) {
        ASSERT_EQ(SaveCVNCacheToFile(cache, path.c_str(), false, form), IO_OK);
        ReferenceTarget* loaded = nullptr;
        ASSERT_EQ(LoadCVNCacheFromFile(loaded, path.c_str()), IO_OK);
        ASSERT_NE(loaded, nullptr);
        auto* loadedChild = static_cast<TestNode*>(loaded->GetReference(0));
        ASSERT_NE(loadedChild, nullptr);
        EXPECT_TRUE(loadedChild->blob == child->blob);
        DeleteGraph(loaded);
    }
    DeleteGraph(cache);
    ASSERT_EQ(TestNode::live, 0);

    auto streams = ReadCompoundFile(path);
    const std::vector<std::uint8_t> whole = streams[L"Corvane Cache Data"];
    // A byte of the second block's data, and the last block's checksum.
    for (std::size_t at : {kCompressedHeaderSize + kCompressedBlockSize + 8 + 1000, whole.size() - 1}) {
        SCOPED_TRACE(at);
        streams[L"Corvane Cache Data"] = whole;
        streams[L"Corvane Cache Data"][at] ^= 0x20;
        WriteCompoundFile(path, streams);
        GetHostLog().Clear();
        ReferenceTarget* loaded = nullptr;
        EXPECT_EQ(LoadCVNCacheFromFile(loaded, path.c_str()), IO_ERROR);
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(TestNode::live, 0);
        EXPECT_TRUE(GetHostLog().Entries().empty());
    }
}

// A file naming a class that is gone is refused after the directories, with
// the missing-DLL message, and creates no object.
TEST(CVNFiles, PresetNamingAMissingClassIsRefused) {
    class VanishingDesc : public ClassDesc {
    public:
        int IsPublic() override { return 0; }
        void* Create(BOOL) override { return new TestNode; }
        const TCHAR* ClassName() override { return "Vanishing"; }
        SClass_ID SuperClassID() override { return kTestSuperClassID; }
        Class_ID ClassID() override { return Class_ID(0x5E571002, 0x77); }
        const TCHAR* Category() override { return ""; }
    };
    static VanishingDesc vanishing;
    constexpr int kModule = 999;  // a module number no loaded module has
    RegisterTestClasses();
    ASSERT_TRUE(GetClassDirectory().AddClass(&vanishing, kModule, true));
    ScratchFolder folder;
    std::string path = (folder.Path() / "missing.pfp").string();
    TestNode* root = BuildGraph();
    auto* gone = new TestNode(0);
    gone->classID = Class_ID(0x5E571002, 0x77);
    root->ReplaceReference(0, gone);
    CVNPresetDesc header;
    ASSERT_EQ(SaveCVNPresetToFile(&header, root, path.c_str()), IO_OK);
    DeleteGraph(root);
    GetClassDirectory().RemoveDllClasses(kModule);

    GetHostLog().Clear();
    MessageBoxLog boxes;
    ReferenceTarget* loaded = nullptr;
    EXPECT_EQ(LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_ERROR);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(TestNode::live, 0);
    EXPECT_EQ(boxes.Count("Corvane", "File has missing DLLs."), 1);
    // The header stays readable on its own.
    EXPECT_EQ(LoadCVNPresetDescFromFile(&header, path.c_str()), IO_OK);
}

TEST(CVNFiles, FilesThatAreNotPresets) {
    ScratchFolder folder;
    std::string text = (folder.Path() / "text.pfp").string();
    WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'e', 's', 'e', 't'});
    std::string empty = (folder.Path() / "empty.pfp").string();
    WriteCompoundFile(empty, {{L"Unrelated", {1}}});
    for (const std::string& path : {text, empty, (folder.Path() / "absent.pfp").string()}) {
        ReferenceTarget* loaded = nullptr;
        EXPECT_EQ(LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_ERROR);
        EXPECT_EQ(LoadCVNCacheFromFile(loaded, path.c_str()), IO_ERROR);
        EXPECT_EQ(loaded, nullptr);
    }
}

}  // namespace
