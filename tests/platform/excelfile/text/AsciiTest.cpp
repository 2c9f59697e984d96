#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::excelfile::text {
namespace {

// Only A to Z change: every other byte, the bytes of UTF-8 characters among them,
// comes through as it was, whatever locale the process runs in.
TEST(AsciiLower, ChangesOnlyTheAsciiCapitals) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"BOOK.XLSM", "book.xlsm"},
        {"/Dir/[Content_Types].xml", "/dir/[content_types].xml"},
        {"@[`{AZaz09", "@[`{azaz09"},
        {"\xC3\x84PFEL.XLS", "\xC3\x84pfel.xls"},  // Ä stays Ä
        {"\xC4\xD6\xDC", "\xC4\xD6\xDC"},          // Latin-1 capitals are no ASCII
        {"", ""},
    };
    const char* const previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char* locale : {"C", "C.UTF-8", "de_DE.ISO-8859-1"}) {
        if (!std::setlocale(LC_CTYPE, locale)) continue;
        for (const auto& c : cases) EXPECT_EQ(AsciiLower(c.in), c.out) << locale << " " << c.in;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    static_assert(AsciiLower('Q') == 'q' && AsciiLower('q') == 'q' && AsciiLower('\xC4') == '\xC4');
}

}  // namespace
}  // namespace tolvarin::excelfile::text
