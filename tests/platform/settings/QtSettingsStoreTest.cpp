/*
 * Checks that the INI-backed settings store keeps values across separate store objects on the same
 * path, that a failed write throws a Failure carrying a permission error, and that a
 * default-constructed store's file name ends in an organisation folder and the program's INI name.
 * Get hands back its second argument only when the key is absent.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Failure.h"
#include "platform/ui/qt/QtSettingsStore.h"

namespace tolvarin::settings {
namespace {

TEST(QtSettingsStore, ValuesSurviveARestart) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Tolvarin.ini");
    {
        // This store is destroyed at the closing brace, before the second store reads the same
        // file. The later Save of Extension must replace the earlier one.
        QtSettingsStore store(file);
        EXPECT_EQ(store.Get("Extension", "xls"), "xls");
        EXPECT_EQ(store.Get("LastFolder", ""), "");
        store.Save("Extension", "xlsm");
        store.Save("LastFolder", "/home/ana/Mappen mit Ümlaut");
        store.Save("Snapshot", "");
        store.Save("Extension", "*");
    }
    QtSettingsStore again(file);
    EXPECT_EQ(again.Get("Extension", "xls"), "*");
    EXPECT_EQ(again.Get("LastFolder", ""), "/home/ana/Mappen mit Ümlaut");
    // Present and empty is not absent.
    EXPECT_EQ(again.Get("Snapshot", "False"), "");
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[Tolvarin]"));
}

TEST(QtSettingsStore, FailingSaveThrows) {
    QTemporaryDir dir;
    // A regular file stands where the store's folder should be.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Writing needs the parent folder, but a plain file already stands at that path, so creating
    // the folder cannot succeed.
    QtSettingsStore store(dir.filePath("blocked/Tolvarin.ini"));
    try {
        store.Save("Extension", "xls");
        FAIL() << "save did not fail";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), errors::kPermissionDenied);
    }
}

TEST(QtSettingsStore, UserStoreLivesUnderTheOrganisation) {
    QtSettingsStore store;
    EXPECT_TRUE(store.FileName().endsWith("Quillmere/Tolvarin.ini")) << store.FileName().toStdString();
}

}  // namespace
}  // namespace tolvarin::settings
