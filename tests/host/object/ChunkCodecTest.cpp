// The chunk codec alone: exact header bytes, back-patched lengths, the
// container bit, reads capped at chunk ends, and damaged input refused.
#include "host/object/ChunkReader.h"
#include "host/object/ChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/TestFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Header(std::uint16_t id, std::uint32_t field) {
    Bytes b(6);
    StoreLE16(b.data(), id);
    StoreLE32(b.data() + 2, field);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ChunkWriter, LayoutOfEmptyDataAndContainerChunks) {
    ChunkWriter w;
    w.BeginChunk(0x1234);  // container holding an empty chunk and a data chunk
    w.BeginChunk(0x0001);
    w.EndChunk();
    w.BeginChunk(0x0002);
    const std::uint8_t data[3] = {7, 8, 9};
    EXPECT_EQ(w.Write(data, 3), ChunkWriteIssue::None);
    EXPECT_EQ(w.Depth(), 2);
    w.EndChunk();
    EXPECT_EQ(w.EndChunk(), ChunkWriteIssue::None);
    EXPECT_EQ(w.Depth(), 0);

    Bytes expected = Cat({Header(0x1234, 0x80000000u | 21), Header(0x0001, 6), Header(0x0002, 9), Bytes{7, 8, 9}});
    EXPECT_EQ(Bytes(w.Bytes().begin(), w.Bytes().end()), expected);
}

TEST(ChunkWriter, OpenChunkHoldsFillerUntilEnded) {
    ChunkWriter w;
    w.BeginChunk(5);
    EXPECT_EQ(LoadLE32(w.Bytes().data() + 2), kChunkLengthFiller);
    EXPECT_EQ(w.CurrentChunkID(), 5);
}

TEST(ChunkWriter, MisuseIsReportedAndHandledSoundly) {
    ChunkWriter w;
    const std::uint8_t byte = 1;
    EXPECT_EQ(w.Write(&byte, 1), ChunkWriteIssue::NoOpenChunk);
    EXPECT_EQ(w.Size(), 0u);  // nothing written outside a chunk
    EXPECT_EQ(w.EndChunk(), ChunkWriteIssue::UnbalancedEnd);

    w.BeginChunk(1);
    w.Write(&byte, 1);
    // A chunk after data still nests, and the outer chunk ends as a container.
    EXPECT_EQ(w.BeginChunk(2), ChunkWriteIssue::ChunkInsideData);
    w.EndChunk();
    w.EndChunk();
    EXPECT_EQ(LoadLE32(w.Bytes().data() + 2), 0x80000000u | 13);

    // Data after sub-chunks is reported; the chunk then counts as data.
    w.BeginChunk(3);
    w.BeginChunk(4);
    w.EndChunk();
    EXPECT_EQ(w.Write(&byte, 1), ChunkWriteIssue::DataInContainer);
    w.EndChunk();
    EXPECT_EQ(LoadLE32(w.Bytes().data() + 13 + 2), 13u);
}

// A writer that spills to a file writes the same bytes as one that keeps
// them, whether an ended chunk's header is still in memory or already in the
// file: large data chunks cross several spills inside an open container, and
// small chunks end on either side of a spill.
TEST(ChunkWriter, SpilledStreamIsTheSameStream) {
    auto build = [](ChunkWriter& w) {
        std::vector<std::uint8_t> big(ChunkWriter::kSpillBytes + 12345);
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7 + 3);
        w.BeginChunk(0x1000);  // a container open across every spill
        for (int frame = 0; frame < 3; ++frame) {
            w.BeginChunk(0x2000);
            w.BeginChunk(0x2001);
            w.Write(big.data(), big.size() - std::size_t(frame) * 1000);
            w.EndChunk();
            for (int i = 0; i < 200; ++i) {
                w.BeginChunk(0x2002);
                w.Write(&i, sizeof i);
                w.EndChunk();
            }
            w.EndChunk();
        }
        w.EndChunk();
    };
    ChunkWriter kept;
    build(kept);
    const std::string path = TestFolder::InProcess("spilled.bin");
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ChunkWriter spilling;
    ASSERT_TRUE(spilling.SpillTo(file));
    build(spilling);
    ASSERT_TRUE(spilling.FinishSpill());
    EXPECT_EQ(spilling.Size(), kept.Size());
    std::vector<std::uint8_t> onDisk(kept.Size() + 1);
    std::rewind(file);
    onDisk.resize(std::fread(onDisk.data(), 1, onDisk.size(), file));
    std::fclose(file);
    ASSERT_EQ(onDisk.size(), kept.Size());
    EXPECT_TRUE(onDisk == std::vector<std::uint8_t>(kept.Bytes().begin(), kept.Bytes().end()));
    ChunkReader reader(onDisk);
    ASSERT_EQ(reader.OpenChunk(), IO_OK);
    EXPECT_EQ(reader.CurChunkID(), 0x1000);

    // A file that cannot be written is reported, not taken for a stream.
    std::FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    ChunkWriter refused;
    ASSERT_TRUE(refused.SpillTo(readOnly));
    build(refused);
    EXPECT_FALSE(refused.FinishSpill());
    std::fclose(readOnly);
    // Only a writer that has written nothing yet may start spilling.
    EXPECT_FALSE(kept.SpillTo(stdout));
}

TEST(ChunkReader, ReadsBackNestedChunks) {
    ChunkWriter w;
    w.BeginChunk(10);
    w.BeginChunk(11);
    std::uint32_t v = 0xA1B2C3D4;
    w.Write(&v, 4);
    w.EndChunk();
    w.BeginChunk(12);
    w.EndChunk();
    w.EndChunk();
    Bytes bytes = w.TakeBytes();

    ChunkReader r(bytes);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.CurChunkID(), 10);
    EXPECT_EQ(r.CurChunkType(), CONTAINER_CHUNK);
    EXPECT_EQ(r.CurChunkLength(), 16u);
    EXPECT_EQ(r.PeekNextChunkID(), 11);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.CurChunkType(), DATA_CHUNK);
    EXPECT_EQ(r.Depth(), 2);
    // Asking for more than the chunk holds delivers the rest, not an error.
    std::uint8_t buf[16] = {};
    std::size_t n = 99;
    EXPECT_EQ(r.Read(buf, sizeof buf, &n), IO_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(LoadLE32(buf), 0xA1B2C3D4u);
    EXPECT_EQ(r.Read(buf, 1, &n), IO_OK);  // exactly at the end: 0 bytes, IO_OK
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(r.PeekNextChunkID(), 0);
    EXPECT_EQ(r.OpenChunk(), IO_END);
    EXPECT_EQ(r.CloseChunk(), IO_OK);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.CurChunkID(), 12);
    EXPECT_EQ(r.CurChunkLength(), 0u);
    EXPECT_EQ(r.CloseChunk(), IO_OK);
    EXPECT_EQ(r.OpenChunk(), IO_END);
    EXPECT_EQ(r.CloseChunk(), IO_OK);
    EXPECT_EQ(r.OpenChunk(), IO_END);
    EXPECT_EQ(r.PeekNextChunkID(), 0);
    EXPECT_EQ(r.CloseChunk(), IO_ERROR);  // unbalanced
    EXPECT_EQ(r.CurChunkID(), 0);
    EXPECT_EQ(r.CurChunkType(), NO_CHUNK);
}

TEST(ChunkReader, CloseAfterPartialReadContinuesWithNextChunk) {
    ChunkWriter w;
    w.BeginChunk(1);
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    w.Write(data, 8);
    w.EndChunk();
    w.BeginChunk(2);
    w.EndChunk();
    Bytes bytes = w.TakeBytes();
    ChunkReader r(bytes);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    std::uint8_t two[2];
    r.Read(two, 2, nullptr);
    r.CloseChunk();
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.CurChunkID(), 2);
}

TEST(ChunkReader, DamagedInputIsRefusedWithoutReadingPastTheData) {
    struct Case {
        const char* what;
        Bytes bytes;
        IOResult open;
    };
    const Case cases[] = {
        {"empty", {}, IO_END},
        {"one byte", {0x01}, IO_END},
        {"id without length", {0x01, 0x00, 0x06}, IO_ERROR},
        {"length below header", Header(1, 5), IO_ERROR},
        {"length zero container", Header(1, 0x80000000u), IO_ERROR},
        {"length past data", Cat({Header(1, 7)}), IO_ERROR},
        {"huge length", Header(1, 0x7FFFFFFFu), IO_ERROR},
        {"filler never patched", Header(1, kChunkLengthFiller), IO_ERROR},
    };
    for (const Case& c : cases) {
        ChunkReader r(c.bytes);
        EXPECT_EQ(r.OpenChunk(), c.open) << c.what;
        EXPECT_EQ(r.Depth(), 0) << c.what;
    }

    // A sub-chunk claiming more than its parent holds is refused as well.
    Bytes nested = Cat({Header(1, 0x80000000u | 12), Header(2, 7), Bytes{0}});
    ChunkReader r(nested);
    ASSERT_EQ(r.OpenChunk(), IO_OK);
    EXPECT_EQ(r.OpenChunk(), IO_ERROR);
    EXPECT_EQ(r.Depth(), 1);
}

TEST(ChunkReader, PeekAnswersSentinelWhenNoIdCanBeRead) {
    Bytes oneByte = {0x42};
    ChunkReader r(oneByte);
    EXPECT_EQ(r.PeekNextChunkID(), kPeekFailedChunkID);
    Bytes none;
    ChunkReader empty(none);
    EXPECT_EQ(empty.PeekNextChunkID(), 0);
}

TEST(ChunkReader, TopLevelReadPastTheDataIsAnError) {
    Bytes bytes = {1, 2, 3};
    ChunkReader r(bytes);
    std::uint8_t buf[8];
    std::size_t n = 0;
    EXPECT_EQ(r.Read(buf, 8, &n), IO_ERROR);
    EXPECT_EQ(n, 3u);
}

}  // namespace
