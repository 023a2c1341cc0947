// The chunked writer: chunk bytes and back-patched lengths, text encodings,
// reference lists, the class and DLL directories, the uncompressed fallback
// without scratch files, and the failures that must fail a stream.
#include "core/CVNSave.h"

#include "FileTestSupport.h"
#include "core/CVNLoad.h"
#include "host/base/Log.h"
#include "host/object/ChunkReader.h"
#include "host/object/ChunkWriter.h"
#include "host/object/PlaceholderObject.h"
#include "host/storage/TemporaryFile.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace filetest;
using Corvane::CVNSave;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes one TestNode whose Save runs `script` as the only object of a main
// stream, and answers the stream as the reader sees it.
Bytes ObjectStreamOf(std::function<IOResult(ISave*)> script, IOResult* result = nullptr, bool compress = true) {
    RegisterTestClasses();
    MemoryStorage storage;
    auto* node = new TestNode;
    node->script = std::move(script);
    // This switch is global to the process. Making scratch files fail sends the writer down its
    // uncompressed path, and it must be switched back below or later tests would take that path
    // too.
    FailTemporaryFilesForTesting(!compress);
    IOResult r;
    {
        // The writer is gone before the node is deleted and before the stored stream is looked at.
        CVNSave save(&storage);
        r = save.WriteObjectStream(node, L"Main", 0x3011);
    }
    FailTemporaryFilesForTesting(false);
    node->DeleteMe();
    if (result) *result = r;
    const Bytes& stored = storage.streams[L"Main"];
    return compress ? Decompressed(stored) : stored;
}

// The content of the single object chunk of an object stream.
Bytes ObjectContent(const Bytes& stream) {
    // Opens the top chunk and then the first object in it, so what remains is the object's content
    // without its own header. The bytes are copied out and stay valid after the reader is gone.
    ChunkReader reader(stream);
    if (reader.OpenChunk() != IO_OK || reader.OpenChunk() != IO_OK) return {};
    auto rest = reader.Remaining();
    return Bytes(rest.begin(), rest.end());
}

// Low byte first by shifting, whatever the host's byte order: 0x3011 becomes 0x11, 0x30. The
// expected bytes therefore do not depend on the code under test.
Bytes Le16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
Bytes Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Unlike a search by text alone, this also compares the dialog flag, which tells a report shown to
// the user from one that is only logged in quiet mode.
bool Logged(const char* title, const std::string& text, bool dialog) {
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.title == title && r.text == text && r.dialogFlag == dialog) return true;
    return false;
}

TEST(CVNSave, ChunkBytesAndBackPatchedLengths) {
    Bytes stream = ObjectStreamOf([](ISave* s) {
        s->BeginChunk(0x0001);  // empty
        s->EndChunk();
        s->BeginChunk(0x0002);  // a container holding one empty chunk
        s->BeginChunk(0x0003);
        s->EndChunk();
        s->EndChunk();
        s->BeginChunk(0x0004);  // data
        s->Write("abc", 3, nullptr);
        s->EndChunk();
        return IO_OK;
    });
    // A stored length counts the chunk's own six header bytes, two of id and four of length, and
    // its top bit marks a container. So 0x0002 has 6 + 6 = 12, or 0x8000000C, and 0x0004 has 6 + 3
    // = 9.
    Bytes object = Cat({Le16(0x0001),
                        Le32(6),
                        Le16(0x0002),
                        Le32(0x8000000C),
                        Le16(0x0003),
                        Le32(6),
                        Le16(0x0004),
                        Le32(9),
                        {'a', 'b', 'c'}});
    // The object is 6 + 12 + 9 = 27 bytes. Its chunk, under class index 0, is 33 long and the top
    // chunk 39, both with the container bit. A node without references adds no reference chunk.
    Bytes expected = Cat({Le16(0x3011), Le32(0x80000000 | (6 + 6 + object.size())), Le16(0),
                          Le32(0x80000000 | (6 + object.size())), object});
    EXPECT_EQ(stream, expected);
}

TEST(CVNSave, TextIsUtf16ForWideAndUtf8ForNarrowAndNullWritesNothing) {
    struct Case {
        std::function<IOResult(ISave*)> write;
        Bytes content;
    };
    const Case cases[] = {
        {[](ISave* s) { return s->WriteWString("a\\\xC3\xA9"); }, {'a', 0, '\\', 0, 0xE9, 0}},
        {[](ISave* s) { return s->WriteWString(L"\U0001F600"); }, {0x3D, 0xD8, 0x00, 0xDE}},
        {[](ISave* s) { return s->WriteCString(L"\u00e9"); }, {0xC3, 0xA9}},
        {[](ISave* s) { return s->WriteCString("x\\y"); }, {'x', '\\', 'y'}},
        {[](ISave* s) { return s->WriteWString(static_cast<const wchar_t*>(nullptr)); }, {}},
        {[](ISave* s) { return s->WriteCString(static_cast<const char*>(nullptr)); }, {}},
    };
    for (const Case& c : cases) {
        // Starts as a failure, so the check below also catches a script that was never run.
        IOResult written = IO_ERROR;
        Bytes stream = ObjectStreamOf([&](ISave* s) {
            s->BeginChunk(0x0005);
            written = c.write(s);
            s->EndChunk();
            return IO_OK;
        });
        EXPECT_EQ(written, IO_OK);
        // No terminator is written, so the length is 6 plus the encoded text. A null string
        // succeeds and leaves an empty chunk of length 6.
        EXPECT_EQ(ObjectContent(stream), Cat({Le16(0x0005), Le32(6 + c.content.size()), c.content}));
    }
}

TEST(CVNSave, ChunkAfterDataIsReportedAndNestedAnyway) {
    GetHostLog().Clear();
    MessageBoxLog boxes;
    Bytes stream = ObjectStreamOf([](ISave* s) {
        s->BeginChunk(0x0020);
        s->Write("x", 1, nullptr);
        s->BeginChunk(0x0021);
        s->EndChunk();
        s->EndChunk();
        return IO_OK;
    });
    // The nested chunk turns its parent into a container although a data byte comes first: 6 + 1 +
    // 6 = 13, or 0x8000000D.
    EXPECT_EQ(ObjectContent(stream), Cat({Le16(0x0020), Le32(0x8000000D), {'x'}, Le16(0x0021), Le32(6)}));
    // An assertion that stops the test, since the next line indexes the first box.
    ASSERT_EQ(boxes.Count("File Save Error", "Can't begin chunk inside Data chunk"), 1);
    EXPECT_EQ(boxes.boxes[0].style & MB_ICONMASK, MB_ICONWARNING);
    // In quiet mode the same report is a log entry without a dialog.
    SetHostQuietMode(true);
    ObjectStreamOf([](ISave* s) {
        s->BeginChunk(0x0020);
        s->Write("x", 1, nullptr);
        s->BeginChunk(0x0021);
        s->EndChunk();
        s->EndChunk();
        return IO_OK;
    });
    SetHostQuietMode(false);
    EXPECT_TRUE(Logged("File Save Error", "Can't begin chunk inside Data chunk", false));
    // Still the one box from the first run, so the quiet run added none.
    EXPECT_EQ(boxes.boxes.size(), 1u);

    MemoryStorage storage;
    CVNSave save(&storage);
    GetHostLog().Clear();
    // No chunk has been begun on this writer. The call is reported and the depth stays at 0
    // instead of going negative.
    save.EndChunk();
    EXPECT_TRUE(Logged("File Open Error", "Unbalanced EndChunk", true));
    EXPECT_EQ(save.CurChunkDepth(), 0);
}

// Lengths of chunks whose length field left the 64 KiB buffer before the chunk
// ended are written through a seek, into the scratch file or, without one,
// into the stream itself: both give the same bytes.
TEST(CVNSave, LongChunksAreBackPatchedWithAndWithoutScratchFile) {
    const Bytes payload = RandomBytes(200000, 5);
    auto script = [&](ISave* s) {
        s->BeginChunk(0x0010);
        s->BeginChunk(0x0011);
        // Many small writes push the two open headers out of the buffer long before their chunks
        // end. 200000 bytes make 28 pieces of 7000 and a last one of 4000, which the minimum cuts
        // to size.
        for (std::size_t at = 0; at < payload.size(); at += 7000)
            s->Write(payload.data() + at, static_cast<ULONG>(std::min<std::size_t>(7000, payload.size() - at)),
                     nullptr);
        s->EndChunk();
        s->BeginChunk(0x0012);
        s->Write(payload.data(), 70000, nullptr);  // larger than the buffer at once
        s->EndChunk();
        s->EndChunk();
        return IO_OK;
    };
    IOResult compressedResult = IO_ERROR, plainResult = IO_ERROR;
    MessageBoxLog boxes;
    Bytes compressed = ObjectStreamOf(script, &compressedResult, true);
    Bytes plain = ObjectStreamOf(script, &plainResult, false);
    // The box log spans both runs, so a count of one also shows that the run with a scratch file
    // raised no such message.
    EXPECT_EQ(boxes.Count("Disk Error", "Unable to write temporary file;\nwriting uncompressed scene file."), 1);
    EXPECT_EQ(compressedResult, IO_OK);
    EXPECT_EQ(plainResult, IO_OK);
    EXPECT_EQ(compressed, plain);
    ChunkReader reader(plain);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);  // top
    ASSERT_EQ(reader.OpenChunk(), IO_OK);  // object
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    // The reader's length leaves out the chunk's own header but includes those of its children: 6
    // + 200000 + 6 + 70000 = 270012.
    EXPECT_EQ(reader.CurChunkLength(), 6 + payload.size() + 6 + 70000);
    EXPECT_EQ(reader.CurChunkType(), CONTAINER_CHUNK);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    EXPECT_EQ(reader.CurChunkLength(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), reader.Remaining().begin()));
    // Without closing 0x0011 the next open would look inside its data instead of moving on to
    // 0x0012.
    reader.CloseChunk();
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    EXPECT_EQ(reader.CurChunkLength(), 70000u);
}

TEST(CVNSave, ReferenceListsAreSparseBelowHalfAndDenseOtherwise) {
    TestNode* root = BuildGraph();
    MemoryStorage storage;
    {
        CVNSave save(&storage);
        ASSERT_EQ(save.WriteObjectStream(root, L"Main", 0x3011), IO_OK);
        // The host enumerates depth first in reference order.
        ASSERT_EQ(save.Objects().size(), 4u);
        EXPECT_EQ(save.GetRefID(root), 0);
        EXPECT_EQ(save.GetRefID(root->slots[1]), 1);
        EXPECT_EQ(save.GetRefID(root->slots[8]), 2);
        EXPECT_EQ(save.GetRefID(root->slots[3]), 3);
        TestNode outsider;
        // Null and an object outside the stream both give -1, the same value that marks an empty
        // slot in a dense list.
        EXPECT_EQ(save.GetRefID(&outsider), -1);
        EXPECT_EQ(save.GetRefID(nullptr), -1);
    }
    Bytes stream = Decompressed(storage.streams[L"Main"]);
    // Per object: the id and content of its reference chunk (none for a node
    // without references).
    std::vector<std::pair<USHORT, Bytes>> lists;
    ChunkReader reader(stream);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    // The outer loop walks the objects and the inner one the chunks of each. Both must close what
    // they opened, or the next open would descend a level instead of reaching the sibling.
    while (reader.OpenChunk() == IO_OK) {
        // Id 0 stays in place when an object has no reference chunk, which is what the third
        // object is checked for.
        std::pair<USHORT, Bytes> list{0, {}};
        while (reader.OpenChunk() == IO_OK) {
            if (reader.CurChunkID() == 0x2034 || reader.CurChunkID() == 0x2035)
                list = {reader.CurChunkID(), Bytes(reader.Remaining().begin(), reader.Remaining().end())};
            reader.CloseChunk();
        }
        lists.push_back(list);
        reader.CloseChunk();
    }
    ASSERT_EQ(lists.size(), 4u);
    // Four of ten slots are used. Sparse takes 4 + 4 * 8 = 36 bytes, dense would take 40. The
    // pairs are slot and object index, so slots 1 and 6 share object 1.
    EXPECT_EQ(lists[0], std::make_pair(USHORT(0x2035), Cat({Le32(10), Le32(1), Le32(1), Le32(3), Le32(3), Le32(6),
                                                            Le32(1), Le32(8), Le32(2)})));
    // One of two slots is exactly half, so the list is dense: object 2, then null as 0xFFFFFFFF.
    EXPECT_EQ(lists[1], std::make_pair(USHORT(0x2034), Cat({Le32(2), Le32(0xFFFFFFFF)})));
    EXPECT_EQ(lists[2].first, 0);
    Bytes dense;
    // Five of ten slots are used, again exactly half. Sparse would take 4 + 5 * 8 = 44 bytes
    // against 40 for dense.
    for (int i = 0; i < 10; ++i) dense = Cat({dense, Le32(i % 2 == 0 ? 2 : 0xFFFFFFFF)});
    EXPECT_EQ(lists[3], std::make_pair(USHORT(0x2034), dense));
    DeleteGraph(root);
}

TEST(CVNSave, DirectoriesListEachClassAndDllOnce) {
    TestNode* root = BuildGraph();
    MemoryStorage storage;
    CVNSave save(&storage);
    // The objects go first, since the class directory lists the classes met while they were
    // written.
    ASSERT_EQ(save.WriteObjectStream(root, L"Main", 0x3011), IO_OK);
    ASSERT_EQ(save.WriteDllDirectoryStream(), IO_OK);
    ASSERT_EQ(save.WriteClassDirectoryStream(), IO_OK);
    EXPECT_EQ(save.Classes().size(), 1u);  // four objects of one class
    EXPECT_TRUE(save.Dlls().empty());      // a class of the host itself
    // Eight UTF-16 code units, 16 bytes, without a terminator. The name chunk is thus 22 long, as
    // is the id chunk with its four integers, and the entry is 6 + 22 + 22 = 50.
    const Bytes name = {'T', 0, 'e', 0, 's', 0, 't', 0, 'N', 0, 'o', 0, 'd', 0, 'e', 0};
    EXPECT_EQ(Decompressed(storage.streams[L"ClassDirectory3"]),
              Cat({Le16(0x2040), Le32(0x80000000 | (6 + 22 + 6 + name.size())), Le16(0x2060), Le32(22),
                   Le32(0xFFFFFFFF), Le32(kTestNodeClassID.PartA()), Le32(kTestNodeClassID.PartB()),
                   Le32(kTestSuperClassID), Le16(0x2042), Le32(6 + name.size()), name}));
    EXPECT_EQ(Decompressed(storage.streams[L"DllDirectory"]), Cat({Le16(0x21C0), Le32(10), Le32(0x23280054)}));
    // The storage records the streams in the order they were written, which here is the order of
    // the calls above.
    EXPECT_EQ(storage.order, (std::vector<std::wstring>{L"Main", L"DllDirectory", L"ClassDirectory3"}));
    DeleteGraph(root);
}

// Without scratch files every stream is stored as it is, the user hears of it
// once per file, and the reader takes the streams back unchanged.
TEST(CVNSave, WithoutScratchFilesStreamsAreStoredUncompressedAndReadBack) {
    TestNode* root = BuildGraph();
    MemoryStorage storage;
    GetHostLog().Clear();
    MessageBoxLog boxes;
    FailTemporaryFilesForTesting(true);
    {
        // One writer makes all three streams, which is why a single message covers them.
        CVNSave save(&storage);
        EXPECT_EQ(save.WriteObjectStream(root, L"Corvane Data Preset", 0x3011), IO_OK);
        EXPECT_EQ(save.WriteDllDirectoryStream(), IO_OK);
        EXPECT_EQ(save.WriteClassDirectoryStream(), IO_OK);
    }
    FailTemporaryFilesForTesting(false);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.Count("Disk Error", "Unable to write temporary file;\nwriting uncompressed scene file."), 1);
    // The stream begins directly with the id of its top chunk, so nothing was wrapped around the
    // data.
    EXPECT_EQ(
        Bytes(storage.streams[L"Corvane Data Preset"].begin(), storage.streams[L"Corvane Data Preset"].begin() + 2),
        Le16(0x3011));

    Corvane::CVNLoad load(&storage);
    ASSERT_EQ(load.LoadDirectories(), IO_OK);
    ASSERT_EQ(load.OpenObjectStream(L"Corvane Data Preset"), IO_OK);
    ASSERT_EQ(load.LoadObjects(0x3011, 0x3011), IO_OK);
    ASSERT_EQ(load.NumObjects(), 4);
    auto* loaded = static_cast<TestNode*>(load.GetObject(0));
    EXPECT_EQ(loaded->value, 100);
    EXPECT_EQ(loaded->peer, load.GetObject(2));
    // The loaded objects are deleted through their root here, in place of a call to
    // DeleteLoadedObjects on the loader.
    DeleteGraph(loaded);
    DeleteGraph(root);
}

TEST(CVNSave, FailuresFailTheStream) {
    RegisterTestClasses();
    struct Case {
        const char* what;
        std::function<void(MemoryStorage&, TestNode&)> arrange;
        bool writeFailed;  // a failed write sticks for the rest of the file
    };
    // Each case damages a different stage: creating the stream, storing its bytes, the object's
    // own Save, and compression.
    const Case cases[] = {
        {"stream cannot be created", [](MemoryStorage& s, TestNode&) { s.failCreate.insert(L"Main"); }, false},
        {"stream refuses bytes", [](MemoryStorage& s, TestNode&) { s.writeLimit = 20; }, true},
        {"object reports an error", [](MemoryStorage&, TestNode& n) { n.saveResult = IO_ERROR; }, true},
        {"compression fails", [](MemoryStorage&, TestNode&) { FailCompressionForTesting(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStorage storage;
        auto* node = new TestNode(0);
        // Random bytes hardly compress, so the stream is certain to exceed the 20 bytes that the
        // second case lets through.
        node->blob = RandomBytes(1000, 1);
        c.arrange(storage, *node);
        {
            CVNSave save(&storage);
            EXPECT_EQ(save.WriteObjectStream(node, L"Main", 0x3011), IO_ERROR);
            if (c.writeFailed) {
                EXPECT_NE(save.ErrorState(), 0);
                // The error outlives the stream it arose in: a later stream of the same writer
                // fails too.
                EXPECT_EQ(save.WriteClassDirectoryStream(), IO_ERROR);
            }
        }
        // Reset after every case, as the compression switch is global and would otherwise reach
        // the tests that follow.
        FailCompressionForTesting(false);
        node->DeleteMe();
    }
}

TEST(CVNSave, ChunksLeftOpenByAnObjectAreReportedAndClosed) {
    RegisterTestClasses();
    MemoryStorage storage;
    auto* node = new TestNode(0);
    node->value = 5;
    node->leaveChunkOpen = true;
    GetHostLog().Clear();
    {
        CVNSave save(&storage);
        // The open chunk does not fail the save. The writer closes it, so the lengths around it
        // come out right and the file can be read back below.
        EXPECT_EQ(save.WriteObjectStream(node, L"Main", 0x3011), IO_OK);
        EXPECT_EQ(save.WriteDllDirectoryStream(), IO_OK);
        EXPECT_EQ(save.WriteClassDirectoryStream(), IO_OK);
    }
    // The report names the class of the object at fault.
    EXPECT_TRUE(Logged("File Save Error", "Unbalanced BeginChunk in TestNode", true));
    node->DeleteMe();
    Corvane::CVNLoad load(&storage);
    ASSERT_EQ(load.LoadDirectories(), IO_OK);
    ASSERT_EQ(load.OpenObjectStream(L"Main"), IO_OK);
    ASSERT_EQ(load.LoadObjects(0x3011, 0x3011), IO_OK);
    ASSERT_EQ(load.NumObjects(), 1);
    EXPECT_EQ(static_cast<TestNode*>(load.GetObject(0))->value, 5);
    load.GetObject(0)->DeleteMe();
}

// An object whose class was missing when it was loaded is written with the
// chunks it kept, under the id no class has; reading such a file stops there.
TEST(CVNSave, StandInObjectsKeepTheirChunksAndStopTheReader) {
    RegisterTestClasses();
    auto* root = new TestNode(1);
    root->isOperator = true;
    auto* placeholder = static_cast<PlaceholderObject*>(
        static_cast<Animatable*>(GetClassDirectory().FindClass(kTestSuperClassID, kPlaceholderClassID)->Create(FALSE)));
    ChunkWriter kept;
    kept.BeginChunk(0x0042);
    kept.Write("kept", 4);
    kept.EndChunk();
    // What is kept is a complete chunk with its header, since the writer puts these bytes into the
    // object chunk as they are.
    placeholder->rawChunks = kept.TakeBytes();
    root->ReplaceReference(0, placeholder);
    MemoryStorage storage;
    {
        MessageBoxLog boxes;
        CVNSave save(&storage);
        // The save succeeds in spite of the message, as the kept chunks can be written without the
        // class.
        ASSERT_EQ(save.WriteObjectStream(root, L"Main", 0x3011), IO_OK);
        // The class it stands for is not in the host: the user hears of it.
        EXPECT_EQ(boxes.Count("File Save Error", " Unknown class: SuperID =0x200, ClassID =(0xFFFFFFFF,0x0) "), 1);
        EXPECT_EQ(save.WriteDllDirectoryStream(), IO_OK);
        EXPECT_EQ(save.WriteClassDirectoryStream(), IO_OK);
    }
    root->DeleteMe();
    Bytes stream = Decompressed(storage.streams[L"Main"]);
    ChunkReader reader(stream);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);  // the root
    reader.CloseChunk();
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    // Where other objects have their class index, this one has 0xFFFF, the id that the reader
    // refuses.
    EXPECT_EQ(reader.CurChunkID(), 0xFFFF);
    EXPECT_EQ(reader.CurChunkType(), CONTAINER_CHUNK);
    // The kept chunk comes back byte for byte, length 6 + 4 = 10, with nothing added before or
    // after it.
    EXPECT_EQ(Bytes(reader.Remaining().begin(), reader.Remaining().end()),
              Cat({Le16(0x0042), Le32(10), {'k', 'e', 'p', 't'}}));

    GetHostLog().Clear();
    // Taken after the saved root was deleted, so only nodes made by the load can change the count.
    int liveBefore = TestNode::live;
    Corvane::CVNLoad load(&storage);
    // The directories load without complaint, so the refusal comes from the object chunk alone.
    ASSERT_EQ(load.LoadDirectories(), IO_OK);
    ASSERT_EQ(load.OpenObjectStream(L"Main"), IO_OK);
    EXPECT_EQ(load.LoadObjects(0x3011, 0x3011), IO_ERROR);
    EXPECT_TRUE(Logged("File Open Error", "Invalid file - only partially loaded.", true));
    load.DeleteLoadedObjects();
    EXPECT_EQ(TestNode::live, liveBefore);
}

}  // namespace
