// The architecture map stays a map a newcomer can follow.
//
// docs/architecture.md and README.md name files and folders in backticks; a
// person following a "where to start" recipe must find every one of them, so
// every backticked path has to exist in the source tree. A path may hold
// placeholders (`suboperators/<family>/PFSubop<Name>.cpp`, `bitmap_*.png`):
// each stands for any run of characters within one path component, and at
// least one file or folder must match. Paths under the build folder (`build/`,
// `build-release/`) name what a build makes and are not looked for. Spans
// with spaces are commands, not paths.
//
// Every top folder, and every folder of the code that holds sources, has its
// own paragraph: a line of the map that starts with the folder in backticks
// (`host/base/`), as a list item or not. The map stays short (at most 15 KiB,
// no paragraph over 800 characters outside fenced blocks), since detail lives
// in the opening comments of the files and in docs/host.md and
// docs/formats.md.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of a Markdown text outside fenced code blocks (``` ... ```);
// fenced lines come back empty, so paragraphs keep their boundaries.
std::vector<std::string> ProseLines(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    bool fenced = false;
    for (std::string& line : lines) {
        bool fence = line.rfind("```", 0) == 0;
        if (fence) fenced = !fenced;
        if (fence || fenced) line.clear();
    }
    return lines;
}

// Inline code spans of one line (single backticks).
std::vector<std::string> CodeSpans(const std::string& line) {
    std::vector<std::string> spans;
    size_t at = 0;
    while (true) {
        size_t open = line.find('`', at);
        if (open == std::string::npos) break;
        size_t close = line.find('`', open + 1);
        if (close == std::string::npos) break;
        spans.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return spans;
}

bool IsBuildOutput(const std::string& path) {
    std::string first = path.substr(0, path.find('/'));
    // Testing/ is what a `ctest` run in the top folder itself leaves.
    return first == "build" || first.rfind("build-", 0) == 0 || first == "Testing";
}

// A span names a path when it holds a '/' and no whitespace, and is no URL or
// build output.
bool IsPathSpan(const std::string& span) {
    if (span.find('/') == std::string::npos || span.find("://") != std::string::npos) return false;
    if (std::any_of(span.begin(), span.end(), [](unsigned char c) { return std::isspace(c); })) return false;
    return !IsBuildOutput(span);
}

std::vector<std::string> PathSpans(const std::string& markdown) {
    std::vector<std::string> paths;
    for (const std::string& line : ProseLines(markdown))
        for (const std::string& span : CodeSpans(line))
            if (IsPathSpan(span)) paths.push_back(span);
    return paths;
}

// One path component as a pattern: "<...>" and "*" match any run of
// characters except '/'; everything else matches itself.
std::regex ComponentPattern(const std::string& component) {
    std::string pattern;
    for (size_t i = 0; i < component.size(); ++i) {
        char c = component[i];
        if (c == '<') {
            size_t end = component.find('>', i);
            if (end != std::string::npos) {
                pattern += "[^/]*";
                i = end;
                continue;
            }
        }
        if (c == '*') {
            pattern += "[^/]*";
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
            pattern += c;
        } else {
            pattern += '\\';
            pattern += c;
        }
    }
    return std::regex(pattern);
}

// True when the path (relative to root, placeholders allowed, a trailing '/'
// asking for a folder) matches something in the tree.
bool PathExists(const fs::path& root, const std::string& path) {
    bool wantFolder = !path.empty() && path.back() == '/';
    std::vector<std::string> components;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
        if (!part.empty() && part != ".") components.push_back(part);
    if (components.empty()) return false;

    std::vector<fs::path> current{root};
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool last = i + 1 == components.size();
        std::vector<fs::path> next;
        bool wildcard = component.find('<') != std::string::npos || component.find('*') != std::string::npos;
        for (const fs::path& dir : current) {
            std::error_code ec;
            if (!wildcard) {
                fs::path candidate = dir / component;
                if (fs::exists(candidate, ec)) next.push_back(candidate);
                continue;
            }
            std::regex pattern = ComponentPattern(component);
            for (const auto& entry : fs::directory_iterator(dir, ec))
                if (std::regex_match(entry.path().filename().string(), pattern)) next.push_back(entry.path());
        }
        if (!last || wantFolder) {
            std::erase_if(next, [](const fs::path& p) { return !fs::is_directory(p); });
        }
        if (next.empty()) return false;
        current = std::move(next);
    }
    return true;
}

// Paragraphs of prose: runs of non-empty lines, each list item (bulleted
// or numbered) and heading its own.
std::vector<std::string> Paragraphs(const std::string& markdown) {
    std::vector<std::string> paragraphs;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) paragraphs.push_back(current);
        current.clear();
    };
    for (const std::string& line : ProseLines(markdown)) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            flush();
            continue;
        }
        static const std::regex itemStart(R"(^(?:[-*] |\d+\. |#))");
        if (std::regex_search(line, itemStart)) flush();
        if (!current.empty()) current += ' ';
        current += line;
    }
    flush();
    return paragraphs;
}

size_t CharacterCount(const std::string& utf8) {
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The folders whose paragraph a line opens: a line starting (after a list
// marker or bold markers) with "`folder/`".
std::set<std::string> FoldersWithParagraph(const std::string& markdown) {
    std::set<std::string> folders;
    static const std::regex opening(R"(^(?:[-*] +)?(?:\*\*)?`([A-Za-z0-9_./-]+/)`)");
    for (const std::string& line : ProseLines(markdown)) {
        std::smatch match;
        if (std::regex_search(line, match, opening)) folders.insert(match[1].str());
    }
    return folders;
}

bool HoldsSources(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) return true;
    }
    return false;
}

// The folders that need a paragraph: every top folder (not hidden, not a
// build output) and every folder below the code's top folders that holds
// sources of its own.
std::vector<std::string> FoldersNeedingParagraph(const fs::path& root) {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.front() == '.' || IsBuildOutput(name)) continue;
        folders.push_back(name + "/");
    }
    for (const char* top : {"app", "common", "core", "host", "suboperators", "dataoperator"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (entry.is_directory() && HoldsSources(entry.path()))
                folders.push_back(fs::relative(entry.path(), root).generic_string() + "/");
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

const fs::path kRoot = ZAVA_SOURCE_DIR;

TEST(Map, EveryBacktickedPathExists) {
    for (const char* doc : {"docs/architecture.md", "README.md"}) {
        std::string text = ReadText(kRoot / doc);
        ASSERT_FALSE(text.empty()) << doc;
        std::vector<std::string> paths = PathSpans(text);
        EXPECT_FALSE(paths.empty()) << doc << " names no path at all";
        for (const std::string& path : paths) EXPECT_TRUE(PathExists(kRoot, path)) << doc << " names `" << path << "`";
    }
}

TEST(Map, EveryTopAndFamilyFolderHasItsParagraph) {
    std::set<std::string> described = FoldersWithParagraph(ReadText(kRoot / "docs/architecture.md"));
    std::vector<std::string> needed = FoldersNeedingParagraph(kRoot);
    ASSERT_FALSE(needed.empty());
    for (const std::string& folder : needed)
        EXPECT_TRUE(described.count(folder)) << "no paragraph opens with `" << folder << "`";
}

TEST(Map, StaysShort) {
    std::string text = ReadText(kRoot / "docs/architecture.md");
    EXPECT_LE(text.size(), 15u * 1024u);
    for (const std::string& paragraph : Paragraphs(text))
        EXPECT_LE(CharacterCount(paragraph), 800u) << paragraph.substr(0, 80) << "...";
}

// The checker itself: what counts as a path, what a placeholder matches, and
// what counts as a folder's paragraph, on a small tree made for the test.
TEST(MapChecker, FindsPathsAndFolderParagraphs) {
    fs::path root = fs::temp_directory_path() / ("zava-docs-map-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "lib/area");
    std::ofstream(root / "lib/area/Thing.cpp") << "//\n";
    std::ofstream(root / "lib/area/bitmap_12.png") << "";

    struct Case {
        const char* path;
        bool exists;
    };
    const Case cases[] = {
        {"lib/area/Thing.cpp", true},        {"lib/area/", true},
        {"lib/area/Thing.cpp/", false},      {"lib/area/Other.cpp", false},
        {"lib/<area>/Thing.cpp", true},      {"lib/*/bitmap_<id>.png", true},
        {"lib/<area>/bitmap_<id>.cpp", false}, {"lib/area/Thing<Name>.cpp", true},
        {"lib/nothing/<x>.cpp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathExists(root, c.path), c.exists) << c.path;

    std::string markdown =
        "Intro with `lib/area/Thing.cpp` and a command `tool run a/b`.\n"
        "```\n`lib/fenced/` is code, not prose\n```\n"
        "- `lib/area/`: the area.\n"
        "Text that mentions `lib/` later in the line.\n"
        "See `build/bin/tool` and `build-release/x` and `https://example.org/x`.\n";
    EXPECT_EQ(PathSpans(markdown), (std::vector<std::string>{"lib/area/Thing.cpp", "lib/area/", "lib/"}));
    EXPECT_EQ(FoldersWithParagraph(markdown), (std::set<std::string>{"lib/area/"}));
    std::vector<std::string> paragraphs = Paragraphs("one\ntwo\n\n- a\n- b\ncontinued\n1. c\n2. d\n");
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"one two", "- a", "- b continued", "1. c", "2. d"}));
    fs::remove_all(root);
}

}  // namespace
