#pragma once
// A failure as the system reports it: a number and a description, the way an
// automation call fails. Every layer throws these; the step runner reports them.
#include <stdexcept>
#include <string>

namespace tolvarin {

class Failure : public std::runtime_error {
public:
    Failure(long number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    long Number() const { return number_; }

private:
    long number_;
};

// The numbers other code tests for. The engine's own failures use kEngineFailure
// unless a better-known number fits; it must stay apart from kAccessRefused, which
// leads to the question about access to code projects.
namespace errors {
constexpr long kInvalidProcedureCall = 5;
constexpr long kOverflow = 6;
constexpr long kSubscriptOutOfRange = 9;
constexpr long kProcedureNotDefined = 35;     // no procedure of that name and kind in the module
constexpr long kFileNotFound = 53;
constexpr long kPermissionDenied = 70;
constexpr long kPathNotFound = 76;
constexpr long kObjectNotSet = 91;
constexpr long kCannotCreateObject = 429;
constexpr long kAccessRefused = 1004;         // access to code projects refused
constexpr long kDialogResultTooLong = 20476;  // file dialog result does not fit its buffer
constexpr long kProjectLocked = 50289;        // the code project is protected
constexpr long kEngineFailure = 513;          // the first number free for a program's own failures
}  // namespace errors

}  // namespace tolvarin
