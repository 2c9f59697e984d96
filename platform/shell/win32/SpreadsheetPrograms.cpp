#include "platform/shell/SpreadsheetPrograms.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <memory>
#include <vector>

namespace tolvarin::shell {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user a process runs as, as the bytes of its security identifier.
std::vector<unsigned char> UserOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const Handle tokenHeld(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const DWORD length = ::GetLengthSid(sid);
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + length};
}

bool IsExcel(const wchar_t* exeName) { return ::lstrcmpiW(exeName, L"EXCEL.EXE") == 0; }

}  // namespace

// Excel of another user (a session of its own on a terminal server) holds that
// user's workbooks, not this user's; a process this user may not look into is not
// this user's either.
std::vector<SpreadsheetProcess> OwnSpreadsheetProgramsRunning() {
    std::vector<SpreadsheetProcess> found;
    const std::vector<unsigned char> me = UserOf(::GetCurrentProcess());
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (me.empty() || snapshot.get() == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (!IsExcel(entry.szExeFile)) continue;
        const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (process && UserOf(process.get()) == me)
            found.push_back({"EXCEL.EXE", static_cast<long>(entry.th32ProcessID)});
    }
    return found;
}

bool IsOwnSpreadsheetProgramRunning() { return !OwnSpreadsheetProgramsRunning().empty(); }

}  // namespace tolvarin::shell
