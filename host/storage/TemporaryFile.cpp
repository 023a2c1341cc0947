// Scratch files: mkstemp in the temporary directory, unlinked as soon as they are
// open so that no file is ever left behind.
#include "host/storage/TemporaryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The kept space that suits `want` best: the smallest that holds it, else the
// largest (which then grows in place or moves, its pages kept). Null when none.
bool TakeKeptSpace(std::uint64_t want, KeptSpace& out) {
    KeptSpaces& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    std::vector<KeptSpace>& spaces = kept.spaces;
    if (spaces.empty()) return false;
    auto best = spaces.end();
    for (auto it = spaces.begin(); it != spaces.end(); ++it) {
        if (best == spaces.end()) {
            best = it;
            continue;
        }
        bool fits = it->capacity >= want, bestFits = best->capacity >= want;
        if (fits != bestFits ? fits : (fits ? it->capacity < best->capacity : it->capacity > best->capacity))
            best = it;
    }
    out = *best;
    spaces.erase(best);
    return true;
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
    if (!data_) {
        KeptSpace kept;
        if (TakeKeptSpace(want, kept)) {
            data_ = kept.data;
            capacity_ = kept.capacity;
            if (bytes <= capacity_) return true;
        }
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
    if (data_ && capacity_ <= kKeptScratchBytes) {
        std::vector<KeptSpace> dropped;
        {
            KeptSpaces& kept = Kept();
            std::lock_guard<std::mutex> lock(kept.mutex);
            kept.spaces.push_back({data_, capacity_});
            // The smallest give way: they are the cheapest to make again.
            while (kept.spaces.size() > kKeptScratchSpaces || KeptTotal(kept.spaces) > kKeptScratchBytes) {
                auto smallest = std::min_element(kept.spaces.begin(), kept.spaces.end(),
                                                 [](const KeptSpace& a, const KeptSpace& b) {
                                                     return a.capacity < b.capacity;
                                                 });
                dropped.push_back(*smallest);
                kept.spaces.erase(smallest);
            }
        }
        for (const KeptSpace& space : dropped) munmap(space.data, space.capacity);
    } else if (data_) {
        munmap(data_, capacity_);
    }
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
