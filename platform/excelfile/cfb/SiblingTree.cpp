/*
 * Keeps a storage's sibling tree ordered by name while an editor inserts and removes entries. The
 * links and colours stay in the directory and are reached only through SiblingLinks. This class
 * adds a map from each entry to its parent, which the constructor fills once and every rotation
 * and replacement keeps up. Insert and Remove take the usual red-black steps and then repair
 * colours. IsValid tells whether those steps may be used at all, and Build lays out a fresh
 * balanced tree when they may not. Because the parent map is not refreshed otherwise, a
 * SiblingTree must be made after the last change to its links from outside it.
 */
#include "platform/excelfile/cfb/SiblingTree.h"

#include <algorithm>
#include <functional>

#include "platform/excelfile/cfb/Format.h"

namespace tolvarin::excelfile::cfb {

namespace {
constexpr std::uint32_t kNone = format::kNoStream;
}  // namespace

SiblingTree::SiblingTree(SiblingLinks& links, std::uint32_t top) : links_(links), top_(top) {
    // Walked without recursion: a tree some writers make is one long chain.
    std::vector<std::uint32_t> pending;
    if (top_ != kNone) {
        // The top's parent is recorded as none; Replace reads that to know it must move top_
        // rather than a parent's link.
        parents_[top_] = kNone;
        pending.push_back(top_);
    }
    while (!pending.empty()) {
        const std::uint32_t entry = pending.back();
        pending.pop_back();
        // The order of the visit does not matter here: only each child's parent is recorded.
        for (std::uint32_t child : {links_.Left(entry), links_.Right(entry)}) {
            if (child == kNone) continue;
            parents_[child] = entry;
            pending.push_back(child);
        }
    }
}

std::uint32_t SiblingTree::Parent(std::uint32_t entry) const {
    const auto found = parents_.find(entry);
    return found == parents_.end() ? kNone : found->second;
}

void SiblingTree::SetParent(std::uint32_t entry, std::uint32_t parent) {
    if (entry != kNone) parents_[entry] = parent;
}

// A missing child counts as black, as a red-black tree's leaves do, so a missing uncle or sibling
// reads as black below.
bool SiblingTree::IsBlack(std::uint32_t entry) const { return entry == kNone || !links_.IsRed(entry); }

bool SiblingTree::IsValid() const {
    if (top_ == kNone) return true;
    if (!IsBlack(top_)) return false;
    // In order, without recursion: each entry's name after the one before, every
    // missing child as many black entries below the top as the first one.
    struct Step {
        std::uint32_t entry;
        int blackAbove;  // black entries from the top down to here, this one not counted
    };
    std::vector<Step> pending;
    // The black count of the first missing child reached; every later missing child must match it.
    int pathBlack = -1;
    std::uint32_t previous = kNone;
    const auto leaf = [&](int black) {
        if (pathBlack < 0) pathBlack = black;
        return pathBlack == black;
    };
    std::uint32_t entry = top_;
    int blackAbove = 0;
    for (;;) {
        while (entry != kNone) {
            const std::uint32_t left = links_.Left(entry);
            // A red entry with a red left child breaks the rule; its right child is checked when
            // the walk turns right.
            if (links_.IsRed(entry) && !IsBlack(left)) return false;
            pending.push_back({entry, blackAbove});
            blackAbove += IsBlack(entry) ? 1 : 0;
            entry = left;
        }
        // The walk has reached a missing child, either a left one or the right one set at the end
        // of the loop. For a black top with only a red left child, all three missing children see
        // one black entry above them.
        if (!leaf(blackAbove)) return false;
        if (pending.empty()) break;
        const Step step = pending.back();
        pending.pop_back();
        // Entries come off the stack in name order, so each must compare strictly after the one
        // before; two equal names also fail.
        if (previous != kNone && links_.Compare(previous, step.entry) >= 0) return false;
        previous = step.entry;
        const std::uint32_t right = links_.Right(step.entry);
        if (links_.IsRed(step.entry) && !IsBlack(right)) return false;
        entry = right;
        // The right subtree starts from this entry's own count, plus one if it is black: under a
        // black top, which has 0 above it, a right child has 1 above it.
        blackAbove = step.blackAbove + (IsBlack(step.entry) ? 1 : 0);
    }
    return true;
}

// Lifts the right child into entry's place. The right child's left subtree lies between the two in
// name order, so it becomes entry's right subtree.
void SiblingTree::RotateLeft(std::uint32_t entry) {
    const std::uint32_t right = links_.Right(entry);
    const std::uint32_t inner = links_.Left(right);
    links_.SetRight(entry, inner);
    SetParent(inner, entry);
    Replace(entry, right);
    links_.SetLeft(right, entry);
    SetParent(entry, right);
}

void SiblingTree::RotateRight(std::uint32_t entry) {
    const std::uint32_t left = links_.Left(entry);
    const std::uint32_t inner = links_.Right(left);
    links_.SetLeft(entry, inner);
    SetParent(inner, entry);
    Replace(entry, left);
    links_.SetRight(left, entry);
    SetParent(entry, left);
}

// `with` takes `entry`'s place under its parent (or as the top).
void SiblingTree::Replace(std::uint32_t entry, std::uint32_t with) {
    // The parent comes from the map, because the links have no upward pointer.
    const std::uint32_t parent = Parent(entry);
    if (parent == kNone)
        top_ = with;
    else if (links_.Left(parent) == entry)
        links_.SetLeft(parent, with);
    else
        links_.SetRight(parent, with);
    // SetParent ignores NOSTREAM, so replacing an entry with nothing leaves the map untouched.
    SetParent(with, parent);
}

void SiblingTree::Insert(std::uint32_t entry) {
    std::uint32_t parent = kNone;
    bool goesLeft = false;
    // Walks down by name to the missing child where the entry belongs; an equal name goes right.
    for (std::uint32_t at = top_; at != kNone;) {
        parent = at;
        goesLeft = links_.Compare(entry, at) < 0;
        at = goesLeft ? links_.Left(at) : links_.Right(at);
    }
    // Any old links and colour of the entry are overwritten, so it always arrives as a lone red
    // leaf.
    links_.SetLeft(entry, kNone);
    links_.SetRight(entry, kNone);
    links_.SetRed(entry, true);
    SetParent(entry, parent);
    if (parent == kNone)
        top_ = entry;
    else if (goesLeft)
        links_.SetLeft(parent, entry);
    else
        links_.SetRight(parent, entry);
    FixAfterInsert(entry);
}

void SiblingTree::FixAfterInsert(std::uint32_t entry) {
    // A red uncle: parent and uncle turn black and grandparent red, which moves the conflict two
    // levels up. A black uncle: at most two rotations end it.
    while (entry != top_ && links_.IsRed(Parent(entry))) {
        const std::uint32_t parent = Parent(entry);
        const std::uint32_t grandparent = Parent(parent);
        // A red parent with no grandparent is the top, which the recolouring after the loop turns
        // black.
        if (grandparent == kNone) break;
        const bool parentIsLeft = links_.Left(grandparent) == parent;
        const std::uint32_t uncle = parentIsLeft ? links_.Right(grandparent) : links_.Left(grandparent);
        if (!IsBlack(uncle)) {
            links_.SetRed(parent, false);
            links_.SetRed(uncle, false);
            links_.SetRed(grandparent, true);
            entry = grandparent;
            continue;
        }
        std::uint32_t top = parent;
        // An entry on the inner side is first rotated to the outer side, so that it becomes the
        // subtree's new top rather than its parent.
        if (parentIsLeft && links_.Right(parent) == entry) {
            RotateLeft(parent);
            top = entry;
        } else if (!parentIsLeft && links_.Left(parent) == entry) {
            RotateRight(parent);
            top = entry;
        }
        links_.SetRed(top, false);
        links_.SetRed(grandparent, true);
        if (parentIsLeft)
            RotateRight(grandparent);
        else
            RotateLeft(grandparent);
        break;
    }
    links_.SetRed(top_, false);
}

void SiblingTree::Remove(std::uint32_t entry) {
    std::uint32_t moved;         // the entry that now stands where one was taken out
    // Kept apart from moved, because moved may be NOSTREAM, which has no place in the map.
    std::uint32_t movedParent;   // its parent, also when it is none
    bool removedBlack = IsBlack(entry);
    if (links_.Left(entry) == kNone || links_.Right(entry) == kNone) {
        moved = links_.Left(entry) == kNone ? links_.Right(entry) : links_.Left(entry);
        movedParent = Parent(entry);
        Replace(entry, moved);
    } else {
        // The next entry in order takes this one's place and colour.
        std::uint32_t next = links_.Right(entry);
        while (links_.Left(next) != kNone) next = links_.Left(next);
        // The entry's place keeps its colour through next, so the colour that leaves the tree is
        // next's own.
        removedBlack = IsBlack(next);
        moved = links_.Right(next);
        // When next is entry's own right child, its right subtree stays with it, and the repair
        // starts under next.
        if (Parent(next) == entry) {
            movedParent = next;
        } else {
            movedParent = Parent(next);
            Replace(next, moved);
            links_.SetRight(next, links_.Right(entry));
            SetParent(links_.Right(next), next);
        }
        Replace(entry, next);
        links_.SetLeft(next, links_.Left(entry));
        SetParent(links_.Left(next), next);
        links_.SetRed(next, links_.IsRed(entry));
    }
    parents_.erase(entry);
    // Taking out a red entry changes no black count. A black one leaves every path through moved
    // one short.
    if (removedBlack) FixAfterRemove(moved, movedParent);
}

// One black entry is missing on the paths through `entry` (under `parent`).
void SiblingTree::FixAfterRemove(std::uint32_t entry, std::uint32_t parent) {
    // Each pass either ends the shortage with rotations or, when the sibling and its children are
    // black, reddens the sibling and moves the shortage up to the parent.
    while (entry != top_ && IsBlack(entry) && parent != kNone) {
        const bool isLeft = links_.Left(parent) == entry;
        // These pick children mirrored by entry's side, so one body serves both the left and the
        // right case.
        const auto near = [&](std::uint32_t e) { return isLeft ? links_.Left(e) : links_.Right(e); };
        const auto far = [&](std::uint32_t e) { return isLeft ? links_.Right(e) : links_.Left(e); };
        const auto rotateTowards = [&](std::uint32_t e) { isLeft ? RotateLeft(e) : RotateRight(e); };
        const auto rotateAway = [&](std::uint32_t e) { isLeft ? RotateRight(e) : RotateLeft(e); };
        std::uint32_t sibling = far(parent);
        if (sibling == kNone) break;  // only in a tree that was no red-black tree
        // A red sibling is rotated up, so that entry gets a black sibling, the case the rest of
        // the loop handles.
        if (!IsBlack(sibling)) {
            links_.SetRed(sibling, false);
            links_.SetRed(parent, true);
            rotateTowards(parent);
            sibling = far(parent);
            if (sibling == kNone) break;
        }
        if (IsBlack(near(sibling)) && IsBlack(far(sibling))) {
            links_.SetRed(sibling, true);
            entry = parent;
            parent = Parent(entry);
            continue;
        }
        // The final rotation needs the sibling's far child red; if only the near one is red, it is
        // first rotated over.
        if (IsBlack(far(sibling))) {
            links_.SetRed(near(sibling), false);
            links_.SetRed(sibling, true);
            rotateAway(sibling);
            sibling = far(parent);
        }
        links_.SetRed(sibling, links_.IsRed(parent));
        links_.SetRed(parent, false);
        links_.SetRed(far(sibling), false);
        rotateTowards(parent);
        // Setting entry to the top ends the loop and lets the line below blacken the top.
        entry = top_;
        break;
    }
    // An entry left red absorbs the missing black by turning black.
    if (entry != kNone) links_.SetRed(entry, false);
}

// From the middle out, every missing child lies on the deepest two levels; the
// deepest level of entries is red and the rest black, so every path holds as many
// black entries and no red one has a red child.
std::uint32_t SiblingTree::Build(SiblingLinks& links, std::vector<std::uint32_t> entries) {
    std::sort(entries.begin(), entries.end(), [&](std::uint32_t a, std::uint32_t b) { return links.Compare(a, b) < 0; });
    std::vector<int> depths(entries.size());
    int deepest = 0;
    // The recursion goes only as deep as the tree's height, about log2 of the entry count.
    const std::function<std::uint32_t(std::size_t, std::size_t, int)> subtree = [&](std::size_t begin, std::size_t end,
                                                                                     int depth) -> std::uint32_t {
        if (begin == end) return kNone;
        // For five entries, position 2 sits at depth 0, positions 1 and 4 at depth 1, and 0 and 3
        // at depth 2: the depths are 2,1,0,2,1 and deepest is 2.
        const std::size_t middle = begin + (end - begin) / 2;
        depths[middle] = depth;
        deepest = std::max(deepest, depth);
        links.SetLeft(entries[middle], subtree(begin, middle, depth + 1));
        links.SetRight(entries[middle], subtree(middle + 1, end, depth + 1));
        return entries[middle];
    };
    const std::uint32_t top = subtree(0, entries.size(), 0);
    // Only the deepest level is red. The deepest > 0 test keeps a lone entry, which is also the
    // top, black.
    for (std::size_t i = 0; i < entries.size(); ++i) links.SetRed(entries[i], depths[i] == deepest && deepest > 0);
    return top;
}

}  // namespace tolvarin::excelfile::cfb
