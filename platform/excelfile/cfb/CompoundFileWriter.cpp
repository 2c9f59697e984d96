// Writing a tree as a compound file (MS-CFB, version 3: 512-byte sectors), laid
// out afresh: the allocation table, its list, the directory, the mini stream's
// table, the mini stream and then every large stream, each in one run of sectors.
// Each storage's entries form a balanced red-black tree, so that no reader walks a
// chain as long as the storage is large; the whole layout is reckoned in one pass
// over the tree and each stream's bytes go to the file straight from the tree.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/cfb/Directory.h"
#include "platform/excelfile/text/LittleEndian.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::cfb {

namespace {

// Version 3 (MS-CFB 2.2): 512-byte sectors of 128 sector numbers or 4 directory
// entries, 64-byte mini sectors for streams below 4096 bytes.
constexpr std::uint16_t kMinorVersion = 0x003E;
constexpr std::uint16_t kMajorVersion = 3;
constexpr std::uint16_t kByteOrder = 0xFFFE;
constexpr std::uint16_t kSectorShift = 9;
constexpr std::uint16_t kMiniSectorShift = 6;
constexpr std::uint64_t kSectorSize = 512;
constexpr std::uint64_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::uint64_t kNumbersPerSector = kSectorSize / 4;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint64_t kEntriesPerSector = kSectorSize / kEntrySize;
// A version 3 file keeps a stream's size in 32 bits.
constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFull;

// Sector numbers with a meaning of their own (MS-CFB 2.1).
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::uint8_t kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
constexpr std::uint8_t kRed = 0, kBlack = 1;

std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit; }

// Where the bytes go: a file, or memory.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;

    void Zeros(std::size_t count) {
        static const std::array<std::uint8_t, kSectorSize> zeros{};
        while (count > 0) {
            const std::size_t now = std::min(count, zeros.size());
            Write(zeros.data(), now);
            count -= now;
        }
    }
    void Numbers(const std::vector<std::uint32_t>& numbers) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(numbers.size() * 4);
        for (std::uint32_t number : numbers) text::AppendU32(bytes, number);
        Write(bytes.data(), bytes.size());
    }
};

// A write the file does not take leaves its error indicator set, and nothing more
// is written; whoever flushes the file reports it, with the file's own name.
class FileSink : public Sink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
        if (size > 0 && !std::ferror(file_)) std::fwrite(data, 1, size, file_);
    }

private:
    std::FILE* file_;
};

class MemorySink : public Sink {
public:
    void Write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    std::vector<std::uint8_t> bytes;
};

// One directory entry as it is written.
struct Node {
    const Entry* entry = nullptr;
    std::uint8_t type = kTypeStream;
    std::vector<std::uint8_t> name;  // UTF-16LE with its terminating U+0000
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    std::uint8_t color = kBlack;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
    bool inMiniStream = false;
};

class Layout {
public:
    Layout(const Entry& root, const std::string& displayName) : displayName_(displayName) {
        Node node;
        node.entry = &root;
        node.type = kTypeRoot;
        node.name = *text::Utf16LeFromUtf8("Root Entry");
        node.name.insert(node.name.end(), {0, 0});
        nodes_.push_back(std::move(node));
        AddChildren(0);
        PlaceSectors();
    }

    void Write(Sink& sink) const {
        WriteHeader(sink);
        sink.Numbers(fat_);
        sink.Numbers(difat_);
        for (const Node& node : nodes_) WriteEntry(sink, node);
        for (std::uint64_t unused = nodes_.size(); unused < directorySectors_ * kEntriesPerSector; ++unused)
            WriteEntry(sink, Node{});
        sink.Numbers(miniFat_);
        for (const Node& node : nodes_) {
            if (!node.inMiniStream) continue;
            sink.Write(node.entry->data.data(), node.entry->data.size());
            sink.Zeros(static_cast<std::size_t>(CeilDiv(node.size, kMiniSectorSize) * kMiniSectorSize - node.size));
        }
        sink.Zeros(static_cast<std::size_t>(miniStreamSectors_ * kSectorSize - miniStreamSize_));
        for (const Node& node : nodes_) {
            if (node.type != kTypeStream || node.inMiniStream || node.size == 0) continue;
            sink.Write(node.entry->data.data(), node.entry->data.size());
            sink.Zeros(static_cast<std::size_t>(CeilDiv(node.size, kSectorSize) * kSectorSize - node.size));
        }
    }

private:
    // Each storage's entries get their numbers in the tree's order, a storage's own
    // entries right after it, as the reader takes them back: a rewritten file keeps
    // the order of the original's.
    void AddChildren(std::size_t storage) {
        std::vector<std::uint32_t> children;
        for (const Entry& child : nodes_[storage].entry->children) {
            // What the reader refuses is never written, so a file we write always reads back.
            if (const std::string why = ForbiddenNameReason(child.name); !why.empty())
                throw Failure(errors::kEngineFailure, "Cannot write entry \"" + child.name + "\" of \"" + displayName_ +
                                                          "\": its name " + why);
            if (!child.isStorage && child.data.size() > kMaxStreamSize)
                throw Failure(errors::kEngineFailure, "Cannot write stream \"" + child.name + "\" of \"" + displayName_ +
                                                          "\": it is larger than a compound file's stream can be");
            Node node;
            node.entry = &child;
            node.type = child.isStorage ? kTypeStorage : kTypeStream;
            node.name = *text::Utf16LeFromUtf8(child.name);
            node.name.insert(node.name.end(), {0, 0});
            node.size = child.isStorage ? 0 : child.data.size();
            children.push_back(static_cast<std::uint32_t>(nodes_.size()));
            nodes_.push_back(std::move(node));
            if (child.isStorage) AddChildren(nodes_.size() - 1);
        }
        nodes_[storage].child = SiblingTree(std::move(children));
    }

    // The red-black tree of one storage's entries (MS-CFB 2.6.4), in the format's
    // order of names. Built balanced, from the middle out, every missing child lies
    // on the deepest two levels; the deepest level of entries is red and the rest
    // black, so every path holds as many black entries and no red one has a red child.
    std::uint32_t SiblingTree(std::vector<std::uint32_t> children) {
        const auto nameOf = [&](std::uint32_t i) -> const std::string& { return nodes_[i].entry->name; };
        std::sort(children.begin(), children.end(), [&](std::uint32_t a, std::uint32_t b) {
            return text::CompareCompoundFileNames(nameOf(a), nameOf(b)) < 0;
        });
        for (std::size_t i = 1; i < children.size(); ++i)
            if (text::SameCompoundFileName(nameOf(children[i - 1]), nameOf(children[i])))
                throw Failure(errors::kEngineFailure, "Cannot write \"" + displayName_ +
                                                          "\": two entries of one storage are named \"" +
                                                          nameOf(children[i]) + "\"");
        std::vector<int> depths(children.size());
        int deepest = 0;
        const std::uint32_t top = Subtree(children, depths, 0, children.size(), 0, deepest);
        for (std::size_t i = 0; i < children.size(); ++i)
            nodes_[children[i]].color = depths[i] == deepest && deepest > 0 ? kRed : kBlack;
        return top;
    }

    std::uint32_t Subtree(const std::vector<std::uint32_t>& sorted, std::vector<int>& depths, std::size_t begin,
                          std::size_t end, int depth, int& deepest) {
        if (begin == end) return kNoStream;
        const std::size_t middle = begin + (end - begin) / 2;
        depths[middle] = depth;
        deepest = std::max(deepest, depth);
        Node& node = nodes_[sorted[middle]];
        node.left = Subtree(sorted, depths, begin, middle, depth + 1, deepest);
        node.right = Subtree(sorted, depths, middle + 1, end, depth + 1, deepest);
        return sorted[middle];
    }

    // Numbers every sector: the allocation table first, then its list, the
    // directory, the mini stream's table, the mini stream, the large streams.
    void PlaceSectors() {
        std::uint64_t miniSectors = 0, largeSectors = 0;
        for (Node& node : nodes_) {
            if (node.type != kTypeStream || node.size == 0) continue;
            node.inMiniStream = node.size < kMiniStreamCutoff;
            if (node.inMiniStream) {
                node.start = static_cast<std::uint32_t>(miniSectors);
                miniSectors += CeilDiv(node.size, kMiniSectorSize);
            } else {
                largeSectors += CeilDiv(node.size, kSectorSize);
            }
        }
        miniStreamSize_ = miniSectors * kMiniSectorSize;
        miniStreamSectors_ = CeilDiv(miniStreamSize_, kSectorSize);
        const std::uint64_t miniFatSectors = CeilDiv(miniSectors, kNumbersPerSector);
        directorySectors_ = CeilDiv(nodes_.size(), kEntriesPerSector);
        const std::uint64_t content = directorySectors_ + miniFatSectors + miniStreamSectors_ + largeSectors;

        // The table must number its own sectors and its list's too.
        std::uint64_t fatSectors = 0, difatSectors = 0;
        for (;;) {
            const std::uint64_t needed = CeilDiv(content + fatSectors + difatSectors, kNumbersPerSector);
            const std::uint64_t list =
                needed > kHeaderDifatEntries ? CeilDiv(needed - kHeaderDifatEntries, kNumbersPerSector - 1) : 0;
            if (needed == fatSectors && list == difatSectors) break;
            fatSectors = needed;
            difatSectors = list;
        }
        // Every sector's number must be a regular one.
        if (content + fatSectors + difatSectors > std::uint64_t{kMaxRegularSector} + 1)
            throw Failure(errors::kEngineFailure, "Cannot write \"" + displayName_ + "\": it is too large for a compound file");

        fat_.assign(fatSectors * kNumbersPerSector, kFreeSector);
        std::uint32_t next = 0;
        const auto run = [&](std::uint64_t count) {
            const std::uint32_t first = count == 0 ? kEndOfChain : next;
            for (std::uint64_t i = 0; i < count; ++i, ++next) fat_[next] = i + 1 < count ? next + 1 : kEndOfChain;
            return first;
        };
        fatSectorNumbers_.clear();
        for (std::uint64_t i = 0; i < fatSectors; ++i) {
            fatSectorNumbers_.push_back(next);
            fat_[next++] = kFatSector;
        }
        const std::uint32_t firstDifat = difatSectors == 0 ? kEndOfChain : next;
        for (std::uint64_t i = 0; i < difatSectors; ++i) fat_[next++] = kDifatSector;
        firstDirectorySector_ = run(directorySectors_);
        firstMiniFatSector_ = run(miniFatSectors);
        miniFatSectors_ = miniFatSectors;
        nodes_[0].start = run(miniStreamSectors_);
        nodes_[0].size = miniStreamSize_;
        for (Node& node : nodes_)
            if (node.type == kTypeStream && !node.inMiniStream && node.size > 0) node.start = run(CeilDiv(node.size, kSectorSize));

        miniFat_.assign(miniFatSectors * kNumbersPerSector, kFreeSector);
        for (const Node& node : nodes_) {
            if (!node.inMiniStream) continue;
            const std::uint64_t count = CeilDiv(node.size, kMiniSectorSize);
            for (std::uint64_t i = 0; i < count; ++i)
                miniFat_[node.start + i] = i + 1 < count ? static_cast<std::uint32_t>(node.start + i + 1) : kEndOfChain;
        }

        // The list of the table's sectors: the first 109 in the header, the rest in
        // sectors of 127 and the next one's number.
        firstDifatSector_ = firstDifat;
        difat_.clear();
        for (std::uint64_t i = 0; i < difatSectors; ++i) {
            for (std::uint64_t j = 0; j + 1 < kNumbersPerSector; ++j) {
                const std::uint64_t at = kHeaderDifatEntries + i * (kNumbersPerSector - 1) + j;
                difat_.push_back(at < fatSectorNumbers_.size() ? fatSectorNumbers_[at] : kFreeSector);
            }
            difat_.push_back(i + 1 < difatSectors ? static_cast<std::uint32_t>(firstDifat + i + 1) : kEndOfChain);
        }
    }

    void WriteHeader(Sink& sink) const {
        std::vector<std::uint8_t> header(kSignature.begin(), kSignature.end());
        header.resize(24, 0);  // the header's class id, all zero
        text::AppendU16(header, kMinorVersion);
        text::AppendU16(header, kMajorVersion);
        text::AppendU16(header, kByteOrder);
        text::AppendU16(header, kSectorShift);
        text::AppendU16(header, kMiniSectorShift);
        header.resize(header.size() + 6, 0);  // reserved
        text::AppendU32(header, 0);           // directory sectors: always 0 in version 3
        text::AppendU32(header, static_cast<std::uint32_t>(fatSectorNumbers_.size()));
        text::AppendU32(header, firstDirectorySector_);
        text::AppendU32(header, 0);  // transaction signature
        text::AppendU32(header, static_cast<std::uint32_t>(kMiniStreamCutoff));
        text::AppendU32(header, firstMiniFatSector_);
        text::AppendU32(header, static_cast<std::uint32_t>(miniFatSectors_));
        text::AppendU32(header, firstDifatSector_);
        text::AppendU32(header, static_cast<std::uint32_t>(difat_.size() / kNumbersPerSector));
        for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
            text::AppendU32(header, i < fatSectorNumbers_.size() ? fatSectorNumbers_[i] : kFreeSector);
        header.resize(kHeaderSize, 0);
        sink.Write(header.data(), header.size());
    }

    static void WriteEntry(Sink& sink, const Node& node) {
        std::array<std::uint8_t, kEntrySize> bytes{};
        std::copy(node.name.begin(), node.name.end(), bytes.begin());
        text::WriteU16(&bytes[0x40], static_cast<std::uint16_t>(node.name.size()));
        bytes[0x42] = node.entry ? node.type : 0;
        bytes[0x43] = node.entry ? node.color : kRed;
        text::WriteU32(&bytes[0x44], node.left);
        text::WriteU32(&bytes[0x48], node.right);
        text::WriteU32(&bytes[0x4C], node.child);
        if (node.entry && node.type != kTypeStream) std::copy(node.entry->clsid.begin(), node.entry->clsid.end(), &bytes[0x50]);
        const bool hasSectors = node.entry && node.type != kTypeStorage;
        text::WriteU32(&bytes[0x74], hasSectors ? node.start : 0);
        text::WriteU32(&bytes[0x78], static_cast<std::uint32_t>(node.size));
        sink.Write(bytes.data(), bytes.size());
    }

    const std::string& displayName_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> fat_, miniFat_, difat_, fatSectorNumbers_;
    std::uint64_t directorySectors_ = 0, miniStreamSize_ = 0, miniStreamSectors_ = 0, miniFatSectors_ = 0;
    std::uint32_t firstDirectorySector_ = kEndOfChain, firstMiniFatSector_ = kEndOfChain, firstDifatSector_ = kEndOfChain;
};

}  // namespace

std::vector<std::uint8_t> WriteCompoundFile(const Entry& root) {
    const std::string displayName = "compound file";
    MemorySink sink;
    Layout(root, displayName).Write(sink);
    return std::move(sink.bytes);
}

void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName) {
    FileSink sink(file);
    Layout(root, displayName).Write(sink);
}

}  // namespace tolvarin::excelfile::cfb
