// A stored source and the editor's view of it: Attribute lines left out, every
// kind of line end read as one and written as CR LF.
#include "platform/excelfile/vba/SourceText.h"

#include <gtest/gtest.h>

namespace tolvarin::excelfile::vba {
namespace {

TEST(SourceText, TheEditorShowsTheSourceWithoutItsAttributeLines) {
    const struct {
        const char* source;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Attribute VB_Name = \"Module1\"\r\n", ""},
        {"Attribute VB_Name = \"Module1\"\r\nSub A()\r\nEnd Sub\r\n", "Sub A()\r\nEnd Sub\r\n"},
        {"Attribute VB_Name = \"Module1\"\r\nSub A()\r\nEnd Sub", "Sub A()\r\nEnd Sub"},
        // Lone CR and lone LF end lines as CR LF does; CR LF stays one line end.
        {"Attribute VB_Name = \"M\"\rSub A()\nEnd Sub\r", "Sub A()\r\nEnd Sub\r\n"},
        {"Sub A()\n\r\nEnd Sub\n\n", "Sub A()\r\n\r\nEnd Sub\r\n\r\n"},
        {"\r\n", "\r\n"},
        {"\n\r", "\r\n\r\n"},
        // An Attribute line inside a procedure, and one last without its line end.
        {"Sub A()\r\nAttribute A.VB_Description = \"x\"\r\nEnd Sub\r\nAttribute B", "Sub A()\r\nEnd Sub\r\n"},
        {"Sub A()\r\nAttribute A.VB_Description = \"x\"", "Sub A()\r\n"},
        // Only a word Attribute that starts the line and is followed by a blank hides it.
        {" Attribute VB_Name = \"M\"\r\nAttributes\r\n", " Attribute VB_Name = \"M\"\r\nAttributes\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorText(c.source), c.shown) << c.source;
        EXPECT_EQ(EditorText(NormalizeLineEnds(c.source)), c.shown) << c.source;
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
