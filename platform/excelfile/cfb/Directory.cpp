/*
 * Reads a compound file's header, allocation tables, directory and mini stream, then walks the
 * directory's storage tree from the root and returns one checked entry per directory slot.
 * DirectoryReader holds all the state, and Read runs the steps in a fixed order: the header sets
 * the sector size, the allocation table and its owner map come next, then the raw directory, then
 * the mini stream from the root entry, then the storages recursively. Each chain marks every
 * sector it takes in an owner map, so a second claim on a sector throws as a loop or an overlap.
 * ReadCheckedDirectory keeps each stream's bytes, while ReadCheckedLayout keeps only sector lists
 * and the tables themselves.
 */
#include "platform/excelfile/cfb/Directory.h"

#include <algorithm>
#include <numeric>

#include "platform/excelfile/cfb/Damaged.h"
#include "platform/excelfile/cfb/Format.h"
#include "platform/excelfile/text/LittleEndian.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::cfb {

namespace {

using namespace format;

// Deeper nesting than this is no workbook; stopping here keeps recursion bounded.
constexpr int kMaxDepth = 32;

// Little-endian reads at byte offset `at`; the caller keeps `at` plus the width inside `bytes`.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) { return text::ReadU32(&bytes[at]); }
std::uint16_t U16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return text::ReadU16(&bytes[at]); }

// What a message names: one of the file's own structures, in words, or a stream.
// The words are put together only for a message, not for every stream read.
class Part {
public:
    // Implicit, so a string literal such as "its directory" can be passed wherever a Part is
    // taken.
    Part(const char* structure) : structure_(structure) {}
    // Keeps only a pointer, so the name must outlive the Part.
    explicit Part(const std::string& streamName) : streamName_(&streamName) {}
    // A stream named Workbook reads as: stream "Workbook".
    std::string Text() const { return streamName_ ? "stream \"" + *streamName_ + "\"" : std::string(structure_); }

private:
    const char* structure_ = "";
    const std::string* streamName_ = nullptr;
};

class DirectoryReader {
public:
    // Keeps references, so the file and the name must outlive the reader.
    DirectoryReader(const FileBytes& file, const std::string& displayName, bool readStreams)
        : file_(file), displayName_(displayName), readStreams_(readStreams) {}

    // Read must run first because it fills every table moved out below; after the moves the reader
    // is spent and serves one call.
    CompoundLayout ReadLayout() {
        CompoundLayout layout;
        layout.entries = Read();
        layout.header = std::move(header_);
        layout.version = version_;
        layout.sectorSize = sectorSize_;
        layout.fileSize = file_.Size();
        layout.fat = std::move(fat_);
        layout.fatSectors = std::move(fatSectors_);
        layout.difatSectors = std::move(difatSectors_);
        layout.directorySectors = std::move(directorySectors_);
        layout.directory = std::move(directory_);
        layout.miniFat = std::move(miniFat_);
        layout.miniFatSectors = std::move(miniFatSectors_);
        layout.miniStreamSectors = std::move(miniSectors_);
        layout.miniStream = std::move(miniStream_);
        return layout;
    }

    std::vector<DirectoryEntry> Read() {
        ReadHeader();
        ReadFat();
        ReadRawDirectory();
        // One entry per directory slot, reached or not; slots outside the tree stay
        // default-constructed.
        entries_.resize(rawCount_);
        reached_.assign(rawCount_, false);
        // The root is always entry 0.
        const std::size_t root = 0;
        if (Type(root) != kTypeRoot) throw Damaged(displayName_, "its directory has no root entry");
        reached_[root] = true;
        entries_[root].isStorage = true;
        entries_[root].name = "Root Entry";
        ReadClassId(root);
        // Comes before the tree walk because small streams are read out of the mini stream, which
        // the root entry (index 0) describes.
        ReadMiniStream();
        ReadStorage(root, 0);
        return std::move(entries_);
    }

private:
    void ReadHeader() {
        if (file_.Size() < kHeaderSize) throw Damaged(displayName_, "the file is too short for a compound file");
        header_ = file_.Read(0, kHeaderSize, displayName_);
        // Shift 9 gives 512-byte sectors for version 3, and shift 12 gives 4096-byte sectors for
        // version 4; nothing else is accepted.
        const unsigned shift = U16(header_, kHeaderSectorShift);
        const unsigned major = U16(header_, kHeaderMajorVersion);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            throw Damaged(displayName_, "its sector size is not one a compound file uses");
        if (U16(header_, kHeaderMiniSectorShift) != kMiniSectorShift ||
            U32(header_, kHeaderMiniStreamCutoff) != kMiniStreamCutoff)
            throw Damaged(displayName_, "its header gives a mini stream layout no compound file uses");
        version_ = major;
        sectorSize_ = std::uint64_t{1} << shift;
        // Rounded up and counting the header's slot, for example 1500 bytes at 512 per sector give
        // 3. It serves only as a cap on counts the header claims.
        sectorsInFile_ = (file_.Size() + sectorSize_ - 1) / sectorSize_;
    }

    // The byte offset of a sector, or throws when the sector (as far as `length`
    // bytes of it are needed) is not inside the file.
    std::uint64_t SectorOffset(std::uint32_t sector, std::uint64_t length, const Part& what) const {
        // The header fills the first sector-sized slot, so sector n starts at (n + 1) times the
        // size, for example sector 0 at byte 512 in version 3. The sum is in 64 bits and cannot
        // wrap.
        const std::uint64_t at = (std::uint64_t{sector} + 1) * sectorSize_;
        // Numbers above kMaxRegularSector are markers rather than sectors, so they throw here as
        // well.
        if (sector > kMaxRegularSector || at + length > file_.Size())
            throw Damaged(displayName_, "the file ends before " + what.Text());
        return at;
    }

    // One sector's bytes, into `sector` (one buffer for every sector read in turn).
    void ReadSector(std::uint32_t number, const Part& what, std::vector<std::uint8_t>& sector) const {
        // Resizing an already-sized buffer keeps its storage, so one vector serves every sector in
        // turn.
        sector.resize(static_cast<std::size_t>(sectorSize_));
        ReadSectorsInto(number, sectorSize_, sector.data(), what);
    }

    void ReadFat() {
        const std::uint32_t fatCount = U32(header_, kHeaderFatSectorCount);
        const std::uint32_t difatCount = U32(header_, kHeaderDifatSectorCount);
        // Capping both counts by the file's sector count keeps the reserves below small even when
        // the header is damaged.
        if (fatCount > sectorsInFile_ || difatCount > sectorsInFile_)
            throw Damaged(displayName_, "its allocation table is larger than the file");
        std::vector<std::uint32_t>& fatSectors = fatSectors_;
        fatSectors.reserve(fatCount);
        // The header itself lists the first table sectors, up to kHeaderDifatEntries of them, and
        // stops early once fatCount are known.
        for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(header_, kHeaderDifat + 4 * i));
        const std::uint64_t perSector = sectorSize_ / 4;
        std::vector<std::uint32_t>& difatSectors = difatSectors_;
        difatSectors.reserve(difatCount);
        std::uint32_t difat = U32(header_, kHeaderFirstDifatSector);
        std::vector<std::uint8_t> sector;
        // Each DIFAT sector holds perSector - 1 table sector numbers, and its last slot links to
        // the next DIFAT sector. With 512-byte sectors that is 127 numbers and one link.
        while (fatSectors.size() < fatCount) {
            // The difatCount limit also ends a DIFAT chain that loops, since every pass adds one
            // sector.
            if (difat == kEndOfChain || difat == kFreeSector || difatSectors.size() >= difatCount)
                throw Damaged(displayName_, "its allocation table is incomplete");
            difatSectors.push_back(difat);
            ReadSector(difat, "its allocation table", sector);
            for (std::uint64_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(U32(sector, static_cast<std::size_t>(4 * i)));
            difat = U32(sector, static_cast<std::size_t>(4 * (perSector - 1)));
        }
        // Each table sector holds perSector entries, so 2 sectors of 512 bytes give 256 entries.
        fat_.reserve(fatSectors.size() * perSector);
        for (std::uint32_t fatSector : fatSectors) {
            ReadSector(fatSector, "its allocation table", sector);
            for (std::uint64_t j = 0; j < perSector; ++j) fat_.push_back(U32(sector, static_cast<std::size_t>(4 * j)));
        }
        // Parallel to fat_: each slot holds kUnowned, one of the special owners, or the index of
        // the directory entry whose stream uses the sector.
        owner_.assign(fat_.size(), kUnowned);
        // The table's own sectors hold no stream: a chain that runs into one is damage.
        for (const auto* sectors : {&fatSectors, &difatSectors})
            for (std::uint32_t sector : *sectors)
                if (sector < owner_.size()) owner_[sector] = kAllocationOwner;
    }

    // Reads `length` bytes of consecutive sectors' contents, starting at the given
    // sector, as far as the file holds them (the caller has checked that).
    void ReadSectorsInto(std::uint32_t first, std::uint64_t length, std::uint8_t* into, const Part& what) const {
        // SectorOffset checks that the whole `length` lies in the file, and neighbouring sector
        // numbers are neighbouring in the file, so one read covers a run.
        file_.ReadInto(SectorOffset(first, length, what), static_cast<std::size_t>(length), into, displayName_);
    }

    // The bytes of a chain of whole sectors, `size` of them; runs of neighbouring
    // sectors are read at once.
    std::vector<std::uint8_t> ChainBytes(const std::vector<std::uint32_t>& sectors, std::uint64_t size,
                                         const Part& what) const {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        std::uint64_t done = 0;
        for (std::size_t i = 0; i < sectors.size() && done < size;) {
            std::size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
            // The last read stops at `size`: 1300 bytes over sectors 5, 6, 7 of 512 bytes read
            // min(1536, 1300) = 1300.
            const std::uint64_t length = std::min<std::uint64_t>(run * sectorSize_, size - done);
            ReadSectorsInto(sectors[i], length, bytes.data() + done, what);
            done += length;
            i += run;
        }
        return bytes;
    }

    // The sectors of a chain, as many as `count` (or to its end when count is 0),
    // each marked as the owner's. Throws when the chain loops, leaves the table,
    // ends early or takes a sector another chain has.
    std::vector<std::uint32_t> Chain(std::uint32_t start, std::uint64_t count, std::uint32_t owner,
                                     const Part& what) {
        std::vector<std::uint32_t> sectors;
        // No chain is longer than the table without looping.
        sectors.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, fat_.size())));
        std::uint32_t sector = start;
        // With count 0 the chain is followed until the end marker. Otherwise exactly count sectors
        // are taken, whatever the last one links to. Every step marks a new sector or throws, so
        // the loop ends within fat_.size() steps.
        while (count == 0 ? sector != kEndOfChain : sectors.size() < count) {
            if (sector >= fat_.size()) throw Damaged(displayName_, what.Text() + " runs past the file");
            if (owner_[sector] != kUnowned)
                throw Damaged(displayName_, what.Text() + (owner_[sector] == owner ? " loops" : " overlaps another entry"));
            owner_[sector] = owner;
            sectors.push_back(sector);
            sector = fat_[sector];
        }
        return sectors;
    }

    void ReadRawDirectory() {
        // The directory chain is followed to its end marker, because the header gives no directory
        // length.
        directorySectors_ = Chain(U32(header_, kHeaderFirstDirectorySector), 0, kDirectoryOwner, "its directory");
        const std::vector<std::uint32_t>& sectors = directorySectors_;
        directory_.reserve(sectors.size() * sectorSize_);
        // Grown a sector at a time: a chain that leaves the file stops at its first
        // sector outside, before the room for the rest is filled.
        for (std::uint32_t directorySector : sectors) {
            const std::size_t at = directory_.size();
            directory_.resize(at + static_cast<std::size_t>(sectorSize_));
            ReadSectorsInto(directorySector, sectorSize_, &directory_[at], "its directory");
        }
        // Trailing bytes too few for a whole entry are dropped.
        rawCount_ = directory_.size() / kEntrySize;
        if (rawCount_ == 0) throw Damaged(displayName_, "its directory is empty");
    }

    // Type, ReadClassId and Field take an index below rawCount_.
    std::uint8_t Type(std::size_t index) const { return directory_[index * kEntrySize + kEntryType]; }
    void ReadClassId(std::size_t index) {
        const auto at = directory_.begin() + static_cast<std::ptrdiff_t>(index * kEntrySize + kEntryClsid);
        std::copy(at, at + kClsidLength, entries_[index].clsid.begin());
    }
    std::uint32_t Field(std::size_t index, std::size_t field) const { return U32(directory_, index * kEntrySize + field); }
    std::uint64_t StreamSize(std::size_t index) const {
        const std::uint64_t low = Field(index, kEntrySize64);
        // Version 3 files may leave garbage in the high half (MS-CFB 2.6.3).
        return version_ == 3 ? low : low | std::uint64_t{Field(index, kEntrySize64 + 4)} << 32;
    }

    std::string Name(std::size_t index) const {
        const std::size_t base = index * kEntrySize;
        // The length is in bytes and counts the terminating two-byte null.
        const unsigned length = U16(directory_, base + kEntryNameLength);
        // The limit is two bytes for each of kMaxNameUnits units plus the null.
        if (length > 2 * (kMaxNameUnits + 1))
            throw Damaged(displayName_, "entry " + std::to_string(index) + " of the directory has a name longer than 31 characters");
        // A usable length is even, holds at least the null, and ends in a zero unit. The name
        // starts at the entry's first byte.
        if (length < 2 || length % 2 != 0 ||
            U16(directory_, base + length - 2) != 0)
            throw Damaged(displayName_, "entry " + std::to_string(index) + " of the directory has no proper name");
        const auto name = text::Utf8FromUtf16Le(&directory_[base], length - 2);
        if (!name) throw Damaged(displayName_, "entry " + std::to_string(index) + " of the directory has a name that is not text");
        // Names read are held to the same rules that ForbiddenNameReason gives.
        const std::string why = ForbiddenNameReason(*name);
        if (!why.empty()) throw Damaged(displayName_, "entry \"" + *name + "\" has a name that " + why);
        return std::move(*name);
    }

    void ReadMiniStream() {
        // The root entry's size and start sector describe the mini stream, which is held in
        // regular sectors.
        miniStreamSize_ = StreamSize(0);
        // The sector count is rounded up: 4500 bytes at 512 per sector need 9.
        miniSectors_ = Chain(Field(0, kEntryStartSector), (miniStreamSize_ + sectorSize_ - 1) / sectorSize_,
                             kMiniStreamOwner, "its mini stream");
        // Every byte the size claims is checked to lie in the file before ChainBytes allocates
        // room for it. The last sector may be partial: for 4500 bytes, sector 8 needs 4500 - 4096
        // = 404 bytes.
        for (std::size_t i = 0; i < miniSectors_.size(); ++i) {
            const std::uint64_t left = miniStreamSize_ - i * sectorSize_;
            SectorOffset(miniSectors_[i], std::min(left, sectorSize_), "its mini stream");
        }
        miniStream_ = ChainBytes(miniSectors_, miniStreamSize_, "its mini stream");
        const std::uint32_t miniFatStart = U32(header_, kHeaderFirstMiniFatSector);
        // With no mini table, miniFat_ stays empty, and any small stream then throws in MiniChain
        // because each sector number lies past the table.
        if (miniFatStart == kEndOfChain || miniFatStart == kFreeSector) return;
        miniFatSectors_ = Chain(miniFatStart, 0, kMiniFatOwner, "its mini allocation table");
        miniFat_.reserve(static_cast<std::size_t>(miniFatSectors_.size() * (sectorSize_ / 4)));
        std::vector<std::uint8_t> sector;
        for (std::uint32_t miniFatSector : miniFatSectors_) {
            ReadSector(miniFatSector, "its mini allocation table", sector);
            for (std::uint64_t j = 0; j < sectorSize_ / 4; ++j) miniFat_.push_back(U32(sector, static_cast<std::size_t>(4 * j)));
        }
        // Parallel to miniFat_, with owners marked as in owner_.
        miniOwner_.assign(miniFat_.size(), kUnowned);
    }

    // A small stream's mini sectors along its mini chain, into `sectors`, and
    // unless `bytes` is null its bytes from the mini stream.
    void MiniChain(std::uint32_t start, std::uint64_t size, std::uint32_t owner, const Part& what,
                   std::vector<std::uint32_t>& sectors, std::vector<std::uint8_t>* bytes) {
        if (bytes) bytes->reserve(static_cast<std::size_t>(size));
        sectors.reserve(static_cast<std::size_t>((size + kMiniSectorSize - 1) / kMiniSectorSize));
        std::uint32_t sector = start;
        // One mini sector of kMiniSectorSize bytes per pass. Mini sector n is bytes n to n + 1
        // times that size of miniStream_, and the check below keeps that range inside the mini
        // stream.
        for (std::uint64_t done = 0; done < size; done += kMiniSectorSize) {
            if (sector >= miniFat_.size() || (std::uint64_t{sector} + 1) * kMiniSectorSize > miniStreamSize_)
                throw Damaged(displayName_, what.Text() + " runs past the file");
            if (miniOwner_[sector] != kUnowned)
                throw Damaged(displayName_, what.Text() + (miniOwner_[sector] == owner ? " loops" : " overlaps another entry"));
            miniOwner_[sector] = owner;
            sectors.push_back(sector);
            if (bytes) {
                const auto from = miniStream_.begin() + static_cast<std::ptrdiff_t>(sector * kMiniSectorSize);
                // The last mini sector contributes only the bytes the stream still needs.
                bytes->insert(bytes->end(), from, from + static_cast<std::ptrdiff_t>(std::min(kMiniSectorSize, size - done)));
            }
            sector = miniFat_[sector];
        }
    }

    void ReadStream(std::uint32_t index, const std::string& name) {
        const std::uint64_t size = StreamSize(index);
        entries_[index].size = size;
        // An empty stream has no chain, so its start sector is not read.
        if (size == 0) return;
        const Part what(name);
        // Checked before any chain is walked or room is reserved.
        if (size > file_.Size()) throw Damaged(displayName_, what.Text() + " claims more bytes than the file holds");
        const std::uint32_t start = Field(index, kEntryStartSector);
        // Streams below the cutoff live in the mini stream, and each entry's own index is the
        // owner of its sectors.
        if (size < kMiniStreamCutoff) {
            entries_[index].inMiniStream = true;
            MiniChain(start, size, index, what, entries_[index].sectors, readStreams_ ? &entries_[index].data : nullptr);
            return;
        }
        std::vector<std::uint32_t> sectors = Chain(start, (size + sectorSize_ - 1) / sectorSize_, index, what);
        // As for the mini stream, every needed byte is checked to lie in the file before
        // ChainBytes allocates.
        for (std::size_t i = 0; i < sectors.size(); ++i)
            SectorOffset(sectors[i], std::min(size - i * sectorSize_, sectorSize_), what);
        if (readStreams_) entries_[index].data = ChainBytes(sectors, size, what);
        // The sectors are kept whether or not the bytes are.
        entries_[index].sectors = std::move(sectors);
    }

    // Walks the red-black tree of a storage's entries (MS-CFB 2.6.4), then into
    // each child storage.
    void ReadStorage(std::uint32_t storage, int depth) {
        if (depth > kMaxDepth) throw Damaged(displayName_, "storages are nested too deeply");
        // The children are gathered, and the links still to follow kept, in lists
        // of the reader's, used again for every storage: the storage's entry is
        // given its children in one piece.
        std::vector<std::uint32_t>& found = found_;
        std::vector<std::uint32_t>& pending = pending_;
        found.clear();
        pending.push_back(Field(storage, kEntryChild));
        while (!pending.empty()) {
            const std::uint32_t index = pending.back();
            pending.pop_back();
            // kNoStream marks an absent left, right or child link.
            if (index == kNoStream) continue;
            if (index >= rawCount_) throw Damaged(displayName_, "its directory points past its end");
            // reached_ is shared by the whole tree, and the root is marked from the start. A link
            // back to any entry already seen, in this storage or another, throws.
            if (reached_[index]) throw Damaged(displayName_, "its directory lists an entry twice");
            reached_[index] = true;
            found.push_back(index);
            pending.push_back(Field(index, kEntryLeft));
            pending.push_back(Field(index, kEntryRight));
        }
        // Sorting by index keeps the children in directory order.
        std::sort(found.begin(), found.end());
        std::vector<std::uint32_t>& children = entries_[storage].children;
        children.assign(found.begin(), found.end());

        // Every child's kind and name is checked before any child is descended into.
        for (std::uint32_t index : children) {
            const std::uint8_t type = Type(index);
            if (type != kTypeStorage && type != kTypeStream)
                throw Damaged(displayName_, "entry " + std::to_string(index) + " of the directory is of no known kind");
            entries_[index].name = Name(index);
            entries_[index].isStorage = type == kTypeStorage;
        }
        // This sorts `found` by name, and `children` keeps its index order.
        CheckNamesDiffer(found);
        for (std::uint32_t index : children) {
            if (entries_[index].isStorage) {
                ReadClassId(index);
                ReadStorage(index, depth + 1);
            } else {
                ReadStream(index, entries_[index].name);
            }
        }
    }

    // Sorts `children`, the reader's list of them, by name.
    void CheckNamesDiffer(std::vector<std::uint32_t>& children) const {
        // The single pass over neighbours finds duplicates only when names that count as the same
        // sort next to each other under this comparison.
        std::sort(children.begin(), children.end(), [&](std::uint32_t a, std::uint32_t b) {
            return text::CompareCompoundFileNames(entries_[a].name, entries_[b].name) < 0;
        });
        for (std::size_t i = 1; i < children.size(); ++i)
            if (text::SameCompoundFileName(entries_[children[i - 1]].name, entries_[children[i]].name))
                throw Damaged(displayName_, "two entries of one storage are named \"" + entries_[children[i]].name + "\"");
    }

    // Owners of sectors other than a directory entry's stream, kept at the top of the 32-bit
    // range.
    static constexpr std::uint32_t kUnowned = 0xFFFFFFFF;
    static constexpr std::uint32_t kDirectoryOwner = 0xFFFFFFFE;
    static constexpr std::uint32_t kMiniStreamOwner = 0xFFFFFFFD;
    static constexpr std::uint32_t kMiniFatOwner = 0xFFFFFFFC;
    static constexpr std::uint32_t kAllocationOwner = 0xFFFFFFFB;

    const FileBytes& file_;
    const std::string& displayName_;
    const bool readStreams_;  // whether the streams' bytes are kept, or only their sectors
    std::vector<std::uint8_t> header_;
    std::vector<std::uint32_t> fatSectors_, difatSectors_, directorySectors_, miniFatSectors_;
    unsigned version_ = 3;
    // Defaults only; ReadHeader sets both.
    std::uint64_t sectorSize_ = 512;
    std::uint64_t sectorsInFile_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> owner_;
    std::vector<std::uint8_t> directory_;
    std::size_t rawCount_ = 0;
    std::uint64_t miniStreamSize_ = 0;
    std::vector<std::uint32_t> miniSectors_;
    std::vector<std::uint8_t> miniStream_;
    std::vector<std::uint32_t> miniFat_;
    std::vector<std::uint32_t> miniOwner_;
    std::vector<DirectoryEntry> entries_;
    // Whether the tree walk has reached each directory slot.
    std::vector<bool> reached_;
    std::vector<std::uint32_t> pending_, found_;
};

}  // namespace

// Keeps each stream's bytes in its entry.
std::vector<DirectoryEntry> ReadCheckedDirectory(const FileBytes& file, const std::string& displayName) {
    return DirectoryReader(file, displayName, true).Read();
}

// Keeps the tables and each stream's sectors, but not the stream bytes.
CompoundLayout ReadCheckedLayout(const FileBytes& file, const std::string& displayName) {
    return DirectoryReader(file, displayName, false).ReadLayout();
}

// Returns why a name is refused, or an empty string when it is allowed.
std::string ForbiddenNameReason(const std::string& utf8Name) {
    // Counted in UTF-16 units, so a character outside the Basic Multilingual Plane counts as two.
    const auto units = text::Utf16Length(utf8Name);
    if (!units) return "is not text";
    if (*units == 0) return "is empty";
    if (*units > kMaxNameUnits) return "is longer than 31 characters";
    // Every character refused here is ASCII, which UTF-8 holds as itself in one
    // byte, and the first character starts at the first byte: the bytes tell.
    for (std::size_t i = 0; i < utf8Name.size(); ++i) {
        const char c = utf8Name[i];
        if (c == '/' || c == '\\' || c == ':' || c == '!') return "holds a character compound files forbid";
        // A control character in the first byte is let through; anywhere else it is refused.
        if (static_cast<unsigned char>(c) < 0x20 && i > 0) return "holds a control character";
    }
    return "";
}

}  // namespace tolvarin::excelfile::cfb
