#pragma once
// Base64 with the standard alphabet and "=" padding, for values kept in the settings.
#include <optional>
#include <string>

namespace tolvarin {

std::string EncodeBase64(const std::string& bytes);

// The bytes, or nothing when the text holds a character outside the alphabet or a
// "=" anywhere but as the last one or two characters of a text whose length is a
// multiple of four. Without padding the text may end anywhere; bits that make no
// whole byte are dropped.
std::optional<std::string> DecodeBase64(const std::string& text);

}  // namespace tolvarin
