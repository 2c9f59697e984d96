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

Result AddModule(const std::string& source, const std::string& workbook) {
    QProcess process;
    process.start(QString::fromStdString(kCli),
                  {"add-module", "--source", QString::fromStdString(source), QString::fromStdString(workbook)});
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
        if (!fs::exists(kCli)) GTEST_SKIP() << "tolvarin-cli is not built in " << TOLVARIN_BINARY_DIR;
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

}  // namespace
}  // namespace tolvarin
