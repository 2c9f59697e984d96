// The dir stream read section by section: what the files in use hold reads as it
// always did, and the format's own order is there to check what we write.
#include "platform/excelfile/vba/DirStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ProjectFixtures.h"
#include "platform/Failure.h"
#include "platform/excelfile/text/LittleEndian.h"
#include "platform/excelfile/vba/Compression.h"

namespace tolvarin::excelfile::vba {
namespace {

// One dir record as the test builds it: the record id and the payload that Stream writes after a
// four-byte size.
struct Rec {
    std::uint16_t id;
    Bytes data;
};

// A dir stream laid out record by record as the format lists them.
std::vector<Rec> FormatOrderRecords() {
    // Four zero bytes stand in for each four-byte field whose value no test reads: help context,
    // library flags and module help context.
    const Bytes four{0, 0, 0, 0};
    // Project information, one registered reference, then the module count. {2, 0} is a two-byte
    // count of 2, matching the two modules appended below. PROJECTVERSION carries six bytes (major
    // 7 as four bytes, minor 2 as two), and the tests expect versionMajor 7 and versionMinor 2 to
    // be read from them.
    std::vector<Rec> records = {
        {dirrec::kSysKind, {1, 0, 0, 0}}, {dirrec::kLcid, {9, 4, 0, 0}}, {dirrec::kLcidInvoke, {9, 4, 0, 0}},
        {dirrec::kCodePage, {0xE4, 0x04}}, {dirrec::kName, {'P', 'r', 'j'}}, {dirrec::kDocString, {}},
        {dirrec::kDocStringUnicode, {}}, {dirrec::kHelpFilePath, {}}, {dirrec::kHelpFilePathUnicode, {}},
        {dirrec::kHelpContext, four}, {dirrec::kLibFlags, four}, {dirrec::kVersion, {7, 0, 0, 0, 2, 0}},
        {dirrec::kConstants, {}}, {dirrec::kConstantsUnicode, {}},
        {dirrec::kReferenceName, {'s', 't', 'd'}}, {dirrec::kReferenceNameUnicode, {'s', 0, 't', 0, 'd', 0}},
        {dirrec::kReferenceRegistered, {2, 0, 0, 0, '*', 'G', 0, 0, 0, 0, 0, 0}},
        {dirrec::kModules, {2, 0}}, {dirrec::kCookie, {0xFF, 0xFF}},
    };
    // Modules "A" and "B" get the same eleven records. Each Unicode form pairs the single name
    // byte with a zero byte. The offset 0x10 is what the tests read back as textOffset.
    for (const char* name : {"A", "B"}) {
        const Bytes n(name, name + 1);
        for (Rec r : std::vector<Rec>{{dirrec::kModuleName, n}, {dirrec::kModuleNameUnicode, {n[0], 0}},
                                      {dirrec::kModuleStreamName, n}, {dirrec::kModuleStreamNameUnicode, {n[0], 0}},
                                      {dirrec::kModuleDocString, {}}, {dirrec::kModuleDocStringUnicode, {}},
                                      {dirrec::kModuleOffset, {0x10, 0, 0, 0}}, {dirrec::kModuleHelpContext, four},
                                      {dirrec::kModuleCookie, {0xFF, 0xFF}}, {dirrec::kModuleProcedural, {}},
                                      {dirrec::kModuleTerminator, {}}})
            records.push_back(r);
    }
    // The terminator is the last record and has no payload, so it takes the final 6 bytes (2 for
    // the id, 4 for the size). That is why the tests expect terminatorAt to be dir.size() - 6. The
    // "no terminator" case removes it with pop_back.
    records.push_back({dirrec::kTerminator, {}});
    return records;
}

// Writes each record as a two-byte id, a four-byte size and the payload, in list order, with no
// padding between records.
Bytes Stream(const std::vector<Rec>& records) {
    Bytes out;
    for (const Rec& r : records) {
        text::AppendU16(out, r.id);
        // PROJECTVERSION's size field says 4 whatever follows.
        text::AppendU32(out, r.id == dirrec::kVersion ? 4u : static_cast<std::uint32_t>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

// Returns the first record with that id, or end() if there is none. Callers erase or dereference
// the result directly, so they only look up ids present in FormatOrderRecords. For module records
// the first match belongs to module "A".
std::vector<Rec>::iterator Find(std::vector<Rec>& records, std::uint16_t id) {
    return std::find_if(records.begin(), records.end(), [id](const Rec& r) { return r.id == id; });
}

TEST(DirStreamTest, AStreamInTheFormatsOrderReadsTheSameBothWays) {
    const Bytes dir = Stream(FormatOrderRecords());
    // The stream follows the format's order, so the tolerant read and the strict read must both
    // accept it and report the same fields.
    for (DirStrictness strictness : {DirStrictness::kAsFilesAreWritten, DirStrictness::kFormatOrder}) {
        const DirStream read = ParseDir(dir, strictness);
        EXPECT_EQ(read.projectName, "Prj");
        EXPECT_EQ(read.versionMajor, 7u);
        EXPECT_EQ(read.versionMinor, 2u);
        ASSERT_EQ(read.references.size(), 1u);
        EXPECT_EQ(read.references[0].name, "std");
        EXPECT_EQ(read.references[0].libid, "*G");
        ASSERT_EQ(read.modules.size(), 2u);
        EXPECT_EQ(read.modules[1].name, "B");
        EXPECT_EQ(read.modules[1].textOffset, 0x10u);
        EXPECT_EQ(read.terminatorAt, dir.size() - 6);
    }
}

// What files in use do that the format's order does not allow: each reads as files
// are written, with the same modules, and is refused in the format's order.
TEST(DirStreamTest, VariationsOfFilesInUseReadOnlyWhenTolerated) {
    // Each change breaks the format's order in one way. The stray reference name goes before the
    // real one and has no reference body after it. The unknown module record goes at end() - 1,
    // after module B's terminator and before the dir terminator. Only module A loses its cookie.
    const std::vector<std::pair<const char*, std::function<void(std::vector<Rec>&)>>> cases = {
        {"no terminator", [](auto& r) { r.pop_back(); }},
        {"no project cookie", [](auto& r) { r.erase(Find(r, dirrec::kCookie)); }},
        {"no invoking locale", [](auto& r) { r.erase(Find(r, dirrec::kLcidInvoke)); }},
        {"code page before the locale", [](auto& r) { std::iter_swap(Find(r, dirrec::kLcid), Find(r, dirrec::kCodePage)); }},
        {"a record unknown in the information", [](auto& r) { r.insert(Find(r, dirrec::kName), Rec{0x00F0, {1, 2}}); }},
        {"a reference name naming nothing",
         [](auto& r) { r.insert(Find(r, dirrec::kReferenceName), Rec{dirrec::kReferenceName, {'x'}}); }},
        {"a record unknown between modules", [](auto& r) { r.insert(r.end() - 1, Rec{0x00F1, {}}); }},
        {"a module without its cookie", [](auto& r) { r.erase(Find(r, dirrec::kModuleCookie)); }},
    };
    // Every case starts from a fresh copy of the list, so no change carries over into the next
    // case.
    for (const auto& [name, change] : cases) {
        std::vector<Rec> records = FormatOrderRecords();
        change(records);
        const Bytes dir = Stream(records);
        DirStream read;
        // The assignment sits inside ASSERT_NO_THROW so that read holds the parsed result for the
        // checks that follow. A throw stops the case here.
        ASSERT_NO_THROW(read = ParseDir(dir)) << name;
        ASSERT_EQ(read.modules.size(), 2u) << name;
        EXPECT_EQ(read.modules[0].name, "A") << name;
        EXPECT_EQ(read.modules[1].textOffset, 0x10u) << name;
        ASSERT_EQ(read.references.size(), 1u) << name;
        EXPECT_EQ(read.references[0].name, "std") << name;
        // The same bytes that the default read accepted must raise Failure under kFormatOrder.
        EXPECT_THROW(ParseDir(dir, DirStrictness::kFormatOrder), Failure) << name;
    }
}

// Damage no strictness lets pass.
TEST(DirStreamTest, DamageIsRefusedEitherWay) {
    // Structural damage: the module list is missing, a count of 3 is given while only two modules
    // follow, a module has no source offset, or the code page is one byte instead of two.
    const std::vector<std::pair<const char*, std::function<void(std::vector<Rec>&)>>> cases = {
        {"no module list", [](auto& r) { r.erase(Find(r, dirrec::kModules)); }},
        {"one module fewer than announced", [](auto& r) { Find(r, dirrec::kModules)->data = {3, 0}; }},
        {"a module without a source offset", [](auto& r) { r.erase(Find(r, dirrec::kModuleOffset)); }},
        {"a short code page", [](auto& r) { Find(r, dirrec::kCodePage)->data = {0xE4}; }},
    };
    for (const auto& [name, change] : cases) {
        std::vector<Rec> records = FormatOrderRecords();
        change(records);
        const Bytes dir = Stream(records);
        for (DirStrictness strictness : {DirStrictness::kAsFilesAreWritten, DirStrictness::kFormatOrder})
            EXPECT_THROW(ParseDir(dir, strictness), Failure) << name;
    }
}

// What we write keeps the format's order: a new project's stream, and an existing
// one with modules spliced in.
TEST(DirStreamTest, WhatWeWriteIsInTheFormatsOrder) {
    // A new stream for project "VBAProject" with code page 1252 and two modules. The strict read
    // must accept it and find both modules.
    const Bytes created = NewDirStream("VBAProject", 1252, {"ThisWorkbook", "Sheet1"});
    const DirStream read = ParseDir(created, DirStrictness::kFormatOrder);
    EXPECT_EQ(read.modules.size(), 2u);
    // Splices one module ("Module1", 1252) into the stream just created, using its parsed form.
    // The result must still read strictly and hold three modules.
    const Bytes spliced = SpliceModules(created, read, {{"Module1", 1252}}, {});
    EXPECT_EQ(ParseDir(spliced, DirStrictness::kFormatOrder).modules.size(), 3u);
}

// Every real project's dir stream reads in the format's order, as it reads by default.
TEST(DirStreamTest, EveryFixtureReadsTheSameInTheFormatsOrder) {
    // Each fixture's dir stream is stored compressed under VBA/dir, so it is decompressed before
    // parsing.
    for (const std::string& fixture : testing::ProjectFixtures()) {
        cfb::Entry storage = testing::LoadProjectStorage(fixture);
        const Bytes dir = Decompress(storage.Find("VBA")->Find("dir")->data);
        const DirStream tolerant = ParseDir(dir);
        DirStream strict;
        // A strict read that throws stops this fixture's checks. A strict read that succeeds must
        // agree with the default read on module count, reference count and terminator position.
        ASSERT_NO_THROW(strict = ParseDir(dir, DirStrictness::kFormatOrder)) << fixture;
        EXPECT_EQ(strict.modules.size(), tolerant.modules.size()) << fixture;
        EXPECT_EQ(strict.references.size(), tolerant.references.size()) << fixture;
        EXPECT_EQ(strict.terminatorAt, tolerant.terminatorAt) << fixture;
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
