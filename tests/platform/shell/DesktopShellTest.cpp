#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/shell/DesktopShell.h"

namespace tolvarin::shell {
namespace {

// A /proc look-alike with one process.
void AddProcess(const QTemporaryDir& root, const char* pid, const QByteArray& comm, const QByteArray& cmdline) {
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
        QDir(root.path()).mkpath("sys");
        EXPECT_EQ(IsSpreadsheetProgramRunningIn(root.path().toStdString()), c.running) << c.what;
    }
    EXPECT_FALSE(IsSpreadsheetProgramRunningIn("/no/such/proc"));
}

}  // namespace
}  // namespace tolvarin::shell
