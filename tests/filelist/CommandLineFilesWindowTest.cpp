// Workbooks handed to the window program on its command line, on the real main window.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/Form1TestKit.h"
#include "filelist/CommandLineFiles.h"

namespace tolvarin {
namespace {

// Answers the open dialog with one multi-file pick: folder, then names, NUL-separated.
class PickingDialog : public ui::FileDialog {
public:
    std::string pick;
    void ShowOpen() override { FileName = pick; }
};

TEST(CommandLineFiles, BecomeRowsJustAsTheSameFilesPickedInTheAddFilesDialog) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    // Kinds the run refuses, a missing file and a repeat all go in: the run judges them.
    const std::vector<std::string> names = {"Budget.xlsm", "notes.txt", "Budget.xlsm", "missing.xls", "報告 1.xlsx"};

    PickingDialog dialog;
    dialog.pick = dir;
    for (const auto& name : names) dialog.pick += std::string(1, '\0') + name;
    testing::Form1Rig picked;
    picked.Build({}, &dialog);
    picked.window->Form_Load();
    picked.window->PushButton3->click();

    testing::Form1Rig opened;
    opened.Load();
    opened.AddRows({"already listed.xls"});
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(dir + "/" + name);
    AddCommandLineFiles(opened.window->Context(), paths);

    const std::vector<std::string> pickedRows = picked.Rows();
    ASSERT_EQ(pickedRows.size(), names.size());
    std::vector<std::string> expected = {"already listed.xls"};
    expected.insert(expected.end(), pickedRows.begin(), pickedRows.end());
    EXPECT_EQ(opened.Rows(), expected);
    EXPECT_EQ(opened.window->ListView1->topLevelItemCount(), 6);
    EXPECT_TRUE(opened.prompts.Reports().empty());
}

TEST(CommandLineFiles, ARelativePathIsTakenFromTheCurrentFolder) {
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    testing::Form1Rig rig;
    rig.Load();
    AddCommandLineFiles(rig.window->Context(), {"Book.xls", "sub/../Other.xlsm", "", "/abs/Third.xlsb"});
    QDir::setCurrent(before);
    const std::string dir = folder.path().toStdString();
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{dir + "/Book.xls", dir + "/sub/../Other.xlsm", "/abs/Third.xlsb"}));
}

}  // namespace
}  // namespace tolvarin
