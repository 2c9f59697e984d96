#pragma once
// The red-black tree in which a storage's entries link to each other (MS-CFB
// 2.6.4), changed as such a tree is: an entry is inserted or removed with the
// rotations and recolourings that keep every path from the top holding as many
// black entries and no red entry under a red one, so that every other entry keeps
// its links where it can. A storage made anew gets a balanced tree.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tolvarin::excelfile::cfb {

// Where the links and colours live (the directory's entries), and the order of
// the entries' names.
class SiblingLinks {
public:
    virtual ~SiblingLinks() = default;
    virtual std::uint32_t Left(std::uint32_t entry) const = 0;
    virtual std::uint32_t Right(std::uint32_t entry) const = 0;
    virtual bool IsRed(std::uint32_t entry) const = 0;
    virtual void SetLeft(std::uint32_t entry, std::uint32_t to) = 0;
    virtual void SetRight(std::uint32_t entry, std::uint32_t to) = 0;
    virtual void SetRed(std::uint32_t entry, bool red) = 0;
    // Below zero when a's name comes first.
    virtual int Compare(std::uint32_t a, std::uint32_t b) const = 0;
};

class SiblingTree {
public:
    // The tree whose top entry is `top` (NOSTREAM for none).
    SiblingTree(SiblingLinks& links, std::uint32_t top);

    // Whether the tree is a red-black tree in the names' order, with a black top.
    // Only such a tree can be changed entry by entry; another is rebuilt.
    bool IsValid() const;
    void Insert(std::uint32_t entry);
    void Remove(std::uint32_t entry);
    std::uint32_t Top() const { return top_; }

    // A balanced tree of the entries, built afresh; returns its top.
    static std::uint32_t Build(SiblingLinks& links, std::vector<std::uint32_t> entries);

private:
    std::uint32_t Parent(std::uint32_t entry) const;
    void SetParent(std::uint32_t entry, std::uint32_t parent);
    bool IsBlack(std::uint32_t entry) const;
    void RotateLeft(std::uint32_t entry);
    void RotateRight(std::uint32_t entry);
    void Replace(std::uint32_t entry, std::uint32_t with);
    void FixAfterInsert(std::uint32_t entry);
    void FixAfterRemove(std::uint32_t entry, std::uint32_t parent);

    SiblingLinks& links_;
    std::uint32_t top_;
    std::unordered_map<std::uint32_t, std::uint32_t> parents_;
};

}  // namespace tolvarin::excelfile::cfb
