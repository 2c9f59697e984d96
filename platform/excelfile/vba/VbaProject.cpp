#include "platform/excelfile/vba/VbaProject.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"
#include "platform/excelfile/vba/ProjectStream.h"
#include "platform/excelfile/vba/ReservedWords.h"
#include "platform/excelfile/vba/SourceGrammar.h"
#include "platform/excelfile/vba/SourceText.h"
#include "platform/excelfile/vba/StorableSource.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

// A compound-file entry name holds at most 31 UTF-16 code units, and a document
// module's stream is named after its code name; Excel allows no longer code name.
constexpr std::size_t kMaxCodeNameLength = 31;

// _VBA_PROJECT in its version-independent form: Reserved1 0x61CC, Version 0xFFFF,
// Reserved2 0x00 and Reserved3 0x0001, the value Excel itself writes there, and no
// performance cache, so the host compiles the project from its source.
const Bytes kVersionIndependentVbaProject{0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x01, 0x00};

[[noreturn]] void Damaged(const std::string& what) {
    throw Failure(errors::kEngineFailure, "The VBA project is damaged: " + what + ".");
}

const cfb::Entry& NeedStream(const cfb::Entry& storage, const std::string& name, const std::string& where) {
    const cfb::Entry* entry = storage.Find(name);
    if (entry == nullptr || entry->isStorage) Damaged("the " + where + " has no \"" + name + "\" stream");
    return *entry;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
               return up(a) == up(b);
           });
}

// The project's digital signatures (in the storage that holds the project).
bool IsSignatureStream(const cfb::Entry& entry) { return StartsWith(entry.name, "\x05" "DigitalSignature"); }

ModuleType TypeOfModule(const DirModule& module, const ProjectStream& project, int codePage) {
    if (module.procedural) return ModuleType::Standard;
    for (const ProjectItem& item : project.items) {
        const bool same = item.nameBytes == module.nameBytes ||
                          text::SameVbaName(DecodeCodePage(item.nameBytes, codePage), module.name);
        if (!same) continue;
        switch (item.kind) {
            case ProjectItem::Document: return ModuleType::Document;
            case ProjectItem::Class: return ModuleType::Class;
            case ProjectItem::Designer: return ModuleType::Form;
            case ProjectItem::Standard: break;
        }
    }
    return ModuleType::Document;
}

Bytes StoredSource(const std::string& utf8Source, int codePage) {
    const std::string encoded = StorableSourceBytes(utf8Source, codePage);
    return Compress(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
}

void PutStream(cfb::Entry& storage, const std::string& name, Bytes data) {
    if (cfb::Entry* existing = storage.Find(name); existing != nullptr && !existing->isStorage) {
        existing->data = std::move(data);
        return;
    }
    cfb::Entry entry;
    entry.name = name;
    entry.data = std::move(data);
    storage.children.push_back(std::move(entry));
}

std::string NewProjectId() {
    std::unique_ptr<gchar, decltype(&g_free)> uuid(g_uuid_string_random(), g_free);
    std::string id = std::string("{") + uuid.get() + "}";
    std::transform(id.begin(), id.end(), id.begin(), [](char c) { return g_ascii_toupper(c); });
    return id;
}

// The class each kind of document module extends, as Excel writes it.
std::string BaseClassOf(DocumentModule::Kind kind) {
    switch (kind) {
        case DocumentModule::Workbook: return "0{00020819-0000-0000-C000-000000000046}";
        case DocumentModule::Worksheet: return "0{00020820-0000-0000-C000-000000000046}";
        case DocumentModule::Chart: return "0{00020821-0000-0000-C000-000000000046}";
    }
    return "";
}

std::string DocumentModuleSource(const DocumentModule& module) {
    std::string s = "Attribute VB_Name = \"" + module.name + "\"\r\n";
    s += "Attribute VB_Base = \"" + BaseClassOf(module.kind) + "\"\r\n";
    s += "Attribute VB_GlobalNameSpace = False\r\n";
    s += "Attribute VB_Creatable = False\r\n";
    s += "Attribute VB_PredeclaredId = True\r\n";
    s += "Attribute VB_Exposed = True\r\n";
    s += "Attribute VB_TemplateDerived = False\r\n";
    s += "Attribute VB_Customizable = True\r\n";
    return s;
}

// A designer's storage sits beside the VBA storage under the module's stream name;
// its VBFrame stream carries a one-character prefix in its name.
std::string DesignerFrame(const cfb::Entry& projectStorage, const std::string& streamName) {
    const cfb::Entry* designer = projectStorage.Find(streamName);
    if (designer == nullptr || !designer->isStorage) return {};
    const cfb::Entry* frame = designer->Find("\x03VBFrame");
    if (frame == nullptr || frame->isStorage) return {};
    return std::string(frame->data.begin(), frame->data.end());
}

// The source an added module is stored with: its own name line, then its code,
// with the Attribute lines of the file it came from (a macro's description, its
// shortcut key) kept where the code still matches that file.
std::string AddedModuleSource(const Module& module) {
    const std::string header = "Attribute VB_Name = \"" + module.name + "\"\r\n";
    const std::string code = NormalizeLineEnds(module.code);
    if (module.attributeSource.empty()) return header + code;
    std::string source = header;
    for (const std::string& line : SplitLines(NormalizeLineEnds(module.attributeSource)))
        if (AttributeName(line) != "VB_Name") source += line + "\r\n";
    return MergeSource(source, code);
}

}  // namespace

struct VbaProject::State {
    Bytes dirBytes;
    DirStream dir;
    Bytes projectBytes;
    ProjectStream project;
    Bytes projectWmBytes;
    bool hasProjectWm = false;
    bool locked = false;
    bool isSigned = false;
    std::vector<Module> modules;
    std::vector<std::string> originalSources;  // UTF-8, Attribute lines included
    std::vector<std::string> originalCode;     // as first shown
    std::vector<std::string> storedBytes;      // each module's source as read, in the code page
    std::vector<std::size_t> droppedPadding;   // the 0x00 bytes Read dropped after each one
    std::vector<std::string> designerFrames;   // each module's VBFrame stream, "" for none
    std::vector<std::string> vbaEntryNames;
};

namespace {
std::uint64_t StoredBytes(const cfb::Entry& entry) {
    std::uint64_t total = entry.data.size();
    for (const cfb::Entry& child : entry.children) total += StoredBytes(child);
    return total;
}
}  // namespace

VbaProject VbaProject::Read(const cfb::Entry& projectStorage) {
    text::ReadBudget budget = text::ReadBudget::ForInput(StoredBytes(projectStorage));
    return Read(projectStorage, budget);
}

VbaProject VbaProject::Read(const cfb::Entry& projectStorage, text::ReadBudget& budget) {
    auto state = std::make_shared<State>();
    const cfb::Entry* vba = projectStorage.Find("VBA");
    if (vba == nullptr || !vba->isStorage) Damaged("the project has no VBA storage");
    for (const cfb::Entry& child : vba->children) state->vbaEntryNames.push_back(child.name);
    for (const cfb::Entry& child : projectStorage.children)
        if (!child.isStorage && IsSignatureStream(child)) state->isSigned = true;

    state->dirBytes = Decompress(NeedStream(*vba, "dir", "VBA storage").data, budget);
    state->dir = ParseDir(state->dirBytes);
    state->projectBytes = NeedStream(projectStorage, "PROJECT", "project").data;
    state->project = ParseProjectStream(state->projectBytes);
    if (const cfb::Entry* wm = projectStorage.Find("PROJECTwm"); wm != nullptr && !wm->isStorage) {
        state->projectWmBytes = wm->data;
        state->hasProjectWm = true;
    }
    state->locked = state->project.LockedForViewing();

    const int codePage = state->dir.codePage;
    for (const DirModule& record : state->dir.modules) {
        const cfb::Entry* stream = vba->Find(record.streamName);
        if (stream == nullptr || stream->isStorage)
            Damaged("the module \"" + record.name + "\" has no stream \"" + record.streamName + "\"");
        if (record.textOffset > stream->data.size())
            Damaged("the source of the module \"" + record.name + "\" starts beyond the end of its stream");
        Bytes stored = Decompress(stream->data.data() + record.textOffset,
                                  stream->data.size() - record.textOffset, budget);
        // Other programs pad a raw last chunk with 0x00, which VBA source never holds.
        std::size_t padding = 0;
        for (; !stored.empty() && stored.back() == 0; ++padding) stored.pop_back();
        state->droppedPadding.push_back(padding);
        std::string storedBytes(stored.begin(), stored.end());
        const std::string source = NormalizeLineEnds(DecodeCodePage(storedBytes, codePage));
        Module module;
        module.name = record.name;
        module.type = TypeOfModule(record, state->project, codePage);
        module.code = EditorText(source);
        state->originalSources.push_back(source);
        state->originalCode.push_back(module.code);
        state->storedBytes.push_back(std::move(storedBytes));
        state->designerFrames.push_back(module.type == ModuleType::Form
                                            ? DesignerFrame(projectStorage, record.streamName)
                                            : std::string());
        state->modules.push_back(std::move(module));
    }
    VbaProject project;
    project.state_ = std::move(state);
    return project;
}

void VbaProject::CheckCodeName(const std::string& name) {
    const auto refuse = [&](const std::string& why) {
        throw Failure(errors::kEngineFailure, "The code name \"" + name + "\" " + why +
                                                  "; Excel would not accept it. Rename it in Excel and try again.");
    };
    if (name.empty()) refuse("is empty");
    const auto units = text::Utf16FromUtf8(name);
    if (!units) refuse("is not valid text");
    if (!text::IsVbaIdentifier(name))
        refuse("is not a VBA identifier (a letter, then letters, digits and underscores)");
    if (IsReservedIdentifier(name)) refuse("is a word the VBA language reserves");
    if (units->size() > kMaxCodeNameLength)
        refuse("is longer than " + std::to_string(kMaxCodeNameLength) + " characters");
}

cfb::Entry VbaProject::CreateStorage(const std::string& workbookCodeName, const std::vector<DocumentModule>& sheets,
                                     int codePage) {
    std::vector<DocumentModule> documents{
        {workbookCodeName.empty() ? std::string("ThisWorkbook") : workbookCodeName, DocumentModule::Workbook}};
    documents.insert(documents.end(), sheets.begin(), sheets.end());
    std::vector<std::string> names;
    for (const DocumentModule& document : documents) {
        CheckCodeName(document.name);
        for (const std::string& earlier : names)
            if (text::SameVbaName(document.name, earlier))
                throw Failure(errors::kEngineFailure, "Two components would both be named \"" + document.name + "\".");
        names.push_back(document.name);
    }

    std::vector<std::string> nameBytes;
    std::vector<std::pair<std::string, std::string>> nameMap;
    for (const std::string& name : names) {
        nameBytes.push_back(EncodeCodePage(name, codePage));
        nameMap.emplace_back(nameBytes.back(), name);
    }

    cfb::Entry vba;
    vba.name = "VBA";
    vba.isStorage = true;
    const Bytes dir = NewDirStream("VBAProject", codePage, names);
    PutStream(vba, "dir", Compress(dir));
    PutStream(vba, "_VBA_PROJECT", kVersionIndependentVbaProject);
    for (const DocumentModule& document : documents)
        PutStream(vba, document.name, StoredSource(DocumentModuleSource(document), codePage));

    cfb::Entry storage;
    storage.isStorage = true;
    storage.children.push_back(std::move(vba));
    PutStream(storage, "PROJECT", NewProjectStream(NewProjectId(), nameBytes));
    PutStream(storage, "PROJECTwm", AddNameMapEntries(Bytes{0, 0}, nameMap));
    return storage;
}

bool VbaProject::HoldsMacros() const {
    return std::any_of(state_->modules.begin(), state_->modules.end(), [](const Module& module) {
        return module.type != ModuleType::Document || module.code.find_first_not_of(" \t\r\n") != std::string::npos;
    });
}

bool VbaProject::IsLocked() const { return state_->locked; }
bool VbaProject::IsSigned() const { return state_->isSigned; }
int VbaProject::CodePage() const { return state_->dir.codePage; }
const std::string& VbaProject::Name() const { return state_->dir.projectName; }
std::vector<Module>& VbaProject::Modules() { return state_->modules; }
const std::vector<Module>& VbaProject::Modules() const { return state_->modules; }

std::string VbaProject::StoredSourceBytes(std::size_t index) const {
    const State& s = *state_;
    const Module& module = s.modules.at(index);
    const int codePage = s.dir.codePage;
    if (index < s.originalSources.size()) {
        if (module.code == s.originalCode[index]) return NormalizeLineEnds(s.storedBytes[index]);
        return StorableSourceBytes(MergeSource(s.originalSources[index], module.code), codePage);
    }
    return StorableSourceBytes(AddedModuleSource(module), codePage);
}

bool VbaProject::WritesSource(std::size_t index) const {
    const State& s = *state_;
    return index >= s.originalCode.size() || s.modules.at(index).code != s.originalCode[index];
}

bool VbaProject::SourceReadsAs(std::size_t index, const std::string& bytes) const {
    const State& s = *state_;
    if (index >= s.storedBytes.size()) return false;
    const std::string& kept = s.storedBytes[index];
    return bytes.size() == kept.size() + s.droppedPadding[index] && bytes.compare(0, kept.size(), kept) == 0 &&
           bytes.find_first_not_of('\0', kept.size()) == std::string::npos;
}

const std::string& VbaProject::DesignerFrameBytes(std::size_t index) const {
    static const std::string none;
    return index < state_->designerFrames.size() ? state_->designerFrames[index] : none;
}

std::size_t VbaProject::AddStandardModule() {
    if (state_->locked)
        throw Failure(errors::kProjectLocked, "The VBA project is locked for viewing; no module can be added.");
    const auto taken = [&](const std::string& name) {
        for (const Module& m : state_->modules)
            if (text::SameVbaName(m.name, name)) return true;
        for (const std::string& entry : state_->vbaEntryNames)
            if (text::SameCompoundFileName(entry, name)) return true;
        for (const DirModule& record : state_->dir.modules)
            if (text::SameCompoundFileName(record.streamName, name)) return true;
        return false;
    };
    std::string name;
    for (int n = 1;; ++n) {
        name = "Module" + std::to_string(n);
        if (!taken(name)) break;
    }
    Module module;
    module.name = name;
    module.type = ModuleType::Standard;
    module.added = true;
    state_->modules.push_back(std::move(module));
    return state_->modules.size() - 1;
}

void VbaProject::WriteInto(cfb::Entry& projectStorage) const {
    const State& s = *state_;
    const int codePage = s.dir.codePage;
    const std::size_t originalCount = s.originalSources.size();

    // Everything is encoded before the storage is touched, so a text the code page
    // cannot hold leaves the storage as it was.
    std::vector<std::pair<std::string, Bytes>> streams;  // stream name, contents
    std::vector<NewModuleRecord> records;
    std::vector<std::string> moduleLines;
    std::vector<std::pair<std::string, std::string>> nameMap;
    std::vector<std::size_t> offsetsToZero;
    for (std::size_t i = 0; i < s.modules.size(); ++i) {
        const Module& module = s.modules[i];
        if (i < originalCount) {
            if (module.code == s.originalCode[i]) continue;
            const DirModule& record = s.dir.modules[i];
            streams.emplace_back(record.streamName, StoredSource(MergeSource(s.originalSources[i], module.code), codePage));
            offsetsToZero.push_back(record.offsetAt);
            continue;
        }
        streams.emplace_back(module.name, StoredSource(AddedModuleSource(module), codePage));
        records.push_back({module.name, codePage});
        moduleLines.push_back(EncodeCodePage(module.name, codePage));
        nameMap.emplace_back(moduleLines.back(), module.name);
    }
    if (streams.empty()) return;
    if (s.locked) throw Failure(errors::kProjectLocked, "The VBA project is locked for viewing; it cannot be changed.");

    const Bytes dir = Compress(SpliceModules(s.dirBytes, s.dir, records, offsetsToZero));
    const Bytes project = moduleLines.empty() ? s.projectBytes : AddModuleLines(s.projectBytes, moduleLines);

    cfb::Entry* vba = projectStorage.Find("VBA");
    if (vba == nullptr || !vba->isStorage) Damaged("the project has no VBA storage");
    for (auto& [name, data] : streams) PutStream(*vba, name, std::move(data));
    PutStream(*vba, "dir", dir);
    PutStream(*vba, "_VBA_PROJECT", kVersionIndependentVbaProject);
    std::erase_if(vba->children, [](const cfb::Entry& e) { return !e.isStorage && StartsWith(e.name, "__SRP_"); });

    PutStream(projectStorage, "PROJECT", project);
    // Built from the bytes read, so writing twice gives the same result.
    if (s.hasProjectWm && !nameMap.empty()) PutStream(projectStorage, "PROJECTwm", AddNameMapEntries(s.projectWmBytes, nameMap));
    std::erase_if(projectStorage.children, [](const cfb::Entry& e) { return !e.isStorage && IsSignatureStream(e); });
}

}  // namespace tolvarin::excelfile::vba
