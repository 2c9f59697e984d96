// A new project's ID: a random (version 4) GUID written as the PROJECT stream holds it.
#include "platform/excelfile/vba/ProjectId.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tolvarin::excelfile::vba {
namespace {

TEST(ProjectId, IsARandomVersion4GuidInBracesAndUpperCase) {
    const std::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = NewProjectId();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);  // 122 random bits: a repeat means no randomness
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
