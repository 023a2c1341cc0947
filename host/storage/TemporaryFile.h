// Scratch files for writers and readers that stage a stream on disk before it is
// compressed into, or after it was decompressed from, a compound file.
//
// A temporary file is made with mkstemp (owner-only permissions, exclusive
// creation) in the temporary directory and unlinked at once, so that it vanishes
// whatever happens to the process; the open FILE* is all that is left of it and
// closing it frees the space. The directory is TEMP when set, else TMPDIR, else
// the system's temporary directory.
#pragma once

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

// Test hook: while set, TemporaryFile::Create fails as if the temporary
// directory were unusable, so callers take their no-temporary-file paths.
void FailTemporaryFilesForTesting(bool fail);
