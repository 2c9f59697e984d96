#pragma once
// Reading and writing compound files (OLE2) with libgsf. A failure names the file
// and says what is wrong.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/StorageTree.h"

namespace tolvarin::excelfile::cfb {

bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes);
Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName);
std::vector<std::uint8_t> WriteCompoundFile(const Entry& root);

}  // namespace tolvarin::excelfile::cfb
