// Scratch files: mkstemp in the temporary directory, unlinked as soon as they are
// open so that no file is ever left behind.
#include "host/storage/TemporaryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
bool gFailTemporaryFiles = false;

// Scratch spaces closed and kept for the next.
struct KeptSpace {
    std::uint8_t* data;
    std::uint64_t capacity;
};
struct KeptSpaces {
    std::mutex mutex;
    std::vector<KeptSpace> spaces;
};
// Never destroyed: scratch spaces of static objects may close after exit began.
KeptSpaces& Kept() {
    static auto* kept = new KeptSpaces;
    return *kept;
}

std::uint64_t KeptTotal(const std::vector<KeptSpace>& spaces) {
    std::uint64_t total = 0;
    for (const KeptSpace& space : spaces) total += space.capacity;
    return total;
}

// Takes the largest kept space, if any holds at least `atLeast` bytes.
bool TakeLargestKeptSpace(std::uint64_t atLeast, KeptSpace& out) {
    KeptSpaces& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    std::vector<KeptSpace>& spaces = kept.spaces;
    auto largest = std::max_element(spaces.begin(), spaces.end(),
                                    [](const KeptSpace& a, const KeptSpace& b) { return a.capacity < b.capacity; });
    if (largest == spaces.end() || largest->capacity < atLeast) return false;
    out = *largest;
    spaces.erase(largest);
    return true;
}

// Gives a space to the kept ones; the smallest give way (they are the
// cheapest to make again) until the count and the bytes fit.
void KeepSpace(std::uint8_t* data, std::uint64_t capacity) {
    if (capacity > ScratchMemory::kKeptScratchBytes) {
        munmap(data, capacity);
        return;
    }
    std::vector<KeptSpace> dropped;
    {
        KeptSpaces& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        kept.spaces.push_back({data, capacity});
        while (kept.spaces.size() > ScratchMemory::kKeptScratchSpaces ||
               KeptTotal(kept.spaces) > ScratchMemory::kKeptScratchBytes) {
            auto smallest = std::min_element(kept.spaces.begin(), kept.spaces.end(),
                                             [](const KeptSpace& a, const KeptSpace& b) {
                                                 return a.capacity < b.capacity;
                                             });
            dropped.push_back(*smallest);
            kept.spaces.erase(smallest);
        }
    }
    for (const KeptSpace& space : dropped) munmap(space.data, space.capacity);
}
}  // namespace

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
    // A kept space first: the largest, since a space that starts small often
    // grows (a stream being written). Growing into one costs a copy of what
    // the space holds, which doubling keeps below what growth would touch.
    KeptSpace kept;
    if (TakeLargestKeptSpace(data_ ? want : 0, kept)) {
        if (data_) {
            std::memcpy(kept.data, data_, capacity_);
            KeepSpace(data_, capacity_);
        }
        data_ = kept.data;
        capacity_ = kept.capacity;
        if (bytes <= capacity_) return true;
    }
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
    if (data_) KeepSpace(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    open_ = false;
}

std::uint64_t ScratchMemory::ReleaseKept() {
    std::vector<KeptSpace> released;
    {
        KeptSpaces& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        released.swap(kept.spaces);
    }
    std::uint64_t bytes = 0;
    for (const KeptSpace& space : released) {
        bytes += space.capacity;
        munmap(space.data, space.capacity);
    }
    return bytes;
}

std::uint64_t ScratchMemory::KeptBytes() {
    KeptSpaces& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return KeptTotal(kept.spaces);
}
