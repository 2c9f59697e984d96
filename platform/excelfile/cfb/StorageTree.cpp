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

EntryIndex::EntryIndex(const Entry& storage) {
    positions_.reserve(storage.children.size());
    for (std::size_t i = 0; i < storage.children.size(); ++i) Add(storage.children[i].name, i);
}

std::size_t EntryIndex::Find(const std::string& childName) const {
    const auto found = positions_.find(text::CompoundFileNameKey(childName));
    return found == positions_.end() ? std::string::npos : found->second;
}

// The first entry of a name stays the one found, as Entry::Find finds it.
void EntryIndex::Add(const std::string& childName, std::size_t position) {
    positions_.emplace(text::CompoundFileNameKey(childName), position);
}

}  // namespace tolvarin::excelfile::cfb
