#pragma once
// Inputs for the engine benchmarks, built from real fixtures in a folder of their own.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::bench {

inline std::string MakeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// A module of about `bytes` characters: small procedures, as a real module has.
inline std::string GeneratedModule(int number, std::size_t bytes) {
    std::string code = "Option Explicit\r\n' Generated module " + std::to_string(number) + "\r\n";
    // Varied constants keep the text from compressing far better than real code does.
    std::uint32_t seed = 2166136261u ^ static_cast<std::uint32_t>(number);
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int p = 1; code.size() < bytes; ++p) {
        code += "\r\n' Adds the running totals of block " + std::to_string(p) + ", rates " +
                std::to_string(next() % 100000) + " and " + std::to_string(next() % 100000) + "\r\n";
        code += "Private Const Rate" + std::to_string(p) + " As Double = " + std::to_string(next() % 1000000) + "." +
                std::to_string(next() % 10000) + "\r\n";
        code += "Public Function Total" + std::to_string(number) + "_" + std::to_string(p) +
                "(ByVal first As Long, ByVal last As Long) As Double\r\n"
                "    Dim row As Long, sum As Double\r\n"
                "    For row = first To last\r\n"
                "        sum = sum + Worksheets(1).Cells(row, " + std::to_string(p % 20 + 1) + ").Value\r\n"
                "    Next row\r\n"
                "    Total" + std::to_string(number) + "_" + std::to_string(p) + " = sum\r\n"
                "End Function\r\n";
    }
    return code;
}

// Adds `count` generated standard modules to the workbook and saves it.
inline void AddGeneratedModules(const std::string& path, int count, std::size_t bytesEach) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    auto components = book->VBProject()->VBComponents();
    for (int i = 0; i < count; ++i) components->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(GeneratedModule(i, bytesEach));
    book->Save();
    excel->Quit();
}

// Peak resident memory of this process so far, in bytes (Linux: ru_maxrss is KiB).
inline long CurrentResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace tolvarin::bench
