#include "platform/excelfile/LockFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace tolvarin::excelfile {
namespace {

// Many workbooks of one folder are looked up from one reading of it: what that finds
// must be what looking up each workbook alone finds, lock files of every kind and
// near-misses beside them.
TEST(LockFiles, ManyWorkbooksAreJudgedAsEachAloneWouldBe) {
    testing::TempFolder folder;
    const std::string many = folder.Path() + "/many";
    const std::string few = folder.Path() + "/few";
    std::filesystem::create_directory(many);
    std::filesystem::create_directory(few);
    const auto put = [](const std::string& path) { std::ofstream(path) << "held"; };
    std::vector<std::string> paths;
    for (int i = 1; i <= 12; ++i) paths.push_back(many + "/book" + std::to_string(i) + ".xls");
    put(many + "/~$book1.xls");                                               // Excel's owner file
    put(many + "/.~lock.book2.xls#");                                         // LibreOffice's
    put(many + "/~$BOOK3.xls");                                               // another spelling
    std::filesystem::create_symlink(many + "/gone", many + "/~$book4.xls");  // a link to nothing
    std::filesystem::create_directory(many + "/.~lock.book5.xls#");           // something under the name
    put(many + "/~$book6.xlsx");                                              // another workbook's
    paths.push_back(few + "/a.xls");
    paths.push_back(few + "/b.xls");
    put(few + "/~$b.xls");

    const std::vector<std::optional<std::string>> found = FindLockFiles(paths);
    ASSERT_EQ(found.size(), paths.size());
    std::set<std::string> held;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(found[i], FindLockFile(paths[i]));
        if (found[i]) held.insert(std::filesystem::path(paths[i]).filename().string());
    }
    std::set<std::string> expected{"book1.xls", "book2.xls", "book5.xls", "b.xls"};
    // Where names are compared without case, the other spelling is a lock file too.
    if (FindLockFile(many + "/book3.xls")) expected.insert("book3.xls");
    EXPECT_EQ(held, expected);
}

}  // namespace
}  // namespace tolvarin::excelfile
