// Where the program reads its data files from, in the build tree and once installed.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/shell/ProgramFolder.h"

namespace tolvarin::shell {
namespace {

namespace fs = std::filesystem;

TEST(ProgramDataFolder, IsBesideTheExecutableInTheBuildTreeAndUnderShareOnceInstalled) {
    struct Case {
        const char* what;
        std::vector<const char*> folders;  // made under a fresh prefix
        const char* file;                  // a plain file made there, or null
        const char* expected;              // relative to the prefix
    };
    const Case cases[] = {
        {"build tree: data copied beside the executable", {"bin/Macro", "bin/x"}, nullptr, "bin"},
        {"installed: bin beside share/tolvarin", {"bin", "share/tolvarin/Macro"}, nullptr, "share/tolvarin"},
        {"installed data without its Macro folder", {"bin", "share/tolvarin"}, nullptr, "share/tolvarin"},
        {"both: what lies beside the executable wins", {"bin/Macro", "share/tolvarin/Macro"}, nullptr, "bin"},
        {"neither: the executable's folder, lacking data as before", {"bin", "share/other"}, nullptr, "bin"},
        {"a file named Macro is no data folder", {"bin", "share/tolvarin"}, "bin/Macro", "share/tolvarin"},
    };
    for (const auto& c : cases) {
        QTemporaryDir prefix;
        const fs::path root = prefix.path().toStdString();
        for (const char* folder : c.folders) fs::create_directories(root / folder);
        if (c.file) std::ofstream((root / c.file).string()) << "not a folder";
        EXPECT_EQ(ProgramDataFolder((root / "bin").string()), (root / c.expected).string()) << c.what;
    }
}

}  // namespace
}  // namespace tolvarin::shell
