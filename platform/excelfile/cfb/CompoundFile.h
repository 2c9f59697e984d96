#pragma once
// Reading and writing compound files (OLE2), by our own code: the reader checks
// and reads the directory and every stream (Directory.h), the editor changes a
// file to hold a tree and keeps every byte the change does not need
// (CompoundFileEditor.cpp). A failure names the file and says what is wrong.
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
// Up to this size a file costs less read whole in one call than sector by sector,
// and holding it whole beside its streams costs little.
constexpr std::uint64_t kReadWholeAtMost = 1 << 20;

// A new compound file holding the tree: version 3 (512-byte sectors) or 4
// (4,096-byte sectors).
std::vector<std::uint8_t> WriteCompoundFile(const Entry& root, unsigned version = 3);
void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName);

// The original file as the tree would have it: every byte as it was, except the
// sectors of streams whose bytes differ or that are new, the sectors and entries
// freed (zeroed), the allocation tables, directory entries and header fields that
// change; free sectors at the end are cut off. The original must be a compound
// file the reader takes (it is read and checked again here).
//
// Writes straight into an open file, so a large workbook is not held twice in
// memory. Throws Failure, before writing anything, for a tree no compound file can
// hold. A write the file does not take leaves its error indicator set (ferror)
// and nothing more is written: the caller, which flushes the file, reports it.
void EditCompoundFile(const FileBytes& original, const Entry& root, std::FILE* file, const std::string& displayName);
std::vector<std::uint8_t> EditCompoundFile(const FileBytes& original, const Entry& root, const std::string& displayName);

}  // namespace tolvarin::excelfile::cfb
