// The naming rules of a disk cache's frame files, free of the host.
//
// A disk cache writes frame f into <folder>\<base><n>.pfc, where <base> is the
// base name of Write_To_File with its trailing digits (then one trailing "-")
// trimmed, and n = f + the file number base, written with at least four
// digits ("%04d" from -9999 to 9999, plain beyond: smoke0001, smoke-001,
// smoke12345). The extension of Write_To_File is not used. Frame f covers the
// ticks (f - 1) * tpf + 1 to f * tpf: a time on a frame boundary belongs to
// the frame that ends there.
//
// A Write_To_File without a folder is resolved against a folder the caller
// gives (the open scene's folder, or the user's cache folder for a scene
// never saved); one without a base name (empty, or only a folder) names no
// file at all, and the cache then caches nothing.
#pragma once

#include <cstdint>
#include <string>

namespace RADudeda {

// The smallest integer not below t / tpf.
std::int64_t FrameIndexOfTime(std::int64_t t, std::int64_t ticksPerFrame);
// Frame f's ticks: (f - 1) * tpf + 1 .. f * tpf.
std::int64_t FrameFirstTick(std::int64_t frame, std::int64_t ticksPerFrame);
std::int64_t FrameLastTick(std::int64_t frame, std::int64_t ticksPerFrame);
// Trailing digits go while more than one character remains, then one "-".
std::string TrimCacheBaseName(const std::string& base);
// "%04d" from -9999 to 9999, "%d" beyond.
std::string FormatCacheFrameNumber(std::int64_t n);

// Write_To_File taken apart: folder (never empty once resolved), trimmed
// base; valid only with a base name.
struct CacheFileParts {
    bool valid = false;
    std::string folder;  // as written, or the default folder when none was written
    std::string base;    // trimmed
};
// defaultFolder stands in for a missing folder.
CacheFileParts SplitCacheFileName(const std::string& writeToFile, const std::string& defaultFolder);
// The folder for a Write_To_File without one: the scene file's folder, or
// $XDG_CACHE_HOME/zavahost ($HOME/.cache/zavahost when unset) for a scene
// never saved.
std::string DefaultCacheFolder(const std::string& sceneFilePath);

// folder\<base><n>.pfc for frame + numberBase; empty for invalid parts.
std::string BuildCacheFileName(const CacheFileParts& parts, std::int64_t frame, int numberBase);
// folder\<base>*.pfc; empty for invalid parts.
std::string BuildCacheFileMask(const CacheFileParts& parts);
// Whether a file title (name without extension) is one of the frame files:
// the trimmed base, then a number that formats back to exactly the rest
// (at most 16 characters).
bool ParseCacheFileTitle(const CacheFileParts& parts, const std::string& title, std::int64_t& number);
// The folder as one path can be compared with another (separators, "." and
// "..", a trailing separator).
std::string NormalisedCacheFolder(const std::string& folder);

}  // namespace RADudeda
