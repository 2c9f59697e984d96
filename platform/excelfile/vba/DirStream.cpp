#include "platform/excelfile/vba/DirStream.h"

#include <cstdio>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"

namespace tolvarin::excelfile::vba {

namespace {

[[noreturn]] void Damaged(const std::string& what) {
    throw Failure(errors::kEngineFailure, "The VBA project is damaged: its dir stream " + what + ".");
}

std::string Hex16(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void PutU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
void PutRecord(Bytes& out, std::uint16_t id, const Bytes& data) {
    PutU16(out, id);
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}
void PutRecord(Bytes& out, std::uint16_t id, const std::string& data) {
    PutRecord(out, id, Bytes(data.begin(), data.end()));
}
Bytes U32Bytes(std::uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return b;
}
Bytes U16Bytes(std::uint16_t v) {
    Bytes b;
    PutU16(b, v);
    return b;
}

// A record's value must have the size the format fixes for it.
void NeedSize(std::uint16_t id, std::uint32_t size, std::uint32_t wanted) {
    if (size < wanted)
        Damaged("has a record " + Hex16(id) + " of " + std::to_string(size) + " bytes where " +
                std::to_string(wanted) + " are needed");
}

}  // namespace

DirStream ParseDir(const Bytes& dir) {
    DirStream result;
    bool haveCount = false;
    std::uint16_t count = 0;
    DirModule* current = nullptr;
    std::string pendingReferenceName;
    bool inControlReference = false;
    bool afterOriginalReference = false;

    const auto text = [&](std::size_t at, std::uint32_t size) {
        return DecodeCodePage(std::string(dir.begin() + static_cast<std::ptrdiff_t>(at),
                                          dir.begin() + static_cast<std::ptrdiff_t>(at + size)),
                              result.codePage);
    };
    const auto unicode = [&](std::size_t at, std::uint32_t size) { return DecodeUtf16(dir.data() + at, size); };

    std::size_t pos = 0;
    result.terminatorAt = dir.size();
    while (pos < dir.size()) {
        if (dir.size() - pos < 6) Damaged("ends inside a record header");
        const std::uint16_t id = U16(dir, pos);
        if (id == 0x0009) {
            // PROJECTVERSION: its size field says 4, yet six bytes of version follow.
            if (dir.size() - pos < 12) Damaged("ends inside the project version");
            result.versionMajor = U32(dir, pos + 6);
            result.versionMinor = U16(dir, pos + 10);
            pos += 12;
            continue;
        }
        const std::uint32_t size = U32(dir, pos + 2);
        const std::size_t at = pos + 6;
        if (size > dir.size() - at)
            Damaged("has a record " + Hex16(id) + " of " + std::to_string(size) + " bytes with only " +
                    std::to_string(dir.size() - at) + " left");
        if (id == 0x0010) {
            result.terminatorAt = pos;
            break;
        }
        switch (id) {
            case 0x0001: NeedSize(id, size, 4); result.sysKind = U32(dir, at); break;
            case 0x0002: NeedSize(id, size, 4); result.lcid = U32(dir, at); break;
            case 0x0003: NeedSize(id, size, 2); result.codePage = U16(dir, at); break;
            case 0x0004: result.projectName = text(at, size); break;
            case 0x0005: result.docString = text(at, size); break;
            case 0x0040: if (size > 0) result.docString = unicode(at, size); break;
            case 0x0006: result.helpFile = text(at, size); break;
            case 0x003D: if (size > 0) result.helpFile = unicode(at, size); break;
            case 0x000C: result.constants = text(at, size); break;
            case 0x003C: if (size > 0) result.constants = unicode(at, size); break;

            case 0x0016:
                if (!inControlReference) pendingReferenceName = text(at, size);
                break;
            case 0x003E:
                if (!inControlReference && size > 0) pendingReferenceName = unicode(at, size);
                break;
            case 0x0030: inControlReference = false; break;
            case 0x000D:
            case 0x000E:
            case 0x002F:
            case 0x0033: {
                if (id == 0x002F) inControlReference = true;
                if (id == 0x002F && afterOriginalReference) {
                    afterOriginalReference = false;
                    break;
                }
                afterOriginalReference = id == 0x0033;
                DirReference reference{pendingReferenceName, id, {}};
                pendingReferenceName.clear();
                if ((id == 0x000D || id == 0x000E) && size >= 4) {
                    const std::uint32_t libidSize = U32(dir, at);
                    if (libidSize > size - 4) Damaged("has a reference whose name runs past its record");
                    reference.libid.assign(dir.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                           dir.begin() + static_cast<std::ptrdiff_t>(at + 4 + libidSize));
                }
                result.references.push_back(std::move(reference));
                break;
            }

            case 0x000F:
                NeedSize(id, size, 2);
                haveCount = true;
                count = U16(dir, at);
                result.moduleCountAt = at;
                break;
            case 0x0019:
                result.modules.emplace_back();
                current = &result.modules.back();
                current->name = text(at, size);
                current->nameBytes.assign(dir.begin() + static_cast<std::ptrdiff_t>(at),
                                          dir.begin() + static_cast<std::ptrdiff_t>(at + size));
                current->streamName = current->name;
                break;

            default:
                if (current == nullptr) break;  // records this reader has no use for
                switch (id) {
                    case 0x0047: if (size > 0) current->name = unicode(at, size); break;
                    case 0x001A: current->streamName = text(at, size); break;
                    case 0x0032: if (size > 0) current->streamName = unicode(at, size); break;
                    case 0x001C: current->docString = text(at, size); break;
                    case 0x0048: if (size > 0) current->docString = unicode(at, size); break;
                    case 0x0031:
                        NeedSize(id, size, 4);
                        current->textOffset = U32(dir, at);
                        current->offsetAt = at;
                        break;
                    case 0x001E: NeedSize(id, size, 4); current->helpContext = U32(dir, at); break;
                    case 0x0021: current->procedural = true; break;
                    case 0x0022: current->procedural = false; break;
                    case 0x0025: current->readOnly = true; break;
                    case 0x0028: current->isPrivate = true; break;
                    case 0x002B: current = nullptr; break;
                    default: break;
                }
        }
        pos = at + size;
    }

    if (!haveCount) Damaged("has no module list");
    if (result.modules.size() != count)
        Damaged("announces " + std::to_string(count) + " modules but holds " + std::to_string(result.modules.size()));
    for (const DirModule& module : result.modules)
        if (module.offsetAt == 0) Damaged("has no source offset for the module \"" + module.name + "\"");
    return result;
}

Bytes ModuleRecord(const NewModuleRecord& module) {
    const std::string mbcs = EncodeCodePage(module.name, module.codePage);
    const Bytes utf16 = EncodeUtf16(module.name);
    Bytes out;
    PutRecord(out, 0x0019, mbcs);              // MODULENAME
    PutRecord(out, 0x0047, utf16);             // MODULENAMEUNICODE
    PutRecord(out, 0x001A, mbcs);              // MODULESTREAMNAME
    PutRecord(out, 0x0032, utf16);             //   and its Unicode form
    PutRecord(out, 0x001C, Bytes{});           // MODULEDOCSTRING
    PutRecord(out, 0x0048, Bytes{});           //   and its Unicode form
    PutRecord(out, 0x0031, U32Bytes(0));       // MODULEOFFSET: source from the start
    PutRecord(out, 0x001E, U32Bytes(0));       // MODULEHELPCONTEXT
    PutRecord(out, 0x002C, U16Bytes(0xFFFF));  // MODULECOOKIE
    PutRecord(out, 0x0021, Bytes{});           // MODULETYPE: procedural
    PutRecord(out, 0x002B, Bytes{});           // terminator
    return out;
}

Bytes SpliceModules(const Bytes& dir, const DirStream& parsed, const std::vector<NewModuleRecord>& added,
                    const std::vector<std::size_t>& offsetsToZero) {
    Bytes out(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(parsed.terminatorAt));
    for (const NewModuleRecord& module : added) {
        const Bytes record = ModuleRecord(module);
        out.insert(out.end(), record.begin(), record.end());
    }
    if (parsed.terminatorAt < dir.size()) {
        out.insert(out.end(), dir.begin() + static_cast<std::ptrdiff_t>(parsed.terminatorAt), dir.end());
    } else {
        PutU16(out, 0x0010);
        PutU32(out, 0);
    }
    const std::size_t total = parsed.modules.size() + added.size();
    if (total > 0xFFFF) throw Failure(errors::kEngineFailure, "The VBA project cannot hold more modules.");
    out[parsed.moduleCountAt] = static_cast<std::uint8_t>(total & 0xFF);
    out[parsed.moduleCountAt + 1] = static_cast<std::uint8_t>(total >> 8);
    for (std::size_t at : offsetsToZero)
        for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = 0;
    return out;
}

Bytes NewDirStream(const std::string& projectName, int codePage, const std::vector<std::string>& documentModules) {
    Bytes out;
    PutRecord(out, 0x0001, U32Bytes(1));       // PROJECTSYSKIND: 32-bit Windows
    PutRecord(out, 0x0002, U32Bytes(0x0409));  // PROJECTLCID
    PutRecord(out, 0x0014, U32Bytes(0x0409));  // PROJECTLCIDINVOKE
    PutRecord(out, 0x0003, U16Bytes(static_cast<std::uint16_t>(codePage)));
    PutRecord(out, 0x0004, EncodeCodePage(projectName, codePage));
    PutRecord(out, 0x0005, Bytes{});           // PROJECTDOCSTRING
    PutRecord(out, 0x0040, Bytes{});
    PutRecord(out, 0x0006, Bytes{});           // PROJECTHELPFILEPATH
    PutRecord(out, 0x003D, Bytes{});
    PutRecord(out, 0x0007, U32Bytes(0));       // PROJECTHELPCONTEXT
    PutRecord(out, 0x0008, U32Bytes(0));       // PROJECTLIBFLAGS
    PutU16(out, 0x0009);                       // PROJECTVERSION
    PutU32(out, 4);
    PutU32(out, 1);
    PutU16(out, 0);
    PutRecord(out, 0x000C, Bytes{});           // PROJECTCONSTANTS
    PutRecord(out, 0x003C, Bytes{});

    // The OLE Automation library every Excel project refers to.
    const std::string stdoleName = "stdole";
    const std::string stdoleLibid =
        "*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#C:\\Windows\\System32\\stdole2.tlb#OLE Automation";
    PutRecord(out, 0x0016, stdoleName);
    PutRecord(out, 0x003E, EncodeUtf16(stdoleName));
    Bytes registered;
    PutU32(registered, static_cast<std::uint32_t>(stdoleLibid.size()));
    registered.insert(registered.end(), stdoleLibid.begin(), stdoleLibid.end());
    PutU32(registered, 0);
    PutU16(registered, 0);
    PutRecord(out, 0x000D, registered);

    PutRecord(out, 0x000F, U16Bytes(static_cast<std::uint16_t>(documentModules.size())));
    PutRecord(out, 0x0013, U16Bytes(0xFFFF));  // PROJECTCOOKIE
    for (const std::string& name : documentModules) {
        Bytes record = ModuleRecord({name, codePage});
        // A document module: MODULETYPE 0x0022 in place of 0x0021.
        const std::size_t typeAt = record.size() - 12;
        record[typeAt] = 0x22;
        out.insert(out.end(), record.begin(), record.end());
    }
    PutU16(out, 0x0010);
    PutU32(out, 0);
    return out;
}

}  // namespace tolvarin::excelfile::vba
