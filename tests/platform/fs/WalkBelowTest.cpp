// The walk by descriptors: what it meets and in which order, at any depth with few
// descriptors, through links and back, and when a folder moves while it walks.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

#include "platform/Failure.h"
#include "platform/fs/FileSystem.h"
#include "scan/TempTree.h"

namespace tolvarin::fs {
namespace {

using tolvarin::testing::TempTree;

// Writes down what the walk meets, relative to the start ("R"), and goes everywhere
// unless told otherwise.
struct Recorder : TreeVisitor {
    explicit Recorder(const TempTree& tree) : root(tree.Path()) {}
    std::string root;
    std::vector<std::string> met;
    std::function<Visit(const WalkedEntry&)> decide = [](const WalkedEntry&) { return Visit::FilesAndSubfolders; };
    std::string Short(const std::string& path) const { return "R" + path.substr(root.size()); }
    Visit Folder(const WalkedEntry& folder, const FileIdentity&) override {
        met.push_back("folder " + Short(folder.path) + " " + std::to_string(folder.attributes));
        return decide(folder);
    }
    void File(const WalkedEntry& file) override {
        met.push_back("file " + Short(file.path) + " " + std::to_string(file.attributes));
    }
    void Unreadable(const std::string& path, const std::string& why) override {
        met.push_back("unreadable " + Short(path) + " " + why);
    }
};

TEST(WalkBelow, FilesThenEachSubfolderInNameOrderThroughLinksAndBack) {
    TempTree tree;
    tree.File("b.xls");
    tree.File("A.xls", 0444);
    tree.File(".h.xls");
    tree.File("c.txt");
    tree.Fifo("pipe.xls");
    tree.File("a/x/in.xls");
    tree.Link("a/l", tree.Path("b"));  // through a link, and back to a's other subfolders
    tree.File("a/m/after.xls");
    tree.File("b/y/target.xls");
    tree.Folder("c");
    tree.Link("c/dangling", tree.Path("nothing"));

    Recorder recorder(tree);
    recorder.decide = [](const WalkedEntry& folder) {
        return folder.name == "m" ? TreeVisitor::Visit::Skip
               : folder.name == "y" ? TreeVisitor::Visit::FilesOnly
                                    : TreeVisitor::Visit::FilesAndSubfolders;
    };
    Current().WalkBelow(tree.Path() + "/", "*.xls", recorder);
    EXPECT_EQ(recorder.met, (std::vector<std::string>{
                                "file R/.h.xls 34", "file R/A.xls 33", "file R/b.xls 32",  // the pipe is no file
                                "folder R/a 16", "folder R/a/l 1040", "folder R/a/l/y 16", "file R/a/l/y/target.xls 32",
                                "folder R/a/m 16", "folder R/a/x 16", "file R/a/x/in.xls 32",
                                "folder R/b 16", "folder R/b/y 16", "file R/b/y/target.xls 32",
                                "folder R/c 16"}));
    EXPECT_THROW(Current().WalkBelow(tree.Path("missing"), "*", recorder), Failure);
}

// Past the path limit and thousands of levels down, with room for a handful of
// descriptors: every level is reached and left, and the walk goes on beside it.
TEST(WalkBelow, DepthNeedsNoMoreDescriptorsThanAShallowTree) {
    TempTree tree;
    constexpr int kLevels = 3000;  // 6,000 bytes of path below the start
    std::string chain;
    for (int level = 0; level < kLevels; ++level) chain += (level ? "/d" : "d");
    tree.DeepFile(chain + "/bottom.xls");
    tree.DeepFile("d/d/side/beside.xls");
    tree.DeepFile("e/after.xls");

    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    struct Counter : TreeVisitor {
        int folders = 0;
        std::vector<std::string> files;
        std::vector<std::string> unreadable;
        Visit Folder(const WalkedEntry&, const FileIdentity&) override { return ++folders, Visit::FilesAndSubfolders; }
        void File(const WalkedEntry& file) override { files.push_back(file.path); }
        void Unreadable(const std::string& path, const std::string& why) override { unreadable.push_back(path + why); }
    } counter;
    {
        // The test's own descriptors stay below 20; the walk gets the few above them.
        struct rlimit tight = before;
        tight.rlim_cur = 24;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        try {
            Current().WalkBelow(tree.Path(), "*.xls", counter);
        } catch (...) {
            setrlimit(RLIMIT_NOFILE, &before);
            throw;
        }
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    }
    EXPECT_EQ(counter.folders, kLevels + 2);
    EXPECT_TRUE(counter.unreadable.empty()) << counter.unreadable.front().substr(0, 200);
    ASSERT_EQ(counter.files.size(), 3u);
    EXPECT_EQ(counter.files[0], tree.Path(chain + "/bottom.xls"));
    EXPECT_GT(counter.files[0].size(), PathLimit());
    EXPECT_EQ(counter.files[1], tree.Path("d/d/side/beside.xls"));
    EXPECT_EQ(counter.files[2], tree.Path("e/after.xls"));
}

// A folder moved while the walk is below it: the walk comes back to the folder
// above it by the way it came down and goes on; only where that folder was
// replaced too does it name it, and then goes on beside it.
TEST(WalkBelow, FoldersMovedWhileWalkedAreFoundAgainOrNamed) {
    const struct {
        const char* what;
        bool replaceTop;
        std::vector<std::string> met;
    } cases[] = {
        {"a moved away", false,
         {"folder R/elsewhere 16", "folder R/top 16", "folder R/top/a 16", "folder R/top/a/inner 16",
          "file R/top/a/inner/i.xls 32", "folder R/top/b 16", "file R/top/b/b.xls 32", "folder R/z 16",
          "file R/z/z.xls 32"}},
        {"a moved away and top replaced", true,
         {"folder R/elsewhere 16", "folder R/top 16", "folder R/top/a 16", "folder R/top/a/inner 16",
          "file R/top/a/inner/i.xls 32", "unreadable R/top/ it was moved while it was scanned; not all of it was seen",
          "folder R/z 16", "file R/z/z.xls 32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.File("top/a/inner/i.xls");
        tree.File("top/b/b.xls");
        tree.File("z/z.xls");
        tree.Folder("elsewhere");
        Recorder recorder(tree);
        recorder.decide = [&](const WalkedEntry& folder) {
            if (folder.name == "inner") {
                std::rename(tree.Path("top/a").c_str(), tree.Path("elsewhere/a").c_str());
                if (c.replaceTop) {
                    std::rename(tree.Path("top").c_str(), tree.Path("elsewhere/top").c_str());
                    tree.Folder("top");
                }
            }
            return TreeVisitor::Visit::FilesAndSubfolders;
        };
        Current().WalkBelow(tree.Path(), "*.xls", recorder);
        EXPECT_EQ(recorder.met, c.met);
    }
}

}  // namespace
}  // namespace tolvarin::fs
