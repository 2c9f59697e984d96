#include "platform/excelfile/WorkbookFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/LockFiles.h"
#include "platform/excelfile/WorkbookFormats.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

namespace tolvarin::excelfile {

namespace {

// Far beyond any workbook Excel writes; reading more would only exhaust memory.
constexpr std::uint64_t kMaxWorkbookSize = 1ull << 31;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw OpenFailure(path, "the file does not exist");
        throw OpenFailure(path, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw OpenFailure(path, "it is a folder, not a workbook");
    if (!S_ISREG(info.st_mode)) throw OpenFailure(path, "it is not a regular file");
    if (info.st_size == 0) throw OpenFailure(path, "the file is empty");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxWorkbookSize) throw OpenFailure(path, "the file is too large for a workbook");
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) throw OpenFailure(path, std::strerror(errno));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            const int error = errno;
            ::close(descriptor);
            throw OpenFailure(path, got == 0 ? "the file became shorter while it was read" : std::strerror(error));
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    return bytes;
}

const std::set<std::string> kCompoundExtensions = {".xls", ".xlt", ".xla"};
const std::set<std::string> kPackageExtensions = {".xlsx", ".xlsm", ".xltx", ".xltm", ".xlam", ".xlsb"};

}  // namespace

Failure OpenFailure(const std::string& path, const std::string& what) {
    return Failure(errors::kEngineFailure, "\"" + path + "\" cannot be opened: " + what + ".");
}

Failure AboutFile(const std::string& path, const Failure& failure) {
    std::string text = failure.what();
    if (text.find(path) != std::string::npos) return failure;
    while (!text.empty() && text.back() == '.') text.pop_back();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return Failure(failure.Number(), "\"" + path + "\": " + text + ".");
}

std::unique_ptr<WorkbookFile> WorkbookFile::Open(const std::string& path) {
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    if (!kCompoundExtensions.count(extension) && !kPackageExtensions.count(extension))
        throw OpenFailure(path, "\"" + extension + "\" is not a workbook format the engine handles "
                                "(.xls .xlt .xla .xlsx .xlsm .xltx .xltm .xlam .xlsb)");
    std::unique_ptr<WorkbookFile> file;
    if (cfb::LooksLikeCompoundFile(bytes))
        file = OpenCompoundWorkbook(path, std::move(bytes));
    else if (ooxml::ZipPackage::LooksLikeZip(bytes))
        file = OpenPackageWorkbook(path, std::move(bytes));
    else
        throw OpenFailure(path, "it is not an Excel workbook (neither a compound file nor a ZIP package)");
    file->lockFile_ = FindLockFile(path);
    return file;
}

void WorkbookFile::NameDocuments(const std::string& workbookCodeName, const std::vector<SheetForCode>& sheets) {
    std::vector<std::string> taken;
    auto isTaken = [&](const std::string& name) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameName(t, name); });
    };
    workbookCodeName_ = workbookCodeName.empty() ? "ThisWorkbook" : workbookCodeName;
    taken.push_back(workbookCodeName_);
    for (const auto& sheet : sheets)
        if (sheet.takesCodeName && !sheet.codeName.empty()) taken.push_back(sheet.codeName);
    int nextSheet = 1, nextChart = 1;
    documents_.clear();
    documents_.push_back({workbookCodeName_, vbext_ct_Document, "", false});
    sheetCodeNames_.clear();
    for (const auto& sheet : sheets) {
        std::string name;
        if (sheet.takesCodeName) {
            name = sheet.codeName;
            if (name.empty()) {
                do {
                    name = sheet.isChart ? "Chart" + std::to_string(nextChart++) : "Sheet" + std::to_string(nextSheet++);
                } while (isTaken(name));
                taken.push_back(name);
            }
            documents_.push_back({name, vbext_ct_Document, "", false});
        }
        sheetCodeNames_.push_back(name);
    }
}

const std::vector<vba::Module>& WorkbookFile::Components() const {
    if (!project_) return documents_;
    if (project_->IsLocked())
        throw Failure(errors::kProjectLocked,
                      "The VBA project of \"" + path_ + "\" is locked with a password, so its components and code "
                      "cannot be read or changed. Unlock it in Excel's editor first.");
    return project_->Modules();
}

std::vector<vba::Module>& WorkbookFile::MutableComponents() {
    Components();  // the lock check
    return project_ ? project_->Modules() : documents_;
}

std::size_t WorkbookFile::Find(const std::string& name) const {
    const auto& components = Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (SameName(components[i].name, name)) return i;
    return std::string::npos;
}

std::vector<std::string> WorkbookFile::NewProjectSheetNames() const {
    std::vector<std::string> sheetNames;
    for (const auto& name : sheetCodeNames_)
        if (!name.empty()) sheetNames.push_back(name);
    return sheetNames;
}

void WorkbookFile::EnsureProject() {
    if (project_) return;
    try {
        newStorage_ = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheetNames(), 1252);
        project_ = vba::VbaProject::Read(*newStorage_);
    } catch (const Failure& failure) {
        newStorage_.reset();
        throw AboutFile(path_, failure);
    }
}

std::size_t WorkbookFile::AddStandardModule() {
    Components();  // the lock check
    EnsureProject();
    const std::size_t index = project_->AddStandardModule();
    changed_ = true;
    ++revision_;
    return index;
}

void WorkbookFile::SetCode(std::size_t index, std::string code) {
    if (!project_) {
        const std::string name = MutableComponents().at(index).name;
        EnsureProject();
        index = Find(name);
    }
    auto& components = MutableComponents();
    components.at(index).code = std::move(code);
    changed_ = true;
    ++revision_;
}

// A project made here is Windows-1252 unless its names or code need another of
// the Windows code pages; then the first that holds them all is taken, so the
// text is kept rather than refused.
void WorkbookFile::FitNewProjectCodePage() {
    const auto& modules = project_->Modules();
    auto fits = [&](int codePage) {
        try {
            for (const auto& module : modules) {
                vba::EncodeCodePage(module.name, codePage);
                vba::EncodeCodePage(module.code, codePage);
            }
            return true;
        } catch (const Failure&) {
            return false;
        }
    };
    if (fits(project_->CodePage())) return;
    for (int codePage : {1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950}) {
        if (!fits(codePage)) continue;
        const std::vector<vba::Module> made = modules;
        cfb::Entry storage = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheetNames(), codePage);
        vba::VbaProject project = vba::VbaProject::Read(storage);
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i >= project.Modules().size()) project.AddStandardModule();
            project.Modules()[i].code = made[i].code;
        }
        newStorage_ = std::move(storage);
        project_ = std::move(project);
        ++revision_;
        return;
    }
}

void WorkbookFile::Save() {
    if (lockFile_)
        throw Failure(errors::kEngineFailure,
                      "\"" + path_ + "\" is open in another program (its lock file \"" + *lockFile_ +
                          "\" is beside it), so it was opened read-only and cannot be saved. Close it there, "
                          "or remove the lock file if no program has it open, and try again.");
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0)
        throw Failure(errors::kEngineFailure, "\"" + path_ + "\" cannot be saved: " + std::strerror(errno) + ".");
    if (!(info.st_mode & S_IWUSR))
        throw Failure(errors::kEngineFailure, "\"" + path_ + "\" is read-only and cannot be saved.");
    if (!changed_) return;
    CheckCanHoldProject();
    notes_.clear();
    try {
        if (newStorage_) FitNewProjectCodePage();
        WriteChanges();
    } catch (const Failure& failure) {
        throw AboutFile(path_, failure);
    }
    changed_ = false;
    ++revision_;
    newStorage_.reset();
}

}  // namespace tolvarin::excelfile
