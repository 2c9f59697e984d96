#include "platform/excelfile/ReleasedFiles.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvarin::excelfile {

namespace {

// Freeing blocks is mostly waiting on the journal, so a few closers fold the waits
// together even on one processor; more only queue behind the same journal.
constexpr int kClosers = 4;

class Closers {
public:
    ~Closers() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    void Close(int descriptor) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (threads_.empty()) {
                try {
                    for (int i = 0; i < kClosers; ++i) threads_.emplace_back([this] { Work(); });
                } catch (...) {
                    // No thread to be had: close here, as a program without them would.
                }
            }
            if (threads_.empty()) {
                ::close(descriptor);
                return;
            }
            waiting_.push_back(descriptor);
        }
        wake_.notify_one();
    }

private:
    void Work() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // ending, and every descriptor closed
            const int descriptor = waiting_.front();
            waiting_.pop_front();
            hold.unlock();
            ::close(descriptor);
            hold.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int> waiting_;
    std::vector<std::thread> threads_;
    bool ending_ = false;
};

Closers& TheClosers() {
    static Closers closers;
    return closers;
}

}  // namespace

void ReleaseInBackground(int descriptor) {
    if (descriptor >= 0) TheClosers().Close(descriptor);
}

}  // namespace tolvarin::excelfile
