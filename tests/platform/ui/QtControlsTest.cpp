/*
 * Exercises the Qt wrappers behind the program's controls, pictures, skins, message boxes and file
 * and folder dialogs against real widgets. The wrappers report an out-of-range index by throwing
 * Failure. A call that shows a modal dialog blocks until the dialog ends, so each such test first
 * queues an action with OnNextModal. That action waits for the dialog, records what it shows, then
 * accepts, rejects or clicks a button to let the call return.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "base/WindowLook.h"
#include "platform/ui/qt/WindowLook.h"
#include "platform/Failure.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtFileDialog.h"
#include "platform/ui/qt/QtFolderDialog.h"
#include "platform/ui/qt/QtPrompts.h"
#include "platform/ui/qt/SkinFramework.h"

namespace tolvarin::ui {
namespace {

using namespace std::string_literals;

// Runs the action on the next modal dialog once it is up.
void OnNextModal(std::function<void(QWidget*)> action) {
    // The first attempt runs from the event loop that the blocking dialog call spins. If no modal
    // widget is active yet, it retries every 10 ms. The shared pointer lets the lambda reschedule
    // a copy of itself after OnNextModal has returned.
    QTimer::singleShot(0, [action] {
        auto attempt = std::make_shared<std::function<void()>>();
        *attempt = [action, attempt] {
            if (QWidget* modal = QApplication::activeModalWidget())
                action(modal);
            else
                QTimer::singleShot(10, *attempt);
        };
        (*attempt)();
    });
}

TEST(QtListView, RowsAreCountedFromOne) {
    QTreeWidget tree;
    QtListView list(&tree);
    EXPECT_EQ(list.ColumnCount(), 0);
    // Duplicates are kept, so three adds give three rows and Text(3) is the last "a".
    // SelectedIndex 0 means nothing is selected, since rows start at 1.
    list.Add("a");
    list.Add("b");
    list.Add("a");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(3), "a");
    EXPECT_EQ(list.SelectedIndex(), 0);
    list.Select(2);
    EXPECT_EQ(list.SelectedIndex(), 2);
    list.SetText(2, "c");
    // Trace: after SetText the rows are a, c, a. Removing row 1 leaves c, a, so Text(1) is c.
    // Remove(3) then fails with only two rows, and Text(0) is below the first row.
    list.Remove(1);
    EXPECT_EQ(list.Text(1), "c");
    EXPECT_THROW(list.Remove(3), Failure);
    EXPECT_THROW(list.Text(0), Failure);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.AddColumnHeader("Excel File(s)");
    // In a list narrower than an inch the column keeps its inch.
    tree.resize(60, 100);
    tree.show();
    QApplication::processEvents();
    // 1440 twips are one inch, so the first column must be exactly the horizontal logical DPI in
    // pixels. There is no column 2, so the second call throws.
    list.SetColumnWidthTwips(1, 1440);
    EXPECT_EQ(tree.columnWidth(0), tree.logicalDpiX());
    EXPECT_THROW(list.SetColumnWidthTwips(2, 100), Failure);
}

TEST(QtComboBox, IndexesFromZeroAndRefusesOthers) {
    QComboBox box;
    QtComboBox combo(&box);
    // An empty box reads -1. With two items, index 2 is refused rather than clamped.
    EXPECT_EQ(combo.ListIndex(), -1);
    combo.AddItem("Macro1");
    combo.AddItem("Macro2");
    combo.SetListIndex(1);
    EXPECT_EQ(combo.List(combo.ListIndex()), "Macro2");
    EXPECT_THROW(combo.SetListIndex(2), Failure);
    // An entry's hint is the tooltip its row shows in the drop-down list.
    combo.SetItemToolTip(1, "Property Let Macro2");
    // The hint is stored as the item's ToolTipRole data. An entry without a hint reads back empty.
    EXPECT_EQ(box.itemData(1, Qt::ToolTipRole).toString(), "Property Let Macro2");
    EXPECT_EQ(combo.ItemToolTip(1), "Property Let Macro2");
    EXPECT_EQ(combo.ItemToolTip(0), "");
    EXPECT_THROW(combo.SetItemToolTip(2, "none"), Failure);
    combo.Clear();
    EXPECT_EQ(combo.ListCount(), 0);
}

TEST(QtWidgetPointer, StatesMapToCursors) {
    QWidget widget;
    QtWidgetPointer pointer(&widget);
    // Busy gives the wait cursor. Custom shows an arrow until SetCustomCursor supplies a cursor,
    // and Default goes back to the arrow.
    pointer.SetMousePointer(kPointerBusy);
    EXPECT_EQ(widget.cursor().shape(), Qt::WaitCursor);
    pointer.SetMousePointer(kPointerCustom);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    pointer.SetCustomCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    pointer.SetMousePointer(kPointerDefault);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}

TEST(Pictures, HandPointerAndDragIconAreRealPictures) {
    // The hand cursor is a 32×32 bitmap loaded from the build folder, with its hot spot 6 pixels
    // right of the top-left corner. The drag icon must decode as ICO.
    const QCursor hand = LoadHandCursor(TOLVARIN_BINARY_DIR);
    EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
    EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(hand.hotSpot(), QPoint(6, 0));
    EXPECT_FALSE(QPixmap(QString(TOLVARIN_BINARY_DIR) + "/drag.ico", "ICO").isNull());
    EXPECT_FALSE(ApplicationIcon().isNull());
}

TEST(WindowLook, FileExistsNeverFails) {
    QTemporaryDir dir;
    QFile file(dir.filePath("a.xls"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FileExists(dir.filePath("a.xls").toStdString()));
    EXPECT_FALSE(FileExists(dir.filePath("b.xls").toStdString()));
    EXPECT_FALSE(FileExists(""));
    // The s suffix keeps the embedded NUL in the std::string. That path and the empty one both
    // give false instead of throwing.
    EXPECT_FALSE(FileExists("/no/such\0path"s));
}

TEST(WindowLook, FormColoursReachOnlyTheFramesLabelsAndChoices) {
    // A button face unlike the window's own colour, so painting nothing cannot pass.
    const QColor face(0xD4, 0xD0, 0xC8), window(0xFF, 0xFF, 0xFF), base(0xFA, 0xFA, 0xE0);
    QWidget form;
    QPalette palette = form.palette();
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    form.setPalette(palette);
    auto* label = new QLabel("x", &form);
    auto* frame = new QGroupBox("f", &form);
    auto* check = new QCheckBox("c", &form);
    auto* option = new QRadioButton("o", &form);
    auto* button = new QPushButton("y", &form);
    auto* edit = new QLineEdit(&form);
    // The palette's Button colour becomes the Window colour of the form and of its labels, frames,
    // check boxes and option buttons, which are set to fill their backgrounds. Push buttons and
    // line edits are not filled, and the edit keeps its Base colour.
    ApplyFormColors(&form);
    EXPECT_EQ(form.palette().color(QPalette::Window), face);
    EXPECT_TRUE(form.autoFillBackground());
    for (QWidget* painted : std::initializer_list<QWidget*>{label, frame, check, option}) {
        EXPECT_EQ(painted->palette().color(QPalette::Window), face) << painted->metaObject()->className();
        EXPECT_TRUE(painted->autoFillBackground()) << painted->metaObject()->className();
    }
    EXPECT_FALSE(button->autoFillBackground());
    EXPECT_FALSE(edit->autoFillBackground());
    EXPECT_EQ(edit->palette().color(QPalette::Base), base);
    // What shows on screen: the window's background is the button face.
    form.resize(200, 100);
    // Grabbing the bottom-right pixel checks that the background is really painted, not only set
    // in the palette.
    EXPECT_EQ(form.grab().toImage().pixelColor(199, 99), face);
}

TEST(SkinFramework, LoadsAndAppliesAStyleSheet) {
    SkinFramework skin;
    QWidget window;
    // Applying before any skin is loaded, or loading a missing file, throws Failure.
    EXPECT_THROW(skin.ApplyWindow(&window), Failure);
    EXPECT_THROW(skin.LoadSkin("/no/such/o.cjs", ""), Failure);
    skin.LoadSkin(std::string(TOLVARIN_BINARY_DIR) + "/x/o.cjs", "");
    skin.ApplyWindow(&window);
    EXPECT_TRUE(window.styleSheet().contains("QPushButton"));
}

TEST(SkinFramework, PictureNamesResolveBesideTheSkin) {
    const struct {
        const char* sheet;
        const char* resolved;
    } cases[] = {
        {"a { image: url(arrow.png); }", "a { image: url(\"/skin/x/arrow.png\"); }"},
        {"a { image: url( 'sub/b.png' ); }", "a { image: url(\"/skin/x/sub/b.png\"); }"},
        {"a { image: url(\"/abs/c.png\"); }", "a { image: url(\"/abs/c.png\"); }"},
        {"a { image: url(:/res/d.png); }", "a { image: url(:/res/d.png); }"},
        {"a { color: red; }", "a { color: red; }"},
        {"a{image:url(e.png)} b{image:url(f.png)}", "a{image:url(\"/skin/x/e.png\")} b{image:url(\"/skin/x/f.png\")}"},
    };
    // A relative url() name, quoted or not and with or without spaces, becomes a double-quoted
    // path under the skin folder. Absolute and :/ resource paths stay as written, and every url in
    // a sheet is rewritten, not only the first.
    for (const auto& c : cases)
        EXPECT_EQ(SkinFramework::ResolvePictureNames(c.sheet, "/skin/x").toStdString(), c.resolved) << c.sheet;
}

// The drop-down's arrow comes from the skin's own picture, wherever the program was
// started from, and no sunken button frame is drawn around it.
TEST(SkinFramework, MacroListShowsAFlatArrow) {
    const QString started = QDir::currentPath();
    // The working folder is moved to the root while the skin loads and restored right after.
    // Relative picture names therefore have to be resolved from the skin's folder, not from the
    // current one.
    QDir::setCurrent(QDir::rootPath());
    SkinFramework skin;
    skin.LoadSkin(std::string(TOLVARIN_BINARY_DIR) + "/x/o.cjs", "");
    QDir::setCurrent(started);
    QWidget window;
    skin.ApplyWindow(&window);
    auto* combo = new QComboBox(&window);
    combo->addItem("Macro1");
    combo->resize(200, 24);
    window.resize(220, 40);
    const QImage image = combo->grab().toImage();
    const int right = image.width() - 2;  // just inside the 1 px frame
    const int bottom = image.height() - 2;
    int arrowPixels = 0;
    // Scans the 16 pixel columns left of the inner right edge for greys within 24 of 74 in each
    // channel. At least 10 such pixels must be found for the arrow to count as drawn.
    for (int x = right - 16; x < right; ++x) {
        for (int y = 2; y < bottom; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - 74) < 24 && qAbs(c.green() - 74) < 24 && qAbs(c.blue() - 74) < 24) ++arrowPixels;
        }
    }
    EXPECT_GE(arrowPixels, 10);
    // A sunken button would shade its right and bottom edges inside the frame.
    QStringList shaded;
    // Every pixel of the inner right column, and of the inner bottom row under the arrow area,
    // must be pure white.
    for (int y = 1; y <= bottom; ++y)
        if (image.pixelColor(right, y) != Qt::white) shaded << QStringLiteral("(%1,%2)").arg(right).arg(y);
    for (int x = right - 16; x <= right; ++x)
        if (image.pixelColor(x, bottom) != Qt::white) shaded << QStringLiteral("(%1,%2)").arg(x).arg(bottom);
    EXPECT_TRUE(shaded.isEmpty()) << shaded.join(' ').toStdString();
}

TEST(QtPrompts, BoxesCarryTitleIconButtonsAndLineBreaks) {
    // A CR LF pair, a lone CR, and CR CR all become line breaks, the last giving an empty line
    // between c and d.
    EXPECT_EQ(DisplayLineBreaks("a\r\nb\rc\r\rd"), "a\nb\nc\n\nd");
    QtPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    QString title, text;
    QMessageBox::Icon icon{};
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    // vbYesNo without an icon flag gives a box with no icon titled with the application title.
    // Clicking No returns vbNo.
    EXPECT_EQ(prompts.MsgBox("Go on?\r\nReally", vbYesNo), vbNo);
    EXPECT_EQ(title, "Tolvarin");
    EXPECT_EQ(text, "Go on?\nReally");
    EXPECT_EQ(icon, QMessageBox::NoIcon);

    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    // Adding vbExclamation gives a warning icon, and the explicit title replaces the application
    // title.
    EXPECT_EQ(prompts.MsgBox("boom", vbOKOnly + vbExclamation, "Application Error"), vbOK);
    EXPECT_EQ(title, "Application Error");
    EXPECT_EQ(icon, QMessageBox::Warning);

    // An error report keeps "at line" and its number on the line of its location.
    const std::string report =
        "Object variable or With block variable not set\r\n"
        "in Pellquist2021/08/31.ExcelExtract.LoadMacroToCombo at line 112\r\r"
        "Please email screenshot of this message to support@quillmere.example";
    bool measured = false;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Only the label holding the box text is checked. Each of its lines must fit the label's
        // content width, so no line of the report is wrapped.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != box->text()) continue;
            measured = true;
            for (const QString& line : box->text().split('\n'))
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                    << line.toStdString();
        }
        box->button(QMessageBox::Ok)->click();
    });
    prompts.MsgBox(report, vbOKOnly + vbExclamation, "Application Error");
    // If no label carried the box text, nothing was measured and the test fails here.
    EXPECT_TRUE(measured);

    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // Cancelling an input box returns an empty string. Accepting returns the default text
    // unchanged.
    EXPECT_EQ(prompts.InputBox("Extension?", "", "xls"), "");
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    EXPECT_EQ(prompts.InputBox("Extension?", "", "xls"), "xls");
}

TEST(QtFileDialog, ResultForms) {
    // No file gives empty and one file gives its full path. Several files give the folder followed
    // by each name, NUL-separated, and files in the root keep "/" as the folder.
    EXPECT_EQ(OpenDialogResult({}), "");
    EXPECT_EQ(OpenDialogResult({"/data/a.xls"}), "/data/a.xls");
    EXPECT_EQ(OpenDialogResult({"/data/a.xls", "/data/b.xlsm"}), "/data\0a.xls\0b.xlsm"s);
    EXPECT_EQ(OpenDialogResult({"/a.xls", "/b.xls"}), "/\0a.xls\0b.xls"s);
    // A description|patterns filter becomes one Qt name filter. If the description lacks the
    // patterns, they are appended in parentheses with semicolons turned into spaces.
    EXPECT_EQ(NameFilters("Excel Files (*.xl*)|*.xl*"), QStringList{"Excel Files (*.xl*)"});
    EXPECT_EQ(NameFilters("Books|*.xls;*.xlsm"), QStringList{"Books (*.xls *.xlsm)"});
}

TEST(QtFileDialog, PicksSeveralFilesInTheRealDialog) {
    QTemporaryDir dir;
    for (const char* name : {"a.xls", "b.xlsm", "c.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtFileDialog dialog;
    // With multiselect set, the queued action points the dialog at the temporary folder and
    // selects two names in the quoted form QFileDialog accepts. FileName then holds the folder and
    // the names, NUL-separated.
    dialog.Flags = cdlOFNAllowMultiselect;
    dialog.DialogTitle = "Add File(s) - Hold Ctrl to select multiple files";
    dialog.Filter = "Excel Files (*.xl*)|*.xl*";
    QString shownTitle;
    OnNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        shownTitle = files->windowTitle();
        files->setDirectory(dir.path());
        files->selectFile("\"a.xls\" \"b.xlsm\"");
        static_cast<QDialog*>(files)->accept();
    });
    dialog.ShowOpen();
    EXPECT_EQ(shownTitle, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(dialog.FileName, dir.path().toStdString() + "\0a.xls\0b.xlsm"s);

    // Cancelling clears FileName rather than keeping the previous pick.
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName, "");
}

TEST(QtFolderDialog, StartsInTheStartFolderAndGivesItsPath) {
    // Empty stays empty, the root keeps its slash, and other paths lose a trailing slash.
    EXPECT_EQ(FolderDialogResult(""), "");
    EXPECT_EQ(FolderDialogResult("/"), "/");
    EXPECT_EQ(FolderDialogResult("/tmp/books/"), "/tmp/books");
    QTemporaryDir dir;
    QtFolderDialog folders;
    QString title;
    OnNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        qobject_cast<QDialog*>(modal)->accept();
    });
    // Accepting without a change returns the start folder and shows the title that was passed in.
    // Cancelling returns empty.
    EXPECT_EQ(folders.Browse("Pick a folder", dir.path().toStdString()), dir.path().toStdString());
    EXPECT_EQ(title, "Pick a folder");
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(folders.Browse("Pick a folder", dir.path().toStdString()), "");
}

}  // namespace
}  // namespace tolvarin::ui
