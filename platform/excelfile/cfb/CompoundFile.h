#pragma once
// Reading and writing compound files (OLE2), by our own code: the reader checks
// and reads the directory and every stream (Directory.h), the writer lays a tree
// out afresh (CompoundFileWriter.cpp). A failure names the file and says what is
// wrong.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/FileBytes.h"
#include "platform/excelfile/cfb/StorageTree.h"

namespace tolvarin::excelfile::cfb {

// The signature that starts every compound file; its first bytes tell one.
constexpr std::size_t kSignatureLength = 8;
inline constexpr std::array<std::uint8_t, kSignatureLength> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes);
Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName);
Entry ReadCompoundFile(const FileBytes& file, const std::string& displayName);
std::vector<std::uint8_t> WriteCompoundFile(const Entry& root);
// Writes straight into an open file, so a large workbook is not held twice in
// memory. Throws Failure, before writing anything, for a tree no compound file can
// hold. A write the file does not take leaves its error indicator set (ferror)
// and nothing more is written: the caller, which flushes the file, reports it.
void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName);

}  // namespace tolvarin::excelfile::cfb
