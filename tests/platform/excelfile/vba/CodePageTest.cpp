/*
 * Tests DecodeCodePage and EncodeCodePage, which convert between UTF-8 text and the bytes of a
 * project's code page. Each case is checked in both directions. Characters the code page cannot
 * hold, and input that is not UTF-8, throw Failure. Undefined bytes decode to U+FFFD.
 */
#include "platform/excelfile/vba/CodePage.h"

#include <gtest/gtest.h>

#include "platform/Failure.h"

namespace tolvarin::excelfile::vba {
namespace {

TEST(CodePageTest, RoundTripsThroughTheProjectCodePages) {
    struct Case {
        int codePage;
        std::string utf8;
        std::string stored;
    };
    const Case cases[] = {
        {1252, "Módulo1 – €", "M\xF3" "dulo1 \x96 \x80"},
        {0, "Módulo1", "M\xF3" "dulo1"},  // 0 reads as 1252
        {10000, "Módulo1", "M\x97" "dulo1"},
        {1251, "ЭтаКнига", "\xDD\xF2\xE0\xCA\xED\xE8\xE3\xE0"},
        {1255, "שלום", "\xF9\xEC\xE5\xED"},
        {932, "テスト", "\x83\x65\x83\x58\x83\x67"},
    };
    // Decoding and encoding must agree on every case, so each mapping is exact both ways on these
    // strings.
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCodePage(c.stored, c.codePage), c.utf8) << c.codePage;
        EXPECT_EQ(EncodeCodePage(c.utf8, c.codePage), c.stored) << c.codePage;
    }
}

TEST(CodePageTest, TextTheCodePageCannotHoldFailsNamingTheCharacter) {
    try {
        EncodeCodePage("MsgBox \"Привет\"", 1252);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        // The message must name the offending character in quotes, its U+ number and the code
        // page.
        const std::string text = failure.what();
        EXPECT_NE(text.find("\"П\""), std::string::npos) << text;
        EXPECT_NE(text.find("U+041F"), std::string::npos) << text;
        EXPECT_NE(text.find("1252"), std::string::npos) << text;
    }
    EXPECT_THROW(EncodeCodePage("a\xFF" "b", 1252), Failure);  // not UTF-8
    EXPECT_THROW(EncodeCodePage("😀", 932), Failure);
}

TEST(CodePageTest, UndefinedBytesReadAsReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8, standing in for the one byte 1252 leaves undefined.
    EXPECT_EQ(DecodeCodePage("a\x81z", 1252), "a\xEF\xBF\xBDz");
    EXPECT_EQ(DecodeCodePage("\x83", 932), "\xEF\xBF\xBD");  // lead byte without its trail byte
}


}  // namespace
}  // namespace tolvarin::excelfile::vba
