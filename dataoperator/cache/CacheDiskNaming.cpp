// The frame-file naming rules of a disk cache (CacheDiskNaming.h).
#include "dataoperator/cache/CacheDiskNaming.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace RADudeda {

// Converts between scene times, frame numbers and the names of a disk cache's frame files.
// SplitCacheFileName turns the written name into a CacheFileParts, using TrimCacheBaseName for the
// base. The two builders and ParseCacheFileTitle work from those parts, and invalid parts lead to
// an empty name or a false answer. Writing and parsing share FormatCacheFrameNumber, so the number
// format is decided in one place. Nothing is kept between calls, and the disk is not touched.
std::int64_t FrameIndexOfTime(std::int64_t t, std::int64_t ticksPerFrame) {
    if (ticksPerFrame <= 0) return 0;
    // Integer division truncates toward zero, which is already rounding up for t <= 0: with 160
    // ticks per frame, -159 gives 0 and -160 gives -1.
    if (t <= 0) return t / ticksPerFrame;
    // Subtracting 1 first keeps a boundary in the frame it ends: with 160 ticks per frame, 160
    // gives 1 and 161 gives 2.
    return (t - 1) / ticksPerFrame + 1;
}

std::int64_t FrameFirstTick(std::int64_t frame, std::int64_t ticksPerFrame) {
    return (frame - 1) * ticksPerFrame + 1;
}

std::int64_t FrameLastTick(std::int64_t frame, std::int64_t ticksPerFrame) { return frame * ticksPerFrame; }

std::string TrimCacheBaseName(const std::string& base) {
    std::string out = base;
    while (out.size() > 1 && std::isdigit(static_cast<unsigned char>(out.back()))) out.pop_back();
    // Runs after the digits are gone, so "smoke-0012" becomes "smoke", while a lone "-" stays as
    // the base.
    if (out.size() > 1 && out.back() == '-') out.pop_back();
    return out;
}

std::string FormatCacheFrameNumber(std::int64_t n) {
    char text[32];
    // The range check also makes the cast to int lossless. The sign counts toward the four places,
    // so -1 becomes "-001".
    if (n >= -9999 && n <= 9999)
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(n));
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    return text;
}

CacheFileParts SplitCacheFileName(const std::string& writeToFile, const std::string& defaultFolder) {
    CacheFileParts parts;
    const std::size_t sep = writeToFile.find_last_of("\\/");
    std::string name = sep == std::string::npos ? writeToFile : writeToFile.substr(sep + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last dot counts, so "smoke.v.pfc" leaves "smoke.v", and ".pfc" leaves nothing and
    // therefore invalid parts.
    if (dot != std::string::npos) name.resize(dot);
    if (name.empty()) return parts;
    if (sep == std::string::npos)
        parts.folder = defaultFolder;  // no folder written
    else if (sep == 0)
        parts.folder.assign(1, '/');  // the root, written as such
    else
        parts.folder = writeToFile.substr(0, sep);
    parts.base = TrimCacheBaseName(name);
    // The folder can still be empty here when none was written and defaultFolder is empty too.
    parts.valid = !parts.folder.empty();
    return parts;
}

std::string DefaultCacheFolder(const std::string& sceneFilePath) {
    if (!sceneFilePath.empty()) {
        std::filesystem::path parent = std::filesystem::path(sceneFilePath).parent_path();
        if (!parent.empty()) return parent.string();
    }
    // A relative XDG_CACHE_HOME is passed over, and HOME is tried instead.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return (std::filesystem::path(xdg) / "zavahost").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".cache" / "zavahost").string();
    return {};
}

std::string BuildCacheFileName(const CacheFileParts& parts, std::int64_t frame, int numberBase) {
    if (!parts.valid) return {};
    return parts.folder + "\\" + parts.base + FormatCacheFrameNumber(frame + numberBase) + ".pfc";
}

std::string BuildCacheFileMask(const CacheFileParts& parts) {
    if (!parts.valid) return {};
    return parts.folder + "\\" + parts.base + "*.pfc";
}

bool ParseCacheFileTitle(const CacheFileParts& parts, const std::string& title, std::int64_t& number) {
    if (!parts.valid || parts.base.empty()) return false;
    if (title.compare(0, parts.base.size(), parts.base) != 0) return false;
    const std::string rest = title.substr(parts.base.size(), 16);
    if (rest.empty()) return false;
    const long long n = std::strtoll(rest.c_str(), nullptr, 10);
    // Formatting the number back rejects loose spellings: "0001" passes, but "1" and "12a" do not,
    // since they would format as "0001" and "0012".
    if (FormatCacheFrameNumber(n) != rest) return false;
    number = n;
    return true;
}

std::string NormalisedCacheFolder(const std::string& folder) {
    std::string path = folder;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Works on the text alone, so links are not resolved: "a/b/../c/" becomes "a/c/", and the loop
    // below then drops the slash but keeps a lone root.
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace RADudeda
