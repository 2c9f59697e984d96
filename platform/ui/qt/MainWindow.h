/*
 * Declares the main window as both a Qt widget and the platform-neutral MainWindowView, so the
 * logic drives it only through that interface. The accessors hand out references to adapter
 * members that wrap the window's widgets, and the column calls forward to the list adapter. Window
 * events leave through events_ and list events through listEvents_; both start null. Closing,
 * mouse moves and filtered events are caught by the overrides.
 */
#pragma once
// The main window's widgets, their layout and their events: the file list, its
// buttons, the macro frame and the start button, for the logic behind
// ui::MainWindowView and ui::MainWindowEvents.
#include <QWidget>
#include <string>

#include "platform/ui/MainWindowView.h"
#include "platform/ui/qt/FileListEvents.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtFileDialog.h"
#include "platform/ui/qt/QtFolderDialog.h"
#include "platform/ui/qt/QtRepeatingTimer.h"
#include "platform/ui/qt/SkinFramework.h"

// Forward declarations are enough because the window holds only pointers to these widgets.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tolvarin::ui {

class MainWindow : public QWidget, public MainWindowView {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the window's events go; none before the logic is there and after it went.
    void SetEvents(MainWindowEvents* events) { events_ = events; }

    // Returns the concrete adapter as a covariant override, so Qt code can reach members such as
    // AddColumnHeader that the base interface lacks.
    QtListView& List() override { return listView_; }
    QtWidgetPointer& Pointer() override { return pointer_; }
    ComboBox& Combo() override { return combo_; }
    TextBox& Text() override { return text_; }
    FileDialog& OpenDialog() override { return fileDialog_; }
    FolderDialog& FolderPicker() override { return folderDialog_; }
    // Columns are 1-based here; QtListView throws Failure when a column is out of range.
    void AddListColumnHeader(const std::string& text) override { listView_.AddColumnHeader(text); }
    void SetListColumnWidthTwips(int column, int twips) override { listView_.SetColumnWidthTwips(column, twips); }
    void SetListColumnHeader(int column, const std::string& text) override { listView_.SetColumnHeaderText(column, text); }
    RepeatingTimer& ListEdgeTimer() override { return edgeTimer_; }
    // Dereferences listEvents_, which starts null, so call this only once it has been set.
    FileListEvents& ListEvents() { return *listEvents_; }
    // Returns the public SkinFramework1 member itself, not a copy.
    SkinFramework& Skin() { return SkinFramework1; }

    void AttachListEvents(ListEventHandlers handlers, const std::string& programFolder) override;
    void DetachListEvents() override;
    bool Check1Value() const override;
    void SetCheck1Value(bool ticked) override;
    void SetCaption(const std::string& caption) override;
    void ShowApplicationIcon() override;
    void ApplySkin(const std::string& programFolder) override;
    bool LoadHandPointer(const std::string& programFolder) override;
    RunProgress* NewProgressWindow() override;
    void SetControlsEnabled(bool enabled) override;
    void SetButtonEnabled(int number, bool enabled) override;
    WindowPlacement Placement() const override;
    void SetPlacement(const WindowPlacement& placement) override;
    void ShowCodeWindow(FormHandlers handlers, const std::string& text, const std::string& caption) override;
    void ShowAccessHelpWindow(FormHandlers handlers) override;
    void CloseOtherWindows() override;
    void PumpEvents() override;
    void EndEventLoop() override;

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
    // Held by value, unlike the widgets above, which are held as pointers.
    SkinFramework SkinFramework1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void wireEvents();

    // Members are constructed in declaration order, so these adapters come after the widget
    // pointers and SkinFramework1 above.
    QtListView listView_;
    QtComboBox combo_;
    QtTextBox text_;
    QtWidgetPointer pointer_;
    QtFileDialog fileDialog_;
    QtFolderDialog folderDialog_;
    QtRepeatingTimer edgeTimer_;
    // Starts null; ListEvents() relies on it being set.
    FileListEvents* listEvents_ = nullptr;
    MainWindowEvents* events_ = nullptr;
};

}  // namespace tolvarin::ui
