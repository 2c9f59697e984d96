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

// The dir stream's record ids (MS-OVBA 2.3.4.2), under MS-OVBA's own names.
namespace dirrec {
constexpr std::uint16_t kSysKind = 0x0001;             // PROJECTSYSKIND
constexpr std::uint16_t kLcid = 0x0002;                // PROJECTLCID
constexpr std::uint16_t kCodePage = 0x0003;            // PROJECTCODEPAGE
constexpr std::uint16_t kName = 0x0004;                // PROJECTNAME
constexpr std::uint16_t kDocString = 0x0005;           // PROJECTDOCSTRING
constexpr std::uint16_t kHelpFilePath = 0x0006;        // PROJECTHELPFILEPATH
constexpr std::uint16_t kHelpContext = 0x0007;         // PROJECTHELPCONTEXT
constexpr std::uint16_t kLibFlags = 0x0008;            // PROJECTLIBFLAGS
constexpr std::uint16_t kCompatVersion = 0x004A;       // PROJECTCOMPATVERSION (optional)
constexpr std::uint16_t kVersion = 0x0009;             // PROJECTVERSION: its size says 4, six bytes follow
constexpr std::uint16_t kConstants = 0x000C;           // PROJECTCONSTANTS
constexpr std::uint16_t kReferenceRegistered = 0x000D; // REFERENCEREGISTERED
constexpr std::uint16_t kReferenceProject = 0x000E;    // REFERENCEPROJECT
constexpr std::uint16_t kModules = 0x000F;             // PROJECTMODULES
constexpr std::uint16_t kTerminator = 0x0010;          // the dir stream's end
constexpr std::uint16_t kCookie = 0x0013;              // PROJECTCOOKIE
constexpr std::uint16_t kLcidInvoke = 0x0014;          // PROJECTLCIDINVOKE
constexpr std::uint16_t kReferenceName = 0x0016;       // REFERENCENAME
constexpr std::uint16_t kModuleName = 0x0019;          // MODULENAME
constexpr std::uint16_t kModuleStreamName = 0x001A;    // MODULESTREAMNAME
constexpr std::uint16_t kModuleDocString = 0x001C;     // MODULEDOCSTRING
constexpr std::uint16_t kModuleHelpContext = 0x001E;   // MODULEHELPCONTEXT
constexpr std::uint16_t kModuleProcedural = 0x0021;    // MODULETYPE: a standard module
constexpr std::uint16_t kModuleNonProcedural = 0x0022; // MODULETYPE: a document, class or designer module
constexpr std::uint16_t kModuleReadOnly = 0x0025;      // MODULEREADONLY
constexpr std::uint16_t kModulePrivate = 0x0028;       // MODULEPRIVATE
constexpr std::uint16_t kModuleTerminator = 0x002B;    // a MODULE record's end
constexpr std::uint16_t kModuleCookie = 0x002C;        // MODULECOOKIE
constexpr std::uint16_t kReferenceControl = 0x002F;    // REFERENCECONTROL
constexpr std::uint16_t kReferenceControlExtended = 0x0030;  // REFERENCECONTROL's extended part
constexpr std::uint16_t kModuleOffset = 0x0031;        // MODULEOFFSET
constexpr std::uint16_t kModuleStreamNameUnicode = 0x0032;
constexpr std::uint16_t kReferenceOriginal = 0x0033;   // REFERENCEORIGINAL
constexpr std::uint16_t kConstantsUnicode = 0x003C;
constexpr std::uint16_t kHelpFilePathUnicode = 0x003D;
constexpr std::uint16_t kReferenceNameUnicode = 0x003E;
constexpr std::uint16_t kDocStringUnicode = 0x0040;
constexpr std::uint16_t kModuleNameUnicode = 0x0047;   // MODULENAMEUNICODE
constexpr std::uint16_t kModuleDocStringUnicode = 0x0048;
}  // namespace dirrec

struct DirReference {
    std::string name;    // UTF-8, "" when the reference has no name record
    std::uint16_t kind;  // the dirrec::kReference… id of its record
    std::string libid;   // as stored (MBCS bytes), for registered and project references
};

struct DirModule {
    std::string name;          // UTF-8; the Unicode record where present
    std::string nameBytes;     // the MBCS name exactly as stored
    std::string streamName;    // UTF-8; the Unicode record where present
    std::string docString;     // UTF-8
    std::uint32_t textOffset = 0;
    std::uint32_t helpContext = 0;
    bool procedural = true;    // dirrec::kModuleProcedural rather than kModuleNonProcedural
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

// How closely a dir stream must keep to the order and records MS-OVBA lists.
enum class DirStrictness {
    // As the files in use are written: within each section the records in any
    // order, optional and missing ones alike, records this reader does not know
    // passed over, the closing terminator possibly missing. Every workbook is read so.
    kAsFilesAreWritten,
    // Each section's records in the listed order, the required ones present, no
    // record the format does not list there, the terminator in place: what this
    // engine writes keeps to it.
    kFormatOrder,
};

// Reads the sections in the format's order: project information, references,
// modules, terminator. Throws Failure for records that run past the end, wrong
// fixed sizes, a module count that disagrees with the records, a stream without
// module records, and whatever the strictness does not let pass.
DirStream ParseDir(const Bytes& dir, DirStrictness strictness = DirStrictness::kAsFilesAreWritten);

// What a new MODULE record holds: a standard module, source at offset 0.
struct NewModuleRecord {
    std::string name;  // UTF-8
    int codePage = 1252;
};
// A standard module's record, or (not procedural) a document module's.
Bytes ModuleRecord(const NewModuleRecord& module, bool procedural = true);

// The original bytes with the records spliced in before the terminator, the
// module count raised and the given modules' text offsets set to 0.
Bytes SpliceModules(const Bytes& dir, const DirStream& parsed, const std::vector<NewModuleRecord>& added,
                    const std::vector<std::size_t>& offsetsToZero);

// A complete dir stream for a new project with the given document modules.
Bytes NewDirStream(const std::string& projectName, int codePage, const std::vector<std::string>& documentModules);

}  // namespace tolvarin::excelfile::vba
