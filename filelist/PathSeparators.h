#pragma once
// The clean-up of separators doubled where paths were joined.
#include <string>

namespace tolvarin {

// Pairs of separators become one. On a path written with backslashes (no "/" in it)
// a leading run of backslashes becomes exactly two (a UNC prefix; a single one gains
// a second) and every later pair becomes one, left to right, so three become two.
// On a path with "/" the same holds for "/", except that a leading run becomes one
// "/", as POSIX has no UNC prefix; a backslash is then an ordinary character.
std::string CollapseDoubleBackslashes(const std::string& path);

}  // namespace tolvarin
