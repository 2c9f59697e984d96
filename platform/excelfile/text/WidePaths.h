#pragma once
// Windows takes names in any script only through its UTF-16 calls; inside the
// program every path is UTF-8. Windows builds only.
#include <string>

namespace tolvarin::excelfile::text {

// UTF-16 from UTF-8; text that is not UTF-8 gives "".
std::wstring Wide(const std::string& utf8);
// UTF-8 from UTF-16, unpaired surrogates as U+FFFD.
std::string Narrow(const std::wstring& wide);

// The full path in the form that lifts the length limit ("\\?\C:\..." or
// "\\?\UNC\server\share\..."): relative paths made absolute, "/" and "\" both
// taken, "." and ".." resolved. "" when the path cannot be made full.
std::wstring LongPath(const std::string& utf8Path);

// The path as people write it again: without the "\\?\" prefix.
std::string DisplayPath(const std::wstring& longPath);

// The system's text for an error code from GetLastError, without the line break.
std::string SystemMessage(unsigned long error);

}  // namespace tolvarin::excelfile::text
