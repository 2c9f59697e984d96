/*
 * Tests how running spreadsheet programs are found in a proc-style folder tree. Each numbered
 * entry's comm file and NUL-separated cmdline decide whether it counts, and only entries owned by
 * the given user id are considered. The first two tests build a fake tree with AddProcess. The
 * last test runs a renamed copy of sleep under setpriv and links the real /proc entries into a
 * fake root, so ownership comes from the kernel. That test needs root and a nobody account, and is
 * skipped otherwise.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "platform/shell/SpreadsheetPrograms.h"
#include "platform/ui/qt/DesktopShell.h"

namespace tolvarin::shell {
namespace {

// A /proc look-alike with one process.
void AddProcess(const QTemporaryDir& root, const char* pid, const QByteArray& comm, const QByteArray& cmdline) {
    // Entries written here are owned by the running user. That is why the tests expect a match for
    // getuid() and none for any other id.
    QDir(root.path()).mkpath(pid);
    QFile commFile(root.filePath(QString(pid) + "/comm"));
    ASSERT_TRUE(commFile.open(QIODevice::WriteOnly));
    commFile.write(comm + "\n");
    QFile cmdFile(root.filePath(QString(pid) + "/cmdline"));
    ASSERT_TRUE(cmdFile.open(QIODevice::WriteOnly));
    cmdFile.write(cmdline);
}

TEST(DesktopShell, FindsSpreadsheetProgramsAmongProcesses) {
    struct Case {
        const char* what;
        QByteArray comm, cmdline;
        bool running;
    };
    // Each cmdline is given an explicit length so that QByteArray keeps the NUL bytes inside the
    // literal instead of stopping at the first one. The vim case shows that a program name which
    // appears only as an argument does not count.
    const std::vector<Case> cases = {
        {"LibreOffice", "soffice.bin", QByteArray("/usr/lib/libreoffice/program/soffice.bin\0--calc\0", 48), true},
        {"Excel under Wine", "wine64-preload",
         QByteArray("C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE\0", 58), true},
        {"Excel named by its process", "EXCEL.EXE", QByteArray("excel.exe\0", 10), true},
        {"an editor with the name as argument", "vim", QByteArray("vim\0soffice.bin\0", 16), false},
        {"a shell", "bash", QByteArray("/bin/bash\0", 10), false},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        AddProcess(root, "1", "systemd", QByteArray("/sbin/init\0", 11));
        AddProcess(root, "4242", c.comm, c.cmdline);
        // This non-numeric sys entry sits beside the process folders and must not change the
        // result.
        QDir(root.path()).mkpath("sys");
        EXPECT_EQ(IsSpreadsheetProgramRunningIn(root.path().toStdString(), getuid()), c.running) << c.what;
        // The same process of another user does not count.
        EXPECT_FALSE(IsSpreadsheetProgramRunningIn(root.path().toStdString(), getuid() + 1)) << c.what;
    }
    // A root that does not exist gives false rather than an error.
    EXPECT_FALSE(IsSpreadsheetProgramRunningIn("/no/such/proc", getuid()));
}

TEST(DesktopShell, AHeadlessConverterIsNoOpenSpreadsheetAndWhatIsFoundIsNamed) {
    struct Case {
        const char* what;
        QByteArray comm, cmdline;
        std::vector<std::string> found;
    };
    const QByteArray office = "/usr/lib/libreoffice/program/soffice.bin";
    // Each soffice.bin case uses the same program path, so the arguments after it decide the
    // outcome. --headless, -headless or --convert-to in either form drop the process. A window
    // opened on a file is kept and described by name and pid. In the wine64-preload case the name
    // is taken from the executable in cmdline, not from comm.
    const std::vector<Case> cases = {
        {"a converter", "soffice.bin", office + QByteArray("\0--headless\0--convert-to\0pdf\0a.xls\0", 35), {}},
        {"one dash", "soffice.bin", office + QByteArray("\0-headless\0", 11), {}},
        {"convert-to alone", "soffice.bin", office + QByteArray("\0--convert-to=csv\0b.xls\0", 24), {}},
        {"a window", "soffice.bin", office + QByteArray("\0--calc\0/home/u/c.xls\0", 22),
         {"soffice.bin (process 4242)"}},
        {"Excel under Wine", "wine64-preload", QByteArray("C:\\Office16\\EXCEL.EXE\0", 22),
         {"EXCEL.EXE (process 4242)"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        AddProcess(root, "1", "systemd", QByteArray("/sbin/init\0", 11));
        AddProcess(root, "4242", c.comm, c.cmdline);
        std::vector<std::string> found;
        for (const SpreadsheetProcess& process : SpreadsheetProgramsRunningIn(root.path().toStdString(), getuid()))
            found.push_back(DescribeSpreadsheetProcess(process));
        EXPECT_EQ(found, c.found) << c.what;
        // The yes/no check must agree with whether the list came back empty.
        EXPECT_EQ(IsSpreadsheetProgramRunningIn(root.path().toStdString(), getuid()), !c.found.empty()) << c.what;
    }
}

// A program by LibreOffice's process name, run by the given user.
class FakeSpreadsheet {
public:
    FakeSpreadsheet(uid_t user, gid_t group) {
        namespace fs = std::filesystem;
        // The folder is closed to others except for traversal, which the other user needs in order
        // to run the copy. Because sleep is copied under the spreadsheet's process name, comm
        // shows that name once setpriv has exec'd it.
        fs::permissions(folder_.path().toStdString(), fs::perms::owner_all | fs::perms::others_exec);
        const QString program = folder_.filePath("soffice.bin");
        fs::copy_file("/bin/sleep", program.toStdString());
        process_.start("setpriv", {"--reuid=" + QString::number(user), "--regid=" + QString::number(group),
                                   "--clear-groups", program, "30"});
        // This only says setpriv was launched, not that it has already become the program.
        started_ = process_.waitForStarted();
    }
    ~FakeSpreadsheet() {
        // Kills and reaps the child so the 30-second sleep does not outlive the test.
        process_.kill();
        process_.waitForFinished();
    }
    bool Started() const { return started_; }
    qint64 Pid() const { return process_.processId(); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    bool started_ = false;
};

// A /proc that shows only the given processes, as they really are: their entries
// are the system's own, so their owners are the processes' real users.
class ProcWith {
public:
    void Add(qint64 pid) {
        const std::string entry = std::to_string(pid);
        // Links the live /proc/<pid> folder into the fake root, so the owner and contents are
        // those of the real process.
        std::filesystem::create_directory_symlink("/proc/" + entry, root_.filePath(QString::fromStdString(entry)).toStdString());
    }
    std::string Root() const { return root_.path().toStdString(); }

private:
    QTemporaryDir root_;
};

// setpriv becomes the program under the same process number; waits for that.
bool BecameSpreadsheet(qint64 pid) {
    // Polls up to 250 times at 20 ms, about five seconds, until comm shows the copied name. Until
    // the exec happens, comm still names setpriv.
    for (int tries = 0; tries < 250; ++tries) {
        QFile comm(QString("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "soffice.bin") return true;
        usleep(20000);
    }
    return false;
}

TEST(DesktopShell, OnlyTheUsersOwnSpreadsheetProgramsCount) {
    const passwd* nobody = getpwnam("nobody");
    if (getuid() != 0 || nobody == nullptr) GTEST_SKIP() << "running a program as another user needs root";

    FakeSpreadsheet theirs(nobody->pw_uid, nobody->pw_gid);
    ASSERT_TRUE(theirs.Started());
    ASSERT_TRUE(BecameSpreadsheet(theirs.Pid()));
    ProcWith proc;
    proc.Add(theirs.Pid());
    // So far only nobody's program is linked, so it counts for nobody and not for root.
    EXPECT_FALSE(IsSpreadsheetProgramRunningIn(proc.Root(), getuid()));
    EXPECT_TRUE(IsSpreadsheetProgramRunningIn(proc.Root(), nobody->pw_uid));

    FakeSpreadsheet ours(getuid(), getgid());
    ASSERT_TRUE(ours.Started());
    ASSERT_TRUE(BecameSpreadsheet(ours.Pid()));
    proc.Add(ours.Pid());
    EXPECT_TRUE(IsSpreadsheetProgramRunningIn(proc.Root(), getuid()));
}

}  // namespace
}  // namespace tolvarin::shell
