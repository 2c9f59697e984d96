#pragma once
// One code point without regard to case, as names are compared: the system's own
// lower-case mapping, the same whatever the user's language settings say.
namespace tolvarin::fs {

char32_t FoldCodePoint(char32_t c);

}  // namespace tolvarin::fs
