#pragma once
// What the POSIX listings and the walk by descriptors share: reading an entry's
// attribute value and kind relative to an open folder, and closing listings.
#include <dirent.h>

#include <memory>
#include <string>

namespace tolvarin::fs::posix {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// An open descriptor, closed when it goes out of scope or is replaced.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release();
    void Reset();

private:
    int fd_ = -1;
};

bool IsDotOrDotDot(const char* name);

// The attribute value of name (a path, or a bare name in folder) as
// FileSystem::Attributes describes it, or -1 with errno set when it cannot be read.
// folder may be AT_FDCWD.
int AttributesAt(int folder, const std::string& name);
// What AttributesAt gives for a name that opens as an existing regular file (a link
// to one included); -1 for any other name.
int RegularFileAttributesAt(int folder, const std::string& name);

// Whether an entry of the open folder leads to a folder; links are followed.
bool LeadsToFolder(int folder, const dirent* entry);

}  // namespace tolvarin::fs::posix
