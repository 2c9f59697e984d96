/*
 * Holds a ZIP package's bytes, opens them read-only with libzip straight from memory, and at
 * construction checks that every entry's compressed data is present whole, since a save copies
 * untouched entries as stored. Edits are only recorded: whole new contents and removals in
 * changes_, new beginnings of original entries in heads_, and names new to the package in added_.
 * Reads apply them in that precedence over the original, charging unpacked sizes to budget_.
 * WriteTo rebuilds the archive through a libzip source that reads bytes_ and writes into a FILE,
 * splicing heads into the existing deflate stream where DeflateSplice can; Write does the same
 * through a temporary file.
 */
#include "platform/excelfile/ooxml/ZipPackage.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/excelfile/ooxml/DeflateSplice.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::ooxml {

namespace {

// No part a workbook engine reads is near this; a larger claim is damage or a bomb.
constexpr zip_uint64_t kMaxPartSize = 512ull << 20;
// Entries are unpacked, compared and copied in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

// Every damage report shares the kind Damaged and the "is damaged or truncated: " prefix, with the
// specific cause appended.
Failure Damaged(const std::string& displayName, const std::string& what) {
    return Failure(FailureKind::Damaged, displayName, "is damaged or truncated: " + what);
}

std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

using FileHandle = std::unique_ptr<zip_file_t, int (*)(zip_file_t*)>;

// A save copies every entry it does not change as stored, so each must be there
// whole; reading it raw costs one pass over the file and no inflating.
void CheckStoredWhole(zip_t* zip, zip_uint64_t index, const std::string& name, const std::string& displayName) {
    // comp_size must be known, because the raw byte count read below is compared with it.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE))
        throw Damaged(displayName, "entry " + name + " cannot be read");
    // ZIP_FL_COMPRESSED hands back the stored bytes without inflating, so this pass proves only
    // that the length is there, not that the CRC matches.
    FileHandle file(zip_fopen_index(zip, index, ZIP_FL_COMPRESSED), zip_fclose);
    if (!file) throw Damaged(displayName, "entry " + name + " cannot be read: " + zip_strerror(zip));
    std::vector<std::uint8_t> scratch(64 * 1024);
    zip_uint64_t done = 0;
    zip_int64_t got = 0;
    while ((got = zip_fread(file.get(), scratch.data(), scratch.size())) > 0) done += static_cast<zip_uint64_t>(got);
    // A read error, or fewer raw bytes than the directory claims, means the entry's data is cut
    // off.
    if (got < 0 || done != stat.comp_size) throw Damaged(displayName, "entry " + name + " runs past the end of the file");
}

// The directory entry must give the size, compressed size, CRC and method; a missing field is
// reported as damage (damaged true), not as an unsupported feature.
zip_stat_t StatOf(zip_t* zip, zip_uint64_t index, const std::string& name, const std::string& displayName) {
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded)
        throw UnreadableEntry(displayName, name, "its directory entry cannot be read", true);
    return stat;
}

using Sink = std::function<void(const std::uint8_t* piece, std::size_t length)>;

// Unpacks the first `length` bytes of an entry, or all of it when that is its size or
// more, handing each piece to `take`. Reading to the end lets libzip check the CRC,
// and one byte more shows a size that lied.
void Unpack(zip_t* zip, zip_uint64_t index, const zip_stat_t& stat, std::uint64_t length, const Sink& take,
            const std::string& name, const std::string& displayName) {
    FileHandle file(zip_fopen_index(zip, index, 0), zip_fclose);
    if (!file) {
        // A method or encryption libzip cannot handle is reported as unsupported (damaged false);
        // any other failure to open is damage.
        const int error = zip_error_code_zip(zip_get_error(zip));
        const bool unknownMethod = error == ZIP_ER_COMPNOTSUPP || error == ZIP_ER_ENCRNOTSUPP ||
                                   error == ZIP_ER_NOPASSWD || error == ZIP_ER_WRONGPASSWD;
        throw UnreadableEntry(displayName, name, zip_strerror(zip), !unknownMethod);
    }
    // For example, with stat.size 1000 a length of 4096 reads all 1000 bytes and then checks the
    // tail, while a length of 100 reads 100 bytes and stops without the CRC or tail check.
    const bool whole = length >= stat.size;
    const std::uint64_t wanted = whole ? stat.size : length;
    // The buffer is at most kPiece and at least one byte, so data() is usable even for an empty
    // entry, and a 100-byte head allocates 100 bytes rather than 256 KiB.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(wanted, 1))));
    std::uint64_t done = 0;
    while (done < wanted) {
        const zip_int64_t got = zip_fread(file.get(), piece.data(), std::min<std::uint64_t>(piece.size(), wanted - done));
        // A zero count before `wanted` bytes means the stream ended short of the recorded size.
        if (got <= 0) throw UnreadableEntry(displayName, name, got < 0 ? zip_file_strerror(file.get()) : "it ends early", true);
        take(piece.data(), static_cast<std::size_t>(got));
        done += static_cast<zip_uint64_t>(got);
    }
    if (!whole) return;
    std::uint8_t extra;
    // After exactly stat.size bytes the next read must return 0; a positive count means more data
    // than recorded, a negative one carries libzip's error.
    const zip_int64_t tail = zip_fread(file.get(), &extra, 1);
    if (tail != 0)
        throw UnreadableEntry(displayName, name, tail > 0 ? "it is longer than its recorded size" : zip_file_strerror(file.get()),
                              true);
}

// Where a new package goes: libzip reads the original from our bytes and writes the
// new one straight into the file, so neither is copied in memory on the way.
struct Target {
    // Read side of the source: the bytes libzip reopens as the original archive.
    const std::vector<std::uint8_t>* original = nullptr;
    std::FILE* file = nullptr;
    // Read position within `original`, reset on each open.
    zip_uint64_t readAt = 0;
    // Recorded at ZIP_SOURCE_BEGIN_WRITE, so every write offset libzip uses is relative to this
    // point in the file.
    off_t base = 0;  // where the new package starts in the file
    // Current write position relative to `base`.
    zip_uint64_t writeAt = 0;
    // Highest offset written so far, which is the new package's length once writing ends.
    zip_uint64_t written = 0;
    // Filled by failing commands and handed to libzip through ZIP_SOURCE_ERROR.
    zip_error_t error;
};

// libzip drives this one callback for both halves: reads and seeks serve `original` from memory,
// while writes, write seeks and commit go to `file` at `base` plus the offset libzip asks for.
zip_int64_t TargetCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    Target& target = *static_cast<Target*>(state);
    const zip_uint64_t size = target.original->size();
    switch (command) {
        case ZIP_SOURCE_OPEN:
            target.readAt = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Reads are clamped to what is left, so a read at or past the end returns 0; with size
            // 100, readAt 90 and length 64, 10 bytes are copied.
            const zip_uint64_t count = std::min(length, size - std::min(size, target.readAt));
            if (count) std::memcpy(data, target.original->data() + target.readAt, count);
            target.readAt += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_SEEK: {
            // The helper applies the whence and offset libzip passes and rejects a position
            // outside 0..size.
            const zip_int64_t at = zip_source_seek_compute_offset(target.readAt, size, data, length, &target.error);
            if (at < 0) return -1;
            target.readAt = static_cast<zip_uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(target.readAt);
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &target.error);
            if (!stat) return -1;
            zip_stat_init(stat);
            stat->valid |= ZIP_STAT_SIZE;
            stat->size = size;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_BEGIN_WRITE:
            // The package is written from wherever the file stands now, not necessarily its start.
            target.base = ftello(target.file);
            if (target.base < 0) {
                zip_error_set(&target.error, ZIP_ER_WRITE, errno);
                return -1;
            }
            target.writeAt = target.written = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            if (std::fwrite(data, 1, length, target.file) != length) {
                zip_error_set(&target.error, ZIP_ER_WRITE, errno);
                return -1;
            }
            target.writeAt += length;
            // libzip seeks back to patch headers it already wrote; taking the maximum keeps
            // `written` at the true end when later writes land behind it.
            target.written = std::max(target.written, target.writeAt);
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            // Write seeks are bounded by what has been written, then turned into an absolute file
            // offset by adding `base`.
            const zip_int64_t at = zip_source_seek_compute_offset(target.writeAt, target.written, data, length, &target.error);
            if (at < 0) return -1;
            if (fseeko(target.file, target.base + static_cast<off_t>(at), SEEK_SET) != 0) {
                zip_error_set(&target.error, ZIP_ER_SEEK, errno);
                return -1;
            }
            target.writeAt = static_cast<zip_uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(target.writeAt);
        case ZIP_SOURCE_COMMIT_WRITE:
            // The package ends with its central directory; the file is left positioned there.
            if (fseeko(target.file, target.base + static_cast<off_t>(target.written), SEEK_SET) != 0) {
                zip_error_set(&target.error, ZIP_ER_SEEK, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&target.error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            // Declares the read, seek and write commands handled above, which libzip needs to
            // rewrite the archive through this source.
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&target.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// An entry of the original with a new beginning, handed to libzip already
// compressed: the new beginning's blocks, then the old compressed bytes from the
// first kept block, read from the original as libzip asks for them.
struct SplicedEntry {
    // The original archive, read raw while the new package is written.
    zip_t* original = nullptr;
    zip_uint64_t index = 0;
    zip_stat_t oldStat{};
    // Holds the new beginning's compressed blocks and where the kept old blocks start.
    DeflateSplice splice;
    // Opened by Open; holds the raw compressed stream of the old entry.
    FileHandle file{nullptr, zip_fclose};
    // Decides, in Read, whether bytes still come from the new beginning or from the old stream.
    zip_uint64_t at = 0;  // of the new compressed stream, handed over so far
    zip_error_t error;

    SplicedEntry(zip_t* zip, zip_uint64_t entry, const zip_stat_t& stat, DeflateSplice made)
        : original(zip), index(entry), oldStat(stat), splice(std::move(made)) {
        // Initialised here so SplicedCommand can set and report it from the first command on.
        zip_error_init(&error);
    }
    ~SplicedEntry() { zip_error_fini(&error); }

    // Opens the old compressed stream where its kept blocks begin.
    bool Open() {
        // The raw stream only reads forward, so the bytes before the kept blocks are read and
        // dropped; with KeptFrom 300000 that is one read of 262144 bytes and one of 37856.
        file.reset(zip_fopen_index(original, index, ZIP_FL_COMPRESSED));
        if (!file) return false;
        std::vector<std::uint8_t> passed(kPiece);
        for (zip_uint64_t left = splice.KeptFrom(); left > 0;) {
            const zip_int64_t got = zip_fread(file.get(), passed.data(), std::min<zip_uint64_t>(left, passed.size()));
            if (got <= 0) return false;
            left -= static_cast<zip_uint64_t>(got);
        }
        // Each open starts the new stream again from the first byte of the new beginning.
        at = 0;
        return true;
    }

    // Serves the new beginning first and then the old stream; with a 10-byte beginning, at 6 and
    // length 8, four bytes come from the beginning and four from the file.
    zip_int64_t Read(std::uint8_t* out, zip_uint64_t length) {
        const auto& beginning = splice.Beginning();
        zip_uint64_t done = 0;
        if (at < beginning.size()) {
            done = std::min<zip_uint64_t>(length, beginning.size() - at);
            std::memcpy(out, beginning.data() + at, done);
        }
        while (done < length) {
            const zip_int64_t got = zip_fread(file.get(), out + done, length - done);
            if (got < 0) return -1;
            // The old stream is exhausted: a short count is returned, and a later call returns 0,
            // which libzip takes as the end.
            if (got == 0) break;
            done += static_cast<zip_uint64_t>(got);
        }
        at += done;
        return static_cast<zip_int64_t>(done);
    }
};

// A read-only libzip source whose stat reports deflated data with the splice's size, CRC and
// compressed size, so libzip takes the bytes as already compressed and writes them as they are.
zip_int64_t SplicedCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    SplicedEntry& entry = *static_cast<SplicedEntry*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            if (!entry.Open()) {
                zip_error_set(&entry.error, ZIP_ER_READ, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_int64_t got = entry.Read(static_cast<std::uint8_t*>(data), length);
            if (got < 0) zip_error_set(&entry.error, ZIP_ER_READ, 0);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
            entry.file.reset();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry.error);
            if (!stat) return -1;
            zip_stat_init(stat);
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            stat->size = entry.splice.Size();
            // The splice derives the new compressed size from the old one.
            stat->comp_size = entry.splice.CompressedSize(entry.oldStat.comp_size);
            stat->crc = entry.splice.Crc();
            stat->comp_method = ZIP_CM_DEFLATE;
            // The entry keeps its old modification time when the original recorded one.
            if (entry.oldStat.valid & ZIP_STAT_MTIME) {
                stat->valid |= ZIP_STAT_MTIME;
                stat->mtime = entry.oldStat.mtime;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&entry.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            zip_error_set(&entry.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

// `damaged` picks the report: Damaged, or Unsupported with FailureAct::Within; the entry, reason
// and flag are kept for callers to inspect.
UnreadableEntry::UnreadableEntry(const std::string& displayName, const std::string& entry, const std::string& reason,
                                 bool damaged)
    : Failure(damaged ? Damaged(displayName, "part " + entry + " cannot be read: " + reason)
                      : Failure(FailureKind::Unsupported, displayName, "part " + entry + " cannot be read: " + reason, FailureAct::Within)),
      entry_(entry),
      reason_(reason),
      damaged_(damaged) {}

struct ZipPackage::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        // zip_discard closes the read-only archive without writing anything.
        if (zip) zip_discard(zip);
    }
};

// A package starts either with a local file header ("PK" 3 4) or, when it has no entries, with the
// end-of-central-directory record ("PK" 5 6).
bool ZipPackage::LooksLikeZip(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
           ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

ZipPackage::ZipPackage(std::vector<std::uint8_t> bytes, std::string displayName)
    : bytes_(std::move(bytes)), displayName_(std::move(displayName)) {
    if (!LooksLikeZip(bytes_)) throw Damaged(displayName_, "it is not a ZIP package");
    zip_error_t error;
    zip_error_init(&error);
    // The source points into bytes_ without copying and without freeing it, so bytes_ must keep
    // its buffer as long as archive_ lives; moving a vector keeps the buffer, which the move
    // operations rely on.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (!source) {
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw Damaged(displayName_, why);
    }
    // ZIP_CHECKCONS has libzip check the archive's consistency on open; on failure the source was
    // not taken over, so it is freed here.
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        zip_source_free(source);
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw Damaged(displayName_, why);
    }
    zip_error_fini(&error);
    // The constructor can still throw after this, and a throwing constructor runs no destructor,
    // so each later failure deletes archive_ itself.
    archive_ = new Archive{zip};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Raw names are the bytes as stored; IndexOf and WriteTo look names up with the same flag,
        // so they match these exactly.
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) {
            delete archive_;
            archive_ = nullptr;
            throw Damaged(displayName_, "an entry of the ZIP directory cannot be read");
        }
        names_.emplace_back(name);
    }
    try {
        // Position i in names_ is the entry's index in the archive.
        for (zip_uint64_t i = 0; i < names_.size(); ++i) CheckStoredWhole(zip, i, names_[i], displayName_);
    } catch (...) {
        delete archive_;
        archive_ = nullptr;
        throw;
    }
    // Sized from the package's size; every later unpack takes its bytes from this budget.
    budget_ = text::ReadBudget::ForInput(bytes_.size());
}

// The archive's source points into the buffer moved into bytes_ here, so it stays valid; `other`
// gives up ownership of the archive.
ZipPackage::ZipPackage(ZipPackage&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      displayName_(std::move(other.displayName_)),
      names_(std::move(other.names_)),
      changes_(std::move(other.changes_)),
      heads_(std::move(other.heads_)),
      added_(std::move(other.added_)),
      archive_(other.archive_),
      budget_(other.budget_) {
    other.archive_ = nullptr;
}

ZipPackage& ZipPackage::operator=(ZipPackage&& other) noexcept {
    if (this != &other) {
        // The old archive is freed before its bytes_ are replaced, since it reads from them.
        delete archive_;
        bytes_ = std::move(other.bytes_);
        displayName_ = std::move(other.displayName_);
        names_ = std::move(other.names_);
        changes_ = std::move(other.changes_);
        heads_ = std::move(other.heads_);
        added_ = std::move(other.added_);
        archive_ = other.archive_;
        budget_ = other.budget_;
        other.archive_ = nullptr;
    }
    return *this;
}

ZipPackage::~ZipPackage() { delete archive_; }

// Matches with SamePartName rather than exactly, looks at original entries before added ones,
// skips any marked removed, and returns the name as stored, which the other methods need.
std::optional<std::string> ZipPackage::FindEntry(const std::string& name) const {
    // An entry is hidden only when changes_ holds it with no content, meaning removed.
    auto visible = [&](const std::string& entry) {
        auto change = changes_.find(entry);
        return change == changes_.end() || change->second.has_value();
    };
    for (const auto& entry : names_)
        if (text::SamePartName(entry, name) && visible(entry)) return entry;
    for (const auto& entry : added_)
        if (text::SamePartName(entry, name) && visible(entry)) return entry;
    return std::nullopt;
}

// An exact raw lookup in the original archive only: added entries and other spellings throw an
// Internal failure, so pass names as FindEntry returns them.
std::uint64_t ZipPackage::IndexOf(const std::string& name) const {
    const zip_int64_t index = zip_name_locate(archive_->zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) throw Failure(FailureKind::Internal, displayName_, "has no part " + name);
    return static_cast<std::uint64_t>(index);
}

std::vector<std::uint8_t> ZipPackage::ReadOriginal(const std::string& name) const {
    const zip_uint64_t index = IndexOf(name);
    const zip_stat_t stat = StatOf(archive_->zip, index, name, displayName_);
    // The size claim is checked before it is charged to the budget or reserved, so a forged size
    // allocates nothing.
    if (stat.size > kMaxPartSize) throw Damaged(displayName_, "part " + name + " claims an implausible size");
    budget_.Take(stat.size);
    std::vector<std::uint8_t> content;
    content.reserve(static_cast<std::size_t>(stat.size));
    // Unpacking the whole entry also checks its CRC and that it ends exactly at its size.
    Unpack(archive_->zip, index, stat, stat.size,
           [&](const std::uint8_t* piece, std::size_t length) { content.insert(content.end(), piece, piece + length); },
           name, displayName_);
    return content;
}

// A change wins over a head; with a head, its text replaces the first oldLength bytes, so an entry
// of 1000 bytes with oldLength 40 and a 55-byte head reads as 1015 bytes.
std::vector<std::uint8_t> ZipPackage::Read(const std::string& name) const {
    auto change = changes_.find(name);
    if (change != changes_.end()) {
        if (!change->second) throw Failure(FailureKind::Internal, displayName_, "has no part " + name);
        return *change->second;
    }
    std::vector<std::uint8_t> content = ReadOriginal(name);
    auto head = heads_.find(name);
    if (head != heads_.end()) {
        // oldLength is clamped, so a head recorded as longer than the content replaces all of it.
        const std::size_t oldLength = std::min(head->second.oldLength, content.size());
        content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(oldLength));
        content.insert(content.begin(), head->second.text.begin(), head->second.text.end());
    }
    return content;
}

std::string ZipPackage::ReadText(const std::string& name) const {
    auto bytes = Read(name);
    return std::string(bytes.begin(), bytes.end());
}

std::string ZipPackage::ReadHead(const std::string& name, std::size_t length) const {
    // A changed or headed entry is built in full and then cut to `length`, since only the original
    // can be read partly.
    if (changes_.count(name) || heads_.count(name)) {
        std::string text = ReadText(name);
        if (text.size() > length) text.resize(length);
        return text;
    }
    const zip_uint64_t index = IndexOf(name);
    const zip_stat_t stat = StatOf(archive_->zip, index, name, displayName_);
    // Only the bytes wanted are checked against the cap and charged; a length at or past the size
    // reads the whole entry, with the CRC check.
    const std::uint64_t wanted = std::min<std::uint64_t>(length, stat.size);
    if (wanted > kMaxPartSize) throw Damaged(displayName_, "part " + name + " claims an implausible size");
    budget_.Take(wanted);
    std::string head;
    head.reserve(static_cast<std::size_t>(wanted));
    Unpack(archive_->zip, index, stat, length,
           [&](const std::uint8_t* piece, std::size_t count) { head.append(reinterpret_cast<const char*>(piece), count); },
           name, displayName_);
    return head;
}

void ZipPackage::Put(const std::string& name, std::vector<std::uint8_t> content) {
    // Compared exactly, not by SamePartName; a name absent from names_ is recorded once in added_.
    const bool original = std::find(names_.begin(), names_.end(), name) != names_.end();
    if (!original && std::find(added_.begin(), added_.end(), name) == added_.end()) added_.push_back(name);
    // Whole new content replaces any pending head.
    heads_.erase(name);
    changes_[name] = std::move(content);
}

void ZipPackage::PutText(const std::string& name, const std::string& text) {
    Put(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void ZipPackage::PutHead(const std::string& name, std::size_t oldLength, std::string newHead) {
    // A second change is applied to the current content and stored as whole content; for example,
    // oldLength 10 over changed text "0123456789rest" with head "ab" gives "abrest".
    if (changes_.count(name) || heads_.count(name)) {
        // Changed already: the change is made on its content.
        std::string text = ReadText(name);
        PutText(name, newHead + text.substr(std::min(oldLength, text.size())));
        return;
    }
    // Throws unless the name is an original entry; only those can be spliced when writing.
    IndexOf(name);  // an entry of the original
    heads_[name] = Head{oldLength, std::move(newHead)};
}

// An added entry is forgotten entirely; an original one is marked with no content, so FindEntry
// hides it, Read throws and WriteTo deletes it.
void ZipPackage::Remove(const std::string& name) {
    heads_.erase(name);
    auto added = std::find(added_.begin(), added_.end(), name);
    if (added != added_.end()) {
        added_.erase(added);
        changes_.erase(name);
        return;
    }
    changes_[name] = std::nullopt;
}

// Compares the directory fields first, then the raw compressed bytes piece by piece; the entry is
// alike only when both streams give equal counts and bytes to the end.
bool ZipPackage::StoredAlike(const std::string& name, const ZipPackage& other) const {
    const zip_uint64_t index = IndexOf(name);
    const zip_int64_t otherIndex = zip_name_locate(other.archive_->zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (otherIndex < 0) return false;
    const zip_stat_t mine = StatOf(archive_->zip, index, name, displayName_);
    const zip_stat_t theirs = StatOf(other.archive_->zip, static_cast<zip_uint64_t>(otherIndex), name, other.displayName_);
    if (mine.comp_method != theirs.comp_method || mine.crc != theirs.crc || mine.size != theirs.size ||
        mine.comp_size != theirs.comp_size)
        return false;
    FileHandle a(zip_fopen_index(archive_->zip, index, ZIP_FL_COMPRESSED), zip_fclose);
    FileHandle b(zip_fopen_index(other.archive_->zip, static_cast<zip_uint64_t>(otherIndex), ZIP_FL_COMPRESSED), zip_fclose);
    if (!a || !b) return false;
    std::vector<std::uint8_t> pieceA(kPiece), pieceB(kPiece);
    for (;;) {
        const zip_int64_t gotA = zip_fread(a.get(), pieceA.data(), pieceA.size());
        const zip_int64_t gotB = zip_fread(b.get(), pieceB.data(), pieceB.size());
        if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
        if (gotA == 0) return true;
        if (std::memcmp(pieceA.data(), pieceB.data(), static_cast<std::size_t>(gotA)) != 0) return false;
    }
}

// Unpacks the whole original entry and throws away the bytes, to prove its CRC and size; the size
// is still charged to the budget.
void ZipPackage::CheckUnpacks(const std::string& name) const {
    const zip_uint64_t index = IndexOf(name);
    const zip_stat_t stat = StatOf(archive_->zip, index, name, displayName_);
    budget_.Take(stat.size);
    Unpack(archive_->zip, index, stat, stat.size, [](const std::uint8_t*, std::size_t) {}, name, displayName_);
}

// Rebuilds the package into `file`: removals and replacements of original entries first, then
// heads, then added entries, then one zip_close that writes everything.
void ZipPackage::WriteTo(std::FILE* file) const {
    auto fail = [&](const std::string& why) {
        return Failure(FailureKind::Internal, displayName_, "the new content cannot be written: " + why, FailureAct::Within);
    };
    if (!Changed()) {
        // libzip writes nothing for an archive without changes.
        if (std::fwrite(bytes_.data(), 1, bytes_.size(), file) != bytes_.size()) throw fail(std::strerror(errno));
        return;
    }
    // libzip keeps a pointer to `target` until the archive is closed or discarded, so it must
    // outlive `zip` below.
    Target target;
    target.original = &bytes_;
    target.file = file;
    zip_error_init(&target.error);
    // Frees target.error on every way out of this function, throws included.
    struct ErrorEnd {
        zip_error_t* error;
        ~ErrorEnd() { zip_error_fini(error); }
    } errorEnd{&target.error};

    // What the entries' sources read must outlive the archive, which frees them.
    std::vector<std::unique_ptr<SplicedEntry>> spliced;
    std::vector<std::vector<std::uint8_t>> packedWhole;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(TargetCommand, &target, &error);
    // Flags 0 reopen the original bytes through `target`, so zip_close writes the rebuilt package
    // into `file`.
    zip_t* opened = source ? zip_open_from_source(source, 0, &error) : nullptr;
    if (!opened) {
        if (source) zip_source_free(source);
        std::string why = ErrorText(&error);
        zip_error_fini(&error);
        throw fail(why);
    }
    zip_error_fini(&error);
    // If anything below throws, zip_discard drops the archive without writing.
    std::unique_ptr<zip_t, void (*)(zip_t*)> zip(opened, zip_discard);

    // libzip owns `data` only after a successful replace or add, so on failure it is freed here;
    // `compress` false keeps spliced data, which is already deflated, as it is.
    auto replaceOrAdd = [&](const std::string& name, zip_source_t* data, bool compress) {
        if (!data) throw fail(zip_strerror(zip.get()));
        zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), ZIP_FL_ENC_RAW);
        if (index >= 0) {
            if (zip_file_replace(zip.get(), static_cast<zip_uint64_t>(index), data, 0) != 0) index = -1;
        } else {
            index = zip_file_add(zip.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) {
            zip_source_free(data);
            throw fail(zip_strerror(zip.get()));
        }
        if (compress && zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                                 kCompressionLevel) != 0)
            throw fail(zip_strerror(zip.get()));
    };

    for (const auto& [name, content] : changes_) {
        const zip_int64_t index = zip_name_locate(zip.get(), name.c_str(), ZIP_FL_ENC_RAW);
        // Entries with no content are removals; a name absent from the original needs nothing
        // deleted.
        if (!content) {
            if (index >= 0 && zip_delete(zip.get(), static_cast<zip_uint64_t>(index)) != 0) throw fail(zip_strerror(zip.get()));
            continue;
        }
        if (index < 0) continue;  // new entries go last, below
        // The buffer points into changes_, which stays put because WriteTo is const, until
        // zip_close has read it.
        replaceOrAdd(name, zip_source_buffer(zip.get(), content->data(), content->size(), 0), true);
    }
    for (const auto& [name, head] : heads_) {
        const zip_uint64_t index = IndexOf(name);
        const zip_stat_t stat = StatOf(archive_->zip, index, name, displayName_);
        std::optional<DeflateSplice> splice;
        // Only an unencrypted deflate entry can have its compressed stream spliced.
        const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        if (stat.comp_method == ZIP_CM_DEFLATE && !encrypted) {
            FileHandle raw(zip_fopen_index(archive_->zip, index, ZIP_FL_COMPRESSED), zip_fclose);
            if (raw)
                splice = DeflateSplice::Make(
                    [&](std::uint8_t* into, std::size_t capacity) -> std::size_t {
                        const zip_int64_t got = zip_fread(raw.get(), into, capacity);
                        // The reader reports errors and the end of the stream alike as 0 bytes.
                        return got > 0 ? static_cast<std::size_t>(got) : 0;
                    },
                    stat.size, stat.crc, head.oldLength, head.text);
        }
        if (splice) {
            // The entry reads the original archive, which stays open, when zip_close asks for its
            // data.
            spliced.push_back(std::make_unique<SplicedEntry>(archive_->zip, index, stat, std::move(*splice)));
            replaceOrAdd(name, zip_source_function(zip.get(), SplicedCommand, spliced.back().get()), false);
        } else {
            // Short, stored, or written in few long blocks: packed whole.
            packedWhole.push_back(Read(name));
            // The read is kept in packedWhole because the buffer source only points at it.
            replaceOrAdd(name, zip_source_buffer(zip.get(), packedWhole.back().data(), packedWhole.back().size(), 0), true);
        }
    }
    // New entries are added in the order they were first put, after every original entry.
    for (const auto& name : added_) {
        // Every name in added_ has content in changes_: Put records both and Remove drops both.
        const auto& content = *changes_.at(name);
        replaceOrAdd(name, zip_source_buffer(zip.get(), content.data(), content.size(), 0), true);
    }
    // On failure the archive stays open and the unique_ptr discards it.
    if (zip_close(zip.get()) != 0) throw fail(zip_strerror(zip.get()));
    zip.release();  // closed and freed
}

std::vector<std::uint8_t> ZipPackage::Write() const {
    // Failing to get a temporary file is reported as OverBudget.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (!file) throw Failure(FailureKind::OverBudget, {}, std::string("no file for a package in memory: ") + std::strerror(errno));
    WriteTo(file.get());
    // WriteTo leaves the file positioned at the end of the package, and a fresh temporary file
    // starts it at 0, so this position is its length.
    std::vector<std::uint8_t> written(static_cast<std::size_t>(ftello(file.get())));
    std::rewind(file.get());
    if (std::fread(written.data(), 1, written.size(), file.get()) != written.size())
        throw Failure(FailureKind::Internal, {}, "the package written in memory cannot be read back");
    return written;
}

}  // namespace tolvarin::excelfile::ooxml
