#pragma once
// A ZIP package (the container of .xlsx, .xlsm, .xlsb and their kin) held in
// memory with libzip. Parts are read on demand; changes are collected and a new
// package is written from the original in one go, so every part that was not
// changed keeps its compressed bytes and its place.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/excelfile/text/ReadBudget.h"

namespace tolvarin::excelfile::ooxml {

class ZipPackage {
public:
    // Throws Failure naming the file when the bytes are no readable ZIP package, or
    // when an entry's stored bytes cannot be read whole (a save copies them).
    ZipPackage(std::vector<std::uint8_t> bytes, std::string displayName);
    ZipPackage(ZipPackage&&) noexcept;
    ZipPackage& operator=(ZipPackage&&) noexcept;
    ~ZipPackage();

    static bool LooksLikeZip(const std::vector<std::uint8_t>& bytes);

    // Entry names in the order the package stores them, ignoring pending changes.
    const std::vector<std::string>& EntryNames() const { return names_; }
    // ZIP entry names are case-sensitive, but package part names are not.
    std::optional<std::string> FindEntry(const std::string& name) const;
    // The current content of an entry, pending changes included. Throws when the
    // entry is missing or damaged, or when inflating it would exceed the budget.
    std::vector<std::uint8_t> Read(const std::string& name) const;
    std::string ReadText(const std::string& name) const;

    // Replaces an existing entry or adds a new one at the end.
    void Put(const std::string& name, std::vector<std::uint8_t> content);
    void PutText(const std::string& name, const std::string& text);
    void Remove(const std::string& name);
    bool Changed() const { return !changes_.empty(); }
    // Forgets every pending change.
    void DiscardChanges() {
        changes_.clear();
        added_.clear();
    }

    // What reading this workbook may still unpack: parts read here draw on it, and
    // so does the VBA project read from one of them.
    text::ReadBudget& Budget() const { return budget_; }

    // The whole package with the changes applied.
    std::vector<std::uint8_t> Write() const;

private:
    struct Archive;
    std::vector<std::uint8_t> bytes_;
    std::string displayName_;
    std::vector<std::string> names_;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> changes_;  // nullopt: removed
    std::vector<std::string> added_;  // new entries, in the order they were put
    Archive* archive_ = nullptr;
    mutable text::ReadBudget budget_{0};
};

}  // namespace tolvarin::excelfile::ooxml
