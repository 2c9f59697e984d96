#pragma once
// The encodings a macro source file is read in, and its text as UTF-8.
#include <optional>
#include <string>

namespace tolvarin::cli {

enum class SourceEncoding {
    kDetect,       // a byte order mark says; else UTF-8 when the file is, else Windows-1252
    kUtf8,         // with or without its byte order mark
    kUtf16,        // its byte order mark says which end comes first; without one, the little end
    kWindows1252,  // the code page Excel's editor exports modules in on Western systems
};

// The encoding an --encoding value names: "utf-8", "utf-16" or "windows-1252", in
// any case; nullopt for any other.
std::optional<SourceEncoding> SourceEncodingNamed(const std::string& name);

// Why a source file is not used; nothing has been touched when it is thrown.
struct SourceRefusal {
    std::string why;
};

// The file's text as UTF-8. A stated encoding is decoded strictly: a byte that is
// not of it, or a byte order mark of another, is refused with its offset in the
// file. Detected, a file that holds UTF-8 characters but is not UTF-8 throughout
// is refused the same way rather than read as Windows-1252, which would turn each
// of its UTF-8 characters into two or three others; a file without any is read as
// Windows-1252. Throws SourceRefusal.
std::string DecodeSource(const std::string& bytes, SourceEncoding encoding);

}  // namespace tolvarin::cli
