#pragma once
// Where a long run shows how far it is, and how the user asks it to stop. The
// window program shows a progress window; the command line a line on a terminal.
#include <string>

namespace tolvarin::ui {

class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void Begin(long long rows) = 0;
    // Row is 1-based; path is the file the row works on.
    virtual void ShowRow(long long row, long long rows, const std::string& path) = 0;
    // True once the user asked the run to stop.
    virtual bool StopRequested() const = 0;
    // Asks the run to stop after its current row, as the user's Stop does. Where
    // the user has no way to stop a run, it cannot be asked to either.
    virtual void RequestStop() {}
    virtual void End() = 0;
};

}  // namespace tolvarin::ui
