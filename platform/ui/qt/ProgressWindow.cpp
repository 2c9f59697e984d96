#include "platform/ui/qt/ProgressWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvarin::ui {

namespace {

// A progress bar counts in int; a longer run is shown in proportion.
constexpr long long kProgressBarSteps = 10000;

// Wide enough for a usual path; longer ones are elided in the middle, where the
// folders are, so the file name stays readable.
constexpr int kFileLabelWidth = 480;

}  // namespace

std::string RowOfRowsText(long long row, long long rows) {
    return "row " + std::to_string(row) + " of " + std::to_string(rows);
}

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner),
      rowLabel(new QLabel(this)),
      fileLabel(new QLabel(this)),
      progressBar(new QProgressBar(this)),
      stopButton(new QPushButton("Stop", this)) {
    setObjectName("ProgressWindow");
    setWindowModality(Qt::NonModal);
    progressBar->setAccessibleName("Run progress");
    fileLabel->setMinimumWidth(kFileLabelWidth);
    fileLabel->setTextFormat(Qt::PlainText);
    progressBar->setRange(0, static_cast<int>(kProgressBarSteps));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rowLabel);
    layout->addWidget(fileLabel);
    layout->addWidget(progressBar);
    layout->addWidget(stopButton, 0, Qt::AlignRight);
    connect(stopButton, &QPushButton::clicked, this, [this] { requestStop(); });
}

void ProgressWindow::Begin(long long rows) {
    stopRequested_ = false;
    running_ = true;
    stopButton->setEnabled(true);
    if (parentWidget() != nullptr) setWindowTitle(parentWidget()->windowTitle());
    ShowRow(0, rows, {});
    show();
}

void ProgressWindow::ShowRow(long long row, long long rows, const std::string& path) {
    rowLabel->setText(QString::fromStdString(RowOfRowsText(row, rows)));
    const QString file = QString::fromStdString(path);
    fileLabel->setText(fileLabel->fontMetrics().elidedText(file, Qt::ElideMiddle, fileLabel->width()));
    fileLabel->setToolTip(file);
    const long long done = rows > 0 ? (row > 0 ? row - 1 : 0) * kProgressBarSteps / rows : 0;
    progressBar->setValue(static_cast<int>(done));
}

void ProgressWindow::End() {
    running_ = false;
    hide();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    if (!running_) return QDialog::closeEvent(event);
    // The run closes the window itself once the current row is done.
    requestStop();
    event->ignore();
}

void ProgressWindow::reject() {
    if (running_)
        requestStop();
    else
        QDialog::reject();
}

void ProgressWindow::requestStop() {
    if (stopRequested_) return;
    stopRequested_ = true;
    stopButton->setEnabled(false);
    rowLabel->setText(rowLabel->text() + " - stopping after this row");
}

}  // namespace tolvarin::ui
