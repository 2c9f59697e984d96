#pragma once
// Saving a workbook without ever leaving it half written. The new content goes to
// a file of its own in the original's folder, unnamed while it is written where
// the file system allows it; it is read back and checked, flushed to the disk, and
// only then, if the original is still the file that was read, renamed over it. Any
// failure before that rename leaves the original exactly as it was and nothing of
// the new file behind; a failure is never reported once the rename is done.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/OriginalFile.h"

namespace tolvarin::excelfile {

// The new content of one workbook, beside its original until it replaces it. It
// works in the original's folder through the original's own descriptor of it, so
// it must not outlive the original.
class NewFile {
public:
    // Makes the new file with the original's owner, group, mode, access control
    // list and extended attributes, or refuses. The caller has just asked
    // CheckMaySave whether this user may save the original at all. Throws Failure
    // naming the file.
    explicit NewFile(const OriginalFile& original);
    // A file of its own beside the original, named copyName in its folder (copyPath
    // names it to the user): a copy in another format, as Excel's "Save As" makes.
    // The original need not be writable and is never replaced; the copy belongs to
    // this user, with the original's permissions and write access for its owner.
    // Replace gives it its name only where no file has that name yet. The caller has
    // just asked CheckMayMakeCopy, and whether another run holds the original.
    NewFile(const OriginalFile& original, std::string copyPath, std::string copyName);
    // Discards the new file unless it replaced the original.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // write puts the whole content into the stream it is given and throws Failure
    // when it cannot.
    void Write(const std::function<void(std::FILE*)>& write);
    // The content's size as the disk now holds it.
    std::uint64_t Size() const;
    // Starts writing a large content to the disk without waiting for it; a small one
    // waits for the flush of its group, where starting it alone would cost more
    // than it saves.
    void StartFlush();
    // Returns once the content is on the disk.
    void Flush();
    int Descriptor() const { return descriptor_; }
    // Compares the original with what was read and renames the new file over it; the
    // original then holds the new file. Throws Failure, the original untouched. A
    // copy takes its own name instead, and the original stays as it is.
    void Replace(OriginalFile& original);

private:
    void Create(const OriginalFile& original);
    void CopyOwnerAndRights(const OriginalFile& original);
    int LinkUnnamed(const std::string& name) const;
    void NameCopy();
    void Discard();

    std::string path_;
    std::string copyPath_;  // "" when the new file replaces the original
    std::string copyName_;
    std::string hiddenName_;
    int folder_ = -1;
    int descriptor_ = -1;
    std::uint64_t written_ = 0;  // bytes the content's writer put into the file
    bool named_ = false;     // the file has its hidden name in the folder
    bool replaced_ = false;
};

// Throws Failure naming the file when this user may not save it as it is: another
// run holds it, it was opened only to be read, its file system is mounted
// read-only, it is read-only or not the user's to change, or it has more names.
void CheckMaySave(const OriginalFile& original);

// Throws Failure naming the copy when it cannot be made beside the original: the
// folder's file system is mounted read-only, or a file (or a link, even a broken
// one) already has the copy's name. Only a first look: the copy's naming itself
// never takes the place of a file that appeared meanwhile.
void CheckMayMakeCopy(const OriginalFile& original, const std::string& copyPath, const std::string& copyName);

// One new file to put in place of its original, and how that went.
struct Replacement {
    NewFile* file;
    OriginalFile* original;
    std::optional<Failure> failure;  // the original is then as it was
    bool folderFlushed = false;      // the rename itself is on the disk
};
// Waits until every new file is on the disk (one flush per file system when there
// are several), then puts each in place of its original after checking that the
// original is still the file that was read, then flushes each folder once.
// whileFlushing, when given, is called every few milliseconds while the files reach
// the disk, which on a busy disk can take far longer than a window may stand still.
void ReplaceTogether(std::vector<Replacement>& replacements, const std::function<void()>& whileFlushing = {});

// Said after a save whose rename the disk did not confirm.
constexpr const char* kFolderNotFlushedNote =
    "The disk did not confirm that the saved file's new name is stored; it will be once the system writes it.";

// The name a workbook's new file has while it is put in place, and that a save
// killed at that moment leaves behind: hidden, recognisable, and short enough for
// any folder whatever the workbook's own name.
std::string HiddenNameFor(const std::string& workbookName);

// Tests interfere with a save at three moments: once the new content is written
// (before it is checked), just before the original is replaced, and while new files
// are flushed to the disk. The hook gets the new file's descriptor; a throw at the
// first two fails the save. The flush's moment is for slowing it down: it comes on
// the thread that flushes, once per file.
enum class SaveMoment { kWritten, kBeforeReplace, kFlushing };
void SetSaveFaultForTesting(std::function<void(SaveMoment moment, int newFile)> hook);

}  // namespace tolvarin::excelfile
