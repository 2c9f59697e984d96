/*
 * Copies argv unchanged into strings, argv[0] included.
 */
#include "cli/ProgramArguments.h"

namespace tolvarin::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace tolvarin::cli
