/*
 * Tests ListView1_OLEDragDrop, the handler for items dropped on the file list. It is tested first
 * directly on a TestForm and then through the real main window's list viewport using Qt drag
 * events. The fixture builds a temporary tree and Drop passes the handler absolute paths inside
 * it. tree.Relative maps the resulting rows back to an "R/" prefix so expectations stay
 * independent of where the tree lives. The window tests check which mime data the viewport accepts
 * on drag enter and drag move, and that local file URLs from a drop become rows.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

#include "app/Form1TestKit.h"
#include "base/ErrorReport.h"
#include "filelist/DragAndDrop.h"
#include "platform/Failure.h"
#include "platform/fs/FailureInjection.h"
#include "scan/ScanTestSupport.h"
#include "scan/TempTree.h"

namespace tolvarin {
namespace {

using testing::TempTree;
using testing::TestForm;
using Rows = std::vector<std::string>;

class DragAndDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are chosen to exercise folder filtering: one starts with '~', one is a hidden
        // lock file, and others are non-Excel kinds and a nested subfolder.
        for (const char* name : {"one/a.xls", "one/notes.txt", "one/~$a.xls", "one/.~lock.a.xls#", "one/sub/b.doc",
                                 "two/c.xlsm", "loose.txt"})
            tree.File(name);
        // Mode 0444 makes this hidden file read-only, and the folder case expects it to be kept
        // while the writable hidden lock file is dropped.
        tree.File("one/.ro", 0444);
        tree.Folder("empty");
    }
    // A path that already starts with "/" (rfind at position 0 is a prefix test) is passed through
    // untouched, so the odd absolute path reaches the handler exactly as written.
    void Drop(const Rows& relative) {
        Rows paths;
        for (const auto& path : relative) paths.push_back(path.rfind("/", 0) == 0 ? path : tree.Path(path));
        ListView1_OLEDragDrop(test.form, paths);
    }
    TempTree tree;
    TestForm test;
};

// Dropped files are appended as given, without checking that they exist or filtering them. Folders
// are expanded recursively with the '~' and hidden-writable exclusions. A folder dropped together
// with its own subfolder lists the subfolder's files twice.
TEST_F(DragAndDropTest, WhatEachDropAppends) {
    const struct {
        const char* what;
        Rows dropped;
        Rows rows;
    } cases[] = {
        {"files, unchanged and unfiltered, missing ones too",
         {"loose.txt", "one/~$a.xls", "missing.xls", "/odd//path\\name.xls"},
         {"R/loose.txt", "R/one/~$a.xls", "R/missing.xls", "/odd//path\\name.xls"}},
        {"a folder: every type, but no '~' names and no hidden writable files",
         {"one"},
         {"R/one/.ro", "R/one/a.xls", "R/one/notes.txt", "R/one/sub/b.doc"}},
        {"an empty folder", {"empty"}, {}},
        {"folders and a file in the order dropped",
         {"two", "loose.txt", "one"},
         {"R/two/c.xlsm", "R/loose.txt", "R/one/.ro", "R/one/a.xls", "R/one/notes.txt", "R/one/sub/b.doc"}},
        {"a folder with one of its own subfolders", {"one", "one/sub"},
         {"R/one/.ro", "R/one/a.xls", "R/one/notes.txt", "R/one/sub/b.doc", "R/one/sub/b.doc"}},
        {"a root-like folder whose entries would get doubled separators", {"two/"}, {"R/two/c.xlsm"}},
        {"nothing at all (dragged text)", {}, {}},
    };
    // Rows are cleared for each case while prompts build up, so the last check proves that no case
    // showed a prompt.
    for (const auto& c : cases) {
        test.list.Clear();
        Drop(c.dropped);
        EXPECT_EQ(tree.Relative(test.list.Rows()), c.rows) << c.what;
    }
    EXPECT_TRUE(test.prompts.shown.empty());
}

// A busy pointer does not block a drop, and the drop neither resets nor changes it.
TEST_F(DragAndDropTest, ADropIgnoresTheBusyPointerAndLeavesItAlone) {
    test.pointer.SetMousePointer(ui::kPointerBusy);
    Drop({"two"});
    EXPECT_EQ(tree.Relative(test.list.Rows()), Rows{"R/two/c.xlsm"});
    EXPECT_EQ(test.pointer.MousePointer(), ui::kPointerBusy);
}

// Listing one/sub fails with NoPermission for as long as `installed` is in scope. The report names
// the folder with a trailing separator at step 122. The rest of "one" and then loose.txt are still
// added.
TEST_F(DragAndDropTest, AFolderThatCannotBeListedIsReportedAndTheDropGoesOn) {
    fs::FailureInjection injected;
    injected.FailFiles(tree.Path("one/sub"), FailureKind::NoPermission);
    fs::ScopedFileSystem installed(injected);

    Drop({"one", "loose.txt"});
    EXPECT_EQ(tree.Relative(test.list.Rows()), (Rows{"R/one/.ro", "R/one/a.xls", "R/one/notes.txt", "R/loose.txt"}));
    EXPECT_EQ(test.prompts.Reports(),
              Rows{ErrorReportText("Permission denied: " + tree.Path("one/sub/"), kDragDropLocation, 122)});
}

// The same drops through the real main window's list, as a file manager makes them.
class WindowDropTest : public DragAndDropTest {
protected:
    // The tree is built first, so the window rig starts with the files already on disk.
    void SetUp() override {
        DragAndDropTest::SetUp();
        rig.Build();
    }
    QWidget* Viewport() { return rig.window->ListView1->viewport(); }
    // The caller owns the returned QMimeData; the tests hold it in a unique_ptr or pass it on
    // directly.
    static QMimeData* Files(const Rows& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data->setUrls(urls);
        return data;
    }
    // The event starts out unaccepted, so the result reflects only what the viewport's own handler
    // decided.
    bool DragEnterAccepted(QMimeData& data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(Viewport(), &enter);
        return enter.isAccepted();
    }
    // The drop is sent whether or not the enter was accepted, so the refused cases also prove that
    // a bare drop adds nothing.
    void DropOn(QMimeData& data) {
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &drop);
    }
    testing::Form1Rig rig;
};

// File URLs are accepted with either the copy or the move action, and the proposed action is kept.
// Plain text is refused.
TEST_F(WindowDropTest, OnlyDataWithFilePathsMayBeDropped) {
    // The effect the list shows while data is dragged over it: the one proposed for
    // file paths, none for anything else.
    std::unique_ptr<QMimeData> files(Files({tree.Path("loose.txt")}));
    QMimeData text;
    text.setText("loose.txt");
    const struct {
        const char* what;
        QMimeData* data;
        Qt::DropAction proposed;
        bool accepted;
    } cases[] = {
        {"files, copied", files.get(), Qt::CopyAction, true},
        {"files, moved", files.get(), Qt::MoveAction, true},
        {"text", &text, Qt::CopyAction, false},
    };
    for (const auto& c : cases) {
        // A drag comes in, then moves over the list, then leaves it.
        QDragEnterEvent enter(QPoint(5, 5), c.proposed, c.data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(Viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.what;
        // Refused data gets no move or leave events, matching a drag the list never took.
        if (!c.accepted) continue;
        EXPECT_EQ(enter.dropAction(), c.proposed) << c.what;
        QDragMoveEvent over(QPoint(6, 6), c.proposed, c.data, Qt::LeftButton, Qt::NoModifier);
        over.setAccepted(false);
        QCoreApplication::sendEvent(Viewport(), &over);
        EXPECT_TRUE(over.isAccepted()) << c.what;
        EXPECT_EQ(over.dropAction(), c.proposed) << c.what;
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(Viewport(), &leave);
    }
}

TEST_F(WindowDropTest, FilesAndFoldersFromAFileManagerFillTheList) {
    // Données.xls was never created, yet it is still listed, because dropped files are not
    // checked. Its non-ASCII name survives the round trip through QUrl.
    std::unique_ptr<QMimeData> data(Files({tree.Path("loose.txt"), tree.Path("two"), tree.Path("Données.xls")}));
    EXPECT_TRUE(DragEnterAccepted(*data));
    DropOn(*data);
    EXPECT_EQ(tree.Relative(rig.Rows()), (Rows{"R/loose.txt", "R/two/c.xlsm", "R/Données.xls"}));
}

// Both plain text holding a path and a non-local URL are refused, and sending the drop anyway adds
// no rows and no reports.
TEST_F(WindowDropTest, DraggedTextIsRefusedAndAddsNothing) {
    QMimeData text;
    text.setText(QString::fromStdString(tree.Path("loose.txt")));
    EXPECT_FALSE(DragEnterAccepted(text));
    DropOn(text);

    QMimeData web;
    web.setUrls({QUrl("https://example.org/book.xls")});
    EXPECT_FALSE(DragEnterAccepted(web));
    DropOn(web);
    EXPECT_TRUE(rig.Rows().empty());
    EXPECT_TRUE(rig.prompts.Reports().empty());
}

}  // namespace
}  // namespace tolvarin
