/*
 * Tests ListFolderFiles, IsFolderPath, IsExistingFile and HasUnsafeNameChars against real
 * temporary trees and tables of expected answers. ListFolderFiles returns matching file names in
 * name order and throws a Failure when the folder cannot be read. The other three take any string
 * and return a bool.
 */
#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "scan/AddFolder.h"
#include "scan/TempTree.h"

namespace tolvarin {
namespace {

using testing::TempTree;
using Names = std::vector<std::string>;

// Matching ignores case ("b.XLS" matches "*.xls"), and the order ignores case too ("b.XLS" sorts
// before "Données.xls"). Hidden names, "~$" names and a link to a file are listed.
TEST(ListFolderFiles, ListsMatchingFilesOnlyWithHiddenOnesInNameOrder) {
    TempTree tree;
    for (const char* name : {"b.XLS", "a.xls", "c.xlsx", "d.xlsm", "noext", ".hidden.xls", "~$a.xls", "x..xls",
                             ".~lock.a.xls#", "Données.xls"})
        tree.File(name);
    // Mode 0444 makes the file read-only, and it is still listed under every pattern that matches
    // it.
    tree.File("readonly.xls", 0444);
    // The folder, the dangling link, the link to a folder and the named pipe never appear in any
    // expected list, so only names that resolve to files are returned.
    tree.Folder("folder.xls");
    tree.Link("link.xls", tree.Path("a.xls"));
    tree.Link("dangling.xls", tree.Path("nothing"));
    tree.Link("tofolder.xls", tree.Path("folder.xls"));
    tree.Fifo("pipe.xls");

    // "*.*" also matches "noext", a name with no dot. "*..xls" matches only the name with two dots
    // before the extension.
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*.xls", {".hidden.xls", "a.xls", "b.XLS", "Données.xls", "link.xls", "readonly.xls", "x..xls", "~$a.xls"}},
        {"*.xl*", {".hidden.xls", ".~lock.a.xls#", "a.xls", "b.XLS", "c.xlsx", "d.xlsm", "Données.xls", "link.xls", "readonly.xls",
                   "x..xls", "~$a.xls"}},
        {"*..xls", {"x..xls"}},
        {"*.*", {".hidden.xls", ".~lock.a.xls#", "a.xls", "b.XLS", "c.xlsx", "d.xlsm", "Données.xls", "link.xls",
                 "noext", "readonly.xls", "x..xls", "~$a.xls"}},
        {"*.doc", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListFolderFiles(tree.Path(), c.pattern), c.names) << c.pattern;
        // A trailing separator on the folder path must give the same names as no separator.
        EXPECT_EQ(ListFolderFiles(tree.Path() + "/", c.pattern), c.names) << c.pattern;
    }
}

// 101 files, f1000.xls to f1100.xls, so the first and last names show the full count comes back in
// order.
TEST(ListFolderFiles, ReturnsEveryNameOfALargeFolder) {
    TempTree tree;
    for (int i = 0; i < 101; ++i) tree.File("f" + std::to_string(1000 + i) + ".xls");
    const Names names = ListFolderFiles(tree.Path(), "*.xls");
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names.front(), "f1000.xls");
    EXPECT_EQ(names.back(), "f1100.xls");
}

// A missing folder is not treated as empty: the call must throw, with kPathNotFound as its number.
TEST(ListFolderFiles, AFolderThatCannotBeSearchedFailsToTheCaller) {
    TempTree tree;
    try {
        ListFolderFiles(tree.Path("missing"), "*.*");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kPathNotFound);
    }
}

// Neither test throws. An empty path, a 5000-byte path, a path through a file and a dangling link
// all give false for both.
TEST(FolderTests, FolderAndFileTestsNeverFail) {
    TempTree tree;
    tree.File("file.xls");
    tree.Folder("folder");
    tree.Link("to-folder", tree.Path("folder"));
    tree.Link("to-file", tree.Path("file.xls"));
    tree.Link("dangling", tree.Path("nothing"));

    const struct {
        std::string path;
        bool folder;
        bool file;
    } cases[] = {
        {tree.Path("file.xls"), false, true},  {tree.Path("folder"), true, false},
        {tree.Path("folder/"), true, false},   {tree.Path("to-folder"), true, false},
        {tree.Path("to-file"), false, true},   {tree.Path("dangling"), false, false},
        {tree.Path("missing"), false, false},  {tree.Path("file.xls/x"), false, false},
        {"", false, false},                    {std::string(5000, 'a'), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFolderPath(c.path), c.folder) << c.path;
        EXPECT_EQ(IsExistingFile(c.path), c.file) << c.path;
    }
}

// C0 controls, DEL, UTF-8 encoded C1 controls (U+0080 to U+009F) and malformed UTF-8 are unsafe.
// Examples of malformed UTF-8 are a lone 0xFF byte, a cut-off lead byte and an encoded surrogate.
// U+00A0, an emoji, '?', '\\' and an empty name are not unsafe.
TEST(FolderTests, OnlyControlCharactersAndBrokenTextAreUnsafe) {
    const struct {
        std::string name;
        bool unsafe;
    } cases[] = {
        {"", false},          {"plain", false},       {"Données", false}, {"報告", false},
        {"a?b", false},       {"a\\b", false},        {"~$x", false},     {"emoji \xF0\x9F\x93\x8A", false},
        {"tab\there", true},  {"nl\n", true},         {"\x1f", true},     {"\x7f", true},
        {"\xC2\x80", true},   {"\xC2\x9F", true},     {"\xC2\xA0", false}, {"\xff", true},
        {"\xC3", true},       {"\xED\xA0\x80", true}, {" ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasUnsafeNameChars(c.name), c.unsafe) << c.name;
}

}  // namespace
}  // namespace tolvarin
