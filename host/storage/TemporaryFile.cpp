// Scratch files: mkstemp in the temporary directory, unlinked as soon as they are
// open so that no file is ever left behind.
#include "host/storage/TemporaryFile.h"

#include <cstdlib>
#include <unistd.h>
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
