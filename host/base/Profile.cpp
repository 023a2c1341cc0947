// Profile files are small: each call reads the whole file, and a write
// rewrites it (through a scratch file beside it renamed over it, so that a
// failed write never leaves half a file; see FileSystem.h).
#include "host/base/Profile.h"

#include "host/base/FileSystem.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string> SectionOf(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Key and value of a "key=value" line, or nothing.
std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::make_pair(Trim(t.substr(0, eq)), value);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    // Only a regular file is read: opening a named pipe would wait for a
    // writer, and a device may never end. Such an entry reads as no profile,
    // and a write to it is refused as every save refuses it.
    if (!KindOfNonFile(path).empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);  // UTF-8 mark
    return true;
}

std::optional<std::string> FindValue(const char* section, const char* key, const char* path) {
    if (!section || !key || !path) return std::nullopt;
    std::vector<std::string> lines;
    if (!ReadLines(HostPath(path), lines)) return std::nullopt;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (auto s = SectionOf(line)) {
            inSection = SameName(*s, section);
            continue;
        }
        if (!inSection) continue;
        if (auto e = EntryOf(line); e && SameName(e->first, key)) return e->second;
    }
    return std::nullopt;
}

// Bytes of text that fit in `room` without cutting a UTF-8 character.
std::size_t FittingLength(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}
}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                              const char* path) {
    if (!buffer || size == 0) return 0;
    std::optional<std::string> value = FindValue(section, key, path);
    std::string text = value ? *value : std::string(defaultValue ? defaultValue : "");
    std::size_t n = FittingLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    std::optional<std::string> value = FindValue(section, key, path);
    if (!value) return UINT(defaultValue);
    const char* s = value->c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s) return UINT(defaultValue);
    return UINT(int(v));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
    if (!section || !path) return FALSE;
    std::string file = HostPath(path);
    std::vector<std::string> lines;
    if (!ReadLines(file, lines) && DoesFileExist(path)) return FALSE;

    // Locate the section (first occurrence) and the key inside it.
    int sectionLine = -1, sectionEnd = int(lines.size()), keyLine = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (auto s = SectionOf(lines[std::size_t(i)])) {
            if (sectionLine >= 0) {
                sectionEnd = i;
                break;
            }
            if (SameName(*s, section)) sectionLine = i;
            continue;
        }
        if (sectionLine >= 0 && key && keyLine < 0) {
            if (auto e = EntryOf(lines[std::size_t(i)]); e && SameName(e->first, key)) keyLine = i;
        }
    }
    if (!key) {  // remove the section
        if (sectionLine < 0) return TRUE;
        lines.erase(lines.begin() + sectionLine, lines.begin() + sectionEnd);
    } else if (!value) {  // remove the key
        if (keyLine < 0) return TRUE;
        lines.erase(lines.begin() + keyLine);
    } else {
        std::string entry = std::string(key) + "=" + value;
        if (keyLine >= 0) {
            // The key keeps the spelling the file gave it.
            lines[std::size_t(keyLine)] = EntryOf(lines[std::size_t(keyLine)])->first + "=" + value;
        } else if (sectionLine >= 0) {
            // After the section's last non-blank line.
            int at = sectionEnd;
            while (at > sectionLine + 1 && Trim(lines[std::size_t(at - 1)]).empty()) --at;
            lines.insert(lines.begin() + at, entry);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
            std::string header(1, '[');
            header.append(section).push_back(']');
            lines.push_back(std::move(header));
            lines.push_back(entry);
        }
    }

    // Saved as every file the user keeps is saved: a read-only file is not
    // replaced, one that is keeps its mode, and through a symbolic link the
    // file it points to is written, the link left as it was.
    std::string why = WhySaveMayNotReplace(file);
    const std::string temp = why.empty() ? ScratchNameBeside(file, why) : std::string();
    if (temp.empty()) return FALSE;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return FALSE;
        for (const std::string& line : lines) out << line << "\n";
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return FALSE;
        }
    }
    if (!ReplaceWithScratch(temp, file).empty()) {
        std::remove(temp.c_str());
        return FALSE;
    }
    return TRUE;
}
