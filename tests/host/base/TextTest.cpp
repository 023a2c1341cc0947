// Host text: UTF-8 narrow strings, wide strings, the UTF-16LE file form, and
// formatting that is bounded and locale-independent.
#include "host/base/Strings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TextEncoding, Utf16LERoundTripOfNonAscii) {
    // "±" (2 bytes in UTF-8), "€" (3 bytes), U+1F600 (4 bytes: a surrogate pair in UTF-16).
    std::string utf8 = "a\xC2\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::string bytes = Utf16LEBytesFromUtf8(utf8);
    const unsigned char expected[] = {'a', 0, 0xB1, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, sizeof expected));
    EXPECT_EQ(Utf8FromUtf16LEBytes(bytes.data(), bytes.size()), utf8);

    WStr w(utf8.c_str());
    EXPECT_EQ(w.Length(), 4);  // code points in memory
    EXPECT_EQ(WStr::FromUtf16LEBytes(bytes.data(), bytes.size()), w);
    EXPECT_EQ(CStr(w), CStr(utf8));
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacter) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\xB1", u"\uFFFD"},          // lone continuation byte (a Latin-1 "±")
        {"\xC0\x80", u"\uFFFD"},      // overlong NUL
        {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
        {"\xE2\x82", u"\uFFFD"},      // truncated sequence
        {"ok", u"ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16FromUtf8(c.in), c.out) << c.in;
    // An unpaired surrogate and an odd trailing byte in a file.
    const unsigned char lone[] = {0x00, 0xD8, 'x', 0, 0x41};
    EXPECT_EQ(Utf8FromUtf16LEBytes(lone, sizeof lone), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf8FromUtf16LEBytes(nullptr, 4), "");
}

TEST(CStrTest, FormattingIsBoundedAndUsesDecimalPoint) {
    CStr s;
    s.printf("%%.%df", 3);  // a format built at run time
    CStr v;
    v.printf(s, 2.5);
    EXPECT_EQ(v, "2.500");
    std::string longText(1000, 'x');
    EXPECT_EQ(s.printf("%s%d", longText.c_str(), 7), 1001);
    EXPECT_EQ(s.Length(), 1001);
    EXPECT_EQ(FormatText("%f", 0.5), "0.500000");
}

TEST(CStrTest, ComparisonsSubstringsAndNull) {
    CStr a("Beta"), b("alpha");
    EXPECT_TRUE(b.HostCompare(a) < 0);  // case-insensitive for sorting names
    EXPECT_TRUE(a < b);                 // byte-wise: 'B' < 'a'
    EXPECT_EQ(CStr(nullptr), "");
    EXPECT_TRUE(CStr("").isNull());
    EXPECT_EQ(CStr("--"), "--");
    EXPECT_EQ(CStr("Speed").Substr(0, 2), "Sp");
    EXPECT_EQ(CStr("S").Substr(0, 2), "S");
    EXPECT_EQ(CStr("abc").Substr(5, 2), "");
    EXPECT_EQ(CStr("first\r\nsecond").FirstLine(), "first");
    EXPECT_EQ(CStr("a") + "b" + CStr("c"), "abc");
    EXPECT_EQ(CStr("path\\file").last('\\'), 4);
}
