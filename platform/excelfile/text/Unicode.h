#pragma once
// Text inside the engine is UTF-8; the formats store names and some texts as
// UTF-16LE. These are the only converters between the two and the only name
// comparisons, so every reader and writer applies the same rule. Input that is
// not well-formed is refused (nullopt or false), never patched with a
// replacement character: a name changed on reading would be written back changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::excelfile::text {

// U+0000 counts as malformed: no name or text the formats store holds one.
bool IsValidUtf8(std::string_view text);

// The offset of the first byte that is no part of a well-formed UTF-8 character,
// or nullopt when every byte is. Here U+0000 is well-formed: whether a text may hold
// one is the caller's rule, with a message of its own.
std::optional<std::size_t> FirstNonUtf8Byte(std::string_view bytes);

// True when the bytes hold at least one well-formed UTF-8 character of two or more
// bytes: a sign that they were written as UTF-8, even where another byte is not.
bool HoldsMultiByteUtf8(std::string_view bytes);

// UTF-16 code units (or UTF-16LE bytes) to UTF-8; nullopt for an unpaired
// surrogate, an embedded U+0000 and an odd number of bytes.
std::optional<std::string> Utf8FromUtf16(const std::vector<std::uint16_t>& units);
std::optional<std::string> Utf8FromUtf16Le(const std::uint8_t* data, std::size_t size);

// UTF-8 to UTF-16 code units (or UTF-16LE bytes); nullopt when the text is not
// UTF-8 or holds U+0000.
std::optional<std::vector<std::uint16_t>> Utf16FromUtf8(std::string_view utf8);
std::optional<std::vector<std::uint8_t>> Utf16LeFromUtf8(std::string_view utf8);
// How many UTF-16 code units the text takes; nullopt as for Utf16FromUtf8.
std::optional<std::size_t> Utf16Length(std::string_view utf8);

// The code point that starts at byte `at` of valid UTF-8 text, and its length in bytes.
char32_t CodePointAt(std::string_view validUtf8, std::size_t at, std::size_t& length);

// Appends one code point; false (and nothing appended) for a surrogate or a
// value beyond U+10FFFF.
bool AppendCodePoint(std::string& out, char32_t code);

// VBA names (modules, procedures, projects) are the same when they differ only
// in case, character by character, as the VBA editor compares them. Text that is
// not UTF-8 equals nothing but itself.
bool SameVbaName(std::string_view a, std::string_view b);
// The key under which a lookup by hash finds a VBA name: two names have the same key
// exactly when SameVbaName holds for them (each character upper-cased as that
// comparison does it).
std::string VbaNameKey(std::string_view name);

// A VBA identifier's shape, as the editor takes a module's name: a letter, then
// letters, digits and underscores, letters and digits of any script. Whether the
// word is reserved is the language's business (vba::IsReservedIdentifier).
bool IsVbaIdentifier(std::string_view text);

// The order of names in a compound-file directory (MS-CFB 2.6.4): the shorter
// name in UTF-16 code units first, then code unit by code unit after simple
// upper-casing. Negative, zero or positive as a is before, equal to or after b.
int CompareCompoundFileNames(std::string_view a, std::string_view b);
inline bool SameCompoundFileName(std::string_view a, std::string_view b) {
    return CompareCompoundFileNames(a, b) == 0;
}
// The key under which a lookup by hash finds a compound-file name: two names have
// the same key exactly when SameCompoundFileName holds for them.
std::string CompoundFileNameKey(std::string_view name);

// ZIP package part names (ECMA-376 Part 2, 9.1.1.1) match regardless of ASCII case.
bool SamePartName(std::string_view a, std::string_view b);

}  // namespace tolvarin::excelfile::text
