#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/ErrorReport.h"
#include "platform/Failure.h"
#include "platform/fs/FailureInjection.h"
#include "scan/AddFolder.h"
#include "scan/ScanTestSupport.h"
#include "scan/TempTree.h"

namespace tolvarin {
namespace {

using testing::TempTree;
using testing::TestForm;
using Names = std::vector<std::string>;

FolderCollection Start(const TempTree& tree) { return {tree.Path() + "/"}; }

class GetSubDirectories2016Test : public ::testing::Test {
protected:
    TempTree tree;
    TestForm test;
};

TEST_F(GetSubDirectories2016Test, AddsFoldersLevelByLevelGroupedByParent) {
    tree.Folder("b/b2/deep");
    tree.Folder("b/b1");
    tree.Folder("a/a1");
    tree.Folder("c");
    tree.File("a/file.xls");

    FolderCollection all = Start(tree);
    GetSubDirectories2016(test.form, all, true);
    EXPECT_EQ(tree.Relative(all), (Names{"R/", "R/a/", "R/b/", "R/c/", "R/a/a1/", "R/b/b1/", "R/b/b2/", "R/b/b2/deep/"}));

    FolderCollection direct = Start(tree);
    GetSubDirectories2016(test.form, direct, false);
    EXPECT_EQ(tree.Relative(direct), (Names{"R/", "R/a/", "R/b/", "R/c/"}));

    // Several start folders: each level keeps the order of the parents.
    FolderCollection two = {tree.Path("b/"), tree.Path("a/")};
    GetSubDirectories2016(test.form, two, true);
    EXPECT_EQ(tree.Relative(two), (Names{"R/b/", "R/a/", "R/b/b1/", "R/b/b2/", "R/a/a1/", "R/b/b2/deep/"}));

    FolderCollection leaf = {tree.Path("c/")};
    GetSubDirectories2016(test.form, leaf, true);
    EXPECT_EQ(tree.Relative(leaf), Names{"R/c/"});
    EXPECT_TRUE(test.prompts.shown.empty());
}

TEST_F(GetSubDirectories2016Test, KeepsUnicodeHiddenAndQuestionMarkNamesAndSkipsControlCharacters) {
    for (const char* name : {"Données", "報告", "a?b", ".hidden", "plain"}) tree.Folder(std::string(name) + "/inner");
    for (const char* name : {"bad\x01name", "del\x7f", "c1\xc2\x85", "stray\xff"}) tree.Folder(std::string(name) + "/inner");

    FolderCollection folders = Start(tree);
    GetSubDirectories2016(test.form, folders, true);
    EXPECT_EQ(tree.Relative(folders),
              (Names{"R/", "R/.hidden/", "R/a?b/", "R/Données/", "R/plain/", "R/報告/", "R/.hidden/inner/",
                     "R/a?b/inner/", "R/Données/inner/", "R/plain/inner/", "R/報告/inner/"}));
}

TEST_F(GetSubDirectories2016Test, SkipsHiddenSystemFoldersWithTheirContentsButNeverTheRoot) {
    tree.Folder("sys22/inner");
    tree.Folder("sys1046/inner");
    tree.Folder("sys23/inner");
    tree.Folder("sys54/inner");
    fs::FailureInjection injected;
    injected.SetAttributes(tree.Path("sys22"), 22);
    injected.SetAttributes(tree.Path("sys1046"), 1046);
    injected.SetAttributes(tree.Path("sys23"), 23);  // read-only too: the whole value is compared
    injected.SetAttributes(tree.Path("sys54"), 54);  // archive too
    injected.SetAttributes("/", 22);
    fs::ScopedFileSystem installed(injected);

    FolderCollection folders = Start(tree);
    GetSubDirectories2016(test.form, folders, true);
    EXPECT_EQ(tree.Relative(folders), (Names{"R/", "R/sys23/", "R/sys54/", "R/sys23/inner/", "R/sys54/inner/"}));

    FolderCollection root = {"/"};
    GetSubDirectories2016(test.form, root, false);
    EXPECT_GT(root.size(), 1u);
    EXPECT_EQ(root[1].front(), '/');
    EXPECT_EQ(root[1].back(), '/');
}

TEST_F(GetSubDirectories2016Test, LinkedFoldersAreListedButNeverDescendedTwice) {
    tree.Folder("a/x");
    tree.Link("l", tree.Path("a"));
    tree.Link("a/x/up", tree.Path());  // a cycle back to the start

    FolderCollection folders = Start(tree);
    GetSubDirectories2016(test.form, folders, true);
    EXPECT_EQ(tree.Relative(folders), (Names{"R/", "R/a/", "R/l/", "R/a/x/", "R/a/x/up/"}));
}

TEST_F(GetSubDirectories2016Test, UnlistableFoldersDropOutWithoutAMessage) {
    tree.Folder("denied/inner");
    tree.Folder("gone/inner");
    tree.Folder("partly/one");
    tree.Folder("partly/two");
    tree.Folder("partly/three");
    tree.Folder("odd/inner");
    tree.Folder("ok/inner");
    fs::FailureInjection injected;
    injected.FailSubFolders(tree.Path("denied"), FailureKind::NoPermission);
    injected.FailSubFolders(tree.Path("gone"), FailureKind::PathNotFound);
    injected.FailSubFolders(tree.Path("partly"), FailureKind::NoPermission, 1);
    injected.FailSubFolders(tree.Path("odd"), FailureKind::FileAccess);
    fs::ScopedFileSystem installed(injected);

    FolderCollection folders = Start(tree);
    GetSubDirectories2016(test.form, folders, true);
    // "partly" keeps the subfolder it listed before failing; "odd" failed another
    // way and stays, without its subfolders.
    EXPECT_EQ(tree.Relative(folders), (Names{"R/", "R/odd/", "R/ok/", "R/ok/inner/", "R/partly/one/"}));
    EXPECT_TRUE(test.prompts.shown.empty());
}

TEST_F(GetSubDirectories2016Test, AStartFolderThatCannotBeListedLeavesTheCallersCollection) {
    tree.Folder("first/inner");
    tree.Folder("second/inner");
    fs::FailureInjection injected;
    injected.FailSubFolders(tree.Path("first"), FailureKind::NoPermission);
    fs::ScopedFileSystem installed(injected);

    FolderCollection folders = {tree.Path("first/"), tree.Path("second/"), tree.Path("first/")};
    GetSubDirectories2016(test.form, folders, true);
    // The first equal entry goes; the second one of the same folder is not
    // descended again (same folder), so it stays as the caller gave it.
    EXPECT_EQ(tree.Relative(folders), (Names{"R/second/", "R/first/", "R/second/inner/"}));
    EXPECT_TRUE(test.prompts.shown.empty());
}

TEST_F(GetSubDirectories2016Test, AnAttributeFailureIsReportedAndTheListingStillRuns) {
    tree.Folder("a/inner");
    fs::FailureInjection injected;
    // The folder test of step 108 reads them first and succeeds; step 116 fails.
    injected.FailAttributes(tree.Path("a"), FailureKind::FileAccess, 1);
    fs::ScopedFileSystem installed(injected);

    FolderCollection folders = {tree.Path("a/")};
    GetSubDirectories2016(test.form, folders, true);
    EXPECT_EQ(tree.Relative(folders), (Names{"R/a/", "R/a/inner/"}));
    ASSERT_EQ(test.prompts.Reports().size(), 1u);
    EXPECT_EQ(test.prompts.Reports()[0],
              ErrorReportText("Path/File access error: " + tree.Path("a/"),
                              "in Drossmark2021/08/31.AddFolder.GetSubDirectories2016 ", 116));
}

TEST_F(GetSubDirectories2016Test, LetsWindowEventsRunForEveryFolderAndSubfolder) {
    tree.Folder("a/a1");
    tree.Folder("b");
    int events = 0;
    FolderCollection folders = Start(tree);
    test.form.DoEvents = [&] { ++events; };
    GetSubDirectories2016(test.form, folders, true);
    // One per folder descended (R, a, b, a1), one per subfolder listed (a, b, a1)
    // and one per folder of each final pass: the inner one (a1), then the outer
    // one over its level extended by the deeper ones (a, b, a1).
    EXPECT_EQ(events, 4 + 3 + 1 + 3);
}

TEST_F(GetSubDirectories2016Test, DeepTreesAndThePathLimit) {
    std::string deep;
    for (int level = 0; level < 60; ++level) deep += "d" + std::to_string(level) + "/";
    tree.Folder(deep);
    FolderCollection folders = Start(tree);
    GetSubDirectories2016(test.form, folders, true);
    ASSERT_EQ(folders.size(), 61u);
    EXPECT_EQ(folders.back(), tree.Path() + "/" + deep);

    // Folders past the platform's limit can be made one level at a time but not
    // named by a full path: the collection stops before them, and the scan notes
    // which entry holds them, by name, for the walk past the limit.
    TempTree longTree;
    const std::string name(200, 'n');
    std::string chain;
    for (int level = 0; level < 25; ++level) chain += (level ? "/" : "") + name;
    longTree.DeepFolder(chain);
    FolderCollection longFolders = {longTree.Path() + "/"};
    FolderScan scan;
    GetSubDirectories2016(test.form, longFolders, true, scan);
    EXPECT_GT(longFolders.size(), 10u);
    EXPECT_LT(longFolders.size(), 26u);
    for (const auto& folder : longFolders) EXPECT_LT(folder.size(), fs::PathLimit());
    EXPECT_GE(longFolders.back().size() + name.size() + 1, fs::PathLimit());
    EXPECT_EQ(scan.longSubfolders, (std::map<std::string, std::set<std::string>>{{longFolders.back(), {name}}}));
    EXPECT_EQ(scan.descended.size(), longFolders.size());
    EXPECT_TRUE(test.prompts.shown.empty());
}

}  // namespace
}  // namespace tolvarin
