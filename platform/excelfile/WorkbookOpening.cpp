/*
 * Opens a workbook file for the engine. The extension is only checked against the format table,
 * while the container is chosen from the file's first bytes, so a compound file named .xlsx still
 * opens as a compound workbook. A file no larger than cfb::kReadWholeAtMost is read once, whole; a
 * larger one is read from its descriptor. The bytes then go to the compound or package opener, and
 * the OriginalFile and any lock file are attached to the result.
 */
#include "platform/excelfile/WorkbookOpening.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/excelfile/text/Utf8Path.h"

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/LockFiles.h"
#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/WorkbookFormatTable.h"
#include "platform/excelfile/WorkbookFormats.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/ooxml/ZipPackage.h"
#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::excelfile {

namespace {


}  // namespace

std::unique_ptr<WorkbookFile> OpenWorkbookFile(const std::string& path, FileAccess access) {
    // Lowered so that "Book.XLS" gives ".xls" and matches the lower-case rows of the format table.
    const std::string extension = text::AsciiLower(text::Utf8FromPath(text::PathFromUtf8(path).extension()));
    auto original = std::make_shared<OriginalFile>(path, access);
    if (FormatOfExtension(extension) == nullptr)
        throw OpenFailure(FailureKind::NotAWorkbook, path, "\"" + extension + "\" is not a workbook format the engine handles (" +
                                    HandledExtensions() + ")");
    // A small file is read once, whole; a large compound file is read as its
    // reader needs it, and a package is unpacked from memory.
    const std::uint64_t size = static_cast<std::uint64_t>(original->Identity().st_size);
    std::vector<std::uint8_t> whole;
    // `whole` stays empty for a large file, and that emptiness is what later steps test to choose
    // the descriptor-backed reader.
    if (size <= cfb::kReadWholeAtMost) whole = original->ReadAll();
    const cfb::FileBytes onDisk = whole.empty() ? cfb::FileBytes(original->Descriptor(), size) : cfb::FileBytes(whole);
    // Reads no more than the file holds, so a file shorter than the signature gives a shorter
    // start instead of reading past its end.
    const std::vector<std::uint8_t> start =
        onDisk.Read(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, cfb::kSignatureLength)), path);
    std::unique_ptr<WorkbookFile> file;
    if (cfb::LooksLikeCompoundFile(start))
        file = whole.empty() ? OpenCompoundWorkbook(path, onDisk) : OpenCompoundWorkbook(path, std::move(whole));
    else if (ooxml::ZipPackage::LooksLikeZip(start))
        file = OpenPackageWorkbook(path, whole.empty() ? original->ReadAll() : std::move(whole));
    else
        throw OpenFailure(FailureKind::NotAWorkbook, path, "it is not an Excel workbook (neither a compound file nor a ZIP package)");
    // Set only after the opener returns, so neither opener can use the original file or lock file.
    file->original_ = std::move(original);
    file->lockFile_ = FindLockFile(path);
    return file;
}

}  // namespace tolvarin::excelfile
