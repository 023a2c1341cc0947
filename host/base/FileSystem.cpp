// File-system helpers on std::filesystem, with the "\" -> "/" mapping.
#include "host/base/FileSystem.h"

#include "host/base/Strings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string HostPath(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool DoesFileExist(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    // Links are followed, so a link to a folder, or to nothing, answers false.
    fs::file_status st = fs::status(HostPath(path), ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DoesFolderExist(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    return fs::is_directory(HostPath(path), ec);
}

void SplitFilename(const char* path, CStr* folder, CStr* base, CStr* extension) {
    std::string p = path ? path : "";
    std::size_t sep = p.find_last_of("\\/");
    std::string dir = sep == std::string::npos ? std::string() : p.substr(0, sep);
    std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
    // Only the last dot of the name counts: "a.tar.gz" gives "a.tar" and ".gz", and ".pfc" gives
    // an empty base with extension ".pfc". Searching the name rather than the whole path keeps a
    // dot in a folder name out of it.
    std::size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (dot != std::string::npos) name.resize(dot);
    if (folder) *folder = dir;
    if (base) *base = name;
    if (extension) *extension = ext;
}

bool WildcardMatch(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // Iterative match with one backtrack point for the latest "*".
    const char* starP = nullptr;
    const char* starN = nullptr;
    // The cast is needed because tolower() is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    while (*name) {
        if (*pattern == '*') {
            // The star first stands for an empty run; both positions are remembered so that it can
            // be widened on a later mismatch.
            starP = pattern++;
            starN = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern, ++name;
        } else if (starP) {
            // Lets the latest star take one more character and retries the pattern after it. With
            // "a*bc" and "abbc", the star starts empty, "c" fails against the second "b", the star
            // then takes the first "b" and the rest matches. Earlier stars need no retry, since
            // the latest one can absorb whatever they would have.
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, so anything but stars left in the pattern means the name was too short.
    return *pattern == '\0';
}

std::vector<FoundFile> FindFiles(const char* mask, FindWhat what) {
    std::vector<FoundFile> found;
    std::string m = mask ? mask : "";
    std::size_t sep = m.find_last_of("\\/");
    // Keeps the separator as the caller wrote it, so that "folder\base*.pfc" answers full paths
    // such as "folder\base1.pfc"; only the folder that is opened goes through HostPath.
    std::string dirText = sep == std::string::npos ? std::string() : m.substr(0, sep + 1);
    std::string pattern = sep == std::string::npos ? m : m.substr(sep + 1);
    // A mask that is empty or ends in a separator names no entries.
    if (pattern.empty()) return found;
    std::string dir = dirText.empty() ? std::string(".") : HostPath(dirText.c_str());
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // An error while opening the folder skips the loop; one while stepping ends it and keeps the
    // entries found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(pattern.c_str(), name.c_str())) continue;
        std::error_code sec;
        bool isFolder = it->is_directory(sec);
        if ((what == FindWhat::Files && isFolder) || (what == FindWhat::Folders && !isFolder)) continue;
        found.push_back({name, dirText + name, isFolder});
    }
    // Directory order is unspecified, so sorting makes the answer repeatable. The comparison is by
    // bytes, unlike the matching: "B" comes before "a".
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

CreateFolderResult HostCreateDirectory(const char* path) {
    if (!path || !*path) return CreateFolderResult::Failed;
    std::string p = HostPath(path);
    std::error_code ec;
    if (fs::create_directory(p, ec)) return CreateFolderResult::Created;
    // No folder was made yet no error was reported, which means that the path was already taken;
    // it counts as AlreadyExists only if a folder is there.
    if (!ec && fs::is_directory(p, ec)) return CreateFolderResult::AlreadyExists;
    return CreateFolderResult::Failed;
}

namespace {
std::string g_refusedDeletion;  // test hook: a file that "cannot be deleted"
}  // namespace

void RefuseFileDeletionForTesting(const char* path) { g_refusedDeletion = path ? HostPath(path) : std::string(); }

bool HostDeleteFile(const char* path) {
    if (!path || !*path) return false;
    std::string p = HostPath(path);
    std::error_code ec;
    // Only a file (or a link) is deleted: a pipe, a device or a socket under
    // a file's name is not the program's to remove.
    struct stat info {};
    // lstat() looks at the entry itself, so a link to a folder passes as a link and is removed
    // without touching the folder.
    if (::lstat(p.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EPERM;
        return false;
    }
    // Compares the files rather than the spelling, so another path to the refused file is refused
    // too.
    if (!g_refusedDeletion.empty() && fs::equivalent(p, g_refusedDeletion, ec)) return false;
    // remove() answers false without an error when there was nothing to delete, so both parts are
    // needed for true.
    return fs::remove(p, ec) && !ec;
}

std::string HostGetCurrentDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

bool HostSetCurrentDirectory(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    fs::current_path(HostPath(path), ec);
    return !ec;
}

namespace {

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

// As many links as the system itself follows in one path before it gives up.
constexpr int kMostLinksFollowed = 40;

}  // namespace

std::string SaveTargetOf(const std::string& path, std::string& why) {
    fs::path at(path);
    // The last pass only checks where the 40th link led: a chain of 40 links is answered, one of
    // 41 falls out of the loop with ELOOP.
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        struct stat info {};
        // A path where nothing can be examined also ends the chain, so a link to nothing answers
        // the name it points to.
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at.string();
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) {
            why = ec.message();
            return {};
        }
        // A relative link is read from the folder holding it: "/a/link" pointing to "b/c" leads to
        // "/a/b/c".
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    why = SystemErrorText(ELOOP);
    return {};
}

std::string KindOfNonFile(const std::string& path) {
    struct stat info {};
    // Asked of the entry itself and of what a link leads to, never by
    // opening it: opening a named pipe would wait for a writer.
    if (::lstat(path.c_str(), &info) != 0) return {};
    // Remembered now because the stat() below overwrites info with what the link leads to.
    const bool link = S_ISLNK(info.st_mode);
    if (link && ::stat(path.c_str(), &info) != 0) return {};  // a link to nothing: the save makes that file
    const char* kind = S_ISREG(info.st_mode)    ? nullptr
                       : S_ISDIR(info.st_mode)  ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a named pipe"
                       : S_ISCHR(info.st_mode)  ? "a character device"
                       : S_ISBLK(info.st_mode)  ? "a block device"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "something other than a file";
    if (!kind) return {};
    return std::string(link ? "it is a symbolic link to " : "it is ") + kind + ", not a file";
}

std::string WhySaveMayNotReplace(const std::string& path) {
    if (std::string kind = KindOfNonFile(path); !kind.empty()) return kind;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};  // nothing to replace, or the save itself finds why
    // The mode test comes first because access() lets root write regardless: mode 0444 has none of
    // the bits in 0222 and is refused for everyone, while 0644 goes on to access() for this user.
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) return "the file is read-only";
    return {};
}

std::string ScratchNameBeside(const std::string& target, std::string& why) {
    // Links are resolved first so that the scratch file lands in the real file's folder, which may
    // be on another file system than the link.
    const std::string replaced = SaveTargetOf(target, why);
    if (replaced.empty()) return {};
    const fs::path path(replaced);
    // For "out/pic.png" the pattern becomes "out/.pic.png.tmpXXXXXX"; mkstemp() replaces the six X
    // to get an unused name.
    std::string hidden = ".";
    hidden += path.filename().string();
    hidden += ".tmpXXXXXX";
    const std::string pattern = (path.parent_path() / hidden).string();
    // mkstemp() writes the chosen name into its argument, so it needs a modifiable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Really creating a file also shows that the folder accepts new ones, before the caller does
    // any work.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        why = SystemErrorText(errno);
        return {};
    }
    ::close(fd);
    ::unlink(name.data());  // the writer creates its file under this name
    return name.data();
}

std::string ReplaceWithScratch(const std::string& scratch, const std::string& target) {
    std::string why;
    const std::string replaced = SaveTargetOf(target, why);
    if (replaced.empty()) return why;
    // Asked again at the last moment: what took the file's place while the
    // scratch file was written (a pipe, a folder) is not replaced either.
    if (std::string kind = KindOfNonFile(replaced); !kind.empty()) return kind;
    struct stat info {};
    // The mode is set before the rename, so the new file never stands under the target's name with
    // the scratch file's permissions. A target that does not exist yet fails stat() and skips this
    // step.
    if (::stat(replaced.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::chmod(scratch.c_str(), info.st_mode & 0777) != 0)
        return SystemErrorText(errno);
    if (::rename(scratch.c_str(), replaced.c_str()) != 0) return SystemErrorText(errno);
    return {};
}

std::string WriteThroughScratch(const std::string& target, const std::function<bool(const std::string&)>& write) {
    std::string why = WhySaveMayNotReplace(target);
    const std::string scratch = why.empty() ? ScratchNameBeside(target, why) : std::string();
    // An empty scratch name covers both a refused target and a failed ScratchNameBeside(); each
    // normally leaves its cause in why.
    if (scratch.empty()) return why.empty() ? std::string("it could not be created") : why;
    // Cleared so that an error left by some earlier call is not reported as the cause of a failed
    // write.
    errno = 0;
    const bool written = write(scratch);
    // Saved at once, before later system calls can change it.
    const int error = errno;
    if (written)
        why = ReplaceWithScratch(scratch, target);
    else
        why = error ? "it could not be written: " + SystemErrorText(error) : std::string("it could not be written");
    // After a successful rename the scratch name no longer exists, so only failures clean up. If
    // the writer never created the file, unlink() just fails and its result is ignored.
    if (!why.empty()) ::unlink(scratch.c_str());
    return why;
}
