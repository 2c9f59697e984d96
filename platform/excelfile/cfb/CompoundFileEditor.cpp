// Changing a compound file to hold a tree, in place: the new file is the old one
// byte for byte except where the tree differs from it. A stream whose bytes differ
// gets new sectors (those the edit freed first, then the lowest free ones, then new
// ones at the end); a stream or storage that went away gives its sectors and its
// directory entry back, zeroed; the allocation tables, the directory and the header
// are written where their bytes change. Sibling trees change as red-black trees do
// (SiblingTree.h), so a storage whose entries stay keeps its tree as it was. Free
// sectors left at the end are cut off, so edit after edit the file grows by what
// was added, not by what was replaced.
//
// A file written from nothing is an edit of the smallest compound file: one
// sector of allocation table and one of directory holding the root.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/cfb/Directory.h"
#include "platform/excelfile/cfb/Format.h"
#include "platform/excelfile/cfb/SiblingTree.h"
#include "platform/excelfile/text/LittleEndian.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::cfb {

namespace {

using namespace format;

// A version 3 file keeps a stream's size in 32 bits.
constexpr std::uint64_t kMaxVersion3StreamSize = 0xFFFFFFFFull;
// How much of the original is read at once while it is copied or compared.
constexpr std::size_t kCopyChunk = 1 << 20;

// Rounds up, so 1,000 bytes in 512-byte sectors give (1000 + 511) / 512 = 2. `unit` must not be
// zero.
std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit; }

// Where the bytes go: a file, or memory.
class Sink {
public:
    virtual ~Sink() = default;
    // Takes exactly `size` bytes at `data`. Zeros below calls it in pieces: 10,000 zeros go out as
    // 4,096, 4,096 and 1,808.
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
    void Zeros(std::size_t count) {
        static const std::array<std::uint8_t, 4096> zeros{};
        while (count > 0) {
            const std::size_t now = std::min(count, zeros.size());
            Write(zeros.data(), now);
            count -= now;
        }
    }
};

// A write the file does not take leaves its error indicator set, and nothing more
// is written; whoever flushes the file reports it, with the file's own name.
class FileSink : public Sink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
        // A zero-length write never reaches fwrite.
        if (size > 0 && !std::ferror(file_)) std::fwrite(data, 1, size, file_);
    }

private:
    std::FILE* file_;
};

class MemorySink : public Sink {
public:
    // Every write is appended; EditCompoundFile moves the whole vector out at the end.
    void Write(const std::uint8_t* data, std::size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    std::vector<std::uint8_t> bytes;
};

// Free sectors, mini sectors or directory entries, given out lowest first. A flag
// for each number rather than a node: a large stream frees and takes thousands.
class FreeNumbers {
public:
    // Grows the flags to cover `number`. Adding a number that is already free does not count it
    // twice. `lowest_` only moves down here and only moves up in TakeLowest.
    void Add(std::uint32_t number) {
        if (number >= free_.size()) free_.resize(std::size_t{number} + 1, false);
        if (!free_[number]) ++count_;
        free_[number] = true;
        lowest_ = std::min(lowest_, number);
    }
    // Numbers out of range or not free are ignored. `lowest_` is left where it is, because
    // TakeLowest steps past cleared flags.
    void Remove(std::uint32_t number) {
        if (number >= free_.size() || !free_[number]) return;
        free_[number] = false;
        --count_;
    }
    bool Empty() const { return count_ == 0; }
    // The lowest free number, no longer free; only when not Empty().
    std::uint32_t TakeLowest() {
        while (!free_[lowest_]) ++lowest_;  // none below lowest_ is free
        // Every free number is at or above `lowest_`, so while `count_` is above zero the scan
        // above stops on a set flag.
        free_[lowest_] = false;
        --count_;
        return lowest_;
    }

private:
    std::vector<bool> free_;
    std::size_t count_ = 0;
    std::uint32_t lowest_ = 0;
};

// What one sector of the new file holds.
struct Sector {
    // Original sectors copy the old file's bytes at the same place, and Zero sectors write zeros.
    // Owned sectors write one of `owned_`, already a full sector long. Borrowed sectors point into
    // a tree stream's data, which must stay alive until Write; Write pads them with zeros.
    enum Kind { Original, Zero, Owned, Borrowed } kind = Zero;
    std::size_t owned = 0;               // Owned: which of the editor's buffers
    const std::uint8_t* data = nullptr;  // Borrowed: a stream's bytes, up to a sector of them
    std::size_t length = 0;
};

// A tree no compound file can hold is refused before anything is written.
void CheckTree(const Entry& storage, unsigned version, const std::string& displayName) {
    // Each storage's children are sorted by the compound-file name order. Names the format counts
    // as one then sit side by side, so one pass over neighbours finds any duplicate. Only after
    // its own children pass are child storages checked.
    std::vector<const Entry*> children;
    children.reserve(storage.children.size());
    for (const Entry& child : storage.children) {
        if (const std::string why = ForbiddenNameReason(child.name); !why.empty())
            throw Failure(FailureKind::Internal, {}, "cannot write entry \"" + child.name + "\" of \"" + displayName +
                                                      "\": its name " + why);
        // The size limit holds for version 3 streams only: a 5 GiB stream is refused there but
        // passes in version 4.
        if (!child.isStorage && version == 3 && child.data.size() > kMaxVersion3StreamSize)
            throw Failure(FailureKind::Internal, {}, "cannot write stream \"" + child.name + "\" of \"" + displayName +
                                                      "\": it is larger than a compound file's stream can be");
        children.push_back(&child);
    }
    std::sort(children.begin(), children.end(), [](const Entry* a, const Entry* b) {
        return text::CompareCompoundFileNames(a->name, b->name) < 0;
    });
    for (std::size_t i = 1; i < children.size(); ++i)
        if (text::SameCompoundFileName(children[i - 1]->name, children[i]->name))
            throw Failure(FailureKind::Internal, {}, "cannot write \"" + displayName +
                                                      "\": two entries of one storage are named \"" + children[i]->name + "\"");
    for (const Entry& child : storage.children)
        if (child.isStorage) CheckTree(child, version, displayName);
}

// The constructor reads and checks the file's layout. Apply plans every change as a per-sector
// map, and Write then streams that map, so Apply must run before Write. As SiblingLinks it lets
// SiblingTree read and change sibling links straight in `directory_`.
class Editor : public SiblingLinks {
public:
    Editor(const FileBytes& original, const std::string& displayName)
        : file_(original), displayName_(displayName), layout_(ReadCheckedLayout(original, displayName)) {
        sectorSize_ = layout_.sectorSize;
        perSector_ = sectorSize_ / 4;
        // Counts the sectors after the header, a partial last one included: a file of 2,148 bytes
        // with 512-byte sectors gives ceil(1,636 / 512) = 4.
        originalSectors_ = layout_.fileSize > sectorSize_ ? CeilDiv(layout_.fileSize - sectorSize_, sectorSize_) : 0;
        fat_ = layout_.fat;
        // The table is padded with free entries, so `fat_[i]` exists for every sector the file
        // holds.
        if (fat_.size() < originalSectors_) fat_.resize(originalSectors_, kFreeSector);
        // Each sector starts as a copy of the file; only a later step turns it into something
        // else.
        sectors_.assign(originalSectors_, Sector{Sector::Original});
        // What the file's structures and streams hold is never taken for something
        // else nor cut off, even where a damaged table calls it free.
        pinned_.assign(originalSectors_, false);
        const auto pin = [&](const std::vector<std::uint32_t>& sectors) {
            for (std::uint32_t sector : sectors)
                if (sector < pinned_.size()) pinned_[sector] = true;
        };
        pin(layout_.fatSectors);
        pin(layout_.difatSectors);
        pin(layout_.directorySectors);
        pin(layout_.miniFatSectors);
        pin(layout_.miniStreamSectors);
        pinnedMini_.assign(static_cast<std::size_t>(CeilDiv(layout_.miniStream.size(), kMiniSectorSize)), false);
        // Streams in regular sectors pin those sectors; streams in the mini stream pin their mini
        // sectors instead.
        for (const DirectoryEntry& entry : layout_.entries) {
            if (!entry.inMiniStream) {
                pin(entry.sectors);
                continue;
            }
            for (std::uint32_t mini : entry.sectors)
                if (mini < pinnedMini_.size()) pinnedMini_[mini] = true;
        }
        // Sectors free in the file, also past what its table covers, are taken first.
        for (std::uint64_t i = 0; i < originalSectors_; ++i)
            if (fat_[i] == kFreeSector && !pinned_[i]) freeSectors_.Add(static_cast<std::uint32_t>(i));
        // These are working copies. The originals stay in `layout_`, and the settle steps compare
        // against them.
        fatSectors_ = layout_.fatSectors;
        difatSectors_ = layout_.difatSectors;
        directory_ = layout_.directory;
        directorySectors_ = layout_.directorySectors;
        // Free directory entries are found by their type byte.
        for (std::size_t i = 0; i < EntryCount(); ++i)
            if (directory_[i * kEntrySize + kEntryType] == kTypeFree) freeEntries_.Add(static_cast<std::uint32_t>(i));
        // `names_` has a slot for every entry of the directory sectors. Slots past the entries the
        // reader listed start empty.
        names_.resize(EntryCount());
        for (std::size_t i = 0; i < layout_.entries.size(); ++i) names_[i] = layout_.entries[i].name;
        miniFat_ = layout_.miniFat;
        miniStream_ = layout_.miniStream;
        miniSectors_ = CeilDiv(miniStream_.size(), kMiniSectorSize);
        // A mini sector counts as free only if the stream covers it, the mini table lists it as
        // free, and no entry uses it.
        for (std::uint64_t i = 0; i < miniSectors_ && i < miniFat_.size(); ++i)
            if (miniFat_[i] == kFreeSector && !pinnedMini_[i]) freeMiniSectors_.Add(static_cast<std::uint32_t>(i));
        miniStreamChain_ = layout_.miniStreamSectors;
        miniFatChain_ = layout_.miniFatSectors;
    }

    // Order matters. Reconcile frees before anything is placed. New entries are added next, so
    // they reuse freed slots. Rebuilt trees are built only once every member is known. Streams are
    // placed after all frees, so they take the lowest freed sectors. The mini stream settles
    // before the directory, because it writes the root entry. The FAT goes last, since every step
    // before it can take sectors.
    void Apply(const Entry& root) {
        CheckTree(root, layout_.version, displayName_);
        // Everything that goes away or changes frees its room before anything new
        // takes room, so that new streams fill what old ones left.
        Reconcile(root, 0);
        for (const Added& added : added_) AddEntry(*added.entry, added.storage);
        // Each storage whose tree is rebuilt gets its child link from one Build over the kept and
        // new entries gathered for it.
        for (auto& [storage, entries] : rebuilt_) SetField(storage, kEntryChild, SiblingTree::Build(*this, entries));
        for (const Pending& stream : pendingStreams_) PlaceStream(stream.index, stream.entry->data);
        if (miniChanged_) SettleMiniStream();
        SettleDirectory();
        SettleFat();
    }

    // With nothing changed the file is copied byte for byte, partial last sector and all.
    // Otherwise `header_` (set in SettleHeader) overlays the start of the file's first sector; any
    // header-sector bytes past it are kept.
    void Write(Sink& sink) const {
        if (!changed_) {
            CopyOriginal(sink, 0, layout_.fileSize);
            return;
        }
        std::vector<std::uint8_t> header = file_.Read(0, static_cast<std::size_t>(sectorSize_), displayName_);
        std::copy(header_.begin(), header_.end(), header.begin());
        sink.Write(header.data(), header.size());
        // `sectorCount_` comes from SettleFat, so sectors past it (free ones cut off at the end)
        // are never written.
        for (std::uint64_t i = 0; i < sectorCount_;) {
            const Sector& sector = sectors_[i];
            if (sector.kind == Sector::Original) {
                // A run of untouched sectors is copied in one CopyOriginal.
                std::uint64_t run = 1;
                while (i + run < sectorCount_ && sectors_[i + run].kind == Sector::Original) ++run;
                const std::uint64_t at = (i + 1) * sectorSize_;
                const std::uint64_t wanted = run * sectorSize_;
                // If the file's last sector holds only 100 bytes, `held` is 100 and 412 zeros make
                // it a whole 512-byte sector.
                const std::uint64_t held = std::min(wanted, layout_.fileSize - at);
                CopyOriginal(sink, at, held);
                sink.Zeros(static_cast<std::size_t>(wanted - held));  // a short last sector made whole
                i += run;
                continue;
            }
            if (sector.kind == Sector::Owned) {
                // PutSector already padded every owned buffer to a full sector.
                sink.Write(owned_[sector.owned].data(), owned_[sector.owned].size());
            } else if (sector.kind == Sector::Borrowed) {
                sink.Write(sector.data, sector.length);
                sink.Zeros(static_cast<std::size_t>(sectorSize_ - sector.length));
            } else {
                sink.Zeros(static_cast<std::size_t>(sectorSize_));
            }
            ++i;
        }
    }

    // SiblingLinks, over the directory's bytes.
    std::uint32_t Left(std::uint32_t entry) const override { return Field(entry, kEntryLeft); }
    std::uint32_t Right(std::uint32_t entry) const override { return Field(entry, kEntryRight); }
    // The setters go through SetField and SetByte, so tree work that ends with the same links and
    // colours leaves `changed_` false.
    bool IsRed(std::uint32_t entry) const override { return directory_[entry * kEntrySize + kEntryColor] == kRed; }
    void SetLeft(std::uint32_t entry, std::uint32_t to) override { SetField(entry, kEntryLeft, to); }
    void SetRight(std::uint32_t entry, std::uint32_t to) override { SetField(entry, kEntryRight, to); }
    void SetRed(std::uint32_t entry, bool red) override { SetByte(entry, kEntryColor, red ? kRed : kBlack); }
    // The comparison reads `names_`, not the directory bytes. Rename and AddEntry set `names_`
    // first, so an entry is ordered by its new name as soon as it is inserted.
    int Compare(std::uint32_t a, std::uint32_t b) const override {
        return text::CompareCompoundFileNames(names_[a], names_[b]);
    }

private:
    // `storage` is the directory index of the new entry's parent. A Pending is a stream whose
    // bytes are placed only after every free.
    struct Added {
        const Entry* entry;
        std::uint32_t storage;
    };
    struct Pending {
        std::uint32_t index;
        const Entry* entry;
    };

    std::size_t EntryCount() const { return directory_.size() / kEntrySize; }
    std::uint32_t Field(std::uint32_t entry, std::size_t field) const {
        return text::ReadU32(&directory_[entry * kEntrySize + field]);
    }
    // A write of the value already there changes nothing and leaves `changed_` alone. An edit that
    // changes no byte therefore ends in Write's plain copy.
    void SetField(std::uint32_t entry, std::size_t field, std::uint32_t value) {
        if (Field(entry, field) == value) return;
        text::WriteU32(&directory_[entry * kEntrySize + field], value);
        changed_ = true;
    }
    void SetByte(std::uint32_t entry, std::size_t field, std::uint8_t value) {
        std::uint8_t& byte = directory_[entry * kEntrySize + field];
        if (byte == value) return;
        byte = value;
        changed_ = true;
    }
    void SetSize(std::uint32_t entry, std::uint64_t size) {
        // The low half goes in the first four bytes and the high half in the next four, both
        // little-endian.
        SetField(entry, kEntrySize64, static_cast<std::uint32_t>(size));
        // Version 3 readers may ignore the high half, and some writers leave
        // garbage there; an entry whose size is written gets it clean.
        SetField(entry, kEntrySize64 + 4, static_cast<std::uint32_t>(size >> 32));
    }

    // --- Matching the tree with the file ---

    // A storage of the file (`index`) against the storage it is to become.
    void Reconcile(const Entry& storage, std::uint32_t index) {
        // The CLSID is copied only when it differs, so an equal one keeps the file untouched.
        if (std::memcmp(&directory_[index * kEntrySize + kEntryClsid], storage.clsid.data(), kClsidLength) != 0) {
            std::copy(storage.clsid.begin(), storage.clsid.end(), &directory_[index * kEntrySize + kEntryClsid]);
            changed_ = true;
        }
        // These are the directory indices of the storage's children as the file lists them.
        // `names_` is looked up by these indices, not by position.
        const std::vector<std::uint32_t>& stored = layout_.entries[index].children;
        // The stored entries' positions in name order, where each child is looked up.
        // Every name here is text (the reader and CheckTree saw to it), and one
        // storage's names differ, so the order finds exactly the entry of that name.
        const auto storedName = [&](std::size_t position) -> const std::string& { return names_[stored[position]]; };
        // `byName` holds positions in `stored`, sorted by name. For stored [5, 2, 9] named "b",
        // "a", "c", it becomes [1, 0, 2], and lower_bound then finds each child by name.
        std::vector<std::size_t> byName(stored.size());
        std::iota(byName.begin(), byName.end(), std::size_t{0});
        std::sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) {
            return text::CompareCompoundFileNames(storedName(a), storedName(b)) < 0;
        });
        std::vector<bool> kept(stored.size(), false);

        std::vector<std::pair<const Entry*, std::uint32_t>> matched;
        matched.reserve(storage.children.size());
        std::vector<const Entry*> added;
        for (const Entry& child : storage.children) {
            const auto found = std::lower_bound(byName.begin(), byName.end(), child.name,
                                                [&](std::size_t position, const std::string& name) {
                                                    return text::CompareCompoundFileNames(storedName(position), name) < 0;
                                                });
            // A match needs the same name and the same kind. A stream that turns into a storage of
            // the same name counts as one entry removed and another added, so the old entry and
            // its sectors are released.
            if (found != byName.end() && text::SameCompoundFileName(storedName(*found), child.name) &&
                layout_.entries[stored[*found]].isStorage == child.isStorage) {
                kept[*found] = true;
                matched.emplace_back(&child, stored[*found]);
            } else {
                added.push_back(&child);
            }
        }
        std::vector<std::uint32_t> removed;
        for (std::size_t i = 0; i < stored.size(); ++i)
            if (!kept[i]) removed.push_back(stored[i]);

        // The sibling tree is touched only when the set of members changes. Renames and new stream
        // bytes keep it as it was.
        if (!removed.empty() || !added.empty()) {
            SiblingTree tree(*this, Field(index, kEntryChild));
            // A tree that was no red-black tree cannot be changed as one; nor is
            // there one to keep when the storage held nothing.
            const bool rebuild = !tree.IsValid() || stored.empty();
            // In a valid tree each entry is unlinked first, so the rest keeps its shape; then the
            // entry and everything under it are freed.
            for (std::uint32_t gone : removed) {
                if (!rebuild) tree.Remove(gone);
                Release(gone);
            }
            // On a rebuild the child link is cleared for now. Apply builds the tree later from
            // `matched` and from the entries AddEntry appends to `rebuilt_`.
            SetField(index, kEntryChild, rebuild ? kNoStream : tree.Top());
            if (rebuild) {
                std::vector<std::uint32_t>& entries = rebuilt_[index];
                for (const auto& pair : matched) entries.push_back(pair.second);
            }
            for (const Entry* entry : added) added_.push_back({entry, index});
        }
        // A match can differ in exact spelling from the stored name while comparing equal, so the
        // new spelling is written. The entry's place in the tree stays valid.
        for (const auto& [entry, child] : matched) {
            if (names_[child] != entry->name) Rename(child, entry->name);
            if (entry->isStorage) {
                Reconcile(*entry, child);
            } else if (!StoredAs(child, entry->data)) {
                FreeStream(child);
                pendingStreams_.push_back({child, entry});
            }
        }
    }

    // Whether the file holds exactly these bytes as the stream.
    bool StoredAs(std::uint32_t index, const std::vector<std::uint8_t>& data) const {
        const DirectoryEntry& stored = layout_.entries[index];
        // A different size settles it without reading anything.
        if (stored.size != data.size()) return false;
        if (stored.inMiniStream) {
            for (std::size_t i = 0; i < stored.sectors.size(); ++i) {
                const std::size_t at = i * kMiniSectorSize;
                // The last mini sector compares only what is left of the data: for a 100-byte
                // stream with 64-byte mini sectors, the second compares 36 bytes.
                const std::size_t length = std::min<std::size_t>(kMiniSectorSize, data.size() - at);
                if (std::memcmp(&miniStream_[stored.sectors[i] * kMiniSectorSize], &data[at], length) != 0) return false;
            }
            return true;
        }
        std::vector<std::uint8_t> buffer;
        std::uint64_t done = 0;
        const std::vector<std::uint32_t>& sectors = stored.sectors;
        for (std::size_t i = 0; i < sectors.size() && done < data.size();) {
            std::size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run && run * sectorSize_ < kCopyChunk) ++run;
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(run * sectorSize_, data.size() - done));
            buffer.resize(length);
            // The header fills the room of one sector, so sector n starts at byte (n + 1) × sector
            // size.
            file_.ReadInto((std::uint64_t{sectors[i]} + 1) * sectorSize_, length, buffer.data(), displayName_);
            if (std::memcmp(buffer.data(), &data[done], length) != 0) return false;
            done += length;
            i += run;
        }
        return true;
    }

    // The name field is zeroed, then filled with the UTF-16LE units. The length field counts bytes
    // with the terminator: "Book" is 8 bytes plus 2, so 10.
    void Rename(std::uint32_t index, const std::string& name) {
        const std::vector<std::uint8_t> units = *text::Utf16LeFromUtf8(name);
        std::uint8_t* at = &directory_[index * kEntrySize];
        std::fill(at, at + kEntryNameLength, 0);  // the name's terminating U+0000 among them
        std::copy(units.begin(), units.end(), at);
        text::WriteU16(at + kEntryNameLength, static_cast<std::uint16_t>(units.size() + 2));
        names_[index] = name;
        changed_ = true;
    }

    // --- Giving room back ---

    // An entry that goes away, with everything under it.
    void Release(std::uint32_t index) {
        // Walks the file's own child lists, so a removed storage frees every stream and entry
        // under it, children before the storage.
        const DirectoryEntry& stored = layout_.entries[index];
        if (stored.isStorage)
            for (std::uint32_t child : stored.children) Release(child);
        else
            FreeStream(index);
        FreeEntry(index);
    }

    void FreeStream(std::uint32_t index) {
        const DirectoryEntry& stored = layout_.entries[index];
        if (stored.inMiniStream) {
            for (std::uint32_t mini : stored.sectors) FreeMiniSector(mini);
        } else {
            for (std::uint32_t sector : stored.sectors) FreeSector(sector);
        }
        // Until PlaceStream runs, the entry reads as an empty stream with no chain.
        SetField(index, kEntryStartSector, kEndOfChain);
        SetSize(index, 0);
    }

    // The sector is unpinned, so SectorsInUse may cut it off when it ends up last. It becomes
    // Zero, so none of its old bytes reach the new file.
    void FreeSector(std::uint32_t sector) {
        fat_[sector] = kFreeSector;
        if (sector < pinned_.size()) pinned_[sector] = false;
        sectors_[sector] = Sector{Sector::Zero};
        freeSectors_.Add(sector);
        changed_ = true;
    }

    void FreeMiniSector(std::uint32_t mini) {
        miniFat_[mini] = kFreeSector;
        if (mini < pinnedMini_.size()) pinnedMini_[mini] = false;
        // The freed mini sector's bytes are zeroed in the working mini stream.
        std::fill_n(miniStream_.begin() + static_cast<std::ptrdiff_t>(mini * kMiniSectorSize), kMiniSectorSize, 0);
        freeMiniSectors_.Add(mini);
        miniChanged_ = changed_ = true;
    }

    // An unused entry (MS-CFB 2.6.3): all zero but its three links, NOSTREAM.
    void FreeEntry(std::uint32_t index) {
        std::uint8_t* at = &directory_[index * kEntrySize];
        std::fill(at, at + kEntrySize, 0);
        text::WriteU32(at + kEntryLeft, kNoStream);
        text::WriteU32(at + kEntryRight, kNoStream);
        text::WriteU32(at + kEntryChild, kNoStream);
        names_[index].clear();
        freeEntries_.Add(index);
        changed_ = true;
    }

    // --- Taking room ---

    std::uint32_t AllocateSector() {
        // The lowest free sector is reused first; only when none is free does the file grow by one
        // Zero sector at its end. Either way the sector comes back marked as the end of a chain,
        // and the caller links it.
        changed_ = true;
        std::uint32_t sector;
        if (!freeSectors_.Empty()) {
            sector = freeSectors_.TakeLowest();
        } else {
            if (sectors_.size() > kMaxRegularSector)  // every sector number must be a regular one
                throw Failure(FailureKind::OverBudget, {}, "cannot write \"" + displayName_ + "\": it is too large for a compound file");
            sector = static_cast<std::uint32_t>(sectors_.size());
            sectors_.push_back(Sector{Sector::Zero});
        }
        // A sector appended past the table's end makes the table grow to cover it.
        if (fat_.size() <= sector) fat_.resize(sector + 1, kFreeSector);
        fat_[sector] = kEndOfChain;
        return sector;
    }

    std::uint32_t AllocateMiniSector() {
        miniChanged_ = changed_ = true;
        std::uint32_t mini;
        if (!freeMiniSectors_.Empty()) {
            mini = freeMiniSectors_.TakeLowest();
        } else {
            // With no free mini sector, the mini stream grows by one zeroed mini sector.
            mini = static_cast<std::uint32_t>(miniSectors_++);
            miniStream_.resize(miniSectors_ * kMiniSectorSize, 0);
        }
        if (miniFat_.size() <= mini) miniFat_.resize(mini + 1, kFreeSector);
        miniFat_[mini] = kEndOfChain;
        return mini;
    }

    // With no free entry, one more sector is taken and linked to the end of the directory chain.
    // Its entries are all made unused (FreeEntry adds each one to the free set), and then the
    // lowest of them is taken.
    std::uint32_t AllocateEntry() {
        if (freeEntries_.Empty()) {
            // One more sector of directory, all of it unused entries.
            const std::uint32_t sector = AllocateSector();
            fat_[directorySectors_.back()] = sector;
            directorySectors_.push_back(sector);
            const std::size_t first = EntryCount();
            directory_.resize(directory_.size() + sectorSize_, 0);
            names_.resize(EntryCount());
            for (std::size_t i = first; i < EntryCount(); ++i) FreeEntry(static_cast<std::uint32_t>(i));
        }
        const std::uint32_t index = freeEntries_.TakeLowest();
        changed_ = true;
        return index;
    }

    // A new entry under `storage`, and all under it.
    void AddEntry(const Entry& entry, std::uint32_t storage) {
        const std::uint32_t index = AllocateEntry();
        // The name is set before the entry is linked, because Compare orders entries by `names_`.
        Rename(index, entry.name);
        SetByte(index, kEntryType, entry.isStorage ? kTypeStorage : kTypeStream);
        SetByte(index, kEntryColor, kBlack);
        SetField(index, kEntryLeft, kNoStream);
        SetField(index, kEntryRight, kNoStream);
        SetField(index, kEntryChild, kNoStream);
        // If the parent's tree is being rebuilt, the entry is only listed for Build. Otherwise it
        // is inserted into the existing tree, and the tree's top becomes the parent's child link.
        if (const auto rebuilt = rebuilt_.find(storage); rebuilt != rebuilt_.end()) {
            rebuilt->second.push_back(index);
        } else {
            SiblingTree tree(*this, Field(storage, kEntryChild));
            tree.Insert(index);
            SetField(storage, kEntryChild, tree.Top());
        }
        if (entry.isStorage) {
            std::copy(entry.clsid.begin(), entry.clsid.end(), &directory_[index * kEntrySize + kEntryClsid]);
            // A new storage with children gets its own `rebuilt_` list, so its children are
            // gathered and built in one go. Apply reaches the `rebuilt_` loop only after every
            // AddEntry.
            if (!entry.children.empty()) rebuilt_[index];
            for (const Entry& child : entry.children) AddEntry(child, index);
        } else {
            SetField(index, kEntryStartSector, kEndOfChain);
            pendingStreams_.push_back({index, &entry});
        }
    }

    // An empty stream gets no chain. A stream below the cutoff goes into mini sectors; any other
    // goes into regular sectors.
    void PlaceStream(std::uint32_t index, const std::vector<std::uint8_t>& data) {
        SetSize(index, data.size());
        if (data.empty()) {
            SetField(index, kEntryStartSector, kEndOfChain);
            return;
        }
        if (data.size() < kMiniStreamCutoff) {
            std::uint32_t first = kEndOfChain, previous = kEndOfChain;
            for (std::size_t at = 0; at < data.size(); at += kMiniSectorSize) {
                const std::uint32_t mini = AllocateMiniSector();
                const std::size_t length = std::min<std::size_t>(kMiniSectorSize, data.size() - at);
                // A mini sector that was free may hold old bytes; none stay after the stream's end.
                std::uint8_t* into = &miniStream_[mini * kMiniSectorSize];
                std::fill_n(into, kMiniSectorSize, 0);
                std::copy_n(&data[at], length, into);
                (previous == kEndOfChain ? first : miniFat_[previous]) = mini;
                previous = mini;
            }
            SetField(index, kEntryStartSector, first);
            return;
        }
        std::uint32_t first = kEndOfChain, previous = kEndOfChain;
        for (std::size_t at = 0; at < data.size(); at += sectorSize_) {
            const std::uint32_t sector = AllocateSector();
            Sector& content = sectors_[sector];
            // The bytes are not copied but read from the tree's data during Write. A 1,300-byte
            // stream in 512-byte sectors takes 3 sectors of 512, 512 and 276 bytes.
            content.kind = Sector::Borrowed;
            content.data = &data[at];
            content.length = static_cast<std::size_t>(std::min<std::uint64_t>(sectorSize_, data.size() - at));
            (previous == kEndOfChain ? first : fat_[previous]) = sector;
            previous = sector;
        }
        SetField(index, kEntryStartSector, first);
    }

    // --- Settling the structures that hold everything ---

    // Makes a chain of sectors `count` long: cut sectors are freed, new ones linked on.
    void ResizeChain(std::vector<std::uint32_t>& chain, std::uint64_t count) {
        // Shrinking frees sectors from the end and marks the new last one as the chain's end;
        // growing links new sectors on. For chain [4, 9, 10] and count 1, sectors 10 and 9 are
        // freed and sector 4 ends the chain.
        while (chain.size() > count) {
            FreeSector(chain.back());
            chain.pop_back();
        }
        if (!chain.empty()) fat_[chain.back()] = kEndOfChain;
        while (chain.size() < count) {
            const std::uint32_t sector = AllocateSector();
            if (!chain.empty()) fat_[chain.back()] = sector;
            chain.push_back(sector);
        }
    }

    // Sector `sector` of the new file holds `bytes`.
    void PutSector(std::uint32_t sector, std::vector<std::uint8_t> bytes) {
        // The bytes are padded to a whole sector, and the sector records which buffer holds them.
        bytes.resize(static_cast<std::size_t>(sectorSize_), 0);
        owned_.push_back(std::move(bytes));
        sectors_[sector] = Sector{Sector::Owned, owned_.size() - 1};
        changed_ = true;
    }

    // A sector of a structure that stays where it was is written only where its
    // bytes change.
    void PutIfChanged(std::uint32_t sector, bool wasThere, std::vector<std::uint8_t> bytes,
                      const std::vector<std::uint8_t>& before) {
        // A write is skipped only if the sector still holds the file's own bytes. A sector freed
        // and taken again, or newly taken, is written even when its bytes match the old table's.
        if (wasThere && sectors_[sector].kind == Sector::Original && bytes == before) return;
        PutSector(sector, std::move(bytes));
    }

    bool OriginalHolds(std::uint32_t sector, const std::vector<std::uint8_t>& bytes) const {
        const std::uint64_t at = (std::uint64_t{sector} + 1) * sectorSize_;
        // A sector that reaches past the file's end cannot hold the bytes, so it is rewritten.
        if (at + sectorSize_ > layout_.fileSize) return false;
        return file_.Read(at, static_cast<std::size_t>(sectorSize_), displayName_) == bytes;
    }

    template <class T>
    static std::vector<std::uint8_t> Slice(const std::vector<T>& from, std::uint64_t first, std::uint64_t count, T fill) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(count * sizeof(T)));
        for (std::uint64_t i = first; i < first + count; ++i) {
            const T value = i < from.size() ? from[i] : fill;
            if constexpr (sizeof(T) == 4)
                text::AppendU32(bytes, value);
            else
                bytes.push_back(value);
        }
        return bytes;
    }

    // The mini stream loses the free mini sectors at its end; its sectors, its
    // table's sectors and the root's entry follow its new size.
    void SettleMiniStream() {
        // Free mini sectors at the end are dropped, and taken out of the free set since they no
        // longer exist. With 10 mini sectors and the last 3 free, 7 remain.
        while (miniSectors_ > 0 && !MiniSectorInUse(miniSectors_ - 1)) {
            --miniSectors_;
            freeMiniSectors_.Remove(static_cast<std::uint32_t>(miniSectors_));
        }
        const std::uint64_t size = miniSectors_ * kMiniSectorSize;
        miniStream_.resize(static_cast<std::size_t>(size));
        // The mini stream's chain follows its new size: 7 mini sectors of 64 bytes are 448 bytes,
        // one 512-byte sector.
        ResizeChain(miniStreamChain_, CeilDiv(size, sectorSize_));
        for (std::size_t k = 0; k < miniStreamChain_.size(); ++k) {
            const std::uint64_t at = k * sectorSize_;
            const std::uint64_t length = std::min(sectorSize_, size - at);
            // A sector is kept only if it is at the same place in the chain and holds the same
            // bytes. It must also be full, or end where the old mini stream ended; otherwise the
            // file's bytes after the new end would survive in it.
            const bool same = k < layout_.miniStreamSectors.size() && miniStreamChain_[k] == layout_.miniStreamSectors[k] &&
                              at + length <= layout_.miniStream.size() &&
                              std::equal(miniStream_.begin() + static_cast<std::ptrdiff_t>(at),
                                         miniStream_.begin() + static_cast<std::ptrdiff_t>(at + length),
                                         layout_.miniStream.begin() + static_cast<std::ptrdiff_t>(at)) &&
                              (length == sectorSize_ || at + length == layout_.miniStream.size());
            if (same) continue;
            PutSector(miniStreamChain_[k], std::vector<std::uint8_t>(miniStream_.begin() + static_cast<std::ptrdiff_t>(at),
                                                                     miniStream_.begin() + static_cast<std::ptrdiff_t>(at + length)));
        }
        // Entry 0, the root, holds where the mini stream starts and how long it is.
        SetField(0, kEntryStartSector, miniStreamChain_.empty() ? kEndOfChain : miniStreamChain_.front());
        SetSize(0, size);

        // The mini table is padded with free entries to whole sectors of entries.
        miniFat_.resize(static_cast<std::size_t>(CeilDiv(miniSectors_, perSector_) * perSector_), kFreeSector);
        ResizeChain(miniFatChain_, CeilDiv(miniSectors_, perSector_));
        for (std::size_t k = 0; k < miniFatChain_.size(); ++k)
            PutIfChanged(miniFatChain_[k], k < layout_.miniFatSectors.size(), Slice(miniFat_, k * perSector_, perSector_, kFreeSector),
                         Slice(layout_.miniFat, k * perSector_, perSector_, kFreeSector));
        // Tells SettleHeader to write the mini table's header fields.
        miniFatSettled_ = true;
    }

    void SettleDirectory() {
        // Each directory sector is written only where its bytes differ from the file's, or where
        // the sector is new or was taken again.
        for (std::size_t k = 0; k < directorySectors_.size(); ++k)
            PutIfChanged(directorySectors_[k], k < layout_.directorySectors.size(),
                         Slice(directory_, k * sectorSize_, sectorSize_, std::uint8_t{0}),
                         Slice(layout_.directory, k * sectorSize_, sectorSize_, std::uint8_t{0}));
    }

    // The table grows to cover every sector in use, its list (the DIFAT) with it;
    // then the free sectors at the end are cut off.
    void SettleFat() {
        // With nothing changed no header is built, and Write copies the file as it is.
        if (!changed_) return;
        const std::uint64_t firstInDifatSectors = kHeaderDifatEntries;
        // Adding a FAT or DIFAT sector itself takes a sector, which can raise the need again, so
        // the loop runs until nothing more is needed. With 128 entries per FAT sector and 128
        // sectors in use, one more stream sector makes 129 and needs a second FAT sector, which as
        // sector 130 still fits in two.
        for (;;) {
            sectorCount_ = SectorsInUse();
            const std::uint64_t fatNeeded = CeilDiv(sectorCount_, perSector_);
            const std::uint64_t listed = fatSectors_.size();
            const std::uint64_t difatNeeded =
                listed > firstInDifatSectors ? CeilDiv(listed - firstInDifatSectors, perSector_ - 1) : 0;
            if (difatNeeded > difatSectors_.size()) {
                const std::uint32_t sector = AllocateSector();
                fat_[sector] = kDifatSector;
                difatSectors_.push_back(sector);
                continue;
            }
            if (fatNeeded > fatSectors_.size()) {
                const std::uint32_t sector = AllocateSector();
                fat_[sector] = kFatSector;
                fatSectors_.push_back(sector);
                continue;
            }
            break;
        }
        // Sectors past the last one in use are cut off the new file.
        sectors_.resize(static_cast<std::size_t>(sectorCount_));
        // The table is padded with free entries to fill its last FAT sector.
        fat_.resize(std::max<std::size_t>(fat_.size(), fatSectors_.size() * perSector_), kFreeSector);
        for (std::size_t k = 0; k < fatSectors_.size(); ++k)
            PutIfChanged(fatSectors_[k], k < layout_.fatSectors.size(), Slice(fat_, k * perSector_, perSector_, kFreeSector),
                         Slice(layout_.fat, k * perSector_, perSector_, kFreeSector));
        for (std::size_t k = 0; k < difatSectors_.size(); ++k) {
            std::vector<std::uint8_t> bytes = DifatSector(k);
            // Each DIFAT sector is built whole, then written only if it is new or the file holds
            // other bytes there.
            if (k >= layout_.difatSectors.size() || !OriginalHolds(difatSectors_[k], bytes)) PutSector(difatSectors_[k], std::move(bytes));
        }
        SettleHeader();
    }

    std::uint64_t SectorsInUse() const {
        std::uint64_t count = std::min<std::uint64_t>(fat_.size(), sectors_.size());
        while (count > 0 && fat_[count - 1] == kFreeSector && !(count - 1 < pinned_.size() && pinned_[count - 1])) --count;
        return count;
    }

    bool MiniSectorInUse(std::uint64_t mini) const {
        return (mini < miniFat_.size() && miniFat_[mini] != kFreeSector) || (mini < pinnedMini_.size() && pinnedMini_[mini]);
    }

    // A DIFAT sector the file has starts from its stored slots; a new one starts all free and ends
    // the chain. Slot j of DIFAT sector k lists FAT sector `kHeaderDifatEntries` + k × (perSector_
    // − 1) + j. The last slot links the next DIFAT sector; in the last sector it keeps its start
    // value.
    std::vector<std::uint8_t> DifatSector(std::size_t k) const {
        std::vector<std::uint32_t> numbers(static_cast<std::size_t>(perSector_), kFreeSector);
        if (k < layout_.difatSectors.size()) {
            const std::vector<std::uint8_t> stored =
                file_.Read((std::uint64_t{layout_.difatSectors[k]} + 1) * sectorSize_, static_cast<std::size_t>(sectorSize_), displayName_);
            for (std::size_t j = 0; j < numbers.size(); ++j) numbers[j] = text::ReadU32(&stored[4 * j]);
        } else {
            numbers.back() = kEndOfChain;
        }
        for (std::size_t j = 0; j + 1 < numbers.size(); ++j) {
            const std::size_t listed = kHeaderDifatEntries + k * (numbers.size() - 1) + j;
            if (listed < fatSectors_.size()) numbers[j] = fatSectors_[listed];
        }
        if (k + 1 < difatSectors_.size()) numbers.back() = difatSectors_[k + 1];
        return Slice(numbers, 0, numbers.size(), kFreeSector);
    }

    void SettleHeader() {
        // Starts from the file's header, so every field not set below keeps its bytes.
        header_ = layout_.header;
        const auto set = [&](std::size_t at, std::uint32_t value) { text::WriteU32(&header_[at], value); };
        set(kHeaderFatSectorCount, static_cast<std::uint32_t>(fatSectors_.size()));
        for (std::size_t i = 0; i < kHeaderDifatEntries && i < fatSectors_.size(); ++i)
            set(kHeaderDifat + 4 * i, fatSectors_[i]);
        // The DIFAT's start and count are written only when its length changed.
        if (difatSectors_.size() != layout_.difatSectors.size()) {
            set(kHeaderFirstDifatSector, difatSectors_.front());
            set(kHeaderDifatSectorCount, static_cast<std::uint32_t>(difatSectors_.size()));
        }
        if (miniFatSettled_) {
            set(kHeaderFirstMiniFatSector, miniFatChain_.empty() ? kEndOfChain : miniFatChain_.front());
            set(kHeaderMiniFatSectorCount, static_cast<std::uint32_t>(miniFatChain_.size()));
        }
        // Only version 4 keeps a directory sector count; version 3 leaves that field as it was
        // (EmptyCompoundFile writes zero there).
        if (layout_.version == 4 && directorySectors_.size() != layout_.directorySectors.size())
            set(kHeaderDirectorySectorCount, static_cast<std::uint32_t>(directorySectors_.size()));
    }

    void CopyOriginal(Sink& sink, std::uint64_t at, std::uint64_t length) const {
        std::vector<std::uint8_t> buffer;
        while (length > 0) {
            // The file is read and written in pieces of at most `kCopyChunk` bytes, so a large
            // file is never held whole.
            const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyChunk));
            buffer.resize(now);
            file_.ReadInto(at, now, buffer.data(), displayName_);
            sink.Write(buffer.data(), now);
            at += now;
            length -= now;
        }
    }

    // Held by reference, so the file and name must outlive the editor; Edit keeps both alive from
    // construction to Write.
    const FileBytes& file_;
    const std::string& displayName_;
    const CompoundLayout layout_;
    // The constructor replaces these defaults with the file's own sizes.
    std::uint64_t sectorSize_ = 512, perSector_ = 128, originalSectors_ = 0, sectorCount_ = 0;
    bool changed_ = false, miniChanged_ = false, miniFatSettled_ = false;

    std::vector<std::uint8_t> header_;
    std::vector<Sector> sectors_;
    std::vector<bool> pinned_, pinnedMini_;
    std::vector<std::vector<std::uint8_t>> owned_;
    std::vector<std::uint32_t> fat_, fatSectors_, difatSectors_;
    FreeNumbers freeSectors_;

    std::vector<std::uint8_t> directory_;
    std::vector<std::uint32_t> directorySectors_;
    std::vector<std::string> names_;
    FreeNumbers freeEntries_;

    std::vector<std::uint32_t> miniFat_, miniStreamChain_, miniFatChain_;
    std::vector<std::uint8_t> miniStream_;
    std::uint64_t miniSectors_ = 0;
    FreeNumbers freeMiniSectors_;

    std::vector<Added> added_;
    // Storages whose tree is built anew, with the entries they will hold.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> rebuilt_;
    std::vector<Pending> pendingStreams_;
};

// The smallest compound file: a header, one sector of allocation table and one of
// directory holding only the root.
std::vector<std::uint8_t> EmptyCompoundFile(unsigned version) {
    // Shift 12 gives 4,096-byte sectors (version 4) and shift 9 gives 512-byte sectors. The file
    // is three sectors long: header, FAT as sector 0, directory as sector 1.
    const std::uint16_t shift = version == 4 ? 12 : 9;
    const std::size_t sectorSize = std::size_t{1} << shift;
    std::vector<std::uint8_t> bytes(kSignature.begin(), kSignature.end());
    bytes.resize(3 * sectorSize, 0);
    std::uint8_t* header = bytes.data();
    text::WriteU16(header + kHeaderMinorVersion, kMinorVersion);
    text::WriteU16(header + kHeaderMajorVersion, static_cast<std::uint16_t>(version));
    text::WriteU16(header + kHeaderByteOrder, kByteOrder);
    text::WriteU16(header + kHeaderSectorShift, shift);
    text::WriteU16(header + kHeaderMiniSectorShift, kMiniSectorShift);
    // Version 3 keeps this count at zero.
    text::WriteU32(header + kHeaderDirectorySectorCount, version == 4 ? 1 : 0);
    text::WriteU32(header + kHeaderFatSectorCount, 1);
    text::WriteU32(header + kHeaderFirstDirectorySector, 1);
    text::WriteU32(header + kHeaderMiniStreamCutoff, static_cast<std::uint32_t>(kMiniStreamCutoff));
    text::WriteU32(header + kHeaderFirstMiniFatSector, kEndOfChain);
    text::WriteU32(header + kHeaderFirstDifatSector, kEndOfChain);
    // The header's first FAT slot lists sector 0; every other slot is free.
    text::WriteU32(header + kHeaderDifat, 0);
    for (std::size_t i = 1; i < kHeaderDifatEntries; ++i) text::WriteU32(header + kHeaderDifat + 4 * i, kFreeSector);

    std::uint8_t* fat = bytes.data() + sectorSize;
    for (std::size_t i = 0; i < sectorSize / 4; ++i) text::WriteU32(fat + 4 * i, kFreeSector);
    // Sector 0 is marked as a FAT sector, and sector 1, the directory, is a one-sector chain.
    text::WriteU32(fat, kFatSector);
    text::WriteU32(fat + 4, kEndOfChain);

    std::uint8_t* directory = bytes.data() + 2 * sectorSize;
    // Every entry slot's three links are set to none; apart from the root, the sector's other
    // slots stay zero but for these links.
    for (std::size_t at = 0; at < sectorSize; at += kEntrySize)
        for (std::size_t link : {kEntryLeft, kEntryRight, kEntryChild}) text::WriteU32(directory + at + link, kNoStream);
    std::vector<std::uint8_t> name = *text::Utf16LeFromUtf8("Root Entry");
    // The terminating U+0000 is appended, and the length field counts it.
    name.insert(name.end(), {0, 0});
    std::copy(name.begin(), name.end(), directory);
    text::WriteU16(directory + kEntryNameLength, static_cast<std::uint16_t>(name.size()));
    directory[kEntryType] = kTypeRoot;
    directory[kEntryColor] = kBlack;
    text::WriteU32(directory + kEntryStartSector, kEndOfChain);
    return bytes;
}

// Nothing reaches the sink until Apply has finished, so a tree Apply refuses leaves the sink
// untouched.
void Edit(const FileBytes& original, const Entry& root, Sink& sink, const std::string& displayName) {
    Editor editor(original, displayName);
    editor.Apply(root);
    editor.Write(sink);
}

}  // namespace

std::vector<std::uint8_t> WriteCompoundFile(const Entry& root, unsigned version) {
    // A new file is written as an edit of the smallest compound file, so writing and editing share
    // one path.
    const std::vector<std::uint8_t> empty = EmptyCompoundFile(version);
    return EditCompoundFile(FileBytes(empty), root, "compound file");
}

void WriteCompoundFile(const Entry& root, std::FILE* file, const std::string& displayName) {
    // The file written into is always version 3.
    const std::vector<std::uint8_t> empty = EmptyCompoundFile(3);
    EditCompoundFile(FileBytes(empty), root, file, displayName);
}

std::vector<std::uint8_t> EditCompoundFile(const FileBytes& original, const Entry& root, const std::string& displayName) {
    MemorySink sink;
    Edit(original, root, sink, displayName);
    // The bytes are moved out, not copied.
    return std::move(sink.bytes);
}

void EditCompoundFile(const FileBytes& original, const Entry& root, std::FILE* file, const std::string& displayName) {
    FileSink sink(file);
    Edit(original, root, sink, displayName);
}

}  // namespace tolvarin::excelfile::cfb
