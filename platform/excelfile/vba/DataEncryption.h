#pragma once
// The obfuscation the PROJECT stream applies to its protection values (CMG, DPB,
// GC): a seed, a version, a key from the project id, then every byte chained to
// the two before it. Values are written as hexadecimal text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::excelfile::vba {

// The plain bytes of a hexadecimal value, or nothing when the text is not one.
std::optional<std::vector<std::uint8_t>> DecryptProjectValue(std::string_view hex);

// The hexadecimal text of data for a project with the given id ("{...}").
std::string EncryptProjectValue(const std::vector<std::uint8_t>& data, const std::string& projectId,
                                std::uint8_t seed);

}  // namespace tolvarin::excelfile::vba
