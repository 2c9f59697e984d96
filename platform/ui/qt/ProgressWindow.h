#pragma once
// The progress window of a run: "row i of n", the current file, and a Stop button.
// It is modal, so the window behind it repaints while the run lets events run but
// takes no clicks; closing it or pressing Escape asks the run to stop as Stop does.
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
