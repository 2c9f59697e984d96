#pragma once
// Packages made for the engine's tests and benchmarks from real fixtures: long
// generated sheets, spoilt entries, and the entries as a ZIP file stores them.
#include <zip.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/excelfile/ooxml/ZipPackage.h"

namespace tolvarin::excelfile::testing {

// A worksheet of about `bytes` of XML without a code name: ten cells a row, numbers
// and shared strings, as a data sheet is.
inline std::string GeneratedSheet(std::size_t bytes, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<dimension ref=\"A1:J2\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    const std::string end = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                            "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    for (int row = 1; xml.size() + end.size() < bytes; ++row) {
        const std::string r = std::to_string(row);
        xml += "<row r=\"" + r + "\" spans=\"1:10\">";
        for (char column = 'A'; column <= 'J'; ++column) {
            if (column % 3 == 0)
                xml += std::string("<c r=\"") + column + r + "\" t=\"s\"><v>0</v></c>";
            else {
                const auto whole = random() % 1000000, hundredths = random() % 100;
                xml += std::string("<c r=\"") + column + r + "\"><v>" + std::to_string(whole) + "." +
                       std::to_string(hundredths) + "</v></c>";
            }
        }
        xml += "</row>";
    }
    return xml + end;
}

// A fixture's package with some parts put in place or added.
inline std::vector<std::uint8_t> WithParts(std::vector<std::uint8_t> package,
                                           const std::map<std::string, std::string>& parts) {
    ooxml::ZipPackage zip(std::move(package), "fixture");
    for (const auto& [name, text] : parts) zip.PutText(name, text);
    return zip.Write();
}

// Changes an entry's recorded CRC-32, in its local header and in the central
// directory alike: its compressed bytes stay sound, and unpack to a CRC error.
inline void SpoilCrc(std::vector<std::uint8_t>& package, const std::string& entry) {
    auto at = [&](std::size_t offset, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(package[offset + i]) << (8 * i);
        return value;
    };
    // The local header holds its name at 30, the central one at 46; the CRC at 14 and 16.
    for (std::size_t i = 0; i + 46 < package.size(); ++i) {
        if (package[i] != 'P' || package[i + 1] != 'K') continue;
        const bool local = package[i + 2] == 3 && package[i + 3] == 4;
        const bool central = package[i + 2] == 1 && package[i + 3] == 2;
        if (!local && !central) continue;
        const std::size_t nameAt = i + (local ? 30 : 46);
        const std::size_t nameLength = at(i + (local ? 26 : 28), 2);
        if (nameAt + nameLength > package.size() ||
            std::string(package.begin() + nameAt, package.begin() + nameAt + nameLength) != entry)
            continue;
        package[i + (local ? 14 : 16)] ^= 0x5A;
    }
}

// An entry as the ZIP file stores it.
struct StoredEntry {
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> compressed;
    bool operator==(const StoredEntry&) const = default;
};

inline std::map<std::string, StoredEntry> StoredEntries(const std::vector<std::uint8_t>& package) {
    std::map<std::string, StoredEntry> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        if (source) zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        StoredEntry entry{stat.comp_method, stat.crc, stat.size, std::vector<std::uint8_t>(stat.comp_size)};
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        if (file && stat.comp_size) zip_fread(file, entry.compressed.data(), stat.comp_size);
        if (file) zip_fclose(file);
        entries[stat.name] = std::move(entry);
    }
    zip_discard(zip);
    return entries;
}

}  // namespace tolvarin::excelfile::testing
