// Which sample workbooks a user's runs change: the program's own where the user
// may change them, else the user's copies, made once and then left to the user.
#include "platform/shell/UserSamples.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/AsOtherUser.h"

namespace tolvarin::shell {
namespace {

namespace fs = std::filesystem;

// Reads the whole file, opened in binary mode, into a string.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A program folder as root installs it: the samples readable by everyone,
// changeable by root alone.
struct InstalledProgram {
    QTemporaryDir root;
    fs::path program, userData;

    // Builds share/tolvarin/Samples holding two workbooks, plus an empty home/.local/share. Every
    // folder from Samples up to the temporary root is made readable and traversable by others but
    // writable only by the owner. home and .local/share get all rights for everyone, so nobody can
    // create its data folder there.
    InstalledProgram() {
        const fs::path base = root.path().toStdString();
        program = base / "share/tolvarin";
        userData = base / "home/.local/share/tolvarin";
        fs::create_directories(program / "Samples");
        fs::create_directories(userData.parent_path());
        std::ofstream(program / "Samples/Staff Rota.xls", std::ios::binary) << "rota";
        std::ofstream(program / "Samples/Inventory.xlsm", std::ios::binary) << "inventory";
        for (fs::path p = program / "Samples"; p != base.parent_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(base / "home", fs::perms::all);
        fs::permissions(userData.parent_path(), fs::perms::all);
    }
};

std::string AsNobody(const std::function<std::string()>& work) {
    const passwd* nobody = ::getpwnam("nobody");
    // Without a nobody account, the returned text fails the caller's comparison instead of
    // dereferencing a null pointer.
    return nobody ? testing::AsOtherUser(nobody->pw_uid, nobody->pw_gid, work) : "no user nobody";
}

TEST(UserSamplesFolder, IsTheProgramsOwnWhereTheUserMayChangeItOrWhereThereIsNone) {
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    // With no program Samples folder, and again with one that the running user can write, the
    // program's own folder is returned. No data folder is created in either case.
    EXPECT_EQ(UserSamplesFolder((base / "program").string(), (base / "data").string()),
              (base / "program/Samples").string())
        << "no samples at all";
    fs::create_directories(base / "program/Samples");
    EXPECT_EQ(UserSamplesFolder((base / "program").string(), (base / "data").string()),
              (base / "program/Samples").string())
        << "the user's own build";
    EXPECT_FALSE(fs::exists(base / "data"));
}

TEST(UserSamplesFolder, AnotherUserOfAnInstalledProgramWorksOnCopiesMadeOnceAndThenTheirs) {
    if (::getuid() != 0) GTEST_SKIP() << "running as another user needs root";
    InstalledProgram installed;
    const fs::path copies = installed.userData / "Samples";
    const auto pick = [&] { return UserSamplesFolder(installed.program.string(), installed.userData.string()); };

    // As nobody, the installed Samples is read-only, so the copies folder is returned. It is
    // filled with byte-identical copies, and nobody can write to them: access with W_OK returns 0.
    ASSERT_EQ(AsNobody(pick), copies.string());
    EXPECT_EQ(Contents(copies / "Staff Rota.xls"), "rota");
    EXPECT_EQ(Contents(copies / "Inventory.xlsm"), "inventory");
    EXPECT_EQ(AsNobody([&] { return std::to_string(::access((copies / "Staff Rota.xls").c_str(), W_OK)); }), "0");

    // A run changed one copy and the user deleted another: the next start keeps both.
    std::ofstream(copies / "Staff Rota.xls", std::ios::binary) << "rota with a module";
    fs::remove(copies / "Inventory.xlsm");
    // Copies are made only once. A second pick keeps the edited workbook, does not restore the
    // deleted one, and leaves the installed original unchanged.
    EXPECT_EQ(AsNobody(pick), copies.string());
    EXPECT_EQ(Contents(copies / "Staff Rota.xls"), "rota with a module");
    EXPECT_FALSE(fs::exists(copies / "Inventory.xlsm"));
    EXPECT_EQ(Contents(installed.program / "Samples/Staff Rota.xls"), "rota");

    // Nothing half-made is left beside the copies.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(installed.userData)) ++entries;
    // Exactly one entry, the copies folder, may remain in the data folder.
    EXPECT_EQ(entries, 1);
}

TEST(UserSamplesFolder, WithoutRoomForCopiesTheProgramsOwnAreStillListed) {
    if (::getuid() != 0) GTEST_SKIP() << "running as another user needs root";
    InstalledProgram installed;
    // With home/.local/share closed to others, no copy folder can be made. Both that case and an
    // empty data path fall back to the installed Samples.
    fs::permissions(installed.userData.parent_path(), fs::perms::owner_all);  // root's alone
    EXPECT_EQ(AsNobody([&] { return UserSamplesFolder(installed.program.string(), installed.userData.string()); }),
              (installed.program / "Samples").string());
    EXPECT_EQ(AsNobody([&] { return UserSamplesFolder(installed.program.string(), ""); }),
              (installed.program / "Samples").string());
}

}  // namespace
}  // namespace tolvarin::shell
