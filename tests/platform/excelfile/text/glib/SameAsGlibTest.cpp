// The text layer once asked glib; these compare it with glib over every code point
// and every short byte sequence, so names compare, key and validate as they did.
// Built only where glib is installed: the engine itself does not link it.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/excelfile/text/CharacterProperties.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::text {
namespace {

// The highest code point. The first test runs from 0 through it inclusive, surrogates included.
constexpr char32_t kLastCodePoint = 0x10FFFF;

TEST(SameAsGlib, UpperCaseLettersAndDigitsOfEveryCodePoint) {
    // Every mismatch is counted, but only the first 20 are reported, so a broad disagreement does
    // not flood the output. The final EXPECT_EQ still fails with the full count.
    int differences = 0;
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        // glib returns gboolean, an int, so its results are cast to bool before being compared.
        const bool same = SimpleUpperCase(c) == g_unichar_toupper(c) &&
                          IsLetter(c) == static_cast<bool>(g_unichar_isalpha(c)) &&
                          IsDecimalDigit(c) == static_cast<bool>(g_unichar_isdigit(c));
        // Because of short-circuiting, ++differences runs only when same is false, so the counter
        // holds only mismatches.
        if (!same && ++differences <= 20)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": upper " << static_cast<unsigned>(SimpleUpperCase(c))
                          << " / " << g_unichar_toupper(c) << ", letter " << IsLetter(c) << " / "
                          << g_unichar_isalpha(c) << ", digit " << IsDecimalDigit(c) << " / "
                          << g_unichar_isdigit(c);
    }
    EXPECT_EQ(differences, 0);
}

// Every character, the surrogates and the values past U+10FFFF among them, in
// UTF-8's bit layout, through both validators and both converters.
TEST(SameAsGlib, EveryCodePointConvertsAndValidatesAlike) {
    // The loop leaves out U+0000. Going up to 0x13FFFF builds lead byte F4 with second bytes up to
    // BF. For example, 0x110000 gives F4 90 80 80, which both sides must reject.
    for (char32_t c = 1; c <= 0x13FFFF; ++c) {
        std::string bytes;
        // The bytes are built by hand with no range check. For example, U+00E9 gives C0|3 and
        // 80|29, which is C3 A9.
        if (c < 0x800) {
            if (c < 0x80) bytes += static_cast<char>(c);
            else bytes += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            // Surrogates are encoded too. For example, U+D800 gives ED A0 80, which both
            // validators must turn down.
            bytes += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            bytes += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                      static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        // glib is the reference here. Only sequences it accepts go on to the conversion checks.
        const bool glibValid = g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
        ASSERT_EQ(IsValidUtf8(bytes), glibValid) << std::hex << static_cast<unsigned>(c);
        if (!glibValid) continue;
        glong written = 0;
        // written receives the count of UTF-16 units without the terminator, and that count sizes
        // the vector compared below.
        gunichar2* glibUnits = g_utf8_to_utf16(bytes.data(), static_cast<glong>(bytes.size()), nullptr, &written,
                                               nullptr);
        const auto units = Utf16FromUtf8(bytes);
        ASSERT_TRUE(units);
        ASSERT_EQ(*units, std::vector<std::uint16_t>(glibUnits, glibUnits + written));
        g_free(glibUnits);
        // Converting back to UTF-8 must give the original bytes.
        ASSERT_EQ(Utf8FromUtf16(*units), bytes);
        std::size_t length = 0;
        // Decoding from offset 0 must return c and report the length of the whole sequence.
        ASSERT_EQ(static_cast<unsigned>(CodePointAt(bytes, 0, length)), static_cast<unsigned>(c));
        ASSERT_EQ(length, bytes.size());
    }
}

// Every string of one to three bytes, and four-byte strings past every lead byte
// with a spread of continuation bytes: where validation stops, and whether a
// multi-byte character starts anywhere.
TEST(SameAsGlib, ShortByteSequencesValidateAlike) {
    // check reports a mismatch and returns false, so each ASSERT_TRUE stops the loops at the first
    // difference.
    const auto check = [](std::string_view bytes) {
        const gchar* end = nullptr;
        const bool glibValid = g_utf8_validate_len(bytes.data(), bytes.size(), &end);
        // When glib fails, end points at the first byte it rejected. A stop at a nul byte maps to
        // nullopt, and strings that hold a nul are left out of the stop comparison below.
        const std::optional<std::size_t> glibStop =
            glibValid || *end == '\0' ? std::nullopt : std::optional<std::size_t>(end - bytes.data());
        bool glibMultiByte = false;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            // glib's error results are at or above 0x110000. A decoded value of at least 0x80
            // whose lead byte is C2 or more counts as a multi-byte character starting at that
            // offset.
            const gunichar c = g_utf8_get_char_validated(bytes.data() + at, static_cast<gssize>(bytes.size() - at));
            glibMultiByte = glibMultiByte || (c < 0x110000 && c >= 0x80 &&
                                              static_cast<unsigned char>(bytes[at]) >= 0xC2);
        }
        if (IsValidUtf8(bytes) != glibValid || HoldsMultiByteUtf8(bytes) != glibMultiByte ||
            (bytes.find('\0') == std::string_view::npos && FirstNonUtf8Byte(bytes) != glibStop)) {
            std::string shown;
            for (unsigned char b : bytes) shown += std::to_string(b) + " ";
            ADD_FAILURE() << shown;
            return false;
        }
        return true;
    };
    // Every one-, two- and three-byte string is checked: 256, then 65,536, then 16,777,216
    // strings.
    for (unsigned a = 0; a < 256; ++a) {
        const char one[] = {static_cast<char>(a)};
        ASSERT_TRUE(check({one, 1}));
        for (unsigned b = 0; b < 256; ++b) {
            const char two[] = {static_cast<char>(a), static_cast<char>(b)};
            ASSERT_TRUE(check({two, 2}));
            for (unsigned c = 0; c < 256; ++c) {
                const char three[] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                ASSERT_TRUE(check({three, 3}));
            }
        }
    }
    // Lead bytes F0 to FF with every second and fourth byte, and five third bytes: nul, an ASCII
    // letter, the lowest and highest continuation bytes, and C0 just past them. That is 16 × 256 ×
    // 5 × 256 = 5,242,880 strings.
    for (unsigned a = 0xF0; a < 0x100; ++a)
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned c : {0x00u, 0x41u, 0x80u, 0xBFu, 0xC0u})
                for (unsigned d = 0; d < 256; ++d) {
                    const char four[] = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                         static_cast<char>(d)};
                    ASSERT_TRUE(check({four, 4}));
                }
}

}  // namespace
}  // namespace tolvarin::excelfile::text
