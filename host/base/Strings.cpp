// Text formatting and the UTF-8 / UTF-16 / code point conversions.
#include "host/base/Strings.h"

#include "host/base/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

// Formats printf-style text, converts between UTF-8, UTF-16 and code points, and implements the
// longer CStr methods. Formatting first tries a 256-byte stack buffer with a copy of the
// arguments, because a va_list can be walked only once; a longer result is formatted again into a
// string of the measured length. The conversions pass one code point at a time from a decoder to
// an encoder, with U+FFFD standing in for malformed input. CStr works on bytes, not characters,
// and its printf methods go through FormatTextV.
std::string FormatTextV(const char* format, va_list args) {
    if (!format) return std::string();
    EnsureCNumericLocale();
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (std::size_t(n) < sizeof small) return std::string(small, std::size_t(n));
    std::string out(std::size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(std::size_t(n));
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatTextV(format, args);
    va_end(args);
    return s;
}

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at s[i], advancing i. Overlong forms,
// surrogates and values past U+10FFFF are malformed.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    // The caller must ensure i < s.size(). At least one byte is consumed on every path, so the
    // conversion loops always end.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so decoding resumes at it: E2 41 gives U+FFFD and
        // then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    // min is the smallest value that needs this sequence length. C0 80 decodes to 0, below 0x80,
    // and is rejected as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
    // WideFromUtf8 never yields such values, but a wide string built elsewhere can hold them;
    // replacing them keeps the output valid UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

template <class Sink>
void ForEachUtf16CodePoint(std::size_t n, const Sink& sink, const auto& unitAt) {
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            char32_t lo = unitAt(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                sink(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        // An unpaired surrogate uses up only itself, so the unit after it is still decoded on its
        // own.
        sink((u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
}

// Expects a valid code point, which DecodeUtf8 guarantees; a surrogate passed in would be written
// unchanged. 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void AppendUtf16(char32_t cp, std::u16string& out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}
}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out += wchar_t(DecodeUtf8(utf8, i));
    return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) EncodeUtf8(char32_t(w), out);
    return out;
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    // The byte count is an upper bound on the units: a four-byte sequence makes two units, and
    // shorter ones make one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendUtf16(DecodeUtf8(utf8, i), out);
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    ForEachUtf16CodePoint(
        utf16.size(), [&](char32_t cp) { EncodeUtf8(cp, out); }, [&](std::size_t i) { return char32_t(utf16[i]); });
    return out;
}

std::string Utf16LEBytesFromUtf8(std::string_view utf8) {
    std::u16string units = Utf16FromUtf8(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Splitting by value puts the low byte first whatever the byte order of the machine.
    for (char16_t u : units) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    return bytes;
}

std::string Utf8FromUtf16LEBytes(const void* bytes, std::size_t byteCount) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    std::string out;
    if (!b) return out;
    out.reserve(byteCount / 2);
    // Units are assembled from single bytes, so the input needs no alignment.
    ForEachUtf16CodePoint(
        byteCount / 2, [&](char32_t cp) { EncodeUtf8(cp, out); },
        [&](std::size_t i) { return char32_t(b[2 * i] | (b[2 * i + 1] << 8)); });
    return out;
}

CStr CStr::Substr(int start, int count) const {
    if (start < 0) start = 0;
    // std::string::substr throws when start lies beyond the end, so that case is answered here.
    // Offsets are bytes, so a cut can fall inside a UTF-8 character.
    if (count <= 0 || std::size_t(start) >= text.size()) return CStr();
    return CStr(text.substr(std::size_t(start), std::size_t(count)));
}

// Without a line break find_first_of answers npos, and substr then takes the whole text.
CStr CStr::FirstLine() const { return CStr(text.substr(0, text.find_first_of("\r\n"))); }

int CStr::first(char c) const {
    std::size_t p = text.find(c);
    return p == std::string::npos ? -1 : int(p);
}

int CStr::last(char c) const {
    std::size_t p = text.rfind(c);
    return p == std::string::npos ? -1 : int(p);
}

CStr& CStr::toUpper() {
    // The cast matters: toupper is undefined for the negative values that bytes above 0x7F have
    // where char is signed.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CStr& CStr::toLower() {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

int CStr::HostCompare(const CStr& other) const {
    std::size_t n = std::min(text.size(), other.text.size());
    for (std::size_t i = 0; i < n; ++i) {
        int a = std::tolower(static_cast<unsigned char>(text[i]));
        int b = std::tolower(static_cast<unsigned char>(other.text[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (text.size() != other.text.size()) return text.size() < other.text.size() ? -1 : 1;
    // Reached only when the texts differ in case at most, so 0 means identical bytes. "AB" sorts
    // before "ab" because 'A' is the smaller byte.
    return text < other.text ? -1 : (text == other.text ? 0 : 1);
}

int CStr::vprintf(const char* format, va_list args) {
    // The result is built in a separate string before text is replaced, so an argument may point
    // into this string's own text.
    text = FormatTextV(format, args);
    return int(text.size());
}

int CStr::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}
