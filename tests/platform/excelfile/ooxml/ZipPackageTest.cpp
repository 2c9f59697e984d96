/*
 * Unit tests for ZipPackage, which opens an in-memory zip, reads and replaces entries, and writes
 * the package out again. Helpers read fixture files, build packages with libzip, and list each
 * entry's compressed bytes without inflating them. Comparing those raw bytes before and after a
 * write shows which entries were copied untouched, which were packed again and in what order they
 * come. Other tests damage packages on purpose and expect a Failure whose kind and subject name
 * the problem.
 */
#include "platform/excelfile/ooxml/ZipPackage.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

#include "platform/Failure.h"

namespace tolvarin::excelfile::ooxml {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& relative) {
    // TOLVARIN_TEST_DATA is supplied at build time; a file that cannot be opened gives an empty
    // vector, which the tests then see as a damaged package.
    std::ifstream in(std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An entry as stored: its compression method and compressed bytes.
struct RawEntry {
    std::string name;
    zip_uint16_t method = 0;
    std::vector<std::uint8_t> compressed;
    // The defaulted equality compares name, method and compressed bytes, so an entry counts as
    // unchanged only if it was copied as stored.
    bool operator==(const RawEntry&) const = default;
};

// Reads each entry with ZIP_FL_COMPRESSED, so what comes back is the stored data rather than the
// inflated content.
std::vector<RawEntry> RawEntries(const std::vector<std::uint8_t>& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // A last argument of 0 leaves the buffer with the caller, so bytes must outlive the archive,
    // which is discarded before returning.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // A non-fatal check: on failure the loop's zip test skips every entry and an empty list is
    // returned.
    EXPECT_NE(zip, nullptr);
    std::vector<RawEntry> entries;
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, i, 0, &stat);
        RawEntry entry{stat.name, stat.comp_method, std::vector<std::uint8_t>(stat.comp_size)};
        zip_file_t* file = zip_fopen_index(zip, i, ZIP_FL_COMPRESSED);
        // Entries whose compressed size is zero are not read.
        if (stat.comp_size) zip_fread(file, entry.compressed.data(), stat.comp_size);
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    // zip_discard closes the archive without writing anything back.
    if (zip) zip_discard(zip);
    return entries;
}

TEST(ZipPackage, ReadsEntriesInStoredOrder) {
    ZipPackage package(ReadBytes("with-vba-ooxml/SimpleMacro.xlsm"), "SimpleMacro.xlsm");
    ASSERT_FALSE(package.EntryNames().empty());
    EXPECT_EQ(package.EntryNames().front(), "[Content_Types].xml");
    // Lookup ignores ASCII case and returns the name as stored in the package.
    EXPECT_EQ(package.FindEntry("XL/VBAPROJECT.BIN").value_or(""), "xl/vbaProject.bin");
    auto project = package.Read("xl/vbaProject.bin");
    ASSERT_GE(project.size(), 8u);
    EXPECT_EQ(project[0], 0xD0);
    // Reading alone does not mark the package as changed.
    EXPECT_FALSE(package.Changed());
}

// Unchanged entries keep their compressed bytes and place; a replaced entry keeps its
// place, a removed one goes, a new one comes last.
TEST(ZipPackage, WritesChangesAndCopiesEverythingElseRaw) {
    auto original = ReadBytes("with-vba-ooxml/macro04.xlsm");
    ZipPackage package(original, "macro04.xlsm");
    package.PutText("xl/workbook.xml", package.ReadText("xl/workbook.xml") + "<!-- changed -->");
    package.Remove("xl/vbaProjectSignature.bin");
    package.PutText("xl/new.txt", "new part");
    auto written = package.Write();

    auto before = RawEntries(original);
    auto after = RawEntries(written);
    // The expected order is the original one with the removed entry left out.
    std::vector<RawEntry> expected;
    for (const auto& entry : before) {
        if (entry.name == "xl/vbaProjectSignature.bin") continue;
        expected.push_back(entry);
    }
    // The one extra entry is the newly added part.
    ASSERT_EQ(after.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after[i].name, expected[i].name);
        // workbook.xml has new content, so only its name and place are checked; every other entry
        // must match its stored bytes exactly.
        if (expected[i].name != "xl/workbook.xml") EXPECT_EQ(after[i], expected[i]) << expected[i].name;
    }
    EXPECT_EQ(after.back().name, "xl/new.txt");

    ZipPackage reread(written, "written");
    EXPECT_EQ(reread.ReadText("xl/new.txt"), "new part");
    EXPECT_EQ(reread.ReadText("xl/workbook.xml"), package.ReadText("xl/workbook.xml"));
    // The removed entry must be gone from the written package itself.
    EXPECT_FALSE(reread.FindEntry("xl/vbaProjectSignature.bin"));
    // Writing leaves the package's own view of the original alone: a second write
    // holds the same entries (the new one's time stamp is the clock's, which may
    // have moved on between the two).
    EXPECT_EQ(RawEntries(package.Write()), after);
}

// A package of the given parts, each deflated or stored as asked.
std::vector<std::uint8_t> MakePackage(const std::vector<std::tuple<std::string, std::string, bool>>& parts) {
    // Builds the zip in memory: the buffer source starts empty, and ZIP_TRUNCATE writes a new
    // archive into it.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Without this extra reference, zip_close would free the target along with the archive, and
    // its bytes could not be read out afterwards.
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, text, stored] : parts) {
        zip_source_t* data = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), data, 0);
        // Each part is stored or deflated as the tuple asks; 6 is the deflate level.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
    }
    // The archive is written into the target only when it is closed.
    EXPECT_EQ(zip_close(zip), 0);
    zip_stat_t stat;
    // The target's size after closing is the size of the finished archive.
    zip_source_stat(target, &stat);
    std::vector<std::uint8_t> bytes(stat.size);
    zip_source_open(target);
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

// Rows of cells, long enough for many deflate blocks.
std::string LongText(std::size_t bytes) {
    // Rows are appended until the text reaches the requested size, so it can end up slightly
    // longer; the cell values vary from row to row.
    std::string text = "<worksheet><sheetData>";
    for (int row = 1; text.size() < bytes; ++row)
        text += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(row * 7919 % 100003) + "</v></c></row>";
    return text;
}

// A part given a new beginning reads back with it and the rest of its content; a long
// deflated one keeps the rest of its compressed bytes, others are packed whole.
TEST(ZipPackage, APartGivenANewBeginningKeepsTheRest) {
    // A text of about 3,000,000 bytes and one of about 20,000, so that both large and small
    // deflated parts get a new head.
    const std::string longText = LongText(3000000), shortText = LongText(20000);
    const auto original = MakePackage({{"long.xml", longText, false},
                                       {"short.xml", shortText, false},
                                       {"stored.xml", longText, true},
                                       {"changed.xml", shortText, false}});
    ZipPackage package(original, "heads.xlsx");
    const std::string head = "<worksheet><sheetPr codeName=\"Sheet1\"/>";
    // The old head is "<worksheet>", 11 bytes, which PutHead replaces with the longer head.
    const std::size_t oldHead = std::string("<worksheet>").size();
    for (const char* name : {"long.xml", "short.xml", "stored.xml"}) package.PutHead(name, oldHead, head);
    package.PutText("changed.xml", "<worksheet><other/>");
    package.PutHead("changed.xml", oldHead, head);
    // Reading the first head.size() + 5 bytes gives the new head followed by the 5 bytes that came
    // after the old one.
    EXPECT_EQ(package.ReadHead("long.xml", head.size() + 5), head + longText.substr(oldHead, 5));

    const auto written = package.Write();
    ZipPackage reread(written, "written");
    // Written as a plain boolean so that a failure does not print megabytes of text.
    EXPECT_TRUE(reread.ReadText("long.xml") == head + longText.substr(oldHead));
    EXPECT_TRUE(reread.ReadText("short.xml") == head + shortText.substr(oldHead));
    EXPECT_TRUE(reread.ReadText("stored.xml") == head + longText.substr(oldHead));
    EXPECT_EQ(reread.ReadText("changed.xml"), head + "<other/>");
    // Each entry must also unpack cleanly as a whole, not just read back right.
    for (const auto& name : reread.EntryNames()) EXPECT_NO_THROW(reread.CheckUnpacks(name)) << name;

    const auto before = RawEntries(original), after = RawEntries(written);
    // long.xml is the first entry both before and after writing, since replaced entries keep their
    // place.
    const auto& oldLong = before[0].compressed;
    const auto& newLong = after[0].compressed;
    ASSERT_EQ(after[0].name, "long.xml");
    std::size_t kept = 0;
    // Counts how many compressed bytes match, working back from the end of both entries.
    while (kept < std::min(oldLong.size(), newLong.size()) &&
           oldLong[oldLong.size() - 1 - kept] == newLong[newLong.size() - 1 - kept])
        ++kept;
    // More than half of the old compressed bytes must come through at the end, so only the start
    // was packed again.
    EXPECT_GT(kept, oldLong.size() / 2);
    // The stored part cannot reuse its bytes and is packed whole, deflated.
    EXPECT_EQ(after[2].method, ZIP_CM_DEFLATE) << "a stored part is packed whole";
}

TEST(ZipPackage, DamagedPackagesFailNamingTheFile) {
    auto whole = ReadBytes("with-vba-ooxml/SimpleMacro.xlsm");
    // A fuzzed file, a package cut in half, and no bytes at all.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"fuzzed.xlsx", ReadBytes("bad/clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx")},
        {"half.xlsm", {whole.begin(), whole.begin() + whole.size() / 2}},
        {"empty.xlsx", {}},
    };
    for (const auto& [name, bytes] : cases) {
        try {
            ZipPackage package(bytes, name);
            // Reached only if the constructor accepted the damaged bytes.
            ADD_FAILURE() << name << " was read";
        } catch (const Failure& failure) {
            // The message must name the package given to the constructor, so a user can tell which
            // file failed.
            EXPECT_NE(std::string(failure.what()).find(name), std::string::npos) << failure.what();
        }
    }
}

TEST(ZipPackage, AnEntryWithBadDataFailsWhenRead) {
    auto bytes = ReadBytes("with-vba-ooxml/SimpleMacro.xlsm");
    ZipPackage intact(bytes, "x");
    // Spoil the middle of the compressed project: its CRC no longer matches.
    auto raw = RawEntries(bytes);
    auto project = std::find_if(raw.begin(), raw.end(), [](auto& e) { return e.name == "xl/vbaProject.bin"; });
    ASSERT_NE(project, raw.end());
    // The entry's compressed bytes are found within the whole file so that they can be damaged in
    // place.
    auto at = std::search(bytes.begin(), bytes.end(), project->compressed.begin(), project->compressed.end());
    ASSERT_NE(at, bytes.end());
    // XOR with a nonzero value always changes the byte.
    at[project->compressed.size() / 2] ^= 0x55;
    // Opening still succeeds; the damage shows only when the entry is read.
    ZipPackage spoilt(bytes, "spoilt.xlsm");
    EXPECT_THROW(spoilt.Read("xl/vbaProject.bin"), Failure);
}

// A save copies every entry it leaves alone as stored: one whose stored bytes run
// past the file is refused when the package is opened, not dropped when saved.
TEST(ZipPackage, AnEntryRunningPastTheFileIsRefusedAtOpen) {
    auto bytes = ReadBytes("with-vba-ooxml/SimpleMacro.xlsm");
    // The signature of a central directory file header in the ZIP format.
    const std::uint8_t central[] = {0x50, 0x4B, 0x01, 0x02};
    auto header = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    ASSERT_NE(header, bytes.end());
    // In a central directory header, the compressed size field is 4 bytes at offset 20.
    const std::size_t compressedSizeAt = static_cast<std::size_t>(header - bytes.begin()) + 20;
    // A huge size, and one equal to the whole file; since the entry's data begins after the start
    // of the file, either one runs past the end.
    for (const std::uint32_t claimed : {0x7FFFFFFFu, static_cast<std::uint32_t>(bytes.size())}) {
        // Writes the claimed size little-endian, as ZIP fields are stored.
        for (int i = 0; i < 4; ++i) bytes[compressedSizeAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
        try {
            ZipPackage package(bytes, "overlong.xlsm");
            ADD_FAILURE() << claimed << ": was read";
        } catch (const Failure& failure) {
            // The failure must be reported as damage, and as coming from the package that was
            // given.
            EXPECT_EQ(failure.Kind(), FailureKind::Damaged) << failure.what();
            EXPECT_EQ(failure.Subject(), "overlong.xlsm") << failure.what();
        }
    }
}

// A 0.3 MB package whose part inflates to 300 MB: refused before the memory is taken.
TEST(ZipPackage, ADecompressionBombIsRefused) {
    std::ifstream in(std::string(TOLVARIN_TEST_DATA) + "/generated/inflates-to-300-mb.xlsm", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Checks that the generated file was found and is not cut short.
    ASSERT_GT(bytes.size(), 100000u);
    ZipPackage package(std::move(bytes), "bomb.xlsm");
    // Other parts stay readable; only the oversized part is refused.
    EXPECT_NO_THROW(package.Read("[Content_Types].xml"));
    try {
        package.Read("xl/workbook.xml");
        ADD_FAILURE() << "the bomb was read";
    } catch (const Failure& failure) {
        // The refusal comes from the read budget, not from a damaged entry.
        EXPECT_EQ(failure.Kind(), FailureKind::OverBudget) << failure.what();
    }
    EXPECT_LT(package.Budget().Left(), text::ReadBudget::kConstant + 16 * 400000);
}

}  // namespace
}  // namespace tolvarin::excelfile::ooxml
