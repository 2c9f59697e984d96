/*
 * Tests the red-black sibling tree through an in-memory SiblingLinks whose entries are ordered by
 * their numbers, so a correct tree's in-order walk is just the ascending entry numbers. An
 * independent walker checks the red-black rules and collects that order, apart from the tree's own
 * IsValid. Random insertions and removals are compared against a std::set after every step.
 * Hand-built malformed trees must fail IsValid, and Build over entries given in descending order
 * must give a valid tree.
 */
#include "platform/excelfile/cfb/SiblingTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvarin::excelfile::cfb {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Entries in memory, ordered by number.
class Links : public SiblingLinks {
public:
    // Every entry starts with no children and black, so a fresh Links of any size holds an empty
    // tree until a top is given.
    explicit Links(std::size_t count) : left(count, kNone), right(count, kNone), red(count, false) {}
    std::uint32_t Left(std::uint32_t e) const override { return left[e]; }
    std::uint32_t Right(std::uint32_t e) const override { return right[e]; }
    bool IsRed(std::uint32_t e) const override { return red[e]; }
    void SetLeft(std::uint32_t e, std::uint32_t to) override { left[e] = to; }
    void SetRight(std::uint32_t e, std::uint32_t to) override { right[e] = to; }
    void SetRed(std::uint32_t e, bool r) override { red[e] = r; }
    // Ordering by number makes std::set's ascending iteration the order a correct tree walks in:
    // entries 5, 2 and 9 must come out as 2, 5, 9.
    int Compare(std::uint32_t a, std::uint32_t b) const override { return a < b ? -1 : a > b ? 1 : 0; }
    std::vector<std::uint32_t> left, right;
    std::vector<bool> red;
};

// The entries in order, checked here apart from the tree's own check: a black
// top, no red under red, as many black entries on every path.
std::vector<std::uint32_t> InOrderOfAValidTree(const Links& links, std::uint32_t top) {
    std::vector<std::uint32_t> order;
    // Black count of the first path to reach an empty link; it stays -1 until then, and every
    // later path must match it.
    int pathBlack = -1;
    std::function<void(std::uint32_t, bool, int)> walk = [&](std::uint32_t e, bool parentRed, int black) {
        if (e == kNone) {
            if (pathBlack < 0) pathBlack = black;
            EXPECT_EQ(black, pathBlack) << "paths differ in black entries";
            return;
        }
        EXPECT_FALSE(parentRed && links.red[e]) << "red under red at " << e;
        // An entry's own colour counts toward both subtrees: a black top over two red children
        // gives 1 on all four empty links.
        walk(links.left[e], links.red[e], black + (links.red[e] ? 0 : 1));
        order.push_back(e);
        walk(links.right[e], links.red[e], black + (links.red[e] ? 0 : 1));
    };
    if (top != kNone) EXPECT_FALSE(links.red[top]) << "red top";
    walk(top, false, 0);
    return order;
}

// Random insertions and removals, in many orders: after each the tree is a valid
// red-black tree holding exactly the entries in it.
TEST(SiblingTree, StaysARedBlackTreeThroughInsertionsAndRemovals) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        const std::size_t count = 1 + random() % 200;
        Links links(count);
        std::uint32_t top = kNone;
        std::set<std::uint32_t> held;
        for (int step = 0; step < 600; ++step) {
            const auto entry = static_cast<std::uint32_t>(random() % count);
            // A new tree is made each step over the shared links and the last top, so the links
            // and the top carry everything between steps.
            SiblingTree tree(links, top);
            ASSERT_TRUE(tree.IsValid()) << "seed " << seed << " step " << step;
            if (held.count(entry)) {
                tree.Remove(entry);
                held.erase(entry);
            } else {
                tree.Insert(entry);
                held.insert(entry);
            }
            // Insert and Remove may change which entry is on top, so the next step must start from
            // the top the tree reports.
            top = tree.Top();
            const std::vector<std::uint32_t> order = InOrderOfAValidTree(links, top);
            ASSERT_EQ(order, std::vector<std::uint32_t>(held.begin(), held.end())) << "seed " << seed << " step " << step;
        }
    }
}

// What the tree's own check must refuse: then the storage's tree is rebuilt.
TEST(SiblingTree, RefusesTreesThatAreNoRedBlackTrees) {
    struct Case {
        const char* what;
        std::function<void(Links&)> make;  // entries 0 to 3; top 1
    };
    const std::vector<Case> cases = {
        {"a chain of black entries", [](Links& l) { l.right[1] = 2; }},
        {"a red top", [](Links& l) { l.left[1] = 0; l.right[1] = 2; l.red = {true, true, true, false}; }},
        {"red under red", [](Links& l) { l.left[1] = 0; l.right[1] = 2; l.right[2] = 3; l.red = {true, false, true, true}; }},
        {"out of order", [](Links& l) { l.left[1] = 2; l.right[1] = 0; l.red = {true, false, true, false}; }},
    };
    for (const Case& c : cases) {
        Links links(4);
        c.make(links);
        // In the chain case the top's left path holds one black entry and its right path two, so
        // the paths disagree.
        EXPECT_FALSE(SiblingTree(links, 1).IsValid()) << c.what;
    }
    Links balanced(3);
    balanced.left[1] = 0;
    balanced.right[1] = 2;
    balanced.red = {true, false, true};
    EXPECT_TRUE(SiblingTree(balanced, 1).IsValid());
}

TEST(SiblingTree, BuildsABalancedTree) {
    for (std::uint32_t count : {0u, 1u, 2u, 5u, 64u, 1000u}) {
        Links links(count);
        std::vector<std::uint32_t> entries(count);
        // Entries come in descending order, so the sorted comparison below shows that Build orders
        // them by Compare, not by their place in the vector.
        for (std::uint32_t i = 0; i < count; ++i) entries[i] = count - 1 - i;
        const std::uint32_t top = SiblingTree::Build(links, entries);
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(InOrderOfAValidTree(links, top), entries) << count;
        EXPECT_TRUE(SiblingTree(links, top).IsValid()) << count;
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::cfb
