// Files, folders and paths as the modules use them.
//
// The modules build paths as narrow UTF-8 text with "\" separators. Every
// function here maps "\" to "/" at the boundary (HostPath), so the modules'
// text stays as written; a path that begins with a backslash is therefore
// rooted. Wildcard searches ("prefix*.pfp", "folder\base*.pfc") match names
// without regard to letter case, as the modules expect, and never answer "."
// or "..".
#pragma once

#include <functional>
#include <string>
#include <vector>

// The path with every "\" turned into "/".
std::string HostPath(const char* path);

// True when something other than a folder exists at the path.
bool DoesFileExist(const char* path);
bool DoesFolderExist(const char* path);

// Splits a path into its folder (without a trailing separator), base name and
// extension (with its dot). Either separator counts. Any output may be null.
// "C:\a\b.pfc" -> "C:\a", "b", ".pfc"; "\b.pfc" -> "", "b", ".pfc";
// "name" -> "", "name", ""; "dir\" -> "dir", "", "".
class CStr;
void SplitFilename(const char* path, CStr* folder, CStr* base, CStr* extension);

struct FoundFile {
    std::string name;      // file or folder name, no folder part
    std::string fullPath;  // folder of the mask joined with the name
    bool isFolder = false;
};

enum class FindWhat { Files, Folders, Both };

// Entries of the mask's folder whose names match the mask's last part ("*"
// any run, "?" one character; letter case ignored), sorted by name. A missing
// folder answers nothing.
std::vector<FoundFile> FindFiles(const char* mask, FindWhat what = FindWhat::Both);
// Case-insensitive wildcard match of a single name.
bool WildcardMatch(const char* pattern, const char* name);

enum class CreateFolderResult { Created, AlreadyExists, Failed };
// Creates one folder (its parent must exist).
CreateFolderResult HostCreateDirectory(const char* path);
// Deletes a file (or a symbolic link); false when there was none or it could
// not be removed. A folder, pipe, device or socket is never deleted (errno
// EISDIR or EPERM).
bool HostDeleteFile(const char* path);
// Test hook: while set, deleting the file at this path fails as for a file
// the user may not delete (a process running as root could not otherwise
// make one); null clears it.
void RefuseFileDeletionForTesting(const char* path);

// The process's current folder; setting it answers false on failure.
std::string HostGetCurrentDirectory();
bool HostSetCurrentDirectory(const char* path);

// Saving over a file the user named. A save writes a scratch file beside the
// target and renames it over the target only once it is whole, so that a
// failed save leaves the old file as it was. A rename asks only the folder's
// permission: on its own it would replace a file the user made read-only, and
// the new file would have the scratch file's mode rather than the one the
// user gave the old file. A save therefore asks first whether it may replace
// the target, and gives the scratch file the target's mode before the rename.
// Causes are short texts for a message: the system's own error text ("No such
// file or directory", "Permission denied") or "the file is read-only".
// A save through a symbolic link writes the file the link points to (through
// every link of a chain, each relative one read from its own folder): the
// scratch file lies beside that file and replaces it with its mode, and the
// link stays a link. A chain that never ends is refused with the system's
// text for it.
// These take native paths as they stand ("\" is not mapped): their callers
// hold paths already mapped.

// The file a save at `path` replaces: `path` itself, or the end of the chain
// of symbolic links that begins there (a link to nothing answers the file it
// names, which the save then makes). Empty, with the cause in `why`, when the
// chain does not end.
std::string SaveTargetOf(const std::string& path, std::string& why);

// What is at `path` when it is there and is no regular file, in words for a
// message ("it is a named pipe, not a file", "it is a symbolic link to a
// folder, not a file"); "" for a regular file, a link to one, a link to
// nothing or nothing at all. Never opens the entry (a pipe would block).
std::string KindOfNonFile(const std::string& path);

// Why a save may not replace the file at `path`, or "" when it may: there is
// no file there yet, or the user may write it. A save replaces only a regular
// file: a folder, a named pipe, a device or a socket at the path (or at the
// end of its links) is refused with its kind (KindOfNonFile), before anything
// is written, and stays as it is; so a save to /dev/null is refused rather
// than replacing the device. A file the user may not write answers "the file
// is read-only". Root may write any file, so a file none of whose write bits
// is set counts as read-only whoever saves.
std::string WhySaveMayNotReplace(const std::string& path);

// A fresh name beside the file a save at `target` replaces (SaveTargetOf;
// hidden, ".<name>.tmpXXXXXX", in the same folder so that the rename stays
// within one file system), with no file under it. Empty when no file can be made in that folder; `why` then holds the
// cause.
std::string ScratchNameBeside(const std::string& target, std::string& why);

// Renames `scratch` over the file a save at `target` replaces (SaveTargetOf),
// giving it first the permissions of that file (a new file keeps the scratch
// file's). What is no regular file there is refused as WhySaveMayNotReplace
// refuses it (asked again, in case it came after that question). Answers "" or the
// cause; on failure `scratch` is left for the caller to remove.
std::string ReplaceWithScratch(const std::string& scratch, const std::string& target);

// The whole save rule for a file written in one go (a picture): refused as
// WhySaveMayNotReplace refuses, otherwise `write` is given the scratch name
// beside the target (ScratchNameBeside) and the scratch file replaces the
// target once `write` answered true (ReplaceWithScratch). So a pipe at the
// target is never opened (it would wait for a reader) and a device never
// written. Answers "" or the cause in words: what is at the target, or
// "it could not be written" with the system's cause when the write left one
// ("File too large"). No scratch file is left behind on failure.
std::string WriteThroughScratch(const std::string& target,
                                const std::function<bool(const std::string& scratch)>& write);
