#pragma once
// A tree whose paths pass the platform's limit, with the files the scan of "*.xls"
// must list and those it must name as skipped, each in the order it gives them.
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "scan/TempTree.h"

namespace tolvarin::testing {

struct TreePastPathLimit {
    std::vector<std::string> listed;    // full paths
    std::vector<std::string> reported;  // full paths, too long for the platform
};

// Below first folders that bring every path to a fixed length, a chain of
// 200-byte folder names whose 19th level is the last that fits, then:
//   in the last folder that fits, a file that fits and a file whose own name does not;
//   past it, files (read-only and hidden; a lock file, a hidden writable one and a
//   .txt the scan leaves out anyway), a side branch, a link back to the start (its
//   files are met once more, it is not descended) and files six levels down.
inline TreePastPathLimit BuildTreePastPathLimit(TempTree& tree) {
    constexpr std::size_t kStart = 300;  // bytes of the path of the first folder
    if (tree.Path().size() + 4 >= kStart) throw std::runtime_error("the temporary folder's path is too long");
    // Two folders, as one name holds at most 255 bytes.
    const std::size_t padding = kStart - tree.Path().size() - 1;
    const std::string pad = std::string(padding / 2, 'r') + "/" + std::string(padding - padding / 2 - 1, 's');
    const std::string n(200, 'n');
    auto chain = [&](int levels) {
        std::string path = pad;
        for (int level = 0; level < levels; ++level) path += "/" + n;
        return path;
    };
    // 300 + 18 * 201 = 3,918 bytes: with "/fits.xls" 3,927; a 180-byte name gives 4,099.
    const std::string last = chain(18);
    if (tree.Path(last).size() + 1 + 180 < fs::PathLimit() || tree.Path(chain(19)).size() + 1 < fs::PathLimit())
        throw std::runtime_error("the tree does not pass the path limit where it should");

    TreePastPathLimit expected;
    auto file = [&](const std::string& relative, bool listed, bool reported, mode_t mode = 0644) {
        const std::string path = tree.DeepFile(relative, mode);
        if (listed) expected.listed.push_back(path);
        if (reported) expected.reported.push_back(path);
    };
    file("a.xls", true, false);
    file(chain(9) + "/mid.xls", true, false);
    file(last + "/fits.xls", true, false);
    file(last + "/" + std::string(176, 'L') + ".xls", false, true);
    file(last + "/~$" + std::string(174, 'L') + ".xls", false, false);
    const std::string past = chain(19);
    file(past + "/.hid.xls", false, false);  // hidden and writable: 34
    file(past + "/.ro.xls", false, true, 0444);
    file(past + "/deep19.txt", false, false);
    file(past + "/deep19.xls", false, true);
    tree.DeepLink(chain(20) + "/loop", tree.Path());
    expected.reported.push_back(tree.Path(chain(20) + "/loop/a.xls"));
    for (int i = 0; i < 12; ++i) file(chain(21) + "/many" + (i < 10 ? "0" : "") + std::to_string(i) + ".xls", false, true);
    file(chain(22) + "/deepest.xls", false, true);
    file(past + "/side/s.xls", false, true);
    return expected;
}

}  // namespace tolvarin::testing
