// The save's promises on Windows, under Wine: every refusal leaves the workbook's
// bytes as they were, and every success holds the new module.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "platform/Failure.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::excelfile::testing {
namespace {

using text::LongPath;
using text::Wide;

// The fixtures, reached through the Wine drive that maps the Linux root.
const std::string kData = std::string("Z:") + TOLVARIN_TEST_DATA;
// An .xls workbook and an .xlsm workbook that already hold VBA projects. The tests only ever
// change copies of them.
const std::string kXls = kData + "/fixtures/with-vba-xls/39234.xls";
const std::string kXlsm = kData + "/fixtures/with-vba-ooxml/SimpleMacro.xlsm";

// Opens the file with every sharing mode allowed, so it can still read a workbook that another
// process is holding open for writing. A file that cannot be opened gives "<missing>", which never
// equals real contents.
std::string Bytes(const std::string& path) {
    const HANDLE file = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

void Copy(const std::string& from, const std::string& to) {
    // FALSE allows an existing copy to be overwritten. Resetting the attributes afterwards drops
    // anything copied from the fixture, such as read-only, so every case starts from a writable
    // file.
    ASSERT_TRUE(::CopyFileW(LongPath(from).c_str(), LongPath(to).c_str(), FALSE)) << from << " -> " << to;
    ::SetFileAttributesW(LongPath(to).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Removes a tree through the long-path calls, read-only files included.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Skips the entries for the folder itself and its parent. Following them would recurse
            // without end.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// A fresh folder of the test's own below the user's temporary folder.
class Folder {
public:
    // GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
    // Anything left from an earlier run under the same name is removed before the folder is made.
    explicit Folder(const std::string& name) {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = text::Narrow(temp) + "tolvarin-" + name;
        RemoveTree(LongPath(path_));
        ::CreateDirectoryW(LongPath(path_).c_str(), nullptr);
    }
    ~Folder() { RemoveTree(LongPath(path_)); }
    // Joins with a backslash whatever separator name contains. This gives the Windows-style paths
    // the save's messages are then searched for.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Holds the file open in another process as Excel does, until this object goes.
class HeldByAnotherProgram {
public:
    // Starts hold_open with two pipes. The child's ends are inheritable and the parent's ends are
    // not. That way the child's standard input reaches end of file once the destructor closes the
    // only writing handle.
    explicit HeldByAnotherProgram(const std::string& path) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead, outWrite, inRead;
        ::CreatePipe(&outRead, &outWrite, &inherit, 0);
        ::CreatePipe(&inRead, &inWrite_, &inherit, 0);
        ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(inWrite_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + Wide(TOLVARIN_HOLD_OPEN) + L"\" \"" + LongPath(path) + L"\"";
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                    &process_);
        ::CloseHandle(outWrite);
        ::CloseHandle(inRead);
        char said[8] = {};
        DWORD got = 0;
        // Waits for the word "held", so Held() is true only once the child has the file open. A
        // child that failed to open the file writes nothing, exits and closes the pipe, and the
        // read returns with nothing.
        held_ = started_ && ::ReadFile(outRead, said, 4, &got, nullptr) && std::string(said, got) == "held";
        ::CloseHandle(outRead);
    }
    // Closing inWrite_ ends the child's read loop, which closes the file. The wait is limited to
    // ten seconds, so a stuck child cannot hang the test.
    ~HeldByAnotherProgram() {
        ::CloseHandle(inWrite_);
        if (started_) {
            ::WaitForSingleObject(process_.hProcess, 10000);
            ::CloseHandle(process_.hProcess);
            ::CloseHandle(process_.hThread);
        }
    }
    bool Held() const { return held_; }

private:
    HANDLE inWrite_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    bool held_ = false;
};

// A save that succeeds yields this default: empty text and kind Internal. Every expectation about
// a refusal then fails.
struct SaveRefusal {
    std::string text;
    FailureKind kind = FailureKind::Internal;
    long number = 0;
};

SaveRefusal SaveFailureOf(const std::string& path) {
    try {
        AddMacro(path);
    } catch (const Failure& failure) {
        // Only Failure is caught. Any other exception escapes and fails the test on its own.
        return {failure.what(), failure.Kind(), failure.Number()};
    }
    return {};
}

// Each case makes the workbook unsaveable in one way; the save must say so, with
// the words for that way, and leave every byte as it was.
TEST(WindowsSave, RefusalsLeaveTheWorkbookAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string& workbook, const Folder& folder)> arrange;
        const char* expected;
        FailureKind kind;
    };
    const std::vector<Case> cases = {
        {"read-only attribute",
         [](const std::string& workbook, const Folder&) {
             ::SetFileAttributesW(LongPath(workbook).c_str(), FILE_ATTRIBUTE_READONLY);
         },
         "is read-only and cannot be saved", FailureKind::NoPermission},
        {"a second hard link",
         [](const std::string& workbook, const Folder& folder) {
             // A link in the same folder gives the workbook two names, which the save is expected
             // to refuse.
             ASSERT_TRUE(::CreateHardLinkW(LongPath(folder / "other name.xls").c_str(), LongPath(workbook).c_str(),
                                           nullptr));
         },
         "2 names (hard links)", FailureKind::Unsupported},
        {"renamed away before the replace",
         [](const std::string& workbook, const Folder& folder) {
             const std::string away = folder / "moved.xls";
             // The fault hook moves the workbook away just before the replace step. This simulates
             // another program renaming it in the middle of the save.
             SetSaveFaultForTesting([workbook, away](SaveMoment moment, int) {
                 if (moment == SaveMoment::kBeforeReplace)
                     ::MoveFileExW(LongPath(workbook).c_str(), LongPath(away).c_str(), 0);
             });
         },
         "deleted or renamed by another program", FailureKind::ChangedElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder under the same name. The previous case's folder was
        // removed when it went out of scope.
        const Folder folder("refusal");
        const std::string workbook = folder / "Book.xls";
        Copy(kXls, workbook);
        const std::string before = Bytes(workbook);
        c.arrange(workbook, folder);
        const SaveRefusal refusal = SaveFailureOf(workbook);
        const std::string& failure = refusal.text;
        // Cleared on every pass before the expectations, so later cases and tests save with no
        // fault hook installed.
        SetSaveFaultForTesting(nullptr);
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
        EXPECT_NE(failure.find(workbook), std::string::npos) << failure;
        EXPECT_EQ(refusal.kind, c.kind) << failure;
        // When the workbook has been renamed away, its bytes are read at its new name. An
        // unchanged refusal must leave those bytes equal to the original.
        const std::string now = ::GetFileAttributesW(LongPath(workbook).c_str()) == INVALID_FILE_ATTRIBUTES
                                    ? Bytes(folder / "moved.xls")
                                    : Bytes(workbook);
        EXPECT_TRUE(now == before) << "the workbook's bytes changed";
        // Nothing of the save is left beside it.
        for (const auto& entry : std::filesystem::directory_iterator(LongPath(folder.Path())))
            EXPECT_EQ(entry.path().filename().wstring().rfind(L".~tolvarin-", 0), std::wstring::npos)
                << text::Narrow(entry.path().filename().wstring());
    }
}

TEST(WindowsSave, AWorkbookAnotherProgramHoldsIsInUse) {
    const Folder folder("held");
    const std::string workbook = folder / "Held.xlsm";
    Copy(kXlsm, workbook);
    const std::string before = Bytes(workbook);
    const HeldByAnotherProgram holder(workbook);
    // Without a confirmed hold, the save could succeed or fail for some other reason, so the test
    // stops here.
    ASSERT_TRUE(holder.Held());
    const SaveRefusal refusal = SaveFailureOf(workbook);
    const std::string& failure = refusal.text;
    EXPECT_NE(failure.find("in use by another program"), std::string::npos) << failure;
    EXPECT_NE(failure.find(workbook), std::string::npos) << failure;
    EXPECT_EQ(refusal.kind, FailureKind::InUse) << failure;
    // A refused save shows the engine's own number, whatever its kind.
    EXPECT_EQ(refusal.number, errors::kEngineFailure) << failure;
    EXPECT_TRUE(Bytes(workbook) == before);
}

// Names in other scripts, paths past the old 260-character limit, and paths given
// with "/": each is saved, and the new module reads back.
TEST(WindowsSave, PathsOfEveryKindAreSaved) {
    const Folder folder("paths");
    std::string deep = folder.Path();
    while (deep.size() < 300) deep += "\\" + std::string(40, 'd');
    // CreateDirectoryW makes only one level at a time, so every ancestor is created from the top
    // down. The first prefix is the test folder itself, which already exists. The deepest level is
    // made after the loop.
    for (std::size_t at = folder.Path().size() + 1; at != std::string::npos; at = deep.find('\\', at + 1))
        ::CreateDirectoryW(LongPath(deep.substr(0, at)).c_str(), nullptr);
    ::CreateDirectoryW(LongPath(deep).c_str(), nullptr);
    ASSERT_NE(::GetFileAttributesW(LongPath(deep).c_str()), INVALID_FILE_ATTRIBUTES) << deep;
    const std::vector<std::string> paths = {
        folder / "\xD0\x91\xD1\x8E\xD0\xB4\xD0\xB6\xD0\xB5\xD1\x82 \xE4\xBA\x88\xE7\xAE\x97.xls",  // Cyrillic, CJK
        deep + "\\Deep.xls",
        folder.Path() + "/Forward.xls",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Copy(kXls, path);
        const std::string before = Bytes(path);
        const std::string module = AddMacro(path);
        // Checks that the file actually changed, so a save that wrote nothing cannot pass on the
        // read-back alone.
        EXPECT_FALSE(Bytes(path) == before);
        const std::vector<Component> components = Read(path);
        ASSERT_FALSE(components.empty());
        // The added module must come last and carry the name the save reported.
        EXPECT_EQ(components.back().name, module);
        EXPECT_NE(components.back().code.find("Hello from Tolvarin"), std::string::npos);
    }
}

// ReplaceFileW hands the original's attributes (and, on NTFS, its access control
// list and streams) to the saved file.
TEST(WindowsSave, TheOriginalsAttributesStay) {
    const Folder folder("attributes");
    const std::string workbook = folder / "Kept.xlsm";
    Copy(kXlsm, workbook);
    // Wine's ReplaceFileW moves the new file over the old one and carries nothing.
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine's ReplaceFileW keeps none of the replaced file's attributes";
    // Skips the test when the attribute cannot be set or does not stick, since the check would
    // then prove nothing.
    if (!::SetFileAttributesW(LongPath(workbook).c_str(), FILE_ATTRIBUTE_HIDDEN) ||
        !(::GetFileAttributesW(LongPath(workbook).c_str()) & FILE_ATTRIBUTE_HIDDEN))
        GTEST_SKIP() << "this file system keeps no hidden attribute";
    AddMacro(workbook);
    // The hidden attribute set before the save must still be on the file that replaced the
    // original.
    EXPECT_TRUE(::GetFileAttributesW(LongPath(workbook).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_NE(Read(workbook).back().code.find("Hello from Tolvarin"), std::string::npos);
}

}  // namespace
}  // namespace tolvarin::excelfile::testing
