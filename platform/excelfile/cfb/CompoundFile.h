#pragma once
// Reading and writing compound files (OLE2) with libgsf. A failure names the file
// and says what is wrong.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/FileBytes.h"
#include "platform/excelfile/cfb/StorageTree.h"

namespace tolvarin::excelfile::cfb {

// The signature that starts every compound file; its first bytes tell one.
constexpr std::size_t kSignatureLength = 8;
bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes);
Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName);
Entry ReadCompoundFile(const FileBytes& file, const std::string& displayName);
std::vector<std::uint8_t> WriteCompoundFile(const Entry& root);
// Writes straight into an open file, so a large workbook is not held twice in
// memory. Throws Failure when a write fails; the file's contents are then undefined.
void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName);

}  // namespace tolvarin::excelfile::cfb
