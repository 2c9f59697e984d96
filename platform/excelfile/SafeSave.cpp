#include "platform/excelfile/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Failure.h"

namespace tolvarin::excelfile {

namespace {

std::function<void(const std::string&)>& FaultHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

Failure SaveFailed(const std::string& path, const std::string& why) {
    return Failure(errors::kEngineFailure, "\"" + path + "\" could not be saved: " + why +
                                               ". The file was left as it was.");
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

void SetSaveFaultForTesting(std::function<void(const std::string&)> hook) { FaultHook() = std::move(hook); }

void SaveBeside(const std::string& path, const std::function<void(std::FILE*)>& write) {
    struct stat original {};
    if (::stat(path.c_str(), &original) != 0) throw SaveFailed(path, ErrnoText(errno));
    // Through a symbolic link, the file it points to is the one to replace.
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) target = path;
    const std::string finalPath = target.string();
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    // A hidden name in the same folder: the rename stays on one file system.
    std::string temporary = folder + "/.~tolvarin-" + target.filename().string() + "-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) throw SaveFailed(path, "no new file can be made in its folder (" + ErrnoText(errno) + ")");

    std::FILE* file = ::fdopen(descriptor, "wb");
    if (!file) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw SaveFailed(path, ErrnoText(error));
    }
    auto discard = [&] {
        if (file) std::fclose(file);
        file = nullptr;
        ::unlink(temporary.c_str());
    };
    try {
        // The owner may lack the rights to give the file away; the mode is what matters.
        if (::fchown(descriptor, original.st_uid, original.st_gid) != 0) {
        }
        if (::fchmod(descriptor, original.st_mode & 07777) != 0) throw SaveFailed(path, ErrnoText(errno));
        write(file);
        if (FaultHook()) FaultHook()(temporary);
        if (std::fflush(file) != 0 || std::ferror(file)) throw SaveFailed(path, ErrnoText(errno));
        if (::fsync(descriptor) != 0) throw SaveFailed(path, ErrnoText(errno));
        const int closed = std::fclose(file);
        file = nullptr;
        if (closed != 0) throw SaveFailed(path, ErrnoText(errno));
        if (::rename(temporary.c_str(), finalPath.c_str()) != 0) throw SaveFailed(path, ErrnoText(errno));
    } catch (const Failure& failure) {
        discard();
        const std::string text = failure.what();
        if (text.find(path) != std::string::npos) throw;
        throw SaveFailed(path, text);
    } catch (const std::exception& problem) {
        discard();
        throw SaveFailed(path, problem.what());
    }
    // The rename is durable only once the folder is synced too.
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
}

}  // namespace tolvarin::excelfile
