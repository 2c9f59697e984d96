#pragma once
// Where a compound file's bytes come from: memory, or a file read as the reader
// needs them. A workbook of many megabytes is then never held whole beside the
// tree of streams made from it, which would double what opening and checking a
// save cost in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarin::excelfile::cfb {

class FileBytes {
public:
    // Borrows the bytes; they must outlive this object.
    explicit FileBytes(const std::vector<std::uint8_t>& bytes);
    // Borrows the descriptor, which must stay open while this object is used. The
    // file is read at explicit positions, so the descriptor's offset does not matter.
    FileBytes(int descriptor, std::uint64_t size);

    std::uint64_t Size() const { return size_; }
    bool InMemory() const { return memory_ != nullptr; }

    // `length` bytes from `at`; throws Damaged naming the file when they are not all
    // there (past the end, or a read that fails).
    std::vector<std::uint8_t> Read(std::uint64_t at, std::size_t length, const std::string& displayName) const;
    // The same into memory of the caller's, which holds at least `length` bytes.
    void ReadInto(std::uint64_t at, std::size_t length, std::uint8_t* into, const std::string& displayName) const;

private:
    const std::vector<std::uint8_t>* memory_ = nullptr;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace tolvarin::excelfile::cfb
