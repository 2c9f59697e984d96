/*
 * Tests the turning of (name, extension) pairs into file names that a file system takes. Bad
 * characters become "_", names are cut to fit, and names that would clash without regard to case
 * are kept apart with a "~N" suffix.
 */
#include "platform/fs/PortableFileNames.h"

#include <gtest/gtest.h>

namespace tolvarin::fs {
namespace {

// Joins `times` copies of `text`. It gives an empty string when `times` is 0 or less.
std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// One "_" replaces each bad byte or character, including a leading dot, a trailing dot or blank,
// and an empty name. A clash adds "~N", skipping any N already taken, so "a" gets "~3" when
// "A~2.bas" exists. The whole name is kept to 255 bytes: the stem is cut to 251 before ".bas", to
// 250 bytes when that ends between two-byte characters, and to 249 to make room for "~2".
TEST(PortableFileNames, NamesNoFileSystemTakesAreMadeSafeAndNamesThatDifferOnlyInCaseKeptApart) {
    const struct {
        const char* what;
        std::vector<NameAndExtension> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain names", {{"Module1", "bas"}, {"ThisWorkbook", "cls"}}, {"Module1.bas", "ThisWorkbook.cls"}},
        {"letters of any script", {{"M\xC3\xB3" "dulo1", "bas"}, {"\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82\x31", "cls"}},
         {"M\xC3\xB3" "dulo1.bas", "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82\x31.cls"}},
        {"a folder separator", {{"a/b", "bas"}, {"..", "bas"}, {"/", "frm"}}, {"a_b.bas", "__.bas", "_.frm"}},
        {"NUL and control characters", {{std::string("a\0b", 3), "bas"}, {"a\nb\x7F", "cls"}},
         {"a_b.bas", "a_b_.cls"}},
        {"Windows' reserved characters", {{"a\\b:c*d?e\"f<g>h|i", "bas"}}, {"a_b_c_d_e_f_g_h_i.bas"}},
        {"a leading dot and a trailing dot or blank", {{".hidden", "bas"}, {"end.", "bas"}, {"end ", "cls"}},
         {"_hidden.bas", "end_.bas", "end_.cls"}},
        {"an empty name", {{"", "bas"}}, {"_.bas"}},
        {"bytes that are not UTF-8", {{"M\xF3" "dulo1", "bas"}}, {"M_dulo1.bas"}},
        {"names equal but for case", {{"Module1", "bas"}, {"MODULE1", "bas"}, {"module1", "bas"}},
         {"Module1.bas", "MODULE1~2.bas", "module1~3.bas"}},
        {"case of non-ASCII letters", {{"\xC3\x89t\xC3\xA9", "bas"}, {"\xC3\xA9t\xC3\xA9", "bas"}},
         {"\xC3\x89t\xC3\xA9.bas", "\xC3\xA9t\xC3\xA9~2.bas"}},
        {"names made equal by the rule", {{"a/b", "bas"}, {"a_b", "bas"}}, {"a_b.bas", "a_b~2.bas"}},
        {"same name, other kinds", {{"Sheet1", "cls"}, {"Sheet1", "bas"}}, {"Sheet1.cls", "Sheet1.bas"}},
        {"a suffix taken already", {{"A~2", "bas"}, {"A", "bas"}, {"a", "bas"}}, {"A~2.bas", "A.bas", "a~3.bas"}},
        {"names as long as a file system takes", {{std::string(251, 'a'), "bas"}, {std::string(252, 'b'), "bas"},
                                                  {std::string(255, 'c'), "frm"}},
         {std::string(251, 'a') + ".bas", std::string(251, 'b') + ".bas", std::string(251, 'c') + ".frm"}},
        {"a long name cut between characters", {{Repeat("\xC3\xA9", 127), "bas"}}, {Repeat("\xC3\xA9", 125) + ".bas"}},
        {"a cut that ends in a dot", {{std::string(250, 'a') + ".tail", "bas"}}, {std::string(250, 'a') + "_.bas"}},
        {"long names equal up to the cut", {{std::string(252, 'a') + "x", "bas"}, {std::string(252, 'A') + "y", "bas"}},
         {std::string(251, 'a') + ".bas", std::string(249, 'A') + "~2.bas"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PortableFileNames(c.entries), c.expected);
    }
}

}  // namespace
}  // namespace tolvarin::fs
