#include "platform/excelfile/cfb/LibraryLog.h"

#include <glib.h>

namespace tolvarin::excelfile::cfb {

namespace {

thread_local LibraryLog* current = nullptr;

// libgsf logs under its own domains and, for some damage, under none; GLib's
// object system logs misuse under its own.
const char* const kDomains[] = {nullptr, "libgsf", "libgsf:msole", "libgsf:utils", "GLib", "GLib-GObject"};

void Handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (current == nullptr) {
        g_log_default_handler(domain, level, message, nullptr);
        return;
    }
    KeepLibraryMessage(message);
}

void InstallOnce() {
    static const bool installed = [] {
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE);
        for (const char* domain : kDomains) g_log_set_handler(domain, levels, Handle, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace

void KeepLibraryMessage(const char* message) {
    if (current != nullptr && current->first_.empty() && message != nullptr) current->first_ = message;
}

LibraryLog::LibraryLog() : outer_(current) {
    InstallOnce();
    current = this;
}

LibraryLog::~LibraryLog() { current = outer_; }

}  // namespace tolvarin::excelfile::cfb
