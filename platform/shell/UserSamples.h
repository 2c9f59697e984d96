#pragma once
// The sample workbooks are there for a run to change. An installed program keeps
// its own in a folder only the administrator may write, so each user works on
// copies in their own data folder, made once and from then on theirs.
#include <string>

namespace tolvarin::shell {

// `programFolder`/Samples when the user may change files there, or when it is
// missing (the recording of the samples finds nothing then, as before); otherwise
// `userDataFolder`/Samples, copied from the program's samples when it does not
// exist yet. When no copy can be made, the program's own folder: its samples can
// still be listed and read. Without a trailing separator.
std::string UserSamplesFolder(const std::string& programFolder, const std::string& userDataFolder);

}  // namespace tolvarin::shell
