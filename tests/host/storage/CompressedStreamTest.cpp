// Compressed streams: data of every size comes back as written, a stream without
// the header passes through unchanged, and damaged or lying streams fail with a
// negative read instead of producing wrong or unbounded output.
#include "host/storage/CompressedStream.h"

#include "host/storage/Adler32.h"

#include "StorageTestSupport.h"

#include "host/object/ChunkFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace {

bool Compress(VectorStream& stream, const std::vector<std::uint8_t>& bytes, std::size_t block = 0x8000) {
    CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb");
    if (!writer) return false;
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += block) {
        long n = static_cast<long>(std::min(block, bytes.size() - at));
        ok = CompressedStreamWrite(writer, bytes.data() + at, n) == n;
    }
    return CompressedStreamClose(writer) == 0 && ok;
}

// Reads everything; false when a read failed or the reader could not open.
bool Decompress(VectorStream& stream, std::vector<std::uint8_t>& out, long block = 0x8000) {
    stream.position = 0;
    out.clear();
    CompressedStream* reader = CompressedStreamOpen(&stream, L"S", 0, "rb");
    if (!reader) return false;
    std::vector<std::uint8_t> buffer(block);
    long n = 0;
    while ((n = CompressedStreamRead(reader, buffer.data(), block)) > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return CompressedStreamClose(reader) == 0 && n == 0;
}

void SetDeclaredLength(VectorStream& stream, std::uint64_t length) {
    for (int i = 0; i < 8; ++i) stream.data[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

TEST(CompressedStream, RoundTripsEverySize) {
    struct Case {
        std::size_t size;
        bool random;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{0x8000, true}, Case{0x8001, true}, Case{3000001, true},
                   Case{3000001, false}}) {
        SCOPED_TRACE(c.size);
        auto bytes = c.random ? RandomBytes(c.size, static_cast<unsigned>(c.size)) : SmoothBytes(c.size);
        VectorStream stream;
        ASSERT_TRUE(Compress(stream, bytes));
        ASSERT_GE(stream.data.size(), kCompressedHeaderSize);
        EXPECT_EQ(stream.data[0], 'Z');
        if (!c.random && c.size > 0) {
            EXPECT_LT(stream.data.size(), c.size * 6 / 10);  // compressible data is compressed
        }
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(Decompress(stream, back, 7777));
        EXPECT_EQ(back, bytes);
    }
}

TEST(CompressedStream, StreamWithoutHeaderReadsAsItself) {
    // The starts of the chunked streams that a writer without scratch file
    // stores uncompressed, and a few short ones.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {},
        {0x11},
        {'Z', 'V', 0, 0},
        {0x11, 0x30, 0x0C, 0x00, 0x00, 0x80, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00},
        {0x11, 0x40, 0x06, 0x00, 0x00, 0x00},
        {0x12, 0x30, 0x06, 0x00, 0x00, 0x00},
        {0xC0, 0x21, 0x0A, 0x00, 0x00, 0x00, 0x54, 0x00, 0x28, 0x23},
        {0x40, 0x20, 0x06, 0x00, 0x00, 0x80},
        {'Z', 'V', 6, 0, 0, 0, 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9},
    };
    for (const auto& bytes : streams) {
        VectorStream stream;
        stream.data = bytes;
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(Decompress(stream, back, 3));
        EXPECT_EQ(back, bytes);
    }
}

TEST(CompressedStream, DamagedOrLyingStreamsFail) {
    auto bytes = RandomBytes(200000, 9);
    VectorStream good;
    ASSERT_TRUE(Compress(good, bytes));
    std::vector<std::uint8_t> back;

    // Truncation anywhere after the header, and a byte flipped in the data.
    for (std::size_t keep :
         {kCompressedHeaderSize, kCompressedHeaderSize + 1, good.data.size() / 2, good.data.size() - 1}) {
        VectorStream cut = good;
        cut.data.resize(keep);
        EXPECT_FALSE(Decompress(cut, back)) << keep;
    }
    for (std::size_t at : {kCompressedHeaderSize + 1, good.data.size() / 3, good.data.size() - 2}) {
        VectorStream flipped = good;
        flipped.data[at] ^= 0x5A;
        EXPECT_FALSE(Decompress(flipped, back)) << at;
    }
    // Declared lengths that do not match the data: shorter, longer, absurd.
    for (std::uint64_t declared :
         {std::uint64_t{0}, std::uint64_t{199999}, std::uint64_t{200001}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        VectorStream lying = good;
        SetDeclaredLength(lying, declared);
        EXPECT_FALSE(Decompress(lying, back)) << declared;
        EXPECT_LE(back.size(), declared);
    }
    // Trailing bytes after the end of the data, and an unknown version.
    VectorStream trailing = good;
    trailing.data.push_back(0);
    EXPECT_FALSE(Decompress(trailing, back));
    VectorStream version = good;
    version.data[6] = 3;
    EXPECT_FALSE(Decompress(version, back));
}

// The block layout: blocks compressed by several threads at once come out the
// same whatever the thread count and however the writes were cut, blocks that
// do not shrink are stored with a checksum, and streams of the first layout
// (one zlib stream) are still read.
TEST(CompressedStream, BlocksAreTheSameForAnyThreadsAndWriteSizes) {
    const std::size_t size = 3 * kCompressedBlockSize + 12345;
    std::vector<std::uint8_t> bytes = SmoothBytes(size);
    auto noise = RandomBytes(kCompressedBlockSize, 5);  // block 1 cannot shrink
    std::copy(noise.begin(), noise.end(), bytes.begin() + kCompressedBlockSize);

    SetCompressionThreads(1);
    VectorStream reference;
    ASSERT_TRUE(Compress(reference, bytes, size));
    for (int threads : {2, 5}) {
        SetCompressionThreads(threads);
        for (std::size_t cut : {std::size_t{7777}, kCompressedBlockSize + 1, size}) {
            VectorStream stream;
            ASSERT_TRUE(Compress(stream, bytes, cut));
            EXPECT_EQ(stream.data, reference.data) << threads << " " << cut;
        }
    }
    // One big read fills the caller's buffer directly; odd small reads go
    // through the staging buffer.
    for (long block : {static_cast<long>(size), 4099L}) {
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(Decompress(reference, back, block));
        EXPECT_EQ(back, bytes);
    }
    SetCompressionThreads(0);

    // Walk the blocks: full-sized but the last, block 1 stored with its checksum.
    std::size_t at = kCompressedHeaderSize;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    while (at + 8 <= reference.data.size()) {
        std::uint32_t raw = LoadLE32(reference.data.data() + at);
        std::uint32_t word = LoadLE32(reference.data.data() + at + 4);
        blocks.emplace_back(raw, word);
        at += 8 + (word & ~kCompressedBlockStoredBit);
    }
    EXPECT_EQ(at, reference.data.size());
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3].first, 12345u);
    EXPECT_EQ(blocks[1].second, (kCompressedBlockSize + 4) | kCompressedBlockStoredBit);
    EXPECT_EQ(blocks[0].second & kCompressedBlockStoredBit, 0u);

    // Damage a stored block's data, then its checksum, then make a middle
    // block short: each read fails.
    std::size_t stored = kCompressedHeaderSize + 8 + blocks[0].second + 8;
    for (std::size_t flip : {stored + 100, stored + kCompressedBlockSize + 2}) {
        VectorStream damaged = reference;
        damaged.data[flip] ^= 1;
        std::vector<std::uint8_t> back;
        EXPECT_FALSE(Decompress(damaged, back, static_cast<long>(size))) << flip;
    }
    VectorStream shortBlock = reference;
    StoreLE32(shortBlock.data.data() + kCompressedHeaderSize, 1000);
    std::vector<std::uint8_t> back;
    EXPECT_FALSE(Decompress(shortBlock, back));

    // The first layout: the header with version 1 and one zlib stream.
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(size)));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(size), 1), Z_OK);
    VectorStream first;
    first.data = {'Z', 'V', 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i) first.data.push_back(static_cast<std::uint8_t>(std::uint64_t{size} >> (8 * i)));
    first.data.insert(first.data.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
    ASSERT_TRUE(Decompress(first, back, 65536));
    EXPECT_EQ(back, bytes);
}

// A small stream that expands enormously is refused before anything is produced.
TEST(CompressedStream, ExpansionIsBoundedByTheStoredSize) {
    std::vector<std::uint8_t> zeros(20 << 20, 0);
    VectorStream stream;
    ASSERT_TRUE(Compress(stream, zeros));
    std::uint64_t stored = stream.data.size() - kCompressedHeaderSize;
    ASSERT_LT(stored * kMaxExpansionRatio, std::uint64_t{1} << 40);
    SetDeclaredLength(stream, stored * kMaxExpansionRatio + 1);
    stream.position = 0;
    EXPECT_EQ(CompressedStreamOpen(&stream, L"S", 0, "rb"), nullptr);
}

TEST(CompressedStream, WriteFailuresAndMisuseAreReported) {
    auto bytes = RandomBytes(100000, 4);
    for (std::uint64_t limit : {std::uint64_t{10}, std::uint64_t{40000}, std::uint64_t{100010}}) {
        VectorStream stream;
        stream.writeLimit = limit;
        EXPECT_FALSE(Compress(stream, bytes)) << limit;
    }
    VectorStream stream;
    EXPECT_EQ(CompressedStreamOpen(&stream, L"S", 0, "ab"), nullptr);
    EXPECT_EQ(CompressedStreamOpen(nullptr, L"S", 0, "rb"), nullptr);
    CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb");
    ASSERT_NE(writer, nullptr);
    std::uint8_t byte = 0;
    EXPECT_LT(CompressedStreamRead(writer, &byte, 1), 0);
    EXPECT_EQ(CompressedStreamClose(writer), 0);

    FailCompressionForTesting(true);
    EXPECT_EQ(CompressedStreamOpen(&stream, L"S", 0, "wb"), nullptr);
    FailCompressionForTesting(false);
}

}  // namespace

namespace {

bool StoreOnly(VectorStream& stream, const std::vector<std::uint8_t>& bytes, std::size_t piece) {
    CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb0");
    if (!writer) return false;
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += piece) {
        long n = static_cast<long>(std::min(piece, bytes.size() - at));
        ok = CompressedStreamWrite(writer, bytes.data() + at, n) == n;
    }
    return CompressedStreamClose(writer) == 0 && ok;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t(data[at + 3]) << 24;
}

}  // namespace

// The store-only writer makes the ordinary form with every block stored: the
// block's bytes as they are followed by their Adler-32, even where deflate
// would shrink them (smooth bytes), and the ordinary reader reads it back.
TEST(StoreOnlyStream, EveryBlockIsStoredAndReadsBack) {
    const std::size_t B = kCompressedBlockSize;
    for (std::size_t size : {std::size_t(0), std::size_t(1), B - 1, B, B + 1, 2 * B + 5}) {
        SCOPED_TRACE(size);
        const auto bytes = SmoothBytes(size);
        VectorStream stream;
        ASSERT_TRUE(StoreOnly(stream, bytes, 0x9000));
        const std::size_t blocks = (size + B - 1) / B;
        ASSERT_EQ(stream.data.size(), kCompressedHeaderSize + blocks * 12 + size);
        EXPECT_EQ(stream.data[0], 'Z');
        std::size_t at = kCompressedHeaderSize, taken = 0;
        for (std::size_t k = 0; k < blocks; ++k) {
            const std::uint32_t raw = Le32(stream.data, at), word = Le32(stream.data, at + 4);
            EXPECT_EQ(raw, std::min(B, size - taken));
            EXPECT_EQ(word, (raw + 4) | kCompressedBlockStoredBit);
            EXPECT_TRUE(std::equal(bytes.begin() + long(taken), bytes.begin() + long(taken + raw),
                                   stream.data.begin() + long(at + 8)));
            EXPECT_EQ(Le32(stream.data, at + 8 + raw),
                      adler32(adler32(0, nullptr, 0), bytes.data() + taken, static_cast<uInt>(raw)));
            at += 12 + raw;
            taken += raw;
        }
        // Read in small pieces (blocks staged) and whole (blocks read in place).
        const long whole = static_cast<long>(size) + 1;
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(Decompress(stream, back, 7777));
        EXPECT_EQ(back, bytes);
        ASSERT_TRUE(Decompress(stream, back, whole));
        EXPECT_EQ(back, bytes);
        if (size > 0) {
            // A changed byte is caught by the stored block's checksum.
            stream.data[kCompressedHeaderSize + 8 + size / 2 % std::min(size, B)] ^= 0x40;
            EXPECT_FALSE(Decompress(stream, back));
            EXPECT_FALSE(Decompress(stream, back, whole));
        }
    }
}

// The stored blocks' checksum has zlib's value at every length, around the
// lengths where the sums are reduced, and continued from any earlier value.
TEST(StoreOnlyStream, ChecksumIsZlibsAdler32) {
    std::vector<std::uint8_t> bytes(3 * 5552 + 80);
    std::uint32_t seed = 12345;
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<std::uint8_t> high(bytes.size(), 0xFF);  // the largest sums
    for (const auto* data : {&bytes, &high}) {
        for (std::size_t n : {0, 1, 31, 32, 33, 63, 64, 5535, 5536, 5537, 5552, 5553, 11072, 11104, 16733}) {
            for (std::size_t offset : {0, 3}) {
                SCOPED_TRACE(testing::Message() << n << " at " << offset);
                const std::uint8_t* p = data->data() + offset;
                const auto expected = static_cast<std::uint32_t>(adler32(1, p, static_cast<uInt>(n)));
                EXPECT_EQ(Adler32(1, p, n), expected);
                // In two calls, the first ending anywhere.
                const std::size_t cut = n / 3;
                EXPECT_EQ(Adler32(Adler32(1, p, cut), p + cut, n - cut), expected);
            }
        }
    }
}

// Written in place in any order (every byte first written wrong, then each
// replaced, pieces crossing blocks, last piece first), the stored form is the
// store-only writer's, byte for byte, and reads back. A write past the end
// leaves zeros; a stream that refuses bytes fails the writer.
TEST(StoreOnlyStream, WrittenInPlaceInAnyOrderItIsTheStoreOnlyWritersForm) {
    const std::size_t B = kCompressedBlockSize;
    for (std::size_t size : {std::size_t(0), std::size_t(1), B - 1, B, B + 1, 2 * B + 5}) {
        SCOPED_TRACE(size);
        const auto bytes = RandomBytes(size, 31);
        const auto wrong = SmoothBytes(size);
        VectorStream expected;
        ASSERT_TRUE(StoreOnly(expected, bytes, 0x9000));
        VectorStream stream;
        StoredStreamWriter writer;
        ASSERT_TRUE(writer.Open(&stream));
        for (std::size_t at = 0; at < size; at += 7777)
            ASSERT_TRUE(writer.WriteAt(at, wrong.data() + at, std::min<std::size_t>(7777, size - at)));
        const std::size_t piece = 3001;
        for (std::size_t end = size; end > 0;) {
            const std::size_t at = end > piece ? end - piece : 0;
            ASSERT_TRUE(writer.WriteAt(at, bytes.data() + at, end - at));
            end = at;
        }
        EXPECT_EQ(writer.Size(), size);
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(stream.position, stream.data.size());  // left at the end of the form
        EXPECT_TRUE(stream.data == expected.data);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(Decompress(stream, back, static_cast<long>(size) + 1));
        EXPECT_TRUE(back == bytes);
    }

    VectorStream gap;
    StoredStreamWriter writer;
    ASSERT_TRUE(writer.Open(&gap));
    ASSERT_TRUE(writer.WriteAt(5, "abc", 3));
    ASSERT_TRUE(writer.Close());
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(Decompress(gap, back));
    EXPECT_EQ(back, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 'a', 'b', 'c'}));

    VectorStream full;
    full.writeLimit = kCompressedHeaderSize + 100;
    ASSERT_TRUE(writer.Open(&full));
    const auto many = RandomBytes(4096, 32);
    EXPECT_FALSE(writer.WriteAt(0, many.data(), many.size()));
    EXPECT_FALSE(writer.Close());

    FailCompressionForTesting(true);
    VectorStream refused;
    EXPECT_FALSE(writer.Open(&refused));
    FailCompressionForTesting(false);
}

TEST(StoreOnlyStream, OtherModesAreRefused) {
    VectorStream stream;
    for (const char* mode : {"wb1", "w", "rb0", ""}) EXPECT_EQ(CompressedStreamOpen(&stream, L"S", 0, mode), nullptr) << mode;
}
