// Every kind of failure: the number it shows where the steps and the error report
// see it, and its text, made in one place from the kind and what it is about.
#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/fs/FileSystem.h"

namespace tolvarin {
namespace {

TEST(FailureKinds, EachKindShowsItsNumberAndItsText) {
    const struct {
        FailureKind kind;
        long number;            // about a file or a call
        long openOrSaveNumber;  // the engine's failure to open or save a workbook
        const char* alone;      // the text with neither subject nor detail
        const char* aboutFile;  // the text about "/w/a.xls" without a detail
    } cases[] = {
        {FailureKind::NotAWorkbook, 513, 513, "The file is not an Excel workbook",
         "\"/w/a.xls\": The file is not an Excel workbook."},
        {FailureKind::Damaged, 513, 513, "The workbook is damaged", "\"/w/a.xls\": The workbook is damaged."},
        {FailureKind::ProjectLocked, 50289, 50289, "The VBA project is locked for viewing",
         "The VBA project of \"/w/a.xls\" is locked with a password, so its components and code cannot be read or "
         "changed. Unlock it in Excel's editor first."},
        {FailureKind::CannotHoldMacros, 513, 513, "The workbook's format cannot hold macros",
         "\"/w/a.xls\": The workbook's format cannot hold macros."},
        {FailureKind::Unsupported, 513, 513, "The workbook is of a kind the engine does not handle",
         "\"/w/a.xls\": The workbook is of a kind the engine does not handle."},
        {FailureKind::InUse, 513, 513, "The file is in use by another program",
         "\"/w/a.xls\": The file is in use by another program."},
        {FailureKind::ChangedElsewhere, 513, 513, "The file was changed by another program",
         "\"/w/a.xls\": The file was changed by another program."},
        {FailureKind::NotFound, 53, 513, "File not found", "File not found: /w/a.xls"},
        {FailureKind::PathNotFound, 76, 513, "Path not found", "Path not found: /w/a.xls"},
        {FailureKind::NoPermission, 70, 513, "Permission denied", "Permission denied: /w/a.xls"},
        {FailureKind::ReadOnlyFileSystem, 513, 513, "The file system is mounted read-only",
         "\"/w/a.xls\": The file system is mounted read-only."},
        {FailureKind::DiskFull, 513, 513, "The disk is full", "\"/w/a.xls\": The disk is full."},
        {FailureKind::FileAccess, 75, 513, "Path/File access error", "Path/File access error: /w/a.xls"},
        {FailureKind::OverBudget, 513, 513, "The workbook is larger than the engine reads",
         "\"/w/a.xls\": The workbook is larger than the engine reads."},
        {FailureKind::AccessRefused, 1004, 1004, "Programmatic access to Visual Basic Project is not trusted",
         "\"/w/a.xls\": Programmatic access to Visual Basic Project is not trusted."},
        {FailureKind::NoSuchProcedure, 35, 513, "Sub or Function not defined",
         "\"/w/a.xls\": Sub or Function not defined."},
        {FailureKind::InvalidCall, 5, 513, "Invalid procedure call or argument",
         "\"/w/a.xls\": Invalid procedure call or argument."},
        {FailureKind::SubscriptOutOfRange, 9, 513, "Subscript out of range", "\"/w/a.xls\": Subscript out of range."},
        {FailureKind::ObjectNotSet, 91, 513, "Object variable or With block variable not set",
         "\"/w/a.xls\": Object variable or With block variable not set."},
        {FailureKind::CannotCreateObject, 429, 513, "ActiveX component can't create object",
         "\"/w/a.xls\": ActiveX component can't create object."},
        {FailureKind::Overflow, 6, 513, "Overflow", "\"/w/a.xls\": Overflow."},
        {FailureKind::DialogResultTooLong, 20476, 513, "The file names chosen do not fit",
         "\"/w/a.xls\": The file names chosen do not fit."},
        {FailureKind::Internal, 513, 513, "The engine failed", "\"/w/a.xls\": The engine failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alone);
        const Failure alone(c.kind, {}, {});
        EXPECT_EQ(alone.Kind(), c.kind);
        EXPECT_EQ(alone.Number(), c.number);
        EXPECT_STREQ(alone.what(), c.alone);
        EXPECT_STREQ(Failure(c.kind, "/w/a.xls", {}).what(), c.aboutFile);
        EXPECT_EQ(excelfile::OpenFailure(c.kind, "/w/a.xls", "why").Number(), c.openOrSaveNumber);
        EXPECT_EQ(excelfile::SaveFailure(c.kind, "/w/a.xls", "why").Number(), c.openOrSaveNumber);
        // The kind a number stands for comes back from the number, so a failure raised
        // by number (the runtime's, a double's) is decided on as one made with its kind.
        if (c.number != errors::kEngineFailure) EXPECT_EQ(KindOfNumber(c.number), c.kind);
    }
    EXPECT_EQ(KindOfNumber(errors::kEngineFailure), FailureKind::Internal);
    EXPECT_EQ(KindOfNumber(7), FailureKind::Numbered);
    EXPECT_EQ(Failure(7, "Out of memory").Number(), 7);
    EXPECT_STREQ(Failure(7, "Out of memory").what(), "Out of memory");
}

// How a detail reads beside its subject, by what the failing call was doing.
TEST(FailureKinds, TheDetailReadsAfterItsSubject) {
    const struct {
        Failure failure;
        const char* text;
    } cases[] = {
        {excelfile::OpenFailure(FailureKind::NotFound, "/w/a.xls", "the file does not exist"),
         "\"/w/a.xls\" cannot be opened: the file does not exist."},
        {excelfile::SaveFailure(FailureKind::DiskFull, "/w/a.xls", "the new content could not be written (No space)"),
         "\"/w/a.xls\" could not be saved: the new content could not be written (No space). The file was left as it "
         "was."},
        {Failure(FailureKind::NoPermission, "/w/a.xls", "is read-only and cannot be saved"),
         "\"/w/a.xls\" is read-only and cannot be saved."},
        {Failure(FailureKind::Damaged, {}, "the VBA project is damaged: its dir stream ends early"),
         "The VBA project is damaged: its dir stream ends early."},
        {Failure(FailureKind::Damaged, {}, "the VBA project is damaged: its dir stream ends early").About("/w/a.xls"),
         "\"/w/a.xls\": the VBA project is damaged: its dir stream ends early."},
        {fs::FileSystemFailure(FailureKind::PathNotFound, "/w/gone"), "Path not found: /w/gone"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.failure.what(), c.text);
}

// A failure found inside a workbook by a layer that did not know its path is told
// about the path once; one that names its subject already keeps it.
TEST(FailureKinds, AboutAddsTheSubjectOnceAndKeepsKindAndNumber) {
    const Failure inner(FailureKind::ProjectLocked, {}, "the VBA project is locked for viewing; it cannot be changed");
    const Failure about = inner.About("/w/a.xls");
    EXPECT_EQ(about.Kind(), FailureKind::ProjectLocked);
    EXPECT_EQ(about.Number(), errors::kProjectLocked);
    EXPECT_EQ(about.Subject(), "/w/a.xls");
    EXPECT_EQ(about.Detail(), inner.Detail());
    EXPECT_STREQ(about.About("/w/b.xls").what(), about.what());

    const Failure numbered(errors::kAccessRefused, "Programmatic access to Visual Basic Project is not trusted");
    EXPECT_EQ(numbered.About("/w/a.xls").Number(), errors::kAccessRefused);
    EXPECT_EQ(numbered.About("/w/a.xls").Kind(), FailureKind::AccessRefused);
}

}  // namespace
}  // namespace tolvarin
