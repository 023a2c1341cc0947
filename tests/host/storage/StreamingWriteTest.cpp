// Writing a compound file: a large stream goes to the file as it is written
// instead of being held whole until it is released, the files are byte for
// byte those the earlier writer (which held every stream in memory) made, and
// a write that fails part way (a full disk, a missing folder, a device) says
// why and leaves the file it was to replace as it was.
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

namespace streaming_write_test {

// The same flags serve for creating the file and for creating streams inside it. STGM_CREATE lets
// an existing target be replaced, which the pattern test needs because its rows share one path.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr DWORD kStreamReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
    // comparison or a wrong hash, not as an error here.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// 64-bit FNV-1a: xor the byte in, then multiply, modulo 2^64. The order of the bytes matters, so
// the hash of a whole file pins its layout as well as its contents. These constants must stay as
// they are, since the recorded hashes in Patterns() were made with them.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// Writes `bytes` from the stream's current position in calls of at most `piece` bytes. An empty
// vector makes no call and succeeds. The stream is left open, so callers can seek, write more or
// interleave another stream.
bool Put(IStream* stream, const std::vector<std::uint8_t>& bytes, std::size_t piece = 1u << 20) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto n = static_cast<ULONG>(std::min(piece, bytes.size() - at));
        ULONG written = 0;
        // A short count is a failure too, even when the call itself reports success.
        if (FAILED(stream->Write(bytes.data() + at, n, &written)) || written != n) return false;
    }
    return true;
}

bool PutStream(IStorage* storage, const wchar_t* name, const std::vector<std::uint8_t>& bytes) {
    IStream* stream = nullptr;
    if (FAILED(storage->CreateStream(name, kCreateMode, 0, 0, &stream))) return false;
    const bool ok = Put(stream, bytes);
    // Released on failure as well, before the result is returned. The release is what ends the
    // stream, so the order of PutStream calls is also the order in which the streams are
    // completed.
    stream->Release();
    return ok;
}

std::vector<std::uint8_t> ReadWhole(IStorage* storage, const wchar_t* name) {
    IStream* stream = nullptr;
    std::vector<std::uint8_t> bytes;
    // A stream that cannot be opened reads as empty, which fails the comparison wherever the
    // expected content has bytes.
    if (FAILED(storage->OpenStream(name, nullptr, kStreamReadMode, 0, &stream))) return bytes;
    std::uint8_t block[65536];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got > 0) bytes.insert(bytes.end(), block, block + got);
    stream->Release();
    return bytes;
}

// Like ReadWhole, but through the compressed reader, for streams made by CompressedStreamOpen or
// StoredStreamWriter. It takes the length from the reader and asks for everything in one call.
std::vector<std::uint8_t> ReadUnpacked(IStorage* storage, const wchar_t* name) {
    IStream* stream = nullptr;
    std::vector<std::uint8_t> bytes;
    if (FAILED(storage->OpenStream(name, nullptr, kStreamReadMode, 0, &stream))) return bytes;
    if (CompressedStream* reader = CompressedStreamOpen(stream, name, 0, "rb")) {
        // A negative length is raised to 0, because converting it to size_t would ask for an
        // enormous buffer.
        bytes.resize(static_cast<std::size_t>(std::max<long long>(CompressedStreamLength(reader), 0)));
        if (CompressedStreamRead(reader, bytes.data(), long(bytes.size())) != long(bytes.size())) bytes.clear();
        // The reader must be closed before the stream under it is released. A close that reports
        // an error discards the bytes, so content that was read but not confirmed does not pass as
        // a match.
        if (CompressedStreamClose(reader) != 0) bytes.clear();
    }
    stream->Release();
    return bytes;
}

// Smooth bytes whose middle third is noise, so one stream holds parts that compress and a part
// that does not. For n = 3145728 the noise fills bytes 1048576 to 2097151.
std::vector<std::uint8_t> Mixed(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> bytes = SmoothBytes(n);
    const std::vector<std::uint8_t> noise = RandomBytes(n / 3, seed);
    std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(n / 3));
    return bytes;
}

// A stream of a written file and what it reads back as (through the
// compressed reader when it was written by a compressed writer).
struct Expected {
    // Points at a string literal, which outlives the rows; the name is not copied.
    const wchar_t* name;
    std::vector<std::uint8_t> content;
    bool compressed = false;
};

// One way of writing a file: the streams it writes, what they read back as,
// and the Fnv1a of the file the earlier writer made of them (0: a file laid
// out otherwise by design).
struct Pattern {
    const char* what;
    // Runs after Patterns() has returned, so each lambda captures its vectors by value. It must
    // release the streams it opens but leave the storage to the test, which commits and releases
    // it.
    std::function<bool(IStorage*)> write;
    std::vector<Expected> streams;
    std::uint64_t earlierWriterHash;
};

std::vector<Pattern> Patterns() {
    std::vector<Pattern> rows;
    {
        // These sizes and seeds are part of the recorded hash; changing one means the hash no
        // longer applies. The same holds for the other rows that carry a hash.
        auto small = RandomBytes(100, 1), large = RandomBytes(300000, 2), big = Mixed(3u << 20, 3);
        rows.push_back({"small, large and empty streams, one after the other",
                        [=](IStorage* s) {
                            // && runs the calls from left to right and stops at the first failure,
                            // so the streams are created and finished in a fixed order. The hash
                            // depends on that order.
                            return PutStream(s, L"Small", small) && PutStream(s, L"Large", large) &&
                                   PutStream(s, L"Empty", {}) && PutStream(s, L"Big", big);
                        },
                        {{L"Small", small}, {L"Large", large}, {L"Empty", {}}, {L"Big", big}},
                        0x680a3d904d99d933ull});
    }
    {
        // The compressed writer fills in the length at the start when it closes.
        auto content = Mixed(5u << 20, 4), after = RandomBytes(2000, 5);
        rows.push_back({"a compressed stream, then a small one",
                        [=](IStorage* s) {
                            IStream* stream = nullptr;
                            if (FAILED(s->CreateStream(L"Packed", kCreateMode, 0, 0, &stream))) return false;
                            CompressedStream* writer = CompressedStreamOpen(stream, L"Packed", 0, "wb");
                            bool ok = writer && CompressedStreamWrite(writer, content.data(), long(content.size())) ==
                                                    long(content.size());
                            // Close stands before `ok` in the expression so that it runs even
                            // after a failed write; only a writer that never opened skips it. It
                            // also has to come before the stream's release, as closing still
                            // writes to the stream.
                            ok = writer && CompressedStreamClose(writer) == 0 && ok;
                            stream->Release();
                            return ok && PutStream(s, L"After", after);
                        },
                        {{L"Packed", content, true}, {L"After", after}},
                        0x6747c117798e4984ull});
    }
    {
        // The in-place stored writer reads back bytes it replaces.
        auto content = Mixed((2u << 20) + 12345, 6);
        // The expected content is built separately from what the writer does: the marks go over a
        // copy, and the lambda writes the unpatched bytes first and the marks afterwards. The
        // content is 2109497 bytes long, so the last mark covers bytes 2109489 to 2109496, the
        // very end.
        std::vector<std::uint8_t> patched = content;
        const std::uint8_t mark[] = {9, 8, 7, 6, 5, 4, 3, 2};
        for (std::size_t at : {std::size_t{10}, std::size_t{1500000}, content.size() - 8})
            std::copy(std::begin(mark), std::end(mark), patched.begin() + static_cast<std::ptrdiff_t>(at));
        rows.push_back({"a stored stream with bytes written again",
                        [=](IStorage* s) {
                            IStream* stream = nullptr;
                            if (FAILED(s->CreateStream(L"Stored", kCreateMode, 0, 0, &stream))) return false;
                            StoredStreamWriter writer;
                            bool ok = writer.Open(stream);
                            // 21 pieces of 100000 bytes and a last one of 9497. All are in place
                            // before the first mark, so each mark replaces bytes already written.
                            for (std::size_t at = 0; ok && at < content.size(); at += 100000)
                                ok = writer.WriteAt(at, content.data() + at, std::min<std::size_t>(100000, content.size() - at));
                            for (std::size_t at : {std::size_t{10}, std::size_t{1500000}, content.size() - 8})
                                ok = ok && writer.WriteAt(at, mark, sizeof mark);
                            // Close is called first so that it runs even when a WriteAt failed.
                            ok = writer.Close() && ok;
                            stream->Release();
                            return ok;
                        },
                        {{L"Stored", patched, true}},
                        0x51a227d7dda020d5ull});
    }
    {
        auto first = RandomBytes(70000, 7);
        std::vector<std::uint8_t> expected = first;
        // The expected stream in numbers: 70000 random bytes, zeros from 70000 to 99999, then ten
        // bytes at 100000 to 100009. Bytes 5 to 7 are replaced.
        expected.resize(100010, 0);
        std::copy_n("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10, expected.begin() + 100000);
        std::copy_n("\x0b\x0c\x0d", 3, expected.begin() + 5);
        rows.push_back({"a seek beyond the end leaves zeros; a seek back writes again",
                        [=](IStorage* s) {
                            IStream* stream = nullptr;
                            if (FAILED(s->CreateStream(L"Gaps", kCreateMode, 0, 0, &stream))) return false;
                            ULONG n = 0;
                            // The last write ends at byte 8, far before the end; the stream must
                            // keep its 100010 bytes and not be cut there.
                            bool ok = Put(stream, first) && SUCCEEDED(stream->Seek(100000, STREAM_SEEK_SET, nullptr)) &&
                                      SUCCEEDED(stream->Write("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10, &n)) &&
                                      SUCCEEDED(stream->Seek(5, STREAM_SEEK_SET, nullptr)) &&
                                      SUCCEEDED(stream->Write("\x0b\x0c\x0d", 3, &n));
                            stream->Release();
                            return ok;
                        },
                        {{L"Gaps", expected}},
                        0x44e17a6b28fe8251ull});
    }
    {
        auto a = RandomBytes(200000, 8), b = RandomBytes(150000, 9);
        rows.push_back({"two streams open at once, the first released first",
                        [=](IStorage* s) {
                            IStream* sa = nullptr;
                            IStream* sb = nullptr;
                            if (FAILED(s->CreateStream(L"A", kCreateMode, 0, 0, &sa))) return false;
                            // The comma operator releases A before returning false, so a failure
                            // to create B does not leave A open.
                            if (FAILED(s->CreateStream(L"B", kCreateMode, 0, 0, &sb))) return sa->Release(), false;
                            // B already exists but is still empty while the whole of A is written
                            // and released. Only then does B get its bytes, so the two never have
                            // data in progress together.
                            bool ok = Put(sa, a, 50000);
                            sa->Release();
                            ok = Put(sb, b, 50000) && ok;
                            sb->Release();
                            return ok;
                        },
                        {{L"A", a}, {L"B", b}},
                        0x77189de07d583c6dull});
    }
    {
        // B is complete while A goes to the file: B waits, and enters the
        // file after A (the earlier writer put B first, as it was released
        // first; both files hold the same streams).
        auto a = RandomBytes(300000, 12), b = RandomBytes(100000, 13);
        rows.push_back({"a stream released while another goes to the file",
                        [=](IStorage* s) {
                            IStream* sa = nullptr;
                            IStream* sb = nullptr;
                            if (FAILED(s->CreateStream(L"A", kCreateMode, 0, 0, &sa))) return false;
                            // A is cut at 200000 of its 300000 bytes. The head is written before B
                            // is created, and the tail only after B is released, so B's whole life
                            // falls inside A's.
                            const std::vector<std::uint8_t> head(a.begin(), a.begin() + 200000),
                                tail(a.begin() + 200000, a.end());
                            bool ok = Put(sa, head) && SUCCEEDED(s->CreateStream(L"B", kCreateMode, 0, 0, &sb));
                            ok = ok && Put(sb, b);
                            // B may be null here if the head or the creation failed. A is then
                            // still given its tail and released below, while `ok` keeps the
                            // failure.
                            if (sb) sb->Release();
                            ok = Put(sa, tail) && ok;
                            sa->Release();
                            return ok;
                        },
                        {{L"A", a}, {L"B", b}},
                        0});
    }
    return rows;
}

TEST(StreamingWrite, FilesAreThoseTheEarlierWriterMadeAndReadBack) {
    ScratchFolder folder;
    for (const Pattern& row : Patterns()) {
        SCOPED_TRACE(row.what);
        // Each row writes over the file of the row before, so the storage must be released before
        // the next one starts.
        const std::filesystem::path path = folder.Path() / "pattern.cf";
        IStorage* storage = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.wstring().c_str(), kCreateMode, 0, &storage), S_OK);
        EXPECT_TRUE(row.write(storage));
        // Committing separately gives the test a result to check, which Release cannot report. The
        // file is read only after both.
        EXPECT_EQ(storage->Commit(0), S_OK);
        storage->Release();
        const std::vector<std::uint8_t> file = FileBytes(path);
        // A hash of 0 marks a row whose layout is meant to differ; its streams are still read back
        // below.
        if (row.earlierWriterHash) {
            EXPECT_EQ(Fnv1a(file), row.earlierWriterHash) << std::hex << Fnv1a(file);
        }
        ASSERT_EQ(StgOpenStorage(path.wstring().c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
        for (const Expected& stream : row.streams) {
            SCOPED_TRACE(testing::Message() << "stream " << std::string(stream.name, stream.name + wcslen(stream.name)));
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
            EXPECT_TRUE((stream.compressed ? ReadUnpacked(storage, stream.name) : ReadWhole(storage, stream.name)) ==
                        stream.content);
        }
        storage->Release();
    }
}

// A large stream is in the file, beside its target, while it is still being
// written: the earlier writer held it whole in memory until it was released.
TEST(StreamingWrite, ALargeStreamIsInTheFileWhileItIsWritten) {
    ScratchFolder folder;
    const std::filesystem::path path = folder.Path() / "large.cf";
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.wstring().c_str(), kCreateMode, 0, &storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(L"Large", kCreateMode, 0, 0, &stream), S_OK);
    const std::vector<std::uint8_t> piece = RandomBytes(1u << 20, 10);
    // The same 1 MiB piece is written eight times, so each whole MiB of the stream starts a fresh
    // copy. That is why the read at 3 << 20 below can be compared with `piece` directly.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Put(stream, piece));
    // Bytes read back from the stream come from the file.
    std::vector<std::uint8_t> back(piece.size());
    ULONG got = 0;
    ASSERT_EQ(stream->Seek(3 << 20, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Read(back.data(), ULONG(back.size()), &got), S_OK);
    EXPECT_EQ(got, back.size());
    EXPECT_TRUE(back == piece);
    // Adds up whatever files the folder holds, so the test does not depend on the name of the
    // unfinished one. This must be measured before the release: 8388608 bytes or more show that
    // the data did not wait for it.
    std::uintmax_t onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) onDisk += entry.file_size();
    EXPECT_GE(onDisk, std::uintmax_t{8} << 20) << "the stream is not in the file as it is written";
    EXPECT_FALSE(std::filesystem::exists(path)) << "the target is replaced only when the file is complete";
    stream->Release();
    EXPECT_EQ(storage->Commit(0), S_OK);
    storage->Release();
    // One entry means that the finished file stands under its own name and nothing else was left
    // beside it.
    EXPECT_EQ(folder.Count(), 1u);
    ASSERT_EQ(StgOpenStorage(path.wstring().c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
    const std::vector<std::uint8_t> read = ReadWhole(storage, L"Large");
    storage->Release();
    ASSERT_EQ(read.size(), std::size_t{8} << 20);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), read.begin() + (std::ptrdiff_t(i) << 20))) << i;
}

// How one failing write ended: what the calls answered and the errno after.
struct WriteOutcome {
    // The struct goes through a pipe as raw bytes from child to parent, so its fields must stay
    // plain values without pointers or owning members.
    bool created = false;
    HRESULT firstFailedWrite = S_OK;
    HRESULT commit = S_OK;
    int error = 0;
};

// Writes a 4 MB stream and a small one to `path` in a child process whose
// files may not grow past `fileLimit` bytes (as a full disk refuses them).
WriteOutcome WriteInChild(const std::filesystem::path& path, rlim_t fileLimit) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    // The file size limit and the ignored signal apply to the whole process and a lowered hard
    // limit cannot normally be raised again, so they are set in a child and leave the test program
    // untouched.
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process. When it
        // is ignored, the write fails with EFBIG instead, and the code under test gets to see it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        WriteOutcome out;
        IStorage* storage = nullptr;
        errno = 0;
        out.created = SUCCEEDED(StgCreateDocfile(path.wstring().c_str(), kCreateMode, 0, &storage));
        if (!out.created) {
            out.error = errno;
        } else {
            IStream* stream = nullptr;
            storage->CreateStream(L"Large", kCreateMode, 0, 0, &stream);
            const std::vector<std::uint8_t> piece(1u << 16, 0x5a);
            // 64 pieces of 65536 bytes make 4194304. The loop stops at the first refusal, so
            // `firstFailedWrite` holds the first error and later ones do not replace it.
            for (int i = 0; i < 64 && out.firstFailedWrite == S_OK; ++i) {
                ULONG written = 0;
                const HRESULT hr = stream->Write(piece.data(), ULONG(piece.size()), &written);
                if (FAILED(hr)) out.firstFailedWrite = hr;
            }
            stream->Release();
            // The result is left unchecked, since after a refused write this one may fail too.
            // What counts is that the commit still answers for the earlier failure.
            PutStream(storage, L"Small", {1, 2, 3});
            // Cleared so that an errno left by the failed write cannot pass for the commit's own.
            // The EFBIG the test expects must therefore be set during Commit.
            errno = 0;
            out.commit = storage->Commit(0);
            out.error = errno;
            storage->Release();
        }
        (void)!write(pipeFds[1], &out, sizeof out);
        // Leaves without running exit handlers or flushing output buffers copied from the parent,
        // which could otherwise print the test's output twice.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or the read below would wait forever if the
    // child died without writing.
    close(pipeFds[1]);
    WriteOutcome out;
    // An early death of the child gives a short read, which leaves `got` false. The wait comes
    // after the read and also reaps the child.
    const bool got = read(pipeFds[0], &out, sizeof out) == sizeof out;
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

TEST(StreamingWrite, AFailedWriteSaysWhyAndLeavesTheFileItWouldReplace) {
    ScratchFolder folder;
    const std::filesystem::path existing = folder.Path() / "kept.cf";
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(existing.wstring().c_str(), kCreateMode, 0, &storage), S_OK);
    ASSERT_TRUE(PutStream(storage, L"Old", RandomBytes(5000, 11)));
    storage->Release();
    // The reference for the checks below: after each failed attempt the file must still hold
    // exactly these bytes.
    const std::vector<std::uint8_t> before = FileBytes(existing);

    // The disk fills while the large stream is written: that write fails
    // with the disk's error, and so does the commit.
    const WriteOutcome full = WriteInChild(existing, 1u << 20);
    EXPECT_TRUE(full.created);
    EXPECT_EQ(full.firstFailedWrite, STG_E_MEDIUMFULL) << "the write that did not fit is not refused";
    EXPECT_EQ(full.commit, STG_E_MEDIUMFULL);
    EXPECT_EQ(full.error, EFBIG);
    EXPECT_TRUE(FileBytes(existing) == before);
    EXPECT_EQ(folder.Count(), 1u) << "a failed file is left behind";

    // The disk fills only as the file is completed (its directory).
    const std::uintmax_t fits = [&] {
        const std::filesystem::path probe = folder.Path() / "probe.cf";
        const WriteOutcome whole = WriteInChild(probe, RLIM_INFINITY);
        EXPECT_EQ(whole.commit, S_OK);
        const std::uintmax_t size = std::filesystem::file_size(probe);
        std::filesystem::remove(probe);
        return size;
    }();
    // Only the last 100 bytes are missing, so the stream's own writes all fit and the failure
    // first shows in the commit.
    const WriteOutcome atEnd = WriteInChild(existing, fits - 100);
    EXPECT_EQ(atEnd.firstFailedWrite, S_OK);
    EXPECT_EQ(atEnd.commit, STG_E_MEDIUMFULL);
    EXPECT_EQ(atEnd.error, EFBIG);
    EXPECT_TRUE(FileBytes(existing) == before);
    EXPECT_EQ(folder.Count(), 1u);

    // A folder that does not exist, and a device that is no file.
    const WriteOutcome noFolder = WriteInChild(folder.Path() / "no" / "such.cf", RLIM_INFINITY);
    EXPECT_FALSE(noFolder.created);
    // Both remaining cases are refused when the file is created, so the error is the one read
    // right after StgCreateDocfile and no write is tried.
    EXPECT_EQ(noFolder.error, ENOENT);
    const WriteOutcome device = WriteInChild("/dev/full", RLIM_INFINITY);
    EXPECT_FALSE(device.created);
    // The device must still be there as a device: the refused attempt has neither removed it nor
    // put a regular file in its place.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_EQ(folder.Count(), 1u);
}

}  // namespace streaming_write_test
