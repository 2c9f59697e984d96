// tolvarin-cli add-module --source: which files make a module, in which encodings,
// and which are refused before any workbook is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/excelfile/ExcelFileEngine.h"
#include "support/LastModule.h"

namespace tolvarin {
namespace {

using testing::LastModuleCode;

namespace fs = std::filesystem;

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

// Every refusal comes at once; anything near this means the command waited or read on.
constexpr int kRefusalTimeLimitMs = 20000;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Result {
    int status = -1;
    std::string out, err;
};

Result AddModule(const std::string& source, const std::string& workbook, const std::vector<std::string>& options = {}) {
    QProcess process;
    QStringList arguments = {"add-module", "--yes", "--source", QString::fromStdString(source),
                             QString::fromStdString(workbook)};
    for (const std::string& option : options) arguments << QString::fromStdString(option);
    process.start(QString::fromStdString(kCli), arguments);
    if (!process.waitForFinished(kRefusalTimeLimitMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, "", "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

class AddModuleSource : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCli)) << "tolvarin-cli is not built in " << TOLVARIN_BINARY_DIR;
        workbook = folder + "/book.xls";
        fs::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/empty.xls", workbook);
    }
    QTemporaryDir work;
    std::string folder = work.path().toStdString();
    std::string workbook;
};

TEST_F(AddModuleSource, RefusedSourcesLeaveTheWorkbookUntouchedAndSayWhy) {
    const std::string original = Bytes(workbook);
    const std::string fifo = folder + "/fifo.bas";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = folder + "/large.bas";
    std::ofstream(large).close();
    fs::resize_file(large, (16u << 20) + 1);  // sparse: costs no disk

    struct Case {
        std::string what, path, says;
        std::optional<std::string> bytes;  // written to path first
    };
    const std::vector<Case> cases = {
        {"an empty file", folder + "/empty.bas", "no code", ""},
        {"blank lines only", folder + "/blank.bas", "no code", "\r\n  \r\n\t\r\n"},
        {"Attribute lines only", folder + "/attributes.bas", "only Attribute", "Attribute VB_Name = \"Module1\"\r\n"},
        {"a class export", folder + "/Class1.cls", "class or form export",
         "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\nAttribute VB_Name = \"Class1\"\r\n"
         "Public Sub Method()\r\nEnd Sub\r\n"},
        {"a form export", folder + "/UserForm1.frm", "class or form export",
         "VERSION 5.00\r\nBegin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} UserForm1\r\n"},
        {"UTF-16 without a byte order mark", folder + "/wide.bas", "NUL", std::string("S\0u\0b\0 \0A\0(\0)\0", 14)},
        {"UTF-16 with an odd byte", folder + "/odd.bas", "odd number", std::string("\xFF\xFES\0u\0b", 7)},
        {"marked UTF-8 that is not", folder + "/bad8.bas", "UTF-8", "\xEF\xBB\xBFSub A()\r\n' caf\xE9\r\nEnd Sub"},
        {"a folder", folder, "folder", std::nullopt},
        {"a device that never ends", "/dev/zero", "not a regular file", std::nullopt},
        {"a FIFO", fifo, "not a regular file", std::nullopt},
        {"a file too large for a module", large, "too large", std::nullopt},
        {"a missing file", folder + "/missing.bas", "No such file", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) Write(c.path, *c.bytes);
        const Result result = AddModule(c.path, workbook);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.path), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(Bytes(workbook), original);
    }
}

TEST_F(AddModuleSource, ReadsUtf8Utf16AndWindows1252Sources) {
    const std::string expected = "Sub Caf\xC3\xA9()\r\n    MsgBox \"\xE2\x82\xAC 5\"\r\nEnd Sub";  // Café, €
    const std::u16string wide =
        u"Attribute VB_Name = \"Module1\"\r\nSub Caf\u00e9()\r\n    MsgBox \"\u20ac 5\"\r\nEnd Sub\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", "Sub Caf\xC3\xA9()\n    MsgBox \"\xE2\x82\xAC 5\"\nEnd Sub\n"},
        {"UTF-8 with its mark and an export's Attribute line",
         "\xEF\xBB\xBF"
         "Attribute VB_Name = \"Module1\"\r\nSub Caf\xC3\xA9()\r\n    MsgBox \"\xE2\x82\xAC 5\"\r\nEnd Sub\r\n\r\n"},
        {"UTF-16, little end first", Utf16(wide, false)},
        {"UTF-16, big end first", Utf16(wide, true)},
        {"Windows-1252", "Attribute VB_Name = \"Module1\"\r\nSub Caf\xE9()\r\n    MsgBox \"\x80 5\"\r\nEnd Sub\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = folder + "/" + c.what + ".xls";
        fs::copy_file(workbook, book);
        const std::string source = folder + "/source.bas";
        Write(source, c.bytes);
        const Result result = AddModule(source, book);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(LastModuleCode(book), expected);
    }
}

// What each encoding makes of a file, found or named with --encoding. A file that
// holds UTF-8 characters and one byte that is not UTF-8 is refused, naming that byte,
// and is no longer read as Windows-1252 throughout; a named encoding is read
// strictly. Offsets count from 0 at the file's first byte.
TEST_F(AddModuleSource, EachEncodingFoundOrNamedGivesItsTextOrRefusesTheFirstByteNotOfIt) {
    const std::string utf8WithStrayByte = "Sub Caf\xC3\xA9()\r\n    ' na\xEFve\r\nEnd Sub\r\n";  // 0xEF at 21
    const std::string western = "Sub Caf\xE9()\r\n    ' na\xEFve\r\nEnd Sub\r\n";
    const std::string cafe = "Sub Caf\xC3\xA9()\r\n    ' na\xC3\xAFve\r\nEnd Sub";  // Café, naïve
    const std::u16string wide = u"Sub Caf\u00e9()\r\n    ' na\u00efve\r\nEnd Sub\r\n";
    const std::string wideLittleEndFirst = Utf16(wide, false).substr(2);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> options;
        std::optional<std::string> module;  // the new module's text, when the file is taken
        std::string refusal;                // else in the refusal
    };
    const std::vector<Case> cases = {
        {"UTF-8 with one stray byte", utf8WithStrayByte, {}, std::nullopt,
         "holds UTF-8 characters, but byte 0xEF at offset 21 (line 2) is not UTF-8"},
        {"UTF-8 with its mark and one stray byte", "\xEF\xBB\xBF" + utf8WithStrayByte, {}, std::nullopt,
         "marked as UTF-8 but byte 0xEF at offset 24 (line 2) is not UTF-8"},
        {"an overlong form among UTF-8 characters", "Sub Caf\xC3\xA9()\r\n' \xC0\xAF\r\nEnd Sub", {}, std::nullopt,
         "byte 0xC0 at offset 15 (line 2) is not UTF-8"},
        {"Windows-1252 throughout, found", western, {}, cafe, ""},
        {"ASCII", "Sub A()\nEnd Sub\n", {}, "Sub A()\r\nEnd Sub", ""},
        {"the stray byte's file named Windows-1252", utf8WithStrayByte, {"--encoding", "windows-1252"},
         "Sub Caf\xC3\x83\xC2\xA9()\r\n    ' na\xC3\xAFve\r\nEnd Sub", ""},
        {"Windows-1252 named UTF-8", western, {"--encoding", "utf-8"}, std::nullopt,
         "not UTF-8 text: byte 0xE9 at offset 7 (line 1) is not UTF-8"},
        {"UTF-8 with its mark, named", "\xEF\xBB\xBF" + cafe, {"--encoding=UTF-8"}, cafe, ""},
        {"UTF-16 without a mark, named", wideLittleEndFirst, {"--encoding", "utf-16"}, cafe, ""},
        {"UTF-16 with the big end first, named", Utf16(wide, true), {"--encoding", "utf-16"}, cafe, ""},
        {"UTF-16 with half a character", wideLittleEndFirst.substr(0, 8) + std::string("\x00\xD8", 2) +
                                              wideLittleEndFirst.substr(8),
         {"--encoding", "utf-16"}, std::nullopt, "the unit 0xD800 at offset 8 is half of a character"},
        {"UTF-16 with an odd byte, named", wideLittleEndFirst + "x", {"--encoding", "utf-16"}, std::nullopt,
         "odd number"},
        {"a byte Windows-1252 leaves undefined", "Sub A()\r\n' \x81\r\nEnd Sub", {"--encoding", "windows-1252"},
         std::nullopt, "byte 0x81 at offset 11 (line 2) stands for no character in Windows-1252"},
        {"UTF-16 named UTF-8", Utf16(wide, false), {"--encoding", "utf-8"}, std::nullopt,
         "byte order mark of UTF-16, not of UTF-8"},
        {"UTF-8 named Windows-1252", "\xEF\xBB\xBF" + cafe, {"--encoding", "windows-1252"}, std::nullopt,
         "byte order mark of UTF-8, not of Windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string book = folder + "/" + c.what + ".xls";
        fs::copy_file(workbook, book);
        const std::string original = Bytes(book);
        const std::string source = folder + "/source.bas";
        Write(source, c.bytes);
        const Result result = AddModule(source, book, c.options);
        if (c.module) {
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(LastModuleCode(book), *c.module);
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(source), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(Bytes(book), original);
    }
}

}  // namespace
}  // namespace tolvarin
