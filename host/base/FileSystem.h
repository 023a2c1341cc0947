// Files, folders and paths as the modules use them.
//
// The modules build paths as narrow UTF-8 text with "\" separators. Every
// function here maps "\" to "/" at the boundary (HostPath), so the modules'
// text stays as written; a path that begins with a backslash is therefore
// rooted. Wildcard searches ("prefix*.pfp", "folder\base*.pfc") match names
// without regard to letter case, as the modules expect, and never answer "."
// or "..".
#pragma once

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
// Deletes a file; false when there was none or it could not be removed.
bool HostDeleteFile(const char* path);
// Test hook: while set, deleting the file at this path fails as for a file
// the user may not delete (a process running as root could not otherwise
// make one); null clears it.
void RefuseFileDeletionForTesting(const char* path);

// The process's current folder; setting it answers false on failure.
std::string HostGetCurrentDirectory();
bool HostSetCurrentDirectory(const char* path);
