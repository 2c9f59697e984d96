// Windows error codes become failure kinds in two places: the engine's, about a
// workbook it opens or saves, and the file functions', which answer as the runtime's
// do. A file another program holds is "in use" to the first and "denied" to the second.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Failure.h"
#include "platform/excelfile/win32/FileHandles.h"
#include "platform/fs/win32/WindowsFileSystem.h"

namespace tolvarin {
namespace {

TEST(WindowsErrorKinds, EachCodeHasItsKind) {
    struct Case {
        unsigned long error;
        FailureKind engine;      // excelfile::win32::KindOfWindowsError
        FailureKind functions;   // fs::KindOfWindowsError, a folder being looked for
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, FailureKind::InUse, FailureKind::NoPermission},
        {ERROR_LOCK_VIOLATION, FailureKind::InUse, FailureKind::NoPermission},
        {ERROR_ACCESS_DENIED, FailureKind::NoPermission, FailureKind::NoPermission},
        {ERROR_FILE_NOT_FOUND, FailureKind::NotFound, FailureKind::PathNotFound},
        {ERROR_PATH_NOT_FOUND, FailureKind::PathNotFound, FailureKind::PathNotFound},
        {ERROR_DISK_FULL, FailureKind::DiskFull, FailureKind::FileAccess},
        {ERROR_HANDLE_DISK_FULL, FailureKind::DiskFull, FailureKind::FileAccess},
        {ERROR_WRITE_PROTECT, FailureKind::ReadOnlyFileSystem, FailureKind::FileAccess},
        {ERROR_GEN_FAILURE, FailureKind::FileAccess, FailureKind::FileAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(excelfile::win32::KindOfWindowsError(c.error), c.engine);
        EXPECT_EQ(fs::KindOfWindowsError(c.error), c.functions);
    }
    // A call that looked for a file finds the file, not the path, missing.
    EXPECT_EQ(fs::KindOfWindowsError(ERROR_FILE_NOT_FOUND, true), FailureKind::NotFound);
}

// The file functions keep the runtime's numbers and words.
TEST(WindowsErrorKinds, TheFileFunctionsFailAsTheRuntimeDoes) {
    struct Case {
        unsigned long error;
        bool fileMissing;
        long number;
        const char* text;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, false, errors::kPermissionDenied, "Permission denied: C:\\x"},
        {ERROR_FILE_NOT_FOUND, true, errors::kFileNotFound, "File not found: C:\\x"},
        {ERROR_FILE_NOT_FOUND, false, errors::kPathNotFound, "Path not found: C:\\x"},
        {ERROR_GEN_FAILURE, false, errors::kPathFileAccessError, "Path/File access error: C:\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            fs::ThrowForWindowsError(c.error, "C:\\x", c.fileMissing);
            ADD_FAILURE() << "nothing was thrown";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Number(), c.number);
            EXPECT_STREQ(failure.what(), c.text);
        }
    }
}

}  // namespace
}  // namespace tolvarin
