#include "platform/excelfile/vba/VbaProject.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"
#include "platform/excelfile/vba/ProjectId.h"
#include "platform/excelfile/vba/ProjectStream.h"
#include "platform/excelfile/vba/ReservedWords.h"
#include "platform/excelfile/vba/SourceGrammar.h"
#include "platform/excelfile/vba/SourceText.h"
#include "platform/excelfile/vba/StorableSource.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

std::string_view AsText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A compound-file entry name holds at most 31 UTF-16 code units, and a document
// module's stream is named after its code name; Excel allows no longer code name.
constexpr std::size_t kMaxCodeNameLength = 31;

// _VBA_PROJECT in its version-independent form: Reserved1 0x61CC, Version 0xFFFF,
// Reserved2 0x00 and Reserved3 0x0001, the value Excel itself writes there, and no
// performance cache, so the host compiles the project from its source.
const Bytes kVersionIndependentVbaProject{0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x01, 0x00};

[[noreturn]] void Damaged(const std::string& what) {
    throw Failure(FailureKind::Damaged, {}, "the VBA project is damaged: " + what);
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

// The kind the PROJECT stream gives each module: that of the first item, other
// than a standard module's line, named as the module is (byte for byte as stored,
// or as VBA compares names). Looked up by name, so many modules cost no more each.
class ProjectItemKinds {
public:
    ProjectItemKinds(const ProjectStream& project, int codePage) : items_(project.items) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].kind == ProjectItem::Standard) continue;
            byBytes_.emplace(items_[i].nameBytes, i);
            byName_.emplace(text::VbaNameKey(DecodeCodePage(items_[i].nameBytes, codePage)), i);
        }
    }

    ModuleType Of(const DirModule& module) const {
        if (module.procedural) return ModuleType::Standard;
        std::size_t first = std::string::npos;
        if (const auto found = byBytes_.find(module.nameBytes); found != byBytes_.end()) first = found->second;
        if (const auto found = byName_.find(text::VbaNameKey(module.name)); found != byName_.end())
            first = std::min(first, found->second);
        if (first == std::string::npos) return ModuleType::Document;
        switch (items_[first].kind) {
            case ProjectItem::Document: return ModuleType::Document;
            case ProjectItem::Class: return ModuleType::Class;
            case ProjectItem::Designer: return ModuleType::Form;
            case ProjectItem::Standard: break;
        }
        return ModuleType::Document;
    }

private:
    const std::vector<ProjectItem>& items_;
    std::unordered_map<std::string, std::size_t> byBytes_;
    std::unordered_map<std::string, std::size_t> byName_;
};

Bytes StoredSource(const std::string& utf8Source, int codePage) {
    const std::string encoded = StorableSourceBytes(utf8Source, codePage);
    return Compress(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
}

// Replaces the stream of that name, or adds it when the storage has none.
void PutStream(cfb::Entry& storage, cfb::EntryIndex& index, const std::string& name, Bytes data) {
    if (const std::size_t at = index.Find(name); at != std::string::npos && !storage.children[at].isStorage) {
        storage.children[at].data = std::move(data);
        return;
    }
    cfb::Entry entry;
    entry.name = name;
    entry.data = std::move(data);
    storage.children.push_back(std::move(entry));
    index.Add(name, storage.children.size() - 1);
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
std::string DesignerFrame(const cfb::Entry& projectStorage, const cfb::EntryIndex& entries,
                          const std::string& streamName) {
    const std::size_t at = entries.Find(streamName);
    if (at == std::string::npos || !projectStorage.children[at].isStorage) return {};
    const cfb::Entry* designer = &projectStorage.children[at];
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
    // Each module read, as its stream holds its source: the compressed container
    // and the size it decompresses to, found when it was read. The module's text is
    // decoded from these whenever it is needed and not kept, so a project read holds
    // a module's source once, compressed, whatever is asked of it.
    std::vector<Bytes> compressedSources;
    std::vector<std::uint64_t> sourceSizes;
    // Whether modules[i].code holds the code of module i read: filled by Modules(),
    // or set. Until then it is empty and the code is the stored source's.
    std::vector<bool> codeFilled;
    std::vector<std::string> designerFrames;   // each module's VBFrame stream, "" for none
    // The first module of each name (by text::VbaNameKey), and the names no new
    // module's stream may take (by text::CompoundFileNameKey, sorted once read):
    // the VBA storage's entries and the dir stream's stream names, as read.
    std::unordered_map<std::string, std::size_t> moduleByName;
    std::vector<std::string> takenStreamNames;
    // Every ModuleN below this one is taken; names are never given back, so the
    // search for a free one goes on from here.
    int nextModuleNumber = 1;

    bool IsRead(std::size_t index) const { return index < compressedSources.size(); }

    // A module's source as its stream stores it: decompressed, in the code page,
    // with whatever padding follows it.
    Bytes DecompressedStream(std::size_t index) const {
        // Decompressed once already when the project was read, so it is known to fit.
        text::ReadBudget budget(sourceSizes[index]);
        Bytes stored;
        stored.reserve(sourceSizes[index]);
        const Bytes& source = compressedSources[index];
        DecompressInto(source.data(), source.size(), budget, stored);
        return stored;
    }

    // The source without padding: other programs pad a raw last chunk with 0x00,
    // which VBA source never holds.
    Bytes DecompressedSource(std::size_t index) const {
        Bytes stored = DecompressedStream(index);
        while (!stored.empty() && stored.back() == 0) stored.pop_back();
        return stored;
    }

    // The module's source in UTF-8, Attribute lines included, line ends as stored.
    // The stored bytes are let go of before the caller makes more of the text.
    std::string DecodedSource(std::size_t index) const {
        const Bytes stored = DecompressedSource(index);
        return DecodeCodePage(AsText(stored), dir.codePage);
    }

    // The source with CR LF line ends, Attribute lines included.
    std::string SourceAsRead(std::size_t index) const { return NormalizeLineEnds(DecodedSource(index)); }

    // The code the editor showed for the module when it was read.
    std::string CodeAsRead(std::size_t index) const { return EditorText(DecodedSource(index)); }

    bool WritesSource(std::size_t index) const {
        if (!IsRead(index)) return true;
        return codeFilled[index] && modules[index].code != CodeAsRead(index);
    }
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
    const cfb::EntryIndex vbaEntries(*vba);
    for (const cfb::Entry& child : projectStorage.children)
        if (!child.isStorage && IsSignatureStream(child)) state->isSigned = true;

    state->dirBytes = Decompress(NeedStream(*vba, "dir", "VBA storage").data, budget);
    state->dir = ParseDir(state->dirBytes);
    state->takenStreamNames.reserve(vba->children.size() + state->dir.modules.size());
    for (const cfb::Entry& child : vba->children) state->takenStreamNames.push_back(text::CompoundFileNameKey(child.name));
    state->projectBytes = NeedStream(projectStorage, "PROJECT", "project").data;
    state->project = ParseProjectStream(state->projectBytes);
    if (const cfb::Entry* wm = projectStorage.Find("PROJECTwm"); wm != nullptr && !wm->isStorage) {
        state->projectWmBytes = wm->data;
        state->hasProjectWm = true;
    }
    state->locked = state->project.LockedForViewing();

    const ProjectItemKinds kinds(state->project, state->dir.codePage);
    const cfb::EntryIndex projectEntries(projectStorage);
    const std::size_t moduleCount = state->dir.modules.size();
    state->modules.reserve(moduleCount);
    state->compressedSources.reserve(moduleCount);
    state->sourceSizes.reserve(moduleCount);
    state->codeFilled.reserve(moduleCount);
    state->designerFrames.reserve(moduleCount);
    state->moduleByName.reserve(moduleCount);
    for (const DirModule& record : state->dir.modules) {
        const std::size_t at = vbaEntries.Find(record.streamName);
        if (at == std::string::npos || vba->children[at].isStorage)
            Damaged("the module \"" + record.name + "\" has no stream \"" + record.streamName + "\"");
        const cfb::Entry& stream = vba->children[at];
        if (record.textOffset > stream.data.size())
            Damaged("the source of the module \"" + record.name + "\" starts beyond the end of its stream");
        Bytes compressed(stream.data.begin() + record.textOffset, stream.data.end());
        // Decompressed here to find damage and to draw on the budget, and let go of;
        // its text is decoded again whenever it is needed.
        const std::uint64_t size = DecompressedSize(compressed.data(), compressed.size(), budget);
        Module module;
        module.name = record.name;
        module.type = kinds.Of(record);
        state->takenStreamNames.push_back(text::CompoundFileNameKey(record.streamName));
        state->moduleByName.emplace(text::VbaNameKey(module.name), state->modules.size());
        state->compressedSources.push_back(std::move(compressed));
        state->sourceSizes.push_back(size);
        state->codeFilled.push_back(false);
        state->designerFrames.push_back(module.type == ModuleType::Form
                                            ? DesignerFrame(projectStorage, projectEntries, record.streamName)
                                            : std::string());
        state->modules.push_back(std::move(module));
    }
    std::sort(state->takenStreamNames.begin(), state->takenStreamNames.end());
    VbaProject project;
    project.state_ = std::move(state);
    return project;
}

void VbaProject::CheckCodeName(const std::string& name) {
    const auto refuse = [&](const std::string& why) {
        throw Failure(FailureKind::InvalidCall, {}, "the code name \"" + name + "\" " + why +
                                                  "; Excel would not accept it. Rename it in Excel and try again");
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

namespace {

// A project made for a workbook, but for its id, and what a new id is written with.
struct MadeStorage {
    cfb::Entry storage;
    std::vector<std::string> nameBytes;
};

// Workbooks without a project mostly have the same code names (ThisWorkbook,
// Sheet1, Sheet2 …): the project made for them, its sources compressed, is made
// once and copied, and only its id is new each time.
class MadeStorages {
public:
    std::shared_ptr<const MadeStorage> Find(const std::string& key) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = made_.find(key);
        return found == made_.end() ? nullptr : found->second;
    }
    void Keep(const std::string& key, std::shared_ptr<const MadeStorage> made) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (made_.size() >= kMost) made_.clear();
        made_.emplace(key, std::move(made));
    }

private:
    static constexpr std::size_t kMost = 64;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const MadeStorage>> made_;
};

MadeStorages& Made() {
    static MadeStorages made;
    return made;
}

std::string MadeStorageKey(const std::string& workbookCodeName, const std::vector<DocumentModule>& sheets, int codePage) {
    std::string key = std::to_string(codePage) + '\0' + workbookCodeName;
    for (const DocumentModule& sheet : sheets) key += '\0' + std::to_string(sheet.kind) + sheet.name;
    return key;
}

MadeStorage MakeStorage(const std::string& workbookCodeName, const std::vector<DocumentModule>& sheets, int codePage) {
    std::vector<DocumentModule> documents{
        {workbookCodeName.empty() ? std::string("ThisWorkbook") : workbookCodeName, DocumentModule::Workbook}};
    documents.insert(documents.end(), sheets.begin(), sheets.end());
    std::vector<std::string> names;
    std::unordered_set<std::string> nameKeys;
    for (const DocumentModule& document : documents) {
        VbaProject::CheckCodeName(document.name);
        if (!nameKeys.insert(text::VbaNameKey(document.name)).second)
            throw Failure(FailureKind::InvalidCall, {}, "two components would both be named \"" + document.name + "\"");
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
    cfb::EntryIndex vbaEntries(vba);
    const Bytes dir = NewDirStream("VBAProject", codePage, names);
    PutStream(vba, vbaEntries, "dir", Compress(dir));
    PutStream(vba, vbaEntries, "_VBA_PROJECT", kVersionIndependentVbaProject);
    for (const DocumentModule& document : documents)
        PutStream(vba, vbaEntries, document.name, StoredSource(DocumentModuleSource(document), codePage));

    cfb::Entry storage;
    storage.isStorage = true;
    storage.children.push_back(std::move(vba));
    cfb::EntryIndex entries(storage);
    // The id is written anew for every copy; the stream is here so that it keeps its place.
    PutStream(storage, entries, "PROJECT", {});
    PutStream(storage, entries, "PROJECTwm", AddNameMapEntries(Bytes{0, 0}, nameMap));
    return {std::move(storage), std::move(nameBytes)};
}

}  // namespace

cfb::Entry VbaProject::CreateStorage(const std::string& workbookCodeName, const std::vector<DocumentModule>& sheets,
                                     int codePage) {
    const std::string key = MadeStorageKey(workbookCodeName, sheets, codePage);
    std::shared_ptr<const MadeStorage> made = Made().Find(key);
    if (!made) {
        made = std::make_shared<const MadeStorage>(MakeStorage(workbookCodeName, sheets, codePage));
        Made().Keep(key, made);
    }
    cfb::Entry storage = made->storage;
    cfb::EntryIndex entries(storage);
    PutStream(storage, entries, "PROJECT", NewProjectStream(NewProjectId(), made->nameBytes));
    return storage;
}

bool VbaProject::HoldsMacros() const {
    const std::size_t count = ModuleCount();
    for (std::size_t i = 0; i < count; ++i)
        if (TypeOf(i) != ModuleType::Document) return true;
    for (std::size_t i = 0; i < count; ++i)
        if (Code(i).find_first_not_of(" \t\r\n") != std::string::npos) return true;
    return false;
}

bool VbaProject::IsLocked() const { return state_->locked; }
bool VbaProject::IsSigned() const { return state_->isSigned; }
int VbaProject::CodePage() const { return state_->dir.codePage; }
const std::string& VbaProject::Name() const { return state_->dir.projectName; }

std::vector<Module>& VbaProject::Modules() {
    State& s = *state_;
    for (std::size_t i = 0; i < s.compressedSources.size(); ++i) {
        if (s.codeFilled[i]) continue;
        s.modules[i].code = s.CodeAsRead(i);
        s.codeFilled[i] = true;
    }
    return s.modules;
}

const std::vector<Module>& VbaProject::Modules() const { return const_cast<VbaProject*>(this)->Modules(); }

std::size_t VbaProject::ModuleCount() const { return state_->modules.size(); }
const std::string& VbaProject::ModuleName(std::size_t index) const { return state_->modules.at(index).name; }
ModuleType VbaProject::TypeOf(std::size_t index) const { return state_->modules.at(index).type; }

std::size_t VbaProject::FindModule(const std::string& name) const {
    const auto found = state_->moduleByName.find(text::VbaNameKey(name));
    return found == state_->moduleByName.end() ? std::string::npos : found->second;
}

std::string VbaProject::Code(std::size_t index) const {
    const State& s = *state_;
    const Module& module = s.modules.at(index);
    if (!s.IsRead(index) || s.codeFilled[index]) return module.code;
    return s.CodeAsRead(index);
}

void VbaProject::SetCode(std::size_t index, std::string code) {
    State& s = *state_;
    s.modules.at(index).code = std::move(code);
    if (s.IsRead(index)) s.codeFilled[index] = true;
}

bool VbaProject::KeepAttributesOf(std::size_t index, std::string exportedSource) {
    Module& module = state_->modules.at(index);
    if (!module.added) return false;
    module.attributeSource = std::move(exportedSource);
    return true;
}

bool VbaProject::WritesSource(std::size_t index) const {
    state_->modules.at(index);  // the range check
    return state_->WritesSource(index);
}

bool VbaProject::SourceReadsAs(std::size_t index, const std::string& bytes) const {
    const State& s = *state_;
    s.modules.at(index);  // the range check
    return s.IsRead(index) && AsText(s.DecompressedStream(index)) == bytes;
}

bool VbaProject::HoldsSourceAsRead(std::size_t index, const VbaProject& other, std::size_t otherIndex) const {
    const State& s = *state_;
    const State& o = *other.state_;
    return s.IsRead(index) && o.IsRead(otherIndex) && s.dir.codePage == o.dir.codePage &&
           s.compressedSources[index] == o.compressedSources[otherIndex];
}

std::string VbaProject::StoredSourceBytes(std::size_t index) const {
    const State& s = *state_;
    const Module& module = s.modules.at(index);
    const int codePage = s.dir.codePage;
    if (s.IsRead(index)) {
        if (!s.WritesSource(index)) return NormalizeLineEnds(AsText(s.DecompressedSource(index)));
        return StorableSourceBytes(MergeSource(s.SourceAsRead(index), module.code), codePage);
    }
    return StorableSourceBytes(AddedModuleSource(module), codePage);
}

const std::string& VbaProject::DesignerFrameBytes(std::size_t index) const {
    static const std::string none;
    return index < state_->designerFrames.size() ? state_->designerFrames[index] : none;
}

std::size_t VbaProject::AddStandardModule() {
    State& s = *state_;
    if (s.locked)
        throw Failure(FailureKind::ProjectLocked, {}, "the VBA project is locked for viewing; no module can be added");
    const auto taken = [&](const std::string& name) {
        return s.moduleByName.count(text::VbaNameKey(name)) != 0 ||
               std::binary_search(s.takenStreamNames.begin(), s.takenStreamNames.end(), text::CompoundFileNameKey(name));
    };
    std::string name;
    for (;; ++s.nextModuleNumber) {
        name = "Module" + std::to_string(s.nextModuleNumber);
        if (!taken(name)) break;
    }
    Module module;
    module.name = name;
    module.type = ModuleType::Standard;
    module.added = true;
    s.moduleByName.emplace(text::VbaNameKey(name), s.modules.size());
    s.modules.push_back(std::move(module));
    return s.modules.size() - 1;
}

void VbaProject::WriteInto(cfb::Entry& projectStorage) const {
    const State& s = *state_;
    const int codePage = s.dir.codePage;

    // Everything is encoded before the storage is touched, so a text the code page
    // cannot hold leaves the storage as it was.
    std::vector<std::pair<std::string, Bytes>> streams;  // stream name, contents
    std::vector<NewModuleRecord> records;
    std::vector<std::string> moduleLines;
    std::vector<std::pair<std::string, std::string>> nameMap;
    std::vector<std::size_t> offsetsToZero;
    for (std::size_t i = 0; i < s.modules.size(); ++i) {
        const Module& module = s.modules[i];
        if (s.IsRead(i)) {
            if (!s.WritesSource(i)) continue;
            const DirModule& record = s.dir.modules[i];
            streams.emplace_back(record.streamName, StoredSource(MergeSource(s.SourceAsRead(i), module.code), codePage));
            offsetsToZero.push_back(record.offsetAt);
            continue;
        }
        streams.emplace_back(module.name, StoredSource(AddedModuleSource(module), codePage));
        records.push_back({module.name, codePage});
        moduleLines.push_back(EncodeCodePage(module.name, codePage));
        nameMap.emplace_back(moduleLines.back(), module.name);
    }
    if (streams.empty()) return;
    if (s.locked) throw Failure(FailureKind::ProjectLocked, {}, "the VBA project is locked for viewing; it cannot be changed");

    const Bytes dir = Compress(SpliceModules(s.dirBytes, s.dir, records, offsetsToZero));
    const Bytes project = moduleLines.empty() ? s.projectBytes : AddModuleLines(s.projectBytes, moduleLines);

    cfb::Entry* vba = projectStorage.Find("VBA");
    if (vba == nullptr || !vba->isStorage) Damaged("the project has no VBA storage");
    cfb::EntryIndex vbaEntries(*vba);
    for (auto& [name, data] : streams) PutStream(*vba, vbaEntries, name, std::move(data));
    PutStream(*vba, vbaEntries, "dir", dir);
    PutStream(*vba, vbaEntries, "_VBA_PROJECT", kVersionIndependentVbaProject);
    std::erase_if(vba->children, [](const cfb::Entry& e) { return !e.isStorage && StartsWith(e.name, "__SRP_"); });

    cfb::EntryIndex entries(projectStorage);
    PutStream(projectStorage, entries, "PROJECT", project);
    // Built from the bytes read, so writing twice gives the same result.
    if (s.hasProjectWm && !nameMap.empty())
        PutStream(projectStorage, entries, "PROJECTwm", AddNameMapEntries(s.projectWmBytes, nameMap));
    std::erase_if(projectStorage.children, [](const cfb::Entry& e) { return !e.isStorage && IsSignatureStream(e); });
}

}  // namespace tolvarin::excelfile::vba
