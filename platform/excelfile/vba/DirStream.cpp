#include "platform/excelfile/vba/DirStream.h"

#include <cstdio>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/text/Unicode.h"
#include "platform/excelfile/text/LittleEndian.h"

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

std::uint16_t U16(const Bytes& b, std::size_t at) { return text::ReadU16(&b[at]); }
std::uint32_t U32(const Bytes& b, std::size_t at) { return text::ReadU32(&b[at]); }
void PutU16(Bytes& out, std::uint16_t v) { text::AppendU16(out, v); }
void PutU32(Bytes& out, std::uint32_t v) { text::AppendU32(out, v); }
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

Bytes Utf16Le(const std::string& utf8) {
    auto bytes = text::Utf16LeFromUtf8(utf8);
    if (!bytes) throw Failure(errors::kEngineFailure, "The name \"" + utf8 + "\" is not valid text.");
    return std::move(*bytes);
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
    const auto unicode = [&](std::size_t at, std::uint32_t size) {
        auto decoded = text::Utf8FromUtf16Le(dir.data() + at, size);
        if (!decoded) Damaged("has a Unicode record that is not UTF-16 text");
        return std::move(*decoded);
    };

    std::size_t pos = 0;
    result.terminatorAt = dir.size();
    while (pos < dir.size()) {
        if (dir.size() - pos < 6) Damaged("ends inside a record header");
        const std::uint16_t id = U16(dir, pos);
        if (id == dirrec::kVersion) {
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
        if (id == dirrec::kTerminator) {
            result.terminatorAt = pos;
            break;
        }
        switch (id) {
            case dirrec::kSysKind: NeedSize(id, size, 4); result.sysKind = U32(dir, at); break;
            case dirrec::kLcid: NeedSize(id, size, 4); result.lcid = U32(dir, at); break;
            case dirrec::kCodePage: NeedSize(id, size, 2); result.codePage = U16(dir, at); break;
            case dirrec::kName: result.projectName = text(at, size); break;
            case dirrec::kDocString: result.docString = text(at, size); break;
            case dirrec::kDocStringUnicode: if (size > 0) result.docString = unicode(at, size); break;
            case dirrec::kHelpFilePath: result.helpFile = text(at, size); break;
            case dirrec::kHelpFilePathUnicode: if (size > 0) result.helpFile = unicode(at, size); break;
            case dirrec::kConstants: result.constants = text(at, size); break;
            case dirrec::kConstantsUnicode: if (size > 0) result.constants = unicode(at, size); break;

            case dirrec::kReferenceName:
                if (!inControlReference) pendingReferenceName = text(at, size);
                break;
            case dirrec::kReferenceNameUnicode:
                if (!inControlReference && size > 0) pendingReferenceName = unicode(at, size);
                break;
            case dirrec::kReferenceControlExtended: inControlReference = false; break;
            case dirrec::kReferenceRegistered:
            case dirrec::kReferenceProject:
            case dirrec::kReferenceControl:
            case dirrec::kReferenceOriginal: {
                if (id == dirrec::kReferenceControl) inControlReference = true;
                if (id == dirrec::kReferenceControl && afterOriginalReference) {
                    afterOriginalReference = false;
                    break;
                }
                afterOriginalReference = id == dirrec::kReferenceOriginal;
                DirReference reference{pendingReferenceName, id, {}};
                pendingReferenceName.clear();
                if ((id == dirrec::kReferenceRegistered || id == dirrec::kReferenceProject) && size >= 4) {
                    const std::uint32_t libidSize = U32(dir, at);
                    if (libidSize > size - 4) Damaged("has a reference whose name runs past its record");
                    reference.libid.assign(dir.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                           dir.begin() + static_cast<std::ptrdiff_t>(at + 4 + libidSize));
                }
                result.references.push_back(std::move(reference));
                break;
            }

            case dirrec::kModules:
                NeedSize(id, size, 2);
                haveCount = true;
                count = U16(dir, at);
                result.moduleCountAt = at;
                break;
            case dirrec::kModuleName:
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
                    case dirrec::kModuleNameUnicode: if (size > 0) current->name = unicode(at, size); break;
                    case dirrec::kModuleStreamName: current->streamName = text(at, size); break;
                    case dirrec::kModuleStreamNameUnicode: if (size > 0) current->streamName = unicode(at, size); break;
                    case dirrec::kModuleDocString: current->docString = text(at, size); break;
                    case dirrec::kModuleDocStringUnicode: if (size > 0) current->docString = unicode(at, size); break;
                    case dirrec::kModuleOffset:
                        NeedSize(id, size, 4);
                        current->textOffset = U32(dir, at);
                        current->offsetAt = at;
                        break;
                    case dirrec::kModuleHelpContext: NeedSize(id, size, 4); current->helpContext = U32(dir, at); break;
                    case dirrec::kModuleProcedural: current->procedural = true; break;
                    case dirrec::kModuleNonProcedural: current->procedural = false; break;
                    case dirrec::kModuleReadOnly: current->readOnly = true; break;
                    case dirrec::kModulePrivate: current->isPrivate = true; break;
                    case dirrec::kModuleTerminator: current = nullptr; break;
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

Bytes ModuleRecord(const NewModuleRecord& module, bool procedural) {
    const std::string mbcs = EncodeCodePage(module.name, module.codePage);
    const Bytes utf16 = Utf16Le(module.name);
    Bytes out;
    PutRecord(out, dirrec::kModuleName, mbcs);
    PutRecord(out, dirrec::kModuleNameUnicode, utf16);
    PutRecord(out, dirrec::kModuleStreamName, mbcs);
    PutRecord(out, dirrec::kModuleStreamNameUnicode, utf16);
    PutRecord(out, dirrec::kModuleDocString, Bytes{});
    PutRecord(out, dirrec::kModuleDocStringUnicode, Bytes{});
    PutRecord(out, dirrec::kModuleOffset, U32Bytes(0));  // source from the start
    PutRecord(out, dirrec::kModuleHelpContext, U32Bytes(0));
    PutRecord(out, dirrec::kModuleCookie, U16Bytes(0xFFFF));
    PutRecord(out, procedural ? dirrec::kModuleProcedural : dirrec::kModuleNonProcedural, Bytes{});
    PutRecord(out, dirrec::kModuleTerminator, Bytes{});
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
        PutU16(out, dirrec::kTerminator);
        PutU32(out, 0);
    }
    const std::size_t total = parsed.modules.size() + added.size();
    if (total > 0xFFFF) throw Failure(errors::kEngineFailure, "The VBA project cannot hold more modules.");
    text::WriteU16(&out[parsed.moduleCountAt], static_cast<std::uint16_t>(total));
    for (std::size_t at : offsetsToZero) text::WriteU32(&out[at], 0);
    return out;
}

Bytes NewDirStream(const std::string& projectName, int codePage, const std::vector<std::string>& documentModules) {
    Bytes out;
    PutRecord(out, dirrec::kSysKind, U32Bytes(1));  // 32-bit Windows
    PutRecord(out, dirrec::kLcid, U32Bytes(0x0409));
    PutRecord(out, dirrec::kLcidInvoke, U32Bytes(0x0409));
    PutRecord(out, dirrec::kCodePage, U16Bytes(static_cast<std::uint16_t>(codePage)));
    PutRecord(out, dirrec::kName, EncodeCodePage(projectName, codePage));
    PutRecord(out, dirrec::kDocString, Bytes{});
    PutRecord(out, dirrec::kDocStringUnicode, Bytes{});
    PutRecord(out, dirrec::kHelpFilePath, Bytes{});
    PutRecord(out, dirrec::kHelpFilePathUnicode, Bytes{});
    PutRecord(out, dirrec::kHelpContext, U32Bytes(0));
    PutRecord(out, dirrec::kLibFlags, U32Bytes(0));
    PutU16(out, dirrec::kVersion);
    PutU32(out, 4);
    PutU32(out, 1);
    PutU16(out, 0);
    PutRecord(out, dirrec::kConstants, Bytes{});
    PutRecord(out, dirrec::kConstantsUnicode, Bytes{});

    // The OLE Automation library every Excel project refers to.
    const std::string stdoleName = "stdole";
    const std::string stdoleLibid =
        "*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#C:\\Windows\\System32\\stdole2.tlb#OLE Automation";
    PutRecord(out, dirrec::kReferenceName, stdoleName);
    PutRecord(out, dirrec::kReferenceNameUnicode, Utf16Le(stdoleName));
    Bytes registered;
    PutU32(registered, static_cast<std::uint32_t>(stdoleLibid.size()));
    registered.insert(registered.end(), stdoleLibid.begin(), stdoleLibid.end());
    PutU32(registered, 0);
    PutU16(registered, 0);
    PutRecord(out, dirrec::kReferenceRegistered, registered);

    PutRecord(out, dirrec::kModules, U16Bytes(static_cast<std::uint16_t>(documentModules.size())));
    PutRecord(out, dirrec::kCookie, U16Bytes(0xFFFF));
    for (const std::string& name : documentModules) {
        const Bytes record = ModuleRecord({name, codePage}, false);
        out.insert(out.end(), record.begin(), record.end());
    }
    PutU16(out, dirrec::kTerminator);
    PutU32(out, 0);
    return out;
}

}  // namespace tolvarin::excelfile::vba
