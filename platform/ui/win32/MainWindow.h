#pragma once
// The main window drawn by Windows: the file list and its buttons, the macro frame
// and the start button, as native controls, for the logic behind ui::MainWindowView
// and ui::MainWindowEvents.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/ui/MainWindowView.h"
#include "platform/ui/win32/FileListEvents.h"
#include "platform/ui/win32/ProgressWindow.h"
#include "platform/ui/win32/Win32Controls.h"
#include "platform/ui/win32/Win32FileDialogs.h"
#include "platform/ui/win32/Win32RepeatingTimer.h"
#include "platform/ui/win32/Win32Window.h"

namespace tolvarin::ui {

class Win32MainWindow : public Win32Window, public MainWindowView {
public:
    Win32MainWindow();
    ~Win32MainWindow() override;

    // Where the window's events go; none before the logic is there and after it went.
    void SetEvents(MainWindowEvents* events) { events_ = events; }

    Win32ListView& List() override { return listView_; }
    ComboBox& Combo() override { return combo_; }
    TextBox& Text() override { return text_; }
    Win32WindowPointer& Pointer() override { return pointer_; }
    FileDialog& OpenDialog() override { return fileDialog_; }
    FolderDialog& FolderPicker() override { return folderDialog_; }
    void AddListColumnHeader(const std::string& text) override { listView_.AddColumnHeader(text); }
    void SetListColumnWidthTwips(int column, int twips) override { listView_.SetColumnWidthTwips(column, twips); }
    void SetListColumnHeader(int column, const std::string& text) override {
        listView_.SetColumnHeaderText(column, text);
    }
    RepeatingTimer& ListEdgeTimer() override { return edgeTimer_; }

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

    // Shows the window and handles its messages until the program is asked to end;
    // returns the exit code.
    int Run();

    // The controls, by the names the procedures know them by; buttons by number (1 to 8).
    HWND Button(int number) const { return buttons_[number - 1]; }
    HWND ListView1() const { return listView_.Handle(); }
    HWND Combo1() const { return combo1_; }
    HWND Text1() const { return text1_; }
    HWND Check1() const { return check1_; }
    HWND Frame1() const { return frame1_; }
    HWND Label1() const { return label1_; }
    FileListEvents* ListEvents() { return listEvents_.get(); }
    // The controls in their Tab order.
    std::vector<HWND> TabOrder() const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void buildControls();
    void layOut();
    void close();
    static LRESULT CALLBACK ButtonMessages(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    HWND buttons_[8] = {};
    HWND frame1_ = nullptr, label1_ = nullptr, label2_ = nullptr, text1_ = nullptr, combo1_ = nullptr,
         check1_ = nullptr, listToolTip_ = nullptr;
    Win32ListView listView_;
    Win32ComboBox combo_;
    Win32TextBox text_;
    Win32WindowPointer pointer_;
    Win32FileDialog fileDialog_;
    Win32FolderDialog folderDialog_;
    Win32RepeatingTimer edgeTimer_;
    std::unique_ptr<Win32ProgressWindow> progress_;
    std::unique_ptr<FileListEvents> listEvents_;
    std::string programFolder_;
    MainWindowEvents* events_ = nullptr;
};

}  // namespace tolvarin::ui
