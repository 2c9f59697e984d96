/*
 * Shows the open dialog and the folder picker through the common item dialog COM objects. Each
 * entry point opens a COM apartment for its own duration, creates the dialog, sets its options,
 * title and start folder, shows it owned by owner_, and reads file-system paths back through
 * ItemPath. ShowOpen reads Filter, Flags, DialogTitle and FileName, and writes its answer back
 * into FileName in the shape OpenDialogResult builds. ComRef releases each interface when its
 * scope ends, so the early returns release them too.
 */
#include "platform/ui/win32/Win32FileDialogs.h"

#include <shobjidl.h>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::ui {

namespace {

using excelfile::text::Narrow;
using excelfile::text::Wide;

// Releases a COM interface when it goes.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    // Out gives the slot a creating call writes into and releases nothing already held, so each
    // ComRef here is filled by one call only.
    T** Out() { return &pointer_; }
    T* operator->() const { return pointer_; }
    T* Get() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

// COM for the calling thread as long as the dialog is shown; a thread that has it
// already keeps it.
class ComApartment {
public:
    // S_FALSE, for a thread that already had an apartment, counts as success and is balanced by
    // CoUninitialize. A thread in another apartment model gets a failure, so nothing is undone for
    // it.
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }

private:
    bool initialised_;
};

std::string ItemPath(IShellItem* item) {
    PWSTR path = nullptr;
    // Items with no file-system path give ""; the shell's string is freed with CoTaskMemFree once
    // copied.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return {};
    std::string result = Narrow(path);
    CoTaskMemFree(path);
    return result;
}

// An empty folder, or one that does not parse, leaves the dialog's own start folder.
void StartIn(IFileDialog* dialog, const std::string& folder) {
    if (folder.empty()) return;
    ComRef<IShellItem> item;
    if (SUCCEEDED(SHCreateItemFromParsingName(Wide(folder).c_str(), nullptr, IID_PPV_ARGS(item.Out()))))
        dialog->SetFolder(item.Get());
}

// "C:\\d\\a.xlsx" gives "C:\\d"; a name with no separator gives "".
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

// "Excel|*.xlsx|All|*.*" splits into four parts and gives two pairs. An odd last part is dropped,
// and "" gives one empty part and no pairs.
std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// {"C:\\d\\a.xls", "C:\\d\\b.xls"} gives "C:\\d", NUL, "a.xls", NUL, "b.xls"; the folder is taken
// from the first path only.
std::string OpenDialogResult(const std::vector<std::string>& picked) {
    if (picked.empty()) return {};
    if (picked.size() == 1) return picked.front();
    std::string result = FolderOf(picked.front());
    for (const std::string& path : picked) {
        result += '\0';
        result += path.substr(path.find_last_of("\\/") + 1);
    }
    return result;
}

void Win32FileDialog::ShowOpen() {
    ComApartment apartment;
    std::vector<std::string> picked;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.Out())))) {
        FileName.clear();
        return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    if (Flags & cdlOFNAllowMultiselect) options |= FOS_ALLOWMULTISELECT;
    dialog->SetOptions(options);
    if (!DialogTitle.empty()) dialog->SetTitle(Wide(DialogTitle).c_str());
    const auto pairs = FilterPairs(Filter);
    std::vector<std::wstring> texts;
    texts.reserve(pairs.size() * 2);
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& [description, pattern] : pairs) {
        texts.push_back(Wide(description));
        texts.push_back(Wide(pattern));
    }
    // specs is built only after texts is complete, so no later push_back moves the strings its
    // pointers name.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    // A preset FileName is split: its folder becomes the start folder and its last part the
    // suggested name.
    if (!FileName.empty()) {
        StartIn(dialog.Get(), FolderOf(FileName));
        dialog->SetFileName(Wide(FileName.substr(FileName.find_last_of("\\/") + 1)).c_str());
    }
    if (SUCCEEDED(dialog->Show(owner_))) {
        ComRef<IShellItemArray> items;
        DWORD count = 0;
        if (SUCCEEDED(dialog->GetResults(items.Out())) && SUCCEEDED(items->GetCount(&count))) {
            for (DWORD i = 0; i < count; ++i) {
                ComRef<IShellItem> item;
                if (SUCCEEDED(items->GetItemAt(i, item.Out()))) {
                    const std::string path = ItemPath(item.Get());
                    if (!path.empty()) picked.push_back(path);
                }
            }
        }
    }
    // Cancel or a failed read leaves picked empty, so FileName becomes "".
    FileName = OpenDialogResult(picked);
}

// Returns "" when the dialog cannot be made, is cancelled or yields no file-system path.
std::string Win32FolderDialog::Browse(const std::string& title, const std::string& startFolder) {
    ComApartment apartment;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.Out()))))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (!title.empty()) dialog->SetTitle(Wide(title).c_str());
    StartIn(dialog.Get(), startFolder);
    if (FAILED(dialog->Show(owner_))) return {};
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(item.Out()))) return {};
    return ItemPath(item.Get());
}

}  // namespace tolvarin::ui
