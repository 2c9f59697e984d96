#pragma once
// A workbook file as it was opened, held until it is saved or closed. The path is
// resolved once: the file is reached afterwards only through a descriptor of its
// folder and of the file itself, so a link pointed elsewhere meanwhile cannot send
// the save to another file. The file is locked against other Tolvarin runs (an
// open-file-description lock), and what it looked like when it was read is kept,
// so a save can tell whether another program has changed or replaced it since.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvarin::excelfile {

// What the file is opened for. One opened for reading is never opened for writing,
// and its lock only keeps a save of another run from replacing it meanwhile.
enum class FileAccess { kForSaving, kForReading };

class OriginalFile {
public:
    // Resolves links, opens the folder and the file and takes the lock. Throws
    // Failure naming the path when the file cannot be opened or is no workbook-sized
    // regular file. A file another run holds is opened all the same: only its save
    // is refused (HeldElsewhere).
    explicit OriginalFile(const std::string& path, FileAccess access = FileAccess::kForSaving);
    ~OriginalFile();
    OriginalFile(const OriginalFile&) = delete;
    OriginalFile& operator=(const OriginalFile&) = delete;

    // The path as the caller gave it; every message names the file by it.
    const std::string& Path() const { return path_; }
    // The file's own name in its folder, links resolved.
    const std::string& Name() const { return name_; }
    // The whole path, links resolved.
    const std::string& ResolvedPath() const;
    int Folder() const { return folder_; }
    int Descriptor() const { return descriptor_; }
    // The file's status when it was opened (or last saved).
    const struct stat& Identity() const { return identity_; }

    // The whole content, read through the descriptor.
    std::vector<std::uint8_t> ReadAll() const;

    // Why this run may not save the file, when another run or program holds its lock.
    const std::optional<std::string>& HeldElsewhere() const { return heldElsewhere_; }
    // Opened only to be read: it is never saved.
    bool OpenedForReading() const { return access_ == FileAccess::kForReading; }

    // Throws Failure naming the path when the file at the path is no longer the one
    // that was read: replaced, deleted, written to, or a link now pointing elsewhere.
    void CheckUnchanged() const;

    // The new file now stands at the name: its descriptor (locked, as this one is)
    // becomes the one held, and this file's lock is let go.
    void Replace(int newDescriptor);

    // True when path leads to this very file (not merely to one of the same name).
    bool IsAt(const std::string& path) const;
#ifdef _WIN32
    // Windows replaces a file only when no handle keeps others from writing it: the
    // save closes this one (and its lock) just before, and Replace takes the new one.
    void LetGoForReplace();
    // Whether the file was opened for writing, which is how Windows checks rights.
    bool OpenedWritable() const { return writable_; }
#endif

private:
    void OpenAndLock();
#ifndef _WIN32
    // Opens the folder and name_ in it; false, with errno telling why, when either
    // does not open (folder_ is then -1 when the folder did not).
    bool OpenIn(const std::string& folder, bool& writable);
#endif
#ifdef _WIN32
    // Windows tells files apart by the volume's serial number and the file's id.
    void ReadIdentity();
    std::uint32_t volumeSerial_ = 0;
    std::uint64_t fileId_ = 0;
    std::int64_t lastWrite_ = 0;
    bool writable_ = false;
#endif

    std::string path_;
    FileAccess access_;
    mutable std::string resolved_;  // found when first asked for, where it can be
    std::string name_;
    int folder_ = -1;
    int descriptor_ = -1;
    struct stat identity_ {};
    std::optional<std::string> heldElsewhere_;
};

// Takes the lock that marks a file as worked on by this process. Returns "" when it
// is taken, or says who holds it. Shared with the new files, which are locked too.
std::string LockForSaving(int descriptor, bool writable);

}  // namespace tolvarin::excelfile
