// Compound files: streams by name survive a write and a read, the file is a real
// structured-storage file that an independent reader opens, and the modes,
// names and limits are enforced.
#include "host/storage/CompoundFile.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// The tests create a compound file, write streams into it, release it and reopen it read-only to
// see what reached the disk. The two helpers open, transfer and release one stream per call, so no
// stream outlives its storage. The reopening matters: a storage still being written refuses to
// open its streams for reading, and one opened for reading refuses new streams. Failure cases
// check both the exact error code and that the output pointer is null.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_READ | STGM_SHARE_DENY_WRITE;
// Structured storage expects streams to be opened with exclusive sharing, so this differs from the
// mode used for the file itself.
constexpr DWORD kStreamReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Succeeds only when every byte was accepted; a short write that reports success becomes E_FAIL.
HRESULT WriteStream(IStorage* storage, const wchar_t* name, const std::vector<std::uint8_t>& bytes) {
    IStream* stream = nullptr;
    HRESULT hr = storage->CreateStream(name, kCreateMode, 0, 0, &stream);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Released before the result is looked at, so a failed write does not leak the stream.
    stream->Release();
    return FAILED(hr) ? hr : (written == bytes.size() ? S_OK : E_FAIL);
}

// A missing stream and an empty one both give an empty vector; pass result to tell them apart.
std::vector<std::uint8_t> ReadStream(IStorage* storage, const wchar_t* name, HRESULT* result = nullptr) {
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(name, nullptr, kStreamReadMode, 0, &stream);
    if (result) *result = hr;
    std::vector<std::uint8_t> bytes;
    if (FAILED(hr)) return bytes;
    std::uint8_t block[1000];
    // The end of a stream is a successful read of 0 bytes, so the loop needs the count as well as
    // the status. A stream of 300000 bytes takes 300 full blocks and one empty read.
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(block, sizeof block, &got)) && got > 0) bytes.insert(bytes.end(), block, block + got);
    stream->Release();
    return bytes;
}

TEST(CompoundFile, StreamsRoundTripThroughTheFile) {
    ScratchFolder folder;
    std::wstring path = folder.Wide("two.cf");
    // One stream below and one far above the 4096-byte limit of the small-block
    // area, so both layouts of the file format are used.
    auto small = RandomBytes(100, 1);
    auto large = RandomBytes(300000, 2);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    EXPECT_EQ(WriteStream(storage, L"Small", small), S_OK);
    EXPECT_EQ(WriteStream(storage, L"Large stream \u00e9", large), S_OK);
    EXPECT_EQ(WriteStream(storage, L"Empty", {}), S_OK);
    // The other tests release without a commit and still find their streams, so an explicit commit
    // is allowed but not required.
    EXPECT_EQ(storage->Commit(0), S_OK);
    storage->Release();

    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
    EXPECT_EQ(ReadStream(storage, L"Small"), small);
    EXPECT_EQ(ReadStream(storage, L"Large stream \u00e9"), large);
    // Starting from a failure code means S_OK can only have come from opening the empty stream.
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(ReadStream(storage, L"Empty", &hr).empty());
    EXPECT_EQ(hr, S_OK);
    ReadStream(storage, L"Missing", &hr);
    EXPECT_EQ(hr, STG_E_FILENOTFOUND);
    storage->Release();
}

TEST(CompoundFile, CreateReplacesAnExistingFileOnlyWithCreateFlag) {
    ScratchFolder folder;
    std::wstring path = folder.Wide("replace.cf");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    WriteStream(storage, L"Old", {1, 2, 3});
    storage->Release();

    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              STG_E_FILEALREADYEXISTS);
    // The variable still held the released storage before the call, so null here shows that a
    // failed create clears its output.
    EXPECT_EQ(storage, nullptr);

    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    WriteStream(storage, L"New", {4});
    storage->Release();
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
    HRESULT hr = S_OK;
    // The old stream must be gone: creating over a file starts an empty one and does not merge
    // into it.
    ReadStream(storage, L"Old", &hr);
    EXPECT_EQ(hr, STG_E_FILENOTFOUND);
    EXPECT_EQ(ReadStream(storage, L"New"), std::vector<std::uint8_t>{4});
    storage->Release();
}

TEST(CompoundFile, ModesNamesAndOpenFailures) {
    ScratchFolder folder;
    std::wstring path = folder.Wide("modes.cf");
    IStorage* storage = nullptr;
    // Creating a file needs write access, so a read-only mode is refused as a flag error.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READ, 0, &storage), STG_E_INVALIDFLAG);
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    IStream* stream = nullptr;
    std::wstring longest(kMaxStreamNameLength, L'n');
    EXPECT_EQ(WriteStream(storage, longest.c_str(), {7}), S_OK);
    // The limit is inclusive: a name of kMaxStreamNameLength characters was accepted above, and
    // one more is refused.
    EXPECT_EQ(storage->CreateStream((longest + L"x").c_str(), kCreateMode, 0, 0, &stream), STG_E_INVALIDNAME);
    EXPECT_EQ(storage->CreateStream(L"", kCreateMode, 0, 0, &stream), STG_E_INVALIDNAME);
    // The mode contains STGM_CREATE, yet an existing stream is not replaced. The flag replaces
    // whole files only.
    EXPECT_EQ(storage->CreateStream(longest.c_str(), kCreateMode, 0, 0, &stream), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(storage->CreateStream(L"ReadOnly", kStreamReadMode, 0, 0, &stream), STG_E_INVALIDFLAG);
    EXPECT_EQ(storage->OpenStream(longest.c_str(), nullptr, kStreamReadMode, 0, &stream), STG_E_ACCESSDENIED);
    EXPECT_EQ(stream, nullptr);
    storage->Release();

    // Existing files open for reading only; changing one means creating it anew.
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &storage), STG_E_INVALIDFLAG);
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
    EXPECT_EQ(ReadStream(storage, longest.c_str()), std::vector<std::uint8_t>{7});
    EXPECT_EQ(storage->CreateStream(L"More", kCreateMode, 0, 0, &stream), STG_E_ACCESSDENIED);
    storage->Release();

    std::wstring missing = folder.Wide("missing.cf");
    EXPECT_EQ(StgOpenStorage(missing.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), STG_E_FILENOTFOUND);
    // The temporary ofstream closes at the end of this statement, so the text is on disk before
    // the open below.
    std::ofstream(folder.Path() / "plain.txt") << "not a compound file, only some text of a few dozen bytes";
    std::wstring plain = folder.Wide("plain.txt");
    EXPECT_EQ(StgOpenStorage(plain.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), STG_E_INVALIDHEADER);
    std::wstring noFolder = folder.Wide("no/such/folder.cf");
    // Only failure is required here, not a particular code.
    EXPECT_TRUE(FAILED(StgCreateDocfile(noFolder.c_str(), kCreateMode, 0, &storage)));
    EXPECT_EQ(storage, nullptr);
}

TEST(CompoundFile, SeekReadAndWriteStayWithin32Bits) {
    ScratchFolder folder;
    std::wstring path = folder.Wide("seek.cf");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(L"S", kCreateMode, 0, 0, &stream), S_OK);
    ULONG n = 0;
    std::uint64_t where = 0;
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(stream->Write(bytes, 6, &n), S_OK);
    // Back-patching: overwrite two bytes in the middle, then return to the end.
    EXPECT_EQ(stream->Seek(2, STREAM_SEEK_SET, &where), S_OK);
    // The write starts at offset 2 and replaces the 3 and 4 without inserting, so the end found
    // next is still 6.
    EXPECT_EQ(stream->Write("\x09\x09", 2, &n), S_OK);
    EXPECT_EQ(stream->Seek(0, STREAM_SEEK_END, &where), S_OK);
    EXPECT_EQ(where, 6u);
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &where), STG_E_SEEKERROR);
    // One past the limit is refused, while the next seek, to one below it, succeeds although the
    // stream holds just 6 bytes. Seeking beyond the end is therefore allowed.
    EXPECT_EQ(stream->Seek(static_cast<std::int64_t>(kMaxStreamSize) + 1, STREAM_SEEK_SET, &where), STG_E_SEEKERROR);
    EXPECT_EQ(stream->Seek(static_cast<std::int64_t>(kMaxStreamSize) - 1, STREAM_SEEK_SET, &where), S_OK);
    // From kMaxStreamSize - 1, two bytes would end one past the limit. The write is refused whole:
    // the one byte that would fit is not written either, so n is 0.
    EXPECT_EQ(stream->Write(bytes, 2, &n), STG_E_MEDIUMFULL);
    EXPECT_EQ(n, 0u);
    stream->Release();
    storage->Release();

    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenMode, nullptr, 0, &storage), S_OK);
    ASSERT_EQ(storage->OpenStream(L"S", nullptr, kStreamReadMode, 0, &stream), S_OK);
    std::uint8_t back[10] = {};
    // Asking for 10 bytes of a 6-byte stream is a success with a count of 6. It also shows that
    // neither the far seek nor the refused write lengthened the stream.
    EXPECT_EQ(stream->Read(back, 10, &n), S_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + n), (std::vector<std::uint8_t>{1, 2, 9, 9, 5, 6}));
    EXPECT_EQ(stream->Read(back, 10, &n), S_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(stream->Write(bytes, 1, &n), STG_E_ACCESSDENIED);
    stream->Release();
    storage->Release();
}

// An independent reader of the file format finds the streams by name.
TEST(CompoundFile, IndependentReaderListsTheStreams) {
    ScratchFolder folder;
    std::wstring path = folder.Wide("olefile.cf");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateMode, 0, &storage), S_OK);
    // 5000 bytes lie above the 4096-byte small-block limit and 3 bytes below it, so the other
    // reader has to follow both layouts.
    WriteStream(storage, L"First", RandomBytes(5000, 3));
    WriteStream(storage, L"Second one", {1, 2, 3});
    storage->Release();
    // The script prints each stream as name:size in sorted order, so the expected text does not
    // depend on the order of the directory entries.
    std::string command =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(sorted('/'.join(e) + ':' + str(o.get_size('/'.join(e))) for e in o.listdir()))\" '" +
        (folder.Path() / "olefile.cf").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    std::string out;
    while (fgets(line, sizeof line, pipe)) out += line;
    // A nonzero exit status covers a missing interpreter or olefile module as well as a file that
    // olefile rejects.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, "['First:5000', 'Second one:3']\n");
}

}  // namespace
