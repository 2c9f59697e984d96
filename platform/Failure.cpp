/*
 * Each failure kind's number, fallback text and expected flag come from one table, which
 * ContractNumber, KindOfNumber and IsExpectedCondition search by kind or number. FailureMessage
 * builds a failure's text from its kind, act, subject and detail. A Failure gets that text once,
 * when it is constructed. About builds a new Failure, and so new text, when a subject is added
 * later.
 */
#include "platform/Failure.h"

#include <utility>

namespace tolvarin {

namespace {

struct KindFacts {
    FailureKind kind;
    long number;       // outside the opening and saving of a workbook
    const char* text;  // when there is neither subject nor detail
    // A condition of the file or the system that the user can see and act on, told
    // plainly; the rest are faults, reported with where they happened.
    bool expected;
};

// One row per kind: the number it shows and its text when nothing more is known.
constexpr KindFacts kKinds[] = {
    {FailureKind::NotAWorkbook, errors::kEngineFailure, "The file is not an Excel workbook", true},
    {FailureKind::Damaged, errors::kEngineFailure, "The workbook is damaged", true},
    {FailureKind::ProjectLocked, errors::kProjectLocked, "The VBA project is locked for viewing", true},
    {FailureKind::CannotHoldMacros, errors::kEngineFailure, "The workbook's format cannot hold macros", true},
    {FailureKind::Unsupported, errors::kEngineFailure, "The workbook is of a kind the engine does not handle", true},
    {FailureKind::InUse, errors::kEngineFailure, "The file is in use by another program", true},
    {FailureKind::ChangedElsewhere, errors::kEngineFailure, "The file was changed by another program", true},
    {FailureKind::NotFound, errors::kFileNotFound, "File not found", true},
    {FailureKind::PathNotFound, errors::kPathNotFound, "Path not found", true},
    {FailureKind::NoPermission, errors::kPermissionDenied, "Permission denied", true},
    {FailureKind::ReadOnlyFileSystem, errors::kEngineFailure, "The file system is mounted read-only", true},
    {FailureKind::DiskFull, errors::kEngineFailure, "The disk is full", true},
    {FailureKind::FileAccess, errors::kPathFileAccessError, "Path/File access error", true},
    {FailureKind::OverBudget, errors::kEngineFailure, "The workbook is larger than the engine reads", true},
    {FailureKind::AccessRefused, errors::kAccessRefused, "Programmatic access to Visual Basic Project is not trusted", false},
    {FailureKind::NoSuchProcedure, errors::kProcedureNotDefined, "Sub or Function not defined", false},
    {FailureKind::InvalidCall, errors::kInvalidProcedureCall, "Invalid procedure call or argument", false},
    {FailureKind::SubscriptOutOfRange, errors::kSubscriptOutOfRange, "Subscript out of range", false},
    {FailureKind::ObjectNotSet, errors::kObjectNotSet, "Object variable or With block variable not set", false},
    {FailureKind::CannotCreateObject, errors::kCannotCreateObject, "ActiveX component can't create object", false},
    {FailureKind::Overflow, errors::kOverflow, "Overflow", false},
    {FailureKind::DialogResultTooLong, errors::kDialogResultTooLong, "The file names chosen do not fit", false},
    {FailureKind::Internal, errors::kEngineFailure, "The engine failed", false},
    {FailureKind::Numbered, errors::kEngineFailure, "Application-defined or object-defined error", false},
};

// Linear search over the table's 24 rows, one for each enum value.
const KindFacts& FactsOf(FailureKind kind) {
    for (const KindFacts& facts : kKinds)
        if (facts.kind == kind) return facts;
    // Only a value with no row gets here; it takes the last row's facts, which are Numbered's, so
    // that row must stay last.
    return kKinds[std::size(kKinds) - 1];
}

// The runtime's file functions name the path after their own text.
bool IsFileFunctionKind(FailureKind kind) {
    // These kinds print as the runtime's own text followed by the path, unquoted, e.g. "File not
    // found: a.xls".
    return kind == FailureKind::NotFound || kind == FailureKind::PathNotFound || kind == FailureKind::NoPermission ||
           kind == FailureKind::FileAccess;
}

std::string Quoted(const std::string& subject) { return "\"" + subject + "\""; }

std::string Capitalized(std::string clause) {
    // Only an ASCII lowercase first letter is raised; a clause starting with a digit, a quote or a
    // non-ASCII byte is returned unchanged.
    if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
    return clause;
}

}  // namespace

long ContractNumber(FailureKind kind, FailureAct act) {
    // During Open or Save most kinds show 513, e.g. NotFound gives 513 there but 53 otherwise.
    // ProjectLocked (50289) and AccessRefused (1004) keep their own numbers, since callers act on
    // them.
    const bool ofTheEngine = act == FailureAct::Open || act == FailureAct::Save;
    if (ofTheEngine && kind != FailureKind::ProjectLocked && kind != FailureKind::AccessRefused)
        return errors::kEngineFailure;
    return FactsOf(kind).number;
}

bool IsExpectedCondition(FailureKind kind) { return FactsOf(kind).expected; }

FailureKind KindOfNumber(long number) {
    // Many rows share 513, so 513 maps to Internal rather than to the first such row
    // (NotAWorkbook). Other numbers find their row, e.g. 53 gives NotFound; 1234 gives Numbered.
    if (number == errors::kEngineFailure) return FailureKind::Internal;
    for (const KindFacts& facts : kKinds)
        if (facts.number == number && facts.number != errors::kEngineFailure) return facts.kind;
    return FailureKind::Numbered;
}

std::string FailureMessage(FailureKind kind, FailureAct act, const std::string& subject, const std::string& detail) {
    // A given detail replaces the table text entirely; the two never appear together.
    const std::string what = detail.empty() ? std::string(FactsOf(kind).text) : detail;
    switch (act) {
        case FailureAct::Open:
            return Quoted(subject) + " cannot be opened: " + what + ".";
        case FailureAct::Save:
            return Quoted(subject) + " could not be saved: " + what + ". The file was left as it was.";
        case FailureAct::Within:
            return Quoted(subject) + ": " + what + ".";
        case FailureAct::None:
            break;
    }
    // With no subject, table text is shown bare ("Overflow"); a detail gets capitalized and a full
    // stop ("the disk is full" gives "The disk is full.").
    if (subject.empty()) return Capitalized(what) + (detail.empty() ? "" : ".");
    if (detail.empty() && kind == FailureKind::ProjectLocked)
        return "The VBA project of " + Quoted(subject) +
               " is locked with a password, so its components and code cannot be read or changed. Unlock it in "
               "Excel's editor first.";
    // E.g. DiskFull about "a.xls" gives "\"a.xls\": The disk is full."
    if (detail.empty()) return IsFileFunctionKind(kind) ? what + ": " + subject : Quoted(subject) + ": " + what + ".";
    // The detail reads as a predicate of the quoted subject: "\"a.xls\" cannot be found."
    return Quoted(subject) + " " + detail + ".";
}

// The base is initialized before the members, so the message is built from the parameters before
// subject and detail are moved out of them.
Failure::Failure(FailureKind kind, std::string subject, std::string detail, FailureAct act)
    : std::runtime_error(FailureMessage(kind, act, subject, detail)),
      kind_(kind),
      act_(act),
      subject_(std::move(subject)),
      detail_(std::move(detail)) {}

// Act stays None and subject empty; number_ keeps the given number, so Failure(53, d) has kind
// NotFound and Number() 53 even where ContractNumber would differ.
Failure::Failure(long number, const std::string& description)
    : std::runtime_error(description), kind_(KindOfNumber(number)), detail_(description), number_(number) {}

Failure Failure::About(const std::string& subject) const {
    // A failure that already names a subject is returned unchanged, so wrapping it at several
    // layers keeps the innermost subject.
    if (!subject_.empty()) return *this;
    // None becomes Within, giving "\"path\": detail." instead of the subject-less form.
    Failure about(kind_, subject, detail_, act_ == FailureAct::None ? FailureAct::Within : act_);
    about.number_ = number_;
    return about;
}

}  // namespace tolvarin
