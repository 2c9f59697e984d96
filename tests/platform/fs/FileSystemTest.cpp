/*
 * Tests the file-system layer reached through Current(): attribute words, existence checks, sorted
 * folder and file listings, and the errors they raise, run against real entries that TempTree
 * makes in a temporary folder. Alongside these, it tests functions that touch no disk: wildcard
 * matching, case-blind name sorting and path trimming. One test installs a FailureInjection
 * through ScopedFileSystem, so that for that scope Current() answers from the injected layer,
 * which fails where told and passes every other call to the real one.
 */
#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "platform/fs/FailureInjection.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Wildcard.h"
#include "scan/TempTree.h"

namespace tolvarin::fs {
namespace {

using tolvarin::testing::TempTree;

TEST(FileAttributes, PosixFilesGetTheValuesTheScanTests) {
    TempTree tree;
    tree.File("plain.xls");
    tree.File("readonly.xls", 0444);
    tree.File(".~lock.plain.xls#");
    tree.File(".hidden-readonly", 0444);
    tree.Folder("folder");
    tree.Folder(".hidden-folder");
    tree.Link("to-folder", tree.Path("folder"));
    tree.Link("to-file", tree.Path("plain.xls"));
    tree.Link(".hidden-link", tree.Path("folder"));
    tree.Link("dangling", tree.Path("nothing"));

    const struct {
        const char* name;
        int attributes;
    } cases[] = {
        {"plain.xls", 32},           {"readonly.xls", 33},     {".~lock.plain.xls#", 34},
        {".hidden-readonly", 35},    {"folder", 16},           {".hidden-folder", 18},
        {"to-folder", 1040},         {"to-file", 1056},        {".hidden-link", 1042},
        {"dangling", 1024},          {"folder/", 16},
    };
    // Each entry kind has its own expected word. "folder/" shows that a trailing separator gives
    // the same value as the bare folder name.
    for (const auto& c : cases) EXPECT_EQ(Current().Attributes(tree.Path(c.name)), c.attributes) << c.name;
    // Only the kDirectory bit is checked for the root, so its other bits are free to differ
    // between machines.
    EXPECT_EQ(Current().Attributes("/") & kDirectory, kDirectory);
}

// A missing last component gives kFileNotFound, with the path in the message. A path that runs
// through a regular file ("file/below") gives kPathNotFound instead.
TEST(FileAttributes, MissingPathsFailWithTheirNumbers) {
    TempTree tree;
    tree.File("file");
    try {
        Current().Attributes(tree.Path("missing"));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kFileNotFound);
        EXPECT_NE(std::string(failure.what()).find(tree.Path("missing")), std::string::npos);
    }
    try {
        Current().Attributes(tree.Path("file/below"));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kPathNotFound);
    }
}

// Exists is true for anything present, even a dangling link or a FIFO. IsExistingFile is true only
// for a regular file or a link that ends at one.
TEST(ExistenceTests, OnlyRegularFilesAreExistingFiles) {
    TempTree tree;
    tree.File("file");
    tree.Folder("folder");
    tree.Link("to-file", tree.Path("file"));
    tree.Link("to-folder", tree.Path("folder"));
    tree.Link("dangling", tree.Path("nothing"));
    tree.Fifo("pipe");

    const struct {
        const char* name;
        bool existingFile;
        bool exists;
    } cases[] = {
        {"file", true, true},       {"folder", false, true},  {"to-file", true, true},
        {"to-folder", false, true}, {"dangling", false, true}, {"pipe", false, true},
        {"missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Current().IsExistingFile(tree.Path(c.name)), c.existingFile) << c.name;
        EXPECT_EQ(Current().Exists(tree.Path(c.name)), c.exists) << c.name;
    }
    // An empty path counts as no file rather than throwing.
    EXPECT_FALSE(Current().IsExistingFile(""));
}

// Matching ignores case, also for non-ASCII letters ("été*" matches "ÉTÉ.txt"). "*.*" also matches
// names with no dot. "*.xls" matches ".xls" but not "xls". "?" takes exactly one character. Bytes
// that are not UTF-8 still match "*". The last case must finish and return false.
TEST(Wildcard, MatchesLikeTheSystemsDirectorySearch) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "noext", true},        {"*.*", ".hidden", true},        {"*.*", "a.b.c", true},
        {"*.xls", "a.xls", true},      {"*.xls", "A.XLS", true},        {"*.xls", "a.xlsx", false},
        {"*.xls", "xls", false},       {"*.xls", ".xls", true},         {"*.xl*", "a.xlsm", true},
        {"*.xl*", "a.xl", true},       {"*.xl*", "a.doc", false},       {"*..xls", "a.xls", false},
        {"*..xls", "a..xls", true},    {"*.x?s", "a.xls", true},        {"*.x?s", "a.xs", false},
        {"*.xls", "Données.XLS", true}, {"*.XLS", "報告.xls", true},       {"*.txt", "ÉTÉ.TXT", true},
        {"été*", "ÉTÉ.txt", true},     {"*.xls", "a\xff.xls", true},    {"\xff*", "\xfe", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardPattern(c.pattern).Matches(c.name), c.matches) << c.pattern << " / " << c.name;
}

// The order ignores case, and ties keep "A.xls" before "a.xls". "Données" lands after "b.xls"
// because D follows B. "~$a.xls" and "報告.xls" come last.
TEST(Wildcard, NamesSortWithoutRegardToCase) {
    std::vector<std::string> names = {"b.xls", "A.xls", "~$a.xls", "a.xls", ".hidden", "報告.xls", "Données"};
    SortInNameOrder(names);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.xls", "a.xls", "b.xls", "Données", "~$a.xls", "報告.xls"}));
}

TEST(Listings, SubfoldersAndFilesComeApartInNameOrder) {
    TempTree tree;
    tree.Folder("Zeta");
    tree.Folder("alpha");
    tree.Folder(".hidden");
    tree.Link("link", tree.Path("alpha"));
    tree.Folder("folder.xls");
    tree.File("b.XLS");
    tree.File("a.xls");
    tree.File("c.xlsx");
    tree.Link("d.xls", tree.Path("a.xls"));

    std::vector<std::string> folders;
    // Folders include hidden ones, links to folders and "folder.xls", sorted without regard to
    // case, so "link" precedes "Zeta".
    Current().ForEachSubFolder(tree.Path() + "/", [&](const std::string& name) { folders.push_back(name); });
    EXPECT_EQ(folders, (std::vector<std::string>{".hidden", "alpha", "folder.xls", "link", "Zeta"}));
    // Only files match, including the link to a file ("d.xls"). The folder "folder.xls" and
    // "c.xlsx" are left out.
    EXPECT_EQ(Current().MatchingFileNames(tree.Path(), "*.xls"), (std::vector<std::string>{"a.xls", "b.XLS", "d.xls"}));

    try {
        Current().MatchingFileNames(tree.Path("missing"), "*.*");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kPathNotFound);
    }
}

TEST(FailureInjection, FailsWhereToldAndPassesTheRestThrough) {
    TempTree tree;
    tree.Folder("a");
    tree.Folder("b");
    tree.Folder("c");
    tree.File("f.xls");
    FailureInjection injected;
    // The subfolder listing fails after 2 names have been delivered. The key is given with a
    // trailing "/" and queried without one, and the same holds the other way for "a" and "b"
    // below.
    injected.FailSubFolders(tree.Path() + "/", FailureKind::NoPermission, 2);
    injected.FailFiles(tree.Path("a"), FailureKind::PathNotFound);
    injected.SetAttributes(tree.Path("b"), 22);
    ScopedFileSystem installed(injected);

    std::vector<std::string> seen;
    try {
        Current().ForEachSubFolder(tree.Path(), [&](const std::string& name) { seen.push_back(name); });
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kPermissionDenied);
    }
    // The two names delivered before the failure still reached the callback.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(Current().MatchingFileNames(tree.Path("a/"), "*.*"), Failure);
    EXPECT_EQ(Current().MatchingFileNames(tree.Path(), "*.*"), std::vector<std::string>{"f.xls"});
    EXPECT_EQ(Current().Attributes(tree.Path("b/")), 22);
    // "c" has nothing injected, so its real attribute word comes through.
    EXPECT_EQ(Current().Attributes(tree.Path("c")), 16);
}

TEST(Paths, TrailingSeparatorsAndTheRoot) {
    // Trailing separators are stripped, but a path made only of separators keeps one "/".
    EXPECT_EQ(WithoutTrailingSeparators("/a/b//"), "/a/b");
    EXPECT_EQ(WithoutTrailingSeparators("///"), "/");
    EXPECT_EQ(WithoutTrailingSeparators("a"), "a");
    EXPECT_TRUE(IsRootFolder("/"));
    EXPECT_TRUE(IsRootFolder("//"));
    EXPECT_FALSE(IsRootFolder("/a/"));
    EXPECT_FALSE(IsRootFolder(""));
    EXPECT_GE(PathLimit(), 260u);
}

}  // namespace
}  // namespace tolvarin::fs
