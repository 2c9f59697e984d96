#pragma once
// A ZIP package (the container of .xlsx, .xlsm, .xlsb and their kin) held in
// memory with libzip. Parts are read on demand; changes are collected and a new
// package is written from the original in one go, so every part that was not
// changed keeps its compressed bytes and its place, and is never unpacked.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/text/ReadBudget.h"

namespace tolvarin::excelfile::ooxml {

// An entry that cannot be unpacked: its stored bytes do not give the content its
// directory entry records (a CRC error, bad compressed data, a wrong size), or it
// is compressed or encrypted in a way the engine cannot undo. The text names the
// package and the entry; Reason says what is wrong with it.
class UnreadableEntry : public Failure {
public:
    UnreadableEntry(const std::string& displayName, const std::string& entry, const std::string& reason, bool damaged);
    const std::string& Entry() const { return entry_; }
    const std::string& Reason() const { return reason_; }
    // Damage, rather than a method the engine does not know.
    bool IsDamage() const { return damaged_; }

private:
    std::string entry_;
    std::string reason_;
    bool damaged_;
};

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
    // entry is missing or cannot be unpacked (UnreadableEntry), or when inflating it would exceed
    // the budget.
    std::vector<std::uint8_t> Read(const std::string& name) const;
    std::string ReadText(const std::string& name) const;
    // The first `length` bytes of an entry's current content, or all of it when it is
    // shorter: the beginning of a long part, the rest neither unpacked nor held.
    // Throws like Read; a CRC is only checked when the whole entry is read.
    std::string ReadHead(const std::string& name, std::size_t length) const;

    // Replaces an existing entry or adds a new one at the end.
    void Put(const std::string& name, std::vector<std::uint8_t> content);
    void PutText(const std::string& name, const std::string& text);
    // Replaces the first `oldLength` bytes of an entry's content by `newHead` and
    // keeps the rest. For an entry of the original the write then keeps most of its
    // compressed bytes as they are, however long the part.
    void PutHead(const std::string& name, std::size_t oldLength, std::string newHead);
    void Remove(const std::string& name);
    bool Changed() const { return !changes_.empty() || !heads_.empty(); }
    // Forgets every pending change.
    void DiscardChanges() {
        changes_.clear();
        heads_.clear();
        added_.clear();
    }

    // What reading this workbook may still unpack: parts read here draw on it, and
    // so does the VBA project read from one of them.
    text::ReadBudget& Budget() const { return budget_; }

    // Whether an entry of the original is stored in `other` exactly as here: the
    // same compression method, CRC-32, sizes and compressed bytes. Nothing is unpacked.
    bool StoredAlike(const std::string& name, const ZipPackage& other) const;
    // Unpacks an entry of the original without keeping its content, to check its
    // size and CRC-32. Throws UnreadableEntry, or Failure when it would exceed the budget.
    void CheckUnpacks(const std::string& name) const;

    // Writes the whole package with the changes applied into `file`, from where it
    // stands; the file must be seekable. Throws Failure naming the package.
    void WriteTo(std::FILE* file) const;
    // The same package in memory.
    std::vector<std::uint8_t> Write() const;

private:
    struct Archive;
    struct Head {
        std::size_t oldLength = 0;
        std::string text;
    };
    std::uint64_t IndexOf(const std::string& name) const;
    std::vector<std::uint8_t> ReadOriginal(const std::string& name) const;

    std::vector<std::uint8_t> bytes_;
    std::string displayName_;
    std::vector<std::string> names_;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> changes_;  // nullopt: removed
    std::map<std::string, Head> heads_;  // entries of the original with a new beginning
    std::vector<std::string> added_;     // new entries, in the order they were put
    Archive* archive_ = nullptr;
    mutable text::ReadBudget budget_{0};
};

}  // namespace tolvarin::excelfile::ooxml
