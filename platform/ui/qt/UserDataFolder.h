#pragma once
// Where the user's data lives, as the toolkit's standard paths name it.
#include <string>

namespace tolvarin::shell {

// This program's folder among the user's data ($XDG_DATA_HOME/tolvarin, by default
// ~/.local/share/tolvarin); it need not exist yet. Empty when the user has no home.
std::string UserDataFolder();

}  // namespace tolvarin::shell
