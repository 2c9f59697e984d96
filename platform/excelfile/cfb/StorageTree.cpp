#include "platform/excelfile/cfb/StorageTree.h"

#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::cfb {

Entry* Entry::Find(const std::string& childName) {
    for (auto& child : children)
        if (text::SameCompoundFileName(child.name, childName)) return &child;
    return nullptr;
}

const Entry* Entry::Find(const std::string& childName) const {
    return const_cast<Entry*>(this)->Find(childName);
}

}  // namespace tolvarin::excelfile::cfb
