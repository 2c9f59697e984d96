#pragma once
// The progress window of a run: "row i of n", the current file, and a Stop button.
// It is not modal: a modal window would keep the main window from being asked to
// close; the main window's controls are off during the run instead. Closing it or
// pressing Escape asks the run to stop as Stop does.
#include <QDialog>

#include "platform/ui/RunProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tolvarin::ui {

class ProgressWindow : public QDialog, public RunProgress {
public:
    explicit ProgressWindow(QWidget* owner);

    void Begin(long long rows) override;
    void ShowRow(long long row, long long rows, const std::string& path) override;
    bool StopRequested() const override { return stopRequested_; }
    void RequestStop() override { requestStop(); }
    void End() override;

    QLabel* rowLabel;
    QLabel* fileLabel;
    QProgressBar* progressBar;
    QPushButton* stopButton;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void requestStop();
    bool stopRequested_ = false;
    bool running_ = false;
};

// "row i of n".
std::string RowOfRowsText(long long row, long long rows);

}  // namespace tolvarin::ui
