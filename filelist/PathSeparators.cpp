#include "filelist/PathSeparators.h"

namespace tolvarin {

namespace {

std::string CollapsePairs(const std::string& text, char separator) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
    }
    return out;
}

}  // namespace

std::string CollapseDoubleBackslashes(const std::string& path) {
    // Where the path has a "/" it is a POSIX path: there "\" may be part of a name.
    const bool posix = path.find('/') != std::string::npos;
    const char separator = posix ? '/' : '\\';
    if (path.empty() || path[0] != separator) return CollapsePairs(path, separator);
    std::size_t rest = 1;
    while (rest < path.size() && path[rest] == separator) ++rest;
    const std::string lead = posix ? "/" : "\\\\";
    return lead + CollapsePairs(path.substr(rest), separator);
}

}  // namespace tolvarin
