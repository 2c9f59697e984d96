/*
 * Builds the engine's failures about one workbook file and sorts errno values into failure kinds.
 * OpenFailure and SaveFailure differ only in the act they record, Open or Save. KindOfErrno lets
 * callers turn a failed system call into the kind those failures carry.
 */
#include "platform/excelfile/FileFailures.h"

#include <cerrno>

namespace tolvarin::excelfile {

Failure OpenFailure(FailureKind kind, const std::string& path, const std::string& what) {
    return Failure(kind, path, what, FailureAct::Open);
}

Failure SaveFailure(FailureKind kind, const std::string& path, const std::string& why) {
    return Failure(kind, path, why, FailureAct::Save);
}

// Several errno values share a kind, and any value not listed falls back to FileAccess.
FailureKind KindOfErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FailureKind::NotFound;
        case EACCES:
        case EPERM:
            return FailureKind::NoPermission;
        case EROFS:
            return FailureKind::ReadOnlyFileSystem;
        // A full disk, an exceeded quota and a file over the size limit all count as DiskFull.
        case ENOSPC:
#ifdef EDQUOT  // Windows' C runtime has no quotas to exceed
        case EDQUOT:
#endif
        case EFBIG:
            return FailureKind::DiskFull;
        case EBUSY:
        case ETXTBSY:
            return FailureKind::InUse;
        case ENOMEM:
            return FailureKind::OverBudget;
        default:
            return FailureKind::FileAccess;
    }
}

}  // namespace tolvarin::excelfile
