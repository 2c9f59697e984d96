#pragma once
// The PROJECT stream: text lines in the project's code page that name the modules
// by kind (Module=, Document=, Class=, BaseClass=) and carry the project's id and
// protection values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/excelfile/vba/Compression.h"

namespace tolvarin::excelfile::vba {

struct ProjectItem {
    enum Kind { Standard, Document, Class, Designer } kind;
    std::string nameBytes;  // as stored, in the code page
};

struct ProjectStream {
    std::string id;  // "{...}" as stored, "" when missing
    std::vector<ProjectItem> items;
    std::optional<std::vector<std::uint8_t>> protectionState;  // CMG, decrypted
    std::optional<std::vector<std::uint8_t>> password;         // DPB, decrypted
    std::optional<std::vector<std::uint8_t>> visibility;       // GC, decrypted
    std::string lineEnd = "\r\n";                             // what the stream itself uses

    // Locked for viewing: the project is hidden from the editor behind a password.
    bool LockedForViewing() const;
};

ProjectStream ParseProjectStream(const Bytes& stream);

// The stream with a "Module=<name>" line (names already in the code page) added
// after the last line that lists a module or package, in the stream's own line
// ends; every other byte stays as it was.
Bytes AddModuleLines(const Bytes& stream, const std::vector<std::string>& nameBytes);

// The PROJECT stream of a new, unprotected project.
Bytes NewProjectStream(const std::string& projectId, const std::vector<std::string>& documentNameBytes);

// PROJECTwm: MBCS name, NUL, UTF-16 name, two NULs per module, then two NULs.
Bytes AddNameMapEntries(const Bytes& stream, const std::vector<std::pair<std::string, std::string>>& names);

}  // namespace tolvarin::excelfile::vba
