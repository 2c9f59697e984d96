#include "platform/excelfile/cfb/StorageTree.h"

#include <algorithm>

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

namespace {

bool KeyBefore(const std::pair<std::string, std::size_t>& a, const std::pair<std::string, std::size_t>& b) {
    return a.first < b.first;
}

}  // namespace

EntryIndex::EntryIndex(const Entry& storage) {
    positions_.reserve(storage.children.size());
    for (std::size_t i = 0; i < storage.children.size(); ++i)
        positions_.emplace_back(text::CompoundFileNameKey(storage.children[i].name), i);
    // By key, then position: the order they are added in.
    std::sort(positions_.begin(), positions_.end());
}

// The first entry of a name is the one found, as Entry::Find finds it.
std::size_t EntryIndex::Find(const std::string& childName) const {
    const std::pair<std::string, std::size_t> wanted{text::CompoundFileNameKey(childName), 0};
    const auto found = std::lower_bound(positions_.begin(), positions_.end(), wanted, KeyBefore);
    return found == positions_.end() || found->first != wanted.first ? std::string::npos : found->second;
}

// After the entries of the same name, so that the first of them stays the one found.
void EntryIndex::Add(const std::string& childName, std::size_t position) {
    std::pair<std::string, std::size_t> entry{text::CompoundFileNameKey(childName), position};
    const auto at = std::upper_bound(positions_.begin(), positions_.end(), entry, KeyBefore);
    positions_.insert(at, std::move(entry));
}

}  // namespace tolvarin::excelfile::cfb
