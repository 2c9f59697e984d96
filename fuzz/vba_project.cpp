// What a save promises for a VBA project from an untrusted file: read it, add a
// module with code, write the compound file, read it again; every module read
// before keeps its name and code, and the new module is there with its code.
// Reading may refuse; once it has read, writing and reading back must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/vba/VbaProject.h"

using namespace tolvarin;
using namespace tolvarin::excelfile;

namespace {
const char kAddedCode[] = "Sub Added()\r\n    Debug.Print \"added\"\r\nEnd Sub\r\n";

// A .xls keeps its project in a storage of the root; a vbaProject.bin is one.
cfb::Entry& ProjectStorage(cfb::Entry& root) {
    cfb::Entry* storage = root.Find("_VBA_PROJECT_CUR");
    return storage != nullptr && storage->isStorage ? *storage : root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cfb::Entry root;
    std::vector<vba::Module> before;
    std::string addedName;
    try {
        root = cfb::ReadCompoundFile(std::vector<std::uint8_t>(data, data + size), "fuzzed.bin");
        vba::VbaProject project = vba::VbaProject::Read(ProjectStorage(root));
        if (project.IsLocked()) return 0;
        before = project.Modules();
        const std::size_t index = project.AddStandardModule();
        project.Modules()[index].code = kAddedCode;
        addedName = project.Modules()[index].name;
        // A project that reads but cannot take the module (no room in its code
        // page, 65535 modules) refuses here, before anything is written.
        project.WriteInto(ProjectStorage(root));
    } catch (const Failure&) {
        return 0;
    }

    // From here a Failure escapes and is reported as a finding.
    cfb::Entry again = cfb::ReadCompoundFile(cfb::WriteCompoundFile(root), "rewritten.bin");
    const vba::VbaProject reread = vba::VbaProject::Read(ProjectStorage(again));
    const std::vector<vba::Module>& after = reread.Modules();
    if (after.size() != before.size() + 1) std::abort();
    for (std::size_t i = 0; i < before.size(); ++i)
        if (after[i].name != before[i].name || after[i].type != before[i].type || after[i].code != before[i].code)
            std::abort();
    if (after.back().name != addedName || after.back().code != kAddedCode) std::abort();
    return 0;
}
