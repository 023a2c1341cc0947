// Helpers shared by the storage tests: a scratch folder per test and an
// in-memory stream whose writes can be made to fail.
#pragma once

#include "host/storage/CompoundFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A folder of its own under the temporary directory, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("zava-storage-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // A removal that fails is swallowed here: the overload without an error code would throw
        // out of the destructor and end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    // Each char becomes one wchar_t, which gives the right name as long as the path is plain
    // ASCII.
    std::wstring Wide(const std::string& name) const {
        std::string s = (path_ / name).string();
        return std::wstring(s.begin(), s.end());
    }
    std::size_t Count() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

// A stream over a vector; writes fail once `writeLimit` bytes were written.
class VectorStream final : public IStream {
public:
    std::vector<std::uint8_t> data;
    std::uint64_t position = 0;
    // The default refuses nothing; a test lowers it to play a full disk.
    std::uint64_t writeLimit = UINT64_MAX;
    // Counts the bytes of accepted writes, overwritten ones included, so the limit is on total
    // traffic and not on the length of `data`.
    std::uint64_t written = 0;

    HRESULT Read(void* buffer, ULONG count, ULONG* got) override {
        // At or past the end this gives 0 bytes with S_OK; the position test comes first because
        // the unsigned subtraction would otherwise wrap.
        ULONG n =
            position < data.size() ? static_cast<ULONG>(std::min<std::uint64_t>(count, data.size() - position)) : 0;
        if (n) std::memcpy(buffer, data.data() + position, n);
        position += n;
        if (got) *got = n;
        return S_OK;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* done) override {
        if (done) *done = 0;
        // A write that does not fit is refused whole: with a limit of 10 and 8 bytes written, a
        // write of 3 changes neither `data` nor `position`.
        if (written + count > writeLimit) return STG_E_MEDIUMFULL;
        if (position + count > data.size()) data.resize(position + count);
        std::memcpy(data.data() + position, buffer, count);
        position += count;
        written += count;
        if (done) *done = count;
        return S_OK;
    }
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* where) override {
        std::int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? position : data.size();
        if (base + move < 0) return STG_E_SEEKERROR;
        position = static_cast<std::uint64_t>(base + move);
        if (where) *where = position;
        return S_OK;
    }
    // The counts are fixed because the test owns the object; Release never deletes it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
};

// The standard fixes the output of mt19937, so a seed names the same bytes on each run, which
// recorded file hashes depend on.
inline std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Bytes that compress, as particle data does: slowly varying floats.
inline std::vector<std::uint8_t> SmoothBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        // Integer division keeps 16 floats in a row equal: bytes 0 to 63 hold 0.0, 64 to 127 hold
        // 0.25. A tail shorter than 4 bytes stays zero.
        float f = static_cast<float>(i / 64) * 0.25f;
        std::memcpy(bytes.data() + i, &f, 4);
    }
    return bytes;
}
