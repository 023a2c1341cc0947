// Host text types. CStr is narrow text in UTF-8 (TSTR is the same type in this
// build); WStr is wide text, one wchar_t per code point in memory. Files hold
// wide text as UTF-16LE code units, so the conversions to and from UTF-16LE
// bytes live here for the file layer.
//
// Formatting is bounded and always uses '.' as the decimal separator.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// printf into a std::string, whatever the length of the result.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// UTF-8 <-> code points. Malformed input becomes U+FFFD, never an error.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);
// UTF-16LE byte strings as stored in files (no terminator). An odd trailing
// byte is ignored.
std::string Utf16LEBytesFromUtf8(std::string_view utf8);
std::string Utf8FromUtf16LEBytes(const void* bytes, std::size_t byteCount);

class WStr;

class CStr {
public:
    CStr() = default;
    CStr(const char* s) : text(s ? s : "") {}
    CStr(std::nullptr_t) {}
    CStr(std::string_view s) : text(s) {}
    CStr(const std::string& s) : text(s) {}
    CStr(std::string&& s) : text(std::move(s)) {}
    explicit CStr(const wchar_t* w) : text(w ? Utf8FromWide(w) : std::string()) {}
    explicit CStr(const WStr& w);

    CStr& operator=(const char* s) {
        text = s ? s : "";
        return *this;
    }
    CStr& operator=(const wchar_t* w) {
        text = w ? Utf8FromWide(w) : std::string();
        return *this;
    }
    CStr& operator=(const WStr& w);

    const char* data() const { return text.c_str(); }
    const char* c_str() const { return text.c_str(); }
    operator const char*() const { return text.c_str(); }
    const std::string& str() const { return text; }
    std::string& str() { return text; }

    int Length() const { return int(text.size()); }
    int length() const { return int(text.size()); }
    bool isNull() const { return text.empty(); }
    bool empty() const { return text.empty(); }

    // Changes the length; new bytes are zero.
    void Resize(int n) { text.resize(n < 0 ? 0 : std::size_t(n), '\0'); }
    char& operator[](int i) { return text[std::size_t(i)]; }
    char operator[](int i) const { return text[std::size_t(i)]; }

    // The first `count` bytes starting at `start`, clipped to the text.
    CStr Substr(int start, int count) const;
    // Text up to the first line break ("\r" or "\n").
    CStr FirstLine() const;
    // Index of the first / last occurrence of a byte, -1 when absent.
    int first(char c) const;
    int last(char c) const;

    CStr& toUpper();
    CStr& toLower();

    CStr& operator+=(const CStr& s) {
        text += s.text;
        return *this;
    }
    CStr& operator+=(const char* s) {
        if (s) text += s;
        return *this;
    }
    CStr& operator+=(char c) {
        text += c;
        return *this;
    }
    friend CStr operator+(const CStr& a, const CStr& b) { return CStr(a.text + b.text); }
    friend CStr operator+(const CStr& a, const char* b) { return CStr(a.text + (b ? b : "")); }
    friend CStr operator+(const char* a, const CStr& b) { return CStr((a ? a : "") + b.text); }

    // Byte-wise comparisons.
    friend bool operator==(const CStr& a, const CStr& b) { return a.text == b.text; }
    friend bool operator==(const CStr& a, const char* b) { return a.text == (b ? b : ""); }
    friend bool operator<(const CStr& a, const CStr& b) { return a.text < b.text; }
    // Ordering as the host sorts names: case-insensitive (ASCII), then byte-wise.
    int HostCompare(const CStr& other) const;

    // printf into this string, replacing its text; answers the new length.
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int vprintf(const char* format, va_list args);

private:
    std::string text;
};

typedef CStr TSTR;
typedef CStr MSTR;

class WStr {
public:
    WStr() = default;
    WStr(const wchar_t* w) : text(w ? w : L"") {}
    WStr(std::wstring_view w) : text(w) {}
    explicit WStr(const char* s) : text(s ? WideFromUtf8(s) : std::wstring()) {}
    explicit WStr(const CStr& s) : text(WideFromUtf8(s.str())) {}

    const wchar_t* data() const { return text.c_str(); }
    operator const wchar_t*() const { return text.c_str(); }
    const std::wstring& str() const { return text; }
    int Length() const { return int(text.size()); }
    bool isNull() const { return text.empty(); }

    CStr ToCStr() const { return CStr(Utf8FromWide(text)); }
    std::string ToUtf16LEBytes() const { return Utf16LEBytesFromUtf8(Utf8FromWide(text)); }
    static WStr FromUtf16LEBytes(const void* bytes, std::size_t n) {
        return WStr(WideFromUtf8(Utf8FromUtf16LEBytes(bytes, n)));
    }

    friend bool operator==(const WStr& a, const WStr& b) { return a.text == b.text; }
    WStr& operator+=(const WStr& s) {
        text += s.text;
        return *this;
    }

private:
    std::wstring text;
};

inline CStr::CStr(const WStr& w) : text(Utf8FromWide(w.str())) {}
inline CStr& CStr::operator=(const WStr& w) {
    text = Utf8FromWide(w.str());
    return *this;
}
