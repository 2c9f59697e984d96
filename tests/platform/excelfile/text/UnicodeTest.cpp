// The one text layer: conversions refuse what is not well-formed, and each name
// comparison follows its format's rule.
#include "platform/excelfile/text/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/excelfile/text/LittleEndian.h"

namespace tolvarin::excelfile::text {
namespace {

TEST(Unicode, Utf16RoundTripsEveryPlane) {
    const std::string text = "Modu\xC5\x82_\xE8\xA1\xA8_\xF0\x9F\x98\x80";  // "Moduł_表_😀"
    const auto bytes = Utf16LeFromUtf8(text);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 2u * (6 + 2 + 2));  // the emoji takes a surrogate pair
    EXPECT_EQ(Utf8FromUtf16Le(bytes->data(), bytes->size()), text);
}

TEST(Unicode, MalformedInputIsRefusedNotReplaced) {
    const std::uint8_t loneHigh[] = {0x3D, 0xD8, 'a', 0};
    const std::uint8_t loneLow[] = {'a', 0, 0x00, 0xDC};
    const std::uint8_t oddLength[] = {'a', 0, 'b'};
    const std::uint8_t embeddedNul[] = {'a', 0, 0, 0, 'b', 0};
    EXPECT_FALSE(Utf8FromUtf16Le(loneHigh, sizeof loneHigh));
    EXPECT_FALSE(Utf8FromUtf16Le(loneLow, sizeof loneLow));
    EXPECT_FALSE(Utf8FromUtf16Le(oddLength, sizeof oddLength));
    EXPECT_FALSE(Utf8FromUtf16Le(embeddedNul, sizeof embeddedNul));
    EXPECT_EQ(Utf8FromUtf16Le(nullptr, 0), "");

    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
        EXPECT_FALSE(Utf16FromUtf8(bad)) << bad;
    }
    EXPECT_TRUE(IsValidUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA"));
    EXPECT_FALSE(IsValidUtf8(std::string_view("a\0b", 3)));

    std::string out;
    EXPECT_FALSE(AppendCodePoint(out, 0xD800));
    EXPECT_FALSE(AppendCodePoint(out, 0x110000));
    EXPECT_TRUE(AppendCodePoint(out, 0x1F600));
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

// Where a text stops being UTF-8, and whether it holds any character UTF-8 writes
// in more than one byte: what tells a UTF-8 file with one stray byte from a file in
// a single-byte code page.
TEST(Unicode, TheFirstByteThatIsNotUtf8AndTheSignOfUtf8Characters) {
    struct Case {
        std::string_view bytes;
        std::optional<std::size_t> firstNonUtf8;
        bool multiByte;
    };
    const Case cases[] = {
        {"plain ASCII", std::nullopt, false},
        {std::string_view("a\0b", 3), std::nullopt, false},  // U+0000 is well-formed here
        {"caf\xC3\xA9", std::nullopt, true},
        {"caf\xC3\xA9 na\xEFve", 8, true},                  // one stray byte after a UTF-8 character
        {"na\xEFve caf\xC3\xA9", 2, true},                  // and before one
        {"caf\xE9 na\xEFve", 3, false},                      // Windows-1252 throughout
        {"\xC3", 0, false},                                   // a character cut short
        {"\xC0\xAF", 0, false},                               // an overlong form
        {"\xED\xA0\x80 \xC3\xA9", 0, true},                 // a surrogate, then a character
        {"\xF4\x90\x80\x80", 0, false},                       // beyond U+10FFFF
        {"\xF0\x9F\x98\x80\xFF", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(FirstNonUtf8Byte(c.bytes), c.firstNonUtf8);
        EXPECT_EQ(HoldsMultiByteUtf8(c.bytes), c.multiByte);
    }
}

struct NameCase {
    const char* a;
    const char* b;
    bool same;
};

// "Ł" (U+0141) and "ł" (U+0142) are one letter; "ŀ" (U+0140) is another, though
// its code point sits next to "Ł".
const NameCase kNameCases[] = {
    {"Module1", "MODULE1", true},
    {"Module1", "Module10", false},
    {"_VBA_project", "_vba_PROJECT", true},
    {"Sheet[1]", "SHEET{1}", false},  // a bit flip is no upper case: [ and { are 0x20 apart
    {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\x93" "D\xC5\xB9", true},  // Łódź / łÓDŹ
    {"\xC5\x81", "\xC5\x82", true},                                           // Ł / ł
    {"\xC5\xBB", "\xC5\xBC", true},                                           // Ż / ż
    {"\xC5\x81", "\xC5\x80", false},                                          // Ł / ŀ
    {"\xC5\x80", "\xC4\xBF", true},                                           // ŀ / Ŀ
    {"\xD0\xBB\xD0\xB8\xD1\x81\xD1\x82", "\xD0\x9B\xD0\x98\xD0\xA1\xD0\xA2", true},  // лист / ЛИСТ
    {"\xCE\xA6\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xBF", "\xCF\x86\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xBF", true},  // Φύλλο / φύλλο
    {"Stra\xC3\x9F" "e", "STRASSE", false},  // simple mapping: ß stays one character
    {"A", "\xEF\xBC\xA1", false},           // A / fullwidth Ａ
    {"Modul\xC4\xB1", "MODULI", true},      // Modulı / MODULI: dotless ı upper-cases to I
    {"\xE2\x84\xAA", "k", false},            // the Kelvin sign is upper case already; k is not it
};

// Each comparison, and the key a lookup by hash finds names under, which must
// follow the comparison exactly.
void ExpectSame(std::string_view a, std::string_view b, bool vba, bool compoundFile) {
    const std::string shown = std::string(a) + " / " + std::string(b);
    EXPECT_EQ(SameVbaName(a, b), vba) << shown;
    EXPECT_EQ(VbaNameKey(a) == VbaNameKey(b), vba) << shown;
    EXPECT_EQ(SameCompoundFileName(a, b), compoundFile) << shown;
    EXPECT_EQ(CompoundFileNameKey(a) == CompoundFileNameKey(b), compoundFile) << shown;
}

TEST(Unicode, VbaAndCompoundFileNamesFoldCaseAlike) {
    for (const NameCase& c : kNameCases) ExpectSame(c.a, c.b, c.same, c.same);
    // Malformed text equals only itself.
    ExpectSame("a\xFF", "a\xFF", true, true);
    ExpectSame("a\xFF", "A\xFF", false, false);
    ExpectSame(std::string_view("a\0b", 3), std::string_view("A\0B", 3), false, false);
    ExpectSame(std::string_view("a\0b", 3), std::string_view("a\0b", 3), true, true);
    // A character outside the Basic Multilingual Plane: VBA names upper-case it
    // (Deseret 𐐨 / 𐐀), compound files compare its two code units as they are.
    ExpectSame("\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", true, false);
    // 😀, and the malformed bytes that encode its two code units one by one.
    ExpectSame("\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80", false, false);
}

TEST(Unicode, CompoundFileOrderIsLengthFirstThenUpperCase) {
    // MS-CFB's own example of a sorted sibling list.
    EXPECT_LT(CompareCompoundFileNames("Z", "AB"), 0);
    EXPECT_LT(CompareCompoundFileNames("ab", "AC"), 0);
    EXPECT_GT(CompareCompoundFileNames("_VBA_PROJECT", "dir"), 0);
    // The length counts UTF-16 code units: one character outside the BMP is two.
    EXPECT_LT(CompareCompoundFileNames("abc", "\xF0\x9F\x98\x80" "a"), 0);
}

TEST(Unicode, PartNamesIgnoreAsciiCaseOnly) {
    EXPECT_TRUE(SamePartName("xl/vbaProject.bin", "XL/VBAPROJECT.BIN"));
    EXPECT_FALSE(SamePartName("xl/\xC3\xA9.xml", "xl/\xC3\x89.xml"));
    EXPECT_FALSE(SamePartName("xl/a.xml", "xl/a.xm"));
}

TEST(LittleEndian, ReadsWhatItWrites) {
    std::vector<std::uint8_t> bytes;
    AppendU16(bytes, 0xBEEF);
    AppendU32(bytes, 0x01020304);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(ReadU16(bytes.data()), 0xBEEF);
    EXPECT_EQ(ReadU32(bytes.data() + 2), 0x01020304u);
    WriteU16(bytes.data(), 0x1234);
    WriteU32(bytes.data() + 2, 0xA0B0C0D0);
    EXPECT_EQ(ReadU16(bytes.data()), 0x1234);
    EXPECT_EQ(ReadU32(bytes.data() + 2), 0xA0B0C0D0u);
}

}  // namespace
}  // namespace tolvarin::excelfile::text
