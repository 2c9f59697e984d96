#pragma once
// The main window's widgets, their layout and their events: the file list, its
// buttons, the macro frame and the start button. Its logic (app/Form1) answers the
// events and acts on the window through the members below that name no Qt type.
#include <QWidget>
#include <string>

#include "platform/ui/ListEvents.h"
#include "platform/ui/RunProgress.h"
#include "platform/ui/qt/FileListEvents.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtFileDialog.h"
#include "platform/ui/qt/QtFolderDialog.h"
#include "platform/ui/qt/SkinFramework.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tolvarin::ui {

class MainWindow : public QWidget {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QtListView& List() { return listView_; }
    QtWidgetPointer& Pointer() { return pointer_; }
    FileListEvents& ListEvents() { return *listEvents_; }
    SkinFramework& Skin() { return SkinFramework1; }
    ComboBox& Combo() { return combo_; }
    TextBox& Text() { return text_; }
    FileDialog& OpenDialog() { return fileDialog_; }
    FolderDialog& FolderPicker() { return folderDialog_; }

    // Hands the list's events to its logic; DetachListEvents stops that before the
    // logic goes.
    void AttachListEvents(ListEventHandlers handlers, const std::string& programFolder);
    void DetachListEvents();

    bool Check1Value() const;
    void SetCheck1Value(bool ticked);
    void SetCaption(const std::string& caption);
    void ShowApplicationIcon();
    void ApplySkin(const std::string& programFolder);
    // The hand pointer from "HAND-M.CUR" in the program folder for the window; false
    // when the file is no picture.
    bool LoadHandPointer(const std::string& programFolder);
    // The progress window of a run, owned by this window.
    RunProgress* NewProgressWindow();

    // The event pump: handles what is waiting, and ends the loop with code 0.
    static void PumpEvents();
    static void EndEventLoop();

    // The controls, by the names the procedures know them by.
    QTreeWidget* ListView1;
    QPushButton* PushButton1;
    QPushButton* PushButton2;
    QPushButton* PushButton3;
    QPushButton* PushButton4;
    QPushButton* PushButton5;
    QPushButton* PushButton6;
    QPushButton* PushButton7;
    QPushButton* PushButton8;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Text1;
    QComboBox* Combo1;
    QCheckBox* Check1;  // "Skip workbooks that already contain this macro"
    SkinFramework SkinFramework1;

protected:
    // The events the logic answers: a button's click by its number (1 for
    // PushButton1), the check box's click, the pointer's moves over the window's
    // background, over the frame's background and over a button, and the closing.
    virtual void PushButtonClick(int number) = 0;
    virtual void Check1Click() = 0;
    virtual void FormMouseMove() = 0;
    virtual void Frame1MouseMove() = 0;
    virtual void PushButtonMouseMove() = 0;
    virtual void FormUnload() = 0;

    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void wireEvents();

    QtListView listView_;
    QtComboBox combo_;
    QtTextBox text_;
    QtWidgetPointer pointer_;
    QtFileDialog fileDialog_;
    QtFolderDialog folderDialog_;
    FileListEvents* listEvents_ = nullptr;
};

}  // namespace tolvarin::ui
