#pragma once
// libgsf and GLib report damage they meet on their log as well as in their
// results, and their log goes to standard error. While a LibraryLog lives, what
// they log on this thread is kept in it instead, for the caller to turn into its
// own failure text; elsewhere their log behaves as GLib's default.
#include <string>

namespace tolvarin::excelfile::cfb {

// Called by the log handler: keeps the message in this thread's LibraryLog.
void KeepLibraryMessage(const char* message);

class LibraryLog {
public:
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // The first message logged, "" when none.
    const std::string& First() const { return first_; }

private:
    friend void KeepLibraryMessage(const char* message);
    std::string first_;
    LibraryLog* outer_;
};

}  // namespace tolvarin::excelfile::cfb
