#include "batch/RowPool.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "batch/BatchRun.h"
#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin {

namespace {

// Two rows per worker in flight keep every worker busy while the run plays one
// back. More keep them busy while the run waits for a group of saves to reach the
// disk, as long as the workbooks in flight are small: the budget keeps a run of
// large workbooks' memory as small as before.
constexpr std::size_t kRowsAheadPerWorker = 2;
constexpr std::size_t kMostRowsAheadPerWorker = 16;
constexpr std::uint64_t kBytesAhead = 32ull << 20;

// Each row in flight holds up to five open files (its workbook, and its new file
// with the original and their folder); with the run's group of saves beside them
// this keeps a run far below the usual limit of 1,024 open files on any machine.
constexpr unsigned kMostWorkers = 8;

// How often the run's thread turns the window's events while it waits for a row.
constexpr auto kWaitTurn = std::chrono::milliseconds(10);

// The sink and the save hand-off of a row worked on ahead: each is written down
// for the row's turn. A report asks the user nothing yet, so its answer is the one
// that lets the row go on, which is what every step does whatever the answer.
class WrittenDown : public FailureSink, public SaveHandOff {
public:
    WrittenDown(excelfile::ExcelFactory& excel, bool dryRun, PreparedRow& row)
        : excel_(excel), dryRun_(dryRun), row_(row) {}

    ui::ReportChoice Report(const FailureReport& failure) override {
        RowStep step;
        step.kind = RowStep::Kind::Report;
        step.failure = failure;
        row_.steps.push_back(std::move(step));
        return {};
    }

    void Pace(long statement) {
        RowStep step;
        step.kind = RowStep::Kind::Pace;
        step.statement = statement;
        row_.steps.push_back(step);
    }

    void Save(const std::shared_ptr<excelfile::Workbook>& workbook, long long, const std::string&) override {
        excelfile::Workbook& saved = excelfile::Need(workbook);
        if (dryRun_) {
            saved.CheckSave();
            return Add(RowStep::Kind::Checked);
        }
        Add(RowStep::Kind::MakeRoom);
        HeldSave held(excel_.CreateHeldSaveGroup(), workbook);
        saved.SaveInto(held.Group(), held.Done());
        row_.held.emplace(std::move(held));
        Add(RowStep::Kind::Held);
    }

    void AlreadyPresent(long long, const std::string&) override { Add(RowStep::Kind::AlreadyPresent); }

private:
    void Add(RowStep::Kind kind) {
        RowStep step;
        step.kind = kind;
        row_.steps.push_back(step);
    }

    excelfile::ExcelFactory& excel_;
    bool dryRun_;
    PreparedRow& row_;
};

}  // namespace

RowWork PlayBack(PreparedRow& prepared, FailureSink& sink, RowSaves& saves, const RowPace& pace) {
    Steps steps(sink, kPushButton7Location);
    const long long row = prepared.job.row;
    const std::string& path = prepared.job.path;
    // A commit that fails here stops the save as it would have stopped it in its
    // turn: the held save is then dropped, its original untouched.
    bool roomMade = true;
    for (const RowStep& step : prepared.steps) {
        switch (step.kind) {
            case RowStep::Kind::Report:
                sink.Report(step.failure);
                break;
            case RowStep::Kind::Pace:
                if (pace) pace(step.statement);
                break;
            case RowStep::Kind::MakeRoom:
                roomMade = steps.Run(122, [&] { saves.MakeRoom(); });
                break;
            case RowStep::Kind::Held:
                if (roomMade && prepared.held) steps.Run(122, [&] { saves.TakeHeld(*prepared.held, row, path); });
                break;
            case RowStep::Kind::Checked:
                saves.Checked(row, path);
                break;
            case RowStep::Kind::AlreadyPresent:
                saves.AlreadyPresent(row, path);
                break;
        }
    }
    prepared.held.reset();
    return std::move(prepared.work);
}

unsigned RowPool::Workers(unsigned asked) {
    if (asked == 0) asked = std::thread::hardware_concurrency();
    return std::clamp(asked, 1u, kMostWorkers);
}

bool RowPool::CanWorkAhead(excelfile::ExcelFactory* excel) { return excel != nullptr && excel->CreateHeldSaveGroup() != nullptr; }

RowPool::RowPool(const WorkbookWork& work, excelfile::ExcelFactory& excel, bool dryRun, std::vector<RowJob> jobs,
                 unsigned workers)
    : work_(work),
      excel_(excel),
      dryRun_(dryRun),
      jobs_(std::move(jobs)),
      sizes_(jobs_.size()),
      fewestAhead_(kRowsAheadPerWorker * std::max(1u, workers)),
      mostAhead_(kMostRowsAheadPerWorker * std::max(1u, workers)) {
    try {
        for (unsigned i = 0; i < std::max(1u, workers); ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
        // Fewer threads than asked, or none: the rows no thread takes are worked on in their turn.
    }
}

RowPool::~RowPool() { Stop(); }

void RowPool::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    roomMade_.notify_all();
    rowDone_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    done_.clear();
}

std::unique_ptr<PreparedRow> RowPool::Take(long long row, const std::function<void()>& whileWaiting) {
    const auto job = std::lower_bound(jobs_.begin(), jobs_.end(), row,
                                      [](const RowJob& j, long long r) { return j.row < r; });
    if (job == jobs_.end() || job->row != row) return nullptr;
    const auto index = static_cast<std::size_t>(job - jobs_.begin());
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty() || stopping_ || index < taken_) return nullptr;
    const std::size_t freed = index + 1 - taken_;
    taken_ = index + 1;
    done_.erase(done_.begin(), done_.lower_bound(index));
    for (std::size_t i = 0; i < freed && i < threads_.size(); ++i) roomMade_.notify_one();
    for (;;) {
        if (auto found = done_.find(index); found != done_.end()) {
            std::unique_ptr<PreparedRow> prepared = std::move(found->second);
            done_.erase(found);
            awaited_.reset();
            return prepared;
        }
        awaited_ = index;
        rowDone_.wait_for(lock, kWaitTurn);
        if (whileWaiting && !done_.count(index)) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
}

void RowPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        roomMade_.wait(lock, [this] { return stopping_ || MayBegin(); });
        if (stopping_) return;
        const std::size_t index = next_++;
        lock.unlock();
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(excelfile::text::PathFromUtf8(jobs_[index].path), unknown);
        sizes_[index].store(unknown ? 0 : static_cast<std::uint64_t>(size), std::memory_order_relaxed);
        std::unique_ptr<PreparedRow> prepared = Prepare(jobs_[index]);
        lock.lock();
        // A row the run has passed meanwhile is dropped here, with its held save.
        if (index >= taken_ - (taken_ > 0 ? 1 : 0)) done_[index] = std::move(prepared);
        if (awaited_ == index) rowDone_.notify_one();
    }
}

bool RowPool::MayBegin() const {
    if (next_ >= jobs_.size()) return false;
    if (next_ < taken_ + fewestAhead_) return true;
    if (next_ >= taken_ + mostAhead_) return false;
    // A row whose size is not known yet counts as nothing: one more row may begin.
    std::uint64_t inFlight = 0;
    for (std::size_t i = std::min(taken_, next_); i < next_; ++i) inFlight += sizes_[i].load(std::memory_order_relaxed);
    return inFlight < kBytesAhead;
}

std::unique_ptr<PreparedRow> RowPool::Prepare(const RowJob& job) const {
    try {
        auto prepared = std::make_unique<PreparedRow>();
        prepared->job = job;
        WrittenDown ahead(excel_, dryRun_, *prepared);
        prepared->work = work_.Do(job, ahead, ahead, [&ahead](long statement) { ahead.Pace(statement); });
        return prepared;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tolvarin
