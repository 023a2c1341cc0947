// Scratch files for writers and readers that stage a stream on disk before it is
// compressed into, or after it was decompressed from, a compound file.
//
// A temporary file is made with mkstemp (owner-only permissions, exclusive
// creation) in the temporary directory and unlinked at once, so that it vanishes
// whatever happens to the process; the open FILE* is all that is left of it and
// closing it frees the space. The directory is TEMP when set, else TMPDIR, else
// the system's temporary directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The folder new temporary files go to: TEMP, else TMPDIR, else "/tmp".
std::string TemporaryDirectory();

// One open scratch file, read and written in binary mode; closed on destruction.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { Close(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes a new file whose name starts with `prefix` in TemporaryDirectory();
    // closes the one held before. False when no file could be made.
    bool Create(const char* prefix);
    // Closes the file; true when the close succeeded (or nothing was open).
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    std::FILE* File() const { return file_; }
    // The name the file had when it was made (it is already unlinked).
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// Scratch space for a whole stream while it is written or read: memory that
// grows on demand (at least doubling, without copying, in large pages where the
// system offers them), so that writers and readers of large streams touch its
// bytes directly instead of passing them through a file. It stands where a
// scratch file would stand: the test hook that makes temporary files fail makes
// Create fail too, so callers take their no-scratch paths.
//
// Memory the kernel hands out is new pages it must zero, which costs as much as
// writing the bytes once more; a program that saves or loads one file after
// another (a disk cache writing frames) would pay it for every file. So a space
// that is closed is kept, warm, for the next one: at most kKeptScratchSpaces
// spaces of at most kKeptScratchBytes together, the smallest giving way (they
// are the cheapest to make again). A new space takes the largest kept one (a
// space that starts small often grows), and a space that must grow moves into
// a kept one that holds what it needs. Bytes not yet written therefore hold
// anything: a caller that leaves a gap clears it.
class ScratchMemory {
public:
    static constexpr std::size_t kKeptScratchSpaces = 4;
    static constexpr std::uint64_t kKeptScratchBytes = std::uint64_t{128} << 20;

    ScratchMemory() = default;
    ~ScratchMemory() { Close(); }
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;

    // Starts a new, empty scratch space (dropping the one held before).
    bool Create();
    // Makes room for at least `bytes`. False when the memory cannot be had;
    // the bytes held so far stay.
    bool Reserve(std::uint64_t bytes);
    // Gives the memory back (to the kept spaces, or to the system when it is
    // larger than they may hold).
    void Close();
    // Gives every kept space back to the system; answers the bytes they held.
    static std::uint64_t ReleaseKept();
    static std::uint64_t KeptBytes();

    bool IsOpen() const { return open_; }
    std::uint8_t* Data() const { return data_; }
    std::uint64_t Capacity() const { return capacity_; }

private:
    bool open_ = false;
    std::uint8_t* data_ = nullptr;
    std::uint64_t capacity_ = 0;
};

// Test hook: while set, TemporaryFile::Create and ScratchMemory::Create fail as
// if the temporary directory were unusable, so callers take their
// no-temporary-file paths.
void FailTemporaryFilesForTesting(bool fail);
