#pragma once
// File names are UTF-8 text; a POSIX name may still hold bytes that are not.
#include <optional>
#include <string>
#include <string_view>

namespace tolvarin::fs {

// The code points of a UTF-8 text; nothing when it is not well-formed UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

// The code points of a name compared without regard to case. A byte that is not
// part of well-formed UTF-8 stands for itself and equals only itself.
std::u32string FoldedName(std::string_view text);

}  // namespace tolvarin::fs
