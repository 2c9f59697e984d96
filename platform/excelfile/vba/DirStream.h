#pragma once
// The decompressed dir stream: project information, references and the module
// records. Reading keeps the record positions so a rewrite can splice new module
// records into the original bytes and change nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/excelfile/vba/Compression.h"

namespace tolvarin::excelfile::vba {

struct DirReference {
    std::string name;    // UTF-8, "" when the reference has no name record
    std::uint16_t kind;  // 0x000D registered, 0x000E project, 0x002F control, 0x0033 original
    std::string libid;   // as stored (MBCS bytes), for registered and project references
};

struct DirModule {
    std::string name;          // UTF-8; the Unicode record where present
    std::string nameBytes;     // the MBCS name exactly as stored
    std::string streamName;    // UTF-8; the Unicode record where present
    std::string docString;     // UTF-8
    std::uint32_t textOffset = 0;
    std::uint32_t helpContext = 0;
    bool procedural = true;    // MODULETYPE 0x0021; 0x0022 is a document, class or designer module
    bool readOnly = false;
    bool isPrivate = false;
    std::size_t offsetAt = 0;  // position of the TextOffset value in the dir bytes
};

struct DirStream {
    std::uint32_t sysKind = 0;
    std::uint32_t lcid = 0;
    int codePage = 1252;
    std::string projectName;   // UTF-8
    std::string docString;     // UTF-8
    std::string helpFile;      // UTF-8
    std::string constants;     // UTF-8
    std::uint32_t versionMajor = 0;
    std::uint16_t versionMinor = 0;
    std::vector<DirReference> references;
    std::vector<DirModule> modules;

    std::size_t moduleCountAt = 0;  // position of the PROJECTMODULES Count value
    std::size_t terminatorAt = 0;   // position of the closing 0x0010 record (or the end)
};

// Throws Failure for records that run past the end, wrong fixed sizes, a module
// count that disagrees with the records, or a stream without module records.
DirStream ParseDir(const Bytes& dir);

// What a new MODULE record holds: a standard module, source at offset 0.
struct NewModuleRecord {
    std::string name;  // UTF-8
    int codePage = 1252;
};
Bytes ModuleRecord(const NewModuleRecord& module);

// The original bytes with the records spliced in before the terminator, the
// module count raised and the given modules' text offsets set to 0.
Bytes SpliceModules(const Bytes& dir, const DirStream& parsed, const std::vector<NewModuleRecord>& added,
                    const std::vector<std::size_t>& offsetsToZero);

// A complete dir stream for a new project with the given document modules.
Bytes NewDirStream(const std::string& projectName, int codePage, const std::vector<std::string>& documentModules);

}  // namespace tolvarin::excelfile::vba
