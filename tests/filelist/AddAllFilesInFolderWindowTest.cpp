// The button on the real main window, with Qt's own event loop turning during the scan.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "app/Form1TestKit.h"
#include "scan/ScanTestSupport.h"
#include "scan/TempTree.h"

namespace tolvarin {
namespace {

TEST(PushButton6OnTheWindow, TheListHoldsStillForRemovalWhileTheScanLetsEventsRun) {
    testing::TempTree tree;
    for (const char* name : {"a.xls", "sub/b.xls", "sub/inner/c.xls", "報告/d.xls"}) tree.File(name);

    testing::Form1Rig rig;
    rig.Build();
    testing::ScriptedFolderDialog dialog;
    dialog.answers.push_back(tree.Path());
    rig.window->Context().FolderDialog = &dialog;
    rig.prompts.inputAnswers.push_back("xls");
    rig.AddRows({"kept 1", "kept 2"});
    rig.window->List().Select(1);

    // Waiting in the queue when the button is pressed: they run inside the scan.
    int pointerSeenByEvents = -1;
    QCoreApplication::postEvent(rig.window->ListView1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
    QMetaObject::invokeMethod(rig.window->PushButton5, "click", Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp, [&] { pointerSeenByEvents = rig.window->Pointer().MousePointer(); }, Qt::QueuedConnection);

    rig.window->PushButton6->click();

    EXPECT_EQ(pointerSeenByEvents, ui::kPointerBusy);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"kept 1", "kept 2", tree.Path("a.xls"), tree.Path("sub/b.xls"),
                                                    tree.Path("報告/d.xls"), tree.Path("sub/inner/c.xls")}));
    EXPECT_EQ(rig.window->Pointer().MousePointer(), ui::kPointerDefault);
    EXPECT_TRUE(rig.prompts.Reports().empty());

    // The same key, once the scan is over, removes the row.
    rig.window->List().Select(1);
    QCoreApplication::postEvent(rig.window->ListView1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.window->List().Text(1), "kept 2");
}

}  // namespace
}  // namespace tolvarin
