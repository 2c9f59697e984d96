/*
 * Tests PickFolder through a scripted dialog, checking the folder it returns and the title and
 * start folder it hands to the dialog.
 */
#include <gtest/gtest.h>

#include "scan/AddFolder.h"
#include "scan/ScanTestSupport.h"

namespace tolvarin {
namespace {

// An empty answer is a cancel and gives "". A trailing '/' is dropped, except for the root "/". A
// 5000-byte answer also gives "".
TEST(PickFolder, ReturnsThePathWithoutSeparatorExceptForTheRoot) {
    const struct {
        std::string chosen;
        std::string result;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"/home/user/Données", "/home/user/Données"},
        {"/home/user/報告/", "/home/user/報告"},
        {std::string(5000, 'a'), ""},
    };
    for (const auto& c : cases) {
        testing::ScriptedFolderDialog dialog;
        dialog.answers.push_back(c.chosen);
        EXPECT_EQ(PickFolder(dialog, "Please select folder:", "/start"), c.result) << c.chosen;
        ASSERT_EQ(dialog.calls.size(), 1u);
        EXPECT_EQ(dialog.calls[0].title, "Please select folder:");
        EXPECT_EQ(dialog.calls[0].startFolder, "/start");
    }
}

// The start folder reaches the dialog as given, even empty or missing. With no scripted answer,
// the dialog returns "", a cancel.
TEST(PickFolder, AMissingOrEmptyStartFolderGoesToTheDialogUnchanged) {
    for (const std::string start : {"", "/no/such/folder"}) {
        testing::ScriptedFolderDialog dialog;
        PickFolder(dialog, "t", start);
        EXPECT_EQ(dialog.calls.at(0).startFolder, start);
    }
}

}  // namespace
}  // namespace tolvarin
