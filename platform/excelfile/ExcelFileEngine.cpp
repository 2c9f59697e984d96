#include "platform/excelfile/ExcelFileEngine.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/WorkbookOpening.h"
#include "platform/excelfile/vba/CodeModuleText.h"

namespace tolvarin::excelfile {

namespace {

// One open workbook, shared by the objects handed out for it. Closing it makes
// them fail, as Excel's objects do once their workbook is gone.
struct OpenWorkbook {
    std::unique_ptr<WorkbookFile> file;
    bool closed = false;

    WorkbookFile& File() {
        if (closed) throw Failure(FailureKind::ObjectNotSet, {}, "the workbook \"" + file->Path() + "\" is closed");
        return *file;
    }
};

class EngineCodeModule : public CodeModule {
public:
    EngineCodeModule(std::shared_ptr<OpenWorkbook> book, std::string component)
        : book_(std::move(book)), component_(std::move(component)) {}

    long CountOfDeclarationLines() override { return Text().CountOfDeclarationLines(); }
    long CountOfLines() override { return Text().CountOfLines(); }
    std::string ProcOfLine(long line, int& kind) override { return Text().ProcOfLine(line, kind); }
    long ProcBodyLine(const std::string& name, int kind) override { return Text().ProcBodyLine(name, kind); }
    long ProcStartLine(const std::string& name, int kind) override { return Text().ProcStartLine(name, kind); }
    long ProcCountLines(const std::string& name, int kind) override { return Text().ProcCountLines(name, kind); }
    std::string Lines(long startLine, long count) override { return Text().Lines(startLine, count); }
    void AddFromString(const std::string& text) override {
        Change([&](vba::CodeModuleText& changed) { changed.AddFromString(text); });
    }
    void KeepAttributesOf(const std::string& exportedSource) override {
        book_->File().KeepAttributesOf(Index(), exportedSource);
        cache_.reset();
    }
    void DeleteLines(long startLine, long count) override {
        NeedStandardModule();
        Change([&](vba::CodeModuleText& changed) { changed.DeleteLines(startLine, count); });
    }
    void InsertLines(long line, const std::string& text) override {
        NeedStandardModule();
        Change([&](vba::CodeModuleText& changed) { changed.InsertLines(line, text); });
    }

private:
    // The module's text changed on a copy and handed to the workbook whole, so a
    // change that fails leaves the module as it was.
    void Change(const std::function<void(vba::CodeModuleText&)>& change) {
        vba::CodeModuleText changed = Text();
        change(changed);
        book_->File().SetCode(Index(), changed.Code());
        cache_.reset();
    }

    // Lines are deleted and inserted in standard modules only: those are the
    // modules a run changes, and their source is all there is of them.
    void NeedStandardModule() {
        const WorkbookFile& file = book_->File();
        const std::size_t index = Index();
        if (file.ComponentType(index) != vba::ModuleType::Standard)
            throw Failure(FailureKind::InvalidCall, {}, "the lines of \"" + file.ComponentName(index) +
                                                     "\" cannot be changed here: it is no standard module");
    }

    std::size_t Index() {
        const std::size_t index = book_->File().Find(component_);
        if (index == std::string::npos)
            throw Failure(FailureKind::SubscriptOutOfRange, {}, "the component \"" + component_ + "\" no longer exists");
        return index;
    }

    // The editor's view, parsed once for as long as the workbook does not change.
    const vba::CodeModuleText& Text() {
        WorkbookFile& file = book_->File();
        if (!cache_ || cachedRevision_ != file.Revision()) {
            cache_.emplace(file.Code(Index()));
            cachedRevision_ = file.Revision();
        }
        return *cache_;
    }

    std::shared_ptr<OpenWorkbook> book_;
    std::string component_;
    std::optional<vba::CodeModuleText> cache_;
    std::uint64_t cachedRevision_ = 0;
};

class EngineComponent : public VBComponent {
public:
    EngineComponent(std::shared_ptr<OpenWorkbook> book, std::string name)
        : book_(std::move(book)), name_(std::move(name)) {}

    int Type() override { return vba::ComponentTypeNumber(book_->File().ComponentType(Index())); }
    std::string Name() override { return book_->File().ComponentName(Index()); }
    std::shared_ptr<tolvarin::excelfile::CodeModule> CodeModule() override {
        Index();
        if (!codeModule_) codeModule_ = std::make_shared<EngineCodeModule>(book_, name_);
        return codeModule_;
    }

private:
    std::size_t Index() {
        const std::size_t index = book_->File().Find(name_);
        if (index == std::string::npos)
            throw Failure(FailureKind::SubscriptOutOfRange, {}, "the component \"" + name_ + "\" no longer exists");
        return index;
    }

    std::shared_ptr<OpenWorkbook> book_;
    std::string name_;
    std::shared_ptr<tolvarin::excelfile::CodeModule> codeModule_;
};

class EngineComponents : public VBComponents {
public:
    explicit EngineComponents(std::shared_ptr<OpenWorkbook> book) : book_(std::move(book)) {}

    long Count() override { return static_cast<long>(book_->File().ComponentCount()); }
    std::shared_ptr<VBComponent> Item(long index) override {
        const WorkbookFile& file = book_->File();
        if (index < 1 || index > static_cast<long>(file.ComponentCount()))
            throw Failure(FailureKind::SubscriptOutOfRange, {},
                          "subscript out of range: there is no component " + std::to_string(index));
        return std::make_shared<EngineComponent>(book_, file.ComponentName(static_cast<std::size_t>(index - 1)));
    }
    std::shared_ptr<VBComponent> Add(int componentType) override {
        if (componentType != vbext_ct_StdModule)
            throw Failure(FailureKind::InvalidCall, {},
                          "only standard modules (type 1) can be added; type " + std::to_string(componentType) +
                              " cannot");
        WorkbookFile& file = book_->File();
        const std::size_t index = file.AddStandardModule();
        return std::make_shared<EngineComponent>(book_, file.ComponentName(index));
    }

private:
    std::shared_ptr<OpenWorkbook> book_;
};

class EngineProject : public VBProject {
public:
    explicit EngineProject(std::shared_ptr<OpenWorkbook> book) : book_(std::move(book)) {}
    std::shared_ptr<tolvarin::excelfile::VBComponents> VBComponents() override {
        book_->File().ComponentCount();  // a locked project refuses here, as Excel does
        return std::make_shared<EngineComponents>(book_);
    }

private:
    std::shared_ptr<OpenWorkbook> book_;
};

// The engine's saves made durable together: each workbook's new file is written and
// checked when it is handed in, and the group flushes them all at once before each
// replaces its original. Saves still pending when the group goes are dropped: their
// files stay as they were. A held group only keeps its saves for a group that
// commits to absorb: it commits nothing itself, so work done ahead of its turn
// never reaches an original.
class EngineSaveGroup : public SaveGroup {
public:
    explicit EngineSaveGroup(bool held = false) : held_(held), owner_(std::this_thread::get_id()) {
        if (held_) return;
        const std::lock_guard<std::mutex> lock(LiveGroupsMutex());
        LiveGroups().push_back(this);
    }
    ~EngineSaveGroup() override {
        if (held_) return;
        const std::lock_guard<std::mutex> lock(LiveGroupsMutex());
        std::erase(LiveGroups(), this);
    }

    // A workbook opened again while a save of it waits (a list that names a file
    // twice): the waiting save is put in place first, so the second opening reads
    // it and is not refused as held by another run. Only the groups of the thread
    // that opens are looked at: another thread's group commits in its own order.
    static void CommitSavesOf(const std::string& path) {
        for (EngineSaveGroup* group : GroupsOfThisThread())
            for (const Entry& entry : group->pending_) {
                if (entry.save->original->IsAt(path)) {
                    group->Commit();
                    break;
                }
            }
    }

    void Add(std::unique_ptr<PendingSave> save, std::shared_ptr<OpenWorkbook> book, SaveDone done) {
        if (Full()) Commit();
        pending_.push_back({std::move(save), std::move(book), std::move(done)});
    }

    void Commit() override {
        if (held_) return;
        std::vector<Entry> saves = std::move(pending_);
        pending_.clear();
        std::vector<Replacement> replacing;
        for (auto& entry : saves) replacing.push_back({entry.save->file.get(), entry.save->original.get(), std::nullopt, false});
        ReplaceTogether(replacing, whileWaiting_);
        for (std::size_t i = 0; i < saves.size(); ++i) {
            Entry& entry = saves[i];
            // A workbook still open becomes what its new file holds.
            if (!replacing[i].failure && !entry.book->closed) entry.book->file->Saved(*entry.save);
            const Failure* failure = replacing[i].failure ? &*replacing[i].failure : nullptr;
            entry.save.reset();  // lets go of the original's lock before the caller hears of it
            if (entry.done) entry.done(failure);
        }
    }

    std::size_t Pending() const override { return pending_.size(); }
    bool Full() const override { return !held_ && pending_.size() >= kMaxPendingSaves; }

    void Absorb(SaveGroup& other) override {
        auto* held = dynamic_cast<EngineSaveGroup*>(&other);
        if (held == nullptr) return SaveGroup::Absorb(other);
        std::vector<Entry> taken = std::move(held->pending_);
        held->pending_.clear();
        for (Entry& entry : taken) {
            if (Full()) Commit();
            pending_.push_back(std::move(entry));
        }
    }

private:
    // Each save waiting holds four descriptors (the original, its folder, the new
    // file and a copy of the folder's); this keeps a group far below the usual
    // limit of 1,024 open files.
    static constexpr std::size_t kMaxPendingSaves = 64;

    static std::vector<EngineSaveGroup*>& LiveGroups() {
        static std::vector<EngineSaveGroup*> groups;
        return groups;
    }
    static std::mutex& LiveGroupsMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<EngineSaveGroup*> GroupsOfThisThread() {
        const std::lock_guard<std::mutex> lock(LiveGroupsMutex());
        std::vector<EngineSaveGroup*> own;
        for (EngineSaveGroup* group : LiveGroups())
            if (group->owner_ == std::this_thread::get_id()) own.push_back(group);
        return own;
    }

    struct Entry {
        std::unique_ptr<PendingSave> save;
        std::shared_ptr<OpenWorkbook> book;
        SaveDone done;
    };
    std::vector<Entry> pending_;
    bool held_ = false;
    std::thread::id owner_;
};

class EngineWorkbook : public Workbook {
public:
    explicit EngineWorkbook(std::shared_ptr<OpenWorkbook> book) : book_(std::move(book)) {}

    std::string FullName() override { return book_->file->Path(); }
    int FileFormat() override { return book_->file->FileFormat(); }
    std::shared_ptr<tolvarin::excelfile::VBProject> VBProject() override {
        book_->File();
        return std::make_shared<EngineProject>(book_);
    }
    void Save() override { book_->File().Save(); }
    void CheckSave() override { book_->File().CheckSave(); }
    std::string SaveAsMacroEnabledCopy() override { return book_->File().SaveAsMacroEnabledCopy(); }
    void SaveInto(SaveGroup& group, SaveDone done) override {
        auto* engineGroup = dynamic_cast<EngineSaveGroup*>(&group);
        if (!engineGroup) return Workbook::SaveInto(group, std::move(done));
        std::unique_ptr<PendingSave> pending = book_->File().PrepareSave();
        if (!pending) return done(nullptr);
        engineGroup->Add(std::move(pending), book_, std::move(done));
    }
    void Close(bool saveChanges) override {
        if (book_->closed) return;
        if (saveChanges) book_->File().Save();
        book_->closed = true;
        // Another run may take the file as soon as this one has closed it.
        book_->file->LetGoOfFile();
    }
    std::vector<std::string> SaveNotes() override { return book_->file->SaveNotes(); }
    bool IsClosed() const { return book_->closed; }

private:
    std::shared_ptr<OpenWorkbook> book_;
};

struct Instance {
    std::vector<std::shared_ptr<EngineWorkbook>> workbooks;
    bool displayAlerts = true;
    bool quit = false;

    std::vector<std::shared_ptr<EngineWorkbook>>& Open() {
        std::erase_if(workbooks, [](const auto& book) { return book->IsClosed(); });
        return workbooks;
    }
};

class EngineWorkbooks : public Workbooks {
public:
    explicit EngineWorkbooks(std::shared_ptr<Instance> instance) : instance_(std::move(instance)) {}

    std::shared_ptr<Workbook> Open(const std::string& fileName, std::optional<bool>) override {
        return OpenFor(fileName, FileAccess::kForSaving);
    }
    std::shared_ptr<Workbook> OpenReadOnly(const std::string& fileName) override {
        return OpenFor(fileName, FileAccess::kForReading);
    }
    long Count() override { return static_cast<long>(instance_->Open().size()); }
    std::shared_ptr<Workbook> Item(long index) override {
        auto& open = instance_->Open();
        if (index < 1 || index > static_cast<long>(open.size()))
            throw Failure(FailureKind::SubscriptOutOfRange, {},
                          "subscript out of range: there is no workbook " + std::to_string(index));
        return open[static_cast<std::size_t>(index - 1)];
    }

private:
    std::shared_ptr<Workbook> OpenFor(const std::string& fileName, FileAccess access) {
        if (instance_->quit) throw Failure(FailureKind::ObjectNotSet, {}, "this Excel instance has quit");
        EngineSaveGroup::CommitSavesOf(fileName);
        auto book = std::make_shared<OpenWorkbook>();
        book->file = OpenWorkbookFile(fileName, access);
        auto workbook = std::make_shared<EngineWorkbook>(std::move(book));
        instance_->Open().push_back(workbook);
        return workbook;
    }

    std::shared_ptr<Instance> instance_;
};

class EngineApplication : public Application {
public:
    EngineApplication() : instance_(std::make_shared<Instance>()) {}
    std::string Name() override { return "Microsoft Excel"; }
    std::shared_ptr<tolvarin::excelfile::Workbooks> Workbooks() override {
        return std::make_shared<EngineWorkbooks>(instance_);
    }
    void SetDisplayAlerts(bool displayAlerts) override { instance_->displayAlerts = displayAlerts; }
    // Closes every workbook without saving; nothing was written before a Save.
    void Quit() override {
        for (auto& workbook : instance_->workbooks) workbook->Close(false);
        instance_->workbooks.clear();
        instance_->quit = true;
    }

private:
    std::shared_ptr<Instance> instance_;
};

class EngineFactory : public ExcelFactory {
public:
    std::shared_ptr<Application> CreateApplication() override { return std::make_shared<EngineApplication>(); }
    std::shared_ptr<SaveGroup> CreateSaveGroup() override { return std::make_shared<EngineSaveGroup>(); }
    // Each workbook is its own: the engine shares nothing between them that is not
    // guarded, so they may be worked on side by side.
    std::shared_ptr<SaveGroup> CreateHeldSaveGroup() override { return std::make_shared<EngineSaveGroup>(true); }
};

}  // namespace

std::shared_ptr<ExcelFactory> MakeExcelFileFactory() { return std::make_shared<EngineFactory>(); }

}  // namespace tolvarin::excelfile
