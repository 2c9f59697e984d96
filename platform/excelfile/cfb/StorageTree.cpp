#include "platform/excelfile/cfb/StorageTree.h"

#include <algorithm>
#include <cctype>

namespace tolvarin::excelfile::cfb {

namespace {
// Compound files compare names by upper-casing; ASCII folding covers the names the engine looks up.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}
}  // namespace

Entry* Entry::Find(const std::string& childName) {
    for (auto& child : children)
        if (SameName(child.name, childName)) return &child;
    return nullptr;
}

const Entry* Entry::Find(const std::string& childName) const {
    return const_cast<Entry*>(this)->Find(childName);
}

}  // namespace tolvarin::excelfile::cfb
