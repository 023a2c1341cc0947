// Scratch files: mkstemp in the temporary directory, unlinked as soon as they are
// open so that no file is ever left behind.
#include "host/storage/TemporaryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
bool gFailTemporaryFiles = false;
}

void FailTemporaryFilesForTesting(bool fail) { gFailTemporaryFiles = fail; }

std::string TemporaryDirectory() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/tmp";
}

bool TemporaryFile::Create(const char* prefix) {
    Close();
    path_.clear();
    if (gFailTemporaryFiles) return false;
    std::string pattern = TemporaryDirectory();
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += prefix ? prefix : "tmp";
    pattern += "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());  // mode 0600, created exclusively
    if (fd < 0) return false;
    unlink(name.data());
    file_ = fdopen(fd, "w+b");
    if (!file_) {
        ::close(fd);
        return false;
    }
    path_.assign(name.data());
    return true;
}

bool TemporaryFile::Close() {
    if (!file_) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

bool ScratchMemory::Create() {
    Close();
    if (gFailTemporaryFiles) return false;
    open_ = true;
    return true;
}

bool ScratchMemory::Reserve(std::uint64_t bytes) {
    if (bytes <= capacity_) return true;
    constexpr std::uint64_t kMinimum = 1u << 20;
    constexpr std::uint64_t kLargePage = 2u << 20;
    std::uint64_t want = std::max({bytes, capacity_ * 2, kMinimum});
    want = (want + kLargePage - 1) / kLargePage * kLargePage;
    if (want > static_cast<std::uint64_t>(SIZE_MAX / 2)) return false;
    void* map = data_ ? mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                      : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    // Large pages: a stream of a hundred megabytes then costs dozens of page
    // faults instead of tens of thousands. A refusal only costs speed.
    madvise(map, want, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(map);
    capacity_ = want;
    return true;
}

void ScratchMemory::Close() {
    if (data_) munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    open_ = false;
}
