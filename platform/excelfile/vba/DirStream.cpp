/*
 * Reads and writes the decompressed dir stream of a VBA project. Reading runs a Records cursor
 * through DirReader in four passes: information, references, modules and terminator. Each pass
 * stops at the first record of the next section without taking it, and SectionOrder adds order
 * checks only under kFormatOrder. Parsing keeps the byte positions of the module count, each
 * module's text offset and the terminator. SpliceModules needs those positions from ParseDir of
 * the very same bytes, because it patches them in place. The writers build every record with
 * PutRecord as a 16-bit id, a 32-bit size and the value.
 */
#include "platform/excelfile/vba/DirStream.h"

#include <array>
#include <cstdio>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/text/Unicode.h"
#include "platform/excelfile/text/LittleEndian.h"

namespace tolvarin::excelfile::vba {

namespace {

// Every damage report passes through here, so each message is phrased to follow "its dir stream".
[[noreturn]] void Damaged(const std::string& what) {
    throw Failure(FailureKind::Damaged, {}, "the VBA project is damaged: its dir stream " + what);
}

// Formats an id for messages, such as 0x19 as "0x0019"; only the low 16 bits are shown, and eight
// characters hold "0x", four digits and the terminator.
std::string Hex16(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

// These read little-endian values at an index without checking bounds; callers check sizes first.
std::uint16_t U16(const Bytes& b, std::size_t at) { return text::ReadU16(&b[at]); }
std::uint32_t U32(const Bytes& b, std::size_t at) { return text::ReadU32(&b[at]); }
void PutU16(Bytes& out, std::uint16_t v) { text::AppendU16(out, v); }
void PutU32(Bytes& out, std::uint32_t v) { text::AppendU32(out, v); }
// The size is cast to 32 bits; callers pass values far below that limit.
void PutRecord(Bytes& out, std::uint16_t id, const std::uint8_t* data, std::size_t size) {
    PutU16(out, id);
    PutU32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), data, data + size);
}
void PutRecord(Bytes& out, std::uint16_t id, const Bytes& data) { PutRecord(out, id, data.data(), data.size()); }
void PutRecord(Bytes& out, std::uint16_t id, const std::string& data) {
    PutRecord(out, id, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}
template <std::size_t N>
void PutRecord(Bytes& out, std::uint16_t id, const std::array<std::uint8_t, N>& data) {
    PutRecord(out, id, data.data(), N);
}
std::array<std::uint8_t, 4> U32Bytes(std::uint32_t v) {
    std::array<std::uint8_t, 4> b{};
    text::WriteU32(b.data(), v);
    return b;
}
std::array<std::uint8_t, 2> U16Bytes(std::uint16_t v) {
    std::array<std::uint8_t, 2> b{};
    text::WriteU16(b.data(), v);
    return b;
}

// Text that cannot be converted to UTF-16LE is the caller's error (InvalidCall), not damage to the
// file.
Bytes Utf16Le(const std::string& utf8) {
    auto bytes = text::Utf16LeFromUtf8(utf8);
    if (!bytes) throw Failure(FailureKind::InvalidCall, {}, "the name \"" + utf8 + "\" is not valid text");
    return std::move(*bytes);
}

// A record's value must have the size the format fixes for it.
void NeedSize(std::uint16_t id, std::uint32_t size, std::uint32_t wanted) {
    // Only a shorter value fails; a longer one passes, and reads take only its first bytes.
    if (size < wanted)
        Damaged("has a record " + Hex16(id) + " of " + std::to_string(size) + " bytes where " +
                std::to_string(wanted) + " are needed");
}

// One record as it stands in the stream: its id, where its value starts, its size.
struct Record {
    std::uint16_t id = 0;
    // Always at least 6, since a value follows its six-byte header; ReadModules relies on this
    // when it treats an offsetAt of 0 as "not seen".
    std::size_t at = 0;
    std::uint32_t size = 0;
};

// The dir stream's records one after the other, each checked to fit.
class Records {
public:
    explicit Records(const Bytes& dir) : dir_(dir) {}

    // pos_ never passes the end, so this and the subtractions below cannot underflow.
    bool AtEnd() const { return pos_ >= dir_.size(); }
    std::size_t Position() const { return pos_; }

    // Needs the whole six-byte header, so a truncated tail throws here instead of being read past.
    std::uint16_t PeekId() const {
        if (dir_.size() - pos_ < 6) Damaged("ends inside a record header");
        return U16(dir_, pos_);
    }

    Record Next() {
        const std::uint16_t id = PeekId();
        // PROJECTVERSION ignores its own size field: the record reports six value bytes at pos_ +
        // 6 and the cursor moves 12 in all.
        if (id == dirrec::kVersion) {
            // PROJECTVERSION: its size field says 4, yet six bytes of version follow.
            if (dir_.size() - pos_ < 12) Damaged("ends inside the project version");
            const Record version{id, pos_ + 6, 6};
            pos_ += 12;
            return version;
        }
        const std::uint32_t size = U32(dir_, pos_ + 2);
        const std::size_t at = pos_ + 6;
        // Compares against the bytes remaining instead of at + size, so a huge size cannot
        // overflow the check.
        if (size > dir_.size() - at)
            Damaged("has a record " + Hex16(id) + " of " + std::to_string(size) + " bytes with only " +
                    std::to_string(dir_.size() - at) + " left");
        pos_ = at + size;
        return {id, at, size};
    }

private:
    // A reference: the Bytes must outlive this cursor, as they do inside DirReader.
    const Bytes& dir_;
    std::size_t pos_ = 0;
};

// A record a section may hold, in the place MS-OVBA lists it.
struct Listed {
    std::uint16_t id;
    // Required records must appear under kFormatOrder; optional ones may be left out.
    bool required;
};

// The project information's records in the format's order.
constexpr Listed kInformation[] = {
    {dirrec::kSysKind, true},       {dirrec::kCompatVersion, false},     {dirrec::kLcid, true},
    {dirrec::kLcidInvoke, true},    {dirrec::kCodePage, true},           {dirrec::kName, true},
    {dirrec::kDocString, true},     {dirrec::kDocStringUnicode, true},   {dirrec::kHelpFilePath, true},
    {dirrec::kHelpFilePathUnicode, true}, {dirrec::kHelpContext, true},  {dirrec::kLibFlags, true},
    {dirrec::kVersion, true},       {dirrec::kConstants, false},         {dirrec::kConstantsUnicode, false},
};

// A MODULE record's records in the format's order; its type is one of two ids.
constexpr Listed kModule[] = {
    {dirrec::kModuleName, true},         {dirrec::kModuleNameUnicode, false},
    {dirrec::kModuleStreamName, true},   {dirrec::kModuleStreamNameUnicode, true},
    {dirrec::kModuleDocString, true},    {dirrec::kModuleDocStringUnicode, true},
    {dirrec::kModuleOffset, true},       {dirrec::kModuleHelpContext, true},
    {dirrec::kModuleCookie, true},       {dirrec::kModuleProcedural, false},
    {dirrec::kModuleNonProcedural, false}, {dirrec::kModuleReadOnly, false},
    {dirrec::kModulePrivate, false},     {dirrec::kModuleTerminator, true},
};

// Follows one section's records against its list: under the format's order each
// must come after the one before in the list and the required ones must all come;
// as files are written, anything passes.
template <std::size_t N>
class SectionOrder {
public:
    // Under kAsFilesAreWritten every call returns at once, so no order is enforced.
    SectionOrder(const char* section, const Listed (&listed)[N], DirStrictness strictness)
        : section_(section), listed_(listed), strict_(strictness == DirStrictness::kFormatOrder) {}

    // Searches forward from next_, and required entries skipped on the way are missing. With next_
    // at 1 after PROJECTSYSKIND, PROJECTLCID is found at index 2; the skipped index 1 is optional,
    // so next_ becomes 3. A repeated record fails, because the search starts past it.
    void Saw(std::uint16_t id) {
        if (!strict_) return;
        std::size_t i = next_;
        while (i < N && listed_[i].id != id) ++i;
        if (i == N) Damaged("has a record " + Hex16(id) + " out of its place in the " + section_);
        for (std::size_t skipped = next_; skipped < i; ++skipped)
            if (listed_[skipped].required) Missing(listed_[skipped].id);
        next_ = i + 1;
    }

    // Any required entry after the last one seen was never seen.
    void End() {
        if (!strict_) return;
        for (std::size_t i = next_; i < N; ++i)
            if (listed_[i].required) Missing(listed_[i].id);
    }

private:
    [[noreturn]] void Missing(std::uint16_t id) {
        Damaged("lacks the record " + Hex16(id) + " of the " + section_);
    }

    const char* section_;
    const Listed (&listed_)[N];
    bool strict_;
    // The index of the first list entry still allowed to come.
    std::size_t next_ = 0;
};

// REFERENCENAME counts as a start, because it comes before the record it names.
bool StartsReference(std::uint16_t id) {
    return id == dirrec::kReferenceName || id == dirrec::kReferenceRegistered || id == dirrec::kReferenceProject ||
           id == dirrec::kReferenceControl || id == dirrec::kReferenceOriginal;
}

// The module list or the stream's end closes the references section.
bool EndsReferences(std::uint16_t id) { return id == dirrec::kModules || id == dirrec::kTerminator; }

// Reads the dir stream section by section.
class DirReader {
public:
    DirReader(const Bytes& dir, DirStrictness strictness)
        : dir_(dir), records_(dir), strictness_(strictness), strict_(strictness == DirStrictness::kFormatOrder) {}

    // terminatorAt starts at the stream's end, so that a stream without a terminator is spliced at
    // the end. The sections are read in the order they appear in the stream.
    DirStream Read() {
        result_.terminatorAt = dir_.size();
        ReadInformation();
        ReadReferences();
        ReadModules();
        ReadTerminator();
        return std::move(result_);
    }

private:
    // Decodes with the code page read so far: the default 1252 until PROJECTCODEPAGE has been
    // read.
    std::string Text(const Record& r) const {
        return DecodeCodePage(std::string(dir_.begin() + static_cast<std::ptrdiff_t>(r.at),
                                          dir_.begin() + static_cast<std::ptrdiff_t>(r.at + r.size)),
                              result_.codePage);
    }
    // Invalid UTF-16 counts as damage at any strictness.
    std::string Unicode(const Record& r) const {
        auto decoded = text::Utf8FromUtf16Le(dir_.data() + r.at, r.size);
        if (!decoded) Damaged("has a Unicode record that is not UTF-16 text");
        return std::move(*decoded);
    }
    // A Unicode record replaces the MBCS text before it unless it is empty.
    void UnicodeInto(const Record& r, std::string& into) const {
        if (r.size > 0) into = Unicode(r);
    }
    // A record the format does not list where it stands.
    void Unknown(const Record& r, const char* section) const {
        // The caller has already taken the record, so under kAsFilesAreWritten it is simply passed
        // over.
        if (strict_) Damaged("has a record " + Hex16(r.id) + " out of its place in the " + section);
    }
    bool More() const { return !records_.AtEnd(); }

    // PROJECTINFORMATION: everything up to the first reference or the module list.
    void ReadInformation() {
        SectionOrder order("project information", kInformation, strictness_);
        while (More()) {
            const std::uint16_t id = records_.PeekId();
            // Peeks without taking the record, so the next section starts on it.
            if (StartsReference(id) || EndsReferences(id)) break;
            const Record r = records_.Next();
            order.Saw(r.id);
            switch (r.id) {
                // Each fixed-size value is checked before it is read, so U32 and U16 stay inside
                // the record.
                case dirrec::kSysKind: NeedSize(r.id, r.size, 4); result_.sysKind = U32(dir_, r.at); break;
                case dirrec::kLcid: NeedSize(r.id, r.size, 4); result_.lcid = U32(dir_, r.at); break;
                case dirrec::kCodePage: NeedSize(r.id, r.size, 2); result_.codePage = U16(dir_, r.at); break;
                case dirrec::kName: result_.projectName = Text(r); break;
                case dirrec::kDocString: result_.docString = Text(r); break;
                case dirrec::kDocStringUnicode: UnicodeInto(r, result_.docString); break;
                case dirrec::kHelpFilePath: result_.helpFile = Text(r); break;
                case dirrec::kHelpFilePathUnicode: UnicodeInto(r, result_.helpFile); break;
                case dirrec::kConstants: result_.constants = Text(r); break;
                case dirrec::kConstantsUnicode: UnicodeInto(r, result_.constants); break;
                // Records gave this record six value bytes, so reading at r.at + 4 stays inside
                // it.
                case dirrec::kVersion:
                    result_.versionMajor = U32(dir_, r.at);
                    result_.versionMinor = U16(dir_, r.at + 4);
                    break;
                case dirrec::kCompatVersion:
                case dirrec::kLcidInvoke:
                case dirrec::kHelpContext:
                case dirrec::kLibFlags: break;  // nothing this engine uses
                // Under kAsFilesAreWritten it is passed over; under kFormatOrder order.Saw has
                // already thrown.
                default: break;                 // the order check above refuses it where it must
            }
        }
        order.End();
    }

    // PROJECTREFERENCES: each reference an optional name, then its record.
    void ReadReferences() {
        // Anything that neither starts a reference nor ends the section is taken and passed over,
        // or fails under kFormatOrder.
        while (More()) {
            const std::uint16_t id = records_.PeekId();
            if (EndsReferences(id)) break;
            if (!StartsReference(id)) {
                Unknown(records_.Next(), "references");
                continue;
            }
            ReadReference();
        }
    }

    void ReadReference() {
        // kind stays 0 only until the reference's own record is read below.
        DirReference reference{{}, 0, {}};
        Record r = records_.Next();
        if (r.id == dirrec::kReferenceName) {
            reference.name = Text(r);
            // Takes the records after the name up to the next reference record; a Unicode name
            // replaces the MBCS one unless it is empty.
            while (More() && !EndsReferences(records_.PeekId()) && !StartsReference(records_.PeekId())) {
                const Record next = records_.Next();
                if (next.id == dirrec::kReferenceNameUnicode) {
                    UnicodeInto(next, reference.name);
                } else {
                    Unknown(next, "references");
                }
            }
            // After a name, the next record must be a reference record other than another name.
            // Otherwise, under kAsFilesAreWritten, this name is dropped and nothing is stored.
            if (!More() || !StartsReference(records_.PeekId()) || records_.PeekId() == dirrec::kReferenceName) {
                // Files in use hold names with nothing named after them; the next name replaces it.
                if (strict_) Damaged("has a reference name with no reference after it");
                return;
            }
            r = records_.Next();
        }
        reference.kind = r.id;
        // A registered or project record begins with a 32-bit libid size. With r.size 10, a
        // libidSize of 6 fits and 7 fails. Writing the test as r.size - 4 avoids overflow, and the
        // guard r.size >= 4 keeps that subtraction from wrapping.
        if ((r.id == dirrec::kReferenceRegistered || r.id == dirrec::kReferenceProject) && r.size >= 4) {
            const std::uint32_t libidSize = U32(dir_, r.at);
            if (libidSize > r.size - 4) Damaged("has a reference whose name runs past its record");
            reference.libid.assign(dir_.begin() + static_cast<std::ptrdiff_t>(r.at + 4),
                                   dir_.begin() + static_cast<std::ptrdiff_t>(r.at + 4 + libidSize));
        }
        // The stored kind stays kReferenceOriginal; the control record after it is taken with its
        // extension but adds no entry of its own.
        if (r.id == dirrec::kReferenceOriginal) {
            // REFERENCEORIGINAL is followed by the REFERENCECONTROL it is the original of.
            if (More() && records_.PeekId() == dirrec::kReferenceControl) {
                records_.Next();
                ReadControlExtension();
            } else if (strict_) {
                Damaged("has an original reference with no control reference after it");
            }
        } else if (r.id == dirrec::kReferenceControl) {
            ReadControlExtension();
        }
        // One entry per reference record, named or not.
        result_.references.push_back(std::move(reference));
    }

    // REFERENCECONTROL's own optional name (not the reference's) and its extended part.
    void ReadControlExtension() {
        // Takes records up to and including the extended part; a name record here belongs to the
        // control and is thrown away.
        while (More()) {
            const std::uint16_t id = records_.PeekId();
            if (id == dirrec::kReferenceControlExtended) {
                records_.Next();
                return;
            }
            if (id == dirrec::kReferenceName || id == dirrec::kReferenceNameUnicode) {
                records_.Next();  // the control's own name, which no one asks for
                continue;
            }
            // Stops before the next reference or the section's end, leaving them for
            // ReadReferences.
            if (EndsReferences(id) || StartsReference(id)) break;
            Unknown(records_.Next(), "references");
        }
        // Reached only when no extended part was found.
        if (strict_) Damaged("has a control reference without its extended part");
    }

    // PROJECTMODULES: the count, the project cookie, then each MODULE record.
    void ReadModules() {
        // The module list is required at any strictness.
        if (!More() || records_.PeekId() != dirrec::kModules) Damaged("has no module list");
        const Record count = records_.Next();
        NeedSize(count.id, count.size, 2);
        // The position of the count value, which SpliceModules overwrites with the new total.
        result_.moduleCountAt = count.at;
        const std::uint16_t announced = U16(dir_, count.at);
        if (More() && records_.PeekId() == dirrec::kCookie) {
            records_.Next();
        } else if (strict_) {
            Damaged("lacks the project cookie after the module count");
        }
        // Only MODULENAME opens a module; any other record before the terminator is passed over,
        // or fails under kFormatOrder.
        while (More()) {
            const std::uint16_t id = records_.PeekId();
            if (id == dirrec::kTerminator) break;
            if (id == dirrec::kModuleName) {
                ReadModule();
            } else {
                Unknown(records_.Next(), "module list");
            }
        }
        // This check holds at both strictnesses, so a count that disagrees with the records always
        // fails.
        if (result_.modules.size() != announced)
            Damaged("announces " + std::to_string(announced) + " modules but holds " +
                    std::to_string(result_.modules.size()));
        // An offsetAt of 0 means no MODULEOFFSET was read, since no value can start at position 0.
        for (const DirModule& module : result_.modules)
            if (module.offsetAt == 0) Damaged("has no source offset for the module \"" + module.name + "\"");
    }

    // One MODULE record, from its name through its terminator.
    void ReadModule() {
        SectionOrder order("module record", kModule, strictness_);
        // The module is added before its records are read; this reference stays valid because
        // nothing else is pushed while it is in use.
        DirModule& module = result_.modules.emplace_back();
        const Record name = records_.Next();
        order.Saw(name.id);
        module.name = Text(name);
        // The raw bytes are kept beside the decoded name, which the Unicode record may replace.
        module.nameBytes.assign(dir_.begin() + static_cast<std::ptrdiff_t>(name.at),
                                dir_.begin() + static_cast<std::ptrdiff_t>(name.at + name.size));
        // The stream name defaults to the module name until a MODULESTREAMNAME record replaces it.
        module.streamName = module.name;
        while (More()) {
            const std::uint16_t id = records_.PeekId();
            // The next module or the terminator ends a module that lacks its own end.
            if (id == dirrec::kModuleName || id == dirrec::kTerminator) break;
            const Record r = records_.Next();
            order.Saw(r.id);
            switch (r.id) {
                case dirrec::kModuleNameUnicode: UnicodeInto(r, module.name); break;
                case dirrec::kModuleStreamName: module.streamName = Text(r); break;
                case dirrec::kModuleStreamNameUnicode: UnicodeInto(r, module.streamName); break;
                case dirrec::kModuleDocString: module.docString = Text(r); break;
                case dirrec::kModuleDocStringUnicode: UnicodeInto(r, module.docString); break;
                case dirrec::kModuleOffset:
                    NeedSize(r.id, r.size, 4);
                    module.textOffset = U32(dir_, r.at);
                    module.offsetAt = r.at;
                    break;
                case dirrec::kModuleHelpContext: NeedSize(r.id, r.size, 4); module.helpContext = U32(dir_, r.at); break;
                case dirrec::kModuleProcedural: module.procedural = true; break;
                // When both type records appear, the later one wins.
                case dirrec::kModuleNonProcedural: module.procedural = false; break;
                case dirrec::kModuleReadOnly: module.readOnly = true; break;
                case dirrec::kModulePrivate: module.isPrivate = true; break;
                // The module's own end: checks required records, then returns so that its
                // successor is read by ReadModules.
                case dirrec::kModuleTerminator: order.End(); return;
                default: break;  // the order check above refuses it where it must
            }
        }
        // Reached when the next module, the terminator or the stream's end closes a module that
        // has no terminator of its own.
        order.End();
    }

    void ReadTerminator() {
        if (!More()) {
            if (strict_) Damaged("has no terminator");
            return;  // files in use end without one; a rewrite adds it
        }
        // The header's position, where SpliceModules cuts the stream.
        result_.terminatorAt = records_.Position();
        records_.Next();  // checked to fit; whatever follows it is not ours to read
    }

    const Bytes& dir_;
    Records records_;
    DirStrictness strictness_;
    bool strict_;
    DirStream result_;
};

}  // namespace

// The stream must be decompressed; DirReader holds a reference to dir only for the duration of
// this call.
DirStream ParseDir(const Bytes& dir, DirStrictness strictness) { return DirReader(dir, strictness).Read(); }

// Both name records carry the same name, used again as the stream name; the MBCS form comes from
// the record's code page.
Bytes ModuleRecord(const NewModuleRecord& module, bool procedural) {
    const std::string mbcs = EncodeCodePage(module.name, module.codePage);
    const Bytes utf16 = Utf16Le(module.name);
    Bytes out;
    // Eleven record headers of six bytes, both names twice, the offset, the help
    // context and the cookie.
    out.reserve(11 * 6 + 2 * (mbcs.size() + utf16.size()) + 4 + 4 + 2);
    PutRecord(out, dirrec::kModuleName, mbcs);
    PutRecord(out, dirrec::kModuleNameUnicode, utf16);
    PutRecord(out, dirrec::kModuleStreamName, mbcs);
    PutRecord(out, dirrec::kModuleStreamNameUnicode, utf16);
    PutRecord(out, dirrec::kModuleDocString, Bytes{});
    PutRecord(out, dirrec::kModuleDocStringUnicode, Bytes{});
    PutRecord(out, dirrec::kModuleOffset, U32Bytes(0));  // source from the start
    PutRecord(out, dirrec::kModuleHelpContext, U32Bytes(0));
    PutRecord(out, dirrec::kModuleCookie, U16Bytes(0xFFFF));
    // A single type record, never both.
    PutRecord(out, procedural ? dirrec::kModuleProcedural : dirrec::kModuleNonProcedural, Bytes{});
    PutRecord(out, dirrec::kModuleTerminator, Bytes{});
    return out;
}

// parsed must come from ParseDir of the same dir bytes, since its positions are written to
// directly.
Bytes SpliceModules(const Bytes& dir, const DirStream& parsed, const std::vector<NewModuleRecord>& added,
                    const std::vector<std::size_t>& offsetsToZero) {
    // Everything before the terminator is kept byte for byte, and the new records go at the end of
    // that part.
    Bytes out(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(parsed.terminatorAt));
    for (const NewModuleRecord& module : added) {
        const Bytes record = ModuleRecord(module);
        out.insert(out.end(), record.begin(), record.end());
    }
    // Copies the terminator and anything after it; a stream that had none gets a terminator with a
    // size of 0.
    if (parsed.terminatorAt < dir.size()) {
        out.insert(out.end(), dir.begin() + static_cast<std::ptrdiff_t>(parsed.terminatorAt), dir.end());
    } else {
        PutU16(out, dirrec::kTerminator);
        PutU32(out, 0);
    }
    const std::size_t total = parsed.modules.size() + added.size();
    // The module count is 16 bits, so 65,535 is the most a project can list.
    if (total > 0xFFFF) throw Failure(FailureKind::OverBudget, {}, "the VBA project cannot hold more modules");
    // moduleCountAt lies before terminatorAt, so it falls in the copied prefix at the same
    // position.
    text::WriteU16(&out[parsed.moduleCountAt], static_cast<std::uint16_t>(total));
    // These positions come from DirModule::offsetAt; they lie before the splice point, so they did
    // not move.
    for (std::size_t at : offsetsToZero) text::WriteU32(&out[at], 0);
    return out;
}

Bytes NewDirStream(const std::string& projectName, int codePage, const std::vector<std::string>& documentModules) {
    Bytes out;
    PutRecord(out, dirrec::kSysKind, U32Bytes(1));  // 32-bit Windows
    PutRecord(out, dirrec::kLcid, U32Bytes(0x0409));
    PutRecord(out, dirrec::kLcidInvoke, U32Bytes(0x0409));
    // The code page is cast to 16 bits; values above 65,535 wrap.
    PutRecord(out, dirrec::kCodePage, U16Bytes(static_cast<std::uint16_t>(codePage)));
    PutRecord(out, dirrec::kName, EncodeCodePage(projectName, codePage));
    PutRecord(out, dirrec::kDocString, Bytes{});
    PutRecord(out, dirrec::kDocStringUnicode, Bytes{});
    PutRecord(out, dirrec::kHelpFilePath, Bytes{});
    PutRecord(out, dirrec::kHelpFilePathUnicode, Bytes{});
    PutRecord(out, dirrec::kHelpContext, U32Bytes(0));
    PutRecord(out, dirrec::kLibFlags, U32Bytes(0));
    // Written by hand because the size field says 4 while six bytes follow: a major version of 1
    // and a minor of 0.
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
    // The registered reference's value: the libid size, the libid, then a 32-bit 0 and a 16-bit 0.
    Bytes registered;
    PutU32(registered, static_cast<std::uint32_t>(stdoleLibid.size()));
    registered.insert(registered.end(), stdoleLibid.begin(), stdoleLibid.end());
    PutU32(registered, 0);
    PutU16(registered, 0);
    PutRecord(out, dirrec::kReferenceRegistered, registered);

    // The count must agree with the records below, or ParseDir rejects the stream.
    PutRecord(out, dirrec::kModules, U16Bytes(static_cast<std::uint16_t>(documentModules.size())));
    PutRecord(out, dirrec::kCookie, U16Bytes(0xFFFF));
    for (const std::string& name : documentModules) {
        // Document modules are written as non-procedural.
        const Bytes record = ModuleRecord({name, codePage}, false);
        out.insert(out.end(), record.begin(), record.end());
    }
    PutU16(out, dirrec::kTerminator);
    PutU32(out, 0);
    return out;
}

}  // namespace tolvarin::excelfile::vba
