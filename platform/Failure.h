#pragma once
// A failure as the system reports it. Code that decides what to do next looks at
// its kind; its number is what the failure shows at the contract (the steps and
// the error report), the way an automation call fails.
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvarin {

// What went wrong, whatever the layer or the system that found it.
//
// How a layer builds a failure: Failure(kind, subject, detail), the subject being
// the path (or name) the failure is about and the detail a clause that reads after
// it ("its folder cannot be opened (...)"), or "" where the kind says it all. A
// file-system layer turns its system's error codes into kinds in one function
// (ThrowForErrno in platform/fs/PosixFileSystem.cpp for POSIX errno values) and
// throws FileSystemFailure(kind, path); the engine's failures about a workbook
// are built by OpenFailure/SaveFailure in platform/excelfile/FileFailures.h.
enum class FailureKind {
    // The workbook's content.
    NotAWorkbook,      // no Excel workbook at all
    Damaged,           // a workbook, but its bytes do not hold together
    ProjectLocked,     // its code project is protected
    CannotHoldMacros,  // its format has no place for macros
    Unsupported,       // a workbook of a kind the engine does not handle (encrypted, too old)
    // The file among other programs.
    InUse,             // another program or run holds it open or is saving it
    ChangedElsewhere,  // changed, replaced or removed by another program while it was worked on
    // The file system.
    NotFound,            // no such file
    PathNotFound,        // no such folder, or a path that cannot lead anywhere
    NoPermission,        // the user may not read or change it
    ReadOnlyFileSystem,  // mounted read-only
    DiskFull,            // no room left
    FileAccess,          // any other refusal of the file system
    // Limits.
    OverBudget,  // more bytes, parts or work than the engine takes on for one workbook
    // The automation calls' own failures.
    AccessRefused,        // access to code projects refused
    NoSuchProcedure,      // no procedure of that name and kind in the module
    InvalidCall,          // an argument a call does not take
    SubscriptOutOfRange,  // an index or name not in the collection
    ObjectNotSet,         // a call on an object the caller does not hold
    CannotCreateObject,   // no application could be made
    Overflow,             // a value too large for where it goes
    DialogResultTooLong,  // a file dialog's result does not fit its buffer
    // The rest.
    Internal,  // the engine's own fault, or one it cannot tell apart
    Numbered,  // a failure raised with only a number (by the runtime or an automation double)
};

// How the failure stands to its subject, which decides how its text reads.
enum class FailureAct {
    None,    // about the subject itself: "\"SUBJECT\" DETAIL."; without a subject, the detail alone
    Within,  // found inside the subject by a layer that did not know it: "\"SUBJECT\": DETAIL."
    Open,    // opening the workbook SUBJECT failed
    Save,    // saving the workbook SUBJECT failed, and it was left as it was
};

// The numbers other code and the error report show. kEngineFailure must stay apart
// from kAccessRefused, which leads to the question about access to code projects.
namespace errors {
constexpr long kInvalidProcedureCall = 5;
constexpr long kOverflow = 6;
constexpr long kSubscriptOutOfRange = 9;
constexpr long kProcedureNotDefined = 35;     // no procedure of that name and kind in the module
constexpr long kFileNotFound = 53;
constexpr long kPermissionDenied = 70;
constexpr long kPathFileAccessError = 75;
constexpr long kPathNotFound = 76;
constexpr long kObjectNotSet = 91;
constexpr long kCannotCreateObject = 429;
constexpr long kAccessRefused = 1004;         // access to code projects refused
constexpr long kDialogResultTooLong = 20476;  // file dialog result does not fit its buffer
constexpr long kProjectLocked = 50289;        // the code project is protected
constexpr long kEngineFailure = 513;          // the first number free for a program's own failures
}  // namespace errors

// The number a failure of this kind shows. Every failure of opening or saving a
// workbook is the engine's own (513) unless its project is locked; a failure of the
// file functions shows the runtime's number for its kind.
long ContractNumber(FailureKind kind, FailureAct act = FailureAct::None);

// The kind of a failure known only by its number; Numbered for a number without one.
FailureKind KindOfNumber(long number);

// True for a condition of the file or the system that the user can tell and act
// on (not a workbook, locked, in use, no permission, ...): shown as a plain
// message. False for a fault nothing the user did explains, which is reported
// with where it happened.
bool IsExpectedCondition(FailureKind kind);

// The one place a failure's text is made from what it is about.
std::string FailureMessage(FailureKind kind, FailureAct act, const std::string& subject, const std::string& detail);

class Failure : public std::runtime_error {
public:
    // detail: a clause, no capital needed and no full stop.
    Failure(FailureKind kind, std::string subject, std::string detail, FailureAct act = FailureAct::None);
    // Raised with a number and a text, as the runtime and automation calls raise
    // them: the kind is the number's, and the number is kept as given.
    Failure(long number, const std::string& description);

    FailureKind Kind() const { return kind_; }
    FailureAct Act() const { return act_; }
    const std::string& Subject() const { return subject_; }
    const std::string& Detail() const { return detail_; }
    long Number() const { return number_ ? *number_ : ContractNumber(kind_, act_); }

    // The same failure about subject, where it did not yet name what it is about.
    Failure About(const std::string& subject) const;

private:
    FailureKind kind_;
    FailureAct act_ = FailureAct::None;
    std::string subject_;
    std::string detail_;
    std::optional<long> number_;
};

}  // namespace tolvarin
