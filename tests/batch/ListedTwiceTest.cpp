// Rows that name one workbook, told apart by the file and not by the path's text.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "batch/ListedTwice.h"

namespace tolvarin {
namespace {

namespace stdfs = std::filesystem;

// Index 0 stands for a path that names no earlier row's file: a first occurrence, or a missing
// file. A repeat holds the 1-based row of the first path naming that file.
TEST(ListedTwice, EveryPathToAFileRefersToItsFirstRowAndMissingFilesAreNeverRepeats) {
    QTemporaryDir work;
    const std::string dir = work.path().toStdString();
    stdfs::create_directories(dir + "/sub");
    std::ofstream(dir + "/a.xls") << "a";
    std::ofstream(dir + "/b.xls") << "b";
    stdfs::create_symlink(dir + "/a.xls", dir + "/sub/link.xls");
    // The symlink and the hard link give paths whose text differs from a.xls and b.xls, but each
    // names the same file.
    stdfs::create_hard_link(dir + "/b.xls", dir + "/hard.xls");

    const std::vector<std::string> paths = {
        dir + "/a.xls",          dir + "/missing.xls",  dir + "/b.xls",     dir + "/sub/../a.xls",
        dir + "/sub/link.xls",   dir + "/missing.xls",  dir + "/hard.xls",  dir + "//b.xls",
    };
    // Tracing the list: sub/../a.xls and sub/link.xls reach row 1's file, and hard.xls and //b.xls
    // reach row 3's. missing.xls appears twice and is 0 both times.
    EXPECT_EQ(FirstRowsOfSameFile(paths), (std::vector<long long>{0, 0, 0, 1, 1, 0, 3, 3}));
}

}  // namespace
}  // namespace tolvarin
