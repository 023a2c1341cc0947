// The chunked reader: the chunk operations at chunk ends, reference lists,
// forward references and back-patches, the class directory checks, refused
// object chunks, post-load callbacks, and the clean-up after a failed load.
#include "core/CVNLoad.h"

#include "FileTestSupport.h"
#include "host/base/Log.h"
#include "host/object/ChunkWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace filetest;
using Corvane::CVNLoad;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the four bytes as they lie in memory, so on a little-endian host the low byte comes
// first, the order the reader expects.
void PutInt(ChunkWriter& w, std::int32_t v) { w.Write(&v, 4); }

// A class directory naming TestNode (index 0) and, optionally, a class the
// host lacks (index 1); a DLL directory with its version only.
void AddDirectories(MemoryStorage& storage, bool withMissingClass = false) {
    RegisterTestClasses();
    ChunkWriter dll;
    dll.BeginChunk(0x21C0);
    PutInt(dll, 0x23280054);
    dll.EndChunk();
    storage.streams[L"DllDirectory"] = dll.TakeBytes();
    ChunkWriter cls;
    auto entry = [&cls](Class_ID id) {
        // One entry is a 0x2040 container holding two chunks. 0x2060 has four integers, 16 bytes
        // in all: the DLL index, both class id parts and the super class id. 0x2042 has the name.
        cls.BeginChunk(0x2040);
        cls.BeginChunk(0x2060);
        // -1 stands for a class of the host itself, which has no entry in the DLL directory.
        PutInt(cls, -1);
        PutInt(cls, static_cast<std::int32_t>(id.PartA()));
        PutInt(cls, static_cast<std::int32_t>(id.PartB()));
        PutInt(cls, kTestSuperClassID);
        cls.EndChunk();
        cls.BeginChunk(0x2042);
        // Two bytes make one UTF-16 code unit, 'N'. The length is given explicitly, so the
        // literal's own terminator is not written.
        cls.Write("N\0", 2);
        cls.EndChunk();
        cls.EndChunk();
    };
    // The position of an entry is its class index, and object chunks carry that index as their id.
    // Swapping these entries would make every node of index 0 name the missing class.
    entry(kTestNodeClassID);
    if (withMissingClass) entry(Class_ID(0x0BADC1A5, 0x5));
    storage.streams[L"ClassDirectory3"] = cls.TakeBytes();
}

// One TestNode object chunk: value, number of reference slots, an optional
// reference chunk and an optional peer index.
void AddNode(ChunkWriter& w, int value, int slots, const Bytes* refChunk = nullptr, int peer = -2,
             USHORT classIndex = 0) {
    // The class index is the chunk id itself. That lets a test forge a refused object by passing
    // an id such as 0xFFFF or 0x2032.
    w.BeginChunk(classIndex);
    if (refChunk) w.WriteChunks(refChunk->data(), refChunk->size());
    w.BeginChunk(kNodeValueChunk);
    PutInt(w, value);
    std::uint8_t op = 1;
    w.Write(&op, 1);
    PutInt(w, slots);
    w.EndChunk();
    // -2 means "write no peer chunk". -1 could not serve here because in reference data it already
    // stands for a null reference.
    if (peer != -2) {
        w.BeginChunk(kNodePeerChunk);
        PutInt(w, peer);
        w.EndChunk();
    }
    w.EndChunk();
}

// Returns a whole chunk, header included, ready to be spliced into a node by AddNode. Under 0x2034
// the values are one object index per slot. Under 0x2035 they are the slot count followed by pairs
// of slot and object index.
Bytes RefChunk(USHORT id, std::initializer_list<std::int32_t> values) {
    ChunkWriter w;
    w.BeginChunk(id);
    for (std::int32_t v : values) PutInt(w, v);
    w.EndChunk();
    return w.TakeBytes();
}

// Looks through all entries kept since the last Clear, so a test must clear the log first or a
// message from an earlier test could satisfy it.
bool Logged(const char* title, const std::string& text) {
    return std::any_of(GetHostLog().Entries().begin(), GetHostLog().Entries().end(),
                       [&](const LogRecord& r) { return r.title == title && r.text == text; });
}

TEST(CVNLoad, ChunkOperationsStopAtChunkEnds) {
    ChunkWriter w;
    // The layout is a container 0x0001 holding 0x0002 with four bytes and an empty 0x0003, then a
    // sibling 0x0004 with three bytes.
    w.BeginChunk(0x0001);
    w.BeginChunk(0x0002);
    w.Write("abcd", 4);
    w.EndChunk();
    w.BeginChunk(0x0003);
    w.EndChunk();
    w.EndChunk();
    w.BeginChunk(0x0004);
    w.Write("xyz", 3);
    w.EndChunk();
    Bytes bytes = w.TakeBytes();
    bytes.push_back(0x77);  // one stray byte: not even a chunk id
    MemoryStorage storage;
    storage.streams[L"S"] = bytes;
    CVNLoad load(&storage);
    ASSERT_EQ(load.OpenObjectStream(L"S"), IO_OK);

    char buf[16] = {};
    // Starts at a count no read here can give, so a Read that left it untouched would show.
    ULONG got = 99;
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkType(), CONTAINER_CHUNK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CurChunkID(), 0x0002);
    EXPECT_EQ(load.CurChunkLength(), 4u);
    EXPECT_EQ(load.Read(buf, 10, &got), IO_OK);  // more than the chunk holds
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(load.Read(buf, 10, &got), IO_OK);  // at the chunk end
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.PeekNextChunkID(), 0x0003);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.PeekNextChunkID(), 0);  // end of the container
    // A refused open leaves the depth as it was, so the CloseChunk that follows ends container
    // 0x0001 itself.
    EXPECT_EQ(load.OpenChunk(), IO_END);
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    ASSERT_EQ(load.OpenChunk(), IO_OK);
    EXPECT_EQ(load.Read(buf, 1, &got), IO_OK);  // a partial read, then on
    // Closing skips the two unread bytes of "xyz"; otherwise the next peek would take them for a
    // chunk id.
    EXPECT_EQ(load.CloseChunk(), IO_OK);
    EXPECT_EQ(load.PeekNextChunkID(), kPeekFailedChunkID);  // one byte left: no id
    EXPECT_EQ(load.CurChunkDepth(), 0);
    GetHostLog().Clear();
    EXPECT_EQ(load.CloseChunk(), IO_ERROR);
    EXPECT_TRUE(Logged("File Open Error", "Unbalanced CloseChunk"));
}

TEST(CVNLoad, StringReadsTakeTheWholeChunk) {
    ChunkWriter w;
    w.BeginChunk(1);
    // Ten bytes make five code units. The last two, 0xD83D and 0xDE00, are the surrogate pair for
    // U+1F600.
    w.Write("a\0\\\0\xE9\0\x3D\xD8\x00\xDE", 10);  // a \ é and one character beyond 16 bits
    w.EndChunk();
    w.BeginChunk(2);
    w.Write("x\\\xC3\xA9", 4);
    w.EndChunk();
    w.BeginChunk(3);
    w.Write("a\0\x01", 3);  // odd length: the last byte is no code unit
    w.EndChunk();
    MemoryStorage storage;
    storage.streams[L"S"] = w.TakeBytes();
    CVNLoad load(&storage);
    ASSERT_EQ(load.OpenObjectStream(L"S"), IO_OK);
    wchar_t* wide = nullptr;
    char* narrow = nullptr;
    load.OpenChunk();
    EXPECT_EQ(load.ReadWStringChunk(&wide), IO_OK);
    // The literal becomes one or two wchar_t depending on the platform's width, and the reader has
    // to produce the same form.
    EXPECT_EQ(std::wstring(wide), L"a\\\u00e9\U0001F600");
    load.CloseChunk();
    load.OpenChunk();
    EXPECT_EQ(load.ReadCStringChunk(&narrow), IO_OK);
    EXPECT_STREQ(narrow, "x\\\xC3\xA9");
    load.CloseChunk();
    load.OpenChunk();
    // The narrow overload still reads the chunk as UTF-16: bytes 'a' 0 give "a", and the third
    // byte is dropped without an error.
    EXPECT_EQ(load.ReadWStringChunk(&narrow), IO_OK);
    EXPECT_STREQ(narrow, "a");
    load.CloseChunk();
}

// Objects: a sparse list naming earlier objects, a forward reference and a
// back-patch resolved after the last object, and indices beyond the file.
TEST(CVNLoad, ReferencesAndBackPatchesResolveAcrossTheStream) {
    MemoryStorage storage;
    AddDirectories(storage);
    ChunkWriter w;
    w.BeginChunk(0x3011);
    Bytes forward = RefChunk(0x2034, {-1, 2, 99});           // slot 1: a later object; slot 2: none such
    AddNode(w, 10, 3, &forward, 2);                          // peer: a later object
    AddNode(w, 11, 0, nullptr, 57);                          // peer: beyond the file -> null
    // Pairs are slot first, then object index, so slots 1 and 3 both name object 1. Slot 7 does
    // not exist in a list of five and is passed over, while the rest of the list still counts.
    Bytes sparse = RefChunk(0x2035, {5, 1, 1, 3, 1, 7, 1});  // count 5: (1,1), (3,1), and 7 out of range
    AddNode(w, 12, 5, &sparse, 0);
    w.EndChunk();
    storage.streams[L"Main"] = w.TakeBytes();

    int liveBefore = TestNode::live;
    CVNLoad load(&storage);
    // The directories come first because the object chunks are matched to classes by their index
    // in the class directory.
    ASSERT_EQ(load.LoadDirectories(), IO_OK);
    EXPECT_EQ(load.DllDirVersion(), 0x23280054u);
    ASSERT_EQ(load.OpenObjectStream(L"Main"), IO_OK);
    ASSERT_EQ(load.LoadObjects(0x3011, 0x3011), IO_OK);
    ASSERT_EQ(load.NumObjects(), 3);
    auto* a = static_cast<TestNode*>(load.GetObject(0));
    auto* b = static_cast<TestNode*>(load.GetObject(1));
    auto* c = static_cast<TestNode*>(load.GetObject(2));
    EXPECT_EQ(a->slots, (std::vector<RefTargetHandle>{nullptr, c, nullptr}));
    // The slot count comes from the list's first value, 5, and slots without a pair stay null.
    EXPECT_EQ(c->slots, (std::vector<RefTargetHandle>{nullptr, b, nullptr, b, nullptr}));
    EXPECT_EQ(a->peer, c);
    EXPECT_EQ(b->peer, nullptr);
    EXPECT_EQ(c->peer, a);
    // Three objects have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(load.GetAddr(3), nullptr);
    EXPECT_EQ(load.GetClassDesc(0), GetClassDirectory().FindClass(kTestSuperClassID, kTestNodeClassID));
    EXPECT_EQ(load.GetClassDesc(1), nullptr);
    load.DeleteLoadedObjects();
    // Objects 0 and 2 name each other as peers, so this also shows that a cycle does not keep the
    // deletion from finishing.
    EXPECT_EQ(TestNode::live, liveBefore);
}

TEST(CVNLoad, RefusedObjectChunksFailTheLoadAndDeleteWhatWasMade) {
    struct Case {
        const char* what;
        USHORT classIndex;
        const char* report;
    };
    // The directory holds one class, so 0 is the only index that can be resolved.
    const Case cases[] = {
        {"stand-in for a missing class", 0xFFFF, "Invalid file - only partially loaded."},
        {"reserved id", 0x2032, "Invalid file - only partially loaded."},
        {"index beyond the directory", 7, "Invalid file - only partially loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStorage storage;
        AddDirectories(storage);
        ChunkWriter w;
        w.BeginChunk(0x3011);
        AddNode(w, 1, 0);
        // Only the second of three nodes is bad, which separates what is made before the refusal
        // from what would follow it.
        AddNode(w, 2, 0, nullptr, -2, c.classIndex);
        AddNode(w, 3, 0);
        w.EndChunk();
        storage.streams[L"Main"] = w.TakeBytes();
        int liveBefore = TestNode::live;
        GetHostLog().Clear();
        {
            CVNLoad load(&storage);
            ASSERT_EQ(load.LoadDirectories(), IO_OK);
            ASSERT_EQ(load.OpenObjectStream(L"Main"), IO_OK);
            EXPECT_EQ(load.LoadObjects(0x3011, 0x3011), IO_ERROR);
            // The first node stays in the loader after the failure, and it is gone only once
            // DeleteLoadedObjects has been called.
            EXPECT_EQ(load.NumObjects(), 1);  // the objects after it were not read
            load.DeleteLoadedObjects();
        }
        EXPECT_TRUE(Logged("File Open Error", c.report));
        EXPECT_EQ(TestNode::live, liveBefore);
    }

    // A wrong top chunk is refused without a word.
    MemoryStorage storage;
    AddDirectories(storage);
    ChunkWriter w;
    w.BeginChunk(0x4011);
    AddNode(w, 1, 0);
    w.EndChunk();
    storage.streams[L"Main"] = w.TakeBytes();
    CVNLoad load(&storage);
    ASSERT_EQ(load.LoadDirectories(), IO_OK);
    ASSERT_EQ(load.OpenObjectStream(L"Main"), IO_OK);
    EXPECT_EQ(load.LoadObjects(0x3011, 0x3011), IO_ERROR);
    EXPECT_EQ(load.NumObjects(), 0);
}

TEST(CVNLoad, MissingClassesRefuseTheFileWithOneMessage) {
    MemoryStorage storage;
    AddDirectories(storage, true);
    GetHostLog().Clear();
    MessageBoxLog boxes;
    CVNLoad load(&storage);
    // IO_END sets this result apart from the IO_ERROR that a damaged directory gives.
    EXPECT_EQ(load.LoadDirectories(), IO_END);
    EXPECT_TRUE(load.MissingClasses());
    const auto& entries = GetHostLog().Entries();
    // Without a stand-in class for the super class the class is named first.
    bool standIn = GetClassDirectory().FindClass(kTestSuperClassID, kPlaceholderClassID) != nullptr;
    ASSERT_EQ(entries.size(), standIn ? 0u : 1u);
    if (!standIn) {
        EXPECT_EQ(entries[0].text, " Unknown class, no stand-in: SuperID =0x200, ClassID =(0xBADC1A5,0x5) ");
    }
    // One message box over the main window, captioned with the library's
    // name; the text names the problem.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.Count("Corvane", "File has missing DLLs."), 1);
}

TEST(CVNLoad, DirectoryFailures) {
    struct Case {
        const char* what;
        std::function<void(MemoryStorage&)> damage;
        // In these cases true goes with faults in the class directory, false with faults in the
        // DLL directory.
        bool reportsNotValid;
    };
    const Case cases[] = {
        {"no DLL directory", [](MemoryStorage& s) { s.streams.erase(L"DllDirectory"); }, false},
        {"no class directory", [](MemoryStorage& s) { s.streams.erase(L"ClassDirectory3"); }, true},
        {"class entry without ids",
         [](MemoryStorage& s) {
             ChunkWriter w;
             w.BeginChunk(0x2040);
             w.BeginChunk(0x2042);
             w.EndChunk();
             w.EndChunk();
             s.streams[L"ClassDirectory3"] = w.TakeBytes();
         },
         true},
        {"short class ids",
         [](MemoryStorage& s) {
             ChunkWriter w;
             w.BeginChunk(0x2040);
             w.BeginChunk(0x2060);
             // Four bytes where the ids take sixteen.
             PutInt(w, -1);
             w.EndChunk();
             w.EndChunk();
             s.streams[L"ClassDirectory3"] = w.TakeBytes();
         },
         true},
        {"compressed form damaged",
         [](MemoryStorage& s) {
             // AddDirectories stores the stream plain, so it is compressed here first; then one
             // bit of its last byte is flipped.
             Bytes stored = Compressed(s.streams[L"DllDirectory"]);
             stored.back() ^= 1;
             s.streams[L"DllDirectory"] = stored;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStorage storage;
        AddDirectories(storage);
        c.damage(storage);
        GetHostLog().Clear();
        CVNLoad load(&storage);
        EXPECT_EQ(load.LoadDirectories(), IO_ERROR);
        // Comparing with the flag also checks that the message is absent where none is expected.
        EXPECT_EQ(Logged("File Open Error", "Not a valid Corvane file."), c.reportsNotValid);
    }
}

TEST(CVNLoad, PostLoadCallbacksRunByPriorityOnce) {
    MemoryStorage storage;
    std::vector<int> ran;
    // Declared before the loader, which is given plain pointers to them, so they outlive it.
    RecordingCallback seven(7, ran), twoA(2, ran), never(11, ran), twoB(2, ran), late(3, ran);
    struct Registering : PostLoadCallback {
        PostLoadCallback* next;
        explicit Registering(PostLoadCallback* n) : next(n) {}
        void proc(ILoad* iload) override { iload->RegisterPostLoadCallback(next); }
        int Priority() override { return 9; }
    } registering(&late);
    CVNLoad load(&storage);
    for (PostLoadCallback* cb : std::initializer_list<PostLoadCallback*>{&seven, &twoA, &never, &registering, &twoB})
        load.RegisterPostLoadCallback(cb);
    // Priority 2 runs twoA then twoB, 7 follows, and 9 registers `late`. Its priority 3 has
    // already been passed, yet it still runs within this call. Priority 11 is not run at all.
    load.RunPostLoadCallbacks();
    // Registration order within a priority; one registered meanwhile runs after.
    EXPECT_EQ(ran, (std::vector<int>{2, 2, 7, 3}));
    load.RunPostLoadCallbacks();
    EXPECT_EQ(ran.size(), 4u);
}

}  // namespace
