#pragma once
// Test helpers: Workbook streams out of fixture files, and a plain record walk
// written apart from the engine's so the tests do not check the code by itself.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/CompoundFile.h"

namespace tolvarin::excelfile::biff::testing {

inline std::filesystem::path Fixture(const std::string& relative) {
    return std::filesystem::path(TOLVARIN_TEST_DATA) / "fixtures" / relative;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline cfb::Entry ReadTree(const std::string& relative) {
    return cfb::ReadCompoundFile(ReadFileBytes(Fixture(relative)), relative);
}

// The named stream of a fixture ("Workbook", or "Book" for Excel 5/95 files).
inline std::vector<std::uint8_t> StreamOf(const std::string& relative, const std::string& name = "Workbook") {
    const cfb::Entry root = ReadTree(relative);
    const cfb::Entry* stream = root.Find(name);
    if (!stream) ADD_FAILURE() << relative << " has no " << name << " stream";
    return stream ? stream->data : std::vector<std::uint8_t>{};
}

inline std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t p) {
    return static_cast<std::uint16_t>(b.at(p) | (b.at(p + 1) << 8));
}
inline std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t p) {
    return U16At(b, p) | (static_cast<std::uint32_t>(U16At(b, p + 2)) << 16);
}

struct RawRecord {
    std::uint16_t type;
    std::size_t offset;
    std::vector<std::uint8_t> body;
};

// Every record from the start of the stream, one after another.
inline std::vector<RawRecord> AllRecords(const std::vector<std::uint8_t>& stream) {
    std::vector<RawRecord> records;
    std::size_t p = 0;
    while (p + 4 <= stream.size()) {
        const std::uint16_t length = U16At(stream, p + 2);
        if (p + 4 + length > stream.size()) break;
        records.push_back({U16At(stream, p), p,
                           std::vector<std::uint8_t>(stream.begin() + p + 4, stream.begin() + p + 4 + length)});
        p += 4 + length;
    }
    return records;
}

// The index of the record that holds stream position `position`, or -1.
inline long RecordHolding(const std::vector<RawRecord>& records, std::size_t position) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (position >= records[i].offset && position < records[i].offset + 4 + records[i].body.size()) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// A record, header included, as bytes.
inline std::vector<std::uint8_t> RecordBytes(std::uint16_t type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                                       static_cast<std::uint8_t>(body.size()),
                                       static_cast<std::uint8_t>(body.size() >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A parameterised test's name for a fixture: its file name, with what a test name
// cannot hold made "_" ("with-vba-xls/31749.xls" gives "31749_xls").
inline std::string FixtureTestName(const std::string& relative) {
    std::string name = std::filesystem::path(relative).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace tolvarin::excelfile::biff::testing
